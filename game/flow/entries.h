#pragma once
#include <cstdint>
#include <functional>

// How the game flow reaches the rest of the program. The flow calls the
// engine through one record of its own (so that the state loop and the
// strategic frame can run against a recording double) and every game
// subsystem that it drives through one record per subsystem: units and
// battles, the strategic map with its HUD and menus, the computer player,
// the network and the first-person battle, and the turn engine. app/ fills
// the records when the program starts; tests install doubles. An empty
// member does what happens without that subsystem: nothing, or the neutral
// result its comment gives.
namespace game::flow {

// ---- The engine, as the flow's loop and frame use it -------------------------
struct EngineEntries {
  // RunGame's set-up, in the order it calls them.
  std::function<void(int32_t width, int32_t height, int32_t depth)> setDisplayMode;
  std::function<void()> disableEscapeKey;
  std::function<void(int32_t style, int32_t border, int32_t icon)> setWindowLayout;
  std::function<void()> maximizeWindow;
  std::function<void()> autoCamOff;
  std::function<void(int32_t camera)> backdropOff;
  std::function<void(int32_t rate)> setSyncRate;
  std::function<void()> syncOn;
  std::function<void()> startCollision;  // the collision library's start (seeds the generator)

  // The frame: false once the program was asked to quit.
  std::function<bool()> checkEngineRunning;
  std::function<void()> sync;
  // Handles window messages without drawing a frame (the waits use it).
  std::function<void()> pumpEvents;
  std::function<bool()> spaceKeyDown;
  std::function<int32_t()> screenFps;
  // True while nobody looks at the frame being made (a skipped frame of a
  // headless or scripted run); empty: false, every frame is seen.
  std::function<bool()> frameUnseen;

  // The 3D world the strategic frame and the game start touch.
  std::function<bool(int32_t object)> objectExists;
  std::function<bool(int32_t object)> objectVisible;          // empty: visible when it exists
  std::function<void(int32_t object)> showObject;
  std::function<void(int32_t object, float degrees)> turnObjectRight;
  // The object's position on the screen; false when it cannot be told.
  std::function<bool(int32_t object, int32_t& x, int32_t& y)> objectScreenPosition;
  std::function<void(int32_t object, float& x, float& y, float& z)> objectPosition;
  std::function<void(int32_t camera, float pos[3], float angles[3])> cameraPlacement;
  std::function<void(float pos[3], float angles[3])> placeListener;
  std::function<void(int32_t sprite, int32_t x, int32_t y)> positionSprite;
  // Shows each sprite first..last whose bit (sprite - first) is set in
  // `shown` and hides the others. A sprite that does not exist is left
  // alone, and so is one that already stands as asked.
  std::function<void(int32_t first, int32_t last, uint32_t shown)> showSprites;
  std::function<void(int32_t x1, int32_t y1, int32_t x2, int32_t y2)> drawLine;
  std::function<void(uint32_t ink, uint32_t paper)> setInk;
  std::function<void(int32_t image, int32_t x, int32_t y, int32_t transparent)> pasteImage;
  std::function<void(bool on)> objectCollision;       // the engine's object-to-object collision
  std::function<void(bool on)> autoNormalisation;     // renormalised normals
  std::function<void(float minimum, float maximum)> soundRange;
};

// ---- Units, movement and battles --------------------------------------------
struct UnitEntries {
  // One frame of a stack's move animation; the remaining progress. Empty: 0 (the move ends).
  std::function<float(int32_t object, int32_t a, int32_t b, float x, float y, float z, float speed,
                      float progress, int32_t unitType)>
      dragSelectedUnit;
  // One frame of the attack animation; the remaining progress. Empty: 0.
  std::function<float(int32_t object, int32_t a, int32_t b, float x, float y, float z, float progress)>
      stepAttackAnimation;
  // Marks the provinces the selected stack can reach (reachMark).
  std::function<void(int32_t province, int32_t movementCode)> markReachableProvinces;

