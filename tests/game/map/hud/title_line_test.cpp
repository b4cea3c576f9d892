// The title line of the strategic map: its text by language, phase and local
// nation, and the income and maintenance it stores.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "game/data/calendar.h"
#include "game/data/globals.h"
#include "game/data/orders.h"
#include "game/data/running_game.h"
#include "game/data/selection.h"
#include "game/data/tables.h"
#include "game/map/hud/hud.h"
#include "game/map/hud/hud_internal.h"
#include "tests/game/data/data_test_support.h"
#include "tests/game/data/state_test_support.h"

using namespace game::data;
using game::map::BuildPhaseTitleText;

namespace {

// Builds the title line from tables filled by hand, with no engine running. BuildPhaseTitleText
// reads the language, phase, date, local nation and stock from globals, works out income and
// upkeep from provinces and unit slots, and leaves its text in PhaseTitleText and the two sums in
// NationAdminTable. FollowStockInTitle then keeps an existing line in step with the stock, so a
// line has to be built before it is called. SetUp clears the tables first, as they outlive a
// single test.
class TitleLineTest : public ::testing::Test {
 protected:
  void SetUp() override {
    datatest::ClearTables();
    statetest::ClearGameTables();
    // Nation 3 on a side, human, with one land province of value 120 and a
    // stack of three units costing 10 PP each: income 120, maintenance 30.
    CopyField(NationTable[3].empireNameEngl, "Ardenza");
    CopyField(NationTable[3].empireName, "Ardenzien");
    // Nation 5 has a name and nothing else; it serves as the supported nation of the support
    // phase.
    CopyField(NationTable[5].empireNameEngl, "Borealis");
    NationTable[3].playerControl = 1;
    SideTable[3].member = 1;
    ProvinceTable[7] = ProvinceRecord{};
    ProvinceTable[7].control = 3;
    ProvinceTable[7].markerObject = 1;
    ProvinceTable[7].terrain = 1;
    ProvinceTable[7].value = 120;
    UnitTypeTable[4].maintenancePP = 10.0f;
    UnitSlot& s = UnitSlotTable[7][0][0];
    s.nation = 3;
    s.unitType = 4;
    s.numbers = 3;
    s.markerObject = 1;
    s.unitObject = 1;
    // The first value is PP, the second oil.
    StockTable[3] = {500, 200};
    TurnNation = 3;
    TurnMonth = 9;
    TurnYear = 1939;
    PhaseCode = 8;
    OffensiveIndex = 0;
    // -1 stands for no supported nation.
    SelectionState.selectedNation = -1;
  }
};

TEST_F(TitleLineTest, LinesByPhaseLanguageAndNation) {
  struct Case {
    const char* what;
    int32_t language, localNation, phase, month, offensive, supported;
    const char* expected;
  };
  // The balance is 120 - 30 = 90 throughout. OffensiveIndex counts from 0, so 2 reads "No 3". A
  // missing month or phase name leaves its blanks and stars in place, which explains the double
  // spaces in some expected lines. Without a valid local nation the name, stock and balance drop
  // out.
  const Case cases[] = {
      {"the English example", 0, 3, 8, 9, 0, -1,
       ">>> Ardenza  *  SEPTEMBER 1939  *  Movement  *  500 PP ( 120 - 30 = 90 PP) * 200 Oil * <<<"},
      {"phase 51 without a local nation", 0, -1, 51, 9, 0, -1, ">>> SEPTEMBER 1939  *  Land battles <<<"},
      {"nation 10 is none", 0, 10, 51, 9, 0, -1, ">>> SEPTEMBER 1939  *  Land battles <<<"},
      {"phase 0 has no phase name", 0, 3, 0, 9, 0, -1,
       ">>> Ardenza  *  SEPTEMBER 1939  *    *  500 PP ( 120 - 30 = 90 PP) * 200 Oil * <<<"},
      {"phase 14 neither", 0, -1, 14, 9, 0, -1, ">>> SEPTEMBER 1939  *   <<<"},
      {"a month outside 1-12 has no name", 0, -1, 50, 13, 0, -1, ">>>  1939  *  Execution orders <<<"},
      {"the third offensive", 0, -1, 1, 9, 2, -1, ">>> SEPTEMBER 1939  *  Offensive No 3 <<<"},
      {"a supported nation", 0, -1, 3, 9, 0, 5, ">>> SEPTEMBER 1939  *  Support Offensive Borealis <<<"},
      {"German construction", 1, 3, 11, 3, 0, -1,
       ">>> Ardenzien  *  MAERZ 1939  *  Bau Geb\xE4ude  *  500 PP ( 120 - 30 = 90 PP) * 200 Oel * <<<"},
      {"German offensive", 1, -1, 1, 3, 1, -1, ">>> MAERZ 1939  *  Offensive Nr.2 <<<"},
      {"the last execution phase", 0, -1, 60, 9, 0, -1, ">>> SEPTEMBER 1939  *  End orders <<<"},
  };
  for (const Case& c : cases) {
    Language = c.language;
    TurnNation = c.localNation;
    PhaseCode = c.phase;
    TurnMonth = c.month;
    OffensiveIndex = c.offensive;
    SelectionState.selectedNation = c.supported;
    EXPECT_STREQ(BuildPhaseTitleText(), c.expected) << c.what;
    // The line is both returned and kept in PhaseTitleText, the global that the stock test below
    // reads.
    EXPECT_EQ(BuildPhaseTitleText(), PhaseTitleText) << c.what;
  }
}

TEST_F(TitleLineTest, StoresIncomeAndMaintenanceOfTheLocalNationOnly) {
  BuildPhaseTitleText();
  EXPECT_EQ(NationAdminTable[3].income, 120);
  EXPECT_EQ(NationAdminTable[3].maintenance, 30);

  // 7 and 8 differ from the computed 120 and 30, so a write to the nation's entry would show.
  NationAdminTable[3].income = 7;
  NationAdminTable[3].maintenance = 8;
  TurnNation = -1;
  BuildPhaseTitleText();
  EXPECT_EQ(NationAdminTable[3].income, 7);
  EXPECT_EQ(NationAdminTable[3].maintenance, 8);
}

TEST_F(TitleLineTest, NegativeBalanceKeepsItsSign) {
  // Income 20 against 35 PP of upkeep (seven units at 5).
  ProvinceTable[7].value = 20;
  UnitTypeTable[4].maintenancePP = 5.0f;
  UnitSlotTable[7][0][0].numbers = 7;
  // Upkeep is 7 * 5 = 35, and 20 - 35 gives -15.
  const std::string line = BuildPhaseTitleText();
  EXPECT_NE(line.find("( 20 - 35 = -15 PP) *"), std::string::npos) << line;
}

// The line keeps up with the stock the order windows show: an order that
// spends PP, one given back and the execution's changes show in the next
// frame's line, in the order phases and in the execution alike.
TEST_F(TitleLineTest, FollowsTheStockBetweenPhaseChanges) {
  struct Case {
    const char* what;
    int32_t phase, pp, oil;
    const char* expected;
  };
  // Provinces and units stay as they are, so the bracket keeps 120 - 30 = 90 while PP and oil
  // change. Rows with an unchanged phase show that the refresh doesn't wait for a new phase.
  const Case cases[] = {
      {"a production order of 180 PP", 13, 320, 200, "320 PP ( 120 - 30 = 90 PP) * 200 Oil *"},
      {"the order taken back", 13, 500, 200, "500 PP ( 120 - 30 = 90 PP) * 200 Oil *"},
      {"oil spent", 13, 500, 150, "500 PP ( 120 - 30 = 90 PP) * 150 Oil *"},
      {"the execution spends", 54, 410, 150, "410 PP ( 120 - 30 = 90 PP) * 150 Oil *"},
      {"and again in the same phase", 54, 366, 140, "366 PP ( 120 - 30 = 90 PP) * 140 Oil *"},
  };
  PhaseCode = 13;
  // The full build runs once, before the loop; after that FollowStockInTitle alone has to bring
  // each new stock into the line.
  BuildPhaseTitleText();
  for (const Case& c : cases) {
    PhaseCode = c.phase;
    StockTable[3] = {c.pp, c.oil};
    game::map::hud::FollowStockInTitle();
    EXPECT_NE(std::string(PhaseTitleText).find(c.expected), std::string::npos) << c.what << ": " << PhaseTitleText;
  }
}

}  // namespace
