/*
 * Simulates a kernel-streaming audio device behind the KsPlatform function table, so that driver
 * code can run its SetupDi enumeration, CreateFileW on a filter path, KsCreatePin,
 * IOCTL_KS_PROPERTY and stream read/write requests, cancellation and handle closing against data a
 * test puts in SimKsConfig. SimulatedKsDevice installs a table of WINAPI-shaped free functions
 * that forward to one Impl, which keeps its handles, info sets, pin instances and pending requests
 * under one SRW mutex. A request completes at once, waits for the test to complete it, or is
 * completed by a worker thread that starts on demand, either as soon as it can or paced by the
 * audio format's packet duration. The test steers failures and replies through switches and reads
 * back call counts, logs, misuse notes and per-instance data. Only one device may exist at a time,
 * because the free functions reach it through a static pointer.
 */
#include "simulated-devices/ks-device/SimulatedKsDevice.h"

#include "ks/platform/KsPlatform.h"
#include "simulated-devices/ks-device/Win32Sync.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <map>

namespace
{
    using Clock = std::chrono::steady_clock;

    // How long before a clocked packet is due the device stops sleeping.
    constexpr Clock::duration kSpinAhead = std::chrono::milliseconds(2);
    // How long before it is due the device no longer yields at all.
    constexpr Clock::duration kSpinOnly = std::chrono::microseconds(200);

    // Requests arrive with the event's lowest bit set when the caller wants no
    // completion-port packet; the kernel signals the event without that bit.
    HANDLE Untag(HANDLE event)
    {
        // Clears the two lowest bits of the handle value, so a tagged value such as 0x105 becomes
        // 0x104 before it reaches SetEvent; Signal and the deferred signals in CompleteStream both
        // go through here.
        return reinterpret_cast<HANDLE>(reinterpret_cast<ULONG_PTR>(event) & ~static_cast<ULONG_PTR>(3));
    }

    // Writes the OVERLAPPED the way a finished I/O status block reads, Internal for the status and
    // InternalHigh for the byte count, without raising the event, which lets CompleteStream
    // postpone that step.
    void SetStatus(OVERLAPPED* overlapped, NTSTATUS status, ULONG_PTR information)
    {
        // The status is the low 32 bits of the I/O status block.
        overlapped->Internal = static_cast<ULONG>(status);
        overlapped->InternalHigh = information;
    }

    // The status is stored before the event is set, so a thread woken by the event reads the final
    // status and byte count.
    void Signal(OVERLAPPED* overlapped, NTSTATUS status, ULONG_PTR information)
    {
        SetStatus(overlapped, status, information);
        SetEvent(Untag(overlapped->hEvent));
    }

    // The top two bits of an NTSTATUS are its severity and 3 is the error severity, so
    // STATUS_BUFFER_TOO_SMALL counts here while warnings such as STATUS_BUFFER_OVERFLOW (severity
    // 2) do not.
    bool IsError(NTSTATUS status)
    {
        return (static_cast<ULONG>(status) >> 30) == 3;
    }

    // steady_clock's epoch is arbitrary, so these values mean something only as differences
    // between one another, as in the timing lists kept per pin.
    long long Nanoseconds(Clock::time_point time)
    {
        return std::chrono::duration_cast<std::chrono::nanoseconds>(time.time_since_epoch()).count();
    }

    // Success and informational statuses are non-negative as signed values, while warnings and
    // errors have the top bit set; STATUS_PENDING therefore counts as success here.
    bool IsSuccess(NTSTATUS status)
    {
        return status >= 0;
    }

    // Copies the object bytes of a plain value into a vector, the form Reply expects.
    template <typename T>
    std::vector<BYTE> ValueBytes(const T& value)
    {
        return SimKs::Bytes(&value, sizeof(value));
    }

    // The identifiers' bytes go back to back, with their count handed to SimKs::MultipleItems; two
    // identifiers give a payload of 2 * sizeof(KSIDENTIFIER) bytes.
    std::vector<BYTE> IdentifierItems(const std::vector<KSIDENTIFIER>& identifiers)
    {
        return SimKs::MultipleItems(SimKs::Bytes(identifiers.data(), identifiers.size() * sizeof(KSIDENTIFIER)),
                                    static_cast<ULONG>(identifiers.size()));
    }

    // The device's own data intersection: does this range take the format?
    bool RangeAccepts(const std::vector<BYTE>& bytes, const WAVEFORMATEX& wave, const GUID& subFormat)
    {
        // A range blob too short to hold a KSDATARANGE_AUDIO cannot be read as one, so it matches
        // no format.
        if (bytes.size() < sizeof(KSDATARANGE_AUDIO))
            return false;
        KSDATARANGE_AUDIO range;
        // Copying into a local reads the range without casting the vector's storage to the struct
        // type.
        std::memcpy(&range, bytes.data(), sizeof(range));
        const KSDATARANGE& header = range.DataRange;
        // A null GUID in a range field acts as a wildcard and matches whatever the format carries.
        auto nullOr = [](const GUID& value, const GUID& wanted) {
            return IsNullGuid(value) || IsEqualGUID(value, wanted);
        };
        // All bounds are inclusive and channels have only an upper bound: a range of at most 2
        // channels, 16-24 bits and 44100-48000 Hz takes a 2-channel 16-bit 48000 Hz format but
        // refuses the same at 32 bits.
        return nullOr(header.MajorFormat, KSDATAFORMAT_TYPE_AUDIO) && nullOr(header.SubFormat, subFormat) &&
               nullOr(header.Specifier, KSDATAFORMAT_SPECIFIER_WAVEFORMATEX) &&
               range.MaximumChannels >= wave.nChannels && range.MinimumBitsPerSample <= wave.wBitsPerSample &&
               wave.wBitsPerSample <= range.MaximumBitsPerSample &&
               range.MinimumSampleFrequency <= wave.nSamplesPerSec &&
               wave.nSamplesPerSec <= range.MaximumSampleFrequency;
    }

    // Longest data format the device takes in a connect block.
    constexpr ULONG kMaxFormatSize = 4096;
}

// Holds the whole device. Each public method takes m_mutex for its full length; the private
// helpers assume the caller already holds it and never lock it themselves.
class SimulatedKsDevice::Impl
{
public:
    // What a handle in m_handles stands for; HandleEntry::index is read according to this kind.
    enum class Kind
    {
        InfoSet,
        Filter,
        Pin
    };
    struct HandleEntry
    {
        Kind kind;
        int index;  // info set id, configured filter index or pin instance id
    };
    // A snapshot taken by GetClassDevs: the category asked for and the positions in
    // m_config.interfaces of the interfaces that had it, in config order; EnumDeviceInterfaces
    // indexes into this list.
    struct InfoSet
    {
        GUID category;
        std::vector<int> interfaces;
    };
    // A property request's result before it is delivered: status and byte count for the
    // OVERLAPPED, how it completes (left empty so Property can choose), and for a connection-state
    // SET the state and instance that CompleteProperty applies once the request completes with
    // success.
    struct Outcome
    {
        NTSTATUS status = STATUS_SUCCESS;
        ULONG information = 0;
        std::optional<SimCompletion> how;
        bool setsState = false;
        KSSTATE newState = KSSTATE_STOP;
        int instance = -1;
    };
    // A property request left waiting; how is Pending when the test completes it and Asap when the
    // worker does.
    struct PendingProperty
    {
        HANDLE handle;
        OVERLAPPED* overlapped;
        Outcome outcome;
        SimCompletion how;
    };
    // Points into the caller's OVERLAPPED and stream header, which CompleteStream writes when the
    // request completes or is cancelled.
    struct StreamRequest
    {
        OVERLAPPED* overlapped;
        KSSTREAM_HEADER* header;
        bool read;
    };
    struct Refusal
    {
        NTSTATUS status;
        SimCompletion how;
    };
    // One pin instance. Its id is its position in m_pins, and a closed instance stays there with
    // info.open false, so ids are not reused and a closed instance's counts stay readable.
    struct PinState
    {
        SimKsPinInstance info;
        HANDLE handle;
        KSPIN_DATAFLOW dataFlow;
        SimCompletion how;
        std::deque<StreamRequest> queue;
        // Number of upcoming stream submissions to refuse with failStatus, counted down in Stream.
        ULONG failNext = 0;
        NTSTATUS failStatus = STATUS_UNSUCCESSFUL;
        // Per target state, the status and completion with which a connection-state SET to that
        // state is refused.
        std::map<KSSTATE, Refusal> refusals;
        // For Clocked completion: whether pacing has started, and the time at which the front
        // request falls due.
        bool clockRunning = false;
        Clock::time_point nextDue;
    };
    // A set and id whose property requests all get this status and completion, whatever the device
    // would have answered.
    struct FailingProperty
    {
        GUID set;
        ULONG id;
        NTSTATUS status;
        SimCompletion how;
    };

    // Keeps a reference to the configuration owned by SimulatedKsDevice, so later edits the test
    // makes to it are seen by the calls that follow.
    explicit Impl(SimKsConfig& config) : m_config(config) {}

    // m_stopping is set under the lock so the worker sees it once woken; the worker is joined
    // before the handles are closed, since it may still be raising events on requests.
    ~Impl()
    {
        {
            std::lock_guard<SrwMutex> lock(m_mutex);
            m_stopping = true;
        }
        m_wake.notify_all();
        if (m_worker.joinable())
            m_worker.join();
        for (auto& entry : m_handles)
            ::CloseHandle(entry.first);
    }

