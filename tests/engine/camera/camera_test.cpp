// Cameras, their view and projection, and the camera loop, on the null device
// (which keeps every state and clears its targets' pixels).
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>
#include <memory>
#include <vector>

#include "engine/camera/camera.h"
#include "engine/commands/camera.h"
#include "engine/core/core_data.h"
#include "engine/core/error.h"
#include "engine/core/module_link_table.h"
#include "platform/device.h"
#include "platform/events.h"
#include "tests/support/rotation_elements.h"

namespace {

namespace cam = engine::camera;

constexpr uint32_t kWidth = 64, kHeight = 48;
platform::Device* g_device = nullptr;

// A small stand-in for the vectors module: numbered 3-vectors.
std::map<int32_t, std::vector<float>> g_vectors;

// A stand-in for the image library: render-target images made on the device.
std::map<int32_t, std::unique_ptr<platform::Texture>> g_images;

int32_t Error() { return engine::core::ErrorState()->code; }

class CameraTest : public ::testing::Test {
 protected:
  void SetUp() override {
    engine::core::SetCoreErrorHandler(engine::core::ErrorState());
    platform::PresentParams params;
    params.backBufferWidth = kWidth;
    params.backBufferHeight = kHeight;
    device_ = platform::CreateNullDevice(params);
    g_device = device_.get();
    core_ = engine::core::GetCoreData();
    core_->Links = &links_;
    links_.display.GetDirect3DDevice = [] { return g_device; };
    links_.vectors.VectorExists = [](int32_t v) -> int32_t { return g_vectors.count(v) ? 1 : 0; };
    links_.vectors.GetVector3 = [](float* out, int32_t v) {
      for (int i = 0; i < 3; ++i) out[i] = g_vectors.count(v) ? g_vectors[v][i] : 0.0f;
      return out;
    };
    links_.vectors.SetVector3 = [](int32_t v, float x, float y, float z) { g_vectors[v] = {x, y, z}; };
    core_->CurrentSurface = device_->GetBackBuffer();
    core_->BackBuffer = device_->GetBackBuffer();
    core_->DepthSurface = device_->GetDepthStencilSurface();
    core_->DisplayWidth = static_cast<int32_t>(kWidth);
    core_->DisplayHeight = static_cast<int32_t>(kHeight);

    cam::ImageServices images;
    images.ImageLoaded = [](int32_t image) -> int32_t { return g_images.count(image) ? 1 : 0; };
    images.DeleteImage = [](int32_t image) { g_images.erase(image); };
    images.GetImageTexture = [](int32_t image) -> platform::Texture* {
      return g_images.count(image) ? g_images[image].get() : nullptr;
    };
    images.MakeRenderTargetImage = [](int32_t image, int32_t w, int32_t h, platform::Format format) {
      g_images[image] = g_device->CreateTexture(static_cast<uint32_t>(w), static_cast<uint32_t>(h), 1,
                                                platform::usage::kRenderTarget, format, platform::Pool::Default);
      return g_images[image].get();
    };
    cam::SetImageServices(images);

    cam::FillEntries(links_);
    cam::SetErrorHandler(engine::core::ErrorState());
    ASSERT_EQ(cam::Constructor(), 1);
    cam::PassCoreData(core_);
    engine::core::ErrorState()->code = 0;
  }

  void TearDown() override {
    for (int32_t c : {1, 2, 3, 5, 7, 9}) {
      if (cam::CameraExist(c)) cam::DeleteCamera(c);
    }
    cam::SetCurrentCamera(0);
    cam::Destructor();
    g_images.clear();
    g_vectors.clear();
    platform::ClearPushedEvents();
    core_->Links = nullptr;
    core_->CurrentSurface = core_->BackBuffer = core_->DepthSurface = nullptr;
    g_device = nullptr;
    device_.reset();
  }

  uint32_t Pixel(uint32_t x, uint32_t y) { return device_->ReadPixels(device_->GetBackBuffer())[y * kWidth + x]; }

