/*
 * Holds the one table of scene hooks that the map's objects call through, and the functions that
 * fill it at start and after a reset. Several defaults call other entries instead of the engine:
 * the default ground height asks terrainGroundHeight, and the stack placement and the ground below
 * an object ask groundHeight. Replacing one of these entries therefore also changes the results of
 * the defaults built on it. The size and visibility defaults read the 3D engine's object records,
 * and the battle and collision defaults return fixed answers.
 */
#include "game/map/scene/object_hooks.h"

#include <algorithm>
#include <cmath>

#include "engine/commands/object3d.h"
#include "engine/commands/terrain.h"
#include "engine/object3d/library.h"
#include "engine/object3d/records.h"
#include "game/data/calendar.h"
#include "game/data/map_scene.h"
#include "game/data/tables.h"

namespace game::map {
namespace {

namespace gd = game::data;

MapArea Unbounded() { return {-1.0e9f, 1.0e9f, -1.0e9f, 1.0e9f}; }
MapArea NoBattleArea() { return {0.0f, 0.0f, 0.0f, 0.0f}; }
int32_t WorldMapArea(float, float) { return 0; }
int32_t WorldTerrain(int32_t) { return gd::ObjectNumberRanges[gd::kRangeTerrain]; }
float TerrainHeight(int32_t terrain, float x, float z) { return GetTerrainGroundHeight(terrain, x, z); }
float WorldGround(int32_t, float x, float z) {
  return SceneObjectHooks().terrainGroundHeight(gd::ObjectNumberRanges[gd::kRangeTerrain], x, z);
}

// A record that the number holds, instance or not.
engine::object3d::ObjectRecord* Held(int32_t object) {
  // The existence test comes first, so callers get null for 0, negative and unused numbers and
  // need only one check.
  return object > 0 && ObjectExist(object) == 1 ? engine::object3d::ObjectInSlot(object) : nullptr;
}

void ProvincePlace(int32_t province, int32_t side, int32_t, const char*, int32_t, int32_t) {
  float x = 0.0f, y = 0.0f, z = 0.0f;
  if (province >= 0 && province < gd::kProvinceCount) {
    const gd::ProvinceRecord& p = gd::ProvinceTable[province];
    engine::object3d::ObjectRecord* marker = Held(p.markerObject);
    // The attacker point counts only when both coordinates are above 0. A side 1 stack with x =
    // 120 and z = 0 therefore stands at the province's marker, or at the origin if there is no
    // marker.
    if (side == 1 && p.AttackerPosX > 0 && p.AttackerPosZ > 0) {
      x = p.AttackerPosX;
      z = p.AttackerPosZ;
    } else if (marker) {
      x = marker->transform.position.x;
      z = marker->transform.position.z;
    }
    y = SceneObjectHooks().groundHeight(0, x, z);
  }
  // Written on every path: a province outside the table leaves 0, 0, 0 and not the position of an
  // earlier call.
  gd::SharedScratch.position[0] = x;
  gd::SharedScratch.position[1] = y;
  gd::SharedScratch.position[2] = z;
}

bool NoMove(int32_t) { return false; }
bool NotLanding() { return false; }
int32_t NoCombatant(int32_t, int32_t) { return 0; }
float SlotGround(int32_t, int32_t, int32_t slot, float x, float z) { return SceneObjectHooks().groundHeight(slot, x, z); }
bool InsideBattle(float, float, float) { return true; }

// The bounding box's extent on an axis, turned by a fixed pivot; scaled by the
// record's scale (and an instance's own scale on top of its source's).
float RecordSize(int32_t object, int32_t axis, bool scaled) {
  using engine::object3d::ObjectRecord;
  const ObjectRecord* r = Held(object);
  if (!r || axis < 0 || axis > 2) return 0.0f;
  float factor = 1.0f;
  // An instance's own scale is saved before r moves to the source, because box, pivot and base
  // scale are all read from the source. A box 10 wide with source scale 2 and instance scale 0.5
  // gives 10 x 2 x 0.5 = 10.
  if (r->instanceSource) {
    const float own[3] = {r->transform.scale.x, r->transform.scale.y, r->transform.scale.z};
    factor = own[axis];
    r = r->instanceSource;
  }
  const float e[3] = {r->bounds.boxMax.x - r->bounds.boxMin.x, r->bounds.boxMax.y - r->bounds.boxMin.y,
                      r->bounds.boxMax.z - r->bounds.boxMin.z};
  float value = e[axis];
  if (r->transform.pivotFixed) {
    const auto& m = r->transform.PivotMatrix().m;
    value = e[0] * m[0][axis] + e[1] * m[1][axis] + e[2] * m[2][axis] + m[3][axis];
  }
  // A pivot that turns the box by half a circle makes the extent negative, so the sign is dropped.
  float size = std::fabs(value);
  if (scaled) {
    const float s[3] = {r->transform.scale.x, r->transform.scale.y, r->transform.scale.z};
    size = size * s[axis] * factor;
  }
  return size;
}

bool RecordVisible(int32_t object) {
  const engine::object3d::ObjectRecord* r = Held(object);
  // An instance answers with its own flag; its source is not looked at.
  return r && r->visible;
}

void NoMesh(int32_t, int32_t) {}
int32_t NoCollision(int32_t, int32_t) { return 0; }
float NoHit(int32_t, float, float, float, float, float, float) { return 0.0f; }

ObjectSceneHooks Defaults() {
  // The struct's pointers have no initial values, so an entry added to it must also be set here or
  // calling it is undefined.
  ObjectSceneHooks h;
  h.mapArea = Unbounded;
  h.battleArea = NoBattleArea;
  h.findMapArea = WorldMapArea;
  h.areaTerrain = WorldTerrain;
  h.terrainGroundHeight = TerrainHeight;
  h.groundHeight = WorldGround;
  h.placeUnitModel = ProvincePlace;
  h.isMovingPlate = NoMove;
  h.airLanding = NotLanding;
  h.findCollidingCombatant = NoCombatant;
  h.groundHeightBelowObject = SlotGround;
  h.isInsideBattleArea = InsideBattle;
  h.objectSize = RecordSize;
  h.objectVisible = RecordVisible;
  h.makeMeshFromObject = NoMesh;
  h.objectCollision = NoCollision;
  h.intersectObject = NoHit;
  return h;
}

ObjectSceneHooks hooks = Defaults();

}  // namespace

ObjectSceneHooks& SceneObjectHooks() { return hooks; }
// Assigns into the same object, so references from SceneObjectHooks() stay valid and see the
// defaults.
void ResetSceneObjectHooks() { hooks = Defaults(); }

}  // namespace game::map
