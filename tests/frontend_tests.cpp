// The program body's phases, in-process, on the real window (under Xvfb when
// there is no screen). The event loop ends the process, so it is checked from
// outside by the window probe instead.
#include "benchmark.h"
#include "events.h"
#include "gadgets.h"
#include "load_sampler.h"
#include "system_driver.h"

#include <gtest/gtest.h>
#include <windows.h>
#include <commctrl.h>
#include <objbase.h>
#include <shellapi.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {

constexpr PrimeCount kPrimesPerBatch = 175244;

// The real batches all give the same count, so labels that were swapped, or
// showed batch 3, would pass with them: these three differ, and no one's
// text is part of another's.
constexpr PrimeCount kFixtureCounts[3] = {101, 2002, 30003};

std::atomic<PrimeCount>* const DoneValues[3] = {&DoneValue1, &DoneValue2, &DoneValue3};
PrimeCount* const ResultValues[3] = {&ResultValue1, &ResultValue2, &ResultValue3};

// As the orchestration threads publish: the result first, then its done value.
void Publish(int batch, PrimeCount count)
{
    *ResultValues[batch] = count;
    DoneValues[batch]->store(count, std::memory_order_release);
}

void Unpublish()
{
    for (int k = 0; k < 3; ++k) {
        *ResultValues[k] = 0;
        DoneValues[k]->store(0);
    }
}

std::wstring TextOf(TGadget* gadget)
{
    if (gadget == &MissingGadget)
        return L"-";
    wchar_t text[128] = {};
    GetWindowTextW(gadget->handle, text, 128);
    return text;
}

// The direct children of a window, in z-order.
std::vector<HWND> ChildWindows(HWND parent)
{
    std::vector<HWND> children;
    for (HWND child = GetWindow(parent, GW_CHILD); child != nullptr; child = GetWindow(child, GW_HWNDNEXT))
        children.push_back(child);
    return children;
}

// Ends a death test's child that is still running after the given time, so
// that an event loop which wrongly goes on fails in seconds, not at the
// suite's time-out.
DWORD WINAPI EndAfter(LPVOID milliseconds)
{
    Sleep(static_cast<DWORD>(reinterpret_cast<uintptr_t>(milliseconds)));
    std::fprintf(stderr, "still running after %u ms\n",
                 static_cast<unsigned>(reinterpret_cast<uintptr_t>(milliseconds)));
    std::fflush(stderr);
    ExitProcess(99);
}

void StartWatchdog(DWORD milliseconds)
{
    HANDLE thread = CreateThread(nullptr, 0, EndAfter, reinterpret_cast<LPVOID>(static_cast<uintptr_t>(milliseconds)),
                                 0, nullptr);
    if (thread == nullptr) {
        std::fprintf(stderr, "no watchdog\n");  // shows in the output the test compares
        return;
    }
    CloseHandle(thread);
}

class Frontend : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        if (MainWindow == nullptr)
            StartProgramAndWindow();
    }
    static LRESULT BarPosition() { return SendMessageW(ProgressBar->handle, PBM_GETPOS, 0, 0); }
};

TEST_F(Frontend, ProgramStartLeavesTheWindowReadyToMeasure)
{
    struct Case {
        TGadget* gadget;
        const wchar_t* text;
        bool enabled;
    } cases[] = {
        {ExitButton, L"Exit", false},
        {UpdatesButton, L"Updates", false},
        {ResearchLabel, L"Research of N prime numbers", true},
        {LeftFixedLabel, L"16980364", true},
        {RightFixedLabel, L"16977548", true},
        {FoundLabel, L"Prime numbers found by your CPU", true},
        {LeftResultLabel, L"???", true},
        {RightResultLabel, L"???", true},
    };
    for (const Case& c : cases) {
        ASSERT_NE(c.gadget, nullptr);
        EXPECT_EQ(TextOf(c.gadget), c.text);
        EXPECT_EQ(IsWindowEnabled(c.gadget->handle) != 0, c.enabled) << TextOf(c.gadget).c_str();
    }
    EXPECT_EQ(TextOf(MainWindow), L"Tamsolvine V6.1 Beta (12 Core Max - 6 + 6)");
    EXPECT_EQ(BarPosition(), 0);
    // The one load sample was taken, through the real system service.
    EXPECT_NE(SystemLibraryHandle, nullptr);
    EXPECT_GE(InitialLoadSample, 0);
    EXPECT_LE(InitialLoadSample, 100);
}

