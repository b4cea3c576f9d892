/*
 * Drives the program as a state machine: RunGame prepares the display, then feeds the state
 * returned by each RunLoopPass into the next one until the end state or a quit. The strategic
 * frame and the battle step hand back the next state, while the title step loads the
 * scenario-independent data and always leads to the map. GameState is a second, shared copy of the
 * state, so the paths here that force the map set it as well. Functions held in the Engine, Map
 * and Battle entry tables are tested before use, and an unset one is skipped.
 */
#include "game/flow/flow.h"

#include <cstring>
#include <string>

#include "engine/commands/bitmap.h"
#include "engine/commands/core.h"
#include "engine/commands/display.h"
#include "engine/commands/draw2d.h"
#include "engine/commands/file.h"
#include "engine/commands/input.h"
#include "engine/commands/text.h"
#include "game/data/flow_values.h"
#include "game/data/globals.h"
#include "game/data/menu_layout.h"
#include "game/data/running_game.h"
#include "game/data/save_folders.h"
#include "game/data/settings.h"
#include "game/data/unit_categories.h"
#include "game/data/universal_data.h"
#include "game/data/xml_reader.h"
#include "game/flow/entries.h"
#include "game/flow/strategic_frame.h"
#include "platform/data_error.h"
#include "platform/services.h"

