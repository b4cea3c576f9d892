#pragma once
#include <cstdint>

namespace engine::core {

// The engine's last run-time error. Every module keeps a pointer to the one
// instance (handed over through its SetErrorHandler entry); a code stays until
// another command raises a new one.
struct ErrorHandlerState {
  int32_t code = 0;
  int32_t reserved = 0;
};

ErrorHandlerState* ErrorState();  // the one instance

// Stores the code into the error record handed to the core; nothing else.
void RaiseRunTimeError(int32_t code);
// Failures a module chooses not to record.
inline void DropRunTimeError(int32_t) {}
inline void DropRunTimeWarning(int32_t) {}
// Stores the text behind BaseFolder's terminator (only when BaseFolder is set), then the code.
void RaiseRunTimeErrorText(int32_t code, const char* text);
// The record the core was handed; null before start-up.
ErrorHandlerState* GetRunTimeErrorState();
// Hands the record to the core (StartEngine does this; tests may too).
void SetCoreErrorHandler(ErrorHandlerState* state);

}  // namespace engine::core
