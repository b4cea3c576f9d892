// The information box (wrapping, window mode, layout, labels), the centre
// box's buttons and the blocking status box.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "engine/commands/image.h"
#include "engine/commands/input.h"
#include "engine/commands/sound.h"
#include "game/map/hud/hud.h"
#include "tests/game/map/map_fixture.h"

using namespace game::data;
using namespace game::map;

namespace {

using Lines = char[kInfoLineCount][kInfoLineSize];

std::string Repeat(char c, size_t n) { return std::string(n, c); }

// WrapInfoText is checked on both sides of each limit. In a44 the blank sits in column 44, too
// early to break, so the line fills to 60 characters and 14 b's go on. In a45 the blank is one
// column later: the first line closes with 45 characters, its blank included, and all 30 b's move
// down.
TEST(InfoBoxWrap, LinesByWidthAndBlanks) {
  // Columns count from 1; a line closes at column 60, or after a blank in column 45 or later.
  const std::string a44 = Repeat('a', 43) + " " + Repeat('b', 30);  // blank in column 44
  const std::string a45 = Repeat('a', 44) + " " + Repeat('b', 30);  // blank in column 45
  struct Case {
    const char* what;
    std::string text;
    std::vector<std::string> lines;
  };
  const std::vector<Case> cases = {
      {"60 characters stay in one line", Repeat('x', 60), {Repeat('x', 60)}},
      {"61 without blanks make 60 and 1", Repeat('x', 61), {Repeat('x', 60), "x"}},
      {"a blank in column 44 does not end the line", a44, {a44.substr(0, 60), a44.substr(60)}},
      {"a blank in column 45 ends it and stays", a45, {a45.substr(0, 45), a45.substr(45)}},
      {"short text", "The limit of units in the province is reached !",
       {"The limit of units in the province is reached !"}},
      {"empty", "", {}},
  };
  for (const Case& c : cases) {
    Lines lines;
    // Filled with 'z' and no terminator, so a row that WrapInfoText leaves unwritten cannot pass
    // for an empty one.
    std::memset(lines, 'z', sizeof lines);
    WrapInfoText(c.text.c_str(), lines);
    for (int i = 0; i < kInfoLineCount; ++i) {
      // Rows after the expected ones must come back as empty strings; the empty text therefore has
      // to clear the whole array.
      const std::string want = i < static_cast<int>(c.lines.size()) ? c.lines[i] : "";
      EXPECT_EQ(std::string(lines[i]), want) << c.what << ", line " << i + 1;
    }
  }
}

TEST(InfoBoxWrap, TextPastTwelveLinesIsCut) {
  std::string text;
  // 13 runs of 60 letters without a blank fill one row each, 780 characters in all. The run of 'm'
  // finds no row left, and the last row must still hold its own letter alone.
  for (int i = 0; i < 13; ++i) text += Repeat(static_cast<char>('a' + i), 60);
  Lines lines;
  WrapInfoText(text.c_str(), lines);
  for (int i = 0; i < kInfoLineCount; ++i) EXPECT_EQ(std::string(lines[i]), Repeat(static_cast<char>('a' + i), 60));
}

TEST(CentreBox, ButtonRowsByLabels) {
  struct Case {
    const char* one;
    const char* two;
    const char* three;
    CentreBoxButtons want;
  };
  // The expected values are rowY, firstX, secondX and thirdX, with -1 for a button that is not
  // there. A second label lifts the first row from 350 to 325 to make room beneath it; a third
  // splits the lower row into 25 and 225, while the first button keeps its place.
  const Case cases[] = {
      {"OK", "", "", {350, 125, -1, -1}},
      {"OK", "Cancel", "", {325, 125, 125, -1}},
      {"OK", "Cancel", "Help", {325, 125, 225, 25}},
      {"X", "Y", "", {350, -1, -1, -1}},  // one character is no button
      {"", "", "", {350, -1, -1, -1}},
  };
  for (const Case& c : cases) {
    const CentreBoxButtons got = CentreBoxButtonLayout(c.one, c.two, c.three);
    EXPECT_EQ(got.rowY, c.want.rowY) << c.one << "/" << c.two;
    EXPECT_EQ(got.firstX, c.want.firstX) << c.one << "/" << c.two;
    EXPECT_EQ(got.secondX, c.want.secondX) << c.one << "/" << c.two;
    EXPECT_EQ(got.thirdX, c.want.thirdX) << c.one << "/" << c.two;
  }
}

// A button takes clicks over the 150 pixels from its left edge, from 5
// above its top to 25 below it; the second row stands 35 under the first.
TEST(CentreBox, ButtonsTakeClicksOverTheirAreas) {
  struct Case {
    const char* what;
    CentreBoxButtons layout;
    int32_t x, y, button;
  };
  const CentreBoxButtons one = CentreBoxButtonLayout("OK", "", ""), two = CentreBoxButtonLayout("OK", "Cancel", ""),
                         three = CentreBoxButtonLayout("OK", "Cancel", "Help");
  // Positions count from the box's corner, not the screen's, and both edges of an area belong to
  // the button. With one button at (125, 350) that gives x 125 to 275 and y 345 to 375. With two,
  // the rows start at 325 and 360 and take y 320 to 350 and 355 to 385, so 351 to 354 hits
  // nothing.
  const Case cases[] = {
      {"one: its top left", one, 125, 345, 1},   {"one: its bottom right", one, 275, 375, 1},
      {"one: left of it", one, 124, 360, 0},     {"one: right of it", one, 276, 360, 0},
      {"one: above it", one, 200, 344, 0},       {"one: below it", one, 200, 376, 0},
      {"two: the first's top", two, 200, 320, 1}, {"two: the first's bottom", two, 200, 350, 1},
      {"two: between the rows", two, 200, 354, 0}, {"two: the second's top", two, 200, 355, 2},
      {"two: the second's bottom", two, 200, 385, 2}, {"two: below the second", two, 200, 386, 0},
      {"three: the third", three, 100, 370, 3},  {"three: the second", three, 300, 370, 2},
      {"three: between them", three, 200, 370, 0},
  };
  for (const Case& c : cases) EXPECT_EQ(CentreBoxButtonAt(c.layout, c.x, c.y), c.button) << c.what;
}

class InfoBoxTest : public maptest::MapFixture {
 protected:
  void SetUp() override {
    StartEngine(false);
    // A skip inside StartEngine only leaves that function, so SetUp has to stop here itself before
    // it loads anything.
    if (IsSkipped()) return;
    LoadScenario();
    LoadInterfaceImages();
    PlayerNation = 0;
    RecordHudTexts(&texts_);
  }
  void TearDown() override {
    // The recorder holds a pointer to texts_, so it is taken away before the fixture and its
    // vector are destroyed.
    RecordHudTexts(nullptr);
    MapFixture::TearDown();
  }
  // Looks through everything recorded since texts_ was last cleared, for an exact text at exact
  // screen coordinates.
  bool Drew(const std::string& text, int32_t x, int32_t y) const {
    for (const HudText& t : texts_)
      if (t.text == text && t.x == x && t.y == y) return true;
    return false;
  }
  std::vector<HudText> texts_;
};

TEST_F(InfoBoxTest, WindowModeMapInputAndRecord) {
  struct Case {
    int32_t image, sound, mode;
  };
  // Either image 50 or sound 11 is enough for mode 103; with neither, as in 77 with 12, the mode
  // is 101.
  const Case cases[] = {{50, 0, 103}, {50, 12, 103}, {0, 11, 103}, {77, 12, 101}, {0, 0, 101}};
  for (const Case& c : cases) {
    // Set anew for each case, so the 0 expected below must come from this call of ShowInfoBox.
    OrderWindowFlag = 1;
    ShowInfoBox(c.image, c.sound, "No own factory selected !", "OK", "");
    EXPECT_EQ(WindowMode, c.mode) << c.image << "/" << c.sound;
    EXPECT_EQ(OrderWindowFlag, 0);
    EXPECT_STREQ(InfoBoxText.title, "INFORMATION");
    EXPECT_EQ(InfoBoxText.image, c.image);
    EXPECT_STREQ(InfoBoxText.lines[0], "No own factory selected !");
    EXPECT_STREQ(InfoBoxText.buttonOne, "OK");
  }
}

TEST_F(InfoBoxTest, LayoutOfPictureTextAndButtons) {
  // The corner of a 400 x 400 box centred on an 800 x 600 screen: (200, 100).
  const int32_t bx = 800 / 2 - 200, by = 600 / 2 - 200;
  ShowInfoBox(0, 0, "Plain", "OK", "");
  EXPECT_EQ(BoxOrigin[0], bx);
  EXPECT_EQ(BoxOrigin[1], by);
  EXPECT_TRUE(Drew("Plain", bx + 200, by + 120));  // no image: text at 120
  EXPECT_TRUE(Drew("OK", bx + 200, by + 350 + 8));
  EXPECT_TRUE(Drew("INFORMATION", bx + 200, by + 48));

  // Drops the first box's texts, so that the checks below can only match what the second box
  // draws.
  texts_.clear();
  ASSERT_TRUE(ImageExists(50));
  const int32_t w = ImageWidth(50), h = ImageHeight(50);
  ShowInfoBox(50, 11, "End game without saving ?", "OK", "Cancel");
  int32_t pictureX = 0, textY = 0;
  // InfoBoxLayout is handed only its two outputs, so its answer depends on the box shown last and
  // it has to follow ShowInfoBox. Both values count from the box's corner.
  InfoBoxLayout(pictureX, textY);
  EXPECT_EQ(pictureX, 200 - w / 2);
  EXPECT_EQ(textY, h + 120);
  EXPECT_TRUE(Drew("End game without saving ?", bx + 200, by + h + 120));
  EXPECT_TRUE(Drew("OK", bx + 200, by + 325 + 8));
  // The second button's left edge plus half its width of 150, and its row 35 below the first plus
  // the same 8 down to the label.
  EXPECT_TRUE(Drew("Cancel", bx + 125 + 75, by + 325 + 43));
}

TEST_F(InfoBoxTest, LongLabelsAreCut) {
  const std::string label(40, 'L');
  ShowInfoBox(0, 0, "x", label.c_str(), label.c_str());
  EXPECT_EQ(std::string(InfoBoxText.buttonOne), std::string(31, 'L'));
  EXPECT_EQ(std::string(InfoBoxText.buttonTwo), std::string(31, 'L'));
}

TEST_F(InfoBoxTest, RefusalPlaysItsSoundOnce) {
  ShowInfoBox(50, 11, "No", "OK", "");
  EXPECT_EQ(SoundPlaying(11), 1);
}

TEST_F(InfoBoxTest, StatusBoxDrawsWaitsFiveSecondsAndPlaysTheSound) {
  for (int32_t kind : {4, 1}) {
    texts_.clear();
    // Silences what the previous round started, so the check after the wait hears this round's
    // sound.
    StopSound(11);
    // The position differs per kind, 127 and then 124, so the second round cannot pass on the
    // mouse position left by the first.
    PushClick(123 + kind, 45);  // window messages are pumped during the wait
    // ShowStatusBox returns only after its wait, so the clock is read on both sides of the call.
    const uint32_t before = clock_.Now();
    ShowStatusBox(kind);
    EXPECT_EQ(MouseX(), 123 + kind);
    EXPECT_EQ(MouseY(), 45);
    EXPECT_GE(clock_.Now() - before, 5000u) << kind;
    EXPECT_LT(clock_.Now() - before, 6000u) << kind;
    EXPECT_EQ(SoundPlaying(11), 1) << kind;
    // Kind 4 sends no text to the recorder, while kind 1 writes its two lines around the middle of
    // the screen, x 400.
    if (kind == 4) {
      EXPECT_TRUE(texts_.empty());
    } else {
      EXPECT_TRUE(Drew(" ERROR: ", 400, 250));
      EXPECT_TRUE(Drew("Not enough oil available !", 400, 300));
    }
  }
}

}  // namespace
