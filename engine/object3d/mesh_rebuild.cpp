// Reduction with a skirt, the voxel-grid rebuild and the coverage test.
#include "engine/object3d/mesh_rebuild.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <memory>
#include <queue>
#include <unordered_map>
#include <vector>

#include "engine/core/error.h"
#include "engine/object3d/geometry_builders.h"
#include "engine/object3d/library.h"
#include "engine/object3d/vertex_format.h"
#include "platform/math/math.h"

namespace engine::object3d {

namespace pm = platform::math;

namespace {

// Replaces meshes by simpler shapes and tests how fully they fill their extent. The voxel rebuild
// casts rays along z to open cells of a shared grid, merges the solid rest into boxes and writes
// the box sides that face outside. The coverage test casts rays along the mesh's thinnest axis and
// grades how many hit. The reduction welds equal vertices, collapses the cheapest edges by quadric
// error and hangs a skirt around the result. All of them read triangles through ReadCorners. The
// grid and its switch are one static state without a lock, so two rebuilds must not run at once.
constexpr int32_t kMaxCells = 50;
// The state in which every used cell starts; rays then turn cells to kOutside.
constexpr uint8_t kSolid = 255;
// Marks cells already in a box. They can neither start nor join another box, and since they are
// not kOutside either, no face is written against them.
constexpr uint8_t kTaken = 254;
constexpr uint8_t kOutside = 253;

struct RebuildState {
  // The voxel grid: a fixed block, so no allocation depends on the counts.
  std::array<uint8_t, kMaxCells * kMaxCells * kMaxCells> cells{};
  // Chooses how AxisRays looks for triangles; the answers are the same either way.
  bool triangleGrid = true;
};

// Built on first use and shared by all callers, so the cells still hold the previous rebuild when
// the next one begins.
RebuildState& Rebuild() {
  static RebuildState state;
  return state;
}

float Axis(const Vec3& v, int axis) { return axis == 0 ? v.x : axis == 1 ? v.y : v.z; }
// The conditional yields the component itself, not a copy, so the assignment changes v.
void SetAxis(Vec3& v, int axis, float value) { (axis == 0 ? v.x : axis == 1 ? v.y : v.z) = value; }

// ---- Reading a mesh's triangles ----

// The corners of the mesh's triangles as vertex numbers (lists, strips and
// fans, indexed or not; 65,536 vertices or more read the indices as 32-bit
// values). False when a corner lies outside the vertices or the arrays are short.
bool ReadCorners(const MeshRecord* mesh, std::vector<uint32_t>& corners) {
  corners.clear();
  if (!mesh || mesh->vertexCount <= 0 || mesh->indexCount < 0 || mesh->vertexSize <= 0) return false;
  if (mesh->vertices.size() < static_cast<size_t>(mesh->vertexCount) * static_cast<size_t>(mesh->vertexSize)) {
    return false;
  }
  std::vector<uint32_t> order;
  if (mesh->indexCount > 0) {
    // The index array holds 16-bit elements, so a 32-bit index fills two of them: 6 indices over
    // 70,000 vertices need 12 elements.
    const bool wide = mesh->vertexCount >= 65536;
    const size_t need = static_cast<size_t>(mesh->indexCount) * (wide ? 2 : 1);
    if (mesh->indices.size() < need) return false;
    order.resize(static_cast<size_t>(mesh->indexCount));
    if (wide) {
      std::memcpy(order.data(), mesh->indices.data(), order.size() * 4);
    } else {
      std::copy_n(mesh->indices.begin(), order.size(), order.begin());
    }
  } else {
    order.resize(static_cast<size_t>(mesh->vertexCount));
    // Without indices the vertices are taken in their stored order, which lets the code below
    // treat both kinds alike.
    for (size_t i = 0; i < order.size(); ++i) order[i] = static_cast<uint32_t>(i);
  }
  // Checked once here for the whole list, so later reads by corner number stay within the
  // vertices.
  for (uint32_t c : order) {
    if (c >= static_cast<uint32_t>(mesh->vertexCount)) return false;
  }
  const size_t n = order.size();
  if (mesh->primitiveType == kTriangleStrip || mesh->primitiveType == kTriangleFan) {
    // Written as k + 2 < n because n - 2 would wrap round for fewer than two entries.
    for (size_t k = 0; k + 2 < n; ++k) {
      if (mesh->primitiveType == kTriangleFan) {
        corners.insert(corners.end(), {order[0], order[k + 1], order[k + 2]});
      } else if (k % 2 == 0) {
        corners.insert(corners.end(), {order[k], order[k + 1], order[k + 2]});
      } else {
        // Every second strip triangle runs the other way, so its first two corners are swapped to
        // keep one facing: the strip 0, 1, 2, 3 gives (0,1,2) and (2,1,3).
        corners.insert(corners.end(), {order[k + 1], order[k], order[k + 2]});
      }
    }
  } else {
    // Leftover entries that make no whole triangle are dropped: 8 entries leave 6.
    corners.assign(order.begin(), order.begin() + static_cast<std::ptrdiff_t>(n - n % 3));
  }
  return true;
}

// Takes y and z as the two floats right after x.
Vec3 PositionOf(const MeshRecord* mesh, const FVFLayout& l, uint32_t vertex) {
  const float* p = VertexFloat(mesh, l, static_cast<int32_t>(vertex), kLayoutX);
  return Vec3{p[0], p[1], p[2]};
}

struct Triangle {
  Vec3 a, b, c;
};

// Can succeed with an empty list, for instance for a mesh of two vertices; TriangleBounds turns
// that case away for its callers.
bool ReadTriangles(const MeshRecord* mesh, std::vector<Triangle>& out) {
  out.clear();
  FVFLayout l;
  std::vector<uint32_t> corners;
  if (!mesh || !GetFVFLayout(mesh, &l) || !LayoutHasPosition(l) || !ReadCorners(mesh, corners)) return false;
  out.reserve(corners.size() / 3);
  for (size_t i = 0; i + 2 < corners.size(); i += 3) {
    out.push_back({PositionOf(mesh, l, corners[i]), PositionOf(mesh, l, corners[i + 1]),
                   PositionOf(mesh, l, corners[i + 2])});
  }
  return true;
}

bool TriangleBounds(const std::vector<Triangle>& tris, Vec3& lo, Vec3& hi) {
  if (tris.empty()) return false;
  // Starting from a real corner avoids made-up extreme values that would need replacing.
  lo = hi = tris[0].a;
  for (const Triangle& t : tris) {
    for (const Vec3& p : {t.a, t.b, t.c}) {
      lo = pm::Vec3Minimize(lo, p);
      hi = pm::Vec3Maximize(hi, p);
    }
  }
  return true;
}

// ---- Rays along one axis ----

// Answers rays that run along one axis, either by testing every triangle or
// through a grid over the two other axes that lists, per cell, the triangles
// whose extent (a little widened) overlaps it. A ray can only hit a triangle
// whose extent holds the ray's two other coordinates, so both ways find the
// same triangles and give the same distances.
class AxisRays {
 public:
  // rays: about how many rays will be cast (the grid is sized for them).
  AxisRays(const std::vector<Triangle>& tris, int axis, bool grid, int64_t rays) : tris_(tris) {
    // The two axes across the ray: y and z for x, x and z for y, x and y for z.
    u_ = axis == 0 ? 1 : 0;
    v_ = axis == 2 ? 1 : 2;
    // gridOn_ is still false here, so Visit falls back to testing the whole list.
    if (!grid || tris.empty()) return;
    lo_[0] = lo_[1] = INFINITY;
    float hi[2] = {-INFINITY, -INFINITY};
    for (const Triangle& t : tris) {
      for (const Vec3& p : {t.a, t.b, t.c}) {
        lo_[0] = std::min(lo_[0], Axis(p, u_));
        lo_[1] = std::min(lo_[1], Axis(p, v_));
        hi[0] = std::max(hi[0], Axis(p, u_));
        hi[1] = std::max(hi[1], Axis(p, v_));
      }
    }
    const float span = std::max(hi[0] - lo_[0], hi[1] - lo_[1]);
    // Grows with the mesh so that rounding at cell borders cannot lose a triangle, and stays above
    // zero for a flat one. A span of 100 gives about 0.01.
    pad_ = 1e-4f * (span + 1.0f);
    lo_[0] -= pad_;
    lo_[1] -= pad_;
    hi[0] += pad_;
    hi[1] += pad_;
    // The smaller of triangle count and ray count sets the number of cells, as a finer grid would
    // cost more to fill than it saves. With 10,000 triangles and 22,500 rays the grid becomes 100
    // by 100.
    const double cells = static_cast<double>(std::min<int64_t>(static_cast<int64_t>(tris.size()), std::max<int64_t>(rays, 1)));
    n_ = std::clamp(static_cast<int>(std::sqrt(cells)), 1, 256);
    size_[0] = (hi[0] - lo_[0]) / static_cast<float>(n_);
    size_[1] = (hi[1] - lo_[1]) / static_cast<float>(n_);
    // Written as a negated comparison so that a NaN size ends here too.
    if (!(size_[0] > 0.0f) || !(size_[1] > 0.0f)) return;  // flat across an axis: plain loop
    // One entry more than there are cells, so that the end of the last cell's list can be read
    // like the others.
    std::vector<uint32_t> counts(static_cast<size_t>(n_) * n_ + 1, 0);
    // Visits every cell that the triangle's padded extent overlaps. Both passes below go through
    // it, so the counts and the filled entries agree.
    auto each = [&](const Triangle& t, auto visit) {
      float a0 = std::min({Axis(t.a, u_), Axis(t.b, u_), Axis(t.c, u_)}) - pad_;
      float a1 = std::max({Axis(t.a, u_), Axis(t.b, u_), Axis(t.c, u_)}) + pad_;
      float b0 = std::min({Axis(t.a, v_), Axis(t.b, v_), Axis(t.c, v_)}) - pad_;
      float b1 = std::max({Axis(t.a, v_), Axis(t.b, v_), Axis(t.c, v_)}) + pad_;
      int i0 = Cell(a0, 0), i1 = Cell(a1, 0), j0 = Cell(b0, 1), j1 = Cell(b1, 1);
      for (int j = j0; j <= j1; ++j) {
        for (int i = i0; i <= i1; ++i) visit(static_cast<size_t>(j) * n_ + i);
      }
    };
    // Counting is shifted by one cell, so the running sum turns counts into start positions: cells
    // with 2, 0 and 3 triangles give 0, 2, 2, 5.
    for (const Triangle& t : tris) each(t, [&](size_t cell) { counts[cell + 1] += 1; });
    for (size_t c = 1; c < counts.size(); ++c) counts[c] += counts[c - 1];
    // Saved before the next pass, which uses counts as write positions and moves them on.
    start_ = counts;
    list_.resize(counts.back());
    for (size_t k = 0; k < tris.size(); ++k) {
      each(tris[k], [&](size_t cell) { list_[counts[cell]++] = static_cast<uint32_t>(k); });
    }
    // Set last, so that a return further up leaves the plain loop in charge.
    gridOn_ = true;
  }

