#pragma once
// Euler rotations written out element by element, for tests that pin the
// engine's rotation orders without going through its maths library. Row
// vectors: Rx = [1 0 0; 0 cx sx; 0 -sx cx], Ry = [cy 0 -sy; 0 1 0; sy 0 cy],
// Rz = [cz sz 0; -sz cz 0; 0 0 1]; in a product the left factor turns first.
#include <cmath>

namespace testsupport {

struct Rotation3 {
  float m[3][3];
};

enum class EulerOrder { kXYZ, kZYX };

// Rx(ax) x Ry(ay) x Rz(az) or Rz(az) x Ry(ay) x Rx(ax); degrees become
// radians through the single-precision factor the engine uses.
inline Rotation3 RotationElements(float ax, float ay, float az, EulerOrder order,
                                  float degreesToRadians = 0.017453292f) {
  auto rad = [&](float degrees) { return double(degrees * degreesToRadians); };
  const double cx = std::cos(rad(ax)), sx = std::sin(rad(ax));
  const double cy = std::cos(rad(ay)), sy = std::sin(rad(ay));
  const double cz = std::cos(rad(az)), sz = std::sin(rad(az));
  const double xyz[3][3] = {
      {cy * cz, cy * sz, -sy},
      {sx * sy * cz - cx * sz, sx * sy * sz + cx * cz, sx * cy},
      {cx * sy * cz + sx * sz, cx * sy * sz - sx * cz, cx * cy},
  };
  const double zyx[3][3] = {
      {cy * cz, cx * sz + sx * sy * cz, sx * sz - cx * sy * cz},
      {-cy * sz, cx * cz - sx * sy * sz, sx * cz + cx * sy * sz},
      {sy, -sx * cy, cx * cy},
  };
  Rotation3 out;
  for (int r = 0; r < 3; ++r) {
    for (int c = 0; c < 3; ++c) out.m[r][c] = static_cast<float>(order == EulerOrder::kXYZ ? xyz[r][c] : zyx[r][c]);
  }
  return out;
}

}  // namespace testsupport
