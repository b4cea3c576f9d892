#pragma once
// The grid terrain module: numbered grids of height cells drawn in two passes.
#include <cstdint>

#include "engine/core/module_link_table.h"

namespace engine::gridterrain {

int32_t Constructor();
void Destructor();
void SetErrorHandler(core::ErrorHandlerState* state);
void PassCoreData(core::CoreData* core);
// Device refresh: 0 releases every grid's device data, 1 sets the module up again.
void MatrixRefreshD3D(int32_t mode);
// Draws the grids; pass 0 at priority 7000, pass 1 at 12000.
void RenderGridTerrainPass(int32_t pass);
void FillEntries(core::ModuleLinkTable& links);

}  // namespace engine::gridterrain
