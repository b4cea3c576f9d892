// What the player sees of the HUD, drawn offscreen and compared with
// reference pictures (tolerance 8 per channel, one pixel in 200 may differ:
// text edges may round differently on another rasteriser).
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "engine/commands/camera.h"
#include "engine/commands/display.h"
#include "engine/commands/draw2d.h"
#include "engine/commands/image.h"
#include "engine/commands/memblock.h"
#include "engine/commands/sprite.h"
#include "engine/core/core.h"
#include "game/data/menu_layout.h"
#include "game/data/orders.h"
#include "game/data/tables.h"
#include "game/data/running_game.h"
#include "game/data/selection.h"
#include "game/map/hud/hud.h"
#include "tests/game/map/map_fixture.h"
#include "tests/support/reference_picture.h"

using namespace game::data;
using namespace game::map;

namespace {

class HudReferenceTest : public maptest::MapFixture {
 protected:
  void Start(int32_t w, int32_t h) {
    StartEngine(true, w, h);
    if (IsSkipped()) return;
    LoadScenario();
    LoadInterfaceImages();
    LoadUnitPictures();
    HudServices s;
    s.grabImageCell = &maptest::GrabCell;
    s.frameTime = [] { return 100000; };
    SetHudServices(s);
    HudImagesBuilt = 0;
    BuildMinimap();
    ResetTextStyle();
    // The minimap scales of a 4000 x 4000 map; the camera over its middle.
    MapWidth = MapDepth = 4000;
    const ScreenBoxRecord& image = ScreenBoxTable[ScreenBoxRow("Minimap-Image")];
    HudPosition[0] = 2.0f * MapWidth / image.mapScreen[0];
    HudPosition[1] = 2.0f * MapDepth / image.mapScreen[1];
    MapCameraId = 0;
    PositionCamera(0, 1000.0f, 400.0f, 3000.0f);
    RotateCamera(0, 30.0f, 45.0f, 0.0f);
    Language = 0;
    PlayerNation = 0;
    TurnNation = 0;
    GameState = 1;
    NetworkGame = 0;
    SinglePlayerGame = 1;
    SelectionState.animationState = 0;
    SelectionState.selectedNation = -1;
    PanelItem = -1;
    for (int32_t n = 0; n < kMajorCount; ++n)
      for (int32_t m = 0; m < kMajorCount; ++m) RelationTable[n][m] = 0;
  }
  void TearDown() override {
    SetHudServices({});
    MapFixture::TearDown();
  }
  // The pictures of the scenario's unit types from image 320 on, as the
  // shared images load them.
  void LoadUnitPictures() {
    int32_t next = 320;
    for (UnitTypeRecord& t : UnitTypeTable) {
      if (t.model < 0 || t.model >= kModelCount || std::strlen(ModelTable[t.model].imageFileName) <= 3) continue;
      LoadImageEx((std::string(DataFolder) + "images\\units\\" + ModelTable[t.model].imageFileName + ".bmp").c_str(),
                  next, 1);
      if (ImageExists(next)) t.imageNumber = next++;
    }
  }
  // One frame as the player sees it: the 3D pass, the HUD, the sprites.
  std::vector<uint32_t> DrawFrame() {
    Sync();
    DrawMapHud();
    engine::core::ModuleLinkTable& links = *engine::core::GetModuleLinkTable();
    if (links.sprite.DrawAllSprites) links.sprite.DrawAllSprites();
    return Screenshot();
  }
  // The first stack of the scenario on the map.
  bool ChooseStack() {
    for (int32_t p = 0; p < kProvinceCount; ++p)
      for (int32_t k = 0; k < kSlotCount; ++k)
        if (UnitSlotTable[p][0][k].numbers > 0) {
          PanelClass = 0;
          PanelProvince = p;
          PanelSide = 0;
          PanelItem = k;
          return true;
        }
    return false;
  }
};

TEST_F(HudReferenceTest, TurnStartBox) {
  Start(800, 600);
  if (IsSkipped()) return;
  PhaseCode = 0;
  OrderWindowFlag = 0;
  WindowMode = 0;
  BuildPhaseTitleText();
  DrawFrame();
  testsupport::CompareWithReference(DrawFrame(), 800, 600, "hud_turn_start", 8);
  EXPECT_EQ(WindowMode, 1);
}

TEST_F(HudReferenceTest, InformationBox) {
  Start(800, 600);
  if (IsSkipped()) return;
  PhaseCode = 8;
  BuildPhaseTitleText();
  ShowInfoBox(50, 11, "The limit of units in the province is reached ! A second sentence makes the text wrap.",
              "OK", "");
  testsupport::CompareWithReference(DrawFrame(), 800, 600, "hud_info_box", 8);
  // The box background where the box's corner is.
  EXPECT_EQ(BoxOrigin[0], 200);
  EXPECT_EQ(BoxOrigin[1], 100);
}

TEST_F(HudReferenceTest, UnitPanelWithAStackChosen) {
  Start(800, 600);
  if (IsSkipped()) return;
  PhaseCode = 8;
  OrderWindowFlag = 1;
  BuildPhaseTitleText();
  ASSERT_TRUE(ChooseStack());
  DrawFrame();
  testsupport::CompareWithReference(DrawFrame(), 800, 600, "hud_unit_panel", 8);
}

TEST_F(HudReferenceTest, MovementBoxAtTenTwentyFour) {
  Start(1024, 768);
  if (IsSkipped()) return;
  ASSERT_EQ(ScreenWidth(), 1024);
  PhaseCode = 8;
  OrderWindowFlag = 0;
  WindowMode = 0;
  BuildPhaseTitleText();
  ASSERT_TRUE(ChooseStack());
  DrawFrame();
  testsupport::CompareWithReference(DrawFrame(), 1024, 768, "hud_1024x768", 8);
}

}  // namespace

