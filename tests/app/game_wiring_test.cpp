// The connections the program makes between the game's modules: which
// entries it fills, and the adapters where the two sides hand values over
// differently (results returned or left in SharedScratch, the province's
// object slots shown or emptied).
#include <gtest/gtest.h>

#include <cstring>

#include "app/game_wiring.h"
#include "app/modules.h"
#include "engine/commands/object3d.h"
#include "engine/core/core.h"
#include "game/data/calendar.h"
#include "game/data/globals.h"
#include "game/data/map_scene.h"
#include "game/data/tables.h"
#include "game/flow/entries.h"
#include "game/map/frontend/colour_table.h"
#include "game/map/scene/badges.h"
#include "game/map/scene/object_hooks.h"
#include "game/map/scene/object_scene.h"
#include "game/map/scene/scene.h"
#include "game/map/scene/scene_hooks.h"
#include "game/units/unit_services.h"
#include "platform/services.h"
#include "platform/window.h"

namespace {

namespace gd = game::data;
namespace gf = game::flow;
namespace gm = game::map;
namespace gu = game::units;

class GameWiring : public ::testing::Test {
 protected:
  void SetUp() override {
    platform::SetBackend(platform::Backend::Real);
    app::FillModuleLinkTable(links_);
    if (!engine::core::StartEngine(links_)) GTEST_SKIP() << "no display";
    started_ = true;
    app::WireGame();
  }
  void TearDown() override {
    app::UnwireGame();
    if (started_) engine::core::ShutdownEngine();
  }
  engine::core::ModuleLinkTable links_;
  bool started_ = false;
};

TEST_F(GameWiring, FillsWhatExistsAndLeavesTheRestEmpty) {
  const gf::MapEntries& m = gf::Map();
  struct Member {
    const char* name;
    bool set;
    bool wired;
  };
  const Member members[] = {
      {"runFrontEnd", bool(m.runFrontEnd), true},
      {"buildMapScene", bool(m.buildMapScene), true},
      {"resetMapScene", bool(m.resetMapScene), true},
      {"loadSharedImages", bool(m.loadSharedImages), true},
      {"loadMenuGraphics", bool(m.loadMenuGraphics), true},
      {"loadScreenBackground", bool(m.loadScreenBackground), true},
      {"playMusicFile", bool(m.playMusicFile), true},
      {"findOwnMainCityObject", bool(m.findOwnMainCityObject), true},
      {"placeUnitObjects", bool(m.placeUnitObjects), true},
      {"getGroundHeight", bool(m.getGroundHeight), true},
      {"units.findProvincePath", bool(gf::Units().findProvincePath), true},
      {"units.copyUnitSlot", bool(gf::Units().copyUnitSlot), true},
      {"units.changeProvinceOwner", bool(gf::Units().changeProvinceOwner), true},
      {"engine.objectVisible", bool(gf::Engine().objectVisible), true},
      {"engine.sync", bool(gf::Engine().sync), true},
      {"unitServices.placeUnitObjects", bool(gu::CurrentUnitServices().placeUnitObjects), true},
      {"sceneHooks.placeMapUnits", bool(gm::Hooks().placeMapUnits), true},
      // The map's input with the HUD and camera it needs.
      {"drawMapHud", bool(m.drawMapHud), true},
      {"initMapCamera", bool(m.initMapCamera), true},
      {"handleMapMouse", bool(m.handleMapMouse), true},
      {"showInfoBox", bool(m.showInfoBox), true},
      {"dispatchMapClick", bool(m.dispatchMapClick), true},
      // The turn engine, the computer player, the network and the battles are
      // not part of the program yet.
      {"units.dragSelectedUnit", bool(gf::Units().dragSelectedUnit), false},
      {"units.moveStackAlongPath", bool(gf::Units().moveStackAlongPath), false},
      {"turn.monthlyUpdate", bool(gf::Turn().monthlyUpdate), false},
      {"ai.pickWeightSet", bool(gf::Ai().pickWeightSet), false},
      {"net.runNetTick", bool(gf::Net().runNetTick), false},
      {"battle.runBattleFrame", bool(gf::Battle().runBattleFrame), false},
  };
  for (const Member& member : members) EXPECT_EQ(member.set, member.wired) << member.name;
  // The game data's rules make their objects in the world map's scene.
  EXPECT_EQ(&gd::CurrentMapScene(), static_cast<gd::MapScene*>(&gm::WorldMapObjects()));
}

TEST_F(GameWiring, ColoursOfTheTableAndBlackOutsideIt) {
  gm::InitColourTable();
  const auto colour = gf::Map().colour;
  EXPECT_EQ(colour(gm::kColourWhite), gm::ColourTable[gm::kColourWhite]);
  EXPECT_EQ(colour(gm::kColourCount - 1), gm::ColourTable[gm::kColourCount - 1]);
  for (int32_t index : {-1, gm::kColourCount, 100000}) EXPECT_EQ(colour(index), 0xFF000000u) << index;
}

TEST_F(GameWiring, UnitRulesGetPlateSizesAndThePointMovedTo) {
  const gm::PlateSize direct = gm::ScaleForKind("Tank", 10, 0, 0, 0, 0);
  const gu::KindScale wired = gu::svc::ScaleForKind("Tank", 10, 0, 0, 0, 0);
  EXPECT_FLOAT_EQ(wired.lift, direct.lift);
  EXPECT_FLOAT_EQ(wired.x, direct.x);
  EXPECT_FLOAT_EQ(wired.y, direct.y);
  EXPECT_FLOAT_EQ(wired.z, direct.z);

  // The scene leaves the point in SharedScratch; the unit rules get it back.
  gm::MapAreaBounds[0] = gm::MapAreaRecord{0, 0.0f, 1000.0f, 0.0f, 1000.0f, 0.0f, 1000.0f, 1000.0f, 0.0f, 0.0f};
  const gu::Point3 p = gu::svc::MoveAsideRandomly(500.0f, 500.0f, 40.0f, 40.0f, 0);
  EXPECT_FLOAT_EQ(p.x, gd::SharedScratch.position[0]);
  EXPECT_FLOAT_EQ(p.y, gd::SharedScratch.position[1]);
  EXPECT_FLOAT_EQ(p.z, gd::SharedScratch.position[2]);
  EXPECT_GT(p.x, 10.0f);
  EXPECT_LT(p.x, 990.0f);
  EXPECT_NEAR(p.x, 500.0f, 40.0f * 64);
}

TEST_F(GameWiring, ProvinceObjectSlotsShownAndEmptied) {
  gd::ProvinceObjectRecord saved = gd::ProvinceObjectTable[3];
  gd::ProvinceObjectRecord& slots = gd::ProvinceObjectTable[3];
  std::memset(&slots, 0, sizeof slots);
  MakeObjectCube(31001, 4.0f);
  MakeObjectCube(31002, 4.0f);
  HideObject(31001);
  HideObject(31002);
  slots.object[2] = 31001;
  slots.second[2] = 31002;
  slots.object[5] = 31999;  // not made: left alone when shown
  gf::Map().showProvinceScenery(3);
  EXPECT_TRUE(gf::Engine().objectVisible(31001));
  EXPECT_TRUE(gf::Engine().objectVisible(31002));
  gf::Map().showProvinceScenery(-1);   // outside the table: nothing
  gf::Map().showProvinceScenery(160);

  gm::Hooks().clearProvinceObjects();
  EXPECT_EQ(ObjectExist(31001), 0);
  EXPECT_EQ(ObjectExist(31002), 0);
  EXPECT_EQ(slots.object[2], 0);
  EXPECT_EQ(slots.second[2], 0);
  EXPECT_EQ(slots.object[5], 0);
  gd::ProvinceObjectTable[3] = saved;
}

}  // namespace
