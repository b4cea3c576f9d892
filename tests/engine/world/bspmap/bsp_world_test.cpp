// Loading IBSP maps: versions, checks on every value, lightmaps, draw groups,
// shaders and textures of faces, archives and the load commands.
#include "engine/world/bspmap/bsp_world.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <limits>
#include <cmath>

#include "engine/core/error.h"
#include "engine/world/bspmap/shader_script.h"
#include "engine/world/bspmap/texture_store.h"
#include "engine/world/zip/zip_archive.h"
#include "platform/data_error.h"
#include "platform/fs.h"
#include "tests/support/test_helpers.h"

namespace bsp_world_test {

using namespace engine::world::bspmap;
namespace zip = engine::world::zip;

void Put(std::vector<uint8_t>& out, const void* p, size_t n) {
  out.insert(out.end(), static_cast<const uint8_t*>(p), static_cast<const uint8_t*>(p) + n);
}
void Put32(std::vector<uint8_t>& out, int32_t v) { Put(out, &v, 4); }

// A small map: a textured floor polygon, a mesh face, a billboard, a 3 x 3
// patch, two lightmaps, two nodes over three leaves.
struct MapBuilder {
  std::array<std::vector<uint8_t>, kLumpCount> lumps;
  int32_t version = 46;

  MapBuilder() {
    Texture("textures/base/floor");
    Texture("textures/sky");
    for (int i = 0; i < 4; ++i) Put(lumps[kPlanes], std::array<float, 4>{0, 0, 1, 0}.data(), 16);
    // Vertices 0-3: a square; 4-12: a 3 x 3 patch grid bending up in its middle row.
    for (int i = 0; i < 4; ++i) Vertex(64.0f * (i & 1), 64.0f * (i >> 1), 0);
    for (int j = 0; j < 3; ++j)
      for (int i = 0; i < 3; ++i) Vertex(64.0f * i, 64.0f * j, j == 1 ? 64.0f : 0.0f);
    for (int32_t index : {0, 1, 2, 2, 1, 3}) Put32(lumps[kMeshVertices], index);
    Face(0, kPolygon, 0, 4, 0, 0, 0);
    Face(0, kMesh, 0, 4, 0, 6, 1);
    Face(1, kBillboard, 0, 0, 0, 0, -1);
    Face(0, kPatch, 4, 9, 0, 0, 2, 3, 3);  // lightmap 2 = the count: none
    for (int l = 0; l < 2; ++l) lumps[kLightmaps].insert(lumps[kLightmaps].end(), 128 * 128 * 3, uint8_t(40 + l));
    Node(1, -1);   // node 0: node 1 and leaf 0
    Node(-2, -3);  // node 1: leaves 1 and 2
    for (int l = 0; l < 3; ++l) Leaf(l == 2 ? -1 : l, l, 1);
    for (int32_t face : {0, 1, 3}) Put32(lumps[kLeafFaces], face);
    Put32(lumps[kVisibility], 2), Put32(lumps[kVisibility], 1);
    Put32(lumps[kVisibility], 0x0302);
    lumps[kEntities] = {'{', '}', 0};
  }
  void Texture(const std::string& name) {
    char raw[72] = {};
    std::memcpy(raw, name.data(), std::min<size_t>(name.size(), 64));
    Put(lumps[kTextures], raw, 72);
  }
  void Vertex(float x, float y, float z) {
    MapVertex v{};
    v.position[0] = x, v.position[1] = y, v.position[2] = z;
    v.normal[2] = 1;
    v.colour[0] = 10, v.colour[1] = 20, v.colour[2] = 30, v.colour[3] = 255;
    Put(lumps[kVertices], &v, sizeof v);
  }
  void Face(int32_t texture, int32_t type, int32_t firstVertex, int32_t vertexCount, int32_t firstIndex,
            int32_t indexCount, int32_t lightmap, int32_t w = 0, int32_t h = 0) {
    int32_t raw[26] = {};
    raw[0] = texture, raw[1] = -1, raw[2] = type, raw[3] = firstVertex, raw[4] = vertexCount;
    raw[5] = firstIndex, raw[6] = indexCount, raw[7] = lightmap, raw[24] = w, raw[25] = h;
    Put(lumps[kFaces], raw, sizeof raw);
  }
  void Node(int32_t front, int32_t back) {
    int32_t raw[9] = {0, front, back};
    Put(lumps[kNodes], raw, sizeof raw);
  }
  void Leaf(int32_t cluster, int32_t firstFace, int32_t faceCount) {
    int32_t raw[12] = {cluster, 0};
    raw[8] = firstFace, raw[9] = faceCount;
    Put(lumps[kLeaves], raw, sizeof raw);
  }
  void Set(int lump, size_t byteOffset, int32_t value) { std::memcpy(&lumps[lump][byteOffset], &value, 4); }
  std::vector<uint8_t> Build() const {
    std::vector<uint8_t> out = {'I', 'B', 'S', 'P'};
    Put32(out, version);
    int32_t offset = static_cast<int32_t>(kHeaderSize);
    for (const auto& lump : lumps) {
      Put32(out, offset), Put32(out, static_cast<int32_t>(lump.size()));
      offset += static_cast<int32_t>(lump.size());
    }
    for (const auto& lump : lumps) out.insert(out.end(), lump.begin(), lump.end());
    return out;
  }
};

// A zip archive of stored members.
std::vector<uint8_t> StoredZip(const std::vector<std::pair<std::string, std::vector<uint8_t>>>& members) {
  std::vector<uint8_t> out, central;
  auto p16 = [](std::vector<uint8_t>& o, uint32_t v) { o.push_back(v & 0xFF), o.push_back((v >> 8) & 0xFF); };
  auto p32 = [&](std::vector<uint8_t>& o, uint32_t v) { p16(o, v & 0xFFFF), p16(o, v >> 16); };
  for (const auto& [name, data] : members) {
    uint32_t crc = crc32(0, data.data(), static_cast<uInt>(data.size())), offset = static_cast<uint32_t>(out.size());
    uint32_t n = static_cast<uint32_t>(data.size()), len = static_cast<uint32_t>(name.size());
    p32(out, 0x04034b50), p16(out, 20), p16(out, 0), p16(out, 0), p32(out, 0), p32(out, crc), p32(out, n), p32(out, n);
    p16(out, len), p16(out, 0);
    out.insert(out.end(), name.begin(), name.end());
    out.insert(out.end(), data.begin(), data.end());
    p32(central, 0x02014b50), p16(central, 20), p16(central, 20), p16(central, 0), p16(central, 0), p32(central, 0);
    p32(central, crc), p32(central, n), p32(central, n), p16(central, len), p16(central, 0), p16(central, 0);
    p16(central, 0), p16(central, 0), p32(central, 0), p32(central, offset);
    central.insert(central.end(), name.begin(), name.end());
  }
  uint32_t start = static_cast<uint32_t>(out.size());
  out.insert(out.end(), central.begin(), central.end());
  uint32_t count = static_cast<uint32_t>(members.size());
  p32(out, 0x06054b50), p16(out, 0), p16(out, 0), p16(out, count), p16(out, count);
  p32(out, static_cast<uint32_t>(central.size())), p32(out, start), p16(out, 0);
  return out;
}

void WriteGame(const std::string& gamePath, const std::vector<uint8_t>& bytes) {
  std::string host = platform::fs::ResolveForWrite(gamePath);
  ASSERT_FALSE(host.empty());
  std::ofstream(host, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), bytes.size());
}

