#pragma once
// The heightmap terrain module: terrains numbered by the 3D object that
// carries them. A record holds the settings the commands fill; the build
// reads a height-map picture into a HeightMap (heightmap.h), cuts it into
// patches and makes the object, one limb per patch, lit by one directional
// light baked into the vertex colours and textured with a base and a detail
// image. The ground-height query answers from the heights kept on the record.
//
// The module reaches the 3D object engine, the image library and the display
// only through the operations it binds at hook-up (InitTerrain). Errors 1 .. 6
// show a box with the number under the caption "Error" and post the quit
// message, so that the game's main loop ends:
//   1 a null core record; 2 a range check (never raised); 3 no record for the
//   number; 4 a record exists already; 5 a patch over 64,001 indices;
//   6 no device, a second build, a height map or patches that cannot be built
//   (split of 0 or below, fewer than 2 vertices per patch side, more than
//   65,536 patches, an unreadable picture), an object that cannot be made or
//   loaded, a bad terrain block in a loaded object, a height-map name too long.
#include <cstdint>
#include <memory>
#include <vector>

#include "engine/core/core_data.h"
#include "engine/terrain/heightmap.h"

namespace engine::object3d {
struct ObjectRecord;
struct MeshRecord;
}

namespace engine::terrain {

constexpr int32_t kFileNameField = 268;  // characters with the terminating zero

struct TerrainRecord {
  int32_t objectNumber = 0;
  // Set once the object was made or loaded; never followed (the object may
  // be deleted behind the module's back): the object is looked up by number.
  const object3d::ObjectRecord* object = nullptr;
  std::unique_ptr<HeightMap> heightmap;
  char heightmapFile[kFileNameField] = {};
  float scaleX = 1, scaleY = 1, scaleZ = 1;
  int32_t split = 16;
  int32_t tiling = 4;
  int32_t baseImage = 0;
  int32_t detailImage = 0;
  TerrainLight light;
  // Patches farther than this from the camera are drawn from fewer samples
  // (TerrainDetailPass); 0 draws every patch in full.
  float detailDistance = 0;
  // How each patch is drawn now, patch (px, pz) at px + pz x patch count x.
  std::vector<PatchDetail> drawnDetail;
  // What the detail pass reads of each patch, taken from its mesh when the
  // pass first meets that mesh (a patch's vertices, and so its box, stay as
  // built: the pass changes its triangles only): the box relative to the
  // object and the coarsest stride the patch takes.
  struct PatchReach {
    const object3d::MeshRecord* mesh = nullptr;
    platform::math::Vec3 lo{}, hi{};
    int32_t largestStride = 1;
  };
  std::vector<PatchReach> patchReach;
  // What the last detail pass saw: the same eye, object, place and distance
  // give the same strides, so the next pass leaves the patches alone.
  struct DetailSeen {
    bool valid = false;
    platform::math::Vec3 eye{}, at{};
    float distance = 0;
    const object3d::ObjectRecord* object = nullptr;
  } detailSeen;
};

// ---- Exports of the module ----
int32_t GetAssociatedDLLs();  // 1
// Keeps the core record (null: error 1), then hooks the module up.
void ReceiveCoreDataPtr(core::CoreData* core);

// ---- Frame ----
// Binds the 3D object, image and display operations and fetches the device
// (none: error 6). False when the module cannot work.
bool HookUpTerrainModule();
// Makes the number's record current; false when there is none.
bool FindTerrainRecord(int32_t number);
TerrainRecord* CurrentTerrainRecord();
// A record with the defaults; error 4 (the old record stays) when one exists.
bool AddTerrainRecord(int32_t number);
void TerrainError(int32_t code);
// Error 2 unless 1 <= value < limit; always true.
bool CheckTerrainRange(int32_t value, int32_t limit);
// Frees the record and its heightmap (the object stays); the records left.
int32_t ReleaseTerrainRecord(int32_t number);
// As ReleaseTerrainRecord, then deletes the object when a record was found.
int32_t DeleteTerrain(int32_t number);
void ClearTerrains();
int32_t TerrainCount();
// Calls the object hook slot when the object exists; the slot is empty unless set, so this gives 0.
std::intptr_t CallTerrainObjectHook(std::intptr_t a, int32_t number);
void SetTerrainObjectHook(std::intptr_t (*hook)(std::intptr_t a, int32_t number));
// The display's frames per second (0 when not bound).
int32_t TerrainScreenFps();

// ---- Settings (error 3 without a record) ----
// Error 6 (the old name stays) for a name that does not fit the field.
void SetTerrainHeightMap(int32_t number, const char* file);
void SetTerrainScale(int32_t number, float x, float y, float z);
void SetTerrainSplit(int32_t number, int32_t split);
void SetTerrainTiling(int32_t number, int32_t tiling);
void SetTerrainLight(int32_t number, float x, float y, float z, float red, float green, float blue, float intensity);
void SetTerrainTexture(int32_t number, int32_t baseImage, int32_t detailImage);
// The distance up to which patches keep every sample (0: all of them, always;
// negative or not finite counts as 0). Read by the build.
void SetTerrainDetailDistance(int32_t number, float distance);

// ---- Build, culling, loading ----
// Heights, patches and the object from the record's settings (smoothed).
void BuildTerrain(int32_t number);
// With allVisible 0 each patch mesh is visible only when its box meets the view volume.
void UpdateTerrain(int32_t allVisible);
// Once per camera pass, before the objects are drawn: each patch of a terrain
// built with a detail distance is drawn from every sample near the camera and
// from every 2nd, 4th, ... sample as its distance doubles (DetailStride); a
// border takes the coarser stride of the two patches sharing it. The build
// registers it; a terrain without a detail distance is left alone. A pass
// that draws nothing (a skipped frame drawing into the back buffer) leaves the
// detail as it is: the next pass drawn brings it to its own camera, and a
// terrain seen from where its last pass saw it is not gone through again.
void TerrainDetailPass();
// The same for a camera at (x, y, z) in world space.
void UpdateTerrainDetail(float x, float y, float z);
// The six planes UpdateTerrain computed last (left, right, top, bottom, near, far), normals outward.
const float (*TerrainViewPlanes())[4];
// Loads an object file and gives it a record and heights from its terrain block.
void LoadTerrainObject(const char* file, int32_t number);

// ---- Queries (0 when the record or the object is missing) ----
float GetTerrainGroundHeight(int32_t number, float x, float z);
float GetTerrainXSize(int32_t number);  // samples, not scaled
float GetTerrainZSize(int32_t number);

// ---- Entries the command layer and other modules call ----
void InitTerrainEntry();
void SetupTerrainEntry(int32_t number);
void SetTerrainHeightMapEntry(int32_t number, const char* file);
void SetTerrainHeightMapEntry2(int32_t number, const char* file);  // the second entry of the same role
void SetTerrainScaleEntry(int32_t number, float x, float y, float z);
void SetTerrainSplitEntry(int32_t number, int32_t split);
void SetTerrainTilingEntry(int32_t number, int32_t tiling);
void SetTerrainLightEntry(int32_t number, float x, float y, float z, float red, float green, float blue,
                          float intensity);
void SetTerrainTextureEntry(int32_t number, int32_t baseImage, int32_t detailImage);
void BuildTerrainEntry(int32_t number);
float GetTerrainGroundHeightEntry(int32_t number, float x, float z);
float GetTerrainXSizeEntry(int32_t number);
float GetTerrainZSizeEntry(int32_t number);
void LoadTerrainEntry(const char* file, int32_t number);
void UpdateTerrainEntry();
int32_t DeleteTerrainEntry(int32_t number);
int32_t ReleaseTerrainRecordEntry(int32_t number);
std::intptr_t CallTerrainObjectHookEntry(std::intptr_t a, int32_t number);
int32_t ScreenFpsEntry();

}  // namespace engine::terrain
