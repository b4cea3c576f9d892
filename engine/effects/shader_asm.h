#pragma once
// The shader assembler: vertex and pixel shader assembly (vs_1_1, vs_2_0,
// vs_2_x, ps_1_1 .. ps_1_4, ps_2_0, ps_2_x) translated into GLSL for the
// device. Vertex shaders read the device's register file `vc[]` and the
// attribute names of their declared uses; pixel shaders read `pc[]` and the
// samplers "s0" .. "s15" (the caller points sampler sN at stage N). Outputs
// travel in the compatibility profile's built-in varyings, so an assembled
// shader pairs with the fixed-function side of the other stage.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace engine::effects {

enum class ShaderStage : uint8_t { Vertex, Pixel };

// A vertex input's use (the device's declaration usages) and its index.
struct InputSemantic {
  uint8_t usage = 0;  // 0 position, 1 blend weight, 2 blend indices, 3 normal, 4 point size, 5 texcoord,
                      // 6 tangent, 7 binormal, 8 tess factor, 9 transformed position, 10 colour, 11 fog, 12 depth
  uint8_t index = 0;
  uint8_t reg = 0;    // the v register it fills
  bool operator==(const InputSemantic&) const = default;
};

enum class SamplerKind : uint8_t { Flat, Cube, Volume };

struct AssembledShader {
  ShaderStage stage = ShaderStage::Vertex;
  uint32_t version = 0;              // major << 8 | minor; 2.x as 0x0201
  std::string glsl;
  std::vector<InputSemantic> inputs;  // vertex shaders: the inputs it reads
  uint16_t samplers = 0;             // pixel shaders: the stages it samples
  SamplerKind samplerKinds[16] = {};
  uint32_t constantsUsed = 0;        // one past the highest constant register read
};

struct AssembleOptions {
  uint32_t vertexConstants = 256;  // the device's register files
  uint32_t pixelConstants = 224;
  float pixelShader1xMaxValue = 1.0f;  // the range ps_1_x registers hold
  SamplerKind samplerKinds[16] = {};   // ps_1_x: what the stages hold (ps_2_x declares them)
};

// Parses a version token: "vs_2_0", "vs.1.1", "ps_2_x" .. Nothing for unknown text.
std::optional<std::pair<ShaderStage, uint32_t>> ParseShaderVersion(const std::string& token);

// Translates one shader. `file` and `firstLine` place messages in the effect
// or shader file the text came from. Empty on failure with `error` set to
// "file(line): error code: message".
std::optional<AssembledShader> AssembleShader(const std::string& text, const std::string& file, int firstLine,
                                              const AssembleOptions& options, std::string* error);

}  // namespace engine::effects
