/*
 * Turns the red channel of a picture into a grid of heights and cuts it into patches of lit,
 * textured triangles. BuildFromPicture drives the work: it loads the heights, optionally smooths
 * them, then BuildPatchGrid creates the patches, each of which reads the map through a pointer
 * back to it. The device and a positive split must be set before that. Heights stay unscaled in
 * the array, and the scales are applied when vertices, normals or ground heights are computed. The
 * rest picks coarser index lists by distance, saves and restores the grid as a byte block, and
 * locates the elements of a vertex format.
 */
#include "engine/terrain/heightmap.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <optional>

#include "engine/core/core_data.h"
#include "platform/device.h"
#include "platform/fs.h"
#include "platform/image/image_file.h"

namespace engine::terrain {

namespace {

float Dot(const Vec3& a, float x, float y, float z) { return a.x * x + a.y * y + a.z * z; }

// trunc(value) as an integer whatever the value (out of range and NaN give 0,
// where a plain conversion would be undefined).
int64_t TruncToInt(float value) {
  // The bound lies just under 2^63, about 9.22e18, beyond which an int64_t could not hold the
  // value.
  if (!std::isfinite(value) || std::fabs(value) >= 9.0e18f) return 0;
  return static_cast<int64_t>(value);
}

// The file's bytes, found as every media file is (working folder, base folder, scrambling).
bool ReadPictureFile(const char* file, std::vector<uint8_t>& bytes) {
  char path[core::kMaxPath] = {};
  if (file) std::snprintf(path, sizeof path, "%s", file);
  if (path[0] == '\0') return false;
  core::CoreData* core = core::GetCoreData();
  if (core->ResolveMediaPath) core->ResolveMediaPath(path);
  if (core->UnscrambleMediaFile) core->UnscrambleMediaFile(path);
  bool read = platform::fs::ReadWholeFile(path, bytes);
  // Runs after a failed read as well, so each unscrambling is matched by a scrambling.
  if (core->ScrambleMediaFile) core->ScrambleMediaFile(path);
  return read;
}

}  // namespace

float PatchBrightness(float normalDotSum, float intensity) {
  float b = 0.25f * normalDotSum + intensity;
  if (b > 1.0f) b = 1.0f;
  // Written as a negated comparison so that NaN, which fails every comparison, also ends at 0.4.
  if (!(b >= 0.4f)) b = 0.4f;
  return b;
}

// Alpha is full, and each channel is truncated: brightness 0.75 on a colour of 1 gives 191.25,
// stored as 191. The mask keeps the low byte rather than clamping, so colours are expected within
// 0 to 1.
uint32_t PatchColour(float brightness, float red, float green, float blue) {
  auto channel = [&](float c) { return static_cast<uint32_t>(TruncToInt(brightness * c * 255.0f)) & 0xFFu; };
  return 0xFF000000u | (channel(red) << 16) | (channel(green) << 8) | channel(blue);
}

// ---- Patches ----

bool TerrainPatch::InitPatch(HeightMap* hm, int32_t col, int32_t row, int32_t vx, int32_t vz) {
  // The patch keeps this pointer, so the map must outlive it and stay at the same address.
  if (!hm || !hm->device || hm->heights.empty()) return false;
  heightmap = hm;
  originCol = col;
  originRow = row;
  verticesX = vx;
  verticesZ = vz;
  // A patch has one cell fewer than vertices in each direction.
  cellsX = vx - 1;
  cellsZ = vz - 1;
  BuildPatchVertices();
  BuildPatchIndices();
  return true;
}

// Positions, light and texture coordinates come from the column and row in the whole map, not in
// the patch. Neighbouring patches therefore compute identical values for the border vertices they
// share, and no seam shows.
void TerrainPatch::BuildPatchVertices() {
  const HeightMap& hm = *heightmap;
  const TerrainLight& light = hm.light;
  // The light shines along its direction: surfaces facing against it are lit.
  const float lx = -light.directionX, ly = -light.directionY, lz = -light.directionZ;
  vertices.clear();
  vertices.reserve(static_cast<size_t>(verticesX) * static_cast<size_t>(verticesZ));
  for (int32_t row = originRow; row < originRow + verticesZ; ++row) {
    for (int32_t col = originCol; col < originCol + verticesX; ++col) {
      TerrainVertex v{};
      v.x = static_cast<float>(col) * hm.scaleX;
      v.y = hm.Height(col, row) * hm.scaleY;
      v.z = static_cast<float>(row) * hm.scaleZ;
      // On the last column or row some of these samples lie outside the map; NormalDotLight then
      // uses a normal pointing straight up.
      float s = hm.NormalDotLight(col, row, lx, ly, lz) + hm.NormalDotLight(col + 1, row, lx, ly, lz) +
                hm.NormalDotLight(col + 1, row + 1, lx, ly, lz) + hm.NormalDotLight(col, row + 1, lx, ly, lz);
      v.diffuse = PatchColour(PatchBrightness(s, light.intensity), light.red, light.green, light.blue);
      v.u = static_cast<float>(col) / static_cast<float>(hm.width);
      // Rows count from the near edge while the picture's top is the far edge, hence the sign.
      // With a wrapping texture, -0.25 samples the same place as 0.75.
      v.v = -static_cast<float>(row) / static_cast<float>(hm.depth);
      // The tiling value is the number of cells one repeat of the detail texture covers: with 8,
      // column 16 gets coordinate 2.
      v.detailU = static_cast<float>(col) / static_cast<float>(hm.tiling);
      v.detailV = static_cast<float>(row) / static_cast<float>(hm.tiling);
      vertices.push_back(v);
    }
  }
}

void TerrainPatch::BuildPatchIndices() {
  indices.clear();
  indexCount = 0;
  triangleCount = 0;
  const int32_t c = verticesX;
  indices.reserve(static_cast<size_t>(std::max(cellsX, 0)) * static_cast<size_t>(std::max(cellsZ, 0)) * 6);
  // Each cell is split along its diagonal from (j, i) to (j + 1, i + 1), as the ground-height query splits it.
  for (int32_t i = 0; i < cellsZ; ++i) {
    for (int32_t j = 0; j < cellsX; ++j) {
      // With 3 vertices per row, the first cell has a = 0, b = 3, d = 4 and e = 1, giving
      // triangles 0, 3, 4 and 0, 4, 1. Indices are 16-bit, so the patch size must be limited
      // before this runs, as BuildFromPicture does.
      const auto a = static_cast<uint16_t>(i * c + j), b = static_cast<uint16_t>((i + 1) * c + j);
      const auto d = static_cast<uint16_t>((i + 1) * c + j + 1), e = static_cast<uint16_t>(i * c + j + 1);
      indices.insert(indices.end(), {a, b, d, a, d, e});
      indexCount += 6;
      triangleCount += 2;
    }
  }
}

// Builds a coarser triangle list over the same full vertex grid, so changing detail needs new
// indices but no new vertices. The four edges entries give the spacing of the vertices kept on row
// 0, the last column, the last row and column 0. Matching them to the neighbour's stride keeps the
// shared border free of cracks.
void BuildDetailIndices(int32_t cellsX, int32_t cellsZ, const PatchDetail& detail, std::vector<uint16_t>& out) {
  out.clear();
  if (cellsX <= 0 || cellsZ <= 0) return;
  // With 5 cells and stride 2 the lines are 0, 2, 4 and 5, so there are 3 steps and the last one
  // is shorter.
  const int32_t stride = std::max(detail.stride, 1);
  // The sample lines drawn: every stride-th and the last.
  auto next = [stride](int32_t line, int32_t cells) { return std::min(line + stride, cells); };
  auto lineCount = [stride](int32_t cells) { return (cells + stride - 1) / stride; };
  // A border vertex the border leaves out folds onto the kept one before it.
  auto fold = [](int32_t c, int32_t cells, int32_t every) {
    every = std::max(every, 1);
    return c == cells ? c : c / every * every;
  };
  const int32_t c = cellsX + 1;
  auto vertex = [&](int32_t col, int32_t row) {
    // Corners map onto themselves under both of their edges, so the order of these folds doesn't
    // matter there.
    if (row == 0) col = fold(col, cellsX, detail.edges[0]);
    if (row == cellsZ) col = fold(col, cellsX, detail.edges[2]);
    if (col == cellsX) row = fold(row, cellsZ, detail.edges[1]);
    if (col == 0) row = fold(row, cellsZ, detail.edges[3]);
    return static_cast<uint16_t>(row * c + col);
  };
  // Sized for the case where no triangle is dropped, because the triangle helper writes through a
  // raw pointer without a bounds check. The final resize cuts off what was not used.
  out.resize(static_cast<size_t>(lineCount(cellsX)) * static_cast<size_t>(lineCount(cellsZ)) * 6);
  uint16_t* at = out.data();
  auto triangle = [&at](uint16_t a, uint16_t b, uint16_t d) {
    // Folding can bring two corners together, leaving a triangle with no area. With stride 2 and a
    // spacing of 4 on row 0, column 2 folds to 0, so a equals e in the first cell and its second
    // triangle is left out.
    if (a == b || b == d || a == d) return;
    at[0] = a;
    at[1] = b;
    at[2] = d;
    at += 3;
  };
  for (int32_t row = 0; row < cellsZ; row = next(row, cellsZ)) {
    const int32_t nextRow = next(row, cellsZ);
    for (int32_t col = 0; col < cellsX; col = next(col, cellsX)) {
      const int32_t nextCol = next(col, cellsX);
      const uint16_t a = vertex(col, row), b = vertex(col, nextRow);
      const uint16_t d = vertex(nextCol, nextRow), e = vertex(nextCol, row);
      triangle(a, b, d);
      triangle(a, d, e);
    }
  }
  out.resize(static_cast<size_t>(at - out.data()));
}

// The stride doubles each time the distance passes a limit that doubles too. With full detail to
// 100 and a maximum of 8, distance 350 passes 100 and 200 but not 400, giving 4. Results are
// powers of two, so the lines of a coarser stride are also lines of a finer one.
int32_t DetailStride(float distance, float fullDetailDistance, int32_t maxStride) {
  // The negated comparisons also send a NaN distance or limit to full detail.
  if (!(fullDetailDistance > 0.0f) || !(distance > fullDetailDistance)) return 1;
  int32_t stride = 1;
  float reach = fullDetailDistance;
  while (stride * 2 <= maxStride && distance > reach) {
    stride *= 2;
    reach *= 2.0f;
  }
  return stride;
}

// Swapping with an empty vector gives the memory back, which clear() would not. The index and
// triangle counts keep their values.
void TerrainPatch::ReleaseArrays() {
  std::vector<TerrainVertex>().swap(vertices);
  std::vector<uint16_t>().swap(indices);
}

// ---- Heights ----

bool HeightMap::BuildHeightMap(const char* file, float sx, float sy, float sz, int32_t splitCells,
                               int32_t tilingCells, const TerrainLight& l, bool keepRawHeights) {
  std::vector<uint8_t> bytes;
  // An unreadable file goes on as an empty one, so BuildFromPicture still stores the settings and
  // the failure code before refusing it.
  if (!ReadPictureFile(file, bytes)) bytes.clear();
  return BuildFromPicture(bytes.data(), bytes.size(), sx, sy, sz, splitCells, tilingCells, l, keepRawHeights);
}

bool HeightMap::BuildFromPicture(const uint8_t* bytes, size_t size, float sx, float sy, float sz, int32_t splitCells,
                                 int32_t tilingCells, const TerrainLight& l, bool keepRawHeights) {
  // Set in advance so that each early return reports 6, unless the size check below replaces it
  // with 5. It becomes 0 once all patches are built.
  failure = 6;
  scaleX = sx;
  scaleY = sy;
  scaleZ = sz;
  split = splitCells;
  tiling = tilingCells;
  light = l;
  if (!device || split <= 0) return false;
  if (!LoadHeightsFromPicture(bytes, size)) return false;
  if (patchVerticesX < 2 || patchVerticesZ < 2) return false;
  // Neighbouring patches share a line of vertices, so the step is one less than the patch's vertex
  // count. Width 256 with split 8 gives 32 vertices, step 31 and 255 / 31 = 8 patches; the last
  // takes 255 - 7 * 31 = 38 cells.
  patchStepX = patchVerticesX - 1;
  patchStepZ = patchVerticesZ - 1;
  const int64_t countX = (width - 1) / patchStepX, countZ = (depth - 1) / patchStepZ;
  if (countX * countZ > kMaxPatches) return false;
  // The last patch of each direction is the largest: it takes the cells left over.
  const int64_t lastCellsX = countX > 0 ? (width - 1) - (countX - 1) * patchStepX : patchStepX;
  const int64_t lastCellsZ = countZ > 0 ? (depth - 1) - (countZ - 1) * patchStepZ : patchStepZ;
  if (lastCellsX * lastCellsZ * 6 > kMaxPatchIndices) {
    failure = 5;
    return false;
  }
  // Smoothing has to come before the grid is built, since the patches copy heights and light into
  // their vertices.
  if (!keepRawHeights) SmoothHeights();
  if (!BuildPatchGrid()) return false;
  failure = 0;
  return true;
}

// Loads the heights without touching the scales or building patches.
bool HeightMap::LoadHeightsFromImage(const char* file) {
  std::vector<uint8_t> bytes;
  return ReadPictureFile(file, bytes) && LoadHeightsFromPicture(bytes.data(), bytes.size());
}

bool HeightMap::LoadHeightsFromPicture(const uint8_t* bytes, size_t size) {
  if (!bytes || size == 0) return false;
  // The readers refuse pictures over 16,384 per side or 16M pixels.
  std::optional<platform::image::Picture> picture = platform::image::Decode(bytes, size);
  if (!picture || picture->width == 0 || picture->height == 0) return false;
  const auto w = static_cast<int32_t>(picture->width), d = static_cast<int32_t>(picture->height);
  std::vector<float> values(static_cast<size_t>(w) * static_cast<size_t>(d));
  for (int32_t i = 0; i < d; ++i) {
    const int32_t row = d - 1 - i;  // the picture's top row is the far edge
    for (int32_t j = 0; j < w; ++j) {
      // Red sits in bits 16 to 23 of the pixel, so heights run from 0 to 255 before scaling.
      const uint32_t red = (picture->At(static_cast<uint32_t>(j), static_cast<uint32_t>(i)) >> 16) & 0xFFu;
      values[static_cast<size_t>(j) + static_cast<size_t>(row) * static_cast<size_t>(w)] = static_cast<float>(red);
    }
  }
  // The map changes only after the whole picture was read, so a picture that fails to decode
  // leaves the earlier heights in place.
  width = w;
  depth = d;
  // Integer division drops the remainder: width 100 with split 8 gives 12. A split of 0 or less
  // gives 0 instead of dividing by it.
  patchVerticesX = split > 0 ? width / split : 0;
  patchVerticesZ = split > 0 ? depth / split : 0;
  heights = std::move(values);
  return true;
}

void HeightMap::SmoothHeights() {
  if (heights.empty()) return;
  // Averages are written to a copy so that each one reads unsmoothed neighbours. A single 90 among
  // zeros becomes 10 in its own cell and the eight around it. Samples on the border keep their
  // value because they lack a full 3 by 3 block.
  std::vector<float> copy = heights;
  for (int32_t row = 1; row <= depth - 2; ++row) {
    for (int32_t col = 1; col <= width - 2; ++col) {
      float sum = 0;
      for (int32_t r = row - 1; r <= row + 1; ++r) {
        for (int32_t c = col - 1; c <= col + 1; ++c) sum += Height(c, r);
      }
      copy[static_cast<size_t>(col) + static_cast<size_t>(row) * static_cast<size_t>(width)] = sum / 9.0f;
    }
  }
  heights = std::move(copy);
}

// Uses the height difference to the next sample, or to the previous one on the last column or row.
// A map one sample wide has no slope in that direction.
Vec3 HeightMap::GetHeightMapNormal(int32_t col, int32_t row) const {
  if (col < 0 || row < 0 || col >= width || row >= depth || heights.empty()) return {0, 1, 0};
  const float h = scaleY * Height(col, row);
  float dx = 0, dz = 0;
  if (col < width - 1) {
    dx = scaleY * Height(col + 1, row) - h;
  } else if (col > 0) {
    dx = h - scaleY * Height(col - 1, row);
  }
  if (row < depth - 1) {
    dz = scaleY * Height(col, row + 1) - h;
  } else if (row > 0) {
    dz = h - scaleY * Height(col, row - 1);
  }
  // This is the cross product of the two cell edges, (scaleX, dx, 0) and (0, dz, scaleZ), turned
  // to point up for positive scales. With scales of 1, dx = 1 and dz = 0 it gives (-1, 1, 0),
  // which is (-0.707, 0.707, 0) after division by the length.
  const float nx = -scaleZ * dx, ny = scaleX * scaleZ, nz = -scaleX * dz;
  const float length = std::sqrt(nx * nx + ny * ny + nz * nz);
  // Scales of 0 can leave no length to divide by; the zero vector then adds no light.
  if (!(length > 0) || !std::isfinite(length)) return {0, 0, 0};
  return {nx / length, ny / length, nz / length};
}

float HeightMap::NormalDotLight(int32_t col, int32_t row, float lx, float ly, float lz) const {
  // The stored values exist while BuildPatchGrid runs and already include the light direction.
  // While they are used the direction arguments are ignored, so callers must pass the one the
  // table was made with.
  if (col >= 0 && row >= 0 && col < width && row < depth &&
      sampleLight.size() == static_cast<size_t>(width) * static_cast<size_t>(depth)) {
    return sampleLight[static_cast<size_t>(col) + static_cast<size_t>(row) * static_cast<size_t>(width)];
  }
  return Dot(GetHeightMapNormal(col, row), lx, ly, lz);
}

// Finds the cell, then the triangle the point is in, and works out the fourth corner so that it
// lies in that triangle's plane. The blend at the end then gives the exact height on the flat
// triangle. Diagonal 1 matches the split that BuildPatchIndices draws; other values use the
// opposite one.
float HeightMap::SampleHeight(float x, float z, int32_t diagonal) const {
  if (heights.empty() || width <= 0 || depth <= 0) return 0;
  const float u = x / scaleX, v = z / scaleZ;
  // Covers a NaN or infinite x or z and a scale of 0 as well.
  if (!std::isfinite(u) || !std::isfinite(v)) return 0;
  if (u < 0 || v < 0) return 0;
  if (u >= static_cast<float>(width) || v >= static_cast<float>(depth)) return 0;
  const auto col = static_cast<int32_t>(std::trunc(u)), row = static_cast<int32_t>(std::trunc(v));
  const float fx = u - static_cast<float>(col), fz = v - static_cast<float>(row);
  // The band of the last column and row has no samples beyond it: the far corner is the last sample.
  const int32_t col1 = std::min(col + 1, width - 1), row1 = std::min(row + 1, depth - 1);
  auto at = [&](int32_t c, int32_t r) { return Height(c, r) * scaleY; };
  float h00, h10, h01, h11;
  if (diagonal == 1) {
    h00 = at(col, row);
    h11 = at(col1, row1);
    // For fx = 0.25, fz = 0.75, h00 = 0, h01 = 10 and h11 = 20, the missing h10 becomes 10. Then a
    // = 2.5, b = 12.5 and the height is 10.
    if (fz > fx) {
      h01 = at(col, row1);
      h10 = h11 - h01 + h00;
    } else {
      h10 = at(col1, row);
      h01 = h00 + h11 - h10;
    }
  } else {
    h01 = at(col, row1);
    h10 = at(col1, row);
    // The two halves meet where fx + fz = 1; below that the point is on the h00 side.
    if (1.0f - fz > fx) {
      h00 = at(col, row);
      h11 = h10 - h00 + h01;
    } else {
      h11 = at(col1, row1);
      h00 = h01 - h11 + h10;
    }
  }
  const float a = h00 + fx * (h10 - h00);
  const float b = h01 + fx * (h11 - h01);
  return a + fz * (b - a);
}

// ---- Patch grid ----

bool HeightMap::BuildPatchGrid() {
  if (patchStepX <= 0 || patchStepZ <= 0) return false;
  patchCountX = (width - 1) / patchStepX;
  patchCountZ = (depth - 1) / patchStepZ;
  const int64_t count = static_cast<int64_t>(patchCountX) * patchCountZ;
  if (count <= 0 || count > kMaxPatches) return false;
  // New patches go at the end of the list, while the loop below fills it from index 0, so the list
  // should be empty here, as Free leaves it.
  if (AddPatches(static_cast<int32_t>(count)) < 0) return false;
  const float lx = -light.directionX, ly = -light.directionY, lz = -light.directionZ;
  // Each sample's light is worked out once here, because up to four vertices of a patch read it
  // and shared borders read it again.
  sampleLight.resize(static_cast<size_t>(width) * static_cast<size_t>(depth));
  for (int32_t row = 0; row < depth; ++row) {
    for (int32_t col = 0; col < width; ++col) {
      sampleLight[static_cast<size_t>(col) + static_cast<size_t>(row) * static_cast<size_t>(width)] =
          Dot(GetHeightMapNormal(col, row), lx, ly, lz);
    }
  }
  bool built = true;
  for (int32_t pz = 0; pz < patchCountZ && built; ++pz) {
    for (int32_t px = 0; px < patchCountX && built; ++px) {
      const size_t k = static_cast<size_t>(px) + static_cast<size_t>(pz) * static_cast<size_t>(patchCountX);
      TerrainPatch* patch = patches[k].get();
      const int32_t col = px * patchStepX, row = pz * patchStepZ;
      // The last patch runs to the map's edge: with width 256 and step 31 it starts at column 217
      // and has 39 vertices.
      const int32_t vx = px == patchCountX - 1 ? width - col : patchVerticesX;
      const int32_t vz = pz == patchCountZ - 1 ? depth - row : patchVerticesZ;
      built = patch->InitPatch(this, col, row, vx, vz);
    }
  }
  // Emptying the table makes NormalDotLight compute from the heights again, so later changes to
  // them or to the light are seen.
  std::vector<float>().swap(sampleLight);
  return built;
}

// Returns the index of the first patch added, or -1 for a negative count. Patches are held by
// pointer, so existing ones keep their address when the list grows.
int32_t HeightMap::AddPatches(int32_t n) {
  if (n < 0) return -1;
  const int32_t first = patchArrayLength;
  patches.reserve(patches.size() + static_cast<size_t>(n));
  for (int32_t i = 0; i < n; ++i) patches.push_back(std::make_unique<TerrainPatch>());
  patchArrayLength += n;
  return first;
}

// Destroys the patches, so pointers to them end here. Scales, light, split and tiling remain.
void HeightMap::Free() {
  std::vector<float>().swap(heights);
  patches.clear();
  patchArrayLength = 0;
  patchCountX = patchCountZ = 0;
  width = depth = 0;
  patchVerticesX = patchVerticesZ = 0;
  patchStepX = patchStepZ = 0;
}

// ---- Custom data ----

std::vector<uint8_t> HeightMap::CustomData() const {
  // The header holds width, depth and the three scales at bytes 0 to 19; the unscaled heights
  // follow row by row from kCustomDataHeader. Values are copied in the machine's own byte order.
  std::vector<uint8_t> block(kCustomDataHeader + heights.size() * 4);
  std::memcpy(block.data(), &width, 4);
  std::memcpy(block.data() + 4, &depth, 4);
  std::memcpy(block.data() + 8, &scaleX, 4);
  std::memcpy(block.data() + 12, &scaleY, 4);
  std::memcpy(block.data() + 16, &scaleZ, 4);
  if (!heights.empty()) std::memcpy(block.data() + kCustomDataHeader, heights.data(), heights.size() * 4);
  return block;
}

bool HeightMap::ReadCustomData(const uint8_t* data, size_t size) {
  if (!data || size < kCustomDataHeader) return false;
  int32_t w = 0, d = 0;
  float s[3];
  std::memcpy(&w, data, 4);
  std::memcpy(&d, data + 4, 4);
  std::memcpy(s, data + 8, 12);
  if (w < 1 || d < 1) return false;
  const uint64_t count = static_cast<uint64_t>(w) * static_cast<uint64_t>(d);
  // Checked before the vector is allocated, so the stated size cannot exceed the bytes present. A
  // 3 by 2 map needs 24 bytes after the header; extra bytes are ignored.
  if (count > (size - kCustomDataHeader) / 4) return false;
  std::vector<float> values(static_cast<size_t>(count));
  std::memcpy(values.data(), data + kCustomDataHeader, static_cast<size_t>(count) * 4);
  for (float h : values) {
    if (!std::isfinite(h)) return false;
  }
  // Nothing is stored until the checks have passed, so a refused block leaves the map as it was.
  // Patches are not rebuilt here.
  width = w;
  depth = d;
  scaleX = s[0];
  scaleY = s[1];
  scaleZ = s[2];
  heights = std::move(values);
  return true;
}

// ---- Vertex layout ----

bool GetVertexElementOffsets(uint32_t format, VertexElementOffsets* out) {
  // Walks the elements in their fixed order in memory, counting in 4-byte floats. Position,
  // normal, diffuse and one texture pair give offsets 0, 3, 6 and 7 and a total of 9 floats, or 36
  // bytes.
  if (!out) return false;
  VertexElementOffsets o;
  int32_t at = 0;
  const uint32_t position = format & platform::fvf::kPositionMask;
  if (position == platform::fvf::kXyz) {
    o.position = at;
    at += 3;
  } else if (position == platform::fvf::kXyzRhw) {
    o.position = at;
    o.reciprocalW = at + 3;
    at += 4;
  }
  if (format & platform::fvf::kNormal) {
    o.normal = at;
    at += 3;
  }
  if (format & platform::fvf::kPSize) o.pointSize = at++;
  if (format & platform::fvf::kDiffuse) o.diffuse = at++;
  if (format & platform::fvf::kSpecular) o.specular = at++;
  if ((format & platform::fvf::kTexCountMask) == platform::fvf::Tex(1)) {
    o.texture = at;
    at += 2;
  }
  o.floats = at;
  // A format with parts this walk doesn't place has a different size and is refused, leaving out
  // untouched.
  if (at * 4 != platform::VertexSize(format)) return false;
  *out = o;
  return true;
}

bool WriteVertexValues(uint32_t format, void* vertices, int32_t index, const VertexValues& values) {
  VertexElementOffsets o;
  if (!vertices || index < 0 || !GetVertexElementOffsets(format, &o)) return false;
  // The upper end of the index is not known here, so the caller must make sure the buffer holds
  // that vertex.
  auto* f = static_cast<float*>(vertices) + static_cast<size_t>(index) * static_cast<size_t>(o.floats);
  auto put = [&](int32_t offset, const void* value) {
    // Copies the raw four bytes, since the colours are packed integers that must not be converted
    // to float. Elements with a negative offset are skipped.
    if (offset >= 0) std::memcpy(f + offset, value, 4);
  };
  if (o.position >= 0) {
    put(o.position, &values.x);
    put(o.position + 1, &values.y);
    put(o.position + 2, &values.z);
  }
  put(o.reciprocalW, &values.rhw);
  if (o.normal >= 0) {
    put(o.normal, &values.nx);
    put(o.normal + 1, &values.ny);
    put(o.normal + 2, &values.nz);
  }
  put(o.pointSize, &values.pointSize);
  put(o.diffuse, &values.diffuse);
  put(o.specular, &values.specular);
  if (o.texture >= 0) {
    put(o.texture, &values.u);
    put(o.texture + 1, &values.v);
  }
  return true;
}

}  // namespace engine::terrain
