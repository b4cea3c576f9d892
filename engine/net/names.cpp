#include "engine/net/names.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/fs.h"

namespace engine::net {
namespace {

// Base letters of U+00C0 to U+00FF and U+0100 to U+017F, one per character.
// Capitals stand for two letters (A ae, O oe, J ij, T th, S ss); '-' is no
// letter (the multiplication and division signs).
constexpr char kLatin1Letters[] = "aaaaaaAceeeeiiiidnooooo-ouuuuyTSaaaaaaAceeeeiiiidnooooo-ouuuuyTy";
constexpr char kLatinExtendedLetters[] =
    "aaaaaaccccccccddddeeeeeeeeeegggggggghhhhiiiiiiiiiiJJjjkkkllllllllllnnnnnnnnnooooooOOrrrrrrssssssssttttttuuuuuu"
    "uuuuuuwwyyyzzzzzzs";
static_assert(sizeof kLatin1Letters == 64 + 1 && sizeof kLatinExtendedLetters == 128 + 1);

// Greek and Cyrillic letters drawn as Latin ones.
struct LookAlike {
  char32_t code;
  char letter;
};
constexpr LookAlike kLookAlikes[] = {
    {U'\u0391', 'a'}, {U'\u0392', 'b'}, {U'\u0395', 'e'}, {U'\u0396', 'z'}, {U'\u0397', 'h'}, {U'\u0399', 'i'},
    {U'\u039A', 'k'}, {U'\u039C', 'm'}, {U'\u039D', 'n'}, {U'\u039F', 'o'}, {U'\u03A1', 'p'}, {U'\u03A4', 't'},
    {U'\u03A5', 'y'}, {U'\u03A7', 'x'}, {U'\u03B1', 'a'}, {U'\u03B9', 'i'}, {U'\u03BA', 'k'}, {U'\u03BD', 'v'},
    {U'\u03BF', 'o'}, {U'\u03C1', 'p'}, {U'\u03C5', 'u'}, {U'\u0405', 's'}, {U'\u0406', 'i'}, {U'\u0408', 'j'},
    {U'\u0410', 'a'}, {U'\u0412', 'b'}, {U'\u0415', 'e'}, {U'\u041A', 'k'}, {U'\u041C', 'm'}, {U'\u041D', 'h'},
    {U'\u041E', 'o'}, {U'\u0420', 'p'}, {U'\u0421', 'c'}, {U'\u0422', 't'}, {U'\u0425', 'x'}, {U'\u0430', 'a'},
    {U'\u0435', 'e'}, {U'\u043E', 'o'}, {U'\u0440', 'p'}, {U'\u0441', 'c'}, {U'\u0443', 'y'}, {U'\u0445', 'x'},
    {U'\u0455', 's'}, {U'\u0456', 'i'}, {U'\u0458', 'j'},
};

// Characters that are not seen as letters: marks that sit on the letter
// before, spaces of every width, joiners, direction marks, variation selectors.
bool Unseen(char32_t c) {
  return (c >= 0x80 && c <= 0xBF) || (c >= 0x2B0 && c <= 0x36F) || (c >= 0x1AB0 && c <= 0x1AFF) ||
         (c >= 0x1DC0 && c <= 0x1DFF) || (c >= 0x2000 && c <= 0x206F) || (c >= 0x20D0 && c <= 0x20FF) ||
         c == 0x3000 || (c >= 0xFE00 && c <= 0xFE0F) || (c >= 0xFE20 && c <= 0xFE2F) || c == 0xFEFF ||
         (c >= 0xFFF0 && c <= 0xFFFF) || (c >= 0xE0000 && c <= 0xE007F);
}

void AppendLetter(std::u32string& seen, char letter) {
  switch (letter) {
    case 'A': seen += U"ae"; return;
    case 'O': seen += U"oe"; return;
    case 'J': seen += U"lj"; return;  // i reads as l below
    case 'T': seen += U"th"; return;
    case 'S': seen += U"ss"; return;
    case '-': return;
    default: break;
  }
  // The letters that look alike in a list of names read as one.
  const char c = letter == 'i' || letter == '1' || letter == '|' ? 'l' : letter == '0' ? 'o' : letter;
  seen += static_cast<char32_t>(c);
}

// One character as it reads.
void AppendSeen(std::u32string& seen, char32_t c) {
  if (c >= 0xFF01 && c <= 0xFF5E) c -= 0xFEE0;  // full-width forms
  if (c < 0x80) {
    if (c >= 'A' && c <= 'Z') return AppendLetter(seen, static_cast<char>(c - 'A' + 'a'));
    if ((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '|') return AppendLetter(seen, static_cast<char>(c));
    return;  // spaces, punctuation, control characters
  }
  if (c >= 0xC0 && c <= 0xFF) return AppendLetter(seen, kLatin1Letters[c - 0xC0]);
  if (c >= 0x100 && c <= 0x17F) return AppendLetter(seen, kLatinExtendedLetters[c - 0x100]);
  if (c == 0x192) return AppendLetter(seen, 'f');
  for (const LookAlike& l : kLookAlikes)
    if (l.code == c) return AppendLetter(seen, l.letter);
  if (Unseen(c)) return;
  seen += c;
}

// The code points of a valid UTF-8 text, or nothing.
std::optional<std::u32string> DecodeUtf8(const std::string& text) {
  std::u32string out;
  for (size_t i = 0; i < text.size();) {
    const auto b = static_cast<uint8_t>(text[i]);
    int extra = 0;
    char32_t c = 0;
    if (b < 0x80) {
      c = b;
    } else if (b >= 0xC2 && b <= 0xDF) {
      extra = 1, c = b & 0x1F;
    } else if (b >= 0xE0 && b <= 0xEF) {
      extra = 2, c = b & 0x0F;
    } else if (b >= 0xF0 && b <= 0xF4) {
      extra = 3, c = b & 0x07;
    } else {
      return std::nullopt;
    }
    if (i + static_cast<size_t>(extra) >= text.size() && extra > 0) return std::nullopt;
    for (int k = 1; k <= extra; ++k) {
      const auto n = static_cast<uint8_t>(text[i + static_cast<size_t>(k)]);
      if ((n & 0xC0) != 0x80) return std::nullopt;
      c = (c << 6) | (n & 0x3F);
    }
    // Overlong forms, surrogates and code points past U+10FFFF are no UTF-8.
    if ((extra == 2 && c < 0x800) || (extra == 3 && (c < 0x10000 || c > 0x10FFFF)) || (c >= 0xD800 && c <= 0xDFFF))
      return std::nullopt;
    out += c;
    i += static_cast<size_t>(extra) + 1;
  }
  return out;
}

// The ways a name reads: as Windows-1252, and as UTF-8 when it is that.
std::vector<std::u32string> Readings(const std::string& name) {
  std::u32string single;
  bool beyondAscii = false;
  for (const char ch : name) {
    const auto b = static_cast<uint8_t>(ch);
    beyondAscii = beyondAscii || b >= 0x80;
    AppendSeen(single, platform::fs::Cp1252ToCodePoint(b));
  }
  std::vector<std::u32string> readings{single};
  if (!beyondAscii) return readings;
  if (auto decoded = DecodeUtf8(name)) {
    std::u32string wide;
    for (const char32_t c : *decoded) AppendSeen(wide, c);
    readings.push_back(std::move(wide));
  }
  return readings;
}

}  // namespace

bool NamesLookAlike(const std::string& a, const std::string& b) {
  for (const std::u32string& x : Readings(a))
    for (const std::u32string& y : Readings(b))
      if (x == y) return true;
  return false;
}

}  // namespace engine::net
