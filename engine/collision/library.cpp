/*
 * Keeps one collision record per object number and answers ray, swept sphere, slide and contact
 * queries over them. Start has to run first; before it the commands report an error and do no
 * work. A ray or sweep picks its records by number, by group or from the whole list, drops those
 * whose bounding sphere is out of reach, and moves into each remaining record's own space, where
 * the shape writes hits to the shared result list. The next query resets that list, so answers
 * must be read before it. Changes to records advance a layout count, which tells the packed copies
 * used for fast walks that they are stale.
 */
#include "engine/collision/library.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <ctime>
#include <utility>
#include <vector>

#include "engine/collision/collision.h"
#include "engine/collision/collision_file.h"
#include "engine/collision/sphere_index.h"
#include "engine/collision/tree.h"
#include "platform/random.h"

namespace engine::collision {

namespace {

// The bounding spheres of one walk's records, packed in walk order, with a
// tree over them, so that a ray or a sweep passes over the records it cannot
// reach without testing each. Made again at the first query after any record
// was made, changed or removed.
struct PackedSphere {
  Vector3 position;
  float reach = 0.0f;  // the shape's origin radius times the record's scale
  int32_t objectNumber = 0;
  uint8_t testable = 0;  // enabled, with a shape
  // A plain pointer into the record list. It is good only while the walk's layout equals the
  // library's layout count; deleting a record advances that count before the record is freed.
  CollisionRecord* record = nullptr;
};

struct PackedWalk {
  uint64_t layout = 0;  // the layout count it was made at; 0: never made
  // The layout count of the last query that walked the list itself: a walk
  // is packed at its second query without a change between, so that records
  // moved between single queries cost no more than the walk itself.
  uint64_t walkedAt = 0;
  std::vector<PackedSphere> spheres;
  // Sorted so that TestRecordsAlong can find out by binary search whether the ignored object is
  // among the counted ones.
  std::vector<int32_t> testableNumbers;  // ascending
  SphereIndex index;  // over the spheres of long walks only
};

// Walks shorter than this are tested sphere by sphere.
constexpr size_t kIndexedWalk = 16;

struct LibraryState {
  uint8_t started = 0;
  int32_t objectTestCount = 0;
  int32_t rayCastCount = 0;
  uint64_t watchCount = 0;
  // Advances with every record made and every change to any record; starts at 1.
  uint64_t layoutCount = 1;
  // Slot 0: every record; 1 .. 299 a group's list; kCollisionGroups: every grouped record.
  std::vector<PackedWalk> packedWalks = std::vector<PackedWalk>(kCollisionGroups + 1);
  std::vector<int32_t> reachable;  // a query's places in its walk
  std::vector<CollisionRecord*> table = std::vector<CollisionRecord*>(kMaxCollisionObject + 1, nullptr);
  CollisionRecord* all = nullptr;  // newest first
  std::vector<CollisionRecord*> groups;  // made by Start
};

// The state is built at the first call, so it can be used before Start. The group heads are the
// exception: they stay empty until Start or the first CreateCollisionRecord fills them.
LibraryState& L() {
  static LibraryState state;
  return state;
}

bool ValidNumber(int32_t object) { return object >= 1 && object <= kMaxCollisionObject; }
bool ValidGroup(int32_t group) { return group >= 0 && group < kCollisionGroups; }

Vector3 Abs(const Vector3& v) { return {std::fabs(v.x), std::fabs(v.y), std::fabs(v.z)}; }

bool Finite(const Vector3& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

// Reads the object's placement; false when the 3D object has no record.
bool ReadPlacement(int32_t object, CollisionObjectPlacement& placement) {
  CollisionEngineServices& engine = EngineServices();
  return engine.ObjectPlacement && engine.ObjectPlacement(object, &placement) != 0;
}

bool ObjectExists(int32_t object) {
  CollisionEngineServices& engine = EngineServices();
  return engine.ObjectExist && engine.ObjectExist(object) != 0;
}

Vector3 HalfExtents(const Vector3& size) {
  // The small addition keeps the half extent of a flat object above zero. SetScaleRatios divides
  // by these values, and a size of 0 gives 0.00001 here instead of a division by zero.
  return {size.x * 0.5f + 0.00001f, size.y * 0.5f + 0.00001f, size.z * 0.5f + 0.00001f};
}

// Places, turns and sizes the record's bounds object to match the record.
void PlaceBoundsObject(const CollisionRecord& record) {
  if (record.boundsObject == 0 || !ObjectExists(record.boundsObject)) return;
  CollisionEngineServices& engine = EngineServices();
  const int32_t b = record.boundsObject;
  if (engine.PositionObject) engine.PositionObject(b, record.position.x, record.position.y, record.position.z);
  if (engine.RotateObject) engine.RotateObject(b, record.angles.x, record.angles.y, record.angles.z);
  if (engine.ScaleObject) {
    if (record.type == 1) {
      // The engine call takes 100 for original size, so a ratio of 1.5 goes out as 150. Type 1
      // gets the one uniform scale on all three axes, the other types get their own ratio on each.
      float s = record.uniformScale * 100.0f;
      engine.ScaleObject(b, s, s, s);
    } else {
      engine.ScaleObject(b, record.ratios.x * 100.0f, record.ratios.y * 100.0f, record.ratios.z * 100.0f);
    }
  }
}

void ReportNotSetup(const char* format, int32_t object) { ReportCollisionErrorFormat(format, object); }

// Called before a record changes.
void Touch(const CollisionRecord& record) {
  // The counts serve as version numbers. A new layout count makes every packed walk stale at once;
  // the watch count moves here only for records marked by WatchRecord. Code that changes a
  // record's position, scale, shape or enabled flag without coming through here would leave
  // queries working on old packed spheres.
  ++L().layoutCount;
  if (record.watched) ++L().watchCount;
}

// The first test of a ray or a swept sphere: the point of the segment nearest
// the record's position lies beyond the reach.
bool OutOfReach(const Vector3& position, float reach, const Vector3& start, const Vector3& segment, float length,
                const Vector3& direction) {
  Vector3 p = start - position;
  // t is how far along the direction the segment passes nearest the position, held to its two
  // ends. With p = (-5, 3, 0), direction (1, 0, 0) and length 10, t = 5 and the nearest point is
  // (0, 3, 0); a reach of 2 gives 9 > 4, so the record is passed over. An exact touch is still
  // tested further.
  float t = -Dot(p, direction);
  Vector3 closest = t <= 0.0f ? p : (t >= length ? p + segment : p + direction * t);
  return Dot(closest, closest) > reach * reach;
}

// The tests after the first, in the record's own space.
uint8_t RayPastReach(CollisionRecord& record, const Vector3& start, const Vector3& segment, float length,
                     const Vector3& direction, CollisionResultList& list);
uint8_t SweepPastReach(CollisionRecord& record, const Vector3& start, const Vector3& segment, float length,
                       const Vector3& direction, float radius, CollisionResultList& list);

// A corner of a limb mesh: the vertex's first three floats through the limb's
// transform with the divide. False when the vertex lies outside the data.
bool ReadCorner(const CollisionLimbMesh& mesh, int64_t vertex, Vector3& out) {
  if (vertex < 0 || vertex >= mesh.vertexCount) return false;
  // Worked out in 64 bits so that large vertex numbers do not overflow. At 32 bytes a vertex,
  // number 10 starts at 320 and needs the data to reach byte 332.
  const int64_t offset = vertex * mesh.vertexSize;
  if (offset + 12 > static_cast<int64_t>(mesh.vertexBytes)) return false;
  float p[3];
  std::memcpy(p, mesh.vertices + offset, sizeof(p));
  const float* m = mesh.transform;
  // The position is multiplied as a row vector, which puts the translation in elements 12 to 14.
  float x = p[0] * m[0] + p[1] * m[4] + p[2] * m[8] + m[12];
  float y = p[0] * m[1] + p[1] * m[5] + p[2] * m[9] + m[13];
  float z = p[0] * m[2] + p[1] * m[6] + p[2] * m[10] + m[14];
  float w = p[0] * m[3] + p[1] * m[7] + p[2] * m[11] + m[15];
  // A w of zero gives infinite or undefined coordinates here and still returns true;
  // FacesFromLimbMeshes checks each corner with Finite and drops such a triangle.
  out = {x / w, y / w, z / w};
  return true;
}

// Both set-up commands after their own first step.
void SetupFromMeshes(int32_t object, int32_t group, int32_t type, int32_t facesPerLeaf) {
  CollisionEngineServices& engine = EngineServices();
  // A number the table cannot hold gets nothing, and nothing is shown.
  if (!ValidNumber(object)) return;
  if (!ObjectExists(object)) {
    ReportCollisionErrorFormat("Error During Setup: Object (%d) Does Not Exist", object);
    return;
  }
  std::vector<CollisionLimbMesh> meshes;
  if (!engine.ObjectLimbMeshes || !engine.ObjectLimbMeshes(object, &meshes)) {
    ReportCollisionErrorFormat("Could Not Get Object (%d) Pointer", object);
    return;
  }
  // The faces are gathered before the old record goes, and the failures above return earlier
  // still, so a failed set-up leaves an existing record as it was.
  FaceList faces;
  int32_t count = FacesFromLimbMeshes(meshes, type == 4, faces);
  // CreateCollisionRecord overwrites the table slot without looking at it. If the old record
  // stayed, it would remain in the lists but could no longer be found by its number.
  if (FindCollisionRecord(object)) DeleteCollisionRecord(object);
  CreateCollisionRecord(object, group);
  CollisionRecord* record = FindCollisionRecord(object);
  BuildCollisionRecord(*record, std::move(faces), count, object, type, group, facesPerLeaf);
}

// The records a query or contact walk visits: one group's list, or every
// record (only grouped ones for group 0 when grouped is set).
template <typename Visit>
bool WalkRecords(bool groupWalk, int32_t group, Visit visit) {
  // A visitor returns true to stop the walk. The next link is read after the visit, so a visitor
  // must not delete the record it is given. Group 0 has no list of its own, which is why it goes
  // through the full list below and skips the ungrouped records.
  if (groupWalk && group > 0) {
    for (CollisionRecord* r = FirstInGroup(group); r; r = r->nextInGroup) {
      if (visit(*r)) return true;
    }
    return false;
  }
  for (CollisionRecord* r = L().all; r; r = r->next) {
    if (groupWalk && r->group == 0) continue;
    if (visit(*r)) return true;
  }
  return false;
}

// A ray (sphere false) or a swept sphere along a segment.
struct SegmentQuery {
  Vector3 start, segment, direction;
  float length = 0.0f;
  float radius = 0.0f;
  bool sphere = false;
};

// The packed spheres of a walk, made again when a record changed since; null
// for the first query after a change, which walks the list itself.
const PackedWalk* PackedWalkOf(bool groupWalk, int32_t id) {
  LibraryState& state = L();
  // An object walk uses slot 0, a group its own number, and group 0 the last slot: group 7 goes to
  // slot 7, while a group walk with id 0 goes to slot kCollisionGroups, so it is not confused with
  // the walk over all records.
  const size_t slot = !groupWalk ? 0 : (id == 0 ? static_cast<size_t>(kCollisionGroups) : static_cast<size_t>(id));
  PackedWalk& walk = state.packedWalks[slot];
  if (walk.layout != state.layoutCount) {
    // Suppose the layout count has just become 5. The first query finds walkedAt different, sets
    // it to 5 and gets null; the second finds walkedAt equal and packs; the third finds layout
    // equal and uses the packed copy directly. One changed record starts this again for every
    // slot.
    if (walk.walkedAt != state.layoutCount) {
      walk.walkedAt = state.layoutCount;
      return nullptr;
    }
    walk.spheres.clear();
    walk.testableNumbers.clear();
    WalkRecords(groupWalk, id, [&](CollisionRecord& r) {
      PackedSphere s;
      s.position = r.position;
      s.testable = r.enabled && r.shape ? 1 : 0;
      // A record without a shape is still packed, with reach 0, so that places in the vector match
      // places in the index. Its testable flag keeps it from being tested.
      s.reach = r.shape ? r.shape->originRadius * r.uniformScale : 0.0f;
      s.objectNumber = r.objectNumber;
      s.record = &r;
      walk.spheres.push_back(s);
      if (s.testable) walk.testableNumbers.push_back(s.objectNumber);
      return false;
    });
    std::sort(walk.testableNumbers.begin(), walk.testableNumbers.end());
    // TestRecordsAlong asks for the index by the same bound. For a shorter walk the index is not
    // rebuilt and may still describe an older layout, so the two conditions must stay the same.
    if (walk.spheres.size() >= kIndexedWalk) {
      std::vector<IndexedSphere> spheres(walk.spheres.size());
      for (size_t i = 0; i < spheres.size(); ++i) spheres[i] = {walk.spheres[i].position, walk.spheres[i].reach};
      walk.index.Build(spheres);
    }
    // Set last, once the spheres, numbers and index all belong to the current layout.
    walk.layout = state.layoutCount;
  }
  return &walk;
}

// The records of ray step 4 for an object query (groupWalk false) or a group
// query, in the walk's order; each enabled record with a shape counts as tested.
uint8_t TestRecordsAlong(bool groupWalk, int32_t id, int32_t ignore, const SegmentQuery& q) {
  // Naming one object skips the packed walk. An unknown number is reported as an error, whereas a
  // walk over many records that finds nothing just answers 0.
  if (!groupWalk && id != 0) {
    if (id == ignore) return 0;
    CollisionRecord* record = FindCollisionRecord(id);
    if (!record) {
      ReportNotSetup("Error During Intersect Check: Object (%d) Not Setup", id);
      return 0;
    }
    return q.sphere ? IntersectRecordSweptSphere(*record, q.start, q.segment, q.length, q.direction, q.radius, Results())
                    : IntersectRecordRay(*record, q.start, q.segment, q.length, q.direction, Results());
  }
  uint8_t hit = 0;
  LibraryState& state = L();
  const PackedWalk* packed = PackedWalkOf(groupWalk, id);
  if (!packed) {
    WalkRecords(groupWalk, id, [&](CollisionRecord& r) {
      if (r.objectNumber == ignore) return false;
      // The visitor returns false even after a hit, because a record later in the walk may hold a
      // nearer hit or one that a collecting query also wants. The two functions called here do the
      // counting themselves, so this path adds nothing to objectTestCount.
      hit |= q.sphere ? IntersectRecordSweptSphere(r, q.start, q.segment, q.length, q.direction, q.radius, Results())
                      : IntersectRecordRay(r, q.start, q.segment, q.length, q.direction, Results());
      return false;
    });
    return hit;
  }
  const PackedWalk& walk = *packed;
  // Every enabled record with a shape but the ignored one counts as tested,
  // whether the tree passed over it or not.
  auto tested = static_cast<int32_t>(walk.testableNumbers.size());
  if (ignore != 0 && std::binary_search(walk.testableNumbers.begin(), walk.testableNumbers.end(), ignore)) --tested;
  state.objectTestCount += tested;
  auto test = [&](const PackedSphere& s) {
    if (!s.testable || s.objectNumber == ignore) return;
    // A swept sphere reaches a record when its centre comes within both radii together, so the
    // test treats it as a ray against a larger sphere.
    const float reach = q.sphere ? s.reach + q.radius : s.reach;
    if (OutOfReach(s.position, reach, q.start, q.segment, q.length, q.direction)) return;
    hit |= q.sphere ? SweepPastReach(*s.record, q.start, q.segment, q.length, q.direction, q.radius, Results())
                    : RayPastReach(*s.record, q.start, q.segment, q.length, q.direction, Results());
  };
  if (walk.spheres.size() < kIndexedWalk) {
    for (const PackedSphere& s : walk.spheres) test(s);
    return hit;
  }
  // The index gives places in the packed vector, not object numbers. Each place still goes through
  // the exact reach test, so the index may offer too many records without changing the result.
  walk.index.Query(q.start, q.segment, q.sphere ? q.radius : 0.0f, state.reachable);
  for (int32_t place : state.reachable) test(walk.spheres[static_cast<size_t>(place)]);
  return hit;
}

// Runs one ray query from check to answer. With collectAll the answer is the number of hits in the
// list; for one named object it is 1; otherwise it is the object number in the list's first entry.
// No hit gives 0 in each case, which cannot be mistaken for an object because their numbers start
// at 1.
int32_t RayQuery(bool groupWalk, int32_t id, const Vector3& start, const Vector3& end, int32_t ignore,
                 uint8_t collectAll) {
  if (!CheckStarted()) return 0;
  if (groupWalk && !ValidGroup(id)) return 0;
  Vector3 d = end - start;
  // A segment without length has no direction, and the division by length below would fail. This
  // return also comes before the list is reset, so the previous query's results stay in it.
  if (d.x == 0.0f && d.y == 0.0f && d.z == 0.0f) return 0;
  float length = std::sqrt(Dot(d, d));
  Vector3 u = d * (1.0f / length);
  L().rayCastCount++;
  CollisionResultList& list = Results();
  ResetResultList(list, collectAll);
  uint8_t hit = TestRecordsAlong(groupWalk, id, ignore, SegmentQuery{start, d, u, length});
  if (!hit) return 0;
  FinishResults(list, end, d, 1);
  if (collectAll) return list.count;
  if (!groupWalk && id != 0) return 1;
  return list.object[0];
}

// Makes the direction and length for a swept sphere and runs the record tests. It neither checks
// that the library was started nor resets the result list; the cast and slide queries do both
// before they call it.
uint8_t Sweep(bool groupWalk, int32_t id, const Vector3& start, const Vector3& segment, float radius,
              int32_t ignore) {
  float dd = Dot(segment, segment);
  // Moves shorter than about 0.0003 count as standing still and hit nothing. In SlideQuery this
  // ends the slide once the remaining move has shrunk to almost nothing.
  if (dd < 0.0000001f) return 0;
  float length = std::sqrt(dd);
  Vector3 u = length > 0.000001f ? segment * (1.0f / length) : segment;
  return TestRecordsAlong(groupWalk, id, ignore, SegmentQuery{start, segment, u, length, radius, true});
}

int32_t SphereCastQuery(bool groupWalk, int32_t id, const Vector3& start, const Vector3& end, float radius,
                        int32_t ignore) {
  if (!CheckStarted()) return 0;
  // Written as a negated comparison so that a radius that is not a number is turned away along
  // with zero and negative ones.
  if (id < 0 || (groupWalk && id >= kCollisionGroups) || !(radius > 0.0f)) return 0;
  Vector3 d = end - start;
  CollisionResultList& list = Results();
  ResetResultList(list, 0);
  if (!Sweep(groupWalk, id, start, d, radius, ignore)) return 0;
  FinishResults(list, end, d, 1);
  if (!groupWalk && id != 0) return 1;
  return list.object[0];
}

void SetSlidePoint(CollisionResultList& list, int32_t i, const Vector3& p) {
  list.slideX[i] = p.x;
  list.slideY[i] = p.y;
  list.slideZ[i] = p.z;
}

// Moves a sphere and lets it slide along what it meets, with at most three sweeps: from start to
// end, then from the first and the second contact towards their slide points. k is the number of
// contacts met. A clear second sweep gives k = 1, a clear third one k = 2; after a third contact k
// is 3 and the remaining move is taken without a further sweep.
int32_t SlideQuery(bool groupWalk, int32_t id, const Vector3& start, const Vector3& end, float radius,
                   int32_t ignore) {
  if (!CheckStarted()) return 0;
  if (id < 0 || (groupWalk && id >= kCollisionGroups) || !(radius > 0.0f)) return 0;
  constexpr float kEpsilon = 0.00001f;
  CollisionResultList& list = Results();
  const Vector3 d = end - start;
  ResetResultList(list, 0);
  if (!Sweep(groupWalk, id, start, d, radius, ignore)) return 0;
  FinishResults(list, end, d, 1);
  // Read now, because the sweeps below reset the list and can meet other objects. The caller is
  // told of the first object hit, even if the sphere ends against another.
  const int32_t answer = (!groupWalk && id != 0) ? 1 : list.object[0];
  Vector3 h1, n1, s1;
  GetFirstResult(list, h1, n1, s1);
  // Entry 0 is where each new sweep puts its result, so every contact is copied to its own entry,
  // 1 to 3, before the next sweep.
  CopyResult(list, 0, 1);
  Vector3 v = s1 - h1;
  Vector3 final;
  int32_t k = 0;
  ResetResultList(list, 0);
  if (!Sweep(groupWalk, id, h1, v, radius, ignore)) {
    final = h1 + v;
    k = 1;
  } else {
    FinishResults(list, end, d, groupWalk ? 0 : 1);
    Vector3 h2, n2, s2;
    GetFirstResult(list, h2, n2, s2);
    CopyResult(list, 0, 2);
    v = s2 - h2;
    // The slide along the second surface would lead back into the first. With n1 = (1, 0, 0) and v
    // = (-2, 0, 3) the product is -2, so the move is replaced by one made from both normals, which
    // is to follow the crease between them.
    if (Dot(n1, v) < kEpsilon) {
      v = CreaseProjection(n1, n2, v);
      if (groupWalk) {
        Vector3 mean = Normalise(n1 + n2);
        // The next sweep would otherwise start in contact with both surfaces. The shift grows with
        // the coordinate, as float rounding does: at a coordinate of 1000, and a normal component
        // of 1, it is 0.004 here and 0.01 in the object case below.
        h2 = h2 + MultiplyEach(Abs(h2), mean) * 0.000004f;
      } else {
        h2 = h2 + MultiplyEach(Abs(h2), n1) * 0.00001f;
      }
    }
    ResetResultList(list, 0);
    if (!Sweep(groupWalk, id, h2, v, radius, ignore)) {
      final = h2 + v;
      k = 2;
    } else {
      FinishResults(list, end, d, 1);
      Vector3 h3, n3, s3;
      GetFirstResult(list, h3, n3, s3);
      CopyResult(list, 0, 3);
      v = s3 - h3;
      float d1 = Dot(n1, v);
      float d2 = Dot(n2, v);
      // The third move is checked against both earlier surfaces. If it runs into both, the sphere
      // is wedged and stays at the contact. If it runs into one, it follows the crease of that
      // surface with the third, and stops after all if this leads into the other one.
      if (d1 < kEpsilon && d2 < kEpsilon) {
        v = Vector3{};
      } else if (d1 < kEpsilon) {
        v = CreaseProjection(n1, n3, v);
        if (Dot(n2, v) < kEpsilon) v = Vector3{};
      } else if (d2 < kEpsilon) {
        v = CreaseProjection(n2, n3, v);
        if (Dot(n1, v) < kEpsilon) v = Vector3{};
      }
      final = h3 + v;
      k = 3;
    }
  }
  // The final point is stored with the last contact and that entry is then copied to entry 0, so
  // entry 0 describes the end of the slide while entries 1 to k keep the contacts in the order
  // they were met. Storing the point after the copy would leave the old slide point in entry 0.
  SetSlidePoint(list, k, final);
  CopyResult(list, k, 0);
  list.count = k;
  return answer;
}

}  // namespace

// ---- library state ----------------------------------------------------------

void Start() {
  LibraryState& state = L();
  // A second call does nothing. Without this return it would empty the table and the group heads
  // while the records made so far still stood in the full list.
  if (state.started) return;
  FillEngineServicesFromObjects();
  platform::SeedRandom(static_cast<uint32_t>(std::time(nullptr)));
  for (CollisionRecord*& slot : state.table) slot = nullptr;
  state.groups.assign(kCollisionGroups, nullptr);
  ++state.watchCount;
  ++state.layoutCount;
  state.started = 1;
}

bool Started() { return L().started != 0; }

bool CheckStarted() {
  if (L().started) return true;
  ReportCollisionError("QC_Start must be called before any other collision commands");
  return false;
}

// Reading the counter also sets it to zero, so each call gives the tests made since the call
// before. The same holds for the ray cast counter.
int32_t GetObjectTestCount() { return std::exchange(L().objectTestCount, 0); }
int32_t GetRayCastCount() { return std::exchange(L().rayCastCount, 0); }

CollisionRecord* FirstCollisionRecord() { return L().all; }

// Marks a record so that later changes to it advance the watch count. A caller can then keep the
// count and compare it, instead of comparing positions. The mark belongs to the record, so a
// record set up again under the same number has to be marked again.
bool WatchRecord(int32_t object) {
  CollisionRecord* record = FindCollisionRecord(object);
  if (!record) return false;
  record->watched = 1;
  return true;
}

uint64_t WatchCount() { return L().watchCount; }

bool RecordBoundingSphere(int32_t object, Vector3& centre, float& radius) {
  const CollisionRecord* record = FindCollisionRecord(object);
  if (!record || !record->shape) return false;
  centre = record->position;
  radius = record->shape->originRadius * record->uniformScale;
  return true;
}

CollisionRecord* FirstInGroup(int32_t group) {
  LibraryState& state = L();
  // Group 0 is refused because ungrouped records are in no group list. Comparing with the vector's
  // size also covers the time before the group heads exist.
  if (group < 1 || group >= static_cast<int32_t>(state.groups.size())) return nullptr;
  return state.groups[static_cast<size_t>(group)];
}

// ---- records ------------------------------------------------------------------

int32_t CreateCollisionRecord(int32_t object, int32_t group) {
  // Puts a new, still shapeless record at the head of the full list and, for a group above 0, of
  // that group's list. Both lists therefore run from newest to oldest. The caller must have
  // deleted a record with the same number first. The answer is 0 when all went well and 1 when the
  // number is out of range and nothing was made.
  if (!ValidNumber(object)) return 1;
  LibraryState& state = L();
  if (state.groups.empty()) state.groups.assign(kCollisionGroups, nullptr);
  auto* record = new CollisionRecord();
  ++state.watchCount;
  ++state.layoutCount;
  record->objectNumber = object;
  record->next = state.all;
  if (state.all) state.all->previous = record;
  state.all = record;
  state.table[static_cast<size_t>(object)] = record;
  // On 2 the record exists, and can be found and deleted, but it belongs to no group.
  if (!ValidGroup(group)) return 2;
  record->group = group;
  if (group > 0) {
    CollisionRecord*& head = state.groups[static_cast<size_t>(group)];
    record->nextInGroup = head;
    if (head) head->previousInGroup = record;
    head = record;
    record->inGroupList = 1;
  }
  return 0;
}

CollisionRecord* FindCollisionRecord(int32_t object) {
  if (!ValidNumber(object)) return nullptr;
  return L().table[static_cast<size_t>(object)];
}

int32_t DeleteCollisionRecord(int32_t object) {
  LibraryState& state = L();
  // Status codes: 1 for an empty list, 2 for a number out of range, 3 for a number without a
  // record. In these cases nothing is removed. Both 0 and 4 mean that the record is gone.
  if (!state.all) return 1;
  if (!ValidNumber(object)) return 2;
  CollisionRecord* record = state.table[static_cast<size_t>(object)];
  if (!record) return 3;
  // Must come before the delete below, since it reads the record's watched flag and makes the
  // packed pointers to it stale.
  Touch(*record);
  if (record->previous) record->previous->next = record->next;
  else state.all = record->next;
  if (record->next) record->next->previous = record->previous;
  state.table[static_cast<size_t>(object)] = nullptr;
  int32_t status = 0;
  if (record->group != 0) {
    // A group number alone does not prove that the record is linked in a list. Unlinking one that
    // is not would overwrite the group's head with a null link and lose the whole group, so only
    // inGroupList decides.
    if (!record->inGroupList) {
      status = 4;
    } else {
      if (record->previousInGroup) record->previousInGroup->nextInGroup = record->nextInGroup;
      else state.groups[static_cast<size_t>(record->group)] = record->nextInGroup;
      if (record->nextInGroup) record->nextInGroup->previousInGroup = record->previousInGroup;
    }
  }
  delete record;
  return status;
}

void UpdateRecordMatrices(CollisionRecord& record) {
  Touch(record);
  // The angles are kept next to the matrices made from them. UpdateObject compares the two sets
  // and comes here only when they differ or no matrices were made yet.
  record.matrixAngles = record.angles;
  record.matricesMade = 1;
  MakeCollisionRotation(record.localToWorld, record.angles.x, record.angles.y, record.angles.z);
  MakeCollisionInverseRotation(record.worldToLocal, record.angles.x, record.angles.y, record.angles.z);
}

void SetScaleRatios(CollisionRecord& record, float x, float y, float z) {
  Touch(record);
  // The ratios compare the present half extents with those stored at set-up. Stored (1, 2, 1) and
  // new (2, 2, 3) give ratios (2, 1, 3) and a uniform scale of 3. The largest ratio is used
  // because the scaled origin radius must still enclose a shape stretched unevenly.
  record.ratios = {x / record.halfExtents.x, y / record.halfExtents.y, z / record.halfExtents.z};
  float larger = record.ratios.x > record.ratios.y ? record.ratios.x : record.ratios.y;
  record.uniformScale = larger > record.ratios.z ? larger : record.ratios.z;
}

void BuildCollisionRecord(CollisionRecord& record, FaceList faces, int32_t faceCount, int32_t object, int32_t type,
                          int32_t group, int32_t facesPerLeaf) {
  Touch(record);
  CollisionObjectPlacement placement;
  ReadPlacement(object, placement);
  record.position = placement.position;
  record.angles = placement.angles;
  record.faceCount = faceCount;
  record.type = static_cast<uint16_t>(type);
  record.enabled = 1;
  record.objectNumber = object;
  record.boundsObject = 0;
  // This only stores the number. The links into the group's list were made by
  // CreateCollisionRecord, so the same group has to be passed to both.
  record.group = ValidGroup(group) ? group : 0;
  record.localToWorld = CollisionMatrix{};
  record.worldToLocal = CollisionMatrix{};
  UpdateRecordMatrices(record);
  record.scaling = 0;
  record.shape = MakeEmptyShape(type, facesPerLeaf > 1 ? facesPerLeaf : 2);
  if (record.shape) record.shape->BuildFromFaces(std::move(faces));
  // The size at this moment becomes the base for later scaling, so the ratios start at 1. They are
  // changed by UpdateObject, and only once scaling has been switched on.
  record.halfExtents = HalfExtents(placement.scaledSize);
  record.ratios = {1.0f, 1.0f, 1.0f};
  record.uniformScale = 1.0f;
}

int32_t FacesFromLimbMeshes(const std::vector<CollisionLimbMesh>& meshes, bool tree, FaceList& faces) {
  // Numbers go to usable triangles only, so they run from 0 without gaps even when degenerate ones
  // are dropped. Each face is put at the front, which leaves the highest number at the head of the
  // list.
  int32_t number = 0;
  for (const CollisionLimbMesh& mesh : meshes) {
    if (mesh.vertexCount <= 0 || !mesh.vertices) continue;
    // A vertex must hold at least its position.
    if (mesh.vertexSize < 12) continue;
    const bool indexed = mesh.indices != nullptr && mesh.indexCount > 0;
    const int64_t corners = indexed ? mesh.indexCount : mesh.vertexCount;
    // One or two corners left over at the end are ignored: 8 corners give triangles at 0 and 3,
    // and the step at 6 fails because 6 + 2 is not below 8.
    for (int64_t c = 0; c + 2 < corners; c += 3) {
      Vector3 p[3];
      bool usable = true;
      for (int k = 0; k < 3 && usable; ++k) {
        int64_t vertex = indexed ? mesh.indices[c + k] : c + k;
        usable = ReadCorner(mesh, vertex, p[k]) && Finite(p[k]);
      }
      if (!usable) continue;
      // Tree leaves hold their own kind of face, and the caller says which is needed through tree.
      // SetupFromMeshes sets it for type 4 only.
      Face* face = tree ? new TreeFace() : new Face();
      if (!SetFace(*face, number, p[0], p[1], p[2])) {
        delete face;
        continue;
      }
      faces.PushFront(face);
      ++number;
    }
  }
  return number;
}

// ---- commands -----------------------------------------------------------------

void SetupObject(int32_t object, int32_t group, int32_t type) {
  if (!CheckStarted()) return;
  // Type 4 is refused here because it needs a leaf size; SetupComplexObject is the way to it.
  if (type < 0 || type > 2) {
    ReportCollisionErrorFormat("Error During Setup: Invalid Object Type (%d)", type);
    return;
  }
  SetupFromMeshes(object, group, type, 2);
}

void SetupComplexObject(int32_t object, int32_t group, int32_t facesPerLeaf) {
  if (!CheckStarted()) return;
  // A leaf holds at least two faces, whatever smaller, zero or negative number is given.
  SetupFromMeshes(object, group, 4, facesPerLeaf > 1 ? facesPerLeaf : 2);
}

void SetupTerrainCollision() {
  // The answer is ignored on purpose of the order of messages: before Start both errors are
  // reported, afterwards only the second. No collision data is made in either case.
  CheckStarted();
  ReportCollisionError(
      "QC_SetupTerrainCollision is no longer supported, use QC_SetupComplexObject instead (now supports objects "
      "greater than 21000 polys)");
}

void UpdateObject(int32_t object) {
  if (!CheckStarted()) return;
  CollisionRecord* record = FindCollisionRecord(object);
  if (!record) {
    ReportNotSetup("Error During Update: Object (%d) Not Setup", object);
    return;
  }
  CollisionObjectPlacement placement;
  if (!ObjectExists(object) || !ReadPlacement(object, placement)) {
    ReportNotSetup("Error During Update: Object (%d) Does Not Exist", object);
    return;
  }
  Touch(*record);
  record->position = placement.position;
  record->angles = placement.angles;
  // Without the scaling flag the object's size is not looked at, so a resized object keeps
  // colliding at its set-up size.
  if (record->scaling) {
    Vector3 half = HalfExtents(placement.scaledSize);
    SetScaleRatios(*record, half.x, half.y, half.z);
  }
  // A moving object that keeps its angles (a shot's unit steps) keeps its
  // matrices: the same bits give the same matrices.
  if (!record->matricesMade || std::memcmp(&record->matrixAngles, &record->angles, sizeof record->angles) != 0)
    UpdateRecordMatrices(*record);
  PlaceBoundsObject(*record);
}

void SetObjectScaling(int32_t object) {
  if (!CheckStarted()) return;
  CollisionRecord* record = FindCollisionRecord(object);
  if (!record) {
    ReportNotSetup("Error During Set Scaling: Object (%d) Not Setup", object);
    return;
  }
  Touch(*record);
  // Nothing is measured yet. The ratios keep their values until the next UpdateObject reads the
  // object's size.
  record->scaling = 1;
}

void EnableObject(int32_t object) {
  if (!CheckStarted()) return;
  if (CollisionRecord* record = FindCollisionRecord(object)) {
    Touch(*record);
    record->enabled = 1;
  }
}

void DisableObject(int32_t object) {
  if (!CheckStarted()) return;
  if (CollisionRecord* record = FindCollisionRecord(object)) {
    Touch(*record);
    // The record keeps its shape, matrices and place in the lists, so EnableObject can bring it
    // back without a rebuild. UpdateObject also goes on working for it meanwhile.
    record->enabled = 0;
  }
}

int32_t ObjectEnabled(int32_t object) {
  if (!CheckStarted()) return 0;
  CollisionRecord* record = FindCollisionRecord(object);
  return record ? record->enabled : 0;
}

void DrawObjectBounds(int32_t object) {
  if (!CheckStarted()) return;
  CollisionRecord* record = FindCollisionRecord(object);
  if (!record) {
    ReportNotSetup("Error Drawing Bounds: Object (%d) Is Not Setup", object);
    return;
  }
  if (!record->shape) return;  // nothing to show
  CollisionEngineServices& engine = EngineServices();
  // A bounds object made earlier is used again and only placed anew at the end. If it was deleted
  // elsewhere, its number no longer exists and a new one is made.
  if (record->boundsObject == 0 || !ObjectExists(record->boundsObject)) {
    int32_t free = 0;
    // Searching down from 65000 takes a high free number, away from low numbers that a program may
    // use itself.
    for (int32_t n = 65000; n >= 2; --n) {
      if (!ObjectExists(n)) {
        free = n;
        break;
      }
    }
    if (free == 0) {
      ReportCollisionError("Error Drawing Bounds: No Free Objects");
      return;
    }
    record->boundsObject = free;
    record->shape->ShowBounds(free);
    if (ObjectExists(free)) {
      // Rebuild the object from a mesh of its own, so that it can be drawn
      // as a wireframe without culling.
      if (engine.MeshExist && engine.MakeMeshFromObject && engine.MakeObjectFromMesh) {
        int32_t mesh = 0;
        for (int32_t n = 65000; n >= 2; --n) {
          if (!engine.MeshExist(n)) {
            mesh = n;
            break;
          }
        }
        // Without a free mesh the half-made bounds object is deleted and its number forgotten, so
        // the next call starts again from nothing.
        if (mesh == 0) {
          if (engine.DeleteObject) engine.DeleteObject(free);
          record->boundsObject = 0;
          ReportCollisionError("Error Drawing Bounds: No Free Objects");
          return;
        }
        // The order matters: the mesh is copied from the object first, then the object is deleted,
        // and only then is its number free to be made again from the mesh.
        engine.MakeMeshFromObject(mesh, free);
        if (engine.DeleteObject) engine.DeleteObject(free);
        engine.MakeObjectFromMesh(free, mesh, 0);
      }
      if (engine.SetObjectWireframe) engine.SetObjectWireframe(free, 1);
      if (engine.SetObjectCull) engine.SetObjectCull(free, 0);
    }
  }
  PlaceBoundsObject(*record);
}

void HideObjectBounds(int32_t object) {
  if (!CheckStarted()) return;
  CollisionRecord* record = FindCollisionRecord(object);
  if (!record) {
    ReportNotSetup("Error Drawing Bounds: Object (%d) Is Not Setup", object);
    return;
  }
  if (record->boundsObject != 0 && ObjectExists(record->boundsObject) && EngineServices().DeleteObject) {
    EngineServices().DeleteObject(record->boundsObject);
  }
  // Cleared even if the object was already gone, so that a later object which happens to take the
  // number is not moved or deleted as this record's bounds.
  record->boundsObject = 0;
}

void RemoveObject(int32_t object) {
  if (!CheckStarted()) return;
  CollisionRecord* record = FindCollisionRecord(object);
  if (!record) {
    ReportNotSetup("Error During Remove: Object (%d) Not Setup", object);
    return;
  }
  // The bounds object goes first, because its number is known only to the record that is deleted
  // below.
  if (record->boundsObject != 0 && ObjectExists(record->boundsObject) && EngineServices().DeleteObject) {
    EngineServices().DeleteObject(record->boundsObject);
  }
  DeleteCollisionRecord(object);
}

void SaveObject(int32_t object, const std::string& fileName) {
  if (!CheckStarted()) return;
  CollisionRecord* record = FindCollisionRecord(object);
  if (!record) {
    ReportNotSetup("Error During Save: Object (%d) Not Setup", object);
    return;
  }
  SaveCollisionRecord(*record, fileName);
}

void LoadObject(int32_t object, int32_t group, const std::string& fileName) {
  if (!CheckStarted()) return;
  if (!ValidNumber(object)) return;
  // The file is read and checked whole before the old record goes.
  CollisionRecord staged;
  // staged receives just the type, face count and shape. If loading fails, the function returns
  // here and the existing record has not been touched.
  if (!LoadCollisionRecord(staged, fileName, object, group)) return;
  if (FindCollisionRecord(object)) DeleteCollisionRecord(object);
  CreateCollisionRecord(object, group);
  CollisionRecord* record = FindCollisionRecord(object);
  CollisionObjectPlacement placement;
  ReadPlacement(object, placement);
  record->position = placement.position;
  record->angles = placement.angles;
  record->enabled = 1;
  record->boundsObject = 0;
  record->scaling = 0;
  UpdateRecordMatrices(*record);
  // As after a fresh set-up, the object's present size is the base and scaling is off. A caller
  // who wants scaling has to switch it on again after loading.
  record->halfExtents = HalfExtents(placement.scaledSize);
  record->ratios = {1.0f, 1.0f, 1.0f};
  record->uniformScale = 1.0f;
  record->type = staged.type;
  record->faceCount = staged.faceCount;
  // The shape is moved out of staged, which would otherwise destroy it at the end of this
  // function.
  record->shape = std::move(staged.shape);
}

bool SaveCollisionRecord(const CollisionRecord& record, const std::string& fileName) {
  if (!record.shape) return false;
  return SaveCollisionFile(fileName, record.objectNumber, record.faceCount, record.shape.get());
}

bool LoadCollisionRecord(CollisionRecord& record, const std::string& fileName, int32_t object, int32_t) {
  CollisionFileContents contents;
  // Contents without a shape count as a failure too, so on true the record's shape is never null.
  // On false the record is unchanged, as the fields are written only below.
  if (LoadCollisionFile(fileName, object, contents) != CollisionFileStatus::kLoaded || !contents.shape) return false;
  record.type = static_cast<uint16_t>(contents.type & 0xFFFF);
  record.faceCount = contents.faceCount;
  record.shape = std::move(contents.shape);
  return true;
}

// ---- queries ----------------------------------------------------------------

uint8_t IntersectRecordRay(CollisionRecord& record, const Vector3& start, const Vector3& segment, float length,
                           const Vector3& direction, CollisionResultList& list) {
  if (!record.enabled || !record.shape) return 0;
  // Counted before the reach test, so a record that is passed over for distance still counts as
  // tested. The packed walk counts by the same rule.
  L().objectTestCount++;
  if (OutOfReach(record.position, record.shape->originRadius * record.uniformScale, start, segment, length, direction))
    return 0;
  return RayPastReach(record, start, segment, length, direction, list);
}

uint8_t IntersectRecordSweptSphere(CollisionRecord& record, const Vector3& start, const Vector3& segment,
                                   float length, const Vector3& direction, float radius, CollisionResultList& list) {
  if (!record.enabled || !record.shape) return 0;
  L().objectTestCount++;
  if (OutOfReach(record.position, record.shape->originRadius * record.uniformScale + radius, start, segment, length,
                 direction))
    return 0;
  return SweepPastReach(record, start, segment, length, direction, radius, list);
}

namespace {

uint8_t RayPastReach(CollisionRecord& record, const Vector3& start, const Vector3& segment, float length,
                     const Vector3& direction, CollisionResultList& list) {
  Vector3 p = start - record.position;
  Vector3 pl = RotateCollisionVector(record.worldToLocal, p);
  Vector3 dl = RotateCollisionVector(record.worldToLocal, segment);
  Vector3 ul = RotateCollisionVector(record.worldToLocal, direction);
  float ll = length;
  // Instead of stretching the shape, the ray is shrunk into the shape's unstretched space. A local
  // segment of (4, 0, 0) with ratio 2 on x becomes (2, 0, 0) with length 2. Uneven ratios also
  // turn the ray, so the direction is made again from the segment. Distances found there are not
  // world distances, which is why the ratios and the scaled start are left in the list.
  if (record.scaling) {
    pl = DivideEach(pl, record.ratios);
    dl = DivideEach(dl, record.ratios);
    ll = Length(dl);
    ul = dl * (1.0f / ll);
    list.scaling = 1;
    list.scale = record.ratios;
    list.scaledStart = MultiplyEach(pl, record.ratios);
  } else {
    list.scaling = 0;
  }
  // An axis along which the ray does not move gives an infinite value here.
  Vector3 inverse{1.0f / dl.x, 1.0f / dl.y, 1.0f / dl.z};
  list.hasNew = 0;
  uint8_t hit = record.shape->IntersectRay(pl, CollisionSegment{dl, ll}, ul, inverse, 1, list) ? 1 : 0;
  ToWorldSpace(list, record.localToWorld, record.objectNumber, record.group, record.position);
  return hit;
}

uint8_t SweepPastReach(CollisionRecord& record, const Vector3& start, const Vector3& segment, float length,
                       const Vector3& direction, float radius, CollisionResultList& list) {
  Vector3 p = start - record.position;
  Vector3 pl = RotateCollisionVector(record.worldToLocal, p);
  Vector3 dl = RotateCollisionVector(record.worldToLocal, segment);
  Vector3 ul = RotateCollisionVector(record.worldToLocal, direction);
  Vector3 inverse{1.0f / dl.x, 1.0f / dl.y, 1.0f / dl.z};
  // Unlike the ray, the sweep is not shrunk: dividing by uneven ratios would turn the sphere into
  // an ellipsoid. The ratios go to the shape instead, and the list is marked as unscaled because
  // the hits are already at full size.
  list.scaling = 0;
  list.hasNew = 0;
  uint8_t hit = record.shape->IntersectSweptSphere(pl, CollisionSegment{dl, length}, ul, inverse, radius,
                                                   record.scaling ? &record.ratios : nullptr, list)
                    ? 1
                    : 0;
  ToWorldSpace(list, record.localToWorld, record.objectNumber, record.group, record.position);
  return hit;
}

}  // namespace

uint8_t SweepObjects(int32_t object, const Vector3& start, const Vector3& segment, float radius, int32_t ignore) {
  // The result list is not reset here, so hits are added to what it already holds. The caller has
  // to reset it before the first sweep and can then gather several sweeps in one list.
  return Sweep(false, object, start, segment, radius, ignore);
}

uint8_t SweepGroup(int32_t group, const Vector3& start, const Vector3& segment, float radius, int32_t ignore) {
  return Sweep(true, group, start, segment, radius, ignore);
}

int32_t RayCast(int32_t object, float x1, float y1, float z1, float x2, float y2, float z2, int32_t ignore) {
  return RayQuery(false, object, {x1, y1, z1}, {x2, y2, z2}, ignore, 0);
}

float RayCastDistance(int32_t object, float x1, float y1, float z1, float x2, float y2, float z2) {
  // No hit also gives 0, the same as a hit right at the start, so a caller who must tell them
  // apart needs RayCast.
  if (!RayQuery(false, object, {x1, y1, z1}, {x2, y2, z2}, 0, 0)) return 0.0f;
  return Results().distance[0];
}

int32_t RayCastGroup(int32_t group, float x1, float y1, float z1, float x2, float y2, float z2, int32_t ignore) {
  return RayQuery(true, group, {x1, y1, z1}, {x2, y2, z2}, ignore, 0);
}

int32_t RayCastAll(int32_t object, float x1, float y1, float z1, float x2, float y2, float z2, int32_t ignore) {
  return RayQuery(false, object, {x1, y1, z1}, {x2, y2, z2}, ignore, 1);
}

int32_t RayCastGroupAll(int32_t group, float x1, float y1, float z1, float x2, float y2, float z2, int32_t ignore) {
  return RayQuery(true, group, {x1, y1, z1}, {x2, y2, z2}, ignore, 1);
}

int32_t SphereCast(int32_t object, float x1, float y1, float z1, float x2, float y2, float z2, float radius,
                   int32_t ignore) {
  return SphereCastQuery(false, object, {x1, y1, z1}, {x2, y2, z2}, radius, ignore);
}

int32_t SphereCastGroup(int32_t group, float x1, float y1, float z1, float x2, float y2, float z2, float radius,
                        int32_t ignore) {
  return SphereCastQuery(true, group, {x1, y1, z1}, {x2, y2, z2}, radius, ignore);
}

int32_t SphereSlide(int32_t object, float x1, float y1, float z1, float x2, float y2, float z2, float radius,
                    int32_t ignore) {
  return SlideQuery(false, object, {x1, y1, z1}, {x2, y2, z2}, radius, ignore);
}

int32_t SphereSlideGroup(int32_t group, float x1, float y1, float z1, float x2, float y2, float z2, float radius,
                         int32_t ignore) {
  return SlideQuery(true, group, {x1, y1, z1}, {x2, y2, z2}, radius, ignore);
}

// ---- contact tests ----------------------------------------------------------

CollisionMatrix RelativeTransform(const CollisionRecord& x, const CollisionRecord& y, bool scale, bool unscale) {
  CollisionMatrix result;
  CollisionMatrix step;
  // The steps run in this order: x's stretch, x's turn, x's position, minus y's position, y's turn
  // undone. Without turns, x at (5, 0, 0) and y at (3, 0, 0) put x's origin at (2, 0, 0) in y's
  // space. Subtracting y's position after undoing its turn would give a wrong place for a turned
  // y.
  if (scale) MakeCollisionScale(result, x.ratios.x, x.ratios.y, x.ratios.z);
  MultiplyCollisionMatrix(x.localToWorld, result, result);
  MakeCollisionTranslation(step, x.position.x, x.position.y, x.position.z);
  MultiplyCollisionMatrix(step, result, result);
  MakeCollisionTranslation(step, -y.position.x, -y.position.y, -y.position.z);
  MultiplyCollisionMatrix(step, result, result);
  MultiplyCollisionMatrix(y.worldToLocal, result, result);
  // With unscale the result lies in y's unstretched space, so y's stored data can be used as it
  // is. Without it the result is at full size, and the calls in TestRecordPair then pass y's scale
  // separately.
  if (unscale) {
    MakeCollisionScale(step, 1.0f / y.ratios.x, 1.0f / y.ratios.y, 1.0f / y.ratios.z);
    MultiplyCollisionMatrix(step, result, result);
  }
  return result;
}

// Tests two records for overlap. After a cheap check of the bounding spheres in world space, the
// pair is swapped until it matches one of the handled orders, so each mix of shapes needs one
// branch only. a is the shape that does the testing, and b is brought into its space.
uint8_t TestRecordPair(const CollisionRecord& first, const CollisionRecord& second) {
  if (!first.enabled || !second.enabled) return 0;
  if (!first.shape || !second.shape) return 0;
  const CollisionRecord* a = &first;
  const CollisionRecord* b = &second;
  Vector3 between = a->position - b->position;
  float reach = a->shape->originRadius * a->uniformScale + b->shape->originRadius * b->uniformScale;
  if (Dot(between, between) > reach * reach) return 0;
  auto type = [](const CollisionRecord* r) { return r->shape->Type(); };
  auto faces = [](const CollisionRecord* r) -> const Face* {
    // The cast is right only for a polygon shape; each call below passes b after its type has been
    // checked.
    return static_cast<const CollisionPolygon*>(r->shape.get())->Faces();
  };
  if (type(a) == ShapeType::kSphere && type(b) == ShapeType::kSphere) {
    auto* sa = static_cast<const CollisionSphere*>(a->shape.get());
    auto* sb = static_cast<const CollisionSphere*>(b->shape.get());
    return sa->CheckSphereSphere(*sb, b->uniformScale, a->uniformScale, RelativeTransform(*b, *a, true, true));
  }
  if (type(a) == ShapeType::kBox && type(b) == ShapeType::kBox) {
    auto* ba = static_cast<const CollisionBox*>(a->shape.get());
    auto* bb = static_cast<const CollisionBox*>(b->shape.get());
    return ba->CheckBoxBox(bb->bounds, a->ratios, b->ratios, RelativeTransform(*b, *a, true, false),
                           RelativeTransform(*a, *b, true, false));
  }
  // Two boxes were handled above, so at most one is left, and it is moved to a. The next swap
  // moves a polygon shape to b, which cannot disturb a box already standing in a.
  if (type(b) == ShapeType::kBox) std::swap(a, b);
  if (type(a) == ShapeType::kBox && type(b) == ShapeType::kSphere) {
    auto* ba = static_cast<const CollisionBox*>(a->shape.get());
    auto* sb = static_cast<const CollisionSphere*>(b->shape.get());
    return ba->CheckBoxSphere(*sb, a->ratios, b->uniformScale, RelativeTransform(*b, *a, true, false));
  }
  if (type(a) == ShapeType::kPolygons) std::swap(a, b);
  if (type(b) == ShapeType::kPolygons) {
    switch (type(a)) {
      case ShapeType::kPolygons: {
        // The shape with more faces does the testing and the shorter list is handed to it. Two
        // trees are ordered by face count in the same way below.
        if (b->faceCount > a->faceCount) std::swap(a, b);
        auto* pa = static_cast<const CollisionPolygon*>(a->shape.get());
        return pa->CheckPolygonFaces(faces(b), RelativeTransform(*b, *a, true, true));
      }
      case ShapeType::kSphere: {
        auto* sa = static_cast<const CollisionSphere*>(a->shape.get());
        return sa->CheckSphereFaces(faces(b), a->ratios, a->uniformScale, RelativeTransform(*b, *a, true, false));
      }
      case ShapeType::kBox: {
        auto* ba = static_cast<const CollisionBox*>(a->shape.get());
        return ba->CheckBoxFaces(faces(b), RelativeTransform(*b, *a, true, true));
      }
      case ShapeType::kTree: {
        auto* ta = static_cast<const CollisionTree*>(a->shape.get());
        return ta->CheckTreeFaces(faces(b), RelativeTransform(*b, *a, true, true));
      }
    }
  }
  // Only pairs with a tree remain useful here: box, sphere and polygon pairs without one have
  // returned already. The tree is moved to a.
  if (type(b) == ShapeType::kTree) std::swap(a, b);
  if (type(a) != ShapeType::kTree) return 0;
  if (type(b) == ShapeType::kTree) {
    if (b->faceCount > a->faceCount) std::swap(a, b);
    auto* ta = static_cast<const CollisionTree*>(a->shape.get());
    auto* tb = static_cast<const CollisionTree*>(b->shape.get());
    return ta->CheckTreeTree(*tb, a->ratios, b->ratios, RelativeTransform(*b, *a, true, false),
                             RelativeTransform(*a, *b, true, false));
  }
  auto* ta = static_cast<const CollisionTree*>(a->shape.get());
  if (type(b) == ShapeType::kSphere) {
    auto* sb = static_cast<const CollisionSphere*>(b->shape.get());
    return ta->CheckTreeSphere(*sb, a->ratios, b->uniformScale, RelativeTransform(*b, *a, true, false));
  }
  if (type(b) == ShapeType::kBox) {
    auto* bb = static_cast<const CollisionBox*>(b->shape.get());
    return ta->CheckTreeBox(bb->bounds, a->ratios, b->ratios, RelativeTransform(*b, *a, true, false),
                            RelativeTransform(*a, *b, true, false));
  }
  return 0;
}

int32_t ObjectCollision(int32_t object, int32_t other) {
  if (!CheckStarted()) return 0;
  if (object <= 0) {
    ReportCollisionError("Error During Collision Check: First Object Number Cannot Be Zero");
    return 0;
  }
  if (object == other) {
    ReportCollisionErrorFormat("Error During Collision Check: Cannot Check An Object (%d) Against Itself", object);
    return 0;
  }
  CollisionRecord* a = FindCollisionRecord(object);
  if (!a) {
    ReportNotSetup("Error During Collision Check: Object (%d) Not Setup", object);
    return 0;
  }
  // With a second object the answer is 1 or 0. With 0 or less it is the number of the first
  // overlapping record in the full list, which is the one made last.
  if (other > 0) {
    CollisionRecord* b = FindCollisionRecord(other);
    if (!b) {
      ReportNotSetup("Error During Collision Check: Object (%d) Not Setup", other);
      return 0;
    }
    return TestRecordPair(*a, *b);
  }
  int32_t found = 0;
  WalkRecords(false, 0, [&](CollisionRecord& r) {
    // The object is in the walked list itself and would overlap itself, so it is left out. It may
    // be a member of the group in GroupCollision too.
    if (&r == a || !TestRecordPair(*a, r)) return false;
    found = r.objectNumber;
    return true;
  });
  return found;
}

int32_t GroupCollision(int32_t object, int32_t group) {
  if (!CheckStarted()) return 0;
  if (object <= 0) {
    ReportCollisionError("Error During Collision Check: First Object Number Cannot Be Zero");
    return 0;
  }
  if (!ValidGroup(group)) {
    ReportCollisionErrorFormat(
        "Error During Collision Check: Invalid Collision Group (%d) (Range 1-299 or 0 For All)", group);
    return 0;
  }
  CollisionRecord* a = FindCollisionRecord(object);
  if (!a) {
    ReportNotSetup("Error During Collision Check: Object (%d) Not Setup", object);
    return 0;
  }
  int32_t found = 0;
  // Group 0 means every record that belongs to some group; ungrouped records are found only
  // through ObjectCollision. The walk stops at the first overlap, so one number is returned
  // however many records touch.
  WalkRecords(true, group, [&](CollisionRecord& r) {
    if (&r == a || !TestRecordPair(*a, r)) return false;
    found = r.objectNumber;
    return true;
  });
  return found;
}

}  // namespace engine::collision
