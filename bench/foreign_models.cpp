// 3DS, MD2, MD3, MDL and X loads from memory: a small and a large model of
// each format, written here by deterministic generators (a grid mesh with
// frames, tracks or bones; the X model is the text the 3DS model becomes),
// through our converters (conversion and decoding into a record), beside the
// installed peers on the same bytes (assimp: all five; Irrlicht on its null
// driver: 3DS, MD2, MD3, X). Times are CPU times per load. MD2 and MD3 are
// also loaded with a single frame, which sets the reading of the file apart
// from the mesh that each further key frame costs; each load is also split
// into its conversion and its decoding; the 3DS route is set beside a direct
// load of the X text it writes. Bytes per second count the file as stored.
// The large models are also loaded from their files, ours through the object
// library's loader and the peers' through their own file readers, and each
// of these rows (and BM_ForeignOurs) prints "peak_MB": the most heap one load
// held at once above what was live before it (bench/heap_count.cpp counts
// every malloc of the process, the peers' included). BM_ForeignOursCopy
// copies each loaded large model as a clone does, with its "peak_MB".
#include <benchmark/benchmark.h>
#include <malloc.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "bench/heap_count.h"
#include "bench/model_bytes.h"
#include "engine/converters/converters.h"
#include "engine/converters/model_bytes.h"
#include "engine/object3d/object_file.h"
#include "engine/object3d/key_frames.h"
#include "engine/object3d/vertex_format.h"
#include "platform/fs.h"
#include "platform/image/image_file.h"

#ifdef VALTORIA_BENCH_ASSIMP
#include <assimp/cimport.h>
#include <assimp/postprocess.h>
#include <assimp/scene.h>
#endif
#ifdef VALTORIA_BENCH_IRRLICHT
// In bench/foreign_models_irrlicht.cpp (Irrlicht's headers build only as C++17).
void* IrrlichtForeignOpen();
bool IrrlichtForeignLoad(void* device, const uint8_t* data, size_t size, const char* name);
bool IrrlichtForeignLoadFile(void* device, const char* path);
void IrrlichtForeignClose(void* device);
#endif

