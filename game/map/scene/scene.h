#pragma once
// The world-map scene: the heightmap terrain with its seasonal picture, the
// sea plane and the sky, built from the scenario's map definition file; the
// images that many screens share; the sky and the terrain slots that the
// world map and the first-person battlefield both use; particle and fog
// effects; the scene reset that takes a running game's world down; and the
// small geometry functions of the map.
//
// Values of the scene that the savegame keeps live in game/data under the
// names the savegame and the game flow use:
//   WaterLevel                the map's water level (MapWaterLevel)
//   MapWidth, MapDepth        cells x 15, halved off the world map (MapSizeX, MapSizeZ)
//   MapSceneScale             half the width of the sea plane (WaterMatrixHalfWidth)
//   MapSceneValue             y position of the terrain (MapTerrainY)
//   MapSceneFactor            the definition's second factor (MapSecondLevelFactor)
//   ExtraTerrainNumbers       the battlefield's terrain numbers (BattleTerrainNumbers)
//   UnitTypeRecord::imageNumber  a unit type's picture (unitImage)
// TerrainModuleReady and MapAmbientLight are not saved: a restored 1 would
// skip hooking the terrain module up.
#include <cstdint>

namespace game::map {

// ---- Scene globals -------------------------------------------------------

// One map area: the terrain object, its x and z ranges and the camera limits.
struct MapAreaRecord {
  int32_t areaTerrain;
  float areaXMin;
  float areaXMax;
  float areaZMin;
  float areaZMax;
  float areaBaseHeight;  // battle areas only
  float cameraZMax;
  float cameraXMax;
  float cameraZMin;
  float cameraXMin;
};
constexpr int kMapAreaCount = 4;
// Record 0 the world map; 1-3 the modules of a first-person battlefield.
extern MapAreaRecord MapAreaBounds[kMapAreaCount];

extern int32_t MapAmbientLight;     // percent; the unit gallery restores it
extern uint8_t TerrainModuleReady;  // 1 after the first complete build
extern uint8_t BattleModeActive;    // set by the first-person battle, cleared by the reset

// Fixed numbers of the world-map scene.
constexpr int32_t kBaseImage = 1;
constexpr int32_t kDetailImage = 12;
constexpr int32_t kWaterImage = 14;
constexpr int32_t kScratchBitmap = 1;
constexpr int32_t kWaterMatrix = 9;
constexpr int32_t kMapSkyObject = 11;
constexpr int32_t kBattleSkyObject = 12;
constexpr int32_t kOrderMarkerObject = 23;

// ---- Scene build and climate periods --------------------------------------

// Builds the world-map scene from the definition file (DataFolder + file) and
// then reads the map XML. A missing or refused definition builds nothing and
// reads no map XML. While the world-map terrain stands only the map XML is
// read. Climate period 0-3 takes that period's map picture; any other the
// definition's base texture.
void BuildMapScene(const char* folder, const char* definitionFile, int32_t mapIndex, int32_t terrainNumber,
                   int32_t baseImage, int32_t scratchBitmap, int32_t detailImage, int32_t waterImage,
                   int32_t waterMatrix, uint8_t skipMapXml, int32_t climatePeriod, const char* mapXmlPath);

// The game start's form: the scenario, the fixed numbers 13, 15 and 17, the
// loaded flag and the free-range start are not used; the others go to the
// form above in its order.
void BuildMapScene(int32_t scenario, const char* folder, const char* definitionFile, int32_t mapIndex,
                   int32_t terrainNumber, int32_t baseImage, int32_t scratchBitmap, int32_t detailImage,
                   int32_t unused13, int32_t waterImage, int32_t unused15, uint8_t loadedFlag, int32_t waterMatrix,
                   int32_t unused17, int32_t firstFreeObject, uint8_t skipMapXml, int32_t climatePeriod,
                   const char* mapXmlPath);

// The first ClimaTable period (0 to 4) that holds the month, -1 when none.
int32_t ClimaPeriodOfMonth(int32_t month);
// Rebuilds the terrain with the month's period picture in the first month of
// a period (in any month of it when forced), then gives the provinces the
// period's weather (period 4 keeps it). Returns 1 when it rebuilt.
int32_t SelectClimaPeriod(int32_t month, uint8_t forced);

// Asks the ground height of the middle of every 15 x 15 cell of a grid that
// starts at x0, z0, from the last row back; keeps nothing. Returns the count
// of cells asked.
int32_t SampleMapGroundHeights(int32_t columns, int32_t rows, float spareA, float spareB, float x0, float z0);

// ---- Shared images -------------------------------------------------------

constexpr int32_t kFirstUnitImage = 320;
constexpr int32_t kLastUnitImage = 519;  // 520 upward are the badges

void LoadSharedImages();
// The unit and building pictures from image 320 on, without gaps, up to 519.
// Returns the number of pictures loaded.
int32_t LoadUnitImages();
// Cuts cell (column, row), counted from 1, of a columns x rows sheet into the
// image; SharedScratch words 0 and 1 = cell width and height; returns the
// height. A bad grid or cell is reported and grabs nothing (returns 0).
int32_t GrabImageCell(const char* file, int32_t bitmap, int32_t image, int32_t column, int32_t row,
                      int32_t columns, int32_t rows, int32_t textureFlag);
// Deletes every existing image from first to last, both included.
void DeleteImageRange(int32_t first, int32_t last);

// ---- Sky, terrain slots, ground height and matrices ------------------------

struct SkyRecord {
  int32_t skyObject;
  float skyHalfWidth;
  float skyHalfHeight;
};
constexpr int kSkyKindCount = 5;
extern SkyRecord SkyTable[kSkyKindCount];
extern int32_t CurrentSkyKind;
extern int32_t SkyMoveCounter;

// Slot 0 the world-map terrain, 1-8 the battlefield's, else 0.
int32_t GetTerrainSlotNumber(int32_t slot);
float GetGroundHeight(int32_t slot, float x, float z);
float GetTerrainSlotSizeX(int32_t slot);
float GetTerrainSlotSizeZ(int32_t slot);
// True on the world map (the running scenario's mapScale is 2).
bool IsWorldMap();
void MakeSkybox(int32_t kind, float x, float z);
void MoveSkyWithCamera(int32_t kind, float x, float z, uint8_t force);
// Sizes a freshly loaded sky; a sky that is missing or has no extent is
// reported and left unscaled.
void SetupSkyObject(int32_t kind, int32_t object, float width, float height);
int32_t SkyObjectForKind(int32_t kind);
void MakeWaterMatrix(int32_t matrix, float x, float y, float z, float width, float depth, int32_t tilesX,
                     int32_t tilesZ, int32_t image, uint8_t blend);
void MakeTerrainMatrix(int32_t matrix, int32_t image, int32_t across, int32_t down, float x, float y, float z,
                       float width, float depth);
void ComputeMatrixNormals(int32_t cells, int32_t rows, int32_t matrix);
void SmoothMatrixHeights(int32_t matrix, int32_t cellsX, int32_t cellsZ, int32_t passes);
// The summed shift of ScrollMatrixRandomly, -14 to 14 per axis.
extern int32_t MatrixScrollX, MatrixScrollZ;
void ScrollMatrixRandomly(int32_t matrix);

// ---- Particle and fog effects --------------------------------------------

constexpr int32_t kBattleAreaEmitter = 25;
constexpr int32_t kSnowEmitter = 26;
constexpr int32_t kBattleAreaImage = 75;
constexpr int32_t kSnowImage = 76;
extern float SnowTurn;

void MakeMuzzleSmoke(int32_t object, int32_t image, int32_t count, float dx, float dy, float dz);
void MakeObjectSmoke(int32_t object, int32_t image, int32_t strength, float dx, float dy, float dz,
                     int32_t unitType);
void MakeBattleAreaEmitter(int32_t count);
void MakeSnowEmitter(float strength);
void StepSnowEmitter();
// Fog at strength x 7.68; a packed colour when any of a, b, c is below 0.
void SetBattleFog(int32_t a, int32_t b, int32_t c, float strength);
// The fog distance SetBattleFog sets for a strength.
int32_t BattleFogDistance(float strength);

// ---- Scene reset -----------------------------------------------------------

// Takes the running game's world down (flag 1 also the terrain, sea and sky
// under new terrain numbers; 0 clears the models' destructible-limb data).
void ResetMapScene(uint8_t flag);
// Deletes the model masters (with 1 only houses, HQs, buildings and units).
void DeleteModelObjects(uint8_t buildingsOnly);
// The scene's own values as the program starts with them: the map areas,
// the ambient light, the terrain module's and battle's marks, the skies,
// the scroll of the matrices, the snow's turn, the models already reported
// and the scene's hooks. For an engine started afresh in the same process
// (tests), where a kept TerrainModuleReady would skip hooking the new
// engine's terrain module up.
void ResetSceneModuleState();

// ---- Map geometry ----------------------------------------------------------

float GetDistance2D(float x1, float x2, float z1, float z2);
float GetDistance3D(float x1, float x2, float y1, float y2, float z1, float z2);
// low + random modulo (high - low + 1); low when high is below low.
int32_t RandomInRange(int32_t low, int32_t high);
// SharedScratch position = (vx, vy, vz) turned by the three angles.
void RotateOffsetByAngles(float ax, float ay, float az, float unusedA, float unusedB, float unusedC, float vx,
                          float vy, float vz);
// SharedScratch position x, z = the point at the distance from (x1, z1) away
// from (x2, z2); y stays.
void ComputeBearing(float x1, float z1, float x2, float z2, float distance);
void PlaceSpriteAround(int32_t sprite, int32_t x, int32_t y, int32_t dx, int32_t dz, float angle);
float TurnObjectGetSwing(int32_t object, float x, float y, float z);
int32_t GetMapTerrainNumber();
int32_t FindMapArea(float x, float z);
int32_t WorldToCell(float x);
int32_t FindOwnMainCityObject();
float SlantLength(float a, float b);
int32_t MapHelperStub();
int32_t FloodStep(int32_t a, int32_t b, int32_t x, int32_t y);
int32_t FloodNeighbours(int32_t a, int32_t b, int32_t x, int32_t y);

}  // namespace game::map
