#include "editor/MeridaneEditor.h"
#include "widgets/Palette.h"

#include <algorithm>
#include <cstring>
#include <optional>
#include <vector>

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

    // Where a target pixel falls between two source pixels of an image `factor` times smaller:
    // the two source indices and the weight of the second, out of 256.
    struct Tap
    {
        int first, second, weight;
    };

    Tap tapFor (int target, int sourceSize, int factor)
    {
        const float position = juce::jlimit (0.0f, (float) (sourceSize - 1), ((float) target + 0.5f) / (float) factor - 0.5f);
        const int first = (int) position;
        return { first, juce::jmin (first + 1, sourceSize - 1), juce::roundToInt ((position - (float) first) * 256.0f) };
    }

    // The light, scaled up smoothly, and the grain tiled over it (at the display's density, over
    // grainArea only) in one pass over the target's pixels: what a drag of the window's corner
    // waits for, so it is done here rather than by two passes of the general image drawing. The
    // grain is blended as the framework blends a premultiplied pixel: grain + target x (256 - a) / 256.
    void scaleUpWithGrain (const juce::Image& light, int factor, const juce::Image& grain, float displayScale,
                           juce::Rectangle<int> grainArea, juce::Image& target)
    {
        const juce::Image::BitmapData source (light, juce::Image::BitmapData::readOnly);
        juce::Image::BitmapData out (target, juce::Image::BitmapData::writeOnly);
        const int sourceWidth = source.width, sourceHeight = source.height, width = out.width, height = out.height;
        const int inStride = source.pixelStride, outStride = out.pixelStride;

        // Every source row scaled up across first (x 256, in 16 bits), so that each target row
        // only blends two of them: a straight run the compiler vectorises.
        std::vector<juce::uint16> wideRows ((size_t) sourceHeight * (size_t) width * 3);
        std::vector<Tap> columns ((size_t) width);
        for (int x = 0; x < width; ++x)
            columns[(size_t) x] = tapFor (x, sourceWidth, factor);

        for (int r = 0; r < sourceHeight; ++r)
        {
            const auto* in = source.getLinePointer (r);
            auto* wide = wideRows.data() + (size_t) r * (size_t) width * 3;

            for (int x = 0; x < width; ++x)
            {
                const auto& tap = columns[(size_t) x];
                for (int c = 0; c < 3; ++c)
                    wide[3 * x + c] = (juce::uint16) (in[tap.first * inStride + c] * (256 - tap.weight)
                                                      + in[tap.second * inStride + c] * tap.weight);
            }
        }

        std::optional<juce::Image::BitmapData> grainPixels;
        if (grain.isValid())
            grainPixels.emplace (grain, juce::Image::BitmapData::readOnly);

        std::vector<int> grainColumns ((size_t) width);
        for (int x = 0; x < width; ++x)
            grainColumns[(size_t) x] = ((int) ((float) x / displayScale)) & 255;

        // The grain of one row spread over the target's columns: what it adds, and what it keeps
        // of the pixel under it (x 256). Outside grainArea it adds nothing and keeps everything.
        std::vector<juce::uint8> blended ((size_t) width * 3), grainAdd ((size_t) width * 3);
        std::vector<juce::uint16> grainKeep ((size_t) width * 3);
        int grainRowShown = -1;

        for (int y = 0; y < height; ++y)
        {
            const auto tap = tapFor (y, sourceHeight, factor);
            const auto* upper = wideRows.data() + (size_t) tap.first * (size_t) width * 3;
            const auto* lower = wideRows.data() + (size_t) tap.second * (size_t) width * 3;
            const juce::uint32 w1 = (juce::uint32) tap.weight, w0 = 256 - w1;
            const bool grainRow = grainPixels.has_value() && y >= grainArea.getY() && y < grainArea.getBottom();

            if (grainRow)
            {
                const int grainY = ((int) ((float) y / displayScale)) & 255;

                if (grainY != grainRowShown)
                {
                    std::fill (grainAdd.begin(), grainAdd.end(), (juce::uint8) 0);
                    std::fill (grainKeep.begin(), grainKeep.end(), (juce::uint16) 256);
                    const auto* grainLine = grainPixels->getLinePointer (grainY);

                    for (int x = grainArea.getX(); x < grainArea.getRight(); ++x)
                    {
                        const auto& g = *reinterpret_cast<const juce::PixelARGB*> (grainLine + grainColumns[(size_t) x] * grainPixels->pixelStride);
                        for (int c = 0; c < 3; ++c)
                        {
                            grainAdd[(size_t) (3 * x + c)] = g.getRed();   // a grey: the three channels are equal
                            grainKeep[(size_t) (3 * x + c)] = (juce::uint16) (256 - g.getAlpha());
                        }
                    }

                    grainRowShown = grainY;
                }

                for (size_t i = 0; i < blended.size(); ++i)
                {
                    const juce::uint32 lit = (upper[i] * w0 + lower[i] * w1 + 32768) >> 16;
                    blended[i] = (juce::uint8) std::min<juce::uint32> (255, grainAdd[i] + ((lit * grainKeep[i]) >> 8));
                }
            }
            else
            {
                for (size_t i = 0; i < blended.size(); ++i)
                    blended[i] = (juce::uint8) ((upper[i] * w0 + lower[i] * w1 + 32768) >> 16);
            }

            auto* line = out.getLinePointer (y);

            if (outStride == 3)
                std::memcpy (line, blended.data(), blended.size());
            else
                for (int x = 0; x < width; ++x)
                    for (int c = 0; c < 3; ++c)
                        line[x * outStride + c] = blended[(size_t) (3 * x + c)];
        }
    }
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

    // The glows and the vignette vary slowly over hundreds of pixels: they are rendered at an
    // eighth of the resolution and scaled up smoothly, which looks the same and makes a resize
    // many times cheaper. The grain goes on at full resolution.
    constexpr int reduction = 8;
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
    const auto grainArea = (fill * displayScale).getSmallestIntegerContainer().getIntersection ({ imageWidth, imageHeight });
    scaleUpWithGrain (light, reduction, noiseTexture, displayScale, grainArea, backgroundImage);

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
