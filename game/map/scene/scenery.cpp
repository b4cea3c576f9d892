/*
 * Makes copies of hidden master models and sets them into the world. CreateSceneObject is the
 * shared core: province scenery, bridges, guns and combi-units go through it, and in the battle it
 * passes copies other than a "part" on to PlaceObjectOnBattleGround. A province placement picks a
 * ModelTable row, has its master loaded if needed, finds a free slot and a free object number,
 * creates the copy, then positions and shows it. ProvinceObjectTable and ObjectNumberRanges are
 * the shared state, while SceneObjectHooks answers questions about ground, collisions and sizes.
 */
#include "game/map/scene/scenery.h"

#include <algorithm>
#include <cstring>

#include "engine/commands/collision.h"
#include "engine/commands/core.h"
#include "engine/commands/draw2d.h"
#include "engine/commands/image.h"
#include "engine/commands/object3d.h"
#include "engine/commands/world.h"
#include "engine/object3d/library.h"
#include "engine/world/world.h"
#include "game/data/calendar.h"
#include "game/data/globals.h"
#include "game/data/map_scene.h"
#include "game/data/tables.h"
#include "game/map/scene/badges.h"
#include "game/map/scene/object_hooks.h"
#include "game/map/scene/unit_objects.h"

namespace game::map {
namespace {

namespace gd = game::data;

constexpr int32_t kSceneryBattleState = 3;
// Bound on the random moves of an object looking for a free place.
constexpr int kSceneryPlaceTries = 64;
// New draws of a scenery object whose place is wet or taken.
constexpr int kSceneryRedraws = 50;

// A null kind matches no name, so in CreateSceneObject it takes the paths of an ordinary object.
bool SceneryIs(const char* kind, const char* name) { return kind && std::strcmp(kind, name) == 0; }

bool SceneryModelRow(int32_t row) { return row >= 0 && row < gd::kModelCount; }

// The first slot of the province whose object and second object are 0 or less; -1 none.
int32_t FreeObjectSlot(int32_t province) {
  // The caller must have checked the province number. A slot stays free until an object number is
  // written to it, so two calls without a write in between give the same slot.
  const gd::ProvinceObjectRecord& r = gd::ProvinceObjectTable[province];
  for (int32_t i = 0; i < gd::kProvinceObjectSlots; ++i)
    if (r.object[i] <= 0 && r.second[i] <= 0) return i;
  return -1;
}

// About the object's scaled radius: half its largest extent.
float ObjectRadius(int32_t object) {
  ObjectSceneHooks& h = SceneObjectHooks();
  return std::max({h.objectSize(object, 0, true), h.objectSize(object, 1, true), h.objectSize(object, 2, true)}) /
         2.0f;
}

}  // namespace

void CreateSceneObject(int32_t row, int32_t object, int32_t master, int32_t slot, float x, float y, float z, float,
                       float, float, float angleX, float angleY, int32_t red, int32_t green, int32_t blue, int32_t,
                       int32_t, float scaleX, float scaleY, float scaleZ, const char* kind) {
  // Both tests come before the deletion: a missing master leaves the object already under this
  // number alone, and with object equal to master the deletion would destroy the source of the
  // copy.
  if (object == master || ObjectExist(master) != 1) return;
  if (ObjectExist(object) == 1) DeleteObject(object);
  const bool battle = gd::GameState == kSceneryBattleState;
  if (battle || SceneryIs(kind, "combi-unit") || SceneryIs(kind, "bridge")) {
    CloneObject(object, master);
  } else {
    InstanceObject(object, master);
  }
  if (ObjectExist(object) != 1) return;
  // Scales of 100, 50, 33 are applied, while a -1 on one axis leaves the whole object unscaled. In
  // the battle the scale arguments are ignored.
  if (!battle && scaleX != -1.0f && scaleY != -1.0f && scaleZ != -1.0f &&
      !(scaleX == 100.0f && scaleY == 100.0f && scaleZ == 100.0f))
    ScaleObject(object, scaleX, scaleY, scaleZ);
  if (angleX != 0.0f && angleX != -1.0f) XRotateObject(object, angleX);
  if (angleY >= 1.0f && angleY <= 360.0f) YRotateObject(object, angleY);
  // Folding the turn into the pivot makes it the object's new zero, so an angle set later counts
  // from there.
  FixObjectPivot(object);
  // Callers that want no tint pass 0 or -1 for the three colours.
  if (red > 0 || green > 0 || blue > 0) ColorObject(object, RGB(red, green, blue));
  SetObjectSpecular(object, 0);
  SetObjectFog(object, 0);
  if (TotalObjectFrames(master) > 0) {
    if (battle) {
      // This half turn is fixed into the pivot too, so it survives when angles are set later.
      YRotateObject(object, 180.0f);
      FixObjectPivot(object);
      SetObjectSpeed(object, 76);
    } else {
      SetObjectSpeed(object, 113);
    }
  }
  // On the map the slot and x, y, z have gone unused up to here; they matter in the battle part
  // below.
  if (!battle) return;

  if (SceneryIs(kind, "unit") || SceneryIs(kind, "combi-unit")) {
    QC_SetupObject(object, 0, 2);
  } else if (SceneryIs(kind, "house") || SceneryIs(kind, "HQ")) {
    QC_SetupComplexObject(object, row, 2);
  } else if (SceneryIs(kind, "part")) {
    // A row outside the table gives main object 0 instead of a read past the end of ModelTable.
    QC_SetupObject(object, SceneryModelRow(row) ? gd::ModelTable[row].mainObj : 0, 2);
  } else {
    QC_SetupObject(object, 0, 0);
  }
  QC_EnableObject(object);
  if (SceneryIs(kind, "part")) {
    PositionObject(object, x, y, z);
  } else {
    PlaceObjectOnBattleGround(object, slot, x, y, z);
  }
  ShowObject(object);
}

// Works by trial: put the object down, ask what it touches, draw a new place near the last one,
// and repeat. When the tries run out the object stays at its last place even if it still touches
// something.
void PlaceObjectOnBattleGround(int32_t object, int32_t slot, float x, float y, float z) {
  ObjectSceneHooks& hooks = SceneObjectHooks();
  const int32_t sceneryFirst = gd::ObjectNumberRanges[gd::kRangeScenery];
  const int32_t freeFirst = gd::ObjectNumberRanges[gd::kRangeFree];
  const float startX = x, startZ = z;
  int32_t hit = 0;
  float ground = 0.0f;
  for (int tries = 0;; ++tries) {
    // On the first pass hit is 0 and the plain ground height is used. After touching an object in
    // the scenery number range, the next height is asked for in relation to that object.
    ground = hit >= sceneryFirst && hit < freeFirst ? hooks.groundHeightBelowObject(object, hit, slot, x, z)
                                                    : hooks.groundHeight(slot, x, z);
    // With ground at 10, a y of 40 is kept because it lies above 35, while a y of 30 is dropped
    // and the object stands at 10.
    if (y > ground + 25.0f) ground = y;
    PositionObject(object, x, ground, z);
    hit = hooks.findCollidingCombatant(object, 1);
    if (hit <= 0 || ObjectExist(hit) != 1 || tries >= kSceneryPlaceTries) break;
    // The step grows with the size of what was hit, so that a large object can be left in few
    // moves: a radius of 10 gives (10 + 1) * 4 + 1 = 45. Numbers from the scenery range up use a
    // short step of 6.
    const int32_t step = hit >= sceneryFirst ? 6 : static_cast<int32_t>((ObjectRadius(hit) + 1.0f) * 4.0f + 1.0f);
    // Gives around plus 1 to step, less half the step: a step of 6 moves a coordinate by -2 to +3.
    auto draw = [step](float around) {
      return around + static_cast<float>(RandomInteger(32767) % step + 1) - static_cast<float>(step) / 2.0f;
    };
    float nx = draw(x), nz = draw(z);
    // The walk drifts from place to place, so a draw that leaves the battle area is replaced by
    // one around the starting point. The replacement is not tested against the area again.
    if (!hooks.isInsideBattleArea(nx, nz, 5.0f)) {
      nx = draw(startX);
      nz = draw(startZ);
    }
    x = nx;
    z = nz;
  }
  // x and z are copies of the caller's values, so the final place is handed back here; the next
  // placement overwrites it.
  gd::SharedScratch.position[0] = x;
  gd::SharedScratch.position[1] = ground;
  gd::SharedScratch.position[2] = z;
}

void PlaceProvinceScenery(int32_t province) {
  if (province < 0 || province >= gd::kProvinceCount) return;
  const gd::ProvinceRecord& p = gd::ProvinceTable[province];
  float x = 0.0f, z = 0.0f;
  // Both coordinates must be above 0 for the stored position to count; otherwise the province's
  // marker object gives the centre.
  if (p.AttackerPosX > 0 && p.AttackerPosZ > 0) {
    x = p.AttackerPosX;
    z = p.AttackerPosZ;
  } else if (p.markerObject > 0 && ObjectExist(p.markerObject) == 1) {
    x = ObjectPositionX(p.markerObject);
    z = ObjectPositionZ(p.markerObject);
  }
  switch (p.terrain) {
    case 2: PlaceSceneryObjects(province, x, 0.0f, z, "tree-forrest", 4); break;
    case 4:
    case 8: PlaceSceneryObjects(province, x, 0.0f, z, "animal-dromedar", 4); break;
    case 5: PlaceSceneryObjects(province, x, 0.0f, z, "tree-jungle", 4); break;
    case 7: PlaceSceneryObjects(province, x, 0.0f, z, "house", 3); break;
    default: break;
  }
}

// The slot is written last, once an object has found its place, so a pass that fails leaves the
// province table unchanged.
void PlaceSceneryObjects(int32_t province, float x, float, float z, const char* kind, int32_t count) {
  if (province < 0 || province >= gd::kProvinceCount || !kind) return;
  ObjectSceneHooks& hooks = SceneObjectHooks();
  const PlateSize plate = ScaleForKind("Infantry", 10, province, 0, 0, 0);
  // A plate 10 wide gives 10 * 1.4 * 4 / 2 = 28, so objects are scattered from 14 below x to about
  // 14 above it.
  const int32_t spreadX = static_cast<int32_t>(plate.x * 1.4f * 4.0f / 2.0f);
  const int32_t spreadZ = static_cast<int32_t>(plate.z * 1.4f * 4.0f / 2.0f);
  const int32_t row = PickModelByName(kind, 1);
  if (row < 0) return;
  gd::ModelRecord& m = gd::ModelTable[row];
  // The master must exist before it can be copied; CreateSceneObject does nothing without one.
  if (m.loaded != 1) CreateUnitModel(row);
  const int32_t terrain = gd::ObjectNumberRanges[gd::kRangeTerrain];
  // Houses and dromedaries keep the model's scale. Other kinds draw each axis separately, so
  // copies differ in proportion too: a draw of 20 with a model scale of 200 gives 110 * 200 / 100
  // = 220.
  const bool fixedScale = SceneryIs(kind, "house") || SceneryIs(kind, "animal-dromedar");
  for (int32_t i = 0; i < count; ++i) {
    // Scenery takes only free slots: convoys, bridges and guns keep theirs.
    const int32_t slot = FreeObjectSlot(province);
    // A full province ends the whole run, since later passes would find no slot either.
    if (slot < 0) return;
    const int32_t n = NextFreeRangeObject();
    auto drawPlace = [&](float& px, float& py, float& pz, int32_t& area) {
      px = static_cast<float>(RandomInteger(spreadX)) + x - static_cast<float>(spreadX / 2);
      pz = static_cast<float>(RandomInteger(spreadZ)) + z - static_cast<float>(spreadZ / 2);
      area = hooks.findMapArea(px, pz);
      py = hooks.terrainGroundHeight(terrain, px, pz);
    };
    float px, py, pz;
    int32_t area;
    drawPlace(px, py, pz, area);
    const int32_t turn = RandomInteger(360);
    float scale[3];
    for (float& s : scale)
      s = fixedScale ? m.scale : static_cast<float>(RandomInteger(50) + 90) * m.scale / 100.0f;
    int32_t red = 0, green = 0, blue = 0;
    // Three diffuse values above 255, which lie outside the range of a colour part, mark a model
    // whose copies get random tints. Otherwise the zeros mean no tint.
    if (m.diffuse1 > 255 && m.diffuse2 > 255 && m.diffuse3 > 255) {
      red = RandomInteger(255);
      green = RandomInteger(255);
      blue = RandomInteger(255);
    }
    // The kind passed is "tree" whatever was asked for; it matches none of the special names, so
    // on the map the copy is a shared instance.
    CreateSceneObject(row, n, m.object, area, px, py, pz, 0.0f, static_cast<float>(turn), 0.0f, 0.0f, 0.0f, red,
                      green, blue, 0, 0, scale[0], scale[1], scale[2], "tree");
    // The other passes would copy the same master, so a failed copy ends the run.
    if (ObjectExist(n) != 1) return;
    // The turn given to CreateSceneObject lands in a parameter it ignores, so the turning is done
    // here. Houses are left out and keep the model's own facing.
    if (!SceneryIs(kind, "house")) SetObjectAngleY(n, static_cast<float>(turn));
    ShowObject(n);
    if (m.transparency == 1) {
      SetImageColorKey(0, 0, 0);
      SetObjectTransparency(n, 1);
    }
    bool taken = false;
    // The object has to be moved first, because the collision hook tests it where it stands. Pass
    // 0 tests the first place, so up to 51 places are tried; ground exactly at the water level is
    // accepted.
    for (int draw = 0;; ++draw) {
      PositionObject(n, px, py, pz);
      if (hooks.findCollidingCombatant(n, 0) <= 0 && py >= gd::WaterLevel) {
        taken = true;
        break;
      }
      if (draw >= kSceneryRedraws) break;
      drawPlace(px, py, pz, area);
    }
    // The failed pass still counts, so the province may end up with fewer than count objects. The
    // slot and number become free for the next pass.
    if (!taken) {
      DeleteObject(n);
      continue;
    }
    gd::ProvinceObjectTable[province].object[slot] = n;
    gd::ProvinceObjectTable[province].second[slot] = 0;
    gd::ProvinceObjectTable[province].kind[slot] = gd::kObjectScenery;
  }
}

void PlaceBridgeOrCoastalGun(int32_t province, float x, float, float z, float angle, float, const char* kind) {
  if (province < 0 || province >= gd::kProvinceCount || !kind) return;
  int32_t row = -1;
  // Same choice as PickModelByName with withObject 1: the first row of that typ that has a master
  // object.
  for (int32_t r = 0; r < gd::kModelCount; ++r) {
    if (gd::ModelTable[r].object > 0 && SceneryIs(kind, gd::ModelTable[r].typ)) {
      row = r;
      break;
    }
  }
  if (row < 0) return;
  const int32_t slot = FreeObjectSlot(province);
  if (slot < 0) return;
  const int32_t n = NextFreeRangeObject();
  const bool bridge = SceneryIs(kind, "bridge");
  gd::ProvinceObjectTable[province].object[slot] = n;
  gd::ProvinceObjectTable[province].second[slot] = 0;
  // Any kind other than "bridge" is recorded as a coastal gun.
  gd::ProvinceObjectTable[province].kind[slot] = bridge ? gd::kObjectBridge : gd::kObjectCoastalGun;
  gd::ModelRecord& m = gd::ModelTable[row];
  if (m.loaded != 1) CreateUnitModel(row);
  ObjectSceneHooks& hooks = SceneObjectHooks();
  const int32_t area = hooks.findMapArea(x, z);
  // Over water the ground lies below the surface, so the larger height wins: ground at -12 and
  // water at 0 put the bridge at 0.
  const float height = std::max(hooks.terrainGroundHeight(hooks.areaTerrain(area), x, z), gd::WaterLevel);
  float sx = m.scale, sy = m.scale, sz = m.scale;
  // A bridge keeps its full length but gets half the height and about a third of the depth: a
  // scale of 100 becomes 100, 50, 33.
  if (bridge) {
    sy = sy * 0.5f;
    sz = sz * 0.33f;
  }
  CreateSceneObject(row, n, m.object, area, x, height, z, 0.0f, angle, 0.0f, 0.0f, 0.0f, -1, -1, -1, 0, 0, sx, sy,
                    sz, kind);
  if (ObjectExist(n) != 1) return;
  PositionObject(n, x, height, z);
  // As for scenery, the angle passed to CreateSceneObject is ignored there, so this call turns the
  // object.
  SetObjectAngleY(n, angle);
  ShowObject(n);
}

int32_t MakeCubeMarker(int32_t object, int32_t image, float size, float x, float y, float z) {
  if (ObjectExist(object) == 1) DeleteObject(object);
  MakeObjectCube(object, size / 2.0f);
  TextureObject(object, image);
  PositionObject(object, x, y, z);
  return SceneObjectHooks().objectVisible(object) ? 1 : 0;
}

void MakeHiddenMarkerSphere(int32_t object, int32_t image, int32_t) {
  if (ObjectExist(object) == 1) DeleteObject(object);
  MakeObjectSphere(object, 75.0f);
  TextureObject(object, image);
  HideObject(object);
  SetObjectFog(object, 0);
}

// The match is exact, including case, and the lowest row wins when several share a typ. Any
// withObject other than 1 also accepts rows without a master object.
int32_t PickModelByName(const char* kind, int32_t withObject) {
  if (!kind) return -1;
  for (int32_t r = 0; r < gd::kModelCount; ++r) {
    if (std::strcmp(gd::ModelTable[r].typ, kind) != 0) continue;
    if (withObject == 1 && gd::ModelTable[r].object <= 0) continue;
    return r;
  }
  return -1;
}

// The number is found, not reserved: until an object is made under it, a second call returns the
// same one. With a range start of 5000 and objects 5000 and 5001 in use, the result is 5002. The
// lower bound of 1 keeps out 0, which the province table treats as no object.
int32_t NextFreeRangeObject() {
  int32_t n = std::max(gd::ObjectNumberRanges[gd::kRangeFree], 1);
  while (ObjectExist(n) == 1) ++n;
  if (gd::ObjectNumberRanges[gd::kRangeCounter] < n) gd::ObjectNumberRanges[gd::kRangeCounter] = n;
  return n;
}

void PlaceBorderMarker(int32_t object, int32_t terrain, float x, float z) {
  // LoadSharedImages fills this same image number, so the load below runs when that has not
  // happened or has failed.
  constexpr int32_t kBorderImage = 15;
  // Under the game's working folder, never the file-system root.
  if (ImageExists(kBorderImage) != 1) LoadImage("media\\images\\BorderMarkerTexture.bmp", kBorderImage);
  if (ObjectExist(object) == 1) DeleteObject(object);
  MakeObjectCube(object, 10.0f);
  TextureObject(object, kBorderImage);
  // Half the edge of 10 is added so that the cube's underside rests on the ground.
  PositionObject(object, x, SceneObjectHooks().terrainGroundHeight(terrain, x, z) + 5.0f, z);
}

void MakeHiddenMarkerCube(int32_t object, int32_t image) {
  if (ObjectExist(object) == 1) DeleteObject(object);
  MakeObjectCube(object, 10.0f);
  TextureObject(object, image);
  PositionObject(object, -10000.0f, -10000.0f, -10000.0f);
  HideObject(object);
  SetObjectFog(object, 0);
}

void LayBorderStrip(int32_t, int32_t, int32_t) {}

void MakeCombiUnitObject(int32_t object, int32_t unitType, int32_t other) {
  if (unitType < 0 || unitType >= gd::kUnitTypeCount || ObjectExist(other) != 1) return;
  const gd::UnitTypeRecord& type = gd::UnitTypeTable[unitType];
  if (!SceneryModelRow(type.model)) return;
  CreateUnitModel(type.model);
  const gd::ModelRecord& m = gd::ModelTable[type.model];
  // A combined master for the unit type is preferred; without one the model's own master is
  // copied.
  const int32_t master = CombinedMaster(unitType) > 0 ? CombinedMaster(unitType) : m.object;
  CreateSceneObject(type.model, object, master, 0, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, -1.0f, -1.0f, -1, -1, -1, 0,
                    0, -1.0f, -1.0f, -1.0f, "combi-unit");
  if (ObjectExist(object) != 1) return;
  // Overrides whatever place CreateSceneObject gave the copy in the battle.
  PositionObject(object, ObjectPositionX(other), ObjectPositionY(other), ObjectPositionZ(other));
  RotateObject(object, ObjectAngleX(other), ObjectAngleY(other), ObjectAngleZ(other));
  ShowObject(object);
  HideObject(other);
}

void SwapObjectInPlace(int32_t shown, int32_t other) {
  // Equal numbers must be refused, or the object just shown would be deleted at the end.
  if (ObjectExist(shown) != 1 || ObjectExist(other) != 1 || shown == other) return;
  PositionObject(shown, ObjectPositionX(other), ObjectPositionY(other), ObjectPositionZ(other));
  RotateObject(shown, ObjectAngleX(other), ObjectAngleY(other), ObjectAngleZ(other));
  ShowObject(shown);
  DeleteObject(other);
}

// The box is built in world coordinates around the object's position: an object at x 100 and 20
// wide spans 90 to 110. It is made from the position at the time of the call and does not follow
// later moves.
void AddStaticBoxForObject(int32_t object) {
  if (ObjectExist(object) != 1) return;
  ObjectSceneHooks& h = SceneObjectHooks();
  const float hx = h.objectSize(object, 0, true) / 2.0f, hy = h.objectSize(object, 1, true) / 2.0f,
              hz = h.objectSize(object, 2, true) / 2.0f;
  const float x = ObjectPositionX(object), y = ObjectPositionY(object), z = ObjectPositionZ(object);
  AddStaticCollisionBox(x - hx, y - hy, z - hz, x + hx, y + hy, z + hz);
}

// Unlike the static box, this one uses unscaled sizes and is centred on the object's own origin,
// because it is attached to the object's record.
void MakeOwnCollisionBox(int32_t object) {
  engine::object3d::ObjectRecord* record = object > 0 && ObjectExist(object) == 1 ? engine::object3d::ObjectInSlot(object) : nullptr;
  if (!record) return;
  ObjectSceneHooks& h = SceneObjectHooks();
  const float hx = h.objectSize(object, 0, false) / 2.0f, hy = h.objectSize(object, 1, false) / 2.0f,
              hz = h.objectSize(object, 2, false) / 2.0f;
  engine::world::SetObjectCollisionBox(record, -hx, -hy, -hz, hx, hy, hz, 0);
}

float ProbeObjectHeight(int32_t object, float x, float minimum, float z) {
  float top = minimum;
  // The distance runs down from y 100, so a hit at 30 means a top at 70. A distance of 0 counts as
  // no hit and leaves the minimum, and surfaces above 100 are out of the ray's reach.
  const float distance = SceneObjectHooks().intersectObject(object, x, 100.0f, z, x, -100.0f, z);
  if (distance > 0.0f) top = std::max(top, 100.0f - distance);
  return std::max(top, gd::WaterLevel);
}

}  // namespace game::map
