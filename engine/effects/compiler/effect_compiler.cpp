// The HLSL compile program: reads one request on standard input, compiles
// its entry with glslang's HLSL front end (in its DX9-compatible mode) to
// SPIR-V, turns that into GLSL for the device with SPIRV-Cross and writes
// one reply on standard output. It runs apart from the game because the
// front end is not a validator: a malformed source may crash or hang it, and
// here that only ends this process. It limits its own CPU time and memory.
#include <sys/resource.h>
#include <unistd.h>

#include <glslang/Public/ResourceLimits.h>
#include <glslang/Public/ShaderLang.h>
#include <glslang/SPIRV/GlslangToSpv.h>
#include <spirv_cross/spirv_cross_c.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "engine/effects/hlsl_wire.h"

using namespace engine::effects;

// Under the address sanitizer the program cannot cap its address space (the
// sanitizer reserves far more), and what it leaks ends with it.
#if defined(__SANITIZE_ADDRESS__)
#define EFFECT_COMPILER_SANITIZED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define EFFECT_COMPILER_SANITIZED 1
#endif
#endif
#ifdef EFFECT_COMPILER_SANITIZED
// The sanitizer's runtime finds this function by its name at start-up, hence the C linkage.
extern "C" const char* __asan_default_options() { return "detect_leaks=0"; }
#endif

namespace {

// Sets the soft and the hard limit alike, so an ordinary process cannot raise it again later.
void Limit(int resource, rlim_t value) {
  rlimit l{value, value};
  setrlimit(resource, &l);
}

// write may take just part of the bytes, so the loop goes on from done. When nothing more can be
// written, the process ends at once with status 3.
void Send(const wire::Reply& reply) {
  const std::vector<uint8_t> bytes = wire::EncodeReply(reply);
  size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = write(1, bytes.data() + done, bytes.size() - done);
    if (n <= 0) std::_Exit(3);
    done += static_cast<size_t>(n);
  }
}

// glslang's lines "ERROR: file:line: text" in the form "file(line): error X3000: text".
std::string Reformat(const std::string& log, const std::string& file) {
  // Keeps the ERROR lines and drops the rest, warnings included. "ERROR: a.hlsl:12: 'x' :
  // undeclared identifier" becomes "a.hlsl(12): error X3000: 'x' : undeclared identifier". A log
  // without an ERROR line is passed on whole, so its text is not lost.
  std::string out, line;
  size_t start = 0;
  while (start < log.size()) {
    size_t end = log.find('\n', start);
    if (end == std::string::npos) end = log.size();
    line = log.substr(start, end - start);
    start = end + 1;
    if (line.rfind("ERROR: ", 0) != 0) continue;
    line = line.substr(7);
    // The name may hold ':' itself; the line number is the last ":<digits>:".
    size_t colon = std::string::npos;
    // Scans from the end. In the example above, the colon inside the text has no digits before it
    // and is passed over; the one after 12 has digits and then another ':', so the name ends
    // there.
    for (size_t i = line.size(); i-- > 0;) {
      if (line[i] != ':') continue;
      size_t j = i;
      while (j > 0 && std::isdigit(static_cast<unsigned char>(line[j - 1]))) --j;
      if (j < i && j > 0 && line[j - 1] == ':') {
        colon = j - 1;
        const std::string name = line.substr(0, colon), number = line.substr(j, i - j);
        std::string text = line.substr(i + 1);
        while (!text.empty() && text[0] == ' ') text.erase(0, 1);
        out += (name.empty() ? file : name) + "(" + number + "): error X3000: " + text + "\n";
        break;
      }
    }
    if (colon == std::string::npos) out += file + "(1): error X3000: " + line + "\n";
  }
  return out.empty() ? file + "(1): error X3000: " + log : out;
}

// Ends the program with a reply that carries the message. The exit status is 0 because a refused
// shader is a normal answer: the caller learns of it from the reply, while statuses 2 and 3 mean
// that no full reply came.
[[noreturn]] void Fail(const std::string& message) {
  wire::Reply reply;
  reply.message = message;
  Send(reply);
  std::exit(0);
}