  std::unique_ptr<platform::Device> device_;
  engine::core::CoreData* core_ = nullptr;
  engine::core::ModuleLinkTable links_;
};

void ExpectNear(float got, float want) { EXPECT_NEAR(got, want, 1e-4f * std::max(1.0f, std::fabs(want))); }

TEST(CameraHelpers, Wrap360) {
  struct Case { float in, want; } cases[] = {
      {-30, 330}, {725, 5}, {1e9f, 0}, {0, 0}, {359.5f, 359.5f}, {360, 0}, {-720, 0},
  };
  for (const Case& c : cases) EXPECT_FLOAT_EQ(cam::Wrap360(c.in), c.want) << c.in;
}

TEST_F(CameraTest, DefaultsOfANewCamera) {
  MakeCamera(1);
  ASSERT_EQ(Error(), 0);
  cam::CameraRecord* r = cam::GetCameraRecord(1);
  ASSERT_NE(r, nullptr);
  EXPECT_FLOAT_EQ(r->fov, 61.962135f);
  EXPECT_EQ(r->backdropOn, 1);
  EXPECT_EQ(r->backdropColour, 0xFF008000u);
  EXPECT_EQ(r->viewViewport.width, kWidth);
  EXPECT_EQ(r->viewViewport.height, kHeight);
  ExpectNear(r->aspect, static_cast<float>(kWidth) / kHeight);
  EXPECT_EQ(core_->CurrentCamera, 1);
  EXPECT_EQ(cam::CurrentCamera(), 0);  // the module's own current camera does not move
  cam::CameraRecord* zero = cam::GetCameraRecord(0);
  EXPECT_EQ(zero->backdropOn, 0);
  EXPECT_EQ(zero->backdropColour, 0xFF000080u);
}

TEST_F(CameraTest, ProjectionFromFieldOfViewInDegrees) {
  MakeCamera(1);
  SetCameraRange(1, 1, 3000);
  float m[16];
  GetCameraProjectionMatrix(m, 1);
  EXPECT_NEAR(m[5], 1.66553f, 1e-4f);
  ExpectNear(m[0], m[5] / (static_cast<float>(kWidth) / kHeight));
  ExpectNear(m[10], 3000.0f / 2999.0f);
  EXPECT_FLOAT_EQ(m[11], 1.0f);
  ExpectNear(m[14], -3000.0f / 2999.0f);
  EXPECT_FLOAT_EQ(m[15], 0.0f);

  SetCameraFOV(1, 90);
  SetCameraRange(1, 1, 3000);
  GetCameraProjectionMatrix(m, 1);
  EXPECT_NEAR(m[5], 1.0f, 1e-5f);  // cot(45 degrees): the angle was never taken as radians
}

TEST_F(CameraTest, CurrentCameraProjectionReachesTheDevice) {
  SetCameraFOV(90.0f);  // camera 0 is current
  platform::DeviceMatrix projection = device_->GetTransform(platform::TransformState::Projection);
  EXPECT_NEAR(projection.m[1][1], 1.0f, 1e-5f);
  MakeCamera(1);
  SetCameraFOV(1, 30.0f);  // not current: the device keeps camera 0's
  EXPECT_NEAR(device_->GetTransform(platform::TransformState::Projection).m[1][1], 1.0f, 1e-5f);
}

TEST_F(CameraTest, PointCameraAngles) {
  struct Case { float x, y, z, ax, ay; } cases[] = {
      {0, 0, -1, 0, 180}, {0, 10, 10, 315, 0}, {10, 0, 0, 0, 90}, {0, -10, 10, 45, 0},
  };
  for (const Case& c : cases) {
    PositionCamera(0, 0, 0, 0);
    PointCamera(0, c.x, c.y, c.z);
    EXPECT_NEAR(CameraAngleX(0), c.ax, 1e-3f) << c.x << "," << c.y << "," << c.z;
    EXPECT_NEAR(CameraAngleY(0), c.ay, 1e-3f) << c.x << "," << c.y << "," << c.z;
    EXPECT_FLOAT_EQ(CameraAngleZ(0), 0.0f);
    // The camera then looks at the point.
    float len = std::sqrt(c.x * c.x + c.y * c.y + c.z * c.z);
    EXPECT_NEAR(CameraLookX(0), c.x / len, 1e-5f);
    EXPECT_NEAR(CameraLookY(0), c.y / len, 1e-5f);
    EXPECT_NEAR(CameraLookZ(0), c.z / len, 1e-5f);
  }
}

TEST_F(CameraTest, ViewMatrixTakesTheCameraToTheOriginLookingAlongZ) {
  PositionCamera(0, 5, 2, -3);
  RotateCamera(0, 20, 70, 0);
  float v[16];
  GetCameraViewMatrix(v, 0);
  platform::math::Mat4 view;
  std::memcpy(view.m, v, sizeof v);
  platform::math::Vec3 eye = platform::math::Vec3TransformCoord({5, 2, -3}, view);
  EXPECT_NEAR(eye.x, 0, 1e-4f);
  EXPECT_NEAR(eye.y, 0, 1e-4f);
  EXPECT_NEAR(eye.z, 0, 1e-4f);
  platform::math::Vec3 ahead{5 + 10 * CameraLookX(0), 2 + 10 * CameraLookY(0), -3 + 10 * CameraLookZ(0)};
  platform::math::Vec3 seen = platform::math::Vec3TransformCoord(ahead, view);
  EXPECT_NEAR(seen.x, 0, 1e-4f);
  EXPECT_NEAR(seen.y, 0, 1e-4f);
  EXPECT_NEAR(seen.z, 10, 1e-4f);
  EXPECT_EQ(device_->GetTransform(platform::TransformState::View).m[3][2], view.m[3][2]);
}

// The view of each rotation order: right, up and look (the rows of the
// rotation) as its first three columns, and the position taken into them.
TEST_F(CameraTest, ViewMatrixOfEachRotationOrder) {
  struct Case {
    const char* what;
    void (*order)(int32_t);
    testsupport::EulerOrder elements;
  } cases[] = {
      {"XYZ", cam::SetCameraRotationXYZ, testsupport::EulerOrder::kXYZ},
      {"ZYX", cam::SetCameraRotationZYX, testsupport::EulerOrder::kZYX},
  };
  const float position[3] = {5, 2, -3};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    c.order(0);
    PositionCamera(0, position[0], position[1], position[2]);
    RotateCamera(0, 25, -70, 130);
    const testsupport::Rotation3 r = testsupport::RotationElements(25, -70, 130, c.elements);
    float v[16];
    GetCameraViewMatrix(v, 0);
    for (int row = 0; row < 3; ++row) {
      for (int column = 0; column < 3; ++column) {
        EXPECT_NEAR(v[4 * row + column], r.m[column][row], 1e-6f) << "row " << row << " column " << column;
      }
      EXPECT_EQ(v[4 * row + 3], 0.0f);
    }
    for (int axis = 0; axis < 3; ++axis) {
      const float along = position[0] * r.m[axis][0] + position[1] * r.m[axis][1] + position[2] * r.m[axis][2];
      EXPECT_NEAR(v[12 + axis], -along, 1e-5f) << "axis " << axis;
    }
    EXPECT_NEAR(CameraLookX(0), r.m[2][0], 1e-6f);
    EXPECT_NEAR(CameraLookY(0), r.m[2][1], 1e-6f);
    EXPECT_NEAR(CameraLookZ(0), r.m[2][2], 1e-6f);
  }
}

