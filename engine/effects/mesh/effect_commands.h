#pragma once
// The effect and shader commands of the 3D object module: effects of the
// effect table on objects and limbs, the built-in bump, cartoon and rainbow
// effects, effect parameters by name, the effect checklists, loading and
// deleting table effects, the 31 vertex-shader and 31 pixel-shader slots,
// cube mapping and vertex-format conversion of whole objects.
#include <cstdint>

#include "engine/object3d/records.h"
#include "platform/device.h"

namespace engine::object3d {

// Run-time error codes of the shader slots.
constexpr int32_t kErrorShaderSlot = 7701;
constexpr int32_t kErrorDeclarationCount = 7702;
constexpr int32_t kErrorShaderCreate = 7703;
constexpr int32_t kErrorDeclarationElement = 7704;
constexpr int32_t kErrorDeclarationValue = 7705;
// A constant register outside the device's register file (nothing is written).
constexpr int32_t kErrorShaderRegister = 7706;
constexpr int32_t kErrorShaderAssemble = 7707;
constexpr int32_t kErrorShaderMissing = 7708;
constexpr int32_t kShaderSlots = 31;
constexpr int32_t kMaxDeclarationElements = 64;

// ---- Effects on objects ----
void SetObjectEffect(int32_t object, int32_t effect);
void SetLimbEffect(int32_t object, int32_t limb, int32_t effect);
void SetBumpMappingOn(int32_t object, int32_t image);
void SetCartoonShadingOn(int32_t object, int32_t image, int32_t edgeImage);
void SetRainbowShadingOn(int32_t object, int32_t image);
void SetCubeMappingOn(int32_t object, int32_t i1, int32_t i2, int32_t i3, int32_t i4, int32_t i5, int32_t i6);

// ---- The effect table ----
void LoadEffect(const char* file, int32_t effect, int32_t value, int32_t flag);
void DeleteEffect(int32_t effect);
void SetObjectEffectFile(int32_t object, const char* file, int32_t flag);
int32_t EffectExist(int32_t effect);
void SetEffectTechnique(int32_t effect, const char* name);
void SetEffectTranspose(int32_t effect, int32_t flag);
void SetEffectConstantBoolean(int32_t effect, const char* name, int32_t value);
void SetEffectConstantInteger(int32_t effect, const char* name, int32_t value);
void SetEffectConstantFloat(int32_t effect, const char* name, float value);
void SetEffectConstantVector(int32_t effect, const char* name, int32_t vector);
void SetEffectConstantMatrix(int32_t effect, const char* name, int32_t matrix);
void PerformChecklistForEffectValues(int32_t effect);
void PerformChecklistForEffectErrors();

// ---- Shader slots ----
void CreateVertexShaderDeclaration(int32_t slot, int32_t elementCount);
void SetVertexShaderStreamElement(int32_t slot, int32_t element, int32_t usage, int32_t type);
void CreateVertexShaderFromFile(int32_t slot, const char* file);
void SetVertexShaderVector(int32_t slot, int32_t reg, int32_t vector);
void SetVertexShaderMatrix(int32_t slot, int32_t reg, int32_t matrix);
void DeleteVertexShader(int32_t slot);
int32_t VertexShaderExist(int32_t slot);
void SetVertexShaderOn(int32_t object, int32_t slot);
void SetVertexShaderOff(int32_t object);
void ConvertObjectFVF(int32_t object, int32_t fvf);
void CreatePixelShaderFromFile(int32_t slot, const char* file);
void DeletePixelShader(int32_t slot);
int32_t PixelShaderExist(int32_t slot);
void SetPixelShaderOn(int32_t object, int32_t slot);
void SetPixelShaderOff(int32_t object);
// The slot's declaration elements (end marker included); empty when none.
const VertexElement* VertexShaderDeclaration(int32_t slot, int32_t* count);
// Frees every shader slot and linked program (module teardown, tests).
void ClearShaderSlots();

// The mesh drawing's hook: the program of the mesh's (vertex, pixel) shader
// pair, linked on first use, goes to the device; a mesh without shaders sets
// no program. True when a slot program was set.
bool ApplyMeshShaderProgram(platform::Device* device, const MeshRecord* mesh);

}  // namespace engine::object3d
