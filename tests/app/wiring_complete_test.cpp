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
  // The flow's engine record: the command layer has no command for them; the
  // flow then does what an engine without them does (the object counts as
  // visible when it exists; the objects' automatic collision is never on).
  LeftEmpty engine;
  engine.Member(&gf::EngineEntries::objectCollision);
  // Scenario scripting hooks at the start of the execution and the month's
  // end: the shipped game has no scenario script there.
  LeftEmpty turn;
  turn.Member(&gf::TurnEntries::executionStartHook).Member(&gf::TurnEntries::monthEndHook);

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
  add(Check("UnitServices", gu::CurrentUnitServices()));
  add(Check("BattlePhaseHooks", gu::CurrentBattlePhaseHooks()));
  // ---- Strategic map, HUD and menus ----
  add(Check("HudServices", gm::Services()));
  add(Check("MapInputServices", gm::InputServices()));
  add(Check("ObjectSceneHooks", gm::SceneObjectHooks()));
  add(Check("SceneHooks", gm::Hooks()));
  add(Check("SavedGameHooks", gm::SavedGameServices()));
  add(Check("SoundHooks", gm::CurrentSoundHooks()));
  add(Check("FrontEndHooks", gm::screen::Hooks()));
  add(Check("CameraHooks", gm::CurrentCameraHooks()));
  // ---- Computer player ----
  add(Check("AiServices", game::ai::CurrentAiServices()));
  add(Check("ChoiceServices", game::ai::ChoiceHooks()));
  // ---- Networking ----
  add(Check("ControlHooks", gn::ControlHooksRecord()));
  add(Check("TickHooks", gn::TickHooksRecord()));
  add(Check("StateHooks", gn::StateHooksRecord()));
  add(Check("OrderUploadHooks", gn::OrderUploadHooksRecord()));
  add(Check("RecordHooks", gn::Hooks()));
  add(Check("LobbyHooks", gn::LobbyHooksRecord()));
  add(Check("RemoteCallHooks", gn::RemoteHooks()));
  // ---- First-person battle ----
  add(Check("BattleServices", game::battle3d::battle::Services()));
  add(Check("FieldServices", game::battle3d::Services()));
  add(Check("CombatantHooks", game::battle3d::combatants::Hooks()));
  add(Check("ShotHooks", game::battle3d::shots::Hooks()));
  add(Check("PlayerHooks", game::battle3d::shots::PlayerHooksRecord()));
  add(Check("BattleRecordHooks", game::battle3d::RecordHooks()));

  std::string report;
  for (const std::string& line : empty) report += line + "\n";
  EXPECT_TRUE(empty.empty()) << report;
}

}  // namespace