// Two cameras turned in turn, one axis at a time or several at once: each
// view is the one its own angles give, whatever the other camera was built with.
TEST_F(CameraTest, EachCameraTurnedInTurnHasTheViewOfItsOwnAngles) {
  MakeCamera(1);
  struct Step {
    int32_t camera;
    float x, y, z;
  } steps[] = {
      {0, 25, -70, 130}, {1, 25, -70, 130}, {0, 25, 10, 130}, {1, 25, -70, 130}, {1, -40, -70, 130},
      {0, -40, 10, 130}, {0, -40, 10, 0},   {1, 0, 0, 0},     {0, 0, 0, 0},      {1, 0, 33, -0.0f},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(testing::Message() << "camera " << step.camera << " at " << step.x << ", " << step.y << ", "
                                    << step.z);
    RotateCamera(step.camera, step.x, step.y, step.z);
    const testsupport::Rotation3 r = testsupport::RotationElements(step.x, step.y, step.z, testsupport::EulerOrder::kXYZ);
    float v[16];
    GetCameraViewMatrix(v, step.camera);
    for (int row = 0; row < 3; ++row) {
      for (int column = 0; column < 3; ++column) EXPECT_NEAR(v[4 * row + column], r.m[column][row], 1e-6f);
    }
  }
}

