/*
 * Lets a test play the part of mouse, keyboard, clock and the surrounding game. A test writes its
 * input into the fixture's members and calls an input handler; the handler reads them through
 * lambdas set up by Install, and the results show in the recorded lists and the game's globals.
 * Those globals outlive a test, so SetUp puts them back to known values before each one. The order
 * there matters: the folder and menu layout come first, then the cleared tables, then the values
 * that differ from zero, and the services last.
 */
#pragma once
// The map's input under test: the whole engine started once on the null
// device with the sample's interface layout; every test starts from empty
// tables, no objects and no window, with the input's services recording
// camera steps and the calls into the rest of the game.
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "app/modules.h"
#include "engine/commands/object3d.h"
#include "engine/commands/sprite.h"
#include "engine/core/core.h"
#include "game/data/globals.h"
#include "game/data/menu_layout.h"
#include "game/data/orders.h"
#include "game/data/running_game.h"
#include "game/data/selection.h"
#include "game/data/settings.h"
#include "game/data/tables.h"
#include "game/data/xml_reader.h"
#include "game/data/flow_values.h"
#include "game/map/camera/camera_hooks.h"
#include "game/map/hud/hud.h"
#include "game/map/hud/map_input.h"
#include "platform/fs.h"
#include "platform/services.h"
#include "platform/window.h"
#include "tests/game/data/data_test_support.h"

