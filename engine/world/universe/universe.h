#pragma once
// The static universe: the unmoving geometry of a level cut into cubic cells of
// 100 units (nodes), grouped into box-shaped rooms (areas) joined by openings
// (portals). It draws only what the camera sees through the portals, tells
// tracked objects whether their room is seen, and gives rays and a sliding
// ellipsoid walls to hit.
#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include "engine/object3d/frame.h"
#include "platform/math/math.h"

namespace engine::object3d {
struct ObjectRecord;
struct MeshRecord;
struct FrameRecord;
}  // namespace engine::object3d
namespace engine::camera {
struct CameraRecord;
}

namespace engine::world {

using UVec3 = platform::math::Vec3;

// Position + normal + diffuse colour + one texture pair.
struct UniverseBoxVertex {
  float x = 0, y = 0, z = 0;
  float nx = 0, ny = 0, nz = 0;
  uint32_t colour = 0;
  float u = 0, v = 0;
};
static_assert(sizeof(UniverseBoxVertex) == 36);

// Faces: 0 the -z side, 1 +z, 2 +y, 3 -y, 4 +x, 5 -x. Opposite faces: 0/1, 2/3, 4/5.
struct UniverseNodeFace {
  UniverseBoxVertex vertices[4];  // triangle-strip order
  object3d::MeshRecord* cover = nullptr;
  uint8_t open = 1;   // passable
  uint8_t shown = 1;  // drawn by the display when open is 1 too
  int32_t coverKind = 0;
};

// Corners in ellipsoid space: world x / 10, y / 30, z / 10; then the mesh's collision tag.
struct UniverseTriangle {
  float corners[9] = {};
  int32_t tag = 0;
};
static_assert(sizeof(UniverseTriangle) == 40);
constexpr float kTriangleScale[3] = {10.0f, 30.0f, 10.0f};

struct UniverseNode {
  std::vector<object3d::MeshRecord*> meshes;  // not owned
  UniverseNodeFace faces[6];
  uint32_t skipFaces = 0;
  uint32_t meshVertexTotal = 0;
  uint8_t inArea = 0;
  UVec3 centre{0, 0, 0};
  UVec3 halfSize{0, 0, 0};
  UniverseNode* neighbours[6] = {};
  std::vector<UniverseTriangle> triangles;
  UVec3 triangleMin{999999.0f, 999999.0f, 999999.0f};  // world units
  UVec3 triangleMax{-999999.0f, -999999.0f, -999999.0f};
  int32_t cellIndex = 0;
  // Faces of the openings a node BSP tree found (their number is skipFaces); nothing draws them.
  std::vector<UniverseNodeFace> bspFaces;
};

// Direction of travel from the owning area into the target: 0 +z, 1 -z, 2 +y, 3 -y, 4 -x, 5 +x.
struct UniversePortal {
  int32_t target = 0;
  int32_t direction = 0;
  int32_t kind = 0;  // 1: a partly covering mesh lies in the opening
  UVec3 boxMin{0, 0, 0}, boxMax{0, 0, 0};
  UVec3 centre{0, 0, 0}, halfSize{0, 0, 0};
  UVec3 corners[4] = {};
  std::unique_ptr<UniverseNode> displayNode;  // made on first display
};

// One mesh pointer held separately, so that several areas' lists share it.
struct MeshSlot {
  object3d::MeshRecord* mesh = nullptr;
};
using MeshSlotList = std::vector<std::shared_ptr<MeshSlot>>;

struct UniverseArea {
  UVec3 boxMin{100000.0f, 100000.0f, 100000.0f};
  UVec3 boxMax{-100000.0f, -100000.0f, -100000.0f};
  UVec3 cornerSum{0, 0, 0};
  MeshSlotList meshLists[3];
  int32_t portalCount = 0;
  std::vector<std::unique_ptr<UniversePortal>> portals;
  int32_t cornerCount = 0;
  std::vector<UniverseNode*> nodes;
  std::unique_ptr<UniverseNode> displayNode;
  uint8_t visible = 0;
};

// One limb waiting to be taken into the universe.
struct UniverseBuildInput {
  object3d::FrameRecord* limb = nullptr;
  object3d::ObjectRecord* object = nullptr;
  int32_t number = 0;
  int32_t collisionMode = 0;  // 0 own triangles, 1 box, 2 cell grid, else none
  int32_t shadowMode = 0;
};

struct UniverseShadowCaster {
  object3d::MeshRecord* mesh = nullptr;
  platform::math::Mat4 matrix;
};

// A stencil shadow light: the casters it has volumes for (indices into the
// universe's casters) and one volume mesh per caster (owned).
struct UniverseShadowLight {
  UVec3 position{0, 0, 0};
  float range = 0;
  std::vector<size_t> casters;
  std::vector<object3d::MeshRecord*> shadowMeshes;
};

constexpr int32_t kVisitPathSlots = 20;
constexpr uint32_t kMaxUniverseCells = 8000000;

struct UniverseRecord {
  std::unique_ptr<UniverseNode> root;
  std::unique_ptr<UniverseNode[]> nodes;  // node count + 1 (the last a spare)
  std::vector<UniverseNode*> cellGrid;    // empty when it could not be had
  uint32_t cellCount = 0;
  std::vector<uint8_t> seenFlags;
  uint8_t showAreas[2] = {0, 0};  // area boxes shown, wireframe areas
  bool hasRootNode = false;
  uint8_t option = 0;
  uint8_t built = 0;
  uint8_t rayShown = 0;
  UVec3 rayStart{0, 0, 0}, rayEnd{0, 0, 0};
  platform::math::Vec3 boundsMax{-1000000.0f, -1000000.0f, -1000000.0f};
  platform::math::Vec3 boundsMin{1000000.0f, 1000000.0f, 1000000.0f};
  UVec3 meanNodeCentre{0, 0, 0};
  int32_t nodeCount = 0;
  int32_t gridSize[3] = {0, 0, 0};
  int32_t gridOrigin[3] = {0, 0, 0};
  camera::CameraRecord* camera = nullptr;
  platform::math::Vec3 nodeHalfSize{0, 0, 0};  // the root node's half sizes
  std::vector<UniverseBuildInput> buildInput;
  std::vector<object3d::MeshRecord*> buildMeshes;  // owned
  std::vector<int32_t> collisionModes;
  std::vector<object3d::MeshRecord*> alternativeMeshes;  // owned, entries may be null
  std::vector<object3d::ObjectRecord*> tracked;
  std::vector<int32_t> trackedAreas;  // tracked slots: 0 per entry, removed with it
  uint32_t boxColour = 0;
  object3d::MeshRecord* overlayMesh = nullptr;  // owned
  // The decal ring: where the next decal goes, the most triangles drawn so far,
  // the last frame of the decal picture and its cells.
  uint32_t overlayWrite = 0;
  uint32_t overlayHighWater = 0;
  int32_t overlayLastFrame = 0;
  int32_t overlayColumns = 1;
  float overlayCellWidth = 1.0f;
  float overlayCellHeight = 1.0f;
  std::vector<UniverseShadowCaster> shadowCasters;
  std::vector<UniverseShadowLight> shadowLights;  // by light number; entry 0 never set
  uint32_t frameStamp = 0;
  int32_t visitPath[kVisitPathSlots] = {};
  int32_t traversalOption = 0;
  int32_t storedValue = 0;
  std::vector<std::unique_ptr<UniverseArea>> areas;
  std::vector<object3d::FrustumSet> seenPlaneSets;
  std::vector<object3d::MeshRecord*> boxMeshes;
  std::vector<object3d::MeshRecord*> universeMeshes;  // of a loaded or saved universe
  std::vector<float> triangles;       // the slide's triangle buffer, nine floats a triangle
  std::vector<int32_t> triangleTags;  // one per gathered triangle
  // Area polygons, area draw calls, slide triangles, slides.
  int32_t statistics[4] = {0, 0, 0, 0};

