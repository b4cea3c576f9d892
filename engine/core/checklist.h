#pragma once
#include <cstdint>

#include "engine/core/core_data.h"

// Filling the shared checklist table in CoreData. Every list-producing
// command runs twice over its items: first SizeChecklist for every row, then
// SetChecklistRow for each, then FinishChecklist.
namespace engine::core {

// Starts a new result: count 0, nothing valid (the rows and their texts stay).
void StartChecklist();
// Makes row `row` (0-based) exist with room for a text of `textLength`
// characters. The first use allocates 256 rows; a row index above
// capacity - 2 doubles the table (texts move over, values do not).
void SizeChecklist(int32_t row, int32_t textLength);
// Writes a sized row's text and values and counts it.
void SetChecklistRow(int32_t row, const char* text, int32_t a, int32_t b, int32_t c, int32_t d);
// Marks the result: valid when rows were written, and which kinds of data they hold.
void FinishChecklist(bool values, bool strings);
// valid, hasValues, hasStrings and count to 0; every allocated row: values -1, empty text.
void EmptyChecklist();
// Frees every row and its text (teardown).
void FreeChecklist();

}  // namespace engine::core
