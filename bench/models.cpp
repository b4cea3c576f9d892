// Model loads from memory: X files (text, binary, compressed) of about 1k,
// 10k and 60k triangles through our reader and converter, the native object
// file's decoder, and the peers that are installed (assimp, Irrlicht's X
// loader on its null driver) on the same files. Bytes per second are counted
// on the file as stored. Also every model the sample ships, read, converted
// and decoded as the game loads its masters (goal: under 300 ms for all).
#include <benchmark/benchmark.h>
#include <malloc.h>
#include <zlib.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "engine/converters/converters.h"
#include "engine/object3d/object_file.h"

#ifdef VALTORIA_BENCH_ASSIMP
#include <assimp/cimport.h>
#include <assimp/postprocess.h>
#include <assimp/scene.h>
#endif
#ifdef VALTORIA_BENCH_IRRLICHT
// In bench/models_irrlicht.cpp (Irrlicht's headers build only as C++17).
void* IrrlichtOpen();
bool IrrlichtLoad(void* device, const uint8_t* data, size_t size);
void IrrlichtClose(void* device);
#endif

namespace {

// A running game keeps its heap: without this every load would map and unmap
// fresh pages, which on a virtual machine costs more than the parse itself.
// Applies to every candidate alike.
const bool kWarmHeap = [] {
  // The lambda runs during static initialization, before main, so both thresholds are set before
  // any file is built or benchmark timed. 512 << 20 is 536,870,912, which still fits the int that
  // mallopt takes.
  mallopt(M_TRIM_THRESHOLD, 512 << 20);
  mallopt(M_MMAP_THRESHOLD, 512 << 20);
  return true;
}();

// The values are used directly as the second index of XFile's cache and as the second benchmark
// argument, so they must stay 0 to 2 unless the cache grows too.
enum Form { kText = 0, kBinary = 1, kCompressed = 2 };

// A grid of (n + 1) x (n + 1) vertices, 2 n^2 triangles, with normals and coordinates.
struct Grid {
  // Flat arrays with three floats per position and normal and two per coordinate pair. Entry i of
  // each belongs to vertex i, so the three must be filled in step.
  std::vector<float> positions, normals, uvs;
  std::vector<uint32_t> faces;  // three corners each
};

// Vertices are laid out row by row, so vertex (x, y) has index y * (n + 1) + x. n must be at least
// 1, since the coordinates divide by it. For n = 22 this gives 23 * 23 = 529 vertices and 2 * 22 *
// 22 = 968 triangles.
Grid MakeGrid(int n) {
  Grid g;
  for (int y = 0; y <= n; ++y)
    for (int x = 0; x <= n; ++x) {
      // The height waves with x and y, so the numbers written to the files vary instead of
      // repeating one flat plane.
      g.positions.insert(g.positions.end(), {float(x), std::sin(x * 0.3f) * std::cos(y * 0.2f), float(y)});
      // TextBody writes this same normal as fixed text and does not read the array, so a change
      // here must be made there too or the text and binary files will differ.
      g.normals.insert(g.normals.end(), {0, 1, 0});
      g.uvs.insert(g.uvs.end(), {float(x) / n, float(y) / n});
    }
  for (int y = 0; y < n; ++y)
    for (int x = 0; x < n; ++x) {
      // a and b are neighbours in one row, c and d the vertices below them in the next. With n =
      // 22 and x = y = 1 they are 24, 25, 47 and 48, giving the triangles 24, 47, 48 and 24, 48,
      // 25, which share the diagonal from a to d.
      const uint32_t a = y * (n + 1) + x, b = a + 1, c = a + n + 1, d = c + 1;
      g.faces.insert(g.faces.end(), {a, c, d, a, d, b});
    }
  return g;
}

// Writes the body without the 16-byte file header, which XFile puts in front. Each list starts
// with its count, and its entries are separated by a comma and closed by a semicolon.
std::string TextBody(const Grid& g) {
  std::string s = "Frame Grid {\nMesh grid {\n";
  char buffer[64];
  const size_t vertices = g.positions.size() / 3, faces = g.faces.size() / 3;
  s += std::to_string(vertices) + ";\n";
  for (size_t i = 0; i < vertices; ++i) {
    // The semicolon after the last number comes from the format and the list separator from %s, so
    // a middle vertex ends in ";," and the last one in ";;". At the largest grid a line is about
    // 34 characters, well within the 64-byte buffer.
    std::snprintf(buffer, sizeof buffer, "%.6f;%.6f;%.6f;%s\n", g.positions[i * 3], g.positions[i * 3 + 1],
                  g.positions[i * 3 + 2], i + 1 < vertices ? "," : ";");
    s += buffer;
  }
  s += std::to_string(faces) + ";\n";
  for (size_t f = 0; f < faces; ++f) {
    std::snprintf(buffer, sizeof buffer, "3;%u,%u,%u;%s\n", g.faces[f * 3], g.faces[f * 3 + 1], g.faces[f * 3 + 2],
                  f + 1 < faces ? "," : ";");
    s += buffer;
  }
  s += "MeshNormals {\n" + std::to_string(vertices) + ";\n";
  for (size_t i = 0; i < vertices; ++i) s += i + 1 < vertices ? "0.0;1.0;0.0;,\n" : "0.0;1.0;0.0;;\n";
  s += std::to_string(faces) + ";\n";
  // The normals have their own face list. It repeats the mesh's corners because normal i belongs
  // to vertex i.
  for (size_t f = 0; f < faces; ++f) {
    std::snprintf(buffer, sizeof buffer, "3;%u,%u,%u;%s\n", g.faces[f * 3], g.faces[f * 3 + 1], g.faces[f * 3 + 2],
                  f + 1 < faces ? "," : ";");
    s += buffer;
  }
  s += "}\nMeshTextureCoords {\n" + std::to_string(vertices) + ";\n";
  for (size_t i = 0; i < vertices; ++i) {
    std::snprintf(buffer, sizeof buffer, "%.6f;%.6f;%s\n", g.uvs[i * 2], g.uvs[i * 2 + 1], i + 1 < vertices ? "," : ";");
    s += buffer;
  }
  // Closes the coordinates, the mesh and the frame, in that order. The normals were closed before
  // the coordinates began.
  s += "}\n}\n}\n";
  return s;
}

// Values are copied in the machine's own byte order. The binary X format is little-endian, so
// these helpers need a little-endian host.
void Token(std::string& s, uint16_t t) { s.append(reinterpret_cast<const char*>(&t), 2); }
void U32(std::string& s, uint32_t v) { s.append(reinterpret_cast<const char*>(&v), 4); }
// A name is its token, a 32-bit length and the characters without a terminating zero.
void Name(std::string& s, const char* n) {
  Token(s, 1);
  U32(s, static_cast<uint32_t>(std::strlen(n)));
  s += n;
}
// The count is the number of values, not bytes: 529 vertices stored as one integer give a count of
// 1, and their positions as floats a count of 1,587.
void Ints(std::string& s, const std::vector<uint32_t>& v) {
  Token(s, 6);
  U32(s, static_cast<uint32_t>(v.size()));
  s.append(reinterpret_cast<const char*>(v.data()), v.size() * 4);
}
void Floats(std::string& s, const std::vector<float>& v) {
  Token(s, 7);
  U32(s, static_cast<uint32_t>(v.size()));
  s.append(reinterpret_cast<const char*>(v.data()), v.size() * 4);
}

// Holds the same mesh as TextBody in token form, in the same order of sections. Token 10 stands
// where the text has an opening brace and token 11 where it has a closing one, so the two kinds
// must balance.
std::string BinaryBody(const Grid& g) {
  std::string s;
  const uint32_t vertices = static_cast<uint32_t>(g.positions.size() / 3), faces = static_cast<uint32_t>(g.faces.size() / 3);
  // The braces make a list with one element, the face count; parentheses would make that many
  // zeros. Each face then adds 3 and its corners, so 968 faces give 1 + 4 * 968 = 3,873 integers.
  std::vector<uint32_t> faceList{faces};
  for (uint32_t f = 0; f < faces; ++f) faceList.insert(faceList.end(), {3, g.faces[f * 3], g.faces[f * 3 + 1], g.faces[f * 3 + 2]});
  Name(s, "Frame");
  Name(s, "Grid");
  Token(s, 10);
  Name(s, "Mesh");
  Name(s, "grid");
  Token(s, 10);
  Ints(s, {vertices});
  Floats(s, g.positions);
  Ints(s, faceList);
  Name(s, "MeshNormals");
  Token(s, 10);
  Ints(s, {vertices});
  Floats(s, g.normals);
  // The list is reused for the normals, as they share the vertices' indices.
  Ints(s, faceList);
  Token(s, 11);
  Name(s, "MeshTextureCoords");
  Token(s, 10);
  Ints(s, {vertices});
  Floats(s, g.uvs);
  Token(s, 11);
  Token(s, 11);
  Token(s, 11);
  return s;
}

// MSZIP: 32 KB blocks, each deflated with the previous block as its dictionary.
std::string Compress(const std::string& body) {
  std::string out;
  // The size stored is that of the uncompressed file, including the 16 characters of the "xof"
  // header that XFile adds uncompressed.
  U32(out, static_cast<uint32_t>(body.size() + 16));
  // The last block may be shorter: a body of 70,000 bytes gives blocks of 32,768, 32,768 and
  // 4,464.
  for (size_t at = 0; at < body.size(); at += 32768) {
    const size_t n = std::min<size_t>(32768, body.size() - at);
    z_stream z{};
    // The negative window bits ask zlib for raw deflate data with a 32 KB window and no zlib
    // header or checksum, as MSZIP blocks need.
    deflateInit2(&z, 6, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY);
    // Every block before the last is full, so from the second block on there are always 32,768
    // earlier bytes to use. The dictionary is the uncompressed text, which a reader has at hand
    // once it has unpacked the previous block.
    if (at > 0) deflateSetDictionary(&z, reinterpret_cast<const Bytef*>(body.data() + at - 32768), 32768);
    // deflateBound gives the worst case for this stream, so a single deflate call with Z_FINISH
    // can complete the block. The two extra bytes hold the CK mark.
    std::vector<uint8_t> packed(deflateBound(&z, static_cast<uLong>(n)) + 2);
    packed[0] = 'C';
    packed[1] = 'K';
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(body.data() + at));
    z.avail_in = static_cast<uInt>(n);
    z.next_out = packed.data() + 2;
    z.avail_out = static_cast<uInt>(packed.size() - 2);
    deflate(&z, Z_FINISH);
    // Output space left over is subtracted from the whole buffer, so the stored size includes the
    // two mark bytes.
    const size_t stored = packed.size() - z.avail_out;
    deflateEnd(&z);
    // Uncompressed size first, then stored size. Both fit 16 bits: the first is at most 32,768 and
    // deflate adds little even to data it cannot shrink.
    const uint16_t sizes[2] = {static_cast<uint16_t>(n), static_cast<uint16_t>(stored)};
    out.append(reinterpret_cast<const char*>(sizes), 4);
    out.append(reinterpret_cast<const char*>(packed.data()), stored);
  }
  return out;
}