namespace {

class GermanBoxTest : public HudReferenceTest {};

// The support-offensive box in German, the box with the longest lines: each
// line that is wider than the frame goes on in the next row, inside the
// frame, and the lines after it move down above the button.
TEST_F(GermanBoxTest, SupportOffensiveBoxLinesStayInsideTheFrame) {
  Start(800, 600);
  if (IsSkipped()) return;
  Language = 1;
  for (int32_t n = 0; n < kMajorCount; ++n) {
    NationTable[n].playerControl = n < 4 ? 1 : -1;
    PlayableNationTable[ScenarioIndex][n] = n < 4 ? 1 : 0;
    SideTable[n].member = n < 3 ? 1 : 2;
  }
  RelationTable[0][3] = RelationTable[3][0] = 2;
  RelationTable[0][1] = RelationTable[1][0] = 1;
  NationOrderTable[1].offensives[0].orderNumber = 1;
  MailGame = 0;
  PhaseCode = 2;
  OrderWindowFlag = 0;
  WindowMode = 0;
  BuildPhaseTitleText();
  DrawFrame();
  const std::vector<uint32_t> picture = DrawFrame();
  Language = 0;
  EXPECT_EQ(PhaseCode, 2) << "the box of the support offensive stays open";
  testsupport::CompareWithReference(picture, 800, 600, "hud_support_offensive_german", 8);
}

}  // namespace

namespace {

class CoveredHudTest : public HudReferenceTest {};

// An order window's picture at (200, 10) on an 800 x 600 screen covers the
// HUD's sprites under it for one frame: the research button and the compass
// under the window are hidden, the finish button left of it and the
// all-units button right of it stay; the next frame's HUD shows them again,
// and a sprite that was hidden before stays hidden.
TEST_F(CoveredHudTest, AWindowHidesTheSpritesUnderItForOneFrame) {
  Start(800, 600);
  if (IsSkipped()) return;
  LoadImageEx((std::string(DataFolder) + "menues\\screens\\ResearchBox.BMP").c_str(), 64, 1);
  ASSERT_TRUE(ImageExists(64));
  ASSERT_EQ(ImageWidth(64), 560);
  struct Case {
    const char* what;
    int32_t sprite;
    bool covered;
  };
  const Case cases[] = {{"research button", 34, true}, {"compass", 22, true}, {"finish button", 24, false},
                        {"all-units button", 41, false}};
  HideSprite(35);  // the politics button, hidden by someone else
  CoverHudSprites(64, 200, 10);
  for (const Case& c : cases) {
    ASSERT_EQ(SpriteExists(c.sprite), 1) << c.what;
    EXPECT_EQ(SpriteVisible(c.sprite), c.covered ? 0 : 1) << c.what;
  }
  PhaseCode = 8;
  OrderWindowFlag = 1;
  WindowMode = 0;
  DrawMapHud();
  for (const Case& c : cases) EXPECT_EQ(SpriteVisible(c.sprite), 1) << c.what << " after the window";
  EXPECT_EQ(SpriteVisible(35), 0) << "hidden before the window, hidden after it";
}

}  // namespace

