// A front of the shipped scenario as the player sees it at 800 x 600: the
// stacks of two nations on their plates with their models, the cities on
// their flag plates with their buildings, the forest's trees and a convoy
// off the coast, on flat ground. The front end's flag and insignia pictures
// are stood in for by plain pictures in each nation's colour (an insignia
// with a white bar as long as the count), so that the picture shows this
// folder's work only.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "app/modules.h"
#include "engine/commands/bitmap.h"
#include "engine/commands/camera.h"
#include "engine/commands/core.h"
#include "engine/commands/display.h"
#include "engine/commands/draw2d.h"
#include "engine/commands/image.h"
#include "engine/commands/light.h"
#include "engine/commands/object3d.h"
#include "engine/core/core.h"
#include "engine/core/core_data.h"
#include "engine/core/module_link_table.h"
#include "game/data/globals.h"
#include "game/data/running_game.h"
#include "game/data/map_file.h"
#include "game/data/map_scene.h"
#include "game/data/state_file.h"
#include "game/data/tables.h"
#include "game/data/unit_categories.h"
#include "game/data/universal_data.h"
#include "game/data/xml_reader.h"
#include "game/map/scene/brightness.h"
#include "game/map/scene/convoys.h"
#include "game/map/scene/object_hooks.h"
#include "game/map/scene/object_scene.h"
#include "platform/device.h"
#include "platform/fs.h"
#include "platform/services.h"
#include "platform/window.h"
#include "tests/support/reference_picture.h"

namespace {

namespace gd = game::data;
namespace gm = game::map;

constexpr uint32_t kWidth = 800, kHeight = 600;

float Flat(int32_t, float, float) { return 0.0f; }

// A picture of one colour, with a white bar `bar` pixels long along its top.
void MakePicture(int32_t image, uint32_t colour, int32_t width, int32_t height, int32_t bar) {
  CreateBitmap(5, width, height);
  SetCurrentBitmap(5);
  ClearScreen(colour);
  if (bar > 0) {
    SetInk(0xFFFFFFFFu, 0);
    DrawBox(2, 2, 2 + bar, 8);
  }
  GetImageNoFlag(image, 0, 0, width, height);
  SetCurrentBitmap(0);
  DeleteBitmap(5);
}

class MapObjectsView : public ::testing::Test {
 protected:
  void SetUp() override {
    platform::SetBackend(platform::Backend::Real);
    app::FillModuleLinkTable(links_);
    if (!engine::core::StartEngine(links_)) GTEST_FAIL() << "the engine did not start";
    started_ = true;
  }
  void TearDown() override {
    gd::SetMapScene(nullptr);
    gm::ResetSceneObjectHooks();
    if (started_) engine::core::ShutdownEngine();
  }
  engine::core::ModuleLinkTable links_;
  bool started_ = false;
};

TEST_F(MapObjectsView, AFrontWithStacksCitiesAndAConvoy) {
  SetDisplayMode(kWidth, kHeight, 32);
  engine::core::CoreData* core = engine::core::GetCoreData();
  ASSERT_EQ(core->DisplayWidth, static_cast<int32_t>(kWidth));
  ASSERT_EQ(core->DisplayHeight, static_cast<int32_t>(kHeight));
  SyncOn();
  SetSyncRate(0);

  platform::fs::ResetFolders();
  ASSERT_TRUE(platform::fs::SetWorkingFolder("files"));
  std::strcpy(gd::DataFolder, "Valtoria\\");
  std::strcpy(gd::ScenarioDataFile, "datas\\valtoria.xml");
  gd::XmlMode = gd::kXmlModeData;
  ASSERT_EQ(gd::LoadUniversalData(1), gd::kXmlParsed);
  gd::AssignUnitCategories();
  const gd::ScenarioRecord& s = gd::ScenarioTable[0];
  gd::TurnDay = s.turnDay;
  gd::TurnMonth = s.turnMonth;
  gd::TurnYear = s.turnYear;
  ASSERT_EQ(gd::LoadScenarioState((std::string(gd::DataFolder) + s.datafile).c_str(), 0), gd::kXmlParsed);
  gd::AssignUnitCategories();
  gd::ScenarioIndex = 0;
  gd::GameState = 1;
  gd::WaterLevel = 0.0f;
  const int32_t ranges[gd::kObjectRangeCount] = {870, 8560, 8871, 9041, 9041, 29041};
  std::memcpy(gd::ObjectNumberRanges, ranges, sizeof ranges);
  gm::SceneObjectHooks().terrainGroundHeight = &Flat;

  const uint32_t colours[gd::kMajorCount] = {0xFFD08020u, 0xFF3C8C3Cu, 0xFFB0A040u, 0xFF3050C0u, 0xFF909090u,
                                             0xFFC03030u, 0xFF808080u, 0xFF808080u, 0xFF808080u, 0xFF808080u};
  for (int32_t n = 0; n < gd::kMajorCount; ++n) {
    const gd::NationRecord& nation = gd::NationTable[n];
    if (nation.flagImage > 0 && ImageExists(nation.flagImage) != 1)
      MakePicture(nation.flagImage, colours[n], 32, 32, 0);
    for (int32_t k = 0; k < 10 && nation.nationInsigniaImage > 0; ++k)
      MakePicture(nation.nationInsigniaImage + k, colours[n], 32, 32, 3 * (k + 1));
  }

  gd::SetMapScene(&gm::WorldMapObjects());
  ASSERT_EQ(gd::LoadMapXml((std::string(gd::DataFolder) + s.datafileprov).c_str(), 0, 1.0f, 1.0f, 0.0f, 0.0f, 4000.0f),
            gd::kXmlParsed);
  gm::BuildMapUnitObjects();
  // A stack that cannot act is dimmed: here Hallenburg's second stack.
  gm::DimUnitSlotObjects(17, 0, 1, 1);

  // Flat land under it all.
  MakeObjectBox(20000, 6000, 2, 6000);
  PositionObject(20000, 2000, -1.5f, 2500);
  ColorObject(20000, RGB(86, 110, 64));
  ColorBackdrop(RGB(40, 70, 120));
  AutoCamOff();
  SetCameraRange(5, 10000);
  // Over Hallenburg, facing Aubrel's front to the west, with the convoy in the bight to the north.
  PositionCamera(2000, 190, 2930);
  PointCamera(2090, 0, 3250);
  Sync();
  Sync();

  platform::Device* device = core->Links->display.GetDirect3DDevice();
  ASSERT_NE(device, nullptr);
  const std::vector<uint32_t> pixels = device->ReadPixels(device->GetBackBuffer());
  ASSERT_EQ(pixels.size(), static_cast<size_t>(kWidth * kHeight));
  // llvmpipe and other rasterisers may round edges differently.
  testsupport::CompareWithReference(pixels, kWidth, kHeight, "map_units_800x600", 8, 100);
}

}  // namespace
