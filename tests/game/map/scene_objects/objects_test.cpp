// Scene objects, scenery, unit models and the object number finders.
#include <cmath>
#include <fstream>
#include <iterator>
#include <set>

#include "engine/commands/camera.h"
#include "engine/commands/collision.h"
#include "engine/commands/image.h"
#include "fixture.h"
#include "game/map/scene/badges.h"
#include "game/map/scene/convoys.h"
#include "game/map/scene/object_scene.h"
#include "game/map/scene/scenery.h"
#include "game/map/scene/unit_objects.h"
#include "platform/fs.h"
#include "tests/support/test_helpers.h"

namespace {

using namespace maptest;
namespace gm = game::map;

class SceneObjects : public EngineObjects {};

// All cases reuse number 9100 without deleting it between them, and the expected instance flag
// changes both ways from case to case, so CreateSceneObject has to replace what the number already
// holds.
TEST_F(SceneObjects, CopiesByKindScaleAndTurn) {
  // sx, sy and sz go in as percent, scaleX and scaleY are the factors read back: 60 becomes 0.6. A
  // -1 in sx alone drops the scaling of y as well, so 50 there still reads back as 1.
  struct Case {
    const char* what;
    const char* kind;
    float sx, sy, sz, ax, ay;
    bool instance;
    float scaleX, scaleY;
    bool turned;
  };
  const Case cases[] = {
      {"a tree is an instance", "tree", 100, 100, 100, 0, 0, true, 1, 1, false},
      {"a bridge is a full copy", "bridge", 100, 100, 100, 0, 0, false, 1, 1, false},
      {"a combined unit is a full copy", "combi-unit", 100, 100, 100, 0, 0, false, 1, 1, false},
      {"scales in percent", "tree", 50, 60, 70, 0, 0, true, 0.5f, 0.6f, false},
      {"a -1 leaves it unscaled", "tree", -1, 50, 50, 0, 0, true, 1, 1, false},
      {"y angle 90 turns it", "tree", 100, 100, 100, 0, 90, true, 1, 1, true},
      {"y angle 361 does not", "tree", 100, 100, 100, 0, 361, true, 1, 1, false},
      {"x angle -1 does not", "tree", 100, 100, 100, -1, 0, true, 1, 1, false},
  };
  MakeObjectBox(300, 2, 2, 2);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The place 1, 2, 3 goes in with each call, yet x reads back as 0 below: with GameState at 1
    // the arguments do not move the copy.
    gm::CreateSceneObject(0, 9100, 300, 0, 1, 2, 3, 0, 0, 0, c.ax, c.ay, -1, -1, -1, 0, 0, c.sx, c.sy, c.sz, c.kind);
    ASSERT_TRUE(Exists(9100));
    EXPECT_EQ(IsInstance(9100), c.instance);
    EXPECT_NEAR(Scale(9100).x, c.scaleX, 1e-6f);
    EXPECT_NEAR(Scale(9100).y, c.scaleY, 1e-6f);
    EXPECT_EQ(PivotTurned(9100), c.turned);
    // The map's caller places and shows the copy.
    EXPECT_FLOAT_EQ(ObjectPositionX(9100), 0.0f);
  }
  // The same number as the master, or no master: nothing happens.
  gm::CreateSceneObject(0, 300, 300, 0, 0, 0, 0, 0, 0, 0, 0, 0, -1, -1, -1, 0, 0, 100, 100, 100, "tree");
  // The kind "tree" makes instances, so a box 300 without an instance source shows that the call
  // left the master alone.
  EXPECT_FALSE(IsInstance(300));
  // Nothing was made at 301, and SetUp deletes the numbers from 1 to 40000, so there is no master
  // to copy.
  gm::CreateSceneObject(0, 9101, 301, 0, 0, 0, 0, 0, 0, 0, 0, 0, -1, -1, -1, 0, 0, 100, 100, 100, "tree");
  EXPECT_FALSE(Exists(9101));
}

// An animated master from a model file written into the game's folders.
class AnimatedMaster : public EngineObjects {
 protected:
  // The base SetUp has to run first, because it deletes the object numbers in use and would take
  // master 300 with it. A failed ASSERT in here keeps the test body from running on a half-made
  // master.
  void SetUp() override {
    EngineObjects::SetUp();
    platform::fs::ResetFolders();
    ASSERT_TRUE(platform::fs::SetWorkingFolder("files"));
    // Read as binary so that the bytes written to anim.x are the ones in the source file. A file
    // that cannot be opened gives an empty text, which the check below catches.
    std::ifstream in(testsupport::SourceFolder() + "/tests/engine/object3d/models/tank-text.x", std::ios::binary);
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    ASSERT_FALSE(text.empty());
    ASSERT_TRUE(platform::fs::ReplaceWriteBytes("anim.x", std::vector<uint8_t>(text.begin(), text.end())));
    LoadObject("anim.x", 300);
    ASSERT_TRUE(Exists(300));
    // The speed and frame range tests need a master with an animation; with no frames they would
    // have nothing to measure.
    ASSERT_GT(TotalObjectFrames(300), 0);
  }
};

