// The universe's decal ring.
#include "engine/world/universe/decals.h"

#include <algorithm>

#include "engine/object3d/frame.h"
#include "engine/object3d/mesh_settings.h"
#include "engine/object3d/records.h"
#include "engine/object3d/render_queue.h"
#include "engine/object3d/vertex_format.h"
#include "engine/world/object_ray.h"
#include "engine/world/universe/universe.h"

namespace engine::world {
namespace {
namespace o3 = engine::object3d;
namespace pm = platform::math;
// Keeps one mesh of quads that all decals share, rewriting its vertices in place.
// MakeUniverseDecalMesh must succeed first, as it stores the mesh and the frame grid in the
// current universe record. PlaceUniverseDecal then takes the mesh, point and normal of the last
// reported ray hit, builds a square there and writes it at overlayWrite. The indices are fixed at
// creation, so laying a decal changes only vertices, the write position and, until the ring has
// gone round once, the drawn triangle count.
constexpr int32_t kDecalFormat = o3::kFvfXyz | o3::kFvfTex1;
}  // namespace

bool MakeUniverseDecalMesh(int32_t image, int32_t columns, int32_t rows) {
  UniverseRecord* u = CurrentUniverse();
  if (!u) return false;
  if (!u->overlayMesh) {
    // 1 / columns and 1 / rows divide the picture into its frames.
    if (columns < 1 || rows < 1) return false;
    // Until AddMesh below, this function alone holds the mesh, so a failed setup must delete it.
    auto* mesh = new o3::MeshRecord;
    if (!o3::SetupMeshData(mesh, kDecalFormat, kDecalVertices, kDecalIndices)) {
      delete mesh;
      return false;
    }
    // Quad 1 gets the triangles 4, 5, 6 and 6, 5, 7, which share an edge. The last vertex, 4 *
    // 10921 + 3 = 43687, still fits a 16-bit index.
    for (int32_t q = 0; q < kDecalQuads; ++q) {
      const float y = static_cast<float>(q) * 0.01f;
      const int32_t v = 4 * q;
      o3::SetVertexData(kDecalFormat, mesh->vertices.data(), v, 0, y, 0, 0, 1, 0, 0xFFFFFFFFu, 0, 0);
      o3::SetVertexData(kDecalFormat, mesh->vertices.data(), v + 1, 0, y, 10, 0, 1, 0, 0xFFFFFFFFu, 0, 1);
      o3::SetVertexData(kDecalFormat, mesh->vertices.data(), v + 2, 10, y, 0, 0, 1, 0, 0xFFFFFFFFu, 1, 0);
      o3::SetVertexData(kDecalFormat, mesh->vertices.data(), v + 3, 10, y, 10, 0, 1, 0, 0xFFFFFFFFu, 1, 1);
      const size_t i = static_cast<size_t>(6 * q);
      const uint16_t b = static_cast<uint16_t>(v);
      mesh->indices[i] = b;
      mesh->indices[i + 1] = static_cast<uint16_t>(b + 1);
      mesh->indices[i + 2] = static_cast<uint16_t>(b + 2);
      mesh->indices[i + 3] = static_cast<uint16_t>(b + 2);
      mesh->indices[i + 4] = static_cast<uint16_t>(b + 1);
      mesh->indices[i + 5] = static_cast<uint16_t>(b + 3);
    }
    // The mesh comes without texture stages; the picture needs stage 0.
    o3::EnsureMeshTextureStages(mesh, 0);
    u->overlayHighWater = 0;
    u->overlayWrite = 0;
    mesh->primitiveType = 4;
    mesh->drawVertexCount = kDecalVertices;
    // Nothing is drawn yet, which hides the placeholder positions until a quad has been placed.
    mesh->drawPrimitiveCount = 0;
    mesh->MutableRender().transparency = 1;
    mesh->MutableRender().depthWrite = 0;
    o3::Queue().AddMesh(mesh, true);
    u->overlayMesh = mesh;
    u->overlayLastFrame = columns * rows - 1;
    u->overlayColumns = columns;
    u->overlayCellWidth = 1.0f / static_cast<float>(columns);
    u->overlayCellHeight = 1.0f / static_cast<float>(rows);
  }
  o3::MeshRecord* mesh = u->overlayMesh;
  // The whole ring has one texture, so a new image also shows on decals already laid.
  o3::SetMeshTexture(mesh, 0, image);
  o3::SetMeshTextureMode(mesh, 3, 0);
  o3::SetMeshGhost(mesh, true, 11);
  if (!mesh->stages.empty()) {
    mesh->stages[0].colourOperation = 4;
    mesh->stages[0].colourArgument1 = 2;
    mesh->stages[0].colourArgument2 = 0;
  }
  mesh->MutableRender().fog = 1;
  return true;
}

bool PlaceUniverseDecal(float size, int32_t frame) {
  UniverseRecord* u = CurrentUniverse();
  if (!u || !u->overlayMesh) return false;
  o3::MeshRecord* mesh = u->overlayMesh;
  // Frames run row by row: with 4 columns, frame 5 is row 1, column 1, so ua is 0.25 and ub is
  // 0.5. The inner max keeps the upper bound at 0 or more, as std::clamp needs.
  const int32_t f = std::clamp(frame, 0, std::max(u->overlayLastFrame, 0));
  const int32_t row = f / u->overlayColumns;
  const int32_t column = f - row * u->overlayColumns;
  const float ua = static_cast<float>(column) * u->overlayCellWidth, ub = ua + u->overlayCellWidth;
  const float va = static_cast<float>(row) * u->overlayCellHeight, vb = va + u->overlayCellHeight;

  // A ray that misses leaves the previous hit in place, so this may belong to an earlier ray.
  o3::MeshRecord* hitMesh = LastUniverseRayMesh();
  if (!hitMesh) return false;
  const RayHitInfo& hit = LastRayHit();
  const UVec3 h = hit.hitPoint;
  const UVec3 n = hit.further[0];
  const pm::Vec3 angles = o3::CalculateAnglesToPoint(pm::Vec3{0, 0, 0}, n);
  const float k = 0.017453292f;
  const pm::Mat4 rotation = pm::MatrixRotationYawPitchRoll(angles.y * k, angles.x * k, angles.z * k);
  const float half = size / 2;
  const UVec3 local[4] = {{-half, half, 0}, {-half, -half, 0}, {half, half, 0}, {half, -half, 0}};
  UVec3 corners[4];
  for (int i = 0; i < 4; ++i) {
    const UVec3 r = pm::Vec3TransformCoord(local[i], rotation);
    corners[i] = UVec3{h.x + 0.2f * n.x + r.x, h.y + 0.2f * n.y + r.y, h.z + 0.2f * n.z + r.z};
  }
  // A corner with no surface of the hit mesh behind it refuses the decal. This runs before any
  // vertex is written, so a refusal leaves the ring unchanged.
  for (const UVec3& p : corners) {
    if (!RayHitsMesh(hitMesh, UVec3{p.x + n.x, p.y + n.y, p.z + n.z}, UVec3{p.x - n.x, p.y - n.y, p.z - n.z}))
      return false;
  }
  const int32_t w = static_cast<int32_t>(u->overlayWrite);
  const float uv[4][2] = {{ub, va}, {ub, vb}, {ua, va}, {ua, vb}};
  for (int i = 0; i < 4; ++i) {
    o3::SetVertexPositionUV(kDecalFormat, mesh->vertices.data(), w + i, corners[i].x, corners[i].y, corners[i].z,
                            uv[i][0], uv[i][1]);
  }
  const uint32_t e = static_cast<uint32_t>(w) + 4;
  // Four vertices make two triangles, hence e / 2. The count only grows, so older quads stay drawn
  // after the ring wraps.
  if (e / 2 > u->overlayHighWater) {
    u->overlayHighWater = e / 2;
    mesh->drawPrimitiveCount = static_cast<int32_t>(e / 2);
    // The pooled copy draws as many triangles as the mesh: only the vertices are copied below.
    if (mesh->bufferPlace) mesh->bufferPlace->primitiveCount = mesh->drawPrimitiveCount;
  }
  u->overlayWrite = e;
  // With 43688 vertices, e = 43684 still leaves room for the last quad, while e = 43688 wraps to
  // 0.
  if (static_cast<int64_t>(e) > int64_t{mesh->vertexCount} - 4 || e > kDecalVertices - 1) u->overlayWrite = 0;
  // The range comes from e because overlayWrite may already be back at 0.
  o3::Queue().UpdateMeshVertexRange(mesh, static_cast<int32_t>(e) - 4, static_cast<int32_t>(e));
  return true;
}

}  // namespace engine::world
