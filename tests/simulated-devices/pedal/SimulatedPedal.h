#pragma once

#include "MIDI/RxSysexMsg.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <functional>
#include <map>
#include <optional>
#include <vector>

class ProductInfo;
class SimulatedMidiPorts;

/** What a simulated pedal is and how it behaves when nothing goes wrong. */
struct PedalSetup
{
    unsigned short manufacturerId = 0x7D;
    bool extendedId = false;
    juce::uint8 deviceId = 0x05;
    juce::uint8 familyId = 0x10;
    juce::uint8 productId = 0x20;
    juce::uint8 updateProductId = 0x20;

    /** Already in its update mode: it answers only to updateProductId. */
    bool startsInUpdateMode = false;

    /** How it takes the enter-update-mode command: with an acknowledge, keeping
        its product id, or without a word, answering to updateProductId from then on. */
    enum class UpdateModeEntry { acknowledge, silentSwitch };
    UpdateModeEntry updateModeEntry = UpdateModeEntry::acknowledge;

    /** Whether the identity reply carries the model and user name fields;
        without them its payload is 5 bytes. */
    bool identityHasNames = true;
    juce::String modelName = "Pedal";
    juce::String userName = "  Stage Left  ";

    juce::uint8 versionA = 1, versionB = 0x50;

    struct Sector { juce::uint32 start, length; };
    int maxBlockSize = 64;
    std::vector<Sector> sectors { { 0x0000, 0x400 }, { 0x0400, 0x400 } };

    /** Hands over one message, then the next only once the host has sent a
        frame since: a host that takes each message before it sends again, on a
        link whose messages come milliseconds apart. Without it, messages due
        together arrive back to back, and the host may find only the last. */
    bool oneMessagePerHostFrame = false;

    /** The link between host and pedal, for timing: how long one exchange
        keeps the link busy, from the request's first byte to the reply's last,
        given the sizes of both on the wire. Left empty, replies go out at once. */
    std::function<double (size_t requestBytes, size_t replyBytes)> exchangeMs;

    /** A pedal of the catalogue's product: manufacturer, family and product ids. */
    static PedalSetup forProduct (const ProductInfo& product);
};

//==============================================================================
/**
    A pedal behind simulated MIDI ports that speaks the real Durez7 protocol.

    It decodes every frame sent on its output port (frames with a bad checksum
    are ignored), answers only frames whose manufacturer, family and product
    match its current mode, and replies on its own thread. Its flash starts as
    all 0xFF. Faults can be scripted per command and occurrence.
*/
class SimulatedPedal : private juce::Thread
{
public:
    SimulatedPedal (const PedalSetup& setup, SimulatedMidiPorts& ports,
                    const juce::String& inputName, const juce::String& outputName);
    ~SimulatedPedal() override;

    struct Fault
    {
        enum class Kind
        {
            none,               // answers as it should, for tables of cases
            noReply,            // does the work, answers nothing
            lateReply,          // answers value ms late
            errorReply,         // refuses with error code value
            shortErrorReply,    // refuses with an error reply that lacks its error code
            wrongProc,          // answers with a proc nobody expects
            badChecksum,        // answers with a damaged checksum
            shortFrame,         // answers with a frame that ends inside its header
            truncatedReply,     // answers with only the first value payload bytes
            noteBeforeReply,    // sends a note-on, then the answer
            secondMessage,      // answers twice, value ms apart, like the Dunlin
            extraAckBeforeNext, // answers, then acknowledges once more just before its next command is sent
            extraAckAfterNext   // answers, then acknowledges once more as soon as its next command has come
        };

        Kind kind;
        int value = 0;
    };

    static Fault none()                         { return { Fault::Kind::none }; }
    static Fault noReply()                      { return { Fault::Kind::noReply }; }
    static Fault lateReply (int ms)             { return { Fault::Kind::lateReply, ms }; }
    static Fault errorReply (int code)          { return { Fault::Kind::errorReply, code }; }
    static Fault shortErrorReply()              { return { Fault::Kind::shortErrorReply }; }
    static Fault wrongProc()                    { return { Fault::Kind::wrongProc }; }
    static Fault badChecksum()                  { return { Fault::Kind::badChecksum }; }
    static Fault shortFrame()                   { return { Fault::Kind::shortFrame }; }
    static Fault truncatedReply (int length)    { return { Fault::Kind::truncatedReply, length }; }
    static Fault noteBeforeReply()              { return { Fault::Kind::noteBeforeReply }; }
    static Fault secondMessage (int gapMs)      { return { Fault::Kind::secondMessage, gapMs }; }
    static Fault extraAckBeforeNext()           { return { Fault::Kind::extraAckBeforeNext }; }
    static Fault extraAckAfterNext()            { return { Fault::Kind::extraAckAfterNext }; }

