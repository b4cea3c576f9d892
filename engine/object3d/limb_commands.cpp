// The limb-tree commands.
#include <memory>

#include "engine/core/error.h"
#include "engine/object3d/animation.h"
#include "engine/object3d/frame.h"
#include "engine/object3d/geometry_builders.h"
#include "engine/object3d/library.h"
#include "engine/object3d/limbs.h"
#include "engine/object3d/mesh_settings.h"
#include "engine/object3d/render_queue.h"

namespace engine::object3d {

namespace {

constexpr int32_t kErrorLimbAddedLast = 7026;
constexpr int32_t kErrorLimbNotAdded = 7028;
constexpr int32_t kErrorLimbWithoutMesh = 7032;

// A copy of a table mesh, untransformed (null when the copy fails).
std::unique_ptr<MeshRecord> CopyTableMesh(int32_t mesh) {
  auto copy = std::make_unique<MeshRecord>();
  Mat4 identity = IdentityMatrix();
  // FindMesh's result goes straight to CopyMesh, so a failure here is the single signal callers
  // get; they test the returned pointer before going further.
  if (!CopyMesh(0, copy.get(), FindMesh(mesh), &identity)) return nullptr;
  return copy;
}

// Takes every mesh of the limb's subtree out of the render queue's buffers.
void RemoveSubtreeMeshes(FrameRecord* limb) {
  // This has to run while the subtree is still linked and its meshes still exist, so RemoveLimb
  // calls it ahead of DeleteLimb.
  if (limb->mesh) ReleaseMeshReferences(limb->mesh);
  for (FrameRecord* child = limb->child; child; child = child->sibling) RemoveSubtreeMeshes(child);
}

// Walks up from limb through the parent links, so the cost is the limb's depth and not the
// subtree's size. A limb counts as inside its own subtree.
bool InSubtree(const FrameRecord* root, const FrameRecord* limb) {
  for (const FrameRecord* f = limb; f; f = f->parent) {
    if (f == root) return true;
  }
  return false;
}

}  // namespace

void AddLimb(int32_t object, int32_t limb, int32_t mesh) {
  if (!ConfirmObject(object) || !ConfirmMesh(mesh)) return;
  ObjectRecord* r = ObjectInSlot(object);
  if (r->IsInstance()) return;
  // The number is checked but does not stop the call. With 3 limbs, 3 and -1 pass quietly, while 5
  // records the error and the mesh is still appended.
  if (limb >= 0 && limb != r->limbCount) core::RaiseRunTimeError(kErrorLimbAddedLast);
  std::unique_ptr<MeshRecord> copy = CopyTableMesh(mesh);
  if (!copy) {
    core::RaiseRunTimeError(kErrorLimbNotAdded);
    return;
  }
  // Ownership of the copy passes to the object here, so nothing below may free it.
  AppendLimbMesh(r, copy.release(), "new limb");
  RebindObjectAnimation(r);
}

void RemoveLimb(int32_t object, int32_t limb) {
  if (!ConfirmLimb(object, limb)) return;
  if (limb == 0) {
    core::RaiseRunTimeError(kErrorLimbNumber);
    return;
  }
  ObjectRecord* r = ObjectInSlot(object);
  FrameRecord* frame = r->limbs[limb];
  // The references go first: once DeleteLimb has run, the meshes can no longer be walked to take
  // them out of the buffers.
  RemoveSubtreeMeshes(frame);
  DeleteLimb(r, frame);
  Queue().MarkListsDirty();  // the draw lists may still name the freed meshes
  r->boundsChanged = 1;
  Queue().MarkObjectForRepool(r);
}

void LinkLimb(int32_t object, int32_t parent, int32_t child) {
  if (!ConfirmLimb(object, parent) || !ConfirmLimb(object, child)) return;
  ObjectRecord* r = ObjectInSlot(object);
  // With limbs chained 0, 1, 2, linking 1 under 2 is refused: the walk up from 2 meets 1, and the
  // link would close a loop.
  if (child == 0 || child == parent || InSubtree(r->limbs[child], r->limbs[parent])) {
    core::RaiseRunTimeError(kErrorLimbNumber);
    return;
  }
  ReparentLimb(r, r->limbs[child], r->limbs[parent]);
  // The arrays describe the old tree after a re-link, so the counts are zeroed before
  // BuildObjectArrays fills them again.
  r->meshCount = 0;
  r->limbCount = 0;
  BuildObjectArrays(r);
  RebindObjectAnimation(r);
  r->boundsChanged = 1;
}

void ChangeLimbMesh(int32_t object, int32_t limb, int32_t mesh) {
  if (!ConfirmMesh(mesh) || !ConfirmLimb(object, limb)) return;
  ObjectRecord* r = ObjectInSlot(object);
  FrameRecord* frame = r->limbs[limb];
  std::unique_ptr<MeshRecord> copy = CopyTableMesh(mesh);
  // Unlike AddLimb, a failed copy ends quietly without an error.
  if (!copy) return;
  if (!frame->mesh) {
    core::DropRunTimeError(kErrorLimbWithoutMesh);
    return;
  }
  // As many stages as the old mesh had, then their contents.
  if (copy->stages.size() < frame->mesh->stages.size()) {
    // Stages are added but not dropped: a copy with 1 stage replacing a mesh with 3 grows to 3,
    // while a copy with 3 replacing a mesh with 1 keeps its 3.
    copy->stages.resize(frame->mesh->stages.size());
    copy->stageCount = static_cast<int32_t>(copy->stages.size());
  }
  // The look is read from the old mesh, so both copies must be made before ReplaceLimbMesh takes
  // that mesh off the limb.
  CopyMeshTextureStages(copy.get(), frame->mesh);
  CopyMeshRenderSettings(copy.get(), frame->mesh);
  MeshRecord* fresh = copy.release();
  ReleaseMeshReferences(frame->mesh);
  if (!ReplaceLimbMesh(frame, fresh)) {
    // A refused replacement leaves the new mesh unowned, so it is freed here.
    delete fresh;
    return;
  }
  r->meshCount = 0;
  r->limbCount = 0;
  BuildObjectArrays(r);
  // The bones came with the table mesh and must be tied to the limbs of this object's tree.
  if (!fresh->Bones().empty()) BindMeshBonesToLimbs(fresh, r->rootFrame);
  CalculateObjectBounds(r, 0);
  Queue().CheckMeshChanges(r);
}

// The Entry functions pass their arguments on unchanged.
void AddLimbEntry(int32_t object, int32_t limb, int32_t mesh) { AddLimb(object, limb, mesh); }
void RemoveLimbEntry(int32_t object, int32_t limb) { RemoveLimb(object, limb); }
void LinkLimbEntry(int32_t object, int32_t parent, int32_t child) { LinkLimb(object, parent, child); }
void ChangeLimbMeshEntry(int32_t object, int32_t limb, int32_t mesh) { ChangeLimbMesh(object, limb, mesh); }

}  // namespace engine::object3d
