/*
 * Tests a segmented slide toggle: how its animated highlight steps tick by tick, how positions
 * clamp to the segment count, which click callback a mouse press reaches and when presses are
 * ignored, and how dimming and the highlight's position change the rendered pixels. Animation is
 * driven by hand through stepAnimation except in the timer test, and renders go through a black
 * backdrop so pixel brightness can be compared.
 */
#include "BinaryData.h"
#include "WidgetTestSupport.h"
#include "widgets/SlideToggle.h"

namespace
{
    using Mods = juce::ModifierKeys;

    // Counts stepAnimation calls until isAnimating turns false; the 1000 cap ends the loop if the
    // animation never settles.
    int ticksToArrive (SlideToggle& toggle)
    {
        int ticks = 0;
        while (toggle.isAnimating() && ticks < 1000)
        {
            toggle.stepAnimation();
            ++ticks;
        }
        return ticks;
    }

    // A toggle with the embedded faces on black, rendered after the set-up a test gives it.
    juce::Image renderToggle (int width, int height, float fontHeight, const std::function<void (SlideToggle&)>& setUp)
    {
        // Static, so the embedded faces are loaded once and shared by every render in the run.
        static const auto faces = TextFaces::loadEmbedded (&BinaryData::getNamedResource);
        Backdrop parent (juce::Colours::black);
        SlideToggle toggle;
        parent.addAndMakeVisible (toggle);
        parent.setSize (width, height);
        toggle.setBounds (0, 0, width, height);
        toggle.setTextFaces (faces);
        toggle.setFontHeight (fontHeight);
        // The set-up runs after faces and font height are applied, so a test can still override
        // labels, colours or position before the image is taken.
        setUp (toggle);
        return renderComponent (parent);
    }

    // Records each callback as a string, so a test can check that only one of several set
    // callbacks fired and with which segment and modifier flag.
    struct Clicks
    {
        std::vector<std::string> calls;

        void attach (SlideToggle& t, bool withModifier, bool withSegment, bool plain)
        {
            if (withModifier)
                t.onSegmentClickWithModifier = [this] (int s, bool m) { calls.push_back ("mod " + std::to_string (s) + (m ? " on" : " off")); };
            if (withSegment)
                t.onSegmentClick = [this] (int s) { calls.push_back ("segment " + std::to_string (s)); };
            if (plain)
                t.onClick = [this] { calls.push_back ("click"); };
        }
    };
}

TEST (SlideToggle, AnimatedMovesSnapOnTheEighteenthTickForOneSegmentAndTheTwentiethForTwo)
{
    SlideToggle toggle;
    toggle.setLabels ("Standard", "Hybrid", "Professional");

    // The toggle has two segments here but three labels were given, so segment 1 is the middle
    // one; the animation only starts and the position stays at 0 until the first tick.
    toggle.setPosition (1, true);
    EXPECT_TRUE (toggle.isAnimating());
    EXPECT_EQ (toggle.getPosition(), 0.0f) << "no jump before the first tick";

    toggle.stepAnimation();
    EXPECT_NEAR (toggle.getPosition(), 0.28f, 1e-6f);
    // The one manual tick above plus the rest gives 18 ticks for a one-segment move.
    EXPECT_EQ (1 + ticksToArrive (toggle), 18);
    EXPECT_EQ (toggle.getPosition(), 1.0f);

    SlideToggle wide;
    wide.setLabels ("A", "B", "C");
    wide.setPosition (2, true);
    EXPECT_EQ (ticksToArrive (wide), 20);
    EXPECT_EQ (wide.getPosition(), 2.0f);

    // A new target during a move only changes where it goes.
    wide.setPosition (0, true);
    // One tick toward 0, then a new target of 1: the move keeps animating and ends at 1 rather
    // than 0.
    wide.stepAnimation();
    wide.setPosition (1, true);
    EXPECT_TRUE (wide.isAnimating());
    ticksToArrive (wide);
    EXPECT_EQ (wide.getPosition(), 1.0f);
}

