// Map loading: a large IBSP map (20,000 faces, 200 patches, 64 lightmaps) from
// a ".pk3" archive, beside Irrlicht's loader of the same archive when it is
// installed; and the shader parser on 5,000 shaders.
#include <benchmark/benchmark.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "engine/world/bspmap/bsp_world.h"
#include "engine/world/bspmap/shader_script.h"
#include "engine/world/bspmap/texture_store.h"
#include "engine/world/zip/zip_archive.h"
#include "platform/data_error.h"

#ifdef VALTORIA_BENCH_IRRLICHT
// In bench/bsp_map_irrlicht.cpp (Irrlicht's headers build only as C++17).
void* IrrlichtOpen(const char* archive);
// The mesh leaves Irrlicht's mesh cache before this returns, so a second call loads it again
// instead of finding it cached.
bool IrrlichtLoadMesh(void* device, const char* member);
void IrrlichtClose(void* device);
#endif

namespace {

using namespace engine::world::bspmap;

// Appends the object's bytes as they lie in memory, so the output takes the host's byte order and
// any padding in T.
template <typename T>
void Put(std::vector<uint8_t>& out, const T& v) {
  const auto* p = reinterpret_cast<const uint8_t*>(&v);
  out.insert(out.end(), p, p + sizeof v);
}

// Fills each lump on its own first, since the header needs their final sizes, then writes the
// header and the lumps in array order.
std::vector<uint8_t> BigMap() {
  std::array<std::vector<uint8_t>, kLumpCount> lumps;
  for (int t = 0; t < 64; ++t) {
    // A texture record is 72 bytes: 64 for the name and 8 that stay zero.
    char raw[72] = {};
    std::snprintf(raw, 64, "textures/big/t%d", t);
    lumps[kTextures].insert(lumps[kTextures].end(), raw, raw + 72);
  }
  Put(lumps[kPlanes], std::array<float, 4>{0, 0, 1, 0});
  auto vertex = [&](float x, float y, float z) {
    MapVertex v{};
    v.position[0] = x, v.position[1] = y, v.position[2] = z;
    v.normal[2] = 1;
    v.colour[3] = 255;
    Put(lumps[kVertices], v);
  };
  const int faces = 20000, patches = 200;
  for (int f = 0; f < faces; ++f) {
    // Read before this face appends its vertices, so it is the index of the first of them; a
    // vertex takes 44 bytes.
    int32_t first = static_cast<int32_t>(lumps[kVertices].size() / 44);
    std::array<int32_t, 26> raw{};
    raw[0] = f % 64, raw[1] = -1, raw[7] = f % 64;
    if (f < patches) {
      // A 5 x 3 grid of control points, 15 in all, with the odd columns raised to 512 so that the
      // surface curves.
      for (int j = 0; j < 3; ++j)
        for (int i = 0; i < 5; ++i) vertex(64.0f * i + f, 64.0f * j, (i % 2) ? 512.0f : 0.0f);
      raw[2] = kPatch, raw[3] = first, raw[4] = 15, raw[24] = 5, raw[25] = 3;
    } else {
      // The bits of i pick the corner: bit 0 steps in x, bit 1 in y. Face 4321 is column 121, row
      // 21, so its corner 0 lies at (7744, 1344).
      for (int i = 0; i < 4; ++i) vertex(float(f % 200) * 64 + 64 * (i & 1), float(f / 200) * 64 + 64 * (i >> 1), 0);
      int32_t firstIndex = static_cast<int32_t>(lumps[kMeshVertices].size() / 4);
      // Indices count from the face's own first vertex, so every quad writes the same six: two
      // triangles sharing the edge 1-2.
      for (int32_t index : {0, 1, 2, 2, 1, 3}) Put(lumps[kMeshVertices], index);
      raw[2] = f % 2 ? kMesh : kPolygon, raw[3] = first, raw[4] = 4, raw[5] = firstIndex, raw[6] = 6;
    }
    Put(lumps[kFaces], raw);
  }
  lumps[kLightmaps].assign(size_t{64} * 128 * 128 * 3, 90);
  // A negative child is a leaf, stored as -(leaf + 1): -1 is leaf 0 and -2 is leaf 1.
  std::array<int32_t, 9> node{0, -1, -2, 0, 0, 0, 0, 0, 0};
  Put(lumps[kNodes], node);
  for (int l = 0; l < 2; ++l) {
    std::array<int32_t, 12> leaf{};
    // Each leaf takes half of the faces: leaf 0 lists 0 to 9,999, leaf 1 lists 10,000 to 19,999.
    leaf[0] = -1, leaf[8] = l * faces / 2, leaf[9] = faces / 2;
    Put(lumps[kLeaves], leaf);
  }
  for (int32_t f = 0; f < faces; ++f) Put(lumps[kLeafFaces], f);
  std::vector<uint8_t> out = {'I', 'B', 'S', 'P'};
  Put(out, int32_t{46});
  // Offsets count from the start of the file, so the first lump begins right after the header. The
  // directory loop and the copying loop must go through the lumps in the same order.
  int32_t offset = static_cast<int32_t>(kHeaderSize);
  for (const auto& lump : lumps) {
    Put(out, offset), Put(out, static_cast<int32_t>(lump.size()));
    offset += static_cast<int32_t>(lump.size());
  }
  for (const auto& lump : lumps) out.insert(out.end(), lump.begin(), lump.end());
  return out;
}

// One stored member in a zip archive.
std::vector<uint8_t> StoredZip(const std::string& name, const std::vector<uint8_t>& data) {
  std::vector<uint8_t> out;
  uint32_t crc = crc32(0, data.data(), static_cast<uInt>(data.size())), n = static_cast<uint32_t>(data.size());
  uint16_t len = static_cast<uint16_t>(name.size());
  // Both headers share their middle fields; the central one adds a version before them and further
  // fields after. The last of these, the local header's offset, is 0 because the only member
  // starts the file. The size is written twice because stored data is not compressed.
  auto header = [&](bool central) {
    Put(out, central ? uint32_t{0x02014b50} : uint32_t{0x04034b50});
    if (central) Put(out, uint16_t{20});
    Put(out, uint16_t{20}), Put(out, uint16_t{0}), Put(out, uint16_t{0}), Put(out, uint32_t{0x00210000});
    Put(out, crc), Put(out, n), Put(out, n), Put(out, len), Put(out, uint16_t{0});
    if (central) Put(out, uint16_t{0}), Put(out, uint16_t{0}), Put(out, uint16_t{0}), Put(out, uint32_t{0}), Put(out, uint32_t{0});
    out.insert(out.end(), name.begin(), name.end());
  };
  header(false);
  out.insert(out.end(), data.begin(), data.end());
  uint32_t start = static_cast<uint32_t>(out.size());
  header(true);
  uint32_t size = static_cast<uint32_t>(out.size()) - start;
  // The end record finds the central directory by its size and start, so both are measured before
  // this is written.
  Put(out, uint32_t{0x06054b50}), Put(out, uint32_t{0}), Put(out, uint16_t{1}), Put(out, uint16_t{1});
  Put(out, size), Put(out, start), Put(out, uint16_t{0});
  return out;
}

const std::string& BigArchive() {
  // Built on the first call only; later calls return the same path. The process id keeps runs at
  // the same time in separate folders.
  static std::string path = [] {
    std::string folder = "/tmp/valtoria_bench_bsp_" + std::to_string(::getpid());
    std::string cmd = folder;
    ::mkdir(folder.c_str(), 0700);
    std::string file = folder + "/big.pk3";
    auto bytes = StoredZip("maps/big.bsp", BigMap());
    // The temporary stream closes at the end of this statement, so the file is complete before its
    // path is returned.
    std::ofstream(file, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    return file;
  }();
  return path;
}

void BM_LoadLargeMap(benchmark::State& state) {
  platform::SetDataErrorCapture([](const platform::DataError&) {});
  // Fetched ahead of the loop to keep building the map and the archive out of the timing.
  const std::string& path = BigArchive();
  for (auto _ : state) {
    // Without this, later iterations could find the archive already cached.
    engine::world::zip::Archives().Clear();
    if (!LoadWorldFromArchive(path, "maps/big.bsp") || !World().loaded) state.SkipWithError("load failed");
    // The releases are timed too: an iteration is a load and its teardown.
    ReleaseBSPWorld();
    ReleaseTextureStore();
  }
  platform::SetDataErrorCapture(nullptr);
}
BENCHMARK(BM_LoadLargeMap)->Unit(benchmark::kMillisecond);

#ifdef VALTORIA_BENCH_IRRLICHT
void BM_IrrlichtLoadLargeMap(benchmark::State& state) {
  // Opened once, outside the timing, so the loop measures the mesh load without mounting the
  // archive.
  void* device = IrrlichtOpen(BigArchive().c_str());
  for (auto _ : state)
    if (!IrrlichtLoadMesh(device, "maps/big.bsp")) state.SkipWithError("load failed");
  IrrlichtClose(device);
}
BENCHMARK(BM_IrrlichtLoadLargeMap)->Unit(benchmark::kMillisecond);
#endif

void BM_Parse5000Shaders(benchmark::State& state) {
  std::string script;
  for (int i = 0; i < 5000; ++i)
    script += "textures/bench/s" + std::to_string(i) +
              "\n{\n  surfaceparm nonsolid\n  {\n    map $lightmap\n  }\n  {\n    map textures/bench/t.tga\n"
              "    blendfunc GL_DST_COLOR GL_ZERO\n    tcmod scroll 0.5 -130\n  }\n}\n";
  for (auto _ : state) {
    // Each pass starts with no shaders, not with the 5,000 of the same names from the pass before.
    Shaders().Clear();
    ParseShaderScript(script.data(), script.size(), "bench.pk3", "bench.shader");
  }
  state.SetItemsProcessed(state.iterations() * 5000);
}
BENCHMARK(BM_Parse5000Shaders)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
