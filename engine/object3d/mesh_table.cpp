// The mesh-table commands and the release of meshes that other records may still name.
#include <algorithm>
#include <memory>
#include <vector>

#include "engine/core/error.h"
#include "engine/object3d/library.h"
#include "engine/object3d/limbs.h"
#include "engine/object3d/mesh_rebuild.h"
#include "engine/object3d/render_queue.h"
#include "engine/object3d/vertex_format.h"

namespace engine::object3d {

namespace {

// The list is built on the first call, so a hook registered while another source file's statics
// are still initialising finds it ready.
std::vector<MeshReleaseHook>& Hooks() {
  static std::vector<MeshReleaseHook> hooks;
  return hooks;
}

// Both ends count as valid: 1 and kMaxNumber pass, 0 and negative numbers do not.
bool MeshNumberInRange(int32_t mesh) { return mesh >= 1 && mesh <= kMaxNumber; }

}  // namespace

// A null or already listed hook is ignored, so a hook registered twice still runs once per
// release, in order of first registration.
void AddMeshReleaseHook(MeshReleaseHook hook) {
  if (hook && std::find(Hooks().begin(), Hooks().end(), hook) == Hooks().end()) Hooks().push_back(hook);
}

void RemoveMeshReleaseHook(MeshReleaseHook hook) {
  Hooks().erase(std::remove(Hooks().begin(), Hooks().end(), hook), Hooks().end());
}

// The mesh is not freed here and each hook receives its pointer, so call this while the mesh still
// exists. A hook removed by an earlier one during the pass is still called, because the loop walks
// the copy.
void ReleaseMeshReferences(MeshRecord* mesh) {
  if (!mesh) return;
  Queue().RemoveMesh(mesh, true);
  Queue().MarkListsDirty();
  // A copy: a hook may take itself off the list.
  std::vector<MeshReleaseHook> hooks = Hooks();
  for (MeshReleaseHook hook : hooks) hook(mesh);
}

void MakeMeshFromObjectEx(int32_t mesh, int32_t object, int32_t flag) {
  // The object is confirmed first, so a bad object number leaves the mesh number untouched. Once
  // the number is cleared, a failed merge leaves it without a new mesh.
  if (!ConfirmObjectInstance(object) || !ClearMeshNumber(mesh)) return;
  ObjectRecord* record = ObjectInSlot(object);
  // An instance is merged from its source's record, followed one level only.
  if (record->IsInstance()) record = record->instanceSource;
  MeshRecord* merged = nullptr;
  if (!MergeObjectIntoMesh(&merged, record, flag)) {
    // A failed merge may have left a partly built mesh or null; delete accepts both.
    delete merged;
    return;
  }
  if (merged->primitiveType != kTriangleList) ConvertMeshToUnindexed(merged);
  StoreMesh(mesh, merged);
}

void MakeMeshFromObject(int32_t mesh, int32_t object) { MakeMeshFromObjectEx(mesh, object, 0); }

void MakeReducedMesh(int32_t mesh, int32_t targetVertices, int32_t newMesh) {
  if (!ConfirmMesh(mesh)) return;
  if (!MeshNumberInRange(newMesh)) {
    core::RaiseRunTimeError(kErrorMeshNumber);
    return;
  }
  // Reduced first, then the slot cleared: newMesh may name the source.
  MeshRecord* reduced = nullptr;
  // A failed reduction returns before the clearing, so whatever newMesh held stays.
  if (!ReduceMesh(FindMesh(mesh), targetVertices, &reduced)) return;
  ClearMeshNumber(newMesh);
  StoreMesh(newMesh, reduced);
}

void MakeMeshVoxelGrid(int32_t mesh, float a, float b, int32_t nx, int32_t ny, int32_t nz) {
  if (!ConfirmMesh(mesh)) return;
  BuildMeshVoxelGrid(FindMesh(mesh), a, b, nx, ny, nz);
}

void MakeMeshFromObjectEntry(int32_t mesh, int32_t object) { MakeMeshFromObject(mesh, object); }
void MakeMeshFromObjectExEntry(int32_t mesh, int32_t object, int32_t flag) { MakeMeshFromObjectEx(mesh, object, flag); }
void MakeReducedMeshEntry(int32_t mesh, int32_t targetVertices, int32_t newMesh) {
  MakeReducedMesh(mesh, targetVertices, newMesh);
}
void MakeMeshVoxelGridEntry(int32_t mesh, float a, float b, int32_t nx, int32_t ny, int32_t nz) {
  MakeMeshVoxelGrid(mesh, a, b, nx, ny, nz);
}

}  // namespace engine::object3d
