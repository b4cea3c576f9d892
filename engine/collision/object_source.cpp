// The collision library's view of the 3D object engine: everything it reads
// from objects and does to them goes through the object module's entries.
#include <utility>
#include <vector>

#include "engine/collision/library.h"
#include "engine/core/core_data.h"
#include "engine/core/module_link_table.h"
#include "engine/object3d/records.h"

namespace engine::collision {

namespace {

// Meshes of this primitive type are converted in LimbMeshes before their vertex and index counts
// are read.
constexpr int32_t kTriangleStripType = 5;

// The table the running engine hands its modules, else the core's own.
core::Object3dEntries* Objects() {
  // Looked up afresh on each call, so a table linked in later is picked up. The result is null
  // when neither source has one, and callers must test for that.
  core::CoreData* core = core::GetCoreData();
  core::ModuleLinkTable* links = core && core->Links ? core->Links : core::GetModuleLinkTable();
  return links ? &links->object3d : nullptr;
}

// Instances take part in collision as their own objects, so their records count too.
object3d::ObjectRecord* RecordOf(int32_t object) {
  // The entry that covers instances is preferred; the plain object entry is used only when that
  // one is unset. Null means no table, no entry or no record, and callers treat these alike.
  core::Object3dEntries* objects = Objects();
  if (!objects) return nullptr;
  if (objects->GetObjectOrInstanceRecordEntry) return objects->GetObjectOrInstanceRecordEntry(object);
  return objects->GetObjectRecordEntry ? objects->GetObjectRecordEntry(object) : nullptr;
}

// Returns 0 and leaves the placement untouched when the object has no record, otherwise 1.
int32_t Placement(int32_t object, CollisionObjectPlacement* placement) {
  object3d::ObjectRecord* record = RecordOf(object);
  if (!record) return 0;
  const object3d::ObjectTransform& t = record->transform;
  placement->position = {t.position.x, t.position.y, t.position.z};
  placement->angles = {t.angles.x, t.angles.y, t.angles.z};
  const auto& b = record->bounds;
  // The size is the unscaled box extent times the scale on each axis: a box from -2 to 3 in x at
  // scale 2 gives 10.
  placement->scaledSize = {(b.boxMax.x - b.boxMin.x) * t.scale.x, (b.boxMax.y - b.boxMin.y) * t.scale.y,
                           (b.boxMax.z - b.boxMin.z) * t.scale.z};
  return 1;
}

// Appends one view per usable limb without clearing the list. The views point into the meshes' own
// vertex and index storage, so they hold only while those buffers stay unchanged. A result of 1
// means the record was found, even if no limb had a mesh.
int32_t LimbMeshes(int32_t object, std::vector<CollisionLimbMesh>* meshes) {
  object3d::ObjectRecord* record = RecordOf(object);
  if (!record) return 0;
  // Needs no null test: RecordOf has just found a record through the same table.
  core::Object3dEntries* objects = Objects();
  // Placing the object where it stands has the engine rebuild its world matrix.
  if (objects->PositionObjectEntry) {
    const auto& p = record->transform.position;
    objects->PositionObjectEntry(object, p.x, p.y, p.z);
  }
  // An instance takes its limbs from its source object, while the placing above used the
  // instance's own position.
  object3d::ObjectRecord* source = record->instanceSource ? record->instanceSource : record;
  for (object3d::FrameRecord* limb : source->limbs) {
    if (!limb || !limb->mesh) continue;
    object3d::MeshRecord* mesh = limb->mesh;
    // The conversion works on the object's own mesh, not a copy, so it must come before the counts
    // and data pointers are taken below.
    if (mesh->primitiveType == kTriangleStripType && objects->ConvertMeshToUnindexed) {
      objects->ConvertMeshToUnindexed(mesh);
    }
    if (mesh->vertexCount <= 0) continue;
    CollisionLimbMesh view;
    view.vertices = std::as_const(mesh->vertices).data();
    view.vertexBytes = mesh->vertices.size();
    view.vertexCount = mesh->vertexCount;
    view.vertexSize = mesh->vertexSize;
    if (!mesh->indices.empty() && mesh->indexCount > 0) {
      view.indices = mesh->indices.data();
      // Takes the smaller of the stated count and the stored one, so a count of 36 over 30 stored
      // indices gives 30 and readers stay inside the buffer.
      view.indexCount = mesh->indexCount < static_cast<int32_t>(mesh->indices.size())
                            ? mesh->indexCount
                            : static_cast<int32_t>(mesh->indices.size());
    }
    // The matrix is copied by value, unlike the vertices and indices.
    const float* m = limb->fileMatrix.Get().Data();
    for (int i = 0; i < 16; ++i) view.transform[i] = m[i];
    meshes->push_back(view);
  }
  return 1;
}

}  // namespace

void FillEngineServicesFromObjects() {
  CollisionEngineServices& services = EngineServices();
  // These two adapters are set before the table is tested, so they are in place even without one;
  // they look the table up themselves when called.
  services.ObjectPlacement = &Placement;
  services.ObjectLimbMeshes = &LimbMeshes;
  core::Object3dEntries* objects = Objects();
  if (!objects) return;
  // The entries from here on are copied as they stand now, unset ones included, so a later change
  // to the table shows only after another call.
  services.MakeObjectSphere = objects->MakeObjectSphereEntry;
  services.MakeObjectBox = objects->MakeObjectBoxEntry;
  services.OffsetLimb = objects->OffsetLimbEntry;
  services.ObjectExist = objects->ObjectExistEntry;
  services.DeleteObject = objects->DeleteObjectEntry;
  services.PositionObject = objects->PositionObjectEntry;
  services.RotateObject = objects->RotateObjectEntry;
  services.ScaleObject = objects->ScaleObjectEntry;
  services.MakeObjectFromMesh = objects->MakeObjectFromMeshEntry;
  services.SetObjectWireframe = objects->SetObjectWireframeEntry;
  services.SetObjectCull = objects->SetObjectCullEntry;
  // The mesh round trip of the bounds display.
  services.MeshExist = objects->MeshExistEntry;
  services.MakeMeshFromObject = objects->MakeMeshFromObjectEntry;
  services.AddLimb = objects->AddLimbEntry;
  services.DeleteMesh = objects->DeleteMeshEntry;
}

}  // namespace engine::collision
