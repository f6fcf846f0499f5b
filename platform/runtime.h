// The runtime services the program body relies on: start-up of the modules,
// the application title, threads that run a function with one data object,
// pauses, the end of the program and number texts.
#pragma once

#include <cstdint>
#include <string>

// Sets up the runtime (the main thread joins a single-threaded COM apartment,
// for the shell), then the gadget toolkit with its Win32 driver (common
// control classes, default font, window class), before the first control is
// made. Main thread, once.
void InitialisePlatformModules();

void SetApplicationTitle(const std::wstring& title);
const std::wstring& ApplicationTitle();

// A thread started by the runtime. The record is kept (and registered) for the
// life of the process: nothing here releases it.
using TThreadEntry = const void* (*)(const void* data);

struct TThread {
    void* handle = nullptr;  // native thread handle, never closed
    unsigned long id = 0;
    TThreadEntry entry = nullptr;
    const void* data = nullptr;
    const void* result = nullptr;  // what the entry returned, once it has
    volatile long running = 0;     // 1 from before the entry runs until it returns

    // Starts entry(data) at once on a new thread with the default stack and
    // returns its record, or null when the system would not start the thread.
    // Main thread, after InitialisePlatformModules.
    static TThread* Create(TThreadEntry entry, const void* data);
};

// Pauses the calling thread; a negative count returns at once.
void Pause(int milliseconds);

// Runs the exit handlers and ends the process with the given code.
[[noreturn]] void ExitProgram(int code);

// Decimal digits, a minus sign first when negative; no separators.
std::wstring IntToText(int32_t value);
