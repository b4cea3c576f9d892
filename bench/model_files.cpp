// Model loads from files as other tools wrote them, in the folders they lie
// in, beside the peers on the same files. Ours is the game's whole load:
// LoadObject (file read, converted, decoded, set up, its textures found
// beside it and loaded through the image library on the null device), then
// DeleteObject; assimp's is aiImportFile with its triangulation (textures are
// not its business); Irrlicht's is its scene manager's getMesh on its null
// driver (which keeps the textures it loaded, as our image library keeps
// pictures), the mesh dropped again.
//
// The files: every X, 3DS, MD2 and MDL model of the assimp-testmodels
// package (its share folder, as installed by tools/packages.sh), and MD3
// players made from the tests' own parts in a folder of 44 files, as a
// player's folder holds its parts, skins, icons and level-of-detail parts;
// one player without its pictures, one with them (256 x 256 TGA pictures: the
// two its shaders name and two more of its skins).
//
// Each row times every file of one format, ours and each peer's, as the CPU
// time of this thread per load (the median of seven batches after two
// loads to warm up), and prints "median_ratio" and "worst_ratio": our time
// over the faster peer's, at the median file and at the worst. Placement 0
// loads each file by its absolute path where it lies; placement 1 copies the
// folder into the game's overlay and loads it by its game path. With
// VALTORIA_BENCH_FILES set every file's times are printed too, with the
// number of our loads each took (to divide a count of system calls made
// under strace by); VALTORIA_BENCH_PEERS=0 leaves the peers out;
// VALTORIA_BENCH_LOADS=<n> loads each file n more times by ours first, for a
// profiler to see; VALTORIA_BENCH_ONLY=<text> times only the files whose
// label holds that text; VALTORIA_BENCH_GL=1 runs ours on the real GL device (SDL
// offscreen), where the textures are made as GL textures. "ours_faults" is
// the page faults one of our loads takes, on average over the files. A file that
// ours or every peer refuses is counted in "refused" and left out of the
// ratios.
#include <benchmark/benchmark.h>
#include <malloc.h>
#include <sys/resource.h>
#include <time.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "bench/engine_scene.h"
#include "bench/temp_folder.h"
#include "engine/converters/converters.h"
#include "engine/core/error.h"
#include "engine/object3d/object3d.h"
#include "engine/object3d/object_file.h"
#include "platform/fs.h"
#include "tests/support/offscreen_device.h"

#ifdef VALTORIA_BENCH_ASSIMP
#include <assimp/cimport.h>
#include <assimp/postprocess.h>
#include <assimp/scene.h>
#endif
#ifdef VALTORIA_BENCH_IRRLICHT
// In bench/foreign_models_irrlicht.cpp (Irrlicht's headers build only as C++17).
void* IrrlichtForeignOpenQuiet();
bool IrrlichtForeignLoadFile(void* device, const char* path);
void IrrlichtForeignClose(void* device);
#endif

namespace {

namespace fsys = std::filesystem;
namespace o3 = engine::object3d;
using Bytes = std::vector<uint8_t>;

const bool kWarmHeap = [] {
  mallopt(M_TRIM_THRESHOLD, 512 << 20);
  mallopt(M_MMAP_THRESHOLD, 512 << 20);
  return true;
}();

const char* const kShare = "/usr/share/assimp/models";

struct Format {
  const char* folder;     // below the package's share folder
  const char* extension;  // lower case, without the dot
  bool irrlicht;          // a format Irrlicht reads
};
const Format kFormats[] = {{"X", "x", true}, {"3DS", "3ds", true}, {"MD2", "md2", true}, {"MDL", "mdl", false}};
constexpr int kFormatCount = static_cast<int>(sizeof kFormats / sizeof kFormats[0]);

std::string Lower(std::string s) {
  for (char& c : s) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c);
  return s;
}

// ---- The modules on the null device ----

struct Modules {
  benchscene::Scene scene;            // on the null device
  benchscene::Scene* active = nullptr;  // the scene the modules run on
  bool started = false;
  void Start() {
    if (started) return;
    const char* gl = std::getenv("VALTORIA_BENCH_GL");
    if (gl && std::strcmp(gl, "0") != 0) {
      benchscene::Scene& real = benchscene::Get(640, 480);
      if (!real.device) std::fprintf(stderr, "no GL device: the null device stands in\n");
      active = real.device ? &real : &scene;
    } else {
      active = &scene;
    }
    if (!active->device) active->device = testsupport::NullDevice(640, 480);
    benchscene::StartModules(*active, 640, 480);
    engine::converters::InstallConverters();
    started = true;
  }
  void Stop() {
    if (!started) return;
    benchscene::StopModules();
    if (active == &scene) scene.device.reset();
    started = false;
  }
};

