// The research phase: one order per call, the months it buys, the items it
// reaches, the report box and the buildings it replaces.
#include <gtest/gtest.h>

#include <map>

#include "game/flow/research_phase.h"
#include "turn_phases_fixture.h"

namespace {

using namespace phasetest;

constexpr int32_t kNation = 2;
constexpr int32_t kClass = 3;
constexpr int32_t kCity = 5;
constexpr int32_t kCentreKind = 1;  // a research building that new types replace
constexpr int32_t kNewKind = 4;
constexpr int32_t kUnit = 20;

class ResearchPhaseTest : public PhaseFixture {
 protected:
  void SetUp() override {
    PhaseFixture::SetUp();
    BuildingTypeTable[kCentreKind].prodType = 1;
    BuildingTypeTable[kNewKind].prodType = 1;
    MakeProvince(20, kNation);
    MakeCity(kCity, 20, kNation, kCentreKind, 660);
    CurrentMapScene().MakeCubeMarker(660, 0, 1.0f, 0, 0, 0);
    StockTable[kNation].pp = 100;
    NationTable[kNation].playerControl = 1;  // a player's nation: its reports are shown
    // The class stands at 12/1939 and the calendar at 1/1940: the ratio is 13 / 13 = 1.
    ResearchClassRecord& c = ResearchClassTable[kNation][kClass];
    std::strcpy(c.Class, "Armour");
    std::strcpy(c.ClassDe, "Panzer");
    c.level = 1939;
    c.progress = 12;
    c.costsFactor = 5;
    std::strcpy(ResearchClassTable[0][kClass].Class, "Armour");
    std::strcpy(ResearchClassTable[0][kClass].ClassDe, "Panzer");
    Order();
    PhaseCode = 58;
    clock.SetStepPerRead(1);  // the step's wait reads the clock until its second has passed
  }

  void TearDown() override {
    NationTable[kNation].playerControl = 0;
    PhaseFixture::TearDown();
  }

  static ResearchOrder& Order(int32_t level = 4, int32_t cost = 30) {
    ResearchOrder& o = NationOrderTable[kNation].research[0];
    o = ResearchOrder{kCity, 0, kClass, level, cost, 1};
    return o;
  }
  static const ResearchClassRecord& Class() { return ResearchClassTable[kNation][kClass]; }
  static int32_t Date() { return Class().level * 12 + Class().progress; }
  static RecordingMapScene& Scene() { return dynamic_cast<RecordingMapScene&>(CurrentMapScene()); }

