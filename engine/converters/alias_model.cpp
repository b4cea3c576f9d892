// Quake's alias models (".mdl", identifier "IDPO", version 6): one mesh of
// vertex-animated frames, like the MD2 format it grew into. The header
// carries one scale and translation for every frame's packed vertices;
// skins are paletted pictures in the file (a skin group holds several);
// frames come alone or in groups; a vertex on the skin's seam takes the
// skin's right half for the triangles that face away (the back of the model
// is painted there).
#include <memory>
#include <string>
#include <vector>

#include "engine/converters/model_bytes.h"

namespace engine::converters::detail {

namespace {

constexpr uint32_t kAliasIdentifier = 0x4F504449;  // "IDPO"
constexpr int32_t kAliasVersion = 6;
constexpr uint64_t kAliasHeaderSize = 84;
// A skin's texels (Quake's own limit is far below) and the pictures of one skin or frame group.
constexpr uint64_t kMaxAliasSkinTexels = 4096ull * 4096ull;
constexpr int32_t kMaxAliasGroup = 4096;

struct AliasHeader {
  float scale[3], translate[3];
  int32_t skins, skinWidth, skinHeight, vertices, triangles, frames;
};

AliasHeader ReadAliasHeader(const ByteView& file) {
  Check(IsAliasModel(file) && file.Has(0, kAliasHeaderSize));
  AliasHeader h{};
  for (int k = 0; k < 3; ++k) {
    h.scale[k] = file.Finite(8 + 4u * k);
    h.translate[k] = file.Finite(20 + 4u * k);
  }
  h.skins = file.I32(48);
  h.skinWidth = file.I32(52);
  h.skinHeight = file.I32(56);
  h.vertices = file.I32(60);
  h.triangles = file.I32(64);
  h.frames = file.I32(68);
  Check(h.skins >= 0 && h.skinWidth > 0 && h.skinHeight > 0);
  Check(static_cast<uint64_t>(h.skinWidth) * static_cast<uint64_t>(h.skinHeight) <= kMaxAliasSkinTexels);
  // Seam vertices take a second texture coordinate: both must fit the 16-bit corner indices.
  Check(h.vertices > 0 && h.vertices <= 32767);
  CheckKeyFrameSize(h.triangles, h.frames);
  return h;
}

}  // namespace

bool IsAliasModel(const ByteView& file) {
  return file.Has(0, 8) && file.U32(0) == kAliasIdentifier && file.I32(4) == kAliasVersion;
}

std::unique_ptr<object3d::ObjectRecord> BuildAliasModel(const ByteView& file, const uint8_t* palette,
                                                        std::vector<MDLTexture>& pictures) {
  const AliasHeader h = ReadAliasHeader(file);
  const uint64_t texels = static_cast<uint64_t>(h.skinWidth) * static_cast<uint64_t>(h.skinHeight);
  uint64_t at = kAliasHeaderSize;

  // Skins: a single picture (type 0), or a group of pictures with their times.
  uint64_t firstSkin = UINT64_MAX;
  for (int32_t s = 0; s < h.skins; ++s) {
    const int32_t type = file.I32(at);
    at += 4;
    int32_t pictureCount = 1;
    if (type != 0) {
      pictureCount = file.I32(at);
      Check(pictureCount >= 1 && pictureCount <= kMaxAliasGroup);
      at += 4;
      file.Need(at, static_cast<uint64_t>(pictureCount), 4);
      at += 4ull * static_cast<uint64_t>(pictureCount);
    }
    file.Need(at, static_cast<uint64_t>(pictureCount), texels);
    if (s == 0) firstSkin = at;
    at += static_cast<uint64_t>(pictureCount) * texels;
  }

  KeyFrameModel m;
  m.vertices = h.vertices;
  const auto nv = static_cast<size_t>(h.vertices);
  // Texture coordinates: (on seam, s, t) per vertex; coordinate nv + v is
  // vertex v's on the skin's right half, for the triangles that face away.
  file.Need(at, nv, 12);
  std::vector<bool> onSeam(nv);
  m.coordinates.resize(nv * 4);
  for (size_t v = 0; v < nv; ++v, at += 12) {
    onSeam[v] = file.I32(at) != 0;
    const int32_t s = file.I32(at + 4), t = file.I32(at + 8);
    const float width = static_cast<float>(h.skinWidth), height = static_cast<float>(h.skinHeight);
    m.coordinates[v * 2] = static_cast<float>(s) / width;
    m.coordinates[v * 2 + 1] = static_cast<float>(t) / height;
    m.coordinates[(nv + v) * 2] = static_cast<float>(static_cast<int64_t>(s) + h.skinWidth / 2) / width;
    m.coordinates[(nv + v) * 2 + 1] = static_cast<float>(t) / height;
  }

  // Triangles: faces front, then three vertex indices, in the order the
  // engine draws as front faces (as for MD2).
  file.Need(at, static_cast<uint64_t>(h.triangles), 16);
  m.triangles.resize(static_cast<size_t>(h.triangles));
  for (KeyFrameModel::Triangle& tri : m.triangles) {
    const bool facesFront = file.I32(at) != 0;
    for (int k = 0; k < 3; ++k) {
      const int32_t v = file.I32(at + 4 + 4u * k);
      Check(v >= 0 && v < h.vertices);
      tri.vertex[k] = static_cast<uint16_t>(v);
      tri.coordinate[k] = static_cast<uint16_t>(onSeam[static_cast<size_t>(v)] && !facesFront ? nv + v : v);
    }
    at += 16;
  }

  // Frames: a simple frame (type 0: bounds, name, vertices), or a group
  // (count, bounds, times, then that many simple frames without their type).
  const uint64_t simpleSize = 24 + 4ull * nv;
  for (int32_t f = 0; f < h.frames; ++f) {
    const int32_t type = file.I32(at);
    at += 4;
    if (type == 0) {
      m.AddFrame(file, at + 24, h.scale, h.translate);
      at += simpleSize;
      continue;
    }
    const int32_t count = file.I32(at);
    Check(count >= 1 && count <= kMaxAliasGroup);
    CheckKeyFrameSize(h.triangles, static_cast<int64_t>(m.frames) + count);
    at += 12;
    file.Need(at, static_cast<uint64_t>(count), 4);
    at += 4ull * static_cast<uint64_t>(count);
    file.Need(at, static_cast<uint64_t>(count), simpleSize);
    for (int32_t k = 0; k < count; ++k, at += simpleSize) m.AddFrame(file, at + 24, h.scale, h.translate);
  }

  if (firstSkin != UINT64_MAX) {
    pictures.push_back(PalettedPicture(file.data() + firstSkin, h.skinWidth, h.skinHeight, palette, "texture0.bmp"));
    m.texture = pictures.back().fileName;
  }
  return BuildKeyFrameObject(m);
}

}  // namespace engine::converters::detail
