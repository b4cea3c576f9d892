#pragma once
// What the grid terrain's commands and its draw passes share.
#include <cstdint>

#include "engine/core/core_data.h"
#include "engine/core/id_list.h"
#include "engine/gridterrain/matrix_record.h"

namespace engine::gridterrain::detail {

struct ModuleState {
  core::IdList<MatrixRecord> grids;
  MatrixRecord* found = nullptr;  // the record found last (null after its deletion)
  core::ErrorHandlerState* error = nullptr;
  core::CoreData* core = nullptr;
};

ModuleState& State();
// The display's device; null while no display is open.
platform::Device* Device();
// The image module's texture of an image; null when it does not exist.
platform::Texture* ImageTexture(int32_t image);

}  // namespace engine::gridterrain::detail
