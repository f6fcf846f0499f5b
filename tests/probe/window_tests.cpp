// End-to-end tests of tamsolvine.exe, run from outside its process: they see
// only what a user (or another program on the desktop) can see.
#include "probe.h"

#include <commctrl.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <set>
#include <sstream>

namespace {

std::wstring ProgramExe;       // Windows path of tamsolvine.exe
std::string UrlRecorderUnix;   // the stand-in browser, a script on the Unix side

// A run takes a few seconds under Wine; these only keep a broken one from
// holding up the whole suite.
constexpr DWORD kWindowTimeoutMs = 60000;
constexpr DWORD kResultsTimeoutMs = 120000;
constexpr DWORD kExitTimeoutMs = 15000;
constexpr DWORD kReplyTimeoutMs = 10000;

std::string Describe(const Sample& s)
{
    if (!s.alive)
        return "(process gone)";
    std::ostringstream out;
    out << "left \"" << Narrow(s.left) << "\", right \"" << Narrow(s.right) << "\", Exit "
        << (s.exitEnabled ? "enabled" : "disabled") << ", Updates "
        << (s.updatesEnabled ? "enabled" : "disabled") << ", bar ";
    if (s.barFilled < 0)
        out << "(cannot tell)";
    else
        out << s.barFilled << " of " << s.barInside << " pixels filled";
    return out.str();
}

bool ButtonsEnabled(const Sample& s)
{
    return s.alive && s.exitEnabled && s.updatesEnabled;
}

bool Never(const Sample&)
{
    return false;
}

// Looks for a while, expecting the program to wait for the user with both
// counts shown, as it did before.
testing::AssertionResult KeepsWaitingWithTheCounts(const Program& program, const ResultControls& controls)
{
    std::vector<Sample> after;
    Observe(program, controls, 1000, Never, &after);
    for (const Sample& s : after) {
        if (!s.alive) {
            DWORD code = 0;
            GetExitCodeProcess(program.process.hProcess, &code);
            return testing::AssertionFailure() << "the program ended with exit code " << code;
        }
        if (!(BothCountsShown(s) && s.exitEnabled && s.updatesEnabled))
            return testing::AssertionFailure() << Describe(s);
    }
    return testing::AssertionSuccess();
}

int LeftShown(const Sample& s) { return s.left == kExpectedCount; }
int RightShown(const Sample& s) { return s.right == kExpectedCount; }
int BarFull(const Sample& s) { return s.barFilled < 0 ? -1 : s.barFilled == s.barInside; }
int ExitEnabled(const Sample& s) { return s.exitEnabled; }
int UpdatesEnabled(const Sample& s) { return s.updatesEnabled; }

// What must hold at every look during a run, and from one look to the next.
// Returns a description of the first look that breaks it, or "".
std::string SequenceFault(const std::vector<Sample>& samples)
{
    const Sample* previous = nullptr;
    for (size_t i = 0; i < samples.size(); ++i) {
        const Sample& s = samples[i];
        if (!s.alive)
            continue;
        std::string fault;
        auto isResult = [](const std::wstring& t) { return t == kUnknownCount || t == kExpectedCount; };
        if (!previous && (s.left != kUnknownCount || s.right != kUnknownCount || s.exitEnabled || s.updatesEnabled))
            fault = "the first look is not the starting state";
        else if (!isResult(s.left) || !isResult(s.right))
            fault = "a result label shows something other than \"???\" or the count";
        else if (s.right == kExpectedCount && s.left != kExpectedCount)
            fault = "the right count came before the left one";
        else if ((s.exitEnabled || s.updatesEnabled) && !(s.left == kExpectedCount && s.right == kExpectedCount))
            fault = "a button is enabled before both counts are shown";
        else if (s.updatesEnabled && !s.exitEnabled)
            fault = "Updates is enabled while Exit is not";
        else if (previous && ((previous->left == kExpectedCount && s.left != kExpectedCount) ||
                              (previous->right == kExpectedCount && s.right != kExpectedCount)))
            fault = "a count went away again";
        else if (previous && ((previous->exitEnabled && !s.exitEnabled) ||
                              (previous->updatesEnabled && !s.updatesEnabled)))
            fault = "a button was disabled again";
        if (!fault.empty()) {
            std::ostringstream out;
            out << fault << " (look " << i << ": " << Describe(s) << ")";
            return out.str();
        }
        previous = &s;
    }
    // The bar is compared only between looks that could read it.
    const Sample* lastRead = nullptr;
    for (size_t i = 0; i < samples.size(); ++i) {
        const Sample& s = samples[i];
        if (!s.alive || s.barFilled < 0)
            continue;
        std::string fault;
        if (lastRead && s.barFilled < lastRead->barFilled)
            fault = "the bar went back from " + std::to_string(lastRead->barFilled) + " pixels";
        else if (s.exitEnabled && s.barFilled != s.barInside)
            fault = "Exit is enabled while the bar is not full";
        if (!fault.empty()) {
            std::ostringstream out;
            out << fault << " (look " << i << ": " << Describe(s) << ")";
            return out.str();
        }
        lastRead = &s;
    }
    return "";
}

// From the left count to Exit the program pauses 768 ms; this leaves room
// for a busy machine.
constexpr double kLeftCountToExitLimitMs = 2000;

// The timed steps of a run. Each step is only known to lie between two
// looks, so an "at least N ms later" gap counts from the last look before the
// earlier step to the first look after the later one: that never exceeds the
// real gap, and a program that waits as long as it should always passes. The
// one "within N ms" gap counts from the first look after the earlier step to
// the last look before the later one: that never exceeds the real gap either,
// and a program that waits no longer than it should always passes.
//
// On a slow machine the bar can creep to full before the counts; the moment
// the program sets it full then shows nothing, and all that can be seen is
// that it crept there instead of jumping: the look before the first full one
// shows at least three quarters of it filled (a step of the bar is a few
// pixels, and the looks come far more often than the steps).
std::string TimingFault(const std::vector<Sample>& samples)
{
    const Moment left = FirstTime(samples, LeftShown);
    const Moment right = FirstTime(samples, RightShown);
    const Moment bar = FirstTime(samples, BarFull);
    const Moment exitOn = FirstTime(samples, ExitEnabled);
    const Moment updatesOn = FirstTime(samples, UpdatesEnabled);
    if (!left.seen || !right.seen || !exitOn.seen || !updatesOn.seen)
        return "not every step of the run was seen";
    if (std::none_of(samples.begin(), samples.end(), [](const Sample& s) { return s.barFilled >= 0; }))
        return "no look could read the bar off the screen (it never showed partly filled, or the window was covered)";
    if (!bar.seen)
        return "the bar was never seen full on the screen";
    std::ostringstream out;
    auto atLeast = [&](const Moment& earlier, const Moment& later, double ms, const char* what) {
        const double upperBound = later.firstSeen - earlier.lastUnseen;
        if (upperBound < ms)
            out << what << " came at most " << upperBound << " ms after, not at least " << ms << " ms; ";
    };
    atLeast(left, right, 256, "the right count");
    const Sample* beforeFull = nullptr;
    const Sample* firstFull = nullptr;
    for (const Sample& s : samples) {
        if (!s.alive || s.barFilled < 0)
            continue;
        if (BarFull(s) == 1) {
            firstFull = &s;
            break;
        }
        beforeFull = &s;
    }
    if (firstFull->left != kExpectedCount) {
        if (beforeFull && 4 * beforeFull->barFilled < 3 * beforeFull->barInside)
            out << "the bar jumped to full from " << beforeFull->barFilled << " of " << beforeFull->barInside
                << " pixels before the left count; ";
    } else {
        atLeast(left, bar, 256, "the full bar");
    }
    atLeast(right, exitOn, 512, "Exit being enabled");
    atLeast(bar, exitOn, 512, "Exit being enabled (after the full bar)");
    if (updatesOn.firstSeen < exitOn.firstSeen)
        out << "Updates was enabled before Exit; ";
    // From the first look that saw the left count to the last look before
    // Exit was seen enabled: never more than the real gap.
    const double leftToExitAtLeast = exitOn.lastUnseen - left.firstSeen;
    if (leftToExitAtLeast >= kLeftCountToExitLimitMs)
        out << "Exit was enabled at least " << leftToExitAtLeast << " ms after the left count, not within "
            << kLeftCountToExitLimitMs << " ms; ";
    return out.str();
}

struct ExpectedControl {
    const wchar_t* className;
    const wchar_t* text; // nullptr: any
    int occurrence;      // among controls of that class and text, counted from the left
    int x, y, width, height;
    LONG typeMask, type; // the low style bits that pick the kind of control
    LONG bits;           // further style bits that must all be set
    LONG id;             // -1: any
    bool startsDisabled;
    const char* note;
};

const ExpectedControl kLayout[] = {
    {L"BUTTON", L"Exit", 0, 55, 15, 90, 30, BS_TYPEMASK, BS_PUSHBUTTON, WS_TABSTOP | BS_MULTILINE, 0, true,
     "Exit button"},
    {L"BUTTON", L"Updates", 0, 170, 15, 90, 30, BS_TYPEMASK, BS_DEFPUSHBUTTON, WS_TABSTOP | BS_MULTILINE, IDOK,
     true, "Updates button, the default one"},
    {L"STATIC", L"Research of N prime numbers", 0, 30, 65, 250, 19, SS_TYPEMASK, SS_CENTER,
     SS_SUNKEN | SS_NOPREFIX | SS_NOTIFY, -1, false, "heading of the ranges"},
    {L"STATIC", L"16980364", 0, 30, 90, 120, 19, SS_TYPEMASK, SS_CENTER, SS_SUNKEN | SS_NOPREFIX | SS_NOTIFY,
     -1, false, "left range"},
    {L"STATIC", L"16977548", 0, 160, 90, 120, 19, SS_TYPEMASK, SS_CENTER, SS_SUNKEN | SS_NOPREFIX | SS_NOTIFY,
     -1, false, "right range"},
    {L"STATIC", L"Prime numbers found by your CPU", 0, 30, 125, 250, 19, SS_TYPEMASK, SS_CENTER,
     SS_SUNKEN | SS_NOPREFIX | SS_NOTIFY, -1, false, "heading of the results"},
    {L"STATIC", kUnknownCount, 0, 30, 150, 120, 19, SS_TYPEMASK, SS_CENTER, SS_SUNKEN | SS_NOPREFIX | SS_NOTIFY,
     -1, false, "left result"},
    {L"STATIC", kUnknownCount, 1, 160, 150, 120, 19, SS_TYPEMASK, SS_CENTER, SS_SUNKEN | SS_NOPREFIX | SS_NOTIFY,
     -1, false, "right result"},
    {PROGRESS_CLASSW, nullptr, 0, 30, 188, 250, 20, 0, 0, PBS_SMOOTH, -1, false, "progress bar"},
};

// The status bar comes on top of the rows above.
constexpr size_t kChildCount = sizeof kLayout / sizeof kLayout[0] + 1;

const Control* Pick(const std::vector<Control>& controls, const ExpectedControl& e, bool countsShown)
{
    const wchar_t* text = e.text;
    if (countsShown && text && wcscmp(text, kUnknownCount) == 0)
        text = kExpectedCount;
    std::vector<const Control*> matches;
    for (const Control& c : controls)
        if (SameClass(c.className, e.className) && (!text || c.text == text))
            matches.push_back(&c);
    std::sort(matches.begin(), matches.end(),
              [](const Control* a, const Control* b) { return a->rect.left < b->rect.left; });
    return e.occurrence < static_cast<int>(matches.size()) ? matches[e.occurrence] : nullptr;
}

// Every control of the layout is there, at its place, with its size.
void ExpectLayout(HWND window, bool countsShown)
{
    const std::vector<Control> controls = ListControls(window);
    EXPECT_EQ(controls.size(), kChildCount) << "children of the main window";
    for (const ExpectedControl& e : kLayout) {
        const Control* c = Pick(controls, e, countsShown);
        if (!c) {
            ADD_FAILURE() << e.note << ": no " << Narrow(e.className) << " control with that text";
            continue;
        }
        EXPECT_EQ(c->rect.left, e.x) << e.note;
        EXPECT_EQ(c->rect.top, e.y) << e.note;
        EXPECT_EQ(c->rect.right - c->rect.left, e.width) << e.note;
        EXPECT_EQ(c->rect.bottom - c->rect.top, e.height) << e.note;
        EXPECT_TRUE(c->visible) << e.note;
    }
}

std::vector<std::string> ReadLines(const std::wstring& path)
{
    std::vector<std::string> lines;
    FILE* file = _wfopen(path.c_str(), L"rb");
    if (!file)
        return lines;
    char buffer[4096];
    while (fgets(buffer, sizeof buffer, file)) {
        std::string line = buffer;
        while (!line.empty() && (line.back() == '\n' || line.back() == '\r'))
            line.pop_back();
        lines.push_back(line);
    }
    fclose(file);
    return lines;
}

class Tamsolvine : public testing::Test {
protected:
    void TearDown() override { EndProgram(&program); }

