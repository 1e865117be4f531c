#include "editor/MeridaneEditor.h"
#include "widgets/Palette.h"

namespace
{
    const juce::Colour backgroundBase { 0xff101018 };

    struct Glow
    {
        float x, y, radius;      // relative to the width, the expanded height and the larger of both
        juce::Colour centre;
        float stopPosition;      // 0: no intermediate stop
        juce::Colour stop;
    };

    // Soft warm, blue and green light behind the controls.
    const Glow glows[] = {
        { 0.22f, 0.55f, 0.5f,  juce::Colour (0xa6b03030), 0.25f, juce::Colour (0x73c04535) },
        { 0.42f, 0.40f, 0.45f, juce::Colour (0x99203080), 0.0f,  {} },
        { 0.65f, 0.38f, 0.5f,  juce::Colour (0x9918a070), 0.25f, juce::Colour (0x6630a878) },
        { 0.60f, 0.35f, 0.22f, juce::Colour (0x4c98c840), 0.0f,  {} },
        { 0.82f, 0.45f, 0.38f, juce::Colour (0x8c2060c0), 0.0f,  {} },
        { 0.48f, 0.50f, 0.28f, juce::Colour (0x330c0a1a), 0.0f,  {} },
    };
}

void MeridaneEditor::createNoiseTexture()
{
    // A fixed grain: the 48-bit generator of drand48 from the seed 42, one step per pixel, row
    // by row; each pixel a grey at alpha 6.
    noiseTexture = juce::Image (juce::Image::ARGB, 256, 256, true);
    juce::Image::BitmapData pixels (noiseTexture, juce::Image::BitmapData::writeOnly);

    constexpr juce::uint64 mask = (juce::uint64 (1) << 48) - 1;
    juce::uint64 state = 42;

    for (int y = 0; y < 256; ++y)
    {
        for (int x = 0; x < 256; ++x)
        {
            state = (state * 0x5deece66dULL + 0xb) & mask;
            const auto grey = (juce::uint8) (state >> 40);
            pixels.setPixelColour (x, y, juce::Colour (grey, grey, grey, (juce::uint8) 6));
        }
    }
}

float MeridaneEditor::findDisplayScale() const
{
    if (forcedDisplayScale > 0.0f)
        return forcedDisplayScale;

    const auto centre = getScreenBounds().getCentre();

    if (const auto* display = juce::Desktop::getInstance().getDisplays().getDisplayForPoint (centre))
        return (float) display->scale;

    // Nowhere on a screen: render sharp enough for a high-density display.
    return 2.0f;
}

void MeridaneEditor::renderBackground (int imageWidth, int imageHeight, float displayScale)
{
    const float W = (float) getWidth();
    const float s = W * 0.0009276438f;
    // The glows are laid out over the expanded editor's height, so the picture stays the same
    // when the third row closes (its lower part is then cut off).
    const float Hf = 850.0f * s;
    const float M = juce::jmax (W, Hf);
    const juce::Rectangle<float> fill (0.0f, 0.0f, (float) getWidth(), (float) (int) Hf);

    // The glows and the vignette vary slowly over hundreds of pixels: they are rendered at a
    // quarter of the resolution and scaled up smoothly, which looks the same and makes a resize
    // several times cheaper. The grain goes on at full resolution.
    constexpr int reduction = 4;
    juce::Image light (juce::Image::RGB, juce::jmax (1, (imageWidth + reduction - 1) / reduction),
                       juce::jmax (1, (imageHeight + reduction - 1) / reduction), false);
    {
        juce::Graphics lg (light);
        lg.addTransform (juce::AffineTransform::scale (displayScale / (float) reduction));
        lg.fillAll (backgroundBase);

        for (const auto& glow : glows)
        {
            const float cx = glow.x * W, cy = glow.y * Hf;
            juce::ColourGradient gradient (glow.centre, cx, cy, juce::Colours::transparentBlack, cx + glow.radius * M, cy, true);
            if (glow.stopPosition > 0.0f)
                gradient.addColour (glow.stopPosition, glow.stop);
            lg.setGradientFill (gradient);
            lg.fillRect (fill);
        }

        const float cx = 0.5f * W, cy = 0.45f * Hf;
        juce::ColourGradient vignette (juce::Colours::transparentBlack, cx, cy, juce::Colour (0x33050508), cx + 0.65f * M, cy, true);
        vignette.addColour (0.7, juce::Colours::transparentBlack);
        lg.setGradientFill (vignette);
        lg.fillRect (fill);
    }

    backgroundImage = juce::Image (juce::Image::RGB, imageWidth, imageHeight, false, juce::NativeImageType());
    juce::Graphics g (backgroundImage);
    g.setImageResamplingQuality (juce::Graphics::highResamplingQuality);
    g.drawImage (light, 0, 0, light.getWidth() * reduction, light.getHeight() * reduction,
                 0, 0, light.getWidth(), light.getHeight());

    if (noiseTexture.isValid())
    {
        g.addTransform (juce::AffineTransform::scale (displayScale));
        g.setTiledImageFill (noiseTexture, 0, 0, 1.0f);
        g.fillRect (fill);
    }

    ++backgroundRenderCount;
}