// The camera loop builds each camera's view again only when something it is
// built from changed; a record changed in place (as a plug-in writes it), a
// view written over, or the device's view set by someone else between two
// frames all still end with the camera's own view on the device.
TEST_F(CameraTest, EachPassHandsTheDeviceTheViewOfTheRecordAsItIsNow) {
  PositionCamera(0, 5, 2, -3);
  RotateCamera(0, 20, 70, 0);
  auto passView = [&] {
    cam::BeginCameraLoop(0);
    platform::DeviceMatrix seen = device_->GetTransform(platform::TransformState::View);
    while (cam::NextCamera(1) == 0) {
    }
    return seen;
  };
  auto expectView = [&](const platform::DeviceMatrix& seen, const char* what) {
    SCOPED_TRACE(what);
    float v[16];
    GetCameraViewMatrix(v, 0);
    EXPECT_EQ(std::memcmp(seen.m, v, sizeof v), 0);
  };
  const platform::DeviceMatrix first = passView();
  expectView(first, "first pass");

  platform::DeviceMatrix other{};
  other.m[0][0] = other.m[1][1] = other.m[2][2] = other.m[3][3] = 2.0f;
  device_->SetTransform(platform::TransformState::View, other);
  EXPECT_EQ(std::memcmp(passView().m, first.m, sizeof first.m), 0) << "the device's view set by another module";

  cam::CameraRecord* r = cam::GetCameraRecord(0);
  r->position = {1, 1, 1};
  platform::DeviceMatrix moved = passView();
  EXPECT_NE(std::memcmp(moved.m, first.m, sizeof first.m), 0);
  EXPECT_NEAR(moved.m[3][2], -(1 * r->look.x + 1 * r->look.y + 1 * r->look.z), 1e-5f);

  r->angles = {0, 0, 0};
  platform::DeviceMatrix turned = passView();
  EXPECT_EQ(turned.m[0][0], 1.0f);
  EXPECT_EQ(turned.m[2][2], 1.0f);
  EXPECT_EQ(turned.m[3][0], -1.0f);

  r->view.m[3][0] = 99.0f;  // written over: built again from position and angles
  EXPECT_EQ(passView().m[3][0], -1.0f);

  // Built again after the change, both rotation orders give their own view.
  RotateCamera(0, 25, -70, 130);
  const platform::DeviceMatrix xyz = passView();
  cam::SetCameraRotationZYX(0);
  const platform::DeviceMatrix zyx = passView();
  EXPECT_NE(std::memcmp(xyz.m, zyx.m, sizeof xyz.m), 0);
  expectView(zyx, "rotation order changed");
}

TEST_F(CameraTest, MovesAlongTheCameraAxes) {
  YRotateCamera(0, 90);  // looking along +x, right is -z
  MoveCamera(0, 10);
  ExpectNear(CameraPositionX(0), 10);
  MoveCameraRight(0, 4);
  EXPECT_NEAR(CameraPositionZ(0), -4, 1e-4f);
  MoveCameraUp(0, 3);
  MoveCameraDown(0, 1);
  EXPECT_NEAR(CameraPositionY(0), 2, 1e-5f);
}

TEST_F(CameraTest, FreeFlightTurnsAboutTheCameraAxes) {
  TurnCameraLeft(0, 90);
  EXPECT_NEAR(CameraLookX(0), -1, 1e-5f);
  EXPECT_NEAR(CameraLookZ(0), 0, 1e-5f);
  TurnCameraRight(0, 90);
  PitchCameraUp(0, 90);  // look turns to +y... or -y: up pitches the nose up
  EXPECT_NEAR(std::fabs(CameraLookY(0)), 1, 1e-5f);
  PitchCameraDown(0, 90);
  EXPECT_NEAR(CameraLookZ(0), 1, 1e-5f);
  // A rotate command leaves free flight and takes the angles again.
  RotateCamera(0, 0, 90, 0);
  EXPECT_NEAR(CameraLookX(0), 1, 1e-5f);
}

TEST_F(CameraTest, AutoCameraFocus) {
  AutoCameraFocus(0, 0, 0, 10);
  ExpectNear(CameraPositionX(0), 0);
  ExpectNear(CameraPositionY(0), 5);
  ExpectNear(CameraPositionZ(0), -30);
  EXPECT_EQ(cam::GetCameraRecord(0)->backdropOn, 1);  // the first object switches the backdrop on
  AutoCameraFocus(0, 0, 0, 0);
  ExpectNear(CameraPositionZ(0), -2);
  AutoCamOff();
  AutoCameraFocus(50, 50, 50, 10);
  ExpectNear(CameraPositionZ(0), -2);
  AutoCamOn();
}

