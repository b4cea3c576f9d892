// What the players see of the lobbies, against reference pictures
// (tests/reference/lobby_*.png, rewritten with VALTORIA_UPDATE_REFERENCES=1);
// nothing drawn crosses the border of the background's panel.
#include <gtest/gtest.h>

#include <vector>

#include "tests/game/net/lobby/lobby_fixture.h"
#include "tests/support/reference_picture.h"

namespace lobbytest {
namespace {

// Text edges may round differently on another rasteriser: a channel may be
// 8 away, and one pixel in 100 may differ more.
constexpr int kTolerance = 8;
constexpr size_t kOneIn = 100;

using LobbyPictures = LobbyFixture;

void Compare(const std::vector<uint32_t>& pixels, const char* reference) {
  ASSERT_EQ(pixels.size(), 800u * 600u);
  testsupport::CompareWithReference(pixels, 800, 600, reference, kTolerance, kOneIn);
}

TEST_F(LobbyPictures, HostLobbyWithTwoClients) {
  SeedRandom(5);
  OpenHost(0);
  Machine* a = JoinClient("A");
  Machine* b = JoinClient("B");
  Say(a, "2*");
  Say(b, "4*");
  HostPass();
  MoveMouse(5, 595);
  Frame();
  const std::vector<uint32_t> pixels = Screenshot();
  Compare(pixels, "lobby_host_two_clients");
  ExpectPanelBorderWhole(pixels);
}

TEST_F(LobbyPictures, HostLobbyBeforeTheSessionInGerman) {
  gd::Language = 1;
  SeedRandom(5);
  gd::FrontEndState = gm::kFrontEndHostLobby;
  Frame();
  ClickHostNation(3);
  MoveMouse(5, 595);
  Frame();
  const std::vector<uint32_t> pixels = Screenshot();
  Compare(pixels, "lobby_host_german");
  ExpectPanelBorderWhole(pixels);
}

TEST_F(LobbyPictures, ClientLobbyAfterOkay) {
  Machine* host = OpenClient();
  HostSays(host, "NEW   Storm 1939 * 3 players * server: Empire 0 * date: 9 / 1939 * ID: 23456 * saves: 0"
                 " * 1 * 0 * 0 * 0 * 5 * 0 * 0 * 0 * 0 * 0");
  FrameAfter(500);
  ClickClientNation(1);
  HostSays(host, "OKAY");
  FrameAfter(500);
  ASSERT_EQ(gn::ClientLobby().accepted, 1);
  MoveMouse(5, 595);
  Frame();
  const std::vector<uint32_t> pixels = Screenshot();
  Compare(pixels, "lobby_client_after_okay");
  ExpectPanelBorderWhole(pixels);
}

}  // namespace
}  // namespace lobbytest
