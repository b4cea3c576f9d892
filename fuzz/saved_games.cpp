// The saved-game list on arbitrary bytes: read it, draw every page of both
// screens with the delete question, find the matching network save and pick
// the peer save's row. Nothing may index outside the tables, and a match
// makes only a major nation this machine's.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "app/modules.h"
#include "engine/core/core.h"
#include "game/data/globals.h"
#include "game/data/running_game.h"
#include "game/data/tables.h"
#include "game/map/frontend/load_save_screen.h"
#include "game/map/frontend/saved_games.h"
#include "platform/data_error.h"
#include "platform/device.h"
#include "platform/fs.h"
#include "platform/services.h"
#include "platform/window.h"

namespace {

platform::FakeClock fuzzClock{1000};

bool Start() {
  platform::SetDataErrorCapture([](const platform::DataError&) {});
  platform::SetBackend(platform::Backend::Null);
  fuzzClock.SetStepPerRead(250);  // the peer save's wait ends at once
  platform::SetClock(&fuzzClock);
  engine::core::ModuleLinkTable links;
  app::FillModuleLinkTable(links);
  if (!engine::core::StartEngine(links)) return false;
  platform::fs::SetWorkingFolder("files");
  std::strcpy(game::data::DataFolder, "Valtoria\\");
  game::map::SavedGameHooks hooks;
  hooks.writeSaveGame = [](int32_t, int32_t) { return true; };
  hooks.playerId = [](int32_t slot) { return slot % 3 == 0 ? 1 : 0; };
  hooks.renderFrame = [] {};
  game::map::SetSavedGameHooks(hooks);
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool started = Start();
  if (!started) return 0;
  namespace gm = game::map;
  namespace gd = game::data;
  const std::vector<uint8_t> bytes(data, data + size);
  if (!platform::fs::ReplaceWriteBytes(gm::kSavedGamesFile, bytes)) return 0;
  gm::ReadSavedGamesIndex();
  std::vector<uint8_t> expected = bytes;
  expected.resize(gm::kSavedGamesFileSize, 0xFF);
  if (size >= static_cast<size_t>(gm::kSavedGamesFileSize) && gm::SavedGamesIndexBytes() != expected) __builtin_trap();

  for (int32_t saveFlag : {0, 1}) {
    gm::SavedGameListScreen& screen = gm::SavedGameListState();
    // Every page of the load screen; the save screen's first and last.
    for (int32_t page = 0; page < 5; page += saveFlag == 1 ? 4 : 1) {
      screen.page = page;
      screen.selectedRow = page * 10 + 3;
      screen.deletePending = static_cast<uint8_t>(page & 1);
      gd::Language = page & 1;
      gm::DrawSavedGameList(saveFlag);
    }
  }

  const gm::SavedGameSlot offer = gm::SavedGamesIndex[0];
  gd::LocalNation = 0;
  for (gd::NationRecord& n : gd::NationTable) n.playerControl = 0;
  const int32_t row = gm::FindMatchingSavedGame(offer.scenario, offer.players, offer.nation, offer.month, offer.year,
                                                offer.gameId, offer.saveCounter);
  if (row < -1 || row >= gm::kSavedGameRows || gd::ChosenSaveSlot != row) __builtin_trap();
  if (gd::LocalNation < 0 || gd::LocalNation >= gd::kMajorCount) __builtin_trap();
  for (int32_t n = gd::kMajorCount; n < gd::kNationCount; ++n)
    if (gd::NationTable[n].playerControl != 0) __builtin_trap();

  gd::ScenarioIndex = offer.scenario;
  gd::TurnMonth = offer.month;
  gd::TurnYear = offer.year;
  gd::GameId = offer.gameId;
  gd::PhaseCode = offer.phase;
  const int32_t target = gm::PeerSaveTarget(offer.saveCounter, 4);
  if (target < 1 || target >= gm::kSavedGameRows) __builtin_trap();
  gm::SaveGameForPeer(offer.saveCounter);
  return 0;
}
