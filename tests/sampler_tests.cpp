#include "load_sampler.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <string>
#include <vector>

namespace {

// A stand-in kernel that records what the sampler asks of it.
std::vector<std::string> Calls;
bool LibraryLoads = true;
bool ExportPresent = true;
uint64_t FakeIdle, FakeKernel, FakeUser;
BOOL FakeResult = TRUE;
HMODULE const kFakeLibrary = reinterpret_cast<HMODULE>(0x7e000000);

BOOL WINAPI FakeGetSystemTimes(FILETIME* idle, FILETIME* kernel, FILETIME* user)
{
    Calls.push_back("GetSystemTimes");
    auto put = [](FILETIME* t, uint64_t v) {
        t->dwLowDateTime = static_cast<DWORD>(v);
        t->dwHighDateTime = static_cast<DWORD>(v >> 32);
    };
    put(idle, FakeIdle);
    put(kernel, FakeKernel);
    put(user, FakeUser);
    return FakeResult;
}

HMODULE WINAPI FakeLoadLibrary(const char* name)
{
    Calls.push_back(std::string("LoadLibraryA ") + name);
    return LibraryLoads ? kFakeLibrary : nullptr;
}

FARPROC WINAPI FakeGetProcAddress(HMODULE library, const char* name)
{
    Calls.push_back(std::string("GetProcAddress ") + name);
    EXPECT_EQ(library, kFakeLibrary);
    return ExportPresent ? reinterpret_cast<FARPROC>(reinterpret_cast<void*>(FakeGetSystemTimes)) : nullptr;
}

BOOL WINAPI FakeFreeLibrary(HMODULE library)
{
    Calls.push_back("FreeLibrary");
    EXPECT_EQ(library, kFakeLibrary);
    return TRUE;
}

void WINAPI FakeSleep(DWORD ms) { Calls.push_back("Sleep " + std::to_string(ms)); }

// Back to a sampler that has loaded nothing and a stand-in kernel that
// succeeds. Leaves the installed kernel services alone, so a test may call it
// between its cases without losing the real services the fixture must give back.
void StartAfresh()
{
    Calls.clear();
    LibraryLoads = ExportPresent = true;
    FakeResult = TRUE;
    SystemLibraryHandle = nullptr;
    GetSystemTimesEntry = nullptr;
    PreviousIdleTime = PreviousKernelTime = PreviousUserTime = 0;
}

class Sampler : public ::testing::Test {
protected:
    void SetUp() override
    {
        saved_ = SamplerKernel;
        SamplerKernel = {FakeLoadLibrary, FakeGetProcAddress, FakeFreeLibrary, FakeSleep};
        StartAfresh();
    }
    void TearDown() override
    {
        SamplerKernel = saved_;
        SystemLibraryHandle = nullptr;
        GetSystemTimesEntry = nullptr;
        PreviousIdleTime = PreviousKernelTime = PreviousUserTime = 0;
    }
    SamplerKernelServices saved_;
};

TEST_F(Sampler, QuotientFromSuccessiveReadings)
{
    // Run in order: each row starts from the readings the row before left.
    struct Case {
        uint64_t idle, kernel, user;
        uint64_t quotient;
        const char* note;
    } cases[] = {
        {90, 100, 30, 30, "first sample, from zero: busy 40 of 130, truncated"},
        {100, 120, 35, 60, "second sample: busy 15 of 25"},
        {130, 150, 35, 0, "an interval spent idle"},
        {130, 170, 40, 100, "an interval without idle time"},
        {132, 172, 41, 33, "busy 1 of 3"},
        {133, 174, 42, 66, "busy 2 of 3: 66, not 67"},
        {133, 174, 42, 0, "no time passed: 0, never a division by zero"},
        // Real readings pass 2^32 units (429 s) within minutes of start-up.
        {30000000133ull, 42949072960ull, 8000000042ull, 41,
         "eight processors up for ten minutes: every reading past 2^32"},
        {30001000133ull, 42950272960ull, 8000400042ull, 37,
         "20 ms later: the kernel time's low half wraps and carries into the high half"},
    };
    LoadSystemTimesService();
    for (const Case& c : cases) {
        FakeIdle = c.idle, FakeKernel = c.kernel, FakeUser = c.user;
        EXPECT_EQ(SampleProcessorLoad(), c.quotient) << c.note;
        EXPECT_EQ(PreviousIdleTime, c.idle) << c.note;
        EXPECT_EQ(PreviousKernelTime, c.kernel) << c.note;
        EXPECT_EQ(PreviousUserTime, c.user) << c.note;
    }
}

TEST_F(Sampler, FailedReadingKeepsThePreviousTimes)
{
    LoadSystemTimesService();
    FakeIdle = 90, FakeKernel = 100, FakeUser = 30;
    (void)SampleProcessorLoad();  // only the readings it keeps matter here
    FakeResult = FALSE;
    FakeIdle = 1, FakeKernel = 2, FakeUser = 3;
    EXPECT_EQ(SampleProcessorLoad(), 0u);
    EXPECT_EQ(PreviousIdleTime, 90u);
    EXPECT_EQ(PreviousKernelTime, 100u);
    EXPECT_EQ(PreviousUserTime, 30u);
    FakeResult = TRUE;
    FakeIdle = 100, FakeKernel = 120, FakeUser = 35;
    EXPECT_EQ(SampleProcessorLoad(), 60u) << "measured from the last good reading";
}

TEST_F(Sampler, HugeBusyTimeGivesADefinedValue)
{
    LoadSystemTimesService();
    FakeIdle = 0, FakeKernel = UINT64_MAX / 2, FakeUser = UINT64_MAX / 4;
    EXPECT_EQ(SampleProcessorLoad(), 100u);
}

TEST_F(Sampler, NarrowsTheLowEightBitsAsSigned)
{
    // Readings that a real system never gives, chosen so that the quotient
    // over a total time of 100 is the busy time itself: idle runs backwards.
    struct Case {
        uint64_t quotient;
        LoadSample sample;
    } cases[] = {
        {0, 0}, {1, 1}, {50, 50}, {100, 100}, {127, 127},
        {128, -128}, {200, -56}, {255, -1}, {256, 0},
    };
    for (const Case& c : cases) {
        PreviousIdleTime = PreviousKernelTime = PreviousUserTime = 0;
        FakeKernel = 100, FakeUser = 0;
        FakeIdle = 100 - c.quotient;  // modulo 2^64
        EXPECT_EQ(ProcessorLoadPercent(), c.sample) << "quotient " << c.quotient;
    }
}

TEST_F(Sampler, LoadingPaths)
{
    struct Case {
        bool loads, exports;
        std::vector<std::string> calls;
        bool available;
        const char* note;
    } cases[] = {
        {true, true, {"LoadLibraryA kernel32.dll", "GetProcAddress GetSystemTimes"}, true,
         "available"},
        {true, false, {"LoadLibraryA kernel32.dll", "GetProcAddress GetSystemTimes", "FreeLibrary"},
         false, "export missing: the reference is given back"},
        {false, true, {"LoadLibraryA kernel32.dll"}, false, "library will not load"},
    };
    for (const Case& c : cases) {
        StartAfresh();
        LibraryLoads = c.loads, ExportPresent = c.exports;
        EXPECT_EQ(EnsureSystemTimesService(), c.available ? kFakeLibrary : nullptr) << c.note;
        EXPECT_EQ(Calls, c.calls) << c.note;
        EXPECT_EQ(GetSystemTimesEntry != nullptr, c.available) << c.note;

        // A second call loads nothing more when available and repeats it all otherwise.
        Calls.clear();
        EXPECT_EQ(EnsureSystemTimesService(), SystemLibraryHandle) << c.note;
        EXPECT_EQ(Calls, c.available ? std::vector<std::string>{} : c.calls) << c.note;
    }
}

TEST_F(Sampler, LoadsBeforeItsPauseOnlyWhileNotLoaded)
{
    FakeIdle = 90, FakeKernel = 100, FakeUser = 30;
    EXPECT_EQ(ProcessorLoadPercent(), 30);
    EXPECT_EQ(Calls, (std::vector<std::string>{"LoadLibraryA kernel32.dll",
                                               "GetProcAddress GetSystemTimes", "Sleep 20",
                                               "GetSystemTimes"}));
    Calls.clear();
    (void)ProcessorLoadPercent();  // only the calls it makes matter here
    EXPECT_EQ(Calls, (std::vector<std::string>{"Sleep 20", "GetSystemTimes"}));

    // Unavailable: no entry is called, nothing changes, and the next call tries again.
    StartAfresh();
    ExportPresent = false;
    PreviousIdleTime = 7;
    EXPECT_EQ(ProcessorLoadPercent(), 0);
    EXPECT_EQ(PreviousIdleTime, 7u);
    Calls.clear();
    (void)ProcessorLoadPercent();  // only the calls it makes matter here
    EXPECT_EQ(Calls, (std::vector<std::string>{"LoadLibraryA kernel32.dll",
                                               "GetProcAddress GetSystemTimes", "FreeLibrary",
                                               "Sleep 20"}));
}

TEST(SamplerOnThisSystem, OneRealSample)
{
    LARGE_INTEGER frequency, start, end;
    // Neither can fail on any system this program starts on.
    (void)QueryPerformanceFrequency(&frequency);
    (void)QueryPerformanceCounter(&start);
    const LoadSample sample = ProcessorLoadPercent();
    (void)QueryPerformanceCounter(&end);
    const double elapsedMs = (end.QuadPart - start.QuadPart) * 1000.0 / frequency.QuadPart;
    EXPECT_GE(sample, 0);
    EXPECT_LE(sample, 100);
    EXPECT_GE(elapsedMs, 19.5) << "the sample pauses 20 ms first";
    EXPECT_EQ(SystemLibraryHandle, GetModuleHandleA("kernel32.dll"));
    EXPECT_EQ(reinterpret_cast<void*>(GetSystemTimesEntry),
              reinterpret_cast<void*>(GetProcAddress(GetModuleHandleA("kernel32.dll"), "GetSystemTimes")));
}

} // namespace
