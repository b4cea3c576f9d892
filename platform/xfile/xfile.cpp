#include "platform/xfile/xfile.h"

#include <zlib.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cctype>
#include <charconv>
#include <cmath>
#include <cstring>
#include <string_view>
#include <unordered_map>

namespace platform::xfile {

namespace {

// The standard templates every reader knows: retained mode, skinning and vertex data.
constexpr const char* kBuiltInTemplates = R"(
template Header { <3D82AB43-62DA-11CF-AB39-0020AF71E433> WORD major; WORD minor; DWORD flags; }
template Vector { <3D82AB5E-62DA-11CF-AB39-0020AF71E433> FLOAT x; FLOAT y; FLOAT z; }
template Coords2d { <F6F23F44-7686-11CF-8F52-0040333594A3> FLOAT u; FLOAT v; }
template Matrix4x4 { <F6F23F45-7686-11CF-8F52-0040333594A3> array FLOAT matrix[16]; }
template ColorRGBA { <35FF44E0-6C7C-11CF-8F52-0040333594A3> FLOAT red; FLOAT green; FLOAT blue; FLOAT alpha; }
template ColorRGB { <D3E16E81-7835-11CF-8F52-0040333594A3> FLOAT red; FLOAT green; FLOAT blue; }
template IndexedColor { <1630B820-7842-11CF-8F52-0040333594A3> DWORD index; ColorRGBA indexColor; }
template Boolean { <4885AE61-78E8-11CF-8F52-0040333594A3> WORD truefalse; }
template Boolean2d { <4885AE63-78E8-11CF-8F52-0040333594A3> Boolean u; Boolean v; }
template MaterialWrap { <4885AE60-78E8-11CF-8F52-0040333594A3> Boolean u; Boolean v; }
template TextureFilename { <A42790E1-7810-11CF-8F52-0040333594A3> STRING filename; }
template Material { <3D82AB4D-62DA-11CF-AB39-0020AF71E433> ColorRGBA faceColor; FLOAT power;
  ColorRGB specularColor; ColorRGB emissiveColor; [...] }
template MeshFace { <3D82AB5F-62DA-11CF-AB39-0020AF71E433> DWORD nFaceVertexIndices;
  array DWORD faceVertexIndices[nFaceVertexIndices]; }
template MeshFaceWraps { <4885AE62-78E8-11CF-8F52-0040333594A3> DWORD nFaceWrapValues;
  array Boolean2d faceWrapValues[nFaceWrapValues]; }
template MeshTextureCoords { <F6F23F40-7686-11CF-8F52-0040333594A3> DWORD nTextureCoords;
  array Coords2d textureCoords[nTextureCoords]; }
template MeshMaterialList { <F6F23F42-7686-11CF-8F52-0040333594A3> DWORD nMaterials; DWORD nFaceIndexes;
  array DWORD faceIndexes[nFaceIndexes]; [Material <3D82AB4D-62DA-11CF-AB39-0020AF71E433>] }
template MeshNormals { <F6F23F43-7686-11CF-8F52-0040333594A3> DWORD nNormals; array Vector normals[nNormals];
  DWORD nFaceNormals; array MeshFace faceNormals[nFaceNormals]; }
template MeshVertexColors { <1630B821-7842-11CF-8F52-0040333594A3> DWORD nVertexColors;
  array IndexedColor vertexColors[nVertexColors]; }
template Mesh { <3D82AB44-62DA-11CF-AB39-0020AF71E433> DWORD nVertices; array Vector vertices[nVertices];
  DWORD nFaces; array MeshFace faces[nFaces]; [...] }
template FrameTransformMatrix { <F6F23F41-7686-11CF-8F52-0040333594A3> Matrix4x4 frameMatrix; }
template Frame { <3D82AB46-62DA-11CF-AB39-0020AF71E433> [...] }
template FloatKeys { <10DD46A9-775B-11CF-8F52-0040333594A3> DWORD nValues; array FLOAT values[nValues]; }
template TimedFloatKeys { <F406B180-7B3B-11CF-8F52-0040333594A3> DWORD time; FloatKeys tfkeys; }
template AnimationKey { <10DD46A8-775B-11CF-8F52-0040333594A3> DWORD keyType; DWORD nKeys;
  array TimedFloatKeys keys[nKeys]; }
template AnimationOptions { <E2BF56C0-840F-11CF-8F52-0040333594A3> DWORD openclosed; DWORD positionquality; }
template Animation { <3D82AB4F-62DA-11CF-AB39-0020AF71E433> [...] }
template AnimationSet { <3D82AB50-62DA-11CF-AB39-0020AF71E433> [Animation <3D82AB4F-62DA-11CF-AB39-0020AF71E433>] }
template AnimTicksPerSecond { <9E415A43-7BA6-4A73-8743-B73D47E88476> DWORD AnimTicksPerSecond; }
template XSkinMeshHeader { <3CF169CE-FF7C-44AB-93C0-F78F62D172E2> WORD nMaxSkinWeightsPerVertex;
  WORD nMaxSkinWeightsPerFace; WORD nBones; }
template VertexDuplicationIndices { <B8D65549-D7C9-4995-89CF-53A9A8B031E3> DWORD nIndices;
  DWORD nOriginalVertices; array DWORD indices[nIndices]; }
template SkinWeights { <6F0D123B-BAD2-4167-A0D0-80224F25FABB> STRING transformNodeName; DWORD nWeights;
  array DWORD vertexIndices[nWeights]; array FLOAT weights[nWeights]; Matrix4x4 matrixOffset; }
template FVFData { <B6E70A0E-8EF9-4E83-94AD-ECC8B0C04897> DWORD dwFVF; DWORD nDWords; array DWORD data[nDWords]; }
template VertexElement { <F752461C-1E23-48F6-B9F8-8350850F336F> DWORD Type; DWORD Method; DWORD Usage;
  DWORD UsageIndex; }
template DeclData { <BF22E553-292C-4781-9FEA-62BD554BDD93> DWORD nElements; array VertexElement Elements[nElements];
  DWORD nDWords; array DWORD data[nDWords]; }
)";

// A token's text points into the bytes being read (or a static name), which
// outlive the parse; callers copy it where an object keeps it.
struct Token {
  enum Kind { kEnd, kName, kString, kInteger, kFloat, kGuid, kPunct, kTemplate } kind = kEnd;
  std::string_view text;
  double number = 0;
  uint32_t bits = 0;
  char punct = 0;
  // For a number of the short forms: 1 when a fraction digit is not zero (2
  // when its float is sure to be a fraction too), 0 when the value is whole;
  // -1 for every other number.
  int8_t fraction = -1;
};

struct Refused {
  std::string why;
};

// The binary form's punctuation words that may end a string token.
constexpr uint16_t kCommaToken = 19;
constexpr uint16_t kSemicolonToken = 20;

// Character classes of the text form, one table lookup per byte.
enum CharClass : uint8_t {
  kSpace = 1,       // blanks, line ends and NUL
  kPunctChar = 2,   // { } , ; [ ] ( ) .
  kDigit = 4,
  kNumberChar = 8,  // what a number's run takes: digits, signs, '.', 'e', 'E'
  kNameStart = 16,  // letters and '_'
  kNameChar = 32,   // letters, digits, '_' and '-'
  kSeparator = 64,  // ',' and ';', which a data object's values pass over
};
constexpr std::array<uint8_t, 256> MakeClasses() {
  std::array<uint8_t, 256> t{};
  for (int c : {int{' '}, int{'\t'}, int{'\r'}, int{'\n'}, 0}) t[static_cast<size_t>(c)] |= kSpace;
  for (char c : std::string_view("{},;[]().")) t[static_cast<uint8_t>(c)] |= kPunctChar;
  t[','] |= kSeparator;
  t[';'] |= kSeparator;
  for (int c = '0'; c <= '9'; ++c) t[static_cast<size_t>(c)] |= kDigit | kNumberChar | kNameChar;
  for (char c : std::string_view("-+.eE")) t[static_cast<uint8_t>(c)] |= kNumberChar;
  for (int c = 'a'; c <= 'z'; ++c) t[static_cast<size_t>(c)] |= kNameStart | kNameChar;
  for (int c = 'A'; c <= 'Z'; ++c) t[static_cast<size_t>(c)] |= kNameStart | kNameChar;
  t['_'] |= kNameStart | kNameChar;
  t['-'] |= kNameChar;
  return t;
}
constexpr std::array<uint8_t, 256> kClasses = MakeClasses();
inline bool Is(uint8_t c, uint8_t cls) { return (kClasses[c] & cls) != 0; }

// Names compared as exporters write them: keywords and template names in any letter case.
bool SameNoCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    const auto x = static_cast<unsigned char>(a[i]), y = static_cast<unsigned char>(b[i]);
    if (x != y && std::tolower(x) != std::tolower(y)) return false;
  }
  return true;
}

