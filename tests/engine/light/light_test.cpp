// Lights and the scene-wide light settings, checked on the null device's state.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "engine/commands/light.h"
#include "engine/core/core_data.h"
#include "engine/core/error.h"
#include "engine/core/module_link_table.h"
#include "engine/light/light.h"
#include "platform/device.h"

namespace {

namespace lit = engine::light;

// The device link set in SetUp is a lambda without captures, so it reaches the device through this
// pointer. The fixture's device_ owns the device.
platform::Device* g_device = nullptr;

int32_t Error() { return engine::core::ErrorState()->code; }

// Gives each test a null device, a link table and a freshly constructed light library. The order
// in SetUp counts: device, links and error handler are in place before the library is constructed
// and handed the core data.
class LightTest : public ::testing::Test {
 protected:
  void SetUp() override {
    engine::core::SetCoreErrorHandler(engine::core::ErrorState());
    device_ = platform::CreateNullDevice(platform::PresentParams{});
    g_device = device_.get();
    core_ = engine::core::GetCoreData();
    core_->Links = &links_;
    links_.display.GetDirect3DDevice = [] { return g_device; };
    lit::FillEntries(links_);
    lit::SetErrorHandler(engine::core::ErrorState());
    ASSERT_EQ(lit::Constructor(), 1);
    // Neither on nor off, so the first test can tell that PassCoreData really wrote 0.
    core_->FogFlag = 5;
    lit::PassCoreData(core_);
    // Cleared last, so that a test sees just the codes its own commands raise.
    engine::core::ErrorState()->code = 0;
  }
  void TearDown() override {
    // The library goes first, while the links and the device still exist. The core data outlives
    // the fixture, so its pointer to links_ is cleared after that.
    lit::Destructor();
    core_->Links = nullptr;
    g_device = nullptr;
    device_.reset();
  }
  platform::Light DeviceLight(uint32_t index) {
    platform::Light l;
    EXPECT_EQ(device_->GetLight(index, l), platform::Result::Ok);
    return l;
  }
  // Returns the raw 32 bits; states that hold a float have to go through BitsFloat.
  uint32_t State(platform::RenderState s) { return device_->GetRenderState(s); }

