/*
 * Forwards the game's terrain commands to engine::terrain and keeps no state here; the terrain
 * number ties the calls together. InitTerrain comes first, then SetupTerrain creates a number's
 * settings with defaults, the SetTerrain calls change them, and BuildTerrain turns them into the
 * object.
 */
#include "engine/commands/terrain.h"

#include "engine/terrain/terrain.h"

void InitTerrain() { engine::terrain::InitTerrainEntry(); }
void SetupTerrain(int32_t number) { engine::terrain::SetupTerrainEntry(number); }
void SetTerrainHeightMap(int32_t number, const char* file) { engine::terrain::SetTerrainHeightMapEntry(number, file); }
void SetTerrainScale(int32_t number, float x, float y, float z) {
  engine::terrain::SetTerrainScaleEntry(number, x, y, z);
}
void SetTerrainSplit(int32_t number, int32_t split) { engine::terrain::SetTerrainSplitEntry(number, split); }
void SetTerrainTiling(int32_t number, int32_t tiling) { engine::terrain::SetTerrainTilingEntry(number, tiling); }
void SetTerrainLight(int32_t number, float x, float y, float z, float red, float green, float blue, float intensity) {
  engine::terrain::SetTerrainLightEntry(number, x, y, z, red, green, blue, intensity);
}
void SetTerrainTexture(int32_t number, int32_t baseImage, int32_t detailImage) {
  engine::terrain::SetTerrainTextureEntry(number, baseImage, detailImage);
}
void BuildTerrain(int32_t number) { engine::terrain::BuildTerrainEntry(number); }
float GetTerrainGroundHeight(int32_t number, float x, float z) {
  return engine::terrain::GetTerrainGroundHeightEntry(number, x, z);
}
// The file comes before the number here, the reverse of SetTerrainHeightMap. The saved object
// brings its own heights, so no height map is passed.
void LoadTerrain(const char* file, int32_t number) { engine::terrain::LoadTerrainEntry(file, number); }
void UpdateTerrain() { engine::terrain::UpdateTerrainEntry(); }
