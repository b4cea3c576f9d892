// The host's battlefield records as a client takes them, built from
// arbitrary bytes: module pictures, objects and capture points. Refused
// records change nothing; accepted ones stay inside the tables.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "game/battle3d/field/battle_field.h"
#include "game/battle3d/field/capture_points.h"
#include "game/battle3d/field/world_objects.h"
#include "game/data/map_scene.h"
#include "platform/data_error.h"

namespace {

// Decodes the input as one host record and hands it to the matching Apply function, trapping when
// the answer or the tables break a limit. The first integer picks the record kind, and later reads
// supply its fields in order. The tables are set up once and not reset between inputs, so earlier
// accepted records stay in place.
struct Reader {
  const uint8_t* data;
  size_t size;
  int32_t Int() {
    int32_t v = 0;
    // Short input is padded with zero bytes, so fields past the end read as 0.
    const size_t n = size < 4 ? size : 4;
    std::memcpy(&v, data, n);
    data += n;
    size -= n;
    return v;
  }
  float Float() {
    const int32_t bits = Int();
    float f;
    // Copying the bits lets NaN and infinities through, which the finiteness checks below rely on.
    std::memcpy(&f, &bits, 4);
    return f;
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace game::battle3d;
  static const bool setUp = [] {
    platform::SetDataErrorCapture([](const platform::DataError&) {});
    game::data::ObjectNumberRanges[game::data::kRangeScenery] = 5000;
    game::data::ObjectNumberRanges[game::data::kRangeFree] = 10000;
    game::data::ObjectNumberRanges[game::data::kRangeCounter] = 10000;
    // Each row's range starts where the previous one ends: row 2 gets 63, 512 and 768.
    for (int k = 0; k < kBattleModules; ++k) BattleModuleTable[k] = BattleModuleRow{61 + k, k * 256.0f, (k + 1) * 256.0f, 0, 256, 0};
    return true;
  }();
  (void)setUp;
  Reader in{data, size};
  // The mask maps negative values to 0 to 3 too; empty input gives kind 0.
  const int32_t kind = in.Int() & 3;
  if (kind == 0) {
    const int32_t slot = in.Int(), heightMap = in.Int(), flip = in.Int(), mirror = in.Int(), turn = in.Int();
    const float scale = in.Float();
    // The name is whatever follows the first 28 bytes, and may be empty or hold zero bytes.
    const std::string file(reinterpret_cast<const char*>(in.data), in.size);
    const bool accepted = ApplyModuleControl(file, slot, heightMap, flip, mirror, turn, scale);
    if (accepted && file.find("..") != std::string::npos) __builtin_trap();
    // Checked after a refusal as well, since a refused scale must not reach the table.
    for (float s : BattleHeightScale)
      if (!std::isfinite(s)) __builtin_trap();
  } else if (kind == 1) {
    ObjectControl c;
    c.model = in.Int();
    c.object = in.Int();
    c.moduleSlot = in.Int();
    for (float* v : {&c.x, &c.y, &c.z, &c.angleX, &c.angleY, &c.angleZ, &c.scaleX, &c.scaleY, &c.scaleZ}) *v = in.Float();
    const bool accepted = ApplyObjectControl(c);
    if (accepted && (c.model < 0 || c.model > 199 || c.moduleSlot < 1 || c.moduleSlot > 3 || !std::isfinite(c.x)))
      __builtin_trap();
  } else if (kind == 2) {
    const int32_t point = in.Int(), code = in.Int(), value = in.Int();
    const float f = in.Float();
    ApplyCapturePointField(point, code, value, f);
    for (const CapturePoint& p : CapturePointTable)
      if (!std::isfinite(p.x) || !std::isfinite(p.y) || !std::isfinite(p.z) || p.owner < -1 || p.owner > 39)
        __builtin_trap();
  } else {
    const int32_t point = in.Int(), owner = in.Int();
    const bool accepted = ApplyCapturePointControl(point, owner);
    // Tested both ways: a valid pair must be accepted, too. Owner -1 may stand in the table but is
    // refused here.
    if (accepted != (point >= 0 && point <= 2 && owner >= 0 && owner <= 39)) __builtin_trap();
  }
  return 0;
}
