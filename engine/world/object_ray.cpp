/*
 * Finds where a world-space line meets an object's triangles by moving the line into the space of
 * each visible limb, so that mesh vertices can be read as stored. Distances are scaled back to
 * world units before they compete in one record that carries the nearest hit from limb to limb. A
 * winner with a positive distance is copied into the shared last hit and from there into the
 * checklist; a miss touches neither. The ray form runs the strip conversion over the object's own
 * limbs first and then takes the same path.
 */
#include "engine/world/object_ray.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <vector>

#include "engine/core/checklist.h"
#include "engine/core/core_data.h"
#include "engine/core/module_link_table.h"
#include "engine/object3d/records.h"

namespace engine::world {
namespace {
namespace pm = platform::math;
using object3d::FrameRecord;
using object3d::MeshRecord;
using object3d::ObjectRecord;
using pm::Vec3;

bool Finite(const Vec3& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }
float RayLength(const Vec3& v) { return std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z); }
Vec3 RaySub(const Vec3& a, const Vec3& b) { return Vec3{a.x - b.x, a.y - b.y, a.z - b.z}; }
Vec3 Scaled(const Vec3& v, float s) { return Vec3{v.x * s, v.y * s, v.z * s}; }

core::Object3dEntries* ObjectEntries() {
  core::CoreData* core = core::GetCoreData();
  return core && core->Links ? &core->Links->object3d : nullptr;
}

// The position is read from the first bytes of a vertex, with vertexSize as the stride. The index
// is not checked here, so the caller must have done it.
Vec3 VertexPosition(const MeshRecord* mesh, int32_t index) {
  Vec3 p;
  std::memcpy(&p, mesh->vertices.data() + static_cast<size_t>(index) * static_cast<size_t>(mesh->vertexSize),
              sizeof(Vec3));
  return p;
}

// The first bone whose list holds the vertex decides, even if later bones hold it too; a bone
// without a limb ends the search with -1.
int32_t BoneLimbOf(const MeshRecord* mesh, int32_t vertex) {
  for (size_t b = 0; b < mesh->Bones().size(); ++b) {
    for (int32_t v : mesh->Bones()[b].vertexIndices) {
      if (v != vertex) continue;
      const FrameRecord* limb = b < mesh->BoneLimbs().size() ? mesh->BoneLimbs()[b] : nullptr;
      return limb ? limb->limbNumber : -1;
    }
  }
  return -1;
}

// Distance 0 can mean a hit or none, so any tells them apart. The mesh is kept because the bone
// lookup runs after the limb loop has ended.
struct Best {
  float distance = 0;
  bool any = false;
  int32_t limb = 0;
  int32_t indices[3] = {0, 0, 0};
  Vec3 corners[3] = {};
  const MeshRecord* mesh = nullptr;
};

// Tests one limb's triangles; the line is already in limb space.
void TestMesh(const MeshRecord* mesh, int32_t limb, const Vec3& start, const Vec3& direction, float scale,
              Best& best) {
  // A vertex too small for a position is refused, which also keeps a zero size out of the division
  // below.
  if (mesh->vertexSize < static_cast<int32_t>(sizeof(Vec3))) return;
  const int32_t stored = static_cast<int32_t>(mesh->vertices.size() / static_cast<size_t>(mesh->vertexSize));
  // The smaller of the declared and the stored count bounds every index, so a mesh record that
  // claims too much cannot lead past its buffer.
  const int32_t vertexCount = mesh->vertexCount < stored ? mesh->vertexCount : stored;
  const bool indexed = !mesh->indices.empty();
  int32_t cornerCount = vertexCount;
  if (indexed) {
    const int32_t held = static_cast<int32_t>(mesh->indices.size());
    cornerCount = mesh->indexCount < held ? mesh->indexCount : held;
  }
  // Three corners make one triangle and a remainder is dropped: with 7 corners, t takes 0 and 3
  // only.
  for (int32_t t = 0; t + 2 < cornerCount; t += 3) {
    int32_t index[3];
    bool inside = true;
    for (int k = 0; k < 3; ++k) {
      index[k] = indexed ? mesh->indices[static_cast<size_t>(t + k)] : t + k;
      inside = inside && index[k] >= 0 && index[k] < vertexCount;
    }
    if (!inside) continue;
    const Vec3 p0 = VertexPosition(mesh, index[0]);
    const Vec3 p1 = VertexPosition(mesh, index[1]);
    const Vec3 p2 = VertexPosition(mesh, index[2]);
    float local = 0;
    if (!pm::IntersectTriangle(p0, p1, p2, start, direction, nullptr, nullptr, &local)) continue;
    const float d = local * scale;
    if (!std::isfinite(d)) continue;
    // A best distance of 0 gives way to the next hit, and later hits must be positive and nearer:
    // distances 0, 7, 3 end at 3, and so do 7, 0, 3.
    if (!best.any || best.distance == 0.0f || (d > 0.0f && d < best.distance)) {
      best.any = true;
      best.distance = d;
      best.limb = limb;
      best.mesh = mesh;
      for (int k = 0; k < 3; ++k) best.indices[k] = index[k];
      best.corners[0] = p0;
      best.corners[1] = p1;
      best.corners[2] = p2;
    }
  }
}

}  // namespace

