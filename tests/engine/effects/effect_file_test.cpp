// The effect reader: one small effect with every construct gives the
// expected reflection; broken files give one message with file and line.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>

#include "engine/effects/effect_file.h"
#include "engine/effects/effect_states.h"
#include "platform/fs.h"
#include "tests/support/test_helpers.h"

namespace engine::effects {
namespace {

// Lines count from the comment behind the opening quote, so a line added or removed here shifts
// the 21 expected for MainVS and the 47 expected for FogStart.
const char* kEverything = R"(// every construct the reader knows
#include "common.fxh"
#define LIGHTS 2
#define SCALE(x) ((x) * 2)

float4x4 WorldViewProj : WORLDVIEWPROJECTION;
row_major float3x4 Bones[LIGHTS] : BONES;
float4 LightDir : DIRECTION < string UIName = "Light"; float UIMin = -1; > = {0, -1, 0, 0};
float Scale = SCALE(3);
bool Enabled = true;
int Count = 4;
string XFile = "box.x";
texture BaseTex < string ResourceName = "base.dds"; string ResourceType = "2D"; >;
sampler2D BaseSampler = sampler_state {
  Texture = <BaseTex>;
  MinFilter = Linear;
  AddressU = Clamp;
};
struct VsOut { float4 pos : POSITION; float2 uv : TEXCOORD0; };

VsOut MainVS(float4 pos : POSITION, float2 uv : TEXCOORD0) {
  VsOut o;
  o.pos = mul(pos, WorldViewProj);
  o.uv = uv;
  return o;
}
float4 MainPS(float2 uv : TEXCOORD0) : COLOR { return tex2D(BaseSampler, uv) * Scale; }
vertexshader AsmVS = asm { vs.1.1
  m4x4 oPos, v0, c0 };

technique Best < string Mode = "full"; > {
  pass P0 < float Order = 1; > {
    VertexShader = compile vs_2_0 MainVS();
    PixelShader = compile ps_2_0 MainPS();
    CullMode = CCW;
    ZFunc = LessEqual;
    ColorWriteEnable = RED | GREEN;
    Texture[1] = <BaseTex>;
    AddressV[1] = Wrap;
    ColorOp[0] = Modulate;
    LightEnable[2] = true;
    MaterialPower = 8.5;
    VertexShaderConstant[4] = <LightDir>;
  }
}
Technique Fallback {
  pass { VertexShader = <AsmVS>; PixelShader = NULL; FogStart = 2.0; }
}
)";

// The lambda copies the map because the parameter ends when this function returns. Names must
// match exactly, the first argument is ignored, and the name doubles as the path, so places and
// messages name an include the way the text wrote it. A missing name returns false and leaves path
// and text alone.
IncludeReader Includes(std::map<std::string, std::string> files) {
  return [files](const std::string&, const std::string& name, std::string& path, std::string& text) {
    auto f = files.find(name);
    if (f == files.end()) return false;
    path = name;
    text = f->second;
    return true;
  };
}

// The text is read once and then checked from the outside in, from the counts down to the function
// text. Most checks go by index, so the order of the declarations in kEverything is part of the
// test.
TEST(EffectFile, ReadsEveryConstructIntoItsReflection) {
  std::string error;
  auto file = ReadEffectText(kEverything, "every.fx", Includes({{"common.fxh", "float Ambient = 0.25;\n"}}), &error);
  ASSERT_TRUE(file) << error;

  const EffectDescription d = Describe(*file);
  // Ten parameters stand in the text itself and Ambient comes from common.fxh, which makes eleven.
  // As the include comes first, Ambient also takes index 0.
  EXPECT_EQ(d.parameters, 11u);
  EXPECT_EQ(d.techniques, 2u);
  EXPECT_EQ(d.functions, 2u);

  struct Row {
    const char* name;
    const char* semantic;
    ParameterClass klass;
    ParameterType type;
    uint32_t rows, columns, elements, bytes;
  };
  // Bytes of a numeric value are rows x columns x 4, times the elements of an array: Bones has 3 x
  // 4 x 4 x 2 = 96. An element count of 0 marks a plain value. The row_major keyword turns the
  // class of Bones to MatrixRows; WorldViewProj without it is MatrixColumns.
  const Row rows[] = {
      {"Ambient", "", ParameterClass::Scalar, ParameterType::Float, 1, 1, 0, 4},
      {"WorldViewProj", "WORLDVIEWPROJECTION", ParameterClass::MatrixColumns, ParameterType::Float, 4, 4, 0, 64},
      {"Bones", "BONES", ParameterClass::MatrixRows, ParameterType::Float, 3, 4, 2, 96},
      {"LightDir", "DIRECTION", ParameterClass::Vector, ParameterType::Float, 1, 4, 0, 16},
      {"Scale", "", ParameterClass::Scalar, ParameterType::Float, 1, 1, 0, 4},
      {"Enabled", "", ParameterClass::Scalar, ParameterType::Bool, 1, 1, 0, 4},
      {"Count", "", ParameterClass::Scalar, ParameterType::Int, 1, 1, 0, 4},
      {"XFile", "", ParameterClass::Object, ParameterType::String, 1, 1, 0, 4},
      {"BaseTex", "", ParameterClass::Object, ParameterType::Texture, 1, 1, 0, 4},
      {"BaseSampler", "", ParameterClass::Object, ParameterType::Sampler2D, 1, 1, 0, 4},
      {"AsmVS", "", ParameterClass::Object, ParameterType::VertexShader, 1, 1, 0, 4},
  };
  ASSERT_EQ(file->parameters.size(), std::size(rows));
  for (size_t i = 0; i < std::size(rows); ++i) {
    const Parameter& p = file->parameters[i];
    SCOPED_TRACE(rows[i].name);
    EXPECT_EQ(p.name, rows[i].name);
    EXPECT_EQ(p.semantic, rows[i].semantic);
    EXPECT_EQ(p.klass, rows[i].klass);
    EXPECT_EQ(p.type, rows[i].type);
    EXPECT_EQ(p.rows, rows[i].rows);
    EXPECT_EQ(p.columns, rows[i].columns);
    EXPECT_EQ(p.elements, rows[i].elements);
    EXPECT_EQ(p.bytes, rows[i].bytes);
  }
  // Codes keep the platform's values.
  EXPECT_EQ(static_cast<uint32_t>(ParameterClass::MatrixColumns), 3u);
  EXPECT_EQ(static_cast<uint32_t>(ParameterType::VertexShader), 16u);

  // Initial values, includes and macros.
  EXPECT_EQ(file->parameters[0].initial.numbers, std::vector<float>{0.25f});
  EXPECT_EQ(file->parameters[0].place.file, "common.fxh");
  EXPECT_EQ(file->parameters[3].initial.numbers, (std::vector<float>{0, -1, 0, 0}));
  // SCALE(3) expands to ((3) * 2), and the reader works it out to 6.
  EXPECT_EQ(file->parameters[4].initial.numbers, std::vector<float>{6});
  EXPECT_EQ(file->parameters[7].initial.text, "box.x");
  EXPECT_EQ(file->parameters[10].initial.kind, EffectValue::Kind::Asm);

  // Annotations.
  const auto& light = file->parameters[3].annotations;
  ASSERT_EQ(light.size(), 2u);
  EXPECT_EQ(light[0].name, "UIName");
  EXPECT_EQ(light[0].type, ParameterType::String);
  EXPECT_EQ(light[0].value.text, "Light");
  EXPECT_EQ(light[1].value.numbers, std::vector<float>{-1});
  EXPECT_EQ(file->parameters[8].annotations[0].value.text, "base.dds");

  // The sampler block.
  const auto& sampler = file->parameters[9].samplerStates;
  ASSERT_EQ(sampler.size(), 3u);
  EXPECT_EQ(sampler[0].kind, StateKind::Texture);
  EXPECT_EQ(sampler[0].value.text, "BaseTex");
  EXPECT_EQ(sampler[1].code, 6u);
  EXPECT_EQ(sampler[1].value.numbers, std::vector<float>{2});
  EXPECT_EQ(sampler[2].value.numbers, std::vector<float>{3});

  // Techniques, passes, annotations and states with the device's numbers.
  const Technique& best = file->techniques[0];
  EXPECT_EQ(best.name, "Best");
  EXPECT_EQ(best.annotations[0].value.text, "full");
  ASSERT_EQ(best.passes.size(), 1u);
  EXPECT_EQ(best.passes[0].name, "P0");
  EXPECT_EQ(best.passes[0].annotations[0].value.numbers, std::vector<float>{1});
  struct StateRow {
    StateKind kind;
    uint32_t code, index;
    float value;
  };
  // One row for each assignment of P0 between the two shaders and the final constant, in source
  // order. The value names become numbers: CCW is 3, LessEqual is 4, and RED | GREEN is 1 | 2 = 3.
  // The index is the number in brackets, 0 without one. The Texture row's value is a filler.
  const StateRow states[] = {
      {StateKind::Render, 22, 0, 3},     {StateKind::Render, 23, 0, 4},  {StateKind::Render, 168, 0, 3},
      {StateKind::Texture, 0, 1, 0},     {StateKind::Sampler, 2, 1, 1},  {StateKind::Stage, 1, 0, 4},
      {StateKind::LightEnable, 0, 2, 1}, {StateKind::Material, 4, 0, 8.5f},
  };
  const auto& pass = best.passes[0].states;
  // Two shaders, eight table rows and VertexShaderConstant make eleven. The assert also guards the
  // i + 2 below, which steps over the shaders.
  ASSERT_EQ(pass.size(), 2 + std::size(states) + 1);
  EXPECT_EQ(pass[0].value.kind, EffectValue::Kind::Compile);
  EXPECT_EQ(pass[0].value.profile, "vs_2_0");
  EXPECT_EQ(pass[0].value.entry, "MainVS");
  EXPECT_EQ(pass[1].kind, StateKind::PixelShader);
  for (size_t i = 0; i < std::size(states); ++i) {
    const StateAssignment& s = pass[i + 2];
    SCOPED_TRACE(s.name);
    EXPECT_EQ(s.kind, states[i].kind);
    EXPECT_EQ(s.code, states[i].code);
    EXPECT_EQ(s.index, states[i].index);
    // Texture[1] = <BaseTex> is a reference and has no number, so its value is left out of the
    // comparison.
    if (s.value.kind == EffectValue::Kind::Numbers) {
      EXPECT_EQ(s.value.numbers, std::vector<float>{states[i].value});
    }
  }
  EXPECT_EQ(pass.back().kind, StateKind::VertexShaderConstant);
  EXPECT_EQ(pass.back().index, 4u);
  EXPECT_EQ(pass.back().value.text, "LightDir");
  const Technique& fallback = file->techniques[1];
  // A name in angle brackets gives a Reference and NULL gives a Null value, so switching a shader
  // off stays distinct from naming one.
  EXPECT_EQ(fallback.passes[0].states[0].value.kind, EffectValue::Kind::Reference);
  EXPECT_EQ(fallback.passes[0].states[1].value.kind, EffectValue::Kind::Null);
  EXPECT_EQ(fallback.passes[0].states[2].place.line, 47);

  // Functions are kept as text at their lines.
  ASSERT_EQ(file->functions.size(), 3u);
  // The list holds one piece more than the two functions Describe counts, and MainVS is the second
  // piece.
  EXPECT_EQ(file->functions[1].name, "MainVS");
  EXPECT_EQ(file->functions[1].place.line, 21);
  // The text is put together again from tokens with spaces between them, so mul(pos,
  // WorldViewProj) has to be searched for in the spaced form.
  EXPECT_NE(file->functions[1].text.find("mul ( pos , WorldViewProj )"), std::string::npos);
  EXPECT_NE(file->hlsl.find("#line 21 \"every.fx\""), std::string::npos);
  EXPECT_EQ(file->hlsl.find("UIName"), std::string::npos);
}

// FindState ignores letter case and gives the kind together with the code, since a code says
// nothing alone: ZEnable is 7 among render states and MipFilter is 7 among sampler states.
// PointSize_Min and PointSizeMin are two names for one state.
TEST(EffectFile, StateTableKeepsTheDeviceNumbers) {
  struct Row {
    const char* name;
    StateKind kind;
    uint32_t code;
  };
  const Row rows[] = {
      {"ZEnable", StateKind::Render, 7},         {"alphablendenable", StateKind::Render, 27},
      {"PointSize_Min", StateKind::Render, 155}, {"PointSizeMin", StateKind::Render, 155},
      {"BlendOpAlpha", StateKind::Render, 209},  {"TexCoordIndex", StateKind::Stage, 11},
      {"MipFilter", StateKind::Sampler, 7},      {"ProjectionTransform", StateKind::Transform, 3},
  };
  for (const Row& r : rows) {
    auto s = FindState(r.name);
    ASSERT_TRUE(s) << r.name;
    EXPECT_EQ(s->kind, r.kind) << r.name;
    EXPECT_EQ(s->code, r.code) << r.name;
  }
  EXPECT_FALSE(FindState("NoSuchState"));
  EXPECT_EQ(FindStateValue(ValueSet::Blend, "invsrcalpha"), 6u);
  EXPECT_EQ(FindStateValue(ValueSet::Cmp, "GreaterEqual"), 7u);
  EXPECT_FALSE(FindStateValue(ValueSet::Cull, "Sideways"));
}

// Each broken text fails with one message naming its file and line.
TEST(EffectFile, BrokenFilesNameFileAndLine) {
  struct Case {
    const char* what;
    std::string text;
    const char* message;  // the start of the message
  };
  const Case cases[] = {
      {"unknown type", "float a;\nbanana b;\n", "bad.fx(2): error X3000: unknown type 'banana'"},
      {"unknown state", "technique t { pass p {\n Wobble = 1; } }\n", "bad.fx(2): error X3000: unrecognized state"},
      {"unknown state value", "technique t { pass p { CullMode = Sideways; } }",
       "bad.fx(1): error X3000: unrecognized value"},
      {"missing include", "#include \"none.fxh\"\n", "bad.fx(1): error X1507"},
      {"include cycle", "#include \"self.fxh\"\n", "self.fxh(1): error X1504"},
      {"unterminated comment", "float a;\n/* open\n", "bad.fx(2): error X1004"},
      {"unterminated if", "#ifdef X\nfloat a;\n", "bad.fx(1): error X1503"},
      {"else without if", "#else\n", "bad.fx(1): error X1503"},
      {"array too large", "float a[70000];", "bad.fx(1): error X3059"},
      {"array of size zero", "float a[0];", "bad.fx(1): error X3059"},
      {"stage index past 15", "technique t { pass p { ColorOp[16] = Modulate; } }", "bad.fx(1): error X3059"},
      {"constant register past the file", "technique t { pass p { PixelShaderConstant[224] = 1; } }",
       "bad.fx(1): error X3059"},
      {"undeclared reference", "technique t { pass p {\nTexture[0] = <Missing>; } }", "bad.fx(2): error X3004"},
      {"reference of the wrong kind", "float a;\ntechnique t { pass p { VertexShader = <a>; } }",
       "bad.fx(2): error X3020"},
      {"missing entry point", "technique t { pass p { VertexShader = compile vs_2_0 None(); } }",
       "bad.fx(1): error X3501"},
      {"duplicate parameter", "float a;\nfloat a;", "bad.fx(2): error X3003"},
      {"too many initial values", "float2 a = {1, 2, 3};", "bad.fx(1): error X3017"},
      {"unterminated string", "string s = \"open;\n", "bad.fx(1): error X1005"},
      {"deep nesting", "float f() " + std::string(100, '{') + std::string(100, '}'), "bad.fx(1): error X3004"},
      {"deep macro", "#define A A B\n#define B A\nfloat x = A;", "bad.fx(3): error X3000"},
      {"error directive", "\n#error stop here\n", "bad.fx(2): error X1501"},
      {"technique without end", "technique t { pass p { CullMode = CW; }", "bad.fx(1): error X3000"},
      {"asm without end", "vertexshader v = asm { mov r0, v0 ", "bad.fx(1): error X3000"},
      {"oversized file", "float a;" + std::string(kMaxEffectFileSize, ' '), "bad.fx(1): error X1000"},
  };
  for (const Case& c : cases) {
    std::string error;
    auto file = ReadEffectText(c.text, "bad.fx", Includes({{"self.fxh", "#include \"self.fxh\"\n"}}), &error);
    EXPECT_FALSE(file) << c.what;
    // rfind with position 0 can match at the very start alone, so this is a prefix test; the
    // wording behind the prefix is free to change.
    EXPECT_EQ(error.rfind(c.message, 0), 0u) << c.what << ": " << error;
  }
}

// Every sample of the malformed folder fails with a message naming its file.
TEST(EffectFile, MalformedSamplesFailCleanly) {
  // The samples are read from the source tree, not the working folder. A missing folder makes the
  // directory_iterator throw, which fails the test.
  const std::filesystem::path folder = std::filesystem::path(testsupport::SourceFolder()) / "tests/malformed/effect";
  size_t seen = 0;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    std::ifstream in(entry.path(), std::ios::binary);
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::string error;
    const std::string name = entry.path().filename().string();
    EXPECT_FALSE(ReadEffectText(text, name, Includes({}), &error)) << name;
    EXPECT_EQ(error.rfind(name + "(", 0), 0u) << name << ": " << error;
    EXPECT_NE(error.find("): error X"), std::string::npos) << error;
    ++seen;
  }
  // An empty folder would skip the loop and pass without testing a sample; this makes it fail.
  EXPECT_GT(seen, 0u);
}

}  // namespace
}  // namespace engine::effects

