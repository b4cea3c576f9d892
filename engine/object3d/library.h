#pragma once
// The object library core: the module's life cycle, the object and mesh
// tables, the number checks every object command calls first, creating,
// finishing and deleting object records, bounds, and the temporary folder.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/module_link_table.h"
#include "engine/object3d/records.h"

namespace engine::object3d {

constexpr int32_t kMaxNumber = 22000000;
constexpr int32_t kMaxEffect = 65535;

// Run-time error codes of the module.
constexpr int32_t kErrorFileMissing = 105;
constexpr int32_t kErrorFileExists = 106;
constexpr int32_t kErrorMeshNumber = 7001;
constexpr int32_t kErrorMeshMissing = 7003;
constexpr int32_t kErrorObjectNumber = 7006;
constexpr int32_t kErrorObjectExists = 7007;
constexpr int32_t kErrorObjectMissing = 7008;
constexpr int32_t kErrorNoFrames = 7018;
constexpr int32_t kErrorLimbNumber = 7021;
constexpr int32_t kErrorLimbMissing = 7023;
constexpr int32_t kErrorEffectNumber = 7721;
constexpr int32_t kErrorEffectMissing = 7722;
constexpr int32_t kErrorEffectExists = 7723;
constexpr int32_t kErrorSetUp = 9706;

// ---- Module entries ----
int32_t Constructor();
void Destructor();
void SetErrorHandler(core::ErrorHandlerState* state);
void PassCoreData(core::CoreData* core);
// 0 tears everything down (every object and numbered mesh deleted); 1 sets up empty.
void ObjectRefreshD3D(int32_t phase);
void FillEntries(core::ModuleLinkTable& links);

// ---- Number checks (true when the command may go on) ----
bool ConfirmObjectInstance(int32_t object);
// The record when ConfirmObjectInstance passes (its errors raised), else null.
ObjectRecord* ConfirmedObjectInstance(int32_t object);
// As above, but an instance passes only while the instance switch is 1 (plain false otherwise).
bool ConfirmObject(int32_t object);
bool ObjectSlotUsed(int32_t object);  // records nothing
bool ConfirmNewObject(int32_t object);  // a slot holding an instance counts as free
bool ConfirmLimb(int32_t object, int32_t limb);
bool ConfirmLimbInstance(int32_t object, int32_t limb);
// The object that owns the limb's frames (an instance's source) with its
// vertices restored, after the checks of ConfirmLimbInstance and a limb
// check against that object; null (error raised) when either fails.
ObjectRecord* LimbSourceObject(int32_t object, int32_t limb);
bool ConfirmMesh(int32_t mesh);
bool ClearMeshNumber(int32_t mesh);  // frees what the slot holds; false only for a bad number
bool ConfirmEffect(int32_t effect);
bool ConfirmNewEffect(int32_t effect);
void SetInstanceSwitch(uint8_t on);

// ---- Tables ----
// The record in the slot, whatever it holds (null when empty).
ObjectRecord* ObjectInSlot(int32_t object);
// Puts a record into the slot (replacing what it held); the table must have room.
void ObjectInSlotStore(int32_t object, std::unique_ptr<ObjectRecord> record);
// The record when ConfirmObject passes, else null.
ObjectRecord* FindObjectRecord(int32_t object);
// Makes room for the number: the logical capacity grows by 50 (or to n + 5),
// the storage only by the objects that exist. False when the number is out of range.
bool GrowObjectTable(int32_t object);
int32_t ObjectTableCapacity();
// Slots of storage the object table holds now (what its memory grows with).
size_t ObjectTableStorage();
int32_t ObjectCount();
// Object numbers in use, in the order in which they were added. The array
// stays valid until the used set or a slot changes (a walk that adds or
// deletes objects copies it first).
const std::vector<int32_t>& UsedObjects();
// The record in each used number's slot, in the same order (null where empty).
const std::vector<ObjectRecord*>& UsedObjectRecords();
// Raised at every change of the used set or of a slot's record: a list built
// from the used objects is still whole while this has not moved.
uint64_t UsedObjectsGeneration();
void AddUsedObject(int32_t object);
MeshRecord* FindMesh(int32_t mesh);
// Stores a mesh under the number (the table takes it); false for a bad number.
bool StoreMesh(int32_t mesh, MeshRecord* record);
int32_t MeshTableCapacity();

// ---- Object records ----
// A new record in the slot with a root frame and an empty mesh on it; the name
// goes into the root frame when given and shorter than 256 characters.
bool CreateObjectRecord(int32_t object, const char* name);
bool CreateEmptyObject(int32_t object, const char* name);
// As CreateEmptyObject, then limbCount - 1 further limbs, each the child of the one before.
bool CreateObjectWithLimbs(int32_t object, const char* name, int32_t limbCount);
// Finishes a new or loaded object: arrays, matrices, kept vertices, bounds,
// placement, collision spheres. On a missing limb array records 7018 and
// frees the record.
bool SetupNewObject(int32_t object, float focusSize);
// Removes and frees the object, its instances and the clones that share its
// animation (their delete callbacks do not run). False when the slot is empty.
bool DeleteObjectCore(int32_t object);
void DeleteObjectRecord(int32_t object);
bool AllocateObjectCustomData(ObjectRecord* record, int32_t size);
// Frees an instance held by the number, so that a new object can take it.
void ReleaseInstanceSlot(int32_t object);

// ---- The static universe ----
// Destroys the universe when there is one.
void ClearUniverse();
// A new universe whose root node has the half sizes x, y, z (the old one destroyed first).
void MakeUniverse(float x, float y, float z);
// The module has a universe (it makes one at its set-up).
bool HasUniverse();

// ---- Bounds ----
void CalculateMeshBounds(MeshRecord* mesh);
bool CalculateObjectBounds(ObjectRecord* record, int32_t mode);
// Position of vertex i (null when the mesh has no position or i is out of range).
const float* MeshVertexPosition(const MeshRecord* mesh, int32_t i);

// ---- Services ----
// Sets the module's temporary folder and returns it: BaseFolder with a trailing
// backslash when set, else the private folder "cvndata\" of the game's user data.
const std::string& MakeTempFolder();
const std::string& TempFolder();
bool ModelFileExists(const char* path);
uint32_t PackNormalColour(const Vec3& normal, float w);
// The device's depth-stencil surface has a stencil format (D15S1, D24S8, D24X4S4); false without a device.
bool StencilAvailable();
// The device offers at least one user clip plane; false without a device.
bool ClipPlanesAvailable();
// Bits per pixel of a Direct3D format (0 for formats without a fixed colour size).
int32_t FormatBits(int32_t format);
void PositionObjectByCollisionCentre(ObjectRecord* record, float x, float y, float z);
float ObjectCollisionCentreX(int32_t object);
float ObjectCollisionCentreY(int32_t object);
float ObjectCollisionCentreZ(int32_t object);

// The core's links (null before PassCoreData).
core::ModuleLinkTable* Links();

}  // namespace engine::object3d
