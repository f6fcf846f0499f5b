// The toolkit's own promises, checked in-process on real windows (under Xvfb
// when there is no screen).
#include "events.h"
#include "gadgets.h"
#include "runtime.h"
#include "system_driver.h"

#include <gtest/gtest.h>
#include <windows.h>
#include <commctrl.h>
#include <objbase.h>
#include <shellapi.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

// Drives the toolkit's windows with native messages and simulated mouse input, then compares the
// events that come out and the state the native controls hold. Native messages become events when
// SystemDriver.Poll runs or while WaitEvent sleeps; WaitEvent takes one event and EventSource then
// names its gadget, so the calls go in that order. The queue is shared by all tests in the
// process, so this fixture empties it around each test and builds a fresh window with two buttons.
// The tests of the missing gadget, address opening, threads, COM, pauses and text stand outside
// the fixture because they need no window.
class Toolkit : public ::testing::Test {
protected:
    // gtest can set a suite up more than once in one process, for instance when tests are
    // repeated; the static flag keeps this suite's call to the first time.
    static void SetUpTestSuite()
    {
        static bool initialised = false;
        if (!initialised)
            InitialisePlatformModules();
        initialised = true;
    }
    // Draining comes last, so that events queued by creating and showing the window are not
    // counted as results of the test. A failed assertion here makes gtest skip the test body.
    void SetUp() override
    {
        window = CreateWindowGadget(L"toolkit test", 100, 100, 320, 276, nullptr,
                                    kWindowTitleBar | kWindowStatusBar);
        ASSERT_NE(window, nullptr);
        first = CreateButton(L"First", 10, 10, 90, 30, window, kButtonPush);
        second = CreateButton(L"Second", 110, 10, 90, 30, window, kButtonDefaultPush);
        ASSERT_NE(first, nullptr);
        ASSERT_NE(second, nullptr);
        Drain();
    }
    void TearDown() override
    {
        // Destroying the parent window also destroys its child windows, so the buttons need no
        // call of their own. The drain follows it, so that no event naming this window is left for
        // the next test.
        DestroyWindow(window->handle);
        Drain();
    }
    // Takes every queued event, so each test starts from an empty queue.
    static std::vector<TEvent> Drain()
    {
        // One pass turns the waiting native messages into events first. The count is then checked
        // before each WaitEvent, because that call would sleep on an empty queue; with nothing
        // queued the result is an empty vector.
        SystemDriver.Poll();
        std::vector<TEvent> taken;
        while (PendingEventCount() > 0) {
            TEvent event;
            event.id = WaitEvent();
            event.source = EventSource();
            taken.push_back(event);
        }
        return taken;
    }
    // BM_CLICK is sent, not posted, so the button has handled the press and release and told its
    // parent before this returns. The event is therefore queued without a Poll.
    static void Click(TGadget* button) { SendMessageW(button->handle, BM_CLICK, 0, 0); }

    TGadget* window = nullptr;
    TGadget* first = nullptr;
    TGadget* second = nullptr;
};

TEST_F(Toolkit, ButtonClicksQueueInOrderAndMergeWhileWaiting)
{
    Click(first);
    Click(first);   // merged: the first click is still waiting
    Click(second);
    Click(first);   // merged again, not queued behind the second
    // Four clicks leave two events, one per button, in the order in which each button was first
    // clicked. Without merging there would be four.
    EXPECT_EQ(PendingEventCount(), 2);

    EXPECT_EQ(WaitEvent(), kGadgetAction);
    EXPECT_EQ(EventSource(), first);
    EXPECT_EQ(WaitEvent(), kGadgetAction);
    EXPECT_EQ(EventSource(), second);

    Click(first);  // taken already, so this one queues anew
    EXPECT_EQ(PendingEventCount(), 1);
}

