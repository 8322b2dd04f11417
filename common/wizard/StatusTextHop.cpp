/*
 * Puts a text on a label: directly when called on the message thread, otherwise through a posted
 * message that the calling thread waits for. The caller and the message share only a Delivery,
 * held by a shared pointer so it lives until both sides are done. shown records whether the label
 * took the text, and done wakes the waiter. ExitRequestWaker signals done when the calling
 * juce::Thread is asked to exit.
 */
#include "wizard/StatusTextHop.h"

#include <atomic>
#include <memory>

struct StatusTextHop::Delivery
{
    juce::WaitableEvent done { true };
    std::atomic<bool> shown { false };
};

/** Wakes the waiting thread the moment it is asked to exit. */
class StatusTextHop::ExitRequestWaker : private juce::Thread::Listener
{
public:
    ExitRequestWaker (juce::Thread& t, juce::WaitableEvent& e)
        : thread (t), event (e)
    {
        thread.addListener (this);
    }

    ~ExitRequestWaker() override
    {
        thread.removeListener (this);
    }

private:
    void exitSignalSent() override
    {
        event.signal();
    }

    juce::Thread& thread;
    juce::WaitableEvent& event;
};

StatusTextHop::StatusTextHop (juce::Label& target, int maxWait)
    : label (&target), maxWaitMs (maxWait)
{
    JUCE_ASSERT_MESSAGE_THREAD
}

bool StatusTextHop::show (const juce::String& text) const
{
    if (juce::MessageManager::existsAndIsCurrentThread())
    {
        if (auto* l = label.getComponent())
        {
            l->setText (text, juce::dontSendNotification);
            return true;
        }

        return false;
    }

    auto delivery = std::make_shared<Delivery>();

    const bool posted = juce::MessageManager::callAsync ([target = label, text, delivery]
    {
        if (auto* l = target.getComponent())
        {
            l->setText (text, juce::dontSendNotification);
            delivery->shown = true;
        }

        delivery->done.signal();
    });

    if (! posted)
        return false;   // the message loop is gone or quitting

    if (auto* thread = juce::Thread::getCurrentThread())
    {
        const ExitRequestWaker waker (*thread, delivery->done);

        // The check runs after the waker is listening, so an exit request sent just before it was
        // in place still skips the wait.
        if (! thread->threadShouldExit())
            delivery->done.wait (maxWaitMs);
    }
    else
    {
        delivery->done.wait (maxWaitMs);
    }

    return delivery->shown;
}
