// The month-end upload: the host's tables reach a cleared client whole, the
// client's wait survives pauses, boxes and a month-end call in the same
// message and gives up on a dead host, and values from the host are checked.
#include <bit>
#include <limits>
#include <fstream>
#include <iterator>

#include "game/data/savegame.h"
#include "platform/fs.h"
#include "upload_fixture.h"

namespace {

using namespace nettest;

// The records of the host's messages, type by type (the order they were sent).
std::vector<int> Categories(const std::vector<std::vector<uint8_t>>& messages) {
  std::vector<int> out;
  for (const auto& m : messages) {
    size_t at = 0;
    while (at + 13 <= m.size()) {
      const int type = m[at + 1] | (m[at + 2] << 8);
      if (type == 0) break;
      if (out.empty() || out.back() != type) out.push_back(type);
      at += m[at + 8] == 3 ? 65 : 13;
    }
  }
  return out;
}

TEST_F(UploadGame, TheClientsTablesEqualTheHostsAfterTheUpload) {
  ASSERT_TRUE(loaded_);
  StartAsClient();
  PlayAMonthOnTheHost();
  const auto host = SyncedTables::Take();
  const auto messages = HostUpload();
  ASSERT_GE(messages.size(), 2u) << "the sample's upload fills more than one buffer";
  EXPECT_EQ(Categories(messages), (std::vector<int>{4, 5, 7, 8, 13, 19, 21, 22, 24, 25, 26, 1}));

  ScrambleSynchronisedFields();
  gn::ClearSyncedState();
  for (const auto& m : messages) Deliver(m);
  EXPECT_EQ(gn::WaitForNetRecord(), 1);
  ExpectSynchronised(*host);
  EXPECT_EQ(gd::SideTable[4].status, -37.25f);
  EXPECT_EQ(gd::SideTable[5].status, 0.0f);
  EXPECT_EQ(gd::UnitSlotTable[11][0][0].numbers, 0) << "a stack without a count stays cleared";
  EXPECT_EQ(gd::UnitSlotTable[11][0][1].numbers, 6) << "a stack without a marker object travels too";
  EXPECT_EQ(gd::UnitSlotTable[11][0][1].markerObject, 0);
  EXPECT_EQ(gd::ProductionQueue[998].nation, 0) << "an entry without a count stays cleared";
  EXPECT_TRUE(reports_.empty()) << reports_.front().text;
  EXPECT_EQ(gd::NetSyncState.stopReading, 0);
}

// The hits below a whole unit that the stacks of the major nations carry out
// of the month's battles end with the month on every machine: the host drops
// them as it uploads, a client once the upload has arrived. A minor nation's
// stacks keep theirs (they do not travel).
TEST_F(UploadGame, TheMajorNationsBattleHitsEndWithTheMonthOnEveryMachine) {
  ASSERT_TRUE(loaded_);
  StartAsClient();
  gd::UnitSlot& major = gd::UnitSlotTable[11][0][0];  // nation 3
  gd::UnitSlot& minor = gd::UnitSlotTable[32][0][0];  // nation 10
  ASSERT_EQ(major.nation, 3);
  ASSERT_EQ(minor.nation, 10);
  major.damage = 4;
  minor.damage = 2;
  const auto messages = HostUpload();
  EXPECT_EQ(major.damage, 0) << "the host's";
  EXPECT_EQ(minor.damage, 2) << "the host's";
  major.damage = 5;
  minor.damage = 1;
  gn::ClearSyncedState();
  for (const auto& m : messages) Deliver(m);
  EXPECT_EQ(gn::WaitForNetRecord(), 1);
  EXPECT_EQ(major.damage, 0) << "the client's";
  EXPECT_EQ(minor.damage, 1) << "the client's";
}

TEST_F(UploadGame, TheUploadStartsAFreshMessageAfterWhatWasQueued) {
  ASSERT_TRUE(loaded_);
  StartAsClient();
  gd::NetworkHost = 1;
  const float call[10] = {1.0f};
  gn::PackNetRecord(0, 123, 0, 0, 0, 0, 0, 0.0f, "", -1, -1, call);
  const auto messages = HostUpload();
  ASSERT_GE(messages.size(), 2u);
  EXPECT_EQ(Categories({messages[0]}), (std::vector<int>{123})) << "the month-end call goes alone";
  EXPECT_EQ(Categories({messages[1]}).front(), 4);
}

TEST_F(UploadGame, AMessageHoldingTheMonthEndCallAndThenUploadRecordsLosesNothing) {
  StartAsClient();
  gn::Hooks().dispatchRemoteCall = [](int32_t, int32_t) { gd::NetSyncState.stopReading = 1; };
  Message m;
  m.Call(123).Short(4, 2, 0, 1, 777.0f).Short(13, 5, 2, 1, 3.0f).Short(1, 0, 1, 1, 0.0f, 100);
  Deliver(m.bytes);
  EXPECT_EQ(gn::ReadNetRecords(Now()), 1);
  EXPECT_NE(gd::StockTable[2].pp, 777) << "the reader stops at the month-end call";
  gn::ClearSyncedState();
  EXPECT_EQ(gn::WaitForNetRecord(), 1);
  EXPECT_EQ(gd::StockTable[2].pp, 777);
  EXPECT_EQ(gd::ProvinceTable[5].control, 3) << "read after the clear, not wiped by it";
  EXPECT_EQ(gd::NetSyncState.stopReading, 0) << "the reader reads on after the wait";
}

TEST_F(UploadGame, AStepPauseOrTheInformationBoxDoesNotHoldTheWait) {
  StartAsClient();
  gd::SelectionState.replayBusy = 1;
  gd::RemoteStepPauseStart = -1;  // until cleared
  gd::WindowMode = 101;
  Message m;
  m.Short(4, 1, 0, 1, 55.0f).Short(1, 0, 1, 1, 0.0f, 100);
  Deliver(m.bytes);
  const int32_t start = Now();
  EXPECT_EQ(gn::WaitForNetRecord(), 1);
  EXPECT_LT(Now() - start, 1000);
  EXPECT_EQ(gd::StockTable[1].pp, 55);
  EXPECT_EQ(gd::SelectionState.replayBusy, 0);
  EXPECT_EQ(gd::WindowMode, 101) << "the box stays open";
}

TEST_F(UploadGame, AHostThatDiesInItsUploadEndsTheGameAfter120SecondsAndLosesNothing) {
  ASSERT_TRUE(loaded_);
  StartAsClient();
  ASSERT_TRUE(gd::WriteSaveGame(0, 1));
  ASSERT_TRUE(gd::WriteSaveGame(3, 0));
  auto bytes = [](int32_t number, int32_t temporary) {
    std::vector<uint8_t> out;
    const auto path = platform::fs::ResolveForRead(gd::SaveGamePath(number, temporary));
    if (path) {
      std::ifstream in(*path, std::ios::binary);
      out.assign(std::istreambuf_iterator<char>(in), {});
    }
    return out;
  };
  const auto temporary = bytes(0, 1), saved = bytes(3, 0);
  ASSERT_FALSE(temporary.empty());
  const auto before = SyncedTables::Take();

  Message part;  // the first records of the upload, then nothing
  part.Short(4, 1, 0, 1, 1.0f).Short(13, 7, 2, 1, 2.0f);
  Deliver(part.bytes);
  gn::ClearSyncedState();
  const int32_t start = Now();
  EXPECT_EQ(gn::WaitForNetRecord(), 0);
  EXPECT_GE(Now() - start, gn::kUploadSilenceLimit);
  EXPECT_LT(Now() - start, gn::kUploadSilenceLimit + 15000);
  EXPECT_EQ(boxes_, std::vector<std::string>{"NETWORK GAME LOST !!!"});
  EXPECT_EQ(leftGame_, 1);
  EXPECT_EQ(bytes(0, 1), temporary);
  EXPECT_EQ(bytes(3, 0), saved);
  // The tables are as they were before the clear, not half an upload.
  ExpectSynchronised(*before, true);
}

// At the month end that finds the game over the host sends the finished
// mark with no upload before it, then the game-over record. A client that
// cleared its tables for the upload does not take the empty upload for the
// new month's state (a client left with cleared stacks, research and
// provinces would write them into its savegame): it reads on until the
// result has come and ends the wait with the tables as the month left them.
// A host that leaves at once (its end screen's O.K.) may have its notice
// read in the same pass (a client that lags behind): the client leaves the
// session but keeps the result on its end-of-game screen, without the "host
// has ended" box.
class GameOverUpload : public UploadGame {
 protected:
  void EndTheMonthWithTheResult(bool hostLeaves) {
    ASSERT_TRUE(loaded_);
    StartAsClient();
    PlayAMonthOnTheHost();
    const auto before = SyncedTables::Take();
    gn::ClearSyncedState();
    Message finished, result, ended;
    finished.Short(1, 0, 1, 1, 0.0f, 100);
    result.Short(1017, 0, 1, 1, 3.0f);
    ended.Short(1008, 0, 1, 1, 0.0f);
    Deliver(finished.bytes);
    Deliver(result.bytes);
    if (hostLeaves) Deliver(ended.bytes);
    const int32_t start = Now();
    EXPECT_EQ(gn::WaitForNetRecord(), 0) << "no new month's state came";
    EXPECT_LT(Now() - start, gn::kUploadSilenceLimit);
    EXPECT_EQ(gd::FrontEndState, gn::kFrontEndGameOver);
    EXPECT_EQ(gd::VictoryResult, 3);
    EXPECT_EQ(gd::NetworkGame, hostLeaves ? 0 : 1) << "the game is left only when the host leaves";
    EXPECT_EQ(leftGame_, 0);
    EXPECT_TRUE(boxes_.empty());
    EXPECT_EQ(gd::NetSyncState.stopReading, 0);
    ExpectSynchronised(*before, true);
  }
};

TEST_F(GameOverUpload, AFinishedMarkWithoutAnUploadWaitsForTheResultAndKeepsTheTables) {
  EndTheMonthWithTheResult(false);
}

TEST_F(GameOverUpload, AHostLeavingRightAfterTheResultLeavesTheEndScreenAndTheTables) {
  EndTheMonthWithTheResult(true);
}

// ---- Single records, applied as they arrive ----

struct StateCase {
  const char* what;
  int category, index, sub1, sub2, field, integer;
  // Where the value would go, its value before, and whether it changes.
  int32_t* target;
  bool changes;
};

TEST_F(UploadGame, StateRecordsOutsideTheirRowsOrFieldsOrRangesChangeNothing) {
  // Object numbers of the game: from the first unit object up to the world-map terrain.
  const int32_t ranges[gd::kObjectRangeCount] = {100, 1000, 2000, 3000, 2500, 5000};
  std::memcpy(gd::ObjectNumberRanges, ranges, sizeof ranges);
  gd::UnitSlot& s = gd::UnitSlotTable[3][1][2];
  const StateCase cases[] = {
      {"stocks of nation 10", 4, 10, 0, 0, 0, 5, &gd::StockTable[10].pp, true},
      {"stocks of nation 11", 4, 11, 0, 0, 0, 5, &gd::StockTable[11].pp, false},
      {"stack field 4", 19, 3, 1, 2, 4, 5, &s.numbers, false},
      {"stack field 13", 19, 3, 1, 2, 13, 5, &s.damage, false},
      {"stack field 15", 19, 3, 1, 2, 15, 5, &s.damage, false},
      {"stack of side 2", 19, 3, 2, 2, 3, 5, &s.numbers, false},
      {"stack of slot 16", 19, 3, 1, 16, 3, 5, &gd::UnitSlotTable[3][1][15].numbers, false},
      {"stack count", 19, 3, 1, 2, 3, 5, &s.numbers, true},
      {"negative stack count", 19, 3, 1, 2, 3, -1, &s.numbers, false},
      {"stack nation 40", 19, 3, 1, 2, 1, 40, &s.nation, false},
      {"stack unit type 250", 19, 3, 1, 2, 2, 250, &s.unitType, false},
      {"carried by -30001", 19, 3, 1, 2, 7, -30001, &s.carriedBy, true},
      {"carried by 16", 19, 3, 1, 2, 7, 16, &s.carriedBy, false},
      {"carried by -2", 19, 3, 1, 2, 7, -2, &s.carriedBy, false},
      {"target 20007", 19, 3, 1, 2, 17, 20007, &s.targetProv, true},
      {"target 160", 19, 3, 1, 2, 17, 160, &s.targetProv, false},
      {"marker inside the ranges", 19, 3, 1, 2, 6, 4999, &s.markerObject, true},
      {"marker outside the ranges", 19, 3, 1, 2, 6, 5000, &s.markerObject, false},
      {"marker below the ranges", 19, 3, 1, 2, 6, 99, &s.markerObject, false},
      {"province holder 40", 13, 3, 0, 0, 2, 40, &gd::ProvinceTable[3].control, false},
      {"province 160", 13, 160, 0, 0, 2, 1, &gd::ProvinceTable[159].control, false},
      {"weather 5", 13, 3, 0, 0, 32, 5, &gd::ProvinceTable[3].weather, false},
      {"months held -1", 13, 3, 0, 0, 33, -1, &gd::ProvinceTable[3].controlMonths, false},
      {"nationality none", 13, 3, 0, 0, 3, -1, &gd::ProvinceTable[3].nationality, true},
      {"nationality 39", 13, 3, 0, 0, 3, 39, &gd::ProvinceTable[3].nationality, true},
      {"nationality 40", 13, 3, 0, 0, 3, 40, &gd::ProvinceTable[3].nationality, false},
      {"nationality -2", 13, 3, 0, 0, 3, -2, &gd::ProvinceTable[3].nationality, false},
      {"research target 260", 5, 2, 3, 0, 3, 260, &gd::ResearchClassTable[2][3].nextUnitType, false},
      {"research class 8", 5, 2, 8, 0, 1, 1, &gd::ResearchClassTable[2][7].level, false},
      {"research of a minor", 5, 10, 0, 0, 1, 1, &gd::ResearchClassTable[9][7].level, false},
      {"relation 3", 8, 1, 2, 0, 0, 3, &gd::RelationTable[1][2], false},
      {"relation toward 10", 8, 1, 10, 0, 0, 1, &gd::RelationTable[1][9], false},
      {"relation", 8, 1, 2, 0, 0, 2, &gd::RelationTable[1][2], true},
      {"tendency", 7, 39, 0, 0, 2, -100, &gd::SideTable[39].tendency, true},
      {"member 3", 7, 2, 0, 0, 1, 3, &gd::SideTable[2].member, false},
      {"player control -1", 7, 2, 0, 0, 5, -1, &gd::NationTable[2].playerControl, true},
      {"player control 2", 7, 2, 0, 0, 5, 2, &gd::NationTable[2].playerControl, false},
      {"player control -2", 7, 2, 0, 0, 5, -2, &gd::NationTable[2].playerControl, false},
      {"research costs of level 4", 5, 2, 3, 0, 8, 77, &gd::ResearchClassTable[2][3].costs[3], true},
      {"production unit type -2", 21, 4, 0, 0, 1, -2, &gd::ProductionQueue[4].unitType, false},
      {"production entry 1000", 21, 1000, 0, 0, 2, 1, &gd::ProductionQueue[999].numbers, false},
      {"production count -3", 21, 4, 0, 0, 2, -3, &gd::ProductionQueue[4].numbers, false},
      {"city holder 40", 24, 3, 0, 0, 10, 40, &gd::CityTable[3].control, false},
      {"city 150", 24, 150, 0, 0, 10, 1, &gd::CityTable[149].control, false},
      {"building kind 10", 25, 3, 0, 0, 5, 10, &gd::CityBuildingTable[3].kind, false},
      {"building object outside", 25, 3, 0, 0, 4, 5000, &gd::CityBuildingTable[3].buildingObject, false},
      {"building of sub1 1", 25, 3, 1, 0, 0, 4, &gd::CityBuildingTable[3].size, false},
      {"unit type field 61", 22, 3, 0, 0, 61, 4, &gd::UnitTypeTable[3].productionCounter, false},
      {"game id of index 1", 26, 1, 0, 0, 0, 4, &gd::GameId, false},
      {"category 9", 9, 0, 0, 0, 0, 4, &gd::GameId, false},
  };
  for (const StateCase& c : cases) {
    const int32_t before = *c.target = 1;
    reports_.clear();
    gn::ApplyStateCategory(c.category, c.index, c.sub1, c.sub2, c.field, c.integer, 0.0f, "");
    if (c.changes) {
      EXPECT_EQ(*c.target, c.integer) << c.what;
    } else {
      EXPECT_EQ(*c.target, before) << c.what;
    }
  }
  // A refused value is reported, a record outside the rows is not.
  reports_.clear();
  gn::ApplyStateCategory(19, 3, 1, 2, 7, 16, 0.0f, "");
  EXPECT_EQ(reports_.size(), 1u);
  reports_.clear();
  gn::ApplyStateCategory(19, 3, 1, 16, 7, 1, 0.0f, "");
  EXPECT_TRUE(reports_.empty());
}

TEST_F(UploadGame, ByteFieldsAreOneOnlyForTheValueOne) {
  gd::UnitSlot& s = gd::UnitSlotTable[0][0][0];
  for (int field : {5, 10, 12}) {
    for (auto [value, want] : {std::pair{1, 1}, {2, 0}, {0, 0}, {-1, 0}}) {
      gn::ApplyStateCategory(19, 0, 0, 0, field, value, 0.0f, "");
      const uint8_t got = field == 5 ? s.freshFlag : field == 10 ? s.active : s.freeForOrders;
      EXPECT_EQ(got, want) << field << " " << value;
    }
  }
}

// A stack's experience arrives as its exact bits in two halves of 16; a half
// out of its range, a value that is not a number or below 0 is refused and
// changes nothing.
TEST_F(UploadGame, AStacksExperienceArrivesToTheLastBit) {
  gd::UnitSlot& s = gd::UnitSlotTable[7][1][3];
  auto send = [](float value) {
    const uint32_t bits = std::bit_cast<uint32_t>(value);
    gn::ApplyStateCategory(19, 7, 1, 3, gn::kStackExperienceLowBitsField, static_cast<int32_t>(bits & 0xFFFFu), 0.0f, "");
    gn::ApplyStateCategory(19, 7, 1, 3, gn::kStackExperienceHighBitsField, static_cast<int32_t>(bits >> 16), 0.0f, "");
  };
  send(1.1f);
  EXPECT_EQ(std::bit_cast<uint32_t>(s.experience), std::bit_cast<uint32_t>(1.1f));
  for (float wrong : {std::numeric_limits<float>::quiet_NaN(), -0.5f, std::numeric_limits<float>::infinity()}) {
    reports_.clear();
    send(wrong);
    EXPECT_EQ(std::bit_cast<uint32_t>(s.experience), std::bit_cast<uint32_t>(1.1f)) << wrong;
    EXPECT_EQ(reports_.size(), 1u) << wrong;
  }
  reports_.clear();
  gn::ApplyStateCategory(19, 7, 1, 3, gn::kStackExperienceHighBitsField, 0x10000, 0.0f, "");
  EXPECT_EQ(reports_.size(), 1u);
  EXPECT_EQ(std::bit_cast<uint32_t>(s.experience), std::bit_cast<uint32_t>(1.1f));
}

// A side's status arrives in thousandths, then its exact bits in two halves
// of 16; a half out of its range is refused and changes nothing.
TEST_F(UploadGame, ASidesStatusArrivesToTheLastBit) {
  const float exact = 0.4f;  // 399.99998 thousandths
  const uint32_t bits = std::bit_cast<uint32_t>(exact);
  gn::ApplyStateCategory(7, 4, 0, 0, 0, 0, exact, "");
  gn::ApplyStateCategory(7, 4, 0, 0, gn::kSideStatusLowBitsField, static_cast<int32_t>(bits & 0xFFFF), 0.0f, "");
  gn::ApplyStateCategory(7, 4, 0, 0, gn::kSideStatusHighBitsField, static_cast<int32_t>(bits >> 16), 0.0f, "");
  EXPECT_EQ(std::bit_cast<uint32_t>(gd::SideTable[4].status), bits);
  for (const auto& [field, half] : {std::pair{gn::kSideStatusLowBitsField, 65536}, {gn::kSideStatusHighBitsField, -1}}) {
    reports_.clear();
    gn::ApplyStateCategory(7, 4, 0, 0, field, half, 0.0f, "");
    EXPECT_EQ(std::bit_cast<uint32_t>(gd::SideTable[4].status), bits) << field;
    EXPECT_EQ(reports_.size(), 1u) << field;
  }
}

// A stack's move is replayed on a client by the same choice of slot the
// host made, which reads the attack orders (target province and count) of
// the moving stack and of the stacks in the target province: orders the
// host's computer players give during the month. The host's move call
// follows those orders, so the client holds them when it replays the move
// and merges where the host merged (here: the host keeps the 2 arriving
// units apart from the 5 bound for another province). A stack without a
// count sends nothing; another call sends no orders.
TEST_F(UploadGame, AMoveCallFollowsTheAttackOrdersItsChoiceOfSlotReads) {
  StartAsClient();
  auto stack = [](int32_t p, int32_t side, int32_t slot, int32_t type, int32_t count, int32_t target,
                  int32_t targetCount) {
    gd::UnitSlot& s = gd::UnitSlotTable[p][side][slot];
    s = {};
    s.nation = 1;
    s.unitType = type;
    s.numbers = count;
    s.carriedBy = -1;
    s.targetProv = target;
    s.targetNumbers = targetCount;
  };
  struct Place {
    int32_t province, side, slot;
  };
  const Place places[] = {{25, 0, 0}, {22, 0, 0}, {22, 0, 1}, {22, 0, 2}, {22, 1, 4}};
  auto setUp = [&](bool host) {
    for (int32_t p : {22, 25})
      for (auto& side : gd::UnitSlotTable[p])
        for (gd::UnitSlot& s : side) s = {};
    // The host's orders; the client has none of them.
    stack(25, 0, 0, 0, 2, host ? 23 : -1, host ? 2 : 0);
    stack(22, 0, 0, 0, 5, host ? 24 : -1, host ? 3 : 0);
    stack(22, 0, 1, 9, 2, host ? 18 : -1, host ? 2 : 0);
    stack(22, 0, 2, 0, 0, host ? 7 : -1, host ? 1 : 0);
    stack(22, 1, 4, 0, 3, host ? 20 : -1, host ? 3 : 0);
  };
  struct Seen {
    int32_t target = -2, count = -2;
  };
  std::vector<Seen> seen;
  gn::Hooks().dispatchRemoteCall = [&](int32_t, int32_t) {
    seen.clear();
    for (const Place& p : places) {
      const gd::UnitSlot& s = gd::UnitSlotTable[p.province][p.side][p.slot];
      seen.push_back({s.targetProv, s.targetNumbers});
    }
  };
  // A running move places the units where its path ends, short of the
  // order's target (24) when the path is longer than one move.
  struct Case {
    const char* name;
    int32_t type;
    float values[10];
    int32_t movePlace;  // -1: no move runs
    bool move;
  };
  const Case cases[] = {
      {"the movement phase's move", 114, {1, 22, -1, -1, 25, 0, 0, 2, 54, 0}, -1, true},
      {"a move whose path ends short of the target", 114, {1, 24, -1, -1, 25, 0, 0, 2, 54, 0}, 22, true},
      {"a battle's move", 101, {1, 25, 0, 0, 2, 22}, -1, true},
      {"another call", 123, {1, 25, 0, 0, 2, 22}, 22, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    setUp(true);
    gd::SelectionState.animationState = c.movePlace >= 0 ? 1 : 0;
    gd::SelectionState.dialogProvince = c.movePlace;
    gd::NetworkHost = 1;
    gn::PackNetRecord(0, c.type, 0, 0, 0, 0, 0, 0.0f, "", -1, -1, c.values);
    ASSERT_TRUE(MemblockExists(gn::kMainBlock));
    SendNetMemblock(0, gn::kMainBlock, 1);
    gn::ClearNetBuffers();
    gd::NetworkHost = 0;
    gd::SelectionState.animationState = 0;
    const std::vector<uint8_t> message = Received().back();
    std::vector<int> sent = Categories({message});
    const std::vector<int> want = c.move ? std::vector<int>{19, c.type} : std::vector<int>{c.type};
    sent.resize(std::min(sent.size(), want.size()));
    EXPECT_EQ(sent, want);
    setUp(false);
    seen.clear();
    Deliver(message);
    gn::ReadNetRecords(Now());
    ASSERT_EQ(seen.size(), std::size(places)) << "the call was replayed";
    const Seen orders[] = {{23, 2}, {24, 3}, {18, 2}, {-1, 0}, {20, 3}};
    for (size_t i = 0; i < std::size(places); ++i) {
      const Seen expected = c.move ? orders[i] : Seen{-1, 0};
      EXPECT_EQ(seen[i].target, expected.target) << i;
      EXPECT_EQ(seen[i].count, expected.count) << i;
    }
    gd::SelectionState.replayBusy = 0;
    gd::RemoteStepPauseStart = 0;
  }
  EXPECT_TRUE(reports_.empty()) << reports_.front().text;
}

// Object numbers are each machine's own. The host sends the month's upload
// four times; a client applies the first in its month-end wait, reloads the
// map, whose stacks get objects of the client's own numbering, and reads the
// other copies during its order entry without applying them: its stacks stay
// on their own objects (with the host's numbers they would name objects the
// client does not have, and the mover refuses such a stack). The next
// month's upload is applied whole again.
TEST_F(UploadGame, LaterCopiesOfTheUploadLeaveTheClientsStacksOnTheirOwnObjects) {
  StartAsClient();
  const int32_t ranges[gd::kObjectRangeCount] = {100, 1000, 2000, 3000, 2500, 5000};
  std::memcpy(gd::ObjectNumberRanges, ranges, sizeof ranges);
  // The host's stacks in province 8: the second one split off during the
  // month, on objects the host made then.
  for (gd::UnitSlot& s : gd::UnitSlotTable[8][0]) s = {};
  auto stack = [](int32_t slot, int32_t marker, int32_t model, int32_t second) {
    gd::UnitSlot& s = gd::UnitSlotTable[8][0][slot];
    s.nation = 1;
    s.unitType = 15;
    s.numbers = 1;
    s.carriedBy = -1;
    s.markerObject = marker;
    s.unitObject = model;
    s.secondMarkerObject = second;
  };
  stack(0, 503, 504, 0);
  stack(1, 547, 548, 549);
  const auto messages = HostUpload();
  ReadMonthEndUpload(messages);
  if (HasFatalFailure()) return;
  struct Objects {
    int32_t marker, model, second;
    bool operator==(const Objects&) const = default;
  };
  auto objects = [](int32_t slot) {
    const gd::UnitSlot& s = gd::UnitSlotTable[8][0][slot];
    return Objects{s.markerObject, s.unitObject, s.secondMarkerObject};
  };
  EXPECT_EQ(objects(1), (Objects{547, 548, 549})) << "the cleared client takes the host's numbers";
  // The client's reload: slot 1 on objects of the client's numbering, slot 0
  // without objects; then its player merges a unit into slot 1.
  stack(0, 0, 0, 0);
  stack(1, 506, 507, 0);
  gd::UnitSlotTable[8][0][1].numbers = 2;
  for (int copy = 2; copy <= 4; ++copy) {
    SCOPED_TRACE(copy);
    ReadLateCopy(messages);
    EXPECT_EQ(objects(1), (Objects{506, 507, 0}));
    EXPECT_EQ(gd::UnitSlotTable[8][0][1].numbers, 2);
    EXPECT_EQ(objects(0), (Objects{0, 0, 0}));
  }
  // The next month's upload (here the same tables) is applied whole.
  ReadMonthEndUpload(messages);
  if (HasFatalFailure()) return;
  EXPECT_EQ(objects(1), (Objects{547, 548, 549}));
  EXPECT_EQ(gd::UnitSlotTable[8][0][1].numbers, 1);
  EXPECT_EQ(objects(0), (Objects{503, 504, 0}));
  EXPECT_TRUE(reports_.empty()) << reports_.front().text;
}

// What a client's player does in the order entry changes the shared tables
// at once: a purchase lowers the stock shown in the title line and fills a
// production entry and the type's counter, a research order lowers the stock
// and clears the class's target, a move gives its stack a target. The
// month's later copies of the upload, read meanwhile, leave all of it as the
// player left it; the host's attack orders of a move (stack records outside
// the copies) still arrive, and so does the next month's upload, whole.
TEST_F(UploadGame, LaterCopiesOfTheUploadLeaveWhatTheClientsPlayerOrdered) {
  ASSERT_TRUE(loaded_);
  StartAsClient();
  PlayAMonthOnTheHost();
  gd::ResearchClassTable[kClientNation][2].nextUnitType = 17;  // the class's research target
  const auto host = SyncedTables::Take();
  const auto messages = HostUpload();
  ReadMonthEndUpload(messages);
  if (HasFatalFailure()) return;
  ExpectSynchronised(*host);

  // The client's order entry.
  const int32_t c = kClientNation;
  int32_t entry = 0;
  while (gd::ProductionQueue[entry].numbers > 0) ++entry;
  gd::StockTable[c].pp -= 240;
  gd::ProductionQueue[entry] = gd::ProductionEntry{c, 15, 2, 3, 9};
  gd::UnitTypeTable[15].productionCounter += 2;
  gd::StockTable[c].pp -= 75;
  gd::ResearchClassTable[c][2].nextUnitType = 0;
  gd::UnitSlot* moved = nullptr;
  for (auto& province : gd::UnitSlotTable)
    for (gd::UnitSlot& s : province[0])
      if (!moved && s.nation == c && s.numbers > 0) moved = &s;
  ASSERT_NE(moved, nullptr);
  moved->targetProv = 22;
  moved->targetNumbers = moved->numbers;
  const auto ordered = SyncedTables::Take();

  ReadLateCopy(messages);
  ExpectSynchronised(*ordered, true);

  // A move's attack orders from the host, outside the copies.
  Message targets;
  targets.Short(19, 30, 17, 1, 25.0f, 1, 4).Short(19, 30, 18, 1, 3.0f, 1, 4);
  Deliver(targets.bytes);
  gn::ReadNetRecords(Now());
  EXPECT_EQ(gd::UnitSlotTable[30][1][4].targetProv, 25);
  EXPECT_EQ(gd::UnitSlotTable[30][1][4].targetNumbers, 3);

  ReadMonthEndUpload(messages);
  if (HasFatalFailure()) return;
  ExpectSynchronised(*host);
  EXPECT_TRUE(reports_.empty()) << reports_.front().text;
}

TEST(StackFields, EveryTravellingColumnHasOneWireNumber) {
  int32_t count = 0;
  const gn::StackField* fields = gn::StackFields(count);
  const std::vector<std::pair<int, std::string>> want = {
      {0, "unitObject"},    {1, "nation"},       {2, "unitType"},           {3, "numbers"},
      {5, "freshFlag"},     {6, "markerObject"}, {7, "carriedBy"},          {8, "loadUsed"},
      {9, "secondMarkerObject"}, {10, "active"}, {11, "startNumbers"},      {12, "freeForOrders"},
      {14, "freeNumbers"},  {16, "slotState"},   {17, "targetProv"},        {18, "targetNumbers"}};
  ASSERT_EQ(static_cast<size_t>(count), want.size());
  for (int i = 0; i < count; ++i) {
    EXPECT_EQ(fields[i].field, want[i].first);
    EXPECT_EQ(fields[i].name, want[i].second);
  }
  for (int field : {4, 13, 15, 19}) EXPECT_EQ(gn::FindStackField(field), nullptr) << field;
}

}  // namespace
