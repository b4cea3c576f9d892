// PCX files: a 128-byte header, the scan lines, and for 8-bit pictures a
// 256-colour palette at the end (a byte 0x0C, then 768 bytes of red, green,
// blue). Header fields: byte 0 is 0x0A; 1 the version; 2 the encoding (1 run
// length, 0 none); 3 the bits per pixel of a plane; 4..11 the window xmin,
// ymin, xmax, ymax (inclusive); 65 the plane count; 66 the bytes each plane
// takes on a scan line (even, so odd widths leave padding, and writers may
// pad further). Each scan line holds its planes one after another. Run
// length: a byte whose top two bits are set repeats the next byte (its low
// six bits) times; any other byte stands for itself. Writers let runs carry
// on from one plane or line into the next, so the lines are read as one
// stream.
// Read: 8 bits in one plane (palette indices) and 8 bits in three planes
// (red, green, blue).
#include <algorithm>
#include <cstring>

#include "platform/image/codecs.h"
#include "platform/image/image_file.h"

namespace platform::image {

namespace {

constexpr size_t kPcxHeader = 128;
constexpr size_t kPcxPalette = 769;  // 0x0C and 256 entries of three bytes

struct PcxLayout {
  uint32_t width = 0, height = 0, planes = 0, lineBytes = 0;
  bool runs = false;
  size_t end = 0;  // where the scan lines must end: the palette, or the end of the file
};

bool ReadPcxLayout(const uint8_t* d, size_t size, PcxLayout& l, std::string* error) {
  if (size < kPcxHeader) return Fail(error, "PCX shorter than its header");
  if (d[0] != 0x0A || d[2] > 1) return Fail(error, "PCX header unreadable");
  const uint32_t bits = d[3];
  l.planes = d[65];
  if (bits != 8 || (l.planes != 1 && l.planes != 3)) return Fail(error, "PCX pixel layout unsupported");
  const uint32_t xmin = Get16(d + 4), ymin = Get16(d + 6), xmax = Get16(d + 8), ymax = Get16(d + 10);
  if (xmax < xmin || ymax < ymin) return Fail(error, "PCX window empty");
  l.width = xmax - xmin + 1;
  l.height = ymax - ymin + 1;
  if (!SizeOk(l.width, l.height)) return Fail(error, "PCX size outside the limits");
  l.lineBytes = Get16(d + 66);
  if (l.lineBytes < l.width) return Fail(error, "PCX scan line shorter than the picture");
  l.runs = d[2] == 1;
  l.end = size;
  if (l.planes == 1) {
    if (size < kPcxHeader + kPcxPalette || d[size - kPcxPalette] != 0x0C) return Fail(error, "PCX palette missing");
    l.end = size - kPcxPalette;
  }
  return true;
}

}  // namespace

bool PcxSignature(const uint8_t* d, size_t size) {
  // Version 0, 2, 3, 4 or 5; encoding 0 or 1; 1, 2, 4 or 8 bits per plane.
  // (A TGA never starts so: its second byte would be version 1 or its third an encoding above 1.)
  return size >= 4 && d[0] == 0x0A && (d[1] == 0 || (d[1] >= 2 && d[1] <= 5)) && d[2] <= 1 &&
         (d[3] == 1 || d[3] == 2 || d[3] == 4 || d[3] == 8);
}

bool CheckPcx(const uint8_t* d, size_t size, FileInfo& info, std::string* error) {
  PcxLayout l;
  if (!ReadPcxLayout(d, size, l, error)) return false;
  info.kind = FileKind::Pcx;
  info.width = l.width;
  info.height = l.height;
  info.format = Format::X8R8G8B8;
  return true;
}

bool DecodePcx(const uint8_t* d, size_t size, std::vector<uint32_t>& argb, uint32_t& width, uint32_t& height,
               std::string* error) {
  PcxLayout l;
  if (!ReadPcxLayout(d, size, l, error)) return false;
  // The scan lines as one stream of bytes.
  const uint64_t lineTotal = static_cast<uint64_t>(l.lineBytes) * l.planes;
  const uint64_t total = lineTotal * l.height;
  if (total > l.end - kPcxHeader && !l.runs) return Fail(error, "PCX pixels past the end of the file");
  std::vector<uint8_t> lines;
  if (l.runs) {
    // Each byte of the file gives at most 63 bytes of pixels.
    if (total > static_cast<uint64_t>(l.end - kPcxHeader) * 63) return Fail(error, "PCX pixels past the end of the file");
    lines.resize(total);
    size_t at = kPcxHeader;
    uint64_t out = 0;
    while (out < total) {
      if (at >= l.end) return Fail(error, "PCX pixels past the end of the file");
      uint8_t c = d[at++];
      uint64_t count = 1;
      if ((c & 0xC0) == 0xC0) {
        if (at >= l.end) return Fail(error, "PCX pixels past the end of the file");
        count = c & 0x3F;
        c = d[at++];
      }
      // A run that carries past the last line ends with it.
      count = std::min<uint64_t>(count, total - out);
      std::memset(lines.data() + out, c, count);
      out += count;
    }
  } else {
    lines.assign(d + kPcxHeader, d + kPcxHeader + total);
  }
  const uint8_t* palette = l.planes == 1 ? d + l.end + 1 : nullptr;
  width = l.width;
  height = l.height;
  argb.resize(static_cast<size_t>(width) * height);
  for (uint32_t y = 0; y < height; ++y) {
    const uint8_t* line = lines.data() + y * lineTotal;
    uint32_t* row = argb.data() + static_cast<size_t>(y) * width;
    for (uint32_t x = 0; x < width; ++x) {
      uint32_t r, g, b;
      if (palette) {
        const uint8_t* entry = palette + static_cast<size_t>(line[x]) * 3;
        r = entry[0];
        g = entry[1];
        b = entry[2];
      } else {
        r = line[x];
        g = line[l.lineBytes + x];
        b = line[2 * l.lineBytes + x];
      }
      row[x] = 0xFF000000u | r << 16 | g << 8 | b;
    }
  }
  return true;
}

}  // namespace platform::image
