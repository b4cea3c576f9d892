// The politics phase: the hand-over to nation 5, the politics orders, the
// report box and the free war of a new member.
#include <gtest/gtest.h>

#include "engine/commands/image.h"
#include "engine/commands/sound.h"
#include "game/data/globals.h"
#include "game/flow/diplomacy.h"
#include "game/flow/politics_phase.h"
#include "tests/game/data/data_test_support.h"
#include "turn_phases_fixture.h"

namespace {

using namespace phasetest;

// These are indices into UnitTypeTable, not category codes. SetUp gives them the codes 0, 6 and 3.
constexpr int32_t kPoliticsTank = 1;
constexpr int32_t kShip = 2;
constexpr int32_t kFighter = 3;

// Each test puts stacks or politics orders into the tables and calls RunPoliticsPhase. One call
// carries out at most one recorded order, and PhaseCode stays 56 until a call finds nothing left
// and sets 57. A report that concerns the player opens a box, which FormatPoliticsEventText fills
// and HandlePoliticsBoxClick closes.
class PoliticsPhaseTest : public PhaseFixture {
 protected:
  void SetUp() override {
    PhaseFixture::SetUp();
    UseGameFolders();
    const char* names[] = {"Axisland", "Allia", "Brit", "Usa", "Russ", "Fiveland", "Sixland", "Sevenland"};
    const char* german[] = {"Achsland", "Allien", "Britt", "Usa", "Russ", "Fuenfland", "Sechsland", "Siebenland"};
    for (int32_t n = 0; n < 8; ++n) {
      std::strcpy(NationTable[n].empireNameEngl, names[n]);
      std::strcpy(NationTable[n].empireName, german[n]);
    }
    // The category code decides whether a stack can be handed over: the tests expect codes 0 and 3
    // to pass to nation 5 and code 6 to stay.
    const struct {
      int32_t type, code;
      const char* english;
      const char* german;
    } types[] = {{kPoliticsTank, 0, "Tank", "Panzer"}, {kShip, 6, "Cruiser", "Kreuzer"}, {kFighter, 3, "Fighter", "Jaeger"}};
    for (const auto& t : types) {
      UnitTypeTable[t.type].categoryCode = t.code;
      UnitTypeTable[t.type].CostsPP = 10;
      std::strcpy(UnitTypeTable[t.type].nameEngl, t.english);
      std::strcpy(UnitTypeTable[t.type].name, t.german);
    }
    // Nations 1, 3 and 5 are Allies, 0 and 7 the Axis.
    for (int32_t n : {1, 3, 5}) {
      // Member 2 is the Allies and 1 the Axis. Nations in neither list, such as 6, keep what the
      // base fixture gave them.
      SideTable[n].member = 2;
      SideTable[n].tendency = 100;
    }
    for (int32_t n : {0, 7}) {
      SideTable[n].member = 1;
      SideTable[n].tendency = -100;
    }
    // All majors start with the same stock, so a test can read a cost or a refund as the
    // difference from 5000.
    for (int32_t n = 0; n < kMajorCount; ++n) StockTable[n].pp = 5000;
    TurnNation = PlayerNation = 9;  // a computer nation that no order concerns
    // The politics phase is 56, and a finished phase shows as 57.
    PhaseCode = 56;
  }
  void TearDown() override {
    // A test may end with the report still open and the speech loaded. Left there, the sound would
    // make SoundExists true at the start of the next test.
    if (SoundExists(kWarSpeechSound)) DeleteSound(kWarSpeechSound);
    PhaseFixture::TearDown();
  }

