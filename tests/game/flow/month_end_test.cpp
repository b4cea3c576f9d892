// The end of the month and the monthly update on hand-made tables.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "flow_test_support.h"
#include "engine/commands/image.h"
#include "engine/commands/sprite.h"
#include "game/data/calendar.h"
#include "game/data/globals.h"
#include "game/data/income.h"
#include "game/data/map_scene.h"
#include "game/data/net_tables.h"
#include "game/data/orders.h"
#include "game/data/running_game.h"
#include "game/data/tables.h"
#include "game/flow/entries.h"
#include "game/flow/execution.h"
#include "game/flow/loading_screen.h"
#include "game/flow/month_end.h"
#include "game/flow/strategic_frame.h"
#include "game/map/scene/object_scene.h"
#include "game/net/net_records.h"
#include "game/net/net_tick.h"
#include "platform/fs.h"

namespace {

using namespace game::data;
using namespace game::flow;

class MonthEndTest : public flowtest::FlowFixture {
 protected:
  void SetUp() override {
    FlowFixture::SetUp();
    std::memset(UnitSlotTable, 0, sizeof UnitSlotTable);  // the table cleaner keeps the stacks
    UseGameFolders();
    ResetAllOrders();
    ResetExecutionState();
    NetworkGame = NetworkHost = 0;
    SinglePlayerGame = 1;
    ComputerOnlyGame = 0;
    FrontEndState = 0;
    ScenarioIndex = 0;
    ScenarioTable[0].turnDay = 1;
    ScenarioTable[0].turnMonth = 9;
    ScenarioTable[0].turnYear = 1939;
    for (int32_t n = 0; n < kMajorCount; ++n) {
      PlayableNationTable[0][n] = 1;
      NationTable[n].playerControl = 0;
      NationAdminTable[n].weightSet = -1;
    }
    // A land province of nation 3 with a human stack that has a standing target.
    ProvinceTable[5].markerObject = 900;
    ProvinceTable[5].terrain = 2;
    ProvinceTable[5].control = 3;
    ProvinceTable[5].controlMonths = 4;
    UnitSlot& s = UnitSlotTable[5][0][0];
    s.nation = 3;
    s.unitType = 1;
    s.numbers = 2;
    s.markerObject = 0;  // no objects in this engine: keeps the stack out of the object bookkeeping
    s.targetProv = 7;
    s.targetNumbers = 2;
    // A computer nation's land province, so that nation 2 stays in the game.
    ProvinceTable[6].markerObject = 901;
    ProvinceTable[6].terrain = 2;
    ProvinceTable[6].control = 2;

    MapEntries m;
    m.checkVictory = [this] {
      log.push_back("victory check");
      return victory;
    };
    m.fillSavedGameSlot = [this](int32_t slot, int32_t players) {
      log.push_back("fill " + std::to_string(slot) + " " + std::to_string(players));
    };
    SetMapEntries(m);
    AiEntries ai;
    ai.planComputerNation = [this](int32_t n) { log.push_back("plan " + std::to_string(n)); };
    ai.selectWeightSetFiles = [this](int32_t) { log.push_back("select files"); };
    SetAiEntries(ai);
    TurnEntries t;
    t.computeRelation = [](int32_t a, int32_t b) { return a == b ? 1 : (a + b) % 3; };
    SetTurnEntries(t);
  }
  int Count(const std::string& s) const {
    int c = 0;
    for (const auto& l : log) c += l == s;
    return c;
  }
  int32_t victory = 0;
};

TEST_F(MonthEndTest, TheStartMonthSkipsTheVictoryCheckAndDropsHumanTargets) {
  NationTable[3].playerControl = 1;
  UnitSlotTable[5][0][0].markerObject = 901;
  TurnMonth = 9;
  TurnYear = 1939;
  MonthlyUpdate(1);
  EXPECT_EQ(Count("victory check"), 0);
  EXPECT_EQ(UnitSlotTable[5][0][0].targetProv, -1);
  EXPECT_EQ(UnitSlotTable[5][0][0].targetNumbers, 0);
  EXPECT_EQ(ProvinceTable[5].controlMonths, 5);
  EXPECT_EQ(RelationTable[2][4], 0);
  EXPECT_EQ(RelationTable[1][4], 2);
  EXPECT_EQ(Count("plan 2"), 0);  // no planning for a loaded game

  // Another month: the check runs; the computer nations plan.
  TurnMonth = 10;
  MonthlyUpdate(0);
  EXPECT_EQ(Count("victory check"), 1);
  EXPECT_EQ(Count("plan 2"), 1);
  EXPECT_EQ(Count("plan 3"), 0);  // human
  EXPECT_EQ(Count("plan 0"), 0);  // left the game: no land province
}

TEST_F(MonthEndTest, AWonGameStopsBeforeTheBookkeeping) {
  TurnDay = 20;
  TurnMonth = 12;
  TurnYear = 1940;
  NationOrderTable[2].moves[0].orderNumber = 3;
  ComputerResearchDone = 1;
  victory = 1;
  MonthlyUpdate(0);
  EXPECT_EQ(NationOrderTable[2].moves[0].orderNumber, 3);
  EXPECT_EQ(ComputerResearchDone, 1);
  EXPECT_EQ(ProvinceTable[5].controlMonths, 4);

  // EndMonth then returns without a turn reset or save.
  log.clear();
  MapEntries m = Map();
  m.checkVictory = [] {
    FrontEndState = 7;
    return 1;
  };
  SetMapEntries(m);
  PhaseCode = 60;
  RunExecutionPhase();
  EXPECT_EQ(PhaseCode, 60);
  EXPECT_EQ(TurnMonth, 1);
  EXPECT_EQ(TurnYear, 1941);
  EXPECT_EQ(Count("fill 0 0"), 0);
  EXPECT_FALSE(platform::fs::Exists("saves\\temp\\tmp.sav"));
}

TEST_F(MonthEndTest, TheNextOrderNationFollowsTheKindOfGame) {
  struct Case {
    uint8_t computerOnly;
    int32_t human;  // -1 none
    int32_t turnNation, playerNation;
  };
  const Case cases[] = {
      {0, 4, 4, 4},    // the first human nation
      {0, -1, 10, 0},  // no human: TurnNation 10, the turn reset gives PlayerNation 0
      {1, -1, 0, 0},   // computer players only
      {1, 4, 0, 0},
  };
  for (const Case& c : cases) {
    for (int32_t n = 0; n < kMajorCount; ++n) NationTable[n].playerControl = n == c.human ? 1 : 0;
    ComputerOnlyGame = c.computerOnly;
    TurnDay = 1;
    TurnMonth = 10;
    TurnYear = 1939;
    PhaseCode = 60;
    log.clear();
    EndMonth();
    EXPECT_EQ(TurnNation, c.turnNation) << int(c.computerOnly) << " " << c.human;
    EXPECT_EQ(PlayerNation, c.playerNation) << int(c.computerOnly) << " " << c.human;
    EXPECT_EQ(PhaseCode, 0);
    EXPECT_EQ(TurnMonth, 11);
    EXPECT_EQ(Count("victory check"), 1);
    EXPECT_EQ(Count("fill 0 0"), 1);
    EXPECT_TRUE(platform::fs::Exists("saves\\temp\\tmp.sav"));
  }
}

TEST_F(MonthEndTest, ComputerPlayersRunOnlyWhereTheRulesRun) {
  NationAdminTable[1].weightSet = 5;
  std::vector<std::string> calls;
  AiEntries ai = Ai();
  ai.decideWeightSetChange = [&](int32_t n) { calls.push_back("decide " + std::to_string(n)); };
  ai.reviewWeightSet = [&](int32_t n, int32_t mode) {
    calls.push_back("review " + std::to_string(n) + " " + std::to_string(mode));
  };
  SetAiEntries(ai);
  for (int32_t n = 2; n < kMajorCount; ++n) PlayableNationTable[0][n] = 0;
  NationTable[0].playerControl = 1;

  SinglePlayerGame = 0;
  RunComputerPlayers();  // a network client or a hot-seat game: nothing
  EXPECT_TRUE(calls.empty());
  EXPECT_EQ(Count("plan 1"), 0);

  SinglePlayerGame = 1;
  RunComputerPlayers();
  EXPECT_EQ(calls, (std::vector<std::string>{"decide 1", "review 1 0"}));
  EXPECT_EQ(Count("plan 1"), 1);
  EXPECT_EQ(Count("plan 0"), 0);  // human
  EXPECT_EQ(Count("plan 2"), 0);  // not offered

  // A network host skips nations that a network player holds.
  SinglePlayerGame = 0;
  NetworkGame = NetworkHost = 1;
  TurnEntries t = Turn();
  t.networkPlayerHolds = [](int32_t n) { return n == 1; };
  SetTurnEntries(t);
  RunComputerPlayers();
  EXPECT_EQ(Count("plan 1"), 1);
  ComputerOnlyGame = 1;
  RunComputerPlayers();
  EXPECT_EQ(Count("plan 1"), 2);
}

TEST_F(MonthEndTest, TheHostHandsTheMonthOverToItsClients) {
  std::vector<std::string> net;
  NetEntries n;
  n.uploadGameState = [&] { net.push_back("upload"); };
  n.packNetRecord = [&](int32_t, int32_t type, const char*, const float v[10]) {
    net.push_back("record " + std::to_string(type) + " " + std::to_string(int(v[0])));
  };
  SetNetEntries(n);
  TurnEntries t = Turn();
  t.setPlayerSlotByte = [&](int32_t which, int32_t nation, uint8_t value) {
    net.push_back("slot " + std::to_string(which) + " " + std::to_string(nation) + " " + std::to_string(value));
  };
  t.countNetworkPlayers = [] { return 2; };
  SetTurnEntries(t);
  NetworkGame = NetworkHost = 1;
  SinglePlayerGame = 0;
  TurnNation = 6;
  TurnMonth = 10;
  TurnYear = 1939;
  const uint32_t before = clock.Now();
  clock.SetStepPerRead(1);
  EndMonth();
  EXPECT_GE(clock.Now() - before, 4 * 600 + 1000 + 3 * 200);
  const std::vector<std::string> expected = {
      "slot 0 -1 0",  // monthly update: nobody ready
      "slot 1 -1 0",  // nobody finished
      "upload", "upload", "upload", "upload",
      "record 1016 6", "record 1016 6", "record 1016 6",
      "slot 1 6 1",
  };
  EXPECT_EQ(net, expected);
  EXPECT_EQ(TurnNation, 6);
  EXPECT_EQ(Count("fill 0 2"), 1);
  EXPECT_EQ(NetSendingRun, 0);
}

// The month's end of a human player's game as the player sees it, on the
// single machine and on a network host (four more screens while it hands the
// month over): the turn start of the new month would show the HUD, but no HUD
// sprite stands over any screen of the series; when it ends the HUD is back,
// without the amount digits, which would stand over the map as stray badges.
TEST_F(MonthEndTest, TheHudStaysHiddenUnderTheLoadingScreensAndComesBackAfterThem) {
  struct Case {
    const char* name;
    uint8_t network;
    int minimumScreens;
  };
  const Case cases[] = {{"single machine", 0, 2}, {"network host", 1, 6}};
  NationTable[3].playerControl = 1;
  // The map's scene, whose turn start shows every sprite for a human player.
  struct MapSceneInUse {
    MapSceneInUse() { SetMapScene(&game::map::WorldMapObjects()); }
    ~MapSceneInUse() { SetMapScene(nullptr); }
  } scene;
  GetImage(1, 0, 0, 8, 8, 1);
  ASSERT_EQ(ImageExists(1), 1);
  // The compass, HUD buttons, the panel's flag, and a digit badge (2).
  const std::vector<int32_t> hud = {22, 24, 41, 46, 47};
  const int32_t badge = kFirstDigitSprite + 2;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    for (int32_t sprite : hud) PlaceSprite(sprite, 10.0f, 10.0f, 1);
    PlaceSprite(badge, 10.0f, 10.0f, 1);
    std::vector<int32_t> overScreens;
    int screens = 0;
    EngineEntries e = Engine();
    e.sync = [&] {
      if (!LoadingScreenUp()) return;
      ++screens;
      for (int32_t sprite = 1; sprite <= kQuestionSprite; ++sprite)
        if (SpriteExists(sprite) && SpriteVisible(sprite)) overScreens.push_back(sprite);
    };
    SetEngineEntries(e);
    NetworkGame = NetworkHost = c.network;
    SinglePlayerGame = !c.network;
    TurnNation = 3;
    TurnMonth = 10;
    TurnYear = 1939;
    clock.SetStepPerRead(1);
    PhaseCode = 60;
    RunExecutionPhase();
    EXPECT_GE(screens, c.minimumScreens);
    EXPECT_EQ(overScreens, std::vector<int32_t>{}) << "sprites over the loading screen";
    EXPECT_FALSE(LoadingScreenUp());
    EXPECT_EQ(PhaseCode, 0);
    for (int32_t sprite : hud) EXPECT_EQ(SpriteVisible(sprite), 1) << "HUD sprite " << sprite;
    EXPECT_EQ(SpriteVisible(badge), 0) << "a stray digit badge over the map";
  }
}

