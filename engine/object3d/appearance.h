#pragma once
// Object appearance commands: render flags, object flags, colours and
// materials, transparency, textures and texture stages, bound displays.
// Each command checks its number first (ConfirmObject, or
// ConfirmObjectInstance where instances are allowed); a failed check records
// its error and changes nothing. The per-mesh work is in mesh_settings.h.
#include <cstdint>

#include "engine/object3d/records.h"

namespace engine::object3d {

// The render queue's refresh of an object after a texture change: its check
// of changed meshes and the rebuild of its draw lists. Until the render queue
// sets it, the object is only marked for re-pooling.
using ObjectRefreshHook = void (*)(ObjectRecord* record);
void SetObjectRefreshHook(ObjectRefreshHook hook);
void RefreshObject(ObjectRecord* record);
// special list = ghost or transparent or no depth or locked.
void RecomputeSpecialList(ObjectRecord* record);

// ---- Render flags (every mesh of the object) ----
void SetObjectRenderFlags(int32_t object, int32_t solid, int32_t transparency, int32_t cull);
void SetObjectRenderFlagsFilter(int32_t object, int32_t solid, int32_t transparency, int32_t cull, int32_t filter);
void SetObjectRenderFlagsLight(int32_t object, int32_t solid, int32_t transparency, int32_t cull, int32_t filter,
                               int32_t light);
void SetObjectRenderFlagsFog(int32_t object, int32_t solid, int32_t transparency, int32_t cull, int32_t filter,
                             int32_t light, int32_t fog);
// Here transparency 7 does not turn blending on.
void SetObjectRenderFlagsAmbient(int32_t object, int32_t solid, int32_t transparency, int32_t cull, int32_t filter,
                                 int32_t light, int32_t fog, int32_t ambient);
void SetObjectWireframe(int32_t object, int32_t on);
// 0 or less: no culling; 2 counter-clockwise, 3 clockwise, other: the default.
void SetObjectCull(int32_t object, int32_t mode);
void SetObjectFilter(int32_t object, int32_t filter);
void SetObjectFilterStage(int32_t object, int32_t stage, int32_t filter);
void SetObjectLight(int32_t object, int32_t on);
void SetObjectFog(int32_t object, int32_t on);
void SetObjectAmbient(int32_t object, int32_t on);
void DisableObjectZRead(int32_t object);
void EnableObjectZRead(int32_t object);
void DisableObjectZWrite(int32_t object);
void EnableObjectZWrite(int32_t object);
void DisableObjectZBias(int32_t object);
void EnableObjectZBias(int32_t object, float slopeScale, float bias);
void SetObjectMipmapBias(int32_t object, float bias);
// Mesh index 0 to mesh count - 1, or -1 for all.
void SetObjectMipmapBiasLimb(int32_t object, int32_t meshIndex, float bias);
// Percent clamped to 0-100.
void SetObjectSmoothing(int32_t object, int32_t percent);
void SetObjectNormals(int32_t object);

// ---- Object flags (instances allowed unless said) ----
void HideObject(int32_t object);
void ShowObject(int32_t object);
void LockObjectOn(int32_t object);
void LockObjectOff(int32_t object);
// A no-depth object is drawn in the overlay pass.
void DisableObjectZDepth(int32_t object);
void EnableObjectZDepth(int32_t object);
void GhostObjectOnMode(int32_t object, int32_t mode);
void GhostObjectOn(int32_t object);
void GhostObjectOff(int32_t object);
// The object is drawn only by cameras whose bit is set.
void SetObjectMask(int32_t object, int32_t mask);
void SetObjectMaskEx(int32_t object, int32_t mask, int32_t unused1, int32_t unused2, int32_t value);
void SetObjectFOV(int32_t object, float fov);
void SetObjectWorldSpace(int32_t object, int32_t flag);
// No error for a bad number; an instance's source is excluded too.
void ExcludeObjectOn(int32_t object);
void ExcludeObjectOff(int32_t object);

// ---- Colour, material and transparency ----
void ColorObject(int32_t object, uint32_t colour);
void SetObjectColorMaterial(int32_t object, uint32_t colour);
void SetObjectDiffuseLevel(int32_t object, int32_t percent);
// The same for an object above 0 that exists, nothing (and no error) for 0,
// a negative number or an empty slot: one lookup for the map's many stack
// objects that are dimmed and lit again.
void SetObjectDiffuseLevelIfExists(int32_t object, int32_t percent);
void SetObjectAmbience(int32_t object, uint32_t colour);
void SetObjectSpecular(int32_t object, uint32_t colour);
void SetObjectSpecularPower(int32_t object, float power);
void SetObjectSpecularEx(int32_t object, uint32_t colour, float power);
void SetObjectEmissive(int32_t object, uint32_t colour);
void SetObjectAlpha(int32_t object, int32_t percent);
// Modes 0 to 7 (0 opaque, 1-6 blended, 4 and 6 alpha-tested at 207, 2/3/5/6
// in the transparent list, 5 water, 7 first list).
void SetObjectTransparency(int32_t object, int32_t mode);

// ---- Textures ----
// Every object that shows the texture drops it (the image library frees it
// next); the image library calls it through its texture-reference hook.
void DropTextureFromObjects(platform::Texture* texture);
void TextureObject(int32_t object, int32_t image);
void TextureObjectStage(int32_t object, int32_t stage, int32_t image);
void ScrollObjectTexture(int32_t object, float u, float v);
void ScrollObjectTextureStage(int32_t object, int32_t stage, float u, float v);
void ScaleObjectTexture(int32_t object, float u, float v);
void ScaleObjectTextureStage(int32_t object, int32_t stage, float u, float v);
void SetObjectTextureMode(int32_t object, int32_t addressMode, int32_t mipMode);
void SetObjectTextureModeStage(int32_t object, int32_t stage, int32_t addressMode, int32_t mipMode);
void SetLightMappingOn(int32_t object, int32_t image);
void SetLightMappingOnEx(int32_t object, int32_t image, int32_t keepImages);
void SetSphereMappingOn(int32_t object, int32_t image);
void SetDetailMappingOn(int32_t object, int32_t image);
// Limb -1: every mesh. Arguments of -1 leave that stage value as it is.
void SetBlendMappingOnLimb(int32_t object, int32_t limb, int32_t stage, int32_t image, int32_t texCoordMode,
                           int32_t operation, int32_t arg1, int32_t arg2, int32_t arg3, int32_t arg4);
void SetBlendMappingOnEx(int32_t object, int32_t stage, int32_t image, int32_t texCoordMode, int32_t operation,
                         int32_t arg1, int32_t arg2, int32_t arg3, int32_t arg4);
void SetBlendMappingOn(int32_t object, int32_t stage, int32_t image, int32_t texCoordMode, int32_t operation);
void SetBlendMappingOnSimple(int32_t object, int32_t image, int32_t operation);
void SetPixelShaderTexture(int32_t object, int32_t stage, int32_t image);

// ---- What the camera and light modules read from an object ----
// False (nothing recorded) when the number holds no object or instance.
bool GetObjectOrientation(int32_t object, Vec3* look, Vec3* up, Vec3* right, Vec3* angles, uint8_t* freeFlight,
                          Mat4* freeFlightMatrix, int32_t* rotationOrder);
bool GetObjectPlacement(int32_t object, Vec3* position, Vec3* look);

// ---- Bounds display ----
void ShowObjectBounds(int32_t object);
void ShowLimbBounds(int32_t object, int32_t limb);
void HideObjectBounds(int32_t object);

}  // namespace engine::object3d
