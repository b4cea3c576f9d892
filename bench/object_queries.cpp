// Picking among 1,000 objects of about 500 triangles each (Irrlicht's scene
// collision manager beside it when installed), 100,000 vertex-data writes per
// frame, and the memory-block conversions of sounds, meshes and arrays in MB/s.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "engine/camera/camera.h"
#include "engine/camera/camera_record.h"
#include "engine/commands/memblock.h"
#include "engine/commands/object3d.h"
#include "engine/commands/sound.h"
#include "engine/core/core_data.h"
#include "engine/core/error.h"
#include "engine/core/module_link_table.h"
#include "engine/memblock/exchange.h"
#include "engine/memblock/memblock.h"
#include "engine/object3d/geometry_builders.h"
#include "engine/object3d/library.h"
#include "engine/object3d/queries.h"
#include "engine/object3d/vertex_data.h"
#include "engine/object3d/vertex_format.h"
#include "engine/sound/sound.h"
#include "engine/world/world.h"
#include "platform/audio/device.h"

#ifdef VALTORIA_BENCH_IRRLICHT
// Times four kinds of engine work through its command functions: picking, writing vertices, and
// turning sounds, meshes and arrays into memory blocks and back. The benchmarks reach the engine
// through E(), directly or by way of MakeSpheres, so whichever runs first pays for the start
// outside its timed loop. Objects, meshes, sounds and blocks are named by fixed numbers in tables
// shared by the whole program, so a new benchmark should take numbers of its own. Irrlicht's
// functions get the same sphere positions and rays as plain float arrays.
void* IrrlichtPickScene(const float* positions, int count, float radius, int polyCount);
bool IrrlichtPick(void* handle, const float* from, const float* to);
int IrrlichtTriangles(void* handle);
void IrrlichtClose(void* handle);
#endif