// Builds a file on first use and keeps it for the life of the process, so the returned reference
// stays valid and later runs reuse it. Grids other than 22 and 71 share the third slot, so a new
// size needs its own index.
const std::vector<uint8_t>& XFile(int grid, Form form) {
  static std::vector<uint8_t> files[3][3];
  const int size = grid == 22 ? 0 : grid == 71 ? 1 : 2;
  std::vector<uint8_t>& f = files[size][form];
  if (f.empty()) {
    const Grid g = MakeGrid(grid);
    std::string file;
    if (form == kText) file = "xof 0303txt 0032" + TextBody(g);
    if (form == kBinary) file = "xof 0303bin 0032" + BinaryBody(g);
    if (form == kCompressed) file = "xof 0303tzip0032" + Compress(TextBody(g));
    f.assign(file.begin(), file.end());
  }
  return f;
}

// Makes the native file by converting the binary X file once. The bytes are copied out of the
// converter's block before it is released. If the conversion is refused, the result stays empty
// and the next call tries again.
const std::vector<uint8_t>& NativeFile(int grid) {
  static std::vector<uint8_t> files[3];
  std::vector<uint8_t>& f = files[grid == 22 ? 0 : grid == 71 ? 1 : 2];
  if (f.empty()) {
    const std::vector<uint8_t>& x = XFile(grid, kBinary);
    const uint8_t* block = nullptr;
    int32_t size = 0;
    if (engine::converters::ConvertXMemory(x.data(), x.size(), &block, &size)) f.assign(block, block + size);
    engine::converters::ReleaseXConversion(block);
  }
  return f;
}

