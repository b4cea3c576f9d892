// What other code asks of the universe: rays, the ellipsoid slide, whether a
// segment is blocked by a mesh, whether a box is seen through the portals, and
// which meshes lie in a box.
#include <algorithm>
#include <cmath>

#include "engine/object3d/library.h"
#include "engine/object3d/mesh_settings.h"
#include "engine/object3d/records.h"
#include "engine/world/object_ray.h"
#include "engine/world/slide.h"
#include "engine/world/universe/universe.h"

namespace engine::world {
namespace {
namespace o3 = engine::object3d;
namespace pm = platform::math;
using o3::MeshRecord;

// Answers spatial queries against the current universe, mostly by narrowing with boxes and then
// testing triangles. Ray casts pass one shrinking best distance through IntersectRayWithMesh,
// which records the nearest hit in LastRayHit and g_lastRayMesh, where decal placement picks it
// up. The slide gathers nearby triangles into the universe record before it runs, and the portal
// search keeps its path and plane sets in shared state too. Results therefore last only until the
// next query of the same kind and should be read before it.
constexpr size_t kTriangleBufferStart = 9216;  // floats: 1,024 triangles
constexpr size_t kTriangleBufferStep = 4608;   // floats: 512 triangles

// Set only by a reported hit and cleared only by ForgetLastUniverseRay. It is a plain pointer, so
// it must be cleared before the mesh it names is freed.
MeshRecord* g_lastRayMesh = nullptr;

UVec3 QuerySub(const UVec3& a, const UVec3& b) { return UVec3{a.x - b.x, a.y - b.y, a.z - b.z}; }
float QueryLength(const UVec3& a) { return std::sqrt(a.x * a.x + a.y * a.y + a.z * a.z); }
// A zero vector stays zero instead of dividing by zero, so equal start and end points give no
// direction rather than NaN.
UVec3 QueryNormalised(const UVec3& a) {
  const float l = QueryLength(a);
  return l > 0.0f ? UVec3{a.x / l, a.y / l, a.z / l} : UVec3{0, 0, 0};
}

// The smaller of the declared and the stored index count is used, so a loop over the triangles
// cannot read past the array. Integer division drops an incomplete last triangle: 10 indices give
// 3.
int32_t QueryTriangleCount(const MeshRecord* mesh) {
  const bool indexed = mesh->indexCount > 0 && !mesh->indices.empty();
  return (indexed ? std::min<int32_t>(mesh->indexCount, static_cast<int32_t>(mesh->indices.size()))
                  : mesh->vertexCount) / 3;
}

// The corners of triangle t; false when an index lies beyond the mesh's vertices.
bool TriangleCorners(const MeshRecord* mesh, int32_t t, UVec3 corners[3], int32_t indices[3]) {
  const bool indexed = mesh->indexCount > 0 && !mesh->indices.empty();
  for (int c = 0; c < 3; ++c) {
    const int32_t index = indexed ? mesh->indices[static_cast<size_t>(3 * t + c)] : 3 * t + c;
    if (index >= mesh->vertexCount) return false;
    const float* p = o3::MeshVertexPosition(mesh, index);
    if (!p) return false;
    corners[c] = UVec3{p[0], p[1], p[2]};
    indices[c] = index;
  }
  return true;
}

// Portal targets go through here, so an index outside the list becomes nullptr and the portal is
// skipped.
UniverseArea* AreaAt(UniverseRecord* u, int32_t index) {
  if (index < 0 || static_cast<size_t>(index) >= u->areas.size()) return nullptr;
  return u->areas[static_cast<size_t>(index)].get();
}

// Accepts a null node, so callers can pass neighbours unchecked. The box test is made for the node
// as a whole; once it passes, all the node's triangles are appended.
void GatherNodeTrianglesIfNear(UniverseRecord* u, const UniverseNode* node, const UVec3& mn, const UVec3& mx) {
  if (!node || !UniverseBoxesOverlap(node->triangleMin, node->triangleMax, mn, mx)) return;
  for (const UniverseTriangle& t : node->triangles) {
    // Room is added a step ahead of need. At capacity 9216 with 1,023 triangles stored, 9207 + 13
    // exceeds 9216, so the buffer grows to 13824 floats and the tags to 1536.
    if (u->triangles.size() + 4 + 9 > u->triangles.capacity()) {
      const size_t room = std::max(kTriangleBufferStart, u->triangles.capacity() + kTriangleBufferStep);
      u->triangles.reserve(room);
      u->triangleTags.reserve(room / 9);
    }
    // The corners are stored divided by (10, 30, 10); the slide divides by its own radii, so
    // they go back to world units here.
    for (int c = 0; c < 9; ++c) u->triangles.push_back(t.corners[c] * kTriangleScale[c % 3]);
    // One tag goes with nine floats: tag i belongs to floats 9i to 9i + 8, so both lists must be
    // filled and cleared together.
    u->triangleTags.push_back(t.tag);
  }
}
}  // namespace

MeshRecord* LastUniverseRayMesh() { return g_lastRayMesh; }
// After this PlaceUniverseDecal returns false until another hit is reported.
void ForgetLastUniverseRay() { g_lastRayMesh = nullptr; }

// The caller sets best to the farthest distance it accepts; a nearer hit lowers it, and the
// optional outputs are written only then. Passing the same best to several meshes finds the
// nearest of them. The end point gives only the direction, so a hit may lie beyond it.
bool IntersectRayWithMesh(MeshRecord* mesh, const UVec3& start, const UVec3& end, float* best, float* outU,
                          float* outV, MeshRecord** hitMesh, int32_t* triangle, bool report) {
  UniverseRecord* u = CurrentUniverse();
  if (u) {
    u->rayStart = start;
    u->rayEnd = end;
  }
  if (!mesh || !best) return false;
  const UVec3 d = QueryNormalised(QuerySub(end, start));
  bool hit = false;
  int32_t hitIndices[3] = {0, 0, 0};
  UVec3 hitCorners[3] = {};
  const int32_t count = QueryTriangleCount(mesh);
  for (int32_t t = 0; t < count; ++t) {
    UVec3 c[3];
    int32_t idx[3];
    if (!TriangleCorners(mesh, t, c, idx)) continue;
    float tu = 0, tv = 0, dist = 0;
    if (!pm::IntersectTriangle(c[0], c[1], c[2], start, d, &tu, &tv, &dist)) continue;
    // An equal distance does not replace the earlier hit, and the negated form also rejects NaN.
    if (!(dist < *best)) continue;
    *best = dist;
    if (outU) *outU = tu;
    if (outV) *outV = tv;
    if (hitMesh) *hitMesh = mesh;
    if (triangle) *triangle = t;
    hit = true;
    for (int i = 0; i < 3; ++i) {
      hitIndices[i] = idx[i];
      hitCorners[i] = c[i];
    }
  }
  if (report && hit) {
    RayHitInfo& info = LastRayHit();
    info.limb = 0;
    info.boneLimb = 0;
    for (int i = 0; i < 3; ++i) {
      info.vertexIndices[i] = hitIndices[i];
      info.corners[i] = hitCorners[i];
    }
    // The direction has length 1, so best is a distance in world units: from y = 100 straight down
    // with best 30, the point is at y = 70.
    info.hitPoint = UVec3{start.x + d.x * *best, start.y + d.y * *best, start.z + d.z * *best};
    // The normal is that of the triangle's first vertex, not of its face, and decals are turned by
    // it.
    const UVec3 n{o3::GetMeshVertexNormalX(mesh, hitIndices[0]), o3::GetMeshVertexNormalY(mesh, hitIndices[0]),
                  o3::GetMeshVertexNormalZ(mesh, hitIndices[0])};
    info.further[0] = n;
    // A ray straight against the normal makes the sum zero, and QueryNormalised then yields a zero
    // vector.
    const UVec3 s = QueryNormalised(UVec3{n.x + d.x, n.y + d.y, n.z + d.z});
    const float k = *best * 0.5f;
    info.further[1] = UVec3{s.x * k, s.y * k, s.z * k};
    g_lastRayMesh = mesh;
    WriteRayHitChecklist();
    StaticSlide().triangleTag = mesh->staticWorldValues[0];
  }
  return hit;
}

// Does not report, so the recorded hit survives, but rayStart and rayEnd of the universe are still
// overwritten.
bool RayHitsMesh(MeshRecord* mesh, const UVec3& start, const UVec3& end) {
  float best = 99999.0f;
  return IntersectRayWithMesh(mesh, start, end, &best, nullptr, nullptr, nullptr, nullptr, false);
}

// Returns the distance to the nearest hit in whole units, or 0 if none lies before the end. On a
// segment 50 long, a hit at 12.7 gives 12, one at 0.4 gives 1 so that it still counts as a hit,
// and one at 60 gives 0. That last hit is recorded all the same, so the return value tells whether
// the segment was struck.
int32_t CastRayThroughAreas(const UVec3& s, const UVec3& e) {
  UniverseRecord* u = CurrentUniverse();
  if (!u) return 0;
  float best = 99999.0f;
  int32_t result = 0;
  StaticSlide().triangleTag = 0;
  const UVec3 mn{std::min(s.x, e.x), std::min(s.y, e.y), std::min(s.z, e.z)};
  const UVec3 mx{std::max(s.x, e.x), std::max(s.y, e.y), std::max(s.z, e.z)};
  const float length = QueryLength(QuerySub(e, s));
  auto test = [&](MeshRecord* mesh) {
    if (!mesh || !UniverseBoxesOverlap(mesh->bounds->boxMin, mesh->bounds->boxMax, mn, mx)) return;
    float u0 = 0, v0 = 0;
    MeshRecord* hitMesh = nullptr;
    int32_t triangle = 0;
    if (IntersectRayWithMesh(mesh, s, e, &best, &u0, &v0, &hitMesh, &triangle, true) && length > best)
      result = std::max(1, static_cast<int32_t>(best));
  };
  for (const auto& area : u->areas) {
    const UVec3& a0 = area->boxMin;
    const UVec3& a1 = area->boxMax;
    if (!(a0.x < mx.x && a1.x > mn.x && a0.y < mx.y && a1.y > mn.y && a0.z < mx.z && a1.z > mn.z)) continue;
    // The area lists are used when universe meshes exist, otherwise the nodes' meshes. Meeting a
    // mesh twice does no harm, since an equal distance does not beat best.
    if (!u->universeMeshes.empty()) {
      for (int l = 0; l < 2; ++l) {
        for (const auto& slot : area->meshLists[l]) {
          if (slot) test(slot->mesh);
        }
      }
    } else {
      for (UniverseNode* node : area->nodes) {
        if (!node) continue;
        for (MeshRecord* mesh : node->meshes) test(mesh);
      }
    }
  }
  return result;
}

int32_t CastUniverseRay(float x1, float y1, float z1, float x2, float y2, float z2) {
  UniverseRecord* u = CurrentUniverse();
  if (!u) return 0;
  u->rayShown = 1;
  // The display shows this ray even when no mesh lies near it.
  u->rayStart = UVec3{x1, y1, z1};
  u->rayEnd = UVec3{x2, y2, z2};
  return CastRayThroughAreas(UVec3{x1, y1, z1}, UVec3{x2, y2, z2});
}

bool IsSegmentBlockedByMesh(const MeshRecord* mesh, const UVec3& p1, const UVec3& p2) {
  if (!mesh) return false;
  const UVec3 d = QueryNormalised(QuerySub(p2, p1));
  const float length = QueryLength(QuerySub(p2, p1));
  const int32_t count = QueryTriangleCount(mesh);
  for (int32_t t = 0; t < count; ++t) {
    UVec3 c[3];
    int32_t idx[3];
    if (!TriangleCorners(mesh, t, c, idx)) continue;
    float dist = 0;
    if (pm::IntersectTriangle(c[0], c[1], c[2], p1, d, nullptr, nullptr, &dist) && length - 0.01f > dist) return true;
  }
  return false;
}

int32_t SlideUniverseEllipsoid(float x1, float y1, float z1, float x2, float y2, float z2, float heightFactor) {
  UniverseRecord* u = CurrentUniverse();
  if (!u) return 0;
  const UVec3 e{x2, y2, z2};
  UniverseNode* found = nullptr;
  // The node is chosen by the end point of the move; the first one containing it wins. If none
  // does, no triangles are gathered.
  for (int32_t n = 0; n < u->nodeCount && !found; ++n) {
    UniverseNode& node = u->nodes[static_cast<size_t>(n)];
    if (std::fabs(e.x - node.centre.x) <= node.halfSize.x && std::fabs(e.y - node.centre.y) <= node.halfSize.y &&
        std::fabs(e.z - node.centre.z) <= node.halfSize.z)
      found = &node;
  }
  u->triangles.clear();
  u->triangleTags.clear();
  // The box reaches 10 units beyond the radii 10, 30, 10 on each side of the end point.
  const UVec3 mn{e.x - 20.0f, e.y - 40.0f, e.z - 20.0f};
  const UVec3 mx{e.x + 20.0f, e.y + 40.0f, e.z + 20.0f};
  if (found) {
    // Three nodes here, each widened by neighbours 2 and 3 and then by 4 and 5 with their own 2
    // and 3, give up to 3 * 3 * 3 = 27 nodes.
    UniverseNode* column[3] = {found->neighbours[0], found->neighbours[1], found};
    for (UniverseNode* m : column) {
      if (!m) continue;
      GatherNodeTrianglesIfNear(u, m, mn, mx);
      GatherNodeTrianglesIfNear(u, m->neighbours[2], mn, mx);
      GatherNodeTrianglesIfNear(u, m->neighbours[3], mn, mx);
      for (int side = 4; side <= 5; ++side) {
        UniverseNode* k = m->neighbours[side];
        if (!k) continue;
        GatherNodeTrianglesIfNear(u, k, mn, mx);
        GatherNodeTrianglesIfNear(u, k->neighbours[2], mn, mx);
        GatherNodeTrianglesIfNear(u, k->neighbours[3], mn, mx);
      }
    }
  }
  if (u->triangles.empty()) {
    // Resetting the result keeps values of an earlier slide from being read as this one's.
    StaticSlide() = StaticSlideResult{};
    StaticSlide().valid = 1;
    return 0;
  }
  PrepareEllipsoidSlide();
  const int32_t result = SlideEllipsoid(x1, y1, z1, x2, y2, z2, 10.0f, 30.0f, 10.0f, heightFactor);
  u->statistics[2] += static_cast<int32_t>(u->triangles.size() / 9);
  u->statistics[3] += 1;
  StaticSlide().valid = 1;
  return result != 0 ? 1 : 0;
}

// Area numbers count from 1, so area 3 is index 2; a number below 1 passes without a search. True
// otherwise means that the box lies in the starting area itself. Sight through portals is left in
// seenPlaneSets.
bool IsBoxVisibleThroughPortals(int32_t areaNumber, const UVec3& eye, const UVec3& centre, const UVec3& halfSize) {
  if (areaNumber < 1) return true;
  UniverseRecord* u = CurrentUniverse();
  if (!u) return false;
  u->visitPath[0] = areaNumber - 1;
  return SearchPortalsForBox(eye, centre, halfSize, nullptr, 0, AreaAt(u, areaNumber - 1));
}

bool SearchPortalsForBox(const UVec3& eye, const UVec3& c, const UVec3& h, UniverseArea* previous, int32_t depth,
                         UniverseArea* area) {
  UniverseRecord* u = CurrentUniverse();
  if (!area || !u) return false;
  const UVec3& a0 = area->boxMin;
  const UVec3& a1 = area->boxMax;
  const bool overlaps = c.x + h.x >= a0.x - 0.01f && c.y + h.y >= a0.y - 0.01f && c.z + h.z >= a0.z - 0.01f &&
                        c.x - h.x <= a1.x + 0.01f && c.y - h.y <= a1.y + 0.01f && c.z - h.z <= a1.z + 0.01f;
  // The centre must also lie within 25 units of the area. With the area ending at x = 100, a box
  // centred at 130 with half size 40 overlaps it but is not counted.
  const bool centreIn = c.x >= a0.x - 25.0f && c.x <= a1.x + 25.0f && c.y >= a0.y - 25.0f && c.y <= a1.y + 25.0f &&
                        c.z >= a0.z - 25.0f && c.z <= a1.z + 25.0f;
  if (overlaps && centreIn) {
    if (depth == 0) return true;
    // The search goes on after this, so a box seen by several routes adds a plane set for each.
    if (o3::IsBoxInFrustum(depth, c.x, c.y, c.z, h.x, h.y, h.z)) u->seenPlaneSets.push_back(o3::FrustumPlaneSet(depth));
  }
  for (const auto& portal : area->portals) {
    if (!portal) continue;
    UniverseArea* target = AreaAt(u, portal->target);
    if (!target || portal->kind == 1 || target == previous) continue;
    if (!IsAheadInDirection(portal->direction, portal->centre, eye)) continue;
    o3::FrustumSet saved;
    // At depth 0 the eye's own area has no portal planes to test against. Deeper down, the set is
    // saved so that the next portal is tested against the same planes.
    if (depth > 0) {
      if (!o3::IsBoxInFrustum(depth, portal->centre.x, portal->centre.y, portal->centre.z, portal->halfSize.x,
                              portal->halfSize.y, portal->halfSize.z))
        continue;
      saved = o3::FrustumPlaneSet(depth);
    }
    bool onPath = false;
    // At depth 1 the only earlier area is previous, which was ruled out above.
    if (depth > 1) {
      for (int32_t i = 0; i < depth; ++i) onPath = onPath || u->visitPath[i] == portal->target;
    }
    // The search ends at the last path slot, so that a cycle of areas cannot recurse without end.
    if (!onPath && depth < kVisitPathSlots - 1) {
      o3::SetFrustumPlanesFromCorners(depth + 1, eye, portal->corners[0], portal->corners[1], portal->corners[2],
                                      portal->corners[3], false);
      // The path entry must be written before the recursion, which checks it to avoid entering an
      // area again.
      u->visitPath[depth + 1] = portal->target;
      if (SearchPortalsForBox(eye, c, h, area, depth + 1, target)) return true;
    }
    if (depth > 0) o3::FrustumPlaneSet(depth) = saved;
  }
  return false;
}

// The corners may come in any order. The former list is discarded, and a mesh is added once for
// each overlapping node that holds it.
void CollectMeshesInBox(const UVec3& a, const UVec3& b) {
  UniverseRecord* u = CurrentUniverse();
  if (!u) return;
  const UVec3 mn{std::min(a.x, b.x), std::min(a.y, b.y), std::min(a.z, b.z)};
  const UVec3 mx{std::max(a.x, b.x), std::max(a.y, b.y), std::max(a.z, b.z)};
  u->boxMeshes.clear();
  for (int32_t n = 0; n < u->nodeCount; ++n) {
    const UniverseNode& node = u->nodes[static_cast<size_t>(n)];
    const UVec3 n0 = QuerySub(node.centre, node.halfSize);
    const UVec3 n1{node.centre.x + node.halfSize.x, node.centre.y + node.halfSize.y, node.centre.z + node.halfSize.z};
    if (!UniverseBoxesOverlap(n0, n1, mn, mx)) continue;
    for (MeshRecord* mesh : node.meshes) {
      if (mesh && UniverseBoxesOverlap(mesh->bounds->boxMin, mesh->bounds->boxMax, mn, mx)) u->boxMeshes.push_back(mesh);
    }
  }
}

// Appends without clearing out, and passes on null entries and repeats as the nodes hold them.
void CollectNodeMeshes(std::vector<MeshRecord*>& out) {
  UniverseRecord* u = CurrentUniverse();
  if (!u) return;
  for (int32_t n = 0; n < u->nodeCount; ++n) {
    for (MeshRecord* mesh : u->nodes[static_cast<size_t>(n)].meshes) out.push_back(mesh);
  }
}

// An empty slot adds nullptr, so callers must check each entry.
void CollectUniverseMeshes(std::vector<MeshRecord*>& out) {
  UniverseRecord* u = CurrentUniverse();
  if (!u) return;
  for (const auto& area : u->areas) {
    for (int l = 0; l < 2; ++l) {
      for (const auto& slot : area->meshLists[l]) out.push_back(slot ? slot->mesh : nullptr);
    }
  }
}

}  // namespace engine::world
