#include "engine/world/bspworld/probes.h"

#include <cmath>
#include <cstring>
#include <vector>

#include "engine/core/core_data.h"
#include "engine/core/first_use.h"
#include "engine/core/module_link_table.h"
#include "engine/world/bspmap/bsp_world.h"
#include "engine/world/bspmap/shader_script.h"
#include "engine/world/slide.h"

namespace engine::world::bspworld {
namespace {
namespace pm = platform::math;
using pm::Vec3;
namespace bm = bspmap;

Vec3 operator+(Vec3 a, Vec3 b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
Vec3 operator-(Vec3 a, Vec3 b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
Vec3 operator*(Vec3 a, float s) { return {a.x * s, a.y * s, a.z * s}; }
Vec3 Mul(Vec3 a, Vec3 b) { return {a.x * b.x, a.y * b.y, a.z * b.z}; }
Vec3 Div(Vec3 a, Vec3 b) { return {a.x / b.x, a.y / b.y, a.z / b.z}; }
float Dot(Vec3 a, Vec3 b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
Vec3 Cross(Vec3 a, Vec3 b) { return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x}; }
float Length(Vec3 a) { return std::sqrt(Dot(a, a)); }
// The unit vector, or zero for a zero vector.
Vec3 Unit(Vec3 a) {
  float l = Length(a);
  return l > 0.0f ? a * (1.0f / l) : Vec3{0, 0, 0};
}

int32_t ProbeGet32(const uint8_t* p) {
  int32_t v;
  std::memcpy(&v, p, 4);
  return v;
}
float ProbeGetF(const uint8_t* p) {
  float v;
  std::memcpy(&v, p, 4);
  return v;
}
// A map-unit integer box as an engine-unit box (the second and third axes exchanged).
void EngineBox(const uint8_t* mins, const uint8_t* maxs, Vec3* lo, Vec3* hi) {
  const float k = bm::kMapToEngine;
  *lo = Vec3{ProbeGet32(mins) * k, ProbeGet32(mins + 8) * k, ProbeGet32(mins + 4) * k};
  *hi = Vec3{ProbeGet32(maxs) * k, ProbeGet32(maxs + 8) * k, ProbeGet32(maxs + 4) * k};
}

struct ProbeState {
  WorldCollisionSlot slots[kProbeSlots];
  bool resetPending = true;  // the first set-up clears every in-use flag
  ProbeOwnerEntries owners;
  // The sweep's working state.
  std::vector<int32_t> candidates;  // one flag per map face
  int32_t depth = 0, depthLimit = kSweepDepthLimit;
  bool sweepHit = false;
  Vec3 radii{1, 1, 1};
  bool ellipsoid = false;
  float sphereRadius = 1;
  // The record of one pass over the faces.
  float nearest = -1;
  bool found = false;
  Vec3 contact{0, 0, 0};
};
inline ProbeState& P() { return core::FirstUse<ProbeState>::Get(); }

bool MapPresent() { return !bm::World().vertices.empty(); }

Vec3 OwnerPosition(const WorldCollisionSlot& s) {
  const ProbeOwnerEntries& e = P().owners;
  if (s.ownerKind == 1)
    return {e.CameraX ? e.CameraX(s.owner) : 0.0f, e.CameraY ? e.CameraY(s.owner) : 0.0f,
            e.CameraZ ? e.CameraZ(s.owner) : 0.0f};
  return {e.ObjectX ? e.ObjectX(s.owner) : 0.0f, e.ObjectY ? e.ObjectY(s.owner) : 0.0f,
          e.ObjectZ ? e.ObjectZ(s.owner) : 0.0f};
}
void PlaceOwner(const WorldCollisionSlot& s, Vec3 at) {
  const ProbeOwnerEntries& e = P().owners;
  if (s.ownerKind == 1) {
    if (e.PositionCamera) e.PositionCamera(s.owner, at.x, at.y, at.z);
  } else if (e.PositionObject) {
    e.PositionObject(s.owner, at.x, at.y, at.z);
  }
}
void StorePrevious(WorldCollisionSlot& s) {
  Vec3 at = OwnerPosition(s);
  s.previous = Vec3{at.x, at.y - s.heightOffset, at.z};
}
WorldCollisionSlot* Slot(int32_t slot) { return slot >= 0 && slot < kProbeSlots ? &P().slots[slot] : nullptr; }
void OneTimeReset() {
  if (!P().resetPending) return;
  P().resetPending = false;
  for (WorldCollisionSlot& s : P().slots) s.inUse = false;
}
void SetUp(int32_t slot, int32_t kind, int32_t owner, float radius, Vec3 radii, int32_t response, bool sphere) {
  OneTimeReset();
  WorldCollisionSlot* s = Slot(slot);
  if (!s) return;
  s->ownerKind = kind, s->owner = owner, s->radius = radius;
  if (sphere) {
    s->response = response;
    s->hit = 0;
  } else {
    s->radii = radii;
  }
  s->inUse = true;
  StorePrevious(*s);
}

// ---- Broad phase ----
void MarkCandidates(Vec3 start, Vec3 end, float r) {
  const bm::BSPWorld& w = bm::World();
  ProbeState& p = P();
  p.candidates.resize(w.faces.size());
  std::fill(p.candidates.begin(), p.candidates.end(), 0);
  const auto& nodes = w.lumps[bm::kNodes];
  const auto& leaves = w.lumps[bm::kLeaves];
  const auto& leafFaces = w.lumps[bm::kLeafFaces];
  if (nodes.count <= 0) return;
  const Vec3 dir = end - start, back = start - end, grow{r, r, r};
  auto touched = [&](const uint8_t* mins, const uint8_t* maxs) {
    Vec3 lo, hi;
    EngineBox(mins, maxs, &lo, &hi);
    lo = lo - grow, hi = hi + grow;
    return pm::BoxBoundProbe(lo, hi, start, dir) && pm::BoxBoundProbe(lo, hi, end, back);
  };
  const auto& shaders = bm::Shaders().Records();
  std::vector<int32_t> stack = {0};
  // A tree reaches each node and leaf once; the budget keeps a damaged one finite.
  int64_t budget = nodes.count + leaves.count + 1;
  while (!stack.empty() && budget-- > 0) {
    int32_t child = stack.back();
    stack.pop_back();
    if (child >= 0) {
      if (child >= nodes.count) continue;
      const uint8_t* n = nodes.data.data() + int64_t{child} * 36;
      if (!touched(n + 12, n + 24)) continue;
      stack.push_back(ProbeGet32(n + 8));
      stack.push_back(ProbeGet32(n + 4));
      continue;
    }
    int64_t leaf = -(int64_t{child} + 1);
    if (leaf >= leaves.count) continue;
    const uint8_t* l = leaves.data.data() + leaf * 48;
    if (!touched(l + 8, l + 20)) continue;
    int64_t first = ProbeGet32(l + 32), count = ProbeGet32(l + 36);
    for (int64_t k = 0; k < count; ++k) {
      if (first + k < 0 || first + k >= leafFaces.count) break;
      int32_t face = ProbeGet32(leafFaces.data.data() + (first + k) * 4);
      if (face < 0 || face >= static_cast<int32_t>(w.faces.size())) continue;
      const bm::BSPFaceRecord& f = w.faces[face];
      if (f.type == bm::kPolygon && f.shader >= 0 && f.shader < static_cast<int32_t>(shaders.size()) &&
          shaders[f.shader].nonsolid && !shaders[f.shader].playerClip)
        continue;
      p.candidates[face] = 1;
    }
  }
}

// The distance the sweep keeps from the faces, along the movement when it
// stops and straight off a face when it pushes the sphere out.
constexpr float kSkin = 0.001f;
// A point of a triangle's plane this near the triangle touches its inside:
// a touch on the edge between two triangles of one face is not taken for a
// touch of the edge only, which would tilt the slide off the face.
constexpr float kInsideSlack = 0.0001f;
// A sphere whose surface is within this of a face still rests on it.
constexpr float kResting = 0.01f;
// How often one sweep goes on in its own direction after its slides ran off
// every face.
constexpr int kFreeRuns = 3;

// ---- One triangle ----
// The sphere at s moving by v against one triangle, on the triangle's own
// plane: the first touch of its inside, an edge or a corner along the
// movement, the same measure for every kind of touch, so that the nearest
// one is the first face on the way. Only a front that the sphere comes
// towards stops it: a face is passed from behind. The vertex normals are for
// lighting, and compilers smooth them far off the triangles. Front faces wind
// clockwise, the cross product's side in engine axes.
void TestTriangle(Vec3 p0, Vec3 p1, Vec3 p2, Vec3 s, Vec3 v, float speed) {
  ProbeState& p = P();
  const Vec3 n = Unit(Cross(p1 - p0, p2 - p0));
  if (!(Dot(n, n) > 0.0f)) return;  // no area: no plane to touch
  if (!(Dot(n, v) < 0.0f) || Dot(n, s - p0) < -kSkin) return;
  float fraction = p.found ? p.nearest / speed : 1.0f;
  Vec3 touch{0, 0, 0};
  if (!SweepSphereTriangle(s, v, p.sphereRadius, p0, p1, p2, n, kInsideSlack, &fraction, &touch)) return;
  p.found = true, p.nearest = fraction * speed, p.contact = touch;
}

Vec3 VertexPosition(const bm::WorldVertex& v) { return {v.position[0], v.position[1], v.position[2]}; }

// Calls visit(a, b, c) for every triangle of the candidate faces, its corners
// in the sweep's space (divided by the radii for an ellipsoid). Polygons give
// their index triangles, or their fan without any; patches their mesh; other
// types are not solid.
template <typename Visit>
void ForEachCandidateTriangle(Visit visit) {
  const ProbeState& p = P();
  const bm::BSPWorld& w = bm::World();
  auto corners = [&](Vec3 a, Vec3 b, Vec3 c) {
    if (p.ellipsoid) a = Div(a, p.radii), b = Div(b, p.radii), c = Div(c, p.radii);
    visit(a, b, c);
  };
  const size_t faces = std::min(p.candidates.size(), w.faces.size());
  for (size_t i = 0; i < faces; ++i) {
    if (!p.candidates[i]) continue;
    const bm::BSPFaceRecord& f = w.faces[i];
    if (f.type == bm::kPolygon) {
      if (f.firstVertex < 0 || int64_t{f.firstVertex} + f.vertexCount > static_cast<int64_t>(w.vertices.size()))
        continue;
      const bm::WorldVertex* vx = w.vertices.data() + f.firstVertex;
      if (f.vertexCount <= 0) continue;
      if (f.indexCount == 0) {
        for (int32_t k = 1; k + 1 < f.vertexCount; ++k)
          corners(VertexPosition(vx[0]), VertexPosition(vx[k]), VertexPosition(vx[k + 1]));
        continue;
      }
      // The compiler's own triangles; their indices were checked against the
      // face's vertices when the map was loaded.
      if (f.firstIndex < 0 || f.indexCount < 0 ||
          int64_t{f.firstIndex} + f.indexCount > static_cast<int64_t>(w.indices.size()))
        continue;
      const uint16_t* index = w.indices.data() + f.firstIndex;
      for (int32_t k = 0; k + 2 < f.indexCount; k += 3) {
        if (index[k] >= f.vertexCount || index[k + 1] >= f.vertexCount || index[k + 2] >= f.vertexCount) continue;
        corners(VertexPosition(vx[index[k]]), VertexPosition(vx[index[k + 1]]), VertexPosition(vx[index[k + 2]]));
      }
    } else if (f.type == bm::kPatch) {
      if (f.patch < 0 || f.patch >= static_cast<int32_t>(w.patches.size())) continue;
      const bm::PatchMesh& mesh = w.patches[f.patch];
      for (size_t k = 0; k + 2 < mesh.indices.size(); k += 3) {
        const uint16_t i0 = mesh.indices[k], i1 = mesh.indices[k + 1], i2 = mesh.indices[k + 2];
        if (i0 >= mesh.vertices.size() || i1 >= mesh.vertices.size() || i2 >= mesh.vertices.size()) continue;
        corners(VertexPosition(mesh.vertices[i0]), VertexPosition(mesh.vertices[i1]), VertexPosition(mesh.vertices[i2]));
      }
    }
  }
}

// Moves a sphere at s that reaches into candidate faces from their front off
// them, to the skin's distance; a few passes, as the push off one face can
// lead into its neighbour in a corner. Sets the sweep's hit flag when it moved.
Vec3 KeepOffFaces(Vec3 s) {
  ProbeState& p = P();
  for (int pass = 0; pass < 4; ++pass) {
    bool moved = false;
    ForEachCandidateTriangle(
        [&](Vec3 a, Vec3 b, Vec3 c) { moved |= KeepSphereOffTriangle(&s, p.sphereRadius, kSkin, a, b, c, false); });
    if (!moved) break;
    p.sweepHit = true;
  }
  return s;
}

// True when a sphere at s reaches within kResting of a candidate face.
bool RestsOnAFace(Vec3 s) {
  const float reach = P().sphereRadius + kResting;
  bool rests = false;
  ForEachCandidateTriangle([&](Vec3 a, Vec3 b, Vec3 c) {
    if (rests) return;
    const Vec3 q = NearestPointOnTriangle(s, a, b, c);
    rests = Dot(s - q, s - q) <= reach * reach;
  });
  return rests;
}

Vec3 SweepAgainstFaces(Vec3 s, Vec3 v) {
  ProbeState& p = P();
  // Where the whole movement asks to end, and its own direction.
  const Vec3 target = s + v, heading = Unit(v);
  bool sliding = false;
  int freeRuns = 0;
  for (;;) {
    if (++p.depth > p.depthLimit) return s;
    const float speed = Length(v);
    if (speed < 0.003f) return s;
    // A slide leaves the straight path that the first candidates were taken
    // along: each slide takes the faces along its own path.
    if (sliding || freeRuns > 0) {
      const Vec3 from = p.ellipsoid ? Mul(s, p.radii) : s, to = p.ellipsoid ? Mul(s + v, p.radii) : s + v;
      MarkCandidates(from, to, std::fmax(p.radii.x, std::fmax(p.radii.y, p.radii.z)));
    }
    // Every step starts outside the faces: a sphere inside a face's reach
    // would not be stopped by it.
    s = KeepOffFaces(s);
    p.nearest = -1, p.found = false;
    const Vec3 d = v * (1.0f / speed);
    ForEachCandidateTriangle([&](Vec3 a, Vec3 b, Vec3 c) { TestTriangle(a, b, c, s, v, speed); });
    if (!p.found) {
      const Vec3 end = KeepOffFaces(s + d * (speed - 0.001f));
      // A slide that ran off every face (over the edge of a floor, off the
      // top of a ramp) goes on in the movement's own direction for what is
      // left of it, with slides of its own: a drop ends resting on
      // something, not where a slide along the floor ran out.
      if (!sliding || freeRuns == kFreeRuns || RestsOnAFace(end)) return end;
      const float left = Dot(heading, target - end);
      if (!(left >= 0.003f)) return end;
      ++freeRuns;
      p.depth = 0;
      s = end, v = heading * left, sliding = false;
      continue;
    }
    const float t = p.nearest;
    const Vec3 contact = p.contact;
    // Stopped short along the movement, then off the faces by the skin: a
    // glancing stop along the movement is hardly any distance off the wall.
    const Vec3 newStart = KeepOffFaces(t >= 0.001f ? s + d * (t - 0.001f) : s);
    const Vec3 normal = Unit(newStart - contact);
    const Vec3 destination = s + v;
    const float nn = Dot(normal, normal);
    const float h = std::fabs(nn) >= 0.001f ? -Dot(normal, destination - contact) / nn : -1.0f;
    const Vec3 slid = destination + normal * h;
    p.sweepHit = true;
    s = newStart, v = slid - contact, sliding = true;
  }
}

bool UsableRadius(float r) { return std::isfinite(r) && r > 0.0f; }

void SweepSlot(int32_t index) {
  WorldCollisionSlot* s = Slot(index);
  if (!s || !MapPresent() || !s->inUse) return;
  Vec3 at = OwnerPosition(*s);
  const Vec3 requested{at.x, at.y - s->heightOffset, at.z};
  s->requested = requested;
  if (!s->initialised) s->previous = requested, s->initialised = 1;
  const Vec3 radii = s->radius == -1.0f ? s->radii : Vec3{s->radius, s->radius, s->radius};
  Vec3 result = requested;
  const int32_t hit = CollideAndSlide(s->previous, requested, radii, &result, kSweepDepthLimit);
  s->requested = result;
  s->push = result - requested;
  if (!hit) return;
  s->hit = 1;
  const Vec3 to = s->response == 1 ? s->previous : result;
  PlaceOwner(*s, Vec3{to.x, to.y + s->heightOffset, to.z});
}
}  // namespace

WorldCollisionSlot* ProbeSlots() { return P().slots; }
ProbeOwnerEntries& OwnerEntries() { return P().owners; }

void TakeOwnerEntries(core::CoreData* core) {
  if (!core || !core->Links) return;
  const core::ModuleLinkTable& links = *core->Links;
  ProbeOwnerEntries& e = P().owners;
  e.PositionCamera = links.camera.PositionCameraEntry;
  e.CameraX = links.camera.CameraPositionXEntry;
  e.CameraY = links.camera.CameraPositionYEntry;
  e.CameraZ = links.camera.CameraPositionZEntry;
  e.PositionObject = links.object3d.PositionObjectEntry;
  e.ObjectX = links.object3d.ObjectPositionXEntry;
  e.ObjectY = links.object3d.ObjectPositionYEntry;
  e.ObjectZ = links.object3d.ObjectPositionZEntry;
}

void ResetProbeSlots() {
  for (WorldCollisionSlot& s : P().slots) s.spare = kSpareParameter, s.initialised = 0;
}
void ResetProbesForTest() {
  for (WorldCollisionSlot& s : P().slots) s = WorldCollisionSlot{};
  P().resetPending = true;
}

void SetCameraWorldCollision(int32_t slot, int32_t camera, float radius, int32_t response) {
  SetUp(slot, 1, camera, radius, {}, response, true);
}
void SetObjectWorldCollision(int32_t slot, int32_t object, float radius, int32_t response) {
  SetUp(slot, 0, object, radius, {}, response, true);
}
void SetCameraWorldCollisionBox(int32_t slot, int32_t camera, float rx, float ry, float rz) {
  SetUp(slot, 1, camera, -1.0f, {rx, ry, rz}, 0, false);
}
void SetObjectWorldCollisionBox(int32_t slot, int32_t object, float rx, float ry, float rz) {
  SetUp(slot, 0, object, -1.0f, {rx, ry, rz}, 0, false);
}
void DeleteWorldCollision(int32_t slot) {
  if (WorldCollisionSlot* s = Slot(slot)) s->inUse = false;
}
void SetWorldCollisionHeight(int32_t slot, float offset) {
  WorldCollisionSlot* s = Slot(slot);
  if (!s) return;
  s->heightOffset = offset;
  StorePrevious(*s);
}
void SetWorldCollisionThreshold(int32_t slot, float value) {
  if (WorldCollisionSlot* s = Slot(slot)) s->spare = value;
}
int32_t WorldCollisionHit(int32_t slot) {
  WorldCollisionSlot* s = Slot(slot);
  if (!s || !s->hit) return 0;
  s->hit = 0;
  return 1;
}
float WorldCollisionPushX(int32_t slot) { return Slot(slot) ? Slot(slot)->push.x : 0.0f; }
float WorldCollisionPushY(int32_t slot) { return Slot(slot) ? Slot(slot)->push.y : 0.0f; }
float WorldCollisionPushZ(int32_t slot) { return Slot(slot) ? Slot(slot)->push.z : 0.0f; }
void UpdateWorldCollision(int32_t slot) { SweepSlot(slot); }

void UpdateWorldCollisionProbes() {
  // Without a map no probe sweeps (every frame of a program that loads none).
  if (!MapPresent()) return;
  for (int32_t i = 0; i < kProbeSlots; ++i) SweepSlot(i);
}
void StoreWorldCollisionPositions() {
  for (WorldCollisionSlot& s : P().slots)
    if (s.inUse) StorePrevious(s);
}

int32_t CollideAndSlide(const Vec3& start, const Vec3& end, const Vec3& radii, Vec3* result, int32_t depthLimit) {
  ProbeState& p = P();
  if (!UsableRadius(radii.x) || !UsableRadius(radii.y) || !UsableRadius(radii.z)) {
    if (result) *result = end;
    return 0;
  }
  MarkCandidates(start, end, std::fmax(radii.x, std::fmax(radii.y, radii.z)));
  p.ellipsoid = !(radii.x == radii.y && radii.y == radii.z);
  p.radii = radii;
  p.sphereRadius = p.ellipsoid ? 1.0f : radii.x;
  Vec3 s = start, e = end;
  if (p.ellipsoid) s = Div(s, radii), e = Div(e, radii);
  p.depth = 0;
  p.depthLimit = depthLimit;
  p.sweepHit = false;
  Vec3 out = SweepAgainstFaces(s, e - s);
  if (p.ellipsoid) out = Mul(out, radii);
  if (result) *result = out;
  return p.sweepHit ? 1 : 0;
}

int32_t FindSplitNode(const Vec3& a, const Vec3& b, float margin) {
  const bm::BSPWorld& w = bm::World();
  const auto& nodes = w.lumps[bm::kNodes];
  const auto& planes = w.lumps[bm::kPlanes];
  if (nodes.count <= 0) return -1;
  int32_t node = 0;
  for (int64_t steps = 0; steps <= nodes.count; ++steps) {
    if (node < 0 || node >= nodes.count) return node;
    const uint8_t* n = nodes.data.data() + int64_t{node} * 36;
    int32_t plane = ProbeGet32(n);
    if (plane < 0 || plane >= planes.count) return node;
    const uint8_t* pl = planes.data.data() + int64_t{plane} * 16;
    const Vec3 normal{ProbeGetF(pl), ProbeGetF(pl + 4), ProbeGetF(pl + 8)};
    const float dist = ProbeGetF(pl + 12);
    const float da = Dot(normal, a) - dist, db = Dot(normal, b) - dist;
    if (da > margin && db > margin) node = ProbeGet32(n + 4);
    else if (da < -margin && db < -margin) node = ProbeGet32(n + 8);
    else return node;
  }
  return node;
}

int32_t SegmentHitsEllipsoid(const Vec3& a, const Vec3& b, const Vec3& centre, const Vec3& radii, Vec3* result) {
  const Vec3 sa = Div(a, radii), sb = Div(b, radii), sc = Div(centre + Vec3{0, 10, 0}, radii);
  const bool hit = pm::SphereBoundProbe(sc, 1.0f, sa, sb - sa) && pm::SphereBoundProbe(sc, 1.0f, sb, sa - sb);
  if (result) *result = hit ? a : b;
  return hit ? 1 : 0;
}

void LargestFanNormal(const Vec3* points, int32_t count, Vec3* result) {
  Vec3 best{0, 0, 0};
  float bestLength = -1;
  for (int32_t k = 1; k + 1 < count; ++k) {
    Vec3 c = Cross(points[k] - points[0], points[k + 1] - points[0]);
    float l = Length(c);
    if (l > bestLength) bestLength = l, best = c;
  }
  if (result) *result = best;
}

int32_t WithinDistance(const Vec3& a, const Vec3& b, float distance) { return Length(a - b) <= distance ? 1 : 0; }

}  // namespace engine::world::bspworld
