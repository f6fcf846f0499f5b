#include "gadgets.h"

#include "events.h"

#include <windows.h>
#include <commctrl.h>

#include <cmath>

TWindowsGUIDriver GUIDriver;
TGadget MissingGadget;
CreateNativeWindowFunction CreateNativeWindow = ::CreateWindowExW;

namespace {

constexpr wchar_t kWindowClassName[] = L"TamsolvineGadgetWindow";
constexpr int kApplicationIcon = 101;

// Null until InitialiseGadgetToolkit runs. Controls borrow this one font through WM_SETFONT
// without owning it, so it has to outlive them.
HFONT DefaultFont = nullptr;

// The window gadget CreateTopLevelWindow is making right now: its window
// takes it from its own WM_NCCREATE, and no other WM_NCCREATE can give it one.
TGadget* GadgetBeingCreated = nullptr;

void PostGadgetEvent(int id, TGadget* source, intptr_t data = 0, int x = 0, int y = 0)
{
    TEvent event;
    event.id = id;
    event.source = source;
    event.data = data;
    event.x = x;
    event.y = y;
    PostEvent(event);
}

// The gadget behind a control named in a message to `window`, or null when
// the handle is not one of its controls. Any program can post us a WM_COMMAND
// naming any window, even one it made a child of ours, and GetWindowLongPtr
// reads another program's user data as readily as ours: only children of
// this window made on this thread are ours. GA_PARENT, unlike GetParent,
// does not take a window this one owns for one of its children.
TGadget* ControlGadgetOf(HWND window, HWND control)
{
    if (control == nullptr || GetAncestor(control, GA_PARENT) != window ||
        GetWindowThreadProcessId(control, nullptr) != GetCurrentThreadId())
        return nullptr;
    return GadgetOf(control);
}

LRESULT CALLBACK GadgetWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_NCCREATE) {
        // Any program can send a window of ours a WM_NCCREATE at any time,
        // with whatever it likes as the creation parameter. Only the one
        // from the window's own creation counts; any other changes nothing,
        // not even the title the default handling would take from it.
        const CREATESTRUCTW* create = reinterpret_cast<const CREATESTRUCTW*>(lParam);
        if (GadgetBeingCreated == nullptr || GadgetOf(window) != nullptr || create == nullptr ||
            create->lpCreateParams != GadgetBeingCreated)
            return FALSE;
        (void)SetWindowLongPtrW(window, GWLP_USERDATA,
                                reinterpret_cast<LONG_PTR>(GadgetBeingCreated));  // the old value is none
    }
    TGadget* gadget = GadgetOf(window);

    switch (message) {
    case WM_COMMAND: {
        // Buttons report clicks and labels (SS_NOTIFY) theirs, both with code 0.
        TGadget* source = ControlGadgetOf(window, reinterpret_cast<HWND>(lParam));
        if (source != nullptr && HIWORD(wParam) == BN_CLICKED) {
            const intptr_t state = source->gadgetClass == kButtonGadget
                                       ? SendMessageW(source->handle, BM_GETSTATE, 0, 0)
                                       : 0;
            PostGadgetEvent(kGadgetAction, source, state);
            return 0;
        }
        break;
    }
    case WM_CLOSE:
        // Only a request: the program decides, and the window stays meanwhile.
        if (gadget != nullptr)
            PostGadgetEvent(kWindowClose, gadget);
        return 0;
    case WM_ACTIVATE:
        if (gadget != nullptr && LOWORD(wParam) != WA_INACTIVE)
            PostGadgetEvent(kWindowActivate, gadget);
        break;
    case WM_MOVE:
        if (gadget != nullptr)
            PostGadgetEvent(kWindowMove, gadget, 0, static_cast<short>(LOWORD(lParam)),
                            static_cast<short>(HIWORD(lParam)));
        break;
    case WM_SIZE:
        if (gadget != nullptr && gadget->statusBar != nullptr)
            SendMessageW(gadget->statusBar, WM_SIZE, 0, 0);  // the bar lays itself out along the bottom
        break;
    default:
        break;
    }
    return DefWindowProcW(window, message, wParam, lParam);
}

