#pragma once
// The render queue: places every mesh's vertices and indices in device
// buffers (one per mesh, or pools shared by meshes of one vertex layout),
// keeps them in step with the meshes, collects and sorts the objects in use,
// culls them against the camera frustum into the first, normal, transparent
// and overlay draw lists, and caches the device states that mesh drawing set
// last so that each state is sent only when it changes.
#include <cstdint>
#include <list>
#include <memory>
#include <unordered_map>
#include <vector>

#include "engine/object3d/records.h"
#include "platform/device.h"

namespace engine::camera {
struct CameraRecord;
}
namespace engine::core {
struct CoreData;
}

namespace engine::object3d {

// A device vertex buffer and the meshes' share of it.
struct VertexPoolNode {
  uint32_t fvf = 0;
  VertexElement declaration[kDeclarationElements] = {kDeclarationEnd};
  int32_t declarationCount = 0;
  int32_t spaceUsed = 0;  // in 4-byte units
  int32_t capacity = 0;   // in vertices
  int32_t verticesUsed = 0;
  std::unique_ptr<platform::VertexBuffer> buffer;
  int32_t placements = 0;  // meshes ever placed in it
  // The device's layout object for a node of vertex format 0 (null when the
  // device has none, or the declaration maps onto a format code).
  std::unique_ptr<platform::VertexDeclaration> layout;
};

// A device index buffer of 16-bit indices and the meshes' share of it.
struct IndexPoolNode {
  int32_t capacity = 0;  // in indices
  int32_t indicesUsed = 0;
  std::unique_ptr<platform::IndexBuffer> buffer;
  int32_t placements = 0;
};

// Largest count a pooled buffer asks for: the device may report a maximum
// vertex index of millions, and a pool sized to it would take hundreds of
// megabytes for its first mesh. A mesh larger than this still gets a buffer
// of its own size.
constexpr int32_t kPoolVertexLimit = 65535;
constexpr int32_t kPoolIndexLimit = 65535 * 3;
// Distance given to first-list objects in distance sorting.
constexpr float kFirstListDistance = 10000000.0f;
// A texture key that matches no image number.
constexpr int32_t kNoTextureKey = -2147483647 - 1;

// What a mesh's texture stage states are made from, for meshes of at most
// kKeyedStages stages whose states depend on nothing else (no alpha factor,
// no texture coordinates from the camera).
constexpr int32_t kKeyedStages = 2;
constexpr int32_t kKeyedStageFields = 12;
struct StageStatesKey {
  int32_t count = -1;
  uint8_t pixelShaderOn = 0;
  uint8_t instanceAlpha = 0;
  uint8_t stageZeroTextureFactor = 0;
  int32_t fields[kKeyedStages][kKeyedStageFields] = {};
  bool operator==(const StageStatesKey&) const = default;
};

// The states the mesh drawing set last (ambient: 0 saved colour, 1 white, 2 black).
struct StateCache {
  platform::VertexBuffer* vertexBuffer = nullptr;
  platform::IndexBuffer* indexBuffer = nullptr;
  void* vertexShader = nullptr;
  int32_t vertexFormat = -1;
  bool layoutSet = false;
  int32_t lastTextureKey = kNoTextureKey;
  int32_t textureKey = kNoTextureKey;
  int32_t stagesInUse = 0;
  bool forceShader = true;
  bool forceStreams = true;
  int32_t wireframe = -1;
  int32_t lighting = -1;
  int32_t culling = -1;
  int32_t cullMode = -1;
  int32_t fog = -1;
  bool fogColourBlack = false;
  int32_t ambientState = -1;
  int32_t transparency = -1;
  int32_t alphaReference = -1;
  int32_t ghost = -1;
  int32_t ghostMode = -1;
  int32_t depthRead = -1;
  int32_t depthWrite = -1;
  int32_t depthBias = -1;
  // The stage states the last mesh set were made from, and the device's
  // stage-state count right after they were set: while that count holds,
  // a mesh of the same key finds them in place.
  StageStatesKey stagesKey;
  const platform::Device* stagesDevice = nullptr;
  uint64_t stagesSetAt = platform::Device::kUntrackedStageStates;
};

class ObjectManager {
 public:
  ObjectManager();
  ~ObjectManager();
  ObjectManager(const ObjectManager&) = delete;
  ObjectManager& operator=(const ObjectManager&) = delete;

  // ---- Life cycle ----
  // State cache cleared, default cull mode 3, flags to their start values, no camera.
  void Reset();
  // Releases both pools and every place that points into them (places of
  // meshes still alive are dropped, so those meshes are placed again).
  void ReleaseAll();