BOOL CALLBACK CountOurMainWindows(HWND window, LPARAM count)
{
    wchar_t title[128] = {};
    GetWindowTextW(window, title, 128);
    DWORD process = 0;
    GetWindowThreadProcessId(window, &process);
    if (process == GetCurrentProcessId() && std::wstring(title) == L"Tamsolvine V6.1 Beta (12 Core Max - 6 + 6)")
        ++*reinterpret_cast<int*>(count);
    return TRUE;
}

TEST_F(Frontend, SecondRunOfTheBodyReturnsAtOnceAndMakesNothing)
{
    BenchmarkStarted = true;  // as the first call leaves it
    TGadget* before = MainWindow;
    EXPECT_EQ(RunBenchmark(), 0);
    EXPECT_EQ(MainWindow, before);
    int windows = 0;
    EnumWindows(CountOurMainWindows, reinterpret_cast<LPARAM>(&windows));
    EXPECT_EQ(windows, 1);
}

// Makes one progress step: one pass that brings the counter to its threshold.
void OneStep()
{
    static const std::atomic<PrimeCount> done{1};
    SpinCounter = 200009;
    SpinWait(done);
}

std::string NineDigits(float value)
{
    char text[32];
    std::snprintf(text, sizeof text, "%.9g", value);
    return text;
}

TEST_F(Frontend, ProgressStepsAddUpInSinglePrecision)
{
    // Rows in order of their step number; each continues from the row before.
    // Expected values from an independent float32 emulation of the sum.
    struct Case {
        int step;
        const char* total;
        const char* fraction;
        LRESULT position;
        const char* note;
    } cases[] = {
        {1, "0.0140000004", "4.66666679e-05", 0, "first step: the float nearest 0.014"},
        {214, "2.99599981", "0.00998666603", 0, "last step before the bar moves"},
        {215, "3.00999975", "0.0100333327", 1, "the bar's first hundredth"},
        {21421, "299.986389", "0.999954641", 99, "one short of full"},
        {21422, "300.000397", "1.00000131", 100, "full: seven steps before n * 0.014 reaches 300"},
        {21500, "301.092987", "1.00364327", 100, "past full, the bar stays full"},
    };
    ProgressTotal = 0.0f;
    int made = 0;
    for (const Case& c : cases) {
        while (made < c.step) {
            OneStep();
            ++made;
        }
        EXPECT_EQ(NineDigits(ProgressTotal), c.total) << c.note;
        EXPECT_EQ(NineDigits(ProgressTotal / 300.0f), c.fraction) << c.note;
        EXPECT_EQ(BarPosition(), c.position) << c.note;
        EXPECT_EQ(SpinCounter, 0) << c.note;
        if (c.step == 1) {
            EXPECT_EQ(static_cast<double>(ProgressTotal), 0.01400000043213367462158203125);
        }
    }
    ProgressTotal = 0.0f;
    (void)ProgressBar->SetValue(0.0f);
}

