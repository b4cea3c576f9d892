#pragma once
// Lines of the map loader's text files (shader scripts, the colour-key
// table). Editors on every system have written them: a carriage return, a
// line feed or the two together end a line.
#include <cstddef>

namespace engine::world::bspmap {

inline bool LineBreak(char c) { return c == '\r' || c == '\n'; }

// The position just past the line end at `at` (a carriage return and a line
// feed after it count as one end); `at` itself when no line ends there.
inline size_t PastLineEnd(const char* text, size_t length, size_t at) {
  if (at >= length || !LineBreak(text[at])) return at;
  if (text[at] == '\r' && at + 1 < length && text[at + 1] == '\n') return at + 2;
  return at + 1;
}

// The start of the line after the one that holds `at` (the length at the end).
inline size_t NextLine(const char* text, size_t length, size_t at) {
  while (at < length && !LineBreak(text[at])) ++at;
  return PastLineEnd(text, length, at);
}

}  // namespace engine::world::bspmap
