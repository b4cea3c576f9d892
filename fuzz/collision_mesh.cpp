// Feeds arbitrary limb mesh data to the collision set-up: any vertex size,
// index list and limb transform must give faces that every shape builds from
// and answers a ray and a sphere sweep about without fault.
//
// Input: byte 0 the vertex size, byte 1 the shape type (0, 1, 2 or 4 by its
// low bits), bytes 2-3 the vertex count, 4-5 the index count, then the limb
// transform (16 floats), the indices (16 bits each) and the vertex data.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cmath>
#include <cstring>
#include <vector>

#include "engine/collision/collision.h"
#include "engine/collision/collision_file.h"
#include "engine/collision/library.h"

using namespace engine::collision;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  SetErrorMode(0);
  constexpr size_t kHeader = 6 + 64;
  if (size < kHeader) return 0;
  CollisionLimbMesh mesh;
  mesh.vertexSize = data[0];
  static const int32_t kTypes[4] = {0, 1, 2, 4};
  const int32_t type = kTypes[data[1] & 3];
  mesh.vertexCount = data[2] | (data[3] << 8);
  const size_t indexCount = static_cast<size_t>(data[4] | (data[5] << 8));
  std::memcpy(mesh.transform, data + 6, 64);
  size_t offset = kHeader;
  std::vector<uint16_t> indices(indexCount);
  if (indexCount * 2 > size - offset) return 0;
  if (indexCount) std::memcpy(indices.data(), data + offset, indexCount * 2);
  offset += indexCount * 2;
  mesh.indices = indexCount ? indices.data() : nullptr;
  mesh.indexCount = static_cast<int32_t>(indexCount);
  // The vertex data the mesh claims may be longer than what is there.
  std::vector<uint8_t> vertices(data + offset, data + size);
  mesh.vertices = vertices.data();
  mesh.vertexBytes = vertices.size();

  FaceList faces;
  const int32_t count = FacesFromLimbMeshes({mesh}, type == 4, faces);
  if (count != faces.Count()) std::abort();
  auto finite = [](const Vector3& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); };
  for (const Face* f = faces.Head(); f; f = f->NextFace()) {
    if (!finite(f->first) || !finite(f->second) || !finite(f->third)) std::abort();
  }
  auto shape = MakeEmptyShape(type, 2);
  if (!shape) std::abort();
  shape->BuildFromFaces(std::move(faces));

  CollisionResultList results;
  ResetResultList(results, 1);
  const Vector3 start{-3.0f, 2.5f, -1.5f};
  const Vector3 segment{6.0f, -5.0f, 3.5f};
  const CollisionSegment s{segment, Length(segment)};
  const Vector3 direction = segment * (1.0f / s.length);
  const Vector3 inverse{1.0f / segment.x, 1.0f / segment.y, 1.0f / segment.z};
  shape->IntersectRay(start, s, direction, inverse, 1, results);
  ResetResultList(results, 0);
  shape->IntersectSweptSphere(start, s, direction, inverse, 0.5f, nullptr, results);
  return 0;
}
