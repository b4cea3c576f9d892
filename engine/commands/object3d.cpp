/*
 * Gives the global 3D-object commands their bodies, nearly all of them one call into
 * engine::object3d with the arguments unchanged. Object, limb, mesh and image numbers are not
 * checked here, and no state is kept, so order rules such as locking vertex data before editing it
 * are a matter for the library. A few commands do more: some CSG commands and the short LoadEffect
 * add a constant, ObjectFrame converts its result, and the mesh and memblock exchange goes through
 * the link table in the core data instead of a direct call.
 */
#include "engine/commands/object3d.h"

#include "engine/core/core_data.h"
#include "engine/core/module_link_table.h"
#include "engine/effects/mesh/effect_commands.h"
#include "engine/object3d/animation.h"
#include "engine/object3d/appearance.h"
#include "engine/object3d/collision_commands.h"
#include "engine/object3d/csg_commands.h"
#include "engine/object3d/library.h"
#include "engine/object3d/limbs.h"
#include "engine/object3d/object3d.h"
#include "engine/object3d/mesh_file.h"
#include "engine/object3d/object_file.h"
#include "engine/object3d/primitives.h"
#include "engine/object3d/queries.h"
#include "engine/object3d/stencil.h"
#include "engine/object3d/universe_commands.h"
#include "engine/object3d/vertex_data.h"

