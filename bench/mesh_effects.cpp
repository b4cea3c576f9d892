// Effects on meshes: the tangent-space generator over 50,000 triangles, and
// finding a mesh's effect in a table of 5,000 named effects for 5,000 meshes
// (the lookup every LoadMeshEffect makes), beside the walk over every slot
// with a case-blind compare that it replaces.
#include <benchmark/benchmark.h>

#include <cctype>
#include <cstdio>
#include <string>
#include <vector>

#include "bench/object_modules.h"
#include "engine/effects/mesh/special_effect.h"
#include "engine/effects/tangent_space.h"

namespace {

namespace fx = engine::effects;
namespace o3 = engine::object3d;

// A grid of (n + 1) x (n + 1) vertices with wavy heights: 2 n^2 triangles.
fx::MeshChannelSet Grid(int n) {
  fx::MeshChannelSet in(3);
  in[0].name = "position";
  in[1].name = "indices";
  in[2].name = "tex0";
  for (int y = 0; y <= n; ++y) {
    for (int x = 0; x <= n; ++x) {
      const float h = 0.3f * static_cast<float>((x * 7 + y * 3) % 5);
      in[0].floats.insert(in[0].floats.end(), {static_cast<float>(x), h, static_cast<float>(y)});
      in[2].floats.insert(in[2].floats.end(), {static_cast<float>(x) / n, static_cast<float>(y) / n, 0.0f});
    }
  }
  for (int y = 0; y < n; ++y) {
    for (int x = 0; x < n; ++x) {
      const int a = y * (n + 1) + x, b = a + 1, c = a + n + 1, d = c + 1;
      in[1].integers.insert(in[1].integers.end(), {a, c, b, b, c, d});
    }
  }
  return in;
}

void BM_TangentSpace50000Triangles(benchmark::State& state) {
  const fx::MeshChannelSet input = Grid(158);  // 49,928 triangles
  for (auto _ : state) {
    fx::MeshChannelSet output(6);
    const char* names[6] = {"position", "indices", "tex0", "normal", "tangent", "binormal"};
    for (int i = 0; i < 6; ++i) output[i].name = names[i];
    std::vector<std::string> errors;
    benchmark::DoNotOptimize(fx::GenerateTangentSpace(input, output, 1.0471976f, nullptr, 1, 3, 4, errors));
  }
  state.counters["triangles"] = static_cast<double>(input[1].integers.size() / 3);
}
BENCHMARK(BM_TangentSpace50000Triangles)->Unit(benchmark::kMillisecond);

std::vector<std::string> TableNames() {
  std::vector<std::string> names;
  for (int i = 0; i < 5000; ++i) {
    char name[64];
    std::snprintf(name, sizeof name, "Media\\Effects\\Surface%04d.fx", i);
    names.push_back(name);
  }
  return names;
}

void FillTable(const std::vector<std::string>& names) {
  o3::ClearEffectTable();
  for (size_t i = 0; i < names.size(); ++i) {
    auto* e = new o3::cExternalEffect;
    std::snprintf(e->fileName, sizeof e->fileName, "%s", names[i].c_str());
    o3::StoreTableEffect(static_cast<int32_t>(i + 1), e);
  }
}

// Each of 5,000 meshes names an effect (in another case) that the table holds.
void BM_MeshEffectLookup5000(benchmark::State& state) {
  bench::StartObjectModules();
  const std::vector<std::string> names = TableNames();
  FillTable(names);
  std::vector<std::string> asked;
  for (const std::string& n : names) {
    std::string upper = n;
    for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    asked.push_back(upper);
  }
  for (auto _ : state) {
    int64_t sum = 0;
    for (const std::string& a : asked) sum += o3::FindTableEffectByName(a.c_str());
    benchmark::DoNotOptimize(sum);
  }
  o3::ClearEffectTable();
}
BENCHMARK(BM_MeshEffectLookup5000)->Unit(benchmark::kMillisecond);

// The walk it replaces: every slot, names compared without regard to case.
void BM_MeshEffectWalk5000(benchmark::State& state) {
  const std::vector<std::string> names = TableNames();
  auto same = [](const std::string& a, const std::string& b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
      if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i]))) return false;
    return true;
  };
  for (auto _ : state) {
    int64_t sum = 0;
    for (const std::string& a : names) {
      for (size_t i = 0; i < names.size(); ++i) {
        if (same(names[i], a)) {
          sum += static_cast<int64_t>(i);
          break;
        }
      }
    }
    benchmark::DoNotOptimize(sum);
  }
}
BENCHMARK(BM_MeshEffectWalk5000)->Unit(benchmark::kMillisecond);

}  // namespace
BENCHMARK_MAIN();