TEST_F(Frontend, SpinWaitPassesAndCarryOver)
{
    struct Case {
        PrimeCount done;
        int32_t counterBefore, counterAfter;
        bool step;
        const char* note;
    } cases[] = {
        {kPrimesPerBatch, 0, 1, false, "batch already done: exactly one pass"},
        {kPrimesPerBatch, 12345, 12346, false, "the counter carries over from the wait before"},
        {kPrimesPerBatch, 200008, 200009, false, "no step before the counter reaches 200,010"},
        {kPrimesPerBatch, 200009, 0, true, "the step comes on the pass that reaches 200,010"},
        {-5, 7, 8, false, "a negative done value ends the wait too"},
    };
    for (const Case& c : cases) {
        const std::atomic<PrimeCount> done{c.done};
        ProgressTotal = 0.0f;
        SpinCounter = c.counterBefore;
        SpinWait(done);
        EXPECT_EQ(SpinCounter, c.counterAfter) << c.note;
        EXPECT_EQ(ProgressTotal != 0.0f, c.step) << c.note;
    }
    ProgressTotal = 0.0f;
    SpinCounter = 0;
    (void)ProgressBar->SetValue(0.0f);
}

std::atomic<PrimeCount> OutOfOrder[3];
DWORD WINAPI FinishInOrderThreeTwoOne(LPVOID)
{
    for (int k = 2; k >= 0; --k) {
        Sleep(150);
        OutOfOrder[k].store(100 + k, std::memory_order_release);
    }
    return 0;
}

TEST_F(Frontend, BatchesFinishingLastFirst)
{
    for (auto& done : OutOfOrder)
        done.store(0);
    SpinCounter = 0;
    HANDLE finisher = CreateThread(nullptr, 0, FinishInOrderThreeTwoOne, nullptr, 0, nullptr);
    ASSERT_NE(finisher, nullptr);
    SpinWait(OutOfOrder[0]);
    EXPECT_NE(OutOfOrder[2].load(), 0) << "wait A ended only once batch 1 had finished";
    EXPECT_NE(OutOfOrder[1].load(), 0);
    const int32_t afterA = SpinCounter;
    SpinWait(OutOfOrder[1]);
    SpinWait(OutOfOrder[2]);
    EXPECT_EQ(SpinCounter, afterA == 200009 ? 1 : (afterA + 2) % 200010) << "waits B and C: one pass each";
    WaitForSingleObject(finisher, INFINITE);
    CloseHandle(finisher);
    ProgressTotal = 0.0f;
    SpinCounter = 0;
    (void)ProgressBar->SetValue(0.0f);
}

DWORD WINAPI PublishInOrder(LPVOID order)
{
    const int* batches = static_cast<const int*>(order);
    for (int i = 0; i < 3; ++i) {
        Sleep(300);
        Publish(batches[i], kFixtureCounts[batches[i]]);
    }
    return 0;
}

TEST_F(Frontend, WaitForBatchesEndsOnlyOnceAllThreeArePublished)
{
    // Each batch is the last to finish in one row: a wait that was left out,
    // or one that watched the wrong done value, ends the phase before it.
    struct Case {
        int order[3];
        const char* note;
    } cases[] = {
        {{1, 2, 0}, "batch 1 last"},
        {{0, 2, 1}, "batch 2 last"},
        {{0, 1, 2}, "batch 3 last"},
        {{2, 1, 0}, "last first"},
    };
    for (const Case& c : cases) {
        Unpublish();
        HANDLE publisher = CreateThread(nullptr, 0, PublishInOrder, const_cast<int*>(c.order), 0, nullptr);
        ASSERT_NE(publisher, nullptr);
        WaitForBatches();
        for (int k = 0; k < 3; ++k)
            EXPECT_EQ(DoneValues[k]->load(std::memory_order_acquire), kFixtureCounts[k]) << c.note << ": batch " << k + 1;
        WaitForSingleObject(publisher, INFINITE);
        CloseHandle(publisher);
    }
    Unpublish();
    ProgressTotal = 0.0f;
    SpinCounter = 0;
    (void)ProgressBar->SetValue(0.0f);
}

