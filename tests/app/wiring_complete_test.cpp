// The program wired as `main` wires it: every member of every entry and hook
// record that the game's modules meet through is filled, save the few that
// the program leaves empty on purpose, each named below with its reason. A
// member added to a record is walked without being named here, so a rule
// that waits on a hook nobody fills shows up in this test, not as a step the
// game silently skips. And every member that the program fills with an entry
// of a module holds the entry named for it below: a member filled with the
// wrong entry of the same type is as silent as an empty one.
#include <gtest/gtest.h>

#include <cstddef>
#include <functional>
#include <set>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "app/game_wiring.h"
#include "app/wiring_adapters.h"
#include "app/modules.h"
#include "engine/core/core.h"
#include "game/ai/ai_services.h"
#include "game/ai/ai_services_b.h"
#include "game/battle3d/battle/battle.h"
#include "game/battle3d/combatants/combatants.h"
#include "game/battle3d/field/field_services.h"
#include "game/battle3d/records/battle_records.h"
#include "game/battle3d/shots/player.h"
#include "game/battle3d/shots/shots.h"
#include "game/data/load_game.h"
#include "game/data/order_files.h"
#include "game/flow/entries.h"
#include "game/flow/event_scripts.h"
#include "game/flow/order_hooks.h"
#include "game/map/camera/camera_hooks.h"
#include "game/map/frontend/saved_games.h"
#include "game/map/frontend/screen_kit.h"
#include "game/map/frontend/sounds.h"
#include "game/map/hud/hud.h"
#include "game/map/hud/map_input.h"
#include "game/map/scene/object_hooks.h"
#include "game/map/scene/scene_hooks.h"
#include "game/net/control_records.h"
#include "game/net/lobby.h"
#include "game/net/net_records.h"
#include "game/net/net_tick.h"
#include "game/net/orders.h"
#include "game/net/remote_calls.h"
#include "game/net/state_upload.h"
#include "game/units/battle_phases.h"
#include "game/units/unit_services.h"
#include "engine/commands/camera.h"
#include "engine/commands/collision.h"
#include "engine/commands/core.h"
#include "engine/commands/gridterrain.h"
#include "engine/commands/image.h"
#include "engine/commands/input.h"
#include "engine/commands/light.h"
#include "engine/commands/memblock.h"
#include "engine/commands/net.h"
#include "engine/commands/object3d.h"
#include "engine/commands/sound.h"
#include "engine/commands/sprite.h"
#include "engine/commands/terrain.h"
#include "engine/terrain/terrain.h"
#include "game/ai/defence.h"
#include "game/ai/learning.h"
#include "game/ai/moves.h"
#include "game/ai/objectives.h"
#include "game/ai/offensives.h"
#include "game/ai/planner.h"
#include "game/ai/politics.h"
#include "game/ai/production.h"
#include "game/ai/research.h"
#include "game/ai/strength.h"
#include "game/ai/weight_files.h"
#include "game/ai/weight_sets.h"
#include "game/battle3d/field/battle_field.h"
#include "game/battle3d/field/capture_points.h"
#include "game/battle3d/field/world_objects.h"
#include "game/battle3d/hud/battle_hud.h"
#include "game/data/calendar.h"
#include "game/data/flow_values.h"
#include "game/data/globals.h"
#include "game/data/map_scene.h"
#include "game/data/menu_layout.h"
#include "game/data/net_tables.h"
#include "game/data/orders.h"
#include "game/data/running_game.h"
#include "game/data/selection.h"
#include "game/data/tables.h"
#include "game/data/weapon_profile.h"
#include "game/flow/diplomacy.h"
#include "game/flow/diplomacy_dialog.h"
#include "game/flow/execution.h"
#include "game/flow/land_battle.h"
#include "game/flow/loading_screen.h"
#include "game/flow/month_end.h"
#include "game/flow/offensive_orders.h"
#include "game/flow/order_undo.h"
#include "game/flow/politics_phase.h"
#include "game/flow/production.h"
#include "game/flow/production_phase.h"
#include "game/flow/research.h"
#include "game/flow/research_phase.h"
#include "game/flow/start_game.h"
#include "game/flow/strategic_frame.h"
#include "game/flow/transfers.h"
#include "game/map/camera/map_camera.h"
#include "game/map/camera/object_detail.h"
#include "game/map/camera/unit_gallery.h"
#include "game/map/frontend/colour_table.h"
#include "game/map/frontend/frontend.h"
#include "game/map/frontend/menu_graphics.h"
#include "game/map/frontend/victory.h"
#include "game/map/scene/badges.h"
#include "game/map/scene/brightness.h"
#include "game/map/scene/convoys.h"
#include "game/map/scene/object_scene.h"
#include "game/map/scene/scene.h"
#include "game/map/scene/scenery.h"
#include "game/map/scene/unit_objects.h"
#include "game/net/link_keeper.h"
#include "game/units/battle.h"
#include "game/units/move_animation.h"
#include "game/units/path_search.h"
#include "game/units/province_owner.h"
#include "game/units/selection.h"
#include "game/units/slot_operations.h"
#include "game/units/stack_movement.h"
#include "game/units/unit_limit.h"
#include "game/units/unit_placement.h"
#include "game/units/units_in_reach.h"
#include "platform/services.h"
#include "platform/window.h"
#include "tests/app/record_walk.h"

