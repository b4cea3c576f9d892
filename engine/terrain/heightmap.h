#pragma once
// The grid of heights of one heightmap terrain and the patches it is cut
// into. Everything here works on the CPU: heights come from picture bytes
// (any format the picture readers take, decoded to 32-bit pixels; the red
// channel is the height 0 .. 255, the picture's top row the last grid row),
// are smoothed, give normals and the ground height, and are cut into patches
// whose vertices carry the terrain light baked into their colours. The
// module (terrain.h) makes the 3D object from the patches.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/math/math.h"

namespace platform {
class Device;
}

namespace engine::terrain {

using platform::math::Vec3;

// Vertex format bits of the patch vertices: position, diffuse colour, two texture sets.
constexpr uint32_t kTerrainVertexFormat = 0x242;
// A patch's triangle list must fit 16-bit indices with room to spare.
constexpr int32_t kMaxPatchIndices = 64001;
// More patches than this (one limb each) are refused.
constexpr int64_t kMaxPatches = 65536;
// Bytes in front of the heights in the terrain's custom data block.
constexpr size_t kCustomDataHeader = 20;

struct TerrainVertex {
  float x, y, z;     // relative to the terrain object
  uint32_t diffuse;  // A8R8G8B8, the baked light
  float u, v;        // base texture: the whole picture over the grid
  float detailU, detailV;  // detail texture: repeats every `tiling` cells
};
static_assert(sizeof(TerrainVertex) == 32);

// The light that the build bakes into the vertex colours.
struct TerrainLight {
  float directionX = 0, directionY = -1, directionZ = 0;
  float red = 1, green = 1, blue = 1;
  float intensity = 0.5f;
};

class HeightMap;

// One square piece of the grid; neighbouring patches share their border vertices.
class TerrainPatch {
 public:
  virtual ~TerrainPatch() = default;

  // False when the heightmap is null, has no device or no heights.
  bool InitPatch(HeightMap* heightmap, int32_t originCol, int32_t originRow, int32_t verticesX, int32_t verticesZ);
  void BuildPatchVertices();
  void BuildPatchIndices();
  // Frees the vertex and index arrays once the mesh holds its copy (the counts stay).
  void ReleaseArrays();

  int32_t originCol = 0, originRow = 0;
  int32_t verticesX = 0, verticesZ = 0;
  int32_t cellsX = 0, cellsZ = 0;
  HeightMap* heightmap = nullptr;  // the owner
  std::vector<TerrainVertex> vertices;  // row by row, rows of verticesX
  std::vector<uint16_t> indices;        // three per triangle, local to the patch
  int32_t indexCount = 0;
  int32_t triangleCount = 0;
};

// How a patch is drawn: from every `stride`-th sample of its grid (and its
// last), and along each border from every `edges[k]`-th sample (at least the
// stride): a border drawn as coarse as the coarser of the two patches that
// share it has the same vertices on both sides, so no gap opens between them.
// Borders in the order low z (the first row), high x, high z, low x.
struct PatchDetail {
  int32_t stride = 1;
  int32_t edges[4] = {1, 1, 1, 1};
  bool operator==(const PatchDetail&) const = default;
};

// The triangle list of a patch of cellsX x cellsZ cells (rows of cellsX + 1
// vertices) drawn at that detail. At full detail (all 1) it is the list of
// TerrainPatch::BuildPatchIndices. Coarser, the vertices left out along a
// border fold onto the border vertex kept before them, and the triangles that
// fold flat are dropped: the rest keep their winding and cover the patch once.
void BuildDetailIndices(int32_t cellsX, int32_t cellsZ, const PatchDetail& detail, std::vector<uint16_t>& out);
// The stride for a patch `distance` away: 1 up to fullDetailDistance, then
// doubled each time the distance doubles, at most maxStride (a power of 2).
// A distance of 0 or below for full detail means always 1.
int32_t DetailStride(float distance, float fullDetailDistance, int32_t maxStride);

// Brightness of a vertex lit by the sum of four normals' dot products with the
// light: 0.25 x sum + intensity, at most 1, at least 0.4 (NaN counts as below).
float PatchBrightness(float normalDotSum, float intensity);
// Alpha 255 and each channel trunc(brightness x colour x 255) taken to its low 8 bits.
uint32_t PatchColour(float brightness, float red, float green, float blue);

class HeightMap {
 public:
  // Why the last BuildHeightMap failed: the terrain error code (5: a patch
  // would need too many indices; 6: anything else), 0 after a success.
  int32_t failure = 0;

