/*
 * Drives another Windows program from outside and records what it shows: starts it, finds its
 * window and controls, reads texts, progress and resources, and sends it clicks and close
 * requests. StartProgram comes first and EndProgram last, because the handles in Program serve the
 * calls between them. WaitForProgramWindow fills in the window, FindResultControls picks the
 * controls out of it, and Observe takes samples of these until a condition holds. ReadBarFills
 * then turns the captured bar pixels into fill levels, and FirstTime dates a change from the
 * samples. Functions that can fail return false, null or an empty result.
 */
#include "probe.h"

#include <commctrl.h>
#include <psapi.h>

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cwctype>

const wchar_t kWindowTitle[] = L"Tamsolvine V6.1 Beta (12 Core Max - 6 + 6)";
const wchar_t kStatusText[] =
    L"    Code Tamsolvine  -  Beta Tamsolvine  -  tamsolvine.example ";
// Placeholder by which FindResultControls recognises the two count labels, so it has to run while
// both still show it.
const wchar_t kUnknownCount[] = L"???";
const wchar_t kExpectedCount[] = L"175244";

namespace {

// Text beyond 1023 characters is cut off, since vsnprintf stops at the buffer size and still
// terminates the string.
std::string Format(const char* format, ...)
{
    char buffer[1024];
    va_list args;
    va_start(args, format);
    vsnprintf(buffer, sizeof buffer, format, args);
    va_end(args);
    return buffer;
}

// Works on its own copy, one wchar_t at a time, so the length never changes. Used wherever names
// are compared without regard to case.
std::wstring Lower(std::wstring text)
{
    for (wchar_t& c : text)
        c = static_cast<wchar_t>(std::towlower(c));
    return text;
}

// Carries the process to look for into the EnumWindows callback and the results back out of it.
struct WindowSearch {
    DWORD processId;
    std::vector<HWND> found; // visible, with the exact title
    int visibleCount;        // every visible top-level window of the process
};

// Returns TRUE on every path, because FALSE would stop the enumeration: the callers need the full
// count and must notice a second window with the same title.
BOOL CALLBACK CollectProgramWindows(HWND hwnd, LPARAM param)
{
    WindowSearch* search = reinterpret_cast<WindowSearch*>(param);
    DWORD pid = 0;
    GetWindowThreadProcessId(hwnd, &pid);
    if (pid != search->processId || !IsWindowVisible(hwnd))
        return TRUE;
    ++search->visibleCount;
    if (TextOf(hwnd) == kWindowTitle)
        search->found.push_back(hwnd);
    return TRUE;
}

WindowSearch SearchWindows(DWORD processId)
{
    WindowSearch search{processId, {}, 0};
    // EnumWindows returns only after the last callback, so passing the address of a local variable
    // is sound.
    EnumWindows(CollectProgramWindows, reinterpret_cast<LPARAM>(&search));
    return search;
}

} // namespace

// Z: is the drive that Wine maps to the Unix root by default. "/home/a/b.exe" becomes
// "Z:\home\a\b.exe", while a relative "a/b.exe" gets no drive and becomes "a\b.exe".
std::wstring WindowsPathFromUnix(const std::string& unixPath)
{
    std::wstring path = Widen(unixPath);
    if (!path.empty() && path[0] == L'/')
        path = L"Z:" + path;
    std::replace(path.begin(), path.end(), L'/', L'\\');
    return path;
}

std::wstring Widen(const std::string& text)
{
    // The conversion call treats a length of zero as an error, so empty text is answered here.
    if (text.empty())
        return {};
    // The first call only measures, the second converts. As the length is passed explicitly, no
    // terminator is counted and n is exactly the length of the result.
    int n = MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
    std::wstring wide(n, L'\0');
    MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), &wide[0], n);
    return wide;
}

std::string Narrow(const std::wstring& text)
{
    if (text.empty())
        return {};
    int n = WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0,
                                nullptr, nullptr);
    std::string narrow(n, '\0');
    WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), &narrow[0], n,
                        nullptr, nullptr);
    return narrow;
}

double NowMs()
{
    // The frequency does not change while the system runs, so it is read once, on the first call.
    // Only differences between two results mean anything: 5,000,000 ticks apart at 10,000,000
    // ticks per second is 500 ms.
    static LARGE_INTEGER frequency = [] {
        LARGE_INTEGER f;
        QueryPerformanceFrequency(&f);
        return f;
    }();
    LARGE_INTEGER now;
    QueryPerformanceCounter(&now);
    return static_cast<double>(now.QuadPart) * 1000.0 / static_cast<double>(frequency.QuadPart);
}

