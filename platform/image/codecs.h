#pragma once
// Readers behind Describe and Decode that do not go through stb_image: JPEG
// through libjpeg-turbo and run-length coded BMP. Module-local.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace platform::image {

// Little-endian fields of the file headers.
inline uint16_t Get16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }
inline uint32_t Get32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16 |
         static_cast<uint32_t>(p[3]) << 24;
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

// An 8-bit (compression 1) or 4-bit (compression 2) run-length BMP whose
// headers Describe accepted. Every run is checked against its row and the
// picture; pixels the runs skip take colour 0 of the palette.
bool DecodeBmpRle(const uint8_t* data, size_t size, std::vector<uint32_t>& argb, uint32_t& width, uint32_t& height,
                  std::string* error);

}  // namespace platform::image