    testing::AssertionResult Launch(DWORD_PTR affinity = 0)
    {
        std::string why;
        if (!StartProgram(ProgramExe, affinity, &program, &why) ||
            !WaitForProgramWindow(&program, kWindowTimeoutMs, &why) ||
            !FindResultControls(program.window, &controls, &why))
            return testing::AssertionFailure() << why;
        return testing::AssertionSuccess();
    }

    // Looks until both buttons are enabled, the program ends or the time is up.
    testing::AssertionResult RunToResults(std::vector<Sample>* samples)
    {
        if (Observe(program, controls, kResultsTimeoutMs, ButtonsEnabled, samples))
            return testing::AssertionSuccess();
        DWORD code = 0;
        const Sample* last = nullptr;
        for (const Sample& s : *samples)
            if (s.alive)
                last = &s;
        testing::AssertionResult failure = testing::AssertionFailure();
        if (!IsRunning(program) && WaitForExit(&program, 0, &code))
            failure << "the program ended with exit code " << code << " before both buttons were enabled";
        else
            failure << "gave up after " << kResultsTimeoutMs << " ms waiting for both buttons to be enabled";
        return failure << "; last look: " << (last ? Describe(*last) : "none");
    }

    testing::AssertionResult EndsWith(DWORD expected)
    {
        DWORD code = 0;
        if (!WaitForExit(&program, kExitTimeoutMs, &code))
            return testing::AssertionFailure()
                   << "gave up after " << kExitTimeoutMs << " ms waiting for the program to end";
        if (code != expected)
            return testing::AssertionFailure() << "exit code " << code << ", expected " << expected;
        return testing::AssertionSuccess();
    }