// Device attribute names by semantic ("POSITION", "TEXCOORD1", "COLOR" ..).
bool Attribute(const std::string& semantic, InputSemantic& s, std::string& name) {
  // Splits off trailing digits as the index, in any letter case: "texcoord1" gives usage 5, index
  // 1 and vTexCoord1, and "COLOR" gives vColor0. An unknown or empty semantic gives false.
  std::string upper;
  for (char c : semantic) upper.push_back(static_cast<char>(std::toupper(static_cast<unsigned char>(c))));
  size_t digits = upper.size();
  while (digits > 0 && std::isdigit(static_cast<unsigned char>(upper[digits - 1]))) --digits;
  const std::string base = upper.substr(0, digits);
  const int index = digits < upper.size() ? std::atoi(upper.substr(digits).c_str()) : 0;
  struct Row {
    const char* semantic;
    uint8_t usage;
    const char* name;
  };
  static const Row kRows[] = {{"POSITION", 0, "vPosition"},         {"SV_POSITION", 0, "vPosition"},
                              {"BLENDWEIGHT", 1, "vBlendWeight"},   {"BLENDINDICES", 2, "vBlendIndices"},
                              {"NORMAL", 3, "vNormal"},             {"TEXCOORD", 5, "vTexCoord"},
                              {"TANGENT", 6, "vTangent"},           {"BINORMAL", 7, "vBinormal"},
                              {"COLOR", 10, "vColor"}};
  for (const Row& r : kRows) {
    if (base != r.semantic) continue;
    // The index may be 0 to 7 for TEXCOORD, 0 or 1 for COLOR and just 0 for the others, so
    // POSITION0 passes and NORMAL1 does not.
    if (r.usage == 5 && index > 7) return false;
    if (r.usage == 10 && index > 1) return false;
    if (r.usage != 5 && r.usage != 10 && index != 0) return false;
    s.usage = r.usage;
    s.index = static_cast<uint8_t>(index);
    name = r.name;
    if (r.usage == 5 || r.usage == 10) name += std::to_string(index);
    return true;
  }
  return false;
}

}  // namespace

