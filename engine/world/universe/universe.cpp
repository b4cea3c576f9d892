// The universe record, its tracked objects, the per-pass step with the portal
// walk, and the area display.
#include "engine/world/universe/universe.h"

#include <algorithm>

#include "engine/camera/camera_record.h"
#include "engine/core/core_data.h"
#include "engine/object3d/frame.h"
#include "engine/object3d/mesh_settings.h"
#include "engine/object3d/records.h"
#include "engine/object3d/render_queue.h"
#include "engine/object3d/vertex_format.h"
#include "platform/device.h"

namespace engine::world {
namespace {
namespace o3 = engine::object3d;
using o3::MeshRecord;
using o3::ObjectRecord;

// Draws a universe by walking from the camera's area through its portals. Once per camera pass
// UpdateUniverseObjects finds that area, TraverseUniversePortals narrows the frustum at each
// opening, and DrawUniverseAreaMeshes draws each area reached and marks it visible; the marks then
// decide whether tracked objects show. The rest makes and destroys the record, keeps the tracked
// list and draws the area display. They meet in g_universe, and in CameraAreaNumber, which carries
// over from pass to pass.
UniverseRecord* g_universe = nullptr;  // the last one constructed and not yet destroyed

// Faces count as inside, so a point on a wall shared by two areas is in both, and the searches
// take the lower index.
bool PointInBox(const UVec3& p, const UVec3& min, const UVec3& max) {
  return p.x >= min.x && p.x <= max.x && p.y >= min.y && p.y <= max.y && p.z >= min.z && p.z <= max.z;
}

// The area at an index, null when the index names none.
UniverseArea* UniverseAreaAt(UniverseRecord* u, int32_t index) {
  if (index < 0 || static_cast<size_t>(index) >= u->areas.size()) return nullptr;
  return u->areas[static_cast<size_t>(index)].get();
}

// Null is accepted because alternativeMeshes may hold null entries and the overlay mesh may not
// exist.
void DeleteOwnedMesh(MeshRecord* mesh) {
  if (!mesh) return;
  o3::Queue().RemoveMesh(mesh, true);
  delete mesh;
}

UVec3 CameraPosition(const UniverseRecord* u) {
  return u->camera ? u->camera->position : UVec3{0, 0, 0};
}
}  // namespace

UniverseRecord* ConstructUniverse() {
  auto* universe = new UniverseRecord;
  // An earlier universe is not freed here; it lives on until it is passed to DestroyUniverse.
  g_universe = universe;
  ForgetLastUniverseRay();
  // A new (remade or loaded) universe starts without a camera area or areas.
  CameraAreaNumber = 0;
  UniverseAreaCount = 0;
  return universe;
}

UniverseRecord* CurrentUniverse() { return g_universe; }

int32_t SetUniverseNodeSize(UniverseRecord* universe, float x, float y, float z) {
  // Until a root exists UpdateUniverseObjects returns 0 and draws nothing.
  if (!universe || universe->root) return 0;
  universe->root = std::make_unique<UniverseNode>();
  universe->root->halfSize = UVec3{x, y, z};
  universe->hasRootNode = true;
  universe->nodeHalfSize = UVec3{x, y, z};
  return 1;
}

void DestroyUniverse(UniverseRecord* universe) {
  if (!universe) return;
  // The last pass may have left objects hidden, and no later pass of this universe would show them
  // again.
  for (ObjectRecord* record : universe->tracked) {
    if (record) record->areaVisible = 1;
  }
  for (MeshRecord* mesh : universe->universeMeshes) {
    if (mesh) o3::FreeMeshTextures(mesh);
  }
  // Meshes leave the object manager's pools before they go: a pooled place into freed memory
  // would be drawn from later.
  std::vector<MeshRecord*> owned;
  for (MeshRecord* m : universe->buildMeshes) owned.push_back(m);
  for (MeshRecord* m : universe->alternativeMeshes) owned.push_back(m);
  for (MeshRecord* m : universe->universeMeshes) owned.push_back(m);
  owned.push_back(universe->overlayMesh);
  for (const UniverseShadowLight& light : universe->shadowLights) {
    for (MeshRecord* m : light.shadowMeshes) owned.push_back(m);
  }
  // A mesh can stand in more than one list and must be deleted once. Sorting brings equal pointers
  // together for unique: B, null, A, B, null shrinks to three entries, and DeleteOwnedMesh passes
  // over the null.
  std::sort(owned.begin(), owned.end());
  owned.erase(std::unique(owned.begin(), owned.end()), owned.end());
  for (MeshRecord* m : owned) DeleteOwnedMesh(m);
  // Destroying an older universe leaves the current one in place.
  if (g_universe == universe) g_universe = nullptr;
  ForgetLastUniverseRay();
  delete universe;
}

int32_t AddDynamicObjectToUniverse(ObjectRecord* record) {
  UniverseRecord* u = g_universe;
  if (!u || !record) return 0;
  u->tracked.push_back(record);
  // Kept the same length as tracked, so both removal functions must erase the same index from both
  // lists.
  u->trackedAreas.push_back(0);
  return 1;
}

int32_t RemoveDynamicObjectFromUniverse(ObjectRecord* record) {
  if (!record) return 0;
  // Done even without a universe, since an object no longer tracked gets no further update and
  // would stay hidden.
  record->areaVisible = 1;
  UniverseRecord* u = g_universe;
  if (!u) return 1;
  auto it = std::find(u->tracked.begin(), u->tracked.end(), record);
  if (it != u->tracked.end()) {
    // The index comes from the iterator, so this erase goes before the one on tracked, which
    // invalidates it.
    u->trackedAreas.erase(u->trackedAreas.begin() + (it - u->tracked.begin()));
    u->tracked.erase(it);
  }
  return 1;
}

void ForgetDeletedObjectInUniverse(ObjectRecord* record) {
  if (!record) return;
  record->areaVisible = 1;
  UniverseRecord* u = g_universe;
  if (!u) return;
  // Runs from the end so that an erase shifts only entries already checked: with A, B, A the entry
  // at 2 goes first, then the one at 0.
  for (size_t i = u->tracked.size(); i-- > 0;) {
    if (u->tracked[i] != record) continue;
    u->tracked.erase(u->tracked.begin() + static_cast<std::ptrdiff_t>(i));
    u->trackedAreas.erase(u->trackedAreas.begin() + static_cast<std::ptrdiff_t>(i));
  }
}

void ResetUniverseWorldMatrix() {
  platform::Device* device = o3::QueueDevice();
  if (device) device->SetTransform(platform::TransformState::World, platform::DeviceMatrix::Identity());
}

// Touching boxes overlap: 0 to 100 and 100 to 200 on an axis share the value 100.
bool UniverseBoxesOverlap(const UVec3& minA, const UVec3& maxA, const UVec3& minB, const UVec3& maxB) {
  return minB.x <= maxA.x && maxB.x >= minA.x && minB.y <= maxA.y && maxB.y >= minA.y && minB.z <= maxA.z &&
         maxB.z >= minA.z;
}

// The sign of the dot product tells on which side of the eye the point lies along the direction.
// With direction 5 (+x), a point at x 120 and an eye at x 100 give 20, which is ahead; exactly 0
// counts as ahead too.
bool IsAheadInDirection(int32_t direction, const UVec3& point, const UVec3& eye) {
  static const UVec3 kDirections[6] = {{0, 0, 1}, {0, 0, -1}, {0, 1, 0}, {0, -1, 0}, {-1, 0, 0}, {1, 0, 0}};
  // A code outside 0 to 5 (a damaged file) names no direction: never ahead.
  if (direction < 0 || direction > 5) return false;
  const UVec3& d = kDirections[direction];
  return d.x * (point.x - eye.x) + d.y * (point.y - eye.y) + d.z * (point.z - eye.z) >= 0.0f;
}

int32_t UpdateUniverseObjects() {
  UniverseRecord* u = g_universe;
  if (!u || !u->root) return 0;
  ResetUniverseWorldMatrix();
  u->camera = o3::PassCameraRecord();
  const UVec3 eye = CameraPosition(u);

  // The camera's area: the cached one first, then the first area holding the eye.
  UniverseArea* cached = UniverseAreaAt(u, CameraAreaNumber - 1);
  if (!cached || !PointInBox(eye, cached->boxMin, cached->boxMax)) {
    // When no area holds the eye, CameraAreaNumber keeps its value, so the walk starts from the
    // area the camera was last in.
    for (size_t i = 0; i < u->areas.size(); ++i) {
      if (PointInBox(eye, u->areas[i]->boxMin, u->areas[i]->boxMax)) {
        CameraAreaNumber = static_cast<int32_t>(i) + 1;
        break;
      }
    }
  }
  // Camera 0 clears the marks of the last frame; later cameras only add to them.
  const bool firstCamera = o3::PassCameraNumber() == 0;
  if (firstCamera) {
    for (auto& area : u->areas) area->visible = 0;
  }
  UniverseArea* cameraArea = UniverseAreaAt(u, CameraAreaNumber - 1);
  if (cameraArea) {
    // A new stamp makes the stamps left on the meshes stale, so each can be drawn again in this
    // pass. It runs to 65535 and then starts again at 0.
    u->frameStamp = u->frameStamp >= 65535 ? 0 : u->frameStamp + 1;
    std::fill(u->seenFlags.begin(), u->seenFlags.end(), 0);
    o3::UpdateCameraFrustum(0);
    o3::Queue().ResetRenderStates();
    // The path holds area indices from 0, while CameraAreaNumber counts from 1.
    u->visitPath[0] = CameraAreaNumber - 1;
    TraverseUniversePortals(nullptr, 0, cameraArea);
  }

  for (ObjectRecord* object : u->tracked) {
    if (!object) continue;
    // The probe sits 5 units above the collision centre, so an object whose centre lies slightly
    // below the bottom of an area's box can still be found in it.
    const UVec3 probe{object->transform.position.x + object->bounds.collisionCentreOffset.x,
                      object->transform.position.y + object->bounds.collisionCentreOffset.y + 5.0f,
                      object->transform.position.z + object->bounds.collisionCentreOffset.z};
    UniverseArea* area = UniverseAreaAt(u, object->area);
    // The stored area is kept while it still holds the probe, which saves the search; otherwise -1
    // asks for one. Values below -1 are neither searched for nor given a visibility.
    if (object->area >= 0 && (!area || !PointInBox(probe, area->boxMin, area->boxMax))) object->area = -1;
    if (object->area == -1) {
      for (size_t i = 0; i < u->areas.size(); ++i) {
        if (PointInBox(probe, u->areas[i]->boxMin, u->areas[i]->boxMax)) {
          object->area = static_cast<int32_t>(i);
          break;
        }
      }
    }
    // The index was checked or found just above, so the area is not null here. An object in no
    // area keeps its old areaVisible, and cameras other than 0 show every object that has an area.
    if (object->area >= 0) object->areaVisible = firstCamera ? UniverseAreaAt(u, object->area)->visible : 1;
  }

  if (u->overlayMesh) o3::Queue().DrawMesh(u->overlayMesh);
  if (u->showAreas[0]) DrawUniverseAreaBoxes();
  return 1;
}

// Walks depth first: the area is drawn with the planes of its own depth, then each portal that
// passes the tests sets up the planes of depth + 1 and the walk goes on behind it.
bool TraverseUniversePortals(UniverseArea* previous, int32_t depth, UniverseArea* area) {
  UniverseRecord* u = g_universe;
  if (!area || !u) return true;
  DrawUniverseAreaMeshes(depth, area);
  const UVec3 eye = CameraPosition(u);
  for (const auto& portal : area->portals) {
    if (!portal) continue;
    UniverseArea* target = UniverseAreaAt(u, portal->target);
    if (!target) continue;  // a portal into no area (a damaged file) is passed over
    const bool hasMeshes = !target->meshLists[0].empty() || (u->traversalOption && !target->meshLists[1].empty());
    // An area with listed meshes may be entered again, as another opening can lead to further
    // portals; one without them is skipped once it is marked visible.
    if (!hasMeshes && target->visible) continue;
    // The camera's own area is exempt, so its openings are judged by the frustum alone.
    if (depth > 0 && !IsAheadInDirection(portal->direction, portal->centre, eye)) continue;
    if (target == previous) continue;
    if (!o3::IsBoxInFrustum(depth, portal->centre.x, portal->centre.y, portal->centre.z, portal->halfSize.x,
                            portal->halfSize.y, portal->halfSize.z))
      continue;
    // A cycle of areas would otherwise be walked without end: the walk stops at the last slot.
    if (depth >= kVisitPathSlots - 1) continue;
    // Put back after the recursion, so the next portal of this area is tested against the same
    // planes.
    const o3::FrustumSet saved = o3::FrustumPlaneSet(depth);
    bool onPath = false;
    // Shallower depths need no search: at depth 0 there is no earlier area, and at depth 1 the
    // only one is previous, refused above. With path 4, 7, 2 at depth 2 a portal into 4 is not
    // followed, while one into 9 is.
    if (depth > 1) {
      for (int32_t i = 0; i < depth; ++i) onPath = onPath || u->visitPath[i] == portal->target;
    }
    if (!onPath) {
      // Planes through the eye and the four corners limit what is seen beyond to what shows
      // through the opening.
      o3::SetFrustumPlanesFromCorners(depth + 1, eye, portal->corners[0], portal->corners[1], portal->corners[2],
                                      portal->corners[3], true);
      // Depth is at most 18 here, so the last slot written is 19 of the 20.
      u->visitPath[depth + 1] = portal->target;
      TraverseUniversePortals(area, depth + 1, target);
    }
    o3::FrustumPlaneSet(depth) = saved;
  }
  return true;
}

void DrawUniverseAreaMeshes(int32_t depth, UniverseArea* area) {
  UniverseRecord* u = g_universe;
  if (!u || !area) return;
  core::CoreData* core = core::GetCoreData();
  const int32_t polygons = core ? core->FramePolygonCount : 0;
  const int32_t calls = core ? core->FrameDrawCount : 0;
  auto draw = [u](MeshRecord* mesh) {
    // A mesh shared by several cells or areas, or met again on a second visit, is drawn once per
    // pass.
    if (!mesh || mesh->universeFrameStamp == u->frameStamp) return;
    mesh->universeFrameStamp = u->frameStamp;
    mesh->MutableRender().wireframe = u->showAreas[1];
    o3::Queue().DrawMesh(mesh);
  };
  // With universeMeshes filled, the area's lists are drawn whole, without a frustum test per mesh;
  // otherwise the area's cells are tested one by one.
  if (!u->universeMeshes.empty()) {
    for (const MeshSlotList& list : area->meshLists) {
      for (const auto& slot : list) {
        if (slot) draw(slot->mesh);
      }
    }
  } else {
    for (UniverseNode* node : area->nodes) {
      if (!node) continue;
      // A negative index turns into a huge number, fails the bounds checks below, and its cell is
      // drawn without a seen flag.
      const size_t cell = static_cast<size_t>(node->cellIndex);
      if (cell < u->seenFlags.size() && u->seenFlags[cell]) continue;
      if (!o3::IsBoxInFrustum(depth, node->centre.x, node->centre.y, node->centre.z, node->halfSize.x,
                              node->halfSize.y, node->halfSize.z))
        continue;
      for (MeshRecord* mesh : node->meshes) draw(mesh);
      // Set only after drawing, so a cell outside the frustum of one opening gets another chance
      // through the next.
      if (cell < u->seenFlags.size()) u->seenFlags[cell] = 1;
    }
  }
  // Covers the camera's own area only, as the areas behind its portals are drawn after this
  // returns. A polygon count going from 1200 to 1500 is stored as 300.
  if (depth == 0 && core) {
    u->statistics[0] = core->FramePolygonCount - polygons;
    u->statistics[1] = core->FrameDrawCount - calls;
  }
  area->visible = 1;
}

// ---- Area display ----

int32_t ShowUniverseAreas() {
  if (!g_universe) return 0;
  g_universe->showAreas[0] = g_universe->showAreas[1] = 1;
  return 1;
}
int32_t HideUniverseAreas() {
  if (!g_universe) return 0;
  g_universe->showAreas[0] = g_universe->showAreas[1] = 0;
  return 1;
}
void SetUniverseOption() {
  if (g_universe) g_universe->option = 1;
}
void ResetUniverseOption() {
  if (g_universe) g_universe->option = 0;
}
// A value other than 0 makes the walk count an area's second mesh list when it decides whether the
// area has meshes.
void SetUniverseValue(int32_t value) {
  if (g_universe) g_universe->traversalOption = value;
}

uint32_t PortalColour(int32_t kind) {
  return kind == 2 ? 0xff0000ffu : kind == 1 ? 0xff00ff00u : 0xffff0000u;
}

void DrawUniverseAreaBoxes() {
  UniverseRecord* u = g_universe;
  if (!u || u->nodeCount <= 0) return;
  for (size_t i = 0; i < u->areas.size(); ++i) {
    UniverseArea* area = u->areas[i].get();
    // Other areas show their boxes; the camera's own area shows its portals instead.
    if (static_cast<int32_t>(i) != CameraAreaNumber - 1) {
      if (area->displayNode) {
        DrawNodeEdges(area->displayNode.get());
        DrawNodeFaces(area->displayNode.get());
      }
      continue;
    }
    for (const auto& portal : area->portals) {
      if (!portal) continue;
      // Built once and kept, so later changes to the portal's box or kind do not reach the
      // display.
      if (!portal->displayNode) {
        portal->displayNode = std::make_unique<UniverseNode>();
        portal->displayNode->centre = portal->centre;
        portal->displayNode->halfSize = portal->halfSize;
        BuildNodeFaces(portal->displayNode.get(), true, PortalColour(portal->kind));
      }
      DrawNodeFaces(portal->displayNode.get());
    }
  }
  if (u->rayShown) DrawUniverseRayLine();
}

void DrawNodeFaces(const UniverseNode* node) {
  platform::Device* device = o3::QueueDevice();
  if (!device || !node) return;
  using platform::RenderState;
  const uint32_t saved = device->GetFVF();
  for (uint32_t stage = 0; stage < 4; ++stage) device->SetTexture(stage, nullptr);
  device->SetRenderState(RenderState::FillMode, platform::Fill::Solid);
  device->SetFVF(o3::kFvfXyz | o3::kFvfNormal | o3::kFvfDiffuse | o3::kFvfTex1);
  device->SetRenderState(RenderState::AlphaBlendEnable, 1u);
  // The result is source + target * (1 - source), which tints without hiding: full red over mid
  // grey gives red 1 and leaves green and blue at 0.5.
  device->SetRenderState(RenderState::SrcBlend, platform::Blend::One);
  device->SetRenderState(RenderState::DestBlend, platform::Blend::InvSrcColor);
  device->SetRenderState(RenderState::CullMode, platform::Cull::None);
  device->SetRenderState(RenderState::Lighting, 0u);
  // Without the depth test the faces show through walls, and without depth writes they hide
  // nothing drawn later.
  device->SetRenderState(RenderState::ZEnable, 0u);
  device->SetRenderState(RenderState::ZWriteEnable, 0u);
  for (const UniverseNodeFace& face : node->faces) {
    if (face.open == 1 && face.shown == 1)
      device->DrawPrimitiveUP(platform::PrimitiveType::TriangleStrip, 2, face.vertices, sizeof(UniverseBoxVertex));
  }
  device->SetRenderState(RenderState::AlphaBlendEnable, 0u);
  device->SetRenderState(RenderState::CullMode, platform::Cull::CCW);
  device->SetRenderState(RenderState::ZWriteEnable, 1u);
  device->SetRenderState(RenderState::ZEnable, 1u);
  device->SetFVF(saved);
}

void DrawNodeEdges(const UniverseNode* node) {
  platform::Device* device = o3::QueueDevice();
  if (!device || !node) return;
  using platform::RenderState;
  const uint32_t saved = device->GetFVF();
  device->SetFVF(o3::kFvfXyz);
  device->SetTexture(0, nullptr);
  device->SetRenderState(RenderState::AlphaBlendEnable, 0u);
  device->SetRenderState(RenderState::FillMode, platform::Fill::Solid);
  device->SetRenderState(RenderState::ZEnable, 0u);
  device->SetRenderState(RenderState::ZWriteEnable, 0u);
  const UVec3& c = node->centre;
  const UVec3& h = node->halfSize;
  // Each bit of the number picks a side: bit 0 for x, bit 1 for y, bit 2 for z. Corner 5 is +x,
  // -y, +z.
  auto corner = [&](int i) {
    return UVec3{c.x + ((i & 1) ? h.x : -h.x), c.y + ((i & 2) ? h.y : -h.y), c.z + ((i & 4) ? h.z : -h.z)};
  };
  // The two corners of an edge differ in one bit: the first four edges run along x, the next four
  // along y, the last four along z.
  static const int kEdges[12][2] = {{0, 1}, {2, 3}, {4, 5}, {6, 7}, {0, 2}, {1, 3},
                                    {4, 6}, {5, 7}, {0, 4}, {1, 5}, {2, 6}, {3, 7}};
  UVec3 lines[24];
  for (int e = 0; e < 12; ++e) {
    lines[2 * e] = corner(kEdges[e][0]);
    lines[2 * e + 1] = corner(kEdges[e][1]);
  }
  device->DrawPrimitiveUP(platform::PrimitiveType::LineList, 12, lines, sizeof(UVec3));
  device->SetFVF(saved);
  device->SetRenderState(RenderState::ZEnable, 1u);
  device->SetRenderState(RenderState::ZWriteEnable, 1u);
}

void DrawUniverseRayLine() {
  platform::Device* device = o3::QueueDevice();
  UniverseRecord* u = g_universe;
  if (!device || !u) return;
  using platform::RenderState;
  const uint32_t saved = device->GetFVF();
  device->SetFVF(o3::kFvfXyz);
  device->SetRenderState(RenderState::CullMode, platform::Cull::None);
  device->SetRenderState(RenderState::Lighting, 0u);
  // Stage 0 passes the diffuse colour on alone, so a texture still bound does not tint the line.
  device->SetTextureStageState(0, platform::TextureStageState::ColorOp, platform::TextureOp::SelectArg1);
  device->SetTextureStageState(0, platform::TextureStageState::ColorArg1, platform::ta::kDiffuse);
  const UVec3 line[2] = {u->rayStart, u->rayEnd};
  device->DrawPrimitiveUP(platform::PrimitiveType::LineList, 1, line, sizeof(UVec3));
  device->SetFVF(saved);
}

}  // namespace engine::world