  std::unique_ptr<platform::Device> device_;
  engine::core::CoreData* core_ = nullptr;
  engine::core::ModuleLinkTable links_;
};

TEST_F(LightTest, SetUpGivesLightZeroAmbientAndFogOff) {
  EXPECT_EQ(core_->FogFlag, 0);
  EXPECT_EQ(LightExist(0), 1);
  // The type numbers are 1 for directional, 2 for point and 3 for spot; a missing light gives -1.
  EXPECT_EQ(LightType(0), 1);
  platform::Light l = DeviceLight(0);
  EXPECT_EQ(l.type, platform::LightType::Directional);
  EXPECT_EQ(l.direction, (platform::Vector3{0.1f, -0.7f, 0.2f}));  // not normalised
  EXPECT_FLOAT_EQ(l.range, 5000.0f);
  EXPECT_TRUE(device_->LightEnabled(0));
  // White at 25 percent: 255 * 0.25 = 63.75, cut to 63 or 0x3F in each channel.
  EXPECT_EQ(State(platform::RenderState::Ambient), 0xFF3F3F3Fu);
  EXPECT_EQ(State(platform::RenderState::FogEnable), 0u);
}

TEST_F(LightTest, NewLightIsAnEnabledWhitePointLight) {
  MakeLight(1);
  ASSERT_EQ(Error(), 0);
  platform::Light l = DeviceLight(1);
  EXPECT_EQ(l.type, platform::LightType::Point);
  EXPECT_EQ(l.position, (platform::Vector3{0, 0, 0}));
  EXPECT_EQ(l.diffuse, (platform::ColorValue{1, 1, 1, 0}));
  EXPECT_FLOAT_EQ(l.range, 1000.0f);
  EXPECT_FLOAT_EQ(l.attenuation0, 1.0f);
  // The quadratic term is 9 / range squared, here 9 / 1000000.
  EXPECT_NEAR(l.attenuation2, 9.0e-6f, 1e-8f);
  EXPECT_TRUE(device_->LightEnabled(1));
  EXPECT_EQ(LightType(1), 2);
  EXPECT_EQ(LightVisible(1), 1);
  EXPECT_FLOAT_EQ(LightRange(1), 1000.0f);
}

TEST_F(LightTest, RangeSetsQuadraticAttenuation) {
  MakeLight(1);
  SetLightRange(1, 300);
  platform::Light l = DeviceLight(1);
  // 9 / (300 * 300) = 0.0001.
  EXPECT_NEAR(l.attenuation2, 0.0001f, 1e-10f);
  EXPECT_FLOAT_EQ(l.range, 300.0f);
  // The point and spot commands take the stored range.
  SetSpotLight(1, 20, 40);
  l = DeviceLight(1);
  EXPECT_FLOAT_EQ(l.range, 300.0f);
  EXPECT_EQ(l.type, platform::LightType::Spot);
  // The commands take degrees, the device radians: 20 degrees become about 0.349.
  EXPECT_NEAR(l.theta, 20 * 0.017453292f, 1e-6f);
  EXPECT_NEAR(l.phi, 40 * 0.017453292f, 1e-6f);
  EXPECT_EQ(l.direction, (platform::Vector3{0, -1, 0}));
  EXPECT_EQ(LightType(1), 3);
}

TEST_F(LightTest, KindCommandsResetTheColourAndStoredSettersWaitForTheNextApply) {
  MakeLight(1);
  // The colour is packed as red, green, blue from the third byte down: FF, 80 and 00 give 1, 128 /
  // 255 and 0.
  ColorLight(1, 0x00FF8000u);
  platform::Light l = DeviceLight(1);
  EXPECT_FLOAT_EQ(l.diffuse.r, 1.0f);
  EXPECT_FLOAT_EQ(l.diffuse.g, 128.0f / 255.0f);
  EXPECT_FLOAT_EQ(l.diffuse.b, 0.0f);
  SetPointLight(1, 1, 2, 3);
  // Setting the kind puts the colour back to white, so a caller has to colour the light
  // afterwards.
  EXPECT_EQ(DeviceLight(1).diffuse, (platform::ColorValue{1, 1, 1, 0}));

  // Alpha comes first in the arguments and last in ColorValue. The device keeps the old white
  // until PositionLight sends the whole light again.
  SetLightSpecular(1, 1, 0.5f, 0.25f, 0.125f);
  EXPECT_EQ(DeviceLight(1).specular, (platform::ColorValue{1, 1, 1, 1}));
  PositionLight(1, 4, 5, 6);
  EXPECT_EQ(DeviceLight(1).specular, (platform::ColorValue{0.5f, 0.25f, 0.125f, 1}));
  EXPECT_FLOAT_EQ(LightPositionY(1), 5.0f);
}

TEST_F(LightTest, DirectionFromAnglesAndBack) {
  MakeLight(1);
  struct Case { float ax, ay; } cases[] = {{0, 0}, {0, 90}, {60, 0}, {30, 200}, {315, 45}};
  for (const Case& c : cases) {
    // The roll stays 0, because a direction alone cannot carry it back.
    RotateLight(1, c.ax, c.ay, 0);
    platform::math::Vec3 angles =
        lit::DirectionToAngles({LightDirectionX(1), LightDirectionY(1), LightDirectionZ(1)});
    // The small offset handles the wrap at 360: 359.9999 returned for 0 becomes 0.0009 after the
    // remainder and is compared with 0.001, not with a value a full turn away.
    EXPECT_NEAR(std::fmod(angles.x + 0.001f, 360.0f), std::fmod(c.ax + 0.001f, 360.0f), 2e-3f) << c.ax << " " << c.ay;
    EXPECT_NEAR(std::fmod(angles.y + 0.001f, 360.0f), std::fmod(c.ay + 0.001f, 360.0f), 2e-3f) << c.ax << " " << c.ay;
  }
  RotateLight(1, 90, 0, 0);  // pitched down
  EXPECT_NEAR(LightDirectionY(1), -1.0f, 1e-6f);
  PositionLight(1, 0, 10, 0);
  PointLight(1, 0, 10, 5);
  // From 0, 10, 0 to 0, 10, 5 the difference is 0, 0, 5, which normalises to a z of 1.
  EXPECT_NEAR(LightDirectionZ(1), 1.0f, 1e-6f);
}

TEST_F(LightTest, AmbientColour) {
  // Each channel is multiplied by the percentage and cut, not rounded: 255 at 50 percent is 127.5
  // and gives 0x7F. The top byte is FF in every row, even at 0 percent.
  struct Case { uint32_t colour; int32_t percent; uint32_t want; } cases[] = {
      {0xFFFFFF, 25, 0xFF3F3F3Fu}, {0xFFFFFF, 100, 0xFFFFFFFFu}, {0xFFFFFF, 50, 0xFF7F7F7Fu},
      {0x804020, 50, 0xFF402010u}, {0xFFFFFF, 0, 0xFF000000u},
  };
  for (const Case& c : cases) {
    ColorAmbientLight(c.colour);
    SetAmbientLight(c.percent);
    EXPECT_EQ(State(platform::RenderState::Ambient), c.want) << std::hex << c.colour << " " << std::dec << c.percent;
  }
}

TEST_F(LightTest, FogAndSwitches) {
  FogColorRGB(128, 128, 128);
  // 128 is 0x80. Unlike the ambient colour, the fog colour has a top byte of 0.
  EXPECT_EQ(State(platform::RenderState::FogColor), 0x00808080u);
  FogRange(10, 500);
  FogOn();
  EXPECT_EQ(core_->FogFlag, 1);
  EXPECT_EQ(State(platform::RenderState::FogEnable), 1u);
  EXPECT_EQ(State(platform::RenderState::FogVertexMode), static_cast<uint32_t>(platform::FogMode::Linear));
  // Render states are 32-bit integers, so the fog limits are stored as the bit pattern of a float.
  EXPECT_FLOAT_EQ(platform::BitsFloat(State(platform::RenderState::FogStart)), 10.0f);
  EXPECT_FLOAT_EQ(platform::BitsFloat(State(platform::RenderState::FogEnd)), 500.0f);
  FogDistance(800);
  // FogDistance moves the far end and leaves the start given to FogRange alone.
  EXPECT_FLOAT_EQ(platform::BitsFloat(State(platform::RenderState::FogStart)), 10.0f);
  EXPECT_FLOAT_EQ(platform::BitsFloat(State(platform::RenderState::FogEnd)), 800.0f);
  FogOff();
  EXPECT_EQ(core_->FogFlag, 0);
  EXPECT_EQ(State(platform::RenderState::FogEnable), 0u);

  SetNormalizationOn();
  EXPECT_EQ(State(platform::RenderState::NormalizeNormals), 1u);
  SetNormalizationOff();
  EXPECT_EQ(State(platform::RenderState::NormalizeNormals), 0u);
  SetSpecularOn();
  EXPECT_EQ(State(platform::RenderState::SpecularEnable), 1u);
}

TEST_F(LightTest, ShowHideAndDelete) {
  // Light 1 was not made, so numbers need not follow on from each other.
  MakeLight(2);
  HideLight(2);
  EXPECT_FALSE(device_->LightEnabled(2));
  EXPECT_EQ(LightVisible(2), 0);
  ShowLight(2);
  EXPECT_TRUE(device_->LightEnabled(2));
  DeleteLight(2);
  EXPECT_FALSE(device_->LightEnabled(2));
  EXPECT_EQ(LightExist(2), 0);
}

TEST_F(LightTest, ErrorCodes) {
  // A number out of range gives 7301 and a missing light 7303, but SetLightFalloff reports 7303
  // even for -9. Light 3 stays after its row, so the rows for a missing light use other numbers.
  struct Case { const char* what; void (*run)(); int32_t code; } cases[] = {
      {"delete light 0", [] { DeleteLight(0); }, 7305},
      {"make light 0", [] { MakeLight(0); }, 7305},
      {"make an existing light", [] { MakeLight(3); MakeLight(3); }, 7302},
      {"make a negative light", [] { MakeLight(-4); }, 7301},
      {"position out of range", [] { PositionLight(22000001, 0, 0, 0); }, 7301},
      {"missing light", [] { PositionLight(9, 0, 0, 0); }, 7303},
      {"stored setter, any missing number", [] { SetLightFalloff(-9, 1); }, 7303},
      {"exist above the range", [] { LightExist(-1); }, 7301},
      {"missing object", [] { SetLightToObjectPosition(0, 1); }, 7008},
      {"missing vector", [] { PositionLightToVector3(0, 1); }, 7801},
  };
  for (const Case& c : cases) {
    engine::core::ErrorState()->code = 0;
    c.run();
    EXPECT_EQ(Error(), c.code) << c.what;
  }
  engine::core::ErrorState()->code = 0;
  EXPECT_EQ(LightType(9), -1);
  EXPECT_EQ(LightExist(0), 1);
  EXPECT_EQ(LightExist(9), 0);
}

TEST_F(LightTest, DeviceResetLeavesOnlyLightZero) {
  MakeLight(1);
  SetAmbientLight(80);
  FogOn();
  // With 0 the lights go, light 0 among them. With 1 light 0 comes back with its defaults, so the
  // ambient 80 percent returns to 25 and the fog is off.
  lit::LightRefreshD3D(0);
  EXPECT_EQ(LightExist(0), 0);
  lit::LightRefreshD3D(1);
  EXPECT_EQ(LightExist(1), 0);
  EXPECT_EQ(LightExist(0), 1);
  EXPECT_EQ(State(platform::RenderState::Ambient), 0xFF3F3F3Fu);
  EXPECT_EQ(State(platform::RenderState::FogEnable), 0u);
  EXPECT_EQ(core_->FogFlag, 0);
}

}  // namespace
