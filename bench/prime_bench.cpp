// Times the prime count engine against a plain loop doing the same trial
// divisions, so that any cost the engine adds over the bare arithmetic shows:
// one worker alone, one batch of four, then the three batches at once.
//
// Every figure is a line "NAME SECONDS"; the ratios follow as "NAME VALUE".
// A wrong count is reported on its own line and makes the exit code 1, since
// a fast figure for a wrong answer is worth nothing.

#include "prime_engine.h"

#include <windows.h>

#include <cmath>
#include <cstdint>
#include <cstdio>

namespace {

// The odd numbers the reference loop tests: the same range as the engine's
// workers, written out here rather than taken from the engine, so that the
// two counts are reached independently.
constexpr uint32_t kPlainFirst = 2146543647u;
constexpr uint32_t kPlainLast = 2147483645u;

// Counted independently, with a plain trial division in 64-bit arithmetic.
constexpr PrimeCount kPrimesPerWorker = 43811;
constexpr PrimeCount kPrimesPerBatch = kWorkersPerBatch * kPrimesPerWorker;

// The slot the lone worker writes: instance 3, worker 4. It is put back to 0
// afterwards so that the batches find their state as a fresh process has it.
constexpr int kLoneInstance = 2;
constexpr int kLoneSlot = 3;

PrimeCount PlainLoopCount;
PrimeCount BatchResult[kBatchInstances];
bool AnyWrong = false;

LARGE_INTEGER TickRate;

double SecondsSince(const LARGE_INTEGER& start)
{
    LARGE_INTEGER now;
    QueryPerformanceCounter(&now);
    return static_cast<double>(now.QuadPart - start.QuadPart) / static_cast<double>(TickRate.QuadPart);
}

void CheckCount(const char* name, PrimeCount got, PrimeCount expected)
{
    if (got != expected) {
        std::printf("WRONG %s count %ld (expected %ld)\n", name, static_cast<long>(got),
                    static_cast<long>(expected));
        AnyWrong = true;
    }
}

// The reference: no template, no test for negative numbers, no skipping of
// even numbers inside the loop; the bound is taken once per number, as any
// hand-written trial division would.
DWORD WINAPI PlainLoopEntry(LPVOID)
{
    PrimeCount count = 0;
    for (uint32_t n = kPlainFirst; n <= kPlainLast; n += 2) {
        const uint32_t bound = static_cast<uint32_t>(std::sqrt(static_cast<double>(n)));
        bool prime = true;
        for (uint32_t d = 3; d <= bound; d += 2) {
            if (n % d == 0) {
                prime = false;
                break;
            }
        }
        if (prime)
            ++count;
    }
    PlainLoopCount = count;
    return 0;
}

// Starts one native thread and blocks until it has ended; the wait also
// makes the thread's stores visible here. False when it could not be started.
bool RunOnThreadAndWait(LPTHREAD_START_ROUTINE entry)
{
    HANDLE thread = CreateThread(nullptr, 0, entry, nullptr, 0, nullptr);
    if (thread == nullptr)
        return false;
    WaitForSingleObject(thread, INFINITE);
    CloseHandle(thread);
    return true;
}

void ResetInstance(int i)
{
    for (int k = 0; k < kWorkersPerBatch; ++k) {
        WorkerCount[i][k] = 0;
        WorkerHandle[i][k] = nullptr;
    }
}

DWORD WINAPI BatchEntry(LPVOID index)
{
    PrimeCount (*const entries[kBatchInstances])() = {RunPrimeBatch1, RunPrimeBatch2, RunPrimeBatch3};
    const int i = static_cast<int>(reinterpret_cast<intptr_t>(index));
    BatchResult[i] = entries[i]();
    return 0;
}

void PrintFigure(const char* name, double value)
{
    std::printf("%s %.3f\n", name, value);
    std::fflush(stdout);
}

// Each returns the seconds taken, or a negative value when the threads could
// not be started at all.

double TimePlainLoop()
{
    LARGE_INTEGER start;
    QueryPerformanceCounter(&start);
    if (!RunOnThreadAndWait(PlainLoopEntry))
        return -1.0;
    const double seconds = SecondsSince(start);
    CheckCount("plain_loop", PlainLoopCount, kPrimesPerWorker);
    return seconds;
}

double TimeOneWorker()
{
    PrimeCount& slot = WorkerCount[kLoneInstance][kLoneSlot];
    slot = 0;
    LARGE_INTEGER start;
    QueryPerformanceCounter(&start);
    if (!RunOnThreadAndWait(CountPrimesWorker[kLoneInstance][kLoneSlot]))
        return -1.0;
    const double seconds = SecondsSince(start);
    CheckCount("one_worker", slot, kPrimesPerWorker);
    slot = 0;
    return seconds;
}

double TimeOneBatch()
{
    ResetInstance(0);
    LARGE_INTEGER start;
    QueryPerformanceCounter(&start);
    const PrimeCount sum = RunPrimeBatch1();
    const double seconds = SecondsSince(start);
    CheckCount("one_batch", sum, kPrimesPerBatch);
    return seconds;
}

double TimeThreeBatches()
{
    for (int i = 0; i < kBatchInstances; ++i) {
        ResetInstance(i);
        BatchResult[i] = 0;
    }
    HANDLE threads[kBatchInstances];
    LARGE_INTEGER start;
    QueryPerformanceCounter(&start);
    for (int i = 0; i < kBatchInstances; ++i) {
        threads[i] = CreateThread(nullptr, 0, BatchEntry, reinterpret_cast<void*>(static_cast<intptr_t>(i)), 0, nullptr);
        if (threads[i] == nullptr) {
            // The batches already under way must still end before the process does.
            if (i > 0)
                WaitForMultipleObjects(i, threads, TRUE, INFINITE);
            return -1.0;
        }
    }
    WaitForMultipleObjects(kBatchInstances, threads, TRUE, INFINITE);
    const double seconds = SecondsSince(start);
    for (int i = 0; i < kBatchInstances; ++i)
        CloseHandle(threads[i]);

    static const char* const names[kBatchInstances] = {"three_batches instance 1", "three_batches instance 2",
                                                       "three_batches instance 3"};
    for (int i = 0; i < kBatchInstances; ++i)
        CheckCount(names[i], BatchResult[i], kPrimesPerBatch);
    return seconds;
}

// The whole program, as a user times it: from the moment its window appears
// until both buttons are enabled. The pauses the program makes on that path
// (20 ms load sample, 256 ms until batch 3 starts, 64 ms after the last wait,
// 768 ms showing the results) plus batch 3's own time are its floor; what is
// left over is the program's own overhead.
constexpr double kWholeRunPausesSeconds = 0.020 + 0.256 + 0.064 + 0.768;
constexpr DWORD kWholeRunLimitMs = 120000;
constexpr wchar_t kMainWindowTitle[] = L"Tamsolvine V6.1 Beta (12 Core Max - 6 + 6)";

struct WindowSearch {
    DWORD process;
    HWND found;
};

BOOL CALLBACK FindProgramWindow(HWND window, LPARAM parameter)
{
    WindowSearch* search = reinterpret_cast<WindowSearch*>(parameter);
    DWORD process = 0;
    GetWindowThreadProcessId(window, &process);
    wchar_t title[64] = {};
    GetWindowTextW(window, title, 64);  // reads without waiting on the busy program
    if (process == search->process && lstrcmpW(title, kMainWindowTitle) == 0) {
        search->found = window;
        return FALSE;
    }
    return TRUE;
}

BOOL CALLBACK FindUpdatesButton(HWND child, LPARAM parameter)
{
    wchar_t text[16] = {};
    GetWindowTextW(child, text, 16);
    if (lstrcmpW(text, L"Updates") != 0)
        return TRUE;
    *reinterpret_cast<HWND*>(parameter) = child;
    return FALSE;
}

double TimeWholeRun()
{
    // tamsolvine.exe sits one folder above this program's.
    wchar_t path[MAX_PATH];
    GetModuleFileNameW(nullptr, path, MAX_PATH);
    for (int cut = 0; cut < 2; ++cut) {
        wchar_t* slash = wcsrchr(path, L'\\');
        if (slash != nullptr)
            *slash = L'\0';
    }
    lstrcatW(path, L"\\tamsolvine.exe");

    STARTUPINFOW startup = {};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process = {};
    if (!CreateProcessW(path, nullptr, nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &process)) {
        std::printf("FAILED whole_run: cannot start %ls (error %lu)\n", path, GetLastError());
        return -1.0;
    }

    const DWORD begun = GetTickCount();
    auto inTime = [&] { return GetTickCount() - begun < kWholeRunLimitMs; };
    WindowSearch search = {process.dwProcessId, nullptr};
    while (search.found == nullptr && inTime()) {
        EnumWindows(FindProgramWindow, reinterpret_cast<LPARAM>(&search));
        Sleep(1);
    }
    LARGE_INTEGER appeared;
    QueryPerformanceCounter(&appeared);
    // The window shows before its controls exist, and the buttons are made
    // enabled and disabled only once the window is built: wait for the button
    // to be there, then disabled, then enabled again.
    HWND updates = nullptr;
    bool seenDisabled = false;
    while (search.found != nullptr && inTime()) {
        if (updates == nullptr)
            EnumChildWindows(search.found, FindUpdatesButton, reinterpret_cast<LPARAM>(&updates));
        if (updates != nullptr) {
            const bool enabled = IsWindowEnabled(updates) != 0;
            if (seenDisabled && enabled)
                break;
            seenDisabled = seenDisabled || !enabled;
        }
        Sleep(1);
    }
    const double seconds = SecondsSince(appeared);

    const bool finished = seenDisabled && IsWindowEnabled(updates);
    if (!finished) {
        std::printf("FAILED whole_run: %s within %lu ms\n",
                    search.found ? "buttons never enabled" : "window never appeared", kWholeRunLimitMs);
        TerminateProcess(process.hProcess, 1);
    } else {
        PostMessageW(search.found, WM_CLOSE, 0, 0);
    }
    DWORD exitCode = 1;
    if (WaitForSingleObject(process.hProcess, 10000) == WAIT_OBJECT_0)
        GetExitCodeProcess(process.hProcess, &exitCode);
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    if (finished && exitCode != 0)
        std::printf("WRONG whole_run exit code %lu after a close request (expected 0)\n", exitCode);
    return finished && exitCode == 0 ? seconds : -1.0;
}

bool Report(const char* name, double seconds)
{
    if (seconds < 0.0) {
        std::printf("FAILED %s: could not start a thread (error %lu)\n", name, GetLastError());
        AnyWrong = true;
        return false;
    }
    PrintFigure(name, seconds);
    return true;
}

} // namespace

