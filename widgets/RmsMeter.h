#pragma once

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_gui_basics/juce_gui_basics.h>

// The input and output RMS levels as two needle meters side by side, each a shallow arc over
// -36..0 dB coloured by the level ramp, with one needle per channel. The faces (arcs, ticks,
// numbers) are rendered once into an image at the display's pixel density; a repaint draws that
// image and the four needles.
class RmsMeter : public juce::Component
{
public:
    RmsMeter();

    // Linear RMS amplitudes (1.0 = 0 dBFS). The needles reach them over two repaints.
    void setLevels (float inLeft, float inRight, float outLeft, float outRight);

    // Horizontal gap between the two faces in pixels; negative: automatic. Changes of half a
    // pixel or less are ignored, so layout rounding does not re-render the faces.
    void setGap (float newGap);

    void paint (juce::Graphics&) override;
    void resized() override;

    // Needle angle in radians clockwise from straight up: -0.5 at -36 dB and below, 0 at -18 dB,
    // +0.5 at 0 dB and above.
    static float levelDbToAngle (float levelDb);
    // A needle's level in dB: 20 log10 of the amplitude, not below -60 (silence gives -60).
    static float amplitudeToNeedleDb (float amplitude);
    // What a needle shows of an amplitude: its level within -36..0 dB. Below -36 dB a needle
    // rests at the left end in one colour, so levels that differ only there look alike.
    static float shownNeedleDb (float amplitude);

    // How often the faces have been rendered: for tests of the cache.
    int getFaceRenderCount() const { return faceRenderCount; }
    float getDisplayScale() const { return displayScale; }

protected:
    // The pixel density of the display showing the meter's centre (1 when there is none).
    virtual float findDisplayScale() const;

private:
    juce::SmoothedValue<float> inLeft, inRight, outLeft, outRight;
    float gap = -1.0f;
    juce::Image faceImage;
    bool faceDirty = true;
    float displayScale = 1.0f;
    int faceRenderCount = 0;

    struct Face
    {
        float cx, py, radius;
    };

    struct Geometry
    {
        float unit;
        Face in, out;
    };

    Geometry geometry() const;
    void drawFace (juce::Graphics& g, const Face& face, float unit) const;
    void drawNeedle (juce::Graphics& g, const Face& face, float unit, float amplitude) const;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (RmsMeter)
};
