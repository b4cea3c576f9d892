// What the two lobby screens share.
#include <algorithm>
#include <cstring>
#include <string>

#include "engine/commands/bitmap.h"
#include "engine/commands/core.h"
#include "engine/commands/display.h"
#include "engine/commands/draw2d.h"
#include "engine/commands/image.h"
#include "engine/commands/input.h"
#include "engine/commands/net.h"
#include "engine/commands/sound.h"
#include "engine/commands/sprite.h"
#include "engine/commands/system.h"
#include "engine/commands/text.h"
#include "game/data/globals.h"
#include "game/data/load_game.h"
#include "game/data/running_game.h"
#include "game/data/settings.h"
#include "game/data/tables.h"
#include "game/map/frontend/colour_table.h"
#include "game/map/frontend/menu_graphics.h"
#include "game/map/frontend/sounds.h"
#include "game/net/lobby.h"
#include "game/net/lobby_common.h"
#include "game/net/net_records.h"

namespace game::net {

// Gives the lobby screens their layout, input, waiting and lookup helpers, and writes the globals
// that a network game starts from. Whether the menu background bitmap exists decides the screen's
// state: OpenScreen loads it, and CloseScreen deletes it together with the flags, so FirstFrame
// holds again afterwards. Nation and scenario lookups check their index before reading a table, so
// callers may pass -1. LoadSave and StartScenario go through the one hook record kept here, which
// is created on the first call and lives until the program ends.
LobbyHooks& LobbyHooksRecord() {
  static LobbyHooks hooks;
  return hooks;
}

namespace lobby {

namespace gd = game::data;
namespace gm = game::map;

int32_t Width() { return ScreenWidth(); }
int32_t Height() { return ScreenHeight(); }
// The cast drops the fraction: 0.33 of a width of 1000 gives column 330, and 0.5 of 1023 gives
// 511.
int32_t AtX(float f) { return static_cast<int32_t>(f * static_cast<float>(Width())); }
int32_t AtY(float f) { return static_cast<int32_t>(f * static_cast<float>(Height())); }
const char* Say(const char* english, const char* german) { return gd::Language == 1 ? german : english; }
int32_t Now() { return TimerMilliseconds(); }

bool FirstFrame() { return BitmapExists(gm::kMenuBackgroundBitmap) != 1; }

void OpenScreen(const char* picture) {
  const std::string file = std::string(gd::DataFolder) + picture;
  gm::LoadScreenBackground(file.c_str(), gm::kLoadingBitmap, gm::kMenuBackgroundBitmap);
  SetInk(gm::ColourTable[gm::kColourBlack], gm::ColourTable[gm::kColourSnow]);
  SetTextSize(16);
  SetTextBold();
  SetTextTransparent();
}

void DrawBackground() { gm::DrawBackgroundPicture(); }

void DrawButton(int32_t x, int32_t y, const char* label) { gm::DrawMenuButton(x, y, label); }

bool InButton(int32_t mx, int32_t my, int32_t x, int32_t y) {
  // Both edges count as inside. A button at (400, 300) takes columns 325 to 475 and rows 294 to
  // 322.
  return mx >= x - 75 && mx <= x + 75 && my >= y - 6 && my <= y + 22;
}

// MenuClickTime is only read here. The code that handles the click has to store the new time,
// otherwise a held button counts again on the next frame.
bool ClickReady() { return MouseClick() == 1 && Now() - gd::MenuClickTime > kLobbyClickInterval; }

void PlayClick() {
  if (SoundExists(gm::kSoundClick) == 1) PlaySound(gm::kSoundClick);
}

void PlayRefused() {
  // A refusal sound still playing is left to finish, so repeated refused clicks don't restart it.
  if (SoundExists(gm::kSoundRefused) == 1 && SoundPlaying(gm::kSoundRefused) != 1) PlaySound(gm::kSoundRefused);
}

void RenderFrame() {
  // Hooks() is the record of the network reader and writer, separate from LobbyHooksRecord. With
  // no hook set, a plain Sync shows the frame.
  if (Hooks().renderFrame) {
    Hooks().renderFrame();
  } else {
    Sync();
  }
}

void Wait(int32_t ms) { NetWait(ms); }

bool Offered(int32_t scenario, int32_t nation) {
  // The range checks come first because && stops at the first false one, which keeps the table
  // read inside its bounds.
  return scenario >= 0 && scenario < gd::kScenarioCount && nation >= 0 && nation < gd::kMajorCount &&
         gd::PlayableNationTable[scenario][nation] > 0;
}

int32_t OfferedCount(int32_t scenario) {
  int32_t count = 0;
  for (int32_t n = 0; n < gd::kMajorCount; ++n) count += Offered(scenario, n) ? 1 : 0;
  return count;
}

namespace {
template <size_t N>
std::string Field(const char (&text)[N]) {
  // The length is capped at N, so a table text that fills its array without a closing zero is
  // still read correctly.
  return std::string(text, strnlen(text, N));
}
}  // namespace

std::string NationName(int32_t nation) {
  if (nation < 0 || nation >= gd::kNationCount) return "";
  return gd::Language == 1 ? Field(gd::NationTable[nation].empireName) : Field(gd::NationTable[nation].empireNameEngl);
}

std::string EnglishNationName(int32_t nation) {
  if (nation < 0 || nation >= gd::kNationCount) return "";
  return Field(gd::NationTable[nation].empireNameEngl);
}

std::string ScenarioName(int32_t scenario) {
  if (scenario < 0 || scenario >= gd::kScenarioCount) return "";
  return gd::Language == 1 ? Field(gd::ScenarioTable[scenario].name) : Field(gd::ScenarioTable[scenario].nameEngl);
}

void ShowFlag(int32_t nation, int32_t x, int32_t y, bool taken) {
  if (nation < 0 || nation >= gd::kNationCount) return;
  const int32_t flag = gd::NationTable[nation].flagImage;
  if (flag <= 0 || ImageExists(flag) != 1) return;
  // One number serves as both image and sprite. The position is applied only when the sprite is
  // created; a later call with another x or y changes just the alpha and visibility until the
  // sprite is deleted.
  if (SpriteExists(flag) != 1) {
    PlaceSprite(flag, static_cast<float>(x - 25), static_cast<float>(y - 45), flag);
    SetSprite(flag, 0, 1);
  }
  SetSpriteAlpha(flag, taken ? kFlagTaken : kFlagFree);
  ShowSprite(flag);
}

void SetFlagAlpha(int32_t nation, bool taken) {
  if (nation < 0 || nation >= gd::kNationCount) return;
  const int32_t flag = gd::NationTable[nation].flagImage;
  if (flag > 0 && SpriteExists(flag) == 1) SetSpriteAlpha(flag, taken ? kFlagTaken : kFlagFree);
}

void DeleteFlags() {
  for (int32_t n = 0; n < gd::kMajorCount; ++n) {
    const int32_t flag = gd::NationTable[n].flagImage;
    if (flag > 0 && SpriteExists(flag) == 1) DeleteSprite(flag);
  }
}

void CloseScreen() {
  DeleteFlags();
  gm::DeleteScreenBackground();
}

int32_t FindTcpConnection() {
  ListNetConnections();
  Wait(100);
  // The engine's checklist counts from 1, which leaves 0 free to mean that nothing was found.
  for (int32_t i = 1; i <= ChecklistQuantity(); ++i) {
    const char* name = ChecklistString(i);
    if (name && std::strstr(name, "TCP")) return i;
  }
  return 0;
}

std::string LocalPlayerName(const char* fallback) {
  std::string player(gd::GameSettings.playerName, strnlen(gd::GameSettings.playerName, sizeof gd::GameSettings.playerName));
  return player.empty() ? std::string(fallback) : player;
}

void SetNetworkGameValues(int32_t scenario, bool host, int32_t nation, const std::string& gameName, bool newGame) {
  gd::NetworkGame = 1;
  gd::NetworkHost = host ? 1 : 0;
  gd::SinglePlayerGame = 0;
  gd::MailGame = 0;
  gd::LobbyFlag = 1;
  gd::LobbyOption1 = gd::LobbyOption3 = gd::LobbyOption4 = 0;
  std::memset(gd::NetworkGameName, 0, sizeof gd::NetworkGameName);
  // The array was zeroed first and at most its size minus one is copied, so a long name is cut and
  // a closing zero remains.
  std::memcpy(gd::NetworkGameName, gameName.data(), std::min(gameName.size(), sizeof gd::NetworkGameName - 1));
  // Scenario 3 is stored as 13. An index outside the table leaves the previous value in place.
  if (scenario >= 0 && scenario < gd::kScenarioCount) gd::LobbyValue = scenario + 10;
  // Without a new game the scenario, nation, date and order state stay as they are; only the
  // values above are set.
  if (!newGame) return;
  gd::ScenarioIndex = scenario;
  gd::GameState = 1;
  gd::PlayerNation = nation;
  gd::LocalNation = nation;
  // A nation outside the major range, such as -1, turns into kMajorCount here, while PlayerNation
  // and LocalNation keep the value as passed.
  gd::TurnNation = nation >= 0 && nation < gd::kMajorCount ? nation : gd::kMajorCount;
  gd::ChosenSaveSlot = -1;
  if (scenario >= 0 && scenario < gd::kScenarioCount) {
    const gd::ScenarioRecord& row = gd::ScenarioTable[scenario];
    gd::TurnDay = row.turnDay;
    gd::TurnMonth = row.turnMonth;
    gd::TurnYear = row.turnYear;
    gd::ProductionOneTurn = row.productionOneTurn;
  }
  gd::PhaseCode = 0;
  gd::OrderExecutionState = {};
  // The reset above leaves zeros, and 0 is a valid nation index, so these fields need -1
  // afterwards to mean none.
  gd::OrderExecutionState.attackerNation = -1;
  gd::OrderExecutionState.defenderNation = -1;
  gd::OrderExecutionState.battleProvince = -1;
}

void MarkPlayedNations() {
  for (gd::NationRecord& nation : gd::NationTable) {
    // Only positive marks change: 2 or 5 becomes 1, while zero and negative values stay.
    if (nation.playerControl > 0) nation.playerControl = 1;
  }
}

bool LoadSave(int32_t slot) {
  // A hook replaces the normal loader entirely and its result is returned. Without one, slot 0
  // alone passes 1 as the second argument.
  if (LobbyHooksRecord().loadGame) return LobbyHooksRecord().loadGame(slot);
  return gd::LoadGame(slot, slot == 0 ? 1 : 0, 1, 1, 0, 0, 0);
}

void StartScenario(int32_t scenario) {
  if (LobbyHooksRecord().startGame) LobbyHooksRecord().startGame(scenario);
}

}  // namespace lobby
}  // namespace game::net