TEST_F(AnimatedMaster, RunsAt113OnTheMapAndTurnsAndRunsAt76InTheBattle) {
  // A full copy: the engine keeps an instance's speed with its source.
  gm::CreateSceneObject(0, 9100, 300, 0, 0, 0, 0, 0, 0, 0, 0, 0, -1, -1, -1, 0, 0, 100, 100, 100, "combi-unit");
  EXPECT_NEAR(Record(9100)->speed, 1.13f, 1e-6f);
  EXPECT_FALSE(PivotTurned(9100));

  // The game state has to change before the copy is made: the same call gives the map's speed at
  // state 1 and the battle's at state 3.
  gd::GameState = 3;
  QC_Start();
  // Height 7 differs from the y of 0 passed below, so a y of 7 can only come from this hook. It is
  // not the terrainGroundHeight hook that the fixture sets.
  gm::SceneObjectHooks().groundHeight = [](int32_t, float, float) { return 7.0f; };
  gm::CreateSceneObject(0, 9101, 300, 1, 10, 0, 20, 0, 0, 0, 0, 0, -1, -1, -1, 0, 0, 100, 100, 100, "unit");
  EXPECT_NEAR(Record(9101)->speed, 0.76f, 1e-6f);
  // The first matrix cell is the cosine of the y turn, so -1 means a half turn. PivotTurned would
  // accept nearly any angle here.
  EXPECT_NEAR(Record(9101)->transform.PivotMatrix().m[0][0], -1.0f, 1e-5f);
  // Set on the ground and shown.
  EXPECT_FLOAT_EQ(ObjectPositionY(9101), 7.0f);
  EXPECT_TRUE(Record(9101)->visible);
}

TEST_F(AnimatedMaster, TheBattleLoadsCombatantsWithTheirFrameRangesInOrder) {
  std::ifstream in(testsupport::SourceFolder() + "/tests/engine/object3d/models/tank-text.x", std::ios::binary);
  const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  ASSERT_TRUE(platform::fs::ReplaceWriteBytes("objects\\anim.x", std::vector<uint8_t>(text.begin(), text.end())));
  // Counted on master 300, loaded from the same data, so the expected ranges follow the file and
  // need no fixed frame number.
  const int32_t frames = TotalObjectFrames(300);
  gd::DataFolder[0] = '\0';
  gd::ModelRecord& m = gd::ModelTable[4];
  m.object = 310;
  m.diffuse1 = m.diffuse2 = m.diffuse3 = -1;
  std::strcpy(m.fileName, "anim.x");
  std::strcpy(m.fileIdle, "anim.x");
  std::strcpy(m.fileMove, "anim.x");
  std::strcpy(m.fileDie, "anim.x");
  // -5 is a value that no appended range would produce, so finding it afterwards shows that the
  // fields were not written.
  m.frameFireStart = m.frameFireEnd = -5;  // no attack file: kept
  std::strcpy(m.fileNameLow, "anim.x");
  // Both the low-detail number and its file name are filled in, so the 0 expected below comes from
  // the battle state and not from a missing name.
  m.objectLow = 311;
  gd::GameState = 3;
  gm::CreateUnitModel(4);
  ASSERT_TRUE(Exists(310));
  EXPECT_EQ(m.loaded, 1);
  EXPECT_EQ(m.frameIdleStart, 0);
  EXPECT_EQ(m.frameIdleEnd, frames);
  // Each file's frames are appended behind those already loaded. With 10 frames, for example, idle
  // would take 0 to 10 and move would start at 11.
  EXPECT_EQ(m.framesMoveStart, frames + 1);
  EXPECT_GT(m.framesMoveEnd, m.framesMoveStart);
  EXPECT_EQ(m.frameFireStart, -5);
  // The attack has no file and takes up no frames, so the death range follows directly after the
  // move range and runs to the object's last frame.
  EXPECT_EQ(m.frameKillStart, m.framesMoveEnd + 1);
  EXPECT_EQ(m.frameKillEnd, TotalObjectFrames(310));
  // No low-detail master in the battle.
  EXPECT_EQ(m.objectLow, 0);
  EXPECT_FALSE(Exists(311));
}

TEST_F(SceneObjects, BattleGroundMovesAsideACappedNumberOfTimes) {
  gd::GameState = 3;
  MakeObjectBox(9100, 2, 2, 2);
  MakeObjectBox(900, 2, 2, 2);
  // Always in the way: the object stays at its last place after 64 moves.
  static int calls;
  // A static keeps its value when the test is repeated in one program run, so the count is set
  // back before use. The lambda below captures nothing and can still reach it.
  calls = 0;
  gm::SceneObjectHooks().findCollidingCombatant = [](int32_t, int32_t) {
    ++calls;
    return 900;
  };
  gm::PlaceObjectOnBattleGround(9100, 1, 50, 0, 50);
  // One check at the first place and one after each of the 64 moves make 65. Without the cap this
  // hook would keep the loop going for good.
  EXPECT_EQ(calls, 65);
  // The scratch position holds the place after the last move, so it has to agree with where the
  // object stands.
  EXPECT_FLOAT_EQ(gd::SharedScratch.position[0], ObjectPositionX(9100));
  // Placed in the air (more than 25 above the ground), it stays there.
  gm::SceneObjectHooks().findCollidingCombatant = [](int32_t, int32_t) { return 0; };
  // The ground is at 0. A y of 40 is more than 25 above it and is kept, while the 20 of the next
  // call is within 25 and drops to the ground.
  gm::PlaceObjectOnBattleGround(9100, 1, 50, 40, 50);
  EXPECT_FLOAT_EQ(ObjectPositionY(9100), 40.0f);
  gm::PlaceObjectOnBattleGround(9100, 1, 50, 20, 50);
  EXPECT_FLOAT_EQ(ObjectPositionY(9100), 0.0f);
}

