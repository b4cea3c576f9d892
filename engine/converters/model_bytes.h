#pragma once
// Module-local helpers of the binary model converters: a checked view of a
// file's bytes (every read checks the bytes that remain; a read outside the
// file refuses the conversion by throwing Refused) and the small pieces of
// object building that several converters share.
#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <utility>
#include <vector>

#include "engine/converters/converters.h"
#include "engine/object3d/key_frames.h"
#include "engine/object3d/object_file.h"
#include "engine/object3d/records.h"
#include "platform/fs.h"
#include "platform/xfile/xfile.h"

namespace engine::converters::detail {

// Thrown where a file is refused; caught by each converter's entry.
struct Refused {};

inline void Check(bool ok) {
  if (!ok) throw Refused{};
}

// Runs a converter's `build`, which fills `out`, and hands out the block. A
// refused file or exhausted memory leaves `out` empty and gives false.
template <class Build>
bool HandOutBlock(std::vector<uint8_t>& out, const uint8_t** block, int32_t* size, Build&& build) {
  try {
    build();
  } catch (const Refused&) {
    out.clear();
    return false;
  } catch (const std::bad_alloc&) {
    out.clear();
    return false;
  }
  *block = out.data();
  *size = static_cast<int32_t>(out.size());
  return true;
}

// Runs a converter's `build`, which returns the object it made, into `out`.
// A refused file or exhausted memory leaves `out` empty and gives false.
template <class Build>
bool HandOutRecord(std::unique_ptr<object3d::ObjectRecord>& out, Build&& build) {
  out.reset();
  try {
    out = build();
    return out != nullptr;
  } catch (const Refused&) {
  } catch (const std::bad_alloc&) {
  }
  out.reset();
  return false;
}

class ByteView {
 public:
  ByteView() = default;
  ByteView(const uint8_t* data, size_t size) : data_(data), size_(data ? size : 0) {}

  size_t size() const { return size_; }
  const uint8_t* data() const { return data_; }
  // True when [at, at + count x each) lies inside the file (computed in 64 bits).
  bool Has(uint64_t at, uint64_t count, uint64_t each = 1) const {
    if (at > size_) return false;
    if (each != 0 && count > (UINT64_MAX / each)) return false;
    return count * each <= size_ - at;
  }
  void Need(uint64_t at, uint64_t count, uint64_t each = 1) const { Check(Has(at, count, each)); }

  uint8_t U8(uint64_t at) const {
    Need(at, 1);
    return data_[at];
  }
  uint16_t U16(uint64_t at) const { return Read<uint16_t>(at); }
  int16_t I16(uint64_t at) const { return Read<int16_t>(at); }
  uint32_t U32(uint64_t at) const { return Read<uint32_t>(at); }
  int32_t I32(uint64_t at) const { return Read<int32_t>(at); }
  float F32(uint64_t at) const { return Read<float>(at); }
  // A float that must be a finite number.
  float Finite(uint64_t at) const {
    const float v = F32(at);
    Check(std::isfinite(v));
    return v;
  }
  // A non-negative int32 count or offset.
  uint32_t Count(uint64_t at) const {
    const int32_t v = I32(at);
    Check(v >= 0);
    return static_cast<uint32_t>(v);
  }
  // A fixed text field of `width` bytes, up to its first zero.
  std::string Text(uint64_t at, size_t width) const {
    Need(at, width);
    const char* p = reinterpret_cast<const char*>(data_ + at);
    return std::string(p, strnlen(p, width));
  }

 private:
  template <class T>
  T Read(uint64_t at) const {
    Need(at, sizeof(T));
    T v;
    std::memcpy(&v, data_ + at, sizeof(T));
    return v;
  }
  const uint8_t* data_ = nullptr;
  size_t size_ = 0;
};

// A model file's bytes: in memory, or open on the disk and read a block at a
// time, so that a large file is never held whole (its vertex block, most of
// it, passes through a small buffer on its way into the packed frames). Runs
// of records are read `run` bytes at a time (at least one record).
class ModelSource {
 public:
  explicit ModelSource(ByteView memory) : memory_(memory), size_(memory.size()) {}
  explicit ModelSource(const platform::fs::ReadOnlyFile& file, uint64_t run = kRun)
      : file_(&file), size_(file.Size()), run_(run) {}