// The qualifier ends the call chain: inside this body a bare LoadObject would name the global
// command itself and recurse without end. The three loaders go to three library functions, so the
// material and texture settings used by the shorter forms are chosen there, not filled in here.
void LoadObject(const char* file, int32_t object) { engine::object3d::LoadObject(file, object); }
void LoadObjectEx(const char* file, int32_t object, int32_t materialMode) { engine::object3d::LoadObjectEx(file, object, materialMode); }
void LoadObjectEx2(const char* file, int32_t object, int32_t materialMode, int32_t textureFlag) { engine::object3d::LoadObjectEx2(file, object, materialMode, textureFlag); }
void SaveObject(const char* file, int32_t object) { engine::object3d::SaveObject(file, object); }
void LoadMesh(const char* file, int32_t mesh) { engine::object3d::LoadMesh(file, mesh); }
void SaveMesh(const char* file, int32_t mesh) { engine::object3d::SaveMesh(file, mesh); }
// The object that receives the level comes before the object that supplies it. Both are plain
// integers, so a swapped pair compiles without complaint.
void AddLODToObject(int32_t object, int32_t lodObject, int32_t level, float distance) { engine::object3d::AddLODToObject(object, lodObject, level, distance); }
// Many library functions carry an Entry suffix from here on, but not all of them: ObjectExist
// calls ObjectExistEntry while LoadObject calls LoadObject. Take the exact name from the library
// header when adding a command.
int32_t ObjectExist(int32_t object) { return engine::object3d::ObjectExistEntry(object); }
void DeleteObject(int32_t object) { engine::object3d::DeleteObjectEntry(object); }
// The bounds are passed as given, with no loop and no swap in this layer: DeleteObjects(20, 10)
// reaches the library as 20 and 10.
void DeleteObjects(int32_t first, int32_t last) { engine::object3d::DeleteObjectsEntry(first, last); }
// The value travels as 32 bits, so it can carry a number or an index for the callback but not a
// pointer in a 64-bit build.
void AddObjectDeleteCallback(int32_t object, engine::object3d::DeleteCallback callback, int32_t value) { engine::object3d::AddObjectDeleteCallbackEntry(object, callback, value); }
// The new object comes first and the source second, as in CloneObjectEx and InstanceObject:
// CloneObject(20, 5) asks for object 20 to be made from object 5.
void CloneObject(int32_t newObject, int32_t sourceObject) { engine::object3d::CloneObjectEntry(newObject, sourceObject); }
void CloneObjectEx(int32_t newObject, int32_t sourceObject, int32_t shareAnimation) { engine::object3d::CloneObjectExEntry(newObject, sourceObject, shareAnimation); }
void InstanceObject(int32_t newObject, int32_t sourceObject) { engine::object3d::InstanceObjectEntry(newObject, sourceObject); }
void DeleteMesh(int32_t mesh) { engine::object3d::DeleteMeshEntry(mesh); }
void PositionObject(int32_t object, float x, float y, float z) { engine::object3d::PositionObjectEntry(object, x, y, z); }
void RotateObject(int32_t object, float x, float y, float z) { engine::object3d::RotateObjectEntry(object, x, y, z); }
// The single-axis forms pass one angle and do not read the other two first, so what becomes of
// those is settled inside the library.
void XRotateObject(int32_t object, float angle) { engine::object3d::XRotateObjectEntry(object, angle); }
void YRotateObject(int32_t object, float angle) { engine::object3d::YRotateObjectEntry(object, angle); }
void ZRotateObject(int32_t object, float angle) { engine::object3d::ZRotateObjectEntry(object, angle); }
void ScaleObject(int32_t object, float x, float y, float z) { engine::object3d::ScaleObjectEntry(object, x, y, z); }
void PointObject(int32_t object, float x, float y, float z) { engine::object3d::PointObjectEntry(object, x, y, z); }
// Opposite directions are separate library functions, and no sign is flipped here.
// MoveObjectDown(4, 2.5) reaches MoveObjectDownEntry with 2.5, not MoveObjectUpEntry with -2.5.
// The turn, pitch and roll pairs below follow the same pattern.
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
// The object to be changed comes first and the one it is matched to second; the limb version adds
// the limb of that second object at the end.
void SetObjectToObjectOrientation(int32_t object, int32_t other) { engine::object3d::SetObjectToObjectOrientationEntry(object, other); }
void SetObjectToObjectOrientationEx(int32_t object, int32_t other, int32_t withPivot) { engine::object3d::SetObjectToObjectOrientationExEntry(object, other, withPivot); }
void SetObjectToCameraOrientation(int32_t object) { engine::object3d::SetObjectToCameraOrientationEntry(object); }
// The caller supplies the buffer, and the library's own return value is passed back so that the
// call can stand inside an expression. A float pointer says nothing about its size, so a buffer
// meant for a vector must not be reused for GetCurrentCameraViewMatrix.
float* GetCameraLookVector(float* out) { return engine::object3d::GetCameraLookVector(out); }
float* GetCameraPositionVector(float* out) { return engine::object3d::GetCameraPositionVector(out); }
float* GetCameraUpVector(float* out) { return engine::object3d::GetCameraUpVector(out); }
float* GetCameraRightVector(float* out) { return engine::object3d::GetCameraRightVector(out); }
float* GetCurrentCameraViewMatrix(float* out) { return engine::object3d::GetCurrentCameraViewMatrix(out); }
void SetObjectToLimbOrientation(int32_t object, int32_t other, int32_t limb) { engine::object3d::SetObjectToLimbOrientationEntry(object, other, limb); }
// Two object numbers stand side by side: first the object being attached, then the target that
// owns the limb. GlueObjectToLimb(8, 3, 2) attaches object 8 to limb 2 of object 3.
void GlueObjectToLimb(int32_t object, int32_t target, int32_t limb) { engine::object3d::GlueObjectToLimbEntry(object, target, limb); }
void GlueObjectToLimbEx(int32_t object, int32_t target, int32_t limb, int32_t mode) { engine::object3d::GlueObjectToLimbExEntry(object, target, limb, mode); }
void UnglueObject(int32_t object) { engine::object3d::UnglueObjectEntry(object); }
// The matrix is neither copied nor tested here, so the pointer must be readable for the length of
// the call.
void SetObjectWorldMatrix(int32_t object, const float* matrix) { engine::object3d::SetObjectWorldMatrixEntry(object, matrix); }
void CalculateObjectBoundsCmd(int32_t object) { engine::object3d::CalculateObjectBoundsCmdEntry(object); }
float ObjectPositionX(int32_t object) { return engine::object3d::ObjectPositionXEntry(object); }
float ObjectPositionY(int32_t object) { return engine::object3d::ObjectPositionYEntry(object); }
float ObjectPositionZ(int32_t object) { return engine::object3d::ObjectPositionZEntry(object); }
float ObjectAngleX(int32_t object) { return engine::object3d::ObjectAngleXEntry(object); }
float ObjectAngleY(int32_t object) { return engine::object3d::ObjectAngleYEntry(object); }
float ObjectAngleZ(int32_t object) { return engine::object3d::ObjectAngleZEntry(object); }
// Unlike the camera getters, this one gives back a pointer instead of filling the caller's floats:
// pass the address of a const float pointer. The const shows that the position is to be read
// through it and not written.
void GetObjectPositionVector(int32_t object, const float** out) { engine::object3d::GetObjectPositionVectorEntry(object, out); }
// The limb setters come in pairs, and the Ex form adds updateBounds as the last argument. The
// short form calls its own library function, so its treatment of the bounds must be looked up
// there.
void OffsetLimb(int32_t object, int32_t limb, float x, float y, float z) { engine::object3d::OffsetLimbEntry(object, limb, x, y, z); }
void OffsetLimbEx(int32_t object, int32_t limb, float x, float y, float z, int32_t updateBounds) { engine::object3d::OffsetLimbExEntry(object, limb, x, y, z, updateBounds); }
void RotateLimb(int32_t object, int32_t limb, float x, float y, float z) { engine::object3d::RotateLimbEntry(object, limb, x, y, z); }
void RotateLimbEx(int32_t object, int32_t limb, float x, float y, float z, int32_t updateBounds) { engine::object3d::RotateLimbExEntry(object, limb, x, y, z, updateBounds); }
void ScaleLimb(int32_t object, int32_t limb, float x, float y, float z) { engine::object3d::ScaleLimbEntry(object, limb, x, y, z); }
void ScaleLimbEx(int32_t object, int32_t limb, float x, float y, float z, int32_t updateBounds) { engine::object3d::ScaleLimbExEntry(object, limb, x, y, z, updateBounds); }
// The limb queries return one component for each call, so a full vector takes three. Offset and
// position are different library queries and should not be exchanged for one another.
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
// A second name for YRotateObject: both end in YRotateObjectEntry, so a change to that function
// affects the two commands alike.
void SetObjectAngleY(int32_t object, float angle) { engine::object3d::YRotateObjectEntry(object, angle); }
// The five forms grow by one trailing setting at a time: filter, light, fog, then ambient. The
// settings are adjacent integers, so their order is the one guard against mixing them up.
// SetObjectRenderFlags(7, 1, 0, 1) means object 7 with solid 1, transparency 0 and cull 1.
void SetObjectRenderFlags(int32_t object, int32_t solid, int32_t transparency, int32_t cull) { engine::object3d::SetObjectRenderFlags(object, solid, transparency, cull); }
void SetObjectRenderFlagsFilter(int32_t object, int32_t solid, int32_t transparency, int32_t cull, int32_t filter) { engine::object3d::SetObjectRenderFlagsFilter(object, solid, transparency, cull, filter); }
void SetObjectRenderFlagsLight(int32_t object, int32_t solid, int32_t transparency, int32_t cull, int32_t filter, int32_t light) { engine::object3d::SetObjectRenderFlagsLight(object, solid, transparency, cull, filter, light); }
void SetObjectRenderFlagsFog(int32_t object, int32_t solid, int32_t transparency, int32_t cull, int32_t filter, int32_t light, int32_t fog) { engine::object3d::SetObjectRenderFlagsFog(object, solid, transparency, cull, filter, light, fog); }
void SetObjectRenderFlagsAmbient(int32_t object, int32_t solid, int32_t transparency, int32_t cull, int32_t filter, int32_t light, int32_t fog, int32_t ambient) { engine::object3d::SetObjectRenderFlagsAmbient(object, solid, transparency, cull, filter, light, fog, ambient); }
// The switch is passed as a plain integer and is not reduced to 0 or 1 here, so a value such as 2
// arrives in the library as 2.
void SetObjectWireframe(int32_t object, int32_t on) { engine::object3d::SetObjectWireframe(object, on); }
void SetObjectCull(int32_t object, int32_t mode) { engine::object3d::SetObjectCull(object, mode); }
void SetObjectFilter(int32_t object, int32_t filter) { engine::object3d::SetObjectFilter(object, filter); }
void SetObjectFilterStage(int32_t object, int32_t stage, int32_t filter) { engine::object3d::SetObjectFilterStage(object, stage, filter); }
void SetObjectLight(int32_t object, int32_t on) { engine::object3d::SetObjectLight(object, on); }
void SetObjectFog(int32_t object, int32_t on) { engine::object3d::SetObjectFog(object, on); }
void SetObjectAmbient(int32_t object, int32_t on) { engine::object3d::SetObjectAmbient(object, on); }
// These states are switched by a pair of commands in place of a flag argument. Depth reading,
// depth writing and depth bias each have their own pair.
void DisableObjectZRead(int32_t object) { engine::object3d::DisableObjectZRead(object); }
void EnableObjectZRead(int32_t object) { engine::object3d::EnableObjectZRead(object); }
void DisableObjectZWrite(int32_t object) { engine::object3d::DisableObjectZWrite(object); }
void EnableObjectZWrite(int32_t object) { engine::object3d::EnableObjectZWrite(object); }
void DisableObjectZBias(int32_t object) { engine::object3d::DisableObjectZBias(object); }
// The slope scale comes before the constant bias. Both are floats, so reversing them still
// compiles.
void EnableObjectZBias(int32_t object, float slopeScale, float bias) { engine::object3d::EnableObjectZBias(object, slopeScale, bias); }
void SetObjectMipmapBias(int32_t object, float bias) { engine::object3d::SetObjectMipmapBias(object, bias); }
// The second argument is named as a mesh index, while other commands with Limb in their names take
// a limb number. Nothing is translated between the two here, so do not assume that the numbers
// agree.
void SetObjectMipmapBiasLimb(int32_t object, int32_t meshIndex, float bias) { engine::object3d::SetObjectMipmapBiasLimb(object, meshIndex, bias); }
void SetObjectSmoothing(int32_t object, int32_t percent) { engine::object3d::SetObjectSmoothing(object, percent); }
void SetObjectNormals(int32_t object) { engine::object3d::SetObjectNormals(object); }
void HideObject(int32_t object) { engine::object3d::HideObject(object); }
void ShowObject(int32_t object) { engine::object3d::ShowObject(object); }
void LockObjectOn(int32_t object) { engine::object3d::LockObjectOn(object); }
void LockObjectOff(int32_t object) { engine::object3d::LockObjectOff(object); }
void DisableObjectZDepth(int32_t object) { engine::object3d::DisableObjectZDepth(object); }
void EnableObjectZDepth(int32_t object) { engine::object3d::EnableObjectZDepth(object); }
// The form with a mode and the form without go to separate library functions; no default mode is
// supplied in this layer.
void GhostObjectOnMode(int32_t object, int32_t mode) { engine::object3d::GhostObjectOnMode(object, mode); }
void GhostObjectOn(int32_t object) { engine::object3d::GhostObjectOn(object); }
void GhostObjectOff(int32_t object) { engine::object3d::GhostObjectOff(object); }
void SetObjectMask(int32_t object, int32_t mask) { engine::object3d::SetObjectMask(object, mask); }
// Both unused parameters are still forwarded, because they hold the places before value. In
// SetObjectMaskEx(3, 1, 0, 0, 9) the 9 is the value; dropping either zero would break the call.
void SetObjectMaskEx(int32_t object, int32_t mask, int32_t unused1, int32_t unused2, int32_t value) { engine::object3d::SetObjectMaskEx(object, mask, unused1, unused2, value); }
void SetObjectFOV(int32_t object, float fov) { engine::object3d::SetObjectFOV(object, fov); }
void SetObjectWorldSpace(int32_t object, int32_t flag) { engine::object3d::SetObjectWorldSpace(object, flag); }
void ExcludeObjectOn(int32_t object) { engine::object3d::ExcludeObjectOn(object); }
void ExcludeObjectOff(int32_t object) { engine::object3d::ExcludeObjectOff(object); }
// Object colours are a single packed 32-bit number, whereas the shadow and reflection colours
// further down take separate channels. The bits are passed on untouched.
void ColorObject(int32_t object, uint32_t colour) { engine::object3d::ColorObject(object, colour); }
void SetObjectColorMaterial(int32_t object, uint32_t colour) { engine::object3d::SetObjectColorMaterial(object, colour); }
void SetObjectDiffuseLevel(int32_t object, int32_t percent) { engine::object3d::SetObjectDiffuseLevel(object, percent); }
void SetObjectAmbience(int32_t object, uint32_t colour) { engine::object3d::SetObjectAmbience(object, colour); }
void SetObjectSpecular(int32_t object, uint32_t colour) { engine::object3d::SetObjectSpecular(object, colour); }
void SetObjectSpecularPower(int32_t object, float power) { engine::object3d::SetObjectSpecularPower(object, power); }
// Sets colour and power through one library function, not by calling the two separate commands
// above.
void SetObjectSpecularEx(int32_t object, uint32_t colour, float power) { engine::object3d::SetObjectSpecularEx(object, colour, power); }
void SetObjectEmissive(int32_t object, uint32_t colour) { engine::object3d::SetObjectEmissive(object, colour); }
void SetObjectAlpha(int32_t object, int32_t percent) { engine::object3d::SetObjectAlpha(object, percent); }
void SetObjectTransparency(int32_t object, int32_t mode) { engine::object3d::SetObjectTransparency(object, mode); }
void TextureObject(int32_t object, int32_t image) { engine::object3d::TextureObject(object, image); }
// The stage goes between the object and the image, and likewise before u and v in the stage forms
// of scroll and scale. TextureObjectStage(5, 1, 30) means stage 1 and image 30.
void TextureObjectStage(int32_t object, int32_t stage, int32_t image) { engine::object3d::TextureObjectStage(object, stage, image); }
void ScrollObjectTexture(int32_t object, float u, float v) { engine::object3d::ScrollObjectTexture(object, u, v); }
void ScrollObjectTextureStage(int32_t object, int32_t stage, float u, float v) { engine::object3d::ScrollObjectTextureStage(object, stage, u, v); }
void ScaleObjectTexture(int32_t object, float u, float v) { engine::object3d::ScaleObjectTexture(object, u, v); }
void ScaleObjectTextureStage(int32_t object, int32_t stage, float u, float v) { engine::object3d::ScaleObjectTextureStage(object, stage, u, v); }
void SetObjectTextureMode(int32_t object, int32_t addressMode, int32_t mipMode) { engine::object3d::SetObjectTextureMode(object, addressMode, mipMode); }
void SetObjectTextureModeStage(int32_t object, int32_t stage, int32_t addressMode, int32_t mipMode) { engine::object3d::SetObjectTextureModeStage(object, stage, addressMode, mipMode); }
void SetLightMappingOn(int32_t object, int32_t image) { engine::object3d::SetLightMappingOn(object, image); }
// keepImages exists in this form alone; the shorter command leaves that choice to its own library
// function.
void SetLightMappingOnEx(int32_t object, int32_t image, int32_t keepImages) { engine::object3d::SetLightMappingOnEx(object, image, keepImages); }
void SetSphereMappingOn(int32_t object, int32_t image) { engine::object3d::SetSphereMappingOn(object, image); }
void SetDetailMappingOn(int32_t object, int32_t image) { engine::object3d::SetDetailMappingOn(object, image); }
// The longest of four blend-mapping forms. The limb is inserted after the object, so the stage is
// the third argument here but the second in SetBlendMappingOnEx and SetBlendMappingOn, and
// SetBlendMappingOnSimple has no stage at all. Since the arguments are all integers, the compiler
// cannot catch a call written for the wrong form.
void SetBlendMappingOnLimb(int32_t object, int32_t limb, int32_t stage, int32_t image, int32_t texCoordMode, int32_t operation, int32_t arg1, int32_t arg2, int32_t arg3, int32_t arg4) { engine::object3d::SetBlendMappingOnLimb(object, limb, stage, image, texCoordMode, operation, arg1, arg2, arg3, arg4); }
void SetBlendMappingOnEx(int32_t object, int32_t stage, int32_t image, int32_t texCoordMode, int32_t operation, int32_t arg1, int32_t arg2, int32_t arg3, int32_t arg4) { engine::object3d::SetBlendMappingOnEx(object, stage, image, texCoordMode, operation, arg1, arg2, arg3, arg4); }
void SetBlendMappingOn(int32_t object, int32_t stage, int32_t image, int32_t texCoordMode, int32_t operation) { engine::object3d::SetBlendMappingOn(object, stage, image, texCoordMode, operation); }
void SetBlendMappingOnSimple(int32_t object, int32_t image, int32_t operation) { engine::object3d::SetBlendMappingOnSimple(object, image, operation); }
void SetPixelShaderTexture(int32_t object, int32_t stage, int32_t image) { engine::object3d::SetPixelShaderTexture(object, stage, image); }
void ShowObjectBounds(int32_t object) { engine::object3d::ShowObjectBounds(object); }
void ShowLimbBounds(int32_t object, int32_t limb) { engine::object3d::ShowLimbBounds(object, limb); }
void HideObjectBounds(int32_t object) { engine::object3d::HideObjectBounds(object); }
// Neither the diameter nor the rows and segments of the Ex form are limited here, so zero and
// negative sizes reach the library as they are.
void MakeObjectSphere(int32_t object, float diameter) { engine::object3d::MakeObjectSphere(object, diameter); }
void MakeObjectSphereEx(int32_t object, float diameter, int32_t rows, int32_t segments) { engine::object3d::MakeObjectSphereEx(object, diameter, rows, segments); }
void MakeObjectBox(int32_t object, float width, float height, float depth) { engine::object3d::MakeObjectBox(object, width, height, depth); }
void MakeObjectCube(int32_t object, float size) { engine::object3d::MakeObjectCube(object, size); }
void MakeObjectPlane(int32_t object, float width, float height) { engine::object3d::MakeObjectPlane(object, width, height); }
void MakeObjectSquare(int32_t object, int32_t size) { engine::object3d::MakeObjectSquare(object, size); }
// The corners are passed in the caller's order, which keeps the winding the caller chose.
void MakeObjectTriangle(int32_t object, float x1, float y1, float z1, float x2, float y2, float z2, float x3, float y3, float z3) { engine::object3d::MakeObjectTriangle(object, x1, y1, z1, x2, y2, z2, x3, y3, z3); }
void MakeObjectPyramid(int32_t object, float size) { engine::object3d::MakeObjectPyramid(object, size); }
void MakeObjectCylinder(int32_t object, float size) { engine::object3d::MakeObjectCylinder(object, size); }
void MakeObjectCone(int32_t object, float size) { engine::object3d::MakeObjectCone(object, size); }
// The object to be made is the first argument, then its mesh and image. MakeObjectFromLimb also
// begins with the new object, followed by the source object and limb.
void MakeObjectFromMesh(int32_t object, int32_t mesh, int32_t image) { engine::object3d::MakeObjectFromMesh(object, mesh, image); }
void MakeObjectFromLimb(int32_t newObject, int32_t object, int32_t limb) { engine::object3d::MakeObjectFromLimb(newObject, object, limb); }
// The vertex format precedes the two counts, and the counts go vertices first, then indices.
// Nothing here compares the counts with the format or with the object's present data.
void RebuildObjectRootLimb(int32_t object, int32_t format, int32_t vertexCount, int32_t indexCount) { engine::object3d::RebuildObjectRootLimb(object, format, vertexCount, indexCount); }
void MakeUniverse(float x, float y, float z) { engine::object3d::MakeUniverse(x, y, z); }
void ClearUniverse() { engine::object3d::ClearUniverse(); }
// The six floats are two points, start then end. UniverseSlide takes the same six and adds
// heightFactor.
int32_t UniverseRayCast(float x1, float y1, float z1, float x2, float y2, float z2) { return engine::object3d::UniverseRayCast(x1, y1, z1, x2, y2, z2); }
int32_t UniverseSlide(float x1, float y1, float z1, float x2, float y2, float z2, float heightFactor) { return engine::object3d::UniverseSlide(x1, y1, z1, x2, y2, z2, heightFactor); }
int32_t AddObjectToUniverse(int32_t object, int32_t collisionMode, int32_t collisionTag, int32_t shadowMode, int32_t coverKind) { return engine::object3d::AddObjectToUniverseEntry(object, collisionMode, collisionTag, shadowMode, coverKind); }
// The limb is inserted second, which moves the four settings one place to the right compared with
// AddObjectToUniverse. Both commands return the library's integer, so a caller can tell the
// outcome without a further query.
int32_t AddLimbToUniverse(int32_t object, int32_t limb, int32_t collisionMode, int32_t collisionTag, int32_t shadowMode, int32_t coverKind) { return engine::object3d::AddLimbToUniverseEntry(object, limb, collisionMode, collisionTag, shadowMode, coverKind); }
// The returned number is the library's answer, not simply the argument given back by this wrapper.
int32_t UniverseNoOp(int32_t value) { return engine::object3d::UniverseNoOpEntry(value); }
void ShowUniverseAreas() { engine::object3d::ShowUniverseAreasEntry(); }
void HideUniverseAreas() { engine::object3d::HideUniverseAreasEntry(); }
void SetUniverseOption() { engine::object3d::SetUniverseOptionEntry(); }
void ResetUniverseOption() { engine::object3d::ResetUniverseOptionEntry(); }
void SetUniverseValue(int32_t value) { engine::object3d::SetUniverseValueEntry(value); }
int32_t BuildUniverse() { return engine::object3d::BuildUniverseEntry(); }
// Dynamic objects have their own add and remove commands, with none of the collision, shadow or
// cover settings that AddObjectToUniverse takes.
void AddDynamicObjectToUniverse(int32_t object) { engine::object3d::AddDynamicObjectToUniverseEntry(object); }
void RemoveDynamicObjectFromUniverse(int32_t object) { engine::object3d::RemoveDynamicObjectFromUniverseEntry(object); }
// The caller owns the vector, and the library fills it through the reference. It is not cleared
// here, so a caller that reuses one must not count on this layer to empty it. The elements are raw
// pointers, and destroying the vector does not free the records.
void GetUniverseMeshList(std::vector<engine::object3d::MeshRecord*>& out) { engine::object3d::GetUniverseMeshListEntry(out); }

