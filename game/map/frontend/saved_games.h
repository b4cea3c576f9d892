#pragma once
// The saved-game list: what each numbered savegame holds, kept beside the
// savegames in "saves\games\SavedGames.info" (50 rows of nine little-endian
// int32, no header). Row 0 is the last game (the temporary savegame), rows
// 1-48 the numbered saves, row 49 the network games' reserve.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace game::map {

constexpr int kSavedGameRows = 50;
constexpr int kSavedGameFields = 9;
constexpr int kSavedGamesFileSize = kSavedGameRows * kSavedGameFields * 4;
constexpr const char* kSavedGamesFile = "saves\\games\\SavedGames.info";

// One row. A row is used exactly when its scenario lies in 0-2.
struct SavedGameSlot {
  int32_t scenario;     // ScenarioIndex, -1 empty
  int32_t players;      // human players
  int32_t kind;         // 1 single player, 2 network, 3 e-mail, 4 battle
  int32_t month;        // TurnMonth at saving
  int32_t year;         // TurnYear at saving
  int32_t nation;       // LocalNation at saving
  int32_t gameId;       // the network game's id, 0 outside one
  int32_t saveCounter;  // the game's save counter after this save
  int32_t phase;        // PhaseCode at saving
};
static_assert(sizeof(SavedGameSlot) == kSavedGameFields * 4);

enum SavedGameKind : int32_t { kKindSinglePlayer = 1, kKindNetwork = 2, kKindMail = 3, kKindBattle = 4 };

extern SavedGameSlot SavedGamesIndex[kSavedGameRows];

inline bool SlotUsed(const SavedGameSlot& row) { return row.scenario >= 0 && row.scenario <= 2; }

// What the list and its screens reach of the savegame files, the computer
// player, the network and the HUD. Missing members do what happens without
// them: the savegame, its order and learning files and the player ids go
// through game/data, nothing is sent, no review.
struct SavedGameHooks {
  // The network's player slot table (10 rows): the player id of a row, and
  // its change. Missing: the table of game/data.
  std::function<int32_t(int32_t slot)> playerId;
  std::function<void(int32_t slot, int32_t id)> setPlayerId;
  // Savegame writer and loader. loadGame: false when the savegame was refused.
  std::function<bool(int32_t number, int32_t temporary)> writeSaveGame;
  std::function<bool(int32_t number)> loadGame;
  std::function<bool(int32_t nation)> writeOrderFile;
  std::function<bool(int32_t nation)> readOrderFile;
  std::function<bool(int32_t scenario, int32_t nation, int32_t weightSet)> writeLearningFiles;
  // The computer player's review of a nation's weight set (mode 1 success).
  std::function<void(int32_t nation, int32_t mode)> reviewWeightSet;
  // Network: guaranteed delivery on and the sending run marked (true) or
  // the mark cleared (false); one network tick; a control record of `type`
  // with sub-values 1 and 2 to all; the finished-upload record (type 1,
  // byte 100) to all.
  std::function<void(bool on)> markSendingRun;
  std::function<void()> netTick;
  std::function<void(int32_t type, int32_t value1, int32_t value2)> sendControlRecord;
  std::function<void()> sendUploadFinished;
  // Ends a network game on this machine and resets the map scene.
  std::function<void()> leaveGameToMenu;
  // The HUD's text style back after the save screen.
  std::function<void()> resetTextStyle;
  // The map's sprites back after the save screen, each as the map shows it,
  // from the pass that draws the map again (missing: every sprite shown now).
  std::function<void()> showMapSprites;
  // The strategic map stops taking input (the end of a game).
  std::function<void()> stopMapInput;
  // One rendered frame (the engine's sync when missing).
  std::function<void()> renderFrame;
};
void SetSavedGameHooks(SavedGameHooks hooks);
SavedGameHooks& SavedGameServices();

// Fills the list from the file; a short file gives -1 behind its end, bytes
// after 1800 are ignored; a missing file gives an empty list and is created.
void ReadSavedGamesIndex();
// The list from a file's bytes (what ReadSavedGamesIndex reads).
void ParseSavedGamesIndex(const std::vector<uint8_t>& bytes);
// The list as the file's 1800 bytes.
std::vector<uint8_t> SavedGamesIndexBytes();
// Replaces the file with the list; the old file stays whole when the write
// fails (false, reported).
bool WriteSavedGamesIndex();
// Fills `row` (0-49, else nothing) from the running game; players of 0 or
// less are counted (the network's player slots in a network game, else the
// majors that a human plays). The save counter goes up by one (it stops at
// the largest int32) and is stored in the row.
void FillSavedGameSlot(int32_t row, int32_t players);
// The humans at the majors: player slots with an id above 0 in a network
// game, else majors whose player control is above 0.
int32_t CountHumanPlayers();
// This machine's save of the network game the host offers: the row of the
// highest phase (the higher row among equal phases) of kind 2 and the same
// game, of a nation 0-9 other than the host's. Each candidate becomes the
// local nation. ChosenSaveSlot and MatchedSaveSlot take the row; -1 none.
int32_t FindMatchingSavedGame(int32_t scenario, int32_t players, int32_t hostNation, int32_t month, int32_t year,
                              int32_t gameId, int32_t saveCounter);
// MatchedSaveSlot of the game flow.
void SetMatchedSaveSlot(int32_t row);
// The row SaveGameForPeer writes for save counter c (the list as it is).
int32_t PeerSaveTarget(int32_t c, int32_t players);
// Saves the running network game here because another player saved it.
// false when the savegame could not be written (the list then unchanged).
bool SaveGameForPeer(int32_t saveCounter);
// Fills row `row`, writes its savegame, the order files of the playing
// majors and the learning files of the offered computer nations, then the
// list. On a failure the row and the counter are restored and false returned.
bool SaveGameToSlot(int32_t row);
// Deletes savegame `row` and empties fields 0-7 of its row; writes the list.
bool DeleteSavedGame(int32_t row);
// "saves\games\gameVLT<n>.sav".
std::string SavedGameFile(int32_t row);

}  // namespace game::map
