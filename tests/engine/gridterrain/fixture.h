/*
 * Runs the grid terrain, image and vector modules on a device that notes what they ask of it, so
 * tests can compare draws, buffers and pixels with expected values. Start wraps a device in a
 * GridDevice, publishes it through g_device, fills one link table and hands the same core data to
 * the three modules. A frame then runs the registered passes once for each core pass, and their
 * indexed draws collect in the device's list. The core data, error state and update registry
 * outlive a fixture, so TearDown detaches the modules from them before the device goes.
 */
#pragma once
// The grid terrain module with the image and vector modules on a device that
// records draws: the null device for the commands, the real one (SDL
// offscreen) for pictures.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

#include "engine/core/core_data.h"
#include "engine/core/error.h"
#include "engine/core/module_link_table.h"
#include "engine/core/update_registry.h"
#include "engine/gridterrain/gridterrain.h"
#include "engine/gridterrain/matrix_record.h"
#include "engine/image/image.h"
#include "engine/vectors/vectors.h"
#include "platform/device.h"
#include "platform/fs.h"
#include "platform/window.h"
#include "tests/support/offscreen_device.h"
#include "tests/support/recording_device.h"

namespace gridtest {

namespace gt = engine::gridterrain;

// The recording device, also keeping each indexed draw's base vertex and
// vertex count, and able to refuse vertex buffers.
class GridDevice : public testsupport::RecordingDevice {
 public:
  // What the device held when an indexed draw was made.
  struct Indexed {
    // The pointers own nothing. They can be compared after a frame, but followed only while the
    // grid that made the buffers still exists.
    platform::IndexBuffer* indices;
    platform::VertexBuffer* stream;
    int32_t baseVertex;
    uint32_t numVertices, count;
    std::vector<uint32_t> states;  // the values of kWatched, in order
    // These sampler values, and the texture below, are read from stage 0.
    uint32_t address, magFilter, mipFilter;
    platform::Texture* texture;
    platform::DeviceMatrix world;
  };
  // The order fixes the positions in Indexed::states: FillMode is element 0, ZEnable element 2 and
  // Lighting element 12. A state inserted in the middle shifts every position after it.
  static constexpr platform::RenderState kWatched[] = {
      platform::RenderState::FillMode,         platform::RenderState::CullMode,
      platform::RenderState::ZEnable,          platform::RenderState::FogEnable,
      platform::RenderState::FogColor,         platform::RenderState::Ambient,
      platform::RenderState::AlphaBlendEnable, platform::RenderState::SrcBlend,
      platform::RenderState::DestBlend,        platform::RenderState::AlphaTestEnable,
      platform::RenderState::AlphaFunc,        platform::RenderState::ZWriteEnable,
      platform::RenderState::Lighting,
  };
  using testsupport::RecordingDevice::RecordingDevice;
  std::vector<Indexed> indexed;
  platform::IndexBuffer* boundIndices = nullptr;
  bool refuseVertexBuffers = false;

  platform::Result SetIndices(platform::IndexBuffer* buffer) override {
    // A draw call does not name its index buffer, so the one bound last is kept here for the next
    // draw's record.
    boundIndices = buffer;
    return RecordingDevice::SetIndices(buffer);
  }
  platform::Result DrawIndexedPrimitive(platform::PrimitiveType type, int32_t baseVertex, uint32_t minIndex,
                                        uint32_t numVertices, uint32_t startIndex, uint32_t count) override {
    // The record is taken before the call is passed on, so it shows the state the draw was made
    // with. The initializer follows the field order of Indexed; the values left at zero are filled
    // in below.
    Indexed d{boundIndices, stream, baseVertex, numVertices, count, {}, 0, 0, 0, nullptr, {}};
    for (platform::RenderState state : kWatched) d.states.push_back(GetRenderState(state));
    d.address = GetSamplerState(0, platform::SamplerState::AddressU);
    d.magFilter = GetSamplerState(0, platform::SamplerState::MagFilter);
    d.mipFilter = GetSamplerState(0, platform::SamplerState::MipFilter);
    d.texture = GetTexture(0);
    d.world = GetTransform(platform::TransformState::World);
    indexed.push_back(std::move(d));
    return RecordingDevice::DrawIndexedPrimitive(type, baseVertex, minIndex, numVertices, startIndex, count);
  }
  std::unique_ptr<platform::VertexBuffer> CreateVertexBuffer(uint32_t length, uint32_t usage, uint32_t fvf,
                                                             platform::Pool pool) override {
    // Lets a test reach the module's failure path without having to exhaust a real device.
    if (refuseVertexBuffers) return nullptr;
    return RecordingDevice::CreateVertexBuffer(length, usage, fvf, pool);
  }
};

inline GridDevice* g_device = nullptr;
// The link table entry takes the address of a plain function, which has no fixture to refer to;
// that is why the device is also kept in a global.
inline platform::Device* CurrentDevice() { return g_device; }

// Base of the grid tests. A test calls StartNull or StartReal first, since the helpers below use
// device_ and core_, which are null until then.
class GridTest : public ::testing::Test {
 protected:
  static constexpr uint32_t kWidth = 128, kHeight = 96;

