#pragma once

#include <juce_core/juce_core.h>
#include <exception>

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
    enum Cause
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
    enum ErrorCode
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

    unsigned char getCommand() const noexcept    { return command; }
    ErrorCode getErrorCode() const noexcept      { return (ErrorCode) errorCode; }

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
