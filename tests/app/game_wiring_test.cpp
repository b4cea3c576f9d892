// The connections the program makes between the game's modules: which
// entries it fills, and the adapters where the two sides hand values over
// differently (results returned or left in SharedScratch, the province's
// object slots shown or emptied).
#include <gtest/gtest.h>

#include <cstring>
#include <functional>

#include "app/game_wiring.h"
#include "app/modules.h"
#include "engine/commands/object3d.h"
#include "engine/core/core.h"
#include "game/data/calendar.h"
#include "game/data/globals.h"
#include "game/data/map_scene.h"
#include "game/data/tables.h"
#include "game/flow/entries.h"
#include "engine/commands/camera.h"
#include "engine/commands/core.h"
#include "engine/commands/image.h"
#include "game/data/orders.h"
#include "game/data/flow_values.h"
#include "game/data/menu_layout.h"
#include "game/data/running_game.h"
#include "game/flow/diplomacy.h"
#include "game/flow/order_hooks.h"
#include "game/map/camera/camera_hooks.h"
#include "game/map/camera/map_camera.h"
#include "game/map/camera/object_detail.h"
#include "game/map/frontend/colour_table.h"
#include "game/map/frontend/saved_games.h"
#include "game/net/net_records.h"
#include "game/map/frontend/screen_kit.h"
#include "game/map/frontend/victory.h"
#include "game/map/hud/hud.h"
#include "game/map/scene/badges.h"
#include "game/map/scene/object_hooks.h"
#include "game/map/scene/object_scene.h"
#include "game/map/scene/scene.h"
#include "game/map/scene/scene_hooks.h"
#include "game/ai/ai_services.h"
#include "game/ai/ai_services_b.h"
#include "game/ai/offensives.h"
#include "game/ai/planner.h"
#include "game/ai/politics.h"
#include "game/ai/production.h"
#include "game/ai/research.h"
#include "game/ai/strength.h"
#include "game/data/order_files.h"
#include "game/flow/event_scripts.h"
#include "game/flow/execution.h"
#include "game/flow/land_battle.h"
#include "game/units/battle_phases.h"
#include "game/units/unit_services.h"
#include "platform/services.h"
#include "platform/window.h"

