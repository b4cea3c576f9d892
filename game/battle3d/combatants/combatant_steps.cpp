/*
 * Steps combatants through a state machine of stand, search, move, fire, hit and dead.
 * StepComputerCombatants walks the shared CombatantTable, lets hits and deaths override the state,
 * and passes each row to the handler of its state, which may choose the state for the next step.
 * Moving relies on CheckCombatantCollision and SlideCombatant, while paths, ground heights and
 * firing come through optional hooks. Animation is stepped after the handler, and stopping an
 * animation also clears the row's state flags, so the order of these calls matters.
 */
#include <cmath>

#include "engine/commands/collision.h"
#include "engine/commands/core.h"
#include "engine/commands/object3d.h"
#include "engine/commands/particles.h"
#include "engine/commands/sound.h"
#include "game/battle3d/combatants/combatant_internal.h"
#include "game/data/globals.h"
#include "game/data/running_game.h"

namespace game::battle3d::combatants {

using namespace detail;
namespace d = game::data;

namespace {

const d::ModelRecord* ModelOf(const CombatantRecord& c) {
  return ValidModel(c.model) ? &d::ModelTable[c.model] : nullptr;
}

// First and last must differ: a model whose entry is 0 to 0 counts as having no such animation,
// and callers then use a countdown or blood, or play nothing.
bool HasRange(int32_t first, int32_t last) { return first < last; }

void StopMovementSound(const CombatantRecord& c) {
  if (c.movementSound > 0 && SoundExists(c.movementSound)) StopSound(c.movementSound);
}

// The check matters because StopCombatantAnimation also clears the row's hit, aiming, firing and
// set-up flags, which are left alone when nothing was playing.
void StopAnimationIfPlaying(int32_t index) {
  const CombatantRecord& c = CombatantTable[index];
  if (c.animLooping || c.animOnce) StopCombatantAnimation(index);
}

// The two fields belong together: an object above 0 with index -1 is a target that is no combatant
// row, so only its existence is tested and not its health.
void ClearTarget(CombatantRecord& c) {
  c.targetObject = 0;
  c.targetIndex = -1;
}

void Turn(int32_t object, float degrees) {
  YRotateObject(object, WrapAngle(ObjectAngleY(object) + degrees));
}

// Angles above 180 become negative: 350 gives -10, while 180 stays 180.
float Wrapped180(float a) {
  a = WrapAngle(a);
  return a > 180.0f ? a - 360.0f : a;
}

bool IsBuilding(int32_t object) {
  return object >= d::ObjectNumberRanges[d::kRangeScenery] && object < d::ObjectNumberRanges[d::kRangeFree];
}

void PlaceBlood(const CombatantRecord& c, int32_t emissions) {
  if (c.bloodEmitter <= 0 || !ParticlesExist(c.bloodEmitter)) return;
  PositionParticles(c.bloodEmitter, ObjectPositionX(c.object), ObjectPositionY(c.object) + 0.5f * ObjectSize(c.object),
                    ObjectPositionZ(c.object));
  SetParticleEmissions(c.bloodEmitter, emissions);
  ShowParticles(c.bloodEmitter);
}

void PlayAt(int32_t sound, int32_t object) {
  if (sound <= 0 || !SoundExists(sound)) return;
  PositionSound(sound, ObjectPositionX(object), ObjectPositionY(object), ObjectPositionZ(object));
  PlaySoundFrom(sound, 0);
}

// Damage of a peer's combatant is reported to its machine.
void ReportDamage(CombatantRecord& c) {
  if (!d::NetworkGame) return;
  const int32_t own = d::PlayerNation >= 0 && d::PlayerNation < d::kMajorCount && Hooks().playerPlatformId
                          ? Hooks().playerPlatformId(d::PlayerNation)
                          : 0;
  // Must run before the caller zeroes pendingDamage, since that amount is what gets added. Damage
  // piles up here over several hits.
  if (c.ownerPlayerId != own) c.damageToReport += c.pendingDamage;
}

}  // namespace

// ---- The frame ----------------------------------------------------------------------

void StepComputerCombatants() {
  for (int32_t i = 0; i <= LastCombatantIndex && i < kCombatantRows; ++i) {
    CombatantRecord& c = CombatantTable[i];
    if (c.object <= 0 || c.active != 1) continue;
    // Outside a network game the player's own row is left out. In one, a row with remoteUpdate set
    // is skipped once and the flag cleared, so it is stepped here again on the next call unless
    // the flag is set anew.
    if (!d::NetworkGame) {
      if (i == OwnCombatantIndex) continue;
    } else if (c.remoteUpdate == 1) {
      c.remoteUpdate = 0;
      continue;
    }
    if (!c.firing && c.reloadCountdown > 0) --c.reloadCountdown;
    // Death has the last word: a row both hit and below 1 health goes to kDead. A fresh killing
    // blow still passes through kHit, because CombatantHit is what takes pendingDamage off the
    // health.
    if (c.hitFlag == 1) c.state = kHit;
    if (c.health < 1) c.state = kDead;
    StepComputerCombatant(i);
  }
}

void StepComputerCombatant(int32_t index) {
  if (index < 0 || index >= kCombatantRows) return;
  CombatantRecord& c = CombatantTable[index];
  if (IsAircraftClass(ClassOfType(c.unitType))) {
    if (Hooks().stepAircraft) Hooks().stepAircraft(index);
    return;
  }
  // Below full stamina a step gains 1 while running costs 2, so a running combatant loses 1 net
  // per step.
  if (c.stamina < kStaminaFull) ++c.stamina;
  if (c.runCountdown > 0) --c.runCountdown;
  c.running = 0;
  switch (c.state) {
    case kStand: CombatantStand(index); break;
    case kSearch: CombatantSearch(index); break;
    case kMove: CombatantMove(index); break;
    case kFire: CombatantFire(index); break;
    case kHit: CombatantHit(index); break;
    case kDead: CombatantDead(index); break;
    default: break;
  }
  StepAnimation(index);
}

void CombatantStand(int32_t index) {
  if (index < 0 || index >= kCombatantRows) return;
  CombatantRecord& c = CombatantTable[index];
  // The set-up is done once per arrival. CombatantSearch comes back with the flag still 1 when it
  // finds nothing, so the idle animation is not restarted, while CombatantMove and CombatantHit
  // come back with 0.
  if (c.stateInitialised == 0) {
    const d::ModelRecord* m = ModelOf(c);
    if (m && HasRange(m->frameIdleStart, m->frameIdleEnd)) PlayLoopAnimation(index, m->frameIdleStart, m->frameIdleEnd);
    StopMovementSound(c);
    c.approachDistance = 0.0f;
    c.evadeCountdown = 0;
    c.missCount = 0;
    ClearTarget(c);
  }
  c.state = kSearch;
  c.stateInitialised = 1;
}

void CombatantSearch(int32_t index) {
  if (index < 0 || index >= kCombatantRows) return;
  CombatantRecord& c = CombatantTable[index];
  // Once set up, a row searches in about one step of 32, which spreads the cost of distances and
  // rays over time. A row arriving with the flag at 0 searches at once.
  if (c.stateInitialised == 1 && RawRandom() % 32 != 1) return;
  auto toMove = [&c] {
    c.state = kMove;
    c.stateInitialised = 0;
  };
  // The old target is kept without a new search if its object exists and it is either no combatant
  // row or a living row of another side.
  if (c.targetObject > 0) {
    const bool exists = ObjectExist(c.targetObject) != 0;
    const bool alive = ValidIndex(c.targetIndex) && CombatantTable[c.targetIndex].health > 0 &&
                       CombatantTable[c.targetIndex].side != c.side;
    if (exists && (c.targetIndex == -1 || alive)) {
      toMove();
      return;
    }
    ClearTarget(c);
  }
  if (HasGoal(c)) {
    toMove();
    return;
  }
  const int32_t myClass = ClassOfType(c.unitType);
  // The reach differs from search to search: a draw of 30 with range 200 gives 0.8 x 200 = 160. It
  // then shrinks to the distance of the best row so far, so the nearest of the rows looked at
  // wins. About two rows in three are passed over at random, so that need not be the nearest
  // enemy.
  float r = static_cast<float>(RandomInteger(100) + 50) / 100.0f * static_cast<float>(c.range);
  int32_t best = -1;
  for (int32_t i = 0; i <= LastCombatantIndex && i < kCombatantRows; ++i) {
    const CombatantRecord& o = CombatantTable[i];
    if (o.health <= 0 || o.side == c.side || !ObjectThere(o.object)) continue;
    if (RawRandom() % 3 != 1) continue;
    const float dist = Distance3(c.object, o.object);
    // Aircraft are picked only by searchers of class 12 or 15.
    if (dist < r && (!IsAircraftClass(ClassOfType(o.unitType)) || myClass == 12 || myClass == 15)) {
      best = i;
      r = dist;
    }
  }
  auto startMoving = [&c, &toMove] {
    c.missCount = 0;
    c.approachDistance = 0.0f;
    c.walking = 0;
    toMove();
  };
  if (best >= 0) {
    const int32_t target = CombatantTable[best].object;
    // Only the chosen row gets a ray. If the view is blocked, the next nearest is not tried in
    // this step and the code below falls back to a capture point or to standing.
    if (QC_RayCast(0, ObjectPositionX(c.object), ObjectPositionY(c.object), ObjectPositionZ(c.object),
                   ObjectPositionX(target), ObjectPositionY(target), ObjectPositionZ(target), target) == 0) {
      c.targetIndex = best;
      c.targetObject = target;
      startMoving();
      return;
    }
  }
  ClearTarget(c);
  if (c.side == 1 && myClass != 10) {
    int32_t g = 0;
    if (!HasGoal(c)) g = Hooks().chooseTargetCapturePoint ? Hooks().chooseTargetCapturePoint(index) : -1;
    // Answers 0 to 2 set off without a target, so CombatantMove then depends on a goal. From 3
    // upwards the answer is used as an object number, and -1 leads back to standing.
    if (In(g, 0, 2)) {
      startMoving();
      return;
    }
    if (g >= 3) {
      c.targetObject = g;
      c.targetIndex = -1;
      startMoving();
      return;
    }
  }
  c.state = kStand;
}

void CombatantMove(int32_t index) {
  if (index < 0 || index >= kCombatantRows) return;
  CombatantRecord& c = CombatantTable[index];
  const int32_t o = c.object;
  if (!ObjectThere(o)) return;
  const int32_t cls = ClassOfType(c.unitType);
  const int32_t movement = MovementOfType(c.unitType);
  const float x0 = ObjectPositionX(o), y0 = ObjectPositionY(o), z0 = ObjectPositionZ(o);
  // Stays at 1536 unless the distance to a target is measured below, so a row with a range under
  // 2048 cannot become ready without that measurement (0.75 x 2048 = 1536).
  float dist = 1536.0f;
  bool moved = false, blocked = false;
  // Pitch scales the step: 350 counts as -10 and gives 50/60 of the speed, 30 gives 90/60, and at
  // -60 nothing is left.
  float s = c.speed * (60.0f + Wrapped180(ObjectAngleX(o))) / 60.0f;
  auto run = [&] {
    s = 2.0f * s;
    c.stamina -= 2;
    c.running = 1;
  };

  // A climb started at 32 rises while the count runs from 32 to 16 and sinks from 15 to 1, going
  // ahead at 0.75 of the step throughout. Target, goal and evading wait until it is over.
  if (c.climbCountdown > 0) {
    if (c.climbCountdown < 16)
      MoveObjectDown(o, s);
    else
      MoveObjectUp(o, s);
    MoveObject(o, 0.75f * s);
    moved = true;
    --c.climbCountdown;
  } else {
    if (c.runCountdown > 0 && movement == kFoot && c.stamina > 1) run();
    if (c.evadeCountdown > 0) {
      if (cls < 11) {
        if (c.evadeDirection >= 0.0f)
          MoveObjectRight(o, 0.75f * s);
        else
          MoveObjectLeft(o, 0.75f * s);
      } else {
        Turn(o, c.evadeDirection >= 0.0f ? 2.0f : -2.0f);
        MoveObject(o, -0.5f * s);
      }
      moved = true;
      // After evading, the combatant stands off its old path, so a new one to the target is
      // planned. If that fails the target is dropped.
      if (--c.evadeCountdown == 0) {
        if (c.targetObject <= 0) {
          c.goalX = 0.0f;
          c.state = kStand;
        } else if (c.targetIndex == -1 || (ValidIndex(c.targetIndex) && CombatantTable[c.targetIndex].health > 0)) {
          const bool planned = ObjectThere(c.targetObject) && Hooks().planPathTo &&
                               Hooks().planPathTo(index, ObjectPositionX(c.targetObject),
                                                  ObjectPositionZ(c.targetObject)) != 0;
          if (!planned) {
            c.state = kStand;
            c.targetObject = 0;
            return;
          }
        }
      }
    } else if (c.goalKind == 4 && !HasGoal(c)) {
      AdvanceToEnemyEdge(index);
    }

    // While approachDistance is above 0 the target is left aside and the combatant follows its
    // goal, each such step using up part of the distance.
    if (!moved && c.targetObject > 0 && c.approachDistance <= 0.0f) {
      const bool gone = (c.targetIndex == -1 && !ObjectExist(c.targetObject)) ||
                        (c.targetIndex != -1 && (!ValidIndex(c.targetIndex) || CombatantTable[c.targetIndex].health < 1));
      if (gone) {
        ClearTarget(c);
        c.approachDistance = 0.0f;
        c.missCount = 0;
        if (!HasGoal(c)) {
          c.state = kStand;
          return;
        }
      } else {
        const int32_t t = c.targetObject;
        dist = Distance3(o, t);
        // Share of the range to close in to: with range 200 that is 50 for a class below 10, 100
        // for class 12 and 150 for class 13.
        float f = 0.25f;
        if (cls > 11) f = 0.5f;
        if (cls == 10 || cls == 13) f = 0.75f;
        const float range = static_cast<float>(c.range);
        if (dist > f * range) {
          if (dist > 100.0f && c.pathSlot >= 0) {
            // The point f x range short of the target, on the combatant's side of it.
            const float tx = ObjectPositionX(t), tz = ObjectPositionZ(t);
            const float dx = x0 - tx, dz = z0 - tz;
            const float len = std::sqrt(dx * dx + dz * dz);
            // With the combatant at x 500, the target at x 100 on the same z and f x range = 100,
            // dx and len are 400 and px is 200. If both share one point, its own place is used,
            // which avoids dividing by zero. Planning is not a move: moved stays false and the
            // goal block below does the walking.
            const float px = len > 0.0f ? tx + dx / len * f * range : x0;
            const float pz = len > 0.0f ? tz + dz / len * f * range : z0;
            const bool planned = Hooks().planPathTo && Hooks().planPathTo(index, px, pz) != 0;
            if (!planned) {
              ClearTarget(c);
              c.approachDistance = 0.0f;
              c.missCount = 0;
              if (c.goalX < Area().xMin) c.state = kStand;
            }
          } else if (dist <= 100.0f) {
            if (movement == kFoot && c.stamina > 1 && c.runCountdown == 0) run();
            MoveObject(o, s);
            moved = true;
          }
        } else {
          // Inside that share it still goes ahead until very near, then backs off at half speed:
          // below 20 for class 12 with range 400, and below 10 whatever the range.
          const float g = cls < 10 ? 0.02f : 0.05f;
          if (dist < g * range || dist < 10.0f)
            MoveObject(o, -0.5f * s);
          else
            MoveObject(o, s);
          moved = true;
        }
      }
    }

    if (!moved) {
      if (!HasGoal(c)) {
        c.state = kStand;
        c.walking = 0;
        StopAnimationIfPlaying(index);
        StopMovementSound(c);
        return;
      }
      MoveObject(o, s);
      moved = true;
      if (c.approachDistance > 0.0f) c.approachDistance = std::fmax(0.0f, c.approachDistance - s);
      // Distance at which a path point counts as reached: 12 for kMot (6 x 2), 8 for kMech and 2
      // for the rest.
      float q = 2.0f;
      if (movement == kMech) q = 8.0f;
      if (movement == kMot) q = 6.0f * q;
      const float gx = c.goalX - ObjectPositionX(o), gz = c.goalZ - ObjectPositionZ(o);
      if (std::sqrt(gx * gx + gz * gz) <= q && c.pathSlot >= 0 && c.pathStep >= 0) {
        ++c.pathStep;
        const int32_t count = Hooks().pathStepCount ? Hooks().pathStepCount(c.pathSlot) : 0;
        // Steps up to and including count are walked. Past it pathStep becomes -1, which keeps
        // this block shut until it is 0 or more again.
        if (c.pathStep > count) {
          c.pathStep = -1;
          c.goalX = 0.0f;
          c.goalY = 0.0f;
        } else if (Hooks().pathStep) {
          Hooks().pathStep(c.pathSlot, c.pathStep, c.goalX, c.goalZ);
        }
      }
    }
  }

  // After a move: what it ran into.
  int32_t hit = CheckCombatantCollision(o, 0, c.unitType);
  if (IsBuilding(hit) && cls < 10) {
    // SlideCombatant reads NearBuildingModel, which the collision check just before has set, so no
    // other check may come between them. An answer of 0 or more leaves a usable place in
    // SlideResult, and the step goes on as if nothing had been hit.
    if (SlideCombatant(hit, o, x0, y0 + BattleView.eyeHeight, z0, s, c.climbCountdown) >= 0) {
      PositionObject(o, SlideResult.x, SlideResult.y, SlideResult.z);
      hit = 0;
    }
  }
  if (hit == 0) {
    const float x = ObjectPositionX(o), z = ObjectPositionZ(o);
    if (!IsInsideBattleArea(x, z, 5.0f)) {
      if (c.goalKind == 4) {
        // It has crossed the field: the unit goes back to its stack.
        const int32_t p = d::OrderExecutionState.battleProvince;
        // The count is given back before RemoveCombatant because it needs the row's side and slot,
        // and only for a living combatant whose numbers fit the table.
        if (c.health > 0 && In(p, 0, d::kProvinceCount - 1) && In(c.side, 0, 1) && In(c.slot, 0, d::kSlotCount - 1))
          d::UnitSlotTable[p][c.side][c.slot].numbers += 1;
        RemoveCombatant(index);
        return;
      }
      // Anyone else is put back at the start of the step. With moved false, the code below stops
      // the animation and the sound.
      PositionObject(o, x0, y0, z0);
      moved = false;
      blocked = true;
    } else {
      // A climbing combatant keeps the height its climb gave it. Near a building the surface below
      // is looked for first, and base - 1000 is the answer for none found, after which the terrain
      // height is used.
      if (c.climbCountdown <= 0) {
        int32_t near = NearBuildingModel;
        if (near >= 0 && cls < 10) {
          const float base = Hooks().groundBaseHeight ? Hooks().groundBaseHeight() : 0.0f;
          const float h = GetGroundHeightBelowObject(o, 0);
          if (h <= base - 1000.0f)
            near = 0;
          else
            PositionObject(o, x, h, z);
        } else {
          near = 0;
        }
        if (near < 1) PositionObject(o, x, Hooks().groundHeightAt ? Hooks().groundHeightAt(x, z) : 0.0f, z);
      }
      // The walking flag keeps animation and sound from being started afresh on every step.
      if (c.walking == 0) {
        const d::ModelRecord* m = ModelOf(c);
        if (m && HasRange(m->framesMoveStart, m->framesMoveEnd))
          PlayLoopAnimation(index, m->framesMoveStart, m->framesMoveEnd);
        if (c.movementSound > 0 && SoundExists(c.movementSound)) LoopSound(c.movementSound);
        c.walking = 1;
      }
      if (c.movementSound > 0 && SoundExists(c.movementSound))
        PositionSound(c.movementSound, ObjectPositionX(o), ObjectPositionY(o), ObjectPositionZ(o));
    }
  } else {
    PositionObject(o, x0, y0, z0);
    // On foot, a collision outside a climb starts one. During a climb, or with any other movement,
    // it starts evading: a draw of 3 gives (3 + 2) x 32 = 160 steps.
    if (movement == kFoot && c.climbCountdown <= 0) {
      c.climbCountdown = 32;
    } else {
      c.evadeCountdown = (RandomInteger(5) + 2) * 32;
      c.climbCountdown = 0;
    }
    // Though put back, the combatant counts as moved so that its animation and sound run on, while
    // blocked keeps it from turning below.
    moved = true;
    blocked = true;
  }

  if (!moved) {
    StopAnimationIfPlaying(index);
    if (c.movementSound > 0 && SoundExists(c.movementSound) && SoundLooping(c.movementSound)) StopSound(c.movementSound);
    c.walking = 0;
  }

  const bool ready = c.aiming == 0 && c.targetObject > 0 && dist <= 0.75f * static_cast<float>(c.range) &&
                     c.ammunition > 0 && c.reloadCountdown <= 0;
  int32_t t = 0;
  if (blocked) {
    // A negative value evades to the left, or turns by -2 degrees a step for classes from 11 up.
    // Zero and above go the other way.
    c.evadeDirection = static_cast<float>(RandomInteger(2) - 1);
  } else if (c.targetObject <= 0 && HasGoal(c)) {
    t = TurnTowards(o, c.goalX, ObjectPositionY(o), c.goalZ, 0.0f);
  } else if (ObjectThere(c.targetObject)) {
    const int32_t g = c.targetObject;
    t = TurnTowards(o, ObjectPositionX(g), ObjectPositionY(g), ObjectPositionZ(g), 0.0f);
  }
  // TurnTowards answers -1 when the wanted heading is ahead by up to 180
  // degrees: the heading then grows by 2, and the other way round.
  if (t != 0) Turn(o, -2.0f * static_cast<float>(t));
  if ((moved || t != 0) && Hooks().tiltToGround) Hooks().tiltToGround(index, s);
  // It fires only once TurnTowards finds it facing the target, and then in about one step of
  // three. Clearing walking lets the move animation start again after the shot.
  if (ready && t == 0 && RawRandom() % 3 == 1) {
    c.state = kFire;
    StopMovementSound(c);
    StopAnimationIfPlaying(index);
    c.walking = 0;
  }
}

void AdvanceToEnemyEdge(int32_t index) {
  if (index < 0 || index >= kCombatantRows) return;
  CombatantRecord& c = CombatantTable[index];
  if (ClassOfType(c.unitType) >= 30 || !ObjectThere(c.object)) return;
  if (c.goalKind == 4 && HasGoal(c)) return;
  // Read before planPathTo can change the goal. A combatant that had one tries its own z first,
  // and the other tries draw z from the depth of module 1.
  const bool hadGoal = HasGoal(c);
  c.goalKind = 4;
  c.targetObject = 0;
  const AreaBounds area = Area();
  const float gx = Tendency(c.unitNation) == Tendency(d::OrderExecutionState.attackerNation) ? area.xMin + 2.0f
                                                                                                : area.xMax - 2.0f;
  const AreaBounds first = ModuleBounds(1);
  // If all three tries fail, goalKind is still 4, so CombatantMove asks again in a later step that
  // finds no goal and no evading.
  for (int32_t attempt = 0; attempt < 3; ++attempt) {
    const float z = attempt == 0 && hadGoal ? ObjectPositionZ(c.object)
                                             : static_cast<float>(RandomInteger(static_cast<int32_t>(first.zMax - first.zMin)));
    if (Hooks().planPathTo && Hooks().planPathTo(index, gx, z)) {
      c.goalX = gx;
      c.goalZ = z;
      return;
    }
  }
}

void CombatantFire(int32_t index) {
  if (index < 0 || index >= kCombatantRows) return;
  CombatantRecord& c = CombatantTable[index];
  // Both flags at 1 mean a shot under way. It ends one frame before the last fire frame or,
  // without a fire animation, when aimCountdown runs out. The return to kMove and not kSearch
  // keeps the target.
  if (c.aiming == 1 && c.firing == 1) {
    const d::ModelRecord* m = ModelOf(c);
    if (m && HasRange(m->frameFireStart, m->frameFireEnd)) {
      if (ObjectFrame(c.object) < m->frameFireEnd - 1) return;
    } else if (c.aimCountdown > 0) {
      --c.aimCountdown;
      if (c.aimCountdown > 0) return;
    }
    c.aiming = 0;
    c.firing = 0;
    c.state = kMove;
    if (c.smokeEmitter > 0 && ParticlesExist(c.smokeEmitter)) {
      PositionParticles(c.smokeEmitter, kParked, kParked, kParked);
      HideParticles(c.smokeEmitter);
      SetParticleEmissions(c.smokeEmitter, 0);
    }
    return;
  }
  if (c.firing == 0) {
    if (Hooks().computerFireStep) Hooks().computerFireStep(index);
    // In about one step of 100 the target is given up, so a combatant that cannot get its shot off
    // does not stay in this state for good.
    if (RawRandom() % 100 == 1) {
      ClearTarget(c);
      c.state = kSearch;
      c.missCount = 0;
      c.approachDistance = 0.0f;
    }
  }
}

void CombatantHit(int32_t index) {
  if (index < 0 || index >= kCombatantRows) return;
  CombatantRecord& c = CombatantTable[index];
  const d::ModelRecord* m = ModelOf(c);
  // pendingDamage is zeroed on both ways out, so the later steps of a reaction do not take the
  // same damage twice.
  c.health -= c.pendingDamage;
  if (c.health < 1 && c.dying == 0) {
    c.state = kDead;
    if (m && HasRange(m->frameKillStart, m->frameKillEnd)) {
      PlayAnimationOnce(index, m->frameKillStart, m->frameKillEnd);
      // CheckCombatantCollision skips disabled objects, so a body with a kill animation no longer
      // blocks others. A model without one is not disabled here.
      QC_DisableObject(c.object);
    } else {
      PlaceBlood(c, c.pendingDamage + 5);
    }
    PlayAt(c.deathSound, c.object);
    ReportDamage(c);
    c.pendingDamage = 0;
    c.hitFlag = 0;
    c.dying = 1;
    return;
  }
  const bool hitAnimation = m && HasRange(m->frameHitStart, m->frameHitEnd);
  if (c.hitReaction) {
    if (hitAnimation) {
      // The test is one frame early on purpose: once StepAnimation passes the last frame it clears
      // hitReaction, and this branch would then never lead out of kHit.
      if (ObjectFrame(c.object) >= m->frameHitEnd - 1) {
        c.state = kStand;
        c.stateInitialised = 0;
        c.hitReaction = 0;
        StopCombatantAnimation(index);
      }
    } else {
      if (c.hitCountdown > 0) --c.hitCountdown;
      if (c.hitCountdown <= 0) {
        if (c.bloodEmitter > 0 && ParticlesExist(c.bloodEmitter) && GetParticlesPositionX(c.bloodEmitter) >= Area().xMin) {
          PositionParticles(c.bloodEmitter, kParked, kParked, kParked);
          HideParticles(c.bloodEmitter);
        }
        c.state = kStand;
        c.stateInitialised = 0;
        c.hitReaction = 0;
      }
    }
  }
  // A hit during a running reaction costs health but does not restart the animation, blood or
  // sound.
  if (c.hitFlag == 1 && c.hitReaction == 0) {
    if (hitAnimation) {
      PlayAnimationOnce(index, m->frameHitStart, m->frameHitEnd);
    } else {
      PlaceBlood(c, static_cast<int32_t>(ObjectSize(c.object)) + 5);
      c.hitCountdown = 32;
    }
    c.hitReaction = 1;
    PlayAt(c.hitSound, c.object);
  }
  c.hitFlag = 0;
  ReportDamage(c);
  c.pendingDamage = 0;
}

void CombatantDead(int32_t index) {
  if (index < 0 || index >= kCombatantRows) return;
  CombatantRecord& c = CombatantTable[index];
  ++c.deathFrames;
  if (c.movementSound > 0 && SoundExists(c.movementSound) && SoundLooping(c.movementSound)) StopSound(c.movementSound);
  if (c.deathFrames == 480 && ClassOfType(c.unitType) >= 10) {
    if (ParticlesExist(c.object)) DeleteParticles(c.object);
    if (ObjectThere(c.object)) TextureObject(c.object, 74);
  }
  // 960 is 30 x 32, so the removal comes at step 960 itself. The nation is copied out first
  // because the replacement needs it after the row has been given up.
  if (c.deathFrames >= 960 && c.deathFrames % 32 == 0) {
    const int32_t nation = c.nation;
    RemoveCombatant(index);
    if (!BattleView.battleEndRequested) SpawnRandomCombatant(d::OrderExecutionState.battleProvince, nation, 0);
  }
}

// ---- Animation and turning ------------------------------------------------------------

namespace {
void StartAnimation(int32_t index, int32_t first, int32_t last, bool loop) {
  if (index < 0 || index >= kCombatantRows) return;
  CombatantRecord& c = CombatantTable[index];
  if (!ObjectThere(c.object) || TotalObjectFrames(c.object) < 1) return;
  c.animFirst = first;
  c.animLast = last;
  c.animFrame = first;
  // The speed is fixed when the animation starts, so a later change of running shows only at the
  // next start.
  c.animSpeed = c.running && ClassOfType(c.unitType) < 10 ? 100 : 50;
  c.animAccumulator = 0;
  c.animLooping = loop ? 1 : 0;
  c.animOnce = loop ? 0 : 1;
}
}  // namespace

void PlayLoopAnimation(int32_t index, int32_t first, int32_t last) { StartAnimation(index, first, last, true); }
void PlayAnimationOnce(int32_t index, int32_t first, int32_t last) { StartAnimation(index, first, last, false); }

void StepAnimation(int32_t index) {
  if (index < 0 || index >= kCombatantRows) return;
  CombatantRecord& c = CombatantTable[index];
  if (!c.animLooping && !c.animOnce) return;
  c.animAccumulator += c.animSpeed;
  // The sum must exceed 100: at speed 50 it runs 50, 100, 150, so the first change comes on the
  // third step and then on every second one. At speed 100 it comes on the second step and then on
  // each.
  if (c.animAccumulator <= 100) return;
  ++c.animFrame;
  c.animAccumulator -= 100;
  if (c.animFrame > c.animLast) {
    if (c.animLooping) {
      c.animFrame = c.animFirst;
    } else {
      StopCombatantAnimation(index);
      return;
    }
  }
  if (ObjectThere(c.object)) SetObjectFrame(c.object, static_cast<float>(c.animFrame));
}

// Clears the state flags as well as the animation, so a caller that needs one of them set must set
// it after this call. With stateInitialised at 0, CombatantStand does its set-up again.
void StopCombatantAnimation(int32_t index) {
  if (index < 0 || index >= kCombatantRows) return;
  CombatantRecord& c = CombatantTable[index];
  c.animLooping = c.animOnce = 0;
  c.animAccumulator = 0;
  c.hitFlag = c.stateInitialised = c.walking = c.running = c.aiming = c.firing = c.hitReaction = c.dying = 0;
}

int32_t TurnTowards(int32_t object, float x, float y, float z, float headingOffset) {
  if (!ObjectThere(object)) return 0;
  const float ax = ObjectAngleX(object), ay = ObjectAngleY(object), az = ObjectAngleZ(object);
  // The object is pointed at the place for a moment just to read the heading wanted, then gets its
  // three angles back.
  PointObject(object, x, y, z);
  const int32_t wanted = static_cast<int32_t>(WrapAngle(ObjectAngleY(object) + headingOffset));
  RotateObject(object, ax, ay, az);
  const int32_t current = static_cast<int32_t>(WrapAngle(ay));
  const int32_t diff = std::abs(wanted - current);
  // The tolerance of 4 is wider than the 2 degrees CombatantMove turns per step, so a combatant
  // does not swing to and fro about its heading.
  if (diff <= 4) return 0;
  // Above 180 the short way leads through 0: with current 10 and wanted 350 the difference is 340
  // and the answer 1, so CombatantMove turns from 10 to 8.
  if (diff > 180) return wanted > current ? 1 : -1;
  return wanted > current ? -1 : 1;
}

}  // namespace game::battle3d::combatants