  // Returns the live table entry, not a copy. A nonzero orderNumber marks the record as in use,
  // and the phase sets it back to 0 when it is done with it. Other fields are left alone, so a
  // test sets those its order needs.
  static PoliticsOrder& Record(int32_t nation, int32_t index = 0) {
    PoliticsOrder& o = NationOrderTable[nation].politics[index];
    o.orderNumber = 1 + index;
    return o;
  }
  static void MakeHuman(int32_t nation) {
    NationTable[nation].playerControl = 1;
    TurnNation = PlayerNation = nation;
  }
};

// A stack passes to nation 5 only if it stands on side 0 of a province nation 5 holds, belongs to
// an ally and is not a ship. Each stack that stays breaks just one of these conditions. Both
// transfers happen in one call because neither opens a box.
TEST_F(PoliticsPhaseTest, AlliedLandAndAirUnitsInNationFivesProvincesPassToIt) {
  MakeProvince(30, 5);
  MakeStack(30, 0, 0, 3, kPoliticsTank, 2);
  MakeStack(30, 0, 1, 3, kShip, 1);     // a ship stays with its nation
  MakeStack(30, 0, 2, 7, kPoliticsTank, 1);     // an enemy's stays
  MakeStack(30, 0, 3, 1, kFighter, 4);
  MakeStack(30, 1, 0, 3, kPoliticsTank, 1);     // an attacker's side is not handed over
  MakeProvince(31, 1);
  MakeStack(31, 0, 0, 3, kPoliticsTank, 1);     // not a province of nation 5
  RunPoliticsPhase();
  EXPECT_EQ(UnitSlotTable[30][0][0].nation, 5);
  EXPECT_EQ(UnitSlotTable[30][0][0].numbers, 2);
  EXPECT_EQ(UnitSlotTable[30][0][1].nation, 3);
  EXPECT_EQ(UnitSlotTable[30][0][2].nation, 7);
  EXPECT_EQ(UnitSlotTable[30][0][3].nation, 5);
  EXPECT_EQ(UnitSlotTable[30][1][0].nation, 3);
  EXPECT_EQ(UnitSlotTable[31][0][0].nation, 3);
  // Nobody at this machine is concerned: no box, and the phase ends in the same call.
  EXPECT_EQ(WindowMode, 0);
  EXPECT_EQ(PhaseCode, 57);
  EXPECT_EQ(titles, 1);
}

// The player's own stack opens a box and ends the call at once, so nation 1's stack in the next
// slot still has its old owner. The second call takes that one, and as it does not concern the
// player, it goes on to phase 57 without waiting.
TEST_F(PoliticsPhaseTest, AHandOverThatConcernsThePlayerShowsItsReportAndWaits) {
  MakeHuman(3);
  MakeProvince(30, 5);
  MakeStack(30, 0, 0, 3, kPoliticsTank, 2);
  MakeStack(30, 0, 1, 1, kPoliticsTank, 1);
  // The report text also reads selectedProvince, so an old value must not turn this unit transfer
  // into a province transfer.
  SelectionState.selectedProvince = 44;  // left over from an earlier report
  RunPoliticsPhase();
  EXPECT_EQ(WindowMode, kPoliticsReportWindowMode);
  // The flag is 0 while the box waits for the player and becomes 1 once a click has closed it.
  EXPECT_EQ(OrderWindowFlag, 0);
  EXPECT_EQ(PlayerNation, 3);
  EXPECT_EQ(ReportIndex, kReportImage);
  EXPECT_TRUE(ImageExists(kReportImage));
  EXPECT_EQ(PhaseCode, 56);
  EXPECT_EQ(UnitSlotTable[30][0][1].nation, 1) << "the call ends with the report";
  FormatPoliticsEventText();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].text, "Unit transfer: 2 x Tank from Usa to Fiveland");
  EXPECT_EQ(boxes[0].image, kReportImage);
  EXPECT_EQ(boxes[0].sound, 12);
  EXPECT_EQ(boxes[0].button, "OK");
  // Closed: the next call hands over the other stack without a box.
  HandlePoliticsBoxClick(10, 10, 3);
  EXPECT_EQ(OrderWindowFlag, 1);
  RunPoliticsPhase();
  EXPECT_EQ(UnitSlotTable[30][0][1].nation, 5);
  EXPECT_EQ(PhaseCode, 57);
}

