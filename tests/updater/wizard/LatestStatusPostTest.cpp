// Status and progress posted by a worker that never waits for the screen.

#include "support/MessageLoop.h"
#include "wizard/LatestStatusPost.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

namespace
{
/** Remembers every delivery the page gets, on the message thread. */
struct Deliveries
{
    // Each delivery is appended to shown; each test declares its Deliveries before the post, so it
    // outlives the post.
    LatestStatusPost::Show recorder()
    {
        return [this] (const LatestStatusPost::Values& values) { shown.push_back (values); };
    }

    // A plain vector: the callback runs on the message thread, which is also the test's thread.
    std::vector<LatestStatusPost::Values> shown;
};

int numberIn (const LatestStatusPost::Values& values)
{
    // -1 marks a delivery without text; the texts posted here are positive numbers, so it never
    // matches one.
    return values.text.has_value() ? values.text->getIntValue() : -1;
}
} // namespace

TEST (LatestStatusPost, OnTheMessageThreadValuesShowAtOnce)
{
    juce::Component page;
    Deliveries deliveries;
    const LatestStatusPost post (page, deliveries.recorder());

    post.postText ("Initializing the device...");
    post.postProgress (-1.0);

    // Posts made on the message thread are delivered at once and one by one, so text then progress
    // give two deliveries.
    ASSERT_EQ (deliveries.shown.size(), 2u);
    EXPECT_EQ (*deliveries.shown[0].text, "Initializing the device...");
    EXPECT_FALSE (deliveries.shown[0].progress.has_value());
    EXPECT_EQ (*deliveries.shown[1].progress, -1.0);
}

TEST (LatestStatusPost, AWorkerNeverWaitsAndThePageGetsOnlyTheNewest)
{
    juce::Component page;
    Deliveries deliveries;
    const LatestStatusPost post (page, deliveries.recorder());

    std::thread worker ([&]
    {
        for (int i = 1; i <= 5000; ++i)
        {
            post.postText (juce::String (i));
            post.postProgress (i / 5000.0);
        }
    });
    worker.join();   // the message thread dispatches nothing meanwhile

    // Nothing arrives before messages are dispatched, so the worker's posts went through the
    // message queue.
    EXPECT_TRUE (deliveries.shown.empty());
    ASSERT_TRUE (dispatchUntil ([&] { return ! deliveries.shown.empty(); }, 2000));
    // dispatchUntil waits for the first delivery; dispatchPending then drains anything else
    // queued, so a second delivery would be counted.
    dispatchPending();

    // The 10000 posts collapse into a single delivery carrying the newest text and progress
    // together.
    ASSERT_EQ (deliveries.shown.size(), 1u);
    EXPECT_EQ (numberIn (deliveries.shown[0]), 5000);
    EXPECT_EQ (*deliveries.shown[0].progress, 1.0);
}

TEST (LatestStatusPost, TextsAreShownInTheOrderTheyWerePosted)
{
    juce::Component page;
    Deliveries deliveries;
    const LatestStatusPost post (page, deliveries.recorder());
    std::atomic<bool> done { false };

    std::thread worker ([&]
    {
        for (int i = 1; i <= 20000; ++i)
        {
            post.postText (juce::String (i));
            // The progress equals the text's number, so each delivery can be checked for holding a
            // matching pair.
            post.postProgress (i);

            // Yielding now and then makes it likely that the message thread delivers while the
            // worker is still posting.
            if (i % 500 == 0)
                std::this_thread::yield();
        }

        done = true;
    });

    const bool lastShown = dispatchUntil ([&]
    {
        // Waits for both: done alone can come before the last delivery, and the last text alone
        // before the worker ends.
        return done && ! deliveries.shown.empty() && numberIn (deliveries.shown.back()) == 20000;
    }, 10000);
    // Joined before the assertion, because a std::thread that is still joinable when destroyed
    // ends the process.
    worker.join();
    ASSERT_TRUE (lastShown);

    int previousText = 0;
    double previousProgress = 0;

    for (auto& values : deliveries.shown)
    {
        if (values.text.has_value())
        {
            // Strictly increasing: an older text must never follow a newer one, nor may one be
            // shown twice.
            EXPECT_GT (numberIn (values), previousText);
            previousText = numberIn (values);
        }

        if (values.progress.has_value())
        {
            EXPECT_GT (*values.progress, previousProgress);
            previousProgress = *values.progress;
        }

        // Text and progress travel together, as they were at one moment:
        // the worker posts text i, then progress i.
        if (values.text.has_value() && values.progress.has_value())
        {
            // Text i is posted before progress i, so a delivery taken between the two holds
            // progress i - 1; otherwise both are i.
            EXPECT_TRUE (*values.progress == previousText || *values.progress == previousText - 1) << previousText;
        }
    }
}

TEST (LatestStatusPost, NothingIsShownAfterThePageIsGone)
{
    auto page = std::make_unique<juce::Component>();
    Deliveries deliveries;
    const LatestStatusPost post (*page, deliveries.recorder());

    std::thread worker ([&]
    {
        post.postText ("Update is complete");
        post.postProgress (1.0);
    });
    worker.join();

    // The page goes before the queued delivery runs, so the test expects the post to drop it
    // rather than call the recorder.
    page.reset();
    dispatchPending();

    EXPECT_TRUE (deliveries.shown.empty());
}
