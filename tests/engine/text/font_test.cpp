/*
 * Checks the engine's text module and the platform's font matching against FreeType, which renders
 * the same font files independently as the yardstick. Most tests share a fixture that builds the
 * module, hands it the global core data and tears it down again. A test sets face, size and style
 * through the text commands, and each state yields an atlas whose metrics, cell rectangles and
 * texels are then read. Ink and background come from the core data instead and take effect only at
 * a draw, so tests issue a draw, often of an empty string, after changing them. Counters in the
 * module show when an atlas was rebuilt, rendered or served from the cache.
 */
#include <gtest/gtest.h>

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_TRUETYPE_TABLES_H

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "engine/commands/text.h"
#include "engine/core/core_data.h"
#include "engine/core/error.h"
#include "engine/text/text.h"
#include "engine/text/text_module.h"
#include "platform/font.h"

namespace {

using engine::text::Module;

// A path without a slash comes back whole: find_last_of gives npos, and npos + 1 wraps to 0.
std::string BaseName(const std::string& path) { return path.substr(path.find_last_of('/') + 1); }

// FreeType's own anti-aliased rendering of one character with a Windows cell height.
struct Reference {
  // Whole pixels. left runs from the pen to the bitmap's first column, top counts upward from the
  // baseline to its first row, and ascent is the row of the baseline within the cell.
  int32_t advance = 0, left = 0, top = 0, width = 0, rows = 0, ascent = 0;
  std::vector<uint8_t> coverage;  // 0..255
};

// Opens its own library and face on each call, so it shares no state with the module under test.
// The checks are EXPECT because gtest's ASSERT cannot be used in a function that returns a value.
Reference RenderWithFreeType(const std::string& file, int32_t cell, uint32_t codePoint) {
  Reference r;
  FT_Library library = nullptr;
  FT_Face face = nullptr;
  EXPECT_EQ(FT_Init_FreeType(&library), 0);
  EXPECT_EQ(FT_New_Face(library, file.c_str(), 0, &face), 0);
  auto* os2 = static_cast<TT_OS2*>(FT_Get_Sfnt_Table(face, FT_SFNT_OS2));
  // A Windows cell height spans ascent plus descent, while FreeType wants the em size, so the cell
  // is scaled by em units over this sum. With 2048 units per em and a sum of 2560, a cell of 20
  // gives an em of 16 pixels, passed as 1024 in 26.6 fixed point. At 72 dpi one point is one
  // pixel.
  double units = os2->usWinAscent + os2->usWinDescent;
  FT_Set_Char_Size(face, 0, std::lround(cell * face->units_per_EM / units * 64.0), 72, 72);
  r.ascent = static_cast<int32_t>(std::lround(cell * os2->usWinAscent / units));
  EXPECT_EQ(FT_Load_Char(face, codePoint, FT_LOAD_TARGET_NORMAL | FT_LOAD_RENDER), 0);
  FT_GlyphSlot slot = face->glyph;
  EXPECT_EQ(slot->bitmap.pixel_mode, FT_PIXEL_MODE_GRAY);
  EXPECT_EQ(slot->bitmap.num_grays, 256);
  // Rounds 26.6 fixed point to the nearest pixel: 10.5 pixels is 672, and (672 + 32) >> 6 is 11.
  r.advance = static_cast<int32_t>((slot->advance.x + 32) >> 6);
  r.left = slot->bitmap_left;
  r.top = slot->bitmap_top;
  r.width = static_cast<int32_t>(slot->bitmap.width);
  r.rows = static_cast<int32_t>(slot->bitmap.rows);
  // Rows in FreeType's buffer are pitch bytes apart, which may exceed the width. The copy drops
  // that padding, so coverage is indexed by y * width + x.
  for (int32_t y = 0; y < r.rows; ++y)
    for (int32_t x = 0; x < r.width; ++x) r.coverage.push_back(slot->bitmap.buffer[y * slot->bitmap.pitch + x]);
  FT_Done_Face(face);
  FT_Done_FreeType(library);
  return r;
}

class FontTest : public ::testing::Test {
 protected:
  // Runs before each test. The inks are reset because tests overwrite them in the core data: white
  // on a background of 0, the state in which glyphs are baked white. The module is constructed
  // before it receives its error handler and core data.
  void SetUp() override {
    engine::core::SetCoreErrorHandler(engine::core::ErrorState());
    core = engine::core::GetCoreData();
    core->InkForeground = 0xFFFFFFFF;
    core->InkBackground = 0;
    engine::text::Constructor();
    engine::text::SetErrorHandler(engine::core::ErrorState());
    engine::text::PassCoreData(core);
  }
  void TearDown() override { engine::text::Destructor(); }