RayHitInfo& LastRayHit() {
  static RayHitInfo info;
  return info;
}

bool IntersectObjectSegment(ObjectRecord* record, float x1, float y1, float z1, float x2, float y2, float z2,
                            float* distance) {
  if (distance) *distance = 0;
  if (!record) return false;
  const Vec3 p1{x1, y1, z1};
  const Vec3 p2{x2, y2, z2};
  const float length = RayLength(RaySub(p2, p1));
  // The length is tested apart from the points because finite points far apart can still overflow
  // it; the negated comparison also turns away NaN.
  if (!Finite(p1) || !Finite(p2) || !(length > 0.0f) || !std::isfinite(length)) return false;
  core::Object3dEntries* entries = ObjectEntries();
  // An instance borrows limbs and meshes from its source, while visibility and the matrix call
  // below use the instance's own record.
  ObjectRecord* source = record->instanceSource ? record->instanceSource : record;
  Best best;
  for (size_t i = 0; i < source->limbs.size(); ++i) {
    FrameRecord* limb = source->limbs[i];
    if (!limb || !limb->mesh) continue;
    // An empty visibility list shows all limbs; in a filled one, a limb beyond its end counts as
    // hidden.
    if (!record->LimbVisibility().empty() &&
        (i >= record->LimbVisibility().size() || record->LimbVisibility()[i] == 0))
      continue;
    MeshRecord* mesh = limb->mesh;
    // The triangle test reads separate triples, so the strip conversion has to come before it;
    // likewise the matrix call has to precede the inverse.
    if (entries && entries->ConvertStripToTriangleListEntry) entries->ConvertStripToTriangleListEntry(mesh);
    if (entries && entries->CombineLimbMatrixEntry) entries->CombineLimbMatrixEntry(record, limb, mesh);
    pm::Mat4 inverse;
    float determinant = 0;
    if (!pm::MatrixInverse(limb->worldMatrix, &determinant, &inverse) || !(determinant != 0.0f) ||
        !std::isfinite(determinant))
      continue;
    const Vec3 s = pm::Vec3TransformCoord(p1, inverse);
    const Vec3 e = pm::Vec3TransformCoord(p2, inverse);
    const float localLength = RayLength(RaySub(e, s));
    if (!Finite(s) || !Finite(e) || !(localLength > 0.0f) || !std::isfinite(localLength)) continue;
    // The local direction has unit length, so local hits need this factor. A world length of 10
    // that measures 5 in limb space gives 2, and a local hit at 3 lies 6 from the start. The
    // distance is not compared with the length, so a hit beyond point 2 counts.
    const float scale = length / localLength;
    if (!std::isfinite(scale)) continue;
    TestMesh(mesh, static_cast<int32_t>(i), s, Scaled(RaySub(e, s), 1.0f / localLength), scale, best);
  }
  if (!best.any || !(best.distance > 0.0f)) {
    if (distance) *distance = best.any ? best.distance : 0.0f;
    return false;
  }
  RayHitInfo& info = LastRayHit();
  info.limb = best.limb;
  info.boneLimb = BoneLimbOf(best.mesh, best.indices[0]);
  for (int k = 0; k < 3; ++k) {
    info.vertexIndices[k] = best.indices[k];
    info.corners[k] = best.corners[k];
  }
  const Vec3 direction = Scaled(RaySub(p2, p1), 1.0f / length);
  // Built from the world line rather than the limb-space corners, so the point needs no matrix.
  info.hitPoint = Vec3{p1.x + direction.x * best.distance, p1.y + direction.y * best.distance,
                       p1.z + direction.z * best.distance};
  info.further[0] = Vec3{0, 0, 0};
  info.further[1] = Vec3{0, 0, 0};
  WriteRayHitChecklist();
  if (distance) *distance = best.distance;
  return true;
}

