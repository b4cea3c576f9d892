// The program wired as `main` wires it: every member of every entry and hook
// record that the game's modules meet through is filled, save the few that
// the program leaves empty on purpose, each named below with its reason. A
// member added to a record is walked without being named here, so a rule
// that waits on a hook nobody fills shows up in this test, not as a step the
// game silently skips.
#include <gtest/gtest.h>

#include <cstddef>
#include <functional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "app/game_wiring.h"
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
#include "platform/services.h"
#include "platform/window.h"
#include "tests/app/record_walk.h"

namespace {

namespace gd = game::data;
namespace gf = game::flow;
namespace gm = game::map;
namespace gu = game::units;
namespace gn = game::net;

// Where a member lies in its record.
template <typename R, typename M>
std::ptrdiff_t OffsetOf(M R::*member) {
  static const R record{};
  return reinterpret_cast<const char*>(&(record.*member)) - reinterpret_cast<const char*>(&record);
}

// The members of one record that the program leaves empty.
struct LeftEmpty {
  std::set<std::ptrdiff_t> offsets;
};
template <typename R, typename... M>
LeftEmpty Left(M R::*... members) {
  LeftEmpty left;
  (left.offsets.insert(OffsetOf(members)), ...);
  return left;
}

// The record's members that are empty and not listed, and the listed ones
// that are filled after all ("name member n ...").
template <typename R>
std::vector<std::string> Check(const char* name, const R& record, const LeftEmpty& allowed = {}) {
  std::vector<std::string> found;
  std::size_t index = 0, bytes = 0;
  recordwalk::ForEachMember(record, [&](const auto& member) {
    const std::ptrdiff_t offset = reinterpret_cast<const char*>(&member) - reinterpret_cast<const char*>(&record);
    const bool listed = allowed.offsets.count(offset) > 0;
    if (!member && !listed) found.push_back(std::string(name) + " member " + std::to_string(index) + " is empty");
    if (member && listed)
      found.push_back(std::string(name) + " member " + std::to_string(index) + " is filled but listed as empty");
    bytes += sizeof member;
    ++index;
  });
  // Every byte of the record was walked: no member hides behind another.
  if (bytes != sizeof(R)) found.push_back(std::string(name) + ": the walk missed members");
  return found;
}

class WiringComplete : public ::testing::Test {
 protected:
  void SetUp() override {
    platform::SetBackend(platform::Backend::Null);
    clock_.SetStepPerRead(1);
    platform::SetClock(&clock_);
    app::FillModuleLinkTable(links_);
    ASSERT_TRUE(engine::core::StartEngine(links_));
    clock_.SetStepPerRead(0);
    started_ = true;
    app::WireGame();
  }
  void TearDown() override {
    app::UnwireGame();
    if (started_) engine::core::ShutdownEngine();
    engine::core::ResetEngineForTests();
    platform::SetClock(nullptr);
  }
  platform::FakeClock clock_;
  engine::core::ModuleLinkTable links_;
  bool started_ = false;
};

TEST_F(WiringComplete, EveryMemberOfEveryRecordIsFilled) {
  std::vector<std::string> empty;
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
  const LeftEmpty units = Left(&US::screenWidth, &US::screenHeight, &US::drawLine, &US::getDistance3D,
                               &US::waitMilliseconds, &US::changeProvinceOwner, &US::withdrawFromBattle,
                               &US::deleteParticleEmitter);
  // The engine's camera follow.
  const LeftEmpty phases = Left(&gu::BattlePhaseHooks::setCameraToFollow);
  // The engine's mouse, keys, clock, display, picking and sync, the map
  // camera's own steps, game/data's hand-over, turn reset, reload and order
  // file, and the saved-game hooks' leave.
  using MI = gm::MapInputServices;
  const LeftEmpty input =
      Left(&MI::mouseX, &MI::mouseY, &MI::mouseZ, &MI::mouseClick, &MI::timer, &MI::keys, &MI::clearEntryBuffer,
           &MI::cameraStep, &MI::pickObject, &MI::screenWidth, &MI::screenHeight, &MI::endOrderEntry,
           &MI::resetTurnState, &MI::reloadTurn, &MI::writeOrderFile, &MI::renderFrame, &MI::leaveGameToMenu);
  // game/data's savegame, order and learning files and its player slot table.
  using SG = gm::SavedGameHooks;
  const LeftEmpty saves = Left(&SG::playerId, &SG::setPlayerId, &SG::writeSaveGame, &SG::loadGame,
                               &SG::writeOrderFile, &SG::readOrderFile, &SG::writeLearningFiles);
  // The front end's own load, save and end screens, its checked load and
  // refusal box, and the engine's display modes.
  using FE = gm::FrontEndHooks;
  const LeftEmpty frontEnd = Left(&FE::runLoadScreen, &FE::runSaveScreen, &FE::runEndOfGameScreen,
                                  &FE::loadSavedGame, &FE::drawInvalidFileBox, &FE::listModes, &FE::checkMode);
  // The scene's water level and moving stack, the engine's ground, view
  // test, sound, keys, waits and documents, the model table's own delete and
  // the unit pictures' images.
  using CH = gm::CameraHooks;
  const LeftEmpty camera =
      Left(&CH::waterLevel, &CH::groundHeight, &CH::objectInScreen, &CH::movingStack, &CH::playClickSound,
           &CH::deleteUnitModel, &CH::unitPictureLoaded, &CH::galleryKeys, &CH::openDocument, &CH::pumpWait);
  // The units' and the flow's own reach, paths, neighbours and diplomacy.
  using AS = game::ai::AiServices;
  const LeftEmpty ai = Left(&AS::markUnitsInReach, &AS::findProvincePath, &AS::hasSupportingNeighbour,
                            &AS::declareWar, &AS::computeDiplomacyCost);
  // The engine's picture loader.
  const LeftEmpty choice = Left(&game::ai::ChoiceServices::loadPoliticsPicture);
  // The network's own boxes and the engine's pointer, sync, images and sprites.
  using CR = gn::ControlHooks;
  const LeftEmpty control =
      Left(&CR::hideMouse, &CR::renderFrame, &CR::showLostPlayerBox, &CR::deleteImage, &CR::deleteSprite);
  const LeftEmpty tick = Left(&gn::TickHooks::showBox, &gn::TickHooks::showLatencyBreak);
  // The network wait pumps the window itself.
  const LeftEmpty state = Left(&gn::StateHooks::pumpWindow);
  const LeftEmpty orderUpload =
      Left(&gn::OrderUploadHooks::showAnnouncement, &gn::OrderUploadHooks::playAnnouncementSound);
  // The engine's sync and wait, the network's own drop of a peer and leave of a host.
  using RH = gn::RecordHooks;
  const LeftEmpty records = Left(&RH::renderFrame, &RH::wait, &RH::dropPeer, &RH::leaveHost);
  // game/data's loader and the lobby's own box and text style.
  using LH = gn::LobbyHooks;
  const LeftEmpty lobby = Left(&LH::loadGame, &LH::showLostBox, &LH::restoreTextStyle);
  // The flow's own maintenance and the engine's picture loader.
  const LeftEmpty remote = Left(&gn::RemoteCallHooks::payMaintenance, &gn::RemoteCallHooks::loadReportPicture);
  // The first-person battle's own save, reload, field and tick.
  using BS = game::battle3d::battle::BattleServices;
  const LeftEmpty battle =
      Left(&BS::writeTemporarySave, &BS::reloadTemporarySave, &BS::buildBattlefield, &BS::networkTick);
  // The combatants' own objects.
  const LeftEmpty combatants = Left(&game::battle3d::combatants::CombatantHooks::createUnitObject);
  // The engine's keys and mouse.
  using PH = game::battle3d::shots::PlayerHooks;
  const LeftEmpty player =
      Left(&PH::keyState, &PH::shiftKey, &PH::spaceKey, &PH::escapeKey, &PH::returnKey, &PH::upKey, &PH::downKey,
           &PH::leftKey, &PH::rightKey, &PH::mouseMoveX, &PH::mouseMoveY, &PH::mouseClick);
  // The network's records, tick and wait, the engine's sync and the field's ground.
  using BR = game::battle3d::BattleRecordHooks;
  const LeftEmpty battleRecords = Left(&BR::sendRecord, &BR::runNetTick, &BR::wait, &BR::sync, &BR::groundHeight);

  // ---- The game flow's records ----
  add(Check("EngineEntries", gf::Engine(), engine));
  add(Check("UnitEntries", gf::Units()));
  add(Check("MapEntries", gf::Map()));
  add(Check("AiEntries", gf::Ai()));
  add(Check("NetEntries", gf::Net()));
  add(Check("BattleEntries", gf::Battle()));
  add(Check("TurnEntries", gf::Turn(), turn));
  add(Check("EventScriptHooks", gf::CurrentEventScriptHooks()));
  add(Check("OrderHooks", gf::OrderHooksInUse()));
  // ---- Game data ----
  add(Check("LoadGameServices", gd::CurrentLoadGameServices()));
  add(Check("TurnHandOverServices", gd::CurrentTurnHandOverServices()));
  // ---- Units and battles ----
  add(Check("UnitServices", gu::CurrentUnitServices(), units));
  add(Check("BattlePhaseHooks", gu::CurrentBattlePhaseHooks(), phases));
  // ---- Strategic map, HUD and menus ----
  add(Check("HudServices", gm::Services()));
  add(Check("MapInputServices", gm::InputServices(), input));
  add(Check("ObjectSceneHooks", gm::SceneObjectHooks()));
  add(Check("SceneHooks", gm::Hooks()));
  add(Check("SavedGameHooks", gm::SavedGameServices(), saves));
  add(Check("SoundHooks", gm::CurrentSoundHooks()));
  add(Check("FrontEndHooks", gm::screen::Hooks(), frontEnd));
  add(Check("CameraHooks", gm::CurrentCameraHooks(), camera));
  // ---- Computer player ----
  add(Check("AiServices", game::ai::CurrentAiServices(), ai));
  add(Check("ChoiceServices", game::ai::ChoiceHooks(), choice));
  // ---- Networking ----
  add(Check("ControlHooks", gn::ControlHooksRecord(), control));
  add(Check("TickHooks", gn::TickHooksRecord(), tick));
  add(Check("StateHooks", gn::StateHooksRecord(), state));
  add(Check("OrderUploadHooks", gn::OrderUploadHooksRecord(), orderUpload));
  add(Check("RecordHooks", gn::Hooks(), records));
  add(Check("LobbyHooks", gn::LobbyHooksRecord(), lobby));
  add(Check("RemoteCallHooks", gn::RemoteHooks(), remote));
  // ---- First-person battle ----
  add(Check("BattleServices", game::battle3d::battle::Services(), battle));
  add(Check("FieldServices", game::battle3d::Services()));
  add(Check("CombatantHooks", game::battle3d::combatants::Hooks(), combatants));
  add(Check("ShotHooks", game::battle3d::shots::Hooks()));
  add(Check("PlayerHooks", game::battle3d::shots::PlayerHooksRecord(), player));
  add(Check("BattleRecordHooks", game::battle3d::RecordHooks(), battleRecords));

  std::string report;
  for (const std::string& line : empty) report += line + "\n";
  EXPECT_TRUE(empty.empty()) << report;
}

}  // namespace
