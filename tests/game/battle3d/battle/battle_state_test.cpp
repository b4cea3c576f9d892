// The battle state file: its bytes, the versions it reads, the ready byte,
// malformed files that change nothing and a failed write that keeps the old file.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "game/battle3d/battle/battle.h"
#include "game/data/globals.h"
#include "game/data/net_tables.h"
#include "game/data/running_game.h"
#include "game/data/savegame.h"
#include "game/data/tables.h"
#include "platform/fs.h"
#include "tests/game/data/data_test_support.h"
#include "tests/support/test_helpers.h"

namespace {

namespace bt = game::battle3d::battle;
namespace gd = game::data;

// The file built by ExpectedFile carries no province number, so writer and reader must both be
// given this same one.
constexpr int32_t kProvince = 12;

// Little-endian bytes written by hand, the way the file is laid out.
struct Bytes {
  // Long, Float and Line append here and return the object, so a chain of calls lists the values
  // in file order.
  std::vector<uint8_t> b;
  // The shifts work on the unsigned form, so negative values come out as two's complement, low
  // byte first: 38 becomes 26 00 00 00 and -2 becomes FE FF FF FF in hex.
  Bytes& Long(int32_t v) {
    const uint32_t u = static_cast<uint32_t>(v);
    for (int k = 0; k < 4; ++k) b.push_back(static_cast<uint8_t>(u >> (8 * k)));
    return *this;
  }
  // Copies the bit pattern instead of converting the number: 0.25f is 0x3E800000 and lands as 00
  // 00 80 3E.
  Bytes& Float(float f) {
    int32_t v;
    std::memcpy(&v, &f, 4);
    return Long(v);
  }
  // Writes neither a length nor a closing zero, just the text with CR LF. "Version" therefore
  // takes 7 + 2 = 9 bytes and "ProvDatas" 11, which the offsets used by the tests count on.
  Bytes& Line(const char* text) {
    for (const char* p = text; *p; ++p) b.push_back(static_cast<uint8_t>(*p));
    b.push_back(13);
    b.push_back(10);
    return *this;
  }
};

// The values the file carries, in a known state.
void SetKnownState() {
  // ExpectedFile repeats these values as literals, so a change to one here needs the same change
  // there. BattleState::SetUp runs this before each test, and some loops call it again for a fresh
  // start per case.
  datatest::ClearTables();
  std::memset(&gd::PlayerSlotTable, 0, sizeof gd::PlayerSlotTable);
  gd::NetworkGame = 1;
  gd::NetworkHost = 0;
  // The two nations differ so that a writer or reader that swaps them is noticed.
  gd::PlayerNation = 2;
  gd::TurnNation = 4;
  // Latency and last-heard time depend on the nation number, so a row written in the wrong place
  // shows. Nation 4 alone is a ready human player with machine numbers.
  for (int32_t n = 0; n < gd::kMajorCount; ++n) {
    gd::NationTable[n].playerControl = n == 4 ? 1 : 0;
    gd::PlayerSlotTable[n].ready = n == 4 ? 1 : 0;
    gd::PlayerSlotTable[n].reportedLatency = 10 * n;
    gd::PlayerSlotTable[n].lastHeard = 100 + n;
    gd::PlayerSlotTable[n].platformId = n == 4 ? 7 : 0;
    gd::PlayerSlotTable[n].playerNumber = n == 4 ? 2 : 0;
  }
  gd::ProvinceRecord& p = gd::ProvinceTable[kProvince];
  p.control = 3;
  p.nationality = 3;
  p.weather = 1;
  p.value = 5;
  p.controlMonths = 2;
  p.terrain = 4;
  p.AIweight = 9;
  p.eventLock = 1;
  // A negative value checks that the sign survives the four bytes.
  p.aiBonus = -2;
  for (auto& side : gd::UnitSlotTable[kProvince])
    for (gd::UnitSlot& s : side) {
      // Fields not named here return to their defaults; the four set to -1 mean "none", where 0
      // would be a valid index.
      s = gd::UnitSlot{};
      s.nation = -1;
      s.unitType = -1;
      s.carriedBy = -1;
      s.targetProv = -1;
    }
  // One filled stack away from the corners of the table: side 1, slot 2 is the 19th of 32 blocks,
  // so a mix-up of the side and slot order moves it.
  gd::UnitSlot& s = gd::UnitSlotTable[kProvince][1][2];
  s.nation = 4;
  s.unitType = 17;
  s.numbers = 6;
  s.carriedBy = -1;
  s.startNumbers = 6;
  s.freeNumbers = 6;
  s.targetProv = -1;
  s.experience = 0.25f;
  gd::OrderExecutionState.battleResult = 1;
}

// Built from literals, without the writer under test, so that an error shared by writer and reader
// still shows. The length is 9 + 24 + 9 + 8 + 240 + 11 + 36 + 2048 + 4 = 2389 bytes.
std::vector<uint8_t> ExpectedFile() {
  Bytes f;
  // Version 1.4.0 build 38, followed by the network game and host flags.
  f.Line("Version").Long(1).Long(4).Long(0).Long(38).Long(1).Long(0);
  f.Line("Players").Long(2).Long(4);
  // Six longs for each nation: control, ready, latency, last heard, platform id and player number.
  // That is 24 bytes a row and 240 for the ten.
  for (int32_t n = 0; n < 10; ++n)
    f.Long(n == 4 ? 1 : 0).Long(n == 4 ? 1 : 0).Long(10 * n).Long(100 + n).Long(n == 4 ? 7 : 0).Long(n == 4 ? 2 : 0);
  f.Line("ProvDatas");
  f.Long(3).Long(3).Long(1).Long(5).Long(2).Long(4).Long(9).Long(1).Long(-2);
  for (int32_t side = 0; side < 2; ++side)
    for (int32_t slot = 0; slot < 16; ++slot) {
      const bool stack = side == 1 && slot == 2;
      // Each slot is 16 values of four bytes, 64 in total, the experience last and as a float.
      f.Long(stack ? 4 : -1).Long(stack ? 17 : -1).Long(stack ? 6 : 0).Long(0).Long(-1).Long(0).Long(0);
      f.Long(stack ? 6 : 0).Long(0).Long(0).Long(stack ? 6 : 0).Long(0).Long(0).Long(-1).Long(0);
      f.Float(stack ? 0.25f : 0.0f);
    }
  // The beaten side closes the file, which is why a test can reach it at size - 4.
  f.Long(1);
  return f.b;
}

// Everything a read may change, to compare before and after.
struct Snapshot {
  uint8_t network, host;
  int32_t playerNation, turnNation, result;
  gd::ProvinceRecord province;
  gd::UnitSlot slots[gd::kSideCount][gd::kSlotCount];
  gd::PlayerSlotRecord players[gd::kPlayerSlotCount];
  int32_t controls[gd::kMajorCount];

