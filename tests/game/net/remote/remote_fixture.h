/*
 * Packs remote calls and engine commands into fixed 65-byte records and runs them through the
 * network reader on a started engine with two players. A test builds bytes with CallRecord or
 * EngineRecord, hands them to Read with host_ or client_ as the sender, then checks the logged
 * calls, the dropped rows or the game globals. Steps that the reader puts off run when the test
 * calls AfterReading. Most of the state lives in process-wide globals and hooks, so SetUp loads
 * the scenario first and then overrides parts of it, and TearDown takes the hooks out before the
 * fixture goes.
 */
#pragma once
// The whole engine on the null device with the sample scenario's tables, the
// fake clock, and the rules the remote calls replay standing in as a log of
// their calls (the rules themselves are tested with their modules).
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "engine/commands/memblock.h"
#include "engine/core/core.h"
#include "game/data/calendar.h"
#include "game/data/globals.h"
#include "game/data/map_file.h"
#include "game/data/map_scene.h"
#include "game/data/net_tables.h"
#include "game/data/running_game.h"
#include "game/data/selection.h"
#include "game/data/settings.h"
#include "game/data/state_file.h"
#include "game/data/tables.h"
#include "game/data/unit_categories.h"
#include "game/data/universal_data.h"
#include "game/data/xml_reader.h"
#include "game/net/net_records.h"
#include "game/net/net_tick.h"
#include "game/net/remote_calls.h"
#include "platform/data_error.h"
#include "platform/fs.h"
#include "platform/services.h"
#include "tests/support/game_engine.h"

namespace remotetest {

namespace gd = game::data;
namespace gn = game::net;

// Ten values of a remote call.
struct Values {
  // Values that are not given stay 0, and those past the tenth are ignored.
  float v[10] = {};
  // Not explicit, so a test can pass a braced list straight to CallRecord, as in CallRecord(5, {1,
  // 2}).
  Values(std::initializer_list<float> list) {
    int i = 0;
    for (float f : list)
      if (i < 10) v[i++] = f;
  }
};

// One record as it travels, for the reader.
inline std::vector<uint8_t> CallRecord(int type, const Values& values) {
  // The type goes low byte first after a zero byte: type 300 gives 0, 0x2C, 0x01.
  std::vector<uint8_t> bytes = {0, static_cast<uint8_t>(type & 0xFF), static_cast<uint8_t>(type >> 8)};
  for (float f : values.v) {
    uint8_t b[4];
    std::memcpy(b, &f, 4);
    bytes.insert(bytes.end(), b, b + 4);
  }
  // Three header bytes and ten floats make 43 bytes; 22 zero bytes fill the record to 65.
  bytes.resize(65, 0);
  return bytes;
}
inline std::vector<uint8_t> EngineRecord(int command, int object, std::initializer_list<float> arguments) {
  // Bytes 1 and 2 hold 100 where CallRecord puts its type, then come the object, low byte first,
  // and the command cut to one byte. Object 870 travels as 0x66, 0x03.
  std::vector<uint8_t> bytes = {0, 100, 0, static_cast<uint8_t>(object & 0xFF), static_cast<uint8_t>(object >> 8),
                                static_cast<uint8_t>(command)};
  // Always eight floats, so the layout does not depend on how many arguments the test gives;
  // missing ones are 0 and extra ones are ignored.
  float a[8] = {};
  int i = 0;
  for (float f : arguments)
    if (i < 8) a[i++] = f;
  for (float f : a) {
    uint8_t b[4];
    std::memcpy(b, &f, 4);
    bytes.insert(bytes.end(), b, b + 4);
  }
  // Six header bytes and eight floats make 38 bytes, filled with zeros to the same 65 as a remote
  // call.
  bytes.resize(65, 0);
  return bytes;
}

// GoogleTest builds a new fixture for each test, so the logs and answers below start fresh, while
// the engine and the game globals outlive it and have to be reset by hand.
class RemoteFixture : public ::testing::Test {
 public:
  // These numbers are also the rows in NationTable and PlayerSlotTable. The client's row 3 differs
  // from its player number 2, so a mix-up of the two can show.
  static constexpr int kHostNation = 0;
  static constexpr int kClientNation = 3;