// An affinity of 0 means no restriction. On success the process and thread handles belong to
// *program until EndProgram closes them; on failure *program holds none and *why says what went
// wrong.
bool StartProgram(const std::wstring& exe, DWORD_PTR affinity, Program* program, std::string* why)
{
    *program = Program();
    // The quotes keep a path with spaces together as the first argument. The string must be a
    // writable local, because CreateProcessW may modify the command line it is given.
    std::wstring commandLine = L"\"" + exe + L"\"";
    STARTUPINFOW startup = {};
    startup.cb = sizeof startup;
    // With a restriction the program starts suspended, so none of its own code runs, or counts
    // processors, before the mask is in place.
    const DWORD flags = affinity ? CREATE_SUSPENDED : 0;
    if (!CreateProcessW(exe.c_str(), &commandLine[0], nullptr, nullptr, FALSE, flags, nullptr,
                        nullptr, &startup, &program->process)) {
        *why = Format("could not start %s (error %lu)", Narrow(exe).c_str(), GetLastError());
        program->process = PROCESS_INFORMATION();
        return false;
    }
    if (affinity) {
        DWORD_PTR processMask = 0, systemMask = 0;
        // The mask is read back and must match exactly: a successful set alone does not show that
        // the process really has these processors.
        const bool set = SetProcessAffinityMask(program->process.hProcess, affinity) &&
                         GetProcessAffinityMask(program->process.hProcess, &processMask, &systemMask) &&
                         processMask == affinity;
        if (!set) {
            *why = Format("could not restrict the program to processors 0x%lx (it has 0x%lx)",
                          static_cast<unsigned long>(affinity), static_cast<unsigned long>(processMask));
            EndProgram(program);
            return false;
        }
        ResumeThread(program->process.hThread);
    }
    return true;
}

// A process handle becomes signalled when the process ends, so a wait of 0 ms that times out means
// it is still running. Without a handle the answer is false.
bool IsRunning(const Program& program)
{
    return program.process.hProcess &&
           WaitForSingleObject(program.process.hProcess, 0) == WAIT_TIMEOUT;
}

// Writes *exitCode only if the process ended in time. The handles stay open either way, so
// EndProgram is still due afterwards.
bool WaitForExit(Program* program, DWORD timeoutMs, DWORD* exitCode)
{
    if (WaitForSingleObject(program->process.hProcess, timeoutMs) != WAIT_OBJECT_0)
        return false;
    GetExitCodeProcess(program->process.hProcess, exitCode);
    return true;
}

void EndProgram(Program* program)
{
    if (IsRunning(*program)) {
        TerminateProcess(program->process.hProcess, 99);
        // TerminateProcess only starts the end, so this waits up to 10 seconds for it to complete
        // before the handles are closed. The reset below then drops the closed handles, so that
        // they are not used or closed again.
        WaitForSingleObject(program->process.hProcess, 10000);
    }
    if (program->process.hThread)
        CloseHandle(program->process.hThread);
    if (program->process.hProcess)
        CloseHandle(program->process.hProcess);
    *program = Program();
}

// Gives null both for no match and for several, so a caller never gets an arbitrary one of two
// windows.
HWND FindProgramWindow(DWORD processId)
{
    const WindowSearch search = SearchWindows(processId);
    return search.found.size() == 1 ? search.found[0] : nullptr;
}

int CountVisibleTopLevelWindows(DWORD processId)
{
    return SearchWindows(processId).visibleCount;
}

// Looks about every 10 ms until exactly one titled window has kept the same number of children for
// settleMs. If the count goes to 5 at 40 ms and to 9 at 60 ms and then stays, success comes at the
// first look from 310 ms on.
bool WaitForProgramWindow(Program* program, DWORD timeoutMs, std::string* why)
{
    // The children come one by one after the frame, and a window can be
    // shown before its last child exists: the set counts as built once it
    // has stayed the same for a while.
    const double settleMs = 250;
    const double start = NowMs();
    size_t lastChildCount = 0;
    double stableSince = 0;
    for (;;) {
        // Checked before the windows, so an early end is reported with its exit code and not as a
        // timeout.
        if (!IsRunning(*program)) {
            DWORD code = 0;
            GetExitCodeProcess(program->process.hProcess, &code);
            *why = Format("the program ended (exit code %lu) before its window was there", code);
            return false;
        }
        WindowSearch search = SearchWindows(program->process.dwProcessId);
        if (search.found.size() > 1) {
            *why = Format("the program shows %u windows titled like the main one",
                          static_cast<unsigned>(search.found.size()));
            return false;
        }
        if (search.found.size() == 1) {
            program->window = search.found[0];
            const size_t children = ListControls(program->window).size();
            // Each change restarts the settling time. As the count starts at 0, a window without
            // children never gets a start time, and the test for children > 0 below keeps it from
            // passing as built.
            if (children != lastChildCount) {
                lastChildCount = children;
                stableSince = NowMs();
            } else if (children > 0 && NowMs() - stableSince >= settleMs) {
                return true;
            }
        }
        if (NowMs() - start > timeoutMs) {
            *why = Format("gave up after %lu ms waiting for a visible window titled \"%s\" of process %lu "
                          "with its controls (windows with that title: %u, children: %u)",
                          timeoutMs, Narrow(kWindowTitle).c_str(), program->process.dwProcessId,
                          static_cast<unsigned>(search.found.size()), static_cast<unsigned>(lastChildCount));
            return false;
        }
        Sleep(10);
    }
}

