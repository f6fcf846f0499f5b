// The GUI event queue. Window procedures post to it while the message pump
// dispatches; only the program's event loop takes events out. Main thread only.
#pragma once

#include <cstdint>

struct TGadget;

constexpr int kAppTerminate = 259;
constexpr int kGadgetAction = 8193;
constexpr int kWindowMove = 16385;
constexpr int kWindowClose = 16387;
constexpr int kWindowActivate = 16388;

struct TEvent {
    int id = 0;
    TGadget* source = nullptr;
    intptr_t data = 0;
    int mods = 0;
    int x = 0;
    int y = 0;
    void* extra = nullptr;
};

// Queues an event. A gadget action from a gadget whose earlier action is still
// waiting is merged into that one instead of being queued twice.
void PostEvent(const TEvent& event);

// Blocks until the queue holds an event, pumping system messages meanwhile;
// then takes the oldest one, makes it current and returns its id.
int WaitEvent();

// The gadget that posted the current event.
TGadget* EventSource();

int PendingEventCount();
