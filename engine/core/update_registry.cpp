/*
 * Keeps the render passes in a vector that is sorted lazily: changes only mark it dirty, and Run
 * or Priorities sorts it before use.
 */
#include "engine/core/update_registry.h"

#include <algorithm>

namespace engine::core {

void UpdateRegistry::Register(UpdateFn fn, int32_t priority) {
  if (!fn) return;
  // Removing first keeps a function from being listed twice. The new entry goes to the back, so
  // after a repeat at the same priority it runs behind its equals.
  Remove(fn);
  entries_.push_back(Entry{priority, fn});
  dirty_ = true;
}

void UpdateRegistry::Remove(UpdateFn fn) {
  auto end = std::remove_if(entries_.begin(), entries_.end(), [fn](const Entry& e) { return e.fn == fn; });
  if (end != entries_.end()) {
    entries_.erase(end, entries_.end());
    dirty_ = true;
  }
}

void UpdateRegistry::SortIfDirty() {
  if (!dirty_) return;
  // Stable, so equal priorities run in order of registration.
  std::stable_sort(entries_.begin(), entries_.end(),
                   [](const Entry& a, const Entry& b) { return a.priority < b.priority; });
  dirty_ = false;
}

void UpdateRegistry::Run() {
  SortIfDirty();
  // A copy, so that a pass may register or remove: on the stack while the
  // entries fit (this runs once per camera pass of every frame).
  constexpr size_t kOnStack = 64;
  const size_t count = entries_.size();
  if (count <= kOnStack) {
    UpdateFn pass[kOnStack];
    for (size_t i = 0; i < count; ++i) pass[i] = entries_[i].fn;
    // A pass removed by an earlier one still runs this time; one added waits for the next Run.
    for (size_t i = 0; i < count; ++i) pass[i]();
    return;
  }
  const std::vector<Entry> pass = entries_;
  for (const Entry& entry : pass) entry.fn();
}

void UpdateRegistry::Clear() {
  entries_.clear();
  dirty_ = false;
}

std::vector<int32_t> UpdateRegistry::Priorities() {
  SortIfDirty();
  std::vector<int32_t> out;
  for (const Entry& e : entries_) out.push_back(e.priority);
  return out;
}

UpdateRegistry& GetUpdateRegistry() {
  static UpdateRegistry registry;
  return registry;
}

void RegisterUpdate(UpdateFn fn, int32_t priority) { GetUpdateRegistry().Register(fn, priority); }
void RunUpdateRegistry() { GetUpdateRegistry().Run(); }

}  // namespace engine::core