namespace {

namespace cv = engine::converters;
using Bytes = std::vector<uint8_t>;

const bool kWarmHeap = [] {
  mallopt(M_TRIM_THRESHOLD, 512 << 20);
  mallopt(M_MMAP_THRESHOLD, 512 << 20);
  return true;
}();

enum Format { k3DS = 0, kMD2, kMD3, kMDL, kX };
const int kFormats = 5;
const char* const kExtensions[] = {"3ds", "md2", "md3", "mdl", "x"};

using modelbytes::Writer;
using modelbytes::Height;
using modelbytes::MakeMD2;

// ---- 3DS: one grid object with a material and a keyframer node ----

size_t OpenChunk(Writer& w, uint16_t id) {
  w.Put(id);
  const size_t at = w.Size();
  w.Put(uint32_t{0});
  return at;
}
void CloseChunk(Writer& w, size_t at) { w.At(at, static_cast<uint32_t>(w.Size() - at + 2)); }

Bytes Make3DS(int g) {
  Writer w;
  const size_t main = OpenChunk(w, 0x4D4D);
  const size_t editor = OpenChunk(w, 0x3D3D);
  size_t material = OpenChunk(w, 0xAFFF);
  size_t c = OpenChunk(w, 0xA000);
  w.Text("grid", 5);
  CloseChunk(w, c);
  c = OpenChunk(w, 0xA020);
  size_t colour = OpenChunk(w, 0x0011);
  w.Put(uint8_t{200});
  w.Put(uint8_t{100});
  w.Put(uint8_t{50});
  CloseChunk(w, colour);
  CloseChunk(w, c);
  CloseChunk(w, material);
  const size_t object = OpenChunk(w, 0x4000);
  w.Text("grid", 5);
  const size_t mesh = OpenChunk(w, 0x4100);
  const int n = g + 1;
  c = OpenChunk(w, 0x4110);
  w.Put(static_cast<uint16_t>(n * n));
  for (int y = 0; y < n; ++y)
    for (int x = 0; x < n; ++x) {
      w.Put(float(x));
      w.Put(float(y));
      w.Put(Height(x, y));
    }
  CloseChunk(w, c);
  c = OpenChunk(w, 0x4120);
  w.Put(static_cast<uint16_t>(2 * g * g));
  for (int y = 0; y < g; ++y)
    for (int x = 0; x < g; ++x) {
      const auto a = static_cast<uint16_t>(y * n + x), b = static_cast<uint16_t>(a + 1),
                 cc = static_cast<uint16_t>(a + n), d = static_cast<uint16_t>(cc + 1);
      for (uint16_t v : {a, cc, d, uint16_t{0}, a, d, b, uint16_t{0}}) w.Put(v);
    }
  const size_t group = OpenChunk(w, 0x4130);
  w.Text("grid", 5);
  w.Put(static_cast<uint16_t>(2 * g * g));
  for (int f = 0; f < 2 * g * g; ++f) w.Put(static_cast<uint16_t>(f));
  CloseChunk(w, group);
  CloseChunk(w, c);
  c = OpenChunk(w, 0x4140);
  w.Put(static_cast<uint16_t>(n * n));
  for (int y = 0; y < n; ++y)
    for (int x = 0; x < n; ++x) {
      w.Put(float(x) / g);
      w.Put(float(y) / g);
    }
  CloseChunk(w, c);
  c = OpenChunk(w, 0x4160);
  for (float v : {1.f, 0.f, 0.f, 0.f, 1.f, 0.f, 0.f, 0.f, 1.f, 0.f, 0.f, 0.f}) w.Put(v);
  CloseChunk(w, c);
  CloseChunk(w, mesh);
  CloseChunk(w, object);
  CloseChunk(w, editor);
  const size_t keyframer = OpenChunk(w, 0xB000);
  const size_t node = OpenChunk(w, 0xB002);
  c = OpenChunk(w, 0xB010);
  w.Text("grid", 5);
  for (uint16_t v : {uint16_t{0}, uint16_t{0}, uint16_t{0xFFFF}}) w.Put(v);
  CloseChunk(w, c);
  c = OpenChunk(w, 0xB020);
  for (int k = 0; k < 5; ++k) w.Put(uint16_t{0});
  w.Put(static_cast<uint16_t>(g));
  w.Put(uint16_t{0});
  for (int k = 0; k < g; ++k) {
    w.Put(static_cast<uint16_t>(k));
    w.Put(uint16_t{0});
    w.Put(uint16_t{0});
    for (float v : {float(k), 0.f, 0.f}) w.Put(v);
  }
  CloseChunk(w, c);
  CloseChunk(w, node);
  CloseChunk(w, keyframer);
  CloseChunk(w, main);
  return w.b;
}

// ---- MD3: a lower part of one grid surface over `frames` frames, one tag ----

Bytes MakeMD3(int g, int frames) {
  const int n = g + 1, vertices = n * n, triangles = 2 * g * g;
  Writer w;
  w.Put(uint32_t{0x33504449});
  w.Put(int32_t{15});
  w.Text("lower", 64);
  // The header's offsets, which our reader does not need (the blocks follow
  // each other) but other readers follow.
  const int tagsAt = 108 + 56 * frames, surfacesAt = tagsAt + 112 * frames;
  const int surfaceEnd = 108 + 12 * 2 * g * g + 68 + 8 * (g + 1) * (g + 1) + 8 * (g + 1) * (g + 1) * frames;
  for (int v : {0, frames, 1, 1, 0, 108, tagsAt, surfacesAt, surfacesAt + surfaceEnd}) w.Put(int32_t{v});
  for (int f = 0; f < frames; ++f) {
    for (int k = 0; k < 10; ++k) w.Put(0.f);
    w.Text("frame", 16);
  }
  for (int f = 0; f < frames; ++f) {
    w.Text("tag_torso", 64);
    for (float v : {0.f, 0.f, float(f), 1.f, 0.f, 0.f, 0.f, 1.f, 0.f, 0.f, 0.f, 1.f}) w.Put(v);
  }
  const size_t surface = w.Size();
  const int triAt = 108, shaderAt = triAt + 12 * triangles, uvAt = shaderAt + 68, vertexAt = uvAt + 8 * vertices;
  const int end = vertexAt + 8 * vertices * frames;
  w.Put(uint32_t{0x33504449});
  w.Text("l_grid", 64);
  for (int v : {0, frames, 1, vertices, triangles, triAt, shaderAt, uvAt, vertexAt, end}) w.Put(int32_t{v});
  for (int y = 0; y < g; ++y)
    for (int x = 0; x < g; ++x) {
      const int a = y * n + x, b = a + 1, c = a + n, d = c + 1;
      for (int v : {a, c, d, a, d, b}) w.Put(int32_t{v});
    }
  w.Text("models/grid/grid.tga", 64);
  w.Put(int32_t{0});
  for (int y = 0; y < n; ++y)
    for (int x = 0; x < n; ++x) {
      w.Put(float(x) / g);
      w.Put(float(y) / g);
    }
  for (int f = 0; f < frames; ++f)
    for (int y = 0; y < n; ++y)
      for (int x = 0; x < n; ++x) {
        w.Put(static_cast<int16_t>(x * 16));
        w.Put(static_cast<int16_t>(y * 16));
        w.Put(static_cast<int16_t>(64 * Height(x + f, y)));
        w.Put(uint16_t{0});
      }
  (void)surface;
  return w.b;
}

// ---- MDL: `items` strips of `length` vertices, a chain of bones, one sequence ----

Bytes MakeMDL(int items, int length, int bones, int frames) {
  Writer w;
  w.b.resize(244, 0);
  std::memcpy(w.b.data(), "IDST", 4);
  w.At(4, int32_t{10});
  w.Align();
  const auto boneAt = static_cast<int32_t>(w.Size());
  for (int b = 0; b < bones; ++b) {
    w.Text("bone", 32);
    w.Put(int32_t{b - 1});
    w.Put(int32_t{0});
    for (int k = 0; k < 6; ++k) w.Put(int32_t{-1});
    for (float v : {0.f, 1.f, 0.f, 0.f, 0.f, 0.f}) w.Put(v);
    for (float v : {0.01f, 0.01f, 0.01f, 0.01f, 0.01f, 0.01f}) w.Put(v);
  }
  // Every bone turns about z: one run of `frames` values.
  const auto animAt = static_cast<int32_t>(w.Size());
  const int records = 12 * bones;
  for (int b = 0; b < bones; ++b) {
    for (int k = 0; k < 5; ++k) w.Put(uint16_t{0});
    w.Put(static_cast<uint16_t>(records - 12 * b + b * (2 + 2 * frames)));
  }
  for (int b = 0; b < bones; ++b) {
    w.Put(static_cast<uint8_t>(frames));
    w.Put(static_cast<uint8_t>(frames));
    for (int f = 0; f < frames; ++f) w.Put(static_cast<int16_t>(f * 3));
  }
  w.Align();
  const auto seqAt = static_cast<int32_t>(w.Size());
  const size_t seq = w.Size();
  w.b.resize(seq + 176, 0);
  w.At(seq + 32, 30.0f);        // frames per second
  w.At(seq + 56, int32_t{frames});
  w.At(seq + 120, int32_t{1});  // one blend
  w.At(seq + 124, animAt);
  const auto groupAt = static_cast<int32_t>(w.Size());
  w.b.resize(w.Size() + 104, 0);
  const auto texelsAt = static_cast<int32_t>(w.Size());
  for (int k = 0; k < 64 * 64; ++k) w.Put(static_cast<uint8_t>(k % 256));
  for (int k = 0; k < 256; ++k)
    for (int c = 0; c < 3; ++c) w.Put(static_cast<uint8_t>(k * (c + 1)));
  w.Align();
  const auto textureAt = static_cast<int32_t>(w.Size());
  w.Text("grid", 64);
  for (int v : {0, 64, 64, texelsAt}) w.Put(int32_t{v});
  const auto skinAt = static_cast<int32_t>(w.Size());
  w.Put(uint16_t{0});
  w.Align();
  const auto commandsAt = static_cast<int32_t>(w.Size());
  const int vertices = items * length;
  for (int i = 0; i < items; ++i) {
    w.Put(static_cast<int16_t>(length));
    for (int v = 0; v < length; ++v) {
      w.Put(static_cast<int16_t>((i * length + v) % 32767));
      w.Put(int16_t{0});
      w.Put(static_cast<int16_t>(v % 64));
      w.Put(static_cast<int16_t>(v % 2 * 63));
    }
  }
  w.Put(int16_t{0});
  w.Align();
  const int stored = std::min(vertices, 32767);
  const auto meshAt = static_cast<int32_t>(w.Size());
  for (int v : {vertices, commandsAt, 0, stored, 0}) w.Put(int32_t{v});
  const auto vertexBonesAt = static_cast<int32_t>(w.Size());
  for (int v = 0; v < stored; ++v) w.Put(static_cast<uint8_t>(v % bones));
  w.Align();
  const auto verticesAt = static_cast<int32_t>(w.Size());
  for (int v = 0; v < stored; ++v) {
    w.Put(float(v % length) * 0.1f);
    w.Put(float(v % 2));
    w.Put(float(v / length) * 0.1f);
  }
  // A normal per vertex, as the compiler writes them (the commands name normal 0).
  const auto normalBonesAt = static_cast<int32_t>(w.Size());
  for (int v = 0; v < stored; ++v) w.Put(static_cast<uint8_t>(v % bones));
  w.Align();
  const auto normalsAt = static_cast<int32_t>(w.Size());
  for (int v = 0; v < stored; ++v)
    for (float c : {0.f, 0.f, 1.f}) w.Put(c);
  const auto modelAt = static_cast<int32_t>(w.Size());
  w.Text("body", 64);
  for (int v : {0, 0, 1, meshAt, stored, vertexBonesAt, verticesAt, stored, normalBonesAt, normalsAt, 0, 0})
    w.Put(int32_t{v});
  const auto bodyAt = static_cast<int32_t>(w.Size());
  w.Text("body", 64);
  for (int v : {1, 1, modelAt}) w.Put(int32_t{v});
  for (auto [at, v] : std::initializer_list<std::pair<size_t, int32_t>>{
           {140, bones}, {144, boneAt}, {164, 1}, {168, seqAt}, {172, 1}, {176, groupAt}, {180, 1},
           {184, textureAt}, {188, texelsAt}, {192, 1}, {196, 1}, {200, skinAt}, {204, 1}, {208, bodyAt}})
    w.At(at, v);
  return w.b;
}

// The small (0) and the large (1) model of a format; for MD2 and MD3 also
// the large model with a single frame (2), which sets the reading of the
// file apart from the mesh each further frame costs.
const Bytes& Model(int format, int64_t size) {
  static Bytes cache[kFormats][3];
  Bytes& b = cache[format][size];
  if (!b.empty()) return b;
  const bool large = size != 0;
  std::string text;
  switch (format) {
    case k3DS: b = Make3DS(large ? 100 : 10); break;
    case kX:  // the X text the 3DS model becomes: frames, materials, normals, coordinates, keys
      if (cv::Write3DSText(Model(k3DS, size).data(), Model(k3DS, size).size(), text)) b.assign(text.begin(), text.end());
      break;
    case kMD2: b = MakeMD2(large ? 31 : 10, size == 2 ? 1 : large ? 200 : 8); break;  // the format holds 2,048 vertices
    case kMD3: b = MakeMD3(large ? 100 : 10, size == 2 ? 1 : large ? 20 : 8); break;
    default: b = MakeMDL(large ? 800 : 20, large ? 40 : 10, large ? 40 : 4, large ? 30 : 10); break;
  }
  return b;
}

// One conversion: the block stays the converter's until Release.
bool Convert(int format, const Bytes& file, const uint8_t** block, int32_t* size) {
  switch (format) {
    case k3DS: return cv::Convert3DSMemory(file.data(), file.size(), block, size);
    case kMD2: return cv::ConvertMD2Memory(file.data(), file.size(), block, size);
    case kMD3: {
      cv::MD3Parts parts;
      parts.data[0] = file.data();
      parts.size[0] = file.size();
      return cv::ConvertMD3Memory(parts, "models/grid/", block, size);
    }
    case kX: return cv::ConvertXMemory(file.data(), file.size(), block, size);
    default: return cv::ConvertMDLMemory(file.data(), file.size(), block, size);
  }
}

void Release(int format, const uint8_t* block) {
  switch (format) {
    case k3DS: cv::Release3DSConversion(block); break;
    case kMD2: cv::ReleaseMD2Conversion(block); break;
    case kMD3: cv::ReleaseMD3Conversion(block); break;
    case kX: cv::ReleaseXConversion(block); break;
    default: cv::ReleaseMDLConversion(block); break;
  }
}

bool OursOnce(int format, const Bytes& file) {
  const uint8_t* block = nullptr;
  int32_t size = 0;
  bool ok = Convert(format, file, &block, &size);
  std::unique_ptr<engine::object3d::ObjectRecord> object;
  if (ok) ok = engine::object3d::DecodeObjectFile(block, static_cast<size_t>(size), object);
  Release(format, block);
  return ok;
}

// With VALTORIA_BENCH_FIRST=<extension>-<small|large> set (e.g. "md2-large"),
// the process's first conversion and decoding of that model is timed and
// printed before anything else runs: the cost a game pays on its first load,
// with the heap still cold, which the repeated runs below never see.
const bool kFirst = [] {
  const char* which = std::getenv("VALTORIA_BENCH_FIRST");
  if (!which) return false;
  for (int format = 0; format < kFormats; ++format)
    for (int large : {0, 1}) {
      if (std::string(kExtensions[format]) + (large ? "-large" : "-small") != which) continue;
      const Bytes& file = Model(format, large);
      const auto start = std::chrono::steady_clock::now();
      const bool ok = OursOnce(format, file);
      const std::chrono::duration<double, std::milli> spent = std::chrono::steady_clock::now() - start;
      std::printf("first %s %s %.2f ms\n", which, ok ? "converted" : "refused", spent.count());
    }
  return true;
}();

// With VALTORIA_BENCH_DIGEST set, each model is printed as the size and
// FNV-1a digest of the native file written from its loaded record (and of the
// converter's block, where packed key frames keep it smaller) before the runs,
// so that a change made for speed can be shown to leave every byte of the
// output as it was.
uint64_t Digest(const uint8_t* data, size_t size) {
  uint64_t h = 14695981039346656037ull;
  for (size_t i = 0; i < size; ++i) h = (h ^ data[i]) * 1099511628211ull;
  return h;
}

const bool kDigests = [] {
  if (!std::getenv("VALTORIA_BENCH_DIGEST")) return false;
  for (int format = 0; format < kFormats; ++format)
    for (int large : {0, 1}) {
      const Bytes& file = Model(format, large);
      const uint8_t* block = nullptr;
      int32_t size = 0;
      bool ok = Convert(format, file, &block, &size);
      const uint64_t blockDigest = ok ? Digest(block, static_cast<size_t>(size)) : 0;
      std::unique_ptr<engine::object3d::ObjectRecord> object;
      std::vector<uint8_t> written;
      ok = ok && engine::object3d::DecodeObjectFile(block, static_cast<size_t>(size), object) &&
           engine::object3d::EncodeObjectFile(*object, written);
      std::printf("digest %s %s %d %016llx block %d %016llx\n", kExtensions[format], large ? "large" : "small",
                  ok ? static_cast<int>(written.size()) : -1,
                  static_cast<unsigned long long>(Digest(written.data(), written.size())), size,
                  static_cast<unsigned long long>(blockDigest));
      Release(format, block);
    }
  // The tests' X and 3DS models from their files, through the same converters.
  for (const char* folder : {"tests/engine/object3d/models", "tests/engine/converters/models"}) {
    std::vector<std::filesystem::path> files;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(std::string(VALTORIA_SOURCE_DIR "/") + folder, error)) {
      const std::string extension = entry.path().extension().string();
      if (extension == ".x" || extension == ".3ds") files.push_back(entry.path());
    }
    std::sort(files.begin(), files.end());
    for (const std::filesystem::path& path : files) {
      const uint8_t* block = nullptr;
      int32_t size = 0;
      const bool ok = path.extension() == ".x" ? cv::ConvertXFile(path.c_str(), &block, &size)
                                               : cv::Convert3DSFile(path.c_str(), &block, &size);
      std::printf("digest %s block %d %016llx\n", path.filename().c_str(), ok ? size : -1,
                  static_cast<unsigned long long>(ok ? Digest(block, static_cast<size_t>(size)) : 0));
      if (path.extension() == ".x") {
        cv::ReleaseXConversion(block);
      } else {
        cv::Release3DSConversion(block);
      }
    }
  }
  return true;
}();