// Orders are taken by nation first and then by index, so nation 1's record at index 4 comes before
// nation 3's at index 0. Two orders need two calls, and a third call finds nothing and ends the
// phase.
TEST_F(PoliticsPhaseTest, UnitAndProvinceTransferOrdersAreCarriedOutOnePerCall) {
  NetworkGame = NetworkHost = 1;
  MakeProvince(31, 1);
  MakeStack(31, 0, 0, 3, kPoliticsTank, 3);
  PoliticsOrder& units = Record(3, 0);
  units.unitProvince = 31;
  units.unitSide = 0;
  units.unitSlot = 0;
  // One of three units is given away, so the stack splits: two stay in slot 0 and one goes to the
  // free slot 1 under nation 1, the holder of the province.
  units.unitCount = 1;
  // A conquered province of nation 6 held by nation 1, with nation 3's army in it.
  MakeProvince(32, 1);
  // Held by 1 but of nationality 6, the province counts as conquered. The order names no receiver;
  // the province goes to nation 3, whose army stands in it.
  ProvinceTable[32].nationality = 6;
  MakeCity(12, 32, 1, 0);
  MakeStack(32, 0, 0, 3, kPoliticsTank, 2);
  Record(1, 4).transferProvince = 32;

  RunPoliticsPhase();  // nation 1's record first
  EXPECT_EQ(ProvinceTable[32].control, 3);
  EXPECT_EQ(CityTable[12].control, 3);
  // A finished province order loses both its number and its province, where -1 means none. A
  // finished unit order has its count set to 0.
  EXPECT_EQ(NationOrderTable[1].politics[4].transferProvince, -1);
  EXPECT_EQ(NationOrderTable[1].politics[4].orderNumber, 0);
  EXPECT_EQ(PlayerNation, TurnNation);
  RunPoliticsPhase();
  EXPECT_EQ(UnitSlotTable[31][0][0].numbers, 2);
  EXPECT_EQ(UnitSlotTable[31][0][1].numbers, 1);
  EXPECT_EQ(UnitSlotTable[31][0][1].nation, 1);
  EXPECT_EQ(NationOrderTable[3].politics[0].unitCount, 0);
  EXPECT_EQ(PhaseCode, 56);
  RunPoliticsPhase();
  EXPECT_EQ(PhaseCode, 57);
  EXPECT_EQ(WindowMode, 0) << "computer nations' transfers show no box";
  // As the host of a network game, this machine reports each transfer in the order it was carried
  // out.
  ASSERT_EQ(SentTypes(), (std::vector<int32_t>{kRemoteProvinceTransfer, kRemoteUnitTransfer}));
  // A message always has ten values here, with the unused ones at the end set to zero.
  EXPECT_EQ(sent[0].values, (std::vector<float>{32, 12, 56, 0, 0, 0, 0, 0, 0, 0}));
  EXPECT_EQ(sent[1].values, (std::vector<float>{31, 0, 0, 3, 1, 56, 0, 0, 0, 0}));
}

// Skipped means used up without effect: the holder does not change, yet the record is cleared, so
// the following call can end the phase instead of meeting the same order again.
TEST_F(PoliticsPhaseTest, AProvinceTransferOfAProvinceNoLongerHeldOrWithoutACityIsSkipped) {
  struct Case {
    const char* name;
    bool city;
    int32_t holder;
  };
  for (const Case& c : {Case{"cityless", false, 1}, Case{"taken by another nation", true, 7}}) {
    // Filling the bytes with 0xFF makes each entry -1, which empties the city lists. Without it a
    // city from an earlier setup could stay listed in province 32.
    std::memset(ProvinceCityTable, -1, sizeof ProvinceCityTable);
    MakeProvince(32, c.holder);
    ProvinceTable[32].nationality = 6;
    if (c.city) MakeCity(12, 32, 1, 0);  // the city still names nation 1
    MakeStack(32, 0, 0, 3, kPoliticsTank, 2);
    Record(1).transferProvince = 32;
    // The previous case left the phase at 57, so it has to be set back.
    PhaseCode = 56;
    RunPoliticsPhase();
    EXPECT_EQ(ProvinceTable[32].control, c.holder) << c.name;
    EXPECT_EQ(NationOrderTable[1].politics[0].orderNumber, 0) << c.name;
    RunPoliticsPhase();
    EXPECT_EQ(PhaseCode, 57) << c.name;
  }
}