std::wstring ClassOf(HWND hwnd)
{
    wchar_t name[256] = {};
    GetClassNameW(hwnd, name, 256);
    return name;
}

std::wstring TextOf(HWND hwnd)
{
    // For another process's window this reads the text the window manager
    // keeps: no message is sent, so it works while the program is busy.
    wchar_t text[1024] = {};
    // Cuts the text at 1023 characters. A failed call leaves the zeroed buffer, so it looks the
    // same as an empty title.
    GetWindowTextW(hwnd, text, 1024);
    return text;
}

// Windows does not distinguish case in class names: a control created as "STATIC" can report
// itself as "Static".
bool SameClass(const std::wstring& a, const wchar_t* b)
{
    return Lower(a) == Lower(b);
}

Control DescribeControl(HWND parent, HWND child)
{
    Control c;
    c.hwnd = child;
    c.className = ClassOf(child);
    c.text = TextOf(child);
    RECT screen = {};
    GetWindowRect(child, &screen);
    POINT origin = {0, 0};
    ClientToScreen(parent, &origin);
    // Turns screen coordinates into ones relative to the parent's client area, so they do not
    // change when the window is moved. With the client origin at (108, 130), a child at screen
    // position (120, 150) gets left 12 and top 20.
    c.rect = {screen.left - origin.x, screen.top - origin.y, screen.right - origin.x,
              screen.bottom - origin.y};
    c.style = GetWindowLongW(child, GWL_STYLE);
    c.exStyle = GetWindowLongW(child, GWL_EXSTYLE);
    c.id = GetWindowLongW(child, GWL_ID);
    c.enabled = IsWindowEnabled(child) != FALSE;
    c.visible = IsWindowVisible(child) != FALSE;
    return c;
}

// Lists direct children only, not their children, in Z order from the top. That order need not
// match the positions on screen.
std::vector<Control> ListControls(HWND window)
{
    std::vector<Control> controls;
    for (HWND child = GetWindow(window, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT))
        controls.push_back(DescribeControl(window, child));
    return controls;
}

// The class is compared without case, the text exactly. If several controls match, the first in Z
// order is returned.
HWND FindControl(HWND window, const wchar_t* className, const wchar_t* text)
{
    for (const Control& c : ListControls(window))
        if (SameClass(c.className, className) && c.text == text)
            return c.hwnd;
    return nullptr;
}

// Asks the control itself, unlike TextOf, so the program has to be handling messages. WM_GETTEXT
// is a system message whose buffer Windows carries across processes, which is why a local buffer
// will do. *text is left alone on failure.
bool AskText(HWND hwnd, DWORD timeoutMs, std::wstring* text)
{
    wchar_t buffer[1024] = {};
    DWORD_PTR length = 0;
    if (!SendMessageTimeoutW(hwnd, WM_GETTEXT, 1024, reinterpret_cast<LPARAM>(buffer),
                             SMTO_ABORTIFHUNG, timeoutMs, &length))
        return false;
    *text = buffer;
    return true;
}

bool AskProgressPos(HWND bar, DWORD timeoutMs, int* pos)
{
    DWORD_PTR result = 0;
    if (!SendMessageTimeoutW(bar, PBM_GETPOS, 0, 0, SMTO_ABORTIFHUNG, timeoutMs, &result))
        return false;
    *pos = static_cast<int>(result);
    return true;
}

// Sends one request that can stay waiting for the whole timeout, whereas WaitProgressPos keeps
// sending short ones.
bool AskProgressPosOnce(HWND bar, DWORD timeoutMs, int* pos)
{
    // Not SMTO_ABORTIFHUNG: a program that pumps no messages for seconds
    // counts as hung, and the request would be given up on.
    DWORD_PTR result = 0;
    if (!SendMessageTimeoutW(bar, PBM_GETPOS, 0, 0, SMTO_NORMAL, timeoutMs, &result))
        return false;
    *pos = static_cast<int>(result);
    return true;
}

bool AskProgressRange(HWND bar, DWORD timeoutMs, int* low, int* high)
{
    DWORD_PTR lowResult = 0, highResult = 0;
    // PBM_GETRANGE returns the low limit for TRUE and the high limit for FALSE. Both answers must
    // arrive before either output is written, so a caller never gets half a range.
    if (!SendMessageTimeoutW(bar, PBM_GETRANGE, TRUE, 0, SMTO_ABORTIFHUNG, timeoutMs, &lowResult) ||
        !SendMessageTimeoutW(bar, PBM_GETRANGE, FALSE, 0, SMTO_ABORTIFHUNG, timeoutMs, &highResult))
        return false;
    *low = static_cast<int>(lowResult);
    *high = static_cast<int>(highResult);
    return true;
}

