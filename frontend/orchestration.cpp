// The three orchestration threads: each runs one batch, so that the main
// thread stays free to animate the progress bar while the workers count.
#include "benchmark.h"

PrimeCount ResultValue1 = 0;
PrimeCount ResultValue2 = 0;
PrimeCount ResultValue3 = 0;
std::atomic<PrimeCount> DoneValue1{0};
std::atomic<PrimeCount> DoneValue2{0};
std::atomic<PrimeCount> DoneValue3{0};

// Held for the life of the process: nothing ever waits for, detaches or
// releases these threads; the process ends them.
TThread* BatchThread1 = nullptr;
TThread* BatchThread2 = nullptr;
TThread* BatchThread3 = nullptr;

TThread* (*StartBatchThread)(TThreadEntry entry, const void* data) = TThread::Create;

namespace {

constexpr int kBatchStartPauseMs = 128;

// Orchestration thread k runs on its own thread and touches no gadget. A done
// value of 0 means "not finished", so it is written once, last, with release
// ordering, after the result value it vouches for.
const void* RunAndPublish(PrimeCount (*batch)(), PrimeCount& result, std::atomic<PrimeCount>& done)
{
    result = 0;
    const PrimeCount count = batch();
    result = count;
    done.store(count, std::memory_order_release);
    return nullptr;
}

// A thread the system would not start is run here, on the main thread, so
// that its count is published before the wait for it begins instead of never.
TThread* StartOrRunHere(TThreadEntry entry, const void* data)
{
    TThread* thread = StartBatchThread(entry, data);
    if (thread == nullptr)
        (void)entry(data);  // returns no result
    return thread;
}

} // namespace

// The data objects are never read by the bodies.
const void* OrchestrationThread1(const void*) { return RunAndPublish(RunPrimeBatch1, ResultValue1, DoneValue1); }
const void* OrchestrationThread2(const void*) { return RunAndPublish(RunPrimeBatch2, ResultValue2, DoneValue2); }
const void* OrchestrationThread3(const void*) { return RunAndPublish(RunPrimeBatch3, ResultValue3, DoneValue3); }

void StartOrchestrationThreads()
{
    static const wchar_t kData1[] = L"objsv_01";
    static const wchar_t kData2[] = L"objsv_02";
    static const wchar_t kData3[] = L"objsv_03";

    BatchThread1 = StartOrRunHere(OrchestrationThread1, kData1);
    Pause(kBatchStartPauseMs);
    BatchThread2 = StartOrRunHere(OrchestrationThread2, kData2);
    Pause(kBatchStartPauseMs);
    BatchThread3 = StartOrRunHere(OrchestrationThread3, kData3);
    Pause(kBatchStartPauseMs);
}
