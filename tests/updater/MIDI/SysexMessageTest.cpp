/*
 * Tests the SysEx message classes: the Durez7 sender and receiver, their plain counterparts, the
 * CQuelbArray buffer beneath them, and SysexException. Most Durez7 tests build a message with
 * Durez7TxSysexMsg, feed its wire bytes to Durez7RxSysexMsg through AddData, and compare payload
 * and wire as hex strings, which fromHex and toHex turn to and from bytes. A table of golden
 * vectors drives parameterised tests for encoding, receiving whole and byte by byte, reading, and
 * single-bit damage. Faults in received data must surface as SysexException causes, while caller
 * misuse is checked only through the count of an AssertionLog, with execution going on.
 */
#include "MIDI/RxSysexMsg.h"
#include "support/AssertionLog.h"

#include <gtest/gtest.h>

#include <functional>
#include <random>
#include <string>
#include <vector>

using tqm::Durez7RxSysexMsg;
using tqm::Durez7TxSysexMsg;
using tqm::RxSysexMsg;
using tqm::SysexException;
using tqm::TqmMessageHeader;
using tqm::TxSysexMsg;

namespace
{

using Bytes = std::vector<unsigned char>;

// Skips single spaces and reads each following two characters as one hex byte, so "F0 7D" gives
// 0xF0 and 0x7D and an empty string gives no bytes; a non-hex pair makes std::stoul throw.
Bytes fromHex (const std::string& text)
{
    Bytes bytes;
    size_t pos = 0;

    while (pos < text.size())
    {
        if (text[pos] == ' ')
        {
            ++pos;
            continue;
        }

        // A lone digit at the end of the text is read as one byte on its own, since substr then
        // returns a single character.
        bytes.push_back ((unsigned char) std::stoul (text.substr (pos, 2), nullptr, 16));
        pos += 2;
    }

    return bytes;
}

// Writes each byte as two upper-case hex digits with one space between bytes and none leading, the
// same form fromHex reads and the golden strings use; item holds a space, two digits and the NUL.
std::string toHex (const unsigned char* data, unsigned long length)
{
    std::string text;

    for (unsigned long i = 0; i < length; ++i)
    {
        char item[4];
        std::snprintf (item, sizeof (item), i == 0 ? "%02X" : " %02X", data[i]);
        text += item;
    }

    return text;
}

std::string toHex (const Bytes& bytes)                { return toHex (bytes.data(), (unsigned long) bytes.size()); }
// On a sender GetData and GetLength cover the whole wire message from the start byte, while on a
// receiver they cover only the payload, as LengthIsPayloadLengthAndSendLengthIsWireLength checks.
std::string wireOf (const TxSysexMsg& message)        { return toHex (message.GetData(), message.GetLength()); }
std::string payloadOf (const RxSysexMsg& message)     { return toHex (message.GetData(), message.GetLength()); }

// Hands all bytes to AddData in one call; tests that need split input call AddData themselves.
void feed (tqm::ISysexMessage& message, const Bytes& bytes)
{
    message.AddData (bytes.data(), (unsigned long) bytes.size());
}

void feed (tqm::ISysexMessage& message, const std::string& hex)
{
    feed (message, fromHex (hex));
}

// Receives the wire as one chunk and returns the cause of the SysexException it must throw.
SysexException::Cause causeOfReceiving (const Bytes& wire)
{
    Durez7RxSysexMsg message;

    try
    {
        feed (message, wire);
    }
    catch (const SysexException& e)
    {
        // A receiver that threw must not report itself terminated.
        EXPECT_FALSE (message.IsTerminated());
        return e.GetCause();
    }

    // With no exception the test fails, and the cast of -1 gives a value outside the causes the
    // tests expect, so the caller's comparison fails as well.
    ADD_FAILURE() << "no exception for " << toHex (wire);
    return (SysexException::Cause) -1;
}

// Compares every header field, so a received header can be checked with EXPECT_TRUE against the
// header the sender was built from.
bool operator== (const TqmMessageHeader& a, const TqmMessageHeader& b)
{
    return a.ManufID == b.ManufID && a.ExtendedID == b.ExtendedID && a.DeviceID == b.DeviceID
        && a.FamilyID == b.FamilyID && a.ProductID == b.ProductID && a.ProcID == b.ProcID;
}

} // namespace

//==============================================================================
// Golden vectors: each message is built, compared with its exact wire bytes,
// and received back.

