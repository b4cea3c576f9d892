// The input-script reader on arbitrary text: either events in time order or
// an error naming a line.
#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/scripted_events.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string error;
  auto events = platform::ParseEventScript(std::string(reinterpret_cast<const char*>(data), size), error);
  if (!events) {
    if (error.rfind("line ", 0) != 0) __builtin_trap();
    return 0;
  }
  uint32_t last = 0;
  for (const platform::ScriptedEvent& e : *events) {
    if (e.at < last) __builtin_trap();
    last = e.at;
  }
  return 0;
}
