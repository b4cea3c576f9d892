// The MD3 converter: a model of three part files (lower, upper, head) in a
// folder. Every surface of every part becomes one limb whose mesh morphs
// through the surface's frames; the limbs hang one below the other. A limb's
// matrix moves the limbs drawn after it, so the parts are joined at their
// named tags, as players are assembled, by the last limb of each part: the
// lower part's last carries its "tag_torso" (the torso sits there), the upper
// part's last its "tag_head"; the legs stand at the origin. The loader takes
// the object as built (ConvertMD3Record); the converter entry hands it out
// encoded, as every converter does. Part files are read from the disk a
// block at a time, never whole.
#include <strings.h>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__x86_64__)
#include <immintrin.h>
#endif

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "engine/converters/converters.h"
#include "engine/converters/model_bytes.h"
#include "engine/object3d/mesh_settings.h"
#include "engine/object3d/object_file.h"
#include "engine/object3d/vertex_format.h"
#include "platform/fs.h"

namespace engine::converters {

namespace o3 = engine::object3d;
using detail::ByteView;
using detail::ModelSource;
using detail::Check;
using detail::Refused;

namespace {

constexpr uint32_t kMd3Identifier = 0x33504449;  // "IDP3"
constexpr int32_t kMd3Version = 15;
constexpr int32_t kMd3Format = 0x152;  // position, normal, diffuse, one texture set: 36 bytes
constexpr size_t kHeaderSize = 108;
constexpr float kUnit = 0.015625f;  // a stored coordinate is in 1/64 units
// The vertices of all meshes and key frames of one model together.
constexpr uint64_t kMaxModelBytes = 64ull << 20;
// A surface's triangles, shader names and texture coordinates are read at
// once where no more than this lies between them.
constexpr uint64_t kSpanSlack = 4096;
// A part's vertex records are read from the disk this many bytes at a time
// (into the array they are packed in, where it has room for them).
constexpr uint64_t kVertexRun = 655360;

struct Tag {
  float origin[3];
  float q[4];  // x, y, z, w
};

struct Surface {
  std::string name;
  int32_t frames = 0, vertices = 0, triangles = 0;
  std::vector<std::string> shaders;
  // The frames' vertices as the file packs them (1/64 units), in the engine's
  // axes: x, y, z per vertex, frame after frame.
  o3::PackedComponents components;
  std::vector<uint16_t> indices;
  std::vector<float, o3::UninitialisedAllocator<float>> uv;  // sized, then read whole
};

struct Part {
  int32_t frames = 0, tags = 0;
  std::vector<Tag> tagList;  // frame x tag
  std::vector<std::string> tagNames;  // of frame 0, in the file's order
  std::vector<Surface> surfaces;
  // The tag of that name (any case), or -1. Exporters write a part's tags in
  // any order (an upper part's "tag_weapon" often before its "tag_head").
  int32_t FindTag(const char* name) const {
    for (size_t k = 0; k < tagNames.size(); ++k)
      if (strcasecmp(tagNames[k].c_str(), name) == 0) return static_cast<int32_t>(k);
    return -1;
  }
  bool HasTag(int32_t frame, int32_t tag) const { return tag >= 0 && frame >= 0 && frame < frames; }
  const Tag& TagOf(int32_t frame, int32_t tag) const {
    return tagList[static_cast<size_t>(frame) * static_cast<size_t>(tags) + static_cast<size_t>(tag)];
  }
};

struct Md3State {
  std::vector<uint8_t> block;
};

Md3State& Md3() {
  static Md3State state;
  return state;
}

// A tag's axes (the rows) made unit length and square to each other:
// exporters write them scaled (lengths from well below 1 to 8 and more, in
// every frame), and only their turn places a part. The first axis keeps its
// direction, the second loses its share along the first, the third is the
// cross product of the two. Axes that span no plane turn nothing; axes
// already unit and square (as most exporters write them) stay as written.
void OrthonormaliseAxes(float m[3][3]) {
  const auto dot = [](const float u[3], const float v[3]) { return u[0] * v[0] + u[1] * v[1] + u[2] * v[2]; };
  const auto length = [&dot](const float v[3]) { return std::sqrt(dot(v, v)); };
  bool orthonormal = true;
  for (int r = 0; r < 3; ++r) {
    for (int c = r; c < 3; ++c) orthonormal = orthonormal && std::fabs(dot(m[r], m[c]) - (r == c ? 1.0f : 0.0f)) <= 1e-6f;
  }
  if (orthonormal) return;
  float a[3], b[3];
  const float la = length(m[0]);
  bool spans = la > 1e-6f;
  if (spans) {
    for (int k = 0; k < 3; ++k) a[k] = m[0][k] / la;
    const float along = dot(m[1], a);
    for (int k = 0; k < 3; ++k) b[k] = m[1][k] - along * a[k];
    const float lb = length(b);
    spans = lb > 1e-6f * std::max(la, length(m[1]));
    if (spans) {
      for (float& v : b) v /= lb;
    }
  }
  if (!spans) {
    for (int r = 0; r < 3; ++r)
      for (int c = 0; c < 3; ++c) m[r][c] = r == c ? 1.0f : 0.0f;
    return;
  }
  for (int k = 0; k < 3; ++k) {
    m[0][k] = a[k];
    m[1][k] = b[k];
  }
  m[2][0] = a[1] * b[2] - a[2] * b[1];
  m[2][1] = a[2] * b[0] - a[0] * b[2];
  m[2][2] = a[0] * b[1] - a[1] * b[0];
}

// The rotation of a 3 x 3 axis matrix as a quaternion, by the trace.
void AxisQuaternion(const float m[3][3], float q[4]) {
  const float t = m[0][0] + m[1][1] + m[2][2] + 1.0f;
  if (t > 0.0f) {
    const float s = 0.5f / std::sqrt(t);
    q[3] = 0.25f / s;
    q[0] = s * (m[2][1] - m[1][2]);
    q[1] = s * (m[0][2] - m[2][0]);
    q[2] = s * (m[1][0] - m[0][1]);
  } else if (m[0][0] >= m[1][1] && m[0][0] >= m[2][2]) {
    const float s = std::sqrt(1.0f + m[0][0] - m[1][1] - m[2][2]) * 2.0f;
    q[0] = 0.25f * s;
    q[1] = (m[0][1] + m[1][0]) / s;
    q[2] = (m[0][2] + m[2][0]) / s;
    q[3] = (m[2][1] - m[1][2]) / s;
  } else if (m[1][1] >= m[2][2]) {
    const float s = std::sqrt(1.0f + m[1][1] - m[0][0] - m[2][2]) * 2.0f;
    q[0] = (m[0][1] + m[1][0]) / s;
    q[1] = 0.25f * s;
    q[2] = (m[1][2] + m[2][1]) / s;
    q[3] = (m[0][2] - m[2][0]) / s;
  } else {
    const float s = std::sqrt(1.0f + m[2][2] - m[0][0] - m[1][1]) * 2.0f;
    q[0] = (m[0][2] + m[2][0]) / s;
    q[1] = (m[1][2] + m[2][1]) / s;
    q[2] = 0.25f * s;
    q[3] = (m[1][0] - m[0][1]) / s;
  }
  for (int k = 0; k < 4; ++k) Check(std::isfinite(q[k]));
}

// A shader name: its bytes up to the first zero (tools leave what stood in
// their buffer behind it; a name of all 64 bytes has none), its folders kept.
std::string ShaderName(const ByteView& file, uint64_t at) { return file.Text(at, 64); }

#if defined(__x86_64__)
// PackPositions four records at a time with the byte shuffle of SSSE3 (every
// x86-64 processor of the last fifteen years has it; asked for at run time):
// each pair of records becomes its 12 bytes, and the four vertices' 24 bytes
// are written in two stores that end where they do.
__attribute__((target("ssse3"))) size_t PackPositionsFour(const uint8_t* from, size_t count, int16_t* to) {
  // Bytes x0 z0 y0 x1 z1 y1 of a pair (2 bytes each), then zeros.
  const __m128i pick = _mm_setr_epi8(0, 1, 4, 5, 2, 3, 8, 9, 12, 13, 10, 11, -1, -1, -1, -1);
  size_t v = 0;
  for (; v + 4 <= count; v += 4) {
    const __m128i a = _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(from + v * 8)), pick);
    const __m128i b = _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(from + v * 8 + 16)), pick);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(to + v * 3), _mm_or_si128(a, _mm_slli_si128(b, 12)));
    _mm_storel_epi64(reinterpret_cast<__m128i*>(to + v * 3 + 8), _mm_srli_si128(b, 4));
  }
  return v;
}

