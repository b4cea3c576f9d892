// The 3DS, MD2, MD3 and MDL converters on tool-made files (tools/models/
// converter_models.py): what each format's numbers become in the object,
// the 3DS route's X text, refused samples, and the loader's routes (MD3
// folders, MDL texture folders) with the overlay left as it was.
#include <gtest/gtest.h>
#include <time.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cctype>
#include <charconv>
#include <clocale>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <deque>
#include <limits>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "engine/converters/converters.h"
#include "engine/converters/model_bytes.h"
#include "engine/object3d/animation.h"
#include "engine/object3d/frame.h"
#include "engine/object3d/geometry_builders.h"
#include "engine/object3d/key_frames.h"
#include "engine/object3d/mesh_settings.h"
#include "engine/object3d/object_file.h"
#include "engine/object3d/vertex_format.h"
#include "platform/data_error.h"
#include "platform/fs.h"
#include "platform/image/image_file.h"
#include "platform/math/math.h"
#include "tests/engine/object3d/fixture.h"
#include "tests/support/test_helpers.h"

namespace {

namespace o3 = engine::object3d;
namespace cv = engine::converters;
namespace pm = platform::math;
namespace fs = std::filesystem;
using Bytes = std::vector<uint8_t>;

Bytes ReadHost(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), {});
}

fs::path Source() { return fs::path(testsupport::SourceFolder()); }
fs::path Models() { return Source() / "tests/engine/converters/models"; }
Bytes Model(const std::string& name) { return ReadHost(Models() / name); }

using ConvertFn = std::function<bool(const uint8_t**, int32_t*)>;

// Runs a conversion and its release; the decoded object, or null when refused.
std::unique_ptr<o3::ObjectRecord> Decoded(const ConvertFn& convert, void (*release)(const uint8_t*)) {
  const uint8_t* block = nullptr;
  int32_t size = 0;
  std::unique_ptr<o3::ObjectRecord> object;
  if (convert(&block, &size)) {
    EXPECT_TRUE(block && size > 0);
    EXPECT_TRUE(o3::DecodeObjectFile(block, static_cast<size_t>(size), object));
  } else {
    EXPECT_EQ(block, nullptr);
  }
  release(block);
  return object;
}

std::unique_ptr<o3::ObjectRecord> Convert3DS(const Bytes& b) {
  return Decoded([&](const uint8_t** o, int32_t* n) { return cv::Convert3DSMemory(b.data(), b.size(), o, n); },
                 cv::Release3DSConversion);
}
std::unique_ptr<o3::ObjectRecord> ConvertMD2(const Bytes& b) {
  return Decoded([&](const uint8_t** o, int32_t* n) { return cv::ConvertMD2Memory(b.data(), b.size(), o, n); },
                 cv::ReleaseMD2Conversion);
}
std::unique_ptr<o3::ObjectRecord> ConvertMDL(const Bytes& b) {
  return Decoded([&](const uint8_t** o, int32_t* n) { return cv::ConvertMDLMemory(b.data(), b.size(), o, n); },
                 cv::ReleaseMDLConversion);
}
// Parts with empty bytes are missing.
std::unique_ptr<o3::ObjectRecord> ConvertMD3(const Bytes& lower, const Bytes& upper, const Bytes& head,
                                             const std::string& folder = "models/soldier/") {
  cv::MD3Parts parts;
  const Bytes* all[3] = {&lower, &upper, &head};
  for (int k = 0; k < 3; ++k) {
    if (all[k]->empty()) continue;
    parts.data[k] = all[k]->data();
    parts.size[k] = all[k]->size();
  }
  return Decoded([&](const uint8_t** o, int32_t* n) { return cv::ConvertMD3Memory(parts, folder, o, n); },
                 cv::ReleaseMD3Conversion);
}

// ---- Reading the objects back ----

struct V3 {
  float x, y, z;
};

float At(const o3::MeshRecord* mesh, int32_t vertex, int32_t field) {
  o3::FVFLayout l;
  EXPECT_TRUE(o3::GetFVFLayout(mesh, &l));
  float v;
  std::memcpy(&v, mesh->vertices.data() + static_cast<size_t>(vertex) * mesh->vertexSize + l[field] * 4, 4);
  return v;
}
V3 Position(const o3::MeshRecord* m, int32_t v) {
  return {At(m, v, o3::kLayoutX), At(m, v, o3::kLayoutY), At(m, v, o3::kLayoutZ)};
}
V3 Normal(const o3::MeshRecord* m, int32_t v) {
  return {At(m, v, o3::kLayoutNX), At(m, v, o3::kLayoutNY), At(m, v, o3::kLayoutNZ)};
}
// Key frame k of a converted mesh as a native file written from it holds it:
// the key's own mesh, or the packed key made whole (kept for the test's run).
const o3::MeshRecord* KeyMesh(const o3::MeshRecord* mesh, int32_t k) {
  static std::deque<std::unique_ptr<o3::MeshRecord>> made;
  if (mesh->keyFrames[k].mesh) return mesh->keyFrames[k].mesh;
  made.push_back(o3::ExpandKeyFrame(*mesh, k));
  return made.back().get();
}
bool Near(float a, float b, float tolerance = 1e-5f) { return std::fabs(a - b) <= tolerance; }
bool Near(const V3& a, const V3& b, float tolerance = 1e-5f) {
  return Near(a.x, b.x, tolerance) && Near(a.y, b.y, tolerance) && Near(a.z, b.z, tolerance);
}
// The first vertex at the position, or -1.
int32_t FindVertex(const o3::MeshRecord* mesh, const V3& p) {
  for (int32_t v = 0; v < mesh->vertexCount; ++v) {
    if (Near(Position(mesh, v), p)) return v;
  }
  return -1;
}

o3::FrameRecord* FindFrame(o3::FrameRecord* f, const char* name) {
  for (; f; f = f->sibling) {
    if (std::strcmp(f->name, name) == 0) return f;
    if (o3::FrameRecord* inner = FindFrame(f->child, name)) return inner;
  }
  return nullptr;
}

// The chain of first children from the root.
std::vector<o3::FrameRecord*> Chain(o3::ObjectRecord& object) {
  std::vector<o3::FrameRecord*> chain;
  for (o3::FrameRecord* f = object.rootFrame; f; f = f->child) chain.push_back(f);
  return chain;
}

std::string Texture(const o3::MeshRecord* mesh) { return mesh->stages.empty() ? "?" : mesh->stages[0].textureFileName; }

// One animation's block of the X text ("Animation x3ds_anim_<k> {" up to the next one).
std::string AnimationBlock(const std::string& text, int k) {
  const std::string head = "Animation x3ds_anim_" + std::to_string(k) + " {";
  const size_t from = text.find(head);
  if (from == std::string::npos) return std::string();
  const size_t to = text.find("Animation x3ds_anim_", from + head.size());
  return text.substr(from, to == std::string::npos ? std::string::npos : to - from);
}

// ---- 3DS ----

TEST(Converter3DS, TheFileBecomesXText) {
  std::string text;
  ASSERT_TRUE(cv::Write3DSText(Model("box.3ds").data(), Model("box.3ds").size(), text));
  struct TextCase {
    const char* what;
    const char* expected;
  };
  const TextCase cases[] = {
      {"the header", "xof 0302txt 0032\nHeader {\n1;\n0;\n1;\n}\n"},
      {"vertex (1, 2, 3) as 1, 3, 2", "Mesh x12box {\n24;\n1.000000;3.000000;2.000000;,\n"},
      {"face (0, 1, 2) as 0, 2, 1", "\n12;\n3;0,2,1;,\n"},
      {"a 24-bit diffuse colour", "Material Orange_mat_b {\n1.000000,0.501961,0.000000,1.000000;;\n25.000000;\n"
                                  "0.500000,0.500000,0.500000;;\n0.000000,0.000000,0.000000;;\n"
                                  "TextureFilename {\n\"\";\n}\n}\n"},
      {"a texture name's spaces, a material name's '#' and digits", "Material Skin_c {"},
      {"the texture name", "\"skin_map.bmp\";"},
      {"a numeric name: the frame keeps it", "Frame 12box {\n"},
      {"v = 0.25 written -0.25", "MeshTextureCoords {\n24;\n0.000000;-0.250000;,\n"},
      {"the group names the material", "{Orange_mat_b}\n"},
      {"spline flags skip their floats", "5; 3; 1.000000, 3.000000, 2.000000;;;\n"},
  };
  for (const TextCase& c : cases) {
    EXPECT_NE(text.find(c.expected), std::string::npos) << c.what << "\n" << text;
  }
  // Scale keys: two keys make a block; a single (1, 1, 1) key makes none.
  EXPECT_NE(AnimationBlock(text, 0).find("AnimationKey {\n1;\n2;\n"), std::string::npos);
  EXPECT_EQ(AnimationBlock(text, 1).find("AnimationKey {\n1;"), std::string::npos);
  EXPECT_NE(AnimationBlock(text, 1).find("AnimationKey {\n2;\n2;\n"), std::string::npos);
  // The plate has no material groups: no material list in its mesh.
  const size_t plate = text.find("Mesh plate {");
  ASSERT_NE(plate, std::string::npos);
  EXPECT_EQ(text.find("MeshMaterialList", plate), std::string::npos);
}

TEST(Converter3DS, TheObjectOfTheText) {
  std::unique_ptr<o3::ObjectRecord> object = Convert3DS(Model("box.3ds"));
  ASSERT_TRUE(object);
  o3::FrameRecord* box = FindFrame(object->rootFrame, "12box");
  ASSERT_TRUE(box && box->mesh);
  EXPECT_TRUE(Near(Position(box->mesh, 0), {1, 3, 2}));
  ASSERT_GE(box->mesh->indices.size(), 3u);
  EXPECT_EQ(std::vector<uint16_t>(box->mesh->indices.begin(), box->mesh->indices.begin() + 3),
            (std::vector<uint16_t>{0, 2, 1}));
  EXPECT_TRUE(Near(box->mesh->render->material.diffuse.g, 128.0f / 255.0f));
  EXPECT_TRUE(Near(box->mesh->render->material.diffuse.r, 1.0f));
  // No groups: one stage without a texture.
  o3::FrameRecord* plate = FindFrame(object->rootFrame, "plate");
  ASSERT_TRUE(plate && plate->mesh);
  EXPECT_EQ(plate->mesh->stageCount, 1);
  EXPECT_EQ(Texture(plate->mesh), "");

  // Two 90-degree keys about one axis are stored as 90 and 180 degrees.
  ASSERT_TRUE(object->animation);
  const o3::AnimationTrackRecord* turning = nullptr;
  for (const o3::AnimationTrackRecord* t = object->animation->firstTrack; t; t = t->next) {
    if (t->rotationKeyCount == 2) turning = t;
  }
  ASSERT_TRUE(turning);
  const float degrees[2] = {90.0f, 180.0f};
  for (int k = 0; k < 2; ++k) {
    const float w = std::fabs(turning->rotationKeys[static_cast<size_t>(k)].value.w);
    EXPECT_NEAR(2.0f * std::acos(std::min(w, 1.0f)) * 180.0f / 3.14159265f, degrees[k], 1e-3f);
  }
}

TEST(Converter3DS, KeyframerNestsFrames) {
  std::unique_ptr<o3::ObjectRecord> object = Convert3DS(Model("nested.3ds"));
  ASSERT_TRUE(object);
  o3::FrameRecord* base = FindFrame(object->rootFrame, "base");
  o3::FrameRecord* top = FindFrame(object->rootFrame, "top_part");
  ASSERT_TRUE(base && top);
  EXPECT_EQ(top->parent, base);
  // The parent's axis moved it by 2: its vertices come back into its own space.
  EXPECT_TRUE(Near(base->fileMatrix.Get().m[3][0], 2.0f));
  float minimum = 1e9f, maximum = -1e9f;
  for (int32_t v = 0; v < base->mesh->vertexCount; ++v) {
    minimum = std::min(minimum, Position(base->mesh, v).x);
    maximum = std::max(maximum, Position(base->mesh, v).x);
  }
  EXPECT_TRUE(Near(minimum, -1.0f) && Near(maximum, 1.0f)) << minimum << " " << maximum;
  // The child undoes its parent's matrix.
  EXPECT_TRUE(Near(top->fileMatrix.Get().m[3][0], -2.0f));
}

// The X text of every fixture equals the committed text (rewritten with VALTORIA_UPDATE_REFERENCES=1).
TEST(Converter3DS, TextEqualsTheCommittedText) {
  const char* update = std::getenv("VALTORIA_UPDATE_REFERENCES");
  for (const char* name : {"box", "nested"}) {
    SCOPED_TRACE(name);
    const Bytes file = Model(std::string(name) + ".3ds");
    std::string text;
    ASSERT_TRUE(cv::Write3DSText(file.data(), file.size(), text));
    const fs::path expected = Source() / "tests/engine/converters/expected" / (std::string(name) + ".x");
    if (update && std::string(update) == "1") {
      fs::create_directories(expected.parent_path());
      std::ofstream(expected, std::ios::binary) << text;
    }
    const Bytes committed = ReadHost(expected);
    EXPECT_EQ(text, std::string(committed.begin(), committed.end()));
  }
}

// Names cannot put text of their own into the X text.
TEST(Converter3DS, NamesBecomeIdentifiers) {
  Bytes file = Model("box.3ds");
  const std::string from = "plate";
  auto at = std::search(file.begin(), file.end(), from.begin(), from.end());
  ASSERT_NE(at, file.end());
  std::memcpy(&*at, "p{ } ", 5);
  std::string text;
  ASSERT_TRUE(cv::Write3DSText(file.data(), file.size(), text));
  EXPECT_NE(text.find("Frame p____ {"), std::string::npos);
  EXPECT_TRUE(Convert3DS(file));
}

// A small 3DS file built in place: chunk id, length (header included), body.
struct Chunk3DS {
  uint16_t id;
  Bytes body;
  std::vector<Chunk3DS> children;
  Bytes Write() const {
    Bytes payload = body;
    for (const Chunk3DS& c : children) {
      const Bytes b = c.Write();
      payload.insert(payload.end(), b.begin(), b.end());
    }
    Bytes out(6);
    const auto length = static_cast<uint32_t>(payload.size() + 6);
    std::memcpy(out.data(), &id, 2);
    std::memcpy(out.data() + 2, &length, 4);
    out.insert(out.end(), payload.begin(), payload.end());
    return out;
  }
};
template <class T>
void Append(Bytes& b, T v) {
  const size_t at = b.size();
  b.resize(at + sizeof v);
  std::memcpy(b.data() + at, &v, sizeof v);
}
Bytes Floats(std::initializer_list<float> values) {
  Bytes b;
  for (float v : values) Append(b, v);
  return b;
}
// One triangle (0, 0, 0), (1, 0, 0), (0, 0, 1) in an object of the name, with an
// optional local axis (12 floats), and a keyframer node with one rotation key.
Bytes Triangle3DS(const std::string& name, const Bytes& axis, float angle, V3 rotationAxis) {
  Bytes vertices;
  Append(vertices, uint16_t{3});
  const Bytes points = Floats({0, 0, 0, 1, 0, 0, 0, 0, 1});
  vertices.insert(vertices.end(), points.begin(), points.end());
  Bytes faces;
  for (uint16_t v : {uint16_t{1}, uint16_t{0}, uint16_t{1}, uint16_t{2}, uint16_t{0}}) Append(faces, v);
  Chunk3DS mesh{0x4100, {}, {{0x4110, vertices, {}}, {0x4120, faces, {}}}};
  if (!axis.empty()) mesh.children.push_back({0x4160, axis, {}});
  Bytes objectName(name.begin(), name.end());
  objectName.push_back(0);
  Bytes nodeHeader(name.begin(), name.end());
  nodeHeader.push_back(0);
  for (uint16_t v : {uint16_t{0}, uint16_t{0}, uint16_t{0xFFFF}}) Append(nodeHeader, v);
  Bytes track;
  for (uint16_t v : {uint16_t{0}, uint16_t{0}, uint16_t{0}, uint16_t{0}, uint16_t{0}, uint16_t{1}, uint16_t{0}}) {
    Append(track, v);
  }
  for (uint16_t v : {uint16_t{0}, uint16_t{0}, uint16_t{0}}) Append(track, v);
  const Bytes key = Floats({angle, rotationAxis.x, rotationAxis.y, rotationAxis.z});
  track.insert(track.end(), key.begin(), key.end());
  Chunk3DS main{0x4D4D, {}, {{0x3D3D, {}, {{0x4000, objectName, {mesh}}}},
                            {0xB000, {}, {{0xB002, {}, {{0xB010, nodeHeader, {}}, {0xB021, track, {}}}}}}}};
  return main.Write();
}

// Two triangles hinged on the edge (0, 0, 0)-(1, 0, 0) of the file, at a
// right angle, with the smoothing groups given (none: no smoothing chunk).
// split: the second triangle has vertices of its own at the hinge's places.
Bytes Hinge3DS(const std::vector<uint32_t>& groups, bool split, size_t listed) {
  const std::vector<float> places = {0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 1};
  std::vector<float> points(places.begin(), places.begin() + 9);
  std::vector<uint16_t> second = {0, 1, 3};
  if (split) {
    points.insert(points.end(), {0, 0, 0, 1, 0, 0});
    second = {3, 4, 5};
  }
  points.insert(points.end(), places.begin() + 9, places.end());
  Bytes vertices;
  Append(vertices, static_cast<uint16_t>(points.size() / 3));
  for (float f : points) Append(vertices, f);
  Bytes faces;
  Append(faces, uint16_t{2});
  for (uint16_t v : {uint16_t{0}, uint16_t{1}, uint16_t{2}, uint16_t{0}}) Append(faces, v);
  for (uint16_t v : second) Append(faces, v);
  Append(faces, uint16_t{0});
  Chunk3DS faceList{0x4120, faces, {}};
  if (!groups.empty()) {
    Bytes smoothing;
    for (size_t i = 0; i < listed; ++i) Append(smoothing, groups[i]);
    faceList.children.push_back({0x4150, smoothing, {}});
  }
  Chunk3DS mesh{0x4100, {}, {{0x4110, vertices, {}}, faceList}};
  Chunk3DS main{0x4D4D, {}, {{0x3D3D, {}, {{0x4000, {'h', 0}, {mesh}}}}}};
  return main.Write();
}

// The six corner normals of the X text's first mesh.
std::vector<V3> CornerNormals(const std::string& text) {
  std::vector<V3> out;
  size_t at = text.find("MeshNormals {\n");
  if (at == std::string::npos) return out;
  at = text.find('\n', text.find('\n', at) + 1) + 1;  // past the count
  for (int i = 0; i < 6; ++i) {
    V3 n{};
    if (std::sscanf(text.c_str() + at, "%f;%f;%f;", &n.x, &n.y, &n.z) != 3) return {};
    out.push_back(n);
    at = text.find('\n', at) + 1;
  }
  return out;
}

// Corners on a hinge between faces that share a smoothing group take the
// faces' mean normal; other corners, and faces in no group or in groups of
// their own, keep their face's normal (the converter turns each face (a, b, c)
// into (a, c, b): corners 0 and 2 sit on the hinge, corner 1 off it).
TEST(Converter3DS, SmoothingGroupsDecideWhichEdgesAreSmooth) {
  std::string text;
  ASSERT_TRUE(cv::Write3DSText(Hinge3DS({}, false, 0).data(), Hinge3DS({}, false, 0).size(), text));
  const std::vector<V3> flat = CornerNormals(text);
  ASSERT_EQ(flat.size(), 6u);
  const V3 a = flat[0], b = flat[3];
  EXPECT_NEAR(a.x * b.x + a.y * b.y + a.z * b.z, 0.0f, 1e-5f);  // the faces stand at a right angle
  const float k = 1.0f / std::sqrt(2.0f);
  const V3 mean{(a.x + b.x) * k, (a.y + b.y) * k, (a.z + b.z) * k};
  struct Case {
    const char* name;
    std::vector<uint32_t> groups;
    bool split;
    bool smooth;
  } cases[] = {
      {"no smoothing chunk", {}, false, false},
      {"one group", {1, 1}, false, true},
      {"groups of their own", {1, 2}, false, false},
      {"a face in no group beside a grouped one", {0, 1}, false, false},
      {"groups sharing one of their bits", {3, 6}, false, true},
      {"vertices split at the hinge's places", {4, 4}, true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Bytes file = Hinge3DS(c.groups, c.split, c.groups.size());
    ASSERT_TRUE(cv::Write3DSText(file.data(), file.size(), text));
    const std::vector<V3> n = CornerNormals(text);
    ASSERT_EQ(n.size(), 6u);
    const V3 want[6] = {c.smooth ? mean : a, a, c.smooth ? mean : a, c.smooth ? mean : b, b, c.smooth ? mean : b};
    for (int i = 0; i < 6; ++i) EXPECT_TRUE(Near(n[static_cast<size_t>(i)], want[i])) << "corner " << i;
  }
  // A smoothing list shorter than the face list is refused.
  const Bytes cut = Hinge3DS({1, 1}, false, 1);
  EXPECT_FALSE(cv::Write3DSText(cut.data(), cut.size(), text));
}

// A vertex coordinate that is not a finite number refuses the file, wherever
// it stands in the list; so does a face corner past the vertices.
TEST(Converter3DS, VerticesNotFiniteAndCornersPastThemRefuseTheFile) {
  const Bytes good = Triangle3DS("rock", {}, 1, {0, 0, 1});
  std::string text;
  ASSERT_TRUE(cv::Write3DSText(good.data(), good.size(), text));
  // The list's 1s: the second vertex's x, then the third vertex's z, the list's last value.
  const Bytes one = Floats({1});
  std::vector<size_t> ones;
  for (auto at = std::search(good.begin(), good.end(), one.begin(), one.end()); ones.size() < 2 && at != good.end();
       at = std::search(at + 1, good.end(), one.begin(), one.end()))
    ones.push_back(static_cast<size_t>(at - good.begin()));
  ASSERT_EQ(ones.size(), 2u);
  struct Case {
    const char* what;
    size_t one;  // which 1 of the list
    float value;
  } cases[] = {
      {"a NaN amid the list", 0, std::nanf("")},
      {"an infinity amid the list", 0, HUGE_VALF},
      {"a NaN last in the list", 1, std::nanf("")},
      {"minus infinity last in the list", 1, -HUGE_VALF},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Bytes file = good;
    const Bytes value = Floats({c.value});
    std::copy(value.begin(), value.end(), file.begin() + static_cast<std::ptrdiff_t>(ones[c.one]));
    EXPECT_FALSE(cv::Write3DSText(file.data(), file.size(), text));
    EXPECT_FALSE(Convert3DS(file));
  }
  // The face (0, 1, 2) of the three vertices, its last corner made 2 (the last vertex) or 3 (past it).
  const Bytes face = {1, 0, 0, 0, 1, 0, 2, 0, 0, 0};
  const auto at = std::search(good.begin(), good.end(), face.begin(), face.end());
  ASSERT_NE(at, good.end());
  for (uint8_t corner : {uint8_t{2}, uint8_t{3}}) {
    Bytes file = good;
    file[static_cast<size_t>(at - good.begin()) + 6] = corner;
    EXPECT_EQ(cv::Write3DSText(file.data(), file.size(), text), corner == 2) << int{corner};
  }
}

TEST(Converter3DS, EdgeCasesOfNamesAxesAndKeys) {
  const float nan = std::nanf("");
  struct EdgeCase {
    const char* what;
    Bytes file;
    const char* text;  // expected in the X text; null: the file is refused
  };
  const EdgeCase cases[] = {
      {"an empty name takes the default, as an identifier", Triangle3DS("", {}, 1, {0, 0, 1}), "Frame Default_name {"},
      {"a singular local axis leaves the identity",
       Triangle3DS("flat", Floats({1, 0, 0, 0, 0, 0, 0, 0, 1, 5, 6, 7}), 1, {0, 0, 1}),
       "FrameTransformMatrix {\n1.000000,0.000000,0.000000,0.000000,\n0.000000,1.000000,0.000000,0.000000,\n"
       "0.000000,0.000000,1.000000,0.000000,\n0.000000,0.000000,0.000000,1.000000;;"},
      {"a local axis moves the vertices back into the object's space",
       Triangle3DS("moved", Floats({1, 0, 0, 0, 1, 0, 0, 0, 1, 5, 6, 7}), 1, {0, 0, 1}),
       "Mesh moved {\n3;\n-5.000000;-7.000000;-6.000000;,"},
      {"a zero rotation axis gives the identity rotation", Triangle3DS("still", {}, 1, {0, 0, 0}),
       "0; 4; 1.000000, 0.000000, 0.000000, 0.000000;;;"},
      {"a rotation about the file's z turns about the engine's -y", Triangle3DS("turn", {}, 3.14159265f, {0, 0, 1}),
       "0; 4; -0.000000, -0.000000, -1.000000, -0.000000;;;"},
      {"a NaN in the local axis refuses the file",
       Triangle3DS("bad", Floats({1, 0, 0, 0, 1, 0, 0, 0, 1, nan, 0, 0}), 1, {0, 0, 1}), nullptr},
      {"a NaN angle refuses the file", Triangle3DS("bad", {}, nan, {0, 0, 1}), nullptr},
  };
  for (const EdgeCase& c : cases) {
    SCOPED_TRACE(c.what);
    std::string text;
    const bool written = cv::Write3DSText(c.file.data(), c.file.size(), text);
    if (!c.text) {
      EXPECT_FALSE(written);
      EXPECT_TRUE(text.empty());
      EXPECT_FALSE(Convert3DS(c.file));
      continue;
    }
    ASSERT_TRUE(written);
    EXPECT_NE(text.find(c.text), std::string::npos) << text;
    EXPECT_TRUE(Convert3DS(c.file));
  }
  // A chunk shorter than its own header ends its parent: the object after it is not read.
  Bytes file = Triangle3DS("late", {}, 1, {0, 0, 1});
  Bytes shortChunk(6);
  const uint16_t id = 0x2100;
  const uint32_t length = 3;
  std::memcpy(shortChunk.data(), &id, 2);
  std::memcpy(shortChunk.data() + 2, &length, 4);
  file.insert(file.begin() + 12, shortChunk.begin(), shortChunk.end());  // first in the editor
  for (size_t at : {size_t{2}, size_t{8}}) {  // the main and editor lengths grow by 6
    uint32_t n;
    std::memcpy(&n, file.data() + at, 4);
    n += 6;
    std::memcpy(file.data() + at, &n, 4);
  }
  std::string text;
  ASSERT_TRUE(cv::Write3DSText(file.data(), file.size(), text));
  EXPECT_EQ(text.find("Frame late"), std::string::npos);
  EXPECT_FALSE(Convert3DS(file));
}

// ---- 3DS keyframer as editors write it ----

// A 3DS scene as the editors write one: each mesh's vertices in world space
// with its local axes in the mesh matrix, and a keyframer whose nodes give
// their id first, then the header, the pivot (in the object's own axes) and
// the position, rotation and scale tracks, each position relative to the
// parent node. Coordinates here are the file's (z up).
struct KeyedKey {
  uint16_t frame;
  std::vector<float> values;  // position, scale: x, y, z; rotation: angle, axis x, y, z
};
struct KeyedObject {
  std::string name;
  std::vector<V3> vertices;  // world space, the file's axes
  std::array<float, 12> axis;  // X axis, Y axis, Z axis, origin
  uint16_t parent;             // the parent's place in the scene, 0xFFFF for none
  V3 pivot;
  std::vector<KeyedKey> positions, rotations, scales;
};

Bytes KeyTrack(const std::vector<KeyedKey>& keys) {
  Bytes track;
  for (int i = 0; i < 5; ++i) Append(track, uint16_t{0});
  Append(track, static_cast<uint16_t>(keys.size()));
  Append(track, uint16_t{0});
  for (const KeyedKey& k : keys) {
    Append(track, k.frame);
    Append(track, uint16_t{0});
    Append(track, uint16_t{0});  // no spline parameters
    for (float v : k.values) Append(track, v);
  }
  return track;
}

// What the editor's part of a scene holds: a mesh object (vertices in world
// space, the file's axes, and its local axes), or a camera (0x4700) or light
// (0x4600) object, which stands as no frame.
struct EditorThing {
  std::string name;
  std::vector<V3> vertices;
  std::array<float, 12> axis{};  // X axis, Y axis, Z axis, origin
  uint16_t kind = 0x4100;
};
// A keyframer node as editors write it: its id first, then the header (the
// object's name, "$$$DUMMY" for a group; the parent's node id), the instance
// name (a group's name), the pivot, and the tracks. Camera nodes are 0xB003,
// light nodes 0xB005.
struct EditorNode {
  uint16_t chunk = 0xB002;
  uint16_t id;
  std::string name;
  std::string instance;
  uint16_t parent = 0xFFFF;
  std::optional<V3> pivot;
  std::vector<KeyedKey> positions, rotations, scales;
};

Bytes NameBytes(const std::string& name) {
  Bytes b(name.begin(), name.end());
  b.push_back(0);
  return b;
}

Bytes EditorScene(const std::vector<EditorThing>& things, const std::vector<EditorNode>& nodes) {
  Chunk3DS editor{0x3D3D, {}, {{0x3D3E, Floats({0}), {}}}};
  Chunk3DS keyframer{0xB000, {}, {}};
  Bytes header;
  Append(header, uint16_t{5});
  for (char c : std::string("MAXSCENE")) header.push_back(static_cast<uint8_t>(c));
  header.push_back(0);
  Append(header, uint32_t{100});
  keyframer.children.push_back({0xB00A, header, {}});
  Bytes segment;
  Append(segment, uint32_t{0});
  Append(segment, uint32_t{100});
  keyframer.children.push_back({0xB008, segment, {}});
  for (const EditorThing& o : things) {
    if (o.kind == 0x4700) {
      editor.children.push_back({0x4000, NameBytes(o.name), {{0x4700, Floats({0, -10, 0, 0, 0, 0, 0, 50}), {}}}});
      continue;
    }
    if (o.kind == 0x4600) {
      editor.children.push_back({0x4000, NameBytes(o.name), {{0x4600, Floats({0, 0, 10}), {}}}});
      continue;
    }
    Bytes vertices;
    Append(vertices, static_cast<uint16_t>(o.vertices.size()));
    for (const V3& v : o.vertices) {
      for (float f : {v.x, v.y, v.z}) Append(vertices, f);
    }
    Bytes faces;
    Append(faces, uint16_t{1});
    for (uint16_t v : {uint16_t{0}, uint16_t{1}, uint16_t{2}, uint16_t{7}}) Append(faces, v);
    Bytes axis;
    for (float f : o.axis) Append(axis, f);
    editor.children.push_back(
        {0x4000, NameBytes(o.name), {{0x4100, {}, {{0x4110, vertices, {}}, {0x4120, faces, {}}, {0x4160, axis, {}}}}}});
  }
  for (const EditorNode& n : nodes) {
    Bytes nodeId;
    Append(nodeId, n.id);
    Bytes nodeHeader = NameBytes(n.name);
    for (uint16_t v : {uint16_t{0x4000}, uint16_t{0}, n.parent}) Append(nodeHeader, v);
    Chunk3DS node{n.chunk, {}, {{0xB030, nodeId, {}}, {0xB010, nodeHeader, {}}}};
    if (!n.instance.empty()) node.children.push_back({0xB011, NameBytes(n.instance), {}});
    if (n.pivot) node.children.push_back({0xB013, Floats({n.pivot->x, n.pivot->y, n.pivot->z}), {}});
    if (!n.positions.empty()) node.children.push_back({0xB020, KeyTrack(n.positions), {}});
    if (!n.rotations.empty()) node.children.push_back({0xB021, KeyTrack(n.rotations), {}});
    if (!n.scales.empty()) node.children.push_back({0xB022, KeyTrack(n.scales), {}});
    keyframer.children.push_back(node);
  }
  Bytes version;
  Append(version, uint32_t{3});
  return Chunk3DS{0x4D4D, {}, {{0x0002, version, {}}, editor, keyframer}}.Write();
}

// With a camera, the editor's camera object comes first and its keyframer
// node takes id 0: the object nodes' ids, and the parents naming them, start at 1.
Bytes KeyedScene(const std::vector<KeyedObject>& objects, bool camera = false) {
  std::vector<EditorThing> things;
  std::vector<EditorNode> nodes;
  uint16_t id = 0;
  if (camera) {
    things.push_back({"Camera01", {}, {}, 0x4700});
    nodes.push_back({0xB003, id++, "Camera01", "", 0xFFFF, std::nullopt, {{0, {0, -10, 0}}}, {}, {}});
  }
  const uint16_t firstId = id;
  for (const KeyedObject& o : objects) {
    things.push_back({o.name, o.vertices, o.axis});
    const uint16_t parent = o.parent == 0xFFFF ? o.parent : static_cast<uint16_t>(o.parent + firstId);
    nodes.push_back({0xB002, id++, o.name, "", parent, o.pivot, o.positions, o.rotations, o.scales});
  }
  return EditorScene(things, nodes);
}

// Where each vertex of the named frame's mesh stands at the animation frame,
// with the object's own animation applied as the engine poses it.
std::vector<V3> PosedVertices(o3::ObjectRecord& object, const char* name, float frame) {
  o3::ComputeAnimationLength(&object);
  o3::SetAnimationFrame(&object, frame);
  o3::UpdateLimbModelMatrices(object.rootFrame, pm::MatrixIdentity());
  std::vector<V3> out;
  o3::FrameRecord* f = FindFrame(object.rootFrame, name);
  if (!f || !f->mesh) return out;
  for (int32_t v = 0; v < f->mesh->vertexCount; ++v) {
    const V3 p = Position(f->mesh, v);
    const pm::Vec3 w = pm::Vec3TransformCoord({p.x, p.y, p.z}, f->modelMatrix);
    out.push_back({w.x, w.y, w.z});
  }
  return out;
}

// The file's vertices as the engine has them: y and z exchanged.
std::vector<V3> EngineAxes(const std::vector<V3>& file) {
  std::vector<V3> out;
  for (const V3& v : file) out.push_back({v.x, v.z, v.y});
  return out;
}

// Every point of `file` (in the file's axes) is a vertex of the named frame's
// mesh at the animation frame, and the mesh has as many vertices as points.
void ExpectPosedAt(o3::ObjectRecord& object, const char* name, float frame, const std::vector<V3>& file) {
  const std::vector<V3> posed = PosedVertices(object, name, frame);
  const std::vector<V3> expected = EngineAxes(file);
  ASSERT_EQ(posed.size(), expected.size());
  for (const V3& e : expected) {
    const bool found = std::any_of(posed.begin(), posed.end(), [&](const V3& p) { return Near(p, e, 1e-4f); });
    EXPECT_TRUE(found) << e.x << " " << e.y << " " << e.z;
  }
}

TEST(Converter3DS, KeyframerTracksPlaceTheObjectsAsTheFileMeansThem) {
  const float quarter = 1.5707964f;
  // A base turned a quarter about z (its x axis along the world's y), its
  // pivot one unit off its origin, and an arm nested under it standing on a
  // pivot of its own. At frame 0 the keys restate the editor's place: the
  // base's node at its pivot (5, 0, 0) turned a quarter; the arm's node one
  // unit above its origin, relative to the base (2 up, a quarter back).
  // Rotation keys turn clockwise about their axis seen from its tip, and each
  // key turns on from the one before.
  const KeyedObject base{"Base",
                         {{4, 0, 0}, {6, 0, 0}, {4, 2, 0}},
                         {0, 1, 0, -1, 0, 0, 0, 0, 1, 4, 0, 0},
                         0xFFFF,
                         {0, -1, 0},
                         {{0, {5, 0, 0}}, {10, {5, 4, 0}}},
                         {{0, {quarter, 0, 0, -1}}},
                         {{0, {1, 1, 1}}}};
  const KeyedObject arm{"Arm",
                        {{5, 0, 1}, {5, 0, 3}, {5, 1, 1}},
                        {1, 0, 0, 0, 1, 0, 0, 0, 1, 5, 0, 1},
                        0,
                        {0, 0, 1},
                        {{0, {0, 0, 2}}},
                        {{0, {quarter, 0, 0, 1}}, {10, {quarter, 0, 0, 1}}},
                        {{0, {1, 1, 1}}}};
  // A second arm under the base, written after the first: (-1, 1, 1) from the
  // base's node, a quarter back, is (1, 1, 1) in the base's turned axes.
  const KeyedObject arm2{"Arm2",
                         {{4, 1, 1}, {4, 1, 2}, {3, 1, 1}},
                         {1, 0, 0, 0, 1, 0, 0, 0, 1, 4, 1, 1},
                         0,
                         {0, 0, 0},
                         {{0, {1, 1, 1}}},
                         {{0, {quarter, 0, 0, 1}}},
                         {{0, {1, 1, 1}}}};
  // A one-frame file: every track holds key 0 only, the rotation key with no axis.
  const KeyedObject still{"Still",
                          {{1, 2, 3}, {2, 2, 3}, {1, 2, 4}},
                          {1, 0, 0, 0, 1, 0, 0, 0, 1, 1, 2, 3},
                          0xFFFF,
                          {0, 0, 0},
                          {{0, {1, 2, 3}}},
                          {{0, {0, 0, 0, 0}}},
                          {{0, {1, 1, 1}}}};
  // Only a position track: the axes the mesh matrix gives stay.
  const KeyedObject moving{"Moving",
                           {{0, 2, 0}, {0, 4, 0}, {-1, 2, 0}},
                           {0, 1, 0, -1, 0, 0, 0, 0, 1, 0, 2, 0},
                           0xFFFF,
                           {0, 0, 0},
                           {{0, {0, 2, 0}}, {10, {0, 2, 5}}},
                           {},
                           {}};
  // A mirrored object (its x axis reversed) with a position key only.
  const KeyedObject mirrored{"Mirrored",
                             {{3, 0, 0}, {2, 0, 0}, {3, 1, 0}},
                             {-1, 0, 0, 0, 1, 0, 0, 0, 1, 3, 0, 0},
                             0xFFFF,
                             {0, 0, 0},
                             {{0, {3, 0, 0}}},
                             {},
                             {}};
  // The turned base on its pivot, with no track at all.
  KeyedObject unkeyed = base;
  unkeyed.positions.clear();
  unkeyed.rotations.clear();
  unkeyed.scales.clear();
  struct Case {
    const char* what;
    std::vector<KeyedObject> scene;
    const char* frame;
    float at;
    std::vector<V3> expected;  // the file's axes
    bool camera = false;
  };
  const Case cases[] = {
      {"a parent turned on a pivot off its origin, at frame 0", {base, arm}, "Base", 0, base.vertices},
      {"its child on a pivot of its own, at frame 0", {base, arm}, "Arm", 0, arm.vertices},
      {"the parent moved 4 along y by frame 10", {base, arm}, "Base", 10, {{4, 4, 0}, {6, 4, 0}, {4, 6, 0}}},
      // The arm goes with its parent and turns another quarter clockwise about
      // z on its pivot (5, 4, 2): its point (5, 1, 1) swings to (6, 4, 1).
      {"the child carried by its parent and turned on its pivot by frame 10", {base, arm}, "Arm", 10,
       {{5, 4, 1}, {5, 4, 3}, {6, 4, 1}}},
      {"a second child of the same parent, at frame 0", {base, arm, arm2}, "Arm2", 0, arm2.vertices},
      {"a second child carried by the parent by frame 10", {base, arm, arm2}, "Arm2", 10,
       {{4, 5, 1}, {4, 5, 2}, {3, 5, 1}}},
      {"parents named by node ids after a camera's node", {base, arm, arm2}, "Arm2", 10,
       {{4, 5, 1}, {4, 5, 2}, {3, 5, 1}}, true},
      {"a one-frame file at frame 0", {still}, "Still", 0, still.vertices},
      {"a one-frame file after its only key", {still}, "Still", 5, still.vertices},
      {"a node with a position track only, at frame 0", {moving}, "Moving", 0, moving.vertices},
      {"a node with a position track only, at frame 10", {moving}, "Moving", 10,
       {{0, 2, 5}, {0, 4, 5}, {-1, 2, 5}}},
      {"a mirrored node with a position track only", {mirrored}, "Mirrored", 0, mirrored.vertices},
      {"a turned node on a pivot with no tracks", {unkeyed}, "Base", 0, base.vertices},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.what) + ": " + c.frame);
    std::unique_ptr<o3::ObjectRecord> object = Convert3DS(KeyedScene(c.scene, c.camera));
    ASSERT_TRUE(object);
    ExpectPosedAt(*object, c.frame, c.at, c.expected);
  }
}

