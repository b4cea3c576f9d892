/*
 * Puts the shared game tables into a known blank state before each test and gives tests short
 * helpers to fill them. SetUp zeroes memory first and then writes -1 into the reference fields,
 * because a zero there would read as row 0. Tests then call the helpers, which write straight into
 * the same globals the planner reads. TearDown drops the services and entries again, so a callback
 * holding references to a test's locals does not outlive that test.
 */
#pragma once
// The computer player's choices on a hand-made map: every table cleared,
// the planner's stand-in scratch reset, the generator seeded, and helpers
// for unit types of a class and category.
#include <gtest/gtest.h>

#include <cstring>

#include "engine/commands/core.h"
#include "game/ai/ai_services_b.h"
#include "game/data/learning.h"
#include "game/flow/entries.h"
#include "game/flow/order_hooks.h"
#include "unit_fixture.h"

namespace choicestest {

using namespace game::data;
using unittest::Ally;
using unittest::Link;
using unittest::Province;
using unittest::Stack;
using unittest::War;

class ChoicesFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    unittest::ClearUnitTables();
    std::memset(&ProductionQueue, 0, sizeof ProductionQueue);
    for (auto& q : ProductionQueue) q.city = -1;
    std::memset(&StockTable, 0, sizeof StockTable);
    std::memset(&NationAdminTable, 0, sizeof NationAdminTable);
    std::memset(&AIProvinceWeightTable, 0, sizeof AIProvinceWeightTable);
    std::memset(&UnitTypeRatingTable, 0, sizeof UnitTypeRatingTable);
    std::memset(&AIResearchWeightTable, 0, sizeof AIResearchWeightTable);
    std::memset(&AINationWeightTable, 0, sizeof AINationWeightTable);
    std::memset(&AINationLearnedValue, 0, sizeof AINationLearnedValue);
    std::memset(&ObjectiveCounterTable, 0, sizeof ObjectiveCounterTable);
    for (auto& p : ProvinceTable) p.control = p.nationality = -1;
    for (auto& t : UnitTypeTable) t.nation = -1;
    for (auto& b : CityBuildingTable) b.kind = -1;
    for (auto& c : CityTable) c.control = c.province = -1;
    for (auto& row : PathTable)
      for (auto& l : row) l.province = -1;
    for (auto& n : NationTable) {
      n.playerAxis = n.playerAllies = -1;
      for (auto& sc : n.supplyCenters) sc.province = sc.target = -1;
    }
    // Has to follow the clearing above, which would wipe the 12 months again.
    for (auto& p : ProvinceTable) p.controlMonths = 12;
    ResetAllOrders();
    game::ai::ResetStandIn();
    game::ai::SetChoiceServices({});
    game::flow::ResetEntries();
    game::flow::SetOrderHooks({});
    SeedRandom(1);
  }
  void TearDown() override {
    game::ai::SetChoiceServices({});
    game::flow::ResetEntries();
  }

  // A unit type of a class and category code (category text for the factories).
  static UnitTypeRecord& MakeType(int32_t row, int32_t unitClass, int32_t category, const char* movement = "Foot",
                                  int32_t movementPoints = 3) {
    // The position in this list is the category code, so category 3 gives "Fighter". A code
    // outside 0 to 12 gets the text "Infantry" but keeps its own number in categoryCode.
    static const char* const kCategories[] = {"Tank", "Infantry", "Artillery", "Fighter", "Bomber", "CV", "BB",
                                              "CA",   "DD",       "Sub",       "Transport", "MTB", "Mini-Sub"};
    UnitTypeRecord& t = unittest::Type(row, movement, movementPoints,
                                       category >= 0 && category < 13 ? kCategories[category] : "Infantry");
    t.unitClass = unitClass;
    t.categoryCode = category;
    t.nation = -1;
    return t;
  }
  static void Computer(int32_t n) { NationTable[n].playerControl = 0; }
  static void Human(int32_t n) { NationTable[n].playerControl = 1; }
  // Fills the ranks from 0 upward and leaves later ranks as they were: after {1, 6}, a call with
  // {2} leaves 2, 6.
  static void Defence(std::initializer_list<int32_t> provinces) {
    int32_t r = 0;
    for (int32_t p : provinces) game::ai::StandIn().defenceRank[r++] = p;
  }
  static void Attack(std::initializer_list<int32_t> provinces) {
    int32_t r = 0;
    for (int32_t p : provinces) game::ai::StandIn().attackRank[r++] = p;
  }
  static int32_t UsedMoves(int32_t n) {
    int32_t used = 0;
    // A row counts as used when its order number is above 0; the comparison adds 1 or 0.
    for (const MoveOrder& m : NationOrderTable[n].moves) used += m.orderNumber > 0;
    return used;
  }
};

}  // namespace choicestest
