#pragma once

#include <cstddef>

/**
    How long a MIDI link between the computer and a pedal is busy with one
    command and its reply, in a stop-and-wait protocol: the request's bytes on
    the wire, the pedal's turnaround, then the reply's bytes on the wire.

    DIN MIDI: 31250 baud, 10 bits per byte (start, 8 data, stop): 0.32 ms a byte.

    USB-MIDI at full speed: SysEx travels in 4-byte event packets that carry
    3 SysEx bytes each (the last one 1 to 3); the events go in bulk packets of
    up to 64 bytes, one bulk packet per 1 ms frame. A message of n bytes so
    takes ceil (ceil (n / 3) * 4 / 64) frames.

    Both links get the same turnaround, the time the pedal takes to accept a
    command and start its answer; for a write block that is the time to take
    the block into its flash buffer.
*/
struct ModelledLink
{
    enum class Kind { din, usbFullSpeed };

    Kind kind;
    double turnaroundMs = 1.0;

    const char* name() const    { return kind == Kind::din ? "DIN MIDI 31250 baud" : "USB-MIDI full speed"; }

    double wireMs (size_t bytes) const
    {
        if (kind == Kind::din)
            return (double) bytes * 10.0 / 31250.0 * 1000.0;

        constexpr size_t sysexBytesPerEvent = 3, eventSize = 4, bulkPacketSize = 64;
        const auto events = (bytes + sysexBytesPerEvent - 1) / sysexBytesPerEvent;
        const auto frames = (events * eventSize + bulkPacketSize - 1) / bulkPacketSize;
        return (double) frames * 1.0;
    }

    double exchangeMs (size_t requestBytes, size_t replyBytes) const
    {
        return wireMs (requestBytes) + turnaroundMs + wireMs (replyBytes);
    }
};
