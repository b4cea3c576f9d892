#pragma once
// The 3D object module's commands. Each command is an implementation (named
// after the command) that checks its numbers and does the work, and an entry
// (the name with Entry behind it) that other modules and the command layer
// call. A command whose number check fails records the check's error code
// (7006 out of range, 7008 no object, 7021 / 7023 limbs), changes nothing and
// returns 0. Commands that change only placement accept instances.
#include <cstdint>

#include "engine/core/module_link_table.h"
#include "engine/object3d/records.h"

namespace engine::object3d {

// The update passes (drawing comes with the render queue).
void Pass1000();
void Pass2000();
void Pass8000();
void Pass10000();
void Pass11000();
void Pass13000();
// Forwarded to the static world's automatic collision steps.
void ApplyAutomaticCollision();
void StoreAutomaticCollisionPositions();

// ---- Loading, deleting, cloning and instancing ----
// 1 when the number holds an object or an instance; 7006 outside the range.
int32_t ObjectExist(int32_t object);
// Runs the delete callbacks, then frees the object with its instances and animation-sharing clones.
void DeleteObject(int32_t object);
// Every existing number from first to last, ascending; nothing when either is 0 or last < first.
void DeleteObjects(int32_t first, int32_t last);
// At most 25 per object, called in order when it is deleted.
void AddObjectDeleteCallback(int32_t object, DeleteCallback callback, int32_t value);
// An independent copy at the source's place.
void CloneObject(int32_t newObject, int32_t sourceObject);
// With shareAnimation 1: the copy reads the source's animation and is deleted with it.
void CloneObjectEx(int32_t newObject, int32_t sourceObject, int32_t shareAnimation);
// Draws the source's meshes with its own placement; deleted with its source.
void InstanceObject(int32_t newObject, int32_t sourceObject);
// Frees a numbered mesh.
void DeleteMesh(int32_t mesh);

// ---- Placing and turning ----
void PositionObject(int32_t object, float x, float y, float z);
// Angles in degrees; leaves free flight.
void RotateObject(int32_t object, float x, float y, float z);
void XRotateObject(int32_t object, float angle);
void YRotateObject(int32_t object, float angle);
void ZRotateObject(int32_t object, float angle);
// Percent; collision radius = radius x the largest.
void ScaleObject(int32_t object, float x, float y, float z);
// Turns the object's z axis towards the point.
void PointObject(int32_t object, float x, float y, float z);
// Along its look vector; keeps the previous position.
void MoveObject(int32_t object, float distance);
void MoveObjectUp(int32_t object, float distance);
void MoveObjectDown(int32_t object, float distance);
void MoveObjectLeft(int32_t object, float distance);
void MoveObjectRight(int32_t object, float distance);
// Free-flight turns about the object's own axes.
void TurnObjectLeft(int32_t object, float angle);
void TurnObjectRight(int32_t object, float angle);
void PitchObjectUp(int32_t object, float angle);
void PitchObjectDown(int32_t object, float angle);
void RollObjectLeft(int32_t object, float angle);
void RollObjectRight(int32_t object, float angle);
// Rotation order for the next rebuild.
void SetObjectRotationXYZ(int32_t object);
void SetObjectRotationZYX(int32_t object);
// Moves the current rotation into the pivot.
void FixObjectPivot(int32_t object);
void SetObjectToObjectOrientation(int32_t object, int32_t other);
void SetObjectToObjectOrientationEx(int32_t object, int32_t other, int32_t withPivot);
// From the current camera: direction vectors, free flight, angles, rotation order (instances too).
void SetObjectToCameraOrientation(int32_t object);
// The current camera's vectors (3 floats) and view matrix (16 floats) into out; out is returned.
float* GetCameraLookVector(float* out);
float* GetCameraPositionVector(float* out);
float* GetCameraUpVector(float* out);
float* GetCameraRightVector(float* out);
float* GetCurrentCameraViewMatrix(float* out);
void SetObjectToLimbOrientation(int32_t object, int32_t other, int32_t limb);
void GlueObjectToLimb(int32_t object, int32_t target, int32_t limb);
// Mode 1: position only; 2: also position 0, 0, 0. A glue that would loop records 7021.
void GlueObjectToLimbEx(int32_t object, int32_t target, int32_t limb, int32_t mode);
// Keeps the object where the glue put it.
void UnglueObject(int32_t object);
// 16 floats row by row; the world matrix is then not rebuilt.
void SetObjectWorldMatrix(int32_t object, const float* matrix);
void CalculateObjectBoundsCmd(int32_t object);

// ---- Reading placement back ----
// A glued object's world position.
float ObjectPositionX(int32_t object);
float ObjectPositionY(int32_t object);
float ObjectPositionZ(int32_t object);
// The three at once, in one lookup (false, and `out` untouched, for no object).
bool ObjectPositionInto(int32_t object, platform::math::Vec3& out);
float ObjectAngleX(int32_t object);
float ObjectAngleY(int32_t object);
float ObjectAngleZ(int32_t object);
// Out = the object's stored position (3 floats), after a rebuild.
void GetObjectPositionVector(int32_t object, const float** out);

// ---- Limbs ----
void OffsetLimb(int32_t object, int32_t limb, float x, float y, float z);
void OffsetLimbEx(int32_t object, int32_t limb, float x, float y, float z, int32_t updateBounds);
void RotateLimb(int32_t object, int32_t limb, float x, float y, float z);
void RotateLimbEx(int32_t object, int32_t limb, float x, float y, float z, int32_t updateBounds);
// Percent.
void ScaleLimb(int32_t object, int32_t limb, float x, float y, float z);
void ScaleLimbEx(int32_t object, int32_t limb, float x, float y, float z, int32_t updateBounds);
float LimbOffsetX(int32_t object, int32_t limb);
float LimbOffsetY(int32_t object, int32_t limb);
float LimbOffsetZ(int32_t object, int32_t limb);
float LimbAngleX(int32_t object, int32_t limb);
float LimbAngleY(int32_t object, int32_t limb);
float LimbAngleZ(int32_t object, int32_t limb);
// Percent.
float LimbScaleX(int32_t object, int32_t limb);
float LimbScaleY(int32_t object, int32_t limb);
float LimbScaleZ(int32_t object, int32_t limb);
// World position; an instance gives its source's limb under its own placement.
float LimbPositionX(int32_t object, int32_t limb);
float LimbPositionY(int32_t object, int32_t limb);
float LimbPositionZ(int32_t object, int32_t limb);
// World angles in degrees.
float LimbDirectionX(int32_t object, int32_t limb);
float LimbDirectionY(int32_t object, int32_t limb);
float LimbDirectionZ(int32_t object, int32_t limb);
// 16 floats; nothing written when the check fails.
void GetLimbWorldMatrix(int32_t object, int32_t limb, float* out);

// ---- Entries: what other modules take by address; each behaves as its command ----
int32_t ObjectExistEntry(int32_t object);
void DeleteObjectEntry(int32_t object);
void DeleteObjectsEntry(int32_t first, int32_t last);
void AddObjectDeleteCallbackEntry(int32_t object, DeleteCallback callback, int32_t value);
void CloneObjectEntry(int32_t newObject, int32_t sourceObject);
void CloneObjectExEntry(int32_t newObject, int32_t sourceObject, int32_t shareAnimation);
void InstanceObjectEntry(int32_t newObject, int32_t sourceObject);
void DeleteMeshEntry(int32_t mesh);
void PositionObjectEntry(int32_t object, float x, float y, float z);
void RotateObjectEntry(int32_t object, float x, float y, float z);
void XRotateObjectEntry(int32_t object, float angle);
void YRotateObjectEntry(int32_t object, float angle);
void ZRotateObjectEntry(int32_t object, float angle);
void ScaleObjectEntry(int32_t object, float x, float y, float z);
void PointObjectEntry(int32_t object, float x, float y, float z);
void MoveObjectEntry(int32_t object, float distance);
void MoveObjectUpEntry(int32_t object, float distance);
void MoveObjectDownEntry(int32_t object, float distance);
void MoveObjectLeftEntry(int32_t object, float distance);
void MoveObjectRightEntry(int32_t object, float distance);
void TurnObjectLeftEntry(int32_t object, float angle);
void TurnObjectRightEntry(int32_t object, float angle);
void PitchObjectUpEntry(int32_t object, float angle);
void PitchObjectDownEntry(int32_t object, float angle);
void RollObjectLeftEntry(int32_t object, float angle);
void RollObjectRightEntry(int32_t object, float angle);
void SetObjectRotationXYZEntry(int32_t object);
void SetObjectRotationZYXEntry(int32_t object);
void FixObjectPivotEntry(int32_t object);
void SetObjectToObjectOrientationEntry(int32_t object, int32_t other);
void SetObjectToObjectOrientationExEntry(int32_t object, int32_t other, int32_t withPivot);
void SetObjectToCameraOrientationEntry(int32_t object);
void SetObjectToLimbOrientationEntry(int32_t object, int32_t other, int32_t limb);
void GlueObjectToLimbEntry(int32_t object, int32_t target, int32_t limb);
void GlueObjectToLimbExEntry(int32_t object, int32_t target, int32_t limb, int32_t mode);
void UnglueObjectEntry(int32_t object);
void SetObjectWorldMatrixEntry(int32_t object, const float* matrix);
void CalculateObjectBoundsCmdEntry(int32_t object);
float ObjectPositionXEntry(int32_t object);
float ObjectPositionYEntry(int32_t object);
float ObjectPositionZEntry(int32_t object);
float ObjectAngleXEntry(int32_t object);
float ObjectAngleYEntry(int32_t object);
float ObjectAngleZEntry(int32_t object);
void GetObjectPositionVectorEntry(int32_t object, const float** out);
void OffsetLimbEntry(int32_t object, int32_t limb, float x, float y, float z);
void OffsetLimbExEntry(int32_t object, int32_t limb, float x, float y, float z, int32_t updateBounds);
void RotateLimbEntry(int32_t object, int32_t limb, float x, float y, float z);
void RotateLimbExEntry(int32_t object, int32_t limb, float x, float y, float z, int32_t updateBounds);
void ScaleLimbEntry(int32_t object, int32_t limb, float x, float y, float z);
void ScaleLimbExEntry(int32_t object, int32_t limb, float x, float y, float z, int32_t updateBounds);
float LimbOffsetXEntry(int32_t object, int32_t limb);
float LimbOffsetYEntry(int32_t object, int32_t limb);
float LimbOffsetZEntry(int32_t object, int32_t limb);
float LimbAngleXEntry(int32_t object, int32_t limb);
float LimbAngleYEntry(int32_t object, int32_t limb);
float LimbAngleZEntry(int32_t object, int32_t limb);
float LimbScaleXEntry(int32_t object, int32_t limb);
float LimbScaleYEntry(int32_t object, int32_t limb);
float LimbScaleZEntry(int32_t object, int32_t limb);
float LimbPositionXEntry(int32_t object, int32_t limb);
float LimbPositionYEntry(int32_t object, int32_t limb);
float LimbPositionZEntry(int32_t object, int32_t limb);
float LimbDirectionXEntry(int32_t object, int32_t limb);
float LimbDirectionYEntry(int32_t object, int32_t limb);
float LimbDirectionZEntry(int32_t object, int32_t limb);
void GetLimbWorldMatrixEntry(int32_t object, int32_t limb, float* out);

}  // namespace engine::object3d