TGadget* NewGadgetOfClass(int gadgetClass)
{
    switch (gadgetClass) {
    case kWindowGadget: return new TWindowsWindow;
    case kButtonGadget: return new TWindowsButton;
    case kLabelGadget: return new TWindowsLabel;
    case kProgressBarGadget: return new TWindowsProgressBar;
    default: return nullptr;
    }
}

HWND CreateTopLevelWindow(TGadget* gadget, const std::wstring& text, int x, int y, int width,
                          int height, HWND parent, int style)
{
    DWORD windowStyle = WS_CLIPCHILDREN | WS_CLIPSIBLINGS;
    windowStyle |= (style & kWindowTitleBar) ? WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU : WS_POPUP;
    if (style & kWindowResizable)
        windowStyle |= WS_THICKFRAME | WS_MINIMIZEBOX | WS_MAXIMIZEBOX;
    DWORD extendedStyle = 0;
    if (style & kWindowToolWindow)
        extendedStyle |= WS_EX_TOOLWINDOW;
    if (style & kWindowAcceptFiles)
        extendedStyle |= WS_EX_ACCEPTFILES;

    GadgetBeingCreated = gadget;
    HWND window = CreateNativeWindow(extendedStyle, kWindowClassName, text.c_str(), windowStyle, x, y,
                                  width, height, parent, nullptr, GetModuleHandleW(nullptr), gadget);
    GadgetBeingCreated = nullptr;
    if (window == nullptr)
        return nullptr;
    gadget->handle = window;
    if (style & kWindowMenuBar)
        (void)SetMenu(window, CreateMenu());  // an empty bar; nothing fills it

    RECT frame = {x, y, x + width, y + height};
    if (style & kWindowClientCoords)
        (void)AdjustWindowRectEx(&frame, windowStyle, GetMenu(window) != nullptr, extendedStyle);
    int left = frame.left;
    int top = frame.top;
    const int frameWidth = frame.right - frame.left;
    const int frameHeight = frame.bottom - frame.top;
    if (style & kWindowCentred) {
        RECT area;
        if (parent != nullptr)
            (void)GetWindowRect(parent, &area);
        else
            (void)SystemParametersInfoW(SPI_GETWORKAREA, 0, &area, 0);
        left = area.left + ((area.right - area.left) - frameWidth) / 2;
        top = area.top + ((area.bottom - area.top) - frameHeight) / 2;
    }
    // Placed after creation so the outer frame has exactly this size, whatever
    // the caption and border metrics of the system.
    (void)MoveWindow(window, left, top, frameWidth, frameHeight, TRUE);

    if (style & kWindowStatusBar) {
        gadget->statusBar = CreateNativeWindow(0, STATUSCLASSNAMEW, L"", WS_CHILD | WS_VISIBLE, 0, 0, 0,
                                            0, window, nullptr, GetModuleHandleW(nullptr), nullptr);
        if (DefaultFont != nullptr && gadget->statusBar != nullptr)
            SendMessageW(gadget->statusBar, WM_SETFONT, reinterpret_cast<WPARAM>(DefaultFont), FALSE);
    }
    if (!(style & kWindowHidden))
        (void)ShowWindow(window, SW_SHOW);  // the previous visibility state is of no interest
    return window;
}

