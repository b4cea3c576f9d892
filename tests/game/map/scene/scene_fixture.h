#pragma once
// The whole engine started for each test on the offscreen display (800 x
// 600), the sample's data tables loaded, and the world-map scene's numbers
// and globals as they are at program start.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "app/modules.h"
#include "engine/commands/gridterrain.h"
#include "engine/commands/image.h"
#include "engine/commands/object3d.h"
#include "engine/core/core.h"
#include "engine/terrain/terrain.h"
#include "game/data/globals.h"
#include "game/data/map_scene.h"
#include "game/data/running_game.h"
#include "game/data/tables.h"
#include "game/data/universal_data.h"
#include "game/data/xml_reader.h"
#include "game/map/scene/scene.h"
#include "game/map/scene/scene_hooks.h"
#include "platform/device.h"
#include "platform/window.h"
#include "platform/fs.h"
#include "tests/game/data/data_test_support.h"

namespace scenetest {

namespace gd = game::data;
namespace gm = game::map;

inline void SetProgramStartNumbers() {
  const int32_t ranges[gd::kObjectRangeCount] = {870, 8560, 8871, 9041, 9041, 29041};
  std::memcpy(gd::ObjectNumberRanges, ranges, sizeof ranges);
  for (int i = 0; i < gd::kExtraTerrainCount; ++i) gd::ExtraTerrainNumbers[i] = 29042 + i;
}

class SceneTest : public ::testing::Test {
 protected:
  void SetUp() override {
    platform::SetBackend(platform::Backend::Real);
    app::FillModuleLinkTable(links_);
    started_ = engine::core::StartEngine(links_);
    ASSERT_TRUE(started_) << "the engine did not start on the offscreen display";
    gm::ResetSceneModuleState();
    ASSERT_TRUE(platform::fs::SetWorkingFolder("files"));
    datatest::ClearTables();
    for (gd::ModelLimbRecord& row : gd::ModelLimbTable) row.model = -1;
    gd::XmlMode = gd::kXmlModeData;
    ASSERT_EQ(gd::LoadUniversalData(1), gd::kXmlParsed);
    gd::ScenarioIndex = 0;
    SetProgramStartNumbers();
    gd::GameState = 1;
  }
  // The engine and the scene's own values go with the test: the next one
  // starts from an empty world.
  void TearDown() override {
    if (started_) engine::core::ShutdownEngine();
    engine::core::ResetEngineForTests();
    // The terrain library keeps its heights beside the engine's objects.
    engine::terrain::ClearTerrains();
    gm::ResetSceneModuleState();
  }

  // The sample's world-map scene as the game start builds it.
  static void BuildSample(int32_t period = -1, uint8_t skipXml = 1) {
    const gd::ScenarioRecord& s = gd::ScenarioTable[gd::ScenarioIndex];
    const std::string xml = std::string(gd::DataFolder) + s.datafileprov;
    gm::BuildMapScene(s.folder, s.map1file, 0, gm::GetMapTerrainNumber(), 1, 1, 12, 14, 9, skipXml, period,
                      xml.c_str());
  }

  // Writes a definition file into the overlay under the sample's map folder
  // and points the running scenario at it.
  static void UseDefinition(const std::string& name, const std::string& text) {
    datatest::WriteGameFile(std::string(gd::DataFolder) + "maps\\valtoria\\" + name, text);
    gd::CopyField(gd::ScenarioTable[gd::ScenarioIndex].map1file, ("maps\\valtoria\\" + name).c_str());
  }

  engine::core::ModuleLinkTable links_;
  bool started_ = false;
};

}  // namespace scenetest
