// The cell grid: costs from the objects in it, the A* search and its limits,
// the stored paths, the flood variants and the combatants' path readers.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "tests/game/battle3d/field/field_fixture.h"

namespace {

using namespace fieldtest;

// Each test starts from an empty grid of 384 by 128 cells with fresh costs and corner cutting
// allowed. A cell is 2 units wide, so position 21 lies in cell 10, whose centre is 21. Objects are
// entered into cells first, BuildBattleCellCosts then turns them into costs, and the searches read
// those costs.
class CellGridTest : public ::testing::Test {
 protected:
  void SetUp() override {
    world.Install();
    ResetBattleField();
    SetModules();
    ClearModels();
    BuildBattleCellCosts();
    SetNoCornerCut(0);
  }
  // Blocks every cell except those marked '.', 'S' or 'G' in the rows (x across, z down).
  void OnlyOpen(const std::vector<std::string>& rows) {
    // The whole grid is blocked first, so a path can't leave the small drawing in the corner at
    // (0, 0).
    for (int x = 0; x < kGridX; ++x)
      for (int z = 0; z < kGridZ; ++z) SetCellCost(x, z, 1);
    for (size_t z = 0; z < rows.size(); ++z)
      for (size_t x = 0; x < rows[z].size(); ++x)
        if (rows[z][x] != '#') SetCellCost(static_cast<int>(x), static_cast<int>(z), 0);
  }
  // Reads a stored path back as cells, from the start up to the one before the goal.
  std::vector<std::pair<int, int>> Points(int slot) {
    std::vector<std::pair<int, int>> points;
    for (int k = 0; k < PathLength(slot); ++k) points.emplace_back(PathPointX(slot, k), PathPointZ(slot, k));
    return points;
  }
  World world;
};

// Two kinds of refusal: -1 when the slot is not a valid one or the grid is off, and 0 when the
// search ran but there is nothing to walk.
TEST_F(CellGridTest, SearchRefusesOrFindsNothing) {
  SetCellCost(20, 20, 2);
  struct Case {
    const char* what;
    int slot, sx, sz, gx, gz, result;
  } cases[] = {
      {"slot below the store", -1, 0, 0, 5, 5, -1},
      {"slot past the store", 30, 0, 0, 5, 5, -1},
      {"blocked goal", 0, 10, 10, 20, 20, 0},
      {"start equal to goal", 1, 7, 7, 7, 7, 0},
      {"start outside the grid", 2, -1, 0, 5, 5, 0},
      {"goal outside the grid", 3, 0, 0, 384, 5, 0},
      {"goal outside in z", 4, 0, 0, 5, 128, 0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(FindPath(c.slot, c.sx, c.sz, c.gx, c.gz), c.result) << c.what;
    // A refused search also empties its slot, so a combatant can't go on walking an older path.
    if (c.slot >= 0 && c.slot < kPathSlots) { EXPECT_EQ(PathLength(c.slot), 0) << c.what; }
  }
  DisableBattleGrid();
  EXPECT_EQ(FindPath(0, 0, 0, 5, 5), -1) << "grid off";
  EXPECT_EQ(CellCost(20, 20), 0) << "a disabled grid reads 0";
}

// The length equals the number of steps. Four steps from x = 10 to 14 store the cells 10 to 13;
// index 4, where the goal would be, already reads -1 like any index out of range.
TEST_F(CellGridTest, PathPointsRunFromTheStartAndLeaveOutTheGoal) {
  ASSERT_EQ(FindPath(5, 10, 10, 14, 10), 4);
  EXPECT_EQ(Points(5), (std::vector<std::pair<int, int>>{{10, 10}, {11, 10}, {12, 10}, {13, 10}}));
  for (int k : {4, 5, -1}) {
    EXPECT_EQ(PathPointX(5, k), -1) << k;
    EXPECT_EQ(PathPointZ(5, k), -1) << k;
  }
  EXPECT_EQ(PathPointX(30, 0), -1);
  // A slot outside the store reads -1, which keeps it apart from an empty path with length 0.
  EXPECT_EQ(PathLength(-1), -1);
}

// Fixes the exact cells and not just the length, so a change to how the search orders its nodes
// shows up here. The route has seven straight and seven diagonal steps, 7 x 10 + 7 x 14 = 168, and
// several of the diagonals pass the corner of a blocked cell. It also uses column 0, which the
// flood does not enter.
TEST_F(CellGridTest, MazeGivesTheExpectedCells) {
  OnlyOpen({
      "S..#...",
      "##.#.#.",
      "...#.#.",
      ".###.#G",
      ".....##",
  });
  ASSERT_EQ(FindPath(0, 0, 0, 6, 3), 14);
  EXPECT_EQ(Points(0), (std::vector<std::pair<int, int>>{{0, 0},
                                                          {1, 0},
                                                          {2, 1},
                                                          {1, 2},
                                                          {0, 3},
                                                          {1, 4},
                                                          {2, 4},
                                                          {3, 4},
                                                          {4, 3},
                                                          {4, 2},
                                                          {4, 1},
                                                          {5, 0},
                                                          {6, 1},
                                                          {6, 2}}));
}

TEST_F(CellGridTest, DiagonalsCutCornersUnlessTheRuleIsOn) {
  // Two blocked cells that touch at a corner, between start and goal.
  SetCellCost(11, 10, 1);
  // The two blocked cells are both side neighbours of the step from (10, 10) to (11, 11), so that
  // diagonal squeezes between them.
  SetCellCost(10, 11, 1);
  ASSERT_EQ(FindPath(0, 10, 10, 11, 11), 1);
  SetNoCornerCut(1);
  // With the rule on, the search has to go round the pair, which takes more than one step.
  const int steps = FindPath(0, 10, 10, 11, 11);
  EXPECT_GT(steps, 1);
  for (int k = 0; k + 1 < steps; ++k) {
    const int x = PathPointX(0, k), z = PathPointZ(0, k);
    EXPECT_FALSE(x == 10 && z == 10 && PathPointX(0, k + 1) == 11 && PathPointZ(0, k + 1) == 11);
  }
}

// The weighted flood charges 10 for a straight step and 14 for a diagonal: five diagonals to (15,
// 15) make 70, five straight steps to (15, 10) make 50. For (13, 12) two diagonals and one
// straight step make 38.
TEST_F(CellGridTest, DiagonalStepsCostFourteen) {
  FloodFromCellWeighted(0, 10, 10, 15, 15);
  EXPECT_EQ(FloodDistance(15, 15), 70);
  EXPECT_EQ(FloodDistance(15, 10), 50);
  EXPECT_EQ(FloodDistance(13, 12), 28 + 10);
  // Start and goal are the same as before; just the variant differs, and it replaces the distances
  // read below.
  FloodFromCell(0, 10, 10, 15, 15);
  EXPECT_EQ(FloodDistance(15, 15), 50) << "every step 10 in the plain flood";
  // The plain A* takes a straight-and-diagonal mix freely; both reach in 5 steps.
  EXPECT_EQ(FindPathPlainSteps(1, 10, 10, 15, 15), 5);
}

// A limit of 512 stands for a cost of 5,120, 10 for each straight step. It is applied to the node
// being extended and not to the goal, so a goal may lie slightly past it.
TEST_F(CellGridTest, CostLimitStopsLongPaths) {
  // Corridor along z = 0 to x = 383, down to z = 2, back along z = 2; row 1
  // blocked except at x = 383. To (382, 0): 3,820; two diagonals round the
  // end: 3,848 at (382, 2); then 10 a cell back. (255, 2) is opened at
  // 5,118; (254, 2) would be 5,128, at the limit of 5,120: never opened.
  for (int x = 0; x < kGridX; ++x)
    for (int z = 0; z < kGridZ; ++z) SetCellCost(x, z, (z == 0 || z == 2 || (z == 1 && x == 383)) ? 0 : 1);
  // 382 steps out, 2 diagonals round the end and 128 back make 512. The node before the goal,
  // (255, 2), costs 3,848 + 127 x 10 = 5,118, still below the limit.
  EXPECT_EQ(FindPath(0, 0, 0, 254, 2), 512) << "reached from a node below the limit";
  EXPECT_EQ(FindPath(0, 0, 0, 253, 2), 0) << "its last node lies at the limit";
  // Zero switches the limit off; it does not mean that no cost is allowed.
  SetPathCostLimit(0);
  EXPECT_EQ(FindPath(0, 0, 0, 0, 2), 766) << "no limit: 382 + 2 diagonals + 382";
  SetPathCostLimit(512);
}

// A flood covers the grid from its start, so another goal or path slot can use the same result.
// Start, variant and grid state decide whether it runs again.
TEST_F(CellGridTest, FloodIsCachedUntilTheGridChanges) {
  // Taken first because the counter may already stand above 0; the checks compare differences.
  const int before = FloodRuns();
  EXPECT_EQ(FloodFromCell(0, 10, 10, 20, 10), 10);
  EXPECT_EQ(FloodFromCell(1, 10, 10, 30, 10), 20);
  EXPECT_EQ(FloodRuns(), before + 1) << "same start: the flood is reused";
  FloodFromCellWeighted(1, 10, 10, 30, 10);
  EXPECT_EQ(FloodRuns(), before + 2) << "another variant floods again";
  // Setting a cost is enough to make the stored distances stale; no other call has to announce it.
  SetCellCost(20, 10, 1);
  FloodFromCellWeighted(1, 10, 10, 30, 10);
  EXPECT_EQ(FloodRuns(), before + 3) << "a changed cost floods again";
  EXPECT_EQ(FloodDistance(20, 10), -1) << "a blocked cell is never reached";
  // Just ten cells from the start and not blocked, so the missing distance comes from the border
  // alone.
  EXPECT_EQ(FloodDistance(0, 10), -1) << "the outermost column is never entered";
  SetCellCost(20, 10, 0);
}

// RegisterCellObject enters or removes an object over its footprint and returns 1 when some cell
// took or gave it up. The fourth argument picks the group and the fifth is 1 for removal. Entering
// needs a cost build to take effect; removing frees the cells at once.
TEST_F(CellGridTest, ObjectsBlockCellsAndRemovalFreesThem) {
  SetModel(3, "house", 5);  // blocking above 2 is capped
  world.objects[700] = Placed{3, 1, 21.0f, 0.0f, 21.0f, 0.0f, 1.0f, "house"};
  world.sizes["house"] = FieldObject{true, 0, 0, 0, 0, 0, 0, 4.0f, 3.0f, 4.0f};
  // Half extents: 4 x 0.5 x 0.5 + 1 = 2 cells each side of cell (10, 10).
  ASSERT_EQ(RegisterCellObject(21.0f, 21.0f, 700, 0, 0, 3), 1);
  BuildBattleCellCosts();
  // Cell 10 plus and minus 2 covers 8 to 12, so 7 and 13 are the first free columns. The model's
  // blocking value of 5 arrives as 2.
  for (auto [x, z, cost] : std::vector<std::tuple<int, int, int>>{{8, 8, 2}, {12, 12, 2}, {10, 10, 2}, {7, 10, 0}, {13, 10, 0}})
    EXPECT_EQ(CellCost(x, z), cost) << x << "," << z;
  EXPECT_EQ(FindPath(0, 5, 10, 10, 10), 0) << "inside the footprint";
  ASSERT_EQ(RegisterCellObject(21.0f, 21.0f, 700, 0, 1, 3), 1);
  EXPECT_EQ(CellCost(10, 10), 0);
  EXPECT_EQ(BattleCellGrid[10][10].ground[0].object, 0);
  // An empty slot has model -1, because 0 can be a model number, while the object goes back to 0.
  EXPECT_EQ(BattleCellGrid[10][10].ground[0].model, -1);
  EXPECT_EQ(RegisterCellObject(21.0f, 21.0f, 700, 0, 1, 3), 0) << "nothing left to remove";
}

// The second group has its own slots and stays out of the costs in both directions: entering it
// blocks nothing, and taking it out must not open a cell.
TEST_F(CellGridTest, SecondGroupNeitherBlocksNorClears) {
  SetModel(4, "tank", 2);
  world.objects[800] = Placed{4, 1, 11.0f, 0.0f, 11.0f, 0.0f, 1.0f, "tank"};
  ASSERT_EQ(RegisterCellObject(11.0f, 11.0f, 800, 1, 0, 4), 1);
  EXPECT_EQ(BattleCellGrid[5][5].second[0].object, 800);
  BuildBattleCellCosts();
  EXPECT_EQ(CellCost(5, 5), 0);
  // Blocked by hand so that a removal which wrongly cleared the cost would be seen; the object
  // itself left the cell at 0.
  SetCellCost(5, 5, 1);
  ASSERT_EQ(RegisterCellObject(11.0f, 11.0f, 800, 1, 1, 4), 1);
  EXPECT_EQ(CellCost(5, 5), 1) << "the second group keeps the cost";
}

TEST_F(CellGridTest, FullCellsRefuseAndHeadingSwapsTheFootprint) {
  SetModel(5, "crate", 1);
  world.sizes["crate"] = FieldObject{true, 0, 0, 0, 0, 0, 0, 12.0f, 1.0f, 0.0f};
  world.objects[900] = Placed{5, 1, 101.0f, 0.0f, 101.0f, 90.0f, 1.0f, "crate"};
  // Size x 12 gives 4 cells, z 0 gives 1; turned by 90 they swap.
  ASSERT_EQ(RegisterCellObject(101.0f, 101.0f, 900, 0, 0, 5), 1);
  EXPECT_EQ(BattleCellGrid[50][54].ground[0].object, 900);
  EXPECT_EQ(BattleCellGrid[54][50].ground[0].object, 0);
  // A cell whose four ground slots are taken takes no more.
  for (int i = 0; i < kCellSlots; ++i) BattleCellGrid[200][60].ground[i].object = 1 + i;
  world.sizes["pin"] = FieldObject{true, 0, 0, 0, 0, 0, 0, -8.0f, 0.0f, -8.0f};  // extents 0
  world.objects[901] = Placed{5, 1, 401.0f, 0.0f, 121.0f, 0.0f, 1.0f, "pin"};
  EXPECT_EQ(RegisterCellObject(401.0f, 121.0f, 901, 0, 0, 5), 0);
  EXPECT_EQ(RegisterCellObject(5000.0f, 121.0f, 901, 0, 0, 5), 0) << "outside the grid";
  // Positions from a peer far outside (or not a number) stay outside the grid.
  for (float far : {1e30f, -1e30f, NAN, INFINITY}) {
    const CellIndex cell = WorldToBattleCell(far, far);
    EXPECT_TRUE(cell.x < 0 || cell.x >= kGridX) << far;
    EXPECT_EQ(RegisterCellObject(far, 121.0f, 900, 0, 0, 5), 0) << far;
  }
}

// The headquarters model is probed cell by cell as it is registered. Its footprint runs from 18 to
// 22, but a cell in which the probe hits nothing is marked walkable and keeps cost 0.
TEST_F(CellGridTest, HeadquartersCellsFreeOfItAreWalkable) {
  SetModel(6, "HQ", 2);
  world.sizes["HQ"] = FieldObject{true, 0, 0, 0, 0, 0, 0, 4.0f, 4.0f, 4.0f};
  world.objects[950] = Placed{6, 3, 41.0f, 0.0f, 41.0f, 0.0f, 1.0f, "HQ"};
  // The probe collides only on the cells of column 20.
  Services().probeCollides = [](float x, float, float, int32_t) { return x > 40.0f && x < 42.0f; };
  ASSERT_EQ(RegisterCellObject(41.0f, 41.0f, 950, 0, 0, 6), 1);
  EXPECT_EQ(BattleCellGrid[20][20].ground[0].walkable, 0);
  EXPECT_EQ(BattleCellGrid[19][20].ground[0].walkable, 1);
  EXPECT_EQ(IsCellFreeOfObject(20, 18, 950), 0);
  EXPECT_EQ(IsCellFreeOfObject(21, 18, 950), 1);
  BuildBattleCellCosts();
  EXPECT_EQ(CellCost(20, 19), 2);
  EXPECT_EQ(CellCost(19, 19), 0);
  EXPECT_EQ(CellCost(21, 21), 0);
}

// Without the exception the object at a capture point would block the cells that soldiers must
// enter to take it. Its footprint reaches 8 x 0.25 + 1 = 3 cells each way, yet the cell of the
// point and those next to it stay open; two cells away the cost is 2 again.
TEST_F(CellGridTest, CapturePointCellsStayOpen) {
  SetModel(7, "RespawnPoint", 2);
  world.sizes["RespawnPoint"] = FieldObject{true, 0, 0, 0, 0, 0, 0, 8.0f, 2.0f, 8.0f};
  world.objects[960] = Placed{7, 1, 61.0f, 0.0f, 61.0f, 0.0f, 1.0f, "RespawnPoint"};
  RegisterCellObject(61.0f, 61.0f, 960, 0, 0, 7);
  // The point has to be known before the costs are built, as the build decides which cells to
  // leave open.
  CapturePointTable[0] = CapturePoint{61.0f, 0.0f, 61.0f, 1, 30, 960};
  BuildBattleCellCosts();
  for (int dx = -1; dx <= 1; ++dx) EXPECT_EQ(CellCost(30 + dx, 30 + dx), 0);
  EXPECT_EQ(CellCost(28, 30), 2);
}

// Adds what the path readers need: two opposed sides and a service that records each goal. The
// service also writes the new step back to the combatant, so a later call in the same test sees
// the step that planning left.
class CombatantPathTest : public CellGridTest {
 protected:
  void SetUp() override {
    CellGridTest::SetUp();
    using game::data::SideTable;
    SideTable[1].tendency = -100;
    SideTable[2].tendency = 100;
    Services().setCombatantGoal = [this](int32_t i, float x, float z, int32_t step) {
      goals.push_back({i, x, z, step});
      world.combatants[i].pathStep = step;
    };
  }
  struct Goal {
    int32_t index;
    float x, z;
    int32_t step;
  };
  std::vector<Goal> goals;
};

// The three combatants differ in unit class and path slot: 5 with slot 3, 35 with slot 4, and 5
// without a slot. Just the first may plan. A goal 20 units away is 10 cells, so the path has 10
// points.
TEST_F(CombatantPathTest, PlansNearGoalsDirectlyAndRefusesAircraft) {
  world.combatants = {CombatantView{true, 100, 1, 500, 5, 3, 0, 21.0f, 21.0f},
                      CombatantView{true, 100, 1, 501, 35, 4, 0, 21.0f, 21.0f},
                      CombatantView{true, 100, 1, 502, 5, -1, 0, 21.0f, 21.0f}};
  EXPECT_EQ(PlanPathTo(0, 41.0f, 21.0f), 1) << "20 away: straight to the goal's cell";
  // Must hold before goals[0] is read.
  ASSERT_EQ(goals.size(), 1u);
  EXPECT_EQ(PathLength(3), 10);
  // The goal is the centre of the path point at the old step (0: the start cell).
  EXPECT_FLOAT_EQ(goals[0].x, 21.0f);
  EXPECT_FLOAT_EQ(goals[0].z, 21.0f);
  // The goal is taken at the old step and the step is raised afterwards, so planning aims at the
  // start cell while the next reader already gets cell 11, whose centre is 23.
  EXPECT_EQ(goals[0].step, 1);
  EXPECT_EQ(PathStepCount(0), 10);
  EXPECT_FLOAT_EQ(PathStepX(0), 23.0f) << "step 1 is the next cell";
  EXPECT_EQ(PlanPathTo(1, 41.0f, 21.0f), 0) << "aircraft";
  EXPECT_EQ(PlanPathTo(2, 41.0f, 21.0f), 0) << "no path slot";
  EXPECT_EQ(PlanPathTo(0, 5000.0f, 21.0f), 0) << "goal outside the grid";
}

// A goal 100 away may be approached by a detour chosen at random. Over 60 plans more than 20 must
// take it and at least one must not, so both branches are covered. The fixed seed makes the
// choices repeatable.
TEST_F(CombatantPathTest, FarGoalsAreOftenOutflanked) {
  world.combatants = {CombatantView{true, 100, 1, 500, 5, 3, 0, 301.0f, 121.0f}};
  platform::SeedRandom(7);
  int flanked = 0;
  for (int i = 0; i < 60; ++i) {
    // Each accepted plan sets the step to 1 through the service, so it is put back before the next
    // one.
    world.combatants[0].pathStep = 0;
    if (!PlanPathTo(0, 401.0f, 121.0f)) continue;
    // The path's last cell lies past the combatant, away from the goal.
    const int last = PathLength(3) - 1;
    // The combatant stands in column 150 and the goal in 200. A last point below 150 therefore
    // belongs to a path that leads away from the goal first.
    if (last >= 0 && PathPointX(3, last) < 150) ++flanked;
  }
  EXPECT_GT(flanked, 20);
  EXPECT_LT(flanked, 60);
}

// The answer is a point index from 0 to 2, the object number of a headquarters part, or -1 for no
// target. Points of the own side are left out: the second combatant stands 20 from point 1 but
// gets point 0, 220 away.
TEST_F(CombatantPathTest, TargetIsTheNearestEnemyPointOrTheHeadquartersPart) {
  CapturePointTable[0] = CapturePoint{61.0f, 0, 61.0f, 1, 30, 960};
  CapturePointTable[1] = CapturePoint{301.0f, 0, 61.0f, 2, 30, 961};
  CapturePointTable[2] = CapturePoint{601.0f, 0, 61.0f, 2, 30, 962};
  world.combatants = {CombatantView{true, 100, 1, 500, 5, 3, 0, 281.0f, 61.0f},
                      CombatantView{true, 100, 2, 501, 5, 4, 0, 281.0f, 61.0f},
                      CombatantView{true, 100, 1, 502, 5, 5, 0, 590.0f, 61.0f},
                      CombatantView{true, 100, 1, 503, 5, 6, 0, 590.0f, 61.0f, true}};
  EXPECT_EQ(ChooseTargetCapturePoint(0), 1);
  EXPECT_EQ(ChooseTargetCapturePoint(1), 0);
  EXPECT_EQ(ChooseTargetCapturePoint(2), 2) << "no headquarters parts";
  // From here on a headquarters part exists. Near point 2 it takes the place of the point as
  // target, and then just a combatant with explosive shells, the fourth one with the extra true,
  // has something to attack.
  HQPartObjects[0] = 970;
  EXPECT_EQ(ChooseTargetCapturePoint(2), -1) << "no explosive shells";
  EXPECT_EQ(ChooseTargetCapturePoint(3), 970);
  // The nearest point is now about 1,400 away, far past the reach of 384.
  world.combatants[0].x = 2000.0f;
  EXPECT_EQ(ChooseTargetCapturePoint(0), -1) << "nothing nearer than 384";
}

}  // namespace
