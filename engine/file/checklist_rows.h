#pragma once
#include <cstdint>

// Fills the shared checklist in CoreData with the file library's listings.
// Rows are 0-based; ChecklistString(1) reads row 0. Row tables come from
// new[], texts from CoreData::AllocString when set (else new[]).
namespace engine::file {

void SizeChecklistRow(int32_t row, int32_t textLength);
void SetChecklistRow(int32_t row, const char* text, int32_t a);
// valid = count > 0; the listing has values and strings.
void FinishChecklist();
// A listing with no rows (valid 0, count 0).
void ClearChecklist();

}  // namespace engine::file