 protected:
  void SetUp() override {
    // A failed ASSERT leaves SetUp at once but TearDown still runs; started_ tells it whether
    // there is an engine to shut down.
    ASSERT_TRUE(testsupport::StartGameEngine(clock_, false));
    started_ = true;
    ASSERT_TRUE(LoadSampleScenario());
    // Replaces the silent capture that LoadSampleScenario installs, so reports_ holds only errors
    // raised after loading.
    platform::SetDataErrorCapture([this](const platform::DataError& e) { reports_.push_back(e); });
    gd::NetworkGame = 1;
    gd::NetworkHost = 0;
    // The local player is the client nation, and it is also the nation whose turn it is.
    gd::TurnNation = kClientNation;
    gd::PlayerNation = kClientNation;
    gd::GameState = 1;
    gd::PhaseCode = 50;
    gd::WindowMode = 0;
    gd::OrderWindowFlag = 1;
    gd::ReportIndex = 0;
    gd::MapCameraId = 0;
    gd::SelectionState = {};
    gd::RemoteStepPauseStart = 0;
    gd::NetSyncState = {};
    gd::OrderExecutionState = {};
    // Has to follow the reset of the whole structure, which would overwrite it.
    gd::OrderExecutionState.battleProvince = -1;
    gd::GameSettings.soundVolume = 80;
    // Clears whatever the scenario load left, so that exactly the two nations below are under
    // player control.
    for (int n = 0; n < gd::kNationCount; ++n) gd::NationTable[n].playerControl = 0;
    gd::NationTable[kHostNation].playerControl = 1;
    gd::NationTable[kClientNation].playerControl = 1;
    std::memset(gd::PlayerSlotTable, 0, sizeof gd::PlayerSlotTable);
    gd::PlayerSlotTable[kHostNation].platformId = 1;
    gd::PlayerSlotTable[kHostNation].playerNumber = 1;
    gd::PlayerSlotTable[kClientNation].platformId = 2;
    gd::PlayerSlotTable[kClientNation].playerNumber = 2;
    InstallRuleLog();
    // Records go through the real dispatch and command code; only dropping a peer and leaving the
    // host are replaced by notes in the fixture.
    gn::Hooks() = {};
    gn::Hooks().dispatchRemoteCall = gn::DispatchRemoteCall;
    gn::Hooks().applyEngineCommand = gn::ApplyEngineCommand;
    gn::Hooks().dropPeer = [this](int32_t row, const std::string&) { dropped_.push_back(row); };
    gn::Hooks().leaveHost = [this](const std::string&) { ++leftHost_; };
    // Number, platform id and row repeat the PlayerSlotTable entries set above; change both
    // together.
    host_.number = 1;
    host_.platformId = 1;
    host_.row = kHostNation;
    host_.role = gn::SenderRole::Host;
    client_.number = 2;
    client_.platformId = 2;
    client_.row = kClientNation;
    client_.role = gn::SenderRole::Client;
  }
  void TearDown() override {
    // The hooks hold lambdas that point at this fixture, so they must not outlast it.
    gn::RemoteHooks() = {};
    gn::Hooks() = {};
    gn::ClearNetBuffers();
    // The block belongs to the running engine, so it is deleted before the shutdown and only if
    // the start succeeded.
    if (started_ && MemblockExists(gn::kReadBlock)) DeleteMemblock(gn::kReadBlock);
    gd::NetworkGame = 0;
    gd::NetworkHost = 0;
    gd::NetSyncState = {};
    gd::SelectionState = {};
    platform::SetDataErrorCapture(nullptr);
    gd::SetMapScene(nullptr);
    if (started_) engine::core::ShutdownEngine();
    // Comes after the shutdown, so the clock stays in place until the engine is down; clock_
    // itself ends with the fixture.
    platform::SetClock(nullptr);
  }

