#pragma once
// What the engine gives an effect every draw: the parameters it recognises
// by semantic or annotation name (world, view and projection matrices and
// their products, inverses and transposes, the light, the camera, time, the
// mesh radius, the alpha factor, the bone palette), and the patch that old
// assembly effects without input declarations need.
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "engine/effects/effect.h"
#include "platform/device.h"

namespace engine::effects {

// The recognised names share slots (several names, one handle).
enum class Semantic : uint8_t {
  World, View, Projection, WorldView, ViewProjection, WorldViewProjection, WorldInverse, ViewInverse,
  WorldViewInverse, WorldTranspose, ViewTranspose, ProjectionTranspose, ViewProjectionTranspose,
  WorldViewProjectionTranspose, WorldInverseTranspose, ViewInverseTranspose, LightDirection,
  LightDirectionInverse, LightPosition, CameraPosition, AlphaOverride, Time, SinTime, MeshRadius,
  BonePalette, Count
};
constexpr size_t kSemanticCount = static_cast<size_t>(Semantic::Count);

// The slot of a name (case ignored); none for unrecognised names and for
// "xfile", which is recognised but takes no value.
std::optional<Semantic> SemanticOfName(const std::string& name);

struct SemanticSlots {
  std::array<Handle, kSemanticCount> handles{};
  bool transpose = false;  // the base matrices go up transposed
  // With `clear`, the slot holding `handle` is emptied (true when one held
  // it, else true only for "xfile"). Otherwise the name's slot takes the
  // handle (true), or, without a handle, the result says whether it is set.
  bool Register(const std::string& name, Handle handle, bool clear);
  Handle operator[](Semantic s) const { return handles[static_cast<size_t>(s)]; }
};

// Registers every parameter of an effect: its UIDirectional, UIDirectionalInv
// and UIPosition annotations, its "Object"/"UIObject" string annotation and
// its semantic.
void ScanSemantics(const Effect& effect, SemanticSlots& slots);

struct ConstantInputs {
  platform::DeviceMatrix world, view, projection;
  bool haveLight = false;
  platform::Light light0;
  uint32_t timeMilliseconds = 0;  // from the injectable clock
  float meshRadius = 0;
  bool alphaFactorOn = false;
  uint32_t alphaFactor = 0;  // ARGB; its alpha byte
  std::vector<platform::DeviceMatrix> bones;  // offset x combined, per bone
};

// Gives every set slot its value.
void UploadEffectConstants(Effect& effect, const SemanticSlots& slots, const ConstantInputs& in);

// The patch for assembly vertex shaders without "dcl_": after every "vs."
// version the fixed input declarations are added; every "target[" becomes
// a line comment. The output grows as it needs and copies only what exists.
std::string PatchShaderText(const std::string& text);
// Writes the patched copy of a file; false when the source cannot be read
// or the target exists already.
bool PatchShaderFile(const std::string& sourceGamePath, const std::string& targetGamePath);

}  // namespace engine::effects
