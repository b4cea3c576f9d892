// The host's lobby with clients on the null network: the nations the clients
// ask for, the state sent twice a second, the silent client, the clicks and
// the starts of a new, a saved and a computer-players-only game.
#include <gtest/gtest.h>

#include "engine/commands/bitmap.h"
#include "engine/commands/image.h"
#include "engine/commands/sprite.h"
#include "tests/game/net/lobby/lobby_fixture.h"

namespace lobbytest {
namespace {

using HostLobby = LobbyFixture;

// Scenario 0 offers nations 0-4: offered index i is nation i.

TEST_F(HostLobby, CreateOpensTheSessionWithTheHostNation) {
  OpenHost(1);
  EXPECT_EQ(gn::HostLobby().settings.hostNation, 1);
  EXPECT_EQ(gd::PlayerNation, 1);
  EXPECT_EQ(gd::NationTable[1].playerControl, 1);
  EXPECT_EQ(gd::NetSyncState.hostPlayer, 1);
  HostPass();
  EXPECT_EQ(gd::PlayerSlotTable[1].playerNumber, 1);
  EXPECT_EQ(gd::PlayerSlotTable[1].platformId, 1);
}

TEST_F(HostLobby, CreateNeedsAHostNation) {
  gd::FrontEndState = gm::kFrontEndHostLobby;
  Frame();
  ClickCreateOrStart();
  EXPECT_EQ(gn::HostLobby().sessionOpen, 0);
  EXPECT_EQ(NetSessionActive(), 0);
}

TEST_F(HostLobby, SessionThatCouldNotBeOpenedIsNotShownAsOpen) {
  StartHostMachine();  // another program holds the session port
  gd::FrontEndState = gm::kFrontEndHostLobby;
  Frame();
  ClickHostNation(0);
  ClickCreateOrStart();
  EXPECT_EQ(NetSessionActive(), 0);
  EXPECT_EQ(gn::HostLobby().sessionOpen, 0);
  EXPECT_FALSE(gn::StartHostLobbyGame());
}

TEST_F(HostLobby, FirstOfTwoRequestsForOneNationWins) {
  OpenHost(0);
  Machine* a = JoinClient("A");
  Machine* b = JoinClient("B");
  Say(a, "2*");
  Say(b, "2*");
  HostPass();
  const auto toA = Texts(a), toB = Texts(b);
  EXPECT_EQ(Count(toA, "OKAY"), 3);
  EXPECT_EQ(Count(toA, "CANCEL"), 0);
  EXPECT_EQ(Count(toB, "CANCEL"), 1);
  EXPECT_EQ(Count(toB, "OKAY"), 0);
  EXPECT_EQ(gd::PlayerSlotTable[2].platformId, static_cast<int32_t>(IdOf(a)));
  // The client's engine player number marks its nation.
  EXPECT_GT(gd::PlayerSlotTable[2].playerNumber, 0);
  EXPECT_EQ(gd::PlayerSlotTable[2].playerNumber, gd::NationTable[2].playerControl);
}

TEST_F(HostLobby, AnotherNationReleasesTheFirstAndARepeatIsNotAnswered) {
  OpenHost(0);
  Machine* a = JoinClient("A");
  Say(a, "2*");
  HostPass();
  EXPECT_EQ(Count(Texts(a), "OKAY"), 3);
  // The same nation again: nothing changes, no answer.
  Say(a, "2*");
  HostPass();
  auto texts = Texts(a);
  EXPECT_EQ(Count(texts, "OKAY"), 0);
  EXPECT_EQ(Count(texts, "CANCEL"), 0);
  // Another one: the first is released.
  Say(a, "4*");
  HostPass();
  texts = Texts(a);
  EXPECT_EQ(Count(texts, "OKAY"), 3);
  EXPECT_EQ(gd::PlayerSlotTable[2].platformId, 0);
  EXPECT_EQ(gd::PlayerSlotTable[2].playerNumber, 0);
  EXPECT_EQ(gd::NationTable[2].playerControl, 0);
  EXPECT_EQ(gd::PlayerSlotTable[4].platformId, static_cast<int32_t>(IdOf(a)));
}

TEST_F(HostLobby, RequestsThatCannotBeGrantedGetCancel) {
  OpenHost(0);
  Machine* a = JoinClient("A");
  // The host's own nation, a nation the scenario does not offer, and texts
  // whose first character is no digit.
  for (const char* request : {"0*", "7*", "A*", "*", "", "-1*", "\x01" "2*"}) {
    SCOPED_TRACE(request);
    Say(a, request);
    HostPass();
    const auto texts = Texts(a);
    EXPECT_EQ(Count(texts, "CANCEL"), 1);
    EXPECT_EQ(Count(texts, "OKAY"), 0);
  }
  for (int n = 1; n < gd::kPlayerSlotCount; ++n) EXPECT_EQ(gd::PlayerSlotTable[n].platformId, 0) << n;
  EXPECT_EQ(gd::NationTable[0].playerControl, 1);
}

TEST_F(HostLobby, StateGoesToEveryClientEveryHalfSecond) {
  OpenHost(0);
  Machine* a = JoinClient("A");
  Machine* b = JoinClient("B");
  Say(a, "3*");
  HostPass();
  Texts(b);
  // Before 500 ms have passed no pass runs.
  FrameAfter(200);
  EXPECT_TRUE(Texts(b).empty());
  FrameAfter(300);
  const auto texts = Texts(b);
  ASSERT_EQ(texts.size(), 1u);
  gn::HostSettings got;
  ASSERT_TRUE(gn::ReadHostSettings(texts[0].text, got)) << texts[0].text;
  EXPECT_EQ(got.mode, 2);
  EXPECT_EQ(got.scenario, 0);
  EXPECT_EQ(got.hostNation, 0);
  EXPECT_EQ(got.platformIds[0], 1);
  EXPECT_EQ(got.platformIds[3], static_cast<int32_t>(IdOf(a)));
  EXPECT_EQ(got.platformIds[1], 0);
  EXPECT_GE(got.gameId, 10000);
  EXPECT_LE(got.gameId, 35000);
}

TEST_F(HostLobby, NewGameIdIsDrawnOnceTheSettingsAreBuilt) {
  for (int32_t seed : {1, 77, 4242, 31337, 99999}) {
    SCOPED_TRACE(seed);
    gn::ResetHostLobby();
    SeedRandom(seed);
    gd::FrontEndState = gm::kFrontEndHostLobby;
    Frame();
    const int32_t id = gn::HostLobby().settings.gameId;
    EXPECT_GE(id, 10000);
    EXPECT_LE(id, 35000);
    // It stays once drawn.
    FrameAfter(100);
    EXPECT_EQ(gn::HostLobby().settings.gameId, id);
    EXPECT_NE(gn::HostLobby().gameName.find("ID: " + std::to_string(id)), std::string::npos);
  }
}

TEST_F(HostLobby, SilentClientLosesItsNationAndIsRemoved) {
  OpenHost(0);
  Machine* a = JoinClient("A");
  Machine* b = JoinClient("B");
  Say(a, "2*");
  Say(b, "3*");
  HostPass();
  ASSERT_GT(gd::PlayerSlotTable[2].platformId, 0);
  // B keeps asking, A falls silent: 5 s are not yet too long.
  for (int i = 0; i < 10; ++i) {
    Say(b, "3*");
    HostPass();
  }
  EXPECT_GT(gd::PlayerSlotTable[2].platformId, 0);
  Say(b, "3*");
  HostPass();
  EXPECT_EQ(gd::PlayerSlotTable[2].platformId, 0);
  EXPECT_EQ(gd::PlayerSlotTable[2].playerNumber, 0);
  EXPECT_EQ(gd::NationTable[2].playerControl, 0);
  EXPECT_EQ(gd::PlayerSlotTable[3].platformId, static_cast<int32_t>(IdOf(b)));
  a->Service();
  EXPECT_TRUE(a->lost);  // removed from the session
  // The host's own nation never falls silent.
  EXPECT_EQ(gd::PlayerSlotTable[0].platformId, 1);
  EXPECT_EQ(gd::NationTable[0].playerControl, 1);
}

TEST_F(HostLobby, ClientThatLeftLosesItsNation) {
  OpenHost(0);
  Machine* a = JoinClient("A");
  Say(a, "2*");
  HostPass();
  ASSERT_GT(gd::PlayerSlotTable[2].platformId, 0);
  a->transport->Disconnect(a->connection);
  a->Service();
  HostPass();
  HostPass();
  EXPECT_EQ(gd::PlayerSlotTable[2].platformId, 0);
  EXPECT_EQ(gd::NationTable[2].playerControl, 0);
}

TEST_F(HostLobby, RequestOfAPlayerNoLongerListedIsNotTaken) {
  OpenHost(0);
  Machine* a = JoinClient("A");
  Say(a, "2*");
  en::ServiceNetTransport();  // the request is queued here
  a->transport->Disconnect(a->connection);
  a->Service();
  HostPass();
  EXPECT_EQ(gd::PlayerSlotTable[2].platformId, 0);
  EXPECT_EQ(gd::PlayerSlotTable[2].playerNumber, 0);
  EXPECT_EQ(gd::NationTable[2].playerControl, 0);
}

TEST_F(HostLobby, ClicksChooseCountScenarioAndNationOncePer600ms) {
  gd::FrontEndState = gm::kFrontEndHostLobby;
  Frame();
  gn::HostLobbyState& h = gn::HostLobby();
  // Player counts: 2 up to the five nations of scenario 0.
  Click(HostColumn(4), HostRow(3) + 5);
  EXPECT_EQ(h.settings.maxPlayers, 4);
  // A second click within 600 ms is not taken.
  Tick(100);
  ClickFrame(HostColumn(3), HostRow(3) + 5);
  EXPECT_EQ(h.settings.maxPlayers, 4);
  // Nation: taken, given back, another one.
  ClickHostNation(2);
  EXPECT_EQ(h.settings.hostNation, 2);
  EXPECT_EQ(gd::NationTable[2].playerControl, 1);
  ClickHostNation(2);
  EXPECT_EQ(h.settings.hostNation, -1);
  EXPECT_EQ(gd::NationTable[2].playerControl, 0);
  EXPECT_EQ(gd::PlayerNation, -1);
  ClickHostNation(1);
  ClickHostNation(3);
  EXPECT_EQ(h.settings.hostNation, 3);
  EXPECT_EQ(gd::NationTable[1].playerControl, 0);
  EXPECT_EQ(gd::NationTable[3].playerControl, 1);
  // Scenario 1 offers only nation 5.
  Click(HostColumn(3), HostRow(5) + 5);
  EXPECT_EQ(h.settings.scenario, 1);
  Frame();
  EXPECT_NE(h.gameName.find("Turn 1942"), std::string::npos);
}

TEST_F(HostLobby, SavedGameOpensTheLoadScreenAndComesBackWithTheSave) {
  gd::FrontEndState = gm::kFrontEndHostLobby;
  Frame();
  Click(HostColumn(4), HostRow(1) + 5);
  EXPECT_EQ(gd::FrontEndState, gm::kFrontEndLoad);
  EXPECT_EQ(gd::FrontEndReturnState, gm::kFrontEndHostLobby);
  // The load screen chose network save 5.
  gm::SavedGamesIndex[5] = gm::SavedGameSlot{0, 3, gm::kKindNetwork, 4, 1941, 2, 20202, 6, 14};
  gd::ChosenSaveSlot = 5;
  gd::FrontEndState = gm::kFrontEndHostLobby;
  Frame();
  const gn::HostSettings& s = gn::HostLobby().settings;
  EXPECT_EQ(s.mode, 1);
  EXPECT_EQ(s.maxPlayers, 3);
  EXPECT_EQ(s.hostNation, 2);
  EXPECT_EQ(s.month, 4);
  EXPECT_EQ(s.year, 1941);
  EXPECT_EQ(s.gameId, 20202);
  EXPECT_EQ(s.saveCounter, 6);
  EXPECT_EQ(gd::NationTable[2].playerControl, 1);
  EXPECT_EQ(gn::HostLobby().gameName.substr(0, 6), "SAVED ");
  // Opened and started: the save is loaded, phase 14 becomes 13, ready bytes cleared.
  ClickCreateOrStart();
  ASSERT_EQ(gn::HostLobby().sessionOpen, 1);
  HostPass();
  gd::PlayerSlotTable[2].ready = 1;
  loaded_phase_ = 14;
  ClickCreateOrStart();
  ASSERT_EQ(loaded_.size(), 1u);
  EXPECT_EQ(loaded_[0], 5);
  EXPECT_EQ(gd::PhaseCode, 13);
  EXPECT_EQ(gd::PlayerSlotTable[2].ready, 0);
  EXPECT_EQ(gd::NetworkHost, 1);
  EXPECT_EQ(gd::NetworkGame, 1);
  EXPECT_EQ(gd::FrontEndState, gm::kFrontEndNone);
  EXPECT_TRUE(started_.empty());
}

TEST_F(HostLobby, StartSendsTheStartThreeTimesAndStartsTheNewGame) {
  OpenHost(1);
  Machine* a = JoinClient("A");
  Say(a, "3*");
  HostPass();
  Texts(a);
  frames_ = 0;
  waits_.clear();
  const int32_t id = gn::HostLobby().settings.gameId;
  ClickCreateOrStart();
  const auto texts = Texts(a);
  EXPECT_EQ(Count(texts, gn::kGameStartingText), 3);
  // Three frames, each start message followed by 200 ms; then the host's settling wait.
  ASSERT_GE(waits_.size(), 4u);
  EXPECT_EQ((std::vector<int32_t>(waits_.begin(), waits_.begin() + 4)), (std::vector<int32_t>{200, 200, 200, 5000}));
  EXPECT_GE(frames_, 3);
  ASSERT_EQ(started_, std::vector<int32_t>{0});
  EXPECT_EQ(gd::NetworkGame, 1);
  EXPECT_EQ(gd::NetworkHost, 1);
  EXPECT_EQ(gd::LobbyFlag, 1);
  EXPECT_EQ(gd::LobbyValue, 10);
  EXPECT_EQ(gd::LobbyOption1 + gd::LobbyOption3 + gd::LobbyOption4, 0);
  EXPECT_EQ(gd::GameId, id);
  EXPECT_EQ(gd::LocalNation, 1);
  EXPECT_EQ(gd::TurnNation, 1);
  EXPECT_EQ(gd::NetSyncState.battlePreparing, 1);
  EXPECT_EQ(gd::FrontEndState, gm::kFrontEndNone);
  EXPECT_EQ(gd::PlayerSlotTable[1].finished, 1);
  EXPECT_EQ(gd::PlayerSlotTable[3].finished, 1);
  EXPECT_EQ(gd::PlayerSlotTable[2].finished, 0);
  EXPECT_EQ(std::string(gd::NetworkGameName).substr(0, 6), "NEW   ");
}

// The lobby marks a client's nation with the client's player number; in the
// game every played nation has player control 1, as on the clients, so the
// machines' savegames hold the same nation table.
TEST_F(HostLobby, StartMarksEveryPlayedNationWithOne) {
  OpenHost(1);
  Machine* a = JoinClient("A");
  Machine* b = JoinClient("B");
  Say(a, "3*");
  Say(b, "4*");
  HostPass();
  ASSERT_GT(gd::PlayerSlotTable[4].playerNumber, 1);
  ASSERT_EQ(gd::NationTable[4].playerControl, gd::PlayerSlotTable[4].playerNumber);
  ClickCreateOrStart();
  ASSERT_EQ(started_, std::vector<int32_t>{0});
  for (int32_t n = 0; n < 5; ++n) EXPECT_EQ(gd::NationTable[n].playerControl, n == 0 || n == 2 ? 0 : 1) << n;
  // The player numbers stay with the rows.
  EXPECT_EQ(gd::PlayerSlotTable[4].platformId, static_cast<int32_t>(IdOf(b)));
  EXPECT_GT(gd::PlayerSlotTable[4].playerNumber, 1);
}

TEST_F(HostLobby, StartNeedsTheSessionAndAHostNation) {
  gd::FrontEndState = gm::kFrontEndHostLobby;
  Frame();
  EXPECT_FALSE(gn::StartHostLobbyGame());  // no session, no nation
  gn::ChooseHostNation(3);
  EXPECT_FALSE(gn::StartHostLobbyGame());  // no session
  ClickCreateOrStart();
  ASSERT_EQ(gn::HostLobby().sessionOpen, 1);
  gn::ChooseHostNation(3);                 // given back
  EXPECT_EQ(gn::HostLobby().settings.hostNation, -1);
  EXPECT_FALSE(gn::StartHostLobbyGame());
  gn::ChooseHostNation(7);                 // not offered by the scenario
  EXPECT_EQ(gn::HostLobby().settings.hostNation, -1);
  EXPECT_TRUE(started_.empty());
  EXPECT_EQ(gd::FrontEndState, gm::kFrontEndHostLobby);
  gn::ChooseHostNation(2);
  EXPECT_TRUE(gn::StartHostLobbyGame());
  EXPECT_EQ(started_, std::vector<int32_t>{0});
}

TEST_F(HostLobby, ComputerOnlyGameStartsByItselfWithItsOwnText) {
  OpenHost(0);
  Machine* a = JoinClient("A");
  Texts(a);
  gd::ComputerOnlyGame = 1;
  FrameAfter(100);
  EXPECT_EQ(Count(Texts(a), gn::kComputerGameStartingText), 3);
  EXPECT_EQ(gd::FrontEndState, gm::kFrontEndNone);
  EXPECT_EQ(gd::ComputerOnlyGame, 1);
  EXPECT_EQ(started_.size(), 1u);
}

TEST_F(HostLobby, ComputerOnlyMarkOfAnEarlierGameDoesNotStartThisOne) {
  gd::ComputerOnlyGame = 1;  // left by a single-player game of computers
  OpenHost(0);
  Machine* a = JoinClient("A");
  Texts(a);
  HostPass();
  HostPass();
  EXPECT_EQ(Count(Texts(a), gn::kComputerGameStartingText), 0);
  EXPECT_EQ(gd::FrontEndState, gm::kFrontEndHostLobby);
  EXPECT_TRUE(started_.empty());
}

TEST_F(HostLobby, CancelGoesBackToTheMenuAndLeavesTheSession) {
  OpenHost(2);
  Machine* a = JoinClient("A");
  Say(a, "3*");
  HostPass();
  // The background is one picture while the lobby is open, and goes with it.
  EXPECT_EQ(ImageExists(gm::kScreenBackgroundImage), 1);
  ClickHostCancel();
  EXPECT_EQ(ImageExists(gm::kScreenBackgroundImage), 0);
  EXPECT_EQ(BitmapExists(gm::kMenuBackgroundBitmap), 0);
  EXPECT_EQ(gd::FrontEndState, gm::kFrontEndMainMenu);
  EXPECT_EQ(NetSessionActive(), 0);
  EXPECT_EQ(gn::HostLobby().sessionOpen, 0);
  EXPECT_EQ(gn::HostLobby().settings.hostNation, -1);
  EXPECT_EQ(gn::HostLobby().settings.maxPlayers, 2);
  for (int n = 0; n < gd::kNationCount; ++n) EXPECT_EQ(gd::NationTable[n].playerControl, 0) << n;
  EXPECT_TRUE(started_.empty());
}

TEST_F(HostLobby, FlagsShowTakenAndFreeNations) {
  OpenHost(0);
  Machine* a = JoinClient("A");
  Say(a, "4*");
  HostPass();
  Frame();
  for (int n = 0; n < 5; ++n) {
    const int32_t flag = gd::NationTable[n].flagImage;
    ASSERT_EQ(SpriteExists(flag), 1) << n;
    EXPECT_EQ(SpriteAlpha(flag), (n == 0 || n == 4) ? gn::kFlagTaken : gn::kFlagFree) << n;
  }
}

}  // namespace
}  // namespace lobbytest
