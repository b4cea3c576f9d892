#pragma once
// The world module's own state beside the map and the probes: the world
// camera, the core record, and the entry slots of the two external world
// kinds (1 and 2), which nothing in the engine fills.
#include <cstdint>
#include <functional>

namespace engine::core {
struct CoreData;
}
namespace platform {
class Device;
}

namespace engine::world::bspworld {

// One external world kind's entry points (the sphere set-ups always go to the
// module's own probes); an empty one is skipped (a reading
// entry then gives 0). The loaders themselves are bspmap::ExternalLoaders().
struct ExternalWorldEntries {
  std::function<void()> start, release;
  std::function<void(int32_t camera)> setCamera;
  std::function<void(int32_t slot, int32_t camera, float rx, float ry, float rz)> setCameraCollisionBox;
  std::function<void(int32_t slot, int32_t object, float rx, float ry, float rz)> setObjectCollisionBox;
  std::function<void(int32_t slot)> deleteCollision, updateCollision;
  std::function<void(int32_t slot, float value)> setHeight, setThreshold;
  std::function<int32_t(int32_t slot)> hit;
  std::function<float(int32_t slot)> pushX, pushY, pushZ;
  std::function<void()> backEnd1, backEnd2;
};
// Kind 1 or 2; null for any other kind.
ExternalWorldEntries* ExternalEntries(int32_t kind);
// Whether a kind has the entries the module needs to run it: start and
// release for kind 1, start for kind 2.
bool ExternalKindComplete(int32_t kind);

// The camera whose position is the eye of the map's visibility.
int32_t WorldCamera();
void SetWorldCameraNumber(int32_t camera);

core::CoreData* ModuleCoreData();
// The device drawing and textures use: the core's display device, else the one a test set.
platform::Device* WorldDevice();
void SetWorldDevice(platform::Device* device);

// ---- The module's entries ----
// Every probe slot's spare parameter 0.003, not initialised; the device from
// the display entry when there is one.
void ModuleConstructor();
// Stores the core record, takes the owner entries and the device again,
// starts the external kinds that are present, and sets the world camera to 0.
void ModulePassCoreData(core::CoreData* core);
// Releases the external kinds, the used archives, the shaders, the texture store and the map.
void ModuleRelease();
// 0 releases; 1 constructs and passes the stored core record again. The core never calls it.
void RefreshWorldDevice(int32_t mode);

}  // namespace engine::world::bspworld