  float scaleX = 1, scaleY = 1, scaleZ = 1;
  std::vector<float> heights;  // sample (col, row) at col + row x width
  int32_t width = 0, depth = 0;
  int32_t patchVerticesX = 0, patchVerticesZ = 0;
  std::vector<std::unique_ptr<TerrainPatch>> patches;  // patch (px, pz) at px + pz x patchCountX
  int32_t patchArrayLength = 0;
  int32_t patchStepX = 0, patchStepZ = 0;
  int32_t patchCountX = 0, patchCountZ = 0;
  platform::Device* device = nullptr;  // only checked: the heights never touch it
  int32_t tiling = 4;
  int32_t split = 16;
  TerrainLight light;
  // N . L of every sample, kept only while BuildPatchGrid runs (each sample
  // lights the four vertices around it, and neighbouring patches share samples).
  std::vector<float> sampleLight;

  // Reads the file (through the core's media path), then as BuildFromPicture.
  bool BuildHeightMap(const char* file, float scaleX, float scaleY, float scaleZ, int32_t split, int32_t tiling,
                      const TerrainLight& light, bool keepRawHeights);
  // Stores the settings; fails without a device, for a split of 0 or below,
  // an unreadable picture, fewer than 2 patch vertices per side, more than
  // 65,536 patches or a patch over 64,001 indices; smooths unless told not to;
  // builds the patch grid.
  bool BuildFromPicture(const uint8_t* bytes, size_t size, float scaleX, float scaleY, float scaleZ, int32_t split,
                        int32_t tiling, const TerrainLight& light, bool keepRawHeights);
  bool LoadHeightsFromImage(const char* file);
  // Width, depth, patch vertices and heights from picture bytes; false when they do not decode.
  bool LoadHeightsFromPicture(const uint8_t* bytes, size_t size);
  void SmoothHeights();
  // (0, 1, 0) outside the grid.
  Vec3 GetHeightMapNormal(int32_t col, int32_t row) const;
  // GetHeightMapNormal(col, row) . (lx, ly, lz), from sampleLight when it is filled.
  float NormalDotLight(int32_t col, int32_t row, float lx, float ly, float lz) const;
  // Height of the surface at (x, z) relative to the terrain's origin; 0
  // outside the grid and for x or z that are not finite. On the band of the
  // last column and row the far corner is the last sample.
  float SampleHeight(float x, float z, int32_t diagonal) const;

  // Patch counts as (samples - 1) / step; the last patch of a row or column
  // takes the cells the step leaves over, so that every cell is drawn.
  bool BuildPatchGrid();
  // Grows the patch array by n new patches; the index of the first, or -1.
  int32_t AddPatches(int32_t n);
  // Frees the heights and the patches; counts back to 0.
  void Free();

  float Height(int32_t col, int32_t row) const {
    return heights[static_cast<size_t>(col) + static_cast<size_t>(row) * static_cast<size_t>(width)];
  }
  // A null device leaves the old one.
  void SetDevice(platform::Device* d) {
    if (d) device = d;
  }

  // The custom data block: width, depth, scale x, y, z, then the heights (little-endian).
  std::vector<uint8_t> CustomData() const;
  // Takes width, depth, scale and heights from a block. False (and nothing
  // changed) unless width and depth are at least 1, the block holds all the
  // heights and every height is finite.
  bool ReadCustomData(const uint8_t* data, size_t size);
};

// Float offsets of the elements of a vertex format (-1 when absent), in the
// order position, reciprocal w, normal, point size, diffuse, specular, one
// texture set. Only those elements are known; false when the size they give
// differs from the platform's vertex size for the format.
struct VertexElementOffsets {
  int32_t position = -1, reciprocalW = -1, normal = -1, pointSize = -1, diffuse = -1, specular = -1, texture = -1;
  int32_t floats = 0;
};
bool GetVertexElementOffsets(uint32_t format, VertexElementOffsets* out);
struct VertexValues {
  float x = 0, y = 0, z = 0, rhw = 1;
  float nx = 0, ny = 1, nz = 0;
  float pointSize = 1;
  uint32_t diffuse = 0xFFFFFFFFu, specular = 0;
  float u = 0, v = 0;
};
// Writes vertex `index` of an array in that format; false when the format is refused.
bool WriteVertexValues(uint32_t format, void* vertices, int32_t index, const VertexValues& values);

}  // namespace engine::terrain
