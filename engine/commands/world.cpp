/*
 * Passes the world commands on to the engine's world code, keeping no state of its own. The static
 * box, light mapper and universe commands are plain forwards, apart from the folder argument of
 * the light mapper's builds. The map world commands first check the slot, if they take one, and
 * then choose a target by the kind that bm::WorldKind() reports at that moment: the bspworld
 * functions for kind 3, or an entry from a table of callables for the external kinds. A world
 * therefore has to be loaded before most of them have an effect.
 */
#include "engine/commands/world.h"

#include <functional>

#include "engine/core/error.h"
#include "engine/world/bspmap/bsp_world.h"
#include "engine/world/bspworld/module.h"
#include "engine/world/bspworld/probes.h"
#include "engine/world/slide.h"
#include "engine/world/static_boxes.h"

namespace w = engine::world;

void AddStaticCollisionBox(float x1, float y1, float z1, float x2, float y2, float z2) {
  w::MakeStaticCollisionBox(x1, y1, z1, x2, y2, z2);
}
void DeleteStaticCollisionBoxes() { w::DeleteStaticCollisionBoxes(); }
// All twelve arguments are floats, so a swapped pair still compiles. The order is old minimum, old
// maximum, new minimum, new maximum, each as x, y, z, and it must match the call below.
int32_t StaticBoxMoveCheck(float oldMinX, float oldMinY, float oldMinZ, float oldMaxX, float oldMaxY, float oldMaxZ,
                           float newMinX, float newMinY, float newMinZ, float newMaxX, float newMaxY, float newMaxZ) {
  return w::CheckStaticBoxMove(oldMinX, oldMinY, oldMinZ, oldMaxX, oldMaxY, oldMaxZ, newMinX, newMinY, newMinZ,
                               newMaxX, newMaxY, newMaxZ);
}
int32_t StaticLineOfSight(float x1, float y1, float z1, float x2, float y2, float z2, float radius, float step) {
  return w::CheckStaticLine(x1, y1, z1, x2, y2, z2, radius, step);
}
float GetStaticSlideX() { return w::GetStaticCollisionSlideX(); }
float GetStaticSlideY() { return w::GetStaticCollisionSlideY(); }
float GetStaticSlideZ() { return w::GetStaticCollisionSlideZ(); }
float GetStaticLineHitXCmd() { return w::GetStaticLineHitX(); }
float GetStaticLineHitYCmd() { return w::GetStaticLineHitY(); }
float GetStaticLineHitZCmd() { return w::GetStaticLineHitZ(); }
int32_t GetStaticCollisionFound() { return w::GetStaticCollisionFloor(); }
int32_t GetStaticCollisionCode() { return w::GetStaticCollisionCode(); }
int32_t GetStaticCollisionObject() { return w::GetStaticCollisionObject(); }

// ---- The map world ----
namespace {
namespace bw = engine::world::bspworld;
namespace bm = engine::world::bspmap;

// Both ends count: 1 and 24 pass, 0 and 25 raise 7154. The false result makes the caller leave
// before the slot number goes any further. Callers test this before the world's kind, so a bad
// slot is reported even when no world is loaded.
bool SlotOk(int32_t slot) {
  if (slot >= 1 && slot <= 24) return true;
  engine::core::RaiseRunTimeError(7154);
  return false;
}
// The table is looked up anew on each call, so a newly loaded world of another kind is served from
// the next command on. Callers test the pointer for null and then the entry itself, because
// calling an empty std::function throws.
bw::ExternalWorldEntries* External() { return bw::ExternalEntries(bm::WorldKind()); }
bool MapWorld() { return bm::WorldKind() == 3; }
}  // namespace

void LoadWorld(const char* archivePath, const char* mapName) {
  // Null names become empty strings, so the loader is never handed a null pointer from here.
  bm::LoadWorld(archivePath ? archivePath : "", mapName ? mapName : "");
  // Read only after the load, because the check below is about the world just loaded, not the one
  // before it.
  const int32_t kind = bm::WorldKind();
  // Only kinds 1 and 2 depend on external entries. Kind 3 skips the test, as its commands run on
  // the bspworld functions.
  if ((kind == 1 || kind == 2) && !bw::ExternalKindComplete(kind)) engine::core::RaiseRunTimeError(7151);
}

void SetWorldCamera(int32_t camera) {
  if (MapWorld()) bw::SetWorldCameraNumber(camera);
  else if (auto* e = External(); e && e->setCamera) e->setCamera(camera);
}

