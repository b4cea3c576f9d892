#pragma once
// The terrain module hooked up to a started 3D object module, the image
// library and a device (null unless a test opens the real one), with boxes
// recorded and picture files written into the user overlay.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/core_data.h"
#include "engine/core/error.h"
#include "engine/core/module_link_table.h"
#include "engine/image/image.h"
#include "engine/object3d/library.h"
#include "engine/object3d/object3d.h"
#include "engine/terrain/terrain.h"
#include "engine/world/world.h"
#include "platform/device.h"
#include "platform/events.h"
#include "platform/fs.h"
#include "platform/image/image_file.h"
#include "platform/services.h"

namespace terraintest {

namespace o3 = engine::object3d;
namespace ter = engine::terrain;

inline platform::Device* g_device = nullptr;
inline platform::Device* CurrentDevice() { return g_device; }

// A picture of heights (red channel), top row first; green and blue hold noise that must not matter.
inline platform::image::Picture HeightPicture(uint32_t width, uint32_t height, const std::vector<uint8_t>& reds) {
  platform::image::Picture p{width, height, std::vector<uint32_t>(static_cast<size_t>(width) * height)};
  for (size_t i = 0; i < p.pixels.size(); ++i) {
    p.pixels[i] = 0xFF000000u | (static_cast<uint32_t>(reds[i]) << 16) | static_cast<uint32_t>((i * 37) & 0xFF) << 8 |
                  static_cast<uint32_t>((i * 91) & 0xFF);
  }
  return p;
}

inline std::vector<uint8_t> PngOf(const platform::image::Picture& p) {
  return platform::image::Encode(platform::image::SaveFormat::Png, p);
}

class TerrainModuleTest : public ::testing::Test {
 protected:
  void SetUp() override {
    platform::fs::ResetFolders();
    platform::ClearPushedEvents();
    platform::SetMessageBoxService(&boxes_);
    engine::core::SetCoreErrorHandler(engine::core::ErrorState());
    core_ = engine::core::GetCoreData();
    links_ = engine::core::ModuleLinkTable{};
    core_->Links = &links_;
    core_->BaseFolder[0] = '\0';
    if (!device_) {
      platform::PresentParams params;
      params.backBufferWidth = 64;
      params.backBufferHeight = 64;
      device_ = platform::CreateNullDevice(params);
    }
    g_device = device_.get();
    links_.display.GetDirect3DDevice = &CurrentDevice;
    engine::image::FillEntries(links_);
    engine::world::FillEntries(links_);
    o3::FillEntries(links_);
    engine::image::Constructor();
    engine::image::SetErrorHandler(engine::core::ErrorState());
    engine::image::PassCoreData(core_);
    engine::world::Constructor();
    engine::world::PassCoreData(core_);
    o3::Constructor();
    o3::SetErrorHandler(engine::core::ErrorState());
    o3::PassCoreData(core_);
    ter::ClearTerrains();
    ter::SetTerrainObjectHook(nullptr);
    ter::ReceiveCoreDataPtr(core_);
    engine::core::ErrorState()->code = 0;
  }

  void TearDown() override {
    ter::ClearTerrains();
    o3::Destructor();
    engine::world::Destructor();
    engine::image::Destructor();
    platform::SetMessageBoxService(nullptr);
    platform::ClearPushedEvents();
    core_->Links = nullptr;
    g_device = nullptr;
  }

  // Writes the bytes as a game file in the overlay and returns its game path.
  static std::string WriteFile(const std::string& name, const std::vector<uint8_t>& bytes) {
    std::string path = "terrain\\" + name;
    EXPECT_TRUE(platform::fs::ReplaceWriteBytes(path, bytes));
    return path;
  }

  // Settings, then the build of terrain `number` from the picture.
  void Build(int32_t number, const std::vector<uint8_t>& picture, int32_t split, float sx = 1, float sy = 1,
             float sz = 1, float detailDistance = 0) {
    std::string file = WriteFile("height" + std::to_string(number) + ".png", picture);
    ter::SetupTerrainEntry(number);
    ter::SetTerrainHeightMapEntry(number, file.c_str());
    ter::SetTerrainScaleEntry(number, sx, sy, sz);
    ter::SetTerrainSplitEntry(number, split);
    if (detailDistance != 0) ter::SetTerrainDetailDistance(number, detailDistance);
    ter::BuildTerrainEntry(number);
  }

  // A picture of one height everywhere.
  static std::vector<uint8_t> FlatPng(uint32_t width, uint32_t height, uint8_t value) {
    return PngOf(HeightPicture(width, height, std::vector<uint8_t>(static_cast<size_t>(width) * height, value)));
  }

  // The quit message was posted since the last call (the queue is emptied).
  static bool QuitPosted() {
    bool quit = false;
    platform::Event e;
    while (platform::PollEvent(e)) quit = quit || e.type == platform::EventType::Quit;
    return quit;
  }

  // The boxes since the last call: their texts, each checked for the caption "Error".
  std::vector<std::string> Boxes() {
    std::vector<std::string> texts = shown_;
    shown_.clear();
    return texts;
  }

  class Recorder : public platform::MessageBoxService {
   public:
    explicit Recorder(std::vector<std::string>* shown) : shown_(shown) {}
    void Show(const std::string& text, const std::string& caption) override {
      EXPECT_EQ(caption, "Error");
      shown_->push_back(text);
    }
    std::vector<std::string>* shown_;
  };

  static o3::ObjectRecord* Object(int32_t n) { return o3::ObjectInSlot(n); }

  std::vector<std::string> shown_;
  Recorder boxes_{&shown_};
  std::unique_ptr<platform::Device> device_;
  engine::core::CoreData* core_ = nullptr;
  engine::core::ModuleLinkTable links_;
};

}  // namespace terraintest