    /** The fault hits the occurrence-th frame with this command that the pedal
        answers to (1 the first, 0 every one). */
    void script (juce::uint8 command, int occurrence, Fault fault);

    /** One frame received on the pedal's output port, whoever it was meant for. */
    struct Frame
    {
        std::vector<juce::uint8> wire;
        bool decoded = false;                 // checksum and framing were sound
        tqm::TqmMessageHeader header {};      // valid when decoded
        std::vector<juce::uint8> payload;     // unpacked, valid when decoded
    };

    std::vector<Frame> getFrames() const;

    /** The decoded frames with this proc, in order. */
    std::vector<Frame> getFrames (juce::uint8 proc) const;

    /** Start addresses of the blocks written, in order, as sent (not as accepted). */
    std::vector<juce::uint32> getWriteAddresses() const;

    /** Flash contents; addresses outside the sectors read as 0xFF. */
    std::vector<juce::uint8> readFlash (juce::uint32 address, juce::uint32 length) const;

    bool isUpdating() const;

    /** The modelled time of every exchange answered so far (see PedalSetup::exchangeMs). */
    double getModelledExchangeMs() const;

    /** With a modelled link: for each request after the first, how long the
        host took from the previous reply's delivery to sending it. */
    std::vector<double> getHostTurnaroundsMs() const;

    const juce::String& getOutputName() const noexcept    { return outputName; }

    /** Called by the ports when a message is sent on the pedal's output, at sentMs
        (juce::Time::getMillisecondCounterHiRes). */
    void receive (const juce::MidiMessage& message, double sentMs);

private:
    struct Outgoing
    {
        double dueMs;
        std::vector<juce::MidiMessage> messages;
        int gapMs;
    };

    void run() override;
    void handleFrame (const std::vector<juce::uint8>& wire, double receivedMs);
    void waitForWork (double nextDueMs);
    void answer (const tqm::Durez7RxSysexMsg& request, std::vector<juce::uint8>& payload, juce::uint8& replyProc, bool& silent);
    void writeBlock (const std::vector<juce::uint8>& payload, std::vector<juce::uint8>& reply, juce::uint8& replyProc);
    bool matches (const tqm::TqmMessageHeader& header) const;
    bool findFault (juce::uint8 command, int occurrence, Fault& fault) const;
    juce::MidiMessage buildReply (juce::uint8 proc, const std::vector<juce::uint8>& payload) const;
    void schedule (std::vector<juce::MidiMessage> messages, int delayMs, int gapMs);

    const PedalSetup setup;
    SimulatedMidiPorts& ports;
    const juce::String inputName, outputName;

    mutable juce::CriticalSection lock;   // everything below
    juce::WaitableEvent wakeUp;
    struct Received { std::vector<juce::uint8> wire; double atMs; };
    std::vector<Received> inbox;
    double modelledExchangeMs = 0;
    double lastReplyDeliveredMs = 0;   // with a modelled link
    std::vector<double> hostTurnaroundsMs;
    std::vector<Outgoing> outbox;
    std::vector<Frame> frames;
    struct ScriptedFault { juce::uint8 command; int occurrence; Fault fault; };
    std::vector<ScriptedFault> faults;
    std::map<juce::uint8, int> commandCounts;
    struct ExtraAck { juce::MidiMessage message; bool beforeNextCommand; };
    std::optional<ExtraAck> extraAck;   // waits for the next frame sent to the pedal
    bool hostSentSinceHandOver = true;
    std::map<juce::uint32, std::vector<juce::uint8>> flash;   // by sector start
    juce::uint8 currentProductId;
    bool updating;
    bool programming = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SimulatedPedal)
};