TEST_F(CameraTest, FollowMovesOneSmoothStepTowardsTheTarget) {
  // Desired place: behind (0, 0, 0) at angle 0, distance 10, height 4 -> (0, 4, -10).
  PositionCamera(0, 0, 0, -30);
  SetCameraToFollow(0, 0, 0, 0, 0, 10, 4, 1, 0);
  EXPECT_NEAR(CameraPositionX(0), 0, 1e-4f);
  EXPECT_NEAR(CameraPositionY(0), 4, 1e-4f);
  EXPECT_NEAR(CameraPositionZ(0), -10, 1e-4f);
  PositionCamera(0, 0, 0, -30);
  SetCameraToFollow(0, 0, 0, 0, 0, 10, 4, 2, 0);
  EXPECT_NEAR(CameraPositionY(0), 2, 1e-4f);
  EXPECT_NEAR(CameraPositionZ(0), -20, 1e-4f);
  // No smoothing at all moves at once instead of losing the position.
  PositionCamera(0, 0, 0, -30);
  SetCameraToFollow(0, 0, 0, 0, 0, 10, 4, 0, 0);
  EXPECT_NEAR(CameraPositionZ(0), -10, 1e-4f);
  // Followed at one angle, another and the first again, by two cameras in
  // turn: each lands where its own angle puts it.
  MakeCamera(1);
  const struct {
    int32_t camera;
    float angle;
  } steps[] = {{0, 90}, {1, 90}, {1, 180}, {0, 90}, {0, 270}, {1, 180}, {0, 90}};
  for (const auto& step : steps) {
    SCOPED_TRACE(testing::Message() << "camera " << step.camera << " at " << step.angle);
    PositionCamera(step.camera, 0, 0, 0);
    SetCameraToFollow(step.camera, 0, 0, 0, step.angle, 10, 4, 1, 0);
    const double a = step.angle * M_PI / 180.0;
    EXPECT_NEAR(CameraPositionX(step.camera), -10 * std::sin(a), 1e-4f);
    EXPECT_NEAR(CameraPositionY(step.camera), 4, 1e-4f);
    EXPECT_NEAR(CameraPositionZ(step.camera), -10 * std::cos(a), 1e-4f);
  }
}

TEST_F(CameraTest, ArrowKeys) {
  RotateCamera(0, 30, 0, 40);
  ControlCameraUsingArrowKeys(0, 5, 10);  // no key down
  EXPECT_FLOAT_EQ(CameraAngleX(0), 0);
  EXPECT_FLOAT_EQ(CameraAngleZ(0), 0);
  EXPECT_FLOAT_EQ(CameraPositionZ(0), 0);

  platform::Event down;
  down.type = platform::EventType::KeyDown;
  down.key = 0x26;  // up arrow
  platform::PushEvent(down);
  down.key = 0x27;  // right arrow
  platform::PushEvent(down);
  platform::Event e;
  while (platform::PollEvent(e)) {
  }
  ControlCameraUsingArrowKeys(0, 5, 10);
  EXPECT_NEAR(CameraPositionZ(0), 5, 1e-5f);
  EXPECT_FLOAT_EQ(CameraAngleY(0), 10);

  platform::Event up;
  up.type = platform::EventType::KeyUp;
  up.key = 0x26;
  platform::PushEvent(up);
  up.key = 0x27;
  platform::PushEvent(up);
  while (platform::PollEvent(e)) {
  }
  ControlCameraUsingArrowKeys(0, 5, 10);
  EXPECT_FLOAT_EQ(CameraAngleY(0), 10);
}

