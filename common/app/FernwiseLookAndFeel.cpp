/*
 * Paints the updater's controls on top of LookAndFeel_V1. The constructor fills the colour table
 * that components read through findColour, and the overrides draw text buttons, toggle buttons and
 * their boxes by hand. A toggle button goes to drawRadioBox or drawTickBox depending on its radio
 * group. Both of those end in the private drawBox, which draws the same box for each and differs
 * only in the mark it adds when the button is ticked. Text button labels take their colour from
 * the class's textColor constants, while toggle button text takes it from the colour table.
 */
#include "app/FernwiseLookAndFeel.h"

// These colours reach every component that uses this look. A colour set on the component itself
// still takes precedence over them.
FernwiseLookAndFeel::FernwiseLookAndFeel()
{
    using namespace juce;

    setColour (TextEditor::focusedOutlineColourId,         Colour (0xffa1a1c1));
    setColour (TextEditor::textColourId,                   Colour (0xffffffff));
    setColour (TextEditor::backgroundColourId,             Colour (0xff404040));
    setColour (AlertWindow::textColourId,                  Colour (0xffffffff));
    setColour (AlertWindow::backgroundColourId,            Colour (0xff313131));
    setColour (Label::textColourId,                        Colour (0xffffffff));
    setColour (ComboBox::textColourId,                     Colour (0xffffffff));
    setColour (ComboBox::buttonColourId,                   Colour (0xffffffff));
    setColour (ComboBox::backgroundColourId,               Colour (0xff616161));
    setColour (ComboBox::outlineColourId,                  Colour (0xff6161a1));
    setColour (PopupMenu::backgroundColourId,              Colour (0xff616161));
    setColour (PopupMenu::textColourId,                    Colour (0xffffffff));
    setColour (ToggleButton::textColourId,                 Colour (0xffffffff));
    setColour (HyperlinkButton::textColourId,              Colour (0xccc0c0ff));
    setColour (PopupMenu::highlightedBackgroundColourId,   Colour (0xccc0c0ff));
    setColour (ProgressBar::foregroundColourId,            Colour (0xffa1a1c1));
    setColour (ProgressBar::backgroundColourId,            Colour (0xff616161));
}

FernwiseLookAndFeel::~FernwiseLookAndFeel() = default;

// The colour the button passes in is ignored, so a button's own buttonColourId has no effect.
// Every button gets the same fill, which turns lighter while it is pressed.
void FernwiseLookAndFeel::drawButtonBackground (juce::Graphics& g, juce::Button& button,
                                                const juce::Colour& /*backgroundColour*/,
                                                bool isMouseOverButton, bool isButtonDown)
{
    const auto area = button.getLocalBounds().toFloat();
    const float cornerSize = 3.0f;

    g.setColour (juce::Colour (isButtonDown ? 0xffa1a1a1 : 0xff616161));
    g.fillRoundedRectangle (area, cornerSize);

    // Hover is a translucent layer painted over the fill, not a different fill. A pressed button
    // under the mouse therefore shows both the pressed colour and the layer.
    if (isMouseOverButton)
    {
        g.setColour (juce::Colour (0x20ffffff));
        g.fillRoundedRectangle (area, cornerSize);
    }

    // The outline is drawn last, over the fill, and grows stronger while the button is pressed
    // (alpha 0.3 against 0.1).
    g.setColour (juce::Colours::blue.withAlpha (isButtonDown ? 0.3f : 0.1f));
    g.drawRoundedRectangle (area, cornerSize, 2.0f);
}

// The text changes only with the enabled state, switching between textColor and disabledTextColor.
// Hover and press do not affect it.
void FernwiseLookAndFeel::drawButtonText (juce::Graphics& g, juce::TextButton& button,
                                          bool /*isMouseOverButton*/, bool /*isButtonDown*/)
{
    const auto font = getTextButtonFont (button, button.getHeight());
    g.setFont (font);
    g.setColour (juce::Colour (button.isEnabled() ? textColor : disabledTextColor));

    // For example, a 24-pixel-high button gives proportionOfHeight (0.3) = 7, which is capped to
    // 4. A 10-pixel button gets 3.
    const int yIndent = juce::jmin (4, button.proportionOfHeight (0.3f));
    // The side indents follow the button's shape: half the shorter side, halved again on a side
    // joined to a neighbour, plus 2, and never more than 60% of the font height. For an 80x24
    // button with a 15-pixel font, cornerSize is 12 and fontHeight is 9, so a free side gets min
    // (9, 8) = 8 and a connected side gets min (9, 5) = 5.
    const int cornerSize = juce::jmin (button.getHeight(), button.getWidth()) / 2;
    const int fontHeight = juce::roundToInt (font.getHeight() * 0.6f);
    const int leftIndent  = juce::jmin (fontHeight, 2 + cornerSize / (button.isConnectedOnLeft()  ? 4 : 2));
    const int rightIndent = juce::jmin (fontHeight, 2 + cornerSize / (button.isConnectedOnRight() ? 4 : 2));

    // The text may wrap onto two lines and be squeezed to 70% of its width before it is cut short.
    g.drawFittedText (button.getButtonText(),
                      leftIndent, yIndent,
                      button.getWidth() - leftIndent - rightIndent,
                      button.getHeight() - yIndent * 2,
                      juce::Justification::centred, 2, 0.7f);
}