// Windows does not translate pointers in messages from WM_USER upwards, such as SB_GETTEXTW, so a
// buffer address of this process would mean nothing to the status bar.
bool AskStatusText(const Program& program, HWND statusBar, DWORD timeoutMs, std::wstring* text)
{
    // SB_GETTEXTW writes into a buffer of the program's own: it is made
    // there, and read back from there.
    DWORD_PTR lengthResult = 0;
    if (!SendMessageTimeoutW(statusBar, SB_GETTEXTLENGTHW, 0, 0, SMTO_ABORTIFHUNG, timeoutMs,
                             &lengthResult))
        return false;
    // The low word is the length in characters, the high word a drawing style. A length of 10
    // needs (10 + 1) * 2 = 22 bytes with the terminator.
    const size_t length = LOWORD(lengthResult);
    const size_t bytes = (length + 1) * sizeof(wchar_t);
    HANDLE process = program.process.hProcess;
    void* remote = VirtualAllocEx(process, nullptr, bytes, MEM_COMMIT | MEM_RESERVE, PAGE_READWRITE);
    if (!remote)
        return false;
    DWORD_PTR result = 0;
    // It has just answered, so it pumps: a longer wait is safe here. Should
    // it still not answer, the buffer is left to it, because the request
    // stays queued and would write there later.
    if (!SendMessageTimeoutW(statusBar, SB_GETTEXTW, 0, reinterpret_cast<LPARAM>(remote),
                             SMTO_ABORTIFHUNG, 5000, &result))
        return false;
    std::wstring buffer(length + 1, L'\0');
    SIZE_T read = 0;
    const bool ok = ReadProcessMemory(process, remote, &buffer[0], bytes, &read) && read == bytes;
    VirtualFreeEx(process, remote, 0, MEM_RELEASE);
    if (!ok)
        return false;
    // Drops the terminator, and also the unused end if the text became shorter between the two
    // requests.
    buffer.resize(std::min<size_t>(LOWORD(result), length));
    *text = buffer;
    return true;
}

// Tries at least once, even with a timeout of 0. Each try waits up to 50 ms and is followed by a
// pause of 20 ms, so the end can come somewhat after timeoutMs.
bool WaitProgressPos(HWND bar, DWORD timeoutMs, int* pos)
{
    const double start = NowMs();
    do {
        if (AskProgressPos(bar, 50, pos))
            return true;
        Sleep(20);
    } while (NowMs() - start < timeoutMs);
    return false;
}

// The 50 ms per try limit only the request for the length. Once that is answered, fetching the
// text may take up to 5 seconds more, so this can run well past timeoutMs.
bool WaitStatusText(const Program& program, HWND statusBar, DWORD timeoutMs, std::wstring* text)
{
    const double start = NowMs();
    do {
        if (AskStatusText(program, statusBar, 50, text))
            return true;
        Sleep(20);
    } while (NowMs() - start < timeoutMs);
    return false;
}

const char* CloseRequestName(CloseRequest request)
{
    switch (request) {
    case kCloseMessage: return "WM_CLOSE";
    case kCloseSysCommand: return "WM_SYSCOMMAND SC_CLOSE";
    case kCloseAltF4Posted: return "Alt+F4 posted";
    case kCloseAltF4Typed: return "Alt+F4 typed";
    }
    return "?";
}

namespace {

// Fills in the scan code beside the virtual key, for programs that look at the scan code of a key
// message.
INPUT KeyInput(WORD key, bool up)
{
    INPUT input = {};
    input.type = INPUT_KEYBOARD;
    input.ki.wVk = key;
    input.ki.wScan = static_cast<WORD>(MapVirtualKeyW(key, MAPVK_VK_TO_VSC));
    input.ki.dwFlags = up ? KEYEVENTF_KEYUP : 0;
    return input;
}

} // namespace

// True means only that the request was queued or typed. Whether the window closes is for the
// program to decide, and WaitForExit can tell.
bool RequestClose(HWND window, CloseRequest request)
{
    switch (request) {
    case kCloseMessage:
        return PostMessageW(window, WM_CLOSE, 0, 0) != FALSE;
    case kCloseSysCommand:
        return PostMessageW(window, WM_SYSCOMMAND, SC_CLOSE, 0) != FALSE;
    case kCloseAltF4Posted: {
        // Bit 29: Alt is held. Bits 30 and 31 on the release: it was down, going up.
        const LPARAM scan = static_cast<LPARAM>(MapVirtualKeyW(VK_F4, MAPVK_VK_TO_VSC)) << 16;
        // The low word is a repeat count of 1, and the scan code sits from bit 16. With scan code
        // 0x3E for F4 the press carries 0x203E0001 and the release 0xE03E0001.
        return PostMessageW(window, WM_SYSKEYDOWN, VK_F4, scan | 0x20000000 | 1) &&
               PostMessageW(window, WM_SYSKEYUP, VK_F4, scan | 0xE0000000 | 1);
    }
    case kCloseAltF4Typed: {
        // Typed keys go to whichever window is in front, so without this Alt+F4 could close a
        // different program.
        if (!BringForward(window, 5000))
            return false;
        INPUT keys[4] = {KeyInput(VK_MENU, false), KeyInput(VK_F4, false), KeyInput(VK_F4, true),
                         KeyInput(VK_MENU, true)};
        return SendInput(4, keys, sizeof(INPUT)) == 4;
    }
    }
    return false;
}

