// Vertex layouts, mesh set-up, strip and fan conversion, unindexing, the CPU
// mesh service (clone, normals, 16/32-bit) and the merge of an object's limbs.
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <memory>
#include <vector>

#include "engine/object3d/vertex_format.h"
#include "tests/engine/object3d/fixture.h"

namespace objtest {
namespace {

using o3::FVFLayout;
using o3::MeshRecord;
using o3::VertexElement;

// Checks how a format code or an element declaration becomes an FVFLayout, and what mesh set-up,
// conversion, merging and the CPU mesh service make of it. A layout holds positions counted in
// floats from the start of a vertex, and most checks read vertices back through one or through
// X(). The usual path is SetupMeshData to size the buffers, then filling vertices, indices and
// draw counts by hand, then the call under test. Tests that need only the mesh functions are plain
// TESTs; those that need the object module, its error code or its objects use the MeshService
// fixture.
struct FormatCase {
  const char* name;
  int32_t format;
  bool ok;
  std::map<int32_t, int32_t> entries;  // layout entry -> value
};

TEST(VertexLayout, FormatCodes) {
  // Entry 0 is the vertex size in floats and entry 1 the same in bytes: position 3, normal 3 and
  // one set of 2 make 8 floats, or 32 bytes. An element that is absent reads 0. Texture set n has
  // its components at entries 16 + n, 24 + n, 32 + n and 40 + n. In the mixed row the sets take 1,
  // 3 and 4 floats after the position, so the vertex has 3 + 1 + 3 + 4 = 11, and entry 24 is 0
  // because set 0 has no second component.
  const std::vector<FormatCase> cases = {
      {"xyz normal tex1", 0x112, true,
       {{0, 8}, {1, 32}, {3, 0}, {4, 1}, {5, 2}, {10, 3}, {11, 4}, {12, 5}, {16, 6}, {24, 7}, {14, 0}}},
      {"xyz diffuse tex2", 0x242, true, {{0, 8}, {14, 3}, {16, 4}, {24, 5}, {17, 6}, {25, 7}}},
      {"xyz normal diffuse tex1", 0x152, true, {{0, 9}, {10, 3}, {14, 6}, {16, 7}, {24, 8}}},
      {"xyzb1 normal", 0x016, true, {{0, 7}, {6, 3}, {10, 4}, {12, 6}}},
      {"psize specular", 0x0A2, true, {{0, 5}, {13, 3}, {15, 4}}},
      // Set 0 one float, set 1 three floats, set 2 four floats.
      {"mixed set sizes", 0x002 | 0x300 | (3 << 16) | (1 << 18) | (2 << 20), true,
       {{0, 11}, {16, 3}, {24, 0}, {17, 4}, {25, 5}, {33, 6}, {18, 7}, {26, 8}, {34, 9}, {42, 10}}},
      {"eight sets", 0x802, true, {{0, 19}, {23, 17}, {31, 18}}},
      {"xyzrhw (one float computed)", 0x004, false, {{0, 1}, {6, 0}}},
      {"xyzb2", 0x008, false, {}},
      {"xyzw", 0x4002, false, {}},
      {"nine texture sets", 0x902, false, {{0, 0}}},
      {"fifteen texture sets", 0xF12, false, {{0, 0}}},
  };
  for (const FormatCase& c : cases) {
    SCOPED_TRACE(c.name);
    // A new layout for each row, so that no value from the row before can satisfy a check.
    FVFLayout l;
    EXPECT_EQ(o3::GetFVFLayoutForFormat(c.format, &l), c.ok);
    // Entries are compared for refused formats as well, and entries a row does not list are left
    // unchecked.
    for (const auto& [entry, value] : c.entries) EXPECT_EQ(l[static_cast<size_t>(entry)], value) << "entry " << entry;
  }
  EXPECT_FALSE(o3::GetFVFLayoutForFormat(0x112, nullptr));
}

// A format code of 0 makes the layout come from the declaration. The caller gives the vertex size
// in bytes, as nothing here works it out from the elements, and the end marker goes straight after
// the last element.
std::unique_ptr<MeshRecord> DeclarationMesh(std::vector<VertexElement> elements, int32_t vertexSize) {
  auto mesh = std::make_unique<MeshRecord>();
  mesh->vertexFormat = 0;
  mesh->vertexSize = vertexSize;
  for (size_t i = 0; i < elements.size(); ++i) mesh->declaration.Set(i, elements[i]);
  mesh->declaration.Set(elements.size(), o3::kDeclarationEnd);
  return mesh;
}

TEST(VertexLayout, Declarations) {
  // position at 0, normal at 12, texcoord 0 (float2) at 24, tangent (float4) at 32.
  auto mesh = DeclarationMesh({{0, 0, o3::kDeclFloat3, 0, o3::kUsagePositionDecl, 0},
                                     {0, 12, o3::kDeclFloat3, 0, o3::kUsageNormal, 0},
                                     {0, 24, o3::kDeclFloat2, 0, o3::kUsageTexCoord, 0},
                                     {0, 32, o3::kDeclFloat4, 0, o3::kUsageTangent, 0},
                                     {0, 48, o3::kDeclFloat1, 0, o3::kUsageBlendWeight, 0}},
                                    52);
  FVFLayout l;
  // Byte offsets become float positions by dividing by 4: 52 bytes are 13 floats, and the normal
  // at byte 12 is at 3. The tangent has no entry of its own and takes the next free texture set,
  // here set 1, so its four floats at byte 32 show up as 8, 9, 10 and 11 in entries 17, 25, 33 and
  // 41.
  ASSERT_TRUE(o3::GetFVFLayout(mesh.get(), &l));
  EXPECT_EQ(l[0], 13);
  EXPECT_EQ(l[1], 52);
  EXPECT_EQ(l[5], 2);
  EXPECT_EQ(l[10], 3);
  EXPECT_EQ(l[16], 6);
  EXPECT_EQ(l[24], 7);
  EXPECT_EQ(l[17], 8);
  EXPECT_EQ(l[25], 9);
  EXPECT_EQ(l[33], 10);
  EXPECT_EQ(l[41], 11);

  auto transformed = DeclarationMesh({{0, 0, o3::kDeclFloat4, 0, o3::kUsagePositionT, 0},
                                            {0, 16, o3::kDeclColor, 0, o3::kUsageColor, 0},
                                            {0, 20, o3::kDeclColor, 0, o3::kUsageColor, 1}},
                                           24);
  // Entry 6 holds the fourth component of a transformed position, and colour usage indices 0 and 1
  // go to the diffuse and specular entries.
  ASSERT_TRUE(o3::GetFVFLayout(transformed.get(), &l));
  EXPECT_EQ(l[6], 3);
  EXPECT_EQ(l[14], 4);
  EXPECT_EQ(l[15], 5);

  // Refused: a texture-coordinate usage index beyond the eight sets, an element past the vertex.
  auto badIndex = DeclarationMesh({{0, 0, o3::kDeclFloat3, 0, o3::kUsagePositionDecl, 0},
                                         {0, 12, o3::kDeclFloat2, 0, o3::kUsageTexCoord, 8}},
                                        20);
  EXPECT_FALSE(o3::GetFVFLayout(badIndex.get(), &l));
  // The normal starts at byte 12 and needs 12 bytes, which ends at 24 in a vertex of 16.
  auto outside = DeclarationMesh({{0, 0, o3::kDeclFloat3, 0, o3::kUsagePositionDecl, 0},
                                        {0, 12, o3::kDeclFloat3, 0, o3::kUsageNormal, 0}},
                                       16);
  EXPECT_FALSE(o3::GetFVFLayout(outside.get(), &l));
  // With format 0 the set-up depends on the declaration as well, so a refused layout makes it fail
  // too.
  EXPECT_FALSE(o3::SetupMeshData(outside.get(), 0, 4, 0));
}

// Whether a mesh carries a diffuse colour, from its format code (asked
// twice: the second answer comes from the cache) or from its declaration.
TEST(VertexLayout, MeshHasDiffuse) {
  struct Case {
    int32_t format;
    bool diffuse;
  };
  // The last two codes have no valid layout. They must answer false, and go on doing so on the
  // second ask.
  for (const Case c : std::vector<Case>{{0x152, true}, {0x112, false}, {0x242, true}, {0x004, false}, {0x902, false}})
    for (int32_t ask = 0; ask < 2; ++ask) {
      // A new mesh for each ask, so a cached answer must belong to the format code and not to the
      // mesh.
      MeshRecord mesh;
      mesh.vertexFormat = c.format;
      EXPECT_EQ(o3::MeshHasDiffuse(&mesh), c.diffuse) << std::hex << c.format << std::dec << " ask " << ask;
    }
  auto coloured = DeclarationMesh({{0, 0, o3::kDeclFloat3, 0, o3::kUsagePositionDecl, 0},
                                   {0, 12, o3::kDeclColor, 0, o3::kUsageColor, 0}},
                                  16);
  EXPECT_TRUE(o3::MeshHasDiffuse(coloured.get()));
  auto plain = DeclarationMesh({{0, 0, o3::kDeclFloat3, 0, o3::kUsagePositionDecl, 0}}, 12);
  EXPECT_FALSE(o3::MeshHasDiffuse(plain.get()));
  // The colour would occupy bytes 12 to 15 of a 12-byte vertex, so the layout is refused and the
  // mesh counts as having no diffuse.
  auto outside = DeclarationMesh({{0, 0, o3::kDeclFloat3, 0, o3::kUsagePositionDecl, 0},
                                  {0, 12, o3::kDeclColor, 0, o3::kUsageColor, 0}},
                                 12);
  EXPECT_FALSE(o3::MeshHasDiffuse(outside.get()));
  EXPECT_FALSE(o3::MeshHasDiffuse(nullptr));
}

// Ten vertices of 32 bytes need 320 bytes. The refusals are an index count of 65,536, a format
// without a valid layout, and one with nine texture sets.
TEST(MeshSetUp, CountsAndRefusals) {
  MeshRecord mesh;
  ASSERT_TRUE(o3::SetupMeshData(&mesh, 0x112, 10, 30));
  EXPECT_EQ(mesh.vertexSize, 32);
  EXPECT_EQ(mesh.vertices.size(), 320u);
  EXPECT_EQ(mesh.indexCount, 30);
  EXPECT_FALSE(o3::SetupMeshData(&mesh, 0x112, 10, 65536));
  EXPECT_FALSE(o3::SetupMeshData(&mesh, 0x004, 10, 0));
  EXPECT_FALSE(o3::SetupMeshData(&mesh, 0x912, 10, 0));
}

// Takes just the first indexCount entries, the part of the list that is in use. indexCount must
// not exceed the size of the vector.
std::vector<uint16_t> Indices(const MeshRecord& m) {
  return std::vector<uint16_t>(m.indices.begin(), m.indices.begin() + m.indexCount);
}

// A strip of n corners gives n - 2 triangles, and every second one has two corners swapped so that
// all faces keep the same winding: 0 1 2 3 4 becomes (0,1,2), (2,1,3), (2,3,4). A fan joins corner
// 0 to each following pair. Without indices the corners are the vertices in order.
TEST(MeshConversion, StripsAndFansBecomeLists) {
  MeshRecord strip;
  ASSERT_TRUE(o3::SetupMeshData(&strip, 0x002, 5, 0));
  strip.primitiveType = o3::kTriangleStrip;
  ASSERT_TRUE(o3::ConvertStripToTriangleList(&strip));
  EXPECT_EQ(Indices(strip), (std::vector<uint16_t>{0, 1, 2, 2, 1, 3, 2, 3, 4}));
  EXPECT_EQ(strip.primitiveType, o3::kTriangleList);
  EXPECT_EQ(strip.meshRebuilt, 1);
  EXPECT_FALSE(o3::ConvertStripToTriangleList(&strip));  // a list is left alone

  MeshRecord indexed;
  ASSERT_TRUE(o3::SetupMeshData(&indexed, 0x002, 6, 6));
  indexed.indices = {5, 4, 3, 2, 1, 0};
  indexed.primitiveType = o3::kTriangleStrip;
  ASSERT_TRUE(o3::ConvertStripToTriangleList(&indexed));
  // The same pattern applied to the index values: the corners 5, 4, 3, 2, 1, 0 give four
  // triangles, and the second and fourth are swapped.
  EXPECT_EQ(Indices(indexed), (std::vector<uint16_t>{5, 4, 3, 3, 4, 2, 3, 2, 1, 1, 2, 0}));
  EXPECT_EQ(indexed.vertexCount, 6);

  MeshRecord fan;
  ASSERT_TRUE(o3::SetupMeshData(&fan, 0x002, 5, 0));
  fan.primitiveType = o3::kTriangleFan;
  ASSERT_TRUE(o3::ConvertStripToTriangleList(&fan));
  EXPECT_EQ(Indices(fan), (std::vector<uint16_t>{0, 1, 2, 0, 2, 3, 0, 3, 4}));

  MeshRecord bad;
  ASSERT_TRUE(o3::SetupMeshData(&bad, 0x002, 3, 3));
  // Index 7 lies outside the 3 vertices. The conversion must fail and leave the mesh marked as a
  // strip.
  bad.indices = {0, 1, 7};
  bad.primitiveType = o3::kTriangleStrip;
  EXPECT_FALSE(o3::ConvertStripToTriangleList(&bad));
  EXPECT_EQ(bad.primitiveType, o3::kTriangleStrip);
}

// Reads the x of vertex v, relying on the position standing first in the vertex. The bytes are
// copied out instead of being read through a float pointer, and v is not checked against the
// vertex count.
float X(const MeshRecord& m, int32_t v) {
  float x;
  std::memcpy(&x, m.vertices.data() + static_cast<size_t>(v) * static_cast<size_t>(m.vertexSize), 4);
  return x;
}

TEST(MeshConversion, UnindexKeepsCornersAndLeavesRemapTable) {
  MeshRecord m;
  ASSERT_TRUE(o3::SetupMeshData(&m, 0x002, 6, 12));
  // x is set to the vertex's own number, so after the conversion each corner shows which vertex it
  // came from.
  for (int v = 0; v < 6; ++v) {
    float p[3] = {static_cast<float>(v), 0, 0};
    std::memcpy(m.vertices.data() + v * 12, p, 12);
  }
  m.indices = {0, 1, 2, 2, 1, 3, 3, 4, 5, 5, 4, 0};
  ASSERT_TRUE(o3::ConvertMeshToUnindexed(&m));
  EXPECT_EQ(m.vertexCount, 12);
  EXPECT_EQ(m.indexCount, 0);
  EXPECT_EQ(m.drawPrimitiveCount, 4);
  const std::vector<uint16_t> corners = {0, 1, 2, 2, 1, 3, 3, 4, 5, 5, 4, 0};
  for (int i = 0; i < 12; ++i) EXPECT_EQ(X(m, i), corners[static_cast<size_t>(i)]);
  // For each old vertex the table names the last corner that used it. Vertex 0 is used by corners
  // 0 and 11 and maps to 11; vertex 3 is used by 5 and 6 and maps to 6.
  EXPECT_EQ(o3::UnindexRemapTable(), (std::vector<int32_t>{11, 4, 3, 6, 10, 9}));
  EXPECT_FALSE(o3::ConvertMeshToUnindexed(&m));  // nothing left to unindex

  MeshRecord bad;
  ASSERT_TRUE(o3::SetupMeshData(&bad, 0x002, 3, 3));
  // Index 3 is one past the last of 3 vertices. The mesh must be refused with its index list
  // intact.
  bad.indices = {0, 1, 3};
  EXPECT_FALSE(o3::ConvertMeshToUnindexed(&bad));
  EXPECT_EQ(bad.indexCount, 3);
}

// Adds nothing to ObjectModule; it gives the tests that need the module a suite name of their own.
class MeshService : public ObjectModule {};

// The vertex count alone is enough to refuse the mesh: 70,000 does not fit in 16 bits, although
// the 100 triangles would use only 300 vertices.
TEST_F(MeshService, TooManyVerticesGive7029) {
  MeshRecord m;
  ASSERT_TRUE(o3::SetupMeshData(&m, 0x002, 70000, 0));
  m.drawPrimitiveCount = 100;
  EXPECT_EQ(o3::CreateD3DXMeshFromMesh(&m, nullptr, 0), nullptr);
  EXPECT_EQ(Error(), 7029);
}

TEST_F(MeshService, ThirtyTwoBitMeshCopiesBackUnindexed) {
  MeshRecord m;
  ASSERT_TRUE(o3::SetupMeshData(&m, 0x002, 20000, 0));
  // 6,666 triangles use 19,998 of the 20,000 vertices, so 16-bit indices are enough.
  m.drawPrimitiveCount = 6666;  // an unindexed list names only the vertices it has
  o3::PlatformMeshPtr small = o3::CreateD3DXMeshFromMesh(&m, nullptr, 0);
  ASSERT_NE(small, nullptr);
  EXPECT_FALSE(small->indices32);

  // 30,000 faces over 20,000 vertices: 90,000 corners need 32 bits.
  o3::PlatformMesh big;
  big.vertexFormat = 0x002;
  big.vertexSize = 12;
  big.vertexCount = 20000;
  big.faceCount = 30000;
  big.indices32 = true;
  big.vertices.assign(20000 * 12, 0);
  for (int v = 0; v < 20000; ++v) {
    float x = static_cast<float>(v);
    std::memcpy(big.vertices.data() + v * 12, &x, 4);
  }
  // Steps through the vertices by 7, so neighbouring corners differ and a corner copied from the
  // wrong place shows in its x.
  for (int i = 0; i < 90000; ++i) big.indices.push_back(static_cast<uint32_t>((i * 7) % 20000));
  MeshRecord back;
  o3::CopyD3DXMeshToMesh(&back, &big);
  // 90,000 corners are too many for the 16-bit index list of a MeshRecord, so each corner becomes
  // a vertex of its own and no indices remain.
  EXPECT_EQ(back.vertexCount, 90000);
  EXPECT_EQ(back.indexCount, 0);
  EXPECT_EQ(back.meshRebuilt, 1);
  // The last corner checks the far end of the copy: 89,999 * 7 is 629,993, which leaves 9,993
  // modulo 20,000.
  EXPECT_EQ(X(back, 89999), static_cast<float>((89999 * 7) % 20000));

  // Refused: an index past the vertices.
  big.indices[5] = 20000;
  MeshRecord refused;
  o3::CopyD3DXMeshToMesh(&refused, &big);
  EXPECT_EQ(refused.vertexCount, 0);
}

TEST_F(MeshService, ConvertFormatKeepsSharedElementsAndZeroesNewOnes) {
  MeshRecord m;
  ASSERT_TRUE(o3::SetupMeshData(&m, 0x102, 3, 0));  // position and one texture set
  // Vertex v gets the position (v, v + 1, 2), so the components can be told apart after the
  // conversion.
  for (int v = 0; v < 3; ++v) ASSERT_TRUE(o3::SetVertexPositionUV(0x102, m.vertices.data(), v, v, v + 1.0f, 2, 0.5f, 0.25f));
  m.drawPrimitiveCount = 1;
  m.drawVertexCount = 3;
  std::vector<uint8_t> before = m.vertices;
  o3::ConvertMeshFVF(&m, 0x102);  // its own format: nothing happens
  EXPECT_EQ(m.vertices, before);
  EXPECT_EQ(m.indexCount, 0);

  o3::ConvertMeshFVF(&m, 0x152);
  EXPECT_EQ(m.vertexFormat, 0x152);
  // The normal adds 12 bytes and the diffuse colour 4 to the 20 bytes of position and one texture
  // set. The elements behind them move, which is why the values are looked up through the new
  // layout.
  EXPECT_EQ(m.vertexSize, 36);
  o3::FVFLayout l;
  ASSERT_TRUE(o3::GetFVFLayout(&m, &l));
  EXPECT_EQ(*o3::VertexFloat(&m, l, 2, o3::kLayoutX), 2.0f);
  EXPECT_EQ(*o3::VertexFloat(&m, l, 2, o3::kLayoutY), 3.0f);
  EXPECT_EQ(*o3::VertexFloat(&m, l, 1, o3::kLayoutU), 0.5f);
  EXPECT_EQ(*o3::VertexFloat(&m, l, 1, o3::kLayoutV), 0.25f);
  EXPECT_EQ(*o3::VertexFloat(&m, l, 1, o3::kLayoutNZ), 0.0f);
  EXPECT_EQ(m.meshRebuilt, 1);
}

TEST_F(MeshService, NormalsFollowClockwiseFaces) {
  MeshRecord m;
  ASSERT_TRUE(o3::SetupMeshData(&m, 0x012, 3, 0));
  // Clockwise seen from -z: the face looks towards -z.
  ASSERT_TRUE(o3::SetVertexData(0x012, m.vertices.data(), 0, 0, 1, 0, 0, 0, 0, 0, 0, 0));
  ASSERT_TRUE(o3::SetVertexData(0x012, m.vertices.data(), 1, 1, 0, 0, 0, 0, 0, 0, 0, 0));
  ASSERT_TRUE(o3::SetVertexData(0x012, m.vertices.data(), 2, 0, 0, 0, 0, 0, 0, 0, 0, 0));
  m.drawPrimitiveCount = 1;
  // The corners are (0,1,0), (1,0,0) and (0,0,0) with zero normals. The edges from the first
  // corner are (1,-1,0) and (0,-1,0), and their cross product is (0,0,-1), the normal each vertex
  // must get.
  o3::GenerateMeshNormals(&m);
  o3::FVFLayout l;
  ASSERT_TRUE(o3::GetFVFLayout(&m, &l));
  for (int v = 0; v < 3; ++v) {
    EXPECT_NEAR(*o3::VertexFloat(&m, l, v, o3::kLayoutNX), 0.0f, 1e-6);
    EXPECT_NEAR(*o3::VertexFloat(&m, l, v, o3::kLayoutNZ), -1.0f, 1e-6);
  }
}

TEST(MeshSetUp, WritersFollowTheLayout) {
  MeshRecord m;
  ASSERT_TRUE(o3::SetupMeshData(&m, 0x162, 2, 0));  // xyz, psize, diffuse, tex1
  // The format has no normal, so the three 9s must be dropped without moving the values after
  // them. The point size is not an argument, and the writer fills it with 1.
  ASSERT_TRUE(o3::SetMeshVertexData(&m, 1, 1, 2, 3, 9, 9, 9, 0xFF112233u, 0.5f, 0.75f));
  o3::FVFLayout l;
  ASSERT_TRUE(o3::GetFVFLayout(&m, &l));
  EXPECT_EQ(*o3::VertexFloat(&m, l, 1, o3::kLayoutZ), 3.0f);
  EXPECT_EQ(*o3::VertexFloat(&m, l, 1, o3::kLayoutPointSize), 1.0f);
  uint32_t colour;
  // The colour is stored as 32 raw bits in a float's place, so it is copied as bits; reading it as
  // a float would change its meaning.
  std::memcpy(&colour, o3::VertexFloat(&m, l, 1, o3::kLayoutDiffuse), 4);
  EXPECT_EQ(colour, 0xFF112233u);
  EXPECT_EQ(*o3::VertexFloat(&m, l, 1, o3::kLayoutV), 0.75f);
  EXPECT_EQ(*o3::VertexFloat(&m, l, 0, o3::kLayoutZ), 0.0f);
  // Vertex 2 is one past the end of a mesh of 2. The writer that takes a mesh checks this, while
  // SetVertexData gets only a buffer and refuses a null one.
  EXPECT_FALSE(o3::SetMeshVertexData(&m, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0));
  EXPECT_FALSE(o3::SetVertexData(0x112, nullptr, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0));
}

// The largest index is found wherever it stands: in any of the runs of
// thirty-two the list is read in, in a run of eight after them or among the
// last few, at the top of the range (the top bit set) as below it.
TEST(MeshSetUp, LargestIndexWhereverItStands) {
  // The counts lie on and around the edges of the runs: 33 is one run of thirty-two and a single
  // index, 40 is thirty-two and eight, and 63 ends in three eights and seven left over.
  for (size_t count : {1u, 7u, 8u, 9u, 31u, 32u, 33u, 40u, 63u, 64u, 100u}) {
    for (uint16_t largest : {uint16_t{4}, uint16_t{5000}, uint16_t{0x8000}, uint16_t{0xFFFF}}) {
      for (size_t at = 0; at < count; ++at) {
        SCOPED_TRACE(testing::Message() << count << " indices, " << largest << " at " << at);
        std::vector<uint16_t> indices(count);
        // The filler stays in 0 to 3, below the smallest planted value of 4, so the planted index
        // is the single largest one wherever it stands.
        for (size_t i = 0; i < count; ++i) indices[i] = static_cast<uint16_t>(i % 4);
        indices[at] = largest;
        EXPECT_EQ(o3::LargestIndex(indices.data(), count), largest);
      }
    }
  }
}

TEST(MeshSetUp, DrawableRefusesBadIndicesAndMaterialRanges) {
  MeshRecord m;
  ASSERT_TRUE(o3::SetupMeshData(&m, 0x112, 4, 6));
  m.indices = {0, 1, 2, 2, 3, 0};
  EXPECT_TRUE(o3::MeshDrawable(&m));
  m.MutableRender().multiMaterialMode = 1;
  m.multiMaterialCount = 1;
  m.multiMaterials.resize(1);
  // The range covers indices 3 to 5 and ends exactly at the mesh's 6 indices, so it is accepted.
  // With a count of 6 it would end at 9 and is refused.
  m.multiMaterials[0].firstIndex = 3;
  m.multiMaterials[0].indexCount = 3;
  m.multiMaterials[0].primitiveCount = 1;
  EXPECT_TRUE(o3::MeshDrawable(&m));
  m.multiMaterials[0].indexCount = 6;
  EXPECT_FALSE(o3::MeshDrawable(&m));
  // Restored to a valid range, so that the count of materials is the only thing wrong in the next
  // check.
  m.multiMaterials[0].indexCount = 3;
  m.multiMaterialCount = 2;  // more than the array holds
  EXPECT_FALSE(o3::MeshDrawable(&m));
  m.MutableRender().multiMaterialMode = 0;
  // The 4 vertices are numbered 0 to 3, so an index of 4 is already one too far.
  m.indices[4] = 4;
  EXPECT_FALSE(o3::MeshDrawable(&m));
}

TEST_F(MeshService, MergeTransformsEachLimbAndUnindexesBigSums) {
  ASSERT_TRUE(o3::CreateObjectWithLimbs(1, "root", 2));
  o3::ObjectRecord* r = o3::ObjectInSlot(1);
  // Following `child` alone reaches both limbs, because the second hangs below the root.
  for (o3::FrameRecord* limb = r->rootFrame; limb; limb = limb->child) {
    ASSERT_TRUE(o3::SetupMeshData(limb->mesh, 0x112, 3, 3));
    for (int v = 0; v < 3; ++v) ASSERT_TRUE(o3::SetMeshVertexData(limb->mesh, v, v, 0, 0, 0, 0, -1, 0, 0, 0));
    limb->mesh->indices = {0, 1, 2};
    limb->mesh->drawPrimitiveCount = 1;
  }
  // Only the second limb is moved, so the merge has to apply each limb's own transform for the x
  // values to come out right.
  o3::SetLimbOffset(r->rootFrame->child, 10, 0, 0);
  ASSERT_TRUE(o3::SetupNewObject(1, -1));
  MeshRecord* merged = nullptr;
  ASSERT_TRUE(o3::MergeObjectIntoMesh(&merged, r, 0));
  // The merge returns a new mesh that the caller must free.
  std::unique_ptr<MeshRecord> owner(merged);
  EXPECT_EQ(merged->vertexCount, 6);
  // The second limb's indices are raised by the 3 vertices already merged, so 0, 1, 2 become 3, 4,
  // 5.
  EXPECT_EQ(Indices(*merged), (std::vector<uint16_t>{0, 1, 2, 3, 4, 5}));
  EXPECT_EQ(merged->drawPrimitiveCount, 2);
  // Merged vertex 4 is vertex 1 of the second limb: x = 1 plus the offset of 10.
  EXPECT_FLOAT_EQ(X(*merged, 4), 11.0f);

  // Two limbs of 40,000 indices each: the sum does not fit in 16 bits.
  for (o3::FrameRecord* limb = r->rootFrame; limb; limb = limb->child) {
    // Each limb gets 13,333 triangles, or 39,999 indices, over just 3 vertices, and all of them
    // name vertex 0, which is valid. Both limbs together have 79,998, more than 65,535, although
    // each fits alone.
    ASSERT_TRUE(o3::SetupMeshData(limb->mesh, 0x112, 3, 39999));
    for (uint16_t& i : limb->mesh->indices) i = 0;
    limb->mesh->drawPrimitiveCount = 13333;
  }
  MeshRecord* big = nullptr;
  ASSERT_TRUE(o3::MergeObjectIntoMesh(&big, r, 0));
  std::unique_ptr<MeshRecord> bigOwner(big);
  EXPECT_EQ(big->indexCount, 0);
  // The merged mesh has no index list, so it holds one vertex per corner, 79,998 in place of the 6
  // that the limbs have between them.
  EXPECT_EQ(big->vertexCount, 2 * 39999);
}

}  // namespace
}  // namespace objtest
