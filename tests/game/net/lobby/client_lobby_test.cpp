// The client's lobby with a host on the null network: the request it sends,
// the host's texts it follows (and the texts of anybody else it ignores),
// the lost host, and the starts.
#include <gtest/gtest.h>

#include "engine/commands/bitmap.h"
#include "engine/commands/image.h"

#include "tests/game/net/lobby/lobby_fixture.h"

namespace lobbytest {
namespace {


// Builds the settings text a host sends. `mode` must be padded to six characters ("NEW   " or
// "SAVED "), and `ids` must bring its own leading " * " and hold ten entries, one per nation row,
// where 0 means that no player holds it. With host "Empire 0" the text begins "NEW   Storm 1939 *
// 4 players * server: Empire 0".
std::string State(const char* mode, const char* host, const std::string& ids, int gameId = 23456, int saves = 0) {
  return std::string(mode) + "Storm 1939 * 4 players * server: " + host + " * date: 9 / 1939 * ID: " +
         std::to_string(gameId) + " * saves: " + std::to_string(saves) + ids;
}
const std::string kNoIds = " * 0 * 0 * 0 * 0 * 0 * 0 * 0 * 0 * 0 * 0";

// A Machine plays the host: HostSays sends its texts and FrameAfter lets the client take them in.
// Requests empties what the host has received, so a bare call also serves to discard older
// requests before a check.
class ClientLobbyTest : public LobbyFixture {
 protected:
  // What the host machine received from this client since the last call.
  static std::vector<Text> Requests(Machine* host) { return Texts(host); }
};

TEST_F(ClientLobbyTest, JoinFindsTheHostAndAClientWithoutNationSendsNothing) {
  Machine* host = OpenClient();
  EXPECT_EQ(gd::NetSyncState.hostPlayer, en::NetPlayerIndex(1));
  EXPECT_EQ(gn::ClientLobby().clients, 2);
  // Four half-second periods pass, in each of which a client with a chosen nation would have sent
  // its request.
  for (int i = 0; i < 4; ++i) FrameAfter(500);
  EXPECT_TRUE(Requests(host).empty());
}

TEST_F(ClientLobbyTest, ChosenNationIsAskedForEveryHalfSecond) {
  Machine* host = OpenClient();
  HostSays(host, State("NEW   ", "Empire 0", " * 1 * 0 * 0 * 0 * 0 * 0 * 0 * 0 * 0 * 0"));
  FrameAfter(500);
  ClickClientNation(3);
  EXPECT_EQ(gn::ClientLobby().chosenNation, 3);
  EXPECT_EQ(gd::PlayerNation, 3);
  // Discards what the click may already have sent, so that the check below counts just the next
  // 500 ms.
  Requests(host);
  FrameAfter(500);
  auto got = Requests(host);
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0].text, "3*");
  EXPECT_EQ(got[0].addressee, 1u);
  FrameAfter(200);
  EXPECT_TRUE(Requests(host).empty());
}

TEST_F(ClientLobbyTest, HostStateSetsTheSettingsAndTheOtherPlayers) {
  Machine* host = OpenClient();
  // The position in the id list is the nation row: the 7 is the third entry and must land in row
  // 2.
  HostSays(host, State("NEW   ", "NONE", " * 0 * 0 * 7 * 0 * 0 * 0 * 0 * 0 * 0 * 0"));
  FrameAfter(500);
  const gn::ClientLobbyState& c = gn::ClientLobby();
  EXPECT_EQ(c.settings.mode, 2);
  EXPECT_EQ(c.settings.hostNation, 0);  // "NONE"
  EXPECT_EQ(c.settings.maxPlayers, 4);
  EXPECT_EQ(c.settings.gameId, 23456);
  EXPECT_EQ(gd::PlayerSlotTable[2].platformId, 7);
  EXPECT_EQ(gd::PlayerSlotTable[2].playerNumber, 2);
  EXPECT_EQ(gd::NationTable[2].playerControl, 2);
  EXPECT_EQ(c.gameName.substr(0, 6), "NEW   ");
}