HWND CreateChildControl(TGadget* gadget, const std::wstring& text, int x, int y, int width,
                        int height, HWND parent, int style)
{
    const wchar_t* className = nullptr;
    DWORD controlStyle = WS_CHILD | WS_CLIPSIBLINGS;
    HMENU controlId = nullptr;
    switch (gadget->gadgetClass) {
    case kButtonGadget:
        className = L"BUTTON";
        controlStyle |= WS_TABSTOP | BS_MULTILINE;
        // Only the low three bits name the kind: 12, default push with kButtonPushLike, masks to
        // 4. Kinds other than 4 all become plain push buttons.
        if ((style & kButtonKindMask) == kButtonDefaultPush) {
            controlStyle |= BS_DEFPUSHBUTTON;
            controlId = reinterpret_cast<HMENU>(IDOK);
        } else {
            controlStyle |= BS_PUSHBUTTON;
        }
        break;
    case kLabelGadget:
        className = L"STATIC";
        // SS_NOPREFIX shows an ampersand as typed instead of underlining the next letter; without
        // SS_NOTIFY a label would report no clicks.
        controlStyle |= SS_NOPREFIX | SS_NOTIFY;
        if (style & kLabelCentred)
            controlStyle |= SS_CENTER;
        if (style & kLabelSunken)
            controlStyle |= SS_SUNKEN;
        break;
    case kProgressBarGadget:
        className = PROGRESS_CLASSW;
        controlStyle |= PBS_SMOOTH;
        break;
    default:
        return nullptr;
    }

    HWND control = CreateNativeWindow(0, className, text.c_str(), controlStyle, 0, 0, 0, 0, parent,
                                   controlId, GetModuleHandleW(nullptr), nullptr);
    if (control == nullptr)
        return nullptr;
    gadget->handle = control;
    // These system classes have their own window procedures, so the slot is filled here instead of
    // at WM_NCCREATE. Without it WM_COMMAND could not find the sender.
    SetWindowLongPtrW(control, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(gadget));
    if (DefaultFont != nullptr && gadget->gadgetClass != kProgressBarGadget)
        SendMessageW(control, WM_SETFONT, reinterpret_cast<WPARAM>(DefaultFont), FALSE);
    (void)MoveWindow(control, x, y, width, height, FALSE);
    (void)ShowWindow(control, SW_SHOW);
    return control;
}

} // namespace

// Needed before the first gadget: until the class is registered no window can be made, and
// controls made before DefaultFont is set keep the system font.
void InitialiseGadgetToolkit()
{
    INITCOMMONCONTROLSEX classes = {sizeof classes, ICC_BAR_CLASSES | ICC_PROGRESS_CLASS | ICC_STANDARD_CLASSES};
    (void)InitCommonControlsEx(&classes);  // a missing class shows as a control that fails to appear

    NONCLIENTMETRICSW metrics = {};
    metrics.cbSize = sizeof metrics;
    if (SystemParametersInfoW(SPI_GETNONCLIENTMETRICS, sizeof metrics, &metrics, 0))
        DefaultFont = CreateFontIndirectW(&metrics.lfMessageFont);
    if (DefaultFont == nullptr)
        DefaultFont = static_cast<HFONT>(GetStockObject(DEFAULT_GUI_FONT));

    HINSTANCE instance = GetModuleHandleW(nullptr);
    WNDCLASSEXW windowClass = {};
    windowClass.cbSize = sizeof windowClass;
    windowClass.lpfnWndProc = GadgetWindowProc;
    windowClass.hInstance = instance;
    windowClass.hIcon = static_cast<HICON>(LoadImageW(instance, MAKEINTRESOURCEW(kApplicationIcon),
                                                      IMAGE_ICON, GetSystemMetrics(SM_CXICON),
                                                      GetSystemMetrics(SM_CYICON), 0));
    windowClass.hIconSm = static_cast<HICON>(LoadImageW(instance, MAKEINTRESOURCEW(kApplicationIcon),
                                                        IMAGE_ICON, GetSystemMetrics(SM_CXSMICON),
                                                        GetSystemMetrics(SM_CYSMICON), 0));
    windowClass.hCursor = LoadCursorW(nullptr, reinterpret_cast<LPCWSTR>(IDC_ARROW));
    // Win32 expects a system colour index plus one here, so that index 0 is not mistaken for no
    // brush.
    windowClass.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
    windowClass.lpszClassName = kWindowClassName;
    (void)RegisterClassExW(&windowClass);  // failure shows as windows that cannot be made
}

