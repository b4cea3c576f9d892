// The native object file: its layout, the decoder's refusals, the tool-made
// files, and the load and save commands built on it.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "engine/object3d/geometry_builders.h"
#include "engine/object3d/object_file.h"
#include "engine/object3d/vertex_format.h"
#include "tests/engine/object3d/fixture.h"
#include "tests/support/test_helpers.h"
#include "platform/fs.h"

namespace {

namespace o3 = engine::object3d;
using Bytes = std::vector<uint8_t>;
using platform::math::Mat4;

Bytes ReadHost(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), {});
}

std::filesystem::path ModelsFolder() {
  return std::filesystem::path(testsupport::SourceFolder()) / "tests/engine/object3d/models";
}

int32_t IntAt(const Bytes& b, size_t at) {
  int32_t v;
  std::memcpy(&v, b.data() + at, 4);
  return v;
}
void PutInt(Bytes& b, int32_t v) {
  uint8_t raw[4];
  std::memcpy(raw, &v, 4);
  b.insert(b.end(), raw, raw + 4);
}

// Every block header of an encoding in file order (end blocks included),
// descending into the blocks that hold lists.
struct BlockAt {
  int32_t code;
  int32_t size;
  size_t payload;
};
void Walk(const Bytes& b, size_t from, size_t to, std::vector<BlockAt>& out) {
  static const int32_t kContainers[] = {1, 2, 103, 104, 105, 122, 128, 139, 203, 220};
  while (from + 8 <= to) {
    BlockAt block{IntAt(b, from), IntAt(b, from + 4), from + 8};
    out.push_back(block);
    if (std::find(std::begin(kContainers), std::end(kContainers), block.code) != std::end(kContainers))
      Walk(b, block.payload, block.payload + static_cast<size_t>(block.size), out);
    from = block.payload + static_cast<size_t>(block.size);
  }
}
std::vector<BlockAt> Blocks(const Bytes& b) {
  std::vector<BlockAt> out;
  Walk(b, 24, b.size(), out);
  return out;
}

Bytes Encode(const o3::ObjectRecord& object) {
  Bytes out;
  EXPECT_TRUE(o3::EncodeObjectFile(object, out));
  return out;
}
std::unique_ptr<o3::ObjectRecord> Decode(const Bytes& bytes) {
  std::unique_ptr<o3::ObjectRecord> out;
  o3::DecodeObjectFile(bytes.data(), bytes.size(), out);
  return out;
}

o3::MeshRecord* TriangleMesh() {
  auto* mesh = new o3::MeshRecord;
  mesh->vertexFormat = 0x112;
  mesh->vertexSize = 32;
  o3::AllocateMeshArrays(mesh, 3, 3);
  for (int i = 0; i < 3; ++i) {
    mesh->indices[i] = static_cast<uint16_t>(i);
    float position[3] = {float(i), float(i * i), 1.0f};
    std::memcpy(mesh->vertices.data() + i * 32, position, 12);
  }
  mesh->drawVertexCount = 3;
  mesh->drawPrimitiveCount = 1;
  return mesh;
}

std::unique_ptr<o3::ObjectRecord> OneFrame(const char* name, o3::MeshRecord* mesh = nullptr) {
  auto object = std::make_unique<o3::ObjectRecord>();
  object->rootFrame = new o3::FrameRecord;
  object->rootFrame->name = name;
  object->rootFrame->mesh = mesh;
  return object;
}

o3::AnimationTrackRecord* AddTrack(o3::ObjectRecord& object) {
  if (!object.animation) object.animation = new o3::AnimationSetRecord;
  auto* track = new o3::AnimationTrackRecord;
  track->next = object.animation->firstTrack;
  object.animation->firstTrack = track;
  return track;
}

struct FormatCase {
  const char* name;
  std::function<void()> run;
};