namespace engine::effects {
namespace {

std::vector<uint8_t> Bytes(const std::string& s) { return {s.begin(), s.end()}; }

// Files of the game's folders: includes are found beside the including file,
// then from the working folder, and never outside the game's folders.
TEST(EffectFile, IncludesStayInsideTheGameFolders) {
  // main.fx finds common.fxh beside itself. common.fxh asks for fxtest/shared.fxh, which this test
  // does not write under fxtest/shaders, so that one is found from the working folder.
  ASSERT_TRUE(platform::fs::ReplaceWriteBytes("fxtest/shaders/main.fx", Bytes("#include \"common.fxh\"\nfloat Main;\n")));
  ASSERT_TRUE(platform::fs::ReplaceWriteBytes("fxtest/shaders/common.fxh", Bytes("#include \"fxtest/shared.fxh\"\nfloat Common;\n")));
  ASSERT_TRUE(platform::fs::ReplaceWriteBytes("fxtest/shared.fxh", Bytes("float Shared;\n")));
  std::string error;
  auto file = ReadEffectFile("fxtest/shaders/main.fx", &error);
  ASSERT_TRUE(file) << error;
  ASSERT_EQ(file->parameters.size(), 3u);
  // An include's text stands where its directive is, so the innermost file comes first: Shared,
  // Common, Main.
  EXPECT_EQ(file->parameters[0].name, "Shared");
  EXPECT_EQ(file->parameters[0].place.file, "fxtest/shared.fxh");

  struct Case {
    const char* what;
    const char* include;
  };
  // fxtest/shared.fxh exists by now, so ../shared.fxh from the shaders folder is refused for its
  // form, not because the file is missing.
  const Case refused[] = {
      {"parent folder", "../shared.fxh"},
      {"absolute path", "/etc/hostname"},
      {"missing file", "none.fxh"},
  };
  for (const Case& c : refused) {
    ASSERT_TRUE(platform::fs::ReplaceWriteBytes("fxtest/shaders/bad.fx",
                                                Bytes(std::string("float a;\n#include \"") + c.include + "\"\n")));
    EXPECT_FALSE(ReadEffectFile("fxtest/shaders/bad.fx", &error)) << c.what;
    EXPECT_EQ(error.rfind("fxtest/shaders/bad.fx(2): error X1507", 0), 0u) << c.what << ": " << error;
  }
  // The error string still holds the last refusal, which names bad.fx; finding none.fx in it
  // proves that this call wrote a message of its own.
  EXPECT_FALSE(ReadEffectFile("fxtest/none.fx", &error));
  EXPECT_NE(error.find("fxtest/none.fx"), std::string::npos);
}

}  // namespace
}  // namespace engine::effects
