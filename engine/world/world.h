#pragma once
// The static world module: the loaded level world, its per-frame steps, the
// object collision settings the 3D object module calls, and the universe
// record (tracked objects, bounds, root node) made at the object module's set-up.
#include <cstdint>
#include <vector>

#include "engine/core/module_link_table.h"
#include "engine/world/universe/universe.h"
#include "platform/math/math.h"

namespace engine::object3d {
struct ObjectRecord;
}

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

// ---- Object collision settings ----
// Recomputes changed bounds and a stale collision centre; always 1.
int32_t RefreshObjectCollisionData(object3d::ObjectRecord* record);
// The collision centre offset on one axis divided by the object's scale on it (0 for a zero scale).
float GetObjectCollisionCenterX(object3d::ObjectRecord* record);
float GetObjectCollisionCenterY(object3d::ObjectRecord* record);
float GetObjectCollisionCenterZ(object3d::ObjectRecord* record);
void SetObjectCollisionToSpheres(object3d::ObjectRecord* record);
void SetObjectCollisionToBoxes(object3d::ObjectRecord* record);
void SetObjectCollisionToPolygons(object3d::ObjectRecord* record);
void EnableObjectCollision(object3d::ObjectRecord* record);
// Also clears the automatic collision mode.
void DisableObjectCollision(object3d::ObjectRecord* record);
// A box -r..r on every axis, centred on the object.
void SetCollisionBoxFromRadius(object3d::ObjectRecord* record, float radius);
// Stores the radius; above 0 it also sets the box, 0 or less becomes the culling radius (never culled).
void SetObjectCollisionRadius(object3d::ObjectRecord* record, float radius);
// The collision radius value that the bounds calculation keeps (not the stored radius).
float GetObjectCollisionRadius(object3d::ObjectRecord* record);
// Sets the radius and box when above 0, keeps the position as the previous one, enables
// push-back; returns mode + 1.
int32_t SetObjectAutomaticCollision(object3d::ObjectRecord* record, float radius, int32_t mode);
// The object's own box; every check where it is the first object becomes a box test.
void SetObjectCollisionBox(object3d::ObjectRecord* record, float x1, float y1, float z1, float x2, float y2, float z2,
                           int32_t rotatedFlag);
// Back to the kind's test; the box extents stay until the bounds are calculated again.
void DeleteObjectCollisionBox(object3d::ObjectRecord* record);

// Kinds 3 and 4: the level loader's counters; 6 to 9: the universe's counters (0 without
// one), 8 and 9 reset to 0 once read; 0 for any other kind.
int32_t WorldStatistic(int32_t kind);
// The level loader's two counters (kinds 3 and 4).
void SetLevelStatistics(int32_t first, int32_t second);

// The push-back of the last object collision check, by component.
float GetObjectCollisionX();
float GetObjectCollisionY();
float GetObjectCollisionZ();

}  // namespace engine::world
