// The gadget toolkit: windows, buttons, labels and progress bars over Win32.
// Every gadget is made, used and destroyed on the main (GUI) thread only.
#pragma once

#include <cstdint>
#include <string>

struct HWND__;
struct HMENU__;
struct HINSTANCE__;
using NativeWindow = HWND__*;

// Gadget class numbers.
constexpr int kWindowGadget = 1;
constexpr int kButtonGadget = 2;
constexpr int kLabelGadget = 12;
constexpr int kProgressBarGadget = 14;

// Window style bits.
constexpr int kWindowTitleBar = 1;     // caption with system menu; without it a popup
constexpr int kWindowResizable = 2;    // sizing border, minimise and maximise boxes
constexpr int kWindowMenuBar = 4;
constexpr int kWindowStatusBar = 8;
constexpr int kWindowToolWindow = 16;
constexpr int kWindowClientCoords = 32;  // x, y, width, height give the client area
constexpr int kWindowHidden = 64;
constexpr int kWindowAcceptFiles = 128;
constexpr int kWindowCentred = 512;

// Button kinds (low three style bits) and label style bits.
constexpr int kButtonPush = 0;
constexpr int kButtonDefaultPush = 4;
constexpr int kButtonKindMask = 7;
constexpr int kButtonPushLike = 8;  // only matters for check boxes and radio buttons
constexpr int kLabelSunken = 2;
constexpr int kLabelCentred = 16;

// What Query can be asked.
constexpr int kQueryNativeHandle = 1;

struct TGadget {
    int gadgetClass = 0;
    NativeWindow handle = nullptr;
    NativeWindow statusBar = nullptr;  // windows with a status bar only

    virtual ~TGadget() = default;

    bool SetText(const std::wstring& text);
    // Windows only: the status bar shows exactly this text.
    bool SetStatusText(const std::wstring& text);
    bool SetEnabled(bool enabled);
    // Progress bars only: a fraction, 0.0 empty and 1.0 full.
    virtual bool SetValue(float value);
    intptr_t Query(int what);
};

struct TWindowsWindow : TGadget {};
struct TWindowsButton : TGadget {};
struct TWindowsLabel : TGadget {};
struct TWindowsProgressBar : TGadget {
    bool SetValue(float value) override;
};

struct TWindowsGUIDriver {
    // Makes a gadget that already shows its text at the given place and size,
    // enabled and visible (a window unless its style says hidden). A window
    // without a parent is a top-level window, placed in screen coordinates;
    // children are placed relative to their parent's client area.
    // Null when the system refuses to make the control.
    TGadget* CreateGadget(int gadgetClass, const std::wstring& text, int x, int y, int width,
                          int height, TGadget* parent, int style);
};

extern TWindowsGUIDriver GUIDriver;

// Stands in for a control the system would not make. It has no native window,
// so every operation on it does nothing and reports failure.
extern TGadget MissingGadget;

// The system's CreateWindowExW, through which the toolkit makes every native
// window and control; tests put a stand-in here to refuse chosen ones.
using CreateNativeWindowFunction = NativeWindow(__stdcall*)(unsigned long exStyle,
                                                            const wchar_t* className,
                                                            const wchar_t* text, unsigned long style,
                                                            int x, int y, int width, int height,
                                                            NativeWindow parent, HMENU__* menu,
                                                            HINSTANCE__* instance, void* parameter);
extern CreateNativeWindowFunction CreateNativeWindow;

// The toolkit's creation operations, each a CreateGadget with its class.
TGadget* CreateWindowGadget(const std::wstring& text, int x, int y, int width, int height,
                            TGadget* parent, int style);
TGadget* CreateButton(const std::wstring& text, int x, int y, int width, int height,
                      TGadget* parent, int style);
TGadget* CreateLabel(const std::wstring& text, int x, int y, int width, int height,
                     TGadget* parent, int style);
TGadget* CreateProgressBar(int x, int y, int width, int height, TGadget* parent, int style);

// Registers the common control classes and the window class and picks the
// default font; part of the platform's start-up.
void InitialiseGadgetToolkit();

// The gadget behind a native window of ours, or null.
TGadget* GadgetOf(NativeWindow window);
