// What the player sees: rooms drawn through doors only, and the area display.
#include <gtest/gtest.h>

#include "engine/image/image.h"
#include "engine/object3d/library.h"
#include "engine/world/universe/decals.h"
#include "engine/world/universe/shadows.h"
#include "engine/object3d/universe_commands.h"
#include "engine/world/universe/universe_file.h"
#include "tests/engine/world/universe/universe_fixture.h"
#include "tests/support/reference_picture.h"

namespace unitest {
namespace {

class UniversePicture : public UniverseTest {
 protected:
  void SetUp() override {
    if (!StartReal()) GTEST_FAIL() << "no GL device";
    SetLight(0.3f, -1.0f, 0.5f);
    recorder_->SetRenderState(platform::RenderState::Ambient, 0xFF404040u);
  }
  void Look(const UVec3& eye, const UVec3& at) {
    cam::PositionCamera(0, eye.x, eye.y, eye.z);
    cam::PointCamera(0, at.x, at.y, at.z);
    cam::SetCameraRange(0, 1, 5000);
  }
  uint32_t At(const std::vector<uint32_t>& px, uint32_t x, uint32_t y) { return px[y * kWidth + x]; }
};

TEST_F(UniversePicture, FromRoomAOnlyRoomBIsDrawnThroughTheDoor) {
  ThreeRooms();
  // A red pillar and a tracked yellow cube in room C, behind the closed wall.
  Box(390, 0, 40, 410, 100, 60, 0, 0, 0xFFFF2020u);
  const int32_t cube = next_++;
  o3::MakeObjectCube(cube, 20);
  o3::ColorObject(cube, 0xFFFFFF00u);
  o3::PositionObject(cube, 360, 30, 70);
  o3::AddDynamicObjectToUniverseEntry(cube);
  w::BuildUniverse();
  // The wall between B and C is made invisible: what lies behind it shows only if drawn.
  for (o3::MeshRecord* m : U()->buildMeshes) {
    if (m->universeSourceObject == wallBC_[0] || m->universeSourceObject == wallBC_[1]) m->visible = 0;
  }
  Look({-90, 60, 50}, {400, 50, 50});
  RenderFrame();
  std::vector<uint32_t> px = Pixels();
  EXPECT_EQ(U()->areas[AreaOf({200, 50, 0})]->visible, 1);
  EXPECT_EQ(U()->areas[AreaOf({400, 50, 0})]->visible, 0);
  EXPECT_EQ(o3::ObjectInSlot(cube)->areaVisible, 0);
  // Nothing red or yellow anywhere: neither C's pillar nor its cube.
  for (uint32_t p : px) {
    const uint32_t r = (p >> 16) & 0xFF, g = (p >> 8) & 0xFF, b = p & 0xFF;
    ASSERT_FALSE(r > 120 && b < 60 && (g < 60 || g > 120)) << std::hex << p;
  }
  testsupport::CompareWithReference(px, kWidth, kHeight, "universe_rooms_through_door", 3);
}

TEST_F(UniversePicture, TheAreaDisplayShowsBoxesAndPortalColours) {
  // A and B three cells deep in z: a grille, a wall and a door between them.
  Floor(-100, -100, 100, 200, 0xFF606060u);
  Floor(100, -100, 300, 200, 0xFF20A020u);
  Grille(100, -100);
  WallX(100, 0);
  w::BuildUniverse();
  o3::ShowUniverseAreasEntry();
  cam::ColorBackdrop(0, 0xFF000000u);  // the display adds its colours to what lies behind
  o3::UniverseRayCast(-50, 20, 150, 250, 20, -50);
  Look({-95, 95, 190}, {200, 0, -50});
  RenderFrame();
  std::vector<uint32_t> px = Pixels();
  const w::UniverseArea& a = *U()->areas[AreaOf({0, 50, 50})];
  ASSERT_EQ(a.portals.size(), 2u);
  EXPECT_EQ(a.portals[0]->kind + a.portals[1]->kind, 1);
  bool red = false, green = false, blue = false;
  for (uint32_t p : px) {
    const uint32_t r = (p >> 16) & 0xFF, g = (p >> 8) & 0xFF, b = p & 0xFF;
    // The portals are added onto the blue faces of the area behind them.
    red = red || (r > 150 && g < 80);
    green = green || (g > 150 && r < 80);
    blue = blue || (b > 150 && r < 80 && g < 80);
  }
  EXPECT_TRUE(red);
  EXPECT_TRUE(green);
  EXPECT_TRUE(blue);
  testsupport::CompareWithReference(px, kWidth, kHeight, "universe_area_display", 3);
  o3::HideUniverseAreasEntry();
}

TEST_F(UniversePicture, TheSavedLevelLoadsBackAndDrawsAsBuilt) {
  ThreeRooms();
  w::BuildUniverse();
  Look({-90, 60, 50}, {400, 50, 50});
  RenderFrame();
  const std::vector<uint32_t> built = Pixels();
  ASSERT_TRUE(w::SaveUniverse("universes\\picture_level.zdo"));
  // The objects go: only the loaded universe's meshes are left to draw.
  for (int32_t n = 1; n < next_; ++n) o3::DeleteObject(n);
  o3::MakeUniverse(3000, 3000, 3000);
  ASSERT_TRUE(w::LoadUniverse("universes\\picture_level.zdo", 0));
  U()->camera = cam::GetCameraRecord(0);
  RenderFrame();
  const std::vector<uint32_t> loaded = Pixels();
  ASSERT_EQ(loaded.size(), built.size());
  size_t differing = 0;
  for (size_t i = 0; i < built.size(); ++i) {
    for (int shift : {0, 8, 16}) {
      const int a = static_cast<int>((built[i] >> shift) & 0xFF), b = static_cast<int>((loaded[i] >> shift) & 0xFF);
      if (std::abs(a - b) > 3) {
        ++differing;
        break;
      }
    }
  }
  EXPECT_LT(differing, built.size() / 200) << differing;
  testsupport::CompareWithReference(loaded, kWidth, kHeight, "universe_loaded_level", 3);
}

// Decals laid on room A's wall at x 100, seen from the room's middle: a red cross on white
// in each of two frames, one of the picture's halves each.
TEST_F(UniversePicture, DecalsShowOnAWallWhereTheRayHitIt) {
  ThreeRooms();
  ASSERT_EQ(w::BuildUniverse(), 1);
  std::vector<uint32_t> texels(16 * 8);
  for (uint32_t y = 0; y < 8; ++y) {
    for (uint32_t x = 0; x < 16; ++x) {
      const bool cross = (x % 8) == 3 || (x % 8) == 4 || y == 3 || y == 4;
      texels[y * 16 + x] = cross ? (x < 8 ? 0xFFFF0000u : 0xFF0000FFu) : 0xFFFFFFFFu;
    }
  }
  engine::image::SetImageData(7, 16, 8, 32, reinterpret_cast<const uint8_t*>(texels.data()), texels.size() * 4);
  ASSERT_TRUE(w::MakeUniverseDecalMesh(7, 2, 1));
  struct Hit {
    float y, z, size;
    int32_t frame;
  };
  for (const Hit& h : {Hit{50, -50, 30, 0}, Hit{30, -80, 14, 1}, Hit{75, -20, 18, 1}}) {
    ASSERT_EQ(w::CastUniverseRay(0, h.y, h.z, 200, h.y, h.z), 99);
    ASSERT_TRUE(w::PlaceUniverseDecal(h.size, h.frame)) << h.z;
  }
  Look({-60, 50, -50}, {100, 50, -50});
  RenderFrame();
  const std::vector<uint32_t> px = Pixels();
  // The crosses show: red ones from frame 0 (blue ones would be lost in the backdrop).
  size_t red = 0;
  for (uint32_t p : px) {
    const uint32_t r = (p >> 16) & 0xFF, g = (p >> 8) & 0xFF, b = p & 0xFF;
    red += r > 60 && r > 2 * g && r > 2 * b;
  }
  EXPECT_GE(red, 4u);
  testsupport::CompareWithReference(px, kWidth, kHeight, "universe_wall_decals", 3);
}

// A pillar taken into the universe as a shadow caster throws the shadow of a universe
// light onto room A's floor: the floor darkens behind the pillar, away from the light.
TEST_F(UniversePicture, APillarCastsTheStencilShadowOfAUniverseLight) {
  ThreeRooms();
  const int32_t pillar = next_++;
  o3::MakeObjectBox(pillar, 16, 70, 16);
  o3::ColorObject(pillar, 0xFFE0C040u);
  o3::PositionObject(pillar, 0, 35, 0);
  ASSERT_EQ(w::AddObjectToUniverse(pillar, 0, 0, 2, 0), 1);
  ASSERT_EQ(w::BuildUniverse(), 1);
  ASSERT_TRUE(w::SetUniverseShadowLight(1, -60, 95, -60, 1000, 1));
  ASSERT_EQ(U()->shadowLights[1].shadowMeshes.size(), 1u);
  Look({-90, 90, 80}, {30, 0, -10});
  RenderFrame();
  const std::vector<uint32_t> shadowed = Pixels();
  // The same view without the stencil pass: what the shadow darkens.
  engine::core::GetCoreData()->StencilMode = 0;
  RenderFrame();
  const std::vector<uint32_t> plain = Pixels();
  engine::core::GetCoreData()->StencilMode = 1;
  size_t darker = 0, lighter = 0;
  for (size_t i = 0; i < plain.size(); ++i) {
    const int a = static_cast<int>((plain[i] >> 8) & 0xFF), b = static_cast<int>((shadowed[i] >> 8) & 0xFF);
    darker += b + 8 < a;
    lighter += b > a + 8;
  }
  EXPECT_GT(darker, 40u);
  EXPECT_EQ(lighter, 0u);
  testsupport::CompareWithReference(shadowed, kWidth, kHeight, "universe_pillar_shadow", 3);
}

}  // namespace
}  // namespace unitest
