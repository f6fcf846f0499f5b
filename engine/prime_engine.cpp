#include "prime_engine.h"

#include <windows.h>

PrimeCount WorkerCount[kBatchInstances][kWorkersPerBatch];
void* WorkerHandle[kBatchInstances][kWorkersPerBatch];

CreateThreadFunction StartNativeThread = ::CreateThread;

namespace {

// One entry per instance and slot, fixed when the program is built, so that
// each worker writes its own slot and nothing else. The parameter is unused.
template <int Instance, int Slot>
DWORD WINAPI CountPrimesWorkerEntry(LPVOID)
{
    WorkerCount[Instance][Slot] = CountPrimesInRange(IsPrime);
    return 0;
}

} // namespace

const WorkerEntry CountPrimesWorker[kBatchInstances][kWorkersPerBatch] = {
    {CountPrimesWorkerEntry<0, 0>, CountPrimesWorkerEntry<0, 1>, CountPrimesWorkerEntry<0, 2>, CountPrimesWorkerEntry<0, 3>},
    {CountPrimesWorkerEntry<1, 0>, CountPrimesWorkerEntry<1, 1>, CountPrimesWorkerEntry<1, 2>, CountPrimesWorkerEntry<1, 3>},
    {CountPrimesWorkerEntry<2, 0>, CountPrimesWorkerEntry<2, 1>, CountPrimesWorkerEntry<2, 2>, CountPrimesWorkerEntry<2, 3>},
};

// Runs on the calling (orchestration) thread and blocks it in the kernel's
// wait, without polling, until every worker of the instance has ended.
PrimeCount RunPrimeBatch(int instance)
{
    const int i = instance - 1;
    const WorkerEntry* workers = CountPrimesWorker[i];
    void** handles = WorkerHandle[i];

    for (int k = 0; k < kWorkersPerBatch; ++k)
        handles[k] = StartNativeThread(nullptr, 0, workers[k], nullptr, 0, nullptr);

    // A worker the system would not start is run here, on the batch's own
    // thread, after the others are under way: the sum must never silently
    // lack a count, and a sum of 0 would read as "not finished" upstream.
    for (int k = 0; k < kWorkersPerBatch; ++k) {
        if (handles[k] == nullptr)
            workers[k](nullptr);
    }

    // The wait on a thread handle returns only after the thread has ended,
    // which also makes its store to the slot visible here.
    for (int k = kWorkersPerBatch - 1; k >= 0; --k) {
        if (handles[k] != nullptr)
            (void)WaitForSingleObject(handles[k], INFINITE);  // cannot time out; nothing to report
    }

    uint32_t sum = 0;  // wrap-around addition, though four counts never get near it
    for (int k = 0; k < kWorkersPerBatch; ++k)
        sum += static_cast<uint32_t>(WorkerCount[i][k]);
    return static_cast<PrimeCount>(sum);
}

PrimeCount RunPrimeBatch1() { return RunPrimeBatch(1); }
PrimeCount RunPrimeBatch2() { return RunPrimeBatch(2); }
PrimeCount RunPrimeBatch3() { return RunPrimeBatch(3); }
