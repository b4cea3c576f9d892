#include "engine/world/world.h"

namespace engine::world {
namespace {
struct Slot {
  bool endStep = false;  // the slot's end-of-frame step runs only while set
};
struct State {
  core::ErrorHandlerState* error = nullptr;
  core::CoreData* core = nullptr;
  Slot slots[kWorldSlots];
  bool collisionSystem = true;
  bool loaded = false;
};
State& S() {
  static State state;
  return state;
}
}  // namespace

int32_t Constructor() {
  for (Slot& slot : S().slots) slot = Slot{};
  return 1;
}
void Destructor() { S().loaded = false; }
void SetErrorHandler(core::ErrorHandlerState* state) { S().error = state; }
void PassCoreData(core::CoreData* core) { S().core = core; }

void RenderWorldPass() {
  // With no world loaded the pass draws nothing.
}

void WorldStartOfFrame() {}
void WorldEndOfFrame() {}

void ApplyAutomaticCollision() {
  // No object takes part in automatic collision until objects exist.
}
void StoreAutomaticCollisionPositions() {}

void EnableObjectCollisionSystem() { S().collisionSystem = true; }
void DisableObjectCollisionSystem() { S().collisionSystem = false; }
bool ObjectCollisionSystemOn() { return S().collisionSystem; }
bool WorldLoaded() { return S().loaded; }

void FillEntries(core::ModuleLinkTable& links) {
  auto& e = links.world;
  e.Constructor = &Constructor;
  e.Destructor = &Destructor;
  e.SetErrorHandler = &SetErrorHandler;
  e.PassCoreData = &PassCoreData;
  e.RenderWorldPass = &RenderWorldPass;
  e.WorldStartOfFrame = &WorldStartOfFrame;
  e.WorldEndOfFrame = &WorldEndOfFrame;
  e.ApplyAutomaticCollision = &ApplyAutomaticCollision;
  e.StoreAutomaticCollisionPositions = &StoreAutomaticCollisionPositions;
}

}  // namespace engine::world
