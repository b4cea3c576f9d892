#include "engine/commands/object3d.h"

#include "engine/object3d/object3d.h"

int32_t ObjectExist(int32_t object) { return engine::object3d::ObjectExistEntry(object); }
void DeleteObject(int32_t object) { engine::object3d::DeleteObjectEntry(object); }
void DeleteObjects(int32_t first, int32_t last) { engine::object3d::DeleteObjectsEntry(first, last); }
void AddObjectDeleteCallback(int32_t object, engine::object3d::DeleteCallback callback, int32_t value) { engine::object3d::AddObjectDeleteCallbackEntry(object, callback, value); }
void CloneObject(int32_t newObject, int32_t sourceObject) { engine::object3d::CloneObjectEntry(newObject, sourceObject); }
void CloneObjectEx(int32_t newObject, int32_t sourceObject, int32_t shareAnimation) { engine::object3d::CloneObjectExEntry(newObject, sourceObject, shareAnimation); }
void InstanceObject(int32_t newObject, int32_t sourceObject) { engine::object3d::InstanceObjectEntry(newObject, sourceObject); }
void DeleteMesh(int32_t mesh) { engine::object3d::DeleteMeshEntry(mesh); }
void PositionObject(int32_t object, float x, float y, float z) { engine::object3d::PositionObjectEntry(object, x, y, z); }
void RotateObject(int32_t object, float x, float y, float z) { engine::object3d::RotateObjectEntry(object, x, y, z); }
void XRotateObject(int32_t object, float angle) { engine::object3d::XRotateObjectEntry(object, angle); }
void YRotateObject(int32_t object, float angle) { engine::object3d::YRotateObjectEntry(object, angle); }
void ZRotateObject(int32_t object, float angle) { engine::object3d::ZRotateObjectEntry(object, angle); }
void ScaleObject(int32_t object, float x, float y, float z) { engine::object3d::ScaleObjectEntry(object, x, y, z); }
void PointObject(int32_t object, float x, float y, float z) { engine::object3d::PointObjectEntry(object, x, y, z); }
void MoveObject(int32_t object, float distance) { engine::object3d::MoveObjectEntry(object, distance); }
void MoveObjectUp(int32_t object, float distance) { engine::object3d::MoveObjectUpEntry(object, distance); }
void MoveObjectDown(int32_t object, float distance) { engine::object3d::MoveObjectDownEntry(object, distance); }
void MoveObjectLeft(int32_t object, float distance) { engine::object3d::MoveObjectLeftEntry(object, distance); }
void MoveObjectRight(int32_t object, float distance) { engine::object3d::MoveObjectRightEntry(object, distance); }
void TurnObjectLeft(int32_t object, float angle) { engine::object3d::TurnObjectLeftEntry(object, angle); }
void TurnObjectRight(int32_t object, float angle) { engine::object3d::TurnObjectRightEntry(object, angle); }
void PitchObjectUp(int32_t object, float angle) { engine::object3d::PitchObjectUpEntry(object, angle); }
void PitchObjectDown(int32_t object, float angle) { engine::object3d::PitchObjectDownEntry(object, angle); }
void RollObjectLeft(int32_t object, float angle) { engine::object3d::RollObjectLeftEntry(object, angle); }
void RollObjectRight(int32_t object, float angle) { engine::object3d::RollObjectRightEntry(object, angle); }
void SetObjectRotationXYZ(int32_t object) { engine::object3d::SetObjectRotationXYZEntry(object); }
void SetObjectRotationZYX(int32_t object) { engine::object3d::SetObjectRotationZYXEntry(object); }
void FixObjectPivot(int32_t object) { engine::object3d::FixObjectPivotEntry(object); }
void SetObjectToObjectOrientation(int32_t object, int32_t other) { engine::object3d::SetObjectToObjectOrientationEntry(object, other); }
void SetObjectToObjectOrientationEx(int32_t object, int32_t other, int32_t withPivot) { engine::object3d::SetObjectToObjectOrientationExEntry(object, other, withPivot); }
void SetObjectToLimbOrientation(int32_t object, int32_t other, int32_t limb) { engine::object3d::SetObjectToLimbOrientationEntry(object, other, limb); }
void GlueObjectToLimb(int32_t object, int32_t target, int32_t limb) { engine::object3d::GlueObjectToLimbEntry(object, target, limb); }
void GlueObjectToLimbEx(int32_t object, int32_t target, int32_t limb, int32_t mode) { engine::object3d::GlueObjectToLimbExEntry(object, target, limb, mode); }
void UnglueObject(int32_t object) { engine::object3d::UnglueObjectEntry(object); }
void SetObjectWorldMatrix(int32_t object, const float* matrix) { engine::object3d::SetObjectWorldMatrixEntry(object, matrix); }
void CalculateObjectBoundsCmd(int32_t object) { engine::object3d::CalculateObjectBoundsCmdEntry(object); }
float ObjectPositionX(int32_t object) { return engine::object3d::ObjectPositionXEntry(object); }
float ObjectPositionY(int32_t object) { return engine::object3d::ObjectPositionYEntry(object); }
float ObjectPositionZ(int32_t object) { return engine::object3d::ObjectPositionZEntry(object); }
float ObjectAngleX(int32_t object) { return engine::object3d::ObjectAngleXEntry(object); }
float ObjectAngleY(int32_t object) { return engine::object3d::ObjectAngleYEntry(object); }
float ObjectAngleZ(int32_t object) { return engine::object3d::ObjectAngleZEntry(object); }
void GetObjectPositionVector(int32_t object, const float** out) { engine::object3d::GetObjectPositionVectorEntry(object, out); }
void OffsetLimb(int32_t object, int32_t limb, float x, float y, float z) { engine::object3d::OffsetLimbEntry(object, limb, x, y, z); }
void OffsetLimbEx(int32_t object, int32_t limb, float x, float y, float z, int32_t updateBounds) { engine::object3d::OffsetLimbExEntry(object, limb, x, y, z, updateBounds); }
void RotateLimb(int32_t object, int32_t limb, float x, float y, float z) { engine::object3d::RotateLimbEntry(object, limb, x, y, z); }
void RotateLimbEx(int32_t object, int32_t limb, float x, float y, float z, int32_t updateBounds) { engine::object3d::RotateLimbExEntry(object, limb, x, y, z, updateBounds); }
void ScaleLimb(int32_t object, int32_t limb, float x, float y, float z) { engine::object3d::ScaleLimbEntry(object, limb, x, y, z); }
void ScaleLimbEx(int32_t object, int32_t limb, float x, float y, float z, int32_t updateBounds) { engine::object3d::ScaleLimbExEntry(object, limb, x, y, z, updateBounds); }
float LimbOffsetX(int32_t object, int32_t limb) { return engine::object3d::LimbOffsetXEntry(object, limb); }
float LimbOffsetY(int32_t object, int32_t limb) { return engine::object3d::LimbOffsetYEntry(object, limb); }
float LimbOffsetZ(int32_t object, int32_t limb) { return engine::object3d::LimbOffsetZEntry(object, limb); }
float LimbAngleX(int32_t object, int32_t limb) { return engine::object3d::LimbAngleXEntry(object, limb); }
float LimbAngleY(int32_t object, int32_t limb) { return engine::object3d::LimbAngleYEntry(object, limb); }
float LimbAngleZ(int32_t object, int32_t limb) { return engine::object3d::LimbAngleZEntry(object, limb); }
float LimbScaleX(int32_t object, int32_t limb) { return engine::object3d::LimbScaleXEntry(object, limb); }
float LimbScaleY(int32_t object, int32_t limb) { return engine::object3d::LimbScaleYEntry(object, limb); }
float LimbScaleZ(int32_t object, int32_t limb) { return engine::object3d::LimbScaleZEntry(object, limb); }
float LimbPositionX(int32_t object, int32_t limb) { return engine::object3d::LimbPositionXEntry(object, limb); }
float LimbPositionY(int32_t object, int32_t limb) { return engine::object3d::LimbPositionYEntry(object, limb); }
float LimbPositionZ(int32_t object, int32_t limb) { return engine::object3d::LimbPositionZEntry(object, limb); }
float LimbDirectionX(int32_t object, int32_t limb) { return engine::object3d::LimbDirectionXEntry(object, limb); }
float LimbDirectionY(int32_t object, int32_t limb) { return engine::object3d::LimbDirectionYEntry(object, limb); }
float LimbDirectionZ(int32_t object, int32_t limb) { return engine::object3d::LimbDirectionZEntry(object, limb); }
void GetLimbWorldMatrix(int32_t object, int32_t limb, float* out) { engine::object3d::GetLimbWorldMatrixEntry(object, limb, out); }
void SetObjectAngleY(int32_t object, float angle) { engine::object3d::YRotateObjectEntry(object, angle); }
