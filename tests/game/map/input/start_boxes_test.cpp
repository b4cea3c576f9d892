// The start boxes of the order phases.
#include "engine/commands/image.h"
#include "tests/game/map/input/input_fixture.h"

using namespace game::data;
using namespace game::map;

namespace inputtest {
namespace {

// Each test opens a box by setting WindowMode and clicks through the dispatcher, then reads the
// globals the box should have changed. SetUp puts those globals back to known values because they
// outlive a single test.
class StartBoxTest : public InputTest {
 protected:
  void SetUp() override {
    InputTest::SetUp();
    OrderWindowFlag = 0;
    PhaseCode = 0;
    PlayerNation = TurnNation = 1;
    // Images 100 to 149 and 64 to 66 must be gone before a test starts, otherwise the ImageExists
    // checks could be answered by pictures an earlier test left behind.
    for (int32_t n = 100; n <= 149; ++n)
      if (ImageExists(n)) DeleteImage(n);
    for (int32_t n : {64, 65, 66})
      if (ImageExists(n)) DeleteImage(n);
  }
  // The box of `mode` is open; its button is clicked through the dispatcher.
  void ClickButton(int32_t mode) {
    // The mode has to be set before the click, since the same screen point means something
    // different for each box. The point lies 200 right of and 360 below the box origin.
    WindowMode = mode;
    DispatchMapClick(BoxOrigin[0] + 200, BoxOrigin[1] + 360, 1);
  }
};

// Modes 6 and 8 are left out because those boxes accept a click away from the button, as a later
// test shows.
TEST_F(StartBoxTest, OnlyTheButtonStartsThePhase) {
  for (int32_t mode : {1, 2, 3, 4, 5, 7, 9, 10}) {
    WindowMode = mode;
    PhaseCode = 0;
    // The four points lie 76 pixels left and right of the point ClickButton uses, and 16 above and
    // below it. The button must therefore reach less far than that on each side.
    for (auto [dx, dy] : {std::pair{124, 360}, std::pair{276, 360}, std::pair{200, 344}, std::pair{200, 376}})
      DispatchMapClick(BoxOrigin[0] + dx, BoxOrigin[1] + dy, 1);
    EXPECT_EQ(WindowMode, mode);
    EXPECT_EQ(PhaseCode, 0);
  }
}

TEST_F(StartBoxTest, PhasesStartedByTheirBoxes) {
  struct Case {
    int32_t mode;
    int32_t phase;
    uint8_t mapInput;
  };
  // Mode 3 is missing because the support box keeps the PhaseCode it finds, and 6 and 8 because
  // they only lead to the next box. Mode 1 is the one case that leaves OrderWindowFlag at 0.
  const Case cases[] = {{1, 1, 0}, {2, 1, 1}, {4, 7, 1}, {5, 8, 1}, {7, 10, 1}, {9, 12, 1}, {10, 13, 1}};
  for (const Case& c : cases) {
    PhaseCode = 0;
    OrderWindowFlag = 0;
    // Starting from -1 shows that the box itself selects the player's nation, 1. Mode 1 is exempt
    // from that check below.
    SelectionState.selectedNation = -1;
    // Image 101 represents the 100 to 149 range that SetUp clears; starting a phase must delete
    // it.
    LoadImage("media\\images\\NotAllowed.BMP", 101);
    ClickButton(c.mode);
    EXPECT_EQ(PhaseCode, c.phase) << c.mode;
    EXPECT_EQ(WindowMode, 0) << c.mode;
    EXPECT_EQ(OrderWindowFlag, c.mapInput) << c.mode;
    EXPECT_FALSE(ImageExists(101)) << c.mode;
    if (c.mode != 1) { EXPECT_EQ(SelectionState.selectedNation, 1) << c.mode; }
  }
  // SetUp deleted these three, so finding them now proves that the boxes clicked in the loop
  // loaded them.
  EXPECT_TRUE(ImageExists(64));
  EXPECT_TRUE(ImageExists(65));
  EXPECT_TRUE(ImageExists(66));
}

// While clients are missing, the click asks once and changes nothing, so the box stays open and
// can be clicked again.
TEST_F(StartBoxTest, TurnStartOnAHostWaitsForTheClients) {
  NetworkGame = NetworkHost = 1;
  clientsReady = 0;
  ClickButton(1);
  EXPECT_EQ(WindowMode, 1);
  EXPECT_EQ(PhaseCode, 0);
  EXPECT_EQ(Calls("allClientsReady").size(), 1u);
}

TEST_F(StartBoxTest, HostAnnouncesTheComputerOffensives) {
  NetworkGame = NetworkHost = 1;
  for (int32_t n = 0; n < kMajorCount; ++n) {
    // Nation 1 is the one human and nations 0 to 4 are in the scenario. Of the three nations given
    // an offensive below, only 3 is both in the scenario and computer-controlled.
    NationTable[n].playerControl = n == 1 ? 1 : 0;
    PlayableNationTable[0][n] = n < 5 ? 1 : 0;
  }
  NationOrderTable[3].offensives[0].orderNumber = 1;
  NationOrderTable[6].offensives[0].orderNumber = 1;  // not in the scenario
  NationOrderTable[1].offensives[0].orderNumber = 1;  // a human's
  std::vector<int32_t> senders;
  MapInputServices s = InputServices();
  // Recording PlayerNation at the moment of sending shows that the host takes on nation 3 while
  // announcing. The later check for 1 shows that it is put back.
  s.sendOffensiveOrder = [&](int32_t, int32_t) { senders.push_back(PlayerNation); };
  SetMapInputServices(s);
  ClickButton(1);
  // The single order goes out three times, matched by three rendered frames and three network
  // ticks, all within one sending run that is switched on and then off.
  EXPECT_EQ(senders, (std::vector<int32_t>{3, 3, 3}));
  EXPECT_EQ(Calls("renderFrame").size(), 3u);
  EXPECT_EQ(Calls("runNetTick").size(), 3u);
  EXPECT_EQ(Calls("markSendingRun"), (std::vector<Call>{{"markSendingRun", {1}}, {"markSendingRun", {0}}}));
  EXPECT_EQ(PlayerNation, 1);
  // Without a network nothing is announced, and the nation giving orders stays.
  calls.clear();
  senders.clear();
  NetworkGame = NetworkHost = 0;
  // TurnNation is still 1, so a PlayerNation of 2 would reveal any reset to the nation whose turn
  // it is.
  PlayerNation = 2;
  ClickButton(1);
  EXPECT_TRUE(senders.empty());
  EXPECT_EQ(PlayerNation, 2);
}

// The offensive box creates marker object 23 but keeps it hidden, as no target is chosen yet; the
// support box shows it over the ally's target.
TEST_F(StartBoxTest, OffensiveBoxMakesTheHiddenTargetMarker) {
  ClickButton(2);
  EXPECT_TRUE(ObjectExist(23));
  EXPECT_FALSE(ObjectVisible(23));
  EXPECT_EQ(PhaseCode, 1);
}

TEST_F(StartBoxTest, SupportBoxShowsTheAllysTarget) {
  PhaseCode = 4;
  // A leftover index of 2 must return to 0, because the target is read from the ally's first
  // offensive.
  OffensiveIndex = 2;
  SelectionState.selectedNation = 2;
  NationOrderTable[2].offensives[0] = {7, 50, 5};
  ProvinceTable[7].markerObject = 8878;
  MakeObjectCube(8878, 5.0f);
  // The marker takes x and z from the province's object and stands 100 higher: (300, 0, 400) gives
  // (300, 100, 400).
  PositionObject(8878, 300.0f, 0.0f, 400.0f);
  ClickButton(3);
  EXPECT_EQ(PhaseCode, 4);
  EXPECT_EQ(OffensiveIndex, 0);
  EXPECT_EQ(SelectionState.selectedProvince, 7);
  EXPECT_EQ(SelectionState.selectedNation, 2);
  EXPECT_TRUE(ObjectVisible(23));
  EXPECT_FLOAT_EQ(ObjectPositionX(23), 300.0f);
  EXPECT_FLOAT_EQ(ObjectPositionY(23), 100.0f);
  EXPECT_FLOAT_EQ(ObjectPositionZ(23), 400.0f);
  EXPECT_EQ(Calls("markUnitsInReach"), (std::vector<Call>{{"markUnitsInReach", {7, 1, 0, 0, 1, 1}}}));
  EXPECT_EQ(WindowMode, 0);
  EXPECT_EQ(OrderWindowFlag, 1);
}

// With no order from the ally there is no target, so the province becomes -1 and no units are
// marked, yet the box must still close and let map input begin.
TEST_F(StartBoxTest, SupportBoxWithoutAnOffensiveStillStartsThePhase) {
  PhaseCode = 2;
  SelectionState.selectedNation = 2;
  ClickButton(3);
  EXPECT_EQ(SelectionState.selectedProvince, -1);
  EXPECT_TRUE(Calls("markUnitsInReach").empty());
  EXPECT_FALSE(ObjectVisible(23));
  EXPECT_EQ(PhaseCode, 2);
  EXPECT_EQ(WindowMode, 0);
  EXPECT_EQ(OrderWindowFlag, 1);
}

TEST_F(StartBoxTest, AirAndSeaPhaseDimsLandUnits) {
  // Category codes: 3-12, 15 and 16 take part; land units, transport planes,
  // persons, headquarters and cavalry do not.
  const int32_t codes[] = {0, 1, 2, 3, 4, 5, 12, 13, 14, 15, 16, 17};
  int32_t k = 0;
  for (int32_t code : codes) {
    UnitTypeTable[k].categoryCode = code;
    // The unit type is the table row k, not the category code. Code 12, for example, sits in row
    // 6. The two agree for the first rows, so type 3 below has code 3 and type 1 has code 1.
    Stack(40, 0, k, 1, 2, 2, 1000 + 10 * k).unitType = k;
    ++k;
  }
  // An own fighter that already moved, one not ready, and a foreign tank.
  Stack(41, 0, 0, 1, 2, 0, 1200).unitType = 3;
  Stack(41, 0, 1, 1, 2, 2, 1210).unitType = 3;
  UnitSlotTable[41][0][1].freeForOrders = 0;
  Stack(41, 1, 0, 2, 2, 2, 1220).unitType = 1;
  ClickButton(4);
  EXPECT_EQ(PhaseCode, 7);
  for (int32_t i = 0; i < k; ++i) {
    const bool takesPart = (codes[i] >= 3 && codes[i] <= 12) || codes[i] == 15 || codes[i] == 16;
    EXPECT_EQ(UnitSlotTable[40][0][i].active, takesPart ? 1 : 0) << codes[i];
    EXPECT_EQ(UnitSlotTable[40][0][i].freeForOrders, takesPart ? 1 : 0) << codes[i];
  }
  EXPECT_EQ(UnitSlotTable[41][0][0].active, 0);
  EXPECT_EQ(UnitSlotTable[41][0][1].active, 0);
  // The foreign tank is a land unit but stays active, since dimming applies to the player's own
  // units.
  EXPECT_EQ(UnitSlotTable[41][1][0].active, 1);
  EXPECT_TRUE(ObjectExist(23));
}

// The sixth Stack argument separates the two own stacks: 0 is dimmed and 1 stays active. The
// foreign stack also has 0 but is left alone.
TEST_F(StartBoxTest, MovementPhaseDimsStacksThatCannotMove) {
  Stack(40, 0, 0, 1, 3, 0, 1000);
  Stack(40, 0, 1, 1, 3, 1, 1010);
  Stack(40, 1, 0, 2, 3, 0, 1020);
  ClickButton(5);
  EXPECT_EQ(PhaseCode, 8);
  EXPECT_EQ(UnitSlotTable[40][0][0].active, 0);
  EXPECT_EQ(UnitSlotTable[40][0][1].active, 1);
  EXPECT_EQ(UnitSlotTable[40][1][0].active, 1);
}

// Modes 6 and 8 step to the next box on a click at (1, 1), without the button being hit.
TEST_F(StartBoxTest, GoodsAndConstructionBoxesOnlyMoveOn) {
  WindowMode = 6;
  DispatchMapClick(1, 1, 1);
  EXPECT_EQ(WindowMode, 7);
  WindowMode = 8;
  DispatchMapClick(1, 1, 1);
  EXPECT_EQ(WindowMode, 9);
}

TEST_F(StartBoxTest, PoliticsPhaseSetsTheBudget) {
  StockTable[1].pp = 333;
  SelectionState.selectedProvince = 5;
  SelectionState.dialogBuilding = 4;
  SelectionState.dialogAmount = 3;
  ClickButton(7);
  // The budget is a fifth of the stock with the fraction dropped: 333 / 5 = 66.6, stored as 66.
  EXPECT_EQ(SelectionState.reportValueC, 66);
  EXPECT_EQ(SelectionState.selectedProvince, -1);
  EXPECT_EQ(SelectionState.dialogBuilding, -1);
  EXPECT_EQ(SelectionState.dialogAmount, 0);
}

// Values left over from an earlier dialog must not carry into the research choice.
TEST_F(StartBoxTest, ResearchPhaseClearsTheChoice) {
  SelectionState.selectedProvince = 5;
  SelectionState.dialogAmount = 3;
  ClickButton(9);
  EXPECT_EQ(SelectionState.selectedProvince, -1);
  EXPECT_EQ(SelectionState.dialogAmount, 0);
}

}  // namespace
}  // namespace inputtest
