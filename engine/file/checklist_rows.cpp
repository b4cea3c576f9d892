/*
 * Fills the checklist table shared through CoreData. SizeChecklistRow makes or grows the table and
 * gives a row enough text room, SetChecklistRow writes a row on top of that, and FinishChecklist
 * marks the listing ready. Rows and texts are kept by ClearChecklist and used again.
 */
#include "engine/file/checklist_rows.h"

#include <cstring>

#include "engine/core/core_data.h"

namespace engine::file {
namespace {

constexpr int32_t kFirstRows = 256;
constexpr int32_t kFirstTextCapacity = 2;

// `capacity` leaves out the closing zero, which is added here. FreeText must take the same branch
// as this did, so AllocString must not be set or unset while texts exist.
char* NewText(int32_t capacity) {
  char* text = nullptr;
  core::CoreData* core = core::GetCoreData();
  if (core->AllocString) {
    core->AllocString(&text, capacity + 1);
  } else {
    text = new char[static_cast<size_t>(capacity) + 1];
  }
  if (text) text[0] = '\0';
  return text;
}

void FreeText(char* text) {
  if (!text) return;
  core::CoreData* core = core::GetCoreData();
  if (core->AllocString) {
    core->AllocString(&text, 0);
  } else {
    delete[] text;
  }
}

void GiveFreshTexts(core::ChecklistItem* rows, int32_t from, int32_t to) {
  for (int32_t i = from; i < to; ++i) {
    rows[i].textCapacity = kFirstTextCapacity;
    rows[i].text = NewText(kFirstTextCapacity);
  }
}

}  // namespace

void SizeChecklistRow(int32_t row, int32_t textLength) {
  core::Checklist& list = core::GetCoreData()->Checklist;
  if (!list.rows) {
    list.rows = new core::ChecklistItem[kFirstRows];
    list.capacity = kFirstRows;
    GiveFreshTexts(list.rows, 0, kFirstRows);
  }
  // Growing carries each row's text over but not its values: a filler sizes
  // every row before it writes any.
  while (row > list.capacity - 2) {
    int32_t capacity = list.capacity * 2;
    auto* rows = new core::ChecklistItem[static_cast<size_t>(capacity)];
    for (int32_t i = 0; i < list.capacity; ++i) {
      rows[i].textCapacity = list.rows[i].textCapacity;
      rows[i].text = list.rows[i].text;
    }
    GiveFreshTexts(rows, list.capacity, capacity);
    delete[] list.rows;
    list.rows = rows;
    list.capacity = capacity;
  }
  if (row < 0) return;
  core::ChecklistItem& item = list.rows[row];
  if (item.textCapacity < textLength || !item.text) {
    char* text = NewText(textLength);
    // strncpy leaves out the zero when the old text fills the room, so the next line writes it.
    if (item.text) std::strncpy(text, item.text, static_cast<size_t>(textLength));
    text[textLength] = '\0';
    FreeText(item.text);
    item.text = text;
    item.textCapacity = textLength;
  }
}

void SetChecklistRow(int32_t row, const char* text, int32_t a) {
  core::Checklist& list = core::GetCoreData()->Checklist;
  int32_t length = static_cast<int32_t>(std::strlen(text));
  SizeChecklistRow(row, length);
  core::ChecklistItem& item = list.rows[row];
  std::memcpy(item.text, text, static_cast<size_t>(length) + 1);
  item.a = a;
  item.b = item.c = item.d = 0;
  // Rows may come in any order; the count follows the highest one and shrinks only in
  // ClearChecklist.
  if (row + 1 > list.count) list.count = row + 1;
}

void FinishChecklist() {
  core::Checklist& list = core::GetCoreData()->Checklist;
  list.valid = list.count > 0;
  list.hasValues = 1;
  list.hasStrings = 1;
}

void ClearChecklist() {
  core::Checklist& list = core::GetCoreData()->Checklist;
  list.valid = list.hasValues = list.hasStrings = 0;
  list.count = 0;
}

}  // namespace engine::file
