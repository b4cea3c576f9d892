#pragma once
#include <cstdint>

// One pass of the strategic map and its per-frame overlay: the frame clock,
// the move and attack animations, the turning selection rings, the digits of
// the amount in work, the reach display of the movement order phase, the
// attack line of a battle, and the speed factor that keeps animated moves at
// the same pace when the frame rate drops.
namespace game::flow {

// Digit sprites: 52 + n shows the number n (0-9), 62 the number 10, 63 a question mark.
constexpr int32_t kFirstDigitSprite = 52;
constexpr int32_t kQuestionSprite = 63;
constexpr int32_t kTurningMarkerObject = 23;
constexpr int32_t kCrosshairImage = 69;
// Passes averaged into one speed factor, and the frame rate of a game.
constexpr int32_t kFpsPasses = 48;
constexpr float kGameFrameRate = 16.0f;

// Runs the front end alone while a front-end screen is open; otherwise the
// frame clock, overlay, camera follow, sound listener, network tick, HUD and
// map input (or the unit gallery), then the speed factor. Returns GameState.
int32_t RunStrategicFrame();

// The map overlay, once per pass outside the unit gallery.
void UpdateMapOverlay();

// The map's sprites back after a loading screen: every sprite shown but the
// amount digits (52-63), which the overlay shows where it places them; shown
// at their last places they would stand over the map as stray badges.
void ShowMapSprites();

// The same when the map is next drawn: a screen that closes in this pass
// (the save screen) still stands in this pass's picture, and the HUD's
// sprites shown now would stand over it for a frame.
void ShowMapSpritesWithTheMap();

// One step of the running move or attack animation (the overlay's first
// step); the turn waits while SelectionState.animationState is above 0.
void StepMapAnimation();

// Counts one pass with the engine's frame rate; every 48 passes sets
// AverageFps and UnitMoveSpeed and starts counting again.
void UpdateSpeedFactor(int32_t fps);

// The factor the last average gives: 16 / AverageFps, at most 1.5.
float SpeedFactor();

}  // namespace game::flow
