#pragma once
// The BSP compiler: imports engine triangle meshes as faces, runs its steps
// in a fixed order (hidden-surface removal between the meshes, then the BSP
// build) and writes the resulting faces back as a flat array of triangle
// vertices. Options and statistics sit in numbered blocks, readable and
// writable as a whole.
//
// Import skips faces the steps cannot handle: a non-finite position or normal,
// a zero-area triangle (its normal is zero) and an index beyond the vertex
// count. An unindexed list is imported by its vertex triples.
#include <cstdint>
#include <memory>
#include <vector>

#include "engine/world/bsp/polygons.h"
#include "engine/world/bsp/process.h"
#include "engine/world/bsp/tree.h"
#include "platform/math/math.h"

namespace engine::object3d {
struct MeshRecord;
}

namespace engine::world::bsp {

struct CompilerOptions0 {
  uint8_t hsrOn = 1;
};
struct CompilerOptions1 {
  uint8_t on = 0;
  uint32_t value = 2;
  uint8_t flag = 1;
  float values[3] = {0, 0, 0};
  int32_t index = -1;
};
struct CompilerOptions3 {
  uint8_t on = 1;
  uint8_t flag = 1;
};
struct CompilerOptions4 {
  uint8_t on = 1;
  uint8_t flag = 0;
  uint8_t value = 2;
};
struct CompilerOptions5 {
  uint8_t on = 1;
};

struct CompilerStatisticsMeshes {  // block -1
  int32_t meshes = 0;
  int32_t faces = 0;
  int32_t unused[2] = {0, 0};
};
struct CompilerStatistics3 {
  int32_t values[3] = {0, 0, 0};
};
struct CompilerStatistics4 {
  int32_t values[4] = {0, 0, 0, 0};
};

// A record of the record list: it owns one array.
struct cCompilerRecord {
  std::vector<uint8_t> data;
  virtual ~cCompilerRecord() = default;
};

class cCompiler {
 public:
  cCompiler() = default;  // the defaults of every block
  virtual ~cCompiler();
  cCompiler(const cCompiler&) = delete;
  cCompiler& operator=(const cCompiler&) = delete;

  // Blocks 0 to 5; any other number does nothing.
  void SetCompilerOptions(int32_t block, const void* data);
  void GetCompilerOptions(int32_t block, void* out) const;
  // Blocks -1 to 5; any other number does nothing.
  void GetCompilerStatistics(int32_t block, void* out) const;

  // Imports the meshes (the matrices are not used: callers transform their
  // meshes first) and runs the steps. False, with nothing changed, when the
  // first mesh is missing or not a triangle list. The first mesh is
  // converted in place to the compiler's vertex format; so is the second,
  // and a strip or fan there becomes a list.
  bool CompileMeshes(object3d::MeshRecord* first, const platform::math::Mat4* firstMatrix,
                     object3d::MeshRecord* second, const platform::math::Mat4* secondMatrix);
  void RunHSRStep();
  void RunBSPStep();
  // Deletes (removeInside) or keeps the other tree's faces in this tree's
  // solid space; always true.
  bool ClipAgainstTree(cBSPTree* other, bool removeInside);
  // Fan triangles of the tree's faces: per leaf listing them (fromLeaves) or
  // every face not deleted once. Null without a tree (the previous export stays).
  const std::vector<cVertex>* ExportTriangles(bool fromLeaves);

  // Operations that do nothing.
  bool Prepare() { return true; }
  bool Finish() { return true; }
  bool Validate() { return true; }
  bool Reset() { return true; }

  // Imports one mesh as faces; false when it cannot be read (nothing added).
  bool ImportMesh(object3d::MeshRecord* mesh);

  CompilerOptions0 options0;
  CompilerOptions1 options1;
  TreeOptions options2;
  CompilerOptions3 options3;
  CompilerOptions4 options4;
  CompilerOptions5 options5;
  CompilerStatisticsMeshes statisticsMeshes;
  HsrStatistics statistics0;
  CompilerStatistics3 statistics1;
  TreeStatistics statistics2;
  PortalStatistics statistics3;
  CompilerStatistics4 statistics4;
  CompilerStatistics4 statistics5;

  std::vector<std::unique_ptr<cMesh>> meshes;  // imported, not yet consumed; slots may be empty
  std::vector<std::unique_ptr<cTexture>> textures;
  std::vector<std::unique_ptr<cCompilerRecord>> records;
  int32_t busy = 0;
  int32_t currentStep = 0;
  std::unique_ptr<cBSPTree> tree;
  std::vector<cVertex> exported;
  int32_t ExportedCount() const { return static_cast<int32_t>(exported.size()); }
};

}  // namespace engine::world::bsp