namespace
{

// The one-byte manufacturer id form with fixed device, family and product ids; only the proc id
// varies between tests.
constexpr TqmMessageHeader marloHeader (unsigned char procId)
{
    return { 0x7D, false, 0x7F, 0x10, 0x20, procId };
}

// One table row: a header and a writer that adds the payload to a sender, the payload a receiver
// must return, and the exact wire the sender must produce and the receiver must accept, both
// strings in toHex's form so they compare directly with its output.
struct GoldenVector
{
    const char* name;
    TqmMessageHeader header;
    std::function<void (Durez7TxSysexMsg&)> addPayload;
    const char* payload;
    const char* wire;
};

void addHex (Durez7TxSysexMsg& message, const char* hex)
{
    const auto bytes = fromHex (hex);
    message.AddData (bytes.data(), (unsigned long) bytes.size());
}

// PayloadAddedInTwoCalls and PayloadAddedInOneCall share their wire, so the encoding must not
// depend on how the payload is split across AddData calls. Wire lengths follow the formula of the
// round-trip test: eight payload bytes with a one-byte id give 6 + 8 + 2 + 2 = 18 bytes.
const GoldenVector goldenVectors[] =
{
    { "OneGroupFromTypedWriters", marloHeader (0x7A),
      [] (Durez7TxSysexMsg& m) { m.AddInt32 (0x8000); m.AddInt16 (1); m.AddByte (0xFF); },
      "00 00 80 00 00 01 FF",
      "F0 7D 7F 10 20 7A 11 00 00 00 00 00 01 7F 27 F7" },

    { "EmptyPayloadAddsNoHighBitsByte", marloHeader (0x08),
      [] (Durez7TxSysexMsg&) {},
      "",
      "F0 7D 7F 10 20 08 3A F7" },

    { "PayloadAddedInTwoCalls", marloHeader (0x55),
      [] (Durez7TxSysexMsg& m) { addHex (m, "80 81 82"); addHex (m, "83 84 85 86 87"); },
      "80 81 82 83 84 85 86 87",
      "F0 7D 7F 10 20 55 7F 00 01 02 03 04 05 06 40 07 58 F7" },

    { "PayloadAddedInOneCall", marloHeader (0x55),
      [] (Durez7TxSysexMsg& m) { addHex (m, "80 81 82 83 84 85 86 87"); },
      "80 81 82 83 84 85 86 87",
      "F0 7D 7F 10 20 55 7F 00 01 02 03 04 05 06 40 07 58 F7" },

    { "ChecksumAtGroupPositionSeven", marloHeader (0x7A),
      [] (Durez7TxSysexMsg& m) { addHex (m, "01 02 03 04 05 06"); },
      "01 02 03 04 05 06",
      "F0 7D 7F 10 20 7A 00 01 02 03 04 05 06 4F F7" },

    { "TwoFullGroups", marloHeader (0x7A),
      [] (Durez7TxSysexMsg& m) { addHex (m, "00 01 02 03 04 05 06 07 08 09 0A 0B 0C 0D"); },
      "00 01 02 03 04 05 06 07 08 09 0A 0B 0C 0D",
      "F0 7D 7F 10 20 7A 00 00 01 02 03 04 05 06 00 07 08 09 0A 0B 0C 0D 49 F7" },

    { "ShortSecondGroupWithHighBits", { 0x7D, false, 0x05, 0x1A, 0x02, 0x79 },
      [] (Durez7TxSysexMsg& m) { addHex (m, "80 01 80 02 80 03 80 FE 7F"); },
      "80 01 80 02 80 03 80 FE 7F",
      "F0 7D 05 1A 02 79 55 00 01 00 02 00 03 00 40 7E 7F 0D F7" },

    { "ExtendedIdIdentityRequest", { 0x3D51, true, 0x7F, 0x20, 0x05, 0x01 },
      [] (Durez7TxSysexMsg& m) { m.AddByte (0x7F); m.AddByte (0x7F); m.AddByte (0x7F); },
      "7F 7F 7F",
      "F0 00 3D 51 7F 20 05 01 00 7F 7F 7F 48 F7" },

    { "ExtendedIdEmptyPayload", { 0x3D51, true, 0x01, 0x5C, 0x04, 0x08 },
      [] (Durez7TxSysexMsg&) {},
      "",
      "F0 00 3D 51 01 5C 04 08 3D F7" },

    { "ExtendedIdAllHighBits", { 0x3D51, true, 0x01, 0x5C, 0x04, 0x7A },
      [] (Durez7TxSysexMsg& m) { addHex (m, "FF FF FF FF FF FF FF FF"); },
      "FF FF FF FF FF FF FF FF",
      "F0 00 3D 51 01 5C 04 7A 7F 7F 7F 7F 7F 7F 7F 7F 40 7F 70 F7" },
};

// gtest finds this overload to print a parameter, so a failing case shows the row's name rather
// than its bytes.
void PrintTo (const GoldenVector& v, std::ostream* os)
{
    *os << v.name;
}

class GoldenVectorTest : public testing::TestWithParam<GoldenVector> {};

// Each row's name becomes the test name suffix, so names must stay unique and hold only letters,
// digits and underscores.
std::string goldenName (const testing::TestParamInfo<GoldenVector>& info)
{
    return info.param.name;
}

} // namespace

// The wire must match byte for byte, GetLength must count every wire byte, and no assertion may
// fire.
TEST_P (GoldenVectorTest, EncodesToTheExactBytes)
{
    const auto& v = GetParam();
    AssertionLog assertions;

    Durez7TxSysexMsg message (v.header);
    v.addPayload (message);
    message.Terminate();

    EXPECT_TRUE (message.IsTerminated());
    EXPECT_EQ (wireOf (message), v.wire);
    EXPECT_EQ (message.GetLength(), fromHex (v.wire).size());
    EXPECT_EQ (assertions.count(), 0);
}

// After one AddData call with the whole wire, the receiver must be terminated, report the payload
// length and give back the header the sender used.
TEST_P (GoldenVectorTest, IsReceivedBackInOneCall)
{
    const auto& v = GetParam();
    AssertionLog assertions;

    Durez7RxSysexMsg message;
    feed (message, v.wire);

    EXPECT_TRUE (message.IsTerminated());
    EXPECT_EQ (payloadOf (message), v.payload);
    EXPECT_EQ (message.GetLength(), fromHex (v.payload).size());
    EXPECT_TRUE (message.GetHeader() == v.header);
    EXPECT_EQ (assertions.count(), 0);
}