namespace {

namespace gd = game::data;
namespace gf = game::flow;
namespace gm = game::map;
namespace gu = game::units;
namespace gn = game::net;

// Runs each test against a started engine with the game's entries already filled, so a test can
// call an entry the way the game does and read the result in the module behind it. GoogleTest
// makes a new fixture for each test, but the entries, tables and flags are globals that live on
// between tests. A test that changes one therefore has to put it back itself; the fixture only
// starts, wires, unwires and stops.
class GameWiring : public ::testing::Test {
 protected:
  // The order counts: the backend is chosen and the link table filled before StartEngine takes the
  // table, and the game is wired once the engine runs. GTEST_FAIL returns from SetUp, so after a
  // failed start started_ stays false, WireGame is not reached and GoogleTest skips the test body.
  void SetUp() override {
    platform::SetBackend(platform::Backend::Real);
    app::FillModuleLinkTable(links_);
    if (!engine::core::StartEngine(links_)) GTEST_FAIL() << "the engine did not start";
    started_ = true;
    app::WireGame();
  }
  // Undoes SetUp in reverse, emptying the game's entries while the engine is still up. GoogleTest
  // calls this even when SetUp failed, so UnwireGame also runs without a WireGame before it, and
  // started_ keeps ShutdownEngine from running on an engine that never started.
  void TearDown() override {
    app::UnwireGame();
    if (started_) engine::core::ShutdownEngine();
  }
  engine::core::ModuleLinkTable links_;
  bool started_ = false;
};

// Checks presence alone: an entry converted to bool tells whether it holds something to call.
// Whether it holds the right function is left to FilledEntriesReachTheirModules.
TEST_F(GameWiring, FillsWhatExistsAndLeavesTheRestEmpty) {
  const gf::MapEntries& m = gf::Map();
  // One row of the table: the name printed on a mismatch, what the entry holds now, and what it
  // should hold. A row with wired false would demand that the entry be empty.
  struct Member {
    const char* name;
    bool set;
    bool wired;
  };
  // The set column is worked out while this array is built, after SetUp has wired the game. Add a
  // row here when WireGame fills a new entry; an entry without a row can go empty unnoticed by
  // this test.
  const Member members[] = {
      {"runFrontEnd", bool(m.runFrontEnd), true},
      {"buildMapScene", bool(m.buildMapScene), true},
      {"resetMapScene", bool(m.resetMapScene), true},
      {"loadSharedImages", bool(m.loadSharedImages), true},
      {"loadMenuGraphics", bool(m.loadMenuGraphics), true},
      {"loadScreenBackground", bool(m.loadScreenBackground), true},
      {"playMusicFile", bool(m.playMusicFile), true},
      {"findOwnMainCityObject", bool(m.findOwnMainCityObject), true},
      {"placeUnitObjects", bool(m.placeUnitObjects), true},
      {"getGroundHeight", bool(m.getGroundHeight), true},
      {"units.findProvincePath", bool(gf::Units().findProvincePath), true},
      {"units.copyUnitSlot", bool(gf::Units().copyUnitSlot), true},
      {"units.changeProvinceOwner", bool(gf::Units().changeProvinceOwner), true},
      {"engine.objectVisible", bool(gf::Engine().objectVisible), true},
      {"engine.sync", bool(gf::Engine().sync), true},
      {"unitServices.placeUnitObjects", bool(gu::CurrentUnitServices().placeUnitObjects), true},
      {"sceneHooks.placeMapUnits", bool(gm::Hooks().placeMapUnits), true},
      // The HUD, the camera, moving stacks, saved games, battles and the turn.
      {"drawMapHud", bool(m.drawMapHud), true},
      {"buildMinimap", bool(m.buildMinimap), true},
      {"showInfoBox", bool(m.showInfoBox), true},
      {"buildPhaseTitleText", bool(m.buildPhaseTitleText), true},
      {"initMapCamera", bool(m.initMapCamera), true},
      {"updateMapCamera", bool(m.updateMapCamera), true},
      {"updateProvinceObjectDetail", bool(m.updateProvinceObjectDetail), true},
      {"runUnitGallery", bool(m.runUnitGallery), true},
      {"checkVictory", bool(m.checkVictory), true},
      {"writeSavedGamesIndex", bool(m.writeSavedGamesIndex), true},
      {"units.dragSelectedUnit", bool(gf::Units().dragSelectedUnit), true},
      {"units.moveStackAlongPath", bool(gf::Units().moveStackAlongPath), true},
      {"units.undoMoveOrder", bool(gf::Units().undoMoveOrder), true},
      {"units.runBattleStep", bool(gf::Units().runBattleStep), true},
      {"turn.monthlyUpdate", bool(gf::Turn().monthlyUpdate), true},
      {"turn.runLandBattleChoice", bool(gf::Turn().runLandBattleChoice), true},
      // The battles' phases and aftermath, province events and the computer player.
      {"units.runSeaBattlePhase", bool(gf::Units().runSeaBattlePhase), true},
      {"units.runAirBattlePhase", bool(gf::Units().runAirBattlePhase), true},
      {"units.runBattleAftermath", bool(gf::Units().runBattleAftermath), true},
      {"units.chooseRetreatProvince", bool(gf::Units().chooseRetreatProvince), true},
      {"units.retreatUnit", bool(gf::Units().retreatUnit), true},
      {"units.destroyUnitsInSlot", bool(gf::Units().destroyUnitsInSlot), true},
      {"unitServices.runStrategicStrikeStep", bool(gu::CurrentUnitServices().runStrategicStrikeStep), true},
      {"unitServices.makeObjectSmoke", bool(gu::CurrentUnitServices().makeObjectSmoke), true},
      {"unitServices.adjustCombatValue", bool(gu::CurrentUnitServices().adjustCombatValue), true},
      {"unitServices.runProvinceEvents", bool(gu::CurrentUnitServices().runProvinceEvents), true},
      {"battlePhases.executeMovesIntoProvince", bool(gu::CurrentBattlePhaseHooks().executeMovesIntoProvince), true},
      {"battlePhases.resetAllyMoves", bool(gu::CurrentBattlePhaseHooks().resetAllyMoves), true},
      {"battlePhases.estimateStrengthAtProvince", bool(gu::CurrentBattlePhaseHooks().estimateStrengthAtProvince),
       true},
      {"battlePhases.undimAllUnitObjects", bool(gu::CurrentBattlePhaseHooks().undimAllUnitObjects), true},
      {"hud.readProvinceEventBlock", bool(gm::Services().readProvinceEventBlock), true},
      {"hud.executeProvinceEvent", bool(gm::Services().executeProvinceEvent), true},
      {"hud.markFreeUnitsForOrders", bool(gm::Services().markFreeUnitsForOrders), true},
      {"ai.planComputerNation", bool(gf::Ai().planComputerNation), true},
      {"ai.runComputerPolitics", bool(gf::Ai().runComputerPolitics), true},
      {"ai.runComputerResearch", bool(gf::Ai().runComputerResearch), true},
      {"ai.runComputerProduction", bool(gf::Ai().runComputerProduction), true},
      {"aiServices.addPlannedMove", bool(game::ai::CurrentAiServices().addPlannedMove), true},
      {"choices.attackRank", bool(game::ai::ChoiceHooks().attackRank), true},
      {"choices.moveToProvince", bool(game::ai::ChoiceHooks().moveToProvince), true},
      {"eventScripts.deleteObject", bool(gf::EventScriptCommandHooks().deleteObject), true},
      // The map's input.
      {"handleMapMouse", bool(m.handleMapMouse), true},
      {"dispatchMapClick", bool(m.dispatchMapClick), true},
      {"turn.runPoliticsStep", bool(gf::Turn().runPoliticsStep), true},
      // Weight sets, learning and the turn's report boxes.
      {"ai.pickWeightSet", bool(gf::Ai().pickWeightSet), true},
      {"ai.computeFitnessBand", bool(gf::Ai().computeFitnessBand), true},
      {"ai.selectWeightSetFiles", bool(gf::Ai().selectWeightSetFiles), true},
      {"ai.reviewWeightSet", bool(gf::Ai().reviewWeightSet), true},
      {"ai.updateUnitTypeRatings", bool(gf::Ai().updateUnitTypeRatings), true},
      {"unitServices.reportBattleHit", bool(gu::CurrentUnitServices().reportBattleHit), true},
      {"unitServices.updateFitnessAfterBattle", bool(gu::CurrentUnitServices().updateFitnessAfterBattle), true},
      {"unitServices.updateFitnessForEvent", bool(gu::CurrentUnitServices().updateFitnessForEvent), true},
      {"hud.formatPoliticsEventText", bool(gm::Services().formatPoliticsEventText), true},
      {"showPictureInfoBox", bool(m.showPictureInfoBox), true},
      // The network game's records and tick.
      {"net.runNetTick", bool(gf::Net().runNetTick), true},
      {"net.clearPlayerTimeStamps", bool(gf::Net().clearPlayerTimeStamps), true},
      {"net.sendNetRecord", bool(gf::Net().sendNetRecord), true},
      {"net.packNetRecord", bool(gf::Net().packNetRecord), true},
      // The first-person battle.
      {"battle.runBattleFrame", bool(gf::Battle().runBattleFrame), true},
      {"battle.startBattle", bool(gf::Battle().startBattle), true},
      {"battle.readBattleState", bool(gf::Battle().readBattleState), true},
  };
  // EXPECT rather than ASSERT, so one run names each entry that differs instead of stopping at the
  // first.
  for (const Member& member : members) EXPECT_EQ(member.set, member.wired) << member.name;
  // The game data's rules make their objects in the world map's scene.
  EXPECT_EQ(&gd::CurrentMapScene(), static_cast<gd::MapScene*>(&gm::WorldMapObjects()));
}

// Each filled entry, called as its caller calls it, reaches the module behind
// it: the effect shows in that module's state.
TEST_F(GameWiring, FilledEntriesReachTheirModules) {
  // A named check. The lambdas capture nothing and return void, which the ASSERT macros need; a
  // failed ASSERT leaves that one check and the loop goes on with the next case.
  struct Case {
    const char* name;
    std::function<void()> check;
  };
  // The cases run in this order within one engine session, so what one leaves in the globals is
  // seen by those after it. Keep the restoring lines at a case's end when changing it, and put new
  // ones after the last expectation.
  const Case cases[] = {
      {"map.showInfoBox: a refusal shows the refusal picture",
       [] {
         // Cleared first, so the 103 expected below must come from this call and not from a box
         // opened earlier.
         gd::WindowMode = 0;
         gf::Map().showInfoBox('2', 11, "No way", "OK", "");
         EXPECT_EQ(gm::InfoBoxText.image, 50);
         EXPECT_EQ(gd::WindowMode, 103);
         EXPECT_STREQ(gm::InfoBoxText.buttonOne, "OK");
         // The second call follows a refusal that set picture 50, so finding 0 proves that kind
         // '1' clears the picture rather than leaving the old one.
         gf::Map().showInfoBox('1', 12, "News", "OK", "");
         EXPECT_EQ(gm::InfoBoxText.image, 0);
         gd::WindowMode = 0;
       }},
      {"unitServices.showInfoBox: the unit rules' refusals open the same box",
       [] {
         gd::WindowMode = 0;
         // The same box reached from the unit rules' side. The case before ended with picture 0,
         // so the 50 has to be set by this call.
         gu::svc::ShowInfoBox('2', 11, "The limit of units in the province is reached !", "OK", "");
         EXPECT_EQ(gd::WindowMode, 103);
         EXPECT_EQ(gm::InfoBoxText.image, 50);
         gd::WindowMode = 0;
       }},
      {"map.buildPhaseTitleText and unitServices.buildPhaseTitleText: the title line",
       [] {
         gd::PhaseTitleText[0] = '\0';
         gf::Map().buildPhaseTitleText();
         EXPECT_STRNE(gd::PhaseTitleText, "");
         // Emptied again between the two calls; otherwise the text left by the map's entry would
         // satisfy the check on the unit rules' entry.
         gd::PhaseTitleText[0] = '\0';
         gu::svc::BuildPhaseTitleText();
         EXPECT_STRNE(gd::PhaseTitleText, "");
       }},
      {"net.packNetRecord: a remote call goes into the network game's send buffer",
       [] {
         // The fill level is compared with what it was before, so the case does not depend on the
         // buffer starting empty.
         const int32_t before = gn::NetOutputBuffer.mainUsed;
         const float values[10] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
         gf::Net().packNetRecord(0, 120, "", values);
         EXPECT_GT(gn::NetOutputBuffer.mainUsed, before);
         // Drops the packed record, so that it does not stay in the buffer for a later case or
         // test.
         gn::ClearNetBuffers();
       }},
      {"map.minimapSize: the minimap picture's size once the HUD is built",
       [] {
         const int32_t row = gd::ScreenBoxRow("Minimap-Image");
         // A negative row would index in front of ScreenBoxTable on the next lines, so the case
         // has to stop here if the name is not found.
         ASSERT_GE(row, 0);
         gd::ScreenBoxTable[row].mapScreen[0] = 140;
         gd::ScreenBoxTable[row].mapScreen[1] = 120;
         // Starting at -1 makes the 0 expected for an unbuilt HUD a value the entry wrote, not one
         // that was there already.
         int32_t w = -1, h = -1;
         gd::HudImagesBuilt = 0;
         gf::Map().minimapSize(w, h);
         EXPECT_EQ(w, 0);
         // The same table row now gives 140 by 120: the flag decides whether the stored size is
         // reported or 0.
         gd::HudImagesBuilt = 1;
         gf::Map().minimapSize(w, h);
         EXPECT_EQ(w, 140);
         EXPECT_EQ(h, 120);
         gd::HudImagesBuilt = 0;
       }},
      {"map.prepareHudForGame: manual closed, detail set afresh",
       [] {
         // Both start non-zero so that the zeros below show the entry's work. Clearing
         // DetailInitialised is what makes the detail settings count as not yet set.
         gm::ManualPage = 4;
         gm::DetailInitialised = 1;
         gf::Map().prepareHudForGame();
         EXPECT_EQ(gm::ManualPage, 0);
         EXPECT_EQ(gm::DetailInitialised, 0);
       }},
      {"map.initMapCamera: the camera's height limit and north lock",
       [] {
         // Both values are put in the opposite state first: the lock off and the limit 0, which
         // the last check would not accept.
         gm::CameraNorthLock = 0;
         gm::CameraHeightLimit = 0;
         gf::Map().initMapCamera(gd::MapCameraId, -1);
         EXPECT_EQ(gm::CameraNorthLock, 1);
         EXPECT_GT(gm::CameraHeightLimit, 0);
       }},
      {"cameraHooks.cameraLimits: the world map's camera limits and ground",
       [] {
         // A copy of the whole record, put back at the end, because the case overwrites five of
         // its fields.
         const gm::MapAreaRecord saved = gm::MapAreaBounds[0];
         // Five different numbers, so an adapter that mixed up two limits, such as xMax and zMax,
         // would give 800 where 900 is expected.
         gm::MapAreaBounds[0].cameraXMin = 10.0f;
         gm::MapAreaBounds[0].cameraXMax = 900.0f;
         gm::MapAreaBounds[0].cameraZMin = 20.0f;
         gm::MapAreaBounds[0].cameraZMax = 800.0f;
         gm::MapAreaBounds[0].areaTerrain = 77;
         const gm::CameraLimits l = gm::hook::Limits();
         EXPECT_FLOAT_EQ(l.xMin, 10.0f);
         EXPECT_FLOAT_EQ(l.xMax, 900.0f);
         EXPECT_FLOAT_EQ(l.zMin, 20.0f);
         EXPECT_FLOAT_EQ(l.zMax, 800.0f);
         EXPECT_EQ(l.terrain, 77);
         gm::MapAreaBounds[0] = saved;
       }},
      {"cameraHooks.sceneryObject: a province's object slot",
       [] {
         const int32_t saved = gd::ProvinceObjectTable[7].object[3];
         gd::ProvinceObjectTable[7].object[3] = 4321;
         EXPECT_EQ(gm::hook::SceneryObject(7, 3), 4321);
         // Out-of-range places answer 0, the value for no object, instead of reading outside the
         // table. Tested are a province below the first and a slot number equal to the slot count,
         // which is one past the last slot.
         EXPECT_EQ(gm::hook::SceneryObject(-1, 3), 0);
         EXPECT_EQ(gm::hook::SceneryObject(7, gd::kProvinceObjectSlots), 0);
         gd::ProvinceObjectTable[7].object[3] = saved;
       }},
      {"unitServices map camera view, set and shift: the map camera",
       [] {
         const float position[3] = {100.0f, 200.0f, 300.0f};
         const float angles[3] = {30.0f, 0.0f, 0.0f};
         gu::svc::SetMapCameraView(position, angles);
         // The shift acts along x alone: x goes from 100 to 50, while y and z stay 200 and 300 and
         // the tilt stays at 30 degrees within a thousandth.
         gu::svc::ShiftMapCamera(-50.0f);
         float p[3] = {}, a[3] = {};
         gu::svc::MapCameraView(p, a);
         EXPECT_FLOAT_EQ(p[0], 50.0f);
         EXPECT_FLOAT_EQ(p[1], 200.0f);
         EXPECT_FLOAT_EQ(p[2], 300.0f);
         EXPECT_NEAR(a[0], 30.0f, 1e-3f);
       }},
      {"units.undoMoveOrder (through the order undo): oil back and the row cleared",
       [] {
         // A reference, so that the checks below see what the undo did to the table itself; saved
         // is the copy that restores it.
         gd::MoveOrder& row = gd::NationOrderTable[1].moves[5];
         const gd::MoveOrder saved = row;
         const int32_t oil = gd::StockTable[1].oil;
         // The row carries an oil cost of 40. Undoing it raises nation 1's stock from oil to oil +
         // 40 and leaves cost and order number at 0. The stock is compared with the value read
         // beforehand, so its starting level does not matter.
         row = gd::MoveOrder{-1, -1, -1, -1, -1, -1, -1, -1, 0, 40, 0, 0, 9, 3};
         gf::Units().undoMoveOrder(1, 9, 5);
         EXPECT_EQ(gd::StockTable[1].oil, oil + 40);
         EXPECT_EQ(row.costOil, 0);
         EXPECT_EQ(row.orderNumber, 0);
         row = saved;
         gd::StockTable[1].oil = oil;
       }},
      {"units.dragSelectedUnit: a move without its plate ends",
       [] { EXPECT_EQ(gf::Units().dragSelectedUnit(99999, 0, 0, 0, 0, 0, 5.0f, 100.0f, 0), 0.0f); }},
      {"units.moveStackAlongPath: a place outside the tables is refused",
       [] { EXPECT_EQ(gf::Units().moveStackAlongPath(0, -1, 0, 0, 1, 3, -1, -1, 0, 0), 0); }},
      {"orders.setMapInput: the map's input switch",
       [] {
         gd::OrderWindowFlag = 1;
         gf::OrderHooksInUse().setMapInput(false);
         EXPECT_EQ(gd::OrderWindowFlag, 0);
         gf::OrderHooksInUse().setMapInput(true);
         EXPECT_EQ(gd::OrderWindowFlag, 1);
         // The sound entry is checked for presence and not called.
         EXPECT_TRUE(gf::OrderHooksInUse().playSound);
       }},
      {"turn.battleBoxOrigin: the open box's corner",
       [] {
         // Two different numbers, so that x and y handed back in the wrong order would show.
         gm::BoxOrigin[0] = 200;
         gm::BoxOrigin[1] = 100;
         int32_t x = 0, y = 0;
         gf::Turn().battleBoxOrigin(x, y);
         EXPECT_EQ(x, 200);
         EXPECT_EQ(y, 100);
       }},
      {"turn.battleBoxButtonAt: the map's battle box buttons",
       [] {
         gm::BoxOrigin[0] = 200;
         gm::BoxOrigin[1] = 100;
         // With the corner at 200, 100 the two points lie 200 across and 360 or 200 down inside
         // the box. The result is compared with the map's own function, so moving a button in the
         // layout does not break this case; a wrong hand-over of the coordinates does.
         for (int32_t y : {460, 300})
           EXPECT_EQ(gf::Turn().battleBoxButtonAt(400, y), gm::BattleBoxButtonAt(400, y)) << y;
       }},
      {"turn.computeRelation: the diplomacy's relation rule",
       [] { EXPECT_EQ(gf::Turn().computeRelation(0, 1), gf::ComputeRelation(0, 1)); }},
      {"hud.chosenSaveSlot: the saved game a network game matched",
       [] {
         const int32_t saved = gd::MatchedSaveSlot;
         gd::MatchedSaveSlot = 7;
         EXPECT_EQ(gm::Services().chosenSaveSlot(), 7);
         gd::MatchedSaveSlot = saved;
       }},
      {"frontEnd.startGame: the set-up's human nation enters the orders",
       [] {
         const int32_t local = gd::LocalNation, turn = gd::TurnNation;
         gd::LocalNation = 3;
         gm::screen::Hooks().startGame(-1);
         EXPECT_EQ(gd::TurnNation, 3);
         // Without a human nation the turn value becomes kMajorCount, not -1, so code that reads
         // TurnNation has to expect a value equal to the count of major nations.
         gd::LocalNation = -1;  // a game of computer players only
         gm::screen::Hooks().startGame(-1);
         EXPECT_EQ(gd::TurnNation, gd::kMajorCount);
         gd::LocalNation = local;
         gd::TurnNation = turn;
       }},
      {"map.checkVictory: the victory check",
       [] { EXPECT_EQ(gf::Map().checkVictory(), gm::CheckVictory()); }},
      {"units.runSeaBattlePhase / runAirBattlePhase: without orders or fleets that meet, each phase ends",
       [] {
         const int32_t phase = gd::PhaseCode;
         // This and the next three lines leave the phases nothing to do: no orders, no battle
         // province, no step under way, and the sea scan already at the end of the provinces. With
         // any of them left over, a phase could stay in a battle and not move on.
         gd::ResetAllOrders();
         gd::OrderExecutionState.battleProvince = -1;
         gd::OrderExecutionState.BattleSubState = 0;
         gf::SeaBattleScanProvince = gd::kProvinceCount;
         gd::PhaseCode = 52;
         gf::Units().runSeaBattlePhase();
         EXPECT_EQ(gd::PhaseCode, 53);
         // Starts from the 53 the sea phase has just left, so the two calls together walk the
         // phase code from 52 through 53 to 54.
         gf::Units().runAirBattlePhase();
         EXPECT_EQ(gd::PhaseCode, 54);
         gd::PhaseCode = phase;
       }},
      {"units.destroyUnitsInSlot: the aftermath's pacing holds the stack",
       [] {
         const int32_t frame = gd::FrameTime, step = gd::BattleStepTime;
         gd::BattleStepTime = 10000;
         // The clock stands 500 past the last battle step. The first call answers 0, meaning not
         // finished, so its caller has to ask again on a later frame.
         gd::FrameTime = 10500;  // within the pacing delay: nothing happens yet
         EXPECT_EQ(gf::Units().destroyUnitsInSlot(5, 0, 0), 0);
         // Slot -1 answers 1, finished, at once although the delay is still running: an empty
         // request does not wait for the pacing.
         EXPECT_EQ(gf::Units().destroyUnitsInSlot(-1, 0, 0), 1);  // nothing to destroy
         gd::FrameTime = frame;
         gd::BattleStepTime = step;
       }},
      {"units.chooseRetreatProvince, retreatUnit, runBattleAftermath: the aftermath's own rules",
       [] {
         using Retreat = int32_t (*)(int32_t, int32_t, int32_t);
         using Move = void (*)(int32_t, int32_t, int32_t, int32_t);
         using Step = void (*)();
         // target gives a pointer to the stored function only when the type matches exactly, and
         // null otherwise, so it is checked before it is read. This proves which function is wired
         // without running it, which would need a battle set up. Wrapping an entry in a lambda
         // makes target return null here even if the lambda calls the same function.
         ASSERT_NE(gf::Units().chooseRetreatProvince.target<Retreat>(), nullptr);
         EXPECT_EQ(*gf::Units().chooseRetreatProvince.target<Retreat>(), &gu::ChooseRetreatProvince);
         ASSERT_NE(gf::Units().retreatUnit.target<Move>(), nullptr);
         EXPECT_EQ(*gf::Units().retreatUnit.target<Move>(), &gu::RetreatUnit);
         ASSERT_NE(gf::Units().runBattleAftermath.target<Step>(), nullptr);
         EXPECT_EQ(*gf::Units().runBattleAftermath.target<Step>(), &gu::RunBattleAftermath);
         using Strike = int32_t (*)(int32_t, int32_t);
         ASSERT_NE(gu::CurrentUnitServices().runStrategicStrikeStep.target<Strike>(), nullptr);
         EXPECT_EQ(*gu::CurrentUnitServices().runStrategicStrikeStep.target<Strike>(), &gu::RunStrategicStrikeStep);
       }},
      {"unitServices.adjustCombatValue and the choices' estimates: the computer player's strength rules",
       [] {
         using Adjust = int32_t (*)(int32_t, int32_t, int32_t, int32_t, int32_t);
         // The unit rules and the planner's choices each hold their own entry for this rule. Both
         // are checked, so that the two sides go on judging strength by the same function.
         ASSERT_NE(gu::CurrentUnitServices().adjustCombatValue.target<Adjust>(), nullptr);
         EXPECT_EQ(*gu::CurrentUnitServices().adjustCombatValue.target<Adjust>(), &game::ai::AdjustCombatValue);
         ASSERT_NE(game::ai::ChoiceHooks().adjustCombatValue.target<Adjust>(), nullptr);
         EXPECT_EQ(*game::ai::ChoiceHooks().adjustCombatValue.target<Adjust>(), &game::ai::AdjustCombatValue);
         // Compared by result rather than by stored function, so this entry may be an adapter
         // around the estimate.
         EXPECT_EQ(gu::CurrentBattlePhaseHooks().estimateStrengthAtProvince(2, 7, 1, 0),
                   game::ai::EstimateStrengthAtProvince(2, 7, 1, 0));
       }},
      {"battlePhases.seaEncounterCursor: the scan place the land phase resets",
       [] { EXPECT_EQ(&gu::CurrentBattlePhaseHooks().seaEncounterCursor(), &gf::SeaBattleScanProvince); }},
      {"battlePhases.resetAllyMoves: a picked battle starts the allied passes afresh",
       [] {
         // All three start non-zero, so a reset that forgets one is caught. A leftover pass number
         // would let the next battle begin in the middle of the allied passes.
         gf::LandBattle.forcesMoved = 1;
         gf::LandBattle.reinforcementPass = 6;
         gf::LandBattle.reinforcementsDone = 1;
         gu::CurrentBattlePhaseHooks().resetAllyMoves();
         EXPECT_EQ(gf::LandBattle.forcesMoved, 0);
         EXPECT_EQ(gf::LandBattle.reinforcementPass, 0);
         EXPECT_EQ(gf::LandBattle.reinforcementsDone, 0);
       }},
      {"battlePhases.executeMovesIntoProvince: the flow's mover",
       [] {
         using Mover = int32_t (*)(int32_t, int32_t);
         ASSERT_NE(gu::CurrentBattlePhaseHooks().executeMovesIntoProvince.target<Mover>(), nullptr);
         EXPECT_EQ(*gu::CurrentBattlePhaseHooks().executeMovesIntoProvince.target<Mover>(),
                   &gf::ExecuteMovesIntoProvince);
       }},
      {"ai entries: the computer player's monthly decisions",
       [] {
         using Plan = void (*)(int32_t);
         using Phase = void (*)();
         EXPECT_EQ(*gf::Ai().planComputerNation.target<Plan>(), &game::ai::PlanComputerNation);
         EXPECT_EQ(*gf::Ai().runComputerPolitics.target<Phase>(), &game::ai::RunComputerPolitics);
         EXPECT_EQ(*gf::Ai().runComputerResearch.target<Phase>(), &game::ai::RunComputerResearch);
         EXPECT_EQ(*gf::Ai().runComputerProduction.target<Phase>(), &game::ai::RunComputerProduction);
         // This one sits among the HUD's services but leads to the computer player's code, so a
         // change to that function also reaches the map screen.
         EXPECT_EQ(*gm::Services().markFreeUnitsForOrders.target<Plan>(), &game::ai::MarkFreeUnitsForOrders);
       }},
      {"choices: the planner's scratch",
       [] {
         // Clears the planner's tables before the case writes its own numbers; the lines at the
         // end return them and the three single values to rest for the cases that follow.
         game::ai::ResetPlannerTables();
         // The five numbers all differ, so a getter that read the neighbouring field, such as
         // attack 130 for present 120, would be seen.
         game::ai::PlannerProvinceList[2].attackRank = 44;
         game::ai::PlannerProvinceList[3].defenceRank = 55;
         game::ai::PlannerStrengthTable[9].present = 120;
         game::ai::PlannerStrengthTable[9].attack = 130;
         game::ai::PlannerStrengthTable[9].landPresent = 70;
         const game::ai::ChoiceServices& c = game::ai::ChoiceHooks();
         EXPECT_EQ(c.attackRank(2), 44);
         EXPECT_EQ(c.defenceRank(3), 55);
         // Outside the province list a rank answers -1, while a strength asked for outside its
         // table answers 0 below. Callers must not treat the two alike.
         EXPECT_EQ(c.attackRank(-1), -1);
         EXPECT_EQ(c.attackRank(gd::kProvinceCount), -1);
         EXPECT_EQ(c.presentStrength(9), 120);
         EXPECT_EQ(c.attackStrength(9), 130);
         EXPECT_EQ(c.landPresentStrength(9), 70);
         EXPECT_EQ(c.presentStrength(gd::kProvinceCount), 0);
         // Checked both ways: the setter has to write the planner's own variable, and the getter
         // has to read that same one.
         c.setInvasionUnderway(1);
         EXPECT_EQ(game::ai::InvasionUnderway, 1);
         EXPECT_EQ(c.invasionUnderway(), 1);
         c.setScenarioPlanState(2);
         EXPECT_EQ(game::ai::ScenarioPlanState, 2);
         EXPECT_EQ(c.scenarioPlanState(), 2);
         game::ai::InvasionThreat = 0.5f;
         EXPECT_FLOAT_EQ(c.invasionThreat(), 0.5f);
         game::ai::ResetPlannerTables();
         game::ai::InvasionUnderway = 0;
         game::ai::ScenarioPlanState = 0;
         game::ai::InvasionThreat = 0.0f;
       }},
      {"province events: a conquest's script, the HUD's stepping, a new game closes a pending one",
       [] {
         using Conquest = void (*)(int32_t, int32_t, int32_t);
         EXPECT_EQ(*gu::CurrentUnitServices().runProvinceEvents.target<Conquest>(), &gf::RunProvinceEvents);
         using Step = int32_t (*)();
         EXPECT_EQ(*gm::Services().readProvinceEventBlock.target<Step>(), &gf::ReadProvinceEventBlock);
         EXPECT_EQ(*gm::Services().executeProvinceEvent.target<Step>(), &gf::ExecuteProvinceEvent);
         // The script is handed over as text, with two province blocks that each end in -END-. It
         // must still be open when the call returns, which the ASSERT below confirms; otherwise
         // the later check that a new game closes it would pass with nothing to close.
         gf::RunEventScriptText("t.txt", "---PROVINCES:\r\nPROVINCE:\r\nl\r\nPROV:\r\n20\r\nCONTROL:\r\n0\r\n"
                                         "-END-\r\nPROVINCE:\r\nl\r\nPROV:\r\n21\r\nCONTROL:\r\n0\r\n-END-\r\n");
         ASSERT_TRUE(gf::EventScriptOpen());
         // The same entry that puts the human nation into the orders also has to drop a pending
         // script, or events of the old game could go on in the new one.
         gm::screen::Hooks().startGame(-1);  // a new game
         EXPECT_FALSE(gf::EventScriptOpen());
         EXPECT_EQ(gd::EventStep, 0);
       }},
  };
  for (const Case& c : cases) {
    // Adds the case's name to each failure reported inside it, since the checks do not print it
    // themselves.
    SCOPED_TRACE(c.name);
    c.check();
  }
}

TEST_F(GameWiring, ColoursOfTheTableAndBlackOutsideIt) {
  // The table is filled first, so the comparisons below are made against real colours.
  gm::InitColourTable();
  const auto colour = gf::Map().colour;
  EXPECT_EQ(colour(gm::kColourWhite), gm::ColourTable[gm::kColourWhite]);
  // The last valid index. Together with kColourCount in the next list it fixes the edge exactly:
  // one step further the answer is black.
  EXPECT_EQ(colour(gm::kColourCount - 1), gm::ColourTable[gm::kColourCount - 1]);
  // Below the table, just past it and far past it. The answer has a full top byte with the three
  // colour bytes at zero, so a bad index gives black and not the value 0.
  for (int32_t index : {-1, gm::kColourCount, 100000}) EXPECT_EQ(colour(index), 0xFF000000u) << index;
}

TEST_F(GameWiring, UnitRulesGetPlateSizesAndThePointMovedTo) {
  // The map and the unit rules each have their own size type, so the adapter copies the fields one
  // by one. Each field is compared, to catch one that was left out or swapped.
  const gm::PlateSize direct = gm::ScaleForKind("Tank", 10, 0, 0, 0, 0);
  const gu::KindScale wired = gu::svc::ScaleForKind("Tank", 10, 0, 0, 0, 0);
  EXPECT_FLOAT_EQ(wired.lift, direct.lift);
  EXPECT_FLOAT_EQ(wired.x, direct.x);
  EXPECT_FLOAT_EQ(wired.y, direct.y);
  EXPECT_FLOAT_EQ(wired.z, direct.z);

  // The scene leaves the point in SharedScratch; the unit rules get it back.
  gm::MapAreaBounds[0] = gm::MapAreaRecord{0, 0.0f, 1000.0f, 0.0f, 1000.0f, 0.0f, 1000.0f, 1000.0f, 0.0f, 0.0f};
  const gu::Point3 p = gu::svc::MoveAsideRandomly(500.0f, 500.0f, 40.0f, 40.0f, 0);
  // Read directly after the call: SharedScratch is shared, and another call that uses it could
  // replace the point.
  EXPECT_FLOAT_EQ(p.x, gd::SharedScratch.position[0]);
  EXPECT_FLOAT_EQ(p.y, gd::SharedScratch.position[1]);
  EXPECT_FLOAT_EQ(p.z, gd::SharedScratch.position[2]);
  // The move is random, so no exact place is expected. The point must keep more than 10 away from
  // the left and right edges of the 0 to 1000 area set above.
  EXPECT_GT(p.x, 10.0f);
  EXPECT_LT(p.x, 990.0f);
  EXPECT_NEAR(p.x, 500.0f, 40.0f * 64);
}

TEST_F(GameWiring, ProvinceObjectSlotsShownAndEmptied) {
  // One line takes a copy for restoring, the next a reference to the live record. Filling the copy
  // by mistake would leave the entries nothing to show.
  gd::ProvinceObjectRecord saved = gd::ProvinceObjectTable[3];
  gd::ProvinceObjectRecord& slots = gd::ProvinceObjectTable[3];
  // Zero means an empty slot, so after this the province holds just the three numbers the test
  // writes.
  std::memset(&slots, 0, sizeof slots);
  MakeObjectCube(31001, 4.0f);
  MakeObjectCube(31002, 4.0f);
  // Hidden on purpose; without this the two cubes could count as visible before the entry has done
  // anything.
  HideObject(31001);
  HideObject(31002);
  slots.object[2] = 31001;
  // Slot 2 is filled in both arrays, because showing and clearing have to handle object and second
  // alike.
  slots.second[2] = 31002;
  slots.object[5] = 31999;  // not made: left alone when shown
  gf::Map().showProvinceScenery(3);
  EXPECT_TRUE(gf::Engine().objectVisible(31001));
  EXPECT_TRUE(gf::Engine().objectVisible(31002));
  // These two calls have no check of their own; the test passes them by coming through without
  // touching memory outside the table.
  gf::Map().showProvinceScenery(-1);   // outside the table: nothing
  gf::Map().showProvinceScenery(160);

  // Takes no province, yet has to reach the slots of province 3. It must delete the objects as
  // well as zero the slots: a slot emptied first would lose the number needed to delete its
  // object.
  gm::Hooks().clearProvinceObjects();
  EXPECT_EQ(ObjectExist(31001), 0);
  EXPECT_EQ(ObjectExist(31002), 0);
  EXPECT_EQ(slots.object[2], 0);
  EXPECT_EQ(slots.second[2], 0);
  // The slot is emptied even though its object 31999 was never made, so a stale number does not
  // survive the clearing.
  EXPECT_EQ(slots.object[5], 0);
  // Plain copying back is enough, as both cubes were already deleted by the clearing above.
  gd::ProvinceObjectTable[3] = saved;
}

}  // namespace