  // What the turn engine and the order rules call.
  std::function<void(int32_t province)> runBattleStep;  // BattleSubState 2: one paced step
  std::function<void()> runBattleAftermath;             // BattleSubState 3
  std::function<void()> runSeaBattlePhase;
  std::function<void()> runAirBattlePhase;
  std::function<void(int32_t province)> beginProvinceBattle;
  std::function<void(int32_t province)> focusCameraOnBattle;
  // The province path search; empty or negative: no path.
  std::function<int32_t(int32_t from, int32_t to, int32_t range, int32_t nation, const char* movementType,
                        int32_t flag, int32_t mode)>
      findProvincePath;
  std::function<void(int32_t target, int32_t nation, int32_t rangeKind, int32_t attackMode, int32_t flag,
                     int32_t pathFlag)>
      markUnitsInReach;
  // 1 when the stack moved; empty: 0.
  std::function<int32_t(int32_t nation, int32_t province, int32_t side, int32_t slot, int32_t count, int32_t target,
                        int32_t targetSide, int32_t targetSlot, int32_t zero, int32_t keepTarget)>
      moveStackAlongPath;
  std::function<int32_t(int32_t province, int32_t side, int32_t slot)> isCarrierBased;  // empty: 0
  // 1 when the stack may enter the target; the target side and slot go to SharedScratch. Empty: 1.
  std::function<int32_t(int32_t province, int32_t side, int32_t slot, int32_t count, int32_t target)> checkUnitLimit;
  // The position goes to the SharedScratch position triple.
  std::function<void(int32_t province, int32_t side, int32_t slot, const char* category, int32_t count,
                     int32_t carriedBy)>
      placeUnitModel;
  std::function<void(int32_t object, float x, float y, float z, int32_t province, int32_t unitType, int32_t count,
                     int32_t nation)>
      placeUnitObject;
  std::function<void(int32_t province, int32_t flag)> updateProvinceOccupation;
  std::function<void(int32_t province, int32_t holder, int32_t mode)> changeProvinceOwner;
  // A province 0-159 to retreat into; empty: -1 (none).
  std::function<int32_t(int32_t province, int32_t side, int32_t slot)> chooseRetreatProvince;
  std::function<void(int32_t province, int32_t side, int32_t slot, int32_t target)> retreatUnit;
  // 1 when the stack was destroyed in this paced step; empty: 1.
  std::function<int32_t(int32_t province, int32_t side, int32_t slot)> destroyUnitsInSlot;
  std::function<void(int32_t province)> cleanUpBattleProvince;
  std::function<void(int32_t sourceProvince, int32_t sourceSide, int32_t sourceSlot, int32_t targetProvince,
                     int32_t targetSide, int32_t targetSlot, int32_t merge, int32_t clear)>
      copyUnitSlot;
  std::function<void(int32_t nation, int32_t orderNumber, int32_t move)> undoMoveOrder;
};

// ---- Strategic map, HUD and menus --------------------------------------------
struct MapEntries {
  std::function<void()> runFrontEnd;  // one frame of the screen FrontEndState selects
  std::function<void()> drawMapHud;   // also steps events and the turn's execution
  std::function<void()> handleMapMouse;
  std::function<void()> handleMapCameraKeys;
  std::function<void()> runUnitGallery;
  std::function<void()> updateProvinceObjectDetail;
  std::function<int32_t()> highlightedSprite;  // empty: 0 (none)
  std::function<void(int32_t sprite)> highlightSprite;
  std::function<void(int32_t camera, float x, float y, float z, int32_t ignored, float distance, float height,
                     float smoothing)>
      updateMapCamera;
  std::function<int32_t()> findOwnMainCityObject;  // empty: -1
  std::function<void(int32_t camera, int32_t object)> initMapCamera;
  std::function<void()> buildMinimap;
  std::function<void()> computeScreenLayout;
  // Minimap width and height in pixels; 0 while there is no minimap.
  std::function<void(int32_t& width, int32_t& height)> minimapSize;
  std::function<void(int32_t scenario, const char* folder, const char* mapFile, int32_t mapIndex,
                     int32_t terrainNumber, int32_t a, int32_t b, int32_t c, int32_t d, int32_t e, int32_t f,
                     int32_t loaded, int32_t g, int32_t h, int32_t firstFreeObject, int32_t i, int32_t j,
                     const char* provinceDataPath)>
      buildMapScene;
  std::function<void(int32_t flag)> resetMapScene;
  std::function<void()> loadUiSounds;
  std::function<void(int32_t volume)> setUiSoundVolume;
  std::function<void()> initColourTable;
  std::function<uint32_t(int32_t index)> colour;  // ColourTable; empty: black
  std::function<void()> loadSharedImages;
  std::function<void()> loadMenuGraphics;
  std::function<void(const char* file, int32_t bitmap, int32_t stretched, int32_t flag)> loadScreenBackground;
  std::function<void(const char* file, int32_t music, int32_t volume)> playMusicFile;
  std::function<void(int32_t first, int32_t last)> deleteImageRange;
  std::function<void()> resetTextStyle;
  std::function<void()> readSavedGamesIndex;
  std::function<void(int32_t slot, int32_t playerCount)> fillSavedGameSlot;
  std::function<void()> writeSavedGamesIndex;
  std::function<void(int32_t province, int32_t side, int32_t slot)> faceUnitTowardsEnemy;
  // Shows the province's ten scenery objects that exist.
  std::function<void(int32_t province)> showProvinceScenery;
  // The HUD's state for a new game: camera-mode switch on (button sprite 32
  // tinted), manual page and the object detail flag cleared.
  std::function<void()> prepareHudForGame;