// Scenes as editors write their keyframers: groups as "$$$DUMMY" nodes named
// by their instance name, a second node of an object placing another instance
// of its mesh, children written before their parents, and camera and light
// nodes among the objects' nodes. Coordinates are the file's (z up).
struct EditorScenes {
  static constexpr float kQuarter = 1.5707964f;
  static std::array<float, 12> At(V3 origin) { return {1, 0, 0, 0, 1, 0, 0, 0, 1, origin.x, origin.y, origin.z}; }
  static std::vector<KeyedKey> NoTurn() { return {{0, {0, 0, 0, 0}}}; }
  static std::vector<KeyedKey> UnitScale() { return {{0, {1, 1, 1}}}; }

  // A group standing at (10, 0, 0), moving 5 along y by frame 10, with a
  // wheel one unit along x from it.
  static Bytes Group() {
    return EditorScene({{"Wheel", {{11, 0, 0}, {12, 0, 0}, {11, 0, 1}}, At({11, 0, 0})}},
                       {{0xB002, 0, "$$$DUMMY", "Wheels", 0xFFFF, V3{0, 0, 0}, {{0, {10, 0, 0}}, {10, {10, 5, 0}}},
                         NoTurn(), UnitScale()},
                        {0xB002, 1, "Wheel", "", 0, V3{0, 0, 0}, {{0, {1, 0, 0}}}, NoTurn(), UnitScale()}});
  }
  // A group at (0, 0, 2) turned a quarter about z (its x along the world's
  // y), rising to (0, 0, 5) by frame 10: a gun with no tracks stands where its
  // mesh puts it; a barrel at (0, 3, 2) is 3 along the group's turned x and a
  // quarter back.
  static Bytes TurnedGroup() {
    return EditorScene(
        {{"Gun", {{0, 0, 2}, {1, 0, 2}, {0, 1, 2}}, At({0, 0, 2})},
         {"Barrel", {{0, 3, 2}, {0, 4, 2}, {-1, 3, 2}}, At({0, 3, 2})}},
        {{0xB002, 0, "$$$DUMMY", "Turret", 0xFFFF, V3{0, 0, 0}, {{0, {0, 0, 2}}, {10, {0, 0, 5}}},
          {{0, {kQuarter, 0, 0, -1}}}, UnitScale()},
         {0xB002, 1, "Gun", "", 0, V3{0, 0, 0}, {}, {}, {}},
         {0xB002, 2, "Barrel", "", 0, V3{0, 0, 0}, {{0, {3, 0, 0}}}, {{0, {kQuarter, 0, 0, 1}}}, UnitScale()}});
  }
  // A box placed twice more as instances (one on a pivot of its own), and a
  // cone whose node comes after the instances'. `firstInstance` names the
  // first node's instance too, and lifts the box by 9 at frame 10.
  static Bytes Instances(bool firstInstance = false) {
    EditorNode box{0xB002, 0, "Box", "", 0xFFFF, V3{0, 0, 0}, {{0, {0, 0, 0}}}, NoTurn(), UnitScale()};
    if (firstInstance) {
      box.instance = "Box01";
      box.positions.push_back({10, {0, 0, 9}});
    }
    return EditorScene(
        {{"Box", {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, At({0, 0, 0})},
         {"Cone", {{0, 0, 7}, {1, 0, 7}, {0, 1, 7}}, At({0, 0, 7})}},
        {box,
         {0xB002, 1, "Box", "Box2", 0xFFFF, V3{0, 0, 0}, {{0, {5, 0, 0}}, {10, {5, 0, 3}}}, NoTurn(), UnitScale()},
         {0xB002, 2, "Box", "Box3", 0xFFFF, V3{1, 0, 0}, {{0, {0, 5, 0}}}, NoTurn(), UnitScale()},
         {0xB002, 3, "Cone", "", 0xFFFF, V3{0, 0, 0}, {{0, {0, 0, 7}}, {10, {2, 0, 7}}}, NoTurn(), UnitScale()}});
  }
  // A box placed twice more by nodes that carry no instance name of their
  // own, as exporters write them: the second moves up 3 by frame 10.
  static Bytes UnnamedInstances() {
    return EditorScene(
        {{"Box", {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, At({0, 0, 0})}},
        {{0xB002, 0, "Box", "", 0xFFFF, V3{0, 0, 0}, {{0, {0, 0, 0}}}, NoTurn(), UnitScale()},
         {0xB002, 1, "Box", "", 0xFFFF, V3{0, 0, 0}, {{0, {5, 0, 0}}, {10, {5, 0, 3}}}, NoTurn(), UnitScale()},
         {0xB002, 2, "Box", "", 0xFFFF, V3{0, 0, 0}, {{0, {0, 5, 0}}}, NoTurn(), UnitScale()}});
  }
  // Two groups without names of their own: the first stays at (10, 0, 0)
  // with a wheel one along x, the second rises from (0, 10, 0) to (0, 10, 4)
  // by frame 10 carrying a second wheel.
  static Bytes UnnamedGroups() {
    return EditorScene({{"Wheel", {{11, 0, 0}, {12, 0, 0}, {11, 0, 1}}, At({11, 0, 0})},
                        {"Spare", {{1, 10, 0}, {2, 10, 0}, {1, 10, 1}}, At({1, 10, 0})}},
                       {{0xB002, 0, "$$$DUMMY", "", 0xFFFF, V3{0, 0, 0}, {{0, {10, 0, 0}}}, NoTurn(), UnitScale()},
                        {0xB002, 1, "Wheel", "", 0, V3{0, 0, 0}, {{0, {1, 0, 0}}}, NoTurn(), UnitScale()},
                        {0xB002, 2, "$$$DUMMY", "", 0xFFFF, V3{0, 0, 0}, {{0, {0, 10, 0}}, {10, {0, 10, 4}}},
                         NoTurn(), UnitScale()},
                        {0xB002, 3, "Spare", "", 2, V3{0, 0, 0}, {{0, {1, 0, 0}}}, NoTurn(), UnitScale()}});
  }
  // A hub rising 4 by frame 10, its spoke one above it and the spoke's rim
  // two above that; the keyframer writes the rim first, then the spoke, a
  // light's node, the hub, and a camera's node.
  static Bytes OutOfOrder() {
    return EditorScene(
        {{"Hub", {{2, 0, 0}, {3, 0, 0}, {2, 1, 0}}, At({2, 0, 0})},
         {"Camera01", {}, {}, 0x4700},
         {"Light01", {}, {}, 0x4600},
         {"Spoke", {{2, 0, 1}, {3, 0, 1}, {2, 1, 1}}, At({2, 0, 1})},
         {"Rim", {{2, 0, 3}, {3, 0, 3}, {2, 1, 3}}, At({2, 0, 3})}},
        {{0xB002, 4, "Rim", "", 3, V3{0, 0, 0}, {{0, {0, 0, 2}}}, NoTurn(), UnitScale()},
         {0xB002, 3, "Spoke", "", 2, V3{0, 0, 0}, {{0, {0, 0, 1}}}, NoTurn(), UnitScale()},
         {0xB005, 1, "Light01", "", 0xFFFF, std::nullopt, {{0, {0, 0, 10}}}, {}, {}},
         {0xB002, 2, "Hub", "", 0xFFFF, V3{0, 0, 0}, {{0, {2, 0, 0}}, {10, {2, 0, 4}}}, NoTurn(), UnitScale()},
         {0xB003, 0, "Camera01", "", 0xFFFF, std::nullopt, {{0, {0, -10, 0}}}, {}, {}}});
  }
};

TEST(Converter3DS, GroupsInstancesAndChildrenBeforeTheirParentsStandAsTheFileMeansThem) {
  using S = EditorScenes;
  struct Case {
    const char* what;
    Bytes scene;
    const char* frame;
    float at;
    std::vector<V3> expected;  // the file's axes
  };
  const Case cases[] = {
      {"an object in a group, at frame 0", S::Group(), "Wheel", 0, {{11, 0, 0}, {12, 0, 0}, {11, 0, 1}}},
      {"an object carried by its group by frame 10", S::Group(), "Wheel", 10, {{11, 5, 0}, {12, 5, 0}, {11, 5, 1}}},
      {"an object without tracks in a turned group, at frame 0", S::TurnedGroup(), "Gun", 0,
       {{0, 0, 2}, {1, 0, 2}, {0, 1, 2}}},
      {"an object without tracks carried by a turned group", S::TurnedGroup(), "Gun", 10,
       {{0, 0, 5}, {1, 0, 5}, {0, 1, 5}}},
      {"an object keyed in a turned group's axes, at frame 0", S::TurnedGroup(), "Barrel", 0,
       {{0, 3, 2}, {0, 4, 2}, {-1, 3, 2}}},
      {"an object keyed in a turned group's axes, by frame 10", S::TurnedGroup(), "Barrel", 10,
       {{0, 3, 5}, {0, 4, 5}, {-1, 3, 5}}},
      {"the first instance stays where the file has it", S::Instances(), "Box", 10, {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}},
      {"a second instance placed by its own node, at frame 0", S::Instances(), "Box2", 0,
       {{5, 0, 0}, {6, 0, 0}, {5, 1, 0}}},
      {"a second instance placed by its own node, by frame 10", S::Instances(), "Box2", 10,
       {{5, 0, 3}, {6, 0, 3}, {5, 1, 3}}},
      // Box3's node stands one unit along x into the mesh: (1, 0, 0) comes to its place (0, 5, 0).
      {"an instance on a pivot of its own", S::Instances(), "Box3", 0, {{-1, 5, 0}, {0, 5, 0}, {-1, 6, 0}}},
      {"the object whose node follows the instances", S::Instances(), "Cone", 10, {{2, 0, 7}, {3, 0, 7}, {2, 1, 7}}},
      {"a first node with an instance name keeps its tracks", S::Instances(true), "Box", 10,
       {{0, 0, 9}, {1, 0, 9}, {0, 1, 9}}},
      // Instances and groups without names of their own: each frame keeps its own place and track.
      {"the first of unnamed instances stays", S::UnnamedInstances(), "Box", 10, {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}},
      {"a second unnamed instance by its own node", S::UnnamedInstances(), "Box_2", 10,
       {{5, 0, 3}, {6, 0, 3}, {5, 1, 3}}},
      {"a third unnamed instance by its own node", S::UnnamedInstances(), "Box_3", 10,
       {{0, 5, 0}, {1, 5, 0}, {0, 6, 0}}},
      {"an object in the first of two unnamed groups", S::UnnamedGroups(), "Wheel", 10,
       {{11, 0, 0}, {12, 0, 0}, {11, 0, 1}}},
      {"an object carried by the second of two unnamed groups", S::UnnamedGroups(), "Spare", 10,
       {{1, 10, 4}, {2, 10, 4}, {1, 10, 5}}},
      {"a parent written after its child, at frame 0", S::OutOfOrder(), "Hub", 0, {{2, 0, 0}, {3, 0, 0}, {2, 1, 0}}},
      {"a parent written after its child, by frame 10", S::OutOfOrder(), "Hub", 10, {{2, 0, 4}, {3, 0, 4}, {2, 1, 4}}},
      {"a child written before its parent, at frame 0", S::OutOfOrder(), "Spoke", 0,
       {{2, 0, 1}, {3, 0, 1}, {2, 1, 1}}},
      {"a child written before its parent, by frame 10", S::OutOfOrder(), "Spoke", 10,
       {{2, 0, 5}, {3, 0, 5}, {2, 1, 5}}},
      {"a grandchild written first of all, by frame 10", S::OutOfOrder(), "Rim", 10,
       {{2, 0, 7}, {3, 0, 7}, {2, 1, 7}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.what) + ": " + c.frame);
    std::unique_ptr<o3::ObjectRecord> object = Convert3DS(c.scene);
    ASSERT_TRUE(object);
    ExpectPosedAt(*object, c.frame, c.at, c.expected);
  }
}

// The frames' tree: each under the frame of its parent node, a group as a
// frame without a mesh, each instance with a mesh of its own.
TEST(Converter3DS, FramesNestAsTheNodeTree) {
  using S = EditorScenes;
  struct Case {
    Bytes scene;
    const char* frame;
    const char* parent;  // "": the scene's root
    bool mesh;
  };
  const Case cases[] = {
      {S::Group(), "Wheels", "", false},       {S::Group(), "Wheel", "Wheels", true},
      {S::TurnedGroup(), "Gun", "Turret", true}, {S::Instances(), "Box2", "", true},
      {S::Instances(), "Box3", "", true},       {S::OutOfOrder(), "Spoke", "Hub", true},
      {S::OutOfOrder(), "Rim", "Spoke", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.frame);
    std::unique_ptr<o3::ObjectRecord> object = Convert3DS(c.scene);
    ASSERT_TRUE(object);
    o3::FrameRecord* frame = FindFrame(object->rootFrame, c.frame);
    ASSERT_TRUE(frame);
    EXPECT_STREQ(frame->parent ? frame->parent->name : "", c.parent);
    EXPECT_EQ(frame->mesh != nullptr, c.mesh);
    if (c.mesh) {
      EXPECT_EQ(frame->mesh->vertexCount, 3);
    }
  }
  // Every node of the tree has its animation.
  std::string text;
  const Bytes outOfOrder = S::OutOfOrder();
  ASSERT_TRUE(cv::Write3DSText(outOfOrder.data(), outOfOrder.size(), text));
  for (const char* name : {"{Rim}", "{Spoke}", "{Hub}"}) EXPECT_NE(text.find(name), std::string::npos) << name;
  // Parents that come back to themselves place nothing: the file is refused.
  const Bytes loop = EditorScene({{"A", {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, S::At({0, 0, 0})},
                                  {"B", {{0, 0, 1}, {1, 0, 1}, {0, 1, 1}}, S::At({0, 0, 1})}},
                                 {{0xB002, 0, "A", "", 1, V3{0, 0, 0}, {}, {}, {}},
                                  {0xB002, 1, "B", "", 0, V3{0, 0, 0}, {}, {}, {}}});
  EXPECT_FALSE(cv::Write3DSText(loop.data(), loop.size(), text));
  EXPECT_FALSE(Convert3DS(loop));
}

// ---- The 3DS route without text ----

// A grid of (n + 1) x (n + 1) points as modelling tools export one: a material
// with a texture, half the faces in its group, mapping coordinates, local
// axes, optional smoothing groups, and a keyframer node with position,
// rotation and scale keys. `values` are put into the first points' heights
// (numbers whose six decimals read back otherwise than plain ones do).
Bytes Grid3DS(int n, bool smooth, const std::vector<float>& values) {
  const int side = n + 1;
  Bytes vertices;
  Append(vertices, static_cast<uint16_t>(side * side));
  for (int y = 0; y < side; ++y) {
    for (int x = 0; x < side; ++x) {
      const size_t at = static_cast<size_t>(y * side + x);
      const float height = at < values.size() ? values[at] : std::sin(0.7f * x) * std::cos(0.3f * y) * 2.5f;
      for (float f : {x * 0.37f, y * 1.3f, height}) Append(vertices, f);
    }
  }
  Bytes faces;
  Append(faces, static_cast<uint16_t>(2 * n * n));
  for (int y = 0; y < n; ++y) {
    for (int x = 0; x < n; ++x) {
      const auto a = static_cast<uint16_t>(y * side + x), b = static_cast<uint16_t>(a + 1);
      const auto c = static_cast<uint16_t>(a + side), d = static_cast<uint16_t>(c + 1);
      for (uint16_t v : {a, c, d, uint16_t{7}, a, d, b, uint16_t{7}}) Append(faces, v);
    }
  }
  Chunk3DS faceList{0x4120, faces, {}};
  Bytes group = NameBytes("Mat-1 #2");
  Append(group, static_cast<uint16_t>(n * n));
  for (int f = 0; f < n * n; ++f) Append(group, static_cast<uint16_t>(2 * f));
  faceList.children.push_back({0x4130, group, {}});
  if (smooth) {
    Bytes smoothing;
    for (int f = 0; f < 2 * n * n; ++f) Append(smoothing, static_cast<uint32_t>(f % 7 == 0 ? 2 : 1));
    faceList.children.push_back({0x4150, smoothing, {}});
  }
  Bytes uv;
  Append(uv, static_cast<uint16_t>(side * side - 1));  // one short of the points, as some exporters write it
  for (int k = 0; k < side * side - 1; ++k) {
    for (float f : {k * 0.013f, 1.0f - k * 0.007f}) Append(uv, f);
  }
  const Bytes axis = Floats({0, 1, 0, -1, 0, 0, 0, 0, 1, 2.5f, -1.25f, 0.5f});
  Chunk3DS mesh{0x4100, {}, {{0x4110, vertices, {}}, faceList, {0x4140, uv, {}}, {0x4160, axis, {}}}};
  Bytes colour;
  for (uint8_t c : {uint8_t{255}, uint8_t{128}, uint8_t{0}}) colour.push_back(c);
  Chunk3DS material{0xAFFF, {}, {{0xA000, NameBytes("Mat-1 #2"), {}},
                                 {0xA020, {}, {{0x0011, colour, {}}}},
                                 {0xA030, {}, {{0x0010, Floats({0.25f, 0.5f, 0.75f}), {}}}},
                                 {0xA200, {}, {{0xA300, NameBytes("maps/grid tex.png"), {}}}}}};
  Bytes nodeHeader = NameBytes("Grid01");
  for (uint16_t v : {uint16_t{0}, uint16_t{0}, uint16_t{0xFFFF}}) Append(nodeHeader, v);
  Chunk3DS node{0xB002, {}, {{0xB010, nodeHeader, {}}, {0xB013, Floats({0.5f, 0.25f, -0.125f}), {}},
                             {0xB020, KeyTrack({{0, {1, 2, 3}}, {10, {-1e-9f, 1e10f, 0.0000005f}}}), {}},
                             {0xB021, KeyTrack({{0, {0.5f, 0, 0, 1}}, {5, {1.5707964f, 1, 0, 0}}}), {}},
                             {0xB022, KeyTrack({{0, {1, 1, 1}}, {8, {2, 0.5f, 1}}}), {}}}};
  Chunk3DS main{0x4D4D, {}, {{0x3D3D, {}, {material, {0x4000, NameBytes("Grid01"), {mesh}}}},
                            {0xB000, {}, {node}}}};
  return main.Write();
}

// The block of a 3DS file through its X text, read as any X file is; empty when refused.
Bytes TextRouteBlock(const Bytes& file) {
  std::string text;
  if (!cv::Write3DSText(file.data(), file.size(), text)) return {};
  const uint8_t* block = nullptr;
  int32_t size = 0;
  Bytes out;
  if (cv::ConvertXMemory(reinterpret_cast<const uint8_t*>(text.data()), text.size(), &block, &size)) {
    out.assign(block, block + size);
  }
  cv::ReleaseXConversion(block);
  return out;
}
Bytes DirectBlock(const Bytes& file) {
  const uint8_t* block = nullptr;
  int32_t size = 0;
  Bytes out;
  if (cv::Convert3DSMemory(file.data(), file.size(), &block, &size)) out.assign(block, block + size);
  cv::Release3DSConversion(block);
  return out;
}

// The conversion builds what the X text would be read into without writing
// it: every 3DS file gives the same block, byte for byte, by both routes, and
// a file one route refuses the other refuses too.
TEST(Converter3DS, WithoutTextTheBlockIsTheTextsByteForByte) {
  const float kHalfStep = 0.0000005f, kTiny = -1e-9f;
  struct Case {
    const char* what;
    Bytes file;
    bool converts;
  };
  const Case cases[] = {
      {"box.3ds", Model("box.3ds"), true},
      {"crate.3ds", Model("crate.3ds"), true},
      {"nested.3ds", Model("nested.3ds"), true},
      {"a grid of flat faces", Grid3DS(9, false, {}), true},
      {"a grid in smoothing groups", Grid3DS(6, true, {}), true},
      {"numbers far beyond the common run, halfway between six decimals, below them, signed zeros",
       Grid3DS(5, false, {1e10f, -3e12f, kHalfStep, -kHalfStep, kTiny, -0.0f, 0.0f, 16777217.0f, 8388608.5f,
                          123456.789f, -2.5e-7f}),
       true},
      {"a name that starts with digits", Triangle3DS("12box", {}, 1, {0, 0, 1}), true},
      {"an empty name", Triangle3DS("", {}, 1, {0, 0, 1}), true},
      {"a name with spaces and signs", Triangle3DS("my box-2", Floats({1, 0, 0, 0, 0, 1, 0, 1, 0, 5, 6, 7}), 2,
                                                   {1, 1, 0}), true},
      {"a name the text reads as a number", Triangle3DS("1e5", {}, 1, {0, 0, 1}), false},
      {"a name the text reads as a keyword", Triangle3DS("template", {}, 1, {0, 0, 1}), false},
      {"a group, its members and their tracks", EditorScenes::Group(), true},
      {"a turned group", EditorScenes::TurnedGroup(), true},
      {"instances of one mesh", EditorScenes::Instances(), true},
      {"children before their parents", EditorScenes::OutOfOrder(), true},
      {"a file that is no 3DS file", Bytes{'n', 'o', 't', ' ', '3', 'd', 's', 0, 0, 0}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const Bytes text = TextRouteBlock(c.file), direct = DirectBlock(c.file);
    EXPECT_EQ(!direct.empty(), c.converts);
    EXPECT_EQ(direct.size(), text.size());
    EXPECT_TRUE(direct == text);
  }
}

// A fan of flat faces (no smoothing chunk) about vertex 0 over a bumpy rim:
// face i is (0, i + 1, i + 2), except that every fifth repeats a corner (no
// area) and the rim's seventh point lies so far out that the normals of the
// faces at it are too long for a float. The points and faces as the
// converter stores them: (x, z, y) and (a, c, b).
Bytes Fan3DS(int n, std::vector<V3>& points, std::vector<std::array<uint16_t, 3>>& faces) {
  points.clear();
  faces.clear();
  Bytes vertices;
  Append(vertices, static_cast<uint16_t>(n + 2));
  for (int i = 0; i < n + 2; ++i) {
    V3 p = i == 0 ? V3{0, 0, 0.5f} : V3{std::cos(0.3f * i), std::sin(0.3f * i), 0.1f * static_cast<float>(i % 3)};
    if (i == 7) p = {3e19f, -2e19f, 1e19f};
    for (float f : {p.x, p.y, p.z}) Append(vertices, f);
    points.push_back({p.x, p.z, p.y});
  }
  Bytes list;
  Append(list, static_cast<uint16_t>(n));
  for (int i = 0; i < n; ++i) {
    const auto b = static_cast<uint16_t>(i + 1), c = static_cast<uint16_t>(i % 5 == 3 ? i + 1 : i + 2);
    for (uint16_t v : {uint16_t{0}, b, c, uint16_t{0}}) Append(list, v);
    faces.push_back({0, c, b});
  }
  Chunk3DS mesh{0x4100, {}, {{0x4110, vertices, {}}, {0x4120, list, {}}}};
  Chunk3DS main{0x4D4D, {}, {{0x3D3D, {}, {{0x4000, NameBytes("fan"), {mesh}}}}}};
  return main.Write();
}

// Each corner of a flat face takes the normalised (p1 - p0) x (p2 - p0) of
// its own corner, or (1, 1, 1) / sqrt(3) where that has no length or too
// much, whatever the number of faces (runs of eight, of four and the rest).
TEST(Converter3DS, FlatNormalsOfEveryCornerForEveryFaceCount) {
  const auto corner = [](const V3& p0, const V3& p1, const V3& p2) {
    const float ax = p1.x - p0.x, ay = p1.y - p0.y, az = p1.z - p0.z;
    const float bx = p2.x - p0.x, by = p2.y - p0.y, bz = p2.z - p0.z;
    const float x = ay * bz - az * by, y = az * bx - ax * bz, z = ax * by - ay * bx;
    const float length = std::sqrt(x * x + y * y + z * z);
    if (!(length > 0.0f) || !std::isfinite(length)) return V3{1 / std::sqrt(3.0f), 1 / std::sqrt(3.0f), 1 / std::sqrt(3.0f)};
    return V3{x / length, y / length, z / length};
  };
  const auto six = [](float v) {
    char buffer[64];
    auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, v, std::chars_format::fixed, 6);
    return std::string(buffer, end);
  };
  for (int n : {1, 3, 4, 5, 7, 8, 9, 12, 13, 15, 16, 20, 27}) {
    SCOPED_TRACE(n);
    std::vector<V3> p;
    std::vector<std::array<uint16_t, 3>> faces;
    const Bytes file = Fan3DS(n, p, faces);
    std::string text;
    ASSERT_TRUE(cv::Write3DSText(file.data(), file.size(), text));
    std::string want = "MeshNormals {\n" + std::to_string(3 * n) + ";\n";
    for (size_t f = 0; f < faces.size(); ++f) {
      for (size_t k = 0; k < 3; ++k) {
        const V3 v = corner(p[faces[f][k]], p[faces[f][(k + 1) % 3]], p[faces[f][(k + 2) % 3]]);
        want += six(v.x) + ";" + six(v.y) + ";" + six(v.z) + (f + 1 == faces.size() && k == 2 ? ";;\n" : ";,\n");
      }
    }
    const size_t at = text.find("MeshNormals {\n");
    ASSERT_NE(at, std::string::npos);
    EXPECT_EQ(text.substr(at, want.size()), want);
    // The block made without the text holds the same normals.
    EXPECT_TRUE(DirectBlock(file) == TextRouteBlock(file));
  }
}

// ---- X animation references ----

// Exporters name a frame, its mesh and the mesh's material alike ("Box01"),
// and the animation names the frame it moves by reference: whatever else
// carries the name, before or after the frame, the track drives the frame.
TEST(XConverter, AnimationReferencesTakeTheFrameAmongLikeNamedObjects) {
  const std::string material = "Material Box01 { 0.5;0.5;0.5;1.0;; 0.0; 0.0;0.0;0.0;; 0.0;0.0;0.0;; }\n";
  const auto frame = [](const std::string& meshName, const std::string& materials) {
    return "Frame Box01 {\n FrameTransformMatrix { 1,0,0,0, 0,1,0,0, 0,0,1,0, 2,0,0,1;; }\n Mesh " + meshName +
           " {\n  3; 0;0;0;, 1;0;0;, 0;1;0;;\n  1; 3;0,2,1;;\n" + materials + " }\n}\n";
  };
  const std::string ownMaterial = "  MeshMaterialList { 1; 1; 0;; " + material + "  }\n";
  const std::string byReference = "  MeshMaterialList { 1; 1; 0;; { Box01 } }\n";
  const std::string animation =
      "AnimationSet Take001 {\n Animation {\n  { Box01 }\n"
      "  AnimationKey { 2; 2; 0; 3; 0,0,0;;, 10; 3; 0,5,0;;; }\n }\n}\n";
  struct Case {
    const char* what;
    std::string body;
  };
  const Case cases[] = {
      {"a mesh of the frame's name inside it", frame("Box01", "")},
      {"a material of the name inside the mesh", frame("Box01", ownMaterial)},
      {"a material of the name after the frame", frame("Box01Mesh", byReference) + material},
      {"a material of the name before the frame", material + frame("Box01Mesh", byReference)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string text = "xof 0303txt 0032\n" + c.body + animation;
    std::unique_ptr<o3::ObjectRecord> object =
        Decoded([&](const uint8_t** o, int32_t* n) {
          return cv::ConvertXMemory(reinterpret_cast<const uint8_t*>(text.data()), text.size(), o, n);
        }, cv::ReleaseXConversion);
    ASSERT_TRUE(object && object->animation && object->animation->firstTrack);
    EXPECT_STREQ(object->animation->firstTrack->name, "Box01");
    // The key, not the frame's own matrix, places the mesh: (1, 0, 0) at (1, 5, 0) by frame 10.
    const std::vector<V3> posed = PosedVertices(*object, "Box01", 10);
    EXPECT_TRUE(std::any_of(posed.begin(), posed.end(), [](const V3& p) { return Near(p, {1, 5, 0}, 1e-4f); }));
  }
}

// ---- X files as exporters write them ----

std::unique_ptr<o3::ObjectRecord> ConvertXText(const std::string& text) {
  return Decoded([&](const uint8_t** o, int32_t* n) {
    return cv::ConvertXMemory(reinterpret_cast<const uint8_t*>(text.data()), text.size(), o, n);
  }, cv::ReleaseXConversion);
}

// A mesh is given back once read, unless a reference may read it again: a
// frame that names a mesh of another frame gets the whole mesh too, its
// normals, coordinates and material among it, in whatever template's name
// the reference stands; a material list's reference of the mesh's own name
// names the material only.
TEST(XConverter, AMeshReadAgainThroughAReferenceIsWhole) {
  const std::string mesh = R"(
  Mesh Box {
    4; 0;0;0;, 1;0;0;, 1;1;0;, 0;1;0;;
    2; 3;0;1;2;, 3;0;2;3;;
    MeshNormals { 1; 0;0;1;; 2; 3;0;0;0;, 3;0;0;0;; }
    MeshTextureCoords { 4; 0;0;, 1;0;, 1;1;, 0;1;; }
    MeshMaterialList { 1; 2; 0, 0;; {Box} }
  })";
  const std::string material = "Material Box { 1;0;0;1;; 5; 0;0;0;; 0;0;0;; TextureFilename { \"box.png\"; } }\n";
  struct Case {
    const char* what;
    std::string text;
    const char* second;  // the frame that reads the mesh through a reference
  };
  const Case cases[] = {
      {"a frame referring to another frame's mesh",
       "xof 0303txt 0032\n" + material + "Frame A {" + mesh + "\n}\nFrame B { {Box} }\n", "B"},
      {"a frame referring to a top-level mesh before it is read where it stands",
       "xof 0303txt 0032\n" + material + "Frame B { {Box} }\n" + mesh + "\n", "B"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::unique_ptr<o3::ObjectRecord> object = ConvertXText(c.text);
    ASSERT_TRUE(object);
    std::vector<const o3::MeshRecord*> meshes;
    for (const char* name : {"A", "B", "Box"}) {
      const o3::FrameRecord* frame = FindFrame(object->rootFrame, name);
      if (frame && frame->mesh) meshes.push_back(frame->mesh);
    }
    ASSERT_EQ(meshes.size(), 2u);
    for (const o3::MeshRecord* m : meshes) {
      ASSERT_EQ(m->vertexCount, 4);
      EXPECT_EQ(Texture(m), "box.png");
      EXPECT_TRUE(Near(Normal(m, 2), {0, 0, 1}));
      EXPECT_EQ(m->indexCount, 6);
    }
    EXPECT_TRUE(std::equal(meshes[0]->vertices.begin(), meshes[0]->vertices.end(), meshes[1]->vertices.begin(),
                           meshes[1]->vertices.end()));
  }
}

std::vector<uint32_t> Indices(const o3::MeshRecord* mesh) {
  std::vector<uint32_t> out;
  if (mesh->multiMaterialCount > 0) return out;
  for (int32_t i = 0; i < mesh->indexCount; ++i) out.push_back(mesh->indices[static_cast<size_t>(i)]);
  return out;
}

// A skinned quad as exporters write it: the extended templates declared in
// the file, one normal for all corners, one material for all faces, a
// texture named with a backslash and capitals, duplication indices, skin
// weights and matrix keys counted in ticks.
const char* const kExportedQuad = R"(xof 0303txt 0032
template XSkinMeshHeader {
 <3cf169ce-ff7c-44ab-93c0-f78f62d172e2>
 WORD nMaxSkinWeightsPerVertex;
 WORD nMaxSkinWeightsPerFace;
 WORD nBones;
}
template VertexDuplicationIndices {
 <b8d65549-d7c9-4995-89cf-53a9a8b031e3>
 DWORD nIndices;
 DWORD nOriginalVertices;
 array DWORD indices[nIndices];
}
template SkinWeights {
 <6f0d123b-bad2-4167-a0d0-80224f25fabb>
 STRING transformNodeName;
 DWORD nWeights;
 array DWORD vertexIndices[nWeights];
 array FLOAT weights[nWeights];
 Matrix4x4 matrixOffset;
}
template AnimTicksPerSecond {
 <9e415a43-7ba6-4a73-8743-b73d47e88476>
 DWORD AnimTicksPerSecond;
}
AnimTicksPerSecond {
 4800;
}
Frame Body {
 FrameTransformMatrix {
  1.000000,0.000000,0.000000,0.000000,
  0.000000,1.000000,0.000000,0.000000,
  0.000000,0.000000,1.000000,0.000000,
  0.000000,0.000000,0.000000,1.000000;;
 }
 Mesh BodyMesh {
  4;
  0.000000;0.000000;0.000000;,
  1.000000;0.000000;0.000000;,
  1.000000;1.000000;0.000000;,
  0.000000;1.000000;0.000000;;
  1;
  4;0,3,2,1;;
  MeshNormals {
   1;
   0.000000;0.000000;-1.000000;;
   1;
   4;0,0,0,0;;
  }
  MeshTextureCoords {
   4;
   0.000000;1.000000;,
   1.000000;1.000000;,
   1.000000;0.000000;,
   0.000000;0.000000;;
  }
  MeshMaterialList {
   1;
   1;
   0;;
   Material {
    1.000000;1.000000;1.000000;1.000000;;
    0.000000;
    0.000000;0.000000;0.000000;;
    0.000000;0.000000;0.000000;;
    TextureFilename {
     "Textures\\CRATE.BMP";
    }
   }
  }
  VertexDuplicationIndices {
   4;
   4;
   0,
   1,
   2,
   3;
  }
  XSkinMeshHeader {
   1;
   3;
   1;
  }
  SkinWeights {
   "Body";
   4;
   0,
   1,
   2,
   3;
   1.000000,
   1.000000,
   1.000000,
   1.000000;
   1.000000,0.000000,0.000000,0.000000,
   0.000000,1.000000,0.000000,0.000000,
   0.000000,0.000000,1.000000,0.000000,
   0.000000,0.000000,0.000000,1.000000;;
  }
 }
}
AnimationSet Walk {
 Animation {
  {Body}
  AnimationKey {
   4;
   2;
   0;16;1.000000,0.000000,0.000000,0.000000,0.000000,1.000000,0.000000,0.000000,0.000000,0.000000,1.000000,0.000000,0.000000,0.000000,0.000000,1.000000;;,
   4800;16;1.000000,0.000000,0.000000,0.000000,0.000000,1.000000,0.000000,0.000000,0.000000,0.000000,1.000000,0.000000,2.000000,0.000000,0.000000,1.000000;;;
  }
 }
}
)";

TEST(XConverter, ExportedSkinnedQuadLoadsAsWritten) {
  std::unique_ptr<o3::ObjectRecord> object = ConvertXText(kExportedQuad);
  ASSERT_TRUE(object);
  o3::FrameRecord* body = FindFrame(object->rootFrame, "Body");
  ASSERT_TRUE(body && body->mesh);
  const o3::MeshRecord* mesh = body->mesh;
  ASSERT_EQ(mesh->vertexCount, 4);
  // The quad is a fan of two triangles, both clockwise seen from -z.
  EXPECT_EQ(Indices(mesh), (std::vector<uint32_t>{0, 3, 2, 0, 2, 1}));
  struct CornerCase {
    int32_t vertex;
    V3 position;
    float u, v;
  };
  for (const CornerCase& c : {CornerCase{0, {0, 0, 0}, 0, 1}, CornerCase{1, {1, 0, 0}, 1, 1},
                              CornerCase{2, {1, 1, 0}, 1, 0}, CornerCase{3, {0, 1, 0}, 0, 0}}) {
    SCOPED_TRACE(c.vertex);
    EXPECT_TRUE(Near(Position(mesh, c.vertex), c.position));
    // One normal named by every corner.
    EXPECT_TRUE(Near(Normal(mesh, c.vertex), {0, 0, -1}));
    EXPECT_TRUE(Near(At(mesh, c.vertex, o3::kLayoutU), c.u));
    EXPECT_TRUE(Near(At(mesh, c.vertex, o3::kLayoutV), c.v));
  }
  // One material for all faces: one stage (its picture is found by the load, below).
  EXPECT_EQ(mesh->stageCount, 1);
  ASSERT_EQ(mesh->boneCount, 1);
  EXPECT_STREQ(mesh->Bones()[0].name, "Body");
  EXPECT_EQ(mesh->Bones()[0].influenceCount, 4);
  ASSERT_TRUE(object->animation && object->animation->firstTrack);
  const o3::AnimationTrackRecord* track = object->animation->firstTrack;
  EXPECT_STREQ(track->name, "Body");
  ASSERT_EQ(track->matrixKeyCount, 2);
}

// Exporters place their separators differently: the SDK's ";," and ";;",
// commas throughout, a single ';' closing a list. Each writes the same
// pentagon (one face of five corners, a fan of three triangles) with one
// material index for all faces.
TEST(XConverter, SeparatorsAsExportersPlaceThem) {
  struct StyleCase {
    const char* what;
    const char* mesh;
  };
  const StyleCase styles[] = {
      {"the SDK's", "5;\n0.0;0.0;0.0;,\n2.0;0.0;0.0;,\n3.0;2.0;0.0;,\n1.0;3.0;0.0;,\n-1.0;2.0;0.0;;\n"
                    "1;\n5;0,4,3,2,1;;\n"
                    "MeshMaterialList {\n2;\n1;\n1;;\n{Red}\n{Blue}\n}\n"},
      {"commas throughout", "5,\n0.0,0.0,0.0,\n2.0,0.0,0.0,\n3.0,2.0,0.0,\n1.0,3.0,0.0,\n-1.0,2.0,0.0,\n"
                            "1,\n5,0,4,3,2,1,\n"
                            "MeshMaterialList {\n2,\n1,\n1,\n{Red}\n{Blue}\n}\n"},
      {"a single ';' closing each list", "5;\n0.0;0.0;0.0;,\n2.0;0.0;0.0;,\n3.0;2.0;0.0;,\n1.0;3.0;0.0;,\n"
                                         "-1.0;2.0;0.0;\n1;\n5;0,4,3,2,1;\n"
                                         "MeshMaterialList {\n2;\n1;\n1;\n{Red}\n{Blue}\n}\n"},
      {"spaces between values", "5; 0.0; 0.0; 0.0;, 2.0; 0.0; 0.0;, 3.0; 2.0; 0.0;, 1.0; 3.0; 0.0;, "
                                "-1.0; 2.0; 0.0;; 1; 5; 0, 4, 3, 2, 1;; "
                                "MeshMaterialList { 2; 1; 1;; { Red } { Blue } }\n"},
  };
  const std::string materials =
      "Material Red { 1.0;0.0;0.0;1.0;; 0.0; 0.0;0.0;0.0;; 0.0;0.0;0.0;; TextureFilename { \"red.bmp\"; } }\n"
      "Material Blue { 0.0;0.0;1.0;1.0;; 0.0; 0.0;0.0;0.0;; 0.0;0.0;0.0;; TextureFilename { \"blue.bmp\"; } }\n";
  for (const StyleCase& c : styles) {
    SCOPED_TRACE(c.what);
    std::unique_ptr<o3::ObjectRecord> object =
        ConvertXText("xof 0303txt 0032\n" + materials + "Mesh Pentagon {\n" + c.mesh + "}\n");
    ASSERT_TRUE(object && object->rootFrame && object->rootFrame->mesh);
    const o3::MeshRecord* mesh = object->rootFrame->mesh;
    ASSERT_EQ(mesh->vertexCount, 5);
    EXPECT_TRUE(Near(Position(mesh, 2), {3, 2, 0}) && Near(Position(mesh, 4), {-1, 2, 0}));
    // Two different textures: one multi-material per material; the one index puts every face on Blue.
    ASSERT_EQ(mesh->multiMaterialCount, 2);
    EXPECT_STREQ(mesh->multiMaterials[1].textureFileName, "blue.bmp");
    EXPECT_EQ(mesh->multiMaterials[0].indexCount, 0);
    ASSERT_EQ(mesh->multiMaterials[1].indexCount, 9);
    EXPECT_EQ(std::vector<uint16_t>(mesh->indices.begin(), mesh->indices.begin() + 9),
              (std::vector<uint16_t>{0, 4, 3, 0, 3, 2, 0, 2, 1}));
  }
}

// DeclData as D3DX writes it: each element takes the values of its type
// (a tangent of three floats, a colour of one packed D3DCOLOR), so every
// vertex's values are read where they are.
TEST(XConverter, DeclDataElementsTakeTheirTypesSizes) {
  auto bits = [](float v) { return std::to_string(std::bit_cast<uint32_t>(v)); };
  // Per vertex: normal (FLOAT3), tangent (FLOAT3), texture set 0 (FLOAT2), texture set 1 (FLOAT2), colour (D3DCOLOR).
  const float normals[3][3] = {{0, 0, -1}, {0, 1, 0}, {1, 0, 0}};
  const float uv[3][2] = {{0.25f, 0.5f}, {1, 0}, {0, 1}};
  const uint32_t colours[3] = {0xFF804020u, 0x80FFFFFFu, 0xFF000000u};
  std::string data;
  for (int v = 0; v < 3; ++v) {
    for (float n : normals[v]) data += bits(n) + ",";
    for (float t : {0.5f, 0.5f, 0.0f}) data += bits(t) + ",";
    for (float t : uv[v]) data += bits(t) + ",";
    for (float t : {9.0f, 9.0f}) data += bits(t) + ",";
    data += std::to_string(colours[v]) + (v == 2 ? ";" : ",");
  }
  const std::string text = "xof 0303txt 0032\nMesh Tri {\n3; 0;0;0;, 1;0;0;, 0;1;0;;\n1; 3;0,2,1;;\n"
                           "DeclData {\n5;\n2;0;3;0;, 2;0;6;0;, 1;0;5;0;, 1;0;5;1;, 4;0;10;0;;\n33;\n" +
                           data + "\n}\n}\n";
  std::unique_ptr<o3::ObjectRecord> object = ConvertXText(text);
  ASSERT_TRUE(object && object->rootFrame->mesh);
  const o3::MeshRecord* mesh = object->rootFrame->mesh;
  ASSERT_EQ(mesh->vertexFormat & o3::kFvfDiffuse, o3::kFvfDiffuse);
  o3::FVFLayout l;
  ASSERT_TRUE(o3::GetFVFLayout(mesh, &l));
  for (int32_t v = 0; v < 3; ++v) {
    SCOPED_TRACE(v);
    EXPECT_TRUE(Near(Normal(mesh, v), {normals[v][0], normals[v][1], normals[v][2]}));
    EXPECT_TRUE(Near(At(mesh, v, o3::kLayoutU), uv[v][0]) && Near(At(mesh, v, o3::kLayoutV), uv[v][1]));
    uint32_t diffuse;
    std::memcpy(&diffuse, mesh->vertices.data() + static_cast<size_t>(v) * mesh->vertexSize + l[o3::kLayoutDiffuse] * 4,
                4);
    EXPECT_EQ(diffuse, colours[v]);
  }
  // A type Direct3D has not is refused (its values cannot be stepped over).
  std::string unknown = text;
  unknown.replace(unknown.find("4;0;10;0;;"), 10, "40;0;10;0;;");
  EXPECT_FALSE(ConvertXText(unknown));
}

// A hard edge as exporters write it: two faces meeting at a right angle share
// the edge's two vertices, and the normals name one direction per face. Each
// corner is lit by its face's normal: the shared vertices are copied, with
// their texture coordinates, colours and skin weights.
TEST(XConverter, SharedVerticesOfAHardEdgeKeepEachFacesNormal) {
  const std::string text =
      "xof 0303txt 0032\n"
      "Mesh Fold {\n"
      " 4; 0;0;0;, 0;1;0;, 1;0;0;, 0;0;1;;\n"
      " 2; 3;0,1,2;, 3;0,3,1;;\n"  // the first faces -z, the second -x
      " MeshNormals { 2; 0;0;-1;, -1;0;0;; 2; 3;0,0,0;, 3;1,1,1;; }\n"
      " MeshTextureCoords { 4; 0.1;0.2;, 0.3;0.4;, 0.5;0.6;, 0.7;0.8;; }\n"
      " MeshVertexColors { 1; 1;1.0;0.0;0.0;1.0;; }\n"
      " XSkinMeshHeader { 1; 1; 1; }\n"
      " SkinWeights { \"Bone\"; 2; 0, 1; 0.25, 0.75; 1,0,0,0, 0,1,0,0, 0,0,1,0, 0,0,0,1;; }\n"
      "}\n";
  std::unique_ptr<o3::ObjectRecord> object = ConvertXText(text);
  ASSERT_TRUE(object && object->rootFrame->mesh);
  const o3::MeshRecord* mesh = object->rootFrame->mesh;
  // The edge's two vertices are copied for the second face: 4 + 2 vertices.
  ASSERT_EQ(mesh->vertexCount, 6);
  const V3 positions[4] = {{0, 0, 0}, {0, 1, 0}, {1, 0, 0}, {0, 0, 1}};
  const float uv[4][2] = {{0.1f, 0.2f}, {0.3f, 0.4f}, {0.5f, 0.6f}, {0.7f, 0.8f}};
  const int32_t fileCorners[6] = {0, 1, 2, 0, 3, 1};
  const V3 faceNormals[2] = {{0, 0, -1}, {-1, 0, 0}};
  o3::FVFLayout l;
  ASSERT_TRUE(o3::GetFVFLayout(mesh, &l));
  std::map<int32_t, float> weightOf;
  for (size_t i = 0; i < mesh->Bones()[0].vertexIndices.size(); ++i) {
    weightOf[mesh->Bones()[0].vertexIndices[i]] = mesh->Bones()[0].weights[i];
  }
  for (int32_t corner = 0; corner < 6; ++corner) {
    SCOPED_TRACE(corner);
    const int32_t vertex = mesh->indices[static_cast<size_t>(corner)];
    const int32_t file = fileCorners[corner];
    EXPECT_TRUE(Near(Position(mesh, vertex), positions[file]));
    EXPECT_TRUE(Near(Normal(mesh, vertex), faceNormals[corner / 3]));
    EXPECT_TRUE(Near(At(mesh, vertex, o3::kLayoutU), uv[file][0]) && Near(At(mesh, vertex, o3::kLayoutV), uv[file][1]));
    uint32_t diffuse;
    std::memcpy(&diffuse, mesh->vertices.data() + static_cast<size_t>(vertex) * mesh->vertexSize + l[o3::kLayoutDiffuse] * 4,
                4);
    EXPECT_EQ(diffuse, file == 1 ? 0xFFFF0000u : 0xFFFFFFFFu);
    const float weight = file == 0 ? 0.25f : file == 1 ? 0.75f : 0.0f;
    EXPECT_TRUE(Near(weightOf.count(vertex) ? weightOf[vertex] : 0.0f, weight));
  }
}

// A cube as exporters write it: 8 positions, 6 quads, and 24 normals, one
// per face corner, each the face's outward direction. Every corner is lit by
// its face's normal, so each position becomes three vertices, one per face
// meeting there.
TEST(XConverter, CubeCornersTakeTheirFacesNormals) {
  const std::string text =
      "xof 0303txt 0032\n"
      "Mesh Cube {\n"
      " 8; -1;-1;-1;, 1;-1;-1;, 1;1;-1;, -1;1;-1;, -1;-1;1;, 1;-1;1;, 1;1;1;, -1;1;1;;\n"
      " 6; 4;0,3,2,1;, 4;4,5,6,7;, 4;0,1,5,4;, 4;2,3,7,6;, 4;0,4,7,3;, 4;1,2,6,5;;\n"
      " MeshNormals {\n"
      "  24; 0;0;-1;, 0;0;-1;, 0;0;-1;, 0;0;-1;, 0;0;1;, 0;0;1;, 0;0;1;, 0;0;1;,\n"
      "      0;-1;0;, 0;-1;0;, 0;-1;0;, 0;-1;0;, 0;1;0;, 0;1;0;, 0;1;0;, 0;1;0;,\n"
      "      -1;0;0;, -1;0;0;, -1;0;0;, -1;0;0;, 1;0;0;, 1;0;0;, 1;0;0;, 1;0;0;;\n"
      "  6; 4;0,1,2,3;, 4;4,5,6,7;, 4;8,9,10,11;, 4;12,13,14,15;, 4;16,17,18,19;, 4;20,21,22,23;;\n"
      " }\n"
      "}\n";
  std::unique_ptr<o3::ObjectRecord> object = ConvertXText(text);
  ASSERT_TRUE(object && object->rootFrame->mesh);
  const o3::MeshRecord* mesh = object->rootFrame->mesh;
  EXPECT_EQ(mesh->vertexCount, 24);
  ASSERT_EQ(mesh->indexCount, 36);
  const V3 faceNormals[6] = {{0, 0, -1}, {0, 0, 1}, {0, -1, 0}, {0, 1, 0}, {-1, 0, 0}, {1, 0, 0}};
  for (int32_t corner = 0; corner < 36; ++corner) {
    SCOPED_TRACE(corner);
    const int32_t vertex = mesh->indices[static_cast<size_t>(corner)];
    const V3 n = faceNormals[corner / 6];  // two triangles per face
    EXPECT_TRUE(Near(Normal(mesh, vertex), n));
    // The corner stands on the face: its position reaches the face's plane.
    const V3 p = Position(mesh, vertex);
    EXPECT_TRUE(Near(p.x * n.x + p.y * n.y + p.z * n.z, 1.0f));
  }
}

// A vertex met by many faces of different normals (a fan's centre: more
// normals than a vertex can tell apart at a glance), each face listed twice
// as some exporters write double-sided strips: every different normal of a
// vertex makes one vertex, a corner that comes back to a normal takes the
// vertex made for it, and copies keep the second texture set of their vertex.
TEST(XConverter, FanCentreKeepsOneVertexPerNormal) {
  constexpr int kRim = 40;
  std::string positions = std::to_string(kRim + 1) + "; 0;0;1;";
  for (int i = 1; i <= kRim; ++i) {
    const double a = 2.0 * 3.14159265358979 * i / kRim;
    char line[64];
    std::snprintf(line, sizeof line, ", %.4f;%.4f;0;", std::cos(a), std::sin(a));
    positions += line;
  }
  // Each triangle its normal, once forwards and once again in reverse order.
  std::vector<std::array<int, 3>> faces;
  std::vector<int> faceNormal;
  for (int pass = 0; pass < 2; ++pass)
    for (int k = 0; k < kRim; ++k) {
      const int t = pass == 0 ? k : kRim - 1 - k;
      faces.push_back({0, t + 1, t % kRim + 2 > kRim ? 1 : t + 2});
      faceNormal.push_back(t);
    }
  std::string faceText = std::to_string(faces.size()) + ";";
  std::string normalFaces = std::to_string(faces.size()) + ";";
  for (size_t f = 0; f < faces.size(); ++f) {
    const char* end = f + 1 < faces.size() ? "," : ";";
    faceText += " 3;" + std::to_string(faces[f][0]) + "," + std::to_string(faces[f][1]) + "," +
                std::to_string(faces[f][2]) + ";" + end;
    const std::string n = std::to_string(faceNormal[f]);
    normalFaces += " 3;" + n + "," + n + "," + n + ";" + end;
  }
  std::vector<V3> normals;
  std::string normalText = std::to_string(kRim) + ";";
  for (int t = 0; t < kRim; ++t) {
    const double a = 2.0 * 3.14159265358979 * (t + 0.5) / kRim;
    char line[64];
    std::snprintf(line, sizeof line, " %.3f;%.3f;0.500;%s", 0.5 * std::cos(a), 0.5 * std::sin(a),
                  t + 1 < kRim ? "," : ";");
    normalText += line;
    normals.push_back({std::strtof(line + 1, nullptr), 0, 0.5f});
    const char* second = std::strchr(line, ';') + 1;
    normals.back().y = std::strtof(second, nullptr);
  }
  // FVFData 0x102: a second texture set, u and v per vertex as their float bits.
  auto extraU = [](int v) { return 0.25f * static_cast<float>(v); };
  auto extraV = [](int v) { return -0.5f * static_cast<float>(v); };
  std::string extra = "258; " + std::to_string(2 * (kRim + 1)) + ";";
  for (int v = 0; v <= kRim; ++v) {
    extra += " " + std::to_string(std::bit_cast<uint32_t>(extraU(v))) + "," +
             std::to_string(std::bit_cast<uint32_t>(extraV(v))) + (v < kRim ? "," : ";");
  }
  const std::string text = "xof 0303txt 0032\nMesh Fan {\n " + positions + ";\n " + faceText + ";\n" +
                           " MeshNormals { " + normalText + ";\n " + normalFaces + "; }\n" +
                           " FVFData { " + extra + "; }\n}\n";
  std::unique_ptr<o3::ObjectRecord> object = ConvertXText(text);
  ASSERT_TRUE(object && object->rootFrame->mesh);
  const o3::MeshRecord* mesh = object->rootFrame->mesh;
  // The centre takes each of the 40 normals, each rim vertex its two faces' normals.
  EXPECT_EQ(mesh->vertexCount, kRim + 2 * kRim);
  ASSERT_EQ(mesh->indexCount, static_cast<int32_t>(faces.size() * 3));
  std::map<std::pair<int, int>, int32_t> vertexOf;  // (file vertex, normal) -> vertex
  std::set<int32_t> used;
  for (size_t f = 0; f < faces.size(); ++f)
    for (int k = 0; k < 3; ++k) {
      SCOPED_TRACE(testing::Message() << "face " << f << " corner " << k);
      const int32_t vertex = mesh->indices[f * 3 + static_cast<size_t>(k)];
      const int file = faces[f][static_cast<size_t>(k)];
      const auto [at, fresh] = vertexOf.emplace(std::make_pair(file, faceNormal[f]), vertex);
      EXPECT_EQ(at->second, vertex);  // a normal met again: the same vertex
      if (fresh) {
        EXPECT_TRUE(used.insert(vertex).second);  // a new normal: a vertex of its own
      }
      EXPECT_TRUE(Near(Normal(mesh, vertex), normals[static_cast<size_t>(faceNormal[f])]));
      EXPECT_TRUE(Near(At(mesh, vertex, o3::kLayoutU + 1), extraU(file)) &&
                  Near(At(mesh, vertex, o3::kLayoutV + 1), extraV(file)));
    }
}

// A smooth mesh gives each position one direction, whether its corners share
// a normal entry or each corner has an entry of its own with the same value:
// no vertex is copied and each keeps its normal.
TEST(XConverter, SmoothMeshKeepsItsVertices) {
  const std::string positions =
      " 6; 1;0;0;, -1;0;0;, 0;1;0;, 0;-1;0;, 0;0;1;, 0;0;-1;;\n"
      " 8; 3;0,2,4;, 3;2,1,4;, 3;1,3,4;, 3;3,0,4;, 3;2,0,5;, 3;1,2,5;, 3;3,1,5;, 3;0,3,5;;\n";
  struct SmoothCase {
    const char* what;
    std::string normals;
  };
  const SmoothCase cases[] = {
      {"one normal per vertex",
       " MeshNormals { 6; 1;0;0;, -1;0;0;, 0;1;0;, 0;-1;0;, 0;0;1;, 0;0;-1;;\n"
       "  8; 3;0,2,4;, 3;2,1,4;, 3;1,3,4;, 3;3,0,4;, 3;2,0,5;, 3;1,2,5;, 3;3,1,5;, 3;0,3,5;; }\n"},
      {"one normal per corner",
       " MeshNormals { 24; 1;0;0;, 0;1;0;, 0;0;1;, 0;1;0;, -1;0;0;, 0;0;1;, -1;0;0;, 0;-1;0;, 0;0;1;,\n"
       "  0;-1;0;, 1;0;0;, 0;0;1;, 0;1;0;, 1;0;0;, 0;0;-1;, -1;0;0;, 0;1;0;, 0;0;-1;,\n"
       "  0;-1;0;, -1;0;0;, 0;0;-1;, 1;0;0;, 0;-1;0;, 0;0;-1;;\n"
       "  8; 3;0,1,2;, 3;3,4,5;, 3;6,7,8;, 3;9,10,11;, 3;12,13,14;, 3;15,16,17;, 3;18,19,20;, 3;21,22,23;; }\n"},
  };
  for (const SmoothCase& c : cases) {
    SCOPED_TRACE(c.what);
    std::unique_ptr<o3::ObjectRecord> object =
        ConvertXText("xof 0303txt 0032\nMesh Ball {\n" + positions + c.normals + "}\n");
    ASSERT_TRUE(object && object->rootFrame->mesh);
    const o3::MeshRecord* mesh = object->rootFrame->mesh;
    ASSERT_EQ(mesh->vertexCount, 6);
    EXPECT_EQ(Indices(mesh), (std::vector<uint32_t>{0, 2, 4, 2, 1, 4, 1, 3, 4, 3, 0, 4,
                                                    2, 0, 5, 1, 2, 5, 3, 1, 5, 0, 3, 5}));
    for (int32_t v = 0; v < 6; ++v) EXPECT_TRUE(Near(Normal(mesh, v), Position(mesh, v))) << v;
  }
}

// Key times count ticks when the file gives AnimTicksPerSecond (exporters'
// 4800 a second) and are frame numbers without it (the game's own files): the
// same walk cycle written either way plays the same frames at the same times,
// 32 frames a second. A rate of 0 says nothing and leaves the times as frames.
TEST(XConverter, KeyTimesInTicksBecomeTheSameFramesAsFrameNumbers) {
  struct TickCase {
    const char* what;
    const char* header;
    uint32_t ticksPerFrame;
  };
  const TickCase cases[] = {
      {"frame numbers", "", 1},
      {"4800 ticks a second", "AnimTicksPerSecond { 4800; }\n", 150},
      {"32 ticks a second", "AnimTicksPerSecond { 32; }\n", 1},
      {"a rate of 0", "AnimTicksPerSecond { 0; }\n", 1},
  };
  // The leg swings forward to x 2 by frame 8, back to -2 by frame 24 and home by 32.
  const uint32_t frames[4] = {0, 8, 24, 32};
  const char* values[4] = {"0,0,0", "2,0,0", "-2,0,0", "0,0,0"};
  for (const TickCase& c : cases) {
    SCOPED_TRACE(c.what);
    std::string keys;
    for (int k = 0; k < 4; ++k) {
      keys += std::to_string(frames[k] * c.ticksPerFrame) + "; 3; " + values[k] + ";;" + (k < 3 ? ",\n" : ";\n");
    }
    const std::string text = std::string("xof 0303txt 0032\n") + c.header +
                             "Frame Leg {\n Mesh { 3; 0;0;0;, 1;0;0;, 0;1;0;; 1; 3;0,2,1;; }\n}\n"
                             "AnimationSet Walk {\n Animation {\n  { Leg }\n"
                             "  AnimationOptions { 1; 1; }\n"
                             "  AnimationKey { 2; 4;\n" + keys + "  }\n }\n}\n";
    std::unique_ptr<o3::ObjectRecord> object = ConvertXText(text);
    ASSERT_TRUE(object && object->animation && object->animation->firstTrack);
    EXPECT_EQ(object->animation->length, 32);
    const o3::AnimationTrackRecord* track = object->animation->firstTrack;
    ASSERT_EQ(track->positionKeyCount, 4);
    for (int k = 0; k < 4; ++k) EXPECT_EQ(track->positionKeys[static_cast<size_t>(k)].frame, frames[k]) << k;
    // Half way to the swing's front, and half way back from it: the first corner at x 1, then at 0.
    for (const auto& [frame, x] : {std::pair{4.0f, 1.0f}, std::pair{16.0f, 0.0f}, std::pair{8.0f, 2.0f}}) {
      const std::vector<V3> posed = PosedVertices(*object, "Leg", frame);
      ASSERT_EQ(posed.size(), 3u);
      EXPECT_TRUE(Near(posed[0], {x, 0, 0}, 1e-4f)) << frame << ": " << posed[0].x;
    }
  }
}

// ---- MD2 ----

TEST(ConverterMD2, FramesTrianglesAndSkins) {
  std::unique_ptr<o3::ObjectRecord> object = ConvertMD2(Model("tank.md2"));
  ASSERT_TRUE(object && object->rootFrame && object->rootFrame->mesh);
  const o3::MeshRecord* mesh = object->rootFrame->mesh;
  // 100 triangles and 4 frames: 300 unindexed vertices, 4 key frames of 300.
  EXPECT_EQ(mesh->vertexCount, 300);
  EXPECT_EQ(mesh->indexCount, 0);
  EXPECT_TRUE(mesh->indices.empty());
  EXPECT_EQ(mesh->primitiveType, 4);
  EXPECT_EQ(mesh->drawPrimitiveCount, 100);
  EXPECT_EQ(mesh->vertexFormat, 0x112);
  ASSERT_EQ(mesh->keyCount, 4);
  for (int32_t k = 0; k < 4; ++k) {
    ASSERT_TRUE(KeyMesh(mesh, k));
    EXPECT_EQ(KeyMesh(mesh, k)->vertexCount, 300);
  }
  // Scale 0.5, translate (-10, -20, 0), packed (20, 40, 60): (0, 30, 0); frame 1 is moved by 1 along y of the file.
  struct DecodeCase {
    int32_t key;
    V3 position;
  };
  for (const DecodeCase& c : {DecodeCase{0, {0, 30, 0}}, DecodeCase{1, {0, 30, -1}}, DecodeCase{3, {0, 30, -3}}}) {
    EXPECT_GE(FindVertex(KeyMesh(mesh, c.key), c.position), 0) << c.key;
  }
  // Its texture coordinate (64, 32) on a skin of 256 x 128.
  const int32_t v = FindVertex(mesh, {0, 30, 0});
  ASSERT_GE(v, 0);
  EXPECT_TRUE(Near(At(mesh, v, o3::kLayoutU), 0.25f));
  EXPECT_TRUE(Near(At(mesh, v, o3::kLayoutV), 0.25f));
  // The panel faces -z: its generated normals point at the camera.
  EXPECT_TRUE(Near(Normal(mesh, 0), {0, 0, -1}, 1e-4f)) << Normal(mesh, 0).z;
  EXPECT_EQ(Texture(mesh), "tank.bmp");
  EXPECT_EQ(mesh->stageCount, 1);

  std::unique_ptr<o3::ObjectRecord> bare = ConvertMD2(Model("bare.md2"));
  ASSERT_TRUE(bare && bare->rootFrame->mesh);
  EXPECT_EQ(bare->rootFrame->mesh->stageCount, 1);
  EXPECT_EQ(Texture(bare->rootFrame->mesh), "");
}

// An MD2 file laid out as Quake's tools write one: the header, then the
// skins, texture coordinates, triangles, frames and GL commands, each block
// where its offset says; `order` lays the blocks out in another order.
struct Md2File {
  int32_t skinWidth = 64, skinHeight = 32;
  std::vector<std::string> skins;
  std::vector<std::array<int16_t, 2>> st;
  std::vector<std::array<uint16_t, 6>> triangles;  // vertex indices, then coordinate indices
  struct Frame {
    std::array<float, 6> scaleTranslate;
    std::vector<std::array<uint8_t, 4>> vertices;  // X, Y, Z (Z up), normal index
  };
  std::vector<Frame> frames;
  bool glCommands = true;
  std::array<int, 5> order{0, 1, 2, 3, 4};  // skins, coordinates, triangles, frames, GL commands

  Bytes Write() const {
    Bytes blocks[5];
    for (const std::string& s : skins) {
      Bytes name(64, 0);
      std::memcpy(name.data(), s.data(), std::min<size_t>(64, s.size()));
      blocks[0].insert(blocks[0].end(), name.begin(), name.end());
    }
    for (const auto& c : st) {
      Append(blocks[1], c[0]);
      Append(blocks[1], c[1]);
    }
    for (const auto& t : triangles) {
      for (uint16_t v : t) Append(blocks[2], v);
    }
    const size_t vertexCount = frames.empty() ? 0 : frames[0].vertices.size();
    for (size_t f = 0; f < frames.size(); ++f) {
      for (float v : frames[f].scaleTranslate) Append(blocks[3], v);
      Bytes name(16, 0);
      const std::string text = "frame" + std::to_string(f);
      std::memcpy(name.data(), text.data(), text.size());
      blocks[3].insert(blocks[3].end(), name.begin(), name.end());
      for (const auto& v : frames[f].vertices) blocks[3].insert(blocks[3].end(), v.begin(), v.end());
    }
    int32_t glCount = 0;
    if (glCommands) {
      // Each triangle as a fan of three: (s, t) as floats of the skin, the vertex index.
      for (const auto& t : triangles) {
        Append(blocks[4], int32_t{-3});
        for (int k = 0; k < 3; ++k) {
          Append(blocks[4], (st[t[3 + k]][0] + 0.5f) / static_cast<float>(skinWidth));
          Append(blocks[4], (st[t[3 + k]][1] + 0.5f) / static_cast<float>(skinHeight));
          Append(blocks[4], static_cast<int32_t>(t[k]));
        }
      }
      Append(blocks[4], int32_t{0});
      glCount = static_cast<int32_t>(blocks[4].size() / 4);
    }
    int32_t offsets[5] = {};
    int32_t at = 68;
    for (int block : order) {
      offsets[block] = at;
      at += static_cast<int32_t>(blocks[block].size());
    }
    Bytes out = {'I', 'D', 'P', '2'};
    for (int32_t v : {8, skinWidth, skinHeight, static_cast<int32_t>(40 + 4 * vertexCount),
                      static_cast<int32_t>(skins.size()), static_cast<int32_t>(vertexCount),
                      static_cast<int32_t>(st.size()), static_cast<int32_t>(triangles.size()), glCount,
                      static_cast<int32_t>(frames.size()), offsets[0], offsets[1], offsets[2], offsets[3],
                      glCommands ? offsets[4] : at, at}) {
      Append(out, v);
    }
    for (int block : order) out.insert(out.end(), blocks[block].begin(), blocks[block].end());
    return out;
  }
};

// Each frame's packed positions, for models of 1 to 13 vertices (runs of
// four and the rest), take every byte as it stands, those of 128 and above
// too: each vertex at (X, Z, Y) of the file, scaled and moved by its frame.
TEST(ConverterMD2, EveryPackedPositionOfEveryVertexCount) {
  for (int n = 1; n <= 13; ++n) {
    SCOPED_TRACE(n);
    Md2File f;
    f.st = {{0, 0}};
    for (int t = 0; t < n; ++t)
      f.triangles.push_back({static_cast<uint16_t>(t), static_cast<uint16_t>((t + 1) % n),
                             static_cast<uint16_t>((t + 2) % n), 0, 0, 0});
    const auto byte = [](int v, int f, int axis) { return static_cast<uint8_t>((v * 37 + f * 101 + axis * 89 + 120) % 256); };
    for (int k = 0; k < 2; ++k) {
      Md2File::Frame frame{{1, 1, 1, 0, 0, static_cast<float>(k)}, {}};
      for (int v = 0; v < n; ++v) frame.vertices.push_back({byte(v, k, 0), byte(v, k, 1), byte(v, k, 2), 0});
      f.frames.push_back(std::move(frame));
    }
    const std::unique_ptr<o3::ObjectRecord> object = ConvertMD2(f.Write());
    ASSERT_TRUE(object && object->rootFrame && object->rootFrame->mesh);
    ASSERT_EQ(object->rootFrame->mesh->keyCount, 2);
    for (int k = 0; k < 2; ++k) {
      for (int v = 0; v < n; ++v) {
        const V3 want{static_cast<float>(byte(v, k, 0)), static_cast<float>(byte(v, k, 2)) + static_cast<float>(k),
                      static_cast<float>(byte(v, k, 1))};
        EXPECT_GE(FindVertex(KeyMesh(object->rootFrame->mesh, k), want), 0) << "frame " << k << " vertex " << v;
      }
    }
  }
}

// A roof: a ridge along x at height 10 and two slopes down to z = 0 and
// z = 10, every triangle clockwise seen from outside. Its texture
// coordinates reach the skin's edges. Frame 1 has a scale and translation of
// its own. The normal indices are left 0: the normals come from the shape.
Md2File Md2Roof() {
  Md2File f;
  f.skins = {"models/roof/roof.pcx"};
  f.st = {{0, 0}, {64, 0}, {64, 32}, {0, 32}};
  // File positions (X, Y, Z), Z up: the engine's (X, Z, Y).
  const std::vector<std::array<uint8_t, 4>> vertices = {
      {0, 5, 10, 0}, {10, 5, 10, 0}, {0, 0, 0, 0}, {10, 0, 0, 0}, {0, 10, 0, 0}, {10, 10, 0, 0}};
  f.triangles = {{0, 1, 3, 0, 1, 2}, {0, 3, 2, 0, 2, 3}, {0, 4, 5, 0, 3, 2}, {0, 5, 1, 0, 2, 1}};
  f.frames = {{{1, 1, 1, 0, 0, 0}, vertices}, {{2, 2, 2, 1, 2, 3}, vertices}};
  return f;
}

TEST(ConverterMD2, FilesAsQuakeToolsLayThemOut) {
  struct LayoutCase {
    const char* what;
    bool glCommands;
    std::array<int, 5> order;
  };
  const LayoutCase layouts[] = {
      {"the usual order with GL commands", true, {0, 1, 2, 3, 4}},
      {"no GL commands", false, {0, 1, 2, 3, 4}},
      {"frames and GL commands first, skins last", true, {3, 4, 2, 1, 0}},
  };
  const float r5 = 1.0f / std::sqrt(5.0f);
  // Per vertex: its engine position in frame 0 and its normal (the slopes' sum at the ridge).
  const V3 positions[6] = {{0, 10, 5}, {10, 10, 5}, {0, 0, 0}, {10, 0, 0}, {0, 0, 10}, {10, 0, 10}};
  const V3 normals[6] = {{0, 1, 0}, {0, 1, 0}, {0, r5, -2 * r5}, {0, r5, -2 * r5}, {0, r5, 2 * r5}, {0, r5, 2 * r5}};
  const float uv[4][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
  for (const LayoutCase& c : layouts) {
    SCOPED_TRACE(c.what);
    Md2File file = Md2Roof();
    file.glCommands = c.glCommands;
    file.order = c.order;
    std::unique_ptr<o3::ObjectRecord> object = ConvertMD2(file.Write());
    ASSERT_TRUE(object && object->rootFrame->mesh);
    const o3::MeshRecord* mesh = object->rootFrame->mesh;
    ASSERT_EQ(mesh->vertexCount, 12);
    ASSERT_EQ(mesh->keyCount, 2);
    EXPECT_EQ(Texture(mesh), "roof.bmp");
    for (int32_t corner = 0; corner < 12; ++corner) {
      SCOPED_TRACE(corner);
      const auto& tri = file.triangles[static_cast<size_t>(corner / 3)];
      const int vertex = tri[static_cast<size_t>(corner % 3)], coordinate = tri[static_cast<size_t>(3 + corner % 3)];
      EXPECT_TRUE(Near(Position(mesh, corner), positions[vertex]));
      EXPECT_TRUE(Near(Normal(mesh, corner), normals[vertex]));
      EXPECT_TRUE(Near(At(mesh, corner, o3::kLayoutU), uv[coordinate][0]));
      EXPECT_TRUE(Near(At(mesh, corner, o3::kLayoutV), uv[coordinate][1]));
      // Frame 1: scale 2 and translation (1, 2, 3) of the file's axes.
      const V3& p = positions[vertex];
      EXPECT_TRUE(Near(Position(KeyMesh(mesh, 1), corner), {1 + 2 * p.x, 3 + 2 * p.y, 2 + 2 * p.z}));
      EXPECT_TRUE(Near(Normal(KeyMesh(mesh, 1), corner), normals[vertex]));
    }
  }
  // Without skins the model loads untextured.
  Md2File bare = Md2Roof();
  bare.skins.clear();
  std::unique_ptr<o3::ObjectRecord> object = ConvertMD2(bare.Write());
  ASSERT_TRUE(object && object->rootFrame->mesh);
  EXPECT_EQ(Texture(object->rootFrame->mesh), "");
}

TEST(ConverterMD2, SkinNames) {
  struct SkinCase {
    const char* name;
    const char* texture;  // null: refused
  };
  const SkinCase cases[] = {
      {"models/tank/tank.pcx", "tank.bmp"},
      {"tank.pcx", "tank.bmp"},
      {"abc", "bmp"},
      {"xxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxx",  // 64 characters, no zero
       "xxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxbmp"},
      {"models/ab", nullptr},
      {"models/", nullptr},
      // Folders outside the game's, as other tools write them: only the file name is kept.
      {"skins/..\\..\\x.pcx", "x.bmp"},
      {"C:\\quake2\\baseq2\\models\\tank\\skin.pcx", "skin.bmp"},
      {"..\\skin.pcx", "skin.bmp"},
      {"skins\\tank.pcx", "skins\\tank.bmp"},
  };
  const Bytes tank = Model("tank.md2");
  int32_t skinAt;
  std::memcpy(&skinAt, tank.data() + 44, 4);
  for (const SkinCase& c : cases) {
    SCOPED_TRACE(c.name);
    Bytes file = tank;
    std::memset(file.data() + skinAt, 0, 64);
    std::memcpy(file.data() + skinAt, c.name, std::min<size_t>(64, std::strlen(c.name)));
    std::unique_ptr<o3::ObjectRecord> object = ConvertMD2(file);
    if (!c.texture) {
      EXPECT_FALSE(object);
      continue;
    }
    ASSERT_TRUE(object);
    EXPECT_EQ(Texture(object->rootFrame->mesh), c.texture);
  }
}

// ---- MD3 ----

TEST(ConverterMD3, PartFileNames) {
  struct NameCase {
    const char* path;
    const char* lower;  // null: refused
    const char* folder;
  };
  const NameCase cases[] = {
      {"models/soldier.md3", "models/soldier/lower.md3", "models/soldier/"},
      {"models.v2\\soldier.MD3", "models.v2\\soldier/lower.md3", "models.v2\\soldier/"},
      {"models.v2/soldier", nullptr, nullptr},
      {"soldier", nullptr, nullptr},
      {".md3", nullptr, nullptr},
  };
  for (const NameCase& c : cases) {
    std::string parts[3], folder;
    const bool ok = o3::MD3PartFiles(c.path, parts, &folder);
    EXPECT_EQ(ok, c.lower != nullptr) << c.path;
    if (!ok || !c.lower) continue;
    EXPECT_EQ(parts[0], c.lower);
    EXPECT_EQ(parts[2].substr(parts[2].size() - 8), "head.md3");
    EXPECT_EQ(folder, c.folder);
  }
}

class MD3Soldier : public ::testing::Test {
 protected:
  void SetUp() override {
    lower_ = Model("soldier/lower.md3");
    upper_ = Model("soldier/upper.md3");
    head_ = Model("soldier/head.md3");
  }
  Bytes lower_, upper_, head_;
};

TEST_F(MD3Soldier, LimbsOnTheirTags) {
  std::unique_ptr<o3::ObjectRecord> object = ConvertMD3(lower_, upper_, head_);
  ASSERT_TRUE(object);
  const std::vector<o3::FrameRecord*> chain = Chain(*object);
  ASSERT_EQ(chain.size(), 5u);
  const char* names[] = {"l_legs", "l_belt", "u_torso", "h_head"};
  for (size_t k = 0; k < 4; ++k) {
    EXPECT_STREQ(chain[k]->name, names[k]);
    ASSERT_TRUE(chain[k]->mesh);
    EXPECT_EQ(chain[k]->mesh->drawnWithoutLimbMatrix, 1);
    EXPECT_EQ(chain[k]->mesh->render->materialOn, 1);
    EXPECT_EQ(chain[k]->mesh->vertexFormat, 0x152);
  }
  EXPECT_EQ(chain[4]->mesh, nullptr);
  const o3::MeshRecord* legs = chain[0]->mesh;
  // (64, 128, 64) is placed at (1, 1, 2); the triangle (0, 2, 1) keeps its order.
  EXPECT_TRUE(Near(Position(legs, 0), {1, 1, 2}));
  EXPECT_EQ(std::vector<uint16_t>(legs->indices.begin(), legs->indices.begin() + 3),
            (std::vector<uint16_t>{0, 2, 1}));
  EXPECT_EQ(legs->keyCount, 4);
  // l_legs and l_belt share a prefix: only the belt keeps the tag, on its key frames too.
  const o3::MeshRecord* belt = chain[1]->mesh;
  ASSERT_EQ(belt->keyCount, 4);
  struct TagCase {
    const o3::FrameRecord* frame;
    V3 translation;
  };
  const TagCase tags[] = {
      {chain[0], {0, 0, 0}},           {&legs->keyFrames[1], {0, 0, 0}},
      {chain[1], {0, 1, 0}},           {&belt->keyFrames[0], {0, 1, 0}},
      {&belt->keyFrames[1], {1, 3, 2}},  // origin (1, 2, 3)
      {chain[2], {0, 0.9f, 0}},
      {chain[3], {0, 0, 0}},  // the head part has no tags
  };
  for (const TagCase& t : tags) {
    const o3::Mat4& m = t.frame->fileMatrix;
    EXPECT_TRUE(Near({m.m[3][0], m.m[3][1], m.m[3][2]}, t.translation)) << t.frame->name << " " << m.m[3][1];
    EXPECT_TRUE(Near(m.m[0][0], 1) && Near(m.m[1][1], 1) && Near(m.m[2][2], 1));
  }
  // Textures: the folder and the shader's file name; an empty shader takes the last one used.
  const char* textures[] = {"models/soldier/skin.tga", "models/soldier/skin.tga", "models/soldier/torso.tga",
                            "models/soldier/skin.tga"};
  for (size_t k = 0; k < 4; ++k) EXPECT_EQ(Texture(chain[k]->mesh), textures[k]) << k;
}

TEST_F(MD3Soldier, MissingAndBrokenParts) {
  struct PartCase {
    const char* what;
    bool lower, upper, head;
    bool breakLower;
    size_t limbs;  // 0: refused
  };
  const PartCase cases[] = {
      {"three surfaces of two parts: a chain of four frames", true, true, false, false, 3},
      {"only the head", false, false, true, false, 1},
      {"a broken lower part adds nothing", true, true, true, true, 2},
      {"no part", false, false, false, false, 0},
      {"only a broken part", true, false, false, true, 0},
  };
  for (const PartCase& c : cases) {
    SCOPED_TRACE(c.what);
    Bytes lower = c.lower ? lower_ : Bytes{};
    if (c.breakLower) lower[0] = 'X';
    std::unique_ptr<o3::ObjectRecord> object =
        ConvertMD3(lower, c.upper ? upper_ : Bytes{}, c.head ? head_ : Bytes{});
    if (c.limbs == 0) {
      EXPECT_FALSE(object);
      continue;
    }
    ASSERT_TRUE(object);
    const std::vector<o3::FrameRecord*> chain = Chain(*object);
    ASSERT_EQ(chain.size(), c.limbs + 1);
    EXPECT_EQ(chain.back()->mesh, nullptr);
    for (size_t k = 0; k < c.limbs; ++k) EXPECT_GE(chain[k]->mesh->keyCount, 1);
  }
}

// A part whose tags cover two frames, with a surface of four: the last two key frames take no tag.
TEST(ConverterMD3, FramesBeyondTheTags) {
  std::unique_ptr<o3::ObjectRecord> object = ConvertMD3(Model("short_tags/lower.md3"), {}, {});
  ASSERT_TRUE(object && object->rootFrame->mesh);
  const o3::MeshRecord* mesh = object->rootFrame->mesh;
  ASSERT_EQ(mesh->keyCount, 4);
  const float lifts[] = {2, 2, 0, 0};
  for (int32_t k = 0; k < 4; ++k) EXPECT_TRUE(Near(mesh->keyFrames[k].fileMatrix.Get().m[3][1], lifts[k])) << k;
  // The key frames' vertices follow the surface's frames.
  EXPECT_TRUE(Near(Position(KeyMesh(mesh, 3), 0).y - Position(KeyMesh(mesh, 0), 0).y, 0.75f));
}

// A player model as modelling tools write the format (z up, x forward, y to
// the model's left) stands upright: its feet, at the file's lowest z, are at
// the lowest y; its forward foot stays forward and its left foot on its left
// (+z), so nothing is mirrored; every face of its boxes faces out; a tag
// turned about the file's z turns about the engine's y.
TEST(ConverterMD3, ModelsStandUpright) {
  std::unique_ptr<o3::ObjectRecord> object = ConvertMD3(Model("player/lower.md3"), Model("player/upper.md3"),
                                                        Model("player/head.md3"), "models/player/");
  ASSERT_TRUE(object);
  const std::vector<o3::FrameRecord*> chain = Chain(*object);
  ASSERT_EQ(chain.size(), 4u);
  const o3::MeshRecord* legs = chain[0]->mesh;
  ASSERT_TRUE(legs && legs->vertexCount == 72);
  float lowest = 1e9f, highest = -1e9f, forward = -1e9f;
  int32_t toe = -1;
  for (int32_t v = 0; v < legs->vertexCount; ++v) {
    const V3 p = Position(legs, v);
    lowest = std::min(lowest, p.y);
    highest = std::max(highest, p.y);
    if (p.x > forward) forward = p.x, toe = v;
  }
  EXPECT_TRUE(Near(lowest, -1.5f) && Near(highest, 0.0f)) << lowest << " " << highest;
  const V3 toes = Position(legs, toe);
  EXPECT_TRUE(Near(toes.x, 0.75f));
  EXPECT_LE(toes.y, -1.25f);  // the toes are down at the feet
  EXPECT_GT(toes.z, 0.0f);    // on the model's left
  // The boxes (legs, left foot, right foot; 24 vertices each) in the engine's axes.
  const V3 centres[3] = {{0, -0.625f, 0}, {0.25f, -1.375f, 0.25f}, {0, -1.375f, -0.25f}};
  for (int32_t v = 0; v < legs->vertexCount; ++v) {
    const V3 p = Position(legs, v), n = Normal(legs, v), c = centres[v / 24];
    EXPECT_GT(n.x * (p.x - c.x) + n.y * (p.y - c.y) + n.z * (p.z - c.z), 0.0f) << "vertex " << v;
  }
  // The legs' tag lifts by the file's z; the torso's head tag, turned about z, turns about y.
  const o3::Mat4& hips = chain[0]->fileMatrix;
  EXPECT_TRUE(Near({hips.m[3][0], hips.m[3][1], hips.m[3][2]}, {0, 0.1f, 0}));
  const o3::Mat4& head = chain[1]->fileMatrix;
  const float turned[4][3] = {{0, 0, 1}, {0, 1, 0}, {-1, 0, 0}, {0.1f, 1.3f, 0.2f}};
  for (int r = 0; r < 4; ++r) {
    EXPECT_TRUE(Near({head.m[r][0], head.m[r][1], head.m[r][2]}, {turned[r][0], turned[r][1], turned[r][2]}))
        << "row " << r;
  }
  // Shader names with the exporter's folders give the file name in the model's folder.
  for (size_t k = 0; k < 3; ++k) EXPECT_EQ(Texture(chain[k]->mesh), "models/player/grunt.tga") << k;
}

// An MD3 part as modelling tools write one, in the file's own axes (z up):
// the header, the frames, the tags and the surfaces, each where the
// header's offsets say; `gap` bytes of other data stand before each block.
struct Md3Surface {
  std::string name;
  std::vector<std::string> shaders;
  std::vector<std::vector<std::array<int16_t, 3>>> frames;  // per frame the positions x 64
  std::vector<std::array<int32_t, 3>> triangles;
  std::vector<std::array<float, 2>> uv;
  // The order the blocks follow the surface's header in: triangles, shader
  // names, texture coordinates, vertices (as most exporters write them);
  // the shader names first (as the original tools do); or the texture
  // coordinates behind the vertices. `between` bytes of filler before each.
  enum class Layout { kTrianglesFirst, kShadersFirst, kCoordinatesLast };
  Layout layout = Layout::kTrianglesFirst;
  size_t between = 0;

  Bytes Write() const {
    Bytes tris, shaderData, uvData, vertexData;
    for (const auto& t : triangles) {
      for (int32_t v : t) Append(tris, v);
    }
    for (size_t k = 0; k < shaders.size(); ++k) {
      Bytes name(64, 0);
      std::memcpy(name.data(), shaders[k].data(), std::min<size_t>(64, shaders[k].size()));
      shaderData.insert(shaderData.end(), name.begin(), name.end());
      Append(shaderData, static_cast<int32_t>(k));
    }
    for (const auto& c : uv) {
      Append(uvData, c[0]);
      Append(uvData, c[1]);
    }
    for (const auto& frame : frames) {
      for (const auto& p : frame) {
        for (int16_t v : p) Append(vertexData, v);
        Append(vertexData, uint16_t{0});
      }
    }
    const Bytes* blocks[4] = {&tris, &shaderData, &uvData, &vertexData};
    static constexpr int kOrders[3][4] = {{0, 1, 2, 3}, {1, 0, 2, 3}, {0, 1, 3, 2}};
    const int* order = kOrders[static_cast<int>(layout)];
    Bytes body;
    int32_t at[4];
    for (int k = 0; k < 4; ++k) {
      body.resize(body.size() + between, 0xCD);
      at[order[k]] = static_cast<int32_t>(108 + body.size());
      body.insert(body.end(), blocks[order[k]]->begin(), blocks[order[k]]->end());
    }
    const int32_t triAt = at[0], shaderAt = at[1], uvAt = at[2], vertexAt = at[3];
    const auto end = static_cast<int32_t>(108 + body.size());
    Bytes out = {'I', 'D', 'P', '3'};
    Bytes field(64, 0);
    std::memcpy(field.data(), name.data(), std::min<size_t>(64, name.size()));
    out.insert(out.end(), field.begin(), field.end());
    for (int32_t v : {0, static_cast<int32_t>(frames.size()), static_cast<int32_t>(shaders.size()),
                      static_cast<int32_t>(uv.size()), static_cast<int32_t>(triangles.size()), triAt, shaderAt, uvAt,
                      vertexAt, end}) {
      Append(out, v);
    }
    out.insert(out.end(), body.begin(), body.end());
    return out;
  }
};

// A tag as the files hold it: name, origin and axis rows, in the file's axes.
struct Md3Tag {
  std::string name;
  std::array<float, 3> origin;
  std::array<float, 9> axis = {1, 0, 0, 0, 1, 0, 0, 0, 1};
};

// `tags`: per frame the part's tags, in the order the file lists them.
Bytes Md3Part(int32_t frames, const std::vector<std::vector<Md3Tag>>& tags, const std::vector<Md3Surface>& surfaces,
              size_t gap) {
  Bytes frameData, tagData, surfaceData;
  for (int32_t k = 0; k < frames; ++k) {
    for (float v : {0.f, 0.f, 0.f, 0.f, 0.f, 0.f, 0.f, 0.f, 0.f, 1.f}) Append(frameData, v);
    frameData.resize(frameData.size() + 16, 0);
  }
  for (const auto& frame : tags) {
    for (const Md3Tag& tag : frame) {
      Bytes name(64, 0);
      std::memcpy(name.data(), tag.name.data(), std::min<size_t>(64, tag.name.size()));
      tagData.insert(tagData.end(), name.begin(), name.end());
      for (float v : tag.origin) Append(tagData, v);
      for (float v : tag.axis) Append(tagData, v);
    }
  }
  for (const Md3Surface& s : surfaces) {
    const Bytes b = s.Write();
    surfaceData.insert(surfaceData.end(), b.begin(), b.end());
  }
  const Bytes filler(gap, 0xAB);
  Bytes body;
  int32_t offsets[3];
  const Bytes* blocks[3] = {&frameData, &tagData, &surfaceData};
  for (int k = 0; k < 3; ++k) {
    body.insert(body.end(), filler.begin(), filler.end());
    offsets[k] = static_cast<int32_t>(108 + body.size());
    body.insert(body.end(), blocks[k]->begin(), blocks[k]->end());
  }
  Bytes out = {'I', 'D', 'P', '3'};
  Append(out, int32_t{15});
  out.resize(out.size() + 64, 0);
  for (int32_t v : {0, frames, tags.empty() ? 0 : static_cast<int32_t>(tags[0].size()),
                    static_cast<int32_t>(surfaces.size()), 0, offsets[0],
                    offsets[1], offsets[2], static_cast<int32_t>(108 + body.size())}) {
    Append(out, v);
  }
  out.insert(out.end(), body.begin(), body.end());
  return out;
}
// A part with one tag a frame, "tag_torso" at each origin.
Bytes Md3Part(int32_t frames, const std::vector<std::array<float, 3>>& tagOrigins,
              const std::vector<Md3Surface>& surfaces, size_t gap) {
  std::vector<std::vector<Md3Tag>> tags;
  for (const auto& origin : tagOrigins) tags.push_back({Md3Tag{"tag_torso", origin}});
  return Md3Part(frames, tags, surfaces, gap);
}

// A surface's blocks are read in runs (vertices two at a time, and the
// mesh's four or one at a time, indices sixteen or eight at a time, texture
// coordinates sixteen or four floats at a time): an odd vertex count and an
// index list whose length is no multiple of eight (three runs of sixteen,
// one of eight and seven left over) come out whole, every frame in the
// engine's axes, every vertex of the mesh with its coordinates and a white
// diffuse colour; one index out of range or one texture coordinate that is
// no number, wherever it stands in the runs, refuses the part.
TEST(ConverterMD3, SurfaceBlocksReadWholeAndCheckedEverywhere) {
  Md3Surface grid;
  grid.name = "l_grid";
  grid.shaders = {"grid.tga"};
  constexpr int32_t kVertices = 23, kTriangles = 21;
  for (int16_t f = 0; f < 2; ++f) {
    grid.frames.emplace_back();
    for (int16_t v = 0; v < kVertices; ++v)
      grid.frames.back().push_back({static_cast<int16_t>(64 * v), static_cast<int16_t>(-32 * v - f), static_cast<int16_t>(16 * f + v)});
  }
  for (int32_t t = 0; t < kTriangles; ++t) grid.triangles.push_back({t, t + 1, t + 2});  // 63 indices
  for (int32_t v = 0; v < kVertices; ++v) grid.uv.push_back({0.125f * static_cast<float>(v), 1.0f - 0.125f * static_cast<float>(v)});
  {
    std::unique_ptr<o3::ObjectRecord> object = ConvertMD3(Md3Part(2, {{0, 0, 0}, {0, 0, 1}}, {grid}, 0), {}, {});
    ASSERT_TRUE(object);
    const o3::MeshRecord* mesh = object->rootFrame->mesh;
    ASSERT_TRUE(mesh && mesh->keyPoints);
    ASSERT_EQ(mesh->vertexCount, kVertices);
    ASSERT_EQ(mesh->indexCount, kTriangles * 3);
    for (int32_t t = 0; t < kTriangles; ++t)
      for (int k = 0; k < 3; ++k) EXPECT_EQ(mesh->indices[static_cast<size_t>(t * 3 + k)], t + k);
    o3::FVFLayout l;
    ASSERT_TRUE(o3::GetFVFLayout(mesh, &l));
    for (int32_t v = 0; v < kVertices; ++v) {
      SCOPED_TRACE(v);
      const auto* out = reinterpret_cast<const float*>(mesh->vertices.data() + static_cast<size_t>(v) * mesh->vertexSize);
      EXPECT_EQ(out[l[o3::kLayoutU]], grid.uv[static_cast<size_t>(v)][0]);
      EXPECT_EQ(out[l[o3::kLayoutV]], grid.uv[static_cast<size_t>(v)][1]);
      uint32_t diffuse = 0;
      std::memcpy(&diffuse, &out[l[o3::kLayoutDiffuse]], 4);
      EXPECT_EQ(diffuse, 0xFFFFFFFFu);
      for (size_t f = 0; f < 2; ++f) {
        const std::array<int16_t, 3>& p = grid.frames[f][static_cast<size_t>(v)];
        float key[3];
        mesh->keyPoints->Position(f, static_cast<size_t>(v), key);
        EXPECT_EQ(key[0], p[0] / 64.0f);
        EXPECT_EQ(key[1], p[2] / 64.0f);  // the file's z is up
        EXPECT_EQ(key[2], p[1] / 64.0f);
        if (f == 0) {
          EXPECT_EQ((std::array<float, 3>{out[l[o3::kLayoutX]], out[l[o3::kLayoutY]], out[l[o3::kLayoutZ]]}),
                    (std::array<float, 3>{key[0], key[1], key[2]}));
        }
      }
    }
  }
  struct BadCase {
    const char* what;
    size_t triangle;
    int k;
    int32_t index;  // 0: the index stays, the texture coordinate of vertex `triangle` is no number
  };
  const BadCase cases[] = {
      {"the last vertex plus one in the first run", 1, 0, kVertices},
      {"a negative index in the first run", 0, 0, -1},
      {"a negative index in the last run of sixteen", 15, 0, -70000},
      {"the last vertex plus one in the run of eight", 17, 0, kVertices},
      {"the last vertex plus one past the runs", 20, 2, kVertices},
      {"a huge index past the runs", 20, 0, 65536 + 1},
      {"no number in the first run", 1, 0, 0},
      {"no number in the second run of sixteen", 12, 0, 0},
      {"no number in a run of four", 17, 0, 0},
      {"no number at the end", kVertices - 1, 0, 0},
  };
  for (const BadCase& c : cases) {
    SCOPED_TRACE(c.what);
    Md3Surface bad = grid;
    if (c.index != 0) {
      bad.triangles[c.triangle][static_cast<size_t>(c.k)] = c.index;
    } else {
      bad.uv[c.triangle][1] = std::numeric_limits<float>::quiet_NaN();
    }
    EXPECT_FALSE(ConvertMD3(Md3Part(2, {{0, 0, 0}, {0, 0, 1}}, {bad}, 0), {}, {}));
  }
}

// Two surfaces of one part, each with its own shader and two frames, the
// part with a tag per frame, written as tools write them: the surfaces'
// names and shaders may fill their 64 bytes without a closing zero, and
// other data may stand between the blocks the offsets name.
TEST(ConverterMD3, PartsAsToolsWriteThem) {
  const std::string longName(64, 'n'), longShader = std::string(55, 's') + "/body.tga";
  struct PartCase {
    const char* what;
    std::string first, second;  // the surfaces' names
    std::string shader;         // the first surface's shader
    size_t gap;
    std::string firstLimb, texture;
  };
  const PartCase cases[] = {
      {"the usual layout", "w_body", "x_gun", "models/tank/body.tga", 0, "w_body", "models/tank/body.tga"},
      {"other data between the blocks", "w_body", "x_gun", "models/tank/body.tga", 20, "w_body",
       "models/tank/body.tga"},
      {"names of all 64 bytes", longName, "x_gun", longShader, 0, longName, "models/tank/body.tga"},
  };
  for (const PartCase& c : cases) {
    SCOPED_TRACE(c.what);
    // A triangle at (1, 2, 0.5) .. of the file's axes; frame 1 one unit higher (z).
    Md3Surface body{c.first, {c.shader}, {{{64, 128, 32}, {128, 128, 32}, {64, 192, 32}},
                                          {{64, 128, 96}, {128, 128, 96}, {64, 192, 96}}},
                    {{0, 1, 2}}, {{0.0f, 0.0f}, {1.0f, 0.0f}, {0.0f, 0.25f}}};
    Md3Surface gun = body;
    gun.name = c.second;
    gun.shaders = {"models/tank/gun"};
    const Bytes part = Md3Part(2, {{0, 0, 1}, {2, 3, 4}}, {body, gun}, c.gap);
    std::unique_ptr<o3::ObjectRecord> object = ConvertMD3(part, {}, {}, "models/tank/");
    ASSERT_TRUE(object);
    const std::vector<o3::FrameRecord*> chain = Chain(*object);
    ASSERT_EQ(chain.size(), 3u);
    EXPECT_EQ(std::string(chain[0]->name), c.firstLimb);
    EXPECT_STREQ(chain[1]->name, "x_gun");
    EXPECT_EQ(Texture(chain[0]->mesh), c.texture);
    EXPECT_EQ(Texture(chain[1]->mesh), "models/tank/gun");
    for (const o3::FrameRecord* limb : {chain[0], chain[1]}) {
      const o3::MeshRecord* mesh = limb->mesh;
      ASSERT_TRUE(mesh && mesh->vertexCount == 3 && mesh->keyCount == 2);
      // The file's (x, y, z) is the engine's (x, z, y); the triangle keeps its order; v as written (from the top).
      EXPECT_TRUE(Near(Position(mesh, 0), {1, 0.5f, 2}));
      EXPECT_TRUE(Near(Position(KeyMesh(mesh, 1), 2), {1, 1.5f, 3}));
      EXPECT_EQ(std::vector<uint16_t>(mesh->indices.begin(), mesh->indices.begin() + 3),
                (std::vector<uint16_t>{0, 1, 2}));
      EXPECT_TRUE(Near(At(mesh, 2, o3::kLayoutV), 0.25f) && Near(At(mesh, 1, o3::kLayoutU), 1.0f));
    }
    // Only the last of the two surfaces keeps the tag: origin (2, 3, 4) of frame 1 at (2, 4, 3).
    const o3::Mat4& m = chain[1]->mesh->keyFrames[1].fileMatrix;
    EXPECT_TRUE(Near({m.m[3][0], m.m[3][1], m.m[3][2]}, {2, 4, 3}));
  }
}

// A player of three parts as exporters write them: the lower part with its
// "tag_torso"; the upper part's tags in the order the exporters list them
// ("tag_weapon", turned and stretched, before "tag_torso" and "tag_head");
// the head with a tag of its own. A point one unit ahead (file x) of each
// part's own origin lands, frame by frame, where the tags put it: worked out
// by hand in the file's axes, then written in the engine's (x, z, y).
TEST(ConverterMD3, PlayersJoinAtTheirNamedTags) {
  const std::array<float, 9> turned = {0, 1, 0, -1, 0, 0, 0, 0, 1};  // 90 degrees about z
  const std::array<float, 9> weapon = {0, 0, 2, 0, 2, 0, -2, 0, 0};   // turned about y, stretched twice
  // One triangle whose first corner is one unit ahead of the part's origin; two frames.
  auto surface = [](const char* name) {
    Md3Surface s{name, {"models/players/grunt/" + std::string(name) + ".tga"}, {}, {{0, 1, 2}}, {{0, 0}, {1, 0}, {0, 1}}};
    s.frames = {{{64, 0, 0}, {0, 64, 0}, {0, 0, 64}}, {{64, 0, 0}, {0, 64, 0}, {0, 0, 64}}};
    return s;
  };
  const Bytes lower = Md3Part(2, {{{"tag_torso", {0, 0, 1}}}, {{"tag_torso", {0, 0, 1.25f}, turned}}},
                              {surface("l_legs")}, 0);
  const std::vector<Md3Tag> upperTags = {{"tag_weapon", {0.4f, -0.3f, 0.5f}, weapon},
                                         {"tag_torso", {0, 0, 0.3f}},
                                         {"tag_head", {0.1f, 0, 0.6f}, turned}};
  const Bytes upper = Md3Part(2, {upperTags, upperTags}, {surface("u_torso"), surface("u_arms")}, 0);
  const Bytes head = Md3Part(2, {{{"tag_head", {0, 0, 0}}}, {{"tag_head", {0, 0, 0}}}}, {surface("h_head")}, 0);
  std::unique_ptr<o3::ObjectRecord> object = ConvertMD3(lower, upper, head, "models/grunt/");
  ASSERT_TRUE(object);
  const std::vector<o3::FrameRecord*> chain = Chain(*object);
  ASSERT_EQ(chain.size(), 5u);
  // Where the engine draws a limb's first vertex at key frame f: each limb's
  // matrix moves the limbs drawn after it, so limb k is drawn through the
  // matrices of limbs k - 1 down to 0 (row vectors).
  auto placed = [&chain](size_t k, int32_t f) {
    V3 p = Position(KeyMesh(chain[k]->mesh, f), 0);
    for (size_t j = k; j-- > 0;) {
      const o3::Mat4& m = chain[j]->mesh->keyFrames[f].fileMatrix;
      p = V3{p.x * m.m[0][0] + p.y * m.m[1][0] + p.z * m.m[2][0] + m.m[3][0],
             p.x * m.m[0][1] + p.y * m.m[1][1] + p.z * m.m[2][1] + m.m[3][1],
             p.x * m.m[0][2] + p.y * m.m[1][2] + p.z * m.m[2][2] + m.m[3][2]};
    }
    return p;
  };
  struct PlaceCase {
    size_t limb;
    int32_t frame;
    V3 expected;  // engine axes
  };
  const PlaceCase cases[] = {
      {0, 0, {1, 0, 0}},  {0, 1, {1, 0, 0}},   // the legs at the origin
      {1, 0, {1, 1, 0}},                       // the torso on tag_torso: file (1, 0, 1)
      {1, 1, {0, 1.25f, 1}},                   // turned: file (0, 1, 1.25)
      {2, 0, {1, 1, 0}},  {2, 1, {0, 1.25f, 1}},  // every upper surface alike
      {3, 0, {0.1f, 1.6f, 1}},                 // the head: tag_head then tag_torso, file (0.1, 1, 1.6)
      {3, 1, {-1, 1.85f, 0.1f}},               // file (-1, 0.1, 1.85)
  };
  for (const PlaceCase& c : cases) {
    SCOPED_TRACE(std::string(chain[c.limb]->name) + " frame " + std::to_string(c.frame));
    const V3 p = placed(c.limb, c.frame);
    EXPECT_TRUE(Near(p, c.expected)) << p.x << " " << p.y << " " << p.z;
  }
  // The limbs' own matrices are their key frame 0's.
  for (size_t k = 0; k < 4; ++k) {
    const o3::Mat4& own = chain[k]->fileMatrix;
    const o3::Mat4& first = chain[k]->mesh->keyFrames[0].fileMatrix;
    EXPECT_EQ(std::memcmp(&own, &first, sizeof own), 0) << k;
  }
}

// Exporters write a tag's axes scaled, the same in every frame (lengths from
// 0.85 to 8.1 in real players): a player whose tags are scaled assembles
// exactly as the same player with unit tags, limb by limb and frame by frame.
// Scales the same on every axis and different on each, on a tag turned about
// z and one turned about an oblique axis; axes of no length turn nothing.
TEST(ConverterMD3, ScaledTagAxesPlacePartsAsUnitAxes) {
  const float c = std::cos(0.5f), s = std::sin(0.5f);
  // 0.5 radians about (0, 0, 1), and about (1, 1, 1) / sqrt(3) (rows: the turned x, y and z axes).
  const std::array<float, 9> aboutZ = {c, s, 0, -s, c, 0, 0, 0, 1};
  const float t = 1 - c, k = 1 / std::sqrt(3.0f), n = t / 3;
  const std::array<float, 9> oblique = {c + n, n + s * k, n - s * k, n - s * k, c + n, n + s * k,
                                        n + s * k, n - s * k, c + n};
  auto scaled = [](std::array<float, 9> axis, const std::array<float, 3>& by) {
    for (int r = 0; r < 3; ++r)
      for (int col = 0; col < 3; ++col) axis[static_cast<size_t>(r * 3 + col)] *= by[static_cast<size_t>(r)];
    return axis;
  };
  auto surface = [](const char* name) {
    Md3Surface m{name, {"grunt.tga"}, {}, {{0, 1, 2}}, {{0, 0}, {1, 0}, {0, 1}}};
    m.frames = {{{64, 0, 0}, {0, 64, 0}, {0, 0, 64}}, {{64, 0, 0}, {0, 64, 0}, {0, 0, 64}}};
    return m;
  };
  // The player: its torso tag turned about z in frame 0 and obliquely in frame 1, its head tag the other way round.
  auto player = [&](const std::array<float, 3>& torsoScale, const std::array<float, 3>& headScale) {
    const Bytes lower = Md3Part(2,
                                {{{"tag_torso", {0, 0.1f, 1}, scaled(aboutZ, torsoScale)}},
                                 {{"tag_torso", {0.2f, 0, 1.25f}, scaled(oblique, torsoScale)}}},
                                {surface("l_legs")}, 0);
    const Bytes upper = Md3Part(2,
                                {{{"tag_head", {0.1f, 0, 0.6f}, scaled(oblique, headScale)}},
                                 {{"tag_head", {0, 0.3f, 0.5f}, scaled(aboutZ, headScale)}}},
                                {surface("u_torso")}, 0);
    const Bytes head = Md3Part(2, std::vector<std::vector<Md3Tag>>{}, {surface("h_head")}, 0);
    return ConvertMD3(lower, upper, head, "models/grunt/");
  };
  std::unique_ptr<o3::ObjectRecord> unit = player({1, 1, 1}, {1, 1, 1});
  ASSERT_TRUE(unit);
  const std::vector<o3::FrameRecord*> want = Chain(*unit);
  ASSERT_EQ(want.size(), 4u);
  struct ScaleCase {
    const char* what;
    std::array<float, 3> torso, head;
  };
  const ScaleCase cases[] = {
      {"every axis alike", {8.1f, 8.1f, 8.1f}, {0.85f, 0.85f, 0.85f}},
      {"each axis its own", {2.0f, 0.85f, 8.1f}, {8.1f, 1.5f, 0.9f}},
  };
  for (const ScaleCase& sc : cases) {
    SCOPED_TRACE(sc.what);
    std::unique_ptr<o3::ObjectRecord> object = player(sc.torso, sc.head);
    ASSERT_TRUE(object);
    const std::vector<o3::FrameRecord*> got = Chain(*object);
    ASSERT_EQ(got.size(), want.size());
    for (size_t limb = 0; limb + 1 < got.size(); ++limb) {
      for (int32_t f = -1; f < 2; ++f) {
        const o3::Mat4& a = f < 0 ? got[limb]->fileMatrix.Get() : got[limb]->mesh->keyFrames[f].fileMatrix.Get();
        const o3::Mat4& b = f < 0 ? want[limb]->fileMatrix.Get() : want[limb]->mesh->keyFrames[f].fileMatrix.Get();
        for (int r = 0; r < 4; ++r)
          for (int col = 0; col < 4; ++col)
            EXPECT_NEAR(a.m[r][col], b.m[r][col], 1e-5f) << "limb " << limb << " frame " << f << " [" << r << "][" << col << "]";
      }
    }
  }
  // The unit player's torso tag turns its limb: 0.5 radians about the file's z, the engine's y.
  EXPECT_NEAR(want[0]->fileMatrix.Get().m[0][0], c, 1e-5f);
  EXPECT_NEAR(std::fabs(want[0]->fileMatrix.Get().m[0][2]), s, 1e-5f);
  // Axes of no length: no turn, the origin kept.
  const std::vector<std::vector<Md3Tag>> none = {{{"tag_torso", {1, 2, 3}, {0, 0, 0, 0, 0, 0, 0, 0, 0}}}};
  const Bytes flat = Md3Part(1, none, {surface("l_legs")}, 0);
  std::unique_ptr<o3::ObjectRecord> object = ConvertMD3(flat, {}, {}, "models/grunt/");
  ASSERT_TRUE(object);
  const o3::Mat4& m = object->rootFrame->fileMatrix.Get();
  for (int r = 0; r < 3; ++r)
    for (int col = 0; col < 3; ++col) EXPECT_NEAR(m.m[r][col], r == col ? 1.0f : 0.0f, 1e-6f);
  EXPECT_TRUE(Near({m.m[3][0], m.m[3][1], m.m[3][2]}, {1, 3, 2}));
}

// Skin files beside the parts name each surface's picture as exporters and
// players' skin packs write them: "surface,path" lines (Windows line ends
// too), tags with empty paths, surface names in other capitals; a surface
// the skin does not name keeps its shader (or the last picture used).
TEST(ConverterMD3, SkinFilesNameTheSurfacesPictures) {
  struct SkinCase {
    const char* what;
    std::string lower, upper;
    const char* textures[3];
  };
  const SkinCase cases[] = {
      {"no skin files", "", "", {"grunt.tga", "grunt.tga", "grunt.tga"}},
      {"both parts skinned",
       "tag_torso,\nl_legs,models/players/grunt/red_legs.tga\n",
       "tag_head,\r\ntag_weapon,\r\nU_TORSO,models\\players\\grunt\\red_body.tga\r\n",
       {"red_legs.tga", "red_body.tga", "red_body.tga"}},
      {"a skin that names another surface", "l_other,red_legs.tga\n", "", {"grunt.tga", "grunt.tga", "grunt.tga"}},
  };
  for (const SkinCase& c : cases) {
    SCOPED_TRACE(c.what);
    const Bytes lower = Model("player/lower.md3"), upper = Model("player/upper.md3"), head = Model("player/head.md3");
    cv::MD3Parts parts;
    const Bytes* all[3] = {&lower, &upper, &head};
    for (int k = 0; k < 3; ++k) {
      parts.data[k] = all[k]->data();
      parts.size[k] = all[k]->size();
    }
    parts.skins[0] = c.lower;
    parts.skins[1] = c.upper;
    std::unique_ptr<o3::ObjectRecord> object = Decoded(
        [&](const uint8_t** o, int32_t* n) { return cv::ConvertMD3Memory(parts, "models/player/", o, n); },
        cv::ReleaseMD3Conversion);
    ASSERT_TRUE(object);
    const std::vector<o3::FrameRecord*> chain = Chain(*object);
    ASSERT_EQ(chain.size(), 4u);
    for (size_t k = 0; k < 3; ++k) EXPECT_EQ(Texture(chain[k]->mesh), std::string("models/player/") + c.textures[k]) << k;
  }
}

// ---- Meshes without a material ----

// A mesh whose file gives it no material is drawn light grey (diffuse and
// ambient 0.8, opaque), never black: an X mesh without a material list, and
// MD3 surfaces (whose files hold shader names only) until their texture is found.
TEST(ConvertedMaterials, MeshesWithoutAMaterialAreLightGrey) {
  const std::string x = R"(xof 0303txt 0032
Mesh bare {
 3;
 0.0;0.0;0.0;, 1.0;0.0;0.0;, 0.0;1.0;0.0;;
 1;
 3;0,1,2;;
}
)";
  std::unique_ptr<o3::ObjectRecord> fromX =
      Decoded([&](const uint8_t** o, int32_t* n) {
        return cv::ConvertXMemory(reinterpret_cast<const uint8_t*>(x.data()), x.size(), o, n);
      }, cv::ReleaseXConversion);
  std::unique_ptr<o3::ObjectRecord> fromMd3 =
      ConvertMD3(Model("player/lower.md3"), Model("player/upper.md3"), Model("player/head.md3"), "models/player/");
  std::function<void(const o3::FrameRecord*, std::vector<const o3::MeshRecord*>&)> meshes =
      [&](const o3::FrameRecord* f, std::vector<const o3::MeshRecord*>& out) {
        for (; f; f = f->sibling) {
          if (f->mesh) out.push_back(f->mesh);
          meshes(f->child, out);
        }
      };
  for (const o3::ObjectRecord* object : {fromX.get(), fromMd3.get()}) {
    ASSERT_TRUE(object);
    std::vector<const o3::MeshRecord*> found;
    meshes(object->rootFrame, found);
    ASSERT_FALSE(found.empty());
    for (const o3::MeshRecord* mesh : found) {
      const o3::MaterialValues& m = mesh->render->material;
      EXPECT_EQ(mesh->render->materialOn, 1);
      for (const o3::Colour4& c : {m.diffuse, m.ambient}) {
        EXPECT_TRUE(Near(c.r, 0.8f) && Near(c.g, 0.8f) && Near(c.b, 0.8f) && Near(c.a, 1.0f))
            << c.r << " " << c.g << " " << c.b << " " << c.a;
      }
    }
  }
}

// ---- MDL ----

// The pixel (j, i) of a paletted picture resampled to outWidth x outHeight:
// the average of the four texels a quarter and three quarters of the way
// across its span, in rows and in columns (each channel's sum shifted right by 2).
uint32_t ResampledPixel(const uint8_t* index, int32_t width, int32_t height, const uint8_t* palette, uint32_t j,
                        uint32_t i, uint32_t outWidth, uint32_t outHeight) {
  const auto source = [](uint32_t at, float quarter, int32_t side, uint32_t outSide) {
    const auto v = static_cast<int32_t>((static_cast<float>(at) + quarter) * static_cast<float>(side) /
                                        static_cast<float>(outSide));
    return std::clamp(v, 0, side - 1);
  };
  uint32_t sum[3] = {0, 0, 0};
  for (float rowQuarter : {0.25f, 0.75f})
    for (float columnQuarter : {0.25f, 0.75f}) {
      const int32_t r = source(i, rowQuarter, height, outHeight), c = source(j, columnQuarter, width, outWidth);
      const uint8_t* colour = palette + 3 * index[r * width + c];
      for (int ch = 0; ch < 3; ++ch) sum[ch] += colour[ch];
    }
  return 0xFF000000u | ((sum[0] >> 2) << 16) | ((sum[1] >> 2) << 8) | (sum[2] >> 2);
}

// Paletted pictures of every kind of side: the studio skin of 320 x 200,
// sides just past a power of two (whose neighbouring output rows take the
// same source rows), sides of one to three texels and sides beyond 256.
// Every pixel is the average the formula gives, and the bitmap made for the
// loader is byte for byte the image library's bitmap of those pixels.
TEST(MDLTextures, ResampledPixelsAndBitmapsOfEveryShape) {
  struct Shape {
    int32_t width, height;
    uint32_t outWidth, outHeight;
  };
  const Shape shapes[] = {{320, 200, 256, 256}, {65, 33, 128, 64}, {33, 65, 64, 128}, {1, 1, 1, 1},
                          {2, 3, 2, 4},         {3, 2, 4, 2},      {600, 3, 256, 4},  {5, 513, 8, 256},
                          {256, 256, 256, 256}};
  uint32_t seed = 12345;
  const auto next = [&seed] {
    seed = seed * 214013u + 2531011u;
    return static_cast<uint8_t>(seed >> 16);
  };
  for (const Shape& shape : shapes) {
    SCOPED_TRACE(std::to_string(shape.width) + " x " + std::to_string(shape.height));
    std::vector<uint8_t> index(static_cast<size_t>(shape.width) * static_cast<size_t>(shape.height));
    for (uint8_t& texel : index) texel = next();
    std::array<uint8_t, 768> palette;
    for (uint8_t& c : palette) c = next();
    const cv::MDLTexture picture =
        cv::detail::PalettedPicture(index.data(), shape.width, shape.height, palette.data(), "t.bmp");
    ASSERT_EQ(picture.width, shape.outWidth);
    ASSERT_EQ(picture.height, shape.outHeight);
    ASSERT_EQ(picture.pixels.size(), size_t{shape.outWidth} * shape.outHeight);
    int wrong = 0;
    for (uint32_t i = 0; i < shape.outHeight; ++i)
      for (uint32_t j = 0; j < shape.outWidth; ++j) {
        const uint32_t expected = ResampledPixel(index.data(), shape.width, shape.height, palette.data(), j, i,
                                                 shape.outWidth, shape.outHeight);
        if (picture.pixels[i * shape.outWidth + j] != expected && ++wrong <= 3)
          ADD_FAILURE() << "pixel " << j << "," << i << ": " << std::hex << picture.pixels[i * shape.outWidth + j]
                        << " != " << expected;
      }
    platform::image::Picture pixels;
    pixels.width = picture.width;
    pixels.height = picture.height;
    pixels.pixels = picture.pixels;
    EXPECT_EQ(cv::detail::PalettedBitmap(index.data(), shape.width, shape.height, palette.data()),
              platform::image::Encode(platform::image::SaveFormat::Bmp, pixels));
  }
}

// Where the engine draws vertex v of limb k of a baked model at the frame:
// its kept (posed) vertex moved by the frame's matrix of its bone.
V3 Drawn(o3::ObjectRecord& object, size_t limb, int32_t v, float frame) {
  o3::BuildObjectArrays(&object);
  object.frame = frame;
  o3::ApplyVertexMatrixAnimation(&object);
  return Position(Chain(object)[limb]->mesh, v);
}

class MDLCrate : public ::testing::Test {
 protected:
  void SetUp() override {
    object_ = ConvertMDL(Model("crate.mdl"));
    ASSERT_TRUE(object_);
  }
  // The textures of a conversion stay until its release: convert again and look.
  static std::vector<cv::MDLTexture> Textures(const Bytes& file) {
    const uint8_t* block = nullptr;
    int32_t size = 0;
    EXPECT_TRUE(cv::ConvertMDLMemory(file.data(), file.size(), &block, &size));
    std::vector<cv::MDLTexture> out = cv::MDLTextures();
    cv::ReleaseMDLConversion(block);
    return out;
  }
  const o3::AnimationTrackRecord* Track() { return object_->animation ? object_->animation->firstTrack : nullptr; }
  std::unique_ptr<o3::ObjectRecord> object_;
};

TEST_F(MDLCrate, TexturesArePowersOfTwo) {
  const std::vector<cv::MDLTexture> textures = Textures(Model("crate.mdl"));
  ASSERT_EQ(textures.size(), 4u);
  struct SizeCase {
    uint32_t width, height;
  };
  const SizeCase sizes[] = {{4, 4}, {128, 64}, {256, 32}, {1, 1}};  // from 4 x 4, 100 x 60, 300 x 20, 1 x 1
  for (size_t k = 0; k < 4; ++k) {
    EXPECT_EQ(textures[k].width, sizes[k].width) << k;
    EXPECT_EQ(textures[k].height, sizes[k].height) << k;
    // The converter names the files; the model's names ("../../escape.bmp") are not used.
    EXPECT_EQ(textures[k].fileName, "texture" + std::to_string(k) + ".bmp");
  }
  // A 4 x 4 texture resampled to 4 x 4 keeps every texel: texel k is palette entry k.
  const Bytes file = Model("crate.mdl");
  int32_t table, data;
  std::memcpy(&table, file.data() + 184, 4);
  std::memcpy(&data, file.data() + table + 76, 4);
  const uint8_t* palette = file.data() + data + 16;
  for (uint32_t k = 0; k < 16; ++k) {
    const uint8_t* c = palette + 3 * file[static_cast<size_t>(data) + k];
    const uint32_t expected = 0xFF000000u | (c[0] << 16) | (c[1] << 8) | c[2];
    EXPECT_EQ(textures[0].pixels[k], expected) << k;
  }
  EXPECT_EQ(Texture(object_->rootFrame->mesh), "texture0.bmp");
}

// A texture whose sides are not powers of two is resampled: each pixel
// averages the four texels a quarter and three quarters of the way across
// its own span, in rows and in columns (100 x 60 grows to 128 x 64, 300 x 20
// to 256 x 32, shrinking one side and stretching the other).
TEST_F(MDLCrate, ResampledTexturesAverageFourTexels) {
  const Bytes file = Model("crate.mdl");
  const std::vector<cv::MDLTexture> textures = Textures(file);
  ASSERT_EQ(textures.size(), 4u);
  int32_t table;
  std::memcpy(&table, file.data() + 184, 4);
  for (size_t k : {size_t{1}, size_t{2}}) {
    SCOPED_TRACE(k);
    int32_t width, height, data;
    std::memcpy(&width, file.data() + table + 80 * k + 68, 4);
    std::memcpy(&height, file.data() + table + 80 * k + 72, 4);
    std::memcpy(&data, file.data() + table + 80 * k + 76, 4);
    const uint8_t* index = file.data() + data;
    const uint8_t* palette = index + width * height;
    const cv::MDLTexture& t = textures[k];
    ASSERT_EQ(t.pixels.size(), size_t{t.width} * t.height);
    int wrong = 0;
    for (uint32_t i = 0; i < t.height; ++i)
      for (uint32_t j = 0; j < t.width; ++j) {
        const uint32_t expected = ResampledPixel(index, width, height, palette, j, i, t.width, t.height);
        if (t.pixels[i * t.width + j] != expected && ++wrong <= 3)
          ADD_FAILURE() << "pixel " << j << "," << i << ": " << std::hex << t.pixels[i * t.width + j] << " != " << expected;
      }
  }
}

TEST_F(MDLCrate, StripsAndFansBecomeLimbs) {
  const std::vector<o3::FrameRecord*> chain = Chain(*object_);
  ASSERT_EQ(chain.size(), 2u);
  struct ItemCase {
    int32_t type, vertices, primitives;
  };
  const ItemCase items[] = {{5, 5, 3}, {6, 4, 2}};  // a strip of 5, a fan of -4
  for (size_t k = 0; k < 2; ++k) {
    const o3::MeshRecord* mesh = chain[k]->mesh;
    ASSERT_TRUE(mesh);
    EXPECT_EQ(mesh->primitiveType, items[k].type);
    EXPECT_EQ(mesh->vertexCount, items[k].vertices);
    EXPECT_EQ(mesh->drawPrimitiveCount, items[k].primitives);
    EXPECT_EQ(mesh->indexCount, 0);
    EXPECT_EQ(mesh->render->culling, 0);
    EXPECT_EQ(mesh->render->materialOn, 0);
    EXPECT_EQ(mesh->boneCount, 2);
    // The generated normals stay: the items lie in the file's plane z = 0, the engine's y = 0.
    for (int32_t v = 0; v < mesh->vertexCount; ++v) EXPECT_NEAR(std::fabs(Normal(mesh, v).y), 1.0f, 1e-4f) << v;
  }
  // Every mesh has a bone for each of the model's, the same records: one list they share.
  EXPECT_TRUE(chain[1]->mesh->SharesBonesWith(*chain[0]->mesh));
  // Texture coordinates are texels over the texture's size: (0, 2) of 4 x 4.
  EXPECT_TRUE(Near(At(chain[0]->mesh, 1, o3::kLayoutV), 0.5f));
  ASSERT_TRUE(Track());
  EXPECT_EQ(Track()->keyedAnimation, 0);
  EXPECT_EQ(Track()->vertexMatrixIndices, (std::vector<int32_t>{0, 0, 0, 0, 0, 1, 1, 1, 1}));
}

TEST_F(MDLCrate, BakedFrames) {
  struct BakeCase {
    const char* model;
    size_t frames;
  };
  // Ten samples per frame, ending one frame early; one frame, or a sequence kept in another file, bakes none.
  const BakeCase cases[] = {{"crate.mdl", 50}, {"short.mdl", 20}, {"still.mdl", 0}, {"elsewhere.mdl", 0}};
  for (const BakeCase& c : cases) {
    std::unique_ptr<o3::ObjectRecord> object = ConvertMDL(Model(c.model));
    ASSERT_TRUE(object) << c.model;
    const o3::AnimationTrackRecord* track = object->animation->firstTrack;
    ASSERT_TRUE(track);
    EXPECT_EQ(track->vertexMatrices.size(), c.frames) << c.model;
    for (const std::vector<o3::Mat4>& frame : track->vertexMatrices) ASSERT_EQ(frame.size(), 2u);
  }
}

TEST_F(MDLCrate, RunsAndAngles) {
  ASSERT_TRUE(Track());
  const std::vector<std::vector<o3::Mat4>>& frames = Track()->vertexMatrices;
  ASSERT_EQ(frames.size(), 50u);
  // The root's x position: runs (v 2, t 5: 10, 20) then (1, 1: 30), scale 0.1;
  // the vertex at the root's own origin (the strip's fourth) follows it.
  struct RunCase {
    size_t sample;
    float x;
  };
  const RunCase runs[] = {{0, 1.0f}, {5, 1.5f}, {10, 2.0f}, {30, 2.0f}, {40, 2.0f}, {45, 2.5f}};
  for (const RunCase& r : runs) {
    const V3 p = Drawn(*object_, 0, 3, static_cast<float>(r.sample));
    EXPECT_TRUE(Near(p, {r.x, 0, 0}, 1e-4f)) << r.sample << ": " << p.x << " " << p.y << " " << p.z;
  }
  // The child's angles move by 0.0005 a frame: not blended, so between frames 0 and 1 its
  // rotation is frame 0's (none of its own) and equals its parent's; a blend would turn it by up to 0.0005.
  for (size_t sample = 1; sample < 10; ++sample) {
    for (int r = 0; r < 3; ++r) {
      for (int c = 0; c < 3; ++c) EXPECT_NEAR(frames[sample][1].m[r][c], frames[sample][0].m[r][c], 1e-6f) << sample;
    }
  }
  // The root's turn about the file's z (the engine's y) blends between frames (its angles differ by 0.1).
  EXPECT_GT(std::fabs(frames[5][0].m[0][2] - frames[0][0].m[0][2]), 0.01f);
  EXPECT_GT(std::fabs(frames[5][0].m[0][2] - frames[10][0].m[0][2]), 0.01f);
  // Bones carry their transforms at time 0, as the engine applies a matrix
  // (the translation in the last row): the child sits 1 along its parent's
  // file y, the parent 1 along the file's x.
  const o3::MeshRecord* mesh = object_->rootFrame->mesh;
  const o3::Mat4& child = mesh->Bones()[1].offsetMatrix;
  EXPECT_TRUE(Near({child.m[3][0], child.m[3][1], child.m[3][2]}, {1, 0, 1}));
  EXPECT_TRUE(Near({frames[0][0].m[0][3], frames[0][0].m[1][3], frames[0][0].m[2][3]}, {0, 0, 0}));
  EXPECT_EQ(frames[0][0].m[3][3], 1.0f);
  // Sample 0 is time 0, the pose the meshes hold: every matrix leaves a vertex where it is.
  for (size_t b = 0; b < 2; ++b) {
    for (int r = 0; r < 4; ++r) {
      for (int c = 0; c < 4; ++c) EXPECT_NEAR(frames[0][b].m[r][c], r == c ? 1.0f : 0.0f, 1e-6f) << b;
    }
  }
}

// A figure as the model compiler writes one: z up, skinned with a texture of
// 320 x 200 texels, its root 1 along the file's x at time 0. It stands on
// the engine's y, its texture coordinates are
// its texels over the skin's own width and height (quarters worked out by
// hand; exchanged sides would give fifths and sixteenths), and its bones'
// turns about the file's z turn it about the engine's y in every baked frame.
TEST(ConverterMDL, FiguresStandUprightWithTheirSkinsTexels) {
  std::unique_ptr<o3::ObjectRecord> object = ConvertMDL(Model("standing.mdl"));
  ASSERT_TRUE(object && object->rootFrame->mesh);
  const o3::MeshRecord* mesh = object->rootFrame->mesh;
  ASSERT_EQ(mesh->vertexCount, 5);
  struct CornerCase {
    V3 position;  // the file's (x + 1, y, z) as (x, z, y)
    float u, v;   // s / 320, t / 200
  };
  const CornerCase corners[] = {{{0.5f, 0, 0}, 0, 1},        {{0.5f, 2, 0}, 0.25f, 0.25f},
                                {{1.5f, 0, 0}, 1, 1},        {{1.5f, 2, 0}, 0.75f, 0.75f},
                                {{1, 2.5f, 0}, 0.5f, 0}};
  for (int32_t v = 0; v < 5; ++v) {
    SCOPED_TRACE(v);
    EXPECT_TRUE(Near(Position(mesh, v), corners[v].position));
    EXPECT_TRUE(Near(At(mesh, v, o3::kLayoutU), corners[v].u) && Near(At(mesh, v, o3::kLayoutV), corners[v].v))
        << At(mesh, v, o3::kLayoutU) << " " << At(mesh, v, o3::kLayoutV);
  }
  const std::vector<cv::MDLTexture>& textures = [&]() -> const std::vector<cv::MDLTexture>& {
    const Bytes file = Model("standing.mdl");
    const uint8_t* block = nullptr;
    int32_t size = 0;
    EXPECT_TRUE(cv::ConvertMDLMemory(file.data(), file.size(), &block, &size));
    static std::vector<cv::MDLTexture> kept;
    kept = cv::MDLTextures();
    cv::ReleaseMDLConversion(block);
    return kept;
  }();
  ASSERT_EQ(textures.size(), 1u);
  EXPECT_EQ(textures[0].width, 256u);  // 320 x 200 resampled to powers of two, at most 256
  EXPECT_EQ(textures[0].height, 256u);
  // Every baked matrix turns about the engine's y only: its y row and column are (0, 1, 0).
  const o3::AnimationTrackRecord* track = object->animation->firstTrack;
  ASSERT_TRUE(track && !track->vertexMatrices.empty());
  bool turned = false;
  for (const std::vector<o3::Mat4>& frame : track->vertexMatrices) {
    const o3::Mat4& m = frame[0];
    EXPECT_TRUE(Near(m.m[1][1], 1) && Near(m.m[0][1], 0) && Near(m.m[2][1], 0) && Near(m.m[1][0], 0) &&
                Near(m.m[1][2], 0));
    turned = turned || std::fabs(m.m[0][2]) > 0.01f;
  }
  EXPECT_TRUE(turned);
}

// Figures whose root bone carries a rest turn, as modelling tools export
// z-up figures (tools/models/converter_models.py, mdl_turned_root): the root
// at (0.5, 0.25, 1) turned +90 degrees about the file's x, y or z, a child
// and a grandchild below it (the grandchild turned about its own z), each
// vertex in its bone's space. The meshes hold every vertex posed through its
// bone's parents; the baked frames turn the root a further 90 degrees about
// the file's z by frame 1 (sample 10). Positions worked out by hand in the
// file's axes, less the root's position; the engine's (x, y, z) is the file's (x, z, y).
TEST(ConverterMDL, RootsTurnedAsExportersWriteThemArePosedThroughTheirBones) {
  struct TurnCase {
    const char* model;
    V3 rest[4];    // the fan's corners at time 0
    V3 turned[4];  // at sample 10: the rest turned 90 degrees about the file's z
  };
  const TurnCase cases[] = {
      {"turned_x.mdl", {{1, 0, 0}, {0, 0, 2}, {1, 0, 2}, {0, -1, 3}}, {{0, 1, 0}, {0, 0, 2}, {0, 1, 2}, {1, 0, 3}}},
      {"turned_y.mdl", {{0, 0, -1}, {0, 2, 0}, {0, 2, -1}, {1, 3, 0}},
       {{0, 0, -1}, {-2, 0, 0}, {-2, 0, -1}, {-3, 1, 0}}},
      {"turned_z.mdl", {{0, 1, 0}, {-2, 0, 0}, {-2, 1, 0}, {-3, 0, 1}},
       {{-1, 0, 0}, {0, -2, 0}, {-1, -2, 0}, {0, -3, 1}}},
  };
  const auto engine = [](const V3& file) { return V3{0.5f + file.x, 1 + file.z, 0.25f + file.y}; };
  for (const TurnCase& c : cases) {
    SCOPED_TRACE(c.model);
    std::unique_ptr<o3::ObjectRecord> object = ConvertMDL(Model(c.model));
    ASSERT_TRUE(object && object->rootFrame->mesh);
    ASSERT_EQ(object->rootFrame->mesh->vertexCount, 4);
    ASSERT_EQ(object->animation->firstTrack->vertexMatrices.size(), 20u);
    for (int32_t v = 0; v < 4; ++v) {
      const V3 held = Position(object->rootFrame->mesh, v);
      EXPECT_TRUE(Near(held, engine(c.rest[v]), 1e-5f)) << v << ": " << held.x << " " << held.y << " " << held.z;
    }
    for (int32_t v = 0; v < 4; ++v) {
      SCOPED_TRACE(v);
      for (float frame : {0.0f, 10.0f}) {
        const V3 p = Drawn(*object, 0, v, frame);
        const V3 expected = engine(frame == 0 ? c.rest[v] : c.turned[v]);
        EXPECT_TRUE(Near(p, expected, 1e-4f)) << frame << ": " << p.x << " " << p.y << " " << p.z;
      }
    }
  }
}

// Half-Life figures as the model compiler wrote them (the test models other
// tools use, installed by tools/packages.sh): every one stands as the other
// readers pose them, a man upright on his feet, a one-triangle model flat on
// the ground. Their bounds at frame 0, in the engine's axes, within 1% of the
// model's largest extent.
TEST(ConverterMDL, RealFiguresStandAsOtherReadersPoseThem) {
  const fs::path folder = "/usr/share/assimp/models/MDL/MDL (HL1)";
  if (!fs::is_directory(folder)) GTEST_SKIP() << "the test models are not installed";
  struct FigureCase {
    const char* file;
    V3 low, high;
  };
  const FigureCase cases[] = {
      {"man.mdl", {-1.7606f, 0.0082f, -0.99f}, {1.7485f, 9.7561f, 1.0f}},
      {"chrome_sphere.mdl", {-2.27f, -2.8093f, -2.41f}, {2.71f, 2.0407f, 2.44f}},
      {"unnamed_bones.mdl", {-1, -1, -0.1f}, {1, 1, 3.7f}},
      {"blend_additive.mdl", {-0.76f, -0.2f, -0.86f}, {0.84f, 0.19f, 0.86f}},
      {"duplicate_sequences.mdl", {-1, 0, -0.86f}, {0.5f, 0, 0.86f}},
      {"duplicate_bodyparts.mdl", {-1, 0, -0.86f}, {0.5f, 0, 0.86f}},
      {"alpha_test.mdl", {-5, -5, -5}, {5, 5, 5}},
  };
  for (const FigureCase& c : cases) {
    SCOPED_TRACE(c.file);
    std::unique_ptr<o3::ObjectRecord> object = ConvertMDL(ReadHost(folder / c.file));
    ASSERT_TRUE(object);
    V3 low{1e30f, 1e30f, 1e30f}, high{-1e30f, -1e30f, -1e30f};
    const std::vector<o3::FrameRecord*> chain = Chain(*object);
    for (size_t k = 0; k < chain.size(); ++k) {
      if (!chain[k]->mesh) continue;
      for (int32_t v = 0; v < chain[k]->mesh->vertexCount; ++v) {
        const V3 p = Drawn(*object, k, v, 0.0f);
        low = {std::min(low.x, p.x), std::min(low.y, p.y), std::min(low.z, p.z)};
        high = {std::max(high.x, p.x), std::max(high.y, p.y), std::max(high.z, p.z)};
      }
    }
    const float size = std::max({c.high.x - c.low.x, c.high.y - c.low.y, c.high.z - c.low.z});
    EXPECT_TRUE(Near(low, c.low, 0.01f * size)) << low.x << " " << low.y << " " << low.z;
    EXPECT_TRUE(Near(high, c.high, 0.01f * size)) << high.x << " " << high.y << " " << high.z;
  }
}

// A character of several body parts: the first model of every body part
// becomes limbs (a body strip and fan, the first head's fan, the hand's
// strip), never a later model (the second head, out at x = 50). Its textures
// come from its texture file when given; without one, or with one that
// cannot be read, it is untextured instead of refused.
// A Quake alias model as its tools write one: the header (one scale and
// translation for all frames), the skins (a single picture, or a group of
// pictures with their times), (on seam, s, t) per vertex, (faces front,
// three vertices) per triangle, and the frames (a single pose, or a group of
// poses with their times).
struct AliasFile {
  std::array<float, 3> scale{0.5f, 0.5f, 0.5f}, translate{1, 2, 3};
  int32_t skinWidth = 6, skinHeight = 2;  // a width that is no multiple of 4
  std::vector<std::vector<Bytes>> skins;  // one picture: a single skin; more: a group
  std::vector<std::array<int32_t, 3>> st;
  std::vector<std::array<int32_t, 4>> triangles;
  using Pose = std::vector<std::array<uint8_t, 4>>;
  std::vector<std::vector<Pose>> frames;  // one pose: a single frame; more: a group

  Bytes Write() const {
    Bytes out = {'I', 'D', 'P', 'O'};
    Append(out, int32_t{6});
    for (float v : scale) Append(out, v);
    for (float v : translate) Append(out, v);
    for (float v : {10.0f, 0.0f, 0.0f, 5.0f}) Append(out, v);  // radius, eye position
    const auto vertexCount = static_cast<int32_t>(st.size());
    for (int32_t v : {static_cast<int32_t>(skins.size()), skinWidth, skinHeight, vertexCount,
                      static_cast<int32_t>(triangles.size()), static_cast<int32_t>(frames.size()), 0, 0}) {
      Append(out, v);
    }
    Append(out, 1.0f);  // size
    for (const std::vector<Bytes>& skin : skins) {
      const bool group = skin.size() > 1;
      Append(out, int32_t{group ? 1 : 0});
      if (group) {
        Append(out, static_cast<int32_t>(skin.size()));
        for (size_t k = 0; k < skin.size(); ++k) Append(out, 0.1f * static_cast<float>(k + 1));
      }
      for (const Bytes& picture : skin) out.insert(out.end(), picture.begin(), picture.end());
    }
    for (const auto& c : st) {
      for (int32_t v : c) Append(out, v);
    }
    for (const auto& t : triangles) {
      for (int32_t v : t) Append(out, v);
    }
    auto pose = [&out](const Pose& p) {
      out.insert(out.end(), 8, 0);  // bounds
      Bytes name(16, 0);
      std::memcpy(name.data(), "pose", 4);
      out.insert(out.end(), name.begin(), name.end());
      for (const auto& v : p) out.insert(out.end(), v.begin(), v.end());
    };
    for (const std::vector<Pose>& frame : frames) {
      const bool group = frame.size() > 1;
      Append(out, int32_t{group ? 1 : 0});
      if (group) {
        Append(out, static_cast<int32_t>(frame.size()));
        out.insert(out.end(), 8, 0);  // the group's bounds
        for (size_t k = 0; k < frame.size(); ++k) Append(out, 0.1f * static_cast<float>(k + 1));
      }
      for (const Pose& p : frame) pose(p);
    }
    return out;
  }
};

// A two-sided sign: the front faces -z (its triangles face front), the back
// +z; v1 and v2 lie on the skin's seam, so the back's triangles take them on
// the skin's right half. A group skin comes first, a single one second; the
// first frame is a single pose, the second a group of two poses, each one
// packed unit higher.
AliasFile AliasSign() {
  AliasFile f;
  Bytes first = {10, 20, 30, 40, 50, 60, 70, 80, 90, 100, 110, 120};
  Bytes other(12, 200);
  f.skins = {{first, other}, {other}};
  f.st = {{0, 0, 2}, {0x20, 3, 2}, {0x20, 3, 0}, {0, 0, 0}};
  f.triangles = {{1, 3, 2, 1}, {1, 3, 1, 0}, {0, 1, 2, 3}, {0, 0, 1, 3}};
  auto lifted = [](uint8_t up) {
    return AliasFile::Pose{{0, 0, up, 0}, {20, 0, up, 0}, {20, 0, uint8_t(20 + up), 0}, {0, 0, uint8_t(20 + up), 0}};
  };
  f.frames = {{lifted(0)}, {lifted(2), lifted(4)}};
  return f;
}

// The key frames of the vertex-animated models stay packed in the loaded
// record; each frame of the animation blends them into exactly the vertices
// and limb matrices the whole key meshes of the file written from the record
// give (the form every model had before they were packed).
TEST(ConverterKeyFrames, PackedFramesDrawAsTheFileDoes) {
  struct Case {
    const char* model;
    std::function<std::unique_ptr<o3::ObjectRecord>()> convert;
  };
  const Case cases[] = {
      {"tank.md2", [] { return ConvertMD2(Model("tank.md2")); }},
      {"soldier",
       [] { return ConvertMD3(Model("soldier/lower.md3"), Model("soldier/upper.md3"), Model("soldier/head.md3")); }},
      {"player", [] {
         return ConvertMD3(Model("player/lower.md3"), Model("player/upper.md3"), Model("player/head.md3"),
                           "models/player/");
       }},
      {"quake sign", [] { return ConvertMDL(AliasSign().Write()); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.model);
    std::unique_ptr<o3::ObjectRecord> packed = c.convert();
    ASSERT_TRUE(packed);
    std::vector<uint8_t> file;
    ASSERT_TRUE(o3::EncodeObjectFile(*packed, file));
    std::unique_ptr<o3::ObjectRecord> whole;
    ASSERT_TRUE(o3::DecodeObjectFile(file.data(), file.size(), whole));
    const std::vector<o3::FrameRecord*> a = Chain(*packed), b = Chain(*whole);
    ASSERT_EQ(a.size(), b.size());
    size_t animated = 0;
    for (size_t k = 0; k < a.size(); ++k) {
      if (!a[k]->mesh || a[k]->mesh->keyCount < 2) continue;
      ++animated;
      ASSERT_TRUE(a[k]->mesh->keyPoints);
      EXPECT_FALSE(b[k]->mesh->keyPoints);
      ASSERT_TRUE(b[k]->mesh->keyFrames[0].mesh);
      EXPECT_EQ(a[k]->mesh->keyFrames[0].mesh, nullptr);
      const float last = static_cast<float>(a[k]->mesh->keyCount - 1);
      for (float frame : {0.0f, 0.25f, 1.0f, last - 0.5f, last, last + 3.0f}) {
        for (auto* object : {packed.get(), whole.get()}) {
          object->frame = frame;
          object->playing = 1;
        }
        o3::StepMeshMorph(packed.get(), a[k]);
        o3::StepMeshMorph(whole.get(), b[k]);
        const o3::MeshRecord& x = *a[k]->mesh;
        const o3::MeshRecord& y = *b[k]->mesh;
        ASSERT_EQ(x.vertices.size(), y.vertices.size());
        EXPECT_EQ(std::memcmp(x.vertices.data(), y.vertices.data(), x.vertices.size()), 0) << frame;
        EXPECT_EQ(x.currentKey, y.currentKey) << frame;
        EXPECT_EQ(std::memcmp(&a[k]->fileMatrix.Get(), &b[k]->fileMatrix.Get(), sizeof(o3::Mat4)), 0) << frame;
      }
    }
    EXPECT_GE(animated, 1u);
  }
}

TEST(ConverterMDL, QuakeAliasModelsAsTheirToolsWriteThem) {
  const AliasFile sign = AliasSign();
  const Bytes file = sign.Write();
  Bytes palette(768);
  for (size_t i = 0; i < 256; ++i) {
    palette[i * 3] = static_cast<uint8_t>(i);
    palette[i * 3 + 1] = static_cast<uint8_t>(i * 2);
    palette[i * 3 + 2] = static_cast<uint8_t>(255 - i);
  }
  const uint8_t* block = nullptr;
  int32_t size = 0;
  ASSERT_TRUE(cv::ConvertMDLMemory(file.data(), file.size(), &block, &size, nullptr, 0, palette.data()));
  // The first picture of the first skin, 6 x 2, resampled to 8 x 2 through the palette.
  ASSERT_EQ(cv::MDLTextures().size(), 1u);
  const cv::MDLTexture skin = cv::MDLTextures()[0];  // a copy: the release clears them
  EXPECT_EQ(skin.width, 8u);
  EXPECT_EQ(skin.height, 2u);
  EXPECT_EQ(skin.pixels[0], 0xFF0A14F5u);      // index 10
  EXPECT_EQ(skin.pixels[8], 0xFF468CB9u);      // index 70, the second row
  std::unique_ptr<o3::ObjectRecord> object;
  ASSERT_TRUE(o3::DecodeObjectFile(block, static_cast<size_t>(size), object));
  cv::ReleaseMDLConversion(block);
  ASSERT_TRUE(object && object->rootFrame->mesh);
  const o3::MeshRecord* mesh = object->rootFrame->mesh;
  EXPECT_EQ(Texture(mesh), skin.fileName);
  ASSERT_EQ(mesh->vertexCount, 12);
  // Three key frames: the single pose, then the group's two.
  ASSERT_EQ(mesh->keyCount, 3);
  const float lifts[3] = {0, 2, 4};
  for (int32_t corner = 0; corner < 12; ++corner) {
    SCOPED_TRACE(corner);
    const auto& tri = sign.triangles[static_cast<size_t>(corner / 3)];
    const int32_t v = tri[static_cast<size_t>(1 + corner % 3)];
    const auto& c = sign.st[static_cast<size_t>(v)];
    const bool right = c[0] != 0 && tri[0] == 0;
    EXPECT_TRUE(Near(At(mesh, corner, o3::kLayoutU), (static_cast<float>(c[1]) + (right ? 3.0f : 0.0f)) / 6.0f));
    EXPECT_TRUE(Near(At(mesh, corner, o3::kLayoutV), static_cast<float>(c[2]) / 2.0f));
    for (int32_t k = 0; k < 3; ++k) {
      // The header's scale and translation; the file's z is the engine's y.
      const auto& p = sign.frames[k == 0 ? 0 : 1][k == 0 ? 0 : static_cast<size_t>(k - 1)][static_cast<size_t>(v)];
      const V3 expected{1 + 0.5f * p[0], 3 + 0.5f * p[2], 2 + 0.5f * p[1]};
      EXPECT_TRUE(Near(Position(KeyMesh(mesh, k), corner), expected)) << k;
      EXPECT_TRUE(Near(Position(KeyMesh(mesh, k), corner).y - Position(mesh, corner).y, 0.5f * lifts[k]));
    }
  }
  // The front's first triangle faces -z: clockwise there, as the engine draws front faces.
  const V3 a = Position(mesh, 0), b = Position(mesh, 1), c = Position(mesh, 2);
  EXPECT_LT((b.x - a.x) * (c.y - a.y) - (b.y - a.y) * (c.x - a.x), 0.0f);

  // Every shorter file is refused, without a crash.
  for (size_t length = 0; length < file.size(); ++length) {
    EXPECT_FALSE(ConvertMDL(Bytes(file.begin(), file.begin() + static_cast<std::ptrdiff_t>(length)))) << length;
  }
}

TEST(ConverterMDL, EveryBodyPartAndTheTextureFile) {
  const Bytes dressed = Model("dressed.mdl"), scientist = Model("scientist.mdl"), textures = Model("scientistT.mdl");
  const Bytes broken(textures.begin(), textures.begin() + 300);
  struct PartsCase {
    const char* what;
    const Bytes* model;
    const Bytes* textureFile;
    const char* texture;
  };
  const PartsCase cases[] = {
      {"textures in the model", &dressed, nullptr, "texture0.bmp"},
      {"textures in the texture file", &scientist, &textures, "texture0.bmp"},
      {"no texture file", &scientist, nullptr, ""},
      {"a texture file cut short", &scientist, &broken, ""},
  };
  for (const PartsCase& c : cases) {
    SCOPED_TRACE(c.what);
    const Bytes empty;
    const Bytes& t = c.textureFile ? *c.textureFile : empty;
    std::unique_ptr<o3::ObjectRecord> object = Decoded(
        [&](const uint8_t** o, int32_t* n) {
          return cv::ConvertMDLMemory(c.model->data(), c.model->size(), o, n, t.data(), t.size());
        },
        cv::ReleaseMDLConversion);
    ASSERT_TRUE(object);
    const std::vector<o3::FrameRecord*> chain = Chain(*object);
    ASSERT_EQ(chain.size(), 4u);
    const int32_t vertices[4] = {5, 4, 4, 4};
    for (size_t k = 0; k < 4; ++k) {
      ASSERT_TRUE(chain[k]->mesh);
      EXPECT_EQ(chain[k]->mesh->vertexCount, vertices[k]) << k;
      EXPECT_EQ(Texture(chain[k]->mesh), c.texture) << k;
      for (int32_t v = 0; v < chain[k]->mesh->vertexCount; ++v) EXPECT_LT(Position(chain[k]->mesh, v).x, 10.0f);
    }
    // Posed by their bones at time 0: the root stands at file (1, 0, 0), its
    // child 1 along the file's y from it. The first head's corner (-0.2, 1.2, 0)
    // on the child, the hand's (2, 0, 0) on the root.
    EXPECT_TRUE(Near(Position(chain[2]->mesh, 0), {0.8f, 0, 2.2f}));
    EXPECT_TRUE(Near(Position(chain[3]->mesh, 0), {3, 0, 0}));
    // One bone number per vertex of every part, in order.
    ASSERT_TRUE(object->animation && object->animation->firstTrack);
    EXPECT_EQ(object->animation->firstTrack->vertexMatrixIndices.size(), 17u);
  }
  EXPECT_EQ(cv::MDLTextureFileNames("models\\scientist.MDL"),
            (std::vector<std::string>{"models\\scientistT.MDL", "models\\scientistt.MDL"}));
  EXPECT_TRUE(cv::MDLTextureFileNames("models.v2\\scientist").empty());
}

// ---- Refused files ----

// The three parts of one malformed MD3 input: three u32 sizes, then the parts.
bool SplitMD3(const Bytes& input, Bytes parts[3]) {
  if (input.size() < 12) return false;
  uint32_t sizes[3];
  std::memcpy(sizes, input.data(), 12);
  size_t at = 12;
  for (int k = 0; k < 3; ++k) {
    if (sizes[k] > input.size() - at) return false;
    parts[k].assign(input.begin() + static_cast<long>(at), input.begin() + static_cast<long>(at + sizes[k]));
    at += sizes[k];
  }
  return true;
}

TEST(MalformedModels, EverySampleIsRefused) {
  struct FormatCase {
    const char* folder;
    std::function<bool(const Bytes&)> converts;
  };
  const FormatCase formats[] = {
      {"3ds", [](const Bytes& b) { return Convert3DS(b) != nullptr; }},
      {"md2", [](const Bytes& b) { return ConvertMD2(b) != nullptr; }},
      {"mdl", [](const Bytes& b) { return ConvertMDL(b) != nullptr; }},
      {"md3",
       [](const Bytes& b) {
         Bytes parts[3];
         EXPECT_TRUE(SplitMD3(b, parts));
         return ConvertMD3(parts[0], parts[1], parts[2]) != nullptr;
       }},
  };
  for (const FormatCase& f : formats) {
    size_t samples = 0;
    for (const auto& sample : fs::directory_iterator(Source() / "tests/malformed" / f.folder)) {
      SCOPED_TRACE(sample.path().string());
      EXPECT_FALSE(f.converts(ReadHost(sample.path())));
      ++samples;
    }
    EXPECT_GT(samples, 0u) << f.folder;
  }
}

// ---- Through the loader ----

std::set<std::string> OverlayFiles() {
  std::set<std::string> files;
  const fs::path root = platform::fs::OverlayFolder();
  std::error_code error;
  if (!fs::exists(root, error)) return files;
  for (const auto& entry : fs::recursive_directory_iterator(root)) {
    if (entry.is_regular_file()) files.insert(fs::relative(entry.path(), root).string());
  }
  return files;
}

std::vector<std::string>& AskedImages() {
  static std::vector<std::string> asked;
  return asked;
}
// Records each texture asked for, and whether the file was there when asked.
int32_t RecordImage(const char* file, int32_t) {
  AskedImages().push_back(std::string(file) + (platform::fs::IsFile(file) ? "" : " (missing)"));
  return 0;
}

// Records each texture handed over in memory; the bytes must be a picture.
int32_t RecordImageBytes(const char* file, const uint8_t* data, size_t size, int32_t) {
  const bool picture = size > 2 && data[0] == 'B' && data[1] == 'M';
  AskedImages().push_back(std::string(file) + (picture ? " (in memory)" : " (no picture)"));
  return 0;
}

// Takes each picture handed over in memory, by the number each name gets.
int32_t TakeImageBytes(const char* file, const uint8_t* data, size_t size, int32_t divisor) {
  RecordImageBytes(file, data, size, divisor);
  return AskedImages().back().find("(in memory)") != std::string::npos ? -static_cast<int32_t>(AskedImages().size())
                                                                        : 0;
}

class ConvertedLoads : public objtest::ObjectModule {
 protected:
  void SetUp() override {
    ObjectModule::SetUp();
    cv::InstallConverters();
    for (const char* name : {"box.3ds", "nested.3ds", "tank.md2", "bare.md2", "crate.mdl", "elsewhere.mdl",
                             "scientist.mdl", "scientistT.mdl", "bare.mdl", "soldier/lower.md3",
                             "soldier/upper.md3", "soldier/head.md3", "player/lower.md3", "player/upper.md3",
                             "player/head.md3", "player/grunt.tga"}) {
      std::string game = std::string("models\\") + name;
      std::replace(game.begin(), game.end(), '/', '\\');
      ASSERT_TRUE(platform::fs::ReplaceWriteBytes(game, Model(name)));
    }
    platform::SetDataErrorCapture([this](const platform::DataError& e) { reports_.push_back(e.key); });
  }
  void TearDown() override {
    platform::SetDataErrorCapture(nullptr);
    ObjectModule::TearDown();
  }
  std::vector<std::string> reports_;  // the texture names reported missing
};

// Players' skins as skin packs write them name pictures by their whole
// path, often in another player's folder: where that file is there (or the
// same picture in another format), the surface takes it before a picture of
// that name beside the model, and the loader finds it; where it is not, or
// the path leads outside the game's folders, the picture of that name beside
// the model is taken, as without a folder.
TEST_F(ConvertedLoads, SkinPathsInOtherPlayersFoldersAreFoundWhole) {
  links_.image.LoadOrFindImageEx = &RecordImage;
  for (const char* picture : {"models\\players\\other\\red_legs.tga", "models\\players\\other\\red_body.jpg",
                              "models\\player\\blue.tga", "models\\player\\red_legs.tga"}) {
    ASSERT_TRUE(platform::fs::ReplaceWriteBytes(picture, Model("player/grunt.tga")));
  }
  struct PathCase {
    const char* what;
    std::string lower, upper;  // the parts' skin files
    const char* textures[3];
  };
  const PathCase cases[] = {
      {"another player's pictures, one in another format",
       "l_legs,models/players/other/red_legs.tga\n", "u_torso,models\\players\\other\\red_body.tga\n",
       {"models/players/other/red_legs.tga", "models\\players\\other\\red_body.jpg",
        "models\\players\\other\\red_body.jpg"}},
      {"a folder without the picture", "l_legs,models/players/other/blue.tga\n", "",
       {"models\\player/blue.tga", "models\\player/grunt.tga", "models\\player/grunt.tga"}},
      {"a path that leads outside", "l_legs,models/../../players/other/red_legs.tga\n", "",
       {"models\\player/red_legs.tga", "models\\player/grunt.tga", "models\\player/grunt.tga"}},
  };
  int32_t number = 1;
  for (const PathCase& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_TRUE(platform::fs::ReplaceWriteBytes("models\\player\\lower_default.skin", Bytes(c.lower.begin(), c.lower.end())));
    ASSERT_TRUE(platform::fs::ReplaceWriteBytes("models\\player\\upper_default.skin", Bytes(c.upper.begin(), c.upper.end())));
    std::unique_ptr<o3::ObjectRecord> object;
    ASSERT_TRUE(cv::ConvertMD3Record("models\\player.md3", object));
    const std::vector<o3::FrameRecord*> chain = Chain(*object);
    ASSERT_EQ(chain.size(), 4u);
    for (size_t k = 0; k < 3; ++k) EXPECT_EQ(Texture(chain[k]->mesh), c.textures[k]) << k;
    // The object library loads the picture the legs name from where it lies.
    ClearError();
    AskedImages().clear();
    o3::LoadObject("models\\player.md3", number);
    ASSERT_EQ(Error(), 0);
    EXPECT_NE(std::find(AskedImages().begin(), AskedImages().end(), c.textures[0]), AskedImages().end())
        << testing::PrintToString(AskedImages());
    ++number;
  }
}

// Loads only pictures that are there: each file asked for gets its own
// number (below zero, as the image library numbers them), so a stage's image
// tells which file it came from.
std::vector<std::string>& LoadedPictures() {
  static std::vector<std::string> loaded;
  return loaded;
}
int32_t LoadPictureThatIsThere(const char* file, int32_t) {
  if (!platform::fs::IsFile(file)) return 0;
  LoadedPictures().push_back(file);
  return -static_cast<int32_t>(LoadedPictures().size());
}

// Two pictures of one name: one in another player's folder, which the
// texture's whole path names, and one beside the model. The whole path wins
// where it is a path inside the game's folders and the picture is there;
// else the one beside the model is taken, also over a picture of that name
// at the top of the game's folders.
TEST_F(ConvertedLoads, AWholeTexturePathIsLookedUpBeforeTheNameBesideTheModel) {
  links_.image.LoadOrFindImageEx = &LoadPictureThatIsThere;
  for (const char* picture : {"models\\players\\other\\red_legs.tga", "models\\player\\red_legs.tga", "red_legs.tga"})
    ASSERT_TRUE(platform::fs::ReplaceWriteBytes(picture, Model("player/grunt.tga")));
  struct NameCase {
    const char* name;
    const char* loaded;
  };
  const NameCase cases[] = {
      {"models/players/other/red_legs.tga", "models/players/other/red_legs.tga"},
      {"models\\players\\other\\red_legs.tga", "models\\players\\other\\red_legs.tga"},
      {"models/players/gone/red_legs.tga", "models\\player\\red_legs.tga"},
      {"models/../players/other/red_legs.tga", "models\\player\\red_legs.tga"},
      {"red_legs.tga", "models\\player\\red_legs.tga"},
  };
  for (const NameCase& c : cases) {
    SCOPED_TRACE(c.name);
    LoadedPictures().clear();
    const int32_t image = o3::LoadMeshTextureFile(c.name, "models\\player\\", 0);
    ASSERT_EQ(LoadedPictures().size(), 1u);
    EXPECT_EQ(image, -1);
    EXPECT_EQ(LoadedPictures()[0], c.loaded);
  }

  // The whole load: the player's legs name the other player's picture, and draw with it.
  const std::string skin = "l_legs,models/players/other/red_legs.tga\n";
  ASSERT_TRUE(platform::fs::ReplaceWriteBytes("models\\player\\lower_default.skin", Bytes(skin.begin(), skin.end())));
  LoadedPictures().clear();
  ClearError();
  o3::LoadObject("models\\player.md3", 3);
  ASSERT_EQ(Error(), 0);
  o3::ObjectRecord* object = o3::FindObjectRecord(3);
  ASSERT_NE(object, nullptr);
  const std::vector<o3::FrameRecord*> chain = Chain(*object);
  ASSERT_FALSE(chain.empty());
  ASSERT_TRUE(chain[0]->mesh && !chain[0]->mesh->stages.empty());
  const int32_t legs = chain[0]->mesh->stages[0].imageNumber;
  ASSERT_LT(legs, 0);
  ASSERT_LE(static_cast<size_t>(-legs), LoadedPictures().size());
  EXPECT_EQ(LoadedPictures()[static_cast<size_t>(-legs) - 1], "models/players/other/red_legs.tga");
}

TEST_F(ConvertedLoads, EachFormatLoadsAndLeavesTheOverlayAsItWas) {
  links_.image.LoadOrFindImageEx = &RecordImage;
  links_.image.LoadOrFindImageFromBytes = &RecordImageBytes;
  o3::MakeTempFolder();
  struct LoadCase {
    const char* file;
    int32_t error;
    size_t meshes;
  };
  const LoadCase cases[] = {
      {"models\\box.3ds", 0, 2},          {"models\\nested.3ds", 0, 2},
      {"models\\tank.md2", 0, 1},         {"models\\soldier.md3", 0, 4},
      {"models\\crate.mdl", 0, 2},        {"models\\elsewhere.mdl", 0, 2},
      {"models\\scientist.mdl", 0, 4},    {"models\\bare.mdl", 0, 4},
      {"models\\player.md3", 0, 3},
      {"models\\missing.md3", o3::kErrorFileMissing, 0},
      {"models\\missing.mdl", o3::kErrorFileMissing, 0},
  };
  int32_t number = 1;
  for (const LoadCase& c : cases) {
    SCOPED_TRACE(c.file);
    const std::set<std::string> before = OverlayFiles();
    ClearError();
    AskedImages().clear();
    o3::LoadObject(c.file, number);
    EXPECT_EQ(Error(), c.error);
    EXPECT_EQ(OverlayFiles(), before);
    o3::ObjectRecord* object = o3::FindObjectRecord(number);
    if (c.error != 0) {
      EXPECT_EQ(object, nullptr);
      continue;
    }
    ASSERT_TRUE(object);
    EXPECT_EQ(object->meshes.size(), c.meshes);
    ++number;
  }
  // The MDL's textures (its own, or those of its texture file) were handed to
  // the image library in memory, as bitmaps under a folder name of their own
  // that was never made on disk. Without the texture file the model is
  // untextured and nothing is asked for.
  struct TextureCase {
    const char* file;
    int32_t object;
    bool textured;
  };
  for (const TextureCase& c : {TextureCase{"models\\crate.mdl", 50, true}, TextureCase{"models\\scientist.mdl", 51, true},
                               TextureCase{"models\\bare.mdl", 52, false}}) {
    SCOPED_TRACE(c.file);
    ClearError();
    AskedImages().clear();
    o3::LoadObject(c.file, c.object);
    ASSERT_EQ(Error(), 0);
    if (!c.textured) {
      EXPECT_TRUE(AskedImages().empty());
      EXPECT_EQ(cv::MDLTextureFolder(), "");  // no folder was made
      continue;
    }
    ASSERT_FALSE(cv::MDLTextureFolder().empty());
    EXPECT_FALSE(platform::fs::Exists(cv::MDLTextureFolder()));
    ASSERT_FALSE(AskedImages().empty());
    EXPECT_NE(AskedImages().front().find("mdl"), std::string::npos) << AskedImages().front();
    EXPECT_NE(AskedImages().front().find("(in memory)"), std::string::npos) << AskedImages().front();
    for (const std::string& asked : AskedImages()) EXPECT_NE(asked.find("texture"), std::string::npos) << asked;
  }
  links_.image.LoadOrFindImageEx = nullptr;
  links_.image.LoadOrFindImageFromBytes = nullptr;
}

// A studio model's skins are made once: loaded again, by the same path or
// another, the model hands over the same bitmaps under the same folder and
// names, which the image library finds by name among its pictures; a model
// whose skins differ (another model, or the same file with a texel changed)
// gets a folder of its own, never another model's pictures.
TEST_F(ConvertedLoads, StudioSkinsAreMadeOnceAndKeptByWhatTheyHold) {
  Bytes changed = Model("crate.mdl");
  int32_t table, data;
  std::memcpy(&table, changed.data() + 184, 4);
  std::memcpy(&data, changed.data() + table + 76, 4);
  changed[static_cast<size_t>(data)] ^= 1;  // the first texel of the first skin
  ASSERT_TRUE(platform::fs::ReplaceWriteBytes("models\\again.mdl", Model("crate.mdl")));
  ASSERT_TRUE(platform::fs::ReplaceWriteBytes("models\\changed.mdl", changed));
  ASSERT_TRUE(platform::fs::ReplaceWriteBytes("models\\standing.mdl", Model("standing.mdl")));
  // The folder and the bitmaps each load hands over.
  struct Handed {
    std::string folder;
    std::map<std::string, Bytes> bitmaps;
  };
  auto load = [](const char* path) {
    std::unique_ptr<o3::ObjectRecord> record;
    EXPECT_TRUE(o3::LoadObjectFile(path, record)) << path;
    Handed h{cv::MDLTextureFolder(), {}};
    for (const std::string name : {"texture0.bmp", "texture1.bmp", "texture2.bmp", "texture3.bmp"}) {
      if (const o3::ConvertedTexture* t = o3::FindConvertedTexture(h.folder + name)) h.bitmaps[name] = t->bytes;
    }
    o3::RemoveConvertedTextures();
    return h;
  };
  const Handed first = load("models\\crate.mdl");
  ASSERT_FALSE(first.folder.empty());
  ASSERT_EQ(first.bitmaps.size(), 4u);
  for (const char* path : {"models\\crate.mdl", "models\\again.mdl"}) {
    SCOPED_TRACE(path);
    const Handed again = load(path);
    EXPECT_EQ(again.folder, first.folder);
    EXPECT_EQ(again.bitmaps, first.bitmaps);
  }
  std::set<std::string> folders = {first.folder};
  for (const char* path : {"models\\changed.mdl", "models\\standing.mdl"}) {
    SCOPED_TRACE(path);
    const Handed other = load(path);
    EXPECT_TRUE(folders.insert(other.folder).second) << other.folder;
    EXPECT_FALSE(other.bitmaps.empty());
  }
  // The changed skin's picture differs from the first; its other skins are the same pictures.
  const Handed changedAgain = load("models\\changed.mdl");
  EXPECT_NE(changedAgain.bitmaps.at("texture0.bmp"), first.bitmaps.at("texture0.bmp"));
  EXPECT_EQ(changedAgain.bitmaps.at("texture1.bmp"), first.bitmaps.at("texture1.bmp"));
}

// Only the images that exist are found, by the number each name gets.
int32_t FindExistingImage(const char* file, int32_t) {
  AskedImages().push_back(file);
  return platform::fs::IsFile(file) ? -static_cast<int32_t>(AskedImages().size()) : 0;
}

// A model loaded by its absolute path finds the textures beside its own
// files; textures named with folders of another machine are found by their
// file name there; a texture found nowhere leaves the model untextured and
// is reported once.
TEST_F(ConvertedLoads, TexturesBesideModelsLoadedByAbsolutePaths) {
  links_.image.LoadOrFindImageEx = &FindExistingImage;
  o3::MakeTempFolder();
  const std::optional<std::string> host = platform::fs::ResolveForRead("models");
  ASSERT_TRUE(host);
  // The MD3 model's shaders name "models/players/grunt/grunt.tga" and "C:\\quake3\\...\\grunt.tga".
  const std::string md3 = *host + "/player.md3";
  AskedImages().clear();
  ClearError();
  o3::LoadObject(md3.c_str(), 1);
  ASSERT_EQ(Error(), 0);
  o3::ObjectRecord* player = o3::FindObjectRecord(1);
  ASSERT_TRUE(player);
  ASSERT_EQ(player->meshes.size(), 3u);
  for (const o3::MeshRecord* mesh : player->meshes) {
    EXPECT_LT(mesh->stages[0].imageNumber, 0) << mesh->stages[0].textureFileName;
  }
  ASSERT_FALSE(AskedImages().empty());
  EXPECT_EQ(AskedImages().front(), *host + "/player/grunt.tga");
  EXPECT_TRUE(reports_.empty());

  // A 3DS model as its editor writes it: the material's map names the
  // editor's own folder ("C:\\3DSMAX\\MAPS\\CRATE.BMP"), the picture lies beside the model.
  ASSERT_TRUE(platform::fs::ReplaceWriteBytes("models\\elsewhere\\crate.3ds", Model("crate.3ds")));
  ASSERT_TRUE(platform::fs::ReplaceWriteBytes("models\\elsewhere\\CRATE.BMP", Model("tank.bmp")));
  const std::string tds = *host + "/elsewhere/crate.3ds";
  for (int32_t object : {2, 3}) {
    AskedImages().clear();
    ClearError();
    o3::LoadObject(tds.c_str(), object);
    ASSERT_EQ(Error(), 0);
    ASSERT_TRUE(o3::FindObjectRecord(object));
    EXPECT_EQ(AskedImages(), (std::vector<std::string>{*host + "/elsewhere/CRATE.BMP"}));
  }
  EXPECT_TRUE(reports_.empty());
  // The same file without the picture: untextured and reported once, however often it loads.
  ASSERT_TRUE(platform::fs::DeleteFile("models\\elsewhere\\CRATE.BMP"));
  for (int32_t object : {4, 5}) {
    AskedImages().clear();
    ClearError();
    o3::LoadObject(tds.c_str(), object);
    ASSERT_EQ(Error(), 0);
    ASSERT_TRUE(o3::FindObjectRecord(object));
    // Never the path as the file wrote it.
    for (const std::string& asked : AskedImages()) EXPECT_EQ(asked.find("3DSMAX"), std::string::npos) << asked;
  }
  EXPECT_EQ(reports_, (std::vector<std::string>{"CRATE.BMP"}));
  links_.image.LoadOrFindImageEx = nullptr;
}

// A model loaded again and again by its absolute path finds its picture as
// its folder changes, while the searches of that folder are kept between
// loads (their clock set long after the folder's last change): a picture
// made, renamed in another case or removed by hand is seen at the next load.
TEST_F(ConvertedLoads, PicturesBesideModelsLoadedByAbsolutePathsFollowTheirFolder) {
  links_.image.LoadOrFindImageEx = &FindExistingImage;
  o3::MakeTempFolder();
  platform::fs::SetDataSearchClock([] { return int64_t{4} << 40; });
  ASSERT_TRUE(platform::fs::ReplaceWriteBytes("models\\kept\\crate.3ds", Model("crate.3ds")));
  const std::string folder = platform::fs::ResolveForRead("models\\kept").value_or("");
  ASSERT_FALSE(folder.empty());
  // The material names "C:\\3DSMAX\\MAPS\\CRATE.BMP": found by its file name beside the model.
  struct Step {
    const char* change;
    std::string texture;  // the picture the mesh got, "" for none
  };
  const Step steps[] = {
      {"", ""},
      {"", ""},
      {"the picture made in another case", folder + "/crate.bmp"},
      {"", folder + "/crate.bmp"},
      {"the picture renamed", folder + "/Crate.Bmp"},
      {"the picture removed", ""},
      {"", ""},
  };
  const Bytes picture = Model("tank.bmp");
  int32_t object = 1;
  for (const Step& s : steps) {
    SCOPED_TRACE(s.change);
    const std::string change = s.change;
    if (!change.empty()) {
      // A change after a search gets later times than the search saw.
      timespec start, now;
      ::clock_gettime(CLOCK_REALTIME_COARSE, &start);
      do ::clock_gettime(CLOCK_REALTIME_COARSE, &now);
      while (now.tv_sec == start.tv_sec && now.tv_nsec == start.tv_nsec);
    }
    if (change == "the picture made in another case") {
      std::ofstream(folder + "/crate.bmp", std::ios::binary)
          .write(reinterpret_cast<const char*>(picture.data()), static_cast<std::streamsize>(picture.size()));
    }
    if (change == "the picture renamed") std::filesystem::rename(folder + "/crate.bmp", folder + "/Crate.Bmp");
    if (change == "the picture removed") std::filesystem::remove(folder + "/Crate.Bmp");
    AskedImages().clear();
    ClearError();
    o3::LoadObject((folder + "/crate.3ds").c_str(), object);
    ASSERT_EQ(Error(), 0);
    const o3::ObjectRecord* crate = o3::FindObjectRecord(object++);
    ASSERT_TRUE(crate);
    std::string texture;
    for (const o3::MeshRecord* mesh : crate->meshes) {
      const int32_t image = mesh->stages.empty() ? 0 : mesh->stages[0].imageNumber;
      if (image < 0 && static_cast<size_t>(-image) <= AskedImages().size()) texture = AskedImages()[-image - 1];
    }
    EXPECT_EQ(texture, s.texture);
  }
  platform::fs::SetDataSearchClock(nullptr);
  links_.image.LoadOrFindImageEx = nullptr;
}

// Quake tools name a model's picture ".pcx" or ".tga", or give a shader
// name without any extension; a modder keeps a picture of that name in a
// format the game reads beside the model, and that picture is the model's.
// X exporters write folders with doubled backslashes and capitals.
TEST_F(ConvertedLoads, PicturesBesideTheModelInTheFormatThatIsThere) {
  links_.image.LoadOrFindImageEx = &FindExistingImage;
  o3::MakeTempFolder();
  const Bytes picture = Model("tank.bmp");
  int32_t number = 1;
  // Loads the model by its game path and gives the texture names of its
  // meshes; every mesh's picture must be found. Loaded again by its absolute
  // path, every picture must be found as well: beside the model the name
  // matches files that differ in case only, as game paths do.
  auto loadOnce = [&](const std::string& model) {
    std::vector<std::string> names;
    ClearError();
    reports_.clear();
    o3::LoadObject(model.c_str(), number);
    EXPECT_EQ(Error(), 0);
    o3::ObjectRecord* object = o3::FindObjectRecord(number++);
    if (!object) return names;
    for (const o3::MeshRecord* mesh : object->meshes) {
      names.emplace_back(mesh->stages[0].textureFileName);
      EXPECT_LT(mesh->stages[0].imageNumber, 0) << names.back();
    }
    EXPECT_TRUE(reports_.empty());
    return names;
  };
  auto load = [&](const std::string& model) {
    const std::vector<std::string> names = loadOnce(model);
    std::string folder = model.substr(0, model.find_last_of('\\'));
    const std::optional<std::string> host = platform::fs::ResolveForRead(folder);
    EXPECT_TRUE(host);
    if (host) {
      SCOPED_TRACE("by its absolute path");
      loadOnce(*host + "/" + model.substr(folder.size() + 1));
    }
    return names;
  };

  struct Md2Case {
    const char* skin;
    const char* picture;  // the one file beside the model
    const char* texture;
  };
  const Md2Case md2Cases[] = {
      {"models/tank/tank.pcx", "tank.png", "tank.png"},
      {"models/tank/tank.pcx", "TANK.JPG", "tank.jpg"},
      {"models/tank/tank.pcx", "tank.bmp", "tank.bmp"},
      {"tank.pcx", "tank.tga", "tank.tga"},
      {"models/tank/tank.pcx", "tank.pcx", "tank.pcx"},
  };
  const Bytes tank = Model("tank.md2");
  int32_t skinAt;
  std::memcpy(&skinAt, tank.data() + 44, 4);
  int32_t folder = 0;
  for (const Md2Case& c : md2Cases) {
    SCOPED_TRACE(std::string(c.skin) + " beside " + c.picture);
    const std::string base = "models\\md2_" + std::to_string(folder++) + "\\";
    Bytes file = tank;
    std::memset(file.data() + skinAt, 0, 64);
    std::memcpy(file.data() + skinAt, c.skin, std::strlen(c.skin));
    ASSERT_TRUE(platform::fs::ReplaceWriteBytes(base + "tank.md2", file));
    ASSERT_TRUE(platform::fs::ReplaceWriteBytes(base + c.picture, picture));
    EXPECT_EQ(load(base + "tank.md2"), std::vector<std::string>{c.texture});
  }

  // The player's lower part names "models/players/grunt/grunt.tga", its upper
  // part a Windows path of the same picture, its head none (the last one used).
  struct Md3Case {
    const char* what;
    Bytes shader;  // the lower part's shader field (64 bytes)
    const char* picture;
    const char* texture;
  };
  auto field = [](const std::string& text) {
    Bytes b(64, 0);
    std::memcpy(b.data(), text.data(), std::min<size_t>(64, text.size()));
    return b;
  };
  const Md3Case md3Cases[] = {
      {"a .tga name, a .jpg beside", field("models/players/grunt/grunt.tga"), "grunt.jpg", "grunt.jpg"},
      {"no extension, a .tga beside", field("models/players/grunt/grunt"), "grunt.tga", "grunt.tga"},
      {"no extension, a .png beside", field("models/players/grunt/grunt"), "Grunt.png", "grunt.png"},
      {"what the tool's buffer held after the zero", field(std::string("models/players/grunt/grunt.tga\0.old/x", 38)),
       "grunt.tga", "grunt.tga"},
  };
  const std::string oldShader = "models/players/grunt/grunt.tga";
  for (const Md3Case& c : md3Cases) {
    SCOPED_TRACE(c.what);
    const std::string base = "models\\md3_" + std::to_string(folder++);
    for (const char* part : {"lower", "upper", "head"}) {
      Bytes bytes = Model(std::string("player/") + part + ".md3");
      auto at = std::search(bytes.begin(), bytes.end(), oldShader.begin(), oldShader.end());
      if (at != bytes.end()) std::copy(c.shader.begin(), c.shader.end(), at);
      ASSERT_TRUE(platform::fs::ReplaceWriteBytes(base + "\\" + part + ".md3", bytes));
    }
    ASSERT_TRUE(platform::fs::ReplaceWriteBytes(base + "\\" + c.picture, picture));
    const std::vector<std::string> names = load(base + ".md3");
    ASSERT_EQ(names.size(), 3u);
    for (const std::string& name : names) EXPECT_EQ(name, base + "/" + c.texture);
  }
  {
    // A shader named in other capitals than its picture ("redArmor" for "redarmor.tga"), and
    // the upper part's Windows path ("...\\grunt.tga") for "GRUNT.TGA".
    SCOPED_TRACE("shaders in other capitals");
    const std::string base = "models\\md3_" + std::to_string(folder++);
    for (const char* part : {"lower", "upper", "head"}) {
      Bytes bytes = Model(std::string("player/") + part + ".md3");
      const Bytes shader = field("models/players/grunt/redArmor");
      auto at = std::search(bytes.begin(), bytes.end(), oldShader.begin(), oldShader.end());
      if (at != bytes.end()) std::copy(shader.begin(), shader.end(), at);
      ASSERT_TRUE(platform::fs::ReplaceWriteBytes(base + "\\" + part + ".md3", bytes));
    }
    ASSERT_TRUE(platform::fs::ReplaceWriteBytes(base + "\\redarmor.tga", picture));
    ASSERT_TRUE(platform::fs::ReplaceWriteBytes(base + "\\GRUNT.TGA", picture));
    EXPECT_EQ(load(base + ".md3"), (std::vector<std::string>{base + "/redArmor.tga", base + "/grunt.tga",
                                                              base + "/grunt.tga"}));
  }
  {
    // A skin file beside the upper part names the torso's picture.
    SCOPED_TRACE("a skin file beside the parts");
    const std::string base = "models\\md3_" + std::to_string(folder++);
    for (const char* part : {"lower", "upper", "head"})
      ASSERT_TRUE(platform::fs::ReplaceWriteBytes(base + "\\" + part + ".md3", Model(std::string("player/") + part + ".md3")));
    const std::string skin = "tag_head,\r\nu_torso,models/players/grunt/blue.tga\r\n";
    ASSERT_TRUE(platform::fs::ReplaceWriteBytes(base + "\\upper_default.skin", Bytes(skin.begin(), skin.end())));
    ASSERT_TRUE(platform::fs::ReplaceWriteBytes(base + "\\grunt.tga", picture));
    ASSERT_TRUE(platform::fs::ReplaceWriteBytes(base + "\\blue.tga", picture));
    EXPECT_EQ(load(base + ".md3"), (std::vector<std::string>{base + "/grunt.tga", base + "/blue.tga",
                                                              base + "/blue.tga"}));
  }

  // An exported X model whose texture lies in a folder beside it, in other capitals.
  ASSERT_TRUE(platform::fs::ReplaceWriteBytes("models\\exported\\quad.x",
                                              Bytes(kExportedQuad, kExportedQuad + std::strlen(kExportedQuad))));
  ASSERT_TRUE(platform::fs::ReplaceWriteBytes("models\\exported\\textures\\crate.bmp", picture));
  EXPECT_EQ(load("models\\exported\\quad.x"), std::vector<std::string>{"Textures\\\\CRATE.BMP"});
  links_.image.LoadOrFindImageEx = nullptr;
}

// A Quake alias model loads by its ".mdl" name: its first skin, coloured by
// the palette beside it, is its texture; without a palette the skin is grey
// and the missing palette is reported.
TEST_F(ConvertedLoads, QuakeAliasModelsAndTheirPalette) {
  links_.image.LoadOrFindImageEx = &FindExistingImage;
  links_.image.LoadOrFindImageFromBytes = &TakeImageBytes;
  o3::MakeTempFolder();
  const Bytes sign = AliasSign().Write();
  ASSERT_TRUE(platform::fs::ReplaceWriteBytes("models\\quake\\sign.mdl", sign));
  ASSERT_TRUE(platform::fs::ReplaceWriteBytes("models\\plain\\sign.mdl", sign));
  ASSERT_TRUE(platform::fs::ReplaceWriteBytes("models\\quake\\palette.lmp", Bytes(768, 7)));
  struct PaletteCase {
    const char* model;
    std::vector<std::string> reported;
  };
  const PaletteCase cases[] = {{"models\\quake\\sign.mdl", {}}, {"models\\plain\\sign.mdl", {"palette.lmp"}}};
  int32_t number = 1;
  for (const PaletteCase& c : cases) {
    SCOPED_TRACE(c.model);
    reports_.clear();
    ClearError();
    o3::LoadObject(c.model, number);
    ASSERT_EQ(Error(), 0);
    o3::ObjectRecord* object = o3::FindObjectRecord(number++);
    ASSERT_TRUE(object && object->meshes.size() == 1u);
    EXPECT_EQ(object->meshes[0]->keyCount, 3);
    EXPECT_LT(object->meshes[0]->stages[0].imageNumber, 0);
    EXPECT_EQ(reports_, c.reported);
  }
  links_.image.LoadOrFindImageEx = nullptr;
  links_.image.LoadOrFindImageFromBytes = nullptr;
}

// The loader takes an MD3 model's record from the converter as it stands:
// the same object, byte for byte once written, as the converter's block
// decodes into, with its key frames still packed; whole players, a player
// whose skin files name its pictures, a model of one part, and a folder
// whose parts do not read.
TEST_F(ConvertedLoads, MD3RecordsEqualTheirDecodedBlocks) {
  ASSERT_TRUE(platform::fs::ReplaceWriteBytes("models\\skinned\\LOWER.md3", Model("player/lower.md3")));
  ASSERT_TRUE(platform::fs::ReplaceWriteBytes("models\\skinned\\upper.md3", Model("player/upper.md3")));
  const std::string skin = "u_torso,models/players/grunt/blue.tga\r\n";
  ASSERT_TRUE(platform::fs::ReplaceWriteBytes("models\\skinned\\Upper_Default.SKIN", Bytes(skin.begin(), skin.end())));
  ASSERT_TRUE(platform::fs::ReplaceWriteBytes("models\\skinned\\blue.png", Model("player/grunt.tga")));
  ASSERT_TRUE(platform::fs::ReplaceWriteBytes("models\\legs\\lower.md3", Model("short_tags/lower.md3")));
  ASSERT_TRUE(platform::fs::ReplaceWriteBytes("models\\broken\\upper.md3", Bytes{'I', 'D', 'P', '2'}));
  struct Case {
    const char* path;
    size_t meshes;  // 0: refused
  };
  for (const Case& c : {Case{"models\\soldier.md3", 4}, Case{"models\\player.md3", 3}, Case{"models\\skinned.md3", 2},
                        Case{"models\\legs.md3", 1}, Case{"models\\broken.md3", 0}}) {
    SCOPED_TRACE(c.path);
    std::unique_ptr<o3::ObjectRecord> record, decoded;
    const bool loaded = o3::LoadObjectFile(c.path, record);
    const bool converted = o3::ConvertModelFile(c.path, "md3", [&](const uint8_t* block, size_t size) {
      return o3::DecodeObjectFile(block, size, decoded);
    });
    ASSERT_EQ(loaded, c.meshes != 0);
    ASSERT_EQ(converted, loaded);
    if (!loaded) {
      EXPECT_FALSE(record);
      continue;
    }
    size_t meshes = 0;
    for (const o3::FrameRecord* f = record->rootFrame; f; f = f->child) {
      if (!f->mesh) continue;
      ++meshes;
      EXPECT_TRUE(f->mesh->keyPoints);
    }
    EXPECT_EQ(meshes, c.meshes);
    std::vector<uint8_t> fromRecord, fromBlock;
    ASSERT_TRUE(o3::EncodeObjectFile(*record, fromRecord));
    ASSERT_TRUE(o3::EncodeObjectFile(*decoded, fromBlock));
    EXPECT_EQ(fromRecord, fromBlock);
  }
  // The skin file's picture, found in another format and other capitals than it names.
  std::unique_ptr<o3::ObjectRecord> skinned;
  ASSERT_TRUE(o3::LoadObjectFile("models\\skinned.md3", skinned));
  const o3::MeshRecord* torso = skinned->rootFrame->child->mesh;
  ASSERT_TRUE(torso);
  EXPECT_STREQ(torso->stages[0].textureFileName, "models\\skinned/blue.png");
}

// The loader takes an MD2 model's record from the converter as it stands:
// the same object, byte for byte once written, as the converter's block
// decodes into, its key frames still packed; models whose skin lies beside
// them under another name or in other capitals, one without a skin, one in
// the game's top folder, and files that are refused.
TEST_F(ConvertedLoads, MD2RecordsEqualTheirDecodedBlocks) {
  const Bytes tank = Model("tank.md2");
  int32_t skinAt;
  std::memcpy(&skinAt, tank.data() + 44, 4);
  Bytes renamed = tank;
  std::memset(renamed.data() + skinAt, 0, 64);
  std::memcpy(renamed.data() + skinAt, "models/tank/Camo.pcx", 20);
  ASSERT_TRUE(platform::fs::ReplaceWriteBytes("models\\camo\\tank.md2", renamed));
  ASSERT_TRUE(platform::fs::ReplaceWriteBytes("models\\camo\\CAMO.png", Model("tank.bmp")));
  ASSERT_TRUE(platform::fs::ReplaceWriteBytes("top.md2", tank));
  ASSERT_TRUE(platform::fs::ReplaceWriteBytes("tank.bmp", Model("tank.bmp")));
  ASSERT_TRUE(platform::fs::ReplaceWriteBytes("models\\cut.md2", Bytes(tank.begin(), tank.end() - 9)));
  ASSERT_TRUE(platform::fs::ReplaceWriteBytes("models\\md3.md2", Model("player/head.md3")));
  struct Case {
    const char* path;
    const char* texture;  // null: refused
  };
  const Case cases[] = {{"models\\tank.md2", "tank.bmp"},    {"models\\bare.md2", ""},
                        {"models\\camo\\tank.md2", "Camo.png"}, {"top.md2", "tank.bmp"},
                        {"models\\cut.md2", nullptr},          {"models\\md3.md2", nullptr}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    std::unique_ptr<o3::ObjectRecord> record, decoded;
    const bool loaded = o3::LoadObjectFile(c.path, record);
    const bool converted = o3::ConvertModelFile(c.path, "md2", [&](const uint8_t* block, size_t size) {
      return o3::DecodeObjectFile(block, size, decoded);
    });
    ASSERT_EQ(loaded, c.texture != nullptr);
    ASSERT_EQ(converted, loaded);
    if (!loaded) {
      EXPECT_FALSE(record);
      continue;
    }
    const o3::MeshRecord* mesh = record->rootFrame->mesh;
    ASSERT_TRUE(mesh);
    EXPECT_TRUE(mesh->keyPoints);
    EXPECT_STREQ(mesh->stages[0].textureFileName, c.texture);
    std::vector<uint8_t> fromRecord, fromBlock;
    ASSERT_TRUE(o3::EncodeObjectFile(*record, fromRecord));
    ASSERT_TRUE(o3::EncodeObjectFile(*decoded, fromBlock));
    EXPECT_EQ(fromRecord, fromBlock);
  }
}

// The loader takes an MDL model's record from the converter as it stands:
// the same object, byte for byte once written, as the converter's block
// decodes into, and the same textures, each the bitmap the image library
// writes of the pixels the in-memory conversion gives; models with textures
// of their own, in a texture file, without any, a Quake alias model, and
// files that are refused.
TEST_F(ConvertedLoads, MDLRecordsEqualTheirDecodedBlocks) {
  ASSERT_TRUE(platform::fs::ReplaceWriteBytes("models\\standing.mdl", Model("standing.mdl")));
  ASSERT_TRUE(platform::fs::ReplaceWriteBytes("models\\quake\\sign.mdl", Model("quake/sign.mdl")));
  ASSERT_TRUE(platform::fs::ReplaceWriteBytes("models\\quake\\palette.lmp", Model("quake/palette.lmp")));
  const Bytes crate = Model("crate.mdl");
  ASSERT_TRUE(platform::fs::ReplaceWriteBytes("models\\cut.mdl", Bytes(crate.begin(), crate.begin() + 600)));
  ASSERT_TRUE(platform::fs::ReplaceWriteBytes("models\\md2.mdl", Model("tank.md2")));
  struct Case {
    const char* path;
    const char* file;         // the committed model (null: refused)
    const char* textureFile;  // what the loader reads beside it: its texture file or the palette
    size_t textures;
  };
  const Case cases[] = {{"models\\crate.mdl", "crate.mdl", nullptr, 4},
                        {"models\\scientist.mdl", "scientist.mdl", "scientistT.mdl", 1},
                        {"models\\bare.mdl", "bare.mdl", nullptr, 0},
                        {"models\\standing.mdl", "standing.mdl", nullptr, 1},
                        {"models\\quake\\sign.mdl", "quake/sign.mdl", "quake/palette.lmp", 1},
                        {"models\\cut.mdl", nullptr, nullptr, 0},
                        {"models\\md2.mdl", nullptr, nullptr, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    std::unique_ptr<o3::ObjectRecord> record, decoded;
    const bool loaded = o3::LoadObjectFile(c.path, record);
    ASSERT_EQ(loaded, c.file != nullptr);
    // The textures the record's conversion handed over, by name.
    std::map<std::string, Bytes> handed;
    for (const std::string name : {"texture0.bmp", "texture1.bmp", "texture2.bmp", "texture3.bmp", "texture4.bmp"}) {
      const std::string folder = o3::ObjectTextureFolder(c.path);
      if (const o3::ConvertedTexture* t = o3::FindConvertedTexture(folder + name)) handed[name] = t->bytes;
    }
    const bool converted = o3::ConvertModelFile(c.path, "mdl", [&](const uint8_t* block, size_t size) {
      return o3::DecodeObjectFile(block, size, decoded);
    });
    ASSERT_EQ(converted, loaded);
    if (!loaded) {
      EXPECT_FALSE(record);
      EXPECT_TRUE(handed.empty());
      continue;
    }
    std::vector<uint8_t> fromRecord, fromBlock;
    ASSERT_TRUE(o3::EncodeObjectFile(*record, fromRecord));
    ASSERT_TRUE(o3::EncodeObjectFile(*decoded, fromBlock));
    EXPECT_EQ(fromRecord, fromBlock);
    // The in-memory conversion's pictures (a texture file's or a palette's
    // where the model takes them), written by the image library.
    std::map<std::string, Bytes> expected;
    const Bytes model = Model(c.file);
    Bytes textureFile, palette;
    if (c.textureFile) (std::string(c.textureFile).ends_with(".lmp") ? palette : textureFile) = Model(c.textureFile);
    const uint8_t* block = nullptr;
    int32_t size = 0;
    ASSERT_TRUE(cv::ConvertMDLMemory(model.data(), model.size(), &block, &size, textureFile.data(), textureFile.size(),
                                     palette.empty() ? nullptr : palette.data()));
    for (const cv::MDLTexture& t : cv::MDLTextures()) {
      platform::image::Picture pixels;
      pixels.width = t.width;
      pixels.height = t.height;
      pixels.pixels = t.pixels;
      expected[t.fileName] = platform::image::Encode(platform::image::SaveFormat::Bmp, pixels);
    }
    cv::ReleaseMDLConversion(block);
    EXPECT_EQ(handed.size(), c.textures);
    EXPECT_EQ(handed, expected);
  }
}

// A part larger than the runs its vertex block is read from the disk in
// (a run ends inside a frame, the runs shrink to fit into the array they are
// packed in, the last records come through the blocks' buffer) loads as the same part
// converted from memory, whichever order its surface's blocks lie in (read
// at once where they lie together, apart where they do not), and one cut
// short inside its last block is refused.
TEST_F(ConvertedLoads, LargeMD3PartsReadFromTheDiskAsFromMemory) {
  Md3Surface strip;
  strip.name = "l_strip";
  strip.shaders = {"models/players/grunt/grunt.tga"};
  constexpr int32_t kVertices = 5003, kFrames = 36;
  for (int16_t f = 0; f < kFrames; ++f) {
    strip.frames.emplace_back();
    for (int32_t v = 0; v < kVertices; ++v)
      strip.frames.back().push_back({static_cast<int16_t>(v % 2000 - 1000), static_cast<int16_t>(v / 7 + f),
                                     static_cast<int16_t>((v * 37) % 911 - 64 * f)});
  }
  for (int32_t v = 0; v + 2 < kVertices; ++v) strip.triangles.push_back({v, v + 1 + v % 2, v + 2 - v % 2});
  for (int32_t v = 0; v < kVertices; ++v) strip.uv.push_back({static_cast<float>(v) / kVertices, 0.5f});
  std::vector<std::array<float, 3>> tags;
  for (int32_t f = 0; f < kFrames; ++f) tags.push_back({0, 0, static_cast<float>(f)});
  struct Case {
    const char* what;
    Md3Surface::Layout layout;
    size_t between;
  };
  const Case cases[] = {
      {"triangles, shader names, coordinates, vertices", Md3Surface::Layout::kTrianglesFirst, 0},
      {"shader names first, a few bytes between the blocks", Md3Surface::Layout::kShadersFirst, 12},
      {"the coordinates behind the vertices", Md3Surface::Layout::kCoordinatesLast, 0},
      {"the blocks far apart", Md3Surface::Layout::kTrianglesFirst, 20000},
  };
  std::vector<uint8_t> first;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    strip.layout = c.layout;
    strip.between = c.between;
    const Bytes lower = Md3Part(kFrames, tags, {strip}, 40);
    ASSERT_GT(lower.size(), 2u * 655360u);
    ASSERT_TRUE(platform::fs::ReplaceWriteBytes("models\\large\\lower.md3", lower));
    std::unique_ptr<o3::ObjectRecord> fromDisk;
    ASSERT_TRUE(o3::LoadObjectFile("models\\large.md3", fromDisk));
    const std::unique_ptr<o3::ObjectRecord> fromMemory = ConvertMD3(lower, {}, {}, "models\\large/");
    ASSERT_TRUE(fromMemory);
    std::vector<uint8_t> disk, memory;
    ASSERT_TRUE(o3::EncodeObjectFile(*fromDisk, disk));
    ASSERT_TRUE(o3::EncodeObjectFile(*fromMemory, memory));
    EXPECT_EQ(disk, memory);
    // The order of the blocks changes nothing that is loaded.
    if (first.empty()) first = disk;
    EXPECT_EQ(disk, first);

    ASSERT_TRUE(platform::fs::ReplaceWriteBytes("models\\cut\\lower.md3", Bytes(lower.begin(), lower.end() - 9)));
    std::unique_ptr<o3::ObjectRecord> cut;
    EXPECT_FALSE(o3::LoadObjectFile("models\\cut.md3", cut));
    EXPECT_FALSE(cut);
  }
}

// An MD2 model larger than the runs its frames, triangles and texture
// coordinates are read from the disk in (the last run of each is short)
// loads and converts as the same file converted from memory; one cut short
// inside its frames is refused from the disk as from memory.
TEST_F(ConvertedLoads, LargeMD2ReadFromTheDiskAsFromMemory) {
  constexpr int kVertices = 2000, kCoordinates = 17000, kTriangles = 5600, kFrames = 21;
  Md2File large;
  large.skins = {"models/large/large.pcx"};
  for (int c = 0; c < kCoordinates; ++c)
    large.st.push_back({static_cast<int16_t>(c % 64), static_cast<int16_t>(c / 64 % 32)});
  for (int t = 0; t < kTriangles; ++t) {
    const int v = t % (kVertices - 2), c = (t * 3) % (kCoordinates - 2);
    large.triangles.push_back({static_cast<uint16_t>(v), static_cast<uint16_t>(v + 1 + t % 2),
                               static_cast<uint16_t>(v + 2 - t % 2), static_cast<uint16_t>(c),
                               static_cast<uint16_t>(c + 1), static_cast<uint16_t>(c + 2)});
  }
  for (int f = 0; f < kFrames; ++f) {
    Md2File::Frame frame{{0.5f, 0.25f, 1.0f + 0.1f * static_cast<float>(f), -3.0f, 2.0f, static_cast<float>(f)}, {}};
    for (int v = 0; v < kVertices; ++v)
      frame.vertices.push_back({static_cast<uint8_t>(v % 251), static_cast<uint8_t>((v / 7 + f) % 256),
                                static_cast<uint8_t>((v * 37 + 11 * f) % 256), 0});
    large.frames.push_back(std::move(frame));
  }
  const Bytes file = large.Write();
  ASSERT_GT(file.size(), 4u * 65536u);
  ASSERT_TRUE(platform::fs::ReplaceWriteBytes("models\\large.md2", file));
  const std::unique_ptr<o3::ObjectRecord> fromMemory = ConvertMD2(file);
  ASSERT_TRUE(fromMemory);
  std::vector<uint8_t> memory;
  ASSERT_TRUE(o3::EncodeObjectFile(*fromMemory, memory));
  std::unique_ptr<o3::ObjectRecord> loaded, converted;
  ASSERT_TRUE(o3::LoadObjectFile("models\\large.md2", loaded));
  ASSERT_TRUE(o3::ConvertModelFile("models\\large.md2", "md2", [&](const uint8_t* block, size_t size) {
    return o3::DecodeObjectFile(block, size, converted);
  }));
  for (const o3::ObjectRecord* fromDisk : {loaded.get(), converted.get()}) {
    std::vector<uint8_t> disk;
    ASSERT_TRUE(o3::EncodeObjectFile(*fromDisk, disk));
    EXPECT_EQ(disk, memory);
  }

  // Cut inside frame 10: the frames come after the skins, coordinates and triangles.
  const size_t frameAt = 68 + 64 + 4 * kCoordinates + 12 * kTriangles;
  const Bytes cut(file.begin(), file.begin() + static_cast<std::ptrdiff_t>(frameAt + 10 * (40 + 4 * kVertices) + 100));
  EXPECT_FALSE(ConvertMD2(cut));
  ASSERT_TRUE(platform::fs::ReplaceWriteBytes("models\\cut-large.md2", cut));
  std::unique_ptr<o3::ObjectRecord> refused;
  EXPECT_FALSE(o3::LoadObjectFile("models\\cut-large.md2", refused));
  EXPECT_FALSE(refused);
  EXPECT_FALSE(o3::ConvertModelFile("models\\cut-large.md2", "md2", [](const uint8_t*, size_t) { return true; }));
}

// A model folder's listing answers as a look at each file would: names in
// any case, a folder of a picture's name is no picture, a name with a folder
// in it and one that reaches outside; by game path and by host path alike.
TEST_F(ConvertedLoads, ModelFolderListingsFindWhatIsThere) {
  const Bytes picture = Model("player/grunt.tga");
  ASSERT_TRUE(platform::fs::ReplaceWriteBytes("models\\listed\\Skin.TGA", picture));
  ASSERT_TRUE(platform::fs::ReplaceWriteBytes("models\\listed\\folder.png\\inside.png", picture));
  ASSERT_TRUE(platform::fs::ReplaceWriteBytes("models\\listed\\Sub\\x.tga", picture));
  const std::optional<std::string> host = platform::fs::ResolveForRead("models\\listed");
  ASSERT_TRUE(host);
  struct Case {
    const char* name;
    bool there;
  };
  const Case cases[] = {{"Skin.TGA", true},  {"skin.tga", true},    {"SKIN.tga", true},   {"skin.png", false},
                        {"folder.png", false}, {"sub/x.tga", true}, {"SUB\\X.TGA", true}, {"sub/y.tga", false},
                        {"../listed/Skin.TGA", false}, {"", false}};
  for (const std::string& folder : {std::string("models\\listed\\"), std::string("models/LISTED/"), *host + "/"}) {
    SCOPED_TRACE(folder);
    const cv::detail::FolderFiles files(folder);
    for (const Case& c : cases) {
      EXPECT_EQ(files.Has(c.name), c.there) << c.name;
      EXPECT_EQ(!o3::FileBesideModel(folder, c.name).empty(), c.there) << c.name;
    }
  }
}

TEST_F(ConvertedLoads, RefusedFilesGive7018AndLeaveNothing) {
  o3::MakeTempFolder();
  for (const char* folder : {"3ds", "md2", "mdl"}) {
    for (const auto& sample : fs::directory_iterator(Source() / "tests/malformed" / folder)) {
      SCOPED_TRACE(sample.path().string());
      const std::string game = std::string("models\\bad.") + folder;
      ASSERT_TRUE(platform::fs::ReplaceWriteBytes(game, ReadHost(sample.path())));
      const std::set<std::string> before = OverlayFiles();
      ClearError();
      o3::LoadObject(game.c_str(), 9);
      EXPECT_EQ(Error(), o3::kErrorNoFrames);
      EXPECT_EQ(o3::FindObjectRecord(9), nullptr);
      EXPECT_EQ(OverlayFiles(), before);
    }
  }
  // MD3 samples: their parts in a folder of their own.
  int32_t folder = 0;
  for (const auto& sample : fs::directory_iterator(Source() / "tests/malformed/md3")) {
    SCOPED_TRACE(sample.path().string());
    Bytes parts[3];
    ASSERT_TRUE(SplitMD3(ReadHost(sample.path()), parts));
    const std::string base = "models\\bad" + std::to_string(++folder);
    const char* names[] = {"\\lower.md3", "\\upper.md3", "\\head.md3"};
    for (int k = 0; k < 3; ++k) {
      if (!parts[k].empty()) { ASSERT_TRUE(platform::fs::ReplaceWriteBytes(base + names[k], parts[k])); }
    }
    const std::set<std::string> before = OverlayFiles();
    ClearError();
    o3::LoadObject((base + ".md3").c_str(), 9);
    EXPECT_EQ(Error(), o3::kErrorNoFrames);
    EXPECT_EQ(o3::FindObjectRecord(9), nullptr);
    EXPECT_EQ(OverlayFiles(), before);
  }
  // An MD3 folder whose parts exist but none reads.
  ASSERT_TRUE(platform::fs::ReplaceWriteBytes("models\\broken\\upper.md3", Bytes{'I', 'D', 'P', '2'}));
  ClearError();
  o3::LoadObject("models\\broken.md3", 9);
  EXPECT_EQ(Error(), o3::kErrorNoFrames);
}

}  // namespace

// The native file each conversion of the committed models gives (the
// converter's block as loaded and written again), pinned by its size and an
// FNV-1a digest (expected/blocks.txt), so that work on the readers, the
// writers, the encoder and the packed key frames cannot change a byte of
// what a conversion gives.
TEST(ConvertedBlocks, EqualTheCommittedBlocks) {
  using Run = std::function<bool(const Bytes&, const uint8_t**, int32_t*)>;
  const Run x = [](const Bytes& b, const uint8_t** o, int32_t* n) {
    return cv::ConvertXMemory(b.data(), b.size(), o, n);
  };
  const Run tds = [](const Bytes& b, const uint8_t** o, int32_t* n) {
    return cv::Convert3DSMemory(b.data(), b.size(), o, n);
  };
  const Run md2 = [](const Bytes& b, const uint8_t** o, int32_t* n) {
    return cv::ConvertMD2Memory(b.data(), b.size(), o, n);
  };
  const Run mdl = [](const Bytes& b, const uint8_t** o, int32_t* n) {
    return cv::ConvertMDLMemory(b.data(), b.size(), o, n);
  };
  struct Case {
    std::string name;
    fs::path file;
    Run run;
    void (*release)(const uint8_t*);
  };
  const fs::path xModels = Source() / "tests/engine/object3d/models";
  std::vector<Case> cases;
  for (const char* name : {"plain-text.x", "plain-binary.x", "plain-compressed.x", "scene.x", "tank-text.x",
                           "tank-binary.x", "big-text.x", "big-binary.x", "big-compressed.x", "exported-text.x",
                           "exported-binary.x"})
    cases.push_back({name, xModels / name, x, cv::ReleaseXConversion});
  for (const char* name : {"box.3ds", "nested.3ds", "crate.3ds"}) cases.push_back({name, Models() / name, tds, cv::Release3DSConversion});
  for (const char* name : {"tank.md2", "bare.md2"}) cases.push_back({name, Models() / name, md2, cv::ReleaseMD2Conversion});
  for (const char* name : {"crate.mdl", "still.mdl", "dressed.mdl"}) cases.push_back({name, Models() / name, mdl, cv::ReleaseMDLConversion});

  std::string lines;
  // The native file written from the loaded record: the converter's block
  // itself, except that packed key frames are written whole again.
  const auto digest = [&](const std::string& name, const uint8_t* block, int32_t converted) {
    std::unique_ptr<o3::ObjectRecord> object;
    std::vector<uint8_t> file;
    ASSERT_TRUE(o3::DecodeObjectFile(block, static_cast<size_t>(converted), object));
    ASSERT_TRUE(o3::EncodeObjectFile(*object, file));
    const auto size = static_cast<int32_t>(file.size());
    uint64_t h = 14695981039346656037ull;
    for (int32_t i = 0; i < size; ++i) h = (h ^ file[static_cast<size_t>(i)]) * 1099511628211ull;
    char line[160];
    std::snprintf(line, sizeof line, "%s %d %016llx\n", name.c_str(), size, static_cast<unsigned long long>(h));
    lines += line;
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Bytes file = ReadHost(c.file);
    ASSERT_FALSE(file.empty());
    const uint8_t* block = nullptr;
    int32_t size = 0;
    ASSERT_TRUE(c.run(file, &block, &size));
    digest(c.name, block, size);
    c.release(block);
  }
  for (const std::string model : {"soldier", "player"}) {
    cv::MD3Parts parts;
    const Bytes lower = Model(model + "/lower.md3"), upper = Model(model + "/upper.md3"),
                head = Model(model + "/head.md3");
    const Bytes* all[3] = {&lower, &upper, &head};
    for (int k = 0; k < 3; ++k) {
      parts.data[k] = all[k]->data();
      parts.size[k] = all[k]->size();
    }
    const uint8_t* block = nullptr;
    int32_t size = 0;
    ASSERT_TRUE(cv::ConvertMD3Memory(parts, "models/" + model + "/", &block, &size));
    digest(model + ".md3", block, size);
    cv::ReleaseMD3Conversion(block);
  }
  const fs::path expected = Source() / "tests/engine/converters/expected/blocks.txt";
  const char* update = std::getenv("VALTORIA_UPDATE_REFERENCES");
  if (update && std::string(update) == "1") std::ofstream(expected, std::ios::binary) << lines;
  const Bytes committed = ReadHost(expected);
  EXPECT_EQ(lines, std::string(committed.begin(), committed.end()));
}

// What the loader takes from the X and 3DS record routes is the object their
// blocks decode into: the same native file written from it, the same parent
// links and counts (which the file does not hold), for the committed models
// and the real files other tools wrote; a file the block route refuses gives
// no record.
TEST(ConvertedRecords, EqualTheObjectsTheirBlocksDecodeInto) {
  using FileRun = bool (*)(const char*, const uint8_t**, int32_t*);
  using RecordRun = bool (*)(const char*, std::unique_ptr<o3::ObjectRecord>&);
  struct Route {
    FileRun file;
    void (*release)(const uint8_t*);
    RecordRun record;
  };
  const Route x{cv::ConvertXFile, cv::ReleaseXConversion, cv::ConvertXRecord};
  const Route tds{cv::Convert3DSFile, cv::Release3DSConversion, cv::Convert3DSRecord};
  std::vector<std::pair<fs::path, Route>> files;
  for (const char* name : {"plain-text.x", "plain-binary.x", "plain-compressed.x", "scene.x", "tank-text.x",
                           "exported-binary.x"})
    files.push_back({Source() / "tests/engine/object3d/models" / name, x});
  for (const char* name : {"box.3ds", "nested.3ds", "crate.3ds"}) files.push_back({Models() / name, tds});
  for (const char* folder : {"/usr/share/assimp/models/3DS", "/usr/share/assimp/models/X"}) {
    if (!fs::is_directory(folder)) continue;
    for (const fs::directory_entry& e : fs::directory_iterator(folder)) {
      std::string extension = e.path().extension().string();
      for (char& c : extension) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
      if (extension == ".3ds") files.push_back({e.path(), tds});
      if (extension == ".x") files.push_back({e.path(), x});
    }
  }
  // Parent links and the counts the decoder sets from the lists it reads.
  const std::function<void(const o3::FrameRecord*, const o3::FrameRecord*, std::string&)> shape =
      [&](const o3::FrameRecord* f, const o3::FrameRecord* parent, std::string& out) {
        for (; f; f = f->sibling) {
          out += f->parent == parent ? "p" : "P!";
          if (const o3::MeshRecord* m = f->mesh) {
            out += std::to_string(m->boneCount) + "/" + std::to_string(m->Bones().size()) + "," +
                   std::to_string(m->stageCount) + "/" + std::to_string(m->stages.size()) + "," +
                   std::to_string(m->multiMaterialCount) + "/" + std::to_string(m->multiMaterials.size()) + ";";
          }
          out += "(";
          shape(f->child, f, out);
          out += ")";
        }
      };
  const auto written = [&](const o3::ObjectRecord& object, std::string& tree) {
    std::vector<uint8_t> file;
    EXPECT_TRUE(o3::EncodeObjectFile(object, file));
    shape(object.rootFrame, nullptr, tree);
    return file;
  };
  size_t converted = 0;
  for (const auto& [path, route] : files) {
    SCOPED_TRACE(path.string());
    const uint8_t* block = nullptr;
    int32_t size = 0;
    std::unique_ptr<o3::ObjectRecord> decoded;
    const bool blockMade = route.file(path.c_str(), &block, &size) &&
                           o3::DecodeObjectFile(block, static_cast<size_t>(size), decoded);
    route.release(block);
    std::unique_ptr<o3::ObjectRecord> record;
    ASSERT_EQ(route.record(path.c_str(), record), blockMade);
    if (!blockMade) {
      EXPECT_EQ(record, nullptr);
      continue;
    }
    ++converted;
    ASSERT_NE(record, nullptr);
    std::string decodedTree, recordTree;
    const std::vector<uint8_t> fromBlock = written(*decoded, decodedTree);
    EXPECT_TRUE(fromBlock == written(*record, recordTree));
    EXPECT_EQ(recordTree, decodedTree);
  }
  EXPECT_GE(converted, 9u);

  // Refused: a cut 3DS file, a missing one, an X file that holds no mesh.
  const fs::path folder = fs::path(testing::TempDir()) / "records";
  fs::create_directories(folder);
  const Bytes box = Model("box.3ds");
  std::ofstream(folder / "cut.3ds", std::ios::binary).write(reinterpret_cast<const char*>(box.data()), 40);
  std::ofstream(folder / "empty.x", std::ios::binary) << "xof 0302txt 0032\nHeader {\n1;\n0;\n1;\n}\n";
  const std::pair<fs::path, RecordRun> refused[] = {
      {folder / "cut.3ds", cv::Convert3DSRecord},
      {folder / "missing.3ds", cv::Convert3DSRecord},
      {folder / "empty.x", cv::ConvertXRecord},
  };
  for (const auto& [path, run] : refused) {
    SCOPED_TRACE(path.string());
    std::unique_ptr<o3::ObjectRecord> record = std::make_unique<o3::ObjectRecord>();
    EXPECT_FALSE(run(path.c_str(), record));
    EXPECT_EQ(record, nullptr);
  }
}

// The 3DS route's six-decimal numbers equal the full conversion's text for
// every kind of float: ties at the sixth decimal (2^-7 x 10^6 = 7812.5),
// negative zero and values that round to zero, carries into the whole part,
// the largest values of the short path and beyond it (and each side of the
// bound where its rounding changes hands), and a sweep over the
// float range by bit pattern.
TEST(Converter3DS, SixDecimalNumbersEqualTheFullConversion) {
  const auto full = [](float v) {
    char buffer[64];
    auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, v, std::chars_format::fixed, 6);
    EXPECT_EQ(ec, std::errc());
    return std::string(buffer, end);
  };
  const auto ours = [](float v) {
    char buffer[64];
    return std::string(buffer, cv::detail::FixedSix(buffer, v));
  };
  std::vector<float> values = {0.0f, -0.0f, 1.0f, -1.0f, 0.5f, 0.25f, -0.25f, 0.0078125f, -0.0078125f,
                               0.0234375f, 1.0f / 3.0f, 0.501961f, 128.0f / 255.0f, 1e-7f, -1e-7f, 4.9999e-7f,
                               5e-7f, -5e-7f, 0.9999995f, 9.9999995f, 999999.94f, 123456.789f, 8.99e9f, 9.1e9f,
                               -9.1e9f, 1e20f, 3.4028235e38f, -3.4028235e38f, 1.4e-45f, -1.4e-45f,
                               // each side of 2^52 / 10^6, where the rounding changes hands
                               4.5e9f, 4.5035e9f, 4.5036e9f, -4.5036e9f, 4.5037e9f, 4.51e9f};
  for (uint32_t bits = 0; bits < 0x7F800000u; bits += 0x000F4243u) {
    values.push_back(std::bit_cast<float>(bits));
    values.push_back(-std::bit_cast<float>(bits));
  }
  for (int k = -20000; k <= 20000; ++k) values.push_back(static_cast<float>(k) / 128.0f);  // many exact ties
  for (float v : values) EXPECT_EQ(ours(v), full(v)) << std::bit_cast<uint32_t>(v);
}

// Normals generated in place for an indexed triangle list, an unindexed strip
// or fan equal the object library's own generation on a copy: shared corners
// sum their faces in face order, a vertex no face uses (among the first four,
// which are made unit together, or after them) and a face of no area give zero, indices past the drawn faces are ignored, and a mesh with an
// index beyond its vertices is left as it was.
TEST(ConverterNormals, IndexedListsEqualTheLibrarysNormals) {
  struct Case {
    const char* what;
    std::vector<uint16_t> indices;
    int32_t faces;
    int32_t type = o3::kTriangleList;
  };
  const Case cases[] = {
      {"shared corners", {0, 1, 2, 0, 2, 3, 0, 3, 4, 4, 3, 5}, 4},
      {"an unused vertex and a flat face", {0, 1, 2, 1, 1, 1, 2, 3, 4}, 3},
      {"indices past the drawn faces", {0, 1, 2, 3, 4, 5, 5, 4, 3}, 2},
      {"an index beyond the vertices", {0, 1, 2, 0, 2, 9}, 2},
      {"vertices among the first four that no face uses", {1, 2, 4, 2, 5, 6}, 2},
      // Unindexed strips and fans over the seven vertices: the odd triangles of a strip turn.
      {"a strip", {}, 5, o3::kTriangleStrip},
      {"a strip drawing fewer triangles than it holds", {}, 2, o3::kTriangleStrip},
      {"a fan", {}, 5, o3::kTriangleFan},
  };
  const float positions[7][3] = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0.5f}, {0, 1, 0}, {-1, 0.25f, 2}, {0.3f, -2, 1}, {5, 5, 5}};
  constexpr int32_t kFormat = 0x152;  // position, normal, diffuse, one texture set
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    o3::MeshRecord mesh;
    ASSERT_TRUE(o3::SetupMeshData(&mesh, kFormat, 7, static_cast<int32_t>(c.indices.size())));
    mesh.primitiveType = c.type;
    mesh.drawVertexCount = 7;
    mesh.drawPrimitiveCount = c.faces;
    std::copy(c.indices.begin(), c.indices.end(), mesh.indices.begin());
    o3::FVFLayout l;
    ASSERT_TRUE(o3::GetFVFLayout(&mesh, &l));
    for (int v = 0; v < 7; ++v) {
      auto* out = reinterpret_cast<float*>(mesh.vertices.data() + static_cast<size_t>(v) * mesh.vertexSize);
      out[l[o3::kLayoutX]] = positions[v][0];
      out[l[o3::kLayoutY]] = positions[v][1];
      out[l[o3::kLayoutZ]] = positions[v][2];
      out[l[o3::kLayoutNX]] = 7.0f;  // stale values the generation must replace
    }
    o3::MeshRecord general;
    ASSERT_TRUE(o3::CopyMeshGeometry(&general, &mesh));
    o3::GenerateMeshNormals(&general);
    const std::vector<uint8_t> before = mesh.vertices;
    cv::detail::GenerateNormalsInPlace(&mesh);
    if (general.vertexCount != mesh.vertexCount) {
      EXPECT_EQ(mesh.vertices, before);  // refused by the library: nothing changes
      continue;
    }
    ASSERT_EQ(mesh.vertices.size(), general.vertices.size());
    EXPECT_EQ(mesh.vertices, general.vertices);
  }
}

