// The X converter on tool-made files, each in text, binary and compressed
// form: the three forms give the same object, and the object is what the
// file describes.
#include <gtest/gtest.h>

#include <clocale>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "engine/converters/converters.h"
#include "engine/object3d/object_file.h"
#include "engine/object3d/vertex_format.h"
#include "platform/fs.h"
#include "tests/engine/object3d/fixture.h"
#include "tests/support/test_helpers.h"

namespace {

namespace o3 = engine::object3d;
namespace cv = engine::converters;
using Bytes = std::vector<uint8_t>;

Bytes ReadHost(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), {});
}

std::filesystem::path Models() {
  return std::filesystem::path(testsupport::SourceFolder()) / "tests/engine/object3d/models";
}

// Converts a fixture from memory; the native bytes (empty on failure).
Bytes Convert(const std::string& name) {
  Bytes file = ReadHost(Models() / name);
  const uint8_t* block = nullptr;
  int32_t size = 0;
  Bytes out;
  if (cv::ConvertXMemory(file.data(), file.size(), &block, &size)) out.assign(block, block + size);
  cv::ReleaseXConversion(block);
  return out;
}

std::unique_ptr<o3::ObjectRecord> Decode(const Bytes& bytes) {
  std::unique_ptr<o3::ObjectRecord> out;
  EXPECT_TRUE(o3::DecodeObjectFile(bytes.data(), bytes.size(), out));
  return out;
}

o3::FrameRecord* FindFrame(o3::FrameRecord* f, const char* name) {
  for (; f; f = f->sibling) {
    if (std::strcmp(f->name, name) == 0) return f;
    if (o3::FrameRecord* inner = FindFrame(f->child, name)) return inner;
  }
  return nullptr;
}

std::vector<std::string> ChildNames(const o3::FrameRecord* f) {
  std::vector<std::string> names;
  for (const o3::FrameRecord* c = f->child; c; c = c->sibling) names.emplace_back(c->name);
  return names;
}

uint32_t Diffuse(const o3::MeshRecord* mesh, int32_t vertex) {
  o3::FVFLayout layout;
  EXPECT_TRUE(o3::GetFVFLayout(mesh, &layout));
  uint32_t v;
  std::memcpy(&v, mesh->vertices.data() + vertex * mesh->vertexSize + layout[o3::kLayoutDiffuse] * 4, 4);
  return v;
}

struct XCase {
  const char* model;
  const char* what;
  std::function<void(o3::ObjectRecord&)> check;
};

