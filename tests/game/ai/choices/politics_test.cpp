// The computer nations' politics: the leaning of neutrals and their joining
// a side, wars by plan, influence, and the hand-overs between allies.
#include "game/ai/politics.h"

#include <string>
#include <vector>

#include "choices_fixture.h"
#include "game/data/globals.h"
#include "game/data/orders.h"
#include "game/data/running_game.h"
#include "game/data/selection.h"
#include "game/flow/diplomacy.h"

namespace choicestest {
namespace {

namespace ai = game::ai;

// Checks the computer nations' politics by setting leanings, sides, funds and weights in the
// shared tables, running one politics function and reading the tables and orders back. A leaning
// below -100 leads to side 1 and one above 100 to side 2, unless the nation's tendency opposes it.
// A join interrupts the pass with an event window, so RunComputerPolitics is called again until
// ComputerPoliticsDone is 1. Services and map entries are replaced by recorders, which collect
// pictures, camera views and event texts instead of showing them.
class PoliticsTest : public ChoicesFixture {
 protected:
  void SetUp() override {
    ChoicesFixture::SetUp();
    game::flow::DiplomacyFactor = 50.0f;
    // -1 means that no event is pending, so a pass starts with the first nation instead of
    // resuming after a reported one.
    SelectionState.reportNation = -1;
    ComputerPoliticsDone = 0;
    WindowMode = 0;
    NetworkGame = NetworkHost = 0;
    CopyField(DataFolder, "Valtoria\\");
    // Only the nations a test names take part.
    for (int32_t n = 0; n < kNationCount; ++n) NationTable[n].playerControl = 1;
    game::ai::ChoiceServices services;
    // The recorders append to members that SetUp does not clear, so a test that calls SetUp again
    // keeps the earlier entries.
    services.loadPoliticsPicture = [this](const char* file, int32_t image) {
      pictures.push_back(std::string(file) + "#" + std::to_string(image));
    };
    services.formatPoliticsEventText = [this] { ++texts; };
    game::ai::SetChoiceServices(services);
    game::flow::MapEntries map;
    map.viewPositionFromAbove = [this](int32_t, float, float, float, float distance, float height) {
      // Distance and height are stored as one sum, so a test can check only their total.
      views.push_back(distance + height);
    };
    game::flow::SetMapEntries(map);
    game::flow::EngineEntries engine;
    engine.objectExists = [](int32_t object) { return object > 0; };
    game::flow::SetEngineEntries(engine);
  }
  int32_t PoliticsOrders(int32_t n) const {
    int32_t count = 0;
    // Rows stay in the table when unused; an order number above 0 marks one that holds an order.
    for (const PoliticsOrder& o : NationOrderTable[n].politics) count += o.orderNumber > 0;
    return count;
  }
  std::vector<std::string> pictures;
  std::vector<float> views;
  int texts = 0;
};

TEST_F(PoliticsTest, ALeaningAgainstItsTendencyTurnsBack) {
  struct Case {
    int32_t tendency;
    float status, expected;
  };
  const Case cases[] = {{-100, 150.0f, 90.0f}, {100, -150.0f, -90.0f}};
  for (const Case& c : cases) {
    // Starts each case from a fresh state, so the nation's leaning and the finished flag of the
    // first case cannot affect the second.
    SetUp();
    Computer(20);
    SideTable[20].tendency = c.tendency;
    SideTable[20].status = c.status;
    ai::RunComputerPolitics();
    // 150 would be enough to join, but the tendency points the other way: the leaning falls back
    // to 90 and the nation stays neutral. No window opens, so a single call finishes the pass.
    EXPECT_EQ(SideTable[20].status, c.expected);
    EXPECT_EQ(SideTable[20].member, 0);
    EXPECT_EQ(ComputerPoliticsDone, 1);
    EXPECT_EQ(WindowMode, 0);
  }
}

TEST_F(PoliticsTest, ALeaningMovesByTheDiplomacyStep) {
  Computer(20);
  SideTable[20].tendency = 0;
  SeedRandom(7);
  const int32_t a = RandomInteger(100);
  // Replays the draws in the order the pass makes them, then seeds again for the real run. With a
  // = 75 the first step is 0.05 * 50 = 2.5.
  const float first = 0.05f * static_cast<float>(a - 25);
  const int32_t b = RandomInteger(50);
  SeedRandom(7);
  ai::RunComputerPolitics();
  float expected = first;
  // The second draw pulls the leaning back toward 0: 2.5 with b = 20 becomes 1.5. The cast cuts
  // off the fraction, so a leaning between -1 and 1 counts as 0 and is left alone.
  if (0 < static_cast<int32_t>(expected)) expected -= static_cast<float>(b) * 0.05f;
  else if (static_cast<int32_t>(expected) < 0) expected += static_cast<float>(b) * 0.05f;
  EXPECT_FLOAT_EQ(SideTable[20].status, expected);
}

TEST_F(PoliticsTest, AJoinOpensTheEventAndTheNextPassResumesAfterIt) {
  Computer(12);
  Computer(25);
  NationTable[3].playerControl = 1;  // the Allied major in the game
  SideTable[12].status = 150.0f;
  // Both nations are ready to join, which shows that a pass stops at the first event and leaves
  // the other for the next call.
  SideTable[25].status = 150.0f;
  Province(40, unittest::kLand, 12);
  ProvinceCityTable[40][0] = 9;
  CityTable[9].province = 40;
  CityTable[9].control = 12;
  CityTable[9].badgeObject = 5009;
  ai::RunComputerPolitics();
  EXPECT_EQ(SideTable[12].member, 2);
  EXPECT_EQ(SideTable[12].status, 100.0f);
  EXPECT_EQ(SideTable[25].member, 0);  // not reached yet
  EXPECT_EQ(WindowMode, ai::kPoliticsEventWindowMode);
  EXPECT_EQ(SelectionState.reportNation, 12);
  EXPECT_EQ(SelectionState.selectedNation, 3);  // the taking major
  EXPECT_EQ(SelectionState.selectedProvince, -1);
  EXPECT_EQ(SelectionState.dialogCity, 2);
  EXPECT_EQ(SelectionState.reportKind, 1);
  EXPECT_EQ(PlayerNation, 12);
  // The pass is unfinished while an event is open. The nation just reported, 12, tells the next
  // call where to go on.
  EXPECT_EQ(ComputerPoliticsDone, 0);
  // The data folder already ends in a backslash and the picture path adds another, hence the
  // doubled separator.
  EXPECT_EQ(pictures, std::vector<std::string>{"Valtoria\\\\menues\\infobox\\Politics\\politics3.jpg#100"});
  EXPECT_EQ(views, std::vector<float>{1000.0f});
  EXPECT_EQ(texts, 1);

  ai::RunComputerPolitics();
  EXPECT_EQ(SideTable[25].member, 2);
  EXPECT_EQ(SelectionState.reportNation, 25);
  EXPECT_EQ(ComputerPoliticsDone, 0);
  // No nation is left after 25, so the third call opens nothing and only marks the pass as done.
  ai::RunComputerPolitics();
  EXPECT_EQ(ComputerPoliticsDone, 1);
  EXPECT_EQ(texts, 2);
}

TEST_F(PoliticsTest, TheGermanPictureOfNationsOneAndThree) {
  Computer(1);
  Language = 1;
  SideTable[1].status = -150.0f;
  ai::RunComputerPolitics();
  EXPECT_EQ(SideTable[1].member, 1);
  // An assertion that ends the test here, since the next line reads the first element.
  ASSERT_EQ(pictures.size(), 1u);
  EXPECT_NE(pictures[0].find("politics0.JPG#100"), std::string::npos);
}

TEST_F(PoliticsTest, ANationWithoutASideDeclaresNoWar) {
  Computer(0);
  StockTable[0].pp = 100000;
  StockTable[3].pp = 100000;
  SideTable[3].tendency = 100;
  SideTable[0].tendency = -100;
  // Money, opposed tendencies and a high weight all favour a war, so the missing side is what
  // stops it. The budget comes back whole.
  AINationWeightTable[0][3][0] = 1000;
  SeedRandom(3);
  // Notes the first value after seed 3. Getting the same value after the call proves that the
  // generator was not advanced.
  const int32_t next = RandomInteger(32767);
  SeedRandom(3);
  EXPECT_EQ(ai::DeclareWarByPlan(0, 0, 5000), 5000);
  EXPECT_EQ(PoliticsOrders(0), 0);
  EXPECT_EQ(RandomInteger(32767), next);  // not even a draw
}

TEST_F(PoliticsTest, AWeightOfZeroIsNeverDrawn) {
  Computer(0);
  SideTable[0].member = 1;
  SideTable[0].tendency = -100;
  for (int32_t n : {1, 3}) {
    SideTable[n].tendency = 100;
    StockTable[n].pp = 100000;
  }
  StockTable[0].pp = 100000;
  AINationWeightTable[0][1][0] = 0;
  AINationWeightTable[0][3][0] = 999;
  int32_t wars = 0;
  for (int32_t seed = 1; seed <= 200; ++seed) {
    // Clears the orders of the previous seed, which would otherwise be counted again.
    ResetNationOrders(0);
    SeedRandom(seed);
    ai::DeclareWarByPlan(0, 0, 100000);
    for (const PoliticsOrder& o : NationOrderTable[0].politics)
      if (o.orderNumber > 0) {
        EXPECT_EQ(o.targetNation, 3);
        EXPECT_EQ(o.diplomacyKind, 2);
        ++wars;
      }
  }
  // Ensures that the checks inside the loop really ran: without a war they would pass unseen.
  EXPECT_GT(wars, 20);

  // A sum of 0 declares no war.
  AINationWeightTable[0][3][0] = 0;
  for (int32_t seed = 1; seed <= 50; ++seed) {
    ResetNationOrders(0);
    SeedRandom(seed);
    ai::DeclareWarByPlan(0, 0, 100000);
    EXPECT_EQ(PoliticsOrders(0), 0);
  }
}

TEST_F(PoliticsTest, OnTheWorldMapAWarNeedsAReason) {
  ScenarioTable[0].mapScale = 2;
  Computer(0);
  SideTable[0].member = 1;
  SideTable[0].tendency = -100;
  SideTable[3].tendency = 100;
  StockTable[0].pp = StockTable[3].pp = 100000;
  AINationWeightTable[0][3][0] = 1000;
  auto wars = [&] {
    int32_t count = 0;
    // Both counts use the same hundred seeds, so the land border added between them is the only
    // difference.
    for (int32_t seed = 1; seed <= 100; ++seed) {
      ResetNationOrders(0);
      SeedRandom(seed);
      ai::DeclareWarByPlan(0, 0, 100000);
      count += PoliticsOrders(0);
    }
    return count;
  };
  EXPECT_EQ(wars(), 0);
  Province(50, unittest::kLand, 0);
  Province(51, unittest::kLand, 3);
  Link(50, 51, kPathLand);
  EXPECT_GT(wars(), 0);
}

TEST_F(PoliticsTest, RankNationsOrdersByTheDraws) {
  Computer(0);
  NationTable[7].playerControl = -1;  // out of the game
  ai::RankNations(0, 0, 1);
  // All weights 0: every draw is 0, so the nations in the game in index order.
  std::vector<int32_t> listed;
  for (int32_t x : ai::NationRankList)
    if (x >= 0) listed.push_back(x);
  // Forty nations less number 7 leaves 39. The ranking nation is listed too, so entries 0 to 6
  // match their index and entry 7 is already nation 8.
  EXPECT_EQ(listed.size(), 39u);
  EXPECT_EQ(listed[6], 6);
  EXPECT_EQ(listed[7], 8);
  EXPECT_EQ(ai::NationRankList[39], -1);

  AINationWeightTable[0][30][1] = 30000;
  AINationWeightTable[0][31][1] = 30000;
  SeedRandom(5);
  ai::RankNations(0, 0, 0);
  // Two nations share the only weights above 0, so they take the first two places, but the draws
  // decide their order.
  EXPECT_TRUE(ai::NationRankList[0] == 30 || ai::NationRankList[0] == 31);
  EXPECT_TRUE(ai::NationRankList[1] == 30 || ai::NationRankList[1] == 31);
}

TEST_F(PoliticsTest, InfluenceIsBoughtWithNeutralsWhileTheBudgetLasts) {
  Computer(0);
  Computer(20);
  StockTable[0].pp = 100000;
  AINationWeightTable[0][20][1] = 100;  // certain
  SelectionState.reportValueC = 77;
  ai::BuyInfluenceWithNeutrals(0, 0, 100000);
  // Bought at once: paid, and the leaning moved toward the buyer's side.
  EXPECT_LT(StockTable[0].pp, 100000);
  EXPECT_NE(SideTable[20].status, 0.0f);
  // The purchase must leave the report value as it was, even though it is carried out at once and
  // not written as an order.
  EXPECT_EQ(SelectionState.reportValueC, 77);
  EXPECT_EQ(PoliticsOrders(0), 0);
  // No budget: nothing at all.
  const float status = SideTable[20].status;
  const int32_t pp = StockTable[0].pp;
  ai::BuyInfluenceWithNeutrals(0, 0, 0);
  EXPECT_EQ(SideTable[20].status, status);
  EXPECT_EQ(StockTable[0].pp, pp);
}

TEST_F(PoliticsTest, ComputerDiplomacyNeedsAWeightSet) {
  Computer(0);
  NationAdminTable[0].weightSet = 100;
  SeedRandom(9);
  const int32_t next = RandomInteger(32767);
  SeedRandom(9);
  ai::ComputerDiplomacy(0);
  // With weight set 100 the function returns before its first draw, so the generator still gives
  // the value noted above.
  EXPECT_EQ(RandomInteger(32767), next);
}

TEST_F(PoliticsTest, UnitsInSovietProvincesGoToTheSoviets) {
  constexpr int32_t kInfantry = 1;
  MakeType(kInfantry, 1, 1);
  Province(60, unittest::kLand, 5);
  SideTable[3].member = SideTable[4].member = SideTable[5].member = 2;
  UnitSlot& british = Stack(60, 0, 0, 3, kInfantry, 2);
  UnitSlot& french = Stack(60, 0, 1, 4, kInfantry, 1);
  // The province belongs to nation 5. Stacks of nations 3 and 4, on the same side as 5, change
  // hands, while this one is on no side and keeps its nation.
  UnitSlot& german = Stack(60, 0, 2, 0, kInfantry, 1);
  ai::HandOverUnitsInSovietProvinces(0);
  EXPECT_EQ(british.nation, 5);
  EXPECT_EQ(french.nation, 5);
  EXPECT_EQ(german.nation, 0);
}

TEST_F(PoliticsTest, AnAllysProvinceGoesBackToIt) {
  constexpr int32_t kInfantry = 1;
  MakeType(kInfantry, 1, 1);
  Province(61, unittest::kLand, 0);
  // Nation 0 controls the province but its nationality is 2. The two are allied on the same side,
  // and a stack of nation 2 stands there to receive it.
  ProvinceTable[61].nationality = 2;
  SideTable[0].member = SideTable[2].member = 1;
  Ally(0, 2);
  ProvinceCityTable[61][0] = 11;
  CityTable[11].province = 61;
  CityTable[11].control = 0;
  CityTable[11].badgeObject = 5011;
  Stack(61, 0, 0, 2, kInfantry, 1);
  ai::ReturnAlliedProvinces(0);
  EXPECT_EQ(ProvinceTable[61].control, 2);
}

TEST_F(PoliticsTest, PoliticsNoOp) { EXPECT_EQ(ai::PoliticsNoOp(), 0); }

}  // namespace
}  // namespace choicestest