    Program program;
    ResultControls controls;
};

// ---------------------------------------------------------------- the window as it first shows

TEST_F(Tamsolvine, FrameIsOneFixedCaptionWindowAt200x200Of320x276)
{
    ASSERT_TRUE(Launch());
    // Found by its exact title; no other window of the program is shown.
    EXPECT_EQ(CountVisibleTopLevelWindows(program.process.dwProcessId), 1);

    RECT frame = {};
    ASSERT_TRUE(GetWindowRect(program.window, &frame));
    EXPECT_EQ(frame.left, 200);
    EXPECT_EQ(frame.top, 200);
    EXPECT_EQ(frame.right - frame.left, 320);
    EXPECT_EQ(frame.bottom - frame.top, 276);

    const LONG style = GetWindowLongW(program.window, GWL_STYLE);
    struct Bit {
        LONG bits;
        bool set;
        const char* note;
    } bits[] = {
        {WS_CAPTION, true, "caption"},
        {WS_SYSMENU, true, "system menu and close box"},
        {WS_THICKFRAME, false, "not resizable"},
        {WS_MINIMIZEBOX, false, "no minimise box"},
        {WS_MAXIMIZEBOX, false, "no maximise box"},
        {WS_CLIPCHILDREN, true, "clips its children"},
        {WS_CLIPSIBLINGS, true, "clips its siblings"},
        {WS_CHILD, false, "a top-level window"},
        {WS_VISIBLE, true, "shown"},
    };
    for (const Bit& b : bits)
        EXPECT_EQ((style & b.bits) == b.bits, b.set) << b.note << ", style 0x" << std::hex << style;
    // The system adds WS_EX_WINDOWEDGE to every window with a dialog frame;
    // the program itself asks for none.
    const LONG exStyle = GetWindowLongW(program.window, GWL_EXSTYLE);
    EXPECT_EQ(exStyle & ~WS_EX_WINDOWEDGE, 0) << "extended style 0x" << std::hex << exStyle;
}

TEST_F(Tamsolvine, ControlsHaveTheirClassTextPlaceStyleAndState)
{
    ASSERT_TRUE(Launch());
    ExpectLayout(program.window, false);
    const std::vector<Control> controls = ListControls(program.window);
    for (const ExpectedControl& e : kLayout) {
        const Control* c = Pick(controls, e, false);
        if (!c)
            continue; // reported by ExpectLayout
        if (e.typeMask) {
            EXPECT_EQ(c->style & e.typeMask, e.type) << e.note << ", style 0x" << std::hex << c->style;
        }
        EXPECT_EQ(c->style & e.bits, e.bits) << e.note << ", style 0x" << std::hex << c->style;
        EXPECT_EQ(c->style & WS_CHILD, WS_CHILD) << e.note;
        if (e.id >= 0) {
            EXPECT_EQ(c->id, e.id) << e.note << ": control id";
        }
        if (e.startsDisabled) {
            EXPECT_FALSE(c->enabled) << e.note << " is enabled before the counts";
        }
    }

    // Along the bottom: full client width, bottom edge on the client's.
    RECT client = {};
    GetClientRect(program.window, &client);
    const Control* status = nullptr;
    for (const Control& c : controls)
        if (SameClass(c.className, STATUSCLASSNAMEW))
            status = &c;
    ASSERT_NE(status, nullptr) << "no status bar";
    EXPECT_EQ(status->rect.left, 0);
    EXPECT_EQ(status->rect.right, client.right);
    EXPECT_EQ(status->rect.bottom, client.bottom);
    EXPECT_LT(status->rect.top, client.bottom) << "status bar has no height";
}

TEST_F(Tamsolvine, ProgressStartsAtZeroOfARangeTo100AndStatusBarHasItsText)
{
    std::string why;
    ASSERT_TRUE(StartProgram(ProgramExe, 0, &program, &why)) << why;
    // The bar answers only while the program pumps, which it does for a
    // moment between building the window and counting. One request, sent as
    // soon as the bar exists, is answered at the first such moment; a later
    // one could miss it. The label is read after the answer: a count there
    // means the answer came too late to tell where the bar started.
    HWND bar = nullptr;
    const double start = NowMs();
    while (!bar) {
        ASSERT_TRUE(IsRunning(program)) << "the program ended before its progress bar was there";
        ASSERT_LT(NowMs() - start, kWindowTimeoutMs) << "gave up waiting for the window and its progress bar";
        if (HWND window = FindProgramWindow(program.process.dwProcessId))
            bar = FindWindowExW(window, nullptr, PROGRESS_CLASSW, nullptr);
        Sleep(1);
    }
    int first = -1;
    ASSERT_TRUE(AskProgressPosOnce(bar, kResultsTimeoutMs, &first))
        << "gave up after " << kResultsTimeoutMs << " ms waiting for the progress bar to answer PBM_GETPOS";
    ASSERT_TRUE(WaitForProgramWindow(&program, kWindowTimeoutMs, &why)) << why;
    ASSERT_EQ(FindControl(program.window, L"STATIC", kExpectedCount), nullptr)
        << "the bar first answered after a count, at " << first << ": where it started cannot be seen";
    EXPECT_EQ(first, 0);

    int low = -1, high = -1;
    ASSERT_TRUE(WaitProgressPos(bar, kResultsTimeoutMs, &first)) // once it pumps again
        << "gave up after " << kResultsTimeoutMs << " ms waiting for the progress bar to answer PBM_GETPOS";
    ASSERT_TRUE(AskProgressRange(bar, kReplyTimeoutMs, &low, &high))
        << "no answer to PBM_GETRANGE within " << kReplyTimeoutMs << " ms";
    EXPECT_EQ(low, 0);
    EXPECT_EQ(high, 100);

    HWND status = nullptr;
    for (const Control& c : ListControls(program.window))
        if (SameClass(c.className, STATUSCLASSNAMEW))
            status = c.hwnd;
    ASSERT_NE(status, nullptr) << "no status bar";
    std::wstring text;
    ASSERT_TRUE(WaitStatusText(program, status, kResultsTimeoutMs, &text))
        << "gave up after " << kResultsTimeoutMs << " ms waiting for the status bar to answer SB_GETTEXT";
    EXPECT_EQ(text, kStatusText);
}

TEST_F(Tamsolvine, ProgressBarCreepsForwardWhileCountingAndEndsFull)
{
    ASSERT_TRUE(Launch());
    // The bar is read off the screen, which must show the window.
    EXPECT_TRUE(BringForward(program.window, 5000)) << "could not bring the window forward";
    std::vector<Sample> samples;
    ASSERT_TRUE(RunToResults(&samples));
    EXPECT_EQ(SequenceFault(samples), ""); // it never goes back, and is full once Exit is enabled

    std::set<int> partial;
    size_t looks = 0, read = 0;
    for (const Sample& s : samples) {
        if (!s.alive || s.left == kExpectedCount)
            continue;
        ++looks;
        if (s.barFilled < 0)
            continue;
        ++read;
        if (s.barFilled > 0 && s.barFilled < s.barInside)
            partial.insert(s.barFilled);
    }
    EXPECT_GE(partial.size(), 3u) << "the bar did not creep forward while counting (" << read << " of " << looks
                                  << " looks before the left count could read it)";
    EXPECT_EQ(BarFull(samples.back()), 1) << Describe(samples.back());

    ASSERT_TRUE(PressButton(controls.exitButton));
    EXPECT_TRUE(EndsWith(0));
}

// ---------------------------------------------------------------- the executable file

TEST_F(Tamsolvine, RunsWithTheVersion6CommonControls)
{
    ASSERT_TRUE(Launch());
    // The version number the DLL reports is the same for both under Wine:
    // the folder it was loaded from tells them apart.
    const std::vector<std::wstring> paths = LoadedModulePaths(program.process.hProcess, L"comctl32.dll");
    ASSERT_FALSE(paths.empty()) << "comctl32.dll is not loaded";
    for (const std::wstring& path : paths)
        EXPECT_TRUE(IsCommonControls6Path(path)) << Narrow(path);
}

TEST(Executable, VersionResource)
{
    const FileVersion v = ReadFileVersion(ProgramExe);
    ASSERT_TRUE(v.found) << "no version resource in " << Narrow(ProgramExe);
    const WORD expected[4] = {6, 0, 0, 0};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(v.file[i], expected[i]) << "file version part " << i;
        EXPECT_EQ(v.product[i], expected[i]) << "product version part " << i;
    }
    EXPECT_EQ(v.description, L"Tamsolvine 1-8 Cores Math Test");
}

