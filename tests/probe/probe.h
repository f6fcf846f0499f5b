// Looks at a running tamsolvine.exe from outside its process, the way a user
// (or a screen reader) sees it: its window, its controls and their texts,
// and its exit code. Nothing here links the program's own code.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

extern const wchar_t kWindowTitle[];
extern const wchar_t kStatusText[];
extern const wchar_t kUnknownCount[]; // what a result label shows before its count
extern const wchar_t kExpectedCount[];

// Wine maps drive Z: to the Unix root, so "/a/b" is "Z:\a\b" for the program.
std::wstring WindowsPathFromUnix(const std::string& unixPath);
std::wstring Widen(const std::string& text);
std::string Narrow(const std::wstring& text);

// Milliseconds on a monotonic clock.
double NowMs();

struct Program {
    PROCESS_INFORMATION process = {};
    HWND window = nullptr;
};

// affinity 0 leaves the child on every processor; otherwise it is started
// suspended, restricted, and only then resumed, so that not one of its
// instructions runs elsewhere.
bool StartProgram(const std::wstring& exe, DWORD_PTR affinity, Program* program, std::string* why);
bool IsRunning(const Program& program);
bool WaitForExit(Program* program, DWORD timeoutMs, DWORD* exitCode);
// Ends the child if it still runs (a test that gave up) and closes the handles.
void EndProgram(Program* program);

// The visible top-level window of the process with the exact title, or nullptr.
HWND FindProgramWindow(DWORD processId);
// Waits until the program shows exactly one visible top-level window with the
// title, and its set of child windows has stopped changing.
bool WaitForProgramWindow(Program* program, DWORD timeoutMs, std::string* why);
int CountVisibleTopLevelWindows(DWORD processId);

struct Control {
    HWND hwnd = nullptr;
    std::wstring className;
    std::wstring text; // as kept by the window manager: needs no reply from the program
    RECT rect = {};    // relative to the parent's client area
    LONG style = 0;
    LONG exStyle = 0;
    LONG id = 0;
    bool enabled = false;
    bool visible = false;
};

std::vector<Control> ListControls(HWND window); // direct children, in z-order
Control DescribeControl(HWND parent, HWND child);
std::wstring ClassOf(HWND hwnd);
std::wstring TextOf(HWND hwnd);
bool SameClass(const std::wstring& a, const wchar_t* b); // class names ignore case
// The first child of the class whose text is exactly `text`.
HWND FindControl(HWND window, const wchar_t* className, const wchar_t* text);

// The ones below need the program's main thread to answer; while it counts it
// does not, so each asks with a short time-out and gives up quietly.
bool AskText(HWND hwnd, DWORD timeoutMs, std::wstring* text);
bool AskProgressPos(HWND bar, DWORD timeoutMs, int* pos);
// One request that waits for the program to pump, however long it counts:
// the answer is the position at the first moment it pumps after the call.
bool AskProgressPosOnce(HWND bar, DWORD timeoutMs, int* pos);
bool AskProgressRange(HWND bar, DWORD timeoutMs, int* low, int* high);
bool AskStatusText(const Program& program, HWND statusBar, DWORD timeoutMs, std::wstring* text);
// Retries the above until answered or until the deadline.
bool WaitProgressPos(HWND bar, DWORD timeoutMs, int* pos);
bool WaitStatusText(const Program& program, HWND statusBar, DWORD timeoutMs, std::wstring* text);

enum CloseRequest {
    kCloseMessage,       // WM_CLOSE
    kCloseSysCommand,    // WM_SYSCOMMAND SC_CLOSE, as the close box sends it
    kCloseAltF4Posted,   // the keystroke, posted to the window
    kCloseAltF4Typed,    // the keystroke, typed on the keyboard (window brought forward first)
};
const char* CloseRequestName(CloseRequest request);
bool RequestClose(HWND window, CloseRequest request);
bool PressButton(HWND button); // BM_CLICK, posted: it is answered whenever the program pumps
// A real mouse click at the centre of the control, through the system's input queue.
bool ClickAt(HWND control);
bool BringForward(HWND window, DWORD timeoutMs);
// Asks for a move without waiting for the program to answer.
bool MoveWindowTo(HWND window, int x, int y);