void Formats(benchmark::internal::Benchmark* b) {
  for (int format = 0; format < kFormats; ++format)
    for (int large : {0, 1}) b->Args({format, large});
  b->Args({kMD2, 2})->Args({kMD3, 2});
}

// Runs one load; the most heap it held at once above what was live before
// it (the loaded model, its working copies and the file's bytes where the
// loader reads them), in megabytes. Heap only: code and stacks are left out.
template <class Load>
bool PeakLoad(Load load, double* peakMB) {
  const size_t before = heapcount::Live();
  heapcount::ResetPeak();
  const bool ok = load();
  *peakMB = static_cast<double>(heapcount::Peak() - before) / (1024.0 * 1024.0);
  return ok;
}

// Sets "peak_MB": the peak of the row's last load (the first ones may make
// a library's lasting tables).
void ReportPeak(benchmark::State& state, double peakMB) { state.counters["peak_MB"] = peakMB; }

void BM_ForeignOurs(benchmark::State& state) {
  const auto format = static_cast<int>(state.range(0));
  const Bytes& file = Model(format, state.range(1));
  state.SetLabel(kExtensions[format]);
  double peak = 0;
  for (auto _ : state) {
    if (!PeakLoad([&] { return OursOnce(format, file); }, &peak)) {
      state.SkipWithError("refused");
      break;
    }
  }
  ReportPeak(state, peak);
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * file.size()));
}
BENCHMARK(BM_ForeignOurs)->Apply(Formats)->Unit(benchmark::kMillisecond);