TEST(Executable, IconGroup101HoldsA16AndA32Image)
{
    bool found = false;
    std::vector<IconImage> images = ReadIconGroup(ProgramExe, 101, &found);
    ASSERT_TRUE(found) << "no icon group 101";
    ASSERT_EQ(images.size(), 2u);
    std::sort(images.begin(), images.end(), [](const IconImage& a, const IconImage& b) { return a.width < b.width; });
    EXPECT_EQ(images[0].width, 16);
    EXPECT_EQ(images[0].height, 16);
    EXPECT_EQ(images[1].width, 32);
    EXPECT_EQ(images[1].height, 32);
    for (const IconImage& image : images)
        EXPECT_TRUE(image.imagePresent) << "the group names icon " << image.resourceId << ", which is missing";
}

TEST(Executable, ManifestDependsOnCommonControls6)
{
    const std::string manifest = ReadManifest(ProgramExe);
    ASSERT_FALSE(manifest.empty()) << "no manifest resource 1";
    const size_t name = manifest.find("Microsoft.Windows.Common-Controls");
    ASSERT_NE(name, std::string::npos) << manifest;
    // The version belongs to the same assemblyIdentity element.
    const size_t start = manifest.rfind('<', name);
    const size_t end = manifest.find('>', name);
    const std::string identity = manifest.substr(start, end - start);
    EXPECT_NE(identity.find("version=\"6.0.0.0\""), std::string::npos) << identity;
    EXPECT_NE(manifest.find("<dependency"), std::string::npos) << manifest;
}

