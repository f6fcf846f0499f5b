// The benchmark's program body and the state its phases share. Everything
// here belongs to the main (GUI) thread unless a comment says otherwise.
#pragma once

#include "prime_engine.h"
#include "runtime.h"

#include <atomic>
#include <cstdint>

struct TGadget;

// Runs the whole program once: window, measurement, results, event loop. It
// ends the process from the event loop; a second call returns 0 at once.
int RunBenchmark();
extern bool BenchmarkStarted;

// Program start and main window. Without a main window the process ends at
// once, with a non-zero code; a control the system refuses is MissingGadget.
void StartProgramAndWindow();
extern TGadget* MainWindow;
extern TGadget* ExitButton;
extern TGadget* UpdatesButton;
extern TGadget* ResearchLabel;
extern TGadget* LeftFixedLabel;
extern TGadget* RightFixedLabel;
extern TGadget* FoundLabel;
extern TGadget* LeftResultLabel;
extern TGadget* RightResultLabel;
extern TGadget* ProgressBar;
extern int32_t InitialLoadSample;

// Repaints the main window at once; processes no queued input.
void Repaint();

// Orchestration threads: thread k runs batch k and publishes its count, the
// result value first and then the done value (release). The main thread reads
// a done value only with acquire loads, and a result value only after it has
// seen that done value set.
void StartOrchestrationThreads();
const void* OrchestrationThread1(const void* data);
const void* OrchestrationThread2(const void* data);
const void* OrchestrationThread3(const void* data);
extern PrimeCount ResultValue1, ResultValue2, ResultValue3;
extern std::atomic<PrimeCount> DoneValue1, DoneValue2, DoneValue3;
extern TThread* BatchThread1;
extern TThread* BatchThread2;
extern TThread* BatchThread3;
// The thread service the start goes through; tests refuse starts with it.
extern TThread* (*StartBatchThread)(TThreadEntry entry, const void* data);

// Progress wait.
void WaitForBatches();
void SpinWait(const std::atomic<PrimeCount>& done);
extern int32_t SpinCounter;
extern float ProgressTotal;

// Results display, then the event loop, which never returns: "Exit", a close
// request or an application-terminate event end the program with code 0.
void ShowResults();
[[noreturn]] void ServeUser();
extern PrimeCount ShownResult1, ShownResult2;
