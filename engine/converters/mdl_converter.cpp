// The MDL converter: a skeletal studio model (identifier "IDST", version 10).
// Its paletted textures (in the file, or in its texture file "<name>t.mdl")
// become bitmaps in memory, handed to the loader under names the converter
// gives; every strip and fan of the first model of
// every body part becomes one limb with one mesh; the
// first sequence is baked into a vertex-matrix animation: ten samples per
// frame, one transform per bone, one bone number per vertex. The file keeps
// each vertex in its bone's space; the meshes hold them posed by the bones
// at time 0, and each baked transform moves a vertex from that pose to the
// sample's. The file's space is z up, as MD3's: the engine's y is the file's
// z and its z the file's y, for the vertices and the bones' transforms
// alike. Quake's alias models share the extension; they are read by the
// alias model reader. A studio model's skins are kept once made. The
// loader takes the object as built (ConvertMDLRecord), the textures made
// straight into bitmap files; the converter entry hands it out encoded.
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstring>
#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "engine/converters/converters.h"
#include "engine/converters/model_bytes.h"
#include "engine/object3d/library.h"
#include "engine/object3d/object_file.h"
#include "engine/object3d/vertex_format.h"
#include "platform/data_error.h"
#include "platform/fs.h"
#include "platform/image/image_file.h"

namespace engine::converters {

namespace o3 = engine::object3d;
using detail::ByteView;
using detail::Check;
using detail::Refused;

namespace {

constexpr uint32_t kMdlIdentifier = 0x54534449;  // "IDST"
constexpr int32_t kMdlVersion = 10;
constexpr int32_t kMaxItems = 800;
constexpr int32_t kMaxBones = 1000;
constexpr int32_t kMaxTextureSide = 256;
constexpr uint64_t kMaxBakedBytes = 64ull << 20;
// Runs walked over the whole bake: a file of many one-frame runs cannot make it run for ever.
constexpr uint64_t kMaxRunSteps = 64ull << 20;
constexpr int32_t kMdlFormat = 0x112;
constexpr int32_t kPrimitiveStrip = 5, kPrimitiveFan = 6;

struct Bone {
  int32_t parent;
  float value[6];  // position x, y, z, rotation x, y, z
  float scale[6];
};

// A bone's transform: three rows of rotation and translation.
struct Transform {
  float m[3][4];
};

struct Texture {
  int32_t width, height;
  std::string fileName;
};

struct Item {
  int32_t primitiveType;
  std::vector<float> vertices;  // x, y, z, u, v per vertex
  int32_t vertexCount;
  int32_t texture;
};

// The turn from p to q, prepared once for every blend between them.
struct SlerpPair {
  float p[4], q[4];
  int mode = 0;  // 0: along the arc; 1: nearly the same (linear); 2: opposite
  float omega = 0, sine = 0;
};

struct Model {
  ByteView file;
  std::vector<Bone> bones;
  bool animated = false;
  uint64_t animation = 0;  // the first bone's animation record
  int32_t frames = 0;
  std::vector<Texture> textures;
  ByteView skins;  // the file whose skin table names the textures (empty: untextured)
  std::vector<Item> items;
  std::vector<int32_t> boneOfVertex;
  mutable uint64_t runSteps = 0;
  // Per bone and channel, the run the last walk ended in and its first frame: the bake's
  // times only grow, so each walk goes on from there.
  struct Cursor {
    uint64_t at = 0;
    uint32_t first = 0;
    bool valid = false;
  };
  mutable std::vector<std::array<Cursor, 6>> cursors;
  // Per bone, its turn and its moves at the frame last evaluated (see EvaluateBones).
  struct Turn {
    uint32_t frame = 0;
    bool valid = false;
    bool blend = false;
    SlerpPair pair;
    // Per axis: 0 stays; 1 moved by `from`; 2 moved from `from` towards `to`.
    uint8_t move[3] = {0, 0, 0};
    float from[3] = {0, 0, 0}, to[3] = {0, 0, 0};
  };
  mutable std::vector<Turn> turns;
};

// The skins of a studio model the loader converted, as they were made: a
// model loaded again (or another with the same skins) takes them from here,
// under the same names, so its skins are neither made again nor, since the
// image library keeps its pictures by name, handed over again as new ones.
struct KeptSkins {
  int32_t serial = 0;                 // names the skins' folder
  uint64_t digest = 0;                // of `source`, for the look-up
  std::vector<uint8_t> source;        // per texture its width and height (int32), its texels and palette
  std::vector<MDLTexture> bitmaps;    // the bitmap files, named
  size_t Size() const {
    size_t n = source.size();
    for (const MDLTexture& t : bitmaps) n += t.bitmap.size() + t.fileName.size();
    return n;
  }
};
// At most this many models' skins, and this many bytes, are kept; the oldest go first.
constexpr size_t kMaxKeptModels = 32;
constexpr size_t kMaxKeptBytes = 32u << 20;

struct MdlState {
  std::vector<uint8_t> block;
  std::vector<MDLTexture> textures;
  std::string folder;
  core::CoreData* core = nullptr;
  int32_t conversions = 0;
  std::deque<KeptSkins> kept;
  size_t keptBytes = 0;
  // The serial of the conversion's kept skins (0: none kept, the folder gets a new one).
  int32_t keptSerial = 0;
};

MdlState& Mdl() {
  static MdlState state;
  return state;
}

// ---- Textures ----

int32_t PowerOfTwo(int32_t side) {
  int32_t out = 1;
  while (out < side && out < kMaxTextureSide) out *= 2;
  return out;
}

}  // namespace

namespace {

// Resamples a paletted picture of width x height to w x h: each output
// pixel the average of the palette colours of four source texels, those a
// quarter and three quarters of the way across its span in rows and in
// columns (each of red, green and blue the sum of the four shifted right by
// 2), alpha 255. Row i is written as ARGB into `rows.Row(i, spare)` (the
// rows' own, or `spare`, a row that lies beside the halves below), then
// handed to `rows.Done(i, row)`.
template <class Rows>
void ResamplePaletted(const uint8_t* index, int32_t width, int32_t height, const uint8_t* palette, int32_t w,
                      int32_t h, Rows& rows) {
  auto source = [](int32_t out, float offset, int32_t side, int32_t outSide) {
    const auto v = static_cast<int32_t>((static_cast<float>(out) + offset) * static_cast<float>(side) /
                                        static_cast<float>(outSide));
    return std::clamp(v, 0, side - 1);
  };
  // The two source columns of an output column are the same on every row,
  // so they are found once.
  std::vector<int32_t> columns(static_cast<size_t>(w) * 2);
  for (int32_t j = 0; j < w; ++j) {
    columns[static_cast<size_t>(j) * 2] = source(j, 0.25f, width, w);
    columns[static_cast<size_t>(j) * 2 + 1] = source(j, 0.75f, width, w);
  }
  // One block for the colours, the halves of two rows and a spare output
  // row (below), 64 bytes apart: where a row is written at a multiple of
  // 4 kB from the colours or halves read next, the processor waits on each
  // store, and apart their distance is what the heap and the stack give.
  const auto across = static_cast<size_t>(w);
  std::vector<uint32_t> block(256 + 16 + across * 2 + 16 + across);
  uint32_t* const spread = block.data();
  uint32_t* const halves = spread + 256 + 16;
  uint32_t* const spare = halves + across * 2 + 16;
  // Each palette colour with its red, green and blue 10 bits apart: a sum
  // of four keeps each channel's sum (at most 1,020) in its own bits.
  for (size_t k = 0; k < 256; ++k) {
    spread[k] = uint32_t{palette[3 * k]} | uint32_t{palette[3 * k + 1]} << 10 | uint32_t{palette[3 * k + 2]} << 20;
  }
  // A source row's half of each output pixel: the colours of its two
  // columns added. The rows an output row takes only grow from one output
  // row to the next, so two rows' halves are kept and each row's made once.
  int32_t halfRow[2] = {-1, -1};
  const auto half = [&](int32_t row, int32_t keep) -> const uint32_t* {
    for (size_t k = 0; k < 2; ++k) {
      if (halfRow[k] == row) return &halves[k * static_cast<size_t>(w)];
    }
    const size_t k = halfRow[0] == keep ? 1 : 0;
    halfRow[k] = row;
    uint32_t* sums = &halves[k * static_cast<size_t>(w)];
    const uint8_t* texels = index + static_cast<size_t>(row) * static_cast<size_t>(width);
    const int32_t* c = columns.data();
    for (int32_t j = 0; j < w; ++j, c += 2) sums[j] = spread[texels[c[0]]] + spread[texels[c[1]]];
    return sums;
  };
  const uint32_t* last = nullptr;
  int32_t lastTop = -1, lastBottom = -1;
  for (int32_t i = 0; i < h; ++i) {
    uint32_t* out = rows.Row(i, spare);
    const int32_t top = source(i, 0.25f, height, h), bottom = source(i, 0.75f, height, h);
    // A row of the same two source rows as the row before is that row again.
    if (top == lastTop && bottom == lastBottom) {
      if (out != last) std::memcpy(out, last, static_cast<size_t>(w) * sizeof(uint32_t));
      last = out;
      rows.Done(i, out);
      continue;
    }
    lastTop = top;
    lastBottom = bottom;
    last = out;
    const uint32_t* a = half(top, bottom);
    const uint32_t* b = half(bottom, top);
    // Each channel's sum shifted right by 2 into its byte of the pixel (the
    // blue sum lies at the top: nothing above it to mask).
    int32_t j = 0;
#if defined(__SSE2__)
    const __m128i opaque = _mm_set1_epi32(static_cast<int32_t>(0xFF000000u));
    const __m128i redByte = _mm_set1_epi32(0x00FF0000), greenByte = _mm_set1_epi32(0x0000FF00);
    for (; j + 4 <= w; j += 4) {
      const __m128i sum = _mm_add_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(a + j)),
                                        _mm_loadu_si128(reinterpret_cast<const __m128i*>(b + j)));
      const __m128i red = _mm_and_si128(_mm_slli_epi32(sum, 14), redByte);
      const __m128i green = _mm_and_si128(_mm_srli_epi32(sum, 4), greenByte);
      const __m128i pixel = _mm_or_si128(_mm_or_si128(opaque, red), _mm_or_si128(green, _mm_srli_epi32(sum, 22)));
      _mm_storeu_si128(reinterpret_cast<__m128i*>(out + j), pixel);
    }
#endif
    for (; j < w; ++j) {
      const uint32_t sum = a[j] + b[j];
      out[j] = 0xFF000000u | (sum << 14 & 0xFF0000u) | (sum >> 4 & 0xFF00u) | sum >> 22;
    }
    rows.Done(i, out);
  }
}

}  // namespace