// The layout's own cases, each a small object or a hand-made file.
TEST(ObjectFileLayout, Cases) {
  const FormatCase cases[] = {
      {"the empty object is 76 bytes and decodes without frames or animation",
       [] {
         o3::ObjectRecord empty;
         Bytes bytes = Encode(empty);
         ASSERT_EQ(bytes.size(), 76u);
         EXPECT_EQ(bytes, ReadHost(ModelsFolder() / "empty.zdo"));
         auto back = Decode(bytes);
         ASSERT_TRUE(back);
         EXPECT_EQ(back->rootFrame, nullptr);
         EXPECT_EQ(back->animation, nullptr);
         EXPECT_TRUE(back->CustomData().empty());
       }},
      {"a lower-case magic is accepted, another magic is not",
       [] {
         o3::ObjectRecord empty;
         Bytes bytes = Encode(empty);
         std::memcpy(bytes.data() + 4, "magiczdo", 8);
         EXPECT_TRUE(Decode(bytes));
         std::memcpy(bytes.data() + 4, "MAGICZDX", 8);
         EXPECT_FALSE(Decode(bytes));
       }},
      {"version 1 keeps the custom data directly in the third block; 1062 expects the count",
       [] {
         o3::ObjectRecord empty;
         Bytes bytes = Encode(empty);
         bytes.resize(56);  // header, blocks 1 and 2
         PutInt(bytes, 406);
         PutInt(bytes, 3);
         bytes.insert(bytes.end(), {7, 8, 9});
         std::memcpy(bytes.data() + 12, "\x01\x00\x00\x00", 4);
         auto v1 = Decode(bytes);
         ASSERT_TRUE(v1);
         EXPECT_EQ(v1->CustomData(), (Bytes{7, 8, 9}));
         std::memcpy(bytes.data() + 12, "\x26\x04\x00\x00", 4);
         auto v1062 = Decode(bytes);
         EXPECT_TRUE(!v1062 || v1062->CustomData() != (Bytes{7, 8, 9}));
       }},
      {"a file that ends after block 2 has no custom data",
       [] {
         o3::ObjectRecord empty;
         Bytes bytes = Encode(empty);
         bytes.resize(56);
         auto back = Decode(bytes);
         ASSERT_TRUE(back);
         EXPECT_TRUE(back->CustomData().empty());
       }},
      {"a 300-character name keeps 255 characters and the blocks after it",
       [] {
         std::string name(300, 'n');
         name[254] = 'e';
         auto object = OneFrame("");
         object->rootFrame->limbScale = {2, 3, 4};
         Bytes bytes = Encode(*object);
         // Replace the empty name block with a 300-character one.
         std::vector<BlockAt> blocks = Blocks(bytes);
         auto name101 = std::find_if(blocks.begin(), blocks.end(), [](const BlockAt& b) { return b.code == 101; });
         ASSERT_NE(name101, blocks.end());
         Bytes patched(bytes.begin(), bytes.begin() + static_cast<long>(name101->payload) - 8);
         PutInt(patched, 101);
         PutInt(patched, 304);
         PutInt(patched, 300);
         patched.insert(patched.end(), name.begin(), name.end());
         patched.insert(patched.end(), bytes.begin() + static_cast<long>(name101->payload) + 4, bytes.end());
         // Block 1's size grows by the 300 characters.
         const int32_t grown = IntAt(bytes, 28) + 300;
         std::memcpy(patched.data() + 28, &grown, 4);
         auto back = Decode(patched);
         ASSERT_TRUE(back);
         ASSERT_TRUE(back->rootFrame);
         EXPECT_EQ(std::string(back->rootFrame->name), name.substr(0, 255));
         EXPECT_FLOAT_EQ(back->rootFrame->limbScale.z, 4.0f);
       }},
      {"block 120 only with vertex format 0",
       [] {
         auto fvf = OneFrame("a", TriangleMesh());
         auto decl = OneFrame("b", TriangleMesh());
         o3::MeshRecord* m = decl->rootFrame->mesh;
         const o3::VertexElement elements[] = {{0, 0, 2, 0, 0, 0}, {0, 12, 2, 0, 3, 0}, {0, 24, 1, 0, 5, 0},
                                               o3::kDeclarationEnd};
         ASSERT_TRUE(o3::SetupMeshDeclaration(m, elements, 32, 3, 3));
         for (int i = 0; i < 3; ++i) m->indices[i] = static_cast<uint16_t>(2 - i);
         auto has120 = [](const Bytes& b) {
           for (const BlockAt& block : Blocks(b))
             if (block.code == 120) return block.size == 520;
           return false;
         };
         EXPECT_FALSE(has120(Encode(*fvf)));
         Bytes bytes = Encode(*decl);
         EXPECT_TRUE(has120(bytes));
         auto back = Decode(bytes);
         ASSERT_TRUE(back);
         EXPECT_EQ(back->rootFrame->mesh->vertexFormat, 0);
         EXPECT_EQ(std::memcmp(back->rootFrame->mesh->declaration, m->declaration, o3::MeshDeclaration::kBytes), 0);
       }},
      {"three key frames follow block 138 before block 115",
       [] {
         auto object = OneFrame("a", TriangleMesh());
         o3::MeshRecord* m = object->rootFrame->mesh;
         m->keyFrames = new o3::FrameRecord[3];
         m->keyCount = 3;
         for (int k = 0; k < 3; ++k) m->keyFrames[k].name = ("key" + std::to_string(k)).c_str();
         Bytes bytes = Encode(*object);
         std::vector<BlockAt> blocks = Blocks(bytes);
         auto at138 = std::find_if(blocks.begin(), blocks.end(), [](const BlockAt& b) { return b.code == 138; });
         auto at115 = std::find_if(blocks.begin(), blocks.end(), [](const BlockAt& b) { return b.code == 115; });
         ASSERT_TRUE(at138 < at115);
         EXPECT_EQ(IntAt(bytes, at138->payload), 3);
         std::vector<std::string> names;
         for (auto it = at138; it != at115; ++it) {
           if (it->code == 101) names.emplace_back(reinterpret_cast<const char*>(&bytes[it->payload + 4]), 4);
         }
         EXPECT_EQ(names, (std::vector<std::string>{"key0", "key1", "key2"}));
         auto back = Decode(bytes);
         ASSERT_TRUE(back);
         ASSERT_EQ(back->rootFrame->mesh->keyCount, 3);
         EXPECT_STREQ(back->rootFrame->mesh->keyFrames[2].name, "key2");
         EXPECT_EQ(back->rootFrame->mesh->keyFrames[2].parent, nullptr);
       }},
      {"ten position keys in 280 bytes; no scale keys, no block 217",
       [] {
         auto object = OneFrame("a");
         o3::AnimationTrackRecord* t = AddTrack(*object);
         t->positionKeyCount = 10;
         t->positionKeys.resize(10);
         for (uint32_t k = 0; k < 10; ++k) t->positionKeys[k] = {k, {float(k), 2, 3}, {0, 0, 0}};
         Bytes bytes = Encode(*object);
         bool saw213 = false, saw216 = false, saw217 = false;
         for (const BlockAt& b : Blocks(bytes)) {
           if (b.code == 213) saw213 = b.size == 280;
           if (b.code == 216) saw216 = b.size == 4 && IntAt(bytes, b.payload) == 0;
           if (b.code == 217) saw217 = true;
         }
         EXPECT_TRUE(saw213);
         EXPECT_TRUE(saw216);
         EXPECT_FALSE(saw217);
         auto back = Decode(bytes);
         ASSERT_TRUE(back && back->animation && back->animation->firstTrack);
         EXPECT_FLOAT_EQ(back->animation->firstTrack->positionKeys[9].value.x, 9.0f);
       }},
      {"4 frames of 6 vertex matrices: 24 matrices in 1,536 bytes",
       [] {
         auto object = OneFrame("a");
         o3::AnimationTrackRecord* t = AddTrack(*object);
         t->keyedAnimation = 0;
         t->vertexMatrices.assign(4, std::vector<Mat4>(6));
         for (int f = 0; f < 4; ++f)
           for (int m = 0; m < 6; ++m) t->vertexMatrices[f][m].m[3][1] = float(f * 10 + m);
         t->vertexMatrixFrameCount = 4;
         t->matricesPerFrame = 6;
         Bytes bytes = Encode(*object);
         bool saw405 = false;
         for (const BlockAt& b : Blocks(bytes))
           if (b.code == 405) saw405 = b.size == 1536;
         EXPECT_TRUE(saw405);
         auto back = Decode(bytes);
         ASSERT_TRUE(back);
         const o3::AnimationTrackRecord* r = back->animation->firstTrack;
         ASSERT_EQ(r->vertexMatrices.size(), 4u);
         for (int f = 0; f < 4; ++f)
           for (int m = 0; m < 6; ++m) EXPECT_EQ(r->vertexMatrices[f][m].m[3][1], float(f * 10 + m));
       }},
      {"three children read back with their frame as parent",
       [] {
         auto object = OneFrame("parent");
         o3::FrameRecord** slot = &object->rootFrame->child;
         for (int i = 0; i < 3; ++i) {
           *slot = new o3::FrameRecord;
           (*slot)->parent = object->rootFrame;
           slot = &(*slot)->sibling;
         }
         auto back = Decode(Encode(*object));
         ASSERT_TRUE(back);
         int children = 0;
         for (o3::FrameRecord* c = back->rootFrame->child; c; c = c->sibling, ++children)
           EXPECT_EQ(c->parent, back->rootFrame);
         EXPECT_EQ(children, 3);
       }},
  };
  for (const FormatCase& c : cases) {
    SCOPED_TRACE(c.name);
    c.run();
  }
}

