/*
 * Gives each test an empty saved-game list, fixed game values and no hooks, and removes what a
 * test installed afterwards. Tests build rows and raw list files with the static helpers, then may
 * install hooks that write each call as a line of text into calls_. Those hooks take their answers
 * from the fixture's members, so a test steers the code through these and checks the order of its
 * calls by comparing strings. The recording hooks must be installed after SetUp, which clears
 * them.
 */
#include "tests/game/map/saves/saves_fixture.h"

#include <cstring>

#include "game/data/calendar.h"
#include "game/data/globals.h"
#include "game/data/running_game.h"
#include "game/data/tables.h"
#include "game/map/frontend/frontend.h"
#include "game/map/frontend/load_save_screen.h"
#include "platform/fs.h"

namespace savestest {

namespace gd = game::data;
using game::map::SavedGameSlot;

void SavesFixture::SetUp() {
  FrontEndFixture::SetUp();
  // The list lives both in a file and in memory, and both are reset, or rows from an earlier test
  // could come back with the next read.
  platform::fs::DeleteFile(game::map::kSavedGamesFile);
  for (SavedGameSlot& row : game::map::SavedGamesIndex) row = Empty();
  gd::NetworkGame = 0;
  gd::NetworkHost = 0;
  gd::SinglePlayerGame = 1;
  gd::MailGame = 0;
  gd::BattleGame = 0;
  gd::ScenarioIndex = 0;
  gd::TurnMonth = 5;
  gd::TurnYear = 1941;
  gd::LocalNation = 1;
  gd::GameId = 0;
  gd::SaveCounter = 0;
  gd::PhaseCode = 3;
  gd::ChosenSaveSlot = -1;
  gd::FrontEndReturnState = 2;
  gd::VictoryResult = 0;
  // With -1 everywhere, only the nations a test sets itself count as players.
  for (gd::NationRecord& n : gd::NationTable) n.playerControl = -1;
  game::map::SavedGameListState() = game::map::SavedGameListScreen{};
  game::map::SetSavedGameHooks({});
}

void SavesFixture::TearDown() {
  // The recording hooks hold a pointer to this fixture, so they must be gone before the test
  // object is destroyed.
  game::map::SetSavedGameHooks({});
  game::map::SetFrontEndHooks({});
  // Repeated here because a failed ASSERT leaves a test before it reaches its own reset, and the
  // next test's writes would then fail.
  platform::fs::InjectReplaceWriteFailure(0);
  FrontEndFixture::TearDown();
}

SavedGameSlot SavesFixture::Row(int32_t scenario, int32_t players, int32_t kind, int32_t month, int32_t year,
                                int32_t nation, int32_t gameId, int32_t counter, int32_t phase) {
  // Filled by position, so the arguments must keep the order of the slot's fields, which is also
  // their order in the file.
  return SavedGameSlot{scenario, players, kind, month, year, nation, gameId, counter, phase};
}

SavedGameSlot SavesFixture::Empty() { return SavedGameSlot{-1, -1, -1, -1, -1, -1, -1, -1, -1}; }

std::vector<uint8_t> SavesFixture::ListFile() {
  std::vector<uint8_t> bytes;
  // Clearing on failure keeps a partly filled buffer from passing as the file's contents.
  if (!platform::fs::ReadWholeFile(game::map::kSavedGamesFile, bytes)) bytes.clear();
  return bytes;
}

void SavesFixture::WriteListFile(const std::vector<uint8_t>& bytes) {
  platform::fs::ReplaceWriteBytes(game::map::kSavedGamesFile, bytes);
}

void SavesFixture::InstallRecordingHooks() {
  game::map::SavedGameHooks hooks;
  hooks.playerId = [this](int32_t slot) { return slot >= 0 && slot < 10 ? playerIds_[slot] : 0; };
  // A slot outside 0 to 9 is still recorded but not stored, so a test can see the stray call
  // without the array being overrun.
  hooks.setPlayerId = [this](int32_t slot, int32_t id) {
    calls_.push_back("player " + std::to_string(slot) + " " + std::to_string(id));
    if (slot >= 0 && slot < 10) playerIds_[slot] = id;
  };
  // The result is read when the hook is called, not when it is installed, so a test may set
  // saveResult_ afterwards.
  hooks.writeSaveGame = [this](int32_t n, int32_t temporary) {
    calls_.push_back("save " + std::to_string(n) + " " + std::to_string(temporary));
    return saveResult_;
  };
  hooks.loadGame = [this](int32_t n) {
    calls_.push_back("load " + std::to_string(n));
    return loadResult_;
  };
  hooks.writeOrderFile = [this](int32_t n) {
    calls_.push_back("order " + std::to_string(n));
    return true;
  };
  hooks.readOrderFile = [this](int32_t n) {
    calls_.push_back("read order " + std::to_string(n));
    return true;
  };
  hooks.writeLearningFiles = [this](int32_t s, int32_t n, int32_t set) {
    calls_.push_back("learn " + std::to_string(s) + " " + std::to_string(n) + " " + std::to_string(set));
    return true;
  };
  hooks.reviewWeightSet = [this](int32_t n, int32_t mode) {
    calls_.push_back("review " + std::to_string(n) + " " + std::to_string(mode));
  };
  hooks.markSendingRun = [this](bool on) { calls_.push_back(on ? "run on" : "run off"); };
  hooks.netTick = [this] { calls_.push_back("tick"); };
  hooks.sendControlRecord = [this](int32_t type, int32_t a, int32_t b) {
    calls_.push_back("record " + std::to_string(type) + " " + std::to_string(a) + " " + std::to_string(b));
  };
  hooks.sendUploadFinished = [this] { calls_.push_back("uploaded"); };
  hooks.leaveGameToMenu = [this] { calls_.push_back("leave game"); };
  hooks.resetTextStyle = [this] { calls_.push_back("text style"); };
  hooks.stopMapInput = [this] { calls_.push_back("map input off"); };
  hooks.renderFrame = [this] { calls_.push_back("frame"); };
  game::map::SetSavedGameHooks(hooks);
}

}  // namespace savestest
