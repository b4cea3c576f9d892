#pragma once
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

// Installed fonts through fontconfig, rendered by FreeType. Sizes follow the
// Windows convention: a positive height is the cell height in pixels (ascent
// plus descent), a negative one the character (em) height.
namespace platform::font {

struct FontMatch {
  std::string file;
  int32_t index = 0;
  bool bold = false;    // the file itself is bold (else bold is synthesised)
  bool italic = false;  // the file itself is italic or oblique
};

// The installed font for a family name. "Fixedsys" maps to DejaVu Sans Mono;
// other names go through fontconfig's substitutions (Arial to a
// metric-compatible face, for example). Nothing when no font is installed.
std::optional<FontMatch> MatchFont(const std::string& family, bool bold, bool italic);

// The installed family names, sorted, each once.
std::vector<std::string> ListFamilies();

struct Glyph {
  int32_t advance = 0;           // pixels the pen moves
  int32_t left = 0, top = 0;     // bitmap origin from the pen, top above the baseline
  int32_t width = 0, rows = 0;
  std::vector<uint8_t> coverage;  // width x rows, 0 (empty) to 255 (covered), anti-aliased
};

class Face {
 public:
  // Null when the file cannot be read or the size cannot be set.
  static std::unique_ptr<Face> Open(const FontMatch& match, int32_t height, bool bold, bool italic);
  virtual ~Face() = default;
  virtual int32_t CellHeight() const = 0;
  virtual int32_t Ascent() const = 0;
  // Renders one Unicode character (the font's missing-glyph sign when it has none).
  virtual bool Render(uint32_t codePoint, Glyph& out) = 0;
};

}  // namespace platform::font
