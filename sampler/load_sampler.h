// The processor load sampler: finds the kernel's system-times service at run
// time (the program does not import it, so it starts on systems that lack it)
// and turns the idle, kernel and user times into a busy percentage.
//
// Main thread only: nothing here is locked, and samples must not overlap.
#pragma once

#include <cstdint>

struct HINSTANCE__;
struct _FILETIME;

using LibraryHandle = HINSTANCE__*;
using GetSystemTimesFunction = int(__stdcall*)(_FILETIME* idle, _FILETIME* kernel,
                                               _FILETIME* user);
using LoadSample = int32_t;

// Non-null exactly while the service is available; then the entry is the
// "GetSystemTimes" of that very library. Written only by the loading.
extern LibraryHandle SystemLibraryHandle;
extern GetSystemTimesFunction GetSystemTimesEntry;

// The readings of the previous good sample, in 100 ns units, summed over all
// processors. Zero at start, so the first sample covers the time since boot.
extern uint64_t PreviousIdleTime;
extern uint64_t PreviousKernelTime;
extern uint64_t PreviousUserTime;

// Loads "kernel32.dll" and looks up "GetSystemTimes" by name; gives the
// library back when the export is missing. Run only while the handle is null.
void LoadSystemTimesService();

// The handle, loading the service first if it is not loaded yet.
LibraryHandle EnsureSystemTimesService();

// Busy share of the processor time since the previous sample, in whole
// percent. 0 when there is nothing to measure: no service, a failed reading,
// or no time passed. The first two keep the previous readings, so the next
// good sample measures from the last good one; a reading with no time passed
// is a good one and replaces them.
uint64_t SampleProcessorLoad();

// Loads the service if needed, pauses the calling thread 20 ms, samples, and
// returns the low 8 bits of the quotient as a signed value.
LoadSample ProcessorLoadPercent();

// The kernel services the sampler calls, replaceable by tests.
struct SamplerKernelServices {
    LibraryHandle(__stdcall* loadLibrary)(const char* name);
    int(__stdcall* (__stdcall* getProcAddress)(LibraryHandle library, const char* name))();
    int(__stdcall* freeLibrary)(LibraryHandle library);
    void(__stdcall* sleep)(unsigned long milliseconds);
};
extern SamplerKernelServices SamplerKernel;
