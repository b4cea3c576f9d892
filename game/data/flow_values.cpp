/*
 * Defines the clock, camera and save-match values that the game shares, with what each holds
 * before its first update.
 */
#include "game/data/flow_values.h"

namespace game::data {

int32_t TitleStartTime = 0;
uint8_t HudImagesBuilt = 0;
int32_t MatchedSaveSlot = -1;
int32_t FrameTime = 0;
int32_t MapIdleTime = 0;
int32_t DetailUpdateTime = 0;
int32_t FpsFrameCount = 0;
int32_t FpsSum = 0;
float AverageFps = 16.0f;
float UnitMoveSpeed = 1.0f;
CameraView SavedCameraView = {};
int32_t BattleStepTime = 0;

}  // namespace game::data
