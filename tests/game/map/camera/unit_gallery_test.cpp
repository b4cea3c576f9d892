#include <gtest/gtest.h>

#include <algorithm>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "camera_fixture.h"
#include "engine/commands/camera.h"
#include "engine/commands/display.h"
#include "engine/commands/gridterrain.h"
#include "engine/commands/object3d.h"
#include "engine/commands/sprite.h"
#include "engine/image/image.h"
#include "game/data/globals.h"
#include "game/data/running_game.h"
#include "game/data/selection.h"
#include "game/data/tables.h"
#include "game/map/camera/unit_gallery.h"
#include "platform/fs.h"

namespace cameratest {
namespace {

using namespace game::map;
using game::data::ModelTable;
using game::data::UnitTypeTable;

// Types: 2 an own aircraft before type 4 (never the first shown), 5 an own
// aircraft, 6 a tank without a loaded picture, 7 a type without cost, 9 a
// tank. Models load as boxes 4 x 2 x 6 at object 300 + model.
class GalleryTest : public CameraFixture {
 protected:
  void SetUp() override {
    CameraFixture::SetUp();
    game::data::TurnNation = 0;
    game::data::Language = 0;
    std::strcpy(game::data::DataFolder, "Valtoria\\");
    AddType(2, 40, 0, 320, 1);
    AddType(5, 35, 0, 321, 2);
    AddType(6, 10, 0, 0, 3);
    AddType(7, 10, 0, 0, 4);
    UnitTypeTable[7].CostsPP = 0;
    AddType(9, 10, 0, 323, 5);
    for (int32_t image : {320, 321, 323}) pictures.push_back(image);
    CameraHooks h = CurrentCameraHooks();
    h.unitPictureLoaded = [this](int32_t t) {
      for (int32_t image : pictures)
        if (UnitTypeTable[t].imageNumber == image) return 1;
      return 0;
    };
    h.createUnitModel = [](int32_t model) {
      MakeObjectBox(300 + model, 4.0f, 2.0f, 6.0f);
      HideObject(300 + model);
      ModelTable[model].object = 300 + model;
      ModelTable[model].loaded = 1;
    };
    h.deleteUnitModel = [this](int32_t model) {
      deletedModels.push_back(model);
      DeleteObject(300 + model);
    };
    h.objectSize = [](int32_t, float& w, float& hgt, float& d) {
      w = 4.0f;
      hgt = 2.0f;
      d = 6.0f;
    };
    h.galleryKeys = [this] { return keys; };
    h.openDocument = [this](const char* target) { opened.push_back(target); };
    h.pumpWait = [this](int32_t ms) { waits.push_back(ms); };
    h.mapAmbientLight = [this] {
      ++ambientAsked;
      return 60;
    };
    h.playClickSound = [this] { ++clicks; };
    SetCameraHooks(h);
  }

  static void AddType(int32_t t, int32_t unitClass, int32_t nation, int32_t image, int32_t model) {
    game::data::UnitTypeRecord& u = UnitTypeTable[t];
    u.CostsPP = 10;
    u.unitClass = unitClass;
    u.nation = nation;
    u.imageNumber = image;
    u.model = model;
    u.modelWeapon = -1;
    std::snprintf(u.nameEngl, sizeof u.nameEngl, "Type %d", t);
    std::snprintf(u.name, sizeof u.name, "Typ %d", t);
  }

  // One frame as the game runs it: the keys, then the HUD's drawing.
  void Frame(GalleryKeys k = {}) {
    keys = k;
    RunUnitGallery();
    keys = {};
    DrawUnitGallery();
  }
  static GalleryKeys Typed(char c, int32_t time = 0) {
    GalleryKeys k;
    k.typed = c;
    k.time = time;
    return k;
  }
  // A short press of a key: a frame with it held, a frame with it let go.
  void Press(char c) {
    Frame(Typed(c));
    Frame();
  }
  static GalleryKeys Enter() {
    GalleryKeys k;
    k.enter = true;
    return k;
  }

