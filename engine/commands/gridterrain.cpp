/*
 * Publishes the engine::gridterrain functions as global commands of the same names. A call goes
 * directly to the library, and a result, where there is one, comes directly back. Nothing is
 * checked, converted or stored here, so number ranges, missing grids and error reports are decided
 * in the library. Grids, images and vectors are all passed as plain numbers, so the compiler
 * cannot tell one kind from another.
 */
#include "engine/commands/gridterrain.h"

#include "engine/gridterrain/gridterrain.h"

// Each command passes its arguments through unchanged.

int32_t MatrixExists(int32_t matrix) { return engine::gridterrain::MatrixExists(matrix); }
// The full qualification matters throughout: inside this function a plain MakeMatrix(...) with the
// same arguments would find the global command itself and recurse without end.
void MakeMatrix(int32_t matrix, float width, float depth, int32_t tilesX, int32_t tilesZ) { engine::gridterrain::MakeMatrix(matrix, width, depth, tilesX, tilesZ); }
void DeleteMatrix(int32_t matrix) { engine::gridterrain::DeleteMatrix(matrix); }
void PositionMatrix(int32_t matrix, float x, float y, float z) { engine::gridterrain::PositionMatrix(matrix, x, y, z); }
float MatrixPositionX(int32_t matrix) { return engine::gridterrain::MatrixPositionX(matrix); }
float MatrixPositionY(int32_t matrix) { return engine::gridterrain::MatrixPositionY(matrix); }
float MatrixPositionZ(int32_t matrix) { return engine::gridterrain::MatrixPositionZ(matrix); }
// The grid comes first here and the vector second, while SetVector3ToMatrixPosition takes them the
// other way round. Both are int32_t, so swapped numbers compile without a warning.
void PositionMatrixToVector3(int32_t matrix, int32_t vector) { engine::gridterrain::PositionMatrixToVector3(matrix, vector); }
void SetVector3ToMatrixPosition(int32_t vector, int32_t matrix) { engine::gridterrain::SetVector3ToMatrixPosition(vector, matrix); }
void SetMatrixHeight(int32_t matrix, int32_t x, int32_t z, float height) { engine::gridterrain::SetMatrixHeight(matrix, x, z, height); }
// Takes whole-number grid indexes. GetGroundHeight takes float coordinates instead, and an int
// passed there converts silently, so a mix-up of the two still compiles.
float GetMatrixHeight(int32_t matrix, int32_t x, int32_t z) { return engine::gridterrain::GetMatrixHeight(matrix, x, z); }
void SetMatrixNormal(int32_t matrix, int32_t x, int32_t z, float nx, float ny, float nz) { engine::gridterrain::SetMatrixNormal(matrix, x, z, nx, ny, nz); }
void SetMatrixTile(int32_t matrix, int32_t x, int32_t z, int32_t tile) { engine::gridterrain::SetMatrixTile(matrix, x, z, tile); }
void SetMatrixTileInset(int32_t matrix, float u, float v) { engine::gridterrain::SetMatrixTileInset(matrix, u, v); }
void FillMatrix(int32_t matrix, float height, int32_t tile) { engine::gridterrain::FillMatrix(matrix, height, tile); }
void RandomizeMatrix(int32_t matrix, int32_t maximum) { engine::gridterrain::RandomizeMatrix(matrix, maximum); }
float GetGroundHeight(int32_t matrix, float x, float z) { return engine::gridterrain::GetGroundHeight(matrix, x, z); }
void UpdateMatrix(int32_t matrix) { engine::gridterrain::UpdateMatrix(matrix); }
void ShiftMatrixRowsUp(int32_t matrix) { engine::gridterrain::ShiftMatrixRowsUp(matrix); }
void ShiftMatrixRowsDown(int32_t matrix) { engine::gridterrain::ShiftMatrixRowsDown(matrix); }
void ShiftMatrixColumnsLeft(int32_t matrix) { engine::gridterrain::ShiftMatrixColumnsLeft(matrix); }
void ShiftMatrixColumnsRight(int32_t matrix) { engine::gridterrain::ShiftMatrixColumnsRight(matrix); }
// The image number precedes the two counts: (1, 7, 4, 2) means grid 1, image 7, 4 across and 2
// down.
void SetMatrixTexture(int32_t matrix, int32_t image, int32_t across, int32_t down) { engine::gridterrain::SetMatrixTexture(matrix, image, across, down); }
void SetMatrixTextureMode(int32_t matrix, int32_t mode, int32_t mipFilter) { engine::gridterrain::SetMatrixTextureMode(matrix, mode, mipFilter); }
int32_t MatrixHasTexture(int32_t matrix) { return engine::gridterrain::MatrixHasTexture(matrix); }
int32_t MatrixTileCount(int32_t matrix) { return engine::gridterrain::MatrixTileCount(matrix); }
// Seven int32_t settings follow the grid number, so a swapped pair goes unnoticed by the compiler.
// Keep this order identical in the header, here and in the library call.
void SetMatrixRenderStates(int32_t matrix, int32_t wireframe, int32_t transparency, int32_t cull, int32_t filter, int32_t lighting, int32_t fog, int32_t ambient) { engine::gridterrain::SetMatrixRenderStates(matrix, wireframe, transparency, cull, filter, lighting, fog, ambient); }
void SetMatrixBlendMode(int32_t matrix, int32_t mode) { engine::gridterrain::SetMatrixBlendMode(matrix, mode); }
void SetMatrixPriority(int32_t matrix, int32_t late) { engine::gridterrain::SetMatrixPriority(matrix, late); }
// The on and off commands are separate library functions, not one function with a flag, so a
// change to this pair has to be made in both.
void SetMatrixBlendOn(int32_t matrix) { engine::gridterrain::SetMatrixBlendOn(matrix); }
void SetMatrixBlendOff(int32_t matrix) { engine::gridterrain::SetMatrixBlendOff(matrix); }
void SetMatrixWireframeOn(int32_t matrix) { engine::gridterrain::SetMatrixWireframeOn(matrix); }
void SetMatrixWireframeOff(int32_t matrix) { engine::gridterrain::SetMatrixWireframeOff(matrix); }
// Reads back wireframe; the blend switches above have no matching query among these commands.
int32_t MatrixWireframe(int32_t matrix) { return engine::gridterrain::MatrixWireframe(matrix); }
