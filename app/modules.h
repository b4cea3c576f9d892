#pragma once
#include "engine/core/module_link_table.h"

namespace app {
// Fills the table with every module's entries.
void FillModuleLinkTable(engine::core::ModuleLinkTable& links);
}  // namespace app
