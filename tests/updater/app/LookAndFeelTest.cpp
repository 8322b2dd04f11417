// The updater's look: its colour scheme and how it draws buttons and boxes,
// checked on the pixels it paints.

#include "app/FernwiseLookAndFeel.h"

#include <gtest/gtest.h>

namespace
{
// One expected entry of the scheme: a colour id paired with the exact ARGB value the look must
// report for it.
struct ColourCase
{
    int id;
    juce::uint32 argb;
};

// The ids are checked both for being set on the look and for their value, so an id the look leaves
// unset fails the test instead of comparing against an inherited default.
const ColourCase colourTable[] =
{
    { 0x1000206, 0xffa1a1c1 }, { 0x1000201, 0xffffffff }, { 0x1000200, 0xff404040 },
    { 0x1001810, 0xffffffff }, { 0x1001800, 0xff313131 }, { 0x1000281, 0xffffffff },
    { 0x1000a00, 0xffffffff }, { 0x1000d00, 0xffffffff }, { 0x1000b00, 0xff616161 },
    { 0x1000c00, 0xff6161a1 }, { 0x1000700, 0xff616161 }, { 0x1000600, 0xffffffff },
    { 0x1006501, 0xffffffff }, { 0x1001f00, 0xccc0c0ff }, { 0x1000900, 0xccc0c0ff },
    { 0x1001a00, 0xffa1a1c1 }, { 0x1001900, 0xff616161 },
};

/** Paints component with the look as it would on screen, at 1:1. */
juce::Image paint (juce::Component& component)
{
    // The scale of 1.0 gives one image pixel per component unit, which the fixed pixel coordinates
    // in the tests below depend on.
    return component.createComponentSnapshot (component.getLocalBounds(), true, 1.0f);
}

// Blue minus red, so a neutral grey gives 0 and a bluish tint a positive value; for example
// 0xff6161a1 gives 0xa1 - 0x61 = 64.
int blueExcess (juce::Colour c)   { return (int) c.getBlue() - (int) c.getRed(); }

// Scans every pixel for the highest red channel; an empty image gives 0. Over the grey button
// body, the brightest red comes from the text glyphs.
int brightestRed (const juce::Image& image)
{
    int brightest = 0;

    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
            brightest = juce::jmax (brightest, (int) image.getPixelAt (x, y).getRed());

    return brightest;
}

// Compares red, green and blue only, ignoring alpha; the tolerance of 2 absorbs rounding in
// blending.
void expectNear (juce::Colour actual, juce::Colour expected, int tolerance = 2)
{
    EXPECT_NEAR (actual.getRed(),   expected.getRed(),   tolerance) << actual.toString() << " vs " << expected.toString();
    EXPECT_NEAR (actual.getGreen(), expected.getGreen(), tolerance) << actual.toString() << " vs " << expected.toString();
    EXPECT_NEAR (actual.getBlue(),  expected.getBlue(),  tolerance) << actual.toString() << " vs " << expected.toString();
}

class LookTest : public testing::Test
{
protected:
    FernwiseLookAndFeel look;
};

/** A toggle button of the updater's size whose box is drawn at (4, 2), 20 x 20. */
struct Toggle
{
    // The look must outlive the button. A radio group of 0 leaves the button outside any group,
    // which the tests use to get a tick instead of a dot.
    Toggle (juce::LookAndFeel& look, int radioGroup, bool on, bool enabled = true)
    {
        button.setLookAndFeel (&look);
        button.setBounds (0, 0, 200, 24);
        button.setRadioGroupId (radioGroup);
        button.setToggleState (on, juce::dontSendNotification);
        button.setEnabled (enabled);
    }

    // Clears the button's pointer to the look before the button member is destroyed.
    ~Toggle()   { button.setLookAndFeel (nullptr); }

    /** The pixel at a point of the box's 9 x 9 drawing square. */
    juce::Colour at (float unitX, float unitY)
    {
        // Maps a point in the 9-unit drawing square onto the 20-pixel box at (4, 2) and paints
        // afresh on every call; (3, 5) gives x = 4 + 60/9 = 10.67, so 10, and y = 2 + 100/9 =
        // 13.11, so 13.
        return paint (button).getPixelAt ((int) (4.0f + unitX * 20.0f / 9.0f), (int) (2.0f + unitY * 20.0f / 9.0f));
    }

    juce::ToggleButton button;
};
} // namespace

TEST_F (LookTest, SetsTheSeventeenColoursOfItsScheme)
{
    for (auto& c : colourTable)
    {
        // Names the hex id in any failure, and the ASSERT stops at the first id that is not set.
        SCOPED_TRACE (juce::String::toHexString (c.id).toStdString());
        ASSERT_TRUE (look.isColourSpecified (c.id));
        EXPECT_EQ (look.findColour (c.id), juce::Colour (c.argb));
    }
}

