#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "engine/text/text.h"
#include "engine/text/text_module.h"
#include "platform/font.h"
#include "platform/fs.h"

namespace engine::text {
namespace {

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

}  // namespace

void ListFonts() {
  engine::core::CoreData* core = Module().core;
  if (!core) return;
  engine::core::Checklist& list = core->Checklist;
  list.count = 0;
  list.hasStrings = 1;
  list.hasValues = 0;
  std::vector<std::string> families = platform::font::ListFamilies();
  for (size_t i = 0; i < families.size(); ++i) {
    // Family names reach the game as Windows-1252 like every other text.
    std::string name = platform::fs::Utf8ToCp1252(families[i]);
    int32_t row = static_cast<int32_t>(i);
    if (!SizeChecklistRow(list, row, static_cast<int32_t>(name.size()))) break;
    std::memcpy(list.rows[row].text, name.c_str(), name.size() + 1);
    list.count = row + 1;
  }
  list.valid = list.count > 0 ? 1 : 0;
}

}  // namespace engine::text