  std::vector<int32_t> pictures;
  std::vector<int32_t> deletedModels;
  std::vector<std::string> opened;
  std::vector<int32_t> waits;
  int ambientAsked = 0;
  int clicks = 0;
  GalleryKeys keys;
};

TEST_F(GalleryTest, FirstShownIsTheOwnAircraftAfterTypeThree) {
  EnterUnitGallery();
  EXPECT_EQ(GalleryShownType(), 5);
  EXPECT_EQ(GalleryIndex(), 5);
  EXPECT_EQ(GalleryListed(), 3);          // 2, 5 and 9
  EXPECT_EQ(GalleryState.gaps, 10 - 3);   // 0-9 less the listed
  // The list ends above the help and size lines, which stand above the
  // HUD's button field (110 pixels from the bottom without a layout).
  EXPECT_EQ(GalleryState.rows, std::max(1, (::ScreenHeight() - 110 - 4 * 20 - 250) / 80));
  EXPECT_TRUE(SpriteExists(320));
  EXPECT_FALSE(SpriteExists(0));
  EXPECT_TRUE(MatrixExists(kGalleryFloorMatrix));
  DrawUnitGallery();
  ASSERT_TRUE(ObjectExist(kGalleryObject));
  EXPECT_NEAR(ObjectPositionX(kGalleryObject), -10000.0f, 1e-3);
  EXPECT_NEAR(GalleryState.cameraStep, 0.2f, 1e-6);
  EXPECT_EQ(GalleryState.modelWasLoaded, 0);
  EXPECT_EQ(game::data::PanelItem, 5);
}

// A type of nation -1 belongs to every nation: the first such aircraft after
// type 3 is shown as the player's own, in the list's order with the nation's own.
TEST_F(GalleryTest, AnAircraftOfEveryNationIsThePlayersOwn) {
  struct Case {
    int32_t nationOf5, nationOf2;
    int32_t shown;
  } const cases[] = {{-1, 0, 5}, {-1, -1, 5}, {1, 0, -1}, {1, -1, -1}};
  for (const Case& c : cases) {
    UnitTypeTable[5].nation = c.nationOf5;
    UnitTypeTable[2].nation = c.nationOf2;
    EnterUnitGallery();
    EXPECT_EQ(GalleryShownType(), c.shown) << c.nationOf5 << " " << c.nationOf2;
    ExitUnitGallery();
  }
}

// Without an own aircraft no model stands at first; Return still shows the
// type under the cursor.
TEST_F(GalleryTest, WithoutAnOwnAircraftReturnShowsTheCursorsType) {
  UnitTypeTable[5].nation = 1;
  EnterUnitGallery();
  EXPECT_EQ(GalleryShownType(), -1);
  EXPECT_EQ(GalleryIndex(), 0);
  DrawUnitGallery();
  EXPECT_FALSE(ObjectExist(kGalleryObject));
  Press('V');  // from type 0 to the list's first row
  Frame(Enter());
  EXPECT_EQ(GalleryShownType(), 2);
  ASSERT_TRUE(ObjectExist(kGalleryObject));
  EXPECT_EQ(clicks, 0);  // nothing was taken away
}

TEST_F(GalleryTest, ATypeWithoutLoadedPictureGetsNoSprite) {
  UnitTypeTable[6].imageNumber = 322;  // its picture never loaded
  EnterUnitGallery();
  GalleryState.rows = 4;  // from type 6 - 2: types 5, 6 and 9 have a cost
  GalleryIndex() = 6;
  DrawUnitGallery();
  EXPECT_FALSE(SpriteExists(322));
  EXPECT_TRUE(SpriteExists(321));
  EXPECT_EQ(SpriteAlpha(321), 85);
  EXPECT_EQ(SpriteX(321), 20);
  EXPECT_EQ(SpriteY(321), 250);
  EXPECT_EQ(SpriteY(323), 250 + 2 * 80);
}

// Each press moves the cursor to the next or the previous row of the list
// (types with a cost), never past the last listed type nor before the first
// row.
TEST_F(GalleryTest, ListCursorStepsARowAPressAndStaysInsideTheList) {
  EnterUnitGallery();
  const struct {
    char key;
    int32_t index;
  } steps[] = {{'v', 6}, {'V', 9}, {'v', 9}, {'b', 6}, {'B', 5}, {'b', 2}, {'B', 2}, {'v', 5}};
  for (const auto& step : steps) {
    Press(step.key);
    EXPECT_EQ(GalleryIndex(), step.index) << step.key;
  }
}

// A key held steps once at its press, once more after the repeat delay and
// then at the repeat pace, as the keyboard's repeat does; let go and pressed
// again, it steps at once.
TEST_F(GalleryTest, AHeldListKeyRepeatsOnlyAfterTheDelay) {
  for (int32_t t : {3, 4, 8, 10, 11, 12}) AddType(t, 10, 0, 330 + t, 6);
  for (int32_t t : {3, 4, 8, 10, 11, 12}) pictures.push_back(330 + t);
  EnterUnitGallery();
  ASSERT_EQ(GalleryIndex(), 5);
  const struct {
    int32_t time;
    char key;
    int32_t index;
  } frames[] = {
      {1000, 'v', 6},  {1062, 'v', 6},  {1125, 'v', 6},  {1437, 'v', 6},  {1500, 'v', 8},
      {1562, 'v', 8},  {1600, 'v', 9},  {1650, 'v', 9},  {1700, 'v', 10}, {1762, 0, 10},
      {1825, 'v', 11}, {1887, 0, 11},   {1950, 'b', 10}, {2012, 'b', 10},
  };
  for (const auto& f : frames) {
    Frame(Typed(f.key, f.time));
    EXPECT_EQ(GalleryIndex(), f.index) << "at " << f.time << " ms";
  }
}

// The list's pictures stand beside their own types: a type that scrolled out
// of the list, or whose row another type took, leaves no picture behind.
TEST_F(GalleryTest, ListPicturesStandOnlyBesideTheirOwnTypes) {
  EnterUnitGallery();
  GalleryState.rows = 2;
  GalleryIndex() = 2;
  DrawUnitGallery();  // rows: 2, 5
  EXPECT_EQ(SpriteY(320), 250);
  EXPECT_EQ(SpriteY(321), 250 + 80);
  GalleryIndex() = 9;
  DrawUnitGallery();  // rows: 9 (from 8: 9 is the first with a cost)
  EXPECT_EQ(SpriteY(323), 250);
  for (int32_t gone : {320, 321}) {
    EXPECT_GE(SpriteX(gone), ::ScreenWidth()) << gone << " still on the screen";
    EXPECT_GE(SpriteY(gone), ::ScreenHeight()) << gone << " still on the screen";
  }
}

// The unit panel shows the shown type's flag: a type of another nation
// chosen with Return gets its own, and Q takes it away with the gallery.
TEST_F(GalleryTest, ThePanelsFlagFollowsTheShownTypeAndLeavesWithTheGallery) {
  constexpr int32_t kPanelFlag = 47;
  EnterUnitGallery();
  DrawUnitGallery();
  PlaceSprite(kPanelFlag, 700.0f, 300.0f, 320);  // the panel's flag as the unit panel places it
  Press('V');
  Frame(Enter());
  EXPECT_EQ(GalleryShownType(), 6);
  EXPECT_FALSE(SpriteExists(kPanelFlag)) << "the last type's flag stayed";
  PlaceSprite(kPanelFlag, 700.0f, 300.0f, 320);
  keys = Typed('Q');
  RunUnitGallery();
  EXPECT_EQ(game::data::GameState, 1);
  EXPECT_FALSE(SpriteExists(kPanelFlag)) << "the gallery's flag stayed in the empty panel";
}

TEST_F(GalleryTest, ReturnLoadsTheCursorTypeAndNoModelWithoutCost) {
  EnterUnitGallery();
  DrawUnitGallery();
  ASSERT_TRUE(ObjectExist(kGalleryObject));
  GalleryIndex() = 7;  // a type without cost under the cursor
  Frame();
  Frame(Enter());
  EXPECT_EQ(GalleryShownType(), 7);
  EXPECT_FALSE(ObjectExist(kGalleryObject));
  EXPECT_EQ(clicks, 1);
  // The model was loaded by the gallery: its masters go with it.
  EXPECT_EQ(deletedModels, std::vector<int32_t>{2});
  EXPECT_EQ(ModelTable[2].loaded, 0);
  // The next type chosen is shown again.
  Press('V');
  Frame(Enter());
  EXPECT_EQ(GalleryShownType(), 9);
  EXPECT_TRUE(ObjectExist(kGalleryObject));
}

TEST_F(GalleryTest, ADrivenModelReappearsAtItsStart) {
  EnterUnitGallery();
  DrawUnitGallery();
  Frame(Typed('M'));
  EXPECT_EQ(GalleryState.drive, 1);
  int frames = 0;
  while (ObjectExist(kGalleryObject) && frames < 5000) {
    keys = {};
    RunUnitGallery();
    ++frames;
  }
  EXPECT_FALSE(ObjectExist(kGalleryObject));
  EXPECT_GT(frames, 900);
  DrawUnitGallery();
  ASSERT_TRUE(ObjectExist(kGalleryObject));
  EXPECT_NEAR(ObjectPositionX(kGalleryObject), -10000.0f, 1e-3);
  EXPECT_NEAR(ObjectPositionZ(kGalleryObject), 0.0f, 1e-3);
  EXPECT_EQ(GalleryState.drive, 0);
}

TEST_F(GalleryTest, TurnKeysFollowTheLanguage) {
  struct Case {
    int32_t language;
    char key;
    float turn;
  };
  const Case cases[] = {{1, 'Y', -2}, {1, 'z', 0}, {0, 'Z', -2}, {0, 'y', 0}, {0, 'x', 2}, {1, 'X', 2}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(1, c.key) + (c.language ? " German" : " English"));
    game::data::Language = c.language;
    EnterUnitGallery();
    DrawUnitGallery();
    const float before = ObjectAngleY(kGalleryObject);
    keys = Typed(c.key);
    RunUnitGallery();
    float change = ObjectAngleY(kGalleryObject) - before;
    if (change > 180.0f) change -= 360.0f;
    if (change < -180.0f) change += 360.0f;
    EXPECT_NEAR(change, c.turn, 1e-3);
    ExitUnitGallery();
  }
}

TEST_F(GalleryTest, CameraLeavingItsBoxIsPutBack) {
  EnterUnitGallery();
  DrawUnitGallery();
  GalleryState.cameraStep = 300.0f;
  GalleryKeys k;
  k.space = true;
  Frame(k);  // about 300 ahead: still inside
  EXPECT_GT(std::abs(CameraPositionZ(0) + 10.0f), 100.0f);
  Frame(k);  // about 600 ahead: put back
  EXPECT_NEAR(CameraPositionX(0), -10000.0f, 1e-3);
  EXPECT_NEAR(CameraPositionY(0), 3.0f, 1e-3);
  EXPECT_NEAR(CameraPositionZ(0), -10.0f, 1e-3);
}

TEST_F(GalleryTest, LinksOpenOnceWhenLongAndSafe) {
  EnterUnitGallery();
  DrawUnitGallery();
  struct Case {
    const char* link;
    size_t opens;
  };
  const Case cases[] = {
      {"https://example.org/abcde", 0},                     // 25 characters
      {"https://example.org/abcdef", 1},                    // 26
      {"file:///etc/passwd-and-some-more-text", 0},
      {"../../../../../etc/passwd-and-more-text", 0},
      {"javascript:alert(1)-padding-padding-padding", 0},
      {"https://example.org/with space/padding", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.link);
    opened.clear();
    waits.clear();
    GalleryState.linkOpened = 0;
    std::strcpy(GalleryState.texts.link, c.link);
    Frame(Typed('I'));
    Frame(Typed('i'));
    EXPECT_EQ(opened.size(), c.opens);
    EXPECT_EQ(waits, c.opens ? std::vector<int32_t>{5000} : std::vector<int32_t>{});
  }
}

TEST_F(GalleryTest, ReadsTheShownTypesDescriptionAndLink) {
  std::string descriptions, links;
  for (int t = 0; t < 5; ++t) {
    descriptions += "line " + std::to_string(t) + "\r\n";
    links += "https://example.org/unit-" + std::to_string(t) + "-history\r\n";
  }
  descriptions += "The fifth type's story.\r\n";
  links += "https://example.org/units/five/history\r\n";
  ASSERT_TRUE(platform::fs::ReplaceWriteBytes("Valtoria\\images\\units-large\\units-eng.txt",
                                              std::vector<uint8_t>(descriptions.begin(), descriptions.end())));
  ASSERT_TRUE(platform::fs::ReplaceWriteBytes("Valtoria\\images\\units-large\\unitlinks-eng.txt",
                                              std::vector<uint8_t>(links.begin(), links.end())));
  EnterUnitGallery();
  DrawUnitGallery();
  EXPECT_STREQ(GalleryState.texts.lines[0], "The fifth type's story.");
  EXPECT_STREQ(GalleryState.texts.lines[1], "");
  EXPECT_STREQ(GalleryState.texts.link, "https://example.org/units/five/history");
  Frame(Typed('I'));
  EXPECT_EQ(opened, std::vector<std::string>{"https://example.org/units/five/history"});

  // Type 9 lies past the end of both files: empty texts.
  ExitUnitGallery();
  EnterUnitGallery();
  GalleryShownType() = 9;
  DrawUnitGallery();
  EXPECT_STREQ(GalleryState.texts.lines[0], "");
  EXPECT_STREQ(GalleryState.texts.link, "");
}

TEST_F(GalleryTest, FileLinesAreBounded) {
  std::string line(2000, 'a');
  ASSERT_TRUE(platform::fs::ReplaceWriteBytes("long.txt", std::vector<uint8_t>(line.begin(), line.end())));
  char out[kGalleryLinkSize];
  ReadGalleryFileLine("long.txt", 0, out, sizeof out);
  EXPECT_EQ(std::strlen(out), static_cast<size_t>(kGalleryLinkSize - 1));
  ReadGalleryFileLine("long.txt", 1, out, sizeof out);
  EXPECT_STREQ(out, "");
  ReadGalleryFileLine("missing.txt", 0, out, sizeof out);
  EXPECT_STREQ(out, "");
}

TEST(GalleryDescription, WrapsAtBlanksTheLimitAndHyphens) {
  struct Case {
    const char* name;
    std::string text;
    std::vector<std::string> lines;
  };
  const std::string hundred(100, 'a');
  const std::string fifty(50, 'b');
  const std::vector<Case> cases = {
      {"short text stays on one line", "a short story", {"a short story", "", "", ""}},
      {"a blank after 100 characters begins the next line", hundred + " next", {hundred, " next", "", ""}},
      {"a blank before 100 characters does not", fifty + " " + fifty, {fifty + " " + fifty, "", "", ""}},
      {"the 125th character begins the next line", std::string(130, 'c'),
       {std::string(124, 'c'), std::string(6, 'c'), "", ""}},
      {"the character after a hyphen past 100", hundred + "-xyz", {hundred + "-", "xyz", "", ""}},
      {"a hyphen before 100 counts not", fifty + "-" + fifty + "x", {fifty + "-" + fifty + "x", "", "", ""}},
      {"after the fourth line the rest is dropped", std::string(511, 'd'),
       {std::string(124, 'd'), std::string(124, 'd'), std::string(124, 'd'), std::string(124, 'd')}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    char lines[kGalleryLineCount][kGalleryLineSize];
    SplitGalleryDescription(c.text.c_str(), lines);
    for (int i = 0; i < kGalleryLineCount; ++i) EXPECT_EQ(std::string(lines[i]), c.lines[i]) << "line " << i;
  }
}

TEST_F(GalleryTest, ExitRestoresTheMapView) {
  RotateCamera(0, 40.0f, 20.0f, 0.0f);
  PositionCamera(0, 500.0f, 300.0f, 400.0f);
  EnterUnitGallery();
  game::data::MapInputOn = 0;  // as the HUD's gallery button leaves it
  EXPECT_EQ(engine::image::ColorKey() & 0xFFFFFF, 0x404040u);
  DrawUnitGallery();
  keys = Typed('Q');
  RunUnitGallery();
  EXPECT_EQ(game::data::GameState, 1);
  EXPECT_EQ(game::data::MapInputOn, 1);
  EXPECT_FALSE(ObjectExist(kGalleryObject));
  EXPECT_FALSE(MatrixExists(kGalleryFloorMatrix));
  EXPECT_FALSE(SpriteExists(321));
  EXPECT_NEAR(CameraPositionX(0), 500.0f, 1e-3);
  EXPECT_NEAR(CameraPositionY(0), 300.0f, 1e-3);
  EXPECT_NEAR(CameraPositionZ(0), 400.0f, 1e-3);
  EXPECT_NEAR(CameraAngleX(0), 40.0f, 1e-3);
  EXPECT_NEAR(CameraAngleY(0), 20.0f, 1e-3);
  EXPECT_EQ(ambientAsked, 1);
  EXPECT_EQ(engine::image::ColorKey() & 0xFFFFFF, 0u);
  EXPECT_EQ(game::data::PanelItem, -1);
  EXPECT_EQ(game::data::PanelProvince, -1);
}

}  // namespace
}  // namespace cameratest

