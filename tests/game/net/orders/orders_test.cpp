// A nation's orders over the network: the field table, the upload, the
// checked applier, the main-offensive announcement and the host's relay.
#include <filesystem>
#include <fstream>
#include <iterator>
#include <tuple>

#include "engine/commands/net.h"
#include "game/data/binary_io.h"
#include "orders_fixture.h"
#include "platform/fs.h"
#include "tests/support/test_helpers.h"

namespace {

using namespace orderstest;
using gd::NationOrders;

// ---- The field table --------------------------------------------------------

// The wire's fields and the order field each fills, written out by hand.
struct Expected {
  // part and field are the sub1 and field values of a record on the wire.
  int32_t part, field;
  const char* name;
  // Fetches the order field from a row for the given entry, without going through the game's
  // table, so the table can be checked against it.
  std::function<int32_t(const NationOrders&, int32_t)> read;
};

// The list has to stand in the order of the game's table, because the test below compares the two
// index by index. The two flags of a move are widened to int32_t so that one signature serves
// every field.
std::vector<Expected> ExpectedFields() {
  using R = const NationOrders&;
  return {
      {0, 1, "province", [](R r, int e) { return r.offensives[e].province; }},
      {0, 2, "costPP", [](R r, int e) { return r.offensives[e].costPP; }},
      {0, 3, "orderNumber", [](R r, int e) { return r.offensives[e].orderNumber; }},
      {1, 1, "moveDone", [](R r, int e) { return int32_t{r.moves[e].moveDone}; }},
      {1, 2, "count", [](R r, int e) { return r.moves[e].count; }},
      {1, 3, "fromProvince", [](R r, int e) { return r.moves[e].fromProvince; }},
      {1, 4, "fromSide", [](R r, int e) { return r.moves[e].fromSide; }},
      {1, 5, "fromSlot", [](R r, int e) { return r.moves[e].fromSlot; }},
      {1, 6, "toProvince", [](R r, int e) { return r.moves[e].toProvince; }},
      {1, 7, "toSide", [](R r, int e) { return r.moves[e].toSide; }},
      {1, 8, "toSlot", [](R r, int e) { return r.moves[e].toSlot; }},
      {1, 9, "orderNumber", [](R r, int e) { return r.moves[e].orderNumber; }},
      {1, 10, "fromCarrierSlot", [](R r, int e) { return r.moves[e].fromCarrierSlot; }},
      {1, 11, "toCarrierSlot", [](R r, int e) { return r.moves[e].toCarrierSlot; }},
      {1, 12, "keepTarget", [](R r, int e) { return int32_t{r.moves[e].keepTarget}; }},
      {2, 1, "building", [](R r, int e) { return r.research[e].building; }},
      {2, 2, "researchClass", [](R r, int e) { return r.research[e].researchClass; }},
      {2, 3, "level", [](R r, int e) { return r.research[e].level; }},
      {2, 4, "city", [](R r, int e) { return r.research[e].city; }},
      {2, 5, "costPP", [](R r, int e) { return r.research[e].costPP; }},
      {2, 6, "orderNumber", [](R r, int e) { return r.research[e].orderNumber; }},
      {3, 1, "building", [](R r, int e) { return r.production[e].building; }},
      {3, 2, "city", [](R r, int e) { return r.production[e].city; }},
      {3, 3, "count", [](R r, int e) { return r.production[e].count; }},
      {3, 4, "costPP", [](R r, int e) { return r.production[e].costPP; }},
      {3, 5, "orderNumber", [](R r, int e) { return r.production[e].orderNumber; }},
      {3, 6, "unitType", [](R r, int e) { return r.production[e].unitType; }},
      {4, 1, "diplomacyKind", [](R r, int e) { return r.politics[e].diplomacyKind; }},
      {4, 2, "costPP", [](R r, int e) { return r.politics[e].costPP; }},
      {4, 3, "targetNation", [](R r, int e) { return r.politics[e].targetNation; }},
      {4, 4, "transferProvince", [](R r, int e) { return r.politics[e].transferProvince; }},
      {4, 5, "transferNation", [](R r, int e) { return r.politics[e].transferNation; }},
      {4, 6, "unitNewSlot", [](R r, int e) { return r.politics[e].unitNewSlot; }},
      {4, 7, "unitSlot", [](R r, int e) { return r.politics[e].unitSlot; }},
      {4, 8, "unitProvince", [](R r, int e) { return r.politics[e].unitProvince; }},
      {4, 9, "unitSide", [](R r, int e) { return r.politics[e].unitSide; }},
      {4, 10, "unitCount", [](R r, int e) { return r.politics[e].unitCount; }},
      {4, 11, "orderNumber", [](R r, int e) { return r.politics[e].orderNumber; }},
      {4, 12, "strength", [](R r, int e) { return r.politics[e].strength; }},
  };
}

// Each line of the table writes one value through its accessor, and the hand-written readers look
// for it. An accessor that points at a wrong field of its part shows up twice: as a 0 where the
// value belongs and as a value where a 0 belongs.
TEST(NationOrderFields, EachWireFieldFillsItsOrderFieldAndNoOther) {
  int32_t count = 0;
  const gn::OrderField* fields = gn::NationOrderFields(count);
  const auto expected = ExpectedFields();
  ASSERT_EQ(count, static_cast<int32_t>(expected.size()));
  for (size_t i = 0; i < expected.size(); ++i) {
    const Expected& x = expected[i];
    SCOPED_TRACE(std::to_string(x.part) + "." + std::to_string(x.field) + " " + x.name);
    EXPECT_EQ(fields[i].part, x.part);
    EXPECT_EQ(fields[i].field, x.field);
    EXPECT_STREQ(fields[i].name, x.name);
    // Compared by address: the lookup must return the table's own line, not an equal one
    // elsewhere.
    ASSERT_EQ(gn::FindOrderField(x.part, x.field), &fields[i]);
    // Writing through the table changes that field of that entry only.
    auto row = std::make_unique<NationOrders>();
    // On an all-zero row a stray write is visible, as the values written are 1 and 7.
    std::memset(row.get(), 0, sizeof(NationOrders));
    // The last entry is used, for the moves 249 of 250, so an accessor that ignores its entry
    // number writes to entry 0 and is caught.
    const int32_t entry = gn::OrderEntryCount(x.part) - 1;
    // Flags have an accessor of their own and take a 1, while integers take a 7.
    const int32_t value = fields[i].flag ? 1 : 7;
    if (fields[i].flag) {
      *fields[i].flag(*row, entry) = 1;
    } else {
      *fields[i].integer(*row, entry) = 7;
    }
    for (const Expected& other : expected) {
      for (int32_t e : {0, entry}) {
        const bool same = &other == &x && e == entry;
        // Readers of other parts are left out, because the entry may lie past their end: entry 249
        // of the moves does not exist among the 3 offensives.
        if (other.part == x.part || same) {
          EXPECT_EQ(other.read(*row, e), same ? value : 0) << other.name << " " << e;
        }
      }
    }
  }
  // These are one past the last field of the moves, one past that of the offensives, and a field
  // 0, as the fields count from 1.
  EXPECT_EQ(gn::FindOrderField(1, 13), nullptr);
  EXPECT_EQ(gn::FindOrderField(0, 4), nullptr);
  EXPECT_EQ(gn::FindOrderField(4, 0), nullptr);
}

// Each field's rule agrees with the order file reader: a value the applier
// takes is one the reader takes back from an order file. The indices are
// bounded alike; counts, costs, levels and kinds the network bounds tighter
// than the file (what the order entry can give).
TEST(NationOrderFields, ValueRulesAgreeWithTheOrderFileReader) {
  int32_t count = 0;
  const gn::OrderField* fields = gn::NationOrderFields(count);
  // Many probes come in pairs around a limit, such as 159 and 160 for the provinces, so a rule
  // that is off by one differs from the reader on one of them.
  const int32_t probes[] = {-10001, -10000, -2, -1, 0, 1, 2, 7, 8, 15, 16, 39, 40, 149, 150, 159, 160, 249, 250, 5000};
  for (int32_t i = 0; i < count; ++i) {
    const gn::OrderField& f = fields[i];
    // Flags are not reached through the integer accessor, and whether a research building is valid
    // depends on the city beside it, so neither can be probed as a single number.
    if (f.flag || f.value == gn::OrderValue::ResearchBuilding) continue;
    for (int32_t v : probes) {
      SCOPED_TRACE(std::string(f.name) + " " + std::to_string(f.part) + " = " + std::to_string(v));
      // Each probe starts from an emptied row, so a refusal by the reader is due to the probed
      // value and not to the one before it.
      gd::ResetNationOrders(1);
      // A research order's city goes with building 0.
      gd::NationOrderTable[1].research[0].building = 0;
      *f.integer(gd::NationOrderTable[1], 0) = v;
      // The row is written to bytes and read back, and the reader's answer is set against the
      // network's rule for the same value.
      gd::ByteWriter out;
      gd::WriteNationOrders(out, 1);
      gd::ByteReader in(out.bytes());
      const bool read = gd::ReadNationOrders(in, 1, 38);
      const bool fits = gn::OrderValueFits(f.value, v);
      switch (f.value) {
        case gn::OrderValue::Units:
        case gn::OrderValue::UnitCount:
        case gn::OrderValue::Cost:
        case gn::OrderValue::OrderNumber:
        case gn::OrderValue::ResearchLevel:
        case gn::OrderValue::DiplomacyKind:
        case gn::OrderValue::Strength:
          // The check goes one way: what the network takes must be readable, but what it refuses
          // may still be fine in a file.
          if (fits) EXPECT_TRUE(read);
          break;
        // For the other kinds of value both sides must agree: a province of 160 has to be refused
        // by both or taken by both.
        default: EXPECT_EQ(read, fits);
      }
    }
  }
  // The reader fills the live row 1, so it is emptied again for the tests that follow.
  gd::ResetNationOrders(1);
}

// ---- Sending ----------------------------------------------------------------

TEST_F(OrdersGame, UploadSendsTheEntriesInUseAndTheDoneRecordToTheHost) {
  // BeClient sets the tables without opening a session, so the records wait in the send buffer
  // until TakeQueued picks them up.
  BeClient();
  FillClientRow();
  gd::NetSyncState.hostPlayer = 1;
  gn::UploadNationData();
  EXPECT_EQ(gd::NetSyncState.guaranteedSend, 1);
  EXPECT_EQ(gd::NetSyncState.sendingRun, 0);
  const auto bytes = TakeQueued();
  const auto records = Records(bytes);
  // 3 offensive fields, 12 of move 1 (move 0 is in state 0), 6 + 6 + 12, the done record.
  ASSERT_EQ(records.size(), 3u + 12u + 6u + 6u + 12u + 1u);
  // The addressee is taken from the raw bytes, so at follows the start of each record: 0, 13, 26
  // and so on for records of 13 bytes.
  for (size_t i = 0, at = 0; i < records.size(); at += static_cast<size_t>(records[i].length), ++i) {
    EXPECT_EQ(bytes[at], 1) << "addressed to the host";
    EXPECT_EQ(records[i].type, 29);
    EXPECT_EQ(records[i].index, kClientNation);
    EXPECT_EQ(records[i].kind, 1);
  }
  for (const auto& r : records) EXPECT_FALSE(r.sub1 == 1 && r.sub2 == 0) << "a move in state 0 is not sent";
  // Index 3 is the first record after the three offensive fields, so it belongs to the first move
  // that was sent.
  EXPECT_EQ(records[3].sub1, 1);
  EXPECT_EQ(records[3].sub2, 1) << "a move in state 2 is";
  // Part 100 is the done record; it has to come last, since it tells the host that the orders are
  // complete.
  EXPECT_EQ(records.back().sub1, 100);
  EXPECT_EQ(records.back().field, 1);
}

TEST_F(OrdersGame, TheHostReadsBackTheClientsRowInEveryFieldThatTravels) {
  BeClient();
  FillClientRow();
  gn::UploadNationData();
  const auto bytes = TakeQueued();
  // Client and host share one table in this process, so the sent row is copied before it is reset
  // for the host.
  const NationOrders sent = gd::NationOrderTable[kClientNation];

  BeHost();
  // Phase 13 is one in which the host takes orders; during the execution phases it refuses them.
  gd::PhaseCode = 13;
  gd::ResetNationOrders(kClientNation);
  Walk(bytes, client_);
  // The text after the macro is evaluated when the check fails, and then reports_ has a first
  // entry, so front() is valid there.
  EXPECT_TRUE(reports_.empty()) << reports_.front().text;
  EXPECT_TRUE(dropped_.empty());
  const NationOrders& got = gd::NationOrderTable[kClientNation];
  for (const Expected& x : ExpectedFields()) {
    // In the sample row the move that travels is entry 1; the other parts have their order in
    // entry 0.
    const int32_t entry = x.part == 1 ? 1 : 0;
    EXPECT_EQ(x.read(got, entry), x.read(sent, entry)) << x.part << "." << x.field << " " << x.name;
  }
  // What does not travel stays as the host had it.
  EXPECT_EQ(got.moves[1].costOil, 0);
  // phase and costOil have no field on the wire, so the values of the reset row remain.
  EXPECT_EQ(got.moves[1].phase, 0);
  EXPECT_EQ(got.moves[0].fromProvince, -1) << "the move not given did not travel";
  EXPECT_EQ(gd::PlayerSlotTable[kClientNation].ready, 1);
  // Set together with ready once the done record has arrived; it marks an order file that the host
  // still has to write.
  EXPECT_EQ(gd::PlayerSlotTable[kClientNation].orderFileDue, 1);
}

// A full row (3 offensives, 250 moves, 2 research, 100 production and 50
// politics entries) is more than the two send buffers hold: it reaches the
// host over the null network in order, the done record last, and the host's
// row equals the client's in every field that travels.
TEST_F(OrdersGame, AFullRowArrivesInOrderWithTheDoneRecordLast) {
  // A real session is needed here, because the upload has to send its buffers on the way when they
  // are full.
  StartAsClient();
  gd::NationOrders& row = gd::NationOrderTable[kClientNation];
  for (int k = 0; k < gd::kOffensiveOrderCount; ++k) row.offensives[k] = {10 + k, 50, 1 + k};
  // The remainders keep the values in range while neighbouring moves differ: move 249 goes from
  // province 89 to 90, and move 159 from province 159 to 0.
  for (int k = 0; k < gd::kMoveOrderCount; ++k)
    row.moves[k] = {k % 160, k % 2, k % 16, -1, (k + 1) % 160, 1, (k + 3) % 16, gd::kCarrierNotChosen, 1 + k % 9, 0,
                    static_cast<uint8_t>(k % 2), 0, 10 + k, 7};
  for (int k = 0; k < gd::kResearchOrderCount; ++k) row.research[k] = {20 + k, 0, k, 2, 100, 300 + k};
  for (int k = 0; k < gd::kProductionOrderCount; ++k) row.production[k] = {k, 0, k % 250, 1, 30, 400 + k};
  for (int k = 0; k < gd::kPoliticsOrderCount; ++k) row.politics[k] = {k, 0, 1, 2, 3, k, 5, 6, 1, 40, 2, 500 + k};
  const NationOrders sent = row;
  gn::UploadNationData();
  // The last records are still in the buffer when the upload returns, so they are sent by hand;
  // the buffers are then cleared so that nothing goes out twice.
  SendNetMemblock(gd::NetSyncState.hostPlayer, gn::kMainBlock, 1);
  gn::ClearNetBuffers();
  std::vector<gn::DecodedRecord> records;
  const auto messages = Received();
  for (const auto& m : messages) {
    const auto part = Records(m);
    records.insert(records.end(), part.begin(), part.end());
  }
  EXPECT_GT(messages.size(), 2u);
  // 9 + 3000 + 12 + 600 + 600 + 1 makes 4222 records, the done record included.
  ASSERT_EQ(records.size(), 9u + 250u * 12u + 2u * 6u + 100u * 6u + 50u * 12u + 1u);
  // Part by part, entry by entry, field by field.
  for (size_t i = 1; i + 1 < records.size(); ++i) {
    // Strictly rising keys rule out doubled records as well as a wrong order: (1, 0, 12) comes
    // before (1, 1, 1). The loop stops short of the done record, which is checked after it.
    const auto& a = records[i - 1];
    const auto& b = records[i];
    EXPECT_TRUE(std::tie(a.sub1, a.sub2, a.field) < std::tie(b.sub1, b.sub2, b.field)) << "record " << i;
  }
  EXPECT_EQ(records.back().sub1, 100);

  // The same process now plays the host; the player rows that StartAsClient filled serve for both
  // roles.
  gd::NetworkHost = 1;
  gd::TurnNation = gd::PlayerNation = kHostNation;
  gd::PhaseCode = 13;
  gd::ResetNationOrders(kClientNation);
  // The messages are read one by one in the order of arrival, so the row is put together across
  // their borders.
  for (const auto& m : messages) Walk(m, client_);
  EXPECT_TRUE(reports_.empty());
  for (const Expected& x : ExpectedFields())
    for (int32_t e = 0; e < gn::OrderEntryCount(x.part); ++e)
      ASSERT_EQ(x.read(gd::NationOrderTable[kClientNation], e), x.read(sent, e)) << x.name << " " << e;
  EXPECT_EQ(gd::PlayerSlotTable[kClientNation].ready, 1);
}

TEST_F(OrdersGame, OffensiveOrderIsSentOnlyInANetworkGameAndByAClientOnlyForItsOwnNation) {
  BeClient();
  gd::NationOrderTable[kClientNation].offensives[2] = {40, 400, 9};
  // Entry 2 is sent, so sub2 must be 2 in the records and the three values those of {40, 400, 9}.
  gn::SendOffensiveOrder(2, 0);
  const auto records = Records(TakeQueued());
  ASSERT_EQ(records.size(), 3u);
  EXPECT_EQ(records[0].sub2, 2);
  EXPECT_EQ(records[0].integer, 40);
  EXPECT_EQ(records[1].integer, 400);
  EXPECT_EQ(records[2].integer, 9);

  gd::PlayerNation = kHostNation;  // a client never speaks for another nation
  gn::SendOffensiveOrder(0, 0);
  EXPECT_TRUE(TakeQueued().empty());
  // The refusal is told in one line of the data log, not passed over in silence.
  EXPECT_EQ(reports_.size(), 1u);

  gd::NetworkGame = 0;
  // The player's nation is right again, so the missing records are due to the network flag alone.
  gd::PlayerNation = kClientNation;
  gn::SendOffensiveOrder(2, 0);
  gn::UploadNationData();
  EXPECT_TRUE(TakeQueued().empty());
}

// ---- The announcement and the relay -------------------------------------------

// The host's main offensive as it reaches a client (nation 3).
std::vector<uint8_t> HostOffensive(int32_t nation, int32_t province, int32_t flag) {
  // The values go as floats because the short layout carries one. The order number is written
  // last, so the province and the cost are already read when the offensive becomes active.
  nettest::Message m;
  m.Short(29, nation, 1, 1, static_cast<float>(province), 0, 0);
  m.Short(29, nation, 2, 1, 50.0f, 0, 0);
  m.Short(29, nation, 3, 1, static_cast<float>(flag), 0, 0);
  return m.bytes;
}

TEST_F(OrdersGame, AnnouncementOnlyForAlliesInTheMainOffensivePhase) {
  const struct {
    const char* what;
    // before is the order number already in the row; anything but 0 means that the offensive is
    // active and its arrival no news.
    int32_t phase, relation, before;
    int32_t nation;  // the ordering nation
    bool shown;
  } cases[] = {
      {"an ally in phase 0", 0, 1, 0, kHostNation, true},
      {"an ally in phase 1", 1, 1, 0, kHostNation, true},
      {"an ally in phase 2", 2, 1, 0, kHostNation, false},
      {"an ally during the execution", 50, 1, 0, kHostNation, false},
      {"an enemy in phase 1", 1, 2, 0, kHostNation, false},
      {"a neutral in phase 1", 1, 0, 0, kHostNation, false},
      {"an ally whose offensive is active already", 1, 1, 4, kHostNation, false},
      {"the ordering nation itself (its own relayed offensive)", 1, 1, 0, kClientNation, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    BeClient();
    // Each case starts from emptied orders and counters, because the case before it has left its
    // offensive in the row.
    gd::ResetAllOrders();
    gn::ForgetOffensiveAnnouncements();  // each case a game of its own
    gd::PhaseCode = c.phase;
    // Both directions are set, so the result does not depend on which side's entry is looked up.
    // In these cases 1 is an ally, 2 an enemy and 0 a neutral.
    gd::RelationTable[c.nation][kClientNation] = c.relation;
    gd::RelationTable[kClientNation][c.nation] = c.relation;
    gd::NationOrderTable[c.nation].offensives[0].orderNumber = c.before;
    shown_.clear();
    sounds_ = 0;
    waited_ = 0;
    Walk(HostOffensive(c.nation, 26, 7), host_);
    EXPECT_EQ(shown_.size(), c.shown ? 1u : 0u);
    EXPECT_EQ(sounds_, c.shown ? 1 : 0);
    // The waits asked for through the hook add up to 4000 ms, which pass on the fake clock.
    EXPECT_EQ(waited_, c.shown ? 4000 : 0);
    // The order itself is taken whether or not it is announced, in the execution phase too. The
    // exception is the client's own nation, whose row a relay must leave alone.
    if (c.nation != kClientNation) {
      EXPECT_EQ(gd::NationOrderTable[c.nation].offensives[0].orderNumber, 7);
      EXPECT_EQ(gd::NationOrderTable[c.nation].offensives[0].province, 26);
    }
  }
  EXPECT_TRUE(reports_.empty());
}

TEST_F(OrdersGame, AnnouncementNamesTheNationAndTheProvinceInTheGamesLanguage) {
  BeClient();
  gd::PhaseCode = 1;
  gd::RelationTable[kHostNation][kClientNation] = 1;
  // The names in the table end in a space, and the finished text must not show two spaces in a
  // row.
  std::strcpy(gd::NationTable[kHostNation].empireNameEngl, "GREATER VALTORIA ");
  std::strcpy(gd::NationTable[kHostNation].empireName, "GROSS-VALTORIA ");
  std::strcpy(gd::ProvinceTable[26].nameEngl, "North Coast");
  std::strcpy(gd::ProvinceTable[26].name, "Nordkueste");
  Walk(HostOffensive(kHostNation, 26, 7), host_);
  gd::Language = 1;
  // With the 7 still in the row the offensive would count as active and bring no announcement.
  gd::NationOrderTable[kHostNation].offensives[0].orderNumber = 0;
  ++gd::TurnMonth;  // an offensive is announced once a turn
  Walk(HostOffensive(kHostNation, 26, 7), host_);
  ASSERT_EQ(shown_.size(), 2u);
  EXPECT_EQ(shown_[0], "ATTENTION: MAIN OFFENSIVE OF GREATER VALTORIA WILL BE LAUNCHED ON North Coast");
  EXPECT_EQ(shown_[1], "ACHTUNG: HAUPTOFFENSIVE VON GROSS-VALTORIA ERFOLGT GEGEN Nordkueste");
  // A target outside the map names nothing.
  gd::NationOrderTable[kHostNation].offensives[0].orderNumber = 0;
  ++gd::TurnMonth;
  // The offensive is new and the month is too, so the target of -1 is what keeps the count at 2.
  Walk(HostOffensive(kHostNation, -1, 7), host_);
  EXPECT_EQ(shown_.size(), 2u);
}

TEST_F(OrdersGame, TheHostPassesAMainOffensiveOnWithItsActiveFlagAndTheOrderingClientKeepsItsOwn) {
  BeHost();
  gd::PhaseCode = 1;
  // Relation 2 is an enemy's, so the host shows nothing; the relay must go out all the same.
  gd::RelationTable[kClientNation][kHostNation] = 2;  // no announcement on the host
  Walk(HostOffensive(kClientNation, 26, 7), client_);
  EXPECT_TRUE(shown_.empty());
  const auto relay = TakeQueued();
  const auto records = Records(relay);
  ASSERT_EQ(records.size(), 3u);
  // Byte 0 of a record is its addressee, and 0 there means every machine, the ordering client
  // included.
  EXPECT_EQ(relay[0], 0) << "to every machine";
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(records[i].type, 29);
    EXPECT_EQ(records[i].index, kClientNation);
    EXPECT_EQ(records[i].sub1, 0);
    EXPECT_EQ(records[i].sub2, 0);
    EXPECT_EQ(records[i].field, i + 1);
  }
  EXPECT_EQ(records[0].integer, 26);
  // If the relay were built before the 7 was in the row, it would carry the old 0 and the
  // offensive would not be active on the other clients.
  EXPECT_EQ(records[2].integer, 7) << "the relay carries the arriving active flag";
  // The second arrival is no news: nothing passed on.
  Walk(HostOffensive(kClientNation, 26, 7), client_);
  EXPECT_TRUE(TakeQueued().empty());

  // The ordering client hears its own offensive back (also as a stale relay
  // without the flag): its own row keeps its main offensive.
  BeClient();
  // As the ordering client has it after giving the order, before the relay comes back.
  gd::NationOrderTable[kClientNation].offensives[0] = {26, 50, 7};
  Walk(relay, host_);
  // An order number of 0 would switch the offensive off if the client let its own row be
  // overwritten.
  Walk(HostOffensive(kClientNation, 26, 0), host_);
  EXPECT_EQ(gd::NationOrderTable[kClientNation].offensives[0].orderNumber, 7);
  EXPECT_EQ(gd::NationOrderTable[kClientNation].offensives[0].province, 26);
  // Another client (nation 5, allied with 3) shows the announcement.
  gn::ForgetOffensiveAnnouncements();  // another machine, with its own memory
  // The process now plays nation 5. Phase 1 still holds, and with relation 1 the ordering nation
  // is an ally, so the announcement is due.
  gd::TurnNation = gd::PlayerNation = 5;
  Slot(5, 3, 3);
  gd::RelationTable[kClientNation][5] = 1;
  // Emptied, so that the 7 in the relay is news to this machine.
  gd::NationOrderTable[kClientNation].offensives[0] = {-1, 0, 0};
  Walk(relay, host_);
  EXPECT_EQ(shown_.size(), 1u);
  EXPECT_EQ(gd::NationOrderTable[kClientNation].offensives[0].orderNumber, 7);
  EXPECT_TRUE(reports_.empty());
}

// ---- Refused records ----------------------------------------------------------

// Records that pass the reader but not the row: a research order's city and
// building must name a city building; and orders from a machine that may not
// give them. Reported, nothing changed, nobody dropped.
TEST_F(OrdersGame, RecordsThatDoNotFitTheRowOrTheSenderChangeNothing) {
  BeHost();
  // The limit holds for city and building together: beside city 100 a building of 60 is refused
  // and one of 49 is taken. The second row is prepared the other way round, with the building set
  // and the city arriving.
  gd::NationOrderTable[kClientNation].research[0].city = 100;
  gd::NationOrderTable[kClientNation].research[0].building = 0;
  gd::NationOrderTable[kClientNation].research[1].building = 100;
  const NationOrders before = gd::NationOrderTable[kClientNation];
  const NationOrders host = gd::NationOrderTable[kHostNation];
  // The records below go straight to the applier, past the reader, so the sender it judges them by
  // has to be set first.
  SetSender(client_);
  const struct {
    const char* what;
    int32_t nation, part, entry, field, value;
  } cases[] = {
      {"research building past the last city building", kClientNation, 2, 0, 1, 60},
      {"research city past the last city building with the building there", kClientNation, 2, 1, 4, 70},
      {"a client's orders for the host's nation", kHostNation, 1, 0, 2, 5},
      {"a client's done record for the host's nation", kHostNation, 100, 0, 1, 0},
      {"orders of no major nation", 12, 1, 0, 2, 5},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    reports_.clear();
    gn::ApplyNationOrderRecord(c.nation, c.part, c.entry, c.field, c.value, 0.0f, "");
    EXPECT_EQ(reports_.size(), 1u);
    // Both rows are compared whole, so a refused record that wrote part of its order would show.
    EXPECT_EQ(std::memcmp(&before, &gd::NationOrderTable[kClientNation], sizeof before), 0);
    EXPECT_EQ(std::memcmp(&host, &gd::NationOrderTable[kHostNation], sizeof host), 0);
    // A done record for the host's nation must not mark the host as ready.
    EXPECT_EQ(gd::PlayerSlotTable[kHostNation].ready, 0);
  }
  // The pair that fits is taken.
  gn::ApplyNationOrderRecord(kClientNation, 2, 0, 1, 49, 0.0f, "");
  EXPECT_EQ(gd::NationOrderTable[kClientNation].research[0].building, 49);

  // A client takes orders only from the host, not from another client.
  BeClient();
  Slot(5, 3, 3);
  gn::NetSender other = client_;
  other.number = 3;
  other.platformId = 3;
  other.row = 5;
  // Nation 5 orders for itself here, so the refusal is due to the machine it comes from and not to
  // the nation.
  const NationOrders fifth = gd::NationOrderTable[5];
  reports_.clear();
  Walk(nettest::Message().Short(29, 5, 2, 1, 5.0f, 1, 0).bytes, other);
  EXPECT_EQ(reports_.size(), 1u);
  EXPECT_EQ(std::memcmp(&fifth, &gd::NationOrderTable[5], sizeof fifth), 0);
  EXPECT_TRUE(dropped_.empty());
  EXPECT_EQ(leftHost_, 0);
}

// Whatever a client sends, the host's row of its nation stays one that the
// order file reader takes back, and no other row changes.
TEST_F(OrdersGame, ArbitraryRecordsLeaveRowsTheOrderFileReaderTakes) {
  BeHost();
  gd::PhaseCode = 13;
  // All rows are kept, so that a write to another nation's row can be found at the end.
  std::vector<NationOrders> rows(std::begin(gd::NationOrderTable), std::end(gd::NationOrderTable));
  const int32_t parts[] = {0, 1, 2, 3, 4, 5, 100};
  const int32_t values[] = {-10000, -200, -150, -149, -2, -1, 0, 1, 2, 7, 8, 15, 16, 39, 40, 100, 149, 150, 159, 160, 250};
  uint32_t seed = 12345;
  auto next = [&seed](uint32_t n) {
    // A linear congruential generator: unsigned arithmetic wraps without overflow, and the shift
    // drops the low bits, which repeat soonest. With its fixed seed the same build gives the same
    // records on each run.
    seed = seed * 1103515245u + 12345u;
    return (seed >> 8) % n;
  };
  for (int i = 0; i < 3000; ++i) {
    nettest::Message m;
    const int32_t part = parts[next(std::size(parts))];
    // The ranges reach past what is valid on purpose: fields run from 0 to 13 where 12 is the
    // highest in use, and a move's entry runs to 250 where 249 is the last.
    m.Short(29, kClientNation, static_cast<int>(next(14)), 1, static_cast<float>(values[next(std::size(values))]), part,
            static_cast<int>(next(part == 1 ? 251 : 101)));
    Walk(m.bytes, client_);
    gd::PlayerSlotTable[kClientNation].platformId = 2;  // a refused client is dropped: it comes back for the next
    gd::PlayerSlotTable[kClientNation].playerNumber = 2;
    gd::NationTable[kClientNation].playerControl = 1;
    gd::ByteWriter out;
    gd::WriteNationOrders(out, kClientNation);
    gd::ByteReader in(out.bytes());
    // ReadNationOrders fills the live row, so the row is copied first and put back afterwards; the
    // next record then meets the row as the applier left it.
    const NationOrders kept = gd::NationOrderTable[kClientNation];
    ASSERT_TRUE(gd::ReadNationOrders(in, kClientNation, 38)) << "after record " << i;
    gd::NationOrderTable[kClientNation] = kept;
  }
  // The client's row may have changed, so its present state is put into the copy; the comparison
  // then covers the other nations.
  rows[kClientNation] = gd::NationOrderTable[kClientNation];
  EXPECT_EQ(std::memcmp(rows.data(), gd::NationOrderTable, sizeof gd::NationOrderTable), 0);
}

// The samples of tests/malformed/net_records that carry nation orders, read
// by the host of nation 3's client through the real applier: refused,
// reported, the rows, the ready bytes and the order files unchanged.
TEST_F(OrdersGame, MalformedOrderMessagesChangeNoRowAndNoOrderFile) {
  const auto folder = std::filesystem::path(testsupport::SourceFolder()) / "tests/malformed/net_records";
  int seen = 0;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    std::ifstream in(entry.path(), std::ios::binary);
    const std::vector<uint8_t> file((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // The message starts at byte 2 of a sample, so its type is at bytes 3 and 4, low byte first.
    // The length is tested first, which keeps the indexing within the file.
    if (file.size() < 5 || file[0] != 0 || (file[3] | (file[4] << 8)) != 29) continue;
    SCOPED_TRACE(entry.path().filename().string());
    BeHost();
    gd::PhaseCode = 13;
    // Each sample gets the same starting state, because the one before it has had its sender
    // dropped.
    gd::ResetAllOrders();
    FillClientRow();
    std::vector<NationOrders> rows(std::begin(gd::NationOrderTable), std::end(gd::NationOrderTable));
    // The file is written from the filled row, so a hand-over or a write set off by the sample
    // would show as changed bytes.
    ASSERT_TRUE(gd::WriteOrderFile(kClientNation));
    std::vector<uint8_t> fileBefore;
    ASSERT_TRUE(platform::fs::ReadWholeFile(gd::OrderFilePath(kClientNation), fileBefore));
    reports_.clear();
    dropped_.clear();
    Walk(std::vector<uint8_t>(file.begin() + 2, file.end()), client_);
    EXPECT_GE(reports_.size(), 1u);
    // The list must hold the client exactly once: a second drop for the same message would fail as
    // well.
    EXPECT_EQ(dropped_, std::vector<int32_t>{kClientNation});
    EXPECT_EQ(std::memcmp(rows.data(), gd::NationOrderTable, sizeof gd::NationOrderTable), 0);
    // A ready byte set by a broken message could let the host start the turn without the client's
    // orders.
    for (const auto& slot : gd::PlayerSlotTable) EXPECT_EQ(slot.ready, 0);
    std::vector<uint8_t> fileAfter;
    ASSERT_TRUE(platform::fs::ReadWholeFile(gd::OrderFilePath(kClientNation), fileAfter));
    EXPECT_EQ(fileAfter, fileBefore);
    ++seen;
  }
  // Without a lower bound the test would pass on an empty folder, or if the filter above matched
  // nothing.
  EXPECT_GE(seen, 5);
}

}  // namespace
