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
using detail::ModelSource;
using detail::Check;
using detail::Refused;

namespace {

constexpr uint32_t kIdentifier = 0x32504449;  // "IDP2"
constexpr int32_t kVersion = 8;
// The bytes of frames read from the disk at a time: the frames of a large
// model pass through them into its packed frames beside which they are held.
constexpr uint64_t kRun = 65536;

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

Header ReadHeader(ModelSource& source) {
  const ByteView file = source.Block(0, 1, 68);
  Check(file.U32(0) == kIdentifier && file.I32(4) == kVersion);
  Header h{};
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

// The model `source` holds; its frames, triangles and texture coordinates
// pass a run of records at a time from a file on the disk.
Md2Model ReadModel(ModelSource& source) {
  Md2Model m;
  const Header h = ReadHeader(source);
  m.vertices = h.vertices;
  const auto nv = static_cast<uint32_t>(h.vertices);
  const uint64_t frameSize = 40 + 4 * static_cast<uint64_t>(nv);
  m.components.reserve(static_cast<size_t>(h.frames) * nv * 3);
  source.Records(h.frameOffset, static_cast<uint64_t>(h.frames), frameSize, [&](const uint8_t* bytes, size_t count) {
    const ByteView file(bytes, count * frameSize);
    for (uint64_t at = 0; at < file.size(); at += frameSize) {
      float scale[3], translate[3];
      for (int k = 0; k < 3; ++k) {
        scale[k] = file.Finite(at + 4u * k);
        translate[k] = file.Finite(at + 12 + 4u * k);
      }
      m.AddFrame(file, at + 40, scale, translate);
    }
  });
  m.triangles.resize(static_cast<size_t>(h.triangles));
  detail::KeyFrameModel::Triangle* tri = m.triangles.data();
  source.Records(h.triangleOffset, static_cast<uint64_t>(h.triangles), 12, [&](const uint8_t* bytes, size_t count) {
    const ByteView file(bytes, count * 12);
    for (uint64_t at = 0; at < file.size(); at += 12, ++tri) {
      for (int k = 0; k < 3; ++k) {
        tri->vertex[k] = file.U16(at + 2u * k);
        tri->coordinate[k] = file.U16(at + 6 + 2u * k);
        Check(tri->vertex[k] < h.vertices && tri->coordinate[k] < h.coordinates);
      }
    }
  });
  m.coordinates.resize(static_cast<size_t>(h.coordinates) * 2);
  float* uv = m.coordinates.data();
  source.Records(h.coordinateOffset, static_cast<uint64_t>(h.coordinates), 4, [&](const uint8_t* bytes, size_t count) {
    const ByteView file(bytes, count * 4);
    for (uint64_t at = 0; at < file.size(); at += 4, uv += 2) {
      uv[0] = static_cast<float>(file.I16(at)) / static_cast<float>(h.skinWidth);
      uv[1] = static_cast<float>(file.I16(at + 2)) / static_cast<float>(h.skinHeight);
    }
  });
  const ByteView skins = source.Block(h.skinOffset, static_cast<uint64_t>(h.skins), 64);
  for (uint64_t at = 0; at < skins.size(); at += 64) m.skins.push_back(SkinName(skins, at));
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
bool ConvertInto(ModelSource& source, const uint8_t** block, int32_t* size, const std::string& folder) {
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
  ModelSource source(ByteView(data, length));
  return ConvertInto(source, block, size, folder);
}

bool ConvertMD2File(const char* path, const uint8_t** block, int32_t* size) {
  platform::fs::ReadOnlyFile file;
  if (!path || !file.Open(path)) {
    S().block.clear();
    return false;
  }
  ModelSource source(file, kRun);
  return ConvertInto(source, block, size, o3::ObjectTextureFolder(path));
}

bool ConvertMD2Record(const char* path, std::unique_ptr<o3::ObjectRecord>& out) {
  out.reset();
  platform::fs::ReadOnlyFile file;
  if (!path || !file.Open(path)) return false;
  const detail::FolderFiles beside(o3::ObjectTextureFolder(path));
  ModelSource source(file, kRun);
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
