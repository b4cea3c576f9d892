// The sky and how it follows the camera, the terrain slots of the world map
// and the battlefield, the ground height, and the grid terrains (matrices) of
// the sea plane and the battlefield's ground plates.
#include <cmath>
#include <string>
#include <vector>

#include "engine/commands/core.h"
#include "engine/commands/gridterrain.h"
#include "engine/commands/object3d.h"
#include "engine/commands/terrain.h"
#include "game/data/globals.h"
#include "game/data/running_game.h"
#include "game/data/tables.h"
#include "game/map/scene/scene.h"
#include "game/map/scene/scene_hooks.h"
#include "platform/data_error.h"

namespace game::map {

namespace gd = game::data;

// Filled by SetupSkyObject with the object number and half the scaled width and height; rows not
// yet set up hold object 0.
SkyRecord SkyTable[kSkyKindCount] = {};
int32_t CurrentSkyKind = 0;
// Calls of MoveSkyWithCamera since the sky last moved.
int32_t SkyMoveCounter = 0;
// Net shift made by ScrollMatrixRandomly. There is one pair for the whole program, not one per
// matrix.
int32_t MatrixScrollX = 0, MatrixScrollZ = 0;

namespace {

constexpr int32_t kFirstPersonBattle = 3;

bool InBattle() { return gd::GameState == kFirstPersonBattle; }

}  // namespace

bool IsWorldMap() {
  // A scenario index outside the table, as when none is chosen, counts as not being the world map.
  if (gd::ScenarioIndex < 0 || gd::ScenarioIndex >= gd::kScenarioCount) return false;
  return gd::ScenarioTable[gd::ScenarioIndex].mapScale == 2;
}

// Slot 0 is the main terrain and slot 1 the first extra one, which the sky code uses as the
// battlefield; unknown slots give 0.
int32_t GetTerrainSlotNumber(int32_t slot) {
  if (slot == 0) return gd::ObjectNumberRanges[gd::kRangeTerrain];
  if (slot >= 1 && slot <= gd::kExtraTerrainCount) return gd::ExtraTerrainNumbers[slot - 1];
  return 0;
}

float GetGroundHeight(int32_t slot, float x, float z) {
  return GetTerrainGroundHeight(GetTerrainSlotNumber(slot), x, z);
}

float GetTerrainSlotSizeX(int32_t slot) { return Hooks().scaledSizeX(GetTerrainSlotNumber(slot)); }
float GetTerrainSlotSizeZ(int32_t slot) { return Hooks().scaledSizeZ(GetTerrainSlotNumber(slot)); }

int32_t SkyObjectForKind(int32_t kind) { return kind == 2 ? kBattleSkyObject : kMapSkyObject; }

void MakeSkybox(int32_t kind, float x, float z) {
  if (kind < 0 || kind >= kSkyKindCount) return;
  const int32_t s = InBattle() ? kBattleSkyObject : kMapSkyObject;
  // The model is loaded and sized once; while the object exists, later calls just place it. A sky
  // from another file needs the old object deleted first.
  if (!ObjectExist(s)) {
    std::string file;
    if (InBattle())
      file = kind < gd::kWeatherCount ? gd::WeatherTable[kind].cSkyboxPathName : "";
    else
      file = IsWorldMap() ? "media\\skybox\\sky.x" : "media\\skybox\\test\\cielo.x";
    LoadObject(file.c_str(), s);
    SetupSkyObject(kind, s, 2000.0f, 2000.0f);
  }
  // On the world map and in the battle the sky follows the camera. On other maps it stays over the
  // middle of the terrain, and MoveSkyWithCamera does nothing there.
  if (IsWorldMap() || InBattle()) {
    MoveSkyWithCamera(kind, x, z, 1);
  } else {
    const int32_t terrain = GetMapTerrainNumber();
    const int32_t sky = SkyTable[kind].skyObject;
    if (ObjectExist(sky))
      PositionObject(sky, Hooks().objectSizeX(terrain) / 2.0f + 2.0f, gd::WaterLevel - 100.0f,
                     Hooks().objectSizeZ(terrain) / 2.0f + 2.0f);
  }
  CurrentSkyKind = kind;
}

// Expects a newly loaded model at its original scale, as MakeSkybox passes it: the percentages
// below are worked out from the measured size.
void SetupSkyObject(int32_t kind, int32_t object, float width, float height) {
  if (kind < 0 || kind >= kSkyKindCount) return;
  float w = width;
  float h = height;
  if (InBattle()) {
    // In the battle the given width and height are replaced: a battlefield 1000 wide gets a sky
    // 3750 wide.
    w = 3.75f * Hooks().scaledSizeX(gd::ExtraTerrainNumbers[0]);
    h = w;
  } else if (IsWorldMap()) {
    w = w * 2.1f;
    h = h * 1.9f;
  } else {
    // The dome stands over the terrain's centre: its circle must reach the
    // terrain's corners, or a camera near a corner (a battle at sea off the
    // map's edge) looks at the dome's wall instead of the fleets behind it.
    const int32_t terrain = GetMapTerrainNumber();
    const float sx = Hooks().objectSizeX(terrain), sz = Hooks().objectSizeZ(terrain);
    // A terrain of 300 by 400 has a diagonal of 500, so the dome gets a diameter of 504.
    w = std::sqrt(sx * sx + sz * sz) + 4.0f;
    h = 1100.0f;
  }
  const bool exists = ObjectExist(object) != 0;
  const float sizeX = exists ? Hooks().scaledSizeX(object) : 0.0f;
  const float sizeY = exists ? Hooks().scaledSizeY(object) : 0.0f;
  const float sizeZ = exists ? Hooks().scaledSizeZ(object) : 0.0f;
  // A zero or non-finite size would make the divisions below give a useless scale.
  const bool measurable = std::isfinite(sizeX) && std::isfinite(sizeY) && std::isfinite(sizeZ) && sizeX > 0.0f &&
                          sizeY > 0.0f && sizeZ > 0.0f;
  // Returning here leaves the SkyTable row as it was.
  if (!exists) {
    platform::ReportDataError("sky object " + std::to_string(object), 0, "sky", "the sky model did not load");
    return;
  }
  SetObjectLight(object, 0);
  SetObjectTextureMode(object, 0, 0);
  SetObjectCull(object, 0);
  SetObjectFog(object, 0);
  Hooks().collisionOff(object);
  if (measurable) {
    // Scale is a percentage of the measured size: a width of 2000 from a model 50 wide needs 4000.
    const float scaleX = w * 100.0f / sizeX;
    const float scaleZ = w * 100.0f / sizeZ;
    float scaleY = h * 100.0f / sizeY;
    // In the battle the height follows the width's factor, which keeps the model's proportions. On
    // maps other than the world map the factor is doubled, so a height of 1100 gives an extent of
    // 2200.
    if (InBattle())
      scaleY = scaleX;
    else if (!IsWorldMap())
      scaleY = scaleY * 2.0f;
    ScaleObject(object, scaleX, scaleY, scaleZ);
  } else {
    platform::ReportDataError("sky object " + std::to_string(object), 0, "sky",
                              "the sky model has no extent; left unscaled");
  }
  ShowObject(object);
  // Measured again after scaling, so the stored halves belong to the final size.
  SkyTable[kind] = SkyRecord{object, Hooks().scaledSizeX(object) * 0.5f, Hooks().scaledSizeY(object) * 0.5f};
}

void MoveSkyWithCamera(int32_t kind, float x, float z, uint8_t force) {
  if (!IsWorldMap() && !InBattle()) return;
  if (kind < 0 || kind >= kSkyKindCount) return;
  // Without force, 30 calls are counted and the 31st moves the sky. The sound listener is updated
  // at the same pace, even when the sky object is missing.
  if (force == 1 || SkyMoveCounter >= 30) {
    const float y = InBattle() ? ObjectPositionY(gd::ExtraTerrainNumbers[0]) : gd::WaterLevel - 50.0f;
    const int32_t sky = SkyTable[kind].skyObject;
    if (ObjectExist(sky)) PositionObject(sky, x, y, z);
    Hooks().setListenerToCamera(gd::MapCameraId);
    SkyMoveCounter = 0;
  } else {
    ++SkyMoveCounter;
  }
}

void MakeWaterMatrix(int32_t matrix, float x, float y, float z, float width, float depth, int32_t tilesX,
                     int32_t tilesZ, int32_t image, uint8_t blend) {
  // A matrix number in use is freed first, so the call can be repeated with another size or tile
  // count.
  if (MatrixExists(matrix)) DeleteMatrix(matrix);
  MakeMatrix(matrix, width, depth, tilesX, tilesZ);
  SetMatrixTexture(matrix, image, 1, 1);
  SetMatrixTextureMode(matrix, 1, 0);
  SetMatrixRenderStates(matrix, 0, 0, 0, 0, 1, 0, 1);
  PositionMatrix(matrix, x, y, z);
  UpdateMatrix(matrix);
  if (blend == 1) SetMatrixBlendMode(matrix, 0);
  SetMatrixPriority(matrix, 1);  // drawn in the late pass
}

void MakeTerrainMatrix(int32_t matrix, int32_t image, int32_t across, int32_t down, float x, float y, float z,
                       float width, float depth) {
  if (MatrixExists(matrix)) DeleteMatrix(matrix);
  MakeMatrix(matrix, width, depth, 3, 3);
  SetMatrixTileInset(matrix, 0.01f, 0.01f);
  SetMatrixTexture(matrix, image, across, down);
  SetMatrixTextureMode(matrix, 0, 0);
  SetMatrixRenderStates(matrix, 0, 0, 0, 2, 0, 0, 0);
  PositionMatrix(matrix, x, y, z);
  // All nine tiles show tile 1 of the image, which across and down divide into cells.
  for (int32_t gx = 0; gx < 3; ++gx)
    for (int32_t gz = 0; gz < 3; ++gz) SetMatrixTile(matrix, gx, gz, 1);
}

// Takes the slope at each inner grid point from the heights on either side. Points on the border
// lack a neighbour and keep their normals. The matrix number comes last here, unlike in
// SmoothMatrixHeights.
void ComputeMatrixNormals(int32_t cells, int32_t rows, int32_t matrix) {
  if (!MatrixExists(matrix)) return;
  constexpr float kSpacing = 25.0f;
  for (int32_t z = 1; z < rows; ++z) {
    for (int32_t x = 1; x < cells; ++x) {
      const float nx = GetMatrixHeight(matrix, x - 1, z) - GetMatrixHeight(matrix, x + 1, z);
      const float nz = GetMatrixHeight(matrix, x, z - 1) - GetMatrixHeight(matrix, x, z + 1);
      // The two neighbours are two spacings apart, which assumes grid points 25 apart. Heights of
      // 10 on the left and 0 on the right give (10, 50, 0), about (0.20, 0.98, 0) once normalised.
      // As ny is 50, the length cannot be 0.
      const float ny = 2.0f * kSpacing;
      const float length = std::sqrt(nx * nx + ny * ny + nz * nz);
      SetMatrixNormal(matrix, x, z, nx / length, ny / length, nz / length);
    }
  }
  UpdateMatrix(matrix);
}

// Moves each inner height halfway to the mean of its eight neighbours; border heights stay fixed.
// With fewer than 2 cells either way there is no inner point.
void SmoothMatrixHeights(int32_t matrix, int32_t cellsX, int32_t cellsZ, int32_t passes) {
  if (!MatrixExists(matrix) || cellsX < 2 || cellsZ < 2) return;
  // A grid has one more point than cells in each direction.
  const size_t columns = static_cast<size_t>(cellsX) + 1;
  std::vector<float> heights(columns * (static_cast<size_t>(cellsZ) + 1));
  for (int32_t pass = 0; pass < passes; ++pass) {
    // Heights are copied before each pass so that points already smoothed do not feed into their
    // neighbours. A lone peak of 8 on flat ground at 0 becomes 4, and each inner point beside it
    // 0.5.
    for (int32_t z = 0; z <= cellsZ; ++z)
      for (int32_t x = 0; x <= cellsX; ++x) heights[z * columns + x] = GetMatrixHeight(matrix, x, z);
    for (int32_t z = 1; z < cellsZ; ++z) {
      for (int32_t x = 1; x < cellsX; ++x) {
        float sum = 0.0f;
        for (int32_t dz = -1; dz <= 1; ++dz)
          for (int32_t dx = -1; dx <= 1; ++dx)
            if (dx != 0 || dz != 0) sum += heights[(z + dz) * columns + (x + dx)];
        const float neighbours = sum / 8.0f;
        SetMatrixHeight(matrix, x, z, (neighbours + heights[z * columns + x]) / 2.0f);
      }
    }
  }
  UpdateMatrix(matrix);
}

// Moves the heights by one row or column in a random direction. The counters hold the net shift,
// so steps up and down cancel out, and a step refused at the limit leaves the matrix still for
// that call.
void ScrollMatrixRandomly(int32_t matrix) {
  if (!MatrixExists(matrix)) return;
  // A step that would take the summed shift past 14 either way is not made.
  switch (RandomInteger(3)) {
    case 0:
      if (MatrixScrollZ < 14) {
        ShiftMatrixRowsUp(matrix);
        ++MatrixScrollZ;
      }
      break;
    case 1:
      if (MatrixScrollZ > -14) {
        ShiftMatrixRowsDown(matrix);
        --MatrixScrollZ;
      }
      break;
    case 2:
      if (MatrixScrollX > -14) {
        ShiftMatrixColumnsLeft(matrix);
        --MatrixScrollX;
      }
      break;
    default:
      if (MatrixScrollX < 14) {
        ShiftMatrixColumnsRight(matrix);
        ++MatrixScrollX;
      }
      break;
  }
  UpdateMatrix(matrix);
}

}  // namespace game::map
