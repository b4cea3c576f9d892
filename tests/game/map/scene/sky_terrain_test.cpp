// The sky, the terrain slots, the ground height and the grid terrains.
#include <cmath>

#include "engine/object3d/library.h"
#include "engine/object3d/records.h"
#include "scene_fixture.h"

namespace scenetest {
namespace {

using SkyTerrain = SceneTest;

// Checks the terrain numbers and ground heights, the scaling and movement of the sky, and the
// matrices for water and grid terrain. The sky tests often replace the loaded model with a box of
// known size, so that the expected scale can be worked out by hand. What the sky does depends on
// shared values that each test sets first: the scenario's map scale, the water level and the game
// state. The two scale helpers read the object's transform directly.
float ScaleX(int32_t object) { return engine::object3d::ObjectInSlot(object)->transform.scale.x; }
// Call it for an existing object, since the result of the lookup is used at once. The scale is a
// factor: 1 is the loaded size.
float ScaleY(int32_t object) { return engine::object3d::ObjectInSlot(object)->transform.scale.y; }

TEST_F(SkyTerrain, TerrainSlots) {
  // Slot 0 is the map terrain and slots 1 to 8 are the extra terrains; a slot outside 0 to 8 gives
  // 0.
  const std::pair<int32_t, int32_t> slots[] = {{0, 29041}, {1, 29042}, {8, 29049}, {9, 0}, {-1, 0}};
  for (auto [slot, number] : slots) EXPECT_EQ(gm::GetTerrainSlotNumber(slot), number) << slot;
  // Slots count the extra terrains from 1, so entry 2 of the table is slot 3.
  gd::ExtraTerrainNumbers[2] = 40000;
  EXPECT_EQ(gm::GetTerrainSlotNumber(3), 40000);
  EXPECT_EQ(gm::GetGroundHeight(5, 10, 10), 0.0f);  // no terrain under that number
}

TEST_F(SkyTerrain, GroundHeightOutsideIsTheTerrainsPosition) {
  BuildSample();
  const float y = ObjectPositionY(29041);
  // The terrain's own position lies under the water, so a point outside the map reads as a height
  // below sea level.
  ASSERT_LT(y, gd::WaterLevel);
  EXPECT_EQ(gm::GetGroundHeight(0, -50000, -50000), y);
  EXPECT_EQ(gm::GetGroundHeight(0, 90000, 1000), y);
  EXPECT_GE(gm::GetGroundHeight(0, 1900, 1900), y);
  EXPECT_FLOAT_EQ(gm::GetTerrainSlotSizeX(0), gm::Hooks().scaledSizeX(29041));
  EXPECT_GT(gm::GetTerrainSlotSizeZ(0), 3000.0f);
  // The result is the number of points sampled, 4 * 3 = 12.
  EXPECT_EQ(gm::SampleMapGroundHeights(4, 3, 0, 0, 100, 100), 12);
}

TEST_F(SkyTerrain, WorldMapSkyScale) {
  gd::ScenarioTable[0].mapScale = 2;
  MakeObjectBox(11, 100, 50, 100);
  gm::SetupSkyObject(0, 11, 2000, 2000);
  // With the box 100 wide and 50 high, 42 * 100 = 4200 gives the half width of 2100 below, and 76
  // * 50 = 3800 the half height of 1900.
  EXPECT_FLOAT_EQ(ScaleX(11), 42.0f);  // 4200 percent
  EXPECT_FLOAT_EQ(ScaleY(11), 76.0f);  // 7600 percent
  EXPECT_EQ(gm::SkyTable[0].skyObject, 11);
  EXPECT_NEAR(gm::SkyTable[0].skyHalfWidth, 2100.0f, 1e-2f);
  EXPECT_NEAR(gm::SkyTable[0].skyHalfHeight, 1900.0f, 1e-2f);
  DeleteObject(11);
}

TEST_F(SkyTerrain, RegionalSkyScale) {
  BuildSample();  // the sample is a regional map
  const float terrainX = gm::Hooks().objectSizeX(29041), terrainZ = gm::Hooks().objectSizeZ(29041);
  // The scene's own sky gives way to a box of 100 x 50 x 100, so the scale is simply the wanted
  // extent divided by the box's.
  DeleteObject(11);
  MakeObjectBox(11, 100, 50, 100);
  gm::SetupSkyObject(1, 11, 2000, 2000);
  // The round dome spans the terrain's diagonal, so that the map's corners
  // (where sea zones lie) are inside it and a battle there is not hidden.
  const float across = std::sqrt(terrainX * terrainX + terrainZ * terrainZ) + 4.0f;
  EXPECT_NEAR(ScaleX(11), across / 100.0f, 1e-4f);
  EXPECT_GT(across, terrainX * 1.4f);
  // 1100 / 50 is 22, and doubled it makes a scale of 44.
  EXPECT_NEAR(ScaleY(11), 2.0f * 1100.0f / 50.0f, 1e-4f);  // doubled
}

TEST_F(SkyTerrain, SkyWithoutExtentIsLeftUnscaled) {
  gd::ScenarioTable[0].mapScale = 2;
  {
    datatest::ErrorCapture capture;
    gm::SetupSkyObject(0, 11, 2000, 2000);  // nothing loaded under 11
    EXPECT_TRUE(capture.Mentions("sky"));
  }
  // The object exists this time but reports no height. The scale comes from a division by that
  // size, so the sky must be reported and left at 1.
  gm::Hooks().scaledSizeY = [](int32_t) { return 0.0f; };
  MakeObjectBox(11, 100, 50, 100);
  {
    datatest::ErrorCapture capture;
    gm::SetupSkyObject(0, 11, 2000, 2000);
    EXPECT_TRUE(capture.Mentions("sky"));
  }
  EXPECT_EQ(ScaleX(11), 1.0f);
  EXPECT_EQ(ScaleY(11), 1.0f);
  DeleteObject(11);
}

TEST_F(SkyTerrain, SkyFollowsTheCameraEveryThirtyFirstCall) {
  gd::ScenarioTable[0].mapScale = 2;
  gd::WaterLevel = 20.0f;
  int listener = 0;
  gm::Hooks().setListenerToCamera = [&](int32_t) { ++listener; };
  MakeObjectBox(11, 100, 50, 100);
  gm::SkyTable[0].skyObject = 11;
  gm::MoveSkyWithCamera(0, 100, 200, 1);
  EXPECT_EQ(ObjectPositionX(11), 100.0f);
  // On a world map the sky stands 50 below the water level: 20 - 50 = -30.
  EXPECT_EQ(ObjectPositionY(11), -30.0f);
  EXPECT_EQ(ObjectPositionZ(11), 200.0f);
  EXPECT_EQ(listener, 1);
  // Thirty calls are only counted; the next one moves the sky and the listener and sets the
  // counter back to 0.
  for (int i = 0; i < 30; ++i) gm::MoveSkyWithCamera(0, 500, 600, 0);
  EXPECT_EQ(ObjectPositionX(11), 100.0f);
  EXPECT_EQ(gm::SkyMoveCounter, 30);
  gm::MoveSkyWithCamera(0, 500, 600, 0);  // the 31st
  EXPECT_EQ(ObjectPositionX(11), 500.0f);
  EXPECT_EQ(listener, 2);
  EXPECT_EQ(gm::SkyMoveCounter, 0);
  // Leaves the counter at 1, so that the forced call after it has something to clear.
  gm::MoveSkyWithCamera(0, 1, 1, 0);
  gm::MoveSkyWithCamera(0, 700, 800, 1);  // forced: at once, and the count starts again
  EXPECT_EQ(ObjectPositionX(11), 700.0f);
  EXPECT_EQ(gm::SkyMoveCounter, 0);

  gd::ScenarioTable[0].mapScale = 1;  // a regional map: the sky stands still
  // Forty calls, the first one forced, would move a world map's sky. Here neither the sky nor the
  // listener may move, so the listener count stays at 3.
  for (int i = 0; i < 40; ++i) gm::MoveSkyWithCamera(0, 5, 5, i == 0);
  EXPECT_EQ(ObjectPositionX(11), 700.0f);
  EXPECT_EQ(listener, 3);
  DeleteObject(11);
}

TEST_F(SkyTerrain, MakeSkyboxLoadsAndPlacesTheSky) {
  gd::ScenarioTable[0].mapScale = 2;
  gd::WaterLevel = 10.0f;
  gm::MakeSkybox(0, 9750, 11250);
  ASSERT_TRUE(ObjectExist(11));
  EXPECT_EQ(ObjectPositionX(11), 9750.0f);
  EXPECT_EQ(ObjectPositionY(11), -40.0f);
  EXPECT_EQ(ObjectPositionZ(11), 11250.0f);
  EXPECT_NEAR(gm::Hooks().scaledSizeX(11), 4200.0f, 0.5f);
  EXPECT_EQ(gm::SkyTable[0].skyObject, 11);
  EXPECT_EQ(gm::CurrentSkyKind, 0);
  // Kind 3 uses object 11 as kind 0 does, so the standing object is kept and just the current kind
  // changes with the position.
  gm::MakeSkybox(3, 0, 0);  // the object stands: only moved
  EXPECT_EQ(gm::CurrentSkyKind, 3);
  EXPECT_EQ(gm::SkyObjectForKind(2), 12);
  EXPECT_EQ(gm::SkyObjectForKind(0), 11);
  DeleteObject(11);

  gd::ScenarioTable[0].mapScale = 1;
  BuildSample();  // regional: the sky stands over the terrain's middle
  // Half the terrain's width plus 2, which is half of the margin of 4 that the regional dome is
  // given.
  const float x = gm::Hooks().objectSizeX(29041) / 2.0f + 2.0f;
  EXPECT_FLOAT_EQ(ObjectPositionX(11), x);
  EXPECT_FLOAT_EQ(ObjectPositionY(11), gd::WaterLevel - 100.0f);
}

TEST_F(SkyTerrain, BattleSkyOverTheBattlefield) {
  // State 3 makes the sky take its size and height from battle terrain 1 instead of from the map
  // and the water level: 3.75 * 200 = 750 wide, at height -7.
  gd::GameState = 3;
  MakeObjectBox(29042, 200, 10, 200);  // battle terrain 1
  PositionObject(29042, 0, -7, 0);
  gm::MakeSkybox(2, 100, 100);  // the weather row's sky as object 12
  ASSERT_TRUE(ObjectExist(12));
  EXPECT_FALSE(ObjectExist(11));
  EXPECT_NEAR(gm::Hooks().scaledSizeX(12), 750.0f, 0.05f);  // 3.75 x the terrain's width
  EXPECT_FLOAT_EQ(ScaleY(12), ScaleX(12));
  EXPECT_EQ(ObjectPositionY(12), -7.0f);  // at battle terrain 1's height
  EXPECT_EQ(ObjectPositionX(12), 100.0f);
  EXPECT_EQ(gm::SkyTable[2].skyObject, 12);
  DeleteObject(12);
  DeleteObject(29042);
}

TEST_F(SkyTerrain, Matrices) {
  LoadImage("media\\images\\crosshair.png", 300);
  gm::MakeWaterMatrix(9, 10, 20, 30, 400, 300, 1, 1, 300, 0);
  ASSERT_TRUE(MatrixExists(9));
  EXPECT_EQ(MatrixPositionY(9), 20.0f);
  // The number is already in use, so the old matrix has to give way; the new height of 5 proves
  // that it did.
  gm::MakeWaterMatrix(9, 0, 5, 0, 100, 100, 2, 2, 300, 1);  // remade
  EXPECT_EQ(MatrixPositionY(9), 5.0f);
  EXPECT_EQ(MatrixTileCount(9), 1);  // one picture over the whole plane

  gm::MakeTerrainMatrix(40, 300, 2, 2, 1, 2, 3, 90, 90);
  ASSERT_TRUE(MatrixExists(40));
  EXPECT_EQ(MatrixTileCount(40), 4);  // a 2 x 2 grid of pictures
  EXPECT_EQ(MatrixPositionZ(40), 3.0f);

  // Smoothing: a peak of 9 among zeros becomes (0 + 9) / 2.
  gm::MakeTerrainMatrix(41, 300, 1, 1, 0, 0, 0, 30, 30);
  SetMatrixHeight(41, 1, 1, 9.0f);
  gm::SmoothMatrixHeights(41, 3, 3, 1);
  // The eight neighbours are all 0, so half of their mean plus the old height gives 4.5.
  EXPECT_FLOAT_EQ(GetMatrixHeight(41, 1, 1), 4.5f);
  // One neighbour of eight was 9, so the mean is 9 / 8, and half of it remains. This holds only if
  // the pass reads the old heights: the smoothed 4.5 would give half as much.
  EXPECT_FLOAT_EQ(GetMatrixHeight(41, 2, 2), 9.0f / 8.0f / 2.0f);
  gm::ComputeMatrixNormals(3, 3, 41);
  // The steps are random, so many are taken and only the limit of 14 to either side is checked.
  for (int i = 0; i < 200; ++i) gm::ScrollMatrixRandomly(41);
  EXPECT_LE(std::abs(gm::MatrixScrollX), 14);
  EXPECT_LE(std::abs(gm::MatrixScrollZ), 14);
  DeleteMatrix(9);
  DeleteMatrix(40);
  DeleteMatrix(41);
}

}  // namespace
}  // namespace scenetest
