#pragma once
// A saved universe: the native object file with the merged area meshes and,
// beside it, the ".zdu" file with the extent, the areas with their mesh
// references and portals, and the nodes with their neighbours and collision
// triangles (little-endian, no magic number, no version).
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "engine/world/universe/universe.h"

namespace engine::world {

// The ".zdu" file as plain data, decoded and checked before anything is built from it.
struct ZduUniverseFile {
  struct Portal {
    int32_t target = 0;
    int32_t direction = 0;
    int32_t kind = 0;
    UVec3 boxMin{0, 0, 0}, boxMax{0, 0, 0}, centre{0, 0, 0}, halfSize{0, 0, 0};
    UVec3 corners[4] = {};
  };
  struct Area {
    UVec3 boxMin{0, 0, 0}, boxMax{0, 0, 0}, cornerSum{0, 0, 0};
    std::vector<int32_t> lists[3];  // indices into the universe meshes
    std::vector<Portal> portals;
  };
  struct Node {
    UVec3 centre{0, 0, 0}, halfSize{0, 0, 0};
    int32_t neighbours[6] = {};
    std::vector<UniverseTriangle> triangles;
  };
  uint32_t halfSize[3] = {0, 0, 0};
  std::vector<Area> areas;
  std::vector<Node> nodes;
};

constexpr size_t kZduPortalBytes = 108;
constexpr size_t kZduTriangleBytes = 40;

// Decodes and checks every count against the bytes left and every index
// against what it names (mesh indices below the number of universe meshes,
// index 0 allowed as none; neighbours below the node count; portal targets
// below the area count; directions 0 to 5). False with the reason in `error`.
bool DecodeZduFile(const uint8_t* data, size_t size, size_t meshCount, ZduUniverseFile& out, std::string& error);
// The universe in the file's form (mesh indices by GetUniverseMeshIndex,
// neighbours by GetNodeIndex).
std::vector<uint8_t> EncodeZduFile(const UniverseRecord& universe);
// Makes the universe's root node (when it has none), areas, portals and nodes
// from a checked file; the mesh slots hold the universe meshes at their indices.
void ApplyZduFile(UniverseRecord* universe, const ZduUniverseFile& file);

// Reads the file into the current universe. A file that cannot be opened
// changes nothing (false); a refused file is reported through
// ReportDataError and changes nothing (false).
bool ReadZduFile(const std::string& name);
// Writes the current universe's file only when no file of that name exists
// (reported and false when one does), through replace-write.
bool WriteZduFile(const std::string& name);

// The node's index in the node array; 0 when it is none or not in the array.
int32_t GetNodeIndex(const UniverseRecord* universe, const UniverseNode* node);
int32_t GetNodeIndex(const UniverseNode* node);
// The mesh's index in the universe meshes; 0 when it is not there.
int32_t GetUniverseMeshIndex(const UniverseRecord* universe, const object3d::MeshRecord* mesh);
int32_t GetUniverseMeshIndex(const object3d::MeshRecord* mesh);

// The ".zdu" name of an object file name: its last four characters replaced;
// "" for a name of four characters or fewer.
std::string ZduNameOf(const std::string& objectFile);

// Reads both files into a new universe that replaces the current one only when
// both are read and checked; a refusal is reported and leaves the running
// universe as it was. False on refusal.
bool LoadUniverse(const std::string& objectFile, int32_t textureFlags);
// Merges the node meshes into area meshes (a loaded universe, which has no node
// meshes, keeps its lists) and writes both files through replace-write; both
// are renamed into place only when both are complete. An existing file of
// either name is reported and nothing is written. False when nothing was saved.
bool SaveUniverse(const std::string& objectFile);

// Fills the areas' three mesh lists with merged meshes; the merged meshes
// become the universe meshes (lists 0 and 1, area by area).
void BuildUniverseAreaMeshes();
// Merges a copy of the mesh into the first fitting slot of the target list
// (the shared area's list 1 when `shared` is given, else the area's list 0),
// or into a new slot; the slot.
constexpr int32_t kMergeVertexLimit = 43688;  // the vertex sum stays below
constexpr int32_t kMergeIndexLimit = 65535;   // the index sum stays below
constexpr int32_t kMergeTriangleLimit = 1000;  // index sum / 3 stays below
std::shared_ptr<MeshSlot> MergeMeshIntoArea(UniverseArea* area, object3d::MeshRecord* mesh, UniverseArea* shared);
// The same number of stages, the same effect, each stage's file equal ignoring case.
bool HaveSameTextures(const object3d::MeshRecord* a, const object3d::MeshRecord* b);
void AddAreaMeshesToObjectManager();

// The effect loader of loaded meshes that name an effect (the effect code's
// LoadMeshEffect); none set: the meshes keep their effect names only.
using UniverseEffectLoader = bool (*)(object3d::MeshRecord* mesh, bool flag);
void SetUniverseEffectLoader(UniverseEffectLoader loader);

}  // namespace engine::world
