/*
 * Keeps the error mode, the last message, the exit handler and the shared result list in one
 * object that the functions here reach through a single accessor. A formatted report fills the
 * message buffer and passes that same buffer to the plain report, which shows it and, in mode 2,
 * ends the process. The getters read one array of the result list by index, so they give what the
 * latest writer of the list left there.
 */
#include "engine/collision/collision.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>

#include "platform/services.h"

namespace engine::collision {

namespace {

struct CollisionModule {
  int32_t errorMode = 2;
  char message[255] = {};
  CollisionExitHandler exitHandler = nullptr;
  CollisionResultList results;  // room for 50 results from the start
};

// Built on the first call, so it is ready even when a static initialiser elsewhere calls in first.
CollisionModule& Module() {
  static CollisionModule module;
  return module;
}

// The limit is the capacity, not the number of results stored. With the starting room of 50, index
// 49 reads the array, while 50 and -1 give zero.
template <typename T>
T Entry(const std::vector<T>& array, int32_t i) {
  if (i < 0 || i >= Module().results.capacity) return T{};
  return array[static_cast<size_t>(i)];
}

}  // namespace

int32_t Constructor() { return 1; }
void Destructor() {}
void SetErrorHandler(engine::core::ErrorHandlerState*) {}
void PassCoreData(engine::core::CoreData*) {}

int32_t SetErrorMode(int32_t mode) {
  if (mode < 0) mode = 0;
  if (mode > 2) mode = 2;
  Module().errorMode = mode;
  return mode;
}

int32_t GetErrorMode() { return Module().errorMode; }

void SetCollisionExitHandler(CollisionExitHandler handler) { Module().exitHandler = handler; }

void ReportCollisionError(const char* text) {
  CollisionModule& module = Module();
  // The formatted report passes the buffer itself, and snprintf must not copy a buffer onto
  // itself. Storing comes before the mode test, so silent mode still records the text.
  if (text != module.message) std::snprintf(module.message, sizeof(module.message), "%s", text);
  if (module.errorMode <= 0) return;
  platform::ShowMessageBox(module.message, "Collision Error");
  if (module.errorMode == 2) {
    // A handler may return, and control then goes back to the reporting code, which must still
    // handle its own failure.
    if (module.exitHandler) module.exitHandler(1);
    else std::exit(1);
  }
}

void ReportCollisionErrorFormat(const char* format, ...) {
  CollisionModule& module = Module();
  va_list args;
  va_start(args, format);
  std::vsnprintf(module.message, sizeof(module.message), format, args);
  va_end(args);
  ReportCollisionError(module.message);
}

const char* LastCollisionMessage() { return Module().message; }

CollisionResultList& Results() { return Module().results; }

void SetResultListSize(int32_t n) { Module().results.Resize(n); }

float GetCollisionDistance(int32_t i) { return Entry(Results().distance, i); }
float GetCollisionX(int32_t i) { return Entry(Results().contactX, i); }
float GetCollisionY(int32_t i) { return Entry(Results().contactY, i); }
float GetCollisionZ(int32_t i) { return Entry(Results().contactZ, i); }
float GetCollisionNormalX(int32_t i) { return Entry(Results().normalX, i); }
float GetCollisionNormalY(int32_t i) { return Entry(Results().normalY, i); }
float GetCollisionNormalZ(int32_t i) { return Entry(Results().normalZ, i); }
float GetCollisionBounceX(int32_t i) { return Entry(Results().bounceX, i); }
float GetCollisionBounceY(int32_t i) { return Entry(Results().bounceY, i); }
float GetCollisionBounceZ(int32_t i) { return Entry(Results().bounceZ, i); }
float GetSlideX(int32_t i) { return Entry(Results().slideX, i); }
float GetSlideY(int32_t i) { return Entry(Results().slideY, i); }
float GetSlideZ(int32_t i) { return Entry(Results().slideZ, i); }
int32_t GetCollisionObject(int32_t i) { return Entry(Results().object, i); }
int32_t GetCollisionGroup(int32_t i) { return Entry(Results().group, i); }
int32_t GetCollisionFace(int32_t i) { return Entry(Results().face, i); }

}  // namespace engine::collision
