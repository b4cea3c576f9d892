// The battle HUD on the started engine (offscreen display, fake clock): the
// clock and its time limit, the radar's blips, the panel and key help in both
// languages, the bounded debug read-out, the capture-point sprites, and what
// the player sees against tests/reference/battle_hud.png.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "engine/commands/display.h"
#include "engine/commands/draw2d.h"
#include "engine/commands/image.h"
#include "engine/commands/memblock.h"
#include "engine/commands/object3d.h"
#include "engine/commands/sprite.h"
#include "engine/core/core.h"
#include "engine/sprite/sprite.h"
#include "game/battle3d/combatants/combatants.h"
#include "game/battle3d/field/battle_field.h"
#include "game/battle3d/field/capture_points.h"
#include "game/battle3d/hud/battle_hud.h"
#include "game/data/globals.h"
#include "game/data/map_scene.h"
#include "game/data/running_game.h"
#include "game/data/tables.h"
#include "platform/device.h"
#include "tests/support/game_engine.h"
#include "tests/support/reference_picture.h"

namespace {

namespace b3 = game::battle3d;
namespace cb = game::battle3d::combatants;
namespace gd = game::data;

constexpr int32_t kFirstUnit = 1000;

class BattleHud : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(testsupport::StartGameEngine(clock_, true));
    started_ = true;
    SetDisplayMode(800, 600, 32);
    std::memset(&gd::UnitTypeTable, 0, sizeof gd::UnitTypeTable);
    std::memset(&gd::NationTable, 0, sizeof gd::NationTable);
    gd::OrderExecutionState = {};
    gd::OrderExecutionState.battleResult = -1;
    gd::NetworkGame = 0;
    gd::Language = 0;
    gd::ObjectNumberRanges[gd::kRangeUnits] = kFirstUnit;
    for (int32_t i = 0; i < cb::kCombatantRows; ++i) cb::CombatantTable[i] = cb::CombatantRecord{};
    cb::LastCombatantIndex = 67;
    cb::OwnCombatantIndex = -1;
    cb::BattleView = {};
    cb::SetCombatantHooks({});
    for (int32_t k = 0; k < b3::kBattleModules; ++k)
      b3::BattleModuleTable[k] = b3::BattleModuleRow{61 + k, k * 256.0f, (k + 1) * 256.0f, 0.0f, 256.0f, 0.0f};
    for (int32_t p = 0; p < b3::kCapturePoints; ++p) {
      b3::CapturePointTable[p] = b3::CapturePoint{};
      b3::CapturePointTable[p].x = 128.0f + 256.0f * p;
      b3::CapturePointTable[p].z = 128.0f;
    }
    b3::ResetBattleHud();
  }
  void TearDown() override {
    if (started_) engine::core::ShutdownEngine();
    engine::core::ResetEngineForTests();
    platform::SetClock(nullptr);
  }

  int32_t NowSeconds() const { return static_cast<int32_t>(clock_.Now() / 1000); }

  // A combatant of the type at (x, y, z).
  static void Put(int32_t i, int32_t side, int32_t unitType, float x, float y, float z) {
    cb::CombatantRecord& c = cb::CombatantTable[i];
    c.object = kFirstUnit + i;
    c.side = side;
    c.unitType = unitType;
    c.health = 10;
    c.active = 1;
    MakeObjectBox(c.object, 1.0f, 2.0f, 1.0f);
    PositionObject(c.object, x, y, z);
  }
  static gd::UnitTypeRecord& Type(int32_t row, int32_t unitClass, const char* english, const char* german) {
    gd::UnitTypeRecord& t = gd::UnitTypeTable[row];
    t.unitClass = unitClass;
    std::strncpy(t.nameEngl, english, sizeof t.nameEngl);
    std::strncpy(t.name, german, sizeof t.name);
    return t;
  }
  // Image `image` of w x h pixels coloured by `colour(x, y)` (0xAARRGGBB).
  static void MakeImage(int32_t image, int32_t w, int32_t h, const std::function<uint32_t(int32_t, int32_t)>& colour) {
    MakeMemblock(1, 12 + 4 * w * h);
    WriteMemblockDword(1, 0, w);
    WriteMemblockDword(1, 4, h);
    WriteMemblockDword(1, 8, 32);
    for (int32_t y = 0; y < h; ++y)
      for (int32_t x = 0; x < w; ++x) WriteMemblockDword(1, 12 + 4 * (y * w + x), static_cast<int32_t>(colour(x, y)));
    MemblockToImage(1, image);
    DeleteMemblock(1);
  }

  platform::FakeClock clock_{100000};
  bool started_ = false;
};

