#pragma once

#include "device/midi-ports/MidiPortSystem.h"
#include "device/MidiTimeouts.h"
#include "device/SectorInfo.h"
#include "device/TargetDevice.h"
#include "device/VersionNumbers.h"
#include "MIDI/RxSysexMsg.h"

/**
    A device reached through one MIDI input and one MIDI output that answers
    the pedal's SysEx command set.

    Commands are sent on the calling worker thread; replies arrive on the MIDI
    input thread and are handed over through one pending-reply slot guarded by
    responseLock and an auto-reset event the worker waits on.
*/
class MidiTargetDevice : public TargetDevice,
                         public juce::MidiInputCallback
{
public:
    /** The ports must outlive the device: it opens them again for its update. */
    explicit MidiTargetDevice (const ProductInfo& product,
                               MidiPortSystem& ports = MidiPortSystem::getDefault(),
                               const MidiTimeouts& timeouts = {});
    ~MidiTargetDevice() override;

    const juce::String& getCurrentVersion() const override    { return currentVersion; }
    int compareVersions (const juce::String& a, const juce::String& b) const override;
    const juce::String& getUserDeviceName() const override    { return userDeviceName; }
    bool isInUpdateMode() const override                      { return inUpdateMode; }
    void updateFirmware (juce::InputStream& image, StatusReporter* status, ProgressReporter* progress) override;

    void handleIncomingMidiMessage (juce::MidiInput* source, const juce::MidiMessage& message) override;

    /** Tries every pair of the catalogue's ports with every product whose port
        names match them; see TargetDevice::findDevices. */
    static std::unique_ptr<DeviceList> findDevices (const UpdateTargetsInfo* catalogue,
                                                    MidiPortSystem& ports,
                                                    const MidiTimeouts& timeouts);

    /** Opens the ports, identifies the device, reads its version unless it is
        in update mode, and closes the ports again. False when the ports do not
        open or the device does not answer. */
    bool connect (int inputIndex, int outputIndex);

    bool open();
    void close();

    bool checkIdentity();
    void acquireVersion();
    void putInUpdateMode();
    void ignoreDunlinDualDisco();
    void doPloverUpdateStart();
    void doAvocetNonUniformSectorClear (juce::uint32 sectorStart);

    /** The first five fields of a message header: how the device is addressed. */
    struct DeviceHeader
    {
        unsigned short manufacturerId = 0;
        bool extendedId = false;
        juce::uint8 deviceId = broadcastDeviceId;
        juce::uint8 familyId = 0;
        juce::uint8 productId = 0;

        tqm::TqmMessageHeader withProc (juce::uint8 procId) const;
    };

    const DeviceHeader& getCurrentModeHeader() const;

    /** Sends the message and waits for its reply. Returns the reply (null for
        an acknowledge), or throws CommHostException or CommTargetException. */
    std::unique_ptr<tqm::Durez7RxSysexMsg> sendAndWaitForValidResponse (const tqm::Durez7TxSysexMsg& message,
                                                                        juce::uint8 expectedProc,
                                                                        int timeoutMs);

    /** The version text for a decoded major and minor version. */
    static juce::String formatVersion (juce::uint8 major, juce::uint8 minor);

    static constexpr juce::uint8 broadcastDeviceId = 0x7F;

    // Command and reply codes.
    static constexpr juce::uint8 identityRequest = 0x01;
    static constexpr juce::uint8 identityReply = 0x02;
    static constexpr juce::uint8 versionRequest = 0x08;
    static constexpr juce::uint8 versionReply = 0x09;
    static constexpr juce::uint8 enterUpdateMode = 0x71;
    static constexpr juce::uint8 flashLayoutRequest = 0x78;
    static constexpr juce::uint8 flashLayoutReply = 0x79;
    static constexpr juce::uint8 writeBlock = 0x7A;
    static constexpr juce::uint8 beginProgramming = 0x7B;
    static constexpr juce::uint8 acknowledge = 0x7E;
    static constexpr juce::uint8 errorReply = 0x7F;

private:
    enum class Model { Other, Dunlin, Avocet, Plover };
    Model getModel() const;
    bool hasKnownBrand() const;

    tqm::Durez7TxSysexMsg commandMessage (juce::uint8 command) const;
    std::unique_ptr<tqm::Durez7RxSysexMsg> exchange (juce::uint8 command, juce::uint8 expectedProc, int timeoutMs);
    std::unique_ptr<tqm::Durez7RxSysexMsg> requestIdentity (juce::uint8 productId);
    void sendBeginProgramming();
    void sendBlock (juce::uint32 address, const juce::uint8* data, int count);
    juce::Array<SectorInfo> readFlashLayout (int& maxBlockSize);
    void programFlash (juce::InputStream& image, StatusReporter* status, ProgressReporter* progress);
    void confirmRepliesInStep();
    void discardPendingResponse();
    void countReplies (bool shouldCount);

    MidiPortSystem& ports;
    const MidiTimeouts timeouts;

    std::unique_ptr<MidiInputPort> midiInput;
    std::unique_ptr<MidiOutputPort> midiOutput;
    juce::WaitableEvent responseEvent;
    std::unique_ptr<tqm::Durez7RxSysexMsg> pendingResponse;
    DeviceHeader normalModeHeader;
    DeviceHeader updateModeHeader;
    juce::String userDeviceName;
    juce::String currentVersion;
    juce::uint8 versionMajor = 0;
    juce::uint8 versionMinor = 0;
    bool inUpdateMode = false;
    juce::CriticalSection responseLock;

    // During an update every command is answered by exactly one message. These
    // count them, under responseLock: whether the command sent last still
    // waits for its reply, and whether a message came that no command waited for.
    bool countingReplies = false;
    bool replyOwed = false;
    bool repliesOutOfStep = false;

    int inputIndex = -1;
    int outputIndex = -1;

    // getLatestNewerRevision compares every revision with the newest so far,
    // so the numbers of the last second operand are kept: a long version is
    // read once, not once for every revision. The text is kept with them: a
    // copy of it shares its characters, which tells the same text at once.
    // Like the rest of the device, used by one thread at a time.
    mutable juce::String lastSecondVersion;
    mutable VersionNumbers lastSecondNumbers;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MidiTargetDevice)
};