// Posted, not sent, so the call returns at once even if the program is busy or its click handler
// runs for long.
bool PressButton(HWND button)
{
    return PostMessageW(button, BM_CLICK, 0, 0) != FALSE;
}

// A real click with the mouse, which moves the user's cursor and lands on whatever window is on
// top at the control's centre. An edge at 100 and one at 180 give x = 140.
bool ClickAt(HWND control)
{
    RECT r = {};
    if (!GetWindowRect(control, &r))
        return false;
    if (!SetCursorPos((r.left + r.right) / 2, (r.top + r.bottom) / 2))
        return false;
    INPUT click[2] = {};
    click[0].type = click[1].type = INPUT_MOUSE;
    click[0].mi.dwFlags = MOUSEEVENTF_LEFTDOWN;
    click[1].mi.dwFlags = MOUSEEVENTF_LEFTUP;
    return SendInput(2, click, sizeof(INPUT)) == 2;
}

bool BringForward(HWND window, DWORD timeoutMs)
{
    const double start = NowMs();
    do {
        // Windows may refuse to change the foreground window, so the outcome is judged by asking
        // which window is in front, and the request is repeated every 20 ms.
        SetForegroundWindow(window);
        if (GetForegroundWindow() == window)
            return true;
        Sleep(20);
    } while (NowMs() - start < timeoutMs);
    return false;
}

// SWP_ASYNCWINDOWPOS hands the move to the window's own thread without waiting for it, so a busy
// program does not block the caller. The window may therefore still be at its old place on return.
bool MoveWindowTo(HWND window, int x, int y)
{
    return SetWindowPos(window, nullptr, x, y, 0, 0,
                        SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE | SWP_ASYNCWINDOWPOS) != FALSE;
}

// Returns full paths in lower case. There can be several, since one process can load DLLs of the
// same name from different directories. An empty list also stands for a failed enumeration.
std::vector<std::wstring> LoadedModulePaths(HANDLE process, const wchar_t* name)
{
    std::vector<std::wstring> paths;
    HMODULE modules[1024];
    DWORD needed = 0;
    if (!EnumProcessModules(process, modules, sizeof modules, &needed))
        return paths;
    const std::wstring wanted = Lower(name);
    // needed is the size in bytes for all modules and can exceed the array, so the loop stops at
    // the 1024 entries that there is room for.
    for (DWORD i = 0; i < std::min<DWORD>(needed / sizeof(HMODULE), 1024); ++i) {
        wchar_t path[MAX_PATH * 2] = {};
        if (!GetModuleFileNameExW(process, modules[i], path, MAX_PATH * 2))
            continue;
        const std::wstring lower = Lower(path);
        const size_t slash = lower.find_last_of(L"\\/");
        // Compares only the file name after the last slash, or the whole text if there is none, so
        // "comctl32.dll" does not match "mycomctl32.dll".
        if (lower.substr(slash == std::wstring::npos ? 0 : slash + 1) == wanted)
            paths.push_back(lower);
    }
    return paths;
}

// Expects a path already in lower case, as LoadedModulePaths returns it.
bool IsCommonControls6Path(const std::wstring& lowerPath)
{
    // e.g. c:\windows\winsxs\x86_microsoft.windows.common-controls_6595b64144ccf1df_6.0.2600.2982_none_deadbeef\comctl32.dll
    const size_t sxs = lowerPath.find(L"\\winsxs\\");
    if (sxs == std::wstring::npos)
        return false;
    const size_t assembly = lowerPath.find(L"microsoft.windows.common-controls_", sxs);
    if (assembly == std::wstring::npos)
        return false;
    const size_t version = lowerPath.find(L"_6.0.", assembly);
    // "\winsxs\" has 8 characters, so sxs + 8 is where the assembly's directory name begins. The
    // version must come before the next backslash, that is, within that name and not further down
    // the path.
    return version != std::wstring::npos && lowerPath.find(L'\\', sxs + 8) > version;
}

