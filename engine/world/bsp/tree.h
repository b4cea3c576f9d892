#pragma once
// The solid-leaf BSP tree: every node splits space by the plane of one of its
// faces; a front side ends in a leaf of empty space listing the faces that
// bound it, and a back side with nothing left behind it is solid.
//
// Faces enter on a build list (each push goes to the head, so a list runs in
// reverse order of its pushes: this order decides splitter ties), planes are
// shared between faces, and BuildTree turns the list into nodes, leaves and
// the face array. The tree owns every node, leaf, plane, face and portal it
// holds. Every walk over the tree uses an explicit stack, so a tree as deep as
// its face count cannot exhaust the call stack.
#include <cstdint>
#include <memory>
#include <vector>

#include "engine/world/bsp/geometry.h"
#include "engine/world/bsp/polygons.h"

namespace engine::world::bsp {

class cCompiler;

class cBSPNode {
 public:
  int32_t planeIndex = -1;
  int32_t frontChild = -1;  // >= 0 a node; < 0 leaf -(child + 1)
  int32_t backChild = -1;   // >= 0 a node; < 0 solid space
  cBoundingBox bounds;

  cBSPNode() { bounds.InitBoundingBox(); }
  virtual ~cBSPNode();
  int32_t GetPlaneIndex() const { return planeIndex; }
};
int32_t NodePlaneIndex(const cBSPNode& node);
int32_t NodePlaneIndex(const cBSPNode* node);  // -1 for none

class cBSPLeaf {
 public:
  std::vector<int32_t> faces;    // face-array indices
  std::vector<int32_t> portals;  // portal-array indices
  std::vector<int32_t> extra;    // a third list; nothing fills it
  int32_t fourthCount = 0;
  cBoundingBox bounds;

  cBSPLeaf() { bounds.InitBoundingBox(); }
  virtual ~cBSPLeaf();
  int32_t FaceCount() const { return static_cast<int32_t>(faces.size()); }
  int32_t PortalCount() const { return static_cast<int32_t>(portals.size()); }
  bool HasFaces() const { return !faces.empty(); }
  bool AddFace(int32_t index);
  bool AddPortal(int32_t index);
  bool AddExtra(int32_t index);
};

// The tree's options: the compiler's option block 2, handed over whole.
struct TreeOptions {
  uint8_t enabled = 1;          // not read by the tree
  uint32_t faceMode = 0;        // 0 whole input faces, 1 fragments, other values both
  float splitWeight = 3.0f;     // weight of a split face in the splitter score
  uint32_t candidateLimit = 60;  // candidates scored per node; 0 scores all
  uint8_t solidBack = 1;        // a back list of used faces only becomes solid
  uint8_t enclosingBox = 0;     // read by the compiler
  uint8_t flag = 1;
  uint8_t unset = 0;
};

// Written by BuildTree when attached.
struct TreeStatistics {
  int32_t inputFaces = 0;
  int32_t outputFaces = 0;
  int32_t nodes = 0;
  int32_t planes = 0;
  int32_t leaves = 0;
};

// Build results: 0 success, 1 nothing done (or no memory), negative a failed split.
constexpr int32_t kTreeOk = 0;
constexpr int32_t kTreeNothing = 1;

class cBSPTree {
 public:
  cBSPTree() { bounds.InitBoundingBox(); }
  virtual ~cBSPTree();
  cBSPTree(const cBSPTree&) = delete;
  cBSPTree& operator=(const cBSPTree&) = delete;

  // ---- Building ----
  // Copies the faces onto the build list (missing entries skipped). 0 when
  // all were added, else 1 with the tree released.
  int32_t AddFacesToTree(const cFace* const* faces, int32_t count, bool copy);
  // Six inward quads around the build list, widened by 10: a closed room.
  int32_t AddEnclosingBoxFaces(bool copy);
  int32_t BuildTree();
  // The splitter of a list: the not-yet-used face with the lowest integer
  // score |front - back| + spanning x weight; the first in list order wins ties.
  static cBSPFace* SelectSplitter(cBSPFace* list, uint32_t candidateLimit, float splitWeight);

  // ---- Clipping by this tree's space (the faces of the other tree change) ----
  // Deletes the other tree's faces in this tree's solid space (removeInside)
  // or empty space (not removeInside), splitting the faces that cross. 0, 1
  // when either tree has no faces, or a negative split error.
  int32_t ClipTreeFaces(cBSPTree* other, bool removeInside, bool coplanarToBack, int32_t node = 0,
                        cBSPFace* list = nullptr);
  // A face whose two clip parts both survived comes back whole.
  void RestoreSplitFaces();

  // ---- Queries (a node without a plane counts as solid space) ----
  bool TreesIntersect(const cBSPTree* other) const;
  bool FaceTouchesSolid(const cPolygon* face, int32_t node) const;
  int32_t FindLeaf(const cVector3& point) const;  // -1 in solid space
  bool SphereTouchesSolid(const cVector3& centre, float radius, int32_t node) const;