// Grid sides for about 1k, 10k and 60k triangles.
void Sizes(benchmark::internal::Benchmark* b) {
  // The grid is argument 0 and the form argument 1, the order in which the benchmarks read them
  // back through state.range.
  for (int form : {kText, kBinary, kCompressed})
    for (int grid : {22, 71, 173}) b->Args({grid, form});
}

void BM_XOurs(benchmark::State& state) {
  // Fetched before the loop, so building the mesh and its file is not timed.
  const std::vector<uint8_t>& file = XFile(static_cast<int>(state.range(0)), static_cast<Form>(state.range(1)));
  for (auto _ : state) {
    const uint8_t* block = nullptr;
    int32_t size = 0;
    if (!engine::converters::ConvertXMemory(file.data(), file.size(), &block, &size)) state.SkipWithError("refused");
    std::unique_ptr<engine::object3d::ObjectRecord> object;
    engine::object3d::DecodeObjectFile(block, static_cast<size_t>(size), object);
    // The block is released after the decoder has read it. The record is freed at the end of the
    // iteration, so that cost is part of the measured time.
    engine::converters::ReleaseXConversion(block);
    benchmark::DoNotOptimize(object);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * file.size()));
}
BENCHMARK(BM_XOurs)->Apply(Sizes)->Unit(benchmark::kMillisecond);