TEST(XConverter, CasesInEveryForm) {
  const XCase cases[] = {
      {"tank", "a quad becomes two triangles of its material; a triangle face the second",
       [](o3::ObjectRecord& o) {
         o3::MeshRecord* hull = FindFrame(o.rootFrame, "Body")->mesh;
         ASSERT_TRUE(hull);
         EXPECT_EQ(hull->drawPrimitiveCount, 3);
         ASSERT_EQ(hull->multiMaterialCount, 2);
         const std::vector<uint16_t> expected = {0, 1, 2, 0, 2, 3, 1, 4, 2};
         EXPECT_EQ(hull->indices, expected);
         EXPECT_EQ(hull->multiMaterials[0].firstIndex, 0);
         EXPECT_EQ(hull->multiMaterials[0].indexCount, 6);
         EXPECT_EQ(hull->multiMaterials[1].firstIndex, 6);  // 3 x the first material's two triangles
         EXPECT_EQ(hull->multiMaterials[1].primitiveCount, 1);
         EXPECT_STREQ(hull->multiMaterials[0].textureFileName, "red.bmp");
         EXPECT_STREQ(hull->multiMaterials[1].textureFileName, "steel.bmp");  // by reference
         EXPECT_FLOAT_EQ(hull->multiMaterials[1].material.diffuse.b, 0.6f);
         EXPECT_FLOAT_EQ(hull->multiMaterials[1].material.specular.a, 1.0f);
       }},
      {"tank", "colours: 0.5 becomes 128, 1.2 255, below 0 is 0; the vertex colours replace the material",
       [](o3::ObjectRecord& o) {
         o3::MeshRecord* hull = FindFrame(o.rootFrame, "Body")->mesh;
         EXPECT_EQ(hull->vertexFormat, 0x152);
         EXPECT_EQ(Diffuse(hull, 0), 0xFF80FF00u);
         EXPECT_EQ(Diffuse(hull, 1), 0xFFFFFFFFu);
         EXPECT_EQ(hull->materialOn, 0);
       }},
      {"tank", "normals by the normal faces, coordinates per vertex, the frame's matrix",
       [](o3::ObjectRecord& o) {
         o3::FrameRecord* body = FindFrame(o.rootFrame, "Body");
         EXPECT_FLOAT_EQ(body->fileMatrix.m[3][1], 2.0f);
         o3::MeshRecord* hull = body->mesh;
         o3::FVFLayout l;
         ASSERT_TRUE(o3::GetFVFLayout(hull, &l));
         EXPECT_FLOAT_EQ(*o3::VertexFloat(hull, l, 4, o3::kLayoutNZ), -1.0f);
         EXPECT_FLOAT_EQ(*o3::VertexFloat(hull, l, 4, o3::kLayoutU), 0.5f);
         EXPECT_FLOAT_EQ(*o3::VertexFloat(hull, l, 2, o3::kLayoutX), 1.0f);
       }},
      {"tank", "siblings come out in reverse order; a frame with two meshes gets a child for the second",
       [](o3::ObjectRecord& o) {
         EXPECT_EQ(ChildNames(FindFrame(o.rootFrame, "Body")), (std::vector<std::string>{"Hatch", "Turret"}));
         o3::FrameRecord* turret = FindFrame(o.rootFrame, "Turret");
         EXPECT_EQ(ChildNames(turret), (std::vector<std::string>{"gunmesh"}));
         ASSERT_TRUE(turret->mesh);
         ASSERT_EQ(turret->mesh->bones.size(), 1u);  // the header announces 3, one SkinWeights follows
         EXPECT_STREQ(turret->mesh->bones[0].name, "Turret");
         EXPECT_EQ(turret->mesh->bones[0].vertexIndices, (std::vector<int32_t>{0, 2}));
       }},
      {"tank", "of two animation sets the last is kept; rotation and matrix keys",
       [](o3::ObjectRecord& o) {
         ASSERT_TRUE(o.animation);
         EXPECT_STREQ(o.animation->name, "walk");
         EXPECT_EQ(o.animation->length, 20);
         o3::AnimationTrackRecord* slide = o.animation->firstTrack;
         ASSERT_TRUE(slide && slide->next);
         o3::AnimationTrackRecord* turn = slide->next;
         EXPECT_STREQ(slide->name, "Body");
         EXPECT_STREQ(turn->name, "Turret");
         ASSERT_EQ(turn->rotationKeys.size(), 2u);
         const o3::Quat q = turn->rotationKeys[0].value;
         EXPECT_FLOAT_EQ(q.x, -0.5f);
         EXPECT_FLOAT_EQ(q.y, 0.0f);
         EXPECT_FLOAT_EQ(q.z, 0.0f);
         EXPECT_FLOAT_EQ(q.w, 1.0f);
         ASSERT_EQ(slide->matrixKeys.size(), 2u);
         EXPECT_FLOAT_EQ(slide->matrixKeys[0].step.m[0][0], (3.0f - 1.0f) / 10.0f);
         EXPECT_FLOAT_EQ(slide->matrixKeys[0].step.m[3][0], 2.0f);
         EXPECT_FLOAT_EQ(slide->matrixKeys[0].step.m[0][1], 0.0f);
         EXPECT_FLOAT_EQ(slide->matrixKeys[1].step.m[0][0], 0.0f);
         ASSERT_EQ(slide->positionKeys.size(), 1u);
         EXPECT_FLOAT_EQ(slide->positionKeys[0].value.z, 3.0f);
       }},
      {"shared", "a top-level mesh names the root; one texture on two materials is one stage",
       [](o3::ObjectRecord& o) {
         EXPECT_STREQ(o.rootFrame->name, "lonely");
         ASSERT_TRUE(o.rootFrame->mesh);
         EXPECT_EQ(o.rootFrame->mesh->stageCount, 1);
         EXPECT_STREQ(o.rootFrame->mesh->stages[0].textureFileName, "same.bmp");
         EXPECT_EQ(o.rootFrame->mesh->multiMaterialMode, 0);
         EXPECT_EQ(ChildNames(o.rootFrame), (std::vector<std::string>{"other"}));
         EXPECT_EQ(o.rootFrame->mesh->material.diffuse.r, 1.0f);
       }},
      {"plain", "materials without textures draw by multi-materials; a material number past the list takes the last",
       [](o3::ObjectRecord& o) {
         o3::MeshRecord* m = FindFrame(o.rootFrame, "Only")->mesh;
         ASSERT_EQ(m->multiMaterialCount, 2);
         EXPECT_EQ(m->multiMaterials[0].primitiveCount, 1);
         EXPECT_EQ(m->multiMaterials[1].primitiveCount, 2);
         EXPECT_EQ(m->multiMaterials[1].firstIndex, 3);
         EXPECT_FLOAT_EQ(m->multiMaterials[1].material.diffuse.g, 1.0f);
         EXPECT_EQ(m->indices.size(), 9u);
       }},
      {"big", "70,000 vertices come out unindexed, every copy of a skinned vertex keeps its weight",
       [](o3::ObjectRecord& o) {
         o3::MeshRecord* m = FindFrame(o.rootFrame, "Big")->mesh;
         ASSERT_TRUE(m);
         EXPECT_EQ(m->indexCount, 0);
         const int32_t corners = (70000 - 2 + 2) / 3 * 3 + 3;
         EXPECT_EQ(m->vertexCount, corners);
         ASSERT_EQ(m->bones.size(), 1u);
         // Vertex 0 is the first corner of the first triangle and the second of the last;
         // vertex 1 appears in both too; the last vertex only in the last triangle.
         std::vector<std::pair<int32_t, float>> influences;
         for (size_t i = 0; i < m->bones[0].vertexIndices.size(); ++i)
           influences.emplace_back(m->bones[0].vertexIndices[i], m->bones[0].weights[i]);
         const std::vector<std::pair<int32_t, float>> expected = {
             {0, 1.0f}, {corners - 2, 1.0f}, {1, 0.5f}, {corners - 1, 0.5f}, {corners - 3, 0.25f}};
         EXPECT_EQ(influences, expected);
       }},
  };
  for (const XCase& c : cases) {
    SCOPED_TRACE(c.what);
    Bytes reference;
    for (const char* form : {"-text.x", "-binary.x", "-compressed.x"}) {
      SCOPED_TRACE(form);
      Bytes bytes = Convert(std::string(c.model) + form);
      ASSERT_FALSE(bytes.empty());
      if (reference.empty()) {
        reference = bytes;
      } else {
        EXPECT_EQ(bytes, reference);  // the same object from every form
      }
      auto object = Decode(bytes);
      ASSERT_TRUE(object);
      c.check(*object);
    }
  }
}

