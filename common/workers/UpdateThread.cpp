/*
 * Runs the firmware write on its own thread and turns each exception into a result code and a
 * message. It then sets finished and ends the page's loop with 1, whatever the outcome.
 */
#include "workers/UpdateThread.h"
#include "MIDI/TxSysexMsg.h"
#include "text/StrictUtf8.h"

UpdateThread::UpdateThread (TargetDevice& targetDevice,
                            juce::InputStream& stream,
                            juce::Component* page,
                            StatusReporter* status,
                            ProgressReporter* progress)
    : juce::Thread ("Update"),
      modalComponent (page),
      statusReporter (status),
      progressReporter (progress),
      device (targetDevice),
      imageStream (stream)
{
}

UpdateThread::~UpdateThread()
{
    // This only waits and never signals exit, because the update is never cancelled.
    waitForThreadToExit (-1);
}

void UpdateThread::run()
{
    const auto fail = [this] (int code, const char* text)
    {
        result = code;
        // When the text is not valid UTF-8, the message of a default CommException is used in its
        // place.
        errorMessage = StrictUtf8::decode (text).value_or (CommException().what());
    };

    try
    {
        device.updateFirmware (imageStream, statusReporter, progressReporter);
    }
    catch (const CommException& e)          { fail (CommFailure, e.what()); }
    catch (const tqm::SysexException& e)    { fail (CommFailure, e.what()); }
    catch (const BinFileException& e)       { fail (ImageFailure, e.what()); }
    catch (const std::exception& e)         { fail (CommFailure, e.what()); }
    catch (...)                             { fail (CommFailure, CommException().what()); }

    finished = true;
    modalComponent.endLoop (1);
}
