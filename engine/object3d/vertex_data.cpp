// The vertex-data lock and its per-vertex and whole-mesh edits.
#include "engine/object3d/vertex_data.h"

#include "engine/object3d/frame.h"
#include "engine/object3d/geometry_builders.h"
#include "engine/object3d/library.h"
#include "engine/object3d/mesh_settings.h"
#include "engine/object3d/render_queue.h"
#include "engine/object3d/vertex_format.h"

namespace engine::object3d {
namespace {

// What is locked and how the unlock should treat it. The default values are the unlocked state,
// and a null mesh is the test for it throughout.
struct Lock {
  MeshRecord* mesh = nullptr;
  ObjectRecord* object = nullptr;  // null for a table mesh
  int32_t mode = 0;
};
// The one lock that the setters, getters and whole-mesh edits share. Being a function static, it
// is built on first use.
Lock& L() {
  static Lock lock;
  return lock;
}

// Also the callback given to WatchMeshRelease, so it must stay a plain function without arguments.
void ForgetLock() { L() = Lock{}; }

void TakeLock(MeshRecord* mesh, ObjectRecord* object, int32_t mode) {
  L() = Lock{mesh, object, mode};
  // The lock holds a bare pointer and does not own the mesh. The watch clears the lock when the
  // mesh is released, so later edits find null and not a dangling pointer.
  WatchMeshRelease(mesh, &ForgetLock);
}

// The locked mesh's layout for a vertex inside it; false without a lock, for a
// vertex outside the mesh or a layout that cannot be read.
bool VertexInLockedMesh(int32_t vertex, FVFLayout* layout) {
  MeshRecord* m = L().mesh;
  if (!m || vertex < 0 || vertex >= m->vertexCount || !GetFVFLayout(m, layout)) return false;
  // The count alone is not enough: the byte array must also cover it. With 10 vertices of 32
  // bytes, fewer than 320 bytes refuses even vertex 0.
  return m->vertices.size() >= static_cast<size_t>(m->vertexCount) * static_cast<size_t>(m->vertexSize);
}

bool IndexInLockedMesh(int32_t index) {
  MeshRecord* m = L().mesh;
  // Both the count and the array's real length bound the index, because the callers subscript the
  // vector without a further check.
  return m && index >= 0 && index < m->indexCount && static_cast<size_t>(index) < m->indices.size();
}

// The render queue takes note of the locked object's changed meshes.
void NoteLockedObjectChanges() {
  // A table mesh has no object, so its edits are not reported to the queue.
  if (L().object) Queue().CheckMeshChanges(L().object);
}

using CsgOperation = int32_t (*)(MeshRecord* first, const Mat4* firstMatrix, MeshRecord* second,
                                 const Mat4* secondMatrix);

// Returns null for an unknown operation or without the link table, and the selected entry may
// itself be null. The caller tests once for all three cases.
CsgOperation FindCsgOperation(int32_t operation) {
  core::ModuleLinkTable* links = Links();
  if (!links) return nullptr;
  switch (operation) {
    case 1:
      return links->world.CsgMergeMeshes;
    case 2:
      return links->world.CsgClipBothMeshes;
    case 3:
      return links->world.CsgClipFirstMesh;
    default:
      return nullptr;
  }
}

}  // namespace

// ---- Lock and unlock ----

void LockVertexDataForLimb(int32_t object, int32_t limb, int32_t mode) {
  // The limb must be confirmed before the slot and the limb array are read below, since neither
  // read is checked again.
  if (!ConfirmLimb(object, limb)) return;
  ObjectRecord* r = ObjectInSlot(object);
  MeshRecord* mesh = r->limbs[static_cast<size_t>(limb)]->mesh;
  if (!mesh) return;
  TakeLock(mesh, r, mode);
}

void LockVertexDataForLimbDefault(int32_t object, int32_t limb) { LockVertexDataForLimb(object, limb, 1); }

void LockVertexDataForMesh(int32_t mesh) {
  if (!ConfirmMesh(mesh)) return;
  // With a null object the unlock stops after measuring the bounds, so the mode given here has no
  // effect.
  TakeLock(FindMesh(mesh), nullptr, 0);
}

void UnlockVertexData() {
  // The lock is copied before it is cleared, as the steps below still need its mesh, object and
  // mode. Clearing it first also means that nothing called from here sees a mesh as locked.
  Lock lock = L();
  WatchMeshRelease(nullptr, nullptr);
  ForgetLock();
  // The mesh's own bounds follow its edited vertices (picking trusts them).
  if (lock.mesh) CalculateMeshBounds(lock.mesh);
  if (!lock.mesh || !lock.object) return;
  if (lock.mode == 2) {
    // The old copy is emptied before KeepMeshVertices runs, so the copy from before the edits is
    // gone when the edited vertices are to be kept.
    lock.mesh->keptVertices.clear();
    KeepMeshVertices(lock.mesh);
    lock.mesh->verticesChanged = 1;
  } else if (lock.mode == 1) {
    lock.mesh->verticesChanged = 1;
  } else {
    // Any mode other than 1 and 2 lands here, so an unexpected number costs a re-pool and is not
    // rejected.
    Queue().MarkObjectForRepool(lock.object);
  }
}

MeshRecord* LockedVertexDataMesh() { return L().mesh; }
ObjectRecord* LockedVertexDataObject() { return L().object; }

// ---- Setters ----

void SetVertexDataPosition(int32_t vertex, float x, float y, float z) {
  // Position, normal, diffuse and first-set UV edits pass the locked mesh on as it is, possibly
  // null, and leave the vertex check to the mesh setters.
  SetMeshVertexPosition(L().mesh, vertex, x, y, z);
}
void SetVertexDataNormals(int32_t vertex, float nx, float ny, float nz) {
  SetMeshVertexNormal(L().mesh, vertex, nx, ny, nz);
}
void SetVertexDataDiffuse(int32_t vertex, uint32_t colour) { SetMeshVertexDiffuse(L().mesh, vertex, colour); }
void SetVertexDataUV(int32_t vertex, float u, float v) { SetMeshVertexUV(L().mesh, vertex, u, v); }

void SetVertexDataUVStage(int32_t vertex, int32_t set, float u, float v) {
  FVFLayout layout;
  if (set < 0 || set >= kMaxTextureSets || !VertexInLockedMesh(vertex, &layout)) return;
  MeshRecord* m = L().mesh;
  // Only a mesh with a format code can be widened. One described by a declaration keeps its layout
  // and is filtered by the texture-set test further down.
  if (m->vertexFormat != 0 && FvfTextureCount(m->vertexFormat) < set + 1) {
    // Bits 8 to 11 hold the number of texture sets, and the other bits are kept. Writing set 2 to
    // a mesh with one set replaces 0x100 with 0x300, so set 1 comes into being too.
    const int32_t format = (m->vertexFormat & ~0xF00) | ((set + 1) << 8);
    // The kept copy is of the old layout: skinning and restores would read it with the new size.
    ConvertMeshFVFDroppingKept(m, format);
    if (m->vertexFormat != format || !VertexInLockedMesh(vertex, &layout)) return;
    NoteLockedObjectChanges();
  }
  // Reached with the layout read again after a conversion, because the old offsets and stride no
  // longer fit the converted vertices.
  if (!LayoutHasTextureSet(layout, set)) return;
  *VertexFloat(m, layout, vertex, kLayoutU + set) = u;
  *VertexFloat(m, layout, vertex, kLayoutV + set) = v;
  m->verticesChanged = 1;
}

void SetVertexDataSize(int32_t vertex, float size) {
  MeshRecord* m = L().mesh;
  if (!m) return;
  FVFLayout layout;
  if (VertexInLockedMesh(vertex, &layout) && LayoutHasPointSize(layout)) {
    *VertexFloat(m, layout, vertex, kLayoutPointSize) = size;
  }
  m->verticesChanged = 1;
}

void SetIndexData(int32_t index, int32_t value) {
  // The value is limited to what 16 bits can hold, not to the mesh's vertex count. An index past
  // the last vertex is therefore stored, and MeshIndicesValid reports it later.
  if (!IndexInLockedMesh(index) || value < 0 || value > 65535) return;
  L().mesh->indices[static_cast<size_t>(index)] = static_cast<uint16_t>(value);
}

// ---- Getters ----

int32_t GetVertexDataVertexCount() { return L().mesh ? L().mesh->vertexCount : 0; }
int32_t GetVertexDataIndexCount() { return L().mesh ? L().mesh->indexCount : 0; }
float GetVertexDataPositionX(int32_t vertex) { return GetMeshVertexPositionX(L().mesh, vertex); }
float GetVertexDataPositionY(int32_t vertex) { return GetMeshVertexPositionY(L().mesh, vertex); }
float GetVertexDataPositionZ(int32_t vertex) { return GetMeshVertexPositionZ(L().mesh, vertex); }
float GetVertexDataNormalsX(int32_t vertex) { return GetMeshVertexNormalX(L().mesh, vertex); }
float GetVertexDataNormalsY(int32_t vertex) { return GetMeshVertexNormalY(L().mesh, vertex); }
float GetVertexDataNormalsZ(int32_t vertex) { return GetMeshVertexNormalZ(L().mesh, vertex); }
uint32_t GetVertexDataDiffuse(int32_t vertex) { return GetMeshVertexDiffuse(L().mesh, vertex); }
float GetVertexDataU(int32_t vertex) { return GetMeshVertexU(L().mesh, vertex); }
float GetVertexDataV(int32_t vertex) { return GetMeshVertexV(L().mesh, vertex); }
float GetVertexDataUStage(int32_t vertex, int32_t set) { return GetMeshVertexSetU(L().mesh, vertex, set); }
float GetVertexDataVStage(int32_t vertex, int32_t set) { return GetMeshVertexSetV(L().mesh, vertex, set); }
int32_t GetIndexData(int32_t index) {
  // A result of 0 can mean a real index 0 or a refused request; GetVertexDataIndexCount tells them
  // apart.
  return IndexInLockedMesh(index) ? L().mesh->indices[static_cast<size_t>(index)] : 0;
}

// ---- Whole-mesh edits ----

void AddMeshToVertexData(int32_t mesh) {
  // ConfirmMesh runs first, so a bad mesh number is handled by it even when nothing is locked.
  if (!ConfirmMesh(mesh) || !L().mesh) return;
  if (AppendMesh(L().mesh, FindMesh(mesh))) NoteLockedObjectChanges();
}

void DeleteMeshFromVertexData(int32_t firstVertex, int32_t endVertex, int32_t firstIndex, int32_t endIndex) {
  if (!L().mesh) return;
  if (DeleteMeshRange(L().mesh, firstVertex, endVertex, firstIndex, endIndex)) NoteLockedObjectChanges();
}

void PerformCSGOnVertexData(int32_t mesh, int32_t operation) {
  if (!ConfirmMesh(mesh) || !L().mesh) return;
  CsgOperation run = FindCsgOperation(operation);
  if (!run) return;
  // Both matrices are the identity, so the two meshes are combined in their own coordinates and
  // the object's place in the world plays no part.
  const Mat4 identity = IdentityMatrix();
  run(L().mesh, &identity, FindMesh(mesh), &identity);
  // The operation may have freed the lock's mesh; the release watch then cleared it.
  if (!L().mesh) return;
  // The operation may have changed the number and order of the vertices, so the kept copy no
  // longer matches them one for one.
  L().mesh->keptVertices.clear();
  NoteLockedObjectChanges();
}

void PerformCSGMergeOnVertexData(int32_t mesh) { PerformCSGOnVertexData(mesh, 1); }
void PerformCSGClipBothOnVertexData(int32_t mesh) { PerformCSGOnVertexData(mesh, 2); }
void PerformCSGClipFirstOnVertexData(int32_t mesh) { PerformCSGOnVertexData(mesh, 3); }

// Sets only the entries named here and leaves the rest of the table as it was.
void FillVertexDataEntries(core::Object3dEntries& e) {
  e.LockVertexDataForLimb = &LockVertexDataForLimb;
  e.LockVertexDataForMesh = &LockVertexDataForMesh;
  e.UnlockVertexData = &UnlockVertexData;
  e.SetVertexDataPosition = &SetVertexDataPosition;
  e.SetVertexDataNormals = &SetVertexDataNormals;
  e.GetVertexDataVertexCount = &GetVertexDataVertexCount;
  e.GetVertexDataIndexCount = &GetVertexDataIndexCount;
  e.GetVertexDataPositionX = &GetVertexDataPositionX;
  e.GetVertexDataPositionY = &GetVertexDataPositionY;
  e.GetVertexDataPositionZ = &GetVertexDataPositionZ;
  e.GetVertexDataNormalsX = &GetVertexDataNormalsX;
  e.GetVertexDataNormalsY = &GetVertexDataNormalsY;
  e.GetVertexDataNormalsZ = &GetVertexDataNormalsZ;
  e.PerformCsgOnMesh = &PerformCSGOnVertexData;
}

}  // namespace engine::object3d
