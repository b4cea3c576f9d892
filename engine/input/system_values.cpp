#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "engine/core/error.h"
#include "engine/input/input.h"
#include "engine/input/input_module.h"
#include "platform/clipboard.h"
#include "platform/joystick.h"
#include "platform/registry.h"

namespace engine::input {
namespace {

constexpr size_t kMaxRegistryName = 254;

void Alloc(char** block, int32_t size) {
  auto fn = Module().allocString;
  if (fn) {
    fn(block, size);
  } else if (size > 0) {
    *block = static_cast<char*>(std::calloc(static_cast<size_t>(size), 1));
  } else {
    std::free(*block);
    *block = nullptr;
  }
}

// Makes row `row` of the shared result table exist with room for a text of
// `textLength` characters; rows and texts live in the core's string storage.
bool SizeChecklistRow(engine::core::Checklist& list, int32_t row, int32_t textLength) {
  using engine::core::ChecklistItem;
  if (!list.rows || row > list.capacity - 2) {
    int32_t capacity = list.rows ? list.capacity * 2 : 256;
    while (row > capacity - 2) capacity *= 2;
    char* block = nullptr;
    Alloc(&block, capacity * static_cast<int32_t>(sizeof(ChecklistItem)));
    if (!block) return false;
    auto* rows = reinterpret_cast<ChecklistItem*>(block);
    for (int32_t i = 0; i < capacity; ++i) {
      if (i < list.capacity && list.rows) {
        rows[i].text = list.rows[i].text;
        rows[i].textCapacity = list.rows[i].textCapacity;
      } else {
        Alloc(&rows[i].text, 3);
        rows[i].textCapacity = 2;
      }
    }
    char* old = reinterpret_cast<char*>(list.rows);
    if (old) Alloc(&old, 0);
    list.rows = rows;
    list.capacity = capacity;
  }
  ChecklistItem& item = list.rows[row];
  if (item.textCapacity < textLength) {
    char* text = nullptr;
    Alloc(&text, textLength + 1);
    if (!text) return false;
    if (item.text) {
      std::memcpy(text, item.text, static_cast<size_t>(item.textCapacity));
      Alloc(&item.text, 0);
    }
    item.text = text;
    item.textCapacity = textLength;
  }
  return true;
}

bool NameFits(const char* s) { return s && std::strlen(s) <= kMaxRegistryName; }

}  // namespace

void ListControlDevices() {
  engine::core::CoreData* core = Module().core;
  if (!core) return;
  engine::core::Checklist& list = core->Checklist;
  std::vector<platform::joystick::ControllerInfo> controllers = platform::joystick::ListControllers();
  list.count = 0;
  list.hasValues = 1;
  list.hasStrings = 1;
  for (size_t i = 0; i < controllers.size(); ++i) {
    const std::string& name = controllers[i].name;
    int32_t row = static_cast<int32_t>(i);
    if (!SizeChecklistRow(list, row, static_cast<int32_t>(name.size()))) break;
    engine::core::ChecklistItem& item = list.rows[row];
    std::memcpy(item.text, name.c_str(), name.size() + 1);
    int32_t same = 0;
    for (size_t j = 0; j < i; ++j) same += controllers[j].name == name ? 1 : 0;
    item.a = controllers[i].forceFeedback ? 1 : 0;
    item.b = same;
    item.c = item.d = 0;
    list.count = row + 1;
  }
  list.valid = list.count > 0 ? 1 : 0;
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
  platform::registry::WriteValue(key, name, static_cast<uint32_t>(value));
}

void WriteRegistryString(const char* name, const char* key, const char* text) {
  if (!NameFits(name) || !NameFits(key)) return;
  platform::registry::WriteString(key, name, text ? text : "");
}

int32_t ReadRegistryValue(const char* key, const char* name) {
  if (!NameFits(name) || !NameFits(key)) return 0;
  return static_cast<int32_t>(platform::registry::ReadValue(key, name).value_or(0));
}

char* ReadRegistryString(char* previous, const char* key, const char* name) {
  std::string text;
  if (NameFits(name) && NameFits(key)) {
    std::optional<std::string> stored = platform::registry::ReadString(key, name);
    if (stored && stored->size() < 255) text = *stored;
  }
  return NewString(previous, text.data(), text.size());
}

}  // namespace engine::input
