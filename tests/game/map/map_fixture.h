#pragma once
// The strategic map under test: the whole engine started on the offscreen
// display (or the null backend for tests that only count), the sample
// scenario loaded through the game's readers, the scene built when a builder
// is set, and frames run on the fake clock with pushed input events.
//
// The pictures that other parts of the game load at the title screen (box
// background, button and flag images, the not-allowed picture, the click
// sounds) are loaded here by LoadInterfaceImages with the same numbers, so
// that the map's screens can be drawn before those parts are linked in.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "app/modules.h"
#include "engine/commands/bitmap.h"
#include "engine/commands/core.h"
#include "engine/commands/display.h"
#include "engine/commands/image.h"
#include "engine/commands/sound.h"
#include "engine/core/core.h"
#include "game/data/calendar.h"
#include "game/data/globals.h"
#include "game/data/map_file.h"
#include "game/data/map_scene.h"
#include "game/data/menu_layout.h"
#include "game/data/running_game.h"
#include "game/data/settings.h"
#include "game/data/selection.h"
#include "game/data/state_file.h"
#include "game/data/tables.h"
#include "game/data/unit_categories.h"
#include "game/data/universal_data.h"
#include "game/data/xml_reader.h"
#include "platform/device.h"
#include "platform/events.h"
#include "platform/fs.h"
#include "platform/services.h"
#include "platform/window.h"
#include "tests/game/data/data_test_support.h"
#include "tests/game/data/state_test_support.h"

namespace maptest {

// Cuts cell (column, row) of a sheet of columns x rows equal cells into an
// image, as the game's shared-image cutter does.
inline void GrabCell(const char* file, int32_t bitmap, int32_t image, int32_t column, int32_t row, int32_t columns,
                     int32_t rows, int32_t flag, int32_t& width, int32_t& height) {
  width = height = 0;
  if (BitmapExists(bitmap)) DeleteBitmap(bitmap);
  if (ImageExists(image)) DeleteImage(image);
  LoadBitmap(file, bitmap);
  if (!BitmapExists(bitmap) || columns <= 0 || rows <= 0) return;
  SetCurrentBitmap(bitmap);
  width = BitmapWidth(bitmap) / columns;
  height = BitmapHeight(bitmap) / rows;
  if (width > 0 && height > 0) GetImage(image, width * (column - 1), height * (row - 1), width * column, height * row, flag);
  SetCurrentBitmap(0);
  DeleteBitmap(bitmap);
}

// A land battle in province 5 of nation 0, played by a person, against
// nation 3, a computer player; neither side has chosen, and the options offer
// the first-person battle.
inline void SetUpHumanLandBattle() {
  using namespace game::data;
  OrderExecutionState.attackerNation = 0;
  OrderExecutionState.defenderNation = 3;
  OrderExecutionState.battleProvince = 5;
  OrderExecutionState.attackerChoice = OrderExecutionState.defenderChoice = 0;
  NationTable[0].playerControl = 1;
  NationTable[3].playerControl = 0;
  FirstPersonBattles = 0;
}

class MapFixture : public ::testing::Test {
 public:
  // Builds the world-map scene after the scenario is loaded (the scene's own
  // tests set it); nothing by default.
  static inline std::function<void()> buildScene;

 protected:
  // Starts the engine: the real device on the offscreen display, or the null backend.
  void StartEngine(bool real, int32_t width = 800, int32_t height = 600) {
    engine::core::ResetEngineForTests();
    platform::SetBackend(real ? platform::Backend::Real : platform::Backend::Null);
    clock_.SetStepPerRead(1);
    platform::SetClock(&clock_);
    engine::core::ModuleLinkTable links;
    app::FillModuleLinkTable(links);
    if (!engine::core::StartEngine(links)) GTEST_FAIL() << "the display cannot start here";
    started_ = true;
    SyncOn();  // as the game runs: waits sleep between frames, which moves the fake clock
    clock_.SetStepPerRead(0);
    if (width != ScreenWidth() || height != ScreenHeight()) SetDisplayMode(width, height, 32);
  }

  void TearDown() override {
    if (started_) engine::core::ShutdownEngine();
    platform::SetClock(nullptr);
    engine::core::ResetEngineForTests();
    game::data::SetMapScene(nullptr);
  }