// How a number is kept (see ValueKind): an integer token in 32 bits when
// they stand for its value; a float token in a float's 32 bits when every
// reading (its float, its bits, whether and which count it gives) comes out
// as from the value read: when the float is the value, or both are fractions,
// or both are negative. Anything else keeps the whole value aside.
// Whether v equals its floor (NaN does not); one conversion below 2^52, which every larger double is.
inline bool Whole(double v) {
  if (std::isnan(v)) return false;
  if (!(std::fabs(v) < 4503599627370496.0)) return true;
  return static_cast<double>(static_cast<int64_t>(v)) == v;
}

ValueKind PackNumber(double v, bool integer, std::vector<Value>& wide, uint32_t* word) {
  uint32_t bits;
  if (integer) {
    const double clamped = v < -2147483648.0 ? -2147483648.0 : (v > 4294967295.0 ? 4294967295.0 : v);
    bits = static_cast<uint32_t>(static_cast<int64_t>(clamped));
    if (!std::signbit(v) && v == static_cast<double>(bits)) {
      *word = bits;
      return ValueKind::kInteger;
    }
  } else {
    const float f = static_cast<float>(v);
    const double back = f;
    bits = std::bit_cast<uint32_t>(f);
    if (back == v || (!Whole(v) && !Whole(back)) || (v < 0 && back < 0)) {
      *word = bits;
      return ValueKind::kFloat;
    }
  }
  *word = static_cast<uint32_t>(wide.size());
  Value value;
  value.number = v;
  value.bits = bits;
  value.isInteger = integer;
  wide.push_back(value);
  return ValueKind::kWide;
}