  // The nearest hit of the ray from origin along dir (the axis, either way).
  bool Nearest(const Vec3& origin, const Vec3& dir, float* distance) const {
    bool hit = false;
    float best = 0;
    Visit(origin, [&](const Triangle& t) {
      float d = 0;
      if (pm::IntersectTriangle(t.a, t.b, t.c, origin, dir, nullptr, nullptr, &d) && (!hit || d < best)) {
        best = d;
        hit = true;
      }
      // Triangles come in list order, not by distance, so the search goes on after a hit.
      return false;
    });
    // On a miss the caller's distance keeps its old value.
    if (hit) *distance = best;
    return hit;
  }

  // True when the ray hits any triangle nearer than the limit.
  bool AnyNearer(const Vec3& origin, const Vec3& dir, float limit) const {
    // Stops at the first hit below the limit, which makes it cheaper than Nearest where the
    // distance itself is not needed.
    return Visit(origin, [&](const Triangle& t) {
      float d = 0;
      return pm::IntersectTriangle(t.a, t.b, t.c, origin, dir, nullptr, nullptr, &d) && d < limit;
    });
  }

 private:
  int Cell(float value, int k) const {
    int c = static_cast<int>(std::floor((value - lo_[k]) / size_[k]));
    // A value on the upper edge would give cell n_, one too many, and is put into the last cell.
    return std::clamp(c, 0, n_ - 1);
  }

  // Calls test with each candidate triangle until it returns true.
  template <typename Test>
  bool Visit(const Vec3& origin, Test test) const {
    if (!gridOn_) {
      for (const Triangle& t : tris_) {
        if (test(t)) return true;
      }
      return false;
    }
    const float a = Axis(origin, u_), b = Axis(origin, v_);
    // Outside the padded extent of all triangles no hit is possible, and the clamping in Cell
    // would pick an unrelated border cell.
    if (a < lo_[0] || b < lo_[1] || a > lo_[0] + size_[0] * n_ || b > lo_[1] + size_[1] * n_) return false;
    const size_t cell = static_cast<size_t>(Cell(b, 1)) * n_ + Cell(a, 0);
    for (uint32_t k = start_[cell]; k < start_[cell + 1]; ++k) {
      if (test(tris_[list_[k]])) return true;
    }
    return false;
  }

