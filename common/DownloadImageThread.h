#pragma once

#include "FileDownloader.h"
#include "ModalLoopEnder.h"

/**
    Downloads a firmware image into memory and keeps it only when it starts
    with the image magic; then ends the page's modal loop with 1.

    The owner cancels it by asking the thread to exit: the download stops
    after its current block. The owner takes imageData over once the thread
    has ended.
*/
class DownloadImageThread : public juce::Thread,
                            public FileDownloader
{
public:
    /** Create on the message thread. */
    DownloadImageThread (const juce::String& url, juce::Component* page, StatusReporter* reporter);

    /** Asks the thread to exit and waits for it. */
    ~DownloadImageThread() override;

    void run() override;

    /** True when the data opens with 00 5C 00 05, as every firmware image does. */
    static bool hasImageMagic (const juce::MemoryBlock& data);

    /** The downloaded image; null when the download failed, was cancelled or
        was not a firmware image. */
    std::unique_ptr<juce::MemoryBlock> imageData;

private:
    const ModalLoopEnder modalComponent;
    StatusReporter* const statusReporter;
    const juce::String imageUrl;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (DownloadImageThread)
};
