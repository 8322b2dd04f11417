#pragma once

#include "catalogue/ProductInfo.h"
#include "device/MidiTimeouts.h"

#include <juce_core/juce_core.h>
#include <exception>
#include <functional>
#include <memory>

class MidiPortSystem;
class ProgressReporter;
class StatusReporter;
class UpdateTargetsInfo;

//==============================================================================
// Failures of talking to a device and of reading a firmware image.
// Update workers catch them by value and show what() to the user.

/** A communication failure of unspecified kind. */
class CommException : public std::exception
{
public:
    CommException() = default;
    ~CommException() override = default;
    const char* what() const noexcept override;
};

/** A communication failure that the computer side detected. */
class CommHostException : public CommException
{
public:
    enum Cause : int
    {
        NoResponse = 0,
        CorruptData = 1,
        UnexpectedMessage = 2
    };

    explicit CommHostException (Cause cause);
    ~CommHostException() override = default;
    const char* what() const noexcept override;

    Cause getCause() const noexcept    { return (Cause) cause; }

private:
    int cause;
};

/** An error reply of the device: the refused command byte and the device's error code. */
class CommTargetException : public CommException
{
public:
    // Any byte can arrive in an error reply, so every int is a valid value here.
    enum ErrorCode : int
    {
        NotImplemented = 0,
        InvalidParameterId = 1,
        InvalidEffectTypeId = 2,
        InvalidModifierGroupId = 3,
        InvalidSectionId = 4,
        IndexOutOfRange = 5,
        InvalidBank = 6,
        CorruptData = 7,
        InvalidRequestSize = 8,
        InvalidReceiveSize = 9,
        BufferOverrun = 10,
        InvalidMode = 11,
        Failed = 12,
        InvalidData = 13
    };

    CommTargetException (unsigned char command, ErrorCode errorCode);
    ~CommTargetException() override = default;

    /** Formats the text into the exception itself: the pointer stays valid while
        this object lives and until what() is called on it again. */
    const char* what() const noexcept override;

    ErrorCode getErrorCode() const noexcept    { return (ErrorCode) errorCode; }

private:
    unsigned char command;
    int errorCode;
    mutable juce::String message;
};

/** A malformed or truncated firmware image file. */
class BinFileException : public std::exception
{
public:
    explicit BinFileException (const char* text);
    ~BinFileException() override = default;
    const char* what() const noexcept override;

private:
    juce::String message;
};

//==============================================================================
/**
    A connected device that can receive new firmware.

    Devices come from findDevices; the caller owns them. Only one thread uses a
    device at a time: the scan thread while finding it, the update thread while
    updating it, the message thread in between.
*/
class TargetDevice
{
public:
    using DeviceList = juce::OwnedArray<TargetDevice>;

    /** A way to scan for devices: given the catalogue, the devices that answered,
        or null when none did. The wizard takes one so that tests can give it
        devices behind simulated ports. */
    using Finder = std::function<std::unique_ptr<DeviceList> (const UpdateTargetsInfo*)>;

    explicit TargetDevice (const ProductInfo& product);
    virtual ~TargetDevice();

    virtual const juce::String& getCurrentVersion() const = 0;

    /** 1 when version a is newer than b, -1 when older, 0 when equal. */
    virtual int compareVersions (const juce::String& a, const juce::String& b) const = 0;

    virtual const juce::String& getUserDeviceName() const = 0;
    virtual bool isInUpdateMode() const = 0;

    /** Writes the image into the device's flash; throws CommException and its
        subclasses, tqm::SysexException or BinFileException on failure. Either
        reporter may be null. */
    virtual void updateFirmware (juce::InputStream& image, StatusReporter* status, ProgressReporter* progress) = 0;

    /** Scans the system's MIDI ports for the catalogue's products with the
        normal time-outs. Null when no device answered.

        Called on a juce::Thread, it stops between port pairs once the thread is
        asked to exit, and returns what it found until then (possibly null). */
    static std::unique_ptr<DeviceList> findDevices (const UpdateTargetsInfo* catalogue);

    /** The same on other ports and with other time-outs; the devices keep
        using these ports for their updates, so the ports must outlive them. */
    static std::unique_ptr<DeviceList> findDevices (const UpdateTargetsInfo* catalogue,
                                                    MidiPortSystem& ports,
                                                    const MidiTimeouts& timeouts = {});

    /** findDevices bound to the given ports and time-outs. */
    static Finder makeFinder (MidiPortSystem& ports, const MidiTimeouts& timeouts = {});

    /** The newest revision of the product that is newer than the device's
        firmware; of equal versions the first listed. Null when there is none. */
    const RevisionInfo* getLatestNewerRevision() const;

    /** The product name, the user's name for the device in quotes, and its
        version or that it waits for an update. */
    juce::String getDescription() const;

    /** The device's own copy of its catalogue product. */
    ProductInfo productInfo;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TargetDevice)
};