// Where a load's time goes: the conversion alone (the file read and the
// object built and encoded into the native block, as the converter hands it
// to the loader), and the decoding of that block into the loaded record.
// For MD2 and MD3 the block holds a mesh per key frame, and both halves
// grow with the frames.
void BM_ForeignOursSteps(benchmark::State& state) {
  const auto format = static_cast<int>(state.range(0));
  const Bytes& file = Model(format, state.range(1));
  const bool decode = state.range(2) != 0;
  state.SetLabel(std::string(kExtensions[format]) + (decode ? " decode" : " convert"));
  std::vector<uint8_t> copy;
  if (decode) {
    const uint8_t* block = nullptr;
    int32_t size = 0;
    if (Convert(format, file, &block, &size)) copy.assign(block, block + size);
    Release(format, block);
    if (copy.empty()) {
      state.SkipWithError("refused");
      return;
    }
  }
  for (auto _ : state) {
    if (decode) {
      std::unique_ptr<engine::object3d::ObjectRecord> object;
      benchmark::DoNotOptimize(engine::object3d::DecodeObjectFile(copy.data(), copy.size(), object));
    } else {
      const uint8_t* block = nullptr;
      int32_t size = 0;
      benchmark::DoNotOptimize(Convert(format, file, &block, &size));
      Release(format, block);
    }
  }
}
BENCHMARK(BM_ForeignOursSteps)->ArgsProduct({{k3DS, kMD2, kMD3, kMDL, kX}, {1}, {0, 1}})->Unit(benchmark::kMillisecond);

