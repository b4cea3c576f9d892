#pragma once
// Decals: small textured quads held in one overlay mesh of the universe, laid
// onto its surfaces where the last reported universe ray hit them. The quads
// form a ring: when all are used, the oldest is overwritten.
#include <cstdint>

namespace engine::world {

constexpr int32_t kDecalQuads = 10922;
constexpr int32_t kDecalVertices = 43688;
constexpr int32_t kDecalIndices = 65535;

// Makes the overlay mesh once (the picture's columns and rows are taken only
// then; below 1 is refused: false and nothing made), then on every call sets
// its texture to the image.
bool MakeUniverseDecalMesh(int32_t image, int32_t columns, int32_t rows);
// Lays a decal of the size, showing the frame (clamped to the picture's
// frames), at the last universe ray hit; false when nothing was placed.
bool PlaceUniverseDecal(float size, int32_t frame);

}  // namespace engine::world
