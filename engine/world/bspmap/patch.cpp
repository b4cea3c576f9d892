// Bezier patch tessellation by repeated halving.
#include "engine/world/bspmap/patch.h"

#include <cmath>

namespace engine::world::bspmap {
namespace {

// Turns a grid of quadratic Bezier control points into a triangle mesh. BuildPatchMesh checks the
// grid, takes one level for its rows and one for its columns from FirstCurveLevel and PatchLevel,
// and spreads the control points over a finer grid. SubdivideGridLine then fills the control
// columns and after them the full rows, an order the second pass depends on. The mesh joins the
// caller's table only once it is complete, so a refusal leaves the table as it was.
void Mid(const float* a, const float* b, float* out, int n) {
  for (int i = 0; i < n; ++i) out[i] = (a[i] + b[i]) * 0.5f;
}

bool FinitePosition(const MapVertex& v) {
  return std::isfinite(v.position[0]) && std::isfinite(v.position[1]) && std::isfinite(v.position[2]);
}

// The control point as the mesh takes it, every value the drawing reads finite.
WorldVertex MeshVertex(const MapVertex& v) {
  WorldVertex w = ToWorldVertex(v);
  for (float* f : {&w.normal[0], &w.normal[1], &w.normal[2], &w.texture[0], &w.texture[1], &w.lightmap[0],
                   &w.lightmap[1]})
    if (!std::isfinite(*f)) *f = 0.0f;
  return w;
}

bool Same(const float* a, const float* b) { return a[0] == b[0] && a[1] == b[1] && a[2] == b[2]; }

// The first curve with distinct ends, walking `lines` lines of `length`
// points; point (line, p) is at(line, p). -1 when there is none.
template <typename At>
int FirstCurveLevel(int lines, int length, At at) {
  // One curve sets the level for its whole direction, so that the lines all get the same number of
  // points. Steps of 2 because neighbouring curves share an end: 5 points hold the curves 0-1-2
  // and 2-3-4.
  for (int line = 0; line < lines; ++line)
    for (int p = 0; p + 2 < length; p += 2) {
      const float *a = at(line, p), *b = at(line, p + 1), *c = at(line, p + 2);
      if (Same(a, c)) continue;
      return PatchLevel(a, b, c);
    }
  return -1;
}

}  // namespace

int PatchLevel(const float p0[3], const float p1[3], const float p2[3]) {
  float a[3] = {p0[0], p0[1], p0[2]}, b[3] = {p1[0], p1[1], p1[2]}, c[3] = {p2[0], p2[1], p2[2]};
  int level = 0;
  while (level < kMaxPatchLevel) {
    float m1[3], m2[3], m[3];
    Mid(a, b, m1, 3);
    Mid(b, c, m2, 3);
    Mid(m1, m2, m, 3);
    float dx = m[0] - b[0], dy = m[1] - b[1], dz = m[2] - b[2];
    // 40000 is 200 squared. For ends 0 and 1600 on one axis with the control point at 0, the
    // middle is 400, too far off; the next round has 0, 0 and 400, middle 100, and level 1 is
    // returned.
    if (dx * dx + dy * dy + dz * dz < 40000.0f) return level;
    ++level;
    for (int i = 0; i < 3; ++i) {
      b[i] = a[i];
      c[i] = m[i];
    }
  }
  return kMaxPatchLevel;
}

void SubdivideGridLine(int step, int count, int stride, WorldVertex* first) {
  auto at = [&](int p) -> WorldVertex& { return first[static_cast<ptrdiff_t>(p) * stride]; };
  // Each pass splits a curve into two, whose control points the next pass works on, until a is 1;
  // step must be a power of two. With step 2 and controls 0, 8, 8 the line becomes 0, 4, 6, 8, 8
  // and then 0, 3.5, 6, 7.5, 8.
  for (int a = step; a > 0;) {
    int e = a / 2;
    for (int p = 0; p < count - 1 && p + 2 * a <= count - 1; p += 2 * a) {
      WorldVertex &r = at(p), &q = at(p + a), &s = at(p + 2 * a);
      // Positions, normals and both coordinate pairs: de Casteljau at 1/2.
      auto halve = [&](auto member, int n) {
        float m1[3], m2[3];
        Mid(r.*member, q.*member, m1, n);
        Mid(q.*member, s.*member, m2, n);
        Mid(m1, m2, q.*member, n);
        // In the last pass e is 0 and both writes would land on r, the curve's own end.
        if (e > 0) {
          for (int i = 0; i < n; ++i) {
            (at(p + e).*member)[i] = m1[i];
            (at(p + 3 * e).*member)[i] = m2[i];
          }
        }
      };
      halve(&WorldVertex::position, 3);
      halve(&WorldVertex::normal, 3);
      halve(&WorldVertex::texture, 2);
      halve(&WorldVertex::lightmap, 2);
      // Averaged from the two ends alone, rounding down; the colour of a middle control point does
      // not reach the mesh.
      uint32_t colour = 0;
      for (int shift = 0; shift < 32; shift += 8)
        colour |= ((((r.colour >> shift) & 0xFF) + ((s.colour >> shift) & 0xFF)) / 2) << shift;
      q.colour = colour;
    }
    a = e;
  }
}

int BuildPatchMesh(std::span<const MapVertex> vertices, int64_t firstVertex, int width, int height,
                   std::vector<PatchMesh>& table, std::string* why) {
  auto refuse = [&](const char* reason) {
    if (why) *why = reason;
    return -1;
  };
  if (why) why->clear();
  if (width < 3 || height < 3 || width % 2 == 0 || height % 2 == 0)
    return refuse("the patch grid is not an odd size of 3 or more");
  const int64_t points = int64_t{width} * height;
  if (firstVertex < 0 || firstVertex > static_cast<int64_t>(vertices.size()) ||
      points > static_cast<int64_t>(vertices.size()) - firstVertex)
    return refuse("the patch grid lies outside the vertices");
  auto control = [&](int i, int j) -> const MapVertex& { return vertices[firstVertex + int64_t{j} * width + i]; };
  for (int j = 0; j < height; ++j)
    for (int i = 0; i < width; ++i)
      if (!FinitePosition(control(i, j))) return refuse("a patch control point's position is not finite");

  int across = FirstCurveLevel(height, width, [&](int row, int p) { return control(p, row).position; });
  if (across < 0) return -1;
  int down = FirstCurveLevel(width, height, [&](int column, int p) { return control(column, p).position; });
  if (down < 0) return -1;
  // 2^(level + 1) sub-points per curve: levels that give more than 65,536 points are refused before shifting.
  if (across > 15 || down > 15) return refuse("the patch bends too much for 65,536 points");
  // Width 5 at level 1 gives 4 * 2 + 1 = 9 columns and s = 8 / 4 = 2. s and t come out as 2 to the
  // level, the power of two SubdivideGridLine needs.
  const int64_t columns = (int64_t{1} << (across + 1)) * ((width - 1) / 2) + 1;
  const int64_t rows = (int64_t{1} << (down + 1)) * ((height - 1) / 2) + 1;
  if (columns * rows > static_cast<int64_t>(kMaxPatchVertices))
    return refuse("the patch bends too much for 65,536 points");
  const int U = static_cast<int>(columns), W = static_cast<int>(rows);
  const int s = (U - 1) / (width - 1), t = (W - 1) / (height - 1);

  PatchMesh mesh;
  mesh.vertices.assign(static_cast<size_t>(U) * W, WorldVertex{});
  for (int j = 0; j < height; ++j)
    for (int i = 0; i < width; ++i) mesh.vertices[static_cast<size_t>(j) * t * U + i * s] = MeshVertex(control(i, j));
  // Only the columns that hold control points: this gives every row its control points at spacing
  // s, which the row pass then reads.
  for (int i = 0; i < width; ++i) SubdivideGridLine(t, W, U, &mesh.vertices[static_cast<size_t>(i) * s]);
  for (int r = 0; r < W; ++r) SubdivideGridLine(s, U, 1, &mesh.vertices[static_cast<size_t>(r) * U]);

  mesh.indices.reserve(static_cast<size_t>(6) * (U - 1) * (W - 1));
  for (int r = 0; r + 1 < W; ++r)
    for (int c = 0; c + 1 < U; ++c) {
      // With U = 9, row 1 and column 2 give i = 11 and below = 20, so the triangles 11-20-12 and
      // 12-20-21. The cap on the vertex count keeps each index within 16 bits.
      uint16_t i = static_cast<uint16_t>(r * U + c);
      uint16_t below = static_cast<uint16_t>(i + U);
      mesh.indices.insert(mesh.indices.end(), {i, below, static_cast<uint16_t>(i + 1), static_cast<uint16_t>(i + 1),
                                               below, static_cast<uint16_t>(below + 1)});
    }
  table.push_back(std::move(mesh));
  return static_cast<int>(table.size() - 1);
}

}  // namespace engine::world::bspmap
