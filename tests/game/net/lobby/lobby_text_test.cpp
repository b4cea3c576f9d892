// The lobby's texts: the settings string both ways, its fields, a client's
// nation request, the cutting of foreign texts, and the malformed state
// messages of tests/malformed/lobby_text/, which change nothing.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "game/data/globals.h"
#include "game/data/net_tables.h"
#include "game/data/tables.h"
#include "game/net/lobby.h"
#include "tests/support/test_helpers.h"

namespace {

namespace gd = game::data;
namespace gn = game::net;

// The tests call the lobby's text functions directly, with no session or screen. SetUp refills the
// global names those functions look up, so no test depends on names an earlier one left.
class LobbyText : public ::testing::Test {
 protected:
  void SetUp() override {
    gd::Language = 0;
    // Each row is the German and the English name of one scenario. The loop indexes the rows by
    // scenario, so kScenarioCount must not exceed three.
    const char* names[3][2] = {{"Sturm 1939", "Storm 1939"}, {"Wende 1942", "Turn 1942"}, {"Ende 1944", "End 1944"}};
    for (int s = 0; s < gd::kScenarioCount; ++s) {
      gd::ScenarioTable[s] = gd::ScenarioRecord{};
      std::strcpy(gd::ScenarioTable[s].name, names[s][0]);
      std::strcpy(gd::ScenarioTable[s].nameEngl, names[s][1]);
      gd::ScenarioTable[s].turnYear = 1939 + 3 * s;
    }
    // The index in each name lets an expected text show which nation was looked up: "Empire 3" can
    // only be nation 3. Only the names are written here; the other nation fields keep their
    // values.
    for (int n = 0; n < gd::kNationCount; ++n) {
      std::snprintf(gd::NationTable[n].empireName, sizeof gd::NationTable[n].empireName, "Reich %d", n);
      std::snprintf(gd::NationTable[n].empireNameEngl, sizeof gd::NationTable[n].empireNameEngl, "Empire %d", n);
    }
  }
  static gn::HostSettings Sample() {
    gn::HostSettings s;
    s.mode = 2;
    s.scenario = 1;
    s.maxPlayers = 4;
    s.hostNation = 3;
    s.month = 6;
    s.year = 1942;
    s.gameId = 23456;
    s.saveCounter = 7;
    s.platformIds[3] = 1;
    s.platformIds[5] = 2;
    // The largest signed 32-bit number: all ten digits must survive writing and reading.
    s.platformIds[9] = 2147483647;
    return s;
  }
  // Compares field by field, so a field added to HostSettings goes unchecked until it is added
  // here too.
  static bool Same(const gn::HostSettings& a, const gn::HostSettings& b) {
    return a.mode == b.mode && a.scenario == b.scenario && a.maxPlayers == b.maxPlayers &&
           a.hostNation == b.hostNation && a.month == b.month && a.year == b.year && a.gameId == b.gameId &&
           a.saveCounter == b.saveCounter && std::equal(a.platformIds, a.platformIds + 10, b.platformIds);
  }
};

TEST_F(LobbyText, SettingsStringHasTheFieldsInOrder) {
  gn::HostSettings s = Sample();
  EXPECT_EQ(gn::BuildSettingsString(s),
            "NEW   Turn 1942 * 4 players * server: Empire 3 * date: 6 / 1942 * ID: 23456 * saves: 7");
  s.mode = 1;
  s.hostNation = -1;
  EXPECT_EQ(gn::BuildSettingsString(s),
            "SAVED Turn 1942 * 4 players * server: NONE * date: 6 / 1942 * ID: 23456 * saves: 7");
  // Ten platform ids follow the settings in nation order, with 0 where none is set: Sample's
  // entries 3, 5 and 9 appear as the fourth, sixth and tenth numbers.
  EXPECT_EQ(gn::BuildLobbyStateText(s), gn::BuildSettingsString(s) + " * 0 * 0 * 0 * 1 * 0 * 2 * 0 * 0 * 0 * 2147483647");
}

TEST_F(LobbyText, StateTextReadsBackInEitherLanguage) {
  for (int language : {0, 1}) {
    SCOPED_TRACE(language);
    gd::Language = language;
    const gn::HostSettings sent = Sample();
    const std::string text = gn::BuildLobbyStateText(sent);
    // The reader therefore has to match scenario and nation names in both languages, not just its
    // own.
    gd::Language = 1 - language;  // the client may play in the other language
    gn::HostSettings got;
    ASSERT_TRUE(gn::ReadHostSettings(text, got)) << text;
    EXPECT_TRUE(Same(got, sent)) << text;
  }
}

TEST_F(LobbyText, UnknownScenarioIsTheFirstAndNoneIsNationZero) {
  gn::HostSettings got;
  ASSERT_TRUE(gn::ReadHostSettings(
      "SAVED Elsewhere * 3 players * server: NONE * date: 1 / 1950 * ID: 0 * saves: 0 * 0 * 0 * 0 * 0 * 0 * 0 * 0 * 0 * 0 * 0",
      got));
  EXPECT_EQ(got.mode, 1);
  EXPECT_EQ(got.scenario, 0);
  // The builder writes NONE for -1, but reading gives 0, so a missing host nation does not survive
  // the round trip.
  EXPECT_EQ(got.hostNation, 0);
  EXPECT_EQ(got.maxPlayers, 3);
}

TEST_F(LobbyText, SettingsFieldRules) {
  struct Case {
    const char* text;
    const char* field;
    size_t advance;
  } cases[] = {
      {"Storm 1939 * 4 players", "Storm 1939", 12},  // the space before the separator dropped, past it
      {"abc*def", "abc", 4},                         // no space to drop
      {"*rest", "", 1},                              // a separator at the start: an empty field
      {" * rest", "", 2},
      {"no separator left", "no separator left", 17},  // the rest of the text, the parsing ends
      {"", "", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    // No case expects 99, so a call that leaves the advance unwritten fails, even for the empty
    // text that expects 0.
    size_t advance = 99;
    EXPECT_EQ(gn::SettingsField(c.text, "*", &advance), c.field);
    EXPECT_EQ(advance, c.advance);
  }
}

TEST_F(LobbyText, NationRequestIsOneDigitOrNothing) {
  struct Case {
    std::string text;
    // -1 stands for a refused request. The digit must be the first character, and the separator
    // after it may be missing, as in "9".
    int32_t nation;
  } cases[] = {{"0*", 0}, {"7*", 7}, {"9", 9}, {"", -1}, {"*", -1}, {"A*", -1}, {"-1*", -1},
               {std::string("\0*", 2), -1}, {"\xB9*", -1}, {" 3*", -1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(gn::ReadNationRequest(c.text), c.nation);
  }
}

TEST_F(LobbyText, ForeignTextsAreCutAndControlsLeftOut) {
  // Control characters go without a replacement, so the tab's neighbours join to "ofmine". Of the
  // escape sequence only the ESC byte is dropped; its printable rest "[2J" stays.
  EXPECT_EQ(gn::CutLobbyText("Game\r\n\x1B[2J of\tmine\x7F"), "Game[2J ofmine");
  EXPECT_EQ(gn::CutLobbyText(std::string(500, 'x')).size(), gn::kLobbyTextLimit);
  // The literal is split because "d" is itself a hex digit and would be read as part of the \xFC
  // escape.
  EXPECT_EQ(gn::CutLobbyText("S\xFC" "d", 10), "S\xFC" "d");  // Windows-1252 letters stay
}

// Every entry of the folder becomes a case. Sorting makes the order repeatable, since directory
// iteration promises none.
std::vector<std::filesystem::path> MalformedTexts() {
  const auto folder = std::filesystem::path(testsupport::SourceFolder()) / "tests/malformed/lobby_text";
  std::vector<std::filesystem::path> files;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) files.push_back(entry.path());
  std::sort(files.begin(), files.end());
  return files;
}

std::string Contents(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

TEST_F(LobbyText, MalformedStateTextsAreRefusedWhole) {
  const auto files = MalformedTexts();
  // Without this an empty folder would let the loop pass with nothing checked.
  ASSERT_FALSE(files.empty());
  for (const auto& file : files) {
    SCOPED_TRACE(file.filename().string());
    const gn::HostSettings before = Sample();
    // Starting from filled settings rather than defaults exposes a reader that stores some fields
    // before it refuses the text.
    gn::HostSettings got = before;
    EXPECT_FALSE(gn::ReadHostSettings(Contents(file), got));
    EXPECT_TRUE(Same(got, before));
  }
}

TEST_F(LobbyText, MalformedStateTextsLeaveTheClientLobbyAsItWas) {
  gn::ForgetClientLobby();
  gn::ClientLobbyState& c = gn::ClientLobby();
  c.chosenNation = 2;
  c.settings = Sample();
  c.gameName = "before";
  std::memset(gd::PlayerSlotTable, 0, sizeof gd::PlayerSlotTable);
  for (auto& n : gd::NationTable) n.playerControl = 0;
  // The values differ from each other and from zero, so a cleared or swapped slot shows in the
  // checks below.
  gd::PlayerSlotTable[4] = {2, 6, 0, 0, 0, 0, 0, 0, 0, 0};
  gd::NationTable[4].playerControl = 2;
  gd::NationTable[2].playerControl = 1;
  for (const auto& file : MalformedTexts()) {
    SCOPED_TRACE(file.filename().string());
    // Passed as a C string, so a text with a zero byte ends there, unlike in the test above.
    gn::ParseHostSettings(Contents(file).c_str());
    EXPECT_EQ(c.gameName, "before");
    EXPECT_TRUE(Same(c.settings, Sample()));
    EXPECT_EQ(gd::PlayerSlotTable[4].platformId, 6);
    EXPECT_EQ(gd::PlayerSlotTable[4].playerNumber, 2);
    EXPECT_EQ(gd::NationTable[4].playerControl, 2);
    EXPECT_EQ(gd::NationTable[2].playerControl, 1);
  }
  // The client lobby's state is global and would otherwise carry over into later tests.
  gn::ForgetClientLobby();
}

}  // namespace