// A copy of the loaded large model of each format, as a clone starts from
// (CopyObjectRecord), with "peak_MB": what a clone costs beside the model it
// copies (key frames, vertices, rest poses and bone records are shared).
void BM_ForeignOursCopy(benchmark::State& state) {
  const auto format = static_cast<int>(state.range(0));
  state.SetLabel(kExtensions[format]);
  const uint8_t* block = nullptr;
  int32_t size = 0;
  std::unique_ptr<engine::object3d::ObjectRecord> object;
  const bool ok = Convert(format, Model(format, 1), &block, &size) &&
                  engine::object3d::DecodeObjectFile(block, static_cast<size_t>(size), object);
  Release(format, block);
  if (!ok) {
    state.SkipWithError("refused");
    return;
  }
  double peak = 0;
  for (auto _ : state) {
    if (!PeakLoad([&] { return engine::object3d::CopyObjectRecord(*object) != nullptr; }, &peak)) {
      state.SkipWithError("refused");
      break;
    }
  }
  ReportPeak(state, peak);
}
BENCHMARK(BM_ForeignOursCopy)->DenseRange(0, kFormats - 1)->Unit(benchmark::kMillisecond);

// The game's folders in a fresh temporary overlay for the file loads below;
// removed again when the benchmark ends.
class TemporaryOverlay {
 public:
  TemporaryOverlay() {
    char pattern[] = "/tmp/valtoria-bench-XXXXXX";
    if (mkdtemp(pattern)) folder_ = pattern;
    setenv("XDG_DATA_HOME", folder_.c_str(), 1);
    platform::fs::ResetFolders();
  }
  ~TemporaryOverlay() {
    std::error_code ignored;
    std::filesystem::remove_all(folder_, ignored);
  }

 private:
  std::string folder_;
};

// The large MDL model loaded from its file as the loader does: read,
// converted with its textures made as bitmaps in memory for the image
// library, decoded, the textures dropped again. Real time counts the disk.
void BM_ForeignOursMDLFile(benchmark::State& state) {
  TemporaryOverlay overlay;
  if (!platform::fs::ReplaceWriteBytes("models\\bench.mdl", Model(kMDL, 1))) {
    state.SkipWithError("cannot write the model");
    return;
  }
  for (auto _ : state) {
    const uint8_t* block = nullptr;
    int32_t size = 0;
    bool ok = cv::ConvertMDLFile("models\\bench.mdl", &block, &size);
    std::unique_ptr<engine::object3d::ObjectRecord> object;
    if (ok) ok = engine::object3d::DecodeObjectFile(block, static_cast<size_t>(size), object);
    cv::ReleaseMDLConversion(block);
    engine::object3d::RemoveConvertedTextures();
    if (!ok) {
      state.SkipWithError("refused");
      break;
    }
  }
}
BENCHMARK(BM_ForeignOursMDLFile)->Unit(benchmark::kMillisecond)->UseRealTime();

// The large model of each format written to a file of a fresh overlay as
// its tools lay it out (the MD3 model is its lower part in a folder); the
// path to load it by. Real time counts the disk.
std::string LargeModelFile(int format) {
  return format == kMD3 ? "models\\bench\\lower.md3" : std::string("models\\bench.") + kExtensions[format];
}

std::string WriteLargeModel(benchmark::State& state, int format) {
  const std::string file = LargeModelFile(format);
  if (!platform::fs::ReplaceWriteBytes(file, Model(format, 1))) {
    state.SkipWithError("cannot write the model");
    return std::string();
  }
  state.SetLabel(kExtensions[format]);
  return file;
}

