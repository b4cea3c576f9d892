#pragma once
// The front-end fixture with a clean saved-game list, neutral game values
// and hooks that record what the list and its screens hand over.
#include <cstdint>
#include <string>
#include <vector>

#include "game/map/frontend/saved_games.h"
#include "tests/game/map/frontend/frontend_fixture.h"

namespace savestest {

class SavesFixture : public frontendtest::FrontEndFixture {
 protected:
  void SetUp() override;
  void TearDown() override;

  // A used row of a network game.
  static game::map::SavedGameSlot Row(int32_t scenario, int32_t players, int32_t kind, int32_t month, int32_t year,
                                      int32_t nation, int32_t gameId, int32_t counter, int32_t phase);
  static game::map::SavedGameSlot Empty();
  // The list file's bytes; empty when missing.
  static std::vector<uint8_t> ListFile();
  static void WriteListFile(const std::vector<uint8_t>& bytes);

  // Hooks that record into calls_ ("save 3", "order 1", "learn 0 4 7", "load 0", ...).
  void InstallRecordingHooks();
  std::vector<std::string> calls_;
  bool loadResult_ = true;
  bool saveResult_ = true;
  int32_t playerIds_[10] = {};
};

}  // namespace savestest
