// CPU skinning per frame: 10, 100 and 1,000 objects, each a 2,000-vertex mesh
// on a chain of 20 bones whose tracks turn every frame. The bar: 100 objects
// well inside a 31 ms frame on one core.
#include <benchmark/benchmark.h>

#include <cstring>
#include <string>

#include "engine/core/core_data.h"
#include "engine/core/error.h"
#include "engine/core/module_link_table.h"
#include "engine/object3d/animation.h"
#include "engine/object3d/library.h"
#include "engine/world/world.h"

namespace o3 = engine::object3d;
namespace pm = platform::math;

namespace {

// Core data is handed this table's address, so the table has to outlive StartModules.
engine::core::ModuleLinkTable g_links;
constexpr int32_t kBones = 20;
constexpr int32_t kVertices = 2000;

// Called at the start of each benchmark run and matched by the Destructor call at its end. Both
// modules' entries are in the link table before the object3d constructor runs.
void StartModules() {
  engine::core::SetCoreErrorHandler(engine::core::ErrorState());
  engine::core::GetCoreData()->Links = &g_links;
  engine::world::FillEntries(g_links);
  o3::FillEntries(g_links);
  o3::Constructor();
  o3::SetErrorHandler(engine::core::ErrorState());
  o3::PassCoreData(engine::core::GetCoreData());
}

// A tube of 2,000 vertices along x over a chain of 20 limbs one unit apart;
// every vertex is shared by the two nearest bones.
void MakeSkinnedObject(int32_t object) {
  o3::CreateObjectWithLimbs(object, "bone0", kBones);
  o3::ObjectRecord* r = o3::ObjectInSlot(object);
  int32_t b = 0;
  // Follows child links alone, so the limbs must hang in a single chain. Each limb after the root
  // is shifted one unit from its parent, which puts bone k at x = k at rest.
  for (o3::FrameRecord* limb = r->rootFrame; limb; limb = limb->child, ++b) {
    limb->name = ("bone" + std::to_string(b)).c_str();
    if (b > 0) limb->fileMatrix = pm::MatrixTranslation(1, 0, 0);
  }
  o3::MeshRecord* mesh = r->rootFrame->mesh;
  mesh->vertexFormat = 0x112;
  mesh->vertexSize = 32;
  o3::AllocateMeshArrays(mesh, kVertices, 0);
  // 32 bytes are eight floats, hence the step of 8 below; position and normal take the first six.
  auto* v = reinterpret_cast<float*>(mesh->vertices.data());
  for (int32_t i = 0; i < kVertices; ++i, v += 8) {
    const float x = static_cast<float>(i) * static_cast<float>(kBones - 1) / kVertices;
    // Sixteen steps of an eighth of pi go once round the tube.
    const float a = static_cast<float>(i % 16) * 0.3926991f;
    v[0] = x;
    v[1] = pm::Sin(a);
    v[2] = pm::Cos(a);
    v[3] = 0;
    v[4] = v[1];
    v[5] = v[2];
  }
  mesh->boneCount = kBones;
  mesh->EditBones().resize(kBones);
  for (int32_t k = 0; k < kBones; ++k) {
    o3::BoneRecord& bone = mesh->EditBones()[static_cast<size_t>(k)];
    std::snprintf(bone.name, sizeof bone.name, "bone%d", k);
    // Takes a vertex from mesh space into the space of bone k, cancelling the limb's rest position
    // at x = k.
    bone.offsetMatrix = pm::MatrixTranslation(-static_cast<float>(k), 0, 0);
  }
  for (int32_t i = 0; i < kVertices; ++i) {
    const float x = static_cast<float>(i) * static_cast<float>(kBones - 1) / kVertices;
    const auto k = static_cast<int32_t>(x);
    const float f = x - static_cast<float>(k);
    // Vertex 150 has x = 1.425, so bone 1 gets weight 0.575 and bone 2 gets 0.425; a vertex's
    // weights add up to 1.
    for (int32_t j : {k, k + 1}) {
      if (j >= kBones) continue;
      o3::BoneRecord& bone = mesh->EditBones()[static_cast<size_t>(j)];
      bone.vertexIndices.push_back(i);
      bone.weights.push_back(j == k ? 1.0f - f : f);
    }
  }
  for (o3::BoneRecord& bone : mesh->EditBones()) bone.influenceCount = static_cast<int32_t>(bone.vertexIndices.size());
  r->animation = new o3::AnimationSetRecord;
  r->animation->length = 100;
  // Points at the link to fill next, so the first track needs no special case.
  o3::AnimationTrackRecord** slot = &r->animation->firstTrack;
  // The root has no track; the other track names repeat the limb names.
  for (int32_t k = 1; k < kBones; ++k) {
    auto* t = new o3::AnimationTrackRecord;
    std::snprintf(t->name, sizeof t->name, "bone%d", k);
    // Both position keys repeat the limb's rest shift, so only the rotation changes, from none at
    // 0 to 0.3 radians about z at 100, the set's length.
    t->positionKeys = {o3::VectorKey{0, {1, 0, 0}, {}}, o3::VectorKey{100, {1, 0, 0}, {}}};
    t->rotationKeys = {o3::RotationKey{0, {0, 0, 0, 1}},
                       o3::RotationKey{100, pm::QuaternionRotationAxis(pm::Vec3{0, 0, 1}, 0.3f)}};
    t->positionKeyCount = t->rotationKeyCount = 2;
    *slot = t;
    slot = &t->next;
  }
  o3::SetupNewObject(object, -1.0f);
  o3::LoopObject(object);
}

void BM_SkinObjectsPerFrame(benchmark::State& state) {
  StartModules();
  const auto count = static_cast<int32_t>(state.range(0));
  for (int32_t n = 1; n <= count; ++n) MakeSkinnedObject(n);
  for (auto _ : state) {
    // Called once per frame for all objects, before the step of each one.
    o3::AdvanceAnimations();
    for (int32_t n = 1; n <= count; ++n) o3::StepObjectAnimation(o3::ObjectInSlot(n));
  }
  state.SetItemsProcessed(state.iterations() * count);
  o3::Destructor();
}
BENCHMARK(BM_SkinObjectsPerFrame)->Arg(10)->Arg(100)->Arg(1000)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
