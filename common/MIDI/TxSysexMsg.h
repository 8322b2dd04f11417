#pragma once

#include "MIDI/QuelbArray.h"
#include <exception>

namespace tqm
{

//==============================================================================
/** Any MIDI message held as bytes.

    It has no public destructor: messages are destroyed through ISysexMessage
    or their own class, so deleting one through this interface does not compile.
*/
class IMidiMessage
{
public:
    virtual unsigned long GetLength() const = 0;
    virtual unsigned char GetStatus() const = 0;
    virtual void AddData (const void* data, unsigned long length) = 0;
    virtual const unsigned char* GetData() const = 0;

protected:
    ~IMidiMessage() = default;
};

/** A System Exclusive message, outgoing or incoming. */
class ISysexMessage : public IMidiMessage
{
public:
    virtual ~ISysexMessage() = default;
    virtual bool IsTerminated() const = 0;
};

//==============================================================================
/** The header of a Durez7 message; the last four ids are in their wire order. */
struct TqmMessageHeader
{
    unsigned short ManufID;
    bool ExtendedID;       // sent as 0x00, high byte, low byte
    unsigned char DeviceID;
    unsigned char FamilyID;
    unsigned char ProductID;
    unsigned char ProcID;
};

//==============================================================================
/** Base of the MIDI failures; it carries no text of its own. */
class MidiException : public std::exception
{
public:
    MidiException() = default;
    ~MidiException() override = default;
};

/** A SysEx message that could not be framed or taken apart. */
class SysexException : public MidiException
{
public:
    enum Cause
    {
        Incomplete = 0,
        Corrupt = 1,
        InvalidHeader = 2,
        SystemError = 3
    };

    explicit SysexException (Cause cause);
    ~SysexException() override = default;

    /** A text with static lifetime; an unknown cause gives the generic one. */
    const char* what() const noexcept override;

    Cause GetCause() const noexcept    { return (Cause) cause; }

private:
    int cause;
};

//==============================================================================
/** An outgoing SysEx message in the plain framing: 0xF0, the manufacturer id,
    the data bytes unchanged and, once terminated, 0xF7.
*/
class TxSysexMsg : public ISysexMessage
{
public:
    TxSysexMsg (unsigned short manufacturerId, bool extendedId);
    ~TxSysexMsg() override;

    /** The whole wire message, 0xF0 and (once terminated) 0xF7 included. */
    unsigned long GetLength() const override;
    unsigned char GetStatus() const override;
    void AddData (const void* data, unsigned long length) override;
    const unsigned char* GetData() const override;
    bool IsTerminated() const override;

    /** 0xF0 and the manufacturer id bytes: 2, or 4 with an extended id. */
    virtual unsigned long GetHeaderLength() const;
    virtual void ReserveInputCapacity (unsigned long length);
    virtual void Terminate();

    void AddFormattedData (unsigned char byte);
    void AddFormattedData (const void* data, unsigned long length);

    // These go through the virtual AddData, so a Durez7 message packs them.
    void AddByte (unsigned char value);
    void AddInt16 (short value);
    void AddInt32 (int value);
    void AddString (const char* text);

protected:
    CQuelbArray<unsigned char> buffer;
    unsigned long plainHeaderLength;
    bool terminated;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TxSysexMsg)
};

//==============================================================================
/** An outgoing message in the Durez7 framing: four id bytes after the
    manufacturer id, the payload packed into 7-bit bytes with a high-bits byte
    ahead of every group of seven, and an XOR checksum ahead of 0xF7.
*/
class Durez7TxSysexMsg : public TxSysexMsg
{
public:
    Durez7TxSysexMsg (unsigned short manufacturerId, bool extendedId,
                      unsigned char deviceId, unsigned char familyId,
                      unsigned char productId, unsigned char procId);

    /** The four ids start as 0x00, to be filled in with the setters. */
    Durez7TxSysexMsg (unsigned short manufacturerId, bool extendedId);

    explicit Durez7TxSysexMsg (const TqmMessageHeader& header);

    /** Packs the payload; a chunk given while the header is incomplete goes out unchanged. */
    void AddData (const void* data, unsigned long length) override;
    ~Durez7TxSysexMsg() override;
    unsigned long GetHeaderLength() const override;
    void ReserveInputCapacity (unsigned long payloadLength) override;
    void Terminate() override;

    void SetDeviceID (unsigned char id);
    void SetFamilyID (unsigned char id);
    void SetProductID (unsigned char id);
    void SetProcID (unsigned char id);

    unsigned char CalcChecksum() const;

private:
    void AddIds (unsigned char deviceId, unsigned char familyId,
                 unsigned char productId, unsigned char procId);

    // Kept in the message so that a payload added in several calls packs
    // exactly as if it had been added in one.
    int groupPosition;
    unsigned long highBitsIndex;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Durez7TxSysexMsg)
};

} // namespace tqm
