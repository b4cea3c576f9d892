#pragma once
// The static world module: the loaded level world, its per-frame steps and
// the object collision steps the 3D object module forwards to the core.
#include <cstdint>

#include "engine/core/module_link_table.h"

namespace engine::world {

constexpr int kWorldSlots = 25;

int32_t Constructor();
void Destructor();
void SetErrorHandler(core::ErrorHandlerState* state);
void PassCoreData(core::CoreData* core);
void FillEntries(core::ModuleLinkTable& links);

// The world pass at priority 3000: identity world transform, then the loaded world.
void RenderWorldPass();
// Per-slot steps at the start and the end of every frame.
void WorldStartOfFrame();
void WorldEndOfFrame();
// Automatic object collision at the start of a frame, and keeping positions at its end.
void ApplyAutomaticCollision();
void StoreAutomaticCollisionPositions();
void EnableObjectCollisionSystem();
void DisableObjectCollisionSystem();
bool ObjectCollisionSystemOn();
bool WorldLoaded();

}  // namespace engine::world
