// What a programmer sees: a room of boxes with a pillar and two coloured
// lights, baked in one call and drawn with its lightmap stages; the floor's
// lumels checked against the lighting formula computed here.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "engine/commands/world.h"
#include "engine/object3d/mesh_settings.h"
#include "tests/engine/world/lightmap/lightmap_fixture.h"
#include "tests/support/reference_picture.h"

namespace lmtest {
namespace {

struct TestLight {
  UVec3 position;
  float range;
  float colour[3];
};

// True when the segment from a to b passes through the box (slab test).
bool SegmentHitsBox(const UVec3& a, const UVec3& b, const UVec3& mn, const UVec3& mx) {
  double t0 = 0, t1 = 1;
  const double from[3] = {a.x, a.y, a.z}, to[3] = {b.x, b.y, b.z}, lo[3] = {mn.x, mn.y, mn.z}, hi[3] = {mx.x, mx.y, mx.z};
  for (int k = 0; k < 3; ++k) {
    const double d = to[k] - from[k];
    if (std::fabs(d) < 1e-12) {
      if (from[k] < lo[k] || from[k] > hi[k]) return false;
      continue;
    }
    double s0 = (lo[k] - from[k]) / d, s1 = (hi[k] - from[k]) / d;
    if (s0 > s1) std::swap(s0, s1);
    t0 = std::max(t0, s0);
    t1 = std::min(t1, s1);
    if (t0 > t1) return false;
  }
  return true;
}

class LightMapPicture : public LightMapTest {
 protected:
  void SetUp() override {
    if (!StartReal()) GTEST_FAIL() << "no GL device";
    // No device light and no ambient: what shows is the baked light alone (times the textures).
    recorder_->LightEnable(0, false);
    recorder_->SetRenderState(platform::RenderState::Ambient, 0xFF000000u);
  }
  // A box taken into the universe with the given shadow mode (3: casts the light mapper's shadows).
  int32_t RoomBox(float x1, float y1, float z1, float x2, float y2, float z2, int32_t kind, int32_t shadowMode) {
    const int32_t n = next_++;
    o3::MakeObjectBox(n, x2 - x1, y2 - y1, z2 - z1);
    o3::PositionObject(n, (x1 + x2) / 2, (y1 + y2) / 2, (z1 + z2) / 2);
    EXPECT_EQ(w::AddObjectToUniverse(n, 0, 0, shadowMode, kind), 1);
    return n;
  }
  o3::MeshRecord* UniverseMeshOf(int32_t object) {
    for (o3::MeshRecord* m : U()->buildMeshes) {
      if (m->universeSourceObject == object) return m;
    }
    return nullptr;
  }
};

TEST_F(LightMapPicture, ARoomWithAPillarComesOutLitWithShadows) {
  // One room 200 x 200, 100 high; the pillar in its middle casts shadows.
  const int32_t floor = RoomBox(-98, -1, -98, 98, 1, 98, 0, 0);
  RoomBox(-101, 0, -100, -99, 100, 100, 2, 0);
  RoomBox(99, 0, -100, 101, 100, 100, 2, 0);
  RoomBox(-100, 0, -101, 100, 100, -99, 2, 0);
  RoomBox(-100, 0, 99, 100, 100, 101, 2, 0);
  const UVec3 pillarMin{-10, 1, -10}, pillarMax{10, 99, 10};
  RoomBox(pillarMin.x, pillarMin.y, pillarMin.z, pillarMax.x, pillarMax.y, pillarMax.z, 0, 3);
  w::BuildUniverse();
  // A two-tone floor texture, modulated by the lightmap in stage 1.
  MakeImage(1, 0xFFFFFFFFu, 0xFFC0C0C0u, 8);
  o3::MeshRecord* floorMesh = UniverseMeshOf(floor);
  ASSERT_NE(floorMesh, nullptr);
  o3::SetMeshTexture(floorMesh, 0, 1);

  const TestLight lights[2] = {{{-50, 40, -50}, 250, {190, 60, 25}}, {{55, 50, 45}, 250, {25, 80, 190}}};
  for (const TestLight& l : lights)
    LightMapperAddLight(l.position.x, l.position.y, l.position.z, l.range, l.colour[0], l.colour[1], l.colour[2], 100, 1);
  LightMapperAddUniverse();
  ASSERT_EQ(LightMapperBuild(16, 0), 1);

  // The floor's top: a triangle facing up at y 1. Its slot lies one lumel before its smallest coordinates.
  ASSERT_EQ(floorMesh->vertexFormat, 0x212);
  ASSERT_TRUE(floorMesh->stages.size() >= 2 && floorMesh->stages[0].texture);
  EXPECT_EQ(floorMesh->stages[1].texture, engine::image::GetImageTexture(1));
  const std::vector<uint32_t> texels = PageTexels(floorMesh->stages[0].texture);
  ASSERT_EQ(texels.size(), 512u * 512u);
  const int32_t W = 16;
  int32_t checked = 0, shadowed = 0;
  for (int32_t t = 0; t < floorMesh->vertexCount / 3; ++t) {
    const auto* v = reinterpret_cast<const float*>(floorMesh->vertices.data() + static_cast<size_t>(3 * t) * 40);
    if (!(v[1] > 0.9f && v[11] > 0.9f && v[21] > 0.9f)) continue;
    float minX = 1e9f, maxX = -1e9f, minZ = 1e9f, maxZ = -1e9f, minU = 1e9f, minV = 1e9f;
    for (int c = 0; c < 3; ++c) {
      const float* p = v + c * 10;
      minX = std::min(minX, p[0]);
      maxX = std::max(maxX, p[0]);
      minZ = std::min(minZ, p[2]);
      maxZ = std::max(maxZ, p[2]);
      minU = std::min(minU, p[8]);
      minV = std::min(minV, p[9]);
    }
    const auto slotX = static_cast<int32_t>(std::lround(minU * 512)) - 1;
    const auto slotY = static_cast<int32_t>(std::lround(minV * 512)) - 1;
    auto position = [&](int32_t i, int32_t m) {
      return UVec3{minX + (maxX - minX) * static_cast<float>(i - 1) / static_cast<float>(W - 2), 1.0f,
                   minZ + (maxZ - minZ) * static_cast<float>(m - 1) / static_cast<float>(W - 2)};
    };
    auto inShadow = [&](const TestLight& l, int32_t i, int32_t m) {
      return SegmentHitsBox(l.position, position(i, m), pillarMin, pillarMax);
    };
    // The block as the formula gives it, smoothed and DXT1-compressed as the page is.
    std::vector<uint32_t> block(static_cast<size_t>(W) * W);
    std::vector<bool> edge(block.size(), false);
    for (int32_t m = 0; m < W; ++m) {
      for (int32_t i = 0; i < W; ++i) {
        double sum[3] = {0, 0, 0};
        const UVec3 p = position(i, m);
        for (const TestLight& l : lights) {
          const bool s = inShadow(l, i, m);
          shadowed += s;
          for (int32_t dm = -1; dm <= 1; ++dm)
            for (int32_t di = -1; di <= 1; ++di) edge[static_cast<size_t>(m * W + i)] = edge[static_cast<size_t>(m * W + i)] || inShadow(l, i + di, m + dm) != s;
          if (s) continue;
          const double lx = l.position.x - p.x, ly = l.position.y - p.y, lz = l.position.z - p.z;
          const double d = std::sqrt(lx * lx + ly * ly + lz * lz);
          const double a = 1.0 - d / l.range;
          const double f = a + a * (ly / d);  // the floor's normal is +y
          for (int k = 0; k < 3; ++k) sum[k] += f * l.colour[k];
        }
        uint32_t c = 0xFF000000u;
        for (int k = 0; k < 3; ++k) c |= static_cast<uint32_t>(std::min(255.0, std::floor(sum[k]))) << (16 - 8 * k);
        block[static_cast<size_t>(m * W + i)] = c;
      }
    }
    w::SmoothLumelBlock(block.data(), W, W);
    std::vector<uint32_t> expected;
    const std::vector<uint8_t> dxt = platform::image::FromArgb(platform::Format::DXT1, W, W, block.data());
    ASSERT_TRUE(platform::image::ToArgb(platform::Format::DXT1, W, W, dxt.data(), dxt.size(), W / 4 * 8, expected));
    // Compared in the 4 x 4 blocks of the compression that hold no shadow's edge (where a
    // lumel might fall on the other side on the CPU than in the mapper's ray test).
    for (int32_t by = 0; by < W; by += 4) {
      for (int32_t bx = 0; bx < W; bx += 4) {
        bool clean = true;
        for (int32_t m = by; m < by + 4; ++m)
          for (int32_t i = bx; i < bx + 4; ++i) clean = clean && !edge[static_cast<size_t>(m * W + i)];
        if (!clean) continue;
        for (int32_t m = by; m < by + 4; ++m) {
          for (int32_t i = bx; i < bx + 4; ++i) {
            const uint32_t texel = texels[static_cast<size_t>(slotY + m) * 512 + static_cast<size_t>(slotX + i)];
            const uint32_t want = expected[static_cast<size_t>(m * W + i)];
            EXPECT_NEAR(Red(texel), Red(want), 4) << "lumel " << i << "," << m << " of " << t;
            EXPECT_NEAR(Green(texel), Green(want), 4) << "lumel " << i << "," << m << " of " << t;
            EXPECT_NEAR(Blue(texel), Blue(want), 4) << "lumel " << i << "," << m << " of " << t;
            ++checked;
          }
        }
      }
    }
  }
  EXPECT_GE(checked, 128);
  EXPECT_GT(shadowed, 10);  // the pillar's shadows lie on the floor

  engine::camera::PositionCamera(0, -92, 92, 92);
  engine::camera::PointCamera(0, 30, 0, -30);
  engine::camera::SetCameraRange(0, 1, 5000);
  RenderFrame();
  const std::vector<uint32_t> px = Pixels();
  testsupport::CompareWithReference(px, kWidth, kHeight, "lightmap_room", 6);
}

}  // namespace
}  // namespace lmtest