namespace inputtest {

namespace gd = game::data;
namespace gm = game::map;

struct Call {
  std::string what;
  std::vector<int32_t> args;
  bool operator==(const Call& o) const { return what == o.what && args == o.args; }
};
// Lets gtest print a failed comparison readably, for example endOrderEntry(325, 445). It stands in
// the namespace of Call so that argument-dependent lookup finds it, and is inline because several
// test sources include this header.
inline std::ostream& operator<<(std::ostream& os, const Call& c) {
  os << c.what << "(";
  for (size_t i = 0; i < c.args.size(); ++i) os << (i ? ", " : "") << c.args[i];
  return os << ")";
}

// gtest builds a new object for each test, so the members below start from their initializers by
// themselves; only state outside the object needs SetUp.
class InputTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    // A derived fixture such as ManualButtonTest is a suite of its own and runs this function
    // again; the flag keeps the engine from starting twice in one process. A failed start returns
    // before the flag is set, so the next suite tries again.
    static bool started = false;
    if (started) return;
    platform::SetBackend(platform::Backend::Null);
    static engine::core::ModuleLinkTable links;
    app::FillModuleLinkTable(links);
    ASSERT_TRUE(engine::core::StartEngine(links));
    started = true;
  }

  // A failed ASSERT leaves SetUp at once; gtest then skips the test body but still runs TearDown.
  void SetUp() override {
    platform::fs::ResetFolders();
    ASSERT_TRUE(platform::fs::SetWorkingFolder("files"));
    std::strcpy(gd::DataFolder, "Valtoria\\");
    gd::XmlMode = gd::kXmlModeMenu;
    ASSERT_EQ(gd::LoadMenuLayout(), gd::kXmlParsed);
    DeleteObjects(1, 40000);
    for (int32_t s = 1; s < 200; ++s)
      if (SpriteExists(s)) DeleteSprite(s);
    // The layout's ScreenBoxTable is not among the tables cleared here, because Centre looks up
    // its boxes in it.
    std::memset(&gd::ProvinceTable, 0, sizeof gd::ProvinceTable);
    std::memset(&gd::UnitSlotTable, 0, sizeof gd::UnitSlotTable);
    std::memset(&gd::CityTable, 0, sizeof gd::CityTable);
    std::memset(&gd::CityBuildingTable, 0, sizeof gd::CityBuildingTable);
    std::memset(&gd::UnitTypeTable, 0, sizeof gd::UnitTypeTable);
    std::memset(&gd::NationTable, 0, sizeof gd::NationTable);
    std::memset(&gd::SideTable, 0, sizeof gd::SideTable);
    std::memset(&gd::StockTable, 0, sizeof gd::StockTable);
    std::memset(&gd::ProductionQueue, 0, sizeof gd::ProductionQueue);
    std::memset(&gd::PlayableNationTable, 0, sizeof gd::PlayableNationTable);
    std::memset(&gd::NationAdminTable, 0, sizeof gd::NationAdminTable);
    std::memset(&gd::SelectionState, 0, sizeof gd::SelectionState);
    gd::ResetAllOrders();
    // Must follow the memset of SelectionState, which would turn these -1 values back into 0, a
    // valid table index.
    gd::SelectionState.dialogProvince = gd::SelectionState.dialogCity = gd::SelectionState.dialogBuilding = -1;
    gd::SelectionState.selectedProvince = gd::SelectionState.selectedNation = -1;
    const int32_t ranges[gd::kObjectRangeCount] = {870, 8560, 8871, 9041, 9041, 29041};
    std::memcpy(gd::ObjectNumberRanges, ranges, sizeof ranges);
    gd::GameState = 1;
    gd::FrontEndState = 0;
    gd::PhaseCode = 8;
    // With OrderWindowFlag 1 this is the state without a box, which tests expect again after
    // closing one; an open box has a nonzero WindowMode and the flag at 0.
    gd::WindowMode = 0;
    gd::OrderWindowFlag = 1;
    gd::ComputerOnlyGame = 0;
    gd::NetworkGame = gd::NetworkHost = gd::MailGame = 0;
    gd::CameraFollowObject = gd::MapCameraValue = 0;
    gd::MapIdleTime = gd::MenuClickTime = gd::CameraKeyTime = 0;
    // Keeps boxes from confirming themselves unasked. The wait tests give 250 ms for 0 and 40,250
    // ms for 10, so 250 + 400 * delay * delay; 100 makes 4,000,250 ms, far beyond the starting
    // clock of 10,000.
    gd::MapMouseDelay = 100;
    gd::PlayerNation = gd::TurnNation = 0;
    gd::OrderCounter = 0;
    gd::OffensiveIndex = 0;
    gd::ScenarioIndex = 0;
    gd::PanelProvince = gd::PanelSide = gd::PanelItem = -1;
    gd::PanelClass = 0;
    gd::Language = 0;
    gd::MapCameraId = 0;
    gm::LastClickTarget = 0;
    // Equals the starting mouseZ, so the first frame sees no wheel movement.
    gm::LastMouseWheel = 0;
    gm::InfoBoxAction = 0;
    gm::HighlightedSprite = 0;
    gm::HighlightedObject = gm::HighlightedObject2 = 0;
    gm::BoxOrigin[0] = 200;
    gm::BoxOrigin[1] = 100;
    gm::ManualPage = 0;
    // The size is passed in because the services that report it are installed only afterwards; it
    // must agree with the 800 and 600 they return.
    gm::ComputeScreenLayoutFor(800, 600);
    Install();
  }

  void TearDown() override {
    // The installed lambdas hold a pointer to this fixture, which gtest destroys after the test,
    // so they must not stay behind in the globals.
    gm::SetMapInputServices({});
    gm::SetCameraHooks({});
    gd::GameState = 0;
  }

  // The services: input from the members below, calls recorded.
  virtual void Install() {
    gm::MapInputServices s;
    s.mouseX = [this] { return mouseX; };
    s.mouseY = [this] { return mouseY; };
    s.mouseZ = [this] { return mouseZ; };
    s.mouseClick = [this] { return buttons; };
    s.timer = [this] { return now; };
    s.keys = [this] { return keys; };
    s.clearEntryBuffer = [this] { ++entryClears; };
    s.cameraStep = [this](gm::CameraStep step) { steps.push_back(step); };
    // Ignores the position: a test names the object under the pointer in picked, and it is found
    // only if the requested range, both ends included, holds it. With picked at 900, a search of
    // 870 to 8560 gives 900 and one of 9041 to 29041 gives 0.
    s.pickObject = [this](int32_t, int32_t, int32_t first, int32_t last) {
      pickRange = {first, last};
      return picked >= first && picked <= last ? picked : 0;
    };
    s.screenWidth = [] { return 800; };
    s.screenHeight = [] { return 600; };
    // Makes a recorder for a service without a result. It accepts whatever arguments the service
    // has, as long as each converts to int32_t. The returned lambda keeps the pointer what, not
    // the text, so pass a string literal.
    auto rec = [this](const char* what) {
      return [this, what](auto... a) { calls.push_back({what, {static_cast<int32_t>(a)...}}); };
    };
    s.endOrderEntry = rec("endOrderEntry");
    s.researchClick = rec("researchClick");
    s.productionClick = rec("productionClick");
    s.diplomacyClick = rec("diplomacyClick");
    s.battleBoxClick = rec("battleBoxClick");
    s.forwardInfoBoxClick = rec("forwardInfoBoxClick");
    s.politicsBoxClick = rec("politicsBoxClick");
    s.openProductionDialog = rec("openProductionDialog");
    s.openResearchDialog = rec("openResearchDialog");
    s.openDiplomacyDialog = rec("openDiplomacyDialog");
    s.selectUnitSlot = rec("selectUnitSlot");
    s.markUnitsInReach = rec("markUnitsInReach");
    s.clearProvinceOrderMarks = rec("clearProvinceOrderMarks");
    s.sendOffensiveOrder = rec("sendOffensiveOrder");
    s.uploadNationData = rec("uploadNationData");
    s.runNetTick = rec("runNetTick");
    s.renderFrame = rec("renderFrame");
    s.leaveGameToMenu = rec("leaveGameToMenu");
    s.resetTurnState = rec("resetTurnState");
    s.markSendingRun = [this](bool on) { calls.push_back({"markSendingRun", {on ? 1 : 0}}); };
    // The answer is read from the member at the time of the call, so a test can change factoryOk
    // after Install; the other answer members work the same way.
    s.checkFactorySelection = [this](int32_t o, int32_t p) {
      calls.push_back({"checkFactorySelection", {o, p}});
      return factoryOk;
    };
    s.checkOffensiveOrder = [this](int32_t p) {
      calls.push_back({"checkOffensiveOrder", {p}});
      return 1;
    };
    s.checkAttackTarget = [this](int32_t p) {
      calls.push_back({"checkAttackTarget", {p}});
      return attackOk;
    };
    s.transferOrderInput = [this](int32_t b, int32_t o, int32_t p, int32_t sd, int32_t k) {
      calls.push_back({"transferOrderInput", {b, o, p, sd, k}});
      return 1;
    };
    s.selectResearchCentre = [this](int32_t o, int32_t p) {
      calls.push_back({"selectResearchCentre", {o, p}});
      return researchOk;
    };
    s.reloadTurn = [this] {
      calls.push_back({"reloadTurn", {}});
      return reloadOk;
    };
    s.writeOrderFile = [this](int32_t n) {
      calls.push_back({"writeOrderFile", {n}});
      return orderFileOk;
    };
    s.allClientsReady = [this] {
      calls.push_back({"allClientsReady", {}});
      return clientsReady;
    };
    s.moveStackAlongPath = [this](int32_t n, int32_t p, int32_t sd, int32_t k, int32_t c, int32_t t, int32_t ts,
                                  int32_t tk, uint8_t r, uint8_t keep) -> uint8_t {
      // The arguments keep the parameter order, so r is args[8] and keep is args[9].
      calls.push_back({"moveStackAlongPath", {n, p, sd, k, c, t, ts, tk, r, keep}});
      return moveOk;
    };
    gm::SetMapInputServices(s);
    gm::CameraHooks h;
    h.openDocument = [this](const char* target) { documents.push_back(target); };
    // Notes the wait without spending it; test time moves only when a test changes now.
    h.pumpWait = [this](int32_t ms) { waits.push_back(ms); };
    gm::SetCameraHooks(h);
  }

  // The centre of a layout box.
  static void Centre(const char* name, int32_t& x, int32_t& y) {
    // The result comes through x and y because gtest's ASSERT macros need a function returning
    // void. After a failure both keep their old values and the caller carries on.
    const int32_t row = gd::ScreenBoxRow(name);
    ASSERT_GE(row, 0) << name;
    const gd::ScreenBoxRecord& b = gd::ScreenBoxTable[row];
    ASSERT_LT(b.pXK1, b.pXK2) << name;
    x = (b.pXK1 + b.pXK2) / 2;
    y = (b.pYK1 + b.pYK2) / 2;
  }

  std::vector<Call> Calls(const std::string& what) const {
    std::vector<Call> out;
    for (const Call& c : calls)
      if (c.what == what) out.push_back(c);
    return out;
  }

  // A stack of `count` units, `movable` of them free, with three objects.
  gd::UnitSlot& Stack(int32_t p, int32_t s, int32_t k, int32_t nation, int32_t count, int32_t movable,
                      int32_t plate) {
    // Refers to the global table itself, so a test can change further fields through the result.
    // Only object numbers are entered, no object is created: plate 900 gives marker 900 and unit
    // 901.
    gd::UnitSlot& u = gd::UnitSlotTable[p][s][k];
    u.nation = nation;
    u.numbers = count;
    u.freeNumbers = movable;
    u.active = 1;
    u.freeForOrders = 1;
    u.markerObject = plate;
    u.unitObject = plate + 1;
    u.secondMarkerObject = 0;
    return u;
  }

  // The pointer starts in the middle of the 800 by 600 screen, outside the edge areas, so no
  // camera step comes from it until a test moves it.
  int32_t mouseX = 400, mouseY = 300, mouseZ = 0, buttons = 0, now = 10000;
  gm::MapKeys keys;
  int entryClears = 0;
  std::vector<gm::CameraStep> steps;
  std::vector<Call> calls;
  std::vector<std::string> documents;
  std::vector<int32_t> waits;
  std::pair<int32_t, int32_t> pickRange{0, 0};
  int32_t picked = 0;
  int32_t factoryOk = 1, attackOk = 0, researchOk = 0, clientsReady = 1;
  bool reloadOk = true, orderFileOk = true;
  uint8_t moveOk = 1;
};

}  // namespace inputtest
