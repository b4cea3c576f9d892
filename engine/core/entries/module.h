#pragma once
#include <cstdint>

namespace engine::core {
struct CoreData;
struct ErrorHandlerState;

// The four entries every module offers, plus its device-refresh entry
// (0 release, 1 re-create) where it has one. A null entry is skipped.
struct ModuleEntries {
  int32_t (*Constructor)() = nullptr;  // 1 on success (only the display's result is read)
  void (*Destructor)() = nullptr;
  void (*SetErrorHandler)(ErrorHandlerState* state) = nullptr;
  void (*PassCoreData)(CoreData* core) = nullptr;
  void (*RefreshD3D)(int32_t mode) = nullptr;
};
}  // namespace engine::core
