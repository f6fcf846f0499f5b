#include "load_sampler.h"

#include <windows.h>

LibraryHandle SystemLibraryHandle = nullptr;
GetSystemTimesFunction GetSystemTimesEntry = nullptr;

uint64_t PreviousIdleTime = 0;
uint64_t PreviousKernelTime = 0;
uint64_t PreviousUserTime = 0;

SamplerKernelServices SamplerKernel = {::LoadLibraryA, ::GetProcAddress, ::FreeLibrary, ::Sleep};

namespace {

constexpr DWORD kSamplePauseMs = 20;

uint64_t ToUint64(const FILETIME& time)
{
    return (static_cast<uint64_t>(time.dwHighDateTime) << 32) | time.dwLowDateTime;
}

} // namespace

void LoadSystemTimesService()
{
    SystemLibraryHandle = SamplerKernel.loadLibrary("kernel32.dll");
    if (SystemLibraryHandle == nullptr)
        return;
    // The lookup hands back every export under one generic type; this one is
    // known by name to take three times. Going through void (*)(), the type the
    // compiler takes as matching every function, states that the cast is meant.
    GetSystemTimesEntry = reinterpret_cast<GetSystemTimesFunction>(reinterpret_cast<void (*)()>(
        SamplerKernel.getProcAddress(SystemLibraryHandle, "GetSystemTimes")));
    if (GetSystemTimesEntry != nullptr)
        return;
    (void)SamplerKernel.freeLibrary(SystemLibraryHandle);  // the reference we just took; nobody to tell
    SystemLibraryHandle = nullptr;
}

LibraryHandle EnsureSystemTimesService()
{
    if (SystemLibraryHandle == nullptr)
        LoadSystemTimesService();
    return SystemLibraryHandle;
}

uint64_t SampleProcessorLoad()
{
    if (GetSystemTimesEntry == nullptr)
        return 0;

    FILETIME idle{}, kernel{}, user{};
    if (GetSystemTimesEntry(&idle, &kernel, &user) == 0)
        return 0;  // no reading: the next good one measures from the last good one

    const uint64_t idleNow = ToUint64(idle);
    const uint64_t kernelNow = ToUint64(kernel);
    const uint64_t userNow = ToUint64(user);

    // All of it modulo 2^64; kernel time includes idle time.
    const uint64_t total = (kernelNow - PreviousKernelTime) + (userNow - PreviousUserTime);
    const uint64_t busy = total - (idleNow - PreviousIdleTime);

    uint64_t quotient = 0;
    if (total == 0)
        quotient = 0;
    else if (busy <= UINT64_MAX / 100)
        quotient = busy * 100 / total;
    else  // the product would wrap; the divisor is then large enough to scale down
        quotient = busy / (total / 100 == 0 ? 1 : total / 100);

    PreviousIdleTime = idleNow;
    PreviousKernelTime = kernelNow;
    PreviousUserTime = userNow;
    return quotient;
}

LoadSample ProcessorLoadPercent()
{
    if (SystemLibraryHandle == nullptr)
        LoadSystemTimesService();
    SamplerKernel.sleep(kSamplePauseMs);
    const uint64_t quotient = SampleProcessorLoad();
    return static_cast<int8_t>(static_cast<uint8_t>(quotient));
}