// Eight records at a time where the processor has AVX-512's byte permute
// (VBMI): the 64 bytes of eight records become their 48 in one step.
__attribute__((target("avx512f,avx512bw,avx512vbmi"))) size_t PackPositionsEight(const uint8_t* from, size_t count,
                                                                                 int16_t* to) {
  // Record r's bytes x, z, y (2 bytes each) to bytes 6r to 6r + 5; the last 16 unused.
  alignas(64) static constexpr std::array<uint8_t, 64> kPick = [] {
    std::array<uint8_t, 64> pick{};
    constexpr uint8_t kRecord[6] = {0, 1, 4, 5, 2, 3};
    for (uint8_t r = 0; r < 8; ++r)
      for (uint8_t k = 0; k < 6; ++k) pick[r * 6u + k] = static_cast<uint8_t>(r * 8 + kRecord[k]);
    return pick;
  }();
  const __m512i pick = _mm512_load_si512(kPick.data());
  size_t v = 0;
  for (; v + 8 <= count; v += 8) {
    const __m512i packed = _mm512_maskz_permutexvar_epi8(~0ull, pick, _mm512_loadu_si512(from + v * 8));
    _mm512_mask_storeu_epi8(to + v * 3, (1ull << 48) - 1, packed);  // the 48 bytes only
  }
  return v;
}
#endif