// Unlike the box form, this has no kind test: kinds 1 and 2 reach the same bspworld function as
// kind 3, and no external entry is called from here.
void SetCameraWorldCollision(int32_t slot, int32_t camera, float radius, int32_t response) {
  if (!SlotOk(slot)) return;
  bw::SetCameraWorldCollision(slot, camera, radius, response);
}
void SetObjectWorldCollision(int32_t slot, int32_t object, float radius, int32_t response) {
  if (!SlotOk(slot)) return;
  bw::SetObjectWorldCollision(slot, object, radius, response);
}
void SetCameraWorldCollisionBox(int32_t slot, int32_t camera, float rx, float ry, float rz) {
  if (!SlotOk(slot)) return;
  if (MapWorld()) bw::SetCameraWorldCollisionBox(slot, camera, rx, ry, rz);
  else if (auto* e = External(); e && e->setCameraCollisionBox) e->setCameraCollisionBox(slot, camera, rx, ry, rz);
}
void SetObjectWorldCollisionBox(int32_t slot, int32_t object, float rx, float ry, float rz) {
  if (!SlotOk(slot)) return;
  if (MapWorld()) bw::SetObjectWorldCollisionBox(slot, object, rx, ry, rz);
  else if (auto* e = External(); e && e->setObjectCollisionBox) e->setObjectCollisionBox(slot, object, rx, ry, rz);
}
void DeleteWorldCollision(int32_t slot) {
  if (!SlotOk(slot)) return;
  if (MapWorld()) bw::DeleteWorldCollision(slot);
  else if (auto* e = External(); e && e->deleteCollision) e->deleteCollision(slot);
}
void SetWorldCollisionHeight(int32_t slot, float offset) {
  if (!SlotOk(slot)) return;
  if (MapWorld()) bw::SetWorldCollisionHeight(slot, offset);
  else if (auto* e = External(); e && e->setHeight) e->setHeight(slot, offset);
}
void SetWorldCollisionThreshold(int32_t slot, float value) {
  if (!SlotOk(slot)) return;
  if (MapWorld()) bw::SetWorldCollisionThreshold(slot, value);
  else if (auto* e = External(); e && e->setThreshold) e->setThreshold(slot, value);
}
void UpdateWorldCollision(int32_t slot) {
  if (!SlotOk(slot)) return;
  // Of the external kinds only kind 1 is updated by command. For kind 2 the call does nothing,
  // even if its table has the entry.
  if (MapWorld()) bw::UpdateWorldCollision(slot);
  else if (auto* e = External(); e && bm::WorldKind() == 1 && e->updateCollision) e->updateCollision(slot);
}
int32_t WorldCollisionHit(int32_t slot) {
  if (!SlotOk(slot)) return 0;
  if (MapWorld()) return bw::WorldCollisionHit(slot);
  // Either external kind may answer here, while the pushes below answer for kind 1 alone. With
  // kind 2 a hit can thus be reported while all three pushes read 0.
  if (auto* e = External(); e && e->hit) return e->hit(slot);
  return 0;
}
namespace {
// Shared body of the three push readers, which differ only in the axis. The caller names the axis
// twice: as a plain function for kind 3, and as a pointer to the table's member, which is applied
// to whichever table is current. A bad slot, kind 2, a missing table or an empty entry all give 0.
float Push(int32_t slot, float (*own)(int32_t), std::function<float(int32_t)> bw::ExternalWorldEntries::*entry) {
  if (!SlotOk(slot)) return 0.0f;
  if (MapWorld()) return own(slot);
  if (auto* e = External(); e && bm::WorldKind() == 1 && (e->*entry)) return (e->*entry)(slot);
  return 0.0f;
}
}  // namespace
float WorldCollisionPushX(int32_t slot) { return Push(slot, &bw::WorldCollisionPushX, &bw::ExternalWorldEntries::pushX); }
float WorldCollisionPushY(int32_t slot) { return Push(slot, &bw::WorldCollisionPushY, &bw::ExternalWorldEntries::pushY); }
float WorldCollisionPushZ(int32_t slot) { return Push(slot, &bw::WorldCollisionPushZ, &bw::ExternalWorldEntries::pushZ); }

// The two back end calls are for kind 2 alone; under any other kind they do nothing. They take no
// slot, so no error can be raised here.
void WorldBackEndCall1() {
  if (auto* e = External(); e && bm::WorldKind() == 2 && e->backEnd1) e->backEnd1();
}
void WorldBackEndCall2() {
  if (auto* e = External(); e && bm::WorldKind() == 2 && e->backEnd2) e->backEnd2();
}

// ---- The light mapper ----
#include "engine/world/lightmap/lightmap_entries.h"
#include "engine/world/lightmap/lightmapper.h"

void LightMapperAddLight(float x, float y, float z, float range, float red, float green, float blue,
                         float brightness, int32_t castsShadows) {
  w::AddLightToLightMapperEntry(x, y, z, range, red, green, blue, brightness, castsShadows);
}
void LightMapperAddObject(int32_t object) { w::AddObjectToLightMapperEntry(object); }
void LightMapperAddLimb(int32_t object, int32_t limb) { w::AddLimbToLightMapperEntry(object, limb); }
void LightMapperAddUniverse() { w::AddUniverseToLightMapperEntry(); }
int32_t LightMapperBuild(int32_t lumelSize, int32_t colourStep) {
  // The null folder is what asks for a build without page files.
  return w::BuildLightMapsEntry(lumelSize, colourStep, nullptr);
}
int32_t LightMapperBuildToFolder(int32_t lumelSize, int32_t colourStep, const char* folder) {
  // A null folder becomes an empty string, so this command never turns into the folderless build
  // above.
  return w::BuildLightMapsEntry(lumelSize, colourStep, folder ? folder : "");
}
void LightMapperClearLights() { w::ClearLightMapperLights(); }

// ---- The static universe's files, decals and shadow lights ----
#include "engine/world/universe/universe_entries.h"

void SaveUniverse(const char* file) { w::SaveUniverseEntry(file); }
void LoadUniverse(const char* file, int32_t textureFlags) { w::LoadUniverseEntry(file, textureFlags); }
void MakeUniverseOverlayMesh(int32_t image, int32_t columns, int32_t rows) {
  w::MakeUniverseOverlayMeshEntry(image, columns, rows);
}
// Size comes before frame. Swapped arguments would still compile, since float and int32_t convert
// to each other, and a size of 2.5 would then arrive as frame 2.
void SetUniverseOverlayFrame(float size, int32_t frame) { w::SetUniverseOverlayFrameEntry(size, frame); }
void SetUniverseShadowLight(int32_t light, float x, float y, float z, float range) {
  w::SetUniverseShadowLightEntry(light, x, y, z, range);
}
