#pragma once
// Readers behind Describe and Decode that do not go through stb_image: JPEG
// through libjpeg-turbo, BMP, TGA and PCX. Module-local.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/image/image_file.h"

namespace platform::image {

// Little-endian fields of the file headers.
inline uint16_t Get16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }
inline uint32_t Get32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16 |
         static_cast<uint32_t>(p[3]) << 24;
}

// A picture size the readers accept: neither side 0 nor past the limits.
inline bool SizeOk(uint64_t w, uint64_t h) {
  return w > 0 && h > 0 && w <= kMaxSide && h <= kMaxSide && w * h <= kMaxPixels;
}

// Sets *error (when asked for) to `text`; false.
inline bool Fail(std::string* error, const char* text) {
  if (error) *error = text;
  return false;
}

// The size of a JPEG from its frame header; false (with `error`) when the
// header is unreadable or the size is outside the readers' limits.
bool JpegSize(const uint8_t* data, size_t size, uint32_t& width, uint32_t& height, bool& gray, std::string* error);
// The whole JPEG as ARGB, top row first. A file that ends before its last
// scan gives no picture.
bool DecodeJpeg(const uint8_t* data, size_t size, uint32_t& width, uint32_t& height, std::vector<uint32_t>& argb,
                std::string* error);

// Where a BMP keeps what its headers describe; ReadBmpLayout checks every
// size and offset against the file.
struct BmpLayout {
  uint32_t infoSize = 0, offset = 0, width = 0, height = 0, bits = 0, compression = 0;
  bool topDown = false;
  uint32_t masks[4] = {};  // red, green, blue, alpha (16 and 32 bits)
  size_t paletteAt = 0;
  uint32_t paletteCount = 0, paletteEntry = 4;  // entries of 3 bytes after the 12-byte header
  uint64_t stride = 0;                          // bytes per row
};
bool ReadBmpLayout(const uint8_t* data, size_t size, BmpLayout& layout, std::string* error);
// The whole BMP as ARGB, top row first.
bool DecodeBmp(const uint8_t* data, size_t size, std::vector<uint32_t>& argb, uint32_t& width, uint32_t& height,
               std::string* error);

// The whole TGA as ARGB, top row first; false (with `error`) when the file is
// cut short or a colour index lies outside the colour map.
bool DecodeTga(const uint8_t* data, size_t size, std::vector<uint32_t>& argb, uint32_t& width, uint32_t& height,
               std::string* error);

// PCX: whether the first bytes are a PCX header's (0x0A, a known version,
// encoding and bit count); the header and size checked as for Describe; the
// whole picture as ARGB, top row first, false (with `error`) when the scan
// lines or the palette are cut short.
bool PcxSignature(const uint8_t* data, size_t size);
bool CheckPcx(const uint8_t* data, size_t size, FileInfo& info, std::string* error);
bool DecodePcx(const uint8_t* data, size_t size, std::vector<uint32_t>& argb, uint32_t& width, uint32_t& height,
               std::string* error);

}  // namespace platform::image