namespace {

namespace gd = game::data;
namespace gf = game::flow;
namespace gm = game::map;
namespace gu = game::units;
namespace gn = game::net;
namespace ga = game::ai;
namespace bt = game::battle3d::battle;
namespace bf = game::battle3d;
namespace sh = game::battle3d::shots;
namespace cb = game::battle3d::combatants;

// Where a member lies in its record.
template <typename R, typename M>
std::ptrdiff_t OffsetOf(M R::*member) {
  // A pointer to member carries no number to compare, so its place is measured on a default-made
  // record, as the distance in bytes from the record's start to the member. The record is static,
  // so it is made once for each pair of record type and member type. In a record of two 8-byte
  // pointers the first member gives 0 and the second 8.
  static const R record{};
  return reinterpret_cast<const char*>(&(record.*member)) - reinterpret_cast<const char*>(&record);
}

// The members of one record that the program leaves empty.
struct LeftEmpty {
  // An offset stands for a member whatever its type, so members with quite different signatures
  // fit in one set. Two members cannot share an offset as long as each takes up room in the
  // record.
  std::set<std::ptrdiff_t> offsets;
};
// R is deduced from each argument, so all the members given must belong to one record type: mixing
// in a member of another record does not compile. The member types are deduced one by one and may
// differ.
template <typename R, typename... M>
LeftEmpty Left(M R::*... members) {
  // The fold below inserts the offsets one after another. Naming a member twice does no harm,
  // since the set keeps one copy of its offset.
  LeftEmpty left;
  (left.offsets.insert(OffsetOf(members)), ...);
  return left;
}

// The record's members that are empty and not listed, and the listed ones
// that are filled after all ("name member n ...").
template <typename R>
std::vector<std::string> Check(const char* name, const R& record, const LeftEmpty& allowed = {}) {
  // The faults are collected, not asserted on the spot, so that one run can report them for all
  // the records. An empty vector means that the record passed.
  std::vector<std::string> found;
  // The index counts from 0 in the order of the walk and also counts the listed members, so
  // "member 3" in the report is the fourth member visited, not the fourth unlisted one. The bytes
  // are summed for the check after the walk.
  std::size_t index = 0, bytes = 0;
  // The callback must take the member by reference: its address is used below to find its place,
  // and the address of a copy would lie outside the record.
  recordwalk::ForEachMember(record, [&](const auto& member) {
    // This is the same measure as in OffsetOf, taken on the record under test, so the two numbers
    // agree for the same member and can be looked up in the set.
    const std::ptrdiff_t offset = reinterpret_cast<const char*>(&member) - reinterpret_cast<const char*>(&record);
    // With the default argument the set is empty, so no member counts as listed and each one has
    // to be filled.
    const bool listed = allowed.offsets.count(offset) > 0;
    // The test for empty works both for a plain function pointer, which is null, and for a
    // std::function, which converts to false when it holds nothing.
    if (!member && !listed) found.push_back(std::string(name) + " member " + std::to_string(index) + " is empty");
    // The list is held to in both directions. When the wiring starts to fill a member that is
    // listed as empty, the test fails until the member is taken off the list, so the lists cannot
    // go stale unnoticed.
    if (member && listed)
      found.push_back(std::string(name) + " member " + std::to_string(index) + " is filled but listed as empty");
    // The sum is compared with the record's size after the walk. With three members of 8 bytes the
    // record has 24; a walk that visited two of them would reach 16 and be reported. Padding
    // between members would also break the equality, so a record checked here has to be made of
    // members that fill it without gaps.
    bytes += sizeof member;
    // The index moves on for each member, faulty or not, so a fault does not shift the numbers of
    // the members after it.
    ++index;
  });
  // Every byte of the record was walked: no member hides behind another.
  if (bytes != sizeof(R)) found.push_back(std::string(name) + ": the walk missed members");
  return found;
}

// One member of a record and the entry of a module it must hold.
template <typename R>
struct Reached {
  // Both texts are for the report alone; the comparison itself rests on the addresses held in the
  // function below.
  std::string member, entry;
  // The member's own type is hidden behind this function, so rows for members of different types
  // can stand in one table. It answers true when the given record's member holds the expected
  // entry.
  std::function<bool(const R&)> holds;
};
// M is the type of the member and E the function type of the entry. Since the entry arrives as a
// plain pointer to a function, E cannot be deduced from an overloaded name or from a lambda; each
// row has to name one single function.
template <typename R, typename M, typename E>
Reached<R> Reach(M R::*member, E* entry, const char* memberName, const char* entryName) {
  // The pointer to member and the entry's address are captured by value, so the row stays valid
  // after this call. No record is bound to it: the record is handed in when the table is checked.
  return {memberName, entryName, [member, entry](const R& record) {
            // The choice has to be made at compile time, because neither branch compiles for the
            // other kind of member: a plain pointer has no target function, and a std::function
            // cannot be compared with a function pointer.
            if constexpr (std::is_pointer_v<M>) {
              // A plain function pointer is compared directly. An entry whose signature does not
              // match the member's does not compile here, so the check at run time is left with
              // entries of the same type.
              return record.*member == entry;
            } else {
              // The target function gives a pointer to the stored callable if its type is exactly
              // E*, and null for any other type. A member filled with a lambda that calls the
              // right entry therefore yields null and counts as not holding it. The const on E
              // changes nothing, since E is a function type.
              const E* const* held = (record.*member).template target<E*>();
              // Null is tested first, as it stands both for an empty member and for one that holds
              // another kind of callable. A stored function of the same type but another address
              // passes that test and fails the comparison.
              return held && *held == entry;
            }
          }};
}
// The names are turned into text as they are written in the row, so a failing row reads like
// "gf::MapEntries::runFrontEnd does not hold gm::RunFrontEnd" and can be searched for in this
// test.
#define REACH(member, entry) Reach(&member, &entry, #member, #entry)
// The row gives the adapter's bare name and the macro adds its namespace, so the report shows the
// bare name too. The adapters have to be named functions with an address: a lambda in the wiring
// could not be told from another one by this comparison.
#define ADAPTED(member, adapter) Reach(&member, &app::adapters::adapter, #member, #adapter)

// The named members that do not hold their entry.
template <typename R>
std::vector<std::string> Reaches(const R& record, const std::vector<Reached<R>>& table) {
  // R is settled by the record argument alone, since nothing can be deduced from a table written
  // in braces. A row for a member of another record is then of the wrong type and does not
  // compile, so a row cannot land in the wrong table.
  std::vector<std::string> found;
  // The loop goes on after a mismatch, so when two members have been swapped both rows show up in
  // the report, not just the first.
  for (const Reached<R>& r : table)
    if (!r.holds(record)) found.push_back(r.member + " does not hold " + r.entry);
  return found;
}

// Gives each test a started engine on the null backend and a wired game, and takes both down
// again. The records read by the tests are reached through functions of the modules and not
// through this fixture, so the state outlives one test unless the teardown clears it.
class WiringComplete : public ::testing::Test {
 protected:
  // The order matters: backend and clock are set before the engine starts, the link table is
  // filled before it is handed over, and the game is wired last, once the engine runs.
  void SetUp() override {
    // The null backend is chosen before anything of the engine starts, so the test needs no real
    // window or sound device.
    platform::SetBackend(platform::Backend::Null);
    // The clock advances by one with each read while the engine starts, so startup code that waits
    // for time to pass can come to an end; on a clock that stands still such a wait would not
    // finish.
    clock_.SetStepPerRead(1);
    // The platform gets a pointer to the fixture's own clock, so the clock has to be taken back
    // before the fixture is destroyed. The last step of the teardown does that.
    platform::SetClock(&clock_);
    // The table has to be filled before the engine is started with it on the next line.
    app::FillModuleLinkTable(links_);
    // A fatal failure here leaves the setup at once and the test body does not run, but the
    // teardown still does. That is why the flag below is set after this line: it then tells the
    // teardown that there is an engine to shut down.
    ASSERT_TRUE(engine::core::StartEngine(links_));
    // From here on the clock no longer moves by being read, so the wiring and the checks run at a
    // fixed time.
    clock_.SetStepPerRead(0);
    // This is set as soon as the engine is up and before the game is wired, so a failure in the
    // wiring that leaves the setup early still gets the engine shut down.
    started_ = true;
    // This call fills the records that all three tests read. Without it the first test would
    // report the unfilled members and the other two would compare against records that nobody
    // wired.
    app::WireGame();
  }
  // Undoes the setup in reverse: first the wiring, then the engine, then the clock. It also runs
  // after a setup that stopped halfway, so no step may count on the whole setup having been done.
  void TearDown() override {
    // The records are unwired while the engine is still up. This call is not guarded by the flag,
    // so it is also made when the engine failed to start and the game was never wired.
    app::UnwireGame();
    // The shutdown is made only for an engine that reported a successful start.
    if (started_) engine::core::ShutdownEngine();
    // The reset is not tied to the flag: a start that failed partway may leave state behind as
    // well, and the next test starts an engine in the same process.
    engine::core::ResetEngineForTests();
    // The clock dies with the fixture, so the platform must let go of its pointer first. It is
    // done last because the shutdown and the reset above may still read the time.
    platform::SetClock(nullptr);
  }
  // Has to live as long as the platform holds its address, that is from the setup until the end of
  // the teardown.
  platform::FakeClock clock_;
  // Kept in the fixture and not as a local of the setup, so that it lives for as long as the
  // engine that was started with it.
  engine::core::ModuleLinkTable links_;
  // True once the engine's start has succeeded; the teardown reads it to decide whether to shut
  // the engine down.
  bool started_ = false;
};

// Works in two halves: first the lists of members that may be empty, one for each record that has
// any, then one check for each record against its list. A new member of a record is walked without
// a change here, but a new record needs its own line in the second half, or nothing looks at it.
TEST_F(WiringComplete, EveryMemberOfEveryRecordIsFilled) {
  // Gathers the faults of all the records, also those where a listed member turns out to be
  // filled, so the name covers less than the vector holds.
  std::vector<std::string> empty;
  // Appends the result of one check. Nothing fails until the end of the test, so a fault in the
  // first record does not keep the later ones from being checked.
  auto add = [&empty](std::vector<std::string> found) { empty.insert(empty.end(), found.begin(), found.end()); };

  // ---- What the program leaves empty on purpose ----
  // Every member below is a seam for tests: when it is empty its module does
  // the work itself, with its own operation or the engine's command; a
  // member whose empty value would skip a step the game needs is filled.

  // The command layer has no command for the objects' automatic collision:
  // the flow does what an engine without it does (it is never on).
  const LeftEmpty engine = Left(&gf::EngineEntries::objectCollision);
  // The scenario script's hooks at the start of the execution and the
  // month's end: the shipped game has no script there.
  const LeftEmpty turn = Left(&gf::TurnEntries::executionStartHook, &gf::TurnEntries::monthEndHook);
  // The engine's display, lines, waits and emitters, and the units' own
  // owner change, withdrawal and distance.
  using US = gu::UnitServices;
  // Whether a member may be empty is decided for each record by itself. The owner change is listed
  // here, yet the members of the same name in UnitEntries and RemoteCallHooks must be filled and
  // are tied to their adapters further down.
  const LeftEmpty units = Left(&US::screenWidth, &US::screenHeight, &US::drawLine, &US::getDistance3D,
                               &US::waitMilliseconds, &US::changeProvinceOwner, &US::withdrawFromBattle,
                               &US::deleteParticleEmitter);
  // The engine's camera follow.
  const LeftEmpty phases = Left(&gu::BattlePhaseHooks::setCameraToFollow);
  // The engine's mouse, keys, clock, display, picking and sync, the map
  // camera's own steps, game/data's hand-over, turn reset, reload and order
  // file, and the saved-game hooks' leave.
  using MI = gm::MapInputServices;
  // Leaving for the menu and drawing a frame are empty in this record alone: SavedGameHooks has
  // members with the same names that are filled and checked below. Copying this list to another
  // record on the strength of the names would be wrong.
  const LeftEmpty input =
      Left(&MI::mouseX, &MI::mouseY, &MI::mouseZ, &MI::mouseClick, &MI::timer, &MI::keys, &MI::clearEntryBuffer,
           &MI::cameraStep, &MI::pickObject, &MI::screenWidth, &MI::screenHeight, &MI::endOrderEntry,
           &MI::resetTurnState, &MI::reloadTurn, &MI::writeOrderFile, &MI::renderFrame, &MI::leaveGameToMenu);
  // game/data's savegame, order and learning files and its player slot table.
  using SG = gm::SavedGameHooks;
  // Writing the order file is on this list and on the one for the map input, because each record
  // has its own member for it. If the wiring starts to fill one of them, just that record's list
  // has to change.
  const LeftEmpty saves = Left(&SG::playerId, &SG::setPlayerId, &SG::writeSaveGame, &SG::loadGame,
                               &SG::writeOrderFile, &SG::readOrderFile, &SG::writeLearningFiles);
  // The front end's own load, save and end screens, its checked load and
  // refusal box, and the engine's display modes.
  using FE = gm::FrontEndHooks;
  // The members for the lobbies and for starting a game are not on this list, as the front end
  // hands over to the network and the flow there; they are tied to their entries in the tests
  // below.
  const LeftEmpty frontEnd = Left(&FE::runLoadScreen, &FE::runSaveScreen, &FE::runEndOfGameScreen,
                                  &FE::loadSavedGame, &FE::drawInvalidFileBox, &FE::listModes, &FE::checkMode);
  // The scene's water level and moving stack, the engine's ground, view
  // test, sound, keys, waits and documents, the model table's own delete and
  // the unit pictures' images.
  using CH = gm::CameraHooks;
  // The ground height may be empty here, while the members of that name in ObjectSceneHooks and
  // UnitServices are filled, the one with the map's entry itself and the other with an adapter.
  const LeftEmpty camera =
      Left(&CH::waterLevel, &CH::groundHeight, &CH::objectInScreen, &CH::movingStack, &CH::playClickSound,
           &CH::deleteUnitModel, &CH::unitPictureLoaded, &CH::galleryKeys, &CH::openDocument, &CH::pumpWait);
  // The units' and the flow's own reach, paths, neighbours and diplomacy.
  using AS = game::ai::AiServices;
  // The path search, the units in reach and the supporting neighbour may be empty here, but the
  // flow's records hold adapters for the members of the same names. The planning steps of this
  // record are not listed, so they have to be filled.
  const LeftEmpty ai = Left(&AS::markUnitsInReach, &AS::findProvincePath, &AS::hasSupportingNeighbour,
                            &AS::declareWar, &AS::computeDiplomacyCost);
  // The engine's picture loader.
  const LeftEmpty choice = Left(&game::ai::ChoiceServices::loadPoliticsPicture);
  // The network's own boxes and the engine's pointer, sync, images and sprites.
  using CR = gn::ControlHooks;
  // Hiding the mouse is left empty here although UnitServices has it filled with an adapter. The
  // rest of this record, with the members for the battle and its combatants, must be filled.
  const LeftEmpty control =
      Left(&CR::hideMouse, &CR::renderFrame, &CR::showLostPlayerBox, &CR::deleteImage, &CR::deleteSprite);
  // The two boxes may be missing, but leaving for the menu, the month's end and the text style are
  // not listed, so the network tick must find them filled.
  const LeftEmpty tick = Left(&gn::TickHooks::showBox, &gn::TickHooks::showLatencyBreak);
  // The network wait pumps the window itself.
  const LeftEmpty state = Left(&gn::StateHooks::pumpWindow);
  // The check of the sent orders stays off this list: it has an adapter, which the last test
  // names.
  const LeftEmpty orderUpload =
      Left(&gn::OrderUploadHooks::showAnnouncement, &gn::OrderUploadHooks::playAnnouncementSound);
  // The engine's sync and wait, the network's own drop of a peer and leave of a host.
  using RH = gn::RecordHooks;
  // The wait is empty here, whereas the turn's hand-over holds the network's wait and the
  // battlefield holds the battle's wait in members of the same name. The members that apply a
  // received record are not listed and must be filled.
  const LeftEmpty records = Left(&RH::renderFrame, &RH::wait, &RH::dropPeer, &RH::leaveHost);
  // game/data's loader and the lobby's own box and text style.
  using LH = gn::LobbyHooks;
  // Starting a game is not on this list: without that member the lobby would have nothing to hand
  // the game over to.
  const LeftEmpty lobby = Left(&LH::loadGame, &LH::showLostBox, &LH::restoreTextStyle);
  // The flow's own maintenance and the engine's picture loader.
  const LeftEmpty remote = Left(&gn::RemoteCallHooks::payMaintenance, &gn::RemoteCallHooks::loadReportPicture);
  // The first-person battle's own save, reload, field and tick.
  using BS = game::battle3d::battle::BattleServices;
  // Building the battlefield may be empty here, but the member of the same name in ControlHooks is
  // filled with an adapter, so the two must not be treated alike.
  const LeftEmpty battle =
      Left(&BS::writeTemporarySave, &BS::reloadTemporarySave, &BS::buildBattlefield, &BS::networkTick);
  // The combatants' own objects.
  const LeftEmpty combatants = Left(&game::battle3d::combatants::CombatantHooks::createUnitObject);
  // The engine's keys and mouse.
  using PH = game::battle3d::shots::PlayerHooks;
  // This covers the reading of keys and mouse. What the player sends out and the placing of a
  // sprite are not listed; they must be filled and are tied to their adapters in the last test.
  const LeftEmpty player =
      Left(&PH::keyState, &PH::shiftKey, &PH::spaceKey, &PH::escapeKey, &PH::returnKey, &PH::upKey, &PH::downKey,
           &PH::leftKey, &PH::rightKey, &PH::mouseMoveX, &PH::mouseMoveY, &PH::mouseClick);
  // The network's records, tick and wait, the engine's sync and the field's ground.
  using BR = game::battle3d::BattleRecordHooks;
  // The ground height and the wait are empty in this record, though FieldServices has filled
  // members for both purposes. Members of this record beyond these five have to be filled.
  const LeftEmpty battleRecords = Left(&BR::sendRecord, &BR::runNetTick, &BR::wait, &BR::sync, &BR::groundHeight);

  // ---- The game flow's records ----
  add(Check("EngineEntries", gf::Engine(), engine));
  // No list is given, so the default empty one applies and a single empty member in this record is
  // a fault. The same holds for the other calls below that pass two arguments.
  add(Check("UnitEntries", gf::Units()));
  // The first argument is just the label that the report puts before the member's index; it has no
  // tie to the type, so it must be kept in step by hand when a call is copied.
  add(Check("MapEntries", gf::Map()));
  add(Check("AiEntries", gf::Ai()));
  add(Check("NetEntries", gf::Net()));
  add(Check("BattleEntries", gf::Battle()));
  // The list has to be made for the same record type as the one checked. The compiler does not see
  // to that, because a list carries bare offsets: the offsets of another record would excuse
  // whichever members lie at those places.
  add(Check("TurnEntries", gf::Turn(), turn));
  add(Check("EventScriptHooks", gf::CurrentEventScriptHooks()));
  // The reference comes from the module that uses the hooks, so the check sees what the game
  // itself would call, not a copy kept by the wiring.
  add(Check("OrderHooks", gf::OrderHooksInUse()));
  // ---- Game data ----
  add(Check("LoadGameServices", gd::CurrentLoadGameServices()));
  // The hand-over between turns reaches the network and the screen through this record, and none
  // of its members may be empty.
  add(Check("TurnHandOverServices", gd::CurrentTurnHandOverServices()));
  // ---- Units and battles ----
  add(Check("UnitServices", gu::CurrentUnitServices(), units));
  // The camera follow is the one member that may be empty here; the hooks that carry a battle on
  // into the flow and the computer player are checked like the rest.
  add(Check("BattlePhaseHooks", gu::CurrentBattlePhaseHooks(), phases));
  // ---- Strategic map, HUD and menus ----
  add(Check("HudServices", gm::Services()));
  // This is one of the longer lists, so an index in its report is best read against the order of
  // the record: listed members are counted too.
  add(Check("MapInputServices", gm::InputServices(), input));
  add(Check("ObjectSceneHooks", gm::SceneObjectHooks()));
  // Within the map's namespace the plain name Hooks gives the scene's record. The front end's
  // record is reached through a function of the same name in the nested namespace screen, a few
  // lines below.
  add(Check("SceneHooks", gm::Hooks()));
  add(Check("SavedGameHooks", gm::SavedGameServices(), saves));
  add(Check("SoundHooks", gm::CurrentSoundHooks()));
  // This is the function of the nested namespace, not the scene's. A mix-up would show, as the
  // front end's offsets would be held against another record.
  add(Check("FrontEndHooks", gm::screen::Hooks(), frontEnd));
  add(Check("CameraHooks", gm::CurrentCameraHooks(), camera));
  // ---- Computer player ----
  add(Check("AiServices", game::ai::CurrentAiServices(), ai));
  // These are the hooks for the choices of the computer player, a record apart from the AiServices
  // above; the politics picture is the one member it may lack.
  add(Check("ChoiceServices", game::ai::ChoiceHooks(), choice));
  // ---- Networking ----
  add(Check("ControlHooks", gn::ControlHooksRecord(), control));
  add(Check("TickHooks", gn::TickHooksRecord(), tick));
  add(Check("StateHooks", gn::StateHooksRecord(), state));
  add(Check("OrderUploadHooks", gn::OrderUploadHooksRecord(), orderUpload));
  // In the network's namespace the plain name Hooks stands for the hooks on received records,
  // while the other records there have functions that carry their own names.
  add(Check("RecordHooks", gn::Hooks(), records));
  add(Check("LobbyHooks", gn::LobbyHooksRecord(), lobby));
  add(Check("RemoteCallHooks", gn::RemoteHooks(), remote));
  // ---- First-person battle ----
  add(Check("BattleServices", game::battle3d::battle::Services(), battle));
  // Two functions named Services are in play here: the one in the inner battle namespace gives
  // BattleServices, and the one in the outer namespace gives FieldServices, which has no member
  // that may be empty.
  add(Check("FieldServices", game::battle3d::Services()));
  add(Check("CombatantHooks", game::battle3d::combatants::Hooks(), combatants));
  // None of the members may be empty here, unlike in the player's record on the next line, which
  // comes from the same namespace.
  add(Check("ShotHooks", game::battle3d::shots::Hooks()));
  add(Check("PlayerHooks", game::battle3d::shots::PlayerHooksRecord(), player));
  add(Check("BattleRecordHooks", game::battle3d::RecordHooks(), battleRecords));

  // All the faults are joined into one text with a line for each, so one failing run shows the
  // whole list of what is left to wire.
  std::string report;
  // With no fault the loop adds nothing and the text stays empty.
  for (const std::string& line : empty) report += line + "\n";
  EXPECT_TRUE(empty.empty()) << report;
}

// Every member that the program fills with a module's entry holds that
// entry, named here for each member: a member filled with another entry of
// the same type fails. The members filled with the wiring's own adapters
// are named in the next test.
TEST_F(WiringComplete, EveryFilledMemberHoldsTheEntryItIsNamedFor) {
  // Holds one line for each row whose member does not hold its entry. A member that is empty ends
  // up here as well, besides being reported by the first test.
  std::vector<std::string> wrong;
  // Works like its twin in the first test: results are gathered over all the tables and judged
  // once at the end.
  auto add = [&wrong](std::vector<std::string> found) { wrong.insert(wrong.end(), found.begin(), found.end()); };
  // The names of member and entry may differ, and the row is what settles the pairing:
  // highlightUnitClassButton holds ResetUnitClassButton, and showPictureInfoBox holds ShowInfoBox.
  // The plain showInfoBox of this record is filled with an adapter and stands in the next test.
  add(Reaches(gf::Map(),
              {
                  REACH(gf::MapEntries::runFrontEnd, gm::RunFrontEnd),
                  REACH(gf::MapEntries::findOwnMainCityObject, gm::FindOwnMainCityObject),
                  REACH(gf::MapEntries::loadUiSounds, gm::LoadUiSounds),
                  REACH(gf::MapEntries::setUiSoundVolume, gm::SetUiSoundVolume),
                  REACH(gf::MapEntries::initColourTable, gm::InitColourTable),
                  REACH(gf::MapEntries::loadSharedImages, gm::LoadSharedImages),
                  REACH(gf::MapEntries::loadMenuGraphics, gm::LoadMenuGraphics),
                  REACH(gf::MapEntries::playMusicFile, gm::PlayMusicFile),
                  REACH(gf::MapEntries::deleteImageRange, gm::DeleteImageRange),
                  REACH(gf::MapEntries::faceUnitTowardsEnemy, gm::FaceUnitTowardsEnemy),
                  REACH(gf::MapEntries::fitUnitObjectOnMap, gm::FitUnitObjectOnMap),
                  REACH(gf::MapEntries::undimAllUnitObjects, gm::UndimAllUnitObjects),
                  REACH(gf::MapEntries::findFreeSceneryObjectNumber, gm::FindFreeSceneryObjectNumber),
                  REACH(gf::MapEntries::findMapArea, gm::FindMapArea),
                  REACH(gf::MapEntries::getGroundHeight, gm::GetGroundHeight),
                  REACH(gf::MapEntries::getMapTerrainNumber, gm::GetMapTerrainNumber),
                  REACH(gf::MapEntries::drawMapHud, gm::DrawMapHud),
                  REACH(gf::MapEntries::buildMinimap, gm::BuildMinimap),
                  REACH(gf::MapEntries::resetTextStyle, gm::ResetTextStyle),
                  REACH(gf::MapEntries::showPictureInfoBox, gm::ShowInfoBox),
                  REACH(gf::MapEntries::initMapCamera, gm::InitMapCamera),
                  REACH(gf::MapEntries::viewObjectFromAbove, gm::ViewObjectFromAbove),
                  REACH(gf::MapEntries::viewObjectForPhase, gm::ViewObjectForPhase),
                  REACH(gf::MapEntries::viewPositionFromAbove, gm::ViewPositionFromAbove),
                  REACH(gf::MapEntries::updateProvinceObjectDetail, gm::UpdateProvinceObjectDetail),
                  REACH(gf::MapEntries::runUnitGallery, gm::RunUnitGallery),
                  REACH(gf::MapEntries::readSavedGamesIndex, gm::ReadSavedGamesIndex),
                  REACH(gf::MapEntries::fillSavedGameSlot, gm::FillSavedGameSlot),
                  REACH(gf::MapEntries::checkVictory, gm::CheckVictory),
                  REACH(gf::MapEntries::handleMapMouse, gm::HandleMapMouse),
                  REACH(gf::MapEntries::handleMapCameraKeys, gm::HandleMapCameraKeys),
                  REACH(gf::MapEntries::dispatchMapClick, gm::DispatchMapClick),
                  REACH(gf::MapEntries::highlightSprite, gm::HighlightSprite),
                  REACH(gf::MapEntries::highlightUnitClassButton, gm::ResetUnitClassButton),
                  REACH(gf::MapEntries::handleInfoBoxClick, gm::HandleInfoBoxClick),
              }));
  // Here dragSelectedUnit holds the entry AnimateUnitMove, a pairing the names do not show. Path
  // search, stack movement and the other members whose entries need adapting are in the table for
  // this record in the next test.
  add(Reaches(gf::Units(),
              {
                  REACH(gf::UnitEntries::markReachableProvinces, gu::MarkReachableProvinces),
                  REACH(gf::UnitEntries::placeUnitModel, gu::PlaceUnitModel),
                  REACH(gf::UnitEntries::placeUnitObject, gu::PlaceUnitObject),
                  REACH(gf::UnitEntries::updateProvinceOccupation, gu::UpdateProvinceOccupation),
                  REACH(gf::UnitEntries::dragSelectedUnit, gu::AnimateUnitMove),
                  REACH(gf::UnitEntries::undoMoveOrder, gu::UndoMoveOrder),
                  REACH(gf::UnitEntries::beginProvinceBattle, gu::BeginProvinceBattle),
                  REACH(gf::UnitEntries::runBattleStep, gu::RunBattleStep),
                  REACH(gf::UnitEntries::focusCameraOnBattle, gu::FocusCameraOnBattle),
                  REACH(gf::UnitEntries::cleanUpBattleProvince, gu::CleanUpBattleProvince),
                  REACH(gf::UnitEntries::runSeaBattlePhase, gu::RunSeaBattlePhase),
                  REACH(gf::UnitEntries::runAirBattlePhase, gu::RunAirBattlePhase),
                  REACH(gf::UnitEntries::runBattleAftermath, gu::RunBattleAftermath),
                  REACH(gf::UnitEntries::chooseRetreatProvince, gu::ChooseRetreatProvince),
                  REACH(gf::UnitEntries::retreatUnit, gu::RetreatUnit),
              }));
  // One small record reaches three modules: the moves come from the flow, the strength estimate
  // from the computer player and the undimming from the map.
  add(Reaches(gu::CurrentBattlePhaseHooks(),
              {
                  REACH(gu::BattlePhaseHooks::executeMovesIntoProvince, gf::ExecuteMovesIntoProvince),
                  REACH(gu::BattlePhaseHooks::estimateStrengthAtProvince, ga::EstimateStrengthAtProvince),
                  REACH(gu::BattlePhaseHooks::undimAllUnitObjects, gm::UndimAllUnitObjects),
              }));
  // Placing the map's units is done by BuildMapUnitObjects. The listener entry is held directly
  // here, while the camera's record needs an adapter for the member of the same name.
  add(Reaches(gm::Hooks(),
              {
                  REACH(gm::SceneHooks::placeMapUnits, gm::BuildMapUnitObjects),
                  REACH(gm::SceneHooks::setListenerToCamera, gm::SetListenerToCamera),
              }));
  // The area search and the ground height are the same two entries that MapEntries holds, so the
  // scene and the flow get their answers from one place.
  add(Reaches(gm::SceneObjectHooks(),
              {
                  REACH(gm::ObjectSceneHooks::findMapArea, gm::FindMapArea),
                  REACH(gm::ObjectSceneHooks::groundHeight, gm::GetGroundHeight),
                  REACH(gm::ObjectSceneHooks::placeUnitModel, gu::PlaceUnitModel),
              }));
  // Most rows lead from the units out to the map, but the movement sound and the strategic strike
  // lead back to entries of the units' own module, so a row that stays within its module is no
  // mistake.
  add(Reaches(gu::CurrentUnitServices(),
              {
                  REACH(gu::UnitServices::highlightUnitSlotObjects, gm::HighlightUnitSlotObjects),
                  REACH(gu::UnitServices::dimUnitSlotObjects, gm::DimUnitSlotObjects),
                  REACH(gu::UnitServices::fitUnitObjectOnMap, gm::FitUnitObjectOnMap),
                  REACH(gu::UnitServices::placeMarkerOnObject, gm::PlaceMarkerOnObject),
                  REACH(gu::UnitServices::getUnitBaseHeight, gm::GetUnitBaseHeight),
                  REACH(gu::UnitServices::isObjectPlaceBlocked, gm::IsObjectPlaceBlocked),
                  REACH(gu::UnitServices::composeBadgeImage, gm::ComposeBadgeImage),
                  REACH(gu::UnitServices::updateProvinceCityObjects, gf::UpdateProvinceCityObjects),
                  REACH(gu::UnitServices::showStatusBox, gm::ShowStatusBox),
                  REACH(gu::UnitServices::setSoundPositionReplicated, gm::SetSoundPositionReplicated),
                  REACH(gu::UnitServices::viewObjectForPhase, gm::ViewObjectForPhase),
                  REACH(gu::UnitServices::viewPositionFromAbove, gm::ViewPositionFromAbove),
                  REACH(gu::UnitServices::faceUnitTowardsEnemy, gm::FaceUnitTowardsEnemy),
                  REACH(gu::UnitServices::brightenUnitSlotObjects, gm::BrightenUnitSlotObjects),
                  REACH(gu::UnitServices::movementSoundNumber, gu::GetMovementSoundNumber),
                  REACH(gu::UnitServices::deleteImageRange, gm::DeleteImageRange),
                  REACH(gu::UnitServices::runStrategicStrikeStep, gu::RunStrategicStrikeStep),
                  REACH(gu::UnitServices::adjustCombatValue, ga::AdjustCombatValue),
                  REACH(gu::UnitServices::runProvinceEvents, gf::RunProvinceEvents),
                  REACH(gu::UnitServices::reportBattleHit, ga::ReportBattleHit),
              }));
  // The client's and the host's lobby are the kind of neighbours this test is for: if the two were
  // swapped, both members would be filled and the first test would pass.
  add(Reaches(gm::screen::Hooks(),
              {
                  REACH(gm::FrontEndHooks::runClientLobby, gn::RunClientLobby),
                  REACH(gm::FrontEndHooks::runHostLobby, gn::RunHostLobby),
              }));
  // The member runUnitGallery holds DrawUnitGallery here, but in MapEntries the member of the same
  // name holds RunUnitGallery. The two are different entries, so neither row may be made to match
  // the other.
  add(Reaches(gm::Services(),
              {
                  REACH(gm::HudServices::runUnitGallery, gm::DrawUnitGallery),
                  REACH(gm::HudServices::runExecutionPhase, gf::RunExecutionPhase),
                  REACH(gm::HudServices::drawResearchDialog, gf::DrawResearchDialog),
                  REACH(gm::HudServices::drawProductionDialog, gf::DrawProductionDialog),
                  REACH(gm::HudServices::drawDiplomacyDialog, gf::DrawDiplomacyDialog),
                  REACH(gm::HudServices::undimAllUnitObjects, gm::UndimAllUnitObjects),
                  REACH(gm::HudServices::markFreeUnitsForOrders, ga::MarkFreeUnitsForOrders),
                  REACH(gm::HudServices::readProvinceEventBlock, gf::ReadProvinceEventBlock),
                  REACH(gm::HudServices::executeProvinceEvent, gf::ExecuteProvinceEvent),
                  REACH(gm::HudServices::formatPoliticsEventText, gf::FormatPoliticsEventText),
                  REACH(gm::HudServices::formatResearchProgressText, gf::FormatResearchProgressText),
                  REACH(gm::HudServices::showHudTips, gm::ShowHudTips),
              }));
  // The unit model and the text style need no adapting. The many other filled members of this
  // record go through adapters and are in the next test's table.
  add(Reaches(gm::CurrentCameraHooks(),
              {
                  REACH(gm::CameraHooks::createUnitModel, gm::CreateUnitModel),
                  REACH(gm::CameraHooks::resetTextStyle, gm::ResetTextStyle),
              }));
  // The sprites are shown through ShowMapSpritesWithTheMap here, while the map input holds the
  // plain ShowMapSprites under the same member name. This table keeps the two apart.
  add(Reaches(gm::SavedGameServices(),
              {
                  REACH(gm::SavedGameHooks::resetTextStyle, gm::ResetTextStyle),
                  REACH(gm::SavedGameHooks::showMapSprites, gf::ShowMapSpritesWithTheMap),
                  REACH(gm::SavedGameHooks::reviewWeightSet, ga::ReviewWeightSet),
                  REACH(gm::SavedGameHooks::netTick, gn::RunNetTick),
                  REACH(gm::SavedGameHooks::sendControlRecord, gn::SendControlRecord),
                  REACH(gm::SavedGameHooks::leaveGameToMenu, gn::LeaveGameToMenu),
              }));
  // A table of one row is still worth having: the first test would be content with whatever
  // function fills this member.
  add(Reaches(gf::OrderHooksInUse(),
              {
                  REACH(gf::OrderHooks::coverScreen, gm::CoverHudSprites),
              }));
  // Waiting, ticking and holding the link all lead to the network. ResetPeerTimeStamps is held by
  // three records under three member names: here, as stampPlayerSlots in TurnEntries and as
  // clearPlayerTimeStamps in NetEntries.
  add(Reaches(gd::CurrentTurnHandOverServices(),
              {
                  REACH(gd::TurnHandOverServices::wait, gn::NetWait),
                  REACH(gd::TurnHandOverServices::netTick, gn::RunNetTick),
                  REACH(gd::TurnHandOverServices::resetPeerTimeStamps, gn::ResetPeerTimeStamps),
                  REACH(gd::TurnHandOverServices::holdNetLink, gn::HoldNetLink),
              }));
  // Several names part ways here: the battle choice holds RunLandBattleStep, the sound member
  // PlayOrderSound and the reseating PlaceStackAgain. The last three rows lead to the tables of
  // the player slots in game/data.
  add(Reaches(gf::Turn(),
              {
                  REACH(gf::TurnEntries::runLandBattleChoice, gf::RunLandBattleStep),
                  REACH(gf::TurnEntries::sortProductionQueue, gf::SortProductionQueue),
                  REACH(gf::TurnEntries::computeResearchCostFactors, gf::ComputeResearchCostFactors),
                  REACH(gf::TurnEntries::computeRelation, gf::ComputeRelation),
                  REACH(gf::TurnEntries::battleBoxButtonAt, gm::BattleBoxButtonAt),
                  REACH(gf::TurnEntries::playUiSound, gf::PlayOrderSound),
                  REACH(gf::TurnEntries::reseatStack, gu::PlaceStackAgain),
                  REACH(gf::TurnEntries::stampPlayerSlots, gn::ResetPeerTimeStamps),
                  REACH(gf::TurnEntries::setPlayerSlotByte, gd::SetPlayerSlotByte),
                  REACH(gf::TurnEntries::countNetworkPlayers, gd::CountNetworkPlayers),
                  REACH(gf::TurnEntries::networkPlayerHolds, gd::NetworkPlayerHolds),
              }));
  // The tick and the holding of the link are the same entries that the turn's hand-over uses.
  // Waiting for a record, packing and sending are adapted and checked in the next test.
  add(Reaches(gf::Net(),
              {
                  REACH(gf::NetEntries::uploadGameState, gn::UploadGameState),
                  REACH(gf::NetEntries::clearSyncedState, gn::ClearSyncedState),
                  REACH(gf::NetEntries::runNetTick, gn::RunNetTick),
                  REACH(gf::NetEntries::clearPlayerTimeStamps, gn::ResetPeerTimeStamps),
                  REACH(gf::NetEntries::holdNetLink, gn::HoldNetLink),
              }));
  // These four share out the received records by kind. Were two of them exchanged, records would
  // go to the wrong reader with no member left empty.
  add(Reaches(gn::Hooks(),
              {
                  REACH(gn::RecordHooks::applyStateCategory, gn::ApplyStateCategory),
                  REACH(gn::RecordHooks::applyControlRecord, gn::ApplyControlRecord),
                  REACH(gn::RecordHooks::dispatchRemoteCall, gn::DispatchRemoteCall),
                  REACH(gn::RecordHooks::applyEngineCommand, gn::ApplyEngineCommand),
              }));
  // The month's end goes from the network tick straight to the flow, and the text style to the
  // map. Leaving for the menu stays within the network's own module.
  add(Reaches(gn::TickHooksRecord(),
              {
                  REACH(gn::TickHooks::leaveGameToMenu, gn::LeaveGameToMenu),
                  REACH(gn::TickHooks::endMonth, gf::EndMonth),
                  REACH(gn::TickHooks::resetTextStyle, gm::ResetTextStyle),
              }));
  // The free object number asked for here is the one for units on the map; the number for an
  // object in the battle is a separate member with an adapter of its own. The last two rows reach
  // into the first-person battle.
  add(Reaches(gn::ControlHooksRecord(),
              {
                  REACH(gn::ControlHooks::startTurnExecution, gd::StartTurnExecution),
                  REACH(gn::ControlHooks::saveGameForPeer, gm::SaveGameForPeer),
                  REACH(gn::ControlHooks::showStatusBox, gm::ShowStatusBox),
                  REACH(gn::ControlHooks::nextFreeUnitObjectNumber, gm::FindFreeUnitObjectNumber),
                  REACH(gn::ControlHooks::removeCombatant, cb::RemoveCombatant),
                  REACH(gn::ControlHooks::setCapturePointOwner, bf::SetCapturePointOwner),
              }));
  // These are the steps that a call from another machine can set off. Many hold the entry that the
  // local path uses too, as the battle's clean-up does, but concluding a battle has an entry of
  // its own, ConcludeBattleFromPeer.
  add(Reaches(gn::RemoteHooks(),
              {
                  REACH(gn::RemoteCallHooks::viewObjectForPhase, gm::ViewObjectForPhase),
                  REACH(gn::RemoteCallHooks::playFireEffect, gu::PlayFireEffect),
                  REACH(gn::RemoteCallHooks::playHitEffect, gu::PlayHitEffect),
                  REACH(gn::RemoteCallHooks::applyBattleLosses, gu::ApplyBattleLosses),
                  REACH(gn::RemoteCallHooks::joinSide, gf::JoinSide),
                  REACH(gn::RemoteCallHooks::formatPoliticsEventText, gf::FormatPoliticsEventText),
                  REACH(gn::RemoteCallHooks::transferUnits, gf::TransferUnits),
                  REACH(gn::RemoteCallHooks::transferProvince, gf::TransferProvince),
                  REACH(gn::RemoteCallHooks::viewPositionFromAbove, gm::ViewPositionFromAbove),
                  REACH(gn::RemoteCallHooks::startPendingBattle, gf::StartPendingBattle),
                  REACH(gn::RemoteCallHooks::advanceProductionQueue, gf::AdvanceProductionQueue),
                  REACH(gn::RemoteCallHooks::buyUnits, gf::BuyUnits),
                  REACH(gn::RemoteCallHooks::beginOrderExecution, gf::BeginOrderExecution),
                  REACH(gn::RemoteCallHooks::readyBattleStacks, gu::ReadyBattleStacks),
                  REACH(gn::RemoteCallHooks::cleanUpBattleProvince, gu::CleanUpBattleProvince),
                  REACH(gn::RemoteCallHooks::concludeBattle, gu::ConcludeBattleFromPeer),
                  REACH(gn::RemoteCallHooks::setBattleTurn, gu::SetBattleTurn),
                  REACH(gn::RemoteCallHooks::fitUnitObjectOnMap, gm::FitUnitObjectOnMap),
              }));
  // The politics, research and production rows are easy to mix up when the wiring is edited, as
  // their names differ in one word; here each is pinned to its own entry.
  add(Reaches(gf::Ai(),
              {
                  REACH(gf::AiEntries::planComputerNation, ga::PlanComputerNation),
                  REACH(gf::AiEntries::runComputerPolitics, ga::RunComputerPolitics),
                  REACH(gf::AiEntries::runComputerResearch, ga::RunComputerResearch),
                  REACH(gf::AiEntries::runComputerProduction, ga::RunComputerProduction),
                  REACH(gf::AiEntries::selectWeightSetFiles, ga::SelectWeightSetFiles),
                  REACH(gf::AiEntries::decideWeightSetChange, ga::DecideWeightSetChange),
                  REACH(gf::AiEntries::reviewWeightSet, ga::ReviewWeightSet),
                  REACH(gf::AiEntries::updateUnitTypeRatings, ga::UpdateUnitTypeRatings),
              }));
  // All the rows of this table stay inside the computer player's module: the record links its
  // planning steps with each other. The one adapted member is in the next test.
  add(Reaches(ga::CurrentAiServices(),
              {
                  REACH(ga::AiServices::addPlannedMove, ga::AddPlannedMove),
                  REACH(ga::AiServices::updateObjectives, ga::UpdateObjectives),
                  REACH(ga::AiServices::continueStandingTargets, ga::ContinueStandingTargets),
                  REACH(ga::AiServices::planObjectiveAttacks, ga::PlanObjectiveAttacks),
                  REACH(ga::AiServices::fillCarriers, ga::FillCarriers),
                  REACH(ga::AiServices::reinforceObjectives, ga::ReinforceObjectives),
                  REACH(ga::AiServices::planTransportMoves, ga::PlanTransportMoves),
                  REACH(ga::AiServices::planSeaZoneMoves, ga::PlanSeaZoneMoves),
                  REACH(ga::AiServices::sendEscorts, ga::SendEscorts),
              }));
  // Combat value and strength at a province are the same entries that the units' records hold, so
  // the computer player weighs a battle with the functions the battle itself uses. The politics
  // text is shared in the same way with the HUD and the remote calls.
  add(Reaches(ga::ChoiceHooks(),
              {
                  REACH(ga::ChoiceServices::adjustCombatValue, ga::AdjustCombatValue),
                  REACH(ga::ChoiceServices::estimateStrengthAtProvince, ga::EstimateStrengthAtProvince),
                  REACH(ga::ChoiceServices::estimateNeededDefence, ga::EstimateNeededDefence),
                  REACH(ga::ChoiceServices::estimateDefenceStrength, ga::EstimateDefenceStrength),
                  REACH(ga::ChoiceServices::acceptRisk, ga::AcceptRisk),
                  REACH(ga::ChoiceServices::moveToProvince, ga::MoveToProvince),
                  REACH(ga::ChoiceServices::warBeforeAttack, ga::WarBeforeAttack),
                  REACH(ga::ChoiceServices::formatPoliticsEventText, gf::FormatPoliticsEventText),
              }));
  // Here the move along a path is the units' entry itself. In UnitEntries and in RemoteCallHooks
  // the member of the same name holds an adapter, a different one in each, so the rows for it must
  // not be made alike.
  add(Reaches(gm::InputServices(),
              {
                  REACH(gm::MapInputServices::uploadNationData, gn::UploadNationData),
                  REACH(gm::MapInputServices::sendOffensiveOrder, gn::SendOffensiveOrder),
                  REACH(gm::MapInputServices::runNetTick, gn::RunNetTick),
                  REACH(gm::MapInputServices::showMapSprites, gf::ShowMapSprites),
                  REACH(gm::MapInputServices::researchClick, gf::HandleResearchClick),
                  REACH(gm::MapInputServices::productionClick, gf::HandleProductionClick),
                  REACH(gm::MapInputServices::diplomacyClick, gf::HandleDiplomacyClick),
                  REACH(gm::MapInputServices::battleBoxClick, gf::HandleBattleBoxClick),
                  REACH(gm::MapInputServices::checkFactorySelection, gf::CheckFactorySelection),
                  REACH(gm::MapInputServices::openProductionDialog, gf::OpenProductionDialog),
                  REACH(gm::MapInputServices::openResearchDialog, gf::OpenResearchDialog),
                  REACH(gm::MapInputServices::openDiplomacyDialog, gf::OpenDiplomacyDialog),
                  REACH(gm::MapInputServices::checkOffensiveOrder, gf::CheckOffensiveOrder),
                  REACH(gm::MapInputServices::checkAttackTarget, gf::CheckAttackTarget),
                  REACH(gm::MapInputServices::transferOrderInput, gf::HandleTransferOrderInput),
                  REACH(gm::MapInputServices::selectResearchCentre, gf::SelectResearchCentre),
                  REACH(gm::MapInputServices::moveStackAlongPath, gu::MoveStackAlongPath),
                  REACH(gm::MapInputServices::selectUnitSlot, gu::SelectUnitSlot),
                  REACH(gm::MapInputServices::clearProvinceOrderMarks, gu::ClearProvinceOrderMarks),
                  REACH(gm::MapInputServices::forwardInfoBoxClick, gf::ForwardInfoBoxClick),
                  REACH(gm::MapInputServices::politicsBoxClick, gf::HandlePoliticsBoxClick),
              }));
  // Beginning a province battle is the same entry that the flow holds in UnitEntries. Turning the
  // snow emitter is done by the map's StepSnowEmitter.
  add(Reaches(bt::Services(),
              {
                  REACH(bt::BattleServices::showLoadingScreen, gf::ShowLoadingScreen),
                  REACH(bt::BattleServices::setUpProvinceBattle, gu::SetUpProvinceBattle),
                  REACH(bt::BattleServices::endProvinceBattle, gu::EndProvinceBattle),
                  REACH(bt::BattleServices::beginProvinceBattle, gu::BeginProvinceBattle),
                  REACH(bt::BattleServices::turnSnowEmitter, gm::StepSnowEmitter),
              }));
  // The wait is the battle's own here, not the network's wait that the turn's hand-over holds. The
  // field's many other members go through adapters.
  add(Reaches(bf::Services(),
              {
                  REACH(bf::FieldServices::wait, bt::BattleWait),
                  REACH(bf::FieldServices::makeAreaParticles, gm::MakeBattleAreaEmitter),
              }));
  // The smoke member of this record is adapted and so stands in the next test.
  add(Reaches(sh::Hooks(),
              {
                  REACH(sh::ShotHooks::turnObjectGetSwing, gm::TurnObjectGetSwing),
              }));
  // Frame and start are held directly, while reading the battle's state is adapted. Together the
  // two tests name three members of this record.
  add(Reaches(gf::Battle(),
              {
                  REACH(gf::BattleEntries::runBattleFrame, bt::RunBattleFrame),
                  REACH(gf::BattleEntries::startBattle, bt::StartBattle),
              }));

  // The text is put together as in the first test, one line for each row that failed.
  std::string report;
  // The order of the lines is the order of the tables above, which makes a swap within a record
  // easy to spot as two lines close together.
  for (const std::string& line : wrong) report += line + "\n";
  EXPECT_TRUE(wrong.empty()) << report;
}

// Every member that the program fills with one of the wiring's own adapters
// (an entry with other argument types or the arguments its caller leaves
// out, a row of a table, several steps) holds the adapter named here for it,
// whose body names the entry it reaches: two adapters of the same type
// swapped between members fail, as an entry would.
TEST_F(WiringComplete, EveryAdaptedMemberHoldsTheAdapterNamedForIt) {
  // The tables below work as in the test before; only the macro differs, since it looks the
  // functions up in the namespace of the adapters.
  std::vector<std::string> wrong;
  // A member named in neither this test nor the one before is covered by the walk of the first
  // test alone, which sees that it is filled but not with what.
  auto add = [&wrong](std::vector<std::string> found) { wrong.insert(wrong.end(), found.begin(), found.end()); };
  // Some adapters serve more than one record. MapBuildPhaseTitleText, for one, is also expected in
  // UnitServices, in the turn's hand-over and in the remote calls, so changing it changes all
  // four.
  add(Reaches(gf::Map(),
              {
                  ADAPTED(gf::MapEntries::buildMapScene, MapBuildMapScene),
                  ADAPTED(gf::MapEntries::resetMapScene, MapResetMapScene),
                  ADAPTED(gf::MapEntries::colour, MapColour),
                  ADAPTED(gf::MapEntries::loadScreenBackground, MapLoadScreenBackground),
                  ADAPTED(gf::MapEntries::showProvinceScenery, ShowProvinceScenery),
                  ADAPTED(gf::MapEntries::selectClimaPeriod, MapSelectClimaPeriod),
                  ADAPTED(gf::MapEntries::loadUnitPictures, MapLoadUnitPictures),
                  ADAPTED(gf::MapEntries::placeUnitObjects, MapPlaceUnitObjects),
                  ADAPTED(gf::MapEntries::minimapSize, MinimapSize),
                  ADAPTED(gf::MapEntries::buildPhaseTitleText, MapBuildPhaseTitleText),
                  ADAPTED(gf::MapEntries::showInfoBox, ShowInfoBoxOfKind),
                  ADAPTED(gf::MapEntries::prepareHudForGame, PrepareHudForGame),
                  ADAPTED(gf::MapEntries::updateMapCamera, MapUpdateMapCamera),
                  ADAPTED(gf::MapEntries::writeSavedGamesIndex, MapWriteSavedGamesIndex),
                  ADAPTED(gf::MapEntries::computeScreenLayout, MapComputeScreenLayout),
                  ADAPTED(gf::MapEntries::highlightedSprite, MapHighlightedSprite),
              }));
  // The reach adapter UnitMarkUnitsInReach is expected in the map input's record as well, so the
  // flow and the player's clicks mark units through the same function.
  add(Reaches(gf::Units(),
              {
                  ADAPTED(gf::UnitEntries::findProvincePath, UnitFindProvincePath),
                  ADAPTED(gf::UnitEntries::markUnitsInReach, UnitMarkUnitsInReach),
                  ADAPTED(gf::UnitEntries::checkUnitLimit, UnitCheckUnitLimit),
                  ADAPTED(gf::UnitEntries::changeProvinceOwner, UnitChangeProvinceOwner),
                  ADAPTED(gf::UnitEntries::copyUnitSlot, UnitCopyUnitSlot),
                  ADAPTED(gf::UnitEntries::moveStackAlongPath, UnitMoveStackAlongPath),
                  ADAPTED(gf::UnitEntries::isCarrierBased, UnitIsCarrierBased),
                  ADAPTED(gf::UnitEntries::stepAttackAnimation, UnitStepAttackAnimation),
                  ADAPTED(gf::UnitEntries::destroyUnitsInSlot, UnitDestroyUnitsInSlot),
              }));
  // With the three rows of the test before, this makes up five named members; the camera follow is
  // the one that the first test expects to be empty.
  add(Reaches(gu::CurrentBattlePhaseHooks(),
              {
                  ADAPTED(gu::BattlePhaseHooks::seaEncounterCursor, PhaseSeaEncounterCursor),
                  ADAPTED(gu::BattlePhaseHooks::resetAllyMoves, PhaseResetAllyMoves),
              }));
  // Just one member of this record is tied to an adapter. Any other is covered by the first test,
  // save the collision member, which is listed there as empty.
  add(Reaches(gf::Engine(),
              {
                  ADAPTED(gf::EngineEntries::objectVisible, EngineObjectVisible),
              }));
  // Loading a game has its own adapters for the climate period and the map, apart from those that
  // MapEntries holds, so a change for one path does not reach the other.
  add(Reaches(gd::CurrentLoadGameServices(),
              {
                  ADAPTED(gd::LoadGameServices::selectClimatePeriod, LoadSelectClimatePeriod),
                  ADAPTED(gd::LoadGameServices::rebuildMap, LoadRebuildMap),
              }));
  // Resetting the values and clearing the objects are adapted; placing the units and moving the
  // listener are held directly and were checked in the test before.
  add(Reaches(gm::Hooks(),
              {
                  ADAPTED(gm::SceneHooks::resetOtherGameValues, SceneResetOtherGameValues),
                  ADAPTED(gm::SceneHooks::clearProvinceObjects, ClearProvinceObjects),
              }));
  // The area is read through an adapter, while the search for an area in the same record holds the
  // map's entry itself.
  add(Reaches(gm::SceneObjectHooks(),
              {
                  ADAPTED(gm::ObjectSceneHooks::mapArea, SceneObjectMapArea),
              }));
  // This is where a swap is easiest to make: width and height, screen x and screen y, or the two
  // fitness updates sit side by side, and a swapped pair would still leave every member filled.
  add(Reaches(gu::CurrentUnitServices(),
              {
                  ADAPTED(gu::UnitServices::placeUnitObjects, UnitsPlaceUnitObjects),
                  ADAPTED(gu::UnitServices::scaleForKind, UnitsScaleForKind),
                  ADAPTED(gu::UnitServices::scaleUnitForKind, UnitsScaleUnitForKind),
                  ADAPTED(gu::UnitServices::moveAsideRandomly, UnitsMoveAsideRandomly),
                  ADAPTED(gu::UnitServices::groundHeight, UnitsGroundHeight),
                  ADAPTED(gu::UnitServices::mapWaterLevel, UnitsMapWaterLevel),
                  ADAPTED(gu::UnitServices::mapTerrainWidth, UnitsMapTerrainWidth),
                  ADAPTED(gu::UnitServices::objectSize, UnitsObjectSize),
                  ADAPTED(gu::UnitServices::objectInScreen, UnitsObjectInScreen),
                  ADAPTED(gu::UnitServices::objectScreenX, UnitsObjectScreenX),
                  ADAPTED(gu::UnitServices::objectScreenY, UnitsObjectScreenY),
                  ADAPTED(gu::UnitServices::showInfoBox, ShowInfoBoxOfKind),
                  ADAPTED(gu::UnitServices::buildPhaseTitleText, MapBuildPhaseTitleText),
                  ADAPTED(gu::UnitServices::playObjectSound, UnitsPlayObjectSound),
                  ADAPTED(gu::UnitServices::stopObjectSound, UnitsStopObjectSound),
                  ADAPTED(gu::UnitServices::soundLoaded, UnitsSoundLoaded),
                  ADAPTED(gu::UnitServices::imageLoaded, UnitsImageLoaded),
                  ADAPTED(gu::UnitServices::textureObject, UnitsTextureObject),
                  ADAPTED(gu::UnitServices::mapTerrainBounds, UnitsMapTerrainBounds),
                  ADAPTED(gu::UnitServices::mapCameraView, MapCameraView),
                  ADAPTED(gu::UnitServices::setMapCameraView, SetMapCameraView),
                  ADAPTED(gu::UnitServices::shiftMapCamera, UnitsShiftMapCamera),
                  ADAPTED(gu::UnitServices::moveSkyWithCamera, UnitsMoveSkyWithCamera),
                  ADAPTED(gu::UnitServices::makeObjectSmoke, UnitsMakeObjectSmoke),
                  ADAPTED(gu::UnitServices::hideMouse, UnitsHideMouse),
                  ADAPTED(gu::UnitServices::updateFitnessForEvent, UnitsUpdateFitnessForEvent),
                  ADAPTED(gu::UnitServices::updateFitnessAfterBattle, UnitsUpdateFitnessAfterBattle),
              }));
  // StartNewScenario is expected here and in the lobby's record, so a game started from the menus
  // and one started from a lobby go through the same adapter.
  add(Reaches(gm::screen::Hooks(),
              {
                  ADAPTED(gm::FrontEndHooks::startGame, StartNewScenario),
                  ADAPTED(gm::FrontEndHooks::clearHighlightedSprite, FrontEndClearHighlightedSprite),
              }));
  // The front end's member of the same name holds this very adapter; the two rows have to be
  // changed together if the start of a game is rewired.
  add(Reaches(gn::LobbyHooksRecord(),
              {
                  ADAPTED(gn::LobbyHooks::startGame, StartNewScenario),
              }));
  // The HUD has its own adapter for colours, apart from the one in MapEntries, though both members
  // are named colour.
  add(Reaches(gm::Services(),
              {
                  ADAPTED(gm::HudServices::chosenSaveSlot, HudChosenSaveSlot),
                  ADAPTED(gm::HudServices::allClientsReady, HudAllClientsReady),
                  ADAPTED(gm::HudServices::colour, HudColour),
              }));
  // The sky's move and the object's size also exist in UnitServices, under adapters of its own.
  // The prefix in the adapter's name tells which record it was written for.
  add(Reaches(gm::CurrentCameraHooks(),
              {
                  ADAPTED(gm::CameraHooks::cameraLimits, CameraCameraLimits),
                  ADAPTED(gm::CameraHooks::moveSkyWithCamera, CameraMoveSkyWithCamera),
                  ADAPTED(gm::CameraHooks::objectVisible, CameraObjectVisible),
                  ADAPTED(gm::CameraHooks::objectSize, CameraObjectSize),
                  ADAPTED(gm::CameraHooks::sceneryObject, CameraSceneryObject),
                  ADAPTED(gm::CameraHooks::setListenerToCamera, CameraSetListenerToCamera),
                  ADAPTED(gm::CameraHooks::buildCombiUnitModel, CameraBuildCombiUnitModel),
                  ADAPTED(gm::CameraHooks::mapAmbientLight, CameraMapAmbientLight),
                  ADAPTED(gm::CameraHooks::documentNotShown, CameraDocumentNotShown),
              }));
  // SavesRenderFrame is used by the turn's hand-over too, and MarkSendingRun by the map input, so
  // the prefix or its absence does not limit an adapter to one record.
  add(Reaches(gm::SavedGameServices(),
              {
                  ADAPTED(gm::SavedGameHooks::stopMapInput, SavesStopMapInput),
                  ADAPTED(gm::SavedGameHooks::renderFrame, SavesRenderFrame),
                  ADAPTED(gm::SavedGameHooks::markSendingRun, MarkSendingRun),
                  ADAPTED(gm::SavedGameHooks::sendUploadFinished, SavesSendUploadFinished),
              }));
  // The third named member of this record, which covers the screen, holds the map's entry directly
  // and is in the test before.
  add(Reaches(gf::OrderHooksInUse(),
              {
                  ADAPTED(gf::OrderHooks::mapAreaTerrain, OrderMapAreaTerrain),
                  ADAPTED(gf::OrderHooks::setMapInput, OrderSetMapInput),
              }));
  // Two adapters here are shared: the title text with the map, the units and the remote calls, and
  // the frame with the saved games. HandOverInfoBoxOrigin serves the battle box in TurnEntries as
  // well.
  add(Reaches(gd::CurrentTurnHandOverServices(),
              {
                  ADAPTED(gd::TurnHandOverServices::infoBoxOrigin, HandOverInfoBoxOrigin),
                  ADAPTED(gd::TurnHandOverServices::leaveOrderEntry, HandOverLeaveOrderEntry),
                  ADAPTED(gd::TurnHandOverServices::buildPhaseTitleText, MapBuildPhaseTitleText),
                  ADAPTED(gd::TurnHandOverServices::sendGameAction, HandOverSendGameAction),
                  ADAPTED(gd::TurnHandOverServices::sendStartExecution, HandOverSendStartExecution),
                  ADAPTED(gd::TurnHandOverServices::renderFrame, SavesRenderFrame),
              }));
  // The battle box takes its origin from the adapter of the hand-over's info box, so the two boxes
  // get their place from the same function.
  add(Reaches(gf::Turn(),
              {
                  ADAPTED(gf::TurnEntries::monthlyUpdate, TurnMonthlyUpdate),
                  ADAPTED(gf::TurnEntries::hasSupportingNeighbour, TurnHasSupportingNeighbour),
                  ADAPTED(gf::TurnEntries::battleBoxOrigin, HandOverInfoBoxOrigin),
              }));
  // Packing goes through NetPackControlOrRecord, whose name differs from the member's; sending has
  // an adapter of its own beside it.
  add(Reaches(gf::Net(),
              {
                  ADAPTED(gf::NetEntries::waitForNetRecord, NetWaitForNetRecord),
                  ADAPTED(gf::NetEntries::packNetRecord, NetPackControlOrRecord),
                  ADAPTED(gf::NetEntries::setTickTime, NetSetTickTime),
                  ADAPTED(gf::NetEntries::sendNetRecord, NetSendNetRecord),
              }));
  // The loading screen appears in four records. BattleServices holds the flow's entry itself, and
  // this record, ControlHooks and FieldServices each hold a different adapter.
  add(Reaches(gn::Hooks(),
              {
                  ADAPTED(gn::RecordHooks::showLoadingScreen, RecordShowLoadingScreen),
              }));
  // Not all of these adapters were written for this record: the test for an object's existence and
  // the model loading are the same functions that FieldServices holds, so both sides of a network
  // battle answer alike. The scene's reset is the one from MapEntries, not the one the battle
  // uses.
  add(Reaches(gn::ControlHooksRecord(),
              {
                  ADAPTED(gn::ControlHooks::focusCameraOnBattle, ControlFocusCameraOnBattle),
                  ADAPTED(gn::ControlHooks::showLoadingScreen, ControlShowLoadingScreen),
                  ADAPTED(gn::ControlHooks::resetMapScene, MapResetMapScene),
                  ADAPTED(gn::ControlHooks::setBattleHeightScale, ControlSetBattleHeightScale),
                  ADAPTED(gn::ControlHooks::composeBattleBitmaps, ControlComposeBattleBitmaps),
                  ADAPTED(gn::ControlHooks::objectExists, There),
                  ADAPTED(gn::ControlHooks::findFreeBattleObjectNumber, ControlFindFreeBattleObjectNumber),
                  ADAPTED(gn::ControlHooks::loadModel, FieldCreateUnitModel),
                  ADAPTED(gn::ControlHooks::createSceneObject, ControlCreateSceneObject),
                  ADAPTED(gn::ControlHooks::spawnCombatant, ControlSpawnCombatant),
                  ADAPTED(gn::ControlHooks::setRemoteUpdate, ControlSetRemoteUpdate),
                  ADAPTED(gn::ControlHooks::requestBattleEnd, ControlRequestBattleEnd),
                  ADAPTED(gn::ControlHooks::setBattleStartSignal, ControlSetBattleStartSignal),
                  ADAPTED(gn::ControlHooks::startBattle, ControlStartBattle),
                  ADAPTED(gn::ControlHooks::setCombatantOwner, ControlSetCombatantOwner),
                  ADAPTED(gn::ControlHooks::buildBattlefield, ControlBuildBattlefield),
                  ADAPTED(gn::ControlHooks::combatantHealth, ControlCombatantHealth),
                  ADAPTED(gn::ControlHooks::combatantNation, ControlCombatantNation),
                  ADAPTED(gn::ControlHooks::spawnRandomCombatant, ControlSpawnRandomCombatant),
                  ADAPTED(gn::ControlHooks::hitCombatant, ControlHitCombatant),
              }));
  // Placing a marker and changing an owner have adapters here that are apart from those of the
  // units' and the flow's records. The two shot animation members differ by one word in both names
  // and are pinned one to one.
  add(Reaches(gn::RemoteHooks(),
              {
                  ADAPTED(gn::RemoteCallHooks::moveStackAlongPath, RemoteMoveStackAlongPath),
                  ADAPTED(gn::RemoteCallHooks::buildPhaseTitleText, MapBuildPhaseTitleText),
                  ADAPTED(gn::RemoteCallHooks::setShotAnimation, RemoteSetShotAnimation),
                  ADAPTED(gn::RemoteCallHooks::setShotAnimationObject, RemoteSetShotAnimationObject),
                  ADAPTED(gn::RemoteCallHooks::placeMarkerOnObject, RemotePlaceMarkerOnObject),
                  ADAPTED(gn::RemoteCallHooks::changeProvinceOwner, RemoteChangeProvinceOwner),
                  ADAPTED(gn::RemoteCallHooks::strikeCityBuilding, RemoteStrikeCityBuilding),
                  ADAPTED(gn::RemoteCallHooks::leaveFirstPersonBattle, RemoteLeaveFirstPersonBattle),
              }));
  // Picking a set and the fitness band are adapted; the other steps of the computer player were
  // checked in the test before.
  add(Reaches(gf::Ai(),
              {
                  ADAPTED(gf::AiEntries::computeFitnessBand, AiComputeFitnessBand),
                  ADAPTED(gf::AiEntries::pickWeightSet, AiPickWeightSet),
              }));
  // This completes the table for the record: the planning steps are held directly, and moving
  // units to a target goes through an adapter.
  add(Reaches(ga::CurrentAiServices(),
              {
                  ADAPTED(ga::AiServices::moveUnitsToTarget, AiServiceMoveUnitsToTarget),
              }));
  // Pairs such as the attack and defence rank, or the invasion and scenario states with their
  // setters, are what this table guards: if the two ranks changed places, nothing would be empty
  // and the computer player would weigh with the wrong number.
  add(Reaches(ga::ChoiceHooks(),
              {
                  ADAPTED(ga::ChoiceServices::attackRank, ChoiceAttackRank),
                  ADAPTED(ga::ChoiceServices::defenceRank, ChoiceDefenceRank),
                  ADAPTED(ga::ChoiceServices::presentStrength, ChoicePresentStrength),
                  ADAPTED(ga::ChoiceServices::attackStrength, ChoiceAttackStrength),
                  ADAPTED(ga::ChoiceServices::landPresentStrength, ChoiceLandPresentStrength),
                  ADAPTED(ga::ChoiceServices::invasionThreat, ChoiceInvasionThreat),
                  ADAPTED(ga::ChoiceServices::invasionUnderway, ChoiceInvasionUnderway),
                  ADAPTED(ga::ChoiceServices::setInvasionUnderway, ChoiceSetInvasionUnderway),
                  ADAPTED(ga::ChoiceServices::scenarioPlanState, ChoiceScenarioPlanState),
                  ADAPTED(ga::ChoiceServices::setScenarioPlanState, ChoiceSetScenarioPlanState),
              }));
  // Each row applies a different kind of received field, to a nation's orders, a combatant or a
  // capture point. The window pumping is the member of this record that stays empty.
  add(Reaches(gn::StateHooksRecord(),
              {
                  ADAPTED(gn::StateHooks::applyNationOrderRecord, StateApplyNationOrderRecord),
                  ADAPTED(gn::StateHooks::applyCombatantField, StateApplyCombatantField),
                  ADAPTED(gn::StateHooks::applyCapturePointField, StateApplyCapturePointField),
              }));
  // The two announcement members of this record are listed as empty in the first test, and this
  // one is the step that must be there.
  add(Reaches(gn::OrderUploadHooksRecord(),
              {
                  ADAPTED(gn::OrderUploadHooks::checkSentOrders, OrderUploadCheckSentOrders),
              }));
  // Two of the three adapters are shared, one with the saved games and one with UnitEntries. The
  // question whether all clients are ready has an adapter here and another in HudServices.
  add(Reaches(gm::InputServices(),
              {
                  ADAPTED(gm::MapInputServices::markSendingRun, MarkSendingRun),
                  ADAPTED(gm::MapInputServices::markUnitsInReach, UnitMarkUnitsInReach),
                  ADAPTED(gm::MapInputServices::allClientsReady, InputAllClientsReady),
              }));
  // The scene's reset uses ResetMapSceneUnderNewNumbers, not the adapter that MapEntries and
  // ControlHooks hold for the member of the same name; giving the battle the map's adapter would
  // fail here.
  add(Reaches(bt::Services(),
              {
                  ADAPTED(bt::BattleServices::resetMapScene, ResetMapSceneUnderNewNumbers),
                  ADAPTED(bt::BattleServices::prepareUnitModels, BattlePrepareUnitModels),
                  ADAPTED(bt::BattleServices::deleteModelObjects, BattleDeleteModelObjects),
                  ADAPTED(bt::BattleServices::deleteTerrain, BattleDeleteTerrain),
                  ADAPTED(bt::BattleServices::restoreMapState, BattleRestoreMapState),
                  ADAPTED(bt::BattleServices::sync, BattleSync),
                  ADAPTED(bt::BattleServices::pumpEvents, BattlePumpEvents),
                  ADAPTED(bt::BattleServices::queueControl, QueueControl),
              }));
  // The longest table of this test. Host and client, the kinds of messages sent and the makers of
  // ground, snow and sky are rows that differ by a word, and the first test alone could not tell
  // them apart.
  add(Reaches(bf::Services(),
              {
                  ADAPTED(bf::FieldServices::isNetworkHost, FieldIsNetworkHost),
                  ADAPTED(bf::FieldServices::isNetworkClient, FieldIsNetworkClient),
                  ADAPTED(bf::FieldServices::sendBuildNow, FieldSendBuildNow),
                  ADAPTED(bf::FieldServices::sendObjectsDone, FieldSendObjectsDone),
                  ADAPTED(bf::FieldServices::sendCapturePointOwner, FieldSendCapturePointOwner),
                  ADAPTED(bf::FieldServices::showLoadingScreen, FieldShowLoadingScreen),
                  ADAPTED(bf::FieldServices::setRadarSprite, FieldSetRadarSprite),
                  ADAPTED(bf::FieldServices::loadImageOnce, FieldLoadImageOnce),
                  ADAPTED(bf::FieldServices::buildModuleTerrain, FieldBuildModuleTerrain),
                  ADAPTED(bf::FieldServices::drawFirst, FieldDrawFirst),
                  ADAPTED(bf::FieldServices::terrainGroundHeight, FieldTerrainGroundHeight),
                  ADAPTED(bf::FieldServices::makeGroundPlane, FieldMakeGroundPlane),
                  ADAPTED(bf::FieldServices::makeSnowEmitter, FieldMakeSnowEmitter),
                  ADAPTED(bf::FieldServices::setBattleFog, FieldSetBattleFog),
                  ADAPTED(bf::FieldServices::makeSkybox, FieldMakeSkybox),
                  ADAPTED(bf::FieldServices::setAmbientLight, FieldSetAmbientLight),
                  ADAPTED(bf::FieldServices::setCameraRange, FieldSetCameraRange),
                  ADAPTED(bf::FieldServices::object, ObjectView),
                  ADAPTED(bf::FieldServices::objectExists, There),
                  ADAPTED(bf::FieldServices::deleteObject, FieldDeleteObject),
                  ADAPTED(bf::FieldServices::createUnitModel, FieldCreateUnitModel),
                  ADAPTED(bf::FieldServices::createSceneObject, FieldCreateSceneObject),
                  ADAPTED(bf::FieldServices::positionObject, FieldPositionObject),
                  ADAPTED(bf::FieldServices::updateCollision, FieldUpdateCollision),
                  ADAPTED(bf::FieldServices::removeCollision, FieldRemoveCollision),
                  ADAPTED(bf::FieldServices::combatantVehicle, CombatantVehicle),
                  ADAPTED(bf::FieldServices::setVehicleAngles, SetVehicleAngles),
                  ADAPTED(bf::FieldServices::limbPosition, LimbPosition),
                  ADAPTED(bf::FieldServices::probeCollides, ProbeCollides),
                  ADAPTED(bf::FieldServices::rotateScratchImage, FieldRotateScratchImage),
                  ADAPTED(bf::FieldServices::storeRadarImage, FieldStoreRadarImage),
                  ADAPTED(bf::FieldServices::sendModuleControl, SendModuleControl),
                  ADAPTED(bf::FieldServices::sendHeightMapImage, SendHeightMapImage),
                  ADAPTED(bf::FieldServices::sendObjectControl, SendObjectControl),
                  ADAPTED(bf::FieldServices::sendCapturePointField, SendCapturePointField),
              }));
  // Guaranteed delivery and sending are two separate switches, each pinned to its own adapter.
  // Creating a unit object is missing here on purpose, as it is listed as empty in the first test.
  add(Reaches(cb::Hooks(),
              {
                  ADAPTED(cb::CombatantHooks::playerPlatformId, CombatantPlayerPlatformId),
                  ADAPTED(cb::CombatantHooks::queueControl, CombatantQueueControl),
                  ADAPTED(cb::CombatantHooks::setGuaranteedDelivery, CombatantSetGuaranteedDelivery),
                  ADAPTED(cb::CombatantHooks::setSending, CombatantSetSending),
                  ADAPTED(cb::CombatantHooks::spawnNetworkPause, CombatantSpawnNetworkPause),
              }));
  // The shots make their smoke through the same adapter as UnitServices, in spite of its prefix.
  add(Reaches(sh::Hooks(),
              {
                  ADAPTED(sh::ShotHooks::makeObjectSmoke, UnitsMakeObjectSmoke),
              }));
  // These are the two members that the player's record gets from the wiring's adapters; the keys
  // and the mouse are left empty.
  add(Reaches(sh::PlayerHooksRecord(),
              {
                  ADAPTED(sh::PlayerHooks::sendControl, PlayerSendControl),
                  ADAPTED(sh::PlayerHooks::placeSpriteAround, PlayerPlaceSpriteAround),
              }));
  // The third named member of this record; the other two hold entries of the battle directly.
  add(Reaches(gf::Battle(),
              {
                  ADAPTED(gf::BattleEntries::readBattleState, BattleEntryReadBattleState),
              }));
  // Replicating a sound is the one member of this record that is tied to a function by name. The
  // first test allows no empty member in it.
  add(Reaches(gm::CurrentSoundHooks(),
              {
                  ADAPTED(gm::SoundHooks::replicate, SoundReplicate),
              }));

  // As in the tests before, the report is built in full before the test is judged, so one run
  // shows all the rows that do not match.
  std::string report;
  // A line here names the adapter that was expected, not the function that was found, since the
  // stored address has no name to print.
  for (const std::string& line : wrong) report += line + "\n";
  EXPECT_TRUE(wrong.empty()) << report;
}

}  // namespace