// The x, y, z of `count` vertex records of 8 bytes (x, y, z int16 and a
// normal, which is not used) as x, y, z per vertex in the engine's axes: the
// file's z axis (up) becomes the engine's y axis. Several records at a time
// where the processor has the vector unit every x86-64 one has (eight where it has AVX-512's byte permute).
// `to` may lie at `from` (or below it): every step reads its records before
// it writes, and writes no further than the records it has read.
void PackPositions(const uint8_t* from, size_t count, int16_t* to) {
  size_t v = 0;
#if defined(__x86_64__)
  static const bool vbmi = __builtin_cpu_supports("avx512vbmi");
  static const bool ssse3 = __builtin_cpu_supports("ssse3");
  if (vbmi) v = PackPositionsEight(from, count, to);
  if (ssse3) v += PackPositionsFour(from + v * 8, count - v, to + v * 3);
#endif
#if defined(__SSE2__)
  // Each pair's words x0 y0 z0 n0 x1 y1 z1 n1 become x0 z0 y0 n0 x1 z1 y1 n1;
  // the second half is stored over n0 (8 bytes each, 12 kept: the last pair
  // of the run is left to the loop below, which writes no more than it keeps).
  for (; v + 3 <= count; v += 2) {
    const __m128i pair = _mm_loadu_si128(reinterpret_cast<const __m128i*>(from + v * 8));
    const __m128i turned = _mm_shufflehi_epi16(_mm_shufflelo_epi16(pair, _MM_SHUFFLE(3, 1, 2, 0)), _MM_SHUFFLE(3, 1, 2, 0));
    _mm_storel_epi64(reinterpret_cast<__m128i*>(to + v * 3), turned);
    _mm_storel_epi64(reinterpret_cast<__m128i*>(to + v * 3 + 3), _mm_unpackhi_epi64(turned, turned));
  }
#endif
  for (; v < count; ++v) {
    int16_t xyz[3];
    std::memcpy(xyz, from + v * 8, 6);
    to[v * 3] = xyz[0];
    to[v * 3 + 1] = xyz[2];
    to[v * 3 + 2] = xyz[1];
  }
}

#if defined(__x86_64__)
// NarrowIndices sixteen at a time where the processor has AVX-512: each
// index compared with the vertex count as unsigned (a negative one is then
// out of range too) and its low half kept; the indices done (`*bad` set
// when one was out of range).
__attribute__((target("avx512f"))) size_t NarrowSixteen(const uint8_t* from, size_t count, int32_t vertices,
                                                        uint16_t* to, bool* bad) {
  const __m512i limit = _mm512_set1_epi32(vertices);
  __mmask16 out = 0;
  size_t i = 0;
  for (; i + 16 <= count; i += 16) {
    const __m512i sixteen = _mm512_loadu_si512(from + i * 4);
    out |= _mm512_cmpge_epu32_mask(sixteen, limit);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(to + i), _mm512_maskz_cvtepi32_epi16(0xFFFF, sixteen));
  }
  *bad = out != 0;
  return i;
}
#endif

// `count` int32 vertex indices as 16-bit ones; false when one is negative
// or names no vertex (checked once, after the copy, for the whole list).
bool NarrowIndices(const uint8_t* from, size_t count, int32_t vertices, uint16_t* to) {
  size_t i = 0;
  bool bad = false;
#if defined(__x86_64__)
  static const bool avx512 = __builtin_cpu_supports("avx512f");
  if (avx512) i = NarrowSixteen(from, count, vertices, to, &bad);
#endif
#if defined(__SSE2__)
  // Eight at a time: out of range below 0 or above the last vertex; the low
  // halves kept (the signed pack takes them shifted down by 32,768).
  const __m128i last = _mm_set1_epi32(vertices - 1), zero = _mm_setzero_si128(), shift = _mm_set1_epi32(32768);
  const __m128i back = _mm_set1_epi16(static_cast<int16_t>(0x8000));
  __m128i out = zero;
  for (; i + 8 <= count; i += 8) {
    const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(from + i * 4));
    const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(from + i * 4 + 16));
    out = _mm_or_si128(out, _mm_or_si128(_mm_cmplt_epi32(a, zero), _mm_cmpgt_epi32(a, last)));
    out = _mm_or_si128(out, _mm_or_si128(_mm_cmplt_epi32(b, zero), _mm_cmpgt_epi32(b, last)));
    const __m128i packed = _mm_packs_epi32(_mm_sub_epi32(a, shift), _mm_sub_epi32(b, shift));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(to + i), _mm_xor_si128(packed, back));
  }
  bad = bad || _mm_movemask_epi8(out) != 0;
#endif
  for (; i < count; ++i) {
    int32_t index;
    std::memcpy(&index, from + i * 4, 4);
    bad = bad || index < 0 || index >= vertices;
    to[i] = static_cast<uint16_t>(index);
  }
  return !bad;
}

#if defined(__x86_64__)
// AllFinite sixteen at a time where the processor has AVX-512; the values
// done (`*bad` set when one was not finite).
__attribute__((target("avx512f"))) size_t FiniteSixteen(const float* values, size_t count, bool* bad) {
  const __m512i exponent = _mm512_set1_epi32(0x7F800000);
  __mmask16 any = 0;
  size_t i = 0;
  for (; i + 16 <= count; i += 16) {
    const __m512i bits = _mm512_loadu_si512(values + i);
    any |= _mm512_cmpeq_epi32_mask(_mm512_and_si512(bits, exponent), exponent);
  }
  *bad = any != 0;
  return i;
}
#endif