std::vector<uint8_t> Text(const std::string& s) { return std::vector<uint8_t>(s.begin(), s.end()); }

// A 2 x 2 uncompressed 32-bit TGA.
std::vector<uint8_t> Tga() {
  std::vector<uint8_t> t = {0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 2, 0, 2, 0, 32, 8};
  t.insert(t.end(), 16, 0x80);
  return t;
}

class BspWorld : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { device_ = platform::CreateNullDevice(platform::PresentParams{}).release(); }
  static void TearDownTestSuite() { delete device_; }
  void SetUp() override {
    platform::fs::ResetFolders();
    ReleaseBSPWorld();
    ReleaseTextureStore();
    Shaders().Clear();
    zip::Archives().Clear();
    zip::KnownArchives().clear();
    zip::ReleaseUsedArchives();
    SetTextureDevice(device_);
    engine::core::SetCoreErrorHandler(&error_);
    platform::SetDataErrorCapture([this](const platform::DataError& e) { errors_.push_back(e); });
  }
  void TearDown() override {
    platform::SetDataErrorCapture(nullptr);
    ReleaseBSPWorld();
    ReleaseTextureStore();
    Shaders().Clear();
    SetTextureDevice(nullptr);
    engine::core::SetCoreErrorHandler(nullptr);
    ExternalLoaders() = {};
  }
  static platform::Device* device_;
  engine::core::ErrorHandlerState error_;
  std::vector<platform::DataError> errors_;
};
platform::Device* BspWorld::device_ = nullptr;

