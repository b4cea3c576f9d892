/*
 * Runs a parsed effect file on a device: it builds the shader programs of the passes, keeps the
 * parameter values and applies the pass states when drawing. Create compiles and links everything
 * up front and notes which device states each technique touches; a failure there marks the pass
 * invalid rather than stopping the build. The parameter setters only change stored values and
 * raise a version number, which CommitChanges compares to decide what to upload. Drawing goes
 * Begin, then BeginPass and EndPass for a pass, then End, with CommitChanges for values changed
 * inside a pass. Begin saves the touched states unless told not to, and End puts the saved ones
 * back.
 */
#include "engine/effects/effect.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <functional>
#include <set>

#include "engine/effects/effect_states.h"

namespace engine::effects {
namespace {

// Handles are plain numbers in separate ranges: a parameter is its index + 1, a technique is this
// base + index + 1, and 0 means none. The parameter count must stay below this base for the ranges
// not to meet.
constexpr Handle kTechniqueBase = 0x01000000;
// A pass handle packs the technique index above eight bits of pass index, plus 1. Pass 3 of
// technique 2 is this base + 516; taking off the 1 gives 515, which splits back into 515 >> 8 = 2
// and 515 & 0xFF = 3.
constexpr Handle kPassBase = 0x02000000;

// The cast to unsigned char is needed because tolower is undefined for negative values other than
// EOF, which a plain char may hold.
std::string Lower(std::string s) {
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

// The device takes every render state as 32 bits. For the codes listed here BeginPass sends the
// bits of the float, so 1.0 goes out as FloatBits(1.0); for the others it sends the converted
// integer 1.
bool IsFloatRenderState(uint32_t code) {
  switch (code) {
    case 36: case 37: case 38:             // fog start, end, density
    case 154: case 155: case 158: case 159: case 160: case 166:  // point sizes and scales
    case 170: case 175: case 178: case 179: case 180: case 181: case 182: case 183: case 195:
      return true;
    default: return false;
  }
}
bool IsFloatStageState(uint32_t code) { return (code >= 7 && code <= 10) || code == 22 || code == 23; }

// Colour states given as four floats become ARGB.
uint32_t PackColour(const std::vector<float>& v) {
  // Clamps before scaling and adds 0.5 to round to nearest. The input order is red, green, blue,
  // alpha, so {1, 0.5, 0, 1} packs to 0xFFFF8000. The vector must hold four numbers, which the
  // caller checks.
  auto byte = [](float f) { return static_cast<uint32_t>(std::clamp(f, 0.0f, 1.0f) * 255.0f + 0.5f); };
  return byte(v[3]) << 24 | byte(v[0]) << 16 | byte(v[1]) << 8 | byte(v[2]);
}

// Gives the number of floats a parameter stores. A non-array counts as one element, so a 4x4
// matrix has 16 and an array of two has 32. Objects and structs get 0, and their empty storage is
// what makes SetFloats and GetFloats refuse them.
uint32_t Components(const Parameter& p) {
  if (p.klass == ParameterClass::Object || p.klass == ParameterClass::Struct) return 0;
  return std::max(p.elements, 1u) * p.rows * p.columns;
}

}  // namespace

// The vectors run parallel to the file's lists: values is indexed like its parameters, passes and
// touched like its techniques. Their order and size must therefore stay as Create made them.
struct Effect::Impl {
  struct Value {
    // Integers and booleans are held as floats too; the conversion happens when they are read or
    // uploaded.
    std::vector<float> numbers;
    std::string text;
    // A borrowed pointer that the effect does not release, so the texture must live as long as it
    // may still be bound from here.
    platform::Texture* texture = nullptr;
    // Setters raise this on each successful change. Comparing it with the version in
    // PassBuild::uploaded tells whether the program already has the value.
    uint64_t version = 1;
  };
  // What Create worked out for one pass. It is kept even when building failed, with valid false,
  // so that pass indices match those of the file.
  struct PassBuild {
    std::unique_ptr<platform::ShaderProgram> program;
    bool valid = true;
    bool hasShader = false;
    uint32_t vsVersion = 0, psVersion = 0;
    std::vector<InputSemantic> inputs;
    std::map<uint32_t, std::string> uniforms;                // parameter -> uniform name
    // The parameter index is ~0u for a unit used by an assembled shader, which names registers and
    // no parameter.
    std::vector<std::pair<uint32_t, uint32_t>> samplerUnits;  // sampler parameter -> unit
    std::map<uint32_t, uint64_t> uploaded;                    // parameter -> version uploaded
  };
  // One device state as Begin found it. Only the members that belong to state.kind are filled. For
  // shader constants, value is the number of registers read into data, which has room for four.
  struct Saved {
    TouchedState state;
    uint32_t value = 0;
    float data[16] = {};
    platform::Texture* texture = nullptr;
    platform::Light light;
    bool enabled = false;
    platform::Material material;
    platform::DeviceMatrix matrix;
    platform::ShaderProgram* program = nullptr;
  };

