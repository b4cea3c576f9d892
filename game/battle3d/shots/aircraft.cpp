// Aircraft in the battle: they enter beyond the field's edge, fly level,
// pick targets by their role, make attack runs, overshoot and turn back,
// collide, and crash when shot down.
#include <algorithm>
#include <cmath>

#include "engine/commands/collision.h"
#include "engine/commands/core.h"
#include "engine/commands/image.h"
#include "engine/commands/object3d.h"
#include "engine/commands/particles.h"
#include "engine/commands/sound.h"
#include "game/battle3d/combatants/combatants.h"
#include "game/battle3d/shots/shots.h"
#include "game/data/running_game.h"
#include "game/data/tables.h"

namespace game::battle3d::shots {

namespace cb = game::battle3d::combatants;
namespace d = game::data;

namespace {

// Checks both the last row in use and the table's capacity. A target index of -1 fails too, so
// callers can pass targetIndex straight in.
bool Valid(int32_t i) { return i >= 0 && i <= cb::LastCombatantIndex && i < cb::kCombatantRows; }
bool There(int32_t object) { return object > 0 && ObjectExist(object); }
bool Aircraft(int32_t i) {
  const int32_t k = cb::CombatantClass(i);
  return k >= 30 && k <= 49;
}

// Without a battleArea hook the field is a fixed rectangle with sides of 768 and 256.
cb::AreaBounds Area() { return cb::Hooks().battleArea ? cb::Hooks().battleArea() : cb::AreaBounds{0.0f, 768.0f, 0.0f, 256.0f}; }
cb::AreaBounds FirstModule() { return cb::Hooks().moduleBounds ? cb::Hooks().moduleBounds(1) : Area(); }

// Only goalX tells whether a waypoint is set, so the parked value must lie below xMin - 1000. The
// test is >= because AircraftFly sets exit points at exactly xMin - 1000, and those must still
// count.
bool HasWaypoint(const cb::CombatantRecord& c) { return c.goalX >= Area().xMin - 1000.0f; }

void ClearWaypoint(cb::CombatantRecord& c) { c.goalX = c.goalY = c.goalZ = cb::kParked; }

// Clears both halves together: object 0 fails There and index -1 fails Valid, so either test sees
// that the target is gone.
void DropTarget(cb::CombatantRecord& c) {
  c.targetObject = 0;
  c.targetIndex = -1;
}

float Plane(float ax, float az, float bx, float bz) { return std::sqrt((ax - bx) * (ax - bx) + (az - bz) * (az - bz)); }

// Degrees the object would have to turn to face the point, without a sign. Differences above 180
// are taken the short way round: heading 350 and bearing 10 differ by 340, which becomes 20.
// Without the hook, y plays no part.
float Swing(int32_t object, float x, float y, float z) {
  if (Hooks().turnObjectGetSwing) return Hooks().turnObjectGetSwing(object, x, y, z);
  const float dx = x - ObjectPositionX(object), dz = z - ObjectPositionZ(object);
  float diff = std::fabs(WrapAngle(Atan2Degrees(dx, dz)) - WrapAngle(ObjectAngleY(object)));
  if (diff > 180.0f) diff = 360.0f - diff;
  return diff;
}

void Smoke(const cb::CombatantRecord& c, int32_t strength) {
  if (Hooks().makeObjectSmoke) Hooks().makeObjectSmoke(c.object, kAircraftSmokeImage, strength, c.unitType);
}

// The emitter carries the same number as the object it belongs to.
void DeleteObjectEmitter(int32_t object) {
  if (object > 0 && ParticlesExist(object)) DeleteParticles(object);
}

// Clearing walking makes AircraftFly start the move animation and the engine sound again on the
// next step without contact.
void StopLooping(cb::CombatantRecord& c) {
  if (There(c.object) && ObjectLooping(c.object)) StopObject(c.object);
  c.animLooping = 0;
  if (c.movementSound > 0 && SoundExists(c.movementSound) && SoundLooping(c.movementSound)) StopSound(c.movementSound);
  c.walking = 0;
}

// Prepares a kill that the hit step carries out: with health 40 the pending damage is 41, so the
// subtraction leaves -1 and the death branch runs. A deathFrames of -1 is below 1, which keeps
// AircraftDown in its falling phase until the ground is near.
void Destroyed(cb::CombatantRecord& c) {
  c.state = cb::kHit;
  c.pendingDamage = c.health + 1;
  c.deathFrames = -1;
}

}  // namespace

// The margin widens the field on all four sides and the edges count as inside. A bad index or
// missing object gives 0, which AircraftFly takes as having left the battle.
uint8_t IsNearBattleArea(int32_t index) {
  if (!Valid(index) || !There(cb::CombatantTable[index].object)) return 0;
  const int32_t o = cb::CombatantTable[index].object;
  const cb::AreaBounds a = Area();
  const float x = ObjectPositionX(o), z = ObjectPositionZ(o), m = static_cast<float>(kAircraftMargin);
  return x >= a.xMin - m && x <= a.xMax + m && z >= a.zMin - m && z <= a.zMax + m ? 1 : 0;
}

// Runs one step for the current state. The usual path is stand, search, move, fire and back to
// move; damage leads to hit and, once health is gone, to dead. Most handlers call AircraftFly
// themselves, so an aircraft keeps flying while it searches, aims or burns.
void StepAircraft(int32_t index) {
  if (!Valid(index)) return;
  switch (cb::CombatantTable[index].state) {
    case cb::kStand: AircraftStart(index); break;
    case cb::kSearch: AircraftSearch(index); break;
    case cb::kMove: AircraftFly(index); break;
    case cb::kFire: AircraftAttack(index); break;
    case cb::kHit: AircraftHit(index); break;
    case cb::kDead: AircraftDown(index); break;
    default: break;
  }
  cb::CombatantRecord& c = cb::CombatantTable[index];
  c.flightFrames += 1;
  // Past the limit this repeats on each step. Without ammunition AircraftFly no longer sends an
  // aircraft outside the field back to search, so it flies on until it passes the margin and is
  // removed.
  if (c.flightFrames > kAircraftFlightLimit) {
    c.ammunition = 0;
    DropTarget(c);
  }
}

void AircraftStart(int32_t index) {
  if (!Valid(index)) return;
  cb::CombatantRecord& c = cb::CombatantTable[index];
  // The change to kSearch sits inside this block, so whoever puts an aircraft back to kStand must
  // also clear stateInitialised, as AircraftHit does. Otherwise it would stay in this state.
  if (c.stateInitialised == 0) {
    if (c.model >= 0 && c.model < d::kModelCount) {
      const d::ModelRecord& m = d::ModelTable[c.model];
      if (m.frameIdleStart < m.frameIdleEnd) cb::PlayLoopAnimation(index, m.frameIdleStart, m.frameIdleEnd);
    }
    c.state = cb::kSearch;
    c.stateInitialised = 1;
  }
}

// Keeps a living enemy target if there is one and otherwise draws a new one by chance and score.
// When nothing is found the state stays kSearch, so the draw is repeated on the next step.
void AircraftSearch(int32_t index) {
  if (!Valid(index)) return;
  cb::CombatantRecord& c = cb::CombatantTable[index];
  const int32_t t = c.targetIndex;
  if (Valid(t) && cb::CombatantTable[t].health > 0 && There(cb::CombatantTable[t].object) &&
      cb::CombatantTable[t].side != c.side) {
    c.state = cb::kMove;
    c.stateInitialised = 0;
    return;
  }
  DropTarget(c);
  if (!There(c.object)) return;
  // Upper limit for a score; candidates at or above it are not taken. The score is the root of the
  // turn needed times the distance, so a target 16 degrees off and 500 away scores 4 * 500 = 2000.
  float best = 19200.0f;
  int32_t winner = -1;
  const float ox = ObjectPositionX(c.object), oy = ObjectPositionY(c.object), oz = ObjectPositionZ(c.object);
  for (int32_t j = 0; j <= cb::LastCombatantIndex && j < cb::kCombatantRows; ++j) {
    const cb::CombatantRecord& o = cb::CombatantTable[j];
    if (o.health <= 0 || o.side == c.side || !There(o.object)) continue;
    int32_t m = cb::LastCombatantIndex;
    // Goal kind 1 leaves other aircraft alone, kinds 2 and 3 hunt nothing else, and the remaining
    // kinds accept both.
    if (c.goalKind == 1 && Aircraft(j)) continue;
    if (c.goalKind == 2 || c.goalKind == 3) {
      if (!Aircraft(j)) continue;
      // Raises the chance per candidate, as fewer rows qualify: with a last index of 40, m is 9
      // instead of 40.
      m = cb::LastCombatantIndex / 5 + 1;
    }
    // Lets each candidate through about once in m draws, so aircraft do not all settle on the same
    // best target. The m < 1 test comes first because a remainder by zero is undefined.
    if (m < 1 || cb::RawRandom() % m != 1) continue;
    const float jx = ObjectPositionX(o.object), jy = ObjectPositionY(o.object), jz = ObjectPositionZ(o.object);
    const float dist = std::sqrt((jx - ox) * (jx - ox) + (jy - oy) * (jy - oy) + (jz - oz) * (jz - oz));
    // Passing the aircraft's own height oy leaves the height difference out of the turn, while
    // dist includes it. The max guards the root against a negative value from the hook.
    const float score = std::sqrt(std::max(Swing(c.object, jx, oy, jz), 0.0f)) * dist;
    // The lower bound rejects targets that are too close or almost dead ahead, since both give a
    // small score. AircraftFly would drop a target inside the attack distance straight away.
    if (score < best && score > 1.25f * static_cast<float>(AircraftAttackDistance)) {
      best = score;
      winner = j;
    }
  }
  if (winner >= 0) {
    c.state = cb::kMove;
    c.targetIndex = winner;
    c.targetObject = cb::CombatantTable[winner].object;
    c.stateInitialised = 0;
  }
  AircraftFly(index);
}

// The flight step shared by the other states: it moves the object, updates target or waypoint,
// handles contact and leaving the field, then steers and may start an attack. It can remove the
// combatant, and it returns at once when it does.
void AircraftFly(int32_t index) {
  if (!Valid(index)) return;
  cb::CombatantRecord& c = cb::CombatantTable[index];
  const int32_t o = c.object;
  if (!There(o)) return;
  MoveObject(o, c.speed);
  if (Valid(c.targetIndex) && cb::CombatantTable[c.targetIndex].health < 1) DropTarget(c);
  const bool hasTarget = Valid(c.targetIndex) && There(c.targetObject);
  const float x = ObjectPositionX(o), z = ObjectPositionZ(o);
  float dist = 0.0f;
  if (!hasTarget) {
    if (!HasWaypoint(c)) {
      // A hit or falling aircraft keeps its state: only a flying one searches again.
      if (c.state < cb::kHit) c.state = cb::kSearch;
      c.walking = 0;
    } else {
      const float w = Plane(x, z, c.goalX, c.goalZ);
      // The speed is part of the test because a fast aircraft could step over the point: at speed
      // 25, a point 18 away counts as reached.
      if (w <= c.speed || w <= 10.0f) ClearWaypoint(c);
    }
  } else {
    dist = Plane(x, z, ObjectPositionX(c.targetObject), ObjectPositionZ(c.targetObject));
    // Too close to go on aiming: the target is given up and a waypoint far ahead carries the
    // aircraft past it, so that it does not circle on the spot.
    if (dist < static_cast<float>(AircraftAttackDistance)) {
      DropTarget(c);
      const float heading = WrapAngle(ObjectAngleY(o));
      const cb::AreaBounds first = FirstModule(), area = Area();
      if (c.goalKind == 2 || c.goalKind == 3) {
        c.goalX = x + static_cast<float>(RandomInteger(256) - 128);
        c.goalY = ObjectPositionY(o);
        // Kinds 2 and 3 leave along z in the direction they already face. Heading 300 gives zMax +
        // 1000 of the first module, heading 120 gives zMin - 1000.
        c.goalZ = heading < 90.0f || heading >= 270.0f ? first.zMax + 1000.0f : first.zMin - 1000.0f;
      } else {
        // The other kinds leave along x: heading 270 leads to xMin - 1000, heading 90 to xMax +
        // 1000.
        c.goalX = heading >= 180.0f || heading < 0.0f ? area.xMin - 1000.0f : area.xMax + 1000.0f;
        c.goalY = ObjectPositionY(o);
        c.goalZ = first.zMin + static_cast<float>(RandomInteger(256) - 128);
      }
    }
  }

  const int32_t contact = cb::FindCollidingCombatant(o, 0);
  if (contact == 0) {
    const cb::AreaBounds a = Area();
    // Turns an armed aircraft back into the fight once it is outside the field. The 64 frames give
    // a new arrival, which starts outside, time to fly in first.
    if ((x < a.xMin || x > a.xMax || z < a.zMin || z > a.zMax) && c.ammunition > 0 && c.flightFrames > 64 &&
        c.state < cb::kHit)
      c.state = cb::kSearch;
    if (!IsNearBattleArea(index)) {
      // An aircraft that leaves alive goes back into its unit slot's numbers; one with no health
      // left is not counted. The index checks come before the table access.
      if (c.health > 0 && c.slot >= 0 && c.side >= 0 && c.side <= 1 && c.slot < d::kSlotCount) {
        const int32_t p = d::OrderExecutionState.battleProvince;
        if (p >= 0 && p < d::kProvinceCount) d::UnitSlotTable[p][c.side][c.slot].numbers += 1;
      }
      cb::RemoveCombatant(index);
      // The row has just been given up, so nothing below may steer it or change its state.
      return;
    }
    // walking marks that animation and sound are already running, so they are started once and not
    // on each step.
    if (c.walking == 0) {
      if (c.model >= 0 && c.model < d::kModelCount) {
        const d::ModelRecord& m = d::ModelTable[c.model];
        if (m.framesMoveStart < m.framesMoveEnd) cb::PlayLoopAnimation(index, m.framesMoveStart, m.framesMoveEnd);
      }
      if (c.movementSound > 0 && SoundExists(c.movementSound) && !SoundLooping(c.movementSound))
        LoopSound(c.movementSound);
      c.walking = 1;
    }
    if (c.movementSound > 0 && SoundExists(c.movementSound))
      PositionSound(c.movementSound, x, ObjectPositionY(o), z);
  } else {
    // A falling aircraft that touches something again is not struck anew:
    // it would go back to its hit step and never finish its crash.
    if (c.dying == 0) Destroyed(c);
    // Looks up the row that owns the touched object and destroys it as well. If the object belongs
    // to no combatant, as with scenery, only the aircraft is struck.
    for (int32_t j = 0; j <= cb::LastCombatantIndex && j < cb::kCombatantRows; ++j) {
      if (cb::CombatantTable[j].object != contact) continue;
      if (cb::CombatantTable[j].dying == 0) Destroyed(cb::CombatantTable[j]);
      break;
    }
    StopLooping(c);
  }

  int32_t turn = 0;
  // Tested again because the code above may have dropped the target and set a waypoint instead.
  const bool targetNow = Valid(c.targetIndex) && There(c.targetObject);
  if (targetNow)
    turn = cb::TurnTowards(o, ObjectPositionX(c.targetObject), ObjectPositionY(c.targetObject),
                           ObjectPositionZ(c.targetObject), 0.0f);
  else if (HasWaypoint(c))
    turn = cb::TurnTowards(o, c.goalX, c.goalY, c.goalZ, 0.0f);
  float roll = ObjectAngleZ(o);
  // Uses a signed roll so that the limits and the levelling work on both sides of zero: 350
  // becomes -10.
  if (roll > 180.0f) roll -= 360.0f;
  if (turn < 0) {
    YRotateObject(o, WrapAngle(ObjectAngleY(o) - 2.0f));
    if (roll < 89.5f) roll += 0.5f;
  } else if (turn > 0) {
    YRotateObject(o, WrapAngle(ObjectAngleY(o) + 2.0f));
    if (roll > -89.5f) roll -= 0.5f;
  } else {
    // Levels out by half a degree per step and leaves a rest below that alone, so the wings do not
    // flutter around zero.
    if (roll >= 0.5f) roll -= 0.5f;
    if (roll <= -0.5f) roll += 0.5f;
  }
  ZRotateObject(o, WrapAngle(roll));

  // An attack needs the nose on the target, range, ammunition and a finished reload. dist is a
  // real distance here, because targetNow holds only if the target was also there when dist was
  // measured.
  if (c.aiming == 0 && targetNow && turn == 0 && dist <= static_cast<float>(c.range) && c.ammunition > 0 &&
      c.reloadCountdown <= 0) {
    const int32_t n = c.goalKind == 2 || c.goalKind == 3 ? 10 : 20;
    // One chance in n per step, so the wait averages about 10 steps for kinds 2 and 3 and 20 for
    // the others.
    if (cb::RawRandom() % n == 5) c.state = cb::kFire;
  }
}

// Calls ComputerFireStep on each step until firing is set, then waits for the shot's animation or
// countdown to run out before going back to kMove.
void AircraftAttack(int32_t index) {
  if (!Valid(index)) return;
  cb::CombatantRecord& c = cb::CombatantTable[index];
  if (c.aiming == 1 && c.firing == 1) {
    const bool animated = c.animOnce && c.animFirst < c.animLast;
    // With a one-shot animation the attack ends three frames before its last one, so from frame 37
    // if animLast is 40. Without one, aimCountdown decides.
    if ((animated && c.animFrame >= c.animLast - 3) || (!animated && c.aimCountdown < 1)) {
      // Flies while aiming is still 1, which stops AircraftFly from starting another attack within
      // this step.
      AircraftFly(index);
      c.aiming = 0;
      c.firing = 0;
      c.state = cb::kMove;
      return;
    }
  }
  if (c.firing == 0) ComputerFireStep(index);
  AircraftFly(index);
}

void AircraftHit(int32_t index) {
  if (!Valid(index)) return;
  cb::CombatantRecord& c = cb::CombatantTable[index];
  // pendingDamage must be zero when this method ends, or the same hit would be subtracted again on
  // the next step. Both paths below clear it.
  c.health -= c.pendingDamage;
  if (c.health < 1 && c.dying == 0) {
    c.state = cb::kDead;
    if (There(c.object)) Smoke(c, static_cast<int32_t>(10.0f * ObjectSize(c.object)));
    if (c.deathSound > 0 && SoundExists(c.deathSound)) {
      if (There(c.object))
        PositionSound(c.deathSound, ObjectPositionX(c.object), ObjectPositionY(c.object), ObjectPositionZ(c.object));
      PlaySoundFrom(c.deathSound, 0);
    }
    c.pendingDamage = 0;
    c.hitFlag = 0;
    c.dying = 1;
    if (There(c.object)) {
      // Tips the nose by 10 to 59 degrees, so the forward movement in AircraftFly now follows the
      // tilted axis.
      XRotateObject(c.object, WrapAngle(ObjectAngleX(c.object) + static_cast<float>(10 + cb::RawRandom() % 50)));
      const int32_t r = cb::RawRandom() % 360;
      // Spreads the roll over both sides: 90 rolls right by 90, 270 rolls left by 90.
      if (r < 181) RollObjectRight(c.object, static_cast<float>(r));
      else RollObjectLeft(c.object, static_cast<float>(r - 180));
    }
    AircraftFly(index);
    return;
  }
  if (c.hitReaction) {
    c.hitCountdown -= 1;
    if (c.hitCountdown <= 0) {
      DeleteObjectEmitter(c.object);
      c.state = cb::kStand;
      c.stateInitialised = 0;
      c.hitReaction = 0;
    }
  }
  if (c.hitFlag == 1) {
    // A further hit during the reaction plays the sound again but neither adds smoke nor restarts
    // the 32 steps. The smoke strength needs pendingDamage, so it is used before it is cleared.
    if (!c.hitReaction) {
      Smoke(c, 10 * c.pendingDamage);
      c.hitCountdown = 32;
    }
    c.hitReaction = 1;
    if (c.hitSound > 0 && SoundExists(c.hitSound)) {
      if (There(c.object))
        PositionSound(c.hitSound, ObjectPositionX(c.object), ObjectPositionY(c.object), ObjectPositionZ(c.object));
      PlaySound(c.hitSound);
    }
  }
  c.hitFlag = 0;
  c.pendingDamage = 0;
  AircraftFly(index);
}

// Two phases: the fall, in which deathFrames stands still, and the time as a wreck, which is
// counted from reaching the ground. A long fall therefore does not shorten the wreck's stay.
void AircraftDown(int32_t index) {
  if (!Valid(index)) return;
  cb::CombatantRecord& c = cb::CombatantTable[index];
  if (c.deathFrames < 1 && There(c.object)) {
    const float ground = GroundHeightAt(ObjectPositionX(c.object), ObjectPositionZ(c.object));
    if (ObjectPositionY(c.object) > ground + 5.0f) {
      AircraftFly(index);
      return;
    }
    if (c.movementSound > 0 && SoundExists(c.movementSound) && SoundPlaying(c.movementSound)) StopSound(c.movementSound);
  }
  c.deathFrames += 1;
  if (c.deathFrames == 480) {
    DeleteObjectEmitter(c.object);
    if (There(c.object) && ImageExists(kWreckImage)) TextureObject(c.object, kWreckImage);
  }
  // 960 is a multiple of 32, so removal comes at that count; if the row were still in this state,
  // it would be tried again at 992.
  if (c.deathFrames >= 960 && c.deathFrames % 32 == 0) cb::RemoveCombatant(index);
}

}  // namespace game::battle3d::shots
