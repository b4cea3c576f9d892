#pragma once
// Curved map faces: a grid of control points of 3 x 3 biquadratic Bezier
// sub-patches sharing their edges, tessellated once at load into a triangle
// mesh of engine vertices with 16-bit indices.
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "engine/world/bspmap/world_vertex.h"

namespace engine::world::bspmap {

struct PatchMesh {
  std::vector<WorldVertex> vertices;  // columns x rows, row by row
  std::vector<uint16_t> indices;      // three per triangle
};

constexpr int kMaxPatchLevel = 199;
constexpr size_t kMaxPatchVertices = 65536;

// The subdivision level of one quadratic curve in map units, 0 to 199: halved
// until the curve's middle lies within 200 units of its middle control point.
int PatchLevel(const float p0[3], const float p1[3], const float p2[3]);

// Refines one line of the grid in place by repeated halving: the line is the
// vertices first[p x stride] for p below count, control points every `step`.
void SubdivideGridLine(int step, int count, int stride, WorldVertex* first);

// Tessellates the control grid of width x height map vertices from
// `firstVertex` and appends the mesh to `table`. The mesh's index, or -1 when
// no curve of the grid has distinct end points, or when the grid cannot be
// tessellated: not an odd size of 3 or more, outside `vertices`, a position
// that is not finite, or more than 65,536 vertices; for those `why` (when
// given) says what was wrong, and stays empty for a grid without a curve.
// Only the positions must be finite: a vertex-lit patch carries lightmap
// coordinates that are not numbers and never used, so any other value that is
// not finite becomes 0 in the mesh.
int BuildPatchMesh(std::span<const MapVertex> vertices, int64_t firstVertex, int width, int height,
                   std::vector<PatchMesh>& table, std::string* why = nullptr);

}  // namespace engine::world::bspmap
