/*
 * Fires the battle's shots, flies them and settles what they meet. FireShot fills a ShotTable row
 * from the shooter's combatant and weapon records and sets the row's object at the muzzle.
 * StepShots then ages the rows frame by frame and moves a flying one in unit steps until UnitStep
 * reports an end or its life runs out. Damage is only added to the target's pendingDamage, while
 * scenery can lose limbs or be deleted along with its sub-objects. ResetShotTable has to give the
 * rows their objects before anything is fired, because a row without an existing object does not
 * fly.
 */
#include "game/battle3d/shots/shots.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "engine/commands/camera.h"
#include "engine/commands/collision.h"
#include "engine/commands/core.h"
#include "engine/commands/image.h"
#include "engine/commands/object3d.h"
#include "engine/commands/particles.h"
#include "engine/commands/sound.h"
#include "engine/commands/system.h"
#include "game/battle3d/combatants/combatants.h"
#include "game/battle3d/field/battle_field.h"
#include "game/battle3d/field/cell_grid.h"
#include "game/battle3d/field/world_objects.h"
#include "game/data/map_scene.h"
#include "game/data/tables.h"

namespace game::battle3d::shots {

namespace cb = game::battle3d::combatants;
namespace d = game::data;

// Rows 0 to LastTracerIndex are tracers and the rows after them, up to LastShotIndex, are bombs.
// Each range is used as a ring with its own next index.
ShotRecord ShotTable[kShotRows];
int32_t NextTracerIndex = 0;
int32_t NextBombIndex = LastTracerIndex + 1;
// Width of the pitch scatter for computer aim: at 2 a shot is turned by -1, 0 or 1 degree.
int32_t AimErrorDegrees = 2;
// Alpha of each hit mark plane, by the same number as its object. A hit sets 100 and StepShots
// takes 2 per call, so a mark lasts 50 calls.
int32_t HitMarkFade[kHitMarks] = {};
int32_t NextHitMark = 0;

namespace {

ShotHooks g_hooks;
// The contact point of the last ray that met a destroyable object.
float g_contactX = 0.0f, g_contactZ = 0.0f;

// Checks the live count and the table size together, so a LastCombatantIndex past the table still
// cannot lead to a read outside it.
bool ValidIndex(int32_t i) { return i >= 0 && i <= cb::LastCombatantIndex && i < cb::kCombatantRows; }
bool ValidType(int32_t t) { return t >= 0 && t < d::kUnitTypeCount; }
bool ValidModel(int32_t m) { return m >= 0 && m < d::kModelCount && m < 200; }
// Object numbers rise from units to scenery to free objects, and UnitStep tells what it hit by
// comparing against these starts. A combatant's index is its object number less FirstUnitObject.
int32_t FirstUnitObject() { return d::ObjectNumberRanges[d::kRangeUnits]; }
int32_t FirstScenery() { return d::ObjectNumberRanges[d::kRangeScenery]; }
int32_t FirstFree() { return d::ObjectNumberRanges[d::kRangeFree]; }
bool ObjectThere(int32_t object) { return object > 0 && ObjectExist(object); }

// Null for an index or unit type out of range; callers then count the weapon's values as 0 or take
// the smallest damage roll.
const d::BattleWeaponBlock* WeaponOf(int32_t index) {
  if (!ValidIndex(index)) return nullptr;
  const int32_t t = cb::CombatantTable[index].unitType;
  return ValidType(t) ? &d::UnitTypeTable[t].firstPersonData : nullptr;
}

float PlaneDistance(int32_t a, int32_t b) {
  const float dx = ObjectPositionX(a) - ObjectPositionX(b), dz = ObjectPositionZ(a) - ObjectPositionZ(b);
  return std::sqrt(dx * dx + dz * dz);
}

// The shots' own hook decides first, then the combatants' battle area, and without either a field
// of 768 by 256. Points on the border count as inside.
bool InsideModule(float x, float z) {
  if (g_hooks.insideModule) return g_hooks.insideModule(x, z);
  cb::AreaBounds a{0.0f, 768.0f, 0.0f, 256.0f};
  if (cb::Hooks().battleArea) a = cb::Hooks().battleArea();
  return x >= a.xMin && x <= a.xMax && z >= a.zMin && z <= a.zMax;
}

float GroundHeight(float x, float z) { return GroundHeightAt(x, z); }

void Park(int32_t object) {
  if (!ObjectThere(object)) return;
  PositionObject(object, cb::kParked, cb::kParked, cb::kParked);
  HideObject(object);
}

void DropShotTarget(cb::CombatantRecord& c) {
  c.targetObject = 0;
  c.targetIndex = -1;
}

bool Alive(int32_t index) { return ValidIndex(index) && cb::CombatantTable[index].health > 0; }

// Removes a world object from the grid, its collision record and the scene.
void RemoveWorldObject(float x, float z, int32_t object, int32_t model) {
  // The grid and the collision record let go of the object before it is deleted, so neither is
  // asked about an object that no longer exists.
  RegisterCellObject(x, z, object, 0, 1, model);
  QC_RemoveObject(object);
  DeleteObject(object);
  // The list stays packed: the later entries move down one and the last becomes 0. Removing 8 from
  // 7, 8, 9 leaves 7, 9, 0.
  for (int32_t i = 0; i < kHQParts; ++i) {
    if (HQPartObjects[i] != object) continue;
    for (int32_t j = i; j + 1 < kHQParts; ++j) HQPartObjects[j] = HQPartObjects[j + 1];
    HQPartObjects[kHQParts - 1] = 0;
    break;
  }
}

// Looks in the cells around the contact point for the sub-object model of the given model, and
// removes the first one found after first following that one's own sub-object. The caller must
// have set g_contactX and g_contactZ; chain holds the models from the top down to this depth.
void DestroySubObjectChain(int32_t model, int32_t object, int32_t* chain, int32_t depth) {
  if (!ValidModel(model)) return;
  chain[depth] = model;
  const int32_t sm = d::ModelTable[model].subObj;
  if (!ValidModel(sm) || sm == 0) return;
  // A chain of sub-object models that comes back to a model already on it ends there.
  for (int32_t i = 0; i <= depth; ++i)
    if (chain[i] == sm) return;
  const CellIndex cell = WorldToBattleCell(g_contactX, g_contactZ);
  int32_t ex = 1, ez = 1;
  if (ObjectThere(object)) {
    // The search reaches further for larger objects: a size of 10 gives 3.5, cut to 3, plus 1, so
    // 4 cells to either side of the contact cell.
    ex = static_cast<int32_t>(ObjectSizeX(object) * 0.25f + 1.0f) + 1;
    ez = static_cast<int32_t>(ObjectSizeZ(object) * 0.25f + 1.0f) + 1;
    // An object turned nearer to a quarter turn than to straight has its width along the other
    // axis, so the two reaches change places.
    const float a = WrapAngle(ObjectAngleY(object));
    if ((a > 45.0f && a < 135.0f) || (a > 225.0f && a < 315.0f)) std::swap(ex, ez);
  }
  for (int32_t cx = cell.x - ex; cx <= cell.x + ex; ++cx) {
    for (int32_t cz = cell.z - ez; cz <= cell.z + ez; ++cz) {
      if (cx < 0 || cx >= kGridX || cz < 0 || cz >= kGridZ) continue;
      for (CellSlot& slot : BattleCellGrid[cx][cz].ground) {
        if (slot.model != sm || slot.object <= 0) continue;
        const int32_t found = slot.object;
        // The deeper level goes first because it reads the size and angle of this object, which
        // must still exist then.
        if (depth + 1 < d::kModelCount) DestroySubObjectChain(sm, found, chain, depth + 1);
        // If the grid still names an object that is gone, the contact point serves as its
        // position.
        const float fx = ObjectThere(found) ? ObjectPositionX(found) : g_contactX;
        const float fz = ObjectThere(found) ? ObjectPositionZ(found) : g_contactZ;
        RegisterCellObject(fx, fz, found, 0, 1, sm);
        slot = CellSlot{};
        QC_RemoveObject(found);
        if (ObjectExist(found)) DeleteObject(found);
        for (int32_t i = 0; i < kHQParts; ++i) {
          if (HQPartObjects[i] != found) continue;
          for (int32_t j = i; j + 1 < kHQParts; ++j) HQPartObjects[j] = HQPartObjects[j + 1];
          HQPartObjects[kHQParts - 1] = 0;
          break;
        }
        // One sub-object goes per level; others of the same model nearby stay.
        return;
      }
    }
  }
}

// Removes the building limb named for the polygon hit; true when one went.
bool RemoveBuildingLimb(int32_t object, int32_t polygon) {
  // NearBuildingModel must be the model of the object passed in, as CrossedWorldObject leaves it
  // after meeting scenery. The model leads to a limb row, the row turns the polygon into a limb
  // name, and the name is looked up among the object's limbs.
  if (!ValidModel(cb::NearBuildingModel)) return false;
  const int32_t row = d::ModelTable[cb::NearBuildingModel].limbRow;
  if (row < 0 || row >= d::kModelLimbRowCount) return false;
  const d::ModelLimbRecord& limbs = d::ModelLimbTable[row];
  for (const d::LimbPair& pair : limbs.limbs) {
    if (pair.polHit != polygon) continue;
    if (pair.limbDes[0] == 0) return false;
    // The name may fill its whole field without a closing zero, so it is copied into a buffer one
    // byte longer before strcmp reads it.
    char name[sizeof pair.limbDes + 1] = {};
    std::memcpy(name, pair.limbDes, sizeof pair.limbDes);
    ListObjectLimbs(object);
    const int32_t rows = ChecklistQuantity();
    for (int32_t r = 1; r <= rows; ++r) {
      const char* s = ChecklistString(r);
      if (!s || std::strcmp(s, name) != 0) continue;
      // Checklist rows count from 1: row r lists limb r - 1.
      const int32_t limb = r - 1;
      if (limb < 0 || !LimbExist(object, limb)) return false;
      RemoveLimb(object, limb);
      // The collision shape was set up with the limb in place, so it is set up again once the limb
      // is gone.
      QC_SetupComplexObject(object, 0, 2);
      return true;
    }
    return false;
  }
  return false;
}

// The nearest world object of the cells around a unit step's end that the
// segment the step travelled crosses. A wall thinner than the step is met
// this way even when neither end of the step lies inside it; the models it
// finds are noted as the collision test notes them. An object standing in
// several of the cells is tested once: the same segment meets it the same way.
int32_t CrossedWorldObject(int32_t obj, float px, float py, float pz, float x, float y, float z) {
  const CellIndex at = WorldToBattleCell(x, z);
  int32_t found = 0, model = -1;
  float nearest = 0.0f;
  // Room for the slots of the nine cells searched, so the list cannot overflow even if no object
  // repeats.
  int32_t tested[9 * kCellSlots];
  int32_t testedCount = 0;
  for (int32_t gx = at.x - 1; gx <= at.x + 1; ++gx) {
    for (int32_t gz = at.z - 1; gz <= at.z + 1; ++gz) {
      if (gx < 0 || gx >= kGridX || gz < 0 || gz >= kGridZ) continue;
      for (const CellSlot& slot : BattleCellGrid[gx][gz].ground) {
        if (slot.object <= 0 || slot.object == found) continue;
        if (std::find(tested, tested + testedCount, slot.object) != tested + testedCount) continue;
        tested[testedCount++] = slot.object;
        if (!ObjectExist(slot.object) || !QC_ObjectEnabled(slot.object)) continue;
        if (!QC_RayCast(slot.object, px, py, pz, x, y, z, obj)) continue;
        const float distance = QC_GetCollisionDistance(0);
        // The first object met sets the distance to beat; at equal distance the earlier one stays.
        if (found == 0 || distance < nearest) {
          found = slot.object;
          model = slot.model;
          nearest = distance;
        }
      }
    }
  }
  if (found > 0) {
    // Written only when something was met. After a miss both keep older values, so they may be
    // read only together with a hit.
    cb::HitObjectModel = model;
    if (found >= FirstScenery() && found < FirstFree()) cb::NearBuildingModel = model;
  }
  return found;
}

void EndOnScenery(ShotRecord& s) {
  // A hit number in the free range makes MissBookkeeping count the shot as a miss, and life 0 lets
  // the next StepShots take it below 0 and retire the row.
  s.hitObject = FirstFree();
  s.life = 0;
}

// One unit step of an active shot; false when the shot ended.
bool UnitStep(int32_t row) {
  ShotRecord& s = ShotTable[row];
  const int32_t obj = s.object;
  // The start of the step is kept before moving, since the ray casts below need the whole segment
  // and not just its end.
  const float px = ObjectPositionX(obj), py = ObjectPositionY(obj), pz = ObjectPositionZ(obj);
  MoveObject(obj, 1.0f);
  const float x = ObjectPositionX(obj), y = ObjectPositionY(obj), z = ObjectPositionZ(obj);
  const bool shooterValid = ValidIndex(s.shooter);
  const int32_t shooterObject = shooterValid ? cb::CombatantTable[s.shooter].object : 0;
  s.hitObject = cb::FindCollidingCombatant(obj, 0);
  // A shot starts at its shooter, so touching the shooter's own object is not a hit.
  if (s.hitObject == shooterObject && shooterObject > 0) s.hitObject = 0;
  // World objects are looked for only when no combatant or other object was already found.
  if (s.hitObject == 0) s.hitObject = CrossedWorldObject(obj, px, py, pz, x, y, z);
  const int32_t hit = s.hitObject;

  if (hit > 0 && hit <= FirstUnitObject() + cb::LastCombatantIndex) {
    s.life = 0;
    // An object numbered below the units stops the shot but has no combatant row to damage.
    if (hit < FirstUnitObject()) return false;
    const int32_t j = hit - FirstUnitObject();
    if (!ValidIndex(j) || cb::CombatantTable[j].health < 1 || !shooterValid) return false;
    cb::CombatantRecord& target = cb::CombatantTable[j];
    cb::CombatantRecord& shooter = cb::CombatantTable[s.shooter];
    const bool own = s.shooter == cb::OwnCombatantIndex;
    // Computer shooters do no damage to their own side, while the local player's shots hurt friend
    // and foe alike.
    if (target.side != shooter.side || own) {
      // Added rather than set, so several hits before the damage is taken up all count.
      target.pendingDamage += HitDamage(j, s.shooter);
      target.hitFlag = 1;
      if (own && cb::CombatantClass(j) < 10) {
        const int32_t mark = kFirstHitMarkObject + NextHitMark;
        if (ObjectThere(mark)) {
          PositionObject(mark, ObjectPositionX(hit), ObjectPositionY(obj), ObjectPositionZ(hit));
          SetObjectToCameraOrientation(mark);
          // The mark faces as the camera does, so moving it back 2 units brings it towards the
          // viewer, clear of the target.
          MoveObject(mark, -2.0f);
          ShowObject(mark);
        }
        HitMarkFade[NextHitMark] = 100;
        NextHitMark = NextHitMark >= kHitMarks - 1 ? 0 : NextHitMark + 1;
      }
    }
    // The target stays with its present opponent if that one is no farther away than the shooter,
    // or if the shooter is on its own side. With its opponent at 30 and an enemy shooter at 20 it
    // turns on the shooter; with the shooter at 40 it does not.
    const bool keeps = (target.targetObject > 0 && ObjectThere(target.targetObject) &&
                        PlaneDistance(target.object, target.targetObject) <= PlaneDistance(target.object, shooterObject)) ||
                       target.side == shooter.side;
    if (!keeps) {
      target.targetIndex = s.shooter;
      target.targetObject = shooterObject;
      target.missCount = 0;
    }
    return false;
  }

  if (shooterValid && Alive(s.shooter) && cb::CombatantTable[s.shooter].targetObject != hit)
    DropShotTarget(cb::CombatantTable[s.shooter]);

  if (s.explosive > 0 && hit >= FirstFree() && ValidModel(cb::HitObjectModel) &&
      d::ModelTable[cb::HitObjectModel].destroyable > 0) {
    const int32_t model = cb::HitObjectModel;
    // One more unit takes the end of the ray deeper into the object, so the cast from the start of
    // the step can give a contact point. If it still meets nothing, the general ending below stops
    // the shot.
    MoveObject(obj, 1.0f);
    if (QC_RayCast(hit, px, py, pz, ObjectPositionX(obj), ObjectPositionY(obj), ObjectPositionZ(obj), 0)) {
      g_contactX = QC_GetCollisionX(0);
      g_contactZ = QC_GetCollisionZ(0);
      ShowImpactEffect(row, QC_GetCollisionY(0));
      // Sub-objects go before their parent, because the search for them reads the parent's size
      // and angle.
      if (d::ModelTable[model].subObj > 0) DestroySubObject(model, hit);
      // Registered around its own position: removed there too, so every cell it held is freed.
      RemoveWorldObject(ObjectPositionX(hit), ObjectPositionZ(hit), hit, model);
      EndOnScenery(s);
      return false;
    }
  } else if (hit >= FirstScenery() && hit < FirstFree()) {
    MoveObject(obj, 1.0f);
    // This needs no explosive charge. When the polygon belongs to no removable limb, the shot ends
    // below like one that met a plain wall.
    if (QC_RayCast(hit, px, py, pz, ObjectPositionX(obj), ObjectPositionY(obj), ObjectPositionZ(obj), 0) &&
        RemoveBuildingLimb(hit, QC_GetCollisionFace(0))) {
      EndOnScenery(s);
      return false;
    }
  }

  // Only a step that met something may have moved the shot on since.
  const float ex = hit == 0 ? x : ObjectPositionX(obj), ey = hit == 0 ? y : ObjectPositionY(obj);
  const float ez = hit == 0 ? z : ObjectPositionZ(obj);
  // A shot leaving the battle area ends without an impact effect.
  if (!InsideModule(ex, ez)) {
    EndOnScenery(s);
    return false;
  }
  // After a hit the shot's own height is used, so the effect appears where it struck; in free
  // flight it is the ground height, and being below it means the shot has landed.
  const float g = hit == 0 ? GroundHeight(ex, ez) : ey;
  if (ey < g || hit != 0) {
    if (shooterValid && Alive(s.shooter) && cb::CombatantTable[s.shooter].targetObject > 0)
      DropShotTarget(cb::CombatantTable[s.shooter]);
    if (s.explosive > 0) ShowImpactEffect(row, g);
    EndOnScenery(s);
    return false;
  }
  return true;
}

// Adjusts the shooter's miss count by how the row ended, and may send a computer shooter closer to
// its target. Without a target, or for the local player, the count is simply cleared.
void MissBookkeeping(const ShotRecord& s) {
  if (!ValidIndex(s.shooter)) return;
  cb::CombatantRecord& c = cb::CombatantTable[s.shooter];
  if (c.targetObject <= 0 || s.shooter == cb::OwnCombatantIndex) {
    c.missCount = 0;
    return;
  }
  // A hit object of 0 means the life ran out in flight, which is a miss just like ending on
  // scenery. Any other object lowers the count.
  if (s.hitObject <= 0 || s.hitObject >= FirstScenery()) {
    c.missCount += 1;
    // A profile of zeros would divide by no reload frames; one frame is the least.
    const int32_t reload = std::max(c.reloadFrames, 1);
    // Slow weapons lose patience sooner. With 32 reload frames the limit is 320 / 32 = 10, so the
    // roll cannot pass it before the eleventh miss; with 10 frames the limit is 32.
    if (c.missCount > 0 && c.approachDistance <= 0.0f && cb::CombatantClass(s.shooter) != 10 &&
        RandomInteger(c.missCount) > 320 / reload) {
      const float dist = ObjectThere(c.targetObject) && ObjectThere(c.object) ? PlaneDistance(c.object, c.targetObject) : 0.0f;
      // Within a quarter of its range the shooter stays put and starts counting afresh. With a
      // range of 200 and a target at 100 it is outside the 50 allowed, and gets an approach of up
      // to half the distance, 50. If either object is gone the distance is 0, which only resets
      // the count.
      if (dist <= 0.25f * static_cast<float>(c.range)) {
        c.missCount = 0;
      } else {
        c.approachDistance = static_cast<float>(RandomInteger(static_cast<int32_t>(dist / 2.0f)));
      }
    }
  } else {
    c.missCount -= 1;
  }
}

}  // namespace

ShotHooks& Hooks() { return g_hooks; }

// The shots' own hook comes before the combatants' one; with neither set the ground is flat at 0.
float GroundHeightAt(float x, float z) {
  if (g_hooks.groundHeight) return g_hooks.groundHeight(x, z);
  return cb::Hooks().groundHeightAt ? cb::Hooks().groundHeightAt(x, z) : 0.0f;
}
void SetShotHooks(ShotHooks hooks) { g_hooks = std::move(hooks); }

// The division drops fractions: strength 100 gives 2, 50 gives 4 and 0 gives 7.
int32_t ComputeAimErrorDegrees(int32_t computerStrength) { return (100 - computerStrength) / 20 + 2; }

// A given list must hold kShotRows object numbers, tracers first and then bombs, as the position
// in the list decides the row. A null list leaves the rows without objects.
void ResetShotTable(const int32_t* objects) {
  for (int32_t k = 0; k < kShotRows; ++k) {
    ShotTable[k] = ShotRecord{};
    ShotTable[k].object = objects ? objects[k] : 0;
  }
  NextTracerIndex = 0;
  NextBombIndex = LastTracerIndex + 1;
  for (int32_t& f : HitMarkFade) f = 0;
  NextHitMark = 0;
}

// The roll uses the weapon the shooter has at the moment of impact, not the values stored in the
// shot row, which set the strength of the impact effect. A value of 40 calls RandomInteger(41); an
// unknown target kind counts as 0.
int32_t HitDamage(int32_t target, int32_t shooter) {
  const d::BattleWeaponBlock* w = WeaponOf(shooter);
  if (!w || !ValidIndex(target)) return RandomInteger(1);
  const int32_t t = cb::CombatantTable[target].unitType;
  int32_t v = 0;
  if (ValidType(t)) {
    const char* kind = d::UnitTypeTable[t].targetTyp;
    // The length limit keeps the comparison inside the field, which may have no closing zero.
    if (std::strncmp(kind, "Hard", sizeof d::UnitTypeTable[t].targetTyp) == 0) v = w->hardHit;
    else if (std::strncmp(kind, "Soft", sizeof d::UnitTypeTable[t].targetTyp) == 0) v = w->softHit;
    else if (std::strncmp(kind, "Air", sizeof d::UnitTypeTable[t].targetTyp) == 0) v = w->airHit;
  }
  return RandomInteger(v + 1);
}

// Takes the next row of the tracer or bomb ring without checking whether it is still in flight;
// ComputerFireStep looks at the tracer row's active flag before calling.
void FireShot(int32_t shooter, uint8_t computerAim, uint8_t bomb) {
  if (!ValidIndex(shooter)) return;
  cb::CombatantRecord& c = cb::CombatantTable[shooter];
  // The life divides by the shot speed: a weapon without one fires nothing.
  if (c.shotSpeed < 1 || !ObjectThere(c.object)) return;
  // Without bomb objects an aircraft's bombs would fly as nothing: it fires tracers.
  if (bomb && !ObjectThere(ShotTable[NextBombIndex].object)) bomb = 0;
  const int32_t k = bomb ? NextBombIndex : NextTracerIndex;
  ShotRecord& s = ShotTable[k];
  c.firing = 1;
  const int32_t cls = cb::CombatantClass(shooter);
  const d::BattleWeaponBlock* w = WeaponOf(shooter);
  s.active = 1;
  // Frames needed to cover the range, plus one for the remainder cut off: range 100 at speed 8
  // gives 12 + 1 = 13 frames, or 104 units.
  s.life = c.range / c.shotSpeed + 1;
  s.hitObject = 0;
  // Above 0 only for the classes whose shots curve down; StepShots measures the second half of the
  // flight against it.
  s.arcFrames = cls == 10 || cls == 13 ? s.life : 0;
  s.shooter = shooter;
  s.softHit = w ? w->softHit : 0;
  s.hardHit = w ? w->hardHit : 0;
  s.airHit = w ? w->airHit : 0;
  s.explosive = w ? w->explosive : 0;
  // A bomb counts as explosive even if the weapon's own value is 0, so it shows an impact and can
  // destroy objects.
  if (bomb) s.explosive = std::max(s.explosive, 1);
  s.stepsPerFrame = c.shotSpeed;
  const int32_t obj = s.object;
  if (ObjectThere(obj)) {
    // Computer shots start at three quarters of the shooter's height and point at the target, if
    // there is one. Otherwise the shot takes the camera's position, raised by 0.65, and its
    // angles.
    if (computerAim) {
      PositionObject(obj, ObjectPositionX(c.object), ObjectPositionY(c.object) + 0.75f * ObjectSizeY(c.object),
                     ObjectPositionZ(c.object));
      if (ObjectThere(c.targetObject))
        PointObject(obj, ObjectPositionX(c.targetObject), ObjectPositionY(c.targetObject),
                    ObjectPositionZ(c.targetObject));
      const int32_t a = std::max(AimErrorDegrees, 0);
      const int32_t change = cb::RawRandom() % (a + 1) - a / 2;
      XRotateObject(obj, WrapAngle(ObjectAngleX(obj) + static_cast<float>(change)));
    } else {
      PositionObject(obj, CameraPositionX(), CameraPositionY() + 0.65f, CameraPositionZ());
      RotateObject(obj, CameraAngleX(), CameraAngleY(), CameraAngleZ());
    }
    // Spread is handled in tenths of a degree: 1.5 gives a width of 15, so the heading changes by
    // -0.7 to 0.7. A spread below 0.1 gives width 0 and is skipped, as the remainder needs a
    // divisor above 0.
    const int32_t width = static_cast<int32_t>(c.spread * 10.0f);
    if (width > 0) {
      const float change = static_cast<float>(cb::RawRandom() % width - width / 2) / 10.0f;
      YRotateObject(obj, WrapAngle(ObjectAngleY(obj) + change));
    }
    MoveObject(obj, 2.0f);
    if (c.fireSound > 0 && SoundExists(c.fireSound)) {
      PositionSound(c.fireSound, ObjectPositionX(obj), ObjectPositionY(obj), ObjectPositionZ(obj));
      PlaySound(c.fireSound);
    }
    ShowObject(obj);
    // StepShots switches the row's collision off when it retires the shot, so it has to be
    // switched on again for each firing.
    QC_EnableObject(obj);
  }
  if (computerAim && c.smokeEmitter > 0 && ParticlesExist(c.smokeEmitter)) {
    const float heading = ObjectAngleY(c.object), half = 0.5f * ObjectSizeX(c.object);
    // The smoke sits half the object's X size ahead along its heading, at the height the shot
    // starts from.
    PositionParticles(c.smokeEmitter, ObjectPositionX(c.object) + SinDegrees(heading) * half,
                      ObjectPositionY(c.object) + 0.75f * ObjectSizeY(c.object),
                      ObjectPositionZ(c.object) + CosDegrees(heading) * half);
    SetParticleEmissions(c.smokeEmitter, 10);
    ShowParticles(c.smokeEmitter);
  }
  if (bomb) NextBombIndex = NextBombIndex >= LastShotIndex ? LastTracerIndex + 1 : NextBombIndex + 1;
  else NextTracerIndex = NextTracerIndex >= LastTracerIndex ? 0 : NextTracerIndex + 1;
}

// Called repeatedly while a computer combatant wants to fire. The first call starts the fire
// animation and the aiming; the count then falls from 32, and the eighth call after it reaches 24
// and fires. As aiming is not cleared here, later calls fire as soon as the reload countdown is
// down.
void ComputerFireStep(int32_t index) {
  if (!ValidIndex(index)) return;
  cb::CombatantRecord& c = cb::CombatantTable[index];
  if (c.reloadCountdown > 0) return;
  if (c.ammunition <= 0) {
    cb::AdvanceToEnemyEdge(index);
    return;
  }
  if (c.aiming == 0) {
    if (ValidModel(c.model)) {
      const d::ModelRecord& m = d::ModelTable[c.model];
      if (m.frameFireStart < m.frameFireEnd) cb::PlayAnimationOnce(index, m.frameFireStart, m.frameFireEnd);
    }
    c.aimCountdown = 32;
    c.aiming = 1;
    return;
  }
  c.aimCountdown -= 1;
  if (c.aimCountdown >= 25) return;
  c.reloadCountdown += std::max(c.reloadFrames, 1);
  c.ammunition -= 1;
  const int32_t target = c.targetObject - FirstUnitObject();
  // The object number counts as a combatant only if the row it leads to really holds that object.
  const bool atCombatant = c.targetObject >= FirstUnitObject() && ValidIndex(target) &&
                           cb::CombatantTable[target].object == c.targetObject;
  if (!ShotTable[NextTracerIndex].active) {
    // Only shooters of class 30 and up drop bombs, and only on combatants of a class below 50.
    const bool bomb = cb::CombatantClass(index) >= 30 && atCombatant && cb::CombatantClass(target) < 50;
    FireShot(index, 1, bomb ? 1 : 0);
  }
  // Gives the combatant under fire 64, 96, 128, 160 or 192 to run.
  if (atCombatant) cb::CombatantTable[target].runCountdown = 64 + 32 * (cb::RawRandom() % 5);
}

// Shows the impact with one of the shooter's own emitters, at the shot's x and z and the given
// height. The first idle emitter is taken; if they are all busy, the one with the least time left
// is used again.
void ShowImpactEffect(int32_t shot, float height) {
  if (shot < 0 || shot >= kShotRows) return;
  const ShotRecord& s = ShotTable[shot];
  if (!ValidIndex(s.shooter)) return;
  cb::CombatantRecord& c = cb::CombatantTable[s.shooter];
  cb::ImpactEffect* pick = nullptr;
  for (cb::ImpactEffect& e : c.impacts)
    if (e.emitter > 0 && e.countdown < 1) {
      pick = &e;
      break;
    }
  if (!pick) {
    int32_t least = 16000;
    for (cb::ImpactEffect& e : c.impacts)
      if (e.emitter > 0 && e.countdown < least) {
        least = e.countdown;
        pick = &e;
      }
  }
  if (!pick) return;
  const float sum = static_cast<float>(std::max(s.softHit + s.hardHit + s.airHit, 0));
  // Grows with the root of the summed hit values. For a sum of 100 the root is 10, so a roll of 50
  // gives 1 + 1 = 2 and one of 125 gives 2.5, cut to 2, + 1 = 3.
  const int32_t strength =
      static_cast<int32_t>(static_cast<float>(RandomInteger(75) + 50) * 0.2f * std::sqrt(sum) / 100.0f) + 1;
  if (ParticlesExist(pick->emitter) && ObjectThere(s.object)) {
    PositionParticles(pick->emitter, ObjectPositionX(s.object), height, ObjectPositionZ(s.object));
    SetParticleEmissions(pick->emitter, strength);
    ShowParticles(pick->emitter);
  }
  // StepShots counts this down and then parks the emitter.
  pick->countdown = 96;
  pick->strength = strength;
}

void DestroySubObject(int32_t model, int32_t object) {
  // One place per level is enough: a model already in the chain ends it, so it cannot grow longer
  // than the number of models.
  int32_t chain[d::kModelCount] = {};
  DestroySubObjectChain(model, object, chain, 0);
}

// Can be called again, since planes left from before are deleted first. The marks stay hidden with
// alpha 0 until UnitStep places one.
void MakeHitMarks() {
  LoadImage(kHitMarkFile, kHitMarkImage);
  for (int32_t m = 0; m < kHitMarks; ++m) {
    const int32_t obj = kFirstHitMarkObject + m;
    if (ObjectExist(obj)) DeleteObject(obj);
    MakeObjectPlane(obj, 4.0f, 4.0f);
    TextureObject(obj, kHitMarkImage);
    SetObjectCollisionOff(obj);
    SetObjectTransparency(obj, 1);
    SetObjectDiffuseLevel(obj, 400);
    SetObjectAlpha(obj, 0);
    HideObject(obj);
    HitMarkFade[m] = 0;
  }
  NextHitMark = 0;
}

// Marks and impact effects are aged before the shots fly, so one started by a hit in this call
// keeps its full time until the next.
void StepShots() {
  // No row takes another object during the step: the contact walk checks them once.
  struct HeldRows {
    HeldRows() { cb::HoldCombatantRows(true); }
    // Letting go in the destructor frees the rows however the function is left.
    ~HeldRows() { cb::HoldCombatantRows(false); }
  } held;
  for (int32_t m = 0; m < kHitMarks; ++m) {
    const int32_t obj = kFirstHitMarkObject + m;
    if (ObjectThere(obj)) SetObjectAlpha(obj, HitMarkFade[m]);
    if (HitMarkFade[m] > 0) {
      HitMarkFade[m] -= 2;
      if (ObjectThere(obj)) {
        if (m % 2 == 0) RollObjectRight(obj, 2.0f);
        else RollObjectLeft(obj, 2.0f);
        MoveObjectDown(obj, 0.1f);
      }
    }
  }
  for (int32_t i = 0; i <= cb::LastCombatantIndex && i < cb::kCombatantRows; ++i) {
    for (cb::ImpactEffect& e : cb::CombatantTable[i].impacts) {
      if (e.countdown <= 0) continue;
      e.countdown -= 1;
      if (e.countdown < 1 && e.emitter > 49 && ParticlesExist(e.emitter)) {
        PositionParticles(e.emitter, cb::kParked, cb::kParked, cb::kParked);
        HideParticles(e.emitter);
        SetParticleEmissions(e.emitter, 0);
      }
    }
  }
  for (int32_t k = 0; k < kShotRows; ++k) {
    ShotRecord& s = ShotTable[k];
    // Life drops before the flight, so a shot that UnitStep ended at 0 is retired one call later
    // and its object stays in place until then.
    s.life -= 1;
    if (s.life < 0) {
      // An idle row stays below 0 and runs this every frame.
      s.active = 0;
      if (ObjectThere(s.object)) {
        QC_DisableObject(s.object);
        Park(s.object);
      }
      MissBookkeeping(s);
      continue;
    }
    if (!s.active || !ObjectThere(s.object)) continue;
    // In the second half of the flight the pitch is eased towards 90 degrees, ever faster. With 20
    // arc frames it begins at life 9 with a speed of 10 / 20 * 0.02 = 0.01 and reaches 0.019 at
    // life 0.
    if (2 * s.life < s.arcFrames && s.arcFrames > 0) {
      const float speed = static_cast<float>(s.arcFrames - s.life - 1) / static_cast<float>(s.arcFrames) * 0.02f;
      XRotateObject(s.object, EaseAngle(90.0f, ObjectAngleX(s.object), speed));
    }
    // A fast shot takes many unit steps instead of one long jump, so each stretch is tested for
    // hits, and the steps stop once the shot has ended.
    for (int32_t step = 0; step < s.stepsPerFrame; ++step)
      if (!UnitStep(k)) break;
  }
}

}  // namespace game::battle3d::shots
