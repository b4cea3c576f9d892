/*
 * Keeps the 3D objects of unit stacks in step with the model tables. A model row is loaded into
 * hidden master objects parked far off the map, a body and a weapon can be grafted into one
 * combined master, and a stack is then assembled from a badge plate and copies of those masters.
 * PlaceUnitObjects drives this: it makes the plate, has the masters loaded or built, asks for the
 * scale and then places the copies. Results travel through SharedScratch.words, so a caller has to
 * read them before another call overwrites them.
 */
#include "game/map/scene/unit_objects.h"

#include <bitset>
#include <cmath>
#include <cstring>
#include <string>

#include "engine/commands/core.h"
#include "engine/commands/draw2d.h"
#include "engine/commands/image.h"
#include "engine/commands/object3d.h"
#include "engine/commands/system.h"
#include "game/data/calendar.h"
#include "game/data/globals.h"
#include "game/data/map_scene.h"
#include "game/data/tables.h"
#include "game/map/scene/badges.h"
#include "game/map/scene/convoys.h"
#include "game/map/scene/object_hooks.h"
#include "game/map/scene/scenery.h"
#include "platform/data_error.h"

namespace game::map {
namespace {

namespace gd = game::data;

constexpr int32_t kBattleState = 3;
constexpr int32_t kLowestMaster = 261;
constexpr int32_t kMasterSpan = 200;
constexpr int32_t kOverflowLimit = 100000;

// One bit per model row, shared by its main, low-detail and combatant files: after the first
// report for a row, a further load failure of that row stays silent until ResetModelReports.
std::bitset<gd::kModelCount> reportedModels;

bool ModelRow(int32_t row) { return row >= 0 && row < gd::kModelCount; }
bool ValidUnitType(int32_t t) { return t >= 0 && t < gd::kUnitTypeCount; }
// The test for a positive number comes first, so 0, which stands for no object throughout, never
// reaches the engine.
bool UnitObjectExists(int32_t object) { return object > 0 && ObjectExist(object) == 1; }
bool IsName(const char* a, const char* b) { return std::strcmp(a, b) == 0; }

void Report(const std::string& key, const std::string& text) { platform::ReportDataError("", 0, key, text); }

// The path field is joined directly to the file name, so it has to bring its own trailing
// separator.
std::string ModelPath(const gd::ModelRecord& m, const char* file) {
  return std::string(gd::DataFolder) + "objects\\" + m.fileNamePath + file;
}

// Below the unit objects, from the top down: the first number without object.
int32_t FreeMasterNumberBelowUnits(int32_t row) {
  // Counts down from the end of the range, while FindFreeMasterObjectNumber counts up from 200
  // below it, so the two draw from opposite ends of the numbers they share.
  for (int32_t n = gd::ObjectNumberRanges[gd::kRangeUnits] - 1; n >= kLowestMaster; --n)
    if (ObjectExist(n) != 1) return n;
  Report("Models", "no free master object number for model row " + std::to_string(row));
  return 0;
}

// The running counter raised one by one to a free number below the world-map
// terrain; 0 (reported) when it reaches the terrain.
int32_t OverflowNumber() {
  // A reference, so the raised counter persists between calls. It is not lowered here, and numbers
  // freed below it are not tried again.
  int32_t& counter = gd::ObjectNumberRanges[gd::kRangeCounter];
  const int32_t terrain = gd::ObjectNumberRanges[gd::kRangeTerrain];
  // If the terrain number does not lie above the counter, the fixed limit takes its place. With
  // the counter at 500 and the terrain at 503, 501 and 502 are tried, and after that the result is
  // 0.
  const int32_t limit = terrain > counter ? terrain : kOverflowLimit;
  while (counter + 1 < limit) {
    ++counter;
    if (ObjectExist(counter) != 1) return counter;
  }
  Report("objects", "no free object number below " + std::to_string(limit));
  return 0;
}

int32_t FirstFree(int32_t first, int32_t last) {
  // Starts at 1 at the lowest, because 0 means no object. An empty or full range falls through to
  // the running counter.
  for (int32_t n = std::max(first, 1); n <= last; ++n)
    if (ObjectExist(n) != 1) return n;
  return OverflowNumber();
}

// Loads a model file as a hidden, parked master; false when it did not load.
bool LoadMaster(int32_t row, const char* file, int32_t number, uint8_t& loaded) {
  // The flag comes in by reference because a row has two of them, loaded for the main model and
  // loadedSecond for the low-detail one. It is set only after the object is known to exist.
  gd::ModelRecord& m = gd::ModelTable[row];
  LoadObject(ModelPath(m, file).c_str(), number);
  // Whether the load worked is read from the existence of the object. On failure the flag keeps
  // its value, so a later CreateUnitModel tries the file again.
  if (ObjectExist(number) != 1) {
    if (!reportedModels[row]) {
      reportedModels[row] = true;
      Report("Models", "model row " + std::to_string(row) + ": \"" + ModelPath(m, file) + "\" does not load");
    }
    return false;
  }
  ApplyModelOrientation(row, number);
  loaded = 1;
  HideObject(number);
  PositionObject(number, -50000.0f, -50000.0f, -50000.0f);
  if (m.transparency == 1) SetObjectTransparency(number, 1);
  return true;
}

// The animated combatant of the first-person battle: idle frames, then each
// further animation file appended after them.
void LoadCombatantMaster(int32_t row) {
  gd::ModelRecord& m = gd::ModelTable[row];
  const int32_t n = m.object;
  if (ObjectExist(n) == 1) DeleteObject(n);
  LoadObject(ModelPath(m, m.fileIdle).c_str(), n);
  if (ObjectExist(n) != 1) {
    if (!reportedModels[row]) {
      reportedModels[row] = true;
      Report("Models", "model row " + std::to_string(row) + ": \"" + ModelPath(m, m.fileIdle) + "\" does not load");
    }
    return;
  }
  m.frameIdleStart = 0;
  // The idle frames set the base for the others. If idle ends at frame 40, the move animation is
  // appended at 41, and if the total is then 70, the attack starts at 71.
  m.frameIdleEnd = TotalObjectFrames(n);
  struct Part {
    const char* file;
    int32_t* start;
    int32_t* end;
  };
  // The parts are appended in this order, and each start depends on the total left by the one
  // before. The pointers write the ranges straight into the model row.
  const Part parts[] = {{m.fileMove, &m.framesMoveStart, &m.framesMoveEnd},
                        {m.fileAttack, &m.frameFireStart, &m.frameFireEnd},
                        {m.fileImpact, &m.frameHitStart, &m.frameHitEnd},
                        {m.fileDie, &m.frameKillStart, &m.frameKillEnd}};
  for (const Part& part : parts) {
    // A file name of three characters or fewer counts as no animation. The part is skipped and its
    // frame fields keep the values they had.
    if (std::strlen(part.file) <= 3) continue;
    *part.start = TotalObjectFrames(n) + 1;
    AppendObjectAnimation(ModelPath(m, part.file).c_str(), n, *part.start);
    *part.end = TotalObjectFrames(n);
  }
  ApplyModelOrientation(row, n);
  m.loaded = 1;
  HideObject(n);
  PositionObject(n, -50000.0f, -50000.0f, -50000.0f);
  if (m.transparency == 1) SetObjectTransparency(n, 1);
}

// Counts up without an upper bound and reserves nothing: the number stays free until an image is
// loaded under it.
int32_t FirstFreeImage(int32_t from) {
  int32_t n = from;
  while (ImageExists(n) == 1) ++n;
  return n;
}

}  // namespace

// Can be called before every use of a row: masters that exist and carry their loaded flag are left
// alone. The main model and the low-detail one are checked separately, so one can load while the
// other fails.
void CreateUnitModel(int32_t row) {
  if (!ModelRow(row)) return;
  gd::ModelRecord& m = gd::ModelTable[row];
  const bool battle = gd::GameState == kBattleState;
  // A row without a usable name or number is set to object 0, which PlaceUnitObjects reads as
  // having no model.
  if (std::strlen(m.fileName) < 3 || m.object <= 0) {
    m.object = 0;
  } else if (!(ObjectExist(m.object) == 1 && m.loaded == 1)) {
    // An object under this number without the loaded flag belongs to something else, so the row
    // moves to another number instead of deleting it. If none is free, the number becomes 0 and
    // nothing is loaded.
    if (ObjectExist(m.object) == 1) m.object = FreeMasterNumberBelowUnits(row);
    if (m.object > 0) {
      if (battle && std::strlen(m.fileIdle) > 3) {
        LoadCombatantMaster(row);
      } else if (m.fileName[0] != '\0' && ObjectExist(m.object) != 1) {
        LoadMaster(row, m.fileName, m.object, m.loaded);
      }
      // Searched after the load, since the limb list comes from the object itself. The stored
      // value is the 1-based list position, or -1 if the limb or the object is missing.
      if (m.limbTurret[0] != '\0') m.firstPersonValue2 = FindLimbByName(m.object, m.limbTurret);
    }
  }
  if (!battle && std::strlen(m.fileNameLow) >= 3 && m.objectLow > 0) {
    if (!(ObjectExist(m.objectLow) == 1 && m.loadedSecond == 1)) {
      if (ObjectExist(m.objectLow) == 1) m.objectLow = FreeMasterNumberBelowUnits(row);
      if (m.objectLow > 0) LoadMaster(row, m.fileNameLow, m.objectLow, m.loadedSecond);
    }
  } else {
    // A zero tells PlaceUnitObjects that there is no low-detail model, so it shows the main one.
    m.objectLow = 0;
  }
}

void ApplyModelOrientation(int32_t row, int32_t object) {
  if (!ModelRow(row) || !UnitObjectExists(object)) return;
  const gd::ModelRecord& m = gd::ModelTable[row];
  // Both 0 and -1 mean no turn. The turns have to come before FixObjectPivot, which makes them
  // part of the model, so that later rotations start from the corrected pose.
  if (m.pitchUp != 0 && m.pitchUp != -1) XRotateObject(object, static_cast<float>(m.pitchUp));
  if (m.rollRight != 0 && m.rollRight != -1) YRotateObject(object, static_cast<float>(m.rollRight));
  FixObjectPivot(object);
  // One part of 0 or more is enough to colour the object. Three negative parts leave it with its
  // own look.
  if (m.diffuse1 >= 0 || m.diffuse2 >= 0 || m.diffuse3 >= 0)
    ColorObject(object, RGB(m.diffuse1, m.diffuse2, m.diffuse3));
  SetObjectSpecular(object, 0);
}

// Only reads the cached number and builds nothing. PlaceUnitObjects fills the cache, and an
// invalid type gives 0 just like one not built yet.
int32_t CombinedMaster(int32_t unitType) {
  return ValidUnitType(unitType) ? gd::UnitTypeTable[unitType].modelObjects[2] : 0;
}
int32_t CombinedLowMaster(int32_t unitType) {
  return ValidUnitType(unitType) ? gd::UnitTypeTable[unitType].modelObjects[3] : 0;
}

int32_t BuildCombiUnitModel(int32_t bodyRow, int32_t weaponRow, uint8_t low, int32_t variant) {
  if (!ModelRow(bodyRow) || !ModelRow(weaponRow)) return 0;
  const int32_t savedState = gd::GameState;
  const bool inBattle = savedState == kBattleState;
  // Variant 1 takes the battle limb names and the battle way of grafting but keeps the map angles
  // and offsets. Variant 2, or a running battle, takes the battle angles and offsets as well.
  const bool battleStyle = inBattle || variant > 0;
  const bool battleLimbs = inBattle || variant == 2;
  // The state is switched for a while so that CreateUnitModel loads the plain main and low-detail
  // masters and not the animated combatant. Both ways out after this line have to put savedState
  // back.
  gd::GameState = 1;
  const int32_t result = FindFreeMasterObjectNumber();
  if (result <= 0) {
    gd::GameState = savedState;
    return 0;
  }
  gd::ModelRecord& a = gd::ModelTable[bodyRow];
  gd::ModelRecord& b = gd::ModelTable[weaponRow];
  // Copies a row's master to the given number with the row's own turn, colour and scale. The low
  // flag applies to the body and to the weapon alike.
  auto copy = [low](int32_t row, int32_t object) {
    gd::ModelRecord& m = gd::ModelTable[row];
    CreateSceneObject(row, object, low == 1 ? m.objectLow : m.object, 1, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f,
                      static_cast<float>(m.pitchUp), static_cast<float>(m.rollRight), m.diffuse1, m.diffuse2,
                      m.diffuse3, m.frameIdleStart, m.frameIdleEnd, m.scale, m.scale, m.scale, "combi-unit");
  };
  CreateUnitModel(bodyRow);
  copy(bodyRow, result);
  if (ObjectExist(kWeaponObject) == 1) DeleteObject(kWeaponObject);
  CreateUnitModel(weaponRow);
  copy(weaponRow, kWeaponObject);
  if (battleStyle && ObjectExist(kWeaponObject) == 1) ScaleObject(kWeaponObject, 1000.0f, 1000.0f, 1000.0f);
  if (MeshExist(kWeaponMesh) == 1) DeleteMesh(kWeaponMesh);
  // The number is cleared as a mesh and as an object, because the two are separate kinds with the
  // same number.
  if (ObjectExist(kWeaponMesh) == 1) DeleteObject(kWeaponMesh);
  if (ObjectExist(kWeaponObject) == 1) SceneObjectHooks().makeMeshFromObject(kWeaponMesh, kWeaponObject);

  // These are limb numbers counted from 0, while the checklist counts from 1, hence the i + 1 when
  // the names are read. -1 means not found, and the first limb with a matching name wins.
  int32_t count = 0, link = -1, removed = -1;
  if (ObjectExist(result) == 1) {
    ListObjectLimbs(result);
    count = ChecklistQuantity();
    const char* linkName = battleStyle ? a.cLinkLimbBattle : a.cLinkLimb;
    const char* removeName = battleStyle ? a.cRemoveLimbBattle : a.cRemoveLimb;
    for (int32_t i = 0; i < count; ++i) {
      const char* name = ChecklistString(i + 1);
      if (!name) continue;
      if (link < 0 && IsName(name, linkName)) link = i;
      if (removed < 0 && IsName(name, removeName)) removed = i;
    }
  }
  // A limb name the body does not have leaves the body copy as it is.
  const bool limbsFound = removed >= 0 && (!battleStyle || link >= 0);
  // The map style only swaps the mesh of one limb and needs just that limb, while the battle style
  // also needs the limb to hang the weapon on. The report names the limb to be removed first if
  // both are missing.
  if (ObjectExist(result) == 1 && !limbsFound) {
    Report("Models", "model row " + std::to_string(bodyRow) + ": limb \"" +
                         std::string(removed < 0 ? (battleStyle ? a.cRemoveLimbBattle : a.cRemoveLimb)
                                                 : a.cLinkLimbBattle) +
                         "\" not found");
  }
  if (ObjectExist(result) == 1 && limbsFound) {
    int32_t limb = removed;
    if (battleStyle) {
      RemoveLimb(result, removed);
      // Limbs are numbered from 0, so count - 1 is the last number the body had: with 6 limbs the
      // weapon is added as limb 5.
      AddLimb(result, count - 1, kWeaponMesh);
      LinkLimb(result, link, count - 1);
    } else {
      ChangeLimbMesh(result, removed, kWeaponMesh);
    }
    float ax, ay, az, ox, oy, oz;
    if (battleLimbs) {
      ax = WrapAngle(static_cast<float>(b.xAngleLimbBattle + a.xAngleLimbBattle));
      ay = WrapAngle(static_cast<float>(b.yAngleLimbBattle + a.yAngleLimbBattle));
      az = WrapAngle(static_cast<float>(b.zAngleLimbBattle + a.zAngleLimbBattle));
      ox = b.xOffsetLimbBattle + a.xOffsetLimbBattle;
      oy = b.yOffsetLimbBattle + a.yOffsetLimbBattle;
      oz = b.zOffsetLimbBattle + a.zOffsetLimbBattle;
    } else {
      // The map style adds fixed turns of 180 and -90 degrees to the two rows' values. A sum can
      // leave the normal range, as 0 - 90 + 30 = -60 does, so it goes through WrapAngle.
      ax = WrapAngle(static_cast<float>(b.xAngleLimb + 180 + a.xAngleLimb));
      ay = WrapAngle(static_cast<float>(b.yAngleLimb + a.yAngleLimb));
      az = WrapAngle(static_cast<float>(b.zAngleLimb - 90 + a.zAngleLimb));
      ox = b.xOffsetLimb + a.xOffsetLimb;
      oy = b.yOffsetLimb + a.yOffsetLimb;
      oz = b.zOffsetLimb + a.zOffsetLimb;
    }
    RotateLimb(result, limb, ax, ay, az);
    // The table offsets are scaled to a fifth, and the height gets a fixed lift. A sum of 10 gives
    // 2 sideways but 2.82 in height.
    OffsetLimb(result, limb, ox * 0.2f, oy * 0.2f + 0.82f, oz * 0.2f);
    const char* texture = inBattle ? b.cTextureFileBattle : b.cTextureFile;
    // A reference into the weapon row, where the image number is remembered. A value below
    // kWeaponImageBase means not loaded yet, so later builds with this weapon reuse the image.
    // Battle and map textures are remembered apart.
    float& image = inBattle ? b.textureStateBattle : b.textureState;
    if (std::strlen(texture) > 3) {
      if (image < static_cast<float>(kWeaponImageBase)) {
        const int32_t number = FirstFreeImage(kWeaponImageBase);
        LoadImage(ModelPath(b, texture).c_str(), number);
        image = static_cast<float>(number);
      }
      TextureLimb(result, limb, static_cast<int32_t>(image));
    }
  }
  // The temporary mesh and object go away again, as the next build uses the same two fixed
  // numbers.
  if (MeshExist(kWeaponMesh) == 1) DeleteMesh(kWeaponMesh);
  if (ObjectExist(kWeaponObject) == 1) DeleteObject(kWeaponObject);
  gd::GameState = savedState;
  return result;
}

void PlaceUnitObjects(int32_t province, int32_t side, int32_t slot, float angleX, float angleY, float angleZ,
                      int32_t nation, int32_t count, int32_t unitType, float x, float y, float z, float scale,
                      uint8_t cargo, int32_t plate, int32_t model, int32_t secondModel) {
  int32_t* words = gd::SharedScratch.words;
  // Cleared first, so that an early return reports no objects rather than those of the stack
  // placed before.
  words[kScratchPlate] = words[kScratchModel] = words[kScratchSecondModel] = 0;
  if (!ValidUnitType(unitType)) return;
  gd::UnitTypeRecord& type = gd::UnitTypeTable[unitType];
  const int32_t badge = UnitBadgeImage(nation, count);
  const int32_t firstUnit = gd::ObjectNumberRanges[gd::kRangeUnits];
  const gd::ModelRecord* row = ModelRow(type.model) ? &gd::ModelTable[type.model] : nullptr;
  // Evaluated anew at each use, because CreateUnitModel can change both numbers between the two
  // calls.
  auto hasLow = [row] { return row && row->objectLow > 0 && row->object > 0; };
  int32_t second = 0;
  // Both numbers have to lie above the first unit number for a remake. Otherwise the stack counts
  // as new and the old numbers are ignored.
  if (plate > firstUnit && model > firstUnit) {
    second = hasLow() ? secondModel : 0;
    // The old second model is deleted even if its number is not used again, so a stack whose type
    // has lost its low-detail model leaves no stray object.
    for (int32_t old : {plate, model, secondModel})
      if (UnitObjectExists(old)) DeleteObject(old);
  } else {
    // Only the plate gets its number here. The search reserves nothing, so asking for the model's
    // number before the plate exists would return the same one twice.
    plate = FindFreeUnitObjectNumber();
    model = 0;
    if (plate <= 0) return;
  }
  const int32_t terrain = gd::ObjectNumberRanges[gd::kRangeTerrain];
  PlaceBadgePlate(plate, badge, x, y, z, terrain, type.category, count, province, cargo, type.carrier, nation);
  // Stored before the model is tried, so the caller learns of the plate even if the model fails
  // below.
  words[kScratchPlate] = plate;

  CreateUnitModel(type.model);
  if (!row || row->object <= 0 || row->loaded != 1 || ObjectExist(row->object) != 1) {
    // The plate stays with its stack; the model was reported when it failed to load.
    if (ModelRow(type.model) && !reportedModels[type.model]) {
      reportedModels[type.model] = true;
      Report("Models", "unit type " + std::to_string(unitType) + ": model row " + std::to_string(type.model) +
                           " has no model");
    }
    return;
  }
  const bool combined = type.model > 0 && type.modelWeapon > 0;
  // Built on the first placement of the type and then reused. A build that returned 0 is tried
  // again at the next placement.
  if (combined && type.modelObjects[2] <= 0) type.modelObjects[2] = BuildCombiUnitModel(type.model, type.modelWeapon, 0, 0);

  // This call also leaves the master to copy from in the scratch words, so it has to run before
  // the next line reads it, and after the combined master is built.
  const float s = ComputeUnitModelScale(unitType, plate, scale);
  const int32_t master = words[kScratchMaster];
  if (master <= 0) {
    words[kScratchModel] = model;
    words[kScratchSecondModel] = second;
    return;
  }
  if (model <= 0) model = FindFreeUnitObjectNumber();
  if (model <= 0) return;
  PlaceModelObject(model, s, angleX, angleY, angleZ, 0, x, y, z, master, "unit", unitType);
  PlaceMarkerOnObject(plate, model, 1, 1);

  if (hasLow()) {
    if (second <= 0) second = FindFreeUnitObjectNumber();
    // A type with a weapon takes the combined low-detail master in place of the body's own, cached
    // in the same way as the main one.
    int32_t lowMaster = row->objectLow;
    if (combined) {
      if (type.modelObjects[3] <= 0) type.modelObjects[3] = BuildCombiUnitModel(type.model, type.modelWeapon, 1, 0);
      lowMaster = type.modelObjects[3];
    }
    if (second > 0) PlaceModelObject(second, s, angleX, angleY, angleZ, 0, x, y, z, lowMaster, "unit", unitType);
    if (UnitObjectExists(second)) {
      PlaceMarkerOnObject(plate, second, 1, 1);
      HideObject(second);
    } else {
      second = 0;
    }
  } else {
    second = 0;
  }
  ShowObject(plate);
  // At most one of the two models is visible: the low-detail one if it was made, otherwise the
  // main one.
  if (second > 0) {
    ShowObject(second);
    if (UnitObjectExists(model)) HideObject(model);
  } else if (UnitObjectExists(model)) {
    ShowObject(model);
  }
  words[kScratchModel] = UnitObjectExists(model) ? model : 0;
  words[kScratchSecondModel] = second;
  (void)side;
  (void)slot;
}

float ComputeUnitModelScale(int32_t unitType, int32_t plate, float scale) {
  if (!ValidUnitType(unitType)) return scale;
  const gd::UnitTypeRecord& type = gd::UnitTypeTable[unitType];
  const gd::ModelRecord* row = ModelRow(type.model) ? &gd::ModelTable[type.model] : nullptr;
  // Combined masters come before the plain body, and the low-detail ones are asked only if there
  // is no main one. The choice is also handed to the caller through the scratch word.
  int32_t master = type.modelObjects[2] > 0 ? type.modelObjects[2] : (row ? row->object : 0);
  if (master <= 0) master = type.modelObjects[3] > 0 ? type.modelObjects[3] : (row ? row->objectLow : 0);
  gd::SharedScratch.words[kScratchMaster] = master;
  // GetModelDepthRoot measures the same depth, so for an existing master d is one over its root. A
  // depth of 25 gives 5 / 25 = 0.2, and a Tank on a plate 100 wide gets 100 * (35 * 0.2) / 100 =
  // 7.
  ObjectSceneHooks& h = SceneObjectHooks();
  const float width = h.objectSize(plate, 0, true);
  const float depth = h.objectSize(master, 2, true);
  // A flat master has no depth to shrink by.
  const float d = depth != 0.0f ? static_cast<float>(GetModelDepthRoot(master) / depth) : 1.0f;
  const char* c = type.category;
  // People are sized from the plate and the caller's scale alone, without the depth: width 100 and
  // scale 1 give 40.
  if (IsName(c, "Infantry") || IsName(c, "Person") || IsName(c, "HQ")) return width * scale / 2.5f;
  if (IsName(c, "Artillery")) return width * (45.0f * d) / 100.0f;
  if (IsName(c, "Tank") || IsName(c, "Truck") || IsName(c, "Cavalry") || IsName(c, "Fighter") || IsName(c, "Fighter-Bomber"))
    return width * (35.0f * d) / 100.0f;
  if (IsName(c, "Bomber") || IsName(c, "Transportplane") || IsName(c, "Rocket") || IsName(c, "Heli"))
    return width * (25.0f * d) / 100.0f;
  if (IsShipKind(c)) return width * (6.0f * d) / 100.0f;
  // A category matched by none of the tests keeps the caller's scale, without regard to the plate.
  return scale;
}

int32_t FindFreeUnitObjectNumber() {
  return FirstFree(gd::ObjectNumberRanges[gd::kRangeUnits], gd::ObjectNumberRanges[gd::kRangeScenery] - 1);
}

int32_t FindFreeSceneryObjectNumber() {
  return FirstFree(gd::ObjectNumberRanges[gd::kRangeScenery], gd::ObjectNumberRanges[gd::kRangeMarkers] - 1);
}

// Unlike the unit and scenery searches, this one has no overflow: its span ends right below the
// first unit object and a full span gives 0.
int32_t FindFreeMasterObjectNumber() {
  const int32_t firstUnit = gd::ObjectNumberRanges[gd::kRangeUnits];
  for (int32_t n = std::max(firstUnit - kMasterSpan, 1); n < firstUnit; ++n)
    if (ObjectExist(n) != 1) return n;
  // The next number would be a unit object's.
  Report("Models", "no free master object number for a combined model");
  return 0;
}

int32_t FindLimbByName(int32_t object, const char* name) {
  if (!name || name[0] == '\0' || !UnitObjectExists(object)) return -1;
  // Replaces the engine's one checklist, so a caller must not be in the middle of reading another
  // list.
  ListObjectLimbs(object);
  const int32_t count = ChecklistQuantity();
  for (int32_t i = 1; i <= count; ++i) {
    const char* limb = ChecklistString(i);
    if (limb && IsName(limb, name)) return i;
  }
  return -1;
}

float GetModelDepthRoot(int32_t object) {
  // The fixed value stands in for a missing object, whose size cannot be asked.
  if (!UnitObjectExists(object)) return 100.0f;
  return std::sqrt(SceneObjectHooks().objectSize(object, 2, true));
}

void ResetModelReports() { reportedModels.reset(); }

}  // namespace game::map