// ---------------------------------------------------------------- a run

TEST_F(Tamsolvine, WholeRunShowsTheCountsInOrderThenEnablesExitThenUpdates)
{
    ASSERT_TRUE(Launch());
    // TimingFault reads the bar off the screen, which must show the window.
    EXPECT_TRUE(BringForward(program.window, 5000)) << "could not bring the window forward";
    std::vector<Sample> samples;
    ASSERT_TRUE(RunToResults(&samples));
    EXPECT_EQ(SequenceFault(samples), "");
    EXPECT_EQ(TimingFault(samples), "");
    const Sample done = samples.back();
    EXPECT_EQ(done.left, kExpectedCount);
    EXPECT_EQ(done.right, kExpectedCount);

    int pos = -1;
    ASSERT_TRUE(WaitProgressPos(controls.bar, kReplyTimeoutMs, &pos))
        << "gave up after " << kReplyTimeoutMs << " ms waiting for the progress bar to answer PBM_GETPOS";
    EXPECT_EQ(pos, 100);

    // Then it waits for the user, as it was.
    ASSERT_TRUE(KeepsWaitingWithTheCounts(program, controls));

    ASSERT_TRUE(PressButton(controls.exitButton));
    EXPECT_TRUE(EndsWith(0));
}

struct CloseCase {
    CloseRequest request;
    bool whileCounting;
    const char* name;
};

// Names the case in test lists instead of dumping its bytes.
void PrintTo(const CloseCase& c, std::ostream* out)
{
    *out << c.name;
}

class CloseRequests : public Tamsolvine, public testing::WithParamInterface<CloseCase> {};

TEST_P(CloseRequests, EndTheProgramWithZeroButNotBeforeBothCounts)
{
    const CloseCase& c = GetParam();
    ASSERT_TRUE(Launch());
    std::vector<Sample> samples;
    if (c.whileCounting) {
        ASSERT_EQ(TextOf(controls.right), kUnknownCount) << "too late: the counts are already there";
        ASSERT_TRUE(RequestClose(program.window, c.request)) << CloseRequestName(c.request);
        ASSERT_EQ(TextOf(controls.right), kUnknownCount) << "the request came after the counts";
        const bool exited = !Observe(program, controls, kResultsTimeoutMs, Never, &samples) && !IsRunning(program);
        ASSERT_TRUE(exited) << "gave up after " << kResultsTimeoutMs
                            << " ms waiting for the program to end on the close request";
        const Sample* last = nullptr;
        for (const Sample& s : samples)
            if (s.alive)
                last = &s;
        ASSERT_NE(last, nullptr);
        EXPECT_TRUE(BothCountsShown(*last)) << "it ended before both counts were shown; last look: " << Describe(*last);
    } else {
        ASSERT_TRUE(RunToResults(&samples));
        ASSERT_TRUE(RequestClose(program.window, c.request)) << CloseRequestName(c.request);
    }
    EXPECT_EQ(SequenceFault(samples), "");
    EXPECT_TRUE(EndsWith(0)) << CloseRequestName(c.request);
}

const CloseCase kCloseCases[] = {
    {kCloseMessage, true, "WmCloseWhileCounting"},
    {kCloseSysCommand, true, "CloseBoxWhileCounting"},
    {kCloseAltF4Posted, true, "AltF4PostedWhileCounting"},
    {kCloseAltF4Typed, true, "AltF4TypedWhileCounting"},
    {kCloseMessage, false, "WmCloseAfterCounts"},
    {kCloseSysCommand, false, "CloseBoxAfterCounts"},
    {kCloseAltF4Posted, false, "AltF4PostedAfterCounts"},
    {kCloseAltF4Typed, false, "AltF4TypedAfterCounts"},
};

