#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <atomic>
#include <memory>

/**
    Lets a worker end its page's modal loop from the worker's own thread.

    Components belong to the message thread, so the end travels there as a
    message and reaches the page through a safe pointer. An end that is still
    on its way when the ender is destroyed (its worker's step is over) is
    dropped, so it can never end a later loop of the same page.
*/
class ModalLoopEnder
{
public:
    /** Message thread. page may be null: then nothing is ever ended. */
    explicit ModalLoopEnder (juce::Component* page);

    /** Message thread. */
    ~ModalLoopEnder();

    /** Any thread. Ends the page's loop with result, if it is still in one. */
    void endLoop (int result) const;

private:
    const juce::Component::SafePointer<juce::Component> page;
    const std::shared_ptr<std::atomic<bool>> wanted;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ModalLoopEnder)
};