  // ---- Buffers ----
  // Places the mesh (own: a buffer of its own); false when no buffer can be
  // had or the mesh's data is inconsistent (indices beyond the vertex count,
  // counts beyond the arrays). A mesh that fails keeps no place.
  bool AddMesh(MeshRecord* mesh, bool own);
  // Releases the buffers that hold the mesh. Every other mesh placed in them
  // loses its place and is marked for ReaddMarkedMeshes (a place into a
  // released buffer would draw from freed memory); without repoolOthers the
  // search for such meshes runs only when a released buffer was shared.
  void RemoveMesh(MeshRecord* mesh, bool repoolOthers);
  bool AddObjectMeshes(ObjectRecord* object);
  void RemoveObjectMeshes(ObjectRecord* object);
  void RepoolObject(ObjectRecord* object);
  void ReaddMarkedMeshes();
  // Per pass: re-places the objects whose re-pool flag is set.
  bool RepoolChangedObjects();
  void CheckMeshChanges(ObjectRecord* object);
  void MarkObjectForRepool(ObjectRecord* object);
  void MarkListsDirty() { listsDirty_ = true; }
  // Left out of the per-frame walk until the next collection: an excluded
  // object, or a hidden one that is not glued and carries no clone or
  // instance (those are posed while hidden).
  static bool OutOfFrameWalk(const ObjectRecord* record);
  // Copies the mesh's vertices (and indices) into its place, writing only
  // that range of the device buffer. False without a place.
  bool UpdateMeshVertices(MeshRecord* mesh);
  bool UpdateMeshVertexRange(MeshRecord* mesh, int32_t first, int32_t last);
  // Per pass: sends the marked meshes of the objects that hold one.
  bool UploadChangedMeshes();
  void ClearTextureFromMeshes(platform::Texture* texture);

  // ---- Lists ----
  bool CollectAndSort();
  // Culls the candidates into the draw lists; `visit`, when given, is called
  // for each object found visible, after its camera distance is set, while
  // its record is still at hand.
  bool BuildDrawLists(void (*visit)(ObjectRecord*) = nullptr);
  // Asks the processor for the records that drawing list[at] and the few
  // objects after it will read (the object, its first limb, that limb's
  // mesh and what the mesh points at), a step further down that chain for
  // each nearer object, so that a walk over thousands of objects does not
  // wait on each record in turn. Reads only records already asked for.
  // Called for at = 0, 1, 2, ... of one list in turn.
  static void PrefetchForDraw(const std::vector<ObjectRecord*>& list, size_t at);
  // Empties the visible and draw lists (a frame that draws nothing).
  void ClearDrawLists();
  float CameraDistance(ObjectRecord* object);
  int32_t VisibleObjectCount() const { return static_cast<int32_t>(visible_.size()); }
  ObjectRecord* const* VisibleObjects() const { return visible_.data(); }
  void UpdateSpecialListFlag(ObjectRecord* object);
  void SetObjectTransparencyMode(ObjectRecord* object, int32_t mode);
  void RemoveObjectShadowAndReflection(ObjectRecord* object);

  const std::vector<ObjectRecord*>& FirstList() const { return first_; }
  const std::vector<ObjectRecord*>& NormalList() const { return normal_; }
  std::vector<ObjectRecord*>& TransparentList() { return transparent_; }
  const std::vector<ObjectRecord*>& OverlayList() const { return overlay_; }
  const std::vector<ObjectRecord*>& Candidates() const { return candidates_; }
  bool FirstListHasWork() const { return firstListWork_; }
  int32_t VertexPoolCount() const { return static_cast<int32_t>(vertexPool_.size()); }
  int32_t IndexPoolCount() const { return static_cast<int32_t>(indexPool_.size()); }

  // ---- Mesh drawing and the state cache ----
  // Draws the mesh; `followers` (meshes that MeshesDrawAlike with it, placed
  // in the same buffers) are drawn right after it with its states, in one
  // device call where the device can.
  bool DrawMesh(MeshRecord* mesh, const std::vector<MeshRecord*>* followers = nullptr);
  bool SetMeshRenderStates(MeshRecord* mesh);
  bool SetMeshTextureStages(MeshRecord* mesh);
  bool SetMeshMaterial(MeshRecord* mesh, const MaterialValues* material);
  bool SetMeshStreams(MeshRecord* mesh);
  bool SetMeshShaderState(MeshRecord* mesh);
  bool ResetRenderStates();
  bool EndPassStates();
  bool BeginPassStates();
  bool ResetCullMode();

  // ---- Stencil shadows (stencil.cpp) ----
  // Depth writes off, the stencil counting every pixel a volume passes, no colour written.
  bool BeginShadowStates();
  // Front faces count up where they fail the depth test, back faces down.
  void DrawShadowVolumes(int32_t limbCount, FrameRecord* const* limbs, MeshRecord* mesh);