// A mesh of `format` and `vertices` vertices drawing all of `indices` as a
// triangle list, and its layout.
bool IndexedList(o3::MeshRecord* mesh, int32_t format, int32_t vertices, const std::vector<uint16_t>& indices,
                 o3::FVFLayout* l) {
  if (!o3::SetupMeshData(mesh, format, vertices, static_cast<int32_t>(indices.size())) || !o3::GetFVFLayout(mesh, l))
    return false;
  mesh->primitiveType = o3::kTriangleList;
  mesh->drawVertexCount = vertices;
  mesh->drawPrimitiveCount = static_cast<int32_t>(indices.size() / 3);
  std::copy(indices.begin(), indices.end(), mesh->indices.begin());
  return true;
}

// The normals generated in place on `mesh` equal the library's own
// generation on a copy of it, bit for bit.
void ExpectTheLibrarysNormals(o3::MeshRecord& mesh) {
  o3::MeshRecord general;
  ASSERT_TRUE(o3::CopyMeshGeometry(&general, &mesh));
  o3::GenerateMeshNormals(&general);
  cv::detail::GenerateNormalsInPlace(&mesh);
  ASSERT_EQ(general.vertexCount, mesh.vertexCount);
  EXPECT_EQ(mesh.vertices, general.vertices);
}