TEST_F(CameraTest, ErrorCodes) {
  struct Case { const char* what; void (*run)(); int32_t code; } cases[] = {
      {"make camera 0", [] { MakeCamera(0); }, 7205},
      {"delete camera 0", [] { DeleteCamera(0); }, 7205},
      {"make an existing camera", [] { MakeCamera(1); MakeCamera(1); }, 7202},
      {"current camera missing", [] { SetCurrentCamera(5); }, 7203},
      {"negative number", [] { PositionCamera(-1, 0, 0, 0); }, 7201},
      {"above the range", [] { MoveCamera(22000001, 1); }, 7201},
      {"missing camera", [] { PointCamera(9, 1, 1, 1); }, 7203},
      {"backdrop image out of range", [] { TextureBackdrop(0, 22000001); }, 501},
      {"backdrop image not loaded", [] { TextureBackdrop(0, 4); }, 502},
      {"image number out of range", [] { cam::SetCameraToImage(0, 0, 16, 16); }, 501},
      {"vector missing", [] { PositionCameraToVector3(0, 12); }, 7801},
      {"stereo", [] { SetCameraStereo(0, 1); }, 116},
      {"stereo of a missing camera", [] { SetCameraStereo(9, 2); }, 116},
  };
  for (const Case& c : cases) {
    engine::core::ErrorState()->code = 0;
    c.run();
    EXPECT_EQ(Error(), c.code) << c.what;
  }
  engine::core::ErrorState()->code = 0;
  SetCurrentCamera(0);
  EXPECT_EQ(Error(), 0);
  EXPECT_FLOAT_EQ(CameraPositionX(9), 0.0f);
  EXPECT_EQ(CameraExist(0), 1);
  EXPECT_EQ(CameraExist(9), 0);
  EXPECT_EQ(cam::GetCameraRecord(0)->stereoMode, 0);  // the unsupported entry changed nothing
}

TEST_F(CameraTest, NoNumberFormsFollowTheCurrentCamera) {
  MakeCamera(2);
  SetCurrentCamera(2);
  PositionCamera(1.0f, 2.0f, 3.0f);
  EXPECT_FLOAT_EQ(CameraPositionY(2), 2.0f);
  EXPECT_FLOAT_EQ(CameraPositionY(0), 0.0f);
  EXPECT_FLOAT_EQ(CameraPositionZ(), 3.0f);
  SetCameraRotationZYX();  // acts on camera 0
  EXPECT_EQ(cam::GetCameraRecord(0)->rotationOrder, 0);
  EXPECT_EQ(cam::GetCameraRecord(2)->rotationOrder, 1);
}

TEST_F(CameraTest, CameraView) {
  MakeCamera(1);
  SetCameraView(1, 10, 20, 110, 220);
  const cam::CameraRecord* r = cam::GetCameraRecord(1);
  EXPECT_EQ(r->viewViewport, (platform::Viewport{10, 20, 100, 200, 0.0f, 1.0f}));
  EXPECT_EQ(r->fullViewport.width, 100u);  // widened to the new view
  EXPECT_EQ(r->fullViewport.height, kHeight);
}

TEST_F(CameraTest, VectorsCarryPositionAndAngles) {
  g_vectors[1] = {4, 5, 6};
  g_vectors[2] = {0, 90, 0};
  g_vectors[3] = {0, 0, 0};
  PositionCameraToVector3(0, 1);
  RotateCameraToVector3(0, 2);
  EXPECT_FLOAT_EQ(CameraPositionY(0), 5);
  EXPECT_NEAR(CameraLookX(0), 1, 1e-5f);
  SetVector3ToCameraPosition(3, 0);
  EXPECT_EQ(g_vectors[3], (std::vector<float>{4, 5, 6}));
  SetVector3ToCameraRotation(3, 0);
  EXPECT_EQ(g_vectors[3], (std::vector<float>{0, 90, 0}));
}

TEST_F(CameraTest, DeviceResetRestoresCameraZeroAndKeepsTheOthers) {
  MakeCamera(1);
  PositionCamera(1, 7, 8, 9);
  PositionCamera(0, 1, 1, 1);
  ColorBackdrop(0, 0xFF112233u);
  SetCurrentCamera(1);
  cam::CameraRefreshD3D(0);
  cam::CameraRefreshD3D(1);
  EXPECT_EQ(cam::CurrentCamera(), 0);
  EXPECT_FLOAT_EQ(CameraPositionX(0), 0);
  EXPECT_EQ(cam::GetCameraRecord(0)->backdropColour, 0xFF000080u);
  EXPECT_FLOAT_EQ(CameraPositionX(1), 7);
  EXPECT_EQ(CameraExist(1), 1);
}