INSTANTIATE_TEST_SUITE_P(Ways, CloseRequests, testing::ValuesIn(kCloseCases),
                         [](const testing::TestParamInfo<CloseCase>& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------- Updates, and presses that must do nothing

// Points Wine's browser launcher at a script that writes down each address it
// is given, instead of opening a browser.
class WithRecordedBrowser : public Tamsolvine {
protected:
    void SetUp() override
    {
        ASSERT_FALSE(UrlRecorderUnix.empty()) << "--url-recorder not given";
        ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, L"Software\\Wine\\WineBrowser", 0, nullptr, 0,
                                  KEY_READ | KEY_WRITE, nullptr, &key, nullptr),
                  ERROR_SUCCESS);
        DWORD type = 0, bytes = sizeof saved;
        hadValue = RegQueryValueExW(key, L"Browsers", nullptr, &type, reinterpret_cast<BYTE*>(saved), &bytes) ==
                   ERROR_SUCCESS;
        savedBytes = bytes;
        const std::wstring browser = Widen(UrlRecorderUnix);
        ASSERT_EQ(RegSetValueExW(key, L"Browsers", 0, REG_SZ, reinterpret_cast<const BYTE*>(browser.c_str()),
                                 static_cast<DWORD>((browser.size() + 1) * sizeof(wchar_t))),
                  ERROR_SUCCESS);
        // The script finds its log through the Unix environment. Wine passes
        // on the one this process was started with, but not changes made to
        // it from inside: so the variable comes from outside (CTest sets it).
        wchar_t log[1024] = {};
        ASSERT_GT(GetEnvironmentVariableW(L"TAMSOLVINE_URL_LOG", log, 1024), 0u)
            << "TAMSOLVINE_URL_LOG (Unix path of the address log) is not set";
        UrlLogWindows = WindowsPathFromUnix(Narrow(log));
        DeleteFileW(UrlLogWindows.c_str());
    }

    void TearDown() override
    {
        Tamsolvine::TearDown();
        if (key) {
            if (hadValue)
                RegSetValueExW(key, L"Browsers", 0, REG_SZ, reinterpret_cast<const BYTE*>(saved), savedBytes);
            else
                RegDeleteValueW(key, L"Browsers");
            RegCloseKey(key);
        }
    }

    // Waits until at least `count` addresses are written down.
    testing::AssertionResult WaitForUrls(size_t count, DWORD timeoutMs)
    {
        const double start = NowMs();
        while (ReadLines(UrlLogWindows).size() < count) {
            if (NowMs() - start > timeoutMs)
                return testing::AssertionFailure() << "gave up after " << timeoutMs << " ms waiting for address "
                                                   << count << " to be opened (have "
                                                   << ReadLines(UrlLogWindows).size() << ")";
            Sleep(20);
        }
        return testing::AssertionSuccess();
    }

    std::wstring UrlLogWindows;
    HKEY key = nullptr;
    bool hadValue = false;
    wchar_t saved[1024] = {};
    DWORD savedBytes = 0;
};

// Everything a user sees, to compare before and after.
std::string Snapshot(HWND window)
{
    std::ostringstream out;
    RECT frame = {};
    GetWindowRect(window, &frame);
    out << Narrow(TextOf(window)) << " at " << frame.left << "," << frame.top << " " << frame.right - frame.left
        << "x" << frame.bottom - frame.top << "\n";
    for (const Control& c : ListControls(window))
        out << Narrow(c.className) << " \"" << Narrow(c.text) << "\" " << c.rect.left << "," << c.rect.top << " "
            << c.rect.right - c.rect.left << "x" << c.rect.bottom - c.rect.top << (c.enabled ? " enabled" : " disabled")
            << (c.visible ? "" : " hidden") << "\n";
    return out.str();
}

TEST_F(WithRecordedBrowser, UpdatesOpensTheAddressOncePerPressAndTheProgramKeepsRunning)
{
    ASSERT_TRUE(Launch());
    std::vector<Sample> samples;
    ASSERT_TRUE(RunToResults(&samples));
    const std::string before = Snapshot(program.window);

    struct Press {
        bool (*press)(HWND);
        const char* note;
    } presses[] = {
        {PressButton, "BM_CLICK"},
        {ClickAt, "a mouse click on it"},
    };
    size_t count = 0;
    for (const Press& p : presses) {
        ASSERT_TRUE(p.press(controls.updatesButton)) << p.note;
        ASSERT_TRUE(WaitForUrls(++count, 20000)) << p.note;
    }
    // Time for a third, unwanted, opening to show.
    std::vector<Sample> after;
    Observe(program, controls, 2000, Never, &after);
    const std::vector<std::string> urls = ReadLines(UrlLogWindows);
    EXPECT_EQ(urls.size(), count) << "one address per press";
    for (const std::string& url : urls)
        EXPECT_EQ(url, "https://tamsolvine.example/");

    ASSERT_TRUE(IsRunning(program)) << "the program ended after Updates";
    EXPECT_EQ(Snapshot(program.window), before);
    for (const Sample& s : after)
        EXPECT_TRUE(s.alive && BothCountsShown(s) && s.exitEnabled && s.updatesEnabled) << Describe(s);

    ASSERT_TRUE(PressButton(controls.exitButton));
    EXPECT_TRUE(EndsWith(0));
}

// Real mouse clicks: that they reach an enabled button is shown above.
TEST_F(WithRecordedBrowser, ClicksOnTheDisabledButtonsDoNothing)
{
    ASSERT_TRUE(Launch());
    ASSERT_FALSE(IsWindowEnabled(controls.exitButton));
    ASSERT_FALSE(IsWindowEnabled(controls.updatesButton));
    ASSERT_TRUE(ClickAt(controls.exitButton));
    ASSERT_TRUE(ClickAt(controls.updatesButton));
    ASSERT_EQ(TextOf(controls.right), kUnknownCount) << "too late: the clicks came after the counts";
    ASSERT_FALSE(IsWindowEnabled(controls.exitButton)) << "too late: the clicks came after Exit was enabled";

    std::vector<Sample> samples;
    ASSERT_TRUE(RunToResults(&samples));
    EXPECT_EQ(SequenceFault(samples), "");
    std::vector<Sample> after;
    Observe(program, controls, 2000, Never, &after);
    ASSERT_TRUE(IsRunning(program)) << "a click on the disabled Exit button ended the program";
    EXPECT_TRUE(ReadLines(UrlLogWindows).empty()) << "a click on the disabled Updates button opened an address";

    ASSERT_TRUE(PressButton(controls.exitButton));
    EXPECT_TRUE(EndsWith(0));
}