MDLTexture detail::PalettedPicture(const uint8_t* index, int32_t width, int32_t height, const uint8_t* palette,
                                   std::string fileName) {
  MDLTexture picture;
  // The converter names the file; the name in the model never becomes a path.
  picture.fileName = std::move(fileName);
  const int32_t w = PowerOfTwo(width), h = PowerOfTwo(height);
  picture.width = static_cast<uint32_t>(w);
  picture.height = static_cast<uint32_t>(h);
  picture.pixels.resize(static_cast<size_t>(w) * static_cast<size_t>(h));
  struct Rows {
    uint32_t* pixels;
    size_t w;
    uint32_t* Row(int32_t i, uint32_t*) { return pixels + static_cast<size_t>(i) * w; }
    void Done(int32_t, const uint32_t*) {}
  } rows{picture.pixels.data(), static_cast<size_t>(w)};
  ResamplePaletted(index, width, height, palette, w, h, rows);
  return picture;
}

std::vector<uint8_t> detail::PalettedBitmap(const uint8_t* index, int32_t width, int32_t height,
                                            const uint8_t* palette) {
  const int32_t w = PowerOfTwo(width), h = PowerOfTwo(height);
  const size_t row = static_cast<size_t>(w) * 3, stride = (row + 3) / 4 * 4;
  const size_t size = 54 + stride * static_cast<size_t>(h);
  std::vector<uint8_t> file(size);
  // The headers as the usual writers fill them: no image size, resolution or palette counts.
  const auto put = [&file](size_t at, uint32_t v, size_t bytes) {
    for (size_t k = 0; k < bytes; ++k) file[at + k] = static_cast<uint8_t>(v >> (8 * k));
  };
  file[0] = 'B';
  file[1] = 'M';
  put(2, static_cast<uint32_t>(size), 4);
  put(10, 54, 4);
  put(14, 40, 4);
  put(18, static_cast<uint32_t>(w), 4);
  put(22, static_cast<uint32_t>(h), 4);
  put(26, 1, 2);
  put(28, 24, 2);
  // Each row made in ARGB, then written as blue, green, red bytes (the
  // pixel's first three in memory), the bottom row first.
  static_assert(std::endian::native == std::endian::little);
  struct Rows {
    size_t n;
    uint8_t* pixels;
    size_t stride;
    int32_t h;
    uint32_t* Row(int32_t, uint32_t* spare) { return spare; }
    void Done(int32_t i, const uint32_t* p) {
      uint8_t* d = pixels + static_cast<size_t>(h - 1 - i) * stride;
      size_t x = 0;
      // Four pixels' twelve bytes at a time, joined into eight and four.
      for (; x + 4 <= n; x += 4, p += 4, d += 12) {
        constexpr uint64_t kRgb = 0xFFFFFF;
        const uint64_t first = (p[0] & kRgb) | (p[1] & kRgb) << 24 | uint64_t{p[2]} << 48;
        const auto second = static_cast<uint32_t>((p[2] & kRgb) >> 16 | (p[3] & kRgb) << 8);
        std::memcpy(d, &first, 8);
        std::memcpy(d + 8, &second, 4);
      }
      for (; x < n; ++x, ++p, d += 3) {
        d[0] = static_cast<uint8_t>(*p);
        d[1] = static_cast<uint8_t>(*p >> 8);
        d[2] = static_cast<uint8_t>(*p >> 16);
      }
    }
  } rows{static_cast<size_t>(w), file.data() + 54, stride, h};
  ResamplePaletted(index, width, height, palette, w, h, rows);
  return file;
}