namespace o3a = engine::object3d;
// o3a is a shorter name for engine::object3d, so these calls land in the same namespace as the
// ones above. PlayObject, PlayObjectFrom and PlayObjectRange are distinct library functions, and
// the missing start or end is worked out there.
void PlayObject(int32_t object) { o3a::PlayObject(object); }
void PlayObjectFrom(int32_t object, int32_t start) { o3a::PlayObjectFrom(object, start); }
void PlayObjectRange(int32_t object, int32_t start, int32_t end) { o3a::PlayObjectRange(object, start, end); }
void LoopObject(int32_t object) { o3a::LoopObject(object); }
void LoopObjectFrom(int32_t object, int32_t start) { o3a::LoopObjectFrom(object, start); }
void LoopObjectRange(int32_t object, int32_t start, int32_t end) { o3a::LoopObjectRange(object, start, end); }
void StopObject(int32_t object) { o3a::StopObject(object); }
// Speed and interpolation are set as integers but read back as floats by ObjectSpeed and
// ObjectInterpolation. A caller's 37.5 is cut to 37 on the way in.
void SetObjectSpeed(int32_t object, int32_t speed) { o3a::SetObjectSpeed(object, speed); }
void SetObjectInterpolation(int32_t object, int32_t percent) { o3a::SetObjectInterpolation(object, percent); }
void SetObjectFrame(int32_t object, float frame) { o3a::SetObjectFrame(object, frame); }
// Kept apart from SetObjectFrame so that a whole frame number can reach the library without first
// being converted to float. Passing an integer to SetObjectFrame compiles too, but takes the float
// route.
void SetObjectFrameInteger(int32_t object, int32_t frame) { o3a::SetObjectFrameInteger(object, frame); }
void SetObjectFrameEx(int32_t object, float frame, int32_t mode) { o3a::SetObjectFrameEx(object, frame, mode); }
void AppendObjectAnimation(const char* file, int32_t object, int32_t frame) { o3a::AppendObjectAnimation(file, object, frame); }
// The cast drops the fraction towards zero instead of rounding, so a position of 12.9 reads as
// frame 12. Code that stores this result and passes it to SetObjectFrame loses the part between
// frames.
int32_t ObjectFrame(int32_t object) { return static_cast<int32_t>(o3a::ObjectFrame(object)); }
int32_t TotalObjectFrames(int32_t object) { return o3a::TotalObjectFrames(object); }
int32_t ObjectPlaying(int32_t object) { return o3a::ObjectPlaying(object); }
int32_t ObjectLooping(int32_t object) { return o3a::ObjectLooping(object); }
float ObjectSpeed(int32_t object) { return o3a::ObjectSpeed(object); }
float ObjectInterpolation(int32_t object) { return o3a::ObjectInterpolation(object); }