  void TearDown() override {
    // A test that found no real device never started the modules, so there is nothing to take
    // down.
    if (!started_) return;
    // The modules go down before the device, because their buffers and textures were made by it.
    // The global pointer is cleared before the device is destroyed, so CurrentDevice never returns
    // a dangling one, and the window goes last.
    gt::Destructor();
    engine::vectors::Destructor();
    engine::image::Destructor();
    engine::core::GetUpdateRegistry().Clear();
    core_->Links = nullptr;
    core_->FogFlag = 0;
    core_->StencilMode = 0;
    core_->PassIndex = 0;
    g_device = nullptr;
    device_.reset();
    window_.reset();
  }

  void StartNull() { Start(testsupport::NullDevice(kWidth, kHeight)); }

  // False when this machine cannot open the GL device.
  bool StartReal() {
    std::unique_ptr<platform::Device> device = testsupport::RealDevice(kWidth, kHeight, window_);
    if (!device) return false;
    Start(std::move(device));
    return true;
  }

  void Start(std::unique_ptr<platform::Device> device) {
    platform::fs::ResetFolders();
    // All modules report into the same error state, so Error() shows the latest code whichever
    // module raised it.
    engine::core::SetCoreErrorHandler(engine::core::ErrorState());
    device_ = std::make_unique<GridDevice>(std::move(device));
    g_device = device_.get();
    core_ = engine::core::GetCoreData();
    // A fresh table drops hooks set by an earlier test. FillEntries must run before the passes are
    // registered below, because their addresses are read from this table.
    links_ = engine::core::ModuleLinkTable{};
    core_->Links = &links_;
    links_.display.GetDirect3DDevice = &CurrentDevice;
    core_->FogFlag = 0;
    core_->PassCount = 1;
    core_->PassIndex = 0;
    core_->StencilMode = 0;
    core_->FramePolygonCount = 0;
    engine::image::FillEntries(links_);
    engine::vectors::FillEntries(links_);
    gt::FillEntries(links_);
    engine::image::Constructor();
    engine::image::SetErrorHandler(engine::core::ErrorState());
    engine::image::PassCoreData(core_);
    engine::vectors::Constructor();
    engine::vectors::SetErrorHandler(engine::core::ErrorState());
    engine::vectors::PassCoreData(core_);
    gt::SetErrorHandler(engine::core::ErrorState());
    gt::PassCoreData(core_);
    ASSERT_EQ(gt::Constructor(), 1);
    engine::core::UpdateRegistry& registry = engine::core::GetUpdateRegistry();
    registry.Clear();
    registry.Register(links_.gridterrain.Pass7000, 7000);
    registry.Register(links_.gridterrain.Pass12000, 12000);
    // Codes raised during set-up are dropped, so a test begins at 0.
    engine::core::ErrorState()->code = 0;
    started_ = true;
  }

  // A view straight down on the x-z plane: x to the right, z up the screen,
  // the rectangle (x0, z0)-(x1, z1) filling the back buffer.
  void LookDown(float x0, float z0, float x1, float z1) {
    platform::DeviceMatrix view;
    // Eye above, looking along -y with +z as the screen's up: rows are the
    // world axes' images (x -> x, y -> -z (depth), z -> y).
    view.m[0][0] = 1, view.m[0][1] = 0, view.m[0][2] = 0;
    view.m[1][0] = 0, view.m[1][1] = 0, view.m[1][2] = -1;
    view.m[2][0] = 0, view.m[2][1] = 1, view.m[2][2] = 0;
    // The rectangle's centre moves to the view origin and depth becomes 50 - y, so heights from 50
    // down to -50 give 0 to 1 after the division by 100. With x0 = 0 and x1 = 10, x = 0 gives (0 -
    // 5) * 0.2 = -1, the left edge.
    view.m[3][0] = -(x0 + x1) / 2, view.m[3][1] = -(z0 + z1) / 2, view.m[3][2] = 50;
    platform::DeviceMatrix projection;  // orthographic, depth 0..100
    projection.m[0][0] = 2 / (x1 - x0);
    projection.m[1][1] = 2 / (z1 - z0);
    projection.m[2][2] = 1.0f / 100;
    projection.m[3][2] = 0;
    device_->SetTransform(platform::TransformState::View, view);
    device_->SetTransform(platform::TransformState::Projection, projection);
  }

