#include "widgets/LevelColours.h"

#include <cmath>

juce::Colour levelToColour (float levelDb)
{
    // A level that is not a number shows as silence rather than as an arbitrary colour.
    const float level = std::isnan (levelDb) ? -36.0f : juce::jlimit (-36.0f, 3.0f, levelDb);

    // A boundary level belongs to the segment above it, so -12 and -6 dB give that segment's
    // first colour exactly.
    juce::Colour from, to;
    float t;

    if (level < -12.0f)
    {
        from = juce::Colour (0xff4fc3f7);
        to = juce::Colour (0xfffdd835);
        t = (level + 36.0f) / 24.0f;
    }
    else if (level < -6.0f)
    {
        from = juce::Colour (0xfffdd835);
        to = juce::Colour (0xffe53935);
        t = (level + 12.0f) / 6.0f;
    }
    else
    {
        from = juce::Colour (0xffe53935);
        to = juce::Colour (0xffff4444);
        t = (level + 6.0f) / 6.0f;
    }

    // Slow at first, fast towards the segment's end: the eye notices the approach to the next
    // colour late, where it matters.
    const float eased = t * t * std::sqrt (t);
    return from.interpolatedWith (to, eased);
}

juce::Colour normalisedLevelToColour (float value)
{
    return levelToColour (juce::jlimit (0.0f, 1.0f, value) * 36.0f - 36.0f);
}
