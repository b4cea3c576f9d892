/*
 * Builds a solid BSP tree from faces, clips another tree's faces against it and answers point,
 * sphere and polygon queries. Faces are first copied into a linked build list; BuildTree then
 * gives them shared planes and divides the list node by node into leaves. Children are indices: a
 * negative front child encodes a leaf, a negative back child means solid space. Build lists own
 * their faces through raw pointers, so each face must end up in the face array, the discarded or
 * leftover store, or be deleted. Clipping marks faces as deleted instead of removing them, which
 * keeps indices valid.
 */
#include "engine/world/bsp/tree.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>
#include <unordered_set>
#include <utility>

namespace engine::world::bsp {

cBSPNode::~cBSPNode() = default;
cBSPLeaf::~cBSPLeaf() = default;
// The build list is a raw chain that no member destructor would free, so a tree destroyed before
// building still needs this call.
cBSPTree::~cBSPTree() { ReleaseTree(); }

int32_t NodePlaneIndex(const cBSPNode& node) { return node.planeIndex; }
int32_t NodePlaneIndex(const cBSPNode* node) { return node ? node->planeIndex : -1; }

namespace {
// Turns a failed allocation into false with the vector unchanged. The value was passed by value,
// so an owning pointer that could not be stored is destroyed here.
template <typename T>
bool AppendIndex(std::vector<T>& v, T value) {
  try {
    v.push_back(std::move(value));
  } catch (const std::bad_alloc&) {
    return false;
  }
  return true;
}

void Push(cBSPFace** list, cBSPFace* face) {
  // Faces are put at the head, so dividing a list reverses the order within each part. The old
  // link is overwritten, and callers must read next beforehand.
  face->next = *list;
  *list = face;
}

PlaneSide Classify(const cPlane& plane, const cPolygon& polygon) {
  return plane.ClassifyPolygon(polygon.vertices.data(), polygon.VertexCount(), sizeof(cVertex));
}

// The splitter search's inner loop: how many faces of a packed run lie in
// front of, behind and across the plane, with the answers Classify gives.
// The corners are packed x, y, z after each other; a face with corners on
// both sides spans, corners within PlaneEpsilon count for neither side.
struct SideCounts {
  int32_t front = 0, back = 0, spanning = 0;
};
// Adds its counts to those already there for faces from up to but not including to, so the caller
// can work in runs and stop early.
void CountSides(const cPlane& plane, const float* corners, const size_t* faceEnds, size_t from, size_t to,
                bool triangles, SideCounts* counts) {
  const float nx = plane.normal.x, ny = plane.normal.y, nz = plane.normal.z, distance = plane.distance;
  int32_t front = 0, back = 0, spanning = 0;
  if (triangles) {
    // Triangles have a fixed stride of nine floats, so this path needs neither the face ends nor
    // an inner loop.
    for (const float* c = corners + from * 9; c != corners + to * 9; c += 9) {
      const float d0 = c[0] * nx + c[1] * ny + c[2] * nz - distance;
      const float d1 = c[3] * nx + c[4] * ny + c[5] * nz - distance;
      const float d2 = c[6] * nx + c[7] * ny + c[8] * nz - distance;
      const int32_t f = (d0 > PlaneEpsilon) | (d1 > PlaneEpsilon) | (d2 > PlaneEpsilon);
      const int32_t b = (d0 < -PlaneEpsilon) | (d1 < -PlaneEpsilon) | (d2 < -PlaneEpsilon);
      // The flags are 0 or 1, and the arithmetic replaces branches. Front corners alone give f =
      // 1, b = 0 and count as front; both set count as spanning; a face lying on the plane has
      // neither and is not counted.
      front += f & (b ^ 1);
      back += b & (f ^ 1);
      spanning += f & b;
    }
  } else {
    // Face ends are offsets in floats, not corners: two quads end at 12 and 24, so the second
    // starts at 12.
    const float* c = corners + (from == 0 ? 0 : faceEnds[from - 1]);
    for (size_t face = from; face < to; ++face) {
      int32_t f = 0, b = 0;
      for (const float* end = corners + faceEnds[face]; c != end; c += 3) {
        const float d = c[0] * nx + c[1] * ny + c[2] * nz - distance;
        f |= d > PlaneEpsilon;
        b |= d < -PlaneEpsilon;
      }
      front += f & (b ^ 1);
      back += b & (f ^ 1);
      spanning += f & b;
    }
  }
  counts->front += front;
  counts->back += back;
  counts->spanning += spanning;
}

// Decides whether a list still needs splitting: once every face is used, its region is finished.
bool HasUnusedFace(const cBSPFace* list) {
  for (; list; list = list->next)
    if (!list->used) return true;
  return false;
}

// Grows the box as it stands; the caller resets it first, which lets several lists share one box.
void ExtendOverList(cBoundingBox* box, const cBSPFace* list) {
  for (; list; list = list->next) {
    if (!list->vertices.empty())
      box->ExtendBoundingBox(list->vertices.data(), list->VertexCount(), sizeof(cVertex), false);
  }
}
}  // namespace

bool cBSPLeaf::AddFace(int32_t index) { return AppendIndex(faces, index); }
bool cBSPLeaf::AddPortal(int32_t index) { return AppendIndex(portals, index); }
bool cBSPLeaf::AddExtra(int32_t index) { return AppendIndex(extra, index); }

const cPlane* cBSPTree::NodePlane(int32_t node) const {
  const cBSPNode* n = Node(node);
  return n ? Plane(n->planeIndex) : nullptr;
}

void cBSPTree::FreeList(cBSPFace* list) {
  while (list) {
    cBSPFace* next = list->next;
    delete list;
    list = next;
  }
}

// Takes ownership of the list and keeps its faces until the tree is released.
void cBSPTree::MoveListToLeftover(cBSPFace* list) {
  while (list) {
    cBSPFace* next = list->next;
    list->next = nullptr;
    try {
      leftover_.emplace_back(list);
    } catch (const std::bad_alloc&) {
      // The store never took the pointer when it failed to grow, so the face would leak without
      // this.
      delete list;
    }
    list = next;
  }
}

// Projects each vertex along the normal, which is exact for a unit normal. On the plane z = 5, a
// vertex at z = 5.002 has offset 0.002 and moves back to 5.
void cBSPTree::SnapToPlane(cBSPFace* face) const {
  const cPlane* plane = Plane(face->planeIndex);
  if (!plane) return;
  for (cVertex& v : face->vertices) {
    const float offset = v.position.Dot(plane->normal) - plane->distance;
    v.position = v.position - plane->normal * offset;
  }
}

// Empties the contents but leaves options and statistics alone, so a configured tree can be filled
// again.
void cBSPTree::ReleaseTree() {
  FreeList(buildList_);
  buildList_ = nullptr;
  faceCounter_ = 0;
  discarded_.clear();
  leftover_.clear();
  nodes_.clear();
  planes_.clear();
  leaves_.clear();
  faces_.clear();
  portals_.clear();
  std::vector<uint8_t>().swap(dataBlock_);
  dataFlag_ = 0;
}

bool cBSPTree::AddPortalSlot() {
  try {
    portals_.emplace_back();
  } catch (const std::bad_alloc&) {
    return false;
  }
  return true;
}

// The old block goes first, so a failure leaves no data and a zero flag. Null bytes or a length
// below 1 store an empty block with the given flag and still return 0.
int32_t cBSPTree::SetTreeDataBlock(const uint8_t* bytes, int32_t length, uint8_t flag) {
  std::vector<uint8_t>().swap(dataBlock_);
  dataFlag_ = 0;
  try {
    if (bytes && length > 0) dataBlock_.assign(bytes, bytes + length);
  } catch (const std::bad_alloc&) {
    return 1;
  }
  dataFlag_ = flag;
  return 0;
}

// ---- Adding faces ----

// 0, or 1 when memory ran out making the build copy, 2 when it ran out
// making the face-array copy.
int32_t cBSPTree::PushCopy(const cFace* source, bool copy) {
  std::unique_ptr<cBSPFace> face = MakeBSPFace(source);
  if (!face) return 1;
  std::unique_ptr<cBSPFace> whole;
  // In face mode 1 the array takes no whole faces, because MakeLeafFaces fills it with fragments
  // instead.
  if (options_.faceMode != 1 && copy) {
    whole = MakeBSPFace(source);
    if (!whole || !AppendIndex(faces_, std::unique_ptr<cBSPFace>())) return 2;
    faces_.back() = std::move(whole);
  }
  // The number matches the position of the whole copy when copies are made from the first face on,
  // and that is what lets a leaf refer to array faces by input index.
  face->inputIndex = faceCounter_++;
  Push(&buildList_, face.release());
  return 0;
}

int32_t cBSPTree::AddFacesToTree(const cFace* const* faces, int32_t count, bool copy) {
  if (!faces || count <= 0) return kTreeNothing;
  // An empty build list means a new start, so an earlier tree is dropped. Calls made before
  // BuildTree add to the same list.
  if (!buildList_) ReleaseTree();
  for (int32_t i = 0; i < count; ++i) {
    if (!faces[i]) continue;
    if (PushCopy(faces[i], copy) != 0) {
      // A partly added set is not kept: the faces of earlier calls go as well.
      ReleaseTree();
      return kTreeNothing;
    }
  }
  return kTreeOk;
}

int32_t cBSPTree::AddEnclosingBoxFaces(bool copy) {
  if (!buildList_) return kTreeNothing;  // nothing to enclose
  cBoundingBox box;
  box.ResetBoundingBox();
  ExtendOverList(&box, buildList_);
  // The margin keeps the box walls off the outermost faces. Faces reaching from 0 to 100 give
  // walls at -10 and 110, with centre 50 and half size 60.
  box.min -= cVector3(10, 10, 10);
  box.max += cVector3(10, 10, 10);
  const cVector3 c = box.Centre();
  const cVector3 h = box.Size() / 2.0f;
  struct Quad {
    float corners[4][3];  // signs of the half size
    cVector3 normal;
  };
  // The normals point inwards, so the space beyond each wall is on its back side, the side that
  // can become solid.
  static const Quad kQuads[6] = {
      {{{-1, 1, -1}, {1, 1, -1}, {1, 1, 1}, {-1, 1, 1}}, {0, -1, 0}},
      {{{-1, -1, 1}, {1, -1, 1}, {1, -1, -1}, {-1, -1, -1}}, {0, 1, 0}},
      {{{-1, 1, -1}, {-1, 1, 1}, {-1, -1, 1}, {-1, -1, -1}}, {1, 0, 0}},
      {{{1, 1, 1}, {1, 1, -1}, {1, -1, -1}, {1, -1, 1}}, {-1, 0, 0}},
      {{{1, 1, -1}, {-1, 1, -1}, {-1, -1, -1}, {1, -1, -1}}, {0, 0, 1}},
      {{{-1, 1, 1}, {1, 1, 1}, {1, -1, 1}, {-1, -1, 1}}, {0, 0, -1}},
  };
  for (const Quad& q : kQuads) {
    cFace face;
    if (face.AddPolygonVertices(4) < 0) return kTreeNothing;
    face.normal = q.normal;
    for (int k = 0; k < 4; ++k) {
      cVertex& v = face.vertices[static_cast<size_t>(k)];
      v.position = c + cVector3(q.corners[k][0] * h.x, q.corners[k][1] * h.y, q.corners[k][2] * h.z);
      v.normal = q.normal;
    }
    const int32_t result = PushCopy(&face, copy);
    if (result == 2) ReleaseTree();
    if (result != 0) return kTreeNothing;
  }
  return kTreeOk;
}

// ---- Building ----

int32_t cBSPTree::AssignPlanes() {
  // Gives each face the first stored plane that matches its own within the tolerance, or a new
  // one. Sharing an index is what lets BuildNodes recognise coplanar faces without measuring them.
  try {
    for (cBSPFace* face = buildList_; face; face = face->next) {
      cVector3 centroid;
      for (const cVertex& v : face->vertices) centroid += v.position;
      // The guard avoids dividing by zero for a face without vertices, whose centroid stays at its
      // initial value.
      if (!face->vertices.empty()) centroid /= static_cast<float>(face->vertices.size());
      cPlane plane;
      plane.MakePlaneFromNormalAndPoint(face->normal, centroid);
      int32_t found = -1;
      for (int32_t i = 0; i < PlaneCount(); ++i) {
        if (planes_[static_cast<size_t>(i)]->EqualWithin(plane, 0.00001f)) {
          found = i;
          break;
        }
      }
      if (found < 0) {
        planes_.push_back(std::make_unique<cPlane>(plane));
        found = PlaneCount() - 1;
      }
      face->planeIndex = found;
      // The matched plane may differ slightly from the face's own, so the vertices are moved onto
      // it to agree with the index.
      SnapToPlane(face);
    }
  } catch (const std::bad_alloc&) {
    return kTreeNothing;
  }
  return kTreeOk;
}

// Tries the unused faces as splitters and returns the one with the lowest score, the imbalance of
// front and back plus the weighted splits. With 6 in front, 2 behind, 1 spanning and weight 3, the
// score is 4 + 3 = 7. The earliest face wins a tie. Null means that no face qualifies, as when all
// are used.
cBSPFace* cBSPTree::SelectSplitter(cBSPFace* list, uint32_t candidateLimit, float splitWeight) {
  int32_t best = 10000000;
  cBSPFace* choice = nullptr;
  uint32_t candidates = 0;
  // The list's corners packed once: every candidate walks them in order.
  thread_local std::vector<float> corners;
  // The buffers keep their capacity between calls on a thread, so they must be cleared on entry.
  thread_local std::vector<size_t> faceEnds;
  corners.clear();
  faceEnds.clear();
  bool triangles = true;
  for (const cBSPFace* face = list; face; face = face->next) {
    for (const cVertex& v : face->vertices) corners.insert(corners.end(), {v.position.x, v.position.y, v.position.z});
    faceEnds.push_back(corners.size());
    // One face with another vertex count sends the whole list down the general path.
    triangles = triangles && face->vertices.size() == 3;
  }
  const size_t faceCount = faceEnds.size();
  for (cBSPFace* face = list; face; face = face->next) {
    if (!face->used) {
      cPlane test;
      test.MakePlaneFromNormalAndPoint(face->normal,
                                       face->vertices.empty() ? cVector3() : face->vertices[0].position);
      SideCounts counts;
      // A candidate is dropped as soon as it cannot score below the best: the
      // faces left can at most even out the balance, splits only add.
      bool beaten = false;
      for (size_t from = 0; from < faceCount; from += 64) {
        const size_t to = std::min(faceCount, from + 64);
        CountSides(test, corners.data(), faceEnds.data(), from, to, triangles, &counts);
        // The bound needs an earlier choice to compare with, and it fails for a negative weight,
        // where later splits could still lower the score.
        if (to < faceCount && choice && splitWeight >= 0) {
          const auto left = static_cast<int32_t>(faceCount - to);
          // After 64 of 100 faces with 60 in front and 4 behind, the 36 left can cut the imbalance
          // of 56 to 20 at best.
          const float balanceAtLeast = static_cast<float>(std::max(0, std::abs(counts.front - counts.back) - left));
          // Truncated to an integer like the final score, so the early exit agrees with the full
          // comparison.
          if (static_cast<int32_t>(balanceAtLeast + static_cast<float>(counts.spanning) * splitWeight) >= best) {
            beaten = true;
            break;
          }
        }
      }
      const int32_t front = counts.front, back = counts.back, spanning = counts.spanning;
      const float balance = static_cast<float>(std::abs(front - back));
      const float split = static_cast<float>(spanning) * splitWeight;
      const auto score = static_cast<int32_t>(balance + split);
      if (!beaten && score < best) {
        best = score;
        choice = face;
      }
      ++candidates;
    }
    // A limit of 0 tries them all. Used faces do not count as candidates, and the search goes on
    // past the limit until it has a choice.
    if (candidateLimit != 0 && candidates >= candidateLimit && choice) break;
  }
  return choice;
}

// Takes over the list. In mode 0 the leaf refers to whole faces by input index and the fragments
// are deleted; in the other modes the fragments themselves move into the face array.
int32_t cBSPTree::MakeLeafFaces(cBSPLeaf* leaf, cBSPFace* list) {
  if (options_.faceMode != 0) {
    for (cBSPFace* face = list; face; face = face->next) {
      faces_.emplace_back(face);  // the array owns the fragment from here
      // The input index now means the fragment's own place in the array, so the leaf entries below
      // need no separate case.
      face->inputIndex = FaceCount() - 1;
    }
  }
  leaf->bounds.ResetBoundingBox();
  std::unordered_set<int32_t> listed;
  for (cBSPFace* face = list; face; face = face->next) {
    if (!face->vertices.empty())
      leaf->bounds.ExtendBoundingBox(face->vertices.data(), face->VertexCount(), sizeof(cVertex), false);
    // Several fragments of one input face can reach the same leaf, but the face is listed once.
    if (listed.insert(face->inputIndex).second) leaf->faces.push_back(face->inputIndex);
  }
  if (options_.faceMode == 0) {
    while (list) {
      cBSPFace* next = list->next;
      delete list;
      --faceCounter_;
      list = next;
    }
  } else {
    // The fragments belong to the array now, so their build links are cleared to leave no stale
    // chain.
    for (cBSPFace* face = list; face;) {
      cBSPFace* next = face->next;
      face->next = nullptr;
      face = next;
    }
  }
  leaf->faces.shrink_to_fit();
  return kTreeOk;
}

// The node walk. Each task builds one node from its list, or finishes the back
// side of a node once its whole front subtree is built, which keeps the node
// and leaf numbering of a depth-first build with the front side first.
int32_t cBSPTree::BuildNodes() {
  // The explicit stack keeps deep trees from exhausting the call stack. A task owns its list until
  // it is popped.
  struct Task {
    int32_t node;
    cBSPFace* list;
    bool backSide;
  };
  std::vector<Task> stack;
  // Node 0 must already exist; BuildTree appends it before calling.
  stack.push_back({0, buildList_, false});
  buildList_ = nullptr;
  int32_t failure = 0;
  cBSPFace* current = nullptr;  // faces held by the task in hand
  cBSPFace* front = nullptr;
  cBSPFace* back = nullptr;
  // Clears up when the walk is abandoned: the lists in hand and those still waiting are either
  // kept as leftovers or freed.
  auto releaseAll = [&](bool keep) {
    for (cBSPFace* list : {current, front, back}) keep ? MoveListToLeftover(list) : FreeList(list);
    for (const Task& t : stack) keep ? MoveListToLeftover(t.list) : FreeList(t.list);
    current = front = back = nullptr;
    stack.clear();
  };

  // Builds the back side of node n from its back list: solid, discarded or a new node.
  auto backSide = [&](int32_t n) {
    cBSPFace* list = back;
    back = nullptr;
    // With the solid option, back faces that are all used bound no further space, so they are set
    // aside and the side becomes solid. Otherwise remaining faces get a node of their own.
    if (options_.solidBack && list && !HasUnusedFace(list)) {
      while (list) {
        cBSPFace* next = list->next;
        list->next = nullptr;
        discarded_.emplace_back(list);
        --faceCounter_;
        list = next;
      }
    }
    if (!list) {
      nodes_[static_cast<size_t>(n)]->backChild = -1;
      return;
    }
    nodes_.push_back(std::make_unique<cBSPNode>());
    nodes_[static_cast<size_t>(n)]->backChild = NodeCount() - 1;
    stack.push_back({NodeCount() - 1, list, false});
  };

  try {
    while (!stack.empty()) {
      const Task task = stack.back();
      stack.pop_back();
      if (task.backSide) {
        back = task.list;
        backSide(task.node);
        continue;
      }
      current = task.list;
      cBSPFace* splitter = SelectSplitter(current, options_.candidateLimit, options_.splitWeight);
      if (!splitter) {  // nothing left to split by: these faces stay over
        // The node gets no splitter plane here, and clipping and the solid queries read a node
        // without a plane as solid.
        MoveListToLeftover(current);
        current = nullptr;
        continue;
      }
      // Marked before the list is divided, so the splitter is not chosen again further down and
      // the checks for unused faces see it as done.
      splitter->used = 1;
      // The pointer stays valid while nodes are appended below, because the vector holds owning
      // pointers and the nodes themselves do not move.
      cBSPNode* node = nodes_[static_cast<size_t>(task.node)].get();
      node->planeIndex = splitter->planeIndex;
      const cPlane plane = *planes_[static_cast<size_t>(splitter->planeIndex)];
      bool stopped = false;
      while (current) {
        cBSPFace* face = current;
        // A shared plane index settles the matter without measuring, so rounding cannot put a
        // coplanar face, or the splitter itself, on one side.
        PlaneSide side = face->planeIndex == splitter->planeIndex ? kPlaneOn : Classify(plane, *face);
        if (side == kPlaneSpanning && face == splitter) {
          stopped = true;
          break;
        }
        // Must be read before the face is pushed, since Push overwrites the link.
        current = face->next;
        switch (side) {
          case kPlaneFront: Push(&front, face); break;
          case kPlaneBack: Push(&back, face); break;
          case kPlaneOn: {
            // Coplanar faces are used up along with the splitter, so the same plane is not split
            // by again below.
            face->used = 1;
            const cPlane* own = Plane(face->planeIndex);
            // A face looking the other way borders the space behind the plane, so it goes to the
            // back.
            if (own && own->IsSameFacing(plane.normal)) {
              Push(&front, face);
            } else {
              Push(&back, face);
            }
            break;
          }
          default: {
            std::unique_ptr<cBSPFace> frontPart = MakeBSPFace(nullptr);
            std::unique_ptr<cBSPFace> backPart = MakeBSPFace(nullptr);
            if (!frontPart || !backPart) {
              // The face is already off the current list, where the cleanup would not find it.
              delete face;
              throw std::bad_alloc();
            }
            const int32_t split = face->SplitBSPFace(plane, frontPart.get(), backPart.get());
            // New corners on the cut carry rounding error, so both parts are put back on the plane
            // they inherited.
            SnapToPlane(frontPart.get());
            SnapToPlane(backPart.get());
            Push(&front, frontPart.release());
            Push(&back, backPart.release());
            if (split < 0) {
              delete face;
              releaseAll(true);
              return split;
            }
            // One face became two, so the count rises by one.
            ++faceCounter_;
            delete face;
            break;
          }
        }
      }
      if (stopped) {  // the splitter spans its own plane: give up on this node
        MoveListToLeftover(current);
        MoveListToLeftover(front);
        MoveListToLeftover(back);
        current = front = back = nullptr;
        continue;
      }
      // The bounds are taken after splitting and cover both sides; GeneratePortals sizes its
      // square by them.
      node->bounds.ResetBoundingBox();
      ExtendOverList(&node->bounds, front);
      ExtendOverList(&node->bounds, back);
      if (HasUnusedFace(front)) {
        nodes_.push_back(std::make_unique<cBSPNode>());
        node->frontChild = NodeCount() - 1;
        // The back side is pushed first and the front on top of it, so the front subtree is
        // finished before the back node gets its number.
        stack.push_back({task.node, back, true});
        back = nullptr;
        stack.push_back({NodeCount() - 1, front, false});
        front = nullptr;
      } else {
        leaves_.push_back(std::make_unique<cBSPLeaf>());
        // The leaf was just appended, so the count is its index plus one: the third leaf, index 2,
        // is stored as -3 and decoded as -(-3 + 1) = 2.
        node->frontChild = -LeafCount();
        cBSPFace* list = front;
        front = nullptr;
        MakeLeafFaces(leaves_.back().get(), list);
        // A leaf has no front subtree to wait for, so the back side can be handled at once.
        backSide(task.node);
      }
    }
  } catch (const std::bad_alloc&) {
    releaseAll(false);
    failure = kTreeNothing;
  }
  return failure;
}

// Runs the steps in a fixed order: planes, the root node, the walk, then the bounds. The build
// list is used up, so building again requires adding faces again.
int32_t cBSPTree::BuildTree() {
  if (!buildList_) return kTreeNothing;
  if (AssignPlanes() != kTreeOk) {
    // Faces without a plane must never reach the node walk.
    ReleaseTree();
    return kTreeNothing;
  }
  if (!AppendIndex(nodes_, std::make_unique<cBSPNode>())) return kTreeNothing;
  if (statistics_) {
    // Read before the walk, which raises the counter for splits and lowers it as faces are deleted
    // or discarded.
    statistics_->inputFaces = faceCounter_;
    statistics_->planes = PlaneCount();
  }
  const int32_t result = BuildNodes();
  if (result < 0) return result;
  if (statistics_) {
    statistics_->outputFaces = FaceCount();
    statistics_->nodes = NodeCount();
    statistics_->leaves = LeafCount();
  }
  // Taken from the face array, so the tree's box follows what the array holds after the build.
  bounds.ResetBoundingBox();
  for (const auto& face : faces_) {
    if (face && !face->vertices.empty())
      bounds.ExtendBoundingBox(face->vertices.data(), face->VertexCount(), sizeof(cVertex), false);
  }
  return kTreeOk;
}

// ---- Clipping ----

int32_t cBSPTree::ClipTreeFaces(cBSPTree* other, bool removeInside, bool coplanarToBack, int32_t node,
                                cBSPFace* list) {
  // This tree does the cutting while the faces and their parts belong to the other tree. An empty
  // face array on either side ends the call with nothing changed.
  if (!other || other->faces_.empty() || faces_.empty()) return kTreeNothing;
  if (!list) {
    // Linking through the tail keeps the array order. Old part indices are cleared, so a later
    // restore sees just the splits of this pass.
    cBSPFace** tail = &list;
    for (auto& face : other->faces_) {
      if (!face) continue;
      face->frontPart = face->backPart = -1;
      face->next = nullptr;
      *tail = face.get();
      tail = &face->next;
    }
  }
  struct Task {
    int32_t node;
    cBSPFace* list;
  };
  std::vector<Task> stack{{node, list}};
  try {
    while (!stack.empty()) {
      const Task task = stack.back();
      stack.pop_back();
      const cBSPNode* n = Node(task.node);
      if (!n) continue;
      const cPlane* plane = Plane(n->planeIndex);
      if (!plane) {  // a node without a plane is solid space
        if (removeInside)
          for (cBSPFace* f = task.list; f; f = f->next) f->deleted = 1;
        continue;
      }
      cBSPFace* front = nullptr;
      cBSPFace* back = nullptr;
      for (cBSPFace* face = task.list; face;) {
        cBSPFace* next = face->next;
        // Faces removed by an earlier pass, or split then, take no further part.
        if (face->deleted) {
          face = next;
          continue;
        }
        switch (Classify(*plane, *face)) {
          case kPlaneFront: Push(&front, face); break;
          case kPlaneBack: Push(&back, face); break;
          case kPlaneOn:
            // Without coplanarToBack, a face on the plane and facing the same way counts as
            // outside. With it, each coplanar face goes to the back and may be removed as inside.
            if (plane->IsSameFacing(face->normal) && !coplanarToBack) {
              Push(&front, face);
            } else {
              Push(&back, face);
            }
            break;
          default: {
            other->faces_.push_back(std::make_unique<cBSPFace>());
            other->faces_.push_back(std::make_unique<cBSPFace>());
            // With 12 faces in the array, the first split puts its parts at 12 and 13. Growing the
            // array does not move the faces, so the list pointers stay valid.
            const int32_t frontIndex = other->FaceCount() - 2, backIndex = other->FaceCount() - 1;
            cBSPFace* frontPart = other->faces_[static_cast<size_t>(frontIndex)].get();
            cBSPFace* backPart = other->faces_[static_cast<size_t>(backIndex)].get();
            const int32_t split = face->SplitBSPFace(*plane, frontPart, backPart);
            if (split < 0) return split;
            // The original stays in the array, marked deleted, so that RestoreSplitFaces can bring
            // it back if the split turns out needless.
            face->deleted = 1;
            face->frontPart = frontIndex;
            face->backPart = backIndex;
            Push(&front, frontPart);
            Push(&back, backPart);
            break;
          }
        }
        face = next;
      }
      // Removing the inside deletes what reaches solid space behind a node; the opposite mode
      // deletes what reaches a front leaf and keeps the inside.
      if (removeInside) {
        if (n->backChild < 0)
          for (cBSPFace* f = back; f; f = f->next) f->deleted = 1;
      } else if (n->frontChild < 0) {
        for (cBSPFace* f = front; f; f = f->next) f->deleted = 1;
      }
      if (back && n->backChild >= 0) stack.push_back({n->backChild, back});
      if (front && n->frontChild >= 0) stack.push_back({n->frontChild, front});
    }
  } catch (const std::bad_alloc&) {
    return kTreeNothing;
  }
  return kTreeOk;
}

void cBSPTree::RestoreSplitFaces() {
  // Parts lie after their face in the array, so going backwards mends inner splits first. If 3
  // split into 12 and 13, and 13 into 14 and 15, face 13 is restored before 3 is looked at. With
  // 15 deleted, 13 and 3 stay deleted and 12 and 14 remain.
  for (int32_t i = FaceCount() - 1; i >= 0; --i) {
    cBSPFace* face = faces_[static_cast<size_t>(i)].get();
    if (!face || face->frontPart < 0) continue;
    cBSPFace* frontPart = Face(face->frontPart);
    cBSPFace* backPart = Face(face->backPart);
    if (!frontPart || !backPart || frontPart->deleted || backPart->deleted) continue;
    face->deleted = 0;
    frontPart->deleted = 1;
    backPart->deleted = 1;
  }
}

// ---- Queries ----

bool cBSPTree::FaceTouchesSolid(const cPolygon* face, int32_t node) const {
  if (!face || !Node(node)) return false;
  // The polygon is never cut on the way, so below a spanned plane it is tested whole on both
  // sides. The answer can therefore be true for a polygon whose part in that region does not reach
  // the solid.
  std::vector<int32_t> stack{node};
  while (!stack.empty()) {
    const cBSPNode* n = Node(stack.back());
    stack.pop_back();
    if (!n) continue;
    const cPlane* plane = Plane(n->planeIndex);
    if (!plane) return true;
    switch (Classify(*plane, *face)) {
      case kPlaneFront:
        if (n->frontChild >= 0) stack.push_back(n->frontChild);
        break;
      case kPlaneBack:
        if (n->backChild < 0) return true;
        stack.push_back(n->backChild);
        break;
      // A polygon lying on the plane is handled like a spanning one, so merely touching a solid
      // back side counts.
      default:
        if (n->backChild < 0) return true;
        stack.push_back(n->backChild);
        if (n->frontChild >= 0) stack.push_back(n->frontChild);
        break;
    }
  }
  return false;
}

bool cBSPTree::TreesIntersect(const cBSPTree* other) const {
  // The test runs one way: the other tree's faces against this tree's solid space. Swapping the
  // trees can change the answer.
  if (!other) return false;
  for (const auto& face : other->faces_)
    if (face && FaceTouchesSolid(face.get(), 0)) return true;
  return false;
}

int32_t cBSPTree::FindLeaf(const cVector3& point) const {
  int32_t index = 0;
  // A path without cycles visits no more nodes than there are, so the bound ends the walk even if
  // child links form a loop.
  for (size_t steps = 0; steps <= nodes_.size(); ++steps) {
    const cBSPNode* n = Node(index);
    const cPlane* plane = n ? Plane(n->planeIndex) : nullptr;
    if (!plane) return -1;
    // A point on the plane counts as in front, so a point resting on a wall is placed in the open
    // leaf. The result -1 stands for solid space or a missing plane.
    if (plane->ClassifyPoint(point) != kPlaneBack) {
      if (n->frontChild < 0) return -(n->frontChild + 1);
      index = n->frontChild;
    } else {
      if (n->backChild < 0) return -1;
      index = n->backChild;
    }
  }
  return -1;
}

bool cBSPTree::SphereTouchesSolid(const cVector3& centre, float radius, int32_t node) const {
  if (!Node(node)) return false;
  std::vector<int32_t> stack{node};
  while (!stack.empty()) {
    const cBSPNode* n = Node(stack.back());
    stack.pop_back();
    if (!n) continue;
    const cPlane* plane = Plane(n->planeIndex);
    if (!plane) return true;
    float d = 0;
    const bool behind = plane->ClassifyPoint(centre, &d) == kPlaneBack;
    // The comparison is strict: a radius of 2 at distance 2 does not reach across. With radius 0
    // the walk follows just the side holding the centre.
    const bool reaches = radius > std::fabs(d);
    if (!behind) {
      if (reaches) {
        if (n->backChild < 0) return true;
        stack.push_back(n->backChild);
      }
      if (n->frontChild >= 0) stack.push_back(n->frontChild);
    } else {
      // The centre itself lies in solid space here, so the radius does not matter.
      if (n->backChild < 0) return true;
      if (reaches && n->frontChild >= 0) stack.push_back(n->frontChild);
      stack.push_back(n->backChild);
    }
  }
  return false;
}

}  // namespace engine::world::bsp