// PackNumber of a number token, the short forms' common cases in line: a
// count, a whole float below 2^24 (which a float holds), a fraction whose
// float is one too.
inline ValueKind PackToken(const Token& t, std::vector<Value>& wide, uint32_t* word) {
  if (t.fraction == 2) {
    *word = t.bits;
    return ValueKind::kFloat;
  }
  if (t.fraction >= 0) {
    const double v = t.number;
    if (t.kind == Token::kInteger) {
      if (v >= 0 && v <= 4294967295.0 && !std::signbit(v)) {
        *word = static_cast<uint32_t>(v);
        return ValueKind::kInteger;
      }
    } else if (t.fraction == 0 ? std::fabs(v) < 16777216.0 : std::fabs(t.number) < 8388608.0) {
      const auto f = static_cast<float>(v);
      if (t.fraction == 0 || static_cast<float>(static_cast<int32_t>(f)) != f) {
        *word = t.bits;
        return ValueKind::kFloat;
      }
    }
  }
  return PackNumber(t.number, t.kind == Token::kInteger, wide, word);
}

// A number's text read to the double nearest to it. Plain integers and plain
// decimals of at most 15 digits (the forms writers use) are computed exactly
// here: the digits as an integer are exact in a double, as is a power of ten
// up to 10^22, so one division rounds once, to the same double a full
// conversion gives. Everything else goes to from_chars.
bool ReadNumber(const char* first, const char* last, double& v) {
  const char* p = first;
  const bool negative = p < last && *p == '-';
  if (p < last && (*p == '-' || *p == '+')) ++p;
  uint64_t digits = 0;
  int count = 0, fraction = -1;
  const char* q = p;
  for (; q < last; ++q) {
    if (*q >= '0' && *q <= '9') {
      digits = digits * 10 + static_cast<uint64_t>(*q - '0');
      ++count;
      if (fraction >= 0) ++fraction;
    } else if (*q == '.' && fraction < 0) {
      fraction = 0;
    } else {
      break;
    }
  }
  if (q == last && count > 0 && count <= 15 && q > p && *p != '.' && q[-1] != '.') {
    static constexpr double kTens[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,  1e9,  1e10, 1e11,
                                       1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
    double m = static_cast<double>(digits);
    if (fraction > 0) m /= kTens[fraction];
    v = negative ? -m : m;
    return true;
  }
  if (first < last && *first == '+') ++first;
  auto [ptr, ec] = std::from_chars(first, last, v);
  return ec == std::errc() && ptr == last;
}

class Lexer {
 public:
  Lexer(const uint8_t* data, size_t size, bool binary, int32_t floatBits)
      : p_(data), end_(data + size), binary_(binary), floatBits_(floatBits) {}

  Token Next() {
    Token t;
    Next(t);
    return t;
  }
  // The next token into `t` (the parser's loops reuse one token, which
  // copies nothing per value). Only the fields of its kind are meaningful.
  void Next(Token& t) {
    t.kind = Token::kEnd;
    t.fraction = -1;
    if (binary_) {
      NextBinary(t);
    } else {
      NextText(t, kSpace);
    }
  }
  // The next token that is no ',' or ';' (inside a data object they only
  // separate values, so the text form passes over them with the blanks).
  void NextValue(Token& t) {
    t.kind = Token::kEnd;
    t.fraction = -1;
    if (binary_) {
      do {
        t.kind = Token::kEnd;
        NextBinary(t);
      } while (t.kind == Token::kPunct && (t.punct == ',' || t.punct == ';'));
    } else {
      NextText(t, kSpace | kSeparator);
    }
  }

  // Inside a data object of a text file: the next value when it is a number
  // of the common forms that the object keeps in 32 bits (a count; a float
  // whose every reading is the value's, as PackToken decides), with its kind
  // and word, without a token. False, with only blanks and separators passed,
  // for anything else.
  bool NextPackedNumber(ValueKind* kind, uint32_t* word) {
    if (binary_) return false;
    while (p_ < end_ && Is(*p_, kSpace | kSeparator)) ++p_;
    if (p_ >= end_ || !(Is(*p_, kDigit) || *p_ == '-' || *p_ == '+')) return false;
    Short n;
    if (!ReadShort(n)) return false;
    if (n.fractionDigits < 0) {
      if (n.negative || n.digits > 0xFFFFFFFFu) return false;
      *kind = ValueKind::kInteger;
      *word = static_cast<uint32_t>(n.digits);
      p_ = n.end;
      return true;
    }
    if (!n.fractionNonZero) {
      // A whole value that a float holds.
      if (n.whole >= 16777216) return false;
      const double v = static_cast<double>(n.whole);
      *word = std::bit_cast<uint32_t>(static_cast<float>(n.negative ? -v : v));
    } else {
      const double v = n.Value();
      const auto f = static_cast<float>(v);
      if (FractionKind(n) == 1 && !(std::fabs(v) < 8388608.0 && static_cast<float>(static_cast<int32_t>(f)) != f))
        return false;
      *word = std::bit_cast<uint32_t>(f);
    }
    *kind = ValueKind::kFloat;
    p_ = n.end;
    return true;
  }

 private:
  void NextText(Token& t, uint8_t skip) {
    for (;;) {
      while (p_ < end_ && Is(*p_, skip)) ++p_;
      if (p_ >= end_) return;
      if (*p_ == '#' || (*p_ == '/' && p_ + 1 < end_ && p_[1] == '/')) {
        const void* line = std::memchr(p_, '\n', static_cast<size_t>(end_ - p_));
        p_ = line ? static_cast<const uint8_t*>(line) : end_;
        continue;
      }
      break;
    }
    const uint8_t c = *p_;
    const bool fraction = c == '.' && p_ + 1 < end_ && Is(p_[1], kDigit);
    if (!fraction && Is(c, kPunctChar)) {
      t.kind = Token::kPunct;
      t.punct = static_cast<char>(c);
      ++p_;
      return;
    }
    if (c == '<') {
      const uint8_t* close = static_cast<const uint8_t*>(std::memchr(p_, '>', static_cast<size_t>(end_ - p_)));
      if (!close) throw Refused{"an identifier in <> is not closed"};
      t.kind = Token::kGuid;
      p_ = close + 1;
      return;
    }
    if (c == '"') {
      const uint8_t* close =
          static_cast<const uint8_t*>(std::memchr(p_ + 1, '"', static_cast<size_t>(end_ - p_ - 1)));
      if (!close) throw Refused{"a string is not closed"};
      t.kind = Token::kString;
      t.text = View(p_ + 1, close);
      p_ = close + 1;
      return;
    }
    if (Is(c, kDigit) || c == '-' || c == '+' || fraction) {
      if (ShortNumber(t)) return;
      const uint8_t* s = p_;
      bool integer = true, digitsOnly = true;
      while (p_ < end_ && Is(*p_, kNumberChar)) {
        if (*p_ == '.' || *p_ == 'e' || *p_ == 'E') integer = false;
        if (!Is(*p_, kDigit)) digitsOnly = false;
        ++p_;
      }
      // Digits run straight into letters: a name that starts with a digit ("12box").
      if (digitsOnly && p_ < end_ && Is(*p_, kNameStart)) {
        while (p_ < end_ && Is(*p_, kNameChar)) ++p_;
        t.text = View(s, p_);
        t.kind = Token::kName;
        return;
      }
      double v = 0;
      if (!ReadNumber(reinterpret_cast<const char*>(s), reinterpret_cast<const char*>(p_), v))
        throw Refused{"a number cannot be read"};
      SetNumber(t, v, integer);
      return;
    }
    if (Is(c, kNameStart)) {
      const uint8_t* s = p_;
      while (p_ < end_ && Is(*p_, kNameChar)) ++p_;
      t.text = View(s, p_);
      t.kind = SameNoCase(t.text, "template") ? Token::kTemplate : Token::kName;
      return;
    }
    throw Refused{"an unexpected character"};
  }

  // An integer's 32 bits (clamped to the range of int32 and uint32) or a float's.
  static void SetNumber(Token& t, double v, bool integer) {
    t.kind = integer ? Token::kInteger : Token::kFloat;
    t.number = v;
    if (integer) {
      const double clamped = v < -2147483648.0 ? -2147483648.0 : (v > 4294967295.0 ? 4294967295.0 : v);
      t.bits = static_cast<uint32_t>(static_cast<int64_t>(clamped));
    } else {
      t.bits = std::bit_cast<uint32_t>(static_cast<float>(v));
    }
  }

  // How many of the eight bytes (the first in the lowest) are digits before the first that is not.
  static int LeadingDigits(uint64_t chunk) {
    // A byte is a digit when its high half is 3 and adding 6 leaves it so.
    const uint64_t notDigit =
        ((chunk & 0xF0F0F0F0F0F0F0F0ull) ^ 0x3030303030303030ull) |
        (((chunk + 0x0606060606060606ull) & 0xF0F0F0F0F0F0F0F0ull) ^ 0x3030303030303030ull);
    return notDigit == 0 ? 8 : std::countr_zero(notDigit) / 8;
  }
  // The number of eight digit values, one a byte, the first (most significant) in the lowest byte.
  static uint64_t EightDigits(uint64_t v) {
    v = (v * 10) + (v >> 8);
    return (((v & 0x000000FF000000FFull) * (100 + (1000000ull << 32))) +
            (((v >> 16) & 0x000000FF000000FFull) * (1 + (10000ull << 32)))) >> 32;
  }

  // A number of the common forms: [sign] digits [. digits], at most 15
  // digits in all, ended by a byte that cannot continue a number (and, for
  // bare digits, cannot continue a name).
  struct Short {
    const uint8_t* end;     // the byte after it
    uint64_t digits;        // every digit, as one integer
    uint64_t whole;         // the digits before the point
    int fractionDigits;     // -1: no point (an integer)
    bool negative;
    bool fractionNonZero;   // a digit after the point is not 0
    // Its value, the one ReadNumber gives: the digits and a power of ten up
    // to 10^15 are exact in a double, so one division rounds once, to the
    // nearest double.
    double Value() const {
      static constexpr double kTens[] = {1e0, 1e1, 1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                         1e8, 1e9, 1e10, 1e11, 1e12, 1e13, 1e14, 1e15};
      double m = static_cast<double>(digits);
      if (fractionDigits > 0) m /= kTens[fractionDigits];
      return negative ? -m : m;
    }
  };
  // Kept in line in both callers: out of line, with the number handed back
  // through memory, it cost a text mesh's parse a fifth of its time.
  [[gnu::always_inline]] bool ReadShort(Short& n) const {
    const uint8_t* q = p_;
    n.negative = *q == '-';
    if (*q == '-' || *q == '+') ++q;
    uint64_t digits = 0;
    const uint8_t* whole = q;
    for (unsigned d; q < end_ && (d = static_cast<unsigned>(*q) - '0') < 10; ++q) digits = digits * 10 + d;
    const auto wholeDigits = q - whole;
    int64_t fractionDigits = -1;
    unsigned fractionBits = 0;
    n.whole = digits;
    if (q < end_ && *q == '.') {
      const uint8_t* fraction = ++q;
      // Up to eight digits at once where eight bytes remain (writers put six).
      if (end_ - q >= 8) {
        uint64_t chunk;
        std::memcpy(&chunk, q, 8);
        const int count = LeadingDigits(chunk);
        if (count > 0) {
          const uint64_t value = EightDigits((chunk - 0x3030303030303030ull) << (8 * (8 - count)));
          static constexpr uint64_t kScale[9] = {1, 10, 100, 1000, 10000, 100000, 1000000, 10000000, 100000000};
          digits = digits * kScale[count] + value;
          fractionBits = value != 0 ? 1 : 0;
          q += count;
        }
      }
      for (unsigned d; q < end_ && (d = static_cast<unsigned>(*q) - '0') < 10; ++q) {
        digits = digits * 10 + d;
        fractionBits |= d;
      }
      fractionDigits = q - fraction;
    }
    if (wholeDigits == 0 || fractionDigits == 0 || wholeDigits + std::max<int64_t>(fractionDigits, 0) > 15) return false;
    if (q < end_ && Is(*q, kNumberChar)) return false;
    if (fractionDigits < 0 && whole == p_ && q < end_ && Is(*q, kNameStart)) return false;  // "12box"
    n.end = q;
    n.digits = digits;
    n.fractionDigits = static_cast<int>(fractionDigits);
    n.fractionNonZero = fractionBits != 0;
    return true;
  }

  // A value k fraction digits from a whole number lies at least 10^-k from it;
  // below 2^e a float's steps are 2^(e - 23), so below the power of two that
  // keeps half a step under 10^-k its float cannot be whole either.
  static int8_t FractionKind(const Short& n) {
    static constexpr uint64_t kFractionStays[16] = {0, 1u << 20, 1u << 17, 1u << 14, 1u << 10, 1u << 7, 1u << 4, 1, 0,
                                                    0, 0, 0, 0, 0, 0, 0};
    return !n.fractionNonZero ? 0 : n.whole < kFractionStays[n.fractionDigits] ? 2 : 1;
  }

  // The common forms in one pass; false (nothing consumed) sends every other
  // form the general way.
  bool ShortNumber(Token& t) {
    Short n;
    if (!ReadShort(n)) return false;
    SetNumber(t, n.Value(), n.fractionDigits < 0);
    t.fraction = FractionKind(n);
    p_ = n.end;
    return true;
  }

  static std::string_view View(const uint8_t* from, const uint8_t* to) {
    return std::string_view(reinterpret_cast<const char*>(from), static_cast<size_t>(to - from));
  }

  void Need(uint64_t n) const {
    if (n > static_cast<uint64_t>(end_ - p_)) throw Refused{"the data ends inside a token"};
  }
  uint32_t U32() {
    Need(4);
    uint32_t v;
    std::memcpy(&v, p_, 4);
    p_ += 4;
    return v;
  }
  uint16_t U16() {
    Need(2);
    uint16_t v;
    std::memcpy(&v, p_, 2);
    p_ += 2;
    return v;
  }

  void NextBinary(Token& t) {
    if (listLeft_ > 0) {
      --listLeft_;
      if (listFloats_) {
        double v;
        if (floatBits_ == 64) {
          Need(8);
          std::memcpy(&v, p_, 8);
          p_ += 8;
        } else {
          float f;
          Need(4);
          std::memcpy(&f, p_, 4);
          p_ += 4;
          v = f;
        }
        t.kind = Token::kFloat;
        t.number = v;
        t.bits = std::bit_cast<uint32_t>(static_cast<float>(v));
      } else {
        t.kind = Token::kInteger;
        t.bits = U32();
        t.number = t.bits;
      }
      return;
    }
    if (p_ >= end_) return;
    if (end_ - p_ < 2) throw Refused{"the data ends inside a token"};
    const uint16_t id = U16();
    static const char kPunct[] = "{}()[]<>.,;";
    static const char* kTypes[] = {"WORD", "DWORD", "FLOAT", "DOUBLE", "CHAR", "UCHAR", "SWORD",
                                   "SDWORD", "VOID", "STRING", "UNICODE", "CSTRING", "array"};
    switch (id) {
      case 1:
      case 2: {
        const uint32_t n = U32();
        Need(n);
        t.kind = id == 1 ? Token::kName : Token::kString;
        t.text = View(p_, p_ + n);
        p_ += n;
        if (id == 2) {
          // A string token carries its own terminator word, a comma or a
          // semicolon; anything else there is a token the string would
          // swallow, and the stream after it would be read out of step.
          if (end_ - p_ < 2) throw Refused{"the file ends before a string's terminator"};
          const uint16_t terminator = U16();
          if (terminator != kCommaToken && terminator != kSemicolonToken)
            throw Refused{"a string is not ended by a comma or a semicolon"};
        }
        return;
      }
      case 3:
        t.kind = Token::kInteger;
        t.bits = U32();
        t.number = t.bits;
        return;
      case 5:
        Need(16);
        p_ += 16;
        t.kind = Token::kGuid;
        return;
      case 6:
      case 7: {
        const uint32_t n = U32();
        const uint64_t each = id == 6 ? 4 : static_cast<uint64_t>(floatBits_ / 8);
        Need(n * each);
        if (n == 0) {
          // An empty list holds no value: it stands as a separator, and the
          // token after it is left for the next call.
          t.kind = Token::kPunct;
          t.punct = ',';
          return;
        }
        listLeft_ = n;
        listFloats_ = id == 7;
        NextBinary(t);
        return;
      }
      case 31: t.kind = Token::kTemplate; return;
      default:
        if (id >= 10 && id <= 20) {
          t.kind = Token::kPunct;
          t.punct = kPunct[id - 10];
          return;
        }
        if (id >= 40 && id <= 52) {
          t.kind = Token::kName;
          t.text = kTypes[id - 40];
          return;
        }
        throw Refused{"an unknown binary token"};
    }
  }

  const uint8_t* p_;
  const uint8_t* end_;
  bool binary_;
  int32_t floatBits_;
  uint32_t listLeft_ = 0;
  bool listFloats_ = false;
};

class Parser {
 public:
  Parser(Lexer& lexer, File& file) : lex_(lexer), file_(file), words_(Words()), kinds_(Kinds()) {
    words_.clear();
    kinds_.clear();
  }
  ~Parser() {
    // A very large file's stack (over 4 MB) is not kept for the next one.
    if (words_.capacity() * (sizeof(uint32_t) + sizeof(ValueKind)) > (size_t{4} << 20)) {
      std::vector<uint32_t>().swap(words_);
      std::vector<ValueKind>().swap(kinds_);
    }
  }

  void ParseAll() {
    for (;;) {
      Token t = lex_.Next();
      if (t.kind == Token::kEnd) return;
      if (t.kind == Token::kTemplate) {
        ParseTemplate();
      } else if (t.kind == Token::kName) {
        file_.topLevel.push_back(ParseObject(t.text, 0));
      } else if (!(t.kind == Token::kPunct && (t.punct == ';' || t.punct == ','))) {
        throw Refused{"a data object was expected"};
      }
    }
  }

 private:
  Token Expect(Token::Kind kind, char punct = 0) {
    Token t = lex_.Next();
    if (t.kind != kind || (kind == Token::kPunct && t.punct != punct)) throw Refused{"unexpected token"};
    return t;
  }

  void ParseTemplate() {
    Template tpl;
    tpl.name = Expect(Token::kName).text;
    Expect(Token::kPunct, '{');
    for (;;) {
      Token t = lex_.Next();
      if (t.kind == Token::kEnd) throw Refused{"a template is not closed"};
      if (t.kind == Token::kGuid || (t.kind == Token::kPunct && t.punct == ';')) continue;
      if (t.kind == Token::kPunct && t.punct == '}') break;
      if (t.kind == Token::kPunct && t.punct == '[') {
        // Restrictions: "[...]" opens the template, a list names the children it takes.
        tpl.open = true;
        for (;;) {
          Token r = lex_.Next();
          if (r.kind == Token::kEnd) throw Refused{"a template restriction is not closed"};
          if (r.kind == Token::kPunct && r.punct == ']') break;
        }
        continue;
      }
      if (t.kind != Token::kName) throw Refused{"a template member was expected"};
      TemplateMember member;
      if (SameNoCase(t.text, "array")) {
        member.array = true;
        member.type = Expect(Token::kName).text;
        member.name = Expect(Token::kName).text;
        Token d = lex_.Next();
        while (d.kind == Token::kPunct && d.punct == '[') {
          Token size = lex_.Next();
          if (size.kind == Token::kName) {
            member.dimensions.emplace_back(size.text);
          } else if (size.kind == Token::kInteger) {
            member.dimensions.push_back(std::to_string(size.bits));
          } else {
            throw Refused{"an array size was expected"};
          }
          Expect(Token::kPunct, ']');
          d = lex_.Next();
        }
        if (!(d.kind == Token::kPunct && d.punct == ';')) throw Refused{"a member does not end"};
      } else {
        member.type = t.text;
        Token n = lex_.Next();
        if (n.kind == Token::kName) {
          member.name = n.text;
          Expect(Token::kPunct, ';');
        } else if (!(n.kind == Token::kPunct && n.punct == ';')) {
          throw Refused{"a member does not end"};
        }
      }
      tpl.members.push_back(std::move(member));
    }
    file_.templates.push_back(std::move(tpl));
  }

  // A data object's template as the readers know it: exporters write the
  // standard names in letter cases of their own ("TextureFileName",
  // "textureFilename"), and may declare them so, so a name that matches a
  // standard template in any case takes that template's spelling; others
  // stay as written.
  static std::string_view KnownTemplateName(std::string_view name);

  DataObject* ParseObject(std::string_view templateName, int32_t depth) {
    if (depth > kMaxNesting) throw Refused{"data objects nest too deep"};
    auto owned = std::make_unique<DataObject>();
    DataObject* object = owned.get();
    file_.objects.push_back(std::move(owned));
    object->templateName = KnownTemplateName(templateName);
    Token t = lex_.Next();
    if (t.kind == Token::kName) {
      object->name = t.text;
      t = lex_.Next();
    }
    if (t.kind == Token::kGuid) t = lex_.Next();
    if (!(t.kind == Token::kPunct && t.punct == '{')) throw Refused{"a data object does not open"};
    // Values gather on a stack shared by all objects (a child's lie above its
    // parent's) and move into the object, sized once, when it closes.
    const size_t start = words_.size();
    for (;;) {
      ValueKind kind;
      uint32_t word;
      if (lex_.NextPackedNumber(&kind, &word)) {
        kinds_.push_back(kind);
        words_.push_back(word);
        continue;
      }
      lex_.NextValue(t);
      switch (t.kind) {
        case Token::kEnd: throw Refused{"a data object is not closed"};
        case Token::kInteger:
        case Token::kFloat: {
          uint32_t word;
          kinds_.push_back(PackToken(t, object->wide, &word));
          words_.push_back(word);
          break;
        }
        case Token::kString: {
          words_.push_back(static_cast<uint32_t>(object->strings.size()));
          kinds_.push_back(ValueKind::kString);
          object->strings.emplace_back(t.text);
          break;
        }
        case Token::kGuid: break;
        case Token::kName: object->children.push_back(Child{ParseObject(t.text, depth + 1), {}}); break;
        case Token::kTemplate: throw Refused{"a template inside a data object"};
        case Token::kPunct:
          if (t.punct == '}') {
            object->words.assign(words_.begin() + static_cast<long>(start), words_.end());
            object->kinds.assign(kinds_.begin() + static_cast<long>(start), kinds_.end());
            words_.resize(start);
            kinds_.resize(start);
            return object;
          }
          if (t.punct == '{') {
            Token r = lex_.Next();
            Child child;
            if (r.kind == Token::kName) {
              child.reference = r.text;
              r = lex_.Next();
            }
            if (r.kind == Token::kGuid) r = lex_.Next();
            if (!(r.kind == Token::kPunct && r.punct == '}')) throw Refused{"a reference is not closed"};
            if (!child.reference.empty()) object->children.push_back(std::move(child));
          }
          break;  // separators
      }
    }
  }

  // The value stack lives on between files, so that its memory is not mapped
  // afresh for each: the values of the objects open, a child's above its parent's.
  static std::vector<uint32_t>& Words() {
    thread_local std::vector<uint32_t> words;
    return words;
  }
  static std::vector<ValueKind>& Kinds() {
    thread_local std::vector<ValueKind> kinds;
    return kinds;
  }

  Lexer& lex_;
  File& file_;
  std::vector<uint32_t>& words_;
  std::vector<ValueKind>& kinds_;
};

// MSZIP: uint32 final size (with the 16-byte header), then blocks of
// uint16 inflated size, uint16 stored size, "CK" and raw deflate data, each
// inflated with the previous block's bytes as its dictionary.
std::vector<uint8_t> Inflate(const uint8_t* p, const uint8_t* end) {
  if (end - p < 4) throw Refused{"the compressed data has no size"};
  uint32_t finalSize;
  std::memcpy(&finalSize, p, 4);
  p += 4;
  if (finalSize < 16 || finalSize - 16 > kMaxInflatedSize) throw Refused{"the inflated size is out of range"};
  const size_t expected = finalSize - 16;
  std::vector<uint8_t> out;
  out.reserve(std::min<size_t>(expected, static_cast<size_t>(end - p) * 16 + 1024));
  size_t previous = 0, previousSize = 0;
  while (p < end) {
    if (end - p < 6) throw Refused{"a compressed block header is cut"};
    uint16_t inflated, stored;
    std::memcpy(&inflated, p, 2);
    std::memcpy(&stored, p + 2, 2);
    p += 4;
    if (stored < 2 || stored > end - p || p[0] != 'C' || p[1] != 'K') throw Refused{"a compressed block is damaged"};
    if (inflated > 32768 || out.size() + inflated > expected) throw Refused{"a block inflates past the size given"};
    z_stream z{};
    if (inflateInit2(&z, -15) != Z_OK) throw Refused{"inflate cannot start"};
    if (previousSize > 0 && inflateSetDictionary(&z, out.data() + previous, static_cast<uInt>(previousSize)) != Z_OK) {
      inflateEnd(&z);
      throw Refused{"a compressed block's dictionary is refused"};
    }
    const size_t start = out.size();
    out.resize(start + inflated);
    z.next_in = const_cast<Bytef*>(p + 2);
    z.avail_in = stored - 2u;
    z.next_out = out.data() + start;
    z.avail_out = inflated;
    const int rc = inflate(&z, Z_FINISH);
    const bool complete = (rc == Z_STREAM_END || rc == Z_OK || rc == Z_BUF_ERROR) && z.avail_out == 0;
    inflateEnd(&z);
    if (!complete) throw Refused{"a compressed block does not inflate to its size"};
    previous = start;
    previousSize = inflated;
    p += stored;
  }
  if (out.size() != expected) throw Refused{"the inflated data is shorter than its size"};
  return out;
}

// The built-in templates, parsed once for all files.
const std::vector<Template>& BuiltInTemplates() {
  static const std::vector<Template> templates = [] {
    File file;
    Lexer builtIn(reinterpret_cast<const uint8_t*>(kBuiltInTemplates), std::strlen(kBuiltInTemplates), false, 32);
    Parser parser(builtIn, file);
    parser.ParseAll();
    return std::move(file.templates);
  }();
  return templates;
}

std::string_view Parser::KnownTemplateName(std::string_view name) {
  const std::vector<Template>& standard = BuiltInTemplates();
  for (const Template& t : standard) {
    if (t.name == name) return name;
  }
  for (const Template& t : standard) {
    if (SameNoCase(t.name, name)) return t.name;
  }
  return name;
}

}  // namespace