// True when no value is infinite or not a number (its exponent bits not all set).
bool AllFinite(const float* values, size_t count) {
  size_t i = 0;
  bool bad = false;
#if defined(__x86_64__)
  static const bool avx512 = __builtin_cpu_supports("avx512f");
  if (avx512) i = FiniteSixteen(values, count, &bad);
#endif
#if defined(__SSE2__)
  const __m128i exponent = _mm_set1_epi32(0x7F800000);
  __m128i any = _mm_setzero_si128();
  for (; i + 4 <= count; i += 4) {
    const __m128i bits = _mm_loadu_si128(reinterpret_cast<const __m128i*>(values + i));
    any = _mm_or_si128(any, _mm_cmpeq_epi32(_mm_and_si128(bits, exponent), exponent));
  }
  bad = bad || _mm_movemask_epi8(any) != 0;
#endif
  for (; i < count; ++i) bad = bad || !std::isfinite(values[i]);
  return !bad;
}

// One surface at `at`; false when the surface header says the part ends here.
Surface ReadSurface(ModelSource& file, uint64_t at, uint64_t* next, uint64_t* budget) {
  Surface s;
  const ByteView header = file.Block(at, 1, kHeaderSize);
  s.name = header.Text(4, 64);
  s.frames = header.I32(72);
  const int32_t shaders = header.I32(76);
  s.vertices = header.I32(80);
  s.triangles = header.I32(84);
  const uint64_t triangleAt = at + header.Count(88);
  const uint64_t shaderAt = at + header.Count(92);
  const uint64_t uvAt = at + header.Count(96);
  const uint64_t vertexAt = at + header.Count(100);
  const uint32_t end = header.Count(104);
  Check(s.frames >= 0 && shaders >= 0 && s.vertices >= 0 && s.triangles >= 0);
  // 16-bit indices name at most 65,535 vertices.
  Check(s.vertices <= 65535 && static_cast<int64_t>(s.triangles) * 3 <= o3::kMaxMeshIndices);
  Check(file.Has(triangleAt, static_cast<uint64_t>(s.triangles), 12));
  Check(file.Has(shaderAt, static_cast<uint64_t>(shaders), 68));
  Check(file.Has(uvAt, static_cast<uint64_t>(s.vertices), 8));
  const uint64_t count = static_cast<uint64_t>(s.frames) * static_cast<uint64_t>(s.vertices);
  Check(file.Has(vertexAt, count, 8));
  // Every frame costs a mesh and a key frame record beside its vertices.
  const uint64_t bytes = (static_cast<uint64_t>(s.frames) + 1) * (static_cast<uint64_t>(s.vertices) * 36 + 1024);
  Check(bytes <= *budget);
  *budget -= bytes;
  // An end offset of 0, inside the header or beyond the file ends the part.
  *next = (end < kHeaderSize || !file.Has(at, end)) ? UINT64_MAX : at + end;
  // Tools write the triangles, the shader names and the texture coordinates
  // one after another: where they lie so (a few bytes between them at most),
  // one read brings all three; else each is read on its own.
  const uint64_t triangleBytes = static_cast<uint64_t>(s.triangles) * 12;
  const uint64_t shaderBytes = static_cast<uint64_t>(shaders) * 68, uvBytes = static_cast<uint64_t>(s.vertices) * 8;
  const uint64_t first = std::min({triangleAt, shaderAt, uvAt});
  const uint64_t last = std::max({triangleAt + triangleBytes, shaderAt + shaderBytes, uvAt + uvBytes});
  const bool together = last - first <= triangleBytes + shaderBytes + uvBytes + kSpanSlack;
  const ByteView span = together ? file.Block(first, 1, last - first) : ByteView();
  const auto block = [&](uint64_t at, uint64_t count, uint64_t each) {
    return together ? ByteView(span.data() + (at - first), count * each) : file.Block(at, count, each);
  };
  const ByteView names = block(shaderAt, static_cast<uint64_t>(shaders), 68);
  for (int32_t k = 0; k < shaders; ++k) s.shaders.push_back(ShaderName(names, 68ull * static_cast<uint64_t>(k)));
  s.indices.resize(static_cast<size_t>(s.triangles) * 3);
  Check(NarrowIndices(block(triangleAt, static_cast<uint64_t>(s.triangles), 12).data(), s.indices.size(), s.vertices,
                      s.indices.data()));
  s.uv.resize(static_cast<size_t>(s.vertices) * 2);
  if (together && uvBytes > 0)
    std::memcpy(s.uv.data(), span.data() + (uvAt - first), uvBytes);
  else
    file.CopyTo(uvAt, static_cast<uint64_t>(s.vertices), 8, s.uv.data());
  Check(AllFinite(s.uv.data(), s.uv.size()));
  // Sized without clearing: each run of records is read into the array and
  // packed where it lies, the last few from the buffer the blocks came in.
  s.components.resize(static_cast<size_t>(count) * 3);
  file.PackRecords(vertexAt, count, 8, 6, reinterpret_cast<uint8_t*>(s.components.data()),
                   [](const uint8_t* records, size_t n, uint8_t* out) {
                     PackPositions(records, n, reinterpret_cast<int16_t*>(out));
                   });
  return s;
}

