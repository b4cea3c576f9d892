// Areas (box rooms of whole cells grown from a seed while the walls stay open)
// and portals (runs of open cell faces between two touching areas).
#include <algorithm>
#include <cmath>

#include "engine/world/universe/universe.h"

namespace engine::world {
namespace {

constexpr uint32_t kOpaqueBlue = 0xff0000ffu;

// Both ends are inclusive, so a single cell has lo equal to hi.
struct CellBox {
  int32_t lo[3];  // x, y, z
  int32_t hi[3];
};

// The cell range of an existing area on an axis, from its box.
void AreaCellRange(const UniverseRecord* u, const UniverseArea* area, CellBox* out) {
  const float mn[3] = {area->boxMin.x, area->boxMin.y, area->boxMin.z};
  const float mx[3] = {area->boxMax.x, area->boxMax.y, area->boxMax.z};
  for (int a = 0; a < 3; ++a) {
    // Stepping 50 inwards from the box lands on the centres of its outermost cells, clear of the
    // cell borders. A box from -100 to 200 with origin 5 gives floor(-0.5) + 5 = 4 and floor(1.5)
    // + 5 = 6, three cells.
    out->lo[a] = static_cast<int32_t>(std::floor((mn[a] + 50.0f) / 100.0f)) + u->gridOrigin[a];
    out->hi[a] = static_cast<int32_t>(std::floor((mx[a] - 50.0f) / 100.0f)) + u->gridOrigin[a];
  }
}

bool Open(int32_t face, int32_t x, int32_t y, int32_t z) { return IsCellFaceOpen(face, x, y, z, nullptr); }

// Whether the box can take one more layer of cells on the side of face f.
bool CanGrow(const UniverseRecord* u, const CellBox& b, int f) {
  const int32_t nx = u->gridSize[0], ny = u->gridSize[1], nz = u->gridSize[2];
  // Faces are numbered 0 low z, 1 high z, 2 high y, 3 low y, 4 high x, 5 low x. Opposite faces
  // differ in the lowest bit, which is why f ^ 1 gives the other side of a wall.
  switch (f) {
    case 0: if (b.lo[2] == 0) return false; break;
    case 1: if (b.hi[2] == nz - 1) return false; break;
    case 2: if (b.hi[1] == ny - 1) return false; break;
    case 3: if (b.lo[1] == 0) return false; break;
    case 4: if (b.hi[0] == nx - 1) return false; break;
    default: if (b.lo[0] == 0) return false; break;
  }
  // The slab: the box's outermost layer on that side; the step to the cell beyond it.
  int32_t xs = b.lo[0], xe = b.hi[0], ys = b.lo[1], ye = b.hi[1], zs = b.lo[2], ze = b.hi[2];
  int32_t dx = 0, dy = 0, dz = 0;
  // For f = 4 and a box covering x 2 to 4, the slab shrinks to x = 4 and the new layer is x = 5.
  switch (f) {
    case 0: ze = zs; dz = -1; break;
    case 1: zs = ze; dz = 1; break;
    case 2: ys = ye; dy = 1; break;
    case 3: ye = ys; dy = -1; break;
    case 4: xs = xe; dx = 1; break;
    default: xe = xs; dx = -1; break;
  }
  const int opposite = f ^ 1;
  for (int32_t x = xs; x <= xe; ++x) {
    for (int32_t y = ys; y <= ye; ++y) {
      for (int32_t z = zs; z <= ze; ++z) {
        // Both cells keep their own record of the wall between them, and both must call it open.
        // One closed pair refuses the whole layer, since an area has to stay a full box.
        if (!Open(f, x, y, z) || !Open(opposite, x + dx, y + dy, z + dz)) return false;
        const int32_t nxl = x + dx, nyl = y + dy, nzl = z + dz;  // the new layer's cell
        // The new layer is also tested for walls between its own cells. BuildUniverseAreas grows
        // in face order, so the box is one cell wide in x and y while it grows along z, and one
        // cell wide in x while it grows along y. That is why z walls matter from face 2 on and y
        // walls from face 4 on. Changing the growth order would break this.
        if (f >= 2 && z > b.lo[2] && z < b.hi[2]) {
          if (!Open(0, nxl, nyl, nzl) || !Open(1, nxl, nyl, nzl - 1)) return false;
        }
        if (f >= 4 && y > b.lo[1] && y < b.hi[1]) {
          if (!Open(2, nxl, nyl, nzl) || !Open(3, nxl, nyl + 1, nzl)) return false;
        }
      }
    }
  }
  // Takes the box before growth; the callee adds the layer for face f itself. This keeps areas
  // from sharing cells.
  return !BoxOverlapsAnyArea(f, b.lo[0], b.lo[1], b.lo[2], b.hi[0], b.hi[1], b.hi[2]);
}

// Checks no limits itself, so it may run only after CanGrow has accepted the same box and face.
void Grow(CellBox* b, int f) {
  switch (f) {
    case 0: --b->lo[2]; break;
    case 1: ++b->hi[2]; break;
    case 2: ++b->hi[1]; break;
    case 3: --b->lo[1]; break;
    case 4: ++b->hi[0]; break;
    default: --b->lo[0]; break;
  }
}

void CellCoordinates(const UniverseRecord* u, const UniverseNode* node, int32_t* x, int32_t* y, int32_t* z) {
  *x = UniverseCellOf(u, 0, node->centre.x);
  *y = UniverseCellOf(u, 1, node->centre.y);
  *z = UniverseCellOf(u, 2, node->centre.z);
}

// The four corners of a portal, all on the plane it crosses: the high z side for direction 0, low
// z for 1, high y for 2, low y for 3, low x for 4, high x for 5. The order of the corners changes
// with the direction.
UVec3 Corner(int32_t direction, const UVec3& mn, const UVec3& mx, int i) {
  const float X0 = mn.x, Y0 = mn.y, Z0 = mn.z, X1 = mx.x, Y1 = mx.y, Z1 = mx.z;
  static_cast<void>(Z0);
  switch (direction) {
    case 0: { const UVec3 c[4] = {{X1, Y1, Z1}, {X0, Y1, Z1}, {X0, Y0, Z1}, {X1, Y0, Z1}}; return c[i]; }
    case 1: { const UVec3 c[4] = {{X0, Y1, Z0}, {X1, Y1, Z0}, {X1, Y0, Z0}, {X0, Y0, Z0}}; return c[i]; }
    case 2: { const UVec3 c[4] = {{X0, Y1, Z1}, {X1, Y1, Z1}, {X1, Y1, Z0}, {X0, Y1, Z0}}; return c[i]; }
    case 3: { const UVec3 c[4] = {{X1, Y0, Z1}, {X0, Y0, Z1}, {X0, Y0, Z0}, {X1, Y0, Z0}}; return c[i]; }
    case 4: { const UVec3 c[4] = {{X0, Y1, Z1}, {X0, Y1, Z0}, {X0, Y0, Z0}, {X0, Y0, Z1}}; return c[i]; }
    case 5: { const UVec3 c[4] = {{X1, Y1, Z0}, {X1, Y1, Z1}, {X1, Y0, Z1}, {X1, Y0, Z0}}; return c[i]; }
    default: return UVec3{0, 0, 0};
  }
}
}  // namespace

// A cell outside the grid or without a node counts as closed, which stops areas at holes. The kind
// is written only when a cover exists, even on a closed face, so callers must set it to 0 first.
bool IsCellFaceOpen(int32_t face, int32_t x, int32_t y, int32_t z, int32_t* kind) {
  const UniverseNode* node = UniverseCellNode(CurrentUniverse(), x, y, z);
  if (!node || face < 0 || face > 5) return false;
  if (kind && node->faces[face].coverKind > 0) *kind = node->faces[face].coverKind;
  return node->faces[face].open != 0;
}

// Takes inclusive cell ranges and widens them by one layer on the given face; a face outside 0 to
// 5 tests the box as it is.
bool BoxOverlapsAnyArea(int32_t face, int32_t xlo, int32_t ylo, int32_t zlo, int32_t xhi, int32_t yhi, int32_t zhi) {
  const UniverseRecord* u = CurrentUniverse();
  switch (face) {
    case 0: --zlo; break;
    case 1: ++zhi; break;
    case 2: ++yhi; break;
    case 3: --ylo; break;
    case 4: ++xhi; break;
    case 5: --xlo; break;
    default: break;
  }
  const int32_t lo[3] = {xlo, ylo, zlo}, hi[3] = {xhi, yhi, zhi};
  for (const auto& area : u->areas) {
    CellBox r;
    AreaCellRange(u, area.get(), &r);
    bool overlap = true;
    // Sharing a single cell is enough: 2 to 4 and 4 to 6 overlap at 4.
    for (int a = 0; a < 3 && overlap; ++a) overlap = lo[a] <= r.hi[a] && hi[a] >= r.lo[a];
    if (overlap) return true;
  }
  return false;
}

// Adds to the bounds and corner sum already in the area, so a second call on the same area would
// count its corners twice.
void ComputeAreaBounds(UniverseArea* area) {
  for (const UniverseNode* node : area->nodes) {
    for (int i = 0; i < 8; ++i) {
      // The bits of i pick the signs: i = 5 is high x, low y, high z.
      const UVec3 c{node->centre.x + ((i & 1) ? node->halfSize.x : -node->halfSize.x),
                    node->centre.y + ((i & 2) ? node->halfSize.y : -node->halfSize.y),
                    node->centre.z + ((i & 4) ? node->halfSize.z : -node->halfSize.z)};
      area->boxMin = UVec3{std::min(area->boxMin.x, c.x), std::min(area->boxMin.y, c.y), std::min(area->boxMin.z, c.z)};
      area->boxMax = UVec3{std::max(area->boxMax.x, c.x), std::max(area->boxMax.y, c.y), std::max(area->boxMax.z, c.z)};
      area->cornerSum = UVec3{area->cornerSum.x + c.x, area->cornerSum.y + c.y, area->cornerSum.z + c.z};
      ++area->cornerCount;
    }
  }
}

bool BuildUniverseAreas() {
  UniverseRecord* u = CurrentUniverse();
  for (int32_t n = 0; n < u->nodeCount; ++n) {
    UniverseNode* seed = &u->nodes[static_cast<size_t>(n)];
    // Nodes swallowed by an earlier area start none of their own, so the node order decides which
    // areas come out.
    if (seed->inArea) continue;
    CellBox box;
    CellCoordinates(u, seed, &box.lo[0], &box.lo[1], &box.lo[2]);
    for (int a = 0; a < 3; ++a) box.hi[a] = box.lo[a];
    // Growth is greedy: as far as possible along z, then y, then x.
    for (int f = 0; f < 6; ++f) {
      while (CanGrow(u, box, f)) Grow(&box, f);
    }
    auto area = std::make_unique<UniverseArea>();
    // The nodes of the box, in node-array order (the grid gives them without a search).
    for (int32_t z = box.lo[2]; z <= box.hi[2]; ++z) {
      for (int32_t y = box.lo[1]; y <= box.hi[1]; ++y) {
        for (int32_t x = box.lo[0]; x <= box.hi[0]; ++x) {
          UniverseNode* node = UniverseCellNode(u, x, y, z);
          if (node && !node->inArea) area->nodes.push_back(node);
        }
      }
    }
    // The pointers all lead into one node array, so sorting by address is sorting by array index.
    std::sort(area->nodes.begin(), area->nodes.end());
    for (UniverseNode* node : area->nodes) node->inArea = 1;
    ComputeAreaBounds(area.get());
    if (area->cornerCount > 0) {
      const float f = 1.0f / static_cast<float>(area->cornerCount);
      // From here on cornerSum holds the mean of the corners, no longer their sum; two cells
      // centred at 50 and 150 give 100. It becomes the centre of the display node.
      area->cornerSum = UVec3{area->cornerSum.x * f, area->cornerSum.y * f, area->cornerSum.z * f};
    }
    area->displayNode = std::make_unique<UniverseNode>();
    area->displayNode->centre = area->cornerSum;
    area->displayNode->halfSize = UVec3{(area->boxMax.x - area->boxMin.x) * 0.5f, (area->boxMax.y - area->boxMin.y) * 0.5f,
                                        (area->boxMax.z - area->boxMin.z) * 0.5f};
    u->areas.push_back(std::move(area));
  }
  for (auto& area : u->areas) BuildNodeFaces(area->displayNode.get(), true, kOpaqueBlue);
  UniverseAreaCount = static_cast<int32_t>(u->areas.size());
  return true;
}

// The target is an index into the universe's areas, so that list must keep its order while portals
// exist.
void AddUniversePortal(UniverseArea* area, int32_t target, int32_t direction, const UVec3& mn, const UVec3& mx,
                       int32_t kind) {
  auto portal = std::make_unique<UniversePortal>();
  portal->target = target;
  portal->direction = direction;
  portal->kind = kind;
  portal->boxMin = mn;
  portal->boxMax = mx;
  portal->halfSize = UVec3{(mx.x - mn.x) * 0.5f, (mx.y - mn.y) * 0.5f, (mx.z - mn.z) * 0.5f};
  portal->centre = UVec3{mn.x + portal->halfSize.x, mn.y + portal->halfSize.y, mn.z + portal->halfSize.z};
  for (int i = 0; i < 4; ++i) portal->corners[i] = Corner(direction, mn, mx, i);
  area->portals.push_back(std::move(portal));
  ++area->portalCount;
}

// Compares ordered pairs of areas, so a shared wall yields portals in both: one set in A leading
// to B and another in B leading to A.
bool BuildUniversePortals() {
  UniverseRecord* u = CurrentUniverse();
  // Callers pass the low corner of a cell; adding 50 moves to its centre before the division. Low
  // corner -100 gives floor(-0.5) = -1, plus the origin.
  auto cell = [u](int axis, int32_t coordinate) {
    return static_cast<int32_t>(std::floor((static_cast<float>(coordinate) + 50.0f) / 100.0f)) + u->gridOrigin[axis];
  };
  for (size_t a = 0; a < u->areas.size(); ++a) {
    UniverseArea* A = u->areas[a].get();
    A->portals.clear();
    A->portalCount = 0;  // a second pass starts its count again
    // Cell centres are whole numbers and half sizes are 50, so these conversions lose nothing and
    // touching planes compare equal below.
    const int32_t amin[3] = {static_cast<int32_t>(A->boxMin.x), static_cast<int32_t>(A->boxMin.y), static_cast<int32_t>(A->boxMin.z)};
    const int32_t amax[3] = {static_cast<int32_t>(A->boxMax.x), static_cast<int32_t>(A->boxMax.y), static_cast<int32_t>(A->boxMax.z)};
    for (size_t b = 0; b < u->areas.size(); ++b) {
      if (a == b) continue;
      const UniverseArea* B = u->areas[b].get();
      const int32_t bmin[3] = {static_cast<int32_t>(B->boxMin.x), static_cast<int32_t>(B->boxMin.y), static_cast<int32_t>(B->boxMin.z)};
      const int32_t bmax[3] = {static_cast<int32_t>(B->boxMax.x), static_cast<int32_t>(B->boxMax.y), static_cast<int32_t>(B->boxMax.z)};
      auto overlaps = [&](int axis) { return amax[axis] >= bmin[axis] && bmax[axis] >= amin[axis]; };
      int plane = -1;  // the axis of travel
      int32_t direction = -1, shared = 0;
      // Across z, then x, then y; each later match overrides.
      const int order[3] = {2, 0, 1};
      for (int axis : order) {
        const int o1 = axis == 0 ? 1 : 0, o2 = axis == 2 ? 1 : 2;
        if (!overlaps(o1) || !overlaps(o2)) continue;
        // Directions are seen from A and differ from the face numbers: 0 means B lies at higher z
        // and 5 means higher x, while face 0 is low z and face 5 low x. kFaceOfA translates
        // between the two.
        const int32_t low = axis == 2 ? 1 : axis == 0 ? 4 : 3;  // B on the low side
        const int32_t high = axis == 2 ? 0 : axis == 0 ? 5 : 2;  // B on the high side
        if (amin[axis] == bmax[axis]) {
          plane = axis, direction = low, shared = amin[axis];
        }
        if (amax[axis] == bmin[axis]) {
          plane = axis, direction = high, shared = amax[axis];
        }
      }
      if (plane < 0) continue;
      int32_t lo[3], hi[3];
      for (int axis = 0; axis < 3; ++axis) {
        if (axis == plane) {
          lo[axis] = shared;
          hi[axis] = shared + 1;  // one layer: the single plane value
        } else {
          lo[axis] = std::max(amin[axis], bmin[axis]);
          hi[axis] = std::min(amax[axis], bmax[axis]);
        }
      }
      // The overlap test lets through areas that meet only along an edge, which leaves an empty
      // range on some axis. An empty x or y range simply makes the loops below add nothing.
      if (lo[2] >= hi[2]) continue;
      // The faces towards the other area: A's and B's opposite one.
      static const int kFaceOfA[6] = {1, 0, 2, 3, 5, 4};
      const int faceA = kFaceOfA[direction], faceB = faceA ^ 1;
      const bool highSide = direction == 0 || direction == 2 || direction == 5;
      bool running = false;
      int32_t runKind = 0;
      UVec3 rmin{0, 0, 0}, rmax{0, 0, 0};
      // Ends a run of open cells and turns it into a portal; harmless when no run is open.
      auto close = [&] {
        if (running) AddUniversePortal(A, static_cast<int32_t>(b), direction, rmin, rmax, runKind);
        running = false;
      };
      const int32_t step = 100;
      // A run carries on from one column into the next, so a fully open wall becomes a single
      // portal. Only a closed pair of faces or the end of the wall ends it.
      for (int32_t z = lo[2]; z < hi[2]; z += plane == 2 ? 1 : step) {
        for (int32_t x = lo[0]; x < hi[0]; x += plane == 0 ? 1 : step) {
          for (int32_t y = lo[1]; y < hi[1]; y += plane == 1 ? 1 : step) {
            int32_t c[3] = {cell(0, x), cell(1, y), cell(2, z)};
            // The cell at the plane value lies on its high side; the other one below it.
            int32_t ca[3] = {c[0], c[1], c[2]}, cb[3] = {c[0], c[1], c[2]};
            // With A from 0 to 200 and B from 200 to 400 on x, the plane value 200 falls in B's
            // first cell, and A's cell is the one below.
            if (highSide) --ca[plane]; else --cb[plane];
            int32_t k1 = 0, k2 = 0;
            bool open;
            if (plane == 1) {
              open = IsCellFaceOpen(faceA, ca[0], ca[1], ca[2], &k1) && IsCellFaceOpen(faceB, cb[0], cb[1], cb[2], &k2);
            } else {
              open = IsCellFaceOpen(faceB, cb[0], cb[1], cb[2], &k1) && IsCellFaceOpen(faceA, ca[0], ca[1], ca[2], &k2);
            }
            if (!open) {
              close();
              continue;
            }
            if (!running) {
              running = true;
              rmin = UVec3{99999.0f, 99999.0f, 99999.0f};
              rmax = UVec3{-99999.0f, -99999.0f, -99999.0f};
            }
            const float fx = static_cast<float>(x), fy = static_cast<float>(y), fz = static_cast<float>(z);
            rmin = UVec3{std::min(rmin.x, fx), std::min(rmin.y, fy), std::min(rmin.z, fz)};
            // Cells grow the box by 100 on the two axes along the wall and by nothing on the axis
            // crossed, so the portal stays flat.
            rmax.x = std::max(rmax.x, direction <= 3 ? fx + 100.0f : fx);
            rmax.y = std::max(rmax.y, (direction <= 1 || direction >= 4) ? fy + 100.0f : fy);
            rmax.z = std::max(rmax.z, direction >= 2 ? fz + 100.0f : fz);
            // The last cell of a run decides its kind. A's face has priority over B's across x and
            // z, B's over A's across y; 0 means neither had a cover.
            runKind = k2 != 0 ? k2 : k1;
          }
        }
      }
      close();
    }
  }
  for (auto& area : u->areas) {
    for (auto& portal : area->portals) {
      portal->displayNode = std::make_unique<UniverseNode>();
      portal->displayNode->centre = portal->centre;
      portal->displayNode->halfSize = portal->halfSize;
      BuildNodeFaces(portal->displayNode.get(), true, PortalColour(portal->kind));
    }
  }
  return true;
}

void ComputeNodeTriangleBounds() {
  UniverseRecord* u = CurrentUniverse();
  for (int32_t n = 0; n < u->nodeCount; ++n) {
    UniverseNode& node = u->nodes[static_cast<size_t>(n)];
    // A node without triangles keeps this inverted box, with its minimum above its maximum.
    node.triangleMin = UVec3{999999.0f, 999999.0f, 999999.0f};
    node.triangleMax = UVec3{-999999.0f, -999999.0f, -999999.0f};
    for (const UniverseTriangle& t : node.triangles) {
      for (int c = 0; c < 3; ++c) {
        // Corners are stored divided by kTriangleScale, so they are multiplied back to world units
        // here.
        const UVec3 p{t.corners[3 * c] * kTriangleScale[0], t.corners[3 * c + 1] * kTriangleScale[1],
                      t.corners[3 * c + 2] * kTriangleScale[2]};
        node.triangleMin = UVec3{std::min(node.triangleMin.x, p.x), std::min(node.triangleMin.y, p.y),
                                 std::min(node.triangleMin.z, p.z)};
        node.triangleMax = UVec3{std::max(node.triangleMax.x, p.x), std::max(node.triangleMax.y, p.y),
                                 std::max(node.triangleMax.z, p.z)};
      }
    }
  }
}

}  // namespace engine::world
