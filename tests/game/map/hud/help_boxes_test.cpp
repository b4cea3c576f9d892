// The order-phase help boxes: the war check and the support search that move
// the phase on, the offensive's cost, the START rules, the once-a-turn
// marking of the movement box, and the battle boxes' buttons.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/commands/image.h"
#include "engine/commands/text.h"
#include "game/data/calendar.h"
#include "game/data/income.h"
#include "game/data/orders.h"
#include "game/data/running_game.h"
#include "game/data/selection.h"
#include "game/data/settings.h"
#include "game/data/tables.h"
#include "game/map/hud/hud.h"
#include "game/map/hud/map_input.h"
#include "tests/game/map/map_fixture.h"

using namespace game::data;
using namespace game::map;

namespace {

class HelpBoxTest : public maptest::MapFixture {
 protected:
  void SetUp() override {
    StartEngine(false);
    if (IsSkipped()) return;
    LoadScenario();
    LoadInterfaceImages();
    HudServices s;
    s.allClientsReady = [this] { return clientsReady_; };
    s.chosenSaveSlot = [this] { return saveSlot_; };
    s.otherSlotsReady = [this] { return slotsReady_; };
    s.markFreeUnitsForOrders = [this](int32_t n) { marked_.push_back(n); };
    s.undimAllUnitObjects = [this] { ++undims_; };
    SetHudServices(s);
    // Nations 0-3 in the game and allowed by the scenario; 0, 1 and 2 on side 1.
    for (int32_t n = 0; n < kMajorCount; ++n) {
      NationTable[n].playerControl = n < 4 ? 1 : -1;
      PlayableNationTable[0][n] = n < 4 ? 1 : 0;
      SideTable[n].member = n < 3 ? 1 : 2;
      for (int32_t m = 0; m < kMajorCount; ++m) RelationTable[n][m] = 0;
    }
    ScenarioIndex = 0;
    PlayerNation = 0;
    TurnNation = 0;
    OrderWindowFlag = 0;
    WindowMode = 0;
    MailGame = 0;
    NetworkGame = 0;
    NetworkHost = 0;
    SinglePlayerGame = 1;
    SelectionState.selectedNation = -1;
    ResetAllOrders();
    CleanUpTurnMarks();
    RecordHudTexts(&texts_);
  }
  void TearDown() override {
    RecordHudTexts(nullptr);
    SetHudServices({});
    MapFixture::TearDown();
  }
  bool DrewText(const std::string& text) const {
    for (const HudText& t : texts_)
      if (t.text == text) return true;
    return false;
  }
  void CloseBox() {
    for (int32_t i = 100; i < 150; ++i)
      if (ImageExists(i)) DeleteImage(i);
  }