// Province 5 stands at 500, 500 with terrain 7, which gets houses; a test that needs another
// terrain overwrites it before placing scenery. The models are left to each test.
class Scenery : public EngineObjects {
 protected:
  void SetUp() override {
    EngineObjects::SetUp();
    Province(5, 0, 7, 500, 500);
  }
  // Gives the object numbers in slot order but leaves out free slots, so an index into the result
  // is a slot number only while no earlier slot is free.
  std::vector<int32_t> SlotObjects(int32_t p) {
    std::vector<int32_t> out;
    for (int32_t i = 0; i < gd::kProvinceObjectSlots; ++i)
      if (gd::ProvinceObjectTable[p].object[i] > 0) out.push_back(gd::ProvinceObjectTable[p].object[i]);
    return out;
  }
};

TEST_F(Scenery, UrbanProvinceGetsThreeUnturnedHousesOfTheModelScale) {
  // The scenery finds its model by the kind text, so "house" has to match what the placing code
  // asks for. A scale of 150 percent gives the factor 1.5 checked below.
  BoxModel(35, 331, "house", 150.0f);
  gm::PlaceProvinceScenery(5);
  const std::vector<int32_t> houses = SlotObjects(5);
  ASSERT_EQ(houses.size(), 3u);
  for (int32_t i = 0; i < 3; ++i) {
    const int32_t h = houses[i];
    EXPECT_EQ(h, 9041 + i);
    EXPECT_EQ(gd::ProvinceObjectTable[5].kind[i], gd::kObjectScenery);
    EXPECT_FLOAT_EQ(ObjectAngleY(h), 0.0f);
    EXPECT_FALSE(PivotTurned(h));
    EXPECT_NEAR(Scale(h).x, 1.5f, 1e-6f);
    EXPECT_NEAR(Scale(h).z, 1.5f, 1e-6f);
    // BoxModel hides the master, so a visible copy shows that placing the scenery turns visibility
    // on itself.
    EXPECT_TRUE(Record(h)->visible);
    // Scattered around the province's point.
    EXPECT_NEAR(ObjectPositionX(h), 500.0f, 40.0f);
  }
  // The counter rests on the last number handed out, 9041 + 2, and not on the next free one.
  EXPECT_EQ(gd::ObjectNumberRanges[gd::kRangeCounter], 9043);
}

TEST_F(Scenery, ForestGetsFourTreesTurnedAndScaledPerAxis) {
  // Terrain 2 replaces the 7 from SetUp and has to be set before the placing call, which picks
  // kind and number of objects by it.
  gd::ProvinceTable[5].terrain = 2;
  BoxModel(32, 332, "tree-forrest");
  gm::PlaceProvinceScenery(5);
  const std::vector<int32_t> trees = SlotObjects(5);
  ASSERT_EQ(trees.size(), 4u);
  std::set<float> scales, angles;
  for (int32_t t : trees) {
    // The model scale is 100 percent here, so the factors are the random part itself, between 0.9
    // and 1.4 on each axis. The small slack is for float rounding.
    for (float s : {Scale(t).x, Scale(t).y, Scale(t).z}) {
      EXPECT_GE(s, 0.9f - 1e-6f);
      EXPECT_LE(s, 1.4f + 1e-6f);
      scales.insert(s);
    }
    angles.insert(ObjectAngleY(t));
  }
  // Four trees with one factor each could give at most 4 different values, so more than 4 shows
  // that the axes are drawn separately.
  EXPECT_GT(scales.size(), 4u);
  // Two different angles are enough: the test asks that the trees do not all face the same way,
  // not that each angle is unique.
  EXPECT_GT(angles.size(), 1u);
}

TEST_F(Scenery, AWetDrawIsDrawnAgainAndAllWetIsDeleted) {
  BoxModel(35, 331, "house");
  gd::WaterLevel = 1.0f;
  // The first place lies under water, the second is dry.
  static int heights;
  heights = 0;
  // The first reading, 0, lies below the water level of 1 and the second, 5, above it. The count
  // also shows that each draw reads the ground once.
  Ground() = [](float, float) { return heights++ == 0 ? 0.0f : 5.0f; };
  gm::PlaceSceneryObjects(5, 500, 0, 500, "house", 1);
  EXPECT_EQ(heights, 2);
  ASSERT_EQ(SlotObjects(5).size(), 1u);
  EXPECT_FLOAT_EQ(ObjectPositionY(SlotObjects(5)[0]), 5.0f);

  // Under water in every one of its 51 draws: deleted, its slot stays free.
  heights = 0;
  Ground() = [](float, float) {
    ++heights;
    return -3.0f;
  };
  gm::PlaceSceneryObjects(5, 500, 0, 500, "house", 1);
  // The first draw and 50 further ones. A limit is needed, since over open water no draw would
  // ever end the search.
  EXPECT_EQ(heights, 51);
  // The one object left is the house from the first call.
  EXPECT_EQ(SlotObjects(5).size(), 1u);
  // The first house took 9041, so 9042 is the number the drowned one was tried under, and it has
  // to be free again.
  EXPECT_FALSE(Exists(9042));
}

