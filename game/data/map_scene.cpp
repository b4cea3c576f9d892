/*
 * Keeps the world-map scene that the data rules talk to, and a stand-by scene that only writes
 * down what it is asked for. CurrentMapScene hands out the installed scene, or the recording one
 * while none is installed. In the recording scene, objects with a number land in one map, where a
 * later call for the same number replaces the record, while provinces' scenery, convoys, bridges
 * and guns only raise counters. Questions about existence and size are answered from that map, so
 * callers can look for free numbers without a device.
 */
#include "game/data/map_scene.h"

#include <cstring>

namespace game::data {

int32_t ObjectNumberRanges[kObjectRangeCount];
float WaterLevel = 0.0f;

namespace {
// A null current selects own; an installed scene is only pointed to and is not deleted here.
struct MapSceneState {
  RecordingMapScene own;
  MapScene* current = nullptr;
};
MapSceneState sceneState;
}  // namespace

MapScene& CurrentMapScene() { return sceneState.current ? *sceneState.current : sceneState.own; }

// Installing a scene leaves the recording scene's contents as they are; only null empties it. The
// emptied scene stays at the same address, so a reference taken earlier remains valid.
void SetMapScene(MapScene* scene) {
  sceneState.current = scene;
  if (!scene) sceneState.own = RecordingMapScene();
}

bool RecordingMapScene::ObjectExists(int32_t object) const { return objects.count(object) != 0; }
void RecordingMapScene::DeleteObject(int32_t object) { objects.erase(object); }
bool RecordingMapScene::ImageExists(int32_t) const { return true; }

// A number without a record is passed over, so texturing does not create an object.
void RecordingMapScene::TextureObject(int32_t object, int32_t image) {
  auto it = objects.find(object);
  if (it != objects.end()) it->second.image = image;
}

void RecordingMapScene::ShowObject(int32_t object) {
  auto it = objects.find(object);
  if (it != objects.end()) it->second.shown = true;
}

float RecordingMapScene::ObjectSizeX(int32_t object) const {
  auto it = objects.find(object);
  return it == objects.end() ? 0.0f : it->second.size;
}

float RecordingMapScene::GroundHeight(float, float) const { return 0.0f; }

void RecordingMapScene::MakeCubeMarker(int32_t object, int32_t image, float size, float x, float y, float z) {
  objects[object] = Object{"marker", image, size, x, y, z, -1, true};
}

void RecordingMapScene::PlaceProvinceScenery(int32_t) { ++sceneryProvinces; }

void RecordingMapScene::PlaceConvoyObjects(int32_t, int32_t, int32_t, float, float, int32_t) { ++convoys; }

void RecordingMapScene::PlaceBridgeOrCoastalGun(int32_t, float, float, float, float, const char* kind) {
  if (kind && std::strcmp(kind, "bridge") == 0)
    ++bridges;
  else
    ++guns;
}

// Count 5 in slot 3 gives 523; count 0 or 11 gives the image back unchanged.
int32_t RecordingMapScene::ComposeBadgeImage(int32_t image, int32_t slot, int32_t count) {
  return count >= 1 && count <= 10 ? 520 + slot : image;
}

void RecordingMapScene::PlaceBadgePlate(int32_t object, int32_t image, float x, float y, float z, const char* kind,
                                        int32_t province, int32_t) {
  // A city plate is 30 units wide, so that a building seated on it is scaled 1.
  objects[object] = Object{kind ? kind : "", image, 30.0f, x, y, z, province, true};
}

void RecordingMapScene::CreateUnitModel(int32_t) {}

void RecordingMapScene::PlaceModelObject(int32_t object, float scale, float x, float y, float z, int32_t,
                                         const char* kind, int32_t, int32_t province) {
  // The scale is kept as the size, so ObjectSizeX returns the scale for a model. The record starts
  // hidden until ShowObject is called.
  objects[object] = Object{kind ? kind : "", 0, scale, x, y, z, province, false};
}

void RecordingMapScene::PlaceMarkerOnObject(int32_t, int32_t, int32_t, int32_t) {}

void RecordingMapScene::ShowTurnStart(int32_t, bool humanPlayer) {
  ++turnStarts;
  lastTurnStartHuman = humanPlayer;
}

}  // namespace game::data
