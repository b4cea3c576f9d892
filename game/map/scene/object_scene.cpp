/*
 * Carries out the game-data rules' requests for map objects by passing them to the engine's
 * commands or to this folder's placing routines. The engine calls that change an object are
 * skipped when it does not exist, so the rules can pass 0 or an old number. The placing calls fill
 * in arguments the rules do not know, such as the terrain number and a model's master object. The
 * start of a turn combines the HUD, the camera and the unit objects' brightness.
 */
#include "game/map/scene/object_scene.h"

#include "engine/commands/image.h"
#include "engine/commands/object3d.h"
#include "engine/commands/sprite.h"
#include "game/data/globals.h"
#include "game/data/tables.h"
#include "game/map/camera/map_camera.h"
#include "game/map/hud/map_input.h"
#include "game/map/scene/badges.h"
#include "game/map/scene/brightness.h"
#include "game/map/scene/convoys.h"
#include "game/map/scene/object_hooks.h"
#include "game/map/scene/scenery.h"
#include "game/map/scene/unit_objects.h"

namespace game::map {

namespace gd = game::data;

bool MapObjectScene::ObjectExists(int32_t object) const { return object > 0 && ObjectExist(object) == 1; }
void MapObjectScene::DeleteObject(int32_t object) {
  // The leading :: selects the engine's command; without it the method would call itself without
  // end. The same holds for the other methods that share a command's name.
  if (ObjectExists(object)) ::DeleteObject(object);
}
bool MapObjectScene::ImageExists(int32_t image) const { return ::ImageExists(image) == 1; }
void MapObjectScene::TextureObject(int32_t object, int32_t image) {
  if (ObjectExists(object)) ::TextureObject(object, image);
}
void MapObjectScene::ShowObject(int32_t object) {
  if (ObjectExists(object)) ::ShowObject(object);
}
float MapObjectScene::ObjectSizeX(int32_t object) const { return SceneObjectHooks().objectSize(object, 0, true); }
float MapObjectScene::GroundHeight(float x, float z) const { return SceneObjectHooks().groundHeight(0, x, z); }
void MapObjectScene::MakeCubeMarker(int32_t object, int32_t image, float size, float x, float y, float z) {
  game::map::MakeCubeMarker(object, image, size, x, y, z);
}
void MapObjectScene::PlaceProvinceScenery(int32_t province) { game::map::PlaceProvinceScenery(province); }
void MapObjectScene::PlaceConvoyObjects(int32_t province, int32_t nation, int32_t count, float x, float z,
                                        int32_t convoy) {
  game::map::PlaceConvoyObjects(province, nation, count, x, z, convoy);
}
void MapObjectScene::PlaceBridgeOrCoastalGun(int32_t province, float x, float y, float z, float axis,
                                             const char* kind) {
  game::map::PlaceBridgeOrCoastalGun(province, x, y, z, axis, 1.0f, kind);
}
int32_t MapObjectScene::ComposeBadgeImage(int32_t image, int32_t slot, int32_t count) {
  return game::map::ComposeBadgeImage(image, slot, count);
}
void MapObjectScene::PlaceBadgePlate(int32_t object, int32_t image, float x, float y, float z, const char* kind,
                                     int32_t province, int32_t holder) {
  // The terrain number is read at each call because ResetMapScene can raise it; a stored copy
  // would name the old terrain.
  game::map::PlaceBadgePlate(object, image, x, y, z, gd::ObjectNumberRanges[gd::kRangeTerrain], kind, 0, province, 0,
                             0, holder);
}
void MapObjectScene::CreateUnitModel(int32_t model) { game::map::CreateUnitModel(model); }
void MapObjectScene::PlaceModelObject(int32_t object, float scale, float x, float y, float z, int32_t model,
                                      const char* kind, int32_t kindRow, int32_t) {
  // Turns the table row into the number of the object to copy. A row outside the table gives
  // master 0. The last parameter, the province, is not used.
  const int32_t master = model >= 0 && model < gd::kModelCount ? gd::ModelTable[model].object : 0;
  game::map::PlaceModelObject(object, scale, 0.0f, 0.0f, 0.0f, 0, x, y, z, master, kind, kindRow);
}
void MapObjectScene::PlaceMarkerOnObject(int32_t base, int32_t object, int32_t slot, int32_t mode) {
  game::map::PlaceMarkerOnObject(base, object, slot, mode);
}
void MapObjectScene::ShowTurnStart(int32_t mainCityObject, bool humanPlayer) {
  if (turnStartView) {
    turnStartView(mainCityObject, humanPlayer);
  } else {
    ShowTurnStartHud(humanPlayer);
    if (ObjectExists(mainCityObject)) ViewObjectFromAbove(gd::MapCameraId, mainCityObject);
  }
  // Stands outside the branch, so the unit objects are brightened even when turnStartView replaces
  // the rest.
  UndimAllUnitObjects();
}

void ShowTurnStartHud(bool humanPlayer) {
  constexpr int32_t kAllUnitsButton = 41;
  // The tint lowers red and blue to 125 and keeps green at 255, which marks the button green. The
  // loop below then resets classes 1 to 5.
  if (SpriteExists(kAllUnitsButton)) SetSpriteDiffuse(kAllUnitsButton, 125, 255, 125);
  for (int32_t unitClass = 1; unitClass <= 5; ++unitClass) ResetUnitClassButton(unitClass);
  // For a computer player the sprites keep the state they had; nothing is hidden here.
  if (humanPlayer) ShowAllSprites();
}

MapObjectScene& WorldMapObjects() {
  // Built on the first call, so code that runs during static initialisation can already use it.
  static MapObjectScene scene;
  return scene;
}

}  // namespace game::map