// found is set only after the fixed version block has been checked. A missing description does not
// undo it.
FileVersion ReadFileVersion(const std::wstring& file)
{
    FileVersion v;
    DWORD ignored = 0;
    const DWORD size = GetFileVersionInfoSizeW(file.c_str(), &ignored);
    if (!size)
        return v;
    // VerQueryValueW returns pointers into this buffer, so whatever is kept has to be copied out
    // before the function ends.
    std::vector<BYTE> data(size);
    if (!GetFileVersionInfoW(file.c_str(), 0, size, data.data()))
        return v;
    VS_FIXEDFILEINFO* fixed = nullptr;
    UINT length = 0;
    if (!VerQueryValueW(data.data(), L"\\", reinterpret_cast<void**>(&fixed), &length) ||
        length < sizeof *fixed || fixed->dwSignature != 0xFEEF04BD)
        return v;
    v.found = true;
    // Each 32-bit value packs two parts of the version: 0x00060001 gives 6 and 1.
    v.file[0] = HIWORD(fixed->dwFileVersionMS);
    v.file[1] = LOWORD(fixed->dwFileVersionMS);
    v.file[2] = HIWORD(fixed->dwFileVersionLS);
    v.file[3] = LOWORD(fixed->dwFileVersionLS);
    v.product[0] = HIWORD(fixed->dwProductVersionMS);
    v.product[1] = LOWORD(fixed->dwProductVersionMS);
    v.product[2] = HIWORD(fixed->dwProductVersionLS);
    v.product[3] = LOWORD(fixed->dwProductVersionLS);

    // The strings live under the language and code page the file names first.
    WORD* translation = nullptr;
    if (VerQueryValueW(data.data(), L"\\VarFileInfo\\Translation", reinterpret_cast<void**>(&translation),
                       &length) &&
        length >= 4) {
        wchar_t key[64];
        // Both numbers are written as four hex digits: language 0x0409 with code page 0x04B0 gives
        // "\StringFileInfo\040904b0\FileDescription".
        swprintf(key, 64, L"\\StringFileInfo\\%04x%04x\\FileDescription", translation[0], translation[1]);
        wchar_t* text = nullptr;
        if (VerQueryValueW(data.data(), key, reinterpret_cast<void**>(&text), &length) && text)
            v.description = text;
    }
    return v;
}

namespace {

#pragma pack(push, 2)
struct GroupIconHeader {
    WORD reserved;
    WORD type;
    WORD count;
};
// Mirrors the bytes in the resource: 4 single bytes, two words, a double word and a word make 14.
// Without the packing to 2 the compiler would pad it to 16, and each entry after the first would
// be read from the wrong place.
struct GroupIconEntry {
    BYTE width;
    BYTE height;
    BYTE colors;
    BYTE reserved;
    WORD planes;
    WORD bitCount;
    DWORD bytes;
    WORD id;
};
#pragma pack(pop)
static_assert(sizeof(GroupIconEntry) == 14, "layout of a group icon entry in a resource");

} // namespace

// *found tells a missing group from one that is there but lists no images.
std::vector<IconImage> ReadIconGroup(const std::wstring& file, WORD groupId, bool* found)
{
    std::vector<IconImage> images;
    *found = false;
    // Loaded as data, the file's code is not run, and a file built for another processor type can
    // be read too.
    HMODULE module = LoadLibraryExW(file.c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE);
    if (!module)
        return images;
    HRSRC group = FindResourceW(module, MAKEINTRESOURCEW(groupId), MAKEINTRESOURCEW(14) /*RT_GROUP_ICON*/);
    if (group) {
        const DWORD size = SizeofResource(module, group);
        const BYTE* data = static_cast<const BYTE*>(LockResource(LoadResource(module, group)));
        if (data && size >= sizeof(GroupIconHeader)) {
            *found = true;
            const GroupIconHeader* header = reinterpret_cast<const GroupIconHeader*>(data);
            const GroupIconEntry* entries = reinterpret_cast<const GroupIconEntry*>(data + sizeof *header);
            // Counts the whole entries the resource has room for, so a larger count in the header
            // cannot lead past its end. A size of 48 gives (48 - 6) / 14 = 3.
            const size_t fit = (size - sizeof *header) / sizeof(GroupIconEntry);
            for (size_t i = 0; i < std::min<size_t>(header->count, fit); ++i) {
                IconImage image;
                // A single byte cannot hold 256, so the icon format writes 0 for it.
                image.width = entries[i].width ? entries[i].width : 256;
                image.height = entries[i].height ? entries[i].height : 256;
                image.resourceId = entries[i].id;
                // The group only refers to its images by id. The image itself is a separate
                // resource and may be absent.
                image.imagePresent =
                    FindResourceW(module, MAKEINTRESOURCEW(entries[i].id), MAKEINTRESOURCEW(3) /*RT_ICON*/) != nullptr;
                images.push_back(image);
            }
        }
    }
    FreeLibrary(module);
    return images;
}

// Resource id 1 is where an executable keeps its own manifest. The bytes are returned undecoded,
// and the text is empty if the file or the resource cannot be loaded.
std::string ReadManifest(const std::wstring& file)
{
    std::string text;
    HMODULE module = LoadLibraryExW(file.c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE);
    if (!module)
        return text;
    HRSRC manifest = FindResourceW(module, MAKEINTRESOURCEW(1), MAKEINTRESOURCEW(24) /*RT_MANIFEST*/);
    if (manifest) {
        const char* data = static_cast<const char*>(LockResource(LoadResource(module, manifest)));
        // The data belongs to the loaded module, so it is copied before FreeLibrary.
        if (data)
            text.assign(data, SizeofResource(module, manifest));
    }
    FreeLibrary(module);
    return text;
}

