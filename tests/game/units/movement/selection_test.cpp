// Selecting a stack: reach marks, the carrier rule, order marks and the reach
// lines drawn from the selected province.
#include <algorithm>
#include <climits>
#include <tuple>
#include <vector>

#include "game/units/path_search.h"
#include "game/units/selection.h"
#include "unit_fixture.h"

namespace unittest {
namespace {

using namespace game::units;

constexpr int32_t kFoot = 1, kAir = 2, kShip = 3, kSub = 4, kTransport = 5, kCV = 6, kPlane = 7;

class Selection : public ::testing::Test {
 protected:
  void SetUp() override {
    ClearUnitTables();
    Type(kFoot, "Foot", 2).tspWeight = 2;
    Type(kAir, "Air", 2, "Fighter");
    Type(kShip, "Ship", 2, "DD");
    Type(kSub, "Sub", 2, "Sub");
    UnitTypeRecord& transport = Type(kTransport, "Ship", 3, "Transport");
    transport.tspCapacity = 4;
    UnitTypeRecord& cv = Type(kCV, "Ship", 5, "CV");
    cv.tspCapacity = 3;
    UnitTypeRecord& plane = Type(kPlane, "Air", 2, "Fighter");
    plane.carrier = 1;
    plane.tspWeight = 1;
  }
  static int32_t Mark(int32_t p) { return ProvinceTable[p].reachMark; }
};

TEST_F(Selection, AStackThatCannotMoveClearsEveryMark) {
  Province(0, kLand, 0);
  Province(1, kLand, 0);
  Link(0, 1, kPathLand);
  for (ProvinceRecord& p : ProvinceTable) p.reachMark = 5;
  struct {
    const char* why;
    void (*spoil)(UnitSlot&);
  } cases[] = {
      {"no units able to move", [](UnitSlot& u) { u.freeNumbers = 0; }},
      {"not active", [](UnitSlot& u) { u.active = 0; }},
      {"another nation's", [](UnitSlot& u) { u.nation = 3; }},
      {"no plate", [](UnitSlot& u) { u.markerObject = 0; }},
      {"a type out of range", [](UnitSlot& u) { u.unitType = 250; }},
  };
  for (const auto& c : cases) {
    for (ProvinceRecord& p : ProvinceTable) p.reachMark = 5;
    c.spoil(Stack(0, 0, 0, 0, kFoot, 3));
    SelectUnitSlot(0, 0, 0);
    EXPECT_TRUE(std::all_of(std::begin(ProvinceTable), std::end(ProvinceTable),
                            [](const ProvinceRecord& p) { return p.reachMark == 0; }))
        << c.why;
  }
  for (const auto& place : {std::tuple{-1, 0, 0}, std::tuple{160, 0, 0}, std::tuple{0, 2, 0}, std::tuple{0, 0, 16}}) {
    ProvinceTable[1].reachMark = 5;
    SelectUnitSlot(std::get<0>(place), std::get<1>(place), std::get<2>(place));
    EXPECT_EQ(Mark(1), 0);
  }
  // In the battle phases any stack may be selected.
  Stack(0, 0, 0, 3, kFoot, 3).active = 0;
  PhaseCode = 52;
  SelectUnitSlot(0, 0, 0);
  EXPECT_EQ(Mark(1), 0) << "nation 3 has no relation with the holder";
  UnitSlotTable[0][0][0].nation = 0;
  SelectUnitSlot(0, 0, 0);
  EXPECT_EQ(Mark(1), 1);
  EXPECT_EQ(PanelProvince, 0);
}

TEST_F(Selection, LandStackReachesASeaZoneOnlyWithATransportWithRoom) {
  Province(0, kLand, 0);
  Province(1, kSea);
  Province(2, kSea);
  Link(0, 1, kPathSeaLand);
  Link(1, 2, kPathSea);
  Stack(0, 0, 0, 0, kFoot, 3);
  SelectUnitSlot(0, 0, 0);
  EXPECT_EQ(Mark(1), 0);
  UnitSlot& transport = Stack(1, 0, 0, 0, kTransport, 1);
  transport.loadUsed = 3;  // room 1 for a weight of 2
  SelectUnitSlot(0, 0, 0);
  EXPECT_EQ(Mark(1), 0);
  transport.loadUsed = 2;
  SelectUnitSlot(0, 0, 0);
  EXPECT_EQ(Mark(1), 1);
  EXPECT_EQ(Mark(2), 0);
  // The arming of the selected province's links.
  EXPECT_EQ(PathTable[0][0].reachMark, 1);
}

TEST_F(Selection, LandProvincesByHolder) {
  Province(0, kLand, 0);
  Province(1, kLand, 3);   // at war, another side
  Province(2, kLand, 5);   // at war, on the mover's side: the search lets it through
  Province(3, kLand, -1);  // no holder
  Province(4, kLand, 12);  // a minor
  Province(5, kLand, 1);   // ally, same side
  Province(6, kLand, 2);   // ally, another side
  Province(7, kLand, 4);   // no relation
  War(0, 3);
  War(0, 5);
  Ally(0, 1);
  Ally(0, 2);
  SideTable[0].member = SideTable[1].member = SideTable[5].member = 1;
  SideTable[2].member = SideTable[3].member = 2;
  for (int32_t p = 1; p <= 7; ++p) Link(0, p, kPathLand);
  Stack(0, 0, 0, 0, kFoot, 3);
  Stack(0, 0, 1, 0, kAir, 1);
  SelectUnitSlot(0, 0, 0);
  const int32_t foot[8] = {0, 0, 1, 0, 0, 1, 0, 0};
  for (int32_t p = 1; p <= 7; ++p) EXPECT_EQ(Mark(p), foot[p]) << "foot " << p;
  // Aircraft pass the sides but never mark a land province of a foreign side.
  SelectUnitSlot(0, 0, 1);
  const int32_t air[8] = {0, 0, 1, 0, 0, 1, 1, 0};
  for (int32_t p = 1; p <= 7; ++p) EXPECT_EQ(Mark(p), air[p]) << "air " << p;
  // The stack's own province keeps its mark.
  ProvinceTable[0].reachMark = 4;
  SelectUnitSlot(0, 0, 0);
  EXPECT_EQ(Mark(0), 4);
}

TEST_F(Selection, WarProvincesOfTheSameSideAreMarkedDefendedOrNot) {
  // The search bars every land province of another side before the holder
  // rule is asked, so an enemy province it reaches shares the mover's side
  // and is marked as a province of the own side, defended or not.
  Province(0, kLand, 0);
  Province(1, kLand, 3);
  Province(2, kLand, 3);
  War(0, 3);
  Link(0, 1, kPathLand);
  Link(0, 2, kPathLand);
  Stack(2, 0, 0, 3, kFoot, 1);
  Stack(0, 0, 0, 0, kFoot, 3);
  SelectUnitSlot(0, 0, 0);
  EXPECT_EQ(Mark(1), 1);
  EXPECT_EQ(Mark(2), 1);
  SideTable[3].member = 2;
  SelectUnitSlot(0, 0, 0);
  EXPECT_EQ(Mark(1), 0);
  EXPECT_EQ(Mark(2), 0);
}

TEST_F(Selection, MarkReachIfAffordable) {
  Province(0, kSea, 3);
  Province(1, kSea, 0);
  War(0, 3);
  const struct {
    const char* name;
    float cost;
    int32_t range, group, holder, mark;
  } rows[] = {
      {"cost 0 or less marks 1", -3.5f, 2, kReachLand, 0, 1},
      {"cost above range", 3.0f, 2, kReachLand, 0, 0},
      {"truncated cost at range", 2.9f, 2, kReachLand, 0, 2},
      {"unreached", -30000.0f, 2, kReachLand, 0, 0},
      {"at -10 not above it", -10.0f, 2, kReachLand, 0, 0},
      {"air field", 1.0f, 2, kReachAir, 0, 1},
      {"enemy sea zone at exactly the range", 2.0f, 2, kReachSea, 3, 0},
      {"enemy sea zone inside the range", 1.0f, 2, kReachSea, 3, 1},
      {"own sea zone at the range", 2.0f, 2, kReachSea, 0, 2},
      {"unknown group", 1.0f, 2, 4, 0, 0},
  };
  for (const auto& r : rows) {
    ProvinceRecord& p = ProvinceTable[0];
    p.control = r.holder;
    p.searchCostLand = p.searchCostAir = p.searchCostSea = -30000.0f;
    (r.group == kReachAir ? p.searchCostAir : r.group == kReachSea ? p.searchCostSea : p.searchCostLand) = r.cost;
    p.reachMark = 7;
    MarkReachIfAffordable(0, r.range, r.group, kShip, 0);
    EXPECT_EQ(p.reachMark, r.mark) << r.name;
  }
}

TEST_F(Selection, ASubmarineMarksAnEnemySeaZoneInsideItsRangeOnly) {
  for (int32_t p = 0; p < 4; ++p) Province(p, kSea, p == 0 ? -1 : 3);
  War(0, 3);
  for (int32_t p = 0; p < 3; ++p) Link(p, p + 1, kPathSea);
  Stack(0, 0, 0, 0, kSub, 1);
  Stack(0, 0, 1, 0, kShip, 1);
  SelectUnitSlot(0, 0, 0);
  EXPECT_EQ(Mark(1), 1);
  EXPECT_EQ(Mark(2), 0) << "at exactly the range";
  EXPECT_EQ(Mark(3), 0);
  SelectUnitSlot(0, 0, 1);
  EXPECT_EQ(Mark(1), 0) << "a surface ship never marks an enemy sea zone";
}

TEST_F(Selection, FindCarrierForStack) {
  Province(0, kLand, 0);
  Province(1, kSea);
  Province(2, kSea);
  Province(3, kSea);
  Link(0, 1, kPathSeaLand);
  Link(1, 2, kPathSea);
  Link(2, 3, kPathSea);
  Stack(0, 0, 0, 0, kFoot, 2);    // weight 2: needs 4 for two units
  Stack(0, 0, 1, 0, kPlane, 2);   // carrier-based aircraft
  Stack(1, 0, 0, 0, kTransport, 1).loadUsed = 1;  // room 3
  Stack(1, 0, 1, 0, kTransport, 2);               // room 8
  Stack(3, 1, 2, 0, kCV, 1);                      // room 3
  Stack(2, 0, 0, 0, kTransport, 2);               // not adjacent
  struct Row {
    const char* name;
    int32_t slot, count, target, side, carrierSlot;
    uint8_t result;
    int32_t range, grantedSide, grantedSlot;
  };
  const Row rows[] = {
      {"first adjacent transport with room", 0, 1, 1, -1, -1, 1, 1, 0, 0},
      {"room decides the transport", 0, 2, 1, -1, -1, 1, 1, 0, 1},
      {"not adjacent", 0, 1, 2, -1, -1, 0, 0, 0, 0},
      {"named carrier with room", 0, 1, 1, 0, 1, 1, 0, 0, 1},
      {"named carrier too small falls to the rule", 0, 2, 1, 0, 0, 0, 0, 0, 0},
      {"named carrier that is no carrier", 0, 1, 1, 0, 5, 1, 1, 0, 0},
      {"CV grants its movement points", 1, 2, 3, -1, -1, 1, 5, 1, 2},
      {"CV without room", 1, 4, 3, -1, -1, 0, 0, 0, 0},
      {"a land target needs a named carrier", 0, 1, 0, -1, -1, 0, 0, 0, 0},
      {"province out of range", 0, 1, 160, -1, -1, 0, 0, 0, 0},
  };
  for (const Row& r : rows) {
    SharedScratch.words[0] = SharedScratch.words[1] = SharedScratch.words[2] = 0;
    EXPECT_EQ(FindCarrierForStack(0, 0, r.slot, r.count, r.target, r.side, r.carrierSlot), r.result) << r.name;
    EXPECT_EQ(SharedScratch.words[0], r.range) << r.name;
    EXPECT_EQ(SharedScratch.words[1], r.grantedSide) << r.name;
    EXPECT_EQ(SharedScratch.words[2], r.grantedSlot) << r.name;
  }
  // Conflicting targets: both set and different.
  UnitSlotTable[0][0][0].targetProv = 7;
  UnitSlotTable[1][0][0].targetProv = 8;
  UnitSlotTable[1][0][1].targetProv = 9;
  EXPECT_EQ(FindCarrierForStack(0, 0, 0, 1, 1, -1, -1), 0);
  UnitSlotTable[1][0][1].targetProv = 7;
  EXPECT_EQ(FindCarrierForStack(0, 0, 0, 1, 1, -1, -1), 1);
  EXPECT_EQ(SharedScratch.words[2], 1);
  // An enemy transport carries nobody; a named one of the same side does.
  UnitSlotTable[1][0][1].nation = 3;
  UnitSlotTable[1][0][0].targetProv = -1;
  UnitSlotTable[1][0][0].nation = 3;
  EXPECT_EQ(FindCarrierForStack(0, 0, 0, 1, 1, -1, -1), 0);
  EXPECT_EQ(FindCarrierForStack(0, 0, 0, 1, 1, 0, 1), 1) << "same side: both without one";
  EXPECT_EQ(FindCarrierForStack(0, 0, 0, 1, 1, 7, 1), 0);
  EXPECT_EQ(FindCarrierForStack(0, 2, 0, 1, 1, -1, -1), 0);
  EXPECT_EQ(FindCarrierForStack(0, 0, -1, 1, 1, -1, -1), 0);
}

TEST_F(Selection, SelectionPassesTheDesignatedCarrier) {
  Province(0, kLand, 0);
  Province(1, kSea);
  Link(0, 1, kPathSeaLand);
  Stack(0, 0, 0, 0, kFoot, 1);
  Stack(1, 1, 3, 0, kTransport, 1);  // side 1: found by the search too
  Stack(1, 0, 0, 0, kTransport, 1).loadUsed = 4;
  SelectionState.stackProvince = 1;
  SelectionState.stackSide = 0;
  SelectionState.stackSlot = 0;  // full: the rule goes on and finds side 1
  SelectUnitSlot(0, 0, 0);
  EXPECT_EQ(Mark(1), 1);
}

TEST_F(Selection, OrderMarks) {
  Province(4, kLand, 0);
  ProvinceCityTable[4][0] = 10;
  ProvinceCityTable[4][1] = 11;
  ProvinceCityTable[4][2] = 400;  // out of range: left alone
  Stack(4, 0, 0, 0, kFoot, 1);
  Stack(4, 1, 5, 0, kFoot, 1);
  UnitSlotTable[4][0][2].numbers = 0;
  SetProvinceOrderMarks(4);
  EXPECT_EQ(ProvinceTable[4].marked, 1);
  EXPECT_EQ(CityTable[10].marked, 1);
  EXPECT_EQ(CityTable[11].marked, 1);
  EXPECT_EQ(UnitSlotTable[4][0][0].marked, 1);
  EXPECT_EQ(UnitSlotTable[4][1][5].marked, 1);
  EXPECT_EQ(UnitSlotTable[4][0][2].marked, 0);
  ProvinceTable[4].reachMark = 3;
  UnitSlotTable[4][0][9].marked = 1;
  ClearProvinceOrderMarks(4);
  EXPECT_EQ(ProvinceTable[4].marked, 0);
  EXPECT_EQ(ProvinceTable[4].reachMark, 0);
  EXPECT_EQ(CityTable[10].marked, 0);
  EXPECT_EQ(UnitSlotTable[4][0][0].marked, 0);
  EXPECT_EQ(UnitSlotTable[4][0][9].marked, 0);
  EXPECT_EQ(UnitSlotTable[4][1][5].marked, 0);
  SetProvinceOrderMarks(160);
  ClearProvinceOrderMarks(-1);
}

TEST_F(Selection, RefreshReachMarksFromTheLastSearch) {
  Province(0, kLand, 0);
  Province(1, kLand, 0);
  Province(2, kLand, 0);
  Link(0, 1, kPathLand);
  Link(1, 2, kPathLand);
  Stack(0, 0, 0, 0, kFoot, 1);
  UnitTypeTable[kFoot].movementPoints = 1;
  FindProvincePath(0, -1, 5, 0, "Foot", 0, 0);
  ProvinceTable[5].reachMark = 9;
  SelectionState.dialogProvince = 0;
  SelectionState.dialogCity = 0;
  SelectionState.dialogBuilding = 0;
  RefreshReachMarks();
  EXPECT_EQ(Mark(0), 1);
  EXPECT_EQ(Mark(1), 1);
  EXPECT_EQ(Mark(2), 0);
  EXPECT_EQ(Mark(5), 0);
  SelectionState.dialogBuilding = 16;
  RefreshReachMarks();
  EXPECT_EQ(Mark(1), 0);
}

// ---- Reach lines --------------------------------------------------------------

struct Line {
  int32_t x1, y1, x2, y2;
  bool operator==(const Line&) const = default;
};

class ReachLines : public Selection {
 protected:
  void SetUp() override {
    Selection::SetUp();
    UnitServices services;
    // Object n stands at screen (n mod 1000 x 10, 100); every object is in view.
    services.objectInScreen = [](int32_t) { return 1; };
    services.objectScreenX = [](int32_t o) { return (o % 1000) * 10; };
    services.objectScreenY = [](int32_t) { return 100; };
    services.screenWidth = [] { return 800; };
    services.screenHeight = [] { return 600; };
    services.drawLine = [this](int32_t x1, int32_t y1, int32_t x2, int32_t y2) { lines_.push_back({x1, y1, x2, y2}); };
    SetUnitServices(services);
    SelectionState.dialogProvince = SelectionState.dialogCity = SelectionState.dialogBuilding = -1;
  }
  void TearDown() override { SetUnitServices({}); }
  // Arms every link of every province, as the overlay does.
  static void Arm() {
    for (auto& links : PathTable)
      for (PathRecord& l : links) l.reachMark = l.distance;
  }
  std::vector<Line> lines_;
};

TEST(ReachLineTypes, EachLinkTypeCarriesItsClasses) {
  const char* const rows[] = {
      // classes Foot Horse Ship Mot Mech Air Sub, per link type 0-5
      "0010011", "1101110", "0000010", "1101110", "0010011", "0000000",
  };
  for (int32_t type = 0; type < 6; ++type)
    for (int32_t c = 0; c < 7; ++c) EXPECT_EQ(LinkCarriesClass(type, c), rows[type][c] == '1') << type << " " << c;
  EXPECT_FALSE(LinkCarriesClass(-1, kMoveAir));
  EXPECT_FALSE(LinkCarriesClass(1, 9));
}

TEST_F(ReachLines, LinesFollowTheLinkTypesOfTheShownStack) {
  Province(0, kLand, 0);
  for (int32_t p = 1; p <= 5; ++p) Province(p, p == 1 || p == 3 ? kLand : kSea, 0);
  Link(0, 1, kPathLand);
  Link(0, 2, kPathSea);
  Link(0, 3, kPathAir);
  Link(0, 4, kPathSeaLand);
  Link(0, 5, kPathSeaPort);
  Province(6, kLand, 0);
  Link(1, 6, kPathLand);
  for (int32_t p = 1; p <= 6; ++p) ProvinceTable[p].reachMark = 1;
  Stack(0, 0, 0, 0, kFoot, 1);
  Stack(0, 0, 1, 0, kAir, 1);
  PanelProvince = 0;
  PanelSide = 0;
  PanelItem = 0;
  Arm();
  MarkReachableProvinces(0, 0);
  // 0-1 over land, on from 1 to 6 and back over 6's own armed link, then 0-4 over sea-land.
  EXPECT_EQ(lines_, (std::vector<Line>{{0, 100, 10, 100}, {10, 100, 60, 100}, {60, 100, 10, 100}, {0, 100, 40, 100}}));
  for (const PathRecord& l : PathTable[0]) EXPECT_LE(l.reachMark, 0) << "each of 0's links is spent";
  lines_.clear();
  MarkReachableProvinces(0, 0);
  EXPECT_TRUE(lines_.empty());

  PanelItem = 1;  // aircraft take every link type
  Arm();
  MarkReachableProvinces(0, 0);
  EXPECT_EQ(lines_.size(), 7u);
  // A province without a reach mark is not drawn to.
  lines_.clear();
  ProvinceTable[6].reachMark = 0;
  Arm();
  MarkReachableProvinces(0, 0);
  EXPECT_EQ(lines_.size(), 5u);
  // An invalid shown stack draws nothing.
  lines_.clear();
  PanelItem = 16;
  Arm();
  MarkReachableProvinces(0, 0);
  EXPECT_TRUE(lines_.empty());
}

TEST_F(ReachLines, ADoubleLinkDrawsTwice) {
  Province(0, kLand, 0);
  Province(1, kLand, 0);
  Link(0, 1, kPathLand);
  Link(0, 1, kPathSeaLand);
  ProvinceTable[1].reachMark = 2;
  Stack(0, 0, 0, 0, kFoot, 1);
  PanelProvince = 0;
  Arm();
  MarkReachableProvinces(0, 0);
  // Twice from 0 to 1, then 1's own links back to 0 are spent on 0's reach mark of 0.
  EXPECT_EQ(lines_, (std::vector<Line>{{0, 100, 10, 100}, {0, 100, 10, 100}}));
}

TEST_F(ReachLines, AnchorsScreenLimitsAndTheSelectedPlate) {
  Province(0, kLand, 0);
  Province(1, kLand, 0);
  Province(2, kSea);
  CityBuildingTable[20] = {1, 1077, 4};  // a harbour building
  CityBuildingTable[21] = {1, 1088, 2};
  ProvinceCityTable[1][0] = 21;
  ProvinceCityTable[1][1] = 20;
  // A ship anchors at the harbour of a land province other than the selected one.
  DrawReachLine(2, 1, kMoveShip);
  EXPECT_EQ(lines_.back(), (Line{20, 100, 770, 100}));
  DrawReachLine(2, 1, kMoveFoot);
  EXPECT_EQ(lines_.back(), (Line{20, 100, 10, 100}));
  // The selected stack's plate stands in for its province.
  Stack(1, 0, 4, 0, kShip, 1);
  SelectionState.dialogProvince = 1;
  SelectionState.dialogCity = 0;
  SelectionState.dialogBuilding = 4;
  DrawReachLine(2, 1, kMoveShip);
  EXPECT_EQ(lines_.back(), (Line{20, 100, (2000 + 32 + 4) % 1000 * 10, 100}));
  const size_t drawn = lines_.size();
  // Off screen: neither point on it, or one too far away.
  ProvinceTable[0].markerObject = 1090;  // x 900
  ProvinceTable[2].markerObject = 1085;  // x 850
  DrawReachLine(0, 2, kMoveFoot);
  ProvinceTable[2].markerObject = 1250;  // x 2500
  ProvinceTable[0].markerObject = 1005;
  DrawReachLine(0, 2, kMoveFoot);
  DrawReachLine(0, 160, kMoveFoot);
  EXPECT_EQ(lines_.size(), drawn);
  ProvinceTable[2].markerObject = 1160;  // x 1600: inside twice the width
  DrawReachLine(0, 2, kMoveFoot);
  EXPECT_EQ(lines_.size(), drawn + 1);
  // Neither anchor in view.
  UnitServices services = CurrentUnitServices();
  services.objectInScreen = [](int32_t) { return 0; };
  SetUnitServices(services);
  DrawReachLine(0, 2, kMoveFoot);
  EXPECT_EQ(lines_.size(), drawn + 1);
}

}  // namespace
}  // namespace unittest
