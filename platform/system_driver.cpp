/*
 * Pumps the calling thread's messages and passes addresses to the shell. Poll fills the event
 * queue only indirectly: dispatching runs the window procedures, and they post.
 */
#include "system_driver.h"

#include <windows.h>
#include <shellapi.h>

#include <cwctype>

TWin32SystemDriver SystemDriver;
ShellExecuteFunction ShellExecuteEntry = ::ShellExecuteW;

namespace {

bool StartsWithNoCase(const std::wstring& text, const wchar_t* prefix)
{
    size_t i = 0;
    for (; prefix[i] != L'\0'; ++i) {
        // Only the text is folded to lower case, so the prefix must be given in lower case. Text
        // shorter than the prefix does not match.
        if (i >= text.size() || std::towlower(text[i]) != prefix[i])
            return false;
    }
    return true;
}

} // namespace

void TWin32SystemDriver::Poll()
{
    MSG message;
    while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
        (void)TranslateMessage(&message);  // says only whether a character message was made
        (void)DispatchMessageW(&message);  // the window procedure's result is not ours
    }
}

bool TWin32SystemDriver::OpenURL(const std::wstring& address)
{
    std::wstring url = address;
    if (!StartsWithNoCase(address, L"http:") && !StartsWithNoCase(address, L"https:") &&
        !StartsWithNoCase(address, L"file:")) {
        // An existing path, folders included, gets the file prefix; other text is taken for a web
        // address.
        const bool isFile = GetFileAttributesW(address.c_str()) != INVALID_FILE_ATTRIBUTES;
        url = (isFile ? L"file:///" : L"http://") + address;
    }
    // Values above 32 mean the shell took the request.
    const HINSTANCE result = ShellExecuteEntry(nullptr, nullptr, url.c_str(), nullptr, nullptr, SW_SHOWDEFAULT);
    return reinterpret_cast<INT_PTR>(result) > 32;
}
