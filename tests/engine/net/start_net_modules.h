#pragma once
// The core data, the memory blocks and the network module started on `links`
// (the network module's messages are memory blocks), every module's errors
// going to the core's error state.
#include "engine/core/core.h"
#include "engine/core/core_data.h"
#include "engine/core/error.h"
#include "engine/core/module_link_table.h"
#include "engine/memblock/memblock.h"
#include "engine/net/net.h"

namespace nettest {

inline engine::core::CoreData* StartNetModules(engine::core::ModuleLinkTable& links) {
  engine::core::SetCoreErrorHandler(engine::core::ErrorState());
  engine::core::CoreData* core = engine::core::GetCoreData();
  core->Links = &links;
  engine::memblock::FillEntries(links);
  engine::memblock::SetErrorHandler(engine::core::ErrorState());
  engine::memblock::PassCoreData(core);
  engine::memblock::Constructor();
  engine::net::FillEntries(links);
  engine::net::SetErrorHandler(engine::core::ErrorState());
  engine::net::PassCoreData(core);
  engine::net::Constructor();
  return core;
}

}  // namespace nettest
