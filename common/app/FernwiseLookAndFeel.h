#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** The updater's dark look: its colour scheme, and its own text buttons,
    toggle buttons, tick boxes and radio boxes. Everything else is drawn the
    old-school way. */
class FernwiseLookAndFeel : public juce::LookAndFeel_V1
{
public:
    static constexpr juce::uint32 textColor = 0xffffffff;
    static constexpr juce::uint32 disabledTextColor = 0x80ffffff;

    FernwiseLookAndFeel();
    ~FernwiseLookAndFeel() override;

    void drawButtonBackground (juce::Graphics&, juce::Button&, const juce::Colour& backgroundColour,
                               bool isMouseOverButton, bool isButtonDown) override;

    void drawButtonText (juce::Graphics&, juce::TextButton&,
                         bool isMouseOverButton, bool isButtonDown) override;

    void drawToggleButton (juce::Graphics&, juce::ToggleButton&,
                           bool isMouseOverButton, bool isButtonDown) override;

    void drawTickBox (juce::Graphics&, juce::Component&, float x, float y, float w, float h,
                      bool ticked, bool isEnabled, bool isMouseOverButton, bool isButtonDown) override;

    /** The box of a toggle button in a radio group: the tick box's square with a dot. */
    virtual void drawRadioBox (juce::Graphics&, juce::Component&, int x, int y, int w, int h,
                               bool ticked, bool isEnabled, bool isMouseOverButton, bool isButtonDown);

private:
    enum class BoxMark { tick, dot };
    void drawBox (juce::Graphics&, float x, float y, float w, float h,
                  bool ticked, bool isEnabled, bool isButtonDown, BoxMark mark);

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (FernwiseLookAndFeel)
};
