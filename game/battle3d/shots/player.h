#pragma once
#include <cstdint>
#include <functional>

// The local player's combatant: walking, running, climbing, looking and
// firing from its eyes through the camera, the view weapon and muzzle flash,
// the hit flash and the death screen. The eye height, view angles and head
// bob live in the combatants' BattleView (EyeHeight = eyeHeight, ViewYaw,
// ViewPitch, BobPhaseA = headBob[0], BobPhaseB = headBob[1]).
namespace game::battle3d::shots {

constexpr int32_t kKeyW = 17, kKeyS = 31, kKeyA = 30, kKeyD = 32, kKeyP = 25;
constexpr int32_t kMuzzleFlashObject = 24;
constexpr int32_t kMuzzleLight = 1;
constexpr int32_t kCrosshairImage = 69;
constexpr int32_t kDeathImage = 100;
constexpr int32_t kHullSprite = 78, kTurretSprite = 79;
constexpr int32_t kControlCombatantGone = 1013;
constexpr const char* kKilledAllies = "media\\images\\Killed-Allies.jpg";
constexpr const char* kKilledAxis = "media\\images\\Killed-Axis.jpg";

extern uint8_t BattlePaused;

// What the player's control asks of the parts of the battle that live
// elsewhere, and its input; empty members do the least (input from the
// engine's keys and mouse, no cancel dialogue, the combatants' respawn).
struct PlayerHooks {
  std::function<int32_t(int32_t scanCode)> keyState;
  std::function<int32_t()> shiftKey, spaceKey, escapeKey, returnKey, upKey, downKey, leftKey, rightKey;
  std::function<int32_t()> mouseMoveX, mouseMoveY, mouseClick;
  // The battle's cancel question: 1 when the player wants out; empty: 0.
  std::function<uint8_t()> handleCancelKey;
  // A client tells the host a combatant is gone; empty: nothing.
  std::function<void(int32_t control, int32_t value)> sendControl;
  // Places sprite 79 around a point with offsets, turned; empty: nothing.
  std::function<void(int32_t sprite, int32_t x, int32_t y, int32_t offsetX, int32_t offsetY, float angle)>
      placeSpriteAround;
  std::function<uint8_t(int32_t province, int32_t nation, uint8_t own)> spawnRandomCombatant;
};
PlayerHooks& PlayerHooksRecord();
void SetPlayerHooks(PlayerHooks hooks);

void PlayerControl();
void PlayerHitFlash();
void DeathScreen(int32_t index);

// The text of the death screen in the game's language.
const char* DeathText(int32_t language);

}  // namespace game::battle3d::shots