  // Takes copies, so later changes to the tables leave the snapshot alone. The province rows are
  // those of kProvince; a change to another province would go unnoticed.
  static Snapshot Take() {
    Snapshot s{};
    s.network = gd::NetworkGame;
    s.host = gd::NetworkHost;
    s.playerNation = gd::PlayerNation;
    s.turnNation = gd::TurnNation;
    s.result = gd::OrderExecutionState.battleResult;
    s.province = gd::ProvinceTable[kProvince];
    std::memcpy(s.slots, gd::UnitSlotTable[kProvince], sizeof s.slots);
    std::memcpy(s.players, gd::PlayerSlotTable, sizeof s.players);
    for (int32_t n = 0; n < gd::kMajorCount; ++n) s.controls[n] = gd::NationTable[n].playerControl;
    return s;
  }
  // Compares the tables byte by byte, so fields that the file does not carry must also stay as
  // they were.
  bool operator==(const Snapshot& o) const {
    return network == o.network && host == o.host && playerNation == o.playerNation && turnNation == o.turnNation &&
           result == o.result && std::memcmp(&province, &o.province, sizeof province) == 0 &&
           std::memcmp(slots, o.slots, sizeof slots) == 0 && std::memcmp(players, o.players, sizeof players) == 0 &&
           std::memcmp(controls, o.controls, sizeof controls) == 0;
  }
};

std::vector<uint8_t> FileOnDisk() {
  std::vector<uint8_t> bytes;
  platform::fs::ReadWholeFile(bt::kBattleStateFile, bytes);
  return bytes;
}

// Overwrites in place and does not grow the vector: at + 4 must not exceed its size.
void PutLong(std::vector<uint8_t>& bytes, size_t at, int32_t v) {
  for (int k = 0; k < 4; ++k) bytes[at + k] = static_cast<uint8_t>(static_cast<uint32_t>(v) >> (8 * k));
}

// The four version longs start here: major at 9, minor at 13, revision at 17 and build at 21.
constexpr size_t kVersionAt = 9;                    // after "Version" CR LF
// 9 + 24 + 9 + 8 = 50 is where nation 0's row begins; its control value takes four bytes, so ready
// is at 54.
constexpr size_t kFirstReadyAt = 9 + 24 + 9 + 8 + 4;  // nation 0's ready value

class BattleState : public ::testing::Test {
 protected:
  void SetUp() override { SetKnownState(); }
  // The injected failure outlives a test object, so it is reset here even when a test stops early.
  void TearDown() override { platform::fs::InjectReplaceWriteFailure(0); }
};

TEST_F(BattleState, WritesTheFieldsInTheirOrder) {
  EXPECT_EQ(bt::BattleStateBytes(kProvince), ExpectedFile());
  ASSERT_TRUE(bt::WriteBattleState(kProvince));
  EXPECT_EQ(FileOnDisk(), ExpectedFile());
}

TEST_F(BattleState, ReadsBackWhatWasWritten) {
  ASSERT_TRUE(bt::WriteBattleState(kProvince));
  const Snapshot written = Snapshot::Take();
  // Spoils values from each block of the file after the snapshot, so that the comparison can
  // succeed only if the read restores them.
  gd::NetworkGame = 0;
  gd::PlayerNation = 0;
  gd::TurnNation = 0;
  gd::OrderExecutionState.battleResult = -1;
  gd::PlayerSlotTable[4] = gd::PlayerSlotRecord{};
  gd::NationTable[4].playerControl = 0;
  gd::UnitSlotTable[kProvince][1][2].numbers = 1;
  gd::ProvinceTable[kProvince].value = 0;
  EXPECT_EQ(bt::ReadBattleState(kProvince), bt::BattleStateResult::kApplied);
  EXPECT_TRUE(Snapshot::Take() == written);
}

// A machine without a nation of its own (a computer-only game holds
// kMajorCount there, a game just left -1) writes kMajorCount and reads its
// own file back: the province's stacks come back for the battle.
TEST_F(BattleState, AMachineWithoutItsOwnNationReadsItsFileBack) {
  for (const int32_t none : {gd::kMajorCount, -1}) {
    SCOPED_TRACE(none);
    SetKnownState();
    gd::TurnNation = none;
    ASSERT_TRUE(bt::WriteBattleState(kProvince));
    // Neither 0 here nor the empty stack below matches the file, so both checks prove that the
    // read stored something.
    gd::TurnNation = 0;
    gd::UnitSlotTable[kProvince][1][2].numbers = 0;
    EXPECT_EQ(bt::ReadBattleState(kProvince), bt::BattleStateResult::kApplied);
    EXPECT_EQ(gd::TurnNation, gd::kMajorCount);
    EXPECT_EQ(gd::UnitSlotTable[kProvince][1][2].numbers, 6);
  }
}

TEST_F(BattleState, AMissingFileChangesNothing) {
  // Removing a file that is not there is no error, so the test does not depend on whether another
  // one wrote it before.
  std::filesystem::remove(platform::fs::ResolveForWrite(bt::kBattleStateFile));
  const Snapshot before = Snapshot::Take();
  EXPECT_EQ(bt::ReadBattleState(kProvince), bt::BattleStateResult::kMissing);
  EXPECT_TRUE(Snapshot::Take() == before);
}

TEST_F(BattleState, ReadsOnlyVersionsFrom133Build37) {
  struct Case {
    int32_t major, minor, revision, build;
    bool read;
  };
  const Case cases[] = {
      {1, 3, 2, 37, false}, {1, 3, 2, 99, false}, {1, 3, 3, 36, false}, {1, 4, 0, 36, false},
      {0, 9, 9, 99, false}, {1, 2, 9, 40, false}, {1, 3, 3, 37, true},  {2, 0, 0, 37, true},
      {1, 4, 0, 38, true},  {2, 0, 0, 36, false},
  };
  const std::vector<uint8_t> base = ExpectedFile();
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.major) + "." + std::to_string(c.minor) + "." + std::to_string(c.revision) +
                 " build " + std::to_string(c.build));
    SetKnownState();
    std::vector<uint8_t> bytes = base;
    PutLong(bytes, kVersionAt, c.major);
    PutLong(bytes, kVersionAt + 4, c.minor);
    PutLong(bytes, kVersionAt + 8, c.revision);
    PutLong(bytes, kVersionAt + 12, c.build);
    PutLong(bytes, bytes.size() - 4, 0);  // beaten side 0, the known state has 1
    EXPECT_EQ(bt::BattleStateVersionAccepted(c.major, c.minor, c.revision, c.build), c.read);
    const Snapshot before = Snapshot::Take();
    const bt::BattleStateResult r = bt::ReadBattleStateBytes(bytes, kProvince);
    EXPECT_EQ(r, c.read ? bt::BattleStateResult::kApplied : bt::BattleStateResult::kVersionIgnored);
    if (c.read)
      EXPECT_EQ(gd::OrderExecutionState.battleResult, 0);
    else
      EXPECT_TRUE(Snapshot::Take() == before);
  }
}