// Where WriteLargeModel put the file on the disk, for the peers' readers.
std::string OverlayPath(int format) {
  return platform::fs::ResolveForRead(LargeModelFile(format)).value_or(std::string());
}

// The row's loads of one model file through the object library's loader
// (read, converted, decoded from the converter's block where it lies), as
// LoadObject does before its textures, with "peak_MB".
void LoadObjectFileRuns(benchmark::State& state, const char* path) {
  double peak = 0;
  for (auto _ : state) {
    const bool ok = PeakLoad(
        [&] {
          std::unique_ptr<engine::object3d::ObjectRecord> object;
          const bool loaded = engine::object3d::LoadObjectFile(path, object);
          engine::object3d::RemoveConvertedTextures();
          return loaded;
        },
        &peak);
    if (!ok) {
      state.SkipWithError("refused");
      break;
    }
  }
  ReportPeak(state, peak);
}

// The large model of each format loaded from its file through the object
// library's loader (read, converted, decoded from the converter's block where
// it lies), as LoadObject does before its textures; "peak_MB" is the heap one
// load holds at its worst. The peers' rows below load the same file.
void BM_ForeignOursLoadObjectFile(benchmark::State& state) {
  const auto format = static_cast<int>(state.range(0));
  TemporaryOverlay overlay;
  cv::InstallConverters();
  if (WriteLargeModel(state, format).empty()) return;
  const std::string load = std::string("models\\bench.") + kExtensions[format];
  LoadObjectFileRuns(state, load.c_str());
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * Model(format, 1).size()));
}
BENCHMARK(BM_ForeignOursLoadObjectFile)->DenseRange(0, kFormats - 1)->Unit(benchmark::kMillisecond)->UseRealTime();

// The tests' own reference models, as their tools write them and at their
// sizes, each loaded from its file: ours through the object library's loader,
// the peers' through their file readers (an MD3 player is its three part
// files for them, one load each). "peak_MB" as above.
struct ReferenceModel {
  const char* label;
  const char* folder;     // below the repository, or a folder of the host from '/'
  const char* files[3];   // copied into the overlay's models folder
  const char* load;       // the game path our loader takes
  bool irrlicht;          // a format Irrlicht reads
};
const ReferenceModel kReferenceModels[] = {
    {"big-binary.x", "tests/engine/object3d/models", {"big-binary.x"}, "models\\big-binary.x", true},
    {"big-text.x", "tests/engine/object3d/models", {"big-text.x"}, "models\\big-text.x", true},
    {"big-compressed.x", "tests/engine/object3d/models", {"big-compressed.x"}, "models\\big-compressed.x", false},
    {"tank.md2", "tests/engine/converters/models", {"tank.md2"}, "models\\tank.md2", true},
    {"player.md3", "tests/engine/converters/models/player", {"lower.md3", "upper.md3", "head.md3"},
     "models\\player.md3", true},
    {"standing.mdl", "tests/engine/converters/models", {"standing.mdl"}, "models\\standing.mdl", false},
    {"crate.3ds", "tests/engine/converters/models", {"crate.3ds"}, "models\\crate.3ds", true},
    // Real files other tools wrote (tools/packages.sh installs them): a studio model with a 512 x 512 skin.
    {"alpha_test.mdl", "/usr/share/assimp/models/MDL/MDL (HL1)", {"alpha_test.mdl"}, "models\\alpha_test.mdl", false},
};
constexpr int kReferenceCount = static_cast<int>(sizeof kReferenceModels / sizeof kReferenceModels[0]);

// Copies the model's files into the overlay; the paths on the disk the peers
// read (empty when a file is missing).
std::vector<std::string> PlaceReferenceModel(benchmark::State& state, const ReferenceModel& m) {
  std::vector<std::string> paths;
  const bool player = std::strcmp(m.label, "player.md3") == 0;
  for (const char* name : m.files) {
    if (!name) continue;
    const std::string from = m.folder[0] == '/' ? std::string(m.folder) : std::string(VALTORIA_SOURCE_DIR "/") + m.folder;
    std::FILE* in = std::fopen((from + "/" + name).c_str(), "rb");
    Bytes bytes;
    if (in) {
      uint8_t chunk[65536];
      for (size_t n; (n = std::fread(chunk, 1, sizeof chunk, in)) > 0;) bytes.insert(bytes.end(), chunk, chunk + n);
      std::fclose(in);
    }
    const std::string game = std::string(player ? "models\\player\\" : "models\\") + name;
    if (bytes.empty() || !platform::fs::ReplaceWriteBytes(game, bytes)) {
      state.SkipWithError("cannot place the model");
      return {};
    }
    paths.push_back(platform::fs::ResolveForRead(game).value_or(std::string()));
  }
  state.SetLabel(m.label);
  return paths;
}

void BM_ForeignReferenceOurs(benchmark::State& state) {
  const ReferenceModel& m = kReferenceModels[state.range(0)];
  TemporaryOverlay overlay;
  cv::InstallConverters();
  if (PlaceReferenceModel(state, m).empty()) return;
  LoadObjectFileRuns(state, m.load);
}
BENCHMARK(BM_ForeignReferenceOurs)->DenseRange(0, kReferenceCount - 1)->Unit(benchmark::kMillisecond)->UseRealTime();

