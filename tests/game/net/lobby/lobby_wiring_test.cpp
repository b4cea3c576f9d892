// The program wires the main menu's multiplayer entries to the lobbies and
// the lobbies' starts to the game flow's start of a scenario.
#include <gtest/gtest.h>

#include "app/game_wiring.h"
#include "tests/game/net/lobby/lobby_fixture.h"

namespace lobbytest {
namespace {

using LobbyWiring = LobbyFixture;

TEST_F(LobbyWiring, MainMenuEntriesReachTheLobbies) {
  app::WireGame();
  EXPECT_TRUE(static_cast<bool>(gn::LobbyHooksRecord().startGame));
  gd::FrontEndState = gm::kFrontEndHostLobby;
  Frame();
  EXPECT_TRUE(gn::HostLobby().firstFrameDone);
  EXPECT_GE(gn::HostLobby().settings.gameId, 10000);
  ClickHostCancel();
  EXPECT_EQ(gd::FrontEndState, gm::kFrontEndMainMenu);
  gd::FrontEndState = gm::kFrontEndClientLobby;
  Frame();  // the first frame: the search comes with the next one
  EXPECT_EQ(gn::ClientLobby().done, 0);
  EXPECT_EQ(gn::ClientLobby().searching, 0);
  app::UnwireGame();
  EXPECT_FALSE(static_cast<bool>(gn::LobbyHooksRecord().startGame));
}

}  // namespace
}  // namespace lobbytest
