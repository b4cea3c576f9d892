#pragma once
#include <cstdint>

// The three capture points of a battlefield, one per terrain module: module
// 0's belongs to the attacker, 1 and 2 (the headquarters) to the defender. A
// point changes hands when enemy ground troops hold it long enough without
// defenders; the host (or single machine) steps them, clients apply what the
// host sends.
namespace game::battle3d {

constexpr int kCapturePoints = 3;
constexpr int32_t kCaptureRange = 25;
constexpr int32_t kCountdownPlaced = 30;
constexpr int32_t kCountdownTaken = 10;
constexpr int32_t kFirstPointSprite = 81;

struct CapturePoint {
  float x = 0.0f, y = 0.0f, z = 0.0f;
  int32_t owner = -1;
  int32_t countdown = kCountdownPlaced;  // counts down while taken, up to 30 while not
  int32_t object = 0;
};
extern CapturePoint CapturePointTable[kCapturePoints];

// One capture step for points 0, 1 and 2 in order.
void StepCapturePoints();
// Owner = nation, countdown 10, its radar sprite shows the nation's flag.
void SetCapturePointOwner(int32_t point, int32_t nation);
// A category-33 record: codes 0-2 set x, y, z from the float, 3-5 owner,
// countdown and object from the integer; other points or codes are ignored.
void ApplyCapturePointField(int32_t point, int32_t code, int32_t value, float f);
// The host's control 1015: refused (false) unless the point is 0..2 and the owner 0..39.
bool ApplyCapturePointControl(int32_t point, int32_t owner);
// Clears the table (the battle's start).
void ResetCapturePoints();

}  // namespace game::battle3d