TEST_F(Scenery, TakesOnlyFreeSlotsAndStopsWhenNoneIsLeft) {
  BoxModel(35, 331, "house");
  // A convoy holds slots 0 and 1.
  gd::ProvinceObjectTable[5].object[0] = 9500;
  // No object is made for 9500 or 9501: a number above 0 in the slot is enough to keep scenery out
  // of it.
  gd::ProvinceObjectTable[5].object[1] = 9501;
  gm::PlaceProvinceScenery(5);
  EXPECT_EQ(gd::ProvinceObjectTable[5].object[0], 9500);
  EXPECT_EQ(gd::ProvinceObjectTable[5].object[1], 9501);
  EXPECT_GT(gd::ProvinceObjectTable[5].object[2], 0);
  EXPECT_GT(gd::ProvinceObjectTable[5].object[4], 0);
  // The convoy holds slots 0 and 1 and the three houses 2 to 4, so filling 5 to 9 leaves nothing
  // free for the next call.
  for (int i = 5; i < 10; ++i) gd::ProvinceObjectTable[5].object[i] = 9600 + i;
  const int32_t before = gd::ObjectNumberRanges[gd::kRangeCounter];
  gm::PlaceSceneryObjects(5, 500, 0, 500, "house", 3);
  // The counter stands on the last number given, so the next object would have appeared at before
  // + 1.
  EXPECT_FALSE(Exists(before + 1));
}

TEST_F(Scenery, BridgesAndGunsStandOnTheWaterAndTakeTheirKind) {
  BoxModel(36, 336, "bridge", 100.0f);
  BoxModel(37, 337, "coastalgun", 120.0f);
  gd::WaterLevel = 2.0f;
  // The ground at -8 lies under the water at 2, so the bridge takes the water's height. Further
  // down the ground at 6 is the higher of the two, and the gun takes that.
  Ground() = [](float, float) { return -8.0f; };
  gm::PlaceBridgeOrCoastalGun(5, 100, 0, 200, 30, 1, "bridge");
  const int32_t bridge = gd::ProvinceObjectTable[5].object[0];
  ASSERT_TRUE(Exists(bridge));
  EXPECT_EQ(gd::ProvinceObjectTable[5].kind[0], gd::kObjectBridge);
  EXPECT_FALSE(IsInstance(bridge));
  EXPECT_FLOAT_EQ(ObjectPositionY(bridge), 2.0f);
  EXPECT_FLOAT_EQ(ObjectAngleY(bridge), 30.0f);
  // A bridge does not keep the model's proportions: 100 percent becomes 0.5 in y and 0.33 in z.
  // The gun's 120 percent passes through as 1.2.
  EXPECT_NEAR(Scale(bridge).y, 0.5f, 1e-6f);
  EXPECT_NEAR(Scale(bridge).z, 0.33f, 1e-6f);

  Ground() = [](float, float) { return 6.0f; };
  gm::PlaceBridgeOrCoastalGun(5, 110, 0, 200, 90, 1, "coastalgun");
  const int32_t gun = gd::ProvinceObjectTable[5].object[1];
  EXPECT_EQ(gd::ProvinceObjectTable[5].kind[1], gd::kObjectCoastalGun);
  EXPECT_TRUE(IsInstance(gun));
  EXPECT_FLOAT_EQ(ObjectPositionY(gun), 6.0f);
  EXPECT_NEAR(Scale(gun).y, 1.2f, 1e-6f);

  // No model of the kind: nothing.
  gm::PlaceBridgeOrCoastalGun(5, 110, 0, 200, 90, 1, "lighthouse");
  // A free slot may hold 0 or a negative number, so the check is not for 0 alone.
  EXPECT_LE(gd::ProvinceObjectTable[5].object[2], 0);
}

// A turn (a new month, the hot-seat hand-over) starts with the map camera
// over the nation's main city, wherever the last battle was shown; without
// a main city object the camera stays.
TEST_F(SceneObjects, ATurnStartsWithTheCameraOverTheMainCity) {
  gd::MapCameraId = 0;
  // The camera starts far from the city at 1500, 1200, so a move can be told from staying put.
  PositionCamera(0, 100.0f, 300.0f, 100.0f);
  MakeObjectCube(900, 2);
  PositionObject(900, 1500.0f, 0.0f, 1200.0f);
  gm::WorldMapObjects().ShowTurnStart(900, true);
  EXPECT_NEAR(CameraPositionX(0), 1500.0f, 50.0f);  // it started 1,400 away
  EXPECT_LT(CameraPositionZ(0), 1200.0f);  // behind it, looking north
  EXPECT_GT(CameraPositionZ(0), 700.0f);
  // Put back to the start, or the camera would still be over the city from the first call and the
  // check for staying would fail.
  PositionCamera(0, 100.0f, 300.0f, 100.0f);
  gm::WorldMapObjects().ShowTurnStart(0, true);
  EXPECT_FLOAT_EQ(CameraPositionX(0), 100.0f);
  EXPECT_FLOAT_EQ(CameraPositionZ(0), 100.0f);
}

TEST_F(SceneObjects, CubeAndSphereMarkers) {
  EXPECT_EQ(gm::MakeCubeMarker(9100, 1, 37.5f, 1, 2, 3), 1);
  // The size passed in is twice the edge that comes out: 37.5 gives 18.75.
  EXPECT_FLOAT_EQ(gm::SceneObjectHooks().objectSize(9100, 0, false), 18.75f);
  EXPECT_FLOAT_EQ(ObjectPositionZ(9100), 3.0f);
  gm::MakeHiddenMarkerSphere(23, 1, 0);
  EXPECT_FALSE(Record(23)->visible);
  EXPECT_NEAR(gm::SceneObjectHooks().objectSize(23, 1, false), 75.0f, 0.5f);
  gm::MakeHiddenMarkerCube(24, 1);
  EXPECT_FALSE(Record(24)->visible);
  // The hidden cube is also parked far below the map.
  EXPECT_FLOAT_EQ(ObjectPositionY(24), -10000.0f);
}

