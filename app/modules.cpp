#include "app/modules.h"

#include "engine/gridterrain/gridterrain.h"
#include "engine/net/net.h"
#include "engine/particles/particles.h"
#include "engine/system/system.h"
#include "engine/world/world.h"

namespace app {

void FillModuleLinkTable(engine::core::ModuleLinkTable& links) {
  engine::system::FillEntries(links);
  engine::net::FillEntries(links);
  engine::gridterrain::FillEntries(links);
  engine::world::FillEntries(links);
  engine::particles::FillEntries(links);
}

}  // namespace app
