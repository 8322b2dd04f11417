/*
 * Gives every wizard page the same look. It provides a fixed dark fill, 15-point labels that are
 * centred left and not editable, unnamed text buttons, read-only word-wrapped editors and combo
 * boxes that cannot be edited and have placeholder texts. Each make function returns a new control
 * that the caller owns; makeFixedText sets up an editor the caller already has.
 */
#include "wizard/PageStyle.h"

namespace PageStyle
{

void paintBackground (juce::Graphics& g)
{
    g.fillAll (juce::Colour (0xff404040));
}

std::unique_ptr<juce::Label> makeLabel (const juce::String& text, bool bold)
{
    auto label = std::make_unique<juce::Label> (juce::String(), text);
    label->setFont (juce::Font (15.0f, bold ? juce::Font::bold : juce::Font::plain));
    label->setJustificationType (juce::Justification::centredLeft);
    label->setEditable (false, false, false);
    return label;
}

std::unique_ptr<juce::TextButton> makeTextButton (const juce::String& text)
{
    auto button = std::make_unique<juce::TextButton> (juce::String(), juce::String());
    button->setButtonText (text);
    return button;
}

void makeFixedText (juce::TextEditor& editor)
{
    // The second argument turns on word wrapping.
    editor.setMultiLine (true, true);
    editor.setReturnKeyStartsNewLine (false);
    editor.setReadOnly (true);
    editor.setScrollbarsShown (false);
    editor.setCaretVisible (false);
    editor.setPopupMenuEnabled (false);
}

std::unique_ptr<juce::ComboBox> makeChoiceBox()
{
    auto box = std::make_unique<juce::ComboBox> (juce::String());
    box->setEditableText (false);
    box->setJustificationType (juce::Justification::centredLeft);
    box->setTextWhenNothingSelected ("(select)");
    box->setTextWhenNoChoicesAvailable ("(no choices)");
    return box;
}

}
