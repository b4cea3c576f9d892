#pragma once
// A module's state, made on its first use and kept until the program ends (as
// a function's static object is), then one pointer away with no guard to
// check: for state that the frame's steps read many times over. Each module
// names its own type; the state stays inside the module's library.

namespace engine::core {

template <class T>
struct [[gnu::visibility("hidden")]] FirstUse {
  static T& Get() { return made ? *made : Make(); }
  // The state when it has been made, else null (nothing is made): for a
  // reader that has nothing to read before the module's first use.
  static T* IfMade() { return made; }

 private:
  [[gnu::noinline]] static T& Make() {
    static T state;
    made = &state;
    return state;
  }
  static inline T* made = nullptr;
};

}  // namespace engine::core
