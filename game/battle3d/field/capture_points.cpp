/*
 * Decides who holds the battlefield's three points. StepCapturePoints looks for troops near a
 * point through the callbacks of Services(), and when a countdown runs out it hands the new owner
 * to SetCapturePointOwner and, on a network host, sends it on. ApplyCapturePointControl uses the
 * same setter, whereas ApplyCapturePointField writes single fields straight into
 * CapturePointTable.
 */
#include "game/battle3d/field/capture_points.h"

#include <cmath>

#include "game/battle3d/field/field_services.h"
#include "game/data/tables.h"

namespace game::battle3d {

CapturePoint CapturePointTable[kCapturePoints];

namespace {

bool ValidNation(int32_t nation) { return nation >= 0 && nation < data::kNationCount; }

// An invalid nation gets 0, so a point without an owner is matched as if its owner had tendency 0.
int32_t Tendency(int32_t nation) { return ValidNation(nation) ? data::SideTable[nation].tendency : 0; }

// The first combatant below the last index that is alive, has an object, is
// no aircraft, stands within 25 of the point, and whose nation is (enemy) or
// is not (friend) of the owner's tendency. -1 when none.
int32_t FindCombatantAt(const CapturePoint& point, bool enemy) {
  const FieldServices& s = Services();
  if (!s.lastCombatantIndex || !s.combatant) return -1;
  const int32_t last = s.lastCombatantIndex();
  const int32_t ownerSide = Tendency(point.owner);
  for (int32_t i = 0; i < last; ++i) {
    const CombatantView c = s.combatant(i);
    if (!c.exists || c.health <= 0 || c.object <= 0 || c.unitClass >= 30 || !ValidNation(c.nation)) continue;
    if ((Tendency(c.nation) != ownerSide) != enemy) continue;
    const float dx = c.x - point.x, dz = c.z - point.z;
    if (std::sqrt(dx * dx + dz * dz) > static_cast<float>(kCaptureRange)) continue;
    return i;
  }
  return -1;
}

}  // namespace

void StepCapturePoints() {
  const FieldServices& s = Services();
  for (int32_t i = 0; i < kCapturePoints; ++i) {
    CapturePoint& point = CapturePointTable[i];
    // Points 0 and 2 are stepped only while their owner differs from point 1's; otherwise their
    // countdown stands still too. Point 1 is handled before point 2, so its capture counts for
    // point 2 in the same step.
    if (i != 1 && point.owner == CapturePointTable[1].owner) continue;
    const int32_t attacker = FindCombatantAt(point, true);
    if (attacker < 0) {
      if (point.countdown < kCountdownPlaced) ++point.countdown;
      continue;
    }
    // The cap of 29 makes an uninterrupted capture from 30 take 29 steps: the first leaves 28, the
    // last 0. A defender in range halts the countdown without restoring it.
    if (point.countdown > kCountdownPlaced - 1) point.countdown = kCountdownPlaced - 1;
    if (FindCombatantAt(point, false) >= 0) continue;
    --point.countdown;
    if (point.countdown < 1) {
      const int32_t nation = s.combatant(attacker).nation;
      SetCapturePointOwner(i, nation);
      if (s.isNetworkHost && s.isNetworkHost() && s.sendCapturePointOwner) {
        s.sendCapturePointOwner(i, nation);
        s.sendCapturePointOwner(i, nation);
      }
    }
  }
}

void SetCapturePointOwner(int32_t point, int32_t nation) {
  if (point < 0 || point >= kCapturePoints) return;
  CapturePointTable[point].owner = nation;
  CapturePointTable[point].countdown = kCountdownTaken;
  const FieldServices& s = Services();
  if (s.setRadarSprite && ValidNation(nation)) s.setRadarSprite(kFirstPointSprite + point, data::NationTable[nation].flagImage);
}

void ApplyCapturePointField(int32_t point, int32_t code, int32_t value, float f) {
  if (point < 0 || point >= kCapturePoints) return;
  CapturePoint& p = CapturePointTable[point];
  // Positions from a peer must be finite; integers are taken as they come.
  if (code <= 2 && !std::isfinite(f)) return;
  // An owner set here neither restarts the countdown nor changes the radar sprite, unlike
  // SetCapturePointOwner; an invalid one leaves the old owner.
  switch (code) {
    case 0: p.x = f; break;
    case 1: p.y = f; break;
    case 2: p.z = f; break;
    case 3: if (ValidNation(value)) p.owner = value; break;
    case 4: p.countdown = value; break;
    case 5: p.object = value; break;
    default: break;
  }
}

bool ApplyCapturePointControl(int32_t point, int32_t owner) {
  if (point < 0 || point >= kCapturePoints || !ValidNation(owner)) return false;
  SetCapturePointOwner(point, owner);
  return true;
}

void ResetCapturePoints() {
  for (CapturePoint& point : CapturePointTable) point = CapturePoint{};
}

}  // namespace game::battle3d
