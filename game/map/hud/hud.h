#pragma once
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

// The strategic-map HUD: the frame picture with the minimap, the title line,
// the help box of each order phase, the battle and end-of-phase boxes, the
// information and status boxes, the unit information panel, the minimap build
// and the rules-manual viewer. DrawMapHud is also the stepper of the turn:
// while nothing waits for the player it advances a province event or the
// execution phase by one step per frame.
//
// Shared values are kept in game/data under the names the savegame uses:
//   map input on           = OrderWindowFlag
//   province event step    = EventStep
//   local nation           = TurnNation (outside 0-9: none)
//   game by e-mail         = MailGame
//   minimap scales x and z = HudPosition[0], HudPosition[1]
//   offensive number       = OffensiveIndex
//   income / maintenance   = NationAdminTable income / maintenance
//   a layout box's size    = ScreenBoxTable mapScreen[0] (width), [1] (height)
//   supported nation       = SelectionState.selectedNation
//   move animation         = SelectionState.animationState
//   last battle step time  = BattleStepTime
//   HUD images built       = HudImagesBuilt (flow_values.h)
//   the panel's thing      = PanelClass, PanelProvince, PanelSide, PanelItem (selection.h)
#include "game/data/flow_values.h"
#include "game/data/selection.h"
#include "game/map/frontend/colour_table.h"  // kColourBlack, ...