    // --- The seam's functions ---

    HDEVINFO GetClassDevs(const GUID* category, PCWSTR enumerator, HWND, DWORD flags)
    {
        // Misuse is only noted here; the query still goes on unless the category is null or a
        // configured error is set.
        std::lock_guard<SrwMutex> lock(m_mutex);
        ++m_calls.getClassDevs;
        if (category == nullptr || enumerator != nullptr ||
            flags != (DIGCF_PRESENT | DIGCF_DEVICEINTERFACE))
            NoteMisuse("SetupDiGetClassDevsW: not a present device-interface class query");
        // A configured classDevsError wins over everything; otherwise a null category fails with
        // ERROR_INVALID_PARAMETER.
        if (m_config.classDevsError != ERROR_SUCCESS || category == nullptr)
        {
            SetLastError(m_config.classDevsError != ERROR_SUCCESS ? m_config.classDevsError : ERROR_INVALID_PARAMETER);
            return INVALID_HANDLE_VALUE;
        }
        // The set lists the interfaces present now; interfaces added to the config afterwards show
        // up only in sets made later.
        InfoSet set{*category, {}};
        for (size_t i = 0; i < m_config.interfaces.size(); ++i)
        {
            if (IsEqualGUID(m_config.interfaces[i].category, *category))
                set.interfaces.push_back(static_cast<int>(i));
        }
        // Info set ids only grow, so a destroyed set's id never comes back.
        const int id = m_nextInfoSet++;
        m_infoSets[id] = set;
        // The HDEVINFO is a real event handle, which keeps it distinct from every other live
        // handle the device gave out.
        return NewHandle(Kind::InfoSet, id);
    }

    BOOL EnumDeviceInterfaces(HDEVINFO setHandle, PSP_DEVINFO_DATA, const GUID* category, DWORD index,
                              PSP_DEVICE_INTERFACE_DATA data)
    {
        std::lock_guard<SrwMutex> lock(m_mutex);
        ++m_calls.enumInterfaces;
        InfoSet* set = FindInfoSet(setHandle, "SetupDiEnumDeviceInterfaces");
        if (set == nullptr)
            return FALSE;
        if (data == nullptr || data->cbSize != sizeof(SP_DEVICE_INTERFACE_DATA))
            return Refuse(ERROR_INVALID_USER_BUFFER, "SetupDiEnumDeviceInterfaces: wrong SP_DEVICE_INTERFACE_DATA size");
        // A wrong category and an index past the end both answer ERROR_NO_MORE_ITEMS, which ends a
        // caller's enumeration loop; a set of two interfaces returns TRUE for 0 and 1 and this for
        // 2.
        if (category == nullptr || !IsEqualGUID(*category, set->category) || index >= set->interfaces.size())
        {
            SetLastError(ERROR_NO_MORE_ITEMS);
            return FALSE;
        }
        const int interfaceIndex = set->interfaces[index];
        data->InterfaceClassGuid = set->category;
        data->Flags = SPINT_ACTIVE;
        // Reserved carries the config interface index plus one, so zero marks data this device
        // never filled in; InterfaceOf takes the one off again.
        data->Reserved = static_cast<ULONG_PTR>(interfaceIndex + 1);
        return TRUE;
    }

    BOOL GetDeviceInterfaceDetail(HDEVINFO setHandle, PSP_DEVICE_INTERFACE_DATA data,
                                  PSP_DEVICE_INTERFACE_DETAIL_DATA_W detail, DWORD detailSize, PDWORD requiredSize,
                                  PSP_DEVINFO_DATA deviceInfo)
    {
        std::lock_guard<SrwMutex> lock(m_mutex);
        ++m_calls.getDetail;
        if (FindInfoSet(setHandle, "SetupDiGetDeviceInterfaceDetailW") == nullptr)
            return FALSE;
        const SimKsInterface* device = InterfaceOf(data, "SetupDiGetDeviceInterfaceDetailW");
        if (device == nullptr)
            return FALSE;
        if (detail != nullptr && detail->cbSize != sizeof(SP_DEVICE_INTERFACE_DETAIL_DATA_W))
            return Refuse(ERROR_INVALID_USER_BUFFER,
                          "SetupDiGetDeviceInterfaceDetailW: wrong SP_DEVICE_INTERFACE_DETAIL_DATA_W size");
        if (deviceInfo != nullptr && deviceInfo->cbSize != sizeof(SP_DEVINFO_DATA))
            return Refuse(ERROR_INVALID_USER_BUFFER, "SetupDiGetDeviceInterfaceDetailW: wrong SP_DEVINFO_DATA size");
        if (device->detailFails)
        {
            SetLastError(ERROR_NO_SUCH_DEVINST);
            return FALSE;
        }
        // The size is the offset of DevicePath plus the path with its terminator; a 10-character
        // path needs that offset plus 22 bytes.
        const DWORD needed = static_cast<DWORD>(offsetof(SP_DEVICE_INTERFACE_DETAIL_DATA_W, DevicePath) +
                                                (device->path.size() + 1) * sizeof(wchar_t));
        // The size is reported even when the call then fails, which serves the usual
        // query-with-null-then-allocate pattern.
        if (requiredSize != nullptr)
            *requiredSize = needed;
        if (detail == nullptr || detailSize < needed)
        {
            SetLastError(ERROR_INSUFFICIENT_BUFFER);
            return FALSE;
        }
        std::memcpy(detail->DevicePath, device->path.c_str(), (device->path.size() + 1) * sizeof(wchar_t));
        if (deviceInfo != nullptr)
        {
            deviceInfo->ClassGuid = device->category;
            // DevInst gets the same index-plus-one value carried in Reserved.
            deviceInfo->DevInst = static_cast<DWORD>(data->Reserved);
        }
        return TRUE;
    }

    // Returns the first alias of the interface whose category matches; with a null category no
    // alias matches and the call reports ERROR_NO_SUCH_INTERFACE_DEVICE.
    BOOL GetDeviceInterfaceAlias(HDEVINFO setHandle, PSP_DEVICE_INTERFACE_DATA data, const GUID* category,
                                 PSP_DEVICE_INTERFACE_DATA alias)
    {
        std::lock_guard<SrwMutex> lock(m_mutex);
        ++m_calls.getAlias;
        if (FindInfoSet(setHandle, "SetupDiGetDeviceInterfaceAlias") == nullptr)
            return FALSE;
        const SimKsInterface* device = InterfaceOf(data, "SetupDiGetDeviceInterfaceAlias");
        if (device == nullptr)
            return FALSE;
        if (alias == nullptr || alias->cbSize != sizeof(SP_DEVICE_INTERFACE_DATA))
            return Refuse(ERROR_INVALID_USER_BUFFER, "SetupDiGetDeviceInterfaceAlias: wrong alias data size");
        for (const SimKsAlias& candidate : device->aliases)
        {
            if (category != nullptr && IsEqualGUID(candidate.category, *category))
            {
                alias->InterfaceClassGuid = candidate.category;
                alias->Flags = candidate.flags;
                // Copying Reserved lets the alias data be passed back to InterfaceOf and resolve
                // to the same configured interface.
                alias->Reserved = data->Reserved;
                return TRUE;
            }
        }
        SetLastError(ERROR_NO_SUCH_INTERFACE_DEVICE);
        return FALSE;
    }

    BOOL DestroyDeviceInfoList(HDEVINFO setHandle)
    {
        std::lock_guard<SrwMutex> lock(m_mutex);
        ++m_calls.destroyInfoList;
        auto entry = m_handles.find(setHandle);
        if (entry == m_handles.end() || entry->second.kind != Kind::InfoSet)
            return Refuse(ERROR_INVALID_HANDLE, "SetupDiDestroyDeviceInfoList: not a device information set");
        // The set's data goes before its handle, and the event behind the handle is closed before
        // the map entry is dropped.
        m_infoSets.erase(entry->second.index);
        ::CloseHandle(setHandle);
        m_handles.erase(entry);
        return TRUE;
    }

    // Finds the first configured interface whose path matches case-insensitively and opens its
    // filter as a new handle; misuse of the flags is noted but does not stop the open.
    HANDLE OpenFilter(LPCWSTR path, DWORD access, DWORD, LPSECURITY_ATTRIBUTES, DWORD disposition, DWORD flags,
                      HANDLE)
    {
        std::lock_guard<SrwMutex> lock(m_mutex);
        ++m_calls.createFile;
        if (disposition != OPEN_EXISTING || (flags & FILE_FLAG_OVERLAPPED) == 0 ||
            (access & (GENERIC_READ | GENERIC_WRITE)) != (GENERIC_READ | GENERIC_WRITE))
            NoteMisuse("CreateFileW: a filter is opened for overlapped reading and writing");
        for (const SimKsInterface& device : m_config.interfaces)
        {
            if (path == nullptr || _wcsicmp(device.path.c_str(), path) != 0)
                continue;
            // A matching interface with no valid filter index ends the search, and the call
            // reports ERROR_FILE_NOT_FOUND.
            if (device.filter < 0 || device.filter >= static_cast<int>(m_config.filters.size()))
                break;
            const SimKsFilter& filter = m_config.filters[device.filter];
            if (filter.openError != ERROR_SUCCESS)
            {
                SetLastError(filter.openError);
                return INVALID_HANDLE_VALUE;
            }
            return NewHandle(Kind::Filter, device.filter);
        }
        SetLastError(ERROR_FILE_NOT_FOUND);
        return INVALID_HANDLE_VALUE;
    }

