#include "planner_fixture.h"

#include <cstring>

#include "engine/commands/core.h"
#include "game/ai/planner.h"
#include "game/ai/strength.h"
#include "game/data/calendar.h"
#include "game/data/learning.h"
#include "game/data/orders.h"
#include "game/data/running_game.h"
#include "game/units/units_in_reach.h"

namespace aitest {

namespace {

struct TypeRow {
  int32_t row, unitClass, category, movement;
  const char* movementTyp;
  const char* categoryName;
};
const TypeRow kTypes[] = {
    {kInfantry, 1, 1, 0, "Foot", "Infantry"},   {kTank, 20, 0, 4, "Mech", "Tank"},
    {kFighter, 30, 3, 5, "Air", "Fighter"},      {kBomber, 40, 4, 5, "Air", "Bomber"},
    {kDestroyer, 53, 8, 2, "Ship", "DD"},        {kTransport, 57, 10, 2, "Ship", "Transport"},
    {kBattleship, 50, 6, 2, "Ship", "BB"},       {kLightFoot, 7, 1, 0, "Foot", "Infantry"},
};

}  // namespace

bool WritePlannedRow(int32_t nation, int32_t from, int32_t side, int32_t slot, int32_t count, int32_t target,
                     int32_t attack, int32_t march, int32_t carrierSlot, int32_t boardSlot, int32_t seaborne) {
  if (nation < 0 || nation >= kMajorCount) return false;
  for (MoveOrder& m : NationOrderTable[nation].moves) {
    // The first row whose orderNumber is not above 0 is taken, so a row cleared by a take-back is
    // used again before later ones.
    if (m.orderNumber > 0) continue;
    m = MoveOrder{};
    m.fromProvince = from;
    m.fromSide = side;
    m.fromSlot = slot;
    m.fromCarrierSlot = carrierSlot;
    m.toProvince = target;
    m.toSide = attack == 1 ? 1 : 0;
    m.toSlot = -1;
    m.toCarrierSlot = boardSlot;
    m.count = count;
    m.moveDone = static_cast<uint8_t>(attack);
    m.keepTarget = static_cast<uint8_t>(march);
    m.orderNumber = seaborne ? 2 : 1;
    return true;
  }
  return false;
}

std::vector<int32_t> Draws(int32_t seed, const std::vector<int32_t>& bounds) {
  SeedRandom(seed);
  std::vector<int32_t> out;
  for (int32_t b : bounds) out.push_back(RandomInteger(b));
  return out;
}

// Takes three draws at the present position, replays the sequence from the seed and returns the
// offset where all three match. After 2 draws by the planner they are numbers 2, 3 and 4 of the
// replay, counted from 0, so the result is 2. The generator stands elsewhere afterwards, so a test
// that goes on drawing must seed again.
int32_t DrawsSince(int32_t seed, int32_t limit) {
  const int32_t next[3] = {RandomInteger(32767), RandomInteger(32767), RandomInteger(32767)};
  SeedRandom(seed);
  std::vector<int32_t> seq;
  // Three numbers beyond the limit keep seq[k + 2] inside the vector when k equals limit.
  for (int32_t i = 0; i < limit + 3; ++i) seq.push_back(RandomInteger(32767));
  for (int32_t k = 0; k <= limit; ++k)
    if (seq[k] == next[0] && seq[k + 1] == next[1] && seq[k + 2] == next[2]) return k;
  return -1;
}

// Tests with several cases also call this between cases, so it has to restore the members as well
// as the tables.
void PlannerTest::SetUp() {
  unittest::ClearUnitTables();
  std::memset(&AIProvinceWeightTable, 0, sizeof AIProvinceWeightTable);
  std::memset(&UnitTypeRatingTable, 0, sizeof UnitTypeRatingTable);
  std::memset(&AINationLearnedValue, 0, sizeof AINationLearnedValue);
  std::memset(&FitnessTable, 0, sizeof FitnessTable);
  std::memset(&ObjectiveCounterTable, 0, sizeof ObjectiveCounterTable);
  std::memset(&NationAdminTable, 0, sizeof NationAdminTable);
  std::memset(&StockTable, 0, sizeof StockTable);
  std::memset(&ClimaTable, 0, sizeof ClimaTable);
  for (NationRecord& n : NationTable)
    for (SupplyCenter& c : n.supplyCenters) c = {-1, -1};
  // A cleared row would read as unit class 0, so -1 marks the rows that kTypes does not fill.
  for (UnitTypeRecord& t : UnitTypeTable) t.unitClass = -1;
  for (const TypeRow& r : kTypes) {
    UnitTypeRecord& t = UnitTypeTable[r.row];
    t.unitClass = r.unitClass;
    t.categoryCode = r.category;
    t.movementCode = r.movement;
    t.movementPoints = 2;
    t.durability = 1;
    t.nation = -1;
    CopyField(t.movementTyp, r.movementTyp);
    CopyField(t.category, r.categoryName);
  }
  UnitTypeTable[kTransport].tspCapacity = 10;
  for (int32_t n = 0; n < kMajorCount; ++n) NationAdminTable[n].weightSet = 0;
  ScenarioTable[0].turnYear = 1939;
  ScenarioTable[0].turnMonth = 9;
  TurnDay = 1;
  TurnMonth = 9;
  TurnYear = 1939;
  OffensiveIndex = 0;
  game::ai::ResetPlannerTables();
  game::ai::PlannerAggression = 100;
  game::ai::InvasionThreat = 0.0f;
  game::ai::InvasionUnderway = 0;
  moves_.clear();
  calls_.clear();
  acceptMoves_ = true;
  markAll_ = true;
  services_ = {};
  Install();
  SeedRandom(1);
}

void PlannerTest::TearDown() { game::ai::SetAiServices({}); }

// Fills only the gaps of a copy, so replacements in services_ win and the member itself holds
// nothing but them. A test that changes services_ has to call this again, since the planner was
// given the copy made before.
void PlannerTest::Install() {
  game::ai::AiServices s = services_;
  if (!s.markUnitsInReach)
    s.markUnitsInReach = [this](int32_t target, int32_t nation, int32_t rangeKind, uint8_t airSea, uint8_t ready,
                                uint8_t weather) {
      calls_.push_back("reach " + std::to_string(target) + " " + std::to_string(nation) + " " +
                       std::to_string(rangeKind) + " " + std::to_string(ready));
      // The call is logged either way; only the choice of stacks differs.
      if (!markAll_) {
        game::units::MarkUnitsInReach(target, nation, rangeKind, airSea, ready, weather);
        return;
      }
      for (auto& province : UnitSlotTable)
        for (auto& side : province)
          for (UnitSlot& u : side) u.active = u.nation == nation && u.numbers > 0 ? 1 : 0;
    };
  if (!s.hasSupportingNeighbour) s.hasSupportingNeighbour = [](int32_t, int32_t) { return 1; };
  if (!s.addPlannedMove)
    s.addPlannedMove = [this](int32_t nation, int32_t from, int32_t side, int32_t slot, int32_t count, int32_t target,
                              int32_t attack, int32_t march, int32_t carrierSlot, int32_t boardSlot,
                              int32_t seaborne) {
      if (!acceptMoves_) return false;
      // The row is written before the log entry, so moves_ holds only moves that found a free row.
      if (!WritePlannedRow(nation, from, side, slot, count, target, attack, march, carrierSlot, boardSlot, seaborne))
        return false;
      moves_.push_back({nation, from, side, slot, count, target, attack, march, carrierSlot, boardSlot, seaborne});
      return true;
    };
  for (const char* name : {"updateObjectives", "continueStandingTargets", "planObjectiveAttacks", "fillCarriers",
                           "reinforceObjectives", "planTransportMoves", "planSeaZoneMoves"}) {
    std::function<void(int32_t)> record = [this, name](int32_t n) {
      calls_.push_back(std::string(name) + " " + std::to_string(n));
    };
    const std::string key = name;
    if (key == "updateObjectives" && !s.updateObjectives) s.updateObjectives = record;
    if (key == "continueStandingTargets" && !s.continueStandingTargets) s.continueStandingTargets = record;
    if (key == "planObjectiveAttacks" && !s.planObjectiveAttacks) s.planObjectiveAttacks = record;
    if (key == "fillCarriers" && !s.fillCarriers) s.fillCarriers = record;
    if (key == "reinforceObjectives" && !s.reinforceObjectives) s.reinforceObjectives = record;
    if (key == "planTransportMoves" && !s.planTransportMoves) s.planTransportMoves = record;
    if (key == "planSeaZoneMoves" && !s.planSeaZoneMoves) s.planSeaZoneMoves = record;
  }
  game::ai::SetAiServices(s);
}

void PlannerTest::Province(int32_t p, int32_t terrain, int32_t holder) { unittest::Province(p, terrain, holder); }
void PlannerTest::Link(int32_t a, int32_t b, int32_t type) { unittest::Link(a, b, type); }

int32_t PlannerTest::Stack(int32_t p, int32_t side, int32_t nation, int32_t type, int32_t count) {
  const int32_t slot = FirstFreeSlot(p, side);
  EXPECT_GE(slot, 0);
  if (slot < 0) return -1;
  UnitSlot& s = UnitSlotTable[p][side][slot];
  s = UnitSlot{};
  s.nation = nation;
  s.unitType = type;
  s.numbers = count;
  // Gives each stack its own marker number while sides stay below 2 and slots below 16: province
  // 10, side 1, slot 2 gets 5000 + 320 + 16 + 2 = 5338, and its unit object 15338.
  s.markerObject = 5000 + p * 32 + side * 16 + slot;
  s.unitObject = s.markerObject + 10000;
  s.carriedBy = -1;
  s.freeNumbers = count;
  s.freeForOrders = 1;
  s.active = 1;
  s.slotState = -1;
  s.targetProv = -1;
  s.targetNumbers = 0;
  return slot;
}

void PlannerTest::Rate(int32_t nation, int32_t type, int32_t attack, int32_t defence, int32_t strategic, int32_t air,
                       int32_t navalAttack, int32_t navalDefence) {
  int32_t* r = UnitTypeRatingTable[nation][type];
  r[0] = attack;
  r[1] = defence;
  r[2] = strategic;
  r[3] = air;
  r[4] = navalAttack;
  r[5] = navalDefence;
}

void PlannerTest::AllComputer() {
  for (int32_t n = 0; n < kMajorCount; ++n) NationTable[n].playerControl = 0;
}

}  // namespace aitest
