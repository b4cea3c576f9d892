#pragma once
// Mesh geometry builders and rebuilds: the primitive shapes, box faces,
// appending and deleting ranges, smoothing normals, transformed copies, the
// kept copy of the vertex data and the vertex (morph) animation step.
#include <cstdint>

#include "engine/object3d/records.h"

namespace engine::object3d {

// ---- Shapes (format 0x112 unless one is given; error 7002 and false when
// the arrays can't be set up, the sphere 7029) ----
// 6 vertices in the x-y plane, normal +z, two triangles; w and h are half sizes.
bool MakePlaneMesh(bool setUp, MeshRecord* mesh, float w, float h);
// The same plane facing -z.
bool MakePlaneMeshBack(bool setUp, MeshRecord* mesh, float w, float h);
// 24 vertices and 36 indices. With setUp false the arrays must already hold them.
bool MakeBoxMesh(bool setUp, MeshRecord* mesh, float x1, float y1, float z1, float x2, float y2, float z2,
                 int32_t format, uint32_t colour);
// The box of half size s whose top corners meet at the apex (0, s, 0).
bool MakePyramidMesh(bool setUp, MeshRecord* mesh, float s, int32_t format, uint32_t colour);
// (rings + 1)(segments + 1) vertices drawn as one strip of 2 rings (segments + 1) indices.
bool MakeSphereMesh(bool setUp, MeshRecord* mesh, float cx, float cy, float cz, float radius, int32_t rings,
                    int32_t segments, int32_t format, uint32_t colour);
// Side flags in the order -x, +x, -y, +y, -z, +z. Writes each flagged face at
// the running positions and advances them; false (nothing written) when the
// faces do not fit in the arrays.
bool WriteBoxFaces(MeshRecord* mesh, int32_t* vertexPosition, int32_t* indexPosition, float x1, float y1, float z1,
                   float x2, float y2, float z2, uint32_t colour, const bool sides[6]);

// ---- Rebuilds ----
// The destination followed by the source in the destination's format. An
// unindexed part joining an indexed one gets an identity index list. False
// (destination unchanged) for null meshes or an index sum above 65,535.
bool AppendMesh(MeshRecord* destination, const MeshRecord* source);
// Removes vertices [firstVertex, endVertex) and indices [firstIndex, endIndex);
// indices at or above endVertex move down by the vertices removed.
bool DeleteMeshRange(MeshRecord* mesh, int32_t firstVertex, int32_t endVertex, int32_t firstIndex, int32_t endIndex);
// Averages each normal with the normals of the other vertices at exactly the
// same position whose mean absolute difference is at most the tolerance.
void SmoothMeshNormals(MeshRecord* mesh, float tolerance);
// Copies with the given counts; positions through the matrix without its
// translation, normals through it and normalised; then the mesh bounds.
bool CopyMeshTransformed(int32_t unused, MeshRecord* destination, const MeshRecord* source, const Mat4* matrix,
                         int32_t indexCount, int32_t vertexCount);
bool CopyMesh(int32_t unused, MeshRecord* destination, const MeshRecord* source, const Mat4* matrix);

// ---- Kept copy and morph ----
void KeepMeshVertices(MeshRecord* mesh);
void RestoreMeshVertices(MeshRecord* mesh);
void RestoreObjectVertices(ObjectRecord* record);
void RenewObjectKeptVertices(ObjectRecord* record);
void ConvertMeshFVFDroppingKept(MeshRecord* mesh, int32_t format);
// One vertex-animation step of the limb's mesh from its key frames.
void StepMeshMorph(ObjectRecord* record, FrameRecord* limb);
// out = each of the three rows (a, b, c, d) of m applied as a x + b y + c z + d.
void TransformPointByRows(float x, float y, float z, const float m[12], float out[3]);

}  // namespace engine::object3d
