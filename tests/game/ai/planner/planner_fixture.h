#pragma once
// Hand-made maps for the planner tests: every table the planner reads
// cleared, helpers to lay out provinces, links, unit types and stacks, and
// recording stand-ins for the unit rules and the planner's other half.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "game/ai/ai_services.h"
#include "game/data/tables.h"
#include "unit_fixture.h"

namespace aitest {

using namespace game::data;
using unittest::Ally;
using unittest::War;

// Unit type rows of the fixture (class, category, movement).
enum FixtureType : int32_t {
  kInfantry = 1,   // class 1, Infantry, Foot
  kTank = 2,       // class 20, Tank, Mech
  kFighter = 3,    // class 30, Fighter, Air
  kBomber = 4,     // class 40, Bomber, Air
  kDestroyer = 5,  // class 53, DD, Ship
  kTransport = 6,  // class 57, Transport, Ship
  kBattleship = 7, // class 50, BB, Ship
  kLightFoot = 8,  // class 7 (no terrain group), Infantry, Foot
};

// A move row as the recording AddPlannedMove saw it.
struct PlannedMove {
  int32_t nation, from, side, slot, count, target, attack, march, carrierSlot, boardSlot, seaborne;
};

class PlannerTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  // Province p on the map; terrain 0 sea, 1 land.
  void Province(int32_t p, int32_t terrain, int32_t holder);
  void Link(int32_t a, int32_t b, int32_t type);
  // A stack in the first free slot of the side; the slot.
  int32_t Stack(int32_t p, int32_t side, int32_t nation, int32_t type, int32_t count);
  // Every rating of a type for a nation.
  void Rate(int32_t nation, int32_t type, int32_t attack, int32_t defence, int32_t strategic = 0, int32_t air = 0,
            int32_t navalAttack = 0, int32_t navalDefence = 0);
  // Makes every major a computer nation in the game.
  void AllComputer();

  // The recorded moves and the calls of the stand-ins.
  std::vector<PlannedMove> moves_;
  std::vector<std::string> calls_;
  // False: the stand-in AddPlannedMove refuses every move (a full list).
  bool acceptMoves_ = true;
  // Marks every present stack of the nation (the reach stand-in) when true;
  // otherwise the real rule runs.
  bool markAll_ = true;
  game::ai::AiServices services_;
  void Install();
};

// Writes a planner row the way the order rules read it: attack flag toSide,
// the -1 word toSlot, the carrier slot to board toCarrierSlot, attack byte
// moveDone, march byte keepTarget, state orderNumber (2 for seaborne).
bool WritePlannedRow(int32_t nation, int32_t from, int32_t side, int32_t slot, int32_t count, int32_t target,
                     int32_t attack, int32_t march, int32_t carrierSlot, int32_t boardSlot, int32_t seaborne);

// Random draws made from a seed: the values RandomInteger gives for the bounds.
std::vector<int32_t> Draws(int32_t seed, const std::vector<int32_t>& bounds);
// The number of draws made since SeedRandom(seed) (searched up to `limit`);
// -1 when not found. Makes three draws itself.
int32_t DrawsSince(int32_t seed, int32_t limit);

}  // namespace aitest