// The same wire one byte per call must give the same payload, so whatever the receiver keeps
// between calls must not depend on where the input is split.
TEST_P (GoldenVectorTest, IsReceivedBackByteByByte)
{
    const auto& v = GetParam();
    Durez7RxSysexMsg message;

    for (auto b : fromHex (v.wire))
        message.AddData (&b, 1);

    EXPECT_TRUE (message.IsTerminated());
    EXPECT_EQ (payloadOf (message), v.payload);
}

// ReadData walks the payload from its first byte and returns false once nothing is left, so the
// bytes read equal the whole payload in order.
TEST_P (GoldenVectorTest, PayloadIsReadFromTheFront)
{
    const auto& v = GetParam();
    Durez7RxSysexMsg message;
    feed (message, v.wire);

    Bytes read;
    unsigned char b = 0;

    while (message.ReadData (&b, 1))
        read.push_back (b);

    EXPECT_EQ (toHex (read), v.payload);
}

// The XOR checksum sees every data bit, so a single flipped bit 0 to 6 of any
// byte between 0xF0 and 0xF7 always fails it.
TEST_P (GoldenVectorTest, EveryFlippedDataBitIsCorrupt)
{
    // The index runs from 1 to the byte before the last, leaving start and end bytes intact; the
    // 8-byte EmptyPayloadAddsNoHighBitsByte wire gives indices 1 to 6 and 42 damaged copies.
    const auto wire = fromHex (GetParam().wire);

    for (size_t index = 1; index + 1 < wire.size(); ++index)
    {
        for (int bit = 0; bit < 7; ++bit)
        {
            auto damaged = wire;
            damaged[index] ^= (unsigned char) (1 << bit);
            EXPECT_EQ (causeOfReceiving (damaged), SysexException::Corrupt)
                << "byte " << index << " bit " << bit;
        }
    }
}

// Bit 7 makes a non-data byte. The running checksum keeps bit 7, so the byte
// fails it, and a flip that makes an early 0xF7 leaves bytes behind the end.
TEST_P (GoldenVectorTest, EveryFlippedBitSevenIsCorrupt)
{
    const auto wire = fromHex (GetParam().wire);

    // Whichever byte carries the flipped bit 7, the expected cause is Corrupt, never Incomplete.
    for (size_t index = 1; index + 1 < wire.size(); ++index)
    {
        auto damaged = wire;
        damaged[index] ^= 0x80;
        EXPECT_EQ (causeOfReceiving (damaged), SysexException::Corrupt) << "byte " << index;
    }
}

// Runs each TEST_P above once per row, with cases named Durez7/GoldenVectorTest.<test>/<row name>.
INSTANTIATE_TEST_SUITE_P (Durez7, GoldenVectorTest, testing::ValuesIn (goldenVectors), goldenName);

//==============================================================================
// Receiving: framing edge cases.

TEST (Durez7Receive, EmptyPayloadLeavesNothingToRead)
{
    // Once the payload is used up, ReadData returns false and ReadByte returns 0 rather than
    // throwing.
    Durez7RxSysexMsg message;
    feed (message, "F0 7D 7F 10 20 08 3A F7");

    ASSERT_TRUE (message.IsTerminated());
    EXPECT_EQ (message.GetLength(), 0u);

    unsigned char b = 0xAA;
    EXPECT_FALSE (message.ReadData (&b, 1));
    EXPECT_EQ (message.ReadByte(), 0);
}

TEST (Durez7Receive, EndDirectlyAfterHeaderDropsProcIdAndIsCorrupt)
{
    // With no payload the proc id sits where the checksum would, and taking it as one fails the
    // check.
    EXPECT_EQ (causeOfReceiving (fromHex ("F0 7D 7F 10 20 7A F7")), SysexException::Corrupt);
}

// Proc 0x32 makes the header XOR to zero, so the checksum test passes and
// dropping the proc id as if it were the checksum leaves the header short.
TEST (Durez7Receive, EndDirectlyAfterHeaderWithMatchingChecksumIsIncomplete)
{
    // EXPECT_THROW needs the exception to leave the block, so the catch checks the cause and
    // throws it on.
    Durez7RxSysexMsg message;
    EXPECT_THROW (
        {
            try { feed (message, "F0 7D 7F 10 20 32 F7"); }
            catch (const SysexException& e) { EXPECT_EQ (e.GetCause(), SysexException::Incomplete); throw; }
        },
        SysexException);

    EXPECT_FALSE (message.IsTerminated());
    EXPECT_EQ (message.GetLength(), 0u);
}

TEST (Durez7Receive, EndInsideHeaderIsStoredAsHeaderByte)
{
    Durez7RxSysexMsg message;
    // The end byte arrives in the sixth header position, so it is kept as the proc id, the message
    // stays open, and GetLength stays 0.
    feed (message, "F0 7D 7F 10 20 F7");

    EXPECT_FALSE (message.IsTerminated());
    EXPECT_EQ (message.GetProcID(), 0xF7);
    EXPECT_EQ (message.GetLength(), 0u);
}

TEST (Durez7Receive, BytesAfterTheEndAreCorrupt)
{
    // Any byte after the end byte is Corrupt, a stray data byte or a whole second message alike.
    EXPECT_EQ (causeOfReceiving (fromHex ("F0 7D 7F 10 20 08 3A F7 00")), SysexException::Corrupt);
    EXPECT_EQ (causeOfReceiving (fromHex ("F0 7D 7F 10 20 08 3A F7 F0 7D 7F 10 20 08 3A F7")),
               SysexException::Corrupt);
}