TEST_F(BattleHud, TwentyMinutesEndTheBattleAtTheNext32FrameCheckWithTheAttackerBeaten) {
  struct Case {
    int32_t passed;
    bool ends;
  };
  const Case cases[] = {{1199, false}, {1200, true}, {5000, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.passed);
    b3::ResetBattleHud();
    cb::BattleView.battleEndRequested = 0;
    gd::OrderExecutionState.battleResult = -1;
    cb::BattleView.startTime = NowSeconds() - c.passed;
    for (int32_t f = 1; f <= 31; ++f) b3::DrawBattleHud();
    EXPECT_EQ(cb::BattleView.battleEndRequested, 0);
    EXPECT_EQ(b3::BattleHudFrameCounter(), 31);
    b3::DrawBattleHud();
    EXPECT_EQ(b3::BattleHudFrameCounter(), 0);
    EXPECT_EQ(cb::BattleView.battleEndRequested, c.ends ? 1 : 0);
    EXPECT_EQ(gd::OrderExecutionState.battleResult, c.ends ? 1 : -1);
  }
}

TEST_F(BattleHud, TheClockReadsMinutesAndSecondsAndChangesEvery32Frames) {
  cb::BattleView.startTime = NowSeconds() - (1200 - 307);
  b3::DrawBattleHud();
  EXPECT_STREQ(b3::BattleClockText(), "Time = 5 : 7");
  clock_.Advance(1000);
  for (int32_t f = 2; f <= 31; ++f) {
    b3::DrawBattleHud();
    ASSERT_STREQ(b3::BattleClockText(), "Time = 5 : 7") << f;
  }
  b3::DrawBattleHud();
  EXPECT_STREQ(b3::BattleClockText(), "Time = 5 : 6");

  gd::Language = 1;
  EXPECT_EQ(b3::BattleClock(), 306);
  EXPECT_STREQ(b3::BattleClockText(), "Zeit = 5 : 6");

  // Whatever the start time, the text keeps to 15 characters.
  for (int32_t start : {INT32_MIN, INT32_MAX, -123456789}) {
    cb::BattleView.startTime = start;
    b3::BattleClock();
    EXPECT_LE(std::strlen(b3::BattleClockText()), 15u) << start;
  }
}

TEST_F(BattleHud, BlipsForTheLivingOnTheFieldButNotForTheLastRowOrAircraftOutside) {
  Type(1, 1, "Rifles", "Schuetzen");
  Type(2, 30, "Fighter", "Jaeger");
  Put(0, 0, 1, 100.0f, 0.0f, 100.0f);   // own
  Put(1, 1, 1, 300.0f, 0.0f, 50.0f);    // enemy
  Put(2, 0, 1, 200.0f, 0.0f, 60.0f);    // dead
  cb::CombatantTable[2].health = 0;
  Put(3, 1, 2, 400.0f, 60.0f, 128.0f);  // aircraft over the field
  Put(4, 1, 2, 3.0f, 60.0f, 128.0f);    // aircraft closer than 5 to the edge
  Put(5, 0, 2, -100.0f, 60.0f, 128.0f); // aircraft beyond the field
  Put(6, 0, 1, 3.0f, 0.0f, 128.0f);     // a soldier at the edge still shows
  Put(67, 0, 1, 500.0f, 0.0f, 100.0f);  // the last row
  cb::OwnCombatantIndex = 0;
  const std::vector<b3::RadarBlip> blips = b3::BattleRadarBlips(800);
  struct Want {
    int32_t combatant, x, y;
    bool own;
  };
  const Want want[] = {{0, 466, 78, true}, {1, 566, 103, false}, {3, 616, 64, false}, {6, 417, 64, true}};
  ASSERT_EQ(blips.size(), std::size(want));
  for (size_t k = 0; k < blips.size(); ++k) {
    SCOPED_TRACE(k);
    EXPECT_EQ(blips[k].combatant, want[k].combatant);
    EXPECT_EQ(blips[k].x, want[k].x);
    EXPECT_EQ(blips[k].y, want[k].y);
    EXPECT_EQ(blips[k].ownSide, want[k].own);
  }

  // A battlefield without width or depth maps nothing.
  int32_t x = 0, y = 0;
  for (int32_t k = 0; k < b3::kBattleModules; ++k) b3::BattleModuleTable[k] = b3::BattleModuleRow{};
  EXPECT_FALSE(b3::RadarPoint(100.0f, 100.0f, 800, x, y));
  EXPECT_TRUE(b3::BattleRadarBlips(800).empty());
  b3::DrawBattleHud();  // draws without a radar
}

