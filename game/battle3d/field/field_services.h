#pragma once
#include <cstdint>
#include <functional>
#include <string>

#include "platform/image/image_file.h"

// What the battlefield (terrain generation, world objects, capture points and
// the cell grid) asks of the combatants, the battle scene, the 3D engine and
// the network. The battlefield's own rules run on its tables and on the
// shared tables of game/data; everything else goes through FieldServices,
// whose missing members do what the battle does without that part (nothing,
// or a neutral answer), so the rules run headless and tests install
// recording members. app/ fills them.
namespace game::battle3d {

// What the battlefield reads of one combatant.
struct CombatantView {
  bool exists = false;
  int32_t health = 0;
  int32_t nation = -1;   // the unit's nation
  int32_t object = 0;    // 0 none
  int32_t unitClass = 0; // 30 and above: aircraft
  int32_t pathSlot = -1; // -1 none
  int32_t pathStep = 0;
  float x = 0.0f, z = 0.0f;  // its object's position
  bool explosiveShells = false;  // its unit type's battle weapon carries explosive shells
};

// An object as the battlefield sees it: position, y angle and scaled sizes.
struct FieldObject {
  bool exists = false;
  float x = 0.0f, y = 0.0f, z = 0.0f;
  float angleX = 0.0f, angleY = 0.0f, angleZ = 0.0f;
  float sizeX = 0.0f, sizeY = 0.0f, sizeZ = 0.0f;  // scaled
};

// One heightmap terrain of a module slot, as BuildBattleTerrain asks for it.
struct TerrainModuleRequest {
  int32_t slot = 0;
  int32_t object = 0;         // terrain object number
  int32_t textureImage = 0;   // 3 + slot
  int32_t detailImage = 11;
  std::string heightMapFile;  // composed height map (".bmp")
  std::string textureFile;    // composed texture (".bmp")
  float scaleX = 0.0f, scaleY = 0.0f, scaleZ = 0.0f;
  int32_t split = 1, tiling = 1;
  float lightX = 0.0f, lightY = 0.0f, lightZ = 0.0f;
  float lightRed = 0.0f, lightGreen = 0.0f, lightBlue = 0.0f, lightIntensity = 0.0f;
  float x = 0.0f, y = 0.0f, z = 0.0f;  // position
  // Patches farther than this from the camera are drawn from fewer samples (0: all in full).
  float detailDistance = 0.0f;
};

// Values of the object control (1002) that tells the clients of an object.
struct ObjectControl {
  int32_t model = 0;
  int32_t object = 0;
  int32_t moduleSlot = 0;  // 1..3
  float x = 0.0f, y = 0.0f, z = 0.0f;
  float angleX = 0.0f, angleY = 0.0f, angleZ = 0.0f;
  float scaleX = 0.0f, scaleY = 0.0f, scaleZ = 0.0f;
  std::string text = "item";
};

// What the host sends for one composed module picture (control 1001).
struct ModuleControl {
  std::string file;  // module path and suffix
  int32_t slot = 0;
  int32_t heightMap = 0;
  int32_t flip = 0, mirror = 0, turn = 0;
  float heightScale100 = 0.0f;  // the slot's height scale x 100 (textures only)
};

struct FieldServices {
  // ---- Combatants -----------------------------------------------------------
  // The combatant table's last index (walks stop one short of it); 0 without combatants.
  std::function<int32_t()> lastCombatantIndex;
  std::function<CombatantView(int32_t index)> combatant;
  // Sets a combatant's goal and path step after a planned path.
  std::function<void(int32_t index, float goalX, float goalZ, int32_t pathStep)> setCombatantGoal;
  // A ground combatant's object, unit movement and the object's angles, for
  // TiltToGround; the answer's `exists` false for a foot soldier or none.
  std::function<FieldObject(int32_t index)> combatantVehicle;
  std::function<void(int32_t index, float angleX, float angleZ)> setVehicleAngles;

