#pragma once
#include <cstdint>
#include <memory>
#include <string>

#include "engine/collision/collision_math.h"
#include "engine/collision/face.h"
#include "engine/collision/shapes.h"

// The collision library's records, groups, queries and contact tests, and the
// commands built on them. Object numbers run from 1 to 65534, groups from 0
// (no group) to 299. Every command with a start check reports "QC_Start must
// be called before any other collision commands" and does nothing before the
// library is started. Runs on the caller's thread.
namespace engine::collision {

inline constexpr int32_t kMaxCollisionObject = 65534;
inline constexpr int32_t kCollisionGroups = 300;

// One 3D object's collision data.
struct CollisionRecord {
  Vector3 position;
  Vector3 angles;  // degrees about x, y, z
  float uniformScale = 1.0f;
  Vector3 ratios{1.0f, 1.0f, 1.0f};  // current size over set-up size, per axis
  Vector3 halfExtents;
  uint16_t enabled = 0;
  uint16_t type = 0;  // 0 polygons, 1 sphere, 2 box, 4 tree
  int32_t faceCount = 0;
  int32_t objectNumber = 0;
  int32_t boundsObject = 0;
  int32_t group = 0;
  uint8_t scaling = 0;
  std::unique_ptr<CollisionObject> shape;  // none on a new record or after a refused file
  // The all-objects list and the group list run newest first through next and
  // nextInGroup; the back links let a record leave either list at once.
  CollisionRecord* next = nullptr;
  CollisionRecord* nextInGroup = nullptr;
  CollisionRecord* previous = nullptr;
  CollisionRecord* previousInGroup = nullptr;
  uint8_t inGroupList = 0;
  uint8_t watched = 0;  // a change to it advances the watch count
  // The angles the two matrices below were last made from (set by
  // UpdateRecordMatrices): an update at the same angles keeps them.
  uint8_t matricesMade = 0;
  Vector3 matrixAngles;
  CollisionMatrix worldToLocal;  // transpose of localToWorld
  CollisionMatrix localToWorld;  // Rz . Ry . Rx
};

// ---- library state ----
void Start();
bool Started();
// The start check: false (after the report) before Start.
bool CheckStarted();
int32_t GetObjectTestCount();  // returns and resets
int32_t GetRayCastCount();     // returns and resets
// The head of the all-objects list (newest record) and of a group's list (1..299).
CollisionRecord* FirstCollisionRecord();
CollisionRecord* FirstInGroup(int32_t group);
// Fills the services from the 3D object engine's entries (what Start does).
void FillEngineServicesFromObjects();

// ---- watched records ----
// A caller that keeps its own copy of some records' bounds (a broad phase)
// watches them: every change to a watched record (placement, scaling, enable
// state, a new set-up, removal), the making of any record and a start
// advance the watch count, so the copy is current while the count stays.
// WatchRecord is false (nothing watched) without a record.
bool WatchRecord(int32_t object);
uint64_t WatchCount();
// The sphere the contact test checks first: the record's position and its
// shape's origin radius times its scale. False without a record or a shape
// (such a record touches nothing).
bool RecordBoundingSphere(int32_t object, Vector3& centre, float& radius);

// ---- records ----
// 0 made, 1 number outside 1..65534 (nothing made), 2 group outside 0..299
// (made with group 0, in no group list).
int32_t CreateCollisionRecord(int32_t object, int32_t group);
CollisionRecord* FindCollisionRecord(int32_t object);
// 0 removed, 1 no records at all, 2 number outside 1..65534, 3 no record,
// 4 not found in its group list (released all the same).
int32_t DeleteCollisionRecord(int32_t object);
void BuildCollisionRecord(CollisionRecord& record, FaceList faces, int32_t faceCount, int32_t object, int32_t type,
                          int32_t group, int32_t facesPerLeaf);
void UpdateRecordMatrices(CollisionRecord& record);
void SetScaleRatios(CollisionRecord& record, float x, float y, float z);
// Faces of a set of limb meshes, numbered over all of them from 0; tree
// selects TreeFace. Returns the number of faces made.
int32_t FacesFromLimbMeshes(const std::vector<CollisionLimbMesh>& meshes, bool tree, FaceList& faces);

// ---- commands ----
void SetupObject(int32_t object, int32_t group, int32_t type);
void SetupComplexObject(int32_t object, int32_t group, int32_t facesPerLeaf);
void SetupTerrainCollision();
void UpdateObject(int32_t object);
void SetObjectScaling(int32_t object);
void EnableObject(int32_t object);
void DisableObject(int32_t object);
int32_t ObjectEnabled(int32_t object);
void DrawObjectBounds(int32_t object);
void HideObjectBounds(int32_t object);
void RemoveObject(int32_t object);
void SaveObject(int32_t object, const std::string& fileName);
void LoadObject(int32_t object, int32_t group, const std::string& fileName);

// ---- file side of a record ----
// Writes a record with a shape; a record without one is passed over (false).
bool SaveCollisionRecord(const CollisionRecord& record, const std::string& fileName);
// Reads and checks the whole file, then gives the record the type, face count
// and shape read. A refused file is reported and leaves the record as it was.
bool LoadCollisionRecord(CollisionRecord& record, const std::string& fileName, int32_t object, int32_t group);

// ---- queries ----
uint8_t IntersectRecordRay(CollisionRecord& record, const Vector3& start, const Vector3& segment, float length,
                           const Vector3& direction, CollisionResultList& list);
uint8_t IntersectRecordSweptSphere(CollisionRecord& record, const Vector3& start, const Vector3& segment,
                                   float length, const Vector3& direction, float radius, CollisionResultList& list);
uint8_t SweepObjects(int32_t object, const Vector3& start, const Vector3& segment, float radius, int32_t ignore);
uint8_t SweepGroup(int32_t group, const Vector3& start, const Vector3& segment, float radius, int32_t ignore);

int32_t RayCast(int32_t object, float x1, float y1, float z1, float x2, float y2, float z2, int32_t ignore);
float RayCastDistance(int32_t object, float x1, float y1, float z1, float x2, float y2, float z2);
int32_t RayCastGroup(int32_t group, float x1, float y1, float z1, float x2, float y2, float z2, int32_t ignore);
int32_t RayCastAll(int32_t object, float x1, float y1, float z1, float x2, float y2, float z2, int32_t ignore);
int32_t RayCastGroupAll(int32_t group, float x1, float y1, float z1, float x2, float y2, float z2, int32_t ignore);
int32_t SphereCast(int32_t object, float x1, float y1, float z1, float x2, float y2, float z2, float radius,
                   int32_t ignore);
int32_t SphereCastGroup(int32_t group, float x1, float y1, float z1, float x2, float y2, float z2, float radius,
                        int32_t ignore);
int32_t SphereSlide(int32_t object, float x1, float y1, float z1, float x2, float y2, float z2, float radius,
                    int32_t ignore);
int32_t SphereSlideGroup(int32_t group, float x1, float y1, float z1, float x2, float y2, float z2, float radius,
                         int32_t ignore);

// ---- contact tests ----
uint8_t TestRecordPair(const CollisionRecord& a, const CollisionRecord& b);
// Maps a point of x's shape into y's shape space.
CollisionMatrix RelativeTransform(const CollisionRecord& x, const CollisionRecord& y, bool scale, bool unscale);
int32_t ObjectCollision(int32_t object, int32_t other);
int32_t GroupCollision(int32_t object, int32_t group);

}  // namespace engine::collision