TEST_F(BattleHud, TheOwnPanelInBothLanguages) {
  Type(1, 1, "Rifles", "Sch\xFCtzen");
  Put(0, 0, 1, 100.0f, 0.0f, 100.0f);
  EXPECT_TRUE(b3::OwnPanelLines(0).empty());  // no own combatant yet
  cb::OwnCombatantIndex = 0;
  cb::CombatantRecord& c = cb::CombatantTable[0];
  c.health = 27;
  c.ammunition = 12;
  struct Case {
    int32_t reload;
    const char* english;
    const char* german;
  };
  const Case cases[] = {{31, "Weapon ready: 0 s", "Schussbereit: 0 s"},
                        {32, "Weapon ready: 1 s", "Schussbereit: 1 s"},
                        {95, "Weapon ready: 2 s", "Schussbereit: 2 s"},
                        {-40, "Weapon ready: 0 s", "Schussbereit: 0 s"}};
  for (const Case& k : cases) {
    SCOPED_TRACE(k.reload);
    c.reloadCountdown = k.reload;
    EXPECT_EQ(b3::OwnPanelLines(0),
              (std::vector<std::string>{"Rifles", "Health: 27", "Ammunition: 12", k.english}));
    EXPECT_EQ(b3::OwnPanelLines(1),
              (std::vector<std::string>{"Sch\xFCtzen", "St\xE4rke: 27", "Muni: 12", k.german}));
  }
  // A name filling its whole field is cut to the panel's 31 characters.
  std::memset(gd::UnitTypeTable[1].nameEngl, 'N', sizeof gd::UnitTypeTable[1].nameEngl);
  EXPECT_EQ(b3::OwnPanelLines(0)[0], std::string(31, 'N'));
}

TEST_F(BattleHud, KeyHelpInBothLanguagesWithThePauseKeyOnlyOnOneMachine) {
  const std::vector<std::string> english = b3::BattleKeyHelp(0, false);
  ASSERT_EQ(english.size(), 13u);
  EXPECT_EQ(english[0], "[W] = move ahead");
  EXPECT_EQ(english[10], "[RETURN]  = fire");
  EXPECT_EQ(english[11], "[P]  = pause");
  EXPECT_EQ(english[12], "[ESC] = quit");
  const std::vector<std::string> german = b3::BattleKeyHelp(1, false);
  ASSERT_EQ(german.size(), 13u);
  EXPECT_EQ(german[0], "[W] = Vorw\xE4rts");
  EXPECT_EQ(german[5], "[LEERTASTE] = Springen");
  EXPECT_EQ(german[9], "[PFEIL RECHTS] = rechts");
  EXPECT_EQ(german[11], "[P]  = Pause");
  EXPECT_EQ(german[12], "[ESC] = Abbrechen");
  const std::vector<std::string> network = b3::BattleKeyHelp(1, true);
  ASSERT_EQ(network.size(), 12u);
  EXPECT_EQ(network[11], "[ESC] = Abbrechen");
}