    // Each request must be overlapped with an event; property requests on filters or pins go
    // through Property and Finish, stream requests on pins through Stream, anything else is
    // refused as ERROR_INVALID_FUNCTION.
    BOOL DeviceIoControl(HANDLE handle, DWORD code, LPVOID input, DWORD inputLength, LPVOID output,
                         DWORD outputLength, LPDWORD bytesReturned, LPOVERLAPPED overlapped)
    {
        std::lock_guard<SrwMutex> lock(m_mutex);
        ++m_calls.deviceIoControl;
        auto entry = m_handles.find(handle);
        if (entry == m_handles.end() || entry->second.kind == Kind::InfoSet)
            return Refuse(ERROR_INVALID_HANDLE, "DeviceIoControl: not a filter or pin handle");
        if (overlapped == nullptr || overlapped->hEvent == nullptr)
            return Refuse(ERROR_INVALID_PARAMETER, "DeviceIoControl: a request without OVERLAPPED and event");

        // The OVERLAPPED is marked pending before the request is dispatched, so a caller that
        // reads it before completion finds STATUS_PENDING and no byte count.
        overlapped->Internal = STATUS_PENDING;
        overlapped->InternalHigh = 0;
        const HandleEntry target = entry->second;
        if (code == IOCTL_KS_PROPERTY)
        {
            Outcome outcome = Property(target, input, inputLength, output, outputLength, overlapped);
            return Finish(handle, overlapped, bytesReturned, outcome);
        }
        if ((code == IOCTL_KS_READ_STREAM || code == IOCTL_KS_WRITE_STREAM) && target.kind == Kind::Pin)
            return Stream(m_pins[target.index], code == IOCTL_KS_READ_STREAM, output, outputLength, overlapped,
                          bytesReturned);
        return Refuse(ERROR_INVALID_FUNCTION, "DeviceIoControl: unknown control code for this handle");
    }

    // A null OVERLAPPED cancels every request on the handle; each request found completes with
    // STATUS_CANCELLED, and ERROR_NOT_FOUND is reported when none matched.
    BOOL CancelIoEx(HANDLE handle, LPOVERLAPPED overlapped)
    {
        std::lock_guard<SrwMutex> lock(m_mutex);
        ++m_calls.cancel;
        auto entry = m_handles.find(handle);
        if (entry == m_handles.end())
            return Refuse(ERROR_INVALID_HANDLE, "CancelIoEx: unknown handle");
        bool found = CancelProperties(handle, overlapped);
        if (entry->second.kind == Kind::Pin)
            found = CancelStreams(m_pins[entry->second.index], overlapped) || found;
        // Wakes a waiting worker so it recomputes its next due time, without starting a worker
        // that does not exist yet.
        WakeWorker(false);
        if (!found)
        {
            SetLastError(ERROR_NOT_FOUND);
            return FALSE;
        }
        return TRUE;
    }

    // In-flight requests on the handle are cancelled before it goes; a pin instance keeps its
    // entry in m_pins with open false, and an info set closed this way is still removed.
    BOOL CloseHandle(HANDLE handle)
    {
        std::lock_guard<SrwMutex> lock(m_mutex);
        ++m_calls.closeHandle;
        auto entry = m_handles.find(handle);
        if (entry == m_handles.end())
            return Refuse(ERROR_INVALID_HANDLE, "CloseHandle: unknown or already closed device handle");
        if (entry->second.kind == Kind::InfoSet)
            NoteMisuse("CloseHandle: a device information set is destroyed, not closed");
        // Closing a handle ends what is still in flight on it.
        CancelProperties(handle, nullptr);
        if (entry->second.kind == Kind::Pin)
        {
            PinState& pin = m_pins[entry->second.index];
            CancelStreams(pin, nullptr);
            pin.info.open = false;
            pin.clockRunning = false;
        }
        if (entry->second.kind == Kind::InfoSet)
            m_infoSets.erase(entry->second.index);
        ::CloseHandle(handle);
        m_handles.erase(entry);
        WakeWorker(false);
        return TRUE;
    }

    KsCreatePinFunction LoadKsCreatePin();

    // Every call that passes the handle and parameter checks is appended to m_creations with its
    // result, failed creations included.
    DWORD CreatePin(HANDLE filterHandle, KSPIN_CONNECT* connect, ACCESS_MASK access, HANDLE* pinHandle)
    {
        std::lock_guard<SrwMutex> lock(m_mutex);
        ++m_calls.createPin;
        auto entry = m_handles.find(filterHandle);
        if (entry == m_handles.end() || entry->second.kind != Kind::Filter)
        {
            NoteMisuse("KsCreatePin: not a filter handle");
            return ERROR_INVALID_HANDLE;
        }
        if (connect == nullptr || pinHandle == nullptr)
        {
            NoteMisuse("KsCreatePin: no connect block or handle");
            return ERROR_INVALID_PARAMETER;
        }

        // The instance stays -1 unless CheckAndCreatePin creates one.
        SimKsPinCreation creation{entry->second.index, connect->PinId, access, ERROR_SUCCESS, -1, {}};
        const DWORD result = CheckAndCreatePin(creation, connect, pinHandle);
        creation.result = result;
        m_creations.push_back(std::move(creation));
        return result;
    }

    // --- Switches and completion by the test ---

    void SetPropertyCompletion(SimCompletion how)
    {
        std::lock_guard<SrwMutex> lock(m_mutex);
        m_propertyCompletion = how;
    }

    // Entries are kept and checked in order for each request, so when two match the same set and
    // id the one added last decides.
    void FailProperty(const GUID& set, ULONG id, NTSTATUS status, SimCompletion how)
    {
        std::lock_guard<SrwMutex> lock(m_mutex);
        m_failing.push_back({set, id, status, how});
    }

    // Each property request takes the oldest queued reply, whatever its set or id.
    void QueuePropertyReply(const SimKsReply& reply)
    {
        std::lock_guard<SrwMutex> lock(m_mutex);
        m_replies.push_back(reply);
    }

    // With all set, this also becomes the completion new pins start with. Switching a running pin
    // to Immediate completes what it has queued; the clock is reset so Clocked pacing restarts
    // from the next worker pass; Asap and Clocked start the worker.
    void SetStreamCompletion(HANDLE pinHandle, SimCompletion how, bool all)
    {
        std::lock_guard<SrwMutex> lock(m_mutex);
        if (all)
            m_streamCompletion = how;
        for (PinState& pin : m_pins)
        {
            if (pin.info.open && (all || pin.handle == pinHandle))
            {
                pin.how = how;
                pin.clockRunning = false;
                if (how == SimCompletion::Immediate && pin.info.state == KSSTATE_RUN)
                    CompleteQueued(pin, ~0UL);
            }
        }
        WakeWorker(how == SimCompletion::Asap || how == SimCompletion::Clocked);
    }

    void RecordStreamTiming(bool on)
    {
        std::lock_guard<SrwMutex> lock(m_mutex);
        m_recordTiming = on;
    }

    // Takes effect on the next count stream submissions to the pin; a handle that is not an open
    // pin is ignored.
    void FailStreamRequests(HANDLE pinHandle, ULONG count, NTSTATUS status)
    {
        std::lock_guard<SrwMutex> lock(m_mutex);
        if (PinState* pin = OpenPin(pinHandle))
        {
            pin->failNext = count;
            pin->failStatus = status;
        }
    }

    // The refusal stays until replaced by another for the same state.
    void RefuseState(HANDLE pinHandle, KSSTATE state, NTSTATUS status, SimCompletion how)
    {
        std::lock_guard<SrwMutex> lock(m_mutex);
        if (PinState* pin = OpenPin(pinHandle))
            pin->refusals[state] = {status, how};
    }

    // Completes Pending requests in arrival order, leaving those meant for the worker; a count of
    // 0 means all of them. With three pending and a count of 2, the first two complete and the
    // third waits.
    ULONG CompletePropertyRequests(ULONG count)
    {
        std::lock_guard<SrwMutex> lock(m_mutex);
        ULONG completed = 0;
        for (auto request = m_pendingProperties.begin(); request != m_pendingProperties.end();)
        {
            if ((count != 0 && completed == count) || request->how != SimCompletion::Pending)
            {
                ++request;
                continue;
            }
            CompleteProperty(*request);
            request = m_pendingProperties.erase(request);
            ++completed;
        }
        return completed;
    }

    // Only a running pin completes anything; requests leave its queue from the front, so they
    // finish in submission order.
    ULONG CompleteStreamRequests(HANDLE pinHandle, ULONG count)
    {
        std::lock_guard<SrwMutex> lock(m_mutex);
        PinState* pin = OpenPin(pinHandle);
        if (pin == nullptr || pin->info.state != KSSTATE_RUN)
            return 0;
        return CompleteQueued(*pin, count);
    }

    // --- Observation ---

    ULONG OpenHandles() const
    {
        std::lock_guard<SrwMutex> lock(m_mutex);
        return static_cast<ULONG>(m_handles.size());
    }