// Each of the five records has one bad index: a province, a side, a province to transfer, and a
// target nation too high and one below zero. They must be dropped before any table is read or any
// cost is paid.
TEST_F(PoliticsPhaseTest, RecordsWithIndicesOutOfRangeDoNothing) {
  PoliticsOrder& a = Record(2, 0);
  a.unitProvince = 160;
  a.unitCount = 1;
  a.unitSide = 0;
  a.unitSlot = 0;
  PoliticsOrder& b = Record(2, 1);
  b.unitProvince = 3;
  b.unitSide = 2;
  b.unitCount = 1;
  b.unitSlot = 0;
  Record(2, 2).transferProvince = 500;
  PoliticsOrder& d = Record(2, 3);
  d.diplomacyKind = 2;
  d.targetNation = 40;
  PoliticsOrder& e = Record(2, 4);
  e.diplomacyKind = 1;
  e.strength = 1;
  e.targetNation = -3;
  // A bad record still takes up a call. Five calls leave the phase at 56, and the sixth ends it.
  for (int i = 0; i < 5; ++i) RunPoliticsPhase();
  EXPECT_EQ(PhaseCode, 56);
  RunPoliticsPhase();
  EXPECT_EQ(PhaseCode, 57);
  EXPECT_EQ(StockTable[2].pp, 5000);
  for (const PoliticsOrder& o : NationOrderTable[2].politics) EXPECT_EQ(o.orderNumber, 0);
}

// Follows a join through all its steps: the phase makes nation 6 a member and opens the report,
// the click allies it with nation 0 and records a war against one of nation 0's enemies, and a
// later call carries out that war. Nation 3 is nation 0's only enemy, so the random choice cannot
// change the result.
TEST_F(PoliticsPhaseTest, ClosingAJoinReportDeclaresTheFreeWarAndAlliesTheTwo) {
  // Nation 0 (Axis) at war with 3; nation 6 is neutral and leaning fully to the Axis.
  RelationTable[0][3] = RelationTable[3][0] = 2;
  SideTable[6].tendency = -100;
  SideTable[6].status = -100.0f;
  PoliticsOrder& o = Record(0);
  o.diplomacyKind = 1;
  o.targetNation = 6;
  o.strength = 1;
  // The price is computed before the call, because the join changes the side record of nation 6.
  const int32_t influence = ComputeDiplomacyCost(0, 6, 0);
  RunPoliticsPhase();
  EXPECT_EQ(SideTable[6].member, 1);
  EXPECT_EQ(StockTable[0].pp, 5000 - influence);
  EXPECT_EQ(WindowMode, kPoliticsReportWindowMode);
  EXPECT_EQ(SelectionState.reportKind, 1);
  EXPECT_TRUE(ImageExists(kReportImage)) << "the politics picture of nation 0";
  EXPECT_EQ(SelectionState.selectedNation, 0);
  EXPECT_EQ(SelectionState.reportNation, 6);
  EXPECT_EQ(SelectionState.reportValueC, 5000 - influence) << "the stock before, less what was spent";
  EXPECT_EQ(PlayerNation, TurnNation);
  FormatPoliticsEventText();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].text, "NEW MEMBER AXIS: Sixland (by Axisland");
  EXPECT_EQ(boxes[0].image, kReportImage);

  // A click beside the button leaves the box open and changes nothing.
  HandlePoliticsBoxClick(0, -1, 9);
  EXPECT_EQ(OrderWindowFlag, 0);
  EXPECT_EQ(NationOrderTable[6].politics[0].orderNumber, 0);
  EXPECT_EQ(StockTable[6].pp, 5000);
  // This is also computed before the click, since the click changes the relations.
  const int32_t war = ComputeDiplomacyCost(6, 3, 1);
  HandlePoliticsBoxClick(0, 10, 9);
  EXPECT_EQ(OrderWindowFlag, 1);
  EXPECT_EQ(RelationTable[0][6], 1);
  EXPECT_EQ(RelationTable[6][0], 1);
  // The war is free because its price is added first and taken off later: 5000 + war after the
  // click, and 5000 again once the phase has paid for it.
  EXPECT_EQ(StockTable[6].pp, 5000 + war) << "the cost is given beforehand";
  const PoliticsOrder& declared = NationOrderTable[6].politics[0];
  EXPECT_EQ(declared.diplomacyKind, 2);
  EXPECT_EQ(declared.targetNation, 3);
  EXPECT_GT(declared.orderNumber, 0);
  EXPECT_NE(RelationTable[6][3], 2) << "the war waits for its turn in the phase";

  // The phase carries the recorded war out and pays it then.
  WindowMode = 0;
  RunPoliticsPhase();
  EXPECT_EQ(RelationTable[6][3], 2);
  EXPECT_EQ(StockTable[6].pp, 5000);
  EXPECT_EQ(SelectionState.reportKind, 2);
}

