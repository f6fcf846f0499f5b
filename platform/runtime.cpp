#include "runtime.h"

#include "gadgets.h"

#include <windows.h>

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
