/*
 * Forwards the global system commands to engine::system, covering the checklist, memory queries,
 * keys, the exit message and numbered libraries. Lettered checklist commands become a slot number
 * for a shared library function. The only thing kept between calls is the last string pointer in
 * ChecklistString.
 */
#include "engine/commands/system.h"

#include "engine/system/system.h"

namespace sys = engine::system;

int32_t ChecklistQuantity() { return sys::ChecklistQuantity(); }
// Letters A to D pick integer slots 0 to 3, and E to H pick float slots 0 to 3. ChecklistValueC(5)
// thus reads integer slot 2 of entry 5, and ChecklistValueG(5) reads float slot 2 of the same
// entry.
int32_t ChecklistValueA(int32_t index) { return sys::ChecklistValue(index, 0); }
int32_t ChecklistValueB(int32_t index) { return sys::ChecklistValue(index, 1); }
int32_t ChecklistValueC(int32_t index) { return sys::ChecklistValue(index, 2); }
int32_t ChecklistValueD(int32_t index) { return sys::ChecklistValue(index, 3); }
float ChecklistValueE(int32_t index) { return sys::ChecklistFloatValue(index, 0); }
float ChecklistValueF(int32_t index) { return sys::ChecklistFloatValue(index, 1); }
float ChecklistValueG(int32_t index) { return sys::ChecklistFloatValue(index, 2); }
float ChecklistValueH(int32_t index) { return sys::ChecklistFloatValue(index, 3); }

// The previous result is handed back to the library on the next call, starting with null, so the
// pointer must persist in a static. All callers share it: copy the text before asking for another
// entry, and do not free it. A null result is stored too, which makes the next call start like the
// first.
const char* ChecklistString(int32_t index) {
  static char* result = nullptr;
  result = sys::ChecklistString(result, index);
  return result;
}

void EmptyChecklist() { sys::EmptyChecklist(); }
int32_t PhysicalMemory() { return sys::PhysicalMemory(); }
int32_t FreeMemory() { return sys::FreeMemory(); }
int32_t DisplayMemory() { return sys::DisplayMemory(); }
void DisableEscapeKey() { sys::DisableEscapeKey(); }
void EnableEscapeKey() { sys::EnableEscapeKey(); }
void DisableSystemKeys() { sys::DisableSystemKeys(); }
void EnableSystemKeys() { sys::EnableSystemKeys(); }
// The message text comes before the caption; both are strings, so a swap still compiles.
void SetExitMessage(const char* text, const char* caption) { sys::SetExitMessage(text, caption); }
void LoadDll(const char* file, int32_t number) { sys::LoadDll(file, number); }
void DeleteDll(int32_t number) { sys::DeleteDll(number); }
int32_t DllExists(int32_t number) { return sys::DllExists(number); }
int32_t DllCallExists(int32_t number, const char* function) { return sys::DllCallExists(number, function); }
// Both args and count go on as given, so the caller must keep the count in step with the array.
int32_t CallDll(int32_t number, const char* function, const int32_t* args, int32_t count) {
  return sys::CallDll(number, function, args, count);
}
