/*
 * Queues what window procedures post while WaitEvent pumps messages, and keeps the last event
 * taken so that EventSource can read it.
 */
#include "events.h"

#include "system_driver.h"

#include <windows.h>

#include <deque>

namespace {

std::deque<TEvent> EventQueue;
TEvent CurrentEvent;

} // namespace

void PostEvent(const TEvent& event)
{
    if (event.id == kGadgetAction) {
        for (TEvent& waiting : EventQueue) {
            if (waiting.id == kGadgetAction && waiting.source == event.source) {
                // The newer data replaces the older but keeps its place in the queue, ahead of
                // events posted in between.
                waiting = event;
                return;
            }
        }
    }
    EventQueue.push_back(event);
}

int WaitEvent()
{
    while (EventQueue.empty()) {
        (void)WaitMessage();  // returns when a message arrives; a failure just means poll again
        SystemDriver.Poll();
    }
    CurrentEvent = EventQueue.front();
    EventQueue.pop_front();
    return CurrentEvent.id;
}

TGadget* EventSource() { return CurrentEvent.source; }

int PendingEventCount() { return static_cast<int>(EventQueue.size()); }
