// Order files and the hand-over from order entry to the execution.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "data_test_support.h"
#include "game/data/globals.h"
#include "game/data/load_game.h"
#include "game/data/order_files.h"
#include "game/data/orders.h"
#include "game/data/running_game.h"
#include "game/data/savegame.h"
#include "game/data/tables.h"
#include "platform/fs.h"

using namespace game::data;

namespace {

// Checks how a nation's orders travel through their file and how a turn passes from order entry to
// execution. The file tests set the turn, write a row of NationOrderTable, alter or cut the bytes
// on disk and read them back. The hand-over tests share PrepareTurn, which saves a game and writes
// order files, and then start the execution directly or by a click. Turn, phase and network
// settings are globals, as are the installed services, so tests set what they need and take their
// services out again at the end.
std::vector<uint8_t> OrderFileBytes(const std::string& path) {
  std::vector<uint8_t> bytes;
  EXPECT_TRUE(platform::fs::ReadWholeFile(path, bytes)) << path;
  return bytes;
}

void SetTurn(int32_t month, int32_t year, int32_t scenario) {
  TurnMonth = month;
  TurnYear = year;
  ScenarioIndex = scenario;
}

}  // namespace

TEST(OrderFiles, Names) {
  const struct {
    int32_t nation, month, year, scenario;
    const char* name;
  } cases[] = {
      {3, 6, 1941, 0, "saves\\orders\\w341060.ord"},
      {0, 12, 1939, 2, "saves\\orders\\w039122.ord"},
      {0, 1, 1940, 2, "saves\\orders\\w040012.ord"},
  };
  // The name is built from nation, two-digit year, two-digit month and scenario: nation 0 in
  // January 1940 of scenario 2 gives 0, 40, 01, 2, hence w040012.
  for (const auto& c : cases) {
    SetTurn(c.month, c.year, c.scenario);
    EXPECT_EQ(OrderFilePath(c.nation), c.name);
  }
}

TEST(OrderFiles, WriteThenReadAndTheVersionRule) {
  SetTurn(6, 1941, 0);
  ResetNationOrders(3);
  NationOrderTable[3].politics[2] = {-1, -1, -1, 0, -1, 12, 4, -1, 0, 0, 0, 3};
  ASSERT_TRUE(WriteOrderFile(3));
  std::vector<uint8_t> good = OrderFileBytes(OrderFilePath(3));
  // Four 32-bit version numbers make the 16 bytes in front; the order block itself is 18884 bytes.
  ASSERT_EQ(good.size(), 16u + 18884u);
  int32_t version[4];
  std::memcpy(version, good.data(), 16);
  EXPECT_EQ(version[0], 1);
  EXPECT_EQ(version[3], 38);

  const struct {
    int32_t major, minor, patch, build;
    bool accepted;
  } cases[] = {{1, 3, 2, 38, false}, {1, 3, 3, 37, true}, {1, 4, 0, 36, false}, {0, 9, 9, 40, false},
               {2, 0, 0, 37, true}};
  // Version and build must both pass: 1.3.2 is refused even with build 38, and 1.4.0 is refused
  // with build 36. 2.0.0 passes with zeros behind the major number, so minor and patch count only
  // when the major numbers are equal.
  for (const auto& c : cases) {
    std::vector<uint8_t> bytes = good;
    int32_t v[4] = {c.major, c.minor, c.patch, c.build};
    std::memcpy(bytes.data(), v, 16);
    ASSERT_TRUE(platform::fs::ReplaceWriteBytes(OrderFilePath(3), bytes));
    // Emptying the row sets transferProvince to -1, so the 12 can only come from an accepted file.
    ResetNationOrders(3);
    EXPECT_EQ(ReadOrderFile(3), c.accepted) << c.major << "." << c.minor << "." << c.patch << " b" << c.build;
    EXPECT_EQ(NationOrderTable[3].politics[2].transferProvince, c.accepted ? 12 : -1);
  }
}

TEST(OrderFiles, ShortFileIsRefusedWhole) {
  SetTurn(7, 1941, 1);
  ResetNationOrders(5);
  NationOrderTable[5].offensives[0] = {10, 50, 1};
  ASSERT_TRUE(WriteOrderFile(5));
  std::vector<uint8_t> bytes = OrderFileBytes(OrderFilePath(5));
  // The cuts fall inside the version numbers, two values into the order block, and one byte before
  // the end.
  for (size_t size : {size_t{10}, size_t{16 + 8}, bytes.size() - 1}) {
    ASSERT_TRUE(platform::fs::ReplaceWriteBytes(OrderFilePath(5), {bytes.begin(), bytes.begin() + size}));
    // 77 differs from the 10 in the file, so even a partly stored read would show.
    NationOrderTable[5].offensives[0] = {77, 0, 0};
    datatest::ErrorCapture errors;
    EXPECT_FALSE(ReadOrderFile(5)) << size;
    EXPECT_EQ(NationOrderTable[5].offensives[0].province, 77) << size;
    EXPECT_FALSE(errors.errors().empty()) << size;
  }
  platform::fs::InjectReplaceWriteFailure(1);
  datatest::ErrorCapture errors;
  EXPECT_FALSE(WriteOrderFile(5));
  platform::fs::InjectReplaceWriteFailure(0);
  // The last loop pass left the file one byte short, and that is the size a failed write must
  // leave.
  EXPECT_EQ(OrderFileBytes(OrderFilePath(5)).size(), bytes.size() - 1) << "the old file stays";
}

