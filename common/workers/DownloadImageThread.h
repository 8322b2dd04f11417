#pragma once

#include "download/FileDownloader.h"
#include "workers/ModalLoopEnder.h"

/**
    Downloads a firmware image into memory and keeps it only when it starts
    with the image magic; then ends the page's modal loop with 1.

    The image location is the one the catalogue names, resolved against the
    catalogue's own location; a location that catalogue may not use (see
    ImageLocation) is refused before anything is opened.

    The owner cancels it by asking the thread to exit: the download stops
    after its current block. The owner takes imageData over once the thread
    has ended.
*/
class DownloadImageThread : public juce::Thread,
                            public FileDownloader
{
public:
    /** Create on the message thread. catalogueLocation is where the catalogue
        that names url was fetched from. */
    DownloadImageThread (const juce::String& url, const juce::String& catalogueLocation,
                         juce::Component* page, StatusReporter* reporter);

    /** Asks the thread to exit and waits for it. */
    ~DownloadImageThread() override;

    void run() override;

    /** True when the data opens with 00 5C 00 05, as every firmware image does. */
    static bool hasImageMagic (const juce::MemoryBlock& data);

    /** The downloaded image; null when the download failed, was cancelled or
        was not a firmware image. */
    std::unique_ptr<juce::MemoryBlock> imageData;

    /** Why the image location was refused; empty when it was not. */
    juce::String refusal;

private:
    const ModalLoopEnder modalComponent;
    StatusReporter* const statusReporter;
    const juce::String imageUrl;
    const juce::String catalogueLocation;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (DownloadImageThread)
};
