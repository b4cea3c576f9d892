// Mesh boolean commands: the object checks and matrices here, the geometry in the static world.
#include "engine/object3d/csg_commands.h"

#include "engine/object3d/frame.h"
#include "engine/object3d/library.h"
#include "engine/object3d/render_queue.h"

namespace engine::object3d {
namespace {
using CsgOperation = int32_t (*)(MeshRecord* first, const Mat4* firstMatrix, MeshRecord* second,
                                 const Mat4* secondMatrix);

// Looks the operation up in the static world's part of the link table. No link table, a number
// outside 1 to 4 and an entry that is null in the table all give null, so the caller needs a
// single test for every case.
CsgOperation FindOperation(int32_t operation) {
  core::ModuleLinkTable* links = Links();
  if (!links) return nullptr;
  switch (operation) {
    case 1: return links->world.CsgMergeMeshes;
    case 2: return links->world.CsgClipBothMeshes;
    case 3: return links->world.CsgClipFirstMesh;
    case 4: return links->world.CsgRemoveTrianglesInsideBox;
    default: return nullptr;
  }
}
}  // namespace

void PerformCSG(int32_t object, int32_t other, int32_t operation) {
  if (!ConfirmObject(object) || !ConfirmObject(other)) return;
  ObjectRecord* first = ObjectInSlot(object);
  ObjectRecord* second = ObjectInSlot(other);
  // Both objects are refreshed before the operation is looked up, so the matrices are current even
  // for a number that runs nothing.
  UpdateObjectWorldMatrix(first);
  UpdateObjectWorldMatrix(second);
  const CsgOperation run = FindOperation(operation);
  // The first object's meshes take part even when hidden; only the second's are tested for being
  // visible. Two meshes here against three visible ones there make six calls, and each call works
  // on the mesh as the calls before it left it.
  for (FrameRecord* limb : first->limbs) {
    if (!limb || !limb->mesh) continue;
    CombineLimbMatrix(first, limb, limb->mesh);
    for (FrameRecord* otherLimb : second->limbs) {
      if (!otherLimb || !otherLimb->mesh || !otherLimb->mesh->visible) continue;
      CombineLimbMatrix(second, otherLimb, otherLimb->mesh);
      // Copies: with one object on both sides an operation must not see its own result as the matrix.
      const Mat4 a = limb->worldMatrix, b = otherLimb->worldMatrix;
      if (run) run(limb->mesh, &a, otherLimb->mesh, &b);
      // Emptied after each pair, whether or not an operation ran, so vertices kept from before one
      // cut are not there for the next.
      limb->mesh->keptVertices.clear();
    }
  }
  // Reached once after all pairs, even when no mesh of either object took part.
  Queue().MarkObjectForRepool(first);
}

void PerformCSGMerge(int32_t object, int32_t other) { PerformCSG(object, other, 1); }
void PerformCSGClipBoth(int32_t object, int32_t other) { PerformCSG(object, other, 2); }
void PerformCSGClipFirst(int32_t object, int32_t other) { PerformCSG(object, other, 3); }
void PerformCSGRemoveInsideBox(int32_t object, int32_t other) { PerformCSG(object, other, 4); }

void PerformCSGEntry(int32_t object, int32_t other, int32_t operation) { PerformCSG(object, other, operation); }

void FillCsgEntries(core::Object3dEntries& e) { e.PerformCsgOnObjects = &PerformCSGEntry; }

}  // namespace engine::object3d
