#include "engine/world/universe/unused_operations.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <unordered_map>

#include "engine/object3d/mesh_settings.h"
#include "engine/object3d/records.h"
#include "engine/object3d/vertex_format.h"

namespace engine::world {
namespace {
namespace o3 = engine::object3d;
using o3::MeshRecord;

using Corner = std::array<int32_t, 3>;

struct CornerHash {
  size_t operator()(const Corner& c) const {
    uint64_t h = static_cast<uint32_t>(c[0]);
    h = h * 0x9E3779B97F4A7C15ull ^ static_cast<uint32_t>(c[1]);
    h = h * 0x9E3779B97F4A7C15ull ^ static_cast<uint32_t>(c[2]);
    return static_cast<size_t>(h ^ (h >> 29));
  }
};

struct Quad {
  int32_t first = 0, second = 0;  // triangle numbers in the mesh
  int32_t direction = 0;
  Corner corners[4] = {};
  MeshRecord* mesh = nullptr;
};

Corner Rounded(const MeshRecord* m, int32_t v) {
  return Corner{static_cast<int32_t>(o3::GetMeshVertexPositionX(m, v) + 0.25f),
                static_cast<int32_t>(o3::GetMeshVertexPositionY(m, v) + 0.25f),
                static_cast<int32_t>(o3::GetMeshVertexPositionZ(m, v) + 0.25f)};
}

bool Contains(const Corner* list, int count, const Corner& c) { return std::find(list, list + count, c) != list + count; }

void PairMeshTriangles(MeshRecord* mesh, std::vector<Quad>& quads) {
  const int32_t triangles = mesh->vertexCount / 3;
  std::vector<std::array<Corner, 3>> corners(static_cast<size_t>(triangles));
  std::unordered_map<Corner, std::vector<int32_t>, CornerHash> byCorner;
  for (int32_t t = 0; t < triangles; ++t) {
    for (int k = 0; k < 3; ++k) {
      corners[static_cast<size_t>(t)][static_cast<size_t>(k)] = Rounded(mesh, 3 * t + k);
      auto& list = byCorner[corners[static_cast<size_t>(t)][static_cast<size_t>(k)]];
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
    for (const Corner& c : tc) {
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
      if (shared != 2) continue;
      const Corner& s = uc[static_cast<size_t>(unsharedU)];
      Corner r = tc[0];
      for (const Corner& c : tc) {
        if (!Contains(uc.data(), 3, c)) {
          r = c;
          break;
        }
      }
      const Corner& a = uc[static_cast<size_t>((unsharedU + 1) % 3)];
      const Corner& b = uc[static_cast<size_t>((unsharedU + 2) % 3)];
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
      const bool rectangle = (allOn(0, s[0]) && rightAngle(1, 2)) || (allOn(1, s[1]) && rightAngle(0, 2)) ||
                             (allOn(2, s[2]) && rightAngle(0, 1));
      if (!rectangle) continue;
      const float nt[3] = {o3::GetMeshVertexNormalX(mesh, 3 * t), o3::GetMeshVertexNormalY(mesh, 3 * t),
                           o3::GetMeshVertexNormalZ(mesh, 3 * t)};
      const float nu[3] = {o3::GetMeshVertexNormalX(mesh, 3 * u), o3::GetMeshVertexNormalY(mesh, 3 * u),
                           o3::GetMeshVertexNormalZ(mesh, 3 * u)};
      bool alike = true;
      for (int k = 0; k < 3; ++k) alike &= static_cast<int32_t>(nt[k] - nu[k]) == 0;
      if (!alike) continue;
      int32_t direction = -1;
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
        auto spread = [&q](int axis) {
          const size_t i = static_cast<size_t>(axis);
          return std::abs(3.0f * static_cast<float>(q.corners[0][i]) -
                          static_cast<float>(q.corners[1][i] + q.corners[2][i] + q.corners[3][i]));
        };
        const float across = direction <= 1 ? spread(2) : spread(0);
        if (spread(1) < across * 0.5f) quads.push_back(q);
      }
      taken[static_cast<size_t>(t)] = 1;
      taken[static_cast<size_t>(u)] = 1;
      break;
    }
  }
}

}  // namespace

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

void RemoveBackToBackQuads() {
  UniverseRecord* u = CurrentUniverse();
  if (!u) return;
  std::vector<Quad> quads;
  for (MeshRecord* mesh : u->universeMeshes) {
    if (!mesh || (!mesh->indices.empty() && !o3::ConvertMeshToUnindexed(mesh))) continue;
    PairMeshTriangles(mesh, quads);
  }
  std::unordered_map<Corner, std::vector<size_t>, CornerHash> byFirstCorner;
  for (size_t i = 0; i < quads.size(); ++i) {
    for (const Corner& c : quads[i].corners) {
      auto& list = byFirstCorner[c];
      if (list.empty() || list.back() != i) list.push_back(i);
    }
  }
  for (MeshRecord* mesh : u->universeMeshes) {
    if (!mesh) continue;
    const int32_t triangles = mesh->vertexCount / 3;
    std::vector<uint8_t> removed(static_cast<size_t>(std::max(triangles, 0)), 0);
    auto remove = [&](const Quad& q) {
      if (q.mesh != mesh) return;
      removed[static_cast<size_t>(q.first)] = 1;
      removed[static_cast<size_t>(q.second)] = 1;
    };
    for (const Quad& q : quads) {
      const int32_t opposite = q.direction ^ 1;
      for (size_t ri : byFirstCorner[q.corners[0]]) {
        const Quad& r = quads[ri];
        if (r.direction != opposite) continue;
        bool all = true;
        for (const Corner& c : q.corners) all &= Contains(r.corners, 4, c);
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
      const auto begin = mesh->vertices.begin() + static_cast<std::ptrdiff_t>(3 * static_cast<size_t>(t) * size);
      kept.insert(kept.end(), begin, begin + static_cast<std::ptrdiff_t>(3 * size));
      keptVertices += 3;
    }
    mesh->vertices = std::move(kept);
    mesh->vertexCount = keptVertices;
    mesh->drawVertexCount = keptVertices;
    mesh->drawPrimitiveCount = keptVertices / 3;
    mesh->verticesChanged = 1;
  }
}

}  // namespace engine::world