TEST_F(ClientLobbyTest, StateNotStartingWithSavedOrNewIsIgnored) {
  Machine* host = OpenClient();
  // Sets a known state first: host nation 1 and id 1 in row 1. The refused texts below differ from
  // it in host, scenario and ids, so a text taken even in part would show.
  HostSays(host, State("NEW   ", "Empire 1", " * 0 * 1 * 0 * 0 * 0 * 0 * 0 * 0 * 0 * 0"));
  FrameAfter(500);
  // The check is exact: another word, lower case, a leading space and "SAVE" without its D all
  // fail, though the rest of the text is well formed.
  for (const char* mode : {"OLD   ", "new   ", " NEW  ", "SAVE  "}) {
    SCOPED_TRACE(mode);
    HostSays(host, std::string(mode) + "Turn 1942 * 5 players * server: Empire 3 * date: 1 / 1942 * ID: 11111 * saves: 0" +
                       " * 0 * 0 * 0 * 9 * 0 * 0 * 0 * 0 * 0 * 0");
    FrameAfter(500);
    EXPECT_EQ(gn::ClientLobby().settings.hostNation, 1);
    EXPECT_EQ(gn::ClientLobby().settings.scenario, 0);
    EXPECT_EQ(gd::PlayerSlotTable[3].platformId, 0);
    EXPECT_EQ(gd::PlayerSlotTable[1].platformId, 1);
  }
}

TEST_F(ClientLobbyTest, TextsFromAnotherSenderThanTheHostAreIgnored) {
  Machine* host = OpenClient();
  HostSays(host, State("NEW   ", "Empire 0", " * 1 * 0 * 0 * 0 * 0 * 0 * 0 * 0 * 0 * 0"));
  FrameAfter(500);
  // With a nation chosen but not yet accepted, each forged text would have an effect if it were
  // taken: the start would leave the lobby, OKAY would set accepted and the state would change the
  // host nation to 3.
  ClickClientNation(2);
  // Another client (id 5, relayed by the host) forges the host's texts.
  for (const std::string& forged : {std::string(gn::kGameStartingText), std::string("OKAY"),
                                    State("NEW   ", "Empire 3", " * 0 * 0 * 0 * 0 * 0 * 0 * 0 * 0 * 0 * 0")}) {
    SCOPED_TRACE(forged);
    HostSays(host, forged, 5);
    FrameAfter(500);
    EXPECT_EQ(gn::ClientLobby().startReceived, 0);
    EXPECT_EQ(gn::ClientLobby().accepted, 0);
    EXPECT_EQ(gn::ClientLobby().settings.hostNation, 0);
    EXPECT_EQ(gd::FrontEndState, gm::kFrontEndClientLobby);
  }
  EXPECT_TRUE(started_.empty());
}

TEST_F(ClientLobbyTest, OkayAcceptsAndCancelRestoresThePreviousChoice) {
  Machine* host = OpenClient();
  HostSays(host, State("NEW   ", "Empire 0", " * 1 * 0 * 0 * 0 * 0 * 0 * 0 * 0 * 0 * 0"));
  FrameAfter(500);
  ClickClientNation(1);
  HostSays(host, "OKAY");
  FrameAfter(500);
  EXPECT_EQ(gn::ClientLobby().accepted, 1);
  // A new choice after an accepted one keeps the old nation in previousNation and frees its mark
  // until the host answers. CANCEL then goes back from 3 to 1, and previousNation returns to -1,
  // meaning none.
  ClickClientNation(3);
  EXPECT_EQ(gn::ClientLobby().accepted, 0);
  EXPECT_EQ(gn::ClientLobby().previousNation, 1);
  EXPECT_EQ(gd::NationTable[1].playerControl, 0);
  HostSays(host, "CANCEL");
  FrameAfter(500);
  EXPECT_EQ(gn::ClientLobby().chosenNation, 1);
  EXPECT_EQ(gd::PlayerNation, 1);
  EXPECT_EQ(gd::NationTable[1].playerControl, 1);
  EXPECT_EQ(gd::NationTable[3].playerControl, 0);
  EXPECT_EQ(gn::ClientLobby().previousNation, -1);
}

