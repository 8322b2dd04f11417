/*
 * Pins down the texts of the communication exceptions and how the exceptions relate to one
 * another. A table pairs each command byte and target error code with the exact text the exception
 * must give. The table checks that the command is written in upper-case hex without zero padding,
 * and that codes outside the known set give an empty text. The other tests cover the host text for
 * each cause, the base class's own text, texts surviving copies, and a CommException handler
 * catching host and target failures but not image-file ones.
 */
#include "device/TargetDevice.h"

#include <gtest/gtest.h>
#include <string>

namespace
{
    // One target error: the command byte sent, the code the device returned, and the exact text
    // what() must give.
    struct TargetErrorCase
    {
        unsigned char command;
        int errorCode;
        const char* text;
    };

    // Codes 0 to 13 each have their own wording, while 14 and -1 lie past either end and expect an
    // empty text. Commands 0x01 and 0x0F come out as "0x1" and "0xF", so no zero padding is added.
    const TargetErrorCase targetErrorCases[] =
    {
        { 0x7A, 12, "Command 0x7A failed" },
        { 0x01,  0, "Command 0x1 is not implemented by the device" },
        { 0x71, 11, "The device could not execute command 0x71 in its current mode" },
        { 0x10,  1, "Command 0x10 specified an invalid Parameter ID for the device" },
        { 0x10,  2, "Command 0x10 specified an invalid Effect Type ID for the device" },
        { 0x10,  3, "Command 0x10 specified an invalid Modifier Group ID for the device" },
        { 0x10,  4, "Command 0x10 specified an invalid Section ID for the device" },
        { 0x10,  5, "Command 0x10 specified an out-of-range index for the device" },
        { 0x10,  6, "Command 0x10 specified an invalid bank for the device" },
        { 0x7A,  7, "Command 0x7A contained corrupt data" },
        { 0x0F,  8, "Request command 0xF specified an invalid size parameter" },
        { 0x0F,  9, "Receive command 0xF specified an invalid size parameter" },
        { 0xFF, 10, "Command 0xFF caused a buffer overrun on the device" },
        { 0x7A, 13, "Command 0x7A contained invalid data" },
        { 0x7A, 14, "" },
        { 0x7A, -1, "" },
    };
}

TEST (CommExceptions, TargetExceptionTextsFillInTheCommandInUpperCaseHex)
{
    for (auto& c : targetErrorCases)
    {
        // The int is cast to the enum so that out-of-range codes such as 14 and -1 can be built at
        // all.
        CommTargetException e (c.command, (CommTargetException::ErrorCode) c.errorCode);
        // All rows run in one test, so the streamed code names the row that failed.
        EXPECT_STREQ (c.text, e.what()) << "error code " << c.errorCode;
    }
}

TEST (CommExceptions, HostExceptionTextsFollowTheirCause)
{
    EXPECT_STREQ ("No reponse was received from the device",
                  CommHostException (CommHostException::NoResponse).what());
    EXPECT_STREQ ("The device returned corrupt data",
                  CommHostException (CommHostException::CorruptData).what());
    EXPECT_STREQ ("An unexpected or invalid message was received",
                  CommHostException (CommHostException::UnexpectedMessage).what());
    // Cause 3 is past the named causes and must give an empty text rather than throw.
    EXPECT_STREQ ("", CommHostException ((CommHostException::Cause) 3).what());
    EXPECT_STREQ ("An unspecified communication error has occured", CommException().what());
}

TEST (CommExceptions, TheTwoCorruptDataEnumeratorsAreSeparate)
{
    // The host and target enumerations are separate, and their CorruptData values differ: 1 and 7.
    // The target value must match code 7 in the table above.
    EXPECT_EQ (1, (int) CommHostException::CorruptData);
    EXPECT_EQ (7, (int) CommTargetException::CorruptData);
}

TEST (CommExceptions, TargetTextLivesInTheObjectAndTravelsWithCopies)
{
    CommTargetException original (0x7A, CommTargetException::Failed);
    // One copy is made before what() is first called and one after. Both must report the
    // original's text, so the formatted text has to be held by each object and carried over by a
    // copy.
    CommTargetException copiedBefore (original);

    // Held in a std::string so the comparisons do not rely on the pointer from what() staying
    // valid.
    std::string first = original.what();
    EXPECT_EQ (first, original.what());

    CommTargetException copiedAfter (original);
    EXPECT_EQ (first, copiedAfter.what());
    EXPECT_EQ (first, copiedBefore.what());
}

TEST (CommExceptions, CopiesKeepTheirTexts)
{
    // Workers catch by value, which copies the exception.
    BinFileException imageFailure ("Unexpected end of file encoutered");
    BinFileException imageCopy (imageFailure);
    EXPECT_STREQ ("Unexpected end of file encoutered", imageCopy.what());

    CommHostException hostFailure (CommHostException::CorruptData);
    CommHostException hostCopy (hostFailure);
    EXPECT_STREQ ("The device returned corrupt data", hostCopy.what());
}

TEST (CommExceptions, ACommHandlerCatchesBothKindsButNotImageFailures)
{
    // Runs the throwing lambda and reports whether the CommException handler caught it; any other
    // throw falls to the catch-all. The auto&& parameter lets one helper take each distinct lambda
    // type.
    auto caughtAsComm = [] (auto&& raise)
    {
        try { raise(); }
        catch (const CommException&) { return true; }
        catch (...) { return false; }
        return false;
    };

    EXPECT_TRUE (caughtAsComm ([] { throw CommHostException (CommHostException::NoResponse); }));
    EXPECT_TRUE (caughtAsComm ([] { throw CommTargetException (1, CommTargetException::Failed); }));
    // Image-file failures are not communication exceptions, so only the catch-all sees this one.
    EXPECT_FALSE (caughtAsComm ([] { throw BinFileException ("x"); }));
}
