// Copies of limb trees, the whole-limb form of making an object from a limb,
// and ungluing every glued object at once.
#include <cstring>
#include <memory>
#include <unordered_set>
#include <vector>

#include "engine/core/error.h"
#include "engine/object3d/animation.h"
#include "engine/object3d/frame.h"
#include "engine/object3d/geometry_builders.h"
#include "engine/object3d/library.h"
#include "engine/object3d/limbs.h"
#include "engine/object3d/mesh_settings.h"
#include "engine/object3d/object3d.h"
#include "engine/object3d/object_file.h"
#include "engine/object3d/vertex_format.h"

namespace engine::object3d {

namespace {

// A new limb with the frame's own values and no links or meshes.
FrameRecord* CopyFrameFields(const FrameRecord* from, FrameRecord* parent) {
  auto* to = new FrameRecord;
  to->name = from->name;
  to->limbNumber = from->limbNumber;
  to->parent = parent;
  to->fileMatrix = from->fileMatrix;
  to->animatedLocalMatrix = from->animatedLocalMatrix;
  to->modelMatrix = from->modelMatrix;
  to->worldMatrix = from->worldMatrix;
  to->userMatrix = from->userMatrix;
  to->limbOffset = from->limbOffset;
  to->limbScale = from->limbScale;
  to->limbRotation = from->limbRotation;
  to->worldDataValid = from->worldDataValid;
  to->excluded = from->excluded;
  to->boundsMode = from->boundsMode;
  return to;
}

// The limbs of a tree in depth-first order (the order of limb numbers).
void CollectDepthFirst(FrameRecord* frame, std::vector<FrameRecord*>& out) {
  for (; frame; frame = frame->sibling) {
    out.push_back(frame);
    CollectDepthFirst(frame->child, out);
  }
}

bool NameInTree(const char* name, FrameRecord* root) { return name[0] != '\0' && FindLimbByName(name, root); }

// Keeps the bones whose names match a limb of the tree.
void KeepMatchingBones(MeshRecord* mesh, FrameRecord* root) {
  if (mesh->Bones().empty()) return;
  std::vector<BoneRecord> kept;
  for (BoneRecord& bone : mesh->EditBones()) {
    if (NameInTree(bone.name, root)) kept.push_back(std::move(bone));
  }
  mesh->EditBones() = std::move(kept);
  mesh->boneCount = static_cast<int32_t>(mesh->Bones().size());
  mesh->EditBoneLimbs().clear();
  mesh->EditBoneMatrices().clear();
}

// Keeps, in every set, the tracks whose names match a limb of the tree.
void KeepMatchingTracks(AnimationSetRecord* set, FrameRecord* root) {
  for (; set; set = set->next) {
    AnimationTrackRecord** t = &set->firstTrack;
    while (*t) {
      (*t)->limb = nullptr;
      (*t)->matrixSource = nullptr;
      if (NameInTree((*t)->name, root)) {
        t = &(*t)->next;
        continue;
      }
      AnimationTrackRecord* gone = *t;
      *t = gone->next;
      gone->next = nullptr;
      delete gone;
    }
  }
}

}  // namespace

FrameRecord* CopyFrameTree(const FrameRecord* frame, FrameRecord* parent) {
  FrameRecord* first = nullptr;
  FrameRecord* previous = nullptr;
  for (const FrameRecord* f = frame; f; f = f->sibling) {
    FrameRecord* copy = CopyFrameFields(f, parent);
    if (previous) {
      previous->sibling = copy;
    } else {
      first = copy;
    }
    previous = copy;
    copy->child = CopyFrameTree(f->child, copy);
  }
  return first;
}

void MakeObjectFromWholeLimb(int32_t newObject, int32_t object, int32_t limb) {
  ObjectRecord* source = LimbSourceObject(object, limb);
  if (!source) return;
  // A deep copy of the source supplies the meshes (bones and all) and the animation.
  std::unique_ptr<ObjectRecord> deep = CopyObjectRecord(*source);
  if (!deep || !deep->rootFrame) {
    core::RaiseRunTimeError(kErrorLimbMissing);
    return;
  }
  std::vector<FrameRecord*> deepLimbs;
  CollectDepthFirst(deep->rootFrame, deepLimbs);
  if (deepLimbs.size() != source->limbs.size()) {
    core::RaiseRunTimeError(kErrorLimbMissing);
    return;
  }
  FrameRecord* top = deepLimbs[static_cast<size_t>(limb)];
  // The limb alone (not its siblings) with its whole subtree.
  std::unique_ptr<FrameRecord> root(CopyFrameFields(top, nullptr));
  root->child = CopyFrameTree(top->child, root.get());
  std::vector<FrameRecord*> copies;
  CollectDepthFirst(root.get(), copies);
  std::vector<FrameRecord*> originals;
  originals.push_back(top);
  CollectDepthFirst(top->child, originals);

  // Limb numbers run depth first, so the subtree is the numbers limb, limb + 1, ...
  // and copies[i] stands for source limb limb + i.
  std::vector<const MeshRecord*> looks(copies.size(), nullptr);
  std::unordered_set<const MeshRecord*> taken;
  for (size_t i = 0; i < copies.size() && i < originals.size(); ++i) {
    copies[i]->mesh = originals[i]->mesh;
    originals[i]->mesh = nullptr;
    if (copies[i]->mesh) taken.insert(copies[i]->mesh);
    looks[i] = source->limbs[static_cast<size_t>(limb) + i]->mesh;
  }
  if (!root->mesh || root->mesh->vertexCount == 0) {
    // The limb has no mesh of its own (or an empty one): the largest mesh outside the subtree.
    size_t largest = deepLimbs.size();
    for (size_t i = 0; i < deepLimbs.size(); ++i) {
      const MeshRecord* m = deepLimbs[i]->mesh;
      if (m && !taken.count(m) && (largest == deepLimbs.size() || m->vertexCount > deepLimbs[largest]->mesh->vertexCount)) {
        largest = i;
      }
    }
    if (largest < deepLimbs.size()) {
      delete root->mesh;
      root->mesh = deepLimbs[largest]->mesh;
      deepLimbs[largest]->mesh = nullptr;
      looks[0] = source->limbs[largest]->mesh;
    } else if (!root->mesh) {
      root->mesh = new MeshRecord;
    }
  }
  for (FrameRecord* f : copies) {
    if (f->mesh) KeepMatchingBones(f->mesh, root.get());
  }
  AnimationSetRecord* animation = deep->animation;
  deep->animation = nullptr;
  KeepMatchingTracks(animation, root.get());

  if (!CreateEmptyObject(newObject, nullptr)) {
    delete animation;
    return;
  }
  ObjectRecord* made = ObjectInSlot(newObject);
  made->meshes.clear();
  made->limbs.clear();
  delete made->rootFrame;
  made->rootFrame = root.release();
  made->animation = animation;
  if (!SetupNewObject(newObject, -1.0f)) return;
  // The source's texture stages (images included), which the file copy does not carry.
  for (size_t i = 0; i < copies.size(); ++i) {
    MeshRecord* to = copies[i]->mesh;
    const MeshRecord* from = looks[i];
    if (!to || !from || from->stages.empty()) continue;
    if (to->stages.size() < from->stages.size()) to->stages.resize(from->stages.size());
    CopyMeshTextureStages(to, from);
  }
}

void UnglueAllObjects() {
  struct Placement {
    int32_t object;
    Vec3 position;
    Vec3 angles;
  };
  // Every place is measured before anything moves, so that a chain of glued
  // objects keeps its shape whatever the order.
  std::vector<Placement> placements;
  for (int32_t n : UsedObjects()) {
    ObjectRecord* r = ObjectSlotUsed(n) ? ObjectInSlot(n) : nullptr;
    if (!r || r->IsInstance() || !r->transform.glued || r->transform.glueObject <= 0) continue;
    if (!ObjectSlotUsed(r->transform.glueObject)) continue;
    UpdateObjectWorldMatrix(ObjectInSlot(r->transform.glueObject));
    UpdateObjectWorldMatrix(r);
    if (r->limbs.empty()) continue;
    FrameRecord* root = r->limbs[0];
    root->worldDataValid = 0;
    UpdateLimbWorldData(r, root);
    const Mat4& w = r->transform.worldMatrix;
    placements.push_back({n, Vec3{w.m[3][0], w.m[3][1], w.m[3][2]}, LimbWorldAngles(*root)});
  }
  for (const Placement& p : placements) {
    ObjectRecord* r = ObjectInSlot(p.object);
    r->transform.glued = 0;
    r->transform.glueObject = 0;
    r->transform.glueLimb = 0;
    RotateObject(p.object, p.angles.x, p.angles.y, p.angles.z);
    PositionObject(p.object, p.position.x, p.position.y, p.position.z);
  }
}

FrameRecord* CopyFrameTreeEntry(const FrameRecord* frame, FrameRecord* parent) { return CopyFrameTree(frame, parent); }
void MakeObjectFromWholeLimbEntry(int32_t newObject, int32_t object, int32_t limb) {
  MakeObjectFromWholeLimb(newObject, object, limb);
}
void UnglueAllObjectsEntry() { UnglueAllObjects(); }

}  // namespace engine::object3d
