#pragma once
#include <cstdint>
#include <functional>

// What the unit rules (stacks, reach, moves, placement and owners) ask of the
// world-map scene, the HUD and the turn engine, and the one rule for war and
// alliance between any two nations. The rules run on the shared tables of
// game/data and the engine's object commands; everything else goes through
// UnitServices, whose missing members do nothing and answer 0, so the rules
// run headless and tests install recording members.
//
// The unit rules' names for fields of game/data, whose own names the savegame
// keeps:
//   ProvinceRecord: path state, air/land/sea costs and steps = searchState,
//     searchCostAir, searchCostLand, searchCostSea, searchSteps; order mark =
//     marked; months held = controlMonths; map object = markerObject.
//   UnitSlot: model = unitObject; plate = markerObject; second model =
//     secondMarkerObject; shown flag = freshFlag; load = loadUsed; recorded
//     count = startNumbers; ready flag = freeForOrders; order mark = marked;
//     units able to move = freeNumbers; origin province = slotState.
//   PathRecord: the reach-line draw mark = reachMark.
//   UnitTypeRecord: category, movement and unit class codes = categoryCode,
//     movementCode, unitClass.
//   SelectionState: acting nation and target province = selectedNation,
//     selectedProvince; the selected stack (province, side, slot) =
//     dialogProvince, dialogCity, dialogBuilding; the move's source =
//     dialogLoad, dialogExtra, dialogUnits; the designated carrier (province,
//     side, slot) = stackProvince, stackSide, stackSlot; units chosen =
//     dialogAmount; no merging = unitLimitFlag.
namespace game::units {

// Height of flying aircraft above the ground.
constexpr float kAirFlightHeight = 50.0f;

// Movement class codes (UnitTypeRecord::movementCode).
enum MovementClass : int32_t {
  kMoveFoot = 0,
  kMoveHorse = 1,
  kMoveShip = 2,
  kMoveMot = 3,
  kMoveMech = 4,
  kMoveAir = 5,
  kMoveSub = 6,
};

struct Point3 {
  float x = 0.0f, y = 0.0f, z = 0.0f;
};

// A plate's lift above its base height and its sizes.
struct KindScale {
  float lift = 0.0f;
  float x = 0.0f, y = 0.0f, z = 0.0f;
};

// The three objects of a stack: plate, model, second model (0 none).
struct StackObjects {
  int32_t plate = 0, model = 0, second = 0;
};

struct UnitServices {
  // ---- Unit objects on the map: brightness, fitting and making -------------
  // 300 for plate and model; the rules set the active byte themselves.
  std::function<void(int32_t province, int32_t side, int32_t slot)> highlightUnitSlotObjects;
  // 25 for the three objects; with clear 1 the active byte goes to 0 (the
  // rules clear it themselves as well).
  std::function<void(int32_t province, int32_t side, int32_t slot, uint8_t clear)> dimUnitSlotObjects;
  std::function<void(int32_t nation, int32_t count, int32_t plate, int32_t unitType, int32_t model, int32_t second,
                     int32_t province, int32_t side, int32_t carriedBy)>
      fitUnitObjectOnMap;
  // Seats a model on its plate; half the plate's height, 0 when not seated.
  std::function<float(int32_t base, int32_t object, int32_t slot, int32_t mode)> placeMarkerOnObject;
  // Makes a stack's three objects at a point (reusing the given numbers when above 0).
  std::function<StackObjects(int32_t province, int32_t side, int32_t slot, int32_t nation, int32_t count,
                             int32_t unitType, float x, float y, float z, float scale, uint8_t cargo,
                             StackObjects reuse)>
      placeUnitObjects;
  std::function<KindScale(const char* kind, int32_t size, int32_t province, uint8_t cargo, uint8_t carrier,
                          int32_t nation)>
      scaleForKind;
  // When missing, derived from scaleForKind: cargo when carried, carrier when
  // cargo of a carrier-flagged type.
  std::function<KindScale(const char* kind, int32_t size, int32_t province, int32_t carriedBy, int32_t unitType,
                          int32_t nation)>
      scaleUnitForKind;
  std::function<float(int32_t terrain, float x, float z, const char* kind, float plateHeight)> getUnitBaseHeight;
  // A new point around (x, z) within the spreads; y the ground height there.
  std::function<Point3(float x, float z, float spreadX, float spreadZ, int32_t terrain)> moveAsideRandomly;
  // Non-zero while the object stands too near the map edge or another object.
  std::function<int32_t(int32_t object, int32_t province)> isObjectPlaceBlocked;
  std::function<int32_t(int32_t image, int32_t slot, int32_t count)> composeBadgeImage;

