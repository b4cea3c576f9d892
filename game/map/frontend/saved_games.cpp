// The saved-game list file and the operations on its rows.
#include "game/map/frontend/saved_games.h"

#include <climits>
#include <cstring>
#include <utility>

#include "engine/commands/core.h"
#include "engine/commands/file.h"
#include "engine/commands/text.h"
#include "game/data/calendar.h"
#include "game/data/globals.h"
#include "game/data/learning.h"
#include "game/data/load_game.h"
#include "game/data/net_tables.h"
#include "game/data/order_files.h"
#include "game/data/running_game.h"
#include "game/data/savegame.h"
#include "game/data/tables.h"
#include "game/map/frontend/screen_kit.h"
#include "platform/data_error.h"
#include "platform/fs.h"

namespace game::map {

namespace gd = game::data;

SavedGameSlot SavedGamesIndex[kSavedGameRows];

namespace {

constexpr int32_t kListFile = 1;

void ClearRow(SavedGameSlot& row) { std::memset(&row, 0xFF, sizeof row); }

int32_t* Fields(SavedGameSlot& row) { return &row.scenario; }
const int32_t* Fields(const SavedGameSlot& row) { return &row.scenario; }

// File 1 carries the list; one left open by someone else is closed first.
void FreeListFile() {
  if (FileOpen(kListFile) == 1) CloseFile(kListFile);
}

bool SameGame(const SavedGameSlot& row, int32_t players) {
  return row.scenario == gd::ScenarioIndex && row.players == players && row.kind == kKindNetwork &&
         row.nation == gd::LocalNation && row.gameId == gd::GameId;
}

int64_t DateOf(int64_t year, int64_t month) { return year * 12 + month; }

// The network's player slot table: the player id of a row and its change.
int32_t PlayerId(int32_t slot) {
  const SavedGameHooks& hooks = SavedGameServices();
  if (hooks.playerId) return hooks.playerId(slot);
  return slot >= 0 && slot < gd::kPlayerSlotCount ? gd::PlayerSlotTable[slot].playerNumber : 0;
}
void SetPlayerId(int32_t slot, int32_t id) {
  const SavedGameHooks& hooks = SavedGameServices();
  if (hooks.setPlayerId) hooks.setPlayerId(slot, id);
  else if (slot >= 0 && slot < gd::kPlayerSlotCount) gd::PlayerSlotTable[slot].playerNumber = id;
}

}  // namespace

SavedGameHooks& SavedGameServices() {
  static SavedGameHooks hooks;
  return hooks;
}

void SetSavedGameHooks(SavedGameHooks hooks) { SavedGameServices() = std::move(hooks); }

std::string SavedGameFile(int32_t row) { return gd::SaveGamePath(row, 0); }

void ParseSavedGamesIndex(const std::vector<uint8_t>& bytes) {
  size_t at = 0;
  for (SavedGameSlot& row : SavedGamesIndex) {
    int32_t* field = Fields(row);
    for (int j = 0; j < kSavedGameFields; ++j) {
      if (at + 4 <= bytes.size()) {
        const uint32_t v = static_cast<uint32_t>(bytes[at]) | static_cast<uint32_t>(bytes[at + 1]) << 8 |
                           static_cast<uint32_t>(bytes[at + 2]) << 16 | static_cast<uint32_t>(bytes[at + 3]) << 24;
        field[j] = static_cast<int32_t>(v);
      } else {
        field[j] = -1;
      }
      at += 4;
    }
  }
}

std::vector<uint8_t> SavedGamesIndexBytes() {
  std::vector<uint8_t> out;
  out.reserve(kSavedGamesFileSize);
  for (const SavedGameSlot& row : SavedGamesIndex) {
    const int32_t* field = Fields(row);
    for (int j = 0; j < kSavedGameFields; ++j) {
      const uint32_t v = static_cast<uint32_t>(field[j]);
      for (int b = 0; b < 4; ++b) out.push_back(static_cast<uint8_t>(v >> (8 * b)));
    }
  }
  return out;
}

void ReadSavedGamesIndex() {
  FreeListFile();
  std::vector<uint8_t> bytes;
  if (platform::fs::Exists(kSavedGamesFile) && platform::fs::ReadWholeFile(kSavedGamesFile, bytes)) {
    ParseSavedGamesIndex(bytes);
    return;
  }
  for (SavedGameSlot& row : SavedGamesIndex) ClearRow(row);
  WriteSavedGamesIndex();
}

bool WriteSavedGamesIndex() {
  FreeListFile();
  // The new list replaces the old file only once it is whole.
  if (platform::fs::ReplaceWriteBytes(kSavedGamesFile, SavedGamesIndexBytes())) return true;
  platform::ReportDataError(kSavedGamesFile, 0, "", "the saved-game list could not be written");
  return false;
}

int32_t CountHumanPlayers() {
  int32_t players = 0;
  for (int32_t n = 0; n < gd::kMajorCount; ++n) {
    if (gd::NetworkGame == 1) {
      if (PlayerId(n) > 0) ++players;
    } else if (gd::NationTable[n].playerControl > 0) {
      ++players;
    }
  }
  return players;
}

void FillSavedGameSlot(int32_t rowNumber, int32_t players) {
  if (rowNumber < 0 || rowNumber >= kSavedGameRows) return;
  SavedGameSlot& row = SavedGamesIndex[rowNumber];
  row.scenario = gd::ScenarioIndex;
  if (players < 1) players = CountHumanPlayers();
  row.players = players;
  if (gd::SinglePlayerGame == 1) row.kind = kKindSinglePlayer;
  if (gd::NetworkGame == 1) row.kind = kKindNetwork;
  if (gd::MailGame == 1) row.kind = kKindMail;
  if (gd::BattleGame == 1) row.kind = kKindBattle;
  row.month = gd::TurnMonth;
  row.year = gd::TurnYear;
  row.nation = gd::LocalNation;
  row.gameId = gd::GameId;
  // The counter may come from the file: it stops at the top.
  if (gd::SaveCounter < INT32_MAX) ++gd::SaveCounter;
  row.saveCounter = gd::SaveCounter;
  row.phase = gd::PhaseCode;
}

int32_t FindMatchingSavedGame(int32_t scenario, int32_t players, int32_t hostNation, int32_t month, int32_t year,
                              int32_t gameId, int32_t saveCounter) {
  ReadSavedGamesIndex();
  int32_t bestRow = -1, bestPhase = -1;
  for (int32_t r = kSavedGameRows - 1; r >= 0; --r) {
    const SavedGameSlot& row = SavedGamesIndex[r];
    // The nation indexes the tables: only a major can be this machine's.
    if (row.nation < 0 || row.nation >= gd::kMajorCount) continue;
    if (row.scenario != scenario || row.players != players || row.month != month || row.year != year ||
        row.gameId != gameId || row.saveCounter != saveCounter || row.kind != kKindNetwork ||
        row.nation == hostNation || row.phase <= bestPhase)
      continue;
    bestRow = r;
    bestPhase = row.phase;
    gd::PlayerNation = row.nation;
    gd::LocalNation = row.nation;
    gd::SharedScratch.words[0] = row.nation;
    SetPlayerId(row.nation, 2);
    gd::NationTable[row.nation].playerControl = 1;
    gd::GameId = gameId;
  }
  gd::ChosenSaveSlot = bestRow;
  SetMatchedSaveSlot(bestRow);
  return bestRow;
}

int32_t PeerSaveTarget(int32_t c, int32_t players) {
  const int64_t wanted = static_cast<int64_t>(c) + 1;
  // The same save asked for again.
  for (int32_t r = 1; r <= 48; ++r) {
    const SavedGameSlot& row = SavedGamesIndex[r];
    if (SameGame(row, players) && row.month == gd::TurnMonth && row.year == gd::TurnYear && row.saveCounter >= wanted)
      return r;
  }
  // The first free numbered row.
  for (int32_t r = 1; r <= 48; ++r) {
    if (!SlotUsed(SavedGamesIndex[r])) return r;
  }
  // An earlier phase of this turn of the same game.
  for (int32_t r = 48; r >= 1; --r) {
    const SavedGameSlot& row = SavedGamesIndex[r];
    if (SameGame(row, players) && row.month == gd::TurnMonth && row.year == gd::TurnYear && row.phase < gd::PhaseCode)
      return r;
  }
  // The reserve, or the oldest save of the same game two months or more before now.
  int32_t target = 49;
  int64_t reference = DateOf(gd::TurnYear, gd::TurnMonth);
  for (int32_t r = 48; r >= 1; --r) {
    const SavedGameSlot& row = SavedGamesIndex[r];
    if (!SameGame(row, players)) continue;
    const int64_t date = DateOf(row.year, row.month);
    if (date <= reference - 2) {
      target = r;
      reference = date;
    }
  }
  return target;
}

namespace {

bool WriteSave(int32_t row) {
  const SavedGameHooks& hooks = SavedGameServices();
  return hooks.writeSaveGame ? hooks.writeSaveGame(row, 0) : gd::WriteSaveGame(row, 0);
}

}  // namespace

bool SaveGameForPeer(int32_t c) {
  using namespace screen;
  const SavedGameHooks& hooks = SavedGameServices();
  SetTextOpaque();
  DrawCenteredText(Width() / 2, Height() / 2,
                   Say("GAME WILL BE SAVED BY A PLAYER - SHORT BREAK !",
                       "SPIELSTAND WIRD DURCH EINEN SPIELER GESPEICHERT - KURZE PAUSE !"));
  if (hooks.renderFrame) hooks.renderFrame();
  else Sync();
  int32_t players = 0;
  for (int32_t n = 0; n < gd::kMajorCount; ++n) {
    if (PlayerId(n) > 0) ++players;
  }
  gd::SaveCounter = c;
  ReadSavedGamesIndex();
  const int32_t target = PeerSaveTarget(c, players);
  const SavedGameSlot kept = SavedGamesIndex[target];
  FillSavedGameSlot(target, players);
  bool ok = WriteSave(target);
  if (ok) {
    ok = WriteSavedGamesIndex();
  } else {
    SavedGamesIndex[target] = kept;
    gd::SaveCounter = c;
  }
  WaitMilliseconds(2000);
  return ok;
}

bool SaveGameToSlot(int32_t rowNumber) {
  if (rowNumber < 0 || rowNumber >= kSavedGameRows) return false;
  const SavedGameHooks& hooks = SavedGameServices();
  const SavedGameSlot kept = SavedGamesIndex[rowNumber];
  const int32_t keptCounter = gd::SaveCounter;
  // The savegame stores the counter, so the row is filled first.
  FillSavedGameSlot(rowNumber, 0);
  bool ok = WriteSave(rowNumber);
  for (int32_t n = 0; ok && n < gd::kMajorCount; ++n) {
    if (gd::NationTable[n].playerControl < 0) continue;
    ok = hooks.writeOrderFile ? hooks.writeOrderFile(n) : gd::WriteOrderFile(n);
  }
  if (ok && (gd::NetworkGame != 1 || gd::NetworkHost == 1)) {
    for (int32_t n = 0; ok && n < gd::kMajorCount; ++n) {
      if (gd::NationTable[n].playerControl != 0) continue;
      if (gd::ScenarioIndex < 0 || gd::ScenarioIndex >= gd::kScenarioCount) break;
      if (gd::PlayableNationTable[gd::ScenarioIndex][n] <= 0) continue;
      const int32_t set = gd::NationAdminTable[n].weightSet;
      if (set < 0 || set > 99) continue;
      ok = hooks.writeLearningFiles ? hooks.writeLearningFiles(gd::ScenarioIndex, n, set)
                                    : gd::WriteLearningFiles(gd::ScenarioIndex, n, set);
    }
  }
  if (ok) ok = WriteSavedGamesIndex();
  if (!ok) {
    SavedGamesIndex[rowNumber] = kept;
    gd::SaveCounter = keptCounter;
  }
  return ok;
}

bool DeleteSavedGame(int32_t rowNumber) {
  if (rowNumber < 0 || rowNumber >= kSavedGameRows) return false;
  const std::string file = SavedGameFile(rowNumber);
  if (FileExists(file.c_str()) == 1) DeleteFile(file.c_str());
  int32_t* field = Fields(SavedGamesIndex[rowNumber]);
  for (int j = 0; j < 8; ++j) field[j] = -1;
  return WriteSavedGamesIndex();
}

}  // namespace game::map