TEST_F(BattleHud, TheDebugReadOutCutsLongNamesToItsBuffers) {
  Type(1, 1, "Rifles", "Schuetzen");
  gd::UnitTypeRecord& plane = Type(2, 31, "", "");
  std::memset(plane.nameEngl, 'A', sizeof plane.nameEngl);  // 36 characters, no end byte
  std::memset(plane.name, 'A', sizeof plane.name);
  gd::UnitTypeRecord& tank = Type(3, 21, "", "");
  std::memset(tank.nameEngl, 'T', sizeof tank.nameEngl);
  Put(0, 0, 1, 100.0f, 0.0f, 100.0f);
  Put(1, 1, 2, 200.0f, 50.0f, 120.0f);
  Put(2, 1, 3, 300.0f, 0.0f, 80.0f);
  cb::CombatantTable[2].state = 2;
  cb::CombatantTable[2].health = 44;
  cb::OwnCombatantIndex = 0;
  cb::NearBuildingModel = 7;
  cb::HitObjectModel = -1;
  const std::vector<std::string> lines = b3::BattleDebugLines();
  ASSERT_EQ(lines.size(), 7u);
  // The aircraft: its name cut to 31 characters with the colon dropped.
  EXPECT_EQ(lines[0], std::string(31, 'A') + "200 XK / 120 YK / 50 h /0 \xB0X / 0 \xB0Y / 0 \xB0Z");
  EXPECT_EQ(lines[1], "");
  EXPECT_EQ(lines[2].substr(0, 15), "50 tX / 50 tY =");
  EXPECT_EQ(lines[4], "7 inHouse / -1 colMod");
  // Combatant lines: each piece in a 16-character buffer.
  EXPECT_EQ(lines[5].substr(0, 23), "1= " + std::string(15, 'A') + ", 0 M");
  EXPECT_EQ(lines[6], "2= " + std::string(15, 'T') + ", 2 Mode, 0 Target, X 300/H 0/Z 80, 44 LP");
  b3::DrawBattleDebugInfo();
}

TEST_F(BattleHud, TheRadarResetPlacesTheCapturePointFlags) {
  MakeImage(5, 4, 4, [](int32_t, int32_t) { return 0xFF0000FFu; });
  MakeImage(6, 4, 4, [](int32_t, int32_t) { return 0xFFFF0000u; });
  MakeImage(7, 4, 4, [](int32_t, int32_t) { return 0xFFFFFFFFu; });
  MakeImage(49, 4, 4, [](int32_t, int32_t) { return 0xFF808080u; });
  PlaceSprite(b3::kArrowSprite, 0.0f, 0.0f, 7);
  HideSprite(b3::kArrowSprite);
  gd::NationTable[2].flagImage = 5;
  gd::NationTable[3].flagImage = 6;
  b3::CapturePointTable[0].owner = 2;
  b3::CapturePointTable[1].owner = -1;
  b3::CapturePointTable[2].owner = 3;
  b3::ResetBattleRadar();
  const int32_t images[3] = {5, 49, 6};
  for (int32_t p = 0; p < 3; ++p) {
    SCOPED_TRACE(p);
    const int32_t s = 81 + p;
    ASSERT_TRUE(SpriteExists(s));
    EXPECT_EQ(SpriteX(s), 416 + 64 + 128 * p);
    EXPECT_EQ(SpriteY(s), 64);
    EXPECT_EQ(SpriteImage(s), images[p]);
    EXPECT_EQ(SpriteWidth(s), 15);
    EXPECT_EQ(SpriteHeight(s), 12);
    // Hidden while the loading screen stands; shown when the battle begins.
    EXPECT_FALSE(SpriteVisible(s));
  }
  EXPECT_FALSE(SpriteVisible(b3::kArrowSprite));
  b3::ShowBattleRadar();
  for (int32_t p = 0; p < 3; ++p) EXPECT_TRUE(SpriteVisible(81 + p)) << p;
  EXPECT_TRUE(SpriteVisible(b3::kArrowSprite));
}