namespace game::map {

// ---- Values of the HUD ---------------------------------------------------------

// Top-left corner of the open box, from which the box click handlers measure.
extern int32_t BoxOrigin[2];

// The time the turn-start box loaded its picture (its first frame).
extern int32_t TurnStartBoxTime;

constexpr int kInfoLineCount = 12;
constexpr int kInfoLineSize = 256;
constexpr int kInfoLabelSize = 32;
constexpr int kInfoWrapWidth = 60;

struct InfoBoxRecord {
  int32_t image;  // 0 or less: no picture
  char title[kInfoLineSize];
  char lines[kInfoLineCount][kInfoLineSize];
  char buttonOne[kInfoLabelSize];  // one character or less: no button
  char buttonTwo[kInfoLabelSize];
  // The order window (research, production, diplomacy) the box was opened
  // over, 0 none: the box stands over it, and closing the box goes back to
  // it with its pending units as they were.
  int32_t coveredWindow;
};
extern InfoBoxRecord InfoBoxText;

// The manual viewer: the page shown (0 closed), the contents entries and the
// index of the last entry read (0 before the contents file is read).
constexpr int kManualContentsSize = 100;
constexpr int kManualLineSize = 128;
struct ManualEntry {
  int32_t page;
  char text[kManualLineSize];
};
extern int32_t ManualPage;
extern ManualEntry ManualContents[kManualContentsSize];
extern int32_t ManualContentsLast;

// Set once the movement box has marked the computer nations' free units in
// the current turn; a new turn date, or CleanUpTurnMarks, clears it.
extern uint8_t FreeUnitsMarked;

// ---- What the HUD reaches in other parts of the game --------------------------

// Missing members fall back to the defaults noted: what happens in a game
// without that part.
struct HudServices {
  std::function<int32_t()> frameTime;          // the strategic frame's time; default FrameTime
  std::function<void()> showHudTips;           // hover tip of the HUD button under the mouse; nothing
  std::function<void()> runUnitGallery;        // the unit gallery's frame (GameState 6); nothing
  std::function<int32_t()> readProvinceEventBlock;  // 0 when the event file has no further block; default 0
  std::function<int32_t()> executeProvinceEvent;    // 0 when no further work this frame; default 0
  std::function<void()> runExecutionPhase;     // one step of the turn's execution; nothing
  std::function<void(int32_t nation)> drawResearchDialog;    // nothing
  std::function<void(int32_t nation)> drawProductionDialog;  // nothing
  std::function<void(int32_t nation)> drawDiplomacyDialog;   // nothing
  std::function<void()> formatPoliticsEventText;     // opens the box of the politics event; nothing
  std::function<void()> formatResearchProgressText;  // opens the box of the research progress; nothing
  std::function<void(int32_t nation)> markFreeUnitsForOrders;  // computer player; nothing
  std::function<void()> undimAllUnitObjects;   // nothing
  std::function<int32_t()> allClientsReady;    // every network client ready (no box); default 0
  std::function<void()> clearPeerTimeoutPause; // nothing
  std::function<int32_t()> otherSlotsReady;    // every used player slot but the local one ready; default 1
  std::function<int32_t()> chosenSaveSlot;     // the save slot of a loaded game, -1 none; default -1
  // Cuts cell (column, row) of a sheet of columns x rows cells (counted from
  // 1) into the image through the work bitmap; sets the cell's size. Default:
  // the shared-image cutter.
  std::function<void(const char* file, int32_t bitmap, int32_t image, int32_t column, int32_t row,
                     int32_t columns, int32_t rows, int32_t flag, int32_t& width, int32_t& height)>
      grabImageCell;
  std::function<uint32_t(int32_t entry)> colour;  // default ColourTable (its named entries before it is filled)
};
void SetHudServices(HudServices services);
const HudServices& Services();


// ---- Text log --------------------------------------------------------------------

// Every text the HUD draws, for tools and tests that check what the player
// reads: while a log is set, each text is appended to it as it is drawn.
struct HudText {
  int32_t x, y;
  std::string text;
  bool centred;
  int32_t width;  // in pixels, in the text size it was drawn in
};
void RecordHudTexts(std::vector<HudText>* log);

// ---- Frame -----------------------------------------------------------------------

// The per-frame 2D layer of the strategic map and the turn's stepper.
void DrawMapHud();
// Text size 12, black ink on snow.
void ResetTextStyle();
// A window pasted over the HUD (an order dialog) hides, for this frame, the
// HUD's sprites under its picture placed at (x, y): sprites are drawn after
// every pasted picture, so the buttons, the compass and the panel's flag
// would stand on top of the window. DrawMapHud shows them again at the start
// of the next frame, so a closed window gives them back.
void CoverHudSprites(int32_t image, int32_t x, int32_t y);
// The sprites covered in the last frame shown again (those still there).
void UncoverHudSprites();
// The minimap viewport marker's top-left corner; false (no marker) while a
// minimap scale is 0 or the position is out of reach.
bool MinimapMarkerPosition(int32_t& x, int32_t& y);

// ---- Title line ------------------------------------------------------------------

// Rebuilds PhaseTitleText; stores the local nation's income and maintenance.
const char* BuildPhaseTitleText();

// ---- Order-phase help boxes --------------------------------------------------------

void DrawTurnStartBox();
void DrawOffensiveBox();
void DrawSupportOffensiveBox();
void DrawAirSeaAttackBox();
void DrawMovementBox();
void SkipTransportPhase();
void DrawPoliticsBox();
void SkipConstructionPhase();
void DrawResearchBox();
void DrawProductionBox();
void DrawOrdersCompleteBox();
// The war check of the attack boxes: some major in the game is at war with
// PlayerNation (none for a nation outside 0-9).
bool PlayerHasEnemy();
// The cost in PP of the offensive being entered.
int32_t OffensiveCost(int32_t offensiveNumber);
// Whether the turn-start box offers "START".
bool TurnMayStart();
// Diagnostic listing of a nation's supply centres and marked provinces.
void DrawSupplyCentreList(int32_t nation, int32_t x, int32_t y);
// Clears the per-turn marks of the boxes (call at each turn's start).
void CleanUpTurnMarks();

// ---- Battle and end-of-phase boxes ---------------------------------------------------

void DrawLandBattleBox();
void DrawSeaBattleBox();
void DrawAirBattleBox();
void DrawEndPhaseBox();
// The battle box's button label on this machine ("" when it has none).
const char* BattleBoxLabel();
// The second button of the land battle box, "FIRST PERSON", while the first
// button is offered and the first-person battle is (FirstPersonBattleOffered);
// else empty.
const char* BattleBoxSecondLabel();

// ---- Information and status boxes ------------------------------------------------------

// Opened over an order window (a refusal of the window), the box keeps that
// window (InfoBoxText.coveredWindow).
void ShowInfoBox(int32_t image, int32_t sound, const char* text, const char* buttonOne, const char* buttonTwo);
void DrawInfoBox();
// Whether the mode is one of the order windows (1001 research, 1002
// production, 1003 diplomacy).
bool IsOrderWindowMode(int32_t mode);
// The order window on the screen: WindowMode, or the window under the open
// information box; 0 none.
int32_t ShownOrderWindow();
// Wraps a text into the twelve lines of the information box.
void WrapInfoText(const char* text, char (&lines)[kInfoLineCount][kInfoLineSize]);
// The 400 x 400 box in the middle of the screen; positions relative to its corner.
void DrawCentreBox(int32_t leftNation, int32_t rightNation, const char* title, int32_t image1, int32_t image1X,
                   int32_t image1Y, int32_t image2, int32_t image2X, int32_t image2Y, int32_t textX, int32_t textY,
                   const char* const (&lines)[kInfoLineCount], const char* buttonOne, const char* buttonTwo,
                   const char* buttonThree);
// Where DrawCentreBox puts its buttons, relative to the box's corner: the
// row's y, the wide first button, and the small second and third buttons'
// left edges (-1: not shown).
struct CentreBoxButtons {
  int32_t rowY;
  int32_t firstX;
  int32_t secondX;
  int32_t thirdX;
};
CentreBoxButtons CentreBoxButtonLayout(const char* buttonOne, const char* buttonTwo, const char* buttonThree);
// The layout of a box with its first button alone (the help and start boxes).
CentreBoxButtons CentreBoxSingleButton();
// Which button of a layout the point (x, y), relative to the box's corner,
// is on: 1 the first, 2 the second, 3 the third, 0 none. A button takes
// clicks over the 150 pixels from its left edge, from 5 above its top to 25
// below it; the second and third stand in the row under the first.
int32_t CentreBoxButtonAt(const CentreBoxButtons& b, int32_t x, int32_t y);
// The layouts of the boxes as they are drawn now: the information box
// (InfoBoxText's labels), the battle boxes (BattleBoxLabel and
// BattleBoxSecondLabel) and the phase-end box.
CentreBoxButtons InfoBoxButtons();
CentreBoxButtons BattleBoxButtons();
CentreBoxButtons EndPhaseBoxButtons();
// The open battle box's button at a screen point (the box at BoxOrigin):
// 1 CALCULATE, 2 FIRST PERSON, 0 none.
int32_t BattleBoxButtonAt(int32_t x, int32_t y);
// The information box's picture x and text start y from InfoBoxText.image.
void InfoBoxLayout(int32_t& pictureX, int32_t& textY);
// A blocking message (1 not enough oil, 2 the server ended the game, 3 not
// all clients ready) shown for five seconds.
void ShowStatusBox(int32_t kind);

// ---- Unit information panel -------------------------------------------------------------

// Draws the panel of PanelClass / PanelItem; returns the picture to show (0 none).
int32_t DrawUnitInfoPanel();
void DrawLoadedUnitsList(int32_t province, int32_t side, int32_t slot);
void DrawTransportUnitLine(int32_t province, int32_t side, int32_t slot);
// "%.12g" cut to five characters.
const char* FormatMaintenance(float cost);

// ---- Minimap and HUD build ----------------------------------------------------------------

void BuildMinimap();
// The seven pieces of the 800 x 600 frame picture and where they go on a
// display of w x h (left, top, right, bottom; right and bottom exclusive).
struct FramePiece {
  int32_t source[4];
  int32_t target[4];
};
void HudFramePieces(int32_t w, int32_t h, FramePiece (&pieces)[7]);
// The minimap frame and map pictures of a map scale (2 the world map, else
// Europe) and the map picture's horizontal offset in the frame.
const char* MinimapFrameFile(int32_t mapScale);
const char* MinimapPictureFile(int32_t mapScale);
int32_t MinimapPictureOffset(int32_t mapScale);

// ---- Manual viewer and read-outs ------------------------------------------------------------

void DrawManualViewer();
void DrawManualContents();
void DrawManualPage();
// Reads the contents file of the language; returns the entries read.
int32_t ReadManualContents();
// Fills the contents from the bytes of a contents file (one entry a line,
// the page number in its last one or two characters, at most 100 entries).
int32_t ParseManualContents(const uint8_t* data, size_t size);
void HandleManualViewerClick(int32_t x, int32_t y);
void ShowFrameRate(int32_t x, int32_t y);
void ShowCameraPosition(int32_t x, int32_t y);

}  // namespace game::map
