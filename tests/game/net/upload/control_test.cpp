// The control records: runs and their actions as one table, the sender
// rules through the reader, readiness, and leaving a network game.
#include <sstream>

#include "upload_fixture.h"

namespace {

using namespace nettest;

// One control record as the reader hands it over.
struct Rec {
  // The kind says which value counts: 1 the integer, 2 the real, 3 the text. The other values stay
  // zero or empty.
  int type, field, kind, integer;
  float real = 0.0f;
  std::string text = "";
};
Rec Int(int type, int field, int value) { return {type, field, 1, value}; }
Rec Real(int type, int field, float value) { return {type, field, 2, 0, value}; }
Rec Text(int type, int field, const std::string& text) { return {type, field, 3, 0, 0.0f, text}; }

// The calls the control records made into the rest of the game, as text.
class ControlGame : public UploadGame {
 protected:
  // Nearly all the hooks write a line into calls_, so a test compares the whole sequence, order
  // and arguments included. An extra or missing call fails it just as a wrong one does.
  void SetUp() override {
    UploadGame::SetUp();
    gn::ControlHooks& h = gn::ControlHooksRecord();
    h.startTurnExecution = [this] { Call("start execution"); };
    // Reports success but leaves gd::SaveCounter alone, so a test that depends on the counter sets
    // it itself.
    h.saveGameForPeer = [this](int32_t counter) {
      Call("save " + std::to_string(counter));
      return true;
    };
    h.showStatusBox = [this](int32_t kind) { Call("box " + std::to_string(kind)); };
    h.focusCameraOnBattle = [this] { Call("focus"); };
    h.hideMouse = [this] { Call("hide mouse"); };
    h.showLoadingScreen = [this](int32_t release) { Call("loading " + std::to_string(release)); };
    h.resetMapScene = [this](int32_t flag) { Call("reset map " + std::to_string(flag)); };
    // Frames go into a list of times of their own instead of calls_, since the leaving test
    // measures the gaps between them.
    h.renderFrame = [this] { frameTimes_.push_back(Now()); };
    h.showLostPlayerBox = [this](int32_t nation) { Call("lost player " + std::to_string(nation)); };
    h.setBattleHeightScale = [this](int32_t slot, float scale) {
      std::ostringstream s;
      s << "scale " << slot << " " << scale;
      Call(s.str());
    };
    h.composeBattleBitmaps = [this](const char* picture, int32_t slot, int32_t bitmap, int32_t flip, int32_t mirror,
                                    int32_t turn) {
      std::ostringstream s;
      s << "compose " << picture << " " << slot << " " << bitmap << " " << flip << " " << mirror << " " << turn;
      Call(s.str());
    };
    // Objects 3500 and 500 count as taken. The two finders below answer 2600 and 600, so the
    // number in the logged object line shows which of them the handler asked.
    h.objectExists = [](int32_t object) { return object == 3500 || object == 500; };
    h.findFreeBattleObjectNumber = [](const char*) { return 2600; };
    h.nextFreeUnitObjectNumber = [] { return 600; };
    h.loadModel = [this](int32_t row) { Call("load model " + std::to_string(row)); };
    // Of the angles just the second is logged, and of the scale just the first; a case cannot
    // notice a change in the others.
    h.createSceneObject = [this](int32_t model, int32_t object, int32_t slot, const float p[3], const float a[3],
                                 const float s[3], const char* kind) {
      std::ostringstream o;
      o << "object " << model << " " << object << " " << slot << " " << p[0] << "," << p[1] << "," << p[2] << " "
        << a[1] << " " << s[0] << " " << kind;
      Call(o.str());
    };
    h.spawnCombatant = [this](int32_t nation, int32_t province, int32_t side, int32_t slot, int32_t own,
                              int32_t aimAt, int32_t index, int32_t spawn, float x, float y, float z) {
      std::ostringstream o;
      o << "spawn " << nation << " " << province << " " << side << " " << slot << " " << own << " " << aimAt << " "
        << index << " " << spawn << " " << x << " " << y << " " << z;
      Call(o.str());
    };
    h.setRemoteUpdate = [this](int32_t c) { Call("remote " + std::to_string(c)); };
    h.deleteImage = [this](int32_t image) { Call("delete image " + std::to_string(image)); };
    h.deleteSprite = [this](int32_t sprite) { Call("delete sprite " + std::to_string(sprite)); };
    h.requestBattleEnd = [this] { Call("battle end"); };
    h.setBattleStartSignal = [this](int32_t v) { Call("signal " + std::to_string(v)); };
    h.startBattle = [this](int32_t p, int32_t a, int32_t d, int32_t joining) {
      Call("start battle " + std::to_string(p) + " " + std::to_string(a) + " " + std::to_string(d) + " " +
           std::to_string(joining));
    };
    h.resetBattleRadar = [this] { Call("radar"); };
    h.setCombatantOwner = [this](int32_t c, int32_t id) {
      Call("owner " + std::to_string(c) + " " + std::to_string(id));
    };
    h.buildBattlefield = [this](int32_t province) { Call("battlefield " + std::to_string(province)); };
    // Combatant 7 is the living one, with health 40. Combatant 8 has health 0 and belongs to
    // nation 6, which is why its replacement is logged as "spawn random 33 6 0".
    h.combatantHealth = [](int32_t c) { return c == 7 ? 40.0f : 0.0f; };
    h.combatantNation = [](int32_t c) { return c == 8 ? 6 : -1; };
    h.removeCombatant = [this](int32_t c) { Call("remove " + std::to_string(c)); };
    h.spawnRandomCombatant = [this](int32_t p, int32_t n, int32_t flag) {
      Call("spawn random " + std::to_string(p) + " " + std::to_string(n) + " " + std::to_string(flag));
    };
    h.hitCombatant = [this](int32_t c, float damage, int32_t target, int32_t object) {
      std::ostringstream o;
      o << "hit " << c << " " << damage << " " << target << " " << object;
      Call(o.str());
    };
    h.setCapturePointOwner = [this](int32_t point, int32_t nation) {
      Call("capture " + std::to_string(point) + " " + std::to_string(nation));
    };
    // Combatant 4 belongs to platform id 2, which is this client in the table of cases, and the
    // others to id 1. This makes the own flag 1 in the 1003 case for combatant 4.
    gn::Hooks().combatantOwner = [](int32_t c) { return c == 4 ? 2 : 1; };
    // Notes the row instead of cutting the connection, so a test can go on after a refusal and
    // count the drops.
    gn::Hooks().dropPeer = [this](int32_t row, const std::string&) { dropped_.push_back(row); };
  }
  void Call(const std::string& what) { calls_.push_back(what); }
  // Calls the handler directly and so bypasses the reader with its sender checks. The caller names
  // the sending row, and what is refused here is refused by the handler itself.
  void Apply(const std::vector<Rec>& records, int32_t senderRow) {
    for (const Rec& r : records) gn::ApplyControlRecord(r.type, r.field, r.kind, r.integer, r.real, r.text.c_str(), senderRow);
  }