// A click as a user makes it: the pointer over the button, pressed and let go.
// Returns the number of events the pump has queued within the given time.
int ClickLikeAUser(TGadget* window, TGadget* button, DWORD withinMs)
{
    // Simulated mouse input goes to whatever window lies under the pointer, so the test window is
    // brought to the front before the pointer is placed.
    SetForegroundWindow(window->handle);
    RECT rect;
    GetWindowRect(button->handle, &rect);
    // GetWindowRect and SetCursorPos both use screen coordinates, so the centre needs no
    // conversion.
    SetCursorPos((rect.left + rect.right) / 2, (rect.top + rect.bottom) / 2);
    INPUT inputs[2] = {};
    inputs[0].type = inputs[1].type = INPUT_MOUSE;
    inputs[0].mi.dwFlags = MOUSEEVENTF_LEFTDOWN;
    inputs[1].mi.dwFlags = MOUSEEVENTF_LEFTUP;
    // SendInput only puts the press and release into the system's input stream. The button sees
    // them once this thread pumps messages, which the loop below does.
    SendInput(2, inputs, sizeof(INPUT));
    const DWORD start = GetTickCount();
    do {
        // The loop ends at the first queued event, so an expected click costs little of withinMs,
        // while a result of 0 takes all of it. The unsigned tick difference survives a wrap of the
        // counter: from 0xFFFFFFF0 to 0x10 is still 32 ms.
        Sleep(20);
        SystemDriver.Poll();
    } while (PendingEventCount() == 0 && GetTickCount() - start < withinMs);
    return PendingEventCount();
}

TEST_F(Toolkit, DisabledButtonProducesNoEvent)
{
    // This first click proves that simulated input reaches the button here. Without it, the 0
    // expected below could just mean that the input was lost.
    ASSERT_EQ(ClickLikeAUser(window, first, 2000), 1) << "an enabled button reports a click";
    EXPECT_EQ(WaitEvent(), kGadgetAction);
    EXPECT_EQ(EventSource(), first);

    first->SetEnabled(false);
    EXPECT_FALSE(IsWindowEnabled(first->handle));
    EXPECT_EQ(ClickLikeAUser(window, first, 500), 0) << "a disabled one takes no click";
}

// A static control by default lets mouse clicks through to its parent, so a label has to be made
// to report them. The click goes through the real mouse path because a directly sent message would
// skip that hit test.
TEST_F(Toolkit, LabelClicksAreGadgetActionsOfTheLabel)
{
    TGadget* label = CreateLabel(L"a label", 30, 65, 250, 19, window, kLabelCentred | kLabelSunken);
    ASSERT_NE(label, nullptr);
    ASSERT_EQ(ClickLikeAUser(window, label, 2000), 1);
    EXPECT_EQ(WaitEvent(), kGadgetAction);
    EXPECT_EQ(EventSource(), label) << "the program tells it from the buttons by its source";
}

// Windows' default handling turns SC_CLOSE into WM_CLOSE and answers WM_CLOSE by destroying the
// window. The toolkit has to stop that chain at one event for both messages, leaving the decision
// to close to the program.
TEST_F(Toolkit, CloseRequestQueuesOneEventAndLeavesTheWindowOpen)
{
    struct Case {
        UINT message;
        WPARAM wParam;
        const char* note;
    } cases[] = {
        {WM_SYSCOMMAND, SC_CLOSE, "close box or system menu"},
        {WM_CLOSE, 0, "plain close message"},
    };
    for (const Case& c : cases) {
        PostMessageW(window->handle, c.message, c.wParam, 0);
        const std::vector<TEvent> events = Drain();
        ASSERT_EQ(events.size(), 1u) << c.note;
        EXPECT_EQ(events[0].id, kWindowClose) << c.note;
        EXPECT_EQ(events[0].source, window) << c.note;
        EXPECT_TRUE(IsWindow(window->handle)) << c.note;
        EXPECT_TRUE(IsWindowVisible(window->handle)) << c.note;
    }
}

