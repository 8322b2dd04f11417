/*
 * Collects the bytes of one received SysEx message and then reads its payload back field by field.
 * RxSysexMsg appends raw bytes, drops a 0xF7 that ends a chunk, and then calls MarkTerminated,
 * which moves readPosition to the first payload byte. Every reader consumes from readPosition and
 * asserts that the message is terminated. Durez7RxSysexMsg takes one byte at a time: the header
 * unchanged, then the payload through AddPackedByte, which restores bit 7 from each group's
 * high-bits byte. It checks the XOR checksum before it terminates the message.
 */
#include "MIDI/RxSysexMsg.h"

namespace tqm
{

static constexpr unsigned char sysexStart = 0xF0;
static constexpr unsigned char sysexEnd = 0xF7;

// 0xF0 XOR 0xF7: what every byte of a correct message XORs to, since the
// checksum cancels the bytes between them.
static constexpr unsigned char validRunningChecksum = 0x07;

static constexpr unsigned long stringReadBufferSize = 1024;

//==============================================================================
RxSysexMsg::RxSysexMsg()
    : readPosition (2), plainHeaderLength (2), terminated (false)
{
}

RxSysexMsg::~RxSysexMsg() = default;

unsigned long RxSysexMsg::GetLength() const
{
    const auto stored = buffer.GetCount();
    const auto headerLength = GetHeaderLength();
    // Clamped at zero, so a message shorter than its header, such as a lone 0xF0, gives 0 instead
    // of a wrapped-around length.
    return stored > headerLength ? stored - headerLength : 0;
}

unsigned char RxSysexMsg::GetStatus() const          { return sysexStart; }
bool RxSysexMsg::IsTerminated() const                { return terminated; }
unsigned long RxSysexMsg::GetHeaderLength() const    { return plainHeaderLength; }

const unsigned char* RxSysexMsg::GetData() const
{
    jassert (terminated);
    return buffer.GetData() + GetHeaderLength();
}

void RxSysexMsg::AddData (const void* data, unsigned long length)
{
    if (length == 0)
        return;

    const auto* bytes = static_cast<const unsigned char*> (data);

    // Only a 0xF7 that is the last byte of the chunk ends the message; an 0xF7 anywhere else in
    // the chunk is stored as data.
    if (bytes[length - 1] == sysexEnd)
    {
        AddUnpackedData (bytes, length - 1);
        MarkTerminated();
    }
    else
    {
        AddUnpackedData (bytes, length);
    }
}

void RxSysexMsg::AddUnpackedData (const void* data, unsigned long length)
{
    jassert (! terminated);
    buffer.AddRange (static_cast<const unsigned char*> (data), length);

    // A 0x00 at byte 1 marks an extended id, but the header only grows to 4 once both id bytes
    // after it are stored.
    if (buffer.GetCount() >= 4 && buffer.GetAt (1) == 0x00)
        plainHeaderLength = 4;
}

void RxSysexMsg::MarkTerminated()
{
    const auto headerLength = GetHeaderLength();

    // Throws before terminated is set, so a failed call leaves the message open.
    if (buffer.GetCount() < headerLength)
        throw SysexException (SysexException::Incomplete);

    terminated = true;
    // GetHeaderLength is virtual, so a Durez7 message also starts reading after its four ids.
    readPosition = headerLength;
}

bool RxSysexMsg::ReadData (void* destination, unsigned long n)
{
    jassert (terminated);
    auto* out = static_cast<unsigned char*> (destination);

    for (unsigned long i = 0; i < n; ++i)
    {
        if (readPosition >= buffer.GetCount())
            return false;

        out[i] = buffer.GetAt (readPosition++);
    }

    return true;
}

template <typename UnsignedType, int numBytes>
UnsignedType RxSysexMsg::ReadBigEndian()
{
    unsigned char bytes[numBytes] = {};

    if (! ReadData (bytes, numBytes))
        return 0;

    UnsignedType value = 0;

    // Big-endian: the bytes 0x12 0x34 give 0x1234 for ReadUint16.
    for (auto b : bytes)
        value = (UnsignedType) ((value << 8) | b);

    return value;
}

unsigned char RxSysexMsg::ReadByte()           { return ReadBigEndian<unsigned char, 1>(); }
unsigned short RxSysexMsg::ReadUint16()        { return ReadBigEndian<unsigned short, 2>(); }
// The two bytes are taken as two's complement, so 0xFF 0xFE reads as -2.
short RxSysexMsg::ReadInt16()                  { return (short) ReadUint16(); }
unsigned int RxSysexMsg::ReadUint32()          { return ReadBigEndian<unsigned int, 4>(); }
int RxSysexMsg::ReadInt32()                    { return (int) ReadUint32(); }

unsigned long RxSysexMsg::GetStringLen()
{
    const auto savedPosition = readPosition;
    unsigned long length = 0;
    char c = 0;

    while (ReadData (&c, 1))
    {
        // The count includes the NUL. For example, "ab" followed by 0 gives 3, which is the buffer
        // size ReadString needs to hold it whole.
        ++length;

        if (c == 0)
        {
            readPosition = savedPosition;
            return length;
        }
    }

    readPosition = savedPosition;
    return 0;
}

void RxSysexMsg::ReadString (char* destination, unsigned long bufferSize)
{
    jassert (bufferSize > 0);
    unsigned long numRead = 0;
    char c = 0;

    while (ReadData (&c, 1))
    {
        // Bytes past bufferSize are still read and counted but not stored, so the whole string is
        // consumed.
        if (numRead < bufferSize)
            destination[numRead] = c;

        ++numRead;

        if (c == 0)
            break;
    }

    // A zero-sized buffer has no room even for the NUL: the string is only consumed.
    if (bufferSize == 0)
        return;

    // With bufferSize 4: "abcdef" and its NUL read 7 bytes, so byte 3 becomes 0 and "abc" remains.
    // "ab" and its NUL read 3 bytes, the last of them 0, so nothing is added.
    if (numRead >= bufferSize)
        destination[bufferSize - 1] = 0;
    else if (numRead == 0 || destination[numRead - 1] != 0)
        destination[numRead] = 0;   // the payload ended before a NUL
}

juce::String RxSysexMsg::ReadString()
{
    // The call below always NUL-terminates text, so the loop stops within 1024 entries. wide has
    // the same 1024 entries, for up to 1023 characters and the NUL.
    char text[stringReadBufferSize];
    ReadString (text, stringReadBufferSize);

    // Latin-1: every byte is the code point of the same value, so no byte
    // can be invalid, as it could be for JUCE's ASCII or UTF-8 readers.
    juce::juce_wchar wide[stringReadBufferSize];
    size_t i = 0;

    for (; text[i] != 0; ++i)
        wide[i] = (juce::juce_wchar) (unsigned char) text[i];

    wide[i] = 0;
    return juce::String (juce::CharPointer_UTF32 (wide));
}

unsigned short RxSysexMsg::GetManufID (bool* extendedId) const
{
    jassert (buffer.GetCount() >= 2);
    // Decided from byte 1 itself, not from plainHeaderLength.
    const bool extended = buffer.GetData()[1] == 0x00;

    if (extendedId != nullptr)
        *extendedId = extended;

    if (! extended)
        return buffer.GetData()[1];

    jassert (buffer.GetCount() >= 4);
    // Extended form 0x00, high, low: F0 00 01 23 gives 0x0123.
    return (unsigned short) ((buffer.GetData()[2] << 8) | buffer.GetData()[3]);
}

//==============================================================================
Durez7RxSysexMsg::Durez7RxSysexMsg()
    : headerComplete (false), groupPosition (0), highBits (0), runningChecksum (0)
{
}

Durez7RxSysexMsg::~Durez7RxSysexMsg() = default;

unsigned long Durez7RxSysexMsg::GetHeaderLength() const
{
    // Four id bytes follow the manufacturer id, so the header is 6 bytes with a one-byte id and 8
    // bytes with an extended one.
    return plainHeaderLength + 4;
}

void Durez7RxSysexMsg::AddData (const void* data, unsigned long length)
{
    const auto* bytes = static_cast<const unsigned char*> (data);

    for (unsigned long i = 0; i < length; ++i)
    {
        const auto b = bytes[i];
        // Every wire byte goes into the checksum, the header included.
        runningChecksum ^= b;

        if (! headerComplete)
        {
            // Nothing is interpreted here, not even 0xF7.
            AddUnpackedData (&b, 1);
            // This is tested after each single byte. With F0 00 hi lo, the target moves from 6 to
            // 8 when the fourth byte is stored, before the count could reach 6.
            headerComplete = buffer.GetCount() == GetHeaderLength();
            continue;
        }

        if (b != sysexEnd)
        {
            // The checksum byte also takes this path, because it cannot be told apart from payload
            // until the 0xF7 arrives.
            AddPackedByte (b);
            continue;
        }

        // The checksum was unpacked like payload unless it came where a
        // high-bits byte was due, which stores nothing.
        if (groupPosition != 1)
            buffer.SetCount (buffer.GetCount() - 1);

        if (runningChecksum != validRunningChecksum)
            throw SysexException (SysexException::Corrupt);

        // A sender ends a message with its last byte. An 0xF7 with more bytes
        // behind it is a data byte with bit 7 flipped, whose checksum may
        // match the shortened message by chance.
        if (i + 1 < length)
            throw SysexException (SysexException::Corrupt);

        MarkTerminated();
        return;
    }
}

void Durez7RxSysexMsg::AddPackedByte (unsigned char b)
{
    if (groupPosition == 0)
    {
        // The first byte of each group of eight is the high-bits byte; it stores nothing by
        // itself.
        highBits = b;
    }
    else
    {
        // Bit 6 of the high-bits byte is the next restored byte's bit 7.
        const auto restored = (unsigned char) (b | ((highBits << 1) & 0x80));
        // The shift brings the next bit up to bit 6. With highBits 0x41, the first restored byte
        // takes bit 7 from bit 6, and the seventh restored byte takes it from bit 0.
        highBits = (unsigned char) (highBits << 1);
        AddUnpackedData (&restored, 1);
    }

    // Each group has eight wire bytes: one high-bits byte and up to seven data bytes, matching the
    // sender's groups of seven payload bytes.
    groupPosition = (groupPosition + 1) % 8;
}

unsigned char Durez7RxSysexMsg::GetIdAt (unsigned long offset) const
{
    // The ids sit at fixed offsets after the manufacturer id, so they exist only once the full
    // header is stored.
    if (buffer.GetCount() < GetHeaderLength())
        throw SysexException (SysexException::InvalidHeader);

    return buffer.GetAt (plainHeaderLength + offset);
}

unsigned char Durez7RxSysexMsg::GetDeviceID() const     { return GetIdAt (0); }
unsigned char Durez7RxSysexMsg::GetFamilyID() const     { return GetIdAt (1); }
unsigned char Durez7RxSysexMsg::GetProductID() const    { return GetIdAt (2); }
unsigned char Durez7RxSysexMsg::GetProcID() const       { return GetIdAt (3); }

TqmMessageHeader Durez7RxSysexMsg::GetHeader() const
{
    TqmMessageHeader header;
    // GetManufID also fills in ExtendedID; each of the four id getters can throw InvalidHeader.
    header.ManufID = GetManufID (&header.ExtendedID);
    header.DeviceID = GetDeviceID();
    header.FamilyID = GetFamilyID();
    header.ProductID = GetProductID();
    header.ProcID = GetProcID();
    return header;
}

} // namespace tqm
