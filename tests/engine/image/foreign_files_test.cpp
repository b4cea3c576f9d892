// Picture files laid out as other tools write them: each fixture is built
// byte by byte the way its writer lays it out, holding a small picture of
// distinct colours so that orientation, channel order and alpha show, and is
// read both by the file reader and by the image library as a texture.
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cstring>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "engine/bitmap/bitmap.h"
#include "platform/image/dds.h"
#include "platform/image/image_file.h"
#include "platform/image/pixels.h"
#include "tests/engine/image/image_fixture.h"
#include "tests/engine/image/jpeg_writer.h"

namespace {

namespace pimg = platform::image;
using image_fixture::ImageTest;
using Bytes = std::vector<uint8_t>;
using Pixels = std::vector<uint32_t>;

// Appends v low byte first, as BMP, TGA, PCX and DDS store their numbers. Only the low 16 bits are
// kept and higher ones are dropped silently, so 0x1234 becomes 34 12.
void Put16(Bytes& b, uint32_t v) { b.insert(b.end(), {static_cast<uint8_t>(v), static_cast<uint8_t>(v >> 8)}); }
void Put32(Bytes& b, uint32_t v) {
  // The low half goes first so that the whole value is little-endian: 0x11223344 becomes 44 33 22
  // 11.
  Put16(b, v & 0xFFFF);
  Put16(b, v >> 16);
}
// High byte first, the order PNG uses for sizes, chunk lengths and checksums. Mixing it up with
// Put32 would give chunk lengths the reader cannot follow.
void Put32Be(Bytes& b, uint32_t v) {
  b.insert(b.end(), {static_cast<uint8_t>(v >> 24), static_cast<uint8_t>(v >> 16), static_cast<uint8_t>(v >> 8),
                     static_cast<uint8_t>(v)});
}

// All colours are 0xAARRGGBB with channels of 0 or 255. Such values survive being cut to 5 or 6
// bits and widened again, so 16-bit layouts can be compared exactly with the same expected pixels.
constexpr uint32_t kRed = 0xFFFF0000u, kGreen = 0xFF00FF00u, kBlue = 0xFF0000FFu, kWhite = 0xFFFFFFFFu,
                   kBlack = 0xFF000000u, kYellow = 0xFFFFFF00u, kCyan = 0xFF00FFFFu;

// 3 x 2, an odd width so that rows need padding; opaque black marks where a
// colour key would act.
const Pixels kColours = {kRed, kGreen, kBlue, kWhite, kBlack, kYellow};
// The same with alpha from opaque to clear.
const Pixels kTranslucent = {0xFFFF0000u, 0x8000FF00u, 0x000000FFu, 0x40FFFFFFu, 0xFF000000u, 0xC0FFFF00u};
// The same with alpha of one bit.
const Pixels kOneBitAlpha = {0xFFFF0000u, 0x0000FF00u, 0xFF0000FFu, 0x00FFFFFFu, 0xFF000000u, 0xFFFFFF00u};
// A palette in another order than the colours, and the indices of kColours in it.
const Pixels kPalette = {kWhite, kRed, kBlack, kGreen, kYellow, kBlue};
// kPalette[kIndices[i]] equals kColours[i] for each i: index 1 is red, 3 green, 5 blue, 0 white, 2
// black, 4 yellow. Cases that pair the two expect kColours, so a change to one list needs the same
// change in the other.
const Pixels kIndices = {1, 3, 5, 0, 2, 4};

// A value of the channel masks (red, green, blue, alpha) from 8-bit channels.
uint32_t Pack(uint32_t argb, const uint32_t masks[4]) {
  // Where each channel sits in 0xAARRGGBB, in the same order as the masks: red, green, blue,
  // alpha.
  const int shifts[4] = {16, 8, 0, 24};
  uint32_t v = 0;
  for (int c = 0; c < 4; ++c) {
    // A zero mask means the layout lacks the channel. It has to be skipped, because countr_zero of
    // 0 is 32 and shifting a 32-bit value that far is undefined.
    if (!masks[c]) continue;
    uint32_t channel = (argb >> shifts[c]) & 255;
    // Keeps the channel's top bits and moves them to the mask's place. Green 0xFF with mask 0x7E0
    // (six bits from bit 5) gives 0xFF >> 2 = 63, then 63 << 5 = 0x7E0. Masks must be one unbroken
    // run of at most 8 bits, or the right shift would go negative.
    v |= (channel >> (8 - std::popcount(masks[c]))) << std::countr_zero(masks[c]);
  }
  return v;
}

// The case of a table by its name.
template <typename Case>
const Case& Named(const std::vector<Case>& cases, const std::string& name) {
  // Returns a reference into the table given, so that table has to outlive its use. Tests that
  // alter a case copy it first.
  for (const Case& c : cases)
    if (name == c.name) return c;
  // A name that no longer matches stops the test here, rather than letting it go on with some
  // other case.
  throw std::logic_error("no case named " + name);
}

// ---------------------------------------------------------------- BMP

struct BmpCase {
  // Shown in failure traces and used by Named as the key, so renaming a case means changing the
  // tests that look it up. Named takes the first match.
  const char* name;
  // Picks the layout in Bmp: 12 has 16-bit sizes and no masks, 40 puts masks after the header, and
  // larger ones hold them inside. One case also uses 52, with three masks and no alpha mask.
  uint32_t header;  // 12, 40, 56, 108, 124
  // Written as a negative height. It has to stay false with the 12-byte header, whose height field
  // is written without a sign.
  bool topDown;
  uint16_t bits;
  uint32_t compression;
  std::vector<uint32_t> masks;  // red, green, blue[, alpha]: inside the header or after a 40-byte one
  Pixels palette;
  // Written to the header as it stands, apart from palette.size(), so a case can leave the count
  // at 0 while six entries are in the file.
  uint32_t coloursUsed;
  uint32_t gap;  // bytes between the palette and the pixels
  Pixels values;  // colours, or palette indices for 8 bits and fewer
  // The height is not stored but comes from values.size() / width, so values must hold whole rows
  // and width must not be 0.
  uint32_t width;
  Pixels expected;
  bool forceZeroAlpha = false;  // 32-bit rows whose fourth byte the writer leaves 0
};

Bytes Bmp(const BmpCase& s) {
  uint32_t w = s.width, h = static_cast<uint32_t>(s.values.size()) / s.width;
  Bytes info;
  // The 12-byte header ends after the bit depth: compression, colour count and masks have no place
  // in it and those fields of the case are ignored.
  if (s.header == 12) {
    Put32(info, 12);
    Put16(info, w);
    Put16(info, h);
    Put16(info, 1);
    Put16(info, s.bits);
  } else {
    Put32(info, s.header);
    Put32(info, w);
    // A top-down picture stores its height negated in two's complement: 2 rows become 0xFFFFFFFE.
    Put32(info, s.topDown ? static_cast<uint32_t>(-static_cast<int32_t>(h)) : h);
    Put16(info, 1);
    Put16(info, s.bits);
    Put32(info, s.compression);
    Put32(info, 0);
    Put32(info, 2835);
    Put32(info, 2835);
    Put32(info, s.coloursUsed);
    Put32(info, 0);
    // Headers above 40 bytes carry the masks at offset 40. All four slots are written, with 0 for
    // a mask the case does not give.
    if (s.header > 40)
      for (size_t i = 0; i < 4; ++i) Put32(info, i < s.masks.size() ? s.masks[i] : 0);
    if (s.header >= 108) Put32(info, 0x73524742);  // 'sRGB'
    // Sets the exact header length. The 108- and 124-byte headers are filled up with zeros, while
    // the 52-byte one loses the fourth mask slot just written, since 40 + 4 * 4 = 56.
    info.resize(s.header, 0);
    // Only the 40-byte header has its masks behind it. They count as neither header nor palette,
    // so this has to come after the resize and before the palette.
    if (s.header == 40)
      for (uint32_t m : s.masks) Put32(info, m);
  }
  // Palette entries are stored blue, green, red. All headers but the 12-byte one add a fourth
  // byte, so six entries take 18 bytes there and 24 elsewhere.
  for (uint32_t c : s.palette) {
    info.insert(info.end(), {static_cast<uint8_t>(c), static_cast<uint8_t>(c >> 8), static_cast<uint8_t>(c >> 16)});
    if (s.header != 12) info.push_back(0);
  }
  // Filler that is no pixel data: a reader that starts right after the palette instead of at the
  // stored offset gets wrong colours.
  info.resize(info.size() + s.gap, 0xEE);
  // The 14 bytes are the file header written at the end. The sum is right only now that info holds
  // header, masks, palette and gap.
  uint32_t offset = 14 + static_cast<uint32_t>(info.size());
  // Layouts without masks of their own: 5-5-5 for 16 bits, and blue, green, red, alpha bytes for
  // 32 bits. Masks given by the case replace these, with alpha 0 when there are only three.
  uint32_t masks[4] = {0x7C00, 0x3E0, 0x1F, 0};
  if (s.bits == 32) masks[0] = 0xFF0000, masks[1] = 0xFF00, masks[2] = 0xFF, masks[3] = 0xFF000000u;
  if (!s.masks.empty())
    for (size_t i = 0; i < 4; ++i) masks[i] = i < s.masks.size() ? s.masks[i] : 0;
  Bytes rows;
  for (uint32_t r = 0; r < h; ++r) {
    // Files normally start with the bottom row. With two rows, the first one written (r = 0) is
    // picture row 1.
    uint32_t y = s.topDown ? r : h - 1 - r;
    Bytes row;
    uint32_t acc = 0, filled = 0;
    for (uint32_t x = 0; x < w; ++x) {
      uint32_t v = s.values[y * w + x];
      if (s.bits <= 8) {
        // Several indices share a byte, the leftmost in the highest bits: 4-bit indices 1 and 3
        // make 0x13. The depths used (1, 4 and 8) divide 8, so filled lands exactly on 8.
        acc = acc << s.bits | v;
        filled += s.bits;
        if (filled == 8) row.push_back(static_cast<uint8_t>(acc)), acc = filled = 0;
      } else if (s.bits == 24) {
        row.insert(row.end(), {static_cast<uint8_t>(v), static_cast<uint8_t>(v >> 8), static_cast<uint8_t>(v >> 16)});
      } else if (s.bits == 16) {
        Put16(row, Pack(v, masks));
      } else {
        // Clearing alpha only here lets the case keep kTranslucent as its input, so the test shows
        // that four zero alpha bytes are read as opaque and not as clear.
        Put32(row, Pack(s.forceZeroAlpha ? v & 0xFFFFFF : v, masks));
      }
    }
    // Flushes a part-filled byte with its indices moved to the top. In the 1-bit case the first
    // row 0110100110 becomes 0x69 and then the two bits 10 shifted by 6, 0x80.
    if (filled) row.push_back(static_cast<uint8_t>(acc << (8 - filled)));
    // Rows are padded to a multiple of four bytes: three 24-bit pixels take 9 bytes and are stored
    // in 12.
    row.resize((row.size() + 3) / 4 * 4, 0);
    rows.insert(rows.end(), row.begin(), row.end());
  }
  Bytes file = {'B', 'M'};
  // The total size: offset covers everything before the pixels, including this 14-byte header, and
  // rows the rest.
  Put32(file, offset + static_cast<uint32_t>(rows.size()));
  Put32(file, 0);
  Put32(file, offset);
  file.insert(file.end(), info.begin(), info.end());
  file.insert(file.end(), rows.begin(), rows.end());
  return file;
}

const std::vector<BmpCase>& BmpCases() {
  // Built once and static, so references returned by Named stay valid. The two 40-byte 32-bit
  // cases without masks have the same header values and differ only in their fourth bytes, so the
  // reader has to look at the pixels to tell whether alpha is in use.
  static const std::vector<BmpCase> cases = {
      {"24-bit bottom-up", 40, false, 24, 0, {}, {}, 0, 0, kColours, 3, kColours},
      {"24-bit top-down", 40, true, 24, 0, {}, {}, 0, 0, kColours, 3, kColours},
      {"24-bit with a gap before the pixels", 40, false, 24, 0, {}, {}, 0, 6, kColours, 3, kColours},
      {"32-bit alpha bytes left 0: opaque", 40, false, 32, 0, {}, {}, 0, 0, kTranslucent, 3, kColours, true},
      {"32-bit with its alpha bytes used", 40, false, 32, 0, {}, {}, 0, 0, kTranslucent, 3, kTranslucent},
      {"32-bit V5 with an alpha mask", 124, true, 32, 3, {0xFF0000, 0xFF00, 0xFF, 0xFF000000u}, {}, 0, 0,
       kTranslucent, 3, kTranslucent},
      {"32-bit V4 with bytes red first", 108, false, 32, 3, {0xFF, 0xFF00, 0xFF0000, 0xFF000000u}, {}, 0, 0,
       kTranslucent, 3, kTranslucent},
      {"32-bit masks after a 40-byte header", 40, false, 32, 3, {0xFF000000u, 0xFF0000, 0xFF00}, {}, 0, 0, kColours, 3,
       kColours},
      {"32-bit in a 56-byte header with an alpha mask", 56, false, 32, 3, {0xFF0000, 0xFF00, 0xFF, 0xFF000000u}, {}, 0,
       0, kTranslucent, 3, kTranslucent},
      {"16-bit 5-5-5", 40, false, 16, 0, {}, {}, 0, 0, kColours, 3, kColours},
      {"16-bit 5-6-5 in a 52-byte header", 52, true, 16, 3, {0xF800, 0x7E0, 0x1F}, {}, 0, 0, kColours, 3, kColours},
      {"16-bit 5-6-5 masks", 40, false, 16, 3, {0xF800, 0x7E0, 0x1F}, {}, 0, 0, kColours, 3, kColours},
      {"16-bit 1-5-5-5 in a V5 header", 124, false, 16, 3, {0x7C00, 0x3E0, 0x1F, 0x8000}, {}, 0, 0, kOneBitAlpha, 3,
       kOneBitAlpha},
      {"8-bit, six colours used", 40, false, 8, 0, {}, kPalette, 6, 0, kIndices, 3, kColours},
      {"8-bit, count 0 but six entries written", 40, false, 8, 0, {}, kPalette, 0, 0, kIndices, 3, kColours},
      {"4-bit, six colours used", 40, true, 4, 0, {}, kPalette, 6, 0, kIndices, 3, kColours},
      {"1-bit across a byte", 40, false, 1, 0, {}, {kCyan, kRed}, 2, 0,
       {0, 1, 1, 0, 1, 0, 0, 1, 1, 0, 1, 1, 1, 1, 1, 1, 1, 1, 0, 0}, 10,
       {kCyan, kRed, kRed, kCyan, kRed, kCyan, kCyan, kRed, kRed, kCyan,
        kRed, kRed, kRed, kRed, kRed, kRed, kRed, kRed, kCyan, kCyan}},
      {"OS/2 header, 8-bit palette of three-byte entries", 12, false, 8, 0, {}, kPalette, 0, 0, kIndices, 3, kColours},
      {"OS/2 header, 24-bit", 12, false, 24, 0, {}, {}, 0, 0, kColours, 3, kColours},
  };
  return cases;
}

// Compares every pixel and names the first that differs.
void ExpectPixels(const Pixels& got, const Pixels& want, uint32_t width) {
  // Guards the indexing below. An ASSERT in a helper leaves only the helper, so the calling test
  // goes on with its next step.
  ASSERT_EQ(got.size(), want.size());
  for (size_t i = 0; i < want.size(); ++i)
    EXPECT_EQ(got[i], want[i]) << std::hex << "pixel " << std::dec << i % width << ", " << i / width;
}

void ExpectDecodes(const Bytes& file, const Pixels& want, uint32_t width) {
  std::string error;
  std::optional<pimg::Picture> p = pimg::Decode(file.data(), file.size(), &error);
  // The result is dereferenced from here on, so an empty one has to end the helper first. The
  // reader's own message explains the failure.
  ASSERT_TRUE(p) << error;
  ASSERT_EQ(p->width, width);
  ASSERT_EQ(p->height, want.size() / width);
  ExpectPixels(p->pixels, want, width);
  // Cut anywhere, the file gives nothing or (when only padding or what
  // follows the pixels is lost) the same picture.
  for (size_t cut = 0; cut < file.size(); ++cut) {
    // Decodes every shorter length, from 0 bytes up to one less than the whole. The work grows
    // with the square of the file size, which is a reason to keep fixtures tiny.
    std::optional<pimg::Picture> part = pimg::Decode(file.data(), cut);
    if (part) {
      // A cut may succeed only with the full picture. A TGA that loses just part of its footer
      // still has all its pixels, while half-read pixels must never come back as a picture.
      ASSERT_EQ(part->pixels, p->pixels) << "cut at " << cut;
    }
  }
}

// Each case is written by Bmp and put through the whole read and all the cuts. The trace is needed
// because failures inside ExpectDecodes would otherwise not say which layout they belong to.
TEST(ForeignBmp, EveryLayoutReadsAsItsAuthorMeantIt) {
  for (const BmpCase& c : BmpCases()) {
    SCOPED_TRACE(c.name);
    ExpectDecodes(Bmp(c), c.expected, c.width);
  }
}

// Rows wider than the decoder's steps of sixteen indices: every pixel takes
// its palette colour, and an index past the palette fails wherever it stands
// in the row (inside a step of sixteen, at its edges or in the row's rest).
TEST(ForeignBmp, WideRowsFindEveryIndexPastThePalette) {
  // A copy, because Named hands out the shared table entry that other tests use too.
  BmpCase wide = Named(BmpCases(), "8-bit, six colours used");
  // 37 is two steps of sixteen and a rest of five, so both kinds of handling are reached in each
  // row.
  wide.width = 37;
  wide.values.clear();
  wide.expected.clear();
  for (uint32_t i = 0; i < 2 * wide.width; ++i) {
    // Stays within 0 to 5, the six palette entries. The i / 5 term shifts the pattern as it goes,
    // so neighbouring steps of sixteen hold different indices.
    wide.values.push_back((i * 7 + i / 5) % 6);
    wide.expected.push_back(wide.palette[wide.values.back()]);
  }
  ExpectDecodes(Bmp(wide), wide.expected, wide.width);
  // In the first row 0, 7 and 15 are the start, inside and end of the first step, 16 and 31 the
  // edges of the second, 32 and 36 the ends of the rest. The last two are column 16 and the final
  // pixel of the second row.
  for (uint32_t at : {0u, 7u, 15u, 16u, 31u, 32u, 36u, 37u + 16u, 2 * 37u - 1}) {
    BmpCase bad = wide;
    // The smallest index outside a palette of six entries, so a check that is off by one would let
    // it through.
    bad.values[at] = 6;
    std::string error;
    Bytes file = Bmp(bad);
    EXPECT_FALSE(pimg::Decode(file.data(), file.size(), &error)) << "index 6 at " << at;
    EXPECT_EQ(error, "BMP colour index outside its palette") << "index 6 at " << at;
  }
}

TEST(ForeignBmp, IndexPastThePaletteAndImpossibleSizesFail) {
  BmpCase shortPalette = Named(BmpCases(), "8-bit, six colours used");
  // Entries and stored count shrink together, so the header stays consistent and only the indices
  // are at fault.
  shortPalette.palette.resize(4);
  shortPalette.coloursUsed = 4;  // indices 4 and 5 point past the end
  BmpCase fourBit = Named(BmpCases(), "4-bit, six colours used");
  fourBit.palette.resize(5);
  // Five entries leave index 5 as the only one outside. At 4 bits this covers the case of two
  // indices in one byte.
  fourBit.coloursUsed = 5;
  for (const BmpCase& c : {shortPalette, fourBit}) {
    std::string error;
    Bytes file = Bmp(c);
    EXPECT_FALSE(pimg::Decode(file.data(), file.size(), &error)) << c.name;
    EXPECT_EQ(error, "BMP colour index outside its palette") << c.name;
  }
  // Offsets count from the start of the file: the 14-byte file header comes first, so width at 4
  // in the info header is at 18, height at 22 and the colour count at 46. The pixel offset at 10
  // lies in the file header itself.
  struct Patch {
    const char* what;
    size_t at;
    uint32_t value;
  } patches[] = {
      {"width beyond the limits", 18, 0x7FFFFFFF}, {"height of the most negative value", 22, 0x80000000u},
      {"pixel offset past the end", 10, 0xFFFFFFF0u}, {"more colours than 8 bits hold", 46, 257},
      {"header size unknown", 14, 41},
  };
  for (const Patch& patch : patches) {
    Bytes file = Bmp(Named(BmpCases(), "8-bit, six colours used"));
    // Overwrites four bytes in host order, which matches the file only on a little-endian machine.
    // The file is built anew for each patch, so patches do not add up.
    std::memcpy(&file[patch.at], &patch.value, 4);
    EXPECT_FALSE(pimg::Decode(file.data(), file.size())) << patch.what;
  }
}

// ---------------------------------------------------------------- TGA

struct TgaCase {
  const char* name;
  // 1 is colour-mapped, 2 colour and 3 grey. Adding 8 gives the run-length form of each: 9, 10 and
  // 11.
  uint8_t type;
  uint8_t bits;
  // Bit 0x20 puts the first row at the top and 0x10 the first pixel at the right. The low four
  // bits count the alpha bits, so 0x28 is top left with eight of them.
  uint8_t descriptor;
  Pixels values;  // colours; grey levels (alpha in bits 8-15 for 16 bits); colour-map indices
  uint32_t width;
  Pixels expected;
  Pixels map = {};
  uint8_t mapBits = 0;
  // The index that the first entry of map stands for. Values count from it: with 2 here, value 3
  // means map[1].
  uint16_t mapFirst = 0;
  std::string id = {};
  bool footer = false;
};

// The pixels of a 15/16/24/32-bit TGA value, blue first.
void TgaPixel(Bytes& out, uint32_t v, uint32_t bits) {
  // 15 and 16 bits are written alike, in two bytes with alpha in the top bit. Whether that bit
  // counts as alpha is told by the header and not by the pixel.
  if (bits == 15 || bits == 16) {
    const uint32_t masks[4] = {0x7C00, 0x3E0, 0x1F, 0x8000};
    Put16(out, Pack(v, masks));
  } else {
    out.insert(out.end(), {static_cast<uint8_t>(v), static_cast<uint8_t>(v >> 8), static_cast<uint8_t>(v >> 16)});
    if (bits == 32) out.push_back(static_cast<uint8_t>(v >> 24));
  }
}

Bytes Tga(const TgaCase& s) {
  uint32_t w = s.width, h = static_cast<uint32_t>(s.values.size()) / w;
  // The header opens with the length of the id, whether a colour map follows, and the type. The
  // length is a single byte, so an id can hold at most 255 characters.
  Bytes file = {static_cast<uint8_t>(s.id.size()), static_cast<uint8_t>(s.map.empty() ? 0 : 1), s.type};
  Put16(file, s.mapFirst);
  Put16(file, static_cast<uint32_t>(s.map.size()));
  file.push_back(s.mapBits);
  // Origin x and y stay 0: which corner the pixels start from is told by the descriptor alone.
  Put16(file, 0);
  Put16(file, 0);
  Put16(file, w);
  Put16(file, h);
  file.push_back(s.bits);
  file.push_back(s.descriptor);
  file.insert(file.end(), s.id.begin(), s.id.end());
  for (uint32_t c : s.map) TgaPixel(file, c, s.mapBits);
  // The values in the order the descriptor gives.
  bool top = s.descriptor & 0x20, right = s.descriptor & 0x10;
  // One entry per pixel rather than a flat row of bytes, so that the run search below compares
  // whole pixels whatever their size.
  std::vector<Bytes> stream;
  for (uint32_t r = 0; r < h; ++r)
    for (uint32_t c = 0; c < w; ++c) {
      // Maps file order to picture order. For 3 x 2 from the bottom right, the first pixel written
      // is row 1, column 2, which is values[5].
      uint32_t v = s.values[(top ? r : h - 1 - r) * w + (right ? w - 1 - c : c)];
      Bytes p;
      // Drops the run-length bit, so types 9, 10 and 11 build their pixels just like 1, 2 and 3.
      uint32_t kind = s.type & 7;
      // Index and grey values go out as they are. A 16-bit grey has its level in the low byte and
      // alpha in the high one, so 0x8040 is level 0x40 with alpha 0x80.
      if ((kind == 1 || kind == 3) && s.bits == 8) p.push_back(static_cast<uint8_t>(v));
      else if (kind == 1 || kind == 3) p.insert(p.end(), {static_cast<uint8_t>(v), static_cast<uint8_t>(v >> 8)});
      else TgaPixel(p, v, s.bits);
      stream.push_back(p);
    }
  if (s.type < 9) {
    for (const Bytes& p : stream) file.insert(file.end(), p.begin(), p.end());
  } else {
    // Runs of equal pixels as repeat packets, the rest as raw packets; both
    // run on across rows as writers let them.
    for (size_t i = 0; i < stream.size();) {
      // Counts equal pixels from i on, up to 128, the most a packet can hold.
      size_t run = 1;
      while (i + run < stream.size() && run < 128 && stream[i + run] == stream[i]) ++run;
      if (run > 1) {
        // The top bit marks a repeat packet and the low seven bits hold the count less one: three
        // reds become 0x82 followed by a single red pixel.
        file.push_back(static_cast<uint8_t>(0x80 | (run - 1)));
        file.insert(file.end(), stream[i].begin(), stream[i].end());
        i += run;
        continue;
      }
      // Pixel i is known to differ from the next one. The packet grows until a pixel equals its
      // follower, which is left to start a repeat packet of its own.
      size_t raw = 1;
      while (i + raw < stream.size() && raw < 128 && !(i + raw + 1 < stream.size() && stream[i + raw] == stream[i + raw + 1]))
        ++raw;
      // A raw packet has its top bit clear and again stores the count less one, so a single pixel
      // is 0x00 and then its bytes.
      file.push_back(static_cast<uint8_t>(raw - 1));
      for (size_t k = 0; k < raw; ++k) file.insert(file.end(), stream[i + k].begin(), stream[i + k].end());
      i += raw;
    }
  }
  // The footer is two zero offsets, meaning no further areas, and the signature. sizeof counts the
  // closing zero byte, which belongs to the format, so the footer is 8 + 18 = 26 bytes.
  if (s.footer) {
    Put32(file, 0);
    Put32(file, 0);
    const char kSignature[] = "TRUEVISION-XFILE.";
    file.insert(file.end(), kSignature, kSignature + sizeof kSignature);
  }
  return file;
}

// 4 x 2 with repeats inside rows and across the row boundary.
const Pixels kRuns = {kRed, kRed, kRed, kGreen, kGreen, kBlue, kBlue, kBlue};
// The lone black pixel at the end makes a raw packet after the repeat packets, so a file from the
// top uses both kinds.
const Pixels kRunsTranslucent = {0x80FF0000u, 0x80FF0000u, 0x80FF0000u, kGreen, kGreen, 0x200000FFu, 0x200000FFu, kBlack};

const std::vector<TgaCase>& TgaCases() {
  // Some pairs differ only in the header. The two 16-bit cases with kOneBitAlpha have identical
  // pixel bytes, and descriptor 0x01 or 0x00 decides whether the top bit is alpha. Where alpha is
  // declared but 0 in all pixels, the expected picture is opaque.
  static const std::vector<TgaCase> cases = {
      {"24-bit from the bottom left", 2, 24, 0x00, kColours, 3, kColours},
      {"32-bit from the top left", 2, 32, 0x28, kTranslucent, 3, kTranslucent},
      {"24-bit from the bottom right", 2, 24, 0x10, kColours, 3, kColours},
      {"32-bit from the top right", 2, 32, 0x38, kTranslucent, 3, kTranslucent},
      {"run-length 24-bit", 10, 24, 0x00, kRuns, 4, kRuns},
      {"run-length 32-bit from the top", 10, 32, 0x28, kRunsTranslucent, 4, kRunsTranslucent},
      {"16-bit with an alpha bit", 2, 16, 0x01, kOneBitAlpha, 3, kOneBitAlpha},
      {"16-bit without alpha bits", 2, 16, 0x00, kOneBitAlpha, 3, kColours},
      {"15-bit", 2, 15, 0x00, kColours, 3, kColours},
      {"16-bit counting an alpha bit it leaves 0", 2, 16, 0x01, {0x00FF0000u, 0x0000FF00u, 0, 0x00FFFFFFu, 0, 0}, 3,
       {kRed, kGreen, kBlack, kWhite, kBlack, kBlack}},
      {"32-bit whose fourth bytes are all 0", 2, 32, 0x00,
       {0x00FF0000u, 0x0000FF00u, 0x000000FFu, 0x00FFFFFFu, 0, 0x00FFFF00u}, 3, kColours},
      {"8-bit grey", 3, 8, 0x00, {0x00, 0x40, 0x80, 0xC0, 0xFF, 0x10}, 3,
       {0xFF000000u, 0xFF404040u, 0xFF808080u, 0xFFC0C0C0u, 0xFFFFFFFFu, 0xFF101010u}},
      {"run-length 8-bit grey", 11, 8, 0x20, {0x30, 0x30, 0x30, 0x90, 0x90, 0xEE, 0xEE, 0x01}, 4,
       {0xFF303030u, 0xFF303030u, 0xFF303030u, 0xFF909090u, 0xFF909090u, 0xFFEEEEEEu, 0xFFEEEEEEu, 0xFF010101u}},
      {"16-bit grey and alpha", 3, 16, 0x08, {0xFF00, 0x8040, 0x0080, 0x40C0, 0xFFFF, 0xC010}, 3,
       {0xFF000000u, 0x80404040u, 0x00808080u, 0x40C0C0C0u, 0xFFFFFFFFu, 0xC0101010u}},
      {"colour map of 24 bits", 1, 8, 0x00, kIndices, 3, kColours, kPalette, 24},
      {"run-length colour map of 32 bits", 9, 8, 0x20, {1, 1, 1, 3, 3, 0, 0, 2}, 4,
       {kRed, kRed, kRed, 0x8000FF00u, 0x8000FF00u, 0x00FFFFFFu, 0x00FFFFFFu, kBlack},
       {0x00FFFFFFu, kRed, kBlack, 0x8000FF00u}, 32},
      {"colour map of 16 bits", 1, 8, 0x00, kIndices, 3, kColours, kPalette, 16},
      {"colour map whose first entry is 2", 1, 8, 0x00, {3, 5, 7, 2, 4, 6}, 3, kColours, kPalette, 24, 2},
      {"16-bit indices into a colour map whose first entry is 300", 1, 16, 0x00, {301, 303, 305, 300, 302, 304}, 3,
       kColours, kPalette, 24, 300},
      {"run-length 16-bit indices", 9, 16, 0x20, {257, 257, 257, 259, 259, 256, 256, 258}, 4,
       {kRed, kRed, kRed, 0x8000FF00u, 0x8000FF00u, 0x00FFFFFFu, 0x00FFFFFFu, kBlack},
       {0x00FFFFFFu, kRed, kBlack, 0x8000FF00u}, 32, 256},
      {"image id and footer", 2, 24, 0x00, kColours, 3, kColours, {}, 0, 0, "made by hand", true},
  };
  return cases;
}

TEST(ForeignTga, EveryLayoutReadsAsItsAuthorMeantIt) {
  for (const TgaCase& c : TgaCases()) {
    SCOPED_TRACE(c.name);
    ExpectDecodes(Tga(c), c.expected, c.width);
  }
}

TEST(ForeignTga, IndexOutsideTheColourMapAndCutRunsFail) {
  TgaCase below = Named(TgaCases(), "colour map whose first entry is 2");
  below.values[0] = 1;  // below the first entry
  TgaCase past = Named(TgaCases(), "colour map of 24 bits");
  // The map has six entries from index 0 on, so 6 is the first index past its end.
  past.values[0] = 6;
  for (const TgaCase& c : {below, past}) {
    std::string error;
    Bytes file = Tga(c);
    EXPECT_FALSE(pimg::Decode(file.data(), file.size(), &error));
    EXPECT_EQ(error, "TGA colour index outside its colour map");
  }
  // This file has no footer, so its last byte belongs to a pixel. Rows go bottom up, which makes
  // the final packet a raw one with the green pixel of the top row, and the cut leaves that pixel
  // two bytes long.
  Bytes runs = Tga(Named(TgaCases(), "run-length 24-bit"));
  std::string error;
  EXPECT_FALSE(pimg::Decode(runs.data(), runs.size() - 1, &error));
  EXPECT_EQ(error, "TGA pixels cut short");
}

// ---------------------------------------------------------------- PCX

struct PcxCase {
  const char* name;
  uint8_t planes;       // 1: palette indices; 3: red, green and blue planes
  uint8_t encoding;     // 1: run length; 0: none
  uint16_t lineBytes;   // per plane and scan line, at least the width
  Pixels values;        // indices (1 plane) or colours (3 planes)
  uint32_t width;
  Pixels expected;
  bool linesApart = true;  // runs stop at each scan line (else they carry on across lines and planes)
  // The window's top left corner. Pcx derives the inclusive bottom right corner from it, and
  // moving it must not change the picture.
  uint16_t xmin = 0, ymin = 0;
};

// The 256-colour palette of the fixtures: kPalette at its start, the other
// entries grey with their index as level.
Bytes PcxPalette() {
  // The marker byte before the 768 bytes of colour, which makes the block at the end of the file
  // 769 bytes long.
  Bytes out = {0x0C};
  for (uint32_t i = 0; i < 256; ++i) {
    // Multiplying by 0x010101 copies the index into all three channels, so index 0xC5 shows as
    // grey C5C5C5 and a misread run byte would show as a wrong level.
    const uint32_t c = i < kPalette.size() ? kPalette[i] : i * 0x010101u;
    out.insert(out.end(), {static_cast<uint8_t>(c >> 16), static_cast<uint8_t>(c >> 8), static_cast<uint8_t>(c)});
  }
  return out;
}

// Run length as writers code it: equal bytes in runs of up to 63, and a
// byte with its top two bits set in a run of its own even when alone.
void PcxRuns(Bytes& out, const Bytes& stream) {
  for (size_t i = 0; i < stream.size();) {
    size_t run = 1;
    while (i + run < stream.size() && run < 63 && stream[i + run] == stream[i]) ++run;
    // A byte with both top bits set is read as a count, so such a value needs a count before it: a
    // single 0xC5 is written C1 C5, a pair C2 C5. Other lone bytes stand as they are. The limit of
    // 63 is what the low six bits hold.
    if (run > 1 || stream[i] >= 0xC0) out.push_back(static_cast<uint8_t>(0xC0 | run));
    out.push_back(stream[i]);
    i += run;
  }
}

Bytes Pcx(const PcxCase& s) {
  const uint32_t w = s.width, h = static_cast<uint32_t>(s.values.size()) / w;
  Bytes file = {0x0A, 5, s.encoding, 8};
  Put16(file, s.xmin);
  Put16(file, s.ymin);
  // The far corner is inclusive, so a window of width 4 from 100 ends at 103.
  Put16(file, s.xmin + w - 1);
  Put16(file, s.ymin + h - 1);
  Put16(file, 72);
  Put16(file, 72);
  // 16 bytes are written so far. With 48 bytes of palette and one reserved byte, the plane count
  // lands at offset 65, where the format expects it.
  file.resize(65, 0);  // the 16-colour palette and the reserved byte
  file.push_back(s.planes);
  Put16(file, s.lineBytes);
  Put16(file, 1);
  file.resize(128, 0);
  // Each scan line: its planes one after another, each padded to lineBytes
  // with a byte the picture does not use.
  std::vector<Bytes> lines;
  for (uint32_t y = 0; y < h; ++y) {
    Bytes line;
    for (uint32_t plane = 0; plane < s.planes; ++plane) {
      for (uint32_t x = 0; x < s.lineBytes; ++x) {
        // Columns past the width hold filler. A reader that takes lineBytes for the width, or does
        // not skip the rest of the line, shows it as pixels.
        const uint32_t v = x < w ? s.values[y * w + x] : 0xEE;
        // With three planes, plane 0 takes red (shift 16), plane 1 green (shift 8) and plane 2
        // blue (shift 0). A single plane stores the index itself.
        line.push_back(static_cast<uint8_t>(s.planes == 1 ? v : v >> (16 - 8 * plane)));
      }
    }
    lines.push_back(line);
  }
  if (s.encoding == 0) {
    for (const Bytes& line : lines) file.insert(file.end(), line.begin(), line.end());
  } else if (s.linesApart) {
    // Coding each line by itself ends its last run at the line's end. The other branch codes all
    // lines as one stream, so a run may cover the end of one line or plane and the start of the
    // next.
    for (const Bytes& line : lines) PcxRuns(file, line);
  } else {
    Bytes stream;
    for (const Bytes& line : lines) stream.insert(stream.end(), line.begin(), line.end());
    PcxRuns(file, stream);
  }
  // Only indexed pictures need the palette, and it has to be the very last thing in the file.
  if (s.planes == 1) {
    const Bytes palette = PcxPalette();
    file.insert(file.end(), palette.begin(), palette.end());
  }
  return file;
}

const std::vector<PcxCase>& PcxCases() {
  // In the case with runs across lines, the indices 1 1 1 3 and 3 3 3 3 are coded as C3 01 C5 03:
  // the second run starts in one line and ends in the next.
  static const std::vector<PcxCase> cases = {
      {"8-bit palette, odd width", 1, 1, 4, kIndices, 3, kColours},
      {"8-bit indices with the top bits set", 1, 1, 4, {0xC5, 0xC5, 0xFF, 1, 0xC0, 0xC0}, 3,
       {0xFFC5C5C5u, 0xFFC5C5C5u, 0xFFFFFFFFu, kRed, 0xFFC0C0C0u, 0xFFC0C0C0u}},
      {"8-bit, scan lines longer than the width", 1, 1, 8, kIndices, 3, kColours},
      {"8-bit without run length", 1, 0, 6, kIndices, 3, kColours},
      {"8-bit runs across lines, window not at 0", 1, 1, 4, {1, 1, 1, 3, 3, 3, 3, 3}, 4,
       {kRed, kRed, kRed, kGreen, kGreen, kGreen, kGreen, kGreen}, false, 100, 20},
      {"24-bit planes, odd width", 3, 1, 4, kColours, 3, kColours},
      {"24-bit runs across planes and lines", 3, 1, 4, kRuns, 4, kRuns, false},
      {"24-bit without run length, long lines", 3, 0, 6, kColours, 3, kColours},
  };
  return cases;
}

TEST(ForeignPcx, EveryLayoutReadsAsItsAuthorMeantIt) {
  for (const PcxCase& c : PcxCases()) {
    SCOPED_TRACE(c.name);
    const Bytes file = Pcx(c);
    EXPECT_EQ(pimg::DetectKind(file.data(), file.size()), pimg::FileKind::Pcx);
    ExpectDecodes(file, c.expected, c.width);
    // Every cut loses pixels or the palette: none gives a picture.
    for (size_t cut = 0; cut < file.size(); ++cut) {
      // Stricter than the cuts in ExpectDecodes, which allow the full picture to come back. Here
      // even a file that loses only padding of its last blue plane must be refused, and with a
      // reason.
      std::string error;
      EXPECT_FALSE(pimg::Decode(file.data(), cut, &error)) << "cut at " << cut;
      EXPECT_FALSE(error.empty()) << "cut at " << cut;
    }
  }
}

TEST(ForeignPcx, LayoutsItCannotReadAreRefusedWithAReason) {
  // Offset 0 does not name a header byte here but stands for the palette marker, whose place
  // depends on the size of the file.
  struct Patch {
    const char* what;
    size_t at;
    uint8_t value;
    const char* error;
  } patches[] = {
      {"4 bits per pixel", 3, 4, "PCX pixel layout unsupported"},
      {"four planes", 65, 4, "PCX pixel layout unsupported"},
      {"scan lines shorter than the width", 66, 2, "PCX scan line shorter than the picture"},
      {"xmax below xmin", 9, 0, "PCX window empty"},
      {"palette marker missing", 0, 0, "PCX palette missing"},
  };
  for (const Patch& patch : patches) {
    SCOPED_TRACE(patch.what);
    PcxCase c = Named(PcxCases(), "8-bit palette, odd width");
    // xmax becomes 0x102, stored as 02 01 at offsets 8 and 9. Setting byte 9 to 0 leaves 2, which
    // is below xmin.
    c.xmin = 0x100;  // so that an xmax with its high byte 0 lies below it
    Bytes file = Pcx(c);
    // The palette takes the last 769 bytes, so this is its marker. The 768 colour bytes stay
    // untouched.
    if (patch.at == 0) file[file.size() - 769] = 0;
    else file[patch.at] = patch.value;
    std::string error;
    EXPECT_FALSE(pimg::Decode(file.data(), file.size(), &error));
    EXPECT_EQ(error, patch.error);
  }
}

// ---------------------------------------------------------------- PNG

uint32_t Crc(const uint8_t* p, size_t n) {
  // CRC-32 as PNG asks for: start from all ones, take each byte lowest bit first, and invert at
  // the end.
  uint32_t c = 0xFFFFFFFFu;
  for (size_t i = 0; i < n; ++i) {
    c ^= p[i];
    // 0u - (c & 1) is all ones when the low bit is set and 0 otherwise, so the polynomial is mixed
    // in only for a bit that drops out.
    for (int k = 0; k < 8; ++k) c = (c >> 1) ^ (0xEDB88320u & (0u - (c & 1)));
  }
  return ~c;
}

// A zlib stream of stored (uncompressed) deflate blocks.
Bytes Stored(const Bytes& raw) {
  // The two bytes of a zlib header, which count neither in the blocks nor in the checksum at the
  // end.
  Bytes z = {0x78, 0x01};
  size_t at = 0;
  // The loop runs at least once, so empty input still gets one final block of length 0, without
  // which the stream would have no end.
  do {
    size_t n = std::min<size_t>(raw.size() - at, 65535);
    // 1 marks the last block, and the other bits say that it is stored. Stored data starts on a
    // byte boundary, so the block header can be written as one whole byte.
    z.push_back(at + n == raw.size() ? 1 : 0);
    Put16(z, static_cast<uint32_t>(n));
    // A stored block repeats its length with all bits flipped, and readers compare the two.
    Put16(z, static_cast<uint32_t>(~n & 0xFFFF));
    z.insert(z.end(), raw.begin() + static_cast<long>(at), raw.begin() + static_cast<long>(at + n));
    at += n;
  } while (at < raw.size());
  // Adler-32 over the uncompressed bytes. b has to use the a just updated: a single 0 byte gives a
  // = 1, b = 1, stored as 00 01 00 01.
  uint32_t a = 1, b = 0;
  for (uint8_t v : raw) a = (a + v) % 65521, b = (b + a) % 65521;
  Put32Be(z, b << 16 | a);
  return z;
}

void Chunk(Bytes& png, const char* type, const Bytes& data) {
  Put32Be(png, static_cast<uint32_t>(data.size()));
  // Taken after the length, because the checksum covers type and data but not the length, and the
  // length in turn counts the data only.
  size_t start = png.size();
  png.insert(png.end(), type, type + 4);
  png.insert(png.end(), data.begin(), data.end());
  // Crc finishes reading png before Put32Be appends to it, so the pointer into the vector is not
  // used after the vector may have moved.
  Put32Be(png, Crc(&png[start], png.size() - start));
}

struct PngCase {
  const char* name;
  uint8_t colour;  // 0 grey, 2 RGB, 3 palette, 4 grey and alpha, 6 RGBA
  uint8_t depth;
  Pixels values;  // samples packed as 0xAARRGGBB (grey in blue), or palette indices
  uint32_t width;
  Pixels expected;
  bool interlaced = false;
  Pixels palette = {};
  // The bytes of the tRNS chunk as they are. For a palette it is one alpha per entry, where
  // missing ones mean opaque. For RGB it is the clear colour as three 16-bit samples.
  Bytes transparency = {};
  bool colourChunks = false;  // gAMA, sRGB and iCCP before the pixels
};

Bytes Png(const PngCase& s) {
  uint32_t w = s.width, h = static_cast<uint32_t>(s.values.size()) / w;
  Bytes png = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  Bytes header;
  Put32Be(header, w);
  Put32Be(header, h);
  // Depth and colour type, then compression and filter method, both 0, and the interlace flag.
  // Together with the two sizes the header has 13 bytes.
  header.insert(header.end(), {s.depth, s.colour, 0, 0, static_cast<uint8_t>(s.interlaced ? 1 : 0)});
  Chunk(png, "IHDR", header);
  // The one case that sets this still expects kColours unchanged, so the reader must not convert
  // colours by these chunks.
  if (s.colourChunks) {
    Bytes gamma;
    Put32Be(gamma, 45455);
    Chunk(png, "gAMA", gamma);
    Chunk(png, "sRGB", {0});
    Bytes profile = {'p', 'r', 'o', 'f', 0, 0};
    // 64 filler bytes in a valid zlib stream, not a real profile. A reader that tried to apply it
    // would find nothing usable.
    Bytes body = Stored(Bytes(64, 0x5A));
    profile.insert(profile.end(), body.begin(), body.end());
    Chunk(png, "iCCP", profile);
  }
  if (!s.palette.empty()) {
    Bytes plte;
    for (uint32_t c : s.palette)
      plte.insert(plte.end(), {static_cast<uint8_t>(c >> 16), static_cast<uint8_t>(c >> 8), static_cast<uint8_t>(c)});
    Chunk(png, "PLTE", plte);
  }
  // The format wants tRNS after the palette it refers to and before the pixels, so this order of
  // chunks has to stay.
  if (!s.transparency.empty()) Chunk(png, "tRNS", s.transparency);
  // Samples of one pixel, most significant first; 16-bit samples repeat the byte.
  auto samples = [&](uint32_t v) {
    // Grey cases keep their level in the blue byte, which is why colour types 0 and 4 return b.
    // The default branch passes a palette index through whole.
    uint32_t a = v >> 24, r = (v >> 16) & 255, g = (v >> 8) & 255, b = v & 255;
    switch (s.colour) {
      case 0: return Pixels{b};
      case 2: return Pixels{r, g, b};
      case 4: return Pixels{b, a};
      case 6: return Pixels{r, g, b, a};
      default: return Pixels{v};
    }
  };
  struct Pass {
    uint32_t x, y, dx, dy;
  };
  // The seven Adam7 passes, each with its first column and row and its steps. A picture without
  // interlacing is treated as one pass over all pixels, so the same loop writes both.
  const std::vector<Pass> passes = s.interlaced ? std::vector<Pass>{{0, 0, 8, 8}, {4, 0, 8, 8}, {0, 4, 4, 8}, {2, 0, 4, 4},
                                                                     {0, 2, 2, 4}, {1, 0, 2, 2}, {0, 1, 1, 2}}
                                                : std::vector<Pass>{{0, 0, 1, 1}};
  Bytes raw;
  for (const Pass& p : passes) {
    // A 3 x 2 picture skips the passes that start at column 4, row 4 and row 2. Without the test
    // on x, rows holding a filter byte and no pixels would be written, and the reader would lose
    // its place.
    if (p.x >= w || p.y >= h) continue;  // an empty pass has no rows
    for (uint32_t y = p.y; y < h; y += p.dy) {
      raw.push_back(0);  // filter: none
      uint32_t acc = 0, filled = 0;
      for (uint32_t x = p.x; x < w; x += p.dx)
        for (uint32_t sample : samples(s.values[y * w + x])) {
          // A 16-bit sample holds its byte twice, 0x40 becoming 0x4040, so cutting it to 8 bits
          // gives the byte back exactly.
          if (s.depth == 16) raw.insert(raw.end(), {static_cast<uint8_t>(sample), static_cast<uint8_t>(sample)});
          else if (s.depth == 8) raw.push_back(static_cast<uint8_t>(sample));
          else {
            acc = acc << s.depth | sample;
            filled += s.depth;
            if (filled == 8) raw.push_back(static_cast<uint8_t>(acc)), acc = filled = 0;
          }
        }
      // Each row starts on a byte boundary: three 4-bit indices fill one byte and the top half of
      // a second.
      if (filled) raw.push_back(static_cast<uint8_t>(acc << (8 - filled)));
    }
  }
  // All passes share one zlib stream in a single IDAT chunk.
  Chunk(png, "IDAT", Stored(raw));
  Chunk(png, "IEND", {});
  return png;
}

// 8 x 4 of distinct colours and alphas: every pass of the interlacing has pixels.
Pixels EightByFour() {
  Pixels p;
  // Red is i * 8 and so differs for each pixel, which shows any pixel put in a wrong place by the
  // passes. The last one, i = 31, has alpha 131, red 248, green 7 and blue 123.
  for (uint32_t i = 0; i < 32; ++i) p.push_back((0xFF - i * 4) << 24 | (i * 8) << 16 | (255 - i * 8) << 8 | (i * 37 % 256));
  return p;
}

const std::vector<PngCase>& PngCases() {
  // The transparency bytes follow palette order, not pixel order: {0x00, 0x80} makes white (index
  // 0) clear and red (index 1) half clear. In the RGB case six zero bytes name black as the clear
  // colour, and black reads back as 0.
  static const std::vector<PngCase> cases = {
      {"8-bit palette with partial alpha", 3, 8, kIndices, 3,
       {0x80FF0000u, kGreen, kBlue, 0x00FFFFFFu, kBlack, kYellow}, false, kPalette, {0x00, 0x80}},
      {"4-bit palette with partial alpha", 3, 4, kIndices, 3,
       {0x80FF0000u, kGreen, kBlue, 0x00FFFFFFu, 0x40000000u, kYellow}, false, kPalette, {0x00, 0x80, 0x40}},
      {"8-bit grey", 0, 8, {0x00, 0x40, 0x80, 0xC0, 0xFF, 0x10}, 3,
       {0xFF000000u, 0xFF404040u, 0xFF808080u, 0xFFC0C0C0u, 0xFFFFFFFFu, 0xFF101010u}},
      {"grey and alpha", 4, 8, {0xFF000000u, 0x80000040u, 0x00000080u, 0x400000C0u, 0xFF0000FFu, 0xC0000010u}, 3,
       {0xFF000000u, 0x80404040u, 0x00808080u, 0x40C0C0C0u, 0xFFFFFFFFu, 0xC0101010u}},
      {"16-bit grey", 0, 16, {0x00, 0x40, 0x80, 0xC0, 0xFF, 0x10}, 3,
       {0xFF000000u, 0xFF404040u, 0xFF808080u, 0xFFC0C0C0u, 0xFFFFFFFFu, 0xFF101010u}},
      {"16-bit RGB", 2, 16, kColours, 3, kColours},
      {"16-bit RGBA", 6, 16, kTranslucent, 3, kTranslucent},
      {"RGB with a transparent colour", 2, 8, kColours, 3,
       {kRed, kGreen, kBlue, kWhite, 0x00000000u, kYellow}, false, {}, {0, 0, 0, 0, 0, 0}},
      {"interlaced RGBA", 6, 8, EightByFour(), 8, EightByFour(), true},
      {"interlaced 16-bit RGB", 2, 16, kColours, 3, kColours, true},
      {"gamma, sRGB and a colour profile", 2, 8, kColours, 3, kColours, false, {}, {}, true},
  };
  return cases;
}

TEST(ForeignPng, EveryLayoutReadsAsItsAuthorMeantIt) {
  for (const PngCase& c : PngCases()) {
    SCOPED_TRACE(c.name);
    ExpectDecodes(Png(c), c.expected, c.width);
  }
}

// ---------------------------------------------------------------- DDS

struct DdsCase {
  const char* name;
  uint32_t width, height;
  // When not 0 it takes the place of pfFlags in the header, and Dds writes only the four-character
  // flag.
  uint32_t fourCc;  // 0: masks
  uint32_t pfFlags, bits;
  uint32_t masks[4];  // red, green, blue, alpha
  Bytes payload;
  Pixels expected;
  uint32_t mipCount = 0;
  // False leaves the count in the header but not the flag that says it is valid, as some writers
  // do.
  bool countFlagged = true;
  uint32_t dxgi = 0;  // with fourCc "DX10"
  uint32_t arraySize = 1;
};

// Four characters as a little-endian number: 0x31545844 is stored as 44 58 54 31, which reads
// DXT1.
constexpr uint32_t kFourCcDxt1 = 0x31545844, kFourCcDxt3 = 0x33545844, kFourCcDxt5 = 0x35545844,
                   kFourCcDx10 = 0x30315844;
constexpr uint32_t kPfAlphaPixels = 0x1, kPfAlpha = 0x2, kPfFourCc = 0x4, kPfRgb = 0x40, kPfLuminance = 0x20000;

Bytes Dds(const DdsCase& s) {
  Bytes file = {'D', 'D', 'S', ' '};
  Put32(file, 124);
  // The flags say which fields are valid. 0x20000 stands for the mip count and is set only when
  // there is a count and the case wants it flagged.
  Put32(file, 0x1007 | (s.countFlagged && s.mipCount ? 0x20000 : 0));
  // Height comes before width in this header, the reverse of the other formats here.
  Put32(file, s.height);
  Put32(file, s.width);
  Put32(file, 0);
  Put32(file, 0);
  Put32(file, s.mipCount);
  // Skips the reserved words, so that the pixel format starts at offset 72 of the header, which
  // itself starts after the 4-byte mark.
  file.resize(4 + 72, 0);
  Put32(file, 32);
  Put32(file, s.fourCc ? kPfFourCc : s.pfFlags);
  Put32(file, s.fourCc);
  Put32(file, s.bits);
  for (uint32_t m : s.masks) Put32(file, m);
  Put32(file, 0x1000 | (s.mipCount > 1 ? 0x400008 : 0));
  file.resize(4 + 124, 0);
  // The extended header has five words and sits between the 128 bytes written so far and the
  // pixels. The format number in it tells the layout, as the pixel format only says DX10.
  if (s.fourCc == kFourCcDx10) {
    Put32(file, s.dxgi);
    Put32(file, 3);  // two dimensions
    Put32(file, 0);
    Put32(file, s.arraySize);
    Put32(file, 0);
  }
  file.insert(file.end(), s.payload.begin(), s.payload.end());
  return file;
}

// A DXT colour block: two 5-6-5 colours and sixteen 2-bit indices, row by row.
Bytes ColourBlock(uint16_t c0, uint16_t c1, const std::vector<uint32_t>& indices) {
  Bytes b;
  Put16(b, c0);
  Put16(b, c1);
  uint32_t bits = 0;
  // Pixel 0 takes the lowest two bits, so a row 0 1 2 3 becomes the byte 0xE4. There must be 16
  // indices of at most 3, as a larger one would spill into its neighbour.
  for (size_t i = 0; i < 16; ++i) bits |= indices[i] << (2 * i);
  Put32(b, bits);
  return b;
}
Bytes Join(std::initializer_list<Bytes> parts) {
  Bytes out;
  for (const Bytes& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

// Block of blue (0x001F) and red (0xF800), indices 0 1 2 3 in every row.
const std::vector<uint32_t> kRowIndices = {0, 1, 2, 3, 0, 1, 2, 3, 0, 1, 2, 3, 0, 1, 2, 3};
Pixels Rows4(const Pixels& row) {
  Pixels out;
  for (int r = 0; r < 4; ++r) out.insert(out.end(), row.begin(), row.end());
  return out;
}
// Three colours and clear black when colour 0 is not above colour 1.
const Pixels kThreeColours = Rows4({kBlue, kRed, 0xFF7F007Fu, 0x00000000u});
// Four colours otherwise: two thirds of the way each.
const Pixels kFourColours = Rows4({kRed, kBlue, 0xFFAA0055u, 0xFF5500AAu});
// DXT3: the alpha of pixel i is nibble i (0, 1, ... 15 scaled by 17).
Bytes ExplicitAlpha() {
  Bytes b;
  // Two pixels to a byte, the first in the low half: pixels 0 and 1 give 0x10, pixels 2 and 3 give
  // 0x32.
  for (uint32_t i = 0; i < 16; i += 2) b.push_back(static_cast<uint8_t>(i | (i + 1) << 4));
  return b;
}
Pixels WithAlphaSteps(Pixels p) {
  // Widens four bits to eight: 15 * 17 is 255 and 1 * 17 is 0x11. This has to match the nibbles of
  // ExplicitAlpha.
  for (uint32_t i = 0; i < 16; ++i) p[i] = (p[i] & 0xFFFFFF) | (i * 17) << 24;
  return p;
}
// DXT5: alpha 255 and 0 with six steps between; pixel i takes code i % 8.
Bytes InterpolatedAlpha() {
  // The first alpha being above the second selects the mode with six steps between them. The other
  // order would mean four steps plus fixed 0 and 255.
  Bytes b = {255, 0};
  uint64_t bits = 0;
  // Sixteen codes of three bits make 48 bits, pixel 0 lowest, written below as six bytes from the
  // low end.
  for (uint64_t i = 0; i < 16; ++i) bits |= (i % 8) << (3 * i);
  for (int i = 0; i < 6; ++i) b.push_back(static_cast<uint8_t>(bits >> (8 * i)));
  return b;
}
Pixels WithAlphaCodes(Pixels p) {
  // What the codes of InterpolatedAlpha mean: 0 and 1 are the two ends, and 2 to 7 step down by
  // sevenths, rounded down. Code 2 is 6 * 255 / 7 = 218.
  const uint32_t alpha[8] = {255, 0, 218, 182, 145, 109, 72, 36};
  for (uint32_t i = 0; i < 16; ++i) p[i] = (p[i] & 0xFFFFFF) | alpha[i % 8] << 24;
  return p;
}

Bytes Packed(const Pixels& values, uint32_t bytes, const uint32_t masks[4]) {
  Bytes out;
  for (uint32_t v : values) {
    uint32_t p = Pack(v, masks);
    // Writes the low bytes of the packed pixel, so bytes has to be large enough for the highest
    // mask: 2 for 5-6-5, 4 for 32-bit layouts.
    for (uint32_t k = 0; k < bytes; ++k) out.push_back(static_cast<uint8_t>(p >> (8 * k)));
  }
  return out;
}

const std::vector<DdsCase>& DdsCases() {
  // These masks only drive Packed, and the header masks are given again in each case. They may
  // differ: kGrey takes the level from the blue channel, while the L8 header names the first mask.
  static const uint32_t kArgb[4] = {0xFF0000, 0xFF00, 0xFF, 0xFF000000u}, kXrgb[4] = {0xFF0000, 0xFF00, 0xFF, 0},
                        k565[4] = {0xF800, 0x7E0, 0x1F, 0}, k1555[4] = {0x7C00, 0x3E0, 0x1F, 0x8000},
                        kAbgr[4] = {0xFF, 0xFF00, 0xFF0000, 0xFF000000u}, kGrey[4] = {0, 0, 0xFF, 0},
                        kAlpha[4] = {0, 0, 0, 0xFF};
  // 6 x 5 of DXT1: four blocks, the right and bottom ones partly outside.
  static const Pixels kPartial = [] {
    // Four blocks cover 8 x 8, but only columns 4 and 5 of the right ones and row 4 of the lower
    // ones are inside. Each block has one colour, so a pixel taken from the wrong block shows.
    Pixels p(30);
    for (uint32_t y = 0; y < 5; ++y)
      for (uint32_t x = 0; x < 6; ++x) p[y * 6 + x] = x < 4 ? (y < 4 ? kRed : kGreen) : (y < 4 ? kBlue : kWhite);
    return p;
  }();
  // X8R8G8B8 is packed from kTranslucent with no alpha mask, so its fourth bytes are 0 and the
  // picture must still come out opaque. The extended cases repeat payloads of the older layouts
  // and must give the same pixels.
  static const std::vector<DdsCase> cases = {
      {"DXT1 with clear black", 4, 4, kFourCcDxt1, 0, 0, {}, ColourBlock(0x001F, 0xF800, kRowIndices), kThreeColours},
      {"DXT1 of four colours", 4, 4, kFourCcDxt1, 0, 0, {}, ColourBlock(0xF800, 0x001F, kRowIndices), kFourColours},
      {"DXT3", 4, 4, kFourCcDxt3, 0, 0, {}, Join({ExplicitAlpha(), ColourBlock(0xF800, 0x001F, kRowIndices)}),
       WithAlphaSteps(kFourColours)},
      {"DXT5", 4, 4, kFourCcDxt5, 0, 0, {}, Join({InterpolatedAlpha(), ColourBlock(0xF800, 0x001F, kRowIndices)}),
       WithAlphaCodes(kFourColours)},
      {"DXT1 of 6 x 5", 6, 5, kFourCcDxt1, 0, 0, {},
       Join({ColourBlock(0xF800, 0xF800, Pixels(16, 0)), ColourBlock(0x001F, 0x001F, Pixels(16, 0)),
             ColourBlock(0x07E0, 0x07E0, Pixels(16, 0)), ColourBlock(0xFFFF, 0xFFFF, Pixels(16, 0))}),
       kPartial},
      {"A8R8G8B8", 3, 2, 0, kPfRgb | kPfAlphaPixels, 32, {0xFF0000, 0xFF00, 0xFF, 0xFF000000u},
       Packed(kTranslucent, 4, kArgb), kTranslucent},
      {"X8R8G8B8", 3, 2, 0, kPfRgb, 32, {0xFF0000, 0xFF00, 0xFF, 0}, Packed(kTranslucent, 4, kXrgb), kColours},
      {"A8B8G8R8", 3, 2, 0, kPfRgb | kPfAlphaPixels, 32, {0xFF, 0xFF00, 0xFF0000, 0xFF000000u},
       Packed(kTranslucent, 4, kAbgr), kTranslucent},
      {"R5G6B5", 3, 2, 0, kPfRgb, 16, {0xF800, 0x7E0, 0x1F, 0}, Packed(kColours, 2, k565), kColours},
      {"A1R5G5B5", 3, 2, 0, kPfRgb | kPfAlphaPixels, 16, {0x7C00, 0x3E0, 0x1F, 0x8000}, Packed(kOneBitAlpha, 2, k1555),
       kOneBitAlpha},
      {"L8", 3, 2, 0, kPfLuminance, 8, {0xFF, 0, 0, 0}, Packed({0, 0x40, 0x80, 0xC0, 0xFF, 0x10}, 1, kGrey),
       {0xFF000000u, 0xFF404040u, 0xFF808080u, 0xFFC0C0C0u, 0xFFFFFFFFu, 0xFF101010u}},
      {"A8", 3, 2, 0, kPfAlpha, 8, {0, 0, 0, 0xFF}, Packed(kTranslucent, 1, kAlpha),
       {0xFF000000u, 0x80000000u, 0, 0x40000000u, 0xFF000000u, 0xC0000000u}},
      {"extended BC1", 4, 4, kFourCcDx10, 0, 0, {}, ColourBlock(0x001F, 0xF800, kRowIndices), kThreeColours, 0, true,
       71},
      {"extended BC2", 4, 4, kFourCcDx10, 0, 0, {}, Join({ExplicitAlpha(), ColourBlock(0xF800, 0x001F, kRowIndices)}),
       WithAlphaSteps(kFourColours), 0, true, 74},
      {"extended BC3", 4, 4, kFourCcDx10, 0, 0, {},
       Join({InterpolatedAlpha(), ColourBlock(0xF800, 0x001F, kRowIndices)}), WithAlphaCodes(kFourColours), 0, true,
       77},
      {"extended R8G8B8A8", 3, 2, kFourCcDx10, 0, 0, {}, Packed(kTranslucent, 4, kAbgr), kTranslucent, 0, true, 28},
  };
  return cases;
}

TEST(ForeignDds, EveryFormatReadsAsItsAuthorMeantIt) {
  for (const DdsCase& c : DdsCases()) {
    SCOPED_TRACE(c.name);
    ExpectDecodes(Dds(c), c.expected, c.width);
  }
}

// 8 x 8 A8R8G8B8 with mip levels as writers leave their counts; each level
// filled with its own colour.
const uint32_t kLevelColours[] = {kRed, kGreen, kBlue, kWhite};
// Count, flag and actual data vary apart from each other. A flagged count has to be backed by data
// or the file is refused, while an unflagged one that the data cannot fill falls back to the first
// level.
struct MipCase {
  const char* name;
  uint32_t count;
  bool flagged;
  uint32_t levelsInFile;
  uint32_t expectedLevels;  // 0: refused
};
// An 8 x 8 picture has four levels (8, 4, 2 and 1 wide), which is why a count of 5 is refused
// while 3 is a valid shorter chain.
const MipCase kMipCases[] = {
    {"count flagged", 4, true, 4, 4},
    {"count without its flag", 4, false, 4, 4},
    {"chain that ends at 2 x 2", 3, true, 3, 3},
    {"count without its flag and too few levels in the file", 4, false, 2, 1},
    {"flagged count with too few levels in the file", 4, true, 2, 0},
    {"more levels than the size has", 5, true, 5, 0},
};
Bytes MipDds(const MipCase& c) {
  Bytes levels;
  // Level l has 64 >> (2 * l) pixels: 64, 16, 4, 1. For a fifth level this is 0, so nothing is
  // written and kLevelColours is not read past its four entries.
  for (uint32_t l = 0; l < c.levelsInFile; ++l)
    for (uint32_t i = 0; i < (64u >> (2 * l)); ++i) Put32(levels, kLevelColours[l]);
  // The expected pixels stay empty because these files are checked level by level and do not go
  // through ExpectDecodes.
  return Dds({"chain", 8, 8, 0, kPfRgb | kPfAlphaPixels, 32, {0xFF0000, 0xFF00, 0xFF, 0xFF000000u}, levels, {},
              c.count, c.flagged});
}

TEST(ForeignDds, MipCountsAsWritersLeaveThem) {
  for (const MipCase& c : kMipCases) {
    SCOPED_TRACE(c.name);
    Bytes file = MipDds(c);
    std::optional<pimg::DdsFile> dds = pimg::ReadDds(file.data(), file.size());
    if (c.expectedLevels == 0) {
      EXPECT_FALSE(dds);
      continue;
    }
    ASSERT_TRUE(dds);
    ASSERT_EQ(dds->levels, c.expectedLevels);
    for (uint32_t l = 0; l < dds->levels; ++l) {
      Pixels argb;
      uint32_t side = 8 >> l;
      // The stride is side * 4, as this layout has four bytes per pixel and its rows are not
      // padded.
      ASSERT_TRUE(pimg::ToArgb(dds->format, side, side, dds->Surface(0, l).data(), dds->Surface(0, l).size(),
                               static_cast<int32_t>(side * 4), argb));
      EXPECT_EQ(argb, Pixels(side * side, kLevelColours[l])) << "level " << l;
    }
  }
}

TEST(ForeignDds, ExtendedHeadersItCannotReadAreRefusedWithAReason) {
  struct Case {
    const char* name;
    uint32_t dxgi, arraySize;
    const char* error;
  } cases[] = {
      {"BC7", 98, 1, "unsupported extended DDS format"},
      {"array of two", 71, 2, "texture arrays are not supported"},
  };
  for (const Case& c : cases) {
    DdsCase layout = Named(DdsCases(), "extended BC1");
    layout.dxgi = c.dxgi;
    layout.arraySize = c.arraySize;
    // Doubling the payload gives the array of two its second picture and BC7 its larger blocks, so
    // the refusal comes from the header and not from missing data.
    layout.payload = Join({layout.payload, layout.payload});
    Bytes file = Dds(layout);
    std::string error;
    EXPECT_FALSE(pimg::Decode(file.data(), file.size(), &error)) << c.name;
    EXPECT_EQ(error, c.error) << c.name;
  }
}

// ---------------------------------------------------------------- JPEG

// 16 x 8: two flat 8 x 8 blocks, so that quality 100 keeps each colour within
// a step or two and a turned picture would show in its size.
constexpr uint32_t kJpegLeft = 0xFFC83214u, kJpegRight = 0xFF1E64DCu;
std::vector<uint8_t> JpegSamples(bool grey) {
  std::vector<uint8_t> out;
  for (uint32_t y = 0; y < 8; ++y)
    for (uint32_t x = 0; x < 16; ++x) {
      uint32_t c = x < 8 ? kJpegLeft : kJpegRight;
      // Grey uses the low byte of the colour as its level: 0x14 on the left and 0xDC on the right.
      // JpegExpected reads the same byte and has to stay in step with this.
      if (grey) out.push_back(static_cast<uint8_t>(c));
      else out.insert(out.end(), {static_cast<uint8_t>(c >> 16), static_cast<uint8_t>(c >> 8), static_cast<uint8_t>(c)});
    }
  return out;
}
Pixels JpegExpected(bool grey) {
  Pixels p;
  for (uint32_t y = 0; y < 8; ++y)
    for (uint32_t x = 0; x < 16; ++x) {
      uint32_t c = x < 8 ? kJpegLeft : kJpegRight;
      p.push_back(grey ? 0xFF000000u | (c & 255) * 0x010101u : c);
    }
  return p;
}

// An EXIF block saying the camera was turned (orientation 6: the picture is
// to be shown turned a quarter to the right), placed after the start marker.
Bytes WithExifOrientation(Bytes jpeg) {
  // A TIFF header in little-endian order whose directory starts at offset 8 and has a single
  // entry.
  Bytes tiff = {'I', 'I', 42, 0, 8, 0, 0, 0, 1, 0};
  // The entry: the orientation tag, type 3 (16-bit number), one value, and the value 6. The zero
  // after it says that no other directory follows.
  Put16(tiff, 0x0112);
  Put16(tiff, 3);
  Put32(tiff, 1);
  Put32(tiff, 6);
  Put32(tiff, 0);
  Bytes app1 = {0xFF, 0xE1};
  // The length counts its own two bytes, the six of the Exif mark and the block: 2 + 6 + 26 = 34.
  // It is stored high byte first, unlike the numbers inside the block.
  uint32_t length = static_cast<uint32_t>(2 + 6 + tiff.size());
  app1.insert(app1.end(), {static_cast<uint8_t>(length >> 8), static_cast<uint8_t>(length), 'E', 'x', 'i', 'f', 0, 0});
  app1.insert(app1.end(), tiff.begin(), tiff.end());
  // Position 2 is just behind the two-byte start marker, which has to stay first.
  jpeg.insert(jpeg.begin() + 2, app1.begin(), app1.end());
  return jpeg;
}

bool HasMarker(const Bytes& b, uint8_t first, uint8_t last) {
  // Scans all bytes without parsing segments. Inside coded picture data a plain FF is followed by
  // 00, so FF D0 to FF D7 there are restart markers.
  for (size_t i = 0; i + 1 < b.size(); ++i)
    if (b[i] == 0xFF && b[i + 1] >= first && b[i + 1] <= last) return true;
  return false;
}

struct JpegCase {
  const char* name;
  Bytes file;
  bool grey;
};
// Encodes all files anew on each call and returns them by value, so the caller has to hold the
// vector for as long as it uses references from Named.
std::vector<JpegCase> JpegCases() {
  return {
      {"baseline", WriteJpeg(16, 8, JpegSamples(false), JCS_RGB), false},
      {"progressive", WriteJpeg(16, 8, JpegSamples(false), JCS_RGB, 1, true), false},
      {"progressive grey", WriteJpeg(16, 8, JpegSamples(true), JCS_GRAYSCALE, 1, true), true},
      {"restart markers", WriteJpeg(16, 8, JpegSamples(false), JCS_RGB, 1, false, 1), false},
      // A texture is shown as its pixels are stored: the camera's turn is not applied.
      {"EXIF orientation", WithExifOrientation(WriteJpeg(16, 8, JpegSamples(false), JCS_RGB)), false},
  };
}

void ExpectNear(const Pixels& got, const Pixels& want) {
  ASSERT_EQ(got.size(), want.size());
  for (size_t i = 0; i < want.size(); ++i)
    for (int shift = 0; shift < 32; shift += 8)
      ASSERT_NEAR(static_cast<int>((got[i] >> shift) & 255), static_cast<int>((want[i] >> shift) & 255), 3)
          << "pixel " << i % 16 << ", " << i / 16;
}

TEST(ForeignJpeg, EveryLayoutReadsAsItsAuthorMeantIt) {
  std::vector<JpegCase> cases = JpegCases();
  // The fixtures hold what they are named after.
  ASSERT_TRUE(HasMarker(Named(cases, "progressive").file, 0xC2, 0xC2));
  // Restart markers are numbered 0 to 7, hence the range. The baseline file must show none, which
  // proves that the check can tell the files apart.
  ASSERT_TRUE(HasMarker(Named(cases, "restart markers").file, 0xD0, 0xD7));
  ASSERT_FALSE(HasMarker(Named(cases, "baseline").file, 0xD0, 0xD7));
  for (const JpegCase& c : cases) {
    SCOPED_TRACE(c.name);
    std::string error;
    std::optional<pimg::Picture> p = pimg::Decode(c.file.data(), c.file.size(), &error);
    ASSERT_TRUE(p) << error;
    // The size is exact even though the colours are not. If the turn in the EXIF block were
    // applied, the picture would come out 8 x 16.
    ASSERT_EQ(p->width, 16u);
    ASSERT_EQ(p->height, 8u);
    ExpectNear(p->pixels, JpegExpected(c.grey));
  }
}

// ---------------------------------------------------------------- through the image library

// What the image library shows for a file: the colour key (opaque black here)
// clears matching pixels unless the name ends in .dds, .png or .tga.
Pixels Keyed(Pixels p, const std::string& name) {
  // The name needs at least four characters, since a shorter one would wrap the start position
  // round and make substr throw.
  std::string tail = name.substr(name.size() - 4);
  for (char& c : tail) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  if (tail == ".dds" || tail == ".png" || tail == ".tga") return p;
  // Only fully opaque black matches the key, and the pixel becomes 0 in alpha as well. Black with
  // partial alpha stays as it is.
  for (uint32_t& v : p)
    if (v == kBlack) v = 0;
  return p;
}

// The image library and the bitmap library side by side on one device.
class ForeignFileTest : public ImageTest {
 protected:
  // The base fixture goes first, as its device and core data are used here. The surfaces have to
  // be in core_ before PassCoreData hands it to the bitmap library.
  void SetUp() override {
    ImageTest::SetUp();
    core_->BackBuffer = device_->GetBackBuffer();
    core_->DepthSurface = device_->GetDepthStencilSurface();
    engine::bitmap::Constructor();
    engine::bitmap::SetErrorHandler(engine::core::ErrorState());
    engine::bitmap::PassCoreData(core_);
  }
  // The reverse of SetUp: the bitmap library ends while core_ still has its surfaces, and the base
  // fixture goes last.
  void TearDown() override {
    engine::bitmap::Destructor();
    core_->BackBuffer = core_->DepthSurface = nullptr;
    ImageTest::TearDown();
  }
  // Loads the file under `name` into a bitmap (colours only: bitmaps have
  // no alpha and no colour key), as a single-level picture and mip-mapped,
  // and compares the pixels with what its author meant (the texels of a
  // mip-mapped DDS, which keeps the file's own format, are not compared).
  void ExpectLoads(const std::string& name, const Bytes& file, const Pixels& want, uint32_t width, bool mipmapped) {
    // The libraries load by name, so the bytes have to be on disk first. Any earlier file of the
    // same name is replaced.
    ASSERT_TRUE(platform::fs::ReplaceWriteBytes(name, file));
    {
      SCOPED_TRACE("bitmap");
      // Clears what an earlier load may have left, so that Code() below speaks for this load
      // alone.
      ClearCode();
      engine::bitmap::LoadBitmap(name.c_str(), 1);
      ASSERT_EQ(Code(), 0);
      ASSERT_EQ(engine::bitmap::BitmapWidth(1), static_cast<int32_t>(width));
      // Read straight after the load, while the current surface is the one of bitmap 1. The top
      // byte is then masked off on both sides, because bitmaps carry no alpha to compare.
      Pixels colours = device_->ReadPixels(core_->CurrentSurface), wanted = want;
      for (uint32_t& p : colours) p &= 0xFFFFFF;
      for (uint32_t& p : wanted) p &= 0xFFFFFF;
      ExpectPixels(colours, wanted, width);
      // Frees number 1, which the next fixture uses again.
      engine::bitmap::DeleteBitmap(1);
    }
    // Only the texture path applies the colour key, so the bitmap check above uses the pixels
    // unkeyed.
    Pixels shown = Keyed(want, name);
    // Mode 1 loads a single level and mode 0 a mip-mapped texture. Both go into image number 1,
    // one after the other.
    for (int32_t mode : {1, 0}) {
      SCOPED_TRACE("texture mode " + std::to_string(mode));
      ClearCode();
      LoadImageEx(name.c_str(), 1, mode);
      ASSERT_EQ(Code(), 0);
      ASSERT_EQ(engine::image::GetImageWidth(1), static_cast<int32_t>(width));
      platform::Texture* t = engine::image::GetImageTexture(1);
      ASSERT_NE(t, nullptr);
      ASSERT_EQ(t->LevelDesc(0).width, width);
      if (mode == 0 && !mipmapped) continue;  // the file's own format, checked level by level elsewhere
      // A picture with any alpha keeps it; an opaque one may take a format
      // without alpha, whose texels read back opaque.
      platform::Format format = t->LevelDesc(0).format;
      // Judged after the colour key: a picture with opaque black counts as having alpha when its
      // name is subject to the key.
      bool opaque = std::all_of(shown.begin(), shown.end(), [](uint32_t p) { return p >> 24 == 0xFF; });
      if (format == platform::Format::X8R8G8B8) {
        ASSERT_TRUE(opaque) << "a picture with alpha in a format without it";
        Pixels texels = Level0(1);
        // The top byte means nothing in this format, so it is set to opaque before the comparison
        // with shown, which is known to be opaque here.
        for (uint32_t& p : texels) p |= 0xFF000000u;
        ExpectPixels(texels, shown, width);
      } else {
        ASSERT_EQ(format, platform::Format::A8R8G8B8);
        ExpectPixels(Level0(1), shown, width);
      }
    }
  }
};

TEST_F(ForeignFileTest, EveryFixtureLoadsAsATexture) {
  for (const BmpCase& c : BmpCases()) {
    SCOPED_TRACE(c.name);
    ExpectLoads("picture.bmp", Bmp(c), c.expected, c.width, true);
  }
  for (const TgaCase& c : TgaCases()) {
    SCOPED_TRACE(c.name);
    ExpectLoads("picture.tga", Tga(c), c.expected, c.width, true);
  }
  for (const PngCase& c : PngCases()) {
    SCOPED_TRACE(c.name);
    ExpectLoads("picture.png", Png(c), c.expected, c.width, true);
  }
  for (const DdsCase& c : DdsCases()) {
    SCOPED_TRACE(c.name);
    // False because a mip-mapped DDS keeps its own format, which may be block-compressed and
    // cannot be compared with ARGB pixels.
    ExpectLoads("picture.dds", Dds(c), c.expected, c.width, false);
  }
  for (const PcxCase& c : PcxCases()) {
    SCOPED_TRACE(c.name);
    ExpectLoads("picture.pcx", Pcx(c), c.expected, c.width, true);
  }
}

TEST_F(ForeignFileTest, JpegFixturesLoadAsTextures) {
  for (const JpegCase& c : JpegCases()) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(platform::fs::ReplaceWriteBytes("photo.jpg", c.file));
    for (int32_t mode : {1, 0}) {
      ClearCode();
      LoadImageEx("photo.jpg", 1, mode);
      ASSERT_EQ(Code(), 0);
      ASSERT_EQ(engine::image::GetImageWidth(1), 16);
      ASSERT_EQ(engine::image::GetImageHeight(1), 8);
      // A .jpg name is subject to the colour key, but neither colour of the picture is near black,
      // so the expected pixels need no Keyed.
      ExpectNear(Level0(1), JpegExpected(c.grey));
    }
  }
}

// A mip-mapped DDS texture takes the file's own levels.
TEST_F(ForeignFileTest, DdsMipLevelsReachTheTexture) {
  for (const MipCase& c : kMipCases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(platform::fs::ReplaceWriteBytes("chain.dds", MipDds(c)));
    ClearCode();
    LoadImageEx("chain.dds", 1, 0);
    platform::Texture* t = engine::image::GetImageTexture(1);
    // A refused file has to leave number 1 without a texture, even though earlier cases loaded one
    // there.
    if (c.expectedLevels == 0) {
      EXPECT_EQ(Code(), 506);
      EXPECT_EQ(t, nullptr);
      continue;
    }
    ASSERT_EQ(Code(), 0);
    ASSERT_NE(t, nullptr);
    ASSERT_EQ(t->LevelCount(), c.expectedLevels);
    for (uint32_t l = 0; l < c.expectedLevels; ++l) {
      platform::LockedRect locked;
      // Each level has a single colour, so its first texel is enough to tell where it came from.
      // The texel is copied out before unlocking, as the pointer is valid only while the level is
      // locked.
      ASSERT_EQ(t->LockRect(l, locked, nullptr, platform::lock::kReadOnly), platform::Result::Ok);
      uint32_t texel;
      std::memcpy(&texel, locked.bits, 4);
      t->UnlockRect(l);
      EXPECT_EQ(texel, kLevelColours[l]) << "level " << l;
    }
  }
}

// The reader goes by the file's first bytes, whatever the name says; the
// colour key by the name, without regard to case.
TEST_F(ForeignFileTest, NamesInAnyCaseAndNamesThatLie) {
  const BmpCase& bmp = Named(BmpCases(), "24-bit bottom-up");
  const PngCase& png = Named(PngCases(), "8-bit palette with partial alpha");
  const TgaCase& tga = Named(TgaCases(), "32-bit from the top left");
  // "png inside.bmp" is read as PNG but loses its black to the key because of its name, while "bmp
  // inside.png" is read as BMP and keeps it. Keyed works this out from the name, so want holds the
  // plain picture.
  struct Case {
    std::string name;
    Bytes file;
    Pixels want;
  } cases[] = {
      {"TANK.BMP", Bmp(bmp), bmp.expected},  {"Tank.Png", Png(png), png.expected},
      {"FLAG.TGA", Tga(tga), tga.expected},  {"png inside.bmp", Png(png), png.expected},
      {"bmp inside.png", Bmp(bmp), bmp.expected}, {"bmp inside.tga", Bmp(bmp), bmp.expected},
      {"tga inside.bmp", Tga(tga), tga.expected},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // All three fixtures are 3 pixels wide, and a picture added here would have to be as well.
    ExpectLoads(c.name, c.file, c.want, 3, true);
  }
}

}  // namespace