  int32_t clientsReady_ = 0, saveSlot_ = -1, slotsReady_ = 1;
  std::vector<int32_t> marked_;
  int undims_ = 0;
  std::vector<HudText> texts_;
};

TEST_F(HelpBoxTest, NationAtWarWithNobodyWalksToTheMovementBox) {
  PhaseCode = 1;
  std::vector<int32_t> phases;
  for (int frame = 0; frame < 8; ++frame) {
    DrawMapHud();
    phases.push_back(PhaseCode);
  }
  EXPECT_EQ(phases, (std::vector<int32_t>{2, 3, 4, 5, 6, 7, 8, 8}));
  EXPECT_EQ(WindowMode, 5);

  // A nation outside 0-9 (after a reset, or a minor during an event) is at war with nobody.
  for (int32_t nation : {-1, 10, 25}) {
    PlayerNation = nation;
    PhaseCode = 7;
    WindowMode = 0;
    DrawMapHud();
    EXPECT_EQ(PhaseCode, 8) << nation;
    EXPECT_EQ(WindowMode, 0) << nation;
  }
}

TEST_F(HelpBoxTest, WarCheckCountsOnlyNationsInTheGame) {
  RelationTable[0][5] = 2;  // nation 5 takes no part
  EXPECT_FALSE(PlayerHasEnemy());
  RelationTable[0][3] = 2;
  EXPECT_TRUE(PlayerHasEnemy());
  PhaseCode = 1;
  OffensiveIndex = 2;
  DrawMapHud();
  EXPECT_EQ(PhaseCode, 1);
  EXPECT_EQ(WindowMode, 2);
  EXPECT_TRUE(DrewText("OFFENSIVE No 3"));
  EXPECT_TRUE(DrewText("OFFENSIVE COSTS = 400 PP"));
  EXPECT_EQ(OffensiveCost(0), 50);
  EXPECT_EQ(OffensiveCost(1), 200);
}

TEST_F(HelpBoxTest, TwoAlliesServePhasesTwoAndThree) {
  RelationTable[0][3] = 2;
  RelationTable[0][1] = RelationTable[0][2] = 1;
  NationOrderTable[1].offensives[0].orderNumber = 4;
  NationOrderTable[2].offensives[0].orderNumber = 6;
  PhaseCode = 2;
  DrawMapHud();
  EXPECT_EQ(SelectionState.selectedNation, 1);
  EXPECT_EQ(WindowMode, 3);
  EXPECT_TRUE(DrewText("SUPPORT OFFENSIVE"));
  EXPECT_TRUE(DrewText("SELECT OFFENSIVE PROVINCE: right mouse click on city box."));

  SelectionState.selectedNation = -1;  // the phase-end box clears it
  PhaseCode = 3;
  DrawMapHud();
  EXPECT_EQ(SelectionState.selectedNation, 2);

  SelectionState.selectedNation = -1;
  PhaseCode = 4;
  WindowMode = 0;
  DrawMapHud();
  EXPECT_EQ(PhaseCode, 7);
  EXPECT_EQ(SelectionState.selectedNation, -1);
}

TEST_F(HelpBoxTest, AllyWithoutOffensiveQualifiesOnlyInAMailGame) {
  RelationTable[0][3] = 2;
  RelationTable[0][1] = 1;
  PhaseCode = 2;
  DrawMapHud();
  EXPECT_EQ(PhaseCode, 7);

  MailGame = 1;
  PhaseCode = 2;
  texts_.clear();
  DrawMapHud();
  EXPECT_EQ(PhaseCode, 2);
  EXPECT_EQ(SelectionState.selectedNation, 1);
  EXPECT_TRUE(DrewText("SELECT A POSSIBLE TARGET: right mouse click on city box."));
}

TEST_F(HelpBoxTest, TurnStartButtonRules) {
  TurnMonth = ScenarioTable[0].turnMonth + 1;  // not the first turn
  TurnYear = ScenarioTable[0].turnYear;
  struct Case {
    const char* what;
    uint8_t network;
    int32_t ready, slot;
    uint32_t wait;
    bool start;
  };
  const Case cases[] = {
      {"single machine", 0, 0, -1, 0, true},
      {"clients not ready", 1, 0, -1, 0, false},
      {"clients ready", 1, 1, -1, 0, true},
      {"a loaded game", 1, 0, 2, 0, true},
      {"30 s after the first frame", 1, 0, -1, 30001, true},
      {"not yet 30 s", 1, 0, -1, 29000, false},
  };
  for (const Case& c : cases) {
    CloseBox();
    NetworkGame = c.network;
    clientsReady_ = c.ready;
    saveSlot_ = c.slot;
    PhaseCode = 0;
    DrawMapHud();  // the first frame loads the picture and notes the time
    EXPECT_EQ(WindowMode, 1);
    clock_.Advance(c.wait);
    texts_.clear();
    DrawMapHud();
    EXPECT_EQ(DrewText("START"), c.start) << c.what;
    EXPECT_TRUE(DrewText("NEXT TURN:")) << c.what;
  }
  // The scenario's first month starts at once.
  CloseBox();
  NetworkGame = 1;
  clientsReady_ = 0;
  saveSlot_ = -1;
  TurnMonth = ScenarioTable[0].turnMonth;
  texts_.clear();
  DrawMapHud();
  EXPECT_TRUE(DrewText("START"));
}

TEST_F(HelpBoxTest, TurnStartDatesAndOrdersCompleteButton) {
  TurnDay = 1;
  TurnMonth = 9;
  TurnYear = 1939;
  ComputeNextTurnDate(1, 9, 1939);
  const int32_t next[3] = {SharedScratch.date[0], SharedScratch.date[1], SharedScratch.date[2]};
  const std::string nextText =
      std::to_string(next[0]) + ". " + GetMonthName(next[1]) + " " + std::to_string(next[2]);
  PhaseCode = 0;
  DrawMapHud();
  EXPECT_TRUE(DrewText("1. SEPTEMBER 1939  to  " + nextText));

  struct Case {
    uint8_t single, network, host;
    int32_t slots;
    bool start;
  };
  const Case cases[] = {{1, 0, 0, 1, true}, {0, 1, 1, 1, true}, {0, 1, 1, 0, false}, {0, 1, 0, 1, false}};
  for (const Case& c : cases) {
    SinglePlayerGame = c.single;
    NetworkGame = c.network;
    NetworkHost = c.host;
    slotsReady_ = c.slots;
    PhaseCode = 14;
    texts_.clear();
    DrawMapHud();
    EXPECT_EQ(WindowMode, 11);
    EXPECT_TRUE(DrewText("ORDERS EXECUTION TURN:"));
    EXPECT_TRUE(DrewText("1. SEPTEMBER 1939"));
    EXPECT_TRUE(DrewText(nextText));
    EXPECT_EQ(DrewText("START"), c.start) << int(c.single) << int(c.network) << int(c.host) << c.slots;
  }
}

TEST_F(HelpBoxTest, MovementBoxMarksComputerNationsOncePerTurn) {
  NationTable[2].playerControl = 0;
  NationTable[3].playerControl = 0;
  PhaseCode = 8;
  DrawMapHud();
  DrawMapHud();
  EXPECT_EQ(marked_, (std::vector<int32_t>{2, 3}));
  EXPECT_EQ(undims_, 1);
  CleanUpTurnMarks();  // the next turn
  DrawMapHud();
  EXPECT_EQ(marked_, (std::vector<int32_t>{2, 3, 2, 3}));
  EXPECT_EQ(undims_, 2);

  // The next month marks again by itself.
  ++TurnMonth;
  DrawMapHud();
  DrawMapHud();
  EXPECT_EQ(marked_, (std::vector<int32_t>{2, 3, 2, 3, 2, 3}));
  marked_.resize(4);
  undims_ = 2;

  // A network client marks nothing but still brightens the units.
  CleanUpTurnMarks();
  SinglePlayerGame = 0;
  NetworkGame = 1;
  DrawMapHud();
  EXPECT_EQ(marked_.size(), 4u);
  EXPECT_EQ(undims_, 3);
}

TEST_F(HelpBoxTest, BattleBoxButtons) {
  OrderExecutionState.attackerNation = 0;
  OrderExecutionState.defenderNation = 3;
  OrderExecutionState.battleProvince = 5;
  struct Case {
    const char* what;
    uint8_t network, computerOnly;
    int32_t local, attackerChoice, defenderChoice;
    const char* label;
  };
  const Case cases[] = {
      {"single machine", 0, 0, 0, 0, 0, "CALCULATE"},
      {"a bystander", 1, 0, 1, 0, 0, ""},
      {"a bystander, computers only", 1, 1, 1, 0, 0, "CALCULATE"},
      {"attacker before choosing", 1, 0, 0, 0, 0, "CALCULATE"},
      {"attacker after choosing", 1, 0, 0, 1, 0, ""},
      {"defender after the attacker chose", 1, 0, 3, 1, 0, "CALCULATE"},
      {"defender after choosing", 1, 0, 3, 1, 1, ""},
  };
  for (const Case& c : cases) {
    NetworkGame = c.network;
    ComputerOnlyGame = c.computerOnly;
    TurnNation = c.local;
    OrderExecutionState.attackerChoice = c.attackerChoice;
    OrderExecutionState.defenderChoice = c.defenderChoice;
    EXPECT_STREQ(BattleBoxLabel(), c.label) << c.what;
  }
  ComputerOnlyGame = 0;
  NetworkGame = 0;
  OrderExecutionState.attackerChoice = OrderExecutionState.defenderChoice = 0;
  Language = 1;
  PhaseCode = 51;
  WindowMode = 10001;
  DrawMapHud();
  EXPECT_TRUE(DrewText("OFFENSIV-SCHLACHT"));
  EXPECT_TRUE(DrewText(ProvinceTable[5].name));
  EXPECT_TRUE(DrewText("BERECHNEN"));
  Language = 0;
  texts_.clear();
  DrawMapHud();
  EXPECT_TRUE(DrewText(ProvinceTable[5].nameEngl));
}

// With the options' first-person switch on and a human side, the land box
// shows FIRST PERSON under a raised CALCULATE; the sea box never does.
TEST_F(HelpBoxTest, LandBattleBoxOffersTheFirstPersonBattle) {
  maptest::SetUpHumanLandBattle();
  struct Case {
    int32_t language, windowMode;
    const char *first, *second;  // "" when not drawn
  };
  const Case cases[] = {
      {0, 10001, "CALCULATE", "FIRST PERSON"},
      {1, 10001, "BERECHNEN", "EGO-SHOOTER"},
      {0, 10002, "CALCULATE", ""},
  };
  for (const Case& c : cases) {
    Language = c.language;
    WindowMode = c.windowMode;
    PhaseCode = c.windowMode - 9950;
    texts_.clear();
    DrawMapHud();
    const int32_t bx = BoxOrigin[0], by = BoxOrigin[1];
    bool first = false, second = false, raised = false, fpsLabel = false;
    for (const HudText& t : texts_) {
      if (t.text == c.first) {
        first = true;
        raised = t.y == by + 333 && t.x == bx + 200;
      }
      second |= c.second[0] && t.text == c.second && t.y == by + 368 && t.x == bx + 200;
      fpsLabel |= t.text == "FIRST PERSON" || t.text == "EGO-SHOOTER";
    }
    EXPECT_TRUE(first) << c.first;
    EXPECT_EQ(raised, c.second[0] != '\0') << c.first;
    EXPECT_EQ(second, c.second[0] != '\0') << c.second;
    EXPECT_EQ(fpsLabel, c.second[0] != '\0') << c.windowMode;
  }
  Language = 0;
  FirstPersonBattles = 1;
  NationTable[0].playerControl = 0;
}

// A load reopens the saved phase's start box while the map took input when
// the game was saved: the box is drawn, so what takes the clicks is seen,
// and its button gives the map back.
TEST_F(HelpBoxTest, AnOpenStartBoxIsDrawnOverAMapThatTookInput) {
  struct Case {
    int32_t phase, windowMode;
    const char* line;
  };
  const Case cases[] = {
      {13, 10, "SELECT FACTORY: right mouse click on a own factory."},
      {8, 5, nullptr},
      {12, 9, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.phase);
    PhaseCode = c.phase;
    WindowMode = c.windowMode;
    OrderWindowFlag = 1;
    texts_.clear();
    DrawMapHud();
    EXPECT_EQ(OrderWindowFlag, 0);
    EXPECT_EQ(WindowMode, c.windowMode);
    if (c.line) { EXPECT_TRUE(DrewText(c.line)); }
    DispatchMapClick(BoxOrigin[0] + 200, BoxOrigin[1] + 360, 1);
    EXPECT_EQ(WindowMode, 0);
    EXPECT_EQ(OrderWindowFlag, 1);
  }
  // The map's own input with no box open stays as it is.
  PhaseCode = 8;
  WindowMode = 0;
  OrderWindowFlag = 1;
  DrawMapHud();
  EXPECT_EQ(OrderWindowFlag, 1);
}

// The title line names the phase whose box is open, from the box's first
// frame: YES on the phase-end box moves the phase on and names the next one;
// a phase without a box (the transport of goods) or without a war passes by
// and the line names the phase whose box follows; the support phase names the
// ally its box chose.
TEST_F(HelpBoxTest, TheTitleLineNamesThePhaseOfTheOpenBox) {
  RelationTable[0][3] = 2;
  RelationTable[0][1] = 1;
  NationOrderTable[1].offensives[0].orderNumber = 4;
  struct Case {
    const char* what;
    int32_t endedPhase;
    int32_t boxPhase;   // the phase whose box is open after the frames
    const char* named;  // in the title line
  };
  const Case cases[] = {
      {"offensives end, the ally's support follows", 1, 2, "Support Offensive "},
      {"movement ends, the transport is passed by", 8, 10, "Politics"},
      {"politics ends", 10, 12, "Research"},
      {"research ends", 12, 13, "Production"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    CopyField(PhaseTitleText, "");
    PhaseCode = c.endedPhase;
    OffensiveIndex = 0;
    SelectionState.selectedNation = -1;
    WindowMode = 100;
    OrderWindowFlag = 0;
    DrawMapHud();
    const CentreBoxButtons yes = EndPhaseBoxButtons();
    HandleEndPhaseBoxClick(BoxOrigin[0] + yes.firstX + 10, BoxOrigin[1] + yes.rowY + 10);
    ASSERT_EQ(WindowMode, 0);
    int boxFrames = 0;
    for (int frame = 0; frame < 3; ++frame) {
      // The frame draws the line it begins with, then the box.
      const std::string drawn = PhaseTitleText;
      DrawMapHud();
      if (WindowMode < 1 || WindowMode > 11) continue;
      ++boxFrames;
      EXPECT_NE(drawn.find(c.named), std::string::npos) << "frame " << frame << ": " << drawn;
    }
    EXPECT_GE(boxFrames, 2);
    EXPECT_EQ(PhaseCode, c.boxPhase);
    std::string named = c.named;
    if (c.boxPhase == 2) named += NationTable[1].empireNameEngl;
    EXPECT_NE(std::string(PhaseTitleText).find(named + "  *  "), std::string::npos) << PhaseTitleText;
    CloseBox();
  }
}

TEST_F(HelpBoxTest, EndPhaseBoxAsksWithTwoButtons) {
  WindowMode = 100;
  PhaseCode = 8;
  DrawMapHud();
  const int32_t bx = BoxOrigin[0], by = BoxOrigin[1];
  bool question = false, yes = false, no = false;
  for (const HudText& t : texts_) {
    question |= t.text == "Do you want to end this orders phase ?" && t.y == by + 230 + 36;
    yes |= t.text == "YES" && t.y == by + 333 && t.x == bx + 200;
    no |= t.text == "NO" && t.y == by + 368 && t.x == bx + 200;
  }
  EXPECT_TRUE(question);
  EXPECT_TRUE(yes);
  EXPECT_TRUE(no);
}

TEST_F(HelpBoxTest, NationOutsideTheTableHasNoPictureAndNoFlag) {
  PlayerNation = -1;
  PhaseCode = 0;
  DrawMapHud();
  EXPECT_EQ(WindowMode, 1);
  EXPECT_EQ(ImageExists(100), 0);  // no "player-1" picture
  PhaseCode = 8;
  DrawMapHud();
  EXPECT_EQ(ImageExists(100), 0);
  PlayerNation = 3;
  DrawMapHud();
  EXPECT_EQ(ImageExists(100), 1);
}

TEST_F(HelpBoxTest, SupplyCentreListing) {
  NationTable[2].supplyCenters[0] = {4, 9};
  NationTable[2].supplyCenters[1] = {200, -1};  // outside the map: not listed
  NationTable[2].supplyCenters[2] = {6, -1};
  for (int32_t i = 3; i < kSupplyCenterCount; ++i) NationTable[2].supplyCenters[i] = {-1, -1};
  ObjectiveCounterTable[2][0] = 3;
  ObjectiveCounterTable[2][2] = 1;
  for (ProvinceRecord& p : ProvinceTable) p.marked = 0;
  ProvinceTable[11].marked = 1;
  DrawSupplyCentreList(2, 40, 100);
  ASSERT_EQ(texts_.size(), 3u);
  EXPECT_EQ(texts_[0].text, std::string("0 = ") + ProvinceTable[4].name + " (3) -> " + ProvinceTable[9].name);
  EXPECT_EQ(texts_[0].y, 100);
  EXPECT_EQ(texts_[1].text, std::string("2 = ") + ProvinceTable[6].name + " (1)");
  EXPECT_EQ(texts_[1].y, 110);
  EXPECT_EQ(texts_[2].text, std::string("11 = ") + ProvinceTable[11].name + "(IV)");
  EXPECT_EQ(texts_[2].x, 40);
  EXPECT_EQ(texts_[2].y, 120);
}

}  // namespace

namespace {

// Each box a player meets in the order phases and the month's execution,
// opened as the HUD opens it.
struct BoxCase {
  const char* what;
  int32_t phase, windowMode;
  bool infoBox;  // a long refusal through ShowInfoBox instead
  int32_t picture, pictureTop;  // the lowest picture of the box and its top edge in the box
  int32_t buttonRow;            // the first button's top edge in the box
};

// Every text line of every box, in English and in German, stands between the
// frame's borders (16 pixels on each side of the 400-pixel box): a German
// line longer than the frame goes on in the next row, and a title longer
// than its plate is written smaller. The lines between the
// title and the button row stand below the box's pictures (the dates of the
// month's execution once stood over its picture) and end above the buttons.
TEST_F(HelpBoxTest, EveryBoxLineStaysInsideItsFrameInBothLanguages) {
  RelationTable[0][3] = RelationTable[3][0] = 2;
  RelationTable[0][1] = RelationTable[1][0] = 1;
  NationOrderTable[1].offensives[0].orderNumber = 1;
  OrderExecutionState.attackerNation = 0;
  OrderExecutionState.defenderNation = 3;
  OrderExecutionState.battleProvince = 5;
  const BoxCase cases[] = {
      {"turn start", 0, 0, false, 100, 75, 350},
      {"offensive", 1, 0, false, 100, 75, 350},
      {"support offensive", 2, 0, false, 100, 75, 350},
      {"air and sea attacks", 7, 0, false, 100, 75, 350},
      {"movement", 8, 0, false, 100, 75, 350},
      {"politics", 10, 0, false, 100, 75, 350},
      {"research", 12, 0, false, 100, 75, 350},
      {"production", 13, 0, false, 100, 75, 350},
      {"orders complete", 14, 0, false, 100, 75, 350},
      {"end of phase", 8, 100, false, 100, 80, 330},
      {"land battle", 51, 10001, false, 101, 150, 350},
      {"sea battle", 52, 10002, false, 101, 145, 350},
      {"air battle", 53, 10003, false, 101, 130, 350},
      {"a long refusal", 8, 0, true, 50, 100, 350},
  };
  constexpr int32_t kTitleBand = 60, kTextRow = 12;  // the title stands above 60 from the box's top; a line's height
  for (int32_t language : {0, 1}) {
    Language = language;
    for (const BoxCase& c : cases) {
      SCOPED_TRACE(std::string(c.what) + (language ? " (German)" : " (English)"));
      CloseBox();
      CleanUpTurnMarks();
      texts_.clear();
      PhaseCode = c.phase;
      WindowMode = c.windowMode;
      OrderWindowFlag = 0;
      if (c.infoBox)
        ShowInfoBox(50, 11,
                    Language ? "Es sind noch nicht alle Einheiten der Box bereit - bitte in ein paar Sekunden "
                               "nochmals versuchen ! Die Offensive kann erst danach beginnen."
                             : "Not all units of the box are ready yet - please try again in a few seconds ! The "
                               "offensive can begin only after that.",
                    "OK", "");
      else
        DrawMapHud();
      const int32_t left = BoxOrigin[0] + 16, right = BoxOrigin[0] + 400 - 16;
      ASSERT_EQ(ImageExists(c.picture), 1);
      const int32_t pictureBottom = BoxOrigin[1] + c.pictureTop + ImageHeight(c.picture);
      int32_t lines = 0;
      for (const HudText& t : texts_) {
        if (!t.centred || t.y < BoxOrigin[1] || t.y > BoxOrigin[1] + 400) continue;
        if (t.x < BoxOrigin[0] || t.x > BoxOrigin[0] + 400) continue;  // the unit panel beside it
        ++lines;
        const int32_t w = t.width;
        EXPECT_GE(t.x - w / 2, left) << t.text;
        EXPECT_LE(t.x + (w + 1) / 2, right) << t.text;
        if (t.y <= BoxOrigin[1] + kTitleBand) {
          // The title on its plate (image 18, 125 pixels from the box's left).
          EXPECT_GE(t.x - w / 2, BoxOrigin[0] + 125) << t.text;
          EXPECT_LE(t.x + (w + 1) / 2, BoxOrigin[0] + 125 + ImageWidth(18)) << t.text;
        }
        if (t.y <= BoxOrigin[1] + kTitleBand || t.y >= BoxOrigin[1] + c.buttonRow) continue;
        EXPECT_GE(t.y, pictureBottom) << t.text;
        EXPECT_LE(t.y + kTextRow, BoxOrigin[1] + c.buttonRow) << t.text;
      }
      EXPECT_GT(lines, 1) << "the box was drawn";
    }
  }
  Language = 0;
}

}  // namespace