  // A reference, so the caller's triangle list must stay alive and unchanged while rays are cast.
  const std::vector<Triangle>& tris_;
  int u_ = 0, v_ = 1;
  bool gridOn_ = false;
  int n_ = 1;
  float lo_[2] = {0, 0};
  float size_[2] = {1, 1};
  float pad_ = 0;
  // The triangles of cell c are list_[start_[c]] up to, but not including, list_[start_[c + 1]].
  std::vector<uint32_t> start_;
  std::vector<uint32_t> list_;
};

// ---- Voxel grid ----

struct Grid {
  // The cells in use per axis, at most kMaxCells.
  int n[3];
  // The steps between rows and layers are fixed at kMaxCells, whatever n holds: cell (1, 2, 3) is
  // entry (3 * 50 + 2) * 50 + 1 = 7601. A const Grid still gives write access, since the cells
  // live in the shared state.
  uint8_t& at(int x, int y, int z) const {
    return Rebuild().cells[(static_cast<size_t>(z) * kMaxCells + y) * kMaxCells + x];
  }
};

struct Box {
  int lo[3];
  int hi[3];  // exclusive
};

// One face to write: a box (in cells) and the side, -x, +x, -y, +y, -z, +z.
struct CellFace {
  Box box;
  // side / 2 is the axis and an odd side is the high end, so 3 means +y.
  int side;
};

// The cells of the layer beyond a box side, one rectangle of it: true when
// every cell of the rectangle is solid (for growing).
bool LayerSolid(const Grid& g, const Box& b, int axis, int layer) {
  int lo[3] = {b.lo[0], b.lo[1], b.lo[2]}, hi[3] = {b.hi[0], b.hi[1], b.hi[2]};
  // Flattens a copy of the box to the one layer under test. The caller makes sure the layer lies
  // inside the grid.
  lo[axis] = layer;
  hi[axis] = layer + 1;
  for (int z = lo[2]; z < hi[2]; ++z) {
    for (int y = lo[1]; y < hi[1]; ++y) {
      for (int x = lo[0]; x < hi[0]; ++x) {
        if (g.at(x, y, z) != kSolid) return false;
      }
    }
  }
  return true;
}

// The parts of one side of a box that face outside: the grid's edge, or the
// outside cells beyond it. A side that lies partly against another box is
// written only where it faces outside, so merged boxes show no inner faces.
void ExposedFaces(const Grid& g, const Box& b, int side, std::vector<CellFace>& out) {
  const int axis = side / 2;
  const bool high = side % 2 == 1;
  // As hi is exclusive, it already names the first layer beyond the box; on the low side that
  // layer is lo - 1.
  const int layer = high ? b.hi[axis] : b.lo[axis] - 1;
  // Keeps the box's extent along the axis, so a partial face lies in the same plane as the full
  // one and only its p and q ranges shrink.
  Box slab = b;
  // Beyond the grid there are no cells to ask, so the whole side counts as exposed.
  if (layer < 0 || layer >= g.n[axis]) {
    out.push_back({b, side});
    return;
  }
  // The two axes across the side, and which of their cells are exposed.
  const int p = axis == 0 ? 1 : 0, q = axis == 2 ? 1 : 2;
  const int w = b.hi[p] - b.lo[p], h = b.hi[q] - b.lo[q];
  std::vector<uint8_t> open(static_cast<size_t>(w) * h, 0);
  int any = 0;
  for (int j = 0; j < h; ++j) {
    for (int i = 0; i < w; ++i) {
      int c[3];
      c[axis] = layer;
      c[p] = b.lo[p] + i;
      c[q] = b.lo[q] + j;
      if (g.at(c[0], c[1], c[2]) == kOutside) {
        open[static_cast<size_t>(j) * w + i] = 1;
        any += 1;
      }
    }
  }
  if (any == 0) return;
  if (any == w * h) {
    out.push_back({b, side});
    return;
  }
  // Rectangles of exposed cells, grown greedily along p, then q.
  for (int j = 0; j < h; ++j) {
    // With open rows 110 and 111, the first rectangle takes columns 0 and 1 of both rows and the
    // second takes column 2 of the last row.
    for (int i = 0; i < w; ++i) {
      if (!open[static_cast<size_t>(j) * w + i]) continue;
      int i1 = i;
      while (i1 + 1 < w && open[static_cast<size_t>(j) * w + i1 + 1]) ++i1;
      int j1 = j;
      for (;;) {
        if (j1 + 1 >= h) break;
        bool row = true;
        // The next row joins only if it is open across the full run, otherwise the shape would no
        // longer be a rectangle.
        for (int k = i; k <= i1; ++k) row = row && open[static_cast<size_t>(j1 + 1) * w + k];
        if (!row) break;
        ++j1;
      }
      // Clearing the covered cells keeps later rectangles from writing them again.
      for (int jj = j; jj <= j1; ++jj) {
        for (int k = i; k <= i1; ++k) open[static_cast<size_t>(jj) * w + k] = 0;
      }
      slab.lo[p] = b.lo[p] + i;
      // The + 1 turns the last covered cell into an exclusive end.
      slab.hi[p] = b.lo[p] + i1 + 1;
      slab.lo[q] = b.lo[q] + j;
      slab.hi[q] = b.lo[q] + j1 + 1;
      out.push_back({slab, side});
    }
  }
}

}  // namespace

void SetRayTriangleGrid(bool on) { Rebuild().triangleGrid = on; }

// Rebuilds the mesh in place from boxes. The two unnamed numbers have no effect. The mesh is not
// altered until all checks have passed, so false leaves it as it was.
bool BuildMeshVoxelGrid(MeshRecord* mesh, float, float, int32_t nx, int32_t ny, int32_t nz) {
  if (!mesh || nx > kMaxCells || ny > kMaxCells || nz > kMaxCells) return false;
  // Zero and negative counts are raised here too, so the divisions by g.n below have a positive
  // divisor.
  nx = std::max(nx, 3);
  nz = std::max(nz, 3);
  ny = std::max(ny, 1);
  std::vector<Triangle> tris;
  Vec3 lo, hi;
  if (!ReadTriangles(mesh, tris) || !TriangleBounds(tris, lo, hi)) return false;
  const Grid g{{nx, ny, nz}};
  Vec3 cell{};
  // A cell measures at least one unit, so the grid can reach past a small mesh: an extent of 4
  // over 8 cells gives cells of 1 and a grid 8 long.
  for (int d = 0; d < 3; ++d) SetAxis(cell, d, std::max((Axis(hi, d) - Axis(lo, d)) / g.n[d], 1.0f));
  for (int z = 0; z < nz; ++z) {
    for (int y = 0; y < ny; ++y) {
      // Wipes what an earlier rebuild left in the shared cells.
      for (int x = 0; x < nx; ++x) g.at(x, y, z) = kSolid;
    }
  }
  const float half = cell.z / 2.0f;
  // The upper end of the grid, which lies above the mesh where the one-unit minimum applied.
  const float top = lo.z + cell.z * static_cast<float>(nz);
  const AxisRays rays(tris, 2, Rebuild().triangleGrid, static_cast<int64_t>(nx) * ny * 9);
  // Nine rays per column: through the middle and a third of a cell to either side in x and y.
  const float offsets[3] = {-1.0f / 3.0f, 0.0f, 1.0f / 3.0f};
  // The first pass opens cells from low z upwards, the second from high z downwards, so what
  // remains solid lies between the surfaces seen from both ends.
  for (int pass = 0; pass < 2; ++pass) {
    const bool fromLow = pass == 0;
    const Vec3 dir{0, 0, fromLow ? 1.0f : -1.0f};
    for (int y = 0; y < ny; ++y) {
      for (int x = 0; x < nx; ++x) {
        const float cx = lo.x + (static_cast<float>(x) + 0.5f) * cell.x;
        const float cy = lo.y + (static_cast<float>(y) + 0.5f) * cell.y;
        int counted = 0;
        float sum = 0;
        bool blocked = false;
        for (float ox : offsets) {
          for (float oy : offsets) {
            const Vec3 origin{cx + ox * cell.x, cy + oy * cell.y, fromLow ? lo.z - half : top + half};
            float t = 0;
            if (!rays.Nearest(origin, dir, &t)) continue;
            // Rays start half a cell outside the grid, so t - half is the depth inside it. A
            // surface within 0.1 of the edge blocks the column instead.
            if (t > half + 0.1f) {
              sum += t - half;
              counted += 1;
            } else {
              blocked = true;
            }
          }
        }
        // One blocked ray is enough to leave the column untouched from this end.
        if (blocked) continue;
        // If all nine rays miss, nothing stands in the column and all of its cells open.
        int limit = nz - 1;
        if (counted > 0) {
          // Uses the average depth of the rays that hit; misses do not count. With cells of 2 and
          // an average of 7.5, (7.5 - 0.5) / 2 gives 3 and cells 0 to 3 open. Averages just above
          // 0.1 round towards zero, so k does not go negative.
          const int k = static_cast<int>((sum / static_cast<float>(counted) - 0.5f) / cell.z);
          if (k < limit) limit = k;
        }
        for (int j = 0; j <= limit; ++j) g.at(x, y, fromLow ? j : nz - 1 - j) = kOutside;
      }
    }
  }
  // Greedy merge of the solid cells into boxes.
  std::vector<Box> boxes;
  boxes.reserve(32);
  for (int z = 0; z < nz; ++z) {
    for (int y = 0; y < ny; ++y) {
      for (int x = 0; x < nx; ++x) {
        if (g.at(x, y, z) != kSolid) continue;
        Box b{{x, y, z}, {x + 1, y + 1, z + 1}};
        // Grows one side at a time as far as it will go, in the order -x, +x, -y, +y, -z, +z.
        // Later sides must find a solid layer across the box as already widened, so it stays a
        // full block.
        for (int side = 0; side < 6; ++side) {
          const int axis = side / 2;
          if (side % 2 == 0) {
            while (b.lo[axis] > 0 && LayerSolid(g, b, axis, b.lo[axis] - 1)) b.lo[axis] -= 1;
          } else {
            while (b.hi[axis] < g.n[axis] && LayerSolid(g, b, axis, b.hi[axis])) b.hi[axis] += 1;
          }
        }
        // Must happen before the scan goes on, or the next solid cell of this box would start a
        // box of its own.
        for (int cz = b.lo[2]; cz < b.hi[2]; ++cz) {
          for (int cy = b.lo[1]; cy < b.hi[1]; ++cy) {
            for (int cx = b.lo[0]; cx < b.hi[0]; ++cx) g.at(cx, cy, cz) = kTaken;
          }
        }
        boxes.push_back(b);
      }
    }
  }
  std::vector<CellFace> faces;
  for (const Box& b : boxes) {
    for (int side = 0; side < 6; ++side) ExposedFaces(g, b, side, faces);
  }
  // Four vertices and six indices for each face, counted in 64 bits so that the limit is tested
  // before the numbers are narrowed.
  const int64_t vertices = static_cast<int64_t>(faces.size()) * 4;
  const int64_t indices = static_cast<int64_t>(faces.size()) * 6;
  if (vertices > kMaxMeshIndices || indices > kMaxMeshIndices) {
    core::RaiseRunTimeError(kErrorRebuildTooLarge);
    return false;
  }
  MeshRecord rebuilt;
  if (!CopyMeshGeometryResized(&rebuilt, mesh, static_cast<int32_t>(indices), static_cast<int32_t>(vertices))) {
    return false;
  }
  // Clears what the resized copy holds, so vertex fields that WriteBoxFaces does not set read as
  // zero.
  std::fill(rebuilt.vertices.begin(), rebuilt.vertices.end(), 0);
  int32_t vp = 0, ip = 0;
  for (const CellFace& f : faces) {
    // Switches on a single side per call, while vp and ip carry the write position on from face to
    // face.
    bool sides[6] = {false, false, false, false, false, false};
    sides[f.side] = true;
    // Cell numbers become positions by scaling with the cell size from the mesh's low corner. As
    // hi is exclusive, it names the far edge directly.
    WriteBoxFaces(&rebuilt, &vp, &ip, lo.x + f.box.lo[0] * cell.x, lo.y + f.box.lo[1] * cell.y,
                  lo.z + f.box.lo[2] * cell.z, lo.x + f.box.hi[0] * cell.x, lo.y + f.box.hi[1] * cell.y,
                  lo.z + f.box.hi[2] * cell.z, 0xFFFFFFFFu, sides);
  }
  // From here on nothing can fail, so the mesh takes over the new arrays and its counts together.
  mesh->vertices = std::move(rebuilt.vertices);
  mesh->indices = std::move(rebuilt.indices);
  mesh->vertexCount = static_cast<int32_t>(vertices);
  mesh->indexCount = static_cast<int32_t>(indices);
  mesh->keptVertices.clear();
  mesh->primitiveType = kTriangleList;
  mesh->drawVertexCount = mesh->vertexCount;
  mesh->drawPrimitiveCount = mesh->indexCount / 3;
  mesh->verticesChanged = 1;
  mesh->meshRebuilt = 1;
  CalculateMeshBounds(mesh);
  return true;
}

// Returns 2 when more than about 95 in 100 rays hit, 1 when fewer but at least one does, and 0 for
// no hit or no readable mesh.
int32_t GetMeshCoverage(const MeshRecord* mesh, int32_t a, int32_t b, int32_t c) {
  if (!mesh || a > kMaxCells || b > kMaxCells || c > kMaxCells) return 0;
  std::vector<Triangle> tris;
  Vec3 lo, hi;
  if (!ReadTriangles(mesh, tris) || !TriangleBounds(tris, lo, hi)) return 0;
  const Vec3 extent = pm::Vec3Subtract(hi, lo);
  // Looks through the mesh along its smallest extent; on a tie the earlier axis stays.
  int axis = 0;
  if (extent.y < Axis(extent, axis)) axis = 1;
  if (extent.z < Axis(extent, axis)) axis = 2;
  const int counts[3] = {a, b, c};
  float step[3];
  // Splits the extent into at least three steps of at least one unit, so a small mesh gets fewer
  // samples than asked for.
  for (int d = 0; d < 3; ++d) step[d] = std::max(Axis(extent, d) / static_cast<float>(std::max(counts[d], 3)), 1.0f);
  const int u = axis == 0 ? 1 : 0, v = axis == 2 ? 1 : 2;
  const float depth = Axis(extent, axis);
  // Rays start 2 * depth before the mesh, so only surfaces in its first 12.5 units count. For a
  // depth of 20 hits lie between 40 and 60 and the limit is 52.5; for a depth of 5 the far side at
  // 15 is well within 22.5.
  const float limit = 2.0f * depth + 12.5f;
  Vec3 dir{0, 0, 0};
  SetAxis(dir, axis, 1.0f);
  // A rough ray count used just to size the grid; a wrong guess costs time but does not change the
  // result.
  int64_t expected = 1;
  for (int d : {u, v}) {
    expected *= std::max<int64_t>(static_cast<int64_t>((Axis(extent, d) - step[d]) / step[d]), 1);
  }
  const AxisRays rays(tris, axis, Rebuild().triangleGrid, expected);
  int64_t samples = 0, hits = 0;
  // Samples keep one step away from both edges: an extent of 10 with steps of 1 is sampled at 1 to
  // 9.
  for (int i = 1;; ++i) {
    const float pu = Axis(lo, u) + static_cast<float>(i) * step[u];
    if (pu > Axis(hi, u) - step[u]) break;
    for (int j = 1;; ++j) {
      const float pv = Axis(lo, v) + static_cast<float>(j) * step[v];
      if (pv > Axis(hi, v) - step[v]) break;
      Vec3 origin{};
      SetAxis(origin, axis, Axis(lo, axis) - 2.0f * depth);
      SetAxis(origin, u, pu);
      SetAxis(origin, v, pv);
      samples += 1;
      if (rays.AnyNearer(origin, dir, limit)) hits += 1;
    }
  }
  // With 100 samples 96 hits give 2 and 95 give 1. Without samples hits is 0 and the result is 0.
  if (hits > samples - samples / 20) return 2;
  return hits > 0 ? 1 : 0;
}

bool MeshContainsBox(const MeshRecord* mesh, float x1, float y1, float z1, float x2, float y2, float z2) {
  if (!mesh) return false;
  // Reads the stored bounds, so they must have been calculated for the current vertices.
  const Vec3& lo = mesh->bounds->boxMin;
  const Vec3& hi = mesh->bounds->boxMax;
  const bool inside = x1 >= lo.x && y1 >= lo.y && z1 >= lo.z && x2 <= hi.x && y2 <= hi.y && z2 <= hi.z;
  // The cheap bounds test comes first. The rays then look at the mesh as a whole, not at the box,
  // and a single hit is enough.
  return inside && GetMeshCoverage(mesh, 10, 10, 10) > 0;
}

// ---- Reduction ----

namespace {

// A symmetric 4 x 4 error quadric (the ten values of its upper triangle).
struct Quadric {
  double q[10] = {};
  // Adds w times the squared distance to the plane. The normal must have length 1, or the distance
  // comes out scaled.
  void AddPlane(double a, double b, double c, double d, double w) {
    q[0] += w * a * a; q[1] += w * a * b; q[2] += w * a * c; q[3] += w * a * d;
    q[4] += w * b * b; q[5] += w * b * c; q[6] += w * b * d;
    q[7] += w * c * c; q[8] += w * c * d;
    q[9] += w * d * d;
  }
  void Add(const Quadric& o) {
    for (int i = 0; i < 10; ++i) q[i] += o.q[i];
  }
  double Error(const double p[3]) const {
    // Values off the diagonal are stored once and therefore count twice. For the plane z = 2 with
    // weight 1, q[7], q[8], q[9] are 1, -2, 4, and z = 5 gives 25 - 20 + 4 = 9, the distance 3
    // squared.
    const double x = p[0], y = p[1], z = p[2];
    return q[0] * x * x + 2 * q[1] * x * y + 2 * q[2] * x * z + 2 * q[3] * x + q[4] * y * y + 2 * q[5] * y * z +
           2 * q[6] * y + q[7] * z * z + 2 * q[8] * z + q[9];
  }
};

// Doubles, because Error takes large, nearly equal products from one another and floats would lose
// the small remainder.
struct Vec3d {
  double x, y, z;
};
Vec3d Sub(const Vec3d& a, const Vec3d& b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
Vec3d Cross(const Vec3d& a, const Vec3d& b) {
  return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
double Dot(const Vec3d& a, const Vec3d& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }

// Quadric edge collapse over a welded triangle list. Vertices keep their own
// attributes: an edge collapses into whichever end costs less.
class Collapser {
 public:
  // Expects faces with three different corners, each a valid position number. Sums up the planes
  // around each vertex, adds the border planes and then prices every edge once; that order
  // matters, as prices read the finished sums.
  Collapser(std::vector<Vec3d> positions, std::vector<std::array<uint32_t, 3>> faces)
      : p_(std::move(positions)), faces_(std::move(faces)) {
    const size_t n = p_.size();
    quadric_.resize(n);
    around_.resize(n);
    alive_.assign(n, 0);
    version_.assign(n, 0);
    nearKeep_.assign(n, 0);
    third_.assign(n, 0);
    seen_.assign(n, 0);
    faceAlive_.assign(faces_.size(), 1);
    liveFaces_ = static_cast<int>(faces_.size());
    // Every face edge by its two ends; sorted, equal keys sit together.
    std::vector<uint64_t> edges;
    edges.reserve(faces_.size() * 3);
    for (uint32_t f = 0; f < faces_.size(); ++f) {
      const auto& t = faces_[f];
      for (uint32_t v : t) {
        around_[v].push_back(f);
        // Only vertices used by a face count as live, and each just once.
        if (!alive_[v]) {
          alive_[v] = 1;
          live_ += 1;
        }
      }
      Vec3d normal = Cross(Sub(p_[t[1]], p_[t[0]]), Sub(p_[t[2]], p_[t[0]]));
      const double length = std::sqrt(Dot(normal, normal));
      if (length > 0) {
        const Vec3d unit{normal.x / length, normal.y / length, normal.z / length};
        const double d = -Dot(unit, p_[t[0]]);
        // The cross product is twice the face's area, so half of it weighs the plane by area: legs
        // of 3 and 4 give a length of 12 and a weight of 6. A face without area adds no plane.
        for (uint32_t v : t) quadric_[v].AddPlane(unit.x, unit.y, unit.z, d, length * 0.5);
      }
      for (int e = 0; e < 3; ++e) edges.push_back(EdgeKey(t[e], t[(e + 1) % 3]));
    }
    std::sort(edges.begin(), edges.end());
    // Tells how many faces share an edge: 1 is a border, 2 an ordinary inner edge.
    auto uses = [&](uint64_t key) {
      auto range = std::equal_range(edges.begin(), edges.end(), key);
      return range.second - range.first;
    };
    // Border edges hold their place: a steep plane through each, upright on its face.
    for (const auto& t : faces_) {
      Vec3d normal = Cross(Sub(p_[t[1]], p_[t[0]]), Sub(p_[t[2]], p_[t[0]]));
      for (int e = 0; e < 3; ++e) {
        const uint32_t a = t[e], b = t[(e + 1) % 3];
        if (uses(EdgeKey(a, b)) != 1) continue;
        const Vec3d along = Sub(p_[b], p_[a]);
        // At right angles to both the edge and the face normal, so moving along the border costs
        // nothing here while moving off it costs a lot.
        Vec3d upright = Cross(along, normal);
        const double length = std::sqrt(Dot(upright, upright));
        if (length <= 0) continue;
        upright = {upright.x / length, upright.y / length, upright.z / length};
        const double d = -Dot(upright, p_[a]);
        // Grows with the square of the edge length, as the face weights do, so the balance between
        // the two does not depend on the mesh's scale.
        const double w = 1000.0 * Dot(along, along);
        quadric_[a].AddPlane(upright.x, upright.y, upright.z, d, w);
        quadric_[b].AddPlane(upright.x, upright.y, upright.z, d, w);
      }
    }
    // Duplicates may go only now, since the border test above counted them.
    edges.erase(std::unique(edges.begin(), edges.end()), edges.end());
    heap_.reserve(edges.size() * 3);
    // The upper half of the key is the smaller vertex number, the lower half the larger.
    for (uint64_t key : edges) Push(static_cast<uint32_t>(key >> 32), static_cast<uint32_t>(key));
  }

  int64_t Live() const { return live_; }

  // Collapses the cheapest edges until at most target vertices are in use.
  void ReduceTo(int64_t target) {
    // Stops above the target when the heap runs out because the remaining collapses were refused.
    while (live_ > target && !heap_.empty()) {
      std::pop_heap(heap_.begin(), heap_.end());
      const Candidate c = heap_.back();
      heap_.pop_back();
      // Collapses leave outdated candidates in the heap. They are recognised here by a dead end or
      // an older version, which is cheaper than searching the heap for them.
      if (!alive_[c.keep] || !alive_[c.gone] || static_cast<uint16_t>(version_[c.keep]) != c.keepVersion ||
          static_cast<uint16_t>(version_[c.gone]) != c.goneVersion) {
        continue;
      }
      Collapse(c.gone, c.keep);
    }
  }

  // Keeps removed faces at their old places, so readers must ask FaceAlive for each one.
  const std::vector<std::array<uint32_t, 3>>& Faces() const { return faces_; }
  bool FaceAlive(size_t f) const { return faceAlive_[f] != 0; }

 private:
  // 16 bytes, so that the heap stays small in the cache. The versions are
  // kept modulo 65,536: a candidate mistaken for current is still checked
  // by Allowed, so at worst it collapses at a stale price.
  struct Candidate {
    float cost;
    uint32_t keep, gone;
    uint16_t keepVersion, goneVersion;
    bool operator<(const Candidate& o) const { return cost > o.cost; }  // the cheapest on top
  };

  // Sorting the ends gives one key for both directions: (7, 2) and (2, 7) both have 2 in the upper
  // half and 7 in the lower.
  static uint64_t EdgeKey(uint32_t a, uint32_t b) {
    if (a > b) std::swap(a, b);
    return (static_cast<uint64_t>(a) << 32) | b;
  }

  // Prices the edge by the summed quadrics of both ends, taken at either end. The cheaper place is
  // kept, and a stays on a tie. The current versions go along to date the price.
  void Push(uint32_t a, uint32_t b) {
    Quadric q = quadric_[a];
    q.Add(quadric_[b]);
    const double pa[3] = {p_[a].x, p_[a].y, p_[a].z};
    const double pb[3] = {p_[b].x, p_[b].y, p_[b].z};
    const double ea = q.Error(pa), eb = q.Error(pb);
    if (ea <= eb) {
      heap_.push_back({static_cast<float>(ea), a, b, static_cast<uint16_t>(version_[a]), static_cast<uint16_t>(version_[b])});
    } else {
      heap_.push_back({static_cast<float>(eb), b, a, static_cast<uint16_t>(version_[b]), static_cast<uint16_t>(version_[a])});
    }
    std::push_heap(heap_.begin(), heap_.end());
  }

  bool HasVertex(uint32_t f, uint32_t v) const {
    const auto& t = faces_[f];
    return t[0] == v || t[1] == v || t[2] == v;
  }

  // Refuses collapses that would fold a face over, pinch the surface (a
  // neighbour of both ends that is not a corner of a face on the edge) or
  // leave no face. Marks with stamps instead of sets: no allocation per call.
  bool Allowed(uint32_t gone, uint32_t keep) {
    const uint32_t stamp = NextStamp();
    // Marks all corners around the kept vertex, for the test of common neighbours below.
    for (uint32_t f : around_[keep]) {
      if (!faceAlive_[f]) continue;
      for (uint32_t v : faces_[f]) nearKeep_[v] = stamp;
    }
    int shared = 0, thirds = 0, common = 0;
    for (uint32_t f : around_[gone]) {
      if (!faceAlive_[f]) continue;
      const auto& t = faces_[f];
      if (HasVertex(f, keep)) {
        // Faces on the edge itself will vanish, so they are counted and their third corners noted;
        // folding does not matter for them.
        shared += 1;
        for (uint32_t v : t) {
          if (v != keep && v != gone && third_[v] != stamp) {
            third_[v] = stamp;
            thirds += 1;
          }
        }
      } else {
        const Vec3d before = Cross(Sub(p_[t[1]], p_[t[0]]), Sub(p_[t[2]], p_[t[0]]));
        Vec3d q[3];
        // Tries the face with the vanishing corner moved to the kept one. A normal turned by 90
        // degrees or more, or an area of zero before or after, refuses the collapse.
        for (int i = 0; i < 3; ++i) q[i] = t[i] == gone ? p_[keep] : p_[t[i]];
        const Vec3d after = Cross(Sub(q[1], q[0]), Sub(q[2], q[0]));
        if (Dot(before, after) <= 0) return false;
      }
      for (uint32_t v : t) {
        if (v != keep && v != gone && nearKeep_[v] == stamp && seen_[v] != stamp) {
          seen_[v] = stamp;
          common += 1;
        }
      }
    }
    // An inner edge with two faces has two thirds. One more vertex joined to both ends makes
    // common 3 and refuses the collapse. An edge that no longer has a face, or that holds all
    // remaining faces, is refused as well.
    return shared > 0 && shared < liveFaces_ && common <= thirds;
  }

  // A new number makes all earlier marks invalid at once. When the counter wraps to 0, the value
  // of untouched entries, the arrays are cleared and counting restarts at 1.
  uint32_t NextStamp() {
    if (++stamp_ == 0) {
      std::fill(nearKeep_.begin(), nearKeep_.end(), 0);
      std::fill(third_.begin(), third_.end(), 0);
      std::fill(seen_.begin(), seen_.end(), 0);
      stamp_ = 1;
    }
    return stamp_;
  }

  void Collapse(uint32_t gone, uint32_t keep) {
    // Tested before anything changes, so a refusal leaves the mesh whole. The candidate is gone
    // from the heap then, and the edge returns only if a neighbouring collapse prices it again.
    if (!Allowed(gone, keep)) return;
    thirds_.clear();
    for (uint32_t f : around_[gone]) {
      if (!faceAlive_[f]) continue;
      if (HasVertex(f, keep)) {
        faceAlive_[f] = 0;
        liveFaces_ -= 1;
        for (uint32_t v : faces_[f]) {
          if (v != keep && v != gone) thirds_.push_back(v);
        }
        continue;
      }
      for (uint32_t& v : faces_[f]) {
        if (v == gone) v = keep;
      }
      // The face did not hold the kept vertex before, as such faces were removed above, so it
      // cannot enter this list twice.
      around_[keep].push_back(f);
    }
    around_[gone].clear();
    around_[gone].shrink_to_fit();
    alive_[gone] = 0;
    live_ -= 1;
    // The kept vertex inherits the other's planes, so error from earlier collapses adds to later
    // prices.
    quadric_[keep].Add(quadric_[gone]);
    // Must come before the Push calls below: it outdates the old candidates of this vertex, and
    // the new ones have to carry the new version.
    version_[keep] += 1;
    // Drop dead faces from the kept vertex's list and price its edges anew.
    auto& list = around_[keep];
    // Other vertices keep dead faces in their lists, which is why the loops over around_ test
    // faceAlive_.
    list.erase(std::remove_if(list.begin(), list.end(), [&](uint32_t f) { return !faceAlive_[f]; }), list.end());
    const uint32_t stamp = NextStamp();
    for (uint32_t f : list) {
      for (uint32_t v : faces_[f]) {
        // Neighbouring faces share corners; the stamp lets each edge be priced once.
        if (v != keep && seen_[v] != stamp) {
          seen_[v] = stamp;
          Push(keep, v);
        }
      }
    }
    // A corner of a removed face that has no face left no longer counts.
    for (uint32_t v : thirds_) {
      // The list can name a vertex twice, and this test keeps it from being subtracted again.
      if (!alive_[v]) continue;
      bool any = false;
      for (uint32_t f : around_[v]) any = any || faceAlive_[f];
      if (!any) {
        alive_[v] = 0;
        live_ -= 1;
      }
    }
    // The kept vertex may lose its last face too. One collapse can therefore lower live_ by more
    // than one and end below the target.
    if (list.empty()) {
      alive_[keep] = 0;
      live_ -= 1;
    }
  }

  std::vector<Vec3d> p_;
  std::vector<std::array<uint32_t, 3>> faces_;
  std::vector<Quadric> quadric_;
  std::vector<std::vector<uint32_t>> around_;
  std::vector<uint8_t> alive_;
  std::vector<uint32_t> version_;
  std::vector<uint8_t> faceAlive_;
  std::vector<Candidate> heap_;  // a binary heap, the cheapest first
  int64_t live_ = 0;
  int liveFaces_ = 0;
  uint32_t stamp_ = 0;
  std::vector<uint32_t> nearKeep_, third_, seen_;  // stamps per vertex
  std::vector<uint32_t> thirds_;
};

// Hashes a vertex number by the bytes it stands for. It holds a bare pointer, so the vertex array
// must not move or change while a map uses it.
struct BytesHash {
  size_t stride;
  const uint8_t* base;
  size_t operator()(uint32_t v) const {
    // FNV-1a over the vertex's bytes.
    uint64_t h = 1469598103934665603ull;
    const uint8_t* p = base + static_cast<size_t>(v) * stride;
    for (size_t i = 0; i < stride; ++i) h = (h ^ p[i]) * 1099511628211ull;
    return static_cast<size_t>(h);
  }
};
struct BytesEqual {
  size_t stride;
  const uint8_t* base;
  bool operator()(uint32_t a, uint32_t b) const {
    return std::memcmp(base + static_cast<size_t>(a) * stride, base + static_cast<size_t>(b) * stride, stride) == 0;
  }
};

// The skirt: the vertices along the four sides of the x-z rectangle, copied
// down to y = -1 and joined to the originals side by side, facing outwards.
void AddSkirt(const FVFLayout& l, std::vector<uint8_t>& vertices, std::vector<uint32_t>& corners, size_t stride) {
  const size_t count = vertices.size() / stride;
  if (count == 0) return;
  // Reads through the vector on each call, since the skirt makes the array grow and a kept pointer
  // could go stale.
  auto pos = [&](size_t v) {
    float p[3];
    std::memcpy(p, vertices.data() + v * stride + static_cast<size_t>(l[kLayoutX]) * 4, 12);
    return Vec3{p[0], p[1], p[2]};
  };
  Vec3 lo = pos(0), hi = pos(0);
  for (size_t v = 1; v < count; ++v) {
    lo = pm::Vec3Minimize(lo, pos(v));
    hi = pm::Vec3Maximize(hi, pos(v));
  }
  // Sides: largest z, largest x, smallest z, smallest x.
  std::vector<uint32_t> sides[4];
  for (size_t v = 0; v < count; ++v) {
    const Vec3 p = pos(v);
    // Within a quarter unit of a side counts as on it. A corner vertex belongs to two sides and
    // gets a copy for each.
    const bool on[4] = {std::fabs(p.z - hi.z) <= 0.25f, std::fabs(p.x - hi.x) <= 0.25f,
                        std::fabs(p.z - lo.z) <= 0.25f, std::fabs(p.x - lo.x) <= 0.25f};
    for (int s = 0; s < 4; ++s) {
      if (!on[s]) continue;
      if (sides[s].size() < 200) {
        sides[s].push_back(static_cast<uint32_t>(v));
      } else {
        // A side holds at most 200 vertices, and later ones overwrite the last place: of 250, the
        // first 199 and the 250th remain.
        sides[s][199] = static_cast<uint32_t>(v);
      }
    }
  }
  auto byX = [&](uint32_t a, uint32_t b) { return pos(a).x < pos(b).x; };
  auto byZ = [&](uint32_t a, uint32_t b) { return pos(a).z < pos(b).z; };
  // Sorted along each side so that neighbours in the list are neighbours on the edge. The sort is
  // stable, so equal positions keep their vertex order.
  std::stable_sort(sides[0].begin(), sides[0].end(), byX);
  std::stable_sort(sides[1].begin(), sides[1].end(), [&](uint32_t a, uint32_t b) { return byZ(b, a); });
  std::stable_sort(sides[2].begin(), sides[2].end(), [&](uint32_t a, uint32_t b) { return byX(b, a); });
  std::stable_sort(sides[3].begin(), sides[3].end(), byZ);
  const Vec3 outward[4] = {{0, 0, 1}, {1, 0, 0}, {0, 0, -1}, {-1, 0, 0}};
  for (int s = 0; s < 4; ++s) {
    // The copies of a side lie together in sorted order, so the copy of entry k is vertex first +
    // k.
    const size_t first = vertices.size() / stride;
    for (uint32_t v : sides[s]) {
      const size_t at = vertices.size();
      // Resizing can move the array, so both addresses are taken afterwards.
      vertices.resize(at + stride);
      std::memcpy(vertices.data() + at, vertices.data() + static_cast<size_t>(v) * stride, stride);
      const float down = -1.0f;
      std::memcpy(vertices.data() + at + static_cast<size_t>(l[kLayoutY]) * 4, &down, 4);
    }
    for (size_t k = 0; k + 1 < sides[s].size(); ++k) {
      const uint32_t a = sides[s][k], b = sides[s][k + 1];
      const auto a2 = static_cast<uint32_t>(first + k), b2 = static_cast<uint32_t>(first + k + 1);
      const Vec3 pa = pos(a);
      const Vec3 n = pm::Vec3Cross(pm::Vec3Subtract(pos(b), pa), pm::Vec3Subtract(pos(b2), pa));
      // Tests the normal of triangle a, b, b2 against the side's outward direction and writes both
      // triangles in reverse if it points inwards.
      if (pm::Vec3Dot(n, outward[s]) >= 0) {
        corners.insert(corners.end(), {a, b, b2, a, b2, a2});
      } else {
        corners.insert(corners.end(), {a, b2, b, a, a2, b2});
      }
    }
  }
}

}  // namespace

// Writes *result only on success, and the caller then owns the new mesh. The source mesh is not
// changed.
bool ReduceMesh(const MeshRecord* mesh, int32_t targetVertices, MeshRecord** result) {
  if (!mesh || !result) return false;
  // A working copy; a format mesh without normals gets them, as the reduction weighs them.
  MeshRecord work;
  const MeshRecord* from = mesh;
  FVFLayout l;
  if (!GetFVFLayout(mesh, &l) || !LayoutHasPosition(l)) return false;
  if (mesh->vertexFormat != 0 && !LayoutHasNormal(l) && mesh->vertexCount <= kMaxMeshIndices &&
      CopyMeshGeometry(&work, mesh)) {
    ConvertMeshFVF(&work, mesh->vertexFormat | kFvfNormal);
    // Confirms that the conversion took effect; otherwise the reduction goes on with the mesh as
    // it came, without normals.
    if (work.vertexFormat == (mesh->vertexFormat | kFvfNormal)) {
      ComputeMeshNormals(&work);
      from = &work;
    }
  }
  // Read again because adding normals can move the other fields.
  if (!GetFVFLayout(from, &l)) return false;
  std::vector<uint32_t> corners;
  if (!ReadCorners(from, corners) || corners.empty()) return false;
  // Weld: vertices equal in every byte become one.
  const size_t stride = static_cast<size_t>(from->vertexSize);
  std::unordered_map<uint32_t, uint32_t, BytesHash, BytesEqual> firstOf(
      16, BytesHash{stride, from->vertices.data()}, BytesEqual{stride, from->vertices.data()});
  std::vector<uint32_t> welded;  // welded vertex -> source vertex
  // UINT32_MAX means not seen yet. Vertices that no corner uses keep that value and drop out.
  std::vector<uint32_t> remap(static_cast<size_t>(from->vertexCount), UINT32_MAX);
  for (uint32_t c : corners) {
    if (remap[c] != UINT32_MAX) continue;
    // The first of several equal vertices gets the number: if 4 and 9 match and 4 comes first,
    // both map to the welded number of 4.
    auto [it, added] = firstOf.try_emplace(c, static_cast<uint32_t>(welded.size()));
    if (added) welded.push_back(c);
    remap[c] = it->second;
  }
  std::vector<Vec3d> positions(welded.size());
  for (size_t i = 0; i < welded.size(); ++i) {
    const Vec3 p = PositionOf(from, l, welded[i]);
    positions[i] = {p.x, p.y, p.z};
  }
  std::vector<std::array<uint32_t, 3>> faces;
  faces.reserve(corners.size() / 3);
  for (size_t i = 0; i + 2 < corners.size(); i += 3) {
    const uint32_t a = remap[corners[i]], b = remap[corners[i + 1]], c = remap[corners[i + 2]];
    // Welding can make corners of a thin face coincide, and Collapser needs three different ones.
    if (a == b || b == c || a == c) continue;
    faces.push_back({a, b, c});
  }
  if (faces.empty()) return false;
  Collapser collapser(std::move(positions), std::move(faces));
  // Zero and negative targets become 1, and a target above the vertices in use reduces nothing.
  // The skirt comes later and is not part of this count.
  const int64_t target = std::clamp<int64_t>(targetVertices, 1, collapser.Live());
  collapser.ReduceTo(target);
  // The vertices still in use, in order of first use.
  std::vector<uint32_t> used(welded.size(), UINT32_MAX);
  std::vector<uint8_t> vertices;
  std::vector<uint32_t> out;
  const auto& kept = collapser.Faces();
  for (size_t f = 0; f < kept.size(); ++f) {
    if (!collapser.FaceAlive(f)) continue;
    for (uint32_t v : kept[f]) {
      if (used[v] == UINT32_MAX) {
        used[v] = static_cast<uint32_t>(vertices.size() / stride);
        // The source bytes are copied unchanged, so a kept vertex keeps its normal and texture
        // coordinates.
        const uint8_t* src = from->vertices.data() + static_cast<size_t>(welded[v]) * stride;
        vertices.insert(vertices.end(), src, src + stride);
      }
      out.push_back(used[v]);
    }
  }
  // Added after the reduction, so its vertices cannot be collapsed away, and before the size
  // check, so they are counted.
  AddSkirt(l, vertices, out, stride);
  const size_t vertexCount = vertices.size() / stride;
  if (vertexCount > static_cast<size_t>(kMaxMeshIndices) || out.size() > static_cast<size_t>(kMaxMeshIndices)) {
    core::RaiseRunTimeError(kErrorRebuildTooLarge);
    return false;
  }
  auto made = std::make_unique<MeshRecord>();
  if (!CopyMeshGeometryResized(made.get(), from, static_cast<int32_t>(out.size()), static_cast<int32_t>(vertexCount))) {
    return false;
  }
  std::memcpy(made->vertices.data(), vertices.data(), vertices.size());
  for (size_t i = 0; i < out.size(); ++i) made->indices[i] = static_cast<uint16_t>(out[i]);
  made->keptVertices.clear();
  made->primitiveType = kTriangleList;
  made->drawVertexCount = made->vertexCount;
  made->drawPrimitiveCount = made->indexCount / 3;
  made->verticesChanged = 1;
  made->meshRebuilt = 1;
  CalculateMeshBounds(made.get());
  *result = made.release();
  return true;
}

// Passes a and b on to the two numbers that BuildMeshVoxelGrid ignores, and drops its result.
void BuildMeshVoxelGridEntry(MeshRecord* mesh, int32_t a, int32_t b, int32_t nx, int32_t ny, int32_t nz) {
  BuildMeshVoxelGrid(mesh, static_cast<float>(a), static_cast<float>(b), nx, ny, nz);
}
// Builds nothing: it returns the 0, 1 or 2 of the coverage test.
int32_t BuildMeshCellGridEntry(MeshRecord* mesh, int32_t nx, int32_t ny, int32_t nz) {
  return GetMeshCoverage(mesh, nx, ny, nz);
}
int32_t MeshContainsBoxEntry(MeshRecord* mesh, float x1, float y1, float z1, float x2, float y2, float z2) {
  return MeshContainsBox(mesh, x1, y1, z1, x2, y2, z2) ? 1 : 0;
}
// On 0 the caller's pointer is left as it was.
int32_t ReduceMeshEntry(MeshRecord* mesh, int32_t targetVertices, MeshRecord** result) {
  return ReduceMesh(mesh, targetVertices, result) ? 1 : 0;
}

}  // namespace engine::object3d
