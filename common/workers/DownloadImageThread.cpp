/*
 * Downloads the image on its own thread. It resolves the location the catalogue names and refuses
 * a disallowed one with a status message. Otherwise it downloads with a size cap and a cancel
 * check, and keeps the bytes only when they start with the magic. On every path it then ends the
 * page's loop with 1.
 */
#include "workers/DownloadImageThread.h"
#include "download/ImageLocation.h"

DownloadImageThread::DownloadImageThread (const juce::String& url, const juce::String& catalogue,
                                          juce::Component* page, StatusReporter* reporter)
    : juce::Thread ("Download image"),
      modalComponent (page),
      statusReporter (reporter),
      imageUrl (url),
      catalogueLocation (catalogue)
{
}

DownloadImageThread::~DownloadImageThread()
{
    // run() uses this object's members.
    stopThread (-1);
}

bool DownloadImageThread::hasImageMagic (const juce::MemoryBlock& data)
{
    static constexpr juce::uint8 magic[] = { 0x00, 0x5C, 0x00, 0x05 };

    // Shorter data cannot match, and checking the size first keeps memcmp from reading past the
    // block.
    return data.getSize() >= sizeof (magic)
        && std::memcmp (data.getData(), magic, sizeof (magic)) == 0;
}

void DownloadImageThread::run()
{
    try
    {
        const auto image = ImageLocation::resolve (imageUrl, catalogueLocation);

        if (! image.isAllowed())
        {
            refusal = image.refusal;

            if (statusReporter != nullptr)
                statusReporter->setStatusMessage (refusal);

            modalComponent.endLoop (1);
            return;
        }

        // The lambda lets the download stop between blocks once the owner signals exit. A null
        // result means the download failed or was cancelled, and imageData then stays null.
        auto data = downloadFile (image.location,
                                  [this] { return threadShouldExit(); },
                                  statusReporter,
                                  1024,
                                  imageSizeLimit);

        if (data != nullptr && hasImageMagic (*data))
            imageData = std::move (data);
    }
    catch (...)
    {
        // Out of memory for a large image, for example: no image, and the
        // wizard must still get out of the page's loop.
        imageData.reset();
    }

    modalComponent.endLoop (1);
}
