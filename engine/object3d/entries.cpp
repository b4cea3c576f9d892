// The module's entry table, its update passes and the command entries.
#include "engine/object3d/animation.h"
#include "engine/object3d/appearance.h"
#include "engine/object3d/csg_commands.h"
#include "engine/object3d/device_services.h"
#include "engine/object3d/frame.h"
#include "engine/object3d/library.h"
#include "engine/object3d/mesh_exchange.h"
#include "engine/object3d/limbs.h"
#include "engine/object3d/mesh_rebuild.h"
#include "engine/object3d/shadow_volume.h"
#include "engine/object3d/stencil.h"
#include "engine/object3d/object3d.h"
#include "engine/object3d/object_file.h"
#include "engine/object3d/primitives.h"
#include "engine/object3d/render_queue.h"
#include "engine/object3d/passes.h"
#include "engine/object3d/queries.h"
#include "engine/object3d/vertex_data.h"
#include "engine/object3d/appearance.h"
#include "engine/object3d/vertex_format.h"

namespace engine::object3d {

namespace {
// The wrappers in this block turn a bool into 1 or 0, so that the table deals in plain integers.
int32_t CalculateObjectBoundsEntry(ObjectRecord* record, int32_t mode) {
  return CalculateObjectBounds(record, mode) ? 1 : 0;
}
int32_t SetupNewObjectEntry(int32_t object, float focusSize) { return SetupNewObject(object, focusSize) ? 1 : 0; }
ObjectRecord* LoadObjectFileEntry(const char* path) {
  std::unique_ptr<ObjectRecord> record;
  // On success the caller takes over the record and must free it. On failure the caller gets null,
  // and anything the loader had already put into record is freed when the unique_ptr goes out of
  // scope.
  return LoadObjectFile(path, record) ? record.release() : nullptr;
}
int32_t SaveObjectFileEntry(const char* path, ObjectRecord* record) { return SaveObjectFile(path, record) ? 1 : 0; }
void LoadObjectEntry(const char* file, int32_t object) { LoadObject(file, object); }
}  // namespace

// The services the heightmap terrain binds at its hook-up.
namespace {
int32_t CreateObjectWithLimbsEntry(int32_t object, const char* name, int32_t limbCount) {
  return CreateObjectWithLimbs(object, name, limbCount) ? 1 : 0;
}
// This and the next one are plain forwards with a two-integer signature: the object number first,
// then the image number. Both are int32_t, so the compiler does not notice when they are swapped.
void TextureObjectForTerrain(int32_t object, int32_t image) { TextureObject(object, image); }
void SetDetailMappingOnForTerrain(int32_t object, int32_t image) { SetDetailMappingOn(object, image); }
PlatformMesh* CreateD3DXMeshFromMeshEntry(MeshRecord* mesh, const VertexElement* declaration, int32_t format) {
  // The owning pointer is let go here, so the mesh belongs to the caller of the entry.
  return CreateD3DXMeshFromMesh(mesh, declaration, format).release();
}
int32_t AllocateObjectCustomDataEntry(ObjectRecord* record, int32_t size) {
  return AllocateObjectCustomData(record, size) ? 1 : 0;
}
// Called from FillEntries. CalculateMeshBounds and CopyD3DXMeshToMesh already fit their members
// and are bound directly; the other five go through the wrappers above.
void FillTerrainServiceEntries(core::Object3dEntries& e) {
  e.CreateObjectWithLimbs = &CreateObjectWithLimbsEntry;
  e.TextureObjectEntry = &TextureObjectForTerrain;
  e.SetDetailMappingOnEntry = &SetDetailMappingOnForTerrain;
  e.CalculateMeshBounds = &CalculateMeshBounds;
  e.CreateD3DXMeshFromMesh = &CreateD3DXMeshFromMeshEntry;
  e.CopyD3DXMeshToMesh = &CopyD3DXMeshToMesh;
  e.AllocateObjectCustomData = &AllocateObjectCustomDataEntry;
}
// Takes the number through ConfirmedObjectInstance, whereas ObjectInSlotEntry in FillEntries looks
// at the slot itself.
ObjectRecord* ObjectOrInstanceRecordEntry(int32_t object) { return ConfirmedObjectInstance(object); }
}  // namespace

// The static world's stencil shadow entries.
namespace {
// The return value tells only whether it worked. The volume is a pointer to the caller's own mesh
// pointer and is passed on as it is.
int32_t MakeShadowMeshEntry(MeshRecord* mesh, MeshRecord** volume, int32_t mode) {
  return MakeShadowMesh(mesh, volume, mode) ? 1 : 0;
}
// A member function of the queue does not fit a plain function pointer, so this and the next
// function stand in for it. Queue() is asked at each call and not when the table is filled.
void BeginShadowStatesEntry() { Queue().BeginShadowStates(); }
void DrawShadowVolumesEntry(int32_t limbCount, FrameRecord* const* limbs, MeshRecord* mesh) {
  Queue().DrawShadowVolumes(limbCount, limbs, mesh);
}
}  // namespace

// The passes draw through the render queue; a pass that fails ends its own drawing only.
void Pass1000() { ObjectUpdatePass(); }
// Each numbered pass stands for one drawing or updating function. Nothing here runs them in
// sequence: the order is up to whoever calls the table's entries.
void Pass2000() { ReflectionStencilPass(); }
void Pass8000() { DrawScenePass(); }
void Pass10000() { TransparentPass(); }
void Pass11000() { ShadowQuadPass(); }
void Pass13000() { OverlayPass(); }

void ApplyAutomaticCollision() {
  core::ModuleLinkTable* links = Links();
  // The object table offers this call, but the work is done by the static world. The link table is
  // read at each call, so a world that is linked after FillEntries is still found, and without one
  // the call does nothing.
  if (links && links->world.ApplyAutomaticCollision) links->world.ApplyAutomaticCollision();
}

void StoreAutomaticCollisionPositions() {
  core::ModuleLinkTable* links = Links();
  // Tested apart from ApplyAutomaticCollision: a world that supplies only one of the two still
  // gets that one called.
  if (links && links->world.StoreAutomaticCollisionPositions) links->world.StoreAutomaticCollisionPositions();
}

// Connects the module to the rest of the engine by writing function pointers into its part of the
// link table. The lines here only store addresses and run none of the commands, so filling the
// table before any object or device exists is no problem for them. A member that neither a line
// here nor one of the helpers assigns keeps what the table held before.
void FillEntries(core::ModuleLinkTable& links) {
  auto& e = links.object3d;
  e.Constructor = &Constructor;
  e.Destructor = &Destructor;
  e.SetErrorHandler = &SetErrorHandler;
  e.PassCoreData = &PassCoreData;
  // The function behind an entry may have another name than the member, as here and for
  // GetObjectRecordEntry, so search by the assignment and not by the name.
  e.RefreshD3D = &ObjectRefreshD3D;
  e.Pass1000 = &Pass1000;
  e.Pass2000 = &Pass2000;
  e.Pass8000 = &Pass8000;
  e.Pass10000 = &Pass10000;
  e.Pass11000 = &Pass11000;
  e.Pass13000 = &Pass13000;
  e.ScreenEffect = &ScreenEffectEntry;
  e.ApplyAutomaticCollision = &ApplyAutomaticCollision;
  e.StoreAutomaticCollisionPositions = &StoreAutomaticCollisionPositions;
  e.GetObjectRecordEntry = &FindObjectRecord;
  // The wrapper with a record and a mode, not CalculateObjectBoundsCmdEntry below, which takes an
  // object number and gives no answer.
  e.CalculateObjectBounds = &CalculateObjectBoundsEntry;
  e.SetupNewObject = &SetupNewObjectEntry;
  e.AddObjectDeleteCallback = &AddObjectDeleteCallbackEntry;
  e.ObjectExistEntry = &ObjectExistEntry;
  // The object commands from here to OffsetLimbEntry are bound through their Entry functions, so a
  // command can gain parameters without a change to the table as long as its Entry function keeps
  // its own.
  e.DeleteObjectEntry = &DeleteObjectEntry;
  e.PositionObjectEntry = &PositionObjectEntry;
  e.RotateObjectEntry = &RotateObjectEntry;
  e.ScaleObjectEntry = &ScaleObjectEntry;
  e.YRotateObjectEntry = &YRotateObjectEntry;
  e.PointObjectEntry = &PointObjectEntry;
  e.ObjectPositionXEntry = &ObjectPositionXEntry;
  e.ObjectPositionYEntry = &ObjectPositionYEntry;
  e.ObjectPositionZEntry = &ObjectPositionZEntry;
  e.ObjectAngleXEntry = &ObjectAngleXEntry;
  e.ObjectAngleYEntry = &ObjectAngleYEntry;
  e.ObjectAngleZEntry = &ObjectAngleZEntry;
  e.OffsetLimbEntry = &OffsetLimbEntry;
  e.LoadObjectEntry = &LoadObjectEntry;
  e.LoadObjectFile = &LoadObjectFileEntry;
  e.SaveObjectFile = &SaveObjectFileEntry;
  // The helpers write into the same table. If two of them ever set the same member the later call
  // wins, so their order matters in that case.
  FillMeshEntries(e);
  FillTerrainServiceEntries(e);
  FillAnimationEntries(e);
  // Bound to the command itself with no wrapper between: a change to its parameters changes the
  // type of this pointer, and the table's member must follow.
  e.SetObjectWireframeEntry = &SetObjectWireframe;
  e.SetObjectCullEntry = &SetObjectCull;
  e.GetObjectOrInstanceRecordEntry = &ObjectOrInstanceRecordEntry;
  e.CombineLimbMatrixEntry = &CombineLimbMatrix;
  // The bool is turned into 1 or 0 here, as the named wrappers above do it, but in a lambda
  // without captures, which still converts to a plain function pointer.
  e.ConvertStripToTriangleListEntry = [](MeshRecord* mesh) -> int32_t { return ConvertStripToTriangleList(mesh) ? 1 : 0; };
  // The queue is looked up when the entry is called, not now, so filling the table does not touch
  // it.
  e.CheckMeshChangesEntry = [](ObjectRecord* record) { Queue().CheckMeshChanges(record); };
  e.UsedObjectsEntry = &UsedObjects;
  e.UsedObjectRecordsEntry = &UsedObjectRecords;
  e.ObjectInSlotEntry = [](int32_t object) -> ObjectRecord* {
    // Zero, a negative number and an unused slot all give null. The sign is tested first, so the
    // slot functions are never asked about a number below 1. ConfirmObject is not used, so a miss
    // here does not record an error the way a command does, and callers can use this entry to
    // probe.
    return object > 0 && ObjectSlotUsed(object) ? ObjectInSlot(object) : nullptr;
  };
  e.UpdateLimbWorldDataEntry = &UpdateLimbWorldData;
  e.UpdateObjectDirectionVectorsEntry = &UpdateObjectDirectionVectors;
  e.AddLimbEntry = &AddLimbEntry;
  e.RemoveLimbEntry = &RemoveLimbEntry;
  e.LinkLimbEntry = &LinkLimbEntry;
  e.ChangeLimbMeshEntry = &ChangeLimbMeshEntry;
  e.TextureLimbEntry = &TextureLimbEntry;
  e.ListObjectLimbsEntry = &ListObjectLimbsEntry;
  e.MeshExistEntry = &MeshExistEntry;
  e.MakeMeshFromObjectEntry = &MakeMeshFromObjectEntry;
  e.MakeMeshFromObjectExEntry = &MakeMeshFromObjectExEntry;
  e.MakeReducedMeshEntry = &MakeReducedMeshEntry;
  e.MakeMeshVoxelGridEntry = &MakeMeshVoxelGridEntry;
  e.DeleteMeshEntry = &DeleteMeshEntry;
  // Not the same as MakeMeshVoxelGridEntry two lines up: the two members are bound to different
  // functions, so one cannot stand in for the other.
  e.BuildMeshVoxelGrid = &BuildMeshVoxelGridEntry;
  e.BuildMeshCellGrid = &BuildMeshCellGridEntry;
  e.BakeBonesIntoMeshIfAny = &BakeBonesIntoMeshIfAny;
  e.CopyFrameTree = &CopyFrameTreeEntry;
  e.MakeObjectFromWholeLimbEntry = &MakeObjectFromWholeLimbEntry;
  e.UnglueAllObjectsEntry = &UnglueAllObjectsEntry;
  // Three of the four shadow entries go through the wrappers above; EndShadowStates already fits
  // its member and is bound directly.
  e.MakeShadowMesh = &MakeShadowMeshEntry;
  e.BeginShadowStates = &BeginShadowStatesEntry;
  e.DrawShadowVolumes = &DrawShadowVolumesEntry;
  e.EndShadowStates = &EndShadowStates;
  FillQueryEntries(e);
  FillVertexDataEntries(e);
  FillMeshExchangeEntries(e);
  FillDeviceServiceEntries(e);
  // Adds a single entry for all the mesh boolean commands. The caller picks one by its operation
  // number, so the four named commands have no members of their own.
  FillCsgEntries(e);
}

// ---- Command entries: each passes its arguments on unchanged ----

int32_t ObjectExistEntry(int32_t object) { return ObjectExist(object); }
void DeleteObjectEntry(int32_t object) { DeleteObject(object); }
void DeleteObjectsEntry(int32_t first, int32_t last) { DeleteObjects(first, last); }
// The callback and its value go on together and are neither called nor looked at here.
void AddObjectDeleteCallbackEntry(int32_t object, DeleteCallback callback, int32_t value) { AddObjectDeleteCallback(object, callback, value); }
void CloneObjectEntry(int32_t newObject, int32_t sourceObject) { CloneObject(newObject, sourceObject); }
// shareAnimation stays an integer up to the command, which alone decides what values other than 0
// and 1 do.
void CloneObjectExEntry(int32_t newObject, int32_t sourceObject, int32_t shareAnimation) { CloneObjectEx(newObject, sourceObject, shareAnimation); }
void InstanceObjectEntry(int32_t newObject, int32_t sourceObject) { InstanceObject(newObject, sourceObject); }
void DeleteMeshEntry(int32_t mesh) { DeleteMesh(mesh); }
void PositionObjectEntry(int32_t object, float x, float y, float z) { PositionObject(object, x, y, z); }
void RotateObjectEntry(int32_t object, float x, float y, float z) { RotateObject(object, x, y, z); }
void XRotateObjectEntry(int32_t object, float angle) { XRotateObject(object, angle); }
void YRotateObjectEntry(int32_t object, float angle) { YRotateObject(object, angle); }
void ZRotateObjectEntry(int32_t object, float angle) { ZRotateObject(object, angle); }
void ScaleObjectEntry(int32_t object, float x, float y, float z) { ScaleObject(object, x, y, z); }
void PointObjectEntry(int32_t object, float x, float y, float z) { PointObject(object, x, y, z); }
void MoveObjectEntry(int32_t object, float distance) { MoveObject(object, distance); }
// Up, down, left and right each have their own command. No sign is changed here, so a negative
// distance reaches the command as negative.
void MoveObjectUpEntry(int32_t object, float distance) { MoveObjectUp(object, distance); }
void MoveObjectDownEntry(int32_t object, float distance) { MoveObjectDown(object, distance); }
void MoveObjectLeftEntry(int32_t object, float distance) { MoveObjectLeft(object, distance); }
void MoveObjectRightEntry(int32_t object, float distance) { MoveObjectRight(object, distance); }
// The angle is passed on as given, with no conversion of its unit and no wrapping into a full
// turn.
void TurnObjectLeftEntry(int32_t object, float angle) { TurnObjectLeft(object, angle); }
void TurnObjectRightEntry(int32_t object, float angle) { TurnObjectRight(object, angle); }
void PitchObjectUpEntry(int32_t object, float angle) { PitchObjectUp(object, angle); }
void PitchObjectDownEntry(int32_t object, float angle) { PitchObjectDown(object, angle); }
void RollObjectLeftEntry(int32_t object, float angle) { RollObjectLeft(object, angle); }
void RollObjectRightEntry(int32_t object, float angle) { RollObjectRight(object, angle); }
void SetObjectRotationXYZEntry(int32_t object) { SetObjectRotationXYZ(object); }
void SetObjectRotationZYXEntry(int32_t object) { SetObjectRotationZYX(object); }
void FixObjectPivotEntry(int32_t object) { FixObjectPivot(object); }
void SetObjectToObjectOrientationEntry(int32_t object, int32_t other) { SetObjectToObjectOrientation(object, other); }
void SetObjectToCameraOrientationEntry(int32_t object) { SetObjectToCameraOrientation(object); }
// Adds withPivot to the form above, which takes just the two objects. The first number is the
// object being set, the second the one it is set to.
void SetObjectToObjectOrientationExEntry(int32_t object, int32_t other, int32_t withPivot) { SetObjectToObjectOrientationEx(object, other, withPivot); }
void SetObjectToLimbOrientationEntry(int32_t object, int32_t other, int32_t limb) { SetObjectToLimbOrientation(object, other, limb); }
void GlueObjectToLimbEntry(int32_t object, int32_t target, int32_t limb) { GlueObjectToLimb(object, target, limb); }
// The form with a mode; GlueObjectToLimbEntry leaves that choice to its own command.
void GlueObjectToLimbExEntry(int32_t object, int32_t target, int32_t limb, int32_t mode) { GlueObjectToLimbEx(object, target, limb, mode); }
void UnglueObjectEntry(int32_t object) { UnglueObject(object); }
// Only the address crosses here, with no length beside it: how many floats are read is up to
// SetObjectWorldMatrix, so the caller has to supply a full matrix.
void SetObjectWorldMatrixEntry(int32_t object, const float* matrix) { SetObjectWorldMatrix(object, matrix); }
void CalculateObjectBoundsCmdEntry(int32_t object) { CalculateObjectBoundsCmd(object); }
// One coordinate per call, so a whole position takes three calls. If the object moves between
// them, the parts belong to different positions.
float ObjectPositionXEntry(int32_t object) { return ObjectPositionX(object); }
float ObjectPositionYEntry(int32_t object) { return ObjectPositionY(object); }
float ObjectPositionZEntry(int32_t object) { return ObjectPositionZ(object); }
float ObjectAngleXEntry(int32_t object) { return ObjectAngleX(object); }
float ObjectAngleYEntry(int32_t object) { return ObjectAngleY(object); }
float ObjectAngleZEntry(int32_t object) { return ObjectAngleZ(object); }
// What comes back through out is the address of floats and not a copy of them, and they are const
// to the caller. For values of one's own, use the three calls above.
void GetObjectPositionVectorEntry(int32_t object, const float** out) { GetObjectPositionVector(object, out); }
void OffsetLimbEntry(int32_t object, int32_t limb, float x, float y, float z) { OffsetLimb(object, limb, x, y, z); }
// The Ex forms for limbs add updateBounds as a last argument. The plain forms do not pass a
// default from here; what happens to the bounds is then up to the plain command.
void OffsetLimbExEntry(int32_t object, int32_t limb, float x, float y, float z, int32_t updateBounds) { OffsetLimbEx(object, limb, x, y, z, updateBounds); }
void RotateLimbEntry(int32_t object, int32_t limb, float x, float y, float z) { RotateLimb(object, limb, x, y, z); }
void RotateLimbExEntry(int32_t object, int32_t limb, float x, float y, float z, int32_t updateBounds) { RotateLimbEx(object, limb, x, y, z, updateBounds); }
void ScaleLimbEntry(int32_t object, int32_t limb, float x, float y, float z) { ScaleLimb(object, limb, x, y, z); }
void ScaleLimbExEntry(int32_t object, int32_t limb, float x, float y, float z, int32_t updateBounds) { ScaleLimbEx(object, limb, x, y, z, updateBounds); }
// Limbs are addressed by object number and then limb number. Both are int32_t, so a swapped pair
// compiles without a warning and asks about another limb.
float LimbOffsetXEntry(int32_t object, int32_t limb) { return LimbOffsetX(object, limb); }
float LimbOffsetYEntry(int32_t object, int32_t limb) { return LimbOffsetY(object, limb); }
float LimbOffsetZEntry(int32_t object, int32_t limb) { return LimbOffsetZ(object, limb); }
float LimbAngleXEntry(int32_t object, int32_t limb) { return LimbAngleX(object, limb); }
float LimbAngleYEntry(int32_t object, int32_t limb) { return LimbAngleY(object, limb); }
float LimbAngleZEntry(int32_t object, int32_t limb) { return LimbAngleZ(object, limb); }
float LimbScaleXEntry(int32_t object, int32_t limb) { return LimbScaleX(object, limb); }
float LimbScaleYEntry(int32_t object, int32_t limb) { return LimbScaleY(object, limb); }
float LimbScaleZEntry(int32_t object, int32_t limb) { return LimbScaleZ(object, limb); }
// Offset and position are separate commands with separate answers, so keep each of these entries
// on the command of the same name.
float LimbPositionXEntry(int32_t object, int32_t limb) { return LimbPositionX(object, limb); }
float LimbPositionYEntry(int32_t object, int32_t limb) { return LimbPositionY(object, limb); }
float LimbPositionZEntry(int32_t object, int32_t limb) { return LimbPositionZ(object, limb); }
float LimbDirectionXEntry(int32_t object, int32_t limb) { return LimbDirectionX(object, limb); }
float LimbDirectionYEntry(int32_t object, int32_t limb) { return LimbDirectionY(object, limb); }
float LimbDirectionZEntry(int32_t object, int32_t limb) { return LimbDirectionZ(object, limb); }
// Unlike GetObjectPositionVectorEntry this takes a plain float pointer: the caller brings the
// storage, which must have room for the whole matrix.
void GetLimbWorldMatrixEntry(int32_t object, int32_t limb, float* out) { GetLimbWorldMatrix(object, limb, out); }

}  // namespace engine::object3d
