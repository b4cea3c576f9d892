/*
 * Hands out window events one at a time, from a queue of pushed events first and from the
 * installed source once that queue is empty. Whichever supplied it, the event then goes to the
 * observers before the caller gets it.
 */
#include "platform/events.h"

#include <deque>
#include <map>

namespace platform {
namespace {
std::deque<Event> g_pushed;
EventSource* g_source = nullptr;
std::map<int, EventObserver> g_observers;
int g_nextObserver = 1;
}  // namespace

bool PollEvent(Event& event) {
  bool got = false;
  if (!g_pushed.empty()) {
    event = g_pushed.front();
    g_pushed.pop_front();
    got = true;
  } else if (g_source) {
    got = g_source->Poll(event);
  }
  if (got) {
    // Runs in handle order, oldest registration first; an observer must not remove its own handle
    // here, as the loop still stands on that map entry.
    for (auto& [handle, observer] : g_observers) observer(event);
  }
  return got;
}

void PushEvent(const Event& event) { g_pushed.push_back(event); }
void ClearPushedEvents() { g_pushed.clear(); }
bool NothingToPoll() { return g_pushed.empty() && g_source == nullptr; }
void SetEventSource(EventSource* source) { g_source = source; }
EventSource* GetEventSource() { return g_source; }

int AddEventObserver(EventObserver observer) {
  int handle = g_nextObserver++;
  g_observers.emplace(handle, std::move(observer));
  return handle;
}
void RemoveEventObserver(int handle) { g_observers.erase(handle); }

}  // namespace platform
