// Who may send what: a client speaks only for its own nation and its own
// combatants, everything else comes from the host, and a machine without a
// row may send only keep-alives. A refused record ends its message, is
// reported, changes no table, and its sender leaves the game.
#include <filesystem>
#include <fstream>

#include "game/net/remote_calls.h"
#include "tests/game/net/net_game_fixture.h"
#include "tests/support/test_helpers.h"

namespace {

using namespace nettest;

// Plays each table row as one message from the joined client to a freshly started host. Acceptance
// is read from three places that must agree: applied_ holds records, reports_ stays empty, and the
// client keeps its row in PlayerSlotTable.
TEST_F(NetGame, AClientMaySendOnlyForItsOwnNationAndCombatants) {
  struct Case {
    const char* what;
    Message message;
    bool accepted;
  };
  // Lets a row of the table build its message in place; the calls chain, so one row can hold
  // several records, as the save does.
  auto one = [](auto build) {
    Message m;
    build(m);
    return m;
  };
  // Where the owner stands depends on the type: 29 has the nation as second argument, 1007, 1009
  // and 1016 as fifth; 2001 has the combatant as second, 1013 as fifth. In the accepted save only
  // the record with third argument 1 names the nation: the next one carries 9.0 there and still
  // passes.
  const std::vector<Case> cases = {
      {"its own orders", one([](Message& m) { m.Short(29, kClientNation, 1, 1, 4.0f, 2, 1); }), true},
      {"another nation's orders", one([](Message& m) { m.Short(29, 5, 1, 1, 4.0f); }), false},
      {"the battle-box answer", one([](Message& m) { m.Call(103, {1.0f}); }), true},
      {"another remote call", one([](Message& m) { m.Call(114, {1.0f}); }), false},
      {"its own save", one([](Message& m) { m.Short(1007, 0, 1, 1, kClientNation).Short(1007, 0, 2, 1, 9.0f); }),
       true},
      {"a save for the host", one([](Message& m) { m.Short(1007, 0, 1, 1, kHostNation); }), false},
      {"a save's nation as a text", one([](Message& m) { m.Text(1007, 0, 1, "3"); }), false},
      {"its own readiness", one([](Message& m) { m.Short(1009, 0, 1, 1, kClientNation); }), true},
      {"another's readiness", one([](Message& m) { m.Short(1009, 0, 1, 1, 4.0f); }), false},
      {"its own orders finished", one([](Message& m) { m.Short(1016, 0, 1, 1, kClientNation); }), true},
      {"the host's orders finished", one([](Message& m) { m.Short(1016, 0, 1, 1, kHostNation); }), false},
      {"its own combatant died", one([](Message& m) { m.Short(1013, 0, 1, 1, 7.0f); }), true},
      {"another's combatant died", one([](Message& m) { m.Short(1013, 0, 1, 1, 8.0f); }), false},
      {"its own combatant moves", one([](Message& m) { m.Short(2001, 7, 3, 2, 1500.0f); }), true},
      {"another's combatant moves", one([](Message& m) { m.Short(2001, 8, 3, 2, 1500.0f); }), false},
      {"a battle table", one([](Message& m) { m.Short(32, 7, 3, 1, 1.0f); }), false},
      {"the battle's end", one([](Message& m) { m.Short(1005, 0, 1, 1, 1.0f); }), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The framework resets the fixture per test, not per loop pass. Without this a refused row,
    // which costs the client its place, would spoil the rows after it.
    TearDown();
    SetUp();
    StartAsHost();
    // Combatant 7 belongs to nation 2 and 8 to nation 5, so the same record passes for 7 and is
    // refused for 8; other numbers have no owner (-1).
    gn::Hooks().combatantOwner = [](int32_t combatant) { return combatant == 7 ? 2 : combatant == 8 ? 5 : -1; };
    Deliver(c.message.bytes);
    // The result is 1 for a refused message too, so it cannot tell the two outcomes apart.
    EXPECT_EQ(gn::ReadNetRecords(Now()), 1);
    EXPECT_EQ(applied_.empty(), !c.accepted);
    EXPECT_EQ(reports_.size(), c.accepted ? 0u : 2u) << "the refusal and the lost player";
    EXPECT_EQ(gd::PlayerSlotTable[kClientNation].platformId, c.accepted ? 2 : 0);
    // The sender's row is compared only for types 1000 to 1999; accepted rows such as 29 or 2001
    // skip this.
    if (c.accepted && !applied_.empty() && applied_[0].type >= 1000 && applied_[0].type < 2000) {
      EXPECT_EQ(applied_[0].senderRow, kClientNation);
    }
  }
}

// Puts seven records into one message, among them kinds refused from a client above: orders for
// nation 5, the battle's end and a move of combatant 8. As a refusal ends the message, a count of
// 7 shows that none was refused.
TEST_F(NetGame, TheHostMaySendEverything) {
  StartAsClient();
  Message m;
  m.Short(4, 1, 1, 1, 2.0f).Short(29, 5, 1, 1, 4.0f).Call(109).Engine(201, 3).Short(1018, 0, 1, 1, kClientNation);
  m.Short(1005, 0, 1, 1, 1.0f).Short(2001, 8, 3, 2, 1500.0f);
  Deliver(m.bytes);
  gn::ReadNetRecords(Now());
  EXPECT_EQ(applied_.size(), 7u);
  EXPECT_TRUE(reports_.empty());
}

// A sample names who sent it: byte 0 is 0 for a client of this host
// (playing the nation in byte 1), 1 for the host of this client, 2 for a
// machine of this host's session with no row; the message follows.
TEST_F(NetGame, EveryMalformedMessageIsRefusedReportedAndItsSenderLeaves) {
  const auto folder = std::filesystem::path(testsupport::SourceFolder()) / "tests/malformed/net_records";
  int seen = 0;
  // The order of directory entries is unspecified, so no sample may rely on the one before it.
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    const std::string name = entry.path().filename().string();
    SCOPED_TRACE(name);
    std::ifstream in(entry.path(), std::ios::binary);
    // The extra parentheses keep this from being parsed as a function declaration.
    std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    ASSERT_GE(bytes.size(), 2u);
    // The checks below look at the row of kClientNation, so a sample naming another nation would
    // test the wrong row.
    ASSERT_EQ(bytes[1], kClientNation);
    TearDown();
    SetUp();
    std::string left;
    gn::Hooks().leaveHost = [&](const std::string& reason) { left = reason; };
    // Remote calls go through their own checks: a call that passes them counts as applied.
    gn::Hooks().dispatchRemoteCall = [this](int32_t block, int32_t position) {
      // A call counts as refused when it adds a report; if the count stays the same, the entry put
      // in applied_ fails the emptiness check below.
      const size_t reported = reports_.size();
      const int32_t type = MemblockWord(block, position + 1);
      gn::DispatchRemoteCall(block, position);
      if (reports_.size() == reported) applied_.push_back({type, 0, 0, 0, 0, 0.0f, "", -1});
    };
    const int role = bytes[0];
    if (role == 1) {
      StartAsClient();
    } else {
      StartAsHost();
      if (role == 2) {
        // Has to happen before the snapshot is taken, or the emptied row would show up as a
        // change.
        gd::PlayerSlotTable[kClientNation] = {};
        gd::NationTable[kClientNation].playerControl = 0;
      }
    }
    const auto slots = [] {
      std::vector<gd::PlayerSlotRecord> rows(std::begin(gd::PlayerSlotTable), std::end(gd::PlayerSlotTable));
      // The two heard stamps are left out of the comparison, while peerClock and peerFirstClock
      // stay in it: a refused message must not move them.
      for (auto& row : rows) row.lastHeard = row.firstHeard = 0;
      return rows;
    };
    const auto before = slots();
    const gd::NetSyncStateRecord sync = gd::NetSyncState;
    const int32_t latency = gd::MaxLatency;
    // The two leading bytes describe the sample and are not part of the message.
    Deliver(std::vector<uint8_t>(bytes.begin() + 2, bytes.end()));
    gn::ReadNetRecords(Now());
    EXPECT_TRUE(applied_.empty());
    // A machine without a row has no place to lose, and a client leaving its host reports no lost
    // player, so both give one report.
    ASSERT_EQ(reports_.size(), role == 0 ? 2u : 1u) << "the refusal, and a lost player";
    // Nothing changed but the sender's place in the game.
    auto after = slots();
    if (role == 0) {
      EXPECT_EQ(gd::PlayerSlotTable[kClientNation].platformId, 0) << "the client is dropped";
      EXPECT_EQ(gd::PlayerSlotTable[kClientNation].playerNumber, 0);
      EXPECT_EQ(gd::NationTable[kClientNation].playerControl, 0) << "the computer plays its nation";
      ListNetPlayers();
      EXPECT_EQ(engine::core::GetCoreData()->Checklist.count, 1) << "removed from the session";
      EXPECT_EQ(boxes_, std::vector<std::string>{"LOST PLAYER !!!"});
      // Restores the two fields already checked, so the byte comparison below still covers the
      // rest of the dropped client's row.
      after[kClientNation].platformId = before[kClientNation].platformId;
      after[kClientNation].playerNumber = before[kClientNation].playerNumber;
    } else if (role == 1) {
      EXPECT_FALSE(left.empty()) << "the client leaves the host";
    }
    EXPECT_EQ(std::memcmp(before.data(), after.data(), sizeof(gd::PlayerSlotRecord) * before.size()), 0);
    gd::NetSyncStateRecord syncAfter = gd::NetSyncState;
    syncAfter.guaranteedSend = sync.guaranteedSend;  // the lost-player path sends its notice guaranteed
    EXPECT_EQ(std::memcmp(&sync, &syncAfter, sizeof sync), 0);
    EXPECT_EQ(gd::MaxLatency, latency);
    EXPECT_EQ(MemblockExists(4), 0);
    ++seen;
  }
  // An empty folder would otherwise pass without having tested anything.
  EXPECT_GT(seen, 0);
}

}  // namespace