namespace {

// A texture record's source: its size and its texels, then its palette.
struct TextureSource {
  int32_t width, height;
  const uint8_t* data;
  size_t size;
};

// A digest of the textures' sources for the look-up among the kept skins:
// eight bytes at a time in four independent lanes (a match is then compared
// byte for byte).
uint64_t SourceDigest(const std::vector<TextureSource>& sources) {
  constexpr uint64_t kPrime = 0x9E3779B97F4A7C15ull;
  uint64_t lane[4] = {1, 2, 3, 4};
  const auto take = [&lane](int k, uint64_t w) {
    lane[k] = (lane[k] ^ w) * kPrime;
    lane[k] ^= lane[k] >> 29;
  };
  for (const TextureSource& t : sources) {
    take(0, static_cast<uint64_t>(static_cast<uint32_t>(t.width)) << 32 | static_cast<uint32_t>(t.height));
    size_t i = 0;
    for (; i + 32 <= t.size; i += 32) {
      for (int k = 0; k < 4; ++k) {
        uint64_t w;
        std::memcpy(&w, t.data + i + 8 * static_cast<size_t>(k), 8);
        take(k, w);
      }
    }
    for (; i < t.size; ++i) take(1, t.data[i]);
  }
  return (lane[0] ^ (lane[1] * 3) ^ (lane[2] * 5) ^ (lane[3] * 7)) * kPrime;
}

bool SameSource(const KeptSkins& kept, const std::vector<TextureSource>& sources) {
  size_t at = 0;
  for (const TextureSource& t : sources) {
    if (kept.source.size() - at < 8 + t.size) return false;
    int32_t size[2];
    std::memcpy(size, kept.source.data() + at, 8);
    if (size[0] != t.width || size[1] != t.height || std::memcmp(kept.source.data() + at + 8, t.data, t.size) != 0)
      return false;
    at += 8 + t.size;
  }
  return at == kept.source.size();
}

// The kept skins made from these sources, or null.
const KeptSkins* FindKeptSkins(const std::vector<TextureSource>& sources, uint64_t digest) {
  for (const KeptSkins& k : Mdl().kept) {
    if (k.digest == digest && SameSource(k, sources)) return &k;
  }
  return nullptr;
}

void KeepSkins(const std::vector<TextureSource>& sources, uint64_t digest, const std::vector<MDLTexture>& bitmaps) {
  MdlState& s = Mdl();
  KeptSkins k;
  k.serial = ++s.conversions;
  k.digest = digest;
  for (const TextureSource& t : sources) {
    const int32_t size[2] = {t.width, t.height};
    const auto* bytes = reinterpret_cast<const uint8_t*>(size);
    k.source.insert(k.source.end(), bytes, bytes + 8);
    k.source.insert(k.source.end(), t.data, t.data + t.size);
  }
  k.bitmaps = bitmaps;
  s.keptSerial = k.serial;
  s.keptBytes += k.Size();
  s.kept.push_back(std::move(k));
  while (s.kept.size() > kMaxKeptModels || (s.keptBytes > kMaxKeptBytes && s.kept.size() > 1)) {
    s.keptBytes -= s.kept.front().Size();
    s.kept.pop_front();
  }
}

// The textures of `file`: the model's own file, or its separate texture
// file; as bitmap files where `bitmaps` asks for them (the loader's: those
// are kept, and a model whose skins were made before takes them as made).
void ReadTextures(Model& model, const ByteView& file, std::vector<MDLTexture>& pictures, bool bitmaps) {
  const int32_t count = file.I32(180);
  const uint32_t table = file.Count(184);
  Check(count >= 0 && file.Has(table, static_cast<uint64_t>(count), 80));
  std::vector<TextureSource> sources;
  sources.reserve(static_cast<size_t>(count));
  for (int32_t k = 0; k < count; ++k) {
    const uint64_t at = table + 80ull * static_cast<uint64_t>(k);
    const int32_t width = file.I32(at + 68), height = file.I32(at + 72);
    const uint32_t data = file.Count(at + 76);
    Check(width >= 1 && height >= 1);
    const uint64_t pixels = static_cast<uint64_t>(width) * static_cast<uint64_t>(height);
    Check(file.Has(data, pixels + 768));
    sources.push_back({width, height, file.data() + data, static_cast<size_t>(pixels + 768)});
  }
  for (int32_t k = 0; k < count; ++k) {
    const TextureSource& t = sources[static_cast<size_t>(k)];
    model.textures.push_back({t.width, t.height, "texture" + std::to_string(k) + ".bmp"});
  }
  uint64_t digest = 0;
  if (bitmaps && count > 0) {
    digest = SourceDigest(sources);
    if (const KeptSkins* kept = FindKeptSkins(sources, digest)) {
      pictures = kept->bitmaps;
      Mdl().keptSerial = kept->serial;
      return;
    }
  }
  for (int32_t k = 0; k < count; ++k) {
    const TextureSource& t = sources[static_cast<size_t>(k)];
    const uint8_t* index = t.data;
    const uint8_t* palette = index + (t.size - 768);
    std::string name = model.textures[static_cast<size_t>(k)].fileName;
    if (bitmaps) {
      MDLTexture picture;
      picture.fileName = std::move(name);
      picture.bitmap = detail::PalettedBitmap(index, t.width, t.height, palette);
      pictures.push_back(std::move(picture));
    } else {
      pictures.push_back(detail::PalettedPicture(index, t.width, t.height, palette, std::move(name)));
    }
  }
  if (bitmaps && count > 0) KeepSkins(sources, digest, pictures);
}

// ---- Bones and their animation ----

void ReadBones(Model& model) {
  const ByteView& file = model.file;
  const int32_t count = file.I32(140);
  const uint32_t table = file.Count(144);
  Check(count >= 0 && count <= kMaxBones && file.Has(table, static_cast<uint64_t>(count), 112));
  model.bones.resize(static_cast<size_t>(count));
  for (int32_t b = 0; b < count; ++b) {
    const uint64_t at = table + 112ull * static_cast<uint64_t>(b);
    Bone& bone = model.bones[static_cast<size_t>(b)];
    bone.parent = file.I32(at + 32);
    // A parent comes before its children.
    Check(bone.parent >= -1 && bone.parent < b);
    for (int k = 0; k < 6; ++k) {
      bone.value[k] = file.Finite(at + 64 + 4u * k);
      bone.scale[k] = file.Finite(at + 88 + 4u * k);
    }
  }
}

void ReadSequence(Model& model) {
  const ByteView& file = model.file;
  const int32_t sequences = file.I32(164);
  if (sequences <= 0) return;
  const uint32_t table = file.Count(168);
  file.Need(table, 176);
  // The sequence record as model compilers write it: the blend count at 120,
  // the animation's offset at 124 and the sequence group at 156.
  const int32_t frames = file.I32(table + 56);
  const uint32_t offset = file.Count(table + 124);
  const int32_t group = file.I32(table + 156);
  Check(frames >= 0);
  // A first sequence in another group keeps its animation in another file: the rest pose.
  if (group != 0) return;
  const uint32_t groups = file.Count(176);
  const uint32_t data = file.Count(groups + 100ull);
  model.animation = static_cast<uint64_t>(data) + offset;
  file.Need(model.animation, model.bones.size(), 12);
  model.frames = frames;
  model.animated = true;
  const uint64_t samples = frames > 1 ? 10ull * static_cast<uint64_t>(frames) : 0;
  // Each baked frame holds one matrix per bone, and a list of its own.
  Check(samples * (model.bones.size() * 64 + 64) <= kMaxBakedBytes);
}

// A run of a channel: its valid count v, its length t and where its values lie.
struct Run {
  uint32_t v, t;
  uint64_t values;
};

Run RunAt(const Model& model, uint64_t at) {
  Check(++model.runSteps <= kMaxRunSteps);
  const ByteView& file = model.file;
  Run r{file.U8(at), file.U8(at + 1), at + 2};
  // A run of length 0 never ends the walk; one without values has no last value.
  Check(r.t > 0 && r.v > 0);
  file.Need(r.values, r.v, 2);
  return r;
}

float Value(const ByteView& file, const Run& r, uint32_t i) { return static_cast<float>(file.I16(r.values + 2ull * i)); }

// The run frame f falls in (f becomes the frame inside it) and the run after it.
Run WalkRuns(const Model& model, size_t bone, int channel, uint64_t at, uint32_t* f) {
  Model::Cursor& cursor = model.cursors[bone][static_cast<size_t>(channel)];
  uint32_t first = 0;
  if (cursor.valid && cursor.first <= *f) {
    at = cursor.at;
    first = cursor.first;
    *f -= first;
  }
  Run r = RunAt(model, at);
  while (*f >= r.t) {
    *f -= r.t;
    first += r.t;
    at = r.values + 2ull * r.v;
    r = RunAt(model, at);
  }
  cursor = {at, first, true};
  return r;
}

float NextRunFirst(const Model& model, const Run& r) {
  return Value(model.file, RunAt(model, r.values + 2ull * r.v), 0);
}

void AnglesToQuaternion(const float a[3], float q[4]) {
  const float sx = std::sin(a[0] * 0.5f), cx = std::cos(a[0] * 0.5f);
  const float sy = std::sin(a[1] * 0.5f), cy = std::cos(a[1] * 0.5f);
  const float sz = std::sin(a[2] * 0.5f), cz = std::cos(a[2] * 0.5f);
  q[0] = sx * cy * cz - cx * sy * sz;
  q[1] = cx * sy * cz + sx * cy * sz;
  q[2] = cx * cy * sz - sx * sy * cz;
  q[3] = cx * cy * cz + sx * sy * sz;
}

SlerpPair PrepareSlerp(const float p[4], const float q[4]) {
  SlerpPair pair;
  std::memcpy(pair.p, p, sizeof pair.p);
  std::memcpy(pair.q, q, sizeof pair.q);
  float a = 0, b = 0;
  for (int k = 0; k < 4; ++k) {
    a += (p[k] - q[k]) * (p[k] - q[k]);
    b += (p[k] + q[k]) * (p[k] + q[k]);
  }
  if (a > b) {
    for (int k = 0; k < 4; ++k) pair.q[k] = -pair.q[k];
  }
  const float* r = pair.q;
  const float c = p[0] * r[0] + p[1] * r[1] + p[2] * r[2] + p[3] * r[3];
  if (1.0f + c > 1e-8f) {
    if (1.0f - c > 1e-8f) {
      pair.omega = std::acos(c);
      pair.sine = std::sin(pair.omega);
    } else {
      pair.mode = 1;
    }
  } else {
    pair.mode = 2;
  }
  return pair;
}

void Slerp(const SlerpPair& pair, float s, float out[4]) {
  const float* p = pair.p;
  const float* q = pair.q;
  if (pair.mode != 2) {
    float wp, wq;
    if (pair.mode == 0) {
      wp = std::sin((1.0f - s) * pair.omega) / pair.sine;
      wq = std::sin(s * pair.omega) / pair.sine;
    } else {
      wp = 1.0f - s;
      wq = s;
    }
    for (int k = 0; k < 4; ++k) out[k] = wp * p[k] + wq * q[k];
  } else {
    const float other[4] = {-p[1], p[0], -p[3], p[2]};
    const float half = 3.14159265358979f * 0.5f;
    const float wp = std::sin((1.0f - s) * half), wq = std::sin(s * half);
    for (int k = 0; k < 3; ++k) out[k] = wp * p[k] + wq * other[k];
    out[3] = other[3];
  }
}

// a x b: b's rotation and translation, then a's.
Transform Concat(const Transform& a, const Transform& b) {
  Transform t;
  for (int r = 0; r < 3; ++r) {
    for (int c = 0; c < 4; ++c) t.m[r][c] = a.m[r][0] * b.m[0][c] + a.m[r][1] * b.m[1][c] + a.m[r][2] * b.m[2][c];
    t.m[r][3] += a.m[r][3];
  }
  return t;
}

// The transform that undoes t (a rotation and a translation: the rotation
// transposed, the translation turned back and negated).
Transform Undo(const Transform& t) {
  Transform u;
  for (int r = 0; r < 3; ++r) {
    for (int c = 0; c < 3; ++c) u.m[r][c] = t.m[c][r];
    u.m[r][3] = -(t.m[0][r] * t.m[0][3] + t.m[1][r] * t.m[1][3] + t.m[2][r] * t.m[2][3]);
  }
  return u;
}

// The point p (file axes) placed by t.
void Place(const Transform& t, const float p[3], float out[3]) {
  for (int r = 0; r < 3; ++r) out[r] = t.m[r][0] * p[0] + t.m[r][1] * p[1] + t.m[r][2] * p[2] + t.m[r][3];
}

// Every bone's transform at time x of the first sequence (the rest pose without one).
void EvaluateBones(const Model& model, float x, std::vector<Transform>& out) {
  const ByteView& file = model.file;
  const auto frame = static_cast<uint32_t>(x);
  const float s = x - static_cast<float>(frame);
  out.resize(model.bones.size());
  model.cursors.resize(model.bones.size());
  model.turns.resize(model.bones.size());
  for (size_t b = 0; b < model.bones.size(); ++b) {
    const Bone& bone = model.bones[b];
    const uint64_t record = model.animation + 12ull * b;
    auto offset = [&](int channel) -> uint32_t { return model.animated ? file.U16(record + 2u * channel) : 0; };
    // A bone's turns and moves at a frame and the next are the same for
    // every time between them: found once per frame, only the blend is per time.
    Model::Turn& turn = model.turns[b];
    if (!turn.valid || turn.frame != frame) {
      float first[3], second[3];
      for (int k = 0; k < 3; ++k) {
        first[k] = second[k] = bone.value[3 + k];
        const uint32_t o = offset(3 + k);
        if (o == 0) continue;
        uint32_t f = frame;
        const Run r = WalkRuns(model, b, 3 + k, record + o, &f);
        float a, c;
        if (f < r.v) {
          a = Value(file, r, f);
          c = f + 1 < r.v ? Value(file, r, f + 1) : f + 1 < r.t ? a : NextRunFirst(model, r);
        } else {
          a = Value(file, r, r.v - 1);
          c = f + 1 < r.t ? a : NextRunFirst(model, r);
        }
        first[k] = bone.value[3 + k] + a * bone.scale[3 + k];
        second[k] = bone.value[3 + k] + c * bone.scale[3 + k];
      }
      float q1[4];
      AnglesToQuaternion(first, q1);
      turn.blend = std::fabs(first[0] - second[0]) > 0.001f || std::fabs(first[1] - second[1]) > 0.001f ||
                   std::fabs(first[2] - second[2]) > 0.001f;
      if (turn.blend) {
        float q2[4];
        AnglesToQuaternion(second, q2);
        turn.pair = PrepareSlerp(q1, q2);
      } else {
        std::memcpy(turn.pair.p, q1, sizeof q1);
      }
      for (int k = 0; k < 3; ++k) {
        turn.move[k] = 0;
        const uint32_t o = offset(k);
        if (o == 0) continue;
        uint32_t f = frame;
        const Run r = WalkRuns(model, b, k, record + o, &f);
        if (f < r.v) {
          turn.from[k] = Value(file, r, f);
          const bool blend = f + 1 < r.v;
          if (blend) turn.to[k] = Value(file, r, f + 1);
          turn.move[k] = blend ? 2 : 1;
        } else {
          turn.from[k] = Value(file, r, r.v - 1);
          const bool blend = !(f + 1 < r.t);
          if (blend) turn.to[k] = NextRunFirst(model, r);
          turn.move[k] = blend ? 2 : 1;
        }
      }
      turn.frame = frame;
      turn.valid = true;
    }
    float q[4];
    if (turn.blend) {
      Slerp(turn.pair, s, q);
    } else {
      std::memcpy(q, turn.pair.p, sizeof q);
    }
    float p[3];
    for (int k = 0; k < 3; ++k) {
      p[k] = bone.value[k];
      const float scale = bone.scale[k];
      if (turn.move[k] == 1) p[k] += scale * turn.from[k];
      if (turn.move[k] == 2) p[k] += scale * (turn.from[k] * (1 - s) + turn.to[k] * s);
    }
    const float qx = q[0], qy = q[1], qz = q[2], qw = q[3];
    const float m[3][4] = {
        {1 - 2 * qy * qy - 2 * qz * qz, 2 * qx * qy - 2 * qw * qz, 2 * qx * qz + 2 * qw * qy, p[0]},
        {2 * qx * qy + 2 * qw * qz, 1 - 2 * qx * qx - 2 * qz * qz, 2 * qy * qz - 2 * qw * qx, p[1]},
        {2 * qx * qz - 2 * qw * qy, 2 * qy * qz + 2 * qw * qx, 1 - 2 * qx * qx - 2 * qy * qy, p[2]},
    };
    Transform& t = out[b];
    Transform own;
    std::memcpy(own.m, m, sizeof own.m);
    // A child is placed and turned in its parent's frame.
    t = bone.parent < 0 ? own : Concat(out[static_cast<size_t>(bone.parent)], own);
  }
}

// The file's axes in the engine's: x stays, y and z trade places. The
// file's space is z up; the engine's is y up: the one turn upright every
// posed point and every matrix takes.
constexpr int kEngineAxis[4] = {0, 2, 1, 3};

// A transform as the engine applies it to a point (a row vector times the
// matrix: the rotation transposed, the translation in the last row), in the
// engine's axes: the same swap on the points that go in and come out.
o3::Mat4 AsMatrix(const Transform& t) {
  o3::Mat4 m = o3::ZeroMatrix();
  for (int r = 0; r < 3; ++r) {
    for (int c = 0; c < 3; ++c) m.m[kEngineAxis[c]][kEngineAxis[r]] = t.m[r][c];
    m.m[3][kEngineAxis[r]] = t.m[r][3];
  }
  m.m[3][3] = 1.0f;
  return m;
}

// ---- Items: the strips and fans of the first model of every body part ----

// The strips and fans of the model record at `at`.
void ReadModelItems(Model& model, uint64_t at) {
  const ByteView& file = model.file;
  const int32_t meshes = file.I32(at + 72);
  const uint32_t meshTable = file.Count(at + 76);
  const int32_t vertexCount = file.I32(at + 80);
  const uint32_t boneTable = file.Count(at + 84);
  const uint32_t vertexTable = file.Count(at + 88);
  Check(meshes >= 0 && vertexCount >= 0 && file.Has(meshTable, static_cast<uint64_t>(meshes), 20));
  Check(file.Has(boneTable, static_cast<uint64_t>(vertexCount)) &&
        file.Has(vertexTable, static_cast<uint64_t>(vertexCount), 12));
  for (int32_t m = 0; m < meshes; ++m) {
    const uint64_t mesh = meshTable + 20ull * static_cast<uint64_t>(m);
    uint64_t command = file.Count(mesh + 4);
    const int32_t skin = file.I32(mesh + 8);
    // The skin table lies in the file that holds the textures; without one the mesh is untextured.
    int32_t texture = -1;
    float width = 1.0f, height = 1.0f;
    if (model.skins.size() > 0) {
      const int32_t skinReferences = model.skins.I32(192);
      Check(skin >= 0 && skin < skinReferences);
      const uint16_t number = model.skins.U16(model.skins.Count(200) + 2ull * static_cast<uint64_t>(skin));
      Check(number < model.textures.size());
      texture = number;
      width = static_cast<float>(model.textures[number].width);
      height = static_cast<float>(model.textures[number].height);
    }
    for (;;) {
      const int16_t n = file.I16(command);
      command += 2;
      if (n == 0) break;
      const int32_t count = n > 0 ? n : -static_cast<int32_t>(n);
      // Fewer than three vertices make no primitive.
      Check(count >= 3);
      Check(model.items.size() < static_cast<size_t>(kMaxItems));
      Item item;
      item.primitiveType = n > 0 ? kPrimitiveStrip : kPrimitiveFan;
      item.vertexCount = count;
      item.texture = texture;
      item.vertices.resize(static_cast<size_t>(count) * 5);
      for (int32_t v = 0; v < count; ++v, command += 8) {
        const int16_t index = file.I16(command);
        Check(index >= 0 && index < vertexCount);
        float* out = &item.vertices[static_cast<size_t>(v) * 5];
        for (int k = 0; k < 3; ++k) out[k] = file.Finite(vertexTable + 12ull * index + 4u * k);
        out[3] = texture < 0 ? 0.0f : static_cast<float>(file.I16(command + 4)) / width;
        out[4] = texture < 0 ? 0.0f : static_cast<float>(file.I16(command + 6)) / height;
        const uint8_t bone = file.U8(boneTable + static_cast<uint64_t>(index));
        Check(bone < model.bones.size());
        model.boneOfVertex.push_back(bone);
      }
      model.items.push_back(std::move(item));
    }
  }
}

void ReadItems(Model& model) {
  const ByteView& file = model.file;
  const int32_t bodyParts = file.I32(204);
  const uint32_t table = file.Count(208);
  Check(bodyParts >= 0 && file.Has(table, static_cast<uint64_t>(bodyParts), 76));
  for (int32_t b = 0; b < bodyParts; ++b) {
    const uint64_t part = table + 76ull * static_cast<uint64_t>(b);
    // A body part without models shows nothing; of the others the first model is taken.
    if (file.I32(part + 64) <= 0) continue;
    ReadModelItems(model, file.Count(part + 72));
  }
}

// A mesh of the item. Every mesh gets a bone for each bone of the model, the
// same records for all: the first mesh's list (`first` null) is shared by the others.
o3::MeshRecord* BuildMesh(const Model& model, const Item& item, const std::vector<Transform>& rest,
                          const o3::MeshRecord* first) {
  auto mesh = std::make_unique<o3::MeshRecord>();
  Check(o3::SetupMeshData(mesh.get(), kMdlFormat, item.vertexCount, 0));
  mesh->primitiveType = item.primitiveType;
  mesh->drawVertexCount = item.vertexCount - 2;
  mesh->drawPrimitiveCount = item.vertexCount - 2;
  if (first) {
    mesh->ShareBones(first->BoneList());
  } else if (!model.bones.empty()) {
    std::vector<o3::BoneRecord>& bones = mesh->EditBones();
    bones.resize(model.bones.size());
    for (size_t b = 0; b < model.bones.size(); ++b) bones[b].offsetMatrix = AsMatrix(rest[b]);
  }
  mesh->boneCount = static_cast<int32_t>(model.bones.size());
  o3::FVFLayout l;
  Check(o3::GetFVFLayout(mesh.get(), &l));
  for (int32_t v = 0; v < item.vertexCount; ++v) {
    auto* out = reinterpret_cast<float*>(mesh->vertices.data() + static_cast<size_t>(v) * mesh->vertexSize);
    const float* in = &item.vertices[static_cast<size_t>(v) * 5];
    out[l[o3::kLayoutX]] = in[0];
    out[l[o3::kLayoutY]] = in[kEngineAxis[1]];
    out[l[o3::kLayoutZ]] = in[kEngineAxis[2]];
    out[l[o3::kLayoutU]] = in[3];
    out[l[o3::kLayoutV]] = in[4];
  }
  // The generated normals are kept as they are.
  detail::GenerateNormalsInPlace(mesh.get());
  mesh->indices.clear();
  mesh->indexCount = 0;
  mesh->MutableRender().culling = 0;
  mesh->MutableRender().materialOn = 0;
  mesh->keptVertices = mesh->vertices;
  mesh->stages.resize(1);
  mesh->stageCount = 1;
  if (item.texture >= 0)
    detail::SetName(mesh->stages[0].textureFileName, model.textures[static_cast<size_t>(item.texture)].fileName);
  return mesh.release();
}

bool IsStudioModel(const ByteView& file) {
  return file.Has(0, 212) && file.U32(0) == kMdlIdentifier && file.I32(4) == kMdlVersion;
}

// The grey ramp an alias model is coloured by when no palette is given: index i as (i, i, i).
std::array<uint8_t, 768> GreyPalette() {
  std::array<uint8_t, 768> grey{};
  for (size_t i = 0; i < grey.size(); ++i) grey[i] = static_cast<uint8_t>(i / 3);
  return grey;
}

// The object of a model file (and of its texture file), its textures in
// `pictures` (as bitmap files where `bitmaps` asks for them).
std::unique_ptr<o3::ObjectRecord> Build(const ByteView& file, const ByteView& textureFile, const uint8_t* palette,
                                        std::vector<MDLTexture>& pictures, bool bitmaps) {
  Mdl().keptSerial = 0;
  if (detail::IsAliasModel(file)) {
    const std::array<uint8_t, 768> grey = GreyPalette();
    return detail::BuildAliasModel(file, palette ? palette : grey.data(), pictures);
  }
  Model model;
  model.file = file;
  Check(IsStudioModel(file));
  ReadBones(model);
  ReadSequence(model);
  if (file.I32(180) != 0) {
    ReadTextures(model, file, pictures, bitmaps);
    model.skins = file;
  } else if (IsStudioModel(textureFile)) {
    // The textures and skins live in a texture file of their own; one that
    // cannot be read leaves the model untextured.
    try {
      ReadTextures(model, textureFile, pictures, bitmaps);
      model.skins = textureFile;
    } catch (const Refused&) {
      model.textures.clear();
      pictures.clear();
    }
  }
  ReadItems(model);
  Check(!model.items.empty());

  auto object = std::make_unique<o3::ObjectRecord>();
  object->rootFrame = new o3::FrameRecord;
  object->animation = new o3::AnimationSetRecord;
  auto* track = new o3::AnimationTrackRecord;
  object->animation->firstTrack = track;
  track->keyedAnimation = 0;
  track->vertexMatrixIndices = model.boneOfVertex;
  track->vertexMatrixIndexCount = static_cast<int32_t>(model.boneOfVertex.size());

  // The file keeps each vertex in its bone's own space: the meshes hold them
  // posed by their bones at time 0 (each bone placed and turned in its
  // parent's, down from the root), so the model stands as posed even where
  // nothing is baked.
  std::vector<Transform> rest;
  EvaluateBones(model, 0.0f, rest);
  size_t counter = 0;
  for (Item& item : model.items) {
    for (int32_t v = 0; v < item.vertexCount; ++v, ++counter) {
      float* p = &item.vertices[static_cast<size_t>(v) * 5];
      const float local[3] = {p[0], p[1], p[2]};
      Place(rest[static_cast<size_t>(model.boneOfVertex[counter])], local, p);
    }
  }
  o3::FrameRecord* current = object->rootFrame;
  for (size_t i = 0; i < model.items.size(); ++i) {
    current->mesh = BuildMesh(model, model.items[i], rest, i == 0 ? nullptr : object->rootFrame->mesh);
    // The item's vertices are in its mesh now: not held through the encoding.
    std::vector<float>().swap(model.items[i].vertices);
    if (i + 1 == model.items.size()) break;
    auto* next = new o3::FrameRecord;
    next->parent = current;
    current->child = next;
    current = next;
  }

  // Ten samples per frame; the stored frames end one frame before the last.
  // A sample's matrix of a bone takes a posed vertex back into the bone's
  // space, then poses it as the bone stands at that time.
  if (model.animated && model.frames > 1) {
    const int32_t stored = 10 * model.frames - 10;
    track->vertexMatrices.resize(static_cast<size_t>(stored));
    std::vector<Transform> undo(rest.size()), bones;
    for (size_t b = 0; b < rest.size(); ++b) undo[b] = Undo(rest[b]);
    float x = 0.0f;
    for (int32_t k = 0; k < stored; ++k, x += 0.1f) {
      EvaluateBones(model, x, bones);
      std::vector<o3::Mat4>& frame = track->vertexMatrices[static_cast<size_t>(k)];
      frame.reserve(bones.size());
      for (size_t b = 0; b < bones.size(); ++b) frame.push_back(AsMatrix(Concat(bones[b], undo[b])));
    }
    track->vertexMatrixFrameCount = stored;
    track->matricesPerFrame = static_cast<int32_t>(model.bones.size());
  } else {
    // Nothing baked: the rest pose, and no bone numbers that would name matrices of no frame.
    track->vertexMatrixIndices.clear();
    track->vertexMatrixIndexCount = 0;
  }
  return object;
}

}  // namespace

