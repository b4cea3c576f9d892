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

// The members of one record that the program leaves empty, by their place.
struct LeftEmpty {
  std::set<std::ptrdiff_t> offsets;
  std::set<std::size_t> places;  // by the member's place in the record
  LeftEmpty() = default;
  LeftEmpty(std::set<std::size_t> p) : places(std::move(p)) {}
  template <typename R, typename M>
  LeftEmpty& Member(M R::*member) {
    offsets.insert(OffsetOf(member));
    return *this;
  }
};

// The record's members that are empty and not listed, and the listed ones
// that are filled after all ("name member n ...").
template <typename R>
std::vector<std::string> Check(const char* name, const R& record, const LeftEmpty& allowed = {}) {
  std::vector<std::string> found;
  std::size_t index = 0, bytes = 0;
  recordwalk::ForEachMember(record, [&](const auto& member) {
    const std::ptrdiff_t offset = reinterpret_cast<const char*>(&member) - reinterpret_cast<const char*>(&record);
    const bool listed = allowed.offsets.count(offset) > 0 || allowed.places.count(index) > 0;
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
  // The flow's engine record: the command layer has no command for them; the
  // flow then does what an engine without them does (the object counts as
  // visible when it exists; the objects' automatic collision is never on).
  LeftEmpty engine;
  engine.Member(&gf::EngineEntries::objectCollision);
  // Scenario scripting hooks at the start of the execution and the month's
  // end: the shipped game has no scenario script there.
  LeftEmpty turn;
  turn.Member(&gf::TurnEntries::executionStartHook).Member(&gf::TurnEntries::monthEndHook);

  // Members whose empty value falls back to their module's own operation or
  // the engine's command (the records' comments say which), by place.
  // BattleEntries: loadWeaponProfile: nothing in the flow calls it (the battle loads its profiles itself)
  const std::set<std::size_t> leftBattleEntries = {3};
  // UnitServices: screen size, lines, 3D distance, waits, the owner change, the withdrawal and the emitters: the units module's own operation or the engine's command answers when missing
  const std::set<std::size_t> leftUnitServices = {18, 19, 20, 24, 39, 43, 48, 52};
  // BattlePhaseHooks: setCameraToFollow: the engine's camera command when missing
  const std::set<std::size_t> leftBattlePhaseHooks = {5};
  // MapInputServices: the engine's input and clock and the strategic map's own operations when missing
  const std::set<std::size_t> leftMapInputServices = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 26, 27, 28, 36, 37, 38, 39};
  // SavedGameHooks: the game data's savegame, order and learning writers and the engine's player id when missing
  const std::set<std::size_t> leftSavedGameHooks = {0, 1, 2, 3, 4, 5, 6, 7};
  // FrontEndHooks: the front end's own screens, the game data's loader and the engine's display list when missing
  const std::set<std::size_t> leftFrontEndHooks = {2, 3, 4, 6, 7, 8, 9, 10};
  // CameraHooks: the scene's own water, ground and object queries and the engine's commands when missing
  const std::set<std::size_t> leftCameraHooks = {1, 2, 4, 8, 10, 13, 15, 17, 18, 20};
  // AiServices: the game's own unit and order rules when missing
  const std::set<std::size_t> leftAiServices = {0, 1, 2, 3, 4};
  // ChoiceServices: the planner's own politics report and picture loader when missing
  const std::set<std::size_t> leftChoiceServices = {17, 18};
  // ControlHooks: the engine's commands when missing
  const std::set<std::size_t> leftControlHooks = {4, 7, 8, 18, 19};
  // TickHooks: the network's own boxes when missing
  const std::set<std::size_t> leftTickHooks = {4, 5};
  // StateHooks: the engine's message pump when missing
  const std::set<std::size_t> leftStateHooks = {3};
  // OrderUploadHooks: the network's own announcement when missing
  const std::set<std::size_t> leftOrderUploadHooks = {0, 1};
  // RecordHooks: the engine's frame, wait and the network's own peer handling when missing
  const std::set<std::size_t> leftRecordHooks = {7, 8, 9, 10, 11};
  // LobbyHooks: the game data's loader and the lobby's own boxes when missing
  const std::set<std::size_t> leftLobbyHooks = {1, 2, 3};
  // RemoteCallHooks: the flow's own maintenance and the engine's picture loader when missing
  const std::set<std::size_t> leftRemoteCallHooks = {19, 26};
  // BattleServices: the first-person battle's own save, reload, field and tick when missing
  const std::set<std::size_t> leftBattleServices = {1, 2, 4, 15};
  // CombatantHooks: the combatants' own objects when missing
  const std::set<std::size_t> leftCombatantHooks = {16};
  // PlayerHooks: the engine's keys, mouse and sprites and the battle's own control when missing
  const std::set<std::size_t> leftPlayerHooks = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11};
  // BattleRecordHooks: the network's records, the engine's waits and the field's ground when missing
  const std::set<std::size_t> leftBattleRecordHooks = {0, 1, 2, 3, 4};

  // ---- The game flow's records ----
  add(Check("EngineEntries", gf::Engine(), engine));
  add(Check("UnitEntries", gf::Units()));
  add(Check("MapEntries", gf::Map()));
  add(Check("AiEntries", gf::Ai()));
  add(Check("NetEntries", gf::Net()));
  add(Check("BattleEntries", gf::Battle(), LeftEmpty(leftBattleEntries)));
  add(Check("TurnEntries", gf::Turn(), turn));
  add(Check("EventScriptHooks", gf::CurrentEventScriptHooks()));
  add(Check("OrderHooks", gf::OrderHooksInUse()));
  // ---- Game data ----
  add(Check("LoadGameServices", gd::CurrentLoadGameServices()));
  add(Check("TurnHandOverServices", gd::CurrentTurnHandOverServices()));
  // ---- Units and battles ----
  add(Check("UnitServices", gu::CurrentUnitServices(), LeftEmpty(leftUnitServices)));
  add(Check("BattlePhaseHooks", gu::CurrentBattlePhaseHooks(), LeftEmpty(leftBattlePhaseHooks)));
  // ---- Strategic map, HUD and menus ----
  add(Check("HudServices", gm::Services()));
  add(Check("MapInputServices", gm::InputServices(), LeftEmpty(leftMapInputServices)));
  add(Check("ObjectSceneHooks", gm::SceneObjectHooks()));
  add(Check("SceneHooks", gm::Hooks()));
  add(Check("SavedGameHooks", gm::SavedGameServices(), LeftEmpty(leftSavedGameHooks)));
  add(Check("SoundHooks", gm::CurrentSoundHooks()));
  add(Check("FrontEndHooks", gm::screen::Hooks(), LeftEmpty(leftFrontEndHooks)));
  add(Check("CameraHooks", gm::CurrentCameraHooks(), LeftEmpty(leftCameraHooks)));
  // ---- Computer player ----
  add(Check("AiServices", game::ai::CurrentAiServices(), LeftEmpty(leftAiServices)));
  add(Check("ChoiceServices", game::ai::ChoiceHooks(), LeftEmpty(leftChoiceServices)));
  // ---- Networking ----
  add(Check("ControlHooks", gn::ControlHooksRecord(), LeftEmpty(leftControlHooks)));
  add(Check("TickHooks", gn::TickHooksRecord(), LeftEmpty(leftTickHooks)));
  add(Check("StateHooks", gn::StateHooksRecord(), LeftEmpty(leftStateHooks)));
  add(Check("OrderUploadHooks", gn::OrderUploadHooksRecord(), LeftEmpty(leftOrderUploadHooks)));
  add(Check("RecordHooks", gn::Hooks(), LeftEmpty(leftRecordHooks)));
  add(Check("LobbyHooks", gn::LobbyHooksRecord(), LeftEmpty(leftLobbyHooks)));
  add(Check("RemoteCallHooks", gn::RemoteHooks(), LeftEmpty(leftRemoteCallHooks)));
  // ---- First-person battle ----
  add(Check("BattleServices", game::battle3d::battle::Services(), LeftEmpty(leftBattleServices)));
  add(Check("FieldServices", game::battle3d::Services()));
  add(Check("CombatantHooks", game::battle3d::combatants::Hooks(), LeftEmpty(leftCombatantHooks)));
  add(Check("ShotHooks", game::battle3d::shots::Hooks()));
  add(Check("PlayerHooks", game::battle3d::shots::PlayerHooksRecord(), LeftEmpty(leftPlayerHooks)));
  add(Check("BattleRecordHooks", game::battle3d::RecordHooks(), LeftEmpty(leftBattleRecordHooks)));

  std::string report;
  for (const std::string& line : empty) report += line + "\n";
  EXPECT_TRUE(empty.empty()) << report;
}

}  // namespace