int main(int argc, char** argv) {
  long cpuSeconds = 10, memoryMb = 1024;
  // Options come as pairs of name and value; an unknown name is skipped with its value, and a lone
  // last argument is not read as an option.
  for (int i = 1; i + 1 < argc; i += 2) {
    if (std::strcmp(argv[i], "--cpu-seconds") == 0) cpuSeconds = std::strtol(argv[i + 1], nullptr, 10);
    if (std::strcmp(argv[i], "--memory-mb") == 0) memoryMb = std::strtol(argv[i + 1], nullptr, 10);
  }
  // Answered before any limit is set or input read, so it works without a request.
  if (argc == 2 && std::strcmp(argv[1], "--version") == 0) {
    std::printf("glslang %s spirv-cross-c %d.%d.%d wire 1\n", glslang::GetGlslVersionString(),
                SPVC_C_API_VERSION_MAJOR, SPVC_C_API_VERSION_MINOR, SPVC_C_API_VERSION_PATCH);
    return 0;
  }
  // The limits must stand before the request is read, so that decoding and compiling both run
  // under them.
  Limit(RLIMIT_CPU, static_cast<rlim_t>(cpuSeconds));
#ifndef EFFECT_COMPILER_SANITIZED
  // Megabytes to bytes: 1024 << 20 is 1 GiB.
  Limit(RLIMIT_AS, static_cast<rlim_t>(memoryMb) << 20);
#else
  (void)memoryMb;
#endif
  Limit(RLIMIT_CORE, 0);

  std::vector<uint8_t> input;
  uint8_t buffer[65536];
  // Reads until end of input, so the sender must close its side before it gets a result. Checking
  // the size after each chunk keeps input within one buffer of the limit.
  while (true) {
    const ssize_t n = read(0, buffer, sizeof buffer);
    if (n < 0) return 2;
    if (n == 0) break;
    input.insert(input.end(), buffer, buffer + n);
    if (input.size() > wire::kMaxRequest) Fail("the request is too large");
  }
  auto request = wire::DecodeRequest(input);
  if (!request) Fail("the request is malformed");
  // "vs_2_0" and the like choose the vertex stage; every other profile is compiled as a pixel
  // shader.
  const bool vertex = request->profile.compare(0, 2, "vs") == 0;
  const EShLanguage stage = vertex ? EShLangVertex : EShLangFragment;

  glslang::InitializeProcess();
  wire::Reply reply;
  {
    // The block ends before FinalizeProcess, so the glslang objects are gone by then. program is
    // declared after shader and thus destroyed first, as it holds a pointer to shader.
    glslang::TShader shader(stage);
    const char* text = request->source.c_str();
    const int length = static_cast<int>(request->source.size());
    const char* name = request->file.c_str();
    shader.setStringsWithLengthsAndNames(&text, &length, &name, 1);
    shader.setEntryPoint(request->entry.c_str());
    shader.setSourceEntryPoint(request->entry.c_str());
    shader.setEnvInput(glslang::EShSourceHlsl, stage, glslang::EShClientOpenGL, 100);
    shader.setEnvClient(glslang::EShClientOpenGL, glslang::EShTargetOpenGL_450);
    shader.setEnvTarget(glslang::EShTargetSpv, glslang::EShTargetSpv_1_0);
    // Makes glslang write the HLSL semantics into the SPIR-V. Without it the lookups of
    // SpvDecorationUserSemantic below would find no names, and vertex inputs would be refused.
    shader.setEnvTargetHlslFunctionality1();
    // Fills in locations and bindings that the source does not give. They serve the SPIR-V step;
    // the naming below takes them off wherever names replace them.
    shader.setAutoMapLocations(true);
    shader.setAutoMapBindings(true);
    const EShMessages messages =
        static_cast<EShMessages>(EShMsgReadHlsl | EShMsgHlslDX9Compatible | EShMsgSpvRules | EShMsgHlslLegalization);
    if (!shader.parse(GetDefaultResources(), 100, false, messages)) Fail(Reformat(shader.getInfoLog(), request->file));
    glslang::TProgram program;
    program.addShader(&shader);
    if (!program.link(messages)) Fail(Reformat(program.getInfoLog(), request->file));
    std::vector<unsigned int> spirv;
    glslang::GlslangToSpv(*program.getIntermediate(stage), spirv);
    if (spirv.empty()) Fail("no SPIR-V was made");

    // SPIR-V to GLSL. Every call's result is checked: a failed parse leaves
    // nothing to use.
    spvc_context context = nullptr;
    if (spvc_context_create(&context) != SPVC_SUCCESS) Fail("SPIRV-Cross cannot start");
    spvc_parsed_ir ir = nullptr;
    spvc_compiler compiler = nullptr;
    spvc_compiler_options options = nullptr;
    spvc_resources resources = nullptr;
    auto check = [&](spvc_result r, const char* what) {
      if (r != SPVC_SUCCESS) {
        // The error text belongs to the context, so it is copied into message before the context
        // is destroyed.
        std::string message = std::string(what) + ": " + spvc_context_get_last_error_string(context);
        spvc_context_destroy(context);
        Fail(message);
      }
    };
    check(spvc_context_parse_spirv(context, spirv.data(), spirv.size(), &ir), "parsing SPIR-V");
    // The compiler takes over ir here, so ir must not be used afterwards.
    check(spvc_context_create_compiler(context, SPVC_BACKEND_GLSL, ir, SPVC_CAPTURE_MODE_TAKE_OWNERSHIP, &compiler),
          "creating the GLSL compiler");
    check(spvc_compiler_create_compiler_options(compiler, &options), "reading options");
    check(spvc_compiler_options_set_uint(options, SPVC_COMPILER_OPTION_GLSL_VERSION, 330), "setting the version");
    check(spvc_compiler_options_set_bool(options, SPVC_COMPILER_OPTION_GLSL_ES, SPVC_FALSE), "setting the profile");
    check(spvc_compiler_options_set_bool(options, SPVC_COMPILER_OPTION_GLSL_EMIT_UNIFORM_BUFFER_AS_PLAIN_UNIFORMS,
                                         SPVC_TRUE),
          "setting plain uniforms");
    // Options take effect with this call, so a new one has to be set before it.
    check(spvc_compiler_install_compiler_options(compiler, options), "installing options");
    check(spvc_compiler_create_shader_resources(compiler, &resources), "reading resources");

    const spvc_reflected_resource* list = nullptr;
    bool clipPosition = false;
    size_t count = 0;
    // Inputs and outputs: named by semantic, without locations (the device
    // binds attributes by name; the two stages meet by name).
    for (spvc_resource_type type : {SPVC_RESOURCE_TYPE_STAGE_INPUT, SPVC_RESOURCE_TYPE_STAGE_OUTPUT}) {
      check(spvc_resources_get_resource_list_for_type(resources, type, &list, &count), "listing inputs");
      for (size_t i = 0; i < count; ++i) {
        const char* semantic = spvc_compiler_get_decoration_string(compiler, list[i].id, SpvDecorationUserSemantic);
        std::string s = semantic ? semantic : "";
        if (type == SPVC_RESOURCE_TYPE_STAGE_INPUT && vertex) {
          InputSemantic input;
          std::string attribute;
          if (!Attribute(s, input, attribute)) Fail(request->file + "(1): error X4502: unsupported input semantic '" + s + "'");
          // reg is the input's place in the reply's list: 0 for the first, 1 for the next.
          input.reg = static_cast<uint8_t>(reply.result.inputs.size());
          reply.result.inputs.push_back(input);
          spvc_compiler_set_name(compiler, list[i].id, attribute.c_str());
          spvc_compiler_unset_decoration(compiler, list[i].id, SpvDecorationLocation);
        } else if (type == SPVC_RESOURCE_TYPE_STAGE_OUTPUT && !vertex) {
          // The colour output stays at location 0.
        } else {
          // Upper case makes the stages agree: a vertex output TexCoord0 and a pixel input
          // TEXCOORD0 both become fx_TEXCOORD0.
          for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
          if (vertex && (s == "POSITION" || s == "POSITION0" || s == "SV_POSITION")) {
            // The clip-space position goes to gl_Position (below).
            spvc_compiler_set_name(compiler, list[i].id, "fx_clip_position");
            spvc_compiler_unset_decoration(compiler, list[i].id, SpvDecorationLocation);
            clipPosition = true;
            continue;
          }
          if (s.empty()) s = "UNNAMED" + std::to_string(i);
          spvc_compiler_set_name(compiler, list[i].id, ("fx_" + s).c_str());
          spvc_compiler_unset_decoration(compiler, list[i].id, SpvDecorationLocation);
        }
      }
    }
    // Globals: the uniform block becomes plain uniforms "fx.<name>".
    check(spvc_resources_get_resource_list_for_type(resources, SPVC_RESOURCE_TYPE_UNIFORM_BUFFER, &list, &count),
          "listing uniforms");
    for (size_t i = 0; i < count; ++i) {
      spvc_compiler_set_name(compiler, list[i].id, "fx");
      spvc_compiler_unset_decoration(compiler, list[i].id, SpvDecorationBinding);
      spvc_type type = spvc_compiler_get_type_handle(compiler, list[i].base_type_id);
      const unsigned members = spvc_type_get_num_member_types(type);
      for (unsigned m = 0; m < members; ++m) {
        const char* member = spvc_compiler_get_member_name(compiler, list[i].base_type_id, m);
        // Maps the source's name to the one in the GLSL: a global gWorld is reported as fx.gWorld.
        // Members without a name are left out.
        if (member && *member) reply.result.uniforms[member] = std::string("fx.") + member;
      }
    }
    check(spvc_resources_get_resource_list_for_type(resources, SPVC_RESOURCE_TYPE_SAMPLED_IMAGE, &list, &count),
          "listing samplers");
    for (size_t i = 0; i < count; ++i) {
      spvc_compiler_unset_decoration(compiler, list[i].id, SpvDecorationBinding);
      reply.result.samplers.push_back(list[i].name);
    }
    const char* glsl = nullptr;
    check(spvc_compiler_compile(compiler, &glsl), "writing GLSL");
    // The text belongs to the context, so it is copied into the reply before the context goes.
    reply.result.glsl = glsl ? glsl : "";
    if (clipPosition) {
      // A vertex output named POSITION is the clip-space position: it stays
      // a global of the shader and main ends by copying it.
      std::string& g = reply.result.glsl;
      const std::string declaration = "out vec4 fx_clip_position;";
      const size_t at = g.find(declaration);
      // Relies on main being the last function in the text, so that the last brace closes it.
      const size_t end = g.rfind('}');
      if (at == std::string::npos || end == std::string::npos) {
        spvc_context_destroy(context);
        Fail(request->file + "(1): error X4502: the position output was not found");
      }
      // The insertion comes first: end lies behind at, so at still holds. The other way round, the
      // shorter declaration would move the brace by four characters.
      g.insert(end, "    gl_Position = fx_clip_position;\n");
      g.replace(at, declaration.size(), "vec4 fx_clip_position;");
    }
    spvc_context_destroy(context);
  }
  glslang::FinalizeProcess();
  if (reply.result.glsl.empty()) Fail("no GLSL was made");
  // Set once nothing can fail any more, so a reply sent by Fail never gets this mark.
  reply.ok = true;
  Send(reply);
  return 0;
}