// With all of nation 6's records in use, the declaration finds no room. The alliance stays, but
// the advance for the war must be taken back, or nation 6 would keep stock for a war that never
// comes.
TEST_F(PoliticsPhaseTest, AWarThatCannotBeRecordedGivesTheCostBack) {
  RelationTable[0][3] = RelationTable[3][0] = 2;
  for (int32_t i = 0; i < kPoliticsOrderCount; ++i) Record(6, i).diplomacyKind = 1;  // no free record
  // These fields are what a join report leaves behind, set by hand so that the click can be tested
  // without running the phase.
  SelectionState.reportKind = 1;
  SelectionState.selectedNation = 0;
  SelectionState.reportNation = 6;
  HandlePoliticsBoxClick(0, 10, 9);
  EXPECT_EQ(RelationTable[0][6], 1);
  EXPECT_EQ(StockTable[6].pp, 5000);
}

// Each case breaks one condition for the free war: the machine is a client, the report is not a
// join, or the new member is not a major. The box must close all the same, without an alliance or
// a recorded order.
TEST_F(PoliticsPhaseTest, OnlyTheRulesMachineDrawsANewMajorIntoAWar) {
  RelationTable[0][3] = RelationTable[3][0] = 2;
  struct Case {
    const char* name;
    uint8_t network, host;
    int32_t kind, member;
  };
  const Case cases[] = {
      {"a network client", 1, 0, 1, 6},
      {"a declaration of war", 0, 0, 2, 6},
      {"a minor nation", 0, 0, 1, 12},
  };
  for (const Case& c : cases) {
    NetworkGame = c.network;
    NetworkHost = c.host;
    SelectionState.reportKind = c.kind;
    SelectionState.selectedNation = 0;
    SelectionState.reportNation = c.member;
    WindowMode = 101;
    HandlePoliticsBoxClick(0, 10, 9);
    EXPECT_EQ(OrderWindowFlag, 1) << c.name;
    EXPECT_EQ(RelationTable[0][6], 0) << c.name;
    EXPECT_EQ(NationOrderTable[6].politics[0].orderNumber, 0) << c.name;
  }
}

TEST_F(PoliticsPhaseTest, ADeclarationOfWarShowsItsPictureAndPlaysItsSpeech) {
  Language = 1;
  // In German, nation 0 does not use this table entry but a fixed speech file, so the name given
  // here must have no effect.
  std::strcpy(NationAdminTable[0].warSpeechFile, "speeches\\elsewhere.wav");
  Record(0).diplomacyKind = 2;
  NationOrderTable[0].politics[0].targetNation = 3;
  RunPoliticsPhase();
  EXPECT_EQ(RelationTable[0][3], 2);
  EXPECT_EQ(WindowMode, kPoliticsReportWindowMode);
  EXPECT_TRUE(ImageExists(kReportImage));
  EXPECT_TRUE(SoundExists(kWarSpeechSound)) << "the German speech of nation 0 is the fixed file";
  EXPECT_EQ(SelectionState.reportKind, 2);
  FormatPoliticsEventText();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].text, "KRIEGSERKLAERUNG von Achsland an Usa");
  EXPECT_EQ(boxes[0].sound, kWarSpeechSound);
  HandlePoliticsBoxClick(0, 10, 9);
  EXPECT_FALSE(SoundExists(kWarSpeechSound)) << "closing the box ends the speech";
  // The same report is formatted again with the speech deleted, and the box falls back to sound
  // 12, its usual one.
  FormatPoliticsEventText();
  EXPECT_EQ(boxes[1].sound, 12);
}

