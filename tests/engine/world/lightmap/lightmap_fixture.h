#pragma once
// The light mapper on top of the universe fixture: meshes made from
// triangles, lights, and reading a mesh's lightmap back from its page.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "engine/object3d/mesh_settings.h"
#include "engine/object3d/vertex_format.h"
#include "engine/world/lightmap/lightmapper.h"
#include "platform/image/pixels.h"
#include "tests/engine/world/universe/universe_fixture.h"

namespace lmtest {

namespace o3 = engine::object3d;
namespace w = engine::world;
using UVec3 = platform::math::Vec3;

struct Tri {
  UVec3 a, b, c;
};

class LightMapTest : public unitest::UniverseTest {
 protected:
  void TearDown() override {
    w::SetLightMapperProgressObserver(nullptr);
    w::DestroyLightMapper();
    unitest::UniverseTest::TearDown();
  }

  w::LightMapper& LM() { return w::TheLightMapper(); }

  // An object whose one mesh holds the triangles (position, normal, one texture set).
  int32_t TriangleObject(const std::vector<Tri>& tris) {
    const int32_t n = next_++;
    o3::MakeObjectBox(n, 1, 1, 1);
    o3::MeshRecord* mesh = o3::ObjectInSlot(n)->meshes[0];
    std::vector<float> data;
    for (const Tri& t : tris) {
      for (const UVec3& p : {t.a, t.b, t.c}) data.insert(data.end(), {p.x, p.y, p.z, 0, 1, 0, 0, 0});
    }
    EXPECT_TRUE(o3::MakeMeshFromVertexData(mesh, o3::kFvfPrimitive, 32, data.data(),
                                           static_cast<int32_t>(tris.size() * 3), 4));
    o3::CalculateMeshBounds(mesh);
    return n;
  }
  o3::MeshRecord* MeshOf(int32_t object) { return o3::ObjectInSlot(object)->meshes[0]; }

  // A floor-facing (+y) triangle with its right angle at (x, y, z) and legs of the size along +z and +x.
  static Tri Up(float x, float y, float z, float size) {
    return Tri{{x, y, z}, {x, y, z + size}, {x + size, y, z}};
  }

  // The ARGB texels of a page texture (DXT1 decoded).
  static std::vector<uint32_t> PageTexels(platform::Texture* page) {
    std::vector<uint32_t> out;
    if (!page) return out;
    platform::LockedRect locked;
    if (page->LockRect(0, locked, nullptr, platform::lock::kReadOnly) != platform::Result::Ok) return out;
    const size_t size = static_cast<size_t>(locked.pitch) * (w::kLightmapPageSize / 4);
    platform::image::ToArgb(platform::Format::DXT1, w::kLightmapPageSize, w::kLightmapPageSize,
                            static_cast<const uint8_t*>(locked.bits), size, locked.pitch, out);
    page->UnlockRect(0);
    return out;
  }

  // The second texture set of a vertex of a lit mesh.
  static void LightmapUV(o3::MeshRecord* mesh, int32_t vertex, float* u, float* v) {
    const auto* f = reinterpret_cast<const float*>(mesh->vertices.data() + static_cast<size_t>(vertex) * 40);
    *u = f[8];
    *v = f[9];
  }

  // The texel of the page under the centre of triangle t of a lit mesh.
  static uint32_t TexelAtTriangle(o3::MeshRecord* mesh, int32_t t) {
    float su = 0, sv = 0;
    for (int c = 0; c < 3; ++c) {
      float u = 0, v = 0;
      LightmapUV(mesh, 3 * t + c, &u, &v);
      su += u;
      sv += v;
    }
    const std::vector<uint32_t> texels = PageTexels(mesh->stages.empty() ? nullptr : mesh->stages[0].texture);
    if (texels.empty()) return 0;
    const auto x = static_cast<size_t>(su / 3 * w::kLightmapPageSize);
    const auto y = static_cast<size_t>(sv / 3 * w::kLightmapPageSize);
    return texels[y * w::kLightmapPageSize + x];
  }

  static int Red(uint32_t c) { return static_cast<int>((c >> 16) & 0xFF); }
  static int Green(uint32_t c) { return static_cast<int>((c >> 8) & 0xFF); }
  static int Blue(uint32_t c) { return static_cast<int>(c & 0xFF); }
};

}  // namespace lmtest
