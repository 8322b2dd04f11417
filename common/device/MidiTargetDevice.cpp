#include "device/MidiTargetDevice.h"

#include "catalogue/UpdateTargetsInfo.h"
#include "device/VersionNumbers.h"

namespace
{

constexpr int marloBrand = 1;
constexpr int quillonBrand = 2;

constexpr unsigned short marloManufacturerId = 0x7D;
constexpr unsigned short quillonManufacturerId = 0x3D51;

// Minimum payload lengths of the replies, so that a short reply is refused
// instead of being read as zeros.
constexpr unsigned long identityReplyLength = 4;
constexpr unsigned long identityReplyLengthWithoutNames = 5;
constexpr unsigned long versionReplyLength = 2;
constexpr unsigned long errorReplyLength = 2;

void requireLength (const tqm::Durez7RxSysexMsg& reply, unsigned long minimum)
{
    if (reply.GetLength() < minimum)
        throw CommHostException (CommHostException::UnexpectedMessage);
}

int compareNumbers (int a, int b)
{
    return a > b ? 1 : (a < b ? -1 : 0);
}

} // namespace

//==============================================================================
tqm::TqmMessageHeader MidiTargetDevice::DeviceHeader::withProc (juce::uint8 procId) const
{
    return { manufacturerId, extendedId, deviceId, familyId, productId, procId };
}

MidiTargetDevice::MidiTargetDevice (const ProductInfo& product, MidiPortSystem& portSystem, const MidiTimeouts& replyTimeouts)
    : TargetDevice (product), ports (portSystem), timeouts (replyTimeouts)
{
    for (auto* header : { &normalModeHeader, &updateModeHeader })
    {
        if (productInfo.Brand == marloBrand)
        {
            header->manufacturerId = marloManufacturerId;
            header->extendedId = false;
        }
        else if (productInfo.Brand == quillonBrand)
        {
            header->manufacturerId = quillonManufacturerId;
            header->extendedId = true;
        }

        header->deviceId = broadcastDeviceId;
        header->familyId = (juce::uint8) (productInfo.FamilyID & 0xFF);
    }

    normalModeHeader.productId = (juce::uint8) (productInfo.ProductID & 0xFF);
    updateModeHeader.productId = (juce::uint8) (productInfo.UpdateProductID & 0xFF);
}

MidiTargetDevice::~MidiTargetDevice()
{
    close();
}

//==============================================================================
std::unique_ptr<TargetDevice::DeviceList> MidiTargetDevice::findDevices (const UpdateTargetsInfo* catalogue,
                                                                         MidiPortSystem& ports,
                                                                         const MidiTimeouts& timeouts)
{
    jassert (catalogue != nullptr);
    std::unique_ptr<DeviceList> found;

    if (catalogue == nullptr)
        return found;

    const auto inputNames = ports.getInputNames();
    const auto outputNames = ports.getOutputNames();

    for (auto* product : catalogue->Products)
    {
        if (product == nullptr)
            continue;

        // Trying a pair needs none of the product's revisions and ports: a
        // device gets its copy of them only once its pair has answered, so a
        // pair that does not answer costs no copy of the lists.
        ProductInfo withoutLists;
        withoutLists.assignFieldsWithoutLists (*product);

        for (auto* port : product->Ports)
        {
            if (port == nullptr)
                continue;

            // Count picks the Count-th matching input and output. The output
            // countdown is deliberately not restarted for each input.
            int inputCountdown = port->Count;
            int outputCountdown = port->Count;

            for (int input = 0; input < inputNames.size(); ++input)
            {
                if (! inputNames[input].contains (port->Name))
                    continue;

                if (inputCountdown > 1)
                {
                    --inputCountdown;
                    continue;
                }

                for (int output = 0; output < outputNames.size(); ++output)
                {
                    if (! outputNames[output].contains (port->Name))
                        continue;

                    if (outputCountdown > 1)
                    {
                        --outputCountdown;
                        continue;
                    }

                    --outputCountdown;

                    // The wizard's Cancel asks the scan thread to exit; a pair
                    // can take seconds, so it is checked before each one.
                    if (juce::Thread::currentThreadShouldExit())
                        return found;

                    auto device = std::make_unique<MidiTargetDevice> (withoutLists, ports, timeouts);

                    if (device->connect (input, output))
                    {
                        device->productInfo = *product;

                        if (found == nullptr)
                            found = std::make_unique<DeviceList>();

                        found->add (device.release());
                    }
                }

                --inputCountdown;
            }
        }
    }

    return found;
}

//==============================================================================
bool MidiTargetDevice::connect (int newInputIndex, int newOutputIndex)
{
    inputIndex = newInputIndex;
    outputIndex = newOutputIndex;

    // Without a manufacturer id of its own the device cannot be addressed.
    if (! hasKnownBrand())
        return false;

    if (! open())
        return false;

    try
    {
        checkIdentity();

        if (! isInUpdateMode())
            acquireVersion();
    }
    catch (const CommException&)
    {
        close();
        return false;
    }

    close();
    return true;
}