TEST_F(ClientLobbyTest, StartBeforeOkayWithoutEarlierChoiceGoesBackToTheMenu) {
  Machine* host = OpenClient();
  HostSays(host, State("NEW   ", "Empire 0", " * 1 * 0 * 0 * 0 * 0 * 0 * 0 * 0 * 0 * 0"));
  FrameAfter(500);
  ClickClientNation(2);
  // The nation was never confirmed and there is no earlier one to fall back on, so the client
  // cannot play: it leaves the session and no game starts.
  HostSays(host, gn::kGameStartingText);
  FrameAfter(500);
  EXPECT_EQ(gd::FrontEndState, gm::kFrontEndMainMenu);
  EXPECT_EQ(NetSessionActive(), 0);
  EXPECT_TRUE(started_.empty());
  EXPECT_EQ(gd::NetworkGame, 0);
}

TEST_F(ClientLobbyTest, StartAfterOkayStartsTheNewGameAsClient) {
  Machine* host = OpenClient();
  HostSays(host, State("NEW   ", "Empire 0", " * 1 * 0 * 0 * 0 * 0 * 0 * 0 * 0 * 0 * 0"));
  FrameAfter(500);
  ClickClientNation(4);
  HostSays(host, "OKAY");
  // The host's list now shows this client's own id as the fifth entry, row 4, next to the host's 1
  // in row 0. OKAY and this state are both sent before the one frame that follows.
  HostSays(host, State("NEW   ", "Empire 0", " * 1 * 0 * 0 * 0 * " + std::to_string(OwnId()) +
                                                  " * 0 * 0 * 0 * 0 * 0"));
  FrameAfter(500);
  HostSays(host, gn::kGameStartingText);
  FrameAfter(500);
  ASSERT_EQ(started_, std::vector<int32_t>{0});
  EXPECT_EQ(gd::FrontEndState, gm::kFrontEndNone);
  EXPECT_EQ(gd::NetworkGame, 1);
  EXPECT_EQ(gd::NetworkHost, 0);
  EXPECT_EQ(gd::LobbyFlag, 1);
  EXPECT_EQ(gd::LobbyValue, 10);
  // The game id comes from the host's text, so both machines hold the same one.
  EXPECT_EQ(gd::GameId, 23456);
  EXPECT_EQ(gd::LocalNation, 4);
  EXPECT_EQ(gd::PlayerNation, 4);
  EXPECT_EQ(gd::NationTable[4].playerControl, 1);
  // The host's row: another player's nation, marked 1 in the game as on
  // every machine (the lobby's mark 2 is this machine's own).
  EXPECT_EQ(gd::NationTable[0].playerControl, 1);
  EXPECT_EQ(gd::NationTable[1].playerControl, 0);
  EXPECT_EQ(gd::NetSyncState.battlePreparing, 1);
}

TEST_F(ClientLobbyTest, ComputerOnlyStartHandsTheOfferedNationsToTheComputer) {
  Machine* host = OpenClient();
  HostSays(host, State("NEW   ", "Empire 0", " * 1 * 0 * 0 * 0 * 0 * 0 * 0 * 0 * 0 * 0"));
  FrameAfter(500);
  ClickClientNation(3);
  HostSays(host, "OKAY");
  HostSays(host, gn::kComputerGameStartingText);
  FrameAfter(500);
  ASSERT_EQ(started_.size(), 1u);
  EXPECT_EQ(gd::ComputerOnlyGame, 1);
  // Of the offered nations 0 to 4, just the one this client had chosen ends with player control 0.
  for (int n = 0; n < 5; ++n) EXPECT_EQ(gd::NationTable[n].playerControl, n == 3 ? 0 : 1) << n;
}

TEST_F(ClientLobbyTest, SilentHostLosesTheConnection) {
  Machine* host = OpenClient();
  HostSays(host, State("NEW   ", "Empire 0", " * 1 * 0 * 0 * 0 * 0 * 0 * 0 * 0 * 0 * 0"));
  FrameAfter(500);
  ClickClientNation(2);
  // Eighteen frames of 500 ms make 9 s of silence, which the lobby must still bear; the six after
  // them bring it to 12 s, by which time the connection must be given up.
  for (int i = 0; i < 18; ++i) FrameAfter(500);
  EXPECT_EQ(gd::FrontEndState, gm::kFrontEndClientLobby);
  EXPECT_TRUE(boxes_.empty());
  for (int i = 0; i < 6; ++i) FrameAfter(500);
  ASSERT_EQ(boxes_.size(), 1u);
  EXPECT_EQ(boxes_[0], "NETWORK GAME LOST !!!");
  EXPECT_EQ(gd::FrontEndState, gm::kFrontEndMainMenu);
  EXPECT_EQ(NetSessionActive(), 0);
  EXPECT_EQ(gd::NationTable[2].playerControl, 0);
  // Other waits may be recorded too, so the box's wait is searched for and not compared by
  // position.
  EXPECT_NE(std::find(waits_.begin(), waits_.end(), gn::kLostBoxWait), waits_.end());
}

