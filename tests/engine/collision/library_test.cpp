/*
 * Exercises the collision library through its QC_ commands and, beneath them, through the records
 * it keeps, with a fake engine supplying objects, meshes and placements. A typical test puts an
 * object into the fake, sets up a record from it, runs a cast, slide or contact test and reads the
 * answer back from the shared result list. Records, result list, counters and start state belong
 * to the library and outlive a single test, so the fixture resets what it can before the body
 * runs. Many expectations rest on the newest record being visited first, and on object 0 standing
 * for all records in a cast.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "collision_test_support.h"
#include "engine/collision/collision.h"
#include "engine/collision/library.h"
#include "engine/commands/collision.h"
#include "fake_objects.h"
#include "platform/fs.h"
#include "tests/support/test_helpers.h"

namespace collision_test {
namespace {

namespace cl = engine::collision;

// Shared fixture. Its helpers first place an object in the fake engine and then run the set-up
// command, because set-up reads the mesh and placement from that object. Calling a helper again
// with the same number replaces the record.
class CollisionLibraryTest : public ::testing::Test {
 protected:
  // The library starts once per process, so QC_Start alone gives no fresh state to later tests.
  // Records are deleted by hand and the result list goes back to 50 entries, since one test lowers
  // it to 4. Reading the two counters sets them to zero, which is why their values are dropped
  // here.
  void SetUp() override {
    QC_Start();
    ClearRecords();
    fake.Install();
    QC_SetResultListSize(50);
    QC_GetRayCastCount();
    QC_GetObjectTestCount();
  }
  // Records point at objects of this test's fake engine by number, so they are removed before the
  // next test installs its own.
  void TearDown() override { ClearRecords(); }
  // Takes the head of the list until none is left. The loop ends only because deleting a listed
  // record succeeds and moves the head on; holding on to a record and following its next pointer
  // after the delete would read freed memory.
  static void ClearRecords() {
    while (cl::CollisionRecord* r = cl::FirstCollisionRecord()) cl::DeleteCollisionRecord(r->objectNumber);
  }

  // A floor of half size s at height y, set up as polygons.
  void Floor(int32_t object, float y, float s = 10.0f, int32_t group = 0, Vector3 angles = {}, float x = 0,
             float z = 0) {
    // The size handed over is the full extent, so a half size of 10 gives 20 by 0 by 20. The zero
    // height is intended: the floor is flat, and later scaling ratios are taken against this size.
    fake.objects[object] = ObjectAt({x, y, z}, {TriangleMesh(FloorTriangles(s))}, {2 * s, 0, 2 * s}, angles);
    QC_SetupObject(object, group, 0);
  }
  // A cube of half size h on one indexed limb.
  void Cube(int32_t object, Vector3 position, float h, int32_t group, int32_t type) {
    // One cube mesh serves for several record types; the type argument decides whether it becomes
    // polygons (0), a sphere (1) or a box (2).
    fake.objects[object] = ObjectAt(position, {IndexedCube({h, h, h})}, {2 * h, 2 * h, 2 * h});
    QC_SetupObject(object, group, type);
  }
  // An octahedron of radius r: as a sphere record its radius is exactly r.
  void Ball(int32_t object, Vector3 position, float r, int32_t group = 0) {
    std::vector<std::array<Vector3, 3>> triangles;
    // The three low bits of i choose the signs of the corners, giving one triangle per octant. For
    // i = 5 (binary 101) they are (r, 0, 0), (0, -r, 0) and (0, 0, r). Each corner lies exactly r
    // from the centre.
    for (int i = 0; i < 8; ++i) {
      Vector3 x{(i & 1) ? r : -r, 0, 0}, y{0, (i & 2) ? r : -r, 0}, z{0, 0, (i & 4) ? r : -r};
      triangles.push_back({x, y, z});
    }
    fake.objects[object] = ObjectAt(position, {TriangleMesh(triangles)}, {2 * r, 2 * r, 2 * r});
    QC_SetupObject(object, group, 1);
  }

  ErrorCapture errors{1};
  // Tests change placements in here after set-up; the record does not see such a change until
  // QC_UpdateObject copies it over.
  FakeEngine fake;
};

// ---- library state ------------------------------------------------------------

TEST_F(CollisionLibraryTest, ErrorModeIsClampedAndStartRunsOnce) {
  struct Case {
    int32_t given, stored;
  };
  // Values outside 0..2 are pulled to the nearer end: -5 becomes 0 and 7 becomes 2. The call
  // answers with the value it stored, not with the one given.
  for (Case c : {Case{-5, 0}, Case{0, 0}, Case{1, 1}, Case{2, 2}, Case{7, 2}}) {
    EXPECT_EQ(QC_SetErrorMode(c.given), c.stored) << c.given;
    EXPECT_EQ(cl::GetErrorMode(), c.stored);
  }
  // The loop leaves mode 2 behind, so the mode is put back to 1 before the rest of the test runs.
  QC_SetErrorMode(1);
  Cube(1, {0, 0, 0}, 1, 3, 2);
  fake.Install();  // a second start must not refill or clear anything
  QC_Start();
  ASSERT_NE(cl::FindCollisionRecord(1), nullptr);
  EXPECT_EQ(cl::FirstInGroup(3), cl::FindCollisionRecord(1));
  // A cast against one named object answers 1 for a hit. With object 0 the answer is the number of
  // the object that was hit, as with the 12 in the next test.
  EXPECT_EQ(QC_RayCast(1, 0, 5, 0, 0, -5, 0, 0), 1);
}

TEST_F(CollisionLibraryTest, EnableAndDisablePassOverNumbersWithoutRecords) {
  // Four of these numbers lie outside the usable range 1..65534, while 12 is usable but has no
  // record yet. Both kinds are passed over in silence, unlike an update or a removal, which report
  // a missing record.
  for (int32_t object : {0, -1, 70000, 65535, 12}) {
    QC_EnableObject(object);
    QC_DisableObject(object);
    EXPECT_EQ(QC_ObjectEnabled(object), 0);
  }
  EXPECT_EQ(errors.boxes.count, 0);
  Cube(12, {0, 0, 0}, 1, 0, 2);
  EXPECT_EQ(QC_ObjectEnabled(12), 1);
  QC_DisableObject(12);
  EXPECT_EQ(QC_ObjectEnabled(12), 0);
  // A disabled record keeps its shape and its place in the list but no longer answers casts;
  // enabling it below brings the hit back without a new set-up.
  EXPECT_EQ(QC_RayCast(0, 0, 5, 0, 0, -5, 0, 0), 0);
  QC_EnableObject(12);
  EXPECT_EQ(QC_RayCast(0, 0, 5, 0, 0, -5, 0, 0), 12);
}

TEST_F(CollisionLibraryTest, RecordsAreCreatedFoundAndDeleted) {
  // Statuses on an empty library, then with records.
  EXPECT_EQ(cl::DeleteCollisionRecord(5), 1);
  // On an empty library the status is 1 even for a number out of range, so emptiness is looked at
  // first. Once records exist the same 70000 gives 2, and a usable number without a record, such
  // as 9, gives 3.
  EXPECT_EQ(cl::DeleteCollisionRecord(70000), 1);
  // Creation answers 1 for a number outside 1..65534 and makes nothing; both ends are tried, 0 and
  // 65535.
  EXPECT_EQ(cl::CreateCollisionRecord(0, 1), 1);
  EXPECT_EQ(cl::CreateCollisionRecord(65535, 1), 1);
  EXPECT_EQ(cl::FirstCollisionRecord(), nullptr);
  EXPECT_EQ(cl::CreateCollisionRecord(5, 4), 0);
  EXPECT_EQ(cl::CreateCollisionRecord(6, 4), 0);
  // Status 2 is not a refusal: the record exists afterwards, but with group 0 in place of 300. A
  // caller that treats nonzero as failure would leave this record behind.
  EXPECT_EQ(cl::CreateCollisionRecord(7, 300), 2);
  EXPECT_EQ(cl::FindCollisionRecord(7)->group, 0);
  // New records go to the front of both lists. Of 5 and 6, made in that order in group 4, the
  // group list starts with 6, and the overall list starts with 7.
  EXPECT_EQ(cl::FirstInGroup(4)->objectNumber, 6);
  EXPECT_EQ(cl::FirstCollisionRecord()->objectNumber, 7);
  EXPECT_EQ(cl::DeleteCollisionRecord(70000), 2);
  EXPECT_EQ(cl::DeleteCollisionRecord(9), 3);
  // Out of the middle of both lists.
  EXPECT_EQ(cl::DeleteCollisionRecord(6), 0);
  EXPECT_EQ(cl::FindCollisionRecord(6), nullptr);
  EXPECT_EQ(cl::FirstInGroup(4)->objectNumber, 5);
  // With 6 gone, 5 is the one record left in group 4, and 7 links straight to 5 in the overall
  // list. A delete that mended one list and not the other would fail one of these two checks.
  EXPECT_EQ(cl::FirstInGroup(4)->nextInGroup, nullptr);
  EXPECT_EQ(cl::FirstCollisionRecord()->next->objectNumber, 5);
  // Records without a shape are passed over by every query and test.
  EXPECT_EQ(QC_RayCast(0, 0, 5, 0, 0, -5, 0, 0), 0);
  EXPECT_EQ(QC_SphereSlide(0, 0, 5, 0, 0, -5, 0, 1, 0), 0);
  EXPECT_EQ(QC_ObjectCollision(5, 0), 0);
  QC_DrawObjectBounds(5);
  QC_SaveObject(5, "shapeless.qcd");
  EXPECT_EQ(errors.boxes.count, 0);
  EXPECT_FALSE(platform::fs::Exists("shapeless.qcd"));
}

// ---- set-up ----------------------------------------------------------------------

TEST_F(CollisionLibraryTest, SetupNumbersTheAcceptedTrianglesOverAllLimbs) {
  // Each case lists the faces that should survive, the number of the last one and the face a
  // chosen ray should meet. Numbers go to accepted triangles in sequence, so a dropped triangle
  // shifts the later ones down by one.
  struct Case {
    const char* name;
    std::function<std::vector<FakeMesh>()> limbs;
    int32_t faces;
    int32_t lastFace;
    float rayX, rayZ;  // a ray straight down here
    int32_t hitFace;
    float hitY;
  };
  const std::vector<Case> cases = {
      {"36 indices", [] { return std::vector<FakeMesh>{IndexedCube({1, 1, 1})}; }, 12, 11, 0.5f, -0.5f, 5, 1.0f},
      {"triangle 4 degenerate",
       [] {
         FakeMesh cube = IndexedCube({1, 1, 1});
         // Indices 12 to 14 form triangle 4. Making two of them equal leaves a triangle without
         // area, which gets no number, so the face the ray hits becomes 4 where the intact cube
         // has 5.
         cube.indices[12] = cube.indices[13];
         return std::vector<FakeMesh>{cube};
       },
       11, 10, 0.5f, -0.5f, 4, 1.0f},
      {"an index past the vertices",
       [] {
         FakeMesh cube = IndexedCube({1, 1, 1});
         // The cube's corners are numbered 0 to 7, so 8 names none. Triangle 0 goes, and the face
         // under the ray moves from 5 to 4 here as well.
         cube.indices[0] = 8;
         return std::vector<FakeMesh>{cube};
       },
       11, 10, 0.5f, -0.5f, 4, 1.0f},
      {"a limb without a mesh between two",
       [] {
         FakeMesh floor = TriangleMesh(FloorTriangles(10));
         floor.transform[13] = -5.0f;  // the limb's own offset
         FakeMesh none;
         none.present = false;
         // The cube takes faces 0 to 11, the absent mesh takes none and the floor takes 12 and 13.
         // The ray at (5, -5) runs beside the cube and meets the floor at its offset of -5, which
         // shows that limb transforms are applied.
         return std::vector<FakeMesh>{IndexedCube({1, 1, 1}), none, floor};
       },
       14, 13, 5.0f, -5.0f, 13, -5.0f},
      {"a limb transform with w = 2",
       [] {
         FakeMesh cube = IndexedCube({1, 1, 1});
         // Positions are divided by w, so the cube shrinks to half size 0.5 and its top lies at y
         // 0.5. The ray moves to (0.25, -0.25) to meet the same face 5.
         cube.transform[15] = 2.0f;
         return std::vector<FakeMesh>{cube};
       },
       12, 11, 0.25f, -0.25f, 5, 0.5f},
  };
  int32_t object = 1;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fake.objects[object] = ObjectAt({0, 0, 0}, c.limbs(), {2, 2, 2});
    QC_SetupObject(object, 0, 0);
    cl::CollisionRecord* record = cl::FindCollisionRecord(object);
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(record->faceCount, c.faces);
    // Set-up type 0 has to give the polygon shape; the cast yields null for another kind, and the
    // assert stops before the pointer is used.
    auto* polygon = dynamic_cast<cl::CollisionPolygon*>(record->shape.get());
    ASSERT_NE(polygon, nullptr);
    // The face list is built from the front, so its head carries the highest number: 11 for the 12
    // faces of the intact cube.
    EXPECT_EQ(polygon->Faces()->faceNumber, c.lastFace);
    ASSERT_EQ(QC_RayCast(object, c.rayX, 20, c.rayZ, c.rayX, -20, c.rayZ, 0), 1);
    EXPECT_EQ(QC_GetCollisionFace(0), c.hitFace);
    EXPECT_NEAR(QC_GetCollisionY(0), c.hitY, 0.001f);
    ++object;
  }
  EXPECT_EQ(errors.boxes.count, 0);
}

TEST_F(CollisionLibraryTest, SetupDropsCornersItCannotUse) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float inf = std::numeric_limits<float>::infinity();
  // Bad input costs the triangles it touches and not the record. Even with 0 faces left a record
  // is made, and a cast against it simply finds nothing.
  struct Case {
    const char* name;
    std::function<FakeMesh()> mesh;
    int32_t faces;
  };
  const std::vector<Case> cases = {
      {"vertex size below 12", [] { FakeMesh m = TriangleMesh(FloorTriangles(1), 8); return m; }, 0},
      {"w = 0 everywhere",
       [] {
         FakeMesh m = TriangleMesh(FloorTriangles(1));
         m.transform[15] = 0.0f;
         return m;
       },
       0},
      {"a NaN corner",
       [nan] {
         return TriangleMesh({FloorTriangles(1)[0], {Vector3{nan, 0, 0}, Vector3{0, 0, 1}, Vector3{1, 0, 0}}});
       },
       1},
      {"an infinite corner",
       [inf] {
         return TriangleMesh({FloorTriangles(1)[0], {Vector3{inf, 0, 0}, Vector3{0, 0, 1}, Vector3{1, 0, 0}}});
       },
       1},
      {"two corners left over", [] {
         FakeMesh m = TriangleMesh(FloorTriangles(1));
         // Five indices make one whole triangle and leave two corners over, which are dropped
         // without reading past the end of the index list.
         m.indices = {0, 1, 2, 3, 4};
         return m;
       },
       1},
  };
  for (int32_t type : {0, 4}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.name) + " type " + std::to_string(type));
      fake.objects[3] = ObjectAt({0, 0, 0}, {c.mesh()}, {2, 0, 2});
      // Type 4 has a set-up command of its own; QC_SetupObject does not serve for it here. Both
      // paths must drop the same corners, hence the same expected counts for the two types.
      if (type == 4) QC_SetupComplexObject(3, 0, 2);
      else QC_SetupObject(3, 0, type);
      ASSERT_NE(cl::FindCollisionRecord(3), nullptr);
      EXPECT_EQ(cl::FindCollisionRecord(3)->faceCount, c.faces);
      EXPECT_EQ(QC_RayCast(3, 0.5f, 5, 0.5f, 0.5f, -5, 0.5f, 0), c.faces > 0 ? 1 : 0);
    }
  }
}

TEST_F(CollisionLibraryTest, SetupReplacesTheRecordAndKeepsNumbersAndGroupsInRange) {
  Cube(4, {0, 0, 0}, 1, 3, 2);
  // The second set-up changes the group from 3 to 7. The old record must leave the list of group 3
  // and the overall list, or either would still reach a record that has been replaced.
  Cube(4, {0, 0, 0}, 1, 7, 2);
  EXPECT_EQ(cl::FirstInGroup(3), nullptr);
  ASSERT_NE(cl::FirstInGroup(7), nullptr);
  EXPECT_EQ(cl::FirstInGroup(7)->objectNumber, 4);
  EXPECT_EQ(cl::FirstCollisionRecord(), cl::FindCollisionRecord(4));
  EXPECT_EQ(cl::FirstCollisionRecord()->next, nullptr);

  // A number outside 1..65534 makes nothing and shows nothing.
  fake.objects[70000] = ObjectAt({0, 0, 0}, {IndexedCube({1, 1, 1})}, {2, 2, 2});
  QC_SetupObject(70000, 0, 2);
  QC_SetupComplexObject(70000, 0, 2);
  EXPECT_EQ(errors.boxes.count, 0);
  EXPECT_EQ(cl::FirstCollisionRecord()->objectNumber, 4);

  // A group outside 0..299 gives a record in no group.
  Cube(5, {0, 0, 0}, 1, 300, 2);
  ASSERT_NE(cl::FindCollisionRecord(5), nullptr);
  EXPECT_EQ(cl::FindCollisionRecord(5)->group, 0);
  EXPECT_EQ(QC_RayCastGroup(0, 0, 5, 0, 0, -5, 0, 0), 4);  // group 0 passes over record 5
  EXPECT_EQ(cl::DeleteCollisionRecord(5), 0);
}

TEST_F(CollisionLibraryTest, ScalingChangesTheRatiosOnlyWhenTurnedOn) {
  struct Case {
    bool scaling;
    Vector3 ratios;
    float uniform;
  };
  // The order of the cases matters: the rays after the loop use the record left by the second one,
  // where scaling is on.
  for (Case c : {Case{false, {1, 1, 1}, 1}, Case{true, {2, 1, 1}, 2}}) {
    SCOPED_TRACE(c.scaling);
    Cube(8, {0, 0, 0}, 1, 0, 2);
    if (c.scaling) QC_SetObjectScaling(8);
    fake.objects[8].placement.scaledSize = {4, 2, 2};
    fake.objects[8].placement.position = {1, 2, 3};
    fake.objects[8].placement.angles = {0, 90, 0};
    QC_UpdateObject(8);
    cl::CollisionRecord* record = cl::FindCollisionRecord(8);
    // The ratio is current size over set-up size, taken per axis: 4 / 2 = 2 along x and 1 along
    // the others. The position and angles follow the update in both cases, scaling or not.
    ExpectVector(record->ratios, c.ratios, 0.0001f);
    EXPECT_NEAR(record->uniformScale, c.uniform, 0.0001f);
    ExpectVector(record->position, {1, 2, 3});
    // The half extents keep their set-up value with its margin of 0.00001, even when the object is
    // stretched. Scaling lives in the ratios alone; multiplying it into the extents too would
    // count it twice.
    ExpectVector(record->halfExtents, {1.00001f, 1.00001f, 1.00001f}, 1e-6f);
    // The rotation follows the angles: local +x now points along world -z.
    ExpectVector(cl::RotateCollisionVector(record->localToWorld, {1, 0, 0}), {0, 0, -1});
    ExpectVector(cl::RotateCollisionVector(record->worldToLocal, {0, 0, -1}), {1, 0, 0});
  }
  // The stretched local x lies along world z: a ray along z meets the box two
  // units before its centre, one along x one unit before it.
  ASSERT_EQ(QC_RayCast(8, 1, 2, -10, 1, 2, 10, 0), 1);
  // The centre has z = 3 and the stretched half length is 2, so the near side lies at 1. Along x
  // the centre is at 1 with half length 1, which puts the next hit at 0.
  EXPECT_NEAR(QC_GetCollisionZ(0), 1.0f, 0.001f);
  ASSERT_EQ(QC_RayCast(8, -10, 2, 3, 10, 2, 3, 0), 1);
  EXPECT_NEAR(QC_GetCollisionX(0), 0.0f, 0.001f);
}

// ---- watched records -------------------------------------------------------------

TEST_F(CollisionLibraryTest, EveryChangeToAWatchedRecordAdvancesTheWatchCount) {
  // Pairs a change with whether it should move the count. Only record 1 is watched, yet making a
  // new record 3 counts as a change too, since it may matter to whoever watches. Queries leave the
  // count alone.
  struct Case {
    const char* what;
    std::function<void()> change;
    bool advances;
  };
  const Case cases[] = {
      {"its update", [] { QC_UpdateObject(1); }, true},
      {"disabling it", [] { QC_DisableObject(1); }, true},
      {"enabling it", [] { QC_EnableObject(1); }, true},
      {"turning its scaling on", [] { QC_SetObjectScaling(1); }, true},
      {"setting it up anew", [this] { Ball(1, {0, 0, 0}, 2); }, true},
      {"removing it", [] { QC_RemoveObject(1); }, true},
      {"making another record", [this] { Ball(3, {9, 0, 0}, 1); }, true},
      {"an unwatched record's update", [] { QC_UpdateObject(2); }, false},
      {"disabling an unwatched record", [] { QC_DisableObject(2); }, false},
      {"removing an unwatched record", [] { QC_RemoveObject(2); }, false},
      {"a contact test and a ray", [] {
         QC_ObjectCollision(1, 2);
         QC_RayCast(0, -5, 0, 0, 5, 0, 0, 0);
       }, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Starting afresh for each case keeps one change, such as a removal, from spoiling the next.
    // Because this clearing can itself move the count, the value to compare with is read after the
    // new watch is set.
    ClearRecords();
    Ball(1, {0, 0, 0}, 1);
    Ball(2, {5, 0, 0}, 1);
    ASSERT_EQ(QC_WatchObject(1), 1);
    const uint64_t before = QC_WatchCount();
    c.change();
    EXPECT_EQ(QC_WatchCount() != before, c.advances);
  }
  // Nothing to watch without a record; a record made anew is not watched
  // until asked again.
  ClearRecords();
  EXPECT_EQ(QC_WatchObject(1), 0);
  Ball(1, {0, 0, 0}, 1);
  ASSERT_EQ(QC_WatchObject(1), 1);
  Ball(1, {0, 0, 0}, 1);
  // Read after the record was made anew, so the step caused by replacing the watched record is not
  // mixed up with the update below, which must add nothing.
  const uint64_t before = QC_WatchCount();
  QC_UpdateObject(1);
  EXPECT_EQ(QC_WatchCount(), before);
  EXPECT_EQ(errors.boxes.count, 0);
}

TEST_F(CollisionLibraryTest, TheBoundingSphereIsTheContactTestsFirstCheck) {
  Ball(1, {1, 2, 3}, 1.5f);
  float x = 0, y = 0, z = 0, r = 0;
  ASSERT_EQ(QC_ObjectBoundingSphere(1, &x, &y, &z, &r), 1);
  ExpectVector({x, y, z}, {1, 2, 3});
  EXPECT_NEAR(r, 1.5f, 1e-5f);
  // Scaled and moved: the sphere follows the record, not the object, until its update.
  QC_SetObjectScaling(1);
  // The size doubles from 3 to 6, so the radius should go from 1.5 to 3.0, but not before the
  // update. The call in between must still give the old centre.
  fake.objects[1].placement.scaledSize = {6, 3, 3};
  fake.objects[1].placement.position = {4, 0, 0};
  ASSERT_EQ(QC_ObjectBoundingSphere(1, &x, &y, &z, &r), 1);
  ExpectVector({x, y, z}, {1, 2, 3});
  QC_UpdateObject(1);
  ASSERT_EQ(QC_ObjectBoundingSphere(1, &x, &y, &z, &r), 1);
  ExpectVector({x, y, z}, {4, 0, 0});
  EXPECT_NEAR(r, 3.0f, 1e-3f);
  // No record: nothing, and the out values stay.
  x = -1;
  EXPECT_EQ(QC_ObjectBoundingSphere(9, &x, &y, &z, &r), 0);
  EXPECT_EQ(x, -1);
}

TEST_F(CollisionLibraryTest, AnUpdateAtTheSameAnglesKeepsTheMatricesAndATurnRemakesThem) {
  Cube(1, {0, 0, 0}, 1, 0, 2);
  cl::CollisionRecord* record = cl::FindCollisionRecord(1);
  struct Step {
    Vector3 position, angles;
  };
  // The steps mix moves at unchanged angles with turns, so kept matrices and remade ones are both
  // compared with freshly made ones. Since -0.0f equals 0.0f in a comparison, the last step can
  // pass for unchanged angles although the sign bit differs.
  const Step steps[] = {
      {{1, 0, 0}, {0, 0, 0}},   {{2, 0, 0}, {0, 0, 0}},  {{2, 0, 0}, {0, 90, 0}}, {{3, 1, 0}, {0, 90, 0}},
      {{3, 1, 0}, {30, 90, 10}}, {{3, 1, 0}, {-0.0f, 0, 0}}, {{0, 0, 0}, {0, 0, 0}},
  };
  for (const Step& s : steps) {
    SCOPED_TRACE(std::to_string(s.angles.x) + " " + std::to_string(s.angles.y) + " " + std::to_string(s.angles.z));
    fake.objects[1].placement.position = s.position;
    fake.objects[1].placement.angles = s.angles;
    QC_UpdateObject(1);
    cl::CollisionMatrix rotation, inverse;
    cl::MakeCollisionRotation(rotation, s.angles.x, s.angles.y, s.angles.z);
    cl::MakeCollisionInverseRotation(inverse, s.angles.x, s.angles.y, s.angles.z);
    for (Vector3 v : {Vector3{1, 0, 0}, Vector3{0, 1, 0}, Vector3{0, 0, 1}}) {
      // The tolerance is zero: a matrix that was kept must give the same values as one made from
      // the current angles, without drift from earlier turns.
      ExpectVector(cl::RotateCollisionVector(record->localToWorld, v), cl::RotateCollisionVector(rotation, v), 0);
      ExpectVector(cl::RotateCollisionVector(record->worldToLocal, v), cl::RotateCollisionVector(inverse, v), 0);
    }
    ExpectVector(record->position, s.position);
    // The contact test sees the box where the object stands.
    Cube(2, {s.position.x + 1.3f, s.position.y, s.position.z}, 0.4f, 0, 2);
    EXPECT_EQ(QC_ObjectCollision(1, 2), 1);
    QC_RemoveObject(2);
  }
}

// ---- casts ------------------------------------------------------------------------

TEST_F(CollisionLibraryTest, RayPicksTheNearestHitAndCountsItsWork) {
  Floor(1, 0);
  Floor(2, 4);
  Floor(3, 8, 10, 0, {}, 100, 0);  // far to the side: rejected by its bounding sphere
  // The ray goes from y 10 down to -10 and crosses the planes at 4 and 0. The nearer one is 10 - 4
  // = 6 away, so object 2 is the answer.
  EXPECT_EQ(QC_RayCast(0, 1, 10, 1, 1, -10, 1, 0), 2);
  EXPECT_NEAR(QC_GetCollisionY(0), 4.0f, 0.001f);
  EXPECT_NEAR(QC_GetCollisionDistance(0), 6.0f, 0.001f);
  EXPECT_NEAR(QC_GetCollisionNormalY(0), 1.0f, 1e-5f);
  // The bounce is a direction and not a point: the ray vector (0, -20, 0) mirrored at the floor
  // gives (0, 20, 0), with its full length kept.
  EXPECT_NEAR(QC_GetCollisionBounceY(0), 20.0f, 0.001f);
  EXPECT_EQ(QC_GetCollisionObject(0), 2);
  EXPECT_EQ(QC_RayCast(0, 1, 10, 1, 1, -10, 1, 2), 1);  // the nearer one ignored
  EXPECT_NEAR(QC_RayCastDistance(0, 1, 10, 1, 1, -10, 1), 6.0f, 0.001f);
  EXPECT_EQ(QC_RayCast(2, 1, 10, 1, 1, -10, 1, 2), 0);  // one object equal to ignore
  EXPECT_EQ(QC_RayCast(1, 1, 10, 1, 1, -10, 1, 0), 1);
  EXPECT_NEAR(QC_GetCollisionY(0), 0.0f, 0.001f);
  // The five casts include the one whose object equals the ignored number, although it tested no
  // record. The first read clears the counter, so the second gives 0.
  EXPECT_EQ(QC_GetRayCastCount(), 5);
  EXPECT_EQ(QC_GetRayCastCount(), 0);
  // Per-record tests: three records in each of the three all-object casts, one
  // in each one-object cast; the ignored and the one equal to ignore are not tested.
  EXPECT_EQ(QC_GetObjectTestCount(), 3 + 2 + 3 + 1);

  // A zero-length ray leaves the results and the counter alone.
  EXPECT_EQ(QC_RayCast(0, 3, 3, 3, 3, 3, 3, 0), 0);
  EXPECT_EQ(QC_GetRayCastCount(), 0);
  EXPECT_NEAR(QC_GetCollisionY(0), 0.0f, 0.001f);
  EXPECT_EQ(QC_GetCollisionObject(0), 1);
  // A missing record is reported by a one-object cast.
  EXPECT_EQ(QC_RayCast(9, 0, 5, 0, 0, -5, 0, 0), 0);
  EXPECT_EQ(errors.boxes.last_text, "Error During Intersect Check: Object (9) Not Setup");
}

TEST_F(CollisionLibraryTest, RayCastAllSortsEveryHitAndKeepsTheFirstFound) {
  // The rays run off the diagonal the two triangles of each plane share.
  for (int32_t i = 0; i < 3; ++i) Floor(10 + i, 2.0f * static_cast<float>(i));
  EXPECT_EQ(QC_RayCastAll(0, 0.5f, 10, -0.3f, 0.5f, -10, -0.3f, 0), 3);
  for (int32_t i = 0; i < 3; ++i) {
    EXPECT_NEAR(QC_GetCollisionDistance(i), 6.0f + 2.0f * static_cast<float>(i), 0.001f);
    // Floors 10, 11 and 12 lie at y 0, 2 and 4. Seen from y 10 the highest is nearest, so the
    // distances run 6, 8, 10 and the objects 12, 11, 10.
    EXPECT_EQ(QC_GetCollisionObject(i), 12 - i);
  }
  EXPECT_EQ(QC_RayCastGroupAll(0, 0.5f, 10, -0.3f, 0.5f, -10, -0.3f, 0), 0);  // none is grouped
  ClearRecords();

  // Six planes made from the top down are visited from the bottom up; with
  // room for four the bottom four are kept.
  QC_SetResultListSize(4);
  for (int32_t i = 0; i < 6; ++i) Floor(20 + i, 10.0f - 2.0f * static_cast<float>(i), 10, 6);
  EXPECT_EQ(QC_RayCastAll(0, 0.5f, 20, -0.3f, 0.5f, -20, -0.3f, 0), 4);
  // The planes kept lie at y 6, 4, 2 and 0, which from a start at 20 gives 14, 16, 18 and 20. The
  // two nearest, at 10 and 8, came after the list was full and did not push out farther hits.
  for (int32_t i = 0; i < 4; ++i) EXPECT_NEAR(QC_GetCollisionDistance(i), 14.0f + 2.0f * i, 0.001f) << i;
  EXPECT_EQ(QC_RayCastGroupAll(6, 0.5f, 20, -0.3f, 0.5f, -20, -0.3f, 25), 4);
  EXPECT_NEAR(QC_GetCollisionDistance(0), 12.0f, 0.001f);  // 25 (at y 0) ignored
  // A cast for the nearest hit is not bound by the list's room for four: it finds plane 20 at y
  // 10, which the cast for all hits left out.
  EXPECT_EQ(QC_RayCastGroup(6, 0.5f, 20, -0.3f, 0.5f, -20, -0.3f, 0), 20);
  EXPECT_EQ(QC_RayCastGroup(300, 0.5f, 20, -0.3f, 0.5f, -20, -0.3f, 0), 0);
  EXPECT_EQ(errors.boxes.count, 0);
}

// A crowd of records, enough that a walk goes through its tree of bounding
// spheres: an all-object or group cast answers with the record that each
// record's own cast finds nearest (the first in the walk's order on a tie)
// and counts every enabled record but the ignored one as tested.
class CollisionCrowdTest : public CollisionLibraryTest {
 protected:
  // Object 0 means that nothing was hit, and the distance has no meaning then.
  struct Nearest {
    int32_t object = 0;
    float distance = 0;
  };
  // Boxes of half size 1 on a 3-unit grid, groups 1 .. 3, every seventh disabled,
  // two more boxes at one place (the newer is met first), and a floor under them.
  void MakeCrowd() {
    for (int32_t i = 0; i < 60; ++i) {
      // For i = 12 this makes box 13 at x 6, z 3 in group 1, covering 5 to 7 and 2 to 4. Rows hold
      // ten boxes and gaps of one unit separate neighbours.
      Cube(1 + i, {static_cast<float>(i % 10) * 3.0f, 1.0f, static_cast<float>(i / 10) * 3.0f}, 1, 1 + i % 3, 2);
      // Switches off i = 3, 10, 17 and so on, which are objects 4, 11, 18 and onward. The rays
      // below count on these numbers.
      if (i % 7 == 3) QC_DisableObject(1 + i);
    }
    Cube(70, {31.5f, 1.0f, 4.5f}, 1, 2, 2);
    Cube(71, {31.5f, 1.0f, 4.5f}, 1, 2, 2);
    // The floor reaches from -25 to 55 on both axes and so lies below the whole crowd. Its group 0
    // keeps it out of the group casts.
    Floor(80, 0, 40, 0, {}, 15, 15);
  }
  // What the records' own casts give, in the walk's order (group 0: every record).
  Nearest Expected(int32_t group, Vector3 a, Vector3 b, int32_t ignore) {
    // Works out the answer without the shared walk, by one cast per record. The strict comparison
    // keeps the first record met on a tie, as the walk does. A disabled record yields no hit in
    // its own cast and drops out that way. The casts overwrite the result list and raise the
    // counters.
    Nearest best;
    for (cl::CollisionRecord* r = cl::FirstCollisionRecord(); r; r = r->next) {
      if (r->objectNumber == ignore || (group != 0 && r->group != group)) continue;
      if (!QC_RayCast(r->objectNumber, a.x, a.y, a.z, b.x, b.y, b.z, 0)) continue;
      const float d = QC_GetCollisionDistance(0);
      if (best.object == 0 || d < best.distance) best = {r->objectNumber, d};
    }
    return best;
  }
  int32_t Enabled() {
    int32_t n = 0;
    for (cl::CollisionRecord* r = cl::FirstCollisionRecord(); r; r = r->next) n += r->enabled ? 1 : 0;
    return n;
  }
  void ExpectAsAlone(Vector3 a, Vector3 b, int32_t ignore) {
    // This must come before the counter is emptied, because the single casts count as tests
    // themselves. The distance is checked before the group loop for a like reason: the casts there
    // replace the results.
    const Nearest all = Expected(0, a, b, ignore);
    QC_GetObjectTestCount();
    ASSERT_EQ(QC_RayCast(0, a.x, a.y, a.z, b.x, b.y, b.z, ignore), all.object);
    const cl::CollisionRecord* ignored = cl::FindCollisionRecord(ignore);
    // An ignored record lowers the count only if it was enabled, as a disabled one was not counted
    // to begin with. With ignore 0 no record is found and nothing is taken off.
    EXPECT_EQ(QC_GetObjectTestCount(), Enabled() - (ignored && ignored->enabled ? 1 : 0));
    if (all.object) { EXPECT_FLOAT_EQ(QC_GetCollisionDistance(0), all.distance); }
    for (int32_t group = 1; group <= 3; ++group) {
      EXPECT_EQ(QC_RayCastGroup(group, a.x, a.y, a.z, b.x, b.y, b.z, ignore), Expected(group, a, b, ignore).object)
          << "group " << group;
    }
  }
};

TEST_F(CollisionCrowdTest, CastsAnswerAsEachRecordAlone) {
  MakeCrowd();
  struct Ray {
    const char* name;
    Vector3 a, b;
    int32_t ignore;
  };
  // Each ray aims at one situation: a plain hit, an ignored record, a disabled one, a tie, long
  // rows from either end, and misses. The coordinates sit slightly off centre so that rays avoid
  // edges shared by two triangles.
  const Ray rays[] = {
      {"down onto a box", {6.2f, 10, 3.4f}, {6.2f, -10, 3.4f}, 0},
      {"down onto a box, the box ignored", {6.2f, 10, 3.4f}, {6.2f, -10, 3.4f}, 13},
      {"down onto a disabled box: the floor", {9.1f, 10, 0.2f}, {9.1f, -10, 0.2f}, 0},
      {"down between boxes: the floor", {4.5f, 10, 4.5f}, {4.5f, -10, 4.5f}, 0},
      {"down onto two boxes at one place", {31.6f, 10, 4.4f}, {31.6f, -10, 4.4f}, 0},
      {"the newer of the two ignored", {31.6f, 10, 4.4f}, {31.6f, -10, 4.4f}, 71},
      {"along a row of boxes", {-5, 1.2f, 3.1f}, {40, 1.2f, 3.1f}, 0},
      {"along a row from the far end", {40, 1.5f, 6.3f}, {-5, 1.5f, 6.3f}, 0},
      {"slanted through the crowd", {-4, 6, -4}, {35, -2, 20}, 0},
      {"slanted, ending short of everything", {-4, 30, -4}, {-3, 29, -3}, 0},
      {"level, above everything", {-5, 5, -5}, {40, 5, 40}, 0},
      {"far from the crowd", {500, 5, 500}, {500, -5, 500}, 0},
  };
  for (const Ray& r : rays) {
    SCOPED_TRACE(r.name);
    ExpectAsAlone(r.a, r.b, r.ignore);
  }
  // The two boxes at one place: the walk meets the newer first and keeps it.
  EXPECT_EQ(QC_RayCast(0, 31.6f, 10, 4.4f, 31.6f, -10, 4.4f, 0), 71);
  EXPECT_EQ(QC_RayCastGroup(0, 9.1f, 10, 0.2f, 9.1f, -10, 0.2f, 0), 0);  // the floor is in no group
  // Every hit of a cast that keeps them all, in order of distance.
  EXPECT_EQ(QC_RayCastAll(0, -5, 1.2f, 3.1f, 40, 1.2f, 3.1f, 0), 8);  // boxes 11 .. 20 but 11 and 18, disabled
  // Strictly rising distances also show that no box of the row was entered twice.
  for (int32_t i = 1; i < 8; ++i) EXPECT_LT(QC_GetCollisionDistance(i - 1), QC_GetCollisionDistance(i));
  EXPECT_EQ(errors.boxes.count, 0);
}

TEST_F(CollisionCrowdTest, CastsFollowEveryChangeToARecord) {
  MakeCrowd();
  const Vector3 a{6.2f, 10, 3.4f}, b{6.2f, -10, 3.4f};  // onto box 13
  // The first cast after a change walks the records one by one, the next
  // goes through the tree made again: both answer alike.
  auto cast = [&] {
    // The first answer and distance are kept, since the second cast writes to the same results.
    const int32_t first = QC_RayCast(0, a.x, a.y, a.z, b.x, b.y, b.z, 0);
    const float distance = QC_GetCollisionDistance(0);
    EXPECT_EQ(QC_RayCast(0, a.x, a.y, a.z, b.x, b.y, b.z, 0), first);
    EXPECT_EQ(QC_GetCollisionDistance(0), distance);
    return first;
  };
  ASSERT_EQ(cast(), 13);
  fake.objects[13].placement.position = {6.2f, 1, 20.4f};
  QC_UpdateObject(13);
  EXPECT_EQ(cast(), 80);  // moved away: the floor
  fake.objects[13].placement.position = {6.2f, 4, 3.4f};
  QC_UpdateObject(13);
  EXPECT_EQ(cast(), 13);  // back, higher
  // The box now has its centre at y 4 and half size 1, so its top is at 5.
  EXPECT_NEAR(QC_GetCollisionY(0), 5.0f, 0.001f);
  QC_DisableObject(13);
  EXPECT_EQ(cast(), 80);
  QC_EnableObject(13);
  EXPECT_EQ(cast(), 13);
  cl::DeleteCollisionRecord(13);
  EXPECT_EQ(cast(), 80);
  Cube(90, {6.2f, 7, 3.4f}, 1, 3, 2);  // a new record in the way
  EXPECT_EQ(cast(), 90);
  EXPECT_EQ(QC_RayCastGroup(3, a.x, a.y, a.z, b.x, b.y, b.z, 0), 90);
  // A box that grows with its object reaches a ray that passed it by.
  const Vector3 c{10.6f, 10, 2.8f}, d{10.6f, -10, 2.8f};  // between box 14 (x 8 .. 10) and box 15 (11 .. 13)
  // Two passes, so that the answer is checked both right after a change and again once the tree
  // stands.
  for (int pass = 0; pass < 2; ++pass) EXPECT_EQ(QC_RayCast(0, c.x, c.y, c.z, d.x, d.y, d.z, 0), 80);
  QC_SetObjectScaling(14);
  // The width grows from 2 to 8, a ratio of 4. Half size 1 becomes 4 and the box at x 9 now covers
  // 5 to 13, which takes in the ray at 10.6. A tree still holding the old bounding sphere would
  // miss it.
  fake.objects[14].placement.scaledSize = {8, 2, 2};
  QC_UpdateObject(14);
  for (int pass = 0; pass < 2; ++pass) EXPECT_EQ(QC_RayCast(0, c.x, c.y, c.z, d.x, d.y, d.z, 0), 14);
  // The slide and the sphere cast walk the same tree.
  EXPECT_EQ(QC_SphereCast(0, 21.0f, 10, 6.0f, 21.0f, -10, 6.0f, 0.5f, 0), 28);
  // Box 28 comes from i = 27 and so belongs to group 1 + 27 % 3 = 1. Group 2 has no box within
  // half a unit of this path, and the ungrouped floor does not count, so the last cast finds
  // nothing.
  EXPECT_EQ(QC_SphereCastGroup(1, 21.0f, 10, 6.0f, 21.0f, -10, 6.0f, 0.5f, 0), 28);
  EXPECT_EQ(QC_SphereCastGroup(2, 21.0f, 10, 6.0f, 21.0f, -10, 6.0f, 0.5f, 0), 0);
  EXPECT_EQ(errors.boxes.count, 0);
}

TEST_F(CollisionLibraryTest, RayGrazingTheBoundingSphereStillReachesTheShape) {
  Ball(1, {0, 0, 0}, 1);
  // The ray touches the bounding sphere in a single point, the octahedron's top corner at (0, 1,
  // 0). The early rejection must therefore let equality through; a thousandth higher is a true
  // miss.
  ASSERT_EQ(QC_RayCast(0, -5, 1, 0, 5, 1, 0, 0), 1);
  EXPECT_NEAR(QC_GetCollisionX(0), 0.0f, 0.001f);
  EXPECT_NEAR(QC_GetCollisionY(0), 1.0f, 0.001f);
  EXPECT_EQ(QC_RayCast(0, -5, 1.001f, 0, 5, 1.001f, 0, 0), 0);
}

TEST_F(CollisionLibraryTest, SphereCastsMeetTheSurfaceOneRadiusAway) {
  Floor(1, 0, 10, 2);
  Cube(2, {0, 0, 20}, 1, 0, 2);
  EXPECT_EQ(QC_SphereCast(0, 0, 5, 0, 0, -5, 0, 0.5f, 0), 1);
  // The reported point is the sphere's centre at contact: radius 0.5 above the floor at 0. Over
  // the cube, whose top is at 1, it becomes 1.5.
  EXPECT_NEAR(QC_GetCollisionY(0), 0.5f, 0.001f);
  EXPECT_EQ(QC_SphereCast(1, 0, 5, 0, 0, -5, 0, 0.5f, 0), 1);
  EXPECT_EQ(QC_SphereCastGroup(2, 0, 5, 0, 0, -5, 0, 0.5f, 0), 1);
  EXPECT_EQ(QC_SphereCastGroup(0, 0, 5, 20, 0, -5, 20, 0.5f, 0), 0);  // the cube is in no group
  EXPECT_EQ(QC_SphereCast(0, 0, 5, 20, 0, -5, 20, 0.5f, 0), 2);
  EXPECT_NEAR(QC_GetCollisionY(0), 1.5f, 0.001f);
  // Refused before the reset: the last results stay.
  struct Case {
    const char* name;
    std::function<int32_t()> call;
  };
  const std::vector<Case> refused = {
      {"radius 0", [] { return QC_SphereCast(0, 0, 5, 0, 0, -5, 0, 0, 0); }},
      {"object -1", [] { return QC_SphereCast(-1, 0, 5, 0, 0, -5, 0, 1, 0); }},
      {"group 300", [] { return QC_SphereCastGroup(300, 0, 5, 0, 0, -5, 0, 1, 0); }},
      {"slide radius -1", [] { return QC_SphereSlide(0, 0, 5, 0, 0, -5, 0, -1, 0); }},
      {"slide group -1", [] { return QC_SphereSlideGroup(-1, 0, 5, 0, 0, -5, 0, 1, 0); }},
  };
  // The last good cast hit object 2. Finding 2 again after each refusal proves that the arguments
  // are checked before the result list is cleared.
  for (const Case& c : refused) {
    EXPECT_EQ(c.call(), 0) << c.name;
    EXPECT_EQ(QC_GetCollisionObject(0), 2) << c.name;
  }
  EXPECT_EQ(errors.boxes.count, 0);
}

// ---- slide ------------------------------------------------------------------------

TEST_F(CollisionLibraryTest, SlideAlongAFloorEndsOneRadiusAboveIt) {
  Floor(7, 0);
  EXPECT_EQ(QC_SphereSlide(0, 0, 5, 0, 4, -1, 0, 1, 0), 7);
  EXPECT_EQ(cl::Results().count, 1);
  EXPECT_NEAR(QC_GetCollisionY(0), 1.0f, 0.001f);
  // The centre stops at y 1, after 4 of the 6 units it should descend. At that share of the way x
  // is 4 * 4 / 6, about 2.667.
  EXPECT_NEAR(QC_GetCollisionX(0), 4.0f * 4.0f / 6.0f, 0.001f);
  // The rest of the movement is laid along the floor: x still reaches 4 and the downward part is
  // lost. The end lies a hair above y 1, so that a following slide does not start in contact.
  EXPECT_NEAR(QC_GetSlideX(0), 4.0f, 0.001f);
  EXPECT_GT(QC_GetSlideY(0), 1.0f);
  EXPECT_LT(QC_GetSlideY(0), 1.001f);
  EXPECT_EQ(QC_SphereSlide(7, 0, 5, 0, 4, -1, 0, 1, 0), 1);

  // Nothing in the way.
  EXPECT_EQ(QC_SphereSlide(0, 0, 5, 0, 4, 3, 0, 1, 0), 0);
  // Unlike a refused call, a slide that runs and meets nothing does clear the earlier results.
  EXPECT_EQ(cl::Results().count, 0);
  EXPECT_EQ(QC_SphereSlide(9, 0, 5, 0, 4, -1, 0, 1, 0), 0);
  EXPECT_EQ(errors.boxes.last_text, "Error During Intersect Check: Object (9) Not Setup");
}

TEST_F(CollisionLibraryTest, SlideIntoAnInsideCornerFollowsTheCrease) {
  // Two walls meeting along the line x = 5, z = 5, facing the start.
  Floor(1, 0, 20, 3, {0, 0, 90}, 5, 0);   // faces -x
  Floor(2, 0, 20, 3, {-90, 0, 0}, 0, 5);  // faces -z
  Vector3 ends[2];
  for (int g = 0; g < 2; ++g) {
    int32_t answer = g == 0 ? QC_SphereSlide(0, 0, 0, 0, 8, 3, 8, 1, 0) : QC_SphereSlideGroup(3, 0, 0, 0, 8, 3, 8, 1, 0);
    EXPECT_NE(answer, 0);
    EXPECT_GE(cl::Results().count, 2);
    ends[g] = {QC_GetSlideX(0), QC_GetSlideY(0), QC_GetSlideZ(0)};
    // The second contact: pushed off its wall by the slide, left on it by the group slide.
    const float gap = std::min(5.0f - QC_GetCollisionX(2), 5.0f - QC_GetCollisionZ(2)) - 1.0f;
    if (g == 0) {
      EXPECT_GT(gap, 0.00005f);
      EXPECT_LT(gap, 0.0002f);
    } else {
      EXPECT_LT(std::fabs(gap), 0.00003f);
    }
    EXPECT_NEAR(ends[g].x, 4.0f, 0.01f);
    EXPECT_NEAR(ends[g].z, 4.0f, 0.01f);
    EXPECT_GT(ends[g].y, 1.0f);  // still moving up the crease
    EXPECT_LE(ends[g].y, 3.001f);
  }
  // The two slides nudge their second contact differently.
  EXPECT_FALSE(ends[0] == ends[1]);
  EXPECT_NEAR(ends[0].y, ends[1].y, 0.01f);
}

TEST_F(CollisionLibraryTest, SlideIntoACornerOfThreePlanesStops) {
  Floor(1, 0, 20, 0, {0, 0, 90}, 5, 0);   // wall facing -x at x = 5
  Floor(2, 0, 20, 0, {-90, 0, 0}, 0, 5);  // wall facing -z at z = 5
  Floor(3, 2, 20, 0, {180, 0, 0});        // ceiling facing -y at y = 2
  EXPECT_NE(QC_SphereSlide(0, 0, 0, 0, 8, 3, 8, 1, 0), 0);
  // One contact per plane. Two planes leave the crease to move along, and the third closes it. The
  // centre ends one radius from each: 5 - 1 = 4 on x and z, 2 - 1 = 1 on y.
  EXPECT_EQ(cl::Results().count, 3);
  ExpectVector({QC_GetSlideX(0), QC_GetSlideY(0), QC_GetSlideZ(0)}, {4, 1, 4}, 0.01f);
}

// ---- contact tests ----------------------------------------------------------------

TEST_F(CollisionLibraryTest, ObjectCollisionFindsTheNewestTouchingRecord) {
  Ball(1, {0, 0, 0}, 1);
  Ball(2, {1.5f, 0, 0}, 1);
  Ball(3, {-1.5f, 0, 0}, 1);
  Ball(4, {10, 0, 0}, 1);
  // Objects 2 and 3 both touch object 1, with centres 1.5 apart and radii adding up to 2. The
  // newer one is met first. Zero or a negative second number asks for all records, while a named
  // one gives plain 1 or 0.
  EXPECT_EQ(QC_ObjectCollision(1, 0), 3);
  EXPECT_EQ(QC_ObjectCollision(1, -4), 3);
  EXPECT_EQ(QC_ObjectCollision(1, 2), 1);
  EXPECT_EQ(QC_ObjectCollision(1, 4), 0);
  QC_DisableObject(3);
  EXPECT_EQ(QC_ObjectCollision(1, 0), 2);
  // A disabled record does not take part as the first object either, although it would touch
  // object 1, and no error is shown.
  EXPECT_EQ(QC_ObjectCollision(3, 1), 0);
  QC_DisableObject(2);
  EXPECT_EQ(QC_ObjectCollision(1, 0), 0);  // never itself
  EXPECT_EQ(errors.boxes.count, 0);
}

TEST_F(CollisionLibraryTest, SpheresWhoseBoundsTouchExactlyAreTested) {
  Ball(1, {0, 0, 0}, 1);
  Ball(2, {2, 0, 0}, 1);
  Ball(3, {0, 2.001f, 0}, 1);
  // The centres are exactly 1 + 1 = 2 apart, which counts as touching; 2.001 does not.
  EXPECT_EQ(QC_ObjectCollision(1, 2), 1);
  EXPECT_EQ(QC_ObjectCollision(1, 3), 0);
}

TEST_F(CollisionLibraryTest, ContactTestsCoverEveryPairOfShapes) {
  // Every kind against every kind, touching and apart.
  auto make = [&](int32_t object, int32_t type, Vector3 at) {
    fake.objects[object] = ObjectAt(at, {IndexedCube({1, 1, 1})}, {2, 2, 2});
    if (type == 4) QC_SetupComplexObject(object, 0, 2);
    else QC_SetupObject(object, 0, type);
  };
  for (int32_t a : {0, 1, 2, 4}) {
    for (int32_t b : {0, 1, 2, 4}) {
      SCOPED_TRACE(std::to_string(a) + " against " + std::to_string(b));
      make(1, a, {0, 0, 0});
      make(2, b, {1.5f, 0.5f, 0.5f});
      // Inside each other's bounding spheres, but only the two spheres reach.
      make(3, b, {2.4f, 2.4f, 0});
      EXPECT_EQ(QC_ObjectCollision(1, 2), 1);
      EXPECT_EQ(QC_ObjectCollision(2, 1), 1);
      EXPECT_EQ(QC_ObjectCollision(1, 3), a == 1 && b == 1 ? 1 : 0);
      EXPECT_EQ(QC_ObjectCollision(3, 1), a == 1 && b == 1 ? 1 : 0);
      ClearRecords();
    }
  }
}

TEST_F(CollisionLibraryTest, RelativeTransformMapsOneShapeSpaceIntoAnother) {
  Cube(1, {10, 0, 0}, 1, 0, 2);
  Cube(2, {0, 0, 0}, 1, 0, 2);
  cl::CollisionRecord* x = cl::FindCollisionRecord(1);
  cl::CollisionRecord* y = cl::FindCollisionRecord(2);
  x->angles = {0, 0, 90};
  x->ratios = {2, 1, 1};
  y->angles = {0, 90, 0};
  y->ratios = {1, 1, 4};
  // The angles and ratios were written straight into the records, so the matrices have to be
  // remade before the transform is taken.
  cl::UpdateRecordMatrices(*x);
  cl::UpdateRecordMatrices(*y);
  // x's local (1, 0, 0): scaled to (2, 0, 0), turned to (0, 2, 0), moved to
  // (10, 2, 0); y turns world (10, 2, 0) into its local (0, 2, 10), unscaled (0, 2, 2.5).
  ExpectVector(cl::TransformCollisionPoint(cl::RelativeTransform(*x, *y, true, true), {1, 0, 0}), {0, 2, 2.5f},
               1e-4f);
  // With both flags off neither ratio is used: (1, 0, 0) turns to (0, 1, 0), moves to (10, 1, 0)
  // and becomes (0, 1, 10) in y's space, without the division by 4.
  ExpectVector(cl::TransformCollisionPoint(cl::RelativeTransform(*x, *y, false, false), {1, 0, 0}), {0, 1, 10},
               1e-4f);
}

TEST_F(CollisionLibraryTest, GroupCollisionWalksTheGroupOrEveryGroupedRecord) {
  Ball(1, {0, 0, 0}, 1);
  Ball(2, {1, 0, 0}, 1, 0);
  Ball(3, {-1, 0, 0}, 1, 5);
  Ball(4, {0, 1, 0}, 1, 6);
  // Group 0 asks for records in some group: 4 is the newest of those, and ungrouped record 2 stays
  // out although it touches. Group 5 narrows the search to 3, and empty group 7 gives 0 without a
  // message.
  EXPECT_EQ(QC_GroupCollision(1, 0), 4);
  EXPECT_EQ(QC_GroupCollision(1, 5), 3);
  EXPECT_EQ(QC_GroupCollision(1, 7), 0);
  QC_DisableObject(4);
  QC_DisableObject(3);
  EXPECT_EQ(QC_GroupCollision(1, 0), 0);  // record 2 has group 0
  EXPECT_EQ(QC_GroupCollision(3, 5), 0);  // itself
  EXPECT_EQ(errors.boxes.count, 0);
}

// ---- messages -----------------------------------------------------------------------

TEST_F(CollisionLibraryTest, EveryErrorShowsItsMessageWordForWord) {
  Cube(1, {0, 0, 0}, 1, 0, 2);
  fake.objects[2] = ObjectAt({0, 0, 0}, {}, {1, 1, 1});
  // This object exists but yields no record of its own to read, which is a different failure from
  // the missing objects 40 and 41.
  fake.objects[2].refuseRecord = true;
  Cube(3, {0, 0, 0}, 1, 0, 2);
  fake.objects.erase(3);  // the 3D object went, the record stays
  struct Case {
    std::function<void()> call;
    std::string message;
  };
  const std::vector<Case> cases = {
      {[] { QC_SetupObject(1, 0, 3); }, "Error During Setup: Invalid Object Type (3)"},
      {[] { QC_SetupObject(40, 0, 0); }, "Error During Setup: Object (40) Does Not Exist"},
      {[] { QC_SetupComplexObject(41, 0, 2); }, "Error During Setup: Object (41) Does Not Exist"},
      {[] { QC_SetupObject(2, 0, 0); }, "Could Not Get Object (2) Pointer"},
      {[] { QC_UpdateObject(50); }, "Error During Update: Object (50) Not Setup"},
      {[] { QC_UpdateObject(3); }, "Error During Update: Object (3) Does Not Exist"},
      {[] { QC_RemoveObject(51); }, "Error During Remove: Object (51) Not Setup"},
      {[] { QC_SaveObject(52, "a.qcd"); }, "Error During Save: Object (52) Not Setup"},
      {[] { QC_SetObjectScaling(53); }, "Error During Set Scaling: Object (53) Not Setup"},
      {[] { QC_DrawObjectBounds(54); }, "Error Drawing Bounds: Object (54) Is Not Setup"},
      {[] { QC_HideObjectBounds(55); }, "Error Drawing Bounds: Object (55) Is Not Setup"},
      {[] { QC_ObjectCollision(0, 1); }, "Error During Collision Check: First Object Number Cannot Be Zero"},
      {[] { QC_GroupCollision(-2, 1); }, "Error During Collision Check: First Object Number Cannot Be Zero"},
      {[] { QC_ObjectCollision(1, 1); }, "Error During Collision Check: Cannot Check An Object (1) Against Itself"},
      {[] { QC_ObjectCollision(56, 1); }, "Error During Collision Check: Object (56) Not Setup"},
      {[] { QC_ObjectCollision(1, 57); }, "Error During Collision Check: Object (57) Not Setup"},
      {[] { QC_GroupCollision(58, 1); }, "Error During Collision Check: Object (58) Not Setup"},
      {[] { QC_GroupCollision(1, 300); },
       "Error During Collision Check: Invalid Collision Group (300) (Range 1-299 or 0 For All)"},
      {[] { QC_SphereCast(59, 0, 1, 0, 0, -1, 0, 1, 0); }, "Error During Intersect Check: Object (59) Not Setup"},
      {[] { QC_RayCastAll(60, 0, 1, 0, 0, -1, 0, 0); }, "Error During Intersect Check: Object (60) Not Setup"},
      {[] { QC_SaveObject(1, "blocker.qcd\\inner.qcd"); },
       "Error saving collision object 1: Could not create file \"blocker.qcd\\inner.qcd\""},
      {[] { QC_LoadObject(1, 0, "missing.qcd"); },
       "Error loading collision object 1: Could not open file \"missing.qcd\""},
      {[] { QC_LoadObject(1, 0, "blocker.qcd"); },
       "Error loading collision object: File is not recognised as a collision file \"blocker.qcd\""},
  };
  // One file serves two cases. Its 20 bytes are not a collision file, so loading it is refused;
  // and since it is a file and not a folder, nothing can be created beneath it.
  ASSERT_TRUE(platform::fs::ReplaceWriteBytes("blocker.qcd", std::vector<uint8_t>(20, 'x')));
  for (const Case& c : cases) {
    // Comparing with the count before the call makes sure that each failure shows exactly one box,
    // not a chain of them.
    int before = errors.boxes.count;
    c.call();
    EXPECT_EQ(errors.boxes.count, before + 1) << c.message;
    EXPECT_EQ(errors.boxes.last_text, c.message);
    EXPECT_EQ(errors.boxes.last_caption, "Collision Error");
  }
  // None of them changed record 1.
  EXPECT_EQ(cl::FindCollisionRecord(1)->type, 2);
  EXPECT_EQ(QC_RayCast(1, 0, 5, 0, 0, -5, 0, 0), 1);
}

// ---- bounds display ---------------------------------------------------------------

TEST_F(CollisionLibraryTest, BoundsDisplayIsAWireframeRebuiltFromAMesh) {
  Cube(1, {2, 3, 4}, 1, 0, 2);
  QC_DrawObjectBounds(1);
  const std::vector<std::string> made = {"box 65000 2.000200 2.000200 2.000200", "mesh 65000 from 65000",
                                         "delete 65000", "object 65000 from mesh 65000", "wireframe 65000 1",
                                         "cull 65000 0", "scale 65000 100.000000 100.000000 100.000000"};
  // The order is part of the expectation: the mesh is taken from the box before the box is
  // deleted, and its number is then used again for the object made from that mesh.
  EXPECT_EQ(fake.calls, made);
  EXPECT_EQ(cl::FindCollisionRecord(1)->boundsObject, 65000);
  ExpectVector(fake.objects[65000].placement.position, {2, 3, 4});

  // A second draw only places it; an update moves it.
  fake.calls.clear();
  fake.objects[1].placement.position = {5, 5, 5};
  // Moving the record moves its bounds object along in the same call, without another draw.
  QC_UpdateObject(1);
  ExpectVector(fake.objects[65000].placement.position, {5, 5, 5});
  QC_DrawObjectBounds(1);
  EXPECT_EQ(fake.calls.size(), 2u);  // the two scalings

  QC_HideObjectBounds(1);
  EXPECT_EQ(fake.objects.count(65000), 0u);
  EXPECT_EQ(cl::FindCollisionRecord(1)->boundsObject, 0);
  QC_HideObjectBounds(1);  // nothing left to hide
  EXPECT_EQ(errors.boxes.count, 0);

  // A polygon record shows nothing; its bounds number is still taken.
  Floor(2, 0);
  fake.calls.clear();
  QC_DrawObjectBounds(2);
  EXPECT_EQ(fake.calls, std::vector<std::string>{});

  // Removing the record takes its bounds object with it.
  QC_DrawObjectBounds(1);
  ASSERT_EQ(fake.objects.count(65000), 1u);
  QC_RemoveObject(1);
  EXPECT_EQ(fake.objects.count(65000), 0u);
  EXPECT_EQ(cl::FindCollisionRecord(1), nullptr);
}

TEST_F(CollisionLibraryTest, BoundsDisplayWithoutFreeNumbers) {
  Ball(1, {0, 0, 0}, 1);
  // Objects are still free but meshes are not, so the drawing fails halfway, after its object has
  // been made. That object must be deleted and the record's number go back to 0, or later calls
  // would take the bounds for shown.
  for (int32_t n = 2; n <= 65000; ++n) fake.meshes[n] = 0;
  QC_DrawObjectBounds(1);
  EXPECT_EQ(errors.boxes.last_text, "Error Drawing Bounds: No Free Objects");
  EXPECT_EQ(fake.objects.count(65000), 0u);  // the object just made is gone again
  EXPECT_EQ(cl::FindCollisionRecord(1)->boundsObject, 0);
  fake.meshes.clear();
  // Indexing creates an empty entry, which is enough to occupy the number. With object 1 in use
  // already, none up to 65000 is left and the drawing fails at its first step.
  for (int32_t n = 2; n <= 65000; ++n) fake.objects[n];
  errors.boxes.count = 0;
  QC_DrawObjectBounds(1);
  EXPECT_EQ(errors.boxes.count, 1);
  EXPECT_EQ(errors.boxes.last_text, "Error Drawing Bounds: No Free Objects");
}

// ---- file ------------------------------------------------------------------------------

TEST_F(CollisionLibraryTest, SphereRecordRoundTripTakesItsPlacementFromTheObject) {
  Ball(1, {1, 2, 3}, 1.5f, 4);
  const auto* saved = dynamic_cast<cl::CollisionSphere*>(cl::FindCollisionRecord(1)->shape.get());
  // The shape's values are copied out so that the loaded record can be compared with plain numbers
  // later on.
  const float radius = saved->radius;
  const Vector3 centre = saved->centre;
  const float originRadius = saved->originRadius;
  QC_SaveObject(1, "media\\ball.qcd");
  // The target object has no limbs, so the shape can come only from the file. Position and angles
  // differ from the saved ball's, which shows that the object supplies them.
  fake.objects[9] = ObjectAt({-5, 0, 0}, {}, {3, 3, 3}, {0, 45, 0});
  QC_LoadObject(9, 8, "media\\ball.qcd");
  cl::CollisionRecord* loaded = cl::FindCollisionRecord(9);
  ASSERT_NE(loaded, nullptr);
  EXPECT_EQ(loaded->type, 1);
  EXPECT_EQ(loaded->group, 8);
  EXPECT_EQ(loaded->faceCount, 8);
  EXPECT_EQ(loaded->enabled, 1);
  ExpectVector(loaded->position, {-5, 0, 0});
  ExpectVector(loaded->angles, {0, 45, 0});
  const auto* sphere = dynamic_cast<cl::CollisionSphere*>(loaded->shape.get());
  ASSERT_NE(sphere, nullptr);
  // Compared for equality, as the floats should come back from the file unchanged.
  EXPECT_EQ(sphere->radius, radius);
  EXPECT_EQ(sphere->originRadius, originRadius);
  ExpectVector(sphere->centre, centre, 0.0f);
  EXPECT_EQ(QC_RayCast(0, -5, 10, 0, -5, -10, 0, 0), 9);
  // The ball now stands at x -5 with its centre at y 0, so its top is at 1.5; the original at x 1
  // is out of the ray's way.
  EXPECT_NEAR(QC_GetCollisionY(0), 1.5f, 0.001f);
  EXPECT_EQ(errors.boxes.count, 0);
}

TEST_F(CollisionLibraryTest, RefusedFilesLeaveTheEarlierRecordWorking) {
  Cube(1, {0, 0, 0}, 1, 5, 0);
  const std::filesystem::path folder = std::filesystem::path(testsupport::SourceFolder()) / "tests/malformed/qcd";
  int32_t seen = 0;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    SCOPED_TRACE(entry.path().filename().string());
    std::ifstream in(entry.path(), std::ios::binary);
    std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    ASSERT_TRUE(platform::fs::ReplaceWriteBytes("refused.qcd", bytes));
    int before = errors.boxes.count;
    // The load asks for group 7, while the record stands in group 5. If a refused load had already
    // unlinked or regrouped the record, the check on group 5 below would fail.
    QC_LoadObject(1, 7, "refused.qcd");
    EXPECT_EQ(errors.boxes.count, before + 1);
    cl::CollisionRecord* record = cl::FindCollisionRecord(1);
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(record->type, 0);
    EXPECT_EQ(record->faceCount, 12);
    EXPECT_EQ(cl::FirstInGroup(5), record);
    EXPECT_EQ(QC_RayCast(1, 0.5f, 5, -0.5f, 0.5f, -5, -0.5f, 0), 1);
    // Face 5 is the number that set-up gives this spot on the cube, so the old polygons are still
    // there with their numbering.
    EXPECT_EQ(QC_GetCollisionFace(0), 5);
    ++seen;
  }
  // A folder with no files would let the loop pass without testing anything; the minimum count
  // guards against that.
  EXPECT_GE(seen, 10);
}

}  // namespace
}  // namespace collision_test
