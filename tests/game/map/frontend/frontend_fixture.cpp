/*
 * Starts the real engine for one test, drives it with pushed window events and a hand-moved clock,
 * and reads the drawn picture back. Start must succeed before input, frames or screenshots are
 * used, because they work on the running engine. Input helpers only change the engine's input; the
 * front end reacts when Frame runs next. The platform, the engine and the game tables are shared
 * by the whole process, so Start resets the front end's state and TearDown takes the engine and
 * the clock away again.
 */
#include "tests/game/map/frontend/frontend_fixture.h"

#include <cstring>

#include "app/modules.h"
#include "engine/commands/display.h"
#include "engine/core/core.h"
#include "engine/sprite/sprite.h"
#include "game/data/globals.h"
#include "game/data/running_game.h"
#include "game/data/settings.h"
#include "game/data/tables.h"
#include "game/map/frontend/colour_table.h"
#include "game/map/frontend/frontend.h"
#include "game/map/frontend/menu_graphics.h"
#include "game/map/frontend/sounds.h"
#include "platform/audio/device.h"
#include "platform/device.h"
#include "platform/events.h"
#include "platform/fs.h"
#include "platform/window.h"

namespace frontendtest {

void FrontEndFixture::SetUp() { ASSERT_TRUE(Start(800, 600)); }

// Returns false if the engine or the working folder fails. The folder is tried after started_ is
// set, so TearDown still shuts the engine down in that case.
bool FrontEndFixture::Start(int32_t width, int32_t height) {
  platform::SetBackend(platform::Backend::Real);
  platform::audio::DeviceConfig config;
  config.loopback = true;
  config.sampleRate = 44100;
  platform::audio::SetDeviceConfig(config);
  // While the engine starts, each read moves the clock by one step, so a loop that waits by
  // polling the time can end.
  clock_.SetStepPerRead(1);
  platform::SetClock(&clock_);
  engine::core::ModuleLinkTable links;
  app::FillModuleLinkTable(links);
  if (!engine::core::StartEngine(links)) return false;
  started_ = true;
  // From here time stands still except through Advance, which lets tests compare click times
  // exactly.
  clock_.SetStepPerRead(0);
  SetDisplayMode(width, height, 32);
  if (!platform::fs::SetWorkingFolder("files")) return false;
  std::strcpy(game::data::DataFolder, "Valtoria\\");
  game::data::GameSettings.soundVolume = 90;
  game::data::GameSettings.cameraSpeed = 50;
  game::data::GameSettings.unitMoveSpeed = 50;
  game::data::GameSettings.battleSpeed = 50;
  game::data::GameSettings.computerStrength = 50;
  game::data::GameSettings.displayWidth = width;
  game::data::GameSettings.displayHeight = height;
  game::data::GameSettings.displayDepth = 32;
  game::data::MapMouseDelay = 50;
  game::data::Language = 0;
  // The front end's kept state as a fresh program has it.
  game::data::GameState = 0;
  // This state outlives a single test, so what an earlier test chose is wiped here.
  game::map::NewGameSetupState() = {};
  game::map::OptionsState() = {};
  game::map::InitColourTable();
  game::map::LoadMenuGraphics();
  game::map::LoadUiSounds();
  // Counts as a click made right now: a screen that compares against this time sees 0 ms elapsed
  // until the clock is advanced.
  game::data::MenuClickTime = static_cast<int32_t>(clock_.Now());
  return true;
}

// GoogleTest calls this even after SetUp failed, hence the check of started_. The clock goes last:
// clock_ is a member, and the platform must not keep its address once the fixture is destroyed.
void FrontEndFixture::TearDown() {
  if (started_) engine::core::ShutdownEngine();
  engine::core::ResetEngineForTests();
  platform::ClearPushedEvents();
  platform::SetClock(nullptr);
}

namespace {
// Pumps after every single event, so the engine has taken it in before the helper returns.
void Push(const platform::Event& e) {
  platform::PushEvent(e);
  engine::core::PumpMessages();
}
platform::Event Make(platform::EventType type) {
  platform::Event e;
  e.type = type;
  return e;
}
}  // namespace

void FrontEndFixture::MoveMouse(int32_t x, int32_t y) {
  platform::Event e = Make(platform::EventType::MouseMove);
  e.x = x;
  e.y = y;
  Push(e);
}

void FrontEndFixture::PressLeft() { Push(Make(platform::EventType::ButtonDown)); }

void FrontEndFixture::PressRight() {
  platform::Event e = Make(platform::EventType::ButtonDown);
  e.button = 1;
  Push(e);
}

void FrontEndFixture::ReleaseButtons() {
  for (int32_t b : {0, 1}) {
    platform::Event e = Make(platform::EventType::ButtonUp);
    e.button = b;
    Push(e);
  }
}

void FrontEndFixture::PressKey(int32_t virtualKey, int32_t scanCode) {
  platform::Event e = Make(platform::EventType::KeyDown);
  e.key = virtualKey;
  e.scancode = scanCode;
  Push(e);
}

void FrontEndFixture::ReleaseKey(int32_t virtualKey, int32_t scanCode) {
  platform::Event e = Make(platform::EventType::KeyUp);
  e.key = virtualKey;
  e.scancode = scanCode;
  Push(e);
}

void FrontEndFixture::ClickFrame(int32_t x, int32_t y) {
  MoveMouse(x, y);
  PressLeft();
  Frame();
  ReleaseButtons();
}

void FrontEndFixture::Frame() { game::map::RunFrontEnd(); }

void FrontEndFixture::Advance(uint32_t ms) { clock_.Advance(ms); }

// Gives an empty vector when there is no device, so callers check the size before they index into
// it.
std::vector<uint32_t> FrontEndFixture::Screenshot() {
  // What the next sync presents: the screen's drawing with the sprites over
  // it (the sync's camera pass clears the back buffer after the present).
  engine::sprite::DrawAllSprites();
  platform::Device* device = GetDirect3DDevice();
  if (!device) return {};
  return device->ReadPixels(device->GetBackBuffer());
}

// Every scenario row is cleared before it is filled, and names has three rows, so kScenarioCount
// must not exceed 3.
void FrontEndFixture::FillSetupTables() {
  using namespace game::data;
  const char* names[3][2] = {{"Sturm 1939", "Storm 1939"}, {"Wende 1942", "Turn 1942"}, {"Ende 1944", "End 1944"}};
  for (int s = 0; s < kScenarioCount; ++s) {
    ScenarioRecord& row = ScenarioTable[s];
    row = ScenarioRecord{};
    std::strcpy(row.name, names[s][0]);
    std::strcpy(row.nameEngl, names[s][1]);
    row.turnDay = 1;
    // Scenario 1, for example, gets month 9 - 1 = 8 and year 1939 + 3 = 1942.
    row.turnMonth = 9 - s;
    row.turnYear = 1939 + 3 * s;
    row.productionOneTurn = static_cast<uint8_t>(s == 1);
    for (int n = 0; n < kMajorCount; ++n) PlayableNationTable[s][n] = 0;
  }
  for (int n = 0; n < 5; ++n) PlayableNationTable[0][n] = 1;
  PlayableNationTable[1][5] = 1;
  PlayableNationTable[2][0] = 1;
  for (int n = 0; n < kNationCount; ++n) {
    NationRecord& nation = NationTable[n];
    std::snprintf(nation.empireName, sizeof nation.empireName, "Reich %d", n);
    std::snprintf(nation.empireNameEngl, sizeof nation.empireNameEngl, "Empire %d", n);
    nation.playerControl = 0;
    nation.flagImage = n + 1;
    // Cells count from 1 and lie ten apart: nation 0 gets 1, nation 1 gets 11, nation 3 gets 31
    // and nation 4 shares cell 1 again. Nations past the majors get 0.
    nation.nationInsigniaImage = n < kMajorCount ? 10 * (n % 4) + 1 : 0;
  }
  // Comes last because it replaces the cell numbers set above with image numbers.
  game::map::LoadFlagImages();
}

}  // namespace frontendtest
