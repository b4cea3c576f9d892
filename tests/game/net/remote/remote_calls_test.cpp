// The remote calls as a client replays them: one table of (values, effect)
// over the sample scenario (majors 0 and 1 Axis, 3 and 5 Allies; minors from
// 10), the pause each call switches on, the battle-box answer, and the calls
// the host refuses from a client or a client from its host.
#include <cmath>
#include <filesystem>
#include <fstream>
#include <functional>
#include <limits>

#include "app/game_wiring.h"
#include "engine/commands/image.h"
#include "engine/commands/object3d.h"
#include "game/data/flow_values.h"
#include "game/data/order_files.h"
#include "game/flow/entries.h"
#include "game/flow/land_battle.h"
#include "tests/game/net/remote/remote_fixture.h"
#include "tests/support/test_helpers.h"

namespace remotetest {
namespace {

// The pause a call leaves: off, until cleared, or for the pause length from now.
enum class Pause { Off, UntilCleared, Timed };

// One remote call and what it must leave behind. `setup` runs before the call and `check` after
// it; both get the running fixture, because the table is built before any fixture exists.
struct CallCase {
  const char* name;
  int type;
  Values values;
  // What the call must do to replayBusy and RemoteStepPauseStart, compared by the test body after
  // `check` has run.
  Pause pause;
  std::function<void(RemoteFixture&)> setup;
  std::function<void(RemoteFixture&)> check;
};

class RemoteCalls : public RemoteFixture, public ::testing::WithParamInterface<CallCase> {
 public:
  // The table's cases reach the fixture's members through these.
  std::vector<std::string>& Calls() { return calls_; }
  int32_t& MoverResult() { return moverResult_; }
  // The withdrawal mark as it stood while the mover ran, which a look at the global after the call
  // couldn't show.
  int32_t MoverSawWithdrawal() const { return moverSawWithdrawal_; }
  int32_t& JoinCity() { return joinCity_; }
  bool Has(const std::string& call) const { return Called(call); }
  bool HasPrefix(const std::string& call) const { return CalledStartingWith(call); }
};

// The cast holds because these cases run from the RemoteCalls test alone, which passes itself as
// the fixture.
RemoteCalls& F(RemoteFixture& f) { return static_cast<RemoteCalls&>(f); }

// The type selects the meaning of the values, which differs from call to call. Several rows reuse
// province 11 and objects 8882 and 8883, and each row gets a new fixture, so no row depends on the
// one before.
const CallCase kCalls[] = {
    {"ResearchAboveTwelveRaisesTheLevel", 120, {0, 2, 5, 40, 7, 9, 11001, 58}, Pause::Timed,
     [](RemoteFixture&) {
       // Progress 10 plus the 5 steps sent makes 15. That is above 12, so the level rises from
       // 1939 to 1940 and 15 - 12 = 3 remains. The cost of 40 brings the stock from 300 to 260.
       gd::ResearchClassTable[0][2].progress = 10;
       gd::ResearchClassTable[0][2].level = 1939;
       gd::StockTable[0].pp = 300;
     },
     [](RemoteFixture&) {
       EXPECT_EQ(gd::ResearchClassTable[0][2].level, 1940);
       EXPECT_EQ(gd::ResearchClassTable[0][2].progress, 3);
       EXPECT_EQ(gd::StockTable[0].pp, 260);
       // The report number, the window and the phase come from the record itself, so the client
       // shows the window the host named.
       EXPECT_EQ(gd::ReportIndex, 7);
       EXPECT_EQ(gd::WindowMode, 11001);
       EXPECT_EQ(gd::PhaseCode, 58);
       // Opening the window clears the order flag and makes the acting nation the player shown.
       // The next row sends window 0 and leaves both as they were.
       EXPECT_EQ(gd::OrderWindowFlag, 0);
       EXPECT_EQ(gd::PlayerNation, 0);
       EXPECT_EQ(gd::SelectionState.reportValueD, 2);
       EXPECT_EQ(gd::SelectionState.reportValueA, 5);
       EXPECT_EQ(gd::SelectionState.reportValueB, 40);
       EXPECT_EQ(gd::SelectionState.dialogUnitType, 9);
     }},
    {"ResearchAtTwelveKeepsTheLevelAndShowsNothingWithoutAWindow", 120, {5, 0, 3, 10, 0, 0, 0, 58}, Pause::Timed,
     [](RemoteFixture&) {
       // 9 + 3 is exactly 12, which doesn't exceed the limit, so the level stays and the progress
       // rests at 12.
       gd::ResearchClassTable[5][0].progress = 9;
       gd::ResearchClassTable[5][0].level = 1939;
     },
     [](RemoteFixture&) {
       EXPECT_EQ(gd::ResearchClassTable[5][0].level, 1939);
       EXPECT_EQ(gd::ResearchClassTable[5][0].progress, 12);
       // The cost of 10 is taken from the sample stock of 250 even though no window opens.
       EXPECT_EQ(gd::StockTable[5].pp, 240);
       EXPECT_EQ(gd::OrderWindowFlag, 1);
       EXPECT_EQ(gd::PlayerNation, RemoteFixture::kClientNation);
     }},
    {"PoliticsBelowOneHundredChangesOnlyStockAndStatus", 118, {0, 11, 50, 3, 1, 56, -99.5f}, Pause::Timed, nullptr,
     [](RemoteFixture& f) {
       // Nation 0 pays 50 of its 300. The last value is the new status and is stored as sent, with
       // its fraction.
       EXPECT_EQ(gd::StockTable[0].pp, 250);
       EXPECT_FLOAT_EQ(gd::SideTable[11].status, -99.5f);
       EXPECT_EQ(gd::SideTable[11].member, 0);
       EXPECT_EQ(gd::ReportIndex, 0);
       EXPECT_EQ(gd::WindowMode, 0);
       EXPECT_EQ(gd::OrderWindowFlag, 1);
       // A status of -99.5 lies short of -100, so nation 11 joins nobody and no picture is loaded.
       EXPECT_FALSE(F(f).HasPrefix("join"));
       EXPECT_FALSE(F(f).HasPrefix("picture"));
     }},
    {"PoliticsAtNinetyNineAndAHalfShowsNoPicture", 118, {3, 10, 20, 3, 2, 56, 99.5f}, Pause::Timed, nullptr,
     [](RemoteFixture& f) {
       EXPECT_EQ(gd::StockTable[3].pp, 230);
       // 99.5 must not be rounded up to 100; otherwise the target would join and the window would
       // open.
       EXPECT_FLOAT_EQ(gd::SideTable[10].status, 99.5f);
       EXPECT_EQ(gd::WindowMode, 0);
       EXPECT_FALSE(F(f).HasPrefix("picture"));
       EXPECT_FALSE(F(f).HasPrefix("join"));
     }},
    {"PoliticsReachingOneHundredAlliesBothWaysAndJoins", 118, {3, 5, 20, 3, 2, 56, 100}, Pause::Timed,
     [](RemoteFixture& f) {
       // Both directions start at 0, so the 1 found afterwards must come from this call.
       gd::RelationTable[3][5] = gd::RelationTable[5][3] = 0;
       F(f).JoinCity() = -1;
     },
     [](RemoteFixture& f) {
       EXPECT_EQ(gd::RelationTable[3][5], 1);
       EXPECT_EQ(gd::RelationTable[5][3], 1);
       // The status reached 100, so the target joins side 2. Nation 5 is a major, which is why the
       // relation table changes as well.
       EXPECT_TRUE(F(f).Has("join 5,2,-1"));
       // The digit in the picture's name is the acting nation, here 3.
       EXPECT_TRUE(F(f).Has("picture Valtoria\\\\menues\\infobox\\Politics\\politics3.jpg"));
       EXPECT_EQ(gd::ReportIndex, 100);
       EXPECT_EQ(gd::WindowMode, 11002);
       EXPECT_EQ(gd::OrderWindowFlag, 0);
       // The window belongs to the target: PlayerNation and reportNation are 5, while
       // selectedNation keeps the nation that acted.
       EXPECT_EQ(gd::PlayerNation, 5);
       EXPECT_EQ(gd::SelectionState.reportKind, 1);
       EXPECT_EQ(gd::SelectionState.selectedNation, 3);
       EXPECT_EQ(gd::SelectionState.reportNation, 5);
       EXPECT_EQ(gd::SelectionState.dialogCity, 2);
     }},
    {"PoliticsOfAMinorTargetLooksAtTheJoinedCity", 118, {-1, 12, 0, 0, 1, 56, -100}, Pause::Timed,
     [](RemoteFixture& f) {
       F(f).JoinCity() = 7;
       // The view is moved to the city through its badge object, so the badge must exist even if
       // the sample scenario has not made one.
       if (ObjectExist(gd::CityTable[7].badgeObject) != 1) MakeObjectCube(gd::CityTable[7].badgeObject, 10);
     },
     [](RemoteFixture& f) {
       // -100 counts as reaching the end of the scale just as 100 does, and nation 12 joins side
       // 1.
       EXPECT_TRUE(F(f).Has("join 12,1,-1"));
       EXPECT_TRUE(F(f).Has("above 0,500,500"));
       // An acting nation outside 0-9 takes the target's digit.
       EXPECT_TRUE(F(f).Has("picture Valtoria\\\\menues\\infobox\\Politics\\politics2.jpg"));
       EXPECT_EQ(gd::PlayerNation, 12);
     }},
    {"WarFromAnAxisNationSetsWarBothWaysAndTheTargetToTheAllies", 119, {0, 10, 80, 2, 57}, Pause::Timed,
     [](RemoteFixture&) { gd::RelationTable[0][3] = gd::RelationTable[3][0] = 0; },
     [](RemoteFixture& f) {
       // War raises the target's status to the full 100 at once when the declaring nation is Axis,
       // and the target joins side 2.
       EXPECT_FLOAT_EQ(gd::SideTable[10].status, 100.0f);
       // 300 less the declared cost of 80.
       EXPECT_EQ(gd::StockTable[0].pp, 220);
       EXPECT_TRUE(F(f).Has("join 10,2,0"));
       EXPECT_EQ(gd::SelectionState.reportKind, 2);
       EXPECT_EQ(gd::WindowMode, 11002);
       // Here the declaring nation is the one shown, whereas the politics call shows the target.
       EXPECT_EQ(gd::PlayerNation, 0);
       EXPECT_EQ(gd::PhaseCode, 57);
     }},
    {"WarFromAnAlliedNationOnAMajorSetsRelationsToWar", 119, {3, 1, 10, 1, 57}, Pause::Timed, nullptr,
     [](RemoteFixture& f) {
       // The value 2 stands for war in both directions, as 1 stood for the alliance in the
       // politics case above.
       EXPECT_EQ(gd::RelationTable[3][1], 2);
       EXPECT_EQ(gd::RelationTable[1][3], 2);
       // The sign follows the side of the declaring nation: an Allied declaration pushes the
       // target to -100, an Axis one to 100.
       EXPECT_FLOAT_EQ(gd::SideTable[1].status, -100.0f);
       // Nation 1 already belongs to the Axis: it joins nothing.
       EXPECT_FALSE(F(f).HasPrefix("join"));
     }},
    {"MoveThatCannotBeMadeLeavesNoPause", 101, {3, 11, 0, 0, 2, 12, -1, -1, 0}, Pause::Off,
     [](RemoteFixture& f) { F(f).MoverResult() = 0; },
     [](RemoteFixture& f) { EXPECT_TRUE(F(f).Has("move 3,11,0,0,2,12,-1,-1,0,0")); }},
    {"MoveThatIsMadeKeepsThePauseUntilCleared", 101, {3, 11, 0, 0, 2, 12, -1, -1, 1}, Pause::UntilCleared, nullptr,
     [](RemoteFixture& f) {
       // The ninth value isn't among the arguments the mover receives: this text is the same as in
       // the previous row, which sent 0 there.
       EXPECT_TRUE(F(f).Has("move 3,11,0,0,2,12,-1,-1,0,0"));
       // The second to fourth values address the slot: province 11, side 0, slot 0. The free
       // numbers are set from the fifth value, 2.
       const gd::UnitSlot& s = gd::UnitSlotTable[11][0][0];
       EXPECT_EQ(s.active, 1);
       EXPECT_EQ(s.marked, 1);
       EXPECT_EQ(s.freeNumbers, 2);
       EXPECT_EQ(gd::SelectionState.moveKeepsTarget, 1);
       EXPECT_EQ(F(f).MoverSawWithdrawal(), 0);
     }},
    // The host withdrew the stack from its running battle: the mover's
    // readiness test on the client reads the host's withdrawal mark, which no
    // record brings; the client's own mark stays as it was.
    {"AWithdrawalFromARunningBattleReachesTheMoverWithTheHostsMark", 101, {3, 11, 0, 0, 2, 12, -1, -1, 0},
     Pause::UntilCleared,
     [](RemoteFixture&) {
       // Phase 52 with battle sub-state 2 makes the battle in progress. Together with the ninth
       // value of 0 this is the withdrawal case.
       gd::PhaseCode = 52;
       gd::OrderExecutionState.BattleSubState = 2;
       gd::OrderExecutionState.withdrawalPending = 0;
     },
     [](RemoteFixture& f) {
       EXPECT_TRUE(F(f).Has("move 3,11,0,0,2,12,-1,-1,0,0"));
       // The mark reads 1 during the move and 0 after it, so the dispatcher sets it just for the
       // call and puts the client's value back.
       EXPECT_EQ(F(f).MoverSawWithdrawal(), 1);
       EXPECT_EQ(gd::OrderExecutionState.withdrawalPending, 0);
     }},
    {"MovementPhaseMoveSetsThePhaseAndTheFirstMarker", 114, {0, 18, 0, 1, 17, 0, 0, 3, 55, 1}, Pause::UntilCleared,
     [](RemoteFixture&) { gd::UnitSlotTable[17][0][0].marked = 0; },
     [](RemoteFixture& f) {
       // This call names the target before the source. Target 18,0,1 and source 17,0,0 change
       // places on the way to the mover, and the 3 units stand between them.
       EXPECT_TRUE(F(f).Has("move 0,17,0,0,3,18,0,1,0,1"));
       EXPECT_EQ(gd::PhaseCode, 55);
       EXPECT_TRUE(F(f).Has("title"));
       // The source slot becomes active with the 3 units free, but its mark stays at 0, unlike the
       // type 101 move with 1 as its ninth value.
       EXPECT_EQ(gd::UnitSlotTable[17][0][0].active, 1);
       EXPECT_EQ(gd::UnitSlotTable[17][0][0].marked, 0);
       EXPECT_EQ(gd::UnitSlotTable[17][0][0].freeNumbers, 3);
     }},
    {"BattleBoxSetsTheBattleAndOpensTheBox", 102, {10001, 0, 8882, 0, 3, 11, 51}, Pause::Timed,
     nullptr,
     [](RemoteFixture& f) {
       // The first value is the window, the third the object to look at, and the last four are
       // attacker, defender, province and phase.
       const gd::OrderExecutionRecord& e = gd::OrderExecutionState;
       EXPECT_EQ(e.attackerNation, 0);
       EXPECT_EQ(e.defenderNation, 3);
       EXPECT_EQ(e.battleProvince, 11);
       // -1 means neither side has answered yet, so answers from an earlier battle can't carry
       // over into this one.
       EXPECT_EQ(e.attackerChoice, -1);
       EXPECT_EQ(e.defenderChoice, -1);
       EXPECT_EQ(gd::PhaseCode, 51);
       EXPECT_EQ(gd::WindowMode, 10001);
       EXPECT_EQ(gd::OrderWindowFlag, 0);
       EXPECT_TRUE(F(f).Has("view 0,8882"));
       EXPECT_TRUE(F(f).Has("shot 0,0,0,0,0,0,0,0"));
     }},
    {"HideObjects", 104, {8882, 0, 8883}, Pause::Off, nullptr,
     [](RemoteFixture&) {
       // The 0 between the two objects names nothing, and the object after it must still be
       // hidden.
       EXPECT_EQ(ObjectVisible(8882), 0);
       EXPECT_EQ(ObjectVisible(8883), 0);
     }},
    {"ShotAnimationAndTheSharedScale", 105, {2, 8882, 8883, 0, 1, 2, 3, 40}, Pause::Off, nullptr,
     [](RemoteFixture& f) {
       EXPECT_TRUE(F(f).Has("shot 2,8882,8883,0,1,2,3,40"));
       // Besides going to the animation, the last value is kept in the shared scale.
       EXPECT_FLOAT_EQ(gd::SharedScratch.scale[2], 40.0f);
     }},
    {"BattleFields", 106, {52, 2, 0, 11, 1, 4}, Pause::Off, nullptr,
     [](RemoteFixture& f) {
       EXPECT_EQ(gd::PhaseCode, 52);
       // Sub-state 2 is what marks a begun battle. The next row sends 3 instead and gets no
       // preparation.
       EXPECT_EQ(gd::OrderExecutionState.BattleSubState, 2);
       EXPECT_EQ(gd::OrderExecutionState.battleProvince, 11);
       EXPECT_EQ(gd::OrderExecutionState.targetSide, 1);
       EXPECT_EQ(gd::OrderExecutionState.targetSlot, 4);
       // A battle the host has begun: the province's stacks are set up for it.
       EXPECT_EQ(F(f).Calls(), std::vector<std::string>{"ready 11"});
     }},
    {"BattleFieldsOfNoBegunBattleReadyNoStacks", 106, {53, 3, 0, 11, -1, -1}, Pause::Off, nullptr,
     [](RemoteFixture& f) {
       // The fields are taken over in the same way; what is left out is the preparation of the
       // stacks.
       EXPECT_EQ(gd::OrderExecutionState.BattleSubState, 3);
       EXPECT_EQ(gd::OrderExecutionState.battleProvince, 11);
       EXPECT_TRUE(F(f).Calls().empty());
     }},
    {"ABegunBattleWithoutAProvinceReadiesNoStacks", 106, {51, 2, 0, -1, 1, -1}, Pause::Off, nullptr,
     [](RemoteFixture& f) {
       // The -1 is stored as sent, and no stacks are prepared because there is no province whose
       // slots could be looked up.
       EXPECT_EQ(gd::OrderExecutionState.battleProvince, -1);
       EXPECT_TRUE(F(f).Calls().empty());
     }},
    {"ABegunBattleLeavesTheStacksOfAFirstPersonBattle", 106, {51, 2, 0, 11, 1, -1}, Pause::Off,
     [](RemoteFixture&) { gd::GameState = 3; },
     [](RemoteFixture& f) {
       // Game state 3 is the battle fought in first person. The fields still follow the host, but
       // the stacks aren't touched underneath the fight.
       EXPECT_EQ(gd::OrderExecutionState.battleProvince, 11);
       EXPECT_TRUE(F(f).Calls().empty());
     }},
    {"NothingAtAll", 107, {}, Pause::Off, nullptr, [](RemoteFixture& f) { EXPECT_TRUE(F(f).Calls().empty()); }},
    {"PlaceAnObjectAndItsMarkers", 108, {8882, 8883, 0, 10, 20, 30}, Pause::Off, nullptr,
     [](RemoteFixture& f) {
       // The last three values are the position: 10, 20 and 30 for X, Y and Z.
       EXPECT_FLOAT_EQ(ObjectPositionX(8882), 10.0f);
       EXPECT_FLOAT_EQ(ObjectPositionZ(8882), 30.0f);
       EXPECT_TRUE(F(f).Has("marker 8882,8883,0,1"));
       // The third value is 0 and names no second marker, so exactly one marker call is made.
       EXPECT_EQ(F(f).Calls().size(), 1u);
     }},
    {"ChangeOfOwner", 109, {11, 0}, Pause::Off, nullptr,
     [](RemoteFixture& f) { EXPECT_TRUE(F(f).Has("owner 11,0,1")); }},
    {"FireSetsTheSidesAndSlots", 110, {8882, 3, 4, 1, 0, 2, 1, 5}, Pause::Timed, nullptr,
     [](RemoteFixture& f) {
       EXPECT_TRUE(F(f).Has("fire 8882,3,4,1"));
       // The first four values go to the animation. The last four name who fires, side 0 slot 2,
       // and who is hit, side 1 slot 5.
       EXPECT_EQ(gd::OrderExecutionState.firingSide, 0);
       EXPECT_EQ(gd::OrderExecutionState.firingSlot, 2);
       EXPECT_EQ(gd::OrderExecutionState.targetSide, 1);
       EXPECT_EQ(gd::OrderExecutionState.targetSlot, 5);
     }},
    {"Hit", 111, {8882, 3, 4, 5, 6, 7}, Pause::Timed, nullptr,
     [](RemoteFixture& f) { EXPECT_TRUE(F(f).Has("hit 8882,3,4,5,6,7")); }},
    {"LossesWithANegativeLeftOverLookAtTheTarget", 112, {0, 1, 0, 0, 1, 3, 1, -5}, Pause::Timed,
     [](RemoteFixture&) {
       // The call carries no province here, so it comes from the open battle. Slot 0 of side 0
       // needs a marker object, because a negative eighth value makes the view go to it.
       gd::OrderExecutionState.battleProvince = 11;
       gd::UnitSlotTable[11][0][0].markerObject = 8882;
     },
     [](RemoteFixture& f) {
       EXPECT_TRUE(F(f).Has("view 0,8882"));
       // The province is put in front of the values, and the -5 becomes a 0 at the end.
       EXPECT_TRUE(F(f).Has("losses 11,0,1,0,0,1,3,1,0"));
     }},
    // Aircraft destroyed after the air phase: no battle is open, value 9 names
    // the province (17) plus 1.
    {"LossesOutsideABattleGoToTheProvinceTheyName", 112, {1, 0, 0, 2, 4, 4, 4, -1, 18}, Pause::Timed,
     [](RemoteFixture&) {
       // With no open battle the ninth value decides: 18 - 1 = 17. The third and fourth values
       // pick side 0, slot 2, whose marker the view goes to.
       gd::OrderExecutionState.battleProvince = -1;
       gd::UnitSlotTable[17][0][2].markerObject = 8882;
     },
     [](RemoteFixture& f) {
       EXPECT_TRUE(F(f).Has("view 0,8882"));
       EXPECT_TRUE(F(f).Has("losses 17,1,0,0,2,4,4,4,0"));
     }},
    {"CityStrike", 113, {4, 11, 0, 0, 0, 1, 2, 30}, Pause::Timed, nullptr,
     [](RemoteFixture& f) { EXPECT_TRUE(F(f).Has("strike 4,11,0,0,0,1,2,30")); }},
    {"LeaningAndJoiningShowsTheEventToAHumanPlayer", 115, {11, -100, 1, 0, 56}, Pause::Off, nullptr,
     [](RemoteFixture& f) {
       // -100 is stored as the tendency, and nation 11 joins side 1.
       EXPECT_EQ(gd::SideTable[11].tendency, -100);
       EXPECT_TRUE(F(f).Has("join 11,1,0"));
       EXPECT_TRUE(F(f).Has("politics text"));
       EXPECT_EQ(gd::WindowMode, 11002);
       // No nation brought this change about, so the acting nation is -1 and the report names the
       // joining nation alone.
       EXPECT_EQ(gd::SelectionState.selectedNation, -1);
       EXPECT_EQ(gd::SelectionState.reportNation, 11);
     }},
    {"UnitTransferToThisMachineShowsThePicture", 116, {17, 0, 0, 3, 2, 56}, Pause::Timed, nullptr,
     [](RemoteFixture& f) {
       // The picture is shown because the receiving nation is 3, the one this client plays.
       EXPECT_TRUE(F(f).Has("picture Valtoria\\\\menues\\infobox\\Politics\\UnitTransfer.JPG"));
       EXPECT_TRUE(F(f).Has("transfer units 17,0,0,3,2,0"));
       EXPECT_EQ(gd::WindowMode, 11002);
       EXPECT_EQ(gd::PlayerNation, 3);
     }},
    {"UnitTransferBetweenOthersShowsNothing", 116, {22, 0, 0, 0, 1, 56}, Pause::Timed, nullptr,
     [](RemoteFixture& f) {
       // Units pass between nations 0 and 1, neither of them this client, so the rule runs without
       // a window.
       EXPECT_FALSE(F(f).HasPrefix("picture"));
       EXPECT_TRUE(F(f).Has("transfer units 22,0,0,0,1,0"));
       EXPECT_EQ(gd::WindowMode, 0);
     }},
    {"ProvinceTransferOfThisMachinesCity", 117, {11, 0, 56}, Pause::Timed, nullptr,
     [](RemoteFixture& f) {
       // The picture appears next to the rule's own call, and both must happen for this client's
       // province.
       EXPECT_TRUE(F(f).Has("picture Valtoria\\\\menues\\infobox\\Politics\\ProvinceTransfer.JPG"));
       EXPECT_TRUE(F(f).Has("transfer province 0,0"));
       EXPECT_EQ(gd::WindowMode, 11002);
     }},
    {"ProductionQueue", 121, {}, Pause::Off, nullptr, [](RemoteFixture& f) { EXPECT_TRUE(F(f).Has("queue")); }},
    {"Purchase", 122, {0, 2, 0, 7, 5, 40, 2}, Pause::Off, nullptr,
     [](RemoteFixture& f) { EXPECT_TRUE(F(f).Has("buy 0,2,0,7,5,40,2")); }},
    {"MonthEndPaysAndStopsTheReading", 123, {}, Pause::Off, [](RemoteFixture&) { gd::WindowMode = 11002; },
     [](RemoteFixture& f) {
       // The payment is made first-hand by the client's own rule; the record itself carries no
       // amounts.
       EXPECT_TRUE(F(f).Has("maintenance"));
       // A window left open by the previous month is closed.
       EXPECT_EQ(gd::WindowMode, 0);
       // Records behind this one must wait, so the reader is told to stop. The reader test further
       // down shows the effect on a following record.
       EXPECT_EQ(gd::NetSyncState.stopReading, 1);
     }},
    {"StartOfTheExecution", 124, {50}, Pause::Off, nullptr,
     [](RemoteFixture& f) {
       // The phase comes from the value sent, and the start of the execution is called as well.
       EXPECT_EQ(gd::PhaseCode, 50);
       EXPECT_TRUE(F(f).Has("execution"));
     }},
    {"RoundEnd", 125, {11}, Pause::Off, nullptr, [](RemoteFixture& f) { EXPECT_TRUE(F(f).Has("clean up 11")); }},
    {"ConclusionSetsGameStateOne", 126, {11, 1}, Pause::Off, [](RemoteFixture&) { gd::GameState = 2; },
     [](RemoteFixture& f) {
       // The state falls from 2 to 1, and as no first-person battle was running there is nothing
       // to leave.
       EXPECT_EQ(gd::GameState, 1);
       EXPECT_EQ(gd::OrderExecutionState.battleProvince, 11);
       EXPECT_EQ(gd::OrderExecutionState.battleResult, 1);
       EXPECT_TRUE(F(f).Has("conclude 11,1"));
       EXPECT_FALSE(F(f).Has("leave battle"));
     }},
    {"ConclusionEndsAClientsFirstPersonBattle", 126, {11, 0}, Pause::Off, [](RemoteFixture&) { gd::GameState = 3; },
     [](RemoteFixture& f) {
       EXPECT_EQ(gd::GameState, 1);
       // Both calls must happen and in this order: the battle scene is left before the conclusion
       // is drawn on the map.
       ASSERT_EQ(F(f).Calls().size(), 2u);
       EXPECT_EQ(F(f).Calls()[0], "leave battle");
       EXPECT_EQ(F(f).Calls()[1], "conclude 11,0");
     }},
    {"EndOfFighting", 127, {3, 0, 4}, Pause::Off, nullptr,
     [](RemoteFixture&) {
       const gd::OrderExecutionRecord& e = gd::OrderExecutionState;
       EXPECT_EQ(e.BattleSubState, 3);
       EXPECT_EQ(e.battleResult, 0);
       EXPECT_EQ(e.battleRound, 4);
       // The three values set sub-state, result and round. Who fired and who was hit is reset to
       // -1, so no stale slot is left marked after the fighting.
       EXPECT_EQ(e.firingSide, -1);
       EXPECT_EQ(e.firingSlot, -1);
       EXPECT_EQ(e.targetSide, -1);
       EXPECT_EQ(e.targetSlot, -1);
     }},
    {"FitTheStacksObjects", 128, {17, 0, 0, 8882, 1}, Pause::Off, nullptr,
     [](RemoteFixture& f) {
       EXPECT_TRUE(F(f).Has("shot object 8882,1"));
       // The expected text is built from the live slot, so it doesn't depend on which unit the
       // sample scenario places there.
       const gd::UnitSlot& s = gd::UnitSlotTable[17][0][0];
       EXPECT_TRUE(F(f).Has("fit " + std::to_string(s.nation) + "," + std::to_string(s.numbers) + "," +
                            std::to_string(s.markerObject) + "," + std::to_string(s.unitType) + "," +
                            std::to_string(s.unitObject) + "," + std::to_string(s.secondMarkerObject) + ",17,0," +
                            std::to_string(s.carriedBy)));
     }},
    {"BattleTurn", 129, {0, 1, 1, -1}, Pause::Off, nullptr,
     [](RemoteFixture& f) { EXPECT_TRUE(F(f).Has("turn 0,1,1,-1")); }},
    {"TypesBeyondTheTableDoNothing", 130, {1, 2, 3}, Pause::Off, nullptr,
     [](RemoteFixture& f) { EXPECT_TRUE(F(f).Calls().empty()); }},
};

TEST_P(RemoteCalls, FromTheHost) {
  const CallCase& c = GetParam();
  // Several rows hide, place or look at these two objects, and a missing object would make them
  // fail for another reason.
  for (int32_t object : {8882, 8883})
    if (ObjectExist(object) != 1) MakeObjectCube(object, 10);
  if (c.setup) c.setup(*this);
  // Taken just before the call, because a timed pause must start at exactly this time.
  const int32_t now = Now();
  EXPECT_TRUE(gn::DispatchRemoteValues(c.type, c.values.v, host_));
  // Prints the first report when there is one, since its text says why the call was refused. The
  // condition keeps the message from reading an empty list.
  EXPECT_TRUE(reports_.empty()) << (reports_.empty() ? "" : reports_[0].text);
  if (c.check) c.check(*this);
  switch (c.pause) {
    // Off means that the next record may be read at once.
    case Pause::Off:
      EXPECT_EQ(gd::SelectionState.replayBusy, 0);
      break;
    // The start of -1 marks a pause without a time limit; something else has to clear it, for
    // example the end of the movement.
    case Pause::UntilCleared:
      EXPECT_EQ(gd::SelectionState.replayBusy, 1);
      EXPECT_EQ(gd::RemoteStepPauseStart, -1);
      break;
    // The start must equal the time before the call, so the pause runs its full length from the
    // moment of the step.
    case Pause::Timed:
      EXPECT_EQ(gd::SelectionState.replayBusy, 1);
      EXPECT_EQ(gd::RemoteStepPauseStart, now);
      break;
  }
}

INSTANTIATE_TEST_SUITE_P(Table, RemoteCalls, ::testing::ValuesIn(kCalls),
                         [](const ::testing::TestParamInfo<CallCase>& i) { return i.param.name; });

// ---- The battle-box answer ---------------------------------------------------

class BattleBoxAnswer : public RemoteFixture {
 protected:
  // The host's box for a battle in province 11: attacker `attacker`, defender `defender`.
  void OpenBox(int32_t attacker, int32_t defender) {
    // The fixture starts as a client, so the role is turned round here: the host plays its own
    // nation and receives the answers.
    gd::NetworkHost = 1;
    gd::TurnNation = kHostNation;
    gd::OrderExecutionState.attackerNation = attacker;
    gd::OrderExecutionState.defenderNation = defender;
    gd::OrderExecutionState.battleProvince = 11;
    gd::OrderExecutionState.BattleSubState = 0;
    // 0 stands for no answer in these tests, so a stored 3 can be told from an untouched choice.
    gd::OrderExecutionState.attackerChoice = gd::OrderExecutionState.defenderChoice = 0;
    gd::PhaseCode = 51;
    // An answer counts while this window is open. The tests close it to show what happens to late
    // copies.
    gd::WindowMode = 10001;
  }
};

TEST_F(BattleBoxAnswer, ABattleWhoseOtherSideHasNoPlayerStartsOnTheAnswer) {
  OpenBox(5, kClientNation);  // nation 5 is played by the computer
  // The values are the answering nation and its choice. As the client's nation is the defender,
  // the 3 must land in defenderChoice.
  ASSERT_TRUE(gn::DispatchRemoteValues(103, Values{kClientNation, 3}.v, client_));
  EXPECT_EQ(gd::OrderExecutionState.defenderChoice, 3);
  EXPECT_EQ(calls_, std::vector<std::string>{"start battle 3"});
  // The battle has begun, so no pause may remain that would hold up the reading.
  EXPECT_EQ(gd::SelectionState.replayBusy, 0);
  // The box sends every answer three times: the later copies find no box
  // open, start nothing and are not held against the sender.
  gd::WindowMode = 0;
  EXPECT_TRUE(gn::DispatchRemoteValues(103, Values{kClientNation, 3}.v, client_));
  // With the box open again the choice is already 3, and this copy must not start a second battle
  // either.
  gd::WindowMode = 10001;
  EXPECT_TRUE(gn::DispatchRemoteValues(103, Values{kClientNation, 3}.v, client_));
  EXPECT_EQ(calls_.size(), 1u);
  EXPECT_TRUE(reports_.empty());
  EXPECT_TRUE(dropped_.empty());
}

TEST_F(BattleBoxAnswer, BothPlayersMustAnswerWhenBothSidesArePlayed) {
  OpenBox(kHostNation, kClientNation);
  ASSERT_TRUE(gn::DispatchRemoteValues(103, Values{kClientNation, 3}.v, client_));
  EXPECT_EQ(gd::OrderExecutionState.defenderChoice, 3);
  EXPECT_TRUE(calls_.empty());
  // One side is still missing, so the host waits and no further records are replayed meanwhile.
  EXPECT_EQ(gd::SelectionState.replayBusy, 1);  // until the battle starts
  gd::OrderExecutionState.attackerChoice = 3;   // the host's own click
  // The host's click is just stored above. It is the next copy of the client's answer that finds
  // both choices set and starts the battle.
  ASSERT_TRUE(gn::DispatchRemoteValues(103, Values{kClientNation, 3}.v, client_));
  EXPECT_EQ(calls_, std::vector<std::string>{"start battle 3"});
}

TEST_F(BattleBoxAnswer, TheClientsClickReachesTheHostAsItsNationsChoice) {
  // The client of nation 3 clicks its battle box: the box sends (nation, 3)
  // three times; the host takes the first as nation 3's choice, starts the
  // battle once and ignores the copies.
  gd::OrderExecutionState.attackerNation = 5;
  gd::OrderExecutionState.defenderNation = kClientNation;
  gd::OrderExecutionState.battleProvince = 11;
  gd::WindowMode = 10001;
  std::vector<std::vector<float>> sent;
  game::flow::NetEntries entries;
  // Stands in for the network writer and captures what the box sends. The ten values are copied,
  // because the pointer need not outlive the call.
  entries.packNetRecord = [&](int32_t, int32_t type, const char*, const float values[10]) {
    EXPECT_EQ(type, 103);
    sent.emplace_back(values, values + 10);
  };
  game::flow::SetNetEntries(entries);
  // The map's box stands in: the click falls on CALCULATE.
  game::flow::TurnEntries turn;
  // Answers 1 for the click's own point and 0 elsewhere, so the result doesn't depend on the real
  // layout of the box.
  turn.battleBoxButtonAt = [](int32_t x, int32_t y) { return x == 200 && y == 360 ? 1 : 0; };
  game::flow::SetTurnEntries(turn);
  // On a clock that stands still the 200 ms wait between the copies would not end, so each reading
  // of the time moves it on by one.
  clock_.SetStepPerRead(1);  // the box waits 200 ms between its copies
  game::flow::HandleBattleBoxClick(200, 360, kClientNation);
  clock_.SetStepPerRead(0);
  // The entries refer to `sent` and other locals, so they are taken out before the test ends.
  game::flow::SetNetEntries({});
  game::flow::SetTurnEntries({});
  ASSERT_EQ(sent.size(), 3u);
  // The first value is the client's nation and the second the choice, the same pair the other
  // tests here build by hand.
  EXPECT_FLOAT_EQ(sent[0][0], float(kClientNation));
  EXPECT_FLOAT_EQ(sent[0][1], 3.0f);

  // The same process now plays the host. OpenBox sets both choices back to 0, so whatever the
  // click stored on the client side can't pass for a received answer.
  OpenBox(5, kClientNation);
  // All three copies must be accepted, although just the first has an effect.
  for (const auto& values : sent) EXPECT_TRUE(gn::DispatchRemoteValues(103, values.data(), client_));
  EXPECT_EQ(gd::OrderExecutionState.defenderChoice, 3);
  // The attacker's choice stays at 0 because the answer came for the defender. Nation 5 has no
  // player, so the battle starts all the same.
  EXPECT_EQ(gd::OrderExecutionState.attackerChoice, 0);
  EXPECT_EQ(calls_, std::vector<std::string>{"start battle 3"});
  EXPECT_TRUE(dropped_.empty());
}

// ---- Refused calls -----------------------------------------------------------

struct RefusedCase {
  const char* name;
  bool fromClient;
  int type;
  Values values;
};

class RefusedCalls : public RemoteFixture, public ::testing::WithParamInterface<RefusedCase> {};

// Stands before the table because the table's initialiser reads it, and objects in one source file
// are initialised in the order they are written.
const float kNaN = std::numeric_limits<float>::quiet_NaN();

// The rows cover a call the sender has no right to make, a value that isn't a usable number and an
// index past its table. 5e9 lies beyond the largest 32-bit integer, 2147483647. The ninth loss
// value counts from 1, so 161 means province 160, which is also refused when type 125 names it
// directly.
const RefusedCase kRefused[] = {
    {"ClientChangesAnOwner", true, 109, {11, 3}},
    {"ClientBuysUnits", true, 122, {3, 2, 0, 0, 5, 40, 2}},
    {"ClientMakesPolitics", true, 118, {3, 10, 0, 0, 2, 56, 100}},
    {"ClientPaysMaintenance", true, 123, {}},
    {"ClientAnswersForAnotherNation", true, 103, {5, 3}},
    {"ClientAnswersWithChoiceSeven", true, 103, {3, 7}},
    {"ClientAnswersForABattleItTakesNoPartIn", true, 103, {3, 3}},
    {"HostSendsNaN", false, 120, {0, 2, kNaN, 0, 0, 0, 0, 58}},
    {"HostSendsAValueBeyondThirtyTwoBits", false, 109, {11, 5e9f}},
    {"HostOpensTheInformationBox", false, 102, {101, 0, 8882, 0, 3, 11, 51}},
    {"HostNamesTheTerrain", false, 108, {29041, 0, 0, 1, 2, 3}},
    {"HostNamesAProvinceBeyondTheTable", false, 125, {160}},
    {"HostSendsLossesOutsideABattleWithoutTheirProvince", false, 112, {1, 0, 0, 2, 4, 4, 4, -1}},
    {"HostSendsLossesInAProvinceBeyondTheTable", false, 112, {1, 0, 0, 2, 4, 4, 4, -1, 161}},
    {"HostConcludesABattleLostByAThirdSide", false, 126, {11, 2}},
    {"HostNamesAResearchClassBeyondTheTable", false, 120, {0, 8, 1, 0, 0, 0, 0, 58}},
    {"HostNamesAPhaseBeyondSixty", false, 124, {61}},
    {"HostNamesAUnitTypeBeyondTheTable", false, 122, {0, 1, 0, 7, 250, 1, 1}},
    {"HostNamesAStatusOfInfinity", false, 118, {0, 10, 0, 0, 1, 56, std::numeric_limits<float>::infinity()}},
};

TEST_P(RefusedCalls, AreReportedChangeNothingAndDropTheSender) {
  const RefusedCase& c = GetParam();
  // The object exists in every row, so a refusal can't be put down to a missing object.
  if (ObjectExist(8882) != 1) MakeObjectCube(8882, 10);
  if (c.fromClient) {
    gd::NetworkHost = 1;
    gd::TurnNation = kHostNation;
    // A box for a battle between nations 0 and 5 is open.
    gd::OrderExecutionState.attackerNation = 0;
    // The client plays nation 3 and neither side of this battle, which is what makes its answer
    // for nation 3 wrong. For nation 5 it has no right to answer at all.
    gd::OrderExecutionState.defenderNation = 5;
    gd::OrderExecutionState.battleProvince = 26;
    gd::PhaseCode = 51;
    gd::WindowMode = 10001;
  }
  // The values are taken after the box has been opened, so the comparison below covers just what
  // the refused call did.
  const auto stock = gd::StockTable[3].pp;
  const auto status = gd::SideTable[10].status;
  const auto order = gd::OrderExecutionState;
  const int32_t window = gd::WindowMode, phase = gd::PhaseCode;
  const auto research = gd::ResearchClassTable[0][2];
  EXPECT_FALSE(gn::DispatchRemoteValues(c.type, c.values.v, c.fromClient ? client_ : host_));
  ASSERT_EQ(reports_.size(), 1u);
  // The report's key names the type of the call, so it must be this refusal that was reported and
  // not another one.
  EXPECT_EQ(reports_[0].key, "type " + std::to_string(c.type));
  EXPECT_TRUE(calls_.empty());
  EXPECT_EQ(gd::StockTable[3].pp, stock);
  EXPECT_EQ(gd::SideTable[10].status, status);
  // Compares the whole record, so a refused call that first wrote a choice or a slot and then gave
  // up would be noticed.
  EXPECT_EQ(std::memcmp(&gd::OrderExecutionState, &order, sizeof order), 0);
  EXPECT_EQ(gd::WindowMode, window);
  EXPECT_EQ(gd::PhaseCode, phase);
  EXPECT_EQ(gd::ResearchClassTable[0][2].progress, research.progress);
  EXPECT_EQ(gd::NetSyncState.stopReading, 0);
  // A refused call must not leave a pause either, which would hold up the records that follow.
  EXPECT_EQ(gd::SelectionState.replayBusy, 0);
  // The host removes the one client by its row and goes on, while a client that gets such a call
  // leaves its host.
  if (c.fromClient) {
    EXPECT_EQ(dropped_, std::vector<int32_t>{kClientNation});
  } else {
    EXPECT_EQ(leftHost_, 1);
  }
}

INSTANTIATE_TEST_SUITE_P(Table, RefusedCalls, ::testing::ValuesIn(kRefused),
                         [](const ::testing::TestParamInfo<RefusedCase>& i) { return i.param.name; });

// ---- Through the reader ------------------------------------------------------

class RemoteCallsRead : public RemoteFixture {};

TEST_F(RemoteCallsRead, ARefusedCallEndsItsMessage) {
  // A client's 103 for another nation, then a sound one: nothing of the
  // message is applied and the client is dropped once.
  gd::NetworkHost = 1;
  gd::TurnNation = kHostNation;
  // Clears the whole record, so both choices start at 0 and the check below can tell that nothing
  // was stored.
  gd::OrderExecutionState = {};
  gd::OrderExecutionState.attackerNation = 0;
  // The client's nation takes part in this battle, so the second record would be accepted on its
  // own. That it has no effect proves the message ended at the first.
  gd::OrderExecutionState.defenderNation = kClientNation;
  gd::OrderExecutionState.battleProvince = 11;
  gd::WindowMode = 10001;
  // The client plays nation 3 and answers here for 5.
  auto bytes = CallRecord(103, {5, 3});
  const auto good = CallRecord(103, {kClientNation, 3});
  bytes.insert(bytes.end(), good.begin(), good.end());
  EXPECT_EQ(Read(bytes, client_), 0);
  EXPECT_EQ(gd::OrderExecutionState.defenderChoice, 0);
  EXPECT_EQ(dropped_, std::vector<int32_t>{kClientNation});
  EXPECT_EQ(reports_.size(), 1u);
}

TEST_F(RemoteCallsRead, TheMonthEndStopsTheReadingAfterIt) {
  auto bytes = CallRecord(123, {});
  const auto next = CallRecord(124, {50});
  bytes.insert(bytes.end(), next.begin(), next.end());
  // The result is 1 because the message isn't used up: the record for the start of the execution
  // is still in it.
  EXPECT_EQ(Read(bytes, host_), 1);
  EXPECT_EQ(calls_, std::vector<std::string>{"maintenance"});
  EXPECT_EQ(gd::NetSyncState.stopReading, 1);
  // The position stands at 65, just behind the first record, so reading can go on with the second
  // without repeating the payment.
  EXPECT_EQ(gd::NetSyncState.readPosition, 65);
}

TEST_F(RemoteCallsRead, AnAnimatedStepPausesTheClientsReaderAfterIt) {
  auto bytes = CallRecord(110, {8882, 3, 4, 1, 0, 2, 1, 5});
  const auto next = CallRecord(125, {11});
  bytes.insert(bytes.end(), next.begin(), next.end());
  // The shot leaves a timed pause, so the reader stops after it and the clean-up isn't carried out
  // before the animation has had its time.
  EXPECT_EQ(Read(bytes, host_), 1);
  EXPECT_TRUE(Called("fire 8882,3,4,1"));
  EXPECT_FALSE(Called("clean up 11"));
  // The clean-up starts at byte 65 and is the next record to be read.
  EXPECT_EQ(gd::NetSyncState.readPosition, 65);
}

TEST_F(RemoteCallsRead, ClientsRemoteCallsAndEngineCommandsAreRefusedByTheReader) {
  gd::NetworkHost = 1;
  gd::TurnNation = kHostNation;
  // The rows hold calls a host may send, among them an engine command. Coming from a client, each
  // must be refused before any rule sees it.
  for (const auto& bytes : {CallRecord(109, {11, 3}), CallRecord(122, {3, 2, 0, 0, 5, 40, 2}),
                            CallRecord(118, {3, 10, 0, 0, 2, 56, 100}), CallRecord(123, {}),
                            EngineRecord(206, 13, {})}) {
    // Reports and drops are counted for each message. The calls aren't cleared, so the check after
    // the loop covers all five.
    reports_.clear();
    dropped_.clear();
    EXPECT_EQ(Read(bytes, client_), 0);
    EXPECT_EQ(reports_.size(), 1u);
    EXPECT_EQ(dropped_, std::vector<int32_t>{kClientNation});
  }
  EXPECT_TRUE(calls_.empty());
  EXPECT_EQ(gd::NetSyncState.stopReading, 0);
}

// Every malformed message (byte 0: 0 a client of this host playing the nation
// in byte 1, 1 the host of this client, 2 a machine without a row) read with
// the sample scenario's tables: refused and reported, no rule called, the
// tables as they were, the sender dropped.
TEST_F(RemoteCallsRead, MalformedMessagesLeaveTheTablesAsTheyWere) {
  // Each file in the folder is one case, so a new malformed message can be added without a change
  // to this test.
  const auto folder = std::filesystem::path(testsupport::SourceFolder()) / "tests/malformed/net_records";
  int seen = 0;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    SCOPED_TRACE(entry.path().filename().string());
    std::ifstream in(entry.path(), std::ios::binary);
    // The extra parentheses round the first iterator keep the compiler from reading this as the
    // declaration of a function.
    const std::vector<uint8_t> file((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    ASSERT_GE(file.size(), 2u);
    // The fixture's client plays this nation, so a file written for another one would be tested
    // with the wrong sender.
    ASSERT_EQ(file[1], kClientNation);
    // All the files run in one fixture, so the records of the previous file must go before the
    // next one is read.
    reports_.clear();
    dropped_.clear();
    leftHost_ = 0;
    calls_.clear();
    gn::NetSender sender = host_;
    if (file[0] == 1) {
      gd::NetworkHost = 0;
      gd::TurnNation = kClientNation;
    } else {
      gd::NetworkHost = 1;
      gd::TurnNation = kHostNation;
      sender = client_;
      if (file[0] == 2) {
        // A sender without a row plays no nation, so there is nobody to look up and no row that
        // could be dropped.
        sender.row = -1;
        sender.role = gn::SenderRole::Unknown;
      }
    }
    // A battle box between nations 0 and 5 is open.
    gd::OrderExecutionState.attackerNation = 0;
    gd::OrderExecutionState.defenderNation = 5;
    gd::OrderExecutionState.battleProvince = 26;
    gd::OrderExecutionState.BattleSubState = 0;
    gd::PhaseCode = 51;
    gd::WindowMode = 10001;
    // Copies of both tables, taken byte for byte comparable with the originals, so a change in any
    // nation is found and not just in the one a message names.
    const auto stocks = std::vector<gd::StockRecord>(std::begin(gd::StockTable), std::end(gd::StockTable));
    const auto sides = std::vector<gd::SideRecord>(std::begin(gd::SideTable), std::end(gd::SideTable));
    int32_t relations[gd::kMajorCount][gd::kMajorCount];
    std::memcpy(relations, gd::RelationTable, sizeof relations);
    const auto order = gd::OrderExecutionState;
    const int32_t owner = gd::ProvinceTable[11].control;
    // The two leading bytes describe the case and aren't part of the message. The result is
    // ignored, because what counts is the state afterwards.
    Read(std::vector<uint8_t>(file.begin() + 2, file.end()), sender);
    // A message may hold more than one bad record or value, so at least one report is asked for
    // and not exactly one.
    EXPECT_GE(reports_.size(), 1u);
    EXPECT_TRUE(calls_.empty());
    EXPECT_EQ(std::memcmp(stocks.data(), gd::StockTable, sizeof gd::StockTable), 0);
    EXPECT_EQ(std::memcmp(sides.data(), gd::SideTable, sizeof gd::SideTable), 0);
    EXPECT_EQ(std::memcmp(relations, gd::RelationTable, sizeof relations), 0);
    EXPECT_EQ(std::memcmp(&order, &gd::OrderExecutionState, sizeof order), 0);
    EXPECT_EQ(gd::ProvinceTable[11].control, owner);
    EXPECT_EQ(gd::WindowMode, 10001);
    EXPECT_EQ(gd::PhaseCode, 51);
    EXPECT_EQ(gd::NetSyncState.stopReading, 0);
    // A sender without a row is left out of both checks; for it the report and the unchanged
    // tables are enough.
    if (file[0] == 0) { EXPECT_EQ(dropped_, std::vector<int32_t>{kClientNation}); }
    if (file[0] == 1) { EXPECT_EQ(leftHost_, 1); }
    ++seen;
  }
  // An empty folder would let the loop pass without testing anything.
  EXPECT_GT(seen, 0);
}

// ---- Sending -----------------------------------------------------------------

TEST_F(RemoteCallsRead, SendGameActionQueuesOneRemoteCallRecord) {
  gd::TurnHandOverServices services;
  // Connects the game's sending call to the network writer, so the test covers the path from the
  // rule to the queued record.
  services.sendGameAction = [](int32_t addressee, int32_t type, const float (&v)[10]) {
    gn::QueueGameAction(addressee, type, v);
  };
  gd::SetTurnHandOverServices(services);
  gd::NetworkGame = 0;
  gd::SendGameAction(0, 121, 0, 0, 0, 0, 0, 0, 0, 0);
  EXPECT_EQ(MemblockExists(gn::kMainBlock), 0);  // outside a network game nothing is queued
  gd::NetworkGame = 1;
  gd::SendGameActionEx(0, 114, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10);
  // Taken out before the assertions, so a failing ASSERT can't leave the service in place for
  // later tests.
  gd::SetTurnHandOverServices({});
  ASSERT_EQ(MemblockExists(gn::kMainBlock), 1);
  EXPECT_EQ(gn::NetOutputBuffer.mainUsed, 65);
  EXPECT_EQ(MemblockWord(gn::kMainBlock, 1), 114);
  // Ten floats follow the 3-byte header, so value 1 stands at byte 3 and value 10 at byte 39.
  for (int i = 0; i < 10; ++i) EXPECT_FLOAT_EQ(MemblockFloat(gn::kMainBlock, 3 + 4 * i), float(i + 1));
  // A type outside the remote calls is not written in their layout.
  gn::QueueGameAction(0, 1000, Values{1}.v);
  // Type 1000 lies past the long records: it is reported and the buffer keeps its 65 bytes.
  EXPECT_EQ(gn::NetOutputBuffer.mainUsed, 65);
  EXPECT_EQ(reports_.size(), 1u);
}


// ---- The battle's conclusion through the program's rules ---------------------

// The host sends 126 once it has waited the conclusion's pause since the
// battle's last step; a client concludes at once, however recently its own
// clock stamped a step of that battle (its replay of the battle's begin, a
// destroyed stack): no later call would conclude it. An attacker's loss
// leaves the province as it was; the holder's loss hands it to the attacker.
class BattleConclusion : public RemoteFixture {
 protected:
  // Unlike the other tests, this fixture runs the program's own rules in place of the recorded
  // calls.
  void SetUp() override {
    RemoteFixture::SetUp();
    // A fatal failure in the base ends that function alone, and wiring the game over a half-built
    // scenario would hide the first error.
    if (HasFatalFailure()) return;
    app::WireGame();
    // Set after the wiring, so the drops and departures are recorded here and the test can show
    // that there were none.
    gn::Hooks().dropPeer = [this](int32_t row, const std::string&) { dropped_.push_back(row); };
    gn::Hooks().leaveHost = [this](const std::string&) { ++leftHost_; };
  }
  void TearDown() override {
    // Takes the rules out while the scenario they work on still exists; the base tears that down
    // next.
    app::UnwireGame();
    RemoteFixture::TearDown();
  }
};

TEST_F(BattleConclusion, AClientConcludesTheHostsBattleAtOnce) {
  constexpr int32_t kProvince = 11;
  const int32_t holder = gd::ProvinceTable[kProvince].control;
  // The tendency table below is read with the holder as index, and the loop looks for its opponent
  // among the majors, so a province without an owner or held by a minor won't do.
  ASSERT_TRUE(holder >= 0 && holder < gd::kMajorCount) << holder;
  // An attacker of the other side.
  int32_t attacker = -1;
  // Takes the first major with a side of its own that differs from the holder's. A tendency of 0
  // means no side, so such a nation is passed over.
  for (int32_t n = 0; n < gd::kMajorCount && attacker < 0; ++n)
    if (gd::SideTable[n].tendency != 0 && gd::SideTable[n].tendency != gd::SideTable[holder].tendency) attacker = n;
  ASSERT_GE(attacker, 0);
  struct Case {
    const char* what;
    // Side 0 is the holder and side 1 the attacker, the same numbering the slot table uses.
    int32_t losingSide;
    int32_t holderAfter;
  } cases[] = {{"the attacker lost", 1, holder}, {"the holder lost", 0, attacker}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Both sides' slots are emptied, so neither the sample units nor the stack moved by the
    // previous case can decide the outcome.
    for (auto& side : gd::UnitSlotTable[kProvince])
      for (gd::UnitSlot& s : side) s = gd::UnitSlot{};
    // The second case hands the province over, so the owner is set again for each case.
    gd::ProvinceTable[kProvince].control = holder;
    // The attacker's infantry that entered the province and won or lost.
    gd::UnitSlot& entered = gd::UnitSlotTable[kProvince][1][0];
    entered.nation = attacker;
    entered.unitType = 1;
    entered.numbers = 2;
    entered.carriedBy = -1;
    entered.slotState = -1;
    entered.markerObject = 9000;
    // The stack's marker must exist, because the conclusion works with the objects of the stacks
    // on the map.
    if (ObjectExist(9000) != 1) MakeObjectCube(9000, 10);
    gd::OrderExecutionState.battleProvince = kProvince;
    gd::OrderExecutionState.attackerNation = attacker;
    gd::OrderExecutionState.defenderNation = holder;
    gd::OrderExecutionState.BattleSubState = 3;
    gd::OrderExecutionState.battleRound = 100;
    gd::PhaseCode = 51;
    gd::GameSettings.battleSpeed = 100;
    // The last step is stamped with the current frame, so no time has passed since then. If the
    // client waited out the pause as the host does, the checks below would find the battle still
    // open.
    gd::BattleStepTime = gd::FrameTime;
    // The call goes through the reader, as a message from the host would, and not straight to the
    // dispatcher.
    EXPECT_EQ(Read(CallRecord(126, {kProvince, static_cast<float>(c.losingSide)}), host_), 0);
    // The battle's record is back at its idle values, so a later battle starts without leftovers.
    EXPECT_EQ(gd::OrderExecutionState.battleProvince, -1);
    EXPECT_EQ(gd::OrderExecutionState.BattleSubState, 0);
    EXPECT_EQ(gd::OrderExecutionState.battleResult, -1);
    EXPECT_EQ(gd::OrderExecutionState.attackerNation, -1);
    // Losing side 1 leaves the holder in place, and losing side 0 gives the province to the
    // attacker.
    EXPECT_EQ(gd::ProvinceTable[kProvince].control, c.holderAfter);
    // After a victory the attacker's stack has moved from side 1 to side 0, as it now holds the
    // province. After a defeat the entry on side 1 still names the attacker.
    EXPECT_EQ(gd::UnitSlotTable[kProvince][c.losingSide == 0 ? 0 : 1][0].nation, attacker);
    EXPECT_EQ(gd::GameState, 1);
  }
  EXPECT_TRUE(reports_.empty());
  EXPECT_EQ(leftHost_, 0);
}

}  // namespace
}  // namespace remotetest