void MeridaneEditor::paint (juce::Graphics& g)
{
    const int W = getWidth(), H = getHeight();
    const float s = (float) W * 0.0009276438f;
    const int hb = juce::roundToInt (40.0f * s);
    const int line = juce::roundToInt (s);

    // The costly layers come from an image in physical pixels. Every layer is laid out over the
    // expanded window's height whatever the current one, so the image is rendered that tall and
    // only its top shows: opening or closing the third row (a height change at the same width)
    // reuses it, and only a new width or display density renders it again.
    const float ds = findDisplayScale();
    const int iw = juce::jmax (1, juce::roundToInt ((float) W * ds));
    const int ih = juce::jmax (1, juce::roundToInt ((float) H * ds));
    const int fullHeight = juce::jmax (ih, juce::roundToInt (std::ceil (850.0f * s) * ds));

    if (! backgroundImage.isValid() || backgroundImage.getWidth() != iw || backgroundImage.getHeight() != fullHeight)
        renderBackground (iw, fullHeight, ds);

    backgroundStale = false;

    if (! g.getClipBounds().isEmpty())
        g.drawImage (backgroundImage.getClippedImage ({ 0, 0, iw, ih }), getLocalBounds().toFloat(),
                     juce::RectanglePlacement::stretchToFit);

    g.setColour (Palette::panel);
    g.fillRect (0, 0, W, hb);

    g.setColour (Palette::accent.withAlpha ((juce::uint8) 64));
    g.fillRect (0, hb, W, line);
    g.fillRect (0, H - hb, W, line);

    g.setColour (Palette::panel);
    g.fillRect (0, H - hb + line, W, hb);

    drawValueBar (g, ceilingBarBounds, ceilingBarOutline, ceilingBarFraction, ceilingBarFill);
    drawValueBar (g, dryWetBarBounds, dryWetBarOutline, dryWetBarFraction, dryWetBarFill);
}

void MeridaneEditor::drawValueBar (juce::Graphics& g, juce::Rectangle<int> area, juce::Colour outline,
                                   float fraction, juce::Colour fill) const
{
    constexpr float corner = 4.0f;

    if (area.getWidth() < 1 || area.getHeight() < 1)
        return;

    const auto r = area.toFloat();
    g.setColour (Palette::valueBarBackground);
    g.fillRoundedRectangle (r, corner);

    if (fraction > 0.001f)
    {
        const juce::Graphics::ScopedSaveState state (g);
        g.reduceClipRegion (area);
        g.setColour (fill);
        g.fillRoundedRectangle (r.withWidth (r.getWidth() * fraction), corner);
    }

    g.setColour (outline);
    g.drawRoundedRectangle (r.getX() + 0.5f, r.getY() + 0.5f, juce::jmax (0.0f, r.getWidth() - 1.0f),
                            juce::jmax (0.0f, r.getHeight() - 1.0f), corner, 1.0f);
}
