// The player slots as the month end and the order entry use them: the ready
// and finished bytes, the players counted, the nations a network player holds.
#include <gtest/gtest.h>

#include <array>
#include <cstring>

#include "game/data/net_tables.h"

using namespace game::data;

namespace net_tables_test {

using Bytes = std::array<uint8_t, kPlayerSlotCount>;

class PlayerSlots : public ::testing::Test {
 protected:
  void SetUp() override { std::memset(PlayerSlotTable, 0, sizeof PlayerSlotTable); }
  void TearDown() override { std::memset(PlayerSlotTable, 0, sizeof PlayerSlotTable); }
  static Bytes Ready() {
    Bytes b{};
    for (int i = 0; i < kPlayerSlotCount; ++i) b[i] = PlayerSlotTable[i].ready;
    return b;
  }
  static Bytes Finished() {
    Bytes b{};
    for (int i = 0; i < kPlayerSlotCount; ++i) b[i] = PlayerSlotTable[i].finished;
    return b;
  }
};

TEST_F(PlayerSlots, TheReadyAndFinishedBytesOfOneRowOrOfEveryRow) {
  const Bytes none{}, all{1, 1, 1, 1, 1, 1, 1, 1, 1, 1};
  const Bytes allButFour{1, 1, 1, 1, 0, 1, 1, 1, 1, 1}, onlyFour{0, 0, 0, 0, 1, 0, 0, 0, 0, 0};
  struct Case {
    const char* what;
    uint8_t before;  // every ready and finished byte before the call
    int32_t which, nation;
    uint8_t value;
    Bytes ready, finished;
  } cases[] = {
      {"every row ready", 0, 0, -1, 1, all, none},
      {"every row not finished", 1, 1, -1, 0, all, none},
      {"one row finished", 0, 1, 4, 1, none, onlyFour},
      {"one row not ready", 1, 0, 4, 0, allButFour, all},
      {"the last row", 0, 0, 9, 1, {0, 0, 0, 0, 0, 0, 0, 0, 0, 1}, none},
      // Out of range: nothing changes, nothing beyond the table is written.
      {"a byte that is neither", 0, 2, -1, 1, none, none},
      {"a negative byte", 0, -1, 3, 1, none, none},
      {"a row past the table", 0, 0, 10, 1, none, none},
      {"a row below -1", 1, 1, -2, 0, all, all},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    for (PlayerSlotRecord& row : PlayerSlotTable) {
      row.ready = row.finished = c.before;
      row.playerNumber = 7;
      row.orderFileDue = 1;
    }
    SetPlayerSlotByte(c.which, c.nation, c.value);
    EXPECT_EQ(Ready(), c.ready);
    EXPECT_EQ(Finished(), c.finished);
    for (const PlayerSlotRecord& row : PlayerSlotTable) {
      EXPECT_EQ(row.playerNumber, 7) << "the player stays";
      EXPECT_EQ(row.orderFileDue, 1) << "the order-file flag is not one of the two bytes";
    }
  }
}

TEST_F(PlayerSlots, APlayerHoldsARowWhosePlayerIdIsAboveZero) {
  // Player ids as the lobby and a lost player leave them: -1 a freed row,
  // 0 never taken, 1 the host, 2 and up the clients.
  const int32_t ids[kPlayerSlotCount] = {1, 0, -1, 3, 0, 0, 2, -5, 0, 4};
  for (int32_t n = 0; n < kPlayerSlotCount; ++n) PlayerSlotTable[n].playerNumber = ids[n];
  EXPECT_EQ(CountNetworkPlayers(), 4);
  struct Case {
    int32_t nation;
    bool held;
  } cases[] = {{0, true}, {1, false}, {2, false}, {3, true}, {6, true}, {7, false},
               {9, true}, {-1, false}, {10, false}, {1000, false}};
  for (const Case& c : cases) EXPECT_EQ(NetworkPlayerHolds(c.nation), c.held) << c.nation;

  // The ready and finished bytes and the platform id do not make a player.
  std::memset(PlayerSlotTable, 0, sizeof PlayerSlotTable);
  for (PlayerSlotRecord& row : PlayerSlotTable) row.ready = row.finished = 1, row.platformId = 2;
  EXPECT_EQ(CountNetworkPlayers(), 0);
  EXPECT_FALSE(NetworkPlayerHolds(0));
  for (PlayerSlotRecord& row : PlayerSlotTable) row.playerNumber = 2;
  EXPECT_EQ(CountNetworkPlayers(), kPlayerSlotCount);
}

}  // namespace net_tables_test
