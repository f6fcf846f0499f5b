#include "runtime.h"

#include "gadgets.h"

#include <windows.h>
#include <objbase.h>

#include <cstdlib>
#include <vector>

namespace {

std::wstring AppTitle;

// Every thread the runtime starts stays listed here until the process ends.
CRITICAL_SECTION ThreadRegistryLock;
std::vector<TThread*>* ThreadRegistry = nullptr;

DWORD WINAPI RunThreadEntry(LPVOID parameter)
{
    TThread* thread = static_cast<TThread*>(parameter);
    thread->result = thread->entry(thread->data);
    InterlockedExchange(&thread->running, 0);
    return 0;
}

} // namespace

void InitialisePlatformModules()
{
    static bool initialised = false;
    if (initialised)
        return;
    initialised = true;
    // The shell opens web addresses through handlers that may be COM objects,
    // and wants its callers in a single-threaded apartment. Entered once and
    // never left: the page can be opened at any time until the process ends.
    // On failure the shell may still manage without; there is no one to tell.
    (void)CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE);
    InitializeCriticalSection(&ThreadRegistryLock);
    ThreadRegistry = new std::vector<TThread*>();  // never freed: threads outlive any destructor order
    InitialiseGadgetToolkit();
}

void SetApplicationTitle(const std::wstring& title) { AppTitle = title; }

const std::wstring& ApplicationTitle() { return AppTitle; }

TThread* TThread::Create(TThreadEntry entry, const void* data)
{
    TThread* thread = new TThread;
    thread->entry = entry;
    thread->data = data;
    thread->running = 1;
    // Held back until it is registered, then let go before we return.
    thread->handle = CreateThread(nullptr, 0, RunThreadEntry, thread, CREATE_SUSPENDED, &thread->id);
    if (thread->handle == nullptr) {
        delete thread;  // never ran, nobody else knows it
        return nullptr;
    }
    EnterCriticalSection(&ThreadRegistryLock);
    ThreadRegistry->push_back(thread);
    LeaveCriticalSection(&ThreadRegistryLock);
    (void)ResumeThread(thread->handle);  // a thread we just made suspended always resumes
    return thread;
}

void Pause(int milliseconds)
{
    if (milliseconds < 0)
        return;
    Sleep(static_cast<DWORD>(milliseconds));
}

void ExitProgram(int code) { std::exit(code); }

std::wstring IntToText(int32_t value) { return std::to_wstring(value); }
