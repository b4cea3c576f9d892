/*
 * Recognises a picture file from its bytes, checks its structure, decodes it to ARGB and encodes
 * ARGB pictures for saving. Decode goes through Describe, which asks DetectKind and runs that
 * kind's check, so a decoder gets only data that has passed it. stb_image decodes PNG alone; DDS
 * goes through ReadDds and ToArgb, the other kinds through the readers of codecs.h. Encode is the
 * way back, with its own BMP writer, WriteDds for DDS and stb_image_write for PNG and JPEG.
 * Failure shows as an empty result, on the reading side with a text in error.
 */
#include "platform/image/image_file.h"

#include <algorithm>
#include <cctype>
#include <cstring>

#include "platform/image/codecs.h"
#include "platform/image/dds.h"
#include "platform/image/pixels.h"

#define STBI_NO_STDIO
#define STBI_ONLY_PNG
#define STBI_MAX_DIMENSIONS 16384
#define STB_IMAGE_STATIC
#define STB_IMAGE_IMPLEMENTATION
#include <stb_image.h>

#define STBI_WRITE_NO_STDIO
#define STB_IMAGE_WRITE_STATIC
#define STB_IMAGE_WRITE_IMPLEMENTATION
#include <stb_image_write.h>

namespace platform::image {

namespace {

uint32_t Get32Be(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) << 24 | static_cast<uint32_t>(p[1]) << 16 | static_cast<uint32_t>(p[2]) << 8 | p[3];
}

// TGA run-length packets: at most 128 pixels from a packet of at least two bytes.
bool RunLengthFits(uint64_t pixels, uint64_t available) { return pixels <= available / 2 * 128 + 128; }

// BMP: file header (14 bytes), info header (12, 40, 52, 56, 108 or 124 bytes).
bool CheckBmp(const uint8_t* d, size_t size, FileInfo& info, std::string* error) {
  BmpLayout layout;
  if (!ReadBmpLayout(d, size, layout, error)) return false;
  info.kind = FileKind::Bmp;
  info.width = layout.width;
  info.height = layout.height;
  // 16-bit files are reported as X1R5G5B5 whatever their masks, and palette files as R8G8B8;
  // DecodeBmp gives ARGB in either case.
  info.format = layout.bits == 32 ? Format::A8R8G8B8 : layout.bits == 16 ? Format::X1R5G5B5 : Format::R8G8B8;
  return true;
}

// TGA: 18-byte header, optional id and colour map, then the pixels.
bool CheckTga(const uint8_t* d, size_t size, FileInfo& info, std::string* error) {
  // TGA has no signature at its start, so DetectKind uses these tests to recognise it. Loosening
  // one would also make more foreign files count as TGA.
  if (size < 18) return Fail(error, "TGA shorter than its header");
  uint32_t idLength = d[0], mapType = d[1], type = d[2];
  uint32_t mapLength = Get16(d + 5), mapBits = d[7];
  uint32_t width = Get16(d + 12), height = Get16(d + 14), bits = d[16];
  bool mapped = type == 1 || type == 9;
  if (type != 1 && type != 2 && type != 3 && type != 9 && type != 10 && type != 11)
    return Fail(error, "TGA image type unknown");
  if (mapType > 1 || (mapped && mapType != 1)) return Fail(error, "TGA colour map missing");
  if (!SizeOk(width, height)) return Fail(error, "TGA size outside the limits");
  // Indices of 8 or 16 bits; colours of 15, 16, 24 or 32; grey of 8, or 16 with alpha.
  bool grey = type == 3 || type == 11;
  if (mapped || grey ? (bits != 8 && bits != 16) : (bits != 15 && bits != 16 && bits != 24 && bits != 32))
    return Fail(error, "TGA bit count unknown");
  uint64_t mapBytes = 0;
  if (mapType == 1) {
    if (mapBits != 15 && mapBits != 16 && mapBits != 24 && mapBits != 32) return Fail(error, "TGA colour map depth unknown");
    if (mapped && mapLength == 0) return Fail(error, "TGA colour map empty");
    // Entry bits round up to whole bytes, so 15 bits take 2. A map in a file that does not index
    // it is counted too, because the pixels start behind it.
    mapBytes = static_cast<uint64_t>(mapLength) * ((mapBits + 7) / 8);
  }
  uint64_t start = 18ull + idLength + mapBytes;
  if (start > size) return Fail(error, "TGA colour map past the end of the file");
  // Plain pixels have an exact size to compare. Packed ones have only an upper bound, so 100 bytes
  // pass for up to 50 * 128 + 128 = 6,528 pixels, and DecodeTga still has to notice a shortage.
  if (type < 9 && start + static_cast<uint64_t>(width) * height * ((bits + 7) / 8) > size)
    return Fail(error, "TGA pixels past the end of the file");
  if (type >= 9 && !RunLengthFits(static_cast<uint64_t>(width) * height, size - start))
    return Fail(error, "TGA run-length data too short for its size");
  info.kind = FileKind::Tga;
  info.width = width;
  info.height = height;
  info.format = bits == 32 ? Format::A8R8G8B8 : Format::R8G8B8;
  return true;
}

// JPEG: walks the marker segments (skipping entropy-coded data) and checks
// each Huffman table's code counts, which the decoder trusts.
bool CheckJpeg(const uint8_t* d, size_t size, std::string* error) {
  size_t at = 2;
  while (at + 4 <= size) {
    if (d[at] != 0xFF) {
      // Entropy-coded data, up to the next marker byte.
      const void* next = std::memchr(d + at, 0xFF, size - at);
      at = next ? static_cast<size_t>(static_cast<const uint8_t*>(next) - d) : size;
      continue;
    }
    uint8_t marker = d[at + 1];
    if (marker == 0xFF) {
      ++at;  // fill byte
      continue;
    }
    if (marker == 0x00 || (marker >= 0xD0 && marker <= 0xD7) || marker == 0x01) {
      at += 2;  // stuffed zero, restart markers and TEM carry no length
      continue;
    }
    if (marker == 0xD9) return true;
    // The length counts its own two bytes, so 17 leaves 15 bytes of content and puts the next
    // marker 19 bytes on. A length under 2 would wrap segSize.
    size_t length = static_cast<size_t>(d[at + 2]) << 8 | d[at + 3];
    if (length < 2 || at + 2 + length > size) return Fail(error, "JPEG segment past the end of the file");
    const uint8_t* seg = d + at + 4;
    size_t segSize = length - 2;
    if (marker == 0xC4) {
      size_t p = 0;
      // One segment may hold several tables, each a class and id byte, 16 counts and then one
      // value per code: with 12 codes a table takes 29 bytes.
      while (p < segSize) {
        if (p + 17 > segSize) return Fail(error, "JPEG Huffman table cut short");
        uint32_t total = 0;
        for (int i = 0; i < 16; ++i) total += seg[p + 1 + i];
        if (total > 256) return Fail(error, "JPEG Huffman table with more than 256 codes");
        p += 17 + total;
        if (p > segSize) return Fail(error, "JPEG Huffman values past the segment");
      }
    } else if ((marker >= 0xC0 && marker <= 0xC3) || (marker >= 0xC5 && marker <= 0xC7) ||
               (marker >= 0xC9 && marker <= 0xCB) || (marker >= 0xCD && marker <= 0xCF)) {
      if (segSize < 6) return Fail(error, "JPEG frame header cut short");
      // A precision byte comes first, then height before width. A height of 0, which JPEG allows
      // when a later marker supplies it, is refused by SizeOk.
      uint32_t height = static_cast<uint32_t>(seg[1]) << 8 | seg[2], width = static_cast<uint32_t>(seg[3]) << 8 | seg[4];
      uint32_t components = seg[5];
      if (!SizeOk(width, height)) return Fail(error, "JPEG size outside the limits");
      if (components == 0 || components > 4 || segSize < 6 + 3 * components) return Fail(error, "JPEG component count");
    }
    // After a scan header this lands in entropy-coded data, which the top of the loop then skips.
    at += 2 + length;
  }
  // Data that runs out without an end marker still passes here; DecodeJpeg decides whether the
  // scans are complete.
  return true;
}

// PNG (`alpha` set when the picture has any): the compressed data cannot describe more raw bytes than deflate's
// largest ratio allows, so a small file claiming a huge picture is refused
// before its rows are allocated.
bool CheckPng(const uint8_t* d, size_t size, bool& alpha, std::string* error) {
  if (size < 33) return Fail(error, "PNG shorter than its header");
  uint64_t width = Get32Be(d + 16), height = Get32Be(d + 20);
  uint32_t depth = d[24], colour = d[25];
  uint32_t channels = colour == 2 ? 3 : colour == 4 ? 2 : colour == 6 ? 4 : 1;
  if (!SizeOk(width, height)) return Fail(error, "PNG size outside the limits");
  // Each row has a filter byte and its bits rounded up to bytes: 10 RGBA pixels of 8 bits give 41,
  // 10 grey pixels of 1 bit give 3.
  uint64_t raw = height * (1 + (width * channels * std::max(depth, 1u) + 7) / 8);
  // A file of 1,000 bytes may claim at most 1,032,000 raw bytes: 507 x 507 RGBA of 8 bits needs
  // 1,028,703 and passes, 508 x 508 needs 1,032,764 and does not.
  if (raw > static_cast<uint64_t>(size) * 1032) return Fail(error, "PNG rows larger than its data can hold");
  // Every chunk up to the closing one lies inside the file.
  size_t at = 8;
  while (at + 8 <= size) {
    // A chunk has 12 bytes of length, type and checksum around its data. The length is held in 64
    // bits so that a value near 4 GiB cannot wrap the sum.
    uint64_t length = Get32Be(d + at);
    if (at + 12 + length > size) return Fail(error, "PNG chunk past the end of the file");
    if (std::memcmp(d + at + 4, "IEND", 4) == 0) return true;
    // Alpha comes from the colour type or from a transparency chunk (partial
    // alpha of palette entries, or one transparent grey or colour).
    if (std::memcmp(d + at + 4, "tRNS", 4) == 0) alpha = true;
    at += static_cast<size_t>(12 + length);
  }
  return Fail(error, "PNG without its closing chunk");
}

// A PNG whose chunks CheckPng has walked, without its empty data chunks
// (which PNG allows, and on which stb_image copies to a null buffer); empty
// when the file has none.
std::vector<uint8_t> WithoutEmptyDataChunks(const uint8_t* d, size_t size) {
  // Two walks: the first looks for an empty IDAT and the end of the closing chunk, the second
  // copies. Both step by the stored lengths without testing each against size, which is why
  // CheckPng must have passed.
  bool any = false;
  size_t end = 8;  // just past the closing chunk
  for (size_t at = 8; at + 12 <= size; at += 12 + static_cast<size_t>(Get32Be(d + at))) {
    if (Get32Be(d + at) == 0 && std::memcmp(d + at + 4, "IDAT", 4) == 0) any = true;
    if (std::memcmp(d + at + 4, "IEND", 4) == 0) {
      end = at + 12 + Get32Be(d + at);
      break;
    }
  }
  if (!any || end > size) return {};
  std::vector<uint8_t> out(d, d + 8);
  for (size_t at = 8; at < end; at += 12 + static_cast<size_t>(Get32Be(d + at))) {
    // Chunks are copied whole with their checksums, so none has to be computed again.
    uint32_t length = Get32Be(d + at);
    if (length != 0 || std::memcmp(d + at + 4, "IDAT", 4) != 0) out.insert(out.end(), d + at, d + at + 12 + length);
  }
  out.insert(out.end(), d + end, d + size);
  return out;
}

bool HasSuffix(const std::string& name, const char* suffix) {
  size_t n = std::strlen(suffix);
  if (name.size() < n) return false;
  for (size_t i = 0; i < n; ++i)
    if (std::tolower(static_cast<unsigned char>(name[name.size() - n + i])) != suffix[i]) return false;
  return true;
}

// Callback for the stb writers, which may deliver a file in several pieces; context is the vector
// that collects them.
void AppendBytes(void* context, void* data, int size) {
  auto* out = static_cast<std::vector<uint8_t>*>(context);
  const auto* bytes = static_cast<const uint8_t*>(data);
  out->insert(out->end(), bytes, bytes + size);
}

}  // namespace

