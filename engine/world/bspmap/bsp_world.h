#pragma once
// The BSP map world: at most one IBSP map (versions 46 and 47) at a time,
// read from a ".pk3" archive, converted to engine coordinates and vertices,
// its lightmaps brightened and uploaded, every face's shader or texture
// resolved, its patches tessellated and its faces sorted into draw groups.
// Everything read from the map is checked first; a map that fails a check is
// refused whole and reported with the lump that broke it.
#include <array>
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <vector>

#include "engine/world/bspmap/patch.h"
#include "engine/world/bspmap/world_vertex.h"

namespace engine::world::bspmap {

enum Lumps {
  kEntities, kTextures, kPlanes, kNodes, kLeaves, kLeafFaces, kLeafBrushes, kModels, kBrushes, kBrushSides,
  kVertices, kMeshVertices, kEffects, kFaces, kLightmaps, kLightVolumes, kVisibility, kLumpCount
};
// Element size of each lump; 0 for lumps that are not read.
constexpr int32_t kLumpElementSize[kLumpCount] = {1, 72, 16, 36, 48, 4, 4, 40, 12, 8, 44, 4, 0, 104, 49152, 0, 12};
constexpr size_t kHeaderSize = 8 + kLumpCount * 8;  // 144
constexpr int kLightmapSide = 128;
constexpr float kLightmapBrightness = 2.5f;

enum FaceType : int32_t { kPolygon = 1, kPatch = 2, kMesh = 3, kBillboard = 4 };

struct BSPFaceRecord {
  int32_t type = 0;
  int32_t firstVertex = 0, vertexCount = 0;  // polygons and meshes
  // Meshes, and polygons: the compilers store a polygon's vertices in strip or
  // any other order and its surface as these triangles. A polygon without any
  // is drawn and collided as the fan over its vertices.
  int32_t firstIndex = 0, indexCount = 0;
  // A texture index (0 or more) without a shader, -1 for nothing found,
  // -(s + 2) for shader s.
  int32_t drawKey = -1;
  int32_t shader = -1;
  int32_t lightmap = -1;
  int32_t patch = -1;
};

struct BSPDrawGroup {
  int32_t key = 0;
  std::vector<int32_t> faces;
};

struct Lump {
  std::vector<uint8_t> data;
  int64_t count = 0;
};

struct BSPWorld {
  std::array<uint8_t, kHeaderSize> header{};
  std::array<Lump, kLumpCount> lumps;
  bool visibilityPresent = false;
  std::vector<WorldVertex> vertices;
  std::vector<uint16_t> indices;
  std::vector<BSPFaceRecord> faces;
  std::vector<BSPDrawGroup> groups;
  std::vector<PatchMesh> patches;
  std::vector<uint8_t> visibleFaces;  // one per face
  std::vector<int32_t> lightmapTable;  // the store's index per map lightmap, or -1
  bool loaded = false;
  // A number of its own for every map taken (0 for none), so that what is
  // built from a map (its device buffers) knows when to be built again.
  uint64_t serial = 0;
};
BSPWorld& World();

// 0 none, 1 and 2 the external kinds, 3 a BSP map.
int32_t WorldKind();

// The loaders of the external world kinds; a hook left empty is skipped.
struct ExternalWorldLoaders {
  std::function<bool(const std::string& archivePath, const std::string& mapName)> kind2;
  std::function<bool(const std::string& mapName)> kind1;
};
ExternalWorldLoaders& ExternalLoaders();

// ---- Commands -----------------------------------------------------------
// Resolves and unscrambles the archive path, loads, scrambles it again;
// raises 7151 when both attempts fail.
void LoadWorld(const std::string& archivePath, const std::string& mapName);
// Two attempts (the second with the archive's folder before the map name);
// sets the world kind.
bool TryLoadWorld(const std::string& archivePath, const std::string& mapName);
// 1 once the map member was read from the archive (even when it is no map).
int32_t LoadWorldFromArchive(const std::string& archivePath, const std::string& mapName);
// The archive's first member as the map.
int32_t LoadWorldArchive(const std::string& archivePath);
// 1 when the data held a map that was taken (the map before it released);
// 0 and nothing changed when it is refused.
int32_t ParseBSPWorld(std::span<const uint8_t> data, const std::string& name = "map");
void ReleaseBSPWorld();

// ---- Steps of the load ---------------------------------------------------
// Brightens RGB pixels by 2.5, keeping the channels' proportions when one would pass 255.
void BrightenLightmap(uint8_t* rgb, size_t pixels);
// One group per distinct key, ascending; faces in their order within a group.
std::vector<BSPDrawGroup> BuildDrawGroups(const std::vector<BSPFaceRecord>& faces);

}  // namespace engine::world::bspmap
