#pragma once
// Object and limb matrices, the limb tree's walks and edits, and the view
// frustum's plane sets with their point, sphere, box and triangle tests.
#include <cstdint>

#include "engine/object3d/records.h"

namespace engine::object3d {

using platform::math::Plane;

constexpr float kDegreesToRadians = 0.017453292f;
constexpr float kRadiansToDegrees = 57.295776f;

// ---- Object matrices ----
// The object's rotation: the free-flight matrix in free flight, else made from
// the angles in the rotation order (0: X x Y x Z; 1: Z x Y x X).
Mat4 ObjectRotation(const ObjectTransform& t);
// The rotation from the angles alone, whatever the free-flight flag.
Mat4 RotationFromAngles(const ObjectTransform& t);
// Scale x (pivot x) rotation x translation, times the parent limb's world
// matrix when glued and a limb is given. Does nothing for a fixed world matrix.
void CalculateObjectWorldMatrix(ObjectRecord* record, FrameRecord* parentLimb);
// Limb world matrix = model x object world (the object world alone for a skinned mesh).
void CombineLimbMatrix(ObjectRecord* record, FrameRecord* limb, const MeshRecord* mesh);
// The object's world matrix's stamp (never 0): the same while the matrix
// keeps its bits, another after any change to it.
uint64_t ObjectWorldStamp(const ObjectRecord* record);
// CombineLimbMatrix, skipped when the limb keeps work (its kept record) and
// its world matrix was combined under this stamp (the object's, from
// ObjectWorldStamp) with its model matrix unchanged since: a terrain's
// patches keep theirs from frame to frame.
void CombineKeptLimbMatrix(ObjectRecord* record, FrameRecord* limb, const MeshRecord* mesh, uint64_t stamp);
// Resolves the glue chain from its top, then builds the object's world matrix.
// A glue object that no longer exists unglues the object.
void UpdateObjectWorldMatrix(ObjectRecord* record);
void SetObjectFreeFlight(ObjectRecord* record, bool on);
void UpdateObjectDirectionVectors(ObjectRecord* record);
Vec3 AnglesFromMatrix(const Mat4& m);
// Brought into 0 <= angle < 360 by at most 100 turns; 0 when that is not enough.
float WrapDegrees(float angle);
Vec3 CalculateAnglesToPoint(const Vec3& from, const Vec3& to);
// True when gluing `object` to `target` would make the glue chain come back to `object`.
bool GlueWouldLoop(int32_t object, int32_t target);

// ---- Limbs ----
int32_t CountLimbs(const FrameRecord* limb);
int32_t CountMeshLimbs(const FrameRecord* limb);
bool BuildObjectArrays(ObjectRecord* record);
bool SetupObjectMatrices(ObjectRecord* record);
FrameRecord* FindLimbByName(const char* name, FrameRecord* limb);
void BuildLimbUserMatrix(FrameRecord* limb);
void SetLimbOffset(FrameRecord* limb, float x, float y, float z);
void SetLimbRotation(FrameRecord* limb, float x, float y, float z);
void SetLimbScale(FrameRecord* limb, float x, float y, float z);
// Local = user x file; a limb without a user matrix (no offset, turn or
// scale of its own) holds the file matrix's very value.
void ResetLimbLocalMatrix(FrameRecord* limb);
void ResetLimbLocalMatrices(FrameRecord* limb);
void UpdateLimbModelMatrices(FrameRecord* limb, const Mat4& parent);
// The two above in one walk over the limbs, each limb's local matrix set
// again just before its model matrix: what they give one after the other,
// with no animation to pose the limbs between them.
void ResetAndUpdateLimbMatrices(FrameRecord* limb, const Mat4& parent);
void UpdateLimbWorldData(ObjectRecord* record, FrameRecord* limb);
// The limb's world position and angles (degrees) as its world matrix holds
// them now (UpdateLimbWorldData brings the matrix up to date).
Vec3 LimbWorldPosition(const FrameRecord& limb);
Vec3 LimbWorldAngles(const FrameRecord& limb);
void LinkLimbAsChild(FrameRecord* parent, FrameRecord* limb);
void UnlinkLimb(FrameRecord* limb);
void ReparentLimb(ObjectRecord* record, FrameRecord* limb, FrameRecord* newParent);
FrameRecord* AddLimbWithMesh(ObjectRecord* record, MeshRecord* mesh, const char* name);
FrameRecord* AppendLimbMesh(ObjectRecord* record, MeshRecord* mesh, const char* name);
void DeleteLimb(ObjectRecord* record, FrameRecord* limb);
bool ReplaceLimbMesh(FrameRecord* limb, MeshRecord* mesh);

// ---- Frustum ----
constexpr int32_t kFrustumSets = 64;
enum FrustumPlane : int32_t { kNear = 0, kFar, kLeft, kRight, kTop, kBottom };
struct FrustumSet {
  Plane planes[6];
  Vec3 points[6];
};
// Set 0 is the current camera's; the static world's portals use 1 upward.
FrustumSet& FrustumPlaneSet(int32_t set);
// Set 0 from the device's view and projection; false without a device.
// Deferred (a frame nobody looks at): the matrices are only noted, and set 0
// is made from them when the planes are first looked at.
bool UpdateCameraFrustum(float farOverride, bool deferred = false);
// Set 0 from given view and projection matrices (what UpdateCameraFrustum reads from the device).
void SetCameraFrustum(const Mat4& view, const Mat4& projection, float farOverride);
void SetFrustumPlanesFromCorners(int32_t set, const Vec3& eye, const Vec3& c1, const Vec3& c2,
                                 const Vec3& c3, const Vec3& c4, bool flag);
bool IsPointInFrustum(float x, float y, float z);
bool IsPointInFrustumSides(int32_t set, const Vec3& point);
bool IsCubeInFrustum(float x, float y, float z, float halfSize);
// Every set, 0 included, counts all eight corners: a box wholly behind one plane is outside.
bool IsBoxInFrustum(int32_t set, float x, float y, float z, float hx, float hy, float hz);
bool IsSphereInFrustum(float x, float y, float z, float radius);
// The least value of the point on the camera frustum's planes: a sphere of
// radius r about it is outside the frustum, as IsSphereInFrustum tells, when
// this is below -(1.25 r) (below 0 for the point itself).
float FrustumLeastPlaneValue(float x, float y, float z);
// The camera frustum's stamp: the same while its planes keep their bits, a
// new one after any change to them.
uint64_t CameraFrustumStamp();
bool IsSphereInFrustumSets(int32_t lastSet, float x, float y, float z, float radius);
bool IsTriangleInFrustum(const Plane* planes, const Vec3& a, const Vec3& b, const Vec3& c);

}  // namespace engine::object3d