  // The sample scenario's tables, as a new game reads them.
  static bool LoadSampleScenario() {
    if (!platform::fs::SetWorkingFolder("files")) return false;
    std::strcpy(gd::DataFolder, "Valtoria\\");
    std::strcpy(gd::ScenarioDataFile, "datas\\valtoria.xml");
    // Data errors raised while loading are swallowed here; a failed load shows only in the return
    // codes.
    platform::SetDataErrorCapture([](const platform::DataError&) {});
    gd::Language = 0;
    gd::XmlMode = gd::kXmlModeData;
    if (gd::LoadUniversalData(1) != gd::kXmlParsed) return false;
    gd::AssignUnitCategories();
    // Read after the universal data is loaded, because this record supplies the start date and the
    // file names for the two loads below.
    const gd::ScenarioRecord& s = gd::ScenarioTable[0];
    gd::TurnDay = s.turnDay;
    gd::TurnMonth = s.turnMonth;
    gd::TurnYear = s.turnYear;
    if (gd::LoadScenarioState((std::string(gd::DataFolder) + s.datafile).c_str(), 0) != gd::kXmlParsed) return false;
    // Repeated so that the categories are worked out from the tables as the state load leaves
    // them.
    gd::AssignUnitCategories();
    const int32_t ranges[gd::kObjectRangeCount] = {870, 8560, 8871, 9041, 9100, 29041};
    std::memcpy(gd::ObjectNumberRanges, ranges, sizeof ranges);
    return gd::LoadMapXml((std::string(gd::DataFolder) + s.datafileprov).c_str(), 0, 1.0f, 1.0f, 0.0f, 0.0f,
                          4000.0f) == gd::kXmlParsed;
  }

  // Every rule records its call as text; the mover answers moverResult_ and
  // joinSide joinCity_.
  void InstallRuleLog() {
    // The hooks are collected in a local and installed together at the end, replacing any earlier
    // set.
    gn::RemoteCallHooks h;
    auto log = [this](std::string s) { calls_.push_back(std::move(s)); };
    // Joins the values with commas and cuts fractions towards zero: 870, 12.9, -1 becomes
    // "870,12,-1". Expected texts must therefore use whole numbers.
    auto str = [](std::initializer_list<float> v) {
      std::string s;
      for (float f : v) s += (s.empty() ? "" : ",") + std::to_string(static_cast<int64_t>(f));
      return s;
    };
    h.moveStackAlongPath = [=, this](int32_t a, int32_t b, int32_t c, int32_t d, int32_t e, int32_t f, int32_t g,
                                     int32_t i, int32_t j, int32_t k) {
      log("move " + str({float(a), float(b), float(c), float(d), float(e), float(f), float(g), float(i), float(j),
                         float(k)}));
      // Copied during the call, so a test can check the mark as the mover saw it even if it
      // changes afterwards.
      moverSawWithdrawal_ = gd::OrderExecutionState.withdrawalPending;
      return moverResult_;
    };
    h.buildPhaseTitleText = [=] { log("title"); };
    h.viewObjectForPhase = [=](int32_t camera, int32_t object) { log("view " + str({float(camera), float(object)})); };
    h.setShotAnimation = [=](int32_t s, int32_t o, int32_t a, int32_t b, float x, float y, float z, float p) {
      log("shot " + str({float(s), float(o), float(a), float(b), x, y, z, p}));
    };
    h.setShotAnimationObject = [=](int32_t o, int32_t f) { log("shot object " + str({float(o), float(f)})); };
    h.placeMarkerOnObject = [=](int32_t o, int32_t m, int32_t s, int32_t mode) {
      log("marker " + str({float(o), float(m), float(s), float(mode)}));
    };
    h.changeProvinceOwner = [=](int32_t p, int32_t n, int32_t e) { log("owner " + str({float(p), float(n), float(e)})); };
    h.playFireEffect = [=](int32_t a, int32_t b, int32_t c, int32_t d) {
      log("fire " + str({float(a), float(b), float(c), float(d)}));
    };
    h.playHitEffect = [=](int32_t a, int32_t b, int32_t c, int32_t d, int32_t e, int32_t f) {
      log("hit " + str({float(a), float(b), float(c), float(d), float(e), float(f)}));
    };
    h.applyBattleLosses = [=](int32_t p, int32_t a, int32_t b, int32_t c, int32_t d, int32_t e, int32_t f, int32_t g,
                              int32_t i) {
      log("losses " + str({float(p), float(a), float(b), float(c), float(d), float(e), float(f), float(g), float(i)}));
    };
    h.strikeCityBuilding = [=](int32_t a, int32_t b, int32_t c, int32_t d, int32_t e, int32_t f, int32_t g,
                               int32_t i) {
      log("strike " + str({float(a), float(b), float(c), float(d), float(e), float(f), float(g), float(i)}));
    };
    h.joinSide = [=, this](int32_t n, int32_t s, int32_t i) {
      log("join " + str({float(n), float(s), float(i)}));
      // Read when the call happens, so a test may set joinCity_ after SetUp; moverResult_ works
      // the same way.
      return joinCity_;
    };
    h.formatPoliticsEventText = [=] { log("politics text"); };
    h.transferUnits = [=](int32_t p, int32_t s, int32_t k, int32_t n, int32_t c, int32_t o) {
      log("transfer units " + str({float(p), float(s), float(k), float(n), float(c), float(o)}));
    };
    h.transferProvince = [=](int32_t c, int32_t o) {
      log("transfer province " + str({float(c), float(o)}));
      return 1;
    };
    // The three unnamed position values are left out of the text; only the camera and the last two
    // values are logged.
    h.viewPositionFromAbove = [=](int32_t camera, float, float, float, float d, float hh) {
      log("above " + str({float(camera), d, hh}));
    };
    h.startPendingBattle = [=](int32_t first) {
      log("start battle " + std::to_string(first));
      gd::OrderExecutionState.BattleSubState = 2;
    };
    h.advanceProductionQueue = [=] { log("queue"); };
    h.buyUnits = [=](int32_t a, int32_t b, int32_t c, int32_t d, int32_t e, int32_t f, int32_t g) {
      log("buy " + str({float(a), float(b), float(c), float(d), float(e), float(f), float(g)}));
    };
    h.payMaintenance = [=] { log("maintenance"); };
    h.beginOrderExecution = [=] { log("execution"); };
    h.readyBattleStacks = [=](int32_t p) { log("ready " + std::to_string(p)); };
    h.cleanUpBattleProvince = [=](int32_t p) { log("clean up " + std::to_string(p)); };
    h.concludeBattle = [=](float province, float losingSide) {
      log("conclude " + str({province, losingSide}));
      return true;
    };
    h.setBattleTurn = [=](float a, float b, float c, float d) { log("turn " + str({a, b, c, d})); };
    h.fitUnitObjectOnMap = [=](int32_t a, int32_t b, int32_t c, int32_t d, int32_t e, int32_t f, int32_t g, int32_t i,
                               int32_t j) {
      log("fit " + str({float(a), float(b), float(c), float(d), float(e), float(f), float(g), float(i), float(j)}));
    };
    h.leaveFirstPersonBattle = [=] { log("leave battle"); };
    h.loadReportPicture = [=](const std::string& path) { log("picture " + path); };
    gn::RemoteHooks() = h;
  }