// A temporary texture bitmap of 64 x 64 written as a new file without a flush
// (1), beside the crash-safe replace-write with its flush that files the
// player keeps take (0). Real time counts the disk.
void BM_TemporaryTextureWrite(benchmark::State& state) {
  TemporaryOverlay overlay;
  platform::image::Picture picture;
  picture.width = picture.height = 64;
  picture.pixels.assign(64 * 64, 0xFF336699u);
  const std::vector<uint8_t> bmp = platform::image::Encode(platform::image::SaveFormat::Bmp, picture);
  platform::fs::MakeDirectory("textures");
  const bool fresh = state.range(0) != 0;
  state.SetLabel(fresh ? "new file" : "replace-write");
  for (auto _ : state) {
    const bool ok = fresh ? platform::fs::WriteNewFile("textures\\t.bmp", bmp.data(), bmp.size())
                          : platform::fs::ReplaceWriteBytes("textures\\t.bmp", bmp);
    platform::fs::DeleteFile("textures\\t.bmp");
    if (!ok) {
      state.SkipWithError("cannot write");
      break;
    }
  }
}
BENCHMARK(BM_TemporaryTextureWrite)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

// The 3DS route beside a direct load of the X text it writes.
void BM_3DSRouteAgainstDirectX(benchmark::State& state) {
  const Bytes& file = Model(k3DS, state.range(0));
  std::string text;
  if (!cv::Write3DSText(file.data(), file.size(), text)) {
    state.SkipWithError("refused");
    return;
  }
  const bool direct = state.range(1) != 0;
  state.SetLabel(direct ? "direct X" : "3DS route");
  for (auto _ : state) {
    if (direct) {
      const uint8_t* block = nullptr;
      int32_t size = 0;
      cv::ConvertXMemory(reinterpret_cast<const uint8_t*>(text.data()), text.size(), &block, &size);
      std::unique_ptr<engine::object3d::ObjectRecord> object;
      engine::object3d::DecodeObjectFile(block, static_cast<size_t>(size), object);
      cv::ReleaseXConversion(block);
    } else {
      OursOnce(k3DS, file);
    }
  }
}
BENCHMARK(BM_3DSRouteAgainstDirectX)->Args({0, 0})->Args({0, 1})->Args({1, 0})->Args({1, 1})->Unit(
    benchmark::kMillisecond);

#ifdef VALTORIA_BENCH_ASSIMP
void BM_ForeignAssimp(benchmark::State& state) {
  const auto format = static_cast<int>(state.range(0));
  const Bytes& file = Model(format, state.range(1));
  state.SetLabel(kExtensions[format]);
  for (auto _ : state) {
    const aiScene* scene = aiImportFileFromMemory(reinterpret_cast<const char*>(file.data()),
                                                  static_cast<unsigned>(file.size()), aiProcess_Triangulate,
                                                  kExtensions[format]);
    if (!scene) {
      state.SkipWithError((std::string("assimp refused the file: ") + aiGetErrorString()).c_str());
      break;
    }
    aiReleaseImport(scene);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * file.size()));
}
BENCHMARK(BM_ForeignAssimp)->Apply(Formats)->Unit(benchmark::kMillisecond);

// The file BM_ForeignOursLoadObjectFile loads, read by assimp from the disk.
void BM_ForeignAssimpFile(benchmark::State& state) {
  const auto format = static_cast<int>(state.range(0));
  TemporaryOverlay overlay;
  if (WriteLargeModel(state, format).empty()) return;
  const std::string path = OverlayPath(format);
  double peak = 0;
  for (auto _ : state) {
    const bool ok = PeakLoad(
        [&] {
          const aiScene* scene = aiImportFile(path.c_str(), aiProcess_Triangulate);
          aiReleaseImport(scene);
          return scene != nullptr;
        },
        &peak);
    if (!ok) {
      state.SkipWithError((std::string("assimp refused the file: ") + aiGetErrorString()).c_str());
      break;
    }
  }
  ReportPeak(state, peak);
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * Model(format, 1).size()));
}
BENCHMARK(BM_ForeignAssimpFile)->DenseRange(0, kFormats - 1)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_ForeignReferenceAssimp(benchmark::State& state) {
  TemporaryOverlay overlay;
  const std::vector<std::string> paths = PlaceReferenceModel(state, kReferenceModels[state.range(0)]);
  if (paths.empty()) return;
  double peak = 0;
  for (auto _ : state) {
    const bool ok = PeakLoad(
        [&] {
          for (const std::string& path : paths) {
            const aiScene* scene = aiImportFile(path.c_str(), aiProcess_Triangulate);
            aiReleaseImport(scene);
            if (!scene) return false;
          }
          return true;
        },
        &peak);
    if (!ok) {
      state.SkipWithError((std::string("assimp refused the file: ") + aiGetErrorString()).c_str());
      break;
    }
  }
  ReportPeak(state, peak);
}
BENCHMARK(BM_ForeignReferenceAssimp)->DenseRange(0, kReferenceCount - 1)->Unit(benchmark::kMillisecond)->UseRealTime();
#endif

#ifdef VALTORIA_BENCH_IRRLICHT
void BM_ForeignIrrlicht(benchmark::State& state) {
  const auto format = static_cast<int>(state.range(0));
  const Bytes& file = Model(format, state.range(1));
  state.SetLabel(kExtensions[format]);
  void* device = IrrlichtForeignOpen();
  if (!device) {
    state.SkipWithError("no Irrlicht device");
    return;
  }
  const std::string name = std::string("bench.") + kExtensions[format];
  for (auto _ : state) {
    if (!IrrlichtForeignLoad(device, file.data(), file.size(), name.c_str())) {
      state.SkipWithError("Irrlicht refused the file");
      break;
    }
  }
  IrrlichtForeignClose(device);
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * file.size()));
}
BENCHMARK(BM_ForeignIrrlicht)->Args({k3DS, 0})->Args({k3DS, 1})->Args({kMD2, 0})->Args({kMD2, 1})->Args({kMD2, 2})->Args(
    {kMD3, 0})->Args({kMD3, 1})->Args({kMD3, 2})->Args({kX, 0})->Args({kX, 1})->Unit(benchmark::kMillisecond);