// Both messages are posted before the first pass, so that one pass has to carry over more than one
// message and keep their order.
TEST_F(Toolkit, PumpPassesLoseNoEvent)
{
    PostMessageW(window->handle, WM_CLOSE, 0, 0);
    PostMessageW(first->handle, BM_CLICK, 0, 0);
    SystemDriver.Poll();
    SystemDriver.Poll();  // a pass with nothing pending must leave the queue alone
    ASSERT_EQ(PendingEventCount(), 2);
    EXPECT_EQ(WaitEvent(), kWindowClose);
    EXPECT_EQ(WaitEvent(), kGadgetAction);
    EXPECT_EQ(EventSource(), first);
}

constexpr DWORD kPostDelayMs = 400;

// Runs on a second thread, so the message arrives while the test's thread is already inside
// WaitEvent. Posting puts it in the queue of the thread that owns the window, which wakes that
// thread.
DWORD WINAPI PostCloseLater(LPVOID window)
{
    Sleep(kPostDelayMs);
    PostMessageW(static_cast<HWND>(window), WM_CLOSE, 0, 0);
    return 0;
}

// Processor time the calling thread has used, in milliseconds.
double ThreadCpuMs()
{
    // Thread times come in units of 100 ns, so dividing by 10000 gives milliseconds: 150000 units
    // are 15 ms. A failure returns -1, which no real time can be, and the caller checks for it.
    FILETIME created, ended, kernel, user;
    if (!GetThreadTimes(GetCurrentThread(), &created, &ended, &kernel, &user))
        return -1.0;
    auto ms = [](const FILETIME& t) {
        return ((static_cast<uint64_t>(t.dwHighDateTime) << 32) | t.dwLowDateTime) / 10000.0;
    };
    return ms(kernel) + ms(user);
}

double WallMs()
{
    LARGE_INTEGER frequency, now;
    // Neither can fail on any system these tests run on.
    (void)QueryPerformanceFrequency(&frequency);
    (void)QueryPerformanceCounter(&now);
    // Multiplying by 1000.0 first makes the whole calculation floating point, so fractions of a
    // millisecond survive: 4000000 ticks at 10 MHz are 400 ms.
    return now.QuadPart * 1000.0 / frequency.QuadPart;
}

// An idle program must cost nothing: the wait sleeps in the system until a
// message comes, instead of polling for one. Another process's times read 0
// under Wine, so the waiting thread measures itself.
TEST_F(Toolkit, WaitEventSleepsUntilAMessageArrives)
{
    const double cpuBefore = ThreadCpuMs();
    ASSERT_GE(cpuBefore, 0.0) << "GetThreadTimes failed";
    // The clock is read before the poster thread exists, so its whole delay falls inside the
    // measured time.
    const double wallBefore = WallMs();
    HANDLE poster = CreateThread(nullptr, 0, PostCloseLater, window->handle, 0, nullptr);
    ASSERT_NE(poster, nullptr);
    EXPECT_EQ(WaitEvent(), kWindowClose);
    const double wall = WallMs() - wallBefore;
    const double cpu = ThreadCpuMs() - cpuBefore;
    EXPECT_EQ(EventSource(), window);
    // The 20 ms allow for timer granularity: with a delay of 400 ms the wait must last at least
    // 380.
    EXPECT_GE(wall, kPostDelayMs - 20.0) << "the wait returned before the message was posted";
    // A polling wait would use processor time close to the wall time. For a wait of 400 ms the
    // limit is 100 ms, which leaves room for the pump's own work and for coarse thread times.
    EXPECT_LT(cpu, wall / 4) << "the waiting thread used " << cpu << " ms of processor time in " << wall
                             << " ms: it polled instead of sleeping";
    // The poster is waited for so that it has ended before TearDown destroys the window it posts
    // to.
    WaitForSingleObject(poster, INFINITE);
    CloseHandle(poster);
}

