// The 3DS converter: a 3DS scene (chunked binary) is translated into X text,
// read by the X converter, and handed out as a native block (the loader
// takes the object as built: Convert3DSRecord). The conversion
// writes no text: it builds the data objects the X reader would make of that
// text (every number as its six decimals read back), with the meshes'
// geometry handed to the X converter beside them, so that the block is the
// one the text gives, byte for byte. Write3DSText writes the text itself.
//
// The file is read once: materials are written as they come, the editor's
// objects and the keyframer's nodes are kept. The nodes' tree (parents named
// by node id, groups as nodes of their own, second instances of a mesh) is
// then written as frames, each object's mesh in the frame of the node placing
// it, and an animation set from the nodes' tracks. Everything taken from the file is checked
// before it reaches the text: names become identifiers, texture names with
// quotes or control characters are refused, numbers are written without
// regard to the locale, and non-finite values refuse the file.
#include <algorithm>
#include <array>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <memory>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#include <immintrin.h>
#include <xmmintrin.h>
#endif

#include "engine/converters/converters.h"
#include "engine/converters/model_bytes.h"
#include "engine/object3d/object_file.h"
#include "engine/object3d/records.h"
#include "platform/fs.h"
#include "platform/math/math.h"

namespace engine::converters {

namespace o3 = engine::object3d;
namespace pm = platform::math;
namespace xf = platform::xfile;
using detail::ByteView;
using detail::Check;
using detail::Refused;

namespace {

constexpr uint16_t kNoParent = 0xFFFF;
// Frames nest at most this deep (the X reader's own limit lies far above).
constexpr int32_t kMaxFrameDepth = 256;
constexpr size_t kMaxObjectName = 11;

// Plain, so that a list of them can be sized without being cleared first;
// a single one is cleared where it is declared (`Vec3f v{}`).
struct Vec3f {
  float x, y, z;
};

struct VectorKey3 {
  uint32_t frame;
  Vec3f value;
};
struct RotationKey3 {
  uint32_t frame;
  pm::Quat value;
};

// A keyframer node: the object it places (by name), its place in the
// hierarchy (by node id) and its tracks. Groups are nodes named "$$$DUMMY"
// whose instance name is the group's name; a second node placing the same
// object is an instance of its mesh, named by its instance name.
struct SceneNode {
  std::string name;      // the object's name as the node gives it
  std::string instance;  // the instance name (0xB011), the group's name for a group
  int32_t id = -1;
  int32_t parentId = -1;  // -1: none
  bool dummy = false;
  Vec3f pivot{};
  std::vector<VectorKey3> positions, scales;
  std::vector<RotationKey3> rotations;
  // From the tree:
  int32_t parent = -1;  // place in the node list; -1: the scene's root
  std::vector<int32_t> children;
  int32_t object = -1;  // the editor object it places; -1: a frame without a mesh
  bool instanced = false;
  bool left = false;  // places no object and has no children: no frame
  std::string frameName;
  pm::Mat4 rest = pm::MatrixIdentity();  // its frame's matrix relative to the parent frame
};

struct Mesh3 {
  // Lists written whole once sized.
  template <class T>
  using List = std::vector<T, o3::UninitialisedAllocator<T>>;
  List<Vec3f> vertices;
  List<std::array<uint32_t, 3>> triangles;
  std::vector<std::array<float, 2>> uv;
  bool hasUv = false;
  std::vector<Vec3f, o3::UninitialisedAllocator<Vec3f>> normals;  // written whole once sized
  std::vector<uint16_t> faceGroup;
  std::vector<std::string> groupNames;
  pm::Mat4 axis = pm::MatrixIdentity();
  bool hasAxis = false;
  bool hasVertices = false;
};

// An editor object that stands as a frame: its mesh (vertices in world
// space, as the file has them) waits until the keyframer's tree is known.
struct SceneObject {
  std::string name;  // as an identifier
  std::string frameName;
  bool hasMesh = false;
  Mesh3 mesh;
  int32_t node = -1;  // the node placing it; -1: none
};

// Scratch state of one translation. It writes the X text, or (with `tree`)
// builds the data objects the X reader would make of that text.
struct Translation {
  ByteView file;
  std::string text;
  std::unique_ptr<xf::File> tree;
  std::vector<xf::DataObject*> open;  // the tree's objects being written, innermost last
  size_t values = 0;                  // the tree's values
  detail::XMeshGeometries geometries;  // the meshes' geometry beside the tree
  std::vector<SceneObject> objects;  // in editor order
  std::vector<SceneNode> nodes;      // object and group nodes in keyframer order
  int32_t nodeChunks = 0;            // object nodes read, groups among them
};

// ---- Text ----

void Put(Translation& t, const std::string& s) {
  Check(t.text.size() + s.size() <= kMax3DSText);
  t.text += s;
}

// Appends without a string of its own per piece (the vertex lists are long).
void PutText(Translation& t, const char* text, size_t n) {
  Check(t.text.size() + n <= kMax3DSText);
  t.text.append(text, n);
}
template <size_t N>
void PutLiteral(Translation& t, const char (&text)[N]) {
  PutText(t, text, N - 1);
}
void PutLiteral(Translation& t, const char* text) { PutText(t, text, std::strlen(text)); }
void PutCount(Translation& t, uint64_t v) {
  char buffer[32];
  auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, v);
  PutText(t, buffer, static_cast<size_t>(end - buffer));
}

// ---- Tree ----
// Each piece the text writes has its counterpart here, made as the X reader
// makes it of the text: numbers with the value their text reads as.

// A text holds at most one value per two characters (a digit and a separator):
// the tree is bounded as the text is.
void CountValues(Translation& t, size_t n) {
  t.values += n;
  Check(t.values <= kMax3DSText / 2);
}
void CountValue(Translation& t) { CountValues(t, 1); }

xf::DataObject& Top(Translation& t) { return *t.open.back(); }

// Opens a data object (named when `name` is not empty); a name the reader
// would not take as one refuses the file, as the text's reading does.
void Open(Translation& t, const char* templateName, const std::string& name = std::string()) {
  if (!name.empty()) Check(xf::IsName(name));
  auto owned = std::make_unique<xf::DataObject>();
  xf::DataObject* object = owned.get();
  object->templateName = templateName;
  object->name = name;
  t.tree->objects.push_back(std::move(owned));
  if (t.open.empty()) {
    t.tree->topLevel.push_back(object);
  } else {
    Top(t).children.push_back(xf::Child{object, {}});
  }
  t.open.push_back(object);
}
void Close(Translation& t) { t.open.pop_back(); }
// Room for the n values the open object is about to take, so that its lists
// do not grow in steps.
void Reserve(Translation& t, size_t n) {
  xf::DataObject& o = Top(t);
  o.words.reserve(o.words.size() + n);
  o.kinds.reserve(o.kinds.size() + n);
}
void Reference(Translation& t, const std::string& name) {
  Check(xf::IsName(name));
  Top(t).children.push_back(xf::Child{nullptr, name});
}
void Integer(Translation& t, uint64_t v) {
  CountValue(t);
  xf::DataObject& o = Top(t);
  if (v > UINT32_MAX) {
    o.AddNumber(static_cast<double>(v), true);
    return;
  }
  o.words.push_back(static_cast<uint32_t>(v));
  o.kinds.push_back(xf::ValueKind::kInteger);
}
// The value "%f" of v reads as: its six decimals, as FixedSix writes them,
// read to the nearest double (one division of exact numbers rounds once, as
// the reader's conversion does).
constexpr double kTwo52 = 4503599627370496.0;
double LongSixDecimalsRead(float v) {
  Check(std::isfinite(v));
  char buffer[80];
  char* end = detail::FixedSix(buffer, v);
  double read = 0;
  std::from_chars(buffer, end, read);
  return read;
}
inline double SixDecimalsRead(float v) {
  const double scaled = std::fabs(static_cast<double>(v) * 1e6);
  if (__builtin_expect(!(scaled < kTwo52), 0)) return LongSixDecimalsRead(v);
  // (Exact IEEE arithmetic: the build forbids the fast-math folding of x + c - c.)
  const double rounded = (scaled + kTwo52) - kTwo52;
  return std::copysign(rounded / 1e6, static_cast<double>(v));
}
// The float the X converter reads from that text.
inline float SixDecimals(float v) { return static_cast<float>(SixDecimalsRead(v)); }

#if defined(__SSE2__)
// SixDecimals of the floats four at a time, as far as fours go; gives how
// many were done. (The same IEEE operations as the single ones, each rounded
// as they are.)
__attribute__((target("avx"))) size_t SixDecimalsFours(const float* in, float* out, size_t n) {
  const __m256d scale = _mm256_set1_pd(1e6), two52 = _mm256_set1_pd(kTwo52);
  const __m256d magnitude = _mm256_castsi256_pd(_mm256_set1_epi64x(0x7FFFFFFFFFFFFFFF));
  size_t i = 0;
  for (; i + 4 <= n; i += 4) {
    const __m256d v = _mm256_cvtps_pd(_mm_loadu_ps(in + i));
    const __m256d scaled = _mm256_and_pd(_mm256_mul_pd(v, scale), magnitude);
    if (_mm256_movemask_pd(_mm256_cmp_pd(scaled, two52, _CMP_LT_OQ)) != 15) {
      for (size_t j = i; j < i + 4; ++j) out[j] = SixDecimals(in[j]);
      continue;
    }
    const __m256d rounded = _mm256_sub_pd(_mm256_add_pd(scaled, two52), two52);
    // The quotient is not negative: the value's sign is put on with an or.
    const __m256d read = _mm256_or_pd(_mm256_div_pd(rounded, scale), _mm256_andnot_pd(magnitude, v));
    _mm_storeu_ps(out + i, _mm256_cvtpd_ps(read));
  }
  return i;
}
#endif

// SixDecimals of n floats, four at a time where the processor has AVX, two
// at a time where it has SSE2 (the same IEEE operations, each rounded as the
// single ones are).
void SixDecimalsRun(const float* in, float* out, size_t n) {
  size_t i = 0;
#if defined(__SSE2__)
  static const bool avx = __builtin_cpu_supports("avx");
  if (avx) i = SixDecimalsFours(in, out, n);
  const __m128d scale = _mm_set1_pd(1e6), two52 = _mm_set1_pd(kTwo52);
  const __m128d magnitude = _mm_castsi128_pd(_mm_set1_epi64x(0x7FFFFFFFFFFFFFFF));
  for (; i + 2 <= n; i += 2) {
    const __m128d v = _mm_cvtps_pd(_mm_castsi128_ps(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(in + i))));
    const __m128d scaled = _mm_and_pd(_mm_mul_pd(v, scale), magnitude);
    if (_mm_movemask_pd(_mm_cmplt_pd(scaled, two52)) != 3) {
      out[i] = SixDecimals(in[i]);
      out[i + 1] = SixDecimals(in[i + 1]);
      continue;
    }
    const __m128d rounded = _mm_sub_pd(_mm_add_pd(scaled, two52), two52);
    // The quotient is not negative: the value's sign is put on with an or.
    const __m128d read = _mm_or_pd(_mm_div_pd(rounded, scale), _mm_andnot_pd(magnitude, v));
    _mm_storel_pi(reinterpret_cast<__m64*>(out + i), _mm_cvtpd_ps(read));
  }
#endif
  for (; i < n; ++i) out[i] = SixDecimals(in[i]);
}
static_assert(sizeof(Vec3f) == 3 * sizeof(float), "a vector list is a run of floats");