TEST (SlideToggle, TheTimerDrivesTheAnimation)
{
    SlideToggle toggle;
    toggle.setPosition (1, true);
    // Here no manual ticks are made, so only the component's own timer can finish the move within
    // the 3000 given to pumpUntil.
    EXPECT_TRUE (pumpUntil ([&] { return ! toggle.isAnimating(); }, 3000));
    EXPECT_EQ (toggle.getPosition(), 1.0f);
}

TEST (SlideToggle, PositionsAreClampedAndTheCurrentTargetChangesNothing)
{
    SlideToggle toggle;
    // A default toggle has two segments, so 5 clamps to the last index, 1.
    toggle.setPosition (5, false);
    EXPECT_EQ (toggle.getTargetSegment(), 1);
    EXPECT_EQ (toggle.getPosition(), 1.0f);
    EXPECT_FALSE (toggle.isAnimating());

    toggle.setPosition (-1, false);
    EXPECT_EQ (toggle.getTargetSegment(), 0);

    toggle.setPosition (0, true);
    EXPECT_FALSE (toggle.isAnimating()) << "already there";

    toggle.setOn (true, false);
    EXPECT_EQ (toggle.getTargetSegment(), 1);

    toggle.setLabels ("A", "B", "C");
    toggle.setPosition (7, false);
    EXPECT_EQ (toggle.getTargetSegment(), 2);
    // An empty third label leaves two segments.
    toggle.setLabels ("A", "B", {});
    EXPECT_EQ (toggle.getNumSegments(), 2);
}

