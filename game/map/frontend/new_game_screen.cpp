// The language choice and the single-player set-up.
#include <string>

#include "engine/commands/bitmap.h"
#include "engine/commands/draw2d.h"
#include "engine/commands/input.h"
#include "engine/commands/sound.h"
#include "engine/commands/sprite.h"
#include "engine/commands/text.h"
#include "game/data/globals.h"
#include "game/data/load_game.h"
#include "game/data/running_game.h"
#include "game/data/settings.h"
#include "game/data/tables.h"
#include "game/map/frontend/colour_table.h"
#include "game/map/frontend/frontend.h"
#include "game/map/frontend/load_save_screen.h"
#include "game/map/frontend/menu_graphics.h"
#include "game/map/frontend/screen_kit.h"
#include "game/map/frontend/sounds.h"

namespace game::map {

namespace {

using namespace screen;

// ---- Language screen ---------------------------------------------------------

constexpr int32_t kEnglishNation = 3, kGermanNation = 0;
// These are sheet cells, not image numbers: LoadFlagImages turns 61 into image 210 and 62 into
// 211.
constexpr int32_t kGermanFlagWhileChoosing = 61, kGermanFlagInGame = 62;

// The sprite carries its image's number. It is placed only when it does not exist yet; later
// frames just show it, so a changed x or y has no effect until the sprite is deleted.
void ShowFlag(int32_t sprite, int32_t x, int32_t y) {
  if (SpriteExists(sprite) != 1) {
    PlaceSprite(sprite, static_cast<float>(x), static_cast<float>(y), sprite);
    SetSprite(sprite, 0, 1);
  }
  ShowSprite(sprite);
}

// ---- Set-up ------------------------------------------------------------------

constexpr float kColumnX[7] = {0.5f, 0.1f, 0.25f, 0.4f, 0.55f, 0.7f, 0.85f};
// A button's picture starts this far above its label's row (DrawButton's top);
// a label over a row of buttons keeps this gap to them.
constexpr int32_t kButtonTop = 6, kLabelGap = 2;
// Column 0 is the middle of the display, 1 to 6 run from left to right. The index is not checked
// and must stay within 0 to 6.
int32_t ColumnX(int32_t column) { return AtX(kColumnX[column]); }
// Lines 1 to 10 at 0.05 to 0.95 of the height (a line past 10 would follow on).
constexpr float kLineY[10] = {0.05f, 0.15f, 0.25f, 0.35f, 0.45f, 0.55f, 0.65f, 0.75f, 0.85f, 0.95f};
int32_t LineY(int32_t line) {
  if (line >= 1 && line <= 10) return AtY(kLineY[line - 1]);
  return AtY(0.05f + 0.1f * static_cast<float>(line - 1));
}

// A position in columns and lines, not pixels. Drawing and click tests both convert it with
// ColumnX and LineY, so they meet at the same spot.
struct Place {
  int32_t index;  // scenario row or nation
  int32_t column, line;
};

// The grid walk of the set-up: the scenario buttons from line 2, then the
// offered nations two per line, then the line of the settings.
struct SetupGrid {
  // One slot for each table row; WalkGrid adds a row at most once, so the arrays cannot overflow.
  Place scenarios[data::kScenarioCount];
  int32_t scenarioCount = 0;
  // The last line that holds scenario buttons; the "NATIONS:" label hangs below it.
  int32_t scenarioLine = 2;
  Place nations[data::kMajorCount];
  int32_t nationCount = 0;
  // The settings text stands here, the player nations one line below, START and CANCEL two lines
  // below.
  int32_t settingsLine = 0;  // S
};

// A scenario outside the table offers no nation, so WalkGrid may be called before a valid one is
// chosen. The nation is not checked.
bool Offered(int32_t scenario, int32_t nation) {
  return scenario >= 0 && scenario < data::kScenarioCount && data::PlayableNationTable[scenario][nation] > 0;
}

SetupGrid WalkGrid(int32_t chosenScenario) {
  SetupGrid grid;
  int32_t column = 1, line = 2;
  for (int32_t s = 0; s < data::kScenarioCount; ++s) {
    // A row without a start year is passed over and takes up no place in the grid.
    if (data::ScenarioTable[s].turnYear <= 0) continue;
    if (++column > 6) {
      column = 1;
      ++line;
    }
    grid.scenarios[grid.scenarioCount++] = Place{s, column, line};
  }
  grid.scenarioLine = line;
  line += 1;
  column = 1;
  for (int32_t n = 0; n < data::kMajorCount; ++n) {
    if (!Offered(chosenScenario, n)) continue;
    // Nations use only columns 2 and 3, as the count starts at 1 and goes back to 2.
    if (++column > 3) {
      column = 2;
      ++line;
    }
    grid.nations[grid.nationCount++] = Place{n, column, line};
  }
  grid.settingsLine = line + 1;
  return grid;
}

const char* NationName(int32_t n) {
  return Say(data::NationTable[n].empireNameEngl, data::NationTable[n].empireName);
}

// An index outside the table gives an empty name, so the settings line can be drawn before a
// scenario is chosen.
const char* ScenarioName(int32_t s) {
  if (s < 0 || s >= data::kScenarioCount) return "";
  return Say(data::ScenarioTable[s].nameEngl, data::ScenarioTable[s].name);
}

// Besides drawing, this corrects the set-up: a scenario outside the table and a load mode without
// a chosen save are replaced here, before SetupClicks acts on them in the same frame.
void DrawSetup(NewGameSetup& setup) {
  SetTextTransparent();
  DrawButton(ColumnX(3), LineY(1), Say("NEW GAME", "NEUES SPIEL"));
  DrawButton(ColumnX(5), LineY(1), Say("LOAD GAME", "LADE SPIEL"));
  // The label stands over the row of the scenario buttons, clear of the
  // first one: in the buttons' row it ran under that button.
  SetTextOpaque();
  DrawTextAt(ColumnX(1), LineY(2) - kButtonTop - kLabelGap - TextHeight("S"), Say("SCENARIOS:", "SZENARIEN:"));
  SetTextTransparent();
  SetupGrid grid = WalkGrid(setup.chosenScenario);
  if ((setup.chosenScenario < 0 || setup.chosenScenario >= data::kScenarioCount) && grid.scenarioCount > 0) {
    setup.chosenScenario = grid.scenarios[0].index;
    // The offered nations and the lines below them depend on the scenario, so the first walk no
    // longer holds.
    grid = WalkGrid(setup.chosenScenario);
  }
  for (int32_t i = 0; i < grid.scenarioCount; ++i) {
    const Place& p = grid.scenarios[i];
    DrawButton(ColumnX(p.column), LineY(p.line), ScenarioName(p.index));
  }
  SetTextOpaque();
  DrawTextAt(ColumnX(1), LineY(grid.scenarioLine) + 45, Say("NATIONS:", "NATIONEN:"));
  SetTextSize(12);
  for (int32_t i = 0; i < grid.nationCount; ++i) {
    const Place& p = grid.nations[i];
    const int32_t x = ColumnX(p.column), y = LineY(p.line);
    const int32_t flag = data::NationTable[p.index].flagImage;
    // The flag's sprite is placed once, 45 pixels above the name, and left alone in later frames,
    // which keeps the alpha that SetupClicks gives it.
    if (flag > 0 && SpriteExists(flag) != 1) {
      PlaceSprite(flag, static_cast<float>(x - 25), static_cast<float>(y - 45), flag);
      SetSprite(flag, 0, 1);
    }
    DrawCenteredText(x, y, NationName(p.index));
  }
  SetTextSize(16);
  // Mode 1 continues a saved game, mode 2 starts a new one. A negative slot means that no save was
  // chosen, so the screen falls back to a new game.
  if (setup.mode == 1 && data::ChosenSaveSlot < 0) setup.mode = 2;

  const int32_t S = grid.settingsLine;
  std::string line = Say("-> actual settings: ", "-> aktuelle Einstellungen: ");
  if (setup.mode == 1 && data::ChosenSaveSlot == 0) {
    line += Say(" LAST GAME", " LETZTES SPIEL");
  } else if (setup.mode == 1) {
    line += Say(" SAVED GAME", " GESPEICHERTES SPIEL");
  } else {
    line += Say(" NEW GAME", " NEUES SPIEL");
  }
  line += Say(" - Scenario: ", " - Szenario: ");
  line += ScenarioName(setup.chosenScenario);
  DrawCenteredText(ColumnX(0), LineY(S), line.c_str());
  std::string players = Say(" - player nation(s): ", " - Spieler Position(en): ");
  for (int32_t n = 0; n < data::kNationCount; ++n) {
    if (data::NationTable[n].playerControl > 0) players += std::string(NationName(n)) + " & ";
  }
  DrawCenteredText(ColumnX(0), LineY(S + 1), players.c_str());
  SetTextTransparent();
  DrawButton(ColumnX(2), LineY(S + 2), "START");
  DrawButton(ColumnX(5), LineY(S + 2), Say("CANCEL", "ABBRUCH"));
}

// `scenario` indexes the table unchecked, and PlayerNation must be settled beforehand, since
// LocalNation is copied from it.
void StartNewGame(int32_t scenario) {
  data::SinglePlayerGame = 1;
  data::NetworkHost = 0;
  data::NetworkGame = 0;
  data::MailGame = 0;
  data::LobbyFlag = 0;
  data::LobbyOption1 = data::LobbyOption2 = data::LobbyOption3 = data::LobbyOption4 = 0;
  data::LocalNation = data::PlayerNation;
  data::ScenarioIndex = scenario;
  data::LobbyValue = scenario + 10;
  data::GameState = 1;
  data::SaveCounter = 0;
  data::GameId = 0;
  const data::ScenarioRecord& row = data::ScenarioTable[scenario];
  data::TurnDay = row.turnDay;
  data::TurnMonth = row.turnMonth;
  data::TurnYear = row.turnYear;
  data::ProductionOneTurn = row.productionOneTurn;
  // Called after the game's values are set, so the hook finds the scenario's date and the
  // single-player flags in place. The front end is closed only after it returns.
  if (Hooks().startGame) Hooks().startGame(scenario);
  data::FrontEndState = kFrontEndNone;
}

// A hook, when set, replaces the box altogether; otherwise a plain one of 300 x 60 is drawn in the
// middle.
void DrawInvalidFileBox() {
  if (Hooks().drawInvalidFileBox) {
    Hooks().drawInvalidFileBox();
    return;
  }
  const int32_t cx = Width() / 2, cy = Height() / 2;
  SetInk(ColourTable[kColourYellow], 0);
  DrawBox(cx - 150, cy - 30, cx + 150, cy + 30);
  SetInk(ColourTable[kColourBrickRed], ColourTable[kColourYellow]);
  SetTextTransparent();
  DrawCenteredText(cx, cy - 8, "Game file invalid !");
  SetInk(ColourTable[kColourBlack], ColourTable[kColourSnow]);
}

// Runs for a click or, with `confirmed` 1, for the Space key that answers the all-computer
// question. In that case the mouse may be anywhere, so the start must not depend on its position.
void SetupClicks(NewGameSetup& setup, uint8_t confirmed) {
  const int32_t mx = MouseX(), my = MouseY();
  // Walked once, before the scenario can change below, so the whole click is judged against the
  // buttons just drawn.
  const SetupGrid grid = WalkGrid(setup.chosenScenario);
  const int32_t S = grid.settingsLine;
  // The next click handled takes the "invalid file" box away again.
  setup.loadRefused = 0;
  if (InBand(my, LineY(1)) && confirmed == 0) {
    if (mx >= ColumnX(3) - 75 && mx <= ColumnX(3) + 75) {
      PlayClick();
      setup.mode = 2;
    } else if (mx >= ColumnX(5) - 75 && mx <= ColumnX(5) + 75) {
      PlayClick();
      setup.mode = 1;
      setup.leave = 1;
      // Tells the load screen where to return to; `mode` stays 1 meanwhile, so the set-up then
      // shows the chosen save.
      data::FrontEndReturnState = kFrontEndNewGame;
      data::FrontEndState = kFrontEndLoad;
    }
  }
  if (InBand(my, LineY(S + 2)) || confirmed == 1) {
    PlayClick();
    // The first nation in table order with player control becomes the player's; -1 stays when
    // there is none.
    data::PlayerNation = -1;
    for (int32_t n = 0; n < data::kNationCount; ++n) {
      if (data::NationTable[n].playerControl >= 1) {
        data::PlayerNation = n;
        break;
      }
    }
    const bool onStart = mx >= ColumnX(2) - 75 && mx <= ColumnX(2) + 75;
    // Without a player nation START only sets ComputerOnlyGame and returns, which opens the
    // question. The Space key then brings a second call with `confirmed` 1, and that one goes
    // through to the start.
    if ((onStart && (setup.mode == 1 || setup.mode == 2)) || confirmed == 1) {
      if (data::PlayerNation == -1) {
        data::ComputerOnlyGame = 1;
        if (confirmed == 0) return;  // the confirmation opens
      } else {
        data::ComputerOnlyGame = 0;
      }
      if (setup.mode == 2) {
        StartNewGame(setup.chosenScenario);
      } else if (setup.mode == 1 && data::ChosenSaveSlot >= 0) {
        if (!LoadSavedGameRow(data::ChosenSaveSlot)) {
          // A refused savegame keeps the set-up open.
          PlaySound(kSoundRefused);
          setup.loadRefused = 1;
          return;
        }
        data::FrontEndState = kFrontEndNone;
      }
      setup.leave = 1;
      return;
    }
    if (mx >= ColumnX(5) - 75 && mx <= ColumnX(5) + 75) {
      data::FrontEndState = kFrontEndMainMenu;
      // Cancelling forgets the choices: no nation is under player control and the next visit
      // begins with a new game.
      for (int32_t n = 0; n < data::kNationCount; ++n) data::NationTable[n].playerControl = 0;
      setup.leave = 1;
      setup.mode = 2;
      setup.chosenScenario = 0;
      return;
    }
  }
  // After LOAD GAME the same click must not also reach the scenarios and nations.
  if (setup.leave == 1) return;
  for (int32_t i = 0; i < grid.scenarioCount; ++i) {
    const Place& p = grid.scenarios[i];
    if (InButton(mx, my, ColumnX(p.column), LineY(p.line))) {
      PlayClick();
      setup.chosenScenario = p.index;
    }
  }
  for (int32_t i = 0; i < grid.nationCount; ++i) {
    const Place& p = grid.nations[i];
    const int32_t x = ColumnX(p.column), y = LineY(p.line);
    // The area is 50 wide and runs from 40 above the name's line to 30 below it, so both the flag
    // and the name answer.
    if (mx < x - 25 || mx > x + 25 || my < y - 40 || my > y + 30) continue;
    PlayClick();
    data::NationRecord& nation = data::NationTable[p.index];
    const bool human = nation.playerControl >= 1;
    nation.playerControl = human ? 0 : 1;
    // `human` is the state before the click: a nation just taken by the player dims to 85, one
    // handed back returns to the full 255.
    if (nation.flagImage > 0 && SpriteExists(nation.flagImage) == 1) SetSpriteAlpha(nation.flagImage, human ? 255 : 85);
  }
}

void LeaveSetup(NewGameSetup& setup) {
  // Restarts the waiting time, so the click that closed this screen is not soon taken for another
  // one.
  data::MenuClickTime = Now();
  DeleteBackground();
  for (int32_t n = 0; n < data::kMajorCount; ++n) {
    const int32_t flag = data::NationTable[n].flagImage;
    // Only the sprites go, the flag images stay loaded; the next DrawSetup places new sprites from
    // them.
    if (Offered(setup.chosenScenario, n) && flag > 0 && SpriteExists(flag) == 1) DeleteSprite(flag);
  }
  ClearEntryBuffer();
  // The set-up outlives the screen, so a `leave` still set would close it in the first frame of
  // the next visit.
  setup.leave = 0;
}

}  // namespace

// Skips the set-up screen and its search for a player nation; PlayerNation is used as it stands.
void StartSinglePlayerGame(int32_t scenario) { StartNewGame(scenario); }

// One object for the whole run: mode and scenario survive the trip to the load screen and back.
NewGameSetup& NewGameSetupState() {
  static NewGameSetup setup;
  return setup;
}

void ResetNewGameSetupMode() { NewGameSetupState().mode = 2; }

void RunLanguageScreen() {
  data::NationRecord& german = data::NationTable[kGermanNation];
  if (FirstFrame()) {
    OpenScreen("menues\\LanguageSelection.jpg", kColourSnow);
    if (german.flagImage != kGermanFlagWhileChoosing) {
      // Writing a sheet cell back into the field is what makes LoadFlagImages cut this flag again;
      // a field already holding an image number would be skipped.
      german.flagImage = kGermanFlagWhileChoosing;
      LoadFlagImages();
    }
  }
  DrawBackgroundPicture();
  // Read only after the loading above, which may have changed the German flag's number.
  const int32_t englishFlag = data::NationTable[kEnglishNation].flagImage, germanFlag = german.flagImage;
  const int32_t ex = AtX(0.25f), ey = AtY(0.55f), gx = AtX(0.8f), gy = AtY(0.15f);
  ShowFlag(englishFlag, ex - 25, ey);
  ShowFlag(germanFlag, gx - 25, gy);
  SetTextOpaque();
  DrawCenteredText(gx, AtY(0.25f), "BITTE KLICKEN SIE AUF EINE FAHNE");
  DrawCenteredText(gx, AtY(0.3f), "ZUR AUSWAHL IHRER SPRACHE !");
  DrawCenteredText(ex, AtY(0.65f), "PLEASE CLICK ON A FLAG TO");
  DrawCenteredText(ex, AtY(0.7f), "SELECT YOUR LANGUAGE !");
  SetTextTransparent();
  const int32_t bx = AtX(0.5f), by = AtY(0.85f);
  // The label names the language now in force; clicking it accepts that language and leaves, while
  // the flags only switch.
  DrawButton(bx, by, data::Language == 1 ? "DEUTSCH" : "ENGLISH");

  if (!ClickReady(600)) return;
  data::MenuClickTime = Now();
  const int32_t mx = MouseX(), my = MouseY();
  // A flag answers wherever the player sees it: its whole picture, from its
  // top to its bottom.
  const auto onFlag = [mx, my](int32_t flag, int32_t x, int32_t y) {
    // Without a sprite there is no height to ask for, so 30 pixels stand in.
    const int32_t height = SpriteExists(flag) == 1 ? SpriteHeight(flag) : 30;
    return mx >= x - 25 && mx <= x + 25 && my >= y && my <= y + height;
  };
  if (onFlag(englishFlag, ex, ey)) {
    PlayClick();
    data::Language = 0;
    SetSpriteAlpha(englishFlag, 255);
    SetSpriteAlpha(germanFlag, 85);
  } else if (onFlag(germanFlag, gx, gy)) {
    PlayClick();
    data::Language = 1;
    SetSpriteAlpha(germanFlag, 255);
    SetSpriteAlpha(englishFlag, 85);
  } else if (InButton(mx, my, bx, by)) {
    PlayClick();
    // The sprites must go before the flag field changes below, while both numbers still name the
    // ones on display.
    if (SpriteExists(englishFlag) == 1) DeleteSprite(englishFlag);
    if (SpriteExists(germanFlag) == 1) DeleteSprite(germanFlag);
    LeaveScreen();
    // Puts the in-game flag in place of the one used for choosing: cell 62 is cut into image 211,
    // and the field then names that image.
    german.flagImage = kGermanFlagInGame;
    LoadFlagImages();
    data::SaveSettings();
    data::FrontEndState = kFrontEndMainMenu;
  }
}

// Draws first and reads the input afterwards, so a click meets the set-up as DrawSetup has just
// corrected it. The message boxes come last, to lie on top of the buttons.
void RunNewGameScreen() {
  NewGameSetup& setup = NewGameSetupState();
  if (FirstFrame()) OpenScreen("menues\\SinglePlayer.PNG", kColourSnow);
  DrawBackgroundPicture();
  DrawSetup(setup);
  const uint8_t confirmed = PollAllComputerConfirmation();
  // A mouse click counts only when more than 600 ms have passed since the last one, so a held
  // button does not switch a nation on and off in every frame. The Space key's answer does not
  // wait.
  if ((MouseClick() == 1 && Now() - data::MenuClickTime > 600) || confirmed == 1) {
    data::MenuClickTime = Now();
    SetupClicks(setup, confirmed);
  }
  if (setup.leave == 1 || confirmed == 1) {
    LeaveSetup(setup);
    return;
  }
  if (setup.loadRefused == 1) DrawInvalidFileBox();
  if (data::ComputerOnlyGame == 1) DrawAllComputerConfirmation();
}

// ComputerOnlyGame also says that the question is open. Return closes it and is tested first, so
// it wins when both keys are down; Space leaves the flag set for SetupClicks to carry on.
uint8_t PollAllComputerConfirmation() {
  if (data::ComputerOnlyGame == 0) return 0;
  if (ReturnKey() == 1) {
    data::ComputerOnlyGame = 0;
    ClearEntryBuffer();
    return 0;
  }
  return SpaceKey() == 1 ? 1 : 0;
}

void DrawAllComputerConfirmation() {
  const int32_t cx = Width() / 2, cy = Height() / 2;
  DrawMessageBox(
      cx, cy, ColourTable[kColourSnow], ColourTable[kColourBlack],
      {{-50, Say("You realy want to start a AI game ?", "Wirklich ein KI-Spiel starten ?")},
       {-25, Say("(all orders for all nations will be done by the AI)", "(alle Staaten werden von der KI gesteuert)")},
       {25, Say("Please click [SPACE] to do so or", "Dann bitte zur Bestaetigung [SPACE] (=Leetaste) oder")},
       {50, Say("click [RETURN] to cancel the game.", "[RETURN] zum Beenden druecken.")}});
  // DrawMessageBox restores the text size but not the ink, so black is set again for whatever is
  // written next.
  SetInk(ColourTable[kColourBlack], ColourTable[kColourSnow]);
}

}  // namespace game::map
