// The MD2 converter: one vertex-animated mesh on one limb. The limb's mesh
// holds the first frame; its key frames hold one mesh per file frame, and the
// animation blends each key frame's positions into the next one's. The loader
// takes the object as built (ConvertMD2Record); the converter entry hands it
// out encoded, as every converter does.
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

Header ReadHeader(const ByteView& file) {
  Check(file.Has(0, 68));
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
  Check(file.Has(h.skinOffset, static_cast<uint64_t>(h.skins), 64));
  Check(file.Has(h.coordinateOffset, static_cast<uint64_t>(h.coordinates), 4));
  Check(file.Has(h.triangleOffset, static_cast<uint64_t>(h.triangles), 12));
  Check(file.Has(h.frameOffset, static_cast<uint64_t>(h.frames), 40 + 4 * static_cast<uint64_t>(h.vertices)));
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

Md2Model ReadModel(const ByteView& file) {
  Md2Model m;
  const Header h = ReadHeader(file);
  m.vertices = h.vertices;
  const auto nv = static_cast<uint32_t>(h.vertices);
  m.components.reserve(static_cast<size_t>(h.frames) * nv * 3);
  for (int32_t f = 0; f < h.frames; ++f) {
    const uint64_t at = h.frameOffset + static_cast<uint64_t>(f) * (40 + 4 * static_cast<uint64_t>(nv));
    float scale[3], translate[3];
    for (int k = 0; k < 3; ++k) {
      scale[k] = file.Finite(at + 4u * k);
      translate[k] = file.Finite(at + 12 + 4u * k);
    }
    m.AddFrame(file, at + 40, scale, translate);
  }
  m.triangles.resize(static_cast<size_t>(h.triangles));
  for (int32_t t = 0; t < h.triangles; ++t) {
    const uint64_t at = h.triangleOffset + 12ull * static_cast<uint64_t>(t);
    detail::KeyFrameModel::Triangle& tri = m.triangles[static_cast<size_t>(t)];
    for (int k = 0; k < 3; ++k) {
      tri.vertex[k] = file.U16(at + 2u * k);
      tri.coordinate[k] = file.U16(at + 6 + 2u * k);
      Check(tri.vertex[k] < h.vertices && tri.coordinate[k] < h.coordinates);
    }
  }
  m.coordinates.resize(static_cast<size_t>(h.coordinates) * 2);
  for (int32_t c = 0; c < h.coordinates; ++c) {
    const uint64_t at = h.coordinateOffset + 4ull * static_cast<uint64_t>(c);
    m.coordinates[static_cast<size_t>(c) * 2] =
        static_cast<float>(file.I16(at)) / static_cast<float>(h.skinWidth);
    m.coordinates[static_cast<size_t>(c) * 2 + 1] =
        static_cast<float>(file.I16(at + 2)) / static_cast<float>(h.skinHeight);
  }
  for (int32_t s = 0; s < h.skins; ++s) m.skins.push_back(SkinName(file, h.skinOffset + 64ull * static_cast<uint64_t>(s)));
  return m;
}

// The object of the model read, its skin's picture as it lies in the
// model's folder (listed once for every picture format tried).
std::unique_ptr<o3::ObjectRecord> BuildModel(Md2Model& m, const detail::FolderFiles& beside) {
  if (!m.skins.empty()) m.texture = detail::PictureBeside(beside, m.skins[0]);
  return detail::BuildKeyFrameObject(m);
}

}  // namespace

bool ConvertMD2Memory(const uint8_t* data, size_t length, const uint8_t** block, int32_t* size,
                      const std::string& folder) {
  Md2State& s = S();
  s.block.clear();
  if (!block || !size) return false;
  *block = nullptr;
  *size = 0;
  const detail::FolderFiles beside(folder);
  return detail::HandOutBlock(s.block, block, size, [&] {
    Md2Model m = ReadModel(ByteView(data, length));
    Check(detail::EncodeInto(*BuildModel(m, beside), s.block));
  });
}

bool ConvertMD2File(const char* path, const uint8_t** block, int32_t* size) {
  std::vector<uint8_t> bytes;
  if (!path || !platform::fs::ReadWholeFile(path, bytes)) {
    S().block.clear();
    return false;
  }
  return ConvertMD2Memory(bytes.data(), bytes.size(), block, size, o3::ObjectTextureFolder(path));
}

bool ConvertMD2Record(const char* path, std::unique_ptr<o3::ObjectRecord>& out) {
  out.reset();
  std::vector<uint8_t> bytes;
  if (!path || !platform::fs::ReadWholeFile(path, bytes)) return false;
  const detail::FolderFiles beside(o3::ObjectTextureFolder(path));
  return detail::HandOutRecord(out, [&] {
    Md2Model m = ReadModel(ByteView(bytes.data(), bytes.size()));
    // The model holds what it takes of the file: the file is not kept while the object is built.
    std::vector<uint8_t>().swap(bytes);
    return BuildModel(m, beside);
  });
}

void ReleaseMD2Conversion(const uint8_t*) {
  S().block.clear();
  S().block.shrink_to_fit();
}

}  // namespace engine::converters
