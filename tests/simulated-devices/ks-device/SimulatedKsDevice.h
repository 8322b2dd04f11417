#pragma once

// A kernel-streaming audio device for test programs. While it exists it
// stands behind the driver's device seam (KsPlatform): SetupAPI enumeration,
// opening filters, property and stream requests, pin creation and closing
// all reach it instead of the system. Its handles are real event handles, so
// a handle that reaches a system call by mistake, or is closed twice, shows.
//
// Configure it through Config() before the layer uses it. Everything else may
// be called from any thread. The device completes Clocked and Asap requests
// from a thread of its own, started with the first such request and joined by
// the destructor: destroy the device outside a DLL's DllMain.
//
// A test-host build of the driver DLL carries its own device. Its operations
// are virtual so that a test program can drive that device through a pointer
// the DLL hands out: every call then runs the DLL's copy of the code, on the
// DLL's threads and locks, and the program needs none of it linked.

#include "simulated-devices/ks-device/SimKsConfig.h"

#include <chrono>
#include <deque>
#include <memory>
#include <string>
#include <vector>

struct SimKsStateChange
{
    int instance;  // pin instance id
    KSSTATE from;
    KSSTATE to;
};

// One property request as the device saw it.
struct SimKsPropertyCall
{
    bool onPin;  // sent to a pin handle (else a filter handle)
    GUID set;
    ULONG id;
    ULONG flags;
    ULONG pinId;  // of a KSP_PIN request; 0 otherwise
    ULONG inputLength;
    ULONG outputLength;
    bool taggedEvent;  // the OVERLAPPED's event had its lowest bit set
};

// One KsCreatePin call.
struct SimKsPinCreation
{
    int filter;  // configured filter index
    ULONG pinId;
    ACCESS_MASK access;
    DWORD result;
    int instance;                // the instance created, or -1
    std::vector<BYTE> connect;   // the KSPIN_CONNECT and the data format that follows it

    const KSDATAFORMAT* Format() const
    {
        if (connect.size() < sizeof(KSPIN_CONNECT) + sizeof(KSDATAFORMAT))
            return nullptr;
        return reinterpret_cast<const KSDATAFORMAT*>(connect.data() + sizeof(KSPIN_CONNECT));
    }
    const WAVEFORMATEX* Wave() const
    {
        if (connect.size() < sizeof(KSPIN_CONNECT) + sizeof(KSDATAFORMAT) + sizeof(WAVEFORMATEX))
            return nullptr;
        return reinterpret_cast<const WAVEFORMATEX*>(connect.data() + sizeof(KSPIN_CONNECT) + sizeof(KSDATAFORMAT));
    }
};

// What became of one pin instance.
struct SimKsPinInstance
{
    int id;
    int filter;
    ULONG pinId;
    bool open;
    KSSTATE state;
    WAVEFORMATEX format;           // of the connect block, for the packet rate
    std::vector<BYTE> rendered;    // the data of every completed write, in order
    ULONGLONG captured = 0;        // bytes of capture pattern handed out
    ULONG completed = 0;           // stream requests completed with success
    ULONG cancelled = 0;           // stream requests ended by STOP, cancel or close
    ULONG queued = 0;              // stream requests waiting now
    ULONG underruns = 0;           // clock ticks that found no request
    // With stream timing on, steady-clock nanoseconds: when each stream
    // request arrived and when each completed with success, and for a
    // clocked pin how long after its due time each packet completed.
    std::vector<long long> arrivedAt;
    std::vector<long long> completedAt;
    std::vector<long long> completedLate;
};

// Counts of the calls that reached the device.
struct SimKsCallCounts
{
    ULONG getClassDevs = 0;
    ULONG enumInterfaces = 0;
    ULONG getDetail = 0;
    ULONG getAlias = 0;
    ULONG destroyInfoList = 0;
    ULONG createFile = 0;
    ULONG deviceIoControl = 0;
    ULONG cancel = 0;
    ULONG closeHandle = 0;
    ULONG loadKsCreatePin = 0;
    ULONG createPin = 0;
};

