/*
 * Holds the world module's shared state and runs its life cycle: start, arrival of the core
 * record, release and device refresh. The core record is stored first, because the device is
 * fetched through its links. Release keeps the core and device pointers, so a later refresh can
 * start again from them.
 */
#include "engine/world/bspworld/module.h"

#include "engine/core/core_data.h"
#include "engine/core/module_link_table.h"
#include "engine/world/bspmap/bsp_world.h"
#include "engine/world/bspmap/shader_script.h"
#include "engine/world/bspmap/texture_store.h"
#include "engine/world/bspworld/draw.h"
#include "engine/world/bspworld/probes.h"
#include "engine/world/zip/zip_archive.h"

namespace engine::world::bspworld {
namespace {
struct ModuleState {
  ExternalWorldEntries external[2];
  int32_t camera = 1;  // becomes 0 once the core record arrives
  core::CoreData* core = nullptr;
  platform::Device* device = nullptr;
};
ModuleState& M() {
  static ModuleState state;
  return state;
}

// A null answer from the link leaves the held device in place; with onlyWhenNone, a held device is
// not asked for again.
void TakeDevice(bool onlyWhenNone) {
  if (onlyWhenNone && M().device) return;
  core::CoreData* core = M().core;
  if (core && core->Links && core->Links->display.GetDirect3DDevice) {
    if (platform::Device* device = core->Links->display.GetDirect3DDevice()) M().device = device;
  }
  if (M().device) bspmap::SetTextureDevice(M().device);
}
}  // namespace

// Kinds count from 1, so kind 2 gives external[1]; other kinds give null.
ExternalWorldEntries* ExternalEntries(int32_t kind) {
  return kind == 1 || kind == 2 ? &M().external[kind - 1] : nullptr;
}
bool ExternalKindComplete(int32_t kind) {
  const ExternalWorldEntries* e = ExternalEntries(kind);
  if (!e) return false;
  // Kind 1 needs both entries, kind 2 only start.
  return kind == 1 ? e->start && e->release : static_cast<bool>(e->start);
}

int32_t WorldCamera() { return M().camera; }
void SetWorldCameraNumber(int32_t camera) { M().camera = camera; }
core::CoreData* ModuleCoreData() { return M().core; }
platform::Device* WorldDevice() { return M().device; }
void SetWorldDevice(platform::Device* device) {
  // Runs before the switch, since the buffers were made on the old device.
  ReleaseMapBuffers();
  M().device = device;
  bspmap::SetTextureDevice(device);
}

void ModuleConstructor() {
  ResetProbeSlots();
  TakeOwnerEntries(M().core);
  // Asks even when a device is held, so a refresh can pick up a new one.
  TakeDevice(false);
}

void ModulePassCoreData(core::CoreData* core) {
  M().core = core;
  TakeOwnerEntries(core);
  TakeDevice(true);
  for (ExternalWorldEntries& e : M().external)
    if (e.start) e.start();
  M().camera = 0;
}

void ModuleRelease() {
  for (ExternalWorldEntries& e : M().external)
    if (e.release) e.release();
  zip::ReleaseUsedArchives();
  bspmap::Shaders().Clear();
  bspmap::ReleaseTextureStore();
  ReleaseMapBuffers();
  bspmap::ReleaseBSPWorld();
}

// Modes other than 0 and 1 do nothing.
void RefreshWorldDevice(int32_t mode) {
  if (mode == 0) {
    ModuleRelease();
  } else if (mode == 1) {
    ModuleConstructor();
    ModulePassCoreData(M().core);
  }
}

}  // namespace engine::world::bspworld