// Nation 0 has the shared declaration picture in both languages. Nations 1 and 3 have it in
// German, while nation 4 keeps its numbered picture even there. The speech comes from the nation's
// table entry, except for nation 0 in German.
TEST_F(PoliticsPhaseTest, TheWarPictureAndSpeechFollowTheNationAndLanguage) {
  // The capture must exist before the first path is asked for, so that it sees all the errors.
  datatest::ErrorCapture errors;
  std::strcpy(NationAdminTable[0].warSpeechFile, "speeches\\zero.wav");
  std::strcpy(NationAdminTable[1].warSpeechFile, "speeches\\one.wav");
  std::strcpy(NationAdminTable[2].warSpeechFile, "abc");  // three characters: no speech
  std::strcpy(NationAdminTable[4].warSpeechFile, "..\\..\\etc\\passwd");
  std::strcpy(NationAdminTable[5].warSpeechFile, "/tmp/speech.wav");
  struct Case {
    int32_t nation, language;
    const char* picture;
    const char* speech;
  };
  const Case cases[] = {
      {0, 0, "\\menues\\infobox\\Politics\\DeclarationWar.JPG", "Valtoria\\speeches\\zero.wav"},
      {0, 1, "\\menues\\infobox\\Politics\\DeclarationWar.JPG",
       "Valtoria\\speeches\\Brenwick-Declaration_of_War.wav"},
      {1, 1, "\\menues\\infobox\\Politics\\DeclarationWar.JPG", "Valtoria\\speeches\\one.wav"},
      {1, 0, "\\menues\\infobox\\Politics\\politics1.jpg", "Valtoria\\speeches\\one.wav"},
      {3, 1, "\\menues\\infobox\\Politics\\DeclarationWar.JPG", ""},
      {2, 0, "\\menues\\infobox\\Politics\\politics2.jpg", ""},
      {4, 1, "\\menues\\infobox\\Politics\\politics4.jpg", ""},
      {5, 0, "\\menues\\infobox\\Politics\\politics5.jpg", ""},
  };
  for (const Case& c : cases) {
    Language = c.language;
    EXPECT_EQ(WarReportPicture(c.nation), c.picture) << c.nation << " " << c.language;
    EXPECT_EQ(WarSpeechPath(c.nation), c.speech) << c.nation << " " << c.language;
  }
  EXPECT_TRUE(errors.Mentions("warSpeechFile"));
  // Only the entries of nations 4 and 5, one climbing out of the folder and one absolute, report
  // an error. The empty entry of nation 3 and the short one of nation 2 give no speech and no
  // error.
  EXPECT_EQ(errors.errors().size(), 2u);
}

// The text is built from SelectionState alone, so the cases fill it by hand. An amount above 0
// gives a unit transfer, a province of 0 or more a province transfer, and a nonzero kind a join or
// a war. If several are set, the kind decides, as the last case shows.
TEST_F(PoliticsPhaseTest, TheReportTextFollowsItsKindAndLanguage) {
  UnitSlotTable[31][0][2].unitType = kPoliticsTank;
  std::strcpy(ProvinceTable[32].nameEngl, "Lowland");
  std::strcpy(ProvinceTable[32].name, "Tiefland");
  struct Case {
    const char* name;
    int32_t amount, province, kind, side, selected, report;
    const char* english;
    const char* german;
  };
  const Case cases[] = {
      {"unit transfer", 2, -1, 0, 0, 3, 1, "Unit transfer: 2 x Tank from Usa to Allia",
       "Einheiten-Transfer: 2 x Panzer von Usa an Allien"},
      {"province transfer", 0, 32, 0, 0, 1, 3, "Province transfer: Lowland from Allia to Usa",
       "Provinz-Transfer: Tiefland von Allien an Usa"},
      {"new member of the Allies", 0, -1, 1, 2, 1, 6, "NEW MEMBER ALLIES: Sixland (by Allia",
       "NEUES MITGLIED ALLIIERTE: Sechsland (durch Allien"},
      {"new member by nobody", 0, -1, 1, 1, -1, 6, "NEW MEMBER AXIS: Sixland", "NEUES MITGLIED ACHSE: Sechsland"},
      {"a join without a side says nothing", 0, -1, 1, 0, 1, 6, "", ""},
      {"declaration of war", 0, -1, 2, 0, 7, 1, "DECLARATION OF WAR from Sevenland to Allia",
       "KRIEGSERKLAERUNG von Siebenland an Allien"},
      {"a later kind wins", 2, 32, 2, 0, 7, 1, "DECLARATION OF WAR from Sevenland to Allia",
       "KRIEGSERKLAERUNG von Siebenland an Allien"},
  };
  // With no report picture chosen, the box must show image 21.
  ReportIndex = 0;
  for (const Case& c : cases) {
    SelectionStateRecord& sel = SelectionState;
    sel.dialogAmount = c.amount;
    sel.dialogProvince = 31;
    sel.dialogBuilding = 2;
    // This field has two uses. For a unit transfer it is the side of the stack, so that with
    // province 31 and slot 2 it finds the tank set above. For a join it is the side joined, 1 for
    // the Axis and 2 for the Allies.
    sel.dialogCity = c.amount > 0 ? 0 : c.side;
    sel.selectedProvince = c.province;
    sel.reportKind = c.kind;
    sel.selectedNation = c.selected;
    sel.reportNation = c.report;
    for (int32_t language : {0, 1}) {
      Language = language;
      // Each pass starts with an empty list, so boxes[0] is the box just made.
      boxes.clear();
      FormatPoliticsEventText();
      ASSERT_EQ(boxes.size(), 1u);
      EXPECT_EQ(boxes[0].text, language ? c.german : c.english) << c.name;
      EXPECT_EQ(boxes[0].image, 21) << "no picture: the box's own";
    }
  }
}

