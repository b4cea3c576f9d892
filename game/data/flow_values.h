#pragma once
#include <cstdint>

#include "game/data/running_game.h"  // ExtraTerrainNumbers

// Values of the game's main routine and of the strategic frame that the
// strategic map, the HUD and the front end read. The game flow sets them.
namespace game::data {

// The title's first start: the engine timer when it began (its waits count from it).
extern int32_t TitleStartTime;

// ExtraTerrainNumbers (the terrain numbers after the world-map terrain) live
// with the running game's values in running_game.h.

// Cleared by the title so that the next game start builds the minimap and HUD images again.
extern uint8_t HudImagesBuilt;

// The saved-game slot that matched a network save; -1 none.
extern int32_t MatchedSaveSlot;

// ---- The strategic frame's clock --------------------------------------------
extern int32_t FrameTime;         // engine timer at the start of the pass (ms)
extern int32_t MapIdleTime;       // FrameTime of the last pass with no box or window open
extern int32_t DetailUpdateTime;  // last update of the objects' detail by distance
extern int32_t FpsFrameCount;     // passes counted towards the next average
extern int32_t FpsSum;            // the engine's frame rates over those passes
extern float AverageFps;          // the last average + 1
extern float UnitMoveSpeed;       // the step of every animated move on the map
// FrameTime of the last battle step, air strike or unit destruction that did
// work (not saved): the battle's pauses and the HUD's wait before a province
// event goes on count from it.
extern int32_t BattleStepTime;

// ---- The map camera around a stack move ---------------------------------------
// The model object the map camera follows (0 or less: none): the moving
// stack's model, which the strategic frame keeps the camera behind. One value
// with MapCameraValue, its name in the savegame and the strategic frame.
inline int32_t& CameraFollowObject = MapCameraValue;
// The map camera's place before a move of the order phases, restored after it.
struct CameraView {
  float position[3];
  float angles[3];
};
extern CameraView SavedCameraView;

}  // namespace game::data