TEST_F(BspWorld, Versions46And47LoadAlike) {
  for (int32_t version : {46, 47}) {
    MapBuilder map;
    map.version = version;
    auto bytes = map.Build();
    ASSERT_EQ(ParseBSPWorld(bytes), 1) << version;
    const BSPWorld& w = World();
    EXPECT_EQ(w.vertices.size(), 13u);
    EXPECT_EQ(w.indices.size(), 6u);
    ASSERT_EQ(w.faces.size(), 4u);
    EXPECT_EQ(w.faces[1].indexCount, 6);
    EXPECT_EQ(w.lumps[kLeaves].count, 3);
    EXPECT_TRUE(w.visibilityPresent);
    EXPECT_EQ(w.visibleFaces.size(), 4u);
    ASSERT_EQ(w.patches.size(), 1u);
    EXPECT_EQ(w.faces[3].patch, 0);
  }
  MapBuilder old;
  old.version = 45;
  auto bytes = old.Build();
  EXPECT_EQ(ParseBSPWorld(bytes), 0);
  EXPECT_EQ(World().vertices.size(), 13u);  // the map before stays as it was
}

// Compilers store a polygon's vertices in strip or any other order and its
// surface as the face's own index triangles: the polygon keeps them, as a mesh
// does. A polygon without them is the fan over its vertices.
TEST_F(BspWorld, PolygonsKeepTheirIndexTriangles) {
  MapBuilder map;
  map.Set(kFaces, 24, 6);  // the floor polygon: its index list (0, 1, 2, 2, 1, 3)
  auto bytes = map.Build();
  ASSERT_EQ(ParseBSPWorld(bytes), 1);
  const BSPFaceRecord& polygon = World().faces[0];
  EXPECT_EQ(polygon.type, kPolygon);
  EXPECT_EQ(polygon.firstIndex, 0);
  EXPECT_EQ(polygon.indexCount, 6);
  EXPECT_EQ(World().faces[1].indexCount, 6);  // the mesh, as before

  MapBuilder fan;
  bytes = fan.Build();
  ASSERT_EQ(ParseBSPWorld(bytes), 1);
  EXPECT_EQ(World().faces[0].indexCount, 0);
}

// Vertex-lit patches carry lightmap coordinates that are not numbers: they
// are built, drawn and solid. A patch whose positions are not finite is
// refused with a data error, and the map is taken without it.
TEST_F(BspWorld, PatchesAreCheckedOnlyForWhatTheyUse) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  struct Case {
    const char* what;
    size_t field;  // the float of the middle control point set to NaN
    bool built;
  } cases[] = {
      {"lightmap coordinates of a vertex-lit patch", 5, true},
      {"a position", 2, false},
  };
  for (const Case& c : cases) {
    MapBuilder map;
    map.Set(kFaces, 104 * 3 + 28, -1);  // the patch is vertex-lit
    // The patch's vertex 4 (its middle control point) is map vertex 8; all its lightmap coordinates, or one value.
    for (int v = 4; v < 13; ++v)
      for (size_t f : {size_t{5}, size_t{6}})
        if (c.built) std::memcpy(&map.lumps[kVertices][size_t(v) * 44 + f * 4], &nan, 4);
    if (!c.built) std::memcpy(&map.lumps[kVertices][size_t{8} * 44 + c.field * 4], &nan, 4);
    auto bytes = map.Build();
    errors_.clear();
    ASSERT_EQ(ParseBSPWorld(bytes), 1) << c.what;
    const BSPFaceRecord& patch = World().faces[3];
    EXPECT_EQ(patch.lightmap, -1) << c.what;
    if (c.built) {
      ASSERT_GE(patch.patch, 0) << c.what;
      for (const WorldVertex& v : World().patches[patch.patch].vertices) {
        EXPECT_TRUE(std::isfinite(v.lightmap[0]) && std::isfinite(v.lightmap[1])) << c.what;
        EXPECT_TRUE(std::isfinite(v.position[0]) && std::isfinite(v.position[1]) && std::isfinite(v.position[2]));
      }
      EXPECT_TRUE(errors_.empty()) << c.what;
    } else {
      EXPECT_EQ(patch.patch, -1) << c.what;
      ASSERT_EQ(errors_.size(), 1u) << c.what;
      EXPECT_EQ(errors_[0].key, "faces");
      EXPECT_NE(errors_[0].text.find("face 3"), std::string::npos) << errors_[0].text;
      EXPECT_NE(errors_[0].text.find("not finite"), std::string::npos) << errors_[0].text;
    }
  }
}

