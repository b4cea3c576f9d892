// Province event scripts on hand-made tables: the list's match, the section
// readers, the stepped province blocks with their pacing, the units drawn
// from a nation's forces, the checks of every number, the malformed samples
// and the scripts the sample scenario ships.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "engine/commands/core.h"
#include "game/data/calendar.h"
#include "game/data/flow_values.h"
#include "game/data/globals.h"
#include "game/data/orders.h"
#include "game/data/running_game.h"
#include "game/data/tables.h"
#include "game/flow/diplomacy.h"
#include "game/flow/entries.h"
#include "game/flow/event_scripts.h"
#include "game/flow/politics_phase.h"
#include "platform/fs.h"
#include "tests/game/data/data_test_support.h"
#include "tests/support/test_helpers.h"

namespace {

using namespace game::data;
using namespace game::flow;

const char* const kList = "Valtoria\\ai\\events\\provinces\\ProvList.txt";
const char* const kScripts = "Valtoria\\ai\\events\\provinces\\";

// Ends each line with CR LF, the last one too. One entry is one line, so the row in a reported
// error is the entry's position counted from 1.
std::string Lines(std::initializer_list<const char*> lines) {
  std::string s;
  for (const char* l : lines) s += std::string(l) + "\r\n";
  return s;
}

// Runs the scripts without an engine or a map. The entries for objects, placement and units are
// replaced by small functions that change the tables as far as the script code relies on it and
// note their calls in the vectors below. Time is the member now, which moves only when a test
// steps the script, so waiting times can be checked exactly. A test writes or passes a script,
// lets the immediate sections run, then steps the province blocks to their end.
class EventScriptTest : public ::testing::Test {
 protected:
  void SetUp() override {
    platform::fs::ResetFolders();
    ASSERT_TRUE(platform::fs::SetWorkingFolder("files"));
    std::strcpy(DataFolder, "Valtoria\\");
    platform::fs::DeleteDirectoryTree("Valtoria\\ai");  // earlier tests' lists and scripts in the overlay
    datatest::ClearTables();
    std::memset(ProvinceTable, 0, sizeof ProvinceTable);
    std::memset(UnitSlotTable, 0, sizeof UnitSlotTable);
    std::memset(SideTable, 0, sizeof SideTable);
    std::memset(RelationTable, 0, sizeof RelationTable);
    std::memset(StockTable, 0, sizeof StockTable);
    std::memset(ObjectiveCounterTable, 0, sizeof ObjectiveCounterTable);
    ResetEntries();
    ResetProvinceEvents();
    ResetAllOrders();
    BattleStepTime = 0;
    // Terrain object 7 is the one object the size hook below gives a width for; this width sets
    // how far units may be drawn from.
    ObjectNumberRanges[kRangeTerrain] = 7;
    // Provinces 0-39 on the map; nation p/4 holds province p.
    for (int32_t p = 0; p < 40; ++p) {
      ProvinceTable[p].markerObject = 1000 + p;
      // Province 9 belongs to nation 2 and province 36 to nation 9. Nations from 10 on hold
      // nothing, which makes 12 and 13 landless neutrals.
      ProvinceTable[p].control = ProvinceTable[p].nationality = p / 4;
      ProvinceTable[p].terrain = 1;
    }
    for (int32_t n = 0; n < kNationCount; ++n) NationTable[n].playerControl = 0;
    // Nation 4 stays neutral. Nation 2 is in the Axis but keeps tendency 0.
    SideTable[0].member = SideTable[1].member = SideTable[2].member = 1;  // Axis
    SideTable[3].member = SideTable[5].member = 2;  // Allies
    SideTable[0].tendency = SideTable[1].tendency = -100;
    SideTable[3].tendency = SideTable[5].tendency = 100;
    EngineEntries e;
    // Turns a marker number back into its province: 1022 is province 22 at x = 20, and 1039 is
    // province 39 at x = 190. Provinces below 20 lie at 5000 and more, out of reach of the tests'
    // transfers.
    e.objectPosition = [](int32_t object, float& x, float& y, float& z) {
      // Provinces 20-39 on a line, 10 apart; the rest far away.
      const int32_t p = object - 1000;
      x = p >= 20 ? static_cast<float>((p - 20) * 10) : static_cast<float>(5000 + p);
      y = 0.0f;
      z = 0.0f;
    };
    e.objectExists = [](int32_t object) { return object > 0; };
    SetEngineEntries(e);
    EventScriptHooks h;
    h.objectSizeXScaled = [this](int32_t object) { return object == 7 ? terrainSize : 0.0f; };
    h.deleteObject = [this](int32_t object) { deleted.push_back(object); };
    h.particlesExist = [](int32_t) { return 0; };
    SetEventScriptHooks(h);
    MapEntries m;
    // The placement code reads the new objects' numbers from scratch words 3 to 5; word 5 stays 0,
    // so a stack has two objects here. Side 1, slot 4 of province 21 would get 7120 and 8120.
    m.placeUnitObjects = [this](int32_t p, int32_t side, int32_t slot, int32_t, int32_t, int32_t, float x, float,
                                float, float, int32_t) {
      placedAt.push_back(x);
      SharedScratch.words[3] = 5000 + p * 100 + side * 16 + slot;
      SharedScratch.words[4] = 6000 + p * 100 + side * 16 + slot;
      SharedScratch.words[5] = 0;
    };
    m.viewObjectForPhase = [this](int32_t, int32_t object) { viewed.push_back(object); };
    SetMapEntries(m);
    UnitEntries u;
    // Notes the call and also changes the holder, because tests read the province's control after
    // the script. The mode is kept to show whether the change could start another script.
    u.changeProvinceOwner = [this](int32_t p, int32_t holder, int32_t mode) {
      owners.push_back({p, holder, mode});
      ProvinceTable[p].control = holder;
    };
    u.cleanUpBattleProvince = [this](int32_t p) { cleaned.push_back(p); };
    u.chooseRetreatProvince = [this](int32_t, int32_t, int32_t) { return retreatTo; };
    // Puts a retreating stack into side 0, slot 15 of the target, whatever is there. When several
    // retreat to the same province, the last one is what remains.
    u.retreatUnit = [](int32_t p, int32_t side, int32_t slot, int32_t target) {
      UnitSlot& s = UnitSlotTable[p][side][slot];
      UnitSlotTable[target][0][15] = s;
      s.numbers = 0;
      s.markerObject = 0;
    };
    // The paced destruction: at least 4000 ms after the last paced step.
    u.destroyUnitsInSlot = [this](int32_t p, int32_t side, int32_t slot) {
      if (now - BattleStepTime < 4000) return 0;
      UnitSlotTable[p][side][slot].numbers = 0;
      UnitSlotTable[p][side][slot].markerObject = 0;
      BattleStepTime = now;
      destroyedAt.push_back(now);
      return 1;
    };
    SetUnitEntries(u);
  }
  // The entries and hooks hold a pointer to this fixture, so they are reset before it is
  // destroyed.
  void TearDown() override {
    ResetProvinceEvents();
    SetEventScriptHooks({});
    ResetEntries();
  }

