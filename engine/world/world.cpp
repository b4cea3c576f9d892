/*
 * Holds the world module's state, writes the collision settings of object records and publishes
 * the module's functions in the link table that other modules call through. The frame steps go
 * straight on to the map world, and the setters touch only the record they are given, which must
 * not be null. Recalculating bounds goes back out through the core data's links, so PassCoreData
 * has to come before the first refresh that needs it.
 */
#include "engine/world/world.h"

#include <algorithm>

#include "engine/core/core_data.h"
#include "engine/object3d/records.h"
#include "engine/world/object_boxes.h"
#include "engine/world/object_collision.h"
#include "engine/world/object_ray.h"
#include "engine/world/slide.h"
#include "engine/world/static_boxes.h"
#include "engine/world/bspworld/draw.h"
#include "engine/world/bspworld/module.h"
#include "engine/world/bspworld/probes.h"
#include "engine/world/csg/csg.h"
#include "engine/world/lightmap/lightmapper.h"
#include "engine/world/universe/shadows.h"

namespace engine::world {
namespace {
namespace pm = platform::math;
using object3d::ObjectRecord;

struct Slot {
  bool endStep = false;  // the slot's end-of-frame step runs only while set
};
// The error and core pointers are borrowed: nothing here frees them, so their owners must keep
// them alive while the module is in use.
struct State {
  core::ErrorHandlerState* error = nullptr;
  core::CoreData* core = nullptr;
  Slot slots[kWorldSlots];
  bool loaded = false;
  int32_t levelStatistics[2] = {0, 0};
};
// Built on the first call, so the state is ready even when another file's static initialisation
// asks for it.
State& S() {
  static State state;
  return state;
}

float Divided(float value, float scale) { return scale != 0.0f ? value / scale : 0.0f; }
}  // namespace

// Resets the slots only; the core data, the error handler and the level statistics keep what they
// held. The answer is always 1.
int32_t Constructor() {
  for (Slot& slot : S().slots) slot = Slot{};
  bspworld::ModuleConstructor();
  return 1;
}
void Destructor() {
  S().loaded = false;
  bspworld::ModuleRelease();
  DestroyLightMapper();  // its pages are textures of the device
}
void SetErrorHandler(core::ErrorHandlerState* state) { S().error = state; }
void PassCoreData(core::CoreData* core) {
  S().core = core;
  bspworld::ModulePassCoreData(core);
}

// The map world's draw step, its probe sweep and its probe store.
void RenderWorldPass() { bspworld::DrawWorld(); }
// These two steps serve the map world's probes. Automatic object collision has its own start and
// end functions, with separate entries in the table.
void WorldStartOfFrame() { bspworld::UpdateWorldCollisionProbes(); }
void WorldEndOfFrame() { bspworld::StoreWorldCollisionPositions(); }

bool WorldLoaded() { return S().loaded; }

// ---- Object collision settings ----

int32_t RefreshObjectCollisionData(ObjectRecord* record) {
  // The bounds come first because the offset below is made from their centre. Without core data or
  // a bounds entry the flag is still cleared and the old bounds stay.
  if (record->boundsChanged) {
    record->boundsChanged = 0;
    core::ModuleLinkTable* links = S().core ? S().core->Links : nullptr;
    if (links && links->object3d.CalculateObjectBounds) links->object3d.CalculateObjectBounds(record, 0);
  }
  // The offset is cached behind this flag alone: a new scale or rotation shows only after the flag
  // has been cleared elsewhere. A centre of (1, 0, 0) at scale 2 without rotation gives (2, 0, 0).
  if (!record->bounds.collisionCentreValid) {
    record->bounds.collisionCentreValid = 1;
    // An offset from the position: the scale and rotation apply, no translation.
    record->bounds.collisionCentreOffset =
        pm::Vec3TransformNormal(record->bounds.centre, record->transform.ScaledRotationMatrix());
  }
  return 1;
}

// Dividing takes out the scale but not the rotation. In the example above, 2 / 2 gives back 1; for
// a turned object the result is the turned centre's share on this axis.
float GetObjectCollisionCenterX(ObjectRecord* record) {
  RefreshObjectCollisionData(record);
  return Divided(record->bounds.collisionCentreOffset.x, record->transform.scale.x);
}
float GetObjectCollisionCenterY(ObjectRecord* record) {
  RefreshObjectCollisionData(record);
  return Divided(record->bounds.collisionCentreOffset.y, record->transform.scale.y);
}
float GetObjectCollisionCenterZ(ObjectRecord* record) {
  RefreshObjectCollisionData(record);
  return Divided(record->bounds.collisionCentreOffset.z, record->transform.scale.z);
}

// The shape number and the sphere flag change together in these three setters: only shape 1 has
// the flag set. None of them turns collision on.
void SetObjectCollisionToSpheres(ObjectRecord* record) {
  record->bounds.collisionShape = 1;
  record->bounds.sphereFlag = 1;
}
void SetObjectCollisionToBoxes(ObjectRecord* record) {
  record->bounds.collisionShape = 2;
  record->bounds.sphereFlag = 0;
}
void SetObjectCollisionToPolygons(ObjectRecord* record) {
  record->bounds.collisionShape = 3;
  record->bounds.sphereFlag = 0;
}
void EnableObjectCollision(ObjectRecord* record) { record->bounds.collisionOn = 1; }
// Enabling again does not bring the automatic mode back; SetObjectAutomaticCollision has to be
// called for that.
void DisableObjectCollision(ObjectRecord* record) {
  record->bounds.collisionOn = 0;
  record->bounds.automaticCollisionMode = 0;
}

void SetCollisionBoxFromRadius(ObjectRecord* record, float radius) {
  record->bounds.boxMin = pm::Vec3{-radius, -radius, -radius};
  record->bounds.boxMax = pm::Vec3{radius, radius, radius};
  record->bounds.centre = pm::Vec3{0, 0, 0};
}

// A radius of 5 gives a box from -5 to 5 and leaves the culling radius alone. A radius of 0 leaves
// the box alone.
void SetObjectCollisionRadius(ObjectRecord* record, float radius) {
  record->bounds.radius = radius;
  if (radius > 0.0f) {
    SetCollisionBoxFromRadius(record, radius);
  } else {
    record->bounds.cullingRadius = radius;  // 0 or less: never culled
  }
}
float GetObjectCollisionRadius(ObjectRecord* record) { return record->bounds.scaledRadius; }

// The stored mode is one higher than the given one: mode 0 stores 1 and is on, mode -1 stores 0
// and is off. Unlike in SetObjectCollisionRadius, a radius of 0 or less changes neither the
// radius, the box nor the culling radius.
int32_t SetObjectAutomaticCollision(ObjectRecord* record, float radius, int32_t mode) {
  if (radius > 0.0f) {
    record->bounds.radius = radius;
    SetCollisionBoxFromRadius(record, radius);
  }
  // Starting from the current position leaves no earlier movement between the two positions.
  record->transform.previousPosition = record->transform.position;
  record->bounds.automaticCollisionMode = mode + 1;
  if (record->bounds.automaticCollisionMode > 0) NoteAutomaticCollisionGiven();
  record->bounds.collisionByte = 1;
  return record->bounds.automaticCollisionMode;
}

void SetObjectCollisionBox(ObjectRecord* record, float x1, float y1, float z1, float x2, float y2, float z2,
                           int32_t rotatedFlag) {
  record->bounds.ownBox = 1;
  StoreObjectCollisionBox(record, x1, y1, z1, x2, y2, z2, rotatedFlag);
}
void DeleteObjectCollisionBox(ObjectRecord* record) { record->bounds.ownBox = 0; }

int32_t WorldStatistic(int32_t kind) {
  if (kind == 3 || kind == 4) return S().levelStatistics[kind - 3];
  if (kind < 6 || kind > 9) return 0;
  UniverseRecord* universe = CurrentUniverse();
  if (!universe) return 0;
  // A reference, because kinds 8 and 9 clear the counter itself. If it holds 12, the first read
  // gives 12 and the next gives 0 unless something was counted in between, so two readers would
  // split the count.
  int32_t& counter = universe->statistics[kind - 6];
  const int32_t value = counter;
  if (kind >= 8) counter = 0;
  return value;
}

// The three getters read one shared vector, so fetch all components before the next check.
float GetObjectCollisionX() { return CollisionPushVector().x; }
float GetObjectCollisionY() { return CollisionPushVector().y; }
float GetObjectCollisionZ() { return CollisionPushVector().z; }

void SetLevelStatistics(int32_t first, int32_t second) {
  S().levelStatistics[0] = first;
  S().levelStatistics[1] = second;
}

// Must run before other modules call through the table. The level statistics setter and the loaded
// query have no entry here and are called directly.
void FillEntries(core::ModuleLinkTable& links) {
  // Has to be a reference; a copy would be filled and thrown away.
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
  e.RefreshObjectCollisionData = &RefreshObjectCollisionData;
  e.GetObjectCollisionCenterX = &GetObjectCollisionCenterX;
  e.GetObjectCollisionCenterY = &GetObjectCollisionCenterY;
  e.GetObjectCollisionCenterZ = &GetObjectCollisionCenterZ;
  e.SetObjectCollisionToSpheres = &SetObjectCollisionToSpheres;
  e.SetObjectCollisionToBoxes = &SetObjectCollisionToBoxes;
  e.SetObjectCollisionToPolygons = &SetObjectCollisionToPolygons;
  e.EnableObjectCollision = &EnableObjectCollision;
  e.DisableObjectCollision = &DisableObjectCollision;
  e.AddDynamicObjectToUniverse = [](ObjectRecord* record) { AddDynamicObjectToUniverse(record); };
  // The names cross: this entry leads to ForgetDeletedObjectInUniverse, while
  // RemoveDynamicObjectEntry further down leads to RemoveDynamicObjectFromUniverse. Swapping them
  // by name would change what callers get.
  e.RemoveDynamicObjectFromUniverse = &ForgetDeletedObjectInUniverse;
  e.UpdateUniverseObjects = &UpdateUniverseObjects;
  e.RenderUniverseShadows = &RenderUniverseShadows;
  e.AddObjectToUniverse = &AddObjectToUniverse;
  e.AddLimbToUniverse = &AddLimbToUniverse;
  e.UniverseNoOp = &UniverseNoOp;
  e.ShowUniverseAreas = &ShowUniverseAreas;
  e.HideUniverseAreas = &HideUniverseAreas;
  e.SetUniverseOption = &SetUniverseOption;
  e.ResetUniverseOption = &ResetUniverseOption;
  e.SetUniverseValue = &SetUniverseValue;
  e.BuildUniverse = &BuildUniverse;
  e.RemoveDynamicObjectEntry = &RemoveDynamicObjectFromUniverse;
  e.CastUniverseRay = &CastUniverseRay;
  e.SlideUniverseEllipsoid = &SlideUniverseEllipsoid;
  e.CollectUniverseMeshes = &CollectUniverseMeshes;
  e.ConstructUniverse = &ConstructUniverse;
  e.SetUniverseNodeSize = &SetUniverseNodeSize;
  e.DestroyUniverse = &DestroyUniverse;
  e.MakeStaticCollisionBox = &MakeStaticCollisionBox;
  e.DeleteStaticCollisionBoxes = &DeleteStaticCollisionBoxes;
  e.CheckStaticLine = &CheckStaticLine;
  e.GetStaticLineHitX = &GetStaticLineHitX;
  e.GetStaticLineHitY = &GetStaticLineHitY;
  e.GetStaticLineHitZ = &GetStaticLineHitZ;
  e.CheckStaticBoxMove = &CheckStaticBoxMove;
  e.GetStaticCollisionSlideX = &GetStaticCollisionSlideX;
  e.GetStaticCollisionSlideY = &GetStaticCollisionSlideY;
  e.GetStaticCollisionSlideZ = &GetStaticCollisionSlideZ;
  e.GetStaticCollisionFloor = &GetStaticCollisionFloor;
  e.GetStaticCollisionCode = &GetStaticCollisionCode;
  e.GetStaticCollisionObject = &GetStaticCollisionObject;
  e.IntersectObjectRay = &IntersectObjectRay;
  e.WorldStatistic = &WorldStatistic;
  e.SetObjectCollisionBox = &SetObjectCollisionBox;
  e.DeleteObjectCollisionBox = &DeleteObjectCollisionBox;
  e.SetObjectCollisionRadius = &SetObjectCollisionRadius;
  e.GetObjectCollisionRadius = &GetObjectCollisionRadius;
  e.SetObjectAutomaticCollision = &SetObjectAutomaticCollision;
  e.SetCameraAutomaticCollision = &SetCameraAutomaticCollision;
  e.EnableObjectCollisionSystem = &EnableObjectCollisionSystem;
  e.DisableObjectCollisionSystem = &DisableObjectCollisionSystem;
  e.CheckObjectCollision = &CheckObjectCollision;
  e.CheckObjectHit = &CheckObjectHit;
  e.CheckLimbCollision = &CheckLimbCollision;
  e.CheckLimbHit = &CheckLimbHit;
  e.GetObjectCollisionX = &GetObjectCollisionX;
  e.GetObjectCollisionY = &GetObjectCollisionY;
  e.GetObjectCollisionZ = &GetObjectCollisionZ;
  e.CsgMergeMeshes = &csg::CsgMergeMeshes;
  e.CsgClipBothMeshes = &csg::CsgClipBothMeshes;
  e.CsgClipFirstMesh = &csg::CsgClipFirstMesh;
  e.CsgRemoveTrianglesInsideBox = &csg::CsgRemoveTrianglesInsideBox;
}

}  // namespace engine::world
