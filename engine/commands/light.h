#pragma once
// The light and scene-light commands (see engine/light/light.h for the
// numbers, error codes and units).
#include <cstdint>

// ---- Lights ----
void MakeLight(int32_t light);
void DeleteLight(int32_t light);
int32_t LightExist(int32_t light);
void SetPointLight(int32_t light, float x, float y, float z);
void SetDirectionalLight(int32_t light, float x, float y, float z);
void SetSpotLight(int32_t light, float inner, float outer);
void SetLightRange(int32_t light, float range);
void PositionLight(int32_t light, float x, float y, float z);
void RotateLight(int32_t light, float ax, float ay, float az);
void PointLight(int32_t light, float x, float y, float z);
void SetLightToObjectPosition(int32_t light, int32_t object);
void SetLightToObjectOrientation(int32_t light, int32_t object);
void PositionLightToVector3(int32_t light, int32_t vector);
void RotateLightToVector3(int32_t light, int32_t vector);
void SetVector3ToLightPosition(int32_t vector, int32_t light);
void SetVector3ToLightRotation(int32_t vector, int32_t light);
void ColorLight(int32_t light, uint32_t colour);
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
int32_t LightType(int32_t light);
float LightPositionX(int32_t light);
float LightPositionY(int32_t light);
float LightPositionZ(int32_t light);
float LightDirectionX(int32_t light);
float LightDirectionY(int32_t light);
float LightDirectionZ(int32_t light);
int32_t LightVisible(int32_t light);
float LightRange(int32_t light);
// The record as the module keeps it (tests); false when the light is missing.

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