// A payload byte 0x77 whose bit 7 flips becomes an early 0xF7. Here everything
// before it XORs to zero, so the shortened message passes the checksum test.
TEST (Durez7Receive, EarlyEndWithMatchingChecksumIsCorrupt)
{
    const auto wire = fromHex ("F0 7D 7F 10 20 32 00 77 01 76 F7");

    Durez7RxSysexMsg intact;
    feed (intact, wire);
    // The intact wire must first give its two-byte payload, so the damaged copy differs from a
    // valid message only by the one flipped bit.
    ASSERT_EQ (payloadOf (intact), "77 01");

    auto damaged = wire;
    // Index 7 holds the payload byte 0x77; 0xF7 differs from it only in bit 7.
    damaged[7] = 0xF7;
    EXPECT_EQ (causeOfReceiving (damaged), SysexException::Corrupt);
}

TEST (Durez7Receive, ExtendedIdLengthensHeaderAtFourthByte)
{
    // After three bytes the header length still reads 6, the one-byte id form; only the fourth
    // byte makes it 8, and GetProcID throws until the eighth byte has arrived.
    Durez7RxSysexMsg message;

    feed (message, "F0 00 3D");
    EXPECT_EQ (message.GetHeaderLength(), 6u);

    feed (message, "51");
    EXPECT_EQ (message.GetHeaderLength(), 8u);

    feed (message, "7F 20 05");
    EXPECT_THROW (message.GetProcID(), SysexException);

    feed (message, "01");
    EXPECT_EQ (message.GetProcID(), 0x01);

    bool extended = false;
    EXPECT_EQ (message.GetManufID (&extended), 0x3D51);
    EXPECT_TRUE (extended);
}

TEST (Durez7Receive, OneByteIdIsNotExtended)
{
    Durez7RxSysexMsg message;
    feed (message, "F0 7D");

    // extended starts true so the test sees GetManufID write false through the pointer.
    bool extended = true;
    EXPECT_EQ (message.GetManufID (&extended), 0x7D);
    EXPECT_FALSE (extended);
    EXPECT_EQ (message.GetHeaderLength(), 6u);
}

TEST (Durez7Receive, IdGettersOnShortHeaderRaiseInvalidHeader)
{
    const std::function<void (const Durez7RxSysexMsg&)> getters[] =
    {
        [] (const Durez7RxSysexMsg& m) { m.GetDeviceID(); },
        [] (const Durez7RxSysexMsg& m) { m.GetFamilyID(); },
        [] (const Durez7RxSysexMsg& m) { m.GetProductID(); },
        [] (const Durez7RxSysexMsg& m) { m.GetProcID(); },
        [] (const Durez7RxSysexMsg& m) { m.GetHeader(); },
    };

    // Each header is one byte short, five of six or seven of eight, and every getter must then
    // throw InvalidHeader, even those whose own byte has arrived.
    for (const char* received : { "F0 7D 7F 10 20", "F0 00 3D 51 7F 20 05" })
    {
        Durez7RxSysexMsg message;
        feed (message, received);

        for (const auto& get : getters)
        {
            try
            {
                get (message);
                ADD_FAILURE() << "no exception after " << received;
            }
            catch (const SysexException& e)
            {
                EXPECT_EQ (e.GetCause(), SysexException::InvalidHeader) << received;
            }
        }
    }
}

TEST (Durez7Receive, LengthIsZeroWhileHeaderIsIncomplete)
{
    // GetLength counts payload only, so it stays 0 for no bytes, a lone start byte, a partial
    // short header and a partial extended header.
    for (const char* received : { "", "F0", "F0 7D 7F", "F0 00 3D 51 7F 20 05" })
    {
        Durez7RxSysexMsg message;
        feed (message, received);
        EXPECT_EQ (message.GetLength(), 0u) << received;
    }
}

TEST (Durez7Receive, LengthIsPayloadLengthAndSendLengthIsWireLength)
{
    // Seven payload bytes with a one-byte id make 6 + 7 + 1 + 2 = 16 wire bytes by the round-trip
    // formula, while the receiver reports just the 7 payload bytes.
    Durez7TxSysexMsg sent (marloHeader (0x7A));
    sent.AddInt32 (0x8000);
    sent.AddInt16 (1);
    sent.AddByte (0xFF);
    sent.Terminate();

    Durez7RxSysexMsg received;
    received.AddData (sent.GetData(), sent.GetLength());

    EXPECT_EQ (sent.GetLength(), 16u);
    EXPECT_EQ (received.GetLength(), 7u);
}

//==============================================================================
// Plain framing.

TEST (PlainReceive, StoresEverythingButTheEnd)
{
    // Plain framing has a two-byte header and no checksum; the receiver keeps header and payload
    // contiguous, so GetData points just past the header and GetData() - 2 reaches the start byte.
    RxSysexMsg message;
    feed (message, "F0 7D 01 02 F7");

    ASSERT_TRUE (message.IsTerminated());
    EXPECT_EQ (message.GetHeaderLength(), 2u);
    EXPECT_EQ (message.GetLength(), 2u);
    EXPECT_EQ (payloadOf (message), "01 02");
    EXPECT_EQ (toHex (message.GetData() - 2, 4), "F0 7D 01 02");
    EXPECT_EQ (message.ReadByte(), 0x01);
    EXPECT_EQ (message.ReadByte(), 0x02);
    EXPECT_EQ (message.GetStatus(), 0xF0);
}

TEST (PlainReceive, ExtendedIdMakesHeaderFourBytes)
{
    // The header length reads 2 until the fourth byte has arrived, and 4 once the three-byte id is
    // complete.
    RxSysexMsg message;
    feed (message, "F0 00 3D");
    EXPECT_EQ (message.GetHeaderLength(), 2u);

    feed (message, "51 09 F7");
    ASSERT_TRUE (message.IsTerminated());
    EXPECT_EQ (message.GetHeaderLength(), 4u);
    EXPECT_EQ (payloadOf (message), "09");
}

