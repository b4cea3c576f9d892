#pragma once
// The state names an effect pass may assign, with the device's numbers, and
// the named values each state takes.
#include <cstdint>
#include <optional>
#include <string_view>

#include "engine/effects/effect_file.h"

namespace engine::effects {

// Which values a state takes by name.
enum class ValueSet : uint8_t {
  Number, Bool, Cull, Fill, Shade, Blend, BlendOp, Cmp, StencilOp, Fog, ZBuffer, MaterialSource, ColorWrite,
  TextureOp, TextureArg, TextureFilter, TextureAddress, TransformFlags, LightType, VertexBlend, TexCoordIndex,
  Reference, Shader
};

struct StateInfo {
  StateKind kind;
  uint32_t code;
  ValueSet values;
  bool indexed;   // takes [index]
  uint32_t count; // components of the value (1 for scalars, 4 for colours/vectors, 16 for matrices)
};

// The state of that name (case ignored; "PointSize_Min" and "PointSizeMin" alike).
std::optional<StateInfo> FindState(std::string_view name);
// The value of a named value in a state's set (case ignored).
std::optional<uint32_t> FindStateValue(ValueSet set, std::string_view name);

// Light fields (StateKind::Light codes) and material fields (StateKind::Material codes).
namespace lightfield {
constexpr uint32_t kType = 0, kDiffuse = 1, kSpecular = 2, kAmbient = 3, kPosition = 4, kDirection = 5,
                   kRange = 6, kFalloff = 7, kAttenuation0 = 8, kAttenuation1 = 9, kAttenuation2 = 10,
                   kTheta = 11, kPhi = 12;
}
namespace materialfield {
constexpr uint32_t kDiffuse = 0, kAmbient = 1, kSpecular = 2, kEmissive = 3, kPower = 4;
}

}  // namespace engine::effects
