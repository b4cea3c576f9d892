// Feeds arbitrary bytes to the heightmap terrain's readers on the CPU. The
// first byte chooses: 0 reads the rest as a terrain custom-data block; any
// other value is the split (as a signed byte) for a build of heights and
// patches from the rest as picture bytes. Whatever loads must keep its
// invariants: every height finite, every index inside its patch, every
// ground-height answer finite.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <optional>

#include "engine/terrain/heightmap.h"
#include "platform/device.h"
#include "platform/image/image_file.h"

using engine::terrain::HeightMap;

namespace {

void Require(bool ok) {
  if (!ok) std::abort();
}

// Finite answers are required where the scaled heights cannot overflow on the way (a block may hold any float).
void Probe(const HeightMap& hm) {
  Require(hm.heights.size() == static_cast<size_t>(hm.width) * static_cast<size_t>(hm.depth));
  float largest = 0;
  for (float h : hm.heights) largest = std::fmax(largest, std::fabs(h));
  if (!(largest * std::fabs(hm.scaleY) < 1e30f)) return;
  const float xs[] = {0.0f, 0.5f, 1.0f, static_cast<float>(hm.width) - 0.25f, -1.0f, NAN, INFINITY};
  for (float x : xs) {
    for (float z : xs) {
      Require(std::isfinite(hm.SampleHeight(x * hm.scaleX, z * hm.scaleZ, 1)));
      Require(std::isfinite(hm.SampleHeight(x * hm.scaleX, z * hm.scaleZ, 0)));
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  const uint8_t mode = data[0];
  ++data;
  --size;
  if (mode == 0) {
    HeightMap hm;
    if (!hm.ReadCustomData(data, size)) {
      Require(hm.heights.empty() && hm.width == 0);
      return 0;
    }
    for (float h : hm.heights) Require(std::isfinite(h));
    Probe(hm);
    return 0;
  }
  // Keep a build small enough to stay fast: large pictures are the picture readers' own fuzz targets.
  std::optional<platform::image::FileInfo> info = platform::image::Describe(data, size);
  if (info && static_cast<uint64_t>(info->width) * info->height > (1u << 16)) return 0;
  static std::unique_ptr<platform::Device> device = platform::CreateNullDevice(platform::PresentParams{});
  HeightMap hm;
  hm.device = device.get();
  engine::terrain::TerrainLight light;
  const bool built = hm.BuildFromPicture(data, size, 1.5f, 0.5f, 2.0f, static_cast<int8_t>(mode), 4, light, false);
  if (!built) {
    Require(hm.failure == 5 || hm.failure == 6);
    return 0;
  }
  Require(hm.patches.size() == static_cast<size_t>(hm.patchCountX) * static_cast<size_t>(hm.patchCountZ));
  for (const auto& patch : hm.patches) {
    Require(patch->indexCount <= engine::terrain::kMaxPatchIndices);
    for (uint16_t index : patch->indices) Require(index < patch->vertices.size());
    for (const auto& v : patch->vertices) Require(std::isfinite(v.y));
  }
  Probe(hm);
  return 0;
}
