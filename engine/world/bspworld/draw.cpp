#include "engine/world/bspworld/draw.h"

#include <strings.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>
#include <numbers>

#include "engine/camera/camera_record.h"
#include "engine/core/core_data.h"
#include "engine/core/module_link_table.h"
#include "engine/world/bspmap/bsp_world.h"
#include "engine/world/bspmap/texture_store.h"
#include "engine/world/bspworld/module.h"
#include "platform/device.h"
#include "platform/services.h"
#include "platform/skipped_frames.h"

namespace engine::world::bspworld {
namespace {
namespace bm = bspmap;
using platform::Device;
using platform::RenderState;
using platform::SamplerState;
using platform::TextureStageState;
using platform::TextureOp;
using pm_Vec3 = platform::math::Vec3;

constexpr size_t kVisibleFlagCount = 65536;
// 16-bit indices address 65,536 vertices; 0xFFFF stays unused, as some
// drivers read it as the end of a strip.
constexpr size_t kBatchVertexLimit = 65535;

struct MapBuffers {
  platform::Device* device = nullptr;
  uint64_t serial = 0;  // of the map they hold; 0 for none
  std::unique_ptr<platform::VertexBuffer> vertices;
  std::unique_ptr<platform::IndexBuffer> indices;
  uint32_t vertexCount = 0;
  // Per face: its first index in the buffer and its triangles (0: not in it).
  std::vector<uint32_t> firstIndex, triangles;
};

struct DrawState {
  std::vector<int32_t> visible = std::vector<int32_t>(kVisibleFlagCount, 0);
  float cullPlane[4] = {0, 0, 0, 0};
  pm_Vec3 eye{0, 0, 0};
  std::vector<float> savedPatch;  // the surface coordinates of the patch being changed
  bool changed = false;
  int32_t groupDrawn = 0;
  // A textured group's faces to draw, lightmap by lightmap, and the counts behind it.
  std::vector<int32_t> faceOrder, sortedFaces, lightmapCounts;
  // The batch being gathered: the faces' vertices and their triangles as a list,
  // the first batchVertexCount and batchIndexCount of each (the arrays only grow,
  // so a face's few vertices are one copy into room already there).
  std::vector<bm::WorldVertex> batchVertices;
  std::vector<uint16_t> batchIndices;
  size_t batchVertexCount = 0, batchIndexCount = 0;
  uint32_t batchTriangleLimit = 0;
  // The map in device buffers, made once per map and device: the vertex table,
  // then every patch's vertices; each face's triangles as a list of 32-bit
  // indices, the faces laid out group by group in the order they are drawn so
  // that visible neighbours merge into one run.
  MapBuffers buffers;
  std::vector<platform::IndexedRun> runs;  // the draw being gathered from the buffers
};
DrawState& D() {
  static DrawState state;
  return state;
}

int32_t Get32(const uint8_t* p) {
  int32_t v;
  std::memcpy(&v, p, 4);
  return v;
}
float GetF(const uint8_t* p) {
  float v;
  std::memcpy(&v, p, 4);
  return v;
}

core::CoreData* Core() {
  core::CoreData* core = ModuleCoreData();
  return core ? core : core::GetCoreData();
}
const core::ModuleLinkTable* Links() {
  core::CoreData* core = Core();
  return core ? core->Links : nullptr;
}
Device* Dev() { return WorldDevice(); }

double Seconds() { return platform::Milliseconds() / 1000.0; }

void CountTriangles(uint32_t triangles) {
  if (core::CoreData* core = Core()) core->FramePolygonCount += static_cast<int32_t>(triangles);
}

bool CameraPosition(int32_t camera, pm_Vec3* out) {
  const core::ModuleLinkTable* links = Links();
  if (!links || !links->camera.CameraPositionXEntry || !links->camera.CameraPositionYEntry ||
      !links->camera.CameraPositionZEntry)
    return false;
  if (links->camera.GetCameraRecordEntry && !links->camera.GetCameraRecordEntry(camera)) return false;
  *out = pm_Vec3{links->camera.CameraPositionXEntry(camera), links->camera.CameraPositionYEntry(camera),
                 links->camera.CameraPositionZEntry(camera)};
  return true;
}

bool BehindViewer(pm_Vec3 lo, pm_Vec3 hi) {
  const float* p = D().cullPlane;
  for (int corner = 0; corner < 8; ++corner) {
    float x = corner & 1 ? hi.x : lo.x, y = corner & 2 ? hi.y : lo.y, z = corner & 4 ? hi.z : lo.z;
    if (p[0] * x + p[1] * y + p[2] * z + p[3] > 0.0f) return false;
  }
  return true;
}
// A map-unit box (integers or floats) as an engine-unit box.
pm_Vec3 ToEngine(float x, float y, float z) {
  return {x * bm::kMapToEngine, z * bm::kMapToEngine, y * bm::kMapToEngine};
}

void LightmappedStages(bool withStates) {
  Device* d = Dev();
  d->SetTextureStageState(0, TextureStageState::ColorArg1, platform::ta::kTexture);
  d->SetTextureStageState(0, TextureStageState::ColorOp, TextureOp::SelectArg1);
  d->SetTextureStageState(0, TextureStageState::AlphaArg1, platform::ta::kTexture);
  d->SetTextureStageState(0, TextureStageState::AlphaOp, TextureOp::SelectArg1);
  for (uint32_t sampler = 0; sampler < 2; ++sampler) {
    d->SetSamplerState(sampler, SamplerState::AddressU, platform::TextureAddress::Wrap);
    d->SetSamplerState(sampler, SamplerState::AddressV, platform::TextureAddress::Wrap);
    d->SetSamplerState(sampler, SamplerState::MinFilter, platform::TextureFilter::Linear);
    d->SetSamplerState(sampler, SamplerState::MagFilter, platform::TextureFilter::Linear);
    d->SetSamplerState(sampler, SamplerState::MipFilter, platform::TextureFilter::Linear);
    if (sampler == 0) {
      d->SetTextureStageState(1, TextureStageState::ColorArg1, platform::ta::kTexture);
      d->SetTextureStageState(1, TextureStageState::ColorOp, TextureOp::Modulate);
      d->SetTextureStageState(1, TextureStageState::ColorArg2, platform::ta::kCurrent);
      d->SetTextureStageState(1, TextureStageState::AlphaArg1, platform::ta::kCurrent);
      d->SetTextureStageState(1, TextureStageState::AlphaOp, TextureOp::SelectArg1);
    }
  }
  if (withStates) {
    d->SetRenderState(RenderState::AlphaBlendEnable, 1u);
    d->SetRenderState(RenderState::Lighting, 1u);
  }
}

void VertexColouredStages() {
  Device* d = Dev();
  d->SetTextureStageState(0, TextureStageState::ColorArg1, platform::ta::kTexture);
  d->SetTextureStageState(0, TextureStageState::ColorOp, TextureOp::Modulate);
  d->SetTextureStageState(0, TextureStageState::ColorArg2, platform::ta::kDiffuse);
  d->SetTextureStageState(0, TextureStageState::AlphaArg1, platform::ta::kTexture);
  d->SetTextureStageState(0, TextureStageState::AlphaOp, TextureOp::SelectArg1);
  d->SetSamplerState(0, SamplerState::AddressU, platform::TextureAddress::Wrap);
  d->SetSamplerState(0, SamplerState::AddressV, platform::TextureAddress::Wrap);
  d->SetSamplerState(0, SamplerState::MinFilter, platform::TextureFilter::Linear);
  d->SetSamplerState(0, SamplerState::MagFilter, platform::TextureFilter::Linear);
  d->SetSamplerState(0, SamplerState::MipFilter, platform::TextureFilter::Linear);
  for (uint32_t stage = 1; stage < 3; ++stage) {
    d->SetTextureStageState(stage, TextureStageState::ColorOp, TextureOp::Disable);
    d->SetTextureStageState(stage, TextureStageState::AlphaOp, TextureOp::Disable);
  }
}

platform::Texture* LightmapTexture(int32_t index) {
  auto& lightmaps = bm::Store().lightmaps;
  return index >= 0 && index < static_cast<int32_t>(lightmaps.size()) ? lightmaps[index].texture.get() : nullptr;
}
platform::Texture* StoreTexture(int32_t index) {
  auto& textures = bm::Store().textures;
  return index >= 0 && index < static_cast<int32_t>(textures.size()) ? textures[index].texture.get() : nullptr;
}

// A face's triangles as the device takes them: its vertices and its index list
// (three per triangle), or no list for a polygon drawn as the fan of its vertices.
struct FaceTriangles {
  const bm::WorldVertex* vertices = nullptr;
  size_t vertexCount = 0;
  const uint16_t* indices = nullptr;
  size_t triangles = 0;
};

// False when the face has nothing to draw. Polygons and meshes take their index
// lists (checked against their vertices when the map was loaded); a polygon
// without one is the fan over its vertices; a patch its tessellated mesh.
bool TrianglesOf(const bm::BSPFaceRecord& f, FaceTriangles* out) {
  bm::BSPWorld& w = bm::World();
  switch (f.type) {
    case bm::kPolygon:
    case bm::kMesh: {
      if (f.vertexCount <= 0 || f.firstVertex < 0 ||
          static_cast<size_t>(f.firstVertex) + static_cast<size_t>(f.vertexCount) > w.vertices.size())
        return false;
      out->vertices = &w.vertices[static_cast<size_t>(f.firstVertex)];
      out->vertexCount = static_cast<size_t>(f.vertexCount);
      if (f.type == bm::kPolygon && f.indexCount == 0) {
        out->indices = nullptr;
        out->triangles = f.vertexCount >= 3 ? static_cast<size_t>(f.vertexCount) - 2 : 0;
      } else {
        if (f.indexCount < 0 || f.firstIndex < 0 ||
            static_cast<size_t>(f.firstIndex) + static_cast<size_t>(f.indexCount) > w.indices.size())
          return false;
        out->indices = &w.indices[static_cast<size_t>(f.firstIndex)];
        out->triangles = static_cast<size_t>(f.indexCount) / 3;
      }
      return out->triangles > 0;
    }
    case bm::kPatch: {
      if (f.patch < 0 || f.patch >= static_cast<int32_t>(w.patches.size())) return false;
      const bm::PatchMesh& mesh = w.patches[static_cast<size_t>(f.patch)];
      out->triangles = mesh.indices.size() / 3;
      // The device refuses a list that leaves its vertices, drawing nothing of it.
      for (size_t i = 0; i < out->triangles * 3; ++i)
        if (mesh.indices[i] >= mesh.vertices.size()) return false;
      out->vertices = mesh.vertices.data();
      out->vertexCount = mesh.vertices.size();
      out->indices = mesh.indices.data();
      return out->triangles > 0;
    }
    default:
      return false;
  }
}

void DrawFace(const bm::BSPFaceRecord& f) {
  FaceTriangles t;
  if (!TrianglesOf(f, &t)) return;
  Device* d = Dev();
  constexpr uint32_t stride = sizeof(bm::WorldVertex);
  const uint32_t triangles = static_cast<uint32_t>(t.triangles);
  if (t.indices) {
    d->DrawIndexedPrimitiveUP(platform::PrimitiveType::TriangleList, 0, static_cast<uint32_t>(t.vertexCount),
                              triangles, t.indices, platform::Format::Index16, t.vertices, stride);
  } else {
    d->DrawPrimitiveUP(platform::PrimitiveType::TriangleFan, triangles, t.vertices, stride);
  }
  CountTriangles(triangles);
}

bool FaceVisible(int32_t face) {
  return face >= 0 && static_cast<size_t>(face) < D().visible.size() && D().visible[face];
}

// The eye's leaf: the node walk from node 0 on the map-unit eye; -1 without nodes.
int32_t EyeLeaf(pm_Vec3 eyeMap) {
  const bm::BSPWorld& w = bm::World();
  const auto& nodes = w.lumps[bm::kNodes];
  const auto& planes = w.lumps[bm::kPlanes];
  if (nodes.count <= 0) return -1;
  int32_t child = 0;
  for (int64_t steps = 0; child >= 0 && steps <= nodes.count; ++steps) {
    if (child >= nodes.count) return -1;
    const uint8_t* n = nodes.data.data() + int64_t{child} * 36;
    const int32_t plane = Get32(n);
    if (plane < 0 || plane >= planes.count) return -1;
    const uint8_t* p = planes.data.data() + int64_t{plane} * 16;
    const float value = GetF(p) * eyeMap.x + GetF(p + 4) * eyeMap.y + GetF(p + 8) * eyeMap.z - GetF(p + 12);
    child = Get32(n + (value >= 0.0f ? 4 : 8));
  }
  if (child >= 0) return -1;
  const int64_t leaf = -(int64_t{child} + 1);
  return leaf < w.lumps[bm::kLeaves].count ? static_cast<int32_t>(leaf) : -1;
}

const bm::ShaderRecord* ShaderOf(const bm::BSPFaceRecord& f) {
  const auto& shaders = bm::Shaders().Records();
  return f.shader >= 0 && f.shader < static_cast<int32_t>(shaders.size()) ? &shaders[f.shader] : nullptr;
}

void TestFace(int32_t index, pm_Vec3 eyeMap) {
  const bm::BSPWorld& w = bm::World();
  const bm::BSPFaceRecord& f = w.faces[index];
  const bm::ShaderRecord* shader = ShaderOf(f);
  if (shader && shader->sky) return;
  const uint8_t* raw = w.lumps[bm::kFaces].data.data() + int64_t{index} * 104;
  int32_t& flag = D().visible[index];
  if (f.type == bm::kPatch) {
    pm_Vec3 lo = ToEngine(GetF(raw + 60), GetF(raw + 64), GetF(raw + 68));
    pm_Vec3 hi = ToEngine(GetF(raw + 72), GetF(raw + 76), GetF(raw + 80));
    pm_Vec3 a{std::fmin(lo.x, hi.x), std::fmin(lo.y, hi.y), std::fmin(lo.z, hi.z)};
    pm_Vec3 b{std::fmax(lo.x, hi.x), std::fmax(lo.y, hi.y), std::fmax(lo.z, hi.z)};
    if (!BehindViewer(a, b)) flag = 1;
    return;
  }
  if (f.type != bm::kPolygon) {
    flag = 1;
    return;
  }
  const int32_t mode = shader ? shader->cullMode : bm::kCullCounterClockwise;
  if (mode == bm::kCullNone) {
    flag = 1;
    return;
  }
  const uint8_t* v = w.lumps[bm::kVertices].data.data() + int64_t{f.firstVertex} * 44;
  const float s = (eyeMap.x - GetF(v)) * GetF(raw + 84) + (eyeMap.y - GetF(v + 4)) * GetF(raw + 88) +
                  (eyeMap.z - GetF(v + 8)) * GetF(raw + 92);
  if (mode == bm::kCullClockwise) flag = s <= 0.0f;
  else if (mode == bm::kCullCounterClockwise) flag = s >= 0.0f;
  else flag = 1;
}

void Visibility() {
  const bm::BSPWorld& w = bm::World();
  DrawState& ds = D();
  std::fill(ds.visible.begin(), ds.visible.end(), 0);
  if (ds.visible.size() < w.faces.size()) ds.visible.resize(w.faces.size(), 0);
  const pm_Vec3 eyeMap{ds.eye.x * bm::kEngineToMap, ds.eye.z * bm::kEngineToMap, ds.eye.y * bm::kEngineToMap};
  const auto& leaves = w.lumps[bm::kLeaves];
  const auto& leafFaces = w.lumps[bm::kLeafFaces];
  const int32_t eyeLeaf = EyeLeaf(eyeMap);
  const int32_t eyeCluster = eyeLeaf >= 0 ? Get32(leaves.data.data() + int64_t{eyeLeaf} * 48) : -1;
  if (eyeCluster < 0) {
    std::fill(ds.visible.begin(), ds.visible.begin() + static_cast<std::ptrdiff_t>(w.faces.size()), 1);
    return;
  }
  const auto& vis = w.lumps[bm::kVisibility].data;
  const int32_t bytesPerVector = w.visibilityPresent ? Get32(vis.data() + 4) : 0;
  for (int64_t leaf = 0; leaf < leaves.count; ++leaf) {
    const uint8_t* l = leaves.data.data() + leaf * 48;
    const int32_t cluster = Get32(l);
    if (cluster < 0) continue;
    if (w.visibilityPresent) {
      const int64_t byte = 8 + int64_t{eyeCluster} * bytesPerVector + cluster / 8;
      if (byte >= static_cast<int64_t>(vis.size()) || !(vis[byte] & (1u << (cluster % 8)))) continue;
    }
    pm_Vec3 lo = ToEngine(static_cast<float>(Get32(l + 8)), static_cast<float>(Get32(l + 12)),
                          static_cast<float>(Get32(l + 16)));
    pm_Vec3 hi = ToEngine(static_cast<float>(Get32(l + 20)), static_cast<float>(Get32(l + 24)),
                          static_cast<float>(Get32(l + 28)));
    if (BehindViewer(lo, hi)) continue;
    const int64_t first = Get32(l + 32), count = Get32(l + 36);
    for (int64_t k = 0; k < count && first + k < leafFaces.count; ++k) {
      const int32_t face = Get32(leafFaces.data.data() + (first + k) * 4);
      if (face < 0 || face >= static_cast<int32_t>(w.faces.size()) || ds.visible[face]) continue;
      TestFace(face, eyeMap);
    }
  }
}

// The eye: in the reflected pass the mirror's position, which the 3D object
// module's reflection set-up stores in the core record's queue values when
// the pass starts; else the world camera's position.
pm_Vec3 PassEye() {
  core::CoreData* core = Core();
  pm_Vec3 eye{0, 0, 0};
  if (core && core->StencilMode == 2 && core->PassIndex == 1) {
    return pm_Vec3{core->QueueValues[0], core->QueueValues[1], core->QueueValues[2]};
  }
  if (!CameraPosition(WorldCamera(), &eye)) eye = pm_Vec3{0, 0, 0};
  return eye;
}

void ApplyCoordinates(int32_t faceIndex, const bm::ShaderStage& stage) {
  bm::BSPWorld& w = bm::World();
  const bm::BSPFaceRecord& f = w.faces[faceIndex];
  const double t = Seconds();
  const double t2 = (platform::Milliseconds() % 100000u) / 1000.0;
  pm_Vec3 camera;
  // Environment coordinates look from camera 1; without it, from the pass's eye.
  if (stage.coordinateGeneration == 2 && !CameraPosition(1, &camera)) camera = D().eye;
  auto finite = [](double v) { return std::isfinite(v) ? v : 0.0; };
  if (f.type == bm::kPolygon || f.type == bm::kMesh) {
    if (f.vertexCount <= 0) return;
    bm::WorldVertex* v = &w.vertices[f.firstVertex];
    D().changed = true;
    for (int32_t i = 0; i < f.vertexCount; ++i) {
      float& u = v[i].texture[0];
      float& vv = v[i].texture[1];
      if (stage.coordinateGeneration == 2) {
        pm_Vec3 e{camera.x - v[i].position[0], camera.y - v[i].position[1], camera.z - v[i].position[2]};
        float len = std::sqrt(e.x * e.x + e.y * e.y + e.z * e.z);
        if (len > 0.0f) e = pm_Vec3{e.x / len, e.y / len, e.z / len};
        u = v[i].normal[0] + e.x;
        vv = v[i].normal[1] + e.y;
      }
      for (const bm::TexCoordModifier& m : stage.modifiers) {
        const double angle = finite(t * m.rotation * std::numbers::pi / 180.0);
        if (angle != 0.0) {
          const double c = std::cos(angle), s = std::sin(angle), du = u - 0.5, dv = vv - 0.5;
          u = static_cast<float>(0.5 + du * c - dv * s);
          vv = static_cast<float>(0.5 + du * s + dv * c);
        }
        if (m.scale[0] != 0.0f || m.scale[1] != 0.0f) u *= m.scale[0], vv *= m.scale[1];
        const double ds = ReduceScroll(t2 * m.scroll[0]), dt = ReduceScroll(t2 * m.scroll[1]);
        if (ds != 0.0 || dt != 0.0) u = static_cast<float>(u + ds), vv = static_cast<float>(vv + dt);
      }
    }
    return;
  }
  if (f.type != bm::kPatch || f.patch < 0 || f.patch >= static_cast<int32_t>(w.patches.size())) return;
  auto& vertices = w.patches[f.patch].vertices;
  // The save area is as large as the patch.
  D().savedPatch.resize(vertices.size() * 2);
  for (size_t i = 0; i < vertices.size(); ++i)
    D().savedPatch[i * 2] = vertices[i].texture[0], D().savedPatch[i * 2 + 1] = vertices[i].texture[1];
  D().changed = true;
  for (bm::WorldVertex& v : vertices) {
    float& u = v.texture[0];
    float& vv = v.texture[1];
    if (stage.coordinateGeneration == 2) {
      pm_Vec3 e{camera.x - v.position[0], camera.y - v.position[1], camera.z - v.position[2]};
      float len = std::sqrt(e.x * e.x + e.y * e.y + e.z * e.z);
      if (len > 0.0f) e = pm_Vec3{e.x / len, e.y / len, e.z / len};
      u = v.position[0] + e.x;
      vv = v.position[1] + e.y;
    }
    for (const bm::TexCoordModifier& m : stage.modifiers) {
      if (m.scale[0] != 0.0f || m.scale[1] != 0.0f) u *= m.scale[0], vv *= m.scale[1];
      const double ds = finite(t2 * m.scroll[0]), dt = finite(t2 * m.scroll[1]);
      if (ds != 0.0 || dt != 0.0) u = static_cast<float>(u + ds), vv = static_cast<float>(vv + dt);
    }
  }
}

// The visible faces of a group to draw, lightmap by lightmap and in the group's
// order within each lightmap when `byLightmap`, else in the group's order;
// `drawable` picks the faces that count. A texture change between two draws
// costs the rasteriser a whole new set of sampling state, so a group whose
// faces take turns between lightmaps binds each lightmap once instead of once
// per face, where the order of its faces does not change the picture.
template <typename Drawable>
const std::vector<int32_t>& FaceOrder(const bm::BSPDrawGroup& group, bool byLightmap, Drawable drawable) {
  DrawState& ds = D();
  const auto& faces = bm::World().faces;
  const size_t lightmaps = bm::Store().lightmaps.size();
  ds.faceOrder.clear();
  ds.lightmapCounts.assign(lightmaps + 2, 0);
  // Key 0: no lightmap (or one outside the store); key k: lightmap k - 1.
  auto key = [&](int32_t face) {
    const int32_t l = faces[static_cast<size_t>(face)].lightmap;
    return l >= 0 && static_cast<size_t>(l) < lightmaps ? static_cast<size_t>(l) + 1 : size_t{0};
  };
  int32_t lastKey = -1;
  bool sorted = true;
  for (int32_t face : group.faces) {
    if (!FaceVisible(face) || !drawable(faces[static_cast<size_t>(face)])) continue;
    const size_t k = key(face);
    sorted = sorted && static_cast<int32_t>(k) >= lastKey;
    lastKey = static_cast<int32_t>(k);
    ds.faceOrder.push_back(face);
    ++ds.lightmapCounts[k + 1];
  }
  if (sorted || !byLightmap) return ds.faceOrder;
  for (size_t k = 1; k < ds.lightmapCounts.size(); ++k) ds.lightmapCounts[k] += ds.lightmapCounts[k - 1];
  ds.sortedFaces.resize(ds.faceOrder.size());
  for (int32_t face : ds.faceOrder) ds.sortedFaces[static_cast<size_t>(ds.lightmapCounts[key(face)]++)] = face;
  return ds.sortedFaces;
}

// ---- Merged draws ----
// Faces that share every state go to the device as one indexed triangle list
// instead of one draw each: their vertices are gathered in the batch (after
// their texture-coordinate effects), a polygon's fan becoming a list of its
// triangles, an index list keeping its own. The triangles and their order are
// those of the draws one by one.

void FlushBatch() {
  DrawState& ds = D();
  if (ds.batchIndexCount) {
    const uint32_t triangles = static_cast<uint32_t>(ds.batchIndexCount / 3);
    Dev()->DrawIndexedPrimitiveUP(platform::PrimitiveType::TriangleList, 0, static_cast<uint32_t>(ds.batchVertexCount),
                                  triangles, ds.batchIndices.data(), platform::Format::Index16,
                                  ds.batchVertices.data(), sizeof(bm::WorldVertex));
    CountTriangles(triangles);
  }
  ds.batchVertexCount = 0;
  ds.batchIndexCount = 0;
}

// Adds a face's triangles to the batch, drawing the batch first when the face
// would take it past its limits. False when the face is too large for any
// batch: it is drawn on its own. A face with nothing to draw adds nothing.
bool AddToBatch(const bm::BSPFaceRecord& f) {
  DrawState& ds = D();
  FaceTriangles t;
  if (!TrianglesOf(f, &t)) return true;
  if (t.vertexCount > kBatchVertexLimit || t.triangles > ds.batchTriangleLimit) return false;
  if (ds.batchVertexCount + t.vertexCount > kBatchVertexLimit ||
      ds.batchIndexCount / 3 + t.triangles > ds.batchTriangleLimit)
    FlushBatch();
  const size_t vertexEnd = ds.batchVertexCount + t.vertexCount, indexEnd = ds.batchIndexCount + t.triangles * 3;
  if (ds.batchVertices.size() < vertexEnd) ds.batchVertices.resize(std::max(vertexEnd, ds.batchVertices.size() * 2));
  if (ds.batchIndices.size() < indexEnd) ds.batchIndices.resize(std::max(indexEnd, ds.batchIndices.size() * 2));
  const auto base = static_cast<uint16_t>(ds.batchVertexCount);
  std::memcpy(&ds.batchVertices[ds.batchVertexCount], t.vertices, t.vertexCount * sizeof(bm::WorldVertex));
  uint16_t* out = &ds.batchIndices[ds.batchIndexCount];
  if (t.indices) {
    for (size_t i = 0; i < t.triangles * 3; ++i) out[i] = static_cast<uint16_t>(base + t.indices[i]);
  } else {
    // Triangle i of a fan is (i, i + 1, 0) as the device walks it: its first
    // vertex leads, as flat shading wants, and the rasteriser sets the triangle
    // up from the same corner, so depths and coordinates round the same way.
    for (size_t i = 1; i + 1 < t.vertexCount; ++i, out += 3) {
      out[0] = static_cast<uint16_t>(base + i);
      out[1] = static_cast<uint16_t>(base + i + 1);
      out[2] = base;
    }
  }
  ds.batchVertexCount = vertexEnd;
  ds.batchIndexCount = indexEnd;
  return true;
}

void AddOrDraw(const bm::BSPFaceRecord& f) {
  if (AddToBatch(f)) return;
  FlushBatch();
  DrawFace(f);
}

// ---- Draws from the map's device buffers ----
// Faces whose vertices the stage does not change are drawn from buffers made
// once per map: their triangles are runs of the index buffer, neighbouring
// runs merge, and one call draws them all. Nothing is copied per frame.

// The faces of a group in the order the group draws them when nothing hides
// any: a textured group's lightmap by lightmap.
std::vector<int32_t> LayoutOrder(const bm::BSPDrawGroup& group) {
  std::vector<int32_t> faces = group.faces;
  if (group.key > -2) {
    const auto& all = bm::World().faces;
    std::stable_sort(faces.begin(), faces.end(),
                     [&](int32_t a, int32_t b) { return all[static_cast<size_t>(a)].lightmap < all[static_cast<size_t>(b)].lightmap; });
  }
  return faces;
}

// Makes the loaded map's buffers on the world's device when the map or the
// device changed. False when there are none to draw from (a device whose
// indices stop at 16 bits, too many vertices, a buffer it would not make):
// the faces are then drawn from memory.
bool MapInBuffers() {
  MapBuffers& b = D().buffers;
  const bm::BSPWorld& w = bm::World();
  Device* d = Dev();
  if (b.device == d && b.serial == w.serial) return b.vertices && b.indices;
  b = MapBuffers{};
  b.device = d, b.serial = w.serial;
  uint64_t vertexCount = w.vertices.size();
  std::vector<uint32_t> patchBase(w.patches.size());
  for (size_t p = 0; p < w.patches.size(); ++p) {
    patchBase[p] = static_cast<uint32_t>(std::min<uint64_t>(vertexCount, UINT32_MAX));
    vertexCount += w.patches[p].vertices.size();
  }
  const uint64_t vertexBytes = vertexCount * sizeof(bm::WorldVertex);
  // 32-bit indices: a device that takes them reaches past 65,535.
  const uint32_t maxIndex = d->GetCaps().maxVertexIndex;
  if (vertexCount == 0 || maxIndex <= 0xFFFF || vertexCount - 1 > maxIndex || vertexBytes > UINT32_MAX) return false;
  std::vector<uint32_t> indices;
  b.firstIndex.assign(w.faces.size(), 0);
  b.triangles.assign(w.faces.size(), 0);
  std::vector<uint8_t> placed(w.faces.size(), 0);
  for (size_t g = w.groups.size(); g-- > 0;) {
    for (int32_t face : LayoutOrder(w.groups[g])) {
      if (face < 0 || static_cast<size_t>(face) >= w.faces.size() || placed[static_cast<size_t>(face)]) continue;
      placed[static_cast<size_t>(face)] = 1;
      const bm::BSPFaceRecord& f = w.faces[static_cast<size_t>(face)];
      FaceTriangles t;
      if (!TrianglesOf(f, &t)) continue;
      const uint32_t base = f.type == bm::kPatch ? patchBase[static_cast<size_t>(f.patch)] : static_cast<uint32_t>(f.firstVertex);
      b.firstIndex[static_cast<size_t>(face)] = static_cast<uint32_t>(indices.size());
      b.triangles[static_cast<size_t>(face)] = static_cast<uint32_t>(t.triangles);
      if (t.indices) {
        for (size_t i = 0; i < t.triangles * 3; ++i) indices.push_back(base + t.indices[i]);
      } else {
        // As the memory draws take a fan: (i, i + 1, 0), its first vertex leading.
        for (uint32_t i = 1; i + 1 < t.vertexCount; ++i) indices.insert(indices.end(), {base + i, base + i + 1, base});
      }
    }
  }
  const uint64_t indexBytes = uint64_t{indices.size()} * 4;
  if (indices.empty() || indexBytes > UINT32_MAX) return false;
  auto vertices = d->CreateVertexBuffer(static_cast<uint32_t>(vertexBytes), platform::usage::kWriteOnly,
                                        bm::kWorldVertexFormat, platform::Pool::Managed);
  auto list = d->CreateIndexBuffer(static_cast<uint32_t>(indexBytes), platform::usage::kWriteOnly,
                                   platform::Format::Index32, platform::Pool::Managed);
  if (!vertices || !list) return false;
  constexpr uint32_t stride = sizeof(bm::WorldVertex);
  if (!w.vertices.empty() &&
      vertices->Write(0, static_cast<uint32_t>(w.vertices.size()) * stride, w.vertices.data()) != platform::Result::Ok)
    return false;
  for (size_t p = 0; p < w.patches.size(); ++p) {
    const auto& pv = w.patches[p].vertices;
    if (!pv.empty() && vertices->Write(patchBase[p] * stride, static_cast<uint32_t>(pv.size()) * stride, pv.data()) !=
                           platform::Result::Ok)
      return false;
  }
  void* into = nullptr;
  if (list->Lock(0, 0, &into, 0) != platform::Result::Ok || !into) return false;
  std::memcpy(into, indices.data(), indexBytes);
  list->Unlock();
  b.vertices = std::move(vertices);
  b.indices = std::move(list);
  b.vertexCount = static_cast<uint32_t>(vertexCount);
  return true;
}

void FlushRuns() {
  DrawState& ds = D();
  if (ds.runs.empty()) return;
  Device* d = Dev();
  d->SetStreamSource(0, ds.buffers.vertices.get(), 0, sizeof(bm::WorldVertex));
  d->SetIndices(ds.buffers.indices.get());
  uint32_t triangles = 0;
  for (const platform::IndexedRun& r : ds.runs) triangles += r.count;
  d->DrawIndexedRuns(platform::PrimitiveType::TriangleList, ds.runs.data(), static_cast<uint32_t>(ds.runs.size()));
  CountTriangles(triangles);
  ds.runs.clear();
}

// Adds a face's run of the index buffer to the draw, joined to the last run
// when it follows it (within the device's triangles per draw).
void AddRun(int32_t face) {
  DrawState& ds = D();
  const MapBuffers& b = ds.buffers;
  if (face < 0 || static_cast<size_t>(face) >= b.triangles.size()) return;
  const uint32_t count = b.triangles[static_cast<size_t>(face)], first = b.firstIndex[static_cast<size_t>(face)];
  if (count == 0) return;
  if (!ds.runs.empty()) {
    platform::IndexedRun& last = ds.runs.back();
    if (last.startIndex + last.count * 3 == first && uint64_t{last.count} + count <= ds.batchTriangleLimit) {
      last.count += count;
      return;
    }
  }
  ds.runs.push_back(platform::IndexedRun{0, 0, b.vertexCount, first, count});
}

// Draws what either kind of draw has gathered.
void Flush() {
  FlushBatch();
  FlushRuns();
}

// Whether a stage's faces may be drawn in any order: opaque stages, whose depth
// test sorts them out, as the textured groups are; and blends whose result
// does not depend on the order (adding, multiplying by the colour) when they
// leave the depth buffer alone. Alpha blending keeps the group's order.
bool AnyOrder(const bm::ShaderStage& stage) {
  const int32_t src = stage.sourceBlend, dst = stage.destinationBlend;
  if (src == bm::kBlendOne && dst == bm::kBlendZero) return true;
  if (stage.depthWrite) return false;
  return (src == bm::kBlendOne && dst == bm::kBlendOne) || (src == bm::kBlendDestColor && dst == bm::kBlendZero) ||
         (src == bm::kBlendZero && dst == bm::kBlendSrcColor);
}

void DrawShaderGroup(const bm::BSPDrawGroup& group, bool buffers) {
  Device* d = Dev();
  const int32_t shaderIndex = -group.key - 2;
  auto& shaders = bm::Shaders().Records();
  if (shaderIndex < 0 || shaderIndex >= static_cast<int32_t>(shaders.size())) return;
  const bm::ShaderRecord& shader = shaders[shaderIndex];
  d->SetRenderState(RenderState::CullMode, static_cast<uint32_t>(shader.cullMode));
  d->SetTexture(1, nullptr);
  D().batchTriangleLimit = std::max<uint32_t>(d->GetCaps().maxPrimitiveCount, 1u);
  for (size_t s = 0; s < shader.stages.size(); ++s) {
    const bm::ShaderStage& stage = shader.stages[s];
    if (stage.mapCount <= 0) continue;
    const int32_t count = std::min<int32_t>(stage.mapCount, bm::kMaxStageMaps);
    const int32_t frame = AnimationFrame(Seconds(), stage.animationFrequency, count);
    const std::string& name = stage.mapNames[frame];
    const bool lightmap = name.size() == 9 && strncasecmp(name.c_str(), "$lightmap", 9) == 0;
    if (!lightmap && stage.textures[frame] >= 0) d->SetTexture(0, StoreTexture(stage.textures[frame]));
    d->SetRenderState(RenderState::SrcBlend, static_cast<uint32_t>(stage.sourceBlend));
    d->SetRenderState(RenderState::DestBlend, static_cast<uint32_t>(stage.destinationBlend));
    d->SetRenderState(RenderState::ZFunc, static_cast<uint32_t>(stage.depthFunction));
    d->SetRenderState(RenderState::ZWriteEnable, static_cast<uint32_t>(stage.depthWrite));
    d->SetRenderState(RenderState::AlphaTestEnable, static_cast<uint32_t>(stage.alphaTest));
    d->SetRenderState(RenderState::AlphaRef, static_cast<uint32_t>(stage.alphaReference));
    d->SetRenderState(RenderState::AlphaFunc, static_cast<uint32_t>(stage.alphaFunction));
    d->SetTextureStageState(0, TextureStageState::TexCoordIndex, stage.coordinateGeneration == 1 ? 1u : 0u);
    d->SetTextureStageState(1, TextureStageState::TexCoordIndex, 1u);
    // The stage's faces share every state but a "$lightmap" frame's lightmap:
    // one draw for all of them, or one per lightmap.
    // A stage that changes the faces' coordinates draws them from memory.
    const bool fromBuffers = buffers && stage.coordinateGeneration != 2 && stage.modifiers.empty();
    bool bound = false;
    platform::Texture* boundLightmap = nullptr;
    for (int32_t face : FaceOrder(group, lightmap && AnyOrder(stage), [](const bm::BSPFaceRecord&) { return true; })) {
      const bm::BSPFaceRecord& f = bm::World().faces[static_cast<size_t>(face)];
      if (lightmap) {
        platform::Texture* own = LightmapTexture(f.lightmap);
        if (!bound || own != boundLightmap) Flush(), d->SetTexture(0, own), boundLightmap = own, bound = true;
      }
      if (fromBuffers) {
        AddRun(face);
      } else {
        ApplyTexCoordEffects(face, shaderIndex, static_cast<int32_t>(s));
        AddOrDraw(f);
        RestoreTexCoords(face);
      }
      ++D().groupDrawn;
    }
    Flush();
    d->SetTextureStageState(0, TextureStageState::TexCoordIndex, 0u);
    d->SetTextureStageState(1, TextureStageState::TexCoordIndex, 1u);
    if (D().groupDrawn == 0) return;
  }
}

void DrawTexturedGroup(const bm::BSPDrawGroup& group, bool buffers) {
  Device* d = Dev();
  d->SetTexture(0, group.key >= 0 ? StoreTexture(group.key) : nullptr);
  d->SetRenderState(RenderState::SrcBlend, platform::Blend::One);
  d->SetRenderState(RenderState::DestBlend, platform::Blend::Zero);
  d->SetRenderState(RenderState::ZFunc, platform::Cmp::LessEqual);
  d->SetRenderState(RenderState::ZWriteEnable, 1u);
  d->SetRenderState(RenderState::CullMode, platform::Cull::None);
  d->SetRenderState(RenderState::AlphaTestEnable, 0u);
  D().batchTriangleLimit = std::max<uint32_t>(d->GetCaps().maxPrimitiveCount, 1u);
  bool bound = false;
  platform::Texture* lightmap = nullptr;
  // The group is opaque and depth-tested: its faces cover the same pixels in any order.
  for (int32_t face : FaceOrder(group, true, [](const bm::BSPFaceRecord& f) { return f.drawKey >= 0; })) {
    const bm::BSPFaceRecord& f = bm::World().faces[static_cast<size_t>(face)];
    // Faces of a group mostly share lightmaps: bind one only when it changes,
    // after drawing what the last one lit.
    platform::Texture* own = LightmapTexture(f.lightmap);
    if (!bound || own != lightmap) Flush(), d->SetTexture(1, own), lightmap = own, bound = true;
    if (f.type == bm::kMesh) {
      Flush();
      VertexColouredStages();
      if (buffers) AddRun(face), FlushRuns();
      else DrawFace(f);
      LightmappedStages(false);
    } else if (buffers) {
      AddRun(face);
    } else {
      AddOrDraw(f);
    }
    ++D().groupDrawn;
  }
  Flush();
}
}  // namespace

int32_t AnimationFrame(double seconds, float frequency, int32_t count) {
  if (!(frequency > 0.0f) || count <= 0) return 0;
  const double value = std::fmod(seconds * frequency * count / 10.0, static_cast<double>(count));
  if (!std::isfinite(value) || value < 0.0) return 0;
  return std::min(static_cast<int32_t>(value), count - 1);
}

double ReduceScroll(double value) {
  if (!std::isfinite(value)) return 0.0;
  if (value <= 1.0) return value;
  const double rest = std::fmod(value, 1.0);
  return rest == 0.0 ? 1.0 : rest;
}

void ReleaseMapBuffers() {
  D().runs.clear();
  D().buffers = MapBuffers{};
}

const std::vector<int32_t>& VisibleFaceFlags() { return D().visible; }
int32_t LastGroupDrawnFaces() { return D().groupDrawn; }

void DrawWorld() {
  Device* d = Dev();
  if (!d) return;
  // A frame nobody looks at, without a map: nothing would be drawn, and the
  // states set around the map's draw would be set for nothing.
  const bm::BSPWorld& w = bm::World();
  if ((!w.loaded || w.vertices.empty()) && platform::TargetDrawingSkipped(d)) {
    if (D().buffers.serial) ReleaseMapBuffers();  // the map they held is gone
    return;
  }
  d->SetTransform(platform::TransformState::World, platform::DeviceMatrix::Identity());
  platform::Material material;
  material.diffuse = {1, 1, 1, 1};
  material.ambient = {1, 1, 1, 1};
  d->SetMaterial(material);
  d->SetRenderState(RenderState::Lighting, 1u);
  d->SetRenderState(RenderState::FillMode, platform::Fill::Solid);
  d->SetRenderState(RenderState::Lighting, 1u);
  d->SetRenderState(RenderState::FogEnable, 1u);
  d->SetRenderState(RenderState::AlphaTestEnable, 0u);
  d->SetRenderState(RenderState::AlphaFunc, platform::Cmp::Always);
  d->SetRenderState(RenderState::ZEnable, 1u);
  d->SetRenderState(RenderState::ZWriteEnable, 1u);
  d->SetRenderState(RenderState::AlphaBlendEnable, 0u);
  d->SetRenderState(RenderState::ColorVertex, 1u);
  d->SetRenderState(RenderState::DiffuseMaterialSource, platform::MaterialSource::Color1);
  d->SetRenderState(RenderState::SpecularMaterialSource, platform::MaterialSource::Material);
  d->SetRenderState(RenderState::AmbientMaterialSource, platform::MaterialSource::Material);
  d->SetRenderState(RenderState::EmissiveMaterialSource, platform::MaterialSource::Material);
  d->SetRenderState(RenderState::SpecularEnable, 0u);
  d->SetTextureStageState(0, TextureStageState::TexCoordIndex, 0u);
  d->SetTextureStageState(0, TextureStageState::TextureTransformFlags, platform::TextureTransformFlags::Disable);

  DrawBSPWorld();

  d->SetRenderState(RenderState::AlphaBlendEnable, 0u);
  d->SetRenderState(RenderState::SrcBlend, platform::Blend::One);
  d->SetRenderState(RenderState::DestBlend, platform::Blend::Zero);
  d->SetRenderState(RenderState::AlphaTestEnable, 0u);
  d->SetRenderState(RenderState::SpecularEnable, 1u);
  d->SetRenderState(RenderState::ZWriteEnable, 1u);
  d->SetRenderState(RenderState::ZEnable, 1u);
  d->SetRenderState(RenderState::ZFunc, platform::Cmp::LessEqual);
  d->SetRenderState(RenderState::CullMode, platform::Cull::CCW);
  d->SetSamplerState(0, SamplerState::MagFilter, platform::TextureFilter::Linear);
  d->SetSamplerState(0, SamplerState::MinFilter, platform::TextureFilter::Linear);
  d->SetSamplerState(0, SamplerState::MipFilter, platform::TextureFilter::Linear);
  d->SetTextureStageState(0, TextureStageState::TexCoordIndex, 0u);
  d->SetRenderState(RenderState::FogEnable, 0u);
}

void DrawBSPWorld() {
  const bm::BSPWorld& w = bm::World();
  Device* d = Dev();
  if (!d || !w.loaded || w.vertices.empty()) {
    if (D().buffers.serial) ReleaseMapBuffers();  // the map they held is gone
    return;
  }
  const platform::DeviceMatrix view = d->GetTransform(platform::TransformState::View);
  for (int r = 0; r < 4; ++r) D().cullPlane[r] = view.m[r][2] + view.m[r][3];
  D().eye = PassEye();
  Visibility();
  d->SetShaderProgram(nullptr);
  d->SetFVF(bm::kWorldVertexFormat);
  LightmappedStages(true);
  for (int32_t g = static_cast<int32_t>(w.groups.size()) - 1; g >= 0; --g) DrawFaceGroup(g);
  // The map's buffers stay the map's: later draws bind their own.
  if (D().buffers.vertices) d->SetStreamSource(0, nullptr, 0, 0), d->SetIndices(nullptr);
  d->SetTextureStageState(1, TextureStageState::ColorOp, TextureOp::Disable);
  d->SetTextureStageState(2, TextureStageState::ColorOp, TextureOp::Disable);
}

void DrawFaceGroup(int32_t group) {
  const bm::BSPWorld& w = bm::World();
  D().groupDrawn = 0;
  if (!Dev() || group < 0 || group >= static_cast<int32_t>(w.groups.size())) return;
  const bm::BSPDrawGroup& g = w.groups[group];
  const bool buffers = MapInBuffers();
  if (g.key <= -2) DrawShaderGroup(g, buffers);
  else DrawTexturedGroup(g, buffers);
}

void ApplyTexCoordEffects(int32_t face, int32_t shader, int32_t stage) {
  D().changed = false;
  const bm::BSPWorld& w = bm::World();
  const auto& shaders = bm::Shaders().Records();
  if (face < 0 || face >= static_cast<int32_t>(w.faces.size())) return;
  if (shader < 0 || shader >= static_cast<int32_t>(shaders.size())) return;
  if (stage < 0 || stage >= static_cast<int32_t>(shaders[shader].stages.size())) return;
  const bm::ShaderStage& s = shaders[shader].stages[stage];
  if (s.coordinateGeneration != 2 && s.modifiers.empty()) return;
  ApplyCoordinates(face, s);
}

void RestoreTexCoords(int32_t face) {
  if (!D().changed) return;
  D().changed = false;
  bm::BSPWorld& w = bm::World();
  if (face < 0 || face >= static_cast<int32_t>(w.faces.size())) return;
  const bm::BSPFaceRecord& f = w.faces[face];
  if (f.type == bm::kPolygon || f.type == bm::kMesh) {
    const uint8_t* raw = w.lumps[bm::kVertices].data.data();
    for (int32_t i = 0; i < f.vertexCount; ++i) {
      const uint8_t* v = raw + (int64_t{f.firstVertex} + i) * 44;
      w.vertices[f.firstVertex + i].texture[0] = GetF(v + 12);
      w.vertices[f.firstVertex + i].texture[1] = GetF(v + 16);
    }
  } else if (f.type == bm::kPatch && f.patch >= 0 && f.patch < static_cast<int32_t>(w.patches.size())) {
    auto& vertices = w.patches[f.patch].vertices;
    const auto& saved = D().savedPatch;
    for (size_t i = 0; i < vertices.size() && i * 2 + 1 < saved.size(); ++i)
      vertices[i].texture[0] = saved[i * 2], vertices[i].texture[1] = saved[i * 2 + 1];
  }
}

}  // namespace engine::world::bspworld
