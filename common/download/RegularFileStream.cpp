/*
 * Opens a path for reading only when it names a regular file, and tells the caller through outcome
 * whether it was missing, something else, or opened. Under Windows juce::File decides. Elsewhere
 * the file is opened first and its type is taken from the open descriptor with fstat, so the thing
 * checked is the thing read. Its size at that moment becomes the stream's fixed length, which
 * FileDownloader compares with the bytes it read.
 */
#include "download/RegularFileStream.h"

#if JUCE_WINDOWS

std::unique_ptr<juce::InputStream> RegularFileStream::open (const juce::String& path, Outcome& outcome)
{
    const juce::File file (path);

    if (! file.exists())
    {
        outcome = Outcome::missing;
        return nullptr;
    }

    if (! file.existsAsFile())
    {
        outcome = Outcome::notRegular;
        return nullptr;
    }

    auto stream = file.createInputStream();
    // A file that exists but cannot be opened counts as missing, so FileDownloader reports no
    // failure text for it.
    outcome = stream != nullptr ? Outcome::opened : Outcome::missing;
    return stream;
}

#else

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace
{
/** Reads an open regular file; owns its descriptor. */
class DescriptorStream : public juce::InputStream
{
public:
    DescriptorStream (int descriptor, juce::int64 size) : fd (descriptor), length (size) {}
    ~DescriptorStream() override    { ::close (fd); }

    juce::int64 getTotalLength() override    { return length; }
    bool isExhausted() override              { return position >= length; }
    juce::int64 getPosition() override       { return position; }

    bool setPosition (juce::int64 newPosition) override
    {
        if (::lseek (fd, (off_t) newPosition, SEEK_SET) < 0)
            return false;

        position = newPosition;
        return true;
    }

    int read (void* destination, int maxBytes) override
    {
        for (;;)
        {
            // A negative maxBytes reads nothing. A read cut short by a signal is retried; any
            // other error returns -1, and 0 marks the end.
            const auto n = ::read (fd, destination, (size_t) juce::jmax (0, maxBytes));

            if (n >= 0)
            {
                position += n;
                return (int) n;
            }

            if (errno != EINTR)
                return -1;
        }
    }

private:
    const int fd;
    const juce::int64 length;
    juce::int64 position = 0;

    JUCE_DECLARE_NON_COPYABLE (DescriptorStream)
};
}

std::unique_ptr<juce::InputStream> RegularFileStream::open (const juce::String& path, Outcome& outcome)
{
    // Without O_NONBLOCK, opening a FIFO waits for a writer.
    const int fd = ::open (path.toRawUTF8(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);

    if (fd < 0)
    {
        outcome = Outcome::missing;
        return nullptr;
    }

    struct stat info {};

    if (::fstat (fd, &info) != 0 || ! S_ISREG (info.st_mode))
    {
        ::close (fd);
        outcome = Outcome::notRegular;
        return nullptr;
    }

    outcome = Outcome::opened;
    return std::make_unique<DescriptorStream> (fd, (juce::int64) info.st_size);
}

#endif
