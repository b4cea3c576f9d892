// The static universe's commands: checks here, the work in the static world.
#include "engine/object3d/universe_commands.h"

#include "engine/object3d/library.h"

namespace engine::object3d {
namespace {

// The world's entries while the module has a universe, else null.
core::WorldEntries* UniverseWorld() {
  // HasUniverse and the link table are asked again at every command, so no pointer outlives the
  // universe or the table. A null result is what turns a command into a no-op or a 0.
  if (!HasUniverse()) return nullptr;
  core::ModuleLinkTable* links = Links();
  return links ? &links->world : nullptr;
}

}  // namespace

int32_t UniverseRayCast(float x1, float y1, float z1, float x2, float y2, float z2) {
  core::WorldEntries* w = UniverseWorld();
  // The world entry itself may be unset even when the table exists, so both are tested before the
  // call. The order matters, since w is read only once it is known to be non-null.
  return w && w->CastUniverseRay ? w->CastUniverseRay(x1, y1, z1, x2, y2, z2) : 0;
}
int32_t UniverseSlide(float x1, float y1, float z1, float x2, float y2, float z2, float heightFactor) {
  core::WorldEntries* w = UniverseWorld();
  if (!w || !w->SlideUniverseEllipsoid) return 0;
  // The service's answer is narrowed to 0 or 1: a result of 2 or -1 comes back as 0.
  return w->SlideUniverseEllipsoid(x1, y1, z1, x2, y2, z2, heightFactor) == 1 ? 1 : 0;
}
int32_t AddObjectToUniverseEntry(int32_t object, int32_t collisionMode, int32_t collisionTag, int32_t shadowMode,
                                 int32_t requestedKind) {
  core::WorldEntries* w = UniverseWorld();
  // The object number goes through as given, with no ConfirmObjectInstance here, unlike the
  // dynamic-object commands below, which hand over a record.
  return w && w->AddObjectToUniverse ? w->AddObjectToUniverse(object, collisionMode, collisionTag, shadowMode, requestedKind)
                                     : 0;
}
int32_t AddLimbToUniverseEntry(int32_t object, int32_t limb, int32_t collisionMode, int32_t collisionTag,
                               int32_t shadowMode, int32_t requestedKind) {
  core::WorldEntries* w = UniverseWorld();
  return w && w->AddLimbToUniverse
             ? w->AddLimbToUniverse(object, limb, collisionMode, collisionTag, shadowMode, requestedKind)
             : 0;
}
int32_t UniverseNoOpEntry(int32_t value) {
  core::WorldEntries* w = UniverseWorld();
  return w && w->UniverseNoOp ? w->UniverseNoOp(value) : 0;
}
void ShowUniverseAreasEntry() {
  if (core::WorldEntries* w = UniverseWorld(); w && w->ShowUniverseAreas) w->ShowUniverseAreas();
}
void HideUniverseAreasEntry() {
  if (core::WorldEntries* w = UniverseWorld(); w && w->HideUniverseAreas) w->HideUniverseAreas();
}
void SetUniverseOptionEntry() {
  if (core::WorldEntries* w = UniverseWorld(); w && w->SetUniverseOption) w->SetUniverseOption();
}
void ResetUniverseOptionEntry() {
  if (core::WorldEntries* w = UniverseWorld(); w && w->ResetUniverseOption) w->ResetUniverseOption();
}
void SetUniverseValueEntry(int32_t value) {
  if (core::WorldEntries* w = UniverseWorld(); w && w->SetUniverseValue) w->SetUniverseValue(value);
}
int32_t BuildUniverseEntry() {
  core::WorldEntries* w = UniverseWorld();
  return w && w->BuildUniverse ? w->BuildUniverse() : 0;
}
void AddDynamicObjectToUniverseEntry(int32_t object) {
  core::WorldEntries* w = UniverseWorld();
  // ConfirmObjectInstance stands last, so a bad number raises its error only when there is a
  // universe and a service to act on it. It must also precede ObjectInSlot, whose result is passed
  // straight on.
  if (!w || !w->AddDynamicObjectToUniverse || !ConfirmObjectInstance(object)) return;
  w->AddDynamicObjectToUniverse(ObjectInSlot(object));
}
void RemoveDynamicObjectFromUniverseEntry(int32_t object) {
  core::WorldEntries* w = UniverseWorld();
  // The same order as in the add command: world, service, then the object number.
  if (!w || !w->RemoveDynamicObjectEntry || !ConfirmObjectInstance(object)) return;
  w->RemoveDynamicObjectEntry(ObjectInSlot(object));
}
void GetUniverseMeshListEntry(std::vector<MeshRecord*>& out) {
  // Without a universe or the service, out keeps whatever the caller had in it, so an empty list
  // has to be prepared by the caller.
  if (core::WorldEntries* w = UniverseWorld(); w && w->CollectUniverseMeshes) w->CollectUniverseMeshes(out);
}

}  // namespace engine::object3d
