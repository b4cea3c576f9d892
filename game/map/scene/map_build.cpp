// The world-map scene build from the map definition file, and the climate
// periods that change the map picture with the seasons.
#include <algorithm>
#include <cmath>
#include <string>

#include "engine/commands/bitmap.h"
#include "engine/commands/core.h"
#include "engine/commands/gridterrain.h"
#include "engine/commands/image.h"
#include "engine/commands/light.h"
#include "engine/commands/object3d.h"
#include "engine/commands/terrain.h"
#include "game/data/calendar.h"
#include "game/data/globals.h"
#include "game/data/map_file.h"
#include "game/data/running_game.h"
#include "game/data/tables.h"
#include "game/data/xml_reader.h"
#include "game/map/scene/map_definition.h"
#include "game/map/scene/scene.h"
#include "game/map/scene/scene_hooks.h"
#include "platform/data_error.h"
#include "platform/fs.h"

namespace game::map {

namespace gd = game::data;

// Record 0 is the world map, and the battle emitter reads records 1 and 3. BuildMapScene fills the
// record of its map index.
MapAreaRecord MapAreaBounds[kMapAreaCount] = {};
int32_t MapAmbientLight = 0;
// Set at the end of a scene build so that InitTerrain is not run again by later builds.
uint8_t TerrainModuleReady = 0;
uint8_t BattleModeActive = 0;

namespace {

// Patches up to this many cells from the camera keep every sample; farther
// ones are drawn from every 2nd, 4th, ... sample as their distance doubles.
constexpr float kMapTerrainFullDetailCells = 24.0f;

// Null while no valid scenario is selected, so callers must test the result.
const gd::ScenarioRecord* RunningScenario() {
  if (gd::ScenarioIndex < 0 || gd::ScenarioIndex >= gd::kScenarioCount) return nullptr;
  return &gd::ScenarioTable[gd::ScenarioIndex];
}

// Removes the terrain under the number: its heights, device buffers and object.
void DeleteTerrainObject(int32_t number) {
  if (number <= 0) return;
  // The hook is called even when no object has the number, because terrain data and object are
  // removed separately.
  Hooks().deleteTerrain(number);
  if (ObjectExist(number)) DeleteObject(number);
}

}  // namespace

// All checks of paths, index and definition come before the first deletion, so a refused
// definition leaves the present scene as it was. If the terrain object already exists, the whole
// scene part is skipped and only the map XML may still be loaded; a rebuild therefore needs a free
// terrain number.
void BuildMapScene(const char* folder, const char* definitionFile, int32_t mapIndex, int32_t terrainNumber,
                   int32_t baseImage, int32_t scratchBitmap, int32_t detailImage, int32_t waterImage,
                   int32_t waterMatrix, uint8_t skipMapXml, int32_t climatePeriod, const char* mapXmlPath) {
  const std::string path = std::string(gd::DataFolder) + (definitionFile ? definitionFile : "");
  const std::string mapFolder = std::string(gd::DataFolder) + (folder ? folder : "");
  if (!platform::fs::IsSafeRelativePath(path) || !platform::fs::IsSafeRelativePath(mapFolder)) {
    platform::ReportDataError(path, 0, "map1file", "the map definition or its folder leaves the game's folders");
    return;
  }
  if (mapIndex < 0 || mapIndex >= kMapAreaCount) return;
  MapDefinition d;
  if (!ReadMapDefinition(path, mapFolder, d)) return;
  if (!CheckMapDefinition(d, path)) return;

  // For map 0 the terrainNumber argument is ignored and the number range decides.
  const int32_t t = mapIndex == 0 ? gd::ObjectNumberRanges[gd::kRangeTerrain] : terrainNumber;
  if (!ObjectExist(t)) {
    gd::MapSceneFactor = d.secondFactor;
    gd::MapCellsX = d.cellsX;
    gd::MapCellsZ = d.cellsZ;
    gd::MapWidth = d.cellsX * 15;
    gd::MapDepth = d.cellsZ * 15;
    const gd::ScenarioRecord* scenario = RunningScenario();
    // The size is 15 per cell and is halved unless the scenario's mapScale is 2; having no
    // scenario halves it too. 100 cells give 1500, then 750.
    if (!scenario || scenario->mapScale != 2) {
      gd::MapDepth = gd::MapDepth / 2;
      gd::MapWidth = gd::MapWidth / 2;
    }
    if (!TerrainModuleReady) InitTerrain();

    // Base texture: the climate period's own picture, else the definition's.
    if (ImageExists(baseImage)) DeleteImage(baseImage);
    std::string base = d.baseTexture;
    // Periods 0 to 3 replace the definition's picture. If theirs is refused the name is cleared,
    // so no base picture is loaded, not even the definition's. Other values, such as 4, keep the
    // definition's picture.
    if (climatePeriod >= 0 && climatePeriod <= 3) {
      base = std::string(gd::DataFolder) + gd::ClimaTable[climatePeriod].cMapTextureFileAtlantic;
      if (!platform::fs::IsSafeRelativePath(base)) {
        platform::ReportDataError(base, 0, "cMapTextureFileAtlantic", "the picture leaves the game's folders");
        base.clear();
      }
    }
    if (!base.empty()) LoadImageEx(base.c_str(), baseImage, 0);
    // The detail image does not depend on the season, so a loaded one is kept, unlike the base
    // image.
    if (!ImageExists(detailImage)) LoadImageEx(d.detailTexture.c_str(), detailImage, 0);

    // No object has this number here, so the call only clears what the terrain hook may hold under
    // it.
    DeleteTerrainObject(t);
    const float sx = d.cellSizeX * 15.0f;
    // The cell size cancels out, leaving about heightScale x 15. CheckMapDefinition has refused a
    // cell size of 0, which would break this division.
    const float sy = d.heightScale * sx / d.cellSizeX;
    const float sz = d.cellSizeZ * 15.0f;
    SetupTerrain(t);
    SetTerrainHeightMap(t, d.heightMap.c_str());
    SetTerrainScale(t, sx, sy, sz);
    SetTerrainSplit(t, d.patchSize);
    SetTerrainTiling(t, d.detailTiling);
    SetTerrainLight(t, d.lightX, d.lightY, d.lightZ, d.lightRed, d.lightGreen, d.lightBlue, d.lightIntensity);
    SetTerrainTexture(t, baseImage, detailImage);
    // The larger cell side turns cells into world units: with sides of 30 and 20 full detail
    // reaches 24 x 30 = 720.
    Hooks().terrainDetailDistance(t, kMapTerrainFullDetailCells * std::max(sx, sz));
    // Comes after all the settings above, and before the object's size is read below.
    BuildTerrain(t);

    // Levels: the terrain sinks by the water factor's share of its height range.
    const float h = d.heightScale * 15.0f * d.cellSizeX * 256.0f;
    const float b = d.baseHeight;
    const float range = std::fabs(h - b);
    // With height scale 0.5, cell size 1 and base height 0, h is 0.5 x 15 x 256 = 1920; a water
    // factor of 0.1 makes level 192 and y -192. The base height cancels out of y, which is always
    // minus the range's share.
    const float level = range * d.waterFactor + b;
    const float y = b - level;
    const float water = level + b - 5.0f;

    // The water is made once, for map 0, and survives the climate rebuilds. MapSceneScale is set
    // only along with it, while WaterLevel is written at each build.
    if (!MatrixExists(waterMatrix) && mapIndex == 0) {
      LoadImage(d.waterTexture.c_str(), waterImage);
      const float width = d.cellSizeX * 15.0f * static_cast<float>(d.cellsX);
      const float depth = d.cellSizeZ * 15.0f * static_cast<float>(d.cellsZ);
      MakeWaterMatrix(waterMatrix, d.originX, water, d.originZ, width, depth, 1, 1, waterImage, 0);
      gd::MapSceneScale = width / 2.0f;
    }
    gd::WaterLevel = water;

    const float sizeX = Hooks().objectSizeX(t);
    const float sizeZ = Hooks().objectSizeZ(t);
    if (ObjectExist(t)) {
      PositionObject(t, d.originX, y, d.originZ);
      Hooks().collisionOff(t);
    }
    MapAreaRecord& area = MapAreaBounds[mapIndex];
    area.areaTerrain = t;
    area.areaXMin = d.originX;
    // The maximum lies one unit inside the terrain's edge: origin 0 and size 3000 give 2999.
    area.areaXMax = d.originX + sizeX - 1.0f;
    area.areaZMin = d.originZ;
    area.areaZMax = d.originZ + sizeZ - 1.0f;

    SetAmbientLight(d.ambientLight);
    MapAmbientLight = d.ambientLight;
    if (BitmapExists(scratchBitmap)) DeleteBitmap(scratchBitmap);
    if (BitmapExists(1)) DeleteBitmap(1);
    gd::MapSceneValue = y;

    // One map per scenario: the last map built is map 0.
    MapAreaRecord& world = MapAreaBounds[0];
    world.cameraXMin = world.areaXMin;
    world.cameraXMax = world.areaXMax;
    world.cameraZMin = world.areaZMin;
    world.cameraZMax = world.areaZMax;
    MakeSkybox(0, 9750.0f, 11250.0f);
    TerrainModuleReady = 1;
  }

  if (!skipMapXml) {
    gd::XmlMode = gd::kXmlModeMap;
    // This depth is in the world units of the terrain and is not halved, unlike MapDepth.
    const float mapDepth = static_cast<float>(d.cellsZ) * (d.cellSizeZ * 15.0f);
    gd::LoadMapXml(mapXmlPath ? mapXmlPath : "", 0, d.mapXDivisor, d.mapZDivisor, d.mapXOffset, d.mapZOffset,
                   mapDepth);
    // Runs after the XML load, and not when the XML is skipped, so a season change does not place
    // the units a second time.
    Hooks().placeMapUnits();
  }
}

// Passes the named arguments on and ignores the unnamed ones. The water matrix stands much later
// here than in the short form, so take care when changing a call from one to the other.
void BuildMapScene(int32_t, const char* folder, const char* definitionFile, int32_t mapIndex, int32_t terrainNumber,
                   int32_t baseImage, int32_t scratchBitmap, int32_t detailImage, int32_t, int32_t waterImage, int32_t,
                   uint8_t, int32_t waterMatrix, int32_t, int32_t, uint8_t skipMapXml, int32_t climatePeriod,
                   const char* mapXmlPath) {
  BuildMapScene(folder, definitionFile, mapIndex, terrainNumber, baseImage, scratchBitmap, detailImage, waterImage,
                waterMatrix, skipMapXml, climatePeriod, mapXmlPath);
}

int32_t ClimaPeriodOfMonth(int32_t month) { return gd::ClimaPeriodOfMonth(month); }

// Returns 1 when the map was changed over, and 0 when the month has no period or is not the first
// of its period. With forced set, any month of a period rebuilds the map, as is needed when play
// starts in the middle of one.
int32_t SelectClimaPeriod(int32_t month, uint8_t forced) {
  const int32_t p = ClimaPeriodOfMonth(month);
  if (p < 0) return 0;
  if (!forced && month != gd::ClimaTable[p].start) return 0;
  Sync();  // one frame with the old scene
  const int32_t old = GetMapTerrainNumber();
  if (ObjectExist(old)) DeleteTerrainObject(old);
  if (ImageExists(kBaseImage)) DeleteImage(kBaseImage);
  // The number moves on after the old terrain is deleted and before the build, which reads it from
  // this range and would skip the scene if an object already had it.
  gd::ObjectNumberRanges[gd::kRangeTerrain] += 1;
  if (const gd::ScenarioRecord* scenario = RunningScenario()) {
    // The 1 skips the map XML, so provinces and units stay as they are and only the scenery
    // changes.
    BuildMapScene(scenario->folder, scenario->map1file, 0, GetMapTerrainNumber(), kBaseImage, kScratchBitmap,
                  kDetailImage, kWaterImage, kWaterMatrix, 1, p, "");
  }
  gd::ApplySeasonWeather(p);  // period 4 is no season: the weather stays
  return 1;
}

// Asks for the height at each cell's centre, from the last row to the first, and returns the
// number of calls: 3 columns and 2 rows give 6. Column 2 is asked at x0 + 37.5.
int32_t SampleMapGroundHeights(int32_t columns, int32_t rows, float, float, float x0, float z0) {
  int32_t asked = 0;
  for (int32_t row = rows - 1; row >= 0; --row) {
    for (int32_t column = 0; column < columns; ++column) {
      GetGroundHeight(0, x0 + static_cast<float>(column) * 15.0f + 7.5f, z0 + static_cast<float>(row) * 15.0f + 7.5f);
      ++asked;
    }
  }
  return asked;
}

}  // namespace game::map