// AddLimb and ChangeLimbMesh take the same three numbers in the same order: object, limb, mesh.
// Mixing up the two commands is therefore invisible to the compiler.
void AddLimb(int32_t object, int32_t limb, int32_t mesh) { engine::object3d::AddLimbEntry(object, limb, mesh); }
void RemoveLimb(int32_t object, int32_t limb) { engine::object3d::RemoveLimbEntry(object, limb); }
// The parent comes before the child: LinkLimb(1, 2, 5) puts limb 5 under limb 2 of object 1.
void LinkLimb(int32_t object, int32_t parent, int32_t child) { engine::object3d::LinkLimbEntry(object, parent, child); }
void ChangeLimbMesh(int32_t object, int32_t limb, int32_t mesh) { engine::object3d::ChangeLimbMeshEntry(object, limb, mesh); }

// Hiding and excluding are separate pairs with separate library functions, so undoing one should
// not be expected to undo the other.
void HideLimb(int32_t object, int32_t limb) { engine::object3d::HideLimbEntry(object, limb); }
void ShowLimb(int32_t object, int32_t limb) { engine::object3d::ShowLimbEntry(object, limb); }
void ExcludeLimbOn(int32_t object, int32_t limb) { engine::object3d::ExcludeLimbOnEntry(object, limb); }
void ExcludeLimbOff(int32_t object, int32_t limb) { engine::object3d::ExcludeLimbOffEntry(object, limb); }
void TextureLimb(int32_t object, int32_t limb, int32_t image) { engine::object3d::TextureLimbEntry(object, limb, image); }
// The limb comes before the stage. TextureLimbStage(1, 4, 0, 30) means limb 4, stage 0 and image
// 30.
void TextureLimbStage(int32_t object, int32_t limb, int32_t stage, int32_t image) { engine::object3d::TextureLimbStageEntry(object, limb, stage, image); }
void ColorLimb(int32_t object, int32_t limb, uint32_t colour) { engine::object3d::ColorLimbEntry(object, limb, colour); }
void ScrollLimbTexture(int32_t object, int32_t limb, float u, float v) { engine::object3d::ScrollLimbTextureEntry(object, limb, u, v); }
void ScrollLimbTextureStage(int32_t object, int32_t limb, int32_t stage, float u, float v) { engine::object3d::ScrollLimbTextureStageEntry(object, limb, stage, u, v); }
void ScaleLimbTexture(int32_t object, int32_t limb, float u, float v) { engine::object3d::ScaleLimbTextureEntry(object, limb, u, v); }
void ScaleLimbTextureStage(int32_t object, int32_t limb, int32_t stage, float u, float v) { engine::object3d::ScaleLimbTextureStageEntry(object, limb, stage, u, v); }
void SetLimbSmoothing(int32_t object, int32_t limb, int32_t percent) { engine::object3d::SetLimbSmoothingEntry(object, limb, percent); }
void SetLimbNormals(int32_t object, int32_t limb) { engine::object3d::SetLimbNormalsEntry(object, limb); }