  // True when [at, at + count x each) lies inside the file (computed in 64 bits).
  bool Has(uint64_t at, uint64_t count, uint64_t each = 1) const {
    return at <= size_ && (each == 0 || count <= UINT64_MAX / each) && count * each <= size_ - at;
  }
  // The `count` x `each` bytes at `at`, their first at offset 0 of the view
  // (valid until the next block or run of records); refused where they leave
  // the file.
  ByteView Block(uint64_t at, uint64_t count, uint64_t each) {
    Check(Has(at, count, each));
    const auto n = static_cast<size_t>(count * each);
    if (!file_) return ByteView(memory_.data() + at, n);
    if (const uint8_t* head = InHead(at, n)) return ByteView(head, n);
    uint8_t* to = Scratch(n);
    Check(file_->ReadAt(at, to, n));
    return ByteView(to, n);
  }
  // Copies the `count` x `each` bytes at `at` to `to`; checked as Block.
  void CopyTo(uint64_t at, uint64_t count, uint64_t each, void* to) {
    Check(Has(at, count, each));
    const auto n = static_cast<size_t>(count * each);
    if (n == 0) return;
    const uint8_t* from = file_ ? InHead(at, n) : memory_.data() + at;
    if (from) {
      std::memcpy(to, from, n);
      return;
    }
    Check(file_->ReadAt(at, to, n));
  }
  // The `count` records of `each` bytes at `at`, handed to use(bytes, records)
  // in runs of at most `run` bytes (256 kB unless the source was given another;
  // all at once from memory); checked as Block. The runs are read into the
  // buffer the blocks use, which is let go when they are done (the model's
  // own arrays grow after them).
  template <class Use>
  void Records(uint64_t at, uint64_t count, uint64_t each, Use use) {
    Check(Has(at, count, each));
    if (count == 0) return;
    const uint8_t* whole = file_ ? InHead(at, static_cast<size_t>(count * each)) : memory_.data() + at;
    if (whole) {
      use(whole, static_cast<size_t>(count));
      return;
    }
    const uint64_t run = std::max<uint64_t>(1, run_ / each);
    uint8_t* buffer = Scratch(static_cast<size_t>(std::min(count, run) * each));
    for (uint64_t done = 0; done < count;) {
      const uint64_t n = std::min(run, count - done);
      Check(file_->ReadAt(at + done * each, buffer, static_cast<size_t>(n * each)));
      use(static_cast<const uint8_t*>(buffer), static_cast<size_t>(n));
      done += n;
    }
    scratch_.reset();
    scratchSize_ = 0;
  }

  // The `count` records of `each` bytes at `at`, each packed to `kept` bytes
  // (fewer than `each`) at `to` by pack(records, n, out), which reads each
  // record before it writes where the record lay (out at or below records,
  // so that a run packs where it was read); checked as Block. A run is read
  // straight into `to`, behind what is packed, while the packed records to
  // come leave room for it there: the array is its own buffer. What is left
  // (no more than the blocks' buffer holds, and never more than a run) is
  // read into that buffer, which is then let go as after Records.
  template <class Pack>
  void PackRecords(uint64_t at, uint64_t count, uint64_t each, uint64_t kept, uint8_t* to, Pack pack) {
    Check(Has(at, count, each) && kept < each);
    if (count == 0) return;
    const uint8_t* whole = file_ ? InHead(at, static_cast<size_t>(count * each)) : memory_.data() + at;
    if (whole) {
      pack(whole, static_cast<size_t>(count), to);
      return;
    }
    const uint64_t run = std::max<uint64_t>(1, run_ / each);
    const uint64_t rest = std::max<uint64_t>(scratchSize_, kRestBytes) / each;
    uint64_t done = 0;
    while (count - done > rest) {
      // The records to come fill (count - done) x kept bytes from here.
      const uint64_t n = std::min(run, (count - done) * kept / each);
      if (n == 0) break;  // records larger than what is left to fill
      uint8_t* place = to + done * kept;
      Check(file_->ReadAt(at + done * each, place, static_cast<size_t>(n * each)));
      pack(static_cast<const uint8_t*>(place), static_cast<size_t>(n), place);
      done += n;
    }
    if (done < count) {
      uint8_t* buffer = Scratch(static_cast<size_t>(std::min(count - done, run) * each));
      while (done < count) {
        const uint64_t n = std::min(run, count - done);
        Check(file_->ReadAt(at + done * each, buffer, static_cast<size_t>(n * each)));
        pack(static_cast<const uint8_t*>(buffer), static_cast<size_t>(n), to + done * kept);
        done += n;
      }
    }
    scratch_.reset();
    scratchSize_ = 0;
  }