TEST_F(BspWorld, VerticesAreConvertedToEngineUnits) {
  MapBuilder map;
  auto bytes = map.Build();
  ASSERT_EQ(ParseBSPWorld(bytes), 1);
  const WorldVertex& v = World().vertices[3];  // map (64, 64, 0)
  EXPECT_FLOAT_EQ(v.position[0], 64 * 0.029f);
  EXPECT_FLOAT_EQ(v.position[1], 0);
  EXPECT_FLOAT_EQ(v.position[2], 64 * 0.029f);
  EXPECT_FLOAT_EQ(v.normal[1], 1);  // map normal (0, 0, 1) with its axes exchanged
  EXPECT_EQ(v.colour, 0xFF0A141Eu);
}

TEST_F(BspWorld, LightmapsOutOfRangeGiveNone) {
  MapBuilder map;
  map.Set(kFaces, 104 * 2 + 28, -1);  // the billboard's lightmap -1
  auto bytes = map.Build();
  ASSERT_EQ(ParseBSPWorld(bytes), 1);
  const auto& faces = World().faces;
  EXPECT_EQ(faces[0].lightmap, 0);
  EXPECT_EQ(faces[1].lightmap, 1);
  EXPECT_EQ(faces[2].lightmap, -1);
  EXPECT_EQ(faces[3].lightmap, -1);  // equal to the count of lightmaps
  EXPECT_EQ(LightmapName(1), "$Q1/2lightmap1");
  EXPECT_EQ(World().lightmapTable.size(), 2u);
}

TEST_F(BspWorld, BrighteningKeepsProportions) {
  struct Case {
    uint8_t in[3], out[3];
  } cases[] = {
      {{200, 100, 50}, {255, 127, 63}},  // 200 x 2.5 / 255 = 1.96 is the largest: scale 1 / 1.96
      {{40, 80, 100}, {100, 200, 250}},  // nothing passes 255: x 2.5
      {{0, 0, 0}, {0, 0, 0}},
      {{255, 255, 255}, {255, 255, 255}},
  };
  for (const auto& c : cases) {
    uint8_t p[3] = {c.in[0], c.in[1], c.in[2]};
    BrightenLightmap(p, 1);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(p[i], c.out[i]) << int(c.in[0]) << " channel " << i;
  }
}

TEST_F(BspWorld, DrawGroupsAscendByKey) {
  std::vector<BSPFaceRecord> faces(5);
  const int32_t keys[5] = {5, -1, -3, 5, 0};
  for (int i = 0; i < 5; ++i) faces[i].drawKey = keys[i];
  auto groups = BuildDrawGroups(faces);
  ASSERT_EQ(groups.size(), 4u);
  const int32_t expected[4] = {-3, -1, 0, 5};
  for (int g = 0; g < 4; ++g) EXPECT_EQ(groups[g].key, expected[g]);
  EXPECT_EQ(groups[3].faces, (std::vector<int32_t>{0, 3}));
  EXPECT_EQ(groups[0].faces, (std::vector<int32_t>{2}));
}

