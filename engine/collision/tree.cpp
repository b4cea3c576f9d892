/*
 * Keeps triangle faces in a binary tree of bounding boxes and answers ray, swept-sphere and
 * overlap questions against it. BuildTreeNode splits a linked list of faces by centroid until each
 * part fits a leaf, and the tree then owns those faces. The walks drop a subtree when its box is
 * missed, recurse into the first child and loop on to the second. Rays that want just the nearest
 * hit use a flat copy made by Pack on demand, which must be dropped by Unpack whenever the tree
 * changes. WriteShape and ReadShape store the nodes in pre-order, without links.
 */
#include "engine/collision/tree.h"

#include <cstdlib>
#include <utility>

namespace engine::collision {

namespace {

// Walks the whole list, so Join costs time in proportion to its first list; the second is attached
// without being walked.
Face* Tail(Face* list) {
  if (!list) return nullptr;
  while (list->next) list = list->next;
  return list;
}

// All of a followed by all of b.
Face* Join(Face* a, Face* b) {
  if (!a) return b;
  Tail(a)->next = b;
  return a;
}

// A face is sorted by its centroid alone, so it goes to one child even when it straddles the
// split. The boxes of the two children may therefore overlap.
float Centroid(const Face& f, int axis) {
  return (Component(f.first, axis) + Component(f.second, axis) + Component(f.third, axis)) / 3.0f;
}

struct Split {
  Face* a = nullptr;
  Face* b = nullptr;
  int32_t countA = 0;
  int32_t countB = 0;
  // Sum of the centroids along the axis of this pass, from which BuildTreeNode gets the mean for
  // its fourth attempt.
  float centroidSum = 0.0f;
};

// Faces whose centroid lies at or above the split go to a, the others to b;
// each is put at the head of its list.
Split SplitPass(Face* list, int axis, float split) {
  Split result;
  while (list) {
    // Saved first, because the face's own link is rewritten when it moves to its new list.
    Face* next = list->next;
    float c = Centroid(*list, axis);
    result.centroidSum += c;
    // A centroid that is NaN fails this comparison and goes to b, so no face is lost.
    if (c >= split) {
      list->next = result.a;
      result.a = list;
      ++result.countA;
    } else {
      list->next = result.b;
      result.b = list;
      ++result.countB;
    }
    list = next;
  }
  return result;
}

// With 10 faces and a share of 0.8 the counts may differ by 8: 8 and 2 pass, 10 and 0 do not. As
// both shares in use are below 1, a split that leaves one side empty is refused.
bool Balanced(const Split& s, int32_t n, float share) {
  return static_cast<float>(std::abs(s.countA - s.countB)) <= share * static_cast<float>(n);
}

// The three axes, longest first, with ties settled as the comparisons fall.
void OrderAxes(float dx, float dy, float dz, int (&order)[3]) {
  auto set = [&](int p, int s, int t) {
    order[0] = p;
    order[1] = s;
    order[2] = t;
  };
  // Extents of 4, 2 and 3 give the order 0, 2, 1. A cube falls through to the last case and gives
  // 1, 2, 0.
  if (dy < dx) {
    if (dz > dx) set(2, 0, 1);
    else if (dz < dy) set(0, 1, 2);
    else set(0, 2, 1);
  } else {
    if (dz > dy) set(2, 1, 0);
    else if (dz < dx) set(1, 0, 2);
    else set(1, 2, 0);
  }
}

// Returns whether any face below the node reported a hit. An early exit returns hit rather than
// false, since a first subtree passed earlier in the loop may already have added one. A null node
// gives false.
bool RayTreeNode(const CollisionTreeNode* node, const Vector3& start, const CollisionSegment& segment,
                 const Vector3& direction, const Vector3& inverse, CollisionResultList& results) {
  bool hit = false;
  while (node) {
    float entry = 0.0f;
    if (IntersectSegmentBounds(node->bounds, start, inverse, entry) == 0) return hit;
    // The entry is a fraction of the segment, so it is multiplied by the length to get a distance
    // the result list can judge.
    if (!HitWanted(results, entry * segment.length)) return hit;
    if (node->IsLeaf()) {
      for (const Face* f = node->faces; f; f = f->NextFace()) {
        if (IntersectFaceRay(*f, start, segment.vector, direction, results)) hit = true;
      }
      return hit;
    }
    if (RayTreeNode(node->first, start, segment, direction, inverse, results)) hit = true;
    node = node->second;
  }
  return hit;
}

// The same descent as RayTreeNode, but nodes are dropped by the box test alone and not by their
// distance.
bool SweepTreeNode(const CollisionTreeNode* node, const Vector3& start, const CollisionSegment& segment,
                   const Vector3& direction, const Vector3& inverse, float radius, const Vector3* scale,
                   CollisionResultList& results) {
  bool hit = false;
  while (node) {
    float entry = 0.0f;
    if (!IntersectSweptSphereBounds(node->bounds, start, inverse, radius, scale, entry)) return hit;
    if (node->IsLeaf()) {
      for (const Face* f = node->faces; f; f = f->NextFace()) {
        if (SweepSphereFace(*f, start, segment.vector, direction, radius, scale, results)) hit = true;
      }
      return hit;
    }
    if (SweepTreeNode(node->first, start, segment, direction, inverse, radius, scale, results)) hit = true;
    node = node->second;
  }
  return hit;
}

// Stops at the first face that meets the triangle. The points and their box must be in the same
// units as the node's stored bounds, since nothing is scaled here. The comparisons are strict, so
// boxes that merely touch are still followed down.
bool CheckNodeTriangle(const CollisionTreeNode* node, const Vector3 (&p)[3], const CollisionBounds& box) {
  while (node) {
    const CollisionBounds& b = node->bounds;
    if (b.minX > box.maxX || b.maxX < box.minX || b.minY > box.maxY || b.maxY < box.minY || b.minZ > box.maxZ ||
        b.maxZ < box.minZ) {
      return false;
    }
    if (node->IsLeaf()) {
      for (const Face* f = node->faces; f; f = f->NextFace()) {
        if (IntersectFaceTriangle(*f, p[0], p[1], p[2])) return true;
      }
      return false;
    }
    if (CheckNodeTriangle(node->first, p, box)) return true;
    node = node->second;
  }
  return false;
}

CollisionBounds TriangleBox(const Vector3 (&p)[3]) {
  CollisionBounds box;
  for (const Vector3& v : p) box.Widen(v);
  return box;
}

// The centre and radius are given in the scaled frame, so each node's box is scaled before it is
// compared. Two squared distances settle most of the work: to the nearest point of the box, which
// can rule the node out, and to its farthest corner, which can settle the answer at once.
bool CheckNodeSphere(const CollisionTreeNode* node, const Vector3& centre, float radius, const Vector3& scale) {
  const float r2 = radius * radius;
  while (node) {
    CollisionBounds b = ScaleBounds(node->bounds, scale);
    float outside = 0.0f;
    Vector3 far;
    for (int axis = 0; axis < 3; ++axis) {
      float c = Component(centre, axis);
      float lo = Component(b.Min(), axis);
      float hi = Component(b.Max(), axis);
      if (c < lo) outside += (lo - c) * (lo - c);
      else if (c > hi) outside += (c - hi) * (c - hi);
      // The farthest corner takes the side across the middle from the centre: for a box from 0 to
      // 10 and a centre at 3, that is 10, which is 7 away against 3.
      SetComponent(far, axis, (lo + hi) * 0.5f > c ? hi : lo);
    }
    if (outside > r2) return false;
    // When even the farthest corner is within the radius, the whole box lies inside the sphere and
    // so does what it holds, so no face needs testing.
    if (LengthSquared(far - centre) < r2) return true;
    if (node->IsLeaf()) {
      for (const Face* f = node->faces; f; f = f->NextFace()) {
        if (SphereTouchesFace(*f, centre, radius, scale)) return true;
      }
      return false;
    }
    if (CheckNodeSphere(node->first, centre, radius, scale)) return true;
    node = node->second;
  }
  return false;
}

// What stays the same through a descent against one box, passed by reference to each level. It
// holds pointers to the caller's box and matrices, which must outlive the walk.
struct BoxSide {
  const CollisionBounds* box;
  Vector3 boxScale;
  Vector3 treeScale;
  const CollisionMatrix* boxToTree;
  const CollisionMatrix* treeToBox;
};

bool CheckNodeBox(const CollisionTreeNode* node, const BoxSide& side) {
  while (node) {
    // A result of 0 means the two are apart and 1 that the node's box lies wholly inside the other
    // box, which counts as contact without looking at faces. Anything else leaves the matter open.
    int32_t a = ClassifyBoundsInBounds(*side.box, node->bounds, side.boxScale, *side.treeToBox);
    if (a == 0) return false;
    if (a == 1) return true;
    // The same question with the roles exchanged, measured in the tree's frame. It is a second
    // chance to reject the node, so just the 0 is acted on.
    if (ClassifyBoundsInBounds(node->bounds, *side.box, side.treeScale, *side.boxToTree) == 0) return false;
    if (node->IsLeaf()) {
      // Faces are carried into the box's frame and compared with the scaled box. CheckNodeNode
      // goes the other way and divides the points by the scale.
      CollisionBounds scaled = ScaleBounds(*side.box, side.boxScale);
      SetBoundsWithMargin(scaled, scaled.minX, scaled.minY, scaled.minZ, scaled.maxX, scaled.maxY, scaled.maxZ);
      for (const Face* f = node->faces; f; f = f->NextFace()) {
        if (CheckBoundsTriangle(scaled, TransformCollisionPoint(*side.treeToBox, f->first),
                                TransformCollisionPoint(*side.treeToBox, f->second),
                                TransformCollisionPoint(*side.treeToBox, f->third))) {
          return true;
        }
      }
      return false;
    }
    if (CheckNodeBox(node->first, side)) return true;
    node = node->second;
  }
  return false;
}

// One side of a tree-against-tree descent: its node, its scale and the
// transform from its frame into the other side's.
struct TreeSide {
  const CollisionTreeNode* node;
  Vector3 scale;
  const CollisionMatrix* toOther;
};

// Both sides are taken by value, so swapping them or stepping to a child does not disturb the
// caller. After a swap self may belong to either tree; its scale and matrix travel with its node,
// which keeps the later transforms right.
bool CheckNodeNode(TreeSide self, TreeSide other) {
  bool justSwapped = false;
  while (self.node && other.node) {
    int32_t a = ClassifyBoundsInBounds(other.node->bounds, self.node->bounds, other.scale, *self.toOther);
    if (a == 0) return false;
    // This node lies inside the other: go on down the other tree. Transforms
    // that disagree could make both nodes lie inside each other; one swap per
    // step keeps that from going round for ever.
    if (a == 1 && !justSwapped) {
      std::swap(self, other);
      justSwapped = true;
      continue;
    }
    justSwapped = false;
    if (ClassifyBoundsInBounds(self.node->bounds, other.node->bounds, self.scale, *other.toOther) == 0) return false;
    if (self.node->IsLeaf()) {
      for (const Face* f = self.node->faces; f; f = f->NextFace()) {
        // The matrix leads into the other side's scaled frame, while its nodes and faces are
        // stored unscaled. Dividing brings the points to stored units: at a scale of 2, a
        // transformed x of 6 becomes 3.
        Vector3 p[3] = {DivideEach(TransformCollisionPoint(*self.toOther, f->first), other.scale),
                        DivideEach(TransformCollisionPoint(*self.toOther, f->second), other.scale),
                        DivideEach(TransformCollisionPoint(*self.toOther, f->third), other.scale)};
        // A leaf on this side does not end the descent on the other: each of its faces is tested
        // against the whole subtree under other.node.
        if (CheckNodeTriangle(other.node, p, TriangleBox(p))) return true;
      }
      return false;
    }
    TreeSide firstChild = self;
    firstChild.node = self.node->first;
    if (CheckNodeNode(firstChild, other)) return true;
    self.node = self.node->second;
  }
  return false;
}

}  // namespace

CollisionTreeNode::~CollisionTreeNode() {
  // Children are freed by DestroyTreeNode, which unlinks them first.
  FaceList::FreeFaces(faces);
}

// Frees a node and all below it, and accepts null. The explicit stack keeps a deep tree from using
// up the call stack, and the faces of each node go with its destructor.
void DestroyTreeNode(CollisionTreeNode* node) {
  std::vector<CollisionTreeNode*> pending;
  if (node) pending.push_back(node);
  while (!pending.empty()) {
    CollisionTreeNode* n = pending.back();
    pending.pop_back();
    if (n->first) pending.push_back(n->first);
    if (n->second) pending.push_back(n->second);
    n->first = nullptr;
    n->second = nullptr;
    delete n;
  }
}

// Takes over the list and hands each face to one leaf. The node's pointers are overwritten without
// being freed, so it must be new or already emptied. Recursion goes into the first child while the
// loop continues with the second.
void BuildTreeNode(CollisionTreeNode* node, Face* list, int32_t limit) {
  // A node is split just when it has more than limit faces, so at least three, which lets even the
  // alternating split below fill both children.
  if (limit < 2) limit = 2;
  while (node) {
    node->first = nullptr;
    node->second = nullptr;
    node->faces = nullptr;
    CollisionBounds box;
    int32_t n = 0;
    for (Face* f = list; f; f = f->next) {
      box.Widen(f->first);
      box.Widen(f->second);
      box.Widen(f->third);
      ++n;
    }
    // The stored bounds get a margin, but the split positions below are worked out from the exact
    // box.
    SetBoundsWithMargin(node->bounds, box.minX, box.minY, box.minZ, box.maxX, box.maxY, box.maxZ);
    if (n <= limit) {
      node->faces = list;
      return;
    }

    const Vector3 extent = box.Max() - box.Min();
    int order[3];
    OrderAxes(extent.x, extent.y, extent.z, order);
    auto middle = [&](int axis) { return Component(box.Min(), axis) + Component(extent, axis) * 0.5f; };

    // Attempts run in order until one is balanced: the middle of the longest axis, then of the
    // second and third, then the mean centroid on the longest. Once a split passes, the later
    // checks pass as well and leave it alone. Each retry joins the two lists again first, so no
    // face is dropped.
    Split split = SplitPass(list, order[0], middle(order[0]));
    // Taken before a retry replaces split, because the sums of later passes belong to other axes.
    const float meanCentroid = split.centroidSum / static_cast<float>(n);
    if (!Balanced(split, n, 0.8f)) split = SplitPass(Join(split.a, split.b), order[1], middle(order[1]));
    if (!Balanced(split, n, 0.8f)) split = SplitPass(Join(split.a, split.b), order[2], middle(order[2]));
    if (!Balanced(split, n, 0.8f)) split = SplitPass(Join(split.a, split.b), order[0], meanCentroid);
    // The last check is looser: of 100 faces, 94 against 6 fails at 0.8 but is kept here. Beyond
    // that, as when many centroids coincide, the faces are dealt out in turn, so the counts differ
    // by at most one and the tree cannot degenerate into a chain.
    if (!Balanced(split, n, 0.9f)) {
      Face* all = Join(split.a, split.b);
      split = Split{};
      bool toA = true;
      while (all) {
        Face* next = all->next;
        if (toA) {
          all->next = split.a;
          split.a = all;
        } else {
          all->next = split.b;
          split.b = all;
        }
        toA = !toA;
        all = next;
      }
    }

    node->first = new CollisionTreeNode();
    node->second = new CollisionTreeNode();
    BuildTreeNode(node->first, split.a, limit);
    node = node->second;
    list = split.b;
  }
}

CollisionTree::~CollisionTree() { DestroyTreeNode(root); }

// Replaces the tree and takes ownership of the list. A null list leaves an empty tree, for which
// the queries report no hit.
void CollisionTree::Build(Face* list) {
  // The flat copy has to go before the old root does. A new root could be allocated at the same
  // address, and IntersectRay, which compares root pointers, would then take the old copy for a
  // current one.
  Unpack();
  DestroyTreeNode(root);
  root = nullptr;
  if (facesPerLeaf < 2) facesPerLeaf = 2;
  if (!list) return;
  root = new CollisionTreeNode();
  BuildTreeNode(root, list, facesPerLeaf);
}

void CollisionTree::Unpack() {
  packedNodes_ = {};
  packedFaces_ = {};
  packedDepth_ = 0;
  packedRoot_ = nullptr;
  packed_ = false;
}

// Copies the tree into two arrays for ClosestRayHit. The copy is a snapshot: a face that is
// altered or switched on or off under the same root is not noticed until Unpack is called and the
// tree is packed again.
void CollisionTree::Pack() {
  Unpack();
  packed_ = true;
  packedRoot_ = root;
  if (!root) return;
  // Pre-order, first subtree before the second: the order in which the node
  // walk meets the leaves, so that a leaf's index ranks its faces.
  struct Pending {
    const CollisionTreeNode* node;
    int32_t parent;  // index of the inner node whose second child this is, or -1
    int32_t depth;
  };
  std::vector<Pending> pending;
  {
    // Sized once: growing would copy and touch the arrays again and again.
    size_t nodes = 0;
    size_t faces = 0;
    std::vector<const CollisionTreeNode*> walk{root};
    while (!walk.empty()) {
      const CollisionTreeNode* node = walk.back();
      walk.pop_back();
      ++nodes;
      if (node->IsLeaf()) {
        for (const Face* f = node->faces; f; f = f->NextFace()) faces += f->active ? 1 : 0;
      } else {
        walk.push_back(node->second);
        walk.push_back(node->first);
      }
    }
    packedNodes_.reserve(nodes);
    packedFaces_.reserve(faces);
  }
  pending.push_back({root, -1, 1});
  while (!pending.empty()) {
    Pending p = pending.back();
    pending.pop_back();
    const int32_t index = static_cast<int32_t>(packedNodes_.size());
    // The second child's index is not known until the first subtree has been laid out, so it is
    // written into the parent here. For a root with children A and B, where A has leaves C and D,
    // the order is root 0, A 1, C 2, D 3, B 4; A's second is 3 and the root's is 4.
    if (p.parent >= 0) packedNodes_[static_cast<size_t>(p.parent)].second = index;
    if (p.depth > packedDepth_) packedDepth_ = p.depth;
    PackedTreeNode packed;
    packed.bounds = p.node->bounds;
    if (p.node->IsLeaf()) {
      packed.faceBegin = static_cast<int32_t>(packedFaces_.size());
      for (const Face* f = p.node->faces; f; f = f->NextFace()) {
        if (!f->active) continue;  // never hit
        PackedTreeFace face;
        static_cast<FaceGeometry&>(face) = *f;
        face.faceNumber = f->faceNumber;
        packedFaces_.push_back(face);
      }
      packed.faceEnd = static_cast<int32_t>(packedFaces_.size());
      packedNodes_.push_back(packed);
    } else {
      packedNodes_.push_back(packed);
      // Pushed before the first child, so that the first is popped next and lands right after its
      // parent. ClosestRayHit relies on this when it takes i + 1 as the first child.
      pending.push_back({p.node->second, index, p.depth + 1});
      pending.push_back({p.node->first, -1, p.depth + 1});
    }
  }
}

// The nearest hit, nearer than the list's entry 0. Children are visited
// nearer first and nodes past the nearest hit so far are passed over; of
// hits at equal distance the one the first-child-first walk would meet
// first is kept (its leaf comes earlier in pre-order), so the answer is
// that of the plain walk.
bool CollisionTree::ClosestRayHit(const Vector3& start, const CollisionSegment& segment, const Vector3& direction,
                                  const Vector3& inverseSegment, CollisionResultList& results) const {
  struct Best {
    float distance = 0.0f;
    int32_t leaf = -1;  // -1: the list's own entry, which a tie does not displace
    Vector3 point;
    const PackedTreeFace* face = nullptr;
  } best;
  // Starting from the list's present nearest distance lets old hits prune the walk from its first
  // node.
  best.distance = results.distance[0];
  // Whether a hit (or a node entered) at this distance in this leaf (or at
  // or above it in pre-order) can still be kept.
  auto beats = [&best](float distance, int32_t index) {
    return distance < best.distance || (distance == best.distance && index < best.leaf);
  };

  struct Pending {
    int32_t node;
    float entry;
  };
  constexpr int32_t kLocalDepth = 96;
  Pending local[kLocalDepth];
  std::vector<Pending> deep;
  Pending* stack = local;
  // Each level leaves at most one child waiting, so the tree's depth bounds the stack. The local
  // array avoids an allocation for trees of fewer than 96 levels.
  if (packedDepth_ >= kLocalDepth) {
    deep.resize(static_cast<size_t>(packedDepth_) + 1);
    stack = deep.data();
  }

  const PackedTreeNode* nodes = packedNodes_.data();
  const float length = segment.length;
  int32_t top = 0;
  float entry = 0.0f;
  // Reads node 0 without a check, so the tree must be packed and have a root; IntersectRay sees to
  // both.
  if (IntersectSegmentBounds(nodes[0].bounds, start, inverseSegment, entry) == 0) return false;
  stack[top++] = {0, entry};
  while (top > 0) {
    Pending p = stack[--top];
    // Checked again after the pop, because a hit found since the push may have made this node too
    // far away.
    if (!beats(p.entry * length, p.node)) continue;
    int32_t i = p.node;
    for (;;) {
      const PackedTreeNode& node = nodes[i];
      if (node.second < 0) {
        // Bound to the current leaf, so a second face of the same leaf at an equal distance does
        // not displace the first.
        auto wanted = [&beats, i](float distance) { return beats(distance, i); };
        for (int32_t f = node.faceBegin; f < node.faceEnd; ++f) {
          const PackedTreeFace& face = packedFaces_[static_cast<size_t>(f)];
          float t = 0.0f;
          Vector3 k;
          if (RayCrossesTriangle(face, start, segment.vector, direction, wanted, t, k)) {
            best.distance = t;
            best.leaf = i;
            best.point = k;
            best.face = &face;
          }
        }
        break;
      }
      const int32_t a = i + 1;
      const int32_t b = node.second;
      float entryA = 0.0f;
      float entryB = 0.0f;
      const bool toA = IntersectSegmentBounds(nodes[a].bounds, start, inverseSegment, entryA) != 0 &&
                       beats(entryA * length, a);
      const bool toB = IntersectSegmentBounds(nodes[b].bounds, start, inverseSegment, entryB) != 0 &&
                       beats(entryB * length, b);
      if (toA && toB) {
        // The nearer child is followed at once and the farther one waits, so an early hit can rule
        // it out. Equal entries go to the first child.
        if (entryB < entryA) {
          stack[top++] = {a, entryA};
          i = b;
        } else {
          stack[top++] = {b, entryB};
          i = a;
        }
      } else if (toA) {
        i = a;
      } else if (toB) {
        i = b;
      } else {
        break;
      }
    }
  }
  if (!best.face) return false;
  // Added once, after the walk, so the list does not receive the hits that were later beaten.
  AddHit(results, best.point, best.face->normal, best.distance, best.face->faceNumber);
  return true;
}

void CollisionTree::BuildFromFaces(FaceList faces) {
  // The radius is read while faces still holds the list; Release then hands the list over to the
  // tree.
  originRadius = OriginRadiusOfFaces(faces.Head());
  Build(faces.Release());
}

void CollisionTree::BuildFromVertices(std::vector<Vector3> vertices) {
  FaceList faces = FacesFromVertices<TreeFace>(vertices);
  originRadius = OriginRadius(vertices);
  Build(faces.Release());
}

bool CollisionTree::IntersectRay(const Vector3& start, const CollisionSegment& segment, const Vector3& direction,
                                 const Vector3& inverseSegment, int32_t, CollisionResultList& results) {
  // The packed walk reports a single nearest hit, so collecting all hits, or scaling, takes the
  // plain walk, as does an empty tree. The first eligible call after a change pays for Pack and
  // writes to the tree, so this is not a read-only query.
  if (!results.collectAll && !results.scaling && root) {
    if (!packed_ || packedRoot_ != root) Pack();
    return ClosestRayHit(start, segment, direction, inverseSegment, results);
  }
  return RayTreeNode(root, start, segment, direction, inverseSegment, results);
}

bool CollisionTree::IntersectSweptSphere(const Vector3& start, const CollisionSegment& segment,
                                         const Vector3& direction, const Vector3& inverseSegment, float radius,
                                         const Vector3* scale, CollisionResultList& results) {
  return SweepTreeNode(root, start, segment, direction, inverseSegment, radius, scale, results);
}

// Gives the object one box-shaped limb per node, numbered from 1 in pre-order. Each engine
// function is optional and is passed over when absent.
void CollisionTree::ShowBounds(int32_t object) {
  CollisionEngineServices& engine = EngineServices();
  if (engine.MakeObjectBox) engine.MakeObjectBox(object, 0.0f, 0.0f, 0.0f);
  // Searches downwards from 65000 and returns 0 when no number is free. Without a function to ask,
  // it takes 65000 at once.
  auto findFree = [](int32_t (*exists)(int32_t)) {
    for (int32_t number = 65000; number >= 2; --number) {
      if (!exists || !exists(number)) return number;
    }
    return 0;
  };
  const int32_t freeObject = findFree(engine.ObjectExist);
  const int32_t freeMesh = findFree(engine.MeshExist);
  if (freeObject == 0 || freeMesh == 0) return;
  int32_t limb = 1;
  std::vector<const CollisionTreeNode*> pending;
  if (root) pending.push_back(root);
  while (!pending.empty()) {
    const CollisionTreeNode* node = pending.back();
    pending.pop_back();
    const CollisionBounds& b = node->bounds;
    if (engine.MakeObjectBox) engine.MakeObjectBox(freeObject, b.maxX - b.minX, b.maxY - b.minY, b.maxZ - b.minZ);
    if (engine.MakeMeshFromObject) engine.MakeMeshFromObject(freeMesh, freeObject);
    if (engine.AddLimb) engine.AddLimb(object, limb, freeMesh);
    Vector3 middle = (b.Min() + b.Max()) * 0.5f;
    if (engine.OffsetLimb) engine.OffsetLimb(object, limb, middle.x, middle.y, middle.z);
    // The temporary mesh and object are deleted in each round, so the same two numbers serve for
    // all nodes.
    if (engine.DeleteMesh) engine.DeleteMesh(freeMesh);
    if (engine.DeleteObject) engine.DeleteObject(freeObject);
    ++limb;
    if (!node->IsLeaf()) {
      pending.push_back(node->second);
      pending.push_back(node->first);
    }
  }
}

// Writes a header, then the nodes in pre-order: two corners, then 1 with a face count and the
// faces for a leaf, or 0 for an inner node whose children follow. That order alone restores the
// shape. An empty tree ends after the header, which ReadShape recognises by the end of the data.
bool CollisionTree::WriteShape(ByteWriter& file) const {
  file.Byte(1);
  file.Float(originRadius);
  file.Int32(facesPerLeaf);
  std::vector<const CollisionTreeNode*> pending;
  if (root) pending.push_back(root);
  while (!pending.empty()) {
    const CollisionTreeNode* node = pending.back();
    pending.pop_back();
    file.Vector(node->bounds.Min());
    file.Vector(node->bounds.Max());
    if (node->IsLeaf()) {
      file.Byte(1);
      int32_t count = 0;
      for (const Face* f = node->faces; f; f = f->NextFace()) ++count;
      file.Int32(count);
      for (const Face* f = node->faces; f; f = f->NextFace()) WriteFace(file, *f);
    } else {
      file.Byte(0);
      pending.push_back(node->second);
      pending.push_back(node->first);
    }
  }
  return true;
}

// Builds the new tree apart from the present one and exchanges them once all has been read, so a
// failed read leaves the object as it was. A first byte other than 1 also changes nothing, and
// succeeds unless the reader has failed.
bool CollisionTree::ReadShape(ByteReader& file) {
  if (file.Byte() != 1) return !file.Failed();
  float origin = file.Float();
  int32_t perLeaf = file.Int32();
  if (file.Failed()) return false;

  CollisionTreeNode* newRoot = nullptr;
  if (!file.AtEnd()) {
    // Pre-order: each node before its children, the first subtree before the second.
    newRoot = new CollisionTreeNode();
    std::vector<std::pair<CollisionTreeNode*, int32_t>> pending{{newRoot, 1}};
    bool ok = true;
    while (ok && !pending.empty()) {
      auto [node, depth] = pending.back();
      pending.pop_back();
      Vector3 lo = file.Vector();
      Vector3 hi = file.Vector();
      uint8_t leaf = file.Byte();
      if (file.Failed()) {
        ok = false;
        break;
      }
      node->bounds.SetBounds(lo.x, lo.y, lo.z, hi.x, hi.y, hi.z);
      if (leaf == 1) {
        int32_t count = file.Int32();
        // The count is held against the data that remains before any face is allocated, so a
        // damaged count cannot ask for a huge list.
        if (file.Failed() || (count > 0 && !file.Fits(count, kFaceRecordSize))) {
          ok = false;
          break;
        }
        Face* tail = nullptr;
        for (int32_t i = 0; i < count && ok; ++i) {
          Face* face = new TreeFace();
          // Linked in before it is read, so that a face whose reading fails is still freed with
          // the tree.
          if (tail) tail->next = face;
          else node->faces = face;
          tail = face;
          ok = ReadFace(file, *face);
        }
      } else {
        // The root has depth 1, and an inner node at kMaxTreeDepth is refused, so no node lies
        // deeper. This bounds the recursion of the walks, which use one call for each first child
        // they enter.
        if (depth >= kMaxTreeDepth) {
          ok = false;
          break;
        }
        node->first = new CollisionTreeNode();
        node->second = new CollisionTreeNode();
        pending.push_back({node->second, depth + 1});
        pending.push_back({node->first, depth + 1});
      }
    }
    if (!ok) {
      // Children are linked to their parent when they are created, so this also frees the nodes
      // still waiting to be read.
      DestroyTreeNode(newRoot);
      file.Fail();
      return false;
    }
  }
  Unpack();
  DestroyTreeNode(root);
  root = newRoot;
  originRadius = origin;
  facesPerLeaf = perLeaf > 1 ? perLeaf : 2;
  return true;
}

// Carries each active face into this tree's frame and stops at the first contact. The transform
// must lead to stored, unscaled units, as no scale is applied afterwards.
bool CollisionTree::CheckTreeFaces(const Face* faces, const CollisionMatrix& transform) const {
  if (!root) return false;
  for (const Face* f = faces; f; f = f->NextFace()) {
    if (!f->active) continue;
    Vector3 p[3] = {TransformCollisionPoint(transform, f->first), TransformCollisionPoint(transform, f->second),
                    TransformCollisionPoint(transform, f->third)};
    if (CheckNodeTriangle(root, p, TriangleBox(p))) return true;
  }
  return false;
}

// The transform must bring the centre into this tree's scaled frame, since CheckNodeSphere scales
// the node boxes. The radius grows by the sphere's own largest scale.
bool CollisionTree::CheckTreeSphere(const CollisionSphere& sphere, const Vector3& thisScale, float sphereLargestScale,
                                    const CollisionMatrix& transform) const {
  if (!root) return false;
  return CheckNodeSphere(root, TransformCollisionPoint(transform, sphere.centre), sphere.radius * sphereLargestScale,
                         thisScale);
}

bool CollisionTree::CheckTreeBox(const CollisionBounds& box, const Vector3& thisScale, const Vector3& boxScale,
                                 const CollisionMatrix& boxToTree, const CollisionMatrix& treeToBox) const {
  if (!root) return false;
  return CheckNodeBox(root, BoxSide{&box, boxScale, thisScale, &boxToTree, &treeToBox});
}

bool CollisionTree::CheckTreeTree(const CollisionTree& other, const Vector3& thisScale, const Vector3& otherScale,
                                  const CollisionMatrix& otherToThis, const CollisionMatrix& thisToOther) const {
  if (!root || !other.root) return false;
  // Each side carries the matrix that leads out of its own frame, so this tree goes with
  // thisToOther; exchanging the two would place both trees wrongly.
  return CheckNodeNode(TreeSide{root, thisScale, &thisToOther}, TreeSide{other.root, otherScale, &otherToThis});
}

}  // namespace engine::collision