 private:
  // The file's first bytes (the whole file, for most parts of a player),
  // read at the first block: the header, frames, tags and the first surface's
  // header come from one read. Null where [at, at + n) lies beyond them.
  const uint8_t* InHead(uint64_t at, size_t n) {
    if (!headRead_) {
      headRead_ = true;
      headSize_ = static_cast<size_t>(std::min<uint64_t>(size_, sizeof head_));
      if (!file_->ReadAt(0, head_, headSize_)) headSize_ = 0;
    }
    return at <= headSize_ && n <= headSize_ - at ? head_ + at : nullptr;
  }

  // A buffer of at least `n` bytes for the blocks and runs read from the file
  // (not zeroed: every byte is read into before it is used).
  uint8_t* Scratch(size_t n) {
    if (scratchSize_ < n) {
      scratch_.reset();
      scratch_.reset(new uint8_t[n]);
      scratchSize_ = n;
    }
    return scratch_.get();
  }

  static constexpr uint64_t kRun = 262144;
  // PackRecords reads the last records into the blocks' buffer when they fit
  // it, or this many bytes at most.
  static constexpr uint64_t kRestBytes = 65536;
  uint8_t head_[4096];
  bool headRead_ = false;
  size_t headSize_ = 0;
  ByteView memory_;
  const platform::fs::ReadOnlyFile* file_ = nullptr;
  uint64_t size_ = 0;
  uint64_t run_ = kRun;
  std::unique_ptr<uint8_t[]> scratch_;
  size_t scratchSize_ = 0;
};

inline void SetName(char (&field)[object3d::kNameLength], const std::string& name) {
  const size_t n = std::min<size_t>(name.size(), object3d::kNameLength - 1);
  std::memcpy(field, name.data(), n);
  field[n] = '\0';
}
inline void SetName(object3d::RecordName& field, const std::string& name) { field.Assign(name.data(), name.size()); }

// The material of a mesh whose file gives it none: light grey, as other
// model viewers draw such meshes (an all-zero material would draw black).
inline object3d::MaterialValues DefaultModelMaterial() {
  object3d::MaterialValues m;
  m.diffuse = m.ambient = object3d::Colour4{0.8f, 0.8f, 0.8f, 1.0f};
  return m;
}

// The part of a name after its last '/' (and '\' when asked).
inline std::string AfterLastSeparator(const std::string& name, bool backslash) {
  size_t at = name.find_last_of(backslash ? "/\\" : "/");
  return at == std::string::npos ? name : name.substr(at + 1);
}

// The files of a model's folder (a game path, or a folder of the host from
// '/'), listed once when first asked: whether a file the model names lies
// there, without a look at the disk for every name and every picture format
// tried (each miss would search the folder again, in both of the game's trees).
class FolderFiles {
 public:
  explicit FolderFiles(std::string folder) : folder_(std::move(folder)) {}
  const std::string& Folder() const { return folder_; }
  // True where FileBesideModel(folder, name) finds the file: a regular file
  // whose name differs from `name` in case at most. A name with a folder in
  // it is looked up on the disk.
  bool Has(const std::string& name) const;