TEST_F(BspWorld, RefusesMapsWithValuesOutOfRange) {
  struct Case {
    const char* what;
    void (*breakIt)(MapBuilder&);
    const char* lump;
  } cases[] = {
      {"texture index", [](MapBuilder& m) { m.Set(kFaces, 0, 2); }, "faces"},
      {"negative texture index", [](MapBuilder& m) { m.Set(kFaces, 0, -1); }, "faces"},
      {"vertex range", [](MapBuilder& m) { m.Set(kFaces, 16, 14); }, "faces"},
      {"index range", [](MapBuilder& m) { m.Set(kFaces, 104 + 24, 7); }, "faces"},
      {"index past its face's vertices", [](MapBuilder& m) { m.Set(kMeshVertices, 8, 4); }, "mesh vertices"},
      // The floor polygon with the index list (0, 1, 2, 2, 1, 3) over only three of its vertices.
      {"polygon index past its vertices", [](MapBuilder& m) { m.Set(kFaces, 24, 6), m.Set(kFaces, 16, 3); },
       "mesh vertices"},
      {"polygon index range", [](MapBuilder& m) { m.Set(kFaces, 24, 7); }, "faces"},
      {"patch grid", [](MapBuilder& m) { m.Set(kFaces, 104 * 3 + 96, 5); }, "faces"},
      {"leaf face", [](MapBuilder& m) { m.Set(kLeafFaces, 4, 4); }, "leaf faces"},
      {"leaf's leaf faces", [](MapBuilder& m) { m.Set(kLeaves, 32, 3); }, "leaves"},
      {"cluster", [](MapBuilder& m) { m.Set(kLeaves, 0, 2); }, "leaves"},
      {"node plane", [](MapBuilder& m) { m.Set(kNodes, 0, 4); }, "nodes"},
      {"node child", [](MapBuilder& m) { m.Set(kNodes, 4, 2); }, "nodes"},
      {"leaf child", [](MapBuilder& m) { m.Set(kNodes, 36 + 8, -4); }, "nodes"},
      {"a cycle", [](MapBuilder& m) { m.Set(kNodes, 36 + 4, 0); }, "nodes"},
      {"a shared leaf", [](MapBuilder& m) { m.Set(kNodes, 36 + 4, -1); }, "nodes"},
      {"visibility vectors", [](MapBuilder& m) { m.Set(kVisibility, 4, 100); }, "visibility"},
  };
  for (const auto& c : cases) {
    MapBuilder map;
    c.breakIt(map);
    auto bytes = map.Build();
    errors_.clear();
    EXPECT_EQ(ParseBSPWorld(bytes), 0) << c.what;
    ASSERT_FALSE(errors_.empty()) << c.what;
    EXPECT_EQ(errors_.back().key, c.lump) << c.what << ": " << errors_.back().text;
  }
  EXPECT_TRUE(World().vertices.empty());
  // A lump beyond the data.
  MapBuilder map;
  auto bytes = map.Build();
  int32_t huge = 0x7FFFFFF0;
  std::memcpy(&bytes[8 + kFaces * 8], &huge, 4);
  EXPECT_EQ(ParseBSPWorld(bytes), 0);
  // A lump whose length is negative.
  bytes = map.Build();
  int32_t negative = -104;
  std::memcpy(&bytes[12 + kFaces * 8], &negative, 4);
  EXPECT_EQ(ParseBSPWorld(bytes), 0);
  EXPECT_EQ(ParseBSPWorld(std::span<const uint8_t>(bytes.data(), 100)), 0);
}

TEST_F(BspWorld, FacesTakeShadersFirstThenTextures) {
  // Two shaders whose names differ from the face's texture only in case: the first is taken.
  std::string script =
      "TEXTURES/SKY\n{\nsurfaceparm sky\n{\nmap textures/sky/clouds.tga\n}\n{\nmap $lightmap\n}\n}\n";
  std::string second = "textures/Sky\n{\n}\n";
  ParseShaderScript(script.data(), script.size(), "maps/a.pk3", "scripts/a.shader");
  ParseShaderScript(second.data(), second.size(), "maps/a.pk3", "scripts/b.shader");
  WriteGame("maps/tex.pk3", StoredZip({{"textures/base/floor.tga", Tga()}, {"textures/sky/clouds.tga", Tga()}}));
  ASSERT_TRUE(zip::AddKnownArchive("maps/tex.pk3"));
  MapBuilder map;
  auto bytes = map.Build();
  ASSERT_EQ(ParseBSPWorld(bytes), 1);
  const auto& faces = World().faces;
  EXPECT_EQ(faces[2].shader, 0);
  EXPECT_EQ(faces[2].drawKey, -2);
  EXPECT_EQ(faces[0].shader, -1);
  EXPECT_EQ(faces[0].drawKey, LoadMapTexture("textures/base/floor"));
  const auto& stages = Shaders().Records()[0].stages;
  EXPECT_GE(stages[0].textures[0], 0);
  EXPECT_EQ(stages[1].textures[0], -1);  // "$lightmap" is no texture
  EXPECT_EQ(Shaders().Records()[0].texturesLoaded, 1);
  bool scriptRecorded = false;
  for (const auto& used : zip::UsedArchives()) scriptRecorded |= used.name == "scripts/a.shader";
  EXPECT_TRUE(scriptRecorded);
}