  void ReleaseTree();

  // ---- Accessors (null outside the arrays; setters do nothing there) ----
  cBSPNode* Node(int32_t i) const { return At(nodes_, i); }
  cPlane* Plane(int32_t i) const { return At(planes_, i); }
  cBSPLeaf* Leaf(int32_t i) const { return At(leaves_, i); }
  cBSPFace* Face(int32_t i) const { return At(faces_, i); }
  cBSPPortal* Portal(int32_t i) const { return At(portals_, i); }
  int32_t NodeCount() const { return static_cast<int32_t>(nodes_.size()); }
  int32_t PlaneCount() const { return static_cast<int32_t>(planes_.size()); }
  int32_t LeafCount() const { return static_cast<int32_t>(leaves_.size()); }
  int32_t FaceCount() const { return static_cast<int32_t>(faces_.size()); }
  int32_t PortalCount() const { return static_cast<int32_t>(portals_.size()); }
  void SetNode(int32_t i, std::unique_ptr<cBSPNode> v) { Put(nodes_, i, std::move(v)); }
  void SetPlane(int32_t i, std::unique_ptr<cPlane> v) { Put(planes_, i, std::move(v)); }
  void SetLeaf(int32_t i, std::unique_ptr<cBSPLeaf> v) { Put(leaves_, i, std::move(v)); }
  void SetFace(int32_t i, std::unique_ptr<cBSPFace> v) { Put(faces_, i, std::move(v)); }
  void SetPortal(int32_t i, std::unique_ptr<cBSPPortal> v) { Put(portals_, i, std::move(v)); }
  // Grows the portal array by one empty slot; false when memory runs out.
  bool AddPortalSlot();
  // Replaces the data block with a copy; 0, or 1 when memory runs out.
  int32_t SetTreeDataBlock(const uint8_t* bytes, int32_t length, uint8_t flag);
  const std::vector<uint8_t>& DataBlock() const { return dataBlock_; }
  uint8_t DataBlockFlag() const { return dataFlag_; }

  void SetOptions(const TreeOptions& options) { options_ = options; }
  const TreeOptions& Options() const { return options_; }
  void SetOwner(cCompiler* owner) { owner_ = owner; }
  cCompiler* Owner() const { return owner_; }
  void SetStatistics(TreeStatistics* statistics) { statistics_ = statistics; }
  const cBoundingBox& Bounds() const { return bounds; }

  cBSPFace* BuildList() const { return buildList_; }
  int32_t FaceCounter() const { return faceCounter_; }
  const std::vector<std::unique_ptr<cBSPFace>>& DiscardedFaces() const { return discarded_; }
  const std::vector<std::unique_ptr<cBSPFace>>& LeftoverFaces() const { return leftover_; }

 private:
  template <typename T>
  static T* At(const std::vector<std::unique_ptr<T>>& v, int32_t i) {
    return i >= 0 && i < static_cast<int32_t>(v.size()) ? v[static_cast<size_t>(i)].get() : nullptr;
  }
  template <typename T>
  static void Put(std::vector<std::unique_ptr<T>>& v, int32_t i, std::unique_ptr<T> value) {
    if (i >= 0 && i < static_cast<int32_t>(v.size())) v[static_cast<size_t>(i)] = std::move(value);
  }
  // Plane of a node, or null for a missing node or one without a plane.
  const cPlane* NodePlane(int32_t node) const;
  int32_t PushCopy(const cFace* source, bool copy);
  int32_t AssignPlanes();
  int32_t BuildNodes();
  int32_t MakeLeafFaces(cBSPLeaf* leaf, cBSPFace* list);
  void FreeList(cBSPFace* list);
  void MoveListToLeftover(cBSPFace* list);
  void SnapToPlane(cBSPFace* face) const;

  std::vector<std::unique_ptr<cBSPFace>> discarded_;
  std::vector<uint8_t> dataBlock_;
  uint8_t dataFlag_ = 0;
  cBSPFace* buildList_ = nullptr;  // owned
  int32_t faceCounter_ = 0;
  std::vector<std::unique_ptr<cBSPNode>> nodes_;
  std::vector<std::unique_ptr<cPlane>> planes_;
  std::vector<std::unique_ptr<cBSPLeaf>> leaves_;
  std::vector<std::unique_ptr<cBSPFace>> faces_;
  std::vector<std::unique_ptr<cBSPPortal>> portals_;
  std::vector<std::unique_ptr<cBSPFace>> leftover_;
  cBoundingBox bounds;
  TreeOptions options_;
  TreeStatistics* statistics_ = nullptr;
  cCompiler* owner_ = nullptr;
};

}  // namespace engine::world::bsp