  // What the turn engine and the order rules call.
  std::function<void(int32_t x, int32_t y, int32_t button)> dispatchMapClick;
  std::function<void(int32_t unitClass)> highlightUnitClassButton;
  std::function<void(int32_t camera, int32_t object)> viewObjectFromAbove;
  std::function<void(int32_t camera, int32_t object)> viewObjectForPhase;
  std::function<void(int32_t camera, float x, float y, float z, float distance, float height)> viewPositionFromAbove;
  std::function<void(int32_t month, int32_t forced)> selectClimaPeriod;
  std::function<void()> loadUnitPictures;
  std::function<void()> buildPhaseTitleText;
  std::function<void(char kind, int32_t sound, const char* text, const char* firstButton, const char* secondButton)>
      showInfoBox;
  std::function<void(int32_t x, int32_t y)> handleInfoBoxClick;
  std::function<int32_t()> checkVictory;  // empty: 0 (nobody has won)
  std::function<void(int32_t nation, int32_t count, int32_t markerObject, int32_t unitType, int32_t unitObject,
                     int32_t secondMarkerObject, int32_t province, int32_t side, int32_t carriedBy)>
      fitUnitObjectOnMap;
  // The three object numbers go to SharedScratch words 3, 4 and 5.
  std::function<void(int32_t province, int32_t side, int32_t slot, int32_t nation, int32_t count, int32_t unitType,
                     float x, float y, float z, float scale, int32_t aboard)>
      placeUnitObjects;
  std::function<void()> undimAllUnitObjects;
  std::function<int32_t()> findFreeSceneryObjectNumber;  // empty: -1
  std::function<int32_t(float x, float z)> findMapArea;  // empty: 0
  std::function<float(int32_t slot, float x, float z)> getGroundHeight;  // empty: 0
  std::function<int32_t()> getMapTerrainNumber;  // empty: the terrain number of ObjectNumberRanges
  // The information box with a picture (0 or less: none), as the politics and
  // research reports open it.
  std::function<void(int32_t image, int32_t sound, const char* text, const char* firstButton,
                     const char* secondButton)>
      showPictureInfoBox;
};

// ---- Computer player ---------------------------------------------------------
struct FitnessBand {
  int32_t low = 0;
  int32_t high = 99;
};
struct AiEntries {
  // Empty: the whole range 0-99.
  std::function<FitnessBand(int32_t nation, int32_t aggressive)> computeFitnessBand;
  // Empty: a set drawn evenly from the band.
  std::function<int32_t(int32_t nation, int32_t low, int32_t high, int32_t aggressive)> pickWeightSet;
  std::function<void(int32_t scenario)> selectWeightSetFiles;

  // What the turn engine and the order rules call.
  std::function<void(int32_t nation)> decideWeightSetChange;
  std::function<void(int32_t nation, int32_t flag)> reviewWeightSet;
  std::function<void(int32_t nation)> planComputerNation;
  std::function<void()> runComputerPolitics;
  std::function<void()> runComputerResearch;
  std::function<void()> runComputerProduction;
  std::function<void(int32_t a, int32_t nation, int32_t weightSet, int32_t b, int32_t unitType, int32_t c, int32_t d,
                     int32_t e, int32_t count)>
      updateUnitTypeRatings;
};

// ---- Networking --------------------------------------------------------------
struct NetEntries {
  std::function<void()> runNetTick;
  // The ten player slots' four time stamps back to 0.
  std::function<void()> clearPlayerTimeStamps;
  // The network tick's time stamp.
  std::function<void(int32_t time)> setTickTime;