int main()
{
    QueryPerformanceFrequency(&TickRate);

    const double plainLoop = TimePlainLoop();
    const bool havePlain = Report("plain_loop", plainLoop);
    const double oneWorker = TimeOneWorker();
    const bool haveWorker = Report("one_worker", oneWorker);
    const double oneBatch = TimeOneBatch();
    Report("one_batch", oneBatch);
    const double threeBatches = TimeThreeBatches();
    const bool haveThree = Report("three_batches", threeBatches);
    const double wholeRun = TimeWholeRun();
    const bool haveWhole = wholeRun >= 0.0;
    if (haveWhole)
        PrintFigure("whole_run", wholeRun);
    else
        AnyWrong = true;

    if (havePlain && haveWorker && plainLoop > 0.0)
        PrintFigure("one_worker/plain_loop", oneWorker / plainLoop);
    if (haveWorker && oneWorker > 0.0) {
        PrintFigure("one_batch/one_worker", oneBatch / oneWorker);
        if (haveThree)
            PrintFigure("three_batches/one_worker", threeBatches / oneWorker);
    }
    // Batch 3 runs beside the other two, so three_batches stands in for its time.
    if (haveWhole && haveThree)
        PrintFigure("whole_run-pauses-three_batches", wholeRun - kWholeRunPausesSeconds - threeBatches);
    return AnyWrong ? 1 : 0;
}