bool MidiTargetDevice::open()
{
    jassert (inputIndex >= 0);
    jassert (outputIndex >= 0);

    midiInput = ports.openInput (inputIndex, *this);

    if (midiInput == nullptr)
        return false;

    midiOutput = ports.openOutput (outputIndex);

    if (midiOutput == nullptr)
    {
        midiInput.reset();
        return false;
    }

    // A reply that came after its command gave up, in an earlier session,
    // must not answer the first command of this one.
    {
        const juce::ScopedLock sl (responseLock);
        pendingResponse.reset();
        responseEvent.reset();
    }

    midiInput->start();
    return true;
}

void MidiTargetDevice::close()
{
    // The input goes first: once it is gone no callback can touch the slot.
    midiInput.reset();
    midiOutput.reset();
}

void MidiTargetDevice::discardPendingResponse()
{
    const juce::ScopedLock sl (responseLock);
    pendingResponse.reset();
}

void MidiTargetDevice::countReplies (bool shouldCount)
{
    const juce::ScopedLock sl (responseLock);
    countingReplies = shouldCount;
    replyOwed = false;
    repliesOutOfStep = false;
}

//==============================================================================
const MidiTargetDevice::DeviceHeader& MidiTargetDevice::getCurrentModeHeader() const
{
    return isInUpdateMode() ? updateModeHeader : normalModeHeader;
}

tqm::Durez7TxSysexMsg MidiTargetDevice::commandMessage (juce::uint8 command) const
{
    return tqm::Durez7TxSysexMsg (getCurrentModeHeader().withProc (command));
}

std::unique_ptr<tqm::Durez7RxSysexMsg> MidiTargetDevice::exchange (juce::uint8 command, juce::uint8 expectedProc, int timeoutMs)
{
    auto message = commandMessage (command);
    message.Terminate();
    return sendAndWaitForValidResponse (message, expectedProc, timeoutMs);
}

std::unique_ptr<tqm::Durez7RxSysexMsg> MidiTargetDevice::sendAndWaitForValidResponse (const tqm::Durez7TxSysexMsg& message,
                                                                                     juce::uint8 expectedProc,
                                                                                     int timeoutMs)
{
    jassert (message.IsTerminated());
    jassert (midiOutput != nullptr);

    {
        const juce::ScopedLock sl (responseLock);

        // Once a message came unasked, every reply may belong to the command
        // before: nothing more is sent.
        if (countingReplies && repliesOutOfStep)
            throw CommHostException (CommHostException::UnexpectedMessage);

        replyOwed = true;
    }

    midiOutput->sendMessageNow (juce::MidiMessage (message.GetData(), (int) message.GetLength(), 0.0));

    if (! responseEvent.wait (timeoutMs))
    {
        const juce::ScopedLock sl (responseLock);

        // A reply that came between the time-out and here came for a command
        // that has given up.
        if (! replyOwed)
            repliesOutOfStep = true;

        replyOwed = false;
        throw CommHostException (CommHostException::NoResponse);
    }

    const juce::ScopedLock sl (responseLock);

    if (countingReplies && repliesOutOfStep)
    {
        pendingResponse.reset();
        throw CommHostException (CommHostException::UnexpectedMessage);
    }

    // The event fired but the message could not be decoded.
    if (pendingResponse == nullptr)
        throw CommHostException (CommHostException::CorruptData);

    auto reply = std::move (pendingResponse);
    const auto proc = reply->GetProcID();

    if (proc == expectedProc)
    {
        if (proc == acknowledge)
            return {};

        return reply;
    }

    if (proc == errorReply)
    {
        requireLength (*reply, errorReplyLength);
        const auto command = reply->ReadByte();
        const auto errorCode = reply->ReadByte();
        throw CommTargetException (command, (CommTargetException::ErrorCode) errorCode);
    }

    throw CommHostException (CommHostException::UnexpectedMessage);
}

void MidiTargetDevice::handleIncomingMidiMessage (juce::MidiInput*, const juce::MidiMessage& message)
{
    if (! message.isSysEx())
        return;

    const juce::ScopedLock sl (responseLock);

    if (! replyOwed)
        repliesOutOfStep = true;

    replyOwed = false;
    pendingResponse.reset();

    auto received = std::make_unique<tqm::Durez7RxSysexMsg>();

    try
    {
        received->AddData (message.getRawData(), (unsigned long) message.getRawDataSize());

        // A message that ends before its header is complete takes its 0xF7
        // for a header byte and stays unterminated without complaint; it has
        // no proc to read, so it is as undecodable as a corrupt one.
        if (received->IsTerminated())
            pendingResponse = std::move (received);
    }
    catch (...)
    {
    }

    responseEvent.signal();
}

