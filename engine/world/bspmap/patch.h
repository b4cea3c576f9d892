#pragma once
// Curved map faces: a grid of control points of 3 x 3 biquadratic Bezier
// sub-patches sharing their edges, tessellated once at load into a triangle
// mesh of engine vertices with 16-bit indices.
#include <cstdint>
#include <span>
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
// no curve of the grid has distinct end points, when the grid is not an odd
// size of 3 or more, lies outside `vertices`, has a point that is not finite,
// or would exceed 65,536 vertices.
int BuildPatchMesh(std::span<const MapVertex> vertices, int64_t firstVertex, int width, int height,
                   std::vector<PatchMesh>& table);

}  // namespace engine::world::bspmap
