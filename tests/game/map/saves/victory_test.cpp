// The monthly victory check and the end-of-game screen.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "engine/commands/bitmap.h"
#include "engine/commands/image.h"
#include "game/data/globals.h"
#include "game/data/running_game.h"
#include "game/data/tables.h"
#include "game/map/frontend/colour_table.h"
#include "game/map/frontend/frontend.h"
#include "game/map/frontend/menu_graphics.h"
#include "game/map/frontend/victory.h"
#include "tests/game/map/saves/saves_fixture.h"

namespace {

using namespace game::map;
namespace gd = game::data;

// City fills CityTable from the front, with next_ as the next free entry. ResetTables empties the
// table and sets next_ back to 0, so one test can run through many cases.
class Victory : public savestest::SavesFixture {
 protected:
  void SetUp() override {
    SavesFixture::SetUp();
    ResetTables();
  }
  // Kept apart from SetUp so that a loop over cases can start each one afresh without setting up
  // the whole front end again.
  void ResetTables() {
    for (gd::CityRecord& city : gd::CityTable) {
      // No badge, no holder and no home nation: such a city counts for neither side.
      city.badgeObject = 0;
      city.control = -1;
      city.homeNation = -1;
    }
    for (gd::SideRecord& side : gd::SideTable) side.member = 0;
    gd::SideTable[0].member = gd::SideTable[1].member = 1;  // Axis
    gd::SideTable[2].member = gd::SideTable[3].member = 2;  // Allies
    gd::SideTable[20].member = 1;                           // an Axis minor
    gd::ScenarioIndex = 0;
    // The scenario ends in June 1945 and the date is January 1943, so no case ends in a draw
    // unless it moves the date.
    gd::ScenarioTable[0].endTurnMonth = 6;
    gd::ScenarioTable[0].endTurnYear = 1945;
    gd::TurnMonth = 1;
    gd::TurnYear = 1943;
    // With no nation offered, a result leads to no reviews; the feedback tests switch these on
    // themselves.
    for (int n = 0; n < gd::kMajorCount; ++n) gd::PlayableNationTable[0][n] = 0;
    gd::FrontEndState = kFrontEndNone;
    next_ = 0;
  }
  // The next city: held by `holder`, main city of `home`.
  void City(int32_t holder, int32_t home, int32_t badge = 7) {
    gd::CityRecord& city = gd::CityTable[next_++];
    city.badgeObject = badge;
    city.control = holder;
    city.homeNation = home;
  }
  int next_ = 0;
};

TEST_F(Victory, ResultByConqueredMainCities) {
  struct Conquest {
    int32_t holder, home, badge;
  };
  struct Case {
    const char* what;
    std::vector<Conquest> cities;
    int32_t month, year;
    int32_t result;
  };
  // A city counts when it has a badge above 0, is held by a major with a side, and is the main
  // city of a major on the other side. The Axis wins with 3 such cities and the Allies with 4,
  // provided the other side has none. After the end month an undecided game is a draw. The year is
  // compared first: January 1946 is past June 1945 although month 1 is below 6.
  const Case cases[] = {
      {"3 Axis, no Allied", {{0, 2, 1}, {1, 3, 1}, {0, 3, 1}}, 1, 1943, 1},
      {"2 Axis", {{0, 2, 1}, {1, 3, 1}}, 1, 1943, 0},
      {"3 Allied", {{2, 0, 1}, {3, 1, 1}, {2, 1, 1}}, 1, 1943, 0},
      {"4 Allied, no Axis", {{2, 0, 1}, {3, 1, 1}, {2, 1, 1}, {3, 0, 1}}, 1, 1943, 2},
      {"both sides before the end", {{0, 2, 1}, {1, 3, 1}, {0, 3, 1}, {2, 1, 1}}, 1, 1943, 0},
      {"both sides in the end month", {{0, 2, 1}, {1, 3, 1}, {0, 3, 1}, {2, 1, 1}}, 6, 1945, 0},
      {"both sides after the end month", {{0, 2, 1}, {1, 3, 1}, {0, 3, 1}, {2, 1, 1}}, 7, 1945, 3},
      {"nothing after the end year", {}, 1, 1946, 3},
      {"held by the home nation", {{0, 0, 1}, {1, 1, 1}, {2, 2, 1}, {0, 0, 1}}, 1, 1943, 0},
      {"held by a minor", {{20, 2, 1}, {20, 3, 1}, {20, 2, 1}}, 1, 1943, 0},
      {"no home nation", {{0, -1, 1}, {0, 25, 1}, {1, -1, 1}}, 1, 1943, 0},
      {"no badge object", {{0, 2, 0}, {1, 3, 0}, {0, 3, -1}}, 1, 1943, 0},
      {"a holder without side", {{4, 2, 1}, {4, 3, 1}, {0, 3, 1}}, 1, 1943, 0},
  };
  for (const Case& c : cases) {
    ResetTables();
    for (const Conquest& city : c.cities) City(city.holder, city.home, city.badge);
    // Set after ResetTables, which puts the date back to January 1943.
    gd::TurnMonth = c.month;
    gd::TurnYear = c.year;
    EXPECT_EQ(CheckVictory(), c.result) << c.what;
    EXPECT_EQ(gd::VictoryResult, c.result) << c.what;
    // The front end is only switched to the end screen when there is a result; otherwise the game
    // goes on in its old state.
    EXPECT_EQ(gd::FrontEndState, c.result == 0 ? kFrontEndNone : kFrontEndEndOfGame) << c.what;
  }
}

// The 2 left from before must be replaced by 0. Nation 0 is computer-played and offered, so it
// would be reviewed if the check treated this as an end; the empty call list shows that it
// doesn't.
TEST_F(Victory, NoResultTouchesNothing) {
  InstallRecordingHooks();
  gd::NationTable[0].playerControl = 0;
  gd::PlayableNationTable[0][0] = 1;
  gd::VictoryResult = 2;
  EXPECT_EQ(CheckVictory(), 0);
  EXPECT_EQ(gd::VictoryResult, 0);
  EXPECT_TRUE(calls_.empty());
}

class VictoryFeedback : public Victory {
 protected:
  void SetUp() override {
    Victory::SetUp();
    InstallRecordingHooks();
    // Computer nations 0 (Axis), 2 (Allies), 4 (no side) offered; 1 human;
    // 3 a computer nation the scenario does not offer.
    for (int n : {0, 2, 3, 4}) gd::NationTable[n].playerControl = 0;
    gd::NationTable[1].playerControl = 1;
    for (int n : {0, 1, 2, 4}) gd::PlayableNationTable[0][n] = 1;
    // A different weight set for each nation lets the last number of a "learn" line show that the
    // right set was passed on.
    gd::NationAdminTable[0].weightSet = 5;
    gd::NationAdminTable[2].weightSet = 7;
    gd::NationAdminTable[4].weightSet = 9;
  }
};

TEST_F(VictoryFeedback, WinnersReviewedAsSuccessOthersPlainly) {
  City(0, 2);
  City(1, 3);
  City(0, 3);
  ASSERT_EQ(CheckVictory(), 1);
  // Nation 0 is on the winning side and is reviewed with 1, nation 2 lost and gets 0. Nation 4 has
  // no side, so its files are written without a review. Nation 1 is human and nation 3 isn't
  // offered, so neither appears.
  const std::vector<std::string> expected = {"map input off", "review 0 1", "learn 0 0 5", "review 2 0",
                                             "learn 0 2 7",   "learn 0 4 9"};
  EXPECT_EQ(calls_, expected);
}

TEST_F(VictoryFeedback, DrawReviewsEverySidePlainly) {
  // No city is conquered, so the date alone ends the game. Nation 0's review changes from 1 to 0,
  // and the rest of the sequence is the same as after a victory.
  gd::TurnYear = 1946;
  ASSERT_EQ(CheckVictory(), 3);
  const std::vector<std::string> expected = {"map input off", "review 0 0", "learn 0 0 5", "review 2 0",
                                             "learn 0 2 7",   "learn 0 4 9"};
  EXPECT_EQ(calls_, expected);
}

TEST_F(VictoryFeedback, HostTellsTheClients) {
  // The fake clock moves on by 20 with each read, so a wait that polls it can end.
  clock_.SetStepPerRead(20);
  gd::NetworkGame = 1;
  gd::NetworkHost = 1;
  // With all majors human there is nothing to review, which leaves only the network calls in the
  // list.
  for (int n = 0; n < gd::kMajorCount; ++n) gd::NationTable[n].playerControl = 1;
  // Four cities with the same home nation are enough, because the count goes by cities and not by
  // the nations beaten.
  for (int i = 0; i < 4; ++i) City(2, 0);
  ASSERT_EQ(CheckVictory(), 2);
  std::vector<std::string> expected = {"map input off", "run on"};
  // Three rounds announce the finished upload, then three carry the result 2 in record 1017. Each
  // send is followed by a network tick and a frame, and the whole run stands between "run on" and
  // "run off".
  for (int i = 0; i < 3; ++i) expected.insert(expected.end(), {"uploaded", "tick", "frame"});
  for (int i = 0; i < 3; ++i) expected.insert(expected.end(), {"record 1017 2 0", "tick", "frame"});
  expected.push_back("run off");
  EXPECT_EQ(calls_, expected);
}

// A client works out the result from its own tables and stops the map input, but leaves the
// announcing to the host.
TEST_F(VictoryFeedback, ClientSendsNothing) {
  gd::NetworkGame = 1;
  gd::NetworkHost = 0;
  for (int n = 0; n < gd::kMajorCount; ++n) gd::NationTable[n].playerControl = 1;
  gd::TurnYear = 1950;
  ASSERT_EQ(CheckVictory(), 3);
  EXPECT_EQ(calls_, std::vector<std::string>{"map input off"});
}

using EndOfGameScreen = Victory;

TEST_F(EndOfGameScreen, DrawShowsTheStartCover) {
  gd::VictoryResult = 3;
  gd::FrontEndState = kFrontEndEndOfGame;
  MoveMouse(5, 5);
  Frame();
  Frame();  // a later frame draws the picture kept from the first
  const std::vector<uint32_t> shown = Screenshot();
  // The picture kept by the screen is dropped first, so the comparison uses one loaded afresh.
  DeleteBitmap(kMenuBackgroundBitmap);
  LoadScreenBackground("Valtoria\\menues\\StartCover.JPG", kLoadingBitmap, kMenuBackgroundBitmap);
  CopyBitmap(kMenuBackgroundBitmap, 0);
  const std::vector<uint32_t> cover = Screenshot();
  ASSERT_EQ(shown.size(), 800u * 600u);
  ASSERT_EQ(cover.size(), shown.size());
  // Between the result line and the button the screen is the picture alone.
  size_t differing = 0;
  // Compares rows 150 to 449 and masks out the top byte, leaving only the three colour channels.
  for (size_t i = 800 * 150; i < 800 * 450; ++i) differing += (shown[i] & 0xFFFFFF) != (cover[i] & 0xFFFFFF);
  EXPECT_EQ(differing, 0u);
}

// The result line of every end (the Axis's, the Allies' victory, a draw) in
// both languages stands on clear sky of its picture: under the line's yellow
// ground, and a few pixels round it, the bare picture holds nothing but its
// sky, one colour along each row (the cover is a JPEG: a channel may be a
// little off); the line lies whole on the screen.
TEST_F(EndOfGameScreen, TheResultLineStandsOnClearSky) {
  struct End {
    int32_t result;
    const char* picture;
  };
  const End ends[] = {{1, "Valtoria\\menues\\VictoryScreen-Axis.png"},
                      {2, "Valtoria\\menues\\VictoryScreen-Allies.png"},
                      {3, "Valtoria\\menues\\StartCover.JPG"}};
  constexpr int32_t kAround = 4, kSkyTolerance = 12;
  for (int32_t language : {0, 1}) {
    for (const End& e : ends) {
      SCOPED_TRACE(std::string(e.picture) + (language == 1 ? ", German" : ", English"));
      gd::Language = language;
      gd::VictoryResult = e.result;
      gd::FrontEndState = kFrontEndEndOfGame;
      MoveMouse(5, 5);
      Frame();
      const std::vector<uint32_t> shown = Screenshot();
      ASSERT_EQ(shown.size(), 800u * 600u);
      const uint32_t yellow = ColourTable[kColourYellow] & 0xFFFFFFu;
      // The bounds start inside out, so if no yellow pixel is found right stays at -1, below left,
      // and the assertion that follows stops the test.
      int32_t left = 800, right = -1, top = 600, bottom = -1;
      for (int32_t y = 0; y < 150; ++y)
        for (int32_t x = 0; x < 800; ++x)
          if ((shown[static_cast<size_t>(y) * 800 + x] & 0xFFFFFFu) == yellow)
            left = std::min(left, x), right = std::max(right, x), top = std::min(top, y), bottom = std::max(bottom, y);
      ASSERT_GE(right, left) << "no result line";
      // Yellow in the first or last column could mean that the line was cut off at the edge, so
      // both must stay free.
      EXPECT_GT(left, 0);
      EXPECT_LT(right, 799);
      DeleteScreenBackground();
      LoadScreenBackground(e.picture, kLoadingBitmap, kMenuBackgroundBitmap);
      CopyBitmap(kMenuBackgroundBitmap, 0);
      const std::vector<uint32_t> bare = Screenshot();
      ASSERT_EQ(bare.size(), shown.size());
      int32_t covered = 0;
      for (int32_t y = top - kAround; y <= bottom + kAround; ++y) {
        // Each row is measured against its own pixel just left of the line, because the sky may
        // change colour from row to row but not along one.
        const uint32_t sky = bare[static_cast<size_t>(y) * 800 + left - kAround];
        for (int32_t x = left - kAround; x <= right + kAround; ++x) {
          const uint32_t p = bare[static_cast<size_t>(y) * 800 + x];
          // Channels are judged one by one: a difference of 12 passes, 13 in a single channel
          // marks the pixel as covered.
          for (int shift : {0, 8, 16})
            if (std::abs(static_cast<int32_t>((p >> shift) & 0xFF) - static_cast<int32_t>((sky >> shift) & 0xFF)) >
                kSkyTolerance) {
              ++covered;
              // Stops at the first channel that is off, so a pixel is counted once at most.
              break;
            }
        }
      }
      EXPECT_EQ(covered, 0);
      // Frees the bare picture so that the next ending has to load its own.
      DeleteScreenBackground();
    }
  }
  // SavesFixture's own SetUp doesn't set the language, so it is put back here for the tests that
  // follow.
  gd::Language = 0;
}

TEST_F(EndOfGameScreen, ButtonLeadsToTheMainMenuAfterTheWaits) {
  InstallRecordingHooks();
  gd::VictoryResult = 1;
  gd::FrontEndState = kFrontEndEndOfGame;
  // Starts the click wait at a known moment: the first click comes about 900 ms later and is
  // refused, the second after about 1100 ms and is taken. The refused click must not start the
  // wait again.
  gd::MenuClickTime = static_cast<int32_t>(clock_.Now());
  MoveMouse(5, 5);
  Frame();
  Advance(900);
  ClickFrame(400, 540);  // within 1000 ms of the last click: not taken
  EXPECT_EQ(gd::FrontEndState, kFrontEndEndOfGame);
  Advance(200);
  // Switched on only now, so that clock reads don't use up the click wait tested above. Leaving
  // the screen then waits at least 5500 ms, which pass on the fake clock.
  clock_.SetStepPerRead(10);
  const uint32_t before = clock_.Now();
  ClickFrame(430, 545);
  EXPECT_EQ(gd::FrontEndState, kFrontEndMainMenu);
  EXPECT_GE(clock_.Now() - before, 5500u);
  EXPECT_EQ(calls_, std::vector<std::string>{"leave game"});
  // Leaving must free both the background bitmap and its image.
  EXPECT_EQ(BitmapExists(kMenuBackgroundBitmap), 0);
  EXPECT_EQ(ImageExists(kScreenBackgroundImage), 0);
}

TEST_F(EndOfGameScreen, ClickBesideTheButtonIsNotTaken) {
  gd::VictoryResult = 2;
  gd::FrontEndState = kFrontEndEndOfGame;
  // Goes well past the 1000 ms click wait, so the click can only be refused for its position: x
  // 600 is beside the button, at a height where the button does react.
  Advance(2000);
  ClickFrame(600, 540);
  EXPECT_EQ(gd::FrontEndState, kFrontEndEndOfGame);
}

}  // namespace
