/*
 * Raised codes go to whichever record SetCoreErrorHandler last handed over, and are dropped while
 * that pointer is null. The text variant parks its message in BaseFolder's own buffer, so the
 * folder string still reads unchanged up to its terminator.
 */
#include "engine/core/error.h"

#include <cstring>

#include "engine/core/core_data.h"

namespace engine::core {
namespace {
ErrorHandlerState g_state;
ErrorHandlerState* g_handler = nullptr;
}  // namespace

ErrorHandlerState* ErrorState() { return &g_state; }

void SetCoreErrorHandler(ErrorHandlerState* state) { g_handler = state; }

ErrorHandlerState* GetRunTimeErrorState() { return g_handler; }

void RaiseRunTimeError(int32_t code) {
  if (g_handler) g_handler->code = code;
}

void RaiseRunTimeErrorText(int32_t code, const char* text) {
  CoreData* core = GetCoreData();
  size_t folder = strnlen(core->BaseFolder, kMaxPath - 1);
  if (folder > 0 && text) {
    // The text goes directly behind the folder's terminator, cut to fit the field.
    size_t room = kMaxPath - folder - 2;
    if (room > 257 - folder) room = 257 - folder;
    size_t length = strnlen(text, room);
    std::memcpy(core->BaseFolder + folder + 1, text, length);
    core->BaseFolder[folder + 1 + length] = '\0';
  }
  // The code is raised even when an empty folder or a null text meant nothing was stored.
  RaiseRunTimeError(code);
}

}  // namespace engine::core
