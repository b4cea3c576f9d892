// What the player sees of the load and save screens and of an Axis victory,
// against reference pictures (tests/reference/saves_*.png, rewritten with
// VALTORIA_UPDATE_REFERENCES=1).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "engine/commands/display.h"
#include "engine/commands/text.h"
#include "game/data/calendar.h"
#include "game/data/globals.h"
#include "game/data/running_game.h"
#include "game/data/tables.h"
#include "game/map/frontend/colour_table.h"
#include "game/map/frontend/frontend.h"
#include "game/map/frontend/load_save_screen.h"
#include "game/map/frontend/menu_graphics.h"
#include "game/map/frontend/saved_games.h"
#include "tests/game/map/saves/saves_fixture.h"
#include "tests/support/reference_picture.h"

namespace {

using namespace game::map;
namespace gd = game::data;

// Text edges may round differently on another rasteriser: a channel may be
// 8 away, and one pixel in 100 may differ more.
constexpr int kTolerance = 8;
constexpr size_t kOneIn = 100;

// The snow-white paper the rows' texts are written on (the text path may
// round it to white).
bool IsPaper(uint32_t c) {
  const uint32_t snow = ColourTable[kColourSnow];
  for (int shift : {0, 8, 16}) {
    const int d = static_cast<int>((c >> shift) & 0xFFu) - static_cast<int>((snow >> shift) & 0xFFu);
    if (d > 8 || d < -8) return false;
  }
  return true;
}

class SavesPictures : public savestest::SavesFixture {
 protected:
  void SetUp() override {
    SavesFixture::SetUp();
    FillSetupTables();
    SavedGamesIndex[0] = Row(0, 1, 1, 9, 1939, 0, 0, 4, 3);
    SavedGamesIndex[1] = Row(1, 2, 2, 3, 1942, 5, 812, 17, 52);
    SavedGamesIndex[2] = Row(2, 1, 3, 12, 1944, 2, 0, 1, 1);
    SavedGamesIndex[4] = Row(0, 0, 4, 6, 1940, 12, 0, 9, 1);  // a nation without flag
    SavedGamesIndex[6] = Row(1, 1, 1, 15, 1943, 1, 0, 2, 1);  // a month without name
    ASSERT_TRUE(WriteSavedGamesIndex());
  }
  void Compare(const char* reference) {
    const std::vector<uint32_t> pixels = Screenshot();
    ASSERT_EQ(pixels.size(), 800u * 600u);
    testsupport::CompareWithReference(pixels, 800, 600, reference, kTolerance, kOneIn);
  }
  void ClickAt(int32_t x, int32_t y) {
    Advance(700);
    ClickFrame(x, y);
  }
};

TEST_F(SavesPictures, LoadScreenWithRows) {
  gd::FrontEndState = kFrontEndLoad;
  MoveMouse(5, 595);
  Frame();
  ClickAt(SavedGameColumnX(0), SavedGameLineY(3));  // row 1
  MoveMouse(5, 595);
  Frame();
  Compare("saves_load_screen");
}

TEST_F(SavesPictures, SaveScreenWithDeleteQuestionInGerman) {
  gd::Language = 1;
  gd::FrontEndState = kFrontEndSave;
  MoveMouse(5, 595);
  Frame();
  ClickAt(SavedGameColumnX(0), SavedGameLineY(4));  // row 2
  ClickAt(SavedGameColumnX(3), SavedGameLineY(13));
  MoveMouse(5, 595);
  Frame();
  Compare("saves_save_screen_delete");
}

TEST_F(SavesPictures, AxisVictory) {
  gd::VictoryResult = 1;
  gd::FrontEndState = kFrontEndEndOfGame;
  MoveMouse(5, 5);
  Frame();
  Compare("saves_axis_victory");
}

// What a saved game adds to the list stays inside its row's fields and the
// flags' strip of the list picture: a used row's texts (their opaque paper)
// stand only inside its fields, never on a border or between two fields,
// and its flag in the strip. Its name starts inside its field; a long one is cut before the
// strip. The longest month names with a two-digit save counter, ten players
// and every game type fit their fields whole (the text's opaque ground is as
// wide as the whole text); a counter of many digits is cut inside its field.
// In both languages, at the smallest and the largest display size the game
// offers and one between (the picture is stretched to the display, its
// fields with it).
TEST_F(SavesPictures, UsedRowsStayInsideThePicturesFields) {
  std::strcpy(gd::ScenarioTable[1].name, "Unternehmen Wintergewitter");
  std::strcpy(gd::ScenarioTable[1].nameEngl, "Operation Winter Storm 1942");
  SavedGamesIndex[5] = Row(1, 10, 1, 9, 1939, 0, 0, 99, 1);   // single player, SEPTEMBER
  SavedGamesIndex[7] = Row(1, 10, 2, 12, 1944, 1, 0, 99, 1);  // multiplayer, DECEMBER / DEZEMBER
  SavedGamesIndex[8] = Row(1, 10, 3, 11, 1942, 2, 0, 99, 1);  // PBEM, NOVEMBER
  SavedGamesIndex[9] = Row(1, 10, 4, 9, 1945, 3, 0, 1234567, 1);  // battle; a counter too long for its field
  ASSERT_TRUE(WriteSavedGamesIndex());
  // In the 800 x 600 picture, left and top included, right and bottom not,
  // y from the row's text line: each field with its frame, and the flags'
  // strip the whole row high.
  struct Area {
    int32_t left, top, right, bottom;
  };
  enum { kName, kPlayers, kTurn, kType, kFlags, kAreas };
  const Area areas[kAreas] = {
      {164, -5, 290, 21}, {350, -5, 462, 21}, {466, -5, 642, 21}, {646, -5, 788, 21}, {294, -6, 346, 24}};
  struct Row {
    int32_t row;
    bool flag;
    bool whole;  // the turn text is shown whole at 800 x 600
  };
  const Row used[] = {{0, true, true},  {1, true, true},  {2, true, true},  {4, false, true},
                      {5, true, true},  {6, true, true},  {7, true, true},  {8, true, true}, {9, true, false}};
  struct Size {
    int32_t width, height;
  };
  for (const Size size : {Size{800, 600}, Size{1024, 768}, Size{1920, 1080}}) {
    for (int32_t language : {0, 1}) {
      SCOPED_TRACE(std::string(language == 1 ? "German " : "English ") + std::to_string(size.width));
      gd::Language = language;
      // A new display mode loses the pictures: the game loads them again.
      SetDisplayMode(size.width, size.height, 32);
      LoadMenuGraphics();
      FillSetupTables();
      gd::FrontEndState = kFrontEndLoad;
      MoveMouse(5, 5);
      Frame();
      const std::vector<uint32_t> pixels = Screenshot();
      ASSERT_EQ(pixels.size(), static_cast<size_t>(size.width) * size.height);
      auto at = [&](int32_t x, int32_t y) { return pixels[static_cast<size_t>(y) * size.width + x] & 0xFFFFFFu; };
      // An area on the display: stretched, less a pixel of the frame (which
      // the stretch may round to one pixel more or less from row to row).
      auto sx = [&](int32_t x) { return x * size.width / 800; };
      auto sy = [&](int32_t y) { return y * size.height / 600; };
      auto in = [&](const Area& a, int32_t x, int32_t dy) {
        return x >= sx(a.left) - 1 && x <= sx(a.right) && dy >= sy(a.top) - 1 && dy <= sy(a.bottom);
      };
      const int32_t unused = SavedGameLineY(2 + 3);
      for (const Row& r : used) {
        SCOPED_TRACE(r.row);
        const SavedGameSlot& slot = SavedGamesIndex[r.row];
        const int32_t line = SavedGameLineY(2 + r.row);
        int32_t outside = 0, count[kAreas] = {}, first[kAreas], last[kAreas];
        for (int32_t a = 0; a < kAreas; ++a) first[a] = size.width, last[a] = -1;
        for (int32_t dy = sy(-6); dy < sy(24); ++dy)
          for (int32_t x = sx(158); x < sx(794); ++x) {
            const uint32_t c = at(x, line + dy);
            if (in(areas[kFlags], x, dy)) {
              // A flag is taller than its row: only its middle counts for the row.
              if (c != at(x, unused + dy) && dy >= sy(-4) && dy <= sy(19)) ++count[kFlags];
              continue;
            }
            // The texts are written on their opaque paper: where it lies
            // shows where each text stands, whatever the stretched fields'
            // edges round to from row to row.
            if (!IsPaper(c)) continue;
            int32_t a = 0;
            while (a < kFlags && !in(areas[a], x, dy)) ++a;
            if (a == kFlags) {
              ++outside;
              continue;
            }
            ++count[a];
            first[a] = std::min(first[a], x);
            last[a] = std::max(last[a], x);
          }
        EXPECT_EQ(outside, 0);
        for (int32_t a : {kName, kPlayers, kTurn, kType}) EXPECT_GT(count[a], 0) << "area " << a;
        EXPECT_EQ(count[kFlags] > 0, r.flag);
        std::string turn = slot.month >= 1 && slot.month <= 12 ? gd::GetMonthName(slot.month) : "";
        turn += " " + std::to_string(slot.year) + " / " + std::to_string(slot.saveCounter);
        const int32_t shown = last[kTurn] - first[kTurn] + 1;
        // Bold type may reach one pixel past the text's advances.
        auto whole = [](int32_t drawn, const std::string& text) {
          return drawn >= TextWidth(text.c_str()) && drawn <= TextWidth(text.c_str()) + 1;
        };
        // The field grows with the picture: at 800 x 600 only the long
        // counter is cut, on a larger display it may fit.
        const bool fits = TextWidth(turn.c_str()) <= sx(642) - sx(466) - 2 * 4;
        if (size.width == 800) EXPECT_EQ(fits, r.whole) << turn;
        EXPECT_EQ(whole(shown, turn), fits) << turn << ": " << shown;
        if (!fits) {
          EXPECT_LT(shown, TextWidth(turn.c_str())) << turn;
        }
        const std::string players =
            std::to_string(slot.players) + (language == 1 ? " Spieler" : " player(s)");
        EXPECT_TRUE(whole(last[kPlayers] - first[kPlayers] + 1, players)) << players;
      }
      // CANCEL leaves the list; the next size opens it anew.
      Advance(700);
      ClickFrame(SavedGameColumnX(5), SavedGameLineY(13));
      ASSERT_NE(gd::FrontEndState, kFrontEndLoad);
    }
  }
}

// The delete question's lines stand inside its box in both languages (the
// English last line is wider than the box's usual 400 pixels): on the rows
// the box covers, the black ink of its lines lies between the box's sides.
TEST_F(SavesPictures, TheDeleteQuestionStaysInsideItsBox) {
  for (int32_t row : {2, 3, 4, 5, 6, 7, 8, 9}) SavedGamesIndex[row] = Empty();
  ASSERT_TRUE(WriteSavedGamesIndex());
  for (int32_t language : {0, 1}) {
    SCOPED_TRACE(language == 1 ? "German" : "English");
    gd::Language = language;
    gd::FrontEndState = kFrontEndSave;
    MoveMouse(5, 595);
    Frame();
    ClickAt(SavedGameColumnX(0), SavedGameLineY(3));  // row 1
    ClickAt(SavedGameColumnX(3), SavedGameLineY(13));
    MoveMouse(5, 595);
    Frame();
    const std::vector<uint32_t> pixels = Screenshot();
    ASSERT_EQ(pixels.size(), 800u * 600u);
    auto at = [&](int32_t x, int32_t y) { return pixels[static_cast<size_t>(y) * 800 + x] & 0xFFFFFFu; };
    // The box's sides from its top row, above its first line.
    const uint32_t box = at(400, 205);
    int32_t left = 400, right = 400;
    while (left > 0 && at(left - 1, 205) == box) --left;
    while (right < 799 && at(right + 1, 205) == box) ++right;
    EXPECT_LE(right - left + 1, 784);
    int32_t ink = 0, outside = 0;
    for (int32_t y = 240; y <= 370; ++y)
      for (int32_t x = 170; x < 630; ++x) {
        if (at(x, y) != 0) continue;
        ++ink;
        outside += x < left || x > right;
      }
    EXPECT_GT(ink, 0);
    EXPECT_EQ(outside, 0);
    // N closes the question; CANCEL the list.
    PressKey('N', 49);
    Frame();
    ReleaseKey('N', 49);
    ClickAt(SavedGameColumnX(5), SavedGameLineY(13));
  }
}

// The row cells' labels stay on their cells: the reserved row's long label
// (the last page's last row) is written smaller than the row numbers, in
// both languages. The labels' ink is black, which the pictures never use: in
// the row's band left of the name field it lies only inside the cell (x 5 to
// 150).
TEST_F(SavesPictures, TheReservedRowsLabelStaysOnItsCell) {
  for (int32_t language : {0, 1}) {
    SCOPED_TRACE(language == 1 ? "German" : "English");
    gd::Language = language;
    gd::FrontEndState = kFrontEndSave;
    MoveMouse(5, 595);
    Frame();
    for (int32_t page = 1; page < 5; ++page) ClickAt(SavedGameColumnX(4), SavedGameLineY(14));
    MoveMouse(5, 595);
    Frame();
    ASSERT_EQ(SavedGameListState().page, 4);
    const std::vector<uint32_t> pixels = Screenshot();
    ASSERT_EQ(pixels.size(), 800u * 600u);
    const int32_t reserved = SavedGameLineY(2 + 9);
    int32_t outside = 0, inside = 0;
    for (int32_t y = reserved - 6; y < reserved + 24; ++y)
      for (int32_t x = 0; x < 164; ++x) {
        if ((pixels[static_cast<size_t>(y) * 800 + x] & 0xFFFFFFu) != 0) continue;
        (x >= 5 && x <= 150 ? inside : outside) += 1;
      }
    EXPECT_EQ(outside, 0);
    EXPECT_GT(inside, 0);
    // CANCEL: the next language opens the list anew.
    ClickAt(SavedGameColumnX(5), SavedGameLineY(13));
  }
}

}  // namespace