TEST_F(MonthEndTest, AClientWhoseWaitGivesUpWritesNoSavegame) {
  clock.SetStepPerRead(1);
  platform::fs::DeleteFile("saves\\temp\\tmp.sav");
  NetEntries n;
  // The wait for the host's state gives up: the game is left to the menu.
  n.waitForNetRecord = [] { NetworkGame = 0; };
  SetNetEntries(n);
  NetworkGame = 1;
  NetworkHost = 0;
  SinglePlayerGame = 0;
  TurnMonth = 10;
  TurnYear = 1939;
  EndMonth();
  EXPECT_EQ(Count("fill 0 0"), 0);
  EXPECT_FALSE(platform::fs::Exists("saves\\temp\\tmp.sav"));

  // A wait that gets the state goes on to the save.
  n.waitForNetRecord = [] {};
  SetNetEntries(n);
  NetworkGame = 1;
  EndMonth();
  EXPECT_TRUE(platform::fs::Exists("saves\\temp\\tmp.sav"));
}

// Host and client of a network game end the month with the same turn state
// in the stacks of every major nation, whatever the execution left there:
// each machine's turn reset clears only its own nation, so the other
// players' stacks (the host's aircraft back from an air attack, on a client)
// would keep what the month's upload carried.
TEST_F(MonthEndTest, EveryMachineEndsTheMonthWithEveryNationsStacksReset) {
  clock.SetStepPerRead(1);
  SetNetEntries(NetEntries{});
  NationTable[0].playerControl = NationTable[3].playerControl = 1;
  // A stack of nation 0 back from an attack, beside the stack of nation 3.
  ProvinceTable[7].markerObject = 902;
  ProvinceTable[7].terrain = 2;
  ProvinceTable[7].control = 0;
  UnitSlotTable[5][0][0].carriedBy = -1;
  UnitSlot back{};
  back.nation = 0;
  back.unitType = 1;
  back.numbers = 3;
  back.carriedBy = -1;
  UnitSlotTable[7][0][0] = back;
  struct Case {
    const char* machine;
    uint8_t host;
    int32_t own;
  } cases[] = {{"host", 1, 0}, {"client", 0, 3}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.machine);
    for (auto [p, marker] : {std::pair{5, 901}, std::pair{7, 902}}) {
      UnitSlot& s = UnitSlotTable[p][0][0];
      s.markerObject = marker;
      s.freeForOrders = 0;
      s.active = 0;
      s.freeNumbers = 0;
      s.marked = 1;
      s.damage = 40;
      s.slotState = 12;
    }
    NetworkGame = 1;
    NetworkHost = c.host;
    SinglePlayerGame = 0;
    TurnNation = c.own;
    TurnDay = 1;
    TurnMonth = 10;
    TurnYear = 1939;
    EndMonth();
    ASSERT_EQ(NetworkGame, 1);
    for (int32_t p : {5, 7}) {
      const UnitSlot& s = UnitSlotTable[p][0][0];
      SCOPED_TRACE("nation " + std::to_string(s.nation));
      EXPECT_EQ(s.freeForOrders, 1);
      EXPECT_EQ(s.active, 1);
      EXPECT_EQ(s.freeNumbers, s.numbers);
      EXPECT_EQ(s.marked, 0);
      EXPECT_EQ(s.damage, 0);
      EXPECT_EQ(s.slotState, -1);
    }
  }
}


