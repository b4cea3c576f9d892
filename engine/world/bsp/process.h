#pragma once
// The two processing steps over built trees: portal generation (the convex
// openings between the leaves of one tree) and hidden-surface removal
// between meshes (every face of one mesh inside another mesh's solid volume
// is deleted, so that overlapping pieces become one shell).
#include <cstdint>
#include <memory>
#include <vector>

#include "engine/world/bsp/polygons.h"
#include "engine/world/bsp/tree.h"

namespace engine::world::bsp {

class cCompiler;

struct PortalStatistics {
  int32_t nodes = 0;
  int32_t portals = 0;
};

// A chain of portal pieces, in order; next and previous link them as well.
using PortalChain = std::vector<std::unique_ptr<cBSPPortal>>;

class cProcessPRT {
 public:
  virtual ~cProcessPRT();
  void SetOptions(uint8_t first, uint8_t rootBounds) { option_ = first, rootBounds_ = rootBounds; }
  void SetStatistics(PortalStatistics* statistics) { statistics_ = statistics; }

  // One square per node plane, clipped down the tree; the pieces joining two
  // leaves are stored in the tree. False on a missing tree, node or plane, or
  // no memory (the portals stored so far stay).
  bool GeneratePortals(cBSPTree* tree);
  // The surviving pieces of the piece below the node (empty when none).
  PortalChain ClipPortal(int32_t node, std::unique_ptr<cBSPPortal> piece);
  // Stores the qualifying pieces; true for a non-empty chain.
  bool KeepPortals(PortalChain chain);
  // True when the piece is to be dropped for a stored portal joining the same
  // leaves; else *index is where it goes (a replaced portal's index, or the
  // index past the stored portals).
  bool FindDuplicatePortal(const cBSPPortal& piece, int32_t* index);
  // 0 front subtree, 1 back subtree, 2 neither.
  int32_t LeafSideOfNode(int32_t leaf, int32_t node) const;
  bool IsLeafUnderNode(int32_t leaf, int32_t node) const;

  void SetTree(cBSPTree* tree) { tree_ = tree; }

 private:
  // A piece reaching a front leaf: slot it, or drop it (empty chain).
  PortalChain SlotInLeaf(int32_t frontChild, std::unique_ptr<cBSPPortal> piece) const;

  uint8_t option_ = 0;
  uint8_t rootBounds_ = 0;  // size every portal by the root's bounds
  int32_t value_ = 0;
  cBSPTree* tree_ = nullptr;
  PortalStatistics* statistics_ = nullptr;
};

struct HsrStatistics {
  int32_t meshes = 0;
  int32_t facesIn = 0;
  int32_t facesOut = 0;
  int32_t facesRemoved = 0;
};

class cProcessHSR {
 public:
  virtual ~cProcessHSR();
  void SetOption(uint8_t option) { option_ = option; }
  void SetOwner(cCompiler* owner) { owner_ = owner; }
  void SetStatistics(HsrStatistics* statistics) { statistics_ = statistics; }
  // The input meshes are not owned. False when memory runs out.
  bool AddHSRMesh(cMesh* mesh);
  // 0, or 1 for memory, or a negative build error (no result then).
  int32_t RemoveHiddenSurfaces();
  // Hands the result mesh to the caller.
  std::unique_ptr<cMesh> TakeResultMesh() { return std::move(result_); }
  const cMesh* ResultMesh() const { return result_.get(); }

 private:
  std::vector<cMesh*> meshes_;
  std::unique_ptr<cMesh> result_;
  uint8_t option_ = 0;
  cCompiler* owner_ = nullptr;
  HsrStatistics* statistics_ = nullptr;
};

}  // namespace engine::world::bsp