int32_t ObjectLimbCount(int32_t object) { return engine::object3d::ObjectLimbCountEntry(object); }
int32_t LimbExist(int32_t object, int32_t limb) { return engine::object3d::LimbExistEntry(object, limb); }
// Not an alias of LimbExist: it calls a library function of its own, so the two must not be merged
// on the strength of their matching signatures.
int32_t LimbCheck(int32_t object, int32_t limb) { return engine::object3d::LimbCheckEntry(object, limb); }
int32_t LimbVisible(int32_t object, int32_t limb) { return engine::object3d::LimbVisibleEntry(object, limb); }
int32_t LimbTexture(int32_t object, int32_t limb) { return engine::object3d::LimbTextureEntry(object, limb); }
// The name is returned as the library's pointer, with no copy made here. The caller must not free
// it, and should copy the text if it has to be kept.
const char* LimbName(int32_t object, int32_t limb) { return engine::object3d::LimbNameEntry(object, limb); }
const char* LimbTextureName(int32_t object, int32_t limb) { return engine::object3d::LimbTextureNameEntry(object, limb); }
// Returns nothing, so the caller has to fetch the resulting list by other means than this call.
void ListObjectLimbs(int32_t object) { engine::object3d::ListObjectLimbsEntry(object); }
int32_t MeshExist(int32_t mesh) { return engine::object3d::MeshExistEntry(mesh); }
// The mesh to be made comes first and the object it is taken from second.
void MakeMeshFromObject(int32_t mesh, int32_t object) { engine::object3d::MakeMeshFromObjectEntry(mesh, object); }
void MakeMeshFromObjectEx(int32_t mesh, int32_t object, int32_t flag) { engine::object3d::MakeMeshFromObjectExEntry(mesh, object, flag); }
// Here the source leads and the result comes last, the reverse of MakeMeshFromObject.
// MakeReducedMesh(1, 500, 2) asks for mesh 2 to be made from mesh 1 with a target of 500 vertices.
void MakeReducedMesh(int32_t mesh, int32_t targetVertices, int32_t newMesh) { engine::object3d::MakeReducedMeshEntry(mesh, targetVertices, newMesh); }
void MakeMeshVoxelGrid(int32_t mesh, float a, float b, int32_t nx, int32_t ny, int32_t nz) { engine::object3d::MakeMeshVoxelGridEntry(mesh, a, b, nx, ny, nz); }
// The memblock is the first argument in this command and in the next, although it is the source
// here and the destination there. Only the command name tells the direction.
void MakeObjectDataFromMemblock(int32_t memblock, int32_t object) { engine::object3d::MakeObjectDataFromMemblockEntry(memblock, object); }
void MakeMemblockFromObjectData(int32_t memblock, int32_t object) { engine::object3d::MakeMemblockFromObjectDataEntry(memblock, object); }
void DeleteObjectData(int32_t object) { engine::object3d::DeleteObjectDataEntry(object); }

