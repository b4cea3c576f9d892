#pragma once
// The particles module's one state record (module-private).
#include <cstdint>

#include "engine/core/core_data.h"
#include "engine/core/error.h"
#include "engine/core/id_list.h"
#include "engine/particles/emitter.h"

namespace engine::particles {

// Direct3D's "points" usage bit for a point-sprite vertex buffer.
constexpr uint32_t kUsagePoints = 0x40;

struct ModuleState {
  core::IdList<ParticleEmitter> emitters;
  ParticleEmitter* current = nullptr;  // the last emitter a lookup found
  core::ErrorHandlerState* error = nullptr;
  core::CoreData* core = nullptr;
  platform::Device* device = nullptr;
  void (*autoFocus)(float x, float y, float z, float size) = nullptr;
};

ModuleState& State();
// The display's current device (null while none is open).
platform::Device* DeviceOf();
// The image's texture now (null for a missing image or image 0).
platform::Texture* TextureOf(int32_t image);

}  // namespace engine::particles