  // Fills a slot as a stack already on the map. carriedBy must be set to -1, because the 0 of a
  // cleared table would mean that the stack is carried by slot 0 and may not be drawn from.
  void Stack(int32_t p, int32_t side, int32_t slot, int32_t nation, int32_t type, int32_t numbers) {
    UnitSlot& s = UnitSlotTable[p][side][slot];
    s.nation = nation;
    s.unitType = type;
    s.numbers = s.startNumbers = s.freeNumbers = numbers;
    s.markerObject = 2000 + p * 32 + side * 16 + slot;
    s.unitObject = 3000 + p * 32 + side * 16 + slot;
    s.carriedBy = -1;
  }
  // Steps the script as the HUD does, 100 ms a frame, until it ends.
  void StepToEnd(int frames = 2000) {
    for (int i = 0; i < frames && EventStep > 0; ++i) {
      now += 100;
      StepProvinceEvents(now);
    }
  }

  struct Owner {
    int32_t p, holder, mode;
  };
  float terrainSize = 100.0f;  // reach 400: provinces up to 39 apart
  int32_t retreatTo = -1;
  int32_t now = 100000;
  std::vector<int32_t> deleted, viewed, cleaned, destroyedAt;
  std::vector<float> placedAt;
  std::vector<Owner> owners;
};

TEST_F(EventScriptTest, ListMatchesThePreviousHolderNotTheConqueror) {
  // An entry of the list has its province on the second line, the holder on the fourth and the
  // script's name on the fifth, followed by a separator. Here province 9 and holder 2 lead to
  // leaning.txt.
  datatest::WriteGameFile(kList, Lines({"label", "9", "x", "2", "leaning.txt", "----"}));
  datatest::WriteGameFile(std::string(kScripts) + "leaning.txt",
                          Lines({"RELATION:", "l", "12", "ALLIANCE", "2", "-END-"}));
  // The holder in the list is compared with the second argument, here 3, so nothing runs. With 2
  // in that place the script runs and ALLIANCE with an Allied nation sets the leaning to 1000.
  RunProvinceEvents(9, 3, 2);  // 3 conquered it from 2: the conqueror is not the key
  EXPECT_EQ(SideTable[12].status, 0.0f);
  RunProvinceEvents(9, 2, 3);
  EXPECT_EQ(SideTable[12].status, 1000.0f);
  EXPECT_FALSE(EventScriptOpen());
  EXPECT_EQ(EventStep, 0);
}

// Lists and scripts saved by other editors: a UTF-8 byte-order mark in front,
// lines ended by LF alone or CR LF, a last line without its end.
TEST_F(EventScriptTest, ScriptsSavedByOtherEditorsRunAsWritten) {
  const std::string mark = "\xEF\xBB\xBF";
  const struct {
    const char* name;
    std::string list, script;
  } cases[] = {
      {"UTF-8 mark on both", mark + Lines({"label", "9", "x", "2", "s.txt", "----"}),
       mark + Lines({"RELATION:", "l", "12", "ALLIANCE", "2", "-END-"})},
      {"LF line ends", "label\n9\nx\n2\ns.txt\n----\n", "RELATION:\nl\n12\nALLIANCE\n2\n-END-\n"},
      {"no end on the last line", Lines({"label", "9", "x", "2"}) + "s.txt",
       Lines({"RELATION:", "l", "12", "ALLIANCE", "2"}) + "-END-"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The cases use the same nation, so its leaning is cleared; otherwise a script that failed to
    // run would pass on the result of the one before.
    SideTable[12].status = 0.0f;
    datatest::WriteGameFile(kList, c.list);
    datatest::WriteGameFile(std::string(kScripts) + "s.txt", c.script);
    RunProvinceEvents(9, 2, 3);
    EXPECT_EQ(SideTable[12].status, 1000.0f);
  }
}

TEST_F(EventScriptTest, MissingFilesAndLockedProvincesStartNothing) {
  RunProvinceEvents(9, 2, 3);  // no list
  datatest::WriteGameFile(kList, Lines({"label", "9", "x", "2", "missing.txt", "----"}));
  RunProvinceEvents(9, 2, 3);  // no script
  datatest::WriteGameFile(std::string(kScripts) + "s.txt", Lines({"RELATION:", "l", "12", "ALLIANCE", "2", "-END-"}));
  datatest::WriteGameFile(kList, Lines({"label", "9", "x", "2", "s.txt", "----"}));
  // With list and script both in place the lock is the only obstacle left. Clearing it and running
  // again shows that the files were good and that the lock alone had stopped the script.
  ProvinceTable[9].eventLock = 1;
  RunProvinceEvents(9, 2, 3);
  EXPECT_EQ(SideTable[12].status, 0.0f);
  ProvinceTable[9].eventLock = 0;
  RunProvinceEvents(9, 2, 3);
  EXPECT_EQ(SideTable[12].status, 1000.0f);
}

TEST_F(EventScriptTest, ConditionNationFortyFailsAndClosesTheScript) {
  datatest::ErrorCapture errors;
  // Nation 40 lies one past the last nation. The condition fails, and a failed condition ends the
  // whole script, so the RELATION section after it leaves nation 12 untouched.
  RunEventScriptText("c.txt", Lines({"CONDITION:", "l", "40", "EXIST", "-END-", "RELATION:", "l", "12", "ALLIANCE",
                                     "2", "-END-"}));
  EXPECT_EQ(SideTable[12].status, 0.0f);
  EXPECT_FALSE(EventScriptOpen());
  EXPECT_TRUE(errors.Mentions("CONDITION"));
}

TEST_F(EventScriptTest, ConditionKeywords) {
  // A nation exists as long as it holds a province. Moving 24 to 27 to nation 3 leaves nation 6
  // without land, although it is still in the game.
  ProvinceTable[20].control = 7;  // nation 7 holds provinces 28-31 and 20
  for (int32_t p = 24; p < 28; ++p) ProvinceTable[p].control = 3;  // nation 6 holds nothing
  struct Case {
    const char* nation;
    const char* keyword;
    bool holds;
  } cases[] = {
      {"12", "NEUTRAL", true}, {"3", "NEUTRAL", false}, {"7", "EXIST", true},   {"6", "EXIST", false},
      {"6", "NOT EXIST", true}, {"7", "NOT EXIST", false}, {"3", "ANYTHING", true},
  };
  for (const Case& c : cases) {
    SideTable[12].status = 0.0f;
    // The RELATION section serves as the probe: nation 12's leaning changes only if the condition
    // let the script go on. An unknown keyword such as ANYTHING counts as fulfilled.
    RunEventScriptText("c.txt", Lines({"CONDITION:", "l", c.nation, c.keyword, "-END-", "RELATION:", "l", "12",
                                       "ALLIANCE", "2", "-END-"}));
    EXPECT_EQ(SideTable[12].status != 0.0f, c.holds) << c.nation << " " << c.keyword;
  }
  // The end of the file inside the section fails it.
  RunEventScriptText("c.txt", Lines({"CONDITION:", "l", "12"}));
  EXPECT_FALSE(EventScriptOpen());
}

TEST_F(EventScriptTest, StatusMovesANeutralUpToHalfTheValue) {
  // The amount is drawn at random between 0 and half the value, so 20 gives 0 to 10 and -20 gives
  // -10 to 0. Forty seeds try the limits with different draws.
  for (int32_t seed = 1; seed <= 40; ++seed) {
    SeedRandom(seed);
    SideTable[12].status = 0.0f;
    SideTable[13].status = 0.0f;
    SideTable[3].status = 50.0f;
    RunEventScriptText("s.txt", Lines({"RELATION:", "l", "12", "STATUS", "20", "l", "13", "STATUS", "-20", "l", "3",
                                       "STATUS", "20", "-END-"}));
    EXPECT_GE(SideTable[12].status, 0.0f);
    EXPECT_LE(SideTable[12].status, 10.0f);
    EXPECT_LE(SideTable[13].status, 0.0f);
    EXPECT_GE(SideTable[13].status, -10.0f);
    EXPECT_EQ(SideTable[3].status, 50.0f);  // a nation in a side stays
  }
}

TEST_F(EventScriptTest, StatusHugeAndNotANumberAreSaturated) {
  // Checks only that the leaning stays a finite number, whatever amount the draw gives. The last
  // value is the largest int32, where further arithmetic could overflow.
  for (const char* value : {"1e30", "-1e30", "nan", "abc", "2147483647"}) {
    SideTable[12].status = 0.0f;
    RunEventScriptText("s.txt", Lines({"RELATION:", "l", "12", "STATUS", value, "-END-"}));
    EXPECT_TRUE(std::isfinite(SideTable[12].status)) << value;
  }
}

TEST_F(EventScriptTest, RelationKeywords) {
  // WAR of a neutral on an Allied nation: it leans to the Axis; a minor
  // records no war order, so nothing is paid.
  RunEventScriptText("w.txt", Lines({"RELATION:", "l", "12", "WAR", "3", "-END-"}));
  EXPECT_EQ(SideTable[12].status, -1000.0f);
  EXPECT_EQ(StockTable[12].pp, 0);
  // WAR between majors of both sides: the war's price is given and a war
  // order recorded; the Axis a's tendency pushes b to the Allies.
  const int32_t cost = ComputeDiplomacyCost(0, 5, 1);
  RunEventScriptText("w.txt", Lines({"RELATION:", "l", "0", "WAR", "5", "-END-"}));
  // The stock started at 0 and still holds the full price afterwards, so the order was recorded
  // without being paid for yet.
  EXPECT_EQ(StockTable[0].pp, cost);
  EXPECT_EQ(SideTable[5].status, 1000.0f);
  int orders = 0;
  for (const PoliticsOrder& o : NationOrderTable[0].politics) orders += o.orderNumber > 0 && o.targetNation == 5;
  EXPECT_EQ(orders, 1);
  // Already at war: no second order, no PP.
  RelationTable[0][5] = 2;
  RunEventScriptText("w.txt", Lines({"RELATION:", "l", "0", "WAR", "5", "-END-"}));
  EXPECT_EQ(StockTable[0].pp, cost);
  // ALLIED: neutral 13 allied to Allied major 5 leans to the Allies; the
  // major's wars pass to nobody (13 is a minor and has no wars).
  RunEventScriptText("a.txt", Lines({"RELATION:", "l", "13", "ALLIED", "5", "-END-"}));
  EXPECT_EQ(SideTable[13].status, 1000.0f);
  // ALLIED between two majors: allied both ways.
  SideTable[2].member = 0;
  SideTable[2].status = 0.0f;
  RunEventScriptText("a.txt", Lines({"RELATION:", "l", "2", "ALLIED", "3", "-END-"}));
  EXPECT_EQ(RelationTable[2][3], 1);
  EXPECT_EQ(RelationTable[3][2], 1);
  EXPECT_EQ(SideTable[2].status, 1000.0f);
  // ALLIED across sides does nothing.
  RunEventScriptText("a.txt", Lines({"RELATION:", "l", "0", "ALLIED", "3", "-END-"}));
  EXPECT_EQ(RelationTable[0][3], 0);
  // ALLIANCE of an out-of-game nation changes nothing.
  NationTable[14].playerControl = -1;
  RunEventScriptText("a.txt", Lines({"RELATION:", "l", "14", "ALLIANCE", "1", "-END-"}));
  EXPECT_EQ(SideTable[14].status, 0.0f);
}

TEST_F(EventScriptTest, BadRelationNumbersSkipTheirGroupOrSection) {
  datatest::ErrorCapture errors;
  RunEventScriptText("r.txt", Lines({"RELATION:", "l", "12", "WAR", "40", "l", "12", "ALLIANCE", "2", "l", "-1",
                                     "ALLIANCE", "2", "l", "13", "ALLIANCE", "2", "-END-"}));
  EXPECT_EQ(SideTable[12].status, 1000.0f);  // the bad WAR group passed, the next one ran
  EXPECT_EQ(SideTable[13].status, 0.0f);     // nation -1 ended the section
  ASSERT_EQ(errors.errors().size(), 2u);
  EXPECT_EQ(errors.errors()[0].row, 5);
  EXPECT_EQ(errors.errors()[1].key, "RELATION");
}

TEST_F(EventScriptTest, ConvoyCentresMoveTheirCounters) {
  SeedRandom(3);
  // Egypt is followed by a word that is neither MORE nor LESS, and Nowhere is a name the table
  // does not know.
  RunEventScriptText("c.txt", Lines({"CONVOY-CENTER:", "NorthAfrica", "MORE", "Scandinavia", "LESS", "Egypt", "x",
                                     "Iran", "MORE", "NorthRussia", "LESS", "Nowhere", "MORE", "-END-"}));
  EXPECT_GE(ObjectiveCounterTable[0][0], 0);
  EXPECT_LE(ObjectiveCounterTable[0][0], 30);
  EXPECT_GE(ObjectiveCounterTable[1][0], 0);
  EXPECT_LE(ObjectiveCounterTable[0][1], 0);
  EXPECT_GE(ObjectiveCounterTable[0][1], -30);
  EXPECT_LE(ObjectiveCounterTable[0][2], 0);
  EXPECT_GE(ObjectiveCounterTable[3][1], 0);
  EXPECT_GE(ObjectiveCounterTable[3][2], 0);
  EXPECT_GE(ObjectiveCounterTable[3][3], 0);
  EXPECT_LE(ObjectiveCounterTable[3][4], 0);
  int nonZero = 0;
  for (auto& row : ObjectiveCounterTable)
    for (int32_t v : row) nonZero += v != 0;
  // A draw may be 0, so a counter that was named can stay unchanged. That is why the checks above
  // allow 0 and this one asks for five of the eight.
  EXPECT_GE(nonZero, 5);
  // One draw per counter: eight counters named.
  SeedRandom(3);
  for (int i = 0; i < 8; ++i) RandomInteger(30);
  const int32_t after = RandomInteger(30);
  SeedRandom(3);
  RunEventScriptText("c.txt", Lines({"CONVOY-CENTER:", "NorthAfrica", "MORE", "Scandinavia", "LESS", "Egypt", "x",
                                     "Iran", "MORE", "NorthRussia", "LESS", "Nowhere", "MORE", "-END-"}));
  EXPECT_EQ(RandomInteger(30), after);
}

TEST_F(EventScriptTest, ExistingUnitsEnemyFirstSetsOnlyTheEnemyAction) {
  // Order matters in this section: once ENEMY has been read, an ALLIED line after it is ignored.
  // The second script has them the right way round and also ends without its end mark, which does
  // no harm.
  RunEventScriptText("e.txt", Lines({"EXISTING UNITS:", "ENEMY", "destroyed", "ALLIED", "retreat", "-END-"}));
  EXPECT_EQ(ProvinceEventState.enemyAction, kEventActionDestroyed);
  EXPECT_EQ(ProvinceEventState.alliedAction, kEventActionNone);
  RunEventScriptText("e.txt", Lines({"EXISTING UNITS:", "ALLIED", "retreat", "ENEMY", "new owner"}));
  EXPECT_EQ(ProvinceEventState.enemyAction, kEventActionNewOwner);
  EXPECT_EQ(ProvinceEventState.alliedAction, kEventActionRetreat);
}

TEST_F(EventScriptTest, ControlRevivesAnAbsorbedMinorAndHandsTheProvinceOver) {
  NationTable[9].playerControl = -1;  // absorbed
  Stack(36, 0, 0, 9, 0, 2);           // the province is nation 9's by nationality, held by 2 now
  ProvinceTable[36].control = 2;
  Stack(36, 1, 3, 2, 0, 4);  // the conqueror's stack
  RunEventScriptText("p.txt", Lines({"EXISTING UNITS:", "ALLIED", "retreat", "ENEMY", "new owner", "---PROVINCES:",
                                     "PROVINCE:", "l", "PROV:", "36", "CONTROL:", "9", "-END-"}));
  // Already done while the script is read: CONTROL puts nation 9 back into the game before any
  // stepping. The block then waits at step 2, and the view has been moved to province 36 by its
  // marker, 1036.
  EXPECT_EQ(NationTable[9].playerControl, 0);
  EXPECT_EQ(EventStep, 2);
  ASSERT_EQ(viewed.size(), 1u);
  EXPECT_EQ(viewed[0], 1036);
  StepToEnd();
  EXPECT_EQ(UnitSlotTable[36][1][3].nation, 9);  // new owner
  ASSERT_EQ(owners.size(), 1u);
  EXPECT_EQ(owners[0].p, 36);
  EXPECT_EQ(owners[0].holder, 9);
  // The hand-over names mode 0, so giving the province back does not count as a conquest that
  // looks for a script of its own.
  EXPECT_EQ(owners[0].mode, 0);  // starts no script
  EXPECT_EQ(EventStep, 0);
  EXPECT_FALSE(EventScriptOpen());
  // The province stays locked after its script, so RunProvinceEvents starts nothing for it any
  // more.
  EXPECT_EQ(ProvinceTable[36].eventLock, 1);
}

TEST_F(EventScriptTest, DestructionsArePacedAndReadingWaitsFiveSeconds) {
  Stack(20, 1, 0, 3, 0, 2);
  Stack(20, 1, 1, 3, 0, 2);
  // Starts the pause now, so the first destruction has to wait as well. The earliest times are
  // 104000 and 108000 for the two stacks, and 113000 for reading on.
  BattleStepTime = now;
  RunEventScriptText("d.txt", Lines({"EXISTING UNITS:", "ALLIED", "retreat", "ENEMY", "destroyed", "---PROVINCES:",
                                     "PROVINCE:", "l", "PROV:", "20", "CONTROL:", "5", "-END-", "PROVINCE:", "l",
                                     "PROV:", "21", "-END-"}));
  int32_t readingAgain = -1;
  for (int i = 0; i < 400 && EventStep > 0; ++i) {
    now += 100;
    StepProvinceEvents(now);
    // Step 1 means that the script is being read again. The second block, for province 21, is
    // there so that reading has something to go on with after the first.
    if (EventStep == 1 && readingAgain < 0) readingAgain = now;
  }
  ASSERT_EQ(destroyedAt.size(), 2u);
  EXPECT_GE(destroyedAt[1] - destroyedAt[0], 4000);
  EXPECT_GE(readingAgain - destroyedAt[1], 5000);
  // The clock moves in frames of 100 ms, so the five seconds may be passed by a frame, but not by
  // two.
  EXPECT_LT(readingAgain - destroyedAt[1], 5200);
  EXPECT_EQ(ProvinceTable[20].control, 5);
  ASSERT_FALSE(cleaned.empty());
  EXPECT_NE(std::find(cleaned.begin(), cleaned.end(), 20), cleaned.end());
}

TEST_F(EventScriptTest, RetreatAndShipsUnderDestroyed) {
  // Province 20 is held by Allied nation 5.
  UnitTypeTable[4].categoryCode = 6;  // a ship
  Stack(20, 0, 0, 1, 4, 1);           // an Axis ship: enemy, retreats even under "destroyed"
  Stack(20, 0, 1, 3, 0, 2);           // an Allied stack: allied, "retreat"
  Stack(20, 0, 2, 12, 0, 3);          // a neutral land stack: enemy, destroyed
  Stack(20, 1, 0, 0, 0, 3);           // the new holder's own stack stays
  retreatTo = 30;
  RunEventScriptText("d.txt", Lines({"EXISTING UNITS:", "ALLIED", "retreat", "ENEMY", "destroyed", "---PROVINCES:",
                                     "PROVINCE:", "l", "PROV:", "20", "CONTROL:", "0", "-END-"}));
  StepToEnd();
  // An empty slot alone does not tell a retreat from a destruction. That the ship retreated
  // follows from the single entry in destroyedAt, which belongs to the neutral land stack.
  EXPECT_EQ(UnitSlotTable[20][0][0].numbers, 0);
  // The ship and the Allied stack were both sent to province 30, and the fixture puts them into
  // the same slot. Nation 3 there shows that the Allied stack came second.
  EXPECT_EQ(UnitSlotTable[30][0][15].nation, 3);  // the last one retreated there
  EXPECT_EQ(UnitSlotTable[20][0][1].numbers, 0);
  EXPECT_EQ(UnitSlotTable[20][0][2].numbers, 0);
  EXPECT_EQ(UnitSlotTable[20][1][0].numbers, 3);
  EXPECT_EQ(destroyedAt.size(), 1u);
  ASSERT_EQ(owners.size(), 1u);
  EXPECT_EQ(owners[0].holder, 0);
}

TEST_F(EventScriptTest, TransferTakesFiveUnitsFromTheNearestStacks) {
  // Types 2 and 3 share a class, so type 3 may fill up what type 2 cannot supply.
  UnitTypeTable[2].unitClass = 4;
  UnitTypeTable[3].unitClass = 4;
  Stack(22, 0, 0, 3, 2, 2);   // distance 20: same type
  Stack(25, 0, 0, 3, 2, 2);   // distance 50: same type
  Stack(21, 1, 4, 3, 3, 4);   // distance 10: same class only
  Stack(23, 0, 1, 3, 2, 9);   // carried: never taken
  UnitSlotTable[23][0][1].carriedBy = 0;
  Stack(24, 0, 0, 5, 2, 9);  // another nation
  // TYP is what is placed, TRANS the nation it is taken from and STRENGTH the number wanted;
  // CONTROL names the owner of the new stack.
  RunEventScriptText("t.txt", Lines({"---PROVINCES:", "PROVINCE:", "l", "PROV:", "20", "CONTROL:", "0", "UNIT:",
                                     "l", "TYP:", "2", "TRANS:", "3", "STRENGTH:", "5", "-END-"}));
  StepToEnd();
  // Same type first, nearest first: 2 + 2, then one of the same class.
  EXPECT_EQ(UnitSlotTable[22][0][0].numbers, 0);
  EXPECT_EQ(UnitSlotTable[25][0][0].numbers, 0);
  // Province 21 is the nearest at distance 10, yet it gives only the last unit, because the same
  // type goes before the same class at any distance. 4 - 1 leaves 3, and the start number falls
  // with it.
  EXPECT_EQ(UnitSlotTable[21][1][4].numbers, 3);
  EXPECT_EQ(UnitSlotTable[21][1][4].startNumbers, 3);
  EXPECT_EQ(UnitSlotTable[23][0][1].numbers, 9);
  EXPECT_EQ(UnitSlotTable[24][0][0].numbers, 9);
  EXPECT_EQ(SharedScratch.words[0], 2);
  const UnitSlot& placed = UnitSlotTable[20][0][0];
  EXPECT_EQ(placed.nation, 0);
  EXPECT_EQ(placed.numbers, 5);
  EXPECT_EQ(placed.unitType, 2);
  EXPECT_EQ(placed.carriedBy, -1);
  EXPECT_EQ(placed.markerObject, 5000 + 20 * 100);
  ASSERT_EQ(placedAt.size(), 1u);
  EXPECT_EQ(placedAt[0], 0.0f);  // at the province's marker
  // The emptied stacks' objects were deleted.
  EXPECT_NE(std::find(deleted.begin(), deleted.end(), 2000 + 22 * 32), deleted.end());
}

TEST_F(EventScriptTest, TransferWithOnlyThreeUnitsInReachPlacesThree) {
  Stack(22, 0, 0, 3, 2, 1);
  Stack(26, 0, 0, 3, 2, 2);
  Stack(39, 0, 0, 3, 2, 7);  // distance 190: beyond a reach of 4 x 40 = 160
  terrainSize = 40.0f;
  // Provinces 22 and 26 lie 20 and 60 away and give 1 + 2 = 3 of the 5 wanted. The result is the
  // number really taken, so a shortage is not an error.
  EXPECT_EQ(DrawUnitsFromNation(20, 3, 2, 5), 3);
  EXPECT_EQ(UnitSlotTable[39][0][0].numbers, 7);
  // Through the script: a stack of three of the owner.
  Stack(22, 0, 0, 3, 2, 1);
  Stack(26, 0, 0, 3, 2, 2);
  RunEventScriptText("t.txt", Lines({"---PROVINCES:", "PROVINCE:", "l", "PROV:", "20", "CONTROL:", "1", "UNIT:",
                                     "l", "TYP:", "2", "TRANS:", "3", "STRENGTH:", "5", "-END-"}));
  StepToEnd();
  EXPECT_EQ(UnitSlotTable[20][0][0].numbers, 3);
  EXPECT_EQ(UnitSlotTable[20][0][0].nation, 1);
  // None at all: nothing placed.
  std::memset(UnitSlotTable[20], 0, sizeof UnitSlotTable[20]);
  PlaceEventUnits(20, 2, 1, 3, 5);
  EXPECT_EQ(UnitSlotTable[20][0][0].numbers, 0);
}

TEST_F(EventScriptTest, PlacedUnitsOfAMinorGetNoObjectsAndAFullSideGetsNothing) {
  // A source nation of -1 means new units that are taken from nobody. The owner 12 is a minor: its
  // slot is filled, but the placement entry is not called.
  PlaceEventUnits(20, 1, 12, -1, 2);
  EXPECT_EQ(UnitSlotTable[20][0][0].numbers, 2);
  EXPECT_EQ(UnitSlotTable[20][0][0].markerObject, 0);
  EXPECT_TRUE(placedAt.empty());
  for (int32_t k = 0; k < kSlotCount; ++k) Stack(21, 0, k, 5, 0, 1);
  PlaceEventUnits(21, 1, 5, -1, 2);
  // The stacks already there are of type 0 and the new one would be of type 1, so a type still at
  // 0 in each slot shows that none was overwritten.
  for (int32_t k = 0; k < kSlotCount; ++k) EXPECT_EQ(UnitSlotTable[21][0][k].unitType, 0);
}

// Every number of a block is checked; a bad one skips its unit or block and
// is reported with its line.
TEST_F(EventScriptTest, BadBlockNumbersAreReportedAndSkipped) {
  struct Case {
    const char* name;
    std::string text;
    const char* key;
    int row;
  } cases[] = {
      {"province 160",
       Lines({"---PROVINCES:", "PROVINCE:", "l", "PROV:", "160", "CONTROL:", "2", "UNIT:", "u", "TYP:", "1",
              "STRENGTH:", "3", "-END-"}),
       "PROV:", 5},
      {"control 40", Lines({"---PROVINCES:", "PROVINCE:", "l", "PROV:", "20", "CONTROL:", "40", "UNIT:", "u", "TYP:",
                            "1", "STRENGTH:", "3", "-END-"}),
       "CONTROL:", 7},
      {"type 250", Lines({"---PROVINCES:", "PROVINCE:", "l", "PROV:", "20", "CONTROL:", "-1", "UNIT:", "u", "TYP:",
                          "250", "STRENGTH:", "3", "-END-"}),
       "TYP:", 11},
      {"trans 41", Lines({"---PROVINCES:", "PROVINCE:", "l", "PROV:", "20", "CONTROL:", "2", "UNIT:", "u", "TYP:",
                          "1", "TRANS:", "41", "STRENGTH:", "3", "-END-"}),
       "TRANS:", 13},
      {"strength huge", Lines({"---PROVINCES:", "PROVINCE:", "l", "PROV:", "20", "CONTROL:", "2", "UNIT:", "u",
                               "TYP:", "1", "STRENGTH:", "1e12", "-END-"}),
       "STRENGTH:", 13},
      {"no owner", Lines({"---PROVINCES:", "PROVINCE:", "l", "PROV:", "20", "UNIT:", "u", "TYP:", "1", "STRENGTH:",
                          "3", "-END-"}),
       "STRENGTH:", 11},
  };
  for (const Case& c : cases) {
    // A case may leave units in province 20, and the slot checks below must see only what the
    // present one placed.
    std::memset(UnitSlotTable[20], 0, sizeof UnitSlotTable[20]);
    datatest::ErrorCapture errors;
    RunEventScriptText("bad.txt", c.text);
    StepToEnd();
    ASSERT_FALSE(errors.errors().empty()) << c.name;
    EXPECT_EQ(errors.errors()[0].key, c.key) << c.name;
    EXPECT_EQ(errors.errors()[0].row, c.row) << c.name;
    EXPECT_EQ(errors.errors()[0].file, "bad.txt") << c.name;
    // A skipped unit leaves its slot empty, and one that was placed must have a nation and type
    // within the tables. No case asks for more than 3 units except the huge strength, so a larger
    // number would mean that a bad value got through.
    for (int32_t s = 0; s < kSideCount; ++s)
      for (int32_t k = 0; k < kSlotCount; ++k) {
        EXPECT_LE(UnitSlotTable[20][s][k].numbers, 3) << c.name;
        if (UnitSlotTable[20][s][k].numbers > 0) {
          EXPECT_GE(UnitSlotTable[20][s][k].nation, 0) << c.name;
          EXPECT_LT(UnitSlotTable[20][s][k].unitType, kUnitTypeCount) << c.name;
        }
      }
    EXPECT_EQ(EventStep, 0) << c.name;
  }
}

TEST_F(EventScriptTest, TheListIsChecked) {
  datatest::ErrorCapture errors;
  const std::string list = Lines({"a", "999", "x", "2", "s.txt", "-", "b", "9", "x", "77", "s.txt", "-", "c", "9",
                                  "x", "2", "..\\..\\etc\\passwd", "-", "d", "9", "x", "2", "s.txt", "-"});
  EXPECT_EQ(FindProvinceEventScript("list", list, 9, 2), "");  // the unsafe name is taken and refused
  ASSERT_EQ(errors.errors().size(), 3u);
  EXPECT_EQ(errors.errors()[0].row, 2);
  EXPECT_EQ(errors.errors()[1].row, 10);
  EXPECT_EQ(errors.errors()[2].key, "script");
  EXPECT_EQ(FindProvinceEventScript("list", list, 8, 2), "");
  // A subfolder below the scripts' folder is allowed, as long as the name does not lead out of it.
  EXPECT_EQ(FindProvinceEventScript("list", Lines({"a", "9", "x", "2", "sub\\s.txt", "-"}), 9, 2), "sub\\s.txt");
  // An unsafe name in the file: nothing runs.
  datatest::WriteGameFile(kList, Lines({"c", "9", "x", "2", "/etc/passwd", "-"}));
  RunProvinceEvents(9, 2, 3);
  EXPECT_FALSE(EventScriptOpen());
}

TEST_F(EventScriptTest, AConquestWhileAScriptIsPendingIsReportedAndIgnored) {
  datatest::WriteGameFile(kList, Lines({"a", "20", "x", "5", "a.txt", "-", "b", "21", "x", "5", "b.txt", "-"}));
  datatest::WriteGameFile(std::string(kScripts) + "a.txt",
                          Lines({"---PROVINCES:", "PROVINCE:", "l", "PROV:", "20", "CONTROL:", "0", "-END-"}));
  datatest::WriteGameFile(std::string(kScripts) + "b.txt", Lines({"RELATION:", "l", "12", "ALLIANCE", "2", "-END-"}));
  RunProvinceEvents(20, 5, 0);
  // The first script has been read up to its block and is still waiting to be stepped when the
  // second conquest comes.
  ASSERT_EQ(EventStep, 2);
  datatest::ErrorCapture errors;
  RunProvinceEvents(21, 5, 0);
  EXPECT_EQ(SideTable[12].status, 0.0f);
  EXPECT_TRUE(errors.Mentions("script"));
  // The pending script keeps its own province. The second conquest is not kept for later either:
  // it takes another call, made after the first script has ended, to run b.txt.
  EXPECT_EQ(ProvinceEventState.eventProvince, 20);
  StepToEnd();
  EXPECT_EQ(EventStep, 0);
  RunProvinceEvents(21, 5, 0);  // now it runs
  EXPECT_EQ(SideTable[12].status, 1000.0f);
}

TEST_F(EventScriptTest, TheSectionMemoryStartsEmptyForEachScript) {
  // A script whose block list ends while stepping leaves no memory behind:
  // the next script's free text before its sections is not a block line.
  RunEventScriptText("a.txt", Lines({"---PROVINCES:", "PROVINCE:", "l", "PROV:", "20", "CONTROL:", "0", "-END-"}));
  StepToEnd();
  // The PROV line stands before any section. If the block section of the first script were still
  // remembered, it would be taken as the start of a block for province 21.
  RunEventScriptText("b.txt", Lines({"PROV:", "21", "RELATION:", "l", "12", "ALLIANCE", "2", "-END-"}));
  EXPECT_EQ(SideTable[12].status, 1000.0f);
  EXPECT_EQ(ProvinceEventState.eventProvince, -1);
}

TEST_F(EventScriptTest, WarSpeechStaysInsideTheGameFolders) {
  std::strcpy(NationAdminTable[2].warSpeechFile, "speeches\\war.wav");
  EXPECT_EQ(WarSpeechPath(2), "Valtoria\\speeches\\war.wav");
  std::strcpy(NationAdminTable[2].warSpeechFile, "abc");
  EXPECT_EQ(WarSpeechPath(2), "");
  // Errors are captured from here on, so the mention of warSpeechFile must come from the path that
  // climbs out of the game folder and not from the name abc before it.
  datatest::ErrorCapture errors;
  std::strcpy(NationAdminTable[2].warSpeechFile, "..\\..\\secret.wav");
  EXPECT_EQ(WarSpeechPath(2), "");
  EXPECT_TRUE(errors.Mentions("warSpeechFile"));
  // Nation 40 is past the table and yields an empty path instead of a read beyond its end.
  EXPECT_EQ(WarSpeechPath(40), "");
}

TEST_F(EventScriptTest, ScriptNumbers) {
  // A number is read from the front of the text and cut towards zero, so -3.9 gives -3 and 12abc
  // gives 12. Text without a number gives 0, and values too large stop at the limits of int32. The
  // lowest limit is written as a subtraction because 2147483648 does not fit an int.
  struct Case {
    const char* text;
    int32_t value;
  } cases[] = {{"12", 12},   {" 7 ", 7},        {"3.9", 3},          {"-3.9", -3}, {"abc", 0},
               {"", 0},      {"nan", 0},        {"1e30", 2147483647}, {"-1e30", -2147483647 - 1},
               {"12abc", 12}};
  for (const Case& c : cases) EXPECT_EQ(ScriptNumber(c.text), c.value) << c.text;
}

// Each sample of tests/malformed/event_script/ runs to its end without harm:
// no slot gets a nation, type or count out of range.
TEST_F(EventScriptTest, MalformedSamplesFailCleanly) {
  const std::filesystem::path folder = std::filesystem::path(testsupport::SourceFolder()) / "tests/malformed/event_script";
  int samples = 0;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    // Read in binary mode, so that line ends and stray bytes reach the reader exactly as they are
    // in the sample.
    std::ifstream in(entry.path(), std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    // Set up anew for each sample, because an earlier script may have destroyed, moved or drawn
    // from these stacks.
    for (int32_t p = 0; p < 40; ++p) Stack(p, 0, 0, p / 4, 0, 2);
    datatest::ErrorCapture errors;
    RunEventScriptText(entry.path().filename().string(), text.str());
    StepToEnd();
    ++samples;
    EXPECT_EQ(EventStep, 0) << entry.path();
    // Looks at the whole table and not just the 40 provinces in use, since a bad province number
    // could have written elsewhere. Empty slots are passed over because their other fields have no
    // meaning.
    for (int32_t p = 0; p < kProvinceCount; ++p)
      for (int32_t s = 0; s < kSideCount; ++s)
        for (int32_t k = 0; k < kSlotCount; ++k) {
          const UnitSlot& u = UnitSlotTable[p][s][k];
          if (u.numbers <= 0) continue;
          EXPECT_TRUE(u.nation >= 0 && u.nation < kNationCount) << entry.path();
          EXPECT_TRUE(u.unitType >= 0 && u.unitType < kUnitTypeCount) << entry.path();
          EXPECT_LE(u.numbers, kMaxEventStrength) << entry.path();
        }
  }
  // Without this the test would also pass on an empty folder.
  EXPECT_GE(samples, 5);
}

// The shipped list and scripts read without a single data error.
TEST_F(EventScriptTest, ShippedScriptsReadCleanly) {
  std::vector<uint8_t> bytes;
  ASSERT_TRUE(platform::fs::ReadWholeFile(kList, bytes));
  const std::string list(bytes.begin(), bytes.end());
  // Captures from before the search to the end of the last script, so errors in the list are
  // counted as well as those in the scripts.
  datatest::ErrorCapture errors;
  int scripts = 0;
  for (int32_t p = 0; p < kProvinceCount; ++p)
    for (int32_t h = 0; h < kNationCount; ++h) {
      // Asks for each pair of province and holder, which finds the scripts without relying on how
      // the list is laid out. An empty name means that the pair has none.
      const std::string name = FindProvinceEventScript(kList, list, p, h);
      if (name.empty()) continue;
      ++scripts;
      ASSERT_TRUE(platform::fs::ReadWholeFile(std::string(kScripts) + name, bytes)) << name;
      // Every nation neutral and in the game, so that each condition holds.
      for (int32_t n = 0; n < kNationCount; ++n) SideTable[n].member = 0;
      // Gives nations 0 to 7 five provinces each. It is repeated for each script, because the one
      // before may have changed holders.
      for (int32_t q = 0; q < 40; ++q) ProvinceTable[q].control = q % 8;
      RunEventScriptText(name, std::string(bytes.begin(), bytes.end()));
      StepToEnd();
      EXPECT_EQ(EventStep, 0) << name;
    }
  EXPECT_GE(scripts, 3);
  // Reports the errors one by one with file and line, so that a single run shows all places in the
  // data that need attention.
  for (const auto& e : errors.errors()) ADD_FAILURE() << e.file << ":" << e.row << " " << e.key << " " << e.text;
}

}  // namespace