namespace object_queries = engine::object3d;
// object_queries is one more alias of engine::object3d, used for grouping; it does not mark a
// separate namespace.
int32_t ObjectVisible(int32_t object) { return object_queries::ObjectVisibleEntry(object); }
float ObjectSize(int32_t object) { return object_queries::ObjectSizeEntry(object); }
// scaled is an extra argument of the Ex queries. The plain forms call different library functions,
// so whether they count the scale is decided there.
float ObjectSizeEx(int32_t object, int32_t scaled) { return object_queries::ObjectSizeExEntry(object, scaled); }
float ObjectSizeX(int32_t object) { return object_queries::ObjectSizeXEntry(object); }
float ObjectSizeY(int32_t object) { return object_queries::ObjectSizeYEntry(object); }
float ObjectSizeZ(int32_t object) { return object_queries::ObjectSizeZEntry(object); }
float ObjectSizeXEx(int32_t object, int32_t scaled) { return object_queries::ObjectSizeXExEntry(object, scaled); }
float ObjectSizeYEx(int32_t object, int32_t scaled) { return object_queries::ObjectSizeYExEntry(object, scaled); }
float ObjectSizeZEx(int32_t object, int32_t scaled) { return object_queries::ObjectSizeZExEntry(object, scaled); }
int32_t ObjectScreenX(int32_t object) { return object_queries::ObjectScreenXEntry(object); }
int32_t ObjectScreenY(int32_t object) { return object_queries::ObjectScreenYEntry(object); }
int32_t ObjectInScreen(int32_t object) { return object_queries::ObjectInScreenEntry(object); }
// first and last limit the object numbers to be considered and are passed on in the caller's
// order, without a swap.
int32_t PickObject(int32_t screenX, int32_t screenY, int32_t first, int32_t last) {
  return object_queries::PickObjectEntry(screenX, screenY, first, last);
}
// Returns nothing; the result is read afterwards through GetPickVectorX, GetPickVectorY and
// GetPickVectorZ.
void CalculatePickVector(int32_t screenX, int32_t screenY, float distance) {
  object_queries::CalculatePickVectorEntry(screenX, screenY, distance);
}
// The pick getters take no arguments, so they read what the library has kept. Three components
// mean three calls, which belong together only if no other pick changes that state in between.
float GetPickDistance() { return object_queries::GetPickDistanceEntry(); }
float GetPickVectorX() { return object_queries::GetPickVectorXEntry(); }
float GetPickVectorY() { return object_queries::GetPickVectorYEntry(); }
float GetPickVectorZ() { return object_queries::GetPickVectorZEntry(); }
// The line runs from the first point to the second. The answer is a float, so it should not be
// treated as a plain yes or no without consulting the library function.
float IntersectObject(int32_t object, float x1, float y1, float z1, float x2, float y2, float z2) {
  return object_queries::IntersectObjectEntry(object, x1, y1, z1, x2, y2, z2);
}
int32_t ObjectMeshContainsBox(int32_t object, float x1, float y1, float z1, float x2, float y2, float z2) {
  return object_queries::ObjectMeshContainsBoxEntry(object, x1, y1, z1, x2, y2, z2);
}
int32_t GetObjectEngineStatistic(int32_t kind) { return object_queries::GetObjectEngineStatisticEntry(kind); }

namespace vertex_data = engine::object3d;
// The vertex commands after this one name no object or mesh; they work on whatever the library
// holds as locked. Lock first, edit by vertex or index number, then call UnlockVertexData. The
// limb form with a mode and the default form differ in which library function picks the mode.
void LockVertexDataForLimb(int32_t object, int32_t limb, int32_t mode) { vertex_data::LockVertexDataForLimb(object, limb, mode); }
void LockVertexDataForLimbDefault(int32_t object, int32_t limb) { vertex_data::LockVertexDataForLimbDefault(object, limb); }
void LockVertexDataForMesh(int32_t mesh) { vertex_data::LockVertexDataForMesh(mesh); }
void UnlockVertexData() { vertex_data::UnlockVertexData(); }
void SetVertexDataPosition(int32_t vertex, float x, float y, float z) { vertex_data::SetVertexDataPosition(vertex, x, y, z); }
void SetVertexDataNormals(int32_t vertex, float nx, float ny, float nz) { vertex_data::SetVertexDataNormals(vertex, nx, ny, nz); }
// The colour is one packed 32-bit number and is read back in the same form by
// GetVertexDataDiffuse.
void SetVertexDataDiffuse(int32_t vertex, uint32_t colour) { vertex_data::SetVertexDataDiffuse(vertex, colour); }
void SetVertexDataUV(int32_t vertex, float u, float v) { vertex_data::SetVertexDataUV(vertex, u, v); }
// The coordinate set comes between the vertex and the u, v pair. The form without it leaves the
// choice of set to the library.
void SetVertexDataUVStage(int32_t vertex, int32_t set, float u, float v) { vertex_data::SetVertexDataUVStage(vertex, set, u, v); }
void SetVertexDataSize(int32_t vertex, float size) { vertex_data::SetVertexDataSize(vertex, size); }
// The first number is the place in the index list and the second is what to store there:
// SetIndexData(6, 2) puts 2 in entry 6. Both are signed 32-bit values here, and neither is checked
// against the counts.
void SetIndexData(int32_t index, int32_t value) { vertex_data::SetIndexData(index, value); }
int32_t GetVertexDataVertexCount() { return vertex_data::GetVertexDataVertexCount(); }
int32_t GetVertexDataIndexCount() { return vertex_data::GetVertexDataIndexCount(); }
float GetVertexDataPositionX(int32_t vertex) { return vertex_data::GetVertexDataPositionX(vertex); }
float GetVertexDataPositionY(int32_t vertex) { return vertex_data::GetVertexDataPositionY(vertex); }
float GetVertexDataPositionZ(int32_t vertex) { return vertex_data::GetVertexDataPositionZ(vertex); }
float GetVertexDataNormalsX(int32_t vertex) { return vertex_data::GetVertexDataNormalsX(vertex); }
float GetVertexDataNormalsY(int32_t vertex) { return vertex_data::GetVertexDataNormalsY(vertex); }
float GetVertexDataNormalsZ(int32_t vertex) { return vertex_data::GetVertexDataNormalsZ(vertex); }
uint32_t GetVertexDataDiffuse(int32_t vertex) { return vertex_data::GetVertexDataDiffuse(vertex); }
float GetVertexDataU(int32_t vertex) { return vertex_data::GetVertexDataU(vertex); }
float GetVertexDataV(int32_t vertex) { return vertex_data::GetVertexDataV(vertex); }
float GetVertexDataUStage(int32_t vertex, int32_t set) { return vertex_data::GetVertexDataUStage(vertex, set); }
float GetVertexDataVStage(int32_t vertex, int32_t set) { return vertex_data::GetVertexDataVStage(vertex, set); }
int32_t GetIndexData(int32_t index) { return vertex_data::GetIndexData(index); }
// Takes just the mesh to add, since the receiving data is the data currently locked. The vertex
// and index counts may differ afterwards, so read them again before looping.
void AddMeshToVertexData(int32_t mesh) { vertex_data::AddMeshToVertexData(mesh); }
// The vertex bounds come first, then the index bounds. The two pairs are passed separately and not
// compared here, so the caller must see that they describe the same piece of the data.
void DeleteMeshFromVertexData(int32_t firstVertex, int32_t endVertex, int32_t firstIndex, int32_t endIndex) {
  vertex_data::DeleteMeshFromVertexData(firstVertex, endVertex, firstIndex, endIndex);
}
// One operand is the given mesh and the other is the locked vertex data, which is why a single
// number is enough. The PerformCSG commands further down take two objects instead.
void PerformCSGMergeOnVertexData(int32_t mesh) { vertex_data::PerformCSGMergeOnVertexData(mesh); }
void PerformCSGClipBothOnVertexData(int32_t mesh) { vertex_data::PerformCSGClipBothOnVertexData(mesh); }
void PerformCSGClipFirstOnVertexData(int32_t mesh) { vertex_data::PerformCSGClipFirstOnVertexData(mesh); }

