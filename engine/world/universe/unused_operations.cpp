/*
 * Turns the portals of a BSP tree into faces of a node, and deletes wall quads that cover each
 * other from opposite sides. For the deletion, triangles of unindexed meshes are paired into
 * axis-aligned quads by rounded corners, the quads of all meshes are indexed by corner, and each
 * mesh is then marked and compacted. Quads name triangles by number, so they hold only until their
 * mesh is compacted. A shifted point test and a stub stand apart.
 */
#include "engine/world/universe/unused_operations.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <unordered_map>

#include "engine/object3d/mesh_settings.h"
#include "engine/object3d/records.h"
#include "engine/object3d/vertex_format.h"
#include "engine/world/bsp/polygons.h"
#include "engine/world/bsp/process.h"
#include "engine/world/bsp/tree.h"

namespace engine::world {
namespace {
namespace o3 = engine::object3d;
using o3::MeshRecord;

using CornerCells = std::array<int32_t, 3>;

struct CornerHash {
  size_t operator()(const CornerCells& c) const {
    uint64_t h = static_cast<uint32_t>(c[0]);
    h = h * 0x9E3779B97F4A7C15ull ^ static_cast<uint32_t>(c[1]);
    h = h * 0x9E3779B97F4A7C15ull ^ static_cast<uint32_t>(c[2]);
    return static_cast<size_t>(h ^ (h >> 29));
  }
};

// Corner 0 belongs to the first triangle alone; corners 1 to 3 are the second triangle's in its
// own order, so the four need not run round the outline. Stored directions are 0 and 1 for -x and
// +x, 4 and 5 for -z and +z.
struct Quad {
  int32_t first = 0, second = 0;  // triangle numbers in the mesh
  int32_t direction = 0;
  CornerCells corners[4] = {};
  MeshRecord* mesh = nullptr;
};

// The cast cuts towards zero: 2.75 to just under 3.75 gives 3, while -1.2 + 0.25 = -0.95 gives 0,
// so the cell at zero is wider. Later corner comparisons are exact comparisons of these cells.
CornerCells Rounded(const MeshRecord* m, int32_t v) {
  return CornerCells{static_cast<int32_t>(o3::GetMeshVertexPositionX(m, v) + 0.25f),
                static_cast<int32_t>(o3::GetMeshVertexPositionY(m, v) + 0.25f),
                static_cast<int32_t>(o3::GetMeshVertexPositionZ(m, v) + 0.25f)};
}

bool Contains(const CornerCells* list, int count, const CornerCells& c) { return std::find(list, list + count, c) != list + count; }

// Needs an unindexed mesh, where triangle t owns vertices 3t to 3t + 2. Each free triangle takes
// the lowest numbered free partner that passes the tests, so the result depends on triangle order.
void PairMeshTriangles(MeshRecord* mesh, std::vector<Quad>& quads) {
  const int32_t triangles = mesh->vertexCount / 3;
  std::vector<std::array<CornerCells, 3>> corners(static_cast<size_t>(triangles));
  std::unordered_map<CornerCells, std::vector<int32_t>, CornerHash> byCorner;
  for (int32_t t = 0; t < triangles; ++t) {
    for (int k = 0; k < 3; ++k) {
      corners[static_cast<size_t>(t)][static_cast<size_t>(k)] = Rounded(mesh, 3 * t + k);
      auto& list = byCorner[corners[static_cast<size_t>(t)][static_cast<size_t>(k)]];
      // Triangles come in rising order, so checking the last entry is enough to list a triangle
      // with two equal corners once.
      if (list.empty() || list.back() != t) list.push_back(t);
    }
  }
  std::vector<uint8_t> taken(static_cast<size_t>(triangles), 0);
  std::vector<int32_t> candidates;
  for (int32_t t = 0; t < triangles; ++t) {
    if (taken[static_cast<size_t>(t)]) continue;
    const auto& tc = corners[static_cast<size_t>(t)];
    // Only triangles sharing a corner can share two: the others are skipped in order anyway.
    candidates.clear();
    for (const CornerCells& c : tc) {
      const auto& list = byCorner[c];
      candidates.insert(candidates.end(), list.begin(), list.end());
    }
    std::sort(candidates.begin(), candidates.end());
    candidates.erase(std::unique(candidates.begin(), candidates.end()), candidates.end());
    for (int32_t u : candidates) {
      if (u == t || taken[static_cast<size_t>(u)]) continue;
      const auto& uc = corners[static_cast<size_t>(u)];
      int shared = 0;
      int unsharedU = -1;
      for (int k = 0; k < 3; ++k) {
        if (Contains(tc.data(), 3, uc[static_cast<size_t>(k)])) {
          ++shared;
        } else {
          unsharedU = k;
        }
      }
      // Three shared corners mean the same triangle or its reverse, fewer than two no common edge.
      // With two, unsharedU is the corner left over.
      if (shared != 2) continue;
      const CornerCells& s = uc[static_cast<size_t>(unsharedU)];
      CornerCells r = tc[0];
      for (const CornerCells& c : tc) {
        if (!Contains(uc.data(), 3, c)) {
          r = c;
          break;
        }
      }
      const CornerCells& a = uc[static_cast<size_t>((unsharedU + 1) % 3)];
      const CornerCells& b = uc[static_cast<size_t>((unsharedU + 2) % 3)];
      auto allOn = [&tc](int axis, int32_t value) {
        return tc[0][static_cast<size_t>(axis)] == value && tc[1][static_cast<size_t>(axis)] == value &&
               tc[2][static_cast<size_t>(axis)] == value;
      };
      auto rightAngle = [&](int p, int q) {
        return (s[static_cast<size_t>(p)] == a[static_cast<size_t>(p)] &&
                s[static_cast<size_t>(q)] == b[static_cast<size_t>(q)]) ||
               (s[static_cast<size_t>(p)] == b[static_cast<size_t>(p)] &&
                s[static_cast<size_t>(q)] == a[static_cast<size_t>(q)]);
      };
      // Both triangles must lie in one plane across an axis, with u's right angle at s. For s =
      // (0, 0, 0), a = (0, 0, 10), b = (0, 4, 0), x is constant and s matches a in y and b in z,
      // so it passes.
      const bool rectangle = (allOn(0, s[0]) && rightAngle(1, 2)) || (allOn(1, s[1]) && rightAngle(0, 2)) ||
                             (allOn(2, s[2]) && rightAngle(0, 1));
      if (!rectangle) continue;
      const float nt[3] = {o3::GetMeshVertexNormalX(mesh, 3 * t), o3::GetMeshVertexNormalY(mesh, 3 * t),
                           o3::GetMeshVertexNormalZ(mesh, 3 * t)};
      const float nu[3] = {o3::GetMeshVertexNormalX(mesh, 3 * u), o3::GetMeshVertexNormalY(mesh, 3 * u),
                           o3::GetMeshVertexNormalZ(mesh, 3 * u)};
      bool alike = true;
      // The cast drops the fraction, so normals count as alike while every component differs by
      // less than 1.
      for (int k = 0; k < 3; ++k) alike &= static_cast<int32_t>(nt[k] - nu[k]) == 0;
      if (!alike) continue;
      int32_t direction = -1;
      // Later tests overwrite earlier ones: (0.6, 0, -0.7) gives 4. With no component beyond 0.5
      // the direction stays -1 and, like 2 and 3 for floors and ceilings, makes no quad.
      if (nt[0] < -0.5f) direction = 0;
      if (nt[0] > 0.5f) direction = 1;
      if (nt[1] < -0.5f) direction = 2;
      if (nt[1] > 0.5f) direction = 3;
      if (nt[2] < -0.5f) direction = 4;
      if (nt[2] > 0.5f) direction = 5;
      if (direction == 0 || direction == 1 || direction == 4 || direction == 5) {
        Quad q;
        q.first = t;
        q.second = u;
        q.direction = direction;
        q.mesh = mesh;
        q.corners[0] = r;
        for (int k = 0; k < 3; ++k) q.corners[k + 1] = uc[static_cast<size_t>(k)];
        // In a rectangle, three times the lone corner minus the sum of the others is twice the
        // side on that axis. A wall 10 wide and 4 high gives 20 and 8, and 8 < 10 stores it; at 5
        // high, 10 < 10 does not.
        auto spread = [&q](int axis) {
          const size_t i = static_cast<size_t>(axis);
          return std::abs(3.0f * static_cast<float>(q.corners[0][i]) -
                          static_cast<float>(q.corners[1][i] + q.corners[2][i] + q.corners[3][i]));
        };
        const float across = direction <= 1 ? spread(2) : spread(0);
        if (spread(1) < across * 0.5f) quads.push_back(q);
      }
      // Both triangles are used up even when no quad was stored, so a floor pair is not tried
      // again with other partners.
      taken[static_cast<size_t>(t)] = 1;
      taken[static_cast<size_t>(u)] = 1;
      break;
    }
  }
}

}  // namespace

// Feeds the mesh to the tree triangle by triangle and copies the portals found into the node.
// Every path answers true, so the result does not tell whether a tree was built.
bool BuildUniverseBspTree(UniverseNode* node) {
  if (!node || node->meshes.empty() || !node->meshes[0]) return true;
  MeshRecord* m = node->meshes[0];
  if (m->render->transparency) return true;
  namespace bsp = engine::world::bsp;
  bsp::cBSPTree tree;
  bsp::cProcessPRT portals;
  bsp::cMesh faces;
  bsp::TreeOptions options;
  options.enabled = 1;
  options.faceMode = 0;
  options.splitWeight = 3.0f;
  options.candidateLimit = 60;
  options.solidBack = 1;
  options.enclosingBox = 0;
  options.flag = 0;
  options.unset = 0;
  tree.SetOptions(options);
  portals.SetOptions(1, 1);
  auto vertex = [m](int32_t v) {
    bsp::cVertex out(bsp::cVector3(o3::GetMeshVertexPositionX(m, v), o3::GetMeshVertexPositionY(m, v),
                                   o3::GetMeshVertexPositionZ(m, v)));
    out.normal = bsp::cVector3(o3::GetMeshVertexNormalX(m, v), o3::GetMeshVertexNormalY(m, v),
                               o3::GetMeshVertexNormalZ(m, v));
    out.u = o3::GetMeshVertexU(m, v);
    out.v = o3::GetMeshVertexV(m, v);
    return out;
  };
  // The smaller count keeps reads inside the index array; a mesh without indices gives no faces.
  const int32_t count = std::min<int32_t>(m->indexCount, static_cast<int32_t>(m->indices.size())) / 3;
  for (int32_t k = 0; k < count; ++k) {
    int32_t idx[3];
    bool inside = true;
    for (int i = 0; i < 3; ++i) {
      idx[i] = m->indices[static_cast<size_t>(3 * k + i)];
      inside &= idx[i] < m->vertexCount;
    }
    if (!inside) continue;  // an index beyond the vertices names nothing
    auto face = std::make_unique<bsp::cFace>();
    for (int i = 0; i < 3; ++i) face->vertices.push_back(vertex(idx[i]));
    const bsp::cVector3& a = face->vertices[0].position;
    const bsp::cVector3& b = face->vertices[1].position;
    const bsp::cVector3& c = face->vertices[2].position;
    const float e1[3] = {b.x - a.x, b.y - a.y, b.z - a.z}, e2[3] = {c.x - a.x, c.y - a.y, c.z - a.z};
    // The winding decides where the face points, not the mesh's vertex normals. A triangle without
    // area keeps a zero normal, as dividing by its length is skipped.
    float n[3] = {e1[1] * e2[2] - e1[2] * e2[1], e1[2] * e2[0] - e1[0] * e2[2], e1[0] * e2[1] - e1[1] * e2[0]};
    const float length = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
    if (length > 0) {
      for (float& f : n) f /= length;
    }
    face->normal = bsp::cVector3(n[0], n[1], n[2]);
    faces.faces.push_back(std::move(face));
  }
  faces.bounds.InitBoundingBox();
  std::vector<const bsp::cFace*> list;
  for (const auto& f : faces.faces) list.push_back(f.get());
  if (!list.empty() && tree.AddFacesToTree(list.data(), static_cast<int32_t>(list.size()), true) == 0 &&
      tree.BuildTree() == bsp::kTreeOk) {
    portals.GeneratePortals(&tree);
  }
  int32_t four = 0;
  for (int32_t i = 0; i < tree.PortalCount(); ++i) {
    const bsp::cBSPPortal* p = tree.Portal(i);
    if (p && p->vertices.size() == 4) ++four;
  }
  node->skipFaces = static_cast<uint32_t>(four);
  node->bspFaces.clear();
  if (four == 0) return true;
  node->bspFaces.resize(static_cast<size_t>(four));
  const o3::CollisionBounds& box = m->bounds;
  // Moves on only for a portal inside the box, so filled entries sit at the front without gaps. It
  // cannot pass the end, because the count above used the same four-corner test.
  size_t next = 0;
  for (int32_t i = 0; i < tree.PortalCount(); ++i) {
    const bsp::cBSPPortal* p = tree.Portal(i);
    if (!p || p->vertices.size() != 4) continue;
    bool inside = true;
    for (const bsp::cVertex& v : p->vertices) {
      inside &= v.position.x >= box.boxMin.x - 1 && v.position.x <= box.boxMax.x + 1 &&
                v.position.y >= box.boxMin.y - 1 && v.position.y <= box.boxMax.y + 1 &&
                v.position.z >= box.boxMin.z - 1 && v.position.z <= box.boxMax.z + 1;
    }
    if (!inside) continue;
    UniverseNodeFace& face = node->bspFaces[next++];
    for (int k = 0; k < 4; ++k) {
      const bsp::cVertex& v = p->vertices[static_cast<size_t>(k)];
      face.vertices[k] = UniverseBoxVertex{v.position.x, v.position.y, v.position.z, v.normal.x, v.normal.y,
                                           v.normal.z, 0xFFFF0000u, v.u, v.v};
    }
  }
  return true;
}

// The shift acts on both ends, so the box moves rather than grows: for 0 to 10, -0.005 is inside
// and 9.995 outside. A NaN coordinate fails the comparison and gives false.
bool NodeContainsPointLoose(const UniverseNode* node, float x, float y, float z) {
  if (!node) return false;
  const float p[3] = {x + 0.01f, y + 0.01f, z + 0.01f};
  const float lo[3] = {node->centre.x - node->halfSize.x, node->centre.y - node->halfSize.y,
                       node->centre.z - node->halfSize.z};
  const float hi[3] = {node->centre.x + node->halfSize.x, node->centre.y + node->halfSize.y,
                       node->centre.z + node->halfSize.z};
  for (int k = 0; k < 3; ++k) {
    if (!(lo[k] <= p[k] && p[k] <= hi[k])) return false;
  }
  return true;
}

bool UniverseStub(int32_t, int32_t, int32_t, int32_t, int32_t, int32_t, int32_t, int32_t, int32_t, int32_t, int32_t,
                  int32_t, int32_t) {
  return false;
}

// Collects the quads of all meshes before changing any, because the two sides of a wall may belong
// to different meshes. A mesh that cannot be unindexed gives no quads and so loses nothing.
void RemoveBackToBackQuads() {
  UniverseRecord* u = CurrentUniverse();
  if (!u) return;
  std::vector<Quad> quads;
  for (MeshRecord* mesh : u->universeMeshes) {
    if (!mesh || (!mesh->indices.empty() && !o3::ConvertMeshToUnindexed(mesh))) continue;
    PairMeshTriangles(mesh, quads);
  }
  // Each quad is listed under all its corners, not just the first. A match must contain q's corner
  // 0, so one lookup below finds every possible partner.
  std::unordered_map<CornerCells, std::vector<size_t>, CornerHash> byFirstCorner;
  for (size_t i = 0; i < quads.size(); ++i) {
    for (const CornerCells& c : quads[i].corners) {
      auto& list = byFirstCorner[c];
      if (list.empty() || list.back() != i) list.push_back(i);
    }
  }
  for (MeshRecord* mesh : u->universeMeshes) {
    if (!mesh) continue;
    const int32_t triangles = mesh->vertexCount / 3;
    std::vector<uint8_t> removed(static_cast<size_t>(std::max(triangles, 0)), 0);
    // Each mesh goes through the whole quad list but marks only its own triangles; a partner in
    // another mesh is removed in that mesh's turn.
    auto remove = [&](const Quad& q) {
      if (q.mesh != mesh) return;
      removed[static_cast<size_t>(q.first)] = 1;
      removed[static_cast<size_t>(q.second)] = 1;
    };
    for (const Quad& q : quads) {
      // 0 pairs with 1 and 4 with 5, so a quad never matches itself or a copy facing the same way.
      const int32_t opposite = q.direction ^ 1;
      for (size_t ri : byFirstCorner[q.corners[0]]) {
        const Quad& r = quads[ri];
        if (r.direction != opposite) continue;
        bool all = true;
        for (const CornerCells& c : q.corners) all &= Contains(r.corners, 4, c);
        if (!all) continue;
        remove(q);
        remove(r);
      }
    }
    if (std::find(removed.begin(), removed.end(), 1) == removed.end()) continue;
    const size_t size = static_cast<size_t>(mesh->vertexSize);
    std::vector<uint8_t> kept;
    kept.reserve(mesh->vertices.size());
    int32_t keptVertices = 0;
    for (int32_t t = 0; t < triangles; ++t) {
      if (removed[static_cast<size_t>(t)]) continue;
      // Vertices are copied as raw bytes, whatever their format: at 32 bytes each, triangle 2
      // starts at byte 3 * 2 * 32 = 192.
      const auto begin = mesh->vertices.begin() + static_cast<std::ptrdiff_t>(3 * static_cast<size_t>(t) * size);
      kept.insert(kept.end(), begin, begin + static_cast<std::ptrdiff_t>(3 * size));
      keptVertices += 3;
    }
    mesh->vertices = std::move(kept);
    // The counts must agree with the shortened data. A mesh that loses every triangle stays in the
    // universe with zero counts.
    mesh->vertexCount = keptVertices;
    mesh->drawVertexCount = keptVertices;
    mesh->drawPrimitiveCount = keptVertices / 3;
    mesh->verticesChanged = 1;
  }
}

}  // namespace engine::world
