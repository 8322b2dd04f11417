#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** The settings that the wizard's pages share for their background and controls. */
namespace PageStyle
{
    /** Fills a page with its dark background. */
    void paintBackground (juce::Graphics&);

    /** A plain, not editable label of height-15 text, centred on the left. */
    std::unique_ptr<juce::Label> makeLabel (const juce::String& text, bool bold = false);

    /** A text button with no name or tooltip. */
    std::unique_ptr<juce::TextButton> makeTextButton (const juce::String& text);

    /** A read-only, word-wrapped text with no scroll bars, caret or pop-up menu. */
    void makeFixedText (juce::TextEditor&);

    /** A combo box whose items cannot be edited, showing the empty-state texts. */
    std::unique_ptr<juce::ComboBox> makeChoiceBox();
}