// A part file; an unreadable one gives no part (false).
bool ReadPart(ModelSource& file, Part& part, uint64_t* budget) {
  try {
    // The header is kept apart: the blocks read after it reuse the buffer it came in.
    std::array<uint8_t, kHeaderSize> headerBytes;
    std::memcpy(headerBytes.data(), file.Block(0, 1, kHeaderSize).data(), kHeaderSize);
    const ByteView header(headerBytes.data(), kHeaderSize);
    Check(header.U32(0) == kMd3Identifier && header.I32(4) == kMd3Version);
    part.frames = header.I32(76);
    part.tags = header.I32(80);
    const int32_t surfaces = header.I32(84);
    Check(part.frames >= 0 && part.tags >= 0 && surfaces >= 0);
    // The frames, tags and surfaces lie where the header's offsets say (tools
    // write them one after another behind the header, some with other data
    // between); an offset of 0 or inside the header means right behind the
    // block before.
    const auto blockAt = [&header](uint64_t field, uint64_t behind) {
      const uint32_t given = header.Count(field);
      return given >= kHeaderSize ? given : behind;
    };
    const uint64_t framesAt = blockAt(92, kHeaderSize);
    Check(file.Has(framesAt, static_cast<uint64_t>(part.frames), 56));
    const uint64_t tagsAt = blockAt(96, framesAt + static_cast<uint64_t>(part.frames) * 56);
    const uint64_t tagCount = static_cast<uint64_t>(part.frames) * static_cast<uint64_t>(part.tags);
    const ByteView tags = file.Block(tagsAt, tagCount, 112);
    const uint64_t surfacesAt = blockAt(100, tagsAt + tagCount * 112);
    part.tagList.resize(tagCount);
    for (uint64_t k = 0, at = 0; k < tagCount; ++k, at += 112) {
      if (k < static_cast<uint64_t>(part.tags)) part.tagNames.push_back(tags.Text(at, 64));
      Tag& tag = part.tagList[k];
      for (int i = 0; i < 3; ++i) tag.origin[i] = tags.Finite(at + 64 + 4u * i);
      float m[3][3];
      for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c) m[r][c] = tags.Finite(at + 76 + 12u * r + 4u * c);
      OrthonormaliseAxes(m);
      AxisQuaternion(m, tag.q);
    }
    uint64_t at = surfacesAt;
    for (int32_t k = 0; k < surfaces && at != UINT64_MAX; ++k) {
      uint64_t next = UINT64_MAX;
      part.surfaces.push_back(ReadSurface(file, at, &next, budget));
      at = next;
    }
    return true;
  } catch (const Refused&) {
    part = Part{};
    return false;
  }
}

// The tag's rotation and origin in the engine's axes. The file's rows are
// the tag's axes in the part's space, z up; the engine's y is the file's z
// and its z the file's y (as for MD2), so both the rows' order and each row's
// components swap their y and z.
void TagMatrix(const Tag& tag, o3::Mat4& m) {
  const float x = tag.q[0], y = tag.q[1], z = tag.q[2], w = tag.q[3];
  const float r[3][3] = {{1 - 2 * (y * y + z * z), 2 * (x * y - z * w), 2 * (x * z + y * w)},
                         {2 * (x * y + z * w), 1 - 2 * (x * x + z * z), 2 * (y * z - x * w)},
                         {2 * (x * z - y * w), 2 * (y * z + x * w), 1 - 2 * (x * x + y * y)}};
  static constexpr int kAxis[3] = {0, 2, 1};
  m = o3::IdentityMatrix();
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) m.m[i][j] = r[kAxis[i]][kAxis[j]];
  m.m[3][0] = tag.origin[0];
  m.m[3][1] = tag.origin[2];
  m.m[3][2] = tag.origin[1];
}

#if defined(__x86_64__)
// MeshCorners four vertices at a time where the processor has AVX-512 (with
// its word forms): the four positions widened and scaled in one register and
// written as two pairs of corners, each point beside its zero sum; the
// vertices done.
__attribute__((target("avx512f,avx512bw,avx512vl"))) size_t CornersFour(const int16_t* p, size_t count,
                                                                         o3::NormalCorner* corners) {
  // The twelve words of four vertices as x, y, z, 0 apiece.
  const __m256i spread = _mm256_setr_epi16(0, 1, 2, 0, 3, 4, 5, 0, 6, 7, 8, 0, 9, 10, 11, 0);
  const __m512 unit = _mm512_set1_ps(kUnit);
  size_t v = 0;
  for (; v + 4 <= count; v += 4) {
    const __m256i words = _mm256_maskz_permutexvar_epi16(0x7777, spread, _mm256_maskz_loadu_epi16(0x0FFF, p + v * 3));
    // The masked forms over every lane (the plain ones start from an undefined value).
    const __m512i wide = _mm512_maskz_cvtepi16_epi32(0xFFFF, words);
    const __m512 four = _mm512_mul_ps(_mm512_maskz_cvtepi32_ps(0xFFFF, wide), unit);
    float* o = corners[v].point;
    _mm512_storeu_ps(o, _mm512_maskz_shuffle_f32x4(0x0F0F, four, four, _MM_SHUFFLE(1, 1, 0, 0)));
    _mm512_storeu_ps(o + 16, _mm512_maskz_shuffle_f32x4(0x0F0F, four, four, _MM_SHUFFLE(3, 3, 2, 2)));
  }
  return v;
}

