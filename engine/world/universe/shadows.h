#pragma once
// Stencil shadow lights of the universe and the switch of the effect technique
// of every universe mesh.
#include <cstdint>

namespace engine::world {

constexpr int32_t kMaxUniverseShadowLights = 256;

// Lights 1 to 256 (others do nothing; false). With build 1 a light makes its
// shadow volumes once, the first time casters exist; every call moves them to
// the light's position and range.
bool SetUniverseShadowLight(int32_t light, float x, float y, float z, float range, int32_t build);
// The shadow pass: every volume of every light into the stencil.
void RenderUniverseShadows();
// Makes the named technique current in the effect of every universe mesh that
// names an effect found in the effect table.
void SetUniverseTechnique(const char* name);

// The effect table as the technique switch sees it: the lowest effect number
// (1 to 65,535) whose file name equals a name ignoring case, 0 for none; and a
// setter that makes a technique of that effect current by name (false: no
// such technique). Installed by the effect code; unset: nothing switches.
struct UniverseEffectTable {
  int32_t (*findEffect)(const char* file) = nullptr;
  bool (*setTechnique)(int32_t effect, const char* technique) = nullptr;
};
void SetUniverseEffectTable(const UniverseEffectTable& table);

}  // namespace engine::world
