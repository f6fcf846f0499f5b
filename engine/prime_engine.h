// The prime count engine: the trial-division test, the counting worker that
// each of the twelve native worker threads runs, and the three batches that
// start four workers each and add up their counts.
//
// Nothing here knows of windows or of the platform layer: workers are plain
// operating-system threads and hand their counts over in plain integers.
#pragma once

#include <cmath>
#include <cstdint>

using PrimeCount = int32_t;

// Every worker tests the odd numbers of the same fixed range. The loop stops
// when the candidate reaches the largest signed 32-bit value, which is never
// tested, so the candidate can never overflow.
constexpr int32_t kFirstCandidate = 2146543647;
constexpr int32_t kCandidateStop = 2147483647;

constexpr int kBatchInstances = 3;
constexpr int kWorkersPerBatch = 4;

// 1 when no odd divisor d >= 3 with d * d <= n divides n, else 0; for odd
// n >= 3 that is "n is prime". Even numbers are never divided by 2: the
// workers only pass odd ones. Safe to call from any number of threads.
inline int32_t IsPrime(int32_t n)
{
    // The unsigned division below would otherwise grind through the bit
    // pattern of a negative n for up to 2^31 divisions.
    if (n < 0)
        return 0;
    // The double root of any 31-bit integer is exact for squares and strictly
    // between the neighbouring integers otherwise, so truncating it gives the
    // largest d with d * d <= n: one comparison per divisor, no overflow.
    const uint32_t bound = static_cast<uint32_t>(std::sqrt(static_cast<double>(n)));
    const uint32_t value = static_cast<uint32_t>(n);
    for (uint32_t d = 3; d <= bound; d += 2) {
        if (value % d == 0)
            return 0;
    }
    return 1;
}

// The counting loop of a worker, written over its primality test so that a
// test can watch which numbers the loop hands over. The count stays in a
// local until the loop ends.
template <typename PrimalityTest>
inline PrimeCount CountPrimesInRange(PrimalityTest isPrime)
{
    PrimeCount count = 0;
    for (int32_t n = kFirstCandidate; n != kCandidateStop; ++n) {
        if ((n & 1) != 0 && isPrime(n) != 0)
            ++count;
    }
    return count;
}

// Batch entries: each starts its instance's four workers, blocks until all of
// them have ended and returns the sum of their counts. Each instance keeps
// static state and must run on one thread at a time, once per process.
PrimeCount RunPrimeBatch1();
PrimeCount RunPrimeBatch2();
PrimeCount RunPrimeBatch3();

// The same, by instance number 1 to 3.
PrimeCount RunPrimeBatch(int instance);

// Thread start routine in the form the kernel takes: one pointer-sized
// parameter (ignored) and a 32-bit exit code (meaningless).
using WorkerEntry = unsigned long(__stdcall*)(void* parameter);

// Per instance [instance - 1][worker - 1]. A slot holds 0 until its worker's
// loop has ended and that worker's count afterwards; only the worker writes
// it and only its batch reads it, after waiting for the worker's thread.
// Handles are never closed: they last as long as the process.
extern PrimeCount WorkerCount[kBatchInstances][kWorkersPerBatch];
extern void* WorkerHandle[kBatchInstances][kWorkersPerBatch];
extern const WorkerEntry CountPrimesWorker[kBatchInstances][kWorkersPerBatch];

// The batches start their workers through this pointer, which holds the
// kernel's CreateThread; tests put a stand-in here to refuse chosen starts.
struct _SECURITY_ATTRIBUTES;
using CreateThreadFunction = void*(__stdcall*)(_SECURITY_ATTRIBUTES* attributes,
                                               unsigned long stackSize, WorkerEntry entry,
                                               void* parameter, unsigned long flags,
                                               unsigned long* threadId);
extern CreateThreadFunction StartNativeThread;