TEST_F (LookTest, ComponentsTakeTheSchemeWhenItIsTheDefault)
{
    // Sets the process-wide default; the reset at the end still runs when an EXPECT fails, because
    // EXPECT does not leave the test.
    juce::LookAndFeel::setDefaultLookAndFeel (&look);
    juce::Label label;
    juce::ComboBox combo;

    EXPECT_EQ (label.findColour (juce::Label::textColourId), juce::Colour (0xffffffff));
    EXPECT_EQ (combo.findColour (juce::ComboBox::backgroundColourId), juce::Colour (0xff616161));
    juce::LookAndFeel::setDefaultLookAndFeel (nullptr);
}

TEST_F (LookTest, TextButtonsIgnoreTheirColourAndLightenWhenPressed)
{
    juce::TextButton button ({}, {});
    button.setLookAndFeel (&look);
    button.setBounds (0, 0, 88, 24);
    // A red body colour is set so that the pixel checks show it is not used.
    button.setColour (juce::TextButton::buttonColourId, juce::Colours::red);

    button.setState (juce::Button::buttonNormal);
    const auto normal = paint (button);
    button.setState (juce::Button::buttonOver);
    const auto over = paint (button);
    button.setState (juce::Button::buttonDown);
    const auto down = paint (button);
    button.setLookAndFeel (nullptr);

    // (8, 12) lies inside the body, away from the outline; the over state adds a white wash of
    // alpha 0x20 to the same grey.
    expectNear (normal.getPixelAt (8, 12), juce::Colour (0xff616161));
    expectNear (over.getPixelAt (8, 12), juce::Colour (0xff616161).overlaidWith (juce::Colour (0x20ffffff)));
    // A button is pressed under the mouse, so the wash lies on it too.
    expectNear (down.getPixelAt (8, 12), juce::Colour (0xffa1a1a1).overlaidWith (juce::Colour (0x20ffffff)));

    // The outline turns a stronger blue when pressed.
    EXPECT_GT (blueExcess (down.getPixelAt (0, 12)), blueExcess (normal.getPixelAt (0, 12)) + 20);
}

TEST_F (LookTest, DisabledButtonTextIsHalfTransparentWhite)
{
    juce::TextButton button ({}, {});
    button.setLookAndFeel (&look);
    button.setBounds (0, 0, 88, 24);
    button.setButtonText ("Next >");

    const int enabledText = brightestRed (paint (button));
    button.setEnabled (false);
    const int disabledText = brightestRed (paint (button));
    button.setLookAndFeel (nullptr);

    EXPECT_GE (enabledText, 240);
    // White at half opacity over 0x61 gives (0x61 + 0xff) / 2 = 176; the tolerance of 12 allows
    // for antialiased glyph edges.
    EXPECT_NEAR (disabledText, (0x61 + 0xff) / 2, 12);   // white at half opacity over the button
}

TEST_F (LookTest, RadioTogglesShowADotAndOthersATickInTheSameBox)
{
    // An unticked box looks the same whether or not the button belongs to a radio group.
    EXPECT_EQ (Toggle (look, 0, false).at (3.0f, 5.0f), Toggle (look, 1, false).at (3.0f, 5.0f));

    // The tick rises above the box; the dot stays inside it.
    EXPECT_GT (Toggle (look, 0, true).at (5.5f, 1.0f).getRed(), 200);
    // Above the box the dot leaves the pixel almost transparent, while the tick paints it bright.
    EXPECT_LT (Toggle (look, 1, true).at (5.5f, 1.0f).getAlpha(), 50);

    expectNear (Toggle (look, 1, true).at (3.0f, 5.0f), juce::Colours::white);
}

TEST_F (LookTest, DisabledTogglesDrawAGreyMarkInAGreyBox)
{
    expectNear (Toggle (look, 1, true, false).at (3.0f, 5.0f), juce::Colours::grey);

    const auto enabledBox = Toggle (look, 0, false, true).at (3.0f, 5.0f);
    const auto disabledBox = Toggle (look, 0, false, false).at (3.0f, 5.0f);
    // The enabled box is tinted blue, with blue exceeding red by over 100, while the disabled box
    // is nearly neutral.
    EXPECT_GT (blueExcess (enabledBox), 100);
    EXPECT_LT (std::abs (blueExcess (disabledBox)), 10);
}

TEST_F (LookTest, APressedToggleFillsItsBoxMoreStrongly)
{
    Toggle toggle (look, 0, false);
    const auto normal = toggle.at (3.0f, 5.0f);
    toggle.button.setState (juce::Button::buttonDown);
    const auto down = toggle.at (3.0f, 5.0f);

    // 0.1 * 255 = 25.5 and 0.3 * 255 = 76.5, each within 3.
    EXPECT_NEAR (normal.getAlpha(), 0.1 * 255, 3);
    EXPECT_NEAR (down.getAlpha(), 0.3 * 255, 3);
}
