// Object queries: visibility, sizes, screen positions, the view test, picking
// and lines against objects.
#include "engine/object3d/queries.h"

#include <cmath>
#include <limits>

#include "engine/camera/camera_record.h"
#include "engine/core/module_link_table.h"
#include "engine/object3d/frame.h"
#include "engine/object3d/library.h"
#include "engine/object3d/mesh_rebuild.h"

namespace engine::object3d {
namespace {

namespace pm = platform::math;

// The first best distance of a pick; only a strictly nearer hit replaces it.
constexpr float kPickStartDistance = 999999.875f;
// The pick ray runs this many times the distance to the far plane point.
constexpr float kPickReach = 3000.0f;

// The vector starts at the camera, runs along the pick ray and is as long as distance, so camera
// position plus vector is the picked point. PickObject and CalculatePickVector write all three
// fields together, so they always describe the same pick.
struct PickResults {
  int32_t object = 0;
  float distance = 0;
  Vec3 vector{0, 0, 0};
};

bool MeshHoldsBox(MeshRecord* mesh, float x1, float y1, float z1, float x2, float y2, float z2) {
  return MeshContainsBox(mesh, x1, y1, z1, x2, y2, z2);
}

struct QueryState {
  PickResults pick;
  // Never null: it starts at the default, and SetMeshContainsBoxTest swaps a null for that same
  // default. ObjectMeshContainsBox relies on this and calls it unchecked.
  MeshBoxTest meshContainsBox = &MeshHoldsBox;
};
// Built on first use, so it does not depend on the order in which the statics of other files are
// set up.
QueryState& Queries() {
  static QueryState state;
  return state;
}

// Looks the camera up by CurrentCamera on every call, so a camera switch counts from the next
// query on. Null when the core, the link table or the camera entry is not there yet; callers must
// test the result.
const camera::CameraRecord* ActiveCameraRecord() {
  core::CoreData* core = core::GetCoreData();
  if (!core || !core->Links || !core->Links->camera.GetCameraRecordEntry) return nullptr;
  return core->Links->camera.GetCameraRecordEntry(core->CurrentCamera);
}

// Any axis other than 0 or 1 reads z, so an odd axis number never reads outside the vector.
float AxisComponent(const Vec3& v, int32_t axis) { return axis == 0 ? v.x : axis == 1 ? v.y : v.z; }

bool Finite(const Vec3& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

// A truncated float; 0 for a value no integer holds.
int32_t Truncated(float value) {
  // Casting a float outside the int32 range is undefined, so such values are turned away first.
  // 2147483648.0f is 2^31 exactly and must be refused, while -2^31 still fits. The cast cuts
  // towards zero: 12.9 gives 12 and -0.5 gives 0.
  if (!std::isfinite(value) || value >= 2147483648.0f || value < -2147483648.0f) return 0;
  return static_cast<int32_t>(value);
}

// The object's position on the screen; false when there is no camera, the
// point lies on the camera plane or there is no display size yet.
bool ScreenPosition(int32_t object, int32_t* x, int32_t* y) {
  // The number check has to pass before ObjectInSlot's record is read below without a null test.
  if (!ConfirmObjectInstance(object)) return false;
  const camera::CameraRecord* cam = ActiveCameraRecord();
  core::CoreData* core = core::GetCoreData();
  if (!cam || !core || core->DisplayWidth <= 0 || core->DisplayHeight <= 0) return false;
  const ObjectRecord* r = ObjectInSlot(object);
  // Vectors are rows here, so view comes before projection in the product.
  const pm::Vec4 clip = pm::Vec3Transform(r->transform.position, pm::MatrixMultiply(cam->view, cam->projection));
  if (clip.w == 0.0f || !std::isfinite(clip.w)) return false;
  const float px = clip.x / clip.w;
  const float py = clip.y / clip.w;
  const float width = static_cast<float>(core->DisplayWidth);
  const float height = static_cast<float>(core->DisplayHeight);
  // Maps -1..1 to display pixels, with y flipped because screen y grows downwards. On a 640 x 480
  // display px = 0.5 and py = 0.5 give sx = 320 x 1.5 = 480 and sy = 240 x 0.5 = 120.
  const int32_t sx = Truncated(width * 0.5f * (px + 1.0f));
  const int32_t sy = Truncated(height * 0.5f * (1.0f - py));
  // The display pixel is then squeezed into the camera's viewport. With the viewport 320 x 240 at
  // (100, 50), the pixel (480, 120) of a 640 x 480 display becomes x = 0.5 x 480 + 100 = 340 and y
  // = 50 + 0.5 x 120 = 110.
  const platform::Viewport& view = cam->viewViewport;
  *x = Truncated(static_cast<float>(view.width) / width * static_cast<float>(sx) + static_cast<float>(view.x));
  *y = Truncated(static_cast<float>(view.y) + static_cast<float>(view.height) / height * static_cast<float>(sy));
  return true;
}

// The pick ray under a screen point: from the camera's position c to
// e = c + 3000 x (far point - c). False without a camera, for a view under 2
// pixels wide or high, or when the matrices cannot be inverted.
bool PickRay(int32_t screenX, int32_t screenY, Vec3* start, Vec3* end) {
  const camera::CameraRecord* cam = ActiveCameraRecord();
  if (!cam) return false;
  // Half sizes in whole pixels, so a width of 641 gives 320 and a width of 1 gives 0. They divide
  // below, which is why a zero has to leave here.
  const int32_t w = static_cast<int32_t>(cam->viewViewport.width / 2);
  const int32_t h = static_cast<int32_t>(cam->viewViewport.height / 2);
  if (w <= 0 || h <= 0) return false;
  pm::Mat4 inverseProjection, inverseView;
  if (!pm::MatrixInverse(cam->projection, nullptr, &inverseProjection)) return false;
  if (!pm::MatrixInverse(cam->view, nullptr, &inverseView)) return false;
  // 64 bits keep the subtractions below from overflowing, whatever screen point the caller passes.
  const int64_t vx = static_cast<int64_t>(cam->viewViewport.x);
  const int64_t vy = static_cast<int64_t>(cam->viewViewport.y);
  // Turns the pixel back into -1..1, y flipped again; z = 1 is the far plane in Direct3D's clip
  // space. In a 640 x 480 view at (0, 0) the point (480, 120) gives x = (480 - 320) / 320 = 0.5
  // and y = (240 - 120) / 240 = 0.5.
  const Vec3 n{static_cast<float>(static_cast<int64_t>(screenX) - vx - w) / static_cast<float>(w),
               static_cast<float>(h - (static_cast<int64_t>(screenY) - vy)) / static_cast<float>(h), 1.0f};
  // The projection is undone first, then the view, the reverse of how they were applied.
  // Vec3TransformCoord divides by w each time, which takes the perspective out and leaves the far
  // point in world space.
  const Vec3 f = pm::Vec3TransformCoord(pm::Vec3TransformCoord(n, inverseProjection), inverseView);
  const Vec3 c = cam->position;
  const Vec3 e = pm::Vec3Add(c, pm::Vec3Scale(pm::Vec3Subtract(f, c), kPickReach));
  // The long reach can overflow a float. The outputs are written only after this test, so a failed
  // call leaves them alone.
  if (!Finite(c) || !Finite(e)) return false;
  *start = c;
  *end = e;
  return true;
}

// The direction from one point to the other, made `length` long: from (0, 0, 0) to (0, 3, 4) with
// length 10 gives (0, 6, 8). Coinciding points, or a length that is not a number, give the zero
// vector instead of a division by zero.
Vec3 UnitTimes(const Vec3& from, const Vec3& to, float length) {
  const Vec3 d = pm::Vec3Subtract(to, from);
  const float l = pm::Vec3Length(d);
  if (!(l > 0.0f)) return Vec3{0, 0, 0};
  return pm::Vec3Scale(d, length / l);
}

// 0 stands for no hit and also for a world module that is not linked, so callers count only a
// distance above 0 as a hit.
float RayAgainstObject(ObjectRecord* record, const Vec3& a, const Vec3& b) {
  core::ModuleLinkTable* links = Links();
  if (!links || !links->world.IntersectObjectRay) return 0.0f;
  return links->world.IntersectObjectRay(record, a.x, a.y, a.z, b.x, b.y, b.z);
}

// True when the segment passes within `reach` of the centre.
bool SegmentNearPoint(const Vec3& a, const Vec3& b, const Vec3& centre, float reach) {
  const Vec3 d = pm::Vec3Subtract(b, a);
  const float dd = pm::Vec3Dot(d, d);
  // t is the place on the segment nearest the centre, 0 at a and 1 at b; a segment of no length
  // counts as the point a. For a = (0, 0, 0), b = (10, 0, 0) and centre (4, 3, 0), t = 40 / 100 =
  // 0.4 and the gap is 3, so a reach of 3 just passes. The clamp makes a centre beyond an end be
  // measured from that end.
  float t = dd > 0.0f ? pm::Vec3Dot(pm::Vec3Subtract(centre, a), d) / dd : 0.0f;
  if (t < 0.0f) t = 0.0f;
  if (t > 1.0f) t = 1.0f;
  const Vec3 gap = pm::Vec3Subtract(centre, pm::Vec3Add(a, pm::Vec3Scale(d, t)));
  return pm::Vec3Dot(gap, gap) <= reach * reach;
}

// False only when the segment surely misses every limb mesh's bounding sphere
// (each in world space through its limb, grown a little so that rounding
// never culls a real hit); then no triangle can be hit. Meshes whose vertices
// move without their bounds (skinned, morphing, animated objects) and meshes
// never measured make the object be tested triangle by triangle.
bool SegmentMayHit(ObjectRecord* record, const Vec3& a, const Vec3& b) {
  // An instance is tested with its source's limbs and meshes, but placed by its own record.
  ObjectRecord* source = record->IsInstance() ? record->instanceSource : record;
  if (source->animation) return true;
  for (FrameRecord* limb : source->limbs) {
    MeshRecord* mesh = limb ? limb->mesh : nullptr;
    if (!mesh || mesh->vertexCount <= 0) continue;
    if (mesh->boneCount > 0 || !mesh->Bones().empty() || mesh->keyCount > 1) return true;
    const CollisionBounds& bounds = mesh->bounds;
    // Written as a negated test so that a radius that is not a number also counts as never
    // measured.
    if (!(bounds.radius > 0.0f) || !std::isfinite(bounds.radius)) return true;
    // Limbs are shared between a source and its instances, so their world matrix must be combined
    // for this record right before it is read.
    CombineLimbMatrix(record, limb, mesh);
    const Mat4& world = limb->worldMatrix;
    const Vec3 centre = pm::Vec3TransformCoord(bounds.centre, world);
    float stretch = 0;
    // The first three rows are the limb's axes in world space, and the longest shows the greatest
    // scale. Scales of 1, 2 and 3 give a stretch of 3, so a radius of 10 reaches 10 x 3 x 1.01 +
    // 0.001 = 30.301.
    for (int r = 0; r < 3; ++r) {
      const float l = std::sqrt(world.m[r][0] * world.m[r][0] + world.m[r][1] * world.m[r][1] +
                                world.m[r][2] * world.m[r][2]);
      if (l > stretch) stretch = l;
    }
    // Numbers that went bad cannot rule out a hit, so the triangle test decides.
    if (!Finite(centre) || !std::isfinite(stretch)) return true;
    const float reach = bounds.radius * stretch * 1.01f + 0.001f;
    if (SegmentNearPoint(a, b, centre, reach)) return true;
  }
  return false;
}

}  // namespace

int32_t ObjectVisible(int32_t object) {
  const ObjectRecord* r = ConfirmedObjectInstance(object);
  return r && r->visible == 1 ? 1 : 0;
}

float ObjectSizeEx(int32_t object, int32_t scaled) {
  const ObjectRecord* r = ConfirmedObjectInstance(object);
  if (!r) return 0.0f;
  float size = r->bounds.radius;
  if (scaled == 1) {
    const Vec3& s = r->transform.scale;
    // A radius of 10 with scales 1, 2 and 3 gives 10 x 2 = 20.
    size *= (s.x + s.y + s.z) / 3.0f;
  }
  return size;
}

float ObjectSize(int32_t object) { return ObjectSizeEx(object, 1); }

float ObjectAxisSize(int32_t object, int32_t scaled, int32_t axis) {
  const ObjectRecord* r = ConfirmedObjectInstance(object);
  if (!r) return 0.0f;
  float factor = 1.0f;
  if (r->IsInstance()) {
    // The instance's own scale has to be taken before r moves on to the source, whose box and
    // scale are used from there on. A source 5 wide with x scale 2 and an instance with x scale 3
    // measure 5 x 2 x 3 = 30.
    factor = AxisComponent(r->transform.scale, axis);
    r = r->instanceSource;
  }
  Vec3 e = pm::Vec3Subtract(r->bounds.boxMax, r->bounds.boxMin);
  if (r->transform.pivotFixed) e = pm::Vec3TransformCoord(e, r->transform.PivotMatrix());
  // A pivot turn can flip the extent's sign: 180 degrees about y turns a width of 5 into -5. The
  // sign is dropped before the scales are applied.
  float size = std::fabs(AxisComponent(e, axis));
  if (scaled == 1) size = size * AxisComponent(r->transform.scale, axis) * factor;
  return size;
}

float ObjectSizeX(int32_t object) { return ObjectAxisSize(object, 1, 0); }
float ObjectSizeY(int32_t object) { return ObjectAxisSize(object, 1, 1); }
float ObjectSizeZ(int32_t object) { return ObjectAxisSize(object, 1, 2); }
float ObjectSizeXEx(int32_t object, int32_t scaled) { return ObjectAxisSize(object, scaled, 0); }
float ObjectSizeYEx(int32_t object, int32_t scaled) { return ObjectAxisSize(object, scaled, 1); }
float ObjectSizeZEx(int32_t object, int32_t scaled) { return ObjectAxisSize(object, scaled, 2); }

int32_t ObjectScreenX(int32_t object) {
  int32_t x = 0, y = 0;
  // 0 is also a real pixel column, so the result alone does not tell a failure from the left edge.
  return ScreenPosition(object, &x, &y) ? x : 0;
}

int32_t ObjectScreenY(int32_t object) {
  int32_t x = 0, y = 0;
  return ScreenPosition(object, &x, &y) ? y : 0;
}

int32_t ObjectInScreen(int32_t object) {
  if (!ConfirmObjectInstance(object)) return 0;
  const camera::CameraRecord* cam = ActiveCameraRecord();
  if (!cam) return 0;
  const ObjectRecord* r = ObjectInSlot(object);
  const Vec3 centre = pm::Vec3Add(r->transform.position, r->bounds.centre);
  const float radius = r->bounds.scaledRadius;
  // Planes taken from the combined matrix lie in world space, where the centre already is.
  const Mat4 m = pm::MatrixMultiply(cam->view, cam->projection);
  // Plane k = column a + sign x column b (column b unused when sign is 0), Direct3D's clip rules.
  struct PlaneRule {
    int a, b;
    float sign;
  };
  // In order: left, right, bottom, top, near and far. Near uses column 2 alone because Direct3D's
  // clip depth starts at 0, not at -w.
  constexpr PlaneRule kRules[6] = {{3, 0, 1}, {3, 0, -1}, {3, 1, 1}, {3, 1, -1}, {2, 0, 0}, {3, 2, -1}};
  for (const PlaneRule& rule : kRules) {
    float p[4];
    // With row vectors each clip component is the point's product with one column. So x >= -w
    // becomes column 3 + column 0 >= 0, the first rule.
    for (int row = 0; row < 4; ++row) p[row] = m.m[row][rule.a] + rule.sign * m.m[row][rule.b];
    const float length = std::sqrt(p[0] * p[0] + p[1] * p[1] + p[2] * p[2]);
    // A plane without a normal cannot exclude anything and would divide by zero.
    if (!(length > 0.0f)) continue;
    const float distance = (p[0] * centre.x + p[1] * centre.y + p[2] * centre.z + p[3]) / length;
    // The normals point inwards, so only a sphere wholly behind one plane is out: with radius 2, a
    // distance of -1 still counts as in view and -3 does not. A sphere just off a corner of the
    // frustum can pass all six tests while outside.
    if (distance < -radius) return 0;
  }
  return 1;
}

int32_t PickObject(int32_t screenX, int32_t screenY, int32_t first, int32_t last) {
  Vec3 c, e;
  if (!PickRay(screenX, screenY, &c, &e)) return 0;
  int32_t found = 0;
  float best = kPickStartDistance;
  for (int32_t number : UsedObjects()) {
    if (number < first || number > last) continue;
    ObjectRecord* r = ObjectInSlot(number);
    if (!r || r->visible == 0 || r->locked) continue;
    // Brought up to date before both tests below, so that they see the object where it now stands.
    UpdateObjectWorldMatrix(r);
    // The cheap sphere test spares most misses the ray test over the object's triangles.
    if (!SegmentMayHit(r, c, e)) continue;
    const float d = RayAgainstObject(r, c, e);
    // At equal distances the object that comes first in UsedObjects' order stays.
    if (d > 0.0f && d < best) {
      best = d;
      found = number;
    }
  }
  if (found != 0) {
    PickResults& pick = Queries().pick;
    pick.object = found;
    pick.distance = best;
    pick.vector = UnitTimes(c, e, best);
  }
  return found;
}

// Gives the point at a chosen distance under a screen position, for example to drag something at a
// fixed depth. When no ray can be made the earlier results stay.
void CalculatePickVector(int32_t screenX, int32_t screenY, float distance) {
  Vec3 c, e;
  if (!PickRay(screenX, screenY, &c, &e)) return;
  PickResults& pick = Queries().pick;
  pick.object = 0;
  pick.distance = distance;
  pick.vector = UnitTimes(c, e, distance);
}

// These getters only read what was stored last; they start no pick, so PickObject or
// CalculatePickVector has to run first.
int32_t GetPickObject() { return Queries().pick.object; }
float GetPickDistance() { return Queries().pick.distance; }
float GetPickVectorX() { return Queries().pick.vector.x; }
float GetPickVectorY() { return Queries().pick.vector.y; }
float GetPickVectorZ() { return Queries().pick.vector.z; }

float IntersectObject(int32_t object, float x1, float y1, float z1, float x2, float y2, float z2) {
  if (!ConfirmObjectInstance(object)) return 0.0f;
  ObjectRecord* r = ObjectInSlot(object);
  UpdateObjectWorldMatrix(r);
  const Vec3 a{x1, y1, z1};
  const Vec3 b{x2, y2, z2};
  const float d = RayAgainstObject(r, a, b);
  const float length = pm::Vec3Length(pm::Vec3Subtract(b, a));
  // The ray test's answer may lie past point 2. On a segment 10 long a hit at 12 becomes 0, while
  // one at exactly 10 is kept.
  if (length < d) return 0.0f;
  return d;
}

int32_t ObjectMeshContainsBox(int32_t object, float x1, float y1, float z1, float x2, float y2, float z2) {
  if (!ConfirmObject(object)) return 0;
  MeshBoxTest test = Queries().meshContainsBox;
  // The box goes to each mesh as given, with no object transform applied here. Empty slots are
  // skipped and the first mesh that holds the box ends the search.
  for (MeshRecord* mesh : ObjectInSlot(object)->meshes) {
    if (mesh && test(mesh, x1, y1, z1, x2, y2, z2)) return 1;
  }
  return 0;
}

void SetMeshContainsBoxTest(MeshBoxTest test) { Queries().meshContainsBox = test ? test : &MeshHoldsBox; }

ObjectRecord* GetObjectRecord(int32_t object) { return ConfirmedObjectInstance(object); }

int32_t GetObjectEngineStatistic(int32_t kind) {
  core::CoreData* core = core::GetCoreData();
  switch (kind) {
    case 1:
      return core ? core->FramePolygonCount : 0;
    case 2:
      return StencilAvailable() ? 1 : 0;
    case 5:
      return core ? core->FrameDrawCount : 0;
    case 3:
    case 4:
    case 6:
    case 7:
    case 8:
    case 9: {
      // These counters are kept by the world module, which gets the kind number unchanged.
      core::ModuleLinkTable* links = Links();
      return links && links->world.WorldStatistic ? links->world.WorldStatistic(kind) : 0;
    }
    default:
      return 0;
  }
}

bool GetObjectRootMeshData(int32_t object, uint8_t** vertices, int32_t* vertexCount, int32_t* primitiveType) {
  if (!ConfirmObject(object)) return false;
  ObjectRecord* r = ObjectInSlot(object);
  MeshRecord* mesh = r->rootFrame ? r->rootFrame->mesh : nullptr;
  if (!mesh) return false;
  // The pointer leads into the mesh's own storage, so it must not be kept across a call that
  // resizes or replaces the vertices, such as AllocateMeshArrays. Each output may be null when the
  // caller does not want it.
  if (vertices) *vertices = mesh->vertices.empty() ? nullptr : mesh->vertices.data();
  if (vertexCount) *vertexCount = mesh->vertexCount;
  if (primitiveType) *primitiveType = mesh->primitiveType;
  return true;
}

// To be called after writing through the pointer from GetObjectRootMeshData, since such writes
// leave no mark on the mesh by themselves. Does nothing when there is no root mesh.
void SetObjectRootMeshChanged(int32_t object) {
  if (!ConfirmObject(object)) return;
  ObjectRecord* r = ObjectInSlot(object);
  if (r->rootFrame && r->rootFrame->mesh) r->rootFrame->mesh->verticesChanged = 1;
}

core::CoreData* GetEngineCoreData() { return core::GetCoreData(); }

// Asked from the display on each call and not kept here, so a replaced device is seen at once.
platform::Device* SharedD3DDevice() {
  core::ModuleLinkTable* links = Links();
  return links && links->display.GetDirect3DDevice ? links->display.GetDirect3DDevice() : nullptr;
}

// ---- Entries ----

int32_t ObjectVisibleEntry(int32_t object) { return ObjectVisible(object); }
float ObjectSizeEntry(int32_t object) { return ObjectSize(object); }
float ObjectSizeExEntry(int32_t object, int32_t scaled) { return ObjectSizeEx(object, scaled); }
float ObjectSizeXEntry(int32_t object) { return ObjectSizeX(object); }
float ObjectSizeYEntry(int32_t object) { return ObjectSizeY(object); }
float ObjectSizeZEntry(int32_t object) { return ObjectSizeZ(object); }
float ObjectSizeXExEntry(int32_t object, int32_t scaled) { return ObjectSizeXEx(object, scaled); }
float ObjectSizeYExEntry(int32_t object, int32_t scaled) { return ObjectSizeYEx(object, scaled); }
float ObjectSizeZExEntry(int32_t object, int32_t scaled) { return ObjectSizeZEx(object, scaled); }
int32_t ObjectScreenXEntry(int32_t object) { return ObjectScreenX(object); }
int32_t ObjectScreenYEntry(int32_t object) { return ObjectScreenY(object); }
int32_t ObjectInScreenEntry(int32_t object) { return ObjectInScreen(object); }
int32_t PickObjectEntry(int32_t screenX, int32_t screenY, int32_t first, int32_t last) {
  return PickObject(screenX, screenY, first, last);
}
void CalculatePickVectorEntry(int32_t screenX, int32_t screenY, float distance) {
  CalculatePickVector(screenX, screenY, distance);
}
float GetPickDistanceEntry() { return GetPickDistance(); }
float GetPickVectorXEntry() { return GetPickVectorX(); }
float GetPickVectorYEntry() { return GetPickVectorY(); }
float GetPickVectorZEntry() { return GetPickVectorZ(); }
float IntersectObjectEntry(int32_t object, float x1, float y1, float z1, float x2, float y2, float z2) {
  return IntersectObject(object, x1, y1, z1, x2, y2, z2);
}
int32_t ObjectMeshContainsBoxEntry(int32_t object, float x1, float y1, float z1, float x2, float y2, float z2) {
  return ObjectMeshContainsBox(object, x1, y1, z1, x2, y2, z2);
}
int32_t GetObjectEngineStatisticEntry(int32_t kind) { return GetObjectEngineStatistic(kind); }

// Writes only the slots named here and leaves the rest of the table as it was, so other fill
// functions can add theirs to the same table.
void FillQueryEntries(core::Object3dEntries& e) {
  e.GetObjectRecord = &GetObjectRecord;
  e.SharedD3DDevice = &SharedD3DDevice;
  e.ObjectVisibleEntry = &ObjectVisibleEntry;
  e.ObjectScreenXEntry = &ObjectScreenXEntry;
  e.ObjectScreenYEntry = &ObjectScreenYEntry;
  e.ObjectInScreenEntry = &ObjectInScreenEntry;
  e.PickObjectEntry = &PickObjectEntry;
  e.ObjectSizeEntry = &ObjectSizeEntry;
  e.ObjectSizeExEntry = &ObjectSizeExEntry;
  e.ObjectSizeXEntry = &ObjectSizeXEntry;
  e.ObjectSizeYEntry = &ObjectSizeYEntry;
  e.ObjectSizeZEntry = &ObjectSizeZEntry;
  e.ObjectSizeXExEntry = &ObjectSizeXExEntry;
  e.ObjectSizeYExEntry = &ObjectSizeYExEntry;
  e.ObjectSizeZExEntry = &ObjectSizeZExEntry;
}

}  // namespace engine::object3d