// Meshes of many vertices are normalised eight or four at a time: a bumpy
// grid of 5 x 5 vertices (three runs of eight and one left over) whose
// triangles leave the first, the middle and the last vertex unused (the middle
// one met by a face of no area) gives the library's normals bit for bit, zero
// ones where no face of some area meets.
TEST(ConverterNormals, ManyVerticesEqualTheLibrarysNormals) {
  constexpr int kSide = 5, kVertices = kSide * kSide;
  constexpr int32_t kFormat = 0x152;  // position, normal, diffuse, one texture set
  std::vector<uint16_t> indices;
  for (int y = 0; y + 1 < kSide; ++y)
    for (int x = 0; x + 1 < kSide; ++x) {
      const auto a = static_cast<uint16_t>(y * kSide + x), b = static_cast<uint16_t>(a + 1);
      const auto c = static_cast<uint16_t>(a + kSide), d = static_cast<uint16_t>(c + 1);
      // Holes leave the first and the last vertex and the middle one met by no face.
      const bool hole = (x == y && x != 2) || ((x == 1 || x == 2) && (y == 1 || y == 2));
      if (hole) continue;
      for (uint16_t v : {a, c, d, a, d, b}) indices.push_back(v);
    }
  for (uint16_t v : {12, 12, 12}) indices.push_back(v);  // a face of no area on the middle vertex
  o3::MeshRecord mesh;
  o3::FVFLayout l;
  ASSERT_TRUE(IndexedList(&mesh, kFormat, kVertices, indices, &l));
  for (int v = 0; v < kVertices; ++v) {
    auto* out = reinterpret_cast<float*>(mesh.vertices.data() + static_cast<size_t>(v) * mesh.vertexSize);
    out[l[o3::kLayoutX]] = static_cast<float>(v % kSide) * 0.7f;
    out[l[o3::kLayoutY]] = static_cast<float>((v * 37) % 11) * 0.13f - 0.4f;
    out[l[o3::kLayoutZ]] = static_cast<float>(v / kSide) * 1.1f;
    out[l[o3::kLayoutNX]] = 7.0f;  // stale values the generation must replace
  }
  ExpectTheLibrarysNormals(mesh);
  // The fixture has what it is meant to: vertices of zero normal among the others.
  int zero = 0;
  for (int v = 0; v < kVertices; ++v) {
    const auto* n = reinterpret_cast<const float*>(mesh.vertices.data() + static_cast<size_t>(v) * mesh.vertexSize) +
                    l[o3::kLayoutNX];
    zero += n[0] == 0.0f && n[1] == 0.0f && n[2] == 0.0f;
  }
  EXPECT_EQ(zero, 3);
}

