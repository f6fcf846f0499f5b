// The program body: the phases of one run, top to bottom.
#include "benchmark.h"

#include "events.h"
#include "gadgets.h"
#include "load_sampler.h"
#include "maker_info.h"
#include "system_driver.h"

#include <windows.h>

#include <string>

bool BenchmarkStarted = false;

TGadget* MainWindow = nullptr;
TGadget* ExitButton = nullptr;
TGadget* UpdatesButton = nullptr;
TGadget* ResearchLabel = nullptr;
TGadget* LeftFixedLabel = nullptr;
TGadget* RightFixedLabel = nullptr;
TGadget* FoundLabel = nullptr;
TGadget* LeftResultLabel = nullptr;
TGadget* RightResultLabel = nullptr;
TGadget* ProgressBar = nullptr;
int32_t InitialLoadSample = 0;

PrimeCount ShownResult1 = 0;
PrimeCount ShownResult2 = 0;

int RunBenchmark()
{
    if (BenchmarkStarted)
        return 0;
    BenchmarkStarted = true;

    StartProgramAndWindow();
    StartOrchestrationThreads();
    WaitForBatches();
    ShowResults();
    ServeUser();
}

void Repaint()
{
    (void)UpdateWindow(reinterpret_cast<HWND>(MainWindow->Query(kQueryNativeHandle)));  // nothing to do if it fails
}

// --- Program start and main window -----------------------------------------

namespace {

constexpr wchar_t kTitleText[] = L"Tamsolvine V6.1 Beta (12 Core Max - 6 + 6)";

constexpr int kMainWindowStyle = kWindowTitleBar | kWindowStatusBar;  // fixed size, with status bar
constexpr int kExitButtonStyle = kButtonPushLike;  // kind 0, a plain push button; the push-like bit changes nothing for it
constexpr int kUpdatesButtonStyle = kButtonDefaultPush;
constexpr int kLabelStyle = kLabelCentred | kLabelSunken;
constexpr int kProgressBarStyle = 0;  // always a smooth bar

constexpr int kNoWindowExitCode = 1;

// Without its window the program has nothing to show, and nobody could ever
// end it: no Exit button, no close box. So it says why, wherever the user can
// see it, and stops before any thread starts.
[[noreturn]] void EndWithoutWindow()
{
    const DWORD error = GetLastError();  // 0 where the system gives no reason
    std::wstring why = L"Tamsolvine cannot run: the system would not create its window";
    if (error != 0)
        why += L" (error " + IntToText(static_cast<int32_t>(error)) + L")";
    why += L".";

    // Started from a console or with its output redirected, there is a
    // standard error to write to; started from the desktop, there is none.
    const HANDLE standardError = GetStdHandle(STD_ERROR_HANDLE);
    if (standardError != nullptr && standardError != INVALID_HANDLE_VALUE) {
        const std::string line(why.begin(), why.end());  // the text is plain ASCII
        DWORD written = 0;
        (void)WriteFile(standardError, (line + "\n").data(), static_cast<DWORD>(line.size() + 1), &written,
                        nullptr);  // nowhere left to report a failure to
    }
    // Returns at once where no desktop can show it.
    (void)MessageBoxW(nullptr, why.c_str(), kTitleText, MB_OK | MB_ICONERROR);
    ExitProgram(kNoWindowExitCode);
}

// A control the system would not make: the run goes on without it, through a
// stand-in on which every call does nothing.
TGadget* OrMissing(TGadget* made) { return made != nullptr ? made : &MissingGadget; }

} // namespace

// Runs before any other thread of the program exists, and pumps no messages:
// input and close requests wait in the system's queue until the measurement's
// first pump pass.
void StartProgramAndWindow()
{
    InitialisePlatformModules();
    SetApplicationTitle(kTitleText);

    // Outer frame in screen coordinates; children relative to the client area.
    MainWindow = CreateWindowGadget(ApplicationTitle(), 200, 200, 320, 276, nullptr, kMainWindowStyle);
    if (MainWindow == nullptr)
        EndWithoutWindow();
    ExitButton = OrMissing(CreateButton(L"Exit", 55, 15, 90, 30, MainWindow, kExitButtonStyle));
    UpdatesButton = OrMissing(CreateButton(L"Updates", 170, 15, 90, 30, MainWindow, kUpdatesButtonStyle));
    ResearchLabel = OrMissing(CreateLabel(L"Research of N prime numbers", 30, 65, 250, 19, MainWindow, kLabelStyle));
    LeftFixedLabel = OrMissing(CreateLabel(L"16980364", 30, 90, 120, 19, MainWindow, kLabelStyle));
    RightFixedLabel = OrMissing(CreateLabel(L"16977548", 160, 90, 120, 19, MainWindow, kLabelStyle));
    FoundLabel = OrMissing(CreateLabel(L"Prime numbers found by your CPU", 30, 125, 250, 19, MainWindow, kLabelStyle));
    LeftResultLabel = OrMissing(CreateLabel(L"???", 30, 150, 120, 19, MainWindow, kLabelStyle));
    RightResultLabel = OrMissing(CreateLabel(L"???", 160, 150, 120, 19, MainWindow, kLabelStyle));
    ProgressBar = OrMissing(CreateProgressBar(30, 188, 250, 20, MainWindow, kProgressBarStyle));

    (void)MainWindow->SetStatusText(CreditsText);

    // Taken and kept, never shown.
    InitialLoadSample = ProcessorLoadPercent();

    (void)ExitButton->SetEnabled(false);
    (void)UpdatesButton->SetEnabled(false);
}

// --- Results display and event loop ---------------------------------------

namespace {

constexpr int kResultPauseMs = 256;

} // namespace

void ShowResults()
{
    // The progress wait saw all three done values set, so both results are final.
    ShownResult1 = ResultValue1;
    ShownResult2 = ResultValue2;

    (void)LeftResultLabel->SetText(IntToText(ShownResult1));
    Pause(kResultPauseMs);
    (void)ProgressBar->SetValue(100.0f);  // far past the end of the bar: full, whatever the wait reached
    Repaint();
    (void)RightResultLabel->SetText(IntToText(ShownResult2));
    Pause(kResultPauseMs);
    Repaint();
    // Input made during the measurement turns into events here, and waits
    // in the event queue for the event loop.
    SystemDriver.Poll();
    Pause(kResultPauseMs);
    Repaint();
    (void)ExitButton->SetEnabled(true);
    Repaint();
    (void)UpdatesButton->SetEnabled(true);
    Repaint();
    Repaint();
    SystemDriver.Poll();
    Repaint();
}

// Events are taken one at a time, oldest first; the program ends only here.
void ServeUser()
{
    for (;;) {
        const int id = WaitEvent();
        if (id == kGadgetAction) {
            TGadget* source = EventSource();
            if (source == UpdatesButton) {
                (void)SystemDriver.OpenURL(WebPageAddress);  // the shell reports to the user, if at all
                continue;
            }
            if (source == ExitButton)
                ExitProgram(0);
            continue;
        }
        if (id == kAppTerminate)
            ExitProgram(0);
        if (id == kWindowClose)
            ExitProgram(0);
    }
}
