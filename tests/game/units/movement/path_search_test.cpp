// The province flood: passage rules, costs of the breadth-first tree, the
// sea-land rule by phase, and the movement sounds.
#include <climits>
#include <functional>
#include <string>
#include <tuple>
#include <vector>

#include "game/units/path_search.h"
#include "unit_fixture.h"

namespace unittest {
namespace {

using game::units::FindProvincePath;
using game::units::GetMovementSoundNumber;
using game::units::GetTerrainMoveCost;
using game::units::LastPathSteps;

class PathSearch : public ::testing::Test {
 protected:
  // Runs once per TEST_F, which is enough for the tests that lay out one map; those that need
  // several layouts clear the tables again themselves.
  void SetUp() override { ClearUnitTables(); }
};

// A row of land provinces 0-1-2-3-4 over land links, held by nation 0.
void LandRow(float time = 0.0f) {
  TerrainTypeTable[kLand].columns.timeFoot = time;
  for (int32_t p = 0; p < 5; ++p) Province(p, kLand, 0);
  // A link serves both directions, so a row laid from 0 to 4 can also be searched from 4 back to
  // 0.
  for (int32_t p = 0; p < 4; ++p) Link(p, p + 1, kPathLand);
}

// The search keeps one cost field per kind of mover: "Foot" writes the land cost, "Ship" and "Sub"
// the sea cost, "Air" the air cost. An unreached province holds -30000. Because real costs may be
// slightly negative, the cases test for unreached with "less than -10" and not "less than 0".
float Land(int32_t p) { return ProvinceTable[p].searchCostLand; }
float Sea(int32_t p) { return ProvinceTable[p].searchCostSea; }
// The values the cases meet are 0 for a province without a mark, -1 for one where the mover was
// blocked, and 100 for the goal in stop mode.
int32_t State(int32_t p) { return ProvinceTable[p].searchState; }

// One map and its expectations. Both parts are stored as functions because building the list must
// not touch the global tables; they run later, after the tables have been cleared for that case.
struct Case {
  std::string name;
  std::function<void()> setUp;
  std::function<void()> check;
};

// Runs the cases through FindProvincePath, whose arguments are start, goal (-1 for none), range,
// moving nation, mover text, weather flag and stop flag. With a goal in stop mode it returns the
// goal's cost cut to an integer, or -1 if the goal was not reached.
TEST_F(PathSearch, Rules) {
  const std::vector<Case> cases = {
      {"start equal to goal in stop mode is not reached", [] { LandRow(); },
       [] {
         EXPECT_EQ(FindProvincePath(2, 2, 5, 0, "Foot", 0, 1), -1);
         EXPECT_EQ(LastPathSteps, -1);
         EXPECT_EQ(State(2), 100);
       }},
      {"times 0: cost equals steps", [] { LandRow(0.0f); },
       [] {
         // Without a goal the result is no cost but the range plus 1, here 10 + 1 = 11, and
         // LastPathSteps takes the same value.
         EXPECT_EQ(FindProvincePath(0, -1, 10, 0, "Foot", 0, 0), 11);
         EXPECT_EQ(LastPathSteps, 11);
         for (int32_t p = 0; p < 5; ++p) {
           EXPECT_FLOAT_EQ(Land(p), static_cast<float>(p)) << p;
           EXPECT_EQ(ProvinceTable[p].searchSteps, p);
         }
         EXPECT_FLOAT_EQ(Sea(3), -30000.0f);
         EXPECT_EQ(FindProvincePath(0, 3, 10, 0, "Foot", 0, 1), 3);
         EXPECT_EQ(LastPathSteps, 3);
       }},
      {"times -1: start 1, each step 2", [] { LandRow(-1.0f); },
       [] {
         FindProvincePath(0, -1, 10, 0, "Foot", 0, 0);
         // A province costs its predecessor's cost plus 1 less its own time, and the start is
         // charged its own time first. With time -1 the start is 0 + 1 = 1 and each step adds 1 +
         // 1 = 2, giving 1, 3, 5, 7, 9.
         for (int32_t p = 0; p < 5; ++p) EXPECT_FLOAT_EQ(Land(p), 1.0f + 2.0f * p) << p;
       }},
      {"times 1: every cost -1", [] { LandRow(1.0f); },
       [] {
         FindProvincePath(0, -1, 10, 0, "Foot", 0, 0);
         // The start costs 0 - 1 = -1 and each step adds 1 - 1 = 0, so the cost stays at -1 along
         // the whole row.
         for (int32_t p = 0; p < 5; ++p) EXPECT_FLOAT_EQ(Land(p), -1.0f) << p;
         EXPECT_EQ(FindProvincePath(0, 4, 10, 0, "Foot", 0, 1), -1 + 0);  // truncated -1 is also "reached"
         // The returned -1 looks the same as a failure, so LastPathSteps is what tells them apart:
         // 4 here, but -1 when the goal was not reached.
         EXPECT_EQ(LastPathSteps, 4);
       }},
      {"weather times add with the flag",
       [] {
         LandRow(0.0f);
         WeatherTable[2].columns.timeFoot = -2.0f;
         for (int32_t p = 0; p < 5; ++p) ProvinceTable[p].weather = 2;
       },
       [] {
         FindProvincePath(0, -1, 10, 0, "Foot", 0, 0);
         EXPECT_FLOAT_EQ(Land(2), 2.0f);
         FindProvincePath(0, -1, 10, 0, "Foot", 1, 0);
         EXPECT_FLOAT_EQ(Land(0), 2.0f);
         // With the flag the time is 0 - 2 = -2, so the start costs 2 and each step 3: province 2
         // gets 2 + 3 + 3 = 8.
         EXPECT_FLOAT_EQ(Land(2), 8.0f);
       }},
      {"range limits the waves", [] { LandRow(); },
       [] {
         // A range of 1 lets the flood run two waves, so province 2 is still reached and province
         // 3, three steps away, is not.
         EXPECT_EQ(FindProvincePath(0, -1, 1, 0, "Foot", 0, 0), 2);
         EXPECT_FLOAT_EQ(Land(2), 2.0f);
         EXPECT_LT(Land(3), -10.0f);
         EXPECT_EQ(FindProvincePath(0, 3, 1, 0, "Foot", 0, 1), -1);
       }},
      {"a controlling province of another side blocks the goal for good",
       [] {
         for (int32_t p = 0; p < 4; ++p) Province(p, kLand, 0);
         // Province 5 lies on no route itself. It matters only as the last argument of Link, which
         // names the province that controls the link.
         Province(5, kLand, 3);  // controls the link 1-2
         Link(0, 1, kPathLand);
         Link(0, 4, kPathLand);
         Province(4, kLand, 0);
         Link(1, 2, kPathLand, 5);
         Link(4, 2, kPathLand);
       },
       [] {
         // The second wave takes province 1 before province 4. The barred link 1-2 marks the goal
         // as blocked, and the open link 4-2, tried afterwards, can't lift that mark.
         EXPECT_EQ(FindProvincePath(0, 2, 10, 0, "Foot", 0, 1), -1);
         EXPECT_EQ(State(2), -1);
         EXPECT_FLOAT_EQ(ProvinceTable[2].searchCostAir, 2.0f);  // the step of the block
         EXPECT_GE(FindProvincePath(0, 2, 10, 0, "Air", 0, 1), 0);  // "Air" is never barred
       }},
      {"an allied controller does not block",
       [] {
         for (int32_t p = 0; p < 3; ++p) Province(p, kLand, 0);
         Province(5, kLand, 3);
         Ally(0, 3);
         Link(0, 1, kPathLand);
         Link(1, 2, kPathLand, 5);
       },
       [] { EXPECT_EQ(FindProvincePath(0, 2, 10, 0, "Foot", 0, 1), 2); }},
      {"a controlling land province without a major holder blocks; a sea one does not",
       [] {
         for (int32_t p = 0; p < 3; ++p) Province(p, kLand, -1);
         Province(5, kLand, -1);
         Province(6, kSea, -1);
         // Neither controller has a holder, so terrain alone decides: land province 5 bars the way
         // to 1, sea province 6 leaves the way to 2 open.
         Link(0, 1, kPathLand, 5);
         Link(0, 2, kPathLand, 6);
       },
       [] {
         FindProvincePath(0, -1, 3, 0, "Foot", 0, 0);
         EXPECT_EQ(State(1), -1);
         EXPECT_FLOAT_EQ(Land(2), 1.0f);
       }},
      {"a major controller towards a minor mover follows the sides",
       [] {
         for (int32_t p = 0; p < 3; ++p) Province(p, kLand, -1);
         Province(5, kLand, 3);
         // The mover is a minor here, so side membership is compared: nation 12 shares side 1 with
         // controller 3 and passes, nation 13 on side 2 is barred from the same link.
         SideTable[3].member = 1;
         SideTable[12].member = 1;
         SideTable[13].member = 2;
         Link(0, 1, kPathLand, 5);
       },
       [] {
         FindProvincePath(0, -1, 3, 12, "Foot", 0, 0);
         EXPECT_FLOAT_EQ(Land(1), 1.0f);
         FindProvincePath(0, -1, 3, 13, "Foot", 0, 0);
         EXPECT_LT(Land(1), -10.0f);
         EXPECT_EQ(State(1), -1);
       }},
      {"a minor passes only provinces without holder or of its own",
       [] {
         Province(0, kLand, 12);
         Province(1, kLand, -1);
         Province(2, kLand, 12);
         Province(3, kLand, 0);
         Province(4, kLand, 13);
         Link(0, 1, kPathLand);
         Link(1, 2, kPathLand);
         Link(2, 3, kPathLand);
         Link(2, 4, kPathLand);
       },
       [] {
         FindProvincePath(0, -1, 10, 12, "Foot", 0, 0);
         // The way leads over province 1, which has no holder, to the nation's own province 2.
         // Beyond it, 3 belongs to a major and 4 to another minor, and both are refused.
         EXPECT_FLOAT_EQ(Land(2), 2.0f);
         EXPECT_LT(Land(3), -10.0f);
         EXPECT_LT(Land(4), -10.0f);
         EXPECT_EQ(FindProvincePath(0, 3, 10, 12, "Foot", 0, 1), 3);  // the goal itself is exempt
       }},
      {"a major is blocked by a land province of another side or without relation",
       [] {
         Province(0, kLand, 0);
         Province(1, kLand, 1);  // allied, same side
         Province(2, kLand, 2);  // allied, other side
         Province(3, kLand, 3);  // no relation
         Ally(0, 1);
         Ally(0, 2);
         // Nations 1 and 2 are both allied to the mover, so the side is the only difference
         // between them: an alliance alone doesn't open a land province.
         SideTable[0].member = SideTable[1].member = 1;
         SideTable[2].member = 2;
         Link(0, 1, kPathLand);
         Link(0, 2, kPathLand);
         Link(0, 3, kPathLand);
       },
       [] {
         FindProvincePath(0, -1, 3, 0, "Foot", 0, 0);
         EXPECT_FLOAT_EQ(Land(1), 1.0f);
         EXPECT_EQ(State(2), -1);
         EXPECT_EQ(State(3), -1);
         FindProvincePath(0, -1, 3, 0, "Air", 0, 0);  // aircraft ignore the sides
         EXPECT_FLOAT_EQ(ProvinceTable[2].searchCostAir, 1.0f);
         // Aircraft skip the comparison of sides but still need a relation, so province 3 stays
         // closed to them.
         EXPECT_EQ(State(3), -1);
       }},
      {"\"Sub\" passes every holder, \"Ship\" not an enemy sea zone",
       [] {
         Province(0, kSea, -1);
         Province(1, kSea, 3);
         Province(2, kSea, 14);
         War(0, 3);
         Link(0, 1, kPathSea);
         Link(1, 2, kPathSea);
       },
       [] {
         FindProvincePath(0, -1, 5, 0, "Sub", 0, 0);
         EXPECT_FLOAT_EQ(Sea(2), 2.0f);
         FindProvincePath(0, -1, 5, 0, "Ship", 0, 0);
         EXPECT_EQ(State(1), -1);
         // Province 2 can be reached only through 1, so the block at the enemy sea zone cuts it
         // off as well.
         EXPECT_LT(Sea(2), -10.0f);
       }},
      {"a ship never takes a sea-land link in the movement phase",
       [] {
         PhaseCode = 54;
         Province(0, kSea);
         Province(1, kLand, 0);
         Link(0, 1, kPathSeaLand);
       },
       [] {
         EXPECT_EQ(FindProvincePath(0, 1, 5, 0, "Ship", 0, 1), -1);
         EXPECT_EQ(State(1), 100);  // the goal keeps its mark
         FindProvincePath(0, -1, 5, 0, "Ship", 0, 0);
         EXPECT_EQ(State(1), -1);
       }},
      {"in phases up to 6 and 51 a ship takes it at cost 1 from its start only",
       [] {
         Province(0, kSea);
         Province(1, kLand, 0);
         Province(2, kSea);
         Province(3, kLand, 0);
         Link(0, 1, kPathSeaLand);
         Link(0, 2, kPathSea);
         Link(2, 3, kPathSeaLand);
         // A time that would show if it were charged: the landing would then cost 0 + 1 - 5 = -4
         // and not the flat 1 expected below.
         TerrainTypeTable[kLand].columns.timeShip = 5.0f;
       },
       [] {
         for (int32_t phase : {0, 6, 51}) {
           PhaseCode = phase;
           FindProvincePath(0, -1, 5, 0, "Ship", 0, 0);
           EXPECT_FLOAT_EQ(Sea(1), 1.0f) << phase;
           EXPECT_EQ(ProvinceTable[1].searchSteps, 1);
           // Province 3 hangs on a sea-land link from province 2, which isn't the start, so the
           // ship can't land there.
           EXPECT_LT(Sea(3), -10.0f) << phase;
           EXPECT_EQ(State(3), 0) << "passed over without a mark";
         }
         // The first phase past the early range, where the same link from the start is closed
         // again.
         PhaseCode = 7;
         FindProvincePath(0, -1, 5, 0, "Ship", 0, 0);
         EXPECT_LT(Sea(1), -10.0f);
       }},
      {"sea-port links: land units to land only, ships to sea only",
       [] {
         Province(0, kLand, 0);
         Province(1, kSea);
         Province(2, kLand, 0);
         Link(0, 1, kPathSeaPort);
         Link(1, 2, kPathSeaPort);
       },
       [] {
         FindProvincePath(0, -1, 5, 0, "Foot", 0, 0);
         EXPECT_EQ(State(1), -1);
         // A written cost therefore doesn't prove that a province can be entered; the state has to
         // be read with it.
         EXPECT_FLOAT_EQ(Land(1), 1.0f);  // the cost is written before the block
         FindProvincePath(1, -1, 5, 0, "Ship", 0, 0);
         EXPECT_EQ(State(0), -1);
         EXPECT_EQ(FindProvincePath(0, 1, 5, 0, "Air", 0, 1), 1);
       }},
      {"\"Heli\" and other texts reach nothing; a short text searches as \"Air\"", [] { LandRow(); },
       [] {
         EXPECT_EQ(FindProvincePath(0, 1, 5, 0, "Heli", 0, 1), -1);
         FindProvincePath(0, -1, 5, 0, "Heli", 0, 0);
         EXPECT_EQ(State(1), -1);
         EXPECT_EQ(FindProvincePath(0, 1, 5, 0, "Tank", 0, 1), -1);
         EXPECT_EQ(FindProvincePath(0, 3, 5, 0, "", 0, 1), 3);
         // The empty text fills the air field, so a reader of the land or sea cost would find
         // nothing from this search.
         EXPECT_FLOAT_EQ(ProvinceTable[3].searchCostAir, 3.0f);
       }},
      {"the lower index fixes a shared neighbour's cost",
       [] {
         TerrainTypeTable[2].columns.timeFoot = -2.0f;
         Province(0, kLand, 0);
         Province(1, 2, 0);  // cost 3
         Province(2, kLand, 0);  // cost 1
         Province(3, kLand, 0);
         Link(0, 1, kPathLand);
         Link(0, 2, kPathLand);
         Link(2, 3, kPathLand);
         Link(1, 3, kPathLand);
       },
       [] {
         FindProvincePath(0, -1, 5, 0, "Foot", 0, 0);
         EXPECT_FLOAT_EQ(Land(1), 3.0f);
         EXPECT_FLOAT_EQ(Land(2), 1.0f);
         // Province 1 is expanded before 2 and sets 3 + 1 = 4, although the way over 2 would give
         // 1 + 1 = 2. The first cost written stays, so the result is not the cheapest path.
         EXPECT_FLOAT_EQ(Land(3), 4.0f);
       }},
      {"the lower index fixes it too when the higher one was reached first",
       [] {
         TerrainTypeTable[2].columns.timeFoot = -2.0f;
         Province(0, kLand, 0);
         Province(1, 2, 0);  // cost 3
         Province(2, kLand, 0);  // cost 1, reached before 1
         Province(3, kLand, 0);
         // Only the order of the links differs from the case above. The result is the same because
         // a wave is worked through by province index, not by the order in which provinces were
         // found.
         Link(0, 2, kPathLand);
         Link(0, 1, kPathLand);
         Link(2, 3, kPathLand);
         Link(1, 3, kPathLand);
       },
       [] {
         FindProvincePath(0, -1, 5, 0, "Foot", 0, 0);
         EXPECT_FLOAT_EQ(Land(1), 3.0f);
         EXPECT_FLOAT_EQ(Land(2), 1.0f);
         EXPECT_FLOAT_EQ(Land(3), 4.0f);
         EXPECT_EQ(ProvinceTable[3].searchSteps, 2);
       }},
      {"a blocked province is not revisited in stop mode",
       [] {
         Province(0, kLand, 0);
         Province(1, kLand, 0);
         Province(2, kLand, 0);
         Link(0, 1, kPathSea);  // a land mover is blocked here first
         Link(0, 2, kPathLand);
         Link(2, 1, kPathLand);
       },
       [] {
         // Stop mode without a goal still returns the range plus 1. Its effect shows in province
         // 1, which keeps its block although 2 has an open link to it; without stop mode that link
         // gives it cost 2.
         EXPECT_EQ(FindProvincePath(0, -1, 5, 0, "Foot", 0, 1), 6);
         EXPECT_EQ(State(1), -1);
         EXPECT_LT(Land(1), -10.0f);
         FindProvincePath(0, -1, 5, 0, "Foot", 0, 0);
         EXPECT_FLOAT_EQ(Land(1), 2.0f);
       }},
      {"a province off the map takes no part",
       [] {
         LandRow();
         // Without a marker object the province counts as off the map. It is the only bridge in
         // the row, so 3 is lost too.
         ProvinceTable[2].markerObject = 0;
       },
       [] {
         FindProvincePath(0, -1, 5, 0, "Foot", 0, 0);
         EXPECT_LT(Land(2), -10.0f);
         EXPECT_LT(Land(3), -10.0f);
       }},
      {"a start outside the map table is refused", [] { LandRow(); },
       [] {
         for (int32_t start : {-1, 160, INT_MAX}) {
           EXPECT_EQ(FindProvincePath(start, 3, 5, 0, "Foot", 0, 1), -1);
           // A refused start returns the same range plus 1 as a completed flood, so only the
           // untouched costs reveal the refusal.
           EXPECT_EQ(FindProvincePath(start, -1, 5, 0, "Foot", 0, 0), 6);
           EXPECT_EQ(LastPathSteps, 6);
           for (int32_t p = 0; p < 5; ++p) EXPECT_LT(Land(p), -10.0f);
         }
       }},
      {"the largest range ends with the frontier", [] { LandRow(); },
       [] {
         // Range plus 1 would overflow here, so the result stays at INT_MAX. The flood ends once
         // no new province turns up, not after that many waves.
         EXPECT_EQ(FindProvincePath(0, -1, INT_MAX, 0, "Foot", 0, 0), INT_MAX);
         EXPECT_FLOAT_EQ(Land(4), 4.0f);
         // A negative range runs no wave, yet the start still gets its cost.
         EXPECT_EQ(FindProvincePath(0, -1, -3, 0, "Foot", 0, 0), -2);
         EXPECT_FLOAT_EQ(Land(0), 0.0f);
         EXPECT_LT(Land(1), -10.0f);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // SetUp ran only once for this test, so without this the links and relations of one case would
    // leak into the next.
    ClearUnitTables();
    c.setUp();
    c.check();
  }
}

TEST_F(PathSearch, TerrainMoveCost) {
  Province(0, kLand);
  ProvinceTable[0].weather = 1;
  MoveCombatColumns& t = TerrainTypeTable[kLand].columns;
  MoveCombatColumns& w = WeatherTable[1].columns;
  // Each column gets its own digit and the weather gets the same digit times ten, so a sum such as
  // 33 proves that both parts came from the Horse column.
  t.timeAir = 1; t.timeFoot = 2; t.timeHorse = 3; t.timeMech = 4; t.timeMot = 5; t.timeShip = 6; t.timeSub = 7;
  w.timeAir = 10; w.timeFoot = 20; w.timeHorse = 30; w.timeMech = 40; w.timeMot = 50; w.timeShip = 60; w.timeSub = 70;
  const struct {
    const char* type;
    float plain, weather;
  } rows[] = {{"Air", 1, 11}, {"Foot", 2, 22}, {"Horse", 3, 33}, {"Mech", 4, 44}, {"Mot", 5, 55},
              {"Ship", 6, 66}, {"Sea", 6, 66}, {"Sub", 7, 77}, {"Heli", 0, 0}, {"", 0, 0}};
  for (const auto& r : rows) {
    EXPECT_FLOAT_EQ(GetTerrainMoveCost(0, r.type, 0), r.plain) << r.type;
    EXPECT_FLOAT_EQ(GetTerrainMoveCost(0, r.type, 1), r.weather) << r.type;
  }
  EXPECT_FLOAT_EQ(GetTerrainMoveCost(0, nullptr, 1), 0.0f);
  EXPECT_FLOAT_EQ(GetTerrainMoveCost(-1, "Foot", 0), 0.0f);
  EXPECT_FLOAT_EQ(GetTerrainMoveCost(160, "Foot", 0), 0.0f);
  EXPECT_FLOAT_EQ(GetTerrainMoveCost(1, "Foot", 0), 0.0f);  // off the map
  ProvinceTable[0].weather = 7;
  // With the flag set, this weather value makes the whole cost 0 and the terrain's 2 is dropped
  // with it; without the flag the weather isn't looked at.
  EXPECT_FLOAT_EQ(GetTerrainMoveCost(0, "Foot", 1), 0.0f);
  EXPECT_FLOAT_EQ(GetTerrainMoveCost(0, "Foot", 0), 2.0f);
  ProvinceTable[0].terrain = 99;
  EXPECT_FLOAT_EQ(GetTerrainMoveCost(0, "Foot", 0), 0.0f);
}

TEST_F(PathSearch, MovementSounds) {
  // The weight splits "Mot" (0 silent, 1 gives 15, 2 and up 16) and "Air", where "Jets" uses its
  // own three sounds. Without it, 3 and 4 as well as 7 and 8 sit on either side of a change.
  const struct {
    const char* movement;
    int32_t weight;
    const char* research;
    int32_t sound;
  } rows[] = {
      {"Foot", 0, "", 13},  {"Horse", 0, "", 14}, {"Ship", 9, "", 26},    {"Sub", 0, "", 27},
      {"Mot", 2, "", 16},   {"Mot", 5, "", 16},   {"Mot", 1, "", 15},     {"Mot", 0, "", 0},
      {"Mech", 0, "", 17},  {"Air", 3, "", 18},   {"Air", 4, "", 19},     {"Air", 7, "Props", 19},
      {"Air", 8, "", 20},   {"Air", 0, "Jets", 21}, {"Air", 4, "Jets", 22}, {"Air", 12, "Jets", 23},
      {"Heli", 0, "", 24},  {"Sea", 0, "", 0},    {"", 0, "", 0},
  };
  for (const auto& r : rows) {
    // The rows share one record, so each has to write all three fields or it would inherit the
    // previous row's values.
    UnitTypeRecord& t = UnitTypeTable[7];
    CopyField(t.movementTyp, r.movement);
    CopyField(t.researchClass, r.research);
    t.tspWeight = r.weight;
    EXPECT_EQ(GetMovementSoundNumber(7), r.sound) << r.movement << " " << r.weight << " " << r.research;
  }
  EXPECT_EQ(GetMovementSoundNumber(-1), 0);
  EXPECT_EQ(GetMovementSoundNumber(250), 0);
}

// What a search leaves is kept as the provinces it may have written: every
// other province is as a reset leaves it, and laying the kept ones down after
// another search gives back the same table, for every mover, blocked and
// unblocked links, sea and land, with and without a goal.
TEST_F(PathSearch, AKeptSearchIsLaidDownAsItWasLeft) {
  // Land 0-4 of nation 0, land 5 of an unrelated nation 1, sea 6 linked by
  // sea-land and port links, sea 7 held by an enemy, a link barred by control.
  LandRow(0.5f);
  Province(5, kLand, 1);
  Link(4, 5, kPathLand);
  Province(6, kSea, -1);
  Link(1, 6, kPathSeaLand);
  Link(3, 6, kPathSeaPort);
  Province(7, kSea, 2);
  War(0, 2);
  Link(6, 7, kPathSea);
  // An air link controlled by province 5, whose holder has no relation to the mover.
  Link(2, 7, kPathAir, 5);
  using Table = std::vector<std::tuple<int32_t, float, float, float, int32_t>>;
  auto table = [] {
    Table t;
    // Copies the five fields a search writes, so a later search can't change the snapshot.
    for (const ProvinceRecord& p : ProvinceTable)
      t.emplace_back(p.searchState, p.searchCostAir, p.searchCostLand, p.searchCostSea, p.searchSteps);
    return t;
  };
  for (const char* mover : {"Foot", "Mot", "Ship", "Sub", "Air", "Heli", ""})
    for (const int32_t goal : {-1, 5, 7})
      for (const uint8_t stop : {0, 1}) {
        FindProvincePath(0, goal, 6, 0, mover, 1, stop);
        const Table left = table();
        std::vector<game::units::FloodScratch> kept;
        game::units::KeepFloodScratch(kept);
        std::vector<bool> listed(kProvinceCount);
        for (const auto& k : kept) listed[k.province] = true;
        for (int32_t p = 0; p < kProvinceCount; ++p)
          if (!listed[p]) {
            EXPECT_EQ(left[p], std::make_tuple(0, -30000.0f, -30000.0f, -30000.0f, -30000))
                << mover << " goal " << goal << " stop " << int(stop) << " province " << p;
          }
        // Overwrites the table with a different flood from the other end of the row. The restore
        // then has to clear provinces that the kept list doesn't name as well as refill those it
        // does.
        FindProvincePath(4, -1, 9, 0, "Air", 0, 0);
        game::units::LayFloodScratch(kept.data(), kept.size());
        EXPECT_EQ(table(), left) << mover << " goal " << goal << " stop " << int(stop);
      }
}

}  // namespace
}  // namespace unittest

namespace unittest {
namespace {

TEST(NationRelation, MajorsByTableMinorsBySide) {
  ClearUnitTables();
  War(0, 3);
  Ally(0, 1);
  // Written straight into the table so that the two directions differ: 4 to 5 gives 2, 5 to 4
  // gives 0.
  RelationTable[4][5] = 2;  // one way only
  SideTable[0].member = 1;
  SideTable[3].member = 2;
  SideTable[12].member = 1;
  SideTable[13].member = 2;
  SideTable[14].member = 0;
  // As soon as a minor is involved the sides decide: equal sides give 1, different ones 2, side 0
  // gives 0. A nation is on good terms with itself even on side 0, as 14 shows, but an index out
  // of range gives 0 even against itself, as with 40.
  const struct {
    int32_t a, b, relation;
  } rows[] = {
      {0, 3, 2}, {0, 1, 1}, {0, 0, 1}, {0, 2, 0}, {4, 5, 2}, {5, 4, 0},
      {12, 0, 1}, {0, 12, 1}, {12, 13, 2}, {13, 0, 2}, {12, 12, 1}, {14, 14, 1},
      {14, 0, 0}, {14, 13, 0}, {-1, 0, 0}, {0, -1, 0}, {-1, -1, 0}, {40, 40, 0}, {3, 99, 0},
  };
  for (const auto& r : rows) EXPECT_EQ(game::units::NationRelation(r.a, r.b), r.relation) << r.a << " " << r.b;
}

}  // namespace
}  // namespace unittest
