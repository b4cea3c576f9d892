/*
 * Turns the font settings into a glyph atlas and lays strings out as textured quads cut from it.
 * The setters write the shared state in Module().font and then call RebuildFont, except
 * SetTextColour, which only stores the ink. RebuildFont looks for a finished atlas by its full
 * key, then for a colourless shape by a smaller key, and renders glyphs only when both lookups
 * miss. Colouring waits until Texels is first called. Measuring and layout read Module().atlas, so
 * they give 0 or no corners until a rebuild has set it.
 */
#include <algorithm>
#include <cmath>
#include <cstring>
#include <iterator>
#include <memory>
#include <optional>

#include "engine/text/text.h"
#include "engine/text/text_module.h"
#include "platform/font.h"
#include "platform/fs.h"

namespace engine::text {
namespace {

constexpr size_t kMaxFaceLength = 80;

// RebuildFont passes the remembered charset, so the answer stays true after the charset itself
// goes back to 0.
bool IsDoubleByteCharset(int32_t charset) {
  return charset == 128 || charset == 129 || charset == 134 || charset == 136;
}

FontKey KeyOf(const TextModule& m) {
  // With background 0 the ink is keyed as 0, so texts in red and in blue share one white atlas and
  // differ only in the vertex colour LayoutText gives them.
  const FontState& f = m.font;
  // The ink is baked into the atlas only while the background is not 0.
  return FontKey{f.face, f.size, f.charset, f.rememberedCharset, f.bold, f.italic, f.opaque,
                 f.background != 0 ? f.ink : 0u, f.background, m.maxTextureWidth};
}

// The font height for the current state at a given atlas scale: positive
// is a cell height, negative a character height (points at 96 dpi).
int32_t FontHeight(const FontState& f, float scale) {
  // The second form is reached only when a nonzero charset was set earlier and the charset is now
  // 0. Size 12 at scale 1 gives 12 here, but (12 * 96 + 36) / 72 = 16 below, returned as -16. Both
  // forms keep at least 1, so size 0 still asks for a real height.
  if (f.charset != 0 || f.rememberedCharset == 0) {
    return std::max(1, static_cast<int32_t>(static_cast<float>(f.size) * scale));
  }
  int32_t dpi = static_cast<int32_t>(96.0f * scale);
  int32_t pixels = static_cast<int32_t>((static_cast<int64_t>(f.size) * dpi + 36) / 72);
  return -std::max(1, pixels);
}

uint16_t Pack4444(uint32_t argb, uint16_t alpha) {
  // Division by 16 keeps the high four bits of each colour byte, and alpha must already be 0 to
  // 15: 0xFF8040 with alpha 15 packs to 0xFF84. The alpha byte of argb is ignored.
  return static_cast<uint16_t>((alpha << 12) | (((argb >> 16) & 0xFF) / 16) << 8 | (((argb >> 8) & 0xFF) / 16) << 4 |
                               ((argb & 0xFF) / 16));
}

// `from` moved toward `to` by coverage / 255, per colour byte.
uint32_t MixColours(uint32_t from, uint32_t to, uint32_t coverage) {
  // The top byte of the result stays 0, as the alpha is packed separately. Adding 127 rounds to
  // nearest: from 0 to 255 at coverage 128 gives (32640 + 127) / 255 = 128.
  uint32_t mixed = 0;
  for (int shift : {16, 8, 0}) {
    uint32_t a = (from >> shift) & 0xFF, b = (to >> shift) & 0xFF;
    mixed |= ((a * (255 - coverage) + b * coverage + 127) / 255) << shift;
  }
  return mixed;
}

// A cell in atlas texels. cx includes the italic widening, but neither the extra texel the rects
// take in nor the gap to the next cell.
struct Placed {
  int32_t x, y, cx, cy;
};

// Lays the codes out in rows as the atlas holds them; false when they do
// not fit into width x width.
bool LayOut(const std::vector<platform::font::Glyph>& glyphs, int32_t cellHeight, const FontState& f,
            int32_t width, std::vector<Placed>& out) {
  out.clear();
  int32_t x = 0, y = 0;
  for (int32_t i = 0; i < kCodeCount; ++i) {
    int32_t cx = glyphs[i].advance;
    int32_t cy = cellHeight;
    if (f.italic) cx += f.size / 3 + 5;
    // Wrapping needs x > 0: a cell wider than the whole atlas would not fit on a fresh row either,
    // and the next test reports it. On failure the cells placed so far stay in out, so RenderShape
    // compares their number with kCodeCount.
    if (x > 0 && x + cx + 1 > width) {
      y += cy + 2;
      x = 0;
    }
    if (x + cx + 1 > width || y + cy + 1 > width) return false;
    out.push_back({x, y, cx, cy});
    x += f.charset == 0 ? cx + 16 : cx + 2;
  }
  return true;
}

// Colours and opacity are left out, so changing them reuses the rendered coverage. The texture
// limit belongs in the key because it can force a smaller scale.
FontShapeKey ShapeKeyOf(const TextModule& m) {
  const FontState& f = m.font;
  return FontShapeKey{f.face, f.size, f.charset, f.rememberedCharset, f.bold, f.italic, m.maxTextureWidth};
}

std::shared_ptr<const FontShape> RenderShape(const FontState& f, uint32_t maxTexture) {
  auto shape = std::make_shared<FontShape>();
  std::optional<platform::font::FontMatch> match = platform::font::MatchFont(f.face, f.bold, f.italic);
  float scale = 1.0f;
  std::vector<platform::font::Glyph> glyphs(kCodeCount);
  std::vector<Placed> placed;
  std::unique_ptr<platform::font::Face> face;
  int32_t width = 0;
  // Start at the size the "g" cell asks for; grow the atlas until every code
  // fits, and only at the device's limit render smaller (drawn scaled up).
  for (int attempt = 0; attempt < 40; ++attempt) {
    // The face is opened again on each attempt because its height follows scale. Without a match
    // or an opened face the loop ends with nothing placed, and the shape becomes an empty atlas
    // 256 wide.
    face = match ? platform::font::Face::Open(*match, FontHeight(f, scale), f.bold, f.italic) : nullptr;
    if (!face) break;
    for (int32_t i = 0; i < kCodeCount; ++i) {
      uint8_t code = static_cast<uint8_t>(kFirstCode + i);
      // A code that fails to render is emptied, or it would keep its glyph from the previous,
      // larger attempt.
      if (!face->Render(platform::fs::Cp1252ToCodePoint(code), glyphs[i])) glyphs[i] = {};
    }
    int32_t cell = face->CellHeight();
    // The width is chosen once, from the first cell height: a cell of 20 starts at 512. Later
    // attempts keep the width already grown, so shrinking the glyphs does not shrink the atlas.
    if (width == 0) width = cell > 40 ? 1024 : cell > 15 ? 512 : 256;
    width = std::min<int32_t>(width, static_cast<int32_t>(maxTexture));
    while (!LayOut(glyphs, cell, f, width, placed) && width * 2 <= static_cast<int32_t>(maxTexture)) width *= 2;
    // The scale drops below 0.05 after 19 reductions, so this test ends the loop on the 20th
    // attempt at the latest. Cells may still be missing then, and the codes without one get no
    // metrics below.
    if (static_cast<int32_t>(placed.size()) == kCodeCount || scale < 0.05f) break;
    scale *= 0.85f;
  }
  if (width == 0) width = 256;
  shape->width = width;
  shape->scale = scale;

  // The glyphs are white on an opaque black cell.
  std::vector<uint8_t>& coverage = shape->coverage;
  coverage.assign(static_cast<size_t>(width) * width, 0);
  int32_t ascent = face ? face->Ascent() : 0;
  for (size_t i = 0; i < placed.size(); ++i) {
    const Placed& p = placed[i];
    const platform::font::Glyph& g = glyphs[i];
    // Clearing the cell first removes what an earlier glyph drew over its own edge into this one.
    for (int32_t row = p.y; row < std::min(p.y + p.cy, width); ++row)
      std::memset(&coverage[static_cast<size_t>(row) * width + p.x], 0, static_cast<size_t>(std::min(p.cx, width - p.x)));
    // The slanted glyph starts an eighth of the cell height to the right, inside the width LayOut
    // added for italics.
    int32_t offset = f.italic ? p.cy / 8 : 0;
    int32_t originX = p.x + offset + g.left;
    // Puts the baseline ascent rows below the cell top: with ascent 15 and top 12 the glyph starts
    // 3 rows down.
    int32_t originY = p.y + ascent - g.top;
    for (int32_t gy = 0; gy < g.rows; ++gy) {
      int32_t ty = originY + gy;
      if (ty < 0 || ty >= width) continue;
      for (int32_t gx = 0; gx < g.width; ++gx) {
        int32_t tx = originX + gx;
        if (tx < 0 || tx >= width) continue;
        uint8_t& texel = coverage[static_cast<size_t>(ty) * width + tx];
        // Taking the larger value keeps ink already drawn where a glyph reaches into a
        // neighbouring cell.
        texel = std::max(texel, g.coverage[static_cast<size_t>(gy) * g.width + gx]);
      }
    }
    int32_t slant = f.italic ? p.cy / 4 : 0;
    int32_t index = static_cast<int32_t>(i);
    // Each rect takes in one texel more than the cell on the right and at the bottom. LayOut keeps
    // that texel inside the atlas and clear of the next cell.
    shape->rects[index] = {static_cast<float>(p.x) / width, static_cast<float>(p.y) / width,
                           static_cast<float>(p.x + p.cx + 1) / width, static_cast<float>(p.y + p.cy + 1) / width};
    // Dividing by scale restores the requested size: a width of 18 rendered at 0.85 advances 21.
    // Italics step less than their cell so that slanted letters close up: size 24, cell height 24
    // and glyph advance 12 give cx 25, slant 6 and a step of 19.
    shape->advance[index] = static_cast<int32_t>(static_cast<float>(p.cx - slant) / scale);
    shape->cellHeight[index] = static_cast<int32_t>(static_cast<float>(p.cy) / scale);
  }
  return shape;
}

// The atlas of a shape in the state's colours: its metrics now, its texels
// when they are first asked for.
std::shared_ptr<FontAtlas> ColourAtlas(const std::shared_ptr<const FontShape>& shape, const FontState& f) {
  auto atlas = std::make_shared<FontAtlas>();
  atlas->width = atlas->height = shape->width;
  atlas->scale = shape->scale;
  std::copy(std::begin(shape->rects), std::end(shape->rects), atlas->rects);
  std::copy(std::begin(shape->advance), std::end(shape->advance), atlas->advance);
  std::copy(std::begin(shape->cellHeight), std::end(shape->cellHeight), atlas->cellHeight);
  // Sharing the shape keeps the coverage alive for Texels even after ForgetFonts has emptied the
  // shape cache.
  atlas->shape = shape;
  atlas->ink = f.ink;
  atlas->background = f.background;
  atlas->opaque = f.opaque;
  return atlas;
}

// Needs a non-null name, cuts it to 80 bytes and does not rebuild; the callers do both the check
// and the rebuild.
void SetFace(const char* face) {
  Module().font.face = std::string(face, strnlen(face, kMaxFaceLength));
}

void SetStyle(bool bold, bool italic) {
  Module().font.bold = bold;
  Module().font.italic = italic;
  RebuildFont();
}

}  // namespace

const std::vector<uint16_t>& FontAtlas::Texels() const {
  // The first call fills the cache and later calls return it. Colours changed on the atlas
  // afterwards would have no effect, which is why RebuildFont makes another atlas for another
  // colour key.
  if (coloured_ || !shape) return texels_;
  coloured_ = true;
  // White with a free alpha nibble, so that the vertex colour can tint the glyphs when no ink is
  // baked in.
  uint16_t glyphColour = 0x0FFF, backgroundTexel = 0;
  if (background != 0) {
    glyphColour = Pack4444(ink, 0);
    backgroundTexel = opaque ? Pack4444(background, 0) : 0;
  }
  // The coverage becomes the texel's alpha (rounded to four bits). Opaque
  // text is drawn without blending, so there the edge texels carry the ink
  // mixed into the background by their coverage as well. A texel depends on
  // its coverage alone: each of the 256 values is worked out once.
  bool mixColours = background != 0 && opaque;
  uint16_t texelOf[256];
  for (uint32_t c = 0; c < 256; ++c) {
    // Coverage 0 to 8 rounds to alpha 0 and becomes plain background; 9 gives (135 + 127) / 255 =
    // 1, and 255 gives 15.
    uint16_t a = static_cast<uint16_t>((c * 15 + 127) / 255);
    if (a == 0) {
      texelOf[c] = backgroundTexel;
    } else if (mixColours && c < 255) {
      texelOf[c] = Pack4444(MixColours(background, ink, c), a);
    } else {
      texelOf[c] = static_cast<uint16_t>(a << 12 | glyphColour);
    }
  }
  const std::vector<uint8_t>& coverage = shape->coverage;
  texels_.resize(coverage.size());
  for (size_t i = 0; i < coverage.size(); ++i) texels_[i] = texelOf[coverage[i]];
  return texels_;
}

// Brings m.atlas in line with the font state. Calling it without a change is cheap, since the
// atlas is then found by its key; only the rebuild counter moves.
void RebuildFont() {
  TextModule& m = Module();
  ++m.rebuilds;
  FontState& f = m.font;
  // Must come before the keys are built, as both contain the remembered charset. A charset of 0
  // leaves the old value in place, which switches FontHeight to point sizes.
  if (f.charset != 0) f.rememberedCharset = f.charset;
  f.doubleByte = IsDoubleByteCharset(f.rememberedCharset);
  FontKey key = KeyOf(m);
  auto found = m.atlases.find(key);
  if (found != m.atlases.end()) {
    m.atlas = found->second;
  } else {
    FontShapeKey shapeKey = ShapeKeyOf(m);
    auto shape = m.shapes.find(shapeKey);
    if (shape == m.shapes.end()) {
      shape = m.shapes.emplace(shapeKey, RenderShape(f, m.maxTextureWidth)).first;
      ++m.shapeRenders;
    }
    m.atlas = ColourAtlas(shape->second, f);
    ++m.atlasRenders;
    m.atlases.emplace(key, m.atlas);
  }
}

// Both caches are emptied before the rebuild, so the glyphs are rendered afresh and m.atlas is set
// again on return.
void ForgetFonts() {
  TextModule& m = Module();
  ReleaseDeviceObjects(true);  // the textures belong to the atlases dropped here
  m.atlas.reset();
  m.atlases.clear();
  m.shapes.clear();
  RebuildFont();
}

void SetTextFont(const char* face) {
  if (!face) return;
  SetFace(face);
  RebuildFont();
}

// Passing 128 and later 0 is not the same as passing 0 from the start: the remembered 128 makes
// size 12 a character height of 16 instead of a cell height of 12.
void SetTextFontCharset(const char* face, int32_t charset) {
  if (!face) return;
  SetFace(face);
  Module().font.charset = charset;
  RebuildFont();
}

void SetTextSize(int32_t size) {
  FontState& f = Module().font;
  if (size == f.size) return;
  // A negative size becomes 100 just as one above 100 does; 0 is stored as it is.
  f.size = size < 0 || size > 100 ? 100 : size;
  RebuildFont();
}

void SetTextNormal() { SetStyle(false, false); }
void SetTextItalic() { SetStyle(false, true); }
void SetTextBold() { SetStyle(true, false); }
void SetTextBoldItalic() { SetStyle(true, true); }

void SetTextOpaque() {
  Module().font.opaque = true;
  RebuildFont();
}

void SetTextTransparent() {
  Module().font.opaque = false;
  RebuildFont();
}

// Each channel keeps its low eight bits, so 256 counts as 0 and -1 as 255. While the background is
// 0 the next LayoutText shows the new ink without a rebuild. SyncColours replaces it when the
// core's ink differs.
void SetTextColour(int32_t a, int32_t r, int32_t g, int32_t b) {
  Module().font.ink = (static_cast<uint32_t>(a & 0xFF) << 24) | (static_cast<uint32_t>(r & 0xFF) << 16) |
                      (static_cast<uint32_t>(g & 0xFF) << 8) | static_cast<uint32_t>(b & 0xFF);
}

void SyncColours() {
  TextModule& m = Module();
  if (!m.core) return;
  FontState& f = m.font;
  bool rebuild = false;
  if (m.core->InkForeground != f.ink) {
    f.ink = m.core->InkForeground;
    // Ink matters to the atlas only when it is baked in. If the background changes as well, the
    // next test asks for the rebuild, so both changes cost one.
    rebuild = f.background != 0;
  }
  if (m.core->InkBackground != f.background) {
    f.background = m.core->InkBackground;
    rebuild = true;
  }
  if (rebuild) RebuildFont();
}

// Sums the advances of the whole string. A line feed adds nothing and starts no new line, so the
// result for two lines is their widths together.
int32_t TextWidth(const char* text) {
  const FontAtlas* atlas = Module().atlas.get();
  if (!text || !atlas) return 0;
  int32_t width = 0;
  for (const unsigned char* c = reinterpret_cast<const unsigned char*>(text); *c; ++c)
    if (*c > 31) width += atlas->advance[*c - kFirstCode];
  return width;
}

// The tallest single cell in the text, not multiplied by the number of lines; 0 when nothing
// printable is in it.
int32_t TextHeight(const char* text) {
  const FontAtlas* atlas = Module().atlas.get();
  if (!text || !atlas) return 0;
  int32_t height = 0;
  for (const unsigned char* c = reinterpret_cast<const unsigned char*>(text); *c; ++c)
    if (*c > 31) height = std::max(height, atlas->cellHeight[*c - kFirstCode]);
  return height;
}

int32_t GetTextSize() { return Module().font.size; }
// 0 is normal, 1 italic, 2 bold and 3 both.
int32_t GetTextStyle() { return (Module().font.bold ? 2 : 0) + (Module().font.italic ? 1 : 0); }
int32_t GetTextBackgroundType() { return Module().font.opaque ? 1 : 0; }

std::vector<TextVertex> LayoutText(int32_t x, int32_t y, const char* text) {
  std::vector<TextVertex> corners;
  const TextModule& m = Module();
  const FontAtlas* atlas = m.atlas.get();
  if (!text || !atlas) return corners;
  const FontState& f = m.font;
  // White leaves baked ink unchanged. An ink of exactly 0, whose alpha is 0 too, is replaced by an
  // opaque near-black.
  uint32_t diffuse = f.background != 0 ? 0xFFFFFFFFu : (f.ink != 0 ? f.ink : 0xFF010101u);
  float W = static_cast<float>(atlas->width), H = static_cast<float>(atlas->height);
  float penX = static_cast<float>(x), penY = static_cast<float>(y);
  const GlyphRect& space = atlas->rects[0];
  corners.reserve(6 * std::strlen(text));
  for (const unsigned char* c = reinterpret_cast<const unsigned char*>(text); *c; ++c) {
    if (*c == 10) {
      penX = static_cast<float>(x);
      // The line step is the height of the first cell with its extra texel: a cell of 20 at scale
      // 1 moves down 21.
      penY += H * (space.vBottom - space.vTop) / atlas->scale;
      continue;
    }
    if (*c < 32) continue;
    int32_t index = *c - kFirstCode;
    const GlyphRect& r = atlas->rects[index];
    float w = W * (r.uRight - r.uLeft) / atlas->scale;
    float h = H * (r.vBottom - r.vTop) / atlas->scale;
    float x0 = penX - 0.5f, y0 = penY - 0.5f, x1 = penX + w - 0.5f, y1 = penY + h - 0.5f;
    auto corner = [&](float cx, float cy, float u, float v) {
      corners.push_back(TextVertex{cx, cy, 0.9f, 1.0f, diffuse, u, v});
    };
    // Two triangles with the same winding, six corners per glyph, which is what the reserve above
    // counts on.
    corner(x0, y1, r.uLeft, r.vBottom);
    corner(x0, y0, r.uLeft, r.vTop);
    corner(x1, y1, r.uRight, r.vBottom);
    corner(x1, y0, r.uRight, r.vTop);
    corner(x1, y1, r.uRight, r.vBottom);
    corner(x0, y0, r.uLeft, r.vTop);
    // The step comes from the advance, not from w: a plain cell of 10 at scale 1 draws 11 wide but
    // moves 10, so neighbouring quads overlap by one.
    penX += static_cast<float>(atlas->advance[index]);
  }
  return corners;
}

}  // namespace engine::text