  // A message from a sender read as the reader reads it (memory block 4).
  int32_t Read(const std::vector<uint8_t>& bytes, const gn::NetSender& sender) {
    // The block is made anew to fit each message exactly, and the read position goes back to 0 so
    // that reading starts at its first byte. The block stays until the next Read or TearDown.
    if (MemblockExists(gn::kReadBlock)) DeleteMemblock(gn::kReadBlock);
    MakeMemblock(gn::kReadBlock, static_cast<int32_t>(bytes.size()));
    std::memcpy(reinterpret_cast<void*>(GetMemblockPtr(gn::kReadBlock)), bytes.data(), bytes.size());
    gd::NetSyncState.readPosition = 0;
    return gn::WalkNetMessage(sender, Now());
  }
  // The steps queued to run once the reader returns (the drop of a sender).
  void AfterReading() { gn::RunAfterReading([] {}); }

  int32_t Now() const { return static_cast<int32_t>(clock_.Now()); }
  // Compares the whole text, arguments included: "view 1,870" matches only that camera and object.
  bool Called(const std::string& call) const {
    for (const auto& c : calls_)
      if (c == call) return true;
    return false;
  }
  // For calls whose arguments do not matter. The prefix "shot" also matches "shot object", so give
  // enough of the text to tell them apart.
  bool CalledStartingWith(const std::string& prefix) const {
    for (const auto& c : calls_)
      if (c.rfind(prefix, 0) == 0) return true;
    return false;
  }

  platform::FakeClock clock_{50000};
  bool started_ = false;
  gn::NetSender host_, client_;
  std::vector<std::string> calls_;
  std::vector<platform::DataError> reports_;
  // Rows, not player numbers: dropping the client adds 3.
  std::vector<int32_t> dropped_;
  int leftHost_ = 0;
  int32_t moverResult_ = 1;
  // Stays -1 until the mover is called.
  int32_t moverSawWithdrawal_ = -1;  // the withdrawal mark the mover last read
  int32_t joinCity_ = -1;
};

}  // namespace remotetest
