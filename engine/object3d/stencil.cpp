// Mirrors, shadow volumes and the screen quad: the passes at 2000 and 11000,
// the mirror and shadow-volume lists, and the making of shadow volume meshes.
#include "engine/object3d/stencil.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <unordered_map>

#include "engine/camera/camera_record.h"
#include "engine/core/core_data.h"
#include "engine/core/module_link_table.h"
#include "engine/object3d/frame.h"
#include "engine/object3d/geometry_builders.h"
#include "engine/object3d/library.h"
#include "engine/object3d/mesh_settings.h"
#include "engine/object3d/passes.h"
#include "engine/object3d/render_queue.h"
#include "engine/object3d/shadow_volume.h"
#include "engine/object3d/vertex_format.h"
#include "platform/math/math.h"

namespace engine::object3d {

namespace pm = platform::math;
using platform::RenderState;
using TSS = platform::TextureStageState;

namespace {

// Drives the stencil-based effects and keeps in one StencilModule the state their steps hand to
// each other. For a mirror, DrawReflectiveList marks its pixels and records its plane,
// ReflectionStencilPass reflects the view in that plane and limits drawing to the marked pixels,
// and ShadowQuadPass tints them and puts the view back. For shadows, MakeShadowMesh builds a
// volume, UpdateLimbShadowVolume extrudes it, DrawShadowVolumeList counts it in the stencil, and
// ShadowQuadPass darkens the counted pixels. Code that sets device states directly must also
// correct the queue's cache, or later mesh drawing works from stale values.
struct StencilModule {
  StencilSettings settings;
  // Filled by the first mirror in DrawReflectiveList and read by both passes, so the list has to
  // run before them.
  ReflectionState reflection;
  // Both hooks may stay null; each is tested before it is called.
  MeshEffectFileLoader loader = nullptr;
  MeshTableEffectAttacher attacher = nullptr;
  std::unique_ptr<platform::VertexBuffer> quadBuffer;
  // The device quadBuffer was made on. FillScreenQuad compares it with the current device and
  // makes the buffer anew when they differ.
  platform::Device* quadDevice = nullptr;
  // Owned through a raw pointer: MakeScreenQuad releases it into here and ReleaseStencilResources
  // deletes it.
  MeshRecord* quadMesh = nullptr;
  // The draw-less fallback of the quad: drawn straight to clip space.
  bool quadWithoutEffect = false;
};

// A function-local static is built on first use, so the module does not depend on the order in
// which other globals are initialised.
StencilModule& M() {
  static StencilModule module;
  return module;
}

platform::DeviceMatrix StencilToDevice(const Mat4& m) { return ToDeviceMatrix(m); }
Mat4 StencilFromDevice(const platform::DeviceMatrix& d) { return FromDeviceMatrix(d); }
bool CameraBit(const ObjectRecord* object) { return PassCameraSees(object); }

uint32_t FogState() {
  core::CoreData* core = core::GetCoreData();
  return core && core->FogFlag ? 1u : 0u;
}

// Draws the quad buffer as a two-triangle strip of transformed, coloured vertices.
void DrawQuadStrip(platform::Device* device) {
  StencilModule& m = M();
  // FillScreenQuad may have failed to make the buffer; the quad is then skipped with no state
  // touched.
  if (!m.quadBuffer) return;
  // Transformed vertices carry their colour: nothing lights them.
  device->SetRenderState(RenderState::Lighting, 0u);
  device->SetShaderProgram(nullptr);
  device->SetFVF(kScreenQuadFvf);
  device->SetStreamSource(0, m.quadBuffer.get(), 0, sizeof(ScreenQuadVertex));
  device->DrawPrimitive(platform::PrimitiveType::TriangleStrip, 0, 2);
  // The mesh drawing's cache no longer tells what the device holds.
  ObjectManager& q = Queue();
  // The values -1, null and false match no real state, so the next mesh sets its own lighting,
  // buffer, format and layout again.
  q.cache.lighting = -1;
  q.cache.vertexBuffer = nullptr;
  q.cache.vertexFormat = -1;
  q.cache.layoutSet = false;
  q.cache.forceStreams = true;
  q.cache.forceShader = true;
}

// Stage 0 shows the diffuse colour (colour and alpha); the later stages are off.
void DiffuseStage(platform::Device* device) {
  device->SetTexture(0, nullptr);
  device->SetTextureStageState(0, TSS::ColorOp, platform::TextureOp::SelectArg1);
  device->SetTextureStageState(0, TSS::ColorArg1, platform::ta::kDiffuse);
  device->SetTextureStageState(0, TSS::AlphaOp, platform::TextureOp::SelectArg1);
  device->SetTextureStageState(0, TSS::AlphaArg1, platform::ta::kDiffuse);
  device->SetTextureStageState(1, TSS::ColorOp, platform::TextureOp::Disable);
  device->SetTextureStageState(1, TSS::AlphaOp, platform::TextureOp::Disable);
  // Stage 0 has just lost its texture, so the remembered texture key must go too, or a mesh with
  // that same key could be drawn untextured.
  Queue().cache.lastTextureKey = kNoTextureKey;
}

// The position of a device light; false when the device has no such light.
bool DeviceLight(platform::Device* device, int32_t light, platform::Light* out) {
  if (light < 0 || !device) return false;
  return device->GetLight(static_cast<uint32_t>(light), *out) == platform::Result::Ok;
}

// The shadow light's position: the stored point for -1 or a number that is no device light.
Vec3 ShadowLightPosition(platform::Device* device) {
  const StencilSettings& s = M().settings;
  platform::Light light;
  // The light is read from the device at each call, so a moving light is followed without anyone
  // updating shadowLightPoint.
  if (s.shadowLight != -1 && DeviceLight(device, s.shadowLight, &light)) {
    return Vec3{light.position.x, light.position.y, light.position.z};
  }
  return s.shadowLightPoint;
}

// A grid cell index of a coordinate: cells a hair wider than 0.01, so that two
// values within 0.01 always lie in the same or neighbouring cells.
int64_t Cell(float v) { return static_cast<int64_t>(std::floor(static_cast<double>(v) / 0.0100001)); }

// Integer cell coordinates, so equality is exact; closeness is left to Within once the candidate
// cells are found.
struct CellKey {
  int64_t x, y, z;
  bool operator==(const CellKey&) const = default;
};
struct CellKeyHash {
  size_t operator()(const CellKey& k) const {
    // The mixing only spreads the keys over the buckets. Equality decides a match, so changing
    // these constants could alter speed but not which vertices are found.
    uint64_t h = static_cast<uint64_t>(k.x) * 0x9E3779B97F4A7C15ull;
    h ^= static_cast<uint64_t>(k.y) + 0x7F4A7C159E3779B9ull + (h << 6) + (h >> 2);
    h ^= static_cast<uint64_t>(k.z) + 0x94D049BB133111EBull + (h << 6) + (h >> 2);
    return static_cast<size_t>(h);
  }
};

// The blending set for stencil-only drawing stays while meshes that are
// neither transparent nor ghosts are drawn: the cache is told that the
// device holds what such a mesh would ask for.
void HoldBlendForPlainMeshes(ObjectManager& q) {
  // Shadow and mirror drawing use the factors Zero and One, which leave the colour already on
  // screen as it is. If a plain mesh reset the blending, the volumes would show up as solid
  // shapes.
  q.cache.transparency = 0;
  q.cache.ghost = 0;
  // Taken from a default-built MeshRecord, so it follows the record's own default should that
  // change; it is read once and kept.
  static const int32_t kPlainGhostMode = MeshRecord{}.render->ghostMode;
  q.cache.ghostMode = kPlainGhostMode;
}

// Tests each axis on its own, so the match region is a box and not a sphere: an offset of 0.009 on
// all three axes matches although the distance is about 0.0156.
bool Within(const float* a, const float* b) {
  return std::fabs(a[0] - b[0]) <= 0.01f && std::fabs(a[1] - b[1]) <= 0.01f && std::fabs(a[2] - b[2]) <= 0.01f;
}

}  // namespace

StencilSettings& Stencil() { return M().settings; }
ReflectionState& Reflection() { return M().reflection; }

// Set the loader before making shadow meshes in mode 1 or the screen quad. Without it
// MakeShadowMesh falls back to extruding on the processor, and the quad is drawn with no effect.
void SetStencilEffectHooks(MeshEffectFileLoader loader, MeshTableEffectAttacher attacher) {
  M().loader = loader;
  M().attacher = attacher;
}

// ---- Shadow volume meshes ----

void CarryBonesToShadowMesh(const MeshRecord* mesh, const std::vector<int32_t>& table, MeshRecord* shadow, bool grid) {
  // Gives the volume the caster's bones. The first n volume vertices, n being the caster's vertex
  // count, find their source through the table; those beyond n find it by position. With grid
  // false the positions are compared pair by pair, which gives the same matches more slowly.
  if (!mesh || !shadow) return;
  // The count is capped by the bones really stored, and a negative count becomes zero, so the
  // loops below stay inside the array.
  const size_t boneCount = std::min(static_cast<size_t>(std::max(mesh->boneCount, 0)), mesh->Bones().size());
  shadow->boneCount = static_cast<int32_t>(boneCount);
  // Also entered with no bones when the volume already has a skin, so that a reused record loses
  // its old bones.
  if (boneCount > 0 || shadow->skin.get()) {
    shadow->EditBones().assign(boneCount, BoneRecord{});
    shadow->EditBoneLimbs().assign(boneCount, nullptr);
    shadow->EditBoneMatrices().assign(boneCount, nullptr);
  }
  FVFLayout ml, sl;
  // Both meshes need a position in their format and enough vertex data for their stated counts;
  // otherwise the added vertices get no influences while the table part still works.
  const bool positions = GetFVFLayout(mesh, &ml) && LayoutHasPosition(ml) && GetFVFLayout(shadow, &sl) &&
                         LayoutHasPosition(sl) &&
                         mesh->vertices.size() >= static_cast<size_t>(mesh->vertexCount) * mesh->vertexSize &&
                         shadow->vertices.size() >= static_cast<size_t>(shadow->vertexCount) * shadow->vertexSize;
  const auto* mp = reinterpret_cast<const float*>(mesh->vertices.data());
  const auto* sp = reinterpret_cast<const float*>(shadow->vertices.data());
  // The pointers are to float, so the layout's stride and offset count floats and not bytes.
  auto meshPos = [&](int32_t v) { return mp + static_cast<size_t>(v) * ml[kLayoutStride] + ml[kLayoutX]; };
  auto shadowPos = [&](int32_t j) { return sp + static_cast<size_t>(j) * sl[kLayoutStride] + sl[kLayoutX]; };
  const int32_t n = mesh->vertexCount;
  const int32_t volumeCount = shadow->vertexCount;

  // For the vertices the volume added: the mesh vertices within 0.01, ascending.
  std::vector<std::vector<int32_t>> near;
  // With no more volume vertices than caster vertices there is nothing to match by position, and
  // the list stays empty.
  if (positions && volumeCount > n) {
    near.resize(static_cast<size_t>(volumeCount - n));
    if (grid) {
      std::unordered_map<CellKey, std::vector<int32_t>, CellKeyHash> cells;
      for (int32_t v = 0; v < n; ++v) {
        const float* p = meshPos(v);
        cells[CellKey{Cell(p[0]), Cell(p[1]), Cell(p[2])}].push_back(v);
      }
      for (int32_t j = n; j < volumeCount; ++j) {
        const float* p = shadowPos(j);
        // The search covers 27 cells, the vertex's own and its neighbours. Looking in one cell
        // would miss pairs on either side of a border: 0.0099 falls in cell 0 and 0.0101 in cell
        // 1, though they are only 0.0002 apart.
        const CellKey c{Cell(p[0]), Cell(p[1]), Cell(p[2])};
        std::vector<int32_t>& out = near[static_cast<size_t>(j - n)];
        for (int64_t dx = -1; dx <= 1; ++dx) {
          for (int64_t dy = -1; dy <= 1; ++dy) {
            for (int64_t dz = -1; dz <= 1; ++dz) {
              auto it = cells.find(CellKey{c.x + dx, c.y + dy, c.z + dz});
              if (it == cells.end()) continue;
              for (int32_t v : it->second) {
                if (Within(p, meshPos(v))) out.push_back(v);
              }
            }
          }
        }
        // Cells are visited in neighbour order, not vertex order. Sorting puts the lowest vertex
        // first, which the cut to one entry below relies on, and makes the result equal to the
        // pairwise search.
        std::sort(out.begin(), out.end());
      }
    } else {
      for (int32_t j = n; j < volumeCount; ++j) {
        for (int32_t v = 0; v < n; ++v) {
          if (Within(shadowPos(j), meshPos(v))) near[static_cast<size_t>(j - n)].push_back(v);
        }
      }
    }
    // A corner shared by several faces has a mesh vertex for each: an added
    // vertex takes the lowest one's weights only, as the processor's skinning
    // counts each position once. Taking all of them would weigh it several
    // times over and fling it away from its pose.
    for (std::vector<int32_t>& list : near) {
      if (list.size() > 1) list.resize(1);
    }
  }

  for (size_t b = 0; b < boneCount; ++b) {
    const BoneRecord& source = mesh->Bones()[b];
    BoneRecord& bone = shadow->EditBones()[b];
    std::memcpy(bone.name, source.name, sizeof bone.name);
    bone.offsetMatrix = source.offsetMatrix;
    // Uses the smallest of the stated count and the two array sizes, so an index without a weight,
    // or a weight without an index, is left out.
    const size_t influences = std::min({static_cast<size_t>(std::max(source.influenceCount, 0)),
                                        source.vertexIndices.size(), source.weights.size()});
    // The bone's influences of each mesh vertex, in the bone's order.
    std::unordered_map<int32_t, std::vector<size_t>> byVertex;
    // For example, vertex indices {5, 7, 5} give 5 -> {0, 2} and 7 -> {1}. A volume vertex whose
    // table entry is 5 then gets two influences, with the weights at 0 and 2 in that order.
    for (size_t i = 0; i < influences; ++i) byVertex[source.vertexIndices[i]].push_back(i);
    std::vector<size_t> picked;
    // Two sweeps: count, then fill.
    for (int sweep = 0; sweep < 2; ++sweep) {
      // Restarts at zero in each sweep. Both sweeps must pick the same influences, because the
      // second writes into arrays sized by the first.
      size_t count = 0;
      for (int32_t j = 0; j < volumeCount; ++j) {
        picked.clear();
        if (j < n) {
          // A volume vertex the table does not cover gets no influence from this bone.
          if (static_cast<size_t>(j) >= table.size()) continue;
          auto it = byVertex.find(table[static_cast<size_t>(j)]);
          if (it != byVertex.end()) picked = it->second;
        } else if (!near.empty()) {
          for (int32_t v : near[static_cast<size_t>(j - n)]) {
            auto it = byVertex.find(v);
            if (it != byVertex.end()) picked.insert(picked.end(), it->second.begin(), it->second.end());
          }
          std::sort(picked.begin(), picked.end());
        }
        for (size_t i : picked) {
          if (sweep == 1) {
            bone.vertexIndices[count] = j;
            bone.weights[count] = source.weights[i];
          }
          ++count;
        }
      }
      if (sweep == 0) {
        // The arrays are sized between the sweeps, when the total is known and before anything is
        // written to them.
        bone.influenceCount = static_cast<int32_t>(count);
        bone.vertexIndices.assign(count, 0);
        bone.weights.assign(count, 0.0f);
      }
    }
  }
}

// Builds the volume into *slot, making the record if the slot is empty and reusing it otherwise.
// Mode 1 leaves extrusion to an effect and mode 0 does it on the processor; mode 1 turns into mode
// 0 when no loader is set or the loader refuses. The slot may already hold a record when false is
// returned.
bool MakeShadowMesh(MeshRecord* mesh, MeshRecord** slot, int32_t mode) {
  if (!mesh || !slot) return false;
  // Comes first because the volume is built from the mesh's current vertices.
  RestoreMeshVertices(mesh);
  // The new mesh belongs to the caller, so the unique_ptr frees it on every return once its
  // geometry is copied into the slot's record.
  std::unique_ptr<MeshRecord> volume(MakeShadowVolumeMesh(mesh));
  if (!volume) {
    FreeShadowVolumeTable();
    return false;
  }
  if (!*slot) *slot = new MeshRecord();
  MeshRecord* shadow = *slot;
  if (!CopyMeshGeometry(shadow, volume.get())) {
    FreeShadowVolumeTable();
    return false;
  }
  shadow->primitiveType = 4;
  shadow->drawVertexCount = shadow->vertexCount;
  // Three indices make a triangle: 36 indices draw 12. An unindexed volume has no indices, so its
  // vertices are divided by three instead.
  shadow->drawPrimitiveCount = shadow->indexCount > 0 ? shadow->indexCount / 3 : shadow->vertexCount / 3;
  shadow->bounds = volume->bounds;
  shadow->verticesChanged = 1;
  shadow->meshRebuilt = 1;

  if (mode == 1) {
    const char* file = kShadowEffectFile;
    if (mesh->boneCount > 0 && !mesh->Bones().empty()) {
      // Must run before the table is freed, as it reads there which caster vertex each volume
      // vertex came from.
      CarryBonesToShadowMesh(mesh, ShadowVolumeTable(), shadow, true);
      file = kShadowBoneEffectFile;
    }
    FreeShadowVolumeTable();
    if (M().loader && M().loader(shadow, file)) return true;
    mode = 0;  // refused: extruded on the processor instead
  }
  FreeShadowVolumeTable();
  if (mode == 0) {
    // A culling radius of -1 marks a volume extruded on the processor. UpdateLimbShadowVolume
    // updates only volumes with this mark, and DrawShadowVolumeList draws them through the
    // two-sided count. It is set after the bounds are copied, which would overwrite it.
    shadow->bounds.Edit().cullingRadius = -1.0f;
    // Kept before the first extrusion. A caster without bones is extruded from this copy each
    // time; starting from already moved vertices would push the volume further out with every
    // update.
    shadow->keptVertices = shadow->vertices;
    const Mat4 identity = IdentityMatrix();
    if (shadow->vertexCount <= 0) return false;
    // A first extrusion from a light at the origin, with -1 choosing the default distance of 2000.
    // UpdateLimbShadowVolume replaces it once the real light is known.
    UpdateShadowMesh(ShadowMeshUpdate{0, 0, 0, mesh, -1.0f, shadow, &identity});
  }
  return true;
}

bool MakeLimbShadowMesh(FrameRecord* limb, int32_t mode) {
  if (!limb) return false;
  // A limb without a mesh needs no test here, since MakeShadowMesh returns false for a null mesh.
  return MakeShadowMesh(limb->mesh, &limb->ShadowMeshSlot(), mode);
}

// Extrudes the limb's volume away from the light, given either as a device light number or as the
// point (x, y, z) when the number is -1 or names no device light. False means that there is
// nothing to update; a volume left to an effect returns true untouched.
bool UpdateLimbShadowVolume(FrameRecord* limb, const Mat4& world, int32_t light, float x, float y, float z) {
  if (!limb || !limb->mesh || !limb->ShadowMesh()) return false;
  MeshRecord* shadow = limb->ShadowMesh();
  if (shadow->bounds->cullingRadius != -1.0f) return true;
  Vec3 position{x, y, z};
  // The point light has no range of its own, so the volume's radius serves as the extrusion
  // distance; a device light brings its own range.
  float range = shadow->bounds->radius;
  platform::Light deviceLight;
  if (light != -1 && DeviceLight(QueueDevice(), light, &deviceLight)) {
    position = Vec3{deviceLight.position.x, deviceLight.position.y, deviceLight.position.z};
    range = deviceLight.range;
  }
  const bool skinned = limb->mesh->boneCount > 0 && !limb->mesh->Bones().empty();
  // The inverse of this matrix takes the light into the caster's space. A skinned limb uses the
  // world matrix alone; for any other limb its model matrix is applied first, then the world.
  const Mat4 matrix = skinned ? world : pm::MatrixMultiply(limb->modelMatrix, world);
  UpdateShadowMesh(ShadowMeshUpdate{position.x, position.y, position.z, limb->mesh, range, shadow, &matrix});
  // The volume is drawn later in this pass: its buffer takes the new vertices now.
  ObjectManager& q = Queue();
  // The flag is cleared only when the upload succeeds. A volume with no place in a buffer yet, or
  // one whose upload fails, stays marked as changed.
  if (shadow->bufferPlace && q.UpdateMeshVertices(shadow)) shadow->verticesChanged = 0;
  return true;
}

// ---- Shadow states ----

bool ObjectManager::BeginShadowStates() {
  platform::Device* device = QueueDevice();
  if (!device) return false;
  // Render states take 32-bit integers, so the float is handed over as its bit pattern; a plain
  // conversion would turn 0.1 into 0.
  device->SetRenderState(RenderState::SlopeScaleDepthBias, platform::FloatBits(0.1f));
  device->SetRenderState(RenderState::ZWriteEnable, 0u);
  device->SetRenderState(RenderState::StencilEnable, 1u);
  device->SetRenderState(RenderState::StencilFunc, platform::Cmp::Always);
  device->SetRenderState(RenderState::StencilRef, 1u);
  device->SetRenderState(RenderState::StencilMask, 0xFFFFFFFFu);
  device->SetRenderState(RenderState::StencilWriteMask, 0xFFFFFFFFu);
  device->SetRenderState(RenderState::StencilFail, platform::StencilOp::Keep);
  device->SetRenderState(RenderState::StencilZFail, platform::StencilOp::Keep);
  device->SetRenderState(RenderState::StencilPass, platform::StencilOp::Incr);
  device->SetRenderState(RenderState::AlphaBlendEnable, 1u);
  // Source times zero plus destination times one: the volumes reach the stencil while the picture
  // keeps its colours.
  device->SetRenderState(RenderState::SrcBlend, platform::Blend::Zero);
  device->SetRenderState(RenderState::DestBlend, platform::Blend::One);
  device->SetRenderState(RenderState::FogEnable, 0u);
  cache.fog = 0;
  // Needed after the blend states are set, so that the first volume drawn does not switch blending
  // off again.
  HoldBlendForPlainMeshes(*this);
  return true;
}

// With limbs given, mesh is ignored and each limb's volume is drawn; null limbs, and limbs without
// a volume, are passed over.
void DrawShadowMeshes(int32_t limbCount, FrameRecord* const* limbs, MeshRecord* mesh) {
  ObjectManager& q = Queue();
  if (!limbs) {
    if (mesh) q.DrawMesh(mesh);
    return;
  }
  for (int32_t i = 0; i < limbCount; ++i) {
    if (limbs[i] && limbs[i]->ShadowMesh()) q.DrawMesh(limbs[i]->ShadowMesh());
  }
}

// Counts where the depth test fails: the first draw adds one for faces towards the viewer, the
// second takes one off for faces turned away. A surface inside one volume hides only the far side,
// so 0 becomes 255, that is -1. A surface in front of the volume hides both sides (+1 - 1 = 0) and
// one behind it hides neither. The volume must be closed for these counts to balance.
void ObjectManager::DrawShadowVolumes(int32_t limbCount, FrameRecord* const* limbs, MeshRecord* mesh) {
  platform::Device* device = QueueDevice();
  if (!device) return;
  device->SetRenderState(RenderState::StencilZFail, platform::StencilOp::Incr);
  device->SetRenderState(RenderState::StencilPass, platform::StencilOp::Keep);
  cullModeInForce = 3;
  // Makes the mesh drawing apply the new cull mode; otherwise the second draw could reuse the
  // faces of the first and the counts would not cancel.
  cache.culling = -1;
  DrawShadowMeshes(limbCount, limbs, mesh);
  device->SetRenderState(RenderState::StencilZFail, platform::StencilOp::Decr);
  device->SetRenderState(RenderState::StencilPass, platform::StencilOp::Keep);
  cullModeInForce = 2;
  cache.culling = -1;
  DrawShadowMeshes(limbCount, limbs, mesh);
  cullModeInForce = 3;
  cache.culling = -1;
}

// Sets fixed values rather than saved ones, and writes the same values to the cache. Culling is
// marked unknown instead, so the next mesh sets it.
void EndShadowStates() {
  platform::Device* device = QueueDevice();
  if (!device) return;
  device->SetRenderState(RenderState::ShadeMode, platform::Shade::Gouraud);
  device->SetRenderState(RenderState::CullMode, platform::Cull::CCW);
  device->SetRenderState(RenderState::StencilEnable, 0u);
  device->SetRenderState(RenderState::AlphaBlendEnable, 0u);
  device->SetRenderState(RenderState::ZWriteEnable, 1u);
  device->SetRenderState(RenderState::DepthBias, 0u);
  device->SetRenderState(RenderState::SlopeScaleDepthBias, 0u);
  ObjectManager& q = Queue();
  q.cache.culling = -1;
  q.cache.depthBias = 0;
  q.cache.depthWrite = 1;
  q.cache.transparency = 0;
}

// Lets the passes clear the stencil and lay the shadow quad, which they do only while StencilMode
// is 1.
void EnableStencilShadows() { Queue().stencilShadowsOn = 1; }
void DisableStencilShadows() { Queue().stencilShadowsOn = 0; }

// ---- Lists ----

bool DrawReflectiveList() {
  // Draws the visible mirrors into the stencil alone, writing 1 where they show. Returns false
  // when there is no device or as soon as one mirror fails to draw.
  platform::Device* device = QueueDevice();
  if (!device) return false;
  ObjectManager& q = Queue();
  ReflectionState& r = M().reflection;
  bool any = false;
  bool ok = true;
  for (ObjectRecord* object : q.NormalList()) {
    if (!CameraBit(object) || !object->reflective) continue;
    // Only the first visible mirror sets the plane and the states. Later ones add their pixels to
    // the same mask and share that plane, so the reflection is exact only for mirrors lying in it.
    if (!any) {
      const Vec3 n = object->transform.look;
      const Vec3 p = object->transform.position;
      r.plane[0] = n.x;
      r.plane[1] = n.y;
      r.plane[2] = n.z;
      // Puts the mirror's position on the plane: a look of (0, 1, 0) at (3, 2, 5) gives d = -2, so
      // the plane is y = 2.
      r.plane[3] = -(n.x * p.x + n.y * p.y + n.z * p.z);
      r.position = p;
      r.clipPlane = object->reflectionClipPlane;
      device->SetRenderState(RenderState::StencilEnable, 1u);
      device->SetRenderState(RenderState::StencilFunc, platform::Cmp::Always);
      device->SetRenderState(RenderState::StencilRef, 1u);
      device->SetRenderState(RenderState::StencilMask, 0xFFFFFFFFu);
      device->SetRenderState(RenderState::StencilWriteMask, 0xFFFFFFFFu);
      device->SetRenderState(RenderState::StencilZFail, platform::StencilOp::Keep);
      device->SetRenderState(RenderState::StencilFail, platform::StencilOp::Zero);
      device->SetRenderState(RenderState::StencilPass, platform::StencilOp::Replace);
      // The mirror is tested against depth but leaves none behind, so it does not block what is
      // drawn after it.
      device->SetRenderState(RenderState::ZWriteEnable, 0u);
      device->SetRenderState(RenderState::AlphaBlendEnable, 1u);
      device->SetRenderState(RenderState::SrcBlend, platform::Blend::Zero);
      device->SetRenderState(RenderState::DestBlend, platform::Blend::One);
      device->Clear(0, nullptr, platform::clear::kStencil, 0, 1.0f, 0);
      HoldBlendForPlainMeshes(q);
      any = true;
    }
    if (!DrawObject(object)) {
      ok = false;
      break;
    }
  }
  // Closed on every way out, so that a failed mirror leaves no stencil on
  // and no colour or depth writes blocked for the rest of the pass.
  if (any) {
    device->SetRenderState(RenderState::StencilEnable, 0u);
    device->SetRenderState(RenderState::ZWriteEnable, 1u);
    device->SetRenderState(RenderState::AlphaBlendEnable, 0u);
    q.cache.depthWrite = 1;
    q.cache.transparency = 0;
    q.cache.ghost = 0;
  }
  return ok;
}

bool DrawShadowVolumeList() {
  platform::Device* device = QueueDevice();
  if (!device) return false;
  ObjectManager& q = Queue();
  const StencilSettings& s = M().settings;
  bool any = false;
  bool ok = true;
  platform::Light savedLight;
  bool lightSaved = false;
  for (ObjectRecord* object : q.NormalList()) {
    if (!CameraBit(object)) continue;
    // An instance borrows its source's limbs and caster flag, while visibility and shadowHidden
    // are its own. An instance without a source is skipped.
    ObjectRecord* source = object->IsInstance() ? object->instanceSource : object;
    if (!source || !source->shadowCaster || !object->visible || object->shadowHidden) continue;
    if (!any) {
      q.BeginShadowStates();
      // Light 0 is borrowed for the length of the list: it keeps its other values but becomes a
      // point light at the shadow light's position. The states and the light are set up only once
      // a caster is found.
      lightSaved = device->GetLight(0, savedLight) == platform::Result::Ok;
      platform::Light point = lightSaved ? savedLight : platform::Light{};
      point.type = platform::LightType::Point;
      const Vec3 at = ShadowLightPosition(device);
      point.position = {at.x, at.y, at.z};
      device->SetLight(0, point);
      any = true;
    }
    bool processor = false;
    for (FrameRecord* limb : source->limbs) {
      if (!limb || limb->excluded) continue;
      CombineLimbMatrix(object, limb, limb->ShadowMesh());
      MeshRecord* shadow = limb->ShadowMesh();
      if (!shadow) continue;
      // Volumes extruded on the processor are only noted here. They are drawn together after the
      // loop, as they need two draws with opposite culling.
      if (shadow->bounds->cullingRadius == -1.0f) {
        processor = true;
        continue;
      }
      const float z = limb->worldMatrix.m[3][2];
      // The limits apply to the z translation of the limb's world matrix, so a limb is kept or
      // dropped as a whole.
      if (s.depthRangeMode == 1 && (z < s.depthRangeNear || z > s.depthRangeFar)) continue;
      device->SetTransform(platform::TransformState::World, StencilToDevice(limb->worldMatrix));
      q.DrawMesh(shadow);
    }
    // Instances are left out because the extruded vertices are stored once, in the source's own
    // meshes.
    if (processor && !object->IsInstance() && !object->limbs.empty()) {
      if (device->SetTransform(platform::TransformState::World, StencilToDevice(object->transform.worldMatrix)) !=
          platform::Result::Ok) {
        ok = false;
        // Leaves the object loop, not just this object, but still reaches the restoring code
        // below.
        break;
      }
      q.DrawShadowVolumes(static_cast<int32_t>(object->limbs.size()), object->limbs.data(), nullptr);
    }
  }
  // Closed on every way out: light 0 is no point light after the list.
  if (any) {
    EndShadowStates();
    if (lightSaved) device->SetLight(0, savedLight);
  }
  return ok;
}

// ---- Passes ----

bool ReflectionStencilPass() {
  platform::Device* device = QueueDevice();
  core::CoreData* core = core::GetCoreData();
  // A missing device or core counts as nothing to do and not as a failure.
  if (!device || !core) return true;
  ObjectManager& q = Queue();
  if (core->StencilMode == 1 && q.stencilShadowsOn) {
    // The shadow counts must start from 0, as ShadowQuadPass darkens whatever differs from it.
    device->Clear(0, nullptr, platform::clear::kStencil, 0, 1.0f, 0);
  }
  if (core->StencilMode == 2 && core->PassIndex == 1) {
    ReflectionState& r = M().reflection;
    // Only depth is cleared, so the reflected scene starts with an empty depth buffer. The stencil
    // has to survive, because it holds the mirror's mask.
    device->Clear(0, nullptr, platform::clear::kZBuffer, 0, 1.0f, 0);
    r.savedView = device->GetTransform(platform::TransformState::View);
    const Mat4 reflect = pm::MatrixReflect(pm::Plane{r.plane[0], r.plane[1], r.plane[2], r.plane[3]});
    // The reflection is applied before the saved view, so it works in world space, where the plane
    // was recorded.
    device->SetTransform(platform::TransformState::View, StencilToDevice(pm::MatrixMultiply(reflect, StencilFromDevice(r.savedView))));
    core->QueueValues[0] = r.position.x;
    core->QueueValues[1] = r.position.y;
    core->QueueValues[2] = r.position.z;
    device->SetRenderState(RenderState::StencilEnable, 1u);
    device->SetRenderState(RenderState::StencilRef, 1u);
    // Passes only where the list wrote 1, which keeps the reflected scene inside the mirror. Keep
    // leaves the mask as it is for the tint in ShadowQuadPass.
    device->SetRenderState(RenderState::StencilFunc, platform::Cmp::Equal);
    device->SetRenderState(RenderState::StencilPass, platform::StencilOp::Keep);
    // The mirror's area starts blue behind the reflected scene.
    FillScreenQuad(0xFF000088u);
    // The quad lies at depth 0, the nearest there is; if it wrote depth, it would hide the whole
    // reflected scene.
    device->SetRenderState(RenderState::ZWriteEnable, 0u);
    device->SetRenderState(RenderState::FogEnable, 0u);
    device->SetRenderState(RenderState::CullMode, platform::Cull::None);
    device->SetRenderState(RenderState::SrcBlend, platform::Blend::One);
    device->SetRenderState(RenderState::DestBlend, platform::Blend::Zero);
    DiffuseStage(device);
    DrawQuadStrip(device);
    // The user clip plane comes on after the screen quad, which it must not cut.
    if (r.clipPlane) {
      device->SetClipPlane(0, r.plane);
      device->SetRenderState(RenderState::ClipPlaneEnable, 1u);
    }
    device->SetRenderState(RenderState::FogEnable, FogState());
    device->SetRenderState(RenderState::ZWriteEnable, 1u);
    device->SetRenderState(RenderState::SrcBlend, platform::Blend::DestColor);
    device->SetRenderState(RenderState::DestBlend, platform::Blend::Zero);
    // The reflected scene has its winding reversed.
    device->SetRenderState(RenderState::CullMode, platform::Cull::CW);
    // Mode 2 is the queue's number for the clockwise culling just set. Meshes must take it as
    // their default, or they would go back to the unreflected winding.
    q.defaultCullMode = 2;
    q.cache.culling = -1;
    q.cache.depthWrite = 1;
  }
  return true;
}

bool ShadowQuadPass() {
  platform::Device* device = QueueDevice();
  core::CoreData* core = core::GetCoreData();
  if (!device || !core) return true;
  ObjectManager& q = Queue();
  if (core->StencilMode == 1 && q.stencilShadowsOn) {
    // The quad stands for the whole screen, so only the stencil may decide where it appears.
    device->SetRenderState(RenderState::ZEnable, 0u);
    device->SetRenderState(RenderState::StencilEnable, 1u);
    device->SetRenderState(RenderState::StencilMask, 0xFFFFFFFFu);
    device->SetRenderState(RenderState::StencilWriteMask, 0xFFFFFFFFu);
    device->SetRenderState(RenderState::AlphaBlendEnable, 1u);
    device->SetRenderState(RenderState::SrcBlend, platform::Blend::SrcAlpha);
    device->SetRenderState(RenderState::DestBlend, platform::Blend::InvSrcAlpha);
    DiffuseStage(device);
    const int32_t layers = q.shadowLayerCount;
    // Integer division drops the remainder: strength 100 over 3 layers gives steps of 33 and at
    // most 99. The max keeps a layer count of zero from dividing by zero.
    const int32_t step = q.shadowStrength / std::max(layers, 1);
    const uint32_t colour = q.shadowColour & 0x00FFFFFFu;
    // Only the low 8 bits survive, so strengths should stay within 0 to 255; 300 would come out as
    // 44.
    auto alpha = [](int32_t a) { return (static_cast<uint32_t>(a) & 0xFFu) << 24; };
    if (layers > 1) {
      // A darkened pixel goes back to 0, so neither a later layer nor the last quad darkens it
      // again.
      device->SetRenderState(RenderState::StencilPass, platform::StencilOp::Zero);
      device->SetRenderState(RenderState::StencilFunc, platform::Cmp::Equal);
      for (int32_t i = -layers; i <= -1; ++i) {
        // With 3 layers of 33, a pixel inside three volumes holds 253 and gets alpha 99; 254 gets
        // 66 and 255 gets 33.
        FillScreenQuad(colour | alpha(-i * step));
        // A negative count as the device's 8-bit stencil holds it (-1 is 255).
        device->SetRenderState(RenderState::StencilRef, static_cast<uint32_t>(i));
        DrawQuadStrip(device);
      }
    }
    // Takes the counts the loop did not match, such as 252 for four volumes, at full layered
    // strength. With a single layer the loop is skipped and this quad alone darkens every counted
    // pixel.
    FillScreenQuad(colour | alpha(layers > 1 ? layers * step : step));
    device->SetRenderState(RenderState::StencilPass, platform::StencilOp::Keep);
    device->SetRenderState(RenderState::StencilFunc, platform::Cmp::NotEqual);
    device->SetRenderState(RenderState::StencilRef, 0u);
    DrawQuadStrip(device);
    device->SetRenderState(RenderState::ZEnable, 1u);
    device->SetRenderState(RenderState::StencilEnable, 0u);
    device->SetRenderState(RenderState::AlphaBlendEnable, 0u);
    q.cache.transparency = 0;
    q.cache.depthRead = 1;
  }
  if (core->StencilMode == 2 && core->PassIndex == 1) {
    ReflectionState& r = M().reflection;
    // Refills the same buffer the shadow quad used, so the colour must be written before each use
    // and not once per frame.
    FillScreenQuad(q.reflectionColour);
    device->SetRenderState(RenderState::ZEnable, 0u);
    device->SetRenderState(RenderState::AlphaBlendEnable, 1u);
    device->SetRenderState(RenderState::SrcBlend, platform::Blend::SrcAlpha);
    device->SetRenderState(RenderState::DestBlend, platform::Blend::InvSrcAlpha);
    DiffuseStage(device);
    device->SetRenderState(RenderState::StencilRef, 1u);
    device->SetRenderState(RenderState::StencilFunc, platform::Cmp::Equal);
    device->SetRenderState(RenderState::StencilPass, platform::StencilOp::Keep);
    device->SetRenderState(RenderState::CullMode, platform::Cull::None);
    // The mirror's clip plane goes before the tint, which it must not cut.
    if (r.clipPlane) device->SetRenderState(RenderState::ClipPlaneEnable, 0u);
    DrawQuadStrip(device);
    device->SetRenderState(RenderState::FogEnable, FogState());
    device->SetRenderState(RenderState::StencilEnable, 0u);
    device->SetRenderState(RenderState::ZEnable, 1u);
    device->SetRenderState(RenderState::ZWriteEnable, 1u);
    device->SetRenderState(RenderState::AlphaBlendEnable, 0u);
    device->SetRenderState(RenderState::CullMode, platform::Cull::CCW);
    // Undoes the reversed culling of ReflectionStencilPass, on the device and in the queue. Left
    // as it was, normal meshes would show their inner sides.
    q.defaultCullMode = 3;
    q.cullModeInForce = 3;
    q.cache.culling = -1;
    q.cache.transparency = 0;
    q.cache.depthRead = 1;
    q.cache.depthWrite = 1;
    // The view was saved by ReflectionStencilPass under the same condition, so the two passes must
    // stay paired.
    device->SetTransform(platform::TransformState::View, r.savedView);
  }
  return true;
}

// ---- Screen quad ----

void FillScreenQuad(uint32_t colour) {
  // Rewrites the quad's four corners in one colour and must come before DrawQuadStrip. If the lock
  // fails, the buffer keeps its earlier content.
  StencilModule& m = M();
  platform::Device* device = QueueDevice();
  if (!device) return;
  if (m.quadBuffer && m.quadDevice != device) m.quadBuffer.reset();
  if (!m.quadBuffer) {
    m.quadBuffer = device->CreateVertexBuffer(4 * sizeof(ScreenQuadVertex), platform::usage::kWriteOnly,
                                              kScreenQuadFvf, platform::Pool::Managed);
    m.quadDevice = device;
    if (!m.quadBuffer) return;
  }
  // Corners are in pixels in strip order, covering any target up to 5000 by 5000; what lies beyond
  // the edge is clipped.
  const ScreenQuadVertex vertices[4] = {
      {0, 5000, 0, 1, colour}, {0, 0, 0, 1, colour}, {5000, 5000, 0, 1, colour}, {5000, 0, 0, 1, colour}};
  void* data = nullptr;
  if (m.quadBuffer->Lock(0, sizeof vertices, &data, 0) != platform::Result::Ok || !data) return;
  std::memcpy(data, vertices, sizeof vertices);
  m.quadBuffer->Unlock();
}

platform::VertexBuffer* ScreenQuadBuffer() { return M().quadBuffer.get(); }
MeshRecord* ScreenQuadMesh() { return M().quadMesh; }

namespace {
// Places made on another device are dropped before the quad is placed (a
// later drop would take the quad with it while it is being placed).
void SettleQueueDevice() {
  platform::Device* device = QueueDevice();
  ObjectManager& q = Queue();
  if (device && q.bufferDevice != device) {
    q.ReleaseAll();
    q.bufferDevice = device;
  }
}
}  // namespace

void MakeScreenQuad(int32_t image) {
  StencilModule& m = M();
  // Only the first successful call builds the quad; later calls ignore their image, which changes
  // through SetScreenQuadTexture instead.
  if (m.quadMesh) return;
  SettleQueueDevice();
  auto mesh = std::make_unique<MeshRecord>();
  if (!MakePlaneMesh(true, mesh.get(), 1.0f, 1.0f)) return;
  mesh->MutableRender().culling = 0;
  // Without an effect the plane goes straight to clip space on the fixed
  // pipeline: no light, no depth test.
  mesh->MutableRender().lighting = 0;
  mesh->MutableRender().depthRead = 0;
  mesh->MutableRender().depthWrite = 0;
  // Keeps the plain plane, which SetScreenQuadEffect goes back to before another effect is
  // attached.
  KeepMeshVertices(mesh.get());
  MeshRecord* quad = mesh.release();
  m.quadMesh = quad;
  if (m.loader && m.loader(quad, kScreenQuadEffectFile)) {
    Queue().AddMesh(quad, true);
    quad->effectShared = 1;
    quad->verticesChanged = 1;
  } else {
    Queue().AddMesh(quad, true);
  }
  EnsureMeshTextureStages(quad, 0);
  SetMeshStageImage(quad, 0, image);
}

void SetScreenQuadTexture(int32_t stage, int32_t image) {
  MeshRecord* quad = M().quadMesh;
  // Stages run from 0 to 7; others are ignored, as is a call before the quad is made.
  if (!quad || stage < 0 || stage >= 8) return;
  if (EnsureMeshTextureStages(quad, stage)) SetMeshStageImage(quad, stage, image);
}

void SetScreenQuadEffect(int32_t effect) {
  StencilModule& m = M();
  MeshRecord* quad = m.quadMesh;
  if (!quad || effect <= 0 || !ConfirmEffect(effect)) return;
  SettleQueueDevice();
  // Read again after the queue has settled, and tested again before use, rather than trusting the
  // earlier pointer.
  quad = m.quadMesh;
  if (!quad) return;
  ObjectManager& q = Queue();
  // The quad leaves the queue while its effect and vertices change, and is added again once they
  // are final.
  q.RemoveMesh(quad, true);
  RemoveMeshEffect(quad);
  RestoreMeshVertices(quad);
  if (m.attacher) m.attacher(quad, effect);
  q.AddMesh(quad, true);
  quad->effectShared = 1;
  quad->verticesChanged = 1;
}

void DrawScreenQuad() {
  SettleQueueDevice();
  MeshRecord* quad = M().quadMesh;
  platform::Device* device = QueueDevice();
  if (!quad || !device) return;
  ObjectManager& q = Queue();
  // A quad that lost its place, for instance when the device changed, is placed again here; if
  // that fails, nothing is drawn and no transform is touched.
  if (!quad->bufferPlace && !q.AddMesh(quad, true)) return;
  if (quad->verticesChanged && q.UpdateMeshVertices(quad)) quad->verticesChanged = 0;
  // The three transforms are saved because the quad replaces them all, and they are put back once
  // it is drawn.
  const platform::DeviceMatrix world = device->GetTransform(platform::TransformState::World);
  const platform::DeviceMatrix view = device->GetTransform(platform::TransformState::View);
  const platform::DeviceMatrix projection = device->GetTransform(platform::TransformState::Projection);
  // The plane's corners are clip space; the picture reads left to right as
  // the plane's texture coordinates run right to left.
  platform::DeviceMatrix flip = platform::DeviceMatrix::Identity();
  flip.m[0][0] = -1.0f;
  flip.m[3][2] = 0.5f;  // halfway into the depth range, clear of the near plane
  device->SetTransform(platform::TransformState::World, platform::DeviceMatrix::Identity());
  device->SetTransform(platform::TransformState::View, platform::DeviceMatrix::Identity());
  device->SetTransform(platform::TransformState::Projection, flip);
  q.BeginPassStates();
  q.ResetRenderStates();
  q.DrawMesh(quad);
  q.EndPassStates();
  device->SetTransform(platform::TransformState::World, world);
  device->SetTransform(platform::TransformState::View, view);
  device->SetTransform(platform::TransformState::Projection, projection);
}

// Makes the quad from camera 0's image when that is above zero. With flag 1 it draws and returns 1
// even if there is no quad; with other flags it only tells whether a quad exists.
int32_t DrawCameraQuad(int32_t flag) {
  core::ModuleLinkTable* links = Links();
  camera::CameraRecord* camera0 =
      links && links->camera.GetCameraRecordEntry ? links->camera.GetCameraRecordEntry(0) : nullptr;
  if (camera0 && camera0->image > 0) MakeScreenQuad(camera0->image);
  if (flag == 1) {
    DrawScreenQuad();
    return 1;
  }
  return M().quadMesh ? 1 : 0;
}

int32_t ScreenEffectEntry(int32_t mode) { return DrawCameraQuad(mode); }

void ReleaseStencilResources() {
  StencilModule& m = M();
  m.quadBuffer.reset();
  m.quadDevice = nullptr;
  if (m.quadMesh) {
    MeshRecord* quad = m.quadMesh;
    m.quadMesh = nullptr;
    // The queue lets go of the mesh before it is deleted, so it never holds a dangling pointer.
    // The module's own pointer is cleared first, which also makes a second call harmless.
    Queue().RemoveMesh(quad, false);
    delete quad;
  }
}

}  // namespace engine::object3d
