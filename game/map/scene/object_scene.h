#pragma once
#include <cstdint>

#include "game/data/map_scene.h"

// The world map's objects as the game-data rules see them: the map reader's
// province markers, city plates and buildings, convoys, bridges, coastal guns
// and scenery are made by this folder's routines on the engine's objects.
namespace game::map {

class MapObjectScene : public game::data::MapScene {
 public:
  bool ObjectExists(int32_t object) const override;
  void DeleteObject(int32_t object) override;
  bool ImageExists(int32_t image) const override;
  void TextureObject(int32_t object, int32_t image) override;
  void ShowObject(int32_t object) override;
  float ObjectSizeX(int32_t object) const override;
  float GroundHeight(float x, float z) const override;
  void MakeCubeMarker(int32_t object, int32_t image, float size, float x, float y, float z) override;
  void PlaceProvinceScenery(int32_t province) override;
  void PlaceConvoyObjects(int32_t province, int32_t nation, int32_t count, float x, float z,
                          int32_t convoy) override;
  void PlaceBridgeOrCoastalGun(int32_t province, float x, float y, float z, float axis, const char* kind) override;
  int32_t ComposeBadgeImage(int32_t image, int32_t slot, int32_t count) override;
  void PlaceBadgePlate(int32_t object, int32_t image, float x, float y, float z, const char* kind,
                       int32_t province, int32_t holder) override;
  void CreateUnitModel(int32_t model) override;
  // `model` is a ModelTable row; buildings take their master from their row.
  void PlaceModelObject(int32_t object, float scale, float x, float y, float z, int32_t model, const char* kind,
                        int32_t kindRow, int32_t province) override;
  void PlaceMarkerOnObject(int32_t base, int32_t object, int32_t slot, int32_t mode) override;
  // The turn-start view: the HUD's unit-class buttons reset, its sprites
  // shown for a human player, the camera over the main city (when that
  // object exists); then every unit object brightened.
  void ShowTurnStart(int32_t mainCityObject, bool humanPlayer) override;

  // Replaces the HUD and camera part of the turn-start view (tests); default
  // the view above.
  void (*turnStartView)(int32_t mainCityObject, bool humanPlayer) = nullptr;
};

// The one scene of the running game.
MapObjectScene& WorldMapObjects();

// The HUD part of a turn's start: the all-units button marked, the other
// unit-class buttons plain, and for a human player the HUD's sprites shown.
void ShowTurnStartHud(bool humanPlayer);

}  // namespace game::map
