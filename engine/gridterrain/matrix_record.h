#pragma once
// The grid terrain's record, its points and its vertex layout.
#include <cstdint>
#include <memory>
#include <vector>

#include "platform/device.h"
#include "platform/math/math.h"

namespace engine::gridterrain {

// One grid point. `tile` is the tile texture of the tile whose lower corner
// the point is (meaningless on the last row and column). The normal is kept
// as (nx, nz, -ny) of the caller's normal, the mesh's own axes.
struct MatrixPoint {
  float height = 0.0f;
  int32_t tile = 0;
  float normal[3] = {0.0f, 0.0f, -1.0f};
  bool operator==(const MatrixPoint&) const = default;
};

// The vertex: 36 bytes, XYZ | NORMAL | DIFFUSE | TEX1.
struct MatrixVertex {
  float x, y, z;
  float nx, ny, nz;
  uint32_t diffuse;
  float u, v;
};
static_assert(sizeof(MatrixVertex) == 36);
constexpr uint32_t kMatrixVertexFormat =
    platform::fvf::kXyz | platform::fvf::kNormal | platform::fvf::kDiffuse | platform::fvf::Tex(1);

// A mesh of more than 65,535 indices is drawn in chunks of this many triangles.
constexpr int32_t kChunkTriangles = 21844;

struct MatrixRecord {
  // Transform. The mesh lies in the record's x-y plane with z = -height; the
  // x rotation of 90 degrees set at making stands it up in the world.
  platform::math::Mat4 world{};
  platform::math::Vec3 position{};
  platform::math::Vec3 angles{};                // degrees about x, y, z
  platform::math::Vec3 scale{1.0f, 1.0f, 1.0f};  // 1 = 100 %
  platform::math::Mat4 rotationScale{};         // the world matrix without the translation

  std::unique_ptr<platform::VertexBuffer> vertexBuffer;  // 4 vertices a tile
  std::unique_ptr<platform::IndexBuffer> indexBuffer;    // null when chunked
  int32_t indexChunkCount = 0;                           // chunks less one (0 when not chunked)
  std::vector<std::unique_ptr<platform::IndexBuffer>> indexChunks;

  // Texture slots as image numbers (0: none). The texture is taken from the
  // image module when drawing, so a deleted image draws untextured. Slot 1 is
  // a second stage that no command fills.
  int32_t textures[4] = {};
  platform::Device* device = nullptr;

  std::vector<MatrixPoint> points;     // pointsX x pointsZ, row z = 0 first
  std::vector<MatrixPoint> shiftCopy;  // the shifts' copy of the points

  int32_t number = 0;
  int32_t width = 0, depth = 0;
  int32_t tilesX = 0, tilesZ = 0;
  int32_t pointsX = 0, pointsZ = 0;
  int32_t textureAcross = 1, textureDown = 1;
  float tileInset[2] = {};

  int32_t filter = 2;
  int32_t blendMode = 0;
  int32_t addressMode = 1;  // 1 wrap, 2 mirror, 3 clamp
  int32_t mipFilter = 2;
  int32_t wireframe = 0, lighting = 1, cull = 1, transparency = 0, depthTest = 1, fog = 1, ambient = 1;
  int32_t blend = 0, latePass = 0;

  // Free flight and pivot of the transform operations.
  int32_t freeFlight = 0;
  platform::math::Mat4 freeFlightMatrix{};
  int32_t pivotFixed = 0;
  platform::math::Mat4 pivotMatrix{};

  int64_t TileCount() const { return static_cast<int64_t>(tilesX) * tilesZ; }
  MatrixPoint& Point(int32_t x, int32_t z) { return points[static_cast<size_t>(z) * pointsX + x]; }
};

}  // namespace engine::gridterrain