Modules& TheModules() {
  static Modules m;
  return m;
}

// Files a game loads were written long before, and it has run a while (its
// log written, its folders made): a folder changed a moment ago is looked
// through again at every use (its next change could keep its times), so the
// rows load each model once and then wait until the folders have settled.
void LetFoldersSettle() { std::this_thread::sleep_for(std::chrono::milliseconds(2100)); }

// A fresh overlay of the game's folders for the row; removed when the process ends.
void FreshOverlay(const char* what) {
  const std::string base = benchsupport::MakeOwnTempFolder(what);
  setenv("XDG_DATA_HOME", base.c_str(), 1);
  platform::fs::ResetFolders();
}

// ---- One load of each kind ----

int g_oursLoads = 0;

bool OursLoad(const std::string& path) {
  ++g_oursLoads;
  engine::core::ErrorState()->code = 0;
  o3::LoadObject(path.c_str(), 1);
  const bool ok = o3::ObjectExist(1) != 0 && engine::core::ErrorState()->code == 0;
  o3::DeleteObject(1);
  engine::core::ErrorState()->code = 0;
  return ok;
}

#ifdef VALTORIA_BENCH_ASSIMP
bool AssimpLoad(const std::vector<std::string>& paths) {
  for (const std::string& path : paths) {
    const aiScene* scene = aiImportFile(path.c_str(), aiProcess_Triangulate);
    if (!scene) return false;
    aiReleaseImport(scene);
  }
  return true;
}
#endif

#ifdef VALTORIA_BENCH_IRRLICHT
void* IrrlichtDevice() {
  static void* device = IrrlichtForeignOpenQuiet();
  return device;
}
bool IrrlichtLoad(const std::vector<std::string>& paths) {
  for (const std::string& path : paths)
    if (!IrrlichtDevice() || !IrrlichtForeignLoadFile(IrrlichtDevice(), path.c_str())) return false;
  return true;
}
#endif

// Minor and major page faults of this thread so far.
long ThreadFaults() {
  rusage usage{};
  getrusage(RUSAGE_THREAD, &usage);
  return usage.ru_minflt + usage.ru_majflt;
}

double ThreadMs() {
  timespec t;
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_nsec) / 1e6;
}

// The CPU milliseconds of one load: two loads to warm up, then seven
// batches of loads (as many as fill about a millisecond), their median. A
// negative time for a load that failed.
template <class Load>
double TimeLoad(Load load) {
  if (!load() || !load()) return -1;
  const double start = ThreadMs();
  if (!load()) return -1;
  const double once = std::max(ThreadMs() - start, 1e-4);
  const int batch = std::clamp(static_cast<int>(1.0 / once), 1, 200);
  std::vector<double> means;
  for (int round = 0; round < 7; ++round) {
    const double at = ThreadMs();
    for (int i = 0; i < batch; ++i)
      if (!load()) return -1;
    means.push_back((ThreadMs() - at) / batch);
  }
  std::sort(means.begin(), means.end());
  return means[means.size() / 2];
}

// One model: the path ours loads, and the files the peers read for it.
struct Model {
  std::string label;
  std::string ours;
  std::vector<std::string> peers;
  bool irrlicht = true;
};