namespace cameratest {
namespace {

// A type with a weapon model is shown as its combined master, the one the
// map's stacks and the battle's combatants clone: the gallery builds it only
// when none was built, keeps it in that slot, and uses one already built.
TEST_F(GalleryTest, ATypeWithAWeaponShowsTheCombinedMasterTheMapAndBattleShare) {
  int built = 0;
  CameraHooks h = CurrentCameraHooks();
  h.buildCombiUnitModel = [&built](int32_t) {
    ++built;
    MakeObjectBox(400 + built, 3.0f, 3.0f, 3.0f);
    HideObject(400 + built);
    return 400 + built;
  };
  SetCameraHooks(h);
  struct Case {
    const char* what;
    int32_t weapon;
    int32_t alreadyBuilt;  // the combined master the map built, 0 none
    int32_t shownFrom;     // the master object 25 copies
    int builds;
  };
  const Case cases[] = {
      {"no weapon model: the body's master", -1, 0, 302, 0},
      {"built by the gallery into the shared slot", 6, 0, 401, 1},
      {"built by the map before: reused", 6, 450, 450, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    built = 0;
    for (int32_t o : {25, 302, 401, 450})
      if (ObjectExist(o)) DeleteObject(o);
    UnitTypeTable[5].modelWeapon = c.weapon;
    for (int32_t& m : UnitTypeTable[5].modelObjects) m = 0;
    if (c.alreadyBuilt > 0) {
      MakeObjectBox(c.alreadyBuilt, 5.0f, 1.0f, 1.0f);
      HideObject(c.alreadyBuilt);
      UnitTypeTable[5].modelObjects[kCombinedMasterSlot] = c.alreadyBuilt;
    }
    ModelTable[2].loaded = 0;
    EnterUnitGallery();
    DrawUnitGallery();
    ASSERT_EQ(GalleryShownType(), 5);  // the own aircraft, model 2
    ASSERT_TRUE(ObjectExist(kGalleryObject));
    EXPECT_EQ(built, c.builds);
    EXPECT_EQ(UnitTypeTable[5].modelObjects[0], 0) << "no slot of its own";
    if (c.weapon > 0) { EXPECT_EQ(UnitTypeTable[5].modelObjects[kCombinedMasterSlot], c.shownFrom); }
    EXPECT_NEAR(ObjectSizeX(kGalleryObject), ObjectSizeX(c.shownFrom), 1e-4f);
    ExitUnitGallery();
  }
}

}  // namespace
}  // namespace cameratest