  UniverseRecord() = default;
  UniverseRecord(const UniverseRecord&) = delete;
  UniverseRecord& operator=(const UniverseRecord&) = delete;
};

// 1 + the index of the area holding the camera (0 none), and the number of areas.
inline int32_t CameraAreaNumber = 0;
inline int32_t UniverseAreaCount = 0;

// ---- Record and per-frame steps ----
UniverseRecord* ConstructUniverse();
void DestroyUniverse(UniverseRecord* universe);
// Makes the root node once; false when there is one already.
int32_t SetUniverseNodeSize(UniverseRecord* universe, float x, float y, float z);
// Appends the object to the tracked objects (twice when added twice).
int32_t AddDynamicObjectToUniverse(object3d::ObjectRecord* record);
// Removes the first tracked entry of the object; always shows its area again.
int32_t RemoveDynamicObjectFromUniverse(object3d::ObjectRecord* record);
// An object being deleted: every tracked entry goes, so that none is left dangling.
void ForgetDeletedObjectInUniverse(object3d::ObjectRecord* record);
UniverseRecord* CurrentUniverse();
// The per-pass step run before the object lists are drawn; false without a root node.
int32_t UpdateUniverseObjects();
void ResetUniverseWorldMatrix();
bool UniverseBoxesOverlap(const UVec3& minA, const UVec3& maxA, const UVec3& minB, const UVec3& maxB);
bool IsAheadInDirection(int32_t direction, const UVec3& point, const UVec3& eye);
bool TraverseUniversePortals(UniverseArea* previous, int32_t depth, UniverseArea* area);
void DrawUniverseAreaMeshes(int32_t depth, UniverseArea* area);

// ---- Build ----
int32_t AddLimbToUniverse(int32_t object, int32_t limb, int32_t collisionMode, int32_t collisionTag,
                          int32_t shadowMode, int32_t requestedKind);
int32_t AddObjectToUniverse(int32_t object, int32_t collisionMode, int32_t collisionTag, int32_t shadowMode,
                            int32_t requestedKind);
bool TakeUniverseBuildInput();
int32_t BuildUniverse();
void TransformMeshVertices(object3d::MeshRecord* mesh, int32_t first, int32_t end, const platform::math::Mat4& m);
bool IsMeshInsideNode(const UniverseNode* node, const object3d::MeshRecord* mesh);
int32_t UniverseNoOp(int32_t value);
void ClassifyUniverseMeshes();
void ComputeUniverseBounds();
void BuildUniverseCells(bool filling);
void AssignMeshesToNodes();
void LinkUniverseNeighbours();
void BuildNodeFaces(UniverseNode* node, bool setBytes, uint32_t colour);
void AssignMeshesToNodeFaces(UniverseNode* node);
bool NodeOverlapsBox(const UniverseNode* node, const UVec3& min, const UVec3& max);
bool NodeContainsPoint(const UniverseNode* node, const UVec3& point);
void AddMeshToNode(UniverseNode* node, object3d::MeshRecord* mesh);
void AddMeshTrianglesToNode(UniverseNode* node, const object3d::MeshRecord* mesh, int32_t tag);
void AddUniverseShadowCaster(object3d::MeshRecord* mesh, const platform::math::Mat4& matrix);

// ---- Areas and portals ----
// The cell index of a coordinate on an axis (0 x, 1 y, 2 z).
int32_t UniverseCellOf(const UniverseRecord* universe, int axis, float coordinate);
UniverseNode* UniverseCellNode(const UniverseRecord* universe, int32_t x, int32_t y, int32_t z);
bool IsCellFaceOpen(int32_t face, int32_t x, int32_t y, int32_t z, int32_t* kind);
bool BuildUniverseAreas();
bool BuildUniversePortals();
void ComputeNodeTriangleBounds();
void AddUniversePortal(UniverseArea* area, int32_t target, int32_t direction, const UVec3& min, const UVec3& max,
                       int32_t kind);
void ComputeAreaBounds(UniverseArea* area);
bool BoxOverlapsAnyArea(int32_t face, int32_t xlo, int32_t ylo, int32_t zlo, int32_t xhi, int32_t yhi, int32_t zhi);

// ---- Rays, slide and queries ----
int32_t CastUniverseRay(float x1, float y1, float z1, float x2, float y2, float z2);
int32_t CastRayThroughAreas(const UVec3& start, const UVec3& end);
bool IntersectRayWithMesh(object3d::MeshRecord* mesh, const UVec3& start, const UVec3& end, float* best, float* u,
                          float* v, object3d::MeshRecord** hitMesh, int32_t* triangle, bool report);
bool RayHitsMesh(object3d::MeshRecord* mesh, const UVec3& start, const UVec3& end);
bool IsSegmentBlockedByMesh(const object3d::MeshRecord* mesh, const UVec3& p1, const UVec3& p2);
int32_t SlideUniverseEllipsoid(float x1, float y1, float z1, float x2, float y2, float z2, float heightFactor);
bool IsBoxVisibleThroughPortals(int32_t areaNumber, const UVec3& eye, const UVec3& centre, const UVec3& halfSize);
bool SearchPortalsForBox(const UVec3& eye, const UVec3& centre, const UVec3& halfSize, UniverseArea* previous,
                         int32_t depth, UniverseArea* area);
void CollectMeshesInBox(const UVec3& a, const UVec3& b);
void CollectNodeMeshes(std::vector<object3d::MeshRecord*>& out);
void CollectUniverseMeshes(std::vector<object3d::MeshRecord*>& out);
// The mesh the last reported universe ray hit (for decals).
object3d::MeshRecord* LastUniverseRayMesh();
// A new or destroyed universe has no last ray hit.
void ForgetLastUniverseRay();

// ---- Area display ----
int32_t ShowUniverseAreas();
int32_t HideUniverseAreas();
void SetUniverseOption();
void ResetUniverseOption();
void SetUniverseValue(int32_t value);
void DrawUniverseAreaBoxes();
void DrawNodeFaces(const UniverseNode* node);
void DrawNodeEdges(const UniverseNode* node);
void DrawUniverseRayLine();
// Opaque blue for kind 2, green for kind 1, red otherwise.
uint32_t PortalColour(int32_t kind);

}  // namespace engine::world