TEST_F(SceneObjects, FindersTakeTheFirstFreeNumberOfTheirRange) {
  // A finder only looks and reserves nothing. Until an object is made under the number, the next
  // call may return the same one, which is why 871 comes up only after cube 870 exists.
  EXPECT_EQ(gm::FindFreeUnitObjectNumber(), 870);
  MakeObjectCube(870, 1);
  EXPECT_EQ(gm::FindFreeUnitObjectNumber(), 871);
  EXPECT_EQ(gm::FindFreeSceneryObjectNumber(), 8560);
  // The search for masters starts 200 below the first unit number: 870 - 200 = 670.
  EXPECT_EQ(gm::FindFreeMasterObjectNumber(), 670);
  EXPECT_EQ(gm::NextFreeRangeObject(), 9041);
}

TEST_F(SceneObjects, ExhaustedFindersStopBelowTheTerrainAndReport) {
  // Units 100-102, scenery 103-104, counter 110, terrain 113.
  const int32_t ranges[gd::kObjectRangeCount] = {100, 103, 105, 110, 110, 113};
  std::memcpy(gd::ObjectNumberRanges, ranges, sizeof ranges);
  // The unit range is full, so the search moves on above the counter at 110: 111 is taken and 112
  // is the first number given. 110 is not returned although it holds no object.
  for (int32_t n : {100, 101, 102, 111}) MakeObjectCube(n, 1);
  EXPECT_EQ(gm::FindFreeUnitObjectNumber(), 112);
  MakeObjectCube(112, 1);
  // With 112 taken the next number is 113, where the terrain begins, so the search ends with 0 and
  // a report instead of handing out a terrain number.
  EXPECT_EQ(gm::FindFreeUnitObjectNumber(), 0);
  EXPECT_TRUE(Reported("objects"));
  EXPECT_EQ(gd::ObjectNumberRanges[gd::kRangeCounter], 112);

  // Masters 1-99 all taken: no unit number comes back.
  for (int32_t n = 1; n < 100; ++n) MakeObjectCube(n, 1);
  // Emptied so that the report checked below comes from the search for masters and not from the
  // searches before it.
  errors_.clear();
  // The search stops below the first unit number, here 100, so a full master range gives 0 and not
  // a number that a unit would later claim.
  EXPECT_EQ(gm::FindFreeMasterObjectNumber(), 0);
  EXPECT_TRUE(Reported("Models"));
}

// Unit models from the sample scenario's model files.
class UnitModels : public EngineObjects {
 protected:
  void SetUp() override {
    EngineObjects::SetUp();
    platform::fs::ResetFolders();
    ASSERT_TRUE(platform::fs::SetWorkingFolder("files"));
    std::strcpy(gd::DataFolder, "Valtoria\\");
    gd::ModelRecord& m = gd::ModelTable[7];
    // The two masters get the numbers 275 and 276, which the tests below use directly.
    m.object = 16 + 259;
    m.objectLow = 17 + 259;
    m.scale = 1.0f;
    m.diffuse1 = m.diffuse2 = m.diffuse3 = -1;
    std::strcpy(m.fileName, "mediumtank.x");
    std::strcpy(m.fileNameLow, "mediumtank-low.x");
    std::strcpy(m.fileNamePath, "units\\mediumtank\\");
    UnitType(3, "Tank", 7);
    // The number of the nation's first insignia picture. A stack of 3 shows 400 + 3 - 1 = 402.
    gd::NationTable[0].nationInsigniaImage = 400;
    Province(5, 0, 1, 500, 500);
  }
};

TEST_F(UnitModels, MastersLoadOnceHiddenAndParked) {
  gm::CreateUnitModel(7);
  const gd::ModelRecord& m = gd::ModelTable[7];
  ASSERT_TRUE(Exists(275));
  ASSERT_TRUE(Exists(276));
  EXPECT_EQ(m.loaded, 1);
  EXPECT_EQ(m.loadedSecond, 1);
  EXPECT_FALSE(Record(275)->visible);
  EXPECT_FLOAT_EQ(ObjectPositionX(275), -50000.0f);
  engine::object3d::ObjectRecord* first = Record(275);
  gm::CreateUnitModel(7);
  // The record is still at the same address, so the second call kept the loaded master.
  EXPECT_EQ(Record(275), first);
  // No model was entered in row 200, and -1 lies before the table. Nothing is checked afterwards:
  // the calls only have to return.
  gm::CreateUnitModel(200);
  gm::CreateUnitModel(-1);
}

TEST_F(UnitModels, ATakenMasterNumberMovesBelowTheUnitObjects) {
  MakeObjectCube(275, 1);
  gm::CreateUnitModel(7);
  // 869 is the number just below the first unit number. It is written back into the row, so later
  // users of the row find the master under its new number.
  EXPECT_EQ(gd::ModelTable[7].object, 869);
  EXPECT_TRUE(Exists(869));
  // No file name: no master.
  gd::ModelTable[8].object = 280;
  gm::CreateUnitModel(8);
  // The preset 280 is cleared, so the row does not point to an object that was never made.
  EXPECT_EQ(gd::ModelTable[8].object, 0);
}

