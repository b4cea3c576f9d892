#pragma once
// The particles module: numbered emitters drawn in one pass.
#include <cstdint>

#include "engine/core/module_link_table.h"

namespace engine::particles {

int32_t Constructor();
void Destructor();
void SetErrorHandler(core::ErrorHandlerState* state);
void PassCoreData(core::CoreData* core);
// Device refresh: 0 deletes every emitter, 1 sets the module up again.
void ParticlesRefreshD3D(int32_t mode);
void RenderParticlesPass();
void FillEntries(core::ModuleLinkTable& links);

}  // namespace engine::particles