TEST (PlainReceive, EndBeforeManufacturerIdIsIncomplete)
{
    // An end byte straight after the start leaves no manufacturer id, so AddData throws Incomplete
    // and the message stays unterminated.
    RxSysexMsg message;

    try
    {
        feed (message, "F0 F7");
        ADD_FAILURE() << "no exception";
    }
    catch (const SysexException& e)
    {
        EXPECT_EQ (e.GetCause(), SysexException::Incomplete);
    }

    EXPECT_FALSE (message.IsTerminated());
}

TEST (PlainSend, ManufacturerIdFormsAndStringPayload)
{
    // With the one-byte form only 7D of 0x017D appears on the wire; AddString adds the characters
    // and a NUL.
    TxSysexMsg shortId (0x017D, false);
    shortId.AddString ("AB");
    shortId.Terminate();
    EXPECT_EQ (wireOf (shortId), "F0 7D 41 42 00 F7");
    EXPECT_EQ (shortId.GetHeaderLength(), 2u);

    TxSysexMsg extendedId (0x3D51, true);
    // Plain messages carry bytes as they are, 0x80 and 0xFF included, with no high-bits bytes and
    // no checksum.
    extendedId.AddData ("\x80\xFF", 2);
    extendedId.Terminate();
    EXPECT_EQ (wireOf (extendedId), "F0 00 3D 51 80 FF F7");
    EXPECT_EQ (extendedId.GetHeaderLength(), 4u);
    EXPECT_EQ (extendedId.GetStatus(), 0xF0);
}

TEST (Durez7Send, HeaderLengthCountsTheFourIds)
{
    // The Durez7 header is the plain one plus four id bytes: 2 + 4 and 4 + 4.
    EXPECT_EQ (Durez7TxSysexMsg (0x7D, false).GetHeaderLength(), 6u);
    EXPECT_EQ (Durez7TxSysexMsg (0x3D51, true).GetHeaderLength(), 8u);
}

TEST (Durez7Send, SettersFillTheIdsInPlace)
{
    // A sender built from a manufacturer id alone writes zeros for the four ids, and the setters
    // overwrite them in place, so the result matches the ExtendedIdIdentityRequest golden wire.
    Durez7TxSysexMsg blank (0x3D51, true);
    EXPECT_EQ (wireOf (blank), "F0 00 3D 51 00 00 00 00");

    blank.SetDeviceID (0x7F);
    blank.SetFamilyID (0x20);
    blank.SetProductID (0x05);
    blank.SetProcID (0x01);
    blank.AddData ("\x7F\x7F\x7F", 3);
    blank.Terminate();

    EXPECT_EQ (wireOf (blank), "F0 00 3D 51 7F 20 05 01 00 7F 7F 7F 48 F7");
}

TEST (Durez7Send, ChecksumCoversEverythingAfterStart)
{
    // With no payload, CalcChecksum already covers the header bytes after the start byte, and each
    // appended byte changes it.
    Durez7TxSysexMsg message (marloHeader (0x7A));
    EXPECT_EQ (message.CalcChecksum(), 0x48);

    message.AddByte (0x80);   // high-bits byte 0x40 and data byte 0x00
    EXPECT_EQ (message.CalcChecksum(), 0x08);
}

//==============================================================================
// Readers.

namespace
{

/** A received Durez7 message carrying the given payload. */
class ReceivedPayload
{
public:
    // Builds the message with a sender and feeds all its bytes to the receiver in one call, so
    // each Readers test starts from a terminated receiver positioned at the first payload byte.
    explicit ReceivedPayload (const Bytes& payload)
    {
        Durez7TxSysexMsg sent (marloHeader (0x7A));
        sent.AddData (payload.data(), (unsigned long) payload.size());
        sent.Terminate();
        message.AddData (sent.GetData(), sent.GetLength());
    }

    explicit ReceivedPayload (const char* hex) : ReceivedPayload (fromHex (hex)) {}

    Durez7RxSysexMsg message;
};

} // namespace

// The sent values and the expected hex show integers going out most significant byte first, -2 as
// FF FE; the unsigned readers give back the same bit patterns unchanged.
TEST (Readers, IntegersAreBigEndianAndTwosComplement)
{
    Durez7TxSysexMsg sent (marloHeader (0x7A));
    sent.AddInt16 (-2);
    sent.AddInt16 ((short) 0x8001);
    sent.AddInt32 (-123456789);
    sent.AddInt32 ((int) 0xF1E2D3C4u);
    sent.AddByte (0xAB);
    sent.Terminate();

    Durez7RxSysexMsg received;
    received.AddData (sent.GetData(), sent.GetLength());
    EXPECT_EQ (payloadOf (received), "FF FE 80 01 F8 A4 32 EB F1 E2 D3 C4 AB");

    EXPECT_EQ (received.ReadInt16(), -2);
    EXPECT_EQ (received.ReadUint16(), 0x8001);
    EXPECT_EQ (received.ReadInt32(), -123456789);
    EXPECT_EQ (received.ReadUint32(), 0xF1E2D3C4u);
    EXPECT_EQ (received.ReadByte(), 0xAB);
}

