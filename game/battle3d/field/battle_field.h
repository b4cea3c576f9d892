#pragma once
#include <cstdint>
#include <string>

#include "platform/image/image_file.h"

// The generated battlefield: three terrain modules side by side along x, drawn
// from the module set in "maps\battles\random\", their composed pictures, the
// per-battle table of the modules' bounds and the position functions that
// the rest of the battle uses.
namespace game::battle3d {

constexpr int kBattleModules = 3;

struct BattleModuleRow {
  int32_t terrain = 0;  // terrain object number; 0 none
  float xMin = 0.0f, xMax = 0.0f, zMin = 0.0f, zMax = 0.0f, y = 0.0f;
};
extern BattleModuleRow BattleModuleTable[kBattleModules];

// Module slot k uses entry k as its terrain object; the battle gives the rest.
constexpr int kBattleObjectNumberCount = 8;
extern int32_t BattleObjectNumbers[kBattleObjectNumberCount];

// Height scale of each module slot, truncated to thousandths.
extern float BattleHeightScale[kBattleModules];

// What the draw chose for each slot.
struct ModuleDraw {
  int32_t module = 0;
  int32_t flip = 0, mirror = 0, turn = 0;
};
extern ModuleDraw BattleModuleDraws[kBattleModules];

// ---- Position functions -------------------------------------------------------
// The terrain number of the first module slot (1..3) whose x range holds x
// (inclusive); 0 when none. The slot goes to *slot (1 when none).
int32_t FindBattleModuleAt(float x, int32_t* slot = nullptr);
struct CellIndex {
  int32_t x = 0, z = 0;
};
// The grid cell of a position: truncate((position - field min) x 0.5).
CellIndex WorldToBattleCell(float x, float z);
// True when the point lies 5 or more inside the battlefield's bounds.
bool IsInsideBattleArea(float x, float z);
float BattleMinX();
float BattleMinZ();
float BattleMaxX();
float BattleMaxZ();

// ---- Module set parameters ----------------------------------------------------
struct RandomMapParameters {
  int32_t count = 1;  // modules 1..count
  std::string detailTexture;  // relative to "maps\"
  int32_t size = 2;           // height map size in cells
  float cellScaleX = 1.0f, heightFactor = 1.0f, cellScaleZ = 1.0f;
  int32_t split = 1, tiling = 1;
  float x = 0.0f, y = 0.0f, z = 0.0f;
  int32_t ambient = 0;
  float lightX = 0.0f, lightY = 0.0f, lightZ = 0.0f;
  float lightRed = 0.0f, lightGreen = 0.0f, lightBlue = 0.0f;
  float lightIntensity = 0.0f;
};
extern RandomMapParameters BattleMapParameters;

constexpr const char* kModuleFile = "maps\\battles\\random\\module.dat";
constexpr const char* kModuleFolder = "maps\\battles\\random\\";
constexpr const char* kComposedFolder = "maps\\battles\\random\\temp\\";

// Reads the parameters from the text of "module.dat" (lines up to CR LF; a
// number is the leading number of its line, 0 when none). Values out of range
// are reported (file name `file`) and replaced by the nearest legal one.
RandomMapParameters ParseRandomMapParameters(const std::string& text, const std::string& file = kModuleFile);
// Reads "module.dat" of the data folder; without the file every value is
// empty and the limits apply (count 1, size 2).
RandomMapParameters ReadRandomMapParameters();

// "maps\battles\random\modul-007" for module 7.
std::string ModulePath(int32_t module);
// The texture suffix for a province's weather and terrain ("" for none).
const char* TextureSuffix(int32_t weather, int32_t terrain);
// "maps\battles\random\temp\Heightmap-0.BMP" / "TerrainTexture-0.BMP".
std::string ComposedFile(int32_t slot, bool heightMap, const char* extension = ".BMP");

// ---- Generation -----------------------------------------------------------------
// Reads the parameters; on the host or a single machine draws three modules
// and composes their pictures. A network client only reads the parameters.
void GenerateRandomBattleMap(int32_t province);
// Composes one module picture into the composed file of slot k: a height map
// gets the 7-pixel border in (0, 205, 0) and is turned upside down with flip,
// a texture is turned upside down without flip; mirror swaps left and right;
// a turn 1-3 asks the image module for a rotation, which changes nothing.
// False when the file cannot be read or written.
bool ComposeBattleBitmaps(const std::string& file, int32_t slot, int32_t heightMap, int32_t flip, int32_t mirror,
                          int32_t turn);
// The picture work of ComposeBattleBitmaps on a picture in memory.
void ComposePicture(platform::image::Picture& picture, bool heightMap, bool flip, bool mirror);

// Builds the three terrains, the ground plane, weather, sky, light and camera range.
// The terrains are drawn ahead of the rest of the scene, so that the ground
// plane and the sky fill only the pixels that no terrain covers.
void BuildBattleTerrain(int32_t province);
// Collects the three textures into the 384 x 128 overview picture (image 80)
// after slot 2; before that keeps them.
void RadarStripStep(int32_t slot, const platform::image::Picture& texture);
// The last overview picture made.
const platform::image::Picture& RadarPicture();

// Tilts a ground vehicle's object to the ground under it; nothing for foot soldiers.
void TiltToGround(int32_t combatant, float speed);

// ---- What a client takes from the host ---------------------------------------------
// A module picture control (1001): the name must be "maps\battles\random\modul-NNN"
// with a known suffix, the slot 0..2, the flags 0/1, the turn 0..3. Composes
// the texture (a height map comes as an image message). False when refused.
bool ApplyModuleControl(const std::string& file, int32_t slot, int32_t heightMap, int32_t flip, int32_t mirror,
                        int32_t turn, float heightScale100);
// A height-map image message for slot k: refused unless it is of the module
// set's height-map size. Writes the composed height map.
bool ApplyHostHeightMap(int32_t slot, const platform::image::Picture& picture);
// The same for the engine image an image message was taken into (32- or
// 16-bit pixels): nothing is stored unless the whole picture passes.
bool ApplyHostHeightMapImage(int32_t slot, int32_t image);

// Clears the battlefield's tables (the battle's start).
void ResetBattleField();

}  // namespace game::battle3d