// Labels report clicks as gadget actions too; only the two buttons act on them.
TEST_F(WithRecordedBrowser, ClicksOnTheLabelsDoNothing)
{
    ASSERT_TRUE(Launch());
    std::vector<Sample> samples;
    ASSERT_TRUE(RunToResults(&samples));
    const std::string before = Snapshot(program.window);

    int labels = 0;
    for (const Control& c : ListControls(program.window)) {
        if (!SameClass(c.className, L"Static"))
            continue;
        ++labels;
        ASSERT_TRUE(ClickAt(c.hwnd)) << Narrow(c.text);
    }
    EXPECT_EQ(labels, 6);
    std::vector<Sample> after;
    Observe(program, controls, 2000, Never, &after);
    ASSERT_TRUE(IsRunning(program)) << "a click on a label ended the program";
    EXPECT_TRUE(ReadLines(UrlLogWindows).empty()) << "a click on a label opened an address";
    EXPECT_EQ(Snapshot(program.window), before);

    ASSERT_TRUE(PressButton(controls.exitButton));
    EXPECT_TRUE(EndsWith(0));
}

// ---------------------------------------------------------------- activating and moving

TEST_F(Tamsolvine, ActivatingAndMovingTheWindowChangeNothing)
{
    ASSERT_TRUE(Launch());
    // While it counts the program does not answer: the move waits in its
    // queue, the activation happens without it.
    EXPECT_TRUE(BringForward(program.window, 5000)) << "could not bring the window forward";
    ASSERT_TRUE(MoveWindowTo(program.window, 300, 240));
    std::vector<Sample> samples;
    ASSERT_TRUE(RunToResults(&samples));
    EXPECT_EQ(SequenceFault(samples), "");

    auto waitFrameAt = [&](int x, int y) {
        RECT r = {};
        const double start = NowMs();
        do {
            GetWindowRect(program.window, &r);
            if (r.left == x && r.top == y)
                break;
            Sleep(20);
        } while (NowMs() - start < kReplyTimeoutMs);
        EXPECT_EQ(r.left, x) << "gave up after " << kReplyTimeoutMs << " ms waiting for the window to move";
        EXPECT_EQ(r.top, y) << "gave up after " << kReplyTimeoutMs << " ms waiting for the window to move";
        EXPECT_EQ(r.right - r.left, 320);
        EXPECT_EQ(r.bottom - r.top, 276);
    };
    waitFrameAt(300, 240);
    ExpectLayout(program.window, true);

    // Once more, now that it waits for the user.
    const std::string before = Snapshot(program.window);
    ASSERT_TRUE(MoveWindowTo(program.window, 150, 120));
    waitFrameAt(150, 120);
    EXPECT_TRUE(BringForward(program.window, 5000)) << "could not bring the window forward";
    ASSERT_TRUE(KeepsWaitingWithTheCounts(program, controls)) << "after being moved or activated";
    std::string moved = Snapshot(program.window);
    // Only the first line, the frame's position, may differ.
    EXPECT_EQ(moved.substr(moved.find('\n')), before.substr(before.find('\n')));

    ASSERT_TRUE(PressButton(controls.exitButton));
    EXPECT_TRUE(EndsWith(0));
}

// ---------------------------------------------------------------- messages forged by other programs

// A window of the probe posing as a control of the program, with the given
// user data; a child of `parent` when one is given. Never shown. As a child
// it notifies its parent of nothing: the program does not answer while it
// counts, and making the window would wait for it.
HWND MakeForgedControl(HWND parent, LONG_PTR userData)
{
    HWND control = CreateWindowExW(parent ? WS_EX_NOPARENTNOTIFY : 0, L"STATIC", L"forged",
                                   parent ? WS_CHILD : WS_POPUP, 0, 0, 10, 10, parent, nullptr,
                                   GetModuleHandleW(nullptr), nullptr);
    if (control)
        SetWindowLongPtrW(control, GWLP_USERDATA, userData);
    return control;
}

// What a button sends its parent when it is clicked.
bool PostForgedClick(HWND window, HWND control)
{
    return PostMessageW(window, WM_COMMAND, MAKEWPARAM(0, BN_CLICKED), reinterpret_cast<LPARAM>(control)) != FALSE;
}

enum ForgedKind {
    kProbeWindow,     // a top-level window of the probe
    kProbeChild,      // a window of the probe made a child of the program's window
    kDestroyedWindow, // a handle that no longer names a window
};

struct ForgedClickCase {
    ForgedKind kind;
    LONG_PTR userData;
    const char* name;
};

void PrintTo(const ForgedClickCase& c, std::ostream* out)
{
    *out << c.name;
}

class ForgedClicks : public Tamsolvine, public testing::WithParamInterface<ForgedClickCase> {
protected:
    void TearDown() override
    {
        if (forged)
            DestroyWindow(forged);
        Tamsolvine::TearDown();
    }
    HWND forged = nullptr;
};

// Another program posts the main window a button's click naming a window
// that is not one of the program's controls: the program goes on as if
// nothing came, while it counts and once it waits for the user.
TEST_P(ForgedClicks, AreIgnoredWhileCountingAndAfter)
{
    const ForgedClickCase& c = GetParam();
    ASSERT_TRUE(Launch());
    ASSERT_EQ(TextOf(controls.right), kUnknownCount) << "too late: the counts are already there";
    forged = MakeForgedControl(c.kind == kProbeChild ? program.window : nullptr, c.userData);
    ASSERT_NE(forged, nullptr) << "could not make the window, error " << GetLastError();
    ASSERT_EQ(GetWindowLongPtrW(forged, GWLP_USERDATA), c.userData);
    if (c.kind == kProbeChild) {
        ASSERT_EQ(GetParent(forged), program.window);
    }
    if (c.kind == kDestroyedWindow) {
        ASSERT_TRUE(DestroyWindow(forged));
        ASSERT_FALSE(IsWindow(forged));
    }

    ASSERT_TRUE(PostForgedClick(program.window, forged));
    ASSERT_EQ(TextOf(controls.right), kUnknownCount) << "the click came after the counts";
    std::vector<Sample> samples;
    ASSERT_TRUE(RunToResults(&samples));
    EXPECT_EQ(SequenceFault(samples), "");

    const std::string before = Snapshot(program.window);
    ASSERT_TRUE(PostForgedClick(program.window, forged));
    ASSERT_TRUE(KeepsWaitingWithTheCounts(program, controls));
    EXPECT_EQ(Snapshot(program.window), before);

    // Taken after the clicks: the exit code tells how the program dealt with them.
    ASSERT_TRUE(RequestClose(program.window, kCloseMessage));
    EXPECT_TRUE(EndsWith(0));
}

