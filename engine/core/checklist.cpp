/*
 * Keeps one growable table of text-and-value rows inside the core record, reused from one result
 * to the next. Storage only grows: starting or emptying a result resets flags and count but keeps
 * the buffers, and only FreeChecklist gives them back. Text buffers go through the core's string
 * service, while the row array itself uses new[] and delete[].
 */
#include "engine/core/checklist.h"

#include <cstring>

#include "engine/core/core.h"

namespace engine::core {
namespace {

char* NewText(int32_t capacity) {
  char* text = nullptr;
  CoreData* core = GetCoreData();
  // The entry in the core record wins; the namespace's own function serves while that entry is
  // null.
  if (core->AllocString) {
    core->AllocString(&text, capacity + 1);
  } else {
    AllocString(&text, capacity + 1);
  }
  return text;
}

void FreeText(char* text) {
  CoreData* core = GetCoreData();
  if (core->AllocString) {
    core->AllocString(&text, 0);
  } else {
    AllocString(&text, 0);
  }
}

ChecklistItem* NewRows(int32_t count) {
  ChecklistItem* rows = new ChecklistItem[static_cast<size_t>(count)];
  for (int32_t i = 0; i < count; ++i) {
    rows[i].textCapacity = 2;
    rows[i].text = NewText(2);
  }
  return rows;
}

}  // namespace

void StartChecklist() {
  Checklist& list = GetCoreData()->Checklist;
  list.valid = list.hasValues = list.hasStrings = 0;
  list.count = 0;
}

void SizeChecklist(int32_t row, int32_t textLength) {
  Checklist& list = GetCoreData()->Checklist;
  if (!list.rows) {
    list.capacity = 256;
    list.rows = NewRows(list.capacity);
  }
  // One row beyond the index stays spare: with 256 rows, row 254 fits but row 255 doubles the
  // table to 512.
  while (row > list.capacity - 2) {
    int32_t capacity = list.capacity * 2;
    ChecklistItem* rows = new ChecklistItem[static_cast<size_t>(capacity)];
    for (int32_t i = 0; i < list.capacity; ++i) {
      rows[i].textCapacity = list.rows[i].textCapacity;
      // Only the pointer moves, so the old array is deleted without freeing its texts.
      rows[i].text = list.rows[i].text;
    }
    for (int32_t i = list.capacity; i < capacity; ++i) {
      rows[i].textCapacity = 2;
      rows[i].text = NewText(2);
    }
    delete[] list.rows;
    list.rows = rows;
    list.capacity = capacity;
  }
  if (row < 0) return;
  ChecklistItem& item = list.rows[row];
  if (item.textCapacity < textLength) {
    char* text = NewText(textLength);
    // Copy before freeing, since the old buffer is the source.
    std::strncpy(text, item.text ? item.text : "", static_cast<size_t>(textLength));
    FreeText(item.text);
    item.text = text;
    item.textCapacity = textLength;
  }
}

void SetChecklistRow(int32_t row, const char* text, int32_t a, int32_t b, int32_t c, int32_t d) {
  Checklist& list = GetCoreData()->Checklist;
  if (row < 0) return;
  int32_t length = text ? static_cast<int32_t>(std::strlen(text)) : 0;
  SizeChecklist(row, length);
  // Taken after sizing, because growth replaces the row array.
  ChecklistItem& item = list.rows[row];
  std::memcpy(item.text, text ? text : "", static_cast<size_t>(length));
  // Cuts off what remains of a longer earlier text.
  item.text[length] = '\0';
  item.a = a;
  item.b = b;
  item.c = c;
  item.d = d;
  // Highest row written plus one: rows 4 then 2 leave 5.
  if (row + 1 > list.count) list.count = row + 1;
}

void FinishChecklist(bool values, bool strings) {
  Checklist& list = GetCoreData()->Checklist;
  list.valid = list.count > 0;
  list.hasValues = values;
  list.hasStrings = strings;
}

void EmptyChecklist() {
  Checklist& list = GetCoreData()->Checklist;
  list.valid = 0;
  list.hasValues = 0;
  list.hasStrings = 0;
  list.count = 0;
  for (int32_t i = 0; i < list.capacity; ++i) {
    list.rows[i].a = list.rows[i].b = list.rows[i].c = list.rows[i].d = -1;
    if (list.rows[i].text) list.rows[i].text[0] = '\0';
  }
}

void FreeChecklist() {
  Checklist& list = GetCoreData()->Checklist;
  for (int32_t i = 0; i < list.capacity; ++i) FreeText(list.rows[i].text);
  delete[] list.rows;
  // Zero capacity and null rows let the next SizeChecklist allocate afresh.
  list = Checklist{};
}

}  // namespace engine::core
