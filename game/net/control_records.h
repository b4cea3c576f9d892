#pragma once
// Control records (types 1000 to 1018): the events of a network game that are
// not table state: readiness, saves, the end of the game, a lost player, and
// the steps that take the clients into, through and out of a first-person
// battle. The records of one control message arrive as a run (field 1, 2,
// ...); ApplyControlRecord collects their values and acts when the run is
// complete. Every index that comes with a run is checked before it is used.
// Also here: whether every player has finished his orders, and the way out
// of a network game to the main menu.
#include <cstdint>
#include <functional>
#include <string>

namespace game::net {

constexpr int32_t kControlValueLimit = 20;
constexpr int32_t kSaveRepeatWindow = 15000;   // ms: a save repeated within it is applied once
constexpr int32_t kLastCombatantIndex = 67;
constexpr int32_t kBattleModuleSlots = 3;      // module slots of the random battlefield
constexpr int32_t kBattleCapturePoints = 3;
constexpr int32_t kLeaveNoticeDelay = 5000;    // the host's wait before it tells the clients
constexpr int32_t kLeaveNoticePause = 500;     // after each of its three notices
constexpr int32_t kLeaveSessionDelay = 4000;
constexpr int32_t kLeaveSessionAfter = 1000;
// The front-end state the game-over record sets: the end-of-game screen.
constexpr int32_t kFrontEndGameOver = 11;

enum ControlType : int32_t {
  kControlObjectsPlaced = 1000,
  kControlBattleModule = 1001,
  kControlBattleItem = 1002,
  kControlSpawnCombatant = 1003,
  kControlStartExecution = 1004,
  kControlBattleEnded = 1005,
  kControlStartBattle = 1006,
  kControlGameSaved = 1007,
  kControlServerEnded = 1008,
  kControlNationReady = 1009,
  kControlBattleStarts = 1010,
  kControlCombatantOwner = 1011,
  kControlBuildBattlefield = 1012,
  kControlCombatantDied = 1013,
  kControlCombatantDamage = 1014,
  kControlCapturePoint = 1015,
  kControlOrdersFinished = 1016,
  kControlGameOver = 1017,
  kControlPlayerLost = 1018,
};

// The number of records a control type's run holds (1 for single records;
// 0 for the unused types).
int32_t ControlRunLength(int32_t type);

// What the control records call in the other parts of the game. An empty
// member does nothing (the battle's and the front end's parts install theirs).
struct ControlHooks {
  // ---- Strategic game ----
  std::function<void()> startTurnExecution;                     // 1004
  std::function<bool(int32_t saveCounter)> saveGameForPeer;     // 1007
  std::function<void(int32_t kind)> showStatusBox;              // 1008 (2), AreAllClientsReady (3)
  std::function<void()> focusCameraOnBattle;                    // 1006
  std::function<void()> hideMouse;                              // 1006 (empty: the engine's command)
  std::function<void(int32_t release)> showLoadingScreen;       // leaving the game (1)
  std::function<void(int32_t flag)> resetMapScene;              // leaving the game (1)
  std::function<void()> renderFrame;                            // leaving the game (empty: Sync)
  std::function<void(int32_t nation)> showLostPlayerBox;        // 1018 (empty: the tick's box)
  // ---- First-person battle ----
  std::function<void(int32_t slot, float scale)> setBattleHeightScale;   // 1001
  std::function<void(const char* picture, int32_t slot, int32_t bitmap, int32_t flip, int32_t mirror, int32_t turn)>
      composeBattleBitmaps;                                               // 1001
  std::function<bool(int32_t object)> objectExists;                      // 1002
  std::function<int32_t(const char* kind)> findFreeBattleObjectNumber;   // 1002
  std::function<int32_t()> nextFreeUnitObjectNumber;                     // 1002
  std::function<void(int32_t modelRow)> loadModel;                       // 1002: when not loaded yet
  // 1002: the scene object (model row, number, slot, position, angles, scale, kind).
  std::function<void(int32_t modelRow, int32_t object, int32_t slot, const float position[3], const float angles[3],
                     const float scale[3], const char* kind)>
      createSceneObject;
  // 1003: SpawnCombatant's arguments; then the combatant's remote-update byte.
  std::function<void(int32_t nation, int32_t province, int32_t side, int32_t slot, int32_t own, int32_t aimAt,
                     int32_t index, int32_t spawnPoint, float x, float y, float z)>
      spawnCombatant;
  std::function<void(int32_t combatant)> setRemoteUpdate;
  std::function<void(int32_t image)> deleteImage;        // 1003 (100), 1010 (89) when it exists
  std::function<void(int32_t sprite)> deleteSprite;      // 1010 (89) when it exists
  std::function<void()> requestBattleEnd;                // 1005: BattleEndRequested = 1
  std::function<void(int32_t value)> setBattleStartSignal;  // 1006 (0), 1010 (1)
  std::function<void(int32_t province, int32_t attacker, int32_t defender, int32_t joining)> startBattle;  // 1006
  std::function<void()> resetBattleRadar;                // 1010
  std::function<void(int32_t combatant, int32_t platformId)> setCombatantOwner;  // 1011
  std::function<void(int32_t province)> buildBattlefield;   // 1012: the random map and the battle terrain
  std::function<float(int32_t combatant)> combatantHealth;  // 1013, 1014 (empty: 0)
  std::function<int32_t(int32_t combatant)> combatantNation;
  std::function<void(int32_t combatant)> removeCombatant;   // 1013
  std::function<void(int32_t province, int32_t nation, int32_t flag)> spawnRandomCombatant;  // 1013
  // 1014: pending damage += damage, hit flag 1, target index and object.
  std::function<void(int32_t combatant, float damage, int32_t targetIndex, int32_t targetObject)> hitCombatant;
  std::function<void(int32_t point, int32_t nation)> setCapturePointOwner;  // 1015
};
ControlHooks& ControlHooksRecord();

// The network's handler of types 1000 to 1999 (the reader has checked the
// record and its sender). senderRow: the sender's PlayerSlotTable row, -1 none.
void ApplyControlRecord(int32_t type, int32_t field, int32_t kind, int32_t integer, float real, const char* text,
                        int32_t senderRow);
// Forgets a collected run, the save repeat guard and the month of a client's
// last save, and which main offensives were announced (a game left or started).
void ResetControlRecords();
// The values collected of the run under way (tests).
int32_t CollectedControlValues();

// 1 when every other major nation that has a player (or, in a game of
// computer players only, a player control above 0) has finished its orders;
// else 0, with the not-ready box when showBox is 1.
uint8_t AreAllClientsReady(int32_t showBox);

// Ends the running game on this machine and returns to the main menu; the
// host first tells the clients (1008, three times).
void LeaveGameToMenu();

// Queues a control run to all: the values as fields 1, 2, ... (integers when
// whole, else reals), the text last. A type of one record takes values[0].
void SendControlValues(int32_t addressee, int32_t type, const float* values, int32_t count, const char* text = "");
// The save screen's and the victory check's control records: 1007 with the
// nation and its save counter, 1017 with the result.
void SendControlRecord(int32_t type, int32_t value1, int32_t value2);

}  // namespace game::net