  // What the turn engine and the order rules call.
  std::function<void()> uploadGameState;
  std::function<void()> waitForNetRecord;
  std::function<void()> clearSyncedState;
  std::function<void(int32_t addressee, int32_t type, int32_t index, const uint8_t bytes[3], int32_t value,
                     float number, const char* text)>
      sendNetRecord;
  std::function<void(int32_t addressee, int32_t type, const char* text, const float values[10])> packNetRecord;
  // Keeps the connections answered while a long load calls no network command (on), and ends it (off).
  std::function<void(bool on)> holdNetLink;
};

// ---- First-person battle ---------------------------------------------------------
struct BattleEntries {
  // One frame of the battle; GameState. Empty: the battle cannot run here,
  // GameState goes back to the map (1).
  std::function<int32_t()> runBattleFrame;
  std::function<void(int32_t province, int32_t attacker, int32_t defender, int32_t flag)> startBattle;
  std::function<void(int32_t province)> readBattleState;
};

// ---- Turn engine -----------------------------------------------------------------
struct TurnEntries {
  std::function<void(int32_t loaded)> monthlyUpdate;
  // What the last game left in the other modules (the random generator, the
  // computer players' kept values, the kept floods, the game tables) put
  // back as a fresh process has it, before a new game or a loaded one
  // starts (ForgetLastGame); a first-person battle's return keeps it all.
  // Empty: nothing.
  std::function<void()> forgetLastGame;

  // The execution's rules that live outside the dispatcher (the flow's own
  // record, FlowTurnEntries, has the three phases). Empty: the land battle
  // choice is the flow's own; the other steps do nothing but end their phase.
  std::function<void()> runLandBattleChoice;   // phase 51, BattleSubState 0
  std::function<void()> runPoliticsStep;       // phase 56 after the computer politics
  std::function<void()> runResearchStep;       // phase 58
  std::function<void()> runProductionPhase;    // phase 59; raises PhaseCode to 60
  // Hooks for scenario scripting at the start of the execution and at the
  // month's end (they do nothing by default).
  std::function<void(int32_t year, int32_t month, int32_t scenario)> executionStartHook;
  std::function<void()> monthEndHook;
  // Monthly bookkeeping of the production queue, the research costs and the
  // relations. Empty: nothing changes; the relation stays as it is.
  std::function<void()> sortProductionQueue;
  std::function<void()> computeResearchCostFactors;
  std::function<int32_t(int32_t a, int32_t b)> computeRelation;
  // The network's player slots: byte 0 ready, 1 finished, of one nation's
  // row (-1: all ten rows); the four time stamps of every row to now; the
  // number of rows with a player id above 0 (empty: 0).
  std::function<void(int32_t which, int32_t nation, uint8_t value)> setPlayerSlotByte;
  std::function<void()> stampPlayerSlots;
  std::function<int32_t()> countNetworkPlayers;
  // True when a network player holds the nation (empty: false).
  std::function<bool(int32_t nation)> networkPlayerHolds;
  // The land battles: whether the nation has a province next to the target
  // from which its offensive is supported (empty: yes); the battle box's
  // top-left corner (empty: 0, 0); the battle box's button drawn at a screen
  // point, 1 CALCULATE, 2 FIRST PERSON, 0 none (empty: none); a stack placed
  // again on its province after it left a carrier or rejoined the battle
  // (model, slot and marker); a UI sound.
  std::function<bool(int32_t nation, int32_t province)> hasSupportingNeighbour;
  std::function<void(int32_t& x, int32_t& y)> battleBoxOrigin;
  std::function<int32_t(int32_t x, int32_t y)> battleBoxButtonAt;
  std::function<void(int32_t province, int32_t side, int32_t slot)> reseatStack;
  std::function<void(int32_t sound)> playUiSound;
};

// Replace a record (missing members do the neutral thing); the getters give
// the records as installed.
void SetEngineEntries(EngineEntries entries);
void SetUnitEntries(UnitEntries entries);
void SetMapEntries(MapEntries entries);
void SetAiEntries(AiEntries entries);
void SetNetEntries(NetEntries entries);
void SetBattleEntries(BattleEntries entries);
void SetTurnEntries(TurnEntries entries);
const EngineEntries& Engine();
const UnitEntries& Units();
const MapEntries& Map();
const AiEntries& Ai();
const NetEntries& Net();
const BattleEntries& Battle();
const TurnEntries& Turn();

// The screen position of a world point seen by the camera (its view and
// projection, the screen's size); false behind the camera or without it.
bool ProjectToScreen(int32_t camera, float x, float y, float z, int32_t& screenX, int32_t& screenY);

// The engine record as the engine's commands fill it (what the flow uses
// until a test replaces it). Members the command layer has no command for
// (object visibility, the objects' automatic collision) stay empty.
EngineEntries EngineCommandEntries();
// The turn record as the flow fills it: the politics, research and
// production phases of this folder; the other members empty.
TurnEntries FlowTurnEntries();
// Back to the engine's commands and empty subsystem records.
void ResetEntries();

}  // namespace game::flow