bool FindResultControls(HWND window, ResultControls* controls, std::string* why)
{
    *controls = ResultControls();
    std::vector<Control> unknown;
    for (const Control& c : ListControls(window)) {
        if (SameClass(c.className, L"STATIC") && c.text == kUnknownCount)
            unknown.push_back(c);
        else if (SameClass(c.className, L"BUTTON") && c.text == L"Exit")
            controls->exitButton = c.hwnd;
        else if (SameClass(c.className, L"BUTTON") && c.text == L"Updates")
            controls->updatesButton = c.hwnd;
        else if (SameClass(c.className, PROGRESS_CLASSW) && !controls->bar)
            controls->bar = c.hwnd;
    }
    if (unknown.size() != 2) {
        *why = Format("expected two labels showing \"???\", found %u", static_cast<unsigned>(unknown.size()));
        return false;
    }
    // The labels come in Z order, so they are sorted by position: left edges of 300 and 40 are
    // swapped, which makes the one at 40 the left label.
    if (unknown[1].rect.left < unknown[0].rect.left)
        std::swap(unknown[0], unknown[1]);
    controls->left = unknown[0].hwnd;
    controls->right = unknown[1].hwnd;
    if (!controls->exitButton || !controls->updatesButton || !controls->bar) {
        *why = Format("missing:%s%s%s", controls->exitButton ? "" : " the Exit button",
                      controls->updatesButton ? "" : " the Updates button",
                      controls->bar ? "" : " the progress bar");
        return false;
    }
    return true;
}

// All readings fall between t and tEnd, and FirstTime relies on that. alive is set only at the
// end, once the process has been found running both before and after the readings.
Sample TakeSample(const Program& program, const ResultControls& controls)
{
    Sample s;
    s.t = NowMs();
    if (!IsRunning(program))
        return s;
    s.left = TextOf(controls.left);
    s.right = TextOf(controls.right);
    s.exitEnabled = IsWindowEnabled(controls.exitButton) != FALSE;
    s.updatesEnabled = IsWindowEnabled(controls.updatesButton) != FALSE;
    // Read where the bar is now: the window may have been moved.
    RECT bar = {};
    if (GetWindowRect(controls.bar, &bar)) {
        // One row of pixels through the middle is enough to see how far the bar is filled. With
        // top 200 and bottom 220 it is row 210. It comes from the screen, so a window lying over
        // the bar is captured instead.
        const LONG middle = (bar.top + bar.bottom) / 2;
        if (!CaptureScreenRect({bar.left, middle, bar.right, middle + 1}, &s.barRow))
            s.barRow.clear();
    }
    // Read from a window that went away with its process, the texts would
    // be empty: such a look counts as made after the end.
    if (!IsRunning(program)) {
        // A fresh sample keeps the times but none of the readings taken while the process was
        // ending.
        Sample gone;
        gone.t = s.t;
        gone.tEnd = NowMs();
        return gone;
    }
    s.alive = true;
    s.tEnd = NowMs();
    return s;
}

bool BothCountsShown(const Sample& s)
{
    return s.alive && s.left == kExpectedCount && s.right == kExpectedCount;
}

namespace {

// What one partly filled look teaches about the bar, so that looks at an empty or full bar can be
// read as well.
struct BarScale {
    int width = 0; // of the whole row
    int frame = 0; // at each end
    unsigned filled = 0, empty = 0;
    std::vector<unsigned> row; // the look it was learned from, for its frame
};

// A row shows a partly filled bar when, inside a frame of the same width at
// both ends, it is one run of a colour followed by one run of another, and
// neither run has the colour of the frame pixel next to it (else the frame
// would not be told from the bar). The narrowest such frame is taken.
bool LearnBarScale(const std::vector<unsigned>& row, BarScale* scale)
{
    const int width = static_cast<int>(row.size());
    // At least two pixels must remain inside, one for each colour. For the row F F A B F F, frame
    // 1 fails because A B F after the first F is not one colour; frame 2 leaves A B, so filled is
    // A and empty is B.
    for (int frame = 1; frame <= kMaxBarFrame && 2 * frame + 2 <= width; ++frame) {
        const int begin = frame, end = width - frame;
        int split = begin;
        while (split < end && row[split] == row[begin])
            ++split;
        if (split == end)
            continue; // one colour inside: empty or full, cannot tell which
        if (!std::all_of(row.begin() + split, row.begin() + end, [&](unsigned px) { return px == row[split]; }))
            continue;
        if (row[begin - 1] == row[begin] || row[end] == row[end - 1])
            continue;
        scale->width = width;
        scale->frame = frame;
        scale->filled = row[begin];
        scale->empty = row[split];
        scale->row = row;
        return true;
    }
    return false;
}

// Filled pixels inside the frame, or -1.
int ReadBar(const BarScale& scale, const std::vector<unsigned>& row)
{
    // A failed capture leaves an empty row, which ends here as unreadable.
    if (static_cast<int>(row.size()) != scale.width)
        return -1;
    const int begin = scale.frame, end = scale.width - scale.frame;
    // Frame pixels that differ from the learned ones mean that something else was captured, such
    // as another window over the bar's end.
    if (!std::equal(row.begin(), row.begin() + begin, scale.row.begin()) ||
        !std::equal(row.begin() + end, row.end(), scale.row.begin() + end))
        return -1;
    // An empty bar stops at once and gives 0. A full one runs to the end and gives the whole inner
    // width, as nothing is left for the check below to reject.
    int split = begin;
    while (split < end && row[split] == scale.filled)
        ++split;
    if (!std::all_of(row.begin() + split, row.begin() + end, [&](unsigned px) { return px == scale.empty; }))
        return -1;
    return split - begin;
}

} // namespace