// Times each model, sets the row's counters and prints each file's times
// when asked.
void CompareModels(benchmark::State& state, const std::vector<Model>& models) {
  const bool print = std::getenv("VALTORIA_BENCH_FILES") != nullptr;
  std::vector<double> ratios;
  double ours = 0, peer = 0, oursFaults = 0;
  int refused = 0;
  const char* peersWanted = std::getenv("VALTORIA_BENCH_PEERS");
  const bool peers = !peersWanted || std::strcmp(peersWanted, "0") != 0;
  const char* only = std::getenv("VALTORIA_BENCH_ONLY");
  for (const Model& m : models) {
    if (only && m.label.find(only) == std::string::npos) continue;
    if (const char* more = std::getenv("VALTORIA_BENCH_LOADS"))
      for (int i = std::atoi(more); i > 0; --i) OursLoad(m.ours);
    g_oursLoads = 0;
    const long faultsBefore = ThreadFaults();
    const double mine = TimeLoad([&] { return OursLoad(m.ours); });
    const double faults = g_oursLoads ? static_cast<double>(ThreadFaults() - faultsBefore) / g_oursLoads : 0.0;
    oursFaults += faults;
    double best = -1, assimp = -1, irrlicht = -1;
#ifdef VALTORIA_BENCH_ASSIMP
    if (peers) assimp = TimeLoad([&] { return AssimpLoad(m.peers); });
    if (assimp > 0) best = assimp;
#endif
#ifdef VALTORIA_BENCH_IRRLICHT
    if (peers && m.irrlicht) irrlicht = TimeLoad([&] { return IrrlichtLoad(m.peers); });
    if (irrlicht > 0 && (best < 0 || irrlicht < best)) best = irrlicht;
#endif
    if (print)
      std::printf("file %-48s ours %8.4f ms  assimp %8.4f ms  irrlicht %8.4f ms  ratio %.2f  loads %d  faults %.1f\n",
                  m.label.c_str(), mine, assimp, irrlicht, mine > 0 && best > 0 ? mine / best : -1.0, g_oursLoads,
                  faults);
    if (mine <= 0 || best <= 0) {
      ++refused;
      continue;
    }
    ratios.push_back(mine / best);
    ours += mine;
    peer += best;
  }
  std::sort(ratios.begin(), ratios.end());
  state.counters["files"] = static_cast<double>(ratios.size());
  state.counters["refused"] = refused;
  if (!ratios.empty()) {
    const size_t n = ratios.size();
    state.counters["median_ratio"] = n % 2 ? ratios[n / 2] : (ratios[n / 2 - 1] + ratios[n / 2]) / 2;
    state.counters["worst_ratio"] = ratios.back();
    state.counters["ours_ms"] = ours / static_cast<double>(n);
    state.counters["peer_ms"] = peer / static_cast<double>(n);
  }
  // Page faults of one of our loads, on average over the files.
  if (!models.empty()) state.counters["ours_faults"] = oursFaults / static_cast<double>(models.size());
}

// ---- The package's files ----

// Every file of the format below its share folder, by absolute path, sorted.
std::vector<fsys::path> PackageFiles(const Format& f) {
  std::vector<fsys::path> out;
  std::error_code error;
  const fsys::path root = fsys::path(kShare) / f.folder;
  for (auto it = fsys::recursive_directory_iterator(root, error); !error && it != fsys::recursive_directory_iterator();
       it.increment(error)) {
    if (it->is_regular_file() && Lower(it->path().extension().string()) == std::string(".") + f.extension)
      out.push_back(it->path());
  }
  std::sort(out.begin(), out.end());
  return out;
}

// The game path of a host path below the overlay's "models\\files" folder.
std::string GamePathOf(const fsys::path& relative) {
  std::string game = "models\\files";
  for (const fsys::path& part : relative) game += "\\" + part.string();
  return game;
}

