// Taking limbs into the universe, and the build: cells, mesh assignment,
// neighbours and node faces (the areas and portals are in areas.cpp).
#include <algorithm>
#include <cmath>
#include <cstring>

#include "engine/core/core_data.h"
#include "engine/object3d/frame.h"
#include "engine/object3d/geometry_builders.h"
#include "engine/object3d/library.h"
#include "engine/object3d/mesh_rebuild.h"
#include "engine/object3d/mesh_settings.h"
#include "engine/object3d/records.h"
#include "engine/object3d/render_queue.h"
#include "engine/object3d/vertex_format.h"
#include "engine/world/universe/universe.h"

namespace engine::world {
namespace {
namespace o3 = engine::object3d;
namespace pm = platform::math;
using o3::FrameRecord;
using o3::MeshRecord;
using o3::ObjectRecord;

constexpr uint32_t kBuildOpaqueBlue = 0xff0000ffu;

// Half sizes far beyond any grid that could be allocated are clamped, so that the
// truncation to an integer stays defined.
int64_t TruncatedHalf(float half) {
  // Written as a negated test so that a NaN also gives 0.
  if (!(half > 0.0f)) return 0;
  return static_cast<int64_t>(std::min(half, 1.0e7f));
}

// Rounds down rather than towards zero: -30 gives -1, so the cells on either side of zero stay
// apart.
int32_t FloorDiv100(float c) { return static_cast<int32_t>(std::floor(c / 100.0f)); }

bool MeshVertex(const MeshRecord* mesh, int32_t index, UVec3* out) {
  const float* p = o3::MeshVertexPosition(mesh, index);
  if (!p) return false;
  *out = UVec3{p[0], p[1], p[2]};
  return true;
}

void CopyStages(MeshRecord* to, const MeshRecord* from) {
  to->stages.clear();
  to->stages.resize(from->stages.size());
  o3::CopyMeshTextureStages(to, from);
  to->stageCount = static_cast<int32_t>(to->stages.size());
}

// The limb's mesh when it may be taken, else null.
MeshRecord* TakeableMesh(ObjectRecord* object, int32_t limb) {
  // An instance has no limbs of its own here: the mesh comes from its source object, while
  // visibility is read from the instance. A limb beyond the visibility list counts as visible.
  ObjectRecord* source = object->IsInstance() ? object->instanceSource : object;
  if (limb < 0 || static_cast<size_t>(limb) >= source->limbs.size()) return nullptr;
  FrameRecord* frame = source->limbs[static_cast<size_t>(limb)];
  if (!frame || !frame->mesh) return nullptr;
  if (object->IsInstance()) {
    if (static_cast<size_t>(limb) < object->LimbVisibility().size() && !object->LimbVisibility()[static_cast<size_t>(limb)])
      return nullptr;
  } else if (!frame->mesh->visible) {
    return nullptr;
  }
  if (frame->mesh->vertexCount <= 0) return nullptr;
  return frame->mesh;
}

// Does no null checks; the limb must have passed TakeableMesh first. The tag and kind are written
// to the source mesh, which instances share, so they hold the values of the latest call.
void QueueLimb(UniverseRecord* u, ObjectRecord* object, int32_t number, int32_t limb, int32_t collisionMode,
               int32_t collisionTag, int32_t shadowMode, int32_t requestedKind) {
  ObjectRecord* source = object->IsInstance() ? object->instanceSource : object;
  FrameRecord* frame = source->limbs[static_cast<size_t>(limb)];
  frame->mesh->staticWorldValues[0] = collisionTag;
  frame->mesh->universeRequestedKind = requestedKind;
  u->buildInput.push_back(UniverseBuildInput{frame, object, number, collisionMode, shadowMode});
}

// Adds a cell of margin on both sides, because NodeOverlapsBox accepts boxes slightly outside a
// node, then clamps to the grid. A range from 120 to 260 with origin 0 covers cells 1 and 2 and
// gives 0 to 3. Outside the grid first may exceed last, and the caller's loops then do nothing.
void CellRange(const UniverseRecord* u, int axis, float lo, float hi, int32_t* first, int32_t* last) {
  *first = std::max(0, UniverseCellOf(u, axis, lo) - 1);
  *last = std::min(u->gridSize[axis] - 1, UniverseCellOf(u, axis, hi) + 1);
}

float UVecAxis(const UVec3& v, int axis) { return axis == 0 ? v.x : axis == 1 ? v.y : v.z; }
}  // namespace

int32_t UniverseNoOp(int32_t) { return 1; }

// Works on vertices from first up to but not including end, clamped to the mesh; a vertex format
// that cannot be read leaves it untouched.
void TransformMeshVertices(MeshRecord* mesh, int32_t first, int32_t end, const pm::Mat4& m) {
  o3::FVFLayout layout{};
  if (!mesh || mesh->vertexSize <= 0 || !o3::GetFVFLayout(mesh, &layout)) return;
  end = std::min(end, mesh->vertexCount);
  // Normals turn with the matrix but must not move, so the translation row is cleared.
  pm::Mat4 rotation = m;
  rotation.m[3][0] = rotation.m[3][1] = rotation.m[3][2] = 0.0f;
  const size_t size = static_cast<size_t>(mesh->vertexSize);
  for (int32_t i = std::max(0, first); i < end; ++i) {
    float* v = reinterpret_cast<float*>(mesh->vertices.data() + static_cast<size_t>(i) * size);
    auto apply = [&](int32_t offset, bool point) {
      // Offsets count floats while size counts bytes. With a 12-byte vertex, offset 0 just fits (3
      // x 4 = 12) and offset 3 would need 24, so it is skipped instead of writing into the next
      // vertex.
      if ((static_cast<size_t>(offset) + 3) * sizeof(float) > size) return;
      float* f = v + offset;
      const pm::Vec3 in{f[0], f[1], f[2]};
      const pm::Vec3 out = point ? pm::Vec3TransformCoord(in, m) : pm::Vec3TransformNormal(in, rotation);
      f[0] = out.x;
      f[1] = out.y;
      f[2] = out.z;
    };
    if (o3::LayoutHasPosition(layout)) apply(layout[o3::kLayoutX], true);
    if (o3::LayoutHasNormal(layout)) apply(layout[o3::kLayoutNX], false);
  }
  mesh->verticesChanged = 1;
}

// Points on the border count as inside. Vertices without a readable position are passed over, so a
// mesh with none of them counts as inside.
bool IsMeshInsideNode(const UniverseNode* node, const MeshRecord* mesh) {
  if (!node || !mesh) return false;
  const UVec3 lo{node->centre.x - node->halfSize.x, node->centre.y - node->halfSize.y,
                 node->centre.z - node->halfSize.z};
  const UVec3 hi{node->centre.x + node->halfSize.x, node->centre.y + node->halfSize.y,
                 node->centre.z + node->halfSize.z};
  for (int32_t i = 0; i < mesh->vertexCount; ++i) {
    UVec3 p;
    if (!MeshVertex(mesh, i, &p)) continue;
    if (p.x < lo.x || p.x > hi.x || p.y < lo.y || p.y > hi.y || p.z < lo.z || p.z > hi.z) return false;
  }
  return true;
}

int32_t AddLimbToUniverse(int32_t number, int32_t limb, int32_t collisionMode, int32_t collisionTag,
                          int32_t shadowMode, int32_t requestedKind) {
  UniverseRecord* u = CurrentUniverse();
  if (!u || !u->root) return 0;
  ObjectRecord* object = o3::ObjectInSlot(number);
  if (!object || !TakeableMesh(object, limb)) return 0;
  // Drops whatever an earlier call left in the queue, so this call takes its own limb alone.
  u->buildInput.clear();
  QueueLimb(u, object, number, limb, collisionMode, collisionTag, shadowMode, requestedKind);
  return TakeUniverseBuildInput() ? 1 : 0;
}

// Returns 1 even when no limb could be taken, because an empty queue is taken without failure. 0
// means there is no universe, no object, or a mesh reached outside the root box.
int32_t AddObjectToUniverse(int32_t number, int32_t collisionMode, int32_t collisionTag, int32_t shadowMode,
                            int32_t requestedKind) {
  UniverseRecord* u = CurrentUniverse();
  if (!u || !u->root) return 0;
  ObjectRecord* object = o3::ObjectInSlot(number);
  if (!object) return 0;
  u->buildInput.clear();
  ObjectRecord* source = object->IsInstance() ? object->instanceSource : object;
  for (int32_t limb = 0; limb < static_cast<int32_t>(source->limbs.size()); ++limb) {
    if (TakeableMesh(object, limb))
      QueueLimb(u, object, number, limb, collisionMode, collisionTag, shadowMode, requestedKind);
  }
  return TakeUniverseBuildInput() ? 1 : 0;
}

// Stores the mesh pointer, not a copy, so the mesh has to outlive its entry in the list.
void AddUniverseShadowCaster(MeshRecord* mesh, const pm::Mat4& matrix) {
  UniverseRecord* u = CurrentUniverse();
  if (!u || !mesh) return;
  // A caster turns the camera passes into shadow passes, one per camera, as an
  // object that casts shadows does.
  if (core::CoreData* core = core::GetCoreData()) {
    // Counted once for a caster; TakeUniverseBuildInput takes one off again when it withdraws a
    // caster.
    core->ShadowCasterCount += 1;
    core->StencilMode = 1;
    core->PassCount = 1;
  }
  u->shadowCasters.push_back(UniverseShadowCaster{mesh, matrix});
}

bool TakeUniverseBuildInput() {
  UniverseRecord* u = CurrentUniverse();
  if (!u || !u->root) return false;
  std::vector<UniverseBuildInput> input;
  // Empties the queue before any work, so an early return leaves nothing behind for the next call.
  input.swap(u->buildInput);
  for (const UniverseBuildInput& entry : input) {
    entry.object->drawnByStaticWorld = 1;
    MeshRecord* source = entry.limb->mesh;
    // The static world gets its own copy, whose vertices are moved to world space below; the
    // object's mesh keeps its local ones.
    auto* mesh = new MeshRecord;
    o3::CopyMesh(1, mesh, source, nullptr);
    o3::CopyMeshRenderSettings(mesh, source);
    mesh->bounds = source->bounds;
    mesh->universeRequestedKind = source->universeRequestedKind;
    CopyStages(mesh, source);
    mesh->universeSourceObject = entry.number;
    o3::UpdateObjectWorldMatrix(entry.object);

    MeshRecord* alternative = nullptr;
    if (entry.collisionMode == 2 || entry.shadowMode == 1) {
      alternative = new MeshRecord;
      o3::CopyMesh(1, alternative, mesh, nullptr);
      o3::BuildMeshVoxelGrid(alternative, 0, 0, 20, 1, 20);
    } else if (entry.collisionMode == 1) {
      alternative = new MeshRecord;
      const o3::CollisionBounds& b = source->bounds;
      o3::MakeBoxMesh(true, alternative, b.boxMin.x, b.boxMin.y, b.boxMin.z, b.boxMax.x, b.boxMax.y, b.boxMax.z,
                      o3::kFvfXyz, 0);
    }
    if (!source->universeWorldSpace) {
      o3::CombineLimbMatrix(entry.object, entry.limb, source);
      TransformMeshVertices(mesh, 0, mesh->vertexCount, entry.limb->worldMatrix);
      if (alternative) {
        TransformMeshVertices(alternative, 0, alternative->vertexCount, entry.limb->worldMatrix);
        o3::CalculateMeshBounds(alternative);
      }
      mesh->universeWorldSpace = 1;
    }
    // The bounds copied from the source are in its own space; the cell assignment and the universe
    // bounds need them in world space.
    o3::CalculateMeshBounds(mesh);
    // One mesh outside the root box ends the whole call: entries taken before it stay in the
    // universe and the remaining ones are dropped.
    if (!IsMeshInsideNode(u->root.get(), mesh)) {
      delete mesh;
      delete alternative;
      return false;
    }
    mesh->universeShadowMode = entry.shadowMode;
    // The vertices already sit in world space, hence the identity matrix.
    if (entry.shadowMode == 1 && alternative) AddUniverseShadowCaster(alternative, o3::IdentityMatrix());
    if (entry.shadowMode == 2) AddUniverseShadowCaster(mesh, o3::IdentityMatrix());
    if (!o3::Queue().AddMesh(mesh, false)) {
      // Only the newest caster can belong to this entry, so looking at the back is enough. It has
      // to go before the deletes, or the list would keep a pointer to a freed mesh.
      if (!u->shadowCasters.empty() &&
          (u->shadowCasters.back().mesh == mesh || u->shadowCasters.back().mesh == alternative)) {
        u->shadowCasters.pop_back();
        core::CoreData* core = core::GetCoreData();
        if (core && core->ShadowCasterCount > 0) core->ShadowCasterCount -= 1;
      }
      delete mesh;
      delete alternative;
      continue;
    }
    // These three lists run in parallel: AssignMeshesToNodes reads all of them with one index, so
    // they must grow together.
    u->buildMeshes.push_back(mesh);
    u->collisionModes.push_back(entry.collisionMode);
    u->alternativeMeshes.push_back(alternative);
  }
  return true;
}

// Turns the requested kind into the cover kind that decides about node faces: 2 is taken as it is,
// 1 is measured from the mesh, and anything else becomes 0, which covers no face.
void ClassifyUniverseMeshes() {
  UniverseRecord* u = CurrentUniverse();
  for (MeshRecord* mesh : u->buildMeshes) {
    if (mesh->universeRequestedKind == 2)
      mesh->universeCoverKind = 2;
    else if (mesh->universeRequestedKind == 1)
      mesh->universeCoverKind = o3::GetMeshCoverage(mesh, 10, 10, 10);
    else
      mesh->universeCoverKind = 0;
  }
}

void ComputeUniverseBounds() {
  UniverseRecord* u = CurrentUniverse();
  u->boundsMax = UVec3{-1000000.0f, -1000000.0f, -1000000.0f};
  u->boundsMin = UVec3{1000000.0f, 1000000.0f, 1000000.0f};
  for (const MeshRecord* mesh : u->buildMeshes) {
    const o3::CollisionBounds& b = mesh->bounds;
    u->boundsMin = UVec3{std::min(u->boundsMin.x, b.boxMin.x), std::min(u->boundsMin.y, b.boxMin.y),
                         std::min(u->boundsMin.z, b.boxMin.z)};
    u->boundsMax = UVec3{std::max(u->boundsMax.x, b.boxMax.x), std::max(u->boundsMax.y, b.boxMax.y),
                         std::max(u->boundsMax.z, b.boxMax.z)};
  }
  // Guarantees a minimum extent around the origin. Without any mesh the bounds become -100 to 100
  // on x and z and 0 to 100 on y, so cells still exist there.
  u->boundsMin.x = std::min(u->boundsMin.x, -100.0f);
  u->boundsMin.y = std::min(u->boundsMin.y, 0.0f);
  u->boundsMin.z = std::min(u->boundsMin.z, -100.0f);
  u->boundsMax.x = std::max(u->boundsMax.x, 100.0f);
  u->boundsMax.y = std::max(u->boundsMax.y, 100.0f);
  u->boundsMax.z = std::max(u->boundsMax.z, 100.0f);
}

// The origin shifts cells so that the low end of the grid is 0: coordinate -30 with origin 10 is
// cell 9. The result is not clamped.
int32_t UniverseCellOf(const UniverseRecord* universe, int axis, float coordinate) {
  return FloorDiv100(coordinate) + universe->gridOrigin[axis];
}

// Null both outside the grid and for a cell inside it that got no node, so callers must check.
UniverseNode* UniverseCellNode(const UniverseRecord* u, int32_t x, int32_t y, int32_t z) {
  if (!u || x < 0 || y < 0 || z < 0 || x >= u->gridSize[0] || y >= u->gridSize[1] || z >= u->gridSize[2])
    return nullptr;
  // x runs fastest, then y, then z: in a grid 10 wide and 8 high, cell (3, 2, 1) has index 3 + (2
  // + 8) x 10 = 103.
  const int64_t index = x + (y + static_cast<int64_t>(z) * u->gridSize[1]) * static_cast<int64_t>(u->gridSize[0]);
  if (index < 0 || static_cast<size_t>(index) >= u->cellGrid.size()) return nullptr;
  return u->cellGrid[static_cast<size_t>(index)];
}

// Called twice with the same bounds: the first pass only counts the nodes, the second allocates
// that many and fills them. Both must visit the same cells, or the count would not fit the array.
void BuildUniverseCells(bool filling) {
  UniverseRecord* u = CurrentUniverse();
  const int64_t h[3] = {TruncatedHalf(u->root->halfSize.x), TruncatedHalf(u->root->halfSize.y),
                        TruncatedHalf(u->root->halfSize.z)};
  // Half the size divided by 50 is the number of 100-unit cells across the full size: a half size
  // of 1000 gives 20 cells and an origin of 10.
  const int64_t n[3] = {h[0] / 50, h[1] / 50, h[2] / 50};
  // The clamp in TruncatedHalf caps an axis at 200000 cells, so the product stays near 8e15 and
  // cannot overflow.
  const int64_t cells = n[0] * n[1] * n[2];
  const bool usable = cells > 0 && cells <= static_cast<int64_t>(kMaxUniverseCells);
  for (int a = 0; a < 3; ++a) {
    u->gridSize[a] = usable ? static_cast<int32_t>(n[a]) : 0;
    u->gridOrigin[a] = usable ? static_cast<int32_t>(h[a] / 100) : 0;
  }
  u->meanNodeCentre = UVec3{0, 0, 0};
  if (!usable) {
    // Too many cells (or none) count as a failed allocation: no arrays, no nodes.
    u->cellCount = 0;
    if (!filling) u->nodeCount = 0;
    if (filling) {
      u->nodes.reset(new UniverseNode[1]);
      u->cellGrid.clear();
      u->seenFlags.clear();
      u->nodeCount = 0;
    }
    return;
  }
  u->cellCount = static_cast<uint32_t>(cells);
  if (filling) {
    // The grid, the neighbour links and the areas hold pointers into this array, so it may not be
    // reallocated while they are in use.
    u->nodes.reset(new UniverseNode[static_cast<size_t>(u->nodeCount) + 1]);
    u->cellGrid.assign(u->cellCount, nullptr);
    u->seenFlags.assign(u->cellCount, 0);
  } else {
    u->nodeCount = 0;
  }
  // Only the cells whose centres can lie inside the bounds are visited (in the same order
  // as a walk over the whole grid): centre = h - 50 - 100 i on each axis.
  int64_t lo[3], hi[3];
  const float bmin[3] = {u->boundsMin.x, u->boundsMin.y, u->boundsMin.z};
  const float bmax[3] = {u->boundsMax.x, u->boundsMax.y, u->boundsMax.z};
  for (int a = 0; a < 3; ++a) {
    // The extra cell at both ends absorbs rounding; the exact test on the centre below decides.
    // With h = 1000 and bounds -100 to 100, lo is 7 and hi is 12, but only 9 and 10 (centres 50
    // and -50) pass.
    lo[a] = std::max<int64_t>(0, static_cast<int64_t>(std::floor((static_cast<double>(h[a]) - 50.0 - bmax[a]) / 100.0)) - 1);
    hi[a] = std::min<int64_t>(n[a] - 1, static_cast<int64_t>(std::ceil((static_cast<double>(h[a]) - 50.0 - bmin[a]) / 100.0)) + 1);
  }
  int32_t filled = 0;
  // This nesting fixes the order of the node array, and with it which nodes start areas first.
  for (int64_t i = lo[1]; i <= hi[1]; ++i) {
    for (int64_t j = lo[0]; j <= hi[0]; ++j) {
      for (int64_t k = lo[2]; k <= hi[2]; ++k) {
        const UVec3 c{static_cast<float>(h[0] - 50 - 100 * j), static_cast<float>(h[1] - 50 - 100 * i),
                      static_cast<float>(h[2] - 50 - 100 * k)};
        if (c.x < bmin[0] || c.x > bmax[0] || c.y < bmin[1] || c.y > bmax[1] || c.z < bmin[2] || c.z > bmax[2])
          continue;
        if (!filling) {
          ++u->nodeCount;
          continue;
        }
        // The loops run from high to low coordinates while the grid index rises with them: with h
        // = 1000 on an axis, step 0 has centre 950 and lands in cell 19 of 20.
        const int32_t cx = UniverseCellOf(u, 0, c.x), cy = UniverseCellOf(u, 1, c.y), cz = UniverseCellOf(u, 2, c.z);
        int64_t index = 0;
        if (cx >= 0 && cy >= 0 && cz >= 0) index = cx + (cy + static_cast<int64_t>(cz) * n[1]) * n[0];
        if (filled >= u->nodeCount) break;
        UniverseNode& node = u->nodes[static_cast<size_t>(filled++)];
        node.centre = c;
        node.halfSize = UVec3{50, 50, 50};
        node.cellIndex = static_cast<int32_t>(index);
        if (index >= 0 && static_cast<uint64_t>(index) < u->cellCount) u->cellGrid[static_cast<size_t>(index)] = &node;
        u->meanNodeCentre = UVec3{u->meanNodeCentre.x + c.x, u->meanNodeCentre.y + c.y, u->meanNodeCentre.z + c.z};
      }
    }
  }
  if (filling && filled > 0) {
    const float f = 1.0f / static_cast<float>(filled);
    u->meanNodeCentre = UVec3{u->meanNodeCentre.x * f, u->meanNodeCentre.y * f, u->meanNodeCentre.z * f};
  }
}

// The node is widened by one unit, so a flat wall on a border reaches both cells: at x = 100 it
// meets the cell from 0 to 100 and the one from 100 to 200.
bool NodeOverlapsBox(const UniverseNode* node, const UVec3& min, const UVec3& max) {
  for (int a = 0; a < 3; ++a) {
    const float lo = UVecAxis(node->centre, a) - UVecAxis(node->halfSize, a) - 1.0f;
    const float hi = UVecAxis(node->centre, a) + UVecAxis(node->halfSize, a) + 1.0f;
    if (!(lo < UVecAxis(max, a) && hi > UVecAxis(min, a))) return false;
  }
  return true;
}

// The low side is excluded and the high side included, so a point on a shared border belongs to
// one node alone: 100 lies in the cell from 0 to 100, not in the next.
bool NodeContainsPoint(const UniverseNode* node, const UVec3& p) {
  for (int a = 0; a < 3; ++a) {
    const float lo = UVecAxis(node->centre, a) - UVecAxis(node->halfSize, a);
    const float hi = UVecAxis(node->centre, a) + UVecAxis(node->halfSize, a);
    if (!(lo < UVecAxis(p, a) && UVecAxis(p, a) <= hi)) return false;
  }
  return true;
}

void AddMeshToNode(UniverseNode* node, MeshRecord* mesh) {
  // Adding a mesh twice would also count its vertices twice in the total.
  if (std::find(node->meshes.begin(), node->meshes.end(), mesh) != node->meshes.end()) return;
  node->meshes.push_back(mesh);
  node->meshVertexTotal += static_cast<uint32_t>(std::max(0, mesh->vertexCount));
}

void AddMeshTrianglesToNode(UniverseNode* node, const MeshRecord* mesh, int32_t tag) {
  if (!node || !mesh) return;
  // Without indices, every three vertices in a row form a triangle; one or two left over at the
  // end are ignored.
  const bool indexed = mesh->indexCount > 0 && !mesh->indices.empty();
  const int32_t count = (indexed ? std::min<int32_t>(mesh->indexCount, static_cast<int32_t>(mesh->indices.size()))
                                 : mesh->vertexCount) / 3;
  for (int32_t t = 0; t < count; ++t) {
    UniverseTriangle tri;
    bool ok = true;
    for (int c = 0; c < 3 && ok; ++c) {
      const int32_t index = indexed ? mesh->indices[static_cast<size_t>(3 * t + c)] : 3 * t + c;
      UVec3 p{};
      // An index beyond the mesh's vertices names no corner: the triangle is passed over.
      ok = index < mesh->vertexCount && MeshVertex(mesh, index, &p);
      tri.corners[3 * c] = p.x / kTriangleScale[0];
      tri.corners[3 * c + 1] = p.y / kTriangleScale[1];
      tri.corners[3 * c + 2] = p.z / kTriangleScale[2];
    }
    if (!ok) continue;
    tri.tag = tag;
    node->triangles.push_back(tri);
  }
}

void AssignMeshesToNodes() {
  UniverseRecord* u = CurrentUniverse();
  // The grid is empty when BuildUniverseCells refused the size, so there is nothing to fill.
  if (u->cellGrid.empty()) return;
  for (size_t i = 0; i < u->buildMeshes.size(); ++i) {
    MeshRecord* mesh = u->buildMeshes[i];
    const UVec3 mn = mesh->bounds->boxMin, mx = mesh->bounds->boxMax;
    const UVec3 centre{(mn.x + mx.x) * 0.5f, (mn.y + mx.y) * 0.5f, (mn.z + mx.z) * 0.5f};
    int32_t first[3], last[3];
    for (int a = 0; a < 3; ++a) CellRange(u, a, UVecAxis(mn, a), UVecAxis(mx, a), &first[a], &last[a]);
    for (int32_t z = first[2]; z <= last[2]; ++z) {
      for (int32_t y = first[1]; y <= last[1]; ++y) {
        for (int32_t x = first[0]; x <= last[0]; ++x) {
          UniverseNode* node = UniverseCellNode(u, x, y, z);
          if (!node || !NodeOverlapsBox(node, mn, mx)) continue;
          AddMeshToNode(node, mesh);
          // A mesh is listed in all the nodes it overlaps, but its collision triangles go only to
          // the node holding the centre of its box, so they are not stored again in the others.
          if (!NodeContainsPoint(node, centre)) continue;
          const int32_t mode = u->collisionModes[i];
          const MeshRecord* from = mode == 0 ? mesh : (mode == 1 || mode == 2) ? (u->alternativeMeshes[i] ? u->alternativeMeshes[i] : mesh) : nullptr;
          if (from) AddMeshTrianglesToNode(node, from, mesh->staticWorldValues[0]);
        }
      }
    }
  }
}

void LinkUniverseNeighbours() {
  UniverseRecord* u = CurrentUniverse();
  if (u->cellGrid.empty()) return;
  const int32_t nx = u->gridSize[0], ny = u->gridSize[1];
  // Neighbour slot, cell step and the centre offset that makes a node that neighbour.
  struct Side {
    // The slot uses the face numbering, so neighbours[f] is the node beyond faces[f].
    int slot, dx, dy, dz;
  };
  static const Side kSides[6] = {{4, 1, 0, 0}, {5, -1, 0, 0}, {0, 0, 0, -1},
                                 {1, 0, 0, 1}, {3, 0, -1, 0}, {2, 0, 1, 0}};
  for (int32_t n = 0; n < u->nodeCount; ++n) {
    UniverseNode& a = u->nodes[static_cast<size_t>(n)];
    // Undoes the index formula of UniverseCellNode: 103 in a grid 10 wide and 8 high gives x 3, y
    // 10 % 8 = 2 and z 103 / 80 = 1.
    const int32_t cx = a.cellIndex % nx, cy = (a.cellIndex / nx) % ny, cz = a.cellIndex / (nx * ny);
    for (const Side& s : kSides) {
      UniverseNode* b = UniverseCellNode(u, cx + s.dx, cy + s.dy, cz + s.dz);
      if (!b || b == &a) continue;
      // Centres are whole numbers, so exact comparison works; it confirms that the node found
      // really sits one cell away.
      if (b->centre.x == a.centre.x + 100.0f * s.dx && b->centre.y == a.centre.y + 100.0f * s.dy &&
          b->centre.z == a.centre.z + 100.0f * s.dz)
        a.neighbours[s.slot] = b;
    }
  }
}

// Also builds the display boxes of areas and portals, not just cells. With setBytes it opens all
// six faces, so for cells it must run before AssignMeshesToNodeFaces, or the walls closed there
// would be lost.
void BuildNodeFaces(UniverseNode* node, bool setBytes, uint32_t colour) {
  UniverseRecord* u = CurrentUniverse();
  if (u) u->boxColour = colour;
  struct FaceShape {
    UVec3 normal;
    int signs[4][3];
  };
  static const FaceShape kFaces[6] = {
      {{0, 0, 1}, {{1, 1, -1}, {-1, 1, -1}, {1, -1, -1}, {-1, -1, -1}}},
      {{0, 0, -1}, {{1, 1, 1}, {-1, 1, 1}, {1, -1, 1}, {-1, -1, 1}}},
      {{0, 1, 0}, {{1, 1, -1}, {-1, 1, -1}, {1, 1, 1}, {-1, 1, 1}}},
      {{0, -1, 0}, {{1, -1, -1}, {-1, -1, -1}, {1, -1, 1}, {-1, -1, 1}}},
      {{1, 0, 0}, {{1, 1, -1}, {1, 1, 1}, {1, -1, -1}, {1, -1, 1}}},
      {{-1, 0, 0}, {{-1, 1, -1}, {-1, 1, 1}, {-1, -1, -1}, {-1, -1, 1}}},
  };
  static const float kUV[4][2] = {{1, 0}, {0, 0}, {0, 1}, {1, 1}};
  for (int f = 0; f < 6; ++f) {
    for (int v = 0; v < 4; ++v) {
      UniverseBoxVertex& out = node->faces[f].vertices[v];
      // The signs choose the corner: for centre (50, 50, 50) and half size 50, the first vertex of
      // face 0 is (100, 100, 0).
      out.x = node->centre.x + kFaces[f].signs[v][0] * node->halfSize.x;
      out.y = node->centre.y + kFaces[f].signs[v][1] * node->halfSize.y;
      out.z = node->centre.z + kFaces[f].signs[v][2] * node->halfSize.z;
      out.nx = kFaces[f].normal.x;
      out.ny = kFaces[f].normal.y;
      out.nz = kFaces[f].normal.z;
      out.colour = colour;
      out.u = kUV[v][0];
      out.v = kUV[v][1];
    }
    if (setBytes) node->faces[f].open = node->faces[f].shown = 1;
  }
}

// Decides which face a mesh covers from its bounding box alone: the box must span the node on two
// axes, and its centre then picks the side on the third.
void AssignMeshesToNodeFaces(UniverseNode* node) {
  if (!node || node->skipFaces) return;
  const UVec3 n = node->centre;
  const UVec3 nmin{n.x - node->halfSize.x, n.y - node->halfSize.y, n.z - node->halfSize.z};
  const UVec3 nmax{n.x + node->halfSize.x, n.y + node->halfSize.y, n.z + node->halfSize.z};
  for (MeshRecord* mesh : node->meshes) {
    const int32_t kind = mesh->universeCoverKind;
    if (kind <= 0) continue;
    const UVec3 mn = mesh->bounds->boxMin, mx = mesh->bounds->boxMax;
    const UVec3 c{(mn.x + mx.x) * 0.5f, (mn.y + mx.y) * 0.5f, (mn.z + mx.z) * 0.5f};
    // A centre exactly in the middle satisfies both comparisons; the later assignment to side then
    // wins.
    const bool xl = c.x <= n.x, xg = c.x >= n.x, yl = c.y <= n.y, yg = c.y >= n.y, zl = c.z <= n.z, zg = c.z >= n.z;
    // The eight octants around the node centre: 0 to 3 are the upper half, 4 to 7 the lower.
    const bool o[8] = {xl && yg && zg, xl && yg && zl, xg && yg && zl, xg && yg && zg,
                       xl && yl && zg, xl && yl && zl, xg && yl && zl, xg && yl && zg};
    // Ends may differ by up to half a cell. Against a node from 0 to 100, a box from 20 to 130
    // spans it, but one from -100 to 200 does not.
    auto match = [](float a, float b) { return std::fabs(a - b) <= 50.0f; };
    const bool mx0 = match(mn.x, nmin.x), mx1 = match(mx.x, nmax.x);
    const bool my0 = match(mn.y, nmin.y), my1 = match(mx.y, nmax.y);
    const bool mz0 = match(mn.z, nmin.z), mz1 = match(mx.z, nmax.z);
    int side = -1;
    // Spanning x and z makes a floor (side 3) or a ceiling (side 2), x and y a wall across z, z
    // and y a wall across x. A box that fits several pairs takes the last, so a block filling the
    // cell around its centre ends at side 4.
    if (mx0 && mz0 && mx1 && mz1) {
      if (o[4] || o[5] || o[6] || o[7]) side = 3;
      if (o[0] || o[1] || o[2] || o[3]) side = 2;
    }
    if (mx0 && mx1 && my0 && my1) {
      if (o[1] || o[2] || o[5] || o[6]) side = 0;
      if (o[0] || o[3] || o[4] || o[7]) side = 1;
    }
    if (mz0 && mz1 && my0 && my1) {
      if (o[0] || o[1] || o[4] || o[5]) side = 5;
      if (o[2] || o[3] || o[6] || o[7]) side = 4;
    }
    // A cover is replaced only by a higher kind; between equals the first mesh stays.
    if (side < 0 || node->faces[side].coverKind >= kind) continue;
    UniverseNodeFace& face = node->faces[side];
    face.coverKind = kind;
    // Kind 1 covers the face but leaves it open, so areas and portals still pass through it; a
    // higher kind closes it.
    face.open = kind == 1 ? 1 : 0;
    face.cover = mesh;
    // The neighbour's face on the same wall gets the same state, so the wall reads alike from both
    // cells.
    if (UniverseNode* other = node->neighbours[side]) {
      UniverseNodeFace& opposite = other->faces[side ^ 1];
      opposite.open = face.open;
      opposite.cover = mesh;
      opposite.coverKind = kind;
    }
  }
}

int32_t BuildUniverse() {
  UniverseRecord* u = CurrentUniverse();
  if (!u || !u->root) return 0;
  // A second build starts from no nodes, areas or portals.
  u->areas.clear();
  // Areas and the grid hold pointers into the node array, so all of them are dropped together
  // before the cells are made again.
  u->nodes.reset();
  u->cellGrid.clear();
  u->seenFlags.clear();
  u->nodeCount = 0;
  CameraAreaNumber = 0;
  UniverseAreaCount = 0;
  // The areas are about to be numbered afresh, so an index kept from the last build would name the
  // wrong one.
  for (ObjectRecord* object : u->tracked) {
    if (object) object->area = -1;
  }

  u->built = 1;
  // The steps feed each other: cover kinds are needed by the faces, bounds by the cells, cells by
  // the meshes, and neighbour links by the faces, which close both sides of a wall.
  ClassifyUniverseMeshes();
  ComputeUniverseBounds();
  BuildUniverseCells(false);
  BuildUniverseCells(true);
  AssignMeshesToNodes();
  LinkUniverseNeighbours();
  // Every node's faces are cleared before any mesh closes one: a node cleared after its
  // neighbour closed the shared face would open its own side of that wall again.
  for (int32_t i = 0; i < u->nodeCount; ++i) BuildNodeFaces(&u->nodes[static_cast<size_t>(i)], true, kBuildOpaqueBlue);
  for (int32_t i = 0; i < u->nodeCount; ++i) {
    UniverseNode* node = &u->nodes[static_cast<size_t>(i)];
    // A node without meshes can still have a face closed by its neighbour.
    if (!node->meshes.empty()) AssignMeshesToNodeFaces(node);
  }
  // Areas read the finished faces, and portals need the complete list of areas, so neither call
  // can move up.
  BuildUniverseAreas();
  BuildUniversePortals();
  ComputeNodeTriangleBounds();
  return 1;
}

}  // namespace engine::world