void ReadBarFills(std::vector<Sample>* samples)
{
    BarScale scale;
    bool learned = false;
    // A first pass looks for a row that shows both colours. It may come late in the series, so the
    // levels are filled in by a second pass, which also covers the samples before it.
    for (const Sample& s : *samples)
        if (s.alive && LearnBarScale(s.barRow, &scale)) {
            learned = true;
            break;
        }
    for (Sample& s : *samples) {
        s.barFilled = learned && s.alive ? ReadBar(scale, s.barRow) : -1;
        // The inner width is what a full bar reads as: a row of 202 pixels with a frame of 1 gives
        // 200. It is 0 if no look taught the scale, and the fill level is then -1 throughout.
        s.barInside = learned ? scale.width - 2 * scale.frame : 0;
    }
}

// Adds to *samples without clearing it, and takes at least one look even with a timeout of 0.
// Returns whether done accepted a sample.
bool Observe(const Program& program, const ResultControls& controls, DWORD timeoutMs,
             bool (*done)(const Sample&), std::vector<Sample>* samples)
{
    const double start = NowMs();
    bool met = false;
    for (;;) {
        samples->push_back(TakeSample(program, controls));
        const Sample& s = samples->back();
        // Asked before the check for the end, so a condition can also wait for the program to be
        // gone. The fill level is not worked out yet at this point, so done cannot depend on it.
        if (done(s)) {
            met = true;
            break;
        }
        if (!s.alive || s.t - start > timeoutMs)
            break;
        Sleep(2);
    }
    ReadBarFills(samples);
    return met;
}

// state answers above 0 for yes, 0 for no and below 0 for cannot tell. The change lies between
// lastUnseen, the start of the last look that said no, and firstSeen, the end of the first that
// said yes. Looks at 100 to 103 (no) and 105 to 109 (yes) place it between 100 and 109.
Moment FirstTime(const std::vector<Sample>& samples, int (*state)(const Sample&))
{
    Moment m;
    m.lastUnseen = -1e300; // held from the first look: no bound on when it began
    for (const Sample& s : samples) {
        const int holds = s.alive ? state(s) : -1;
        // A look that cannot tell, or one made after the end, proves nothing and must not move the
        // lower bound.
        if (holds < 0)
            continue;
        if (holds) {
            m.seen = true;
            m.firstSeen = s.tEnd;
            return m;
        }
        m.lastUnseen = s.t;
    }
    return m;
}

// Pixels come row by row from the top as 0xRRGGBB; right and bottom are exclusive. *pixels is
// written only on success. At 32 bits per pixel the rows have no padding, so they can be copied as
// one block.
bool CaptureScreenRect(const RECT& r, std::vector<unsigned>* pixels)
{
    const int width = r.right - r.left, height = r.bottom - r.top;
    if (width <= 0 || height <= 0)
        return false;
    HDC screen = GetDC(nullptr);
    HDC memory = CreateCompatibleDC(screen);
    BITMAPINFO info = {};
    info.bmiHeader.biSize = sizeof info.bmiHeader;
    info.bmiHeader.biWidth = width;
    info.bmiHeader.biHeight = -height; // top row first
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    void* bits = nullptr;
    HBITMAP bitmap = CreateDIBSection(memory, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    bool ok = false;
    if (bitmap) {
        HGDIOBJ old = SelectObject(memory, bitmap);
        ok = BitBlt(memory, 0, 0, width, height, screen, r.left, r.top, SRCCOPY) != FALSE;
        // GDI may hold drawing calls back in a batch. They must be finished before the bitmap's
        // memory is read directly.
        GdiFlush();
        if (ok) {
            const unsigned* p = static_cast<const unsigned*>(bits);
            pixels->assign(p, p + static_cast<size_t>(width) * height);
            // The top byte carries no colour and may hold anything. Clearing it lets pixels be
            // compared as plain numbers: 0xFF336699 becomes 0x336699.
            for (unsigned& px : *pixels)
                px &= 0xFFFFFF;
        }
        // A bitmap should not be deleted while it is selected into a device context, so the old
        // one goes back first.
        SelectObject(memory, old);
        DeleteObject(bitmap);
    }
    DeleteDC(memory);
    ReleaseDC(nullptr, screen);
    return ok;
}