bool ConvertMDLMemory(const uint8_t* data, size_t length, const uint8_t** block, int32_t* size,
                      const uint8_t* textureData, size_t textureLength, const uint8_t* palette) {
  MdlState& s = Mdl();
  s.block.clear();
  s.textures.clear();
  if (!block || !size) return false;
  *block = nullptr;
  *size = 0;
  if (detail::HandOutBlock(s.block, block, size, [&] {
        Check(detail::EncodeInto(
            *Build(ByteView(data, length), ByteView(textureData, textureLength), palette, s.textures, false), s.block));
      }))
    return true;
  s.textures.clear();
  return false;
}

const std::vector<MDLTexture>& MDLTextures() { return Mdl().textures; }
const std::string& MDLTextureFolder() { return Mdl().folder; }

std::vector<std::string> MDLTextureFileNames(const std::string& path) {
  const size_t dot = path.rfind('.');
  const size_t separator = path.find_last_of("/\\");
  if (dot == std::string::npos || (separator != std::string::npos && dot < separator)) return {};
  const std::string base = path.substr(0, dot), extension = path.substr(dot);
  return {base + "T" + extension, base + "t" + extension};
}

namespace {

// The files a model is converted from: its own, its texture file (for a
// model without textures of its own, when there is one) and, for an alias
// model, the game's palette (none found: reported, and the skins are grey).
struct MdlFiles {
  std::vector<uint8_t> model, textures, palette;
};

bool ReadMdlFiles(const char* path, MdlFiles& files) {
  if (!path || !platform::fs::ReadWholeFile(path, files.model)) return false;
  const ByteView file(files.model.data(), files.model.size());
  if (!detail::IsAliasModel(file) && file.Has(0, 184) && file.I32(180) == 0) {
    for (const std::string& name : MDLTextureFileNames(path)) {
      if (platform::fs::IsFile(name) && platform::fs::ReadWholeFile(name, files.textures)) break;
    }
  }
  // An alias model's skins are coloured by the game's palette: "palette.lmp"
  // beside the model, else the game's "gfx\palette.lmp"; without either they are grey.
  if (detail::IsAliasModel(file)) {
    const std::string model = path;
    const size_t cut = model.find_last_of("/\\");
    const std::string folder = cut == std::string::npos ? std::string() : model.substr(0, cut + 1);
    for (const std::string& name : {folder + "palette.lmp", std::string("gfx\\palette.lmp")}) {
      if (platform::fs::IsFile(name) && platform::fs::ReadWholeFile(name, files.palette) && files.palette.size() >= 768)
        break;
      files.palette.clear();
    }
    if (files.palette.empty()) {
      platform::ReportDataError(path, 0, "palette.lmp",
                                "no palette beside the model or in the game's gfx folder; its skins are grey");
    }
  }
  return true;
}

// The object of the files, its textures in `pictures` as bitmap files. The
// files are let go once it is built.
std::unique_ptr<o3::ObjectRecord> BuildFromFiles(MdlFiles& files, std::vector<MDLTexture>& pictures) {
  std::unique_ptr<o3::ObjectRecord> object =
      Build(ByteView(files.model.data(), files.model.size()), ByteView(files.textures.data(), files.textures.size()),
            files.palette.empty() ? nullptr : files.palette.data(), pictures, true);
  files = MdlFiles();
  return object;
}

// The textures stay in memory, as bitmaps, under a folder name of this
// conversion inside the temporary folder that is never made on disk: the
// loader hands them to the image library from there. False when a picture
// cannot be written as a bitmap.
bool HandOverTextures(std::vector<MDLTexture>& pictures) {
  MdlState& s = Mdl();
  if (pictures.empty()) return true;
  // (Only a name: the temporary folder is not made again for it.)
  const std::string& temp = o3::TempFolder().empty() ? o3::MakeTempFolder() : o3::TempFolder();
  // Kept skins keep their folder: the same names for the same pictures.
  const int32_t serial = s.keptSerial != 0 ? s.keptSerial : ++s.conversions;
  std::string folder = temp + "mdl" + std::to_string(serial) + "\\";
  std::vector<o3::ConvertedTexture> made;
  made.reserve(pictures.size());
  for (MDLTexture& t : pictures) {
    if (t.bitmap.empty()) {
      // A picture made in pixels goes into its bitmap and is dropped, one at a time.
      platform::image::Picture picture;
      picture.width = t.width;
      picture.height = t.height;
      picture.pixels = std::move(t.pixels);
      t.bitmap = platform::image::Encode(platform::image::SaveFormat::Bmp, picture);
      if (t.bitmap.empty()) return false;
    }
    made.push_back({std::move(t.fileName), std::move(t.bitmap)});
  }
  pictures.clear();
  s.folder = folder;
  o3::SetConvertedTextures(folder, std::move(made));
  return true;
}

}  // namespace

