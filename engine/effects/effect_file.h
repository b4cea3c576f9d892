#pragma once
// The effect-file reader: effect files (".fx") are read into a record of
// parameters, techniques, passes and their state assignments, with the HLSL
// functions kept as text. The reader checks every limit, so a broken or
// hostile file gives one message "file(line): error code: message" and no
// record.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace engine::effects {

// Limits for untrusted effect files.
constexpr size_t kMaxEffectFileSize = 1u << 20;
constexpr int kMaxIncludeDepth = 16;
constexpr int kMaxNesting = 64;
constexpr size_t kMaxParameters = 4096;
constexpr size_t kMaxTechniques = 256;
constexpr size_t kMaxPasses = 64;
constexpr size_t kMaxStatesPerPass = 512;
constexpr size_t kMaxAnnotations = 64;
constexpr uint32_t kMaxArrayElements = 65536;
constexpr size_t kMaxStringLength = 65536;
constexpr size_t kMaxTokens = 1u << 20;

// Parameter classes and types, with the platform's values.
enum class ParameterClass : uint32_t { Scalar = 0, Vector = 1, MatrixRows = 2, MatrixColumns = 3, Object = 4, Struct = 5 };
enum class ParameterType : uint32_t {
  Void = 0, Bool = 1, Int = 2, Float = 3, String = 4, Texture = 5, Texture1D = 6, Texture2D = 7,
  Texture3D = 8, TextureCube = 9, Sampler = 10, Sampler1D = 11, Sampler2D = 12, Sampler3D = 13,
  SamplerCube = 14, PixelShader = 15, VertexShader = 16
};

// Where a piece of text came from: the file's own name and line.
struct SourcePlace {
  std::string file;
  int line = 0;
};

// The value of an assignment or an initialiser.
struct EffectValue {
  enum class Kind { None, Numbers, String, Reference, Compile, Asm, Null };
  Kind kind = Kind::None;
  std::vector<float> numbers;  // Numbers: every component in order (true 1, false 0)
  std::string text;            // String: its text; Reference: the parameter's name; Asm: the block's text
  std::string profile;         // Compile: "vs_2_0" ..
  std::string entry;           // Compile: the function's name
  std::vector<std::string> arguments;  // Compile: the argument texts
  SourcePlace place;
};

struct Annotation {
  std::string name;
  ParameterType type = ParameterType::Void;
  EffectValue value;
};

// One state assignment of a pass or a sampler_state block.
enum class StateKind : uint32_t {
  Render, Sampler, Stage, Texture, Light, LightEnable, Material, Transform, VertexShader, PixelShader,
  VertexShaderConstant, PixelShaderConstant, Fvf
};
struct StateAssignment {
  std::string name;      // as written
  StateKind kind = StateKind::Render;
  uint32_t code = 0;     // the device's number of the state (render, sampler, stage state, transform, light field)
  uint32_t index = 0;    // the [index]: stage, sampler, light, transform or register
  EffectValue value;     // numbers hold the device's value for named values
  SourcePlace place;
};

struct Parameter {
  std::string name;
  std::string semantic;
  std::string typeName;  // as written (float4x4, texture, sampler2D, struct name ..)
  ParameterClass klass = ParameterClass::Scalar;
  ParameterType type = ParameterType::Float;
  uint32_t rows = 1, columns = 1;
  uint32_t elements = 0;  // 0: not an array
  uint32_t bytes = 0;     // the value's size
  bool isStatic = false, isShared = false;
  std::vector<Annotation> annotations;
  EffectValue initial;                     // numbers, string, shader
  std::vector<StateAssignment> samplerStates;  // sampler_state { .. }
  SourcePlace place;
};

struct Pass {
  std::string name;
  std::vector<Annotation> annotations;
  std::vector<StateAssignment> states;
  SourcePlace place;
};

struct Technique {
  std::string name;
  std::vector<Annotation> annotations;
  std::vector<Pass> passes;
  SourcePlace place;
};

// An HLSL function or struct, kept as text.
struct CodeBlock {
  std::string name;  // the function's name; empty for a struct or typedef
  std::string text;
  SourcePlace place;
};

struct EffectFile {
  std::string name;
  std::vector<Parameter> parameters;
  std::vector<Technique> techniques;
  std::vector<CodeBlock> functions;  // functions and structs in file order
  // All HLSL text (structs, functions, global declarations) in order, with
  // "#line" directives that keep the original files' line numbers.
  std::string hlsl;
};

// The description of an effect.
struct EffectDescription {
  std::string creator;
  uint32_t parameters = 0, techniques = 0, functions = 0;
};
EffectDescription Describe(const EffectFile& file);

// Finds an included file: given the including file's name and the name
// written in "#include", fills the included file's name (as reported in
// messages) and text. False: the include fails.
using IncludeReader = std::function<bool(const std::string& from, const std::string& name, std::string& path,
                                         std::string& text)>;

// Reads the text of `name`. Without an include reader "#include" fails.
// Empty on failure, with `error` set to one line naming file and line.
std::optional<EffectFile> ReadEffectText(const std::string& text, const std::string& name, const IncludeReader& includes,
                                         std::string* error);

// Reads an effect file of the game's folders: includes are found next to the
// including file, then in the working folder; every path stays inside the
// game's folders.
std::optional<EffectFile> ReadEffectFile(const std::string& gamePath, std::string* error);

// The message form every part of the effect framework uses.
std::string FormatMessage(const SourcePlace& place, const std::string& code, const std::string& message);

// The parameter's size in bytes and its register count (four floats each).
uint32_t ParameterRegisters(const Parameter& p);

}  // namespace engine::effects
