#pragma once
#include <cstdint>
#include <vector>

#include "engine/collision/shapes.h"

namespace engine::collision {

// A node of the tree: an inner node has two children; a leaf (no second
// child) holds its own list of faces. A node owns what hangs below it.
struct CollisionTreeNode {
  CollisionTreeNode() = default;
  ~CollisionTreeNode();
  CollisionTreeNode(const CollisionTreeNode&) = delete;
  CollisionTreeNode& operator=(const CollisionTreeNode&) = delete;

  bool IsLeaf() const { return second == nullptr; }

  CollisionBounds bounds;               // widened by 0.0001 around every vertex below
  CollisionTreeNode* first = nullptr;   // inner node: first child
  CollisionTreeNode* second = nullptr;  // inner node: second child; leaf: null
  Face* faces = nullptr;                // leaf: its face list
};

// Frees a node and everything below it without deep recursion.
void DestroyTreeNode(CollisionTreeNode* node);

// Deeper trees than this are refused when read from a file: every query walks
// first children by recursion.
inline constexpr int32_t kMaxTreeDepth = 1000;

// The tree laid out for the closest-hit ray walk: nodes in pre-order (an inner
// node's first child follows it), each leaf's active faces side by side in
// list order. Made from the node tree at the first such walk after the tree
// is built or read.
struct PackedTreeNode {
  CollisionBounds bounds;
  int32_t second = -1;    // inner node: index of the second child; leaf: -1
  int32_t faceBegin = 0;  // leaf: its faces in the packed face array
  int32_t faceEnd = 0;
};

struct PackedTreeFace : FaceGeometry {
  int32_t faceNumber = 0;
};

class CollisionTree : public CollisionObject {
 public:
  explicit CollisionTree(int32_t facesPerLeaf = 2) : facesPerLeaf(facesPerLeaf > 1 ? facesPerLeaf : 2) {}
  ~CollisionTree() override;

  ShapeType Type() const override { return ShapeType::kTree; }
  void BuildFromFaces(FaceList faces) override;
  void BuildFromVertices(std::vector<Vector3> vertices) override;
  bool IntersectRay(const Vector3& start, const CollisionSegment& segment, const Vector3& direction,
                    const Vector3& inverseSegment, int32_t flag, CollisionResultList& results) override;
  bool IntersectSweptSphere(const Vector3& start, const CollisionSegment& segment, const Vector3& direction,
                            const Vector3& inverseSegment, float radius, const Vector3* scale,
                            CollisionResultList& results) override;
  void ShowBounds(int32_t object) override;
  bool WriteShape(ByteWriter& file) const override;
  bool ReadShape(ByteReader& file) override;

  // transform maps the other object's points into this tree's unscaled local frame.
  bool CheckTreeFaces(const Face* faces, const CollisionMatrix& transform) const;
  // transform maps the sphere object's points into this tree's rotated frame at world size.
  bool CheckTreeSphere(const CollisionSphere& sphere, const Vector3& thisScale, float sphereLargestScale,
                       const CollisionMatrix& transform) const;
  bool CheckTreeBox(const CollisionBounds& box, const Vector3& thisScale, const Vector3& boxScale,
                    const CollisionMatrix& boxToTree, const CollisionMatrix& treeToBox) const;
  bool CheckTreeTree(const CollisionTree& other, const Vector3& thisScale, const Vector3& otherScale,
                     const CollisionMatrix& otherToThis, const CollisionMatrix& thisToOther) const;

  const CollisionTreeNode* Root() const { return root; }

  int32_t facesPerLeaf;
  CollisionTreeNode* root = nullptr;  // null when built from no faces: nothing is hit

 private:
  void Build(Face* list);
  // Lays the current node tree out again for the ray walk.
  void Pack();
  bool ClosestRayHit(const Vector3& start, const CollisionSegment& segment, const Vector3& direction,
                     const Vector3& inverseSegment, CollisionResultList& results) const;

  // Lets the packed copy go: the node tree is about to change.
  void Unpack();

  std::vector<PackedTreeNode> packedNodes_;
  std::vector<PackedTreeFace> packedFaces_;
  bool packed_ = false;
  const CollisionTreeNode* packedRoot_ = nullptr;  // the root the packed copy was made from
  int32_t packedDepth_ = 0;
};

// Sorts the list into the node and below it; limit is the faces per leaf (at least 2).
void BuildTreeNode(CollisionTreeNode* node, Face* list, int32_t limit);

}  // namespace engine::collision
