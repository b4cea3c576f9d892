#pragma once
#include <cstdint>
#include <functional>

// The player's input on the strategic map: the screen-edge layout, the mouse
// (edge scrolling, wheel, debounce, the automatic confirmation of boxes and
// the run of a computer-only game) and the camera keys; the click dispatcher
// with the HUD buttons, the phase-end box, the information box's buttons and
// the quit box; the choice of a stack, city or production entry with its
// cycling and highlights; the start boxes of the order phases; and the order
// clicks on map objects with the move source.
//
// Shared values live in game/data under the names the savegame keeps:
//   map input on            = OrderWindowFlag
//   local nation            = TurnNation
//   order number            = OrderCounter (CancelOrderByNumber undoes one)
//   offensive number        = OffensiveIndex
//   last click time         = MenuClickTime
//   typed-text clear time   = CameraKeyTime
//   box open time           = MapIdleTime (the frame sets it while no box is open)
//   game by e-mail          = MailGame
//   last click target       = MapInputValue
//   highlighted objects     = MapClickState[0], MapClickState[1]
//   highlight angle         = MapClickFloat
//   the choice              = PanelProvince, PanelSide, PanelItem, PanelClass,
//                             copied into MapSelection (province, side, item,
//                             city, class) for the savegame
//   SelectionState: target nation = selectedNation, target province =
//   selectedProvince, the move source (selectedPlace) = dialogProvince,
//   dialogCity, dialogBuilding, its count (orderCount) = dialogAmount, the
//   carrier = stackProvince, stackSide, stackSlot, the move animation =
//   animationState, the moving objects = moveMarkerObject, moveValueA,
//   moveValueB, the politics budget = reportValueC.
//   A stack's move mark is UnitSlot::marked, its movable count freeNumbers,
//   its ready flag freeForOrders.
#include "game/data/globals.h"
#include "game/data/running_game.h"

namespace game::map {

// ---- Layout ---------------------------------------------------------------------

constexpr int kEdgeAreaCount = 12;
struct EdgeArea {
  int32_t xMin, xMax, yMin, yMax;
};
extern EdgeArea ScreenEdgeAreas[kEdgeAreaCount];

// Fills ScreenEdgeAreas from the display's width and height.
void ComputeScreenLayout();
// The same from a given size.
void ComputeScreenLayoutFor(int32_t width, int32_t height);

// ---- Input state ----------------------------------------------------------------

extern int32_t LastMouseWheel;
// What the first button of the open information box does beyond closing it:
// 1 leave the game (the quit box), 0 nothing.
extern int32_t InfoBoxAction;
// The HUD sprite shown as pressed (0 none).
extern int32_t HighlightedSprite;
inline int32_t& LastClickTarget = game::data::MapInputValue;
inline int32_t& HighlightedObject = game::data::MapClickState[0];
inline int32_t& HighlightedObject2 = game::data::MapClickState[1];
inline float& HighlightAngle = game::data::MapClickFloat;

// ---- What the input reaches outside the strategic map ------------------------------

// The keys of one frame.
struct MapKeys {
  bool up = false, down = false, left = false, right = false, space = false, ctrl = false, enter = false;
  char typed = 0;  // the character of the key held, 0 none
};

enum class CameraStep { TurnLeft, TurnRight, Forward, Back, PanLeft, PanRight, ZoomIn, ZoomOut };

// A missing member does what its comment says: the engine's command, the
// strategic map's own operation, or what happens without that part of the game.
struct MapInputServices {
  // ---- Engine input and clock (default: the engine's commands) ----
  // mouseClick: the button bits of a new press, 0 while held (MouseClicked).
  std::function<int32_t()> mouseX, mouseY, mouseZ, mouseClick;
  std::function<int32_t()> timer;  // TimerMilliseconds
  std::function<MapKeys()> keys;
  std::function<void()> clearEntryBuffer;
  // One camera step on MapCameraId (default: the map camera's step).
  std::function<void(CameraStep step)> cameraStep;
  // The nearest object in [first, last] under the point, 0 none (default: PickObject).
  std::function<int32_t(int32_t x, int32_t y, int32_t first, int32_t last)> pickObject;
  // The display's size (default: ScreenWidth, ScreenHeight).
  std::function<int32_t()> screenWidth, screenHeight;

  // ---- The turn engine's windows and order rules (default: nothing, 0) ----
  std::function<void(int32_t x, int32_t y)> endOrderEntry;  // default: game::data::EndOrderEntry
  std::function<void(int32_t x, int32_t y, int32_t nation)> researchClick;
  std::function<void(int32_t x, int32_t y, int32_t nation, int32_t buttons)> productionClick;
  std::function<void(int32_t nation, int32_t x, int32_t y)> diplomacyClick;
  std::function<void(int32_t x, int32_t y, int32_t nation)> battleBoxClick;
  // The research and politics report boxes (11001, 11002) and the politics
  // box of a new alliance member; default: HandleInfoBoxClick.
  std::function<void(int32_t x, int32_t y, int32_t nation)> forwardInfoBoxClick;
  std::function<void(int32_t x, int32_t y, int32_t nation)> politicsBoxClick;
  std::function<int32_t(int32_t object, int32_t province)> checkFactorySelection;
  std::function<void(int32_t nation)> openProductionDialog;
  std::function<void(int32_t nation)> openResearchDialog;
  std::function<void(int32_t nation, int32_t province, int32_t side, int32_t city)> openDiplomacyDialog;
  std::function<int32_t(int32_t province)> checkOffensiveOrder;  // 1 when placed
  std::function<int32_t(int32_t province)> checkAttackTarget;    // 1 when placed
  std::function<int32_t(int32_t buttons, int32_t object, int32_t province, int32_t side, int32_t slot)>
      transferOrderInput;
  std::function<int32_t(int32_t object, int32_t province)> selectResearchCentre;  // 1 own centre
  // The turn state of a new nation over its main city (default: game::data::ResetTurnState).
  std::function<void(int32_t mainCityObject)> resetTurnState;
  // The map's sprites as the map shows them, after a new nation's turn start
  // showed every one (default: nothing, every sprite stays shown).
  std::function<void()> showMapSprites;
  // Loads the turn's temporary savegame again; false when refused (default: game::data::LoadGame).
  std::function<bool()> reloadTurn;
  // Writes a nation's order file; false when the write failed (default: game::data::WriteOrderFile).
  std::function<bool(int32_t nation)> writeOrderFile;