    // Pending property requests plus the stream requests queued on each pin.
    ULONG RequestsInFlight() const
    {
        std::lock_guard<SrwMutex> lock(m_mutex);
        size_t count = m_pendingProperties.size();
        for (const PinState& pin : m_pins)
            count += pin.queue.size();
        return static_cast<ULONG>(count);
    }

    std::vector<std::string> Misuse() const
    {
        std::lock_guard<SrwMutex> lock(m_mutex);
        return m_misuse;
    }

    // Hands the notes over and leaves the list empty, so the next call sees only later misuse.
    std::vector<std::string> TakeMisuse()
    {
        std::lock_guard<SrwMutex> lock(m_mutex);
        std::vector<std::string> misuse;
        misuse.swap(m_misuse);
        return misuse;
    }

    SimKsCallCounts Calls() const
    {
        std::lock_guard<SrwMutex> lock(m_mutex);
        return m_calls;
    }

    std::vector<SimKsPropertyCall> PropertyCalls() const
    {
        std::lock_guard<SrwMutex> lock(m_mutex);
        return m_propertyCalls;
    }

    std::vector<SimKsStateChange> StateLog() const
    {
        std::lock_guard<SrwMutex> lock(m_mutex);
        return m_stateLog;
    }

    std::vector<SimKsPinCreation> PinCreations() const
    {
        std::lock_guard<SrwMutex> lock(m_mutex);
        return m_creations;
    }

    // Gives -1 for a handle that is not an open pin.
    int InstanceOf(HANDLE pinHandle) const
    {
        std::lock_guard<SrwMutex> lock(m_mutex);
        auto entry = m_handles.find(pinHandle);
        return entry != m_handles.end() && entry->second.kind == Kind::Pin ? entry->second.index : -1;
    }

    // Gives nullptr for an unknown id and for an instance already closed.
    HANDLE PinHandle(int id) const
    {
        std::lock_guard<SrwMutex> lock(m_mutex);
        if (id < 0 || id >= static_cast<int>(m_pins.size()) || !m_pins[id].info.open)
            return nullptr;
        return m_pins[id].handle;
    }

    // The queued count is taken at the moment of the snapshot, since SimKsPinInstance does not
    // track it on its own.
    std::vector<SimKsPinInstance> Instances() const
    {
        std::lock_guard<SrwMutex> lock(m_mutex);
        std::vector<SimKsPinInstance> instances;
        for (const PinState& pin : m_pins)
        {
            instances.push_back(pin.info);
            instances.back().queued = static_cast<ULONG>(pin.queue.size());
        }
        return instances;
    }

    bool KsUserAvailable() const
    {
        std::lock_guard<SrwMutex> lock(m_mutex);
        return m_config.ksUserAvailable;
    }

    void CountKsCreatePinLoad()
    {
        std::lock_guard<SrwMutex> lock(m_mutex);
        ++m_calls.loadKsCreatePin;
    }

private:
    // Backs each simulated handle with an unnamed manual-reset event, so the handle is a real
    // kernel handle distinct from all others and CloseHandle on it works.
    HANDLE NewHandle(Kind kind, int index)
    {
        HANDLE handle = CreateEventW(nullptr, TRUE, FALSE, nullptr);
        m_handles[handle] = {kind, index};
        return handle;
    }

    // The device's own thread starts only when a request is to complete
    // without the test's help, so that a device used from a DLL's start-up
    // creates no thread there.
    void WakeWorker(bool needed)
    {
        // Once started, the thread keeps running until the destructor stops it; the notify alone
        // only wakes a worker already waiting.
        if (needed && !m_worker.joinable())
            m_worker.start([this] { WorkerLoop(); });
        m_wake.notify_all();
    }

    // Asap and Clocked pins are completed by the worker; Pending and Immediate pins are not.
    static bool SelfCompleting(const PinState& pin)
    {
        return pin.how == SimCompletion::Asap || pin.how == SimCompletion::Clocked;
    }

    void NoteMisuse(const std::string& what) { m_misuse.push_back(what); }

    // Records the misuse and sets the thread's last error, returning FALSE so callers can return
    // its result directly.
    BOOL Refuse(DWORD error, const std::string& what)
    {
        NoteMisuse(what);
        SetLastError(error);
        return FALSE;
    }

    InfoSet* FindInfoSet(HDEVINFO setHandle, const char* function)
    {
        auto entry = m_handles.find(setHandle);
        if (entry == m_handles.end() || entry->second.kind != Kind::InfoSet)
        {
            Refuse(ERROR_INVALID_HANDLE, std::string(function) + ": not a device information set");
            return nullptr;
        }
        return &m_infoSets[entry->second.index];
    }

    const SimKsInterface* InterfaceOf(PSP_DEVICE_INTERFACE_DATA data, const char* function)
    {
        // Reserved must lie between 1 and the number of configured interfaces, the range
        // EnumDeviceInterfaces writes.
        if (data == nullptr || data->cbSize != sizeof(SP_DEVICE_INTERFACE_DATA) || data->Reserved == 0 ||
            data->Reserved > m_config.interfaces.size())
        {
            Refuse(ERROR_INVALID_PARAMETER, std::string(function) + ": interface data not from this set");
            return nullptr;
        }
        return &m_config.interfaces[data->Reserved - 1];
    }

    // Only open pins have entries in m_handles, so a closed pin's handle gives nullptr.
    PinState* OpenPin(HANDLE pinHandle)
    {
        auto entry = m_handles.find(pinHandle);
        if (entry == m_handles.end() || entry->second.kind != Kind::Pin)
            return nullptr;
        return &m_pins[entry->second.index];
    }

    // Counts open instances of one pin of one filter; it feeds KSPIN_CINSTANCES.CurrentCount and
    // the PossibleCount limit in CheckAndCreatePin.
    ULONG LiveInstances(int filter, ULONG pinId) const
    {
        ULONG count = 0;
        for (const PinState& pin : m_pins)
        {
            if (pin.info.open && pin.info.filter == filter && pin.info.pinId == pinId)
                ++count;
        }
        return count;
    }

    // --- Properties ---

    Outcome Reply(const std::vector<BYTE>& bytes, void* output, ULONG outputLength)
    {
        Outcome outcome;
        if (outputLength == 0)
        {
            if (!bytes.empty())
                outcome.status = m_config.sizeQueryStatus;
            outcome.information = static_cast<ULONG>(bytes.size());
            return outcome;
        }
        if (output == nullptr || outputLength < bytes.size())
        {
            outcome.status = STATUS_BUFFER_TOO_SMALL;
            return outcome;
        }
        std::memcpy(output, bytes.data(), bytes.size());
        outcome.information = static_cast<ULONG>(bytes.size());
        return outcome;
    }

    // Leaving how empty lets Property choose the completion later from the status.
    static Outcome Failure(NTSTATUS status, std::optional<SimCompletion> how = std::nullopt)
    {
        Outcome outcome;
        outcome.status = status;
        outcome.how = how;
        return outcome;
    }

    // Precedence runs from the device's own answer, to matching entries in m_failing, to the
    // oldest queued reply, to the default completion; every request is logged before any of that,
    // including ones later failed.
    Outcome Property(const HandleEntry& target, void* input, ULONG inputLength, void* output,
                     ULONG outputLength, OVERLAPPED* overlapped)
    {
        if (input == nullptr || inputLength < sizeof(KSPROPERTY))
        {
            NoteMisuse("IOCTL_KS_PROPERTY: request shorter than KSPROPERTY");
            return Failure(STATUS_INVALID_PARAMETER, SimCompletion::Immediate);
        }
        KSPROPERTY property;
        std::memcpy(&property, input, sizeof(property));
        const bool onPin = target.kind == Kind::Pin;
        ULONG pinId = 0;
        // The pin id is logged only for pin-set requests to a filter that are long enough to be a
        // KSP_PIN; other requests log 0.
        if (!onPin && IsEqualGUID(property.Set, KSPROPSETID_Pin) && inputLength >= sizeof(KSP_PIN))
            pinId = static_cast<const KSP_PIN*>(input)->PinId;
        // The low tag bit is logged so a test can tell whether the caller asked to skip the
        // completion-port packet.
        const bool tagged = (reinterpret_cast<ULONG_PTR>(overlapped->hEvent) & 1) != 0;
        m_propertyCalls.push_back(
            {onPin, property.Set, property.Id, property.Flags, pinId, inputLength, outputLength, tagged});

        Outcome outcome = onPin ? PinProperty(m_pins[target.index], property, output, outputLength)
                                : FilterProperty(target.index, property, input, inputLength, output, outputLength);

        for (const FailingProperty& failing : m_failing)
        {
            if (IsEqualGUID(failing.set, property.Set) && failing.id == property.Id)
                outcome = Failure(failing.status, failing.how);
        }
        // A reply with a status replaces the whole outcome, dropping any state change; its
        // completion replaces the outcome's, and its information replaces the byte count while the
        // status stays.
        if (!m_replies.empty())
        {
            const SimKsReply reply = m_replies.front();
            m_replies.pop_front();
            if (reply.status)
                outcome = Failure(*reply.status);
            outcome.how = reply.how;
            if (reply.information)
                outcome.information = *reply.information;
        }
        // A failing request with no completion of its own completes at once, even when
        // m_propertyCompletion is Pending.
        if (!outcome.how)
            outcome.how = IsSuccess(outcome.status) ? m_propertyCompletion : SimCompletion::Immediate;
        // Fail turns a success into STATUS_UNSUCCESSFUL and completes at once; an error status
        // already chosen is kept.
        if (*outcome.how == SimCompletion::Fail)
        {
            if (IsSuccess(outcome.status))
                outcome = Failure(STATUS_UNSUCCESSFUL);
            outcome.how = SimCompletion::Immediate;
        }
        return outcome;
    }

