// Object queries: sizes, visibility, screen positions, the view test,
// picking, lines against objects and the engine statistics.
#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "engine/camera/camera.h"
#include "engine/camera/camera_record.h"
#include "engine/commands/object3d.h"
#include "engine/object3d/primitives.h"
#include "engine/object3d/queries.h"
#include "engine/object3d/vertex_data.h"
#include "fixture.h"

namespace objtest {
namespace {

namespace pm = platform::math;

class ObjectQueries : public ObjectModule {
 protected:
  void SetUp() override {
    ObjectModule::SetUp();
    engine::camera::FillEntries(links_);
    engine::camera::Constructor();
    engine::camera::SetErrorHandler(engine::core::ErrorState());
    engine::camera::PassCoreData(core_);
    engine::camera::AutoCamOff();  // new objects leave the camera where the test put it
    core_->CurrentCamera = 0;
    core_->DisplayWidth = 640;
    core_->DisplayHeight = 480;
    // Camera 0 at (0, 0, -10) looking along +z, 90 degrees high, the whole display.
    SetCamera(Vec3{0, 0, -10}, Vec3{0, 0, 0}, platform::Viewport{0, 0, 640, 480, 0, 1});
    ClearError();
  }
  void TearDown() override {
    o3::SetMeshContainsBoxTest(nullptr);
    core_->DisplayWidth = 0;
    core_->DisplayHeight = 0;
    engine::camera::Destructor();
    ObjectModule::TearDown();
  }

  engine::camera::CameraRecord* Camera() { return links_.camera.GetCameraRecordEntry(0); }

  void SetCamera(const Vec3& eye, const Vec3& at, const platform::Viewport& view) {
    engine::camera::CameraRecord* cam = Camera();
    ASSERT_NE(cam, nullptr);
    cam->position = eye;
    cam->view = pm::MatrixLookAtLH(eye, at, Vec3{0, 1, 0});
    cam->projection = pm::MatrixPerspectiveFovLH(1.5707964f, 640.0f / 480.0f, 1.0f, 3000.0f);
    cam->viewViewport = view;
  }

  // An object of one triangle list mesh whose vertices span the given box.
  static void MakeBoxSpanning(int32_t number, Vec3 lo, Vec3 hi) {
    ASSERT_TRUE(o3::CreateObjectWithLimbs(number, "root", 1));
    o3::MeshRecord* mesh = o3::ObjectInSlot(number)->rootFrame->mesh;
    mesh->vertexFormat = static_cast<int32_t>(platform::fvf::kXyz);
    mesh->vertexSize = 12;
    ASSERT_TRUE(o3::AllocateMeshArrays(mesh, 8, 0));
    for (int i = 0; i < 8; ++i) {
      float v[3] = {(i & 1) ? hi.x : lo.x, (i & 2) ? hi.y : lo.y, (i & 4) ? hi.z : lo.z};
      std::memcpy(mesh->vertices.data() + i * 12, v, 12);
    }
    ASSERT_TRUE(o3::SetupNewObject(number, -1.0f));
  }

