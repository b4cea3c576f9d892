/*
 * Finds fonts through fontconfig and turns their characters into 8-bit coverage bitmaps through
 * FreeType, sized by Windows cell or em height. MatchFont turns a family and style into a file, a
 * face index and the style really found. Face::Open loads that file, works out which styles must
 * be synthesised and sets the size once, after which Render can be called for one code point after
 * another. All faces share a single FreeType library handle.
 */
#include "platform/font.h"

#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_OUTLINE_H
#include FT_SYNTHESIS_H
#include FT_TRUETYPE_TABLES_H

#include <algorithm>
#include <cmath>
#include <set>

namespace platform::font {
namespace {

FT_Library Library() {
  // Initialised on first use and kept for the life of the process. A failed start is remembered as
  // null, so each later Face::Open returns null too.
  static FT_Library library = [] {
    FT_Library lib = nullptr;
    if (FT_Init_FreeType(&lib) != 0) lib = nullptr;
    return lib;
  }();
  return library;
}

std::string Lower(std::string s) {
  for (char& c : s)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return s;
}

// The Windows cell: ascent plus descent in font units (the OS/2 "win"
// metrics where the font has them).
void CellUnits(FT_Face face, int32_t& ascent, int32_t& descent) {
  auto* os2 = static_cast<TT_OS2*>(FT_Get_Sfnt_Table(face, FT_SFNT_OS2));
  if (os2 && os2->usWinAscent + os2->usWinDescent > 0) {
    ascent = os2->usWinAscent;
    descent = os2->usWinDescent;
  } else {
    ascent = face->ascender;
    // FreeType gives the descender as a negative distance below the baseline, so the sign is
    // flipped.
    descent = -face->descender;
  }
  if (ascent + descent <= 0) {
    // Fallback that keeps the sum positive, because SetHeight divides by it: an em of 2048 gives
    // 1638 above and 410 below the baseline.
    ascent = face->units_per_EM * 4 / 5;
    descent = face->units_per_EM - ascent;
  }
}

// Owns the FT_Face and releases it on destruction, hence no copying.
class FtFace : public Face {
 public:
  FtFace(FT_Face face, bool emboldenSynthetic, bool slantSynthetic)
      : face_(face), embolden_(emboldenSynthetic), slant_(slantSynthetic) {}
  ~FtFace() override { FT_Done_Face(face_); }
  FtFace(const FtFace&) = delete;
  FtFace& operator=(const FtFace&) = delete;

  // A positive height is the whole cell, a negative one the em. With 2048 units per em and a cell
  // of 1854 + 434 units, 16 gives an em of 14.32 pixels, while -16 gives an em of 16 and a cell of
  // 18.
  bool SetHeight(int32_t height) {
    int32_t ascentUnits = 0, descentUnits = 0;
    CellUnits(face_, ascentUnits, descentUnits);
    double units = ascentUnits + descentUnits;
    double em = 0;
    if (height > 0) {
      em = height * face_->units_per_EM / units;
      cell_ = height;
    } else {
      em = -height;
      cell_ = static_cast<int32_t>(std::lround(em * units / face_->units_per_EM));
    }
    ascent_ = static_cast<int32_t>(std::lround(cell_ * ascentUnits / units));
    // Sizes are in 1/64 point; at 72 dpi a point is one pixel, so this is the em in pixels.
    FT_F26Dot6 size = static_cast<FT_F26Dot6>(std::lround(em * 64.0));
    return size > 0 && FT_Set_Char_Size(face_, 0, size, 72, 72) == 0;
  }

  int32_t CellHeight() const override { return cell_; }
  int32_t Ascent() const override { return ascent_; }

  bool Render(uint32_t codePoint, Glyph& out) override {
    out = Glyph{};
    FT_UInt index = FT_Get_Char_Index(face_, codePoint);
    if (FT_Load_Glyph(face_, index, FT_LOAD_TARGET_NORMAL) != 0) return false;
    FT_GlyphSlot slot = face_->glyph;
    if (slant_) FT_GlyphSlot_Oblique(slot);
    if (embolden_) FT_GlyphSlot_Embolden(slot);
    // Anti-aliased: at small sizes thin marks (full stops, commas) cover no
    // pixel centre at all and a one-bit rendering would lose them.
    if (FT_Render_Glyph(slot, FT_RENDER_MODE_NORMAL) != 0) return false;
    // Rounds 26.6 fixed point to whole pixels: 480 (7.5 pixels) becomes 8.
    out.advance = static_cast<int32_t>((slot->advance.x + 32) >> 6);
    out.left = slot->bitmap_left;
    out.top = slot->bitmap_top;
    const FT_Bitmap& bitmap = slot->bitmap;
    out.width = static_cast<int32_t>(bitmap.width);
    out.rows = static_cast<int32_t>(bitmap.rows);
    out.coverage.assign(static_cast<size_t>(out.width) * out.rows, 0);
    // Embedded bitmap strikes may still come as one bit per pixel or with
    // fewer grey levels than 256.
    bool mono = bitmap.pixel_mode == FT_PIXEL_MODE_MONO;
    // A glyph without pixels, such as a space, passes whatever its format, since only its advance
    // matters.
    if (!mono && bitmap.pixel_mode != FT_PIXEL_MODE_GRAY && !out.coverage.empty()) return false;
    uint32_t top = bitmap.num_grays > 1 ? bitmap.num_grays - 1u : 255u;
    for (int32_t y = 0; y < out.rows; ++y) {
      const uint8_t* row = bitmap.buffer + static_cast<ptrdiff_t>(y) * bitmap.pitch;
      uint8_t* dest = out.coverage.data() + static_cast<size_t>(y) * out.width;
      for (int32_t x = 0; x < out.width; ++x) {
        if (mono) {
          dest[x] = (row[x >> 3] & (0x80 >> (x & 7))) ? 255 : 0;
        } else {
          // Stretches the grey levels to 0..255 with rounding: with 5 levels top is 4, and a value
          // of 2 becomes 128.
          dest[x] = static_cast<uint8_t>(std::min<uint32_t>(255, (row[x] * 255u + top / 2) / top));
        }
      }
    }
    return true;
  }