// ReadInt16 takes 11 22; ReadInt32 then finds two of the four bytes it needs, returns 0 and still
// consumes them, so nothing is left.
TEST (Readers, ShortFixedWidthReadConsumesWhatIsLeft)
{
    ReceivedPayload received ("11 22 33 44");
    EXPECT_EQ (received.message.ReadInt16(), 0x1122);

    EXPECT_EQ (received.message.ReadInt32(), 0);   // only two bytes were left
    unsigned char b = 0;
    EXPECT_FALSE (received.message.ReadData (&b, 1));
    EXPECT_EQ (received.message.ReadByte(), 0);
}

// ReadData returns false when fewer bytes remain than asked, yet the remaining ones are already
// copied; out[3] and out[4] keep 0xEE.
TEST (Readers, ReadDataKeepsBytesCopiedBeforeTheEnd)
{
    ReceivedPayload received ("11 22 33");
    unsigned char out[5] = { 0, 0, 0, 0xEE, 0xEE };

    EXPECT_FALSE (received.message.ReadData (out, 5));
    EXPECT_EQ (toHex (out, 5), "11 22 33 EE EE");
}

// GetStringLen counts up to and including the NUL and gives 0 when the payload ends first; either
// way the read position stays at the string's first byte.
TEST (Readers, StringLengthIncludesNulAndLeavesPosition)
{
    ReceivedPayload terminated ("41 42 00");
    EXPECT_EQ (terminated.message.GetStringLen(), 3u);
    EXPECT_EQ (terminated.message.ReadByte(), 0x41);

    ReceivedPayload unterminated ("41 42");
    EXPECT_EQ (unterminated.message.GetStringLen(), 0u);
    EXPECT_EQ (unterminated.message.ReadByte(), 0x41);
}

// A buffer of 4 takes three characters and a NUL; the rest of the string and its NUL are still
// consumed, leaving 0x58 next.
TEST (Readers, BoundedStringIsCutAndFullyConsumed)
{
    ReceivedPayload received ("41 42 43 44 45 46 00 58");
    char text[4] = { 'x', 'x', 'x', 'x' };

    received.message.ReadString (text, 4);
    EXPECT_STREQ (text, "ABC");
    EXPECT_EQ (received.message.ReadByte(), 0x58);
}

TEST (Readers, StringThatFitsKeepsItsNul)
{
    ReceivedPayload received ("41 42 00 43 00");
    char text[8];
    std::memset (text, 'x', sizeof (text));

    // Only "AB" and its NUL are written, so text[3] keeps its 'x'.
    received.message.ReadString (text, sizeof (text));
    EXPECT_STREQ (text, "AB");
    EXPECT_EQ (text[3], 'x');

    received.message.ReadString (text, 2);   // exactly fills: "C" and NUL
    EXPECT_STREQ (text, "C");
}

// Without a NUL the payload end closes the string, and a second read at the end gives an empty
// string.
TEST (Readers, StringWithoutNulIsTerminatedAtPayloadEnd)
{
    ReceivedPayload received ("41 42");
    char text[8];
    std::memset (text, 'x', sizeof (text));

    received.message.ReadString (text, sizeof (text));
    EXPECT_STREQ (text, "AB");

    received.message.ReadString (text, sizeof (text));
    EXPECT_STREQ (text, "");
}

// Cutting the string writes the buffer's last byte; a zero-sized buffer has
// none, so nothing may be written, not even before it.
TEST (Readers, ZeroSizedStringBufferOnlyConsumes)
{
    ReceivedPayload received ("41 42 00 58");
    char guard[2] = { 'g', 'g' };
    AssertionLog assertions;

    // Size 0 at guard + 1: neither that byte nor the one before may change, the string is still
    // consumed, and exactly one assertion is expected.
    received.message.ReadString (guard + 1, 0);

    EXPECT_EQ (guard[0], 'g');
    EXPECT_EQ (guard[1], 'g');
    EXPECT_EQ (received.message.ReadByte(), 0x58);
    EXPECT_EQ (assertions.count(), 1);
}

TEST (Readers, LongStringIsCutTo1023Characters)
{
    // The NUL comes after 2000 characters; ReadString() keeps the first 1023, with the 'Z' at
    // index 1022 as the last kept, and consumes the rest up to the NUL, so 0x58 follows.
    Bytes payload (2000, 'q');
    payload[0] = 'A';
    payload[1022] = 'Z';
    payload.push_back (0);
    payload.push_back (0x58);
    ReceivedPayload received (payload);

    const auto text = received.message.ReadString();
    EXPECT_EQ (text.length(), 1023);
    EXPECT_EQ (text[0], 'A');
    EXPECT_EQ (text[1022], 'Z');
    EXPECT_EQ (received.message.ReadByte(), 0x58);
}

// Each payload byte becomes the character of the same code, so the expected text is written in
// UTF-8 with two-byte sequences for the bytes 0x80 and above, and eight characters result.
TEST (Readers, EightBitCharactersAreLatin1)
{
    ReceivedPayload received ("4A E9 72 F4 6D 65 FF 80 00");
    AssertionLog assertions;

    const auto text = received.message.ReadString();

    EXPECT_EQ (text.length(), 8);
    EXPECT_EQ (text, juce::String (juce::CharPointer_UTF8 ("J\xc3\xa9r\xc3\xb4me\xc3\xbf\xc2\x80")));
    EXPECT_EQ (assertions.count(), 0);
}

TEST (Readers, TrimmedUserNameFromIdentityReply)
{
    // The device code reads its user name this way: skip a string, read the next.
    ReceivedPayload received ("05 00 00 00 01 4D 6F 64 65 6C 00 20 4D 79 20 50 65 64 61 6C 20 00");

    // Five bytes come before the first string, which is skipped; trim then removes the spaces
    // around the second.
    for (int i = 0; i < 5; ++i)
        received.message.ReadByte();

    received.message.ReadString();
    EXPECT_EQ (received.message.ReadString().trim(), "My Pedal");
}

