#pragma once
// Small IBSP maps built in memory for the world module's tests, and a zip
// archive of stored members to load them through the commands.
#include <zlib.h>

#include <array>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

#include "engine/world/bspmap/bsp_world.h"
#include "engine/world/zip/zip_archive.h"
#include "platform/fs.h"
#include "tests/support/test_helpers.h"

namespace bspworld_test {

using namespace engine::world::bspmap;

inline void Put(std::vector<uint8_t>& out, const void* p, size_t n) {
  out.insert(out.end(), static_cast<const uint8_t*>(p), static_cast<const uint8_t*>(p) + n);
}
inline void Put32(std::vector<uint8_t>& out, int32_t v) { Put(out, &v, 4); }

// Coordinates in map units (x, y, z with z up).
struct Map {
  std::array<std::vector<uint8_t>, kLumpCount> lumps;
  int32_t faceCount = 0;

  int32_t Texture(const std::string& name) {
    char raw[72] = {};
    std::memcpy(raw, name.data(), std::min<size_t>(name.size(), 64));
    Put(lumps[kTextures], raw, 72);
    return static_cast<int32_t>(lumps[kTextures].size() / 72 - 1);
  }
  int32_t Plane(float nx, float ny, float nz, float d) {
    float raw[4] = {nx, ny, nz, d};
    Put(lumps[kPlanes], raw, 16);
    return static_cast<int32_t>(lumps[kPlanes].size() / 16 - 1);
  }
  int32_t Vertex(float x, float y, float z, float nx, float ny, float nz, float u = 0, float v = 0) {
    MapVertex m{};
    m.position[0] = x, m.position[1] = y, m.position[2] = z;
    m.normal[0] = nx, m.normal[1] = ny, m.normal[2] = nz;
    m.texture[0] = u, m.texture[1] = v;
    m.colour[0] = m.colour[1] = m.colour[2] = m.colour[3] = 255;
    Put(lumps[kVertices], &m, sizeof m);
    return static_cast<int32_t>(lumps[kVertices].size() / 44 - 1);
  }
  // A quad polygon of four corners with the given normal; its face index.
  int32_t Quad(int32_t texture, const std::array<std::array<float, 3>, 4>& corners, std::array<float, 3> normal) {
    int32_t first = -1;
    for (const auto& c : corners) {
      int32_t v = Vertex(c[0], c[1], c[2], normal[0], normal[1], normal[2], c[0] / 64, c[1] / 64);
      if (first < 0) first = v;
    }
    int32_t raw[26] = {};
    raw[0] = texture, raw[1] = -1, raw[2] = kPolygon, raw[3] = first, raw[4] = 4, raw[7] = -1;
    std::memcpy(&raw[21], normal.data(), 12);
    Put(lumps[kFaces], raw, sizeof raw);
    return faceCount++;
  }
  // A polygon over `count` vertices from `first` whose surface is the index
  // triangles (relative to its first vertex), as the compilers write
  // polygons; its face index.
  int32_t IndexedPolygon(int32_t texture, int32_t first, int32_t count, const std::vector<int32_t>& indices,
                         std::array<float, 3> normal) {
    int32_t raw[26] = {};
    raw[0] = texture, raw[1] = -1, raw[2] = kPolygon, raw[3] = first, raw[4] = count, raw[7] = -1;
    raw[5] = static_cast<int32_t>(lumps[kMeshVertices].size() / 4), raw[6] = static_cast<int32_t>(indices.size());
    for (int32_t i : indices) Put32(lumps[kMeshVertices], i);
    std::memcpy(&raw[21], normal.data(), 12);
    Put(lumps[kFaces], raw, sizeof raw);
    return faceCount++;
  }
  // A 3 x 3 patch grid; its face index.
  int32_t Patch(int32_t texture, const std::array<std::array<float, 3>, 9>& grid) {
    int32_t first = -1;
    float lo[3] = {1e9f, 1e9f, 1e9f}, hi[3] = {-1e9f, -1e9f, -1e9f};
    for (const auto& c : grid) {
      int32_t v = Vertex(c[0], c[1], c[2], 0, 0, 1, c[0] / 64, c[1] / 64);
      if (first < 0) first = v;
      for (int i = 0; i < 3; ++i) lo[i] = std::min(lo[i], c[i]), hi[i] = std::max(hi[i], c[i]);
    }
    int32_t raw[26] = {};
    raw[0] = texture, raw[1] = -1, raw[2] = kPatch, raw[3] = first, raw[4] = 9, raw[7] = -1, raw[24] = 3, raw[25] = 3;
    std::memcpy(&raw[15], lo, 12);
    std::memcpy(&raw[18], hi, 12);
    Put(lumps[kFaces], raw, sizeof raw);
    return faceCount++;
  }
  // children: >= 0 nodes, < 0 leaves -(l + 1).
  void Node(int32_t plane, int32_t front, int32_t back, std::array<int32_t, 3> mins, std::array<int32_t, 3> maxs) {
    int32_t raw[9] = {plane, front, back, mins[0], mins[1], mins[2], maxs[0], maxs[1], maxs[2]};
    Put(lumps[kNodes], raw, sizeof raw);
  }
  void Leaf(int32_t cluster, std::array<int32_t, 3> mins, std::array<int32_t, 3> maxs, const std::vector<int32_t>& faces) {
    int32_t raw[12] = {cluster, 0, mins[0], mins[1], mins[2], maxs[0], maxs[1], maxs[2]};
    raw[8] = static_cast<int32_t>(lumps[kLeafFaces].size() / 4), raw[9] = static_cast<int32_t>(faces.size());
    for (int32_t f : faces) Put32(lumps[kLeafFaces], f);
    Put(lumps[kLeaves], raw, sizeof raw);
  }
  // The visibility vectors: one byte per cluster (bit c of byte e set when e sees c).
  void Visibility(const std::vector<uint8_t>& rows) {
    lumps[kVisibility].clear();
    Put32(lumps[kVisibility], static_cast<int32_t>(rows.size()));
    Put32(lumps[kVisibility], 1);
    lumps[kVisibility].insert(lumps[kVisibility].end(), rows.begin(), rows.end());
    // The loader counts the lump in 12-byte elements: pad it to a whole one.
    while (lumps[kVisibility].size() % 12) lumps[kVisibility].push_back(0);
  }
  std::vector<uint8_t> Build() const {
    std::vector<uint8_t> out = {'I', 'B', 'S', 'P'};
    Put32(out, 46);
    int32_t offset = static_cast<int32_t>(kHeaderSize);
    for (const auto& lump : lumps) {
      Put32(out, offset), Put32(out, static_cast<int32_t>(lump.size()));
      offset += static_cast<int32_t>(lump.size());
    }
    for (const auto& lump : lumps) out.insert(out.end(), lump.begin(), lump.end());
    return out;
  }
};

// A zip archive of stored members.
inline std::vector<uint8_t> StoredZip(const std::vector<std::pair<std::string, std::vector<uint8_t>>>& members) {
  std::vector<uint8_t> out, central;
  auto p16 = [](std::vector<uint8_t>& o, uint32_t v) { o.push_back(v & 0xFF), o.push_back((v >> 8) & 0xFF); };
  auto p32 = [&](std::vector<uint8_t>& o, uint32_t v) { p16(o, v & 0xFFFF), p16(o, v >> 16); };
  for (const auto& [name, data] : members) {
    uint32_t crc = crc32(0, data.data(), static_cast<uInt>(data.size())), offset = static_cast<uint32_t>(out.size());
    uint32_t n = static_cast<uint32_t>(data.size()), len = static_cast<uint32_t>(name.size());
    p32(out, 0x04034b50), p16(out, 20), p16(out, 0), p16(out, 0), p32(out, 0), p32(out, crc), p32(out, n), p32(out, n);
    p16(out, len), p16(out, 0);
    out.insert(out.end(), name.begin(), name.end());
    out.insert(out.end(), data.begin(), data.end());
    p32(central, 0x02014b50), p16(central, 20), p16(central, 20), p16(central, 0), p16(central, 0), p32(central, 0);
    p32(central, crc), p32(central, n), p32(central, n), p16(central, len), p16(central, 0), p16(central, 0);
    p16(central, 0), p16(central, 0), p32(central, 0), p32(central, offset);
    central.insert(central.end(), name.begin(), name.end());
  }
  uint32_t start = static_cast<uint32_t>(out.size());
  out.insert(out.end(), central.begin(), central.end());
  uint32_t count = static_cast<uint32_t>(members.size());
  p32(out, 0x06054b50), p16(out, 0), p16(out, 0), p16(out, count), p16(out, count);
  p32(out, static_cast<uint32_t>(central.size())), p32(out, start), p16(out, 0);
  return out;
}

// A member of one of the map tool's archives (tests/fixtures/bspmap), read
// through the zip reader from a copy below the game's folders.
inline std::vector<uint8_t> FixtureMember(const std::string& archive, const std::string& member) {
  std::ifstream in(testsupport::SourceFolder() + "/tests/fixtures/bspmap/" + archive, std::ios::binary);
  const std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const std::string gamePath = "levels/" + archive;
  const std::string host = platform::fs::ResolveForWrite(gamePath);
  if (host.empty()) return {};
  std::ofstream(host, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  std::vector<uint8_t> data;
  engine::world::zip::Archives().Clear();
  engine::world::zip::ExtractArchiveMember(gamePath, member, data);
  return data;
}

}  // namespace bspworld_test