TEST_F(Frontend, EachResultLabelShowsItsOwnBatchAndBatchThreeNowhere)
{
    for (int k = 0; k < 3; ++k)
        Publish(k, kFixtureCounts[k]);
    ShowResults();
    EXPECT_EQ(TextOf(LeftResultLabel), L"101") << "batch 1, on the left";
    EXPECT_EQ(TextOf(RightResultLabel), L"2002") << "batch 2, on the right";
    EXPECT_EQ(BarPosition(), 100) << "the bar ends full";
    for (HWND child : ChildWindows(MainWindow->handle)) {
        wchar_t text[128] = {};
        GetWindowTextW(child, text, 128);
        EXPECT_EQ(std::wstring(text).find(L"30003"), std::wstring::npos) << "batch 3 is shown: " << text;
    }

    // Back to the state the program starts from, for the tests after this one.
    (void)LeftResultLabel->SetText(L"???");
    (void)RightResultLabel->SetText(L"???");
    (void)ExitButton->SetEnabled(false);
    (void)UpdatesButton->SetEnabled(false);
    (void)ProgressBar->SetValue(0.0f);
    ShownResult1 = ShownResult2 = 0;
    Unpublish();
}

// Refuses the second start, as a system out of threads would.
int Starts = 0;
TThread* RefuseSecondStart(TThreadEntry entry, const void* data)
{
    return ++Starts == 2 ? nullptr : TThread::Create(entry, data);
}

TEST_F(Frontend, OrchestrationPublishesEveryCountEvenWhenAStartIsRefused)
{
    EXPECT_EQ(DoneValue1.load(), 0);
    EXPECT_EQ(ResultValue1, 0);
    StartBatchThread = RefuseSecondStart;
    StartOrchestrationThreads();
    StartBatchThread = TThread::Create;

    EXPECT_EQ(Starts, 3);
    EXPECT_NE(BatchThread1, nullptr);
    EXPECT_EQ(BatchThread2, nullptr);
    EXPECT_NE(BatchThread3, nullptr);
    EXPECT_EQ(DoneValue2.load(std::memory_order_acquire), kPrimesPerBatch)
        << "the refused batch ran on the main thread, before any wait";

    for (int k = 0; k < 3; ++k) {
        SpinWait(*DoneValues[k]);
        EXPECT_EQ(*ResultValues[k], kPrimesPerBatch) << "batch " << k + 1 << ": a set done value vouches for its result";
        EXPECT_EQ(DoneValues[k]->load(std::memory_order_acquire), *ResultValues[k]) << "batch " << k + 1;
    }
}

// Says what it was given and in which COM apartment it was called: handlers
// of web addresses may be COM objects, which need a single-threaded one.
HINSTANCE WINAPI ReportingShellExecute(HWND, LPCWSTR, LPCWSTR file, LPCWSTR, LPCWSTR, INT)
{
    APTTYPE type;
    APTTYPEQUALIFIER qualifier;
    const char* apartment = "outside any COM apartment";
    if (SUCCEEDED(CoGetApartmentType(&type, &qualifier)))
        apartment = type == APTTYPE_STA || type == APTTYPE_MAINSTA ? "in a single-threaded apartment"
                                                                   : "in a multi-threaded apartment";
    std::fprintf(stderr, "opened %ls %s\n", file, apartment);
    std::fflush(stderr);
    return reinterpret_cast<HINSTANCE>(33);
}