// Every tool-made native file decodes and re-encodes to the tool's bytes, and
// a decoded copy encodes as its source did.
// A quad of two unindexed triangles (six vertices over four points) with
// three packed key frames; key 2 folds point 3 up out of the plane.
std::unique_ptr<o3::ObjectRecord> PackedQuad(std::function<void(o3::KeyFramePoints&)> change = nullptr) {
  auto* mesh = new o3::MeshRecord;
  EXPECT_TRUE(o3::SetupMeshData(mesh, 0x112, 6, 0));
  mesh->primitiveType = 4;
  mesh->drawVertexCount = 6;
  mesh->drawPrimitiveCount = 2;
  const float corners[6][5] = {{0, 0, 0, 0.1f, 0.2f}, {0, 1, 0, 0.3f, 0.4f}, {1, 1, 0, 0.5f, 0.6f},
                               {0, 0, 0, 0.1f, 0.2f}, {1, 1, 0, 0.5f, 0.6f}, {1, 0, 0, 0.7f, 0.8f}};
  for (int v = 0; v < 6; ++v) {
    auto* out = reinterpret_cast<float*>(mesh->vertices.data() + v * 32);
    out[0] = corners[v][0], out[1] = corners[v][1], out[2] = corners[v][2];
    out[6] = corners[v][3], out[7] = corners[v][4];  // position, normal, then u, v
  }
  auto object = OneFrame("quad", mesh);
  mesh->keyFrames = new o3::FrameRecord[3];
  mesh->keyCount = 3;
  for (int k = 0; k < 3; ++k) {
    mesh->keyFrames[k].name = ("key" + std::to_string(k)).c_str();
    mesh->keyFrames[k].fileMatrix.Edit().m[3][1] = static_cast<float>(k);
  }
  auto keys = std::make_shared<o3::KeyFramePoints>();
  keys->points = 4;
  keys->normals = o3::KeyFramePoints::Normals::kUnitPointSums;
  keys->vertexPoint = {0, 1, 2, 0, 2, 3};
  keys->components = {0, 0, 0, 0, 1, 0, 1, 1, 0, 1, 0, 0,   // key 0
                      0, 0, 0, 0, 1, 0, 1, 1, 0, 1, 0, 0,   // key 1: the same, scaled by 2
                      0, 0, 0, 0, 1, 0, 1, 1, 0, 1, 0, 1};  // key 2: point 3 up
  keys->transforms = {1, 1, 1, 0, 0, 0, 2, 2, 2, 0, 0, 0, 1, 1, 1, 0, 0, 0};
  if (change) change(*keys);
  mesh->keyPoints = std::move(keys);
  return object;
}

// Packed key frames stay packed in the block a converter hands to the loader
// (block 170 after the key frame lists, whose frames hold no mesh); a file
// gets whole key meshes (the mesh's vertices with the key's positions and
// each point's normalised sum of its faces' unit normals), which read back
// and write again byte for byte.
TEST(ObjectFileLayout, PackedKeyFrames) {
  std::unique_ptr<o3::ObjectRecord> quad = PackedQuad();
  Bytes block;
  ASSERT_TRUE(o3::EncodeObjectBlock(*quad, block));
  const std::vector<BlockAt> blocks = Blocks(block);
  const auto code = [&](int32_t c) {
    return std::find_if(blocks.begin(), blocks.end(), [c](const BlockAt& b) { return b.code == c; });
  };
  ASSERT_TRUE(code(138) < code(170) && code(170) < code(115));
  EXPECT_EQ(code(170)->size, 12 + 6 * 4 + 18 * 4 + 36 * 2);
  std::unique_ptr<o3::ObjectRecord> loaded = Decode(block);
  ASSERT_TRUE(loaded);
  const o3::MeshRecord* mesh = loaded->rootFrame->mesh;
  ASSERT_TRUE(mesh->keyPoints && mesh->keyCount == 3);
  EXPECT_EQ(mesh->keyPoints->vertexPoint, quad->rootFrame->mesh->keyPoints->vertexPoint);
  EXPECT_EQ(mesh->keyPoints->components, quad->rootFrame->mesh->keyPoints->components);
  EXPECT_EQ(mesh->keyPoints->transforms, quad->rootFrame->mesh->keyPoints->transforms);
  EXPECT_EQ(mesh->keyPoints->normals, o3::KeyFramePoints::Normals::kUnitPointSums);
  EXPECT_EQ(mesh->keyFrames[1].mesh, nullptr);
  EXPECT_STREQ(mesh->keyFrames[2].name, "key2");
  EXPECT_EQ(mesh->keyFrames[2].fileMatrix.Get().m[3][1], 2.0f);

  const Bytes file = Encode(*loaded);
  EXPECT_EQ(file, Encode(*quad));
  for (const BlockAt& b : Blocks(file)) EXPECT_NE(b.code, 170);
  std::unique_ptr<o3::ObjectRecord> whole = Decode(file);
  ASSERT_TRUE(whole);
  EXPECT_EQ(Encode(*whole), file);
  const o3::MeshRecord* key1 = whole->rootFrame->mesh->keyFrames[1].mesh;
  const o3::MeshRecord* key2 = whole->rootFrame->mesh->keyFrames[2].mesh;
  ASSERT_TRUE(key1 && key2 && key1->vertexCount == 6 && key1->indexCount == 0 && key1->vertexFormat == 0x112);
  const auto at = [](const o3::MeshRecord* m, int v, int f) {
    float x;
    std::memcpy(&x, m->vertices.data() + v * 32 + f * 4, 4);
    return x;
  };
  // Corner 5 is point 3: (2, 0, 0) in key 1, with its texture coordinates kept.
  EXPECT_EQ(at(key1, 5, 0), 2.0f);
  EXPECT_EQ(at(key1, 5, 6), 0.7f);
  EXPECT_EQ(at(key1, 5, 7), 0.8f);
  // Flat: every normal (0, 0, -1). Folded: point 1 keeps (0, 0, -1), point 3
  // takes its one face's (1, -1, -1) / sqrt 3, and point 0 both faces' sum.
  for (int v = 0; v < 6; ++v) EXPECT_EQ(at(key1, v, 5), -1.0f) << v;
  const float third = 1.0f / std::sqrt(3.0f);
  EXPECT_NEAR(at(key2, 1, 5), -1.0f, 1e-6f);
  EXPECT_NEAR(at(key2, 5, 3), third, 1e-6f);
  EXPECT_NEAR(at(key2, 5, 4), -third, 1e-6f);
  EXPECT_NEAR(at(key2, 5, 5), -third, 1e-6f);
  const float sum[3] = {third, -third, -1 - third};
  const float length = std::sqrt(sum[0] * sum[0] + sum[1] * sum[1] + sum[2] * sum[2]);
  for (int v : {0, 3}) {
    for (int k = 0; k < 3; ++k) EXPECT_NEAR(at(key2, v, 3 + k), sum[k] / length, 1e-6f) << v;
  }
}

