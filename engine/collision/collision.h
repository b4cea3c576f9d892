#pragma once
#include <cstdint>

#include "engine/collision/result_list.h"
#include "engine/collision/shapes.h"

namespace engine::core {
struct CoreData;
struct ErrorHandlerState;
}  // namespace engine::core

// The collision library's module state: its error mode and error box, and
// the one result list shared by every query. Runs on the caller's thread.
namespace engine::collision {

// ---- module entries ----
int32_t Constructor();
void Destructor();
void SetErrorHandler(engine::core::ErrorHandlerState* state);
void PassCoreData(engine::core::CoreData* core);

// ---- errors ----
// 0 silent, 1 message box, 2 message box and then the end of the process
// (exit code 1). Starts at 2. Returns the mode stored (clamped to 0..2).
int32_t SetErrorMode(int32_t mode);
int32_t GetErrorMode();
// Shows the text under the caption "Collision Error" (modes 1 and 2) and
// then, in mode 2, ends the process through the exit handler.
void ReportCollisionError(const char* text);
// printf-style; the text is cut to the 255-byte message buffer.
void ReportCollisionErrorFormat(const char* format, ...) __attribute__((format(printf, 1, 2)));
// The last formatted message ("" before the first).
const char* LastCollisionMessage();
// What mode 2 calls to end the process; null restores std::exit. Tests
// install a handler that records the code and returns.
using CollisionExitHandler = void (*)(int code);
void SetCollisionExitHandler(CollisionExitHandler handler);

// ---- the result list ----
CollisionResultList& Results();
// Capacity n clamped to 4..500; the arrays are made anew (zeroed) and the list emptied.
void SetResultListSize(int32_t n);
// Entry i of the list for 0 <= i < capacity, else 0.
float GetCollisionDistance(int32_t i);
float GetCollisionX(int32_t i);
float GetCollisionY(int32_t i);
float GetCollisionZ(int32_t i);
float GetCollisionNormalX(int32_t i);
float GetCollisionNormalY(int32_t i);
float GetCollisionNormalZ(int32_t i);
float GetCollisionBounceX(int32_t i);
float GetCollisionBounceY(int32_t i);
float GetCollisionBounceZ(int32_t i);
float GetSlideX(int32_t i);
float GetSlideY(int32_t i);
float GetSlideZ(int32_t i);
int32_t GetCollisionObject(int32_t i);
int32_t GetCollisionGroup(int32_t i);
int32_t GetCollisionFace(int32_t i);

}  // namespace engine::collision