    // Answers the topology node list and GET requests in the pin set; any other filter property,
    // and any SET, gets STATUS_NOT_FOUND.
    Outcome FilterProperty(int filterIndex, const KSPROPERTY& property, void* input, ULONG inputLength,
                           void* output, ULONG outputLength)
    {
        const SimKsFilter& filter = m_config.filters[filterIndex];
        if (IsEqualGUID(property.Set, KSPROPSETID_Topology) && property.Id == KSPROPERTY_TOPOLOGY_NODES &&
            property.Flags == KSPROPERTY_TYPE_GET)
        {
            // Configured raw bytes replace the node list built from filter.nodes.
            if (filter.nodesReply)
                return Reply(*filter.nodesReply, output, outputLength);
            return Reply(SimKs::MultipleItems(SimKs::Bytes(filter.nodes.data(), filter.nodes.size() * sizeof(GUID)),
                                              static_cast<ULONG>(filter.nodes.size())),
                         output, outputLength);
        }
        if (!IsEqualGUID(property.Set, KSPROPSETID_Pin) || property.Flags != KSPROPERTY_TYPE_GET)
            return Failure(STATUS_NOT_FOUND);
        if (inputLength < sizeof(KSP_PIN))
        {
            NoteMisuse("KSPROPSETID_Pin: request shorter than KSP_PIN");
            return Failure(STATUS_INVALID_PARAMETER);
        }
        const ULONG pinId = static_cast<const KSP_PIN*>(input)->PinId;

        // The pin count ignores the pin id, though the request still had to be KSP_PIN-sized
        // above.
        if (property.Id == KSPROPERTY_PIN_CTYPES)
        {
            if (filter.pinCountStatus != STATUS_SUCCESS)
                return Failure(filter.pinCountStatus);
            if (filter.pinCountReply)
                return Reply(*filter.pinCountReply, output, outputLength);
            return Reply(ValueBytes(static_cast<ULONG>(filter.pins.size())), output, outputLength);
        }
        if (pinId >= filter.pins.size())
            return Failure(STATUS_INVALID_PARAMETER);

        const SimKsPin& pin = filter.pins[pinId];
        // A pin's failing and reply tables override its default answers for that property id.
        auto failing = pin.failingProperties.find(property.Id);
        if (failing != pin.failingProperties.end())
            return Failure(failing->second);
        auto reply = pin.replies.find(property.Id);
        if (reply != pin.replies.end())
            return Reply(reply->second, output, outputLength);

        switch (property.Id)
        {
        case KSPROPERTY_PIN_COMMUNICATION:
            return Reply(ValueBytes(static_cast<ULONG>(pin.communication)), output, outputLength);
        case KSPROPERTY_PIN_DATAFLOW:
            return Reply(ValueBytes(static_cast<ULONG>(pin.dataFlow)), output, outputLength);
        case KSPROPERTY_PIN_CINSTANCES:
        case KSPROPERTY_PIN_GLOBALCINSTANCES:
        {
            KSPIN_CINSTANCES instances =
                property.Id == KSPROPERTY_PIN_CINSTANCES ? pin.instances : pin.globalInstances;
            // Whatever CurrentCount the configuration holds is replaced by the live count of open
            // instances of this pin.
            instances.CurrentCount = LiveInstances(filterIndex, pinId);
            return Reply(ValueBytes(instances), output, outputLength);
        }
        case KSPROPERTY_PIN_CATEGORY:
            return Reply(ValueBytes(pin.category), output, outputLength);
        case KSPROPERTY_PIN_NAME:
        {
            // A name longer than the buffer comes back cut, without its terminator.
            const std::vector<BYTE> name = SimKs::Bytes(pin.name.c_str(), (pin.name.size() + 1) * sizeof(wchar_t));
            // A name of "Out" is 8 bytes with its terminator; a 6-byte buffer receives the three
            // characters without terminator, success and information 6.
            if (outputLength == 0 || output == nullptr)
                return Reply(name, output, outputLength);
            Outcome outcome;
            outcome.information = static_cast<ULONG>(std::min<size_t>(outputLength, name.size()));
            std::memcpy(output, name.data(), outcome.information);
            return outcome;
        }
        case KSPROPERTY_PIN_INTERFACES:
            return Reply(IdentifierItems(pin.interfaces), output, outputLength);
        case KSPROPERTY_PIN_MEDIUMS:
            return Reply(IdentifierItems(pin.mediums), output, outputLength);
        case KSPROPERTY_PIN_DATARANGES:
        {
            // The configured range blobs go back to back in their order, with their count handed
            // to MultipleItems.
            std::vector<BYTE> ranges;
            for (const std::vector<BYTE>& range : pin.dataRanges)
                ranges.insert(ranges.end(), range.begin(), range.end());
            return Reply(SimKs::MultipleItems(ranges, static_cast<ULONG>(pin.dataRanges.size())), output,
                         outputLength);
        }
        default:
            return Failure(STATUS_NOT_FOUND);
        }
    }

    // Only the connection state is served on pins. A SET takes the new state from the output
    // buffer and changes nothing here: CompleteProperty applies it when the request completes, so
    // a pending SET leaves the pin as it was until then.
    Outcome PinProperty(PinState& pin, const KSPROPERTY& property, void* output, ULONG outputLength)
    {
        if (!IsEqualGUID(property.Set, KSPROPSETID_Connection) || property.Id != KSPROPERTY_CONNECTION_STATE)
            return Failure(STATUS_NOT_FOUND);
        if (property.Flags == KSPROPERTY_TYPE_GET)
            return Reply(ValueBytes(static_cast<ULONG>(pin.info.state)), output, outputLength);
        if (property.Flags != KSPROPERTY_TYPE_SET || output == nullptr || outputLength < sizeof(KSSTATE))
        {
            NoteMisuse("KSPROPERTY_CONNECTION_STATE: malformed request");
            return Failure(STATUS_INVALID_PARAMETER);
        }
        const ULONG state = *static_cast<const ULONG*>(output);
        // KSSTATE_RUN is the highest of the four states, so anything above it is not a state.
        if (state > KSSTATE_RUN)
            return Failure(STATUS_INVALID_PARAMETER);
        auto refusal = pin.refusals.find(static_cast<KSSTATE>(state));
        if (refusal != pin.refusals.end())
            return Failure(refusal->second.status, refusal->second.how);
        Outcome outcome;
        outcome.setsState = true;
        outcome.newState = static_cast<KSSTATE>(state);
        outcome.instance = pin.info.id;
        return outcome;
    }

    // Pending, Asap and Clocked requests are queued and report ERROR_IO_PENDING; Clocked is stored
    // as Asap, as property requests have no pacing. An error status completes at once without the
    // event; success and warnings are signalled, but only STATUS_SUCCESS returns TRUE.
    BOOL Finish(HANDLE handle, OVERLAPPED* overlapped, LPDWORD bytesReturned, const Outcome& outcome)
    {
        const SimCompletion how = outcome.how.value_or(SimCompletion::Immediate);
        if (how == SimCompletion::Pending || how == SimCompletion::Asap || how == SimCompletion::Clocked)
        {
            m_pendingProperties.push_back(
                {handle, overlapped, outcome, how == SimCompletion::Pending ? how : SimCompletion::Asap});
            WakeWorker(how != SimCompletion::Pending);
            SetLastError(ERROR_IO_PENDING);
            return FALSE;
        }
        // The byte count is written for each request completed at once, refused ones included.
        if (bytesReturned != nullptr)
            *bytesReturned = outcome.information;
        if (IsError(outcome.status))
        {
            // A request refused at once leaves the event alone.
            overlapped->Internal = static_cast<ULONG>(outcome.status);
            SetLastError(RtlNtStatusToDosError(outcome.status));
            return FALSE;
        }
        PendingProperty done{handle, overlapped, outcome, how};
        CompleteProperty(done);
        if (outcome.status == STATUS_SUCCESS)
            return TRUE;
        // A warning such as STATUS_BUFFER_OVERFLOW still signals the event with its byte count,
        // yet returns FALSE with the mapped error.
        SetLastError(RtlNtStatusToDosError(outcome.status));
        return FALSE;
    }

    // The state is applied before the event is raised, so a thread woken by the SET finds the pin
    // already in the new state.
    void CompleteProperty(const PendingProperty& request)
    {
        if (request.outcome.setsState && IsSuccess(request.outcome.status))
            ApplyState(m_pins[request.outcome.instance], request.outcome.newState);
        Signal(request.overlapped, request.outcome.status, request.outcome.information);
    }

