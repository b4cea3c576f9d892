#pragma once
// The 3D object commands the game calls. Each passes its arguments unchanged
// to the module's entry (engine/object3d/object3d.h describes the checks,
// the error codes and what each command returns when a check fails).
#include <cstdint>

#include "engine/object3d/records.h"

// ---- Loading, deleting, cloning and instancing ----
int32_t ObjectExist(int32_t object);
void DeleteObject(int32_t object);
void DeleteObjects(int32_t first, int32_t last);
void AddObjectDeleteCallback(int32_t object, engine::object3d::DeleteCallback callback, int32_t value);
void CloneObject(int32_t newObject, int32_t sourceObject);
void CloneObjectEx(int32_t newObject, int32_t sourceObject, int32_t shareAnimation);
void InstanceObject(int32_t newObject, int32_t sourceObject);
void DeleteMesh(int32_t mesh);

// ---- Placing and turning ----
void PositionObject(int32_t object, float x, float y, float z);
void RotateObject(int32_t object, float x, float y, float z);
void XRotateObject(int32_t object, float angle);
void YRotateObject(int32_t object, float angle);
void ZRotateObject(int32_t object, float angle);
void ScaleObject(int32_t object, float x, float y, float z);
void PointObject(int32_t object, float x, float y, float z);
void MoveObject(int32_t object, float distance);
void MoveObjectUp(int32_t object, float distance);
void MoveObjectDown(int32_t object, float distance);
void MoveObjectLeft(int32_t object, float distance);
void MoveObjectRight(int32_t object, float distance);
void TurnObjectLeft(int32_t object, float angle);
void TurnObjectRight(int32_t object, float angle);
void PitchObjectUp(int32_t object, float angle);
void PitchObjectDown(int32_t object, float angle);
void RollObjectLeft(int32_t object, float angle);
void RollObjectRight(int32_t object, float angle);
void SetObjectRotationXYZ(int32_t object);
void SetObjectRotationZYX(int32_t object);
void FixObjectPivot(int32_t object);
void SetObjectToObjectOrientation(int32_t object, int32_t other);
void SetObjectToObjectOrientationEx(int32_t object, int32_t other, int32_t withPivot);
void SetObjectToLimbOrientation(int32_t object, int32_t other, int32_t limb);
void GlueObjectToLimb(int32_t object, int32_t target, int32_t limb);
void GlueObjectToLimbEx(int32_t object, int32_t target, int32_t limb, int32_t mode);
void UnglueObject(int32_t object);
void SetObjectWorldMatrix(int32_t object, const float* matrix);
void CalculateObjectBoundsCmd(int32_t object);

// ---- Reading placement back ----
float ObjectPositionX(int32_t object);
float ObjectPositionY(int32_t object);
float ObjectPositionZ(int32_t object);
float ObjectAngleX(int32_t object);
float ObjectAngleY(int32_t object);
float ObjectAngleZ(int32_t object);
void GetObjectPositionVector(int32_t object, const float** out);

// ---- Limbs ----
void OffsetLimb(int32_t object, int32_t limb, float x, float y, float z);
void OffsetLimbEx(int32_t object, int32_t limb, float x, float y, float z, int32_t updateBounds);
void RotateLimb(int32_t object, int32_t limb, float x, float y, float z);
void RotateLimbEx(int32_t object, int32_t limb, float x, float y, float z, int32_t updateBounds);
void ScaleLimb(int32_t object, int32_t limb, float x, float y, float z);
void ScaleLimbEx(int32_t object, int32_t limb, float x, float y, float z, int32_t updateBounds);
float LimbOffsetX(int32_t object, int32_t limb);
float LimbOffsetY(int32_t object, int32_t limb);
float LimbOffsetZ(int32_t object, int32_t limb);
float LimbAngleX(int32_t object, int32_t limb);
float LimbAngleY(int32_t object, int32_t limb);
float LimbAngleZ(int32_t object, int32_t limb);
float LimbScaleX(int32_t object, int32_t limb);
float LimbScaleY(int32_t object, int32_t limb);
float LimbScaleZ(int32_t object, int32_t limb);
float LimbPositionX(int32_t object, int32_t limb);
float LimbPositionY(int32_t object, int32_t limb);
float LimbPositionZ(int32_t object, int32_t limb);
float LimbDirectionX(int32_t object, int32_t limb);
float LimbDirectionY(int32_t object, int32_t limb);
float LimbDirectionZ(int32_t object, int32_t limb);
void GetLimbWorldMatrix(int32_t object, int32_t limb, float* out);

// Second name of YRotateObject.
void SetObjectAngleY(int32_t object, float angle);