const Template* File::FindTemplate(const std::string& name) const {
  for (auto it = templates.rbegin(); it != templates.rend(); ++it)
    if (it->name == name) return &*it;
  for (const Template& t : BuiltInTemplates())
    if (t.name == name) return &t;
  return nullptr;
}

DataObject* File::Resolve(const std::string& name, std::string_view templateName) const {
  if (name.empty()) return nullptr;
  for (auto it = objects.rbegin(); it != objects.rend(); ++it)
    if ((*it)->name == name && (templateName.empty() || (*it)->templateName == templateName)) return it->get();
  return nullptr;
}

std::unique_ptr<File> Parse(const uint8_t* data, size_t size, std::string* error) {
  auto file = std::make_unique<File>();
  try {
    if (!data || size < 16 || std::memcmp(data, "xof ", 4) != 0) throw Refused{"not an X file"};
    const std::string format(reinterpret_cast<const char*>(data) + 8, 4);
    const std::string floats(reinterpret_cast<const char*>(data) + 12, 4);
    if (floats == "0032") {
      file->floatBits = 32;
    } else if (floats == "0064") {
      file->floatBits = 64;
    } else {
      throw Refused{"unknown float size"};
    }
    if (format == "txt " || format == "tzip") {
      file->binary = false;
    } else if (format == "bin " || format == "bzip") {
      file->binary = true;
    } else {
      throw Refused{"unknown format"};
    }
    file->compressed = format == "tzip" || format == "bzip";
    std::vector<uint8_t> inflated;
    const uint8_t* body = data + 16;
    size_t bodySize = size - 16;
    if (file->compressed) {
      inflated = Inflate(body, data + size);
      body = inflated.data();
      bodySize = inflated.size();
    }
    Lexer lexer(body, bodySize, file->binary, file->floatBits);
    Parser parser(lexer, *file);
    parser.ParseAll();
  } catch (const Refused& r) {
    if (error) *error = r.why;
    return nullptr;
  } catch (const std::bad_alloc&) {
    if (error) *error = "out of memory";
    return nullptr;
  }
  return file;
}