TEST_F(UnitModels, PlaceUnitObjectsRemakesGivenNumbersOrTakesNewOnes) {
  gm::PlaceUnitObjects(5, 0, 0, 0, 0, 0, 0, 3, 3, 500, 0, 500, 1.0f, 0, 0, 0, 0);
  // The results come back in shared scratch memory. The pointer stays good, but the next placing
  // call overwrites the words, so they have to be read before it.
  const int32_t* w = gd::SharedScratch.words;
  EXPECT_EQ(w[gm::kScratchPlate], 870);
  EXPECT_EQ(w[gm::kScratchModel], 871);
  EXPECT_EQ(w[gm::kScratchSecondModel], 872);
  // A stack of 3 wears the nation's third insignia picture.
  EXPECT_EQ(LimbTexture(870, 0), 402);
  // The low-detail model is shown in the model's place.
  EXPECT_TRUE(Record(872)->visible);
  EXPECT_FALSE(Record(871)->visible);
  EXPECT_TRUE(IsInstance(871));
  // Seated on the plate's top.
  EXPECT_NEAR(ObjectPositionY(871), ObjectPositionY(870) + gm::SceneObjectHooks().objectSize(870, 1, true) / 2, 1e-4f);

  // 871 and 872 above the first unit number: remade under the same numbers.
  gm::PlaceUnitObjects(5, 0, 0, 0, 0, 0, 0, 3, 3, 500, 0, 500, 1.0f, 0, 871, 872, 873);
  // The last three arguments are the plate, the model and the second model, in that order.
  EXPECT_EQ(w[gm::kScratchPlate], 871);
  EXPECT_EQ(w[gm::kScratchModel], 872);
  EXPECT_EQ(w[gm::kScratchSecondModel], 873);
  // 870 is not above the first unit number: new numbers.
  gm::PlaceUnitObjects(5, 0, 1, 0, 0, 0, 0, 3, 3, 600, 0, 600, 1.0f, 0, 870, 875, 0);
  // Only numbers strictly above the first unit number, 870, are taken over. The plate 870 left by
  // the first call is therefore not remade and still exists below.
  EXPECT_NE(w[gm::kScratchPlate], 870);
  EXPECT_TRUE(Exists(870));
}

TEST_F(UnitModels, AMissingModelKeepsThePlateAndIsReportedOnce) {
  std::strcpy(gd::ModelTable[7].fileName, "missing.x");
  gd::ModelTable[7].objectLow = 0;
  gm::PlaceUnitObjects(5, 0, 0, 0, 0, 0, 0, 2, 3, 500, 0, 500, 1.0f, 0, 0, 0, 0);
  EXPECT_EQ(gd::SharedScratch.words[gm::kScratchPlate], 870);
  EXPECT_TRUE(Exists(870));
  EXPECT_EQ(gd::SharedScratch.words[gm::kScratchModel], 0);
  // The second stack uses the same missing model in another slot, which would report again if the
  // failure were not remembered.
  gm::PlaceUnitObjects(5, 0, 1, 0, 0, 0, 0, 2, 3, 600, 0, 600, 1.0f, 0, 0, 0, 0);
  int reports = 0;
  // The comparison counts as 1 or 0, so the sum is the number of reports with this key.
  for (const auto& e : errors_) reports += e.key == "Models";
  EXPECT_EQ(reports, 1);
}

TEST_F(UnitModels, ModelScaleByCategoryAndAFlatMasterScalesByOne) {
  struct Case {
    const char* category;
    float factor;  // of the plate width times 1 / root of the depth
  };
  MakeObjectBox(9100, 20, 2, 20);  // a plate 20 wide
  BoxModel(9, 290, "unit", 1.0f, 4, 4, 4);  // a master 4 deep: ratio 2 / 4
  const Case cases[] = {{"Artillery", 45}, {"Tank", 35}, {"Fighter-Bomber", 35}, {"Heli", 25}, {"DD", 6}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.category);
    UnitType(4, c.category, 9);
    // The master is 4 deep, and 1 / root of 4 is 0.5. For the tank that makes 20 * (35 * 0.5) /
    // 100 = 3.5.
    EXPECT_NEAR(gm::ComputeUnitModelScale(4, 9100, 1.0f), 20.0f * (c.factor * 0.5f) / 100.0f, 1e-5f);
    EXPECT_EQ(gd::SharedScratch.words[gm::kScratchMaster], 290);
  }
  UnitType(4, "Infantry", 9);
  // Infantry goes by the plate width and the scale passed in, not by the master's depth: 20 * 2 /
  // 2.5 = 16.
  EXPECT_NEAR(gm::ComputeUnitModelScale(4, 9100, 2.0f), 20.0f * 2.0f / 2.5f, 1e-5f);
  UnitType(4, "Zeppelin", 9);
  // A category without a rule of its own gets back the scale that was passed in.
  EXPECT_FLOAT_EQ(gm::ComputeUnitModelScale(4, 9100, 3.0f), 3.0f);
  // A master without depth.
  DeleteObject(290);
  MakeObjectPlane(290, 4, 4);
  UnitType(4, "Tank", 9);
  const float s = gm::ComputeUnitModelScale(4, 9100, 1.0f);
  // A plane has depth 0, and dividing by its root would give infinity. The ratio is taken as 1
  // instead, so the tank scales to 20 * 35 / 100 = 7.
  EXPECT_TRUE(std::isfinite(s));
  EXPECT_NEAR(s, 20.0f * 35.0f / 100.0f, 1e-4f);
}

