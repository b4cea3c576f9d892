#pragma once
// The light module: numbered fixed-function lights (0 to 22,000,000; light 0
// is a directional light that always exists) and the scene-wide ambient
// light, fog, normal renormalisation and specular switches of the device.
//
// A light number above 22,000,000 (compared unsigned, so negative numbers
// too) records 7301, a missing light 7303; the command then changes nothing
// and a getter returns 0 (LightType -1). "Applied" below means the whole
// light record is handed to the device under the light's number.
#include <cstdint>

#include "engine/core/module_link_table.h"
#include "platform/device.h"
#include "platform/math/math.h"

namespace engine::light {

// ---- Module entries ----
int32_t Constructor();  // light 0, ambient and fog at their defaults
void Destructor();      // deletes every light, light 0 included
void SetErrorHandler(core::ErrorHandlerState* state);
void PassCoreData(core::CoreData* core);  // also sets the core's fog flag to 0
// 0: every light is deleted; 1: set-up again, so only light 0 exists afterwards.
void LightRefreshD3D(int32_t mode);
void FillEntries(core::ModuleLinkTable& links);

// Position and look vector of an object for the light's object commands;
// false when the object does not exist (7008).
using ObjectPlacementGetter = bool (*)(int32_t object, platform::math::Vec3* position, platform::math::Vec3* look);
void SetObjectPlacementGetter(ObjectPlacementGetter getter);

// ---- Lights ----
void MakeLight(int32_t light);    // 7305 for light 0, 7302 when it exists; a white point light at the origin
void DeleteLight(int32_t light);  // 7305 for light 0
int32_t LightExist(int32_t light);
void SetPointLight(int32_t light, float x, float y, float z);
void SetDirectionalLight(int32_t light, float x, float y, float z);  // direction not normalised
void SetSpotLight(int32_t light, float inner, float outer);         // cone angles in degrees
void SetLightRange(int32_t light, float range);
void PositionLight(int32_t light, float x, float y, float z);
void RotateLight(int32_t light, float ax, float ay, float az);  // degrees
void PointLight(int32_t light, float x, float y, float z);
void SetLightToObjectPosition(int32_t light, int32_t object);
void SetLightToObjectOrientation(int32_t light, int32_t object);
void PositionLightToVector3(int32_t light, int32_t vector);  // 7801 when the vector is missing
void RotateLightToVector3(int32_t light, int32_t vector);
void SetVector3ToLightPosition(int32_t vector, int32_t light);
void SetVector3ToLightRotation(int32_t vector, int32_t light);
void ColorLight(int32_t light, uint32_t colour);  // 0xRRGGBB; alpha unchanged
void ColorLightRGB(int32_t light, int32_t red, int32_t green, int32_t blue);
// Stored only: they reach the device when the light is next applied.
void SetLightSpecular(int32_t light, float a, float r, float g, float b);
void SetLightAmbient(int32_t light, float a, float r, float g, float b);
void SetLightFalloff(int32_t light, float value);
void SetLightAttenuation0(int32_t light, float value);
void SetLightAttenuation1(int32_t light, float value);
void SetLightAttenuation2(int32_t light, float value);
void ShowLight(int32_t light);
void HideLight(int32_t light);

// ---- Queries ----
int32_t LightType(int32_t light);  // 1 directional, 2 point, 3 spot; -1 on error
float LightPositionX(int32_t light);
float LightPositionY(int32_t light);
float LightPositionZ(int32_t light);
float LightDirectionX(int32_t light);
float LightDirectionY(int32_t light);
float LightDirectionZ(int32_t light);
int32_t LightVisible(int32_t light);
float LightRange(int32_t light);
// The record as the module keeps it (tests); false when the light is missing.
bool GetLightRecord(int32_t light, platform::Light* out);

// ---- Scene settings ----
void SetAmbientLight(int32_t percent);
void ColorAmbientLight(uint32_t colour);
void SetNormalizationOn();
void SetNormalizationOff();
void SetSpecularOn();
void SetSpecularOff();
void FogOn();
void FogOff();
void FogColor(uint32_t colour);
void FogColorRGB(int32_t red, int32_t green, int32_t blue);
void FogDistance(float end);
void FogRange(float start, float end);

// ---- Helpers ----
// The ambient render-state value of a colour at a percentage.
uint32_t AmbientValue(int32_t red, int32_t green, int32_t blue, int32_t percent);
// The angles (degrees) that turn (0, 0, 1) towards the direction; z is 0.
platform::math::Vec3 DirectionToAngles(const platform::math::Vec3& direction);

}  // namespace engine::light