  // A box from (-1, -2, -3) to (1, 2, 3) at z, facing the camera with a face at z - 3.
  static void MakeBoxAt(int32_t number, float x, float y, float z) {
    MakeBoxObject(number);
    PositionObject(number, x, y, z);
  }
};

// Sizes, visibility and existence, one row per case.
TEST_F(ObjectQueries, SizesAndVisibilityTable) {
  MakeBoxObject(1);                              // box (-1, -2, -3) .. (1, 2, 3)
  InstanceObject(2, 1);                          // an instance of it
  MakeBoxSpanning(3, Vec3{-2, -1, 0}, Vec3{5, 3, 1});  // 7 wide, 4 high, 1 deep
  MakeBoxSpanning(4, Vec3{-2, -1, 0}, Vec3{5, 3, 1});
  ZRotateObject(4, 90.0f);
  FixObjectPivot(4);
  MakeBoxObject(5);
  o3::ObjectInSlot(5)->bounds.radius = 10.0f;
  ScaleObject(5, 100, 200, 300);
  ScaleObject(1, 200, 100, 100);
  ScaleObject(2, 300, 100, 100);
  MakeBoxObject(6);
  HideObject(6);

  struct Case {
    const char* what;
    std::function<float()> query;
    float expected;
  };
  const std::vector<Case> cases = {
      {"an instance exists", [] { return static_cast<float>(ObjectExist(2)); }, 1},
      {"an instance is visible", [] { return static_cast<float>(ObjectVisible(2)); }, 1},
      {"a hidden object is not visible", [] { return static_cast<float>(ObjectVisible(6)); }, 0},
      {"radius 10 at 100, 200, 300 %", [] { return ObjectSize(5); }, 20},
      {"radius 10 unscaled", [] { return ObjectSizeEx(5, 0); }, 10},
      {"y extent unscaled", [] { return ObjectSizeYEx(3, 0); }, 4},
      {"x extent unscaled", [] { return ObjectSizeXEx(3, 0); }, 7},
      {"after a 90 degree pivot y reads the x extent", [] { return ObjectSizeYEx(4, 0); }, 7},
      {"after a 90 degree pivot x reads the y extent", [] { return ObjectSizeXEx(4, 0); }, 4},
      {"scaled x: box 2 x 200 %", [] { return ObjectSizeX(1); }, 4},
      {"instance: source box x source scale x own scale", [] { return ObjectSizeX(2); }, 12},
      {"instance unscaled", [] { return ObjectSizeXEx(2, 0); }, 2},
      {"scaled z: box 6 x 100 %", [] { return ObjectSizeZ(1); }, 6},
      {"scaled y of the 300 % object", [] { return ObjectSizeY(5); }, 8},
  };
  for (const Case& c : cases) EXPECT_NEAR(c.query(), c.expected, 1e-4f) << c.what;
  EXPECT_EQ(Error(), 0);

  // A missing number: 0 and 7008; outside the range 7006.
  EXPECT_EQ(ObjectVisible(40), 0);
  EXPECT_EQ(Error(), 7008);
  ClearError();
  EXPECT_EQ(ObjectSize(40), 0.0f);
  EXPECT_EQ(Error(), 7008);
  ClearError();
  EXPECT_EQ(ObjectSizeYEx(-1, 1), 0.0f);
  EXPECT_EQ(Error(), 7006);
}

TEST_F(ObjectQueries, ScreenPositionsThroughTheCurrentCamera) {
  MakeBoxAt(1, 0, 0, 0);
  MakeBoxAt(2, 3, 2, 5);
  engine::camera::CameraRecord* cam = Camera();
  auto projected = [&](const Vec3& p) {
    return pm::Vec3Project(p, pm::Viewport{0, 0, 640, 480, 0, 1}, cam->projection, cam->view,
                           pm::MatrixIdentity());
  };
  EXPECT_EQ(ObjectScreenX(1), 320);
  EXPECT_EQ(ObjectScreenY(1), 240);
  const Vec3 p = projected(Vec3{3, 2, 5});
  EXPECT_EQ(ObjectScreenX(2), static_cast<int32_t>(p.x));
  EXPECT_EQ(ObjectScreenY(2), static_cast<int32_t>(p.y));
  EXPECT_GT(ObjectScreenX(2), 320);
  EXPECT_LT(ObjectScreenY(2), 240);

  // A camera view of half the display at (100, 50) scales into its rectangle.
  cam->viewViewport = platform::Viewport{100, 50, 320, 240, 0, 1};
  EXPECT_EQ(ObjectScreenX(1), 100 + 160);
  EXPECT_EQ(ObjectScreenY(1), 50 + 120);
  EXPECT_EQ(ObjectScreenX(2), static_cast<int32_t>(0.5f * static_cast<float>(static_cast<int32_t>(p.x)) + 100.0f));
  cam->viewViewport = platform::Viewport{0, 0, 640, 480, 0, 1};

  // Behind the camera the point comes out mirrored; on the camera plane it is 0.
  MakeBoxAt(3, 3, 0, -20);
  EXPECT_LT(ObjectScreenX(3), 320);
  MakeBoxAt(4, 3, 0, -10);
  EXPECT_EQ(ObjectScreenX(4), 0);
  EXPECT_EQ(ObjectScreenY(4), 0);
  // Before a display exists there is no size to divide by.
  core_->DisplayWidth = 0;
  EXPECT_EQ(ObjectScreenX(2), 0);
  EXPECT_EQ(ObjectScreenY(2), 0);
  EXPECT_EQ(Error(), 0);
  EXPECT_EQ(ObjectScreenX(9), 0);
  EXPECT_EQ(Error(), 7008);
}

TEST_F(ObjectQueries, InScreenTestsTheBoundingSphereAgainstEveryPlane) {
  MakeBoxAt(1, 0, 0, 0);       // straight ahead
  MakeBoxAt(2, 0, 0, -30);     // behind the camera
  MakeBoxAt(3, -200, 0, 10);   // far to the left
  MakeBoxAt(4, 0, 0, 5000);    // beyond the far plane
  // Its centre just outside the left plane, its sphere reaching in.
  const float r = o3::ObjectInSlot(1)->bounds.scaledRadius;
  ASSERT_GT(r, 1.0f);
  // At z = 10 the left plane lies at x = -20 x 4 / 3 (90 degrees high, 640 x 480).
  const float leftEdge = -20.0f * 4.0f / 3.0f;
  MakeBoxAt(5, leftEdge - 0.5f * r, 0, 10);
  MakeBoxAt(6, leftEdge - 2.0f * r, 0, 10);
  const int32_t expected[] = {1, 0, 0, 0, 1, 0};
  for (int32_t n = 1; n <= 6; ++n) EXPECT_EQ(ObjectInScreen(n), expected[n - 1]) << "object " << n;
  EXPECT_EQ(ObjectInScreen(20), 0);
  EXPECT_EQ(Error(), 7008);
}

TEST_F(ObjectQueries, PickFindsTheNearestObjectInItsRange) {
  MakeBoxAt(5, 0, 0, 0);    // front face at z = -3: 7 from the camera
  MakeBoxAt(10, 0, 0, 10);  // front face at z = 7: 17
  MakeBoxAt(12, 0, 0, 20);  // 27
  EXPECT_EQ(PickObject(320, 240, 1, 100), 5);
  EXPECT_NEAR(GetPickDistance(), 7.0f, 1e-3f);
  EXPECT_NEAR(GetPickVectorZ(), 7.0f, 1e-3f);
  EXPECT_NEAR(GetPickVectorX(), 0.0f, 1e-4f);
  // First 10, last 20: object 5 is nearer but outside the range.
  EXPECT_EQ(PickObject(320, 240, 10, 20), 10);
  EXPECT_NEAR(GetPickDistance(), 17.0f, 1e-3f);
  EXPECT_EQ(o3::GetPickObject(), 10);

  // Hidden or locked objects are never picked.
  HideObject(10);
  EXPECT_EQ(PickObject(320, 240, 10, 20), 12);
  ShowObject(10);
  LockObjectOn(10);
  EXPECT_EQ(PickObject(320, 240, 10, 20), 12);
  LockObjectOff(10);
  EXPECT_EQ(PickObject(320, 240, 10, 20), 10);

  // Empty sky: 0, and the results stay.
  EXPECT_EQ(PickObject(5, 5, 1, 100), 0);
  EXPECT_NEAR(GetPickDistance(), 17.0f, 1e-3f);
  EXPECT_EQ(o3::GetPickObject(), 10);

  // A point off centre hits the box where the ray meets it.
  const int32_t hit = PickObject(330, 240, 1, 100);
  EXPECT_EQ(hit, 5);
  EXPECT_GT(GetPickVectorX(), 0.0f);
  const float length = std::sqrt(GetPickVectorX() * GetPickVectorX() + GetPickVectorY() * GetPickVectorY() +
                                 GetPickVectorZ() * GetPickVectorZ());
  EXPECT_NEAR(length, GetPickDistance(), 1e-3f);
  EXPECT_EQ(Error(), 0);
}

TEST_F(ObjectQueries, OfTwoObjectsAtOneDistanceTheEarlierWins) {
  MakeBoxAt(8, 0, 0, 0);
  MakeBoxAt(3, 0, 0, 0);
  EXPECT_EQ(PickObject(320, 240, 1, 100), 8);
}

TEST_F(ObjectQueries, PickSeesScaledTurnedAndInstancedObjects) {
  // The bounding sphere test in front of the triangles must not lose what the triangles hit.
  MakeBoxAt(1, 30, 0, 20);
  ScaleObject(1, 1000, 100, 100);  // now 20 wide: reaches x = 20 at its left face
  InstanceObject(2, 1);
  PositionObject(2, -40, 0, 30);
  ScaleObject(2, 100, 100, 100);
  YRotateObject(2, 90.0f);  // 6 wide along x now
  o3::ObjectRecord* r1 = o3::ObjectInSlot(1);
  o3::ObjectRecord* r2 = o3::ObjectInSlot(2);
  ASSERT_NE(r1, nullptr);
  ASSERT_NE(r2, nullptr);
  auto screenOf = [&](const Vec3& p) {
    return pm::Vec3Project(p, pm::Viewport{0, 0, 640, 480, 0, 1}, Camera()->projection, Camera()->view,
                           pm::MatrixIdentity());
  };
  const Vec3 s1 = screenOf(Vec3{21.0f, 0.0f, 17.0f});  // on object 1's front face, far from its centre
  EXPECT_EQ(PickObject(static_cast<int32_t>(s1.x), static_cast<int32_t>(s1.y), 1, 2), 1);
  const Vec3 s2 = screenOf(Vec3{-41.5f, 0.0f, 29.0f});  // on the instance's front face
  EXPECT_EQ(PickObject(static_cast<int32_t>(s2.x), static_cast<int32_t>(s2.y), 1, 2), 2);
}

// Limbs moved without new object bounds and vertices moved through the vertex-data
// lock are still picked where they are now.
TEST_F(ObjectQueries, PickFollowsMovedLimbsAndEditedVertices) {
  MakeBoxObject(1, 2);  // limb 1 is an empty mesh; limb 0 the box
  MakeBoxAt(2, 0, 0, 40);
  o3::ObjectRecord* r = o3::ObjectInSlot(1);
  PositionObject(1, 0, 0, 0);
  OffsetLimb(1, 0, 30, 0, 0);  // the box now lies at x = 30, its object bounds still at 0
  auto screenOf = [&](const Vec3& p) {
    return pm::Vec3Project(p, pm::Viewport{0, 0, 640, 480, 0, 1}, Camera()->projection, Camera()->view,
                           pm::MatrixIdentity());
  };
  const Vec3 s = screenOf(Vec3{29.5f, -1.0f, -3.0f});
  EXPECT_EQ(PickObject(static_cast<int32_t>(s.x), static_cast<int32_t>(s.y), 1, 1), 1);
  OffsetLimb(1, 0, 0, 0, 0);

  // One corner of the box pulled far out through the vertex data.
  o3::MeshRecord* mesh = r->rootFrame->mesh;
  ASSERT_EQ(mesh->indexCount, 0);
  LockVertexDataForLimb(1, 0, 1);
  for (int32_t v = 0; v < GetVertexDataVertexCount(); ++v) {
    SetVertexDataPosition(v, GetVertexDataPositionX(v) - 25.0f, GetVertexDataPositionY(v), GetVertexDataPositionZ(v));
  }
  UnlockVertexData();
  const Vec3 t = screenOf(Vec3{-25.5f, -1.0f, -3.0f});
  EXPECT_EQ(PickObject(static_cast<int32_t>(t.x), static_cast<int32_t>(t.y), 1, 2), 1);
}

TEST_F(ObjectQueries, ATinyViewPicksNothingAndKeepsTheResults) {
  MakeBoxAt(1, 0, 0, 0);
  CalculatePickVector(320, 240, 50.0f);
  EXPECT_EQ(o3::GetPickObject(), 0);
  EXPECT_FLOAT_EQ(GetPickDistance(), 50.0f);
  EXPECT_NEAR(GetPickVectorZ(), 50.0f, 1e-3f);
  EXPECT_NEAR(GetPickVectorY(), 0.0f, 1e-4f);
  for (uint32_t size : {0u, 1u}) {
    Camera()->viewViewport = platform::Viewport{0, 0, size, 480, 0, 1};
    EXPECT_EQ(PickObject(0, 240, 1, 10), 0);
    CalculatePickVector(0, 240, 9.0f);
    Camera()->viewViewport = platform::Viewport{0, 0, 640, size, 0, 1};
    EXPECT_EQ(PickObject(320, 0, 1, 10), 0);
    CalculatePickVector(320, 0, 9.0f);
    EXPECT_FLOAT_EQ(GetPickDistance(), 50.0f);
    EXPECT_NEAR(GetPickVectorZ(), 50.0f, 1e-3f);
  }
}

TEST_F(ObjectQueries, IntersectObjectStopsAtTheSegmentsEnd) {
  MakeObjectPlane(1, 1000, 1000);
  XRotateObject(1, 90.0f);  // the ground at y = 0
  PositionObject(1, 0, 0, 0);
  struct Case {
    Vec3 from, to;
    float expected;
  };
  const Case cases[] = {
      {{0, 100, 0}, {0, -100, 0}, 100},
      {{0, 100, 0}, {0, 50, 0}, 0},
      {{0, 100, 0}, {0, 0, 0}, 100},
      {{5, 20, 5}, {5, -20, 5}, 20},
      {{0, 100, 0}, {0, 100, 0}, 0},
  };
  for (const Case& c : cases) {
    EXPECT_NEAR(IntersectObject(1, c.from.x, c.from.y, c.from.z, c.to.x, c.to.y, c.to.z), c.expected, 1e-3f)
        << c.from.y << " to " << c.to.y;
  }
  // The world matrix is rebuilt first: the moved plane is met where it is now.
  PositionObject(1, 0, 30, 0);
  EXPECT_NEAR(IntersectObject(1, 0, 100, 0, 0, -100, 0), 70.0f, 1e-3f);
  EXPECT_EQ(Error(), 0);
  EXPECT_EQ(IntersectObject(2, 0, 100, 0, 0, -100, 0), 0.0f);
  EXPECT_EQ(Error(), 7008);
}

TEST_F(ObjectQueries, StatisticsTable) {
  core_->FramePolygonCount = 1234;
  core_->FrameDrawCount = 56;
  engine::world::UniverseRecord* universe = engine::world::CurrentUniverse();
  ASSERT_NE(universe, nullptr);
  universe->statistics[0] = 60;
  universe->statistics[1] = 70;
  universe->statistics[2] = 80;
  universe->statistics[3] = 90;
  engine::world::SetLevelStatistics(30, 40);
  struct Case {
    int32_t kind;
    int32_t expected;
  };
  // Read twice: 8 and 9 are reset once read, the others stay.
  const Case cases[] = {{1, 1234}, {2, 0}, {3, 30}, {4, 40}, {5, 56}, {6, 60}, {7, 70}, {8, 80}, {9, 90},
                        {0, 0},    {10, 0}, {-1, 0}, {1, 1234}, {5, 56}, {6, 60}, {7, 70}, {8, 0}, {9, 0}};
  for (const Case& c : cases) EXPECT_EQ(GetObjectEngineStatistic(c.kind), c.expected) << "kind " << c.kind;
  engine::world::SetLevelStatistics(0, 0);
}

TEST_F(ObjectQueries, RecordsRootMeshDataAndServices) {
  MakeBoxObject(1);
  InstanceObject(2, 1);
  EXPECT_EQ(o3::GetObjectRecord(1), o3::ObjectInSlot(1));
  EXPECT_EQ(o3::GetObjectRecord(2), o3::ObjectInSlot(2));
  EXPECT_EQ(links_.object3d.GetObjectRecord(2), o3::ObjectInSlot(2));
  EXPECT_EQ(o3::GetObjectRecord(3), nullptr);
  EXPECT_EQ(Error(), 7008);
  ClearError();

  uint8_t* vertices = nullptr;
  int32_t count = -1, primitive = -1;
  ASSERT_TRUE(o3::GetObjectRootMeshData(1, &vertices, &count, &primitive));
  o3::MeshRecord* mesh = o3::ObjectInSlot(1)->rootFrame->mesh;
  EXPECT_EQ(vertices, mesh->vertices.data());
  EXPECT_EQ(count, 8);
  EXPECT_EQ(primitive, mesh->primitiveType);
  EXPECT_FALSE(o3::GetObjectRootMeshData(7, &vertices, &count, &primitive));
  mesh->verticesChanged = 0;
  o3::SetObjectRootMeshChanged(1);
  EXPECT_EQ(mesh->verticesChanged, 1);
  EXPECT_EQ(o3::GetEngineCoreData(), core_);
  EXPECT_EQ(o3::SharedD3DDevice(), nullptr);  // no display in this test
}

TEST_F(ObjectQueries, MeshContainsBoxAsksTheMeshTestForEveryMesh) {
  MakeBoxObject(1, 3);
  static std::vector<const o3::MeshRecord*> asked;
  static const o3::MeshRecord* answer = nullptr;
  asked.clear();
  // Without a test of its own the object asks the mesh editing code's
  // coverage test: a cube of size 4 holds a unit box at its centre but not
  // one reaching out of it; the corner-only box mesh of object 1 covers nothing.
  o3::MakeObjectCube(2, 4.0f);
  EXPECT_EQ(ObjectMeshContainsBox(2, -0.5f, -0.5f, -0.5f, 0.5f, 0.5f, 0.5f), 1);
  EXPECT_EQ(ObjectMeshContainsBox(2, 1.0f, 1.0f, 1.0f, 3.0f, 3.0f, 3.0f), 0);
  EXPECT_EQ(ObjectMeshContainsBox(1, -0.5f, -0.5f, -0.5f, 0.5f, 0.5f, 0.5f), 0);
  o3::SetMeshContainsBoxTest([](o3::MeshRecord* mesh, float x1, float, float, float x2, float, float) {
    asked.push_back(mesh);
    return mesh == answer && x1 == -0.5f && x2 == 0.5f;
  });
  answer = o3::ObjectInSlot(1)->meshes.back();
  EXPECT_EQ(ObjectMeshContainsBox(1, -0.5f, 0, 0, 0.5f, 1, 1), 1);
  EXPECT_EQ(asked.size(), o3::ObjectInSlot(1)->meshes.size());
  answer = nullptr;
  EXPECT_EQ(ObjectMeshContainsBox(1, -0.5f, 0, 0, 0.5f, 1, 1), 0);
  EXPECT_EQ(ObjectMeshContainsBox(4, -0.5f, 0, 0, 0.5f, 1, 1), 0);
  EXPECT_EQ(Error(), 7008);
}

}  // namespace
}  // namespace objtest
