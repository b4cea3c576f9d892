#pragma once
// The light mapper: bakes point lights into textures. A program adds lights
// and meshes (of objects, single limbs or the static universe), then builds:
// every triangle gets a square block of lumels lit by the lights that reach
// it, with shadows cast through the universe; the blocks are packed into
// 512 x 512 pages, stored as DXT1 ".dds" files, and each mesh is then drawn
// with its lightmap added in stage 0 and its own texture modulated in stage 1.
#include <cstdint>
#include <memory>
#include <unordered_map>
#include <vector>

#include "engine/object3d/frame.h"
#include "platform/math/math.h"

namespace platform {
class Texture;
}
namespace engine::object3d {
struct ObjectRecord;
struct MeshRecord;
struct FrameRecord;
}  // namespace engine::object3d

namespace engine::world {

struct UniverseRecord;

using LVec3 = platform::math::Vec3;

constexpr int32_t kLumelMax = 128;        // accumulator side
constexpr int32_t kLumelMin = 4;
constexpr int32_t kLightmapPageSize = 512;
constexpr int32_t kLightmapVertexSize = 40;  // position, normal, two texture sets
constexpr int32_t kLightmapVertexFormat = 0x212;
// Triangle blocks of one mesh above this size count as a failed allocation.
constexpr uint64_t kTriangleBlockLimit = 256ull * 1024 * 1024;

struct LightMapperLight {
  int32_t area = 0;  // 0 in no universe area, else the area's index + 1
  LVec3 position{0, 0, 0};
  float range = 0;
  float brightness = 0;  // brightness / 100
  float colour[3] = {0, 0, 0};  // red, green, blue, each times the brightness factor
  uint8_t castsShadows = 0;
};

struct LightMapperEntry {
  object3d::FrameRecord* limb = nullptr;  // none for universe meshes
  object3d::MeshRecord* mesh = nullptr;
  object3d::ObjectRecord* object = nullptr;  // none for universe meshes
  int32_t reserved[2] = {-1, -1};
};

// The triangle being lit.
struct LumelTriangleFrame {
  LVec3 normal{0, 0, 0};
  LVec3 a{0, 0, 0};
  int32_t axis = 3;  // 1 x, 2 y, 3 z
  float minU = 0, minV = 0, maxU = 0, maxV = 0, width = 0, height = 0;
  float planeD = 0;
  LVec3 origin{0, 0, 0}, uEnd{0, 0, 0}, vEnd{0, 0, 0};
  LVec3 uEdge{0, 0, 0}, vEdge{0, 0, 0};
  float* vertices[3] = {nullptr, nullptr, nullptr};  // into the mesh's vertex bytes
  bool degenerate = false;  // zero (or no finite) width or height: an unlit block
};

// One stored block's place on the page, in pixels.
struct LightmapSlot {
  int32_t x = 0, y = 0, width = 0, bottom = 0;
};

// The page writer: one page at a time.
class LightmapAtlas {
 public:
  LightmapAtlas() = default;
  ~LightmapAtlas();
  LightmapAtlas(const LightmapAtlas&) = delete;
  LightmapAtlas& operator=(const LightmapAtlas&) = delete;

  std::vector<uint32_t> blockStore;  // room for every slot of the page
  int32_t blockCount = 0;
  int32_t pageSize = kLightmapPageSize;
  int32_t blockWidth = 4, blockHeight = 4;
  std::vector<LightmapSlot> slots;
  // Stored blocks by the hash of their lumels, each list in store order (for FindIdenticalBlock).
  std::unordered_map<uint64_t, std::vector<int32_t>> blockIndex;
  object3d::MeshRecord* mesh = nullptr;
  std::vector<uint8_t> vertexCopy;  // the mesh's vertices with their 0..1 planar coordinates
  std::unique_ptr<platform::Texture> working;  // 512 x 512 ARGB
  uint8_t* lockedBits = nullptr;
  int32_t lockedPitch = 0, lockedWidth = 0, lockedHeight = 0;
  platform::Texture* page = nullptr;  // 512 x 512 DXT1, kept by the light mapper's page list
  char pageFileName[256] = {};
  const char* folder = nullptr;
  // Pages whose file could not be written (replace-write failed or the folder was refused).
  int32_t failedWrites = 0;

  int32_t Capacity() const { return (kLightmapPageSize / blockWidth) * (kLightmapPageSize / blockHeight); }
};

struct LightMapper {
  std::vector<LightMapperLight> lights;
  std::vector<LightMapperEntry> entries;
  std::vector<LightMapperLight*> meshLights;
  std::vector<std::unique_ptr<object3d::FrustumSet>> lightPlaneSets;  // runs ended by null
  std::vector<object3d::MeshRecord*> lightOccluders;                 // runs ended by null
  int32_t lumelWidth = 4, lumelHeight = 4;
  int32_t colourStep = 0;
  const char* folder = nullptr;
  int32_t pageCounter = 0;
  std::vector<float> lumelPositions;  // 128 x 128 x 3
  LumelTriangleFrame triangle;
  std::vector<uint32_t> lumelColours;  // W x H, row by row
  std::unique_ptr<LightmapAtlas> atlas;
  std::vector<std::vector<uint32_t>> triangleBlocks;
  int32_t triangleBlockCount = 0;
  std::vector<uint8_t> triangleShadowFlags;
  std::vector<float> accumulators[3];  // 128 x 128 each
  // Every page texture made, kept for the meshes that draw with them.
  std::vector<std::unique_ptr<platform::Texture>> pages;
  // Positions of the object mesh being lit before its world transform, restored exactly.
  std::vector<float> savedPositions;

