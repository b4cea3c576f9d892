#pragma once
// The particles module with the image module on a device that records what
// the pass sends it: the null device for logic, the real one (SDL offscreen)
// for pictures. Vectors and the camera's automatic focus are stand-ins.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <vector>

#include "engine/core/core_data.h"
#include "engine/core/error.h"
#include "engine/core/module_link_table.h"
#include "engine/image/image.h"
#include "engine/particles/emitter.h"
#include "engine/particles/particles.h"
#include "platform/device.h"
#include "platform/fs.h"
#include "platform/random.h"
#include "platform/window.h"
#include "tests/support/offscreen_device.h"
#include "tests/support/recording_device.h"

namespace particletest {

namespace recording = testsupport::recording;
using testsupport::RecordingDevice;

namespace ep = engine::particles;

inline RecordingDevice* g_device = nullptr;
inline platform::Device* CurrentDevice() { return g_device; }

struct Focus {
  float x, y, z, size;
};
inline std::vector<Focus> g_focus;
inline void RecordFocus(float x, float y, float z, float size) { g_focus.push_back({x, y, z, size}); }

// Three-float vectors by number.
inline std::map<int32_t, std::vector<float>> g_vectors;
inline int32_t VectorExists(int32_t v) { return g_vectors.count(v) ? 1 : 0; }
inline float* GetVector3(float* out, int32_t v) {
  auto it = g_vectors.find(v);
  for (int i = 0; i < 3; ++i) out[i] = it == g_vectors.end() ? 0.0f : it->second[static_cast<size_t>(i)];
  return out;
}
inline void SetVector3(int32_t v, float x, float y, float z) {
  if (g_vectors.count(v)) g_vectors[v] = {x, y, z};
}

// The recording device that can also refuse new vertex buffers, as a device
// out of memory does.
class ParticleDevice : public RecordingDevice {
 public:
  using RecordingDevice::RecordingDevice;
  bool refuseBuffers = false;
  std::unique_ptr<platform::VertexBuffer> CreateVertexBuffer(uint32_t length, uint32_t usage, uint32_t fvf,
                                                             platform::Pool pool) override {
    if (refuseBuffers) return nullptr;
    return RecordingDevice::CreateVertexBuffer(length, usage, fvf, pool);
  }
};

// Every value a plain particle holds, in a fixed order, to compare bit for bit.
inline std::array<float, 22> ParticleValues(const ep::EmitterParticle& p) {
  return {p.x,       p.y,         p.z,  p.vx, p.vy, p.vz, p.startX, p.startY, p.startZ, p.startVX, p.startVY,
          p.startVZ, p.birthTime, p.r,  p.g,  p.b,  p.a,  p.fadeR,  p.fadeG,  p.fadeB,  p.fadeA,   p.fade};
}

class ParticleTest : public ::testing::Test {
 protected:
  static constexpr uint32_t kWidth = 128, kHeight = 96;

  void SetUp() override { StartNull(); }

  void TearDown() override {
    if (!started_) return;
    ep::Destructor();
    engine::image::Destructor();
    core_->Links = nullptr;
    core_->FramePolygonCount = 0;
    g_device = nullptr;
    device_.reset();
    window_.reset();
    g_vectors.clear();
    g_focus.clear();
    started_ = false;
  }

  void StartNull() { Start(testsupport::NullDevice(kWidth, kHeight)); }

  // False when this machine cannot open the GL device.
  bool StartReal() {
    TearDown();
    std::unique_ptr<platform::Device> device = testsupport::RealDevice(kWidth, kHeight, window_);
    if (!device) return false;
    Start(std::move(device));
    return true;
  }

  void Start(std::unique_ptr<platform::Device> device) {
    platform::fs::ResetFolders();
    engine::core::SetCoreErrorHandler(engine::core::ErrorState());
    device_ = std::make_unique<ParticleDevice>(std::move(device));
    // The particle tests read the vertices written and the sprites drawn from memory.
    device_->recordLocks = true;
    device_->recordMemoryDraws = true;
    g_device = device_.get();
    core_ = engine::core::GetCoreData();
    links_ = engine::core::ModuleLinkTable{};
    core_->Links = &links_;
    core_->CurrentSurface = device_->GetBackBuffer();
    core_->FramePolygonCount = 0;
    links_.display.GetDirect3DDevice = &CurrentDevice;
    links_.camera.AutoCameraFocusEntry = &RecordFocus;
    links_.vectors.VectorExists = &VectorExists;
    links_.vectors.GetVector3 = &GetVector3;
    links_.vectors.SetVector3 = &SetVector3;
    engine::image::FillEntries(links_);
    ep::FillEntries(links_);
    engine::image::Constructor();
    engine::image::SetErrorHandler(engine::core::ErrorState());
    engine::image::PassCoreData(core_);
    ep::SetErrorHandler(engine::core::ErrorState());
    ASSERT_EQ(ep::Constructor(), 1);
    ep::PassCoreData(core_);
    platform::SeedRandom(12345);
    engine::core::ErrorState()->code = 0;
    started_ = true;
  }

  // An image of one colour.
  static void MakeImage(int32_t image, uint32_t colour, uint32_t size = 8) {
    std::vector<uint32_t> pixels(static_cast<size_t>(size) * size, colour);
    engine::image::SetImageData(image, static_cast<int32_t>(size), static_cast<int32_t>(size), 32,
                                reinterpret_cast<const uint8_t*>(pixels.data()), pixels.size() * 4);
  }

  static int32_t Error() { return engine::core::ErrorState()->code; }
  static void ClearError() { engine::core::ErrorState()->code = 0; }
  static ep::ParticleEmitter* E(int32_t id) { return ep::FindEmitterRecord(id); }
  // Live particles of a plain emitter, front to back.
  static std::vector<ep::EmitterParticle*> Live(int32_t id) {
    std::vector<ep::EmitterParticle*> out;
    for (ep::EmitterParticle* p = E(id)->particles; p; p = p->next) out.push_back(p);
    return out;
  }
  // One pass as the core runs it.
  void Pass() { ep::RenderParticlesPass(); }

  std::unique_ptr<platform::Window> window_;
  std::unique_ptr<ParticleDevice> device_;
  engine::core::CoreData* core_ = nullptr;
  engine::core::ModuleLinkTable links_;
  bool started_ = false;
};

}  // namespace particletest