//==============================================================================
// Random payloads: every length from 0 to 300, added and received in random
// chunks, with both manufacturer id forms.

TEST (Durez7RoundTrip, RandomPayloadsSurviveSendAndReceive)
{
    // A fixed seed makes every run draw the same payloads, headers and chunk sizes.
    std::mt19937 random (20240611);
    auto next = [&random] (unsigned int limit) { return (unsigned int) (random() % limit); };

    for (unsigned long length = 0; length <= 300; ++length)
    {
        Bytes payload (length);
        for (auto& b : payload)
            b = (unsigned char) next (256);

        // Ids are drawn below 128 so each fits a data byte, and extended picks one of the two
        // manufacturer id forms.
        const bool extended = next (2) == 1;
        const TqmMessageHeader header { (unsigned short) (extended ? 0x3D51 : 0x7D), extended,
                                        (unsigned char) next (128), (unsigned char) next (128),
                                        (unsigned char) next (128), (unsigned char) next (128) };

        Durez7TxSysexMsg sent (header);
        for (unsigned long pos = 0; pos < length;)
        {
            // Chunks of 1 to 20 bytes, cut short at the payload end, so group boundaries fall at
            // every offset within the AddData calls.
            const auto chunk = std::min<unsigned long> (length - pos, 1 + next (20));
            sent.AddData (payload.data() + pos, chunk);
            pos += chunk;
        }
        sent.Terminate();

        const unsigned long headerLength = extended ? 8 : 6;
        // Header, payload, one high-bits byte per started group of seven, then two more bytes
        // ending with the end byte: 15 payload bytes with a three-byte id give 8 + 15 + 3 + 2 =
        // 28.
        ASSERT_EQ (sent.GetLength(), headerLength + length + (length + 6) / 7 + 2);

        const Bytes wire (sent.GetData(), sent.GetData() + sent.GetLength());
        // Between start and end every wire byte must be below 0x80, whatever the payload.
        for (size_t i = 1; i + 1 < wire.size(); ++i)
            ASSERT_LT (wire[i], 0x80) << "length " << length << " byte " << i;

        Durez7RxSysexMsg received;
        for (size_t pos = 0; pos < wire.size();)
        {
            // Receive chunks of 1 to 40 bytes are drawn apart from the send chunks, so the
            // receiver sees splits the sender never made.
            const auto chunk = std::min<size_t> (wire.size() - pos, 1 + next (40));
            received.AddData (wire.data() + pos, (unsigned long) chunk);
            pos += chunk;
        }

        ASSERT_TRUE (received.IsTerminated()) << "length " << length;
        EXPECT_EQ (toHex (received.GetData(), received.GetLength()), toHex (payload)) << "length " << length;
        EXPECT_TRUE (received.GetHeader() == header) << "length " << length;
    }
}

//==============================================================================
// Buffer growth.

TEST (QuelbArray, CapacityDoublesUntilLargeEnough)
{
    // Capacity starts at 8 and doubles until the count fits: nine bytes need 16, a range of 100
    // needs 128, and 8 then 9 make 17, so 32.
    struct Case { const char* name; unsigned long singles; unsigned long range; unsigned long capacity; };
    const Case cases[] =
    {
        { "new array",           0,   0,   8 },
        { "eight single bytes",  8,   0,   8 },
        { "nine single bytes",   9,   0,  16 },
        { "one range of 100",    0, 100, 128 },
        { "8 then a range of 9", 8,   9,  32 },
    };

    for (const auto& c : cases)
    {
        CQuelbArray<unsigned char> array;
        Bytes expected;

        for (unsigned long i = 0; i < c.singles; ++i)
        {
            const auto b = (unsigned char) i;
            array.AddRange (&b, 1);
            expected.push_back (b);
        }

        Bytes range (c.range);
        for (unsigned long i = 0; i < c.range; ++i)
            range[i] = (unsigned char) (0x80 + i);

        array.AddRange (range.data(), c.range);
        expected.insert (expected.end(), range.begin(), range.end());

        EXPECT_EQ (array.GetCapacity(), c.capacity) << c.name;
        EXPECT_EQ (array.GetCount(), expected.size()) << c.name;
        EXPECT_EQ (toHex (array.GetData(), array.GetCount()), toHex (expected)) << c.name;
    }
}

// SetCount(20) grows the capacity to 32 with the new elements reading 0; shrinking the count to 4
// keeps the 32-byte block and the bytes within the new count.
TEST (QuelbArray, SmallerCountKeepsTheBlock)
{
    CQuelbArray<unsigned char> array;
    array.SetCount (20);
    EXPECT_EQ (array.GetCapacity(), 32u);
    EXPECT_EQ (array.GetAt (19), 0);

    array.ElementAt (3) = 0x33;
    array.SetCount (4);
    EXPECT_EQ (array.GetCapacity(), 32u);
    EXPECT_EQ (array.GetCount(), 4u);
    EXPECT_EQ (array.GetAt (3), 0x33);
}

namespace
{

/** Shows the buffer capacity that a message keeps to itself. */
template <typename Message>
class CapacityShown : public Message
{
public:
    using Message::Message;
    // The message's buffer member is reachable from this derived class, which lets the tests read
    // its capacity.
    unsigned long capacity() const    { return this->buffer.GetCapacity(); }
};

} // namespace

