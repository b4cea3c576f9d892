// The map's geometry functions: distances, random ranges, bearings, sprite
// placing, turning swings, cells and areas, and the player's main city.
#include <cmath>
#include <limits>

#include "engine/commands/image.h"
#include "engine/commands/object3d.h"
#include "engine/commands/sprite.h"
#include "game/data/calendar.h"
#include "scene_fixture.h"

namespace scenetest {
namespace {

using GeometryTest = SceneTest;

TEST_F(GeometryTest, Distances) {
  struct Case {
    float x1, x2, y1, y2, z1, z2;
    float plane, space;
  };
  const Case cases[] = {
      {1, 4, 0, 0, 1, 5, 5.0f, 5.0f},          // the 3-4-5 triangle
      {7, 7, 3, 3, -2, -2, 0.0f, 0.0f},        // equal points
      {0, 0, 1.5f, -2.25f, 0, 0, 0.0f, 3.75f},  // only y: no root taken
      {0, 0, 0, 0, 0, -6, 6.0f, 6.0f},         // only z
      {0, 2, 0, 3, 0, 6, std::sqrt(40.0f), 7.0f},
      {0, 3, 0, 4, 10, 10, 3.0f, 5.0f},        // z equal: root of x and y
  };
  for (const Case& c : cases) {
    EXPECT_NEAR(gm::GetDistance2D(c.x1, c.x2, c.z1, c.z2), c.plane, 1e-5f) << c.x1 << " " << c.x2;
    EXPECT_NEAR(gm::GetDistance3D(c.x1, c.x2, c.y1, c.y2, c.z1, c.z2), c.space, 1e-5f) << c.x1 << " " << c.x2;
  }
  EXPECT_EQ(gm::GetDistance3D(0, 0, 1.5f, -2.25f, 0, 0), 3.75f);  // exactly the difference
}

TEST_F(GeometryTest, RandomInRange) {
  for (int i = 0; i < 20; ++i) EXPECT_EQ(gm::RandomInRange(3, 3), 3);
  for (int i = 0; i < 200; ++i) {
    const int32_t v = gm::RandomInRange(-4, 9);
    EXPECT_GE(v, -4);
    EXPECT_LE(v, 9);
  }
  // A high below the low used to take a modulo of zero or a negative number.
  EXPECT_EQ(gm::RandomInRange(5, 4), 5);
  EXPECT_EQ(gm::RandomInRange(5, -100), 5);
  // The whole int32 range: the span does not overflow.
  const int32_t wide = gm::RandomInRange(std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max());
  EXPECT_LE(wide, std::numeric_limits<int32_t>::min() + 32767);
}

TEST_F(GeometryTest, BearingAndRotatedOffset) {
  gd::SharedScratch.position[1] = 42.0f;
  gm::ComputeBearing(0, 0, 0, -10, 5);  // beyond point 1, away from point 2
  EXPECT_NEAR(gd::SharedScratch.position[0], 0.0f, 1e-5f);
  EXPECT_NEAR(gd::SharedScratch.position[2], 5.0f, 1e-5f);
  EXPECT_EQ(gd::SharedScratch.position[1], 42.0f);
  gm::ComputeBearing(10, 10, 0, 10, 2);
  EXPECT_NEAR(gd::SharedScratch.position[0], 12.0f, 1e-5f);
  EXPECT_NEAR(gd::SharedScratch.position[2], 10.0f, 1e-5f);

  gm::RotateOffsetByAngles(0, 90, 0, 1, 2, 3, 1, 0, 0);
  EXPECT_NEAR(gd::SharedScratch.position[0], 0.0f, 1e-5f);
  EXPECT_NEAR(gd::SharedScratch.position[1], 0.0f, 1e-5f);
  EXPECT_NEAR(gd::SharedScratch.position[2], -1.0f, 1e-5f);
}

TEST_F(GeometryTest, PlaceSpriteAround) {
  LoadImage("media\\images\\crosshair.png", 300);
  ASSERT_TRUE(ImageExists(300));
  PlaceSprite(40, 0, 0, 300);
  gm::PlaceSpriteAround(40, 100, 100, 0, 10, 0.0f);  // heading 180: to the left
  EXPECT_EQ(SpriteX(40), 90);
  EXPECT_EQ(SpriteY(40), 100);
  gm::PlaceSpriteAround(40, 100, 100, 0, 10, 90.0f);
  EXPECT_EQ(SpriteX(40), 100);
  EXPECT_EQ(SpriteY(40), 90);
  EXPECT_FLOAT_EQ(SpriteAngle(40), 90.0f);
  // Squares past the int32 range are summed in 64 bits.
  gm::PlaceSpriteAround(40, 0, 0, 0, 60000, 0.0f);
  EXPECT_EQ(SpriteX(40), -60000);
  DeleteSprite(40);
  DeleteImage(300);
}

TEST_F(GeometryTest, TurnObjectGetSwing) {
  MakeObjectCube(5000, 10);
  PositionObject(5000, 0, 0, 0);
  YRotateObject(5000, 0);
  EXPECT_NEAR(gm::TurnObjectGetSwing(5000, 0, 0, 100), 0.0f, 1e-4f);
  EXPECT_NEAR(ObjectAngleY(5000), 0.0f, 1e-4f);

  YRotateObject(5000, 350);
  const float x = 100.0f * std::sin(10.0f * 3.14159265f / 180.0f);
  const float z = 100.0f * std::cos(10.0f * 3.14159265f / 180.0f);
  EXPECT_NEAR(gm::TurnObjectGetSwing(5000, x, 0, z), 340.0f, 1e-2f);  // no wrapping of the difference
  EXPECT_NEAR(ObjectAngleY(5000), 350.0f, 1e-3f);
  DeleteObject(5000);
  EXPECT_EQ(gm::TurnObjectGetSwing(5000, 1, 2, 3), 0.0f);  // a missing object does not turn
}

TEST_F(GeometryTest, CellsAreasAndSmallFunctions) {
  const std::pair<float, int32_t> cells[] = {{-7.5f, 0}, {29.9f, 1}, {15.0f, 1}, {-15.0f, -1}, {0.0f, 0},
                                             {1e20f, std::numeric_limits<int32_t>::max()}};
  for (auto [x, cell] : cells) EXPECT_EQ(gm::WorldToCell(x), cell) << x;

  gd::ObjectNumberRanges[gd::kRangeTerrain] = 29050;
  EXPECT_EQ(gm::GetMapTerrainNumber(), 29050);
  gm::MapAreaBounds[0] = gm::MapAreaRecord{29050, 0, 100, 0, 100, 0, 0, 0, 0, 0};
  EXPECT_EQ(gm::FindMapArea(50, 50), 0);
  EXPECT_EQ(gm::FindMapArea(-50, 500), 0);

  EXPECT_NEAR(gm::SlantLength(0, 10), 10.0f, 1e-5f);
  EXPECT_NEAR(gm::SlantLength(60, 10), 20.0f, 1e-4f);
  EXPECT_EQ(gm::SlantLength(89.5f, 3), 2000.0f);  // 90 - a below 1
  EXPECT_EQ(gm::SlantLength(-100, 3), 2000.0f);   // 90 - a above 180
  EXPECT_EQ(gm::MapHelperStub(), 0);
  EXPECT_EQ(gm::FloodNeighbours(1, 2, 3, 4), 0);
}

TEST_F(GeometryTest, FindOwnMainCityObject) {
  std::memset(gd::CityTable, 0, sizeof gd::CityTable);
  std::memset(gd::ProvinceTable, 0, sizeof gd::ProvinceTable);
  gd::PlayerNation = 3;
  auto city = [](int c, int control, int home, int province, int vp, int badge) {
    gd::CityTable[c].control = control;
    gd::CityTable[c].homeNation = home;
    gd::CityTable[c].province = province;
    gd::CityTable[c].vp = vp;
    gd::CityTable[c].badgeObject = badge;
  };
  city(0, 5, 5, 0, 1, 8600);
  city(1, 3, 3, 1, 2, 8601);   // home nation 3
  city(2, 3, 4, 2, 9, 8602);   // in a province of nationality 3
  city(3, 3, 4, 3, 20, 8603);  // any other held city
  city(4, 3, 3, 1, 50, 0);     // no badge: never chosen
  city(5, 3, 3, 1, 2, 8605);   // equal to city 1: the first wins
  gd::ProvinceTable[2].nationality = 3;
  gd::ProvinceTable[3].nationality = 4;
  EXPECT_EQ(gm::FindOwnMainCityObject(), 8601);
  gd::CityTable[1].homeNation = 4;
  gd::CityTable[5].homeNation = 4;
  EXPECT_EQ(gm::FindOwnMainCityObject(), 8602);
  gd::ProvinceTable[2].nationality = 4;
  EXPECT_EQ(gm::FindOwnMainCityObject(), 8603);
  gd::PlayerNation = 7;  // holds nothing: city 0's badge, whoever holds it
  EXPECT_EQ(gm::FindOwnMainCityObject(), 8600);
}

}  // namespace
}  // namespace scenetest