  std::vector<std::string> calls_;
  std::vector<int32_t> frameTimes_;
  std::vector<int32_t> dropped_;
};

// A client (nation 3, platform id 2) receiving from its host (row 0).
struct ControlCase {
  const char* what;
  std::vector<Rec> records;
  // The exact sequence expected; an empty list means that the run must reach none of the logging
  // hooks.
  std::vector<std::string> calls;
  // Checks the tables after the run, before they are reset. The default does nothing, so the loop
  // can call it without asking.
  std::function<void()> check = [] {};
};

// A run gathers its fields record by record and acts at its last one. The cases pair a run that
// acts with one just out of range: module slot 1 with 3, combatant 4 with 68, result 3 with 4,
// capture point 2 with 3.
TEST_F(ControlGame, RunsActWhenCompleteAndOnlyWithValuesInRange) {
  // In 1001 the last field is a percentage: 150 gives the scale 1.5, 100 gives 1 and 0 gives 0. A
  // refused picture name stops the composing but not the scale. In 1002 fields 4 to 6 are the
  // position, 7 to 9 the angles and 10 to 12 the scale, and a number may come as an integer or a
  // real.
  const std::vector<ControlCase> cases = {
      {"1001 with the height-map flag 1 sets the scale and composes nothing",
       {Text(1001, 1, "maps\\battles\\random\\field-2"), Int(1001, 2, 1), Int(1001, 3, 1), Int(1001, 4, 1),
        Int(1001, 5, 0), Int(1001, 6, 3), Int(1001, 7, 0)},
       {"scale 1 0"}},
      {"the texture run that follows sets the real scale and composes",
       {Text(1001, 1, "maps\\battles\\random\\field-2"), Int(1001, 2, 1), Int(1001, 3, 0), Int(1001, 4, 1),
        Int(1001, 5, 0), Int(1001, 6, 3), Real(1001, 7, 150.0f)},
       {"scale 1 1.5", "compose maps\\battles\\random\\field-2 1 0 1 0 3"}},
      {"1001 with a picture outside the game's folders composes nothing",
       {Text(1001, 1, "..\\..\\etc\\passwd"), Int(1001, 2, 0), Int(1001, 3, 0), Int(1001, 4, 0), Int(1001, 5, 0),
        Int(1001, 6, 0), Int(1001, 7, 100)},
       {"scale 0 1"}},
      {"1001 for module slot 3 does nothing",
       {Text(1001, 1, "m"), Int(1001, 2, 3), Int(1001, 3, 0), Int(1001, 4, 0), Int(1001, 5, 0), Int(1001, 6, 0),
        Int(1001, 7, 100)},
       {}},
      {"1002 whose number exists takes one from the battle range",
       {Int(1002, 1, 5), Int(1002, 2, 3500), Int(1002, 3, 2), Real(1002, 4, 1.5f), Int(1002, 5, 2), Int(1002, 6, 3),
        Int(1002, 7, 0), Int(1002, 8, 90), Int(1002, 9, 0), Int(1002, 10, 2), Int(1002, 11, 2), Int(1002, 12, 2),
        Text(1002, 13, "item")},
       {"load model 5", "object 5 2600 2 1.5,2,3 90 2 item"}},
      {"1002 below the free range takes the next unit object number",
       {Int(1002, 1, 5), Int(1002, 2, 500), Int(1002, 3, 1), Int(1002, 4, 0), Int(1002, 5, 0), Int(1002, 6, 0),
        Int(1002, 7, 0), Int(1002, 8, 0), Int(1002, 9, 0), Int(1002, 10, 1), Int(1002, 11, 1), Int(1002, 12, 1),
        Text(1002, 13, "item")},
       {"load model 5", "object 5 600 1 0,0,0 0 1 item"}},
      {"1002 of model row 200 does nothing",
       {Int(1002, 1, 200), Int(1002, 2, 700), Int(1002, 3, 1), Int(1002, 4, 0), Int(1002, 5, 0), Int(1002, 6, 0),
        Int(1002, 7, 0), Int(1002, 8, 0), Int(1002, 9, 0), Int(1002, 10, 1), Int(1002, 11, 1), Int(1002, 12, 1),
        Text(1002, 13, "item")},
       {}},
      {"1003 for this machine's combatant spawns it as its own",
       {Int(1003, 1, 3), Int(1003, 2, 12), Int(1003, 3, 1), Int(1003, 4, 5), Int(1003, 5, -1), Int(1003, 6, 4),
        Int(1003, 7, 2), Real(1003, 8, 10.5f), Int(1003, 9, 0), Int(1003, 10, 7)},
       {"spawn 3 12 1 5 1 -1 4 2 10.5 0 7", "remote 4", "delete image 100"}},
      {"1003 for combatant 68 does nothing",
       {Int(1003, 1, 3), Int(1003, 2, 12), Int(1003, 3, 1), Int(1003, 4, 5), Int(1003, 5, -1), Int(1003, 6, 68),
        Int(1003, 7, 2), Int(1003, 8, 0), Int(1003, 9, 0), Int(1003, 10, 0)},
       {}},
      {"1004 marks the row ready; with row 0 ready the execution starts",
       {Int(1004, 1, 0)},
       {"start execution"},
       [] { EXPECT_EQ(gd::PlayerSlotTable[0].ready, 1); }},
      {"1004 for row 10 does nothing", {Int(1004, 1, 10)}, {}},
      {"1005 stores the beaten side and ends the battle",
       {Int(1005, 1, 1)},
       {"battle end"},
       [] { EXPECT_EQ(gd::OrderExecutionState.battleResult, 1); }},
      {"1006 with field 2 starts the first-person battle as a joining player",
       {Int(1006, 2, 2)},
       {"signal 0", "start battle 33 1 4 1", "focus", "hide mouse"},
       [] {
         // The loop sets these three to 101, 0 and 1 beforehand, so each check shows a change made
         // by the record and not a leftover zero.
         EXPECT_EQ(gd::WindowMode, 0);
         EXPECT_EQ(gd::OrderWindowFlag, 1);
         EXPECT_EQ(gd::SelectionState.replayBusy, 0);
       }},
      {"1006 with field 1 only turns the camera", {Int(1006, 1, 1)}, {"focus", "hide mouse"}},
      {"1007 three times saves once", {Int(1007, 1, 0), Int(1007, 2, 8), Int(1007, 1, 0), Int(1007, 2, 8),
                                        Int(1007, 1, 0), Int(1007, 2, 8)},
       {"save 8"}},
      {"1007 for the receiver's own nation is ignored", {Int(1007, 1, 3), Int(1007, 2, 9)}, {}},
      {"1008 shows the box and leaves the game", {Int(1008, 1, 0)}, {"box 2", "loading 1", "reset map 1"},
       [] {
         // Without a result before it, 1008 leads to front-end state 1; compare the case of 1017
         // followed by 1008, where state 11 stays.
         EXPECT_EQ(gd::NetworkGame, 0);
         EXPECT_EQ(gd::FrontEndState, 1);
       }},
      {"1009 marks the nation's row ready", {Int(1009, 2, 5)}, {}, [] { EXPECT_EQ(gd::PlayerSlotTable[5].ready, 1); }},
      {"1010 announces the battle start",
       {Int(1010, 1, 0)},
       {"signal 1", "radar", "delete image 89", "delete sprite 89"}},
      {"1011 for this machine's nation gives it the combatant", {Int(1011, 3, 9)}, {"owner 9 2"}},
      {"1011 for another nation does nothing", {Int(1011, 4, 9)}, {}},
      {"1011 for combatant 68 does nothing", {Int(1011, 3, 68)}, {}},
      {"1012 builds the battlefield and marks rows without a player ready",
       {Int(1012, 1, 0)},
       {"battlefield 33"},
       [] {
         // Row 1 has no player who could report, so it must not hold up the battle. The client's
         // own row stays unready although the battlefield is built.
         EXPECT_EQ(gd::PlayerSlotTable[1].ready, 1);
         EXPECT_EQ(gd::PlayerSlotTable[kClientNation].ready, 0);
       }},
      {"1013 for a living combatant changes nothing", {Int(1013, 1, 7)}, {}},
      {"1013 for a dead combatant replaces it", {Int(1013, 1, 8)}, {"remove 8", "spawn random 33 6 0"}},
      {"1014 acts at its fourth record with the target object",
       {Int(1014, 1, 7), Real(1014, 2, 12.5f), Int(1014, 3, 9), Int(1014, 4, 2100)},
       {"hit 7 12.5 9 2100"}},
      {"1014 beyond the last combatant changes nothing",
       {Int(1014, 1, 68), Int(1014, 2, 12), Int(1014, 3, 9), Int(1014, 4, 2100)},
       {}},
      {"1015 sets the capture point's owner", {Int(1015, 0, 2), Int(1015, 1, 5)}, {"capture 2 5"}},
      {"1015 for point 3 does nothing", {Int(1015, 0, 3), Int(1015, 1, 5)}, {}},
      {"a run missing its last record does not spoil the next",
       {Int(1003, 1, 3), Int(1003, 2, 12), Int(1003, 3, 1), Int(1015, 0, 1), Int(1015, 1, 4), Int(1014, 1, 7),
        Int(1014, 2, 1), Int(1014, 1, 7), Int(1014, 2, 3), Int(1014, 3, -1), Int(1014, 4, 0)},
       {"capture 1 4", "hit 7 3 -1 0"}},
      {"a run of 21 values is refused",
       [] {
         // The opening field and twenty repeats of field 2 make 21 values before the closing text.
         // The run must neither act nor leave values behind for the next one, which the loop
         // checks after the case.
         std::vector<Rec> r = {Int(1002, 1, 5)};
         for (int i = 0; i < 20; ++i) r.push_back(Int(1002, 2, 1));
         r.push_back(Text(1002, 13, "item"));
         return r;
       }(),
       {}},
      {"1016 marks the nation finished", {Int(1016, 1, 6)}, {}, [] { EXPECT_EQ(gd::PlayerSlotTable[6].finished, 1); }},
      {"1017 ends the game with its result",
       {Int(1017, 1, 2)},
       {},
       [] {
         // The result moves the front end from state 0 to 11 and is kept in VictoryResult. No hook
         // is called, so the network game itself is not left yet.
         EXPECT_EQ(gd::FrontEndState, 11);
         EXPECT_EQ(gd::VictoryResult, 2);
         EXPECT_EQ(gd::OrderWindowFlag, 0);
       }},
      {"1017 then 1008: the host left after the result, the end screen stays",
       {Int(1017, 1, 3), Int(1008, 1, 0)},
       {"loading 1", "reset map 1"},
       [] {
         // The game is left as with a plain 1008, but "box 2" is missing from the calls and the
         // state stays 11, so the notice of the leaving host does not cover the end screen.
         EXPECT_EQ(gd::NetworkGame, 0);
         EXPECT_EQ(gd::FrontEndState, 11);
         EXPECT_EQ(gd::VictoryResult, 3);
       }},
      {"1017 with result 4 does nothing", {Int(1017, 1, 4)}, {}, [] { EXPECT_EQ(gd::FrontEndState, 0); }},
      {"1018 frees the lost player's row; the computer plays it",
       {Int(1018, 1, 5)},
       {"lost player 5"},
       [] {
         // The row was filled by Slot(5, 5, 5) and the nation's control was 1, so all three zeros
         // come from the record.
         EXPECT_EQ(gd::PlayerSlotTable[5].platformId, 0);
         EXPECT_EQ(gd::PlayerSlotTable[5].playerNumber, 0);
         EXPECT_EQ(gd::NationTable[5].playerControl, 0);
       }},
      {"the unused types do nothing", {Int(1019, 1, 1), Int(1999, 1, 1)}, {}},
  };
  // The cases share one fixture. Each starts from the same seeded tables and ends with
  // ResetTables, so their order does not matter.
  for (const ControlCase& c : cases) {
    // A client of nation 3 in a running game; no session is needed here.
    gd::NetworkGame = 1;
    gd::NetworkHost = 0;
    gd::TurnNation = kClientNation;
    Slot(kHostNation, 1, 1);
    Slot(kClientNation, 2, 2);
    gd::PhaseCode = 14;
    gd::GameState = 1;
    gd::FrontEndState = 0;
    gd::OrderWindowFlag = 0;
    gd::WindowMode = 101;
    gd::SelectionState.replayBusy = 1;
    // These three come back in the expected calls, as "battlefield 33" and "start battle 33 1 4
    // 1".
    gd::OrderExecutionState.battleProvince = 33;
    gd::OrderExecutionState.attackerNation = 1;
    gd::OrderExecutionState.defenderNation = 4;
    // A second player at nation 5, whose row 1009 marks ready and 1018 frees.
    Slot(5, 5, 5);
    gd::NationTable[5].playerControl = 1;
    // A half-gathered run or a remembered save from the case before must not reach this one.
    gn::ResetControlRecords();
    // The boxes wait through this hook; here the wait returns at once and the clock stands still.
    gn::Hooks().wait = [](int32_t) {};
    calls_.clear();
    Apply(c.records, kHostNation);
    EXPECT_EQ(calls_, c.calls) << c.what;
    // Whether a run acted or was refused, nothing may stay collected, or its values would slip
    // into the run that follows.
    EXPECT_EQ(gn::CollectedControlValues(), 0) << c.what;
    c.check();
    // The expectations inside check do not carry the case's name. HasFailure looks at the whole
    // test, so the first case named here is the one to look at.
    if (::testing::Test::HasFailure()) ADD_FAILURE() << "in: " << c.what;
    ResetTables();
  }
}

TEST_F(ControlGame, ALostPlayersNationTheScenarioLeavesOutStaysOut) {
  StartAsClient();
  Slot(5, 5, 5);
  // -1 marks a nation outside the scenario. The row is still freed as for other lost players, but
  // the control must not become 0, which would hand the nation to the computer.
  gd::NationTable[5].playerControl = -1;
  gn::Hooks().wait = [](int32_t) {};
  Apply({Int(1018, 1, 5)}, kHostNation);
  EXPECT_EQ(gd::PlayerSlotTable[5].platformId, 0);
  EXPECT_EQ(gd::NationTable[5].playerControl, -1) << "not in the game: the computer does not take it up";
}

TEST_F(ControlGame, ASaveIsRepeatedOnlyAfterFifteenSecondsOrWithAnotherCounter) {
  StartAsClient();
  const std::vector<Rec> save8 = {Int(1007, 1, 0), Int(1007, 2, 8)};
  Apply(save8, kHostNation);
  // One millisecond short of the 15 s, so the same save is still taken for a repeat.
  clock_.now += 14999;
  Apply(save8, kHostNation);
  clock_.now += 14999;
  Apply(save8, kHostNation);  // each repeat refreshes the guard's clock
  // A new counter passes at once, although the guard for save 8 was refreshed just before.
  Apply({Int(1007, 1, 0), Int(1007, 2, 9)}, kHostNation);
  // Exactly 15000 ms are enough: the second "save 9" comes from here.
  clock_.now += 15000;
  Apply({Int(1007, 1, 0), Int(1007, 2, 9)}, kHostNation);
  EXPECT_EQ(calls_, (std::vector<std::string>{"save 8", "save 9", "save 9"}));
}

TEST_F(ControlGame, TheHostRelaysASaveOnceAndAFinishedPlayerThreeTimes) {
  StartAsHost();
  gd::SaveCounter = 4;  // the client's save names the counter before it, which is the host's
  Apply({Int(1007, 1, kClientNation), Int(1007, 2, 4)}, kClientNation);
  // The same save again: it must neither save nor add a second pair of 1007 records to what the
  // clients receive.
  Apply({Int(1007, 1, kClientNation), Int(1007, 2, 4)}, kClientNation);
  Apply({Int(1016, 1, kClientNation)}, kClientNation);
  EXPECT_EQ(calls_, std::vector<std::string>{"save 4"});
  EXPECT_EQ(gd::PlayerSlotTable[kClientNation].finished, 1);
  // The relayed records wait in the main block until it is sent; before this call the peer has
  // nothing to receive.
  SendNetMemblock(0, gn::kMainBlock, 1);
  const auto got = Received();
  ASSERT_EQ(got.size(), 1u);
  std::vector<std::pair<int, int>> records;  // type, field
  // Records are 13 bytes long, with the type in bytes 1 and 2, low byte first, and the field in
  // byte 7: EF 03 gives 239 + 3 * 256 = 1007. A zero low byte ends the walk, which suits the types
  // sent here.
  for (size_t at = 0; at + 13 <= got[0].size() && got[0][at + 1] != 0; at += 13)
    records.push_back({got[0][at + 1] | (got[0][at + 2] << 8), got[0][at + 7]});
  // The finished notice goes out three times in the one block, the save just once with its two
  // fields.
  EXPECT_EQ(records, (std::vector<std::pair<int, int>>{{1007, 1}, {1007, 2}, {1016, 1}, {1016, 1}, {1016, 1}}));
  EXPECT_EQ(gd::NetSyncState.guaranteedSend, 1);
  // The mark of a run being sent is down again, while the request for guaranteed sending stays up.
  EXPECT_EQ(gd::NetSyncState.sendingRun, 0);
}

TEST_F(ControlGame, AClientsHostRecordsAreRefusedAndTheClientDropped) {
  // A client may not say that the host left, that a player is lost, or that the host's row is
  // ready. Each type gets a new host session, since the refusal is tested on a connected client.
  for (int type : {1008, 1018, 1004}) {
    StartAsHost();
    // The real handler is connected, so the empty call list and the unchanged tables show that the
    // record had no effect, not merely that nobody listened.
    gn::Hooks().applyControlRecord = gn::ApplyControlRecord;
    Message m;
    // The value names the host's nation, so an accepted 1004 would mark the host's row ready,
    // which is checked below.
    m.Short(type, 0, 1, 1, static_cast<float>(kHostNation));
    Deliver(m.bytes);
    gn::ReadNetRecords(Now());
    EXPECT_EQ(dropped_, std::vector<int32_t>{kClientNation}) << type;
    EXPECT_EQ(gd::NetworkGame, 1) << type;
    EXPECT_EQ(gd::PlayerSlotTable[kHostNation].ready, 0) << type;
    EXPECT_TRUE(calls_.empty()) << type;
    dropped_.clear();
    // The session is left before the peer and the list of machines are cleared, so that the next
    // type can start a host from nothing.
    if (NetSessionActive()) LeaveNetSession();
    peer_.reset();
    clock_.machines.clear();
    ResetTables();
  }
}

TEST_F(ControlGame, AClientSpeaksOnlyForItsOwnNation) {
  StartAsHost();
  // Called directly (behind the reader's own check): the handler refuses too.
  Apply({Int(1016, 1, 5)}, kClientNation);
  Apply({Int(1009, 2, 5)}, kClientNation);
  EXPECT_EQ(gd::PlayerSlotTable[5].finished, 0);
  EXPECT_EQ(gd::PlayerSlotTable[5].ready, 0);
  // One drop for each of the two records: the sender is nation 3 and both speak for nation 5.
  EXPECT_EQ(dropped_, (std::vector<int32_t>{kClientNation, kClientNation}));
}

TEST_F(ControlGame, AllClientsAreReadyIgnoringRowsWithoutAPlayerAndTheOwnRow) {
  struct Case {
    const char* what;
    std::function<void()> set;
    // The expected answer, 1 for ready. It also decides whether the box is expected.
    uint8_t ready;
  };
  // TurnNation is 0 in all cases, so row 0 is the own row and needs no finished mark.
  const std::vector<Case> cases = {
      {"nobody else plays", [] {}, 1},
      {"a player has not finished", [] { Slot(4, 2, 2); }, 0},
      {"every player has finished",
       [] {
         Slot(4, 2, 2);
         // The same player as in the case before; the finished mark alone turns the answer from 0
         // to 1.
         gd::PlayerSlotTable[4].finished = 1;
       },
       1},
      {"the own row does not count", [] { gd::PlayerSlotTable[0].playerNumber = 1; }, 1},
      {"a human nation without a player does not count", [] { gd::NationTable[6].playerControl = 1; }, 1},
      {"a game of computer players counts the player control",
       [] {
         // Nation 6 without a player was passed over in the case before. With this flag its player
         // control is enough to make the answer 0.
         gd::ComputerOnlyGame = 1;
         gd::NationTable[6].playerControl = 1;
       },
       0},
  };
  for (const Case& c : cases) {
    // The tables are cleared before the case fills them; the other way round its setting would be
    // lost.
    ResetTables();
    gd::ComputerOnlyGame = 0;
    gd::TurnNation = 0;
    c.set();
    calls_.clear();
    EXPECT_EQ(gn::AreAllClientsReady(1), c.ready) << c.what;
    // With the argument 1 a missing player brings up box 3; the call with 0 below must ask the
    // same question without showing a box.
    EXPECT_EQ(calls_, c.ready ? std::vector<std::string>{} : std::vector<std::string>{"box 3"}) << c.what;
    calls_.clear();
    gn::AreAllClientsReady(0);
    EXPECT_TRUE(calls_.empty()) << c.what;
  }
  // The last case leaves the flag set, and the tests that follow expect an ordinary game.
  gd::ComputerOnlyGame = 0;
}

TEST_F(ControlGame, TheHostLeavingWaitsFiveSecondsThenRepeats1008ForOneAndAHalf) {
  StartAsHost();
  // Slot and name get values first, so the checks for -1 and an empty name below prove that
  // leaving cleared them.
  gd::ChosenSaveSlot = 3;
  std::strcpy(gd::NetworkGameName, "Game");
  const int32_t start = Now();
  gn::LeaveGameToMenu();
  ASSERT_EQ(frameTimes_.size(), 3u);
  // The first frame comes after the 5 s wait, the next two 500 ms apart: at 5000, 5500 and 6000 ms
  // from the start.
  EXPECT_EQ(frameTimes_[0] - start, 5000);
  EXPECT_EQ(frameTimes_[1] - frameTimes_[0], 500);
  EXPECT_EQ(frameTimes_[2] - frameTimes_[0], 1000);
  // The notices end at 6500 ms, after three rounds of 500. The 4000 and 1000 that follow are the
  // same waits a leaving client has, so the total is 11500.
  EXPECT_EQ(Now() - start, 5000 + 1500 + 4000 + 1000);
  int notices = 0;
  for (const auto& m : Received())
    for (size_t at = 0; at + 13 <= m.size() && m[at + 1] != 0; at += 13)
      if ((m[at + 1] | (m[at + 2] << 8)) == 1008) ++notices;
  // One notice for each of the three frames, so a client that misses one can still learn from the
  // next that the host has gone.
  EXPECT_EQ(notices, 3);
  // The host sees no status box for its own leaving, unlike a client that receives 1008.
  EXPECT_EQ(calls_, (std::vector<std::string>{"loading 1", "reset map 1"}));
  EXPECT_EQ(gd::NetworkGame, 0);
  EXPECT_EQ(gd::NetworkHost, 0);
  EXPECT_EQ(gd::ChosenSaveSlot, -1);
  EXPECT_EQ(gd::NetworkGameName[0], 0);
  EXPECT_EQ(gd::FrontEndState, 1);
  EXPECT_EQ(NetSessionActive(), 0);
  for (const gd::PlayerSlotRecord& row : gd::PlayerSlotTable) {
    // Leaving sets the player number to -1 in the whole table, whereas a single row freed by 1018
    // gets 0.
    EXPECT_EQ(row.playerNumber, -1);
    EXPECT_EQ(row.platformId, 0);
    EXPECT_EQ(row.ready, 0);
    EXPECT_EQ(row.reportedLatency, 0);
  }
}

TEST_F(ControlGame, AClientLeavesWithoutNotice) {
  StartAsClient();
  const int32_t start = Now();
  gn::LeaveGameToMenu();
  // No frame is drawn because the loop of notices belongs to the host. Just the final 4000 and
  // 1000 ms remain of the waiting, without the 5 s at the start.
  EXPECT_TRUE(frameTimes_.empty());
  EXPECT_EQ(Now() - start, 4000 + 1000);
  EXPECT_EQ(gd::NetworkGame, 0);
  EXPECT_EQ(gd::FrontEndState, 1);
}

TEST_F(ControlGame, ControlRunsGoOutFieldByField) {
  StartAsHost();
  // The array has room for ten values, but the count of 2 passed below decides what is sent; the
  // eight zeros stay behind.
  const float values[10] = {3.0f, 2.5f};
  gn::SendControlValues(0, 1015, values, 2);  // the capture run opens with field 0
  // Here the numbering starts at field 1, and both values go out, as fields 1 and 2.
  gn::SendControlRecord(1007, 3, 11);
  // This type has a single field, so the 0 passed as the second value does not appear among the
  // records.
  gn::SendControlRecord(1017, 2, 0);
  SendNetMemblock(0, gn::kMainBlock, 1);
  const auto got = Received();
  ASSERT_EQ(got.size(), 1u);
  // The kind follows from the value: 3.0 is whole and goes out as kind 1, an integer, while 2.5
  // goes out as kind 2, a real.
  std::vector<std::tuple<int, int, int>> records;  // type, field, kind
  for (size_t at = 0; at + 13 <= got[0].size() && got[0][at + 1] != 0; at += 13)
    records.push_back({got[0][at + 1] | (got[0][at + 2] << 8), got[0][at + 7], got[0][at + 8]});
  EXPECT_EQ(records, (std::vector<std::tuple<int, int, int>>{
                         {1015, 0, 1}, {1015, 1, 2}, {1007, 1, 1}, {1007, 2, 1}, {1017, 1, 1}}));
}

}  // namespace
