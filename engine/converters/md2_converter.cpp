// The MD2 converter: one vertex-animated mesh on one limb. The limb's mesh
// holds the first frame; its key frames hold one mesh per file frame, and the
// animation blends each key frame's positions into the next one's. The loader
// takes the object as built (ConvertMD2Record); the converter entry hands it
// out encoded, as every converter does.
#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/converters/converters.h"
#include "engine/converters/model_bytes.h"
#include "engine/object3d/mesh_settings.h"
#include "engine/object3d/object_file.h"
#include "platform/fs.h"

namespace engine::converters {

namespace o3 = engine::object3d;
using detail::ByteView;
using detail::Check;
using detail::Refused;

namespace {

constexpr uint32_t kIdentifier = 0x32504449;  // "IDP2"
constexpr int32_t kVersion = 8;

struct Header {
  int32_t skinWidth, skinHeight, skins, vertices, coordinates, triangles, frames;
  uint32_t skinOffset, coordinateOffset, triangleOffset, frameOffset;
};

struct Md2State {
  std::vector<uint8_t> block;
};

Md2State& S() {
  static Md2State state;
  return state;
}

// The model file's bytes: in memory, or open on the disk and read a run of
// records at a time, so that a large file is never held whole (its frames,
// most of it, pass through a small buffer on their way into the packed
// frames).
class Md2Source {
 public:
  explicit Md2Source(ByteView memory) : memory_(memory), size_(memory.size()) {}
  explicit Md2Source(const platform::fs::ReadOnlyFile& file) : file_(&file), size_(file.Size()) {}

  // True when [at, at + count x each) lies inside the file (computed in 64 bits).
  bool Has(uint64_t at, uint64_t count, uint64_t each = 1) const {
    return at <= size_ && (each == 0 || count <= UINT64_MAX / each) && count * each <= size_ - at;
  }
  // The `count` records of `each` bytes at `at`, handed to use(view, first,
  // records) in runs (all at once from memory), the run's first record at
  // offset 0 of the view; refused where they leave the file.
  template <class Use>
  void Records(uint64_t at, uint64_t count, uint64_t each, Use use) {
    Check(Has(at, count, each));
    if (count == 0) return;
    if (!file_) {
      use(ByteView(memory_.data() + at, static_cast<size_t>(count * each)), uint64_t{0}, count);
      return;
    }
    const uint64_t run = std::min(count, std::max<uint64_t>(1, kRun / each));
    if (bufferSize_ < run * each) {
      buffer_.reset(new uint8_t[static_cast<size_t>(run * each)]);  // not zeroed: read into before it is used
      bufferSize_ = static_cast<size_t>(run * each);
    }
    for (uint64_t done = 0; done < count;) {
      const uint64_t n = std::min(run, count - done);
      const auto bytes = static_cast<size_t>(n * each);
      Check(file_->ReadAt(at + done * each, buffer_.get(), bytes));
      use(ByteView(buffer_.get(), bytes), done, n);
      done += n;
    }
  }
  // Gives the buffer back once the file is read.
  void Done() {
    buffer_.reset();
    bufferSize_ = 0;
  }