TEST_F(BspWorld, LoadsFromArchivesAndRaises7151WhenBothAttemptsFail) {
  MapBuilder map;
  std::string shaders = "textures/base/floor\n{\ncull none\n}\n";
  WriteGame("levels/room.pk3", StoredZip({{"maps/Room.bsp", map.Build()}}));
  WriteGame("levels/extra/scripts.pk3", StoredZip({{"scripts/room.shader", Text(shaders)}}));
  WriteGame("levels/notamap.pk3", StoredZip({{"maps/bad.bsp", Text("PK not a map")}}));

  EXPECT_EQ(LoadWorldFromArchive("levels/room.pk3", "maps/room.bsp"), 1);
  EXPECT_TRUE(World().loaded);
  EXPECT_EQ(World().faces.size(), 4u);
  EXPECT_EQ(zip::KnownArchives().size(), 3u);  // every archive below the map's folder
  ASSERT_GE(Shaders().Find("textures/base/floor"), 0);
  EXPECT_EQ(World().faces[0].shader, Shaders().Find("textures/base/floor"));

  // A member that is no map: loaded, no error, no map.
  error_.code = 0;
  LoadWorld("levels/notamap.pk3", "bad.bsp");
  EXPECT_EQ(error_.code, 0);
  EXPECT_EQ(WorldKind(), 3);
  EXPECT_FALSE(World().loaded);
  EXPECT_TRUE(World().vertices.empty());

  struct Case {
    const char *archive, *map;
  } failing[] = {{"levels/room.zip", "maps/room.bsp"}, {"levels/room.pk3", "maps/none.bsp"}, {"levels/gone.pk3", "x"}};
  for (const auto& c : failing) {
    error_.code = 0;
    LoadWorld(c.archive, c.map);
    EXPECT_EQ(error_.code, 7151) << c.archive << " " << c.map;
    EXPECT_EQ(WorldKind(), 0);
  }
  EXPECT_EQ(LoadWorldFromArchive("levels/room.PK3", "maps/room.bsp"), 1);
  EXPECT_EQ(LoadWorldArchive("levels/room.pk3"), 1);
  EXPECT_TRUE(World().loaded);
}

// A 2 x 2 uncompressed 32-bit TGA of one grey.
std::vector<uint8_t> GreyTga(uint8_t grey) {
  std::vector<uint8_t> t = {0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 2, 0, 2, 0, 32, 8};
  for (int i = 0; i < 4; ++i) t.insert(t.end(), {grey, grey, grey, 255});
  return t;
}

