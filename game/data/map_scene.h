#pragma once
#include <cstdint>
#include <map>
#include <string>

// What the game-data rules ask of the world-map scene: engine objects for
// province markers, city badges and buildings, convoys, bridges and coastal
// guns, and the ground height. The strategic map installs its scene; until it
// does, a recording scene keeps the numbers and places of the objects asked
// for, so that object numbers stay distinct and the tables read as they will
// with a real scene.
namespace game::data {

// Six values: the first unit object number, the first scenery object number
// (the scenery range runs up to the third value), the third value (the marker
// range runs from it up to the fourth), the start of the free range, the
// running object counter and the world-map terrain number.
constexpr int kObjectRangeCount = 6;
enum ObjectRange : int {
  kRangeUnits = 0,
  kRangeScenery = 1,
  kRangeMarkers = 2,
  kRangeFree = 3,
  kRangeCounter = 4,
  kRangeTerrain = 5,
};
extern int32_t ObjectNumberRanges[kObjectRangeCount];

// The world map's sea height; the map scene sets it before the map file is read.
extern float WaterLevel;

// The image a province marker or badge gets when its holder has no flag.
constexpr int32_t kNoFlagImage = 49;

class MapScene {
 public:
  virtual ~MapScene() = default;

  virtual bool ObjectExists(int32_t object) const = 0;
  virtual void DeleteObject(int32_t object) = 0;
  virtual bool ImageExists(int32_t image) const = 0;
  virtual void TextureObject(int32_t object, int32_t image) = 0;
  virtual void ShowObject(int32_t object) = 0;
  virtual float ObjectSizeX(int32_t object) const = 0;
  // Ground height of the world-map terrain (map part 0) at a world position.
  virtual float GroundHeight(float x, float z) const = 0;

  // A cube of half the given size, textured with the image.
  virtual void MakeCubeMarker(int32_t object, int32_t image, float size, float x, float y, float z) = 0;
  virtual void PlaceProvinceScenery(int32_t province) = 0;
  virtual void PlaceConvoyObjects(int32_t province, int32_t nation, int32_t count, float x, float z,
                                  int32_t convoy) = 0;
  // kind "bridge" or "coastalgun".
  virtual void PlaceBridgeOrCoastalGun(int32_t province, float x, float y, float z, float axis,
                                       const char* kind) = 0;
  // Image 520 + slot: the flag with the number image of the count; the flag
  // itself when the count is outside 1-10.
  virtual int32_t ComposeBadgeImage(int32_t image, int32_t slot, int32_t count) = 0;
  virtual void PlaceBadgePlate(int32_t object, int32_t image, float x, float y, float z, const char* kind,
                               int32_t province, int32_t holder) = 0;
  // Loads the master objects of a ModelTable row if they are not loaded.
  virtual void CreateUnitModel(int32_t model) = 0;
  virtual void PlaceModelObject(int32_t object, float scale, float x, float y, float z, int32_t model,
                                const char* kind, int32_t kindRow, int32_t province) = 0;
  // Seats an object on a base object (mode 1: at the centre of its top).
  virtual void PlaceMarkerOnObject(int32_t base, int32_t object, int32_t slot, int32_t mode) = 0;
  // The view of a new turn: the frame time back to the turn's start, sprite
  // 41 tinted RGB(125, 255, 125), the unit-class buttons without highlight,
  // every sprite shown for a human player, the camera over the main city
  // object (when above 0 and it exists), every unit object at full brightness.
  virtual void ShowTurnStart(int32_t mainCityObject, bool humanPlayer) = 0;
};

// A scene without a device: every object asked for is recorded (a marker or
// badge keeps its size as its x size); ground height 0; every image exists.
class RecordingMapScene : public MapScene {
 public:
  struct Object {
    std::string kind;  // "marker", "badge", "building", ...
    int32_t image = 0;
    float size = 0.0f;
    float x = 0.0f, y = 0.0f, z = 0.0f;
    int32_t province = -1;
    bool shown = false;
  };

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
  void PlaceBridgeOrCoastalGun(int32_t province, float x, float y, float z, float axis,
                               const char* kind) override;
  int32_t ComposeBadgeImage(int32_t image, int32_t slot, int32_t count) override;
  void PlaceBadgePlate(int32_t object, int32_t image, float x, float y, float z, const char* kind,
                       int32_t province, int32_t holder) override;
  void CreateUnitModel(int32_t model) override;
  void PlaceModelObject(int32_t object, float scale, float x, float y, float z, int32_t model, const char* kind,
                        int32_t kindRow, int32_t province) override;
  void PlaceMarkerOnObject(int32_t base, int32_t object, int32_t slot, int32_t mode) override;
  void ShowTurnStart(int32_t mainCityObject, bool humanPlayer) override;

  // Objects by number, and what was placed without an object number.
  std::map<int32_t, Object> objects;
  int sceneryProvinces = 0;
  int convoys = 0;
  int bridges = 0;
  int guns = 0;
  int turnStarts = 0;
  bool lastTurnStartHuman = false;
};

// The scene the data rules use; a RecordingMapScene until one is installed.
MapScene& CurrentMapScene();
// Installs a scene (not owned; it must outlive its use); null restores the
// module's own recording scene, emptied.
void SetMapScene(MapScene* scene);

}  // namespace game::data
