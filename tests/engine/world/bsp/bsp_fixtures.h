/*
 * Builds quads and axis-aligned boxes as lists of faces, hands them to a BSP tree and offers two
 * small measures for checking what comes back. The vectors returned by the builders own the faces;
 * the tree is given a temporary array of plain pointers to them. A quad stores the normal it is
 * handed and does not derive it from its corners.
 */
#pragma once
// Small hand-made shapes for the BSP compiler's tests.
#include <array>
#include <memory>
#include <vector>

#include "engine/world/bsp/polygons.h"
#include "engine/world/bsp/tree.h"

namespace bsp_test {
using namespace engine::world::bsp;

inline std::unique_ptr<cFace> Quad(const std::array<cVector3, 4>& corners, const cVector3& normal) {
  auto face = std::make_unique<cFace>();
  for (const cVector3& c : corners) {
    cVertex v(c);
    v.normal = normal;
    face->vertices.push_back(v);
  }
  face->normal = normal;
  return face;
}

// The six faces of the box lo..hi as quads; outward normals, or inward ones.
inline std::vector<std::unique_ptr<cFace>> BoxQuads(const cVector3& lo, const cVector3& hi, bool inward) {
  std::vector<std::unique_ptr<cFace>> faces;
  // Only the sign of the normals depends on inward. The corner order is the same either way, so
  // with lo below hi (p1 - p0) x (p2 - p0) points out of the box in both cases.
  const float s = inward ? -1.0f : 1.0f;
  const cVector3 a = lo, b = hi;
  faces.push_back(Quad({{{b.x, a.y, a.z}, {b.x, b.y, a.z}, {b.x, b.y, b.z}, {b.x, a.y, b.z}}}, {s, 0, 0}));
  faces.push_back(Quad({{{a.x, a.y, b.z}, {a.x, b.y, b.z}, {a.x, b.y, a.z}, {a.x, a.y, a.z}}}, {-s, 0, 0}));
  faces.push_back(Quad({{{a.x, b.y, a.z}, {a.x, b.y, b.z}, {b.x, b.y, b.z}, {b.x, b.y, a.z}}}, {0, s, 0}));
  faces.push_back(Quad({{{a.x, a.y, b.z}, {a.x, a.y, a.z}, {b.x, a.y, a.z}, {b.x, a.y, b.z}}}, {0, -s, 0}));
  faces.push_back(Quad({{{a.x, a.y, b.z}, {b.x, a.y, b.z}, {b.x, b.y, b.z}, {a.x, b.y, b.z}}}, {0, 0, s}));
  faces.push_back(Quad({{{a.x, b.y, a.z}, {b.x, b.y, a.z}, {b.x, a.y, a.z}, {a.x, a.y, a.z}}}, {0, 0, -s}));
  return faces;
}

inline std::vector<const cFace*> Pointers(const std::vector<std::unique_ptr<cFace>>& faces) {
  std::vector<const cFace*> out;
  for (const auto& f : faces) out.push_back(f.get());
  return out;
}

inline int32_t AddAll(cBSPTree& tree, const std::vector<std::unique_ptr<cFace>>& faces, bool copy = true) {
  const auto pointers = Pointers(faces);
  return tree.AddFacesToTree(pointers.data(), static_cast<int32_t>(pointers.size()), copy);
}

inline cVector3 Centroid(const cPolygon& p) {
  // The plain average of the corners, not weighted by area. At least one vertex is needed, as the
  // count is the divisor.
  cVector3 c;
  for (const auto& v : p.vertices) c += v.position;
  return c / static_cast<float>(p.vertices.size());
}

// Strictly inside the box, by more than the plane tolerance.
inline bool StrictlyInside(const cVector3& p, const cVector3& lo, const cVector3& hi) {
  // For a side from 0 to 1 this accepts 0.02 < x < 0.98, so a point 0.015 from a face does not
  // count as inside.
  const float e = 0.02f;
  return p.x > lo.x + e && p.x < hi.x - e && p.y > lo.y + e && p.y < hi.y - e && p.z > lo.z + e && p.z < hi.z - e;
}
}  // namespace bsp_test