TEST (ReserveInputCapacity, GrowsByTheDoublingRule)
{
    struct Case { const char* name; bool durez7; unsigned long n; unsigned long capacity; };
    // Each case names the need that ReserveInputCapacity computes for n; the capacity doubles from
    // 8 until it holds that need, so 27 and 20 both give 32, while 8 and 5 fit in 8.
    const Case cases[] =
    {
        { "Durez7, 10 payload bytes need 27", true,  10,  32 },
        { "Durez7, 7 payload bytes need 20",  true,   7,  32 },
        { "Durez7, 1 payload byte needs 8",   true,   1,   8 },
        { "Durez7, none needs 5",             true,   0,   8 },
        { "plain, 10 bytes",                  false, 10,  16 },
        { "plain, 8 bytes fit already",       false,  8,   8 },
        { "plain, 100 bytes",                 false, 100, 128 },
    };

    for (const auto& c : cases)
    {
        CapacityShown<Durez7TxSysexMsg> durez7 (0x7D, false);
        CapacityShown<TxSysexMsg> plain (0x7D, false);

        if (c.durez7)
            durez7.ReserveInputCapacity (c.n);
        else
            plain.ReserveInputCapacity (c.n);

        EXPECT_EQ (c.durez7 ? durez7.capacity() : plain.capacity(), c.capacity) << c.name;
        // Reserving adds no bytes: the length stays at the header, 6 for Durez7 and 2 for plain.
        EXPECT_EQ (c.durez7 ? durez7.GetLength() : plain.GetLength(), c.durez7 ? 6u : 2u) << c.name;
    }
}

TEST (ReserveInputCapacity, IsNeverAShrink)
{
    // Forty payload bytes plus the two-byte header make 42, which took the capacity to 64; a
    // smaller reservation leaves it there.
    CapacityShown<TxSysexMsg> message (0x7D, false);
    const Bytes payload (40, 0x11);
    message.AddData (payload.data(), (unsigned long) payload.size());
    ASSERT_EQ (message.capacity(), 64u);

    message.ReserveInputCapacity (10);
    EXPECT_EQ (message.capacity(), 64u);
}

//==============================================================================
// Exceptions.

TEST (SysexExceptionText, EachCauseHasItsText)
{
    // Causes 0 to 3 have their own text; any other value, negative included, gives the generic
    // text.
    struct Case { int cause; const char* text; };
    const Case cases[] =
    {
        {  0, "MIDI SysEx message is incomplete" },
        {  1, "MIDI SysEx message is corrupt" },
        {  2, "MIDI SysEx message contains an invalid header" },
        {  3, "The system reported an error in a SysEx message" },
        {  4, "MIDI SysEx exception" },
        {  7, "MIDI SysEx exception" },
        { -1, "MIDI SysEx exception" },
    };

    for (const auto& c : cases)
    {
        const SysexException e ((SysexException::Cause) c.cause);
        EXPECT_STREQ (e.what(), c.text) << "cause " << c.cause;
    }
}

TEST (SysexExceptionText, IsCaughtAsMidiAndStandardException)
{
    // The catch and the reference show SysexException reached through tqm::MidiException and
    // std::exception, and what() through the standard reference still gives the cause's text.
    try
    {
        throw SysexException (SysexException::Corrupt);
    }
    catch (const tqm::MidiException& e)
    {
        const std::exception& standard = e;
        EXPECT_STREQ (standard.what(), "MIDI SysEx message is corrupt");
    }
}

//==============================================================================
// Caller errors are reported by a debug assertion and execution goes on.

TEST (CallerErrors, AreReportedAndExecutionGoesOn)
{
    // Where a case checks a result, it shows what the code did anyway: bytes appended after
    // termination land after the end byte, a second Terminate writes a second end byte, and reads
    // of an unterminated message still return the payload.
    struct Case { const char* name; std::function<void()> misuse; };
    const Case cases[] =
    {
        { "appending to a terminated message", []
          {
              Durez7TxSysexMsg message (marloHeader (0x08));
              message.Terminate();
              message.AddByte (0x01);
              EXPECT_EQ (wireOf (message), "F0 7D 7F 10 20 08 3A F7 00 01");
          } },
        { "terminating twice", []
          {
              TxSysexMsg message (0x7D, false);
              message.Terminate();
              message.Terminate();
              EXPECT_EQ (wireOf (message), "F0 7D F7 F7");
          } },
        { "reading an unterminated message", []
          {
              RxSysexMsg message;
              feed (message, "F0 7D 01");
              EXPECT_EQ (message.ReadByte(), 0x01);
          } },
        { "payload of an unterminated message", []
          {
              RxSysexMsg message;
              feed (message, "F0 7D 01");
              EXPECT_EQ (*message.GetData(), 0x01);
          } },
        { "adding to a terminated received message", []
          {
              RxSysexMsg message;
              feed (message, "F0 7D F7");
              feed (message, "01");
              EXPECT_EQ (message.GetLength(), 1u);
          } },
        { "manufacturer id of an empty message", []
          {
              RxSysexMsg message;
              bool extended = false;
              message.GetManufID (&extended);
          } },
        { "extended manufacturer id of a short message", []
          {
              RxSysexMsg message;
              feed (message, "F0 00 3D");
              bool extended = false;
              message.GetManufID (&extended);
              EXPECT_TRUE (extended);
          } },
        { "element beyond the count", []
          {
              CQuelbArray<unsigned char> array;
              array.GetAt (3);
          } },
    };

    // A fresh AssertionLog per case keeps each case's count apart from the others.
    for (const auto& c : cases)
    {
        AssertionLog assertions;
        c.misuse();
        EXPECT_GE (assertions.count(), 1) << c.name;
    }
}
