#pragma once
// Mesh drawing: ObjectManager::DrawMesh and the state cache (declared with the
// render queue) turn a mesh's render settings into device states. The effect
// hooks below run a mesh's effect passes; until effects exist they report
// that no effect can run, and the mesh draws through its texture stages.
#include <cstdint>

#include "engine/object3d/records.h"
#include "platform/device.h"

namespace engine::object3d {

// Draw calls of unindexed meshes that the device refuses whole are split into
// pieces of this many primitives (65,535 vertices of a triangle list).
constexpr uint32_t kPrimitivePiece = 21845;

// The mesh's effect can run on this device.
bool MeshEffectRunnable(const MeshRecord* mesh);
// Begins the effect with the world matrix in force; the pass count (0: nothing is drawn).
int32_t BeginMeshEffect(MeshRecord* mesh, const platform::DeviceMatrix& world);
// The effect's own pass set-up before the draw of pass `pass`, and its end after it.
bool BeginMeshEffectPass(MeshRecord* mesh, int32_t pass);
void EndMeshEffectPass(MeshRecord* mesh);
void EndMeshEffect(MeshRecord* mesh);

// Whether DrawMesh would draw the mesh at all in this pass.
bool MeshDrawn(const MeshRecord* mesh, int32_t cameraNumber);
// Whether `next` draws with exactly the device states `mesh` draws with, from
// the same vertex and index buffers, through the plain indexed path (no
// effect, shader, multi-material or point list): its draw may then follow
// mesh's without the states being set again.
bool MeshesDrawAlike(const MeshRecord* mesh, const MeshRecord* next);

// The vertex-format code a declaration describes, when it lays its elements
// out exactly as that code does; 0 otherwise.
uint32_t DeclarationFvf(const VertexElement* declaration);

}  // namespace engine::object3d
