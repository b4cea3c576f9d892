#pragma once
// An effect on the device: the parameters of an effect file with their
// values, its techniques with their passes' programs, and the pass protocol
// (Begin, BeginPass, CommitChanges, EndPass, End). Begin saves every state
// the technique assigns and End puts them back, reporting which they were so
// that a caller's state cache stays true.
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "engine/effects/effect_file.h"
#include "engine/effects/shader_asm.h"
#include "platform/device.h"

namespace engine::effects {

// Parameter, technique and pass handles: 0 is none.
using Handle = uint32_t;

// An HLSL entry to compile into GLSL for the device.
struct HlslRequest {
  std::string source;   // the effect's HLSL text
  std::string file;     // for messages
  std::string entry;
  std::string profile;  // vs_2_0 .. ps_3_0
};
struct HlslResult {
  std::string glsl;
  // The uniform each global of the source became ("" when not used), and
  // the sampler uniforms the shader reads.
  std::map<std::string, std::string> uniforms;
  std::vector<std::string> samplers;
  std::vector<InputSemantic> inputs;  // vertex shaders
};
// Compiles one entry; false with `error` set ("file(line): error code: message").
using HlslCompiler = std::function<bool(const HlslRequest&, HlslResult&, std::string& error)>;

struct EffectOptions {
  HlslCompiler compiler;                      // none: HLSL passes are invalid
  std::function<platform::Texture*(const std::string&)> textureByName;  // unused when null
};

// A state the technique touched, as the device names it.
struct TouchedState {
  StateKind kind;
  uint32_t code;
  uint32_t index;
  bool operator<(const TouchedState& o) const {
    return std::tie(kind, code, index) < std::tie(o.kind, o.code, o.index);
  }
  bool operator==(const TouchedState&) const = default;
};

class Effect {
 public:
  // Builds the passes' programs. Messages of shaders that failed go to
  // Messages(); their techniques are invalid. Null only when the device
  // cannot hold the effect at all.
  static std::unique_ptr<Effect> Create(platform::Device& device, EffectFile file, const EffectOptions& options,
                                        std::string* error);
  ~Effect();
  Effect(const Effect&) = delete;
  Effect& operator=(const Effect&) = delete;

  const EffectFile& File() const { return file_; }
  EffectDescription GetDesc() const { return effects::Describe(file_); }
  const std::string& Messages() const { return messages_; }

  // ---- parameters ------------------------------------------------------------
  Handle GetParameterByName(const std::string& name) const;
  Handle GetParameterBySemantic(const std::string& semantic) const;  // case ignored
  Handle GetParameter(uint32_t index) const;
  const Parameter* Describe(Handle parameter) const;
  // The annotation of a parameter, technique or pass by name; null when absent.
  const Annotation* GetAnnotationByName(Handle object, const std::string& name) const;

  bool SetFloats(Handle p, const float* values, uint32_t count);  // any numeric class; count components
  bool GetFloats(Handle p, float* values, uint32_t count) const;
  bool SetFloat(Handle p, float v) { return SetFloats(p, &v, 1); }
  bool SetVector(Handle p, const float v[4]);
  bool SetMatrix(Handle p, const float m[16]);
  bool SetMatrixTranspose(Handle p, const float m[16]);
  bool SetMatrixArray(Handle p, const float* m, uint32_t count);
  bool SetInt(Handle p, int32_t v);
  bool GetInt(Handle p, int32_t& v) const;
  bool SetBool(Handle p, bool v);
  bool GetBool(Handle p, bool& v) const;
  bool SetString(Handle p, const std::string& s);
  bool GetString(Handle p, std::string& s) const;
  bool SetTexture(Handle p, platform::Texture* t);
  platform::Texture* GetTexture(Handle p) const;

  // ---- techniques ------------------------------------------------------------
  Handle GetTechnique(uint32_t index) const;
  Handle GetTechniqueByName(const std::string& name) const;
  Handle GetPass(Handle technique, uint32_t index) const;
  // Every pass built, and its profiles within the device's capability record.
  bool ValidateTechnique(Handle technique) const;
  // The first valid technique after `after` (0: from the start); 0 when none.
  Handle FindNextValidTechnique(Handle after) const;
  bool SetTechnique(Handle technique);
  Handle GetCurrentTechnique() const { return technique_; }
  // The vertex inputs of a pass's vertex shader.
  std::vector<InputSemantic> PassInputs(Handle pass) const;

  // ---- drawing ---------------------------------------------------------------
  // Saves the touched states (unless `dontSave`) and gives the pass count.
  bool Begin(uint32_t* passes, bool dontSave = false);
  bool BeginPass(uint32_t pass);
  // Uploads parameters changed since BeginPass.
  bool CommitChanges();
  bool EndPass();
  // Restores the saved states; `touched` lists every state the technique set.
  bool End(std::vector<TouchedState>* touched = nullptr);

 private:
  struct Impl;
  explicit Effect(platform::Device& device, EffectFile file);
  platform::Device& device_;
  EffectFile file_;
  std::string messages_;
  Handle technique_ = 0;
  std::unique_ptr<Impl> impl_;
};

}  // namespace engine::effects