// The month end's network bytes are the network's own. Its battle-preparing
// byte keeps a client whose host is silent (the host busy with the month's
// bookkeeping and upload) in the game until the execution's first battle
// phase clears it; its stop-reading byte is cleared for the reader.
TEST_F(MonthEndTest, TheMonthEndsBattlePreparingByteSilencesThePeerCheck) {
  namespace gn = game::net;
  const gn::RecordHooks savedHooks = gn::Hooks();
  int left = 0;
  gn::TickHooksRecord().showBox = [](const std::vector<gn::NetBoxLine>&) {};
  gn::TickHooksRecord().leaveGameToMenu = [&] { ++left; };
  gn::Hooks().wait = [this](int32_t ms) { clock.Advance(static_cast<uint32_t>(ms)); };
  NetEntries n;
  n.waitForNetRecord = [] {};
  SetNetEntries(n);
  TurnEntries t = Turn();
  t.runLandBattleChoice = [] {};
  SetTurnEntries(t);
  clock.SetStepPerRead(1);

  struct Case {
    const char* what;
    bool battlePhase;  // the execution reached its first battle phase
    int32_t stillInGame;
  } cases[] = {{"the month end", false, 1}, {"then the first battle phase", true, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    left = 0;
    NetSyncState = {};
    NetSyncState.hostPlayer = 1;
    NetSyncState.stopReading = 1;  // the host's end-of-month call stopped the reader
    std::memset(PlayerSlotTable, 0, sizeof PlayerSlotTable);
    PlayerSlotTable[0].platformId = PlayerSlotTable[0].playerNumber = 1;  // the host
    PlayerSlotTable[4].platformId = PlayerSlotTable[4].playerNumber = 2;  // this client
    NetworkGame = 1;
    NetworkHost = 0;
    SinglePlayerGame = 0;
    TurnNation = 4;
    TurnMonth = 10;
    TurnYear = 1939;
    gn::ResetPeerTimeStamps();
    EndMonth();
    ASSERT_EQ(NetworkGame, 1);
    EXPECT_EQ(NetSyncState.battlePreparing, 1);
    EXPECT_EQ(NetSyncState.stopReading, 0);
    if (c.battlePhase) {
      PhaseCode = 51;
      OrderExecutionState.BattleSubState = 0;
      RunExecutionPhase();
      EXPECT_EQ(NetSyncState.battlePreparing, 0);
    }
    // Nothing from the host for 200 s.
    clock.Advance(200000);
    const int32_t now = static_cast<int32_t>(clock.Now());
    EXPECT_EQ(gn::CheckNetPeers(now), c.stillInGame);
    EXPECT_EQ(left, 1 - c.stillInGame);
    if (c.stillInGame) { EXPECT_EQ(PlayerSlotTable[0].lastHeard, now) << "the silence does not count"; }
  }
  gn::TickHooksRecord() = {};
  gn::Hooks() = savedHooks;
  NetSyncState = {};
  std::memset(PlayerSlotTable, 0, sizeof PlayerSlotTable);
}

}  // namespace