  std::vector<Value> values;
  std::vector<std::vector<PassBuild>> passes;              // per technique
  std::vector<std::set<TouchedState>> touched;             // per technique
  std::vector<Saved> saved;
  bool begun = false, saving = false;
  // The index of the open pass, or -1 between passes. BeginPass needs -1, CommitChanges and
  // EndPass need an open pass.
  int pass = -1;
};

Effect::Effect(platform::Device& device, EffectFile file)
    : device_(device), file_(std::move(file)), impl_(std::make_unique<Impl>()) {}
Effect::~Effect() = default;

std::unique_ptr<Effect> Effect::Create(platform::Device& device, EffectFile file, const EffectOptions& options,
                                       std::string* error) {
  std::unique_ptr<Effect> e(new Effect(device, std::move(file)));
  Impl& impl = *e->impl_;
  const EffectFile& f = e->file_;
  // Values start from the file's initial values.
  impl.values.resize(f.parameters.size());
  for (size_t i = 0; i < f.parameters.size(); ++i) {
    const Parameter& p = f.parameters[i];
    Impl::Value& v = impl.values[i];
    // Everything starts at zero, so an initialiser that is too short leaves the remaining
    // components at 0: {1, 2} on a four-component vector gives 1, 2, 0, 0.
    v.numbers.assign(Components(p), 0.0f);
    if (p.initial.kind == EffectValue::Kind::Numbers && !v.numbers.empty()) {
      // A single number fills all the components, arrays included. Longer lists are copied in
      // order and cut at the parameter's size.
      if (p.initial.numbers.size() == 1) std::fill(v.numbers.begin(), v.numbers.end(), p.initial.numbers[0]);
      else std::copy_n(p.initial.numbers.begin(), std::min(p.initial.numbers.size(), v.numbers.size()), v.numbers.begin());
    }
    if (p.initial.kind == EffectValue::Kind::String) v.text = p.initial.text;
  }
  // Cuts the name at the first bracket, so "Name[2]" finds the parameter "Name". Returns -1 when
  // nothing matches; callers test for that before they cast to an unsigned index.
  auto find = [&](const std::string& name) -> int {
    const std::string base = name.substr(0, name.find('['));
    for (size_t i = 0; i < f.parameters.size(); ++i)
      if (f.parameters[i].name == base) return static_cast<int>(i);
    return -1;
  };
  const platform::Caps& caps = device.GetCaps();
  AssembleOptions asmOptions;
  asmOptions.vertexConstants = caps.maxVertexShaderConst;
  asmOptions.pixelConstants = caps.maxPixelShaderConst;
  asmOptions.pixelShader1xMaxValue = caps.pixelShader1xMaxValue > 0 ? caps.pixelShader1xMaxValue : 1.0f;

  impl.passes.resize(f.techniques.size());
  impl.touched.resize(f.techniques.size());
  for (size_t t = 0; t < f.techniques.size(); ++t) {
    for (const Pass& pass : f.techniques[t].passes) {
      Impl::PassBuild build;
      std::string vertexGlsl, pixelGlsl;
      // One set serves all passes of the technique, because Begin saves once for the whole
      // technique and not per pass.
      std::set<TouchedState>& touched = impl.touched[t];
      // Records a message and rules the pass out, but building carries on, so one load can report
      // the problems of several shaders. Messages are joined by line breaks in messages_.
      auto fail = [&](const std::string& message) {
        build.valid = false;
        if (!e->messages_.empty()) e->messages_ += "\n";
        e->messages_ += message;
      };
      for (const StateAssignment& s : pass.states) {
        if (s.kind != StateKind::VertexShader && s.kind != StateKind::PixelShader) {
          // The set drops duplicates, so a state assigned in several passes is saved and restored
          // once.
          touched.insert({s.kind, s.code, s.index});
          if (s.kind == StateKind::Texture && s.code == 1) {
            // Sampler[n] = <sampler>: the sampler's states go to stage n.
            const int sp = find(s.value.text);
            if (sp >= 0)
              for (const StateAssignment& ss : f.parameters[static_cast<size_t>(sp)].samplerStates)
                touched.insert({ss.kind, ss.code, s.index});
            // Added even if the sampler itself names no texture, so that the stage's texture is
            // among the saved states.
            touched.insert({StateKind::Texture, 0, s.index});
          }
          continue;
        }
        const bool vertex = s.kind == StateKind::VertexShader;
        // Works on a copy, since a reference to a shader parameter is replaced by that parameter's
        // initial value. The choice is made here, at build time, so later parameter changes do not
        // alter the pass's program.
        EffectValue shader = s.value;
        if (shader.kind == EffectValue::Kind::Reference) {
          const int sp = find(shader.text);
          if (sp >= 0) shader = f.parameters[static_cast<size_t>(sp)].initial;
        }
        // An empty assignment adds no shader stage. If neither stage has a shader, hasShader stays
        // false, no program is built, and the pass can still be valid.
        if (shader.kind == EffectValue::Kind::Null || shader.kind == EffectValue::Kind::None) continue;
        build.hasShader = true;
        touched.insert({vertex ? StateKind::VertexShader : StateKind::PixelShader, 0, 0});
        if (shader.kind == EffectValue::Kind::Asm) {
          std::string message;
          auto assembled = AssembleShader(shader.text, shader.place.file, shader.place.line, asmOptions, &message);
          if (!assembled) {
            fail(message);
            continue;
          }
          // The assembler takes the stage from the text itself, so it has to be checked against
          // the state it was assigned to before its output is used.
          if ((assembled->stage == ShaderStage::Vertex) != vertex) {
            fail(FormatMessage(s.place, "X3020", std::string("a ") + (vertex ? "pixel" : "vertex") +
                                                     " shader assigned to '" + s.name + "'"));
            continue;
          }
          (vertex ? build.vsVersion : build.psVersion) = assembled->version;
          (vertex ? vertexGlsl : pixelGlsl) = assembled->glsl;
          if (vertex) build.inputs = assembled->inputs;
          // The assembler reports pixel samplers as a bit mask: 0b101 records units 0 and 2. These
          // units are fixed by the shader's register numbers.
          for (uint32_t unit = 0; unit < 16; ++unit)
            if (!vertex && (assembled->samplers & (1u << unit))) build.samplerUnits.push_back({~0u, unit});
          continue;
        }
        // HLSL through the compiler.
        auto version = ParseShaderVersion(shader.profile);
        // Both an unreadable profile and one for the other stage end here, before the compiler is
        // called.
        if (!version || (version->first == ShaderStage::Vertex) != vertex) {
          fail(FormatMessage(shader.place, "X3501", "'" + shader.profile + "' is not a " +
                                                        (vertex ? "vertex" : "pixel") + " shader profile"));
          continue;
        }
        if (!options.compiler) {
          fail(FormatMessage(shader.place, "X3501", "no HLSL compiler for '" + shader.entry + "'"));
          continue;
        }
        HlslRequest request{f.hlsl, f.name, shader.entry, Lower(shader.profile)};
        HlslResult result;
        std::string message;
        if (!options.compiler(request, result, message)) {
          fail(message.empty() ? FormatMessage(shader.place, "X3501", "compiling '" + shader.entry + "' failed") : message);
          continue;
        }
        (vertex ? build.vsVersion : build.psVersion) = version->second;
        (vertex ? vertexGlsl : pixelGlsl) = result.glsl;
        if (vertex) build.inputs = result.inputs;
        // Links the compiler's uniform names to parameter indices for CommitChanges. Globals
        // without a matching parameter or with an empty uniform name are skipped and not uploaded.
        for (const auto& [global, uniform] : result.uniforms) {
          const int p = find(global);
          if (p >= 0 && !uniform.empty()) build.uniforms[static_cast<uint32_t>(p)] = uniform;
        }
        for (const std::string& sampler : result.samplers) {
          const int p = find(sampler);
          if (p < 0) continue;
          // Units are handed out in the order the entries are added, so a pass whose pixel shader
          // uses two samplers and has no earlier entries gets units 0 and 1.
          const uint32_t unit = static_cast<uint32_t>(build.samplerUnits.size());
          build.samplerUnits.push_back({static_cast<uint32_t>(p), unit});
          // The name is stored for BeginPass, which writes the unit number to this uniform.
          build.uniforms[static_cast<uint32_t>(p)] = sampler;
          touched.insert({StateKind::Texture, 0, unit});
          for (const StateAssignment& ss : f.parameters[static_cast<size_t>(p)].samplerStates)
            if (ss.kind == StateKind::Sampler) touched.insert({ss.kind, ss.code, unit});
        }
      }
      // Linking waits until both stages have been read, since a program is made from the pair. A
      // stage without a shader passes an empty string. After an earlier failure linking is
      // skipped, as its text would be incomplete.
      if (build.valid && build.hasShader) {
        std::string log;
        build.program = device.CreateShaderProgram(vertexGlsl, pixelGlsl, &log);
        if (!build.program) fail(FormatMessage(pass.place, "X4000", "the pass's program does not link: " + log));
      }
      impl.passes[t].push_back(std::move(build));
    }
  }
  (void)error;
  return e;
}

// ---- parameters ---------------------------------------------------------------

Handle Effect::GetParameterByName(const std::string& name) const {
  // The comparison is exact and the first match wins. Unlike the lookup in Create, this one does
  // not cut off an index in brackets, so callers that may have one strip it first.
  for (size_t i = 0; i < file_.parameters.size(); ++i)
    if (file_.parameters[i].name == name) return static_cast<Handle>(i + 1);
  return 0;
}
Handle Effect::GetParameterBySemantic(const std::string& semantic) const {
  // Semantics are compared without regard to case, and parameters without one are passed over, so
  // an empty search string finds nothing.
  const std::string want = Lower(semantic);
  for (size_t i = 0; i < file_.parameters.size(); ++i)
    if (!file_.parameters[i].semantic.empty() && Lower(file_.parameters[i].semantic) == want)
      return static_cast<Handle>(i + 1);
  return 0;
}
Handle Effect::GetParameter(uint32_t index) const { return index < file_.parameters.size() ? index + 1 : 0; }
// The range check the other parameter methods rely on: only after a non-null result may p - 1 be
// used as an index. Handle 0, technique and pass handles give null.
const Parameter* Effect::Describe(Handle p) const {
  return p >= 1 && p <= file_.parameters.size() ? &file_.parameters[p - 1] : nullptr;
}

// Takes any of the three handle kinds and tells them apart by range. A pass handle is split into
// technique and pass index, and both are checked before use.
const Annotation* Effect::GetAnnotationByName(Handle object, const std::string& name) const {
  const std::vector<Annotation>* list = nullptr;
  if (const Parameter* p = Describe(object)) list = &p->annotations;
  else if (object > kTechniqueBase && object <= kTechniqueBase + file_.techniques.size())
    list = &file_.techniques[object - kTechniqueBase - 1].annotations;
  else if (object > kPassBase) {
    const uint32_t t = (object - kPassBase - 1) >> 8, pass = (object - kPassBase - 1) & 0xFF;
    if (t < file_.techniques.size() && pass < file_.techniques[t].passes.size())
      list = &file_.techniques[t].passes[pass].annotations;
  }
  if (!list) return nullptr;
  for (const Annotation& a : *list)
    if (a.name == name) return &a;
  return nullptr;
}

// Most numeric setters end here. Fewer values than the parameter holds change only the leading
// ones and leave the rest; more are refused without changing anything. The version goes up even if
// the new values equal the old.
bool Effect::SetFloats(Handle p, const float* values, uint32_t count) {
  const Parameter* d = Describe(p);
  if (!d || !values) return false;
  Impl::Value& v = impl_->values[p - 1];
  if (v.numbers.empty() || count > v.numbers.size()) return false;
  std::copy_n(values, count, v.numbers.begin());
  ++v.version;
  return true;
}
bool Effect::GetFloats(Handle p, float* values, uint32_t count) const {
  const Parameter* d = Describe(p);
  if (!d || !values) return false;
  const Impl::Value& v = impl_->values[p - 1];
  if (v.numbers.empty() || count > v.numbers.size()) return false;
  std::copy_n(v.numbers.begin(), count, values);
  return true;
}
bool Effect::SetVector(Handle p, const float v[4]) {
  const Parameter* d = Describe(p);
  if (!d || d->klass == ParameterClass::Object) return false;
  // Narrower parameters take the leading components, so a two-component one gets x and y. Without
  // this limit SetFloats would refuse the count of 4.
  const uint32_t n = std::min<uint32_t>(4, static_cast<uint32_t>(impl_->values[p - 1].numbers.size()));
  return SetFloats(p, v, n);
}
bool Effect::SetMatrix(Handle p, const float m[16]) {
  const Parameter* d = Describe(p);
  if (!d || (d->klass != ParameterClass::MatrixRows && d->klass != ParameterClass::MatrixColumns)) return false;
  // The source is a 4x4 matrix stored by rows, while the parameter is packed to its own width. For
  // 4 rows by 3 columns, row 1 column 2 is read from m[6] and stored at values[5]. On an array
  // only the first element is written.
  std::vector<float> values(d->rows * d->columns);
  for (uint32_t r = 0; r < d->rows; ++r)
    for (uint32_t c = 0; c < d->columns; ++c) values[r * d->columns + c] = m[r * 4 + c];
  return SetFloats(p, values.data(), static_cast<uint32_t>(values.size()));
}
bool Effect::SetMatrixTranspose(Handle p, const float m[16]) {
  float t[16];
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 4; ++c) t[r * 4 + c] = m[c * 4 + r];
  return SetMatrix(p, t);
}
// Each source matrix takes 16 floats whatever the parameter's size, and the packed results follow
// one another. A smaller count than the array's length updates only the first elements; a larger
// one is refused.
bool Effect::SetMatrixArray(Handle p, const float* m, uint32_t count) {
  const Parameter* d = Describe(p);
  if (!d || (d->klass != ParameterClass::MatrixRows && d->klass != ParameterClass::MatrixColumns) ||
      count > std::max(d->elements, 1u))
    return false;
  std::vector<float> values;
  for (uint32_t i = 0; i < count; ++i)
    for (uint32_t r = 0; r < d->rows; ++r)
      for (uint32_t c = 0; c < d->columns; ++c) values.push_back(m[i * 16 + r * 4 + c]);
  return SetFloats(p, values.data(), static_cast<uint32_t>(values.size()));
}
bool Effect::SetInt(Handle p, int32_t v) {
  // Passing through a float keeps whole numbers exact up to 16777216 in magnitude.
  const float f = static_cast<float>(v);
  return SetFloats(p, &f, 1);
}
bool Effect::GetInt(Handle p, int32_t& v) const {
  float f = 0;
  if (!GetFloats(p, &f, 1)) return false;
  // The conversion drops the fraction towards zero, so 2.9 reads as 2.
  v = static_cast<int32_t>(f);
  return true;
}
bool Effect::SetBool(Handle p, bool v) { return SetInt(p, v ? 1 : 0); }
bool Effect::GetBool(Handle p, bool& v) const {
  int32_t i = 0;
  if (!GetInt(p, i)) return false;
  v = i != 0;
  return true;
}
bool Effect::SetString(Handle p, const std::string& s) {
  const Parameter* d = Describe(p);
  // A string over the length limit is refused whole, not cut, and the old text stays.
  if (!d || d->type != ParameterType::String || s.size() > kMaxStringLength) return false;
  impl_->values[p - 1].text = s;
  ++impl_->values[p - 1].version;
  return true;
}
bool Effect::GetString(Handle p, std::string& s) const {
  const Parameter* d = Describe(p);
  if (!d || d->type != ParameterType::String) return false;
  s = impl_->values[p - 1].text;
  return true;
}
bool Effect::SetTexture(Handle p, platform::Texture* t) {
  const Parameter* d = Describe(p);
  // The range test depends on the order of ParameterType: the texture types must stay together,
  // from Texture to TextureCube. A texture set during an open pass reaches the device at the next
  // BeginPass, as CommitChanges binds none.
  if (!d || d->type < ParameterType::Texture || d->type > ParameterType::TextureCube) return false;
  impl_->values[p - 1].texture = t;
  ++impl_->values[p - 1].version;
  return true;
}
platform::Texture* Effect::GetTexture(Handle p) const {
  const Parameter* d = Describe(p);
  return d ? impl_->values[p - 1].texture : nullptr;
}

// ---- techniques -----------------------------------------------------------------

Handle Effect::GetTechnique(uint32_t index) const {
  return index < file_.techniques.size() ? kTechniqueBase + index + 1 : 0;
}
Handle Effect::GetTechniqueByName(const std::string& name) const {
  for (size_t i = 0; i < file_.techniques.size(); ++i)
    if (file_.techniques[i].name == name) return kTechniqueBase + static_cast<Handle>(i) + 1;
  return 0;
}
Handle Effect::GetPass(Handle technique, uint32_t index) const {
  if (technique <= kTechniqueBase || technique > kTechniqueBase + file_.techniques.size()) return 0;
  const uint32_t t = technique - kTechniqueBase - 1;
  if (index >= file_.techniques[t].passes.size()) return 0;
  return kPassBase + (t << 8) + index + 1;
}

// One unsuitable pass rules out the whole technique. A pass lacking a vertex or pixel shader has
// version 0 for that stage, which is never above the device's.
bool Effect::ValidateTechnique(Handle technique) const {
  if (technique <= kTechniqueBase || technique > kTechniqueBase + file_.techniques.size()) return false;
  const platform::Caps& caps = device_.GetCaps();
  for (const Impl::PassBuild& pass : impl_->passes[technique - kTechniqueBase - 1]) {
    if (!pass.valid) return false;
    if (pass.hasShader && !pass.program) return false;
    // 2.x versions (minor 1 here) need a device beyond 2.0.
    if (pass.vsVersion > caps.vertexShaderVersion) return false;
    if (pass.psVersion > caps.pixelShaderVersion) return false;
  }
  return true;
}

Handle Effect::FindNextValidTechnique(Handle after) const {
  // A handle's distance from the base is its index + 1, which is already the index of the next
  // technique. Passing 0 starts the search at the first one, so repeated calls with the last
  // result walk through the valid techniques until 0 comes back.
  uint32_t start = after > kTechniqueBase ? after - kTechniqueBase : 0;
  for (uint32_t t = start; t < file_.techniques.size(); ++t)
    if (ValidateTechnique(kTechniqueBase + t + 1)) return kTechniqueBase + t + 1;
  return 0;
}

bool Effect::SetTechnique(Handle technique) {
  // Refused between Begin and End, because BeginPass, CommitChanges and End look up their data
  // through technique_ and must see the technique Begin started with. Validity is not tested here;
  // that is ValidateTechnique's task.
  if (impl_->begun || technique <= kTechniqueBase || technique > kTechniqueBase + file_.techniques.size()) return false;
  technique_ = technique;
  return true;
}

// Returns a copy of the vertex shader's inputs, or an empty list for a bad handle or a pass
// without a vertex shader.
std::vector<InputSemantic> Effect::PassInputs(Handle pass) const {
  if (pass <= kPassBase) return {};
  const uint32_t t = (pass - kPassBase - 1) >> 8, p = (pass - kPassBase - 1) & 0xFF;
  if (t >= impl_->passes.size() || p >= impl_->passes[t].size()) return {};
  return impl_->passes[t][p].inputs;
}

// ---- drawing ------------------------------------------------------------------------

bool Effect::Begin(uint32_t* passes, bool dontSave) {
  // Needs a chosen technique and no open Begin; calls do not nest.
  if (impl_->begun || !technique_) return false;
  const uint32_t t = technique_ - kTechniqueBase - 1;
  impl_->begun = true;
  impl_->saving = !dontSave;
  impl_->saved.clear();
  if (impl_->saving) {
    // Goes through the states of the whole technique, so the values are read before any pass has
    // changed them.
    for (const TouchedState& s : impl_->touched[t]) {
      Impl::Saved saved;
      saved.state = s;
      switch (s.kind) {
        case StateKind::Render: saved.value = device_.GetRenderState(static_cast<platform::RenderState>(s.code)); break;
        case StateKind::Sampler:
          saved.value = device_.GetSamplerState(s.index, static_cast<platform::SamplerState>(s.code));
          break;
        case StateKind::Stage:
          saved.value = device_.GetTextureStageState(s.index, static_cast<platform::TextureStageState>(s.code));
          break;
        case StateKind::Texture: saved.texture = device_.GetTexture(s.index); break;
        case StateKind::Light: device_.GetLight(s.index, saved.light); break;
        case StateKind::LightEnable: saved.enabled = device_.LightEnabled(s.index); break;
        case StateKind::Material: saved.material = device_.GetMaterial(); break;
        case StateKind::Transform:
          saved.matrix = device_.GetTransform(static_cast<platform::TransformState>(s.code + s.index));
          break;
        case StateKind::VertexShader:
        case StateKind::PixelShader: saved.program = device_.GetShaderProgram(); break;
        case StateKind::VertexShaderConstant:
          // Reads up to four registers but none past the end of the device's file. With 256
          // registers, index 254 gives 2, and index 300 gives 256 - 256 = 0, in which case nothing
          // is read or restored. The inner min keeps the unsigned subtraction from wrapping.
          saved.value = std::min(4u, device_.GetCaps().maxVertexShaderConst - std::min(s.index, device_.GetCaps().maxVertexShaderConst));
          if (saved.value) device_.GetVertexShaderConstantF(s.index, saved.data, saved.value);
          break;
        case StateKind::PixelShaderConstant:
          saved.value = std::min(4u, device_.GetCaps().maxPixelShaderConst - std::min(s.index, device_.GetCaps().maxPixelShaderConst));
          if (saved.value) device_.GetPixelShaderConstantF(s.index, saved.data, saved.value);
          break;
        case StateKind::Fvf: saved.value = device_.GetFVF(); break;
      }
      impl_->saved.push_back(saved);
    }
  }
  if (passes) *passes = static_cast<uint32_t>(file_.techniques[t].passes.size());
  return true;
}

bool Effect::BeginPass(uint32_t index) {
  // A second BeginPass without EndPass is refused, as only one pass can be open.
  if (!impl_->begun || impl_->pass >= 0) return false;
  const uint32_t t = technique_ - kTechniqueBase - 1;
  if (index >= file_.techniques[t].passes.size()) return false;
  impl_->pass = static_cast<int>(index);
  Impl::PassBuild& build = impl_->passes[t][index];
  device_.SetShaderProgram(build.program.get());
  // Forgets what was sent in earlier uses of this pass, so the closing CommitChanges uploads its
  // numeric uniforms afresh.
  build.uploaded.clear();
  // Resolves a state's value at the time of the call: a literal gives its own numbers, a reference
  // gives the parameter's current ones. An index in brackets is dropped, so the whole array is
  // returned. Unknown names give an empty list.
  auto numbers = [&](const EffectValue& v) -> std::vector<float> {
    if (v.kind == EffectValue::Kind::Numbers) return v.numbers;
    if (v.kind == EffectValue::Kind::Reference) {
      const Handle p = GetParameterByName(v.text.substr(0, v.text.find('[')));
      if (p) return impl_->values[p - 1].numbers;
    }
    return {};
  };
  // Takes two steps for a sampler: from the sampler parameter to its texture state, and from there
  // to the texture parameter it names. A texture parameter is read directly. Anything that cannot
  // be resolved gives null, which unbinds the stage.
  auto texture = [&](const EffectValue& v) -> platform::Texture* {
    if (v.kind != EffectValue::Kind::Reference) return nullptr;
    const Handle p = GetParameterByName(v.text);
    const Parameter* d = Describe(p);
    if (!d) return nullptr;
    if (d->type >= ParameterType::Sampler && d->type <= ParameterType::SamplerCube) {
      for (const StateAssignment& s : d->samplerStates)
        if (s.kind == StateKind::Texture) return GetTexture(GetParameterByName(s.value.text));
      return nullptr;
    }
    return impl_->values[p - 1].texture;
  };
  // Turns a value into the 32 bits the device takes. Four numbers for a non-float state are read
  // as a colour. Otherwise the first number counts, and going through int64_t lets -1 become
  // 0xFFFFFFFF, where a direct cast from a negative float to unsigned would be undefined.
  auto scalar = [&](const StateAssignment& s, bool isFloat) -> uint32_t {
    const std::vector<float> v = numbers(s.value);
    if (v.empty()) return 0;
    if (v.size() == 4 && !isFloat) return PackColour(v);
    return isFloat ? platform::FloatBits(v[0]) : static_cast<uint32_t>(static_cast<int64_t>(v[0]));
  };
  // A std::function rather than a plain lambda, because the sampler case calls it again for the
  // nested states. The stage argument is separate from s.index so that those states land on the
  // stage of the assignment and not on their own index.
  std::function<void(const StateAssignment&, uint32_t)> apply = [&](const StateAssignment& s, uint32_t stage) {
    switch (s.kind) {
      case StateKind::Render:
        device_.SetRenderState(static_cast<platform::RenderState>(s.code), scalar(s, IsFloatRenderState(s.code)));
        break;
      case StateKind::Sampler:
        device_.SetSamplerState(stage, static_cast<platform::SamplerState>(s.code), scalar(s, s.code == 8));
        break;
      case StateKind::Stage:
        device_.SetTextureStageState(stage, static_cast<platform::TextureStageState>(s.code),
                                     scalar(s, IsFloatStageState(s.code)));
        break;
      case StateKind::Texture:
        if (s.code == 1) {  // Sampler[n] = <sampler>
          const Parameter* d = Describe(GetParameterByName(s.value.text));
          if (d)
            for (const StateAssignment& ss : d->samplerStates) apply(ss, stage);
        } else {
          device_.SetTexture(stage, texture(s.value));
        }
        break;
      case StateKind::Light: {
        platform::Light light;
        // An assignment carries a single field, so the light is read, changed in one place and
        // written back. Otherwise setting the range would wipe a position set just before.
        device_.GetLight(stage, light);
        const std::vector<float> v = numbers(s.value);
        auto colour = [&](platform::ColorValue& c) {
          // Three numbers get an alpha of 1. With fewer than three the field keeps its present
          // value.
          if (v.size() >= 3) c = {v[0], v[1], v[2], v.size() > 3 ? v[3] : 1.0f};
        };
        auto vec = [&](platform::Vector3& d) {
          if (v.size() >= 3) d = {v[0], v[1], v[2]};
        };
        const float f = v.empty() ? 0.0f : v[0];
        switch (s.code) {
          case lightfield::kType: light.type = static_cast<platform::LightType>(static_cast<uint32_t>(f)); break;
          case lightfield::kDiffuse: colour(light.diffuse); break;
          case lightfield::kSpecular: colour(light.specular); break;
          case lightfield::kAmbient: colour(light.ambient); break;
          case lightfield::kPosition: vec(light.position); break;
          case lightfield::kDirection: vec(light.direction); break;
          case lightfield::kRange: light.range = f; break;
          case lightfield::kFalloff: light.falloff = f; break;
          case lightfield::kAttenuation0: light.attenuation0 = f; break;
          case lightfield::kAttenuation1: light.attenuation1 = f; break;
          case lightfield::kAttenuation2: light.attenuation2 = f; break;
          case lightfield::kTheta: light.theta = f; break;
          case lightfield::kPhi: light.phi = f; break;
          default: break;
        }
        device_.SetLight(stage, light);
        break;
      }
      case StateKind::LightEnable: device_.LightEnable(stage, scalar(s, false) != 0); break;
      case StateKind::Material: {
        // Read, change and write back as for lights, so the material's other fields survive.
        platform::Material m = device_.GetMaterial();
        const std::vector<float> v = numbers(s.value);
        auto colour = [&](platform::ColorValue& c) {
          if (v.size() >= 3) c = {v[0], v[1], v[2], v.size() > 3 ? v[3] : 1.0f};
        };
        switch (s.code) {
          case materialfield::kDiffuse: colour(m.diffuse); break;
          case materialfield::kAmbient: colour(m.ambient); break;
          case materialfield::kSpecular: colour(m.specular); break;
          case materialfield::kEmissive: colour(m.emissive); break;
          case materialfield::kPower: m.power = v.empty() ? 0.0f : v[0]; break;
          default: break;
        }
        device_.SetMaterial(m);
        break;
      }
      case StateKind::Transform: {
        const std::vector<float> v = numbers(s.value);
        // A value with fewer than 16 numbers leaves the transform as it is, and the copy below
        // never reads past the vector.
        if (v.size() < 16) break;
        platform::DeviceMatrix m;
        std::memcpy(m.m, v.data(), sizeof m.m);
        device_.SetTransform(static_cast<platform::TransformState>(s.code + stage), m);
        break;
      }
      case StateKind::VertexShaderConstant:
      case StateKind::PixelShaderConstant: {
        std::vector<float> v = numbers(s.value);
        const bool vertex = s.kind == StateKind::VertexShaderConstant;
        const uint32_t file = vertex ? device_.GetCaps().maxVertexShaderConst : device_.GetCaps().maxPixelShaderConst;
        // Rounds up to whole registers of four floats: 5 numbers need (5 + 3) / 4 = 2 registers,
        // and the resize below fills the last three floats with zeros.
        uint32_t registers = static_cast<uint32_t>((v.size() + 3) / 4);
        // Registers past the device's file are not written.
        if (stage >= file) break;
        // Must follow the check above, or the subtraction would wrap. Four registers starting at
        // 254 in a file of 256 are cut to 2.
        registers = std::min(registers, file - stage);
        v.resize(registers * 4u, 0.0f);
        if (registers == 0) break;
        if (vertex) device_.SetVertexShaderConstantF(stage, v.data(), registers);
        else device_.SetPixelShaderConstantF(stage, v.data(), registers);
        break;
      }
      case StateKind::Fvf: device_.SetFVF(scalar(s, false)); break;
      case StateKind::VertexShader:
      // Nothing to do, as both stages were set together with the linked program at the start of
      // the pass.
      case StateKind::PixelShader: break;
    }
  };
  // The pass's own states go first, so the states of an HLSL sampler applied below win where both
  // set the same unit.
  for (const StateAssignment& s : file_.techniques[t].passes[index].states) apply(s, s.index);
  // HLSL samplers: each takes its unit, its states and its texture.
  for (const auto& [parameter, unit] : build.samplerUnits) {
    if (parameter == ~0u) continue;
    const Parameter& d = file_.parameters[parameter];
    for (const StateAssignment& ss : d.samplerStates) apply(ss, unit);
    if (build.program) {
      const int32_t u = static_cast<int32_t>(unit);
      // Tells the program which unit this sampler reads, using the uniform name Create stored.
      build.program->SetInts(build.uniforms[parameter].c_str(), &u, 1);
    }
  }
  if (build.program) {
    // Assembled pixel shaders read sampler sN at stage N.
    for (const auto& [parameter, unit] : build.samplerUnits)
      if (parameter == ~0u) {
        const int32_t u = static_cast<int32_t>(unit);
        build.program->SetInts(("s" + std::to_string(unit)).c_str(), &u, 1);
      }
  }
  return CommitChanges();
}

bool Effect::CommitChanges() {
  if (!impl_->begun || impl_->pass < 0) return false;
  const uint32_t t = technique_ - kTechniqueBase - 1;
  Impl::PassBuild& build = impl_->passes[t][static_cast<size_t>(impl_->pass)];
  // A pass without a program has no uniforms to send, and that counts as success.
  if (!build.program) return true;
  for (const auto& [parameter, uniform] : build.uniforms) {
    const Impl::Value& v = impl_->values[parameter];
    auto done = build.uploaded.find(parameter);
    // Skips a value whose version was already sent to this pass, so calling this for each object
    // in a pass costs only the changed uniforms.
    if (done != build.uploaded.end() && done->second == v.version) continue;
    const Parameter& d = file_.parameters[parameter];
    if (d.klass == ParameterClass::Object) continue;  // samplers were bound at BeginPass
    if (d.type == ParameterType::Float) {
      build.program->SetFloats(uniform.c_str(), v.numbers.data(), static_cast<uint32_t>(v.numbers.size()));
    } else {
      std::vector<int32_t> ints(v.numbers.begin(), v.numbers.end());
      // Integer and boolean parameters are tried as integers first. If the program does not accept
      // that for the uniform, the same numbers are sent as floats.
      if (build.program->SetInts(uniform.c_str(), ints.data(), static_cast<uint32_t>(ints.size())) !=
          platform::Result::Ok)
        build.program->SetFloats(uniform.c_str(), v.numbers.data(), static_cast<uint32_t>(v.numbers.size()));
    }
    // Records the version sent, so the value goes up again only after a setter raises it or
    // BeginPass clears the record.
    build.uploaded[parameter] = v.version;
  }
  // Constant registers taken from parameters follow their changes too.
  for (const StateAssignment& s : file_.techniques[t].passes[static_cast<size_t>(impl_->pass)].states) {
    // Literal constants cannot change within a pass, so what BeginPass wrote for them still holds;
    // only references are read again. These have no version check and are rewritten on each call,
    // with the same rounding and limit as in BeginPass.
    if ((s.kind != StateKind::VertexShaderConstant && s.kind != StateKind::PixelShaderConstant) ||
        s.value.kind != EffectValue::Kind::Reference)
      continue;
    const Handle p = GetParameterByName(s.value.text.substr(0, s.value.text.find('[')));
    if (!p) continue;
    std::vector<float> v = impl_->values[p - 1].numbers;
    const bool vertex = s.kind == StateKind::VertexShaderConstant;
    const uint32_t file = vertex ? device_.GetCaps().maxVertexShaderConst : device_.GetCaps().maxPixelShaderConst;
    if (s.index >= file || v.empty()) continue;
    const uint32_t registers = std::min(static_cast<uint32_t>((v.size() + 3) / 4), file - s.index);
    v.resize(registers * 4u, 0.0f);
    if (vertex) device_.SetVertexShaderConstantF(s.index, v.data(), registers);
    else device_.SetPixelShaderConstantF(s.index, v.data(), registers);
  }
  return true;
}

// Only closes the pass. The device keeps its states until the next pass changes them or End
// restores the saved ones.
bool Effect::EndPass() {
  if (!impl_->begun || impl_->pass < 0) return false;
  impl_->pass = -1;
  return true;
}

bool Effect::End(std::vector<TouchedState>* touched) {
  if (!impl_->begun) return false;
  // Closes a pass left open, so the index is back at -1 and the next BeginPass is not refused.
  if (impl_->pass >= 0) EndPass();
  const uint32_t t = technique_ - kTechniqueBase - 1;
  // Empty when Begin was told not to save, so nothing is written back then. The saved values cover
  // the technique's touched states, whichever passes were drawn.
  for (auto it = impl_->saved.rbegin(); it != impl_->saved.rend(); ++it) {
    const Impl::Saved& saved = *it;
    const TouchedState& s = saved.state;
    switch (s.kind) {
      case StateKind::Render: device_.SetRenderState(static_cast<platform::RenderState>(s.code), saved.value); break;
      case StateKind::Sampler:
        device_.SetSamplerState(s.index, static_cast<platform::SamplerState>(s.code), saved.value);
        break;
      case StateKind::Stage:
        device_.SetTextureStageState(s.index, static_cast<platform::TextureStageState>(s.code), saved.value);
        break;
      case StateKind::Texture: device_.SetTexture(s.index, saved.texture); break;
      case StateKind::Light: device_.SetLight(s.index, saved.light); break;
      case StateKind::LightEnable: device_.LightEnable(s.index, saved.enabled); break;
      case StateKind::Material: device_.SetMaterial(saved.material); break;
      case StateKind::Transform:
        device_.SetTransform(static_cast<platform::TransformState>(s.code + s.index), saved.matrix);
        break;
      case StateKind::VertexShader:
      case StateKind::PixelShader: device_.SetShaderProgram(saved.program); break;
      case StateKind::VertexShaderConstant:
        if (saved.value) device_.SetVertexShaderConstantF(s.index, saved.data, saved.value);
        break;
      case StateKind::PixelShaderConstant:
        if (saved.value) device_.SetPixelShaderConstantF(s.index, saved.data, saved.value);
        break;
      case StateKind::Fvf: device_.SetFVF(saved.value); break;
    }
  }
  if (!impl_->saving) {
    // Without saving, the program at least goes back to none.
    device_.SetShaderProgram(nullptr);
  }
  // Hands out the states the technique can change, as collected in Create, whether or not they
  // were saved. A caller that skipped saving can learn from it what to set again.
  if (touched) touched->assign(impl_->touched[t].begin(), impl_->touched[t].end());
  impl_->saved.clear();
  // Cleared last, which allows SetTechnique and Begin again.
  impl_->begun = false;
  return true;
}

}  // namespace engine::effects