//==============================================================================
std::unique_ptr<tqm::Durez7RxSysexMsg> MidiTargetDevice::requestIdentity (juce::uint8 productId)
{
    tqm::Durez7TxSysexMsg message (normalModeHeader.withProc (identityRequest));
    message.SetProductID (productId);
    message.AddByte (0x7F);
    message.AddByte (0x7F);
    message.AddByte (0x7F);
    message.Terminate();
    return sendAndWaitForValidResponse (message, identityReply, timeouts.identityMs);
}

bool MidiTargetDevice::checkIdentity()
{
    std::unique_ptr<tqm::Durez7RxSysexMsg> reply;

    try
    {
        reply = requestIdentity (normalModeHeader.productId);
        ignoreDunlinDualDisco();
    }
    catch (const CommHostException& e)
    {
        // A device in update mode answers only to its update product id.
        const auto updateProductId = (juce::uint8) (productInfo.UpdateProductID & 0xFF);

        if (e.getCause() != CommHostException::NoResponse || normalModeHeader.productId == updateProductId)
            throw;

        reply.reset();
        reply = requestIdentity (updateProductId);
    }

    requireLength (*reply, identityReplyLength);

    const auto deviceId = reply->ReadByte();
    normalModeHeader.deviceId = deviceId;
    updateModeHeader.deviceId = deviceId;

    reply->ReadByte();
    reply->ReadByte();
    inUpdateMode = reply->ReadByte() != 0;

    if (reply->GetLength() > identityReplyLengthWithoutNames)
    {
        reply->ReadByte();
        reply->ReadString();
        userDeviceName = reply->ReadString().trim();
    }

    return true;
}

void MidiTargetDevice::ignoreDunlinDualDisco()
{
    if (getModel() != Model::Dunlin)
        return;

    // The Dunlin answers the identity request twice.
    if (! responseEvent.wait (timeouts.dunlinSecondMessageMs))
        throw CommHostException (CommHostException::NoResponse);

    discardPendingResponse();
}

void MidiTargetDevice::acquireVersion()
{
    auto reply = exchange (versionRequest, versionReply, timeouts.versionMs);
    requireLength (*reply, versionReplyLength);

    const auto a = reply->ReadByte();
    const auto b = reply->ReadByte();

    // b holds two BCD digits; with a of 0 they are the major and the tens of the minor.
    if (a != 0)
    {
        versionMajor = a;
        versionMinor = (juce::uint8) (10 * (b >> 4) + (b & 0x0F));
    }
    else
    {
        versionMajor = (juce::uint8) (b >> 4);
        versionMinor = (juce::uint8) (10 * (b & 0x0F));
    }

    currentVersion = formatVersion (versionMajor, versionMinor);
}

juce::String MidiTargetDevice::formatVersion (juce::uint8 major, juce::uint8 minor)
{
    if (major >= 10)
        return juce::String::formatted ("%X%d", (unsigned int) major, (int) minor);

    // One digit after the point when the minor is a multiple of ten.
    const int precision = minor % 10 == 0 ? 1 : 2;
    const float value = (float) major + (float) minor / 100.0f;
    return juce::String::formatted ("%.*f", precision, (double) value);
}

int MidiTargetDevice::compareVersions (const juce::String& a, const juce::String& b) const
{
    if (b.getCharPointer() != lastSecondVersion.getCharPointer())
    {
        lastSecondNumbers = VersionNumbers::read (b);
        lastSecondVersion = b;
    }

    const auto first = VersionNumbers::read (a);
    const auto& second = lastSecondNumbers;

    if (first.major != second.major)
        return compareNumbers (first.major, second.major);

    return compareNumbers (first.minor, second.minor);
}

void MidiTargetDevice::putInUpdateMode()
{
    // A device that switches without a word answers only to the update
    // product id from then on.
    try
    {
        exchange (enterUpdateMode, acknowledge, timeouts.updateModeMs);
    }
    catch (const CommHostException&)
    {
        inUpdateMode = true;
    }
}

//==============================================================================
bool MidiTargetDevice::hasKnownBrand() const
{
    return productInfo.Brand == marloBrand || productInfo.Brand == quillonBrand;
}

MidiTargetDevice::Model MidiTargetDevice::getModel() const
{
    struct ModelId { int brand, familyId, productId; Model model; };

    static const ModelId models[] =
    {
        { marloBrand,   0x1A, 2, Model::Dunlin },
        { marloBrand,   0x1A, 1, Model::Avocet },
        { quillonBrand, 0x5C, 4, Model::Plover },
    };

    for (auto& m : models)
        if (productInfo.Brand == m.brand && productInfo.FamilyID == m.familyId && productInfo.ProductID == m.productId)
            return m.model;

    return Model::Other;
}