namespace {

class BattleBoxPictureTest : public HudReferenceTest {
 protected:
  void SetUpBattle() {
    maptest::SetUpHumanLandBattle();
  }
  // Image `image` of 120 x 90 pixels of one colour, standing in for a nation's picture.
  static void SolidPicture(int32_t image, uint32_t colour) {
    constexpr int32_t w = 120, h = 90;
    MakeMemblock(1, 12 + 4 * w * h);
    WriteMemblockDword(1, 0, w);
    WriteMemblockDword(1, 4, h);
    WriteMemblockDword(1, 8, 32);
    for (int32_t i = 0; i < w * h; ++i) WriteMemblockDword(1, 12 + 4 * i, static_cast<int32_t>(colour));
    MemblockToImage(1, image);
    DeleteMemblock(1);
  }
};

// Both pictures of each battle box lie whole inside the box's inner field
// (the sand inside the frame line, 10 px in from the sides and 36 px from the
// top), and nothing the box draws after them covers them.
TEST_F(BattleBoxPictureTest, EveryPictureLiesInsideTheFrame) {
  Start(800, 600);
  if (IsSkipped()) return;
  SetUpBattle();
  struct Case {
    const char* what;
    int32_t windowMode;
    void (*draw)();
  };
  const Case cases[] = {{"land", 10001, &DrawLandBattleBox},
                        {"sea", 10002, &DrawSeaBattleBox},
                        {"air", 10003, &DrawAirBattleBox}};
  const uint32_t colours[2] = {0xFF00FFu, 0x00FFFFu};  // attacker's, defender's
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SolidPicture(100, 0xFF000000u | colours[0]);
    SolidPicture(101, 0xFF000000u | colours[1]);
    WindowMode = c.windowMode;
    ClearScreen(0);
    c.draw();
    const std::vector<uint32_t> pixels = Screenshot();
    ASSERT_EQ(pixels.size(), 800u * 600u);
    const int32_t left = BoxOrigin[0] + 10, top = BoxOrigin[1] + 36, right = BoxOrigin[0] + 390,
                  bottom = BoxOrigin[1] + 390;
    for (uint32_t colour : colours) {
      int32_t inside = 0, outside = 0;
      for (int32_t y = 0; y < 600; ++y)
        for (int32_t x = 0; x < 800; ++x) {
          if ((pixels[y * 800 + x] & 0xFFFFFFu) != colour) continue;
          (x >= left && x < right && y >= top && y < bottom ? inside : outside) += 1;
        }
      EXPECT_EQ(outside, 0) << std::hex << colour;
      EXPECT_EQ(inside, 120 * 90) << std::hex << colour;
    }
    DeleteImage(100);
    DeleteImage(101);
  }
}

// The land battle box in German with the first-person battle offered, its
// nations' pictures as the game loads them.
TEST_F(BattleBoxPictureTest, LandBattleBoxInGerman) {
  Start(800, 600);
  if (IsSkipped()) return;
  SetUpBattle();
  Language = 1;
  WindowMode = 10001;
  ClearScreen(0);
  DrawLandBattleBox();
  const std::vector<uint32_t> picture = Screenshot();
  Language = 0;
  testsupport::CompareWithReference(picture, 800, 600, "hud_land_battle_box_german", 8);
}

