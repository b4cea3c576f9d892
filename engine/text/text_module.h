#pragma once
// The text library's own state (not part of its public surface).
#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

#include "engine/core/core_data.h"
#include "engine/core/position_record.h"

namespace engine::text {

constexpr int32_t kFirstCode = 32;
constexpr int32_t kCodeCount = 224;  // codes 32..255

struct FontState {
  std::string face = "fixedsys";  // at most 80 characters
  int32_t size = 12;               // 0..100; a cell height in pixels for character set 0
  bool bold = false, italic = false;
  int32_t charset = 0;
  int32_t rememberedCharset = 0;   // the last non-zero character set ever set
  bool doubleByte = false;
  bool opaque = false;
  uint32_t ink = 0xFFFFFFFF;
  uint32_t background = 0xFF000000;
};

struct GlyphRect {
  float uLeft = 0, vTop = 0, uRight = 0, vBottom = 0;
};

struct FontShape;

// The font rendered once into a square A4R4G4B4 texture image, codes 32..255.
// Its metrics are there from the start; its texels are coloured from the
// glyph shape the first time they are asked for, so a font whose text is
// measured but never drawn (a run that draws no frame) colours nothing.
struct FontAtlas {
  int32_t width = 0, height = 0;
  float scale = 1.0f;  // the atlas was rendered this much smaller than drawn
  GlyphRect rects[kCodeCount];
  int32_t advance[kCodeCount] = {};
  int32_t cellHeight[kCodeCount] = {};

  // The colours the texels are made in.
  std::shared_ptr<const FontShape> shape;
  uint32_t ink = 0, background = 0;
  bool opaque = false;

  // width x height, A4R4G4B4.
  const std::vector<uint16_t>& Texels() const;
  // Whether the texels have been asked for (tests).
  bool Coloured() const { return coloured_; }

 private:
  mutable std::vector<uint16_t> texels_;
  mutable bool coloured_ = false;
};

// Everything an atlas's pixels and metrics depend on.
struct FontKey {
  std::string face;
  int32_t size, charset, remembered;
  bool bold, italic, opaque;
  uint32_t ink, background, maxTexture;
  bool operator<(const FontKey& o) const {
    return std::tie(face, size, charset, remembered, bold, italic, opaque, ink, background, maxTexture) <
           std::tie(o.face, o.size, o.charset, o.remembered, o.bold, o.italic, o.opaque, o.ink, o.background,
                    o.maxTexture);
  }
};

// The glyphs of a font state without its colours: their coverage laid out
// in the atlas's square (0 empty to 255 covered) and their metrics. Atlases
// that differ only in ink, background or opacity are coloured from one shape.
struct FontShape {
  int32_t width = 0;  // the square's side in texels
  float scale = 1.0f;
  std::vector<uint8_t> coverage;  // width x width
  GlyphRect rects[kCodeCount];
  int32_t advance[kCodeCount] = {};
  int32_t cellHeight[kCodeCount] = {};
};

// Everything a shape's coverage and metrics depend on.
struct FontShapeKey {
  std::string face;
  int32_t size, charset, remembered;
  bool bold, italic;
  uint32_t maxTexture;
  bool operator<(const FontShapeKey& o) const {
    return std::tie(face, size, charset, remembered, bold, italic, maxTexture) <
           std::tie(o.face, o.size, o.charset, o.remembered, o.bold, o.italic, o.maxTexture);
  }
};

// One corner of a screen-space text quad (XYZRHW | DIFFUSE | TEX1, 28 bytes).
struct TextVertex {
  float x, y, z, rhw;
  uint32_t diffuse;
  float u, v;
};

// One corner of a 3D text quad (XYZ | NORMAL | TEX1, 32 bytes).
struct Text3DVertex {
  float x, y, z;
  float nx, ny, nz;
  float u, v;
};

struct TextModule {
  engine::core::CoreData* core = nullptr;
  engine::core::ErrorHandlerState* errors = nullptr;
  void (*allocString)(char** str, int32_t size) = nullptr;

  // The string commands' scratch space: grown (never shrunk) before an input
  // text is copied into it.
  std::vector<char> work = std::vector<char>(257, 0);
  // The text last given to FirstToken and how far NextToken has walked it.
  std::vector<char> tokens = std::vector<char>(100, 0);
  size_t tokenPosition = 0;

  FontState font;
  // Where 3D text stands: its matrix is the world transform of DrawText3D.
  // It starts as the identity (text at the origin), not as zeros, which
  // would draw nothing.
  engine::core::PositionRecord position{};
  // Atlases built so far, by the state they were built for: a rebuild to a
  // state seen before takes its atlas from here instead of rendering again.
  std::map<FontKey, std::shared_ptr<FontAtlas>> atlases;
  // Glyph shapes rendered so far: a new ink or background on a shape seen
  // before only colours its coverage.
  std::map<FontShapeKey, std::shared_ptr<const FontShape>> shapes;
  std::shared_ptr<FontAtlas> atlas;  // the current font's
  int32_t atlasRenders = 0;          // atlases rendered since start (tests)
  int32_t shapeRenders = 0;          // glyph shapes rendered since start (tests)
  int32_t rebuilds = 0;              // RebuildFont calls since start (tests)
  uint32_t maxTextureWidth = 4096;   // the device's limit, when there is one
};

TextModule& Module();

// Makes room in the work buffer for a text of `length` bytes and returns it.
char* GrowWorkBuffer(size_t length);
// A new string holding `text` (length bytes), from AllocString; raises error
// 101 and returns null when no storage is given. Releases `previous` first.
char* CopyToNewString(char* previous, const char* text, size_t length);
char* ReturnWorkString(char* previous);

// Makes the atlas of the current font state current (from the cache when it
// was built before) and prepares the drawing buffers.
void RebuildFont();
// The quads of a text drawn at x, y with the current atlas (6 corners per character).
std::vector<TextVertex> LayoutText(int32_t x, int32_t y, const char* text);
// The quads of DrawText3D in the x-y plane (6 corners per character): the
// first line's top edge on y = 0 from x = 0 on, a tenth of a unit per pixel,
// y up, facing -z.
std::vector<Text3DVertex> LayoutText3D(const char* text);
// Drops the device objects: the vertex buffer, and with `all` the textures
// of every cached atlas (the device is going away).
void ReleaseDeviceObjects(bool all);
// The largest atlas the current device takes (4096 without a device).
uint32_t DeviceTextureLimit();
// Takes the ink and background from the core record, rebuilding as needed.
void SyncColours();
// Drops every cached atlas and shape with their textures and rebuilds the
// current font afresh (a font file that may have changed is read again).
void ForgetFonts();

}  // namespace engine::text
