#pragma once
// Picture files: BMP, JPEG, PNG, TGA and DDS read into 32-bit ARGB pictures,
// and written by the extension of a file name. Sizes and offsets of BMP, TGA
// and DDS headers are checked against the file before anything is allocated;
// a truncated or corrupt file gives no picture.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/device.h"

namespace platform::image {

// Largest side and pixel count of a picture the readers accept.
constexpr uint32_t kMaxSide = 16384;
constexpr uint64_t kMaxPixels = 1ull << 24;

enum class FileKind { Unknown, Bmp, Jpeg, Png, Tga, Dds, Pcx };

// ARGB pixels, top row first.
struct Picture {
  uint32_t width = 0, height = 0;
  std::vector<uint32_t> pixels;
  uint32_t At(uint32_t x, uint32_t y) const { return pixels[static_cast<size_t>(y) * width + x]; }
};

// What a file holds, read from its header only.
struct FileInfo {
  FileKind kind = FileKind::Unknown;
  uint32_t width = 0, height = 0, depth = 1;
  Format format = Format::Unknown;  // the file's own pixel format
  uint32_t levels = 1;
  bool cube = false, volume = false;
};

// By the file's first bytes; TGA, which has no signature, by a header that
// passes its checks.
FileKind DetectKind(const uint8_t* data, size_t size);
// The header's description; nothing when the header is not sound (sizes,
// offsets and pixel data checked against the file size).
std::optional<FileInfo> Describe(const uint8_t* data, size_t size, std::string* error = nullptr);
// The whole picture (a DDS gives its first face's level 0).
std::optional<Picture> Decode(const uint8_t* data, size_t size, std::string* error = nullptr);

// Formats of the writer, chosen by the last four characters of a name
// without regard to case: ".bmp", ".jpg", ".png", ".dib", ".dds"; anything
// else is written as BMP.
enum class SaveFormat { Bmp, Jpeg, Png, Dib, Dds };
SaveFormat SaveFormatForName(const std::string& name);
// The file bytes; empty on failure. DDS is written as A8R8G8B8, or as DXT1
// to DXT5 with `compression` 1 to 5.
std::vector<uint8_t> Encode(SaveFormat format, const Picture& picture, int32_t compression = 0);

}  // namespace platform::image