  // ---- Units (default: nothing, 0) ----
  std::function<uint8_t(int32_t nation, int32_t province, int32_t side, int32_t slot, int32_t count, int32_t target,
                        int32_t carrierSide, int32_t carrierSlot, uint8_t record, uint8_t keepTarget)>
      moveStackAlongPath;
  std::function<void(int32_t province, int32_t side, int32_t slot)> selectUnitSlot;
  std::function<void(int32_t target, int32_t nation, int32_t a, int32_t b, int32_t c, int32_t d)> markUnitsInReach;
  std::function<void(int32_t province)> clearProvinceOrderMarks;

  // ---- Network (default: a single machine) ----
  // Every client ready; otherwise shows the not-ready box (default: 1).
  std::function<int32_t()> allClientsReady;
  std::function<void(int32_t a, int32_t b)> sendOffensiveOrder;
  std::function<void()> uploadNationData;
  std::function<void(bool on)> markSendingRun;  // guaranteed sending and the sending run
  std::function<void()> runNetTick;
  std::function<void()> renderFrame;  // default: the engine's sync
  // Leaves the game for the main menu (default: the saved-game hooks' leave,
  // then the main menu).
  std::function<void()> leaveGameToMenu;
  // The save screen (FrontEndState 12) and the unit gallery (GameState 6)
  // are entered by setting the state; nothing here.
};
void SetMapInputServices(MapInputServices services);
const MapInputServices& InputServices();

// ---- Mouse and keys ------------------------------------------------------------------

// One frame of the map's mouse: edge scrolling, wheel, automatic confirmation, debounce, click.
void HandleMapMouse();
// One frame of the camera keys.
void HandleMapCameraKeys();
// True while the camera follows a moving object (keys, edges and wheel rest).
bool CameraFollowing();

// ---- Click dispatcher and HUD buttons ----------------------------------------------

void DispatchMapClick(int32_t x, int32_t y, int32_t buttons);
// act 1 performs the HUD button under the point; act 0 shows its tip only.
void HandleHudClick(int32_t x, int32_t y, uint8_t act);
void ShowHudTips();
// The screen row of the HUD buttons' hover tips (the unit gallery keeps it free).
int32_t HudTipRow();
void HandleEndPhaseBoxClick(int32_t x, int32_t y);
void HandleInfoBoxClick(int32_t x, int32_t y);
void OpenQuitBox();
// The rules manual of the language, opened as a document when it is a file
// inside the game's folders; false when it is not there.
bool OpenRulesManual();
// The cost in PP of offensive 0, 1 or 2 (0 outside).
int32_t OffensiveCostOf(int32_t offensive);

// ---- Choice and highlights ----------------------------------------------------------

int32_t HandleMapObjectClick(int32_t x, int32_t y, int32_t buttons);
int32_t PickChoiceObject(int32_t x, int32_t y, int32_t first, int32_t last, int32_t buttons);
int32_t ChooseStackByObject(int32_t province, int32_t side, int32_t object);
int32_t HandleScrollButtons(int32_t x, int32_t y);
int32_t HandleClassButtons(int32_t x, int32_t y);
void CycleChoice(int32_t step);
void HandleMinimapClick(int32_t x, int32_t y);
void HighlightSprite(int32_t sprite);
void HighlightMapObject(int32_t object, int32_t secondObject);
// The class button back to its plain tint; PanelItem -1.
void ResetUnitClassButton(int32_t unitClass);
// Copies the choice into MapSelection, which the savegame keeps.
void StoreMapSelection();

// ---- Order-phase start boxes ---------------------------------------------------------

void HandleTurnStartBoxClick(int32_t x, int32_t y);
void HandleOffensiveBoxClick(int32_t x, int32_t y);
void HandleSupportBoxClick(int32_t x, int32_t y);
void HandleAirSeaBoxClick(int32_t x, int32_t y);
void HandleMovementBoxClick(int32_t x, int32_t y);
void HandleGoodsBoxClick(int32_t x, int32_t y);
void HandlePoliticsPhaseBoxClick(int32_t x, int32_t y);
void HandleConstructionBoxClick(int32_t x, int32_t y);
void HandleResearchPhaseBoxClick(int32_t x, int32_t y);
void HandleProductionPhaseBoxClick(int32_t x, int32_t y);

// ---- Order clicks ---------------------------------------------------------------------

uint8_t HandleOrderObjectClick(int32_t object, int32_t province, int32_t side, int32_t slot, int32_t buttons);
int32_t OrderOffensiveAtObject(int32_t object, int32_t province, int32_t buttons);
uint8_t HandleStackOrderClick(int32_t object, int32_t province, int32_t side, int32_t slot, int32_t buttons);
uint8_t MoveSelectedUnits(int32_t province, int32_t side, int32_t slot);
void SetMoveSource(int32_t province, int32_t side, int32_t slot, int32_t count);
void ClearMoveSource(int32_t province, int32_t side, int32_t slot);

}  // namespace game::map