namespace {
// Finds the memblock part of the link table, or null when the core data or its table is absent.
// Testing Links before taking the member's address matters: an address formed from a null table
// need not be null, and the callers' checks would then let it through. The lookup is repeated for
// each call, so no pointer is kept that could go stale.
engine::core::MemblockEntries* MeshBlocks() {
  engine::core::CoreData* core = engine::core::GetCoreData();
  return core && core->Links ? &core->Links->memblock : nullptr;
}
}  // namespace

// Goes through a function pointer in the link table, not a direct call into a library. If the
// table or this entry is missing, the command returns quietly and the block is left as it was; no
// error is raised here, so the caller gets no sign of it.
void MeshToMemblock(int32_t mesh, int32_t block) {
  engine::core::MemblockEntries* blocks = MeshBlocks();
  if (blocks && blocks->MeshToMemblock) blocks->MeshToMemblock(mesh, block);
}
// The mirror of MeshToMemblock, with the source first again, so the block now leads. Its function
// pointer is tested on its own, because one entry being filled in does not prove that the other
// is.
void MemblockToMesh(int32_t block, int32_t mesh) {
  engine::core::MemblockEntries* blocks = MeshBlocks();
  if (blocks && blocks->MemblockToMesh) blocks->MemblockToMesh(block, mesh);
}

namespace collision_commands = engine::object3d;
void SetObjectCollisionOn(int32_t object) { collision_commands::SetObjectCollisionOnEntry(object); }
void SetObjectCollisionOff(int32_t object) { collision_commands::SetObjectCollisionOffEntry(object); }
// A second name for SetObjectCollisionOff; both call the same library function.
void CollisionOffForObject(int32_t object) { collision_commands::SetObjectCollisionOffEntry(object); }
// The two corners are passed as given and are not sorted into minimum and maximum here. The last
// argument is the rotated setting, not part of the second corner.
void MakeObjectCollisionBox(int32_t object, float x1, float y1, float z1, float x2, float y2, float z2, int32_t rotated) {
  collision_commands::MakeObjectCollisionBoxEntry(object, x1, y1, z1, x2, y2, z2, rotated);
}
void RemoveObjectCollisionBox(int32_t object) { collision_commands::RemoveObjectCollisionBoxEntry(object); }
// Spheres, boxes and polygons are chosen by three separate commands, not by a mode number.
void UseObjectCollisionSpheres(int32_t object) { collision_commands::UseObjectCollisionSpheresEntry(object); }
void UseObjectCollisionBoxes(int32_t object) { collision_commands::UseObjectCollisionBoxesEntry(object); }
void UseObjectCollisionPolygons(int32_t object) { collision_commands::UseObjectCollisionPolygonsEntry(object); }
void SetObjectRadius(int32_t object, float radius) { collision_commands::SetObjectRadiusEntry(object, radius); }
void SetObjectAutoCollision(int32_t object, float radius, int32_t response) {
  collision_commands::SetObjectAutoCollisionEntry(object, radius, response);
}
// Mirrors SetObjectAutoCollision in its arguments, but the first number is a camera. An object
// number passed by mistake would compile.
void SetCameraAutoCollision(int32_t camera, float radius, int32_t response) {
  collision_commands::SetCameraAutoCollisionEntry(camera, radius, response);
}
void ApplyAutoCollisionNow() { collision_commands::ApplyAutoCollisionNowEntry(); }
void SetGlobalCollisionOn() { collision_commands::SetGlobalCollisionOnEntry(); }
void SetGlobalCollisionOff() { collision_commands::SetGlobalCollisionOffEntry(); }
// A second name for SetGlobalCollisionOff, with the same library function behind it.
void GlobalCollisionOff() { collision_commands::SetGlobalCollisionOffEntry(); }
int32_t ObjectCollision(int32_t object, int32_t other) { return collision_commands::ObjectCollisionEntry(object, other); }
// Has the same arguments as ObjectCollision but a different library function, so the two are
// separate questions and not interchangeable.
int32_t ObjectHit(int32_t object, int32_t other) { return collision_commands::ObjectHitEntry(object, other); }
// Each limb follows its own object: LimbCollision(1, 4, 2, 7) tests limb 4 of object 1 against
// limb 7 of object 2.
int32_t LimbCollision(int32_t object, int32_t limb, int32_t other, int32_t otherLimb) {
  return collision_commands::LimbCollisionEntry(object, limb, other, otherLimb);
}
int32_t LimbHit(int32_t object, int32_t limb, int32_t other, int32_t otherLimb) {
  return collision_commands::LimbHitEntry(object, limb, other, otherLimb);
}
float ObjectCollisionRadius(int32_t object) { return collision_commands::ObjectCollisionRadiusEntry(object); }
float ObjectCollisionCenterX(int32_t object) { return collision_commands::ObjectCollisionCenterXEntry(object); }
float ObjectCollisionCenterY(int32_t object) { return collision_commands::ObjectCollisionCenterYEntry(object); }
float ObjectCollisionCenterZ(int32_t object) { return collision_commands::ObjectCollisionCenterZEntry(object); }
// These three take no object, unlike the collision centre queries just above. They read a result
// kept by the library, so fetch the three components before another collision call can replace it.
float GetObjectCollisionX() { return collision_commands::GetObjectCollisionXEntry(); }
float GetObjectCollisionY() { return collision_commands::GetObjectCollisionYEntry(); }
float GetObjectCollisionZ() { return collision_commands::GetObjectCollisionZEntry(); }
// The general form passes the operation number through without a range check. The four commands
// below fix that number as 1 for merge, 2 for clip both, 3 for clip first and 4 for remove inside
// box, so PerformCSGMerge(5, 6) equals PerformCSG(5, 6, 1). Renumbering the operations in the
// library means changing them here as well.
void PerformCSG(int32_t object, int32_t other, int32_t operation) {
  engine::object3d::PerformCSGEntry(object, other, operation);
}
void PerformCSGMerge(int32_t object, int32_t other) { engine::object3d::PerformCSGEntry(object, other, 1); }
void PerformCSGClipBoth(int32_t object, int32_t other) { engine::object3d::PerformCSGEntry(object, other, 2); }
void PerformCSGClipFirst(int32_t object, int32_t other) { engine::object3d::PerformCSGEntry(object, other, 3); }
void PerformCSGRemoveInsideBox(int32_t object, int32_t other) { engine::object3d::PerformCSGEntry(object, other, 4); }