 private:
  void List() const;
  std::string folder_;
  mutable bool listed_ = false;
  mutable std::vector<std::string> files_;  // the regular files' names, ASCII letters in lower case, sorted
};

// The picture a model names, as it lies in `folder` (the model's own): the
// name itself when that file is there, else the name's stem with the first
// picture extension the image reader knows (".tga", ".jpg", ".jpeg", ".png",
// ".bmp", ".dds", ".pcx") whose file is there. Modelling tools write ".pcx"
// or ".tga" where a modder keeps a ".png" or a ".jpg" (or the ".pcx" itself,
// which the MD2 reader names ".bmp"), and shader names often carry no
// extension. The name unchanged when none is there (or when it
// would reach outside the game's folders).
std::string PictureBeside(const std::string& folder, const std::string& name);
// The same from the folder's listing.
std::string PictureBeside(const FolderFiles& folder, const std::string& name);

// The face and vertex normals the object library computes for key frames.
using object3d::FaceNormal;
using object3d::GenerateNormalsInPlace;

// A finite float written with six decimals, as to_chars(fixed, 6) writes it;
// the end of the text (at most 64 bytes from `out`). Below 9e9 the digits come
// from one integer: v x 10^6 is exact in a double (24 + 20 bits), rounded to
// the nearest integer with ties to even as the full conversion rounds.
// Below 2^52 adding and taking away 2^52 rounds to the nearest integer with
// ties to even (the default rounding), as nearbyint does, without its call;
// the six decimals are written two at a time from a table of the pairs.
inline constexpr std::array<char, 200> kDigitPairs = [] {
  std::array<char, 200> t{};
  for (int i = 0; i < 100; ++i) {
    t[static_cast<size_t>(i) * 2] = static_cast<char>('0' + i / 10);
    t[static_cast<size_t>(i) * 2 + 1] = static_cast<char>('0' + i % 10);
  }
  return t;
}();
inline char* FixedSix(char* out, float v) {
  const double scaled = std::fabs(static_cast<double>(v) * 1e6);
  if (!(scaled < 9e15)) return std::to_chars(out, out + 64, v, std::chars_format::fixed, 6).ptr;
  constexpr double kTwo52 = 4503599627370496.0;
  // (Exact IEEE arithmetic: the build forbids the fast-math folding of x + c - c.)
  const double rounded = scaled < kTwo52 ? (scaled + kTwo52) - kTwo52 : std::nearbyint(scaled);
  uint64_t q = static_cast<uint64_t>(rounded);
  if (std::signbit(v)) *out++ = '-';
  out = std::to_chars(out, out + 24, q / 1000000).ptr;
  *out++ = '.';
  auto f = static_cast<uint32_t>(q % 1000000);
  std::memcpy(out, &kDigitPairs[(f / 10000) * 2], 2);
  f %= 10000;
  std::memcpy(out + 2, &kDigitPairs[(f / 100) * 2], 2);
  std::memcpy(out + 4, &kDigitPairs[(f % 100) * 2], 2);
  return out + 6;
}

// A model of key frames (MD2, and the alias models of the MDL route): the
// positions of every frame (engine axes), triangles naming a vertex and a
// texture coordinate per corner, and the texture of its one stage.
struct KeyFrameModel {
  struct Triangle {
    uint16_t vertex[3];
    uint16_t coordinate[3];
  };
  int32_t vertices = 0;
  int32_t frames = 0;
  // The frames' vertices as the file packs them, in the engine's axes (see
  // KeyFramePoints): x, y, z per vertex, frame after frame, and per frame a
  // scale x, y, z and an offset x, y, z.
  object3d::PackedComponents components;
  std::vector<float> transforms;
  // Appends a frame whose packed vertices (x, y, z bytes and a normal index,
  // 4 bytes each, z up) lie at `at`: the file's z axis becomes the engine's y.
  void AddFrame(const ByteView& file, uint64_t at, const float scale[3], const float translate[3]);
  std::vector<Triangle> triangles;
  std::vector<float> coordinates;  // u, v per coordinate
  std::string texture;             // "" for none
};
// Refuses (throws Refused) a model of no triangle or frame, or one whose key
// frames would be too large; called before a reader allocates them.
void CheckKeyFrameSize(int64_t triangles, int64_t frames);
// One limb whose mesh holds frame 0 (each corner a vertex with its point's
// normal: the sum of the unit normals of the triangles around it, as the
// modelling tools computed the normals they store) and whose key frames are
// every frame, packed (the model's positions, taken from it; its triangles and
// coordinates are released once the mesh is written); throws Refused
// on failure.
std::unique_ptr<object3d::ObjectRecord> BuildKeyFrameObject(KeyFrameModel& model);

// A paletted picture (width x height palette indices, the top row first; a
// palette of 256 red, green, blue bytes) resampled to powers of two of at most
// 256 a side, each pixel the average of four source texels.
MDLTexture PalettedPicture(const uint8_t* index, int32_t width, int32_t height, const uint8_t* palette,
                           std::string fileName);
// The same picture as a 24-bit BMP file, byte for byte the file the image
// library's BMP writer makes of PalettedPicture's pixels.
std::vector<uint8_t> PalettedBitmap(const uint8_t* index, int32_t width, int32_t height, const uint8_t* palette);

// Quake's alias models, which share the ".mdl" extension with the studio
// models: identifier "IDPO", version 6.
bool IsAliasModel(const ByteView& file);
// The alias model as a key-frame model (every frame, the frames of a frame
// group one after another), its first skin (the first picture of a skin
// group) as "texture0.bmp" in `pictures`, coloured by `palette` (768 bytes).
// Throws Refused for a file it cannot read.
std::unique_ptr<object3d::ObjectRecord> BuildAliasModel(const ByteView& file, const uint8_t* palette,
                                                        std::vector<MDLTexture>& pictures);

// A mesh's geometry as the X converter takes it from a Mesh data object (its
// positions and faces) and its MeshNormals and MeshTextureCoords children: a
// writer that builds the tree itself may hand it over beside a Mesh object
// that then holds neither those values nor those children.
// Its lists are sized without being cleared: the writer fills them whole.
struct XMeshGeometry {
  template <class T>
  using List = std::vector<T, object3d::UninitialisedAllocator<T>>;
  List<float> positions;        // x, y, z per vertex
  List<float> coordinates;      // u, v per vertex; empty for none
  List<uint32_t> triangles;     // three corners each, faces of three corners as the file has them
  List<float> normals;          // x, y, z per normal; empty for none
  List<uint32_t> normalTriangles;
  // True when the normals are one a corner, in the corners' order (corner
  // k takes normal k), with no normal triangles.
  bool cornerNormals = false;
};
using XMeshGeometries = std::vector<std::pair<const platform::xfile::DataObject*, XMeshGeometry>>;
// ConvertXMemory of a tree of X data objects made without text (null: none),
// with the geometry of the meshes it hands over beside them.
bool ConvertXTree(std::unique_ptr<platform::xfile::File> file, XMeshGeometries geometries, const uint8_t** block,
                  int32_t* size);
// The object ConvertXTree's block decodes into, handed over as built; false
// (and `out` empty) when the tree gives no object.
bool ConvertXTreeRecord(std::unique_ptr<platform::xfile::File> file, XMeshGeometries geometries,
                        std::unique_ptr<object3d::ObjectRecord>& out);
// Moves the block the X converter last handed out into `into` (the X
// converter keeps an empty one until its release).
void TakeXBlock(std::vector<uint8_t>& into);

// The object encoded into `block` as a converter hands it to the loader
// (packed key frames stay packed); false when the encoder fails.
bool EncodeInto(const object3d::ObjectRecord& object, std::vector<uint8_t>& block);

}  // namespace engine::converters::detail
