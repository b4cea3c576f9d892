/*
 * Gives each scene hook a working default and keeps the single table that Hooks() hands out.
 * Sizes, radius and collision go straight to the 3D engine's object record, terrain calls to the
 * terrain module, and the listener to the sound commands. The entries for units, province objects
 * and other game values do nothing until the program fills them.
 */
#include "game/map/scene/scene_hooks.h"

#include "engine/commands/camera.h"
#include "engine/commands/sound.h"
#include "engine/object3d/library.h"
#include "engine/object3d/records.h"
#include "engine/terrain/terrain.h"

namespace game::map {
namespace {

namespace o3 = engine::object3d;

// Extent of the object's box along one axis; scaled by the object's scale when asked.
float Extent(int32_t object, int axis, bool scaled) {
  o3::ObjectRecord* record = o3::ObjectInSlot(object);
  if (!record) return 0.0f;
  const o3::CollisionBounds& b = record->bounds;
  // Axis 0 is x, 1 is y and any other value z. A box from -2 to 3 in x is 5 wide, or 10 when
  // scaled by 2.
  float size = axis == 0 ? b.boxMax.x - b.boxMin.x : axis == 1 ? b.boxMax.y - b.boxMin.y : b.boxMax.z - b.boxMin.z;
  if (scaled) {
    const o3::Vec3& s = record->transform.scale;
    size *= axis == 0 ? s.x : axis == 1 ? s.y : s.z;
  }
  return size;
}

float ScaledRadius(int32_t object) {
  o3::ObjectRecord* record = o3::ObjectInSlot(object);
  if (!record) return 0.0f;
  const o3::Vec3& s = record->transform.scale;
  // The largest of the three scales is used so that the sphere still encloses an unevenly scaled
  // object: radius 4 with scales 1, 3, 2 gives 12.
  float largest = s.x;
  if (s.y > largest) largest = s.y;
  if (s.z > largest) largest = s.z;
  return record->bounds.radius * largest;
}

void CollisionOff(int32_t object) {
  // A missing object is passed over without a report.
  if (o3::ObjectRecord* record = o3::ObjectInSlot(object)) record->bounds.collisionOn = 0;
}

SceneHooks Defaults() {
  SceneHooks h;
  h.objectSizeX = [](int32_t o) { return Extent(o, 0, false); };
  h.objectSizeY = [](int32_t o) { return Extent(o, 1, false); };
  h.objectSizeZ = [](int32_t o) { return Extent(o, 2, false); };
  h.scaledSizeX = [](int32_t o) { return Extent(o, 0, true); };
  h.scaledSizeY = [](int32_t o) { return Extent(o, 1, true); };
  h.scaledSizeZ = [](int32_t o) { return Extent(o, 2, true); };
  h.scaledRadius = &ScaledRadius;
  h.collisionOff = &CollisionOff;
  h.deleteTerrain = [](int32_t number) { engine::terrain::DeleteTerrainEntry(number); };
  h.terrainDetailDistance = [](int32_t number, float distance) {
    engine::terrain::SetTerrainDetailDistance(number, distance);
  };
  h.placeMapUnits = [] {};
  h.setListenerToCamera = [](int32_t camera) {
    // Only the position is set; the listener's direction stays as it was.
    PositionListener(CameraPositionX(camera), CameraPositionY(camera), CameraPositionZ(camera));
  };
  h.resetOtherGameValues = [] {};
  h.clearProvinceObjects = [] {};
  h.lastCombatantIndex = [] { return 0; };
  return h;
}

SceneHooks& Storage() {
  // A local static is built on first use, so hooks can be replaced from another file's static
  // initialisation.
  static SceneHooks hooks = Defaults();
  return hooks;
}

}  // namespace

SceneHooks& Hooks() { return Storage(); }
void ResetSceneHooks() { Storage() = Defaults(); }

}  // namespace game::map