  // Refers to the atlas that is current at the time of the call. Commands and draws can put
  // another atlas in its place, so fetch it again after a change of state.
  static const engine::text::FontAtlas& Atlas() { return *Module().atlas; }

  engine::core::CoreData* core = nullptr;
};

// Uses no fixture, since matching works without the text module. Expects the Liberation and DejaVu
// fonts to be installed, and family names to match whatever their case.
TEST(FontMatching, FamiliesMapToInstalledFaces) {
  struct Case {
    const char* family;
    bool bold, italic;
    const char* file;
  };
  const std::vector<Case> cases = {
      {"Arial", false, false, "LiberationSans-Regular.ttf"},
      {"arial", true, false, "LiberationSans-Bold.ttf"},
      {"Arial", false, true, "LiberationSans-Italic.ttf"},
      {"Times New Roman", false, false, "LiberationSerif-Regular.ttf"},
      {"Courier New", false, false, "LiberationMono-Regular.ttf"},
      {"Fixedsys", false, false, "DejaVuSansMono.ttf"},
      {"fixedsys", true, false, "DejaVuSansMono-Bold.ttf"},
  };
  for (const Case& c : cases) {
    auto match = platform::font::MatchFont(c.family, c.bold, c.italic);
    // Stops the test here when nothing matched, because the next line dereferences the result.
    ASSERT_TRUE(match) << c.family;
    EXPECT_EQ(BaseName(match->file), c.file) << c.family << " bold " << c.bold << " italic " << c.italic;
  }
}

TEST_F(FontTest, AdvancesAndCellEqualFreeTypeMetrics) {
  std::string file = platform::font::MatchFont("Arial", false, false)->file;
  SetTextFont("Arial");
  for (int32_t size : {12, 16, 18, 48}) {
    SetTextSize(size);
    EXPECT_EQ(TextHeight("Ag"), size) << "a positive size is the cell height";
    // The loop variable is unsigned so that 0xFC stays 252; as a signed char it would widen to
    // 0xFFFFFFFC and ask FreeType for a wrong code point.
    for (unsigned char c : std::string("AWgi.\xfc\xdf")) {
      char text[2] = {static_cast<char>(c), 0};
      uint32_t codePoint = c;  // these codes are the same in Unicode
      EXPECT_EQ(TextWidth(text), RenderWithFreeType(file, size, codePoint).advance)
          << "size " << size << " code " << int(c);
    }
  }
  // Drawn quads advance by the same widths.
  SetTextSize(16);
  std::vector<engine::text::TextVertex> quads = engine::text::LayoutText(10, 20, "AW");
  // Six vertices, two triangles, for each of the two characters.
  ASSERT_EQ(quads.size(), 12u);
  // Vertex 1 sits at the top left corner of its quad, and positions are shifted by half a pixel:
  // 10 becomes 9.5 and 20 becomes 19.5. Vertex 7 is the same corner of the second character.
  EXPECT_FLOAT_EQ(quads[1].x, 9.5f);
  EXPECT_FLOAT_EQ(quads[1].y, 19.5f);
  EXPECT_FLOAT_EQ(quads[7].x, 9.5f + static_cast<float>(TextWidth("A")));
  // A string is as wide as the sum of its characters; no kerning draws the pair together.
  EXPECT_EQ(TextWidth("AW"), TextWidth("A") + TextWidth("W"));
}

TEST_F(FontTest, BoldAndItalicChangeWidths) {
  SetTextFont("Arial");
  SetTextSize(18);
  const char* sample = "Panzergrenadiere";
  int32_t normal = TextWidth(sample);
  // Each style command replaces the style before it instead of adding to it, so the italic
  // measured below is not bold. Bold italic has a command of its own.
  SetTextBold();
  int32_t bold = TextWidth(sample);
  SetTextItalic();
  int32_t italic = TextWidth(sample);
  SetTextBoldItalic();
  int32_t boldItalic = TextWidth(sample);
  EXPECT_GT(bold, normal);
  EXPECT_NE(italic, normal);
  EXPECT_NE(boldItalic, bold);
  EXPECT_EQ(GetTextStyle(), 3);
  // Italic cells are widened by size / 3 + 5 and advance that less a quarter cell.
  std::string file = platform::font::MatchFont("Arial", false, true)->file;
  SetTextItalic();
  // Integer arithmetic: at 18 the cell grows by 6 + 5 = 11 and the advance gives back 18 / 4 = 4,
  // so an italic A advances 7 pixels more than FreeType reports. The order matters as well, since
  // the widths come from the plain italic face although bold italic was set just before.
  EXPECT_EQ(TextWidth("A"), RenderWithFreeType(file, 18, 'A').advance + 18 / 3 + 5 - 18 / 4);
  SetTextNormal();
  EXPECT_EQ(TextWidth(sample), normal);
  EXPECT_EQ(GetTextStyle(), 0);
}

// Compares whole cells texel by texel, blank margins included. Code 128 is the telling case: it
// must draw the euro sign, U+20AC, while the other three codes equal their code points.
TEST_F(FontTest, Windows1252CodesDrawTheirCharacters) {
  std::string file = platform::font::MatchFont("Arial", false, false)->file;
  SetTextFont("Arial");
  SetTextSize(24);
  struct Case {
    uint8_t code;
    uint32_t codePoint;
  };
  for (Case c : {Case{223, 0xDF}, Case{252, 0xFC}, Case{128, 0x20AC}, Case{'A', 'A'}}) {
    Reference ref = RenderWithFreeType(file, 24, c.codePoint);
    const engine::text::FontAtlas& atlas = Atlas();
    // The table starts at the space, code 32, so 'A' (65) is entry 33.
    const engine::text::GlyphRect& rect = atlas.rects[c.code - 32];
    // Rectangles hold fractions of the atlas size. Multiplying gives texels, and rounding rather
    // than truncating keeps a float error from shifting the cell by one.
    int32_t cellX = static_cast<int32_t>(std::lround(rect.uLeft * atlas.width));
    int32_t cellY = static_cast<int32_t>(std::lround(rect.vTop * atlas.height));
    int32_t cellW = static_cast<int32_t>(std::lround((rect.uRight - rect.uLeft) * atlas.width));
    int32_t cellH = static_cast<int32_t>(std::lround((rect.vBottom - rect.vTop) * atlas.height));
    int set = 0;
    for (int32_t y = 0; y < cellH; ++y) {
      for (int32_t x = 0; x < cellW; ++x) {
        // Moves from cell to bitmap coordinates. With the baseline at row 20 and a top of 15, the
        // bitmap begins at row 5 of the cell. Positions outside the bitmap count as no coverage.
        int32_t gx = x - ref.left, gy = y - (ref.ascent - ref.top);
        uint32_t cover = gx >= 0 && gy >= 0 && gx < ref.width && gy < ref.rows ? ref.coverage[gy * ref.width + gx] : 0;
        // Four-bit alpha, rounded; white where anything shows.
        uint16_t alpha = static_cast<uint16_t>((cover * 15 + 127) / 255);
        // Alpha fills the top four bits and white the lower twelve. A texel with no alpha is fully
        // 0, not 0x0FFF.
        uint16_t expected = alpha ? static_cast<uint16_t>(alpha << 12 | 0x0FFF) : 0;
        uint16_t texel = atlas.Texels()[static_cast<size_t>(cellY + y) * atlas.width + cellX + x];
        ASSERT_EQ(texel, expected) << "code " << int(c.code) << " at " << x << "," << y;
        set += alpha == 15;
      }
    }
    // Guards against a hollow pass: a blank atlas beside a blank reference would satisfy every
    // comparison above.
    EXPECT_GT(set, 20) << int(c.code);
  }
}

// Walks 3 faces, 5 sizes and 4 styles, 60 atlases in total, and checks the geometry of their cells
// rather than the pixels.
TEST_F(FontTest, EveryCodeFitsInsideTheAtlas) {
  for (const char* face : {"Arial", "Times New Roman", "Fixedsys"}) {
    SetTextFont(face);
    for (int32_t size : {12, 16, 18, 48, 96}) {
      SetTextSize(size);
      for (int style = 0; style < 4; ++style) {
        if (style == 0) SetTextNormal();
        if (style == 1) SetTextItalic();
        if (style == 2) SetTextBold();
        if (style == 3) SetTextBoldItalic();
        const engine::text::FontAtlas& atlas = Atlas();
        SCOPED_TRACE(std::string(face) + " size " + std::to_string(size) + " style " + std::to_string(style));
        EXPECT_EQ(atlas.width, atlas.height);
        // True for powers of two: 512 & 511 is 0, whereas 384 & 383 is 256.
        EXPECT_EQ(atlas.width & (atlas.width - 1), 0);
        // Even 96 pixels must fit at full size here; scaling down is reserved for a small texture
        // limit.
        EXPECT_EQ(atlas.scale, 1.0f);
        for (int i = 0; i < 224; ++i) {
          const engine::text::GlyphRect& r = atlas.rects[i];
          ASSERT_GE(r.uLeft, 0.0f) << "code " << i + 32;
          ASSERT_GE(r.vTop, 0.0f) << "code " << i + 32;
          ASSERT_LE(r.uRight, 1.0f) << "code " << i + 32;
          ASSERT_LE(r.vBottom, 1.0f) << "code " << i + 32;
          // Holds for characters without ink too: the space still needs a cell of some width.
          ASSERT_GT(r.uRight, r.uLeft) << "code " << i + 32;
          if (i > 0) {  // cells never overlap the one before
            const engine::text::GlyphRect& p = atlas.rects[i - 1];
            // Either the cell starts a lower row or it lies to the right of its neighbour. Only
            // consecutive codes are compared.
            ASSERT_TRUE(r.vTop >= p.vBottom || r.uLeft >= p.uRight) << "code " << i + 32;
          }
        }
      }
    }
  }
}

TEST_F(FontTest, AtlasSizeFollowsTheCell) {
  SetTextFont("Arial");
  SetTextSize(6);
  EXPECT_EQ(Atlas().width, 256);
  SetTextSize(12);
  EXPECT_EQ(Atlas().width, 512) << "224 cells at 12 pixels do not fit into 256 x 256";
  SetTextSize(48);
  EXPECT_GE(Atlas().width, 1024);
  // A device with a small texture limit gets a smaller atlas drawn scaled up.
  Module().maxTextureWidth = 512;
  // The size command rebuilds the atlas, which is when the limit set above takes effect.
  SetTextSize(96);
  EXPECT_EQ(Atlas().width, 512);
  EXPECT_LT(Atlas().scale, 1.0f);
  // Entry 223 is code 255, the last one, so the reduced scale has left room for the whole set.
  EXPECT_LE(Atlas().rects[223].vBottom, 1.0f);
  Module().maxTextureWidth = 4096;
}

TEST_F(FontTest, RebuildsRenderOnlyNewStates) {
  SetTextFont("Arial");
  SetTextSize(37);  // a state no other test renders
  // Read after the size command, so the normal style at 37 is already rendered and returning to it
  // below must cost nothing.
  int32_t renders = Module().atlasRenders;
  int32_t rebuilds = Module().rebuilds;
  SetTextBold();
  SetTextBold();
  EXPECT_EQ(Module().rebuilds, rebuilds + 2) << "every style command rebuilds";
  EXPECT_EQ(Module().atlasRenders, renders + 1) << "a repeated state renders nothing new";
  SetTextNormal();
  EXPECT_EQ(Module().atlasRenders, renders + 1);

  // The size command, unlike the style commands, skips a value already set: two calls with 100
  // count as one rebuild.
  rebuilds = Module().rebuilds;
  SetTextSize(100);
  SetTextSize(100);
  EXPECT_EQ(Module().rebuilds, rebuilds + 1) << "the size alone checks for a change";
  // Sizes out of range are ignored, not clamped: after 250 and after -3 the size is still 100.
  SetTextSize(250);
  EXPECT_EQ(GetTextSize(), 100);
  SetTextSize(-3);
  EXPECT_EQ(GetTextSize(), 100);

  // A new ink renders a new atlas only while the background is not 0.
  SetTextSize(16);
  core->InkBackground = 0;
  // Changing the ink in the core data does nothing by itself; the draw picks it up. With a
  // background of 0 the glyphs are baked white, so white and green ink share one atlas.
  DrawTextAt(0, 0, "x");
  renders = Module().atlasRenders;
  core->InkForeground = 0xFF00FF00;
  DrawTextAt(0, 0, "x");
  EXPECT_EQ(Module().atlasRenders, renders);
  // From here the ink is part of the atlas: green adds one render and red a second. Green again is
  // found in the cache, and the count stays at two.
  core->InkBackground = 0xFF000000;
  DrawTextAt(0, 0, "x");
  core->InkForeground = 0xFFFF0000;
  DrawTextAt(0, 0, "x");
  EXPECT_EQ(Module().atlasRenders, renders + 2);
  core->InkForeground = 0xFF00FF00;
  DrawTextAt(0, 0, "x");
  EXPECT_EQ(Module().atlasRenders, renders + 2) << "back to an ink seen before";
}

// Text that is only measured (a run that draws no frame) needs the atlas's
// metrics, never its texels: they are coloured when first asked for, the
// same as a font drawn at once.
TEST_F(FontTest, MeasuredTextColoursNoTexels) {
  SetTextFont("Arial");
  SetTextSize(41);  // a state no other test renders
  core->InkForeground = 0xFFFFE4C4;
  core->InkBackground = 0xFF102030;
  SetTextOpaque();
  DrawTextAt(0, 0, "");  // takes the colours; there is no device to draw on
  // Measuring must leave this atlas uncoloured; the call to Texels below is what colours it.
  const engine::text::FontAtlas& measured = Atlas();
  EXPECT_GT(TextWidth("Valtoria"), 0);
  EXPECT_GT(TextHeight("Valtoria"), 0);
  EXPECT_FALSE(measured.Coloured());

  // A copy, not a reference, because ForgetFonts below drops the atlas that owns the texels.
  const std::vector<uint16_t> texels = measured.Texels();
  EXPECT_TRUE(measured.Coloured());
  ASSERT_EQ(texels.size(), static_cast<size_t>(measured.width) * measured.height);
  // If every texel equalled the first one, the atlas would be a flat fill with no glyphs in it.
  EXPECT_NE(std::count(texels.begin(), texels.end(), texels[0]), static_cast<std::ptrdiff_t>(texels.size()))
      << "the glyphs are in the texels";
  engine::text::ForgetFonts();  // the same state rendered and coloured afresh
  EXPECT_TRUE(Atlas().Texels() == texels);
  SetTextTransparent();
}

// Atlases of one shape in other colours are coloured from the glyphs rendered
// once. Each state, reached through a warm cache after states that share its
// shape, size or face, must give the atlas that a fresh render gives: the
// same texels, rectangles and metrics.
TEST_F(FontTest, CachedShapesGiveTheAtlasOfAFreshRender) {
  struct Case {
    const char* face;
    int32_t size;
    bool bold, italic, opaque;
    uint32_t ink, background, maxTexture;
  };
  const std::vector<Case> cases = {
      {"Arial", 16, true, false, false, 0xFFFFFFFF, 0xFF000000, 4096},
      {"Arial", 16, true, false, false, 0xFFFFE4C4, 0xFF000000, 4096},  // new ink, same shape
      {"Arial", 16, true, false, true, 0xFFFFE4C4, 0xFF102030, 4096},   // opaque on a background
      {"Arial", 16, true, false, false, 0xFF00FF00, 0, 4096},           // no background: white glyphs
      {"Arial", 24, true, false, false, 0xFFFFE4C4, 0xFF000000, 4096},  // size change
      {"Arial", 24, false, false, false, 0xFFFFE4C4, 0xFF000000, 4096}, // style change
      {"Arial", 24, false, true, true, 0xFF808080, 0xFFFFFFFF, 4096},   // italic, opaque
      {"Times New Roman", 24, false, false, false, 0xFFFFE4C4, 0xFF000000, 4096},  // face change
      {"Fixedsys", 12, false, false, false, 0xFFFFE4C4, 0xFF000000, 4096},
      {"Arial", 96, false, false, false, 0xFFFFE4C4, 0xFF000000, 512},  // drawn scaled up
      {"Arial", 96, false, false, false, 0xFFFFE4C4, 0xFF000000, 4096}, // same size, larger limit
  };
  // Brings the module to exactly the given state, whatever came before. The texture limit goes
  // first, so that the commands after it build under that limit, and the draw goes last, once the
  // colours are in place.
  auto apply = [&](const Case& c) {
    Module().maxTextureWidth = c.maxTexture;
    SetTextFont(c.face);
    SetTextSize(c.size);
    if (c.bold && c.italic) SetTextBoldItalic();
    else if (c.bold) SetTextBold();
    else if (c.italic) SetTextItalic();
    else SetTextNormal();
    if (c.opaque) SetTextOpaque(); else SetTextTransparent();
    core->InkForeground = c.ink;
    core->InkBackground = c.background;
    DrawTextAt(0, 0, "");  // takes the colours
  };
  // Shared ownership keeps these atlases alive after ForgetFonts empties the cache, so they can
  // still be compared.
  std::vector<std::shared_ptr<engine::text::FontAtlas>> warm;
  for (const Case& c : cases) {
    apply(c);
    warm.push_back(Module().atlas);
  }
  // Colours alone render no glyphs: back to the first case's shape in a new ink.
  int32_t shapes = Module().shapeRenders;
  // An ink that none of the cases uses, so the atlas itself cannot be cached and only its shape
  // can be reused.
  Case recoloured = cases[0];
  recoloured.ink = 0xFF203040;
  apply(recoloured);
  EXPECT_EQ(Module().shapeRenders, shapes);

  for (size_t i = 0; i < cases.size(); ++i) {
    SCOPED_TRACE("case " + std::to_string(i));
    apply(cases[i]);
    // The state is applied first, through the warm cache; dropping the cache then forces the same
    // state to be rendered from nothing.
    engine::text::ForgetFonts();  // renders the state anew, nothing cached
    const engine::text::FontAtlas& fresh = Atlas();
    const engine::text::FontAtlas& cached = *warm[i];
    // Otherwise the atlas would be compared with itself and pass. Since the warm one is still
    // held, a new atlas cannot reuse its address.
    ASSERT_NE(&fresh, &cached) << "the cache was dropped";
    EXPECT_EQ(cached.width, fresh.width);
    EXPECT_EQ(cached.height, fresh.height);
    EXPECT_EQ(cached.scale, fresh.scale);
    EXPECT_TRUE(cached.Texels() == fresh.Texels());
    for (int32_t code = 0; code < engine::text::kCodeCount; ++code) {
      // Floats are compared bit for bit, without tolerance: the cached path must do the same
      // arithmetic as the fresh one, not merely come close.
      const bool same = cached.advance[code] == fresh.advance[code] &&
                        cached.cellHeight[code] == fresh.cellHeight[code] &&
                        std::memcmp(&cached.rects[code], &fresh.rects[code], sizeof fresh.rects[code]) == 0;
      ASSERT_TRUE(same) << "code " << code + 32 << ": advance " << cached.advance[code] << "/" << fresh.advance[code]
                        << ", cell " << cached.cellHeight[code] << "/" << fresh.cellHeight[code];
    }
  }
  Module().maxTextureWidth = 4096;
}

// With a background other than 0 the colours live in the texels, four bits each for alpha, red,
// green and blue. Opaque and transparent text are checked in turn.
TEST_F(FontTest, InkAndBackgroundBakeIntoTheAtlas) {
  SetTextFont("Arial");
  SetTextSize(16);
  core->InkForeground = 0xFFFF8040;  // packs to F84
  core->InkBackground = 0xFF102030;  // packs to 123
  struct Case {
    bool opaque;
    uint16_t empty;  // a texel no glyph touches
  };
  // Opaque text leaves the background colour with zero alpha in untouched texels, transparent text
  // leaves 0.
  for (Case c : {Case{true, 0x0123}, Case{false, 0x0000}}) {
    SCOPED_TRACE(c.opaque ? "opaque" : "transparent");
    if (c.opaque) SetTextOpaque(); else SetTextTransparent();
    DrawTextAt(0, 0, "");
    const engine::text::FontAtlas& atlas = Atlas();
    bool sawGlyph = false, sawBox = false, sawEdge = false;
    for (uint16_t t : atlas.Texels()) {
      uint16_t alpha = t >> 12;
      if (alpha == 0) {
        ASSERT_EQ(t, c.empty) << std::hex << t;
        sawBox = true;
      } else if (!c.opaque) {
        // Edges of transparent text keep the full ink colour and fade through alpha alone, as
        // blending expects.
        ASSERT_EQ(t & 0x0FFF, 0x0F84) << std::hex << t;
        sawGlyph |= alpha == 15;
        sawEdge |= alpha != 15;
      } else {
        // Drawn without blending: an edge texel holds the ink mixed into the
        // background by its coverage (within a step of the four-bit rounding).
        auto mixed = [&](int from, int to) { return (from * (15 - alpha) + to * alpha) / 15 / 16; };
        ASSERT_NEAR((t >> 8) & 0xF, mixed(0x10, 0xFF), 1) << std::hex << t;
        ASSERT_NEAR((t >> 4) & 0xF, mixed(0x20, 0x80), 1) << std::hex << t;
        ASSERT_NEAR(t & 0xF, mixed(0x30, 0x40), 1) << std::hex << t;
        // Full alpha over the packed ink F84, the inside of a glyph.
        sawGlyph |= t == 0xFF84;
        sawEdge |= alpha != 15;
      }
    }
    // The checks in the loop depend on which texels turn up, so these make sure that solid, empty
    // and partly covered ones all did.
    EXPECT_TRUE(sawGlyph);
    EXPECT_TRUE(sawBox);
    EXPECT_TRUE(sawEdge);
    EXPECT_EQ(GetTextBackgroundType(), c.opaque ? 1 : 0);
    std::vector<engine::text::TextVertex> quads = engine::text::LayoutText(0, 0, "a");
    ASSERT_EQ(quads.size(), 6u);
    // White vertices leave the texels unchanged; the ink would otherwise be applied a second time.
    EXPECT_EQ(quads[0].diffuse, 0xFFFFFFFFu) << "the colours are in the atlas";
  }
}

TEST_F(FontTest, SmallMarksShowAndEdgesAreGrey) {
  // One-bit rendering loses these at 8 pixels: they cover no pixel centre.
  for (const char* face : {"Arial", "Times New Roman", "Fixedsys"}) {
    SetTextFont(face);
    SetTextSize(8);
    const engine::text::FontAtlas& atlas = Atlas();
    for (uint8_t code : {uint8_t{','}, uint8_t{'.'}, uint8_t{':'}, uint8_t{0xB7}, uint8_t{';'}, uint8_t{'\''}}) {
      const engine::text::GlyphRect& r = atlas.rects[code - 32];
      int32_t x0 = static_cast<int32_t>(std::lround(r.uLeft * atlas.width));
      int32_t y0 = static_cast<int32_t>(std::lround(r.vTop * atlas.height));
      int32_t x1 = static_cast<int32_t>(std::lround(r.uRight * atlas.width));
      int32_t y1 = static_cast<int32_t>(std::lround(r.vBottom * atlas.height));
      // Counts texels with any alpha at all, however faint; one is enough for the mark to be
      // visible.
      int shown = 0;
      for (int32_t y = y0; y < y1; ++y)
        for (int32_t x = x0; x < x1; ++x) shown += atlas.Texels()[static_cast<size_t>(y) * atlas.width + x] >> 12 != 0;
      EXPECT_GT(shown, 0) << face << " code " << int(code);
    }
  }
  // The edges of a round letter take levels between empty and full.
  SetTextFont("Arial");
  SetTextSize(24);
  const engine::text::FontAtlas& atlas = Atlas();
  const engine::text::GlyphRect& r = atlas.rects['O' - 32];
  // One flag for each four-bit alpha value, set when the cell of the O contains it.
  bool levels[16] = {};
  for (int32_t y = static_cast<int32_t>(std::lround(r.vTop * atlas.height));
       y < static_cast<int32_t>(std::lround(r.vBottom * atlas.height)); ++y)
    for (int32_t x = static_cast<int32_t>(std::lround(r.uLeft * atlas.width));
         x < static_cast<int32_t>(std::lround(r.uRight * atlas.width)); ++x)
      levels[atlas.Texels()[static_cast<size_t>(y) * atlas.width + x] >> 12] = true;
  EXPECT_TRUE(levels[0]);
  EXPECT_TRUE(levels[15]);
  int between = 0;
  // Adds up flags, so it counts distinct levels out of the 14 between empty and full, not texels.
  for (int a = 1; a < 15; ++a) between += levels[a];
  EXPECT_GE(between, 4) << "grey levels along the edge of O";
}

TEST_F(FontTest, LayoutOfLinesControlCodesAndColours) {
  SetTextFont("Arial");
  SetTextSize(16);
  // An ink of 0 reaches the vertices as 0xFF010101, an opaque near-black, instead of an invisible
  // colour.
  core->InkForeground = 0;
  core->InkBackground = 0;
  DrawTextAt(0, 0, "");
  std::vector<engine::text::TextVertex> quads = engine::text::LayoutText(5, 7, "a\tb\nc");
  // Three characters draw, at six vertices each. Vertices 0 to 5 belong to a, 6 to 11 to b and 12
  // to 17 to c.
  ASSERT_EQ(quads.size(), 18u);  // the tab draws nothing
  EXPECT_EQ(quads[0].diffuse, 0xFF010101u);
  EXPECT_FLOAT_EQ(quads[7].x, 4.5f + static_cast<float>(TextWidth("a")));  // no advance for the tab
  EXPECT_FLOAT_EQ(quads[13].x, 4.5f);                                     // back to the start x
  // The line step is the size of 16 plus 1, which puts c at 6.5 + 17 = 23.5.
  EXPECT_FLOAT_EQ(quads[13].y, 6.5f + 17.0f);                             // one cell (plus its edge) lower
  EXPECT_EQ(quads[12].z, 0.9f);
  EXPECT_EQ(quads[12].rhw, 1.0f);
  EXPECT_EQ(engine::text::LayoutText(0, 0, nullptr).size(), 0u);
  // Sixty characters at six vertices each: a string of this length is not cut short.
  EXPECT_EQ(engine::text::LayoutText(0, 0, std::string(60, 'x').c_str()).size(), 360u);

  // Null text measures as nothing and, above, lays out as nothing. Control characters have no
  // width either.
  EXPECT_EQ(TextWidth(nullptr), 0);
  EXPECT_EQ(TextHeight(nullptr), 0);
  EXPECT_EQ(TextWidth("\t\n"), 0);
}

TEST_F(FontTest, FaceNameAndStateQueries) {
  // The face in force after construction, before any font command.
  EXPECT_STREQ(GetTextFont(), "fixedsys");
  SetTextFont(std::string(100, 'F').c_str());
  // Names are cut to 80 characters. A null name is ignored and leaves the previous one standing.
  EXPECT_EQ(std::string(GetTextFont()), std::string(80, 'F'));
  SetTextFont(nullptr);
  EXPECT_EQ(std::string(GetTextFont()), std::string(80, 'F'));
  SetTextFont("Courier New");
  EXPECT_STREQ(GetTextFont(), "Courier New");
  SetTextTransparent();
  EXPECT_EQ(GetTextBackgroundType(), 0);
}

TEST_F(FontTest, ListFontsFillsTheChecklist) {
  ListFonts();
  const engine::core::Checklist& list = core->Checklist;
  // An empty list ends the test here, as the checks below would say little about it.
  ASSERT_GT(list.count, 0);
  EXPECT_EQ(list.valid, 1);
  EXPECT_EQ(list.hasStrings, 1);
  bool liberation = false;
  // Looks for the exact family name anywhere in the list, as the order of the rows is not relied
  // on. The flag stays set once a row matches.
  for (int32_t i = 0; i < list.count; ++i) liberation |= std::string(list.rows[i].text) == "Liberation Sans";
  EXPECT_TRUE(liberation);
}

}  // namespace
