// Effects on meshes: the tangent-space generator over 50,000 triangles (beside
// a plain textbook computation, with how far their directions differ), and
// finding a mesh's effect in a table of 5,000 named effects for 5,000 meshes
// (the lookup every LoadMeshEffect makes), beside the walk over every slot
// with a case-blind compare that it replaces.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cctype>
#include <cmath>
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

// The plain textbook computation to hold the generator against (no peer
// library for tangents is installed on these machines): each triangle's
// tangent and binormal from its texture-coordinate derivatives, summed
// unnormalised at its corners, then made orthogonal to the summed face
// normal (Gram-Schmidt) and normalised. Three floats per vertex each.
struct PlainTangents {
  std::vector<float> normal, tangent, binormal;
};

PlainTangents StraightforwardTangents(const fx::MeshChannelSet& in) {
  const std::vector<float>& p = in[0].floats;
  const std::vector<int32_t>& index = in[1].integers;
  const std::vector<float>& uv = in[2].floats;
  const size_t vertices = p.size() / 3;
  PlainTangents out{std::vector<float>(vertices * 3), std::vector<float>(vertices * 3),
                    std::vector<float>(vertices * 3)};
  for (size_t f = 0; f + 2 < index.size(); f += 3) {
    const size_t a = static_cast<size_t>(index[f]), b = static_cast<size_t>(index[f + 1]),
                 c = static_cast<size_t>(index[f + 2]);
    float e1[3], e2[3];
    for (int k = 0; k < 3; ++k) {
      e1[k] = p[b * 3 + k] - p[a * 3 + k];
      e2[k] = p[c * 3 + k] - p[a * 3 + k];
    }
    const float du1 = uv[b * 3] - uv[a * 3], dv1 = uv[b * 3 + 1] - uv[a * 3 + 1];
    const float du2 = uv[c * 3] - uv[a * 3], dv2 = uv[c * 3 + 1] - uv[a * 3 + 1];
    const float det = du1 * dv2 - du2 * dv1;
    const float r = det != 0.0f ? 1.0f / det : 0.0f;
    const float n[3] = {e1[1] * e2[2] - e1[2] * e2[1], e1[2] * e2[0] - e1[0] * e2[2], e1[0] * e2[1] - e1[1] * e2[0]};
    float tangent[3], binormal[3];
    for (int k = 0; k < 3; ++k) {
      tangent[k] = (e1[k] * dv2 - e2[k] * dv1) * r;
      binormal[k] = (e2[k] * du1 - e1[k] * du2) * r;
    }
    for (size_t v : {a, b, c}) {
      for (int k = 0; k < 3; ++k) {
        out.normal[v * 3 + k] += n[k];
        out.tangent[v * 3 + k] += tangent[k];
        out.binormal[v * 3 + k] += binormal[k];
      }
    }
  }
  auto normalise = [](float* v) {
    const float length = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
    if (length > 0.0f)
      for (int k = 0; k < 3; ++k) v[k] /= length;
  };
  for (size_t v = 0; v < vertices; ++v) {
    float* n = &out.normal[v * 3];
    normalise(n);
    for (std::vector<float>* axis : {&out.tangent, &out.binormal}) {
      float* t = &(*axis)[v * 3];
      const float along = t[0] * n[0] + t[1] * n[1] + t[2] * n[2];
      for (int k = 0; k < 3; ++k) t[k] -= along * n[k];
      normalise(t);
    }
  }
  return out;
}

fx::MeshChannelSet GenerateGridTangents(const fx::MeshChannelSet& input) {
  fx::MeshChannelSet output(6);
  const char* names[6] = {"position", "indices", "tex0", "normal", "tangent", "binormal"};
  for (int i = 0; i < 6; ++i) output[i].name = names[i];
  std::vector<std::string> errors;
  fx::GenerateTangentSpace(input, output, 1.0471976f, nullptr, 1, 3, 4, errors);
  return output;
}

// The generator beside the plain computation on the same 50,000 triangles;
// the counters give how far apart their directions are, in degrees. Some
// distance is expected: the generator sums each face's vectors normalised and
// leaves tangents as they fall (not made orthogonal to the normal), and its
// face normals come from normalised edges. On this wavy grid it measured a
// mean of about 2.8 degrees for tangents and binormals, 1.6 for normals.
void BM_TangentSpaceStraightforward50000Triangles(benchmark::State& state) {
  const fx::MeshChannelSet input = Grid(158);
  for (auto _ : state) benchmark::DoNotOptimize(StraightforwardTangents(input));
  const PlainTangents plain = StraightforwardTangents(input);
  const fx::MeshChannelSet generated = GenerateGridTangents(input);
  // Crease splitting is off and wraps are not fixed: the vertices stay as they were.
  if (generated[0].floats != input[0].floats) {
    state.SkipWithError("the generator changed the vertices");
    return;
  }
  const std::pair<int, const std::vector<float>*> axes[3] = {
      {3, &plain.normal}, {4, &plain.tangent}, {5, &plain.binormal}};
  const char* labels[3] = {"normal", "tangent", "binormal"};
  for (int a = 0; a < 3; ++a) {
    const std::vector<float>& ours = generated[static_cast<size_t>(axes[a].first)].floats;
    const std::vector<float>& theirs = *axes[a].second;
    double largest = 0, sum = 0;
    const size_t count = std::min(ours.size(), theirs.size()) / 3;
    for (size_t v = 0; v < count; ++v) {
      double dot = 0, lo = 0, lt = 0;
      for (int k = 0; k < 3; ++k) {
        dot += ours[v * 3 + k] * theirs[v * 3 + k];
        lo += ours[v * 3 + k] * ours[v * 3 + k];
        lt += theirs[v * 3 + k] * theirs[v * 3 + k];
      }
      const double c = lo > 0 && lt > 0 ? std::clamp(dot / std::sqrt(lo * lt), -1.0, 1.0) : 1.0;
      const double degrees = std::acos(c) * 180.0 / 3.14159265358979;
      largest = std::max(largest, degrees);
      sum += degrees;
    }
    state.counters[std::string(labels[a]) + "_max_deg"] = largest;
    state.counters[std::string(labels[a]) + "_mean_deg"] = count ? sum / static_cast<double>(count) : 0.0;
  }
}
BENCHMARK(BM_TangentSpaceStraightforward50000Triangles)->Unit(benchmark::kMillisecond);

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
