// The scene reset: what it deletes and the tables it leaves for a new game.
#include "engine/commands/sound.h"
#include "engine/commands/sprite.h"
#include "engine/terrain/terrain.h"
#include "game/data/income.h"
#include "game/data/learning.h"
#include "game/data/selection.h"
#include "scene_fixture.h"

namespace scenetest {
namespace {

// Checks what the scene reset deletes and the values it leaves in the game tables. Each test puts
// objects, images, sounds, sprites or table rows in place, calls the reset and reads the engine
// and the tables again. SetUp empties the object numbers in several tables, so the ones found
// there are those a test has written. Flag 1 is tried on a standing scene and moves the terrain
// numbers on, while flag 0 is used for the clearing of single objects and tables, the
// destructible-limb data included.
class SceneReset : public SceneTest {
 protected:
  void SetUp() override {
    // The base has to run first: it starts the engine and loads the universal data, and the
    // clearing below would be undone if that loading came later.
    SceneTest::SetUp();
    std::memset(gd::UnitSlotTable, 0, sizeof gd::UnitSlotTable);
    std::memset(gd::CityTable, 0, sizeof gd::CityTable);
    std::memset(gd::CityBuildingTable, 0, sizeof gd::CityBuildingTable);
    std::memset(gd::UnitTypeTable, 0, sizeof gd::UnitTypeTable);
    // Just the object numbers and the texture name are emptied; the other fields of a model row
    // stay as loaded.
    for (gd::ModelRecord& m : gd::ModelTable) {
      m.object = m.objectLow = m.subObject = 0;
      m.cTextureFile[0] = '\0';
    }
  }
  static void Cube(int32_t object) { MakeObjectCube(object, 5); }
};

TEST_F(SceneReset, WithNoGameItDeletesNothing) {
  Cube(100);    // below the model masters
  Cube(20000);  // above the running counter
  int others = 0;
  int provinceObjects = 0;
  gm::Hooks().resetOtherGameValues = [&] { ++others; };
  gm::Hooks().clearProvinceObjects = [&] { ++provinceObjects; };
  gm::ResetMapScene(0);
  EXPECT_TRUE(ObjectExist(100));
  EXPECT_TRUE(ObjectExist(20000));
  // With flag 0 the terrain number stays at its program start value.
  EXPECT_EQ(gd::ObjectNumberRanges[gd::kRangeTerrain], 29041);
  EXPECT_EQ(gd::ObjectNumberRanges[gd::kRangeCounter], 9041);
  EXPECT_EQ(others, 1);
  EXPECT_EQ(provinceObjects, 1);
  EXPECT_EQ(gd::PathTable[0][0].province, -1);
  // SetUp filled this table with zeros, so the -1 must have been written by the reset.
  EXPECT_EQ(gd::UnitSlotTable[0][0][0].targetProv, -1);
  EXPECT_EQ(gd::PlayerNation, -1);
  DeleteObject(100);
  DeleteObject(20000);
}

TEST_F(SceneReset, FlagOneTakesTheSceneDownUnderNewNumbers) {
  BuildSample();
  ASSERT_TRUE(ObjectExist(29041));
  gm::ResetMapScene(1);
  EXPECT_FALSE(ObjectExist(29041));
  EXPECT_EQ(engine::terrain::TerrainCount(), 0);  // the heights are freed with the object
  // These are the image and matrix numbers that BuildSample passes to the scene builder; object 11
  // below is the sky.
  for (int32_t image : {1, 12, 14}) EXPECT_FALSE(ImageExists(image)) << image;
  EXPECT_FALSE(MatrixExists(9));
  EXPECT_FALSE(ObjectExist(11));
  gm::ResetMapScene(1);
  // Two resets with flag 1 put every terrain number two higher: 29041 becomes 29043, and the extra
  // ones, 29042 to 29049, become 29044 to 29051.
  EXPECT_EQ(gd::ObjectNumberRanges[gd::kRangeTerrain], 29043);
  EXPECT_EQ(gd::ExtraTerrainNumbers[0], 29044);
  EXPECT_EQ(gd::ExtraTerrainNumbers[7], 29051);
  // The next build makes the scene anew under the new number.
  BuildSample();
  // BuildSample asks for the current terrain number on each call, so it follows the moved range
  // without being told.
  EXPECT_TRUE(ObjectExist(29043));
  EXPECT_TRUE(ObjectExist(11));
  EXPECT_TRUE(MatrixExists(9));
}

TEST_F(SceneReset, SpeechSoundIsDeleted) {
  LoadSound("media\\sounds\\button-click.wav", 28);
  ASSERT_TRUE(SoundExists(28));
  // Makes sure that the first reset meets a silent sound; the second one below meets a sound that
  // has just been started.
  ASSERT_FALSE(SoundPlaying(28));
  gm::ResetMapScene(0);  // silent: deleted without being stopped
  EXPECT_FALSE(SoundExists(28));
  LoadSound("media\\sounds\\button-click.wav", 28);
  PlaySound(28);
  gm::ResetMapScene(0);
  EXPECT_FALSE(SoundExists(28));
}

TEST_F(SceneReset, ObjectsOfTheGame) {
  // Raised from 9041 so that object 9100 falls inside the range of running numbers, while 30000
  // stays above it. The reset must also bring the counter back to 9041.
  gd::ObjectNumberRanges[gd::kRangeCounter] = 9200;
  gd::UnitSlotTable[4][1][2] = gd::UnitSlot{};
  gd::UnitSlotTable[4][1][2].markerObject = 900;
  gd::UnitSlotTable[4][1][2].unitObject = 901;
  gd::UnitSlotTable[4][1][2].secondMarkerObject = 902;
  gd::CityTable[7].badgeObject = 8600;
  gd::CityBuildingTable[7].buildingObject = 8601;
  gd::ModelTable[3].object = 300;
  gd::ModelTable[3].objectLow = 301;
  gd::ModelTable[3].subObject = 302;
  gd::ModelTable[5].object = 330;  // no object any more: loaded bytes cleared
  gd::ModelTable[5].loaded = 1;
  gd::ModelTable[5].loadedSecond = 1;
  gd::UnitTypeTable[0].modelObjects[0] = 310;
  gd::UnitTypeTable[0].modelObjects[2] = 311;  // not there: still cleared
  gd::CopyField(gd::ModelTable[4].cTextureFile, "tex.bmp");
  // The state holds an image number as a float: the reset deletes image 700 and then leaves 0
  // here.
  gd::ModelTable[4].textureState = 700.0f;
  // Objects 311 and 330 are left out on purpose: their table rows must be cleared although no such
  // object exists.
  for (int32_t o : {900, 901, 902, 8600, 8601, 300, 301, 302, 310, 9100, 23, 30000}) Cube(o);
  // The images lie on both sides of the range's ends: 520 to 669 goes, 519 and 670 stay. Image 700
  // is outside the range and goes through the model's texture row.
  for (int32_t image : {519, 520, 669, 670, 700}) GetImage(image, 0, 0, 4, 4, 0);
  LoadImage("media\\images\\crosshair.png", 301);
  PlaceSprite(50, 10, 10, 301);
  ASSERT_TRUE(SpriteVisible(50));

  gm::ResetMapScene(0);
  for (int32_t o : {900, 901, 902, 8600, 8601, 300, 301, 302, 310, 9100, 23}) EXPECT_FALSE(ObjectExist(o)) << o;
  EXPECT_TRUE(ObjectExist(30000));
  EXPECT_TRUE(ImageExists(519));
  EXPECT_FALSE(ImageExists(520));
  EXPECT_FALSE(ImageExists(669));
  EXPECT_TRUE(ImageExists(670));
  EXPECT_FALSE(ImageExists(700));
  EXPECT_EQ(gd::ModelTable[4].textureState, 0.0f);
  EXPECT_EQ(gd::UnitTypeTable[0].modelObjects[0], 0);
  EXPECT_EQ(gd::UnitTypeTable[0].modelObjects[2], 0);
  EXPECT_EQ(gd::ModelTable[5].loaded, 0);
  EXPECT_EQ(gd::ModelTable[5].loadedSecond, 0);
  EXPECT_EQ(gd::ObjectNumberRanges[gd::kRangeCounter], 9041);
  // The reset has to hide the sprite; the test deletes it itself below.
  EXPECT_FALSE(SpriteVisible(50));
  DeleteObject(30000);
  DeleteSprite(50);
}

TEST_F(SceneReset, TablesForANewGame) {
  // Row 1 of the playable nations offers nation 2 and decides whose player control is cleared. The
  // reset also sets ScenarioIndex back to 0, so it has to use this row before it does that.
  gd::ScenarioIndex = 1;
  gd::PlayableNationTable[1][2] = 1;
  gd::NationTable[2].playerControl = 1;
  gd::NationTable[3].playerControl = 1;  // not offered by the scenario: stays
  gd::NationTable[12].supplyCenters[0] = gd::SupplyCenter{5, 6};  // a minor: stays
  gd::NationTable[4].supplyCenters[7] = gd::SupplyCenter{5, 6};
  gd::NationAdminTable[4].aggressiveness = 40;
  gd::NationAdminTable[4].weightSet = 12;
  gd::PathTable[5][3] = gd::PathRecord{7, 1, 4, 1, 2, 3, {}};
  // No object 8700 is made here: size and object number must go to 0 all the same, while the kind
  // stays 2.
  gd::CityBuildingTable[9] = gd::CityBuildingRecord{3, 8700, 2};
  // A reference into the table, like the unit slot below, so the checks after the reset read the
  // live row and not a copy.
  gd::ProvinceRecord& p = gd::ProvinceTable[6];
  p.markerObject = 8900;
  p.AIweight = 5;
  p.eventLock = 1;
  p.aiBonus = 8;
  gd::UnitSlot& s = gd::UnitSlotTable[6][0][3];
  s = gd::UnitSlot{};
  s.numbers = 4;
  s.freeNumbers = 3;
  s.startNumbers = 4;
  s.slotState = 9;
  s.targetProv = 11;
  s.targetNumbers = 2;
  s.experience = 1.5f;
  s.nation = 2;
  gd::ProductionQueue[10].numbers = 5;
  gd::UnitTypeTable[7].histPrice = 100;
  gd::UnitTypeTable[7].histProduction = 3;
  gd::PlayerNation = 2;
  gd::GameId = 77;
  gd::SaveCounter = 4;
  gd::PhaseCode = 12;
  gd::ComputerOnlyGame = 1;
  gd::SelectionState.selectedProvince = 40;
  gm::BattleModeActive = 1;
  // Three entries of one row: the reset clears 0 and 7 and leaves 3 with its 9.
  gd::FitnessTable[0][5][0] = 5000;
  gd::FitnessTable[0][5][7] = 50;
  gd::FitnessTable[0][5][3] = 9;
  gd::ModelLimbTable[0].model = 3;
  gd::ModelLimbTable[0].limbs[4].polHit = 6;
  gd::CopyField(gd::ModelLimbTable[0].limbs[4].limbDes, "turret");
  // Model 3 and limb row 0 name each other. Both ends must be set to -1, or one would still lead
  // to a row that has been emptied.
  gd::ModelTable[3].limbRow = 0;
  gd::ModelTable[3].destroyable = 1;
  gd::ModelTable[3].mainObj = 400;
  gd::ModelTable[3].posY = 2.0f;

  gm::ResetMapScene(0);
  EXPECT_EQ(gd::NationTable[2].playerControl, 0);
  EXPECT_EQ(gd::NationTable[3].playerControl, 1);
  EXPECT_EQ(gd::NationTable[12].supplyCenters[0].province, 5);
  EXPECT_EQ(gd::NationTable[4].supplyCenters[7].province, -1);
  EXPECT_EQ(gd::NationTable[4].supplyCenters[7].target, -1);
  // Nation 0 was given no supply centre above, and its first entry must read -1 too, so the
  // marking is not limited to rows in use.
  EXPECT_EQ(gd::NationTable[0].supplyCenters[0].province, -1);
  EXPECT_EQ(gd::NationAdminTable[4].aggressiveness, 0);
  EXPECT_EQ(gd::NationAdminTable[4].weightSet, -1);
  EXPECT_EQ(gd::PathTable[5][3].province, -1);
  EXPECT_EQ(gd::PathTable[5][3].type, -1);
  EXPECT_EQ(gd::PathTable[5][3].distance, 0);
  EXPECT_EQ(gd::PathTable[5][3].obstacle, 1);  // the rest of a link stays
  EXPECT_EQ(gd::CityBuildingTable[9].size, 0);
  EXPECT_EQ(gd::CityBuildingTable[9].buildingObject, 0);
  EXPECT_EQ(gd::CityBuildingTable[9].kind, 2);
  EXPECT_EQ(p.markerObject, 0);
  EXPECT_EQ(p.AIweight, 0);
  EXPECT_EQ(p.eventLock, 0);
  EXPECT_EQ(p.aiBonus, 0);
  EXPECT_EQ(s.numbers, 0);
  EXPECT_EQ(s.freeNumbers, 0);
  EXPECT_EQ(s.startNumbers, 0);
  // State and target use -1 for none, while the counts around them go to 0.
  EXPECT_EQ(s.slotState, -1);
  EXPECT_EQ(s.targetProv, -1);
  EXPECT_EQ(s.targetNumbers, 0);
  EXPECT_EQ(s.experience, 0.0f);
  EXPECT_EQ(s.nation, 2);  // not a field the reset clears
  EXPECT_EQ(gd::ProductionQueue[10].numbers, 0);
  EXPECT_EQ(gd::UnitTypeTable[7].histPrice, 0);
  EXPECT_EQ(gd::UnitTypeTable[7].histProduction, 0);
  EXPECT_EQ(gd::PlayerNation, -1);
  EXPECT_EQ(gd::ScenarioIndex, 0);
  EXPECT_EQ(gd::GameId, 0);
  EXPECT_EQ(gd::SaveCounter, 0);
  EXPECT_EQ(gd::PhaseCode, 0);
  EXPECT_EQ(gd::ComputerOnlyGame, 0);
  EXPECT_EQ(gd::SelectionState.selectedProvince, -1);
  EXPECT_EQ(gm::BattleModeActive, 0);
  EXPECT_EQ(gd::FitnessTable[0][5][0], 0);
  EXPECT_EQ(gd::FitnessTable[0][5][7], 0);
  EXPECT_EQ(gd::FitnessTable[0][5][3], 9);
  // Flag 0: the models lose their destructible-limb data.
  EXPECT_EQ(gd::ModelTable[3].limbRow, -1);
  EXPECT_EQ(gd::ModelLimbTable[0].model, -1);
  EXPECT_EQ(gd::ModelLimbTable[0].limbs[4].polHit, -1);
  EXPECT_STREQ(gd::ModelLimbTable[0].limbs[4].limbDes, "");
  EXPECT_EQ(gd::ModelTable[3].destroyable, 0);
  EXPECT_EQ(gd::ModelTable[3].mainObj, -1);
  EXPECT_EQ(gd::ModelTable[3].subObj, -1);
  EXPECT_EQ(gd::ModelTable[3].posY, 0.0f);
}

TEST_F(SceneReset, DeleteModelObjectsOfBuildingsOnly) {
  gd::CopyField(gd::ModelTable[1].typ, "house");
  gd::CopyField(gd::ModelTable[2].typ, "tank");
  gd::ModelTable[1].object = 270;
  gd::ModelTable[2].object = 271;
  Cube(270);
  Cube(271);
  // Flag 1 takes the object of the "house" model and passes over the tank; flag 0 then takes the
  // tank, with the house object already gone.
  gm::DeleteModelObjects(1);
  EXPECT_FALSE(ObjectExist(270));
  EXPECT_TRUE(ObjectExist(271));
  gm::DeleteModelObjects(0);
  EXPECT_FALSE(ObjectExist(271));
}

}  // namespace
}  // namespace scenetest
