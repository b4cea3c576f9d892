/*
 * Fills the battlefield with its capture points, the headquarters and its parts, and then houses
 * and trees scattered over the cell grid by the province's terrain. An object takes one path
 * throughout: a model row picked by name, an object number, the master, the object itself, then
 * its collision and its entry in BattleCellGrid. A number counts as free while no object exists
 * under it, so an object has to be created before the next number is asked for. The running
 * counter in ObjectNumberRanges, the list of building numbers, HQPartObjects and CapturePointTable
 * carry state between the steps. ApplyObjectControl takes the same path from an ObjectControl,
 * with model, number and place given instead of drawn.
 */
#include "game/battle3d/field/world_objects.h"

#include <cmath>
#include <cstring>
#include <strings.h>
#include <vector>

#include "engine/commands/core.h"
#include "game/battle3d/field/battle_field.h"
#include "game/battle3d/field/capture_points.h"
#include "game/battle3d/field/cell_grid.h"
#include "game/data/map_scene.h"
#include "game/data/running_game.h"
#include "game/data/tables.h"

namespace game::battle3d {

// Filled from the front by PlaceHQParts and zeroed beyond the last part; HQPartObjectCount stops
// at the first 0, so an entry must not be cleared in the middle.
int32_t HQPartObjects[kHQParts];

namespace {

using data::ObjectNumberRanges;

// Case matters here, unlike in IsBuildingKind, and characters after the 16th are not compared.
bool SameName(const char* a, const char* b) { return std::strncmp(a, b, 16) == 0; }

bool FieldObjectExists(int32_t object) {
  const FieldServices& s = Services();
  if (s.objectExists) return s.objectExists(object);
  return s.object ? s.object(object).exists : false;
}

// Without the service the record has `exists` false and zero position and sizes; callers test
// `exists` or accept the zeros.
FieldObject RecordOfObject(int32_t object) {
  const FieldServices& s = Services();
  return s.object ? s.object(object) : FieldObject{};
}

void DeleteFieldObject(int32_t object) {
  const FieldServices& s = Services();
  if (s.deleteObject) s.deleteObject(object);
}

bool IsNetworkHost() {
  const FieldServices& s = Services();
  return s.isNetworkHost && s.isNetworkHost();
}

void WaitFor(int32_t ms) {
  const FieldServices& s = Services();
  if (s.wait) s.wait(ms);
}

// The module is found from x alone. Without the height service all ground is 0, so the battlefield
// counts as flat.
float ObjectGroundAt(float x, float z) {
  const int32_t terrain = FindBattleModuleAt(x);
  const FieldServices& s = Services();
  return s.terrainGroundHeight ? s.terrainGroundHeight(terrain, x, z) : 0.0f;
}

// True around 90 and 270 degrees, where an object's width lies along z; 45 itself is not across.
// The angle is not wrapped, so it has to come in as 0..360.
bool HeadsAcross(float angle) {
  return (angle > 45.0f && angle < 135.0f) || (angle > 225.0f && angle < 315.0f);
}

void CreateFieldObject(int32_t object, int32_t model, int32_t slot, float x, float y, float z, float ax, float ay, float az,
                  float scale, const char* name) {
  const FieldServices& s = Services();
  if (s.createSceneObject) s.createSceneObject(object, model, slot, x, y, z, ax, ay, az, scale, name);
}

void CreateMaster(int32_t model) {
  const FieldServices& s = Services();
  if (s.createUnitModel) s.createUnitModel(model);
}

void UpdateCollision(int32_t object) {
  const FieldServices& s = Services();
  if (s.updateCollision) s.updateCollision(object);
}

// Does nothing unless this machine is the host. The waits before and after the control cost 400 ms
// an object, so 50 objects take 20 seconds.
void SendObject(int32_t model, int32_t object, int32_t slot, float x, float y, float z, float turn, float scale) {
  const FieldServices& s = Services();
  if (!IsNetworkHost() || !s.sendObjectControl) return;
  WaitFor(200);
  ObjectControl control;
  control.model = model;
  control.object = object;
  control.moduleSlot = slot;
  control.x = x;
  control.y = y;
  control.z = z;
  control.angleY = turn;
  control.scaleX = control.scaleY = control.scaleZ = scale;
  s.sendObjectControl(control);
  WaitFor(200);
}

// Lowest number in [from, to] whose object does not exist; 0 when none.
int32_t LowestFree(int32_t from, int32_t to) {
  // Numbers of 0 and below are passed over, since 0 is the answer for none.
  for (int32_t n = from; n <= to; ++n)
    if (n > 0 && !FieldObjectExists(n)) return n;
  return 0;
}

}  // namespace

int32_t HQPartObjectCount() {
  int32_t n = 0;
  while (n < kHQParts && HQPartObjects[n] > 0) ++n;
  return n;
}

// With `first` 1 the answer is the first matching row, otherwise a random one; -1 when no row
// matches. Rows without an object number do not count.
int32_t PickModelByName(const char* name, int32_t first) {
  int32_t count = 0;
  for (int32_t row = 0; row < data::kModelCount; ++row) {
    if (data::ModelTable[row].object <= 0 || !SameName(data::ModelTable[row].typ, name)) continue;
    if (first == 1) return row;
    ++count;
  }
  if (count == 0) return -1;
  // The draw is an index among the matches, not a row: with matches in rows 4, 9 and 12, a draw of
  // 1 gives row 9. Both walks must skip rows by the same test, or the index would point to another
  // row.
  int32_t pick = RandomInteger(count - 1);
  for (int32_t row = 0; row < data::kModelCount; ++row) {
    if (data::ModelTable[row].object <= 0 || !SameName(data::ModelTable[row].typ, name)) continue;
    if (pick-- == 0) return row;
  }
  return -1;
}

namespace {

std::vector<int32_t>& BuildingNumbers() {
  static std::vector<int32_t> numbers;
  return numbers;
}

// Building numbers are reused once their object is gone, so a number already listed is not added
// again. Deleting an object leaves its number listed, so a listed number may have no object.
void NoteBuilding(int32_t number) {
  std::vector<int32_t>& numbers = BuildingNumbers();
  for (int32_t n : numbers)
    if (n == number) return;
  numbers.push_back(number);
}

}  // namespace

bool IsBuildingKind(const char* name) {
  // The terrain's item and the Models kind are "house"; buildings take the
  // building numbers whatever the case of their name, so that shots knock
  // walls off them and soldiers slide along them.
  return name && (strncasecmp(name, "House", 16) == 0 || strncasecmp(name, "HQ", 16) == 0);
}

// Refers to the live list: placing a building may add to it, which invalidates iterators held by a
// walk.
const std::vector<int32_t>& BattleBuildingObjects() { return BuildingNumbers(); }
// Empties the list only; the objects themselves stay.
void ForgetBattleBuildingObjects() { BuildingNumbers().clear(); }

// Buildings get numbers below the free range, other objects numbers from it upwards. With scenery
// 500 and free 1000, buildings search 500..998 and fall back to 999, while others start at 1000. A
// building's number is not reserved: asking twice without creating the object gives the same one.
int32_t FindFreeBattleObjectNumber(const char* name) {
  const int32_t scenery = ObjectNumberRanges[data::kRangeScenery];
  const int32_t free = ObjectNumberRanges[data::kRangeFree];
  int32_t number = 0;
  if (IsBuildingKind(name)) {
    number = LowestFree(scenery, free - 2);
    if (number <= 0) number = free - 1;
    NoteBuilding(number);
    // The last building number is handed out even when taken, so its old object has to go before a
    // new one is created there.
    if (number == free - 1 && FieldObjectExists(number)) DeleteFieldObject(number);
    return number;
  } else {
    int32_t& counter = ObjectNumberRanges[data::kRangeCounter];
    // The quick way: the number after the last one handed out, without a search. A counter still
    // below the free range, or a taken next number, leads to the search, which then sets the
    // counter anew.
    if (counter >= free && !FieldObjectExists(counter + 1)) return ++counter;
    number = LowestFree(free, free + 19998);
    if (number > 0) {
      counter = number;
      return number;
    }
    number = free + 19999;
  }
  // No free number: the one handed out loses its old object.
  if (FieldObjectExists(number)) DeleteFieldObject(number);
  return number;
}

// Accepts the building numbers and the free range up to its fallback number, but not the numbers
// of the battle's terrains. The sum is made in 64 bits so that a large range start cannot
// overflow.
bool IsBattleObjectNumber(int32_t object) {
  const int32_t scenery = ObjectNumberRanges[data::kRangeScenery];
  const int32_t free = ObjectNumberRanges[data::kRangeFree];
  if (object < 1 || object < scenery || static_cast<int64_t>(object) > static_cast<int64_t>(free) + 19999) return false;
  for (int32_t terrain : BattleObjectNumbers)
    if (terrain > 0 && terrain == object) return false;
  return true;
}

void PlaceCapturePointObjects() {
  // Both kinds must have a model before anything is placed, because the row picked in the loop
  // below indexes ModelTable without a test for -1.
  if (PickModelByName("RespawnPoint", 1) < 0 || PickModelByName("HQ", 1) < 0) return;
  const FieldServices& s = Services();
  for (int32_t k = 0; k < kBattleModules; ++k) {
    const BattleModuleRow& module = BattleModuleTable[k];
    const int32_t owner = k == 0 ? data::OrderExecutionState.attackerNation : data::OrderExecutionState.defenderNation;
    const float width = module.xMax - module.xMin, depth = module.zMax - module.zMin;
    const float baseZ = module.zMin + depth * 0.5f;
    // The first module's point lies around a quarter of its width, the others' around the middle.
    // For a module 256 wide from x 0 that is 64 or 128, and the x draw gets the range 25 (25.6
    // cut).
    const float baseX = k == 0 ? module.xMin + width * 0.25f : module.xMin + width * 0.5f;
    const int32_t xRange = static_cast<int32_t>(width * 0.1f);
    const int32_t zRange = static_cast<int32_t>(depth * 0.25f);
    bool placed = false;
    int32_t model = -1, object = 0;
    float x = 0.0f, y = 0.0f, z = 0.0f;
    // The original retried for ever; a point the grid cannot take gives up.
    for (int tries = 0; tries < kCapturePointTries && !placed; ++tries) {
      x = baseX + static_cast<float>(RandomInteger(xRange));
      z = baseZ + static_cast<float>(RandomInteger(zRange));
      y = s.terrainGroundHeight ? s.terrainGroundHeight(module.terrain, x, z) : 0.0f;
      model = PickModelByName(k == 2 ? "HQ" : "RespawnPoint", 0);
      const data::ModelRecord& row = data::ModelTable[model];
      object = FindFreeBattleObjectNumber(row.typ);
      CreateMaster(model);
      const float turn = static_cast<float>(RandomInteger(3) * 90);
      CreateFieldObject(object, model, k + 1, x, y, z, 0.0f, turn, 0.0f, row.scale, row.typ);
      UpdateCollision(object);
      SendObject(model, object, k + 1, x, y, z, turn, row.scale);
      // Registration decides the try: when no cell slot took the object, it is deleted and a new
      // place, model and turn are drawn.
      if (RegisterCellObject(x, z, object, 0, 0, model)) {
        placed = true;
      } else {
        DeleteFieldObject(object);
      }
    }
    // Giving up leaves this point's row in CapturePointTable as it was, and for the third module
    // no headquarters parts are placed.
    if (!placed) continue;
    CapturePoint& point = CapturePointTable[k];
    // The point takes the position the object really has; the requested one serves when no record
    // can be read.
    const FieldObject standing = RecordOfObject(object);
    point.x = standing.exists ? standing.x : x;
    point.y = standing.exists ? standing.y : y;
    point.z = standing.exists ? standing.z : z;
    point.owner = owner;
    point.countdown = kCountdownPlaced;
    point.object = object;
    if (IsNetworkHost() && s.sendCapturePointField) {
      WaitFor(200);
      // Codes 0..2 carry the position in the float, codes 3..5 owner, countdown and object in the
      // integer.
      s.sendCapturePointField(k, 0, 0, point.x);
      s.sendCapturePointField(k, 1, 0, point.y);
      s.sendCapturePointField(k, 2, 0, point.z);
      s.sendCapturePointField(k, 3, point.owner, 0.0f);
      s.sendCapturePointField(k, 4, point.countdown, 0.0f);
      s.sendCapturePointField(k, 5, point.object, 0.0f);
      WaitFor(200);
    }
    // The parts come last because their places are offsets from the headquarters object, which
    // must already stand.
    if (SameName(data::ModelTable[model].typ, "HQ")) PlaceHQParts(model, object, k);
  }
}

// Parts are the model rows whose mainObj is the headquarters' row. Each is placed at its offset
// from the headquarters, with the same angles and at scale 100.
void PlaceHQParts(int32_t headquartersModel, int32_t headquartersObject, int32_t slot) {
  std::memset(HQPartObjects, 0, sizeof(HQPartObjects));
  const FieldServices& s = Services();
  const FieldObject hq = RecordOfObject(headquartersObject);
  int32_t stored = 0;
  for (int32_t row = 0; row < data::kModelCount; ++row) {
    const data::ModelRecord& part = data::ModelTable[row];
    // The headquarters' own row is left out, so a row naming itself as its main object is not
    // placed twice.
    if (row == headquartersModel || part.typ[0] == '\0' || part.mainObj != headquartersModel) continue;
    CreateMaster(row);
    const int32_t object = FindFreeBattleObjectNumber(part.typ);
    const float x = hq.x + part.posX, y = hq.y + part.posY, z = hq.z + part.posZ;
    CreateFieldObject(object, row, slot + 1, x, y, z, hq.angleX, hq.angleY, hq.angleZ, 100.0f, part.typ);
    // The part is registered where its named limb stands, else at its offset.
    float limbX = x, limbZ = z;
    // The coordinates are set back after a failed lookup, as the service may have written to them
    // before answering false.
    if (part.desLimb[0] == '\0' || !s.limbPosition || !s.limbPosition(object, part.desLimb, limbX, limbZ)) {
      limbX = x;
      limbZ = z;
    }
    RegisterCellObject(limbX, limbZ, object, 0, 0, row);
    UpdateCollision(object);
    // Parts beyond kHQParts are still created and registered, but not listed.
    if (stored < kHQParts) HQPartObjects[stored++] = object;
  }
}

// Tries each cell once, so a call adds at most one object a cell. Cell (10, 4) starts 20 units
// from the field's x min and 8 from its z min, and a small draw shifts the object from there.
void ScatterSceneryKind(const char* name, int32_t weight) {
  // Half of this is the distance kept from capture points: 12.5 units for houses, 5 for the rest.
  const float clearance = std::strcmp(name, "house") == 0 ? 25.0f : 10.0f;
  for (int32_t cx = 0; cx < kGridX - 1; ++cx) {
    for (int32_t cz = 0; cz < kGridZ; ++cz) {
      // Both draws are made for every cell.
      const bool chance = RandomInteger(100) == 1;
      const bool weighted = RandomInteger(10000) <= weight;
      if (!chance || !weighted) continue;
      const BattleCell& cell = BattleCellGrid[cx][cz];
      // The first free ground slot leads to a single attempt, whether or not it succeeds; a cell
      // with all four slots taken gets nothing.
      for (const CellSlot& slot : cell.ground) {
        if (slot.object > 0) continue;
        const float x = static_cast<float>(cx * 2) + BattleMinX() + static_cast<float>(RandomInteger(3));
        const float z = static_cast<float>(cz * 2) + BattleMinZ() + static_cast<float>(RandomInteger(3));
        bool clear = true;
        for (const CapturePoint& point : CapturePointTable) {
          // Points not placed have no object and keep nothing away. The test needs the capture
          // points to be in place before any scenery.
          if (point.object <= 0) continue;
          const float dx = point.x - x, dz = point.z - z;
          if (std::sqrt(dx * dx + dz * dz) < clearance * 0.5f) clear = false;
        }
        if (clear) PlaceSceneryObject(name, x, 0.0f, z);
        break;
      }
    }
  }
}

// Answers 1 when the object stands, 0 when there is no model, the object was not created or a
// building found the ground too uneven. The height passed in is ignored; the terrain gives it.
int32_t PlaceSceneryObject(const char* name, float x, float, float z) {
  const int32_t object = FindFreeBattleObjectNumber(name);
  if (object < 1) return 0;
  const int32_t model = PickModelByName(name, 0);
  if (model < 0) return 0;
  CreateMaster(model);
  const data::ModelRecord& row = data::ModelTable[model];
  const float turn = static_cast<float>(RandomInteger(3) * 90);
  int32_t slot = 1;
  const int32_t terrain = FindBattleModuleAt(x, &slot);
  const FieldServices& s = Services();
  const float y = s.terrainGroundHeight ? s.terrainGroundHeight(terrain, x, z) : 0.0f;
  CreateFieldObject(object, model, slot, x, y, z, 0.0f, turn, 0.0f, row.scale, name);
  if (!FieldObjectExists(object)) return 0;
  // Only buildings are tested for slope and sunk; trees stand at the ground height of their own
  // point.
  if (std::strcmp(name, "house") == 0 || std::strcmp(name, "HQ") == 0) {
    if (!SettleBuildingOnGround(object)) {
      if (s.removeCollision) s.removeCollision(object);
      DeleteFieldObject(object);
      // A number from the running counter goes back to it; a building's
      // number is simply free again.
      if (!IsBuildingKind(name)) --ObjectNumberRanges[data::kRangeCounter];
      return 0;
    }
  }
  UpdateCollision(object);
  // Read back after settling, so that clients get the sunk height and not the one first computed.
  const FieldObject placed = RecordOfObject(object);
  SendObject(model, object, slot, x, placed.exists ? placed.y : y, z, turn, row.scale);
  RegisterCellObject(x, z, object, 0, 0, model);
  return 1;
}

// Compares the ground under the four corners with that under the centre and lowers the building to
// the lowest corner, so no corner hangs in the air. Answers 0, with nothing moved, when a corner
// differs by 5 % of the height or more.
int32_t SettleBuildingOnGround(int32_t object) {
  const FieldObject o = RecordOfObject(object);
  float w = o.sizeX, d = o.sizeZ;
  if (HeadsAcross(o.angleY)) std::swap(w, d);
  const float h = o.sizeY;
  const float g0 = ObjectGroundAt(o.x, o.z);
  const float corners[4] = {ObjectGroundAt(o.x - w / 2, o.z - d / 2), ObjectGroundAt(o.x + w / 2, o.z - d / 2),
                            ObjectGroundAt(o.x - w / 2, o.z + d / 2), ObjectGroundAt(o.x + w / 2, o.z + d / 2)};
  // A height of 10 allows less than 0.5: with the centre at 5 and corners at 4.8, 5.1, 5 and 4.9
  // the building sinks by 0.2, while a corner at 4.4 refuses it. An object without a record has
  // height 0, so the tolerance is 0 and it is refused.
  const float tolerance = 0.05f * h;
  float sink = 0.0f;
  for (float corner : corners) {
    if (std::fabs(corner - g0) >= tolerance) return 0;
    if (g0 - corner > sink) sink = g0 - corner;
  }
  const FieldServices& s = Services();
  if (s.positionObject) s.positionObject(object, o.x, o.y - sink, o.z);
  return 1;
}

// A province or terrain number outside its table places nothing. Each "house" item with a weight
// above 0 gets its own pass over the grid.
void PlaceHouses(int32_t province) {
  if (province < 0 || province >= data::kProvinceCount) return;
  const int32_t terrain = data::ProvinceTable[province].terrain;
  if (terrain < 0 || terrain >= data::kTerrainTypeCount) return;
  for (const data::TerrainItem& item : data::TerrainTypeTable[terrain].items)
    if (item.weight > 0 && SameName(item.item, "house")) ScatterSceneryKind("house", item.weight);
}

void PlaceTrees(int32_t province) {
  if (province < 0 || province >= data::kProvinceCount) return;
  const int32_t terrain = data::ProvinceTable[province].terrain;
  if (terrain < 0 || terrain >= data::kTerrainTypeCount) return;
  for (const data::TerrainItem& item : data::TerrainTypeTable[terrain].items) {
    if (item.weight <= 0) continue;
    if (SameName(item.item, "tree-forrest")) ScatterSceneryKind("tree-forrest", item.weight);
    if (SameName(item.item, "tree-jungle")) ScatterSceneryKind("tree-jungle", item.weight);
  }
}

void PlaceVehicleWrecks(int32_t) {}
void PlaceFences(int32_t) {}
void PlaceRocks(int32_t) {}

// The order matters: scenery keeps its distance from capture points already in the table, and
// trees find the cell slots that houses have taken.
void PlaceBattleWorldObjects(int32_t province) {
  PlaceCapturePointObjects();
  PlaceHouses(province);
  PlaceVehicleWrecks(province);
  PlaceFences(province);
  PlaceTrees(province);
  PlaceRocks(province);
  const FieldServices& s = Services();
  if (IsNetworkHost() && s.sendObjectsDone) s.sendObjectsDone();
}

// Everything is checked before anything changes, so false means the battlefield is untouched.
// Model and module slot must be in range, the number a battle object's and all the floats finite.
bool ApplyObjectControl(const ObjectControl& c) {
  if (c.model < 0 || c.model >= data::kModelCount || !IsBattleObjectNumber(c.object)) return false;
  if (c.moduleSlot < 1 || c.moduleSlot > kBattleModules) return false;
  for (float v : {c.x, c.y, c.z, c.angleX, c.angleY, c.angleZ, c.scaleX, c.scaleY, c.scaleZ})
    if (!std::isfinite(v)) return false;
  const data::ModelRecord& row = data::ModelTable[c.model];
  CreateMaster(c.model);
  // One scale serves all three axes, taken from scaleX; SendObject fills the three alike.
  CreateFieldObject(c.object, c.model, c.moduleSlot, c.x, c.y, c.z, c.angleX, c.angleY, c.angleZ, c.scaleX, row.typ);
  // The number was not handed out by FindFreeBattleObjectNumber here, so a building is recognised
  // by its range and listed now.
  if (c.object >= ObjectNumberRanges[data::kRangeScenery] && c.object < ObjectNumberRanges[data::kRangeFree])
    NoteBuilding(c.object);
  UpdateCollision(c.object);
  RegisterCellObject(c.x, c.z, c.object, 0, 0, c.model);
  return true;
}

}  // namespace game::battle3d
