// Deleting, cloning and instancing objects, and the numbered meshes' deletion.
#include <algorithm>
#include <cstring>
#include <memory>

#include "engine/core/error.h"
#include "engine/object3d/animation.h"
#include "engine/object3d/frame.h"
#include "engine/object3d/library.h"
#include "engine/object3d/object3d.h"
#include "engine/object3d/object_file.h"

namespace engine::object3d {

namespace {

// Everything of the bounds block but the collision byte.
void CopyBoundsBlock(CollisionBounds& to, const CollisionBounds& from) {
  uint8_t collisionByte = to.collisionByte;
  to = from;
  to.collisionByte = collisionByte;
}

void RunDeleteCallbacks(int32_t object) {
  ObjectRecord* r = ObjectInSlot(object);
  if (!r || r->DeleteCallbacks().empty()) return;
  // A copy: a callback may change the object's list.
  std::vector<DeleteCallbackEntry> callbacks = r->DeleteCallbacks();
  for (const DeleteCallbackEntry& entry : callbacks) {
    if (entry.callback) entry.callback(object, entry.userValue);
  }
}

}  // namespace

void DeleteObject(int32_t object) {
  if (!ObjectSlotUsed(object)) return;
  RunDeleteCallbacks(object);
  DeleteObjectCore(object);
  // The render queue rebuilds its shared buffers and draw lists when it exists.
}

void DeleteObjects(int32_t first, int32_t last) {
  if (first == 0 || last == 0 || last < first) return;
  // Only the numbers that hold something are visited, so a wide range costs nothing.
  std::vector<int32_t> numbers;
  for (int32_t n : UsedObjects()) {
    if (n >= first && n <= last) numbers.push_back(n);
  }
  std::sort(numbers.begin(), numbers.end());
  for (int32_t n : numbers) {
    if (!ObjectSlotUsed(n)) continue;
    RunDeleteCallbacks(n);
    DeleteObjectCore(n);
  }
}

void AddObjectDeleteCallback(int32_t object, DeleteCallback callback, int32_t value) {
  if (!ConfirmObject(object)) return;
  ObjectRecord* r = ObjectInSlot(object);
  if (r->EditDeleteCallbacks().empty()) r->EditDeleteCallbacks().assign(kDeleteCallbackCapacity, DeleteCallbackEntry{});
  if (r->deleteCallbackCount >= kDeleteCallbackCapacity) return;
  r->EditDeleteCallbacks()[static_cast<size_t>(r->deleteCallbackCount)] = DeleteCallbackEntry{callback, value};
  r->deleteCallbackCount += 1;
}

void CloneObjectEx(int32_t newObject, int32_t sourceObject, int32_t shareAnimation) {
  if (!ConfirmNewObject(newObject) || !ConfirmObjectInstance(sourceObject)) return;
  ObjectRecord* source = ObjectInSlot(sourceObject);
  if (source->IsInstance()) source = source->instanceSource;
  // A new object on an instance's number frees the instance first.
  ReleaseInstanceSlot(newObject);
  if (!GrowObjectTable(newObject)) return;
  std::unique_ptr<ObjectRecord> copy = CopyObjectRecord(*source);
  if (!copy) return;
  ObjectRecord* clone = copy.get();
  if (shareAnimation == 1) {
    clone->sourceObject = source;
    source->dependantCount += 1;
    AnimationTrackRecord* theirs = source->animation ? source->animation->firstTrack : nullptr;
    AnimationTrackRecord* ours = clone->animation ? clone->animation->firstTrack : nullptr;
    for (; ours && theirs; ours = ours->next, theirs = theirs->next) {
      ours->matrixKeys.clear();
      ours->matrixKeyCount = 0;
      ours->matrixSource = theirs;
    }
  }
  source->previousFrame = -1.0f;
  StepObjectAnimation(source);
  ObjectInSlotStore(newObject, std::move(copy));
  if (!SetupNewObject(newObject, -1.0f)) return;
  CopyBoundsBlock(clone->bounds, source->bounds);
  // Back to the rest pose, shared with the source (measuring the animation
  // posed the copy); its next pose gives it vertices of its own.
  for (MeshRecord* mesh : clone->meshes) {
    if (!mesh || mesh->keptVertices.empty() || mesh->keptVertices.size() != mesh->vertices.size() ||
        mesh->keptVertices.SharedBy(mesh->vertices)) {
      continue;
    }
    mesh->vertices.clear();
    mesh->vertices = mesh->keptVertices;
    mesh->verticesChanged = 1;
  }
  // The setup built each limb's user matrix from its offset, rotation and
  // scale: the same as the source's unless the source's was set otherwise;
  // and posed it as the source is posed (an animated limb), or at its file
  // matrix.
  const size_t limbs = std::min(clone->limbs.size(), source->limbs.size());
  for (size_t i = 0; i < limbs; ++i) {
    if (!clone->limbs[i] || !source->limbs[i]) continue;
    clone->limbs[i]->userMatrix.ShareIfSame(source->limbs[i]->userMatrix);
    clone->limbs[i]->animatedLocalMatrix.ShareIfSame(source->limbs[i]->animatedLocalMatrix);
  }
  size_t shared = std::min(clone->meshes.size(), source->meshes.size());
  for (size_t i = 0; i < shared; ++i) {
    MeshRecord* to = clone->meshes[i];
    const MeshRecord* from = source->meshes[i];
    if (!to || !from) continue;
    if (from->effect) ShareMeshEffect(to, from->effect);
  }
  AddUsedObject(newObject);
  for (size_t i = 0; i < shared; ++i) {
    MeshRecord* to = clone->meshes[i];
    const MeshRecord* from = source->meshes[i];
    if (!to || !from) continue;
    to->bounds.ShareIfSame(from->bounds);
    if (to->render->multiMaterialMode != from->render->multiMaterialMode)
      to->MutableRender().multiMaterialMode = from->render->multiMaterialMode;
    if (from->render->multiMaterialMode) {
      to->multiMaterialCount = from->multiMaterialCount;
      to->multiMaterials = from->multiMaterials;
    }
    // The stages keep the source's images as well as its settings.
    to->stages.resize(from->stages.size());
    for (size_t s = 0; s < from->stages.size(); ++s) {
      to->stages[s].imageNumber = from->stages[s].imageNumber;
      to->stages[s].texture = from->stages[s].texture;
      to->stages[s].colourArgument0 = from->stages[s].colourArgument0;
      to->stages[s].resultArgument = from->stages[s].resultArgument;
    }
    to->stageCount = from->stageCount;
  }
  clone->transform = source->transform;
  clone->NotePlacementWritten();
  clone->visible = source->visible;
}

void CloneObject(int32_t newObject, int32_t sourceObject) { CloneObjectEx(newObject, sourceObject, 0); }

void InstanceObject(int32_t newObject, int32_t sourceObject) {
  if (!ConfirmNewObject(newObject) || !ConfirmObjectInstance(sourceObject)) return;
  ObjectRecord* source = ObjectInSlot(sourceObject);
  ObjectRecord* base = source->IsInstance() ? source->instanceSource : source;
  auto instance = std::make_unique<ObjectRecord>();
  // Taken from the source before its number may be freed (an instance made over itself).
  CopyBoundsBlock(instance->bounds, source->bounds);
  instance->lodDistance1 = source->lodDistance1;
  instance->lodDistance2 = source->lodDistance2;
  instance->lodDistance3 = source->lodDistance3;
  instance->levelOfDetailOn = source->levelOfDetailOn;
  instance->levelOfDetail = source->levelOfDetail;
  instance->previousLevel = source->previousLevel;
  instance->crossFade = source->crossFade;
  instance->transform.pivotFixed = source->transform.pivotFixed;
  instance->transform.SetPivotMatrix(source->transform.PivotMatrix());
  instance->EditLimbVisibility().assign(base->limbs.size(), 255);
  source->transform.hasDependants = 1;
  ReleaseInstanceSlot(newObject);
  if (!GrowObjectTable(newObject)) return;
  instance->instanceSource = base;
  instance->sourceObject = base;
  base->dependantCount += 1;
  instance->ownNumber = newObject;
  ObjectInSlotStore(newObject, std::move(instance));
  AddUsedObject(newObject);
}

void DeleteMesh(int32_t mesh) {
  if (ConfirmMesh(mesh)) ClearMeshNumber(mesh);
}

}  // namespace engine::object3d
