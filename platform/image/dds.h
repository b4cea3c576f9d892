#pragma once
// DDS files: plain 2D textures, cube maps (all six faces) and volume
// textures, each with its mip chain, in the uncompressed colour formats and
// DXT1 to DXT5. The reader checks every size in the header against the file
// before it allocates anything.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/device.h"

namespace platform::image {

struct DdsFile {
  Format format = Format::Unknown;
  uint32_t width = 0, height = 0;
  uint32_t depth = 1;   // slices of a volume texture; 1 otherwise
  uint32_t levels = 1;  // mip levels per face
  bool cube = false;    // six faces in the order +X, -X, +Y, -Y, +Z, -Z
  // Face-major: face f, level l is surfaces[f * levels + l]. Each holds the
  // level's slices one after another, tightly packed.
  std::vector<std::vector<uint8_t>> surfaces;

  uint32_t FaceCount() const { return cube ? 6 : 1; }
  uint32_t LevelWidth(uint32_t level) const;
  uint32_t LevelHeight(uint32_t level) const;
  uint32_t LevelDepth(uint32_t level) const;
  const std::vector<uint8_t>& Surface(uint32_t face, uint32_t level) const { return surfaces[face * levels + level]; }
};

// The description of a DDS file without its pixels; false when the header is
// not one this reader takes. `error` (optional) receives why.
bool ReadDdsHeader(const uint8_t* data, size_t size, DdsFile& header, std::string* error = nullptr);
// The whole file; nothing when the header is bad or the file is shorter than it says.
std::optional<DdsFile> ReadDds(const uint8_t* data, size_t size, std::string* error = nullptr);
// The file bytes; empty when the record is inconsistent (surface sizes, format).
std::vector<uint8_t> WriteDds(const DdsFile& file);

// Builds a single-face DDS record from ARGB pixels in the format; with
// `mipmaps` the chain down to 1 x 1 is made by averaging 2 x 2 boxes.
DdsFile DdsFromArgb(const uint32_t* argb, uint32_t width, uint32_t height, Format format, bool mipmaps);
// Halves an ARGB picture (each channel the mean of its 2 x 2 box, edges repeated).
std::vector<uint32_t> HalveArgb(const std::vector<uint32_t>& argb, uint32_t width, uint32_t height);

}  // namespace platform::image