namespace {

namespace o3 = engine::object3d;
namespace pm = platform::math;

constexpr int kColumns = 40, kRows = 25;  // 1,000 spheres
constexpr float kSpacing = 4.0f, kDiameter = 3.0f;
constexpr int kSphereRows = 10, kSphereSegments = 25;

// The engine's modules started once for every benchmark of this program.
struct Engine {
  // Links is set before any module receives the core, and each module's entries are filled in
  // before its own Constructor runs. Keep that order when adding a module.
  Engine() {
    engine::core::SetCoreErrorHandler(engine::core::ErrorState());
    core = engine::core::GetCoreData();
    core->Links = &links;
    core->BaseFolder[0] = '\0';
    engine::memblock::FillEntries(links);
    engine::memblock::SetErrorHandler(engine::core::ErrorState());
    engine::memblock::PassCoreData(core);
    engine::memblock::Constructor();
    engine::world::FillEntries(links);
    o3::FillEntries(links);
    engine::camera::FillEntries(links);
    engine::world::Constructor();
    engine::world::PassCoreData(core);
    o3::Constructor();
    o3::SetErrorHandler(engine::core::ErrorState());
    o3::PassCoreData(core);
    engine::camera::Constructor();
    engine::camera::SetErrorHandler(engine::core::ErrorState());
    engine::camera::PassCoreData(core);
    engine::camera::AutoCamOff();
    engine::sound::FillEntries(links);
    engine::sound::SetErrorHandler(engine::core::ErrorState());
    engine::sound::PassCoreData(core);
    // The loopback setting has to be in place before the sound Constructor below, whose result
    // decides soundReady. A failure there skips SoundBlocks alone; the other benchmarks still run.
    platform::audio::DeviceConfig config;
    config.loopback = true;
    platform::audio::SetDeviceConfig(config);
    soundReady = engine::sound::Constructor() == 1;
    core->DisplayWidth = 640;
    core->DisplayHeight = 480;
    core->CurrentCamera = 0;
    // The camera record is reached through the link table, so camera::FillEntries must have run by
    // now. Position, view, projection and viewport are written by hand and must agree with each
    // other and with the 640 x 480 display size, because picking starts from screen points.
    engine::camera::CameraRecord* cam = links.camera.GetCameraRecordEntry(0);
    cam->position = pm::Vec3{0, 60, -40};
    cam->view = pm::MatrixLookAtLH(cam->position, pm::Vec3{0, 0, 50}, pm::Vec3{0, 1, 0});
    cam->projection = pm::MatrixPerspectiveFovLH(1.0f, 640.0f / 480.0f, 1.0f, 3000.0f);
    cam->viewViewport = platform::Viewport{0, 0, 640, 480, 0, 1};
  }
  engine::core::CoreData* core = nullptr;
  engine::core::ModuleLinkTable links;
  bool soundReady = false;
};
Engine& E() {
  // Never deleted: core->Links points at the table inside this object, so it has to stay valid
  // until the program ends.
  static Engine* engine = new Engine();
  return *engine;
}

std::vector<float> SpherePositions() {
  std::vector<float> p;
  for (int i = 0; i < kColumns * kRows; ++i) {
    // Columns run along x from (0 - 20) * 4 = -80 to (39 - 20) * 4 = 76, rows along z from 20 to
    // 20 + 24 * 4 = 116. With a spacing of 4 and a diameter of 3, neighbours stay 1 apart.
    p.push_back((i % kColumns - kColumns / 2) * kSpacing);
    p.push_back(0.0f);
    p.push_back(20.0f + (i / kColumns) * kSpacing);
  }
  return p;
}

int MakeSpheres() {
  // Made once and kept, since the benchmark library may call a benchmark function several times
  // while it settles the iteration count. Objects take numbers 1 to 1,000, one above the grid
  // index.
  static int triangles = [] {
    E();
    const std::vector<float> p = SpherePositions();
    for (int i = 0; i < kColumns * kRows; ++i) {
      MakeObjectSphereEx(i + 1, kDiameter, kSphereRows, kSphereSegments);
      PositionObject(i + 1, p[3 * i], p[3 * i + 1], p[3 * i + 2]);
    }
    // A strip of 2 x rows x (segments + 1) indices; picking makes it a list of the same triangles.
    const o3::MeshRecord* mesh = o3::ObjectInSlot(1)->rootFrame->mesh;
    // A strip of n indices holds n - 2 triangles: 2 x 10 x 26 = 520 indices give 518. Sphere 1 can
    // speak for all of them because they are built with the same arguments.
    return mesh->indexCount - 2;
  }();
  return triangles;
}

// Screen points spread over the view (a fixed sequence).
struct Point {
  int32_t x, y;
};
const std::vector<Point>& Points() {
  static const std::vector<Point> points = [] {
    std::vector<Point> p;
    uint32_t seed = 12345;
    for (int i = 0; i < 256; ++i) {
      // The unsigned product wraps at 32 bits by design. The upper bits are taken because the low
      // bits of such a generator repeat after short periods.
      seed = seed * 214013 + 2531011;
      const int32_t x = static_cast<int32_t>((seed >> 16) % 640);
      seed = seed * 214013 + 2531011;
      // y falls in 120 to 479, leaving out the top quarter of the screen, while x covers the full
      // 0 to 639.
      const int32_t y = static_cast<int32_t>(120 + (seed >> 16) % 360);
      p.push_back(Point{x, y});
    }
    return p;
  }();
  return points;
}

void PickObjectAmongSpheres(benchmark::State& state) {
  const int triangles = MakeSpheres();
  size_t i = 0;
  int64_t hits = 0;
  for (auto _ : state) {
    const Point& p = Points()[i++ % Points().size()];
    // The 256 points are reused in a circle, so hit_share settles towards the share of those
    // points that strike a sphere.
    hits += PickObject(p.x, p.y, 1, kColumns * kRows) != 0 ? 1 : 0;
  }
  state.SetItemsProcessed(state.iterations());
  state.counters["hit_share"] = static_cast<double>(hits) / static_cast<double>(state.iterations());
  state.counters["triangles_per_object"] = triangles;
}
BENCHMARK(PickObjectAmongSpheres)->Unit(benchmark::kMicrosecond);

#ifdef VALTORIA_BENCH_IRRLICHT
void IrrlichtPickAmongSpheres(benchmark::State& state) {
  // Needed here for the engine's start as well: the camera position and pick vectors below come
  // from the engine's camera.
  MakeSpheres();
  // The same rays as PickObject's: camera position to 3,000 times the far point.
  std::vector<float> rays;
  float c[3];
  GetCameraPositionVector(c);
  for (const Point& p : Points()) {
    CalculatePickVector(p.x, p.y, 3000.0f * 3000.0f);
    // Six floats a ray, start then end. The pick vector is relative to the camera, so the camera
    // position is added to get the end point.
    rays.insert(rays.end(), {c[0], c[1], c[2], c[0] + GetPickVectorX(), c[1] + GetPickVectorY(), c[2] + GetPickVectorZ()});
  }
  const std::vector<float> positions = SpherePositions();
  // Built on the first call and reused by later ones. A null result is kept too, so every later
  // call skips in the same way.
  static void* scene = IrrlichtPickScene(positions.data(), kColumns * kRows, kDiameter / 2, 16);
  if (!scene) {
    state.SkipWithError("no Irrlicht device");
    return;
  }
  size_t i = 0;
  int64_t hits = 0;
  for (auto _ : state) {
    const float* r = &rays[6 * (i++ % Points().size())];
    hits += IrrlichtPick(scene, r, r + 3) ? 1 : 0;
  }
  state.SetItemsProcessed(state.iterations());
  state.counters["hit_share"] = static_cast<double>(hits) / static_cast<double>(state.iterations());
  state.counters["triangles_per_object"] = IrrlichtTriangles(scene) / double(kColumns * kRows);
}
BENCHMARK(IrrlichtPickAmongSpheres)->Unit(benchmark::kMicrosecond);
#endif

// 100,000 positions written through the vertex-data lock per frame, then unlocked.
void VertexDataWrites(benchmark::State& state) {
  E();
  constexpr int32_t kVertices = 100000;
  // Handed over to mesh number 9 by StoreMesh; DeleteMesh(9) at the end frees the number for the
  // next call of this function.
  auto* mesh = new o3::MeshRecord();
  o3::SetupMeshData(mesh, o3::kFvfPrimitive, kVertices, 0);
  o3::StoreMesh(9, mesh);
  float t = 0;
  for (auto _ : state) {
    // SetVertexDataPosition takes no mesh number, so the lock is what directs the writes to mesh
    // 9. t changes y each frame, so no frame rewrites the values already there.
    LockVertexDataForMesh(9);
    for (int32_t v = 0; v < kVertices; ++v) SetVertexDataPosition(v, float(v), t, 0.5f);
    UnlockVertexData();
    t += 1.0f;
  }
  state.SetItemsProcessed(state.iterations() * kVertices);
  DeleteMesh(9);
}
BENCHMARK(VertexDataWrites)->Unit(benchmark::kMillisecond);

void SoundBlocks(benchmark::State& state) {
  if (!E().soundReady) {
    state.SkipWithError("no sound device");
    return;
  }
  std::vector<uint8_t> samples(44100 * 2 * 2 * 5);  // five seconds of 16-bit stereo
  for (size_t i = 0; i < samples.size(); ++i) samples[i] = static_cast<uint8_t>(i * 7);
  // The format numbers are packed two to a word as in a WAVE header: tag 1 (PCM) below 2 channels,
  // then 44,100 samples and 176,400 bytes a second, then 4 bytes a sample frame below 16 bits.
  engine::sound::MakeSoundFromData(1, samples.data(), static_cast<int32_t>(samples.size()), 1 | 2u << 16, 44100,
                                   44100 * 4, 4 | 16u << 16);
  for (auto _ : state) {
    SoundToMemblock(1, 1);
    MemblockToSound(1, 2);
  }
  // Both directions count: 882,000 bytes of samples make 1,764,000 per iteration.
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(samples.size()) * 2);
}
BENCHMARK(SoundBlocks)->Unit(benchmark::kMillisecond);