namespace engine::text {

// Follows LayoutText, but starts at the origin, has y pointing up, takes ten atlas pixels as one
// unit and puts no colour in the corners. Lines therefore go toward negative y.
std::vector<Text3DVertex> LayoutText3D(const char* text) {
  std::vector<Text3DVertex> corners;
  const FontAtlas* atlas = Module().atlas.get();
  if (!text || !atlas) return corners;
  float W = static_cast<float>(atlas->width), H = static_cast<float>(atlas->height);
  float penX = 0.0f, penY = 0.0f;
  const GlyphRect& space = atlas->rects[0];
  corners.reserve(6 * std::strlen(text));
  for (const unsigned char* c = reinterpret_cast<const unsigned char*>(text); *c; ++c) {
    if (*c == 10) {
      penX = 0.0f;
      penY -= H * (space.vBottom - space.vTop) / atlas->scale / 10.0f;
      continue;
    }
    if (*c < 32) continue;
    int32_t index = *c - kFirstCode;
    const GlyphRect& r = atlas->rects[index];
    float w = W * (r.uRight - r.uLeft) / atlas->scale;
    float h = H * (r.vBottom - r.vTop) / atlas->scale;
    // A quad 21 pixels wide becomes 2.1 units, without the half-pixel shift of the screen layout.
    float x0 = penX, y0 = penY, x1 = penX + w / 10.0f, y1 = penY - h / 10.0f;
    auto corner = [&](float cx, float cy, float u, float v) {
      corners.push_back(Text3DVertex{cx, cy, 0.0f, 0.0f, 0.0f, -1.0f, u, v});
    };
    corner(x0, y1, r.uLeft, r.vBottom);
    corner(x0, y0, r.uLeft, r.vTop);
    corner(x1, y1, r.uRight, r.vBottom);
    corner(x1, y0, r.uRight, r.vTop);
    corner(x1, y1, r.uRight, r.vBottom);
    corner(x0, y0, r.uLeft, r.vTop);
    penX += static_cast<float>(atlas->advance[index]) / 10.0f;
  }
  return corners;
}

}  // namespace engine::text