// The map's sprites the battle draws with: lent at its start and given back
// as they stood (the compass needle turned, sized and hidden as the map had
// it); a number the map never had is gone after the battle.
TEST_F(BattleHud, LentMapSpritesComeBackAsTheyStood) {
  MakeImage(7, 4, 4, [](int32_t, int32_t) { return 0xFFFFFFFFu; });
  MakeImage(8, 4, 4, [](int32_t, int32_t) { return 0xFF00FF00u; });
  PlaceSprite(b3::kArrowSprite, 720.0f, 550.0f, 7);
  SizeSprite(b3::kArrowSprite, 20, 30);
  RotateSprite(b3::kArrowSprite, 45.0f);
  PlaceSprite(82, 10.0f, 20.0f, 8);  // a map sprite on a capture point's number
  HideSprite(82);
  b3::LendMapSprites();
  // The battle moves, turns and shows them, and makes others.
  PositionSprite(b3::kArrowSprite, 700, 80);
  RotateSprite(b3::kArrowSprite, 200.0f);
  SetSpriteImage(b3::kArrowSprite, 8);
  b3::ResetBattleRadar();
  b3::ShowBattleRadar();
  DeleteSprite(82);
  b3::ReturnMapSprites();
  EXPECT_EQ(SpriteX(b3::kArrowSprite), 720);
  EXPECT_EQ(SpriteY(b3::kArrowSprite), 550);
  EXPECT_EQ(SpriteWidth(b3::kArrowSprite), 20);
  EXPECT_EQ(SpriteHeight(b3::kArrowSprite), 30);
  EXPECT_FLOAT_EQ(SpriteAngle(b3::kArrowSprite), 45.0f);
  EXPECT_EQ(SpriteImage(b3::kArrowSprite), 7);
  EXPECT_TRUE(SpriteVisible(b3::kArrowSprite));
  ASSERT_TRUE(SpriteExists(82));
  EXPECT_EQ(SpriteX(82), 10);
  EXPECT_FALSE(SpriteVisible(82));
  for (int32_t n : {81, 83, 84, 78, 79}) EXPECT_FALSE(SpriteExists(n)) << n;
  // The keepers are gone with the loan: a second battle lends again.
  b3::LendMapSprites();
  PositionSprite(b3::kArrowSprite, 1, 1);
  b3::ReturnMapSprites();
  EXPECT_EQ(SpriteX(b3::kArrowSprite), 720);
}

class BattleHudPicture : public BattleHud {
 protected:
  // A battle five minutes old: three capture points (the middle one
  // contested), an own rifleman with his panel, friends, foes and a fighter.
  std::vector<uint32_t> Draw();
};

std::vector<uint32_t> BattleHudPicture::Draw() {
  // The radar strip: three module textures of field green with darker tracks.
  MakeImage(b3::kRadarImage, 384, 128, [](int32_t x, int32_t y) {
    const uint32_t g = 90 + (x / 128) * 30;
    const bool track = (y / 8 + x / 16) % 5 == 0;
    return 0xFF000000u | ((track ? 60u : 40u) << 16) | ((track ? g - 40 : g) << 8) | 30u;
  });
  // The unit picture and the arrow.
  MakeImage(120, 96, 64, [](int32_t x, int32_t y) { return (x + y) % 8 < 4 ? 0xFF8C7850u : 0xFF504632u; });
  MakeImage(121, 9, 9, [](int32_t x, int32_t y) {
    return (x >= 4 - y / 2 && x <= 4 + y / 2) ? 0xFFFF4040u : 0xFF000000u;
  });
  PlaceSprite(b3::kArrowSprite, 0.0f, 0.0f, 121);
  SetSprite(b3::kArrowSprite, 0, 1);
  MakeImage(5, 15, 12, [](int32_t, int32_t y) { return y < 6 ? 0xFF2040C0u : 0xFFE0E0E0u; });
  MakeImage(6, 15, 12, [](int32_t, int32_t y) { return y < 6 ? 0xFFC02020u : 0xFF202020u; });
  gd::NationTable[2].flagImage = 5;
  gd::NationTable[3].flagImage = 6;
  b3::CapturePointTable[0].owner = 3;
  b3::CapturePointTable[1].owner = 3;
  b3::CapturePointTable[1].countdown = 12;
  b3::CapturePointTable[2].owner = 2;

  gd::UnitTypeRecord& rifles = Type(1, 1, "Rifles", "Sch\xFCtzen");
  rifles.imageNumber = 120;
  Type(2, 30, "Fighter", "Jaeger");
  Put(0, 1, 1, 150.0f, 0.0f, 90.0f);
  RotateObject(kFirstUnit, 0.0f, 90.0f, 0.0f);
  Put(1, 1, 1, 200.0f, 0.0f, 140.0f);
  Put(2, 0, 1, 520.0f, 0.0f, 150.0f);
  Put(3, 0, 1, 600.0f, 0.0f, 60.0f);
  Put(4, 0, 2, 380.0f, 80.0f, 200.0f);
  cb::OwnCombatantIndex = 0;
  cb::CombatantTable[0].health = 31;
  cb::CombatantTable[0].ammunition = 24;
  cb::CombatantTable[0].reloadCountdown = 70;
  cb::BattleView.startTime = NowSeconds() - 300;

  ClearScreen(RGB(70, 80, 95));
  b3::ResetBattleRadar();
  b3::DrawBattleHud();
  engine::sprite::DrawAllSprites();
  platform::Device* device = GetDirect3DDevice();
  if (!device) return {};
  return device->ReadPixels(device->GetBackBuffer());
}