// The conversion covers the whole object before any test, and the mesh change call follows once,
// only if at least one limb reported a conversion.
float IntersectObjectRay(ObjectRecord* record, float x1, float y1, float z1, float x2, float y2, float z2) {
  if (!record) return 0;
  core::Object3dEntries* entries = ObjectEntries();
  if (entries && entries->ConvertStripToTriangleListEntry) {
    bool converted = false;
    for (FrameRecord* limb : record->limbs) {
      if (limb && limb->mesh && entries->ConvertStripToTriangleListEntry(limb->mesh)) converted = true;
    }
    if (converted && entries->CheckMeshChangesEntry) entries->CheckMeshChangesEntry(record);
  }
  float distance = 0;
  IntersectObjectSegment(record, x1, y1, z1, x2, y2, z2, &distance);
  return distance;
}

void WriteRayHitChecklist() {
  constexpr int32_t kRows = 9;
  constexpr int32_t kText = 256;
  const RayHitInfo& info = LastRayHit();
  core::StartChecklist();
  for (int32_t row = 0; row < kRows; ++row) core::SizeChecklist(row, kText);
  // Three floats printed with %f take at most 47 characters each, 143 with the commas, so the rows
  // fit.
  char text[kText + 1];
  std::snprintf(text, sizeof text, "%d,%d", info.limb, info.boneLimb);
  core::SetChecklistRow(0, text, info.limb, info.boneLimb, 0, 0);
  std::snprintf(text, sizeof text, "%d,%d,%d", info.vertexIndices[0], info.vertexIndices[1], info.vertexIndices[2]);
  core::SetChecklistRow(1, text, info.vertexIndices[0], info.vertexIndices[1], info.vertexIndices[2], 0);
  const Vec3 vectors[6] = {info.corners[0], info.corners[1], info.corners[2],
                           info.hitPoint,   info.further[0], info.further[1]};
  core::Checklist& list = core::GetCoreData()->Checklist;
  for (int32_t row = 2; row < kRows; ++row) {
    // Rows 2 to 7 take the six vectors in order; row 8 lies past the array and repeats the first
    // further vector.
    const Vec3& v = row < 8 ? vectors[row - 2] : info.further[0];
    std::snprintf(text, sizeof text, "%f,%f,%f", static_cast<double>(v.x), static_cast<double>(v.y),
                  static_cast<double>(v.z));
    core::SetChecklistRow(row, text, 0, 0, 0, 0);
    list.rows[row].e = v.x;
    list.rows[row].f = v.y;
    list.rows[row].g = v.z;
  }
  core::FinishChecklist(true, true);
  list.count = kRows;
}

}  // namespace engine::world
