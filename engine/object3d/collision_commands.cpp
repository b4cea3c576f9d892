// Object collision commands: number checks here, the work in the static world.
#include "engine/object3d/collision_commands.h"

#include "engine/object3d/library.h"

namespace engine::object3d {
namespace {

// Looked up afresh on each call instead of being cached. The result points into the link table, so
// callers must not free it.
core::WorldEntries* World() {
  core::ModuleLinkTable* links = Links();
  return links ? &links->world : nullptr;
}

// The object's record when it passes ConfirmObject and the service exists.
template <class Service>
ObjectRecord* Checked(int32_t object, Service core::WorldEntries::*service) {
  // The number check runs before the service lookup, so a bad number records its error even when
  // the static world is absent.
  if (!ConfirmObject(object)) return nullptr;
  core::WorldEntries* w = World();
  // The condition groups as (w && w->*service). A non-null result therefore proves that the table
  // exists and this entry is set, which is why callers use World()-> without testing again.
  return w && w->*service ? ObjectInSlot(object) : nullptr;
}

// For services that are called without a number check here. It returns the entry itself, null when
// the table or the entry is missing, so one test at the caller covers both cases.
template <class Service>
Service Find(Service core::WorldEntries::*service) {
  core::WorldEntries* w = World();
  return w ? w->*service : nullptr;
}

}  // namespace

// The entry named in Checked must be the same one that is then called: the test covers only that
// entry, and calling another could go through a null pointer. The same holds for the commands
// below.
void SetObjectCollisionOn(int32_t object) {
  if (ObjectRecord* r = Checked(object, &core::WorldEntries::EnableObjectCollision)) World()->EnableObjectCollision(r);
}
void SetObjectCollisionOff(int32_t object) {
  if (ObjectRecord* r = Checked(object, &core::WorldEntries::DisableObjectCollision)) World()->DisableObjectCollision(r);
}
// The corners go on in the order given; nothing here sorts them, so x1 may be greater than x2 when
// the service receives them.
void MakeObjectCollisionBox(int32_t object, float x1, float y1, float z1, float x2, float y2, float z2,
                            int32_t rotated) {
  if (ObjectRecord* r = Checked(object, &core::WorldEntries::SetObjectCollisionBox))
    World()->SetObjectCollisionBox(r, x1, y1, z1, x2, y2, z2, rotated);
}
void RemoveObjectCollisionBox(int32_t object) {
  if (ObjectRecord* r = Checked(object, &core::WorldEntries::DeleteObjectCollisionBox))
    World()->DeleteObjectCollisionBox(r);
}
void UseObjectCollisionSpheres(int32_t object) {
  if (ObjectRecord* r = Checked(object, &core::WorldEntries::SetObjectCollisionToSpheres))
    World()->SetObjectCollisionToSpheres(r);
}
void UseObjectCollisionBoxes(int32_t object) {
  if (ObjectRecord* r = Checked(object, &core::WorldEntries::SetObjectCollisionToBoxes))
    World()->SetObjectCollisionToBoxes(r);
}
void UseObjectCollisionPolygons(int32_t object) {
  if (ObjectRecord* r = Checked(object, &core::WorldEntries::SetObjectCollisionToPolygons))
    World()->SetObjectCollisionToPolygons(r);
}
// Only the object number is checked; a zero or negative radius reaches the service as it is.
void SetObjectRadius(int32_t object, float radius) {
  if (ObjectRecord* r = Checked(object, &core::WorldEntries::SetObjectCollisionRadius))
    World()->SetObjectCollisionRadius(r, radius);
}
void SetObjectAutoCollision(int32_t object, float radius, int32_t response) {
  if (ObjectRecord* r = Checked(object, &core::WorldEntries::SetObjectAutomaticCollision))
    World()->SetObjectAutomaticCollision(r, radius, response);
}
// Uses Find because the number is a camera's: ConfirmObject would test it against the object
// slots. It is passed on unchecked.
void SetCameraAutoCollision(int32_t camera, float radius, int32_t response) {
  if (auto f = Find(&core::WorldEntries::SetCameraAutomaticCollision)) f(camera, radius, response);
}
void ApplyAutoCollisionNow() {
  if (auto f = Find(&core::WorldEntries::ApplyAutomaticCollision)) f();
}
void SetGlobalCollisionOn() {
  if (auto f = Find(&core::WorldEntries::EnableObjectCollisionSystem)) f();
}
void SetGlobalCollisionOff() {
  if (auto f = Find(&core::WorldEntries::DisableObjectCollisionSystem)) f();
}
// A result of 0 can come from the service or from its absence, so it does not by itself prove that
// the check ran.
int32_t ObjectCollision(int32_t object, int32_t other) {
  auto f = Find(&core::WorldEntries::CheckObjectCollision);
  return f ? f(object, other) : 0;
}
int32_t ObjectHit(int32_t object, int32_t other) {
  auto f = Find(&core::WorldEntries::CheckObjectHit);
  return f ? f(object, other) : 0;
}
// Each limb number follows the object it belongs to. All four are plain integers, so the compiler
// will not notice a swapped pair.
int32_t LimbCollision(int32_t object, int32_t limb, int32_t other, int32_t otherLimb) {
  auto f = Find(&core::WorldEntries::CheckLimbCollision);
  return f ? f(object, limb, other, otherLimb) : 0;
}
int32_t LimbHit(int32_t object, int32_t limb, int32_t other, int32_t otherLimb) {
  auto f = Find(&core::WorldEntries::CheckLimbHit);
  return f ? f(object, limb, other, otherLimb) : 0;
}
// Goes through Checked and so through ConfirmObject, unlike the centre queries below, which use
// ConfirmObjectInstance. A failed check and a missing service both give 0.0.
float ObjectCollisionRadius(int32_t object) {
  ObjectRecord* r = Checked(object, &core::WorldEntries::GetObjectCollisionRadius);
  return r ? World()->GetObjectCollisionRadius(r) : 0.0f;
}

namespace {
// Shared by the three axes, with the entry to call passed as a member pointer. Checked does not
// fit here because its ConfirmObject test is not the one that allows instances. As there, the
// number is checked before the service is looked up.
float CollisionCentre(int32_t object, float (*core::WorldEntries::*service)(ObjectRecord*)) {
  if (!ConfirmObjectInstance(object)) return 0.0f;
  auto f = Find(service);
  return f ? f(ObjectInSlot(object)) : 0.0f;
}
}  // namespace

float ObjectCollisionCenterX(int32_t object) {
  return CollisionCentre(object, &core::WorldEntries::GetObjectCollisionCenterX);
}
float ObjectCollisionCenterY(int32_t object) {
  return CollisionCentre(object, &core::WorldEntries::GetObjectCollisionCenterY);
}
float ObjectCollisionCenterZ(int32_t object) {
  return CollisionCentre(object, &core::WorldEntries::GetObjectCollisionCenterZ);
}
// Takes no object number, so the value belongs to whichever check ran last. Read all three axes
// before starting another check.
float GetObjectCollisionX() {
  auto f = Find(&core::WorldEntries::GetObjectCollisionX);
  return f ? f() : 0.0f;
}
float GetObjectCollisionY() {
  auto f = Find(&core::WorldEntries::GetObjectCollisionY);
  return f ? f() : 0.0f;
}
float GetObjectCollisionZ() {
  auto f = Find(&core::WorldEntries::GetObjectCollisionZ);
  return f ? f() : 0.0f;
}

// ---- Entries ----
void SetObjectCollisionOnEntry(int32_t object) { SetObjectCollisionOn(object); }
// The Entry functions only forward their arguments and results, so a change to a check or a
// default belongs in the command itself and reaches both forms.
void SetObjectCollisionOffEntry(int32_t object) { SetObjectCollisionOff(object); }
void MakeObjectCollisionBoxEntry(int32_t object, float x1, float y1, float z1, float x2, float y2, float z2,
                                 int32_t rotated) {
  MakeObjectCollisionBox(object, x1, y1, z1, x2, y2, z2, rotated);
}
void RemoveObjectCollisionBoxEntry(int32_t object) { RemoveObjectCollisionBox(object); }
void UseObjectCollisionSpheresEntry(int32_t object) { UseObjectCollisionSpheres(object); }
void UseObjectCollisionBoxesEntry(int32_t object) { UseObjectCollisionBoxes(object); }
void UseObjectCollisionPolygonsEntry(int32_t object) { UseObjectCollisionPolygons(object); }
void SetObjectRadiusEntry(int32_t object, float radius) { SetObjectRadius(object, radius); }
void SetObjectAutoCollisionEntry(int32_t object, float radius, int32_t response) {
  SetObjectAutoCollision(object, radius, response);
}
void SetCameraAutoCollisionEntry(int32_t camera, float radius, int32_t response) {
  SetCameraAutoCollision(camera, radius, response);
}
void ApplyAutoCollisionNowEntry() { ApplyAutoCollisionNow(); }
void SetGlobalCollisionOnEntry() { SetGlobalCollisionOn(); }
void SetGlobalCollisionOffEntry() { SetGlobalCollisionOff(); }
int32_t ObjectCollisionEntry(int32_t object, int32_t other) { return ObjectCollision(object, other); }
int32_t ObjectHitEntry(int32_t object, int32_t other) { return ObjectHit(object, other); }
int32_t LimbCollisionEntry(int32_t object, int32_t limb, int32_t other, int32_t otherLimb) {
  return LimbCollision(object, limb, other, otherLimb);
}
int32_t LimbHitEntry(int32_t object, int32_t limb, int32_t other, int32_t otherLimb) {
  return LimbHit(object, limb, other, otherLimb);
}
float ObjectCollisionRadiusEntry(int32_t object) { return ObjectCollisionRadius(object); }
float ObjectCollisionCenterXEntry(int32_t object) { return ObjectCollisionCenterX(object); }
float ObjectCollisionCenterYEntry(int32_t object) { return ObjectCollisionCenterY(object); }
float ObjectCollisionCenterZEntry(int32_t object) { return ObjectCollisionCenterZ(object); }
float GetObjectCollisionXEntry() { return GetObjectCollisionX(); }
float GetObjectCollisionYEntry() { return GetObjectCollisionY(); }
float GetObjectCollisionZEntry() { return GetObjectCollisionZ(); }

}  // namespace engine::object3d
