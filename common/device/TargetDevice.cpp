/*
 * Implements the exception texts and the parts of TargetDevice that work for any device. Discovery
 * is handed to MidiTargetDevice through a port system, and makeFinder binds ports and timeouts
 * into a callable for later scans. getLatestNewerRevision picks the newest catalogue revision and
 * offers it only when it is newer than the device's own version. getDescription builds the text
 * shown for a device. Each what() builds its text on demand.
 */
#include "device/TargetDevice.h"

#include "device/midi-ports/MidiPortSystem.h"
#include "device/MidiTargetDevice.h"

//==============================================================================
const char* CommException::what() const noexcept
{
    return "An unspecified communication error has occured";
}

//==============================================================================
CommHostException::CommHostException (Cause c)
    : cause (c)
{
}

const char* CommHostException::what() const noexcept
{
    switch (cause)
    {
        case NoResponse:        return "No reponse was received from the device";
        case CorruptData:       return "The device returned corrupt data";
        case UnexpectedMessage: return "An unexpected or invalid message was received";
        default:                break;
    }

    jassertfalse;
    return "";
}

//==============================================================================
CommTargetException::CommTargetException (unsigned char commandByte, ErrorCode code)
    : command (commandByte), errorCode (code)
{
}

// The error code indexes the table by position, so code 12 gives "Command 0x%X failed". Any code
// outside the table gives null, which what() turns into an empty string.
static const char* formatForErrorCode (int errorCode) noexcept
{
    static const char* const formats[] =
    {
        "Command 0x%X is not implemented by the device",
        "Command 0x%X specified an invalid Parameter ID for the device",
        "Command 0x%X specified an invalid Effect Type ID for the device",
        "Command 0x%X specified an invalid Modifier Group ID for the device",
        "Command 0x%X specified an invalid Section ID for the device",
        "Command 0x%X specified an out-of-range index for the device",
        "Command 0x%X specified an invalid bank for the device",
        "Command 0x%X contained corrupt data",
        "Request command 0x%X specified an invalid size parameter",
        "Receive command 0x%X specified an invalid size parameter",
        "Command 0x%X caused a buffer overrun on the device",
        "The device could not execute command 0x%X in its current mode",
        "Command 0x%X failed",
        "Command 0x%X contained invalid data"
    };

    if (errorCode < 0 || errorCode >= (int) juce::numElementsInArray (formats))
        return nullptr;

    return formats[errorCode];
}

const char* CommTargetException::what() const noexcept
{
    auto* format = formatForErrorCode (errorCode);

    if (format == nullptr)
    {
        jassertfalse;
        return "";
    }

    // The formatted text is kept in the message member so the returned pointer stays valid after
    // what() returns. Each call rebuilds it, so an earlier pointer is only good until the next
    // call.
    message = juce::String::formatted (format, (unsigned int) command);
    return message.toRawUTF8();
}

//==============================================================================
BinFileException::BinFileException (const char* text)
    : message (text)
{
}

const char* BinFileException::what() const noexcept
{
    return message.toRawUTF8();
}

//==============================================================================
TargetDevice::TargetDevice (const ProductInfo& product)
{
    productInfo = product;
}

TargetDevice::~TargetDevice() = default;

std::unique_ptr<TargetDevice::DeviceList> TargetDevice::findDevices (const UpdateTargetsInfo* catalogue)
{
    return findDevices (catalogue, MidiPortSystem::getDefault());
}

std::unique_ptr<TargetDevice::DeviceList> TargetDevice::findDevices (const UpdateTargetsInfo* catalogue,
                                                                     MidiPortSystem& ports,
                                                                     const MidiTimeouts& timeouts)
{
    jassert (catalogue != nullptr);
    return MidiTargetDevice::findDevices (catalogue, ports, timeouts);
}

TargetDevice::Finder TargetDevice::makeFinder (MidiPortSystem& ports, const MidiTimeouts& timeouts)
{
    // Ports are captured by reference and timeouts by copy, so the port system must outlive the
    // finder.
    return [&ports, timeouts] (const UpdateTargetsInfo* catalogue)
    {
        return findDevices (catalogue, ports, timeouts);
    };
}

const RevisionInfo* TargetDevice::getLatestNewerRevision() const
{
    const auto& current = getCurrentVersion();
    const RevisionInfo* best = nullptr;

    for (auto* revision : productInfo.Revisions)
    {
        if (revision == nullptr)
            continue;

        // compareVersions answers 1 only when the first operand is strictly newer, so among equal
        // versions the earliest listed stays best. For example, 1.2, 1.5, 1.5 keeps the first 1.5.
        // Passing best->Version as the second operand lets MidiTargetDevice reuse its cached
        // numbers while best is unchanged.
        if (best == nullptr || compareVersions (revision->Version, best->Version) == 1)
            best = revision;
    }

    // The result is null when there are no revisions, or when the newest is not strictly newer.
    // For example, a device at 1.5 with newest 1.5 gets null.
    if (best != nullptr && compareVersions (best->Version, current) == 1)
        return best;

    return nullptr;
}

juce::String TargetDevice::getDescription() const
{
    auto description = productInfo.Name;

    // The quoted user name appears only when the identity reply carried a non-empty one.
    if (getUserDeviceName().isNotEmpty())
        description << " \"" << getUserDeviceName() << "\"";

    // A device found in update mode never had its version read by connect, so its state is shown
    // instead of a version.
    if (isInUpdateMode())
        description << " (waiting for update)";
    else
        description << " (at version " << getCurrentVersion() << ")";

    return description;
}
