// The HUD's choice: picking map objects, class and scroll buttons, cycling,
// the minimap click and the highlights.
#include "engine/commands/camera.h"
#include "engine/commands/image.h"
#include "engine/commands/sound.h"
#include "game/map/scene/scene.h"
#include "tests/game/map/input/input_fixture.h"

using namespace game::data;
using namespace game::map;

namespace inputtest {
namespace {

// These tests run the full click path: the faked pick result goes to the click handler, which sets
// the panel choice, highlight and sound and then passes the object to the order logic. They use
// real engine objects, sprites and sounds, because visibility, angle and tint are read back from
// the engine.
class SelectionTest : public InputTest {
 protected:
  void SetUp() override {
    InputTest::SetUp();
    LoadSound("media\\sounds\\button-click.wav", 10);
    LoadSound("media\\sounds\\error-notAllowed.wav", 11);
    // Both sounds start out stopped, so the first query reports only what the test itself
    // triggers.
    StopSound(10);
    StopSound(11);
    LoadImage("media\\images\\NotAllowed.BMP", 60);
    // The highlight code changes alpha and tint of the button sprites, so they must exist before
    // any click.
    for (int32_t s = 24; s <= 47; ++s) PlaceSprite(s, 0.0f, 0.0f, 60);
    PhaseCode = 8;
  }
  // Whether the sound started since the last look (it is stopped again).
  static bool Played(int32_t sound) {
    const bool playing = SoundPlaying(sound) != 0;
    // Stopping it makes the next query report only a newer start, which lets one test check
    // several clicks in turn.
    StopSound(sound);
    return playing;
  }
  // A visible province marker and a stack of the nation with its objects.
  void VisibleStack(int32_t p, int32_t s, int32_t k, int32_t nation, int32_t plate) {
    // Stacks in one province share a marker, so it is made only once. Its number is 8871 plus the
    // province, for example 8881 for province 10.
    if (ProvinceTable[p].markerObject == 0) {
      ProvinceTable[p].markerObject = 8871 + p;
      MakeObjectCube(8871 + p, 5.0f);
    }
    Stack(p, s, k, nation, 3, 3, plate);
    MakeObjectCube(plate, 5.0f);
    MakeObjectCube(plate + 1, 5.0f);
  }
  void City(int32_t c, int32_t province, int32_t holder, int32_t badge) {
    CityTable[c].province = province;
    CityTable[c].control = holder;
    CityTable[c].badgeObject = badge;
    // The building's object is always the badge's number plus one, so badge 8600 goes with
    // building 8601.
    CityBuildingTable[c].buildingObject = badge + 1;
    MakeObjectCube(badge, 5.0f);
    MakeObjectCube(badge + 1, 5.0f);
  }
};

TEST_F(SelectionTest, ClickOnAStackChoosesItAndTurnsItsModel) {
  VisibleStack(10, 1, 4, 0, 900);
  YRotateObject(901, 30.0f);
  PanelClass = 0;
  picked = 900;
  EXPECT_EQ(HandleMapObjectClick(400, 300, 1), 900);
  EXPECT_EQ(PanelProvince, 10);
  EXPECT_EQ(PanelSide, 1);
  EXPECT_EQ(PanelItem, 4);
  // The click hit the plate 900, yet the model next to it, 901, is highlighted. Its angle of 30 is
  // remembered so that it can be restored later.
  EXPECT_EQ(HighlightedObject, 901);
  EXPECT_FLOAT_EQ(HighlightAngle, 30.0f);
  EXPECT_TRUE(Played(10));
  EXPECT_EQ(LastClickTarget, 900);
  // The savegame's copy of the choice.
  EXPECT_EQ(MapSelection[0], 10);
  EXPECT_EQ(MapSelection[1], 1);
  EXPECT_EQ(MapSelection[2], 4);
  EXPECT_EQ(MapSelection[4], 0);
  // The order logic got the stack (phase 8: the choice of one unit).
  EXPECT_EQ(SelectionState.dialogProvince, 10);
  // The handler passed the click on to the order logic, where one plain left click chooses one
  // unit.
  EXPECT_EQ(SelectionState.dialogAmount, 1);
}

TEST_F(SelectionTest, EmptyGroundClearsTheChoiceWithTheRefusedSound) {
  VisibleStack(10, 0, 0, 0, 900);
  picked = 900;
  HandleMapObjectClick(400, 300, 1);
  YRotateObject(901, 90.0f);  // the map overlay turned it meanwhile
  // Uses up the sound of the successful choice before the next click.
  Played(10);
  picked = 0;
  HandleMapObjectClick(400, 300, 1);
  EXPECT_EQ(PanelProvince, -1);
  EXPECT_EQ(PanelSide, -1);
  EXPECT_EQ(PanelItem, -1);
  EXPECT_EQ(HighlightedObject, 0);
  // The model returns to the angle saved when it was chosen, which was 0, and not to the 90 it had
  // just before the click.
  EXPECT_FLOAT_EQ(ObjectAngleY(901), 0.0f);
  EXPECT_TRUE(Played(11));
  // With nothing chosen the ground is silent.
  HandleMapObjectClick(400, 300, 1);
  EXPECT_FALSE(Played(11));
}

// The class follows the picked object. The button sprite is 41 plus the class, so cities in class
// 4 light sprite 45 and all units in class 0 light sprite 41.
TEST_F(SelectionTest, CityFromTheLandClassSwitchesToCitiesAndBack) {
  City(5, 20, 0, 8600);
  VisibleStack(20, 0, 2, 0, 900);
  PanelClass = 1;
  picked = 8600;
  HandleMapObjectClick(400, 300, 1);
  EXPECT_EQ(PanelClass, 4);
  EXPECT_EQ(PanelItem, 5);
  // A badge gives side -1 and the building gives side 0, which is how the panel tells the two
  // apart.
  EXPECT_EQ(PanelSide, -1);
  EXPECT_EQ(PanelProvince, 20);
  EXPECT_EQ(HighlightedObject, 8601);
  EXPECT_EQ(HighlightedSprite, 45);
  EXPECT_EQ(SpriteAlpha(45), 85);
  EXPECT_EQ(SpriteRed(45), 125);
  EXPECT_EQ(SpriteRed(42), 255);  // the land button's plain tint
  EXPECT_EQ(MapSelection[3], 5);
  // The building: side 0.
  picked = 8601;
  HandleMapObjectClick(400, 300, 1);
  EXPECT_EQ(PanelSide, 0);
  EXPECT_EQ(PanelClass, 4);
  // A unit from the city class: all units.
  picked = 900;
  HandleMapObjectClick(400, 300, 1);
  EXPECT_EQ(PanelClass, 0);
  EXPECT_EQ(HighlightedSprite, 41);
  EXPECT_EQ(SpriteAlpha(45), 255);
  EXPECT_EQ(PanelItem, 2);
}

TEST_F(SelectionTest, HiddenBadgesAndProvincesAreNotChosen) {
  City(5, 20, 0, 8600);
  HideObject(8600);
  picked = 8600;
  // A leftover item makes the clearing visible: a hidden badge counts as empty ground.
  PanelItem = 3;
  HandleMapObjectClick(400, 300, 1);
  EXPECT_EQ(PanelItem, -1);
  // A unit object of a hidden province leaves the choice as it was.
  VisibleStack(30, 0, 0, 0, 900);
  HideObject(ProvinceTable[30].markerObject);
  PanelProvince = PanelSide = PanelItem = -1;
  picked = 900;
  HandleMapObjectClick(400, 300, 2);
  EXPECT_EQ(PanelProvince, -1);
  EXPECT_EQ(SelectionState.dialogProvince, -1);
}

TEST_F(SelectionTest, ProvinceObjectsOnlyByRightClick) {
  // 8904 is 8871 plus 33, the numbering used for all province markers.
  ProvinceTable[33].markerObject = 8904;
  MakeObjectCube(8904, 5.0f);
  PanelItem = 2;
  picked = 8904;
  HandleMapObjectClick(400, 300, 2);
  EXPECT_EQ(PanelProvince, 33);
  EXPECT_EQ(PanelSide, -1);
  EXPECT_EQ(PanelItem, -1);
  EXPECT_TRUE(Played(10));
  PanelItem = 2;
  // With the left button the same object is treated as empty ground, so the choice is cleared with
  // the refused sound.
  HandleMapObjectClick(400, 300, 1);
  EXPECT_EQ(PanelProvince, -1);
  EXPECT_TRUE(Played(11));
}

// Left clicks search the full range. A right click in phase 3 starts at 8560 unless object 23
// exists, and in phase 12 it ends at 8870, just below the first province marker 8871.
TEST_F(SelectionTest, PickRangeByPhaseAndButton) {
  struct Case {
    int32_t phase, buttons;
    bool marker;
    int32_t first, last;
  };
  const Case cases[] = {
      {8, 1, false, 870, 9040},  {8, 2, false, 870, 9040},  {3, 2, false, 8560, 9040}, {3, 2, true, 870, 9040},
      {3, 1, false, 870, 9040},  {12, 2, false, 8560, 8870}, {12, 1, false, 870, 9040},
  };
  for (const Case& c : cases) {
    PhaseCode = c.phase;
    if (c.marker) MakeObjectCube(23, 5.0f);
    HandleMapObjectClick(400, 300, c.buttons);
    EXPECT_EQ(pickRange, std::make_pair(c.first, c.last)) << c.phase << " " << c.buttons << " " << c.marker;
    // The next case must start without the object, since its mere existence widens the range.
    if (ObjectExist(23)) DeleteObject(23);
  }
}

TEST_F(SelectionTest, SecondClickOnTheSameObjectCountsTwice) {
  VisibleStack(10, 0, 0, 0, 900);
  // The helper gives only 3 units, where 1 plus 2 would just meet the cap. With 5 movable units a
  // count of 3 clearly comes from the double step.
  Stack(10, 0, 0, 0, 5, 5, 900);
  picked = 901;
  HandleMapObjectClick(400, 300, 1);
  EXPECT_EQ(SelectionState.dialogAmount, 1);
  HandleMapObjectClick(400, 300, 1);
  EXPECT_EQ(SelectionState.dialogAmount, 3);
}

TEST_F(SelectionTest, ClassButtons) {
  PanelClass = 0;
  PanelItem = 7;
  int32_t x = 0, y = 0;
  Centre("UnitsAndInfoFields-SeaunitsSelectionButton", x, y);
  LastClickTarget = 5;
  EXPECT_EQ(HandleClassButtons(x, y), 1);
  EXPECT_EQ(PanelClass, 3);
  EXPECT_EQ(PanelItem, -1);
  EXPECT_EQ(HighlightedSprite, 44);
  EXPECT_EQ(SpriteRed(44), 125);
  EXPECT_EQ(SpriteRed(41), 255);
  // Forgetting the last target keeps a later click on that object from counting as a second click.
  EXPECT_EQ(LastClickTarget, 0);
  EXPECT_EQ(HandleClassButtons(5, 5), 0);
}

TEST_F(SelectionTest, ScrollingWrapsFromProvince159To0) {
  PlayerNation = 2;
  // Side 1, slot 15 of province 159 is the last place in the search order, so one step forward
  // must wrap to the start. Province 50 is passed over because its stack belongs to nation 3.
  VisibleStack(159, 1, 15, 2, 900);
  VisibleStack(0, 0, 3, 2, 910);
  VisibleStack(50, 0, 0, 3, 920);  // another nation's
  PanelClass = 0;
  PanelProvince = 159;
  PanelSide = 1;
  PanelItem = 15;
  int32_t x = 0, y = 0;
  Centre("UnitsAndInfoFields-ScrollButtonUpRight", x, y);
  EXPECT_EQ(HandleScrollButtons(x, y), 1);
  EXPECT_EQ(PanelProvince, 0);
  EXPECT_EQ(PanelSide, 0);
  EXPECT_EQ(PanelItem, 3);
  EXPECT_EQ(HighlightedObject, 911);
  EXPECT_EQ(HighlightedSprite, 38);
  // Back again: province 159.
  CycleChoice(-1);
  EXPECT_EQ(PanelProvince, 159);
  EXPECT_EQ(PanelItem, 15);
  // The only stack of its class is found again after the full circle.
  UnitSlotTable[0][0][3].numbers = 0;
  // A slot with no units is skipped, which leaves the current stack as the only match. The search
  // must therefore also test the place it started from.
  CycleChoice(1);
  EXPECT_EQ(PanelProvince, 159);
  EXPECT_EQ(PanelSide, 1);
  EXPECT_EQ(PanelItem, 15);
}

TEST_F(SelectionTest, ScrollingByClass) {
  // The class of a stack comes from its type's category text: "Tank" belongs to land class 1 and
  // "Fighter" to class 2.
  UnitTypeTable[1] = {};
  std::strcpy(UnitTypeTable[1].category, "Tank");
  std::strcpy(UnitTypeTable[2].category, "Fighter");
  VisibleStack(4, 0, 0, 0, 900);
  UnitSlotTable[4][0][0].unitType = 1;
  VisibleStack(8, 0, 0, 0, 910);
  UnitSlotTable[8][0][0].unitType = 2;
  PanelClass = 2;
  PanelProvince = PanelSide = PanelItem = -1;
  CycleChoice(1);
  EXPECT_EQ(PanelProvince, 8);
  PanelClass = 1;
  CycleChoice(1);
  EXPECT_EQ(PanelProvince, 4);
  // No sea stack: the choice stays where it was, negatives become 0.
  PanelClass = 3;
  PanelProvince = -1;
  PanelSide = -1;
  PanelItem = 6;
  CycleChoice(-1);
  // The failed search still raises province and side from -1 to 0, while the item 6 is untouched.
  EXPECT_EQ(PanelProvince, 0);
  EXPECT_EQ(PanelSide, 0);
  EXPECT_EQ(PanelItem, 6);
}

TEST_F(SelectionTest, ScrollingCitiesAndProduction) {
  City(3, 11, 0, 8600);
  City(149, 12, 0, 8610);
  City(70, 13, 1, 8620);
  PanelClass = 4;
  PanelProvince = 5;
  PanelSide = 1;
  PanelItem = 3;
  CycleChoice(1);
  // City 70 lies between 3 and 149 but has another holder, so it is skipped. The next step wraps
  // round to 3.
  EXPECT_EQ(PanelItem, 149);
  EXPECT_EQ(HighlightedObject, 8611);
  EXPECT_EQ(PanelProvince, 5);  // kept
  CycleChoice(1);
  EXPECT_EQ(PanelItem, 3);

  PanelClass = 5;
  ProductionQueue[998] = {0, 7, 2, 149, 3};
  ProductionQueue[10] = {1, 7, 2, 3, 3};    // another nation's
  ProductionQueue[20] = {0, 250, 2, 3, 3};  // no unit type
  PanelItem = 0;
  CycleChoice(-1);
  // Going back from 0 wraps to the end of the queue and stops at row 998. The highlight is the
  // building of the city named in that row: city 149 has badge 8610 and so building 8611.
  EXPECT_EQ(PanelItem, 998);
  EXPECT_EQ(HighlightedObject, 8611);
}

TEST_F(SelectionTest, MinimapClickInsideTheLimitsMovesTheCamera) {
  const ScreenBoxRecord& mini = ScreenBoxTable[ScreenBoxRow("Minimap")];
  const ScreenBoxRecord& image = ScreenBoxTable[ScreenBoxRow("Minimap-Image")];
  ScenarioTable[ScenarioIndex].mapScale = 2;
  HudPosition[0] = 10.0f;
  HudPosition[1] = 10.0f;
  MapDepth = 3000;
  MapAreaBounds[0].cameraXMin = 0.0f;
  MapAreaBounds[0].cameraXMax = 1000.0f;
  MapAreaBounds[0].cameraZMin = 0.0f;
  MapAreaBounds[0].cameraZMax = 3000.0f;
  // The image box is placed relative to the minimap box, so both corners are added before the
  // offset of 50 and 100 pixels.
  const int32_t x = mini.pXK1 + image.pXK1 + 50, y = mini.pYK1 + image.pYK1 + 100;
  HandleMinimapClick(x, y);
  EXPECT_NEAR(CameraPositionX(MapCameraId), 500.0f, 1.0f);  // 50 x 10
  EXPECT_NEAR(CameraPositionZ(MapCameraId), 2500.0f, 1.0f);  // 3000 - 100 x 10 / 2
  EXPECT_TRUE(Played(10));
  // Outside the camera limits nothing happens.
  HandleMinimapClick(x + 60, y);
  EXPECT_NEAR(CameraPositionX(MapCameraId), 500.0f, 1.0f);
  EXPECT_FALSE(Played(10));
}

TEST_F(SelectionTest, SpriteHighlightAndTheSilentProductionButton) {
  HighlightSprite(24);
  EXPECT_EQ(SpriteAlpha(24), 85);
  EXPECT_TRUE(Played(10));
  // Moving the highlight first restores the old sprite to full alpha. Sprite 33 is dimmed like the
  // others but starts no sound.
  HighlightSprite(33);
  EXPECT_EQ(SpriteAlpha(24), 255);
  EXPECT_EQ(SpriteAlpha(33), 85);
  EXPECT_FALSE(Played(10));
  // Zero means no sprite: the old highlight is undone and nothing new is lit.
  HighlightSprite(0);
  EXPECT_EQ(SpriteAlpha(33), 255);
  EXPECT_EQ(HighlightedSprite, 0);
}

TEST_F(SelectionTest, ResetUnitClassButton) {
  SetSpriteDiffuse(43, 125, 255, 125);
  PanelItem = 9;
  // Class 2 belongs to sprite 43, again 41 plus the class. Its tint goes back to plain and the
  // chosen item is dropped with it.
  ResetUnitClassButton(2);
  EXPECT_EQ(SpriteRed(43), 255);
  EXPECT_EQ(PanelItem, -1);
}

}  // namespace
}  // namespace inputtest