TEST_F(BattleState, TheReadyByteIsSetOnlyForExactlyOne) {
  // 257 is 0x101, which would become 1 if it were cut to a byte before the comparison. Odd values
  // are stored as 0 and the file is still applied, unlike an odd player control, which refuses it.
  const std::pair<int32_t, uint8_t> cases[] = {{1, 1}, {0, 0}, {2, 0}, {-1, 0}, {257, 0}};
  for (const auto& [stored, ready] : cases) {
    SCOPED_TRACE(stored);
    std::vector<uint8_t> bytes = ExpectedFile();
    PutLong(bytes, kFirstReadyAt, stored);
    // Neither 0 nor 1, so a read that leaves the byte alone fails in every case.
    gd::PlayerSlotTable[0].ready = 7;
    ASSERT_EQ(bt::ReadBattleStateBytes(bytes, kProvince), bt::BattleStateResult::kApplied);
    EXPECT_EQ(gd::PlayerSlotTable[0].ready, ready);
  }
}

TEST_F(BattleState, MalformedFilesChangeNothing) {
  datatest::ErrorCapture errors;
  const std::filesystem::path folder =
      std::filesystem::path(testsupport::SourceFolder()) / "tests/malformed/battle_state";
  ASSERT_TRUE(std::filesystem::is_directory(folder));
  int samples = 0;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    SCOPED_TRACE(entry.path().filename().string());
    std::ifstream in(entry.path(), std::ios::binary);
    // The stream-buffer iterators keep whitespace bytes, and the extra parentheses stop the line
    // from being parsed as a function declaration.
    const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // No reset between samples is needed, since a refused read has to leave the state as it was.
    const Snapshot before = Snapshot::Take();
    EXPECT_EQ(bt::ReadBattleStateBytes(bytes, kProvince), bt::BattleStateResult::kRefused);
    EXPECT_TRUE(Snapshot::Take() == before);
    ++samples;
  }
  // An empty folder would otherwise pass without testing a single file.
  EXPECT_GT(samples, 0);
  EXPECT_FALSE(errors.errors().empty());
}

