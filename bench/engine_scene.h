#pragma once
// The 3D object module with cameras, images and the static world on the real
// GL device (SDL offscreen by default), for the frame benchmarks: one device
// for the whole process, the modules started and stopped around each
// benchmark, and a frame as the core runs it for one camera.
#include <SDL2/SDL.h>
#include <epoxy/gl.h>

#include <cstdlib>
#include <memory>

#include "engine/camera/camera.h"
#include "engine/core/core_data.h"
#include "engine/core/error.h"
#include "engine/core/module_link_table.h"
#include "engine/core/update_registry.h"
#include "engine/image/image.h"
#include "engine/object3d/library.h"
#include "engine/object3d/object3d.h"
#include "engine/object3d/render_queue.h"
#include "engine/world/world.h"
#include "platform/device.h"
#include "platform/window.h"
#include "tests/support/offscreen_device.h"

namespace benchscene {

struct Scene {
  std::unique_ptr<platform::Window> window;
  std::unique_ptr<platform::Device> device;
  engine::core::ModuleLinkTable links;
  SDL_Window* sdlWindow = nullptr;
  SDL_GLContext context = nullptr;
};

inline platform::Device*& DeviceInUse() {
  static platform::Device* device = nullptr;
  return device;
}

// The process's device at width x height; its device is null when this
// machine has no GL.
inline Scene& Get(uint32_t width, uint32_t height) {
  static Scene s = [&] {
    Scene x;
    if (!std::getenv("SDL_VIDEODRIVER")) setenv("SDL_VIDEODRIVER", "offscreen", 1);
    x.device = testsupport::RealDevice(width, height, x.window);
    if (x.device) {
      x.sdlWindow = static_cast<SDL_Window*>(x.window->NativeHandle());
      x.context = SDL_GL_GetCurrentContext();
    }
    return x;
  }();
  return s;
}

// Another library's context may have been current on this thread: ours
// comes back (SDL keeps no note of the other's, so it lets go first).
inline void MakeCurrent(Scene& s) {
  if (!s.sdlWindow) return;
  SDL_GL_MakeCurrent(s.sdlWindow, nullptr);
  SDL_GL_MakeCurrent(s.sdlWindow, s.context);
}

// Leaves the thread without a context of ours, so another API's context can be made current.
inline void Release(Scene& s) {
  if (s.sdlWindow) SDL_GL_MakeCurrent(s.sdlWindow, nullptr);
}

// The modules on the scene's device, camera 0 not moved by new objects.
inline void StartModules(Scene& s, uint32_t width, uint32_t height) {
  MakeCurrent(s);
  DeviceInUse() = s.device.get();
  engine::core::CoreData* core = engine::core::GetCoreData();
  core->Links = &s.links;
  s.links.display.GetDirect3DDevice = [] { return DeviceInUse(); };
  core->CurrentSurface = core->BackBuffer = s.device->GetBackBuffer();
  core->DepthSurface = s.device->GetDepthStencilSurface();
  core->DisplayWidth = static_cast<int32_t>(width);
  core->DisplayHeight = static_cast<int32_t>(height);
  core->PassCount = 1;
  engine::core::SetCoreErrorHandler(engine::core::ErrorState());
  engine::image::FillEntries(s.links);
  engine::camera::FillEntries(s.links);
  engine::world::FillEntries(s.links);
  engine::object3d::FillEntries(s.links);
  engine::image::Constructor();
  engine::image::PassCoreData(core);
  engine::camera::Constructor();
  engine::camera::PassCoreData(core);
  engine::world::Constructor();
  engine::world::PassCoreData(core);
  engine::object3d::Constructor();
  engine::object3d::PassCoreData(core);
  engine::core::UpdateRegistry& registry = engine::core::GetUpdateRegistry();
  registry.Clear();
  registry.Register(s.links.object3d.Pass1000, 1000);
  registry.Register(s.links.object3d.Pass8000, 8000);
  registry.Register(s.links.object3d.Pass10000, 10000);
  registry.Register(s.links.object3d.Pass13000, 13000);
  engine::camera::AutoCamOff();
}

inline void StopModules() {
  engine::object3d::Destructor();
  engine::object3d::Queue().ReleaseAll();
  engine::world::Destructor();
  engine::camera::Destructor();
  engine::image::Destructor();
  engine::core::GetUpdateRegistry().Clear();
  engine::core::GetCoreData()->Links = nullptr;
}

// One frame: the target cleared, every registered pass for camera 0.
// clear false: the target is left to the camera, which clears it with its
// backdrop as the game's cameras do (one clear a frame, not two).
inline void Frame(Scene& s, bool clear = true) {
  engine::core::CoreData* core = engine::core::GetCoreData();
  if (clear) s.device->Clear(0, nullptr, platform::clear::kTarget | platform::clear::kZBuffer, 0xFF000000u, 1, 0);
  core->FrameDrawCount = 0;
  // Without the harness's clear, camera 0 clears its target as the game's
  // frame has it (its backdrop colour, depth and stencil); with it, the
  // camera clears nothing more.
  engine::camera::BeginCameraLoop(clear ? 1 : 0);
  do {
    engine::core::RunUpdateRegistry();
  } while (engine::camera::NextCamera(1) == 0);
}

}  // namespace benchscene
