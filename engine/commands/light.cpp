/*
 * Publishes the engine::light functions as global commands of the same names. Calls go directly to
 * the library and nothing is stored, converted or checked here, so the effect of a missing light
 * or an odd value is settled there. Commands for a single light take its number, while those for
 * ambient light, normalization, specular and fog take none and apply to the scene as a whole.
 * Objects and vectors are also given by number, which makes argument order the main thing to
 * watch.
 */
#include "engine/commands/light.h"

#include "engine/light/light.h"

// Each command passes its arguments through unchanged.

void MakeLight(int32_t light) { engine::light::MakeLight(light); }
// Needs the engine::light qualifier, as do the other commands: without it the call would resolve
// to this same global function and never return.
void DeleteLight(int32_t light) { engine::light::DeleteLight(light); }
int32_t LightExist(int32_t light) { return engine::light::LightExist(light); }
void SetPointLight(int32_t light, float x, float y, float z) { engine::light::SetPointLight(light, x, y, z); }
void SetDirectionalLight(int32_t light, float x, float y, float z) { engine::light::SetDirectionalLight(light, x, y, z); }
// The inner value precedes the outer one, and both are float, so a swap compiles.
void SetSpotLight(int32_t light, float inner, float outer) { engine::light::SetSpotLight(light, inner, outer); }
void SetLightRange(int32_t light, float range) { engine::light::SetLightRange(light, range); }
void PositionLight(int32_t light, float x, float y, float z) { engine::light::PositionLight(light, x, y, z); }
void RotateLight(int32_t light, float ax, float ay, float az) { engine::light::RotateLight(light, ax, ay, az); }
// Not to be confused with SetPointLight, which takes the same argument types but calls a different
// library function. Picking the wrong one of the two still compiles.
void PointLight(int32_t light, float x, float y, float z) { engine::light::PointLight(light, x, y, z); }
void SetLightToObjectPosition(int32_t light, int32_t object) { engine::light::SetLightToObjectPosition(light, object); }
void SetLightToObjectOrientation(int32_t light, int32_t object) { engine::light::SetLightToObjectOrientation(light, object); }
// The light comes first in this command and in RotateLightToVector3.
void PositionLightToVector3(int32_t light, int32_t vector) { engine::light::PositionLightToVector3(light, vector); }
void RotateLightToVector3(int32_t light, int32_t vector) { engine::light::RotateLightToVector3(light, vector); }
// In the two commands that fill a vector, the vector comes first and the light second. With light
// 2 and vector 5, this call is (5, 2), whereas PositionLightToVector3 is (2, 5).
void SetVector3ToLightPosition(int32_t vector, int32_t light) { engine::light::SetVector3ToLightPosition(vector, light); }
void SetVector3ToLightRotation(int32_t vector, int32_t light) { engine::light::SetVector3ToLightRotation(vector, light); }
// Takes one packed colour value, while ColorLightRGB takes three separate components. No packing
// happens here; the two forms reach separate library functions.
void ColorLight(int32_t light, uint32_t colour) { engine::light::ColorLight(light, colour); }
void ColorLightRGB(int32_t light, int32_t red, int32_t green, int32_t blue) { engine::light::ColorLightRGB(light, red, green, blue); }
// The a component leads, so red is the second float after the light number: (3, 1, 0.5, 0, 0) sets
// a to 1 and red to 0.5 on light 3. SetLightAmbient uses the same order.
void SetLightSpecular(int32_t light, float a, float r, float g, float b) { engine::light::SetLightSpecular(light, a, r, g, b); }
void SetLightAmbient(int32_t light, float a, float r, float g, float b) { engine::light::SetLightAmbient(light, a, r, g, b); }
void SetLightFalloff(int32_t light, float value) { engine::light::SetLightFalloff(light, value); }
void SetLightAttenuation0(int32_t light, float value) { engine::light::SetLightAttenuation0(light, value); }
void SetLightAttenuation1(int32_t light, float value) { engine::light::SetLightAttenuation1(light, value); }
void SetLightAttenuation2(int32_t light, float value) { engine::light::SetLightAttenuation2(light, value); }
void ShowLight(int32_t light) { engine::light::ShowLight(light); }
void HideLight(int32_t light) { engine::light::HideLight(light); }
int32_t LightType(int32_t light) { return engine::light::LightType(light); }
// Returns one component per call, so a full position takes three calls. SetVector3ToLightPosition
// hands the same job to the library in a single call.
float LightPositionX(int32_t light) { return engine::light::LightPositionX(light); }
float LightPositionY(int32_t light) { return engine::light::LightPositionY(light); }
float LightPositionZ(int32_t light) { return engine::light::LightPositionZ(light); }
float LightDirectionX(int32_t light) { return engine::light::LightDirectionX(light); }
float LightDirectionY(int32_t light) { return engine::light::LightDirectionY(light); }
float LightDirectionZ(int32_t light) { return engine::light::LightDirectionZ(light); }
int32_t LightVisible(int32_t light) { return engine::light::LightVisible(light); }
float LightRange(int32_t light) { return engine::light::LightRange(light); }
// Takes a whole number, so a fraction is cut off before the call: 0.5 arrives as 0, not as 50.
void SetAmbientLight(int32_t percent) { engine::light::SetAmbientLight(percent); }
void ColorAmbientLight(uint32_t colour) { engine::light::ColorAmbientLight(colour); }
void SetNormalizationOn() { engine::light::SetNormalizationOn(); }
void SetNormalizationOff() { engine::light::SetNormalizationOff(); }
void SetSpecularOn() { engine::light::SetSpecularOn(); }
void SetSpecularOff() { engine::light::SetSpecularOff(); }
// The switch, the colour and the distances are separate calls, and nothing here links them or
// enforces an order.
void FogOn() { engine::light::FogOn(); }
void FogOff() { engine::light::FogOff(); }
void FogColor(uint32_t colour) { engine::light::FogColor(colour); }
void FogColorRGB(int32_t red, int32_t green, int32_t blue) { engine::light::FogColorRGB(red, green, blue); }
// Passes an end distance alone, while FogRange passes start and then end. The library has a
// function for each, so no start value is filled in here.
void FogDistance(float end) { engine::light::FogDistance(end); }
void FogRange(float start, float end) { engine::light::FogRange(start, end); }
