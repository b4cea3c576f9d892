#pragma once
// Rebuilds of a mesh's geometry: reduction to about a number of vertices
// with a skirt hanging from its border, the rebuild as merged boxes over a
// voxel grid, and the coverage test of a mesh against its bounding box.
//
// The voxel and coverage rays run along one axis; they look up the triangles
// through a grid over the other two axes (or through the plain loop over all
// triangles when the grid is switched off; both give the same answers).
#include <cstdint>

#include "engine/object3d/records.h"

namespace engine::object3d {

// Error of a rebuild whose result would pass 65,535 vertices or indices.
constexpr int32_t kErrorRebuildTooLarge = 7029;

// A reduced copy of the mesh (a new mesh in *result, owned by the caller):
// the mesh is welded (vertices equal in every byte become one), reduced by
// quadric edge collapses to at most the target (clamped to 1 .. the welded
// vertex count) while its borders keep their shape, then gets the skirt:
// the vertices along the four sides of its x-z rectangle copied down to
// y = -1 and joined to the originals. False (and nothing made) for a null
// mesh or result, a mesh without positions or triangles, or 7029 when the
// result would pass 16-bit limits.
bool ReduceMesh(const MeshRecord* mesh, int32_t targetVertices, MeshRecord** result);
// The mesh rebuilt as merged boxes over a grid of nx x ny x nz cells of its
// bounding box (nx and nz at least 3, ny at least 1); cells that rays from
// the low and the high z side reach first are outside. Nothing for a count
// above 50; 7029 and the mesh unchanged when the boxes need more than 65,535
// vertices or indices. The two values a and b are not used.
bool BuildMeshVoxelGrid(MeshRecord* mesh, float a, float b, int32_t nx, int32_t ny, int32_t nz);
// 2 when more than 95 percent of a grid of rays across the bounding box along
// its thinnest axis hit the mesh, 1 when at least one does, else 0 (also for
// a count above 50).
int32_t GetMeshCoverage(const MeshRecord* mesh, int32_t a, int32_t b, int32_t c);
// True when the mesh's bounding box holds the box and the mesh covers at least part of it.
bool MeshContainsBox(const MeshRecord* mesh, float x1, float y1, float z1, float x2, float y2, float z2);

// The rays' triangle grid, on by default; off, every ray tests every triangle.
void SetRayTriangleGrid(bool on);

// Entries: the rebuild and the coverage test as other modules take them.
void BuildMeshVoxelGridEntry(MeshRecord* mesh, int32_t a, int32_t b, int32_t nx, int32_t ny, int32_t nz);
int32_t BuildMeshCellGridEntry(MeshRecord* mesh, int32_t nx, int32_t ny, int32_t nz);
int32_t MeshContainsBoxEntry(MeshRecord* mesh, float x1, float y1, float z1, float x2, float y2, float z2);
// 1 when a reduced copy was made into *result.
int32_t ReduceMeshEntry(MeshRecord* mesh, int32_t targetVertices, MeshRecord** result);

}  // namespace engine::object3d
