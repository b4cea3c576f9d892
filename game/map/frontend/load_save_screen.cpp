// The load and save screens over the saved-game list.
#include "game/map/frontend/load_save_screen.h"

#include <cstring>
#include <string>

#include "engine/commands/bitmap.h"
#include "engine/commands/core.h"
#include "engine/commands/draw2d.h"
#include "engine/commands/image.h"
#include "engine/commands/input.h"
#include "engine/commands/sound.h"
#include "engine/commands/sprite.h"
#include "engine/commands/text.h"
#include "game/data/calendar.h"
#include "game/data/globals.h"
#include "game/data/load_game.h"
#include "game/data/order_files.h"
#include "game/data/running_game.h"
#include "game/data/savegame.h"
#include "game/data/tables.h"
#include "game/data/text_fit.h"
#include "game/map/frontend/colour_table.h"
#include "game/map/frontend/frontend.h"
#include "game/map/frontend/menu_graphics.h"
#include "game/map/frontend/saved_games.h"
#include "game/map/frontend/screen_kit.h"
#include "game/map/frontend/sounds.h"

namespace game::map {

namespace gd = game::data;
using namespace screen;

namespace {

// The header cells and buttons: the last three stand over the middles of the
// players', turn and type fields below.
constexpr float kColumns[6] = {0.1f, 0.25f, 0.4f, 0.506f, 0.692f, 0.896f};
constexpr float kLines[14] = {0.08f, 0.15f, 0.2f, 0.25f, 0.3f, 0.35f, 0.4f, 0.45f, 0.5f, 0.55f, 0.6f, 0.65f, 0.75f, 0.85f};
constexpr int32_t kReserveRow = 49;
constexpr int32_t kNoKey = 49;          // scan code of N
constexpr int32_t kYesKeyEnglish = 21;  // Y
constexpr int32_t kYesKeyGerman = 36;   // J
constexpr int32_t kSaveControlRecord = 1007;

// The row fields of the list picture (tools/media/make_pictures.py draws
// them), in the pixels of that 800 x 600 picture, which is stretched to the
// display like every screen's: a row's field starts 5 above its text line
// and is 26 high; left edge included, right edge not. The flags stand in a
// strip of their own round the nation column, so a flag, taller than a
// field, covers no field's border. A flag picture is a 50 x 50 cell. A text
// keeps kFieldInset from its field's sides and is cut with "..." where it
// would not fit (a long scenario name; a save counter of many digits).
constexpr int32_t kListPictureWidth = 800, kListPictureHeight = 600;
constexpr int32_t kFieldAbove = 5, kFieldHeight = 26;
constexpr int32_t kFieldInset = 4;
constexpr int32_t kFlagCell = 50;
// The header bar's cells stand this far apart (a cell is wider: they overlap).
constexpr int32_t kHeaderStep = 120;
struct RowField {
  int32_t left, right;
};
constexpr RowField kNameField = {164, 290};
constexpr RowField kPlayersField = {350, 462};
constexpr RowField kTurnField = {466, 642};
constexpr RowField kTypeField = {646, 788};

// A length of the list picture on the display.
int32_t PictureX(int32_t x) { return x * Width() / kListPictureWidth; }
int32_t PictureY(int32_t y) { return y * Height() / kListPictureHeight; }
// How far a row's texts and flag move down from its line so that they stay
// in the middle of its field, which grows with the picture.
int32_t FieldShift() { return PictureY(kFieldHeight / 2 - kFieldAbove) - (kFieldHeight / 2 - kFieldAbove); }

uint32_t Colour(int32_t index) { return ColourTable[index]; }

bool RowOffered(int32_t row, int32_t saveFlag) {
  if (row < 0 || row >= kSavedGameRows) return false;
  if (saveFlag == 1) return row != kReserveRow || gd::NetworkGame == 1;
  return SlotUsed(SavedGamesIndex[row]);
}

const char* KindName(int32_t kind) {
  switch (kind) {
    case kKindSinglePlayer: return Say("single player", "Einzelspiel");
    case kKindNetwork: return Say("multiplayer", "Mehrspieler");
    case kKindMail: return Say("PBEM", "E-Mail-Spiel");
    case kKindBattle: return Say("battle", "Schlacht");
    default: return "";
  }
}

// The text inside its field, cut to the field's room: from the field's inset
// or round its middle.
void DrawFieldText(const RowField& field, int32_t y, const std::string& text, bool centred) {
  const auto measure = [](const std::string& t) { return TextWidth(t.c_str()); };
  const int32_t left = PictureX(field.left), right = PictureX(field.right);
  const std::string shown = gd::ShortenText(text, right - left - 2 * kFieldInset, measure);
  if (centred) DrawCenteredText(left + (right - left) / 2, y + FieldShift(), shown.c_str());
  else DrawTextAt(left + kFieldInset, y + FieldShift(), shown.c_str());
}

void DrawRow(int32_t row, int32_t y) {
  const SavedGameSlot& slot = SavedGamesIndex[row];
  const int32_t numberX = SavedGameColumnX(0);
  SetTextTransparent();
  // The row's cell: its label fitted to the cell.
  if (row == kReserveRow)
    DrawMenuButton(numberX, y, Say("reserved multiplayer", "reserviert Mehrspieler"), 6, kHeaderCellImage);
  else if (row == 0)
    DrawMenuButton(numberX, y, Say("last game", "letztes Spiel"), 6, kHeaderCellImage);
  else
    DrawMenuButton(numberX, y, IntToString(row));
  if (!SlotUsed(slot)) return;
  SetTextOpaque();
  SetInk(Colour(kColourBlack), Colour(kColourSnow));
  // The list is the player's file: only what the data define is shown.
  const gd::ScenarioRecord& scenario = gd::ScenarioTable[slot.scenario];
  const char* name = gd::Language == 1 ? scenario.name : scenario.nameEngl;
  DrawFieldText(kNameField, y, std::string(name, strnlen(name, sizeof scenario.name)), false);
  if (slot.nation >= 0 && slot.nation < gd::kMajorCount) {
    const int32_t flag = gd::NationTable[slot.nation].flagImage;
    // Centred on the column and on the row's field.
    const int32_t top = y + FieldShift() - kFieldAbove + kFieldHeight / 2 - kFlagCell / 2;
    if (flag > 0 && ImageExists(flag) == 1) PasteImage(flag, SavedGameColumnX(2) - kFlagCell / 2, top, 1);
  }
  DrawFieldText(kPlayersField, y, std::to_string(slot.players) + Say(" player(s)", " Spieler"), true);
  std::string turn;
  if (slot.month >= 1 && slot.month <= 12) turn = gd::GetMonthName(slot.month);
  turn += " " + std::to_string(slot.year) + " / " + std::to_string(slot.saveCounter);
  DrawFieldText(kTurnField, y, turn, true);
  DrawFieldText(kTypeField, y, KindName(slot.kind), true);
}

void DrawErrorBox(const char* english, const char* german) {
  DrawMessageBox(Width() / 2, Height() / 2, Colour(kColourYellow), Colour(kColourBrickRed),
                 {{-50, Say("ERROR :", "FEHLER :")}, {50, Say(english, german)}});
  SetInk(Colour(kColourBlack), Colour(kColourSnow));
}

void ReadOrderFiles() {
  const SavedGameHooks& services = SavedGameServices();
  for (int32_t n = 0; n < gd::kMajorCount; ++n) {
    if (gd::NationTable[n].playerControl < 0) continue;
    if (services.readOrderFile) services.readOrderFile(n);
    else gd::ReadOrderFile(n);
  }
}

void AnnounceSave() {
  const SavedGameHooks& services = SavedGameServices();
  if (services.markSendingRun) services.markSendingRun(true);
  for (int i = 0; i < 3; ++i) {
    if (services.sendControlRecord) services.sendControlRecord(kSaveControlRecord, gd::LocalNation, gd::SaveCounter);
    if (services.renderFrame) services.renderFrame();
    else Sync();
    WaitMilliseconds(200);
    if (services.netTick) services.netTick();
  }
  if (services.markSendingRun) services.markSendingRun(false);
}

void SaveChosenRow(SavedGameListScreen& state) {
  gd::FrontEndState = kFrontEndNone;
  if (gd::NetworkGame == 1) AnnounceSave();
  if (SaveGameToSlot(state.selectedRow)) {
    state.leave = 1;
    return;
  }
  // Nothing was saved: the screen stays and says so.
  gd::FrontEndState = kFrontEndSave;
  PlaySound(kSoundRefused);
  state.saveFailed = true;
  state.errorTime = Now();
}

void LoadChosenRow(SavedGameListScreen& state) {
  const int32_t row = state.selectedRow;
  const SavedGameSlot slot = SavedGamesIndex[row];
  if (gd::FrontEndReturnState == kFrontEndHostLobby && slot.kind != kKindNetwork) return;
  if (gd::FrontEndReturnState == kFrontEndNewGame && slot.kind != kKindSinglePlayer) return;
  gd::FrontEndState = kFrontEndNone;
  gd::ChosenSaveSlot = row;
  gd::PhaseCode = 0;
  const int32_t values[8] = {slot.scenario, slot.players, slot.kind,   slot.month,
                             slot.year,     slot.nation,  slot.gameId, slot.saveCounter};
  for (int i = 0; i < 8; ++i) gd::SharedScratch.words[i] = values[i];
  gd::SaveCounter = slot.saveCounter;
  gd::GameId = slot.kind == kKindNetwork ? slot.gameId : 0;
  gd::ComputerOnlyGame = slot.players == 0 ? 1 : 0;
  if (gd::FrontEndReturnState == kFrontEndHostLobby) {
    // The host lobby takes the row from ChosenSaveSlot.
    gd::FrontEndState = kFrontEndHostLobby;
    state.leave = 1;
    return;
  }
  if (LoadSavedGameRow(row)) {
    if (row == 0) {
      ReadOrderFiles();
    } else {
      ReadSavedGamesIndex();
      FillSavedGameSlot(0, 0);
      WriteSavedGamesIndex();
    }
    state.leave = 1;
    return;
  }
  gd::FrontEndState = kFrontEndLoad;
  gd::ChosenSaveSlot = -1;
  gd::GameId = 0;
  PlaySound(kSoundRefused);
  state.saveFailed = false;
  state.errorTime = Now();
}

void LeaveList(SavedGameListScreen& state, int32_t saveFlag) {
  state.leave = 0;
  state.selectedRow = -1;
  state.deletePending = 0;
  gd::MenuClickTime = Now();
  DeleteBackground();
  if (ImageExists(kSavedGameListImage) == 1) DeleteImage(kSavedGameListImage);
  if (SpriteExists(kSavedGameListImage) == 1) DeleteSprite(kSavedGameListImage);
  state.open = false;
  if (saveFlag == 1) {
    // The map's own rule brings its sprites back: the amount badges stand
    // only where the map places them, not at their last places.
    if (SavedGameServices().showMapSprites)
      SavedGameServices().showMapSprites();
    else
      ShowAllSprites();
    if (SavedGameServices().resetTextStyle) SavedGameServices().resetTextStyle();
  }
}

}  // namespace

SavedGameListScreen& SavedGameListState() {
  static SavedGameListScreen state;
  return state;
}

int32_t SavedGameColumnX(int32_t column) { return AtX(kColumns[column]); }
int32_t SavedGameLineY(int32_t line) { return AtY(kLines[line - 1]); }

bool LoadSavedGameRow(int32_t row) {
  const SavedGameHooks& services = SavedGameServices();
  const int32_t temporary = row == 0 ? 1 : 0;
  if (services.loadGame) return services.loadGame(row);
  if (Hooks().loadSavedGame) return Hooks().loadSavedGame(row);
  // The loader keeps the running game when it refuses a savegame; it is asked first.
  if (!gd::CheckSaveGame(row, temporary)) return false;
  gd::LoadGame(row, temporary, 1, 1, 0, 0, 0);
  return true;
}

void RunLoadScreen() {
  DrawSavedGameList(0);
  HandleSavedGameListClick(0);
}

void RunSaveScreen() {
  DrawSavedGameList(1);
  HandleSavedGameListClick(1);
}

void SavedGameListIdle() {}

void DrawSavedGameList(int32_t saveFlag) {
  SavedGameListScreen& state = SavedGameListState();
  const int32_t W = Width(), H = Height();
  if (!state.open) {
    {
      ClearScreen(Colour(kColourMediumAquamarine));
      const std::string file =
          std::string(gd::DataFolder) + (saveFlag == 1 ? "menues\\SaveGame.png" : "menues\\LoadGame.png");
      // The picture is stretched to the display, as every screen's is: its
      // fields stand where the list's fractions of the display put the rows
      // at any size. Without a picture the clear colour alone shows.
      if (LoadScreenBackground(file.c_str(), kLoadingBitmap, kMenuBackgroundBitmap) > 0) {
        SetCurrentBitmap(kMenuBackgroundBitmap);
        GetImage(kSavedGameListImage, 0, 0, W, H, 3);
        SetCurrentBitmap(0);
      }
      DeleteBackground();
      SetTextTransparent();
      SetTextBold();
      SetTextSize(16);
      ReadSavedGamesIndex();
      gd::ChosenSaveSlot = -1;
      state.page = 0;
      state.pages = kSavedGameRows / state.rowsPerPage;
      state.errorTime = INT32_MIN / 2;
      state.open = true;
    }
  }
  ClearScreen(Colour(kColourMediumAquamarine));
  if (ImageExists(kSavedGameListImage) == 1) PasteImage(kSavedGameListImage, 0, 0, 0);
  SetInk(Colour(kColourBlack), Colour(kColourSnow));

  struct Header {
    const char* english;
    const char* german;
  };
  static constexpr Header kHeaders[6] = {{"NUMBER", "NUMMER"},        {"SCENARIO", "SZENARIO"},
                                         {"NATION", "NATION"},        {"PLAYER(S)", "SPIELER"},
                                         {"TURN/SAVES", "ZUG/STAND"}, {"TYPE", "TYP"}};
  // The header is one bar of cells from the first column's cell to the
  // last's, the names over it (a cell pasted after a name would cover it).
  const int32_t L1 = SavedGameLineY(1);
  SetTextTransparent();
  const int32_t lastCell = SavedGameColumnX(5);
  for (int32_t x = SavedGameColumnX(0); x < lastCell; x += kHeaderStep) PasteImage(kHeaderCellImage, x - 75, L1 - 6, 1);
  PasteImage(kHeaderCellImage, lastCell - 75, L1 - 6, 1);
  for (int32_t c = 0; c < 6; ++c) DrawCenteredText(SavedGameColumnX(c), L1, Say(kHeaders[c].english, kHeaders[c].german));
  const int32_t first = state.page * state.rowsPerPage;
  for (int32_t i = 0; i < state.rowsPerPage; ++i) {
    const int32_t row = first + i;
    if (row >= kSavedGameRows) break;
    DrawRow(row, SavedGameLineY(2 + i));
    SetInk(Colour(kColourBlack), Colour(kColourSnow));
  }
  if (state.selectedRow >= 0 && state.selectedRow < kSavedGameRows) {
    SetTextOpaque();
    const std::string line = std::string(Say("SELECTED GAME = ", "AUSGEW\xC4HLTES SPIEL = ")) +
                             std::to_string(state.selectedRow);
    DrawCenteredText(W / 2, SavedGameLineY(12), line.c_str());
  }
  SetTextTransparent();
  const int32_t L13 = SavedGameLineY(13), L14 = SavedGameLineY(14);
  DrawButton(SavedGameColumnX(1), L13, saveFlag == 1 ? Say("SAVE", "SPEICHERN") : Say("LOAD", "LADEN"));
  DrawButton(SavedGameColumnX(3), L13, Say("DELETE", "L\xD6SCHEN"));
  DrawButton(SavedGameColumnX(5), L13, Say("CANCEL", "ABBRUCH"));
  if (state.page > 0) DrawButton(SavedGameColumnX(2), L14, Say("PREVIOUS PAGE", "VORHERIGE SEITE"));
  if (state.page < state.pages - 1) DrawButton(SavedGameColumnX(4), L14, Say("NEXT PAGE", "N\xC4" "CHSTE SEITE"));
  if (Now() - state.errorTime < kFailedLoadShowMs) {
    if (state.saveFailed) DrawErrorBox("Game could not be saved !", "Spielstand konnte nicht gespeichert werden !");
    else DrawErrorBox("Game file invalid !", "Ung\xFCltiger Spielstand !");
  }
  if (state.deletePending == 1) DrawDeleteConfirmation();
}

void HandleSavedGameListClick(int32_t saveFlag) {
  SavedGameListScreen& state = SavedGameListState();
  if (state.deletePending == 1) state.deletePending = HandleDeleteConfirmation();
  if (ClickReady(600)) {
    gd::MenuClickTime = Now();
    const int32_t mx = MouseX(), my = MouseY();
    const int32_t first = state.page * state.rowsPerPage;
    const int32_t numberX = SavedGameColumnX(0);
    if (mx >= numberX - 75 && mx <= numberX + 75) {
      for (int32_t i = 0; i < state.rowsPerPage; ++i) {
        if (!InBand(my, SavedGameLineY(2 + i))) continue;
        const int32_t row = first + i;
        if (RowOffered(row, saveFlag)) {
          state.selectedRow = row;
          PlayClick();
        }
        break;
      }
    }
    const int32_t L13 = SavedGameLineY(13);
    if (InButton(mx, my, SavedGameColumnX(1), L13) && state.selectedRow >= 0 && state.selectedRow < kSavedGameRows) {
      if (saveFlag == 1 && state.selectedRow >= 1) SaveChosenRow(state);
      else LoadChosenRow(state);
    } else if (InButton(mx, my, SavedGameColumnX(3), L13) && state.selectedRow >= 1) {
      PlayClick();
      state.deletePending = 1;
    } else if (InButton(mx, my, SavedGameColumnX(5), L13)) {
      PlayClick();
      gd::FrontEndState = saveFlag == 1 ? kFrontEndNone : gd::FrontEndReturnState;
      gd::ChosenSaveSlot = -1;
      state.leave = 2;
    }
    if (state.leave == 1 || state.leave == 2) {
      LeaveList(state, saveFlag);
    } else {
      const int32_t L14 = SavedGameLineY(14);
      if (InButton(mx, my, SavedGameColumnX(2), L14) && state.page >= 1) {
        --state.page;
        PlayClick();
      } else if (InButton(mx, my, SavedGameColumnX(4), L14) && state.page < state.pages - 1) {
        ++state.page;
        PlayClick();
      }
    }
  }
  ClearEntryBuffer();
}

void DrawDeleteConfirmation() {
  DrawMessageBox(
      Width() / 2, Height() / 2, Colour(kColourSnow), Colour(kColourBlack),
      {{-50, Say("You realy want to delete the selected game ?", "Wirklich das ausgewaehlte Spiel loeschen ?")},
       {-25, Say("(Thereafter recovery is not more possible)", "(Wiederherstellung danach nicht mehr moeglich)")},
       {25, Say("Please click [Y] (=yes) to do so or", "Dann bitte zur Bestaetigung [J] (=Ja) oder")},
       {50, Say("click [N] (=no) to cancel the deleting of the file.", "[N] (=Nein) zum Abbrechen druecken.")}});
}

uint8_t HandleDeleteConfirmation() {
  SavedGameListScreen& state = SavedGameListState();
  const int32_t row = state.selectedRow;
  if (row <= 0 || row >= kReserveRow || !SlotUsed(SavedGamesIndex[row]) || KeyState(kNoKey) == 1) return 0;
  const int32_t yes = gd::Language == 1 ? kYesKeyGerman : kYesKeyEnglish;
  if (KeyState(yes) != 1) return 1;
  DeleteSavedGame(row);
  state.selectedRow = -1;
  return 0;
}

}  // namespace game::map