  LightMapper();
};

// The one light mapper.
LightMapper& TheLightMapper();
// Frees the page textures (before the device goes) and empties lights and entries.
void DestroyLightMapper();

// ---- Services ----
// Appends a light; 0 (nothing added) when brightness or a colour is not finite.
int32_t AddLightToLightMapper(float x, float y, float z, float range, float red, float green, float blue,
                              float brightness, bool castsShadows);
void AddObjectToLightMapper(object3d::ObjectRecord* object);
void AddLimbToLightMapper(object3d::ObjectRecord* object, int32_t limb);
void AddUniverseToLightMapper(UniverseRecord* universe);
// 1 when every page that should have been written was written, 0 when a page file
// failed or the folder was refused (the lightmaps are built and applied either way).
int32_t BuildLightMaps(int32_t size, int32_t step, const char* folder);
void ClearLightMapperLights();
void ClearLightMapperEntries();

// ---- Build steps ----
// 0: prepared; otherwise the entry is skipped (bad indices, no room for the blocks).
bool PrepareMeshForLightmap(object3d::MeshRecord* mesh);
void TransformLightmapMeshPositions(object3d::MeshRecord* mesh, const platform::math::Mat4& matrix);
void PrepareLumelTriangle(object3d::MeshRecord* mesh, int32_t t);
LVec3 ComputeTriangleNormal(const LVec3& a, const LVec3& b, const LVec3& c);
int32_t ChooseProjectionAxis(const LVec3& normal);
void NormalizeTriangleLightmapUV();
void ComputeLumelPlaneCorners();
// Returns the shadow flag.
bool LightTriangleLumels();
// 1 front, 2 back, 3 on the plane (tolerance 0.01).
int32_t ClassifyPointToPlane(const LVec3& point, const LVec3& planePoint, const LVec3& normal);
void StoreTriangleBlock(int32_t t, bool shadowed);
// 1 when the page was full and a new one was started, else 0.
int32_t ApplyLightmapToMesh(object3d::MeshRecord* mesh);

// ---- Atlas ----
bool PackMeshLightmaps(LightmapAtlas& atlas, object3d::MeshRecord* mesh);
// The slot index of the first stored block equal to the block, -1 when none.
int32_t FindIdenticalBlock(const LightmapAtlas& atlas, const uint32_t* block);
bool InsertLumelBlock(LightmapAtlas& atlas, const uint32_t* block, int32_t t);
void FindNextAtlasSlot(const LightmapAtlas& atlas, int32_t* x, int32_t* y);
void SetTriangleLightmapUV(LightmapAtlas& atlas, int32_t t, int32_t x, int32_t y);
void CreateLightmapPage(LightmapAtlas& atlas, int32_t w, int32_t h, int32_t* counter);
void SaveLightmapPage(LightmapAtlas& atlas);
bool LockLightmapTexture(LightmapAtlas& atlas);
void UnlockLightmapTexture(LightmapAtlas& atlas);
// The 3 x 3 smoothing of a stored block: lumels near a dark one become their neighbourhood's mean.
void SmoothLumelBlock(uint32_t* block, int32_t w, int32_t h);

// ---- Functions nothing calls ----
// True when some triangle of the mesh blocks the line from start to end, passing over
// triangles whose plane faces the way of the given plane within 0.02 of its constant.
bool IsLineBlockedByMesh(const object3d::MeshRecord* mesh, const LVec3& start, const LVec3& end,
                         const platform::math::Plane& plane);
// Box, centre and half-diagonal radius of three points.
void ComputeTriangleBounds(const LVec3& a, const LVec3& b, const LVec3& c, LVec3* boxMin, LVec3* boxMax,
                           LVec3* centre, float* radius);
void SetLightMapperLumelSize(int32_t width, int32_t height);
int32_t GetLightMapperLumelWidth();
int32_t GetLightMapperLumelHeight();
void SetLightMapperColourStep(int32_t step);
int32_t GetLightMapperColourStep();
void SetLightMapperFolder(const char* folder);
const char* GetLightMapperFolder();
int32_t GetLightMapperPageCounter();
int32_t GetLightmapAtlasBlockCount(const LightmapAtlas& atlas);
platform::Texture* GetLightmapAtlasPage(const LightmapAtlas& atlas);
const char* GetLightmapAtlasFileName(const LightmapAtlas& atlas);
void SetLightmapAtlasFolder(LightmapAtlas& atlas, const char* folder);

// The progress word of the core record; tests can also watch every code written.
void SetLightMapperProgressObserver(void (*observer)(int32_t code));

}  // namespace engine::world