// A packed block that does not fit its mesh is refused, and keys whose arrays
// do not fit are not written at all.
TEST(ObjectFileLayout, PackedKeyFramesThatDoNotFit) {
  struct Case {
    const char* what;
    std::function<void(o3::ObjectRecord&, o3::KeyFramePoints&)> change;
    bool decodes;
  };
  const Case cases[] = {
      {"a vertex names a point beyond the last", [](o3::ObjectRecord&, o3::KeyFramePoints& k) { k.vertexPoint[4] = 4; },
       false},
      {"an unknown normal rule",
       [](o3::ObjectRecord&, o3::KeyFramePoints& k) { k.normals = static_cast<o3::KeyFramePoints::Normals>(7); },
       false},
      {"a key frame with a mesh of its own besides",
       [](o3::ObjectRecord& o, o3::KeyFramePoints&) {
         o.rootFrame->mesh->keyFrames[1].mesh = TriangleMesh();
       },
       false},
      {"a key short of positions: left out, the frames stay without meshes",
       [](o3::ObjectRecord&, o3::KeyFramePoints& k) { k.components.pop_back(); }, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::unique_ptr<o3::ObjectRecord> quad = PackedQuad();
    auto keys = std::make_shared<o3::KeyFramePoints>(*quad->rootFrame->mesh->keyPoints);
    c.change(*quad, *keys);
    quad->rootFrame->mesh->keyPoints = keys;
    Bytes block;
    ASSERT_TRUE(o3::EncodeObjectBlock(*quad, block));
    std::unique_ptr<o3::ObjectRecord> back = Decode(block);
    EXPECT_EQ(back != nullptr, c.decodes);
    if (back) {
      EXPECT_FALSE(back->rootFrame->mesh->keyPoints);
    }
  }
}

TEST(ObjectFileLayout, ToolFilesReencodeByteForByte) {
  for (const char* name : {"empty.zdo", "tank.zdo"}) {
    SCOPED_TRACE(name);
    Bytes file = ReadHost(ModelsFolder() / name);
    ASSERT_FALSE(file.empty());
    auto object = Decode(file);
    ASSERT_TRUE(object);
    EXPECT_EQ(Encode(*object), file);
  }
  auto tank = Decode(ReadHost(ModelsFolder() / "tank.zdo"));
  ASSERT_TRUE(tank && tank->rootFrame && tank->rootFrame->child);
  // Siblings of the file's order, custom data, bones and the baked matrices came through.
  o3::FrameRecord* turret = tank->rootFrame->child;
  EXPECT_STREQ(turret->name, "turret");
  EXPECT_STREQ(turret->sibling->name, "track");
  EXPECT_STREQ(turret->sibling->sibling->name, "hatch");
  EXPECT_EQ(turret->sibling->sibling->parent, tank->rootFrame);
  EXPECT_FLOAT_EQ(turret->fileMatrix.Get().m[3][1], 2.0f);
  EXPECT_EQ(tank->CustomData(), (Bytes{1, 2, 3, 4, 5}));
  ASSERT_EQ(tank->rootFrame->mesh->Bones().size(), 1u);
  EXPECT_EQ(tank->rootFrame->mesh->Bones()[0].vertexIndices, (std::vector<int32_t>{4, 5, 6, 7}));
  EXPECT_STREQ(turret->child->mesh->effectFileName, "effects\\glow.fx");
  EXPECT_EQ(turret->mesh->multiMaterialCount, 2);
  EXPECT_EQ(turret->mesh->render->ghostMode, 3);
  EXPECT_EQ(turret->sibling->mesh->keyCount, 3);
}

// A chain of siblings as long as a big scene costs no stack, either way.
TEST(ObjectFileLayout, LongSiblingChainsAndTrackChains) {
  auto object = OneFrame("root");
  o3::FrameRecord** slot = &object->rootFrame->child;
  for (int i = 0; i < 50000; ++i) {
    *slot = new o3::FrameRecord;
    (*slot)->parent = object->rootFrame;
    slot = &(*slot)->sibling;
  }
  for (int i = 0; i < 20000; ++i) AddTrack(*object);
  Bytes bytes = Encode(*object);
  auto back = Decode(bytes);
  ASSERT_TRUE(back);
  EXPECT_EQ(Encode(*back), bytes);
}

// A mesh with three key frames, each key frame's vertices differing from the
// others', so that a vertex block written for the wrong key frame shows.
std::unique_ptr<o3::ObjectRecord> KeyFramedObject() {
  auto object = OneFrame("morph", TriangleMesh());
  o3::MeshRecord* mesh = object->rootFrame->mesh;
  mesh->keyFrames = new o3::FrameRecord[3];
  mesh->keyCount = 3;
  for (int k = 0; k < 3; ++k) {
    o3::MeshRecord* key = TriangleMesh();
    for (size_t i = 0; i < key->vertices.size(); ++i) key->vertices[i] = static_cast<uint8_t>(k * 31 + i);
    mesh->keyFrames[k].mesh = key;
  }
  return object;
}

// Key frames whose vertex bytes the caller writes straight into the block give
// the block their vertices in place give; a writer that writes too few or too
// many bytes, or refuses, fails the encode and hands out nothing.
TEST(ObjectFileLayout, CallerWrittenVertices) {
  auto full = KeyFramedObject();
  const Bytes expected = Encode(*full);
  std::vector<Bytes> keyBytes;
  for (int k = 0; k < 3; ++k) keyBytes.push_back(full->rootFrame->mesh->keyFrames[k].mesh->vertices);

  struct Case {
    const char* name;
    mutable std::function<bool(const Bytes& vertices, Bytes& block)> write;
    bool succeeds;
  };
  const Case cases[] = {
      {"exact bytes", [](const Bytes& v, Bytes& block) { block.insert(block.end(), v.begin(), v.end()); return true; }, true},
      {"one byte short", [](const Bytes& v, Bytes& block) { block.insert(block.end(), v.begin(), v.end() - 1); return true; }, false},
      {"one byte over",
       [](const Bytes& v, Bytes& block) {
         block.insert(block.end(), v.begin(), v.end());
         block.push_back(0);
         return true;
       },
       false},
      {"refuses", [](const Bytes&, Bytes&) { return false; }, false},
      // The block's total size comes out right, but the vertex blocks are shifted.
      {"short, then over by as much",
       [calls = 0](const Bytes& v, Bytes& block) mutable {
         const long cut = ++calls == 1 ? 1 : calls == 2 ? -1 : 0;
         block.insert(block.end(), v.begin(), v.end() - std::max(cut, 0L));
         if (cut < 0) block.push_back(7);
         return true;
       },
       false},
  };
  for (const Case& c : cases) {
    auto object = KeyFramedObject();
    o3::MeshRecord* mesh = object->rootFrame->mesh;
    for (int k = 0; k < 3; ++k) mesh->keyFrames[k].mesh->vertices.clear();
    std::vector<int> order;
    const o3::VertexWriter writer = [&](const o3::MeshRecord& key, Bytes& block) {
      for (int k = 0; k < 3; ++k)
        if (&key == mesh->keyFrames[k].mesh) {
          order.push_back(k);
          return c.write(keyBytes[static_cast<size_t>(k)], block);
        }
      return false;
    };
    Bytes out = {1, 2, 3};
    EXPECT_EQ(o3::EncodeObjectFile(*object, out, writer), c.succeeds) << c.name;
    if (c.succeeds) {
      EXPECT_EQ(out, expected) << c.name;
      EXPECT_EQ(order, (std::vector<int>{0, 1, 2})) << c.name;  // once each, in block order
    } else {
      EXPECT_TRUE(out.empty()) << c.name;
    }
  }
  // Without a writer a mesh with no vertex bytes is encoded as it stands (an empty vertex block).
  auto bare = KeyFramedObject();
  bare->rootFrame->mesh->keyFrames[1].mesh->vertices.clear();
  Bytes out;
  ASSERT_TRUE(o3::EncodeObjectFile(*bare, out, o3::VertexWriter()));
  EXPECT_EQ(out, Encode(*bare));
  EXPECT_EQ(out.size(), expected.size() - keyBytes[1].size());
}

// Children nest up to 1,000 levels; one more is refused.
// A copy shares the key frames of each mesh with its source (the copied
// block carries none), and keeps everything else of its own. A key that no
// longer fits its mesh refuses the copy, as a file holding it would be refused.
TEST(ObjectFileLayout, CopiesShareKeyFrames) {
  auto object = KeyFramedObject();
  object->rootFrame->child = new o3::FrameRecord;
  object->rootFrame->child->parent = object->rootFrame;
  object->rootFrame->child->mesh = TriangleMesh();
  // The root keeps its vertices as its rest pose; the child keeps a rest
  // pose its vertices have left since.
  object->rootFrame->mesh->keptVertices = object->rootFrame->mesh->vertices;
  object->rootFrame->child->mesh->keptVertices = object->rootFrame->child->mesh->vertices;
  object->rootFrame->child->mesh->vertices[0] ^= 1;
  std::unique_ptr<o3::ObjectRecord> copy = o3::CopyObjectRecord(*object);
  ASSERT_TRUE(copy);
  const o3::MeshRecord* mesh = object->rootFrame->mesh;
  EXPECT_EQ(copy->rootFrame->mesh->keyFrames.get(), mesh->keyFrames.get());
  EXPECT_EQ(copy->rootFrame->mesh->keyCount, 3);
  EXPECT_NE(copy->rootFrame->mesh, mesh);
  EXPECT_EQ(copy->rootFrame->mesh->vertices, mesh->vertices);
  EXPECT_FALSE(copy->rootFrame->child->mesh->keyFrames);
  EXPECT_EQ(copy->rootFrame->child->mesh->keyCount, 0);
  EXPECT_EQ(copy->rootFrame->mesh->keptVertices.data(), mesh->keptVertices.data());
  EXPECT_TRUE(copy->rootFrame->child->mesh->keptVertices.empty());
  // The encoded copy is the source's file, keys included.
  EXPECT_EQ(Encode(*copy), Encode(*object));
  object.reset();
  EXPECT_EQ(copy->rootFrame->mesh->keyFrames[2].mesh->vertices[0], 2 * 31);
  EXPECT_EQ(static_cast<const std::vector<uint8_t>&>(copy->rootFrame->mesh->keptVertices),
            copy->rootFrame->mesh->vertices);

  auto misfit = KeyFramedObject();
  misfit->rootFrame->mesh->keyFrames[1].mesh->vertexCount = 2;
  EXPECT_FALSE(o3::CopyObjectRecord(*misfit));
}

// An object with everything the file cuts, trims or leaves out: names
// without an end, flags other than 0 and 1, arrays longer or shorter than
// their counts, a second animation set, and values the file does not carry.
std::unique_ptr<o3::ObjectRecord> UnevenObject() {
  auto object = KeyFramedObject();
  o3::FrameRecord* root = object->rootFrame;
  root->name = std::string(300, 'n').c_str();  // cut to what a name holds
  root->limbOffset = {1, 2, 3};
  root->limbRotation = {4, 5, 6};
  root->limbScale = {7, 8, 9};
  root->fileMatrix.Edit().m[3][0] = 11;
  root->userMatrix.Edit().m[3][1] = 12;
  root->excluded = 1;
  root->boundsMode = 2;
  auto* child = new o3::FrameRecord;
  child->parent = root;
  root->child = child;
  child->mesh = TriangleMesh();
  child->mesh->indexCount = 0;  // indices the mesh does not count are not carried
  child->mesh->vertexFormat = 0;
  child->mesh->declaration.Set(0, {0, 0, 2, 0, 0, 0});
  child->mesh->declaration.Set(1, o3::kDeclarationEnd);
  child->mesh->declaration.Set(o3::kDeclarationElements - 1, {0, 12, 2, 0, 3, 0});
  child->sibling = new o3::FrameRecord;
  child->sibling->parent = root;
  child->sibling->name = "sibling";

  o3::MeshRecord* mesh = root->mesh;
  o3::MeshRenderSettings& settings = mesh->MutableRender();
  for (uint8_t* flag : {&settings.wireframe, &settings.lighting, &settings.culling, &settings.fog, &settings.ambient,
                        &settings.transparency, &settings.ghost, &mesh->visible, &mesh->drawnWithoutLimbMatrix,
                        &settings.depthBiasOn, &settings.depthRead, &settings.depthWrite, &settings.materialOn})
    *flag = 7;
  mesh->MutableRender().ghostMode = 3;
  mesh->MutableRender().depthBias = 0.5f;
  mesh->MutableRender().slopeScaleDepthBias = 1.5f;
  mesh->MutableRender().alphaTestReference = 9;
  mesh->staticWorldValues[0] = 13;
  mesh->staticWorldValues[1] = 14;
  mesh->MutableRender().material.power = 4;
  mesh->effectFileName = "effects\\shine.fx";
  mesh->EditBones().resize(2);
  std::snprintf(mesh->EditBones()[0].name, sizeof mesh->EditBones()[0].name, "%s", "arm");
  mesh->EditBones()[0].influenceCount = 5;  // more than either array holds
  mesh->EditBones()[0].vertexIndices = {0, 2, 1};
  mesh->EditBones()[0].weights = {0.5f, 0.25f};
  mesh->EditBones()[0].offsetMatrix.m[0][1] = 3;
  mesh->EditBones()[1].influenceCount = 0;
  mesh->boneCount = 2;
  mesh->stages.resize(2);
  mesh->stages[0].textureFileName = std::string(300, 't').c_str();
  mesh->stages[0].colourOperation = 4;
  mesh->stages[0].reserved[1] = 6;
  mesh->stages[0].imageNumber = 3;
  mesh->stages[0].colourArgument0 = 2;
  mesh->stages[1].texCoordMode = 1;
  mesh->stageCount = 2;
  mesh->MutableRender().multiMaterialMode = 5;
  mesh->multiMaterials.resize(1);
  std::snprintf(mesh->multiMaterials[0].textureFileName, o3::kNameLength, "%s", "skin.png");
  mesh->multiMaterials[0].indexCount = 3;
  mesh->multiMaterials[0].primitiveCount = 1;
  mesh->multiMaterialCount = 1;
  mesh->MutableRender().cullMode = 2;
  mesh->MutableRender().alphaFactor = 0x80;
  mesh->MutableRender().mipMapBias = 1;
  mesh->bounds.Edit().radius = 5;
  mesh->universeCoverKind = 2;

  o3::AnimationTrackRecord* keyed = AddTrack(*object);
  std::snprintf(keyed->name, sizeof keyed->name, "%s", "morph");
  keyed->positionKeys.resize(3);
  keyed->positionKeys[1].frame = 4;
  keyed->positionKeyCount = 2;  // fewer than the array
  keyed->rotationKeys.resize(1);
  keyed->rotationKeyCount = 4;  // more than the array
  keyed->scaleKeys.resize(1);
  keyed->scaleKeyCount = 1;
  keyed->matrixKeys.resize(2);
  keyed->matrixKeyCount = 2;
  keyed->interpolation = 0;
  o3::AnimationTrackRecord* baked = AddTrack(*object);
  baked->keyedAnimation = 0;
  baked->vertexMatrixIndices = {0, 1};
  baked->vertexMatrices = {std::vector<Mat4>(2), std::vector<Mat4>(1), std::vector<Mat4>(3)};
  baked->vertexMatrices[0][1].m[2][2] = 5;
  baked->vertexMatrices[2][2].m[0][0] = 6;
  std::snprintf(object->animation->name, sizeof object->animation->name, "%s", "walk");
  object->animation->length = 40;
  object->animation->frameRadius = {1, 2};
  object->animation->next = new o3::AnimationSetRecord;
  object->EditCustomData() = {1, 2, 3, 4};
  object->visible = 0;
  object->frame = 3;
  return object;
}

// The values the file leaves out, as a record holds them: a copy and a
// decoded file both keep the defaults.
std::vector<std::string> LeftOut(const o3::ObjectRecord& object) {
  std::vector<std::string> out;
  out.push_back("object " + std::to_string(object.visible) + " " + std::to_string(object.frame) + " " +
                std::to_string(object.meshes.size()) + " " + std::to_string(object.limbs.size()));
  if (object.animation) {
    out.push_back("set " + std::to_string(object.animation->frameRadius.size()) + " " +
                  std::to_string(object.animation->next != nullptr));
    for (const o3::AnimationTrackRecord* t = object.animation->firstTrack; t; t = t->next)
      out.push_back("track " + std::to_string(t->interpolation) + " " + std::to_string(t->limb != nullptr) + " " +
                    std::to_string(t->matrixSource != nullptr));
  }
  std::vector<const o3::FrameRecord*> frames{object.rootFrame};
  while (!frames.empty()) {
    const o3::FrameRecord* f = frames.back();
    frames.pop_back();
    if (!f) continue;
    frames.push_back(f->sibling);
    frames.push_back(f->child);
    out.push_back("frame " + std::to_string(f->userMatrix.Get().m[3][1]) + " " + std::to_string(f->excluded) + " " +
                  std::to_string(f->boundsMode) + " " + std::to_string(f->limbNumber));
    if (const o3::MeshRecord* m = f->mesh) {
      out.push_back("mesh " + std::to_string(m->render->cullMode) + " " + std::to_string(m->render->alphaFactor) + " " +
                    std::to_string(m->render->mipMapBias) + " " + std::to_string(m->bounds->radius) + " " +
                    std::to_string(m->universeCoverKind) + " " + std::to_string(m->staticWorldValues[1]) + " " +
                    std::to_string(m->bufferPlace != nullptr) + " " + std::to_string(m->effect != nullptr) + " " +
                    std::to_string(m->BoneLimbs().size()) + " " + std::to_string(m->currentKey));
      for (const o3::TextureStageRecord& stage : m->stages)
        out.push_back("stage " + std::to_string(stage.imageNumber) + " " + std::to_string(stage.colourArgument0) +
                      " " + std::to_string(stage.resultArgument));
    }
  }
  return out;
}

// A copy is the record the source's file decodes to (every value the file
// carries, as it carries it, and the defaults for the rest), except that it
// shares the key frames and vertex bytes instead of holding copies.
TEST(ObjectFileLayout, CopiesAreTheRecordTheirFileDecodesTo) {
  struct Case {
    const char* name;
    std::function<std::unique_ptr<o3::ObjectRecord>()> make;
  };
  const Case cases[] = {
      {"the tank file", [] { return Decode(ReadHost(ModelsFolder() / "tank.zdo")); }},
      {"key frames", [] { return KeyFramedObject(); }},
      {"cut, trimmed and left-out values", [] { return UnevenObject(); }},
      {"an empty object", [] { return std::make_unique<o3::ObjectRecord>(); }},
      {"a declaration",
       [] {
         o3::MeshRecord* mesh = TriangleMesh();
         const o3::VertexElement layout[] = {{0, 0, 2, 0, 0, 0}, {0, 12, 2, 0, 3, 0}, {0, 24, 1, 0, 5, 0}};
         for (size_t i = 0; i < std::size(layout); ++i) mesh->declaration.Set(i, layout[i]);
         mesh->vertexFormat = 0;
         return OneFrame("declared", mesh);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::unique_ptr<o3::ObjectRecord> source = c.make();
    ASSERT_TRUE(source);
    std::unique_ptr<o3::ObjectRecord> decoded = Decode(Encode(*source));
    ASSERT_TRUE(decoded);
    std::unique_ptr<o3::ObjectRecord> copy = o3::CopyObjectRecord(*source);
    ASSERT_TRUE(copy);
    EXPECT_EQ(Encode(*copy), Encode(*decoded));
    EXPECT_EQ(LeftOut(*copy), LeftOut(*decoded));
    // What the copy shares; the records themselves are its own.
    std::vector<std::pair<const o3::FrameRecord*, const o3::FrameRecord*>> pairs{{source->rootFrame, copy->rootFrame}};
    while (!pairs.empty()) {
      auto [from, to] = pairs.back();
      pairs.pop_back();
      if (!from) continue;
      ASSERT_TRUE(to);
      EXPECT_NE(from, to);
      pairs.emplace_back(from->sibling, to->sibling);
      pairs.emplace_back(from->child, to->child);
      if (!from->mesh) continue;
      EXPECT_NE(from->mesh, to->mesh);
      EXPECT_TRUE(from->mesh->vertices.empty() || to->mesh->vertices.SharesWith(from->mesh->vertices));
      EXPECT_EQ(to->mesh->keyFrames.get(), from->mesh->keyFrames.get());
      // A declaration that ends as the file ends it is shared; one the file
      // cuts is the copy's own; a mesh with a format code keeps the default.
      const o3::MeshDeclaration& d = from->mesh->declaration;
      const bool ends = std::memcmp(&d[o3::kDeclarationElements - 1], &o3::kDeclarationEnd, sizeof(o3::VertexElement)) == 0;
      if (from->mesh->vertexFormat != 0) {
        EXPECT_TRUE(to->mesh->declaration.SharesWith(o3::MeshRecord().declaration));
      } else {
        EXPECT_EQ(to->mesh->declaration.SharesWith(d), ends);
      }
    }
  }
}

// A copy is refused where the source's file would be.
TEST(ObjectFileLayout, CopiesAreRefusedWhereTheFileIs) {
  struct Case {
    const char* name;
    std::function<void(o3::ObjectRecord&)> spoil;
  };
  const Case cases[] = {
      {"vertex bytes that do not fill the count", [](o3::ObjectRecord& o) { o.rootFrame->mesh->vertexCount = 4; }},
      {"an index count the indices do not hold", [](o3::ObjectRecord& o) { o.rootFrame->mesh->indexCount = 6; }},
      {"an index past the vertices", [](o3::ObjectRecord& o) { o.rootFrame->mesh->indices[1] = 3; }},
      {"a bone that moves a vertex past the end",
       [](o3::ObjectRecord& o) { o.rootFrame->mesh->EditBones()[0].vertexIndices[0] = 3; }},
      {"a texture outside the game's folders",
       [](o3::ObjectRecord& o) {
         o.rootFrame->mesh->stages[1].textureFileName = "../../secret.png";
       }},
      // The name found safe just before lets no other through.
      {"a texture outside the game's folders after one inside",
       [](o3::ObjectRecord& o) {
         o.rootFrame->mesh->stages[0].textureFileName = "skin.png";
         o.rootFrame->mesh->stages[1].textureFileName = "..\\skin.png";
       }},
      {"a key frame that no longer fits", [](o3::ObjectRecord& o) { o.rootFrame->mesh->keyFrames[2].mesh->vertexCount = 2; }},
      {"a baked matrix index past its frame's matrices",
       [](o3::ObjectRecord& o) { o.animation->firstTrack->vertexMatrixIndices[0] = 2; }},
      {"children 1,001 deep",
       [](o3::ObjectRecord& o) {
         o3::FrameRecord* f = o.rootFrame->child;
         for (int i = 1; i < 1001; ++i) {
           f->child = new o3::FrameRecord;
           f->child->parent = f;
           f = f->child;
         }
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::unique_ptr<o3::ObjectRecord> source = UnevenObject();
    ASSERT_TRUE(o3::CopyObjectRecord(*source));
    c.spoil(*source);
    EXPECT_FALSE(Decode(Encode(*source)));
    EXPECT_FALSE(o3::CopyObjectRecord(*source));
  }
}

// Four limbs in a chain, each with a triangle and two bones, as skeletal
// models give their meshes: the second holds the first's very list, the
// third a list of its own (the second bone moved), the fourth a list of its
// own equal to the third's.
std::unique_ptr<o3::ObjectRecord> BonedChain() {
  auto object = OneFrame("root", TriangleMesh());
  o3::FrameRecord* f = object->rootFrame;
  for (int k = 1; k < 4; ++k) {
    f->child = new o3::FrameRecord;
    f->child->parent = f;
    f = f->child;
    f->mesh = TriangleMesh();
  }
  const auto bones = [](o3::MeshRecord* mesh, float x) {
    std::vector<o3::BoneRecord>& b = mesh->EditBones();
    b.resize(2);
    std::strcpy(b[0].name, "hip");
    std::strcpy(b[1].name, "knee");
    b[0].influenceCount = 2;
    b[0].vertexIndices = {0, 2};
    b[0].weights = {0.5f, 1.0f};
    b[1].offsetMatrix.m[3][0] = x;
    mesh->boneCount = 2;
  };
  o3::FrameRecord* limb = object->rootFrame;
  bones(limb->mesh, 1.0f);
  limb->child->mesh->ShareBones(limb->mesh->BoneList());
  limb->child->mesh->boneCount = 2;
  bones(limb->child->child->mesh, 2.0f);
  bones(limb->child->child->child->mesh, 2.0f);
  return object;
}

std::vector<o3::MeshRecord*> ChainMeshes(const o3::ObjectRecord& object) {
  std::vector<o3::MeshRecord*> out;
  for (o3::FrameRecord* f = object.rootFrame; f; f = f->child) out.push_back(f->mesh);
  return out;
}

// Meshes with the same bones hold one list. A converter's block names a list
// it has written already (block 171); a file writes every list whole, and the
// decoder shares a list that repeats the one before it byte for byte. A
// shared list is copied on its first write, so a change reaches one mesh.
TEST(ObjectFileLayout, MeshesShareTheirBoneLists) {
  std::unique_ptr<o3::ObjectRecord> source = BonedChain();
  Bytes block;
  ASSERT_TRUE(o3::EncodeObjectBlock(*source, block));
  const Bytes file = Encode(*source);
  const auto count = [](const Bytes& b, int32_t code) {
    const std::vector<BlockAt> blocks = Blocks(b);
    return std::count_if(blocks.begin(), blocks.end(), [code](const BlockAt& a) { return a.code == code; });
  };
  EXPECT_EQ(count(block, 171), 1);
  EXPECT_EQ(count(block, 122), 3);
  EXPECT_EQ(count(file, 171), 0);
  EXPECT_EQ(count(file, 122), 4);
  EXPECT_LT(block.size(), file.size());

  for (const Bytes* bytes : {static_cast<const Bytes*>(&block), &file}) {
    SCOPED_TRACE(bytes == &block ? "the converter's block" : "the file");
    std::unique_ptr<o3::ObjectRecord> loaded = Decode(*bytes);
    ASSERT_TRUE(loaded);
    EXPECT_EQ(Encode(*loaded), file);
    const std::vector<o3::MeshRecord*> m = ChainMeshes(*loaded);
    ASSERT_EQ(m.size(), 4u);
    EXPECT_TRUE(m[1]->SharesBonesWith(*m[0]));
    EXPECT_FALSE(m[2]->SharesBonesWith(*m[1]));
    EXPECT_TRUE(m[3]->SharesBonesWith(*m[2]));
    for (const o3::MeshRecord* mesh : m) {
      EXPECT_EQ(mesh->boneCount, 2);
      ASSERT_EQ(mesh->Bones().size(), 2u);
      EXPECT_STREQ(mesh->Bones()[1].name, "knee");
      EXPECT_EQ(mesh->Bones()[0].weights, (std::vector<float>{0.5f, 1.0f}));
    }
    EXPECT_EQ(m[1]->Bones()[1].offsetMatrix.m[3][0], 1.0f);
    EXPECT_EQ(m[3]->Bones()[1].offsetMatrix.m[3][0], 2.0f);

    // A copy of the object shares the lists too; writes stay with the mesh written.
    std::unique_ptr<o3::ObjectRecord> copy = o3::CopyObjectRecord(*loaded);
    ASSERT_TRUE(copy);
    const std::vector<o3::MeshRecord*> c = ChainMeshes(*copy);
    EXPECT_TRUE(c[0]->SharesBonesWith(*m[0]) && c[1]->SharesBonesWith(*m[0]));
    c[1]->EditBones()[1].offsetMatrix.m[3][0] = 5.0f;
    m[0]->EditBones()[0].weights[1] = 0.25f;
    EXPECT_FALSE(c[1]->SharesBonesWith(*c[0]));
    EXPECT_FALSE(m[0]->SharesBonesWith(*m[1]));
    EXPECT_EQ(c[1]->Bones()[1].offsetMatrix.m[3][0], 5.0f);
    for (const o3::MeshRecord* other : {c[0], m[1]}) {
      EXPECT_EQ(other->Bones()[1].offsetMatrix.m[3][0], 1.0f);
      EXPECT_EQ(other->Bones()[0].weights[1], 1.0f);
    }
    EXPECT_EQ(m[0]->Bones()[0].weights[1], 0.25f);
  }
}

// Block 171 where no list was read before, with a payload, or in a mesh that
// holds bones already: refused.
TEST(ObjectFileLayout, MisplacedSharedBoneListsAreRefused) {
  std::unique_ptr<o3::ObjectRecord> source = BonedChain();
  Bytes block;
  ASSERT_TRUE(o3::EncodeObjectBlock(*source, block));
  const std::vector<BlockAt> blocks = Blocks(block);
  const auto first = [&](int32_t code) {
    return *std::find_if(blocks.begin(), blocks.end(), [code](const BlockAt& b) { return b.code == code; });
  };
  const BlockAt count = first(121), list = first(122), shared = first(171);
  const size_t listEnd = list.payload + static_cast<size_t>(list.size);
  const Bytes named = [] {
    Bytes b;
    PutInt(b, 171);
    PutInt(b, 0);
    return b;
  }();
  struct Case {
    const char* what;
    std::function<Bytes()> make;
  };
  const Case cases[] = {
      {"in place of the first list",
       [&] {
         Bytes b(block.begin(), block.begin() + static_cast<std::ptrdiff_t>(count.payload - 8));
         b.insert(b.end(), named.begin(), named.end());
         b.insert(b.end(), block.begin() + static_cast<std::ptrdiff_t>(listEnd), block.end());
         return b;
       }},
      {"after the first list, in its mesh",
       [&] {
         Bytes b = block;
         b.insert(b.begin() + static_cast<std::ptrdiff_t>(listEnd), named.begin(), named.end());
         return b;
       }},
      {"with a payload",
       [&] {
         Bytes b = block;
         const size_t at = shared.payload - 4;
         const int32_t four = 4;
         std::memcpy(b.data() + at, &four, 4);
         b.insert(b.begin() + static_cast<std::ptrdiff_t>(shared.payload), 4, uint8_t{0});
         return b;
       }},
  };
  ASSERT_TRUE(Decode(block));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_FALSE(Decode(c.make()));
  }
}

TEST(ObjectFileLayout, ChildNestingIsCapped) {
  for (int depth : {1000, 1001}) {
    auto object = OneFrame("root");
    o3::FrameRecord* f = object->rootFrame;
    for (int i = 0; i < depth; ++i) {
      f->child = new o3::FrameRecord;
      f->child->parent = f;
      f = f->child;
    }
    Bytes bytes = Encode(*object);
    EXPECT_EQ(static_cast<bool>(Decode(bytes)), depth == 1000) << depth;
  }
}

// Every cut of a real file before its custom data is refused; none reads past
// the end (the sanitizer tree checks that).
TEST(ObjectFileLayout, EveryTruncationIsRefused) {
  Bytes file = ReadHost(ModelsFolder() / "tank.zdo");
  std::vector<BlockAt> blocks = Blocks(file);
  auto custom = std::find_if(blocks.begin(), blocks.end(), [](const BlockAt& b) { return b.code == 406; });
  ASSERT_NE(custom, blocks.end());
  const size_t limit = custom->payload - 8;
  for (size_t n = 0; n < limit; n += 3) {
    EXPECT_FALSE(Decode(Bytes(file.begin(), file.begin() + static_cast<long>(n)))) << n;
  }
}

class ObjectFiles : public objtest::ObjectModule {
 protected:
  static void PutFile(const std::string& gamePath, const Bytes& bytes) {
    ASSERT_TRUE(platform::fs::ReplaceWriteBytes(gamePath, bytes));
  }
};

// Every malformed sample is refused with 7018 and leaves the slot empty.
TEST_F(ObjectFiles, MalformedSamplesAreRefused) {
  std::filesystem::path folder = std::filesystem::path(testsupport::SourceFolder()) / "tests/malformed/zdo";
  size_t samples = 0;
  for (const auto& sample : std::filesystem::directory_iterator(folder)) {
    const std::string name = sample.path().filename().string();
    SCOPED_TRACE(name);
    PutFile("models\\bad.zdo", ReadHost(sample.path()));
    ClearError();
    o3::LoadObject("models\\bad.zdo", 7);
    EXPECT_EQ(Error(), o3::kErrorNoFrames);
    EXPECT_EQ(o3::ObjectInSlot(7), nullptr);
    ++samples;
  }
  EXPECT_GT(samples, 0u);
}

TEST_F(ObjectFiles, LoadSaveAndReload) {
  PutFile("models\\tank.zdo", ReadHost(ModelsFolder() / "tank.zdo"));
  o3::LoadObject("models\\tank.zdo", 5);
  ASSERT_EQ(Error(), 0);
  ASSERT_NE(o3::FindObjectRecord(5), nullptr);
  EXPECT_EQ(o3::FindObjectRecord(5)->limbs.size(), 5u);

  struct SaveCase {
    const char* file;
    int32_t error;
  };
  const SaveCase saves[] = {
      {"models\\copy.x", o3::kErrorNotNativeName},
      {"zdo", o3::kErrorNotNativeName},
      {"models\\tank.zdo", o3::kErrorFileExists},
      {"models\\COPY.ZDO", 0},
  };
  for (const SaveCase& s : saves) {
    ClearError();
    o3::SaveObject(s.file, 5);
    EXPECT_EQ(Error(), s.error) << s.file;
  }
  ClearError();
  o3::SaveObject(nullptr, 5);
  EXPECT_EQ(Error(), 0);

  // The entries other modules take: a record of their own, and the command.
  std::unique_ptr<o3::ObjectRecord> fromEntry(links_.object3d.LoadObjectFile("models\\copy.zdo"));
  ASSERT_TRUE(fromEntry);
  EXPECT_EQ(links_.object3d.SaveObjectFile("models\\copy.zdo", fromEntry.get()), 0);
  links_.object3d.LoadObjectEntry("models\\copy.zdo", 6);
  ASSERT_EQ(Error(), o3::kErrorFileExists);
  ClearError();
  Bytes a, b;
  // A loaded object stands posed at frame 0 (skinned); the saved form holds its unposed vertices.
  o3::RestoreObjectVertices(o3::FindObjectRecord(6));
  ASSERT_TRUE(o3::EncodeObjectFile(*o3::FindObjectRecord(5), a));
  ASSERT_TRUE(o3::EncodeObjectFile(*o3::FindObjectRecord(6), b));
  EXPECT_EQ(a, b);
  std::vector<uint8_t> c;
  ASSERT_TRUE(o3::EncodeObjectFile(*fromEntry, c));
  EXPECT_EQ(a, c);
}

TEST_F(ObjectFiles, LoadFailures) {
  struct LoadCase {
    std::string file;
    int32_t error;
  };
  // A name past the engine's 260 bytes is refused, even where its first 259 name a file.
  const std::string longName = std::string(100, 'a') + "\\" + std::string(100, 'b') + "\\" + std::string(95, 'c') + ".zdo";
  const LoadCase loads[] = {
      {"models\\missing.zdo", o3::kErrorFileMissing},
      {longName, o3::kErrorFileMissing},
      {"models\\tank.3ds", o3::kErrorNoFrames},                 // no converter installed
  };
  PutFile("models\\tank.3ds", ReadHost(ModelsFolder() / "tank.zdo"));
  PutFile(longName.substr(0, 259), ReadHost(ModelsFolder() / "tank.zdo"));
  for (const LoadCase& l : loads) {
    ClearError();
    o3::LoadObject(l.file.c_str(), 8);
    EXPECT_EQ(Error(), l.error) << l.file.substr(0, 20);
    EXPECT_EQ(o3::ObjectInSlot(8), nullptr);
  }
}

// A save whose write fails leaves no file behind; the retry then succeeds.
TEST_F(ObjectFiles, FailedSaveLeavesNothingAndRetrySucceeds) {
  MakeBoxObject(3);
  platform::fs::InjectReplaceWriteFailure(1);
  o3::SaveObject("box.zdo", 3);
  platform::fs::InjectReplaceWriteFailure(0);
  EXPECT_FALSE(platform::fs::Exists("box.zdo"));
  ClearError();
  o3::SaveObject("box.zdo", 3);
  EXPECT_EQ(Error(), 0);
  EXPECT_TRUE(platform::fs::Exists("box.zdo"));
}

TEST(ObjectFileFolders, TextureFolderOfAPath) {
  struct FolderCase {
    const char* path;
    std::string folder;
  };
  o3::MakeTempFolder();
  const FolderCase cases[] = {
      {"media\\skybox\\sky.x", "media\\skybox\\"},
      {"models/tank.zdo", "models/"},
      {"tank.x", ""},
      {"\\tank.x", ""},
      {"units\\TANK.MDL", o3::TempFolder()},
  };
  for (const FolderCase& c : cases) EXPECT_EQ(o3::ObjectTextureFolder(c.path), c.folder) << c.path;
}

}  // namespace
