#pragma once
// The heightmap terrain commands the game calls. Each passes its arguments
// unchanged to the module's entry (engine/terrain/terrain.h describes the
// errors and what each returns when the terrain is missing).
#include <cstdint>

// Binds the terrain module to the 3D object engine and fetches the device; once before the first terrain.
void InitTerrain();
// A settings record with the defaults for the terrain object's number.
void SetupTerrain(int32_t number);
void SetTerrainHeightMap(int32_t number, const char* file);
// Cell size along x and z, height factor y.
void SetTerrainScale(int32_t number, float x, float y, float z);
// Patch size in height-map cells; one mesh per patch.
void SetTerrainSplit(int32_t number, int32_t split);
// Cells over which the detail image repeats once.
void SetTerrainTiling(int32_t number, int32_t tiling);
void SetTerrainLight(int32_t number, float x, float y, float z, float red, float green, float blue, float intensity);
void SetTerrainTexture(int32_t number, int32_t baseImage, int32_t detailImage);
// Makes the terrain object from the settings.
void BuildTerrain(int32_t number);
// Ground height at world x, z; the object's y outside; 0 without the terrain.
float GetTerrainGroundHeight(int32_t number, float x, float z);
// A saved terrain object with its heights.
void LoadTerrain(const char* file, int32_t number);
// Hides the patches outside the view volume.
void UpdateTerrain();
