// The streaming engine's turnaround under wine: a host streams through the
// test-host build of the driver (SiskinAsioSim.dll) while the simulated
// device completes one packet per real packet period. For every packet pair
// it reports the time from the pair's completion (or, when it completed
// while the thread still worked on the pair before, from that one's
// resubmission) to its resubmission with the host's callback taken out,
// split into the driver's part before the callback (waking up, copying the
// input) and after it (copying the output, submitting); how late the
// simulated device itself completed packets; and how often the device found
// no packet queued.
// Usage: siskin_turnaround_bench [--seconds S] [FRAMES...]   (default: 3 s, 64 frames)

#include "driver/Statistics.h"
#include "driver/host/AsioTestHost.h"
#include "simulated-devices/ks-device/SimulatedKsDevice.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace
{
    const wchar_t kDevicePath[] =
        L"\\\\?\\usb#vid_2b7e&pid_0a41&mi_00#7&2f1c3b4&0&0000#{6994ad04-93ef-11d0-a3cc-00a0c9223196}\\global";
    constexpr long kSampleRate = 44100;

    struct Run
    {
        long frames = 0;
        double seconds = 0;
        long switches = 0;
        Spread turnaround, beforeCallback, afterCallback, callback, deviceLate;
        ULONG starved = 0;
        long driverTooLate = 0;  // pairs the driver took longer over than the slack of two packet periods
        double realTime = 0;
        bool failed = false;
    };

    double Microseconds(long long nanoseconds)
    {
        return static_cast<double>(nanoseconds) / 1000.0;
    }

    Run Measure(long frames, double seconds)
    {
        Run run;
        run.frames = frames;
        SimulatedKsDevice* device = SimHost().CreateDevice();
        if (device == nullptr)
        {
            run.failed = true;
            return run;
        }
        device->SetStreamCompletion(SimCompletion::Clocked);
        device->RecordStreamTiming(true);
        SimKs::AddUsbAudioFunction(device->Config(), kDevicePath, SimKs::CapturePin(), SimKs::RenderPin());

        std::vector<SimKsPinInstance> pins;
        {
            AsioTestHost host;
            host.CopyInputsSwapped(true);
            if (!host.CreateDriver() || host->init(nullptr) != ASIOTrue ||
                host.CreateBuffers({{true, 0}, {true, 1}, {false, 0}, {false, 1}}, frames) != ASE_OK ||
                host->start() != ASE_OK)
            {
                run.failed = true;
            }
            else
            {
                // The time asked for, or as many switches as the host can log.
                // Sleeping rather than polling leaves the processor to the
                // threads being measured.
                const double loggable = (AsioTestHost::kRecordCapacity - 8) * static_cast<double>(frames) / kSampleRate;
                Sleep(static_cast<DWORD>(1000 * std::min(seconds, loggable)));
                host->stop();
                pins = device->Instances();
                run.switches = std::min(host.Switches(), AsioTestHost::kRecordCapacity);

                const SimKsPinInstance* capture = nullptr;
                const SimKsPinInstance* render = nullptr;
                for (const SimKsPinInstance& pin : pins)
                    (pin.pinId == 0 ? capture : render) = &pin;
                std::vector<double> turnaround, before, after, callback, late;
                long long previousBack = 0;
                for (long n = 0; capture != nullptr && render != nullptr; ++n)
                {
                    const long resubmission = n + 3;
                    if (resubmission >= run.switches || static_cast<size_t>(n) >= capture->completedAt.size() ||
                        static_cast<size_t>(n) >= render->completedAt.size() ||
                        static_cast<size_t>(resubmission) >= capture->arrivedAt.size() ||
                        static_cast<size_t>(resubmission) >= render->arrivedAt.size())
                        break;
                    const SwitchRecord record = host.Record(resubmission);
                    // A pair that completed while the thread still worked on
                    // the one before waits for it: that wait is not this
                    // pair's turnaround.
                    const long long done =
                        std::max({capture->completedAt[n], render->completedAt[n], previousBack});
                    const long long back = std::max(capture->arrivedAt[resubmission], render->arrivedAt[resubmission]);
                    previousBack = back;
                    const long long inHost = record.leftAt - record.enteredAt;
                    turnaround.push_back(Microseconds(back - done - inHost));
                    // Three pairs in flight: a pair resubmitted within two
                    // periods of its completion is queued before the device
                    // needs it.
                    if (static_cast<double>(back - done - inHost) > 2e9 * frames / kSampleRate)
                        ++run.driverTooLate;
                    before.push_back(Microseconds(record.enteredAt - done));
                    after.push_back(Microseconds(back - record.leftAt));
                    callback.push_back(Microseconds(inHost));
                }
                for (const SimKsPinInstance* pin : {capture, render})
                {
                    if (pin == nullptr)
                        continue;
                    for (long long l : pin->completedLate)
                        late.push_back(Microseconds(l));
                    run.starved += pin->underruns;
                }
                run.turnaround = SpreadOf(turnaround);
                run.beforeCallback = SpreadOf(before);
                run.afterCallback = SpreadOf(after);
                run.callback = SpreadOf(callback);
                run.deviceLate = SpreadOf(late);
                if (capture != nullptr && capture->completedAt.size() > 1)
                {
                    run.seconds = static_cast<double>(capture->completedAt.back() - capture->completedAt.front()) / 1e9;
                    const double streamed = static_cast<double>(capture->completedAt.size() - 1) * frames;
                    run.realTime = streamed / (run.seconds * kSampleRate);
                }
                host->disposeBuffers();
            }
        }
        SimHost().DestroyDevice();
        return run;
    }

    void PrintSpread(const char* name, const Spread& spread)
    {
        std::printf("  %-44s p50 %8.1f  p99 %8.1f  max %8.1f us  (%zu)\n", name, spread.p50, spread.p99, spread.max,
                    spread.count);
    }
}

int main(int argc, char** argv)
{
    double seconds = 3;
    std::vector<long> sizes;
    for (int i = 1; i < argc; ++i)
    {
        if (std::strcmp(argv[i], "--seconds") == 0 && i + 1 < argc)
            seconds = std::atof(argv[++i]);
        else
            sizes.push_back(std::atol(argv[i]));
    }
    if (sizes.empty())
        sizes.push_back(64);
    if (!SimHost().IsComplete())
    {
        std::fprintf(stderr, "SiskinAsioSim.dll was not found beside the program\n");
        return 1;
    }

    bool failed = false;
    for (long frames : sizes)
    {
        const Run run = Measure(frames, seconds);
        if (run.failed)
        {
            std::fprintf(stderr, "%ld frames: the driver did not stream\n", frames);
            failed = true;
            continue;
        }
        std::printf("%ld frames (packet period %.2f ms), %ld switches in %.2f s, %.3f of real time\n", frames,
                    1000.0 * frames / kSampleRate, run.switches, run.seconds, run.realTime);
        PrintSpread("turnaround, host's callback excluded", run.turnaround);
        PrintSpread("  completion to callback (wake, input copy)", run.beforeCallback);
        PrintSpread("  callback to resubmission (output, submit)", run.afterCallback);
        PrintSpread("host's callback", run.callback);
        PrintSpread("simulated device: completion after due time", run.deviceLate);
        std::printf("  device found no packet queued: %lu times; pairs the driver alone kept longer than two periods: %ld\n",
                    static_cast<unsigned long>(run.starved), run.driverTooLate);
    }
    return failed ? 1 : 0;
}
