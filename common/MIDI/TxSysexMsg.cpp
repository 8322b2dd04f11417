/*
 * Builds outgoing SysEx messages in a CQuelbArray that starts with 0xF0 and the manufacturer id.
 * TxSysexMsg appends data unchanged. Durez7TxSysexMsg overrides AddData: it appends four raw id
 * bytes, then packs the payload into 7-bit bytes, with a high-bits byte ahead of each group of
 * seven. The typed adders all go through the virtual AddData, while AddFormattedData always
 * appends unchanged; Terminate uses it for the checksum and the 0xF7. After Terminate, adding data
 * trips an assertion.
 */
#include "MIDI/TxSysexMsg.h"

namespace tqm
{

static constexpr unsigned char sysexStart = 0xF0;
static constexpr unsigned char sysexEnd = 0xF7;

//==============================================================================
SysexException::SysexException (Cause c)
    : cause (c)
{
}

const char* SysexException::what() const noexcept
{
    switch (cause)
    {
        case Incomplete:    return "MIDI SysEx message is incomplete";
        case Corrupt:       return "MIDI SysEx message is corrupt";
        case InvalidHeader: return "MIDI SysEx message contains an invalid header";
        case SystemError:   return "The system reported an error in a SysEx message";
        default:            return "MIDI SysEx exception";
    }
}

//==============================================================================
TxSysexMsg::TxSysexMsg (unsigned short manufacturerId, bool extendedId)
    : plainHeaderLength (extendedId ? 4 : 2), terminated (false)
{
    // SetCount zero-fills the header slots, and each of them is then written below.
    buffer.SetCount (plainHeaderLength);
    buffer.ElementAt (0) = sysexStart;

    if (extendedId)
    {
        buffer.ElementAt (1) = 0x00;
        buffer.ElementAt (2) = (unsigned char) (manufacturerId >> 8);
        // An extended id goes out as 0x00 and then two bytes, high first: 0x0123 is sent as 00 01
        // 23.
        buffer.ElementAt (3) = (unsigned char) (manufacturerId & 0xFF);
    }
    else
    {
        // In the one-byte form only the low byte of the id is sent.
        buffer.ElementAt (1) = (unsigned char) (manufacturerId & 0xFF);
    }
}

TxSysexMsg::~TxSysexMsg() = default;

unsigned long TxSysexMsg::GetLength() const          { return buffer.GetCount(); }
unsigned char TxSysexMsg::GetStatus() const          { return sysexStart; }
const unsigned char* TxSysexMsg::GetData() const     { return buffer.GetData(); }
bool TxSysexMsg::IsTerminated() const                { return terminated; }
unsigned long TxSysexMsg::GetHeaderLength() const    { return plainHeaderLength; }

void TxSysexMsg::AddData (const void* data, unsigned long length)
{
    AddFormattedData (data, length);
}

void TxSysexMsg::AddFormattedData (unsigned char byte)
{
    AddFormattedData (&byte, 1);
}

void TxSysexMsg::AddFormattedData (const void* data, unsigned long length)
{
    jassert (! terminated);
    buffer.AddRange (static_cast<const unsigned char*> (data), length);
}

void TxSysexMsg::AddByte (unsigned char value)
{
    AddData (&value, 1);
}

void TxSysexMsg::AddInt16 (short value)
{
    const auto bits = (unsigned short) value;
    // Big-endian on the wire: -2 goes out as 0xFF 0xFE.
    const unsigned char bytes[] = { (unsigned char) (bits >> 8), (unsigned char) bits };
    AddData (bytes, sizeof (bytes));
}

void TxSysexMsg::AddInt32 (int value)
{
    const auto bits = (unsigned int) value;
    const unsigned char bytes[] = { (unsigned char) (bits >> 24), (unsigned char) (bits >> 16),
                                    (unsigned char) (bits >> 8),  (unsigned char) bits };
    AddData (bytes, sizeof (bytes));
}

void TxSysexMsg::AddString (const char* text)
{
    // The terminating NUL is sent too; the receiver's string readers use it to find the end.
    AddData (text, (unsigned long) std::strlen (text) + 1);
}

void TxSysexMsg::ReserveInputCapacity (unsigned long length)
{
    // A buffer that already holds length bytes needs no growth. Reserve itself also returns early
    // when the capacity is enough.
    if (buffer.GetCount() >= length)
        return;

    buffer.Reserve (length);
}

void TxSysexMsg::Terminate()
{
    // Appended unchanged, so in a Durez7 message the 0xF7 is never packed.
    AddFormattedData (sysexEnd);
    terminated = true;
}

//==============================================================================
Durez7TxSysexMsg::Durez7TxSysexMsg (unsigned short manufacturerId, bool extendedId,
                                    unsigned char deviceId, unsigned char familyId,
                                    unsigned char productId, unsigned char procId)
    : TxSysexMsg (manufacturerId, extendedId), groupPosition (0), highBitsIndex (0)
{
    // Called in the body, so the Durez7 overrides are in force. The count is still below the 6- or
    // 8-byte header, so each id goes in raw.
    AddIds (deviceId, familyId, productId, procId);
}

Durez7TxSysexMsg::Durez7TxSysexMsg (unsigned short manufacturerId, bool extendedId)
    : Durez7TxSysexMsg (manufacturerId, extendedId, 0x00, 0x00, 0x00, 0x00)
{
}

Durez7TxSysexMsg::Durez7TxSysexMsg (const TqmMessageHeader& header)
    : Durez7TxSysexMsg (header.ManufID, header.ExtendedID,
                        header.DeviceID, header.FamilyID, header.ProductID, header.ProcID)
{
}

Durez7TxSysexMsg::~Durez7TxSysexMsg() = default;

void Durez7TxSysexMsg::AddIds (unsigned char deviceId, unsigned char familyId,
                               unsigned char productId, unsigned char procId)
{
    // While the header is incomplete AddData appends unchanged, one id at a time.
    AddByte (deviceId);
    AddByte (familyId);
    AddByte (productId);
    AddByte (procId);
}

unsigned long Durez7TxSysexMsg::GetHeaderLength() const
{
    return plainHeaderLength + 4;
}

void Durez7TxSysexMsg::AddData (const void* data, unsigned long length)
{
    // The test runs once per call, on the count before the chunk. This is why AddIds adds the ids
    // one at a time.
    if (buffer.GetCount() < GetHeaderLength())
    {
        TxSysexMsg::AddData (data, length);
        return;
    }

    jassert (! terminated);
    const auto* bytes = static_cast<const unsigned char*> (data);

    for (unsigned long i = 0; i < length; ++i)
    {
        const auto b = bytes[i];

        if (groupPosition == 0)
        {
            // Each group opens with a 0x00 placeholder whose index is kept. Later bytes of the
            // group, even from later calls, can then set their bits in it.
            highBitsIndex = buffer.GetCount();
            const unsigned char noHighBits = 0x00;
            buffer.AddRange (&noHighBits, 1);
        }

        if ((b & 0x80) != 0)
            buffer.ElementAt (highBitsIndex) |= (unsigned char) (0x40 >> groupPosition);

        const unsigned char low = b & 0x7F;
        buffer.AddRange (&low, 1);

        // Seven data bytes per group, so the receiver sees groups of eight wire bytes.
        groupPosition = (groupPosition + 1) % 7;
    }
}

void Durez7TxSysexMsg::SetDeviceID (unsigned char id)     { buffer.ElementAt (plainHeaderLength + 0) = id; }
void Durez7TxSysexMsg::SetFamilyID (unsigned char id)     { buffer.ElementAt (plainHeaderLength + 1) = id; }
void Durez7TxSysexMsg::SetProductID (unsigned char id)    { buffer.ElementAt (plainHeaderLength + 2) = id; }
// Writes the raw id in place. Call it before Terminate so that the checksum covers the new value.
void Durez7TxSysexMsg::SetProcID (unsigned char id)       { buffer.ElementAt (plainHeaderLength + 3) = id; }

unsigned char Durez7TxSysexMsg::CalcChecksum() const
{
    unsigned char sum = 0;

    // Starts at index 1 so that 0xF0 is left out. The 0x7F mask keeps the checksum below 0x80,
    // like any data byte.
    for (unsigned long i = 1; i < buffer.GetCount(); ++i)
        sum ^= buffer.GetAt (i);

    return sum & 0x7F;
}

void Durez7TxSysexMsg::ReserveInputCapacity (unsigned long payloadLength)
{
    // Example: a 10-byte payload gives 2 groups and a reservation of 2 × 10 + 2 + 5 = 27 bytes.
    const auto groups = payloadLength / 7 + (payloadLength % 7 != 0 ? 1 : 0);
    TxSysexMsg::ReserveInputCapacity (2 * payloadLength + groups + 5);
}

void Durez7TxSysexMsg::Terminate()
{
    // Computed before it is appended, over every byte after 0xF0, and appended unchanged rather
    // than packed.
    AddFormattedData (CalcChecksum());
    TxSysexMsg::Terminate();
}

} // namespace tqm
