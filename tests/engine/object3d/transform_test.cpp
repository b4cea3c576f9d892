// World matrices, glue, the transform commands, limbs and the frustum tests.
#include <cmath>
#include <cstring>
#include <vector>

#include "engine/commands/object3d.h"
#include "fixture.h"
#include "tests/support/rotation_elements.h"

namespace objtest {
namespace {

namespace pm = platform::math;
using Transform = ObjectModule;
using platform::math::Plane;

// Checks how objects and limbs turn their angles, scale, position and glue into world matrices,
// and how view volumes decide what is visible. Rotation tests put angles straight into a record
// and compare the matrix built. The other object tests drive numbered objects through the public
// commands, then read the same slot's record to see what was stored. The frustum tests share plane
// sets addressed by number: their setup fills set 0 from a camera, so a test that changes the set
// must follow that setup. Matrices act on row vectors, so a product applies its left factor first
// and translation sits in the last row.
Mat4 RotationFor(float x, float y, float z, int32_t order) {
  o3::ObjectRecord r;
  r.transform.angles = Vec3{x, y, z};
  r.transform.rotationOrder = order;
  return o3::ObjectRotation(r.transform);
}

TEST_F(Transform, RotationOrders) {
  // With y and z at 0 both products shrink to the x rotation alone, so the two orders must agree
  // here.
  ExpectMatrixNear(RotationFor(90, 0, 0, 0), RotationFor(90, 0, 0, 1));
  Mat4 xyz = RotationFor(30, 40, 50, 0);
  Mat4 zyx = RotationFor(30, 40, 50, 1);
  // By the row-vector formulas this element is cos 40 x sin 50, about 0.59, for order 0, and about
  // 0.87 for order 1. The gap of 0.28 is well clear of the 0.1 limit.
  EXPECT_GT(std::fabs(xyz.m[0][1] - zyx.m[0][1]), 0.1f);
  // In free flight the rotation is the free-flight matrix, whatever the angles.
  o3::ObjectRecord r;
  // The 10 degrees would give a visibly different matrix if the angles were still used, so the
  // comparison below also proves that they are ignored.
  r.transform.angles = Vec3{10, 0, 0};
  r.transform.freeFlight = 1;
  r.transform.SetFreeFlightMatrix(pm::MatrixRotationY(0.5f));
  ExpectMatrixNear(o3::ObjectRotation(r.transform), pm::MatrixRotationY(0.5f));
}

// Object rotation order 0 is X x Y x Z, order 1 Z x Y x X.
testsupport::Rotation3 RotationElements(float ax, float ay, float az, int32_t order) {
  // Any order other than 0 is taken as ZYX here, so callers should pass only 0 or 1.
  return testsupport::RotationElements(ax, ay, az,
                                       order == 0 ? testsupport::EulerOrder::kXYZ : testsupport::EulerOrder::kZYX);
}

TEST_F(Transform, EveryRotationOrderMatchesItsMatrix) {
  // The rows mix signs, a turn past 180 degrees, and quarter turns about a single axis, where a
  // swapped sign or axis shows up as a whole 1 in the wrong element.
  const float angles[][3] = {{30, 40, 50}, {-20, 75, 200}, {90, 0, 0}, {0, 0, 90}, {10, -60, -35}};
  for (int32_t order : {0, 1}) {
    for (const auto& a : angles) {
      SCOPED_TRACE(testing::Message() << "order " << order << ": " << a[0] << ", " << a[1] << ", " << a[2]);
      const testsupport::Rotation3 want = RotationElements(a[0], a[1], a[2], order);
      const Mat4 got = RotationFor(a[0], a[1], a[2], order);
      for (int r = 0; r < 3; ++r) {
        for (int c = 0; c < 3; ++c) EXPECT_NEAR(got.m[r][c], want.m[r][c], 1e-6f) << "row " << r << " column " << c;
      }
    }
  }
}

// The world matrix as the commands build it: scale x rotation x translation,
// so each rotation row is scaled by its axis and the position is the last row.
TEST_F(Transform, WorldMatrixOfEachRotationOrder) {
  // The commands run on one object for both orders, so the second round also shows that the scale,
  // position and angles are replaced rather than added to.
  MakeBoxObject(1);
  for (int32_t order : {0, 1}) {
    SCOPED_TRACE(testing::Message() << "order " << order);
    if (order == 0) {
      ::SetObjectRotationXYZ(1);
    } else {
      ::SetObjectRotationZYX(1);
    }
    ::ScaleObject(1, 200, 100, 50);
    ::PositionObject(1, 3, -4, 5);
    ::RotateObject(1, 25, -70, 130);
    // The matrix is read straight after RotateObject, with nothing in between to refresh it, so
    // the command itself has to leave it up to date.
    const Mat4& world = o3::ObjectInSlot(1)->transform.worldMatrix;
    const testsupport::Rotation3 want = RotationElements(25, -70, 130, order);
    // ScaleObject takes percentages, so 200, 100 and 50 become the factors 2, 1 and 0.5.
    const float scale[3] = {2.0f, 1.0f, 0.5f};
    for (int r = 0; r < 3; ++r) {
      // The factor is picked by row, not by column, because scale comes before rotation: row 2 is
      // halved in all three columns. The tolerance is twice that of the unscaled test, in step
      // with the largest factor.
      for (int c = 0; c < 3; ++c) EXPECT_NEAR(world.m[r][c], scale[r] * want.m[r][c], 2e-6f) << "row " << r << " column " << c;
      EXPECT_EQ(world.m[r][3], 0.0f);
    }
    EXPECT_NEAR(world.m[3][0], 3.0f, 1e-6f);
    EXPECT_NEAR(world.m[3][1], -4.0f, 1e-6f);
    EXPECT_NEAR(world.m[3][2], 5.0f, 1e-6f);
    EXPECT_EQ(world.m[3][3], 1.0f);
  }
}

// Rotations are kept by their angles' bits and order: whatever was made before
// (angles that share a slot, the other order, 0 beside -0), a rotation is the
// one the three axis rotations multiply to, bit for bit.
TEST_F(Transform, ARotationIsTheProductOfItsAxesWhateverWasMadeBefore) {
  // The grouping of the products matters as well as their order. Floating-point multiplication
  // rounds at each step, so x(yz) could differ from (xy)z in the last bits and fail the bitwise
  // comparison.
  auto direct = [](const Vec3& a, int32_t order) {
    const Mat4 x = pm::MatrixRotationX(a.x * o3::kDegreesToRadians);
    const Mat4 y = pm::MatrixRotationY(a.y * o3::kDegreesToRadians);
    const Mat4 z = pm::MatrixRotationZ(a.z * o3::kDegreesToRadians);
    return order == 0 ? pm::MatrixMultiply(pm::MatrixMultiply(x, y), z) : pm::MatrixMultiply(pm::MatrixMultiply(z, y), x);
  };
  // 0 and -0 compare equal as floats but have different bits, and the sine of -0 is -0. A lookup
  // that used == could therefore hand back a matrix whose zeros have the wrong sign.
  std::vector<Vec3> angles = {{0, 0, 0}, {-0.0f, 0, 0}, {0, -0.0f, 0}, {0, 0, -0.0f}, {-0.0f, -0.0f, -0.0f}, {180, 0, 0}};
  // Far more angles than rotations are kept, so that slots are shared and taken over.
  for (int i = 0; i < 2000; ++i) angles.push_back(Vec3{static_cast<float>(i % 7) * 15.0f, static_cast<float>(i) * 0.37f, -static_cast<float>(i / 13)});
  for (int pass = 0; pass < 2; ++pass) {
    for (size_t i = 0; i < angles.size(); ++i) {
      for (int32_t order : {0, 1}) {
        // The list has 2006 entries and 7 shares no factor with that, so each pass visits every
        // triple once, in an order other than the one they were added in. The second pass starts 3
        // entries later and meets whatever the first one left behind.
        const Vec3& a = angles[(i * 7 + static_cast<size_t>(pass) * 3) % angles.size()];
        const Mat4 got = RotationFor(a.x, a.y, a.z, order), want = direct(a, order);
        // An assertion rather than an expectation, so the first mismatch ends the test instead of
        // reporting up to 8024 comparisons.
        ASSERT_EQ(std::memcmp(&got, &want, sizeof got), 0)
            << "pass " << pass << " order " << order << ": " << a.x << ", " << a.y << ", " << a.z;
      }
    }
  }
}

TEST_F(Transform, AnglesComeBackFromTheirMatrix) {
  // The matrix is built with order 0, and the angles read back are that order's. The y angle is
  // well inside 90 degrees, away from the point where x and z turn about the same axis and cannot
  // be told apart.
  Vec3 angles = o3::AnglesFromMatrix(RotationFor(10, 20, 30, 0));
  EXPECT_NEAR(angles.x, 10.0f, 1e-3f);
  EXPECT_NEAR(angles.y, 20.0f, 1e-3f);
  EXPECT_NEAR(angles.z, 30.0f, 1e-3f);
}

TEST_F(Transform, WrapDegrees) {
  // Results lie from 0 up to but not including 360, so 360 and -360 both give 0. The last case is
  // not a plain remainder: 1000000 less 2777 full turns leaves 280, yet 0 is expected for so large
  // an angle.
  const std::vector<std::pair<float, float>> cases = {
      {-30, 330}, {725, 5}, {0, 0}, {360, 0}, {359.5f, 359.5f}, {-360, 0}, {1e6f, 0}};
  for (auto [angle, wrapped] : cases) EXPECT_NEAR(o3::WrapDegrees(angle), wrapped, 1e-3f) << angle;
}

TEST_F(Transform, PointObjectTurnsTowardsThePoint) {
  MakeBoxObject(1);
  // The pairs are a target and the angles that face it from the origin. Looking up is a negative
  // turn about x, so a target at 45 degrees of elevation gives 315. The cases share one object, so
  // each call must replace the last angles and not add to them.
  const std::vector<std::pair<Vec3, Vec3>> cases = {
      {{0, 0, 10}, {0, 0, 0}}, {{10, 0, 0}, {0, 90, 0}}, {{0, 10, 10}, {315, 0, 0}}, {{-10, 0, 0}, {0, 270, 0}}};
  for (const auto& [target, angles] : cases) {
    ::PointObject(1, target.x, target.y, target.z);
    EXPECT_NEAR(::ObjectAngleX(1), angles.x, 1e-3f);
    EXPECT_NEAR(::ObjectAngleY(1), angles.y, 1e-3f);
    EXPECT_EQ(::ObjectAngleZ(1), 0.0f);
  }
  // The look vector follows.
  ::PointObject(1, 10, 0, 0);
  EXPECT_NEAR(o3::ObjectInSlot(1)->transform.look.x, 1.0f, 1e-5f);
}

TEST_F(Transform, ScaleSetsTheCollisionAndCullingRadii) {
  MakeBoxObject(1);
  o3::ObjectRecord* r = o3::ObjectInSlot(1);
  float radius = r->bounds.radius;
  float base = r->bounds.baseCullingRadius;
  ASSERT_GT(radius, 0.0f);
  ::ScaleObject(1, 200, 100, 50);
  // The largest of the three factors decides the radius: 200, 100 and 50 per cent give 2, so the
  // sphere still encloses the object along its longest stretch.
  EXPECT_FLOAT_EQ(r->bounds.scaledRadius, 2.0f * radius);
  EXPECT_FLOAT_EQ(r->bounds.cullingRadius, 2.0f * base);
  // Scaling has to drop the stored collision centre and flag the object as moved, or later
  // collision work could go on using values from the old size.
  EXPECT_EQ(r->bounds.collisionCentreValid, 0);
  EXPECT_EQ(r->bounds.moved, 1);
  r->shadowCaster = 1;
  ::ScaleObject(1, 10, 10, 10);
  // For this shadow caster at 10 per cent the expected radius is the full base plus 3000, not a
  // tenth of the base plus 3000.
  EXPECT_FLOAT_EQ(r->bounds.cullingRadius, base + 3000.0f);
  // A culling radius of 0 is a setting that scaling must preserve. Even a shadow caster at 300 per
  // cent keeps it at 0.
  r->bounds.cullingRadius = 0;
  ::ScaleObject(1, 300, 300, 300);
  EXPECT_EQ(r->bounds.cullingRadius, 0.0f);
}

TEST_F(Transform, MovesKeepThePreviousPositionOnlyForMoveObject) {
  MakeBoxObject(1);
  ::PositionObject(1, 1, 2, 3);
  ::YRotateObject(1, 90);
  ::MoveObject(1, 10);
  o3::ObjectRecord* r = o3::ObjectInSlot(1);
  // After the quarter turn about y, forward is +x, so the move of 10 takes x from 1 to 11.
  EXPECT_NEAR(::ObjectPositionX(1), 11.0f, 1e-4f);
  EXPECT_EQ(r->transform.previousPosition.x, 1.0f);
  ::MoveObjectLeft(1, 5);  // right is -z after a 90 degree turn about y
  // Left is +z here, so z goes from 3 to 8.
  EXPECT_NEAR(::ObjectPositionZ(1), 8.0f, 1e-4f);
  // Still the x from before MoveObject. Had the sideways move recorded its own start, this would
  // be 11.
  EXPECT_NEAR(r->transform.previousPosition.x, 1.0f, 1e-6f);
  ::MoveObjectUp(1, 2);
  EXPECT_NEAR(::ObjectPositionY(1), 4.0f, 1e-4f);
  EXPECT_NEAR(r->transform.worldMatrix.m[3][1], 4.0f, 1e-4f);
}

TEST_F(Transform, FreeFlightTurnsAndLeavingFreeFlight) {
  MakeBoxObject(1);
  ::TurnObjectLeft(1, 90);
  o3::ObjectRecord* r = o3::ObjectInSlot(1);
  // A relative turn switches the object to free flight, where the rotation is held as a matrix and
  // no longer comes from the angles.
  EXPECT_EQ(r->transform.freeFlight, 1);
  // Adding 360 before the remainder accepts both ways of writing the same heading, -90 and 270.
  EXPECT_NEAR(std::fmod(::ObjectAngleY(1) + 360.0f, 360.0f), 270.0f, 1e-3f);
  EXPECT_NEAR(r->transform.look.x, -1.0f, 1e-5f);
  ::PitchObjectDown(1, 90);  // about its own x axis: the look turns down
  EXPECT_NEAR(r->transform.look.y, -1.0f, 1e-5f);
  ::RotateObject(1, 0, 0, 0);
  // Setting absolute angles ends free flight and drops the turns made in it, so the look vector
  // returns to +z.
  EXPECT_EQ(r->transform.freeFlight, 0);
  EXPECT_NEAR(r->transform.look.z, 1.0f, 1e-6f);
}

TEST_F(Transform, FixObjectPivotAccumulates) {
  MakeBoxObject(1);
  ::YRotateObject(1, 30);
  ::FixObjectPivot(1);
  ::YRotateObject(1, 20);
  ::FixObjectPivot(1);
  o3::ObjectRecord* r = o3::ObjectInSlot(1);
  EXPECT_EQ(r->transform.pivotFixed, 1);
  // Fixing the pivot moves the current rotation into the pivot matrix and sets the angles back to
  // 0. The second fix multiplies onto the first, which is why 30 and 20 degrees add up to 50.
  EXPECT_EQ(::ObjectAngleY(1), 0.0f);
  ExpectMatrixNear(r->transform.PivotMatrix(), pm::MatrixRotationY(50.0f * o3::kDegreesToRadians));
  ::PositionObject(1, 0, 0, 0);  // the pivot turns the world matrix
  ExpectMatrixNear(r->transform.worldMatrix, pm::MatrixRotationY(50.0f * o3::kDegreesToRadians));
}

TEST_F(Transform, OrientationCopies) {
  MakeBoxObject(1);
  MakeBoxObject(2);
  ::RotateObject(1, 10, 20, 30);
  ::SetObjectRotationZYX(1);
  ::FixObjectPivot(1);
  ::RotateObject(1, 10, 20, 30);
  ::SetObjectToObjectOrientation(2, 1);
  // The reference is to the live record, so it also shows the effect of the second copy command
  // below.
  o3::ObjectTransform& t = o3::ObjectInSlot(2)->transform;
  EXPECT_EQ(t.angles.y, 20.0f);
  EXPECT_EQ(t.rotationOrder, 1);
  // The plain copy takes the angles and the order but leaves the source's pivot behind. The last
  // argument of the Ex form, 1 here, brings the pivot along.
  EXPECT_EQ(t.pivotFixed, 0);
  ::SetObjectToObjectOrientationEx(2, 1, 1);
  EXPECT_EQ(t.pivotFixed, 1);
}

// The scale and rotation kept in the world matrix between builds: after every
// kind of move, turn, scale and glue the world matrix (and the scale x
// rotation read from it) is the one a record that never kept one builds.
TEST_F(Transform, AKeptShapeIsAlwaysTheOneTheScaleAnglesAndOrderGive) {
  MakeBoxObject(1);
  MakeBoxObject(2);
  ::RotateObject(2, 5, 50, 70);
  struct Step {
    const char* what;
    void (*act)();
  };
  // The steps run in sequence on the same object, and each starts from the state the last one
  // left. Moving or removing one changes what the later ones exercise: the step that returns to
  // plain scale, for example, relies on the negative scale before it.
  const Step steps[] = {
      {"a first placement", [] { ::PositionObject(1, 1, 2, 3); }},
      {"a move without a turn", [] { ::MoveObject(1, 2.0f); }},
      {"another move", [] { ::MoveObject(1, 1.0f); }},
      {"a place at -0", [] { ::PositionObject(1, -0.0f, 2, -0.0f); }},
      {"a place of other signs", [] { ::PositionObject(1, 1, -2, 3); }},
      {"an infinite place", [] { ::PositionObject(1, INFINITY, 2, 3); }},
      {"a place at 0 again", [] { ::PositionObject(1, 0, 2, 0); }},
      {"a place of other signs under a negative scale", [] {
         ::ScaleObject(1, -100, 100, -50);
         ::PositionObject(1, 1, 2, 3);
         ::PositionObject(1, -1, -2, -3);
       }},
      {"back to a plain scale", [] { ::ScaleObject(1, 100, 100, 100); ::PositionObject(1, 1, 2, 3); }},
      {"a turn", [] { ::RotateObject(1, 10, 20, 30); }},
      {"a move after the turn", [] { ::MoveObject(1, 1.0f); }},
      {"the other order at the same angles", [] { ::SetObjectRotationZYX(1); ::PositionObject(1, 0, 0, 0); }},
      {"back to the first order", [] { ::SetObjectRotationXYZ(1); ::MoveObject(1, 1.0f); }},
      {"a new scale and a move", [] { ::ScaleObject(1, 150, 50, 200); ::MoveObject(1, 1.0f); }},
      {"a scale written into the record and a move", [] {
         // The write goes round ScaleObject, so no command can mark the kept shape as stale. The
         // next build has to notice by itself that the scale differs. The record holds factors, so
         // 2 here means 200 per cent.
         o3::ObjectInSlot(1)->transform.scale = Vec3{2, 2, 2};
         ::MoveObject(1, 1.0f);
       }},
      {"glued to the other object", [] { ::GlueObjectToLimb(1, 2, 0); ::PositionObject(1, 1, 0, 0); }},
      {"unglued and moved", [] { ::UnglueObject(1); ::MoveObject(1, 1.0f); }},
      {"moved to an infinite position and back", [] {
         ::PositionObject(1, INFINITY, 0, 0);
         ::PositionObject(1, 3, 2, 1);
       }},
      {"a free-flight turn", [] { ::TurnObjectLeft(1, 30); }},
      {"a move in free flight", [] { ::MoveObject(1, 1.0f); }},
      {"free flight left at the angles it had", [] {
         ::RotateObject(1, ::ObjectAngleX(1), ::ObjectAngleY(1), ::ObjectAngleZ(1));
       }},
      {"a fixed pivot and a move", [] { ::FixObjectPivot(1); ::MoveObject(1, 1.0f); }},
      {"a turn on the pivot and moves", [] { ::YRotateObject(1, 40); ::MoveObject(1, 1.0f); ::MoveObject(1, 2.0f); }},
      {"the pivot fixed again at the same angles", [] {
         ::RotateObject(1, 0, 0, 0);
         ::MoveObject(1, 1.0f);
         ::RotateObject(1, 0, 35, 0);
         ::FixObjectPivot(1);
         ::MoveObject(1, 1.0f);
       }},
      {"the pivot fixed again from free flight at the angles built before", [] {
         ::RotateObject(1, 0, 0, 0);
         ::MoveObject(1, 1.0f);
         ::TurnObjectLeft(1, 25);
         ::FixObjectPivot(1);
         ::MoveObject(1, 1.0f);
       }},
      {"the other object's orientation with its pivot", [] {
         ::FixObjectPivot(2);
         ::SetObjectToObjectOrientationEx(1, 2, 1);
         ::MoveObject(1, 1.0f);
       }},
      {"a new scale on the pivot", [] { ::ScaleObject(1, 50, 120, 80); ::MoveObject(1, 1.0f); }},
      {"a scale written into the record on the pivot", [] {
         // The same bypass with a pivot in force, where a separately flagged shape is kept and
         // must be checked against the scale too.
         o3::ObjectInSlot(1)->transform.scale = Vec3{3, 1, 2};
         ::MoveObject(1, 1.0f);
       }},
      {"the other order on the pivot", [] { ::RotateObject(1, 10, 20, 30); ::SetObjectRotationZYX(1); ::MoveObject(1, 1.0f); }},
      {"an angle of -0 on the pivot", [] { ::RotateObject(1, -0.0f, 20, 30); ::MoveObject(1, 1.0f); }},
      {"glued on the pivot", [] { ::GlueObjectToLimb(1, 2, 0); ::PositionObject(1, 2, 0, 0); }},
      {"unglued on the pivot and moved", [] { ::UnglueObject(1); ::MoveObject(1, 1.0f); }},
      {"free flight on the pivot", [] { ::TurnObjectLeft(1, 15); ::MoveObject(1, 1.0f); ::RotateObject(1, 0, 20, 30); }},
      {"the other object's orientation", [] { ::SetObjectToObjectOrientation(1, 2); ::MoveObject(1, 1.0f); }},
      {"a turn to what it had before that", [] { ::RotateObject(1, 0, 0, 0); ::MoveObject(1, 1.0f); }},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.what);
    step.act();
    const o3::ObjectRecord* r = o3::ObjectInSlot(1);
    // The second record takes over the whole transform, glue and pivot included, so that only the
    // flags cleared below set its build apart from the object's own.
    o3::ObjectRecord fresh;
    fresh.transform = r->transform;
    fresh.transform.shapeKept = 0;
    // The extras may be absent, hence the null check. Clearing only the first flag would let the
    // pivot's kept shape be used again, and the comparison would then prove nothing for the pivot
    // steps.
    if (o3::TransformExtras* e = fresh.transform.extras.get()) e->pivotShapeKept = 0;
    o3::UpdateObjectWorldMatrix(&fresh);
    // To the bit: the sign of a zero and a NaN count.
    for (int row = 0; row < 4; ++row)
      for (int column = 0; column < 4; ++column) {
        // Comparing with == would accept 0 for -0 and reject a NaN that matches itself, which
        // matters for the steps with infinite positions.
        const float kept = r->transform.worldMatrix.m[row][column], made = fresh.transform.worldMatrix.m[row][column];
        EXPECT_EQ(std::memcmp(&kept, &made, sizeof kept), 0)
            << "row " << row << " column " << column << ": " << kept << " against " << made;
      }
    const Mat4 shape = r->transform.ScaledRotationMatrix(), freshShape = fresh.transform.ScaledRotationMatrix();
    EXPECT_EQ(std::memcmp(&shape, &freshShape, sizeof shape), 0) << "scale x rotation";
  }
}

TEST_F(Transform, WorldMatrixSetByTheCallerStays) {
  MakeBoxObject(1);
  // Sixteen floats row by row, so elements 12 to 14 are the translation 7, 8, 9.
  float m[16] = {2, 0, 0, 0, 0, 2, 0, 0, 0, 0, 2, 0, 7, 8, 9, 1};
  ::SetObjectWorldMatrix(1, m);
  ::PositionObject(1, 1, 1, 1);
  // PositionObject would normally put 1 here. Once a caller has supplied the matrix, commands that
  // move the object no longer rebuild it.
  EXPECT_EQ(o3::ObjectInSlot(1)->transform.worldMatrix.m[3][0], 7.0f);
  EXPECT_EQ(o3::ObjectInSlot(1)->transform.worldMatrix.m[0][0], 2.0f);
}

// Object 1: three limbs in a chain, limb 2 turned 90 degrees about y and moved 5 along x.
class Glue : public ObjectModule {
 protected:
  void SetUp() override {
    // The base setup comes first, as the objects are created on top of what it prepares.
    ObjectModule::SetUp();
    MakeBoxObject(1, 3);
    MakeBoxObject(2);
    ::RotateLimb(1, 2, 0, 90, 0);
    ::OffsetLimb(1, 2, 5, 0, 0);
    ::PositionObject(1, 10, 0, 0);
  }
};

TEST_F(Glue, FullGlueFollowsTheLimbsRotation) {
  ::GlueObjectToLimb(2, 1, 2);
  ::PositionObject(2, 0, 0, 1);
  o3::ObjectRecord* r = o3::ObjectInSlot(2);
  // (0, 0, 1) turned 90 degrees about y is (1, 0, 0); then the limb at (15, 0, 0).
  EXPECT_NEAR(::ObjectPositionX(2), 16.0f, 1e-4f);
  // The offset's z of 1 has been turned entirely into x, leaving 0 here. The target adds 10 and
  // the limb 5, so x is 15 + 1 = 16.
  EXPECT_NEAR(::ObjectPositionZ(2), 0.0f, 1e-4f);
  // The glued object's own x axis now points along -z, so it takes on the limb's rotation as well
  // as its place.
  EXPECT_NEAR(r->transform.worldMatrix.m[0][2], -1.0f, 1e-5f);
}

TEST_F(Glue, NegativeLimbFollowsThePositionOnly) {
  ::GlueObjectToLimbEx(2, 1, 2, 1);
  o3::ObjectRecord* r = o3::ObjectInSlot(2);
  // The position-only mode is stored as a negated limb number, so code that uses glueLimb as an
  // index has to take off the sign first.
  EXPECT_EQ(r->transform.glueLimb, -2);
  ::PositionObject(2, 0, 0, 1);
  // The offset is added without being turned: x is 15 + 0 and z is 0 + 1, where full glue gave 16
  // and 0.
  EXPECT_NEAR(::ObjectPositionX(2), 15.0f, 1e-4f);
  EXPECT_NEAR(::ObjectPositionZ(2), 1.0f, 1e-4f);
  // A copy is stripped of its translation so that the rotation part can be compared with the
  // identity without disturbing the record.
  Mat4 rotation = r->transform.worldMatrix;
  rotation.m[3][0] = rotation.m[3][1] = rotation.m[3][2] = 0;
  ExpectMatrixNear(rotation, pm::MatrixIdentity());
  // The target's limb keeps its own turn.
  EXPECT_NEAR(o3::ObjectInSlot(1)->limbs[2]->modelMatrix.m[0][2], -1.0f, 1e-5f);
}

TEST_F(Glue, PositionFollowsTheMovingTarget) {
  ::GlueObjectToLimbEx(2, 1, 1, 2);
  // The record keeps the object's own position, still 0 although the target stands at x = 10. The
  // position commands are what report the place of the glued object.
  EXPECT_EQ(o3::ObjectInSlot(2)->transform.position.x, 0.0f);
  ::PositionObject(1, 40, 5, 0);
  EXPECT_NEAR(::ObjectPositionX(2), 40.0f, 1e-4f);
  EXPECT_NEAR(::ObjectPositionY(2), 5.0f, 1e-4f);
  ::UnglueObject(2);
  o3::ObjectRecord* r = o3::ObjectInSlot(2);
  EXPECT_EQ(r->transform.glued, 0);
  // Ungluing writes the reported place into the record, so the object stays at 40 instead of
  // jumping back to 0.
  EXPECT_NEAR(r->transform.position.x, 40.0f, 1e-4f);
}

// The three at once read what the three commands read, glued or not.
TEST_F(Glue, ThePositionAtOnceIsTheOneTheCommandsRead) {
  ::GlueObjectToLimbEx(2, 1, 1, 2);
  ::PositionObject(1, 40, 5, -3);
  for (int32_t object : {1, 2}) {
    pm::Vec3 p{};
    ASSERT_TRUE(o3::ObjectPositionInto(object, p));
    EXPECT_EQ(p.x, ::ObjectPositionX(object));
    EXPECT_EQ(p.y, ::ObjectPositionY(object));
    EXPECT_EQ(p.z, ::ObjectPositionZ(object));
  }
  // Recognisable values show that a failed lookup for an object that does not exist leaves the
  // caller's vector alone.
  pm::Vec3 untouched{7, 8, 9};
  EXPECT_FALSE(o3::ObjectPositionInto(99, untouched));
  EXPECT_EQ(untouched.x, 7.0f);
}

TEST_F(Glue, DeletedTargetUnglues) {
  ::GlueObjectToLimb(2, 1, 0);
  ::PositionObject(2, 3, 0, 0);
  ::DeleteObject(1);
  // While glued, the object stood at 10 + 3 = 13. With the target gone, its own position of 3
  // counts as a world position again.
  EXPECT_EQ(::ObjectPositionX(2), 3.0f);
  o3::ObjectRecord* r = o3::ObjectInSlot(2);
  EXPECT_EQ(r->transform.glued, 0);
  EXPECT_EQ(r->transform.glueObject, 0);
  EXPECT_NEAR(r->transform.worldMatrix.m[3][0], 3.0f, 1e-6f);
}

TEST_F(Glue, LoopsAreRefused) {
  MakeBoxObject(3);
  ::GlueObjectToLimb(2, 1, 0);
  ::GlueObjectToLimb(3, 2, 0);
  ClearError();
  // Object 3 hangs from 2 and 2 from 1. The pairs cover an object glued to itself, a direct loop,
  // a loop through a third object, and one that leaves object 1 out. Following such a loop to find
  // a position would never end.
  const std::vector<std::pair<int32_t, int32_t>> loops = {{1, 1}, {1, 2}, {1, 3}, {2, 3}};
  for (auto [object, target] : loops) {
    ClearError();
    ::GlueObjectToLimb(object, target, 0);
    EXPECT_EQ(Error(), 7021) << object << " to " << target;
  }
  EXPECT_EQ(o3::ObjectInSlot(1)->transform.glued, 0);
  // A refused command leaves earlier glue as it was: object 2 still hangs from 1, and object 3
  // still gets its x of 10 through both links.
  EXPECT_EQ(o3::ObjectInSlot(2)->transform.glueObject, 1);
  EXPECT_NEAR(::ObjectPositionX(3), 10.0f, 1e-4f);
}

TEST_F(Transform, LimbValues) {
  MakeBoxObject(1, 2);
  ::PositionObject(1, 10, 0, 0);
  ::OffsetLimb(1, 1, 1, 2, 3);
  ::RotateLimb(1, 1, 0, 90, 0);
  ::ScaleLimb(1, 1, 50, 100, 200);
  EXPECT_EQ(::LimbOffsetY(1, 1), 2.0f);
  EXPECT_EQ(::LimbAngleY(1, 1), 90.0f);
  EXPECT_FLOAT_EQ(::LimbScaleX(1, 1), 50.0f);
  // The object's 10 plus the limb's offset of 1. The limb's own turn and scale do not shift its
  // origin, so z stays 3.
  EXPECT_NEAR(::LimbPositionX(1, 1), 11.0f, 1e-4f);
  EXPECT_NEAR(::LimbPositionZ(1, 1), 3.0f, 1e-4f);
  EXPECT_NEAR(::LimbDirectionY(1, 1), 90.0f, 1e-3f);
  EXPECT_EQ(o3::ObjectInSlot(1)->poseChanged, 1);
  float m[16];
  ::GetLimbWorldMatrix(1, 1, m);
  EXPECT_NEAR(m[12], 11.0f, 1e-4f);
  ClearError();
  // Two limbs are numbered 0 and 1, so limb 2 is just past the end: the value is 0 and the error
  // code is set.
  EXPECT_EQ(::LimbOffsetX(1, 2), 0.0f);
  EXPECT_EQ(Error(), 7023);
}

TEST_F(Transform, OffsetLimbExUpdatesTheBounds) {
  MakeBoxObject(1);
  ::OffsetLimbEx(1, 0, 100, 0, 0, 1);
  // The last argument of 1 asks for the bounds to be worked out again: a box reaching 1 from its
  // centre, moved by 100, ends at 101.
  EXPECT_NEAR(o3::ObjectInSlot(1)->bounds.boxMax.x, 101.0f, 1e-4f);
  ::OffsetLimb(1, 0, 0, 0, 0);
  // The plain command moves the limb back but does not touch the bounds, so the box still ends at
  // 101.
  EXPECT_NEAR(o3::ObjectInSlot(1)->bounds.boxMax.x, 101.0f, 1e-4f);
}

// A camera at the origin looking along +z with a 90 degree field of view.
class Frustum : public ObjectModule {
 protected:
  void SetUp() override {
    ObjectModule::SetUp();
    // 1.5707964 is 90 degrees in radians, so at distance z the view reaches from -z to z both
    // ways. Near is 1 and far is 1000, and the closing 0 means that the projection's far distance
    // is kept.
    o3::SetCameraFrustum(pm::MatrixIdentity(), pm::MatrixPerspectiveFovLH(1.5707964f, 1.0f, 1.0f, 1000.0f), 0);
  }
};

TEST_F(Frustum, SphereIsCulledBeyondAQuarterMoreThanItsRadius) {
  const Plane& left = o3::FrustumPlaneSet(0).planes[o3::kLeft];
  // Plane normals point into the view. With 45 degrees to each side, the left one leans equally
  // towards +x and +z.
  EXPECT_NEAR(left.a, std::sqrt(0.5f), 1e-5f);
  EXPECT_NEAR(left.c, std::sqrt(0.5f), 1e-5f);
  // A point on the left plane halfway down the frustum, then out along the plane's normal.
  const Vec3 onPlane{-100, 0, 100};
  const float radius = 10;
  // Steps against the inward normal, so the result lies that many radii outside the plane: 12
  // units for 1.2 and 13 for 1.3, either side of the limit of 12.5.
  auto at = [&](float radii) {
    return Vec3{onPlane.x - left.a * radii * radius, onPlane.y - left.b * radii * radius,
                onPlane.z - left.c * radii * radius};
  };
  Vec3 in = at(1.2f), out = at(1.3f);
  EXPECT_TRUE(o3::IsSphereInFrustum(in.x, in.y, in.z, radius));
  EXPECT_FALSE(o3::IsSphereInFrustum(out.x, out.y, out.z, radius));
  // The same sphere, 12 units out with a radius of 10, is rejected by the test that takes a set
  // number, which allows no extra quarter.
  EXPECT_FALSE(o3::IsSphereInFrustumSets(0, in.x, in.y, in.z, radius));
}

TEST_F(Frustum, PointsCubesBoxesAndTriangles) {
  EXPECT_TRUE(o3::IsPointInFrustum(0, 0, 10));
  EXPECT_FALSE(o3::IsPointInFrustum(0, 0, -10));
  EXPECT_FALSE(o3::IsPointInFrustum(0, 0, 2000));
  // The centre lies in front of the near plane at 1, so only the cube's extent brings it into
  // view.
  EXPECT_TRUE(o3::IsCubeInFrustum(0, 0, 0.5f, 1));
  EXPECT_FALSE(o3::IsCubeInFrustum(0, 0, -10, 1));
  // Set 0 rejects a box wholly behind one plane, as every other set does.
  EXPECT_FALSE(o3::IsBoxInFrustum(0, 0, 0, -10, 1, 1, 1));
  EXPECT_FALSE(o3::IsBoxInFrustum(0, -100, 0, 10, 5, 5, 5));
  EXPECT_TRUE(o3::IsBoxInFrustum(0, 0, 0, 10, 5, 5, 5));
  EXPECT_TRUE(o3::IsBoxInFrustum(0, -12, 0, 10, 5, 5, 5));  // straddles the left plane
  const Plane* planes = o3::FrustumPlaneSet(0).planes;
  // Two corners lie far outside opposite side planes while the triangle crosses the view. The same
  // shape behind the camera is rejected.
  EXPECT_TRUE(o3::IsTriangleInFrustum(planes, Vec3{-500, 0, 10}, Vec3{500, 0, 10}, Vec3{0, 5, 10}));
  EXPECT_FALSE(o3::IsTriangleInFrustum(planes, Vec3{-500, 0, -10}, Vec3{500, 0, -10}, Vec3{0, 5, -10}));
}

TEST_F(Frustum, FarOverrideMovesTheFarPlane) {
  // A far distance other than 0 replaces the 1000 of the projection, so the limit falls between 99
  // and 101.
  o3::SetCameraFrustum(pm::MatrixIdentity(), pm::MatrixPerspectiveFovLH(1.5707964f, 1.0f, 1.0f, 1000.0f), 100);
  EXPECT_TRUE(o3::IsPointInFrustum(0, 0, 99));
  EXPECT_FALSE(o3::IsPointInFrustum(0, 0, 101));
}

// The same camera again leaves set 0 as it is; set 0 written over in between,
// or another view, projection or far distance, makes it again.
TEST_F(Frustum, TheSameCameraAgainGivesTheSamePlanesWhateverHappenedToThem) {
  const pm::Mat4 projection = pm::MatrixPerspectiveFovLH(1.5707964f, 1.0f, 1.0f, 1000.0f);
  // A reference, so the write to the far plane below damages the live set, while the copy after it
  // keeps the planes as first made.
  o3::FrustumSet& set = o3::FrustumPlaneSet(0);
  const o3::FrustumSet made = set;
  auto expectMade = [&](const char* what) {
    SCOPED_TRACE(what);
    for (int k = 0; k < 6; ++k) {
      EXPECT_EQ(set.planes[k].a, made.planes[k].a) << k;
      EXPECT_EQ(set.planes[k].d, made.planes[k].d) << k;
    }
  };
  // With this plane everything beyond z = -5 would pass, so the point at 2000 is rejected only if
  // the repeated call notices the change and makes the set again.
  set.planes[o3::kFar] = Plane{0, 0, 1, 5};
  o3::SetCameraFrustum(pm::MatrixIdentity(), projection, 0);
  expectMade("a plane written over");
  EXPECT_FALSE(o3::IsPointInFrustum(0, 0, 2000));

  o3::SetCameraFrustum(pm::MatrixIdentity(), projection, 100);
  EXPECT_FALSE(o3::IsPointInFrustum(0, 0, 101));
  o3::SetCameraFrustum(pm::MatrixTranslation(0, 0, 50), projection, 0);  // the camera at z = -50
  // The view adds 50 to z, so -40 becomes 10, which is in view. With the old view the point would
  // be behind the camera.
  EXPECT_TRUE(o3::IsPointInFrustum(0, 0, -40));
  o3::SetCameraFrustum(pm::MatrixIdentity(), pm::MatrixPerspectiveFovLH(0.5f, 1.0f, 1.0f, 1000.0f), 0);
  // Half of 0.5 radians reaches only about 25 to each side at a distance of 100, so x = -100 is
  // well outside.
  EXPECT_FALSE(o3::IsPointInFrustum(-100, 0, 100));
  o3::SetCameraFrustum(pm::MatrixIdentity(), projection, 0);
  expectMade("the first camera again");
}

TEST_F(Frustum, PortalSetsStayInsideTheSetTheyAreSeenThrough) {
  // A portal at z = 10 far wider than the camera's view there (-10 to 10).
  Vec3 eye{0, 0, 0};
  // The corners go round the portal: top right, top left, bottom left, bottom right. Their order
  // decides which side plane each edge gives.
  Vec3 c1{100, 100, 10}, c2{-100, 100, 10}, c3{-100, -100, 10}, c4{100, -100, 10};
  o3::SetFrustumPlanesFromCorners(1, eye, c1, c2, c3, c4, true);
  const o3::FrustumSet& portal = o3::FrustumPlaneSet(1);
  const o3::FrustumSet& camera = o3::FrustumPlaneSet(0);
  for (int plane : {o3::kLeft, o3::kRight, o3::kTop, o3::kBottom}) {
    // Exact equality, because the side planes are expected to be the camera's own and not
    // recomputed near them.
    EXPECT_EQ(portal.planes[plane].a, camera.planes[plane].a) << plane;
    EXPECT_EQ(portal.planes[plane].d, camera.planes[plane].d) << plane;
  }
  EXPECT_TRUE(o3::IsPointInFrustumSides(1, Vec3{0, 0, 50}));
  // At z = 50 the camera sees x up to 50 but the portal alone would let through up to 500, so 80
  // is rejected only because of the narrowing.
  EXPECT_FALSE(o3::IsPointInFrustumSides(1, Vec3{80, 0, 50}));
}

// The setup hands its matrices directly to SetCameraFrustum, so the other frustum tests do not
// depend on this call succeeding.
TEST_F(Frustum, WithoutADeviceTheCameraFrustumIsNotRead) { EXPECT_FALSE(o3::UpdateCameraFrustum(0)); }

}  // namespace
}  // namespace objtest
