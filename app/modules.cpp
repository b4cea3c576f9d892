#include "app/modules.h"

#include "engine/display/display.h"
#include "engine/file/file.h"
#include "engine/gridterrain/gridterrain.h"
#include "engine/input/input.h"
#include "engine/memblock/memblock.h"
#include "engine/music/music.h"
#include "engine/net/net.h"
#include "engine/particles/particles.h"
#include "engine/sound/sound.h"
#include "engine/system/system.h"
#include "engine/text/text.h"
#include "engine/vectors/vectors.h"
#include "engine/video/video.h"
#include "engine/world/world.h"

namespace app {

void FillModuleLinkTable(engine::core::ModuleLinkTable& links) {
  engine::display::FillEntries(links);
  engine::text::FillEntries(links);
  engine::input::FillEntries(links);
  engine::system::FillEntries(links);
  engine::sound::FillEntries(links);
  engine::music::FillEntries(links);
  engine::file::FillEntries(links);
  engine::net::FillEntries(links);
  engine::memblock::FillEntries(links);
  engine::video::FillEntries(links);
  engine::gridterrain::FillEntries(links);
  engine::world::FillEntries(links);
  engine::vectors::FillEntries(links);
  engine::particles::FillEntries(links);
}

}  // namespace app