TEST_F(UnitModels, FindLimbByNameCountsFromOne) {
  gm::CreateUnitModel(7);
  // The model file's frames: an unnamed root, "mediumtank", "turret", ...
  EXPECT_EQ(gm::FindLimbByName(275, "mediumtank"), 2);
  EXPECT_EQ(gm::FindLimbByName(275, "turret"), 3);
  // A miss gives -1, the same answer as for the object number 9999, which does not exist. Matches
  // start at 1.
  EXPECT_EQ(gm::FindLimbByName(275, "no such limb"), -1);
  EXPECT_EQ(gm::FindLimbByName(275, ""), -1);
  EXPECT_EQ(gm::FindLimbByName(9999, "x"), -1);
  EXPECT_FLOAT_EQ(gm::GetModelDepthRoot(0), 100.0f);
}

TEST_F(UnitModels, CombinedMasterIsBuiltOnceAndReused) {
  // The heavy tank's body with its turret limb swapped for the weapon's mesh.
  gd::ModelRecord& body = gd::ModelTable[8];
  body.object = 18 + 259;
  body.scale = 1.0f;
  body.diffuse1 = body.diffuse2 = body.diffuse3 = -1;
  std::strcpy(body.fileName, "heavytank.x");
  std::strcpy(body.fileNamePath, "units\\heavytank\\");
  std::strcpy(body.cLinkLimb, "body");
  std::strcpy(body.cRemoveLimb, "turret");
  gd::ModelRecord& weapon = gd::ModelTable[38];
  weapon.object = 78 + 259;
  weapon.scale = 1.0f;
  weapon.diffuse1 = weapon.diffuse2 = weapon.diffuse3 = -1;
  std::strcpy(weapon.fileName, "heavyturret.x");
  std::strcpy(weapon.fileNamePath, "units\\heavyturret\\");
  UnitType(6, "Tank", 8);
  // Set after UnitType, which writes -1 into this field and would undo it.
  gd::UnitTypeTable[6].modelWeapon = 38;
  gm::PlaceUnitObjects(5, 0, 0, 0, 0, 0, 0, 2, 6, 500, 0, 500, 1.0f, 0, 0, 0, 0);
  const int32_t combined = gm::CombinedMaster(6);
  EXPECT_EQ(combined, 670);
  ASSERT_TRUE(Exists(combined));
  // The weapon's object is needed only while the combined master is built and has to be gone
  // afterwards.
  EXPECT_FALSE(Exists(gm::kWeaponObject));
  // The message is evaluated only when the check fails, and then errors_ has at least one entry,
  // so front() is not called on an empty list.
  EXPECT_FALSE(errors_.size() > 0 && Reported("Models")) << errors_.front().text;
  gm::PlaceUnitObjects(5, 0, 1, 0, 0, 0, 0, 2, 6, 600, 0, 600, 1.0f, 0, 0, 0, 0);
  EXPECT_EQ(gm::CombinedMaster(6), combined);
  // A second build would have taken the next master number, 671.
  EXPECT_FALSE(Exists(671));
}

TEST_F(UnitModels, ACombinedMasterWithoutTheNamedLimbIsReportedAndLeftWhole) {
  gd::ModelRecord& body = gd::ModelTable[8];
  body.object = 18 + 259;
  body.scale = 1.0f;
  body.diffuse1 = body.diffuse2 = body.diffuse3 = -1;
  std::strcpy(body.fileName, "heavytank.x");
  std::strcpy(body.fileNamePath, "units\\heavytank\\");
  std::strcpy(body.cRemoveLimb, "no-such-limb");
  gd::ModelRecord& weapon = gd::ModelTable[38];
  weapon.object = 78 + 259;
  weapon.scale = 1.0f;
  std::strcpy(weapon.fileName, "heavyturret.x");
  std::strcpy(weapon.fileNamePath, "units\\heavyturret\\");
  // Called directly, without placing a unit, so the result and the report come from the build
  // alone.
  const int32_t r = gm::BuildCombiUnitModel(8, 38, 0, 0);
  ASSERT_TRUE(Exists(r));
  EXPECT_TRUE(Reported("Models"));
  // The combined object has as many limbs as the body, so the failed search neither removed a limb
  // nor added one.
  EXPECT_EQ(ObjectLimbCount(r), ObjectLimbCount(body.object));
  // The report does not take the game out of its running state.
  EXPECT_EQ(gd::GameState, 1);
}

}  // namespace