// MeshRecords four vertices at a time where the processor has AVX-512: each
// two corners (point, normal, point, normal) and the four vertices' texture
// coordinates and white make their 144 bytes in three stores; the vertices done.
__attribute__((target("avx512f"))) size_t RecordsFour(const o3::NormalCorner* corners, size_t count, const float* uv,
                                                      float* out) {
  // The 36 floats of four vertices from a pair of corners (0-15: vertices 0
  // and 1 for the first store, 2 and 3 for the others) and from the texture
  // coordinates (16-23) and white (24-31).
  alignas(64) static constexpr std::array<int32_t, 48> kPick = [] {
    std::array<int32_t, 48> pick{};
    for (int32_t k = 0; k < 4; ++k)
      for (int32_t a = 0; a < 9; ++a) {
        const int32_t corner = (k & 1) * 8;  // its place in its pair
        pick[static_cast<size_t>(k * 9 + a)] =
            a < 3 ? corner + a : a < 6 ? corner + 4 + a - 3 : a == 6 ? 24 : 16 + k * 2 + a - 7;
      }
    return pick;
  }();
  const __m512i pick0 = _mm512_load_si512(kPick.data()), pick1 = _mm512_load_si512(kPick.data() + 16);
  const __m512i pick2 = _mm512_load_si512(kPick.data() + 32);
  const __m512 white = _mm512_castsi512_ps(_mm512_set1_epi32(-1));
  size_t v = 0;
  for (; v + 4 <= count; v += 4) {
    const __m512 first = _mm512_loadu_ps(corners[v].point), second = _mm512_loadu_ps(corners[v + 2].point);
    const __m512 rest = _mm512_mask_loadu_ps(white, 0x00FF, uv + v * 2);
    float* o = out + v * 9;
    _mm512_storeu_ps(o, _mm512_permutex2var_ps(first, pick0, rest));
    _mm512_storeu_ps(o + 16, _mm512_permutex2var_ps(second, pick1, rest));
    _mm512_mask_storeu_ps(o + 32, 0x000F, _mm512_permutex2var_ps(second, pick2, rest));
  }
  return v;
}
#endif

// The corners of `count` vertices from their packed positions (x, y, z in
// 1/64 units), each point beside a zero sum.
void MeshCorners(const int16_t* p, size_t count, o3::NormalCorner* corners) {
  size_t v = 0;
#if defined(__x86_64__)
  static const bool avx512 = __builtin_cpu_supports("avx512bw") && __builtin_cpu_supports("avx512vl");
  if (avx512) v = CornersFour(p, count, corners);
#endif
#if defined(__SSE2__)
  // A vertex at a time in one register: its words widened and turned to
  // floats exactly, scaled as below. The 8 bytes read reach into the next
  // vertex, so the last is left to the loop below.
  const __m128 unit = _mm_set1_ps(kUnit);
  const __m128 xyz = _mm_castsi128_ps(_mm_setr_epi32(-1, -1, -1, 0));
  for (; v + 1 < count; ++v) {
    const __m128i words = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(p + v * 3));
    const __m128i wide = _mm_srai_epi32(_mm_unpacklo_epi16(words, words), 16);
    _mm_store_ps(corners[v].point, _mm_and_ps(_mm_mul_ps(_mm_cvtepi32_ps(wide), unit), xyz));
    _mm_store_ps(corners[v].sum, _mm_setzero_ps());
  }
#endif
  for (; v < count; ++v) {
    const int16_t* in = p + v * 3;
    corners[v] = o3::NormalCorner{{in[0] * kUnit, in[1] * kUnit, in[2] * kUnit, 0.0f}, {}};
  }
}

// The format's vertices from the corners (points and normals), white and the
// texture coordinates: floats position 0-2, normal 3-5, diffuse 6, u and v 7-8.
void MeshRecords(const o3::NormalCorner* corners, size_t count, const float* uv, float* out) {
  const uint32_t white = 0xFFFFFFFFu;
  size_t v = 0;
#if defined(__x86_64__)
  static const bool avx512 = __builtin_cpu_supports("avx512f");
  if (avx512) v = RecordsFour(corners, count, uv, out);
#endif
  for (; v < count; ++v) {
    float* o = out + v * 9;
    std::memcpy(o, corners[v].point, 12);
    std::memcpy(o + 3, corners[v].sum, 12);
    std::memcpy(o + 6, &white, 4);
    std::memcpy(o + 7, uv + v * 2, 8);
  }
}

// The mesh of surface frame f. Its normals are those GenerateNormalsInPlace
// gives it, computed from the positions as they are written (the indices
// were checked when read). The mesh takes the surface's indices.
o3::MeshRecord* BuildMesh(Surface& s, int32_t f) {
  auto mesh = std::make_unique<o3::MeshRecord>();
  // The indices are the surface's own, moved in below.
  Check(o3::SetupMeshData(mesh.get(), kMd3Format, s.vertices, 0));
  mesh->primitiveType = o3::kTriangleList;
  mesh->drawVertexCount = s.vertices;
  mesh->drawPrimitiveCount = s.triangles;
  o3::FVFLayout l;
  Check(o3::GetFVFLayout(mesh.get(), &l));
  // The format's floats: position 0-2, normal 3-5, diffuse 6, u and v 7-8.
  Check(l[o3::kLayoutStride] == 9 && l[o3::kLayoutX] == 0 && l[o3::kLayoutY] == 1 && l[o3::kLayoutZ] == 2 &&
        l[o3::kLayoutNX] == 3 && l[o3::kLayoutNY] == 4 && l[o3::kLayoutNZ] == 5 && l[o3::kLayoutDiffuse] == 6 &&
        l[o3::kLayoutU] == 7 && l[o3::kLayoutV] == 8);
  const auto count = static_cast<size_t>(s.vertices);
  o3::NormalCorners corners(count);
  MeshCorners(&s.components[static_cast<size_t>(f) * count * 3], count, corners.data());
  o3::FaceSumNormals(corners.data(), count, s.indices.data(), static_cast<size_t>(s.triangles));
  // The mesh's own bytes (taken once: each access asks).
  MeshRecords(corners.data(), count, s.uv.data(), reinterpret_cast<float*>(mesh->vertices.data()));
  // Swapping two axes mirrors the winding as well: the file's order is already the engine's.
  mesh->indexCount = s.triangles * 3;
  mesh->indices = std::move(s.indices);
  return mesh.release();
}

