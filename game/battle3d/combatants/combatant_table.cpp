/*
 * Keeps the table of fighters on the 3D battlefield: it turns one unit of a province's stack into
 * an engine object with weapon values, sounds and particle emitters, and tears it down again. A
 * spawn finds a free row, chooses a place, makes the object, then resets and fills the row;
 * emitters and the path slot follow, because the reset would wipe them. The random, air and peer
 * spawns end in that same path. Terrain, capture point and network services come through optional
 * hooks, tested before use. Both a spawn without a way in and a removal can request the end of the
 * battle through the shared BattleView and OrderExecutionState.
 */
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "engine/commands/camera.h"
#include "engine/commands/collision.h"
#include "engine/commands/core.h"
#include "engine/commands/object3d.h"
#include "engine/commands/particles.h"
#include "engine/commands/sound.h"
#include "engine/commands/sprite.h"
#include "game/battle3d/combatants/combatant_internal.h"
#include "game/data/globals.h"
#include "game/data/running_game.h"
#include "game/data/settings.h"
#include "game/units/battle.h"
#include "game/units/path_search.h"

namespace game::battle3d::combatants {

using namespace detail;
namespace d = game::data;

CombatantRecord CombatantTable[kCombatantRows];
// Inclusive upper bound for the searches over the table; the loops also test kCombatantRows, so a
// larger value cannot take them past the array.
int32_t LastCombatantIndex = kCombatantRows - 1;
// Stays -1 until SetUpOwnView gives the player a combatant; RemoveCombatant compares against it to
// know when the view objects must go too.
int32_t OwnCombatantIndex = -1;
int32_t BattleEmitterCounter = kFirstBattleEmitter;
BattleViewState BattleView;

namespace {

// The unit type's slot of the combined master (the map's and the battle's;
// the next one holds the combined low-detail master).
constexpr int kCombinedMaster = 2;

// A function-local static is built on first use, so hooks can be set or read during static
// initialisation without depending on the order of source files.
CombatantHooks& HookStore() {
  static CombatantHooks hooks;
  return hooks;
}

int32_t PlatformId(int32_t nation) {
  // Only the major nations have player rows; every other nation counts as no player.
  if (nation < 0 || nation >= d::kMajorCount) return 0;
  return Hooks().playerPlatformId ? Hooks().playerPlatformId(nation) : 0;
}

CapturePointInfo PointInfo(int32_t point) {
  return Hooks().capturePoint ? Hooks().capturePoint(point) : CapturePointInfo{};
}

// Ownership goes by tendency, not by nation, so a point held by another nation of the same
// tendency counts as one's own. The owner is validated first, which keeps an unowned point from
// being compared.
bool OwnPoint(const CapturePointInfo& p, int32_t nation) {
  return ValidNation(p.ownerNation) && Tendency(p.ownerNation) == Tendency(nation);
}

void DeleteSoundIfThere(int32_t& sound) {
  if (sound > 0 && SoundExists(sound)) DeleteSound(sound);
}

void DeleteParticlesIfThere(int32_t emitter) {
  if (emitter > 0 && ParticlesExist(emitter)) DeleteParticles(emitter);
}

// Emitters are made ahead of time and kept hidden with emissions at 0, so they exist under their
// number but show nothing until they are moved and started.
void ParkEmitter(int32_t e) {
  PositionParticles(e, kParked, kParked, kParked);
  HideParticles(e);
  SetParticleEmissions(e, 0);
  SetParticleFloor(e, 1);
}

// A model's master stands ready once it was loaded under its number; a number
// that some other object holds (the model never loaded) does not count.
bool ModelReady(int32_t model) {
  // The model number is not range-checked here; callers must have made sure that it lies inside
  // the model table.
  const d::ModelRecord& row = d::ModelTable[model];
  return row.loaded == 1 && row.object > 0 && ObjectExist(row.object);
}

// Switches the camera to the player's own combatant. The class decides view weapon, eye height and
// sideways stretch: below 10 the type's own weapon model, 10 to 12 model 9, above that the model
// named "tankgun". The object must already stand in its final place and direction, since the
// camera and listener are copied from it at the end.
void SetUpOwnView(int32_t index, int32_t object, int32_t unitType, int32_t model, int32_t unitClass) {
  if (ObjectExist(kViewWeaponObject)) DeleteObject(kViewWeaponObject);
  BattleView.headBob[0] = BattleView.headBob[1] = 0.0f;
  const float height = ObjectSizeYEx(object, 1);
  int32_t viewModel = -1;
  float f = 1.75f;
  if (unitClass < 10) {
    int32_t w = d::UnitTypeTable[unitType].modelWeapon;
    // A negative entry names the model by its absolute value: -12 gives model 12, while 0 stays
    // model 0.
    if (w < 1) w = std::abs(w);
    viewModel = w < d::kModelCount ? w : -1;  // outside the model table: no view weapon
    BattleView.eyeHeight = 0.9f * height;
    f = 2.0f;
    HideSprite(78);
    HideSprite(79);
  } else if (unitClass <= 12) {
    viewModel = 9;
    BattleView.eyeHeight = 0.75f * height;
    f = 1.5f;
    HideSprite(78);
    HideSprite(79);
  } else {
    // The loop stops at the first match on file name or type, so the lowest model number wins;
    // without a match viewModel stays -1 and no view weapon is made.
    for (int32_t m = 0; m < d::kModelCount && viewModel < 0; ++m)
      if (std::strcmp(d::ModelTable[m].fileName, "tankgun") == 0 || std::strcmp(d::ModelTable[m].typ, "tankgun") == 0)
        viewModel = m;
    BattleView.eyeHeight = 0.8f * height;
    // The turret limb number the model's "limb-turret" name found when the
    // model was made; tanks and self-propelled AA guns always have one.
    int32_t turret = ValidModel(model) ? d::ModelTable[model].firstPersonValue2 : 0;
    // The forced turret limb is also written back to the model row, so it stays in effect for
    // later users of that model.
    if (unitClass > 19 || unitClass == 15) {
      turret = 1;
      if (ValidModel(model)) d::ModelTable[model].firstPersonValue2 = 1;
    }
    if (turret >= 1) {
      ShowSprite(78);
      ShowSprite(79);
    } else {
      HideSprite(78);
      HideSprite(79);
    }
  }
  if (viewModel >= 0) {
    if (!ModelReady(viewModel)) d::CurrentMapScene().CreateUnitModel(viewModel);
    const int32_t master = d::ModelTable[viewModel].object;
    // Creating the model may have failed, so the master is tested again before it is cloned; the
    // view then simply has no weapon.
    if (master > 0 && ObjectExist(master)) {
      CloneObject(kViewWeaponObject, master);
      if (unitClass < 10 || unitClass > 12) {
        SetObjectAmbient(kViewWeaponObject, 0);
        SetObjectAmbience(kViewWeaponObject, 0);
      }
      // The Models table gives scales in percent, as the map uses them.
      const float s = d::ModelTable[viewModel].scale > 0.0f ? d::ModelTable[viewModel].scale : 100.0f;
      // Only the x axis gets the class factor. At a scale of 100 a foot unit's weapon becomes 200,
      // 100, 100 and a "tankgun" 175, 100, 100.
      ScaleObject(kViewWeaponObject, f * s, s, s);
      RotateObject(kViewWeaponObject, 0.0f, 0.0f, 0.0f);
      FixObjectPivot(kViewWeaponObject);
      // Without the depth test, scenery close to the camera does not cut into the weapon;
      // switching collision off next keeps it from blocking anything.
      DisableObjectZDepth(kViewWeaponObject);
      SetObjectCollisionOff(kViewWeaponObject);
      ShowObject(kViewWeaponObject);
    }
  }
  // The own body is hidden because the camera sits inside it. The object itself stays, as its
  // position and angles are read just below.
  HideObject(object);
  StopObject(object);
  OwnCombatantIndex = index;
  const float x = ObjectPositionX(object), y = ObjectPositionY(object), z = ObjectPositionZ(object);
  PositionCamera(x, y + BattleView.eyeHeight, z);
  RotateCamera(ObjectAngleX(object), ObjectAngleY(object), ObjectAngleZ(object));
  // Yaw and pitch are read back from the camera rather than from the object, so the stored view
  // starts out equal to what the camera really holds.
  BattleView.viewYaw = CameraAngleY();
  BattleView.viewPitch = CameraAngleX();
  PositionListener(CameraPositionX(), CameraPositionY(), CameraPositionZ());
  RotateListener(CameraAngleX(), CameraAngleY(), CameraAngleZ());
}

void DefaultCreateUnitObject(int32_t object, int32_t master, int32_t, int32_t, float x, float y, float z,
                             float heading, float scale) {
  if (master <= 0 || !ObjectExist(master)) return;
  CloneObject(object, master);
  PositionObject(object, x, y, z);
  RotateObject(object, 0.0f, heading, 0.0f);
  if (scale > 0.0f) ScaleObject(object, scale, scale, scale);
  QC_SetupObject(object, 0, 2);
  QC_EnableObject(object);
}

bool AircraftAloft(int32_t side) {
  for (int32_t i = 60; i <= LastCombatantIndex && i < kCombatantRows; ++i) {
    const CombatantRecord& c = CombatantTable[i];
    if (c.health > 0 && c.object > 0 && c.side == side && In(ClassOfType(c.unitType), 30, 49)) return true;
  }
  return false;
}

}  // namespace

// ---- Shared helpers ---------------------------------------------------------------

namespace detail {

AreaBounds Area() {
  // Without a hook the field is 768 by 256 units with its corner at the origin.
  if (Hooks().battleArea) return Hooks().battleArea();
  return AreaBounds{0.0f, 768.0f, 0.0f, 256.0f};
}

// SpawnCombatant passes the capture point plus one as the slot, so point 0 lies in module 1.
// Without a hook each module is as large as the whole area.
AreaBounds ModuleBounds(int32_t slot) { return Hooks().moduleBounds ? Hooks().moduleBounds(slot) : Area(); }

// "No goal" is stored as a goalX left of the area, which is why ResetCombatant parks the goal;
// kParked must therefore stay below xMin.
bool HasGoal(const CombatantRecord& c) { return c.goalX >= Area().xMin; }

bool ObjectThere(int32_t object) { return object > 0 && ObjectExist(object); }

float Distance3(int32_t a, int32_t b) {
  const float dx = ObjectPositionX(a) - ObjectPositionX(b);
  const float dy = ObjectPositionY(a) - ObjectPositionY(b);
  const float dz = ObjectPositionZ(a) - ObjectPositionZ(b);
  return std::sqrt(dx * dx + dy * dy + dz * dz);
}

// Height is left out, so an aircraft straight above a tank is at distance 0.
float PlaneDistance(int32_t a, int32_t b) {
  const float dx = ObjectPositionX(a) - ObjectPositionX(b);
  const float dz = ObjectPositionZ(a) - ObjectPositionZ(b);
  return std::sqrt(dx * dx + dz * dz);
}

bool IsHostOrSingle() { return d::NetworkGame == 0 || d::NetworkHost != 0; }

}  // namespace detail

CombatantHooks& Hooks() { return HookStore(); }
// Replaces the whole set at once: a hook left empty in the new set is gone, even if the old set
// had it.
void SetCombatantHooks(CombatantHooks hooks) { HookStore() = std::move(hooks); }

int32_t RawRandom() { return RandomInteger(32767); }
bool IsAircraftClass(int32_t unitClass) { return In(unitClass, 30, 49); }
int32_t CombatantClass(int32_t index) {
  return index >= 0 && index < kCombatantRows ? ClassOfType(CombatantTable[index].unitType) : -1;
}

bool IsInsideBattleArea(float x, float z, float margin) {
  const AreaBounds a = Area();
  // The comparisons are strict, so a point exactly on the border is outside. In the default area a
  // margin of 10 admits x between 10 and 758 and z between 10 and 246.
  return x > a.xMin + margin && x < a.xMax - margin && z > a.zMin + margin && z < a.zMax - margin;
}

// ---- The table --------------------------------------------------------------------

void ResetCombatant(int32_t index) {
  // Clears the record only and deletes no object, sound or emitter. Call RemoveCombatant first on
  // a row in use, or the numbers of those resources are lost. Speed, stamina, unitNation and the
  // look limits are not touched here; InitCombatantRecord sets them.
  if (index < 0 || index >= kCombatantRows) return;
  CombatantRecord& c = CombatantTable[index];
  c.nation = -1;
  c.slot = -1;
  c.side = -1;
  c.unitType = -1;
  c.model = 0;
  c.active = 0;
  c.flightFrames = 0;
  c.ownerPlayerId = 0;
  c.remoteUpdate = 0;
  c.weaponIndex = 0;
  c.reloadFrames = 0;
  c.reloadCountdown = 1;
  c.shotSpeed = 0;
  c.range = 0;
  c.spread = 0.0f;
  c.ammunition = 0;
  c.magazines = 0;
  c.health = 0;
  c.deathFrames = 0;
  c.object = 0;
  c.movementSound = c.fireSound = c.hitSound = c.spareSound = c.deathSound = 0;
  c.targetIndex = -1;
  c.targetObject = 0;
  c.state = kStand;
  c.pendingDamage = 0;
  c.missCount = 0;
  c.approachDistance = 0.0f;
  c.goalKind = 0;
  c.hitFlag = c.stateInitialised = c.walking = c.aiming = c.firing = c.hitReaction = c.dying = 0;
  c.aimCountdown = 0;
  c.hitCountdown = 0;
  c.pathSlot = -1;
  c.pathStep = -1;
  c.smokeEmitter = 0;
  c.bloodEmitter = 0;
  c.goalX = c.goalY = c.goalZ = kParked;
  for (ImpactEffect& e : c.impacts) e = ImpactEffect{};
  c.animFirst = c.animLast = c.animFrame = 0;
  c.animSpeed = 0;
  c.animAccumulator = 0;
  c.animLooping = c.animOnce = 0;
}

// A row counts as free by its object number alone, so a dead combatant holds its row until
// RemoveCombatant sets the object to 0. In a network game the row must also belong to the nation's
// player; nations without a player use rows with owner 0. Returns -1 when nothing fits.
int32_t FindFreeCombatantIndex(int32_t nation) {
  const int32_t id = d::NetworkGame ? PlatformId(nation) : 0;
  for (int32_t i = 0; i <= LastCombatantIndex && i < kCombatantRows; ++i) {
    const CombatantRecord& c = CombatantTable[i];
    if (c.object > 0) continue;
    if (d::NetworkGame && c.ownerPlayerId != id) continue;
    return i;
  }
  return -1;
}

// Picks the capture point where a stack enters. Foot units and class 11 try all three points,
// attackers from 2 down to 0 and defenders from 0 up to 2, and need a counter of at least 30.
// Other classes have just one choice, point 0 for attackers and 2 for defenders, whatever its
// counter.
SpawnPointChoice ChooseSpawnPoint(int32_t nation, int32_t province, int32_t side, int32_t slot) {
  SpawnPointChoice r;
  int32_t unitClass = -1;
  if (In(province, 0, d::kProvinceCount - 1) && In(side, 0, 1) && In(slot, 0, d::kSlotCount - 1))
    unitClass = ClassOfType(d::UnitSlotTable[province][side][slot].unitType);
  const bool attacking = Tendency(nation) == Tendency(d::OrderExecutionState.attackerNation);
  const bool footOrAt = unitClass < 10 || unitClass == 11;
  auto tryPoint = [&](int32_t p, bool needCounter) {
    // The first point that qualifies wins; later calls do nothing, so the order of the loops below
    // is the order of preference.
    if (r.found) return;
    const CapturePointInfo info = PointInfo(p);
    if (!OwnPoint(info, nation) || (needCounter && info.counter < 30)) return;
    r.found = 1;
    r.point = p;
    r.x = info.x;
    r.y = info.y;
    r.z = info.z;
  };
  if (attacking) {
    if (footOrAt)
      for (int32_t p = 2; p >= 0; --p) tryPoint(p, true);
    else
      tryPoint(0, false);
  } else {
    if (footOrAt)
      for (int32_t p = 0; p <= 2; ++p) tryPoint(p, true);
    else
      tryPoint(2, false);
  }
  if (r.found) return r;

  // One living combatant of this side is enough to keep the battle going; the caller then just
  // gets found unset and may try again later.
  for (int32_t i = 0; i <= LastCombatantIndex && i < kCombatantRows; ++i)
    if (CombatantTable[i].health > 0 && CombatantTable[i].side == side) return r;
  // No way in and nobody left on the field: the side has lost.
  BattleView.battleEndRequested = 1;
  // battleResult holds the side that lost, the same meaning RemoveCombatant gives it.
  d::OrderExecutionState.battleResult = side;
  if (d::NetworkGame) {
    if (Hooks().setGuaranteedDelivery) Hooks().setGuaranteedDelivery(1);
    if (Hooks().queueControl) Hooks().queueControl(1005, 1, static_cast<float>(side));
  }
  return r;
}

// Scales hit values against the average weapon of the class: a weapon equal to the means gives 5.
// Longer reloading and wider spread raise the factor, more rounds lower it. With average reload
// and spread, 5 rounds in 5 magazines (root 5) and a mean root of 10 give 5 * 1 * 2 * 1 = 10.
float WeaponFactor(const d::WeaponProfile& p, const d::AverageWeaponValuesRecord& means) {
  const float root = std::sqrt(static_cast<float>(p.roundsPerMagazine * p.magazines));
  // A zero divisor (a class without a weapon, or no means) gives no factor at all.
  if (means.reloadFrames == 0.0f || root == 0.0f || means.spread == 0.0f) return 0.0f;
  return 5.0f * (static_cast<float>(p.reloadFrames) / means.reloadFrames) * (means.magazineRoot / root) *
         (p.spread / means.spread);
}

void InitCombatantRecord(int32_t province, int32_t side, int32_t slot, int32_t index, int32_t nation,
                         int32_t unitType, int32_t object, int32_t model, int32_t weaponIndex, int32_t aimAt) {
  // Fills a row for a unit whose object was already made, since health is measured from it. An
  // invalid index or unit type leaves the row as it was. The row is reset first, so emitters, path
  // slot and goal kind must be stored after this call.
  if (index < 0 || index >= kCombatantRows || !ValidType(unitType)) return;
  ResetCombatant(index);
  CombatantRecord& c = CombatantTable[index];
  d::UnitTypeRecord& type = d::UnitTypeTable[unitType];
  // The stack lies in a fixed array, so it is read only when all three indices are in range;
  // otherwise the nation passed in stands for the unit's nation and the hit values stay 0.
  const bool stackValid = In(province, 0, d::kProvinceCount - 1) && In(side, 0, 1) && In(slot, 0, d::kSlotCount - 1);
  c.nation = nation;
  c.slot = slot;
  c.side = side;
  c.unitType = unitType;
  c.model = model;
  c.object = object;
  c.unitNation = stackValid ? d::UnitSlotTable[province][side][slot].nation : nation;
  c.active = 1;
  c.running = 0;
  c.climbCountdown = 0;
  c.runCountdown = 0;
  c.hitCountdown = 0;
  c.weaponIndex = weaponIndex;

  // A table speed of 72 becomes 72 * 1000 / 32 / 3600 * 0.5 = 0.3125; kMot units get half of that
  // unless the terrain is 7.
  float speed = static_cast<float>(type.speed) * 1000.0f / 32.0f / 3600.0f * 0.5f;
  const int32_t terrain = In(province, 0, d::kProvinceCount - 1) ? d::ProvinceTable[province].terrain : -1;
  if (type.movementCode == kMot && terrain != 7) speed *= 0.5f;
  const float cost = units::GetTerrainMoveCost(province, type.movementTyp, 1);
  // Each point of terrain cost shifts the speed by a quarter: a cost of -1 leaves 75 percent, 0
  // leaves it unchanged and 2 gives 150 percent.
  c.speed = speed * (25.0f * cost + 100.0f) / 100.0f;

  c.stamina = kStaminaFull;
  c.targetIndex = aimAt;
  c.targetObject = ValidIndex(aimAt) ? CombatantTable[aimAt].object : 0;
  const float size = ObjectThere(object) ? ObjectSizeEx(object, 1) : 0.0f;
  // Bigger objects endure more: durability 5 at size 4 gives 201. The added 1 leaves a unit alive
  // at the start even when its object is missing and the size is 0.
  c.health = static_cast<int32_t>(10.0f * static_cast<float>(type.durability) * size) + 1;

  const d::WeaponProfile p = d::LoadWeaponProfile(type.unitClass);
  c.reloadFrames = p.reloadFrames;
  c.range = p.range;
  c.shotSpeed = p.shotSpeed;
  c.spread = p.spread;
  c.magazines = p.magazines;
  c.lookUpLimit = p.lookUpLimit;
  c.lookDownLimit = p.lookDownLimit;
  c.ammunition = p.roundsPerMagazine * p.magazines;
  // The explosive value and the three hit values below are stored on the unit type, not in the
  // row, so combatants of one type share whatever the latest call wrote.
  type.firstPersonData.explosive = p.explosive;

  const float f = WeaponFactor(p, d::AverageWeaponValues);
  d::OrderExecutionState.firingSide = 0;
  d::OrderExecutionState.firingSlot = 1;
  const char* kinds[3] = {"Soft", "Hard", "Air"};
  int32_t* values[3] = {&type.firstPersonData.softHit, &type.firstPersonData.hardHit, &type.firstPersonData.airHit};
  const int32_t other = 1 - side;
  for (int32_t k = 0; k < 3; ++k) {
    *values[k] = 0;
    if (!stackValid) continue;
    // The first opposing slot that has units of this target kind decides the value, and the break
    // skips the rest. With a hit value of 3 and a factor of 5 it becomes 16; a kind the enemy does
    // not field stays 0.
    for (int32_t s = 0; s < d::kSlotCount; ++s) {
      const d::UnitSlot& u = d::UnitSlotTable[province][other][s];
      if (u.numbers <= 0 || !ValidType(u.unitType) || std::strcmp(d::UnitTypeTable[u.unitType].targetTyp, kinds[k]) != 0)
        continue;
      const int32_t v = units::GetHitValue(province, side, slot, unitType, other, s, u.unitType, 1);
      *values[k] = static_cast<int32_t>(std::trunc(static_cast<float>(v) * f + 1.0f));
      break;
    }
  }
  MakeCombatantSounds(index, unitType);
}

// ---- Sounds and emitters -------------------------------------------------------------

CombatantSoundSources CombatantSoundSourcesFor(int32_t unitType) {
  // Gives the numbers of the source sounds to clone; MakeCombatantSounds skips a source of 0 or
  // less. A target type other than "Soft", "Hard" or "Air" takes the fire sound as its hit sound.
  CombatantSoundSources s;
  if (!ValidType(unitType)) return s;
  const d::UnitTypeRecord& t = d::UnitTypeTable[unitType];
  switch (t.movementCode) {
    case kFoot: s.movement = 13; break;
    case kShip: s.movement = 26; break;
    case kMot: s.movement = 16; break;
    case kMech: s.movement = 17; break;
    case kAir: s.movement = 19; break;
    case kSub: s.movement = 27; break;
    default: s.movement = 0; break;  // "Horse" has no movement sound
  }
  const int32_t cls = t.unitClass;
  if (In(cls, 0, 9)) s.fire = 40;
  else if (In(cls, 10, 19)) s.fire = 34;
  else if (In(cls, 20, 29)) s.fire = 35;
  else if (In(cls, 30, 39)) s.fire = 33;
  else if (In(cls, 40, 49)) s.fire = 32;
  if (std::strcmp(t.targetTyp, "Soft") == 0) s.hit = 36;
  else if (std::strcmp(t.targetTyp, "Hard") == 0 || std::strcmp(t.targetTyp, "Air") == 0) s.hit = 39;
  else s.hit = s.fire;
  s.spare = 37;
  s.death = cls < 10 ? 41 : 37;
  return s;
}

int32_t FindFreeSoundNumber() {
  // The number is found but not reserved, so the caller must create the sound before asking again,
  // or it gets the same number twice.
  for (int32_t n = kFirstCloneSound; n <= 999; ++n)
    if (!SoundExists(n)) return n;
  return kNoFreeSound;
}

void MakeCombatantSounds(int32_t index, int32_t unitType) {
  if (index < 0 || index >= kCombatantRows) return;
  CombatantRecord& c = CombatantTable[index];
  const CombatantSoundSources src = CombatantSoundSourcesFor(unitType);
  // Each combatant gets its own copies, so its sounds can play and be deleted apart from those of
  // others. A missing source or a failed clone yields 0, which RemoveCombatant takes as no sound.
  auto clone = [](int32_t source) -> int32_t {
    if (source <= 0 || !SoundExists(source)) return 0;
    const int32_t n = FindFreeSoundNumber();
    // With every number taken the clones would share one sound: none is made.
    if (n == kNoFreeSound) return 0;
    CloneSound(n, source);
    if (!SoundExists(n)) return 0;
    SetSoundVolume(n, d::GameSettings.soundVolume);
    return n;
  };
  c.movementSound = clone(src.movement);
  c.fireSound = clone(src.fire);
  c.hitSound = clone(src.hit);
  c.spareSound = clone(src.spare);
  c.deathSound = clone(src.death);
}

// Numbers are handed out in rising order and are not given back when an emitter is deleted.
int32_t NextBattleEmitterNumber() { return BattleEmitterCounter++; }

void MakeMuzzleSmokeEmitter(int32_t index) {
  if (index < 0 || index >= kCombatantRows) return;
  CombatantRecord& c = CombatantTable[index];
  // The emitter is sized from the object, so it can only be made once the row holds an existing
  // object, that is after InitCombatantRecord.
  if (!ObjectThere(c.object)) return;
  const int32_t e = NextBattleEmitterNumber();
  MakeRisingParticles(e, 68, static_cast<int32_t>(ObjectSize(c.object)), kParked, kParked, kParked,
                      0.1f * ObjectSizeX(c.object), 0.1f * ObjectSizeY(c.object), 0.1f * ObjectSizeZ(c.object));
  SetParticleLife(e, 30);
  ParkEmitter(e);
  c.smokeEmitter = e;
}

void MakeBloodEmitter(int32_t index) {
  if (index < 0 || index >= kCombatantRows) return;
  CombatantRecord& c = CombatantTable[index];
  if (!ObjectThere(c.object)) return;
  const int32_t e = NextBattleEmitterNumber();
  MakeParticles(e, 77, 10, ObjectSize(c.object));
  SetParticleLife(e, 15);
  ParkEmitter(e);
  c.bloodEmitter = e;
}

void MakeImpactEmitters(int32_t index) {
  if (index < 0 || index >= kCombatantRows) return;
  CombatantRecord& c = CombatantTable[index];
  if (!ValidType(c.unitType)) return;
  const d::BattleWeaponBlock& w = d::UnitTypeTable[c.unitType].firstPersonData;
  // Only explosive weapons get impact effects. The value and the hit values used for the radius
  // come from InitCombatantRecord, which must have run for this type.
  if (w.explosive <= 0) return;
  // Quick-firing weapons get more emitters, so that a new impact need not take over one still in
  // use: 100 reload frames give 1, 60 give 2, 40 give 3, and the clamp holds 30 at 3 instead of 4.
  int32_t n = c.reloadFrames > 0 ? 96 / c.reloadFrames + 1 : 1;
  n = std::clamp(n, 1, 3);
  for (int32_t k = 0; k < n; ++k) {
    ImpactEffect& effect = c.impacts[k];
    if (effect.emitter < kFirstBattleEmitter) effect.emitter = NextBattleEmitterNumber();
    effect.countdown = 0;
    // Stronger weapons make larger bursts, with a random spread. Hit values adding up to 25 and a
    // draw of 50 give 100 * (1 + 5) / 100 = 6.
    const float radius = static_cast<float>(RandomInteger(75) + 50) *
                         (1.0f + std::sqrt(static_cast<float>(std::max(0, w.softHit + w.hardHit + w.airHit)))) / 100.0f;
    if (ParticlesExist(effect.emitter)) DeleteParticles(effect.emitter);
    MakeParticles(effect.emitter, 77, 5, radius);
    SetParticleLife(effect.emitter, 100);
    ParkEmitter(effect.emitter);
  }
}

// ---- Spawning ---------------------------------------------------------------------------

int32_t SpawnCombatant(int32_t nation, int32_t province, int32_t side, int32_t slot, uint8_t own, int32_t aimAt,
                       int32_t index, int32_t spawnPoint, float x, float y, float z) {
  // Brings one unit of a stack onto the field and returns its row, or -1. An invalid index means
  // that a free row is looked up. The checks up to the choice of spawn point come before the stack
  // is reduced, so a refused spawn costs no unit.
  if (!In(province, 0, d::kProvinceCount - 1) || !In(side, 0, 1) || !In(slot, 0, d::kSlotCount - 1)) return -1;
  d::UnitSlot& stack = d::UnitSlotTable[province][side][slot];
  const int32_t u = stack.unitType;
  if (!ValidType(u)) return -1;
  if (!ValidIndex(index)) index = FindFreeCombatantIndex(nation);
  if (index < 0) return -1;
  // Object numbers follow the row one to one, so a leftover object under this number belongs to
  // the same row and is removed before the number is used again.
  const int32_t o = FirstUnitObject() + index;
  const int32_t m = d::UnitTypeTable[u].model;
  const int32_t unitClass = d::UnitTypeTable[u].unitClass;
  if (ObjectExist(o)) RemoveCombatant(index);

  // Coordinates of exactly 0, 0, 0 ask for a place to be chosen. Other coordinates are taken as
  // they are, which lets a peer put the unit where the host rolled it.
  if (x == 0.0f && y == 0.0f && z == 0.0f) {
    const SpawnPointChoice choice = ChooseSpawnPoint(nation, province, side, slot);
    if (!choice.found) return -1;
    spawnPoint = choice.point;
    if (IsAircraftClass(unitClass)) {
      const AreaBounds area = Area();
      const AreaBounds chosen = ModuleBounds(choice.point + 1);
      // Aircraft start 200 units outside the field, side 1 beyond xMin and side 0 beyond xMax, and
      // fly in. The spawn point is changed to the module at that edge.
      if (side == 1) {
        x = area.xMin - 200.0f;
        spawnPoint = 0;
      } else {
        x = area.xMax + 200.0f;
        spawnPoint = 2;
      }
      const int32_t w = static_cast<int32_t>((chosen.zMax - chosen.zMin) / 2.0f);
      z = ModuleBounds(spawnPoint + 1).zMin + static_cast<float>(RandomInteger(w));
      y = choice.y + 20.0f + static_cast<float>(RandomInteger(80));
    } else {
      // A random offset keeps units from the same point apart: a draw of 37 moves the unit by 3.7.
      // The height comes last because it depends on the final x and z.
      x = choice.x + static_cast<float>(RandomInteger(100)) / 10.0f;
      z = choice.z + static_cast<float>(RandomInteger(100)) / 10.0f;
      y = Hooks().terrainHeight ? Hooks().terrainHeight(spawnPoint + 1, x, z) : 0.0f;
    }
  }

  const float heading = side == 1 ? 90.0f : 270.0f;
  int32_t master = 0;
  float scale = 100.0f;
  if (ValidModel(m)) {
    if (!ModelReady(m)) d::CurrentMapScene().CreateUnitModel(m);
    // The unit type's combined master (body and weapon), as the battle start
    // and the map build it, when there is one.
    const int32_t combined = d::UnitTypeTable[u].modelObjects[kCombinedMaster];
    master = ObjectThere(combined) ? combined : d::ModelTable[m].object;
    if (d::ModelTable[m].scale > 0.0f) scale = d::ModelTable[m].scale;  // percent
  }
  if (Hooks().createUnitObject)
    Hooks().createUnitObject(o, master, m, spawnPoint + 1, x, y, z, heading, scale);
  else
    DefaultCreateUnitObject(o, master, m, spawnPoint + 1, x, y, z, heading, scale);

  const bool there = ObjectExist(o) != 0;
  if (there) {
    // With an existing target the unit faces it from the start; otherwise it keeps the heading of
    // its side.
    if (ValidIndex(aimAt) && ObjectThere(CombatantTable[aimAt].object)) {
      const int32_t a = CombatantTable[aimAt].object;
      PointObject(o, ObjectPositionX(a), ObjectPositionY(a), ObjectPositionZ(a));
    } else {
      RotateObject(o, 0.0f, heading, 0.0f);
    }
  }
  CombatantTable[index].active = 1;
  if (own && there) {
    SetUpOwnView(index, o, u, m, unitClass);
  } else if (there) {
    SetObjectRotationZYX(o);
    ShowObject(o);
  }

  InitCombatantRecord(province, side, slot, index, nation, u, o, m, 0, aimAt);
  // The player's own combatant gets no smoke or blood emitter, as its body is hidden; the row
  // keeps 0 for both.
  if (!own) {
    MakeMuzzleSmokeEmitter(index);
    MakeBloodEmitter(index);
  }
  MakeImpactEmitters(index);
  // The object may have been turned after its collision was set up, so the collision data is
  // refreshed once the pose is final.
  if (there && QC_ObjectEnabled(o)) QC_UpdateObject(o);

  CombatantRecord& c = CombatantTable[index];
  stack.numbers = std::max(0, stack.numbers - 1);
  c.pathSlot = -1;
  c.pathStep = 0;

  // Paths are planned only where the battle is computed, and not for the player's own unit or for
  // classes from 30 up. The lowest slot that no other living combatant holds is taken; a dead
  // one's slot is free again. If none is left, pathSlot stays -1 and no target point is chosen.
  if (IsHostOrSingle() && !own && unitClass < 30) {
    for (int32_t p = 0; p < kPathSlots && c.pathSlot < 0; ++p) {
      bool taken = false;
      for (int32_t i = 0; i <= LastCombatantIndex && i < kCombatantRows; ++i) {
        const CombatantRecord& other = CombatantTable[i];
        if (i != index && other.object > 0 && other.health > 0 && other.pathSlot == p) taken = true;
      }
      if (!taken) c.pathSlot = p;
    }
    if (c.pathSlot >= 0 && side == 1 && !In(unitClass, 10, 12) && Hooks().chooseTargetCapturePoint)
      Hooks().chooseTargetCapturePoint(index);
  }

  if (d::NetworkGame && d::NetworkHost) {
    CombatantHooks& h = Hooks();
    if (h.setGuaranteedDelivery) h.setGuaranteedDelivery(1);
    if (h.setSending) h.setSending(1);
    // Field order is the message format: SpawnCombatantFromPeer reads the same ten values in the
    // same places, so both must change together. The final index, spawn point and coordinates are
    // sent, after the random choices were made.
    const float values[10] = {static_cast<float>(nation), static_cast<float>(province), static_cast<float>(side),
                              static_cast<float>(slot),   static_cast<float>(aimAt),    static_cast<float>(index),
                              static_cast<float>(spawnPoint), x, y, z};
    // Field numbers in the message start at 1, so values[0], the nation, goes out as field 1.
    if (h.queueControl)
      for (int32_t f = 0; f < 10; ++f) h.queueControl(1003, f + 1, values[f]);
    if (h.spawnNetworkPause) h.spawnNetworkPause();
    if (h.setGuaranteedDelivery) h.setGuaranteedDelivery(0);
    if (h.setSending) h.setSending(0);
  }
  return index;
}

int32_t SpawnCombatantFromPeer(const float v[10]) {
  // Finiteness and size are checked before any cast, because converting a float outside the range
  // of int32_t is undefined behaviour in C++.
  for (int32_t i = 0; i < 10; ++i)
    if (!std::isfinite(v[i]) || std::fabs(v[i]) > 1.0e7f) return -1;
  // The first seven values are numbers of things and must be whole, so a slot of 2.5 is refused
  // rather than cut to 2; the coordinates may have fractions.
  for (int32_t i = 0; i < 7; ++i)
    if (v[i] != std::trunc(v[i])) return -1;
  const int32_t nation = static_cast<int32_t>(v[0]), province = static_cast<int32_t>(v[1]);
  const int32_t side = static_cast<int32_t>(v[2]), slot = static_cast<int32_t>(v[3]);
  const int32_t aimAt = static_cast<int32_t>(v[4]), index = static_cast<int32_t>(v[5]);
  const int32_t point = static_cast<int32_t>(v[6]);
  // Target and index may be -1, for no target and for a row to be found here; the other values
  // must name an existing entry.
  if (!ValidNation(nation) || !In(province, 0, d::kProvinceCount - 1) || !In(side, 0, 1) ||
      !In(slot, 0, d::kSlotCount - 1) || !In(aimAt, -1, kCombatantRows - 1) || !In(index, -1, kCombatantRows - 1) ||
      !In(point, 0, 2))
    return -1;
  const d::UnitSlot& stack = d::UnitSlotTable[province][side][slot];
  if (stack.numbers <= 0 || !ValidType(stack.unitType)) return -1;
  return SpawnCombatant(nation, province, side, slot, 0, aimAt, index, point, v[7], v[8], v[9]);
}

uint8_t SpawnRandomCombatant(int32_t province, int32_t nation, uint8_t own) {
  if (!In(province, 0, d::kProvinceCount - 1)) return 0;
  // Side 0 is the defender: a nation of the defender's tendency fights there, any other on side 1.
  const int32_t side = Tendency(nation) == Tendency(d::OrderExecutionState.defenderNation) ? 0 : 1;
  int64_t weights[d::kSlotCount] = {};
  // Weighs the stacks by numbers, movement points and fighting values, defence for side 0 and
  // attack for side 1. Four units with 3 movement points and defences of 5 and 2 weigh 4 * 3 * 7 =
  // 84. Empty stacks and classes from 30 up weigh nothing. The 64-bit sums keep large products
  // from overflowing.
  auto weigh = [&](bool ownOnly) {
    int64_t sum = 0;
    for (int32_t k = 0; k < d::kSlotCount; ++k) {
      weights[k] = 0;
      const d::UnitSlot& u = d::UnitSlotTable[province][side][k];
      if (u.numbers <= 0 || !ValidType(u.unitType) || d::UnitTypeTable[u.unitType].unitClass >= 30) continue;
      if (ownOnly && u.nation != nation) continue;
      const d::UnitTypeRecord& t = d::UnitTypeTable[u.unitType];
      const int64_t values = side == 0 ? int64_t{t.softDefence} + t.hardDefence : int64_t{t.softAttack} + t.hardAttack;
      weights[k] = std::max<int64_t>(0, int64_t{u.numbers} * t.movementPoints * values);
      sum += weights[k];
    }
    return sum;
  };
  int64_t sum = weigh(true);
  // The nation's own stacks come first; only when they weigh nothing are the other stacks on its
  // side considered. The second pass overwrites the weights of the first.
  if (sum == 0) sum = weigh(false);
  if (sum <= 0) return 0;
  // The cap keeps the largest draw within int32_t; the check above has ruled out a sum of 0, which
  // would make the bound negative.
  const int32_t r = RandomInteger(static_cast<int32_t>(std::min<int64_t>(sum - 1, 2147483646)));
  int64_t walked = 0;
  for (int32_t k = 0; k < d::kSlotCount; ++k) {
    if (weights[k] <= 0) continue;
    walked += weights[k];
    // Walks the running total until it passes the draw. With weights 3, 0 and 5, draws 0 to 2 pick
    // slot 0 and draws 3 to 7 pick slot 2.
    if (walked >= int64_t{r} + 1)
      return SpawnCombatant(nation, province, side, k, own, -1, -1, 0, 0.0f, 0.0f, 0.0f) >= 0 ? 1 : 0;
  }
  return 0;
}

// Sends up to three aircraft in a chain: one for a random side, then an interceptor of the other
// side aimed at it, then an escort of the first side aimed at the interceptor. Each step needs the
// one before, so a failure ends the chain but leaves the aircraft already spawned.
void BringAirReinforcements(int32_t province) {
  if (!In(province, 0, d::kProvinceCount - 1)) return;
  const int32_t s = RawRandom() % 2;
  if (AircraftAloft(s)) return;
  // Rows are tried in order, each over the whole side before the next, so an earlier row has
  // priority. The -1 entries are padding, and inGroup skips them so that a class of -1 cannot
  // match.
  static const int32_t kGroups[6][5] = {
      {31, -1, -1, -1, -1}, {40, 43, -1, -1, -1}, {41, 49, -1, -1, -1},
      {42, 48, -1, -1, -1}, {30, 32, 34, 35, 46}, {33, 44, 45, 47, -1},
  };
  auto inGroup = [](int32_t cls, const int32_t* group) {
    for (int32_t i = 0; i < 5; ++i)
      if (group[i] >= 0 && group[i] == cls) return true;
    return false;
  };
  int32_t taken = -1;
  for (const auto& group : kGroups) {
    for (int32_t k = 0; k < d::kSlotCount && taken < 0; ++k) {
      const d::UnitSlot& u = d::UnitSlotTable[province][s][k];
      if (u.freeNumbers <= 0 || !inGroup(ClassOfType(u.unitType), group)) continue;
      if (RandomInteger(10) > u.freeNumbers) taken = k;
    }
    if (taken >= 0) break;
  }
  if (taken < 0) return;
  d::UnitSlot& first = d::UnitSlotTable[province][s][taken];
  const int32_t a = SpawnCombatant(first.nation, province, s, taken, 0, -1, -1, 0, 0.0f, 0.0f, 0.0f);
  if (a < 0) return;
  // freeNumbers drops only after a successful spawn, separately from the stack's numbers, which
  // SpawnCombatant lowers itself.
  first.freeNumbers -= 1;
  // Set after the spawn because filling the row resets goalKind to 0; the same holds for the
  // interceptor and the escort.
  CombatantTable[a].goalKind = 1;

  const int32_t t = 1 - s;
  if (AircraftAloft(t)) return;
  // Chooses from classes 30 to 39 without 31. Each slot gets its own draw: 3 free aircraft pass
  // about three times in ten, 10 or more always, and if no slot passes the result is -1.
  auto pick = [&](int32_t sideOf) {
    for (int32_t k = 0; k < d::kSlotCount; ++k) {
      const d::UnitSlot& u = d::UnitSlotTable[province][sideOf][k];
      const int32_t cls = ClassOfType(u.unitType);
      if (u.freeNumbers <= 0 || !In(cls, 30, 39) || cls == 31) continue;
      if (RawRandom() % 10 < u.freeNumbers) return k;
    }
    return -1;
  };
  const int32_t k = pick(t);
  if (k < 0) return;
  d::UnitSlot& interceptorStack = d::UnitSlotTable[province][t][k];
  const int32_t b = SpawnCombatant(interceptorStack.nation, province, t, k, 0, a, -1, 0, 0.0f, 0.0f, 0.0f);
  if (b < 0) return;
  interceptorStack.freeNumbers -= 1;
  CombatantTable[b].goalKind = 2;

  // Only a first aircraft of class 40 to 48 gets an escort.
  if (!In(CombatantClass(a), 40, 48)) return;
  const int32_t e = pick(s);
  if (e < 0) return;
  d::UnitSlot& escortStack = d::UnitSlotTable[province][s][e];
  const int32_t c = SpawnCombatant(escortStack.nation, province, s, e, 0, b, -1, 0, 0.0f, 0.0f, 0.0f);
  if (c < 0) return;
  escortStack.freeNumbers -= 1;
  CombatantTable[c].goalKind = 3;
}

// Frees what the row owns in the engine and then counts the loss. Side, nation and unit type stay
// in the row, and the loss count below relies on the side. During a battle each call counts a
// loss, so call it once per fallen combatant.
void RemoveCombatant(int32_t index) {
  if (index < 0 || index >= kCombatantRows) return;
  CombatantRecord& c = CombatantTable[index];
  if (c.object > 0) {
    if (ObjectExist(c.object)) DeleteObject(c.object);
    DeleteParticlesIfThere(c.smokeEmitter);
    DeleteParticlesIfThere(c.bloodEmitter);
    for (ImpactEffect& e : c.impacts) {
      if (e.emitter > 0) {
        DeleteParticlesIfThere(e.emitter);
        e.countdown = 0;
      }
    }
  }
  DeleteSoundIfThere(c.deathSound);
  DeleteSoundIfThere(c.fireSound);
  DeleteSoundIfThere(c.hitSound);
  DeleteSoundIfThere(c.spareSound);
  DeleteSoundIfThere(c.movementSound);
  // These objects belong to the player's own view, so they go only when the player's own combatant
  // is removed.
  if (index == OwnCombatantIndex)
    for (int32_t o : {13, 14, 15, 16, 17, 18, 21})
      if (ObjectExist(o)) DeleteObject(o);
  c.object = 0;
  c.targetObject = 0;
  c.targetIndex = -1;
  c.health = 0;
  c.active = 0;

  // Once an end has been requested, further removals count no losses and cannot change the result.
  // A row that was merely reset has side -1 and is not counted either.
  if (BattleView.battleModeActive == 1 && !BattleView.battleEndRequested && In(c.side, 0, 1)) {
    const int32_t province = d::OrderExecutionState.battleProvince;
    int32_t strength, losses;
    if (c.side == 0) {
      // The loss is added before the check, so PassesMoraleCheck already sees this one. A return
      // of 1 ends the battle with the removed combatant's side as battleResult.
      losses = ++units::DefenderLosses();
      strength = units::DefenderUnitCount();
    } else {
      losses = ++units::AttackerLosses();
      strength = units::AttackerUnitCount();
    }
    if (units::PassesMoraleCheck(province, c.side, strength, losses) == 1) {
      BattleView.battleEndRequested = 1;
      d::OrderExecutionState.battleResult = c.side;
    }
  }
}

}  // namespace game::battle3d::combatants