// Kinds with a signature are tried first, because TGA is known only by a plausible header that
// other data may happen to match. A TGA that fails its checks therefore comes out as Unknown.
FileKind DetectKind(const uint8_t* data, size_t size) {
  if (!data) return FileKind::Unknown;
  if (size >= 4 && std::memcmp(data, "DDS ", 4) == 0) return FileKind::Dds;
  if (size >= 8 && std::memcmp(data, "\x89PNG\r\n\x1a\n", 8) == 0) return FileKind::Png;
  if (size >= 3 && data[0] == 0xFF && data[1] == 0xD8 && data[2] == 0xFF) return FileKind::Jpeg;
  if (size >= 2 && data[0] == 'B' && data[1] == 'M') return FileKind::Bmp;
  if (PcxSignature(data, size)) return FileKind::Pcx;
  FileInfo info;
  if (CheckTga(data, size, info, nullptr)) return FileKind::Tga;
  return FileKind::Unknown;
}

std::optional<FileInfo> Describe(const uint8_t* data, size_t size, std::string* error) {
  FileInfo info;
  switch (DetectKind(data, size)) {
    case FileKind::Bmp:
      if (!CheckBmp(data, size, info, error)) return std::nullopt;
      return info;
    case FileKind::Tga:
      if (!CheckTga(data, size, info, error)) return std::nullopt;
      return info;
    case FileKind::Pcx:
      if (!CheckPcx(data, size, info, error)) return std::nullopt;
      return info;
    case FileKind::Dds: {
      DdsFile dds;
      if (!ReadDdsHeader(data, size, dds, error)) return std::nullopt;
      info.kind = FileKind::Dds;
      info.width = dds.width;
      info.height = dds.height;
      info.depth = dds.depth;
      info.format = dds.format;
      info.levels = dds.levels;
      info.cube = dds.cube;
      info.volume = dds.depth > 1;
      return info;
    }
    case FileKind::Jpeg: {
      uint32_t w = 0, h = 0;
      bool gray = false;
      // CheckJpeg comes first, so its tests have passed before JpegSize touches the bytes.
      if (!CheckJpeg(data, size, error) || !JpegSize(data, size, w, h, gray, error)) return std::nullopt;
      info.kind = FileKind::Jpeg;
      info.width = w;
      info.height = h;
      info.format = Format::X8R8G8B8;
      return info;
    }
    case FileKind::Png: {
      bool alpha = false;
      if (!CheckPng(data, size, alpha, error)) return std::nullopt;
      int w = 0, h = 0, comp = 0;
      // stb_image takes the size as an int, and a larger one would wrap. Decode's cast relies on
      // this test too, as removing chunks only makes the data smaller.
      if (size > static_cast<size_t>(INT32_MAX) ||
          !stbi_info_from_memory(data, static_cast<int>(size), &w, &h, &comp)) {
        Fail(error, "PNG header unreadable");
        return std::nullopt;
      }
      if (!SizeOk(static_cast<uint64_t>(w), static_cast<uint64_t>(h))) {
        Fail(error, "picture size outside the limits");
        return std::nullopt;
      }
      info.kind = FileKind::Png;
      info.width = static_cast<uint32_t>(w);
      info.height = static_cast<uint32_t>(h);
      // comp is 4 or 2 when the file has an alpha channel; alpha covers transparency kept in a
      // tRNS chunk.
      info.format = alpha || comp == 4 || comp == 2 ? Format::A8R8G8B8 : Format::X8R8G8B8;
      return info;
    }
    case FileKind::Unknown: break;
  }
  Fail(error, "unknown picture format");
  return std::nullopt;
}

