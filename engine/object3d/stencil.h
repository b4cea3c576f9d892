#pragma once
// Effects drawn through the stencil buffer: planar mirrors (the scene drawn a
// second time, reflected, inside the pixels the mirror covers), shadow
// volumes (counted into the stencil, then shaded by a screen-filling quad),
// and the screen quad that shows camera 0's picture when it renders into an
// image. Also the shadow and reflection commands and the engine-wide
// commands that switch these effects.
#include <cstdint>
#include <vector>

#include "engine/object3d/records.h"
#include "platform/device.h"

namespace engine::object3d {

// ---- Settings ----
// Kept beside the render queue's shadow colour, strength, layer count and
// reflection colour; zero at start.
struct StencilSettings {
  int32_t shadowLight = 0;          // a device light, or -1 for the point below
  Vec3 shadowLightPoint{0, 0, 0};
  int32_t depthRangeMode = 0;       // 1: effect-extruded volumes only from near z to far z
  float depthRangeNear = 0;
  float depthRangeFar = 0;
};
StencilSettings& Stencil();

// The mirror of the reflected pass.
struct ReflectionState {
  float plane[4] = {0, 0, 0, 0};
  Vec3 position{0, 0, 0};
  uint8_t clipPlane = 0;
  platform::DeviceMatrix savedView;
};
ReflectionState& Reflection();

// ---- Effect files ----
// Loading an effect file onto a mesh is the effect code's. It installs a
// loader that loads the file as a new effect of the mesh (attached and owned
// by it) and returns true, or destroys the effect and returns false when the
// mesh refuses it; and an attacher that lets the mesh share an effect of the
// effect table. Without them every effect is refused: shadow volumes are then
// extruded on the processor and the screen quad draws without an effect.
using MeshEffectFileLoader = bool (*)(MeshRecord* mesh, const char* file);
using MeshTableEffectAttacher = bool (*)(MeshRecord* mesh, int32_t effect);
void SetStencilEffectHooks(MeshEffectFileLoader loader, MeshTableEffectAttacher attacher);

// Effect files of the volumes and the quad.
constexpr const char* kShadowEffectFile = "stencilshadow.fx";
constexpr const char* kShadowBoneEffectFile = "stencilshadowbone.fx";
constexpr const char* kScreenQuadEffectFile = "quad.fx";

// ---- Shadow volume meshes ----
// Mode 1: extruded by its effect; 0: extruded on the processor (culling
// radius -1); any other: the volume alone. False when no volume can be made.
bool MakeShadowMesh(MeshRecord* mesh, MeshRecord** slot, int32_t mode);
bool MakeLimbShadowMesh(FrameRecord* limb, int32_t mode);
// Extrudes a processor-extruded volume away from the light (-1: the point
// x, y, z with the volume's radius as range); true and nothing for others.
bool UpdateLimbShadowVolume(FrameRecord* limb, const Mat4& world, int32_t light, float x, float y, float z);
// A volume vertex j takes bone b's weight of mesh vertex v when j is below the
// mesh's vertex count and table[j] is v, or, for the vertices the volume
// added, when v is the lowest mesh vertex within 0.01 of j on each axis
// (several copies of a corner would otherwise add up). Influences per bone run
// by j, then by the bone's own order. `grid`: pairs found through cells of
// 0.01; without it every pair is compared.
void CarryBonesToShadowMesh(const MeshRecord* mesh, const std::vector<int32_t>& table, MeshRecord* shadow, bool grid);

// ---- Drawing ----
bool DrawReflectiveList();
bool DrawShadowVolumeList();
void DrawShadowMeshes(int32_t limbCount, FrameRecord* const* limbs, MeshRecord* mesh);
void EndShadowStates();
void EnableStencilShadows();
void DisableStencilShadows();

// ---- Screen quad ----
struct ScreenQuadVertex {
  float x, y, z, rhw;
  uint32_t colour;
};
static_assert(sizeof(ScreenQuadVertex) == 20);
constexpr uint32_t kScreenQuadFvf = platform::fvf::kXyzRhw | platform::fvf::kDiffuse;
// Makes the quad buffer on first use and writes the colour into its four vertices.
void FillScreenQuad(uint32_t colour);
platform::VertexBuffer* ScreenQuadBuffer();
void MakeScreenQuad(int32_t image);
void SetScreenQuadTexture(int32_t stage, int32_t image);
void SetScreenQuadEffect(int32_t effect);
void DrawScreenQuad();
MeshRecord* ScreenQuadMesh();
// The frame's screen effect: 0 asks (1 when the quad exists), 1 draws.
int32_t ScreenEffectEntry(int32_t mode);
// Frees the quad buffer and mesh (the device goes, or the module ends).
void ReleaseStencilResources();

// ---- Commands ----
void SetShadowShadingOn(int32_t object);
void SetShadowShadingOnCore(int32_t object, int32_t mesh, int32_t range, int32_t mode);
void SetShadowShadingOff(int32_t object);
void SetReflectionShadingOn(int32_t object);
void SetObjectStencilShadingOff(int32_t object);
void SetShadowLightSource(int32_t light, float x, float y, float z);
void SetShadowDepthRange(int32_t mode, float nearZ, float farZ);
void SetShadowColor(int32_t red, int32_t green, int32_t blue, int32_t alpha);
void SetShadowShades(int32_t count);
void SetReflectionColor(int32_t red, int32_t green, int32_t blue, int32_t alpha);
void SetObjectRenderMode(int32_t mode);
void EnableStencilClear();
void DisableStencilClear();
void SetCameraQuadTexture(int32_t stage, int32_t image);
void SetCameraQuadEffect(int32_t effect);
int32_t DrawCameraQuad(int32_t flag);

}  // namespace engine::object3d
