// The lines from a selected stack's province to the provinces it can reach,
// drawn by the whole engine over three province objects seen by camera 0.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "app/modules.h"
#include "engine/commands/camera.h"
#include "engine/commands/core.h"
#include "engine/commands/display.h"
#include "engine/commands/draw2d.h"
#include "engine/commands/object3d.h"
#include "engine/core/core.h"
#include "engine/core/core_data.h"
#include "game/data/running_game.h"
#include "game/data/selection.h"
#include "game/data/tables.h"
#include "game/units/selection.h"
#include "game/units/unit_services.h"
#include "platform/device.h"
#include "platform/window.h"
#include "tests/game/units/movement/unit_fixture.h"
#include "tests/support/reference_picture.h"

namespace unittest {
namespace {

// Camera 0 at (0, 0, -100) looking along +z with a 90-degree view: a point
// (x, y, 0) lands at the centre plus x / (100 x aspect) and y / 100 of half the screen.
int32_t ScreenX(int32_t object) {
  const float w = static_cast<float>(ScreenWidth()), h = static_cast<float>(ScreenHeight());
  return static_cast<int32_t>(std::lround(w / 2 + ObjectPositionX(object) / (100.0f * w / h) * (w / 2)));
}
int32_t ScreenY(int32_t object) {
  const float h = static_cast<float>(ScreenHeight());
  return static_cast<int32_t>(std::lround(h / 2 - ObjectPositionY(object) / 100.0f * (h / 2)));
}

TEST(ReachPicture, LinesFromTheSelectedStackToTheReachableProvinces) {
  platform::SetBackend(platform::Backend::Real);
  engine::core::ModuleLinkTable links;
  app::FillModuleLinkTable(links);
  if (!engine::core::StartEngine(links)) GTEST_FAIL() << "no offscreen display here";
  ClearUnitTables();
  AutoCamOff();
  SetCameraFOV(0, 90.0f);
  PositionCamera(0, 0.0f, 0.0f, -100.0f);
  PointCamera(0, 0.0f, 0.0f, 0.0f);
  ColorBackdrop(0, 0x00203040u);

  // Province 0 (the stack's), 1 and 2 its land neighbours, 3 a sea zone it cannot reach.
  const float places[4][2] = {{-60, -30}, {40, 50}, {70, -40}, {-40, 60}};
  for (int32_t p = 0; p < 4; ++p) {
    Province(p, p == 3 ? kSea : kLand, 0);
    MakeObjectBox(1000 + p, 10, 10, 2);
    PositionObject(1000 + p, places[p][0], places[p][1], 0);
    ColorObject(1000 + p, p == 3 ? 0x000000FFu : 0x0000C000u);
  }
  Link(0, 1, kPathLand);
  Link(0, 2, kPathLand);
  Link(1, 2, kPathLand);
  Link(0, 3, kPathSeaLand);
  Type(1, "Foot", 2);
  UnitSlot& stack = Stack(0, 0, 0, 0, 1, 3);
  stack.markerObject = 2000;
  MakeObjectBox(2000, 6, 6, 6);
  PositionObject(2000, -52, -22, -4);
  ColorObject(2000, 0x00FFFF00u);
  SelectionState.dialogProvince = 0;
  SelectionState.dialogCity = 0;
  SelectionState.dialogBuilding = 0;
  PanelProvince = 0;
  PanelSide = 0;
  PanelItem = 0;

  game::units::UnitServices services;
  services.objectInScreen = [](int32_t object) { return ObjectExist(object); };
  services.objectScreenX = ScreenX;
  services.objectScreenY = ScreenY;
  game::units::SetUnitServices(services);

  game::units::SelectUnitSlot(0, 0, 0);
  ASSERT_EQ(ProvinceTable[1].reachMark, 1);
  ASSERT_EQ(ProvinceTable[2].reachMark, 1);
  ASSERT_EQ(ProvinceTable[3].reachMark, 0);

  Sync();
  SetInk(0xFFFFFFFFu, 0);
  for (auto& row : PathTable)
    for (PathRecord& l : row) l.reachMark = l.distance;
  game::units::MarkReachableProvinces(0, 0);

  platform::Device* device = engine::core::GetCoreData()->Links->display.GetDirect3DDevice();
  ASSERT_NE(device, nullptr);
  const std::vector<uint32_t> pixels = device->ReadPixels(device->GetBackBuffer());
  const uint32_t width = static_cast<uint32_t>(ScreenWidth()), height = static_cast<uint32_t>(ScreenHeight());
  ASSERT_EQ(pixels.size(), static_cast<size_t>(width) * height);
  // The line from the stack's plate to province 1 passes its middle point in white.
  const int32_t mx = (ScreenX(2000) + ScreenX(1001)) / 2, my = (ScreenY(2000) + ScreenY(1001)) / 2;
  bool white = false;
  for (int32_t dy = -1; dy <= 1; ++dy)
    for (int32_t dx = -1; dx <= 1; ++dx)
      white = white || (pixels[static_cast<size_t>(my + dy) * width + (mx + dx)] & 0xFFFFFFu) == 0xFFFFFFu;
  EXPECT_TRUE(white);
  testsupport::CompareWithReference(pixels, width, height, "game_units_reach_lines", 8);


  // On the world map two anchors more than half the map's width apart are
  // joined across the east-west seam: the first anchor stands for a moment
  // one width beside the second and goes back.
  ScenarioTable[0].mapScale = 2;
  PositionObject(1000, 10, 0, 0);
  PositionObject(1001, 190, 20, 0);
  SelectionState.dialogProvince = -1;
  std::vector<int32_t> drawn;
  services.mapTerrainWidth = [] { return 200.0f; };
  services.screenWidth = [] { return 100000; };
  services.screenHeight = [] { return 100000; };
  services.drawLine = [&](int32_t x1, int32_t y1, int32_t x2, int32_t y2) { drawn = {x1, y1, x2, y2}; };
  game::units::SetUnitServices(services);
  MakeObjectBox(2100, 1, 1, 1);
  PositionObject(2100, -10, 20, 0);
  const int32_t wrappedX = ScreenX(2100), wrappedY = ScreenY(2100);
  game::units::DrawReachLine(0, 1, 0);
  EXPECT_EQ(drawn, (std::vector<int32_t>{ScreenX(1000), ScreenY(1000), wrappedX, wrappedY}));
  EXPECT_FLOAT_EQ(ObjectPositionX(1000), 10.0f);
  PositionObject(1001, 90, 20, 0);  // within half the width: no wrap
  game::units::DrawReachLine(0, 1, 0);
  EXPECT_EQ(drawn, (std::vector<int32_t>{ScreenX(1000), ScreenY(1000), ScreenX(1001), ScreenY(1001)}));
  ScenarioTable[0].mapScale = 0;
  PositionObject(1001, 190, 20, 0);
  game::units::DrawReachLine(0, 1, 0);
  EXPECT_EQ(drawn, (std::vector<int32_t>{ScreenX(1000), ScreenY(1000), ScreenX(1001), ScreenY(1001)}));

  game::units::SetUnitServices({});
  engine::core::ShutdownEngine();
}

}  // namespace
}  // namespace unittest
