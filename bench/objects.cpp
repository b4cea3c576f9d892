// The 3D object table and the per-frame matrix work: creating and deleting
// many objects in a row, and rebuilding the world matrices of a scene.
#include <benchmark/benchmark.h>

#include "engine/commands/object3d.h"
#include "engine/core/core_data.h"
#include "engine/core/error.h"
#include "engine/core/module_link_table.h"
#include "engine/object3d/frame.h"
#include "engine/object3d/library.h"
#include "engine/world/world.h"

namespace o3 = engine::object3d;

namespace {

// Times the object table and the matrix updates on modules started without a device. Each
// benchmark calls StartModules first and o3::Destructor last, so objects from one run do not reach
// the next. The link table lives at file scope because the core data keeps a pointer to it between
// those calls.
engine::core::ModuleLinkTable g_links;

void StartModules() {
  engine::core::SetCoreErrorHandler(engine::core::ErrorState());
  engine::core::GetCoreData()->Links = &g_links;
  engine::world::FillEntries(g_links);
  o3::FillEntries(g_links);
  o3::Constructor();
  o3::SetErrorHandler(engine::core::ErrorState());
  o3::PassCoreData(engine::core::GetCoreData());
}

void BM_CreateAndDeleteObjects(benchmark::State& state) {
  StartModules();
  const auto count = static_cast<int32_t>(state.range(0));
  for (auto _ : state) {
    for (int32_t n = 1; n <= count; ++n) o3::CreateEmptyObject(n, nullptr);
    // Deleting the same numbers in the same order leaves them free for the next iteration.
    for (int32_t n = 1; n <= count; ++n) ::DeleteObject(n);
  }
  state.SetItemsProcessed(state.iterations() * count);
  o3::Destructor();
}
BENCHMARK(BM_CreateAndDeleteObjects)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

void BM_WorldMatricesPerFrame(benchmark::State& state) {
  StartModules();
  const auto count = static_cast<int32_t>(state.range(0));
  for (int32_t n = 1; n <= count; ++n) {
    o3::CreateObjectWithLimbs(n, nullptr, 3);
    o3::SetupNewObject(n, -1.0f);
  }
  // Every tenth object rides on the limb of the one before it.
  for (int32_t n = 10; n <= count; n += 10) ::GlueObjectToLimb(n, n - 1, 2);
  float t = 0;
  for (auto _ : state) {
    t += 1.0f;
    for (int32_t n = 1; n <= count; ++n) {
      ::PositionObject(n, t, 0, static_cast<float>(n));
      ::YRotateObject(n, t);
    }
    // Runs after all objects have moved and in rising order, so object 9 is up to date before
    // object 10, which depends on it.
    for (int32_t n = 1; n <= count; ++n) o3::UpdateObjectWorldMatrix(o3::ObjectInSlot(n));
    benchmark::DoNotOptimize(o3::ObjectInSlot(count)->transform.worldMatrix);
  }
  state.SetItemsProcessed(state.iterations() * count);
  o3::Destructor();
}
BENCHMARK(BM_WorldMatricesPerFrame)->Arg(10000)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
