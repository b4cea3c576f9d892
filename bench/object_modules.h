#pragma once
// The engine's object and static-world modules started once, without a
// display, for the game benchmarks that place stacks as real objects.
#include "engine/core/core_data.h"
#include "engine/core/error.h"
#include "engine/core/module_link_table.h"
#include "engine/object3d/library.h"
#include "engine/world/world.h"

namespace bench {

inline void StartObjectModules() {
  static engine::core::ModuleLinkTable links;
  static bool started = [] {
    engine::core::SetCoreErrorHandler(engine::core::ErrorState());
    engine::core::CoreData* core = engine::core::GetCoreData();
    core->Links = &links;
    engine::world::FillEntries(links);
    engine::object3d::FillEntries(links);
    engine::world::Constructor();
    engine::world::PassCoreData(core);
    engine::object3d::Constructor();
    engine::object3d::SetErrorHandler(engine::core::ErrorState());
    engine::object3d::PassCoreData(core);
    return true;
  }();
  (void)started;
}

}  // namespace bench
