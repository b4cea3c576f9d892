// Plane and space distances, bearings, the placing of a sprite around a
// centre, map cells and areas, and the object of the player's main city.
// Results of more than one value go to SharedScratch.position.
#include <cmath>
#include <cstdint>

#include "engine/commands/core.h"
#include "engine/commands/object3d.h"
#include "engine/commands/sprite.h"
#include "engine/commands/vectors.h"
#include "game/data/calendar.h"
#include "game/data/running_game.h"
#include "game/data/tables.h"
#include "game/map/scene/scene.h"

namespace game::map {

namespace gd = game::data;

// Both x values come before both z values. The negated test also turns a NaN sum into 0.
float GetDistance2D(float x1, float x2, float z1, float z2) {
  const float dx = x2 - x1;
  const float dz = z2 - z1;
  const float sum = dx * dx + dz * dz;
  if (!(sum > 0.0f)) return 0.0f;
  return std::sqrt(sum);
}

// The number of axes that differ picks the formula: none gives 0, and one gives that difference
// itself, with no squaring and so no rounding.
float GetDistance3D(float x1, float x2, float y1, float y2, float z1, float z2) {
  const float dx = std::fabs(x2 - x1);
  const float dy = std::fabs(y2 - y1);
  const float dz = std::fabs(z2 - z1);
  const int above = (dx > 0.0f) + (dy > 0.0f) + (dz > 0.0f);
  if (above == 0) return 0.0f;
  if (above == 1) return dx > 0.0f ? dx : dy > 0.0f ? dy : dz;
  if (dx == 0.0f) return std::sqrt(static_cast<float>(dz * dz + dy * dy));
  if (dy == 0.0f) return std::sqrt(static_cast<float>(dz * dz + dx * dx));
  if (dz == 0.0f) return std::sqrt(static_cast<float>(dx * dx + dy * dy));
  // With three differing axes the x-y diagonal is rooted first and then joined with z: 2, 3 and 6
  // give about 3.606, then 7. A single sum could round differently in the last digit.
  const float d = std::sqrt(static_cast<float>(dx * dx + dy * dy));
  return std::sqrt(static_cast<float>(d * d + dz * dz));
}

// Both ends are included. A reversed range returns low without drawing a number, while low equal
// to high still draws one.
int32_t RandomInRange(int32_t low, int32_t high) {
  if (high < low) return low;
  // One 15-bit value of the game's generator: RandomInteger(32767) is the value itself.
  const int64_t r = RandomInteger(32767);
  // The span is 64-bit because high - low + 1 can overflow 32 bits. For 3 to 7 it is 5, so a draw
  // of 12 gives 3 + 2 = 5.
  const int64_t span = static_cast<int64_t>(high) - low + 1;
  return static_cast<int32_t>(low + r % span);
}

// The three unnamed values are ignored. The result overwrites SharedScratch.position, so read it
// before calling another routine that writes there.
void RotateOffsetByAngles(float ax, float ay, float az, float, float, float, float vx, float vy, float vz) {
  platform::math::Mat4 m{};
  MakeRotationMatrix(&m, ax, ay, az);
  // Clearing the translation row leaves a pure rotation, so the offset is turned about the origin
  // and not moved.
  m.m[3][0] = m.m[3][1] = m.m[3][2] = 0.0f;
  platform::math::Vec3 out{};
  TransformPoint(&out, m, platform::math::Vec3{vx, vy, vz});
  gd::SharedScratch.position[0] = out.x;
  gd::SharedScratch.position[1] = out.y;
  gd::SharedScratch.position[2] = out.z;
}

// The angle comes from the first point minus the second, and the step starts at the first point.
// Only entries 0 and 2 are written; the height in entry 1 keeps its old value.
void ComputeBearing(float x1, float z1, float x2, float z2, float distance) {
  const float angle = WrapAngle(Atan2Degrees(x1 - x2, z1 - z2));
  gd::SharedScratch.position[0] = StepXByAngle(x1, angle, distance);
  gd::SharedScratch.position[2] = StepZByAngle(z1, angle, distance);
}

void PlaceSpriteAround(int32_t sprite, int32_t x, int32_t y, int32_t dx, int32_t dz, float angle) {
  // 64-bit products keep large offsets from overflowing before the root is taken.
  const int64_t sum = static_cast<int64_t>(dx) * dx + static_cast<int64_t>(dz) * dz;
  const float r = static_cast<float>(std::sqrt(static_cast<double>(sum)));
  const float h = WrapAngle(Atan2Degrees(static_cast<float>(dx), static_cast<float>(dz)) + 180.0f);
  const float turned = WrapAngle(h + angle);
  // The offset is cut towards zero, so 4.9 becomes 4 and -4.9 becomes -4. The radius r does not
  // depend on angle, which keeps the sprite on one circle as it turns.
  const auto sx = static_cast<int32_t>(std::trunc(CosDegrees(turned) * r));
  const auto sy = static_cast<int32_t>(std::trunc(SinDegrees(turned) * r));
  PositionSprite(sprite, x + sx, y + sy);
  RotateSprite(sprite, angle);
}

// Turns the object to the point only to read the new heading, then puts the old yaw back. The
// result is the plain difference of the wrapped headings, not the shorter way round: 350 and 10
// give 340.
float TurnObjectGetSwing(int32_t object, float x, float y, float z) {
  if (!ObjectExist(object)) return 0.0f;
  const float h0 = ObjectAngleY(object);
  PointObject(object, x, y, z);
  const float h1 = ObjectAngleY(object);
  YRotateObject(object, h0);
  return std::fabs(WrapAngle(h0) - WrapAngle(h1));
}

// SelectClimaPeriod raises this number with each rebuild, so ask for it again instead of keeping
// it.
int32_t GetMapTerrainNumber() { return gd::ObjectNumberRanges[gd::kRangeTerrain]; }

int32_t FindMapArea(float x, float z) {
  const MapAreaRecord& area = MapAreaBounds[0];
  // The world map has one area: the test decides nothing.
  const bool inside = x >= area.areaXMin && x <= area.areaXMax && z >= area.areaZMin && z <= area.areaZMax;
  (void)inside;
  return 0;
}

// Cells are 15 units wide and the quotient is cut towards zero: 37 gives 2, and everything between
// -15 and 15 gives 0. NaN and infinity give 0, while finite values too large for the type stop at
// its limits.
int32_t WorldToCell(float x) {
  const float cell = x / 15.0f;
  if (!std::isfinite(cell)) return 0;
  if (cell >= 2147483647.0f) return INT32_MAX;
  if (cell <= -2147483648.0f) return INT32_MIN;
  return static_cast<int32_t>(cell);
}

// Each pass is a looser rule: held home cities, then held cities in provinces of the nation's
// nationality, then any held city. The first pass that finds one decides, even if a later pass
// would find a higher vp.
int32_t FindOwnMainCityObject() {
  const int32_t nation = gd::PlayerNation;
  for (int pass = 0; pass < 3; ++pass) {
    int32_t best = -1;
    int32_t bestVp = -1;
    for (int32_t c = 0; c < gd::kCityCount; ++c) {
      const gd::CityRecord& city = gd::CityTable[c];
      if (city.control != nation || city.badgeObject <= 0) continue;
      if (pass == 0 && city.homeNation != nation) continue;
      if (pass == 1) {
        if (city.province < 0 || city.province >= gd::kProvinceCount) continue;
        if (gd::ProvinceTable[city.province].nationality != nation) continue;
      }
      // The strict comparison leaves a tie to the lower city index, and starting from -1 lets a
      // city of vp 0 win.
      if (city.vp > bestVp) {
        bestVp = city.vp;
        best = c;
      }
    }
    if (best >= 0) return gd::CityTable[best].badgeObject;
  }
  // A nation with no held city that has a badge gets the badge of city 0, whoever holds it.
  return gd::CityTable[0].badgeObject;
}

// Divides b by the sine of 90 - a: a 60 and b 10 give 10 / 0.5 = 20. Above 89 degrees the divisor
// nears 0, so a fixed 2000 is returned instead.
float SlantLength(float a, float b) {
  const float angle = 90.0f - a;
  if (angle < 1.0f || angle > 180.0f) return 2000.0f;
  return b / SinDegrees(angle);
}

int32_t MapHelperStub() { return 0; }

int32_t FloodStep(int32_t, int32_t, int32_t, int32_t) { return 0; }

// A nonzero step would end the walk before the remaining neighbours; FloodStep returns 0, so all
// four are visited.
int32_t FloodNeighbours(int32_t a, int32_t b, int32_t x, int32_t y) {
  if (FloodStep(a, b, x - 1, y) != 0) return 0;
  if (FloodStep(a, b, x + 1, y) != 0) return 0;
  if (FloodStep(a, b, x, y - 1) != 0) return 0;
  FloodStep(a, b, x, y + 1);
  return 0;
}

}  // namespace game::map