TEST_F(CameraTest, RecordEntryHandsOutProjectionThenView) {
  MakeCamera(3);
  PositionCamera(3, 1, 2, 3);
  ASSERT_NE(links_.camera.GetCameraRecordEntry, nullptr);
  auto* floats = reinterpret_cast<const float*>(links_.camera.GetCameraRecordEntry(3));
  float view[16], projection[16];
  GetCameraViewMatrix(view, 3);
  GetCameraProjectionMatrix(projection, 3);
  for (int i = 0; i < 16; ++i) {
    EXPECT_EQ(floats[i], projection[i]);
    EXPECT_EQ(floats[16 + i], view[i]);
  }
  EXPECT_EQ(links_.camera.GetCameraRecordEntry(4), nullptr);
  GetCameraViewMatrix(view, 4);  // a missing camera gives the identity
  EXPECT_EQ(view[0], 1.0f);
  EXPECT_EQ(view[12], 0.0f);
}

// ---- The camera loop ----

TEST_F(CameraTest, LoopVisitsCamerasInAscendingNumber) {
  MakeCamera(7);
  MakeCamera(3);
  std::vector<int32_t> visited;
  cam::BeginCameraLoop(0);
  do {
    visited.push_back(cam::GetPassCamera());
    EXPECT_EQ(core_->LoopCamera, cam::GetPassCamera());
  } while (cam::NextCamera(1) == 0);
  EXPECT_EQ(visited, (std::vector<int32_t>{0, 3, 7}));
  EXPECT_EQ(cam::GetPassCamera(), -1);
  EXPECT_EQ(core_->LoopCamera, -1);
}

TEST_F(CameraTest, PreparingSetsViewportClearsWithTheBackdropAndPutsTheViewportBack) {
  BackdropOn(0);
  ColorBackdrop(0, 0xFF0000FFu);
  MakeCamera(1);  // backdrop on, green
  SetCameraView(1, 8, 4, 24, 20);
  cam::BeginCameraLoop(0);
  EXPECT_EQ(Pixel(0, 0), 0xFF0000FFu);
  EXPECT_EQ(Pixel(kWidth - 1, kHeight - 1), 0xFF0000FFu);
  ASSERT_EQ(cam::NextCamera(1), 0);
  EXPECT_EQ(device_->GetViewport(), (platform::Viewport{8, 4, 16, 16, 0.0f, 1.0f}));
  EXPECT_EQ(Pixel(8, 4), 0xFF008000u);
  EXPECT_EQ(Pixel(23, 19), 0xFF008000u);
  EXPECT_EQ(Pixel(7, 4), 0xFF0000FFu);   // outside camera 1's view
  EXPECT_EQ(Pixel(24, 19), 0xFF0000FFu);
  ASSERT_EQ(cam::NextCamera(1), 1);
  EXPECT_EQ(device_->GetViewport().width, kWidth);
  EXPECT_EQ(device_->GetViewport().height, kHeight);
}

TEST_F(CameraTest, BackdropOffClearsOnlyDepthAndNoPrepareTouchesNothing) {
  device_->Clear(0, nullptr, platform::clear::kTarget, 0xFF123456u, 1.0f, 0);
  MakeCamera(1);
  SetCameraView(1, 0, 0, 16, 16);
  BackdropOff(1);
  MakeCamera(2);
  SetCameraView(2, 32, 0, 48, 16);
  uint64_t clears = device_->Stats().clears;
  cam::BeginCameraLoop(1);  // no clear for camera 0
  EXPECT_EQ(device_->Stats().clears, clears);
  ASSERT_EQ(cam::NextCamera(1), 0);
  EXPECT_EQ(device_->Stats().clears, clears + 1);  // depth and stencil only
  EXPECT_EQ(Pixel(0, 0), 0xFF123456u);
  ASSERT_EQ(cam::NextCamera(0), 0);  // camera 2 is skipped: its view is never set nor cleared
  EXPECT_EQ(cam::GetPassCamera(), 2);
  EXPECT_EQ(device_->GetViewport().x, 0u);
  EXPECT_EQ(Pixel(40, 8), 0xFF123456u);
  EXPECT_EQ(cam::NextCamera(1), 1);
}