std::optional<Picture> Decode(const uint8_t* data, size_t size, std::string* error) {
  std::optional<FileInfo> info = Describe(data, size, error);
  if (!info) return std::nullopt;
  Picture p;
  if (info->kind == FileKind::Dds) {
    std::optional<DdsFile> dds = ReadDds(data, size, error);
    if (!dds) return std::nullopt;
    p.width = dds->width;
    p.height = dds->height;
    // A Picture is one flat image, so only the first face's top level is converted; the other
    // faces and the smaller levels are dropped.
    const std::vector<uint8_t>& level = dds->Surface(0, 0);
    // Block formats count their pitch in rows of 4 x 4 blocks, partial blocks included: a DXT1
    // picture 10 pixels wide has 3 blocks of 8 bytes, 24 in all.
    int32_t pitch = IsBlockFormat(dds->format) ? static_cast<int32_t>((dds->width + 3) / 4) * BlockBytes(dds->format)
                                               : static_cast<int32_t>(dds->width) * PixelBytes(dds->format);
    if (!ToArgb(dds->format, p.width, p.height, level.data(), level.size(), pitch, p.pixels)) {
      Fail(error, "DDS pixels unreadable");
      return std::nullopt;
    }
    return p;
  }
  if (info->kind != FileKind::Png) {
    // The last arm takes whatever kind is left, which is only TGA, since Describe refuses Unknown.
    // A new kind needs its own arm, or DecodeTga would receive it.
    bool ok = info->kind == FileKind::Jpeg ? DecodeJpeg(data, size, p.width, p.height, p.pixels, error)
              : info->kind == FileKind::Bmp ? DecodeBmp(data, size, p.pixels, p.width, p.height, error)
              : info->kind == FileKind::Pcx ? DecodePcx(data, size, p.pixels, p.width, p.height, error)
                                            : DecodeTga(data, size, p.pixels, p.width, p.height, error);
    if (!ok) return std::nullopt;
    if (p.width != info->width || p.height != info->height) {
      Fail(error, "picture size differs from its header");
      return std::nullopt;
    }
    return p;
  }
  // cleaned must live until stb_image has read it, because data then points into it.
  std::vector<uint8_t> cleaned = WithoutEmptyDataChunks(data, size);
  if (!cleaned.empty()) {
    data = cleaned.data();
    size = cleaned.size();
  }
  int w = 0, h = 0, comp = 0;
  // The 4 asks for RGBA whatever the file holds; comp still receives the file's own channel count.
  // stb_image allocates the buffer, so each later return has to free it first.
  stbi_uc* rgba = stbi_load_from_memory(data, static_cast<int>(size), &w, &h, &comp, 4);
  if (!rgba) {
    Fail(error, stbi_failure_reason());
    return std::nullopt;
  }
  if (static_cast<uint32_t>(w) != info->width || static_cast<uint32_t>(h) != info->height) {
    stbi_image_free(rgba);
    Fail(error, "picture size differs from its header");
    return std::nullopt;
  }
  p.width = static_cast<uint32_t>(w);
  p.height = static_cast<uint32_t>(h);
  p.pixels.resize(static_cast<size_t>(w) * h);
  for (size_t i = 0; i < p.pixels.size(); ++i) {
    const stbi_uc* s = rgba + 4 * i;
    p.pixels[i] = static_cast<uint32_t>(s[3]) << 24 | static_cast<uint32_t>(s[0]) << 16 |
                  static_cast<uint32_t>(s[1]) << 8 | s[2];
  }
  stbi_image_free(rgba);
  return p;
}

