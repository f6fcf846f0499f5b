// Times the prime count engine against a plain loop doing the same trial
// divisions, so that any cost the engine adds over the bare arithmetic shows:
// one worker alone, one batch of four, then the three batches at once.
//
// Every figure is a line "NAME SECONDS"; the ratios follow as "NAME VALUE".
// A wrong count is reported on its own line and makes the exit code 1, since
// a fast figure for a wrong answer is worth nothing.
//
// The whole program is compared with three_batches, and on a shared machine
// two single timings of several seconds each can differ by more than the
// overhead looked for. So the two are timed in interleaved pairs, which
// spreads both over the same stretch of the machine's load, and each is
// reported as the median of its runs, with the fastest and slowest run beside
// it so that the noise of the run shows. The comparison is a ratio of the two
// medians: one slow run, in either, moves neither median.

#include "prime_engine.h"

#include <windows.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <vector>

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
        std::fflush(stdout);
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

// The engine keeps its worker handles for the life of the process; here the
// batches run again and again, so the ended workers' handles are closed
// rather than left to pile up.
void ResetInstance(int i)
{
    for (int k = 0; k < kWorkersPerBatch; ++k) {
        WorkerCount[i][k] = 0;
        if (WorkerHandle[i][k] != nullptr)
            CloseHandle(WorkerHandle[i][k]);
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

// run counts from 1 and names the run in a wrong count's report.
double TimeThreeBatches(int run)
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

    for (int i = 0; i < kBatchInstances; ++i) {
        char name[64];
        std::snprintf(name, sizeof name, "three_batches run %d instance %d", run, i + 1);
        CheckCount(name, BatchResult[i], kPrimesPerBatch);
    }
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
    // A program that has ended will never show its window nor enable its
    // buttons (it ends at once when it cannot make its window, for one), so
    // both waits stop then instead of running out the limit. Waiting on the
    // process handle is also the pause between two looks.
    bool ended = false;
    auto pauseUnlessEnded = [&] { ended = WaitForSingleObject(process.hProcess, 1) == WAIT_OBJECT_0; };
    WindowSearch search = {process.dwProcessId, nullptr};
    while (search.found == nullptr && !ended && inTime()) {
        EnumWindows(FindProgramWindow, reinterpret_cast<LPARAM>(&search));
        if (search.found == nullptr)
            pauseUnlessEnded();
    }
    LARGE_INTEGER appeared;
    QueryPerformanceCounter(&appeared);
    // The window shows before its controls exist, and the buttons are made
    // enabled and disabled only once the window is built: wait for the button
    // to be there, then disabled, then enabled again.
    HWND updates = nullptr;
    bool seenDisabled = false;
    bool finished = false;
    while (search.found != nullptr && !ended && inTime()) {
        if (updates == nullptr)
            EnumChildWindows(search.found, FindUpdatesButton, reinterpret_cast<LPARAM>(&updates));
        if (updates != nullptr) {
            const bool enabled = IsWindowEnabled(updates) != 0;
            if (seenDisabled && enabled) {
                finished = true;
                break;
            }
            seenDisabled = seenDisabled || !enabled;
        }
        pauseUnlessEnded();
    }
    const double seconds = SecondsSince(appeared);

    DWORD exitCode = 1;
    if (!finished) {
        const char* stage = search.found ? "before both buttons were enabled" : "before its window appeared";
        if (ended) {
            GetExitCodeProcess(process.hProcess, &exitCode);
            // A crash ends it with the exception's code, which reads better in hex.
            if (exitCode > 0xFFFF)
                std::printf("FAILED whole_run: tamsolvine.exe ended with exit code 0x%08lX %s\n", exitCode, stage);
            else
                std::printf("FAILED whole_run: tamsolvine.exe ended with exit code %lu %s\n", exitCode, stage);
        } else {
            std::printf("FAILED whole_run: tamsolvine.exe still running %lu ms after its start, %s\n",
                        kWholeRunLimitMs, stage);
            TerminateProcess(process.hProcess, 1);
            WaitForSingleObject(process.hProcess, 10000);
        }
        std::fflush(stdout);
    } else {
        PostMessageW(search.found, WM_CLOSE, 0, 0);
        if (WaitForSingleObject(process.hProcess, 10000) == WAIT_OBJECT_0)
            GetExitCodeProcess(process.hProcess, &exitCode);
    }
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    if (finished && exitCode != 0) {
        std::printf("WRONG whole_run exit code %lu after a close request (expected 0)\n", exitCode);
        std::fflush(stdout);
    }
    return finished && exitCode == 0 ? seconds : -1.0;
}

bool Report(const char* name, double seconds)
{
    if (seconds < 0.0) {
        std::printf("FAILED %s: could not start a thread (error %lu)\n", name, GetLastError());
        std::fflush(stdout);
        AnyWrong = true;
        return false;
    }
    PrintFigure(name, seconds);
    return true;
}

// Five pairs: an odd number, so the median is a run that happened, and enough
// that one run slowed by a neighbour's build does not move it.
constexpr int kPairs = 5;

// Values of one figure over the pairs, in the order they were taken.
struct Series {
    double value[kPairs];
    int count = 0;

    void Add(double v) { value[count++] = v; }
    bool Complete() const { return count == kPairs; }
    double Median() const
    {
        std::vector<double> sorted(value, value + count);
        std::sort(sorted.begin(), sorted.end());
        return count % 2 != 0 ? sorted[count / 2] : (sorted[count / 2 - 1] + sorted[count / 2]) / 2.0;
    }
    double Min() const { return *std::min_element(value, value + count); }
    double Max() const { return *std::max_element(value, value + count); }
};

// The median under the figure's own name, then the fastest and slowest runs.
void PrintSeries(const char* name, const Series& series)
{
    char label[96];
    PrintFigure(name, series.Median());
    std::snprintf(label, sizeof label, "%s_min", name);
    PrintFigure(label, series.Min());
    std::snprintf(label, sizeof label, "%s_max", name);
    PrintFigure(label, series.Max());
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

    // A series that failed once is not tried again: what stopped it (no
    // threads, no window) will not have gone away, and a whole run that
    // cannot show its window would only fail the same way four more times.
    Series threeBatches, wholeRun;
    bool threeFailed = false;
    bool wholeFailed = false;
    for (int pair = 0; pair < kPairs; ++pair) {
        if (!threeFailed) {
            const double three = TimeThreeBatches(pair + 1);
            if (three >= 0.0) {
                threeBatches.Add(three);
            } else {
                threeFailed = true;
                Report("three_batches", three);
            }
        }
        if (!wholeFailed) {
            const double whole = TimeWholeRun();
            if (whole >= 0.0) {
                wholeRun.Add(whole);
            } else {
                wholeFailed = true;
                AnyWrong = true;
            }
        }
    }
    const bool haveThree = threeBatches.Complete();
    const bool haveWhole = wholeRun.Complete();
    if (haveThree)
        PrintSeries("three_batches", threeBatches);
    if (haveWhole)
        PrintSeries("whole_run", wholeRun);

    if (havePlain && haveWorker && plainLoop > 0.0)
        PrintFigure("one_worker/plain_loop", oneWorker / plainLoop);
    if (haveWorker && oneWorker > 0.0) {
        PrintFigure("one_batch/one_worker", oneBatch / oneWorker);
        if (haveThree)
            PrintFigure("three_batches/one_worker", threeBatches.Median() / oneWorker);
    }
    // 1 when the program adds nothing to its pauses and its batches. Batch 3
    // runs beside the other two, so three_batches stands in for its time.
    if (haveThree && haveWhole)
        PrintFigure("whole_run/(pauses+three_batches)",
                    wholeRun.Median() / (kWholeRunPausesSeconds + threeBatches.Median()));
    return AnyWrong ? 1 : 0;
}