// ---- Stencil shadows, mirrors and the screen quad ----
void SetShadowShadingOn(int32_t object) { engine::object3d::SetShadowShadingOn(object); }
// Takes the mesh, range and mode that SetShadowShadingOn leaves to the library.
void SetShadowShadingOnCore(int32_t object, int32_t mesh, int32_t range, int32_t mode) { engine::object3d::SetShadowShadingOnCore(object, mesh, range, mode); }
void SetShadowShadingOff(int32_t object) { engine::object3d::SetShadowShadingOff(object); }
void SetReflectionShadingOn(int32_t object) { engine::object3d::SetReflectionShadingOn(object); }
// Shadow shading has its own off command above, while reflection shading has no matching one in
// this group.
void SetObjectStencilShadingOff(int32_t object) { engine::object3d::SetObjectStencilShadingOff(object); }
void SetShadowLightSource(int32_t light, float x, float y, float z) { engine::object3d::SetShadowLightSource(light, x, y, z); }
// The mode comes before the near and far distances, and the distances are not put in order here.
void SetShadowDepthRange(int32_t mode, float nearZ, float farZ) { engine::object3d::SetShadowDepthRange(mode, nearZ, farZ); }
// Alpha is the last channel, after red, green and blue. The channels are separate integers and are
// neither clamped nor packed in this layer.
void SetShadowColor(int32_t red, int32_t green, int32_t blue, int32_t alpha) { engine::object3d::SetShadowColor(red, green, blue, alpha); }
void SetShadowShades(int32_t count) { engine::object3d::SetShadowShades(count); }
void SetReflectionColor(int32_t red, int32_t green, int32_t blue, int32_t alpha) { engine::object3d::SetReflectionColor(red, green, blue, alpha); }
// Takes no object number in spite of its name, so the mode cannot be aimed at a single object from
// here.
void SetObjectRenderMode(int32_t mode) { engine::object3d::SetObjectRenderMode(mode); }
void EnableStencilClear() { engine::object3d::EnableStencilClear(); }
void DisableStencilClear() { engine::object3d::DisableStencilClear(); }
// The stage comes before the image, matching TextureObjectStage without the object.
void SetCameraQuadTexture(int32_t stage, int32_t image) { engine::object3d::SetCameraQuadTexture(stage, image); }
void SetCameraQuadEffect(int32_t effect) { engine::object3d::SetCameraQuadEffect(effect); }
int32_t DrawCameraQuad(int32_t flag) { return engine::object3d::DrawCameraQuad(flag); }

// ---- Effects and shaders on objects ----
namespace fxc = engine::object3d;
// fxc is again engine::object3d. The effect is given by number here; SetObjectEffectFile further
// down takes a file name instead.
void SetObjectEffect(int32_t object, int32_t effect) { fxc::SetObjectEffect(object, effect); }
void SetLimbEffect(int32_t object, int32_t limb, int32_t effect) { fxc::SetLimbEffect(object, limb, effect); }
void SetBumpMappingOn(int32_t object, int32_t image) { fxc::SetBumpMappingOn(object, image); }
void SetCartoonShadingOn(int32_t object, int32_t image, int32_t edgeImage) { fxc::SetCartoonShadingOn(object, image, edgeImage); }
void SetRainbowShadingOn(int32_t object, int32_t image) { fxc::SetRainbowShadingOn(object, image); }
// The six image numbers are passed in the caller's order, and nothing here ties a number to a cube
// face, so that order has to match what the library expects.
void SetCubeMappingOn(int32_t object, int32_t i1, int32_t i2, int32_t i3, int32_t i4, int32_t i5, int32_t i6) { fxc::SetCubeMappingOn(object, i1, i2, i3, i4, i5, i6); }
// The three-argument form is the four-argument one with flag 0: LoadEffect("a.fx", 3, 1) becomes
// ("a.fx", 3, 1, 0). Do not give the longer overload a default for flag, or three-argument calls
// would become ambiguous.
void LoadEffect(const char* file, int32_t effect, int32_t value) { fxc::LoadEffect(file, effect, value, 0); }
void LoadEffect(const char* file, int32_t effect, int32_t value, int32_t flag) { fxc::LoadEffect(file, effect, value, flag); }
void DeleteEffect(int32_t effect) { fxc::DeleteEffect(effect); }
void SetObjectEffectFile(int32_t object, const char* file, int32_t flag) { fxc::SetObjectEffectFile(object, file, flag); }
int32_t EffectExist(int32_t effect) { return fxc::EffectExist(effect); }
void SetEffectTechnique(int32_t effect, const char* name) { fxc::SetEffectTechnique(effect, name); }
void SetEffectTranspose(int32_t effect, int32_t flag) { fxc::SetEffectTranspose(effect, flag); }
// Constants are addressed by effect number and name, with one command for each value type. The
// type is chosen by the command and not by overloading, so a float passed to the integer command
// is cut to a whole number.
void SetEffectConstantBoolean(int32_t effect, const char* name, int32_t value) { fxc::SetEffectConstantBoolean(effect, name, value); }
void SetEffectConstantInteger(int32_t effect, const char* name, int32_t value) { fxc::SetEffectConstantInteger(effect, name, value); }
void SetEffectConstantFloat(int32_t effect, const char* name, float value) { fxc::SetEffectConstantFloat(effect, name, value); }
// The last argument is the number of a vector, and in the next command of a matrix, not a pointer
// to floats as in SetObjectWorldMatrix.
void SetEffectConstantVector(int32_t effect, const char* name, int32_t vector) { fxc::SetEffectConstantVector(effect, name, vector); }
void SetEffectConstantMatrix(int32_t effect, const char* name, int32_t matrix) { fxc::SetEffectConstantMatrix(effect, name, matrix); }
void PerformChecklistForEffectValues(int32_t effect) { fxc::PerformChecklistForEffectValues(effect); }
// Takes no effect number, unlike the values command above, so it cannot ask about one chosen
// effect.
void PerformChecklistForEffectErrors() { fxc::PerformChecklistForEffectErrors(); }
void CreateVertexShaderDeclaration(int32_t slot, int32_t elementCount) { fxc::CreateVertexShaderDeclaration(slot, elementCount); }
// The order is slot, element, usage, type. With four integers in a row, exchanging usage and type
// is an error the compiler will not report.
void SetVertexShaderStreamElement(int32_t slot, int32_t element, int32_t usage, int32_t type) { fxc::SetVertexShaderStreamElement(slot, element, usage, type); }
// The slot comes before the file here, the reverse of LoadEffect, where the file leads.
void CreateVertexShaderFromFile(int32_t slot, const char* file) { fxc::CreateVertexShaderFromFile(slot, file); }
// The register precedes the vector number: SetVertexShaderVector(1, 4, 9) sends vector 9 to
// register 4 of the shader in slot 1.
void SetVertexShaderVector(int32_t slot, int32_t reg, int32_t vector) { fxc::SetVertexShaderVector(slot, reg, vector); }
void SetVertexShaderMatrix(int32_t slot, int32_t reg, int32_t matrix) { fxc::SetVertexShaderMatrix(slot, reg, matrix); }
void DeleteVertexShader(int32_t slot) { fxc::DeleteVertexShader(slot); }
int32_t VertexShaderExist(int32_t slot) { return fxc::VertexShaderExist(slot); }
// The object comes first and the shader slot second. The off command needs no slot, because it
// names the object alone.
void SetVertexShaderOn(int32_t object, int32_t slot) { fxc::SetVertexShaderOn(object, slot); }
void SetVertexShaderOff(int32_t object) { fxc::SetVertexShaderOff(object); }
void ConvertObjectFVF(int32_t object, int32_t fvf) { fxc::ConvertObjectFVF(object, fvf); }
void CreatePixelShaderFromFile(int32_t slot, const char* file) { fxc::CreatePixelShaderFromFile(slot, file); }
void DeletePixelShader(int32_t slot) { fxc::DeletePixelShader(slot); }
int32_t PixelShaderExist(int32_t slot) { return fxc::PixelShaderExist(slot); }
// Follows the vertex shader pair above but with its own library functions, so switching one kind
// of shader off is not a request to switch off the other.
void SetPixelShaderOn(int32_t object, int32_t slot) { fxc::SetPixelShaderOn(object, slot); }
void SetPixelShaderOff(int32_t object) { fxc::SetPixelShaderOff(object); }
