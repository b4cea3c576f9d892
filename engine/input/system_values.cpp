/*
 * Lists the attached controllers in the engine's checklist, and moves text and numbers between
 * callers and the clipboard or the registry. Each function stands alone and keeps no state here.
 * The registry functions first check both names with NameFits; when one fails, a write does
 * nothing and a read gives 0 or an empty string. Functions that return text pass the caller's
 * previous string on to NewString or ReleaseString, so callers go on with the returned pointer and
 * not the old one.
 */
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "engine/core/checklist.h"
#include "engine/core/error.h"
#include "engine/input/input.h"
#include "engine/input/input_module.h"
#include "platform/clipboard.h"
#include "platform/joystick.h"
#include "platform/registry.h"

namespace engine::input {
namespace {

constexpr size_t kMaxRegistryName = 254;

// Null fails as well, so the registry functions need no null check of their own. 254 characters
// pass, 255 do not.
bool NameFits(const char* s) { return s && std::strlen(s) <= kMaxRegistryName; }

}  // namespace

void ListControlDevices() {
  std::vector<platform::joystick::ControllerInfo> controllers = platform::joystick::ListControllers();
  engine::core::StartChecklist();
  // The sizes of all rows go in before any row is set; a size leaves out the terminator.
  for (size_t i = 0; i < controllers.size(); ++i)
    engine::core::SizeChecklist(static_cast<int32_t>(i), static_cast<int32_t>(controllers[i].name.size()));
  for (size_t i = 0; i < controllers.size(); ++i) {
    const std::string& name = controllers[i].name;
    // b counts the controllers of the same name listed before this one.
    int32_t same = 0;
    // For the names A, B, A the third row gets 1 and the others 0.
    for (size_t j = 0; j < i; ++j) same += controllers[j].name == name ? 1 : 0;
    engine::core::SetChecklistRow(static_cast<int32_t>(i), name.c_str(), controllers[i].forceFeedback ? 1 : 0, same,
                                  0, 0);
  }
  engine::core::FinishChecklist(true, true);
}

void WriteClipboard(const char* text) { platform::clipboard::WriteText(text ? text : ""); }

char* ReadClipboard(char* previous) {
  std::optional<std::string> text = platform::clipboard::ReadText();
  if (!text) {
    ReleaseString(previous);
    return nullptr;
  }
  return NewString(previous, text->data(), text->size());
}

void WriteRegistryValue(const char* name, const char* key, int32_t value) {
  if (!NameFits(name) || !NameFits(key)) return;
  // The platform takes the key before the name. The cast keeps the bits, so -1 is stored as
  // 0xFFFFFFFF and ReadRegistryValue gives -1 again.
  platform::registry::WriteValue(key, name, static_cast<uint32_t>(value));
}

void WriteRegistryString(const char* name, const char* key, const char* text) {
  if (!NameFits(name) || !NameFits(key)) return;
  platform::registry::WriteString(key, name, text ? text : "");
}

int32_t ReadRegistryValue(const char* key, const char* name) {
  if (!NameFits(name) || !NameFits(key)) return 0;
  // A missing value reads as 0, the same as a stored 0.
  return static_cast<int32_t>(platform::registry::ReadValue(key, name).value_or(0));
}

char* ReadRegistryString(char* previous, const char* key, const char* name) {
  std::string text;
  if (NameFits(name) && NameFits(key)) {
    std::optional<std::string> stored = platform::registry::ReadString(key, name);
    // A text of 255 bytes or more is not cut short; the result is then empty.
    if (stored && stored->size() < 255) text = *stored;
  }
  return NewString(previous, text.data(), text.size());
}

}  // namespace engine::input
