/*
 * Declares the global functions through which game code works with grids. Every command takes the
 * grid's number, so callers keep that number rather than a pointer or handle. Indexes, counts,
 * modes and switches are int32_t, while sizes, positions, heights and normals are float.
 */
#pragma once
// The grid terrain commands (see engine/gridterrain/gridterrain.h for the
// numbers, error codes and coordinates).
#include <cstdint>

// ---- Grids ----
int32_t MatrixExists(int32_t matrix);
// Width and depth describe the whole grid and the tile counts divide it: 1000 by 1000 with 10 by
// 10 tiles gives tiles of 100 by 100.
void MakeMatrix(int32_t matrix, float width, float depth, int32_t tilesX, int32_t tilesZ);
void DeleteMatrix(int32_t matrix);
void PositionMatrix(int32_t matrix, float x, float y, float z);
float MatrixPositionX(int32_t matrix);
float MatrixPositionY(int32_t matrix);
float MatrixPositionZ(int32_t matrix);
void PositionMatrixToVector3(int32_t matrix, int32_t vector);
// The destination vector comes first, the reverse of PositionMatrixToVector3.
void SetVector3ToMatrixPosition(int32_t vector, int32_t matrix);

// ---- Points and tiles ----
void SetMatrixHeight(int32_t matrix, int32_t x, int32_t z, float height);
float GetMatrixHeight(int32_t matrix, int32_t x, int32_t z);
void SetMatrixNormal(int32_t matrix, int32_t x, int32_t z, float nx, float ny, float nz);
void SetMatrixTile(int32_t matrix, int32_t x, int32_t z, int32_t tile);
void SetMatrixTileInset(int32_t matrix, float u, float v);
void FillMatrix(int32_t matrix, float height, int32_t tile);
void RandomizeMatrix(int32_t matrix, int32_t maximum);
// Unlike GetMatrixHeight, x and z are float coordinates, not point indexes.
float GetGroundHeight(int32_t matrix, float x, float z);
void UpdateMatrix(int32_t matrix);
void ShiftMatrixRowsUp(int32_t matrix);
void ShiftMatrixRowsDown(int32_t matrix);
void ShiftMatrixColumnsLeft(int32_t matrix);
void ShiftMatrixColumnsRight(int32_t matrix);

// ---- Texture ----
void SetMatrixTexture(int32_t matrix, int32_t image, int32_t across, int32_t down);
void SetMatrixTextureMode(int32_t matrix, int32_t mode, int32_t mipFilter);
int32_t MatrixHasTexture(int32_t matrix);
int32_t MatrixTileCount(int32_t matrix);

// ---- Drawing ----
void SetMatrixRenderStates(int32_t matrix, int32_t wireframe, int32_t transparency, int32_t cull, int32_t filter,
                           int32_t lighting, int32_t fog, int32_t ambient);
void SetMatrixBlendMode(int32_t matrix, int32_t mode);
// The flag is an int32_t like the grid number, so keep the order grid, then late.
void SetMatrixPriority(int32_t matrix, int32_t late);
void SetMatrixBlendOn(int32_t matrix);
void SetMatrixBlendOff(int32_t matrix);
void SetMatrixWireframeOn(int32_t matrix);
void SetMatrixWireframeOff(int32_t matrix);
int32_t MatrixWireframe(int32_t matrix);