// The normals are made sixteen, eight, four and one vertex at a time, the
// faces two at a time and one left over: lists of 1 to 50 vertices (every
// mix of those runs) give the library's normals bit for bit. Each list has
// faces of no area (a corner twice, or three points in a line), a vertex no
// face uses, and positions from a thousandth to two thousand million, whose
// products stay finite.
TEST(ConverterNormals, EveryRunOfVerticesEqualsTheLibrarysNormals) {
  constexpr int32_t kFormat = 0x152;  // position, normal, diffuse, one texture set
  uint32_t seed = 7;
  const auto next = [&seed] { return (seed = seed * 214013u + 2531011u) >> 16 & 0x7FFF; };
  const float scales[4] = {0.001f, 1.0f, 3.5f, 2.0e9f};
  for (int32_t count = 1; count <= 50; ++count) {
    SCOPED_TRACE(count);
    std::vector<uint16_t> indices;
    const auto used = static_cast<uint32_t>(count > 3 ? count - 1 : count);  // the last vertex unused
    for (int32_t f = 0; f < count + count % 3; ++f) {
      for (int k = 0; k < 3; ++k) indices.push_back(static_cast<uint16_t>(next() % used));
    }
    indices.insert(indices.end(), {0, 0, static_cast<uint16_t>(used - 1)});  // a corner twice
    o3::MeshRecord mesh;
    o3::FVFLayout l;
    ASSERT_TRUE(IndexedList(&mesh, kFormat, count, indices, &l));
    for (int32_t v = 0; v < count; ++v) {
      auto* out = reinterpret_cast<float*>(mesh.vertices.data() + static_cast<size_t>(v) * mesh.vertexSize);
      const float scale = scales[next() % 4];
      for (int a : {l[o3::kLayoutX], l[o3::kLayoutY], l[o3::kLayoutZ]})
        out[a] = scale * (static_cast<float>(next()) - 16384.0f) / 16384.0f;
      out[l[o3::kLayoutNX]] = 7.0f;  // stale values the generation must replace
    }
    if (count >= 3) {
      // Vertices 0, 1 and 2 in a line, and a face of them.
      auto* p = reinterpret_cast<float*>(mesh.vertices.data());
      for (int a = 0; a < 3; ++a) {
        p[l[o3::kLayoutStride] + a] = p[a] + 1.0f;
        p[2 * l[o3::kLayoutStride] + a] = p[a] + 2.0f;
      }
      for (uint16_t v : {0, 1, 2}) mesh.indices.push_back(v);
      mesh.indexCount += 3;
      ++mesh.drawPrimitiveCount;
    }
    ExpectTheLibrarysNormals(mesh);
  }
}

