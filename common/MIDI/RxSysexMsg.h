#pragma once

#include "MIDI/TxSysexMsg.h"

namespace tqm
{

//==============================================================================
/** An incoming SysEx message in the plain framing, fed with the raw bytes of
    one received message and then read field by field from its payload.

    The buffer holds the bytes from 0xF0 on but never the closing 0xF7.
*/
class RxSysexMsg : public ISysexMessage
{
public:
    RxSysexMsg();
    ~RxSysexMsg() override;

    /** The payload length; 0 while the header is still incomplete. */
    unsigned long GetLength() const override;
    unsigned char GetStatus() const override;
    void AddData (const void* data, unsigned long length) override;

    /** The first payload byte; only for terminated messages. */
    const unsigned char* GetData() const override;
    bool IsTerminated() const override;

    /** Copies up to n bytes from the read position on; false when the payload
        ended first (the bytes before the end stay copied and consumed). */
    virtual bool ReadData (void* destination, unsigned long n);

    /** 0xF0 and the manufacturer id bytes: 2, or 4 once byte 1 shows an extended id. */
    virtual unsigned long GetHeaderLength() const;

    /** Starts reading at the payload; throws Incomplete when the header is not all there. */
    virtual void MarkTerminated();

    void AddUnpackedData (const void* data, unsigned long length);

    // Fixed-width readers: big-endian; 0 when the payload runs out.
    unsigned char ReadByte();
    short ReadInt16();
    unsigned short ReadUint16();
    int ReadInt32();
    unsigned int ReadUint32();

    /** The length of the string at the read position with its NUL, or 0 when
        no NUL comes before the end; the read position does not move. */
    unsigned long GetStringLen();

    /** Copies the string at the read position into a buffer of bufferSize bytes,
        cutting it to bufferSize - 1 characters; always NUL-terminates a non-empty
        buffer and always consumes the whole string with its NUL. */
    void ReadString (char* destination, unsigned long bufferSize);

    /** The string at the read position, at most 1023 characters. The device's
        8-bit characters are taken as Latin-1. */
    juce::String ReadString();

    unsigned short GetManufID (bool* extendedId) const;

protected:
    unsigned long readPosition;
    unsigned long plainHeaderLength;
    CQuelbArray<unsigned char> buffer;
    bool terminated;

private:
    template <typename UnsignedType, int numBytes>
    UnsignedType ReadBigEndian();

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (RxSysexMsg)
};

//==============================================================================
/** An incoming message in the Durez7 framing. AddData unpacks the payload,
    tests the XOR checksum at 0xF7 and marks the message terminated.
*/
class Durez7RxSysexMsg : public RxSysexMsg
{
public:
    Durez7RxSysexMsg();

    void AddData (const void* data, unsigned long length) override;
    ~Durez7RxSysexMsg() override;
    unsigned long GetHeaderLength() const override;

    // These throw InvalidHeader while the header is incomplete.
    unsigned char GetDeviceID() const;
    unsigned char GetFamilyID() const;
    unsigned char GetProductID() const;
    unsigned char GetProcID() const;
    TqmMessageHeader GetHeader() const;

private:
    unsigned char GetIdAt (unsigned long offset) const;
    void AddPackedByte (unsigned char b);

    bool headerComplete;
    int groupPosition;            // 0: the high-bits byte comes next
    unsigned char highBits;       // shifted left once per byte restored from it
    unsigned char runningChecksum;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Durez7RxSysexMsg)
};

} // namespace tqm