TEST_F(BattleState, OutOfRangeValuesAreRefusedWhole) {
  struct Case {
    const char* what;
    size_t at;
    int32_t value;
  };
  constexpr size_t kPlayerNationAt = 9 + 24 + 9;
  // Offsets 42, 46, 50 and 301: the two nations, nation 0's control and the province's first
  // value. The second field refuses -1 but takes kMajorCount, as the test of a machine without its
  // own nation shows.
  const Case cases[] = {
      {"current nation 10", kPlayerNationAt, 10},
      {"own nation -1", kPlayerNationAt + 4, -1},
      {"player control 2", kPlayerNationAt + 8, 2},
      {"province holder 500", kPlayerNationAt + 8 + 240 + 11, 500},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<uint8_t> bytes = ExpectedFile();
    PutLong(bytes, c.at, c.value);
    SetKnownState();
    // The file holds 1 here, so a read that applied the result before refusing the file would be
    // caught.
    gd::OrderExecutionState.battleResult = -1;
    const Snapshot before = Snapshot::Take();
    EXPECT_EQ(bt::ReadBattleStateBytes(bytes, kProvince), bt::BattleStateResult::kRefused);
    EXPECT_TRUE(Snapshot::Take() == before);
  }
  // A province outside the table takes no block at all.
  EXPECT_EQ(bt::ReadBattleStateBytes(ExpectedFile(), 160), bt::BattleStateResult::kRefused);
  // The bytes themselves are well formed, so the refusal comes from the province number alone.
  EXPECT_EQ(bt::ReadBattleStateBytes(ExpectedFile(), -1), bt::BattleStateResult::kRefused);
}

TEST_F(BattleState, AFailedWriteKeepsTheOldFile) {
  ASSERT_TRUE(bt::WriteBattleState(kProvince));
  const std::vector<uint8_t> old = FileOnDisk();
  // Live values now differ from the saved 1 and 6, so a file touched by the failed write would not
  // match the old bytes.
  gd::OrderExecutionState.battleResult = 0;
  gd::UnitSlotTable[kProvince][1][2].numbers = 2;
  platform::fs::InjectReplaceWriteFailure(1);
  EXPECT_FALSE(bt::WriteBattleState(kProvince));
  platform::fs::InjectReplaceWriteFailure(0);
  EXPECT_EQ(FileOnDisk(), old);
  // The old file must still be readable, not merely unchanged: the read brings back result 1 and 6
  // units over the live -1 and 2.
  gd::OrderExecutionState.battleResult = -1;
  EXPECT_EQ(bt::ReadBattleState(kProvince), bt::BattleStateResult::kApplied);
  EXPECT_EQ(gd::OrderExecutionState.battleResult, 1);
  EXPECT_EQ(gd::UnitSlotTable[kProvince][1][2].numbers, 6);
}

}  // namespace
