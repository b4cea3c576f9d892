/*
 * Starts the engine's image and memory block modules on a 64 x 48 null device for one gtest case
 * and takes them down again. The link table's display and sprite entries point at the free
 * functions here, so device requests are answered from g_device, while pastes and change notices
 * land in inline globals that tests read back. Start fills the table before the core record points
 * to it. A test that needs other device caps calls TearDown and then Start again.
 */
#pragma once
// The image module on a null device handed out by a stand-in display module,
// shared by the tests of the image module.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "engine/commands/image.h"
#include "engine/core/core_data.h"
#include "engine/core/error.h"
#include "engine/core/module_link_table.h"
#include "engine/image/image.h"
#include "engine/memblock/memblock.h"
#include "platform/device.h"
#include "platform/fs.h"
#include "platform/image/image_file.h"

namespace image_fixture {

namespace pimg = platform::image;

// Borrowed from the fixture's device_, which owns the device; null again after TearDown.
inline platform::Device* g_device = nullptr;
inline platform::Device* CurrentDevice() { return g_device; }

struct PasteCall {
  int32_t image, x, y;
  float u, v;
  int32_t transparent;
};
inline std::vector<PasteCall> g_pastes;
inline int g_imagesChanged = 0;
inline void RecordPaste(int32_t image, int32_t x, int32_t y, float u, float v, int32_t transparent) {
  g_pastes.push_back({image, x, y, u, v, transparent});
}
inline void CountImagesChanged() { ++g_imagesChanged; }

// The image library started on the core record: its errors go to the
// core's handler, black is the transparent colour.
inline void StartImageLibrary(engine::core::CoreData* core) {
  engine::core::SetCoreErrorHandler(engine::core::ErrorState());
  engine::core::ErrorState()->code = 0;
  engine::image::Constructor();
  engine::image::LinkSprites();
  engine::image::SetErrorHandler(engine::core::ErrorState());
  engine::image::PassCoreData(core);
  engine::image::SetImageColorKey(0, 0, 0);
}

class ImageTest : public ::testing::Test {
 protected:
  void SetUp() override { Start(platform::Caps{}); }
  void Start(const platform::Caps& caps) {
    platform::fs::ResetFolders();
    platform::PresentParams params;
    params.backBufferWidth = 64;
    params.backBufferHeight = 48;
    device_ = platform::CreateNullDevice(params);
    ASSERT_NE(device_, nullptr);
    device_->SetCaps(caps);
    g_device = device_.get();
    links_.display.GetDirect3DDevice = &CurrentDevice;
    links_.sprite.PasteImage = &RecordPaste;
    links_.sprite.ImagesChanged = &CountImagesChanged;
    engine::memblock::FillEntries(links_);
    core_ = engine::core::GetCoreData();
    core_->Links = &links_;
    core_->CurrentSurface = device_->GetBackBuffer();
    StartImageLibrary(core_);
    engine::memblock::Constructor();
    engine::memblock::SetErrorHandler(engine::core::ErrorState());
    engine::memblock::PassCoreData(core_);
    // Cleared last, so calls recorded while the modules start do not count in a test.
    g_pastes.clear();
    g_imagesChanged = 0;
  }
  void TearDown() override {
    // The modules go first, while the links and the device still exist; the device goes last,
    // after the pointers to it are cleared.
    engine::image::Destructor();
    engine::memblock::Destructor();
    core_->Links = nullptr;
    core_->CurrentSurface = nullptr;
    g_device = nullptr;
    device_.reset();
  }
  int32_t Code() const { return engine::core::ErrorState()->code; }
  void ClearCode() { engine::core::ErrorState()->code = 0; }

  static void WriteFile(const std::string& name, const pimg::Picture& picture) {
    // The extension in the name picks the file format. A failed assertion here returns from this
    // helper, not from the calling test.
    ASSERT_TRUE(platform::fs::ReplaceWriteBytes(name, pimg::Encode(pimg::SaveFormatForName(name), picture)));
  }
  static pimg::Picture Filled(uint32_t w, uint32_t h, uint32_t colour) {
    pimg::Picture p;
    p.width = w;
    p.height = h;
    p.pixels.assign(static_cast<size_t>(w) * h, colour);
    return p;
  }
  // Level 0 of an image's texture as ARGB.
  std::vector<uint32_t> Level0(int32_t image) {
    platform::Texture* t = engine::image::GetImageTexture(image);
    if (!t) return {};
    platform::SurfaceDesc d = t->LevelDesc(0);
    platform::LockedRect locked;
    if (t->LockRect(0, locked, nullptr, platform::lock::kReadOnly) != platform::Result::Ok) return {};
    // Sized by the texture, which can be larger than the picture: rows are then wider than the
    // picture's, so index with the texture's width.
    std::vector<uint32_t> out(static_cast<size_t>(d.width) * d.height);
    for (uint32_t y = 0; y < d.height; ++y)
      for (uint32_t x = 0; x < d.width; ++x) {
        // Rows are pitch bytes apart, and four bytes are read per texel, so the result has meaning
        // for 32-bit formats.
        const uint8_t* p = static_cast<uint8_t*>(locked.bits) + y * locked.pitch + x * 4;
        std::memcpy(&out[y * d.width + x], p, 4);
      }
    t->UnlockRect(0);
    return out;
  }

  std::unique_ptr<platform::Device> device_;
  engine::core::ModuleLinkTable links_;
  engine::core::CoreData* core_ = nullptr;
};

}  // namespace image_fixture
