#pragma once
// Boolean operations on two engine meshes: union, difference with the cut
// lined (caps), difference without caps, and the removal of the triangles
// inside a box. Each takes the first mesh M1 with its world matrix W1 and the
// second mesh M2 with W2, works in world space and writes its result into M1
// in M1's own space, in the 32-byte position + normal + texture format.
//
// M2 is never changed by the geometry work: the compilers run on a
// world-space copy of it (operations 2 and 3 still regenerate its normals).
// An operation is refused (false, M1 as it was) when a mesh is missing or W1
// has no inverse; a result of more than 65,535 distinct vertices or indices
// cannot be held in 16-bit indices and is refused too, M1 then keeping its
// own triangles.
#include <cstdint>
#include <vector>

#include "engine/world/bsp/compiler.h"
#include "platform/math/math.h"

namespace engine::object3d {
struct MeshRecord;
}

namespace engine::world::csg {

using bsp::cCompiler;
using bsp::cVector3;
using bsp::cVertex;
using object3d::MeshRecord;
using platform::math::Mat4;

// Every vertex position through the matrix, divided by w; normals untouched.
// False when the mesh has no position.
bool TransformMeshPositions(MeshRecord* mesh, const Mat4& matrix);

// All eight floats exactly equal (so -0 equals +0 and NaN equals nothing).
bool IsSameVertex(const cVertex& a, const cVertex& b);

struct WeldedVertices {
  std::vector<cVertex> vertices;
  std::vector<int32_t> indices;  // one per input vertex
};
// The weld: each vertex maps to an identical one; the output vertices in
// the order of first use. A hash finds each vertex's first match.
WeldedVertices WeldVertices(const std::vector<cVertex>& list);
// The same weld comparing every vertex with every earlier one; the reference
// the hashed weld must match.
WeldedVertices WeldVerticesQuadratic(const std::vector<cVertex>& list);

// C1's exported vertices in order, then C2's exported triangles with their
// corners reversed, welded into the mesh (same format, indexed list). False,
// with the mesh unchanged, when a part is missing or the result needs more
// than 65,535 vertices or indices.
bool WriteCsgResult(const cCompiler* c1, const cCompiler* c2, MeshRecord* mesh);

// Keeps the index triples that have a corner outside min..max; the vertex
// data stays. Nothing happens without index data.
void RemoveTrianglesInBox(MeshRecord* mesh, const cVector3& min, const cVector3& max);

// Operations 1 to 4. The matrices may be null (identity).
int32_t CsgMergeMeshes(MeshRecord* first, const Mat4* firstMatrix, MeshRecord* second, const Mat4* secondMatrix);
int32_t CsgClipBothMeshes(MeshRecord* first, const Mat4* firstMatrix, MeshRecord* second,
                          const Mat4* secondMatrix);
int32_t CsgClipFirstMesh(MeshRecord* first, const Mat4* firstMatrix, MeshRecord* second, const Mat4* secondMatrix);
int32_t CsgRemoveTrianglesInsideBox(MeshRecord* first, const Mat4* firstMatrix, MeshRecord* second,
                                    const Mat4* secondMatrix);

}  // namespace engine::world::csg