TEST_F(CameraTest, ClipPlaneIsOnForItsCameraAndOffAfterTheLoop) {
  MakeCamera(1);
  SetCameraClip(1, 1, 0, 2, 0, 0, 1, 0);
  EXPECT_EQ(cam::GetCameraRecord(1)->clipMode, 1);
  cam::BeginCameraLoop(0);
  EXPECT_EQ(device_->GetRenderState(platform::RenderState::ClipPlaneEnable), 0u);
  cam::NextCamera(1);
  EXPECT_EQ(device_->GetRenderState(platform::RenderState::ClipPlaneEnable), 1u);
  cam::NextCamera(1);
  EXPECT_EQ(device_->GetRenderState(platform::RenderState::ClipPlaneEnable), 0u);

  // A device without user clip planes keeps every camera at mode 0.
  platform::Caps caps = device_->GetCaps();
  caps.maxUserClipPlanes = 0;
  device_->SetCaps(caps);
  cam::CameraRefreshD3D(0);
  cam::CameraRefreshD3D(1);
  SetCameraClip(1, 2, 0, 0, 0, 0, 1, 0);
  EXPECT_EQ(cam::GetCameraRecord(1)->clipMode, 0);
}

TEST_F(CameraTest, ImageCameraDrawsIntoItsImageAndTheScreenComesBack) {
  MakeCamera(1);
  cam::SetCameraToImage(1, 5, 32, 16);
  ASSERT_EQ(Error(), 0);
  ASSERT_TRUE(g_images.count(5));
  const cam::CameraRecord* r = cam::GetCameraRecord(1);
  EXPECT_EQ(r->image, 5);
  EXPECT_EQ(r->viewViewport, (platform::Viewport{0, 0, 32, 16, 0.0f, 1.0f}));
  platform::Surface* imageSurface = g_images[5]->SurfaceLevel(0);
  EXPECT_EQ(r->renderSurface, imageSurface);

  cam::BeginCameraLoop(0);
  ASSERT_EQ(cam::NextCamera(1), 0);
  EXPECT_EQ(device_->GetRenderTarget(0), imageSurface);
  EXPECT_NE(device_->GetDepthStencilSurface(), core_->DepthSurface);
  std::vector<uint32_t> pixels = device_->ReadPixels(imageSurface);
  EXPECT_EQ(pixels[0], 0xFF008000u);
  EXPECT_EQ(pixels[32 * 16 - 1], 0xFF008000u);
  ASSERT_EQ(cam::NextCamera(1), 1);
  EXPECT_EQ(device_->GetRenderTarget(0), device_->GetBackBuffer());
  EXPECT_EQ(device_->GetDepthStencilSurface(), core_->DepthSurface);

  // A second call on a camera that already has a target changes nothing.
  cam::SetCameraToImage(1, 6, 8, 8);
  EXPECT_FALSE(g_images.count(6));
  EXPECT_EQ(cam::GetCameraRecord(1)->image, 5);
}

TEST_F(CameraTest, SharedDepthSurfaceCoversEveryImageTarget) {
  struct Step { int32_t camera, width, height; uint32_t wantW, wantH; } steps[] = {
      {1, 256, 256, 256, 256},
      {2, 512, 128, 512, 256},  // wider: made anew, and still as high as the first target
      {3, 128, 128, 512, 256},  // fits: kept
  };
  for (const Step& s : steps) {
    MakeCamera(s.camera);
    cam::SetCameraToImage(s.camera, s.camera + 10, s.width, s.height);
    uint32_t w = 0, h = 0;
    cam::SharedDepthSize(&w, &h);
    EXPECT_EQ(w, s.wantW) << s.camera;
    EXPECT_EQ(h, s.wantH) << s.camera;
  }
  cam::CameraRefreshD3D(0);
  uint32_t w = 1, h = 1;
  cam::SharedDepthSize(&w, &h);
  EXPECT_EQ(w, 0u);
  EXPECT_EQ(h, 0u);
}

TEST_F(CameraTest, RestoreCameraTargetPutsTheScreenBack) {
  MakeCamera(1);
  cam::SetCameraToImage(1, 5, 16, 16);
  SetCameraView(0, 0, 0, 32, 24);
  device_->SetRenderTarget(0, g_images[5]->SurfaceLevel(0));
  cam::RestoreCameraTarget(0);
  EXPECT_EQ(device_->GetRenderTarget(0), device_->GetBackBuffer());
  EXPECT_EQ(device_->GetViewport().width, kWidth);  // camera 0's full viewport
}

}  // namespace
