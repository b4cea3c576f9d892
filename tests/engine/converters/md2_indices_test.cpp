// The MD2 converter at the edge of a triangle's indices: a corner may name
// the last vertex and the last texture coordinate of the file, and nothing
// past them.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "engine/converters/converters.h"
#include "engine/object3d/object_file.h"
#include "engine/object3d/vertex_format.h"

namespace {

namespace o3 = engine::object3d;
namespace cv = engine::converters;
using Bytes = std::vector<uint8_t>;

// Four vertices and three texture coordinates (different counts, so that one
// count checked against the other's index shows), one triangle, one frame.
constexpr int32_t kVertices = 4, kCoordinates = 3;
constexpr int32_t kSkinWidth = 64, kSkinHeight = 32;
// Packed x, y, z of the file (z is the engine's y).
constexpr uint8_t kPacked[kVertices][3] = {{0, 0, 1}, {20, 0, 2}, {0, 20, 3}, {20, 20, 4}};
constexpr int16_t kCoordinate[kCoordinates][2] = {{0, 0}, {32, 0}, {16, 16}};

struct Corner {
  uint16_t vertex, coordinate;
};

void Put32(Bytes& b, size_t at, uint32_t v) { std::memcpy(&b[at], &v, 4); }
void Add16(Bytes& b, uint16_t v) { b.insert(b.end(), {static_cast<uint8_t>(v), static_cast<uint8_t>(v >> 8)}); }
void Add32(Bytes& b, uint32_t v) {
  for (int i = 0; i < 4; ++i) b.push_back(static_cast<uint8_t>(v >> (8 * i)));
}
void AddFloat(Bytes& b, float f) {
  uint32_t raw;
  std::memcpy(&raw, &f, 4);
  Add32(b, raw);
}

// The file in the order the usual exporters write it: header, skins,
// texture coordinates, triangles, frames, then an empty command list.
Bytes Md2File(const Corner (&corners)[3]) {
  Bytes b(68, 0);
  Put32(b, 0, 0x32504449);  // "IDP2"
  Put32(b, 4, 8);
  Put32(b, 8, kSkinWidth);
  Put32(b, 12, kSkinHeight);
  Put32(b, 16, 40 + 4 * kVertices);
  Put32(b, 20, 1);
  Put32(b, 24, kVertices);
  Put32(b, 28, kCoordinates);
  Put32(b, 32, 1);
  Put32(b, 36, 0);
  Put32(b, 40, 1);
  Put32(b, 44, static_cast<uint32_t>(b.size()));
  const char skin[64] = "models/probe/probe.pcx";
  b.insert(b.end(), skin, skin + 64);
  Put32(b, 48, static_cast<uint32_t>(b.size()));
  for (const auto& c : kCoordinate) {
    Add16(b, static_cast<uint16_t>(c[0]));
    Add16(b, static_cast<uint16_t>(c[1]));
  }
  Put32(b, 52, static_cast<uint32_t>(b.size()));
  for (const Corner& c : corners) Add16(b, c.vertex);
  for (const Corner& c : corners) Add16(b, c.coordinate);
  Put32(b, 56, static_cast<uint32_t>(b.size()));
  for (int k = 0; k < 3; ++k) AddFloat(b, 1.0f);  // scale
  for (int k = 0; k < 3; ++k) AddFloat(b, 0.0f);  // translate
  const char name[16] = "stand01";
  b.insert(b.end(), name, name + 16);
  for (const auto& v : kPacked) b.insert(b.end(), {v[0], v[1], v[2], 0});
  Put32(b, 60, static_cast<uint32_t>(b.size()));
  Put32(b, 64, static_cast<uint32_t>(b.size()));
  return b;
}

float Field(const o3::MeshRecord* mesh, int32_t vertex, int32_t field) {
  o3::FVFLayout l;
  EXPECT_TRUE(o3::GetFVFLayout(mesh, &l));
  float v;
  std::memcpy(&v, mesh->vertices.data() + static_cast<size_t>(vertex) * mesh->vertexSize + l[field] * 4, 4);
  return v;
}

TEST(ConverterMD2Indices, TheLastVertexAndCoordinateAreTakenAndTheCountIsRefused) {
  enum class Kind { kVertex, kCoordinate };
  struct Case {
    Kind kind;
    int corner;
    uint16_t index;
    bool accepted;
  };
  std::vector<Case> cases;
  for (int corner = 0; corner < 3; ++corner) {
    cases.push_back({Kind::kVertex, corner, kVertices - 1, true});
    cases.push_back({Kind::kVertex, corner, kVertices, false});
    cases.push_back({Kind::kVertex, corner, 0xFFFF, false});
    cases.push_back({Kind::kCoordinate, corner, kCoordinates - 1, true});
    cases.push_back({Kind::kCoordinate, corner, kCoordinates, false});
    cases.push_back({Kind::kCoordinate, corner, 0xFFFF, false});
  }
  for (const Case& c : cases) {
    SCOPED_TRACE((c.kind == Kind::kVertex ? "vertex " : "coordinate ") + std::to_string(c.index) + " at corner " +
                 std::to_string(c.corner));
    // Neither the last vertex nor the last coordinate is named unless the case names it.
    Corner corners[3] = {{0, 0}, {1, 1}, {2, 0}};
    if (c.kind == Kind::kVertex)
      corners[c.corner].vertex = c.index;
    else
      corners[c.corner].coordinate = c.index;
    const Bytes file = Md2File(corners);

    const uint8_t* block = nullptr;
    int32_t size = 0;
    const bool converted = cv::ConvertMD2Memory(file.data(), file.size(), &block, &size);
    std::unique_ptr<o3::ObjectRecord> object;
    if (converted)
      EXPECT_TRUE(o3::DecodeObjectFile(block, static_cast<size_t>(size), object));
    else
      EXPECT_EQ(block, nullptr);
    cv::ReleaseMD2Conversion(block);
    ASSERT_EQ(converted, c.accepted);
    if (!c.accepted) continue;

    ASSERT_TRUE(object && object->rootFrame && object->rootFrame->mesh);
    const o3::MeshRecord* mesh = object->rootFrame->mesh;
    ASSERT_EQ(mesh->vertexCount, 3);
    // The corner is the mesh's vertex of the same number.
    if (c.kind == Kind::kVertex) {
      const uint8_t* last = kPacked[kVertices - 1];
      EXPECT_EQ(Field(mesh, c.corner, o3::kLayoutX), last[0]);
      EXPECT_EQ(Field(mesh, c.corner, o3::kLayoutY), last[2]);
      EXPECT_EQ(Field(mesh, c.corner, o3::kLayoutZ), last[1]);
    } else {
      const int16_t* last = kCoordinate[kCoordinates - 1];
      EXPECT_FLOAT_EQ(Field(mesh, c.corner, o3::kLayoutU), static_cast<float>(last[0]) / kSkinWidth);
      EXPECT_FLOAT_EQ(Field(mesh, c.corner, o3::kLayoutV), static_cast<float>(last[1]) / kSkinHeight);
    }
  }
}

}  // namespace
