// What the test-host build of the driver DLL adds to the driver: a simulated
// kernel-streaming device behind the DLL's own device seam, and the driver's
// time-outs. A test program loads this DLL like a host and drives the device
// through the pointer it gets here.

#include "engine/DriverTimeouts.h"
#include "simulated-devices/ks-device/SimulatedKsDevice.h"

#include <objbase.h>

#include <new>

namespace
{
    // The driver's own exports live in the core library; naming them here
    // brings them, and DllMain beside them, into this DLL.
    __attribute__((used)) const void* const s_driverExports[] = {
        reinterpret_cast<const void*>(&DllGetClassObject),
        reinterpret_cast<const void*>(&DllCanUnloadNow),
    };

    // Created and destroyed by the test program, never in DllMain: the
    // device's thread must be joined outside the loader lock.
    SimulatedKsDevice* s_device = nullptr;
}

// The device behind the seam, or null when one exists already.
extern "C" SimulatedKsDevice* SimHostCreateDevice()
{
    if (s_device != nullptr)
        return nullptr;
    s_device = new (std::nothrow) SimulatedKsDevice();
    return s_device;
}

extern "C" void SimHostDestroyDevice()
{
    delete s_device;
    s_device = nullptr;
}

extern "C" void SimHostSetTimeouts(DWORD packetWait, DWORD stopWait)
{
    DriverTimeouts::Set(packetWait, stopWait);
}