Bytes ReadHost(const fsys::path& path) {
  std::ifstream in(path, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Copies the folder's files (every file of it, the pictures beside the
// models too) into the overlay below "models\\files"; false on a failure.
bool CopyIntoOverlay(const fsys::path& root) {
  std::error_code error;
  for (auto it = fsys::recursive_directory_iterator(root, error); !error && it != fsys::recursive_directory_iterator();
       it.increment(error)) {
    if (!it->is_regular_file()) continue;
    if (!platform::fs::ReplaceWriteBytes(GamePathOf(fsys::relative(it->path(), root)), ReadHost(it->path())))
      return false;
  }
  return !error;
}

void BM_ModelFiles(benchmark::State& state) {
  const Format& f = kFormats[state.range(0)];
  const bool gamePath = state.range(1) != 0;
  state.SetLabel(std::string(f.extension) + (gamePath ? " game path" : " absolute path"));
  FreshOverlay("model-files");
  Modules& modules = TheModules();
  modules.Start();
  const fsys::path root = fsys::path(kShare) / f.folder;
  if (gamePath && !CopyIntoOverlay(root)) {
    modules.Stop();
    return state.SkipWithError("cannot copy the files into the overlay");
  }
  std::vector<Model> models;
  for (const fsys::path& file : PackageFiles(f)) {
    Model m;
    m.label = fsys::relative(file, kShare).string();
    m.ours = gamePath ? GamePathOf(fsys::relative(file, root)) : file.string();
    m.peers = {file.string()};
    m.irrlicht = f.irrlicht;
    OursLoad(m.ours);
    models.push_back(std::move(m));
  }
  LetFoldersSettle();
  if (models.empty()) {
    modules.Stop();
    return state.SkipWithError("no files: install the assimp-testmodels package (tools/packages.sh)");
  }
  for (auto _ : state) CompareModels(state, models);
  modules.Stop();
}
BENCHMARK(BM_ModelFiles)
    ->ArgsProduct({{0, 1, 2, 3}, {0, 1}})
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

// ---- MD3 players in a folder of 44 files ----

// A 256 x 256 true-colour TGA picture of a pattern of its own.
Bytes MakeTga(uint32_t seed) {
  Bytes b(18, 0);
  b[2] = 2;  // uncompressed true colour
  b[12] = 0;
  b[13] = 1;  // width 256
  b[14] = 0;
  b[15] = 1;  // height 256
  b[16] = 32;
  b[17] = 8;
  for (uint32_t y = 0; y < 256; ++y)
    for (uint32_t x = 0; x < 256; ++x) {
      seed = seed * 214013u + 2531011u;
      b.push_back(static_cast<uint8_t>(x ^ (seed >> 24)));
      b.push_back(static_cast<uint8_t>(y));
      b.push_back(static_cast<uint8_t>(x + y));
      b.push_back(255);
    }
  return b;
}

// The player folder "models\\players\\<name>" in the overlay: the soldier's
// three parts as the tests keep them, with (when `pictures`) the four
// pictures its shaders and a player's skins name, and the files a player's
// folder holds beside them (level-of-detail parts, skins, icons),
// 44 files in all. The host path of each part for the peers.
std::vector<std::string> PlacePlayer(const std::string& name, bool pictures) {
  const std::string folder = "models\\players\\" + name + "\\";
  const fsys::path parts = fsys::path(VALTORIA_SOURCE_DIR) / "tests/engine/converters/models/soldier";
  std::vector<std::string> peers;
  for (const char* part : {"lower.md3", "upper.md3", "head.md3"}) {
    const Bytes bytes = ReadHost(parts / part);
    if (bytes.empty() || !platform::fs::ReplaceWriteBytes(folder + part, bytes)) return {};
    peers.push_back(platform::fs::ResolveForRead(folder + part).value_or(std::string()));
    // Two smaller levels of detail of each part, as a player ships them.
    for (const char* level : {"_1", "_2"}) {
      std::string lod = part;
      lod.insert(lod.size() - 4, level);
      if (!platform::fs::ReplaceWriteBytes(folder + lod, bytes)) return {};
    }
  }
  int files = 9;
  if (pictures) {
    uint32_t seed = 1;
    for (const char* picture : {"skin.tga", "torso.tga", "belt.tga", "head.tga"})
      if (!platform::fs::ReplaceWriteBytes(folder + picture, MakeTga(seed++))) return {};
    files += 4;
  }
  const Bytes text = {'/', '/', ' ', 'a', '\n'};
  for (int i = 0; files < 44; ++i, ++files) {
    const std::string extra = i % 3 == 0 ? "lower_skin" + std::to_string(i) + ".skin"
                              : i % 3 == 1 ? "icon_skin" + std::to_string(i) + ".dat"
                                           : "upper_skin" + std::to_string(i) + ".skin";
    if (!platform::fs::ReplaceWriteBytes(folder + extra, text)) return {};
  }
  return peers;
}

void BM_ModelFilesMD3(benchmark::State& state) {
  const bool pictures = state.range(0) != 0;
  const bool gamePath = state.range(1) != 0;
  state.SetLabel(std::string(pictures ? "textured player" : "player without pictures") +
                 (gamePath ? ", game path" : ", absolute path"));
  FreshOverlay("model-files-md3");
  Modules& modules = TheModules();
  modules.Start();
  Model m;
  m.label = pictures ? "soldier with pictures" : "soldier";
  m.peers = PlacePlayer("soldier", pictures);
  if (m.peers.empty()) {
    modules.Stop();
    return state.SkipWithError("cannot place the player");
  }
  const std::string game = "models\\players\\soldier.md3";
  m.ours = gamePath ? game : platform::fs::ResolveForRead("models\\players").value_or(std::string()) + "/soldier.md3";
  OursLoad(m.ours);
  LetFoldersSettle();
  for (auto _ : state) CompareModels(state, {m});
  modules.Stop();
}
BENCHMARK(BM_ModelFilesMD3)->ArgsProduct({{0, 1}, {0, 1}})->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