TEST_F(BattleHudPicture, WhatThePlayerSees) {
  const std::vector<uint32_t> pixels = Draw();
  ASSERT_EQ(pixels.size(), 800u * 600u);
  // The own blip is yellow, an enemy's white.
  EXPECT_EQ(pixels[58 * 800 + 516] & 0xFFFFFFu, 0xFFFF00u);
  EXPECT_EQ(pixels[53 * 800 + 676] & 0xFFFFFFu, 0xFFFFFFu);
  // Text edges may round differently on another rasteriser.
  testsupport::CompareWithReference(pixels, 800, 600, "battle_hud", 8, 100);
}

TEST_F(BattleHudPicture, InGermanInANetworkGame) {
  gd::Language = 1;
  gd::NetworkGame = 1;
  const std::vector<uint32_t> pixels = Draw();
  gd::NetworkGame = 0;
  ASSERT_EQ(pixels.size(), 800u * 600u);
  testsupport::CompareWithReference(pixels, 800, 600, "battle_hud_german", 8, 100);
}

// Every text the HUD writes ends inside the screen, the key help's longer
// German lines among them, and the key help stays one column: in both
// languages, on the widest and on the narrowest screen.
TEST_F(BattleHudPicture, EveryTextEndsInsideTheScreen) {
  ASSERT_EQ(Draw().size(), 800u * 600u);
  struct Case {
    int32_t language, width, height;
  };
  const Case cases[] = {{0, 800, 600}, {1, 800, 600}, {0, 640, 480}, {1, 640, 480}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.language) + " at " + std::to_string(c.width));
    SetDisplayMode(c.width, c.height, 32);
    ASSERT_EQ(ScreenWidth(), c.width);
    gd::Language = c.language;
    std::vector<b3::BattleHudText> texts;
    b3::RecordBattleHudTexts(&texts);
    b3::DrawBattleHud();
    b3::RecordBattleHudTexts(nullptr);
    const std::vector<std::string> help = b3::BattleKeyHelp(c.language, false);
    size_t helpLines = 0;
    int32_t column = -1;
    for (const b3::BattleHudText& t : texts) {
      EXPECT_GT(t.width, 0) << t.text;
      EXPECT_GE(t.x, 0) << t.text;
      EXPECT_LE(t.x + t.width, c.width) << t.text;
      if (std::find(help.begin(), help.end(), t.text) == help.end()) continue;
      if (column < 0) column = t.x;
      EXPECT_EQ(t.x, column) << t.text;
      ++helpLines;
    }
    EXPECT_EQ(helpLines, help.size());
  }
}

}  // namespace