namespace {

using namespace maptest;
namespace gm = game::map;

class MoreSceneObjects : public EngineObjects {};

TEST_F(MoreSceneObjects, ModelOrientationTurnsColoursAndFixesThePivot) {
  MakeObjectBox(9100, 2, 2, 2);
  gd::ModelRecord& m = gd::ModelTable[3];
  m.pitchUp = 0;
  m.rollRight = 90;
  m.diffuse1 = 10;
  m.diffuse2 = m.diffuse3 = -1;
  gm::ApplyModelOrientation(3, 9100);
  EXPECT_TRUE(PivotTurned(9100));
  // The turn shows in the pivot matrix and not in the object's angle, so code that sets the angle
  // later starts from 0 and keeps the model's own turn.
  EXPECT_FLOAT_EQ(ObjectAngleY(9100), 0.0f);
  // -1 turns nothing.
  MakeObjectBox(9101, 2, 2, 2);
  m.rollRight = -1;
  gm::ApplyModelOrientation(3, 9101);
  EXPECT_FALSE(PivotTurned(9101));
}

TEST_F(MoreSceneObjects, BorderMarkerLoadsItsPictureFromTheGamesFolder) {
  platform::fs::ResetFolders();
  ASSERT_TRUE(platform::fs::SetWorkingFolder("files"));
  Ground() = [](float, float) { return 3.0f; };
  gm::PlaceBorderMarker(9100, 1, 40, 50);
  EXPECT_EQ(ImageExists(15), 1);
  EXPECT_EQ(LimbTexture(9100, 0), 15);
  // The marker stands 5 above the ground: 3 + 5 = 8.
  EXPECT_FLOAT_EQ(ObjectPositionY(9100), 8.0f);
  EXPECT_FLOAT_EQ(gm::SceneObjectHooks().objectSize(9100, 0, false), 10.0f);
}

TEST_F(MoreSceneObjects, CombiUnitObjectTakesTheOthersPlaceAndHidesIt) {
  BoxModel(2, 300, "unit", 100.0f);
  UnitType(1, "Tank", 2);
  MakeObjectBox(9101, 2, 2, 2);
  PositionObject(9101, 7, 8, 9);
  YRotateObject(9101, 45);
  // The new object comes first, then the unit type, then the object whose place and angle it takes
  // over.
  gm::MakeCombiUnitObject(9100, 1, 9101);
  ASSERT_TRUE(Exists(9100));
  EXPECT_FALSE(IsInstance(9100));
  EXPECT_FLOAT_EQ(ObjectPositionZ(9100), 9.0f);
  EXPECT_FLOAT_EQ(ObjectAngleY(9100), 45.0f);
  EXPECT_FALSE(Record(9101)->visible);
}

TEST_F(MoreSceneObjects, CollisionBoxesAndProbes) {
  MakeObjectBox(9100, 4, 6, 8);
  PositionObject(9100, 10, 0, 0);
  ScaleObject(9100, 200, 100, 100);
  gm::AddStaticBoxForObject(9100);
  gm::MakeOwnCollisionBox(9100);
  EXPECT_EQ(Record(9100)->bounds.ownBox, 1);
  // The ray from 100 down meets the top 94 along: the top is at 6.
  gm::SceneObjectHooks().intersectObject = [](int32_t, float, float, float, float, float, float) { return 94.0f; };
  gd::WaterLevel = 2.0f;
  // The highest of three heights wins: the hit at 100 - 94 = 6, the minimum -5 and the water at 2.
  // In the next call the minimum of 7 is above the hit.
  EXPECT_FLOAT_EQ(gm::ProbeObjectHeight(9100, 10, -5, 0), 6.0f);
  EXPECT_FLOAT_EQ(gm::ProbeObjectHeight(9100, 10, 7, 0), 7.0f);
  // Nothing hit: the minimum, at least the water.
  gm::SceneObjectHooks().intersectObject = [](int32_t, float, float, float, float, float, float) { return 0.0f; };
  // A distance of 0 means a miss, not a top at height 100, so only the minimum -5 and the water at
  // 2 are compared.
  EXPECT_FLOAT_EQ(gm::ProbeObjectHeight(9100, 10, -5, 0), 2.0f);
}

TEST_F(MoreSceneObjects, HeadingsByKindAndNation) {
  MakeObjectBox(9100, 2, 2, 2);
  struct Case {
    const char* category;
    int32_t nation;
    float heading;
  };
  const Case cases[] = {{"CV", 5, 90}, {"Tank", 5, 225}, {"Tank", 3, 225}, {"Infantry", 0, 135}};
  for (const Case& c : cases) {
    // The same object is turned again in each case without a reset, so the heading has to be set
    // and not added: after 90, the tank reads 225 and not 315.
    gm::TurnModelToDefaultHeading(c.category, 9100, c.nation);
    EXPECT_FLOAT_EQ(ObjectAngleY(9100), c.heading) << c.category << " " << c.nation;
  }
}

TEST_F(MoreSceneObjects, StackPlatesTakeCargoAndCarrierFromTheSlot) {
  Province(1, 0, 0, 0, 0);  // a sea zone
  UnitType(2, "Fighter", 0);
  gd::UnitTypeTable[2].carrier = 1;
  UnitType(3, "Tank", 0);
  // Measured rather than written as a number, so the checks below test the ratios and do not
  // depend on the plate's size.
  const float full = gm::ScaleForKind("Fighter", 2, 1, 0, 0, 0).x;
  EXPECT_FLOAT_EQ(gm::ScaleUnitForKind("Fighter", 2, 1, 4, 2, 0).x, full);         // on its carrier
  EXPECT_FLOAT_EQ(gm::ScaleUnitForKind("Tank", 2, 1, 4, 3, 0).x, full * 0.5f);     // cargo
  EXPECT_FLOAT_EQ(gm::ScaleUnitForKind("Tank", 2, 1, -30000, 3, 0).x, full);       // waiting: not carried
}

TEST_F(MoreSceneObjects, StackDistancesChangeNothing) {
  Province(1, 0, 1, 100, 100);
  gd::UnitSlot& s = Stack(1, 0, 0, 0, 0, 1);
  s.markerObject = 9100;
  MakeObjectBox(9100, 2, 2, 2);
  PositionObject(9100, 103, 0, 104);
  // The marker is 3 away in x and 4 in z from the province's point, and the root of 9 + 16 is 5.
  EXPECT_FLOAT_EQ(gm::MeasureStackDistances(), 5.0f);
  EXPECT_FLOAT_EQ(ObjectPositionX(9100), 103.0f);
}

}  // namespace
