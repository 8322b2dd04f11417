#pragma once

#include "catalogue/UpdateTargetsInfo.h"
#include "download/FileDownloader.h"
#include "workers/ModalLoopEnder.h"
#include <juce_gui_basics/juce_gui_basics.h>
#include <optional>

/**
    Fetches the update catalogue from the first of several locations that yields
    one, parses it, and then ends the page's modal loop with 1.

    The owner cancels it by asking the thread to exit (signalThreadShouldExit):
    the download stops after its current block and no further location is tried.
    The owner reads the results only after the thread has ended.
*/
class TargetsInfoDownloadThread : public juce::Thread,
                                  public FileDownloader
{
public:
    enum Status
    {
        Parsed,          // targetsInfo holds the catalogue
        InvalidFile,     // the first document found did not parse; errorMessage says why
        NotDownloaded    // no location yielded a document
    };

    /** Create on the message thread: it keeps a safe pointer to the page. An end
        of the page's loop still on its way when this object goes is dropped. */
    TargetsInfoDownloadThread (const juce::StringArray& urls, juce::Component* page, StatusReporter* reporter);

    /** Asks the thread to exit and waits for it. */
    ~TargetsInfoDownloadThread() override;

    void run() override;

    std::unique_ptr<UpdateTargetsInfo> targetsInfo;   // the owner takes it over
    Status status = NotDownloaded;
    juce::String errorMessage;
    juce::String catalogueLocation;   // the location that yielded the document

private:
    /** The catalogue text of one location, or nothing when it yields no document.
        Throws XmlParseException when the bytes are not a text. */
    std::optional<juce::String> downloadTargetsFile (const juce::String& location);

    const juce::StringArray targetsFileUrls;
    const ModalLoopEnder modalComponent;
    StatusReporter* const statusReporter;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TargetsInfoDownloadThread)
};