// The first argument is the nation whose enemies are looked at, the second the new member. The
// call returns a major or -1, and it also allies the two, so relations are set back between the
// steps.
TEST_F(PoliticsPhaseTest, TheWarEnemyIsAnEnemyOfTheSideDrawnByTheNewMembersWeights) {
  // b = 10 would read past the relations and the learned weights.
  EXPECT_EQ(ChooseWarEnemy(0, 10), -1);
  // Indices out of range are turned away before anything is written, which is why the relation is
  // still 0 below.
  EXPECT_EQ(ChooseWarEnemy(0, -1), -1);
  EXPECT_EQ(ChooseWarEnemy(10, 6), -1);
  EXPECT_EQ(RelationTable[0][6], 0);

  // A nation of a with no enemies: none, but a and b become allied.
  EXPECT_EQ(ChooseWarEnemy(0, 6), -1);
  EXPECT_EQ(RelationTable[0][6], 1);
  EXPECT_EQ(RelationTable[6][0], 1);

  // b already at war with a major: none.
  RelationTable[0][6] = RelationTable[6][0] = 0;
  // Only one direction is set, and that is enough for nation 6 to count as being at war. This time
  // no alliance is made either.
  RelationTable[4][6] = 2;
  EXPECT_EQ(ChooseWarEnemy(0, 6), -1);
  EXPECT_EQ(RelationTable[0][6], 0);
  RelationTable[4][6] = 0;

  // a at war with 3, 4 (either direction) and 8 (out of the game).
  RelationTable[0][3] = 2;
  RelationTable[4][0] = 2;
  RelationTable[0][8] = 2;
  // Nation 8 has by far the largest weight and would win nearly every draw if nations out of the
  // game were not left out.
  NationTable[8].playerControl = -1;
  AINationWeightTable[6][3][0] = 0;
  AINationWeightTable[6][4][0] = 2000;
  AINationWeightTable[6][8][0] = 30000;
  int picks[kMajorCount] = {};
  // A new seed for each round makes the draws differ but repeatable. Nation 3 with weight 0 may
  // still win now and then, so the test asks only that nation 4 with 2000 wins more than 190 of
  // 200.
  for (int32_t seed = 1; seed <= 200; ++seed) {
    SeedRandom(seed);
    const int32_t e = ChooseWarEnemy(0, 6);
    ASSERT_TRUE(e == 3 || e == 4) << e;
    ++picks[e];
  }
  EXPECT_GT(picks[4], 190);
  // Equal draws: the first enemy is chosen.
  AINationWeightTable[6][3][0] = AINationWeightTable[6][4][0] = -1;
  EXPECT_EQ(ChooseWarEnemy(0, 6), 3);
  // Huge weights do not overflow the draw.
  AINationWeightTable[6][4][0] = INT32_MAX;
  AINationWeightTable[6][3][0] = -50;
  for (int32_t seed = 1; seed <= 20; ++seed) {
    SeedRandom(seed);
    const int32_t e = ChooseWarEnemy(0, 6);
    EXPECT_TRUE(e == 3 || e == 4);
  }
}

}  // namespace