namespace game::flow {
namespace {

using namespace game::data;

constexpr int32_t kCoverBitmap = 1;
constexpr int32_t kCoverStretchedBitmap = 18;
constexpr int32_t kTitleMusic = 1000;
constexpr int32_t kCardWaitMs = 3000;
constexpr int32_t kTitleEndMs = 18000;
constexpr uint32_t kWaitStepMs = 10;

uint32_t Colour(int32_t index) { return Map().colour ? Map().colour(index) : 0u; }

// Calling an empty std::function throws std::bad_function_call, so an unset entry is passed over
// instead.
void Call(const std::function<void()>& f) {
  if (f) f();
}

// Without the check entry the answer is true, and RunGame then ends only through kStateEnd.
bool Running() { return !Engine().checkEngineRunning || Engine().checkEngineRunning(); }

void Present() { Call(Engine().sync); }

int32_t RunBattleStep() {
  if (Battle().runBattleFrame) return Battle().runBattleFrame();
  GameState = kStateMap;
  return GameState;
}

}  // namespace

void PrepareGameLoop() {
  const EngineEntries& e = Engine();
  if (e.setDisplayMode) e.setDisplayMode(800, 600, 16);
  Call(e.disableEscapeKey);
  if (e.setWindowLayout) e.setWindowLayout(0, 0, 0);
  Call(e.maximizeWindow);
  Call(e.autoCamOff);
  if (e.backdropOff) e.backdropOff(0);
  if (e.setSyncRate) e.setSyncRate(32);
  Call(e.syncOn);
  Call(e.startCollision);
}

int RunGame() {
  PrepareGameLoop();
  int32_t state = kStateFirstStart;
  while (Running()) {
    if (state == kStateEnd) break;
    state = RunLoopPass(state);
  }
  return 0;
}

int32_t RunLoopPass(int32_t state) {
  switch (state) {
    case kStateFirstStart:
    case kStateReload:
      // The state's number doubles as the reentry argument: 0 gives the first start, 5 the reload.
      RunTitleScreen(state);
      return kStateMap;
    case kStateMap: {
      const int32_t next = RunStrategicFrame();
      // A pass that leaves for the gallery, a reload or the end presents nothing, unlike
      // kStateMapSynced, which presents whatever comes next.
      if (next == kStateMap || next == kStateMapSynced || next == kStateBattle) Present();
      return next;
    }
    case kStateMapSynced: {
      const int32_t next = RunStrategicFrame();
      Present();
      return next;
    }
    case kStateBattle: {
      const int32_t next = RunBattleStep();
      Present();
      return next;
    }
    case kStateEnd:
      return kStateEnd;
    case kStateGallery: {
      const int32_t next = RunStrategicFrame();
      if (next == kStateGallery || next == kStateMap) Present();
      return next;
    }
    case kStateBackToMap:
      // The shared state goes back to the map with the loop's, or every
      // strategic pass would return 7 again without a frame.
      GameState = kStateMap;
      return kStateMap;
    default:
      platform::ReportDataError("", 0, "GameState",
                                "game state " + std::to_string(state) + " is unknown; the strategic map goes on");
      GameState = kStateMap;
      return kStateMap;
  }
}

bool WaitSinceTitleStart(int32_t ms) {
  const EngineEntries& e = Engine();
  for (;;) {
    // The comparison is strict: with ms 3000, an elapsed 3000 still waits and 3001 returns. Time
    // and space key are tested before the quit, so either one gives true even when a quit is
    // pending.
    if (static_cast<int32_t>(TimerMilliseconds() - TitleStartTime) > ms) return true;
    if (e.spaceKeyDown && e.spaceKeyDown()) return true;
    Call(e.pumpEvents);
    if (!Running()) return false;
    platform::SleepMilliseconds(kWaitStepMs);
  }
}

const char* TitleCardLine() { return Language == 1 ? "3D-STRATEGIESPIEL" : "3D STRATEGY GAME"; }
const char* TitleCardSubtitle() {
  return Language == 1 ? "EUROPA IN FLAMMEN 1939 - 1945" : "EUROPE IN FLAMES 1939 - 1945";
}

void DrawTitleCard() {
  // The three lines sit 100 pixels apart around the screen centre; at 800 x 600 they are drawn at
  // x 400 and y 200, 300 and 400.
  const int32_t w = ScreenWidth();
  const int32_t h = ScreenHeight();
  SetTextFont("Courier New");
  SetTextTransparent();
  SetInk(RGB(195, 0, 0), RGB(135, 0, 27));
  SetTextSize(96);
  SetTextBoldItalic();
  DrawCenteredText(w / 2, h / 2 - 100, "VALTORIA");
  SetInk(RGB(255, 211, 80), RGB(135, 0, 27));
  SetTextSize(48);
  SetTextBold();
  DrawCenteredText(w / 2, h / 2, TitleCardLine());
  DrawCenteredText(w / 2, h / 2 + 100, TitleCardSubtitle());
}

void InitGameStartup() {
  ProgramStage = 2;
  const int32_t now = TimerMilliseconds();
  TurnStartTime = now;
  MenuClickTime = now;
  CameraKeyTime = now;
  MapCameraId = 0;
  SetCurrentFolder("files");
  // Each value adds a block size to the one before: 870, 8560, 8871, 9041, 29041. The extra
  // terrain numbers start at 29042, just past the last, so changing one size means changing every
  // literal after it.
  ObjectNumberRanges[kRangeUnits] = 870;
  ObjectNumberRanges[kRangeScenery] = 870 + 7690;
  ObjectNumberRanges[kRangeMarkers] = 8560 + 311;
  ObjectNumberRanges[kRangeFree] = 8871 + 170;
  ObjectNumberRanges[kRangeTerrain] = 9041 + 20000;
  for (int i = 0; i < kExtraTerrainCount; ++i) ExtraTerrainNumbers[i] = 29042 + i;
  // The trailing backslash belongs to the value, because ShowStartCover appends
  // "menues\\StartCover.jpg" to it directly.
  std::strcpy(DataFolder, "Valtoria\\");
  std::strcpy(ScenarioDataFile, "datas\\valtoria.xml");
  CreateSaveFolders();
  SetInk(Colour(0), 0);
  SetTextFont("Arial");
  SetTextSize(18);
  SetTextBold();
  SetTextTransparent();
}

void ShowStartCover() {
  const std::string folder = DataFolder;
  // The setting is scaled to volume * 5 - 400, so 80 gives 0 and 0 gives -400. The settings must
  // be loaded before this runs.
  if (Map().playMusicFile)
    Map().playMusicFile("Soverine1944.mp3", kTitleMusic, GameSettings.soundVolume * 5 - 400);
  if (Map().loadScreenBackground)
    Map().loadScreenBackground((folder + "menues\\StartCover.jpg").c_str(), kCoverBitmap, kCoverStretchedBitmap, 0);
  if (BitmapExists(kCoverStretchedBitmap)) CopyBitmap(kCoverStretchedBitmap, 0);
  Present();
}

void RunTitleScreen(int32_t reentry) {
  const bool first = reentry == 0;
  const MapEntries& m = Map();
  if (first) {
    InitGameStartup();
    FrontEndState = LoadSettings() == 1 ? 1 : 14;
    SeedRandom(static_cast<int32_t>(platform::ClockSeed()));
    // Both title waits count from here, so loading time is part of them: if loading takes 5
    // seconds, the 3-second wait returns at once, and the card stays until 18 seconds after this
    // moment.
    TitleStartTime = TimerMilliseconds();
  } else {
    FrontEndState = 6;
  }
  if (m.resetMapScene) m.resetMapScene(0);
  // XmlMode is shared state that has to be set before each load: data mode for the universal data,
  // menu mode for the categories and the layout.
  XmlMode = kXmlModeData;
  LoadUniversalData(1);
  XmlMode = kXmlModeMenu;
  AssignUnitCategories();
  LoadMenuLayout();
  HudImagesBuilt = 0;
  if (first) {
    ShowStartCover();
    Present();
  }
  Call(m.loadUiSounds);
  if (m.setUiSoundVolume) m.setUiSoundVolume(GameSettings.soundVolume);
  Call(m.initColourTable);
  Call(m.loadSharedImages);
  Call(m.loadMenuGraphics);
  // A quit during the first wait gives false and skips the card. The second wait's result can be
  // ignored, since RunGame tests for a quit before its next pass.
  if (first && WaitSinceTitleStart(kCardWaitMs)) {
    DrawTitleCard();
    Present();
    WaitSinceTitleStart(kTitleEndMs);
  }
  ClearEntryBuffer();
  ClearScreen(Colour(0));
  if (first && BitmapExists(kCoverBitmap)) DeleteBitmap(kCoverBitmap);
  GameState = kStateMap;
  MatchedSaveSlot = -1;
}

}  // namespace game::flow
