#include "workers/TargetsInfoDownloadThread.h"
#include "catalogue/CatalogueReader.h"
#include "text/StrictUtf8.h"

TargetsInfoDownloadThread::TargetsInfoDownloadThread (const juce::StringArray& urls,
                                                      juce::Component* page,
                                                      StatusReporter* reporter)
    : juce::Thread ("Downloading"),
      targetsFileUrls (urls),
      modalComponent (page),
      statusReporter (reporter)
{
}

TargetsInfoDownloadThread::~TargetsInfoDownloadThread()
{
    // run() uses this object's members, so it must be over before they go.
    stopThread (-1);
}

void TargetsInfoDownloadThread::run()
{
    try
    {
        for (const auto& location : targetsFileUrls)
        {
            if (threadShouldExit())
                break;

            // The first document found decides: a broken local catalogue is
            // reported rather than hidden by the server's.
            try
            {
                const auto text = downloadTargetsFile (location);

                if (! text.has_value())
                    continue;

                catalogueLocation = location;
                targetsInfo = CatalogueReader::parseTargetsInfo (*text);
                status = Parsed;
            }
            catch (const XmlParseException& e)
            {
                errorMessage = StrictUtf8::decode (e.what()).value_or (CatalogueReader::notUtf8Text);
                status = InvalidFile;
            }

            break;
        }
    }
    catch (...)
    {
        // Whatever else went wrong, the owner waits in the page's loop and
        // must get out of it; no catalogue came of it.
        targetsInfo.reset();
        status = NotDownloaded;
    }

    modalComponent.endLoop (1);
}

std::optional<juce::String> TargetsInfoDownloadThread::downloadTargetsFile (const juce::String& location)
{
    if (statusReporter != nullptr)
        statusReporter->setStatusMessage ("Locating targets file...");

    const auto content = downloadFile (location,
                                       [this] { return threadShouldExit(); },
                                       statusReporter,
                                       1024,
                                       catalogueSizeLimit);
    if (content == nullptr)
        return std::nullopt;

    // A web page delivered in place of the catalogue (a portal or an error page
    // served with a success status) counts as no document, in whatever encoding.
    if (CatalogueReader::isWebPage (*content))
        return std::nullopt;

    return CatalogueReader::decode (*content);
}