void MeshBlocks(benchmark::State& state) {
  E();
  MakeObjectSphereEx(5000, 10.0f, 100, 100);
  auto* copy = new o3::MeshRecord();
  const o3::Mat4 identity = o3::IdentityMatrix();
  // The mesh belongs to object 5000, so it is copied before that object is deleted.
  o3::CopyMesh(0, copy, o3::ObjectInSlot(5000)->rootFrame->mesh, &identity);
  o3::StoreMesh(3, copy);
  DeleteObject(5000);
  // An untimed conversion, made so that the block exists and its size can be read.
  MeshToMemblock(3, 3);
  const int64_t bytes = MemblockSize(3);
  for (auto _ : state) {
    MeshToMemblock(3, 3);
    MemblockToMesh(3, 4);
  }
  state.SetBytesProcessed(state.iterations() * bytes * 2);
}
BENCHMARK(MeshBlocks)->Unit(benchmark::kMillisecond);

void ArrayBlocks(benchmark::State& state) {
  E();
  engine::core::EngineArray* array = MakeEngineArray(16, 1 << 16);  // 1 MB of elements
  for (auto _ : state) {
    MemblockFromArray(array, 5);
    ArrayFromMemblock(5, array);
  }
  // 16 x 65,536 = 1,048,576 bytes, counted once for each direction.
  state.SetBytesProcessed(state.iterations() * (int64_t{16} << 16) * 2);
  DeleteEngineArray(array);
}
BENCHMARK(ArrayBlocks)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