void BM_NativeDecode(benchmark::State& state) {
  const std::vector<uint8_t>& file = NativeFile(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    std::unique_ptr<engine::object3d::ObjectRecord> object;
    if (!engine::object3d::DecodeObjectFile(file.data(), file.size(), object)) state.SkipWithError("refused");
    benchmark::DoNotOptimize(object);
  }
  // Counts native bytes, not those of the X file it came from. Compare the time per iteration with
  // BM_XOurs, not the rates.
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * file.size()));
}
BENCHMARK(BM_NativeDecode)->Arg(22)->Arg(71)->Arg(173)->Unit(benchmark::kMillisecond);

#ifdef VALTORIA_BENCH_ASSIMP
void BM_XAssimp(benchmark::State& state) {
  const std::vector<uint8_t>& file = XFile(static_cast<int>(state.range(0)), static_cast<Form>(state.range(1)));
  for (auto _ : state) {
    // A buffer has no file name, so the "x" hint names the format to assimp.
    const aiScene* scene = aiImportFileFromMemory(reinterpret_cast<const char*>(file.data()),
                                                  static_cast<unsigned>(file.size()), aiProcess_Triangulate, "x");
    if (!scene) state.SkipWithError("assimp refused the file");
    aiReleaseImport(scene);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * file.size()));
}
BENCHMARK(BM_XAssimp)->Apply(Sizes)->Unit(benchmark::kMillisecond);
#endif

#ifdef VALTORIA_BENCH_IRRLICHT
void BM_XIrrlicht(benchmark::State& state) {
  const std::vector<uint8_t>& file = XFile(static_cast<int>(state.range(0)), static_cast<Form>(state.range(1)));
  // One device serves the whole run, which keeps its start-up out of the time.
  void* device = IrrlichtOpen();
  if (!device) {
    state.SkipWithError("no Irrlicht device");
    return;
  }
  for (auto _ : state) {
    // IrrlichtLoad takes the mesh out of the cache again, so the next iteration parses the file
    // instead of finding it under its name.
    if (!IrrlichtLoad(device, file.data(), file.size())) {
      state.SkipWithError("Irrlicht refused the file");
      break;
    }
  }
  IrrlichtClose(device);
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * file.size()));
}
BENCHMARK(BM_XIrrlicht)->Apply(Sizes)->Unit(benchmark::kMillisecond);
#endif

// Every X model the sample ships (units, buildings, scenery, skies), read from
// disk, converted and decoded into a record: what loading the game's masters costs.
void BM_ShippedModels(benchmark::State& state) {
  // All files are held in memory before the loop, so disk reading is not in the measured time,
  // which covers conversion and decoding.
  std::vector<std::vector<uint8_t>> files;
  const std::filesystem::path root = std::filesystem::path(VALTORIA_SOURCE_DIR) / "data/files";
  for (const auto& e : std::filesystem::recursive_directory_iterator(root)) {
    // The comparison is case-sensitive: a file ending in ".X" is passed over.
    if (!e.is_regular_file() || e.path().extension() != ".x") continue;
    std::FILE* f = std::fopen(e.path().c_str(), "rb");
    if (!f) continue;
    std::vector<uint8_t> bytes(static_cast<size_t>(e.file_size()));
    const size_t got = std::fread(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);
    // A file that was read short is left out, and so is missing from the models counter.
    if (got == bytes.size()) files.push_back(std::move(bytes));
  }
  if (files.empty()) {
    state.SkipWithError("no shipped models");
    return;
  }
  size_t total = 0;
  for (const auto& f : files) total += f.size();
  for (auto _ : state) {
    for (const auto& f : files) {
      const uint8_t* block = nullptr;
      int32_t size = 0;
      if (!engine::converters::ConvertXMemory(f.data(), f.size(), &block, &size)) {
        state.SkipWithError("a shipped model was refused");
        return;
      }
      std::unique_ptr<engine::object3d::ObjectRecord> record;
      const bool decoded = engine::object3d::DecodeObjectFile(block, static_cast<size_t>(size), record);
      // Released before the result is checked, so the early return below does not leak the block.
      engine::converters::ReleaseXConversion(block);
      if (!decoded) {
        state.SkipWithError("a shipped model did not decode");
        return;
      }
    }
  }
  state.counters["models"] = static_cast<double>(files.size());
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * total));
}
BENCHMARK(BM_ShippedModels)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
