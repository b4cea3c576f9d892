#include "app/modules.h"

#include "engine/bitmap/bitmap.h"
#include "engine/camera/camera.h"
#include "engine/display/display.h"
#include "engine/draw2d/draw2d.h"
#include "engine/file/file.h"
#include "engine/gridterrain/gridterrain.h"
#include "engine/image/image.h"
#include "engine/input/input.h"
#include "engine/light/light.h"
#include "engine/memblock/memblock.h"
#include "engine/music/music.h"
#include "engine/net/net.h"
#include "engine/converters/converters.h"
#include "engine/object3d/appearance.h"
#include "engine/object3d/library.h"
#include "engine/particles/particles.h"
#include "engine/sound/sound.h"
#include "engine/sprite/sprite.h"
#include "engine/system/system.h"
#include "engine/text/text.h"
#include "engine/vectors/vectors.h"
#include "engine/video/video.h"
#include "engine/world/world.h"
#include "engine/effects/mesh/special_effect.h"
#include "engine/world/universe/shadows.h"
#include "engine/world/universe/universe_file.h"

namespace app {

void FillModuleLinkTable(engine::core::ModuleLinkTable& links) {
  engine::display::FillEntries(links);
  engine::draw2d::FillEntries(links);
  engine::text::FillEntries(links);
  engine::image::FillEntries(links);
  engine::sprite::FillEntries(links);
  engine::input::FillEntries(links);
  engine::system::FillEntries(links);
  engine::sound::FillEntries(links);
  engine::music::FillEntries(links);
  engine::file::FillEntries(links);
  engine::net::FillEntries(links);
  engine::memblock::FillEntries(links);
  engine::video::FillEntries(links);
  engine::bitmap::FillEntries(links);
  engine::camera::FillEntries(links);
  engine::light::FillEntries(links);
  engine::gridterrain::FillEntries(links);
  engine::object3d::FillEntries(links);
  engine::converters::InstallConverters();
  engine::world::FillEntries(links);
  // A loaded universe's meshes take their effects, and its technique switch
  // its table effects, from the effect code.
  engine::world::SetUniverseEffectLoader(&engine::object3d::LoadMeshEffect);
  engine::world::SetUniverseEffectTable({&engine::object3d::FindTableEffectByName,
                                         &engine::object3d::SetTableEffectTechnique});
  engine::vectors::FillEntries(links);
  engine::particles::FillEntries(links);

  // Cameras and lights copy an object's orientation and place.
  engine::camera::SetObjectOrientationGetter([](int32_t object, engine::camera::ObjectOrientation* out) {
    return engine::object3d::GetObjectOrientation(object, &out->look, &out->up, &out->right, &out->angles,
                                                  &out->freeFlight, &out->freeFlightMatrix, &out->rotationOrder);
  });
  engine::light::SetObjectPlacementGetter(&engine::object3d::GetObjectPlacement);
  // An image's texture freed by DeleteImage or a resize leaves the objects
  // that show it first, so that no object draws a freed texture.
  engine::image::SetTextureReferenceHook(&engine::object3d::DropTextureFromObjects);
}

}  // namespace app