namespace {

// A turn saved with the orders of nations 0 (human) and 1 (computer) in
// their files; nation 2 gives no orders (playerControl -1).
void PrepareTurn() {
  // The turn is set first because month, year and scenario are part of the order file names used
  // below.
  SetTurn(4, 1942, 1);
  for (auto& n : NationTable) n.playerControl = -1;
  NationTable[0].playerControl = 1;
  NationTable[1].playerControl = 0;
  PlayerNation = 0;
  TurnNation = 0;
  PhaseCode = 13;
  NetworkGame = 0;
  CopyField(DataFolder, "Valtoria\\");
  CopyField(ScenarioDataFile, "datas\\valtoria.xml");
  ASSERT_TRUE(WriteSaveGame(0, 1));
  for (int32_t nation : {0, 1, 2}) {
    ResetNationOrders(nation);
    NationOrderTable[nation].research[0] = {3, 0, 1, 2, 40, 1};
    ASSERT_TRUE(WriteOrderFile(nation));
  }
  // The rows are emptied so that a level 2 found after the hand-over was read from a file and not
  // left in memory.
  for (int32_t nation : {0, 1, 2}) ResetNationOrders(nation);
  NationOrderTable[2].research[1].level = 4;  // cleared by the hand-over
}

}  // namespace

TEST(OrderFiles, StartTurnExecutionReadsTheOrdersOfNationsThatGiveThem) {
  PrepareTurn();
  int titles = 0;
  TurnHandOverServices services;
  services.buildPhaseTitleText = [&] { ++titles; };
  SetTurnHandOverServices(services);
  StartTurnExecution();
  EXPECT_EQ(NationOrderTable[0].research[0].level, 2);
  EXPECT_EQ(NationOrderTable[1].research[0].level, 2);
  // Nation 2 has a file with level 2 as well, but with playerControl -1 it is not read and the row
  // ends up empty.
  EXPECT_EQ(NationOrderTable[2].research[0].level, -1);
  EXPECT_EQ(NationOrderTable[2].research[1].level, -1);
  EXPECT_EQ(PhaseCode, 50);
  EXPECT_EQ(WindowMode, 0);
  EXPECT_EQ(OrderWindowFlag, 1);
  EXPECT_EQ(OrderExecutionState.attackerNation, -1);
  EXPECT_EQ(OrderExecutionState.defenderNation, 1);
  EXPECT_EQ(OrderExecutionState.battleProvince, -1);
  EXPECT_EQ(OrderExecutionState.BattleSubState, 0);
  EXPECT_EQ(titles, 1);
  // The service holds a reference to the local counter, so it must be removed before the test
  // returns.
  SetTurnHandOverServices({});
}

TEST(OrderFiles, FinishButtonEndsSinglePlayerOrderEntry) {
  const struct {
    int32_t dx, dy;
    bool starts;
  } cases[] = {{124, 360, false}, {200, 376, false}, {125, 375, true}, {275, 345, true},
               {276, 360, false}, {200, 344, false}};
  TurnHandOverServices services;
  services.infoBoxOrigin = [](int32_t& x, int32_t& y) {
    x = 100;
    y = 40;
  };
  SetTurnHandOverServices(services);
  // The button spans offsets 125 to 275 across and 345 to 375 down from the info box origin, edges
  // included. With the origin at 100, 40 that is 225 to 375 by 385 to 415 on the screen.
  for (const auto& c : cases) {
    // A click that counts moves PhaseCode to 50, so each case needs the turn set up afresh.
    PrepareTurn();
    EndOrderEntry(100 + c.dx, 40 + c.dy);
    EXPECT_EQ(PhaseCode == 50, c.starts) << c.dx << ", " << c.dy;
  }
  PrepareTurn();
  NetworkGame = 1;
  // This point is offset 200, 360, inside the button, so only NetworkGame keeps the phase at 13.
  EndOrderEntry(300, 400);
  EXPECT_EQ(PhaseCode, 13) << "a network game hands over through its own records";
  NetworkGame = 0;
  SetTurnHandOverServices({});
}

TEST(OrderFiles, GameActionsGoOnlyToNetworkPeers) {
  std::vector<std::vector<float>> sent;
  TurnHandOverServices services;
  services.sendGameAction = [&](int32_t addressee, int32_t type, const float (&values)[10]) {
    sent.push_back({static_cast<float>(addressee), static_cast<float>(type)});
    sent.back().insert(sent.back().end(), values, values + 10);
  };
  SetTurnHandOverServices(services);
  NetworkGame = 0;
  SendGameAction(0, 114, 1, 2, 3, 4, 5, 6, 7, 8);
  EXPECT_TRUE(sent.empty());
  NetworkGame = 1;
  SendGameAction(2, 114, 1, 2, 3, 4, 5, 6, 7, 8);
  ASSERT_EQ(sent.size(), 1u);
  // Addressee and type come first, then the eight arguments; the last two of the ten values are
  // filled with 0.
  EXPECT_EQ(sent[0], (std::vector<float>{2, 114, 1, 2, 3, 4, 5, 6, 7, 8, 0, 0}));
  NetworkGame = 0;
  SetTurnHandOverServices({});
}