TEST_F(Toolkit, MovingTheWindowPostsAMoveEvent)
{
    // The window starts at (100, 100), so this is a real move. The two zero sizes are ignored
    // because of SWP_NOSIZE.
    SetWindowPos(window->handle, nullptr, 150, 120, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    bool moved = false;
    // The whole queue is searched because other events may accompany the move; their number and
    // order are not part of the promise.
    for (const TEvent& event : Drain())
        moved = moved || (event.id == kWindowMove && event.source == window);
    EXPECT_TRUE(moved);
}

// The position has to be limited to 100 as well as truncated. 0.0100333327 gives 1.003 and so 1,
// while 100.0 gives 10000 and must still show 100. The row with 1.0e30 needs the limit applied
// before the conversion to an integer, since a value that large fits no integer type used here.
// The last row shows that the bar can also go back.
TEST_F(Toolkit, ProgressPositionIsTheFractionTimesAHundredTruncated)
{
    TGadget* bar = CreateProgressBar(10, 50, 250, 20, window, 0);
    ASSERT_NE(bar, nullptr);
    EXPECT_TRUE(GetWindowLongW(bar->handle, GWL_STYLE) & PBS_SMOOTH);
    EXPECT_EQ(SendMessageW(bar->handle, PBM_GETPOS, 0, 0), 0) << "starts empty";
    struct Case {
        float fraction;
        LRESULT position;
        const char* note;
    } cases[] = {
        {4.66666679e-05f, 0, "first step of the wait"},
        {0.00998666603f, 0, "just below one hundredth"},
        {0.0100333327f, 1, "just above one hundredth"},
        {0.5f, 50, "half"},
        {0.999999940f, 99, "largest float below 1: truncated, not rounded"},
        {1.0f, 100, "full"},
        {1.00000131f, 100, "just past full"},
        {100.0f, 100, "far past the end: still just full"},
        {1.0e30f, 100, "huge"},
        {0.0f, 0, "back to empty"},
    };
    for (const Case& c : cases) {
        EXPECT_TRUE(bar->SetValue(c.fraction)) << c.note;
        EXPECT_EQ(SendMessageW(bar->handle, PBM_GETPOS, 0, 0), c.position) << c.note;
    }
}

TEST_F(Toolkit, WindowStyleBits)
{
    struct Case {
        int style;
        // Bits that must all be present, and bits that must all be absent. A style bit in neither
        // mask is not checked.
        DWORD set, clear;
        bool statusBar, visible;
        const char* note;
    } cases[] = {
        {kWindowTitleBar | kWindowStatusBar, WS_CAPTION | WS_SYSMENU | WS_CLIPCHILDREN | WS_CLIPSIBLINGS,
         WS_THICKFRAME | WS_MINIMIZEBOX | WS_MAXIMIZEBOX | WS_POPUP, true, true, "fixed size, status bar"},
        {kWindowTitleBar | kWindowResizable, WS_CAPTION | WS_THICKFRAME | WS_MINIMIZEBOX | WS_MAXIMIZEBOX,
         WS_POPUP, false, true, "resizable"},
        {0, WS_POPUP, WS_CAPTION, false, true, "popup without caption"},
        {kWindowTitleBar | kWindowHidden, WS_CAPTION, 0, false, false, "hidden at creation"},
    };
    for (const Case& c : cases) {
        TGadget* made = CreateWindowGadget(L"style test", 200, 200, 320, 276, nullptr, c.style);
        ASSERT_NE(made, nullptr) << c.note;
        const DWORD style = GetWindowLongW(made->handle, GWL_STYLE);
        // Compared with the whole mask, not with zero: WS_CAPTION is itself two bits, and a window
        // with only one of them has a border but no title bar.
        EXPECT_EQ(style & c.set, c.set) << c.note;
        EXPECT_EQ(style & c.clear, 0u) << c.note;
        EXPECT_EQ(GetWindowLongW(made->handle, GWL_EXSTYLE) & (WS_EX_TOOLWINDOW | WS_EX_ACCEPTFILES), 0) << c.note;
        EXPECT_EQ(made->statusBar != nullptr, c.statusBar) << c.note;
        EXPECT_EQ(IsWindowVisible(made->handle) != 0, c.visible) << c.note;
        // The size given at creation is that of the outer frame in each row, so it must come out
        // as 320 by 276 with a caption, a sizing border or neither.
        RECT frame;
        GetWindowRect(made->handle, &frame);
        EXPECT_EQ(frame.left, 200) << c.note;
        EXPECT_EQ(frame.top, 200) << c.note;
        EXPECT_EQ(frame.right - frame.left, 320) << c.note << ": outer frame, whatever the borders";
        EXPECT_EQ(frame.bottom - frame.top, 276) << c.note;
        DestroyWindow(made->handle);
    }
    Drain();
}

// With kWindowClientCoords the given position and size describe the client area, and the frame
// lies outside them. This is the opposite of the style test, where 200, 200 is the corner of the
// frame.
TEST_F(Toolkit, ClientCoordinateBitSizesTheClientArea)
{
    TGadget* made = CreateWindowGadget(L"client test", 200, 200, 300, 200, nullptr,
                                       kWindowTitleBar | kWindowClientCoords);
    ASSERT_NE(made, nullptr);
    RECT client;
    GetClientRect(made->handle, &client);
    // A client rectangle starts at (0, 0), so its right and bottom are the width and height.
    EXPECT_EQ(client.right, 300);
    EXPECT_EQ(client.bottom, 200);
    POINT origin = {0, 0};
    ClientToScreen(made->handle, &origin);
    EXPECT_EQ(origin.x, 200);
    EXPECT_EQ(origin.y, 200);
    DestroyWindow(made->handle);
    Drain();
}

TEST_F(Toolkit, ChildrenSitRelativeToTheClientAreaAndShowTheirText)
{
    TGadget* label = CreateLabel(L"Fish & Chips", 30, 65, 250, 19, window, kLabelCentred | kLabelSunken);
    ASSERT_NE(label, nullptr);
    wchar_t text[64] = {};
    GetWindowTextW(label->handle, text, 64);
    EXPECT_EQ(std::wstring(text), L"Fish & Chips");
    const DWORD style = GetWindowLongW(label->handle, GWL_STYLE);
    // GetWindowTextW returns the ampersand whether or not it is drawn, so the text comparison
    // above cannot show this; the style bit can.
    EXPECT_TRUE(style & SS_NOPREFIX) << "an ampersand is shown, never taken as an accelerator";
    RECT rect;
    GetWindowRect(label->handle, &rect);
    // The rectangle is converted from screen to client coordinates as two points, its top left and
    // bottom right corners. With the client area starting at x = 103, a label at screen x = 133
    // comes out at 30.
    MapWindowPoints(HWND_DESKTOP, window->handle, reinterpret_cast<POINT*>(&rect), 2);
    EXPECT_EQ(rect.left, 30);
    EXPECT_EQ(rect.top, 65);
    EXPECT_EQ(rect.right - rect.left, 250);
    EXPECT_EQ(rect.bottom - rect.top, 19);
    EXPECT_TRUE(IsWindowVisible(label->handle));
    EXPECT_EQ(GetDlgCtrlID(second->handle), IDOK) << "the default push button";
    EXPECT_EQ(GetDlgCtrlID(first->handle), 0);
}

TEST_F(Toolkit, StatusTextIsExactlyWhatWasSet)
{
    // Spaces at both ends would reveal trimming on the way to the status bar, which is a child
    // window of its own and is read through its own handle.
    const std::wstring credits = L"  two leading, one closing ";
    EXPECT_TRUE(window->SetStatusText(credits));
    wchar_t text[128] = {};
    SendMessageW(window->statusBar, WM_GETTEXT, 128, reinterpret_cast<LPARAM>(text));
    EXPECT_EQ(std::wstring(text), credits);
    EXPECT_FALSE(first->SetStatusText(credits)) << "a button has no status bar";
}

// MissingGadget takes the place of a control that the system would not create, so callers can go
// on using the pointer. The four calls run while the table is being filled; the loop only checks
// what they returned.
TEST(MissingGadget, EveryOperationDoesNothingAndReportsFailure)
{
    struct Case {
        bool reported;
        const char* operation;
    } cases[] = {
        {MissingGadget.SetText(L"text"), "SetText"},
        {MissingGadget.SetStatusText(L"status"), "SetStatusText"},
        {MissingGadget.SetEnabled(true), "SetEnabled"},
        {MissingGadget.SetValue(0.5f), "SetValue"},
    };
    for (const Case& c : cases)
        EXPECT_FALSE(c.reported) << c.operation;
    EXPECT_EQ(MissingGadget.Query(kQueryNativeHandle), 0) << "no native window";
}

std::vector<std::wstring> ShellCalls;
// Has the signature of ShellExecuteW so that it can take its place in ShellExecuteEntry. It
// records the address instead of opening it.
HINSTANCE WINAPI RecordingShellExecute(HWND window, LPCWSTR verb, LPCWSTR file, LPCWSTR parameters,
                                       LPCWSTR directory, INT show)
{
    EXPECT_EQ(window, nullptr);
    EXPECT_EQ(verb, nullptr) << "no verb: the default action";
    EXPECT_EQ(parameters, nullptr);
    EXPECT_EQ(directory, nullptr);
    EXPECT_EQ(show, SW_SHOWDEFAULT);
    ShellCalls.push_back(file);
    // ShellExecuteW reports success by a value above 32, so 33 is the smallest one and lets
    // OpenURL return true.
    return reinterpret_cast<HINSTANCE>(33);
}

TEST(OpenURL, SchemesPassUnchangedOtherTextBecomesAnAddress)
{
    wchar_t here[MAX_PATH];
    GetModuleFileNameW(nullptr, here, MAX_PATH);
    struct Case {
        std::wstring given, handed;
        const char* note;
    } cases[] = {
        {L"https://tamsolvine.example/", L"https://tamsolvine.example/", "https"},
        {L"HTTP://Tamsolvine.example/a?b=c", L"HTTP://Tamsolvine.example/a?b=c", "scheme in capitals"},
        {L"File:///C:/x.txt", L"File:///C:/x.txt", "file scheme"},
        {L"tamsolvine.example/updates", L"http://tamsolvine.example/updates", "bare host"},
        {here, std::wstring(L"file:///") + here, "an existing file"},
    };
    ShellExecuteEntry = RecordingShellExecute;
    for (const Case& c : cases) {
        ShellCalls.clear();
        EXPECT_TRUE(SystemDriver.OpenURL(c.given)) << c.note;
        // Exactly one call: an address must not be tried first in one form and then in another.
        ASSERT_EQ(ShellCalls.size(), 1u) << c.note;
        EXPECT_EQ(ShellCalls[0], c.handed) << c.note;
    }
    ShellExecuteEntry = ::ShellExecuteW;
}

// Shared between a test and the thread it starts. The test sets release to let the thread go on;
// the thread writes the other two fields, threadId before it blocks and seen after.
struct ThreadProbe {
    HANDLE release;
    DWORD threadId;
    const void* seen;
};

// The cast removes a const that only the entry's signature adds; the probe itself is not const, so
// writing to it is allowed. Returning data lets the test find the pointer again in the thread's
// result.
const void* ThreadBody(const void* data)
{
    ThreadProbe* probe = static_cast<ThreadProbe*>(const_cast<void*>(data));
    probe->threadId = GetCurrentThreadId();
    WaitForSingleObject(probe->release, INFINITE);
    probe->seen = data;
    return data;
}

TEST(Runtime, ThreadRunsItsEntryConcurrentlyWithItsData)
{
    InitialisePlatformModules();
    // A manual-reset event that starts unset, so the entry stays blocked until the test has looked
    // at the running thread.
    ThreadProbe probe = {CreateEventW(nullptr, TRUE, FALSE, nullptr), 0, nullptr};
    TThread* thread = TThread::Create(ThreadBody, &probe);
    ASSERT_NE(thread, nullptr);
    // Create has returned while the entry is still blocked: it did not wait for it.
    EXPECT_EQ(thread->running, 1);
    SetEvent(probe.release);
    // The probe lives on this test's stack and is written by the thread, so its fields are read
    // only after the thread has ended. The wait also makes those writes visible here.
    ASSERT_EQ(WaitForSingleObject(thread->handle, 10000), WAIT_OBJECT_0) << "the entry never finished";
    EXPECT_EQ(probe.seen, &probe);
    EXPECT_EQ(probe.threadId, thread->id);
    EXPECT_NE(probe.threadId, GetCurrentThreadId());
    EXPECT_EQ(thread->result, &probe);
    EXPECT_EQ(thread->running, 0);
}

// Run in a child process, where nothing has touched COM yet: once windows
// exist and messages flow, the system may enter an apartment on its own.
TEST(Runtime, StartUpPutsTheMainThreadInASingleThreadedApartment)
{
    ::testing::FLAGS_gtest_death_test_style = "threadsafe";
    // The threadsafe style starts the test program afresh and runs only this test in it, so the
    // first line reads "none" whatever tests ran before in the parent. Both lines go to stderr
    // because that is the output a death test compares.
    EXPECT_EXIT(
        {
            APTTYPE type;
            APTTYPEQUALIFIER qualifier;
            std::fprintf(stderr, "before: %s\n", SUCCEEDED(CoGetApartmentType(&type, &qualifier)) ? "in one" : "none");
            InitialisePlatformModules();
            const HRESULT result = CoGetApartmentType(&type, &qualifier);
            std::fprintf(stderr, "after: %s\n",
                         FAILED(result) ? "none" : type == APTTYPE_MAINSTA || type == APTTYPE_STA ? "single-threaded" : "other");
            std::exit(0);
        },
        ::testing::ExitedWithCode(0), "^before: none\nafter: single-threaded\n$");
}

TEST(Runtime, PauseWaitsAndANegativeCountReturnsAtOnce)
{
    LARGE_INTEGER frequency, start, end;
    QueryPerformanceFrequency(&frequency);
    struct Case {
        int ms;
        // The 60 ms row allows 1 ms for rounding and has practically no upper limit, since a busy
        // system may wake the thread late. The -5 row guards against passing the count straight to
        // Sleep: as an unsigned number it would be 4294967291 ms, about 49 days.
        double atLeastMs, belowMs;
    } cases[] = {{-5, 0, 10}, {0, 0, 10}, {60, 59, 1e9}};
    for (const Case& c : cases) {
        QueryPerformanceCounter(&start);
        Pause(c.ms);
        QueryPerformanceCounter(&end);
        const double ms = (end.QuadPart - start.QuadPart) * 1000.0 / frequency.QuadPart;
        EXPECT_GE(ms, c.atLeastMs) << c.ms;
        EXPECT_LT(ms, c.belowMs) << c.ms;
    }
}

// INT32_MIN has no positive counterpart in 32 bits, so a conversion that negates first and then
// writes digits would fail on that row. The row with 1000000 shows that no digits are grouped and
// no zeros lost.
TEST(Runtime, DecimalText)
{
    struct Case {
        int32_t value;
        const wchar_t* text;
    } cases[] = {
        {0, L"0"}, {7, L"7"}, {175244, L"175244"}, {1000000, L"1000000"},
        {-1, L"-1"}, {INT32_MAX, L"2147483647"}, {INT32_MIN, L"-2147483648"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(IntToText(c.value), c.text) << c.value;
}

TEST(Runtime, ApplicationTitle)
{
    // The title is kept for the whole process, so it stays set for tests that run after this one.
    SetApplicationTitle(L"Tamsolvine V6.1 Beta (12 Core Max - 6 + 6)");
    EXPECT_EQ(ApplicationTitle(), L"Tamsolvine V6.1 Beta (12 Core Max - 6 + 6)");
}

} // namespace