// The event loop ends the process, so each case runs it in a child process
// (a death test) and reads its exit code and what the shell was given.
TEST_F(Frontend, EventLoopEndsOnExitCloseAndTerminateAndIgnoresTheRest)
{
    ::testing::FLAGS_gtest_death_test_style = "threadsafe";
    struct Case {
        std::vector<TEvent> queued;
        const char* stderrPattern;
        const char* note;
    } cases[] = {
        {{{kAppTerminate}}, "^$", "application terminate"},
        {{{kWindowClose, MainWindow}}, "^$", "close request"},
        {{{kGadgetAction, ExitButton}}, "^$", "Exit"},
        {{{kWindowMove, MainWindow}, {kWindowActivate, MainWindow}, {kGadgetAction, LeftResultLabel},
          {kGadgetAction, nullptr}, {kGadgetAction, UpdatesButton}, {kAppTerminate}},
         "^opened https://tamsolvine\\.example/ in a single-threaded apartment\n$",
         "moves, activations and actions of other gadgets are ignored; Updates opens the page and goes on"},
        {{{kAppTerminate}, {kGadgetAction, UpdatesButton}}, "^$", "ends at once: later events are never taken"},
        {{{kGadgetAction, UpdatesButton}, {kWindowClose, MainWindow}, {kGadgetAction, UpdatesButton}},
         "^opened https://tamsolvine\\.example/ in a single-threaded apartment\n$", "one opening per action taken"},
    };
    ShellExecuteEntry = ReportingShellExecute;
    for (const Case& c : cases) {
        while (PendingEventCount() > 0)  // what an earlier case left, in this process or the child
            (void)WaitEvent();
        for (const TEvent& event : c.queued)
            PostEvent(event);
        EXPECT_EXIT(
            {
                StartWatchdog(10000);
                ServeUser();
            },
            ::testing::ExitedWithCode(0), c.stderrPattern)
            << c.note;
    }
    while (PendingEventCount() > 0)
        (void)WaitEvent();
    ShellExecuteEntry = ::ShellExecuteW;
}

// ---------------------------------------------------------------- windows the system refuses

// Refuses one native window, as a system out of desktop heap would: the
// occurrence-th one of a class among the children, or (class null) the
// top-level window.
const wchar_t* RefusedClass = nullptr;
int RefusedOccurrence = 0;
int SeenOfClass = 0;

HWND WINAPI RefusingCreateWindow(DWORD exStyle, LPCWSTR className, LPCWSTR text, DWORD style, int x, int y,
                                 int width, int height, HWND parent, HMENU menu, HINSTANCE instance, LPVOID parameter)
{
    const bool ofClass = RefusedClass == nullptr ? parent == nullptr
                                                 : parent != nullptr && lstrcmpiW(className, RefusedClass) == 0;
    if (ofClass && SeenOfClass++ == RefusedOccurrence) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }
    return CreateWindowExW(exStyle, className, text, style, x, y, width, height, parent, menu, instance, parameter);
}

BOOL CALLBACK FindOurMessageBox(HWND window, LPARAM found)
{
    DWORD process = 0;
    GetWindowThreadProcessId(window, &process);
    wchar_t className[16] = {};
    GetClassNameW(window, className, 16);
    if (process != GetCurrentProcessId() || !IsWindowVisible(window) || std::wstring(className) != L"#32770")
        return TRUE;
    *reinterpret_cast<HWND*>(found) = window;
    return FALSE;
}

// Writes down the text of the first message box the process shows, then
// presses its OK button, as the user would.
DWORD WINAPI AnswerMessageBox(LPVOID)
{
    for (int tries = 0; tries < 500; ++tries) {
        HWND box = nullptr;
        EnumWindows(FindOurMessageBox, reinterpret_cast<LPARAM>(&box));
        if (box != nullptr) {
            for (HWND child : ChildWindows(box)) {
                wchar_t className[16] = {}, text[256] = {};
                GetClassNameW(child, className, 16);
                GetWindowTextW(child, text, 256);
                if (lstrcmpiW(className, L"Static") == 0 && text[0] != L'\0')
                    std::fprintf(stderr, "message box: %ls\n", text);
            }
            std::fflush(stderr);
            PostMessageW(box, WM_COMMAND, IDOK, 0);
            return 0;
        }
        Sleep(20);
    }
    return 0;
}