 private:
  static constexpr uint64_t kRun = 65536;
  ByteView memory_;
  const platform::fs::ReadOnlyFile* file_ = nullptr;
  uint64_t size_ = 0;
  std::unique_ptr<uint8_t[]> buffer_;
  size_t bufferSize_ = 0;
};

Header ReadHeader(Md2Source& source) {
  Header h{};
  source.Records(0, 1, 68, [&](const ByteView& file, uint64_t, uint64_t) {
    Check(file.U32(0) == kIdentifier && file.I32(4) == kVersion);
    h.skinWidth = file.I32(8);
    h.skinHeight = file.I32(12);
    h.skins = file.I32(20);
    h.vertices = file.I32(24);
    h.coordinates = file.I32(28);
    h.triangles = file.I32(32);
    h.frames = file.I32(40);
    h.skinOffset = file.Count(44);
    h.coordinateOffset = file.Count(48);
    h.triangleOffset = file.Count(52);
    h.frameOffset = file.Count(56);
  });
  // A skin side of 0 would divide by zero; a model without frames or triangles has nothing to show.
  Check(h.skinWidth > 0 && h.skinHeight > 0);
  Check(h.frames > 0 && h.triangles > 0 && h.vertices > 0 && h.coordinates > 0 && h.skins >= 0);
  Check(source.Has(h.skinOffset, static_cast<uint64_t>(h.skins), 64));
  Check(source.Has(h.coordinateOffset, static_cast<uint64_t>(h.coordinates), 4));
  Check(source.Has(h.triangleOffset, static_cast<uint64_t>(h.triangles), 12));
  Check(source.Has(h.frameOffset, static_cast<uint64_t>(h.frames), 40 + 4 * static_cast<uint64_t>(h.vertices)));
  detail::CheckKeyFrameSize(h.triangles, h.frames);
  return h;
}

// One skin name: the part after its last '/', its last three characters
// "bmp"; a name that still leads outside the game's folders keeps its file name.
std::string SkinName(const ByteView& file, uint64_t at) {
  std::string name = detail::AfterLastSeparator(file.Text(at, 64), false);
  Check(name.size() >= 3);
  name.replace(name.size() - 3, 3, "bmp");
  return o3::ModelTextureName(name);
}

struct Md2Model : detail::KeyFrameModel {
  std::vector<std::string> skins;
};

Md2Model ReadModel(Md2Source& source) {
  Md2Model m;
  const Header h = ReadHeader(source);
  m.vertices = h.vertices;
  const auto nv = static_cast<uint32_t>(h.vertices);
  const uint64_t frameSize = 40 + 4 * static_cast<uint64_t>(nv);
  m.components.reserve(static_cast<size_t>(h.frames) * nv * 3);
  source.Records(h.frameOffset, static_cast<uint64_t>(h.frames), frameSize,
                 [&](const ByteView& file, uint64_t, uint64_t count) {
                   for (uint64_t f = 0; f < count; ++f) {
                     const uint64_t at = f * frameSize;
                     float scale[3], translate[3];
                     for (int k = 0; k < 3; ++k) {
                       scale[k] = file.Finite(at + 4u * k);
                       translate[k] = file.Finite(at + 12 + 4u * k);
                     }
                     m.AddFrame(file, at + 40, scale, translate);
                   }
                 });
  m.triangles.resize(static_cast<size_t>(h.triangles));
  source.Records(h.triangleOffset, static_cast<uint64_t>(h.triangles), 12,
                 [&](const ByteView& file, uint64_t first, uint64_t count) {
                   for (uint64_t t = 0; t < count; ++t) {
                     detail::KeyFrameModel::Triangle& tri = m.triangles[static_cast<size_t>(first + t)];
                     for (int k = 0; k < 3; ++k) {
                       tri.vertex[k] = file.U16(12 * t + 2u * k);
                       tri.coordinate[k] = file.U16(12 * t + 6 + 2u * k);
                       Check(tri.vertex[k] < h.vertices && tri.coordinate[k] < h.coordinates);
                     }
                   }
                 });
  m.coordinates.resize(static_cast<size_t>(h.coordinates) * 2);
  source.Records(h.coordinateOffset, static_cast<uint64_t>(h.coordinates), 4,
                 [&](const ByteView& file, uint64_t first, uint64_t count) {
                   for (uint64_t c = 0; c < count; ++c) {
                     const auto to = static_cast<size_t>(first + c) * 2;
                     m.coordinates[to] = static_cast<float>(file.I16(4 * c)) / static_cast<float>(h.skinWidth);
                     m.coordinates[to + 1] = static_cast<float>(file.I16(4 * c + 2)) / static_cast<float>(h.skinHeight);
                   }
                 });
  source.Records(h.skinOffset, static_cast<uint64_t>(h.skins), 64,
                 [&](const ByteView& file, uint64_t, uint64_t count) {
                   for (uint64_t s = 0; s < count; ++s) m.skins.push_back(SkinName(file, 64 * s));
                 });
  source.Done();
  return m;
}

// The object of the model read, its skin's picture as it lies in the
// model's folder (listed once for every picture format tried).
std::unique_ptr<o3::ObjectRecord> BuildModel(Md2Model& m, const detail::FolderFiles& beside) {
  if (!m.skins.empty()) m.texture = detail::PictureBeside(beside, m.skins[0]);
  return detail::BuildKeyFrameObject(m);
}

}  // namespace

namespace {

// Converts the model `source` holds into the block handed out.
bool ConvertInto(Md2Source& source, const uint8_t** block, int32_t* size, const std::string& folder) {
  Md2State& s = S();
  s.block.clear();
  if (!block || !size) return false;
  *block = nullptr;
  *size = 0;
  const detail::FolderFiles beside(folder);
  return detail::HandOutBlock(s.block, block, size, [&] {
    Md2Model m = ReadModel(source);
    Check(detail::EncodeInto(*BuildModel(m, beside), s.block));
  });
}

}  // namespace

bool ConvertMD2Memory(const uint8_t* data, size_t length, const uint8_t** block, int32_t* size,
                      const std::string& folder) {
  Md2Source source(ByteView(data, length));
  return ConvertInto(source, block, size, folder);
}

bool ConvertMD2File(const char* path, const uint8_t** block, int32_t* size) {
  platform::fs::ReadOnlyFile file;
  if (!path || !file.Open(path)) {
    S().block.clear();
    return false;
  }
  Md2Source source(file);
  return ConvertInto(source, block, size, o3::ObjectTextureFolder(path));
}

bool ConvertMD2Record(const char* path, std::unique_ptr<o3::ObjectRecord>& out) {
  out.reset();
  platform::fs::ReadOnlyFile file;
  if (!path || !file.Open(path)) return false;
  const detail::FolderFiles beside(o3::ObjectTextureFolder(path));
  Md2Source source(file);
  return detail::HandOutRecord(out, [&] {
    Md2Model m = ReadModel(source);
    return BuildModel(m, beside);
  });
}

void ReleaseMD2Conversion(const uint8_t*) {
  S().block.clear();
  S().block.shrink_to_fit();
}

}  // namespace engine::converters