  // ---- The network ------------------------------------------------------------
  std::function<bool()> isNetworkHost;    // default false
  std::function<bool()> isNetworkClient;  // default false
  std::function<void(const ModuleControl&)> sendModuleControl;                  // 1001
  std::function<void(const platform::image::Picture&)> sendHeightMapImage;     // image message
  std::function<void()> sendBuildNow;                                           // 1012
  std::function<void()> sendObjectsDone;                                        // 1000
  std::function<void(const ObjectControl&)> sendObjectControl;                  // 1002
  std::function<void(int32_t point, int32_t code, int32_t value, float f)> sendCapturePointField;  // category 33
  std::function<void(int32_t point, int32_t owner)> sendCapturePointOwner;      // 1015, sent twice
  // The loading screen and the network tick run while the host sends.
  std::function<void()> showLoadingScreen;
  std::function<void(int32_t ms)> wait;

  // ---- Pictures ---------------------------------------------------------------
  // Asks the image module to turn image 100 (it records its error and changes nothing).
  std::function<void(float angle)> rotateScratchImage;
  // Keeps the overview picture as image 80 (384 x 128).
  std::function<void(const platform::image::Picture&)> storeRadarImage;
  // Radar sprite 81 + point shows the image.
  std::function<void(int32_t sprite, int32_t image)> setRadarSprite;

  // ---- Terrain and scene ------------------------------------------------------
  // Loads the picture file (relative to the data folder) as the image unless
  // that image exists already: the terrains' shared detail texture.
  std::function<void(const std::string& file, int32_t image)> loadImageOnce;
  // Builds one module's terrain; answers its scaled width and depth (default:
  // the height map's size times the scales).
  std::function<void(const TerrainModuleRequest&, float& width, float& depth)> buildModuleTerrain;
  std::function<float(int32_t terrain, float x, float z)> terrainGroundHeight;  // default 0
  // Draws the object ahead of the rest of the scene: the ground plane and the
  // sky, drawn after the terrains, lose the pixels these hide to the depth test.
  std::function<void(int32_t object)> drawFirst;
  // Ground plane: grid terrain 25 of 1 x 1 tiles with the image.
  std::function<void(int32_t matrix, float x, float y, float z, float width, float depth, int32_t image)> makeGroundPlane;
  std::function<void(int32_t strength)> makeSnowEmitter;
  std::function<void(int32_t count)> makeAreaParticles;
  // Fog in the colour at the distance 7.68 x value, switched on.
  std::function<void(int32_t red, int32_t green, int32_t blue, int32_t value)> setBattleFog;
  std::function<void(int32_t weather, float x, float z)> makeSkybox;
  std::function<void(int32_t percent)> setAmbientLight;
  std::function<void(float nearRange, float farRange)> setCameraRange;

  // ---- Objects ----------------------------------------------------------------
  std::function<FieldObject(int32_t object)> object;
  std::function<bool(int32_t object)> objectExists;  // default: object().exists
  std::function<void(int32_t object)> deleteObject;
  // Loads the master objects of a model row when they are missing.
  std::function<void(int32_t model)> createUnitModel;
  // Makes an object of a model (module slot 1..3) at a place with angles and scale.
  std::function<void(int32_t object, int32_t model, int32_t moduleSlot, float x, float y, float z, float angleX,
                     float angleY, float angleZ, float scale, const char* name)>
      createSceneObject;
  std::function<void(int32_t object, float x, float y, float z)> positionObject;
  std::function<void(int32_t object)> updateCollision;
  std::function<void(int32_t object)> removeCollision;
  // The position of an object's limb of that name; false when it has none.
  std::function<bool(int32_t object, const char* limb, float& x, float& z)> limbPosition;
  // True when probe object 26 at the point collides with the object.
  std::function<bool(float x, float y, float z, int32_t object)> probeCollides;
};

// The services the battlefield uses; tests and app/ set members.
FieldServices& Services();

}  // namespace game::battle3d