    // Cancels matching pending property requests on the handle, or all of its requests when
    // overlapped is null, each signalled with STATUS_CANCELLED and no bytes.
    bool CancelProperties(HANDLE handle, OVERLAPPED* overlapped)
    {
        bool found = false;
        for (auto request = m_pendingProperties.begin(); request != m_pendingProperties.end();)
        {
            if (request->handle == handle && (overlapped == nullptr || request->overlapped == overlapped))
            {
                Signal(request->overlapped, STATUS_CANCELLED, 0);
                request = m_pendingProperties.erase(request);
                found = true;
            }
            else
                ++request;
        }
        return found;
    }

    // --- Pins and streams ---

    DWORD CheckAndCreatePin(SimKsPinCreation& creation, KSPIN_CONNECT* connect, HANDLE* pinHandle)
    {
        const auto* format = reinterpret_cast<const KSDATAFORMAT*>(reinterpret_cast<const BYTE*>(connect) +
                                                                   sizeof(KSPIN_CONNECT));
        const ULONG formatSize = format->FormatSize;
        // The lower bound makes the wave header readable and the upper bound limits what gets
        // copied below.
        if (formatSize < sizeof(KSDATAFORMAT) + sizeof(WAVEFORMATEX) || formatSize > kMaxFormatSize)
        {
            NoteMisuse("KsCreatePin: data format size out of range");
            return ERROR_INVALID_PARAMETER;
        }
        // The block is recorded before the remaining checks, so malformed blocks appear in
        // PinCreations too.
        creation.connect = SimKs::Bytes(connect, sizeof(KSPIN_CONNECT) + formatSize);

        const auto* wave = reinterpret_cast<const WAVEFORMATEX*>(format + 1);
        // A PCM format's cbSize is not counted, so PCM needs exactly sizeof(KSDATAFORMAT) +
        // sizeof(WAVEFORMATEX); other tags add cbSize.
        const size_t waveLength =
            wave->wFormatTag == WAVE_FORMAT_PCM ? sizeof(WAVEFORMATEX) : sizeof(WAVEFORMATEX) + wave->cbSize;
        // An extensible format needs cbSize of at least 22, the bytes WAVEFORMATEXTENSIBLE adds to
        // WAVEFORMATEX.
        const bool extensibleOk = wave->wFormatTag != WAVE_FORMAT_EXTENSIBLE ||
                                  wave->cbSize >= sizeof(WAVEFORMATEXTENSIBLE) - sizeof(WAVEFORMATEX);
        // A standard interface up to looped streaming, the any-instance standard medium and no
        // pin-to-pin connection are all the device takes.
        if (!IsEqualGUID(connect->Interface.Set, KSINTERFACESETID_Standard) ||
            connect->Interface.Id > KSINTERFACE_STANDARD_LOOPED_STREAMING ||
            !IsEqualGUID(connect->Medium.Set, KSMEDIUMSETID_Standard) ||
            connect->Medium.Id != KSMEDIUM_TYPE_ANYINSTANCE || connect->PinToHandle != nullptr ||
            formatSize != sizeof(KSDATAFORMAT) + waveLength || !extensibleOk)
        {
            NoteMisuse("KsCreatePin: malformed connect block");
            return ERROR_INVALID_PARAMETER;
        }

        const SimKsFilter& filter = m_config.filters[creation.filter];
        if (connect->PinId >= filter.pins.size())
            return RtlNtStatusToDosError(STATUS_INVALID_PARAMETER);
        const SimKsPin& pin = filter.pins[connect->PinId];

        if (pin.createResult != ERROR_SUCCESS)
        {
            // What a failed creation leaves behind is no handle.
            *pinHandle = reinterpret_cast<HANDLE>(static_cast<ULONG_PTR>(0xBAD0));
            return pin.createResult;
        }
        // A PossibleCount of 0 means no limit; with PossibleCount 1 and one instance open, a
        // second creation gets the mapped STATUS_INSUFFICIENT_RESOURCES.
        if (pin.instances.PossibleCount != 0 &&
            LiveInstances(creation.filter, connect->PinId) >= pin.instances.PossibleCount)
            return RtlNtStatusToDosError(STATUS_INSUFFICIENT_RESOURCES);

        // An extensible format names its subformat itself; other formats get one derived from the
        // tag by WaveFormatSubType.
        const GUID subFormat = wave->wFormatTag == WAVE_FORMAT_EXTENSIBLE
                                   ? reinterpret_cast<const WAVEFORMATEXTENSIBLE*>(wave)->SubFormat
                                   : WaveFormatSubType(wave->wFormatTag);
        // acceptAnyFormat skips the intersection, including the major format and specifier checks.
        const bool accepted =
            pin.acceptAnyFormat ||
            (IsEqualGUID(format->MajorFormat, KSDATAFORMAT_TYPE_AUDIO) &&
             IsEqualGUID(format->Specifier, KSDATAFORMAT_SPECIFIER_WAVEFORMATEX) &&
             std::any_of(pin.dataRanges.begin(), pin.dataRanges.end(),
                         [&](const std::vector<BYTE>& range) { return RangeAccepts(range, *wave, subFormat); }));
        if (!accepted)
            return RtlNtStatusToDosError(STATUS_NO_MATCH);

        // A new instance starts stopped, with the completion set last for all pins, and its id
        // equal to its future position in m_pins.
        PinState state;
        state.info.id = static_cast<int>(m_pins.size());
        state.info.filter = creation.filter;
        state.info.pinId = connect->PinId;
        state.info.open = true;
        state.info.state = KSSTATE_STOP;
        state.info.format = *wave;
        state.dataFlow = pin.dataFlow;
        state.how = m_streamCompletion;
        state.handle = NewHandle(Kind::Pin, state.info.id);
        creation.instance = state.info.id;
        *pinHandle = state.handle;
        m_pins.push_back(std::move(state));
        return ERROR_SUCCESS;
    }

    // Logs each transition, same-state ones included. Stopping cancels queued requests; running an
    // Immediate pin completes them; the clock is reset on each change, so Clocked pacing starts
    // again with the next packet.
    void ApplyState(PinState& pin, KSSTATE to)
    {
        if (!pin.info.open)
            return;
        m_stateLog.push_back({pin.info.id, pin.info.state, to});
        pin.info.state = to;
        pin.clockRunning = false;
        if (to == KSSTATE_STOP)
            CancelStreams(pin, nullptr);
        else if (to == KSSTATE_RUN && pin.how == SimCompletion::Immediate)
            CompleteQueued(pin, ~0UL);
        WakeWorker(SelfCompleting(pin));
    }

    BOOL Stream(PinState& pin, bool read, void* output, ULONG outputLength, OVERLAPPED* overlapped,
                LPDWORD bytesReturned)
    {
        // The output buffer holds the stream header, which the device reads and later writes back.
        auto* header = static_cast<KSSTREAM_HEADER*>(output);
        // The header's size is this word size's, as the kernel checks it.
        if (header == nullptr || outputLength != sizeof(KSSTREAM_HEADER) || header->Size != sizeof(KSSTREAM_HEADER))
            return Refuse(ERROR_INVALID_PARAMETER, "stream request: header size is not sizeof(KSSTREAM_HEADER)");
        // A write's DataUsed must fit its frame; a read's DataUsed is ignored, since completion
        // overwrites it.
        if (header->Data == nullptr || header->FrameExtent == 0 || (!read && header->DataUsed > header->FrameExtent))
            return Refuse(ERROR_INVALID_PARAMETER, "stream request: no data or data used beyond the frame");
        // A capture pin's data flows out, so it takes reads only, and a render pin writes only.
        if (read != (pin.dataFlow == KSPIN_DATAFLOW_OUT))
            return Refuse(ERROR_INVALID_FUNCTION, read ? "read from a render pin" : "write to a capture pin");

        NTSTATUS failure = STATUS_SUCCESS;
        // Scripted failures come before Fail and the stopped check; a pin in ACQUIRE or PAUSE
        // takes requests and queues them.
        if (pin.failNext != 0)
        {
            --pin.failNext;
            failure = pin.failStatus;
        }
        else if (pin.how == SimCompletion::Fail)
            failure = STATUS_UNSUCCESSFUL;
        else if (pin.info.state == KSSTATE_STOP)
            failure = STATUS_INVALID_DEVICE_STATE;
        // A refused submission returns the mapped error without touching the event or the queue.
        if (failure != STATUS_SUCCESS)
        {
            SetLastError(RtlNtStatusToDosError(failure));
            return FALSE;
        }

        StreamRequest request{overlapped, header, read};
        if (m_recordTiming)
            pin.info.arrivedAt.push_back(Nanoseconds(Clock::now()));
        // The empty-queue test keeps completions in submission order: nothing may overtake a
        // request already queued.
        if (pin.info.state == KSSTATE_RUN && pin.how == SimCompletion::Immediate && pin.queue.empty())
        {
            CompleteStream(pin, request, STATUS_SUCCESS);
            if (bytesReturned != nullptr)
                *bytesReturned = header->Size;
            return TRUE;
        }
        pin.queue.push_back(request);
        WakeWorker(SelfCompleting(pin));
        SetLastError(ERROR_IO_PENDING);
        return FALSE;
    }