TEST (SlideToggle, ClicksReportTheSegmentToTheFirstCallbackSet)
{
    // At width 120, three segments are 40 px each (x 10 gives 0, 70 gives 1, 110 gives 2) and two
    // are 60 px each (61 gives 1); x 130 lies past the edge and still maps to the last segment.
    // Right button and ctrl set the modifier flag, shift does not.
    const struct { const char* name; int segments; float x; Mods mods; bool withModifier, withSegment, plain; const char* expected; } cases[] = {
        { "left click, all set", 3, 10.0f, Mods::leftButtonModifier, true, true, true, "mod 0 off" },
        { "right click", 3, 70.0f, Mods::rightButtonModifier, true, true, true, "mod 1 on" },
        { "ctrl click", 3, 110.0f, Mods (Mods::leftButtonModifier | Mods::ctrlModifier), true, false, false, "mod 2 on" },
        { "shift is no modifier", 3, 110.0f, Mods (Mods::leftButtonModifier | Mods::shiftModifier), true, false, false, "mod 2 off" },
        { "segment callback", 2, 61.0f, Mods::leftButtonModifier, false, true, true, "segment 1" },
        { "segment at the left edge", 2, 0.0f, Mods::leftButtonModifier, false, true, false, "segment 0" },
        { "past the right edge", 2, 130.0f, Mods::leftButtonModifier, false, true, false, "segment 1" },
        { "plain click", 2, 100.0f, Mods::rightButtonModifier, false, false, true, "click" },
        { "nothing set", 2, 100.0f, Mods::leftButtonModifier, false, false, false, "" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        SlideToggle toggle;
        // Cases with two segments keep the default labels.
        if (c.segments == 3)
            toggle.setLabels ("S", "H", "P");
        toggle.setSize (120, 24);

        Clicks clicks;
        clicks.attach (toggle, c.withModifier, c.withSegment, c.plain);
        toggle.mouseDown (mouseEventAt (toggle, { c.x, 12.0f }, c.mods));

        // Even with all three callbacks set, at most one call may be recorded.
        ASSERT_EQ (clicks.calls.size(), std::string (c.expected).empty() ? 0u : 1u);
        if (! clicks.calls.empty())
        {
            EXPECT_EQ (clicks.calls.front(), c.expected);
        }
    }
}

TEST (SlideToggle, DisabledSegmentsAndTogglesIgnoreClicksButVisuallyDisabledOnesReact)
{
    Backdrop parent;
    SlideToggle toggle;
    parent.addAndMakeVisible (toggle);
    toggle.setLabels ("S", "H", "P");
    toggle.setBounds (0, 0, 120, 24);

    Clicks clicks;
    clicks.attach (toggle, true, false, false);
    auto clickAt = [&] (float x) { toggle.mouseDown (mouseEventAt (toggle, { x, 12.0f })); };

    // Segment 1 spans x 40 to 80, so the press at 60 must be ignored while segment 0 still
    // answers.
    toggle.setSegmentEnabled (1, false);
    clickAt (60.0f);
    EXPECT_TRUE (clicks.calls.empty());
    clickAt (10.0f);
    EXPECT_EQ (clicks.calls.size(), 1u);

    // The visuallyDisabled property only changes drawing: the press at 100 reaches segment 2.
    toggle.getProperties().set ("visuallyDisabled", true);
    clickAt (100.0f);
    EXPECT_EQ (clicks.calls.size(), 2u);

    // Presses are ignored both when the toggle itself is disabled and when only its parent is.
    toggle.setEnabled (false);
    clickAt (100.0f);
    toggle.setEnabled (true);
    parent.setEnabled (false);
    clickAt (100.0f);
    EXPECT_EQ (clicks.calls.size(), 2u);
}

TEST (SlideToggle, DimmedTogglesDrawHighlightAndLabelsAtThreeTenthsButNotTheTrack)
{
    auto render = [] (bool dimmed)
    {
        return renderToggle (120, 24, 14.0f, [dimmed] (SlideToggle& toggle)
        {
            toggle.setLabels ("ON", "OFF");
            // Both segments in white on black, so dimming shows as lower brightness; the
            // unselected track keeps the last colour in both renders.
            toggle.setSegmentColours (juce::Colour (0xffffffff), juce::Colour (0xffffffff), {}, juce::Colour (0xffddddee));
            toggle.getProperties().set ("visuallyDisabled", dimmed);
        });
    };

    const auto normal = render (false), dimmed = render (true);

    // The highlight body (segment 0), away from its text.
    const auto lit = normal.getPixelAt (4, 20), dim = dimmed.getPixelAt (4, 20);
    EXPECT_GT (lit.getBrightness(), dim.getBrightness() + 0.05f);

    // The track of the unselected segment is the same in both.
    EXPECT_EQ (normal.getPixelAt (116, 20), dimmed.getPixelAt (116, 20));

    // The selected label's ink is far fainter.
    auto ink = [] (const juce::Image& image) { float sum = 0; for (int y = 0; y < 24; ++y) for (int x = 10; x < 50; ++x) sum += image.getPixelAt (x, y).getBrightness(); return sum; };
    // Sums brightness over columns 10 to 49 of every row, the area of the selected label "ON".
    EXPECT_LT (ink (dimmed), ink (normal) * 0.6f);
}

TEST (SlideToggle, ALabelTakesItsSegmentColourOnceTheHighlightIsWithinHalfASegment)
{
    const auto orange = juce::Colour (0xffff9800);

    auto orangeInkOfSecondLabel = [&] (int ticks)
    {
        float position = 0.0f;
        const auto image = renderToggle (200, 30, 20.0f, [&] (SlideToggle& toggle)
        {
            toggle.setLabels ("AAAA", "BBBB");
            toggle.setPosition (1, true);
            for (int i = 0; i < ticks; ++i)
                toggle.stepAnimation();
            position = toggle.getPosition();
        });
        // The rectangle lies inside the second label's half, which starts at x 100 of the 200 px
        // toggle.
        return std::make_pair (position, countPixelsLike (image, { 130, 5, 40, 20 }, orange, 40));
    };

    const auto [early, earlyInk] = orangeInkOfSecondLabel (1);    // 0.28
    const auto [late, lateInk] = orangeInkOfSecondLabel (3);      // about 0.63
    // After one tick the position is 0.28 and after three about 0.63, which puts the two renders
    // on either side of half a segment.
    ASSERT_LT (early, 0.5f);
    ASSERT_GT (late, 0.5f);
    EXPECT_LT (earlyInk, 3);
    EXPECT_GT (lateInk, 20);
}
