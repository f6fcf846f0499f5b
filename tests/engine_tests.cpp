#include "prime_engine.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <vector>

namespace {

// Counted independently, with a plain trial division in 64-bit arithmetic.
constexpr PrimeCount kPrimesInRange = 43811;
constexpr PrimeCount kPrimesPerBatch = 4 * kPrimesInRange;

TEST(IsPrime, KnownAnswers)
{
    struct Case {
        int32_t n;
        int32_t expected;
        const char* note;
    } cases[] = {
        {9, 0, "divisor equal to the bound is tried"},
        {25, 0, "divisor equal to the bound is tried"},
        {49, 0, "divisor equal to the bound is tried"},
        {2147117569, 0, "46337^2, the only square of a prime the workers pass"},
        {3, 1, "3 exceeds its own root: no division"},
        {5, 1, "no division"},
        {7, 1, "no division"},
        {11, 1, "one division"},
        {13, 1, "one division"},
        {15, 0, "found at the first divisor"},
        {2146543647, 0, "first number of the range (3 divides it)"},
        {2146543661, 1, "first prime of the range"},
        {2147483645, 0, "last number the workers pass, divisible by 5"},
        {2147483629, 1, "largest prime the workers pass"},
        {2147483647, 1, "largest signed 32-bit value: prime, loop ends without overflow"},
        {0, 1, "outside the domain: no odd divisor to try"},
        {1, 1, "outside the domain"},
        {2, 1, "outside the domain"},
        {4, 1, "even, and no odd divisor divides it"},
        {8, 1, "even"},
        {10, 1, "even: 3 * 3 <= 10 but 3 does not divide it"},
        {16, 1, "even"},
        {12, 0, "even, 3 divides it"},
        {18, 0, "even, 3 divides it"},
        {-1, 0, "negative"},
        {-7, 0, "negative odd prime magnitude"},
        {INT32_MIN, 0, "most negative"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(IsPrime(c.n), c.expected) << c.n << ": " << c.note;
}

TEST(CountingLoop, TestsEveryOddNumberOfTheRangeOnceAndNothingElse)
{
    std::vector<int32_t> tested;
    tested.reserve(470000);
    const PrimeCount count = CountPrimesInRange([&](int32_t n) {
        tested.push_back(n);
        return IsPrime(n);
    });

    EXPECT_EQ(count, kPrimesInRange);
    ASSERT_FALSE(tested.empty());
    EXPECT_EQ(tested.front(), 2146543647);
    EXPECT_EQ(tested.back(), 2147483645);
    EXPECT_EQ(tested.size(), (2147483645u - 2146543647u) / 2 + 1);
    for (size_t i = 1; i < tested.size(); ++i) {
        ASSERT_EQ(tested[i], tested[i - 1] + 2) << "gap or repeat after " << tested[i - 1];
    }
}

TEST(CountingLoop, AnyNonZeroResultCountsAsPrime)
{
    // The worker counts on non-zero, not on == 1.
    EXPECT_EQ(CountPrimesInRange([](int32_t n) { return n % 3 == 0 ? -5 : 0; }),
              (2147483645 - 2146543647) / 6 + 1);
}

// Processor time the thread has used so far, user and kernel, in 100 ns units.
uint64_t ThreadProcessorTime(HANDLE thread)
{
    FILETIME creation, exit, kernel, user;
    if (!GetThreadTimes(thread, &creation, &exit, &kernel, &user))
        return 0;
    auto whole = [](const FILETIME& t) {
        return static_cast<uint64_t>(t.dwHighDateTime) << 32 | t.dwLowDateTime;
    };
    return whole(kernel) + whole(user);
}

TEST(Worker, LeavesItsSlotZeroUntilItEndsThenHoldsTheCount)
{
    // Instance 3, slot 2, is touched by no other test in this file.
    PrimeCount& slot = WorkerCount[2][1];
    ASSERT_EQ(slot, 0);
    HANDLE thread = CreateThread(nullptr, 0, CountPrimesWorker[2][1],
                                 reinterpret_cast<void*>(0x1234), 0, nullptr);
    ASSERT_NE(thread, nullptr);

    // A whole run takes seconds of processor time; after a tenth of a second
    // the loop has found hundreds of primes, so a worker that published a
    // running count would have written its slot by then.
    constexpr uint64_t kWellUnderWay = 100 * 10000;  // 100 ms in the kernel's 100 ns units
    while (ThreadProcessorTime(thread) < kWellUnderWay &&
           WaitForSingleObject(thread, 5) == WAIT_TIMEOUT) {
    }

    // SuspendThread only asks the thread to stop; fetching its context waits
    // until it has, so everything it stored so far is in memory when the slot
    // is read.
    const DWORD suspended = SuspendThread(thread);
    EXPECT_NE(suspended, static_cast<DWORD>(-1));
    CONTEXT context{};
    context.ContextFlags = CONTEXT_CONTROL;
    EXPECT_TRUE(GetThreadContext(thread, &context));
    const bool endedEarly = WaitForSingleObject(thread, 0) == WAIT_OBJECT_0;
    const uint64_t ranFor = ThreadProcessorTime(thread);
    const PrimeCount midway = slot;
    (void)ResumeThread(thread);  // the wait for its end below shows whether it ran on

    EXPECT_FALSE(endedEarly) << "the worker ended before it was stopped midway";
    EXPECT_GE(ranFor, kWellUnderWay) << "the worker was stopped before it had run";
    EXPECT_EQ(midway, 0) << "slot written while the loop was still running";

    ASSERT_EQ(WaitForSingleObject(thread, INFINITE), WAIT_OBJECT_0);
    (void)CloseHandle(thread);  // a test thread's handle; the process ends soon anyway
    EXPECT_EQ(slot, kPrimesInRange) << "the parameter must not matter";
    for (int i = 0; i < kBatchInstances; ++i) {
        for (int k = 0; k < kWorkersPerBatch; ++k) {
            if (!(i == 2 && k == 1)) {
                EXPECT_EQ(WorkerCount[i][k], 0) << "worker wrote a slot not its own";
            }
        }
    }
    slot = 0;
}

// Refuses chosen starts by position in the sequence of calls.
unsigned RefuseMask = 0;
unsigned StartCalls = 0;
void* __stdcall RefusingCreateThread(_SECURITY_ATTRIBUTES* attributes, unsigned long stack,
                                     WorkerEntry entry, void* parameter, unsigned long flags,
                                     unsigned long* id)
{
    const unsigned call = StartCalls++;
    if (RefuseMask & (1u << call))
        return nullptr;
    return CreateThread(attributes, stack, entry, parameter, flags, id);
}

void ResetInstance(int i)
{
    for (int k = 0; k < kWorkersPerBatch; ++k) {
        WorkerCount[i][k] = 0;
        WorkerHandle[i][k] = nullptr;
    }
}

PrimeCount ConcurrentResults[3];
DWORD WINAPI RunBatchOnThread(void* index)
{
    PrimeCount (*const entries[3])() = {RunPrimeBatch1, RunPrimeBatch2, RunPrimeBatch3};
    const int i = static_cast<int>(reinterpret_cast<intptr_t>(index));
    ConcurrentResults[i] = entries[i]();
    return 0;
}

TEST(Batch, ThreeInstancesAtOnceGiveWhatEachGivesAlone)
{
    for (int i = 0; i < kBatchInstances; ++i)
        ResetInstance(i);

    PrimeCount alone = RunPrimeBatch1();
    EXPECT_EQ(alone, kPrimesPerBatch);
    for (int k = 0; k < kWorkersPerBatch; ++k) {
        EXPECT_EQ(WorkerCount[0][k], kPrimesInRange) << "slot " << k + 1;
        EXPECT_NE(WorkerHandle[0][k], nullptr) << "handle kept open";
        EXPECT_EQ(WaitForSingleObject(WorkerHandle[0][k], 0), WAIT_OBJECT_0) << "worker still running";
    }
    ResetInstance(0);

    HANDLE threads[3];
    for (int i = 0; i < 3; ++i) {
        threads[i] = CreateThread(nullptr, 0, RunBatchOnThread, reinterpret_cast<void*>(i), 0, nullptr);
        ASSERT_NE(threads[i], nullptr);
    }
    ASSERT_EQ(WaitForMultipleObjects(3, threads, TRUE, INFINITE), WAIT_OBJECT_0);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(ConcurrentResults[i], kPrimesPerBatch) << "instance " << i + 1;
        (void)CloseHandle(threads[i]);  // a test thread's handle; the process ends soon anyway
        ResetInstance(i);
    }
}

TEST(Batch, RefusedStartsStillGiveTheWholeCount)
{
    struct Case {
        unsigned refuseMask;
        const char* note;
    } cases[] = {
        {0x1, "worker 1 refused"},
        {0x8, "worker 4 refused"},
        {0xF, "all four refused: the batch counts them all itself"},
    };
    for (const Case& c : cases) {
        ResetInstance(1);
        RefuseMask = c.refuseMask;
        StartCalls = 0;
        StartNativeThread = RefusingCreateThread;
        const PrimeCount sum = RunPrimeBatch2();
        StartNativeThread = ::CreateThread;

        EXPECT_EQ(StartCalls, 4u) << c.note;
        EXPECT_EQ(sum, kPrimesPerBatch) << c.note;
        for (int k = 0; k < kWorkersPerBatch; ++k) {
            EXPECT_EQ(WorkerHandle[1][k] == nullptr, (c.refuseMask >> k & 1) != 0) << c.note;
            if (WorkerHandle[1][k] != nullptr) {
                EXPECT_EQ(WaitForSingleObject(WorkerHandle[1][k], 0), WAIT_OBJECT_0) << c.note;
            }
        }
    }
    ResetInstance(1);
}

} // namespace