const ForgedClickCase kForgedClickCases[] = {
    {kProbeWindow, 0x10, "WindowWithSmallUserData"},
    {kProbeWindow, static_cast<LONG_PTR>(0x80000000u), "WindowWithKernelAddressAsUserData"},
    // Its parent is the program's window, only its thread is not the program's.
    {kProbeChild, 0x10, "ChildOfTheProgramsWindowWithSmallUserData"},
    {kDestroyedWindow, 0x10, "HandleOfADestroyedWindow"},
};

INSTANTIATE_TEST_SUITE_P(Named, ForgedClicks, testing::ValuesIn(kForgedClickCases),
                         [](const testing::TestParamInfo<ForgedClickCase>& info) { return std::string(info.param.name); });

// Another program sends the main window a creation message of its own, as if
// the window were being made again with another gadget, then a resize that
// would use it. The window keeps the gadget it was made with, and its title.
TEST_F(Tamsolvine, ForgedCreationMessageChangesNothing)
{
    ASSERT_TRUE(Launch());
    std::vector<Sample> samples;
    ASSERT_TRUE(RunToResults(&samples));
    const std::string before = Snapshot(program.window);

    CREATESTRUCTW create = {};
    create.lpCreateParams = reinterpret_cast<void*>(0x10);
    create.lpszName = L"Forged";
    create.cx = 320;
    create.cy = 276;
    DWORD_PTR ignored = 0;
    // The system copies the structure over to the program; it answers at once, as it pumps.
    ASSERT_TRUE(SendMessageTimeoutW(program.window, WM_NCCREATE, 0, reinterpret_cast<LPARAM>(&create),
                                    SMTO_ABORTIFHUNG, kReplyTimeoutMs, &ignored))
        << "no answer to WM_NCCREATE within " << kReplyTimeoutMs << " ms, error " << GetLastError();
    EXPECT_EQ(Snapshot(program.window), before) << "after the creation message";
    RECT client = {};
    ASSERT_TRUE(GetClientRect(program.window, &client));
    ASSERT_TRUE(PostMessageW(program.window, WM_SIZE, SIZE_RESTORED, MAKELPARAM(client.right, client.bottom)));
    ASSERT_TRUE(KeepsWaitingWithTheCounts(program, controls)) << "after the resize";
    EXPECT_EQ(Snapshot(program.window), before) << "after the resize";

    ASSERT_TRUE(RequestClose(program.window, kCloseMessage));
    EXPECT_TRUE(EndsWith(0));
}

// ---------------------------------------------------------------- repeated runs

TEST_F(Tamsolvine, FiveRunsInARowGiveTheCountsOneOfThemOnTwoProcessors)
{
    DWORD_PTR own = 0, system = 0;
    ASSERT_TRUE(GetProcessAffinityMask(GetCurrentProcess(), &own, &system));
    // The two lowest processors the system has.
    DWORD_PTR two = 0;
    for (DWORD_PTR bit = 1; bit && __builtin_popcountl(two) < 2; bit <<= 1)
        if (system & bit)
            two |= bit;
    ASSERT_EQ(__builtin_popcountl(two), 2) << "this machine has fewer than two processors";

    struct Run {
        DWORD_PTR affinity;
        const char* note;
    } runs[] = {
        {0, "run 1, every processor"},
        {0, "run 2, every processor"},
        {two, "run 3, two processors"},
        {0, "run 4, every processor"},
        {0, "run 5, every processor"},
    };
    for (const Run& run : runs) {
        SCOPED_TRACE(run.note);
        ASSERT_TRUE(Launch(run.affinity));
        EXPECT_TRUE(BringForward(program.window, 5000)) << "could not bring the window forward";
        std::vector<Sample> samples;
        ASSERT_TRUE(RunToResults(&samples));
        EXPECT_EQ(SequenceFault(samples), "");
        EXPECT_EQ(TimingFault(samples), "");
        EXPECT_TRUE(BothCountsShown(samples.back())) << Describe(samples.back());
        std::printf("%s: both buttons enabled %.0f ms after the window\n", run.note,
                    samples.back().t - samples.front().t);
        ASSERT_TRUE(PressButton(controls.exitButton));
        EXPECT_TRUE(EndsWith(0));
        EndProgram(&program);
    }
}

} // namespace

int main(int argc, char** argv)
{
    testing::InitGoogleTest(&argc, argv);
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        auto value = [&](const char* name) -> const char* {
            const size_t n = std::strlen(name);
            return arg.compare(0, n, name) == 0 ? argv[i] + n : nullptr;
        };
        if (const char* v = value("--tamsolvine="))
            ProgramExe = WindowsPathFromUnix(v);
        else if (const char* v = value("--url-recorder="))
            UrlRecorderUnix = v;
    }
    // Test discovery lists the tests without the arguments.
    if (ProgramExe.empty() && !GTEST_FLAG_GET(list_tests)) {
        std::fprintf(stderr, "usage: %s --tamsolvine=PATH [--url-recorder=PATH]\n", argv[0]);
        return 2;
    }
    return RUN_ALL_TESTS();
}