Value DataObject::ValueAt(size_t i) const {
  Value v;
  const uint32_t word = words[i];
  switch (kinds[i]) {
    case ValueKind::kInteger:
      v.number = word;
      v.bits = word;
      v.isInteger = true;
      break;
    case ValueKind::kFloat:
      v.number = std::bit_cast<float>(word);
      v.bits = word;
      break;
    case ValueKind::kString:
      v.bits = word;
      v.isString = true;
      break;
    case ValueKind::kWide: v = wide[word]; break;
  }
  return v;
}

void DataObject::AddOtherNumber(double number, bool integer) {
  uint32_t word;
  kinds.push_back(PackNumber(number, integer, wide, &word));
  words.push_back(word);
}

void DataObject::AddString(std::string_view text) {
  words.push_back(static_cast<uint32_t>(strings.size()));
  kinds.push_back(ValueKind::kString);
  strings.emplace_back(text);
}

bool Cursor::NextNumber(ValueKind* kind, uint32_t* word) {
  if (!ok_ || at_ >= object_.words.size() || object_.kinds[at_] == ValueKind::kString) {
    ok_ = false;
    return false;
  }
  *kind = object_.kinds[at_];
  *word = object_.words[at_++];
  return true;
}

double Cursor::Number() {
  ValueKind kind;
  uint32_t word;
  if (!NextNumber(&kind, &word)) return 0;
  switch (kind) {
    case ValueKind::kInteger: return word;
    case ValueKind::kFloat: return std::bit_cast<float>(word);
    default: return object_.wide[word].number;
  }
}