// Anything without a listed ending is saved as BMP, including names with no ending and those in
// .jpeg.
SaveFormat SaveFormatForName(const std::string& name) {
  if (HasSuffix(name, ".jpg")) return SaveFormat::Jpeg;
  if (HasSuffix(name, ".png")) return SaveFormat::Png;
  if (HasSuffix(name, ".dib")) return SaveFormat::Dib;
  if (HasSuffix(name, ".dds")) return SaveFormat::Dds;
  return SaveFormat::Bmp;
}

namespace {

// 24-bit rows, bottom row first, each padded to four bytes: the BMP that every
// reader takes (alpha is not kept). Written straight into memory of the file's
// size; the file header's and the info header's fields are those of the usual
// writers (no image size, resolution or palette counts).
std::vector<uint8_t> WriteBmp24(const Picture& picture) {
  const uint32_t w = picture.width, h = picture.height;
  // The outer % 4 turns a pad of 4 into 0: 5 pixels give 15 bytes and a pad of 1, 4 pixels give 12
  // and none.
  const size_t row = static_cast<size_t>(w) * 3, pad = (4 - row % 4) % 4;
  const size_t fileSize = 54 + (row + pad) * h;
  // The size field in the file header has 32 bits, so a bigger file could not state its size; the
  // result is empty instead.
  if (fileSize > 0xFFFFFFFFu) return {};
  std::vector<uint8_t> out(fileSize, 0);
  auto put16 = [&](size_t at, uint32_t v) {
    out[at] = static_cast<uint8_t>(v);
    out[at + 1] = static_cast<uint8_t>(v >> 8);
  };
  auto put32 = [&](size_t at, uint32_t v) {
    put16(at, v & 0xFFFF);
    put16(at + 2, v >> 16);
  };
  out[0] = 'B';
  out[1] = 'M';
  put32(2, static_cast<uint32_t>(fileSize));
  put32(10, 54);
  put32(14, 40);
  put32(18, w);
  // A positive height says that the bottom row comes first, which the loop below follows.
  put32(22, h);
  put16(26, 1);
  put16(28, 24);
  uint8_t* d = out.data() + 54;
  for (uint32_t y = h; y-- > 0;) {
    const uint32_t* p = picture.pixels.data() + static_cast<size_t>(y) * w;
    for (uint32_t x = 0; x < w; ++x, d += 3) {
      const uint32_t v = p[x];
      d[0] = static_cast<uint8_t>(v);
      d[1] = static_cast<uint8_t>(v >> 8);
      d[2] = static_cast<uint8_t>(v >> 16);
    }
    d += pad;
  }
  return out;
}

}  // namespace