// A change to the next property request only. Without a status the request
// is answered as usual, in the given way; with one it ends with that status.
// With an information value the device reports that many bytes.
struct SimKsReply
{
    std::optional<NTSTATUS> status;
    SimCompletion how = SimCompletion::Immediate;
    std::optional<ULONG> information;
};

class SimulatedKsDevice
{
public:
    SimulatedKsDevice();
    virtual ~SimulatedKsDevice();

    SimulatedKsDevice(const SimulatedKsDevice&) = delete;
    SimulatedKsDevice& operator=(const SimulatedKsDevice&) = delete;

    SimKsConfig& Config() { return m_config; }

    // A ready device: one interface in KSCATEGORY_AUDIO with the given alias
    // (KSCATEGORY_RENDER or KSCATEGORY_CAPTURE) whose filter has one pin.
    virtual void AddAudioFilter(const std::wstring& path, const GUID& alias, const SimKsPin& pin);

    // --- Failure switches and completion modes ---

    // How property requests that succeed are completed: Immediate, Pending or Asap.
    virtual void SetPropertyCompletion(SimCompletion how);
    // Every request of this property fails with the status, completed as given.
    virtual void FailProperty(const GUID& set, ULONG id, NTSTATUS status, SimCompletion how = SimCompletion::Immediate);
    // Changes the next property requests, one reply each, in order.
    virtual void QueuePropertyReply(const SimKsReply& reply);

    // How stream requests are completed once the pin runs; for pins created
    // later, and for one open pin.
    virtual void SetStreamCompletion(SimCompletion how);
    virtual void SetStreamCompletion(HANDLE pin, SimCompletion how);
    // The next count stream requests on the pin fail at once with the status.
    virtual void FailStreamRequests(HANDLE pin, ULONG count, NTSTATUS status = STATUS_UNSUCCESSFUL);
    // Keeps the arrival and completion times of stream requests, for
    // measurements; off by default, as the lists grow with every packet.
    virtual void RecordStreamTiming(bool on);
    // A state change of the pin to this state fails with the status.
    virtual void RefuseState(HANDLE pin, KSSTATE state, NTSTATUS status, SimCompletion how = SimCompletion::Immediate);

    // --- Completion by the test ---

    // Completes waiting property requests in order (all for count 0); the
    // number completed.
    virtual ULONG CompletePropertyRequests(ULONG count = 0);
    // Completes waiting stream requests of a running pin in order; the
    // number completed (0 when the pin does not run).
    virtual ULONG CompleteStreamRequests(HANDLE pin, ULONG count);

    // --- What the device saw ---

    virtual ULONG OpenHandles() const;
    virtual ULONG RequestsInFlight() const;
    // Calls the device would refuse from a correct client: unknown handles,
    // wrong structure sizes, malformed requests.
    virtual std::vector<std::string> Misuse() const;
    // The same, forgotten afterwards: for tests that misuse the device on purpose.
    virtual std::vector<std::string> TakeMisuse();
    virtual SimKsCallCounts Calls() const;
    virtual std::vector<SimKsPropertyCall> PropertyCalls() const;
    virtual std::vector<SimKsStateChange> StateLog() const;
    virtual std::vector<SimKsPinCreation> PinCreations() const;

    // The instance id of an open pin handle, or -1.
    virtual int InstanceOf(HANDLE pin) const;
    // The handle of an open pin instance, or null.
    virtual HANDLE PinHandle(int id) const;
    virtual SimKsPinInstance Instance(int id) const;
    virtual std::vector<SimKsPinInstance> Instances() const;

    // Byte n of every capture stream; no short period, so every packet of a
    // stream differs from the others.
    static BYTE CapturePattern(ULONGLONG offset) { return static_cast<BYTE>((offset * 2654435761ULL) >> 13); }

    // The device behind the seam now, or null. For the seam's functions.
    static SimulatedKsDevice* Current();

    class Impl;

private:
    SimKsConfig m_config;
    std::unique_ptr<Impl> m_impl;
};
