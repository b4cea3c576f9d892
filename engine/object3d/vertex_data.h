#pragma once
// Editing one mesh's vertices and indices at a time: a limb's mesh or a mesh
// of the mesh table is locked, read and written vertex by vertex, extended,
// trimmed or combined with another mesh, then unlocked, which tells the render
// queue what changed. These functions are also the entries the command layer
// calls. One lock at a time; locking again replaces the lock
// without the unlock steps. A mesh freed while locked (its object, limb or
// table slot deleted, the limb given another mesh, the device torn down)
// clears the lock. Without a lock every setter does nothing and every getter
// gives 0; a vertex or index number outside the mesh is ignored (getters 0).
#include <cstdint>

#include "engine/core/module_link_table.h"
#include "engine/object3d/records.h"

namespace engine::object3d {

// ---- Lock and unlock ----
// Mode 1 marks the vertices changed at the unlock, 2 also renews the kept
// vertex copy, any other value re-pools the object. A limb without a mesh
// leaves the lock as it was.
void LockVertexDataForLimb(int32_t object, int32_t limb, int32_t mode);
void LockVertexDataForLimbDefault(int32_t object, int32_t limb);
// A table mesh: no object, mode 0; its unlock marks nothing.
void LockVertexDataForMesh(int32_t mesh);
// Also measures the mesh's own bounds again from its edited vertices.
void UnlockVertexData();
// The locked mesh and its object (null when none); for tests and other modules.
MeshRecord* LockedVertexDataMesh();
ObjectRecord* LockedVertexDataObject();

// ---- Setters ----
void SetVertexDataPosition(int32_t vertex, float x, float y, float z);
void SetVertexDataNormals(int32_t vertex, float nx, float ny, float nz);
void SetVertexDataDiffuse(int32_t vertex, uint32_t colour);
void SetVertexDataUV(int32_t vertex, float u, float v);
// Set 0 to 7; a mesh with fewer texture sets is first converted to set + 1
// sets (its kept vertex copy dropped, being of the old layout).
void SetVertexDataUVStage(int32_t vertex, int32_t set, float u, float v);
// The point size where the format has one; the vertices are marked changed in any case.
void SetVertexDataSize(int32_t vertex, float size);
// A value outside 0 to 65,535 is ignored.
void SetIndexData(int32_t index, int32_t value);

// ---- Getters ----
int32_t GetVertexDataVertexCount();
int32_t GetVertexDataIndexCount();
float GetVertexDataPositionX(int32_t vertex);
float GetVertexDataPositionY(int32_t vertex);
float GetVertexDataPositionZ(int32_t vertex);
float GetVertexDataNormalsX(int32_t vertex);
float GetVertexDataNormalsY(int32_t vertex);
float GetVertexDataNormalsZ(int32_t vertex);
uint32_t GetVertexDataDiffuse(int32_t vertex);
float GetVertexDataU(int32_t vertex);
float GetVertexDataV(int32_t vertex);
float GetVertexDataUStage(int32_t vertex, int32_t set);
float GetVertexDataVStage(int32_t vertex, int32_t set);
int32_t GetIndexData(int32_t index);

// ---- Whole-mesh edits ----
// The table mesh appended in the locked mesh's format.
void AddMeshToVertexData(int32_t mesh);
// Removes vertices [firstVertex, endVertex) and indices [firstIndex, endIndex).
void DeleteMeshFromVertexData(int32_t firstVertex, int32_t endVertex, int32_t firstIndex, int32_t endIndex);
// The static world's boolean operation (1 merge, 2 clip both, 3 clip the
// first) on the locked mesh and the table mesh, both untransformed.
void PerformCSGOnVertexData(int32_t mesh, int32_t operation);
void PerformCSGMergeOnVertexData(int32_t mesh);
void PerformCSGClipBothOnVertexData(int32_t mesh);
void PerformCSGClipFirstOnVertexData(int32_t mesh);

// Puts the vertex-data entries into the module's entry table.
void FillVertexDataEntries(core::Object3dEntries& entries);

}  // namespace engine::object3d