    // A read fills the whole frame with the capture pattern and reports it all as used; a write
    // appends DataUsed bytes to the pin's rendered data. A cancelled read reports no data used,
    // and either direction counts as cancelled.
    void CompleteStream(PinState& pin, const StreamRequest& request, NTSTATUS status)
    {
        KSSTREAM_HEADER* header = request.header;
        ULONG_PTR information = 0;
        if (status == STATUS_SUCCESS)
        {
            auto* data = static_cast<BYTE*>(header->Data);
            if (request.read)
            {
                for (ULONG i = 0; i < header->FrameExtent; ++i)
                    data[i] = CapturePattern(pin.info.captured + i);
                pin.info.captured += header->FrameExtent;
                header->DataUsed = header->FrameExtent;
            }
            else
                pin.info.rendered.insert(pin.info.rendered.end(), data, data + header->DataUsed);
            ++pin.info.completed;
            // The byte count reported is the header's size, not the data length.
            information = header->Size;
        }
        else
        {
            if (request.read)
                header->DataUsed = 0;
            ++pin.info.cancelled;
        }
        // While the worker completes stream requests, the status is written now and the event
        // raised later, outside the lock; the completion time is then recorded when the event is
        // raised.
        if (m_deferSignals)
        {
            SetStatus(request.overlapped, status, information);
            m_deferredSignals.push_back({Untag(request.overlapped->hEvent), pin.info.id, status == STATUS_SUCCESS});
            return;
        }
        if (m_recordTiming && status == STATUS_SUCCESS)
            pin.info.completedAt.push_back(Nanoseconds(Clock::now()));
        Signal(request.overlapped, status, information);
    }

    // The worker's completions raise their events once it has let go of the
    // lock: under wine raising an event is a round trip to the wine server,
    // and the driver's next requests need the lock meanwhile. The driver
    // closes an event only after it was raised, so the handle stays good.
    // True when it let go of the lock: what it guards may have changed.
    bool RaiseDeferredSignals(std::unique_lock<SrwMutex>& lock)
    {
        // The flag is cleared first, so completions made after this point signal directly.
        m_deferSignals = false;
        if (m_deferredSignals.empty())
            return false;
        std::vector<DeferredSignal> signals;
        signals.swap(m_deferredSignals);
        std::vector<long long> raisedAt(signals.size());
        lock.unlock();
        for (size_t i = 0; i < signals.size(); ++i)
        {
            // Each time is taken just before its own SetEvent, the moment a waiter can first wake.
            raisedAt[i] = Nanoseconds(Clock::now());
            SetEvent(signals[i].event);
        }
        lock.lock();
        for (size_t i = 0; m_recordTiming && i < signals.size(); ++i)
        {
            // The instance index is still valid after relocking, since pin instances are never
            // removed from m_pins.
            if (signals[i].succeeded)
                m_pins[signals[i].instance].info.completedAt.push_back(raisedAt[i]);
        }
        return true;
    }

    // Completes up to count requests from the front of the queue; ~0UL stands for all of them.
    ULONG CompleteQueued(PinState& pin, ULONG count)
    {
        ULONG completed = 0;
        while (completed < count && !pin.queue.empty())
        {
            const StreamRequest request = pin.queue.front();
            pin.queue.pop_front();
            CompleteStream(pin, request, STATUS_SUCCESS);
            ++completed;
        }
        return completed;
    }

    // Cancels matching queued requests on the pin, or all of them when overlapped is null, in
    // queue order.
    bool CancelStreams(PinState& pin, OVERLAPPED* overlapped)
    {
        bool found = false;
        for (auto request = pin.queue.begin(); request != pin.queue.end();)
        {
            if (overlapped == nullptr || request->overlapped == overlapped)
            {
                CompleteStream(pin, *request, STATUS_CANCELLED);
                request = pin.queue.erase(request);
                found = true;
            }
            else
                ++request;
        }
        return found;
    }

    // A packet lasts FrameExtent / nBlockAlign frames at nSamplesPerSec: 1920 bytes of 16-bit
    // stereo is 480 frames, 10 ms at 48000 Hz. A format with zero block size or rate falls back to
    // 10 ms.
    static Clock::duration PacketDuration(const PinState& pin, const StreamRequest& request)
    {
        const WAVEFORMATEX& format = pin.info.format;
        if (format.nBlockAlign == 0 || format.nSamplesPerSec == 0)
            return std::chrono::milliseconds(10);
        const ULONGLONG frames = request.header->FrameExtent / format.nBlockAlign;
        return std::chrono::duration_cast<Clock::duration>(std::chrono::nanoseconds(
            static_cast<long long>(frames * 1000000000ULL / format.nSamplesPerSec)));
    }

    // Each pass completes Asap property requests, flushes running Asap pins and completes due
    // packets on Clocked pins, then raises the deferred events; if any were raised it passes
    // again, otherwise it waits for a wake-up, for the next due time or spins through the last
    // stretch.
    void WorkerLoop()
    {
        std::unique_lock<SrwMutex> lock(m_mutex);
        while (!m_stopping)
        {
            // Property requests are signalled directly under the lock, as m_deferSignals is set
            // only after this loop.
            for (auto request = m_pendingProperties.begin(); request != m_pendingProperties.end();)
            {
                if (request->how == SimCompletion::Asap)
                {
                    CompleteProperty(*request);
                    request = m_pendingProperties.erase(request);
                }
                else
                    ++request;
            }

            const Clock::time_point now = Clock::now();
            std::optional<Clock::time_point> next;
            m_deferSignals = true;
            for (PinState& pin : m_pins)
            {
                if (!pin.info.open || pin.info.state != KSSTATE_RUN)
                    continue;
                if (pin.how == SimCompletion::Asap)
                    CompleteQueued(pin, ~0UL);
                if (pin.how != SimCompletion::Clocked)
                    continue;
                // Pacing starts when a packet is waiting: the first falls due one packet duration
                // after now.
                if (!pin.clockRunning && !pin.queue.empty())
                {
                    pin.clockRunning = true;
                    pin.nextDue = now + PacketDuration(pin, pin.queue.front());
                }
                // A late worker catches up by completing each packet whose time has passed,
                // advancing by each packet's own duration so the schedule does not drift: 10 ms
                // packets started at 0 and checked at 25 ms complete those due at 10 and 20, with
                // 30 next.
                while (pin.clockRunning && pin.nextDue <= now)
                {
                    if (m_recordTiming)
                        pin.info.completedLate.push_back(Nanoseconds(Clock::now()) - Nanoseconds(pin.nextDue));
                    CompleteQueued(pin, 1);
                    if (pin.queue.empty())
                    {
                        // The device ran dry; it starts again with the next packet.
                        pin.clockRunning = false;
                        ++pin.info.underruns;
                    }
                    else
                        pin.nextDue += PacketDuration(pin, pin.queue.front());
                }
                // The soonest due time among clocked pins decides how long the worker waits.
                if (pin.clockRunning && (!next || pin.nextDue < *next))
                    next = pin.nextDue;
            }
            // Requests that came meanwhile found the worker busy, not waiting.
            if (RaiseDeferredSignals(lock))
                continue;

            // With nothing due, only a notify wakes the worker; a due time further than kSpinAhead
            // away is waited for up to kSpinAhead early, so a packet due in 7 ms means a wait of
            // about 5 ms.
            if (!next)
                m_wake.wait(lock);
            else if (*next - Clock::now() > kSpinAhead)
                m_wake.wait_until(lock, *next - kSpinAhead);
            else
            {
                // The system's timed waits end on whole milliseconds and
                // often later; a device that completed that late would
                // starve a driver that keeps up. The last stretch before a
                // packet is due is spent yielding instead.
                const Clock::time_point due = *next;
                // The lock is released while spinning so the driver's calls can go on; after
                // relocking the loop recomputes from fresh state.
                lock.unlock();
                for (Clock::time_point now = Clock::now(); now < due; now = Clock::now())
                {
                    // Giving the processor away this close to the due time
                    // may cost a whole time slice.
                    if (due - now > kSpinOnly)
                        SwitchToThread();
                    else
                        YieldProcessor();
                }
                lock.lock();
            }
        }
    }

    // Owned by SimulatedKsDevice and outlives this object, which it creates after the config and
    // destroys first.
    SimKsConfig& m_config;
    // Mutable so the const observers can take it too.
    mutable SrwMutex m_mutex;
    // Woken by WakeWorker and the destructor; the worker waits on it with m_mutex.
    SrwCondition m_wake;
    bool m_stopping = false;
    bool m_recordTiming = false;

    // An event whose raising was postponed, with the instance and outcome needed to record its
    // completion time.
    struct DeferredSignal
    {
        HANDLE event;
        int instance;
        bool succeeded;
    };
    bool m_deferSignals = false;  // only while the worker completes stream requests
    std::vector<DeferredSignal> m_deferredSignals;

    // Maps each live handle the device gave out to what it stands for; removing an entry is what
    // makes a handle unknown.
    std::map<HANDLE, HandleEntry> m_handles;
    std::map<int, InfoSet> m_infoSets;
    int m_nextInfoSet = 0;
    // A deque, so appending a new pin keeps references to existing PinState objects valid while
    // other code holds them.
    std::deque<PinState> m_pins;
    // Kept in arrival order, which decides the order in which CompletePropertyRequests and the
    // worker complete them.
    std::deque<PendingProperty> m_pendingProperties;
    std::deque<SimKsReply> m_replies;
    std::vector<FailingProperty> m_failing;
    // Completion for successful property requests that have none of their own.
    SimCompletion m_propertyCompletion = SimCompletion::Immediate;
    // Completion given to each pin created afterwards.
    SimCompletion m_streamCompletion = SimCompletion::Immediate;

