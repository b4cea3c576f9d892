/*
 * Decides whether objects, limbs and the camera touch, and moves automatically colliding ones back
 * out of contact. The pair tests choose spheres, boxes or polygon probes from both shapes and
 * leave their result in the shared CollisionPushVector and CollisionPushValid, which must be read
 * before the next test overwrites them. Automatic collision takes two steps:
 * StoreAutomaticCollisionPositions keeps placements as the previous ones, then, after movement,
 * ApplyAutomaticCollision corrects what moved, once per store. The camera takes part through a
 * record of its own, numbered -1. Other modules are reached through the link table, where a
 * missing entry mostly means no result instead of a failure.
 */
#include "engine/world/object_collision.h"

#include <cmath>
#include <algorithm>
#include <cstring>
#include <vector>

#include "engine/core/core_data.h"
#include "engine/core/error.h"
#include "engine/core/module_link_table.h"
#include "engine/object3d/records.h"
#include "engine/world/object_boxes.h"
#include "engine/world/object_ray.h"
#include "engine/world/world.h"

namespace engine::world {
namespace {
namespace pm = platform::math;
using object3d::FrameRecord;
using object3d::MeshRecord;
using object3d::ObjectRecord;
using pm::Vec3;

constexpr int32_t kHighestNumber = 22000000;

Vec3 CollisionAdd(const Vec3& a, const Vec3& b) { return Vec3{a.x + b.x, a.y + b.y, a.z + b.z}; }
Vec3 CollisionSub(const Vec3& a, const Vec3& b) { return Vec3{a.x - b.x, a.y - b.y, a.z - b.z}; }
// Exact comparison without a tolerance: the smallest change in one coordinate counts as movement.
bool Differs(const Vec3& a, const Vec3& b) { return a.x != b.x || a.y != b.y || a.z != b.z; }

struct CollisionState {
  uint8_t collisionSwitch = 1;
  // Set by the store step and cleared by the apply step, so one store allows at most one round of
  // corrections.
  uint8_t positionsStored = 0;
  // The camera's collision record. It is not in the list of used objects, so the slot walk has to
  // add it itself.
  ObjectRecord cameraSlot;
  bool cameraSlotSet = false;
  // Means something only while cameraSlotSet is true.
  int32_t cameraNumber = 0;
  // At 1 the camera passes through objects whose position differs from their previous one, and
  // collides only with those at rest.
  int32_t staticOnly = 0;
  // The camera's position at the last store or setup; the apply step compares against it to see
  // whether the camera moved.
  Vec3 lastCameraPosition{0, 0, 0};
  // Some record (or the camera slot) was given automatic collision once.
  bool automaticGiven = false;
  CollisionState() { cameraSlot.bounds = object3d::CollisionBounds{}; }
};
CollisionState& Collision() {
  static CollisionState state;
  return state;
}

core::ModuleLinkTable* Links() {
  core::CoreData* core = core::GetCoreData();
  return core ? core->Links : nullptr;
}
core::Object3dEntries* Objects() {
  core::ModuleLinkTable* links = Links();
  return links ? &links->object3d : nullptr;
}

ObjectRecord* CollisionSlot(int32_t number) {
  core::Object3dEntries* o = Objects();
  return o && o->ObjectInSlotEntry ? o->ObjectInSlotEntry(number) : nullptr;
}
// Returns a reference, so the empty static list gives callers something valid to iterate when the
// object module is not linked.
const std::vector<int32_t>& Used() {
  static const std::vector<int32_t> none;
  core::Object3dEntries* o = Objects();
  return o && o->UsedObjectsEntry ? o->UsedObjectsEntry() : none;
}
// Number check with its run-time error, as the object commands make it.
ObjectRecord* Confirmed(int32_t number, bool instances) {
  core::Object3dEntries* o = Objects();
  if (!o) return nullptr;
  auto check = instances ? o->GetObjectOrInstanceRecordEntry : o->GetObjectRecordEntry;
  return check ? check(number) : nullptr;
}

// The camera slot exists once set up, and only while its camera does.
bool CameraSlotLive() {
  if (!Collision().cameraSlotSet) return false;
  core::ModuleLinkTable* links = Links();
  return links && links->camera.GetCameraRecordEntry && links->camera.GetCameraRecordEntry(Collision().cameraNumber);
}
// Uses the link table without checking it, so callers must already know it exists, through
// CameraSlotLive or a check of their own. If one of the three position entries is missing, the
// result is the origin.
Vec3 CameraPosition() {
  core::CameraEntries& c = Links()->camera;
  const int32_t n = Collision().cameraNumber;
  if (!c.CameraPositionXEntry || !c.CameraPositionYEntry || !c.CameraPositionZEntry) return Vec3{0, 0, 0};
  return Vec3{c.CameraPositionXEntry(n), c.CameraPositionYEntry(n), c.CameraPositionZEntry(n)};
}

// The automatic collision's slots: the camera (-1) first, then every used object.
struct NumberedSlot {
  int32_t number;
  ObjectRecord* record;
};
// Calls `visit(slot)` for each in that order; stops early when it returns false.
// kPrevious: the visit also writes the transform's previous values (they lie
// past the part of the record fetched otherwise).
template <bool kPrevious = false, class Visit>
void ForEachAutomaticSlot(Visit&& visit) {
  if (CameraSlotLive() && !visit(NumberedSlot{-1, &Collision().cameraSlot})) return;
  core::Object3dEntries* o = Objects();
  if (!o || !o->UsedObjectRecordsEntry) return;
  const std::vector<int32_t>& numbers = Used();
  const std::vector<ObjectRecord*>& records = o->UsedObjectRecordsEntry();
  // The two lists are read in parallel by index; the shorter one bounds the walk, so neither is
  // read past its end.
  const size_t count = std::min(numbers.size(), records.size());
  constexpr size_t kAhead = 8;  // the walk waits on the records' memory: fetch a few ahead
  for (size_t i = 0; i < count; ++i) {
    if (i + kAhead < count && records[i + kAhead]) {
      ObjectRecord* ahead = records[i + kAhead];
      __builtin_prefetch(&ahead->bounds);
      __builtin_prefetch(&ahead->transform);
      if constexpr (kPrevious) {
        // The second argument asks for the memory in a writable state, since the visit stores into
        // these fields.
        __builtin_prefetch(&ahead->transform.previousPosition, 1);
        __builtin_prefetch(&ahead->transform.freeFlightKept);
      }
    }
    if (numbers[i] == -1) continue;  // the camera is already first
    if (records[i] && !visit(NumberedSlot{numbers[i], records[i]})) return;
  }
}
// A copy of the walk as a list, so that ApplyAutomaticCollision can run over it in two nested
// loops. It holds record pointers, not copies of records, so corrections reach the real objects.
std::vector<NumberedSlot> AutomaticSlots() {
  std::vector<NumberedSlot> slots;
  ForEachAutomaticSlot([&](const NumberedSlot& slot) {
    slots.push_back(slot);
    return true;
  });
  return slots;
}
// A slot the automatic collision may have to push back this frame.
bool MayBePushedBack(const NumberedSlot& slot) {
  const object3d::CollisionBounds& b = slot.record->bounds;
  return b.collisionOn == 1 && b.automaticCollisionMode > 0 && (slot.number == -1 || b.moved == 1);
}

// The box test rejects distant pairs cheaply; then five segments through B's position are tried
// against A's polygons, and the first one that meets them decides. Three run along the axes and
// two along diagonals. With a radius of 10 the axis probes reach from -10 to +10 with a limit of
// 20, and the diagonal ones from -6 to +6 on each axis with a limit of 12.
int32_t PolygonTest(int32_t, ObjectRecord* a, int32_t otherNumber, ObjectRecord* b) {
  if (TestObjectBoxes(a, b) <= 0) return 0;
  const float r = b->bounds.radius;
  const float c = 0.6f * r;
  const Vec3 p = b->transform.position;
  struct Probe {
    Vec3 from, to;
    float limit;
  };
  const Probe probes[5] = {
      {{p.x, p.y - r, p.z}, {p.x, p.y + r, p.z}, 2 * r},
      {{p.x, p.y, p.z - r}, {p.x, p.y, p.z + r}, 2 * r},
      {{p.x - r, p.y, p.z}, {p.x + r, p.y, p.z}, 2 * r},
      {{p.x - c, p.y - c, p.z - c}, {p.x + c, p.y + c, p.z + c}, 2 * c},
      {{p.x - c, p.y - c, p.z + c}, {p.x + c, p.y + c, p.z - c}, 2 * c},
  };
  for (const Probe& probe : probes) {
    float d = 0;
    if (IntersectObjectSegment(a, probe.from.x, probe.from.y, probe.from.z, probe.to.x, probe.to.y, probe.to.z, &d) &&
        d <= probe.limit)
      return otherNumber;
  }
  return 0;
}

}  // namespace

// This and the accessors below that return references give direct access to the shared state, so a
// write through them takes effect at once for the functions here.
uint8_t& ObjectCollisionSwitch() { return Collision().collisionSwitch; }
uint8_t& AutomaticPositionsStored() { return Collision().positionsStored; }
// The flag is never taken back: from the first call on, the store step walks all slots instead of
// only the written placements.
void NoteAutomaticCollisionGiven() { Collision().automaticGiven = true; }
ObjectRecord& CameraCollisionSlot() { return Collision().cameraSlot; }
int32_t& CameraCollisionNumber() { return Collision().cameraNumber; }
int32_t& CameraCollisionStaticOnly() { return Collision().staticOnly; }
Vec3& LastCameraPosition() { return Collision().lastCameraPosition; }

// A sphere cannot follow an uneven scale, so the three factors are averaged: radius 10 with scale
// (1, 1, 4) gives 10 * 6 / 3 = 20.
float SphereWorldRadius(const ObjectRecord* record) {
  const Vec3& s = record->transform.scale;
  return record->bounds.radius * (s.x + s.y + s.z) / 3.0f;
}

// Shape 3 on either side wins, then shape 2 on either side, and otherwise A's shape alone decides.
// A sphere (1) against a box (2) is therefore tested as boxes, while a first object of shape 0
// against a sphere gives no hit. A hit returns otherNumber.
int32_t TestObjectPair(int32_t number, ObjectRecord* a, int32_t otherNumber, ObjectRecord* b) {
  int32_t kind = 0;
  if (a->bounds.collisionShape == 3) {
    kind = 3;
  } else if (b->bounds.collisionShape == 3) {
    // PolygonTest takes the polygons from its first record and the radius from its second, so the
    // shape 3 object has to come first. The numbers are swapped along with their records.
    std::swap(a, b);
    std::swap(number, otherNumber);
    kind = 3;
  } else if (a->bounds.collisionShape == 2 || b->bounds.collisionShape == 2) {
    kind = 2;
  } else {
    kind = a->bounds.collisionShape;
  }
  switch (kind) {
    case 1: {
      RefreshObjectCollisionData(a);
      RefreshObjectCollisionData(b);
      const Vec3 ca = CollisionAdd(a->transform.position, a->bounds.collisionCentreOffset);
      const Vec3 cb = CollisionAdd(b->transform.position, b->bounds.collisionCentreOffset);
      const float depth = SphereOverlapDepth(ca, SphereWorldRadius(a), cb, SphereWorldRadius(b));
      // Depth is what is left of both radii after the distance: radii 5 and 4 at distance 7 give
      // 2. Spheres that just touch give 0 and do not collide, and the negated form also rejects a
      // depth that is not a number.
      if (!(depth > 0.0f)) return 0;
      CollisionPushVector() = SpherePushVector(ca, cb, depth);
      CollisionPushValid() = 1;
      return otherNumber;
    }
    case 2:
      // Set before the box test, so that anything the test itself writes to the flag stands.
      CollisionPushValid() = 1;
      return TestObjectBoxes(a, b) > 0 ? otherNumber : 0;
    case 3:
      return PolygonTest(number, a, otherNumber, b);
    default:
      return 0;
  }
}

// With B given, answers 1 for a hit with that object. With B null, A is tested against all used
// objects and the number of the last one hit is returned. An A with a box of its own goes straight
// to the box test, whatever the shapes are.
int32_t CheckObjectCollisionWith(int32_t number, ObjectRecord* a, int32_t otherNumber, ObjectRecord* b) {
  if (!a || !a->bounds.collisionOn || a->excluded) return 0;
  if (b) {
    if (!b->bounds.collisionOn || b->excluded) return 0;
    CollisionPushValid() = a->bounds.ownBox;
    const int32_t r = a->bounds.ownBox ? TestObjectBoxes(a, b) : TestObjectPair(number, a, otherNumber, b);
    return r > 0 ? 1 : r;
  }
  // Despite its name this collects, for each axis, the push of largest size among the hits,
  // keeping its sign. Pushes (2, 0, -1) and (-3, 0, 0.5) give (-3, 0, -1). Adding them up would
  // push too far when several objects are hit from the same side.
  Vec3 sum{0, 0, 0};
  int32_t result = 0;
  for (int32_t n : Used()) {
    ObjectRecord* other = CollisionSlot(n);
    if (!other || other->excluded || other == a || !other->bounds.collisionOn) continue;
    int32_t r = 0;
    if (a->bounds.ownBox) {
      CollisionPushValid() = 1;
      r = TestObjectBoxes(a, other);
      if (r > 0) result = n;
    } else {
      CollisionPushValid() = 0;
      r = TestObjectPair(number, a, n, other);
      if (r > 0) result = r;
    }
    if (r != 0) {
      const Vec3& push = CollisionPushVector();
      if (std::fabs(push.x) > std::fabs(sum.x)) sum.x = push.x;
      if (std::fabs(push.y) > std::fabs(sum.y)) sum.y = push.y;
      if (std::fabs(push.z) > std::fabs(sum.z)) sum.z = push.z;
    }
  }
  // Replaces the push of the last pair tested with the combined one; without a hit it becomes
  // zero.
  CollisionPushVector() = sum;
  return result;
}

// Raises no error of its own for a missing object; the result is then simply 0. An `other` of 0
// asks about all objects.
int32_t CheckObjectCollisionByNumber(int32_t number, int32_t other) {
  if (!Collision().collisionSwitch) return 0;
  ObjectRecord* b = other != 0 ? CollisionSlot(other) : nullptr;
  // Without this, a missing partner would arrive as a null B and be taken as a request to test
  // against everything.
  if (other != 0 && !b) return 0;
  return CheckObjectCollisionWith(number, CollisionSlot(number), other, b);
}

int32_t CheckObjectCollision(int32_t object, int32_t other) {
  if (!Confirmed(object, true)) return 0;
  if (other != 0 && !Confirmed(other, true)) return 0;
  return CheckObjectCollisionByNumber(object, other);
}

// Reports only the start of a contact. The first hit is returned and its partner remembered; while
// a partner is remembered the answer is 0, also for questions about other objects. A test of that
// partner, or of all objects, that finds no contact forgets it. Touching object 5 for three calls
// gives 1, 0, 0, and after a call while apart the next touch gives 1 again.
int32_t CheckObjectHit(int32_t object, int32_t other) {
  ObjectRecord* record = Confirmed(object, false);
  if (!record) return 0;
  if (other != 0 && !Confirmed(other, false)) return 0;
  const int32_t r = CheckObjectCollisionByNumber(object, other);
  int32_t& partner = record->bounds.partner;
  if (partner == 0) {
    // With a named partner r is just 1, so the number comes from `other`; in a test against all
    // objects r is itself the number found.
    if (r > 0) partner = other > 0 ? other : r;
    return r;
  }
  if ((other == partner || other == 0) && r == 0) partner = 0;
  return 0;
}

// A limb of -1 tries all limbs of the first object. With otherLimb -1 the result is the index of
// the limb that was hit, where 0 is a genuine hit; with a given otherLimb it is 1. When no pair of
// limbs overlaps it is -1.
int32_t CheckLimbCollision(int32_t object, int32_t limb, int32_t other, int32_t otherLimb) {
  ObjectRecord* a = Confirmed(object, true);
  if (!a) return 0;
  ObjectRecord* b = Confirmed(other, true);
  if (!b) return 0;
  core::Object3dEntries* o = Objects();
  // An instance takes its limbs from its source, while the matrices below are still built with the
  // instance's own record.
  ObjectRecord* sourceA = a->instanceSource ? a->instanceSource : a;
  ObjectRecord* sourceB = b->instanceSource ? b->instanceSource : b;
  for (size_t i = 0; i < sourceA->limbs.size(); ++i) {
    FrameRecord* la = sourceA->limbs[i];
    if (!la || !la->mesh || (limb != -1 && limb != static_cast<int32_t>(i))) continue;
    for (size_t j = 0; j < sourceB->limbs.size(); ++j) {
      FrameRecord* lb = sourceB->limbs[j];
      if (!lb || !lb->mesh) continue;
      // Limbs belong to the source and are shared by its instances, so they are brought up to date
      // for these two objects right before worldMatrix is read.
      if (o && o->UpdateLimbWorldDataEntry) {
        o->UpdateLimbWorldDataEntry(a, la);
        o->UpdateLimbWorldDataEntry(b, lb);
      }
      if (o && o->CombineLimbMatrixEntry) {
        o->CombineLimbMatrixEntry(a, la, la->mesh);
        o->CombineLimbMatrixEntry(b, lb, lb->mesh);
      }
      if (TestLimbBoxes(la->worldMatrix, la->mesh->bounds->boxMin, la->mesh->bounds->boxMax, lb->worldMatrix,
                        lb->mesh->bounds->boxMin, lb->mesh->bounds->boxMax) > 0) {
        if (otherLimb == -1) return static_cast<int32_t>(j);
        if (otherLimb == static_cast<int32_t>(j)) return 1;
      }
    }
  }
  return -1;
}

// Returns a limb result only when it differs from the last one: starting from -1, results 3, 3, 4,
// -1, 3 are reported as 3, -1, 4, -1, 3. The last result lives in the same partner field that
// CheckObjectHit uses, but here -1 stands for no contact instead of 0.
int32_t CheckLimbHit(int32_t object, int32_t limb, int32_t other, int32_t otherLimb) {
  ObjectRecord* record = Confirmed(object, false);
  if (!record) return -1;
  const int32_t r = CheckLimbCollision(object, limb, other, otherLimb);
  const int32_t previous = record->bounds.partner;
  record->bounds.partner = r;
  if (r == -1 || (previous != -1 && previous == r)) return -1;
  return r;
}

namespace {
// The ray from origin along dir meets the triangle within the distance.
bool RayHitsTriangleWithin(const Vec3& p0, const Vec3& p1, const Vec3& p2, const Vec3& origin, const Vec3& dir,
                           float within) {
  float t = 0;
  return pm::IntersectTriangle(p0, p1, p2, origin, dir, nullptr, nullptr, &t) && t <= within;
}

// A triangle counts when its plane lies nearer to the centre than the radius and the ray from the
// centre along `aim` meets it within the radius. Only that one direction is tried, so the answer
// depends on `aim` as well as on the distance.
bool SphereTouchesMeshTriangles(const MeshRecord* mesh, const Vec3& centre, const Vec3& aim, float radius) {
  // The position is read from the start of each vertex, so a vertex must be at least that large.
  // This also keeps a zero size out of the division below.
  if (mesh->vertexSize < static_cast<int32_t>(sizeof(Vec3))) return false;
  const int32_t stored = static_cast<int32_t>(mesh->vertices.size() / static_cast<size_t>(mesh->vertexSize));
  // The declared count is trusted only as far as the stored data reaches: 320 bytes at 32 per
  // vertex give 10 vertices even if the mesh claims 12.
  const int32_t vertexCount = mesh->vertexCount < stored ? mesh->vertexCount : stored;
  const bool indexed = !mesh->indices.empty();
  int32_t corners = vertexCount;
  if (indexed) corners = std::min<int32_t>(mesh->indexCount, static_cast<int32_t>(mesh->indices.size()));
  auto vertex = [&](int32_t i) {
    Vec3 p;
    // Copied instead of cast, since a vertex may start at an offset not aligned for floats.
    std::memcpy(&p, mesh->vertices.data() + static_cast<size_t>(i) * static_cast<size_t>(mesh->vertexSize), sizeof p);
    return p;
  };
  // Corners that do not fill a last triangle are ignored: 8 corners make two triangles.
  for (int32_t t = 0; t + 2 < corners; t += 3) {
    int32_t idx[3];
    bool inside = true;
    for (int k = 0; k < 3; ++k) {
      idx[k] = indexed ? mesh->indices[static_cast<size_t>(t + k)] : t + k;
      inside = inside && idx[k] < vertexCount;
    }
    // Skips a triangle with an index past the last usable vertex before anything is read through
    // it.
    if (!inside) continue;
    const Vec3 p0 = vertex(idx[0]), p1 = vertex(idx[1]), p2 = vertex(idx[2]);
    const Vec3 e1 = CollisionSub(p1, p0), e2 = CollisionSub(p2, p0);
    Vec3 n{e1.y * e2.z - e1.z * e2.y, e1.z * e2.x - e1.x * e2.z, e1.x * e2.y - e1.y * e2.x};
    const float length = std::sqrt(n.x * n.x + n.y * n.y + n.z * n.z);
    if (!(length > 0.0f)) continue;  // no area, no plane
    const Vec3 d = CollisionSub(centre, p0);
    // The normal is not unit length, so the projection is divided by its length to give a true
    // distance; the sign is dropped because both sides of the plane count.
    const float plane = std::fabs((d.x * n.x + d.y * n.y + d.z * n.z) / length);
    if (plane < radius && RayHitsTriangleWithin(p0, p1, p2, centre, aim, radius)) return true;
  }
  return false;
}
}  // namespace

// Brings the sphere into each limb's own space instead of transforming all of its vertices, and
// stops at the first limb touched.
bool SphereTouchesObjectTriangles(ObjectRecord* record, const Vec3& centre, const Vec3& radii) {
  if (!record) return false;
  ObjectRecord* source = record->instanceSource ? record->instanceSource : record;
  for (FrameRecord* limb : source->limbs) {
    if (!limb || !limb->mesh) continue;
    const pm::Mat4 m = pm::MatrixMultiply(limb->modelMatrix, record->transform.worldMatrix);
    pm::Mat4 inverse;
    float determinant = 0;
    // A limb flattened to nothing by its scale has no usable inverse and is passed over.
    if (!pm::MatrixInverse(m, &determinant, &inverse) || determinant == 0.0f || !std::isfinite(determinant)) continue;
    const Vec3 c = pm::Vec3TransformCoord(centre, inverse);
    // Subtracting the transformed centre cancels the translation and leaves the radii in limb
    // space. Under a plain scale of 2, radii (4, 4, 4) become (2, 2, 2), and the largest
    // component, 2, serves as the radius.
    const Vec3 r = CollisionSub(pm::Vec3TransformCoord(CollisionAdd(centre, radii), inverse), c);
    const float radius = std::max(std::fabs(r.x), std::max(std::fabs(r.y), std::fabs(r.z)));
    Vec3 aim = CollisionSub(record->bounds.centre, c);
    const float aimLength = std::sqrt(aim.x * aim.x + aim.y * aim.y + aim.z * aim.z);
    // When the centre coincides with the point aimed at there is no direction to normalise, so the
    // limb is skipped.
    if (!(aimLength > 0.0f) || !std::isfinite(aimLength)) continue;
    // Unit length lets the ray's parameter be compared with the radius as a distance.
    aim = Vec3{aim.x / aimLength, aim.y / aimLength, aim.z / aimLength};
    if (SphereTouchesMeshTriangles(limb->mesh, c, aim, radius)) return true;
  }
  return false;
}

// ---- Automatic collision ----

void SetCameraAutomaticCollisionEx(int32_t camera, float radius, int32_t mode, int32_t staticOnly) {
  // Only the upper limit is checked here; a number within it that has no camera is caught by the
  // record lookup below.
  if (camera > kHighestNumber) {
    core::RaiseRunTimeError(7201);
    return;
  }
  core::ModuleLinkTable* links = Links();
  if (!links || !links->camera.GetCameraRecordEntry || !links->camera.CameraPositionXEntry) return;
  if (!links->camera.GetCameraRecordEntry(camera)) {
    core::RaiseRunTimeError(7203);
    return;
  }
  CollisionState& s = Collision();
  s.staticOnly = staticOnly;
  s.cameraNumber = camera;
  ObjectRecord& slot = s.cameraSlot;
  // Starts from default values, so nothing from an earlier camera or radius survives in the slot.
  slot.bounds = object3d::CollisionBounds{};
  slot.transform = object3d::ObjectTransform{};
  slot.transform.position = Vec3{0, 0, 0};
  slot.bounds.radius = radius;
  SetCollisionBoxFromRadius(&slot, radius);
  // Has to follow the call that derives the box from the radius, which would otherwise replace it.
  // The stretch is vertical only: a box from -10 to 10 becomes -33 to 33.
  slot.bounds.boxMin.y *= 3.3f;
  slot.bounds.boxMax.y *= 3.3f;
  slot.bounds.collisionOn = 1;
  slot.bounds.collisionShape = 2;
  slot.bounds.sphereFlag = 1;
  // Mode 0 becomes 1, which moves the camera out along the push vector; mode 1 becomes 2, which
  // returns it to its previous position; mode -1 becomes 0 and leaves automatic collision off.
  slot.bounds.automaticCollisionMode = mode + 1;
  if (slot.bounds.automaticCollisionMode > 0) s.automaticGiven = true;
  slot.visible = 0;
  s.cameraSlotSet = true;
  // Read after cameraNumber is set, because CameraPosition uses it. Current, previous and last
  // position all start equal, so setup itself does not count as movement.
  const Vec3 at = CameraPosition();
  slot.transform.position = at;
  slot.transform.previousPosition = at;
  s.lastCameraPosition = at;
}

void SetCameraAutomaticCollision(int32_t camera, float radius, int32_t mode) {
  SetCameraAutomaticCollisionEx(camera, radius, mode, 0);
}

namespace {
// Previous position := position, with the angles and the free-flight matrix.
void KeepPlacement(ObjectRecord* r) {
  r->transform.previousPosition = r->transform.position;
  r->transform.previousAngles = r->transform.angles;
  r->transform.KeepFreeFlightMatrix();
}
}  // namespace

// Every used object keeps its placement as its previous one. An object whose
// placement nobody wrote since the last store already holds it, so until
// automatic collision is given (whose objects' moved flags are cleared here
// too) only the objects noted as written are visited: a frame walks a few
// instead of every object on the map.
void StoreAutomaticCollisionPositions() {
  CollisionState& s = Collision();
  // With the system off positionsStored is not set here, so this call does not prepare a round of
  // corrections.
  if (!s.collisionSwitch) return;
  if (s.automaticGiven) {
    ForEachAutomaticSlot<true>([&](const NumberedSlot& slot) {
      ObjectRecord* r = slot.record;
      if (r->bounds.collisionOn == 1 && r->bounds.automaticCollisionMode > 0) {
        // From here on only movement made after this store marks the object for the apply step.
        r->bounds.moved = 0;
        if (slot.number == -1) {
          // The camera moves outside its slot, so its position is fetched here, before
          // KeepPlacement copies it. The angles stay zero because the camera's box does not turn
          // with the view.
          const Vec3 at = CameraPosition();
          r->transform.position = at;
          s.lastCameraPosition = at;
          r->transform.angles = Vec3{0, 0, 0};
        }
      }
      // Done for objects without automatic collision too: the static-only camera test compares
      // their position with the previous one.
      KeepPlacement(r);
      return true;
    });
  } else {
    // Without automatic collision the camera slot has none either: it only keeps its placement.
    if (CameraSlotLive()) KeepPlacement(&s.cameraSlot);
    for (ObjectRecord* r : ObjectRecord::WrittenPlacements()) KeepPlacement(r);
  }
  // Both branches have just kept these placements, so the list can start afresh for the next
  // frame.
  ObjectRecord::ForgetWrittenPlacements();
  s.positionsStored = 1;
}

void ApplyAutomaticCollision() {
  CollisionState& s = Collision();
  if (!s.collisionSwitch || !s.positionsStored) return;
  // Cleared before the early returns below, so a frame with nothing to do also uses up its store.
  s.positionsStored = 0;
  // Without automatic collision given to anything, no record can have it.
  if (!s.automaticGiven) return;
  // Most frames nothing with automatic collision has moved: no list is made.
  bool work = false;
  // The walk ends at the first slot that needs work.
  ForEachAutomaticSlot([&](const NumberedSlot& slot) {
    work = MayBePushedBack(slot);
    return !work;
  });
  if (!work) return;
  const std::vector<NumberedSlot> slots = AutomaticSlots();
  core::Object3dEntries* o = Objects();
  for (const NumberedSlot& slotA : slots) {
    ObjectRecord* a = slotA.record;
    if (a->bounds.collisionOn != 1 || a->bounds.automaticCollisionMode <= 0) continue;
    const bool camera = slotA.number == -1;
    if (camera) {
      a->transform.position = CameraPosition();
      a->transform.angles = Vec3{0, 0, 0};
      // Nothing sets the camera's moved flag when the camera itself is moved, so it is derived
      // from the position noted at the store.
      if (Differs(a->transform.position, s.lastCameraPosition)) a->bounds.moved = 1;
    }
    if (a->bounds.moved != 1) continue;
    // Corrections are made in place, so each later B is tested against A's already corrected
    // position.
    for (const NumberedSlot& slotB : slots) {
      ObjectRecord* b = slotB.record;
      if (s.staticOnly == 1 && camera && Differs(b->transform.position, b->transform.previousPosition)) continue;
      if (b == a || !b->bounds.collisionOn) continue;
      if (CheckObjectCollisionWith(slotA.number, a, slotB.number, b) <= 0) continue;
      // The position is written directly below, so it must be reported for the next store; the
      // camera slot is handled separately there.
      if (!camera) a->NotePlacementWritten();
      if (CollisionPushValid() == 1 && a->bounds.automaticCollisionMode == 1) {
        // The push points from A towards B, so subtracting it separates them. Spheres at x = 0 and
        // x = 7 with radii 5 and 4 give a push of 2; A moves to -2 and the distance becomes 9,
        // exactly touching.
        a->transform.position = CollisionSub(a->transform.position, CollisionPushVector());
      } else {
        a->transform.position = a->transform.previousPosition;
      }
      const Vec3& now = a->transform.angles;
      const Vec3& before = a->transform.previousAngles;
      // A turn can drive a box or polygon shape into its neighbour, so a turn made since the store
      // is undone as well; a sphere (shape 1) is unaffected by turning. Angles, matrix and
      // direction vectors are restored together to stay in agreement.
      if (std::fabs(now.y - before.y) + std::fabs(now.x - before.x) + std::fabs(now.z - before.z) > 0.0f &&
          a->bounds.collisionShape != 1) {
        a->transform.angles = a->transform.previousAngles;
        a->transform.SetFreeFlightMatrix(a->transform.PreviousFreeFlightMatrix());
        if (o && o->UpdateObjectDirectionVectorsEntry) o->UpdateObjectDirectionVectorsEntry(a);
      }
      CollisionPushValid() = 1;
      if (camera) {
        // Correcting the slot alone would leave the real camera where it was, so the new position
        // is passed on to it and the view refreshed.
        core::CameraEntries& c = Links()->camera;
        if (c.PositionCameraEntry)
          c.PositionCameraEntry(s.cameraNumber, a->transform.position.x, a->transform.position.y,
                                a->transform.position.z);
        // GetCameraRecordEntry needs no null check here: the camera is in the list only if
        // CameraSlotLive found that entry.
        if (c.GetCameraRecordEntry(s.cameraNumber) && c.RefreshCameraView) c.RefreshCameraView();
      }
    }
  }
}

void EnableObjectCollisionSystem() { Collision().collisionSwitch = 1; }
// While off, the checks by object number return 0 and the store and apply steps do nothing.
// CheckObjectCollisionWith and CheckLimbCollision do not look at the switch.
void DisableObjectCollisionSystem() { Collision().collisionSwitch = 0; }
bool ObjectCollisionSystemOn() { return Collision().collisionSwitch != 0; }

}  // namespace engine::world