TEST(Refused, MainWindowEndsTheProgramAtOnceSayingWhy)
{
    ::testing::FLAGS_gtest_death_test_style = "threadsafe";
    CreateNativeWindow = RefusingCreateWindow;
    RefusedClass = nullptr;
    EXPECT_EXIT(
        {
            StartWatchdog(20000);
            HANDLE answerer = CreateThread(nullptr, 0, AnswerMessageBox, nullptr, 0, nullptr);
            if (answerer == nullptr)
                std::fprintf(stderr, "no one to answer a message box\n");
            StartProgramAndWindow();
            std::fprintf(stderr, "went on without a window\n");
            std::exit(0);
        },
        ::testing::ExitedWithCode(1),
        "^Tamsolvine cannot run: the system would not create its window \\(error 8\\)\\.\n"
        "message box: Tamsolvine cannot run: the system would not create its window \\(error 8\\)\\.\n$");
    CreateNativeWindow = ::CreateWindowExW;
}

int CountMissing()
{
    TGadget* const gadgets[] = {ExitButton, UpdatesButton, ResearchLabel, LeftFixedLabel, RightFixedLabel,
                                FoundLabel, LeftResultLabel, RightResultLabel, ProgressBar};
    int missing = 0;
    for (TGadget* gadget : gadgets)
        missing += gadget == &MissingGadget;
    return missing;
}

// The program's phases after its thread starts, with counts published at
// once instead of measured; then a close request for the event loop.
[[noreturn]] void RunWithWhatTheSystemGave()
{
    StartWatchdog(20000);
    StartProgramAndWindow();
    for (int k = 0; k < 3; ++k)
        Publish(k, kFixtureCounts[k]);
    WaitForBatches();
    ShowResults();

    const int children = static_cast<int>(ChildWindows(MainWindow->handle).size());
    wchar_t status[128] = L"-";
    if (MainWindow->statusBar != nullptr)
        SendMessageW(MainWindow->statusBar, WM_GETTEXT, 128, reinterpret_cast<LPARAM>(status));
    std::fprintf(stderr, "missing %d, children %d, status \"%ls\", left %ls, right %ls\n", CountMissing(), children,
                 status, TextOf(LeftResultLabel).c_str(), TextOf(RightResultLabel).c_str());
    std::fflush(stderr);
    PostMessageW(MainWindow->handle, WM_CLOSE, 0, 0);
    ServeUser();
}

TEST(Refused, ControlLeavesTheRunGoingWithoutIt)
{
    ::testing::FLAGS_gtest_death_test_style = "threadsafe";
    // Ten children when all are made: two buttons, six labels, the bar and the status bar.
    struct Case {
        const wchar_t* className;
        int occurrence;
        const char* stderrPattern;
        const char* note;
    } cases[] = {
        {L"BUTTON", 0,
         "^missing 1, children 9, status \"    Code Tamsolvine  -  Beta Tamsolvine  -  tamsolvine\\.example \", "
         "left 101, right 2002\n$",
         "Exit: a close request still ends the program"},
        {L"BUTTON", 1, "^missing 1, children 9, status \"    Code .*\", left 101, right 2002\n$", "Updates"},
        {L"STATIC", 4, "^missing 1, children 9, status \"    Code .*\", left -, right 2002\n$",
         "the left result label"},
        {PROGRESS_CLASSW, 0, "^missing 1, children 9, status \"    Code .*\", left 101, right 2002\n$",
         "the progress bar"},
        {STATUSCLASSNAMEW, 0, "^missing 0, children 9, status \"-\", left 101, right 2002\n$", "the status bar"},
    };
    CreateNativeWindow = RefusingCreateWindow;
    for (const Case& c : cases) {
        RefusedClass = c.className;
        RefusedOccurrence = c.occurrence;
        SeenOfClass = 0;
        EXPECT_EXIT(RunWithWhatTheSystemGave(), ::testing::ExitedWithCode(0), c.stderrPattern) << c.note;
    }
    CreateNativeWindow = ::CreateWindowExW;
}

} // namespace