// The file BM_ForeignOursLoadObjectFile loads, read by Irrlicht from the disk
// (3DS, MD2, MD3 and X).
void BM_ForeignIrrlichtFile(benchmark::State& state) {
  const auto format = static_cast<int>(state.range(0));
  TemporaryOverlay overlay;
  if (WriteLargeModel(state, format).empty()) return;
  const std::string path = OverlayPath(format);
  void* device = IrrlichtForeignOpen();
  if (!device) {
    state.SkipWithError("no Irrlicht device");
    return;
  }
  double peak = 0;
  for (auto _ : state) {
    if (!PeakLoad([&] { return IrrlichtForeignLoadFile(device, path.c_str()); }, &peak)) {
      state.SkipWithError("Irrlicht refused the file");
      break;
    }
  }
  IrrlichtForeignClose(device);
  ReportPeak(state, peak);
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * Model(format, 1).size()));
}
BENCHMARK(BM_ForeignIrrlichtFile)
    ->Arg(k3DS)
    ->Arg(kMD2)
    ->Arg(kMD3)
    ->Arg(kX)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

void BM_ForeignReferenceIrrlicht(benchmark::State& state) {
  const ReferenceModel& m = kReferenceModels[state.range(0)];
  if (!m.irrlicht) {
    state.SkipWithError("not a format Irrlicht reads");
    return;
  }
  TemporaryOverlay overlay;
  const std::vector<std::string> paths = PlaceReferenceModel(state, m);
  void* device = paths.empty() ? nullptr : IrrlichtForeignOpen();
  if (!device) {
    if (!paths.empty()) state.SkipWithError("no Irrlicht device");
    return;
  }
  double peak = 0;
  for (auto _ : state) {
    const bool ok = PeakLoad(
        [&] {
          for (const std::string& path : paths) {
            if (!IrrlichtForeignLoadFile(device, path.c_str())) return false;
          }
          return true;
        },
        &peak);
    if (!ok) {
      state.SkipWithError("Irrlicht refused the file");
      break;
    }
  }
  IrrlichtForeignClose(device);
  ReportPeak(state, peak);
}
BENCHMARK(BM_ForeignReferenceIrrlicht)->DenseRange(0, kReferenceCount - 1)->Unit(benchmark::kMillisecond)->UseRealTime();
#endif

// A studio model's skin of 320 x 200 texels resampled to 256 x 256, the
// largest step of a small MDL's load: as pixels (0, the in-memory
// conversion's) and as the bitmap file the loader hands on (1).
void BM_ForeignOursMDLSkin(benchmark::State& state) {
  std::vector<uint8_t> index(320 * 200), palette(768);
  uint32_t seed = 1;
  for (uint8_t& b : index) b = static_cast<uint8_t>((seed = seed * 214013u + 2531011u) >> 16);
  for (uint8_t& b : palette) b = static_cast<uint8_t>((seed = seed * 214013u + 2531011u) >> 16);
  const bool bitmap = state.range(0) != 0;
  state.SetLabel(bitmap ? "bitmap" : "pixels");
  for (auto _ : state) {
    if (bitmap) {
      benchmark::DoNotOptimize(cv::detail::PalettedBitmap(index.data(), 320, 200, palette.data()));
    } else {
      benchmark::DoNotOptimize(cv::detail::PalettedPicture(index.data(), 320, 200, palette.data(), "skin.bmp"));
    }
  }
}
BENCHMARK(BM_ForeignOursMDLSkin)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

// The normals a converter generates for an indexed mesh, on the large MD3
// model's first frame (a grid of 101 x 101 vertices, 20,000 faces): the
// largest single step of that model's load.
void BM_ForeignOursMeshNormals(benchmark::State& state) {
  const int g = 100, n = g + 1;
  engine::object3d::MeshRecord mesh;
  if (!engine::object3d::SetupMeshData(&mesh, 0x152, n * n, 6 * g * g)) {
    state.SkipWithError("no mesh");
    return;
  }
  mesh.primitiveType = engine::object3d::kTriangleList;
  mesh.drawVertexCount = n * n;
  mesh.drawPrimitiveCount = 2 * g * g;
  for (int y = 0; y < n; ++y)
    for (int x = 0; x < n; ++x) {
      auto* out = reinterpret_cast<float*>(mesh.vertices.data() + static_cast<size_t>(y * n + x) * mesh.vertexSize);
      out[0] = static_cast<float>(x) * 0.25f;
      out[1] = Height(x, y);
      out[2] = static_cast<float>(y) * 0.25f;
    }
  size_t i = 0;
  for (int y = 0; y < g; ++y)
    for (int x = 0; x < g; ++x) {
      const int a = y * n + x, b = a + 1, c = a + n, d = c + 1;
      for (int v : {a, c, d, a, d, b}) mesh.indices[i++] = static_cast<uint16_t>(v);
    }
  for (auto _ : state) engine::object3d::GenerateNormalsInPlace(&mesh);
}
BENCHMARK(BM_ForeignOursMeshNormals)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