TEST_F(ClientLobbyTest, SavedGameNeedsTheSameSaveHere) {
  Machine* host = OpenClient();
  // This machine holds save 7 of the game (nation 3), not of another one.
  gm::SavedGamesIndex[7] = gm::SavedGameSlot{0, 4, gm::kKindNetwork, 9, 1939, 3, 23456, 5, 12};
  ASSERT_TRUE(gm::WriteSavedGamesIndex());
  // Game id 23456 and save counter 5 match slot 7, so the client accepts without an OKAY and takes
  // its nation, 3, from the save instead of from a click.
  HostSays(host, State("SAVED ", "Empire 0", " * 1 * 0 * 0 * 0 * 0 * 0 * 0 * 0 * 0 * 0", 23456, 5));
  FrameAfter(500);
  EXPECT_EQ(gn::ClientLobby().accepted, 1);
  EXPECT_EQ(gn::ClientLobby().savedSlot, 7);
  EXPECT_EQ(gd::ChosenSaveSlot, 7);
  EXPECT_EQ(gn::ClientLobby().chosenNation, 3);
  loaded_phase_ = 14;
  HostSays(host, gn::kGameStartingText);
  FrameAfter(500);
  ASSERT_EQ(loaded_, std::vector<int32_t>{7});
  EXPECT_EQ(gd::PhaseCode, 13);
  EXPECT_EQ(gd::FrontEndState, gm::kFrontEndNone);
  EXPECT_EQ(gd::NetworkHost, 0);
}

TEST_F(ClientLobbyTest, SavedGameNotHeldHereShowsTheLostBox) {
  gd::Language = 1;
  Machine* host = OpenClient();
  // No save here has game id 31313, so a single frame is enough to end the lobby, without a click
  // or a start from the host.
  HostSays(host, State("SAVED ", "Empire 0", " * 1 * 0 * 0 * 0 * 0 * 0 * 0 * 0 * 0 * 0", 31313, 2));
  FrameAfter(500);
  ASSERT_EQ(boxes_.size(), 1u);
  EXPECT_EQ(boxes_[0], "NETZWERK-SPIEL VERLOREN !!!");
  EXPECT_EQ(gd::FrontEndState, gm::kFrontEndMainMenu);
  EXPECT_TRUE(loaded_.empty());
}

TEST_F(ClientLobbyTest, CancelGoesBackToTheMenu) {
  Machine* host = OpenClient();
  (void)host;
  // A nation is chosen first so that the last loop can show that cancelling also clears this
  // client's own mark.
  ClickClientNation(1);
  // The background is one picture while the lobby is open, and goes with it.
  EXPECT_EQ(ImageExists(gm::kScreenBackgroundImage), 1);
  Click(HostColumn(5), ClientRow(18) + 5);
  EXPECT_EQ(ImageExists(gm::kScreenBackgroundImage), 0);
  EXPECT_EQ(BitmapExists(gm::kMenuBackgroundBitmap), 0);
  EXPECT_EQ(gd::FrontEndState, gm::kFrontEndMainMenu);
  EXPECT_EQ(NetSessionActive(), 0);
  for (int n = 0; n < gd::kMajorCount; ++n) EXPECT_EQ(gd::NationTable[n].playerControl, 0) << n;
}

TEST_F(ClientLobbyTest, CountSessionsFindsTheHost) {
  // The client lobby is not opened here: the search must find the host without a joined session.
  StartHostMachine();
  EXPECT_EQ(gn::CountSessions(), 1);
}

}  // namespace
}  // namespace lobbytest