void Decimal(Translation& t, float v) {
  CountValue(t);
  Check(std::isfinite(v));
  const double read = SixDecimalsRead(v);
  // A float that is the value read, or a fraction as the value is, reads as
  // the value does (DataObject::AddNumber); the rest goes its way.
  const auto f = static_cast<float>(read);
  const double back = f;
  xf::DataObject& o = Top(t);
  if (back == read || (read != std::trunc(read) && back != std::trunc(back))) {
    o.words.push_back(std::bit_cast<uint32_t>(f));
    o.kinds.push_back(xf::ValueKind::kFloat);
  } else {
    o.AddNumber(read, false);
  }
}
void Vector(Translation& t, const Vec3f& v) {
  Decimal(t, v.x);
  Decimal(t, v.y);
  Decimal(t, v.z);
}

std::string Number(float v) {
  Check(std::isfinite(v));
  char buffer[64];
  auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, v, std::chars_format::fixed, 6);
  Check(ec == std::errc());
  return std::string(buffer, end);
}

// An identifier of the X text: every character but letters, digits and '_' becomes '_'.
std::string Identifier(const std::string& name) {
  std::string out = name;
  for (char& c : out) {
    const unsigned char u = static_cast<unsigned char>(c);
    if (!((u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') || (u >= '0' && u <= '9') || u == '_')) c = '_';
  }
  if (out.empty()) out = "_";
  return out;
}

bool AllDigits(const std::string& s) {
  return !s.empty() && std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// Material names and the group names that refer to them: '#' and '-' become
// '_' and the digits the letters a to j.
std::string MaterialIdentifier(const std::string& name) {
  std::string out = name;
  for (char& c : out) {
    if (c == '#' || c == '-') c = '_';
    if (c >= '0' && c <= '9') c = static_cast<char>('a' + (c - '0'));
  }
  return Identifier(out);
}

// The mesh's name: one that reads as a positive number gets an "x" in front.
std::string MeshName(const std::string& name) {
  return std::atoi(name.c_str()) > 0 ? "x" + name : name;
}

// ---- Chunks ----

struct Chunk {
  uint16_t id;
  size_t start, end, body;
};

// A zero-terminated text inside [at, end); the position after its zero.
std::string ZeroText(const Translation& t, size_t at, size_t end, size_t* after) {
  Check(at <= end);
  const uint8_t* p = t.file.data() + at;
  const void* zero = std::memchr(p, 0, end - at);
  Check(zero != nullptr);
  const size_t n = static_cast<size_t>(static_cast<const uint8_t*>(zero) - p);
  *after = at + n + 1;
  return std::string(reinterpret_cast<const char*>(p), n);
}

// Sub-chunks of [from, end); a length below 6 or beyond the parent ends the parent.
template <class F>
void Walk(const Translation& t, size_t from, size_t end, F handle) {
  size_t at = from;
  while (at <= end && end - at >= 6) {
    const uint16_t id = t.file.U16(at);
    const uint32_t length = t.file.U32(at + 2);
    if (length < 6 || length > end - at) return;
    handle(Chunk{id, at, at + length, at + 6});
    at += length;
  }
}

// As Walk, for the main and editor chunks: an id the reader does not know
// consumes only its two bytes and reading goes on with the next two.
template <class F>
void Scan(const Translation& t, size_t from, size_t end, F known, F handle) {
  size_t at = from;
  while (at <= end && end - at >= 2) {
    const uint16_t id = t.file.U16(at);
    if (!known(Chunk{id, at, at, at})) {
      at += 2;
      continue;
    }
    if (end - at < 6) return;
    const uint32_t length = t.file.U32(at + 2);
    if (length < 6 || length > end - at) return;
    handle(Chunk{id, at, at + length, at + 6});
    at += length;
  }
}

Vec3f ReadVector(const Translation& t, size_t at) {
  return {t.file.Finite(at), t.file.Finite(at + 4), t.file.Finite(at + 8)};
}

// A colour chunk's (0x0010 floats, 0x0011 bytes) value inside a material's colour chunk.
Vec3f ReadColour(const Translation& t, const Chunk& c) {
  Vec3f colour{};
  Walk(t, c.body, c.end, [&](const Chunk& s) {
    if (s.id == 0x0010) {
      Check(s.end - s.body >= 12);
      colour = ReadVector(t, s.body);
    } else if (s.id == 0x0011) {
      Check(s.end - s.body >= 3);
      colour = {t.file.U8(s.body) / 255.0f, t.file.U8(s.body + 1) / 255.0f, t.file.U8(s.body + 2) / 255.0f};
    }
  });
  return colour;
}

float ReadPercentage(const Translation& t, const Chunk& c) {
  float value = 0;
  Walk(t, c.body, c.end, [&](const Chunk& s) {
    if (s.id == 0x0030) {
      Check(s.end - s.body >= 2);
      value = t.file.U16(s.body);
    } else if (s.id == 0x0031) {
      Check(s.end - s.body >= 4);
      value = t.file.Finite(s.body);
    }
  });
  return value;
}

std::string SpacesToUnderscores(std::string s) {
  std::replace(s.begin(), s.end(), ' ', '_');
  return s;
}

// ---- Materials ----

void ReadMaterial(Translation& t, const Chunk& c) {
  std::string name, texture;
  Vec3f diffuse{}, specular{};
  float shininess = 0;
  Walk(t, c.body, c.end, [&](const Chunk& s) {
    size_t after;
    switch (s.id) {
      case 0xA000: name = SpacesToUnderscores(ZeroText(t, s.body, s.end, &after)); break;
      case 0xA020: diffuse = ReadColour(t, s); break;
      case 0xA030: specular = ReadColour(t, s); break;
      case 0xA040: shininess = ReadPercentage(t, s); break;
      case 0xA200:
        Walk(t, s.body, s.end, [&](const Chunk& m) {
          if (m.id == 0xA300) texture = SpacesToUnderscores(ZeroText(t, m.body, m.end, &after));
        });
        break;
      default: break;
    }
  });
  // A texture name goes into a quoted string: quotes and control characters are refused.
  for (char ch : texture) Check(ch != '"' && static_cast<unsigned char>(ch) >= 0x20 && ch != 0x7F);
  if (texture.size() > 255) texture.resize(255);
  if (t.tree) {
    Open(t, "Material", MaterialIdentifier(name));
    Reserve(t, 11);
    Vector(t, diffuse);
    Decimal(t, 1.0f);
    Decimal(t, shininess);
    Vector(t, specular);
    Vector(t, Vec3f{});
    Open(t, "TextureFilename");
    CountValue(t);
    Top(t).AddString(texture);
    Close(t);
    Close(t);
    return;
  }
  Put(t, "Material " + MaterialIdentifier(name) + " {\n");
  Put(t, Number(diffuse.x) + "," + Number(diffuse.y) + "," + Number(diffuse.z) + "," + Number(1.0f) + ";;\n");
  Put(t, Number(shininess) + ";\n");
  Put(t, Number(specular.x) + "," + Number(specular.y) + "," + Number(specular.z) + ";;\n");
  Put(t, "0.000000,0.000000,0.000000;;\n");
  Put(t, "TextureFilename {\n\"" + texture + "\";\n}\n}\n");
}

// ---- Meshes ----

// One list line is composed in a local buffer and appended whole.
char* Fixed(char* out, float v) {
  Check(std::isfinite(v));
  return detail::FixedSix(out, v);
}
char* Literal(char* out, const char* text, size_t n) {
  std::memcpy(out, text, n);
  return out + n;
}
char* Count(char* out, uint64_t v) { return std::to_chars(out, out + 24, v).ptr; }

template <class List>
void PutVectorList(Translation& t, const List& list) {
  PutCount(t, list.size());
  PutLiteral(t, ";\n");
  for (size_t i = 0; i < list.size(); ++i) {
    const Vec3f& v = list[i];
    char line[3 * 64 + 8];
    char* end = Fixed(line, v.x);
    *end++ = ';';
    end = Fixed(end, v.y);
    *end++ = ';';
    end = Fixed(end, v.z);
    end = Literal(end, i + 1 < list.size() ? ";,\n" : ";;\n", 3);
    PutText(t, line, static_cast<size_t>(end - line));
  }
}

template <class Faces>
void PutFaceList(Translation& t, const Faces& faces) {
  PutLiteral(t, "\n");
  PutCount(t, faces.size());
  PutLiteral(t, ";\n");
  for (size_t i = 0; i < faces.size(); ++i) {
    const auto& f = faces[i];
    char line[3 * 24 + 8];
    char* end = Literal(line, "3;", 2);
    end = Count(end, f[0]);
    *end++ = ',';
    end = Count(end, f[1]);
    *end++ = ',';
    end = Count(end, f[2]);
    end = Literal(end, i + 1 < faces.size() ? ";,\n" : ";;\n", 3);
    PutText(t, line, static_cast<size_t>(end - line));
  }
}

// (p1 - p0) x (p2 - p0): as long as twice the triangle's area.
Vec3f Cross(const Vec3f& p0, const Vec3f& p1, const Vec3f& p2) {
  const float ax = p1.x - p0.x, ay = p1.y - p0.y, az = p1.z - p0.z;
  const float bx = p2.x - p0.x, by = p2.y - p0.y, bz = p2.z - p0.z;
  return {ay * bz - az * by, az * bx - ax * bz, ax * by - ay * bx};
}

Vec3f CornerNormal(const Vec3f& p0, const Vec3f& p1, const Vec3f& p2) {
  const Vec3f n = Cross(p0, p1, p2);
  const float length = std::sqrt(n.x * n.x + n.y * n.y + n.z * n.z);
  if (!(length > 0.0f) || !std::isfinite(length)) {
    const float k = 1.0f / std::sqrt(3.0f);
    return {k, k, k};
  }
  return {n.x / length, n.y / length, n.z / length};
}

// Numbers each vertex's place: vertices at the same position (the same
// bits) share one, numbered in the order first met. A table open by
// position, twice the vertices long, with no allocation per vertex.
uint32_t NumberPlaces(const Mesh3::List<Vec3f>& vertices, std::vector<uint32_t>& place) {
  const size_t n = vertices.size();
  place.resize(n);
  size_t size = 16;
  while (size < n * 2) size *= 2;
  constexpr uint32_t kEmpty = UINT32_MAX;
  std::vector<uint32_t> table(size, kEmpty);  // the first vertex at each place
  const size_t mask = size - 1;
  uint32_t count = 0;
  for (size_t v = 0; v < n; ++v) {
    const auto key = std::bit_cast<std::array<uint32_t, 3>>(vertices[v]);
    size_t at = ((key[0] * 0x9E3779B1u) ^ (key[1] * 0x85EBCA77u) ^ (key[2] * 0xC2B2AE3Du)) >> 7;
    for (;; ++at) {
      at &= mask;
      const uint32_t held = table[at];
      if (held == kEmpty) {
        table[at] = static_cast<uint32_t>(v);
        place[v] = count++;
        break;
      }
      if (std::bit_cast<std::array<uint32_t, 3>>(vertices[held]) == key) {
        place[v] = place[held];
        break;
      }
    }
  }
  return count;
}

#if defined(__SSE2__)
// A point's x, y and z in the low lanes, loaded whole (not a float at a time through memory).
inline __m128 PointLanes(const Vec3f& p) {
  double xy;
  std::memcpy(&xy, &p, sizeof xy);
  return _mm_movelh_ps(_mm_castpd_ps(_mm_set_sd(xy)), _mm_load_ss(&p.z));
}

// Four rows of four turned into four columns, in each half of the registers.
__attribute__((target("avx"))) inline void TurnFours(__m256& r0, __m256& r1, __m256& r2, __m256& r3) {
  const __m256 t0 = _mm256_unpacklo_ps(r0, r1), t1 = _mm256_unpacklo_ps(r2, r3);
  const __m256 t2 = _mm256_unpackhi_ps(r0, r1), t3 = _mm256_unpackhi_ps(r2, r3);
  r0 = _mm256_shuffle_ps(t0, t1, 0x44);
  r1 = _mm256_shuffle_ps(t0, t1, 0xEE);
  r2 = _mm256_shuffle_ps(t2, t3, 0x44);
  r3 = _mm256_shuffle_ps(t2, t3, 0xEE);
}

// The flat normals of eight faces at a time where the processor has AVX, as
// far as eights go (the same IEEE operations in the same order as
// CornerNormal's, lane by lane); gives how many faces were done.
__attribute__((target("avx"))) size_t FlatNormalsEights(const Vec3f* v, const std::array<uint32_t, 3>* tri,
                                                         size_t n, Vec3f* normals) {
  const __m256 zero = _mm256_setzero_ps(), infinity = _mm256_set1_ps(std::numeric_limits<float>::infinity());
  const __m256 unit = _mm256_set1_ps(1.0f / std::sqrt(3.0f));
  size_t f = 0;
  for (; f + 8 <= n; f += 8) {
    __m256 px[3], py[3], pz[3];
    for (size_t c = 0; c < 3; ++c) {
      __m128 a = PointLanes(v[tri[f][c]]), b = PointLanes(v[tri[f + 1][c]]);
      __m128 d = PointLanes(v[tri[f + 2][c]]), e = PointLanes(v[tri[f + 3][c]]);
      _MM_TRANSPOSE4_PS(a, b, d, e);
      __m128 a2 = PointLanes(v[tri[f + 4][c]]), b2 = PointLanes(v[tri[f + 5][c]]);
      __m128 d2 = PointLanes(v[tri[f + 6][c]]), e2 = PointLanes(v[tri[f + 7][c]]);
      _MM_TRANSPOSE4_PS(a2, b2, d2, e2);
      px[c] = _mm256_insertf128_ps(_mm256_castps128_ps256(a), a2, 1);
      py[c] = _mm256_insertf128_ps(_mm256_castps128_ps256(b), b2, 1);
      pz[c] = _mm256_insertf128_ps(_mm256_castps128_ps256(d), d2, 1);
    }
    __m256 out[3][3];  // corner, axis; a face a lane
    for (size_t k = 0; k < 3; ++k) {
      const size_t k1 = (k + 1) % 3, k2 = (k + 2) % 3;
      const __m256 ax = _mm256_sub_ps(px[k1], px[k]), ay = _mm256_sub_ps(py[k1], py[k]);
      const __m256 az = _mm256_sub_ps(pz[k1], pz[k]);
      const __m256 bx = _mm256_sub_ps(px[k2], px[k]), by = _mm256_sub_ps(py[k2], py[k]);
      const __m256 bz = _mm256_sub_ps(pz[k2], pz[k]);
      const __m256 nx = _mm256_sub_ps(_mm256_mul_ps(ay, bz), _mm256_mul_ps(az, by));
      const __m256 ny = _mm256_sub_ps(_mm256_mul_ps(az, bx), _mm256_mul_ps(ax, bz));
      const __m256 nz = _mm256_sub_ps(_mm256_mul_ps(ax, by), _mm256_mul_ps(ay, bx));
      const __m256 length = _mm256_sqrt_ps(
          _mm256_add_ps(_mm256_add_ps(_mm256_mul_ps(nx, nx), _mm256_mul_ps(ny, ny)), _mm256_mul_ps(nz, nz)));
      const __m256 ok =
          _mm256_and_ps(_mm256_cmp_ps(length, zero, _CMP_GT_OQ), _mm256_cmp_ps(length, infinity, _CMP_LT_OQ));
      out[k][0] = _mm256_blendv_ps(unit, _mm256_div_ps(nx, length), ok);
      out[k][1] = _mm256_blendv_ps(unit, _mm256_div_ps(ny, length), ok);
      out[k][2] = _mm256_blendv_ps(unit, _mm256_div_ps(nz, length), ok);
    }
    // Each face's nine floats lie one after another: the lanes turned back
    // into faces four values at a time (each half of a register its four
    // faces), the ninth stored alone.
    __m256 a0 = out[0][0], a1 = out[0][1], a2 = out[0][2], a3 = out[1][0];
    __m256 b0 = out[1][1], b1 = out[1][2], b2 = out[2][0], b3 = out[2][1];
    TurnFours(a0, a1, a2, a3);
    TurnFours(b0, b1, b2, b3);
    alignas(32) float ninth[8];
    _mm256_store_ps(ninth, out[2][2]);
    float* to = &normals[f * 3].x;
    const __m256 firsts[4] = {a0, a1, a2, a3}, seconds[4] = {b0, b1, b2, b3};
    for (size_t l = 0; l < 4; ++l) {
      _mm_storeu_ps(to + l * 9, _mm256_castps256_ps128(firsts[l]));
      _mm_storeu_ps(to + l * 9 + 4, _mm256_castps256_ps128(seconds[l]));
      to[l * 9 + 8] = ninth[l];
      _mm_storeu_ps(to + (l + 4) * 9, _mm256_extractf128_ps(firsts[l], 1));
      _mm_storeu_ps(to + (l + 4) * 9 + 4, _mm256_extractf128_ps(seconds[l], 1));
      to[(l + 4) * 9 + 8] = ninth[l + 4];
    }
  }
  return f;
}
#endif

// Three normals per triangle. A face in no smoothing group (or a file
// without groups) is flat: each corner takes the face's own normal. A corner
// of a face in groups takes the sum of the normals, weighted by area, of
// the faces that meet at its place (vertices at the same position count as
// one: writers split them where texture coordinates part) and share a group
// with it, so edges inside a group are smooth and edges between groups hard,
// as the modelling tool showed them.
void SmoothNormals(Mesh3& mesh, const std::vector<uint32_t>& smoothing) {
  const size_t n = mesh.triangles.size();
  bool grouped = false;
  for (uint32_t g : smoothing) grouped = grouped || g != 0;
  // For grouped faces: each vertex's place (vertices at the same position
  // share one), the faces at each place (faces[first[p] .. first[p + 1])) and
  // each face's area-long normal.
  std::vector<uint32_t> place, first, faces;
  std::vector<Vec3f> area;
  if (grouped) {
    const uint32_t places = NumberPlaces(mesh.vertices, place);
    first.assign(static_cast<size_t>(places) + 1, 0);
    faces.resize(n * 3);
    for (const auto& tri : mesh.triangles)
      for (uint32_t v : tri) ++first[place[v] + 1];
    for (size_t i = 1; i < first.size(); ++i) first[i] += first[i - 1];
    std::vector<uint32_t> fill(first.begin(), first.end() - 1);
    for (size_t f = 0; f < n; ++f)
      for (uint32_t v : mesh.triangles[f]) faces[fill[place[v]]++] = static_cast<uint32_t>(f);
    area.resize(n);
    for (size_t f = 0; f < n; ++f) {
      const auto& tri = mesh.triangles[f];
      area[f] = Cross(mesh.vertices[tri[0]], mesh.vertices[tri[1]], mesh.vertices[tri[2]]);
    }
  }
  mesh.normals.clear();
  if (!grouped) {
    // Every face flat: each corner the face's own normal at that corner.
    mesh.normals.resize(n * 3);
    const Vec3f* v = mesh.vertices.data();
    size_t f = 0;
#if defined(__SSE2__)
    // Four faces at a time: their corners' points loaded whole and turned
    // into lanes of x, y and z (no point assembled through memory a float at
    // a time), then each corner's normal with the same IEEE operations in the
    // same order as CornerNormal's, each rounded as the single ones are.
    const __m128 zero = _mm_setzero_ps(), infinity = _mm_set1_ps(std::numeric_limits<float>::infinity());
    const __m128 unit = _mm_set1_ps(1.0f / std::sqrt(3.0f));
    const auto point = [v](uint32_t i) { return PointLanes(v[i]); };
    static const bool avx = __builtin_cpu_supports("avx");
    if (avx) f = FlatNormalsEights(v, mesh.triangles.data(), n, mesh.normals.data());
    for (; f + 4 <= n; f += 4) {
      const auto* tri = &mesh.triangles[f];
      __m128 px[3], py[3], pz[3];
      for (size_t c = 0; c < 3; ++c) {
        __m128 a = point(tri[0][c]), b = point(tri[1][c]), d = point(tri[2][c]), e = point(tri[3][c]);
        _MM_TRANSPOSE4_PS(a, b, d, e);
        px[c] = a;
        py[c] = b;
        pz[c] = d;
      }
      alignas(16) float out[3][3][4];  // corner, axis, face
      for (size_t k = 0; k < 3; ++k) {
        const size_t k1 = (k + 1) % 3, k2 = (k + 2) % 3;
        const __m128 ax = _mm_sub_ps(px[k1], px[k]), ay = _mm_sub_ps(py[k1], py[k]), az = _mm_sub_ps(pz[k1], pz[k]);
        const __m128 bx = _mm_sub_ps(px[k2], px[k]), by = _mm_sub_ps(py[k2], py[k]), bz = _mm_sub_ps(pz[k2], pz[k]);
        const __m128 nx = _mm_sub_ps(_mm_mul_ps(ay, bz), _mm_mul_ps(az, by));
        const __m128 ny = _mm_sub_ps(_mm_mul_ps(az, bx), _mm_mul_ps(ax, bz));
        const __m128 nz = _mm_sub_ps(_mm_mul_ps(ax, by), _mm_mul_ps(ay, bx));
        const __m128 length =
            _mm_sqrt_ps(_mm_add_ps(_mm_add_ps(_mm_mul_ps(nx, nx), _mm_mul_ps(ny, ny)), _mm_mul_ps(nz, nz)));
        // A length that is not above 0 or not finite gives CornerNormal's
        // (1, 1, 1) / sqrt(3), chosen lane by lane without a branch.
        const __m128 ok = _mm_and_ps(_mm_cmpgt_ps(length, zero), _mm_cmplt_ps(length, infinity));
        _mm_store_ps(out[k][0], _mm_or_ps(_mm_and_ps(ok, _mm_div_ps(nx, length)), _mm_andnot_ps(ok, unit)));
        _mm_store_ps(out[k][1], _mm_or_ps(_mm_and_ps(ok, _mm_div_ps(ny, length)), _mm_andnot_ps(ok, unit)));
        _mm_store_ps(out[k][2], _mm_or_ps(_mm_and_ps(ok, _mm_div_ps(nz, length)), _mm_andnot_ps(ok, unit)));
      }
      // The four faces' nine normals lie one after another.
      Vec3f* to = &mesh.normals[f * 3];
      for (size_t l = 0; l < 4; ++l)
        for (size_t k = 0; k < 3; ++k) to[l * 3 + k] = {out[k][0][l], out[k][1][l], out[k][2][l]};
    }
#endif
    for (; f < n; ++f) {
      const auto& tri = mesh.triangles[f];
      mesh.normals[f * 3] = CornerNormal(v[tri[0]], v[tri[1]], v[tri[2]]);
      mesh.normals[f * 3 + 1] = CornerNormal(v[tri[1]], v[tri[2]], v[tri[0]]);
      mesh.normals[f * 3 + 2] = CornerNormal(v[tri[2]], v[tri[0]], v[tri[1]]);
    }
    return;
  }
  mesh.normals.reserve(n * 3);
  for (size_t f = 0; f < n; ++f) {
    const auto& tri = mesh.triangles[f];
    const uint32_t groups = grouped && f < smoothing.size() ? smoothing[f] : 0;
    for (int k = 0; k < 3; ++k) {
      Vec3f sum{0, 0, 0};
      if (groups != 0) {
        const uint32_t at = place[tri[k]];
        for (uint32_t i = first[at]; i < first[at + 1]; ++i) {
          const uint32_t g = faces[i];
          if (g == f || (smoothing[g] & groups) != 0) sum = {sum.x + area[g].x, sum.y + area[g].y, sum.z + area[g].z};
        }
      }
      const float length = std::sqrt(sum.x * sum.x + sum.y * sum.y + sum.z * sum.z);
      if (length > 0.0f && std::isfinite(length))
        mesh.normals.push_back({sum.x / length, sum.y / length, sum.z / length});
      else  // flat, or a degenerate sum: the face's own normal at this corner
        mesh.normals.push_back(CornerNormal(mesh.vertices[tri[k]], mesh.vertices[tri[(k + 1) % 3]],
                                            mesh.vertices[tri[(k + 2) % 3]]));
    }
  }
}

void ReadFaces(const Translation& t, const Chunk& c, Mesh3& mesh) {
  Check(c.end - c.body >= 2);
  const uint16_t n = t.file.U16(c.body);
  const size_t listEnd = c.body + 2 + static_cast<size_t>(n) * 8;
  Check(listEnd <= c.end);
  mesh.triangles.resize(n);
  // The list lies inside its chunk, as checked: read a face at a time, the
  // corners checked against the vertices together.
  t.file.Need(c.body + 2, n, 8);
  const uint8_t* list = t.file.data() + c.body + 2;
  const size_t vertexCount = mesh.vertices.size();
  bool inside = true;
  for (uint16_t i = 0; i < n; ++i) {
    uint16_t face[4];
    std::memcpy(face, list + static_cast<size_t>(i) * 8, sizeof face);
    const uint32_t a = face[0], b = face[1], cc = face[2];
    inside &= (a < vertexCount) & (b < vertexCount) & (cc < vertexCount);
    mesh.triangles[i] = {a, cc, b};
  }
  Check(inside);
  mesh.faceGroup.assign(n, 0);
  std::vector<uint32_t> smoothing;
  Walk(t, listEnd, c.end, [&](const Chunk& s) {
    if (s.id == 0x4150 && n > 0) {
      Check(s.end - s.body >= static_cast<size_t>(n) * 4);
      smoothing.resize(n);
      for (uint16_t i = 0; i < n; ++i) smoothing[i] = t.file.U32(s.body + static_cast<size_t>(i) * 4);
      return;
    }
    if (s.id != 0x4130 || n == 0) return;
    size_t at;
    const std::string name = ZeroText(t, s.body, s.end, &at);
    Check(s.end - at >= 2);
    const uint16_t k = t.file.U16(at);
    Check(s.end - at - 2 >= static_cast<size_t>(k) * 2);
    if (k == 0) return;
    const auto group = static_cast<uint16_t>(mesh.groupNames.size());
    Check(mesh.groupNames.size() < 0xFFFF);
    mesh.groupNames.push_back(name);
    for (uint16_t i = 0; i < k; ++i) {
      const uint16_t face = t.file.U16(at + 2 + static_cast<size_t>(i) * 2);
      if (face < n) mesh.faceGroup[face] = group;  // faces beyond the list are passed over
    }
  });
  SmoothNormals(mesh, smoothing);
}

pm::Mat4 Inverse(const pm::Mat4& m) {
  pm::Mat4 out;
  float determinant = 0;
  if (!pm::MatrixInverse(m, &determinant, &out)) return pm::MatrixIdentity();
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 4; ++c)
      if (!std::isfinite(out.m[r][c])) return pm::MatrixIdentity();
  return out;
}

void PutMatrix(Translation& t, const pm::Mat4& m) {
  if (t.tree) {
    Open(t, "FrameTransformMatrix");
    Reserve(t, 16);
    for (int i = 0; i < 16; ++i) Decimal(t, m.m[i / 4][i % 4]);
    Close(t);
    return;
  }
  Put(t, "FrameTransformMatrix {\n");
  std::string line;
  for (int i = 0; i < 16; ++i) {
    line += Number(m.m[i / 4][i % 4]);
    if (i < 15) line += ",";
    if (i == 3 || i == 7 || i == 11) line += "\n";
  }
  Put(t, line + ";;\n}\n");
}

// A mesh chunk as the file has it: world-space vertices and the object's axes.
Mesh3 ReadMesh(const Translation& t, const Chunk& c) {
  Mesh3 mesh;
  Walk(t, c.body, c.end, [&](const Chunk& s) {
    switch (s.id) {
      case 0x4110: {
        Check(s.end - s.body >= 2);
        const uint16_t n = t.file.U16(s.body);
        Check((s.end - s.body - 2) / 12 >= n);
        mesh.vertices.resize(n);
        // The list lies inside its chunk, as checked: read whole, then every
        // coordinate must be finite.
        t.file.Need(s.body + 2, n, 12);
        if (n > 0) std::memcpy(mesh.vertices.data(), t.file.data() + s.body + 2, static_cast<size_t>(n) * 12);
        // x - x is 0 for a finite x and a NaN otherwise: the sums stay 0 while every coordinate is finite.
        float odd = 0.0f;
        for (Vec3f& v : mesh.vertices) {
          odd += (v.x - v.x) + (v.y - v.y) + (v.z - v.z);
          v = {v.x, v.z, v.y};
        }
        Check(odd == 0.0f);
        mesh.hasVertices = true;
        break;
      }
      case 0x4120: ReadFaces(t, s, mesh); break;
      case 0x4140: {
        Check(s.end - s.body >= 2);
        const uint16_t n = t.file.U16(s.body);
        Check((s.end - s.body - 2) / 8 >= n);
        mesh.uv.resize(n);
        for (uint16_t i = 0; i < n; ++i) {
          mesh.uv[i] = {t.file.Finite(s.body + 2 + i * 8u), t.file.Finite(s.body + 6 + i * 8u)};
        }
        mesh.hasUv = true;
        break;
      }
      case 0x4160: {
        Check(s.end - s.body >= 48);
        pm::Mat4 m = pm::MatrixIdentity();
        for (int r = 0; r < 4; ++r) {
          const Vec3f row = ReadVector(t, s.body + static_cast<size_t>(r) * 12);
          m.m[r][0] = row.x;
          m.m[r][1] = row.z;  // y and z exchanged in every row
          m.m[r][2] = row.y;
          m.m[r][3] = r == 3 ? 1.0f : 0.0f;
        }
        for (int k = 0; k < 4; ++k) std::swap(m.m[1][k], m.m[2][k]);
        // A singular local axis leaves the identity.
        float determinant = 0;
        pm::Mat4 inverse;
        if (pm::MatrixInverse(m, &determinant, &inverse) && std::isfinite(determinant)) mesh.axis = m;
        mesh.hasAxis = true;
        break;
      }
      default: break;
    }
  });
  return mesh;
}

// The tree of the mesh's data objects, as PutMesh writes their text: the
// Mesh object with its material list, its positions, faces, normals and
// texture coordinates handed over beside it as their text reads.
void PutMeshTree(Translation& t, const Mesh3& mesh, const Mesh3::List<Vec3f>& vertices, const std::string& meshName) {
  Open(t, "Mesh", MeshName(meshName));
  detail::XMeshGeometry g;
  g.positions.resize(vertices.size() * 3);
  CountValues(t, 1 + g.positions.size());
  if (!vertices.empty()) SixDecimalsRun(&vertices.data()->x, g.positions.data(), g.positions.size());
  CountValues(t, 1 + mesh.triangles.size() * 4);
  g.triangles.resize(mesh.triangles.size() * 3);
  if (!g.triangles.empty()) std::memcpy(g.triangles.data(), mesh.triangles.data(), g.triangles.size() * sizeof(uint32_t));
  if (!mesh.groupNames.empty() && !mesh.groupNames.back().empty()) {
    Open(t, "MeshMaterialList");
    Integer(t, mesh.groupNames.size());
    Integer(t, mesh.triangles.size());
    // Each face's group as Integer puts it, all at once.
    CountValues(t, mesh.faceGroup.size());
    xf::DataObject& list = Top(t);
    list.words.insert(list.words.end(), mesh.faceGroup.begin(), mesh.faceGroup.end());
    list.kinds.insert(list.kinds.end(), mesh.faceGroup.size(), xf::ValueKind::kInteger);
    for (const std::string& name : mesh.groupNames) Reference(t, MaterialIdentifier(name));
    Close(t);
  }
  if (!mesh.triangles.empty()) {
    CountValues(t, 2 + mesh.normals.size() * 3 + mesh.triangles.size() * 4);
    g.normals.resize(mesh.normals.size() * 3);
    SixDecimalsRun(&mesh.normals.data()->x, g.normals.data(), g.normals.size());
    g.cornerNormals = true;  // the normal triangles are (3t, 3t + 1, 3t + 2)
  }
  if (mesh.hasUv) {
    CountValues(t, 1 + mesh.vertices.size() * 2);
    g.coordinates.resize(mesh.vertices.size() * 2);
    for (size_t i = 0; i < mesh.vertices.size(); ++i) {
      // A coordinate list shorter than the vertex list leaves the rest at 0.
      const std::array<float, 2> uv = i < mesh.uv.size() ? mesh.uv[i] : std::array<float, 2>{0, 0};
      g.coordinates[i * 2] = SixDecimals(uv[0]);
      g.coordinates[i * 2 + 1] = SixDecimals(-uv[1]);
    }
  }
  t.geometries.emplace_back(&Top(t), std::move(g));
  Close(t);
}

// Writes a frame's matrix and its copy of the mesh: the vertices move into
// the object's own space (the inverse of its axes, less the pivot of the node
// placing it), and the frame stands at that node's pivot, relative to the
// parent frame standing at `parentWorld`. Gives the frame's place in the scene.
pm::Mat4 PutMesh(Translation& t, const Mesh3& mesh, const std::string& meshName, const Vec3f& pivot,
                 const pm::Mat4& parentWorld, pm::Mat4* frameMatrixOut) {
  Mesh3::List<Vec3f> vertices = mesh.vertices;
  pm::Mat4 local = Inverse(mesh.axis);
  local.m[3][0] -= pivot.x;
  local.m[3][1] -= pivot.y;
  local.m[3][2] -= pivot.z;
  for (Vec3f& v : vertices) {
    const float x = v.x * local.m[0][0] + v.y * local.m[1][0] + v.z * local.m[2][0] + local.m[3][0];
    const float y = v.x * local.m[0][1] + v.y * local.m[1][1] + v.z * local.m[2][1] + local.m[3][1];
    const float z = v.x * local.m[0][2] + v.y * local.m[1][2] + v.z * local.m[2][2] + local.m[3][2];
    const float w = v.x * local.m[0][3] + v.y * local.m[1][3] + v.z * local.m[2][3] + local.m[3][3];
    if (std::fabs(w) < 0.00001f) continue;
    // (The quotients by a w of 1 are the numerators themselves.)
    v = w == 1.0f ? Vec3f{x, y, z} : Vec3f{x / w, y / w, z / w};
  }
  // The node stands at its pivot: the frame puts the vertices, taken back by
  // the pivot above, where the file has them.
  const pm::Mat4 rest = pm::MatrixMultiply(pm::MatrixTranslation(pivot.x, pivot.y, pivot.z), mesh.axis);
  const pm::Mat4 frameMatrix = pm::MatrixMultiply(rest, Inverse(parentWorld));
  *frameMatrixOut = frameMatrix;

  if (mesh.hasAxis || !pm::MatrixIsIdentity(frameMatrix)) PutMatrix(t, frameMatrix);
  if (t.tree) {
    PutMeshTree(t, mesh, vertices, meshName);
    return rest;
  }
  Put(t, "Mesh " + MeshName(meshName) + " {\n");
  PutVectorList(t, vertices);
  PutFaceList(t, mesh.triangles);
  if (!mesh.groupNames.empty() && !mesh.groupNames.back().empty()) {
    Put(t, "MeshMaterialList {\n" + std::to_string(mesh.groupNames.size()) + ";\n" +
               std::to_string(mesh.triangles.size()) + ";\n");
    for (size_t i = 0; i < mesh.faceGroup.size(); ++i) {
      PutCount(t, mesh.faceGroup[i]);
      PutLiteral(t, i + 1 < mesh.faceGroup.size() ? ",\n" : ";;\n");
    }
    for (const std::string& name : mesh.groupNames) Put(t, "{" + MaterialIdentifier(name) + "}\n");
    Put(t, "}\n");
  }
  if (!mesh.triangles.empty()) {
    Put(t, "MeshNormals {\n");
    PutVectorList(t, mesh.normals);
    std::vector<std::array<uint32_t, 3>> normalFaces(mesh.triangles.size());
    for (size_t i = 0; i < normalFaces.size(); ++i) {
      const auto k = static_cast<uint32_t>(i * 3);
      normalFaces[i] = {k, k + 1, k + 2};
    }
    PutFaceList(t, normalFaces);
    Put(t, "}\n");
  }
  if (mesh.hasUv) {
    Put(t, "MeshTextureCoords {\n" + std::to_string(mesh.vertices.size()) + ";\n");
    for (size_t i = 0; i < mesh.vertices.size(); ++i) {
      // A coordinate list shorter than the vertex list leaves the rest at 0.
      const std::array<float, 2> uv = i < mesh.uv.size() ? mesh.uv[i] : std::array<float, 2>{0, 0};
      char line[2 * 64 + 8];
      char* end = Fixed(line, uv[0]);
      *end++ = ';';
      end = Fixed(end, -uv[1]);
      end = Literal(end, i + 1 < mesh.vertices.size() ? ";,\n" : ";;\n", 3);
      PutText(t, line, static_cast<size_t>(end - line));
    }
    Put(t, "}\n");
  }
  Put(t, "}\n");
  return rest;
}

// ---- Objects ----

// The name a frame takes in the text: an object's name as an identifier, cut
// to the editor's length; a bare number is no name in the text.
std::string ObjectIdentifier(const std::string& raw) {
  std::string name = raw.substr(0, std::min(raw.size(), kMaxObjectName));
  return Identifier(name.empty() ? std::string("Default name") : name);
}
std::string FrameName(const std::string& raw) {
  std::string name = ObjectIdentifier(raw);
  return AllDigits(name) ? "x" + name : name;
}

// An object stands as a frame when it has a mesh or the editor's flags for
// one; its mesh is kept for the frames written from the keyframer's tree.
void ReadObject(Translation& t, const Chunk& c) {
  size_t at;
  const std::string raw = ZeroText(t, c.body, c.end, &at);
  SceneObject object;
  object.name = ObjectIdentifier(raw);
  object.frameName = FrameName(raw);
  bool frame = false;
  Walk(t, at, c.end, [&](const Chunk& s) {
    switch (s.id) {
      case 0x4010:
      case 0x4012:
      case 0xB000: frame = true; break;
      case 0x4100:
        frame = true;
        if (!object.hasMesh) object.mesh = ReadMesh(t, s);
        object.hasMesh = true;
        break;
      default: break;
    }
  });
  if (frame) t.objects.push_back(std::move(object));
}

bool EditorKnows(const Chunk& c) {
  switch (c.id) {
    case 0x4000: case 0xAFFF: case 0x1200: case 0x2100: case 0x7001: case 0x1100: case 0x1201:
    case 0x1300: case 0x1400: case 0x1420: case 0x1450: case 0x1500: case 0x2200: case 0x2201:
    case 0x2210: case 0x2300: case 0x2302: case 0x3000:
      return true;
    default:
      return false;
  }
}

void ReadEditor(Translation& t, const Chunk& c) {
  std::function<bool(const Chunk&)> known = EditorKnows;
  std::function<bool(const Chunk&)> handle = [&](const Chunk& s) {
    if (s.id == 0x4000) ReadObject(t, s);
    if (s.id == 0xAFFF) ReadMaterial(t, s);
    return true;
  };
  Scan(t, c.body, c.end, known, handle);
}

// ---- Keyframer ----

// A track's keys: each key's frame, flags (one extra float per bit 0 to 4), values.
template <class Room, class Store>
void ReadTrack(const Translation& t, const Chunk& c, int values, Room reserve, Store store) {
  Check(c.end - c.body >= 14);
  const uint16_t keys = t.file.U16(c.body + 10);
  size_t at = c.body + 14;
  reserve(std::min<size_t>(keys, (c.end - at) / 6));  // each key takes six bytes at least
  for (uint16_t k = 0; k < keys; ++k) {
    Check(c.end - at >= 6);
    const uint32_t frame = t.file.U16(at);
    const uint16_t flags = t.file.U16(at + 4);
    at += 6;
    for (int bit = 0; bit < 5; ++bit) {
      if (flags & (1u << bit)) at += 4;
    }
    Check(at <= c.end && (c.end - at) / 4 >= static_cast<size_t>(values));
    float v[4] = {};
    for (int i = 0; i < values; ++i) v[i] = t.file.Finite(at + static_cast<size_t>(i) * 4);
    at += static_cast<size_t>(values) * 4;
    store(frame, v);
  }
}

// An object or group node, its chunks in whatever order they come. Camera
// and light nodes have chunk ids of their own and are not read here; their
// ids still name no node of the tree.
void ReadNode(Translation& t, const Chunk& c) {
  SceneNode node;
  bool headed = false;
  Walk(t, c.body, c.end, [&](const Chunk& s) {
    size_t after;
    switch (s.id) {
      case 0xB010: {
        node.name = ZeroText(t, s.body, s.end, &after);
        Check(s.end - after >= 6);
        const uint16_t raw = t.file.U16(after + 4);
        headed = true;
        node.dummy = node.name == "$$$DUMMY";
        node.parentId = raw == kNoParent ? -1 : static_cast<int32_t>(raw);
        break;
      }
      case 0xB011: node.instance = ZeroText(t, s.body, s.end, &after); break;
      case 0xB013: {
        Check(s.end - s.body >= 12);
        const Vec3f v = ReadVector(t, s.body);
        node.pivot = {v.x, v.z, v.y};
        break;
      }
      case 0xB020:
        ReadTrack(
            t, s, 3, [&](size_t n) { node.positions.reserve(n); },
            [&](uint32_t f, const float* v) { node.positions.push_back({f, {v[0], v[2], v[1]}}); });
        break;
      case 0xB022:
        ReadTrack(
            t, s, 3, [&](size_t n) { node.scales.reserve(n); },
            [&](uint32_t f, const float* v) { node.scales.push_back({f, {v[0], v[2], v[1]}}); });
        break;
      case 0xB021:
        ReadTrack(t, s, 4, [&](size_t n) { node.rotations.reserve(n); }, [&](uint32_t f, const float* v) {
          const pm::Vec3 axis{-v[1], -v[3], -v[2]};
          // A zero axis gives the identity rotation.
          const bool zero = axis.x == 0.0f && axis.y == 0.0f && axis.z == 0.0f;
          const pm::Quat q = zero ? pm::QuaternionIdentity() : pm::QuaternionRotationAxis(axis, v[0]);
          const pm::Quat stored =
              node.rotations.empty() ? q : pm::QuaternionMultiply(node.rotations.back().value, q);
          node.rotations.push_back({f, stored});
        });
        break;
      case 0xB030:
        Check(s.end - s.body >= 2);
        node.id = t.file.U16(s.body);
        break;
      default: break;
    }
  });
  // A node without an id chunk takes its place among the object nodes as its id.
  const int32_t order = t.nodeChunks++;
  if (!headed) return;
  Check(t.nodes.size() < 0xFFFF);
  if (node.id < 0) node.id = order;
  t.nodes.push_back(std::move(node));
}

void ReadKeyframer(Translation& t, const Chunk& c) {
  Walk(t, c.body, c.end, [&](const Chunk& s) {
    if (s.id == 0xB002) ReadNode(t, s);
  });
}

void ReadMain(Translation& t) {
  if (!t.file.Has(0, 6) || t.file.U16(0) != 0x4D4D) return;
  const uint32_t length = t.file.U32(2);
  if (length < 6 || length > t.file.size()) return;
  std::function<bool(const Chunk&)> known = [](const Chunk& c) { return c.id == 0x3D3D || c.id == 0xB000; };
  std::function<bool(const Chunk&)> handle = [&](const Chunk& c) {
    if (c.id == 0x3D3D) ReadEditor(t, c);
    if (c.id == 0xB000) ReadKeyframer(t, c);
    return true;
  };
  Scan(t, 6, length, known, handle);
}

// ---- The node tree ----

// Parents by id (an id naming no object or group node, as a camera's, leaves
// the node at the root), the object each node places, and frame names. A
// chain of parents deeper than frames may nest, or one that comes back to
// itself, refuses the file.
void BuildTree(Translation& t) {
  const auto count = static_cast<int32_t>(t.nodes.size());
  std::unordered_map<int32_t, int32_t> byId;  // the first node of each id
  for (int32_t k = 0; k < count; ++k) byId.emplace(t.nodes[static_cast<size_t>(k)].id, k);
  for (SceneNode& node : t.nodes) {
    const auto at = byId.find(node.parentId);
    if (node.parentId >= 0 && at != byId.end()) node.parent = at->second;
  }
  for (int32_t k = 0; k < count; ++k) {
    int32_t depth = 0;
    for (int32_t at = t.nodes[static_cast<size_t>(k)].parent; at >= 0; at = t.nodes[static_cast<size_t>(at)].parent) {
      Check(++depth < kMaxFrameDepth);
    }
    const int32_t parent = t.nodes[static_cast<size_t>(k)].parent;
    if (parent >= 0) t.nodes[static_cast<size_t>(parent)].children.push_back(k);
  }
  // The k-th node of an object's name places the k-th object of that name;
  // a node beyond them is another instance of the first one's mesh.
  struct Named {
    std::vector<int32_t> objects;
    size_t placed = 0;
  };
  std::unordered_map<std::string, Named> byName;
  for (size_t o = 0; o < t.objects.size(); ++o) {
    byName[t.objects[o].frameName].objects.push_back(static_cast<int32_t>(o));
  }
  for (int32_t k = 0; k < count; ++k) {
    SceneNode& node = t.nodes[static_cast<size_t>(k)];
    if (node.dummy) {
      node.frameName = FrameName(node.instance.empty() ? node.name : node.instance);
      continue;
    }
    node.frameName = FrameName(node.name);
    const auto named = byName.find(node.frameName);
    if (named != byName.end()) {
      Named& n = named->second;
      if (n.placed < n.objects.size()) {
        node.object = n.objects[n.placed++];
        t.objects[static_cast<size_t>(node.object)].node = k;
      } else {
        node.object = n.objects.front();
        node.instanced = true;
        if (!node.instance.empty()) node.frameName = FrameName(node.instance);
      }
    }
    // A node whose object the editor lacks stands as a frame only for its children.
    node.left = node.object < 0 && node.children.empty();
  }
  // Every frame a name of its own, in the order the frames are placed: a
  // group or a further instance without a name of its own would otherwise
  // carry another frame's name, and the track of one would move the other.
  // A repeated name gets "_2", "_3", ... (a number no frame has yet).
  std::unordered_set<std::string> taken;
  auto own = [&taken](std::string& name) {
    if (taken.insert(name).second) return;
    for (int32_t n = 2;; ++n) {
      std::string candidate = name + "_" + std::to_string(n);
      if (taken.insert(candidate).second) {
        name = std::move(candidate);
        return;
      }
    }
  };
  for (SceneNode& node : t.nodes) {
    if (!node.left) own(node.frameName);
  }
  for (SceneObject& object : t.objects) {
    if (object.node < 0) own(object.frameName);
  }
}

// Where a node's first keys put its frame relative to its parent (a kind of
// key it lacks leaves that part alone). Rotation keys are read back
// conjugated, as they are written.
pm::Mat4 FirstKeysMatrix(const SceneNode& node) {
  pm::Mat4 m = pm::MatrixIdentity();
  if (!node.scales.empty()) {
    const Vec3f& s = node.scales[0].value;
    m = pm::MatrixScaling(s.x, s.y, s.z);
  }
  if (!node.rotations.empty()) {
    const pm::Quat& q = node.rotations[0].value;
    m = pm::MatrixMultiply(m, pm::MatrixRotationQuaternion(pm::Quat{-q.x, -q.y, -q.z, q.w}));
  }
  if (!node.positions.empty()) {
    const Vec3f& p = node.positions[0].value;
    m = pm::MatrixMultiply(m, pm::MatrixTranslation(p.x, p.y, p.z));
  }
  return m;
}

void PutNodeFrame(Translation& t, int32_t k, const pm::Mat4& parentWorld);

// One frame and its children. An object's frame carries its mesh (a copy for
// an instance); a group, or a node whose object the editor lacks, is a frame
// without a mesh standing where its first keys put it.
void PutFrame(Translation& t, const std::string& frameName, const SceneObject* object, const std::string& meshName,
              SceneNode* node, const pm::Mat4& parentWorld) {
  if (t.tree) {
    Open(t, "Frame", frameName);
  } else {
    Put(t, "Frame " + frameName + " {\n");
  }
  pm::Mat4 frameMatrix = pm::MatrixIdentity();
  pm::Mat4 world = parentWorld;
  if (object) {
    if (object->hasMesh && object->mesh.hasVertices) {
      world = PutMesh(t, object->mesh, meshName, node ? node->pivot : Vec3f{}, parentWorld, &frameMatrix);
    }
  } else if (node) {
    frameMatrix = FirstKeysMatrix(*node);
    world = pm::MatrixMultiply(frameMatrix, parentWorld);
    if (!pm::MatrixIsIdentity(frameMatrix)) PutMatrix(t, frameMatrix);
  }
  if (node) {
    node->rest = frameMatrix;
    for (int32_t child : node->children) {
      if (!t.nodes[static_cast<size_t>(child)].left) PutNodeFrame(t, child, world);
    }
  }
  if (t.tree) {
    Close(t);
  } else {
    Put(t, "}\n");
  }
}

void PutNodeFrame(Translation& t, int32_t k, const pm::Mat4& parentWorld) {
  SceneNode& node = t.nodes[static_cast<size_t>(k)];
  const SceneObject* object = node.object >= 0 ? &t.objects[static_cast<size_t>(node.object)] : nullptr;
  const std::string meshName = object && !node.instanced ? object->name : node.frameName;
  PutFrame(t, node.frameName, object, meshName, &node, parentWorld);
}

// The tree's roots in the keyframer's order, then the objects no node places
// in the editor's order.
void PutFrames(Translation& t) {
  for (size_t k = 0; k < t.nodes.size(); ++k) {
    if (t.nodes[k].parent < 0 && !t.nodes[k].left) PutNodeFrame(t, static_cast<int32_t>(k), pm::MatrixIdentity());
  }
  for (const SceneObject& object : t.objects) {
    if (object.node < 0) PutFrame(t, object.frameName, &object, object.name, nullptr, pm::MatrixIdentity());
  }
}

// ---- Animation ----
// A frame's matrix as scale, rotation and position (row vectors: S x R x T);
// false when its axes are degenerate.
struct RestParts {
  Vec3f scale{}, position{};
  pm::Quat rotation;
};
bool SplitRest(const pm::Mat4& m, RestParts* out) {
  float s[3];
  pm::Mat4 r = pm::MatrixIdentity();
  for (int i = 0; i < 3; ++i) {
    s[i] = std::sqrt(m.m[i][0] * m.m[i][0] + m.m[i][1] * m.m[i][1] + m.m[i][2] * m.m[i][2]);
    if (!(s[i] > 1e-6f) || !std::isfinite(s[i])) return false;
    for (int k = 0; k < 3; ++k) r.m[i][k] = m.m[i][k] / s[i];
  }
  if (pm::MatrixDeterminant(r) < 0.0f) {  // a mirrored object: its x scale turns negative
    s[0] = -s[0];
    for (int k = 0; k < 3; ++k) r.m[0][k] = -r.m[0][k];
  }
  out->scale = {s[0], s[1], s[2]};
  out->position = {m.m[3][0], m.m[3][1], m.m[3][2]};
  out->rotation = pm::QuaternionNormalize(pm::QuaternionRotationMatrix(r));
  return true;
}

// A node's frame is posed by its keys alone: a kind of key the node lacks is
// taken from where the file's mesh puts the object, so that a track of one
// kind does not drop the frame's place or turn.
void FillFromRest(SceneNode& r) {
  if (!r.positions.empty() && !r.rotations.empty() && !r.scales.empty()) return;
  RestParts parts;
  if (!SplitRest(r.rest, &parts)) return;
  if (r.positions.empty()) r.positions.push_back({0, parts.position});
  if (r.scales.empty()) r.scales.push_back({0, parts.scale});
  if (r.rotations.empty()) {
    // The X text's rotation keys are read back conjugated, as the file's own keys are written.
    const pm::Quat& q = parts.rotation;
    r.rotations.push_back({0, pm::Quat{-q.x, -q.y, -q.z, q.w}});
  }
}

bool UnitScale(const SceneNode& r) {
  return r.scales.size() == 1 && r.scales[0].value.x == 1.0f && r.scales[0].value.y == 1.0f &&
         r.scales[0].value.z == 1.0f;
}

// The tree of the animation set, as PutAnimationSet writes its text.
void PutAnimationSetTree(Translation& t) {
  Open(t, "AnimationSet", "x3ds_animset_0");
  int32_t k = 0;
  for (SceneNode& r : t.nodes) {
    if (r.left) continue;
    FillFromRest(r);
    Open(t, "Animation", "x3ds_anim_" + std::to_string(k++));
    Reference(t, r.frameName);
    if (!r.rotations.empty()) {
      Open(t, "AnimationKey");
      Reserve(t, 2 + r.rotations.size() * 6);
      Integer(t, 0);
      Integer(t, r.rotations.size());
      for (const RotationKey3& key : r.rotations) {
        Integer(t, key.frame);
        Integer(t, 4);
        Decimal(t, key.value.w);
        Decimal(t, key.value.x);
        Decimal(t, key.value.y);
        Decimal(t, key.value.z);
      }
      Close(t);
    }
    auto vectors = [&](uint32_t type, const std::vector<VectorKey3>& keys) {
      Open(t, "AnimationKey");
      Reserve(t, 2 + keys.size() * 5);
      Integer(t, type);
      Integer(t, keys.size());
      for (const VectorKey3& key : keys) {
        Integer(t, key.frame);
        Integer(t, 3);
        Vector(t, key.value);
      }
      Close(t);
    };
    if (!r.scales.empty() && !UnitScale(r)) vectors(1, r.scales);
    if (!r.positions.empty()) vectors(2, r.positions);
    Close(t);
  }
  Close(t);
}

void PutAnimationSet(Translation& t) {
  if (std::all_of(t.nodes.begin(), t.nodes.end(), [](const SceneNode& n) { return n.left; })) return;
  if (t.tree) {
    PutAnimationSetTree(t);
    return;
  }
  Put(t, "AnimationSet x3ds_animset_0 {\n");
  int32_t k = 0;
  for (SceneNode& r : t.nodes) {
    if (r.left) continue;
    FillFromRest(r);
    Put(t, "Animation x3ds_anim_" + std::to_string(k++) + " {\n{" + r.frameName + "}\n");
    auto keyEnd = [](size_t i, size_t n) { return i + 1 < n ? ",\n" : ";\n"; };
    if (!r.rotations.empty()) {
      Put(t, "AnimationKey {\n0;\n" + std::to_string(r.rotations.size()) + ";\n");
      for (size_t i = 0; i < r.rotations.size(); ++i) {
        const pm::Quat& q = r.rotations[i].value;
        Put(t, std::to_string(r.rotations[i].frame) + "; 4; " + Number(q.w) + ", " + Number(q.x) + ", " +
                   Number(q.y) + ", " + Number(q.z) + ";;" + keyEnd(i, r.rotations.size()));
      }
      Put(t, "}\n");
    }
    const bool unitScale = UnitScale(r);
    auto vectors = [&](const char* type, const std::vector<VectorKey3>& keys) {
      Put(t, std::string("AnimationKey {\n") + type + "\n" + std::to_string(keys.size()) + ";\n");
      for (size_t i = 0; i < keys.size(); ++i) {
        const Vec3f& v = keys[i].value;
        Put(t, std::to_string(keys[i].frame) + "; 3; " + Number(v.x) + ", " + Number(v.y) + ", " + Number(v.z) +
                   ";;" + keyEnd(i, keys.size()));
      }
      Put(t, "}\n");
    };
    if (!r.scales.empty() && !unitScale) vectors("1;", r.scales);
    if (!r.positions.empty()) vectors("2;", r.positions);
    Put(t, "}\n");
  }
  Put(t, "}\n");
}

// ---- Converter state ----

struct TdsState {
  std::vector<uint8_t> block;
  core::CoreData* core = nullptr;
};

TdsState& Tds() {
  static TdsState state;
  return state;
}

}  // namespace

namespace {

// The file's X text, or with `t.tree` the data objects of that text: the
// header, the materials as they come, the frames of the keyframer's tree and
// the animation set.
void Translate(Translation& t) {
  if (t.tree) {
    Open(t, "Header");
    for (uint32_t v : {1u, 0u, 1u}) Integer(t, v);
    Close(t);
  } else {
    Put(t, "xof 0302txt 0032\nHeader {\n1;\n0;\n1;\n}\n");
  }
  ReadMain(t);  // materials are written as they come
  BuildTree(t);
  PutFrames(t);
  PutAnimationSet(t);
}

}  // namespace

bool Write3DSText(const uint8_t* data, size_t length, std::string& text) {
  text.clear();
  try {
    Translation t;
    t.file = ByteView(data, length);
    Translate(t);
    text = std::move(t.text);
    return true;
  } catch (const Refused&) {
  } catch (const std::bad_alloc&) {
  }
  text.clear();
  return false;
}

namespace {

// The data objects the X text of the file would be read into, built without
// the text; null when the file is refused.
std::unique_ptr<xf::File> Read3DSTree(const uint8_t* data, size_t length, detail::XMeshGeometries& geometries) {
  try {
    Translation t;
    t.file = ByteView(data, length);
    t.tree = xf::NewTextFile();
    Translate(t);
    geometries = std::move(t.geometries);
    return std::move(t.tree);
  } catch (const Refused&) {
  } catch (const std::bad_alloc&) {
  }
  return nullptr;
}

// `read`, when given, runs once the file's bytes are turned into the tree.
bool Convert3DS(const uint8_t* data, size_t length, const uint8_t** block, int32_t* size,
                const std::function<void()>& read) {
  TdsState& s = Tds();
  s.block.clear();
  if (!block || !size) return false;
  *block = nullptr;
  *size = 0;
  detail::XMeshGeometries geometries;
  std::unique_ptr<xf::File> tree = Read3DSTree(data, length, geometries);
  if (read) read();
  if (!tree) return false;
  const uint8_t* xBlock = nullptr;
  int32_t xSize = 0;
  // The X converter's block is the encoded object the tree describes.
  if (detail::ConvertXTree(std::move(tree), std::move(geometries), &xBlock, &xSize) && xBlock && xSize > 0) {
    detail::TakeXBlock(s.block);  // the X converter's block becomes ours: no copy
  }
  ReleaseXConversion(xBlock);
  if (s.block.empty()) return false;
  *block = s.block.data();
  *size = static_cast<int32_t>(s.block.size());
  return true;
}

}  // namespace

bool Convert3DSMemory(const uint8_t* data, size_t length, const uint8_t** block, int32_t* size) {
  return Convert3DS(data, length, block, size, nullptr);
}

bool Convert3DSFile(const char* path, const uint8_t** block, int32_t* size) {
  std::vector<uint8_t> bytes;
  if (!path || !platform::fs::ReadWholeFile(path, bytes)) {
    Tds().block.clear();
    return false;
  }
  return Convert3DS(bytes.data(), bytes.size(), block, size, [&bytes] { std::vector<uint8_t>().swap(bytes); });
}

bool Convert3DSRecord(const char* path, std::unique_ptr<o3::ObjectRecord>& out) {
  out.reset();
  detail::XMeshGeometries geometries;
  std::unique_ptr<xf::File> tree;
  {
    std::vector<uint8_t> bytes;
    if (!path || !platform::fs::ReadWholeFile(path, bytes)) return false;
    tree = Read3DSTree(bytes.data(), bytes.size(), geometries);
  }  // the file's bytes are dropped once turned into the tree
  if (!tree) return false;
  return detail::ConvertXTreeRecord(std::move(tree), std::move(geometries), out);
}

void Release3DSConversion(const uint8_t*) {
  Tds().block.clear();
  Tds().block.shrink_to_fit();
}

void Set3DSCoreData(core::CoreData* core) { Tds().core = core; }

}  // namespace engine::converters