// Path (lower case) of every loaded module of the process whose file name is `name`.
std::vector<std::wstring> LoadedModulePaths(HANDLE process, const wchar_t* name);
bool IsCommonControls6Path(const std::wstring& lowerPath);

struct FileVersion {
    bool found = false;
    WORD file[4] = {};
    WORD product[4] = {};
    std::wstring description;
};
FileVersion ReadFileVersion(const std::wstring& file);

struct IconImage {
    int width = 0; // 256 where the directory says 0
    int height = 0;
    WORD resourceId = 0;
    bool imagePresent = false; // the RT_ICON it names exists
};
// Empty with found == false when the group is missing.
std::vector<IconImage> ReadIconGroup(const std::wstring& file, WORD groupId, bool* found);
std::string ReadManifest(const std::wstring& file); // resource 1 of RT_MANIFEST, or ""

// One look at what changes in the window during a run, made without waiting on the program.
struct Sample {
    double t = 0;       // NowMs() as the look began: what it did not see happened after this
    double tEnd = 0;    // NowMs() once it was made: what it saw happened before this
    bool alive = false; // false: process gone; the rest is empty
    std::wstring left, right;
    bool exitEnabled = false, updatesEnabled = false;
    // The progress bar as the screen shows it: the pixel row through its
    // middle, and what ReadBarFills made of it. The program repaints while
    // it counts but answers no message, so this is the only way to see the
    // bar move. The window must not be covered.
    std::vector<unsigned> barRow; // empty: could not be read
    int barFilled = -1;           // filled pixels inside the frame; -1: this look cannot tell
    int barInside = 0;            // pixels inside the frame: barFilled == barInside is a full bar
};

struct ResultControls {
    HWND left = nullptr, right = nullptr, exitButton = nullptr, updatesButton = nullptr, bar = nullptr;
};
// The two result labels are the two labels that show "???" at the start, left
// one first. Fails when they are not both there.
bool FindResultControls(HWND window, ResultControls* controls, std::string* why);
Sample TakeSample(const Program& program, const ResultControls& controls);
bool BothCountsShown(const Sample& s);

// The bar's middle row is a frame, the filled part, the empty part and the
// frame again. The two colours and the frame are learned from the first look
// at a partly filled bar (the only kind of look that shows both colours side
// by side, in their order), and every look is then read against them: one
// that is not frame, filled, empty, frame (covered, not yet painted, moving)
// cannot tell. Without a look at a partly filled bar no look can tell.
constexpr int kMaxBarFrame = 4; // pixels of frame at each end of the row
void ReadBarFills(std::vector<Sample>* samples);

// Samples every few milliseconds until `done` holds for a sample, the process
// ends, or the time-out passes, then reads the bar in all of them
// (ReadBarFills). Returns whether `done` was met.
bool Observe(const Program& program, const ResultControls& controls, DWORD timeoutMs,
             bool (*done)(const Sample&), std::vector<Sample>* samples);

// When something first held in a list of samples: it held at firstSeen (the
// end of the first look that saw it) and not at lastUnseen (the start of the
// last look before that could tell), so it happened in between. `state`
// gives 1 (holds), 0 (does not) or -1 (this look cannot tell).
struct Moment {
    bool seen = false;
    double lastUnseen = 0;
    double firstSeen = 0;
};
Moment FirstTime(const std::vector<Sample>& samples, int (*state)(const Sample&));

// Screen contents of a window's rectangle, read back from the display, as
// 0x00RRGGBB values, row by row.
bool CaptureScreenRect(const RECT& screenRect, std::vector<unsigned>* pixels);
