// The light mapper's lights, entries and build: which lights reach a mesh,
// the lumel lighting of every triangle and the per-mesh steps around it.
#include "engine/world/lightmap/lightmapper.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "engine/core/core_data.h"
#include "engine/object3d/frame.h"
#include "engine/object3d/library.h"
#include "engine/object3d/records.h"
#include "engine/object3d/vertex_format.h"
#include "engine/world/universe/universe.h"
#include "platform/device.h"

namespace engine::world {
namespace {
namespace o3 = engine::object3d;
namespace pm = platform::math;
using o3::MeshRecord;

// Optional; while it is null, progress goes to the core data alone.
void (*g_observer)(int32_t) = nullptr;

void Progress(int32_t code) {
  if (core::CoreData* core = core::GetCoreData()) core->TraceCode = code;
  if (g_observer) g_observer(code);
}

LVec3 Sub(const LVec3& a, const LVec3& b) { return LVec3{a.x - b.x, a.y - b.y, a.z - b.z}; }
float Dot(const LVec3& a, const LVec3& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
float Length(const LVec3& a) { return std::sqrt(a.x * a.x + a.y * a.y + a.z * a.z); }
bool Finite(float v) { return std::isfinite(v); }

// The stride is fixed, so this holds only after PrepareMeshForLightmap has converted the mesh.
// Floats 0 to 2 are the position, 8 and 9 the lightmap coordinates. The pointer dies when the
// vertex buffer is reallocated.
float* VertexFloats(MeshRecord* mesh, int32_t vertex) {
  return reinterpret_cast<float*>(mesh->vertices.data() + static_cast<size_t>(vertex) * kLightmapVertexSize);
}
LVec3 PositionOf(const float* v) { return LVec3{v[0], v[1], v[2]}; }

// Counts vertices, not indices, so it is right only for the unindexed list that lighting works on.
int32_t TriangleCount(const MeshRecord* mesh) { return mesh ? mesh->vertexCount / 3 : 0; }

// Runs before the mesh is converted, so it has to count by indices when there are any.
bool HasPrimitives(const MeshRecord* mesh) {
  if (!mesh) return false;
  const bool indexed = mesh->indexCount > 0 && !mesh->indices.empty();
  return (indexed ? mesh->indexCount : mesh->vertexCount) / 3 > 0;
}

// Entries are compared by mesh address, so a mesh shared by several limbs or nodes is lit once.
bool EntryExists(const LightMapper& lm, const MeshRecord* mesh) {
  for (const LightMapperEntry& e : lm.entries) {
    if (e.mesh == mesh) return true;
  }
  return false;
}

// Selection box of the mesh being lit, from its positions (world space by now).
struct MeshBox {
  LVec3 min{0, 0, 0}, max{0, 0, 0}, centre{0, 0, 0}, half{0, 0, 0};
  float radius = 0;
};
MeshBox BoxOfPositions(MeshRecord* mesh) {
  MeshBox box;
  // A mesh without vertices keeps the zero box.
  if (mesh->vertexCount <= 0) return box;
  box.min = box.max = PositionOf(VertexFloats(mesh, 0));
  for (int32_t i = 1; i < mesh->vertexCount; ++i) {
    const LVec3 p = PositionOf(VertexFloats(mesh, i));
    box.min = LVec3{std::min(box.min.x, p.x), std::min(box.min.y, p.y), std::min(box.min.z, p.z)};
    box.max = LVec3{std::max(box.max.x, p.x), std::max(box.max.y, p.y), std::max(box.max.z, p.z)};
  }
  box.centre = LVec3{(box.min.x + box.max.x) * 0.5f, (box.min.y + box.max.y) * 0.5f, (box.min.z + box.max.z) * 0.5f};
  box.half = Sub(box.max, box.centre);
  // Half the box's diagonal: a half size of (3, 4, 0) gives 5. The sphere around the centre
  // therefore encloses the box.
  box.radius = Length(box.half);
  return box;
}

// The lights that reach the mesh, their portal plane sets and their occluders.
void SelectMeshLights(LightMapper& lm, const MeshBox& box) {
  UniverseRecord* u = CurrentUniverse();
  if (!u) return;
  for (LightMapperLight& light : lm.lights) {
    // Emptied before each query, so that what is found afterwards belongs to this light alone. The
    // sets are copied below because the next light clears them again.
    u->seenPlaneSets.clear();
    const bool seen = IsBoxVisibleThroughPortals(light.area, light.position, box.centre, box.half);
    if (!(seen || !u->seenPlaneSets.empty())) continue;
    // Compares the range with the distance to the mesh's bounding sphere: range 100, distance 130
    // and radius 40 keep the light, as 130 - 40 = 90. Written as a negated test, so a NaN drops
    // the light.
    if (!(light.range >= Length(Sub(light.position, box.centre)) - box.radius)) continue;
    // Points into lm.lights, so no light may be added or removed until ClearMeshLights has run.
    lm.meshLights.push_back(&light);
    for (const o3::FrustumSet& set : u->seenPlaneSets) lm.lightPlaneSets.push_back(std::make_unique<o3::FrustumSet>(set));
    lm.lightPlaneSets.push_back(nullptr);
    // The box around both the light and the mesh contains every segment between them, so a mesh
    // wholly outside it cannot cast a shadow here.
    const LVec3 a{std::min(light.position.x, box.min.x), std::min(light.position.y, box.min.y),
                  std::min(light.position.z, box.min.z)};
    const LVec3 b{std::max(light.position.x, box.max.x), std::max(light.position.y, box.max.y),
                  std::max(light.position.z, box.max.z)};
    CollectMeshesInBox(a, b);
    for (MeshRecord* m : u->boxMeshes) {
      if (m && m->universeShadowMode == 3) lm.lightOccluders.push_back(m);
    }
    lm.lightOccluders.push_back(nullptr);
  }
  u->seenPlaneSets.clear();
}

// The plane sets are owned and freed here; the lights and occluders are only borrowed.
void ClearMeshLights(LightMapper& lm) {
  lm.meshLights.clear();
  lm.lightPlaneSets.clear();
  lm.lightOccluders.clear();
}

// Tests the planes from kLeft to kBottom only. A point exactly on a plane counts as inside.
bool InsideSides(const o3::FrustumSet& set, const LVec3& p) {
  for (int i = o3::kLeft; i <= o3::kBottom; ++i) {
    const pm::Plane& pl = set.planes[i];
    if (pl.a * p.x + pl.b * p.y + pl.c * p.z + pl.d < 0.0f) return false;
  }
  return true;
}

// False only when the segment certainly misses the box (a slab test with a small margin):
// an occluder whose box the segment misses cannot block it.
bool SegmentMayHitBox(const LVec3& a, const LVec3& b, const LVec3& mn, const LVec3& mx) {
  constexpr float kMargin = 0.01f;
  // t0..t1 is the part of the segment still inside all slabs handled so far. Going from 0 to 10 in
  // x and y, a box with x 4..6 leaves 0.399..0.601; y 8..9 then needs 0.799..0.901, so t0 passes
  // t1 and the segment misses.
  float t0 = 0.0f, t1 = 1.0f;
  const float from[3] = {a.x, a.y, a.z}, to[3] = {b.x, b.y, b.z};
  const float lo[3] = {mn.x - kMargin, mn.y - kMargin, mn.z - kMargin};
  const float hi[3] = {mx.x + kMargin, mx.y + kMargin, mx.z + kMargin};
  for (int k = 0; k < 3; ++k) {
    const float d = to[k] - from[k];
    // Parallel to this slab: there is nothing to divide by, so the start point alone decides.
    if (d == 0.0f) {
      if (from[k] < lo[k] || from[k] > hi[k]) return false;
      continue;
    }
    float s0 = (lo[k] - from[k]) / d, s1 = (hi[k] - from[k]) / d;
    if (s0 > s1) std::swap(s0, s1);
    t0 = std::max(t0, s0);
    t1 = std::min(t1, s1);
    if (t0 > t1) return false;
  }
  return true;
}

// Rounds down to a multiple of the step (the integer part, integer-divided and multiplied back).
float StepRounded(float value, int32_t step) {
  if (step <= 0) return value;
  // The cast and the division both cut towards zero. With step 16, 100.7 becomes 100, then 6 * 16
  // = 96, and -20 becomes -16. A step of 0 leaves the value as it is.
  const auto whole = static_cast<int32_t>(value);
  return static_cast<float>(whole / step * step);
}

uint8_t ChannelByte(float v) {
  if (v > 255.0f) v = 255.0f;
  // The negated test also turns NaN into 0 before the cast.
  if (!(v > 0.0f)) return 0;
  return static_cast<uint8_t>(static_cast<int32_t>(v));
}

}  // namespace

LightMapper::LightMapper() {
  // Positions and accumulators are sized for the largest block and use kLumelMax as row length, so
  // a change of lumel size does not touch them. lumelColours is packed to the current size.
  lumelPositions.assign(static_cast<size_t>(kLumelMax) * kLumelMax * 3, 0.0f);
  for (auto& a : accumulators) a.assign(static_cast<size_t>(kLumelMax) * kLumelMax, 0.0f);
  lumelColours.assign(static_cast<size_t>(lumelWidth) * lumelHeight, 0u);
}

LightMapper& TheLightMapper() {
  // Never destroyed at exit: its page textures must go before the device, through DestroyLightMapper.
  static LightMapper* mapper = new LightMapper;
  return *mapper;
}

void DestroyLightMapper() {
  LightMapper& lm = TheLightMapper();
  // The atlas goes first, as its destructor may still have to unlock the working texture. Meshes
  // lit earlier keep plain pointers to the pages and must not be drawn with them after this.
  lm.atlas.reset();
  lm.pages.clear();
  lm.lights.clear();
  lm.entries.clear();
  ClearMeshLights(lm);
}

void SetLightMapperProgressObserver(void (*observer)(int32_t)) { g_observer = observer; }

// ---- Lights and entries ----

int32_t AddLightToLightMapper(float x, float y, float z, float range, float red, float green, float blue,
                              float brightness, bool castsShadows) {
  if (!Finite(brightness) || !Finite(red) || !Finite(green) || !Finite(blue)) return 0;
  LightMapperLight light;
  light.position = LVec3{x, y, z};
  light.range = range;
  light.brightness = brightness / 100.0f;
  light.colour[0] = red * light.brightness;
  light.colour[1] = green * light.brightness;
  light.colour[2] = blue * light.brightness;
  // Finite inputs can still overflow when multiplied, so the products are checked too.
  if (!Finite(light.colour[0]) || !Finite(light.colour[1]) || !Finite(light.colour[2])) return 0;
  light.castsShadows = castsShadows ? 1 : 0;
  TheLightMapper().lights.push_back(light);
  return 1;
}

// Adds the limbs that have a mesh and are not listed yet. For an instance the entries name the
// source object, which keeps the instance's transform afterwards.
void AddObjectToLightMapper(o3::ObjectRecord* object) {
  if (!object) return;
  o3::ObjectRecord* source = object;
  if (object->instanceSource) {
    // The source's limbs are lit where the instance stands.
    object->instanceSource->transform = object->transform;
    object->instanceSource->NotePlacementWritten();
    source = object->instanceSource;
  }
  LightMapper& lm = TheLightMapper();
  for (o3::FrameRecord* limb : source->limbs) {
    if (!limb || !limb->mesh || EntryExists(lm, limb->mesh)) continue;
    lm.entries.push_back(LightMapperEntry{limb, limb->mesh, source});
  }
}

// A limb number out of range, a limb without a mesh or a mesh already listed adds nothing.
void AddLimbToLightMapper(o3::ObjectRecord* object, int32_t limb) {
  if (!object || limb < 0 || static_cast<size_t>(limb) >= object->limbs.size()) return;
  o3::FrameRecord* frame = object->limbs[static_cast<size_t>(limb)];
  if (!frame || !frame->mesh) return;
  LightMapper& lm = TheLightMapper();
  if (EntryExists(lm, frame->mesh)) return;
  lm.entries.push_back(LightMapperEntry{frame, frame->mesh, object});
}

// These entries carry neither limb nor object, which tells the build to take the positions as
// world space and not to transform them.
void AddUniverseToLightMapper(UniverseRecord* universe) {
  Progress(10001);
  LightMapper& lm = TheLightMapper();
  Progress(10002);
  std::vector<MeshRecord*> meshes;
  if (universe) {
    for (int32_t n = 0; n < universe->nodeCount; ++n) {
      for (MeshRecord* m : universe->nodes[static_cast<size_t>(n)].meshes) meshes.push_back(m);
    }
  }
  Progress(10003);
  for (MeshRecord* mesh : meshes) {
    Progress(10004);
    if (!mesh) continue;
    Progress(10005);
    const bool known = EntryExists(lm, mesh);
    Progress(10006);
    if (known) continue;
    Progress(10007);
    lm.entries.push_back(LightMapperEntry{nullptr, mesh, nullptr});
    Progress(10008);
  }
  Progress(10009);
}

// The build empties the entries itself but leaves the lights, so they serve further builds until
// this is called.
void ClearLightMapperLights() { TheLightMapper().lights.clear(); }
void ClearLightMapperEntries() { TheLightMapper().entries.clear(); }

// ---- Per-mesh steps ----

bool PrepareMeshForLightmap(MeshRecord* mesh) {
  LightMapper& lm = TheLightMapper();
  if (!mesh || !o3::MeshIndicesValid(mesh)) return false;
  if (mesh->indexCount > 0) o3::ConvertMeshToUnindexed(mesh);
  o3::ConvertMeshFVF(mesh, kLightmapVertexFormat);
  o3::GenerateMeshNormals(mesh);
  // The conversions may hand back an identity index list: lighting wants vertices 3t..3t+2.
  if (mesh->indexCount > 0) o3::ConvertMeshToUnindexed(mesh);
  if (mesh->vertexFormat != kLightmapVertexFormat || mesh->vertexSize != kLightmapVertexSize ||
      mesh->indexCount > 0 ||
      mesh->vertices.size() < static_cast<size_t>(mesh->vertexCount) * kLightmapVertexSize)
    return false;
  std::fill(lm.lumelColours.begin(), lm.lumelColours.end(), 0u);
  const uint64_t triangles = static_cast<uint64_t>(TriangleCount(mesh));
  // Computed in 64 bits so that a large mesh cannot wrap around the limit. 1,000 triangles at 32 x
  // 32 lumels need 1,000 * 32 * 32 * 4 = 4,096,000 bytes.
  const uint64_t bytes = triangles * static_cast<uint64_t>(lm.lumelWidth) * static_cast<uint64_t>(lm.lumelHeight) * 4u;
  if (bytes > kTriangleBlockLimit) return false;
  lm.triangleBlocks.assign(triangles, {});
  lm.triangleBlockCount = static_cast<int32_t>(triangles);
  lm.triangleShadowFlags.assign(triangles, 0);
  return true;
}

// Stored normals are left alone; the lighting derives its own from the moved positions.
void TransformLightmapMeshPositions(MeshRecord* mesh, const pm::Mat4& matrix) {
  if (!mesh || mesh->vertexSize != kLightmapVertexSize) return;
  for (int32_t i = 0; i < mesh->vertexCount; ++i) {
    float* v = VertexFloats(mesh, i);
    const LVec3 p = pm::Vec3TransformCoord(PositionOf(v), matrix);
    v[0] = p.x;
    v[1] = p.y;
    v[2] = p.z;
  }
}

// The normalized cross product of the edges b - a and c - a: (0,0,0), (1,0,0), (0,1,0) gives
// (0,0,1). A triangle without area, or with values that are not finite, gives the zero vector,
// which NormalizeTriangleLightmapUV treats as degenerate.
LVec3 ComputeTriangleNormal(const LVec3& a, const LVec3& b, const LVec3& c) {
  const LVec3 e1 = Sub(b, a), e2 = Sub(c, a);
  const LVec3 n{e1.y * e2.z - e1.z * e2.y, e1.z * e2.x - e1.x * e2.z, e1.x * e2.y - e1.y * e2.x};
  const float l = Length(n);
  if (!(l > 0.0f) || !Finite(l)) return LVec3{0, 0, 0};
  return LVec3{n.x / l, n.y / l, n.z / l};
}

// Picks the axis to drop when the triangle is flattened: 1 for x, 2 for y, 3 for z. x and y must
// be strictly the largest component to win; everything else, the zero normal included, gives 3.
int32_t ChooseProjectionAxis(const LVec3& n) {
  const float ax = std::fabs(n.x), ay = std::fabs(n.y), az = std::fabs(n.z);
  if (ay < ax && ax > az) return 1;
  if (ay > ax && ay > az) return 2;
  return 3;
}

// First of the steps that share lm.triangle; NormalizeTriangleLightmapUV, ComputeLumelPlaneCorners
// and LightTriangleLumels follow in that order. The frame keeps pointers into the mesh's vertices,
// so the buffer must not be reallocated in between.
void PrepareLumelTriangle(MeshRecord* mesh, int32_t t) {
  LumelTriangleFrame& f = TheLightMapper().triangle;
  LVec3 corners[3];
  for (int c = 0; c < 3; ++c) {
    f.vertices[c] = VertexFloats(mesh, 3 * t + c);
    corners[c] = PositionOf(f.vertices[c]);
  }
  f.a = corners[0];
  f.normal = ComputeTriangleNormal(corners[0], corners[1], corners[2]);
  f.axis = ChooseProjectionAxis(f.normal);
  for (int c = 0; c < 3; ++c) {
    float* v = f.vertices[c];
    // Floats 8 and 9 take the two remaining world coordinates for now; the next step scales them
    // to 0..1.
    switch (f.axis) {
      case 1: v[8] = v[1]; v[9] = v[2]; break;
      case 2: v[8] = v[0]; v[9] = v[2]; break;
      default: v[8] = v[0]; v[9] = v[1]; break;
    }
  }
}

// Scales the flattened coordinates by their own bounds: for x running from 10 to 30, a corner at
// 15 gets (15 - 10) / 20 = 0.25. The bounds stay in the frame, since ComputeLumelPlaneCorners
// needs the unscaled values.
void NormalizeTriangleLightmapUV() {
  LumelTriangleFrame& f = TheLightMapper().triangle;
  f.minU = std::min({f.vertices[0][8], f.vertices[1][8], f.vertices[2][8]});
  f.maxU = std::max({f.vertices[0][8], f.vertices[1][8], f.vertices[2][8]});
  f.minV = std::min({f.vertices[0][9], f.vertices[1][9], f.vertices[2][9]});
  f.maxV = std::max({f.vertices[0][9], f.vertices[1][9], f.vertices[2][9]});
  f.width = f.maxU - f.minU;
  f.height = f.maxV - f.minV;
  const bool flat = f.normal.x == 0.0f && f.normal.y == 0.0f && f.normal.z == 0.0f;
  // The negated comparisons also catch NaN, so the division below runs only with a positive,
  // finite width and height.
  f.degenerate = flat || !(f.width > 0.0f) || !(f.height > 0.0f) || !Finite(f.width) || !Finite(f.height);
  for (int c = 0; c < 3; ++c) {
    float* v = f.vertices[c];
    if (f.degenerate) {
      // No area to light: the corners go to the block's centre, the block stays unlit.
      v[8] = 0.5f;
      v[9] = 0.5f;
    } else {
      v[8] = (v[8] - f.minU) / f.width;
      v[9] = (v[9] - f.minV) / f.height;
    }
  }
}

// Finds where three corners of the flattened bounding rectangle lie on the triangle's plane. Any
// lumel is then origin + uEdge * u + vEdge * v, with no further plane equation to solve.
void ComputeLumelPlaneCorners() {
  LumelTriangleFrame& f = TheLightMapper().triangle;
  if (f.degenerate) {
    f.origin = f.uEnd = f.vEnd = f.a;
    f.uEdge = f.vEdge = LVec3{0, 0, 0};
    return;
  }
  const LVec3& n = f.normal;
  f.planeD = -(n.x * f.a.x + n.y * f.a.y + n.z * f.a.z);
  const float d = f.planeD;
  // Solves n.p + d = 0 for the dropped coordinate. With normal (0,0,1) and a corner at z 5, d is
  // -5 and z comes out as 5 for every u and v.
  auto point = [&](float u, float v) {
    switch (f.axis) {
      case 1: return LVec3{-(d + n.y * u + n.z * v) / n.x, u, v};
      case 2: return LVec3{u, -(d + n.x * u + n.z * v) / n.y, v};
      default: return LVec3{u, v, -(d + n.x * u + n.y * v) / n.z};
    }
  };
  f.origin = point(f.minU, f.minV);
  f.uEnd = point(f.maxU, f.minV);
  f.vEnd = point(f.minU, f.maxV);
  f.uEdge = Sub(f.uEnd, f.origin);
  f.vEdge = Sub(f.vEnd, f.origin);
}

int32_t ClassifyPointToPlane(const LVec3& point, const LVec3& planePoint, const LVec3& normal) {
  const float s = Dot(Sub(planePoint, point), normal);
  if (s < -0.01f) return 1;
  if (s > 0.01f) return 2;
  return 3;
}

// Lights the block of the triangle held in lm.triangle and leaves it in lumelColours. Returns
// whether a lumel lost some light to shadow; StoreTriangleBlock keeps that flag for the packing. A
// degenerate triangle comes out black.
bool LightTriangleLumels() {
  LightMapper& lm = TheLightMapper();
  LumelTriangleFrame& f = lm.triangle;
  const int32_t W = lm.lumelWidth, H = lm.lumelHeight;
  bool shadowed = false;
  for (auto& a : lm.accumulators) std::fill(a.begin(), a.end(), 0.0f);
  const LVec3 corners[3] = {PositionOf(f.vertices[0]), PositionOf(f.vertices[1]), PositionOf(f.vertices[2])};

  // Lumel positions: lit position P, sample position Q (inside the portal planes).
  std::vector<LVec3> samples(static_cast<size_t>(W) * H);
  for (int32_t m = 0; m < H; ++m) {
    for (int32_t i = 0; i < W; ++i) {
      // Lumel 1 lies at 0 and lumel W - 1 at 1, matching the border SetTriangleLightmapUV leaves.
      // With W 32, column 0 is at -1/30, just outside the rectangle. W and H must be above 2 or
      // this divides by zero.
      const float pu = static_cast<float>(i - 1) / static_cast<float>(W - 2);
      const float pv = static_cast<float>(m - 1) / static_cast<float>(H - 2);
      const LVec3 p{f.origin.x + f.uEdge.x * pu + f.vEdge.x * pv, f.origin.y + f.uEdge.y * pu + f.vEdge.y * pv,
                    f.origin.z + f.uEdge.z * pu + f.vEdge.z * pv};
      // Rows here are kLumelMax apart, while samples and lumelColours are packed with rows of W.
      float* out = &lm.lumelPositions[(static_cast<size_t>(m) * kLumelMax + i) * 3];
      out[0] = p.x;
      out[1] = p.y;
      out[2] = p.z;
      // Runs from 0 to (W - 1) / W, so the sample never leaves the rectangle as the outer lit
      // positions do.
      const float qu = static_cast<float>(i) / static_cast<float>(W);
      const float qv = static_cast<float>(m) / static_cast<float>(H);
      samples[static_cast<size_t>(m) * W + i] = LVec3{f.origin.x + f.uEdge.x * qu + f.vEdge.x * qv,
                                                      f.origin.y + f.uEdge.y * qu + f.vEdge.y * qv,
                                                      f.origin.z + f.uEdge.z * qu + f.vEdge.z * qv};
    }
  }

  size_t planeAt = 0, occluderAt = 0;
  for (LightMapperLight* light : lm.meshLights) {
    // Both cursors move past this light's runs and their closing nulls before any continue.
    // Skipping a light any later would give the next one the wrong planes and occluders.
    const size_t planeStart = planeAt, occluderStart = occluderAt;
    while (planeAt < lm.lightPlaneSets.size() && lm.lightPlaneSets[planeAt]) ++planeAt;
    while (occluderAt < lm.lightOccluders.size() && lm.lightOccluders[occluderAt]) ++occluderAt;
    const size_t planeEnd = planeAt++, occluderEnd = occluderAt++;
    if (f.degenerate || !light) continue;
    // A light without a usable range lights nothing.
    if (!(light->range > 0.0f) || !Finite(light->range)) continue;
    // An empty run means that no portal limits the light. Otherwise the triangle has to pass at
    // least one of the plane sets.
    if (planeEnd > planeStart) {
      bool inside = false;
      for (size_t s = planeStart; s < planeEnd && !inside; ++s)
        inside = o3::IsTriangleInFrustum(lm.lightPlaneSets[s]->planes, corners[0], corners[1], corners[2]);
      if (!inside) continue;
    }
    const float nearest = std::min({Length(Sub(light->position, corners[0])), Length(Sub(light->position, corners[1])),
                                    Length(Sub(light->position, corners[2]))});
    if (!(light->range >= nearest)) continue;
    // The light must be more than 0.01 in front; from behind or within the plane it adds nothing.
    if (ClassifyPointToPlane(light->position, f.a, f.normal) != 1) continue;
    for (int32_t m = 0; m < H; ++m) {
      for (int32_t i = 0; i < W; ++i) {
        const float* pp = &lm.lumelPositions[(static_cast<size_t>(m) * kLumelMax + i) * 3];
        const LVec3 p{pp[0], pp[1], pp[2]};
        // Both the portal test and the occluder test apply only to lights that cast shadows.
        if (light->castsShadows) {
          bool dark = false;
          if (planeEnd > planeStart) {
            // Dark until one plane set contains the sample; one is enough.
            dark = true;
            const LVec3& q = samples[static_cast<size_t>(m) * W + i];
            for (size_t s = planeStart; s < planeEnd && dark; ++s) dark = !InsideSides(*lm.lightPlaneSets[s], q);
          }
          for (size_t o = occluderStart; o < occluderEnd && !dark; ++o) {
            const MeshRecord* occluder = lm.lightOccluders[o];
            // The cheap box test comes first and spares most segments that miss the triangle test.
            dark = SegmentMayHitBox(light->position, p, occluder->bounds->boxMin, occluder->bounds->boxMax) &&
                   IsSegmentBlockedByMesh(occluder, light->position, p);
          }
          if (dark) {
            shadowed = true;
            continue;
          }
        }
        const LVec3 L = Sub(light->position, p);
        const float delta = Length(L);
        if (!(delta > 0.0f && delta <= light->range)) continue;
        const float a = 1.0f - delta / light->range;
        // Falls off linearly with distance, half of it independent of the angle. At half the range
        // a is 0.5: a light straight above gives 0.5 + 0.5 * 1 = 1.0, a grazing one 0.5. Close to
        // the light the factor nears 2, so values above 255 are normal here.
        const float fac = a + a * (Dot(f.normal, L) / delta);
        const size_t k = static_cast<size_t>(m) * kLumelMax + i;
        // Each light's share is rounded to the step on its own, before the sum.
        lm.accumulators[0][k] += StepRounded(fac * light->colour[0], lm.colourStep);
        lm.accumulators[1][k] += StepRounded(fac * light->colour[1], lm.colourStep);
        lm.accumulators[2][k] += StepRounded(fac * light->colour[2], lm.colourStep);
      }
    }
  }
  for (int32_t m = 0; m < H; ++m) {
    for (int32_t i = 0; i < W; ++i) {
      const size_t k = static_cast<size_t>(m) * kLumelMax + i;
      // Clamping to a byte waits until all lights are added, and the rows are packed from
      // kLumelMax to W on the way.
      lm.lumelColours[static_cast<size_t>(m) * W + i] =
          0xFF000000u | (static_cast<uint32_t>(ChannelByte(lm.accumulators[0][k])) << 16) |
          (static_cast<uint32_t>(ChannelByte(lm.accumulators[1][k])) << 8) |
          static_cast<uint32_t>(ChannelByte(lm.accumulators[2][k]));
    }
  }
  return shadowed;
}

void StoreTriangleBlock(int32_t t, bool shadowed) {
  LightMapper& lm = TheLightMapper();
  if (t < 0 || t >= lm.triangleBlockCount) return;
  // A copy, because lumelColours is overwritten by the next triangle.
  lm.triangleBlocks[static_cast<size_t>(t)] = lm.lumelColours;
  lm.triangleShadowFlags[static_cast<size_t>(t)] = shadowed ? 1 : 0;
}

// ---- The build ----

int32_t BuildLightMaps(int32_t size, int32_t step, const char* folder) {
  LightMapper& lm = TheLightMapper();
  Progress(10011);
  lm.folder = folder;
  size = std::clamp(size, kLumelMin, kLumelMax);
  lm.lumelWidth = lm.lumelHeight = size;
  lm.colourStep = std::clamp(step, 0, 255);
  lm.pageCounter = 0;
  lm.lumelColours.assign(static_cast<size_t>(size) * size, 0u);

  UniverseRecord* u = CurrentUniverse();
  if (u) {
    for (size_t i = 0; i < lm.lights.size(); ++i) {
      Progress(10021 + static_cast<int32_t>(i));
      LightMapperLight& light = lm.lights[i];
      // Area 0 means none; otherwise it is the index plus one of the first area that contains the
      // light, tested as a box of no size.
      light.area = 0;
      for (size_t a = 0; a < u->areas.size(); ++a) {
        const UniverseArea* area = u->areas[a].get();
        if (area && UniverseBoxesOverlap(area->boxMin, area->boxMax, light.position, light.position)) {
          light.area = static_cast<int32_t>(a) + 1;
          break;
        }
      }
    }
  }

  Progress(11000);
  // Replacing the atlas also resets the count of failed writes.
  lm.atlas = std::make_unique<LightmapAtlas>();
  SetLightmapAtlasFolder(*lm.atlas, folder);
  CreateLightmapPage(*lm.atlas, lm.lumelWidth, lm.lumelHeight, &lm.pageCounter);

  bool retried = false;
  for (size_t e = 0; e < lm.entries.size(); ++e) {
    Progress(11001 + static_cast<int32_t>(e));
    const LightMapperEntry entry = lm.entries[e];
    MeshRecord* mesh = entry.mesh;
    if (!HasPrimitives(mesh)) continue;
    ClearMeshLights(lm);
    if (!PrepareMeshForLightmap(mesh)) continue;
    // Object meshes are lit where they stand; their own positions come back exactly afterwards.
    const bool objectMesh = entry.object && entry.limb && mesh->universeWorldSpace == 0;
    if (objectMesh) {
      // The three position floats (12 bytes) are saved, since going back through an inverse matrix
      // would leave rounding errors.
      lm.savedPositions.resize(static_cast<size_t>(mesh->vertexCount) * 3);
      for (int32_t i = 0; i < mesh->vertexCount; ++i) std::memcpy(&lm.savedPositions[static_cast<size_t>(i) * 3], VertexFloats(mesh, i), 12);
      o3::UpdateObjectWorldMatrix(entry.object);
      o3::CombineLimbMatrix(entry.object, entry.limb, mesh);
      TransformLightmapMeshPositions(mesh, entry.limb->worldMatrix);
    }
    // Has to follow the transform: the box is compared with lights in world space.
    SelectMeshLights(lm, BoxOfPositions(mesh));
    const int32_t triangles = TriangleCount(mesh);
    for (int32_t t = 0; t < triangles; ++t) {
      PrepareLumelTriangle(mesh, t);
      NormalizeTriangleLightmapUV();
      ComputeLumelPlaneCorners();
      StoreTriangleBlock(t, LightTriangleLumels());
    }
    ClearMeshLights(lm);
    // Own positions return before the mesh is handed to the render queue by ApplyLightmapToMesh.
    if (objectMesh) {
      for (int32_t i = 0; i < mesh->vertexCount; ++i) std::memcpy(VertexFloats(mesh, i), &lm.savedPositions[static_cast<size_t>(i) * 3], 12);
    }
    const int32_t r = ApplyLightmapToMesh(mesh);
    // Also dropped when the page was full, so a retry computes the lighting again from the start.
    lm.triangleBlocks.clear();
    lm.triangleShadowFlags.clear();
    lm.triangleBlockCount = 0;
    if (r == 1) {
      // A mesh gets one retry; if it does not fit then either, the build goes on with the next
      // entry. The flag clears once a mesh has been packed.
      if (!retried) {
        retried = true;
        // For entry 0 the unsigned index wraps round, and the loop's increment brings it back to
        // 0.
        --e;  // the same entry once more, on the fresh page
      }
    } else {
      retried = false;
    }
  }
  Progress(19001);
  SaveLightmapPage(*lm.atlas);
  // Read before the reset destroys the atlas that holds the count.
  const int32_t failed = lm.atlas->failedWrites;
  lm.atlas.reset();
  lm.entries.clear();
  Progress(19002);
  return failed == 0 ? 1 : 0;
}

// ---- Functions nothing calls ----

bool IsLineBlockedByMesh(const MeshRecord* mesh, const LVec3& start, const LVec3& end, const pm::Plane& plane) {
  if (!mesh) return false;
  const LVec3 dir = Sub(end, start);
  const bool indexed = mesh->indexCount > 0 && !mesh->indices.empty();
  const int32_t count = (indexed ? std::min<int32_t>(mesh->indexCount, static_cast<int32_t>(mesh->indices.size()))
                                 : mesh->vertexCount) / 3;
  for (int32_t t = 0; t < count; ++t) {
    LVec3 c[3];
    bool ok = true;
    for (int k = 0; k < 3 && ok; ++k) {
      const int32_t index = indexed ? mesh->indices[static_cast<size_t>(3 * t + k)] : 3 * t + k;
      const float* p = index < mesh->vertexCount ? o3::MeshVertexPosition(mesh, index) : nullptr;
      ok = p != nullptr;
      if (ok) c[k] = LVec3{p[0], p[1], p[2]};
    }
    if (!ok) continue;
    const LVec3 n = ComputeTriangleNormal(c[0], c[1], c[2]);
    const float d = -Dot(n, c[0]);
    const float denominator = Dot(n, dir);
    // Nearly parallel to the triangle, or a triangle with a zero normal: there is no usable hit
    // point.
    if (std::fabs(denominator) < 0.01f) continue;
    const float s = -(Dot(n, start) + d) / denominator;
    if (s < 0.0f || s > 1.0f) continue;
    const LVec3 hit{start.x + dir.x * s, start.y + dir.y * s, start.z + dir.z * s};
    // From a point inside the triangle the three corners span a full turn, about 6.28; from a
    // point outside the angles add up to less.
    float angles = 0;
    for (int k = 0; k < 3; ++k) {
      const LVec3 v1 = pm::Vec3Normalize(Sub(c[k], hit));
      const LVec3 v2 = pm::Vec3Normalize(Sub(c[(k + 1) % 3], hit));
      angles += std::acos(std::clamp(Dot(v1, v2), -1.0f, 1.0f));
    }
    if (std::fabs(angles - 6.28f) > 0.01f) continue;
    const bool samePlane = Dot(n, LVec3{plane.a, plane.b, plane.c}) > 0.0f && std::fabs(d - plane.d) <= 0.02f;
    if (!samePlane) return true;
  }
  return false;
}

// Each output may be null and is then skipped. The radius reaches from the box's centre to its
// corner: a flat box of 6 x 8 gives 5.
void ComputeTriangleBounds(const LVec3& a, const LVec3& b, const LVec3& c, LVec3* boxMin, LVec3* boxMax,
                           LVec3* centre, float* radius) {
  const LVec3 mn{std::min({a.x, b.x, c.x}), std::min({a.y, b.y, c.y}), std::min({a.z, b.z, c.z})};
  const LVec3 mx{std::max({a.x, b.x, c.x}), std::max({a.y, b.y, c.y}), std::max({a.z, b.z, c.z})};
  const LVec3 ce{(mn.x + mx.x) * 0.5f, (mn.y + mx.y) * 0.5f, (mn.z + mx.z) * 0.5f};
  if (boxMin) *boxMin = mn;
  if (boxMax) *boxMax = mx;
  if (centre) *centre = ce;
  if (radius) *radius = Length(Sub(mx, ce));
}

void SetLightMapperLumelSize(int32_t width, int32_t height) {
  LightMapper& lm = TheLightMapper();
  lm.lumelWidth = std::clamp(width, kLumelMin, kLumelMax);
  lm.lumelHeight = std::clamp(height, kLumelMin, kLumelMax);
  // Must follow every size change, as StoreTriangleBlock copies the whole vector and
  // PackMeshLightmaps skips blocks that are too short. BuildLightMaps replaces both sizes with its
  // own square one.
  lm.lumelColours.assign(static_cast<size_t>(lm.lumelWidth) * lm.lumelHeight, 0u);
}
int32_t GetLightMapperLumelWidth() { return TheLightMapper().lumelWidth; }
int32_t GetLightMapperLumelHeight() { return TheLightMapper().lumelHeight; }
// Step 0 turns the rounding off. The build sets the step again from its own argument.
void SetLightMapperColourStep(int32_t step) { TheLightMapper().colourStep = std::clamp(step, 0, 255); }
int32_t GetLightMapperColourStep() { return TheLightMapper().colourStep; }
void SetLightMapperFolder(const char* folder) { TheLightMapper().folder = folder; }
const char* GetLightMapperFolder() { return TheLightMapper().folder; }
// Counts the pages started with a folder set in the latest build, and is thus the number the next
// file would get.
int32_t GetLightMapperPageCounter() { return TheLightMapper().pageCounter; }

}  // namespace engine::world
