#pragma once
// The engine modules a universe needs (images, sprites, cameras, the static
// world and the 3D objects), started on the null device without a window, for
// the programs that build levels and for the benchmarks that save and load them.
#include <memory>

#include "engine/camera/camera.h"
#include "engine/core/core_data.h"
#include "engine/core/error.h"
#include "engine/core/module_link_table.h"
#include "engine/image/image.h"
#include "engine/object3d/object3d.h"
#include "engine/sprite/sprite.h"
#include "engine/world/world.h"
#include "platform/device.h"

namespace tools {

inline std::unique_ptr<platform::Device>& NullEngineDevice() {
  static std::unique_ptr<platform::Device> device;
  return device;
}

// False when the device or a module does not start. `links` must outlive the engine.
inline bool StartNullEngine(engine::core::ModuleLinkTable& links) {
  platform::PresentParams params;
  params.backBufferWidth = 128;
  params.backBufferHeight = 96;
  NullEngineDevice() = platform::CreateNullDevice(params);
  platform::Device* device = NullEngineDevice().get();
  if (!device) return false;
  engine::core::SetCoreErrorHandler(engine::core::ErrorState());
  engine::core::CoreData* core = engine::core::GetCoreData();
  core->Links = &links;
  links.display.GetDirect3DDevice = [] { return NullEngineDevice().get(); };
  core->CurrentSurface = core->BackBuffer = device->GetBackBuffer();
  core->DepthSurface = device->GetDepthStencilSurface();
  core->DisplayWidth = 128;
  core->DisplayHeight = 96;
  core->PassCount = 1;
  engine::image::FillEntries(links);
  engine::sprite::FillEntries(links);
  engine::camera::FillEntries(links);
  engine::world::FillEntries(links);
  engine::object3d::FillEntries(links);
  engine::image::Constructor();
  engine::image::LinkSprites();
  engine::image::SetErrorHandler(engine::core::ErrorState());
  engine::image::PassCoreData(core);
  engine::sprite::Constructor();
  engine::sprite::SetErrorHandler(engine::core::ErrorState());
  engine::sprite::PassCoreData(core);
  engine::camera::SetErrorHandler(engine::core::ErrorState());
  if (engine::camera::Constructor() != 1) return false;
  engine::camera::PassCoreData(core);
  engine::world::Constructor();
  engine::world::PassCoreData(core);
  engine::object3d::Constructor();
  engine::object3d::SetErrorHandler(engine::core::ErrorState());
  engine::object3d::PassCoreData(core);
  return true;
}

inline void StopNullEngine() {
  engine::object3d::Destructor();
  engine::world::Destructor();
  engine::camera::Destructor();
  engine::sprite::Destructor();
  engine::image::Destructor();
  engine::core::GetCoreData()->Links = nullptr;
  NullEngineDevice().reset();
}

}  // namespace tools