void Cursor::Floats(float* out, size_t n) {
  // A run of floats kept in their 32 bits is copied whole.
  if (ok_ && n <= left()) {
    const ValueKind* kinds = object_.kinds.data() + at_;
    bool floats = true;
    for (size_t i = 0; i < n; ++i) floats &= kinds[i] == ValueKind::kFloat;
    if (floats) {
      std::memcpy(out, object_.words.data() + at_, n * sizeof(float));
      at_ += n;
      return;
    }
  }
  for (size_t i = 0; i < n; ++i) out[i] = Float();
}

float Cursor::OtherFloat() {
  ValueKind kind;
  uint32_t word;
  if (!NextNumber(&kind, &word)) return 0;
  switch (kind) {
    case ValueKind::kInteger: return static_cast<float>(word);
    case ValueKind::kFloat: return std::bit_cast<float>(word);
    default: return static_cast<float>(object_.wide[word].number);
  }
}

uint32_t Cursor::OtherCount(uint64_t limit) {
  ValueKind kind;
  uint32_t word;
  if (!NextNumber(&kind, &word)) return 0;
  if (kind == ValueKind::kInteger) {
    if (word > limit) {
      ok_ = false;
      return 0;
    }
    return word;
  }
  // An integer's value is whole; another number must be.
  const bool integer = kind == ValueKind::kWide && object_.wide[word].isInteger;
  const double v = kind == ValueKind::kFloat ? static_cast<double>(std::bit_cast<float>(word)) : object_.wide[word].number;
  if (v < 0 || v > static_cast<double>(limit) || (!integer && v != std::floor(v))) {
    ok_ = false;
    return 0;
  }
  return static_cast<uint32_t>(v);
}

uint32_t Cursor::Bits() {
  ValueKind kind;
  uint32_t word;
  if (!NextNumber(&kind, &word)) return 0;
  return kind == ValueKind::kWide ? object_.wide[word].bits : word;
}

std::string Cursor::Text() {
  if (!ok_ || at_ >= object_.words.size() || object_.kinds[at_] != ValueKind::kString) {
    ok_ = false;
    return std::string();
  }
  return object_.strings[object_.words[at_++]];
}

std::unique_ptr<File> NewTextFile() {
  return std::make_unique<File>();
}

bool IsName(std::string_view text) {
  try {
    Lexer lexer(reinterpret_cast<const uint8_t*>(text.data()), text.size(), false, 32);
    const Token first = lexer.Next();
    return first.kind == Token::kName && first.text == text && lexer.Next().kind == Token::kEnd;
  } catch (const Refused&) {
    return false;
  }
}

std::string FormatFloat(float value) {
  char buffer[32];
  auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, value);
  if (ec != std::errc()) return "0";
  std::string out(buffer, end);
  return out;
}

std::string TextHeader() { return "xof 0303txt 0032\n"; }

}  // namespace platform::xfile
