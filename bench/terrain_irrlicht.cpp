// Irrlicht 1.8's terrain scene node on the pictures of terrain.cpp: build time
// and getHeight rate, on its null driver (its GL device needs an X display, so
// there is no frame time beside ours). Its node reduces detail with distance;
// ours draws every patch. Irrlicht 1.8's headers predate C++20: this file is
// built as C++17 and shares nothing but the picture path with terrain.cpp.
#include <benchmark/benchmark.h>
#include <irrlicht.h>

#include <cstdint>
#include <string>

std::string TerrainBenchPicturePath(uint32_t side);

namespace {

irr::IrrlichtDevice* NullDevice() {
  static irr::IrrlichtDevice* device = [] {
    irr::IrrlichtDevice* d = irr::createDevice(irr::video::EDT_NULL);
    if (d) d->getLogger()->setLogLevel(irr::ELL_NONE);  // no line per terrain
    return d;
  }();
  return device;
}

// The map's settings: cells of 15 x 15, 1.2 per height step, patches of 17 vertices.
irr::scene::ITerrainSceneNode* Terrain(const std::string& path) {
  return NullDevice()->getSceneManager()->addTerrainSceneNode(
      path.c_str(), nullptr, -1, irr::core::vector3df(0, 0, 0), irr::core::vector3df(0, 0, 0),
      irr::core::vector3df(15, 1.2f, 15), irr::video::SColor(255, 255, 255, 255), 5, irr::scene::ETPS_17, 1);
}

void BM_IrrlichtBuildTerrain(benchmark::State& state) {
  const std::string path = TerrainBenchPicturePath(static_cast<uint32_t>(state.range(0)));
  for (auto _ : state) {
    irr::scene::ITerrainSceneNode* node = Terrain(path);
    benchmark::DoNotOptimize(node);
    state.PauseTiming();
    if (node) node->remove();
    state.ResumeTiming();
  }
}
BENCHMARK(BM_IrrlichtBuildTerrain)->Arg(257)->Arg(1025)->Unit(benchmark::kMillisecond);

void BM_IrrlichtGetHeight(benchmark::State& state) {
  irr::scene::ITerrainSceneNode* node = Terrain(TerrainBenchPicturePath(65));
  if (!node) {
    state.SkipWithError("Irrlicht made no terrain");
    return;
  }
  float x = 0, z = 0, sum = 0;
  for (auto _ : state) {
    x += 7.3f;
    if (x > 960) x -= 960;
    z += 3.1f;
    if (z > 960) z -= 960;
    sum += node->getHeight(x, z);
  }
  benchmark::DoNotOptimize(sum);
  state.SetItemsProcessed(state.iterations());
  node->remove();
}
BENCHMARK(BM_IrrlichtGetHeight);

}  // namespace