  // ---- World-map scene ------------------------------------------------------
  std::function<float(float x, float z)> groundHeight;
  std::function<float()> mapWaterLevel;
  std::function<float()> mapTerrainWidth;  // width of the world-map terrain object
  std::function<Point3(int32_t object)> objectSize;
  std::function<float(int32_t object)> objectHeight;  // objectSize's y alone; unset: objectSize asked
  std::function<int32_t(int32_t object)> objectInScreen;  // 1 when in the camera's view
  std::function<int32_t(int32_t object)> objectScreenX;
  std::function<int32_t(int32_t object)> objectScreenY;
  // The screen's size; when missing the engine's display answers.
  std::function<int32_t()> screenWidth;
  std::function<int32_t()> screenHeight;
  // The 2D line in the current ink; when missing the engine's DrawLine draws it.
  std::function<void(int32_t x1, int32_t y1, int32_t x2, int32_t y2)> drawLine;

  // ---- HUD and turn engine ---------------------------------------------------
  std::function<void(char kind, int32_t sound, const char* text, const char* button1, const char* button2)>
      showInfoBox;
  std::function<void(int32_t province, int32_t buildingType)> updateProvinceCityObjects;
  std::function<void(int32_t province, int32_t oldHolder, int32_t newHolder)> runProvinceEvents;

