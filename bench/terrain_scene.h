#pragma once
// The terrain the frame benchmarks draw (bench/terrain.cpp and, beside its
// peer, bench/peer_frames.cpp): rolling hills from a picture our own code
// writes, built with the world map's cell sizes, and the camera that sees the
// whole 1025 x 1025 map from above and in front.
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "engine/camera/camera.h"
#include "engine/commands/terrain.h"
#include "engine/terrain/terrain.h"
#include "platform/fs.h"
#include "platform/image/image_file.h"

namespace benchterrain {

// Cells of 15 x 15 units, 1.2 units per height step, patches of 16 cells.
constexpr float kCell = 15.0f, kHeightStep = 1.2f;
constexpr int32_t kSplit = 16;

// The camera over the 1025 map.
constexpr float kEyeX = 7680, kEyeY = 14000, kEyeZ = -3000, kAtX = 7680, kAtY = 0, kAtZ = 6000;
constexpr float kNear = 10, kFar = 40000;

// Rolling hills: a sum of waves, the same bytes every run. Returns the
// picture's name in the data folders.
inline std::string WriteHeightMap(uint32_t side) {
  platform::image::Picture p{side, side, std::vector<uint32_t>(static_cast<size_t>(side) * side)};
  for (uint32_t y = 0; y < side; ++y) {
    for (uint32_t x = 0; x < side; ++x) {
      const float fx = static_cast<float>(x) / static_cast<float>(side);
      const float fy = static_cast<float>(y) / static_cast<float>(side);
      const float h = 127.5f + 60 * std::sin(fx * 11.0f) * std::cos(fy * 7.0f) + 60 * std::sin((fx + fy) * 23.0f);
      const auto v = static_cast<uint32_t>(std::fmax(0.0f, std::fmin(255.0f, h)));
      p.pixels[static_cast<size_t>(y) * side + x] = 0xFF000000u | v << 16 | v << 8 | v;
    }
  }
  std::string name = "bench\\height" + std::to_string(side) + ".png";
  platform::fs::ReplaceWriteBytes(name, platform::image::Encode(platform::image::SaveFormat::Png, p));
  return name;
}

// Terrain `number` from the picture; a detail distance above 0 draws the
// patches beyond it from fewer samples.
inline void Build(int32_t number, const std::string& file, float detailDistance = 0) {
  SetupTerrain(number);
  SetTerrainHeightMap(number, file.c_str());
  SetTerrainScale(number, kCell, kHeightStep, kCell);
  SetTerrainSplit(number, kSplit);
  SetTerrainTiling(number, 32);
  SetTerrainLight(number, -0.5f, -1, 0.4f, 1, 0.96f, 0.88f, 0.9f);
  engine::terrain::SetTerrainDetailDistance(number, detailDistance);
  BuildTerrain(number);
}

inline void PlaceCamera() {
  engine::camera::SetCameraRange(0, kNear, kFar);
  engine::camera::PositionCamera(0, kEyeX, kEyeY, kEyeZ);
  engine::camera::PointCamera(0, kAtX, kAtY, kAtZ);
}

// The frame rows' detail distances by argument: 0 every patch in full; 1 the
// world map's (24 cells); 2 one that draws about as many triangles from
// this camera as Irrlicht's terrain node does (every patch at a stride of 8
// cells, 32,768 triangles), to compare like with like.
inline float DetailDistance(int64_t argument) {
  return argument == 1 ? 24.0f * kCell : argument == 2 ? 200.0f * kCell : 0.0f;
}

}  // namespace benchterrain
