#pragma once
// A numbered mesh as plain vertices and back, for the memory-block module's
// mesh blocks (a block is a header of format, vertex size and count, then the
// vertices of an unindexed triangle list).
#include <cstdint>

#include "engine/core/module_link_table.h"

namespace engine::object3d {

// Mode 1: an unindexed copy of the table mesh gives its format, vertex size,
// vertex count and a new array of count x size bytes in *data (its length in
// *bytes); nothing (and *data null) when the mesh check fails or the mesh
// cannot be copied. Mode 0 frees an array an earlier call handed out.
void MakeMemblockFromMeshEntry(int32_t mesh, int32_t* format, int32_t* vertexSize, int32_t* vertexCount,
                               uint8_t** data, int32_t* bytes, int32_t mode);
// Replaces the table mesh with a triangle list of the vertices. The block is
// checked first: format 0 (no declaration travels in a block) or a vertex size
// other than the format's is refused and the stored mesh stays. 1 when made.
int32_t MakeMeshFromMemblockEntry(int32_t mesh, int32_t format, int32_t vertexSize, const uint8_t* data,
                                  int32_t vertexCount);

void FillMeshExchangeEntries(core::Object3dEntries& entries);

}  // namespace engine::object3d