// The surface's frames as packed key frames (their positions taken from the
// surface): every vertex its own point, normals generated as for the mesh.
std::shared_ptr<const o3::KeyFramePoints> KeyPoints(Surface& s) {
  auto keys = std::make_shared<o3::KeyFramePoints>();
  keys->points = s.vertices;
  keys->normals = o3::KeyFramePoints::Normals::kFaceSums;
  keys->components = std::move(s.components);
  keys->transforms.reserve(static_cast<size_t>(s.frames) * 6);
  for (int32_t f = 0; f < s.frames; ++f)
    keys->transforms.insert(keys->transforms.end(), {kUnit, kUnit, kUnit, 0.0f, 0.0f, 0.0f});
  return keys;
}

// The picture a part's skin file names for the surface ("" for none): the
// path of the surface's line, its name in any case.
std::string SkinPicture(const std::string& skin, const std::string& surface) {
  size_t at = 0;
  while (at < skin.size()) {
    size_t end = skin.find('\n', at);
    if (end == std::string::npos) end = skin.size();
    const std::string line = skin.substr(at, end - at);
    at = end + 1;
    const size_t comma = line.find(',');
    if (comma == std::string::npos) continue;
    auto trim = [](std::string text) {
      const size_t first = text.find_first_not_of(" \t\r");
      const size_t last = text.find_last_not_of(" \t\r");
      return first == std::string::npos ? std::string() : text.substr(first, last - first + 1);
    };
    if (strcasecmp(trim(line.substr(0, comma)).c_str(), surface.c_str()) != 0) continue;
    const std::string path = trim(line.substr(comma + 1));
    if (!path.empty()) return path;
  }
  return std::string();
}

// The picture a shader or skin line names by its whole path, where that file
// (or the same picture in another format) lies there inside the game's
// folders: players' skins often name a picture of another player's folder.
// "" when it names no folder, leads outside, or nothing is there. Each
// folder is listed once a conversion (`folders`).
std::string PictureByWholePath(const std::string& name,
                               std::map<std::string, std::unique_ptr<detail::FolderFiles>>& folders) {
  const size_t cut = name.find_last_of("/\\");
  if (cut == std::string::npos || cut + 1 == name.size() || !platform::fs::IsSafeRelativePath(name))
    return std::string();
  const std::string folder = name.substr(0, cut + 1), file = name.substr(cut + 1);
  std::unique_ptr<detail::FolderFiles>& listed = folders[folder];
  if (!listed) listed = std::make_unique<detail::FolderFiles>(folder);
  const std::string picture = detail::PictureBeside(*listed, file);
  return listed->Has(picture) ? folder + picture : std::string();
}

struct Limb {
  std::unique_ptr<o3::FrameRecord> frame;  // holds the mesh and the matrix of frame 0
};

