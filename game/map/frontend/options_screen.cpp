// The options screen and the quit screen.
#include <algorithm>
#include <string>
#include <vector>

#include "engine/commands/bitmap.h"
#include "engine/commands/core.h"
#include "engine/commands/image.h"
#include "engine/commands/input.h"
#include "engine/commands/music.h"
#include "engine/commands/sound.h"
#include "engine/commands/sprite.h"
#include "engine/commands/text.h"
#include "game/data/globals.h"
#include "game/data/settings.h"
#include "game/map/frontend/colour_table.h"
#include "game/map/frontend/frontend.h"
#include "game/map/frontend/menu_graphics.h"
#include "game/map/frontend/screen_kit.h"
#include "game/map/frontend/sounds.h"

namespace game::map {

namespace {

using namespace screen;

// Images and sprites of the options screen.
constexpr int32_t kVolumeLine = 100, kBonusLine = 104, kBattleLine = 106, kTextTimeLine = 108, kUnitLine = 110,
                  kCameraLine = 112;
constexpr int32_t kModeBar = 102, kScrollArrows = 103;
constexpr int32_t kModeRows = 5;

enum class Slider { Volume, Bonus, Camera, Unit, TextTime, Battle };
struct SliderInfo {
  Slider slider;
  int32_t line;  // its knob is line + 1
  float y;
};
// In the order the drag tests them.
constexpr SliderInfo kSliders[] = {
    {Slider::Volume, kVolumeLine, 0.8f},    {Slider::Bonus, kBonusLine, 0.6f},
    {Slider::Camera, kCameraLine, 0.35f},   {Slider::Unit, kUnitLine, 0.4f},
    {Slider::TextTime, kTextTimeLine, 0.45f}, {Slider::Battle, kBattleLine, 0.5f},
};

// The label left of a slider line.
const char* SliderLabel(Slider slider) {
  switch (slider) {
    case Slider::Volume: return Say("Sound volume:", "Lautstaerke:");
    case Slider::Bonus: return Say("-/+ production points bonus (PP) for AI:", "-/+ Produktionspunkte-Bonus (PP) f\xFCr KI:");
    case Slider::Camera: return Say("Camera Speed:", "Kamera-Geschwindigkeit:");
    case Slider::Unit: return Say("Unit Movement Speed:", "Einheiten-Geschwindigkeit:");
    case Slider::TextTime: return Say("Visibility time of text screens:", "Anzeigedauer Info-Boxen:");
    case Slider::Battle: return Say("Time factor for animated battles:", "Zeitfaktor animierte Schlachten:");
  }
  return "";
}

// The left end of the slider lines: 200 px left of the middle, moved right
// as far as the widest label in the screen's language needs (labels start
// at 0.1 W), but never so far that a line of 400 px and its knob leave the
// screen.
int32_t SliderLineX() {
  int32_t widest = 0;
  for (const SliderInfo& s : kSliders) widest = std::max(widest, TextWidth(SliderLabel(s.slider)));
  const int32_t clear = AtX(0.1f) + widest + 8;
  return std::max(AtX(0.5f) - 200, std::min(clear, AtX(1.0f) - 425));
}

// The first column of the language and first-person buttons: at 0.4 W,
// moved right as far as the longer of the two lines' labels needs.
int32_t FirstButtonX() {
  const int32_t widest = std::max(TextWidth(Say("Language:", "Sprache:")),
                                  TextWidth(Say("FPS battles:", "Ego-Shooter-Schlachten:")));
  return std::max(AtX(0.4f), AtX(0.1f) + widest + 8 + 75);
}

constexpr float kModeRowY[kModeRows] = {0.05f, 0.1f, 0.15f, 0.2f, 0.25f};

std::vector<data::DisplayModeValue> ListModes() {
  FrontEndHooks& hooks = Hooks();
  if (hooks.listModes) return hooks.listModes();
  return data::EngineDisplayAccess().listModes();
}

bool ModeOffered(const data::DisplayModeValue& mode) {
  FrontEndHooks& hooks = Hooks();
  if (hooks.checkMode) return hooks.checkMode(mode);
  return data::EngineDisplayAccess().hasMode(mode);
}

// The index-th (1-based) mode of at least 800 x 600 x 16; false when none.
bool ListedMode(const std::vector<data::DisplayModeValue>& modes, int32_t index, data::DisplayModeValue& found) {
  int32_t seen = 0;
  for (const data::DisplayModeValue& m : modes) {
    if (m.width < 800 || m.height < 600 || m.depth < 16) continue;
    if (++seen == index) {
      found = m;
      return true;
    }
  }
  return false;
}

// The modes as the checklist held them when the screen opened.
std::vector<data::DisplayModeValue>& KeptModes() {
  static std::vector<data::DisplayModeValue> modes;
  return modes;
}

void OpenOptions() {
  OptionsScreenState& state = OptionsState();
  OpenScreen("menues\\Options.png", kColourSnow);
  const int32_t lineX = SliderLineX();
  for (const SliderInfo& s : kSliders) {
    LoadImageEx("media\\images\\horizontal_scroll-line.BMP", s.line, 1);
    PlaceSprite(s.line, static_cast<float>(lineX), static_cast<float>(AtY(s.y)), s.line);
    SetSprite(s.line, 0, 1);
    SetSpritePriority(s.line, 1);
    const int32_t knob = s.line + 1;
    LoadImageEx("media\\images\\button-circle-1.BMP", knob, 1);
    PlaceSprite(knob, 10000, 10000, knob);
    SetSprite(knob, 0, 1);
  }
  // The mode bar is never shown where it stands: it is pasted under each
  // listed mode's text (a sprite on the screen would cover the text of the
  // row it rests on).
  PlaceSprite(kModeBar, 10000, 10000, 18);
  StretchSprite(kModeBar, 200, 100);
  SetSprite(kModeBar, 0, 0);
  HideSprite(kModeBar);
  LoadImageEx((std::string(data::DataFolder) + "menues\\screens\\Up-Down-Button.BMP").c_str(), kScrollArrows, 1);
  PlaceSprite(kScrollArrows, static_cast<float>(AtX(0.25f)), static_cast<float>(AtY(0.15f)), kScrollArrows);
  SetSprite(kScrollArrows, 0, 1);
  KeptModes() = ListModes();
  state.modeCount = static_cast<int32_t>(KeptModes().size());
  MouseMoveX();  // movement before the screen opened moves no slider
}

void WriteSettings() { data::SaveSettings(); }

// The clicks of a frame; false when the frame ends here.
bool OptionsClick(int32_t mx, int32_t my) {
  OptionsScreenState& state = OptionsState();
  const int32_t W2 = AtX(0.5f);
  if (mx >= W2 - 150 && mx <= W2 + 150) {
    for (int32_t r = 1; r <= kModeRows; ++r) {
      if (!InBand(my, AtY(kModeRowY[r - 1]))) continue;
      data::DisplayModeValue mode;
      if (!ListedMode(KeptModes(), state.firstListedMode + r - 1, mode)) return false;
      if (ModeOffered(mode)) {
        data::GameSettings.displayWidth = mode.width;
        data::GameSettings.displayHeight = mode.height;
        data::GameSettings.displayDepth = mode.depth;
        PlayClick();
        data::ApplyDisplaySettings();
        WriteSettings();
        // The screen opens afresh at the new size (the title routine reopens it).
        DeleteBackground();
        return false;
      }
    }
  }
  const int32_t x1 = FirstButtonX(), x2 = AtX(0.7f);
  auto inLeft = [&](int32_t x) { return x >= x1 - 74 && x <= x1 + 75; };
  auto inRight = [&](int32_t x) { return x >= x2 - 74 && x <= x2 + 75; };
  if (InBand(my, AtY(0.7f)) && (inLeft(mx) || inRight(mx))) {
    data::Language = inLeft(mx) ? 0 : 1;
    PlayClick();
    WriteSettings();
  }
  if (InBand(my, AtY(0.75f)) && (inLeft(mx) || inRight(mx))) {
    data::FirstPersonBattles = inLeft(mx) ? 0 : 1;
    PlayClick();
    WriteSettings();
  }
  if (InButton(mx, my, W2, AtY(0.9f))) {
    PlayClick();
    data::FrontEndState = kFrontEndMainMenu;
    state.leave = 1;
    state.firstListedMode = 1;
    state.modeCount = 0;
  }
  const int32_t ax = AtX(0.25f), ay = AtY(0.15f);
  const int32_t aw = SpriteWidth(kScrollArrows), ah = SpriteHeight(kScrollArrows);
  if (mx >= ax && mx <= ax + aw) {
    if (my >= ay && my < ay + ah / 2) {
      if (state.firstListedMode > 1) --state.firstListedMode;
      PlayClick();
    } else if (my >= ay + ah / 2 && my <= ay + ah) {
      if (state.firstListedMode < state.modeCount) ++state.firstListedMode;
      PlayClick();
    }
  }
  return true;
}

void DragSliders(int32_t mx, int32_t my, int32_t moveX) {
  OptionsScreenState& state = OptionsState();
  if (moveX == 0) return;
  data::GameSettingsRecord& g = data::GameSettings;
  const int32_t lineX = SliderLineX();
  for (const SliderInfo& s : kSliders) {
    const int32_t y = AtY(s.y);
    if (mx < lineX || mx > lineX + SpriteWidth(s.line) || my < y || my > y + SpriteHeight(s.line)) continue;
    const int32_t step4 = std::clamp(moveX, -4, 4);
    switch (s.slider) {
      case Slider::Volume:
        g.soundVolume = std::clamp(g.soundVolume + (moveX > 0 ? 1 : -1), 80, 100);
        if (MusicExists(kFrontEndMusic) == 1 && MusicPlaying(kFrontEndMusic) == 1) {
          SetMusicVolume(kFrontEndMusic, (g.soundVolume - 80) * 5);
          state.changed = 1;
        }
        break;
      case Slider::Bonus:
        g.computerStrength = std::clamp(g.computerStrength + std::clamp(moveX, -3, 3), 0, 100);
        state.changed = 1;
        break;
      case Slider::Camera:
        g.cameraSpeed = std::clamp(g.cameraSpeed + static_cast<float>(step4), 1.0f, 100.0f);
        state.changed = 1;
        break;
      case Slider::Unit:
        g.unitMoveSpeed = std::clamp(g.unitMoveSpeed + static_cast<float>(step4), 1.0f, 100.0f);
        state.changed = 1;
        break;
      case Slider::TextTime:
        data::MapMouseDelay = std::clamp(data::MapMouseDelay + step4, 0, 100);
        state.changed = 1;
        break;
      case Slider::Battle:
        g.battleSpeed = std::clamp(g.battleSpeed + step4, 0, 100);
        data::SideSwitchPause = g.battleSpeed * 8000 / 100;
        state.changed = 1;
        break;
    }
  }
}

int32_t KnobX(float value) { return static_cast<int32_t>(value * 4.0f) + SliderLineX() - 25; }

void DrawOptions() {
  OptionsScreenState& state = OptionsState();
  const data::GameSettingsRecord& g = data::GameSettings;
  SetTextOpaque();
  const int32_t lx = AtX(0.1f);
  DrawTextAt(lx, AtY(0.05f), Say("Screen resolutions:", "Bildschirm-Aufloesung:"));
  for (const SliderInfo& info : kSliders) DrawTextAt(lx, AtY(info.y), SliderLabel(info.slider));
  DrawTextAt(lx, AtY(0.7f), Say("Language:", "Sprache:"));
  DrawTextAt(lx, AtY(0.75f), Say("FPS battles:", "Ego-Shooter-Schlachten:"));
  DrawCenteredText(AtX(0.55f), AtY(0.75f),
                   data::FirstPersonBattles != 1 ? Say("ON", "AN") : Say("OFF", "AUS"));

  SetTextTransparent();
  for (int32_t r = 1; r <= kModeRows; ++r) {
    const int32_t y = AtY(kModeRowY[r - 1]);
    PositionSprite(kModeBar, AtX(0.5f) - 150, y - 6);
    data::DisplayModeValue mode;
    if (!ListedMode(KeptModes(), state.firstListedMode + r - 1, mode)) break;
    // Each mode stands on the bar, which spans the row's hit band.
    PasteSprite(kModeBar, AtX(0.5f) - 150, y - 6);
    const std::string text = std::to_string(mode.width) + " pixel * " + std::to_string(mode.height) + " pixel * " +
                             std::to_string(mode.depth) + " bit";
    DrawCenteredText(AtX(0.5f), y, text.c_str());
  }

  // The language may have changed: the lines follow their labels.
  for (const SliderInfo& s : kSliders) PositionSprite(s.line, SliderLineX(), AtY(s.y));
  PositionSprite(kCameraLine + 1, KnobX(g.cameraSpeed), AtY(0.35f) - 7);
  PositionSprite(kUnitLine + 1, KnobX(g.unitMoveSpeed), AtY(0.4f) - 7);
  PositionSprite(kTextTimeLine + 1, KnobX(static_cast<float>(data::MapMouseDelay)), AtY(0.45f) - 7);
  PositionSprite(kBattleLine + 1, KnobX(static_cast<float>(g.battleSpeed)), AtY(0.5f) - 7);
  PositionSprite(kBonusLine + 1, KnobX(static_cast<float>(g.computerStrength)), AtY(0.6f) - 7);
  PositionSprite(kVolumeLine + 1, (g.soundVolume - 80) * 20 + SliderLineX() - 25, AtY(0.8f) - 7);

  DrawButton(FirstButtonX(), AtY(0.7f), "ENGLISH");
  DrawButton(AtX(0.7f), AtY(0.7f), "DEUTSCH");
  DrawButton(FirstButtonX(), AtY(0.75f), Say("ON", "AN"));
  DrawButton(AtX(0.7f), AtY(0.75f), Say("OFF", "AUS"));
  DrawButton(AtX(0.5f), AtY(0.9f), Say("ACCEPT", "\xDC" "BERNEHMEN"));
}

void LeaveOptions() {
  OptionsScreenState& state = OptionsState();
  if (state.changed == 1) {
    SetUiSoundVolume(data::GameSettings.soundVolume);
    WriteSettings();
  }
  state.changed = 0;
  state.leave = 0;
  data::MenuClickTime = Now();
  DeleteBackground();
  for (int32_t n = 100; n <= 113; ++n) {
    if (SpriteExists(n) == 1) DeleteSprite(n);
    if (n != kModeBar && ImageExists(n) == 1) DeleteImage(n);
  }
  ClearEntryBuffer();
}

}  // namespace

OptionsScreenState& OptionsState() {
  static OptionsScreenState state;
  return state;
}

void RunOptionsScreen() {
  if (FirstFrame()) OpenOptions();
  DrawBackgroundPicture();
  const int32_t mx = MouseX(), my = MouseY();
  const int32_t moveX = MouseMoveX();
  if (ClickReady(600)) {
    data::MenuClickTime = Now();
    if (!OptionsClick(mx, my)) return;
  }
  if ((MouseClick() & 1) != 0) DragSliders(mx, my, moveX);
  DrawOptions();
  if (OptionsState().leave == 1) LeaveOptions();
}

void RunQuitScreen() {
  if (FirstFrame()) OpenScreen("menues\\QuitGame.PNG", kColourSnow);
  DrawBackgroundPicture();
  SetTextOpaque();
  DrawCenteredText(AtX(0.5f), AtY(0.15f),
                   Say(" THANK YOU FOR PLAYING VALTORIA ! ", " VIELEN DANK F\xDCR DIE UNTERHALTUNG MIT VALTORIA ! "));
  SetTextTransparent();
  const int32_t y = AtY(0.9f), cancelX = AtX(0.4f), quitX = AtX(0.6f);
  DrawButton(cancelX, y, Say("CANCEL", "ABBRUCH"));
  DrawButton(quitX, y, Say("QUIT VALTORIA", "BEENDE VALTORIA"));
  if (!ClickReady(1000)) return;
  const int32_t mx = MouseX(), my = MouseY();
  if (InButton(mx, my, cancelX, y)) {
    PlayClick();
    data::FrontEndState = kFrontEndMainMenu;
    data::MenuClickTime = Now();
    LeaveScreen();
    WaitMilliseconds(500);
  } else if (InButton(mx, my, quitX, y)) {
    PlayClick();
    WaitMilliseconds(1000);
    data::GameState = data::kGameStateQuit;
  }
}

}  // namespace game::map
