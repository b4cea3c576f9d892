// The loading screen and the title card: the wrap of the description, the
// photograph count, the rule that a series shows one unit, and both
// pictures against their references.
#include <gtest/gtest.h>

#include <cstdio>

#include <cmath>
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
#include "game/map/frontend/colour_table.h"
#include "platform/device.h"
#include "platform/fs.h"
#include "platform/skipped_frames.h"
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

// A series begun in frames nobody looks at makes its picks (and the draws of
// the random numbers) at once, and loads its pictures with its first drawn
// screen: they are then what a series drawn from the start shows.
TEST_F(LoadingScreenTest, ASeriesNobodySeesLoadsItsPicturesWithItsFirstDrawnScreen) {
  // No photograph count: photographs 000 and 001, both shipped.
  struct Shown {
    int32_t unit, photoA, photoB;
    int32_t images[3];
    int32_t sprites[2];
    bool operator==(const Shown&) const = default;
  };
  const auto shown = [] {
    return Shown{LoadingUnitType(),
                 LoadingPhotoA(),
                 LoadingPhotoB(),
                 {ImageExists(kLoadingUnitImage), ImageExists(kPhotoImageA), ImageExists(kPhotoImageB)},
                 {SpriteExists(kPhotoImageA), SpriteExists(kPhotoImageB)}};
  };
  SeedRandom(5);
  ShowLoadingScreen(0, 0);
  const Shown drawn = shown();
  const int32_t nextDrawn = RandomInteger(32767);
  EXPECT_EQ(drawn.images[1] + drawn.images[2], 2);
  EXPECT_EQ(drawn.sprites[0] + drawn.sprites[1], 2);
  EndLoadingScreen();

  SeedRandom(5);
  ASSERT_TRUE(platform::SetDrawingSkipped(GetDirect3DDevice(), true));
  ShowLoadingScreen(0, 0);
  ShowLoadingScreen(0, 0);
  const Shown unseen = shown();
  EXPECT_EQ(RandomInteger(32767), nextDrawn);
  EXPECT_EQ((Shown{drawn.unit, drawn.photoA, drawn.photoB, {0, 0, 0}, {0, 0}}), unseen);
  platform::SetDrawingSkipped(GetDirect3DDevice(), false);
  ShowLoadingScreen(0, 0);
  EXPECT_EQ(shown(), drawn);
  ShowLoadingScreen(1, 0);
  EXPECT_FALSE(LoadingScreenUp());
  EXPECT_EQ((Shown{drawn.unit, drawn.photoA, drawn.photoB, {0, 0, 0}, {0, 0}}), shown());

  // Ended unseen, the series never loads them.
  ASSERT_TRUE(platform::SetDrawingSkipped(GetDirect3DDevice(), true));
  ShowLoadingScreen(1, 0);
  platform::SetDrawingSkipped(GetDirect3DDevice(), false);
  EXPECT_EQ(ImageExists(kPhotoImageA), 0);
  EXPECT_EQ(ImageExists(kLoadingUnitImage), 0);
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

// The window sizes the options screen offers (every standard mode of at
// least 800 x 600).
constexpr int32_t kOfferedSizes[][2] = {{800, 600},   {1024, 768},  {1280, 720},  {1280, 1024},
                                        {1366, 768},  {1600, 900},  {1920, 1080}};

constexpr int32_t kFlagImage = 150;

bool Inside(const LoadingBox& inner, const LoadingBox& outer) {
  return inner.left >= outer.left && inner.top >= outer.top && inner.right <= outer.right &&
         inner.bottom <= outer.bottom;
}
bool Meet(const LoadingBox& a, const LoadingBox& b) {
  return !a.Empty() && !b.Empty() && a.left < b.right && b.left < a.right && a.top < b.bottom && b.top < a.bottom;
}

// At every offered size, in both languages and for units with long names and
// long descriptions, each element lies in the window and in the panel, and no
// two elements cover each other.
TEST_F(FlowPictureTest, TheLoadingScreenFitsEveryOfferedWindow) {
  if (!started) GTEST_FAIL() << "the engine did not start";
  // A description of full lines of wide letters, and names of the whole field.
  std::string longText;
  while (longText.size() < 520) longText += "Heavy ARMOUR with a LONG GUN; SLOW over MUD. ";
  struct Unit {
    int32_t seed;
    bool longTexts;  // the widest name and a description of full lines
  };
  for (const Unit& unit : {Unit{5, false}, Unit{9, true}}) {
    for (int32_t language : {0, 1}) {
      Language = language;
      for (const auto& size : kOfferedSizes) {
        SCOPED_TRACE(std::to_string(size[0]) + " x " + std::to_string(size[1]) + " language " +
                     std::to_string(language) + " seed " + std::to_string(unit.seed));
        SetDisplayMode(size[0], size[1], 32);
        SetTextFont("Arial");  // the start-up's font
        SeedRandom(unit.seed);
        if (unit.longTexts) {
          std::string file;
          for (int i = 0; i < 250; ++i) file += longText + "\r\n";
          datatest::WriteGameFile("Valtoria\\images\\units-large\\units-eng.txt", file);
          datatest::WriteGameFile("Valtoria\\images\\units-large\\units-ger.txt", file);
          for (UnitTypeRecord& t : UnitTypeTable) {
            std::snprintf(t.nameEngl, sizeof t.nameEngl, "%s", "Heavy Tank Destroyer Battalion 1");
            std::snprintf(t.name, sizeof t.name, "%s", "Schwere Panzerjaeger-Abteilung 1");
          }
        }
        // Every nation's flag: a cell of the flag sheet's size.
        ClearScreen(RGB(0, 90, 0));
        GetImage(kFlagImage, 0, 0, 48, 48, 1);
        for (NationRecord& n : NationTable) n.flagImage = kFlagImage;
        for (UnitTypeRecord& t : UnitTypeTable) t.nation = 1;
        ShowLoadingScreen(0, 0);
        ASSERT_GE(LoadingUnitType(), 0);
        const LoadingLayout l = LayOutLoadingScreen(size[0], size[1]);
        const LoadingBox window{0, 0, size[0], size[1]};
        EXPECT_TRUE(Inside(l.panel, window));
        struct Element {
          const char* name;
          LoadingBox box;
        };
        const Element elements[] = {{"picture", l.picture},         {"heading", l.heading},   {"flag", l.flag},
                              {"labels", l.labels},           {"values", l.values},     {"description", l.description},
                              {"loading line", l.loading},    {"photograph A", l.photos[0].box},
                              {"photograph B", l.photos[1].box}};
        for (const Element& p : elements) {
          EXPECT_FALSE(p.box.Empty()) << p.name;
          EXPECT_TRUE(Inside(p.box, window)) << p.name;
          // Below the panel's own size the photographs also stay on it.
          if (l.scale < 1.0f || std::string(p.name).find("photo") == std::string::npos) {
            EXPECT_TRUE(Inside(p.box, l.panel)) << p.name;
          }
        }
        for (size_t a = 0; a < std::size(elements); ++a)
          for (size_t b = a + 1; b < std::size(elements); ++b)
            EXPECT_FALSE(Meet(elements[a].box, elements[b].box)) << elements[a].name << " and " << elements[b].name;
        // The text of the smallest window stays readable.
        EXPECT_GE(l.textSize, 12);
        // The drawn photographs are where the layout puts them.
        EXPECT_EQ(SpriteX(kPhotoImageA), l.photos[0].x);
        EXPECT_EQ(SpriteY(kPhotoImageB), l.photos[1].y);
        EXPECT_EQ(SpriteWidth(kPhotoImageB), l.photos[1].width);
        ShowLoadingScreen(1, 0);
      }
    }
  }
  Language = 0;
}

// A window as large as the panel keeps its first-sized places.
TEST_F(FlowPictureTest, ALargeWindowKeepsThePanelPlaces) {
  if (!started) GTEST_FAIL() << "the engine did not start";
  SetTextFont("Arial");
  SetDisplayMode(1280, 1024, 32);
  SeedRandom(5);
  ShowLoadingScreen(0, 0);
  const LoadingLayout l = LayOutLoadingScreen(1280, 1024);
  EXPECT_EQ(l.scale, 1.0f);
  EXPECT_EQ(l.panel.left, 140);
  EXPECT_EQ(l.panel.top, 132);
  EXPECT_EQ(l.panel.right, 1140);
  EXPECT_EQ(l.panel.bottom, 892);
  EXPECT_EQ(l.picture.left, 160);
  EXPECT_EQ(l.picture.top, 152);
  EXPECT_EQ(l.columnTop, 152);
  EXPECT_EQ(l.descriptionX, 180);
  EXPECT_EQ(l.descriptionY, 652);
  EXPECT_EQ(l.loadingY, 762);
  EXPECT_EQ(l.textSize, 16);
  EXPECT_EQ(l.rowStep, 15);
  // The tilted photographs over the panel's lower corners, at their own size.
  EXPECT_EQ(l.photos[0].x, 100);
  EXPECT_EQ(l.photos[0].y, 762);
  EXPECT_EQ(l.photos[1].x, 880);
  EXPECT_EQ(l.photos[1].y, 692);
  EXPECT_EQ(l.photos[0].width, ImageWidth(kPhotoImageA));
  ShowLoadingScreen(1, 0);
}

// The texts are drawn in dark colours of the colour table that stand out on
// the pale panel (white on it could not be read).
TEST(LoadingScreenColours, TextInksContrastWithThePanel) {
  game::map::InitColourTable();
  auto luminance = [](uint32_t c) {
    auto channel = [](uint32_t v) {
      const double x = v / 255.0;
      return x <= 0.03928 ? x / 12.92 : std::pow((x + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * channel((c >> 16) & 255) + 0.7152 * channel((c >> 8) & 255) + 0.0722 * channel(c & 255);
  };
  const double panel = luminance(kLoadingPanelColour);
  for (int32_t ink : {kLoadingDataInk, kLoadingLineInk}) {
    const double contrast = (panel + 0.05) / (luminance(game::map::ColourTable[ink]) + 0.05);
    EXPECT_GE(contrast, 4.5) << "colour table row " << ink;
  }
}

TEST_F(FlowPictureTest, LoadingScreen) {
  struct Case {
    int32_t width, height, language;
    const char* reference;
  };
  const Case cases[] = {{1024, 768, 0, "flow_loading_screen"},
                        {1024, 768, 1, "flow_loading_screen_de"},
                        {800, 600, 0, "flow_loading_screen_800"},
                        {800, 600, 1, "flow_loading_screen_800_de"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.reference);
    Language = c.language;
    SetDisplayMode(c.width, c.height, 32);
    SetTextFont("Arial");  // the start-up's font
    SeedRandom(5);
    ShowLoadingScreen(0, 0);
    ASSERT_GE(LoadingUnitType(), 0);
    EXPECT_EQ(ImageExists(kLoadingUnitImage), 1);
    testsupport::CompareWithReference(Screen(), c.width, c.height, c.reference, 8);
    ShowLoadingScreen(1, 0);
  }
  Language = 0;
}

}  // namespace
