/*
 * Merges status updates so that at most one message is on its way at a time. post() writes each
 * new text or progress into the shared State's waiting values under its mutex. deliver() takes the
 * waiting values, clears onItsWay and calls show if the page still exists. Each posted lambda
 * holds the State by shared pointer, so the State outlives this object until the last message has
 * run.
 */
#include "wizard/LatestStatusPost.h"

#include <mutex>

struct LatestStatusPost::State
{
    State (juce::Component& p, Show s) : page (&p), show (std::move (s)) {}

    std::mutex lock;              // guards waiting and onItsWay
    Values waiting;
    bool onItsWay = false;        // a message that will deliver waiting is posted

    // Read on the message thread only.
    const juce::Component::SafePointer<juce::Component> page;
    const Show show;
};

LatestStatusPost::LatestStatusPost (juce::Component& page, Show show)
    : state (std::make_shared<State> (page, std::move (show)))
{
    JUCE_ASSERT_MESSAGE_THREAD
}

void LatestStatusPost::postText (const juce::String& text) const
{
    post ({ text, std::nullopt });
}

void LatestStatusPost::postProgress (double progress) const
{
    post ({ std::nullopt, progress });
}

void LatestStatusPost::post (Values values) const
{
    bool needsMessage = false;

    {
        const std::lock_guard<std::mutex> guard (state->lock);

        if (values.text.has_value())
            state->waiting.text = std::move (values.text);

        if (values.progress.has_value())
            state->waiting.progress = values.progress;

        // Only the post that finds no message on its way sends one; later posts just overwrite
        // waiting and travel with that message.
        needsMessage = ! state->onItsWay;
        state->onItsWay = true;
    }

    if (juce::MessageManager::existsAndIsCurrentThread())
    {
        deliver (*state);
        return;
    }

    if (needsMessage && ! juce::MessageManager::callAsync ([s = state] { deliver (*s); }))
    {
        // The message loop is gone or quitting: nothing will show these.
        const std::lock_guard<std::mutex> guard (state->lock);
        // Clearing the flag lets a later post try again instead of counting on a message that will
        // never run.
        state->onItsWay = false;
    }
}

void LatestStatusPost::deliver (State& state)
{
    Values newest;

    {
        const std::lock_guard<std::mutex> guard (state.lock);
        newest = std::move (state.waiting);
        state.waiting = {};
        state.onItsWay = false;
    }

    if (state.page != nullptr && (newest.text.has_value() || newest.progress.has_value()))
        state.show (newest);
}