  // The data files, the layout file, the scenario's state and map, as a new game reads them.
  void LoadScenario() {
    using namespace game::data;
    datatest::ClearTables();
    statetest::ClearGameTables();
    for (ModelLimbRecord& row : ModelLimbTable) row.model = -1;
    platform::fs::ResetFolders();
    ASSERT_TRUE(platform::fs::SetWorkingFolder("files"));
    std::strcpy(DataFolder, "Valtoria\\");
    std::strcpy(ScenarioDataFile, "datas\\valtoria.xml");
    XmlMode = kXmlModeData;
    ASSERT_EQ(LoadUniversalData(1), kXmlParsed);
    AssignUnitCategories();
    XmlMode = kXmlModeMenu;
    ASSERT_EQ(LoadMenuLayout(), kXmlParsed);
    ScenarioIndex = 0;
    const ScenarioRecord& s = ScenarioTable[0];
    TurnDay = s.turnDay;
    TurnMonth = s.turnMonth;
    TurnYear = s.turnYear;
    ASSERT_EQ(LoadScenarioState((std::string(DataFolder) + s.datafile).c_str(), 0), kXmlParsed);
    AssignUnitCategories();
    SetMapScene(&scene_);
    ASSERT_EQ(LoadMapXml((std::string(DataFolder) + s.datafileprov).c_str(), 0, 1.0f, 1.0f, 0.0f, 0.0f, 4000.0f),
              kXmlParsed);
    if (buildScene) buildScene();
  }

  // The interface pictures and sounds that the title screen loads.
  void LoadInterfaceImages() {
    using namespace game::data;
    const std::string data = DataFolder;
    LoadImageEx((data + "menues\\screens\\InfoBox.BMP").c_str(), 21, 1);
    LoadImageEx("media\\images\\NotAllowed.BMP", 50, 1);
    // Buttons 16-19 from the menu background sheet: four columns of 150 x 30 cells.
    LoadBitmap("media\\images\\MenueBackground.BMP", 18);
    SetCurrentBitmap(18);
    const int32_t cells[][2] = {{16, 8}, {17, 4}, {18, 3}, {19, 1}};
    for (const auto& c : cells) {
      const int32_t col = (c[1] - 1) % 4, row = (c[1] - 1) / 4;
      GetImage(c[0], 150 * col + 2, 30 * row + 1, 150 * col + 148, 30 * row + 29, 1);
    }
    SetCurrentBitmap(0);
    DeleteBitmap(18);
    // Flags: 50 x 50 cells, eight a row; the flag field becomes the image number.
    LoadBitmap((data + "images\\flags.png").c_str(), 1);
    SetCurrentBitmap(1);
    for (NationRecord& n : NationTable) {
      const int32_t b = n.flagImage;
      if (b <= 0 || b >= 150) continue;
      const int32_t c = b - 1;
      if (!ImageExists(150 + c)) GetImageNoFlag(150 + c, 50 * (c % 8) + 1, 50 * (c / 8) + 1, 50 * (c % 8) + 49, 50 * (c / 8) + 49);
      n.flagImage = 150 + c;
    }
    SetCurrentBitmap(0);
    DeleteBitmap(1);
    LoadSound("media\\sounds\\button-click.wav", 10);
    LoadSound("media\\sounds\\error-notAllowed.wav", 11);
  }

  // One frame: the step, then the engine's sync; the clock moves on by `ms`.
  void Frame(const std::function<void()>& step, uint32_t ms = 31) {
    if (step) step();
    Sync();
    clock_.Advance(ms);
  }

  // A left click at (x, y): the mouse moves there, then the button goes down and up.
  void PushClick(int32_t x, int32_t y) {
    platform::Event e{};
    e.type = platform::EventType::MouseMove;
    e.x = x;
    e.y = y;
    platform::PushEvent(e);
    e.type = platform::EventType::ButtonDown;
    e.button = 0;
    platform::PushEvent(e);
    e.type = platform::EventType::ButtonUp;
    platform::PushEvent(e);
  }

  // The back buffer's pixels (0xAARRGGBB), row 0 first.
  std::vector<uint32_t> Screenshot() {
    platform::Device* d = GetDirect3DDevice();
    if (!d) return {};
    return d->ReadPixels(d->GetBackBuffer());
  }

  platform::FakeClock clock_;
  game::data::RecordingMapScene scene_;
  bool started_ = false;
};

}  // namespace maptest
