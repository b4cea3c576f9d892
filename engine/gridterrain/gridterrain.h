#pragma once
// The grid terrain module: numbered flat grids of rectangular tiles (the
// engine calls them matrices) turned into a textured triangle mesh. Each grid
// point holds a height, a normal and the tile texture of the tile whose lower
// corner it is; one image is cut into a grid of tile textures; UpdateMatrix
// writes the points into the vertex buffer. Grids are drawn by two passes,
// the first (priority 7000) and the late one (12000), each grid with the
// device states of its own flags.
//
// Numbers run from 1 to 22,000,000 (7010 outside, 7013 when the grid does not
// exist); a command that fails records its code and changes nothing, a getter
// returns 0. The transform operations use 7006 and 7008 instead. Grid
// coordinates are point or tile indices, x across and z in depth.
#include <cstdint>

#include "engine/core/module_link_table.h"

namespace engine::gridterrain {

struct MatrixRecord;

// ---- Module entries ----
// Sets fog off and light 0 up as the grids expect (the device set-up).
int32_t Constructor();
void Destructor();  // deletes every grid
void SetErrorHandler(core::ErrorHandlerState* state);
void PassCoreData(core::CoreData* core);
// Device refresh: 0 deletes every grid (a grid does not survive a device
// reset; its maker makes it again), 1 runs the device set-up again.
void MatrixRefreshD3D(int32_t mode);
// Draws the grids of one pass: 0 those in the first pass, 1 the late ones.
void RenderGridTerrainPass(int32_t pass);
void FillEntries(core::ModuleLinkTable& links);

// ---- Grids ----
int32_t MatrixExists(int32_t number);  // only 7010
// Width and depth are cut to whole numbers: 7011 when not above 0 (or NaN, or
// beyond an int32), 7012 for tile counts not above 0, 7015 when the mesh
// cannot be built (a size cut to 0, or buffers the device cannot hold).
void MakeMatrix(int32_t number, float width, float depth, int32_t tilesX, int32_t tilesZ);
void DeleteMatrix(int32_t number);  // the tile image stays with the image module
void PositionMatrix(int32_t number, float x, float y, float z);  // then UpdateMatrix
float MatrixPositionX(int32_t number);
float MatrixPositionY(int32_t number);
float MatrixPositionZ(int32_t number);
void PositionMatrixToVector3(int32_t number, int32_t vector);  // 7801 when the vector is missing
void SetVector3ToMatrixPosition(int32_t vector, int32_t number);

// ---- Points and tiles ----
void SetMatrixHeight(int32_t number, int32_t x, int32_t z, float height);  // x 0..tilesX, z 0..tilesZ, else 7017
float GetMatrixHeight(int32_t number, int32_t x, int32_t z);
void SetMatrixNormal(int32_t number, int32_t x, int32_t z, float nx, float ny, float nz);  // stored (nx, nz, -ny)
// x 0..tilesX - 1, z 0..tilesZ - 1 (7017); tile 1..across x down (7016).
void SetMatrixTile(int32_t number, int32_t x, int32_t z, int32_t tile);
void SetMatrixTileInset(int32_t number, float u, float v);
// Every height to `height`, then every tile to `tile`; an invalid tile gives 7016 before anything changes.
void FillMatrix(int32_t number, float height, int32_t tile);
// Seeds the random generator from the clock, then every height is random mod `maximum` (0 when not above 0).
void RandomizeMatrix(int32_t number, int32_t maximum);
// The height of the mesh's surface at (x, z) from the grid's corner; 0 for NaN or infinite coordinates.
float GetGroundHeight(int32_t number, float x, float z);
// Writes heights, normals and tile texture cells into the vertices.
void UpdateMatrix(int32_t number);
// Periodic scrolls by one row or column; UpdateMatrix shows them.
void ShiftMatrixRowsUp(int32_t number);
void ShiftMatrixRowsDown(int32_t number);
void ShiftMatrixColumnsLeft(int32_t number);
void ShiftMatrixColumnsRight(int32_t number);

// ---- Texture ----
// Cuts the image into across x down tile textures (nothing when either is
// below 1), raises its texture to powers of two, gives every tile texture 1
// and switches wireframe off. 501/502 for a bad or missing image.
void SetMatrixTexture(int32_t number, int32_t image, int32_t across, int32_t down);
void SetMatrixTextureMode(int32_t number, int32_t mode, int32_t mipFilter);  // mode 0 wrap, 1 mirror, 2 clamp
int32_t MatrixHasTexture(int32_t number);   // 1 when an image is set
int32_t MatrixTileCount(int32_t number);    // across x down

// ---- Drawing ----
// Flags become 1 when their argument is 1; the filter is stored as given.
void SetMatrixRenderStates(int32_t number, int32_t wireframe, int32_t transparency, int32_t cull,
                           int32_t filter, int32_t lighting, int32_t fog, int32_t ambient);
void SetMatrixBlendMode(int32_t number, int32_t mode);  // blending on, in the late pass
void SetMatrixPriority(int32_t number, int32_t late);   // late 1: the late pass, else the first
void SetMatrixBlendOn(int32_t number);                  // mode 0, late pass
void SetMatrixBlendOff(int32_t number);                 // back in the first pass
void SetMatrixWireframeOn(int32_t number);
void SetMatrixWireframeOff(int32_t number);
int32_t MatrixWireframe(int32_t number);

// ---- Transform (7006 outside the numbers, 7008 when missing) ----
float MatrixAngleX(int32_t number);
float MatrixAngleY(int32_t number);
float MatrixAngleZ(int32_t number);
void XRotateMatrix(int32_t number, float degrees);
void YRotateMatrix(int32_t number, float degrees);
void ZRotateMatrix(int32_t number, float degrees);
void RotateMatrix(int32_t number, float x, float y, float z);
void ScaleMatrix(int32_t number, float x, float y, float z);  // percent
void PointMatrix(int32_t number, float x, float y, float z);  // turns its forward (+z) towards the point
// Moves along the record's own forward, right and up directions.
void MoveMatrix(int32_t number, float step);
void MoveMatrixRight(int32_t number, float step);
void MoveMatrixUp(int32_t number, float step);
// Free flight: turns about the record's own up, right and forward axes.
void TurnMatrix(int32_t number, float degrees);
void PitchMatrix(int32_t number, float degrees);
void RollMatrix(int32_t number, float degrees);
// The current rotation becomes a fixed pivot applied before the angles, which restart at 0.
void FixMatrixPivot(int32_t number);

// The record (tests and tools); null when the grid does not exist. Records nothing.
MatrixRecord* FindMatrixRecord(int32_t number);

}  // namespace engine::gridterrain