 private:
  FT_Face face_;
  bool embolden_, slant_;
  int32_t cell_ = 0, ascent_ = 0;
};

}  // namespace

std::optional<FontMatch> MatchFont(const std::string& family, bool bold, bool italic) {
  if (!FcInit()) return std::nullopt;
  std::string name = Lower(family) == "fixedsys" ? "DejaVu Sans Mono" : family;
  FcPattern* pattern = FcPatternCreate();
  FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(name.c_str()));
  FcPatternAddInteger(pattern, FC_WEIGHT, bold ? FC_WEIGHT_BOLD : FC_WEIGHT_REGULAR);
  FcPatternAddInteger(pattern, FC_SLANT, italic ? FC_SLANT_ITALIC : FC_SLANT_ROMAN);
  FcPatternAddBool(pattern, FC_SCALABLE, FcTrue);
  // Both substitutions must run before FcFontMatch, which expects a pattern completed by the
  // configuration and the defaults.
  FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
  FcDefaultSubstitute(pattern);
  FcResult result = FcResultNoMatch;
  FcPattern* found = FcFontMatch(nullptr, pattern, &result);
  FcPatternDestroy(pattern);
  if (!found) return std::nullopt;
  std::optional<FontMatch> match;
  FcChar8* file = nullptr;
  if (FcPatternGetString(found, FC_FILE, 0, &file) == FcResultMatch && file) {
    FontMatch m;
    // Copied, because the string belongs to the pattern destroyed below.
    m.file = reinterpret_cast<const char*>(file);
    int index = 0, weight = FC_WEIGHT_REGULAR, slant = FC_SLANT_ROMAN;
    FcPatternGetInteger(found, FC_INDEX, 0, &index);
    FcPatternGetInteger(found, FC_WEIGHT, 0, &weight);
    FcPatternGetInteger(found, FC_SLANT, 0, &slant);
    m.index = index;
    m.bold = weight >= FC_WEIGHT_DEMIBOLD;
    m.italic = slant != FC_SLANT_ROMAN;
    match = m;
  }
  FcPatternDestroy(found);
  return match;
}

std::vector<std::string> ListFamilies() {
  // The set drops families that several font files share and returns the names sorted.
  std::set<std::string> names;
  if (!FcInit()) return {};
  FcPattern* pattern = FcPatternCreate();
  FcObjectSet* objects = FcObjectSetBuild(FC_FAMILY, nullptr);
  FcFontSet* set = FcFontList(nullptr, pattern, objects);
  if (set) {
    for (int i = 0; i < set->nfont; ++i) {
      FcChar8* family = nullptr;
      if (FcPatternGetString(set->fonts[i], FC_FAMILY, 0, &family) == FcResultMatch && family)
        names.insert(reinterpret_cast<const char*>(family));
    }
    FcFontSetDestroy(set);
  }
  FcObjectSetDestroy(objects);
  FcPatternDestroy(pattern);
  return {names.begin(), names.end()};
}

std::unique_ptr<Face> Face::Open(const FontMatch& match, int32_t height, bool bold, bool italic) {
  FT_Library library = Library();
  if (!library) return nullptr;
  FT_Face face = nullptr;
  if (FT_New_Face(library, match.file.c_str(), match.index, &face) != 0) return nullptr;
  // Synthesises only what was asked for and the matched file lacks, so a bold file isn't
  // emboldened twice. From here the FtFace owns the handle, and the early return below frees it.
  auto result = std::make_unique<FtFace>(face, bold && !match.bold, italic && !match.italic);
  if (!result->SetHeight(height == 0 ? 12 : height)) return nullptr;
  return result;
}

}  // namespace platform::font