TGadget* TWindowsGUIDriver::CreateGadget(int gadgetClass, const std::wstring& text, int x, int y,
                                         int width, int height, TGadget* parent, int style)
{
    TGadget* gadget = NewGadgetOfClass(gadgetClass);
    if (gadget == nullptr)
        return nullptr;
    // Set before the native window exists, since CreateChildControl chooses the control by it.
    gadget->gadgetClass = gadgetClass;
    HWND parentWindow = parent != nullptr ? parent->handle : nullptr;
    HWND made = gadgetClass == kWindowGadget
                    ? CreateTopLevelWindow(gadget, text, x, y, width, height, parentWindow, style)
                    : CreateChildControl(gadget, text, x, y, width, height, parentWindow, style);
    if (made == nullptr) {
        delete gadget;
        return nullptr;
    }
    return gadget;
}

TGadget* CreateWindowGadget(const std::wstring& text, int x, int y, int width, int height,
                            TGadget* parent, int style)
{
    return GUIDriver.CreateGadget(kWindowGadget, text, x, y, width, height, parent, style);
}

TGadget* CreateButton(const std::wstring& text, int x, int y, int width, int height,
                      TGadget* parent, int style)
{
    return GUIDriver.CreateGadget(kButtonGadget, text, x, y, width, height, parent, style);
}

TGadget* CreateLabel(const std::wstring& text, int x, int y, int width, int height,
                     TGadget* parent, int style)
{
    return GUIDriver.CreateGadget(kLabelGadget, text, x, y, width, height, parent, style);
}

TGadget* CreateProgressBar(int x, int y, int width, int height, TGadget* parent, int style)
{
    return GUIDriver.CreateGadget(kProgressBarGadget, L"", x, y, width, height, parent, style);
}

// Takes whatever the slot holds as a TGadget pointer, so ask only about windows that leave the
// slot to the toolkit. An empty slot gives null.
TGadget* GadgetOf(NativeWindow window)
{
    if (window == nullptr)
        return nullptr;
    return reinterpret_cast<TGadget*>(GetWindowLongPtrW(window, GWLP_USERDATA));
}

bool TGadget::SetText(const std::wstring& text)
{
    if (handle == nullptr)
        return false;
    return SetWindowTextW(handle, text.c_str()) != 0;
}

bool TGadget::SetStatusText(const std::wstring& text)
{
    if (statusBar == nullptr)
        return false;
    return SendMessageW(statusBar, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text.c_str())) != 0;
}

bool TGadget::SetEnabled(bool enabled)
{
    if (handle == nullptr)
        return false;
    (void)EnableWindow(handle, enabled);  // returns the previous state, not success
    return true;
}

// MissingGadget is a plain TGadget, so its calls end here and never reach the override, which
// needs a native window.
bool TGadget::SetValue(float) { return false; }

intptr_t TGadget::Query(int what)
{
    if (what == kQueryNativeHandle)
        return reinterpret_cast<intptr_t>(handle);
    return 0;
}

// Truncation means 0.126 shows as 12 and 0.999 as 99, so the bar is full only from 1.0 upwards.
bool TWindowsProgressBar::SetValue(float value)
{
    // The bar's range stays 0 to 100: position = value * 100, formed exactly
    // in double and truncated. The control shows anything above 100 as full;
    // the clamp only keeps the conversion to int defined for huge values.
    double position = std::trunc(static_cast<double>(value) * 100.0);
    // Negated so that NaN, which fails every ordered comparison, is caught here too and does not
    // reach the cast.
    if (!(position > -2147483648.0))
        position = -2147483648.0;
    if (position > 2147483647.0)
        position = 2147483647.0;
    SendMessageW(handle, PBM_SETPOS, static_cast<WPARAM>(static_cast<int>(position)), 0);
    return true;
}