  // ---- Stack moves -------------------------------------------------------------
  // Space distance between two points; when missing the straight distance.
  std::function<float(float x1, float y1, float z1, float x2, float y2, float z2)> getDistance3D;
  // Position (x, z) and extents (width along x, depth along z) of the world-map
  // terrain object; when missing (or with a width of 0) there is no map edge.
  std::function<void(float& x, float& z, float& width, float& depth)> mapTerrainBounds;
  std::function<void(int32_t object, int32_t sound, int32_t volumeOffset, uint8_t loop)> playObjectSound;
  std::function<void(int32_t sound, float x, float y, float z)> setSoundPositionReplicated;
  // Deletes the 3D sound of that number when it exists.
  std::function<void(int32_t sound)> stopObjectSound;
  std::function<int32_t(int32_t sound)> soundLoaded;
  std::function<int32_t(int32_t image)> imageLoaded;
  std::function<void(int32_t object, int32_t image)> textureObject;
  // Status box of a kind (1: not enough oil).
  std::function<void(int32_t kind)> showStatusBox;
  std::function<void()> buildPhaseTitleText;
  // The map camera: its place, a new place, a shift along x (the world map's
  // seam) and the view of an object for the current phase.
  std::function<void(float position[3], float angles[3])> mapCameraView;
  std::function<void(const float position[3], const float angles[3])> setMapCameraView;
  std::function<void(float dx)> shiftMapCamera;
  std::function<void(int32_t camera, int32_t object)> viewObjectForPhase;
  std::function<void()> moveSkyWithCamera;
  // Pauses the game; when missing the engine's wait (which pumps events).
  std::function<void(int32_t ms)> waitMilliseconds;
  std::function<void(int32_t province, int32_t side, int32_t slot)> faceUnitTowardsEnemy;
  std::function<void(int32_t province, int32_t side, int32_t slot, uint8_t active)> brightenUnitSlotObjects;
  // The computer player's learning from an event in a province.
  std::function<void(int32_t nation, int32_t weightSet, int32_t province, int32_t success, int32_t attack,
                     int32_t strength1, int32_t strength2, int32_t strength3, int32_t strength4)>
      updateFitnessForEvent;
  // The province's new holder; when missing ChangeProvinceOwner of this module.
  std::function<void(int32_t province, int32_t holder, uint8_t events)> changeProvinceOwner;
  // ---- Province battles --------------------------------------------------------
  // The computer player's value of a rating for a type in a province; when
  // missing the rating itself.
  std::function<int32_t(int32_t rating, int32_t province, int32_t unitType, int32_t skipCityBonus, int32_t flag)>
      adjustCombatValue;
  // One hit told to the computer player's learning: battle kind (1 land, 2 sea,
  // 3 air), shooter nation, its weight set, shooter type, kills, target nation,
  // its weight set, target type.
  std::function<void(int32_t kind, int32_t shooterNation, int32_t shooterSet, int32_t shooterType, int32_t kills,
                     int32_t targetNation, int32_t targetSet, int32_t targetType)>
      reportBattleHit;
  // The battle's end for the learning: kind, province, attacker, defender, the
  // eight rated values (attacker strength 0/1, defender strength 0/1, attacker
  // losses 0/1, defender losses 0/1) and the losing side.
  std::function<void(int32_t kind, int32_t province, int32_t attacker, int32_t defender, const int32_t rated[8],
                     int32_t losingSide)>
      updateFitnessAfterBattle;
  // One step of the strikes on the city buildings (1 when they are over); when missing 1.
  std::function<int32_t(int32_t province, int32_t mode)> runStrategicStrikeStep;
  // Sends one stack out of the battle; 1 while something was withdrawn; when missing
  // the module's own WithdrawFromBattle.
  std::function<int32_t(int32_t province)> withdrawFromBattle;
  std::function<void()> hideMouse;
  std::function<void(int32_t first, int32_t last)> deleteImageRange;
  std::function<void(int32_t camera, float x, float y, float z, float distance, float height)> viewPositionFromAbove;
  // Sounds on objects: playObjectSound and stopObjectSound above.
  // When missing the engine's particle commands delete the emitter.
  std::function<void(int32_t emitter)> deleteParticleEmitter;
  std::function<int32_t(int32_t unitType)> movementSoundNumber;
  // A smoke or fire cloud of an image at an object, of a strength (percent):
  // the world-map scene's MakeObjectSmoke with no offset. When missing the
  // hit shows no smoke.
  std::function<void(int32_t object, int32_t image, int32_t strength, int32_t unitType)> makeObjectSmoke;
};

void SetUnitServices(UnitServices services);
const UnitServices& CurrentUnitServices();

// ---- Relations ---------------------------------------------------------------

// 1 allied, 2 at war, 0 neither, between any two values that may name a
// nation (see NationsAllied and NationsAtWar in game/data).
int32_t NationRelation(int32_t row, int32_t column);

// ---- Calls through the services with their neutral answers --------------------
namespace svc {
void HighlightUnitSlotObjects(int32_t province, int32_t side, int32_t slot);
void DimUnitSlotObjects(int32_t province, int32_t side, int32_t slot, uint8_t clear);
void FitUnitObjectOnMap(int32_t nation, int32_t count, int32_t plate, int32_t unitType, int32_t model,
                        int32_t second, int32_t province, int32_t side, int32_t carriedBy);
float PlaceMarkerOnObject(int32_t base, int32_t object, int32_t slot, int32_t mode);
StackObjects PlaceUnitObjects(int32_t province, int32_t side, int32_t slot, int32_t nation, int32_t count,
                              int32_t unitType, float x, float y, float z, float scale, uint8_t cargo,
                              StackObjects reuse);
KindScale ScaleForKind(const char* kind, int32_t size, int32_t province, uint8_t cargo, uint8_t carrier,
                       int32_t nation);
KindScale ScaleUnitForKind(const char* kind, int32_t size, int32_t province, int32_t carriedBy, int32_t unitType,
                           int32_t nation);
float GetUnitBaseHeight(int32_t terrain, float x, float z, const char* kind, float plateHeight);
Point3 MoveAsideRandomly(float x, float z, float spreadX, float spreadZ, int32_t terrain);
int32_t IsObjectPlaceBlocked(int32_t object, int32_t province);
int32_t ComposeBadgeImage(int32_t image, int32_t slot, int32_t count);
float GroundHeight(float x, float z);
float MapWaterLevel();
float MapTerrainWidth();
Point3 ObjectSize(int32_t object);
float ObjectHeight(int32_t object);
int32_t ObjectInScreen(int32_t object);
int32_t ObjectScreenX(int32_t object);
int32_t ObjectScreenY(int32_t object);
void DrawLine(int32_t x1, int32_t y1, int32_t x2, int32_t y2);
int32_t ScreenWidth();
int32_t ScreenHeight();
void ShowInfoBox(char kind, int32_t sound, const char* text, const char* button1, const char* button2);
void UpdateProvinceCityObjects(int32_t province, int32_t buildingType);
void RunProvinceEvents(int32_t province, int32_t oldHolder, int32_t newHolder);
float GetDistance3D(float x1, float y1, float z1, float x2, float y2, float z2);
bool MapTerrainBounds(float& x, float& z, float& width, float& depth);
void PlayObjectSound(int32_t object, int32_t sound, int32_t volumeOffset, uint8_t loop);
void SetSoundPositionReplicated(int32_t sound, float x, float y, float z);
void StopObjectSound(int32_t sound);
int32_t SoundLoaded(int32_t sound);
int32_t ImageLoaded(int32_t image);
void TextureObject(int32_t object, int32_t image);
void ShowStatusBox(int32_t kind);
void BuildPhaseTitleText();
void MapCameraView(float position[3], float angles[3]);
void SetMapCameraView(const float position[3], const float angles[3]);
void ShiftMapCamera(float dx);
void ViewObjectForPhase(int32_t camera, int32_t object);
void MoveSkyWithCamera();
void WaitMilliseconds(int32_t ms);
void FaceUnitTowardsEnemy(int32_t province, int32_t side, int32_t slot);
void BrightenUnitSlotObjects(int32_t province, int32_t side, int32_t slot, uint8_t active);
void UpdateFitnessForEvent(int32_t nation, int32_t weightSet, int32_t province, int32_t success, int32_t attack,
                           int32_t strength1, int32_t strength2, int32_t strength3, int32_t strength4);
void ChangeProvinceOwner(int32_t province, int32_t holder, uint8_t events);
}  // namespace svc

}  // namespace game::units