  // One camera pass as the core runs it.
  void RenderFrame(uint32_t background = 0xFF000000u) {
    // Draws noted earlier are dropped, so the lists afterwards hold this frame alone.
    device_->Forget();
    device_->indexed.clear();
    device_->BeginScene();
    device_->Clear(0, nullptr, platform::clear::kTarget | platform::clear::kZBuffer, background, 1.0f, 0);
    core_->FramePolygonCount = 0;
    // The loop counts in the core data itself, so that the registered passes can read which pass
    // is running.
    for (core_->PassIndex = 0; core_->PassIndex < core_->PassCount; ++core_->PassIndex) {
      engine::core::RunUpdateRegistry();
    }
    core_->PassIndex = 0;
    device_->EndScene();
  }

  // An image of `columns` x `rows` cells of `cell` pixels, each cell one colour.
  static void MakeCellImage(int32_t image, int32_t columns, int32_t rows, int32_t cell,
                            const std::vector<uint32_t>& colours) {
    const int32_t w = columns * cell, h = rows * cell;
    std::vector<uint32_t> pixels(static_cast<size_t>(w) * h);
    for (int32_t y = 0; y < h; ++y) {
      // Integer division picks the cell. With 2 columns of 4 pixels, pixel (5, 6) lies in column 1
      // of row 1 and takes colours[3].
      for (int32_t x = 0; x < w; ++x) pixels[static_cast<size_t>(y) * w + x] = colours[(y / cell) * columns + x / cell];
    }
    engine::image::SetImageData(image, w, h, 32, reinterpret_cast<const uint8_t*>(pixels.data()), pixels.size() * 4);
  }

  static gt::MatrixRecord* Record(int32_t n) { return gt::FindMatrixRecord(n); }

  // The vertices of a grid as they are in its buffer.
  static std::vector<gt::MatrixVertex> Vertices(int32_t n) {
    // Gives an empty vector when the grid or its buffer is missing or the lock fails, so callers
    // check the size before indexing where that can happen.
    gt::MatrixRecord* r = Record(n);
    std::vector<gt::MatrixVertex> out;
    if (!r || !r->vertexBuffer) return out;
    void* data = nullptr;
    if (r->vertexBuffer->Lock(0, 0, &data, platform::lock::kReadOnly) != platform::Result::Ok) return out;
    out.resize(r->vertexBuffer->Length() / sizeof(gt::MatrixVertex));
    std::memcpy(out.data(), data, out.size() * sizeof(gt::MatrixVertex));
    r->vertexBuffer->Unlock();
    return out;
  }

  static std::vector<uint16_t> Indices(platform::IndexBuffer* buffer) {
    std::vector<uint16_t> out;
    void* data = nullptr;
    if (!buffer || buffer->Lock(0, 0, &data, platform::lock::kReadOnly) != platform::Result::Ok) return out;
    // Indices are 16 bits wide, so the count is half the byte length.
    out.resize(buffer->Length() / 2);
    std::memcpy(out.data(), data, out.size() * 2);
    buffer->Unlock();
    return out;
  }

  std::vector<uint32_t> Pixels() { return device_->ReadPixels(device_->GetBackBuffer()); }
  // Pixels lie row by row: with a width of 128, (5, 2) is element 261. x must be below kWidth and
  // y below kHeight.
  static uint32_t At(const std::vector<uint32_t>& px, uint32_t x, uint32_t y) { return px[y * kWidth + x]; }
  static int32_t Error() { return engine::core::ErrorState()->code; }
  static void ClearError() { engine::core::ErrorState()->code = 0; }

  std::unique_ptr<platform::Window> window_;
  std::unique_ptr<GridDevice> device_;
  engine::core::CoreData* core_ = nullptr;
  engine::core::ModuleLinkTable links_;
  bool started_ = false;
};

}  // namespace gridtest
