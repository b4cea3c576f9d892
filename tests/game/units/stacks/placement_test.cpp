// Where stacks stand: the spiral grid, harbours and carriers, and settling a
// plate on suitable ground.
#include <cmath>

#include "game/units/unit_placement.h"
#include "stack_fixture.h"

namespace unittest {
namespace placement_test {

using namespace game::units;

constexpr int32_t kTank = 1, kDD = 2, kPlane = 3, kInf = 4, kTransport = 5;
// Land spacing: the "Tank" plate (2 x 3) x 1.2; sea spacing: the "CV" plate (4 x 5) x 1.05 and x 1.4.
constexpr float kLandX = 2.4f, kLandZ = 3.6f;

class Placement : public StackTest {
 protected:
  void SetUp() override {
    StackTest::SetUp();
    Type(kTank, "Mech", 1, "Tank");
    Type(kDD, "Ship", 3, "DD");
    Type(kPlane, "Air", 3, "Fighter");
    Type(kInf, "Foot", 1, "Infantry");
    Type(kTransport, "Ship", 3, "Transport").tspCapacity = 4;
  }
  static Point3 Position() {
    return {SharedScratch.position[0], SharedScratch.position[1], SharedScratch.position[2]};
  }
  static void ExpectPoint(float x, float y, float z) {
    EXPECT_FLOAT_EQ(SharedScratch.position[0], x);
    EXPECT_FLOAT_EQ(SharedScratch.position[1], y);
    EXPECT_FLOAT_EQ(SharedScratch.position[2], z);
  }
  // The point of cell `number` around (cx, cz) on land.
  static void Cell(int32_t number, float cx, float cz, float& x, float& z) {
    for (int32_t r = 0; r < 9; ++r)
      for (int32_t c = 0; c < 9; ++c)
        if (kPlacementGrid[r][c] == number) {
          x = cx + static_cast<float>(r - 4) * kLandX;
          z = cz + static_cast<float>(c - 4) * kLandZ;
        }
  }
};

TEST(PlacementGrid, TheSpiralRunsOutwardRingByRing) {
  int32_t grid[9][9] = {};
  grid[4][4] = 1;
  int32_t n = 2;
  for (int32_t k = 1; k <= 4; ++k) {
    for (int32_t c = 4 - k + 1; c <= 4 + k; ++c) grid[4 + k][c] = n++;
    for (int32_t r = 4 + k - 1; r >= 4 - k; --r) grid[r][4 + k] = n++;
    for (int32_t c = 4 + k - 1; c >= 4 - k; --c) grid[4 - k][c] = n++;
    for (int32_t r = 4 - k + 1; r <= 4 + k; ++r) grid[r][4 - k] = n++;
  }
  for (int32_t r = 0; r < 9; ++r)
    for (int32_t c = 0; c < 9; ++c) EXPECT_EQ(kPlacementGrid[r][c], grid[r][c]) << r << " " << c;
  EXPECT_EQ(kPlacementGrid[0][0], 73);
  EXPECT_EQ(kPlacementGrid[7][1], 49);
  EXPECT_EQ(kPlacementGrid[8][8], 57);
  EXPECT_EQ(kPlacementGrid[5][4], 2);
}

TEST_F(Placement, SlotsTakeTheSpiralCellsAroundTheCentre) {
  ProvinceAt(0, kLand, 0, 10, 10);
  PlacedStack(0, 0, 0, 0, kTank, 1);
  PlaceUnitModel(0, 0, 0, "Tank", 1, -1);
  ExpectPoint(10, 12, 10);
  PlaceUnitModel(0, 0, 1, "Tank", 1, -1);
  ExpectPoint(10 + kLandX, 12, 10);  // one row down
  for (int32_t k = 2; k < 16; ++k) {
    PlaceUnitModel(0, 0, k, "Tank", 1, -1);
    float x = 0, z = 0;
    Cell(k + 1, 10, 10, x, z);
    ExpectPoint(x, 12, z);
  }
  // Out of range: (0, 0, 0).
  PlaceUnitModel(0, 2, 0, "Tank", 1, -1);
  ExpectPoint(0, 0, 0);
}

TEST_F(Placement, AWaterCellIsSkippedForALandUnit) {
  ProvinceAt(0, kLand, 0, 1, 10);  // rows above the centre lie in water
  PlaceUnitModel(0, 0, 5, "Tank", 1, -1);  // cells 6 and 7 are wet
  float x = 0, z = 0;
  Cell(8, 1, 10, x, z);
  ExpectPoint(x, 12, z);
  EXPECT_EQ(IsPlacementCellSuitable(-1.0f, 10.0f, 0, "Tank", -1), 0);
  EXPECT_EQ(IsPlacementCellSuitable(-1.0f, 10.0f, 0, "Tank", 2), 1) << "a carried stack stands anywhere";
  // All 49 cells wet: the stack takes its own cell unchecked.
  ProvinceAt(1, kLand, 0, -200, 0);
  PlaceUnitModel(1, 0, 2, "Tank", 1, -1);
  Cell(3, -200, 0, x, z);
  ExpectPoint(x, -5 + 2, z);
}

TEST_F(Placement, CellSuitability) {
  Province(0, kLand, 0);
  Province(1, kSea);
  const struct {
    float x;
    int32_t province;
    const char* category;
    int32_t carrier;
    uint8_t suitable;
  } rows[] = {
      {5, 0, "DD", -1, 1},  {-5, 0, "DD", -1, 1}, {5, 1, "DD", -1, 0},       {-5, 1, "Sub", -1, 1},
      {5, 0, "Tank", -1, 1}, {-5, 0, "Tank", -1, 0}, {-5, 0, "Fighter", -1, 0}, {-5, 1, "Tank", -1, 1},
      {-5, 0, "Tank", 0, 1}, {5, 160, "Tank", -1, 0},
  };
  for (const auto& r : rows)
    EXPECT_EQ(IsPlacementCellSuitable(r.x, 0, r.province, r.category, r.carrier), r.suitable)
        << r.x << " " << r.province << " " << r.category << " " << r.carrier;
}

TEST_F(Placement, HarboursCarriersAndAttackers) {
  ProvinceAt(0, kLand, 0, 10, 10);
  ProvinceCityTable[0][0] = 4;
  ProvinceCityTable[0][1] = 6;
  CityTable[4].badgeObject = 4100;  // no object: passed over
  CityBuildingTable[4] = {1, 0, 4};
  CityTable[6].badgeObject = 4200;
  CityBuildingTable[6] = {2, 0, 4};
  MakeBox(4200, 30, 10, 40);
  for (int32_t k = 0; k < 3; ++k) PlacedStack(0, 0, k, 0, kDD, 1);
  // Ships and transports of a land province stand on the harbour city's badge point.
  PlaceUnitModel(0, 0, 1, "Transport", 1, -1);
  ExpectPoint(30, 12, 40);
  // Three ships in harbour: the tank of slot 3 takes the centre cell.
  PlaceUnitModel(0, 0, 3, "Tank", 1, -1);
  ExpectPoint(10, 12, 10);
  // A stack on a carrier in a sea zone stands on the carrier's plate.
  ProvinceAt(1, kSea, -1, -50, -50);
  PlacedStack(1, 0, 0, 0, kTransport, 1, -30, 0, -40);
  PlaceUnitModel(1, 0, 3, "Infantry", 1, 0);
  ExpectPoint(-30, -3, -40);
  // Side 1 without an attacker point: the number of the first free side-0 slot.
  ClearUnitTables();
  InstallServices();
  ProvinceAt(2, kLand, 3, 10, 10);
  PlacedStack(2, 0, 0, 3, kTank, 1);
  PlacedStack(2, 0, 1, 3, kTank, 1);
  PlaceUnitModel(2, 1, 0, "Tank", 1, -1);
  float x = 0, z = 0;
  Cell(2, 10, 10, x, z);
  ExpectPoint(x, 12, z);
  // ... which is 0 when side 0's first slot is free: the centre cell.
  UnitSlotTable[2][0][0] = {};
  PlaceUnitModel(2, 1, 0, "Tank", 1, -1);
  ExpectPoint(10, 12, 10);
  // With an attacker point, side 1 gathers there by its own slot number; aircraft do not.
  ProvinceTable[2].AttackerPosX = 50;
  ProvinceTable[2].AttackerPosZ = 60;
  PlaceUnitModel(2, 1, 1, "Tank", 1, -1);
  ExpectPoint(50 + kLandX, 12, 60);
  PlaceUnitModel(2, 1, 0, "Fighter", 1, -1);
  ExpectPoint(10, 12, 10);
  // Side-0 aircraft take it during a battle there.
  PhaseCode = 53;
  OrderExecutionState.battleProvince = 2;
  PlaceUnitModel(2, 0, 0, "Fighter", 1, -1);
  ExpectPoint(50, 12, 60);
  OrderExecutionState.BattleSubState = 3;
  PlaceUnitModel(2, 0, 0, "Fighter", 1, -1);
  ExpectPoint(10, 12, 10);
}

TEST_F(Placement, AnAircraftAtWarHoversAboveTheGround) {
  Province(0, kLand, 3);
  War(0, 3);
  UnitTypeTable[kPlane].unitClass = 30;
  MakeBox(900, 5, 12, 5);
  // lift = base 10 + 2 - ground 10 = 2; flying adds 50.
  EXPECT_FLOAT_EQ(SettleUnitObjectOnGround(0, kPlane, 900, 0, 1), 52.0f);
  EXPECT_FLOAT_EQ(ObjectPositionY(900), 62.0f);
  ExpectPoint(5, 62, 5);
  // At peace it stands on the ground like a land unit.
  RelationTable[0][3] = RelationTable[3][0] = 0;
  PositionObject(900, 5, 12, 5);
  EXPECT_FLOAT_EQ(SettleUnitObjectOnGround(0, kPlane, 900, 0, 1), 2.0f);
  ExpectPoint(5, 12, 5);
  // A holder that is no major: no war.
  ProvinceTable[0].control = 14;
  SideTable[0].member = 1;
  SideTable[14].member = 2;
  EXPECT_FLOAT_EQ(SettleUnitObjectOnGround(0, kPlane, 900, 0, 1), 2.0f);
}

TEST_F(Placement, AShipOnLandMovesAsideUntilItFloatsOrGoesBack) {
  Province(0, kSea);
  MakeBox(900, 5, 12, 5);
  UnitServices s = CurrentUnitServices();
  int steps = 0;
  s.moveAsideRandomly = [&steps](float x, float z, float, float, int32_t) {
    ++steps;
    return Point3{x - 1.0f, FixtureGround(x - 1.0f, z), z};
  };
  SetUnitServices(s);
  // lift 2; from x 5 the sixth move reaches water at x -1.
  SettleUnitObjectOnGround(0, kDD, 900, 0, 1);
  EXPECT_EQ(steps, 6);
  ExpectPoint(-1, -5 + 2, 5);
  EXPECT_FLOAT_EQ(ObjectPositionX(900), -1.0f);

  s.moveAsideRandomly = [&steps](float x, float z, float, float, int32_t) {
    ++steps;
    return Point3{x + 1.0f, 10.0f, z};
  };
  SetUnitServices(s);
  steps = 0;
  PositionObject(900, 5, 12, 5);
  SettleUnitObjectOnGround(0, kDD, 900, 0, 1);
  EXPECT_EQ(steps, 48);
  ExpectPoint(5, 12, 5);
  EXPECT_FLOAT_EQ(ObjectPositionX(900), 5.0f);
  // A land unit in water wanders the same way.
  steps = 0;
  PositionObject(900, -3, 0, 5);
  SettleUnitObjectOnGround(0, kTank, 900, 0, 1);
  EXPECT_EQ(steps, 3);
  ExpectPoint(0, 12, 5);
}

TEST_F(Placement, APlateMovesAsideWhileItsPlaceIsTaken) {
  Province(0, kLand, 0);
  MakeBox(900, 5, 0, 5);
  int checks = 0;
  blocked = [&checks](int32_t) { return ++checks <= 3 ? 1 : 0; };
  PlaceUnitObject(900, 0, 0, 0, 0, kTank, 1, 0);
  EXPECT_EQ(movesAside, 3);
  EXPECT_FLOAT_EQ(SharedScratch.position[0], ObjectPositionX(900));
  EXPECT_FLOAT_EQ(SharedScratch.position[1], 12.0f);
  // Never free: 48 moves, then it stays where settling put it.
  movesAside = 0;
  blocked = [](int32_t) { return 7; };
  PositionObject(900, 5, 0, 5);
  PlaceUnitObject(900, 0, 0, 0, 0, kTank, 1, 0);
  EXPECT_EQ(movesAside, 48);
  ExpectPoint(5, 0, 5);
  EXPECT_FLOAT_EQ(ObjectPositionX(900), 5.0f);
  // No object: nothing.
  movesAside = 0;
  PlaceUnitObject(0, 0, 0, 0, 0, kTank, 1, 0);
  PlaceUnitObject(901, 0, 0, 0, 0, kTank, 1, 0);
  EXPECT_EQ(movesAside, 0);
}

TEST_F(Placement, OneSeedPlacesTenStacksAtTheSamePointsTwice) {
  ProvinceAt(0, kLand, 0, 10, 10);
  // Every plate is blocked on its first two tries: the generator decides where it goes.
  std::map<int32_t, int> tries;
  blocked = [&tries](int32_t object) { return ++tries[object] <= 2 ? 1 : 0; };
  auto placeAll = [&] {
    tries.clear();
    SeedRandom(1234);
    std::vector<Point3> points;
    for (int32_t k = 0; k < 10; ++k) {
      const int32_t plate = 6000 + k;
      PlaceUnitModel(0, 0, k, "Tank", 1, -1);
      MakeBox(plate, SharedScratch.position[0], SharedScratch.position[1], SharedScratch.position[2]);
      PlaceUnitObject(plate, 0, 0, 0, 0, kTank, 1, 0);
      points.push_back(Position());
      DeleteObject(plate);
    }
    return points;
  };
  const std::vector<Point3> first = placeAll();
  const std::vector<Point3> second = placeAll();
  ASSERT_EQ(first.size(), second.size());
  bool moved = false;
  for (size_t i = 0; i < first.size(); ++i) {
    EXPECT_FLOAT_EQ(first[i].x, second[i].x) << i;
    EXPECT_FLOAT_EQ(first[i].y, second[i].y) << i;
    EXPECT_FLOAT_EQ(first[i].z, second[i].z) << i;
    moved = moved || first[i].x != first[0].x;
  }
  EXPECT_TRUE(moved);
}

}  // namespace placement_test
}  // namespace unittest
