#include <algorithm>
#include <cmath>

#include "engine/commands/collision.h"
#include "engine/commands/object3d.h"
#include "game/battle3d/combatants/combatant_internal.h"

namespace game::battle3d::combatants {

using namespace detail;
namespace d = game::data;

int32_t NearBuildingModel = -1;
int32_t HitObjectModel = -1;
Position3 SlideResult;

namespace {

void CellOf(float x, float z, int32_t& cx, int32_t& cz) {
  if (Hooks().worldToCell) {
    Hooks().worldToCell(x, z, cx, cz);
    return;
  }
  const AreaBounds a = Area();
  cx = static_cast<int32_t>(std::floor((x - a.xMin) / 2.0f));
  cz = static_cast<int32_t>(std::floor((z - a.zMin) / 2.0f));
}

bool IsBuildingObject(int32_t object) {
  return object >= d::ObjectNumberRanges[d::kRangeScenery] && object < d::ObjectNumberRanges[d::kRangeFree];
}

// The combatants' bounding spheres as their collision records held them. The
// copy stands while the rows' objects are the same and the collision
// library's watch count has not moved (the rows' records are watched: any
// move, set-up, enabling or removal of one advances it). The spheres are also
// kept in order of x, so that a probe looks only at those within reach.
struct CombatantSpheres {
  bool on = true;
  bool built = false;
  bool held = false;  // the rows' objects are taken as checked
  uint64_t watchCount = 0;
  int32_t last = -1;
  int32_t object[kCombatantRows] = {};
  float x[kCombatantRows] = {}, y[kCombatantRows] = {}, z[kCombatantRows] = {};
  float radius[kCombatantRows] = {};  // below 0: no record or shape, touches nothing
  int32_t sorted = 0;                // rows with a sphere, in byX
  int32_t byX[kCombatantRows] = {};  // their rows, by rising x
  float sortedX[kCombatantRows] = {};
  float largest = 0.0f;  // the largest radius of those in order
  int32_t anywhere = 0;  // rows whose sphere is not finite: every probe looks at them
  int32_t anywhereRows[kCombatantRows] = {};
};

CombatantSpheres& Spheres() {
  static CombatantSpheres spheres;
  return spheres;
}

int32_t RowsInUse() { return std::min(LastCombatantIndex, kCombatantRows - 1); }

void BuildSpheres(CombatantSpheres& s) {
  s.last = RowsInUse();
  s.sorted = 0;
  s.anywhere = 0;
  s.largest = 0.0f;
  for (int32_t i = 0; i <= s.last; ++i) {
    const int32_t other = CombatantTable[i].object;
    s.object[i] = other;
    s.radius[i] = -1.0f;
    if (other <= 0) continue;
    QC_WatchObject(other);
    float r = 0.0f;
    if (!QC_ObjectBoundingSphere(other, &s.x[i], &s.y[i], &s.z[i], &r)) continue;
    // A sphere that is not a number reaches everything: it stays out of the
    // order and is looked at by every probe, as the contact test would.
    if (!std::isfinite(s.x[i]) || !std::isfinite(r)) {
      s.radius[i] = 0.0f;
      s.anywhereRows[s.anywhere++] = i;
      continue;
    }
    s.radius[i] = r;
    s.largest = std::max(s.largest, r);
    s.byX[s.sorted++] = i;
  }
  std::sort(s.byX, s.byX + s.sorted, [&s](int32_t a, int32_t b) { return s.x[a] < s.x[b] || (s.x[a] == s.x[b] && a < b); });
  for (int32_t k = 0; k < s.sorted; ++k) s.sortedX[k] = s.x[s.byX[k]];
  // Read after watching: a record made or changed while building moves it again.
  s.watchCount = QC_WatchCount();
  s.built = true;
}

// After the update of `object`'s own record moved the watch count from
// `before`: when the copy was current at `before`, that record is the only
// one that changed, and only its rows need reading again.
void FollowOwnUpdate(int32_t object, uint64_t before) {
  CombatantSpheres& s = Spheres();
  if (!s.built || s.watchCount != before) return;
  bool inOrder = false;
  for (int32_t i = 0; i <= s.last; ++i) {
    if (s.object[i] != object) continue;
    if (s.radius[i] < 0.0f) return;  // a row kept out of the order: build anew
    for (int32_t k = 0; k < s.anywhere; ++k)
      if (s.anywhereRows[k] == i) return;
    float r = 0.0f;
    if (!QC_ObjectBoundingSphere(object, &s.x[i], &s.y[i], &s.z[i], &r) || !std::isfinite(s.x[i]) ||
        !std::isfinite(r)) {
      s.built = false;
      return;
    }
    s.radius[i] = r;
    s.largest = std::max(s.largest, r);
    inOrder = true;
  }
  if (!inOrder) return;
  // The moved row's place in the order: an insertion pass over a nearly sorted list.
  auto earlier = [&s](int32_t a, int32_t b) { return s.x[a] < s.x[b] || (s.x[a] == s.x[b] && a < b); };
  for (int32_t k = 1; k < s.sorted; ++k)
    for (int32_t j = k; j > 0 && earlier(s.byX[j], s.byX[j - 1]); --j) std::swap(s.byX[j], s.byX[j - 1]);
  for (int32_t k = 0; k < s.sorted; ++k) s.sortedX[k] = s.x[s.byX[k]];
  s.watchCount = QC_WatchCount();
}

bool SpheresCurrent(const CombatantSpheres& s) {
  if (!s.built || s.watchCount != QC_WatchCount() || s.last != RowsInUse()) return false;
  if (s.held) return true;
  for (int32_t i = 0; i <= s.last; ++i)
    if (s.object[i] != CombatantTable[i].object) return false;
  return true;
}

// Whether the two spheres may touch: the contact test's own first check,
// widened a little so that rounding never drops a pair it would keep.
bool MayTouch(float ax, float ay, float az, float ar, float bx, float by, float bz, float br) {
  const float dx = ax - bx, dy = ay - by, dz = az - bz;
  const float reach = ar + br;
  return !(dx * dx + dy * dy + dz * dz > reach * reach * 1.001f + 0.001f);
}

// The first combatant (in row order) whose record the object's touches, the
// walk of CheckCombatantCollision without its near test.
int32_t FirstTouchedCombatant(int32_t object) {
  CombatantSpheres& s = Spheres();
  if (!SpheresCurrent(s)) BuildSpheres(s);
  float ax = 0.0f, ay = 0.0f, az = 0.0f, ar = 0.0f;
  // Without a shape the object touches nothing.
  if (!QC_ObjectBoundingSphere(object, &ax, &ay, &az, &ar)) return 0;
  int32_t rows[kCombatantRows];
  int32_t count = 0;
  const float reach = ar + s.largest;
  if (std::isfinite(ax) && std::isfinite(reach)) {
    // Beyond this distance in x no sphere of the copy can be within MayTouch's reach.
    const float margin = reach * 1.001f + 0.05f;
    const float* first = std::lower_bound(s.sortedX, s.sortedX + s.sorted, ax - margin);
    for (const float* p = first; p != s.sortedX + s.sorted && *p <= ax + margin; ++p) {
      const int32_t i = s.byX[p - s.sortedX];
      if (MayTouch(ax, ay, az, ar, s.x[i], s.y[i], s.z[i], s.radius[i])) rows[count++] = i;
    }
    // Spheres kept out of the order.
    for (int32_t k = 0; k < s.anywhere; ++k) rows[count++] = s.anywhereRows[k];
    std::sort(rows, rows + count);
  } else {
    for (int32_t i = 0; i <= s.last; ++i)
      if (s.radius[i] >= 0.0f) rows[count++] = i;
  }
  for (int32_t k = 0; k < count; ++k) {
    const int32_t other = s.object[rows[k]];
    if (other == object || !ObjectExist(other) || !QC_ObjectEnabled(other)) continue;
    if (QC_ObjectCollision(object, other)) return other;
  }
  return 0;
}

}  // namespace

// The kept copy checks itself on each use: switching needs no rebuild.
void SetCombatantBroadPhase(bool on) { Spheres().on = on; }

void HoldCombatantRows(bool hold) {
  CombatantSpheres& s = Spheres();
  s.held = false;
  if (!hold) return;
  if (!SpheresCurrent(s)) BuildSpheres(s);
  s.held = true;
}

int32_t CheckCombatantCollision(int32_t object, uint8_t nearTest, int32_t unitType) {
  NearBuildingModel = -1;
  HitObjectModel = -1;
  if (object < 1 || !ObjectExist(object) || !QC_ObjectEnabled(object)) return 0;
  const uint64_t before = QC_WatchCount();
  QC_UpdateObject(object);
  if (QC_WatchCount() != before) FollowOwnUpdate(object, before);
  float size = 0.0f;
  if (nearTest) size = ObjectSize(object);
  if (!nearTest && Spheres().on) {
    if (const int32_t other = FirstTouchedCombatant(object)) return other;
  } else {
    for (int32_t i = 0; i <= LastCombatantIndex && i < kCombatantRows; ++i) {
      const int32_t other = CombatantTable[i].object;
      if (other <= 0 || other == object || !ObjectExist(other) || !QC_ObjectEnabled(other)) continue;
      if (QC_ObjectCollision(object, other)) return other;
      if (nearTest && PlaneDistance(object, other) < ObjectSize(other) + 3.0f * size) return other;
    }
  }
  if (!Hooks().gridCell) return 0;
  int32_t cx = 0, cz = 0;
  CellOf(ObjectPositionX(object), ObjectPositionZ(object), cx, cz);
  if (Hooks().blockOccupied && !Hooks().blockOccupied(cx, cz)) return 0;
  int32_t result = 0;
  // An object standing in several cells of the block is tested once: the
  // contact test depends only on the two records, which the walk leaves as
  // they are. What the walk does for each slot (clearing, noting, costs)
  // is done for every slot all the same.
  int32_t tested[9 * 4];
  uint8_t touched[9 * 4];
  int32_t testedCount = 0;
  auto touches = [&](int32_t other) {
    for (int32_t k = 0; k < testedCount; ++k)
      if (tested[k] == other) return touched[k] != 0;
    const bool hit = QC_ObjectCollision(object, other) != 0;
    if (testedCount < 9 * 4) {
      tested[testedCount] = other;
      touched[testedCount++] = hit ? 1 : 0;
    }
    return hit;
  };
  for (int32_t gx = cx - 1; gx <= cx + 1; ++gx) {
    for (int32_t gz = cz - 1; gz <= cz + 1; ++gz) {
      if (gx < 0 || gx >= kGridCellsX || gz < 0 || gz >= kGridCellsZ) continue;
      GridCell* cell = Hooks().occupiedGridCell ? Hooks().occupiedGridCell(gx, gz) : Hooks().gridCell(gx, gz);
      if (!cell) continue;
      for (GridSlot& slot : cell->ground) {
        if (slot.object <= 0) continue;
        if (!ObjectExist(slot.object) || !QC_ObjectEnabled(slot.object)) {
          slot.object = 0;
          slot.model = -1;
          continue;
        }
        if (IsBuildingObject(slot.object)) NearBuildingModel = slot.model;
        if (touches(slot.object)) {
          result = slot.object;
          HitObjectModel = slot.model;
          if (ValidType(unitType)) {
            int32_t w = 2;
            if (ClassOfType(unitType) >= 10) w = ValidModel(slot.model) ? std::min(d::ModelTable[slot.model].obstacle, 2) : 2;
            if (cell->cost < w) {
              cell->cost = w;
              slot.flag = 0;
            }
          }
          if (NearBuildingModel != HitObjectModel) return result;
        }
        if (nearTest && PlaneDistance(object, slot.object) < ObjectSize(slot.object) + 2.0f * size) return slot.object;
      }
    }
  }
  return result;
}

int32_t FindCollidingCombatant(int32_t object, uint8_t nearTest) { return CheckCombatantCollision(object, nearTest, -1); }

int32_t SlideCombatant(int32_t hit, int32_t mover, float x0, float y0, float z0, float step, int32_t climb) {
  SlideResult = Position3{x0, y0, z0};
  if (!ObjectExist(mover)) return -1;
  const float r = 0.5f * ObjectSizeXEx(mover, 1);
  float h = 0.33f * ObjectSizeYEx(mover, 1) + r;
  if (climb > 0) h += step;
  const float k = climb > 0 ? 2.0f : 1.5f;
  const float x = ObjectPositionX(mover), y = ObjectPositionY(mover), z = ObjectPositionZ(mover);
  if (!(r > 0.0f)) return -1;
  int32_t res = NearBuildingModel >= 0 ? QC_SphereSlideGroup(NearBuildingModel, x0, y0, z0, x, y + h, z, r, mover)
                                       : QC_SphereSlide(hit, x0, y0, z0, x, y + h, z, r, mover);
  if (res == 0) {
    SlideResult = Position3{x, y + h - r, z};
    return 0;
  }
  Position3 p{QC_GetSlideX(0), QC_GetSlideY(0) - r, QC_GetSlideZ(0)};
  const float dx = p.x - x0, dy = p.y - y0, dz = p.z - z0;
  if (std::fabs(p.y - (y + h)) > h || std::sqrt(dx * dx + dy * dy + dz * dz) > k * step) {
    res = QC_SphereSlide(hit, x0, y0, z0, x, y - 2.0f * h, z, r, mover);
    if (res == 0) res = QC_SphereSlide(hit, x0, y0, z0, x, y + 2.0f * h, z, r, mover);
    if (res == 0) {
      SlideResult = Position3{x0, y0, z0};
      return -1;
    }
    p = Position3{QC_GetSlideX(0), QC_GetSlideY(0) - r, QC_GetSlideZ(0)};
  }
  SlideResult = p;
  return res;
}

float GetGroundHeightBelowObject(int32_t object, int32_t other) {
  const float base = Hooks().groundBaseHeight ? Hooks().groundBaseHeight() : 0.0f;
  if (object < 1 || !ObjectExist(object)) return base - 1000.0f;
  const float x = ObjectPositionX(object), y = ObjectPositionY(object), z = ObjectPositionZ(object);
  if (QC_RayCast(other, x, y, z, x, base, z, object)) return QC_GetCollisionY(0);
  if (QC_RayCast(other, x, y, z, x, y + 10.0f, z, object)) return QC_GetCollisionY(0);
  return base - 1000.0f;
}

}  // namespace game::battle3d::combatants