// Archives are mounted in name order and a later one (a patch archive)
// overrides an earlier one: the last archive in name order that holds a
// texture or a shader is the one it comes from, whatever the order in which
// the archives became known.
TEST_F(BspWorld, TheLastArchiveInNameOrderWins) {
  MapBuilder map;
  // The patch's script takes the place of the base's script of the same name,
  // which also held a shader the patch removed; the base's other script stays.
  const std::string early = "textures/sky\n{\nsurfaceparm nonsolid\n}\ntextures/removed\n{\n}\n";
  const std::string late = "textures/sky\n{\nsurfaceparm playerclip\n}\n";
  WriteGame("patched/base.pk3", StoredZip({{"maps/room.bsp", map.Build()},
                                          {"textures/base/floor.tga", GreyTga(10)},
                                          {"scripts/sky.shader", Text(early)},
                                          {"scripts/base.shader", Text("textures/own\n{\n}\n")}}));
  WriteGame("patched/zz_patch.pk3",
            StoredZip({{"textures/base/floor.tga", GreyTga(200)}, {"scripts/sky.shader", Text(late)}}));
  WriteGame("patched/extra/aa.pk3", StoredZip({{"textures/base/floor.tga", GreyTga(90)}}));

  ASSERT_TRUE(TryLoadWorld("patched/base.pk3", "maps/room.bsp"));
  ASSERT_TRUE(World().loaded);
  EXPECT_EQ(zip::KnownArchives().size(), 3u);
  // "patched/zz_patch.pk3" is the last in name order: it beats "patched/extra/aa.pk3" and "patched/base.pk3".
  const int32_t floor = World().faces[0].drawKey;
  ASSERT_GE(floor, 0);
  platform::LockedRect locked;
  ASSERT_EQ(Store().textures[floor].texture->LockRect(0, locked, nullptr, 0), platform::Result::Ok);
  EXPECT_EQ(static_cast<const uint8_t*>(locked.bits)[0], 200);
  Store().textures[floor].texture->UnlockRect(0);
  bool fromPatch = false;
  for (const auto& used : zip::UsedArchives())
    fromPatch |= used.name == "textures/base/floor.tga" && used.folder == "patched/zz_patch.pk3";
  EXPECT_TRUE(fromPatch);
  const int sky = Shaders().Find("textures/sky");
  ASSERT_GE(sky, 0);
  EXPECT_EQ(Shaders().Records()[sky].playerClip, 1);
  EXPECT_EQ(Shaders().Records()[sky].nonsolid, 0);
  EXPECT_EQ(Shaders().Records()[sky].archivePath, "patched/zz_patch.pk3");
  EXPECT_LT(Shaders().Find("textures/removed"), 0) << "a stale script was parsed";
  EXPECT_GE(Shaders().Find("textures/own"), 0);

  // Known in the other order, the shaders reloaded as every load does: the same archive wins.
  ReleaseTextureStore();
  zip::KnownArchives().clear();
  for (const char* path : {"patched/zz_patch.pk3", "patched/extra/aa.pk3", "patched/base.pk3"})
    ASSERT_TRUE(zip::AddKnownArchive(path));
  ReloadShaders();
  EXPECT_EQ(Shaders().Records()[Shaders().Find("textures/sky")].archivePath, "patched/zz_patch.pk3");
  EXPECT_LT(Shaders().Find("textures/removed"), 0) << "a stale script was parsed";
  EXPECT_GE(Shaders().Find("textures/own"), 0);
  const int32_t again = LoadMapTexture("textures/base/floor");
  ASSERT_GE(again, 0);
  ASSERT_EQ(Store().textures[again].texture->LockRect(0, locked, nullptr, 0), platform::Result::Ok);
  EXPECT_EQ(static_cast<const uint8_t*>(locked.bits)[0], 200);
  Store().textures[again].texture->UnlockRect(0);
}

TEST_F(BspWorld, ExternalKindsTakeWhatTheArchiveDoesNot) {
  std::vector<std::string> asked;
  ExternalLoaders().kind2 = [&](const std::string& archive, const std::string& map) {
    asked.push_back(archive + "|" + map);
    return false;
  };
  ExternalLoaders().kind1 = [&](const std::string& map) { return map == "levels/room.x"; };
  EXPECT_TRUE(TryLoadWorld("levels/room.pk3", "room.x"));
  EXPECT_EQ(WorldKind(), 1);
  // The second attempt joins the archive's folder and the map name.
  EXPECT_EQ(asked, (std::vector<std::string>{"levels/room.pk3|room.x", "|levels/room.x"}));
}

}  // namespace bsp_world_test

