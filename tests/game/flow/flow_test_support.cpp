/*
 * Builds the engine state a flow test runs on and takes it down again. Start-up puts the engine on
 * the fixture's clock, then swaps in entries that write set-up calls to the log and take frame
 * answers from the fixture's members. Sample data is loaded separately, after start-up, since
 * starting clears the tables.
 */
#include "flow_test_support.h"

#include <cstring>

#include "app/modules.h"
#include "engine/core/core.h"
#include "game/data/globals.h"
#include "game/data/tables.h"
#include "game/data/unit_categories.h"
#include "game/data/universal_data.h"
#include "game/data/xml_reader.h"
#include "platform/fs.h"
#include "platform/window.h"
#include "tests/game/data/data_test_support.h"
#include "tests/support/game_engine.h"

namespace flowtest {

void FlowFixture::StartEngine(bool real) {
  started = testsupport::StartGameEngine(clock, real);
  // A failed start leaves here with started false; TearDown still runs and then skips only the
  // engine shutdown.
  ASSERT_TRUE(started);
  game::flow::ResetEntries();
  InstallRecordingEngine();
  datatest::ClearTables();
}

void FlowFixture::TearDown() {
  game::flow::ResetEntries();
  if (started) engine::core::ShutdownEngine();
  engine::core::ResetEngineForTests();
  // The clock is a member and dies with the fixture, so the platform must let go of it here.
  platform::SetClock(nullptr);
}

void FlowFixture::UseGameFolders() {
  platform::fs::ResetFolders();
  ASSERT_TRUE(platform::fs::SetWorkingFolder("files"));
  std::strcpy(game::data::DataFolder, "Valtoria\\");
  std::strcpy(game::data::ScenarioDataFile, "datas\\valtoria.xml");
}

void FlowFixture::LoadSampleData() {
  using namespace game::data;
  UseGameFolders();
  XmlMode = kXmlModeData;
  // A failed parse returns here, before categories are assigned.
  ASSERT_EQ(LoadUniversalData(1), kXmlParsed);
  AssignUnitCategories();
}

void FlowFixture::InstallRecordingEngine() {
  // Starts from the engine's own commands, so an entry not replaced below keeps its real one.
  game::flow::EngineEntries e = game::flow::EngineCommandEntries();
  auto note = [this](std::string s) { log.push_back(std::move(s)); };
  e.setDisplayMode = [note](int32_t w, int32_t h, int32_t d) {
    // A call with 800, 600, 32 logs "display 800x600x32".
    note("display " + std::to_string(w) + "x" + std::to_string(h) + "x" + std::to_string(d));
  };
  e.disableEscapeKey = [note] { note("escape off"); };
  e.setWindowLayout = [note](int32_t s, int32_t b, int32_t i) {
    note("layout " + std::to_string(s) + " " + std::to_string(b) + " " + std::to_string(i));
  };
  e.maximizeWindow = [note] { note("maximise"); };
  e.autoCamOff = [note] { note("autocam off"); };
  e.backdropOff = [note](int32_t c) { note("backdrop off " + std::to_string(c)); };
  e.setSyncRate = [note](int32_t r) { note("sync rate " + std::to_string(r)); };
  e.syncOn = [note] { note("sync on"); };
  e.startCollision = [note] { note("collision start"); };
  // Looks up running at each call, so a test can reassign it after installation.
  e.checkEngineRunning = [this] { return running(); };
  e.sync = [this] { ++syncs; };
  e.spaceKeyDown = [this] { return space(); };
  e.screenFps = [this] { return fps; };
  game::flow::SetEngineEntries(e);
}

}  // namespace flowtest
