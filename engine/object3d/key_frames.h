#pragma once
// Vertex-animated meshes: the normals their converters give each key frame,
// the key frames kept packed (KeyFramePoints, in records.h) and the full key
// meshes a native file carries for them.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "engine/object3d/records.h"

namespace engine::object3d {

// The unit normal of the face (a, b, c) (each x, y, z), or zero for a face of
// no area: the same float operations, in the same order, as
// Normalize(Cross(b - a, c - a)) of the math library, done in line.
inline void FaceNormal(const float* a, const float* b, const float* c, float* n) {
  const float e1x = b[0] - a[0], e1y = b[1] - a[1], e1z = b[2] - a[2];
  const float e2x = c[0] - a[0], e2y = c[1] - a[1], e2z = c[2] - a[2];
  const float x = e1y * e2z - e1z * e2y, y = e1z * e2x - e1x * e2z, z = e1x * e2y - e1y * e2x;
  const float length = std::sqrt(x * x + y * y + z * z);
  if (length == 0.0f) {
    n[0] = n[1] = n[2] = 0.0f;
    return;
  }
  n[0] = x / length;
  n[1] = y / length;
  n[2] = z / length;
}

// Generated normals written into the mesh's own vertices: computed on a copy,
// so that the mesh keeps its primitive type, its vertices and its (missing)
// indices. Nothing changes when the copy gets no normals.
void GenerateNormalsInPlace(MeshRecord* mesh);

// A vertex's position beside the sum of the normals of the faces that use
// it, as the normals of an indexed triangle list are made (FaceSumNormals):
// both in one line of the cache, so that a face adds where it reads.
struct alignas(32) NormalCorner {
  float point[4];  // x, y, z, then 0
  float sum[4];    // zero before FaceSumNormals; after it the vertex's unit normal x, y, z, then 0
};
// Sized without clearing: each corner is written whole before it is used.
using NormalCorners = std::vector<NormalCorner, UninitialisedAllocator<NormalCorner>>;

// The normals GenerateNormalsInPlace gives an indexed triangle list, from the
// corners' points (their sums zero), written over the sums: each vertex the
// normalised sum of the (unnormalised) normals of the faces that use it,
// summed in face order; zero where that sum is. Every corner of the `faces`
// triangles must name one of the `count` corners (the caller has checked them).
void FaceSumNormals(NormalCorner* corners, size_t count, const uint16_t* indices, size_t faces);

// The normal of every point: the sum of the unit normals of the triangles
// around it (`corners` names three points per triangle), normalised, as the
// modelling tools computed the normals their files store. A point of no area
// around it keeps a zero normal. `normals` gets x, y, z per point.
void PointNormals(const uint32_t* corners, size_t triangles, const float* positions, size_t points,
                  std::vector<float>& normals);

// Key frame k of a mesh whose key frames are packed, as a full mesh of its
// own: the mesh's geometry (format, vertices, indices, primitive and draw
// counts) with the key's positions and the normals its rule gives. Null when
// the packed keys do not fit the mesh.
std::unique_ptr<MeshRecord> ExpandKeyFrame(const MeshRecord& mesh, int32_t k);

// Writes into `out` (x, y, z every `outStride` floats) each vertex's position
// between key frames `key` and `key` + 1 at `f` (0 to 1) of a packed mesh,
// the blend the animation gives full key meshes.
void BlendKeyFramePoints(const KeyFramePoints& keys, int32_t key, float f, size_t vertexCount, float* out,
                         size_t outStride);

}  // namespace engine::object3d