  // A building type and a unit type of the class, available at those dates (year x 12 + month).
  static void Items(int32_t buildingDate, int32_t unitDate) {
    BuildingTypeRecord& b = BuildingTypeTable[kNewKind];
    std::strcpy(b.researchClass, "Armour");
    b.costsPP = 10;
    b.image = 333;
    b.model = 6;
    b.researchLevel = buildingDate / 12;
    b.researchMonth = buildingDate % 12;
    UnitTypeRecord& u = UnitTypeTable[kUnit];
    std::strcpy(u.researchClass, "Armour");
    u.CostsPP = 10;
    u.imageNumber = 444;
    u.nation = -1;
    u.researchLevel = unitDate / 12;
    u.researchMonth = unitDate % 12;
  }
};

TEST_F(ResearchPhaseTest, AStepBuysTheDrawnMonthsAndPays) {
  for (int32_t seed = 1; seed <= 12; ++seed) {
    ResearchClassTable[kNation][kClass].level = 1939;
    ResearchClassTable[kNation][kClass].progress = 12;
    StockTable[kNation].pp = 100;
    Order();
    // The rule, drawn by hand: 2 to 6 months, one less in one draw of ten above 2.
    SeedRandom(seed);
    int32_t v = RandomInteger(4) + 2;
    if (v > 2 && RandomInteger(9) == 1) --v;
    const int32_t after = RandomInteger(32767);
    SeedRandom(seed);
    const uint32_t before = clock.Now();
    RunResearchPhase();
    EXPECT_GE(clock.Now() - before, 1000u) << "the step waits a second";
    EXPECT_EQ(RandomInteger(32767), after) << "no further draws, seed " << seed;
    EXPECT_EQ(Date(), 1939 * 12 + 12 + v) << seed;
    EXPECT_EQ(Class().level, 1940);
    EXPECT_EQ(Class().progress, v);
    EXPECT_EQ(StockTable[kNation].pp, 70);
    EXPECT_EQ(NationOrderTable[kNation].research[0].orderNumber, 0);
    EXPECT_EQ(NationOrderTable[kNation].research[0].level, 0);
    EXPECT_EQ(NationOrderTable[kNation].research[0].costPP, 0);
    EXPECT_EQ(PhaseCode, 58);
  }
  RunResearchPhase();  // nothing left
  EXPECT_EQ(PhaseCode, 59);
  EXPECT_EQ(titles, 1);
}

TEST_F(ResearchPhaseTest, AGreatInvestmentLevelWithTheCalendarGivesTwoToSixMonths) {
  SeedRandom(4711);
  std::map<int32_t, int> counts;
  constexpr int kDraws = 20000;
  for (int i = 0; i < kDraws; ++i) ++counts[DrawResearchMonths(4, 1.0f)];
  ASSERT_EQ(counts.size(), 5u);
  EXPECT_EQ(counts.begin()->first, 2);
  EXPECT_EQ(counts.rbegin()->first, 6);
  // Even draws, and one draw in ten above 2 moves one month down: 6 months
  // come 0.2 x 0.9 of the time, 2 months 0.2 + 0.2 x 0.1.
  EXPECT_NEAR(counts[6] / double(kDraws), 0.18, 0.015);
  EXPECT_NEAR(counts[2] / double(kDraws), 0.22, 0.015);
  EXPECT_NEAR(counts[4] / double(kDraws), 0.20, 0.015);
}

TEST_F(ResearchPhaseTest, TheBoundFollowsTheRatio) {
  struct Case {
    int32_t level;
    float ratio;
    int32_t bound;
  };
  const Case cases[] = {
      {4, 1.0f, 6},  {3, 1.0f, 5},  {2, 1.0f, 3}, {1, 1.0f, 2},
      {4, 0.0f, 6},                  // far ahead of the calendar: still up to the maximum
      {4, 0.5f, 3},                  // 6 - 3
      {4, 0.9f, 2},                  // 6 - 5, not below the least
      {1, 0.9f, 1},                  // 2 - 1
      {4, 1.5f, 12},                 // 6 + 9, at most a year
      {2, 1.5f, 7},                  // 3 + 4
      {4, 1e30f, 12},                // a huge ratio stays a year
      {0, 1.0f, 0},  {5, 2.0f, 0},  // unknown levels buy nothing
  };
  for (const Case& c : cases) EXPECT_EQ(ResearchMonthsBound(c.level, c.ratio), c.bound) << c.level << " " << c.ratio;
  SeedRandom(3);
  for (int i = 0; i < 50; ++i) EXPECT_EQ(DrawResearchMonths(0, 1.0f), 0);
}

TEST_F(ResearchPhaseTest, TheRatioIsLevelWithTheCalendarWhenItHasNoMeaning) {
  struct Case {
    const char* name;
    int32_t level, progress, costsFactor, year, month;
    float ratio;
  };
  const Case cases[] = {
      {"level with the calendar", 1939, 12, 5, 1940, 1, 1.0f},
      {"a year ahead", 1940, 12, 5, 1940, 1, 13.0f / 25.0f},
      {"behind", 1939, 6, 5, 1940, 1, 13.0f / 7.0f},
      {"no class in use", 1939, 12, 0, 1940, 1, 1.0f},
      {"classes before 1939", 1930, 1, 5, 1940, 1, 1.0f},
      {"calendar before 1939", 1939, 12, 5, 1938, 1, 0.0f},
  };
  for (const Case& c : cases) {
    ResearchClassTable[kNation][kClass].level = c.level;
    ResearchClassTable[kNation][kClass].progress = c.progress;
    ResearchClassTable[kNation][kClass].costsFactor = c.costsFactor;
    TurnYear = c.year;
    TurnMonth = c.month;
    EXPECT_FLOAT_EQ(ResearchRatio(kNation), c.ratio) << c.name;
  }
  // The mean runs over the classes in use only.
  TurnYear = 1940;
  TurnMonth = 1;
  ResearchClassTable[kNation][kClass] = ResearchClassRecord{};
  ResearchClassTable[kNation][0].level = 1939;
  ResearchClassTable[kNation][0].progress = 12;
  ResearchClassTable[kNation][0].costsFactor = 1;
  ResearchClassTable[kNation][1].level = 1940;
  ResearchClassTable[kNation][1].progress = 12;
  ResearchClassTable[kNation][1].costsFactor = 1;
  EXPECT_FLOAT_EQ(ResearchRatio(kNation), 13.0f / ((1.0f + 12 + 24) / 2));
}

TEST_F(ResearchPhaseTest, AnOrderThatCannotBeCarriedOutCostsNothing) {
  struct Case {
    const char* name;
    void (*change)();
  };
  const Case cases[] = {
      {"the city was lost", [] { CityTable[kCity].control = 3; }},
      {"no research building", [] { CityBuildingTable[kCity].kind = 0; }},
      {"a factory, not a research building", [] {
         CityBuildingTable[kCity].kind = 2;
         BuildingTypeTable[2].prodType = 3;
       }},
      {"a research building not built", [] { CityBuildingTable[kCity].size = 0; }},
      {"no building kind", [] { CityBuildingTable[kCity].kind = -1; }},
      {"class out of range", [] { NationOrderTable[kNation].research[0].researchClass = 8; }},
      {"no class", [] { NationOrderTable[kNation].research[0].researchClass = -1; }},
      {"city out of range", [] { NationOrderTable[kNation].research[0].city = 150; }},
      {"building past the table", [] { NationOrderTable[kNation].research[0].building = 145; }},
      {"a building of a kind past the table", [] { CityBuildingTable[kCity].kind = kBuildingTypeCount; }},
  };
  for (const Case& c : cases) {
    CityTable[kCity].control = kNation;
    CityBuildingTable[kCity].kind = kCentreKind;
    CityBuildingTable[kCity].size = 1;
    StockTable[kNation].pp = 100;
    Order();
    c.change();
    const int32_t stock = StockTable[kNation].pp;
    const uint32_t before = clock.Now();
    RunResearchPhase();
    EXPECT_EQ(StockTable[kNation].pp, stock) << c.name;
    EXPECT_EQ(Date(), 1939 * 12 + 12) << c.name;
    EXPECT_EQ(NationOrderTable[kNation].research[0].orderNumber, 0) << c.name << ": the order is used up";
    EXPECT_LT(clock.Now() - before, 1000u) << c.name << ": no wait";
    EXPECT_EQ(PhaseCode, 58) << c.name;
  }
}

// An order is paid whatever the stock holds when it is carried out: the
// stock spent since the order was given goes below zero, and the research
// is done all the same.
TEST_F(ResearchPhaseTest, AnOrderIsPaidWhenTheStockNoLongerCoversIt) {
  for (const int32_t stock : {29, 0, -5}) {
    ResearchClassTable[kNation][kClass].level = 1939;
    ResearchClassTable[kNation][kClass].progress = 12;
    StockTable[kNation].pp = stock;
    Order();
    RunResearchPhase();
    EXPECT_EQ(StockTable[kNation].pp, stock - 30) << stock;
    EXPECT_GE(Date(), 1939 * 12 + 12 + 2) << stock << ": a great investment buys two months at least";
    EXPECT_EQ(NationOrderTable[kNation].research[0].orderNumber, 0) << stock;
  }
}

// Every building the order entry offers as a research centre researches, the
// capital (a production building of kind 8 in the sample data) as well as the
// research centre, so the computer's research in its capital counts.
TEST_F(ResearchPhaseTest, EveryResearchCentreResearches) {
  constexpr int32_t kCapitalKind = 8;
  BuildingTypeTable[kCapitalKind].prodType = 1;
  for (const int32_t kind : {kCentreKind, kCapitalKind}) {
    CityBuildingTable[kCity].kind = kind;
    CityBuildingTable[kCity].size = 1;
    StockTable[kNation].pp = 100;
    PhaseCode = 58;
    Order();
    RunResearchPhase();
    EXPECT_EQ(StockTable[kNation].pp, 70) << "kind " << kind;
    EXPECT_EQ(NationOrderTable[kNation].research[0].orderNumber, 0) << "kind " << kind;
  }
}

TEST_F(ResearchPhaseTest, OrdersRunInNationAndRecordOrder) {
  StockTable[1].pp = StockTable[kNation].pp = 100;
  MakeProvince(21, 1);
  MakeCity(6, 21, 1, kCentreKind);
  ResearchClassTable[1][0].level = 1939;
  ResearchClassTable[1][0].costsFactor = 1;
  NationOrderTable[1].research[1] = ResearchOrder{6, 0, 0, 1, 7, 9};
  NationOrderTable[1].research[0] = ResearchOrder{6, 0, 0, 0, 7, 8};  // no level: not pending
  RunResearchPhase();
  EXPECT_EQ(StockTable[1].pp, 93);
  EXPECT_EQ(StockTable[kNation].pp, 100);
  RunResearchPhase();
  EXPECT_EQ(StockTable[kNation].pp, 70);
  RunResearchPhase();
  EXPECT_EQ(PhaseCode, 59);
}

TEST_F(ResearchPhaseTest, TheLaterOfTwoItemsIsReportedAndABuildingAlwaysUpgrades) {
  const int32_t start = 1939 * 12 + 12;
  struct Case {
    const char* name;
    int32_t buildingDate, unitDate;
    int32_t picture, item;
  };
  const Case cases[] = {
      {"the unit type comes later", start + 1, start + 2, 444, kUnit},
      {"the building type comes later", start + 2, start + 1, 333, kNewKind},
  };
  for (const Case& c : cases) {
    ResearchClassTable[kNation][kClass].level = 1939;
    ResearchClassTable[kNation][kClass].progress = 12;
    CityBuildingTable[kCity].kind = kCentreKind;
    Scene().objects.erase(660);
    StockTable[kNation].pp = 100;
    WindowMode = 0;
    Items(c.buildingDate, c.unitDate);
    Order();
    RunResearchPhase();  // at least 2 months: both are reached
    EXPECT_EQ(ReportIndex, c.picture) << c.name;
    EXPECT_EQ(SelectionState.dialogUnitType, c.item) << c.name;
    EXPECT_EQ(WindowMode, kResearchReportWindowMode) << c.name;
    EXPECT_EQ(OrderWindowFlag, 0);
    EXPECT_EQ(PlayerNation, kNation);
    EXPECT_EQ(SelectionState.reportValueA, Date() - start);
    EXPECT_EQ(SelectionState.reportValueB, 30);
    EXPECT_EQ(SelectionState.reportValueD, kClass);
    // The research building became the new type, its object made again under its number.
    EXPECT_EQ(CityBuildingTable[kCity].kind, kNewKind) << c.name;
    ASSERT_TRUE(Scene().objects.count(660)) << c.name;
    EXPECT_EQ(Scene().objects[660].kind, "bu");
    EXPECT_FLOAT_EQ(Scene().objects[660].size, 1.0f);  // the badge's width / 30
    EXPECT_EQ(Scene().objects[660].province, 20);
  }
}

// The report box waits for its OK: it opens for a player's nation, and for a
// computer nation only in a computer-only game (whose boxes close
// themselves); a computer nation's step in a game with a player still
// researches, upgrades and names the item, without a box that would hold the
// month for good.
TEST_F(ResearchPhaseTest, OnlyAPlayersNationOrAComputerOnlyGameShowsTheReport) {
  const int32_t start = 1939 * 12 + 12;
  struct Case {
    const char* name;
    int32_t playerControl;
    uint8_t computerOnly;
    bool shown;
  };
  const Case cases[] = {
      {"a player's nation", 1, 0, true},
      {"a computer nation beside a player", 0, 0, false},
      {"a computer nation in a computer-only game", 0, 1, true},
  };
  for (const Case& c : cases) {
    ResearchClassTable[kNation][kClass].level = 1939;
    ResearchClassTable[kNation][kClass].progress = 12;
    CityBuildingTable[kCity].kind = kCentreKind;
    StockTable[kNation].pp = 100;
    NationTable[kNation].playerControl = c.playerControl;
    ComputerOnlyGame = c.computerOnly;
    WindowMode = 0;
    OrderWindowFlag = 1;
    PlayerNation = 0;
    Items(start + 1, start + 2);
    Order();
    RunResearchPhase();
    EXPECT_GT(Date(), start) << c.name;
    EXPECT_EQ(StockTable[kNation].pp, 70) << c.name;
    EXPECT_EQ(ReportIndex, 444) << c.name;
    EXPECT_EQ(CityBuildingTable[kCity].kind, kNewKind) << c.name;
    EXPECT_EQ(WindowMode, c.shown ? kResearchReportWindowMode : 0) << c.name;
    EXPECT_EQ(OrderWindowFlag, c.shown ? 0 : 1) << c.name;
    EXPECT_EQ(PlayerNation, c.shown ? kNation : 0) << c.name;
  }
}

TEST_F(ResearchPhaseTest, ItemsOutsideTheStepOrOfAnotherNationAreNotReported) {
  const int32_t start = 1939 * 12 + 12;
  struct Case {
    const char* name;
    int32_t unitDate, unitNation, modification;
  };
  const Case cases[] = {
      {"reached before", start, -1, 0},
      {"beyond a year", start + 13, -1, 0},
      {"another nation's type", start + 1, 4, 0},
      {"moved beyond the step by the class's modification", start + 1, -1, 12},
  };
  for (const Case& c : cases) {
    ResearchClassTable[kNation][kClass].level = 1939;
    ResearchClassTable[kNation][kClass].progress = 12;
    ResearchClassTable[kNation][kClass].modification = c.modification;
    StockTable[kNation].pp = 100;
    WindowMode = 0;
    Items(start + 40, c.unitDate);
    UnitTypeTable[kUnit].nation = c.unitNation;
    Order();
    RunResearchPhase();
    EXPECT_EQ(ReportIndex, 0) << c.name;
    EXPECT_EQ(SelectionState.dialogUnitType, -1) << c.name;
    EXPECT_EQ(WindowMode, 0) << c.name;
    EXPECT_EQ(CityBuildingTable[kCity].kind, kCentreKind) << c.name;
  }
  // The nation's own type, moved into the step by the modification, is reported.
  ResearchClassTable[kNation][kClass].level = 1939;
  ResearchClassTable[kNation][kClass].progress = 12;
  ResearchClassTable[kNation][kClass].modification = -20;
  StockTable[kNation].pp = 100;
  Items(start + 40, start + 21);
  UnitTypeTable[kUnit].nation = kNation;
  Order();
  RunResearchPhase();
  EXPECT_EQ(ReportIndex, 444);
}

TEST_F(ResearchPhaseTest, TheReportBoxTellsTheMonthsTheCostAndTheClass) {
  PlayerNation = kNation;
  ResearchClassTable[kNation][kClass].level = 1940;
  ResearchClassTable[kNation][kClass].progress = 3;
  SelectionState.reportValueA = 4;
  SelectionState.reportValueB = 30;
  SelectionState.reportValueD = kClass;
  ReportIndex = 444;
  FormatResearchProgressText();
  Language = 1;
  ReportIndex = 0;
  FormatResearchProgressText();
  ASSERT_EQ(boxes.size(), 2u);
  EXPECT_EQ(boxes[0].text, "Research progress: 4 months to 3/1940 for 30 PP in Armour");
  EXPECT_EQ(boxes[0].image, 444);
  EXPECT_EQ(boxes[0].sound, 12);
  EXPECT_EQ(boxes[0].button, "OK");
  EXPECT_EQ(boxes[1].text, "Forschungs-Fortschritt: 4 Monate auf 3/1940 fuer 30 PP in Panzer");
  EXPECT_EQ(boxes[1].image, kInfoBoxPicture);

  // A click on the box goes to the information box, which closes it.
  WindowMode = kResearchReportWindowMode;
  ForwardInfoBoxClick(10, -5, kNation);
  EXPECT_EQ(WindowMode, kResearchReportWindowMode);
  ForwardInfoBoxClick(10, 20, kNation);
  EXPECT_EQ(WindowMode, 0);
}

TEST_F(ResearchPhaseTest, TheHostAnnouncesEachStep) {
  NetworkGame = NetworkHost = 1;
  Items(1939 * 12 + 13, 1939 * 12 + 14);
  RunResearchPhase();
  ASSERT_EQ(SentTypes(), std::vector<int32_t>{kRemoteResearch});
  const std::vector<float> expected = {kNation, kClass, float(Date() - (1939 * 12 + 12)), 30, 444, kUnit,
                                       kResearchReportWindowMode, 58, 0, 0};
  EXPECT_EQ(sent[0].values, expected);
}

TEST_F(ResearchPhaseTest, ANewBuildingTypeReplacesOnlyTheNationsResearchBuildingsOnTheMap) {
  MakeCity(7, 20, kNation, 2, 661);              // a factory, not replaced
  BuildingTypeTable[2].prodType = 2;
  MakeProvince(22, kNation);
  MakeCity(8, 22, kNation, kCentreKind, 662);
  CityBuildingTable[8].size = 0;                 // no building
  MakeProvince(23, 3);
  MakeCity(9, 23, 3, kCentreKind, 663);          // another nation's
  MakeProvince(24, kNation, 0);
  MakeCity(10, 24, kNation, kCentreKind, 664);   // a sea province
  MakeProvince(25, kNation);
  ProvinceTable[25].markerObject = 0;
  MakeCity(11, 25, kNation, kCentreKind, 665);   // off the map
  Scene().objects[700 + kCity].size = 60.0f;
  BuildingTypeTable[kNewKind].model = 6;
  UpgradeNationBuildings(kNation, kNewKind);
  EXPECT_EQ(CityBuildingTable[kCity].kind, kNewKind);
  EXPECT_FLOAT_EQ(Scene().objects[660].size, 2.0f);
  for (int32_t city : {7, 8, 9, 10, 11}) EXPECT_NE(CityBuildingTable[city].kind, kNewKind) << city;
  // A building type out of range changes nothing.
  CityBuildingTable[kCity].kind = kCentreKind;
  ReplaceCityBuilding(kCity, 10);
  UpdateProvinceCityObjects(160, kNewKind);
  EXPECT_EQ(CityBuildingTable[kCity].kind, kCentreKind);
}

}  // namespace