// The model of the parts: a chain of limbs, one per surface (throws Refused).
// With `files` (the parts open on the disk) the parts are read from there,
// else from the bytes in `parts`.
std::unique_ptr<o3::ObjectRecord> BuildModel(const MD3Parts& parts, const detail::FolderFiles& beside,
                                             const platform::fs::ReadOnlyFile* files = nullptr) {
  const std::string& textureFolder = beside.Folder();
  uint64_t budget = kMaxModelBytes;
  std::vector<Limb> limbs;
  std::string lastShader;
  std::map<std::string, std::unique_ptr<detail::FolderFiles>> wholePaths;
  bool anyPart = false;
  for (int k = 0; k < 3; ++k) {
    Part part;
    bool read = false;
    if (files ? files[k].IsOpen() : parts.data[k] != nullptr) {
      ModelSource source =
          files ? ModelSource(files[k], kVertexRun) : ModelSource(ByteView(parts.data[k], parts.size[k]));
      read = ReadPart(source, part, &budget);
    }
    if (!read) continue;
    anyPart = true;
    const size_t first = limbs.size();
    for (Surface& surface : part.surfaces) {
      // A surface without a frame, a vertex or a triangle has nothing to show.
      if (surface.frames < 1 || surface.vertices < 1 || surface.triangles < 1) continue;
      Limb limb;
      limb.frame = std::make_unique<o3::FrameRecord>();
      detail::SetName(limb.frame->name, surface.name);
      o3::MeshRecord* mesh = BuildMesh(surface, 0);
      limb.frame->mesh = mesh;
      mesh->stages.resize(1);
      std::string shader = SkinPicture(parts.skins[k], surface.name);
      if (shader.empty() && !surface.shaders.empty()) shader = surface.shaders[0];
      if (shader.empty()) shader = lastShader;
      if (!shader.empty()) lastShader = shader;
      // The whole path where the picture lies there; else the file name
      // beside the parts, with the folder's name where it stays inside the
      // game's folders (else the loader finds it by its name alone).
      std::string texture = PictureByWholePath(shader, wholePaths);
      if (texture.empty()) {
        texture = detail::PictureBeside(beside, o3::ModelTextureName(detail::AfterLastSeparator(shader, true)));
        if (!texture.empty() && platform::fs::IsSafeRelativePath(textureFolder + texture))
          texture = textureFolder + texture;
      }
      detail::SetName(mesh->stages[0].textureFileName, texture);
      mesh->keyFrames = new o3::FrameRecord[static_cast<size_t>(surface.frames)];
      mesh->keyCount = surface.frames;
      mesh->keyPoints = KeyPoints(surface);
      limbs.push_back(std::move(limb));
    }
    // The part's last limb carries the tag the next part sits on, frame by
    // frame (exporters list a part's tags in any order: an upper part's
    // "tag_weapon" often comes first); the head carries none.
    if (k == 2 || limbs.size() == first) continue;
    const int32_t tag = part.FindTag(k == 0 ? "tag_torso" : "tag_head");
    o3::FrameRecord* last = limbs.back().frame.get();
    if (part.HasTag(0, tag)) TagMatrix(part.TagOf(0, tag), last->fileMatrix.Edit());
    for (int32_t f = 0; f < last->mesh->keyCount; ++f) {
      if (part.HasTag(f, tag)) TagMatrix(part.TagOf(f, tag), last->mesh->keyFrames[f].fileMatrix.Edit());
    }
  }
  // A model none of whose parts reads is refused (not an empty object).
  Check(anyPart && !limbs.empty());

  auto object = std::make_unique<o3::ObjectRecord>();
  object->rootFrame = new o3::FrameRecord;
  o3::FrameRecord* current = object->rootFrame;
  for (Limb& limb : limbs) {
    current->mesh = limb.frame->mesh;
    limb.frame->mesh = nullptr;
    current->fileMatrix = limb.frame->fileMatrix;
    current->name = limb.frame->name;
    current->mesh->drawnWithoutLimbMatrix = 1;
    current->mesh->stageCount = 1;
    current->mesh->MutableRender().materialOn = 1;
    current->mesh->MutableRender().material = detail::DefaultModelMaterial();
    auto* next = new o3::FrameRecord;
    next->parent = current;
    current->child = next;
    current = next;
  }
  return object;
}

}  // namespace

bool ConvertMD3Memory(const MD3Parts& parts, const std::string& textureFolder, const uint8_t** block, int32_t* size) {
  Md3State& s = Md3();
  s.block.clear();
  if (!block || !size) return false;
  *block = nullptr;
  *size = 0;
  const detail::FolderFiles beside(textureFolder);
  return detail::HandOutBlock(s.block, block, size,
                              [&] { Check(detail::EncodeInto(*BuildModel(parts, beside), s.block)); });
}

namespace {

// The part files of the model at `path`, open, and the skin files beside
// them, read, as far as they lie in its folder (listed once: a part or skin
// that is not there costs no look at the disk); false for a path that names
// no folder.
struct PartFiles {
  MD3Parts parts;  // the skins
  platform::fs::ReadOnlyFile files[3];
};
bool OpenPartFiles(const char* path, PartFiles& open, std::unique_ptr<detail::FolderFiles>& beside) {
  std::string files[3], folder;
  if (!o3::MD3PartFiles(path, files, &folder)) return false;
  beside = std::make_unique<detail::FolderFiles>(folder);
  static constexpr const char* kParts[3] = {"lower.md3", "upper.md3", "head.md3"};
  static constexpr const char* kSkins[3] = {"lower_default.skin", "upper_default.skin", "head_default.skin"};
  for (int k = 0; k < 3; ++k) {
    std::vector<uint8_t> skin;
    if (beside->Has(kSkins[k]) && platform::fs::ReadWholeFile(folder + kSkins[k], skin))
      open.parts.skins[k].assign(skin.begin(), skin.end());
    if (beside->Has(kParts[k])) open.files[k].Open(files[k]);
  }
  return true;
}

}  // namespace

bool ConvertMD3File(const char* path, const uint8_t** block, int32_t* size) {
  Md3().block.clear();
  PartFiles open;
  std::unique_ptr<detail::FolderFiles> beside;
  if (!OpenPartFiles(path, open, beside)) return false;
  Md3State& s = Md3();
  if (!block || !size) return false;
  *block = nullptr;
  *size = 0;
  return detail::HandOutBlock(s.block, block, size, [&] {
    Check(detail::EncodeInto(*BuildModel(open.parts, *beside, open.files), s.block));
  });
}

bool ConvertMD3Record(const char* path, std::unique_ptr<o3::ObjectRecord>& out) {
  out.reset();
  PartFiles open;
  std::unique_ptr<detail::FolderFiles> beside;
  if (!OpenPartFiles(path, open, beside)) return false;
  try {
    out = BuildModel(open.parts, *beside, open.files);
    return true;
  } catch (const Refused&) {
  } catch (const std::bad_alloc&) {
  }
  out.reset();
  return false;
}

void ReleaseMD3Conversion(const uint8_t*) {
  Md3().block.clear();
  Md3().block.shrink_to_fit();
}

}  // namespace engine::converters
