// The system side of the toolkit: the message pump and the shell.
#pragma once

#include <string>

struct TWin32SystemDriver {
    // One non-blocking pass: dispatches every system message pending for the
    // calling thread, then returns. Events it produces go to the event queue.
    void Poll();

    // Hands an http:, https: or file: address (any letter case) to the shell
    // unchanged, so the user's default program opens it; other text is first
    // made into such an address. Returns once the shell has accepted or
    // refused; true when it accepted.
    bool OpenURL(const std::wstring& address);
};

extern TWin32SystemDriver SystemDriver;

// The shell's ShellExecuteW, replaceable by tests.
struct HINSTANCE__;
struct HWND__;
using ShellExecuteFunction = HINSTANCE__*(__stdcall*)(HWND__* window, const wchar_t* verb,
                                                      const wchar_t* file,
                                                      const wchar_t* parameters,
                                                      const wchar_t* directory, int show);
extern ShellExecuteFunction ShellExecuteEntry;
