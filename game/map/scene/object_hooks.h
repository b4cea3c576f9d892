#pragma once
#include <cstdint>

// What the world map's unit, city and scenery objects need from outside this
// folder: the map area, terrain and ground of the world-map scene, where a
// stack stands in its province and whether it is being moved, the ground and
// combatants of the first-person battle, and object queries of the 3D engine.
// Each entry has a default that does what the game does without the provider
// (noted per entry); app/ and the tests replace them.
namespace game::map {

// x min, x max, z min, z max of the world map's area.
struct MapArea {
  float xMin, xMax, zMin, zMax;
};

struct ObjectSceneHooks {
  // ---- World-map scene ----
  // The map area; default: unbounded (nothing counts as near the edge).
  MapArea (*mapArea)();
  // The first-person battlefield's area; default: none (empty at the origin).
  MapArea (*battleArea)();
  // The map part holding a point; default 0 (the world map).
  int32_t (*findMapArea)(float x, float z);
  // The terrain object of a map part; default the world-map terrain number.
  int32_t (*areaTerrain)(int32_t area);
  // Ground height of a terrain object; default the terrain engine's height.
  float (*terrainGroundHeight)(int32_t terrain, float x, float z);
  // Ground height of the terrain in a terrain slot; default the world map's.
  float (*groundHeight)(int32_t slot, float x, float z);

  // ---- Units ----
  // Leaves the place of a stack in SharedScratch.position; default the
  // province's map object (side 0) or attacker point (side 1).
  void (*placeUnitModel)(int32_t province, int32_t side, int32_t slot, const char* category, int32_t count,
                         int32_t carriedBy);
  // Whether the object is the plate of the stack being moved; default no move runs.
  bool (*isMovingPlate)(int32_t object);
  // Whether moving aircraft have begun their landing; default no.
  bool (*airLanding)();

  // ---- First-person battle ----
  // A combatant the object touches (mode 1: any object, 0: others), 0 none; default none.
  int32_t (*findCollidingCombatant)(int32_t object, int32_t mode);
  // Ground below an object by a downward ray ignoring another object; default the slot's ground.
  float (*groundHeightBelowObject)(int32_t object, int32_t ignore, int32_t slot, float x, float z);
  // Whether a point lies at least `margin` inside the battle area; default yes.
  bool (*isInsideBattleArea)(float x, float z, float margin);

  // ---- 3D engine queries ----
  // Size of an object along axis 0 x, 1 y, 2 z, unscaled or scaled; 0 when it does not exist.
  float (*objectSize)(int32_t object, int32_t axis, bool scaled);
  // Whether an object is shown.
  bool (*objectVisible)(int32_t object);
  // Makes a mesh from an object's geometry; default nothing.
  void (*makeMeshFromObject)(int32_t mesh, int32_t object);
  // Whether two objects collide (the other's number) or 0; default 0.
  int32_t (*objectCollision)(int32_t object, int32_t other);
  // Distance from the first point to the object's nearest surface along the
  // segment, 0 when nothing is hit; default 0.
  float (*intersectObject)(int32_t object, float x1, float y1, float z1, float x2, float y2, float z2);
};

ObjectSceneHooks& SceneObjectHooks();
// Puts every entry back to its default.
void ResetSceneObjectHooks();

}  // namespace game::map
