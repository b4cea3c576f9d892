// The loading screen and the title card: the wrap of the description, the
// photograph count, the rule that a series shows one unit, and both
// pictures against their references.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>

#include "engine/commands/camera.h"
#include "engine/commands/core.h"
#include "engine/commands/display.h"
#include "engine/commands/draw2d.h"
#include "engine/commands/image.h"
#include "engine/commands/sprite.h"
#include "engine/commands/text.h"
#include "flow_test_support.h"
#include "game/data/globals.h"
#include "game/data/tables.h"
#include "game/flow/flow.h"
#include "game/flow/loading_screen.h"
#include "game/flow/strategic_frame.h"
#include "platform/device.h"
#include "platform/fs.h"
#include "tests/game/data/data_test_support.h"
#include "tests/support/reference_picture.h"

using namespace game::data;
using namespace game::flow;

namespace {

std::string Wrapped(const std::string& text, int line) {
  char lines[kDescriptionLines][kDescriptionLineSize];
  WrapDescription(text.c_str(), lines);
  return lines[line];
}

TEST(WrapDescription, BreaksPastColumnEighty) {
  const std::string a80(80, 'a');
  struct Case {
    std::string text;
    std::string first, second;
  };
  const Case cases[] = {
      {a80, a80, ""},                                           // exactly 80: one line
      {a80 + " next", a80, " next"},                            // a blank at column 81 begins the next line
      {a80 + "bc def", a80 + "bc", " def"},                     // past 80 the next blank breaks
      {a80 + "x-yz", a80 + "x-", "yz"},                         // a "-" after column 80: the next character
      {std::string(79, 'a') + "-bc", std::string(79, 'a') + "-bc", ""},  // a "-" at column 80 arms nothing
      {std::string(120, 'b'), std::string(99, 'b'), std::string(21, 'b')},  // column 100 breaks at last
      {"", "", ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Wrapped(c.text, 0), c.first) << c.text;
    EXPECT_EQ(Wrapped(c.text, 1), c.second) << c.text;
  }
}

TEST(WrapDescription, KeepsFourLinesAndAtMost511Characters) {
  std::string text;
  for (int i = 0; i < 6; ++i) text += std::string(80, static_cast<char>('a' + i)) + " ";
  EXPECT_EQ(Wrapped(text, 3), " " + std::string(80, 'd'));
  const std::string longWord(600, 'z');
  size_t total = 0;
  for (int i = 0; i < kDescriptionLines; ++i) total += Wrapped(longWord, i).size();
  EXPECT_EQ(total, 99u * 4u);  // four forced breaks, the rest dropped
  const std::string many(700, ' ');
  total = 0;
  for (int i = 0; i < kDescriptionLines; ++i) total += Wrapped(many, i).size();
  EXPECT_LE(total, 511u);
}

TEST(ShortFloatText, ShortestFormCutToFiveCharacters) {
  EXPECT_EQ(ShortFloatText(1.5f), "1.5");
  EXPECT_EQ(ShortFloatText(0.1f), "0.1");
  EXPECT_EQ(ShortFloatText(2.0f), "2");
  EXPECT_EQ(ShortFloatText(1.23456f), "1.234");
}

class LoadingScreenTest : public flowtest::FlowFixture {
 protected:
  void SetUp() override {
    FlowFixture::SetUp();
    std::filesystem::remove_all(platform::fs::OverlayFolder() + "/files");
    LoadSampleData();
    MapEntries m;
    m.colour = [](int32_t index) {
      const uint32_t colours[] = {RGB(0, 0, 0), RGB(0, 0, 90), RGB(160, 0, 0), RGB(0, 120, 0)};
      return colours[index & 3];
    };
    SetMapEntries(m);
  }
  void PhotoCount(const std::string& text) {
    datatest::WriteGameFile("Valtoria\\menues\\colorphotos\\noPhotos.txt", text + "\r\n");
  }
};

TEST_F(LoadingScreenTest, ThePhotographCountIsCheckedAndTheScreenEnds) {
  struct Case {
    std::string text;
    int32_t count;
    bool reported;
  };
  const Case cases[] = {{"1", 1, false}, {"0", 2, true}, {"-3", 2, true}, {"5000", 2, true},
                        {"1000", 1000, false}, {"12", 12, false}, {"many", 2, true}};
  for (const Case& c : cases) {
    PhotoCount(c.text);
    datatest::ErrorCapture capture;
    EXPECT_EQ(ReadPhotoCount(), c.count) << c.text;
    EXPECT_EQ(!capture.errors().empty(), c.reported) << c.text;
    ShowLoadingScreen(1, 0);  // ends, with a photograph name of three digits
    EXPECT_GE(LoadingPhotoA(), 0);
    EXPECT_LT(LoadingPhotoA(), c.count) << c.text;
    if (c.count == 1) {
      EXPECT_EQ(LoadingPhotoB(), -1);
      EXPECT_EQ(SpriteExists(kPhotoImageB), 0);
    } else {
      EXPECT_NE(LoadingPhotoB(), LoadingPhotoA());
      EXPECT_LT(LoadingPhotoB(), c.count);
    }
  }
}

TEST_F(LoadingScreenTest, NoPhotographFileMeansTwo) {
  EXPECT_EQ(ReadPhotoCount(), 2);
  SeedRandom(3);
  ShowLoadingScreen(0, 0);
  EXPECT_EQ(LoadingPhotoA() + LoadingPhotoB(), 1);  // photographs 000 and 001
  EXPECT_EQ(ImageExists(kPhotoImageA), 1);
  EXPECT_EQ(ImageExists(kPhotoImageB), 1);
  ShowLoadingScreen(1, 0);
  EXPECT_EQ(ImageExists(kPhotoImageA), 0);
  EXPECT_EQ(SpriteExists(kPhotoImageB), 0);
  EXPECT_EQ(ImageExists(kLoadingUnitImage), 0);
}

// A series left up (a load, the turn's hand-over, the execution's start)
// ends with the next frame of the map or a menu: its tilted photographs do
// not stay over the HUD.
TEST_F(LoadingScreenTest, ASeriesLeftUpEndsWithTheNextStrategicFrame) {
  for (int32_t frontEnd : {0, 1}) {
    SCOPED_TRACE(frontEnd);
    SeedRandom(3);
    ShowLoadingScreen(0, 0);
    ASSERT_TRUE(LoadingScreenUp());
    ASSERT_EQ(SpriteExists(kPhotoImageA), 1);
    FrontEndState = frontEnd;
    RunStrategicFrame();
    EXPECT_FALSE(LoadingScreenUp());
    for (int32_t n : {kPhotoImageA, kPhotoImageB}) {
      EXPECT_EQ(SpriteExists(n), 0) << n;
      EXPECT_EQ(ImageExists(n), 0) << n;
    }
    EXPECT_EQ(ImageExists(kLoadingUnitImage), 0);
  }
  FrontEndState = 0;
  EndLoadingScreen();  // none up: nothing
  EXPECT_FALSE(LoadingScreenUp());
}

TEST_F(LoadingScreenTest, WithoutAnyUnitThatCostsPPNoUnitIsShown) {
  for (UnitTypeRecord& t : UnitTypeTable) t.CostsPP = 0;
  ShowLoadingScreen(1, 0);
  EXPECT_EQ(LoadingUnitType(), -1);
  EXPECT_STREQ(LoadingDescriptionLine(0), "");
  EXPECT_EQ(syncs, 1);
}

TEST_F(LoadingScreenTest, AModelOutsideTheTableLoadsNoPicture) {
  for (UnitTypeRecord& t : UnitTypeTable) {
    t.CostsPP = 1;
    t.modelWeapon = 0;
    t.model = 200;
  }
  datatest::ErrorCapture capture;
  ShowLoadingScreen(0, 0);
  EXPECT_GE(LoadingUnitType(), 0);
  EXPECT_EQ(ImageExists(kLoadingUnitImage), 0);
  EXPECT_TRUE(capture.Mentions("model"));
  ShowLoadingScreen(1, 0);
}

TEST_F(LoadingScreenTest, ASeriesKeepsItsUnitWithoutDrawsOrReads) {
  std::string file;
  for (int i = 0; i < 250; ++i) file += "unit " + std::to_string(i) + "\r\n";
  datatest::WriteGameFile("Valtoria\\images\\units-large\\units-eng.txt", file);
  for (int i = 0; i < 250; ++i) UnitTypeTable[i].CostsPP = 1;
  PhotoCount("50");
  // The draws of a first screen, and the value the generator gives after them.
  SeedRandom(11);
  ShowLoadingScreen(1, 0);
  const int32_t unit = LoadingUnitType();
  const int32_t a = LoadingPhotoA(), b = LoadingPhotoB();
  const int32_t afterFirst = RandomInteger(32767);
  EXPECT_EQ(std::string(LoadingDescriptionLine(0)), "unit " + std::to_string(unit));

  // The same first screen, then a second one of the series on changed files.
  SeedRandom(11);
  ShowLoadingScreen(0, 0);
  datatest::WriteGameFile("Valtoria\\images\\units-large\\units-eng.txt", "other\r\n");
  PhotoCount("1");
  ShowLoadingScreen(0, 0);
  EXPECT_EQ(LoadingUnitType(), unit);
  EXPECT_EQ(LoadingPhotoA(), a);
  EXPECT_EQ(LoadingPhotoB(), b);
  EXPECT_EQ(std::string(LoadingDescriptionLine(0)), "unit " + std::to_string(unit));
  EXPECT_EQ(RandomInteger(32767), afterFirst);  // the second screen drew nothing
  EXPECT_EQ(syncs, 3);

  // The release ends the series: the next screen reads the files again.
  ShowLoadingScreen(1, 0);
  ShowLoadingScreen(0, 0);
  EXPECT_STREQ(LoadingDescriptionLine(0), "other");
  EXPECT_EQ(LoadingPhotoB(), -1);
  ShowLoadingScreen(1, 0);
}

// ---- Pictures ----------------------------------------------------------------

class FlowPictureTest : public LoadingScreenTest {
 protected:
  void SetUp() override {
    StartEngine(true);
    if (!started) return;
    std::filesystem::remove_all(platform::fs::OverlayFolder() + "/files");
    LoadSampleData();
    MapEntries m;
    m.colour = [](int32_t index) {
      const uint32_t colours[] = {RGB(0, 0, 0), RGB(0, 0, 90), RGB(160, 0, 0), RGB(0, 120, 0)};
      return colours[index & 3];
    };
    SetMapEntries(m);
    EngineEntries e = Engine();
    e.sync = [this] {
      ++syncs;
      Sync();
    };
    SetEngineEntries(e);
    AutoCamOff();
    BackdropOff(0);
  }
  std::vector<uint32_t> Screen() {
    platform::Device* d = GetDirect3DDevice();
    return d->ReadPixels(d->GetBackBuffer());
  }
};

TEST_F(FlowPictureTest, TitleCard) {
  SetDisplayMode(800, 600, 32);
  ClearScreen(RGB(20, 20, 20));
  DrawTitleCard();
  Sync();
  testsupport::CompareWithReference(Screen(), 800, 600, "flow_title_card", 8);
  Language = 1;
  EXPECT_STREQ(TitleCardLine(), "3D-STRATEGIESPIEL");
  EXPECT_STRNE(TitleCardSubtitle(), "");
}

TEST_F(FlowPictureTest, LoadingScreen) {
  SetDisplayMode(1024, 768, 32);
  SetTextFont("Arial");  // the start-up's font
  SeedRandom(5);
  ShowLoadingScreen(0, 0);
  ASSERT_GE(LoadingUnitType(), 0);
  EXPECT_EQ(ImageExists(kLoadingUnitImage), 1);
  testsupport::CompareWithReference(Screen(), 1024, 768, "flow_loading_screen", 8);
  ShowLoadingScreen(1, 0);
}

}  // namespace