// compression matters only for DDS: 1 to 5 choose DXT1 to DXT5, and other values give A8R8G8B8. An
// empty result is the only sign of failure.
std::vector<uint8_t> Encode(SaveFormat format, const Picture& picture, int32_t compression) {
  if (!SizeOk(picture.width, picture.height) || picture.pixels.size() != static_cast<size_t>(picture.width) * picture.height)
    return {};
  std::vector<uint8_t> out;
  if (format == SaveFormat::Dds) {
    static constexpr Format kCompressed[] = {Format::DXT1, Format::DXT2, Format::DXT3, Format::DXT4, Format::DXT5};
    Format f = compression >= 1 && compression <= 5 ? kCompressed[compression - 1] : Format::A8R8G8B8;
    return WriteDds(DdsFromArgb(picture.pixels.data(), picture.width, picture.height, f, false));
  }
  if (format == SaveFormat::Bmp || format == SaveFormat::Dib) return WriteBmp24(picture);
  std::vector<uint8_t> rgba(picture.pixels.size() * 4);
  for (size_t i = 0; i < picture.pixels.size(); ++i) {
    uint32_t p = picture.pixels[i];
    rgba[4 * i] = static_cast<uint8_t>(p >> 16);
    rgba[4 * i + 1] = static_cast<uint8_t>(p >> 8);
    rgba[4 * i + 2] = static_cast<uint8_t>(p);
    rgba[4 * i + 3] = static_cast<uint8_t>(p >> 24);
  }
  int w = static_cast<int>(picture.width), h = static_cast<int>(picture.height);
  int ok = 0;
  switch (format) {
    case SaveFormat::Png: ok = stbi_write_png_to_func(AppendBytes, &out, w, h, 4, rgba.data(), w * 4); break;
    case SaveFormat::Jpeg: ok = stbi_write_jpg_to_func(AppendBytes, &out, w, h, 4, rgba.data(), 90); break;
    case SaveFormat::Bmp: case SaveFormat::Dib: case SaveFormat::Dds: break;
  }
  // A writer that fails may already have appended some bytes.
  if (!ok) out.clear();
  return out;
}

}  // namespace platform::image
