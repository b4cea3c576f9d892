// The X converter on tool-made files, each in text, binary and compressed
// form: the three forms give the same object, and the object is what the
// file describes.
#include <gtest/gtest.h>

#include <algorithm>
#include <clocale>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <regex>
#include <string>
#include <vector>

#include "engine/converters/converters.h"
#include "engine/object3d/animation.h"
#include "engine/object3d/object3d.h"
#include "engine/object3d/mesh_file.h"
#include "engine/object3d/mesh_settings.h"
#include "engine/object3d/object_file.h"
#include "engine/object3d/vertex_format.h"
#include "platform/data_error.h"
#include "platform/fs.h"
#include "platform/xfile/xfile.h"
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
         EXPECT_EQ(hull->render->materialOn, 0);
       }},
      {"tank", "normals by the normal faces, coordinates per vertex, the frame's matrix",
       [](o3::ObjectRecord& o) {
         o3::FrameRecord* body = FindFrame(o.rootFrame, "Body");
         EXPECT_FLOAT_EQ(body->fileMatrix.Get().m[3][1], 2.0f);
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
         ASSERT_EQ(turret->mesh->Bones().size(), 1u);  // the header announces 3, one SkinWeights follows
         EXPECT_STREQ(turret->mesh->Bones()[0].name, "Turret");
         EXPECT_EQ(turret->mesh->Bones()[0].vertexIndices, (std::vector<int32_t>{0, 2}));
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
         EXPECT_EQ(o.rootFrame->mesh->render->multiMaterialMode, 0);
         EXPECT_EQ(ChildNames(o.rootFrame), (std::vector<std::string>{"other"}));
         EXPECT_EQ(o.rootFrame->mesh->render->material.diffuse.r, 1.0f);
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
         ASSERT_EQ(m->Bones().size(), 1u);
         // Vertex 0 is the first corner of the first triangle and the second of the last;
         // vertex 1 appears in both too; the last vertex only in the last triangle.
         std::vector<std::pair<int32_t, float>> influences;
         for (size_t i = 0; i < m->Bones()[0].vertexIndices.size(); ++i)
           influences.emplace_back(m->Bones()[0].vertexIndices[i], m->Bones()[0].weights[i]);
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

// The skin header's bone count, from its three values or packed into two.
TEST(XConverter, SkinHeaderInBothLayouts) {
  struct HeaderCase {
    const char* values;
    size_t bones;
  };
  const HeaderCase cases[] = {{"2; 1; 1;", 1}, {"65538; 1;", 1}, {"2; 1; 0;", 0}, {"65538; 0;", 0}};
  for (const HeaderCase& h : cases) {
    const std::string text = std::string("xof 0303txt 0032\nFrame F { Mesh m { 3; 0;0;0;, 1;0;0;, 0;1;0;; 1; 3;0,2,1;; "
                                         "XSkinMeshHeader { ") + h.values +
                             " } SkinWeights { \"F\"; 1; 2; 1.0; 1;0;0;0;0;1;0;0;0;0;1;0;0;0;0;1;; } } }\n";
    const uint8_t* block = nullptr;
    int32_t size = 0;
    ASSERT_TRUE(cv::ConvertXMemory(reinterpret_cast<const uint8_t*>(text.data()), text.size(), &block, &size))
        << h.values;
    std::unique_ptr<o3::ObjectRecord> object;
    ASSERT_TRUE(o3::DecodeObjectFile(block, static_cast<size_t>(size), object));
    cv::ReleaseXConversion(block);
    EXPECT_EQ(FindFrame(object->rootFrame, "F")->mesh->Bones().size(), h.bones) << h.values;
  }
}

// A material list's references name materials: a frame or a mesh called as
// the material is not taken for it, wherever it stands in the file, so each
// face keeps the colour its list gives it.
TEST(XConverter, MaterialReferencesBesideFramesOfTheSameName) {
  const std::string roof = "Material roof { 0.55;0.24;0.18;1;; 0; 0;0;0;; 0;0;0;; }\n";
  const std::string wall = "Material wall { 0.8;0.76;0.66;1;; 0; 0;0;0;; 0;0;0;; }\n";
  // Two triangles, the first of the roof, the second of the wall.
  auto frame = [](const char* frameName, const char* meshName) {
    return std::string("Frame ") + frameName + " { Mesh " + meshName +
           " { 4; 0;0;0;, 1;0;0;, 0;1;0;, 1;1;0;; 2; 3;0,2,1;, 3;1,2,3;;"
           " MeshMaterialList { 2; 2; 0, 1; { roof } { wall } } } }\n";
  };
  struct NameCase {
    const char* what;
    std::string text;
    const char* frame;  // the frame holding the mesh
  };
  const NameCase cases[] = {
      {"a frame of the name after the material", roof + wall + frame("roof", ""), "roof"},
      {"a frame of the name before the material", frame("roof", "") + roof + wall, "roof"},
      {"a mesh of the name", roof + wall + frame("house", "roof"), "house"},
  };
  for (const NameCase& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string text = "xof 0303txt 0032\n" + c.text;
    const uint8_t* block = nullptr;
    int32_t size = 0;
    ASSERT_TRUE(cv::ConvertXMemory(reinterpret_cast<const uint8_t*>(text.data()), text.size(), &block, &size));
    std::unique_ptr<o3::ObjectRecord> object;
    ASSERT_TRUE(o3::DecodeObjectFile(block, static_cast<size_t>(size), object));
    cv::ReleaseXConversion(block);
    o3::FrameRecord* holder = FindFrame(object->rootFrame, c.frame);
    ASSERT_TRUE(holder && holder->mesh);
    o3::MeshRecord* mesh = holder->mesh;
    ASSERT_EQ(mesh->multiMaterialCount, 2);
    EXPECT_EQ(mesh->multiMaterials[0].primitiveCount, 1);
    EXPECT_FLOAT_EQ(mesh->multiMaterials[0].material.diffuse.r, 0.55f);
    EXPECT_FLOAT_EQ(mesh->multiMaterials[0].material.diffuse.g, 0.24f);
    EXPECT_EQ(mesh->multiMaterials[1].primitiveCount, 1);
    EXPECT_FLOAT_EQ(mesh->multiMaterials[1].material.diffuse.r, 0.8f);
  }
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
  // X text under the other formats' extensions is refused by their converters.
  for (const char* file : {"units\\a.3ds", "units\\a.md2", "units\\a.mdl"}) {
    Put(file, "tank-text.x");
    ClearError();
    o3::LoadObject(file, 6);
    EXPECT_EQ(Error(), o3::kErrorNoFrames) << file;
  }
}

// Every model and sky the game ships loads through the engine's own loader,
// with meshes and a size on each axis (the game divides by them).
TEST_F(XFiles, EveryShippedModelLoads) {
  const std::filesystem::path files = std::filesystem::path(testsupport::SourceFolder()) / "data/files";
  ASSERT_TRUE(platform::fs::SetWorkingFolder("files"));
  size_t models = 0;
  for (const char* folder : {"Valtoria/objects", "media/skybox"}) {
    for (const auto& entry : std::filesystem::recursive_directory_iterator(files / folder)) {
      if (!entry.is_regular_file() || entry.path().extension() != ".x") continue;
      std::string gamePath = std::filesystem::relative(entry.path(), files).string();
      std::replace(gamePath.begin(), gamePath.end(), '/', '\\');
      SCOPED_TRACE(gamePath);
      ClearError();
      o3::LoadObject(gamePath.c_str(), 20);
      ASSERT_EQ(Error(), 0);
      o3::ObjectRecord* object = o3::FindObjectRecord(20);
      ASSERT_TRUE(object);
      EXPECT_FALSE(object->meshes.empty());
      const auto& box = object->bounds;
      EXPECT_GT(box.boxMax.x - box.boxMin.x, 0.0f);
      EXPECT_GT(box.boxMax.y - box.boxMin.y, 0.0f);
      EXPECT_GT(box.boxMax.z - box.boxMin.z, 0.0f);
      o3::DeleteObjectCore(20);
      ++models;
    }
  }
  EXPECT_GT(models, 40u);
  platform::fs::SetWorkingFolder("/");  // from the root: "" would stay where it is
}

// The first-person battle's models load with the limbs the battle finds in
// them, and the soldiers' one animation set poses them: standing at frame 0,
// a leg swung forward or back while walking, lying on the ground when dead.
TEST_F(XFiles, BattleModelsAndTheSoldiersAnimationLoad) {
  ASSERT_TRUE(platform::fs::SetWorkingFolder("files"));
  struct LimbCase {
    const char* file;
    const char* limb;
  };
  const LimbCase limbs[] = {{"Valtoria\\objects\\battle\\hq-mast.x", "mast"},
                            {"Valtoria\\objects\\battle\\hq-tent.x", "tent"},
                            {"Valtoria\\objects\\battle\\viewgun.x", "barrel"},
                            {"Valtoria\\objects\\battle\\viewrifle.x", "barrel"},
                            {"Valtoria\\objects\\battle\\tankgun.x", "barrel"},
                            {"Valtoria\\objects\\battle\\bomb.x", "body"},
                            {"Valtoria\\objects\\battle\\respawnpoint.x", "flag"},
                            {"Valtoria\\objects\\battle\\hq.x", "wall_front"}};
  for (const LimbCase& c : limbs) {
    SCOPED_TRACE(c.file);
    ClearError();
    o3::LoadObject(c.file, 20);
    ASSERT_EQ(Error(), 0);
    o3::ObjectRecord* object = o3::FindObjectRecord(20);
    ASSERT_TRUE(object);
    EXPECT_TRUE(FindFrame(object->rootFrame, c.limb));
    EXPECT_EQ(object->animation, nullptr);
    o3::DeleteObjectCore(20);
  }

  for (const char* file : {"Valtoria\\objects\\units\\infantry\\infantry.x",
                           "Valtoria\\objects\\units\\mountain\\mountain.x"}) {
    SCOPED_TRACE(file);
    ClearError();
    o3::LoadObject(file, 21);
    ASSERT_EQ(Error(), 0);
    o3::ObjectRecord* soldier = o3::FindObjectRecord(21);
    ASSERT_TRUE(soldier && soldier->animation);
    EXPECT_EQ(soldier->animation->length, 84);  // death ends at the last frame of the Models rows' ranges
    int32_t head = -1, leg = -1;
    for (o3::FrameRecord* limb : soldier->limbs) {
      if (std::strcmp(limb->name, "head") == 0) head = limb->limbNumber;
      if (std::strcmp(limb->name, "legl") == 0) leg = limb->limbNumber;
    }
    ASSERT_GE(head, 0);
    ASSERT_GE(leg, 0);
    auto at = [&](float frame, int32_t limb, int axis) {
      o3::SetObjectFrame(21, frame);
      o3::StepObjectAnimation(soldier);
      return axis == 1 ? o3::LimbPositionY(21, limb) : o3::LimbPositionZ(21, limb);
    };
    // The head at its neck height standing and walking; the leg turns about the hip, which stays.
    EXPECT_NEAR(at(0, head, 1), 1.55f, 0.05f);
    EXPECT_NEAR(at(26, head, 1), 1.55f, 0.05f);
    EXPECT_NEAR(at(26, leg, 1), 0.84f, 0.01f);
    // Dead at frame 84: the man lies on his back, his head near the ground and behind his feet.
    EXPECT_LT(at(84, head, 1), 0.5f);
    EXPECT_LT(at(84, head, 2), 0.6f - 1.0f);
    // Hit at frame 56: thrown back, the head lower and behind where it stood.
    const float hitZ = at(56, head, 2);
    EXPECT_LT(hitZ, 0.6f);
    o3::DeleteObjectCore(21);
  }
  platform::fs::SetWorkingFolder("/");  // from the root: "" would stay where it is
}

// The headquarters' Models row names, per wall, the face number a shell must
// strike to knock that wall out. Faces count the triangles over the limbs in
// the loaded object's limb order: each named face lies in its wall.
TEST_F(XFiles, HeadquartersWallsOwnTheirHitFaces) {
  const std::string xml = [] {
    auto bytes = ReadHost(std::filesystem::path(testsupport::SourceFolder()) / "data/files/Valtoria/datas/valtoria.xml");
    return std::string(bytes.begin(), bytes.end());
  }();
  std::smatch row;
  ASSERT_TRUE(std::regex_search(xml, row, std::regex("<model [^>]*typ=\"HQ\"[^>]*>")));
  const std::string attrs = row.str();
  std::vector<std::pair<int, std::string>> pairs;
  for (int k = 1; k <= 10; ++k) {
    std::smatch face, limb;
    const std::string n = std::to_string(k);
    if (std::regex_search(attrs, face, std::regex(" polHit" + n + "=\"([0-9]+)\"")) &&
        std::regex_search(attrs, limb, std::regex(" limbDes" + n + "=\"([^\"]+)\"")))
      pairs.emplace_back(std::stoi(face[1].str()), limb[1].str());
  }
  ASSERT_EQ(pairs.size(), 4u);

  ASSERT_TRUE(platform::fs::SetWorkingFolder("files"));
  ClearError();
  o3::LoadObject("Valtoria\\objects\\battle\\hq.x", 22);
  ASSERT_EQ(Error(), 0);
  o3::ObjectRecord* hq = o3::FindObjectRecord(22);
  ASSERT_TRUE(hq);
  std::map<std::string, std::pair<int, int>> faces;  // limb -> first face, triangles
  int at = 0;
  for (o3::FrameRecord* limb : hq->limbs) {
    const int triangles = limb->mesh ? limb->mesh->drawPrimitiveCount : 0;
    faces[limb->name.c_str()] = {at, triangles};
    at += triangles;
  }
  for (const auto& [face, limb] : pairs) {
    SCOPED_TRACE(limb);
    ASSERT_EQ(faces.count(limb), 1u);
    EXPECT_GE(face, faces[limb].first);
    EXPECT_LT(face, faces[limb].first + faces[limb].second);
  }
  o3::DeleteObjectCore(22);
  platform::fs::SetWorkingFolder("/");  // from the root: "" would stay where it is
}

// Shipped models are coloured as their files say: each material a limb's list
// names keeps its faces. The house's roof limb and the carrier's deck share
// their names with their materials (the roof slopes once came out in the
// chimney's grey, the deck without its colour).
TEST_F(XFiles, LimbsKeepTheColoursOfTheirMaterials) {
  struct Part {
    const char* material;
    int32_t triangles;
  };
  struct LimbCase {
    const char* file;  // under Valtoria\objects
    const char* limb;
    std::vector<Part> parts;  // in the order of the limb's material list
  };
  const LimbCase limbs[] = {
      {"scenery\\house.x", "roof", {{"roof", 4}, {"stone", 12}, {"wall", 2}}},  // slopes, chimney, gables
      {"scenery\\house.x", "wall_front", {{"wall", 12}, {"wood", 12}}},         // wall, door
      {"scenery\\house.x", "wall_back", {{"wall", 12}}},
      {"scenery\\house.x", "wall_left", {{"wall", 12}}},
      {"scenery\\house.x", "wall_right", {{"wall", 12}}},
      {"units\\carrier\\carrier.x", "deck", {{"deck", 12}}},
  };
  ASSERT_TRUE(platform::fs::SetWorkingFolder("files"));
  for (const LimbCase& c : limbs) {
    SCOPED_TRACE(std::string(c.file) + " " + c.limb);
    std::string hostPath = std::string("data/files/Valtoria/objects/") + c.file;
    std::replace(hostPath.begin(), hostPath.end(), '\\', '/');
    const Bytes bytes = ReadHost(std::filesystem::path(testsupport::SourceFolder()) / hostPath);
    std::unique_ptr<platform::xfile::File> parsed = platform::xfile::Parse(bytes.data(), bytes.size());
    ASSERT_TRUE(parsed);
    auto colourOf = [&](const std::string& name) {
      for (const auto& object : parsed->objects) {
        if (object->templateName != "Material" || object->name != name) continue;
        platform::xfile::Cursor read(*object);
        o3::Colour4 colour;
        colour.r = read.Float();
        colour.g = read.Float();
        colour.b = read.Float();
        colour.a = read.Float();
        return colour;
      }
      ADD_FAILURE() << "no material " << name;
      return o3::Colour4{};
    };
    ClearError();
    o3::LoadObject((std::string("Valtoria\\objects\\") + c.file).c_str(), 23);
    ASSERT_EQ(Error(), 0);
    o3::ObjectRecord* object = o3::FindObjectRecord(23);
    ASSERT_TRUE(object);
    o3::FrameRecord* limb = FindFrame(object->rootFrame, c.limb);
    ASSERT_TRUE(limb && limb->mesh);
    const o3::MeshRecord& mesh = *limb->mesh;
    std::vector<std::pair<o3::Colour4, int32_t>> got;
    if (mesh.render->multiMaterialMode) {
      for (int32_t k = 0; k < mesh.multiMaterialCount; ++k)
        got.emplace_back(mesh.multiMaterials[k].material.diffuse, mesh.multiMaterials[k].primitiveCount);
    } else {
      got.emplace_back(mesh.render->material.diffuse, mesh.drawPrimitiveCount);
    }
    ASSERT_EQ(got.size(), c.parts.size());
    for (size_t k = 0; k < got.size(); ++k) {
      SCOPED_TRACE(c.parts[k].material);
      const o3::Colour4 want = colourOf(c.parts[k].material);
      EXPECT_EQ(got[k].second, c.parts[k].triangles);
      EXPECT_FLOAT_EQ(got[k].first.r, want.r);
      EXPECT_FLOAT_EQ(got[k].first.g, want.g);
      EXPECT_FLOAT_EQ(got[k].first.b, want.b);
    }
    o3::DeleteObjectCore(23);
  }
  platform::fs::SetWorkingFolder("/");  // from the root: "" would stay where it is
}

// Texture names asked of the image library while a test loads.
std::vector<std::string>& AskedImages() {
  static std::vector<std::string> asked;
  return asked;
}
int32_t RecordImage(const char* file, int32_t) {
  AskedImages().emplace_back(file);
  return 0;
}

// The folder textures come from: the model's own folder, none without one.
TEST_F(XFiles, TexturesComeFromTheModelsFolder) {
  links_.image.LoadOrFindImageEx = &RecordImage;
  struct FolderCase {
    const char* file;
    int32_t object;
    const char* firstAsked;
  };
  // A model loaded by its absolute path looks beside its own file.
  Put("media\\skybox\\sky.x", "shared-text.x");
  const std::string host = platform::fs::ResolveForRead("media\\skybox\\sky.x").value_or("");
  ASSERT_FALSE(host.empty());
  const std::string besideHost = host.substr(0, host.rfind('/') + 1) + "same.bmp";
  const FolderCase cases[] = {
      {"media\\skybox\\sky.x", 5, "media\\skybox\\same.bmp"},
      {"sky.x", 6, "same.bmp"},
      {host.c_str(), 7, besideHost.c_str()},
  };
  for (const FolderCase& c : cases) {
    if (c.object != 7) Put(c.file, "shared-text.x");
    AskedImages().clear();
    ClearError();
    o3::LoadObjectEx2(c.file, c.object, 0, 0);
    EXPECT_EQ(Error(), 0) << c.file;
    ASSERT_FALSE(AskedImages().empty()) << c.file;
    EXPECT_EQ(AskedImages().front(), c.firstAsked);
  }
  links_.image.LoadOrFindImageEx = nullptr;
}

// Only the images that exist are found, by the number each name gets.
int32_t FindExistingImage(const char* file, int32_t) {
  AskedImages().emplace_back(file);
  return platform::fs::IsFile(file) ? -static_cast<int32_t>(AskedImages().size()) : 0;
}

// An X file as other exporters write one: the standard templates declared in
// their own letter case, "TextureFileName" and "frame", and texture names
// with the folders of the machine it came from. The model loads; each name
// keeps its file name only when it leads outside the game's folders, and is
// looked up beside the model, then in the game's folders, never where it
// points; a texture found nowhere leaves its material untextured and is
// reported once.
TEST_F(XFiles, TextureNamesAsExportersWriteThem) {
  links_.image.LoadOrFindImageEx = &FindExistingImage;
  std::vector<platform::DataError> reports;
  platform::SetDataErrorCapture([&](const platform::DataError& e) { reports.push_back(e); });
  ASSERT_TRUE(platform::fs::ReplaceWriteBytes("models\\wood.bmp", ReadHost(Models() / "dots.bmp")));
  ASSERT_TRUE(platform::fs::ReplaceWriteBytes("models\\textures\\paint.bmp", ReadHost(Models() / "dots.bmp")));
  ASSERT_TRUE(platform::fs::ReplaceWriteBytes("rust.bmp", ReadHost(Models() / "dots.bmp")));
  struct NameCase {
    const char* name;       // as the stage keeps it
    const char* foundAt;    // the file found, or null
  };
  const NameCase names[] = {
      {"wood.bmp", "models\\wood.bmp"},                       // C:\Users\artist\Models\wood.bmp: beside the model
      {"metal.png", nullptr},                                 // /home/artist/textures/metal.png: nowhere
      {"rust.bmp", "rust.bmp"},                               // ..\..\shared\rust.bmp: in the game's folders
      {"textures\\paint.bmp", "models\\textures\\paint.bmp"},  // inside the game's folders: as written
  };
  int32_t number = 30;
  for (const char* fixture : {"exported-text.x", "exported-binary.x"}) {
    SCOPED_TRACE(fixture);
    Put("models\\crate.x", fixture);
    for (int load = 0; load < 2; ++load, ++number) {
      AskedImages().clear();
      ClearError();
      o3::LoadObject("models\\crate.x", number);
      ASSERT_EQ(Error(), 0);
      o3::ObjectRecord* crate = o3::FindObjectRecord(number);
      ASSERT_TRUE(crate && crate->meshes.size() == 1u);
      const o3::MeshRecord* mesh = crate->meshes[0];
      ASSERT_EQ(mesh->multiMaterialCount, 4);
      for (size_t k = 0; k < 4; ++k) {
        EXPECT_STREQ(mesh->multiMaterials[k].textureFileName, names[k].name);
        if (names[k].foundAt) {
          EXPECT_NE(std::find(AskedImages().begin(), AskedImages().end(), names[k].foundAt), AskedImages().end())
              << names[k].name;
        }
      }
      for (const std::string& asked : AskedImages()) {
        EXPECT_TRUE(platform::fs::IsSafeRelativePath(asked)) << asked;
        EXPECT_EQ(asked.find("artist"), std::string::npos) << asked;
      }
    }
  }
  // Reported once for the model file, whatever the loads and forms.
  ASSERT_EQ(reports.size(), 1u);
  EXPECT_EQ(reports[0].key, "metal.png");
  EXPECT_NE(reports[0].file.find("crate.x"), std::string::npos);
  platform::SetDataErrorCapture(nullptr);
  links_.image.LoadOrFindImageEx = nullptr;
}

// The meshes of one model that name the same picture: a picture found is
// asked for once in a load and shared by them all; one found nowhere is
// sought again for each mesh (each reported as a missing texture); the next
// load asks again.
TEST_F(XFiles, MeshesNamingOnePictureAskForItOncePerLoad) {
  links_.image.LoadOrFindImageEx = &FindExistingImage;
  std::vector<platform::DataError> reports;
  platform::SetDataErrorCapture([&](const platform::DataError& e) { reports.push_back(e); });
  ASSERT_TRUE(platform::fs::ReplaceWriteBytes("models\\wood.bmp", ReadHost(Models() / "dots.bmp")));
  std::string text = "xof 0302txt 0032\n";
  int frame = 0;
  for (const char* picture : {"wood.bmp", "gone.bmp", "wood.bmp", "gone.bmp", "wood.bmp"}) {
    const std::string n = std::to_string(frame++);
    text += "Frame f" + n + " {\n Mesh m" + n +
            " {\n  3;\n  0.0;0.0;0.0;,\n  1.0;0.0;0.0;,\n  0.0;1.0;0.0;;\n  1;\n  3;0,1,2;;\n"
            "  MeshMaterialList {\n   1;\n   1;\n   0;;\n   Material {\n    1.0;1.0;1.0;1.0;;\n    0.0;\n"
            "    0.0;0.0;0.0;;\n    0.0;0.0;0.0;;\n    TextureFilename { \"" +
            picture + "\"; }\n   }\n  }\n }\n}\n";
  }
  ASSERT_TRUE(platform::fs::ReplaceWriteBytes("models\\five.x", std::vector<uint8_t>(text.begin(), text.end())));
  auto count = [](const std::string& name) {
    return std::count(AskedImages().begin(), AskedImages().end(), name);
  };
  // The times one search for the missing picture offers it beside the model with ".dds".
  const std::vector<std::string> offered = o3::TextureSearchCandidates("gone.bmp", "models\\");
  const auto oneSearch = std::count(offered.begin(), offered.end(), std::string("models\\gone.dds"));
  ASSERT_GT(oneSearch, 0);
  for (int32_t number : {40, 41}) {
    AskedImages().clear();
    ClearError();
    o3::LoadObject("models\\five.x", number);
    ASSERT_EQ(Error(), 0);
    const o3::ObjectRecord* model = o3::FindObjectRecord(number);
    ASSERT_TRUE(model && model->meshes.size() == 5u);
    EXPECT_EQ(count("models\\wood.bmp"), 1) << "load " << number;
    EXPECT_EQ(count("models\\gone.dds"), 2 * oneSearch) << "load " << number;
    const int32_t wood = model->meshes[0]->stages[0].imageNumber;
    EXPECT_NE(wood, 0);
    for (size_t k : {2u, 4u}) EXPECT_EQ(model->meshes[k]->stages[0].imageNumber, wood) << k;
    for (size_t k : {1u, 3u}) EXPECT_EQ(model->meshes[k]->stages[0].imageNumber, 0) << k;
  }
  ASSERT_EQ(reports.size(), 1u);
  EXPECT_EQ(reports[0].key, "gone.bmp");
  platform::SetDataErrorCapture(nullptr);
  links_.image.LoadOrFindImageEx = nullptr;
}

TEST_F(XFiles, LoadMeshAndSaveMeshRoundTrip) {
  Put("models\\tank.x", "tank-binary.x");
  o3::LoadMesh("models\\tank.x", 3);
  ASSERT_EQ(Error(), 0);
  o3::MeshRecord* loaded = o3::FindMesh(3);
  ASSERT_TRUE(loaded);
  // Three meshes merged: 5 + 3 + 3 vertices, 3 + 1 + 1 triangles; the hull moved up by its frame.
  EXPECT_EQ(loaded->vertexCount, 11);
  EXPECT_EQ(loaded->drawPrimitiveCount, 5);
  o3::FVFLayout l;
  ASSERT_TRUE(o3::GetFVFLayout(loaded, &l));
  EXPECT_FLOAT_EQ(*o3::VertexFloat(loaded, l, 2, o3::kLayoutY), 3.0f);

  o3::SaveMesh("models\\copy.x", 3);
  ASSERT_EQ(Error(), 0);
  o3::LoadMesh("models\\copy.x", 4);
  ASSERT_EQ(Error(), 0);
  o3::MeshRecord* again = o3::FindMesh(4);
  ASSERT_TRUE(again);
  EXPECT_EQ(again->vertexCount, loaded->vertexCount);
  EXPECT_EQ(again->indices, loaded->indices);
  EXPECT_EQ(again->vertices, loaded->vertices);

  struct Failure {
    const char* file;
    int32_t mesh;
    int32_t error;
    const char* text;
  };
  const Failure failures[] = {
      {"models\\tank.x", 0, o3::kErrorMeshNumber, nullptr},
      {"x", 5, o3::kErrorMeshMissing, "LOAD MESH 'x',5"},
      {"models\\tank.zdo", 5, o3::kErrorMeshMissing, "LOAD MESH 'models\\tank.zdo',5"},
  };
  Put("models\\tank.zdo", "tank.zdo");
  std::strcpy(core_->BaseFolder, "base");  // the error text goes behind the base folder
  for (const Failure& f : failures) {
    ClearError();
    o3::LoadMesh(f.file, f.mesh);
    EXPECT_EQ(Error(), f.error) << f.file;
    if (f.text) {
      EXPECT_STREQ(core_->BaseFolder + 5, f.text);
    }
    EXPECT_EQ(o3::FindMesh(f.mesh), nullptr);
  }
  core_->BaseFolder[0] = '\0';
}

// An effect shared by a clone stays alive while any mesh still holds it.
struct CountedEffect : o3::MeshEffect {
  static int& Alive() {
    static int alive = 0;
    return alive;
  }
  CountedEffect() { ++Alive(); }
  ~CountedEffect() override { --Alive(); }
};

TEST_F(XFiles, LevelsOfDetailAndSharedEffects) {
  Put("a.x", "tank-text.x");
  Put("b.x", "tank-compressed.x");
  o3::LoadObject("a.x", 1);
  o3::LoadObject("b.x", 2);
  ASSERT_EQ(Error(), 0);
  o3::ObjectRecord* a = o3::FindObjectRecord(1);
  o3::ObjectRecord* b = o3::FindObjectRecord(2);
  auto* effect = new CountedEffect;
  b->meshes[0]->effect = effect;

  struct LodCase {
    int32_t level;
    bool fills;
  };
  for (const LodCase c : {LodCase{3, false}, LodCase{-1, false}, LodCase{0, true}, LodCase{2, true}}) {
    o3::AddLODToObject(1, 2, c.level, 50.0f);
    bool filled = false;
    for (o3::FrameRecord* limb : a->limbs) {
      if (!limb->mesh) continue;
      o3::MeshRecord* slot = c.level == 0 ? limb->Level1Mesh() : c.level == 2 ? limb->Level3Mesh() : nullptr;
      if (slot) filled = true;
    }
    EXPECT_EQ(filled, c.fills) << c.level;
  }
  EXPECT_EQ(a->levelOfDetail, 3);
  EXPECT_FLOAT_EQ(a->lodDistance1, 50.0f);
  // Level 0 keeps the object's own textures; level 2 takes the other object's.
  o3::FrameRecord* body = a->limbs[1];
  ASSERT_TRUE(body->Level1Mesh());
  EXPECT_EQ(body->Level1Mesh()->vertexCount, body->mesh->vertexCount);
  ASSERT_TRUE(body->Level3Mesh());

  o3::CloneObject(3, 2);
  ASSERT_EQ(Error(), 0);
  EXPECT_EQ(o3::FindObjectRecord(3)->meshes[0]->effect, effect);
  o3::DeleteObject(2);
  EXPECT_EQ(CountedEffect::Alive(), 1);  // the clone and the level-3 mesh still hold it
  o3::DeleteObject(3);
  o3::DeleteObject(1);
  EXPECT_EQ(CountedEffect::Alive(), 0);
}

}  // namespace