TEST(XConverter, FramesWithoutAMeshFail) {
  for (const char* form : {"frames-text.x", "frames-binary.x", "frames-compressed.x"})
    EXPECT_TRUE(Convert(form).empty()) << form;
}

// Numbers are read the same whatever the program's locale says about decimal points.
TEST(XConverter, NumbersIgnoreTheLocale) {
  Bytes before = Convert("tank-text.x");
  const char* chosen = std::setlocale(LC_NUMERIC, "de_DE.UTF-8");
  if (!chosen) chosen = std::setlocale(LC_NUMERIC, "fr_FR.UTF-8");
  Bytes after = Convert("tank-text.x");
  std::setlocale(LC_NUMERIC, "C");
  EXPECT_EQ(before, after);
}

class XFiles : public objtest::ObjectModule {
 protected:
  void SetUp() override {
    ObjectModule::SetUp();
    cv::InstallConverters();
  }
  static void Put(const std::string& gamePath, const std::string& fixture) {
    ASSERT_TRUE(platform::fs::ReplaceWriteBytes(gamePath, ReadHost(Models() / fixture)));
  }
};

// Every malformed X sample is refused with 7018 and leaves the slot empty.
TEST_F(XFiles, MalformedSamplesAreRefused) {
  std::filesystem::path folder = std::filesystem::path(testsupport::SourceFolder()) / "tests/malformed/x";
  size_t samples = 0;
  for (const auto& sample : std::filesystem::directory_iterator(folder)) {
    const std::string name = sample.path().filename().string();
    SCOPED_TRACE(name);
    ASSERT_TRUE(platform::fs::ReplaceWriteBytes("models\\bad.x", ReadHost(sample.path())));
    ClearError();
    o3::LoadObject("models\\bad.x", 7);
    EXPECT_EQ(Error(), o3::kErrorNoFrames);
    EXPECT_EQ(o3::ObjectInSlot(7), nullptr);
    ++samples;
  }
  EXPECT_GT(samples, 0u);
}

TEST_F(XFiles, LoadObjectThroughTheConverter) {
  Put("media\\skybox\\sky.x", "tank-compressed.x");
  o3::LoadObject("media\\skybox\\sky.x", 5);
  ASSERT_EQ(Error(), 0);
  o3::ObjectRecord* sky = o3::FindObjectRecord(5);
  ASSERT_TRUE(sky);
  EXPECT_EQ(sky->meshes.size(), 3u);
  // Other converters are not there yet: their files fail to load.
  for (const char* file : {"units\\a.3ds", "units\\a.md2", "units\\a.mdl"}) {
    Put(file, "tank-text.x");
    ClearError();
    o3::LoadObject(file, 6);
    EXPECT_EQ(Error(), o3::kErrorNoFrames) << file;
  }
}

}  // namespace