    std::vector<std::string> m_misuse;
    SimKsCallCounts m_calls;
    std::vector<SimKsPropertyCall> m_propertyCalls;
    std::vector<SimKsStateChange> m_stateLog;
    std::vector<SimKsPinCreation> m_creations;

    // Started only by WakeWorker when some request needs it, and joined by the destructor.
    Win32Thread m_worker;
};

namespace
{
    // Set by the constructor and cleared by the destructor; the table's functions reach the one
    // live device through them.
    SimulatedKsDevice* s_device = nullptr;
    SimulatedKsDevice::Impl* s_impl = nullptr;

    SimulatedKsDevice::Impl& Device()
    {
        return *s_impl;
    }

    // Each Sim function has the signature of the call it stands in for and only forwards to the
    // live Impl.
    HDEVINFO WINAPI SimGetClassDevs(const GUID* category, PCWSTR enumerator, HWND window, DWORD flags)
    {
        return Device().GetClassDevs(category, enumerator, window, flags);
    }

    BOOL WINAPI SimEnumDeviceInterfaces(HDEVINFO set, PSP_DEVINFO_DATA deviceInfo, const GUID* category,
                                        DWORD index, PSP_DEVICE_INTERFACE_DATA data)
    {
        return Device().EnumDeviceInterfaces(set, deviceInfo, category, index, data);
    }

    BOOL WINAPI SimGetDeviceInterfaceDetail(HDEVINFO set, PSP_DEVICE_INTERFACE_DATA data,
                                            PSP_DEVICE_INTERFACE_DETAIL_DATA_W detail, DWORD detailSize,
                                            PDWORD requiredSize, PSP_DEVINFO_DATA deviceInfo)
    {
        return Device().GetDeviceInterfaceDetail(set, data, detail, detailSize, requiredSize, deviceInfo);
    }

    BOOL WINAPI SimGetDeviceInterfaceAlias(HDEVINFO set, PSP_DEVICE_INTERFACE_DATA data, const GUID* category,
                                           PSP_DEVICE_INTERFACE_DATA alias)
    {
        return Device().GetDeviceInterfaceAlias(set, data, category, alias);
    }

    BOOL WINAPI SimDestroyDeviceInfoList(HDEVINFO set)
    {
        return Device().DestroyDeviceInfoList(set);
    }

    HANDLE WINAPI SimCreateFile(LPCWSTR path, DWORD access, DWORD share, LPSECURITY_ATTRIBUTES security,
                                DWORD disposition, DWORD flags, HANDLE templateFile)
    {
        return Device().OpenFilter(path, access, share, security, disposition, flags, templateFile);
    }

    BOOL WINAPI SimDeviceIoControl(HANDLE handle, DWORD code, LPVOID input, DWORD inputLength, LPVOID output,
                                   DWORD outputLength, LPDWORD bytesReturned, LPOVERLAPPED overlapped)
    {
        return Device().DeviceIoControl(handle, code, input, inputLength, output, outputLength, bytesReturned,
                                        overlapped);
    }

    BOOL WINAPI SimCancelIoEx(HANDLE handle, LPOVERLAPPED overlapped)
    {
        return Device().CancelIoEx(handle, overlapped);
    }

    BOOL WINAPI SimCloseHandle(HANDLE handle)
    {
        return Device().CloseHandle(handle);
    }

    DWORD WINAPI SimKsCreatePin(HANDLE filter, KSPIN_CONNECT* connect, ACCESS_MASK access, HANDLE* pin)
    {
        return Device().CreatePin(filter, connect, access, pin);
    }

    KsCreatePinFunction SimLoadKsCreatePin()
    {
        return Device().LoadKsCreatePin();
    }

    // Aggregate initialization fills KsPlatform's members in declaration order, so these entries
    // must stay in that order.
    const KsPlatform s_simulatedPlatform = {
        &SimGetClassDevs,
        &SimEnumDeviceInterfaces,
        &SimGetDeviceInterfaceDetail,
        &SimGetDeviceInterfaceAlias,
        &SimDestroyDeviceInfoList,
        &SimCreateFile,
        &SimDeviceIoControl,
        &SimCancelIoEx,
        &SimCloseHandle,
        &SimLoadKsCreatePin,
    };
}

// The load is counted even when ksuser is configured as unavailable; a null function then tells
// the caller that KsCreatePin cannot be had.
KsCreatePinFunction SimulatedKsDevice::Impl::LoadKsCreatePin()
{
    CountKsCreatePinLoad();
    return KsUserAvailable() ? &SimKsCreatePin : nullptr;
}

// A second device aborts the process; the Impl and static pointers are in place before the table
// is installed, so a call through the table finds a device.
SimulatedKsDevice::SimulatedKsDevice()
{
    if (s_device != nullptr)
    {
        std::fprintf(stderr, "only one simulated kernel-streaming device may exist at a time\n");
        std::abort();
    }
    m_impl = std::make_unique<Impl>(m_config);
    s_device = this;
    s_impl = m_impl.get();
    KsPlatform::Replace(&s_simulatedPlatform);
}

// The table is removed first; m_impl is destroyed after this body, which stops the worker and
// closes the remaining handles.
SimulatedKsDevice::~SimulatedKsDevice()
{
    KsPlatform::Replace(nullptr);
    s_device = nullptr;
    s_impl = nullptr;
}

SimulatedKsDevice* SimulatedKsDevice::Current()
{
    return s_device;
}

// Adds one filter with one pin and an audio interface pointing at it, with a single active alias;
// info sets made before this call do not list the new interface.
void SimulatedKsDevice::AddAudioFilter(const std::wstring& path, const GUID& alias, const SimKsPin& pin)
{
    SimKsFilter filter;
    filter.pins.push_back(pin);
    m_config.filters.push_back(filter);
    SimKsInterface device;
    device.category = KSCATEGORY_AUDIO;
    device.path = path;
    device.aliases = {{alias, SPINT_ACTIVE}};
    device.filter = static_cast<int>(m_config.filters.size() - 1);
    m_config.interfaces.push_back(device);
}

void SimulatedKsDevice::SetPropertyCompletion(SimCompletion how) { m_impl->SetPropertyCompletion(how); }

void SimulatedKsDevice::FailProperty(const GUID& set, ULONG id, NTSTATUS status, SimCompletion how)
{
    m_impl->FailProperty(set, id, status, how);
}

void SimulatedKsDevice::QueuePropertyReply(const SimKsReply& reply) { m_impl->QueuePropertyReply(reply); }
// Applies to every open pin and to pins created later.
void SimulatedKsDevice::SetStreamCompletion(SimCompletion how) { m_impl->SetStreamCompletion(nullptr, how, true); }

void SimulatedKsDevice::SetStreamCompletion(HANDLE pin, SimCompletion how)
{
    m_impl->SetStreamCompletion(pin, how, false);
}

void SimulatedKsDevice::RecordStreamTiming(bool on) { m_impl->RecordStreamTiming(on); }

void SimulatedKsDevice::FailStreamRequests(HANDLE pin, ULONG count, NTSTATUS status)
{
    m_impl->FailStreamRequests(pin, count, status);
}

void SimulatedKsDevice::RefuseState(HANDLE pin, KSSTATE state, NTSTATUS status, SimCompletion how)
{
    m_impl->RefuseState(pin, state, status, how);
}

ULONG SimulatedKsDevice::CompletePropertyRequests(ULONG count) { return m_impl->CompletePropertyRequests(count); }

ULONG SimulatedKsDevice::CompleteStreamRequests(HANDLE pin, ULONG count)
{
    return m_impl->CompleteStreamRequests(pin, count);
}

ULONG SimulatedKsDevice::OpenHandles() const { return m_impl->OpenHandles(); }
ULONG SimulatedKsDevice::RequestsInFlight() const { return m_impl->RequestsInFlight(); }
std::vector<std::string> SimulatedKsDevice::Misuse() const { return m_impl->Misuse(); }
std::vector<std::string> SimulatedKsDevice::TakeMisuse() { return m_impl->TakeMisuse(); }
SimKsCallCounts SimulatedKsDevice::Calls() const { return m_impl->Calls(); }
std::vector<SimKsPropertyCall> SimulatedKsDevice::PropertyCalls() const { return m_impl->PropertyCalls(); }
std::vector<SimKsStateChange> SimulatedKsDevice::StateLog() const { return m_impl->StateLog(); }
std::vector<SimKsPinCreation> SimulatedKsDevice::PinCreations() const { return m_impl->PinCreations(); }
int SimulatedKsDevice::InstanceOf(HANDLE pin) const { return m_impl->InstanceOf(pin); }
HANDLE SimulatedKsDevice::PinHandle(int id) const { return m_impl->PinHandle(id); }

// Copies every instance and picks one; an id out of range gives a placeholder instance instead of
// failing.
SimKsPinInstance SimulatedKsDevice::Instance(int id) const
{
    const std::vector<SimKsPinInstance> instances = m_impl->Instances();
    if (id < 0 || id >= static_cast<int>(instances.size()))
        return SimKsPinInstance{-1, -1, 0, false, KSSTATE_STOP, {}, {}, 0, 0, 0, 0, 0, {}, {}, {}};
    return instances[id];
}

std::vector<SimKsPinInstance> SimulatedKsDevice::Instances() const { return m_impl->Instances(); }