  // ---- Settings ----
  int32_t sortMode = 0;
  uint8_t ownBuffersDefault = 1;
  uint8_t stencilShadowsOn = 1;
  int32_t defaultCullMode = 3;
  int32_t cullModeInForce = 3;
  float cameraFieldOfView = 0;
  float fieldOfViewInForce = 0;
  uint8_t flatColourMode = 0;
  uint32_t flatColour = 0;
  uint8_t instanceAlpha = 0;
  uint8_t stageZeroTextureFactor = 0;
  uint32_t savedFogColour = 0;
  uint32_t savedAmbientColour = 0;
  uint32_t shadowColour = 0;
  int32_t shadowLayerCount = 1;
  int32_t shadowStrength = 64;
  uint32_t reflectionColour = 0x40000000;
  camera::CameraRecord* camera = nullptr;
  StateCache cache;
  std::vector<platform::IndexedRun> runs;  // the draw of a mesh and its followers

  // The device the buffers were made on (a new device drops every place).
  platform::Device* bufferDevice = nullptr;

 private:
  // The device of the mesh being drawn (DrawMesh), else the queue's.
  platform::Device* MeshDevice() const;
  platform::Device* drawDevice_ = nullptr;
  core::CoreData* drawCore_ = nullptr;
  // The stage states of SetMeshTextureStages when they are not those in force.
  [[gnu::noinline]] void SendMeshTextureStages(platform::Device* device, MeshRecord* mesh);

  VertexPoolNode* FindOrMakeVertexNode(const MeshRecord* mesh, bool own, bool indexed, platform::Device* device);
  IndexPoolNode* FindOrMakeIndexNode(const MeshRecord* mesh, bool own, platform::Device* device);
  void ReleaseVertexNode(VertexPoolNode* node);
  void ReleaseIndexNode(IndexPoolNode* node);
  bool WriteVertices(VertexPoolNode* node, int32_t byteOffset, const uint8_t* data, size_t bytes);
  bool WriteIndices(IndexPoolNode* node, int32_t firstIndex, const MeshRecord* mesh);
  // Releases the nodes that no mesh of a used object points at any more
  // (objects deleted since the last pass leave their buffers behind).
  void ReleaseOrphanNodes();
  void SortByDistance(std::vector<ObjectRecord*>& list);
  // As PrefetchForDraw, for the culling walk over the candidates.
  void PrefetchForCulling(size_t at) const;
  // Sends every marked mesh of the object's limbs that are not excluded.
  void UploadObjectMeshes(ObjectRecord* record);

  std::list<std::unique_ptr<VertexPoolNode>> vertexPool_;
  std::list<std::unique_ptr<IndexPoolNode>> indexPool_;
  // Where each node sits in its pool, so that releasing one costs no walk.
  std::unordered_map<const void*, std::list<std::unique_ptr<VertexPoolNode>>::iterator> vertexWhere_;
  std::unordered_map<const void*, std::list<std::unique_ptr<IndexPoolNode>>::iterator> indexWhere_;
  std::vector<ObjectRecord*> candidates_;
  std::vector<ObjectRecord*> visible_;
  std::vector<ObjectRecord*> first_, transparent_, overlay_, normal_;
  uint64_t lastUsedGeneration_ = 0;  // the used set's generation the candidates were collected at
  // The used set's generation at the last re-pool walk: new objects come
  // with their own re-pool flag set, which only a walk finds.
  uint64_t repoolGeneration_ = ~uint64_t{0};
  std::vector<int32_t> uploadOwners_;  // scratch: the objects holding marked meshes
  bool uploadMarksLeft_ = false;       // the last upload left marks set
  bool listsDirty_ = true;
  bool repool_ = false;
  bool firstListWork_ = false;
};

// The module's one render queue.
ObjectManager& Queue();
// Takes a mesh that is going away out of the queue's record of which meshes
// each pool node holds (its place itself goes with the mesh).
void ForgetMeshPlace(MeshRecord* mesh);

// The seven mesh slots of a limb that the queue places: mesh, shadow mesh,
// bound-box mesh, bound-sphere mesh and the three level meshes.
template <class F>
void ForEachLimbMesh(FrameRecord* limb, F&& visit) {
  MeshRecord* slots[7] = {limb->mesh,        limb->ShadowMesh(), limb->BoundBoxMesh(), limb->BoundSphereMesh(),
                          limb->Level1Mesh(), limb->Level2Mesh(), limb->Level3Mesh()};
  for (MeshRecord* mesh : slots) {
    if (mesh) visit(mesh);
  }
}

// The display's device, null while none is open.
platform::Device* QueueDevice();
// The camera whose pass is running (the core's loop camera; outside the loop
// the core's current camera), and its record (null when it does not exist).
int32_t PassCameraNumber();
camera::CameraRecord* PassCameraRecord();

}  // namespace engine::object3d
