#pragma once
// The universe's file, decal and shadow-light entries, as the command layer calls them.
#include <cstdint>

namespace engine::world {

// Saves the current universe (the object file and the ".zdu" beside it); 1 when both were written.
int32_t SaveUniverseEntry(const char* file);
// Loads a universe in place of the current one; a refused load keeps the current one. 1 on success.
int32_t LoadUniverseEntry(const char* file, int32_t textureFlags);
// The decal overlay mesh (made once) and its picture of columns x rows frames.
int32_t MakeUniverseOverlayMeshEntry(int32_t image, int32_t columns, int32_t rows);
// A decal of the size and frame at the last universe ray hit; 1 when placed.
int32_t SetUniverseOverlayFrameEntry(float size, int32_t frame);
// Shadow light 1 to 256, building its volumes when casters exist.
int32_t SetUniverseShadowLightEntry(int32_t light, float x, float y, float z, float range);

}  // namespace engine::world