namespace bsp_world_test {

std::vector<uint8_t> ReadHost(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

// The room that tools/bspmap/make_maps.py writes, in both versions.
TEST_F(BspWorld, TheToolsRoomLoadsInBothVersions) {
  for (const char* file : {"room46.pk3", "room47.pk3"}) {
    ReleaseTextureStore();
    Shaders().Clear();
    zip::KnownArchives().clear();
    WriteGame(std::string("levels/") + file, ReadHost(testsupport::SourceFolder() + "/tests/fixtures/bspmap/" + file));
    errors_.clear();
    ASSERT_TRUE(TryLoadWorld(std::string("levels/") + file, "maps/room.bsp")) << file;
    EXPECT_EQ(WorldKind(), 3);
    const BSPWorld& w = World();
    ASSERT_TRUE(w.loaded) << file;
    ASSERT_EQ(w.faces.size(), 6u);
    // The arch: 5 x 3 control points, two bays bending by 256 units: level 1 across, 9 x 3 points.
    ASSERT_EQ(w.faces[4].patch, 0);
    EXPECT_EQ(w.patches[0].vertices.size(), 27u);
    EXPECT_EQ(w.patches[0].indices.size(), 96u);
    // Shaders from the script beside the map; textures from the archive.
    const int sky = Shaders().Find("textures/room/sky");
    ASSERT_GE(sky, 0);
    EXPECT_EQ(w.faces[2].drawKey, -(sky + 2));
    EXPECT_EQ(Shaders().Records()[sky].sky, 1);
    EXPECT_FLOAT_EQ(Shaders().Records()[sky].stages.at(0).modifiers.at(0).scroll[0], 50);
    const auto& lamp = Shaders().Records()[Shaders().Find("textures/room/lamp")].stages.at(0);
    EXPECT_EQ(lamp.mapCount, 3);
    for (int i = 0; i < 3; ++i) EXPECT_GE(lamp.textures[i], 0) << i;
    EXPECT_GE(w.faces[0].drawKey, 0);  // the floor has no shader: its texture
    EXPECT_EQ(TextureName(w.faces[0].drawKey), "textures/room/floor.tga");
    EXPECT_EQ(w.faces[5].lightmap, -1);
    size_t grouped = 0;
    for (size_t g = 0; g < w.groups.size(); ++g) {
      if (g) { EXPECT_LT(w.groups[g - 1].key, w.groups[g].key); }
      grouped += w.groups[g].faces.size();
    }
    EXPECT_EQ(grouped, w.faces.size());
    EXPECT_TRUE(errors_.empty()) << errors_.front().text;
  }
}

// The hall as compilers write it: every polygon with its index triangles (the
// ceiling's four without), the vertex-lit pillar built, nothing reported.
TEST_F(BspWorld, TheCompilersHallLoadsWhole) {
  WriteGame("levels/hall46.pk3", ReadHost(testsupport::SourceFolder() + "/tests/fixtures/bspmap/hall46.pk3"));
  errors_.clear();
  ASSERT_TRUE(TryLoadWorld("levels/hall46.pk3", "maps/hall.bsp"));
  const BSPWorld& w = World();
  ASSERT_TRUE(w.loaded);
  // 32 wall segments, 16 floor tiles, 4 ceiling polygons, the pillar.
  ASSERT_EQ(w.faces.size(), 53u);
  int withList = 0, fans = 0;
  for (const BSPFaceRecord& f : w.faces) {
    if (f.type != kPolygon) continue;
    (f.indexCount > 0 ? withList : fans) += 1;
    if (f.indexCount > 0) { EXPECT_EQ(f.indexCount, 3 * (f.vertexCount - 2)); }
  }
  EXPECT_EQ(withList, 48);
  EXPECT_EQ(fans, 4);
  const BSPFaceRecord& pillar = w.faces.back();
  ASSERT_EQ(pillar.type, kPatch);
  EXPECT_EQ(pillar.lightmap, -1);
  ASSERT_GE(pillar.patch, 0);
  EXPECT_EQ(w.patches[pillar.patch].vertices.size(), 15u);  // level 0 both ways: 5 x 3
  EXPECT_GE(Shaders().Find("textures/hall/panel"), 0);
  EXPECT_TRUE(errors_.empty()) << errors_.front().text;
}

TEST_F(BspWorld, MalformedMapsAreRefusedWhole) {
  std::string folder = testsupport::SourceFolder() + "/tests/malformed/ibsp";
  int seen = 0;
  for (const auto& file : std::filesystem::directory_iterator(folder)) {
    auto bytes = ReadHost(file.path().string());
    errors_.clear();
    EXPECT_EQ(ParseBSPWorld(bytes, file.path().filename().string()), 0) << file.path();
    EXPECT_FALSE(errors_.empty()) << file.path();
    EXPECT_TRUE(World().vertices.empty()) << file.path();
    ++seen;
  }
  EXPECT_GT(seen, 0);
}

}  // namespace bsp_world_test
