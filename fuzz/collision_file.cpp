// Feeds arbitrary bytes to the collision object file reader. A file that
// loads must write back and load again, and must answer a ray and a sphere
// sweep without fault whatever its floats hold.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>

#include "engine/collision/collision.h"
#include "engine/collision/collision_file.h"

using namespace engine::collision;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  SetErrorMode(0);
  CollisionFileContents contents;
  if (ReadCollisionFile(std::span(data, size), "fuzz.qcd", contents) != CollisionFileStatus::kLoaded) {
    if (contents.shape) std::abort();
    return 0;
  }
  if (!contents.shape) std::abort();
  CollisionObject& shape = *contents.shape;

  CollisionFileContents again;
  if (ReadCollisionFile(WriteCollisionFile(contents.faceCount, shape), "again.qcd", again) !=
      CollisionFileStatus::kLoaded) {
    std::abort();
  }

  CollisionResultList results;
  ResetResultList(results, 1);
  const Vector3 start{-3.0f, 2.5f, -1.5f};
  const Vector3 segment{6.0f, -5.0f, 3.5f};
  const CollisionSegment s{segment, Length(segment)};
  const Vector3 direction = segment * (1.0f / s.length);
  const Vector3 inverse{1.0f / segment.x, 1.0f / segment.y, 1.0f / segment.z};
  shape.IntersectRay(start, s, direction, inverse, 1, results);
  ResetResultList(results, 0);
  shape.IntersectSweptSphere(start, s, direction, inverse, 0.5f, nullptr, results);
  const Vector3 scale{2.0f, 1.0f, 0.5f};
  shape.IntersectSweptSphere(start, s, direction, inverse, 0.5f, &scale, results);
  return 0;
}