void FernwiseLookAndFeel::drawToggleButton (juce::Graphics& g, juce::ToggleButton& button,
                                            bool isMouseOverButton, bool isButtonDown)
{
    const int width = button.getWidth();
    const int height = button.getHeight();

    // Passing true also counts focus held by a child. The outline is a 1-pixel frame on the
    // button's edge.
    if (button.hasKeyboardFocus (true))
    {
        g.setColour (button.findColour (juce::TextEditor::focusedOutlineColourId));
        g.drawRect (0, 0, width, height, 1);
    }

    // The box is square, at most 20 pixels, and leaves at least 2 pixels above and below. A
    // 30-pixel button gets a 20-pixel box at y 5; a 16-pixel button gets a 12-pixel box at y 2.
    const int tickWidth = juce::jmin (20, height - 4);
    const int boxY = (height - tickWidth) / 2;

    // A radio group id above 0 selects the dot box, and 0 selects the tick box. Either box starts
    // 4 pixels from the left.
    if (button.getRadioGroupId() > 0)
        drawRadioBox (g, button, 4, boxY, tickWidth, tickWidth,
                      button.getToggleState(), button.isEnabled(), isMouseOverButton, isButtonDown);
    else
        drawTickBox (g, button, 4.0f, (float) boxY, (float) tickWidth, (float) tickWidth,
                     button.getToggleState(), button.isEnabled(), isMouseOverButton, isButtonDown);

    g.setColour (button.findColour (juce::ToggleButton::textColourId));
    // The font is 60% of the button's height, capped at 15. A 30-pixel button would get 18, so it
    // gets 15.
    g.setFont (juce::Font (juce::jmin ((float) height * 0.6f, 15.0f), juce::Font::plain));

    // Disabled text keeps the table colour but is drawn at half opacity.
    if (! button.isEnabled())
        g.setOpacity (0.5f);

    // The text starts one pixel past the box's right edge (4 + tickWidth) and keeps 4 pixels clear
    // at the top and bottom. It may wrap onto up to 10 lines.
    g.drawFittedText (button.getButtonText(),
                      tickWidth + 5, 4, width - tickWidth - 7, height - 8,
                      juce::Justification::centredLeft, 10, 0.7f);
}

// Hover is ignored. The tick box and the radio box share drawBox, so they look the same apart from
// the mark.
void FernwiseLookAndFeel::drawTickBox (juce::Graphics& g, juce::Component&,
                                       float x, float y, float w, float h,
                                       bool ticked, bool isEnabled,
                                       bool /*isMouseOverButton*/, bool isButtonDown)
{
    drawBox (g, x, y, w, h, ticked, isEnabled, isButtonDown, BoxMark::tick);
}

void FernwiseLookAndFeel::drawRadioBox (juce::Graphics& g, juce::Component&,
                                        int x, int y, int w, int h,
                                        bool ticked, bool isEnabled,
                                        bool /*isMouseOverButton*/, bool isButtonDown)
{
    drawBox (g, (float) x, (float) y, (float) w, (float) h, ticked, isEnabled, isButtonDown, BoxMark::dot);
}

void FernwiseLookAndFeel::drawBox (juce::Graphics& g, float x, float y, float w, float h,
                                   bool ticked, bool isEnabled, bool isButtonDown, BoxMark mark)
{
    // Drawn in a 9 x 9 unit square, then scaled into the box's area.
    const auto toBox = juce::AffineTransform::scale (w / 9.0f, h / 9.0f).translated (x, y);
    // The stroke scales with the path, so 0.9 units becomes 2 pixels in a 20-pixel box.
    const juce::PathStrokeType thinStroke (0.9f, juce::PathStrokeType::mitered, juce::PathStrokeType::butt);

    juce::Path box;
    // The square spans x 0 to 6 and y 2 to 8 of the 9-unit grid. The tick reaches up to (6, 0), so
    // its end stands out above the box's top right corner.
    box.addRoundedRectangle (0.0f, 2.0f, 6.0f, 6.0f, 1.0f);

    // A disabled box gets a faint grey fill whether or not it is pressed.
    if (isEnabled)
        g.setColour (juce::Colours::blue.withAlpha (isButtonDown ? 0.3f : 0.1f));
    else
        g.setColour (juce::Colours::lightgrey.withAlpha (0.1f));

    g.fillPath (box, toBox);

    g.setColour (juce::Colour (0xff6161a1));
    g.strokePath (box, thinStroke, toBox);

    // An unticked box is only its fill and outline.
    if (! ticked)
        return;

    g.setColour (isEnabled ? juce::Colours::white : juce::Colours::grey);

    if (mark == BoxMark::tick)
    {
        juce::Path tick;
        // Since y grows downwards, the stroke dips from (1.5, 3) to (3, 6) and then rises to (6,
        // 0), a tick 2.5 units thick.
        tick.startNewSubPath (1.5f, 3.0f);
        tick.lineTo (3.0f, 6.0f);
        tick.lineTo (6.0f, 0.0f);
        g.strokePath (tick, juce::PathStrokeType (2.5f, juce::PathStrokeType::mitered, juce::PathStrokeType::butt), toBox);
    }
    else
    {
        juce::Path dot;
        // The dot spans 1.5 to 4.5 by 3.5 to 6.5, so its centre (3, 5) is the centre of the box
        // square.
        dot.addRoundedRectangle (1.5f, 3.5f, 3.0f, 3.0f, 0.8f);
        g.fillPath (dot, toBox);
    }
}
