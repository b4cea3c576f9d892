#pragma once
#include <cstdint>
#include <vector>

namespace engine::core {

using UpdateFn = void (*)();

// (function, priority) pairs run once per camera pass in ascending priority.
class UpdateRegistry {
 public:
  // A null function is ignored; a function registered again moves to the new priority.
  void Register(UpdateFn fn, int32_t priority);
  void Remove(UpdateFn fn);
  // Sorts when something changed, then runs a copy, so a pass may register safely.
  void Run();
  void Clear();
  // The registered priorities in the order they run (sorts first).
  std::vector<int32_t> Priorities();

 private:
  struct Entry {
    int32_t priority;
    UpdateFn fn;
  };
  void SortIfDirty();
  std::vector<Entry> entries_;
  bool dirty_ = false;
};

UpdateRegistry& GetUpdateRegistry();
void RegisterUpdate(UpdateFn fn, int32_t priority);
void RunUpdateRegistry();

}  // namespace engine::core