// An MD3 surface's mesh is made four vertices at a time and the rest one at
// a time: surfaces of 1 to 19 vertices at the ends of the 16-bit range, with
// faces of no area, give every vertex its position, its normal as the library
// generates it, white and its texture coordinates.
TEST(ConverterMD3, MeshesOfEveryLengthEqualTheLibrarysNormals) {
  uint32_t seed = 11;
  const auto next = [&seed] { return (seed = seed * 214013u + 2531011u) >> 16 & 0x7FFF; };
  for (int32_t count = 1; count <= 19; ++count) {
    SCOPED_TRACE(count);
    Md3Surface surface;
    surface.name = "l_mesh";
    surface.shaders = {"mesh.tga"};
    surface.frames.emplace_back();
    for (int32_t v = 0; v < count; ++v) {
      std::array<int16_t, 3> p;
      for (int16_t& c : p) c = static_cast<int16_t>(next() % 4 == 0 ? (next() % 2 ? 32767 : -32768) : next() - 16384);
      surface.frames[0].push_back(p);
      surface.uv.push_back({0.25f * static_cast<float>(v), -0.5f * static_cast<float>(v)});
    }
    for (int32_t f = 0; f < count + 1; ++f)
      surface.triangles.push_back({static_cast<int32_t>(next() % static_cast<uint32_t>(count)),
                                   static_cast<int32_t>(next() % static_cast<uint32_t>(count)),
                                   static_cast<int32_t>(next() % static_cast<uint32_t>(count))});
    surface.triangles.push_back({0, 0, count - 1});  // a corner twice
    std::unique_ptr<o3::ObjectRecord> object = ConvertMD3(Md3Part(1, {{0, 0, 0}}, {surface}, 0), {}, {});
    ASSERT_TRUE(object);
    const o3::MeshRecord* mesh = object->rootFrame->mesh;
    ASSERT_TRUE(mesh);
    ASSERT_EQ(mesh->vertexCount, count);
    o3::MeshRecord general;
    ASSERT_TRUE(o3::CopyMeshGeometry(&general, mesh));
    o3::FVFLayout l;
    ASSERT_TRUE(o3::GetFVFLayout(&general, &l));
    for (int32_t v = 0; v < count; ++v) {
      SCOPED_TRACE(v);
      auto* out = reinterpret_cast<float*>(general.vertices.data() + static_cast<size_t>(v) * general.vertexSize);
      const std::array<int16_t, 3>& p = surface.frames[0][static_cast<size_t>(v)];
      // The file's z is up: the engine's y.
      EXPECT_EQ((std::array<float, 3>{out[l[o3::kLayoutX]], out[l[o3::kLayoutY]], out[l[o3::kLayoutZ]]}),
                (std::array<float, 3>{p[0] / 64.0f, p[2] / 64.0f, p[1] / 64.0f}));
      EXPECT_EQ(out[l[o3::kLayoutU]], surface.uv[static_cast<size_t>(v)][0]);
      EXPECT_EQ(out[l[o3::kLayoutV]], surface.uv[static_cast<size_t>(v)][1]);
      uint32_t diffuse = 0;
      std::memcpy(&diffuse, &out[l[o3::kLayoutDiffuse]], 4);
      EXPECT_EQ(diffuse, 0xFFFFFFFFu);
      out[l[o3::kLayoutNX]] = 7.0f;  // replaced by the library's generation below
    }
    o3::GenerateMeshNormals(&general);
    EXPECT_EQ(mesh->vertices, general.vertices);
  }
}