bool ConvertMDLFile(const char* path, const uint8_t** block, int32_t* size) {
  MdlState& s = Mdl();
  s.folder.clear();
  s.block.clear();
  s.textures.clear();
  MdlFiles files;
  if (!ReadMdlFiles(path, files) || !block || !size) return false;
  *block = nullptr;
  *size = 0;
  if (!detail::HandOutBlock(s.block, block, size,
                            [&] { Check(detail::EncodeInto(*BuildFromFiles(files, s.textures), s.block)); })) {
    s.textures.clear();
    return false;
  }
  if (HandOverTextures(s.textures)) return true;
  ReleaseMDLConversion(nullptr);
  *block = nullptr;
  *size = 0;
  return false;
}

bool ConvertMDLRecord(const char* path, std::unique_ptr<o3::ObjectRecord>& out) {
  MdlState& s = Mdl();
  s.folder.clear();
  out.reset();
  MdlFiles files;
  if (!ReadMdlFiles(path, files)) return false;
  std::vector<MDLTexture> pictures;
  if (detail::HandOutRecord(out, [&] { return BuildFromFiles(files, pictures); }) && HandOverTextures(pictures))
    return true;
  out.reset();
  return false;
}

void ReleaseMDLConversion(const uint8_t*) {
  MdlState& s = Mdl();
  s.block.clear();
  s.block.shrink_to_fit();
  s.textures.clear();
  s.textures.shrink_to_fit();
}

void SetMDLCoreData(core::CoreData* core) { Mdl().core = core; }

}  // namespace engine::converters