// Every button of every centre box stands inside the box's inner frame (the
// frame line 10 px in from the sides and the bottom stays whole), its label
// inside it, and a click on the label's middle, where the player sees the
// button, chooses that button in the layout the box's clicks are read from.
// In both languages.
TEST_F(BattleBoxPictureTest, EveryBoxButtonStandsInsideTheFrameAndTakesItsClick) {
  Start(800, 600);
  if (IsSkipped()) return;
  std::vector<HudText> texts;
  RecordHudTexts(&texts);
  auto info = [](const char* one, const char* two) {
    return [one, two] {
      std::strcpy(InfoBoxText.title, "INFORMATION");
      for (auto& line : InfoBoxText.lines) line[0] = '\0';
      std::strcpy(InfoBoxText.lines[0], "End game without saving ?");
      InfoBoxText.image = 0;
      std::strcpy(InfoBoxText.buttonOne, one);
      std::strcpy(InfoBoxText.buttonTwo, two);
      DrawInfoBox();
    };
  };
  struct Case {
    const char* what;
    int32_t firstPersonOff;  // FirstPersonBattles
    std::function<void()> draw;
    CentreBoxButtons (*clicks)();
    int32_t buttons;
  };
  const Case cases[] = {
      {"land, first person offered", 0, &DrawLandBattleBox, &BattleBoxButtons, 2},
      {"land", 1, &DrawLandBattleBox, &BattleBoxButtons, 1},
      {"sea", 0, &DrawSeaBattleBox, &BattleBoxButtons, 1},
      {"air", 0, &DrawAirBattleBox, &BattleBoxButtons, 1},
      {"phase end", 1, &DrawEndPhaseBox, &EndPhaseBoxButtons, 2},
      {"information, one button", 1, info("OK", ""), &InfoBoxButtons, 1},
      {"information, two buttons", 1, info("OK", "Abbrechen"), &InfoBoxButtons, 2},
  };
  for (int32_t language : {0, 1}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.what) + (language == 1 ? ", German" : ", English"));
      Language = language;
      maptest::SetUpHumanLandBattle();
      FirstPersonBattles = c.firstPersonOff;
      ClearScreen(0);
      texts.clear();
      c.draw();
      const std::vector<uint32_t> pixels = Screenshot();
      ASSERT_EQ(pixels.size(), 800u * 600u);
      const int32_t bx = BoxOrigin[0], by = BoxOrigin[1];
      auto at = [&](int32_t x, int32_t y) { return pixels[static_cast<size_t>(y) * 800 + x] & 0xFFFFFFu; };
      // The frame line round the inner field: its bottom, and its sides below the pictures.
      const uint32_t line = at(bx + 10, by + 389);
      int32_t broken = 0;
      for (int32_t x = bx + 10; x <= bx + 389; ++x) broken += at(x, by + 389) != line;
      for (int32_t y = by + 250; y <= by + 389; ++y) broken += (at(bx + 10, y) != line) + (at(bx + 389, y) != line);
      EXPECT_EQ(broken, 0);
      // The buttons' pictures inside the field, their labels on them.
      const CentreBoxButtons b = c.clicks();
      struct Button {
        int32_t left, top, image;
      };
      std::vector<Button> drawn;
      if (b.firstX >= 0) drawn.push_back({b.firstX, b.rowY, 19});
      if (b.secondX >= 0) drawn.push_back({b.secondX, b.rowY + 35, 17});
      if (b.thirdX >= 0) drawn.push_back({b.thirdX, b.rowY + 35, 17});
      ASSERT_EQ(static_cast<int32_t>(drawn.size()), c.buttons);
      std::vector<HudText> labels;
      for (const HudText& t : texts)
        if (t.y > by + 300) labels.push_back(t);
      ASSERT_EQ(labels.size(), drawn.size());
      for (size_t i = 0; i < drawn.size(); ++i) {
        SCOPED_TRACE(labels[i].text);
        const Button& d = drawn[i];
        const int32_t w = ImageWidth(d.image), h = ImageHeight(d.image);
        EXPECT_GT(d.left, 10);
        EXPECT_LT(d.left + w - 1, 389);
        EXPECT_GT(d.top, 36);
        EXPECT_LT(d.top + h - 1, 389);
        const HudText& label = labels[i];
        EXPECT_GE(label.x - label.width / 2, bx + d.left);
        EXPECT_LE(label.x + label.width / 2, bx + d.left + w);
        EXPECT_GE(label.y, by + d.top);
        EXPECT_LE(label.y + 12, by + d.top + h);
        const int32_t chosen = CentreBoxButtonAt(b, label.x - bx, label.y + 6 - by);
        EXPECT_EQ(chosen, &d == &drawn[0] ? 1 : 2);
        if (c.clicks == &BattleBoxButtons) {
          EXPECT_EQ(BattleBoxButtonAt(label.x, label.y + 6), chosen);
        }
      }
    }
  }
  RecordHudTexts(nullptr);
  Language = 0;
  FirstPersonBattles = 1;
}

}  // namespace
