/*
 * Turns the node planes of a built tree into portals between leaves, and merges several meshes
 * into one shell by clipping their trees against each other. For portals, GeneratePortals sends a
 * square per node down from the root through ClipPortal, SlotInLeaf notes the leaves it reaches,
 * and KeepPortals stores the pieces that gathered two. These steps share tree_, which has to be
 * set before the helpers are called on their own. For hidden surfaces, RemoveHiddenSurfaces builds
 * a tree per mesh, clips overlapping pairs both ways and collects the surviving faces into a
 * result that the caller takes afterwards.
 */
#include "engine/world/bsp/process.h"

#include <new>

namespace engine::world::bsp {

cProcessPRT::~cProcessPRT() = default;
cProcessHSR::~cProcessHSR() = default;  // a result nobody took goes with the step

namespace {
// Serves as a cheap size measure for comparing two portals: the squared diagonal of the bounding
// box, so no square root is needed. A 3 by 4 rectangle lying along two axes gives 9 + 16 = 25.
float DiagonalSquared(const cPolygon& polygon) {
  cBoundingBox box;
  box.ResetBoundingBox();
  if (!polygon.vertices.empty())
    box.ExtendBoundingBox(polygon.vertices.data(), polygon.VertexCount(), sizeof(cVertex), false);
  return box.Size().LengthSquared();
}

// Rebuilds the raw links from the vector order. The vector owns the pieces, so the links go stale
// once the chain is reordered or a piece is moved out.
void LinkChain(PortalChain& chain) {
  for (size_t i = 0; i < chain.size(); ++i) {
    chain[i]->previous = i > 0 ? chain[i - 1].get() : nullptr;
    chain[i]->next = i + 1 < chain.size() ? chain[i + 1].get() : nullptr;
  }
}

// Leaves null pointers behind in the source chain, which must not be read afterwards.
void Append(PortalChain& to, PortalChain&& from) {
  for (auto& p : from) to.push_back(std::move(p));
}
}  // namespace

// ---- Portals ----

bool cProcessPRT::IsLeafUnderNode(int32_t leaf, int32_t node) const {
  // A negative front child encodes a leaf as -(leaf + 1), so -1 is leaf 0 and -3 is leaf 2. A
  // negative back child carries no leaf and is not compared. The search may visit the whole
  // subtree.
  if (!tree_) return false;
  std::vector<int32_t> stack{node};
  while (!stack.empty()) {
    const cBSPNode* n = tree_->Node(stack.back());
    stack.pop_back();
    if (!n) continue;
    // The front side is looked through before the back side.
    if (n->backChild >= 0) stack.push_back(n->backChild);
    if (n->frontChild >= 0) {
      stack.push_back(n->frontChild);
    } else if (-(n->frontChild + 1) == leaf) {
      return true;
    }
  }
  return false;
}

int32_t cProcessPRT::LeafSideOfNode(int32_t leaf, int32_t node) const {
  const cBSPNode* n = tree_ ? tree_->Node(node) : nullptr;
  if (!n) return 2;
  // A front child that is itself a leaf is compared directly, because IsLeafUnderNode expects a
  // node index.
  if (n->frontChild < 0 ? -(n->frontChild + 1) == leaf : IsLeafUnderNode(leaf, n->frontChild)) return 0;
  if (n->backChild >= 0 && IsLeafUnderNode(leaf, n->backChild)) return 1;
  return 2;
}

PortalChain cProcessPRT::SlotInLeaf(int32_t frontChild, std::unique_ptr<cBSPPortal> piece) const {
  PortalChain chain;
  const int32_t leaf = -(frontChild + 1);
  // The side is judged from the node that made the portal, not from the node where the piece ended
  // up, so the two leaves land in slots 0 and 1 according to the owner's plane.
  const int32_t side = LeafSideOfNode(leaf, piece->ownerNode);
  // A leaf under neither side of the owner cannot be joined by this portal; the empty chain
  // destroys the piece.
  if (side == 2) return chain;
  piece->leaves[side] = leaf;
  ++piece->leafCount;
  piece->next = piece->previous = nullptr;
  chain.push_back(std::move(piece));
  return chain;
}

// Runs on an explicit stack of frames; each frame is one node's step for one
// piece and resumes when the chain below it comes back, so the pieces come
// out in the order of the recursive walk.
PortalChain cProcessPRT::ClipPortal(int32_t node, std::unique_ptr<cBSPPortal> piece) {
  enum Stage { kStart, kPass, kOnFront, kOnBack, kSpanFront, kSpanBack };
  struct Frame {
    int32_t node;
    std::unique_ptr<cBSPPortal> piece;
    Stage stage = kStart;
    PortalChain collected;  // on the plane: the chains from the back side so far
    PortalChain pending;    // on the plane: the front result still to take down the back side
    size_t nextPending = 0;
    std::unique_ptr<cBSPPortal> backPart;
    PortalChain frontChain;
    Frame(int32_t n, std::unique_ptr<cBSPPortal> p) : node(n), piece(std::move(p)) {}
  };
  // Works as the return value of the frame that finished last; the frame below reads it when it
  // resumes.
  PortalChain result;
  if (!tree_ || !piece) return result;
  std::vector<Frame> frames;
  frames.push_back(Frame{node, std::move(piece)});
  auto call = [&](int32_t child, std::unique_ptr<cBSPPortal> p) { frames.push_back(Frame{child, std::move(p)}); };

  while (!frames.empty()) {
    // Frames are addressed by index because call may reallocate the vector, which would invalidate
    // a reference held across it.
    const size_t top = frames.size() - 1;
    const cBSPNode* n = tree_->Node(frames[top].node);
    const cPlane* plane = n ? tree_->Plane(n->planeIndex) : nullptr;
    if (!plane) {  // nothing to clip by: the piece is dropped
      result.clear();
      frames.pop_back();
      continue;
    }
    // Takes the pieces of an on-plane front result down the back side one by one.
    auto downBack = [&](size_t f) {
      // The reference is not used after call, whose argument is moved out of the frame before the
      // vector grows.
      Frame& fr = frames[f];
      if (fr.nextPending < fr.pending.size()) {
        fr.stage = kOnBack;
        call(n->backChild, std::move(fr.pending[fr.nextPending++]));
      } else {
        result = std::move(fr.collected);
        frames.pop_back();
      }
    };
    auto afterOnFront = [&](size_t f, PortalChain front) {
      // A piece on the plane must first survive the front side; with nothing left there, the back
      // side is not tried.
      if (front.empty()) {
        result.clear();
        frames.pop_back();
      } else if (n->backChild < 0) {
        // With solid space behind the plane, the pieces come back with just the front leaf noted,
        // and KeepPortals later drops those that have not gathered two.
        result = std::move(front);
        frames.pop_back();
      } else {
        frames[f].pending = std::move(front);
        frames[f].collected.clear();
        downBack(f);
      }
    };
    auto afterSpanFront = [&](size_t f, PortalChain front) {
      // Unlike a piece on the plane, a spanning piece has separate halves, so an empty front chain
      // does not stop the back half from being clipped.
      if (n->backChild < 0) {
        result = std::move(front);
        frames.pop_back();
      } else {
        frames[f].frontChain = std::move(front);
        frames[f].stage = kSpanBack;
        call(n->backChild, std::move(frames[f].backPart));
      }
    };
    switch (frames[top].stage) {
      case kStart: {
        // The piece is taken out of the frame first, since the frame may be popped or moved while
        // the piece travels on.
        std::unique_ptr<cBSPPortal> p = std::move(frames[top].piece);
        switch (plane->ClassifyPolygon(p->vertices.data(), p->VertexCount(), sizeof(cVertex))) {
          case kPlaneFront:
            if (n->frontChild >= 0) {
              frames[top].stage = kPass;
              call(n->frontChild, std::move(p));
            } else {
              result = SlotInLeaf(n->frontChild, std::move(p));
              frames.pop_back();
            }
            break;
          case kPlaneBack:
            if (n->backChild >= 0) {
              frames[top].stage = kPass;
              call(n->backChild, std::move(p));
            } else {
              // No back child means solid space, where a portal cannot open into anything.
              result.clear();
              frames.pop_back();
            }
            break;
          case kPlaneOn:
            // A piece on the plane touches both sides. It goes down the front whole, and what
            // survives then goes down the back, which is how one piece can collect two leaves.
            if (n->frontChild >= 0) {
              frames[top].stage = kOnFront;
              call(n->frontChild, std::move(p));
            } else {
              afterOnFront(top, SlotInLeaf(n->frontChild, std::move(p)));
            }
            break;
          default: {
            std::unique_ptr<cBSPPortal> front = MakeBSPPortal();
            std::unique_ptr<cBSPPortal> back = MakeBSPPortal();
            if (!front || !back) throw std::bad_alloc();
            // Both halves inherit the owner and the leaves noted so far, so a piece already
            // slotted on one side keeps that leaf through later splits.
            p->SplitPortal(*plane, front.get(), back.get());
            p.reset();
            frames[top].backPart = std::move(back);
            if (n->frontChild >= 0) {
              frames[top].stage = kSpanFront;
              call(n->frontChild, std::move(front));
            } else {
              afterSpanFront(top, SlotInLeaf(n->frontChild, std::move(front)));
            }
            break;
          }
        }
        break;
      }
      case kPass:
        frames.pop_back();  // the child's chain is this frame's chain
        break;
      case kOnFront:
        afterOnFront(top, std::move(result));
        break;
      case kOnBack: {
        // Each new chain goes before the chains collected so far.
        PortalChain joined = std::move(result);
        Append(joined, std::move(frames[top].collected));
        frames[top].collected = std::move(joined);
        downBack(top);
        break;
      }
      case kSpanFront:
        afterSpanFront(top, std::move(result));
        break;
      case kSpanBack: {
        PortalChain joined = std::move(frames[top].frontChain);
        // The front half's pieces go before the back half's, the order in which KeepPortals will
        // see them.
        Append(joined, std::move(result));
        result = std::move(joined);
        frames.pop_back();
        break;
      }
    }
  }
  // Links are set once at the end, because the chains were joined and moved repeatedly on the way.
  LinkChain(result);
  return result;
}

bool cProcessPRT::FindDuplicatePortal(const cBSPPortal& piece, int32_t* index) {
  const int32_t count = tree_ ? tree_->PortalCount() : 0;
  for (int32_t i = 0; i < count; ++i) {
    const cBSPPortal* stored = tree_->Portal(i);
    if (!stored) continue;
    // The pair matches in either order, so a portal joining leaves 4 and 7 equals one joining 7
    // and 4.
    const bool same = (stored->leaves[0] == piece.leaves[0] && stored->leaves[1] == piece.leaves[1]) ||
                      (stored->leaves[0] == piece.leaves[1] && stored->leaves[1] == piece.leaves[0]);
    if (!same) continue;
    // On equal diagonals the stored portal stays. With 25 stored, a piece of 25 is refused while a
    // piece of 30 replaces it.
    if (DiagonalSquared(*stored) >= DiagonalSquared(piece)) return true;
    // The smaller portal is destroyed here, so a caller that receives false must store its piece
    // at the returned index or the slot stays empty.
    tree_->SetPortal(i, nullptr);
    if (index) *index = i;
    return false;
  }
  if (index) *index = count;
  return false;
}

bool cProcessPRT::KeepPortals(PortalChain chain) {
  if (!tree_) return false;
  const bool any = !chain.empty();
  LinkChain(chain);
  for (auto& piece : chain) {
    // Unlink first: a stored piece stands alone.
    if (piece->previous) piece->previous->next = piece->next;
    if (piece->next) piece->next->previous = piece->previous;
    piece->next = piece->previous = nullptr;
    int32_t index = -1;
    // The leaf count is checked first, so a piece that does not join two leaves cannot evict a
    // stored portal.
    if (piece->leafCount != 2 || FindDuplicatePortal(*piece, &index)) {
      piece.reset();
      continue;
    }
    // An index at the end means a new portal, which is entered in both leaves before its slot is
    // added. A replacement reuses an index its leaves already list, so adding it again would
    // duplicate the entry.
    if (index == tree_->PortalCount()) {
      cBSPLeaf* a = tree_->Leaf(piece->leaves[0]);
      cBSPLeaf* b = tree_->Leaf(piece->leaves[1]);
      if ((a && !a->AddPortal(index)) || (b && !b->AddPortal(index)) || !tree_->AddPortalSlot())
        throw std::bad_alloc();
    }
    tree_->SetPortal(index, std::move(piece));
  }
  return any;
}

bool cProcessPRT::GeneratePortals(cBSPTree* tree) {
  if (!tree) return false;
  tree_ = tree;
  if (statistics_) statistics_->nodes = tree->NodeCount();
  try {
    for (int32_t i = 0; i < tree->NodeCount(); ++i) {
      const cBSPNode* n = tree->Node(i);
      const cPlane* plane = n ? tree->Plane(n->planeIndex) : nullptr;
      if (!plane) return false;
      std::unique_ptr<cBSPPortal> portal = MakeBSPPortal();
      if (!portal) return false;
      // The square has to cover the node's region. The node's own bounds give a tighter square,
      // the root's bounds one that reaches across the whole tree.
      const cBSPNode* sizing = rootBounds_ ? tree->Node(0) : n;
      if (!portal->GenerateFromPlane(*plane, sizing->bounds)) return false;
      // The owner must be set before clipping, because SlotInLeaf uses it to find the side of each
      // leaf.
      portal->ownerNode = i;
      // Clipping starts at the root, not at node i, so the planes above the node trim the square
      // too.
      PortalChain pieces = ClipPortal(0, std::move(portal));
      if (!pieces.empty()) KeepPortals(std::move(pieces));
    }
  } catch (const std::bad_alloc&) {
    return false;
  }
  if (statistics_) statistics_->portals = tree->PortalCount();
  return true;
}

// ---- Hidden surfaces ----

bool cProcessHSR::AddHSRMesh(cMesh* mesh) {
  // The pointer is kept as it is, so the mesh has to outlive RemoveHiddenSurfaces. A null entry is
  // accepted and later becomes an empty tree.
  try {
    meshes_.push_back(mesh);
  } catch (const std::bad_alloc&) {
    return false;
  }
  return true;
}

int32_t cProcessHSR::RemoveHiddenSurfaces() {
  if (statistics_) {
    statistics_->meshes = static_cast<int32_t>(meshes_.size());
    statistics_->facesIn = 0;
    for (const cMesh* m : meshes_)
      if (m) statistics_->facesIn += m->FaceCount();
  }
  // The old result goes first and the new one is set at the very end, so a failed run leaves no
  // mesh to take.
  result_.reset();
  try {
    auto result = std::make_unique<cMesh>();
    std::vector<std::unique_ptr<cBSPTree>> trees;
    TreeOptions options;
    // With face mode 0 and copying on, the tree keeps whole input faces in its array and uses
    // fragments just for building, so the clipping below starts from unsplit faces.
    options.faceMode = 0;
    options.splitWeight = 3.0f;
    options.candidateLimit = 60;
    options.solidBack = 1;
    for (cMesh* mesh : meshes_) {
      auto tree = std::make_unique<cBSPTree>();
      tree->SetOptions(options);
      if (mesh) {
        std::vector<const cFace*> faces;
        faces.reserve(mesh->faces.size());
        for (const auto& f : mesh->faces) faces.push_back(f.get());
        int32_t added = tree->AddFacesToTree(faces.data(), static_cast<int32_t>(faces.size()), true);
        if (added < 0) return added;
        const int32_t built = tree->BuildTree();
        if (built < 0) return built;
      }
      trees.push_back(std::move(tree));
    }
    const cVector3 widen(0.1f, 0.1f, 0.1f);
    for (size_t j = 0; j < trees.size(); ++j) {
      if (!trees[j] || trees[j]->FaceCount() == 0) continue;
      cBSPTree& tj = *trees[j];
      for (size_t k = 0; k < trees.size(); ++k) {
        // Finished trees are null by now, so each pair is handled once: three overlapping meshes
        // give (0,1), (0,2) and (1,2).
        if (k == j || !trees[k] || trees[k]->FaceCount() == 0) continue;
        cBSPTree& tk = *trees[k];
        // The box test comes first because it is far cheaper than walking faces down a tree.
        if (!tj.Bounds().OverlapsGrown(tk.Bounds(), widen) || !tk.TreesIntersect(&tj)) continue;
        int32_t r = tj.ClipTreeFaces(&tk, true, false);
        if (r < 0) return r;
        // The two passes treat shared planes differently. In the first, a face of tk facing the
        // same way as tj's plane goes to the front; here such a face of tj goes to the back, where
        // it is deleted if that side is solid. This keeps two coincident faces from both
        // surviving.
        r = tk.ClipTreeFaces(&tj, true, true);
        if (r < 0) return r;
        // Must run before the next pair, since the next clip of a tree's faces resets the part
        // indices this relies on.
        tj.RestoreSplitFaces();
        tk.RestoreSplitFaces();
      }
      if (!result->CopyFacesFromTree(&tj, false)) return kTreeNothing;
      trees[j].reset();
    }
    if (statistics_) {
      statistics_->facesOut = result->FaceCount();
      // A net figure: split faces add pieces to the output, so 12 faces in and 14 out gives -2.
      statistics_->facesRemoved = statistics_->facesIn - statistics_->facesOut;
    }
    result_ = std::move(result);
  } catch (const std::bad_alloc&) {
    return kTreeNothing;
  }
  return kTreeOk;
}

}  // namespace engine::world::bsp