namespace {

// An object textured with an image drops the texture when the image is
// deleted: the next frame draws it without a texture, never with the freed one.
TEST_F(GameWiring, ObjectsDropTheTextureOfADeletedImage) {
  constexpr int32_t kObject = 31010, kImage = 77;
  GetImage(kImage, 0, 0, 4, 4, 1);
  // Without the image, and without the texture checked below, the later 0 would prove nothing, so
  // both steps stop the test if they fail.
  ASSERT_EQ(ImageExists(kImage), 1);
  MakeObjectCube(kObject, 4.0f);
  TextureObject(kObject, kImage);
  ASSERT_EQ(LimbTexture(kObject, 0), kImage);
  DeleteImage(kImage);
  // Texture 0 stands for none. The number has to go at the moment of deletion, before a frame is
  // drawn.
  EXPECT_EQ(LimbTexture(kObject, 0), 0);
  // Drawing is where a texture still held after its deletion would be used, so the frame has to
  // come after DeleteImage.
  Sync();  // a frame with the object in view
  EXPECT_EQ(ObjectExist(kObject), 1);
  DeleteObject(kObject);
}

}  // namespace

namespace {

// Leaving the order entry for the execution drops the order screens'
// pictures (100-149 and 64-66) and keeps the others.
TEST_F(GameWiring, LeavingTheOrderEntryDropsTheOrderScreensPictures) {
  // Shows that the hand-over has something to call on leaving; the dropping itself is then called
  // directly below, without running the rest of the hand-over.
  ASSERT_TRUE(gd::CurrentTurnHandOverServices().leaveOrderEntry);
  // The numbers sit on the edges of the two ranges: 64 and 66 go while 63 and 67 stay, 100 and 149
  // go while 99 and 150 stay. A range one too long or too short fails on one of them.
  const int32_t dropped[] = {64, 65, 66, 100, 149}, kept[] = {63, 67, 99, 150};
  for (int32_t image : dropped) GetImage(image, 0, 0, 4, 4, 1);
  for (int32_t image : kept) GetImage(image, 0, 0, 4, 4, 1);
  app::DropOrderScreenPictures();
  for (int32_t image : dropped) EXPECT_EQ(ImageExists(image), 0) << image;
  for (int32_t image : kept) {
    EXPECT_EQ(ImageExists(image), 1) << image;
    // The kept pictures belong to the test and are removed here; the others are already gone.
    DeleteImage(image);
  }
}

}  // namespace
