// Decals laid where the last universe ray hit, in a ring of quads.
#include <gtest/gtest.h>

#include "engine/object3d/vertex_format.h"
#include "engine/object3d/mesh_settings.h"
#include "engine/world/universe/decals.h"
#include "tests/engine/world/universe/universe_fixture.h"

namespace unitest {
namespace {

class UniverseDecalTest : public UniverseTest {
 protected:
  // Room A's wall at x 100 (z -100..0) hit from the room's middle.
  void BuildAndHitWall() {
    ThreeRooms();
    ASSERT_EQ(w::BuildUniverse(), 1);
    ASSERT_EQ(w::CastUniverseRay(0, 50, -50, 200, 50, -50), 99);  // the distance to the wall
    ASSERT_NE(w::LastUniverseRayMesh(), nullptr);
  }
};

TEST_F(UniverseDecalTest, NothingWithoutMeshOrBeforeAnyRayAndBadGridsRefused) {
  ThreeRooms();
  ASSERT_EQ(w::BuildUniverse(), 1);
  EXPECT_FALSE(w::PlaceUniverseDecal(10, 0));  // no overlay mesh
  EXPECT_FALSE(w::MakeUniverseDecalMesh(0, 0, 4));
  EXPECT_FALSE(w::MakeUniverseDecalMesh(0, 4, -1));
  EXPECT_EQ(U()->overlayMesh, nullptr);
  ASSERT_TRUE(w::MakeUniverseDecalMesh(0, 2, 2));
  ASSERT_NE(U()->overlayMesh, nullptr);
  EXPECT_EQ(U()->overlayMesh->vertexCount, w::kDecalVertices);
  EXPECT_EQ(U()->overlayMesh->drawPrimitiveCount, 0);
  EXPECT_EQ(U()->overlayMesh->indices[6 * 5 + 5], 4 * 5 + 3);
  EXPECT_FALSE(w::PlaceUniverseDecal(10, 0));  // no universe ray yet
  // Later calls keep the first grid.
  ASSERT_TRUE(w::MakeUniverseDecalMesh(0, 8, 8));
  EXPECT_EQ(U()->overlayLastFrame, 3);
}

TEST_F(UniverseDecalTest, FramesClampAndPickTheirCell) {
  BuildAndHitWall();
  ASSERT_TRUE(w::MakeUniverseDecalMesh(0, 2, 2));
  struct Case {
    int32_t frame;
    float ua, va;  // the frame's cell
  };
  const Case cases[] = {{-5, 0.0f, 0.0f}, {1, 0.5f, 0.0f}, {2, 0.0f, 0.5f}, {3, 0.5f, 0.5f}, {99, 0.5f, 0.5f}};
  int32_t w0 = 0;
  for (const Case& c : cases) {
    ASSERT_TRUE(w::PlaceUniverseDecal(10, c.frame)) << c.frame;
    // Vertex w + 2 carries (ua, va), w carries (ub, va).
    EXPECT_FLOAT_EQ(o3::GetMeshVertexU(U()->overlayMesh, w0 + 2), c.ua) << c.frame;
    EXPECT_FLOAT_EQ(o3::GetMeshVertexV(U()->overlayMesh, w0 + 2), c.va) << c.frame;
    EXPECT_FLOAT_EQ(o3::GetMeshVertexU(U()->overlayMesh, w0), c.ua + 0.5f) << c.frame;
    // The decal lies 0.2 in front of the wall, on the side the ray came from.
    EXPECT_NEAR(o3::GetMeshVertexPositionX(U()->overlayMesh, w0), 99.0f - 0.2f, 0.01f) << c.frame;
    w0 += 4;
  }
  EXPECT_EQ(U()->overlayMesh->drawPrimitiveCount, 10);
  // The pooled copy draws what the mesh holds, with the picture on stage 0.
  ASSERT_NE(U()->overlayMesh->bufferPlace, nullptr);
  EXPECT_EQ(U()->overlayMesh->bufferPlace->primitiveCount, 10);
  ASSERT_FALSE(U()->overlayMesh->stages.empty());
  EXPECT_EQ(U()->overlayMesh->stages[0].colourOperation, 4);
}

TEST_F(UniverseDecalTest, CornerOffTheHitMeshPlacesNothing) {
  BuildAndHitWall();
  ASSERT_TRUE(w::MakeUniverseDecalMesh(0, 1, 1));
  // The wall is 100 high and the hit lies 50 up: a 120 decal reaches past it.
  EXPECT_FALSE(w::PlaceUniverseDecal(120, 0));
  EXPECT_EQ(U()->overlayWrite, 0u);
  EXPECT_EQ(U()->overlayMesh->drawPrimitiveCount, 0);
  EXPECT_TRUE(w::PlaceUniverseDecal(20, 0));
}

TEST_F(UniverseDecalTest, TheRingOverwritesTheOldestAndKeepsDrawingAll) {
  BuildAndHitWall();
  ASSERT_TRUE(w::MakeUniverseDecalMesh(0, 2, 1));
  for (int32_t i = 0; i < w::kDecalQuads; ++i) ASSERT_TRUE(w::PlaceUniverseDecal(10, 0)) << i;
  EXPECT_EQ(U()->overlayWrite, 0u);
  EXPECT_EQ(U()->overlayMesh->drawPrimitiveCount, 2 * w::kDecalQuads);
  // The 10,923rd decal (frame 1) lands on the first quad.
  ASSERT_TRUE(w::PlaceUniverseDecal(10, 1));
  EXPECT_FLOAT_EQ(o3::GetMeshVertexU(U()->overlayMesh, 2), 0.5f);
  EXPECT_EQ(U()->overlayWrite, 4u);
  EXPECT_EQ(U()->overlayMesh->drawPrimitiveCount, 2 * w::kDecalQuads);
}

}  // namespace
}  // namespace unitest
