#pragma once
#include <vector>

#include "engine/core/entries/module.h"

namespace platform {
class Device;
class Texture;
}
namespace platform::math {
struct Mat4;
}

namespace engine::camera {
struct CameraRecord;  // engine/camera/camera_record.h
}

namespace engine::object3d {
struct ObjectRecord;
struct MeshRecord;
struct FrameRecord;
struct PlatformMesh;
struct VertexElement;
}
namespace engine::world {
struct UniverseRecord;
}

namespace engine::core {

struct CameraEntries : ModuleEntries {
  void (*BeginCameraLoop)(int32_t noClear) = nullptr;
  int32_t (*GetPassCamera)() = nullptr;
  int32_t (*NextCamera)(int32_t prepare) = nullptr;  // 1 after the last camera
  void (*RestoreCameraTarget)(int32_t mode) = nullptr;
  void (*PreLoop)() = nullptr;  // optional pre-loop entry (not filled)
  void (*CameraPass)() = nullptr;  // registered at 4000 (empty)
  // The camera's record (projection, then view, 16 floats each), null when
  // the camera does not exist; it also becomes the record RefreshCameraView
  // works on.
  engine::camera::CameraRecord* (*GetCameraRecordEntry)(int32_t camera) = nullptr;
  // What the object library takes: place a camera, read its position, aim
  // the current camera at a new object, rebuild the addressed camera's view,
  // and set the current camera's field of view (degrees).
  void (*PositionCameraEntry)(int32_t camera, float x, float y, float z) = nullptr;
  float (*CameraPositionXEntry)(int32_t camera) = nullptr;
  float (*CameraPositionYEntry)(int32_t camera) = nullptr;
  float (*CameraPositionZEntry)(int32_t camera) = nullptr;
  void (*AutoCameraFocusEntry)(float x, float y, float z, float size) = nullptr;
  void (*RefreshCameraView)() = nullptr;
  void (*SetCameraFOV)(float degrees) = nullptr;
};

struct Object3dEntries : ModuleEntries {
  void (*Pass1000)() = nullptr;   // update, cull, first list
  void (*Pass2000)() = nullptr;   // stencil clear or reflected view
  void (*Pass8000)() = nullptr;   // normal list
  void (*Pass10000)() = nullptr;  // transparent list
  void (*Pass11000)() = nullptr;  // shadow quad or mirror tint
  void (*Pass13000)() = nullptr;  // overlay list
  void (*ApplyAutomaticCollision)() = nullptr;
  void (*StoreAutomaticCollisionPositions)() = nullptr;
  int32_t (*ScreenEffect)(int32_t mode) = nullptr;  // 0 asks, 1 draws

  // Records and services the collision library, the static world and the terrain use.
  object3d::ObjectRecord* (*GetObjectRecordEntry)(int32_t object) = nullptr;  // null unless it passes the check
  int32_t (*CalculateObjectBounds)(object3d::ObjectRecord* record, int32_t mode) = nullptr;  // 1 on success
  int32_t (*SetupNewObject)(int32_t object, float focusSize) = nullptr;
  void (*AddObjectDeleteCallback)(int32_t object, void (*callback)(int32_t object, int32_t value),
                                  int32_t value) = nullptr;
  // Command entries other modules take (each behaves as its command).
  int32_t (*ObjectExistEntry)(int32_t object) = nullptr;
  void (*DeleteObjectEntry)(int32_t object) = nullptr;
  void (*PositionObjectEntry)(int32_t object, float x, float y, float z) = nullptr;
  void (*RotateObjectEntry)(int32_t object, float x, float y, float z) = nullptr;
  void (*ScaleObjectEntry)(int32_t object, float x, float y, float z) = nullptr;
  void (*YRotateObjectEntry)(int32_t object, float angle) = nullptr;
  void (*PointObjectEntry)(int32_t object, float x, float y, float z) = nullptr;
  float (*ObjectPositionXEntry)(int32_t object) = nullptr;
  float (*ObjectPositionYEntry)(int32_t object) = nullptr;
  float (*ObjectPositionZEntry)(int32_t object) = nullptr;
  float (*ObjectAngleXEntry)(int32_t object) = nullptr;
  float (*ObjectAngleYEntry)(int32_t object) = nullptr;
  float (*ObjectAngleZEntry)(int32_t object) = nullptr;
  void (*OffsetLimbEntry)(int32_t object, int32_t limb, float x, float y, float z) = nullptr;
  // Model files: load into a number (as the command), read a file into a new
  // record (null on failure; the caller owns it), save a record as a native file (1 on success).
  void (*LoadObjectEntry)(const char* file, int32_t object) = nullptr;
  object3d::ObjectRecord* (*LoadObjectFile)(const char* path) = nullptr;
  int32_t (*SaveObjectFile)(const char* path, object3d::ObjectRecord* record) = nullptr;
  // Primitive objects the collision library and the battle make (each behaves as its command).
  void (*MakeObjectBoxEntry)(int32_t object, float width, float height, float depth) = nullptr;
  void (*MakeObjectSphereEntry)(int32_t object, float diameter) = nullptr;
  void (*MakeObjectPlaneEntry)(int32_t object, float width, float height) = nullptr;
  void (*MakeObjectFromMeshEntry)(int32_t object, int32_t mesh, int32_t image) = nullptr;
  void (*MakeObjectFromLimbEntry)(int32_t newObject, int32_t object, int32_t limb) = nullptr;
  // Mesh services the terrain, the collision library and the static world use on their own meshes.
  int32_t (*GetFVFLayout)(const object3d::MeshRecord* mesh, int32_t* layout48) = nullptr;  // 1 when laid out
  int32_t (*SetupMeshData)(object3d::MeshRecord* mesh, int32_t format, int32_t vertexCount,
                           int32_t indexCount) = nullptr;  // 1 when set up
  int32_t (*ConvertMeshToUnindexed)(object3d::MeshRecord* mesh) = nullptr;  // 1 when converted
  void (*ConvertMeshFVF)(object3d::MeshRecord* mesh, int32_t format) = nullptr;
  // What the heightmap terrain binds besides the entries above.
  int32_t (*CreateObjectWithLimbs)(int32_t object, const char* name, int32_t limbCount) = nullptr;  // 1 when made
  void (*TextureObjectEntry)(int32_t object, int32_t image) = nullptr;
  void (*SetDetailMappingOnEntry)(int32_t object, int32_t image) = nullptr;
  void (*CalculateMeshBounds)(object3d::MeshRecord* mesh) = nullptr;
  // The platform mesh belongs to the caller (delete it); null when refused.
  object3d::PlatformMesh* (*CreateD3DXMeshFromMesh)(object3d::MeshRecord* mesh, const object3d::VertexElement* declaration,
                                                    int32_t format) = nullptr;
  void (*CopyD3DXMeshToMesh)(object3d::MeshRecord* mesh, const object3d::PlatformMesh* platformMesh) = nullptr;
  int32_t (*AllocateObjectCustomData)(object3d::ObjectRecord* record, int32_t size) = nullptr;  // 1 when allocated
  // Animation commands other modules take (each behaves as its command).
  float (*ObjectFrameEntry)(int32_t object) = nullptr;
  void (*SetObjectFrameEntry)(int32_t object, float frame) = nullptr;
  void (*SetObjectSpeedEntry)(int32_t object, int32_t speed) = nullptr;
  int32_t (*TotalObjectFramesEntry)(int32_t object) = nullptr;
  int32_t (*ObjectPlayingEntry)(int32_t object) = nullptr;
  int32_t (*ObjectLoopingEntry)(int32_t object) = nullptr;
  void (*AppendObjectAnimationEntry)(const char* file, int32_t object, int32_t frame) = nullptr;
  // Drawing switches the collision library's bounds display sets (each behaves as its command).
  void (*SetObjectWireframeEntry)(int32_t object, int32_t on) = nullptr;
  void (*SetObjectCullEntry)(int32_t object, int32_t mode) = nullptr;
  // The record of an object or of an instance (which GetObjectRecordEntry refuses), null when none.
  object3d::ObjectRecord* (*GetObjectOrInstanceRecordEntry)(int32_t object) = nullptr;
  // Limb services the object line test uses: bring a limb's combined matrix up to date,
  // make a strip mesh a triangle list (1 when converted), take note of changed meshes.
  void (*CombineLimbMatrixEntry)(object3d::ObjectRecord* record, object3d::FrameRecord* limb,
                                 const object3d::MeshRecord* mesh) = nullptr;
  int32_t (*ConvertStripToTriangleListEntry)(object3d::MeshRecord* mesh) = nullptr;
  void (*CheckMeshChangesEntry)(object3d::ObjectRecord* record) = nullptr;
  // What the object collision walks: the used objects in order and their records (both
  // valid until the used set changes), a record by number without a check or an error
  // (null when the slot is empty), a limb's world data, direction vectors.
  const std::vector<int32_t>& (*UsedObjectsEntry)() = nullptr;
  const std::vector<object3d::ObjectRecord*>& (*UsedObjectRecordsEntry)() = nullptr;
  object3d::ObjectRecord* (*ObjectInSlotEntry)(int32_t object) = nullptr;
  void (*UpdateLimbWorldDataEntry)(object3d::ObjectRecord* record, object3d::FrameRecord* limb) = nullptr;
  void (*UpdateObjectDirectionVectorsEntry)(object3d::ObjectRecord* record) = nullptr;
  // Limb-tree edits (each behaves as its command).
  void (*AddLimbEntry)(int32_t object, int32_t limb, int32_t mesh) = nullptr;
  void (*RemoveLimbEntry)(int32_t object, int32_t limb) = nullptr;
  void (*LinkLimbEntry)(int32_t object, int32_t parent, int32_t child) = nullptr;
  void (*ChangeLimbMeshEntry)(int32_t object, int32_t limb, int32_t mesh) = nullptr;
  void (*TextureLimbEntry)(int32_t object, int32_t limb, int32_t image) = nullptr;
  void (*ListObjectLimbsEntry)(int32_t object) = nullptr;
  int32_t (*MeshExistEntry)(int32_t mesh) = nullptr;
  // Mesh-table commands (each behaves as its command).
  void (*MakeMeshFromObjectEntry)(int32_t mesh, int32_t object) = nullptr;
  void (*MakeMeshFromObjectExEntry)(int32_t mesh, int32_t object, int32_t flag) = nullptr;
  void (*MakeReducedMeshEntry)(int32_t mesh, int32_t targetVertices, int32_t newMesh) = nullptr;
  void (*MakeMeshVoxelGridEntry)(int32_t mesh, float a, float b, int32_t nx, int32_t ny, int32_t nz) = nullptr;
  void (*DeleteMeshEntry)(int32_t mesh) = nullptr;
  // Mesh rebuilds the static world uses: the voxel rebuild (mesh, 0, 0, nx, ny, nz), the
  // coverage test (0, 1 or 2), and the shadow volume update (x, y, z, range, caster,
  // volume, caster matrix or null, 0).
  void (*BuildMeshVoxelGrid)(object3d::MeshRecord* mesh, int32_t a, int32_t b, int32_t nx, int32_t ny,
                             int32_t nz) = nullptr;
  int32_t (*BuildMeshCellGrid)(object3d::MeshRecord* mesh, int32_t nx, int32_t ny, int32_t nz) = nullptr;
  void (*BakeBonesIntoMeshIfAny)(float x, float y, float z, float range, const object3d::MeshRecord* caster,
                                 object3d::MeshRecord* volume, const platform::math::Mat4* matrix,
                                 int32_t unused) = nullptr;
  // Limb-tree copies and ungluing, which no command reaches.
  object3d::FrameRecord* (*CopyFrameTree)(const object3d::FrameRecord* frame, object3d::FrameRecord* parent) = nullptr;
  void (*MakeObjectFromWholeLimbEntry)(int32_t newObject, int32_t object, int32_t limb) = nullptr;
  void (*UnglueAllObjectsEntry)() = nullptr;
  // Object queries other modules take: the record of an object or instance (null when the
  // number check fails, which records its code), the display's device, and the query
  // commands (each behaves as its command).
  object3d::ObjectRecord* (*GetObjectRecord)(int32_t object) = nullptr;
  platform::Device* (*SharedD3DDevice)() = nullptr;
  int32_t (*ObjectVisibleEntry)(int32_t object) = nullptr;
  int32_t (*ObjectScreenXEntry)(int32_t object) = nullptr;
  int32_t (*ObjectScreenYEntry)(int32_t object) = nullptr;
  int32_t (*ObjectInScreenEntry)(int32_t object) = nullptr;
  int32_t (*PickObjectEntry)(int32_t screenX, int32_t screenY, int32_t first, int32_t last) = nullptr;
  float (*ObjectSizeEntry)(int32_t object) = nullptr;
  float (*ObjectSizeExEntry)(int32_t object, int32_t scaled) = nullptr;
  float (*ObjectSizeXEntry)(int32_t object) = nullptr;
  float (*ObjectSizeYEntry)(int32_t object) = nullptr;
  float (*ObjectSizeZEntry)(int32_t object) = nullptr;
  float (*ObjectSizeXExEntry)(int32_t object, int32_t scaled) = nullptr;
  float (*ObjectSizeYExEntry)(int32_t object, int32_t scaled) = nullptr;
  float (*ObjectSizeZExEntry)(int32_t object, int32_t scaled) = nullptr;
  // Vertex-data editing the collision library reads and shapes meshes with (each behaves
  // as its command); PerformCsgOnMesh runs boolean operation 1 to 3 on the locked mesh.
  void (*LockVertexDataForLimb)(int32_t object, int32_t limb, int32_t mode) = nullptr;
  void (*LockVertexDataForMesh)(int32_t mesh) = nullptr;
  void (*UnlockVertexData)() = nullptr;
  void (*SetVertexDataPosition)(int32_t vertex, float x, float y, float z) = nullptr;
  void (*SetVertexDataNormals)(int32_t vertex, float nx, float ny, float nz) = nullptr;
  int32_t (*GetVertexDataVertexCount)() = nullptr;
  int32_t (*GetVertexDataIndexCount)() = nullptr;
  float (*GetVertexDataPositionX)(int32_t vertex) = nullptr;
  float (*GetVertexDataPositionY)(int32_t vertex) = nullptr;
  float (*GetVertexDataPositionZ)(int32_t vertex) = nullptr;
  float (*GetVertexDataNormalsX)(int32_t vertex) = nullptr;
  float (*GetVertexDataNormalsY)(int32_t vertex) = nullptr;
  float (*GetVertexDataNormalsZ)(int32_t vertex) = nullptr;
  void (*PerformCsgOnMesh)(int32_t mesh, int32_t operation) = nullptr;
  // The mesh side of the memory-block mesh exchange (engine/object3d/mesh_exchange.h).
  void (*MakeMemblockFromMeshEntry)(int32_t mesh, int32_t* format, int32_t* vertexSize, int32_t* vertexCount,
                                    uint8_t** data, int32_t* bytes, int32_t mode) = nullptr;
  int32_t (*MakeMeshFromMemblockEntry)(int32_t mesh, int32_t format, int32_t vertexSize, const uint8_t* data,
                                       int32_t vertexCount) = nullptr;
  // Device capability answers (engine/object3d/device_caps.h): each flag entry 1 or 0.
  uint8_t (*DeviceCapCalibrateGammaEntry)() = nullptr;
  uint8_t (*DeviceCapFullscreenGammaEntry)() = nullptr;
  uint8_t (*DeviceCapBltSysToNonLocalEntry)() = nullptr;
  uint8_t (*DeviceCapRenderAfterFlipEntry)() = nullptr;
  uint8_t (*DeviceCapDrawPrimTLVertexEntry)() = nullptr;
  uint8_t (*DeviceCapHWTransformAndLightEntry)() = nullptr;
  uint8_t (*DeviceCapSeparateTextureMemoriesEntry)() = nullptr;
  uint8_t (*DeviceCapTextureSystemMemoryEntry)() = nullptr;
  uint8_t (*DeviceCapTextureVideoMemoryEntry)() = nullptr;
  uint8_t (*DeviceCapTextureNonLocalVidMemEntry)() = nullptr;
  uint8_t (*DeviceCapTLVertexSystemMemoryEntry)() = nullptr;
  uint8_t (*DeviceCapTLVertexVideoMemoryEntry)() = nullptr;
  uint8_t (*DeviceCapBlendOpEntry)() = nullptr;
  uint8_t (*DeviceCapClipPlaneScaledPointsEntry)() = nullptr;
  uint8_t (*DeviceCapClipTLVertsEntry)() = nullptr;
  uint8_t (*DeviceCapColorWriteEnableEntry)() = nullptr;
  uint8_t (*DeviceCapCullCCWEntry)() = nullptr;
  uint8_t (*DeviceCapCullCWEntry)() = nullptr;
  uint8_t (*DeviceCapSeparateAlphaBlendEntry)() = nullptr;
  uint8_t (*DeviceCapColorPerspectiveEntry)() = nullptr;
  uint8_t (*DeviceCapDitherEntry)() = nullptr;
  uint8_t (*DeviceCapFogRangeEntry)() = nullptr;
  uint8_t (*DeviceCapFogTableEntry)() = nullptr;
  uint8_t (*DeviceCapFogVertexEntry)() = nullptr;
  uint8_t (*DeviceCapMipmapLodBiasEntry)() = nullptr;
  uint8_t (*DeviceCapWBufferEntry)() = nullptr;
  uint8_t (*DeviceCapWFogEntry)() = nullptr;
  uint8_t (*DeviceCapZFogEntry)() = nullptr;
  uint8_t (*DeviceCapTextureAlphaEntry)() = nullptr;
  uint8_t (*DeviceCapCubeMapEntry)() = nullptr;
  uint8_t (*DeviceCapMipCubeMapEntry)() = nullptr;
  uint8_t (*DeviceCapMipMapEntry)() = nullptr;
  uint8_t (*DeviceCapMipVolumeMapEntry)() = nullptr;
  uint8_t (*DeviceCapNonPow2ConditionalEntry)() = nullptr;
  uint8_t (*DeviceCapPerspectiveEntry)() = nullptr;
  uint8_t (*DeviceCapProjectedEntry)() = nullptr;
  uint8_t (*DeviceCapSquareOnlyEntry)() = nullptr;
  uint8_t (*DeviceCapVolumeMapEntry)() = nullptr;
  uint8_t (*DeviceCapLineAlphaCmpEntry)() = nullptr;
  uint8_t (*DeviceCapLineBlendEntry)() = nullptr;
  uint8_t (*DeviceCapLineFogEntry)() = nullptr;
  uint8_t (*DeviceCapLineTextureEntry)() = nullptr;
  uint8_t (*DeviceCapLineZTestEntry)() = nullptr;
  uint8_t (*DeviceCapSeparateAlphaBlendSecondEntry)() = nullptr;
  uint8_t (*DeviceCapBltSysToNonLocalSecondEntry)() = nullptr;
  int32_t (*DeviceCapDeviceTypeEntry)() = nullptr;
  int32_t (*DeviceCapMaxTextureWidthEntry)() = nullptr;
  int32_t (*DeviceCapMaxTextureHeightEntry)() = nullptr;
  int32_t (*DeviceCapMaxVolumeExtentEntry)() = nullptr;
  int32_t (*DeviceCapMaxVertexShaderConstEntry)() = nullptr;
  int32_t (*DeviceCapMaxActiveLightsEntry)() = nullptr;
  float (*DeviceCapPixelShaderMaxValueEntry)() = nullptr;
  float (*DeviceCapVertexShaderVersionEntry)() = nullptr;
  float (*DeviceCapPixelShaderVersionEntry)() = nullptr;
  uint8_t (*DeviceCapConstantAEntry)() = nullptr;
  uint8_t (*DeviceCapConstantBEntry)() = nullptr;
  uint8_t (*DeviceCapConstantCEntry)() = nullptr;
  uint8_t (*DeviceCapConstantDEntry)() = nullptr;
  // Device services: a cube texture from six images (the caller owns it; null when none
  // can be made) and the texture-operation answers.
  platform::Texture* (*MakeCubeTextureFromImages)(const int32_t images[6]) = nullptr;
  int32_t (*BumpEnvAvailable)() = nullptr;
  int32_t (*Dot3Available)() = nullptr;
  int32_t (*BlendOpsAvailable)() = nullptr;
  // The boolean command's object form: operation 1 to 4 for every mesh of the first object
  // against every visible mesh of the second.
  void (*PerformCsgOnObjects)(int32_t object, int32_t other, int32_t operation) = nullptr;
  // Stencil shadow volumes for the static world: a volume made from a mesh into the slot
  // (1 on success; mode 1 effect-extruded, 0 processor-extruded), the shadow states, the
  // volumes drawn (without limbs: the given mesh's) and the states restored.
  int32_t (*MakeShadowMesh)(object3d::MeshRecord* mesh, object3d::MeshRecord** volume, int32_t mode) = nullptr;
  void (*BeginShadowStates)() = nullptr;
  void (*DrawShadowVolumes)(int32_t limbCount, object3d::FrameRecord* const* limbs,
                            object3d::MeshRecord* mesh) = nullptr;
  void (*EndShadowStates)() = nullptr;
};

struct WorldEntries : ModuleEntries {
  void (*WorldStartOfFrame)() = nullptr;
  void (*WorldEndOfFrame)() = nullptr;
  void (*RenderWorldPass)() = nullptr;  // 3000
  void (*ApplyAutomaticCollision)() = nullptr;
  void (*StoreAutomaticCollisionPositions)() = nullptr;

  // Object collision settings (the object command has checked the number).
  int32_t (*RefreshObjectCollisionData)(object3d::ObjectRecord* record) = nullptr;  // always 1
  float (*GetObjectCollisionCenterX)(object3d::ObjectRecord* record) = nullptr;
  float (*GetObjectCollisionCenterY)(object3d::ObjectRecord* record) = nullptr;
  float (*GetObjectCollisionCenterZ)(object3d::ObjectRecord* record) = nullptr;
  void (*SetObjectCollisionToSpheres)(object3d::ObjectRecord* record) = nullptr;
  void (*SetObjectCollisionToBoxes)(object3d::ObjectRecord* record) = nullptr;
  void (*SetObjectCollisionToPolygons)(object3d::ObjectRecord* record) = nullptr;
  void (*EnableObjectCollision)(object3d::ObjectRecord* record) = nullptr;
  void (*DisableObjectCollision)(object3d::ObjectRecord* record) = nullptr;
  // Tracked (moving) objects of the universe.
  void (*AddDynamicObjectToUniverse)(object3d::ObjectRecord* record) = nullptr;
  void (*RemoveDynamicObjectFromUniverse)(object3d::ObjectRecord* record) = nullptr;
  // The universe the 3D object module makes at its set-up and frees at its teardown.
  world::UniverseRecord* (*ConstructUniverse)() = nullptr;
  int32_t (*SetUniverseNodeSize)(world::UniverseRecord* universe, float x, float y, float z) = nullptr;
  void (*DestroyUniverse)(world::UniverseRecord* universe) = nullptr;  // frees the record too
  // Static collision boxes, freed when a universe is loaded and at the object module's teardown.
  int32_t (*MakeStaticCollisionBox)(float x1, float y1, float z1, float x2, float y2, float z2) = nullptr;
  void (*DeleteStaticCollisionBoxes)() = nullptr;
  int32_t (*CheckStaticLine)(float x1, float y1, float z1, float x2, float y2, float z2, float radius,
                             float step) = nullptr;
  float (*GetStaticLineHitX)() = nullptr;
  float (*GetStaticLineHitY)() = nullptr;
  float (*GetStaticLineHitZ)() = nullptr;
  int32_t (*CheckStaticBoxMove)(float oldMinX, float oldMinY, float oldMinZ, float oldMaxX, float oldMaxY,
                                float oldMaxZ, float newMinX, float newMinY, float newMinZ, float newMaxX,
                                float newMaxY, float newMaxZ) = nullptr;
  float (*GetStaticCollisionSlideX)() = nullptr;
  float (*GetStaticCollisionSlideY)() = nullptr;
  float (*GetStaticCollisionSlideZ)() = nullptr;
  int32_t (*GetStaticCollisionFloor)() = nullptr;
  int32_t (*GetStaticCollisionCode)() = nullptr;
  int32_t (*GetStaticCollisionObject)() = nullptr;
  // The object line test (the object's world matrix current): the distance from point 1
  // to the nearest hit, 0 when none.
  float (*IntersectObjectRay)(object3d::ObjectRecord* record, float x1, float y1, float z1, float x2, float y2,
                              float z2) = nullptr;
  // The level loader's counters (kinds 3, 4) and the universe's (6 to 9; 8 and 9 reset on reading).
  int32_t (*WorldStatistic)(int32_t kind) = nullptr;
  // Boolean operations on two meshes, each with its matrix into a shared space; null until
  // the mesh boolean code is linked in.
  int32_t (*CsgMergeMeshes)(object3d::MeshRecord* first, const platform::math::Mat4* firstMatrix,
                            object3d::MeshRecord* second, const platform::math::Mat4* secondMatrix) = nullptr;
  int32_t (*CsgClipBothMeshes)(object3d::MeshRecord* first, const platform::math::Mat4* firstMatrix,
                               object3d::MeshRecord* second, const platform::math::Mat4* secondMatrix) = nullptr;
  int32_t (*CsgClipFirstMesh)(object3d::MeshRecord* first, const platform::math::Mat4* firstMatrix,
                              object3d::MeshRecord* second, const platform::math::Mat4* secondMatrix) = nullptr;
  // The object collision services the object module's collision commands hand a checked
  // record to (engine/world/world.h, object_collision.h); the checks and switches by number
  // check their numbers themselves.
  void (*SetObjectCollisionBox)(object3d::ObjectRecord* record, float x1, float y1, float z1, float x2, float y2,
                                float z2, int32_t rotatedFlag) = nullptr;
  void (*DeleteObjectCollisionBox)(object3d::ObjectRecord* record) = nullptr;
  void (*SetObjectCollisionRadius)(object3d::ObjectRecord* record, float radius) = nullptr;
  float (*GetObjectCollisionRadius)(object3d::ObjectRecord* record) = nullptr;
  int32_t (*SetObjectAutomaticCollision)(object3d::ObjectRecord* record, float radius, int32_t mode) = nullptr;
  void (*SetCameraAutomaticCollision)(int32_t camera, float radius, int32_t mode) = nullptr;
  void (*EnableObjectCollisionSystem)() = nullptr;
  void (*DisableObjectCollisionSystem)() = nullptr;
  int32_t (*CheckObjectCollision)(int32_t object, int32_t other) = nullptr;
  int32_t (*CheckObjectHit)(int32_t object, int32_t other) = nullptr;
  int32_t (*CheckLimbCollision)(int32_t object, int32_t limb, int32_t other, int32_t otherLimb) = nullptr;
  int32_t (*CheckLimbHit)(int32_t object, int32_t limb, int32_t other, int32_t otherLimb) = nullptr;
  float (*GetObjectCollisionX)() = nullptr;
  float (*GetObjectCollisionY)() = nullptr;
  float (*GetObjectCollisionZ)() = nullptr;
  // The fourth boolean operation: the first mesh's triangles inside the second's widened box go.
  int32_t (*CsgRemoveTrianglesInsideBox)(object3d::MeshRecord* first, const platform::math::Mat4* firstMatrix,
                                         object3d::MeshRecord* second,
                                         const platform::math::Mat4* secondMatrix) = nullptr;
  // The static universe: the per-pass step before the object lists, and the universe
  // commands the object module hands over (each 0 or nothing without a universe).
  int32_t (*UpdateUniverseObjects)() = nullptr;
  // The universe's shadow step: its lights' volumes into the stencil, after the objects' volumes.
  void (*RenderUniverseShadows)() = nullptr;
  int32_t (*AddObjectToUniverse)(int32_t object, int32_t collisionMode, int32_t collisionTag, int32_t shadowMode,
                                 int32_t requestedKind) = nullptr;
  int32_t (*AddLimbToUniverse)(int32_t object, int32_t limb, int32_t collisionMode, int32_t collisionTag,
                               int32_t shadowMode, int32_t requestedKind) = nullptr;
  int32_t (*UniverseNoOp)(int32_t value) = nullptr;
  int32_t (*ShowUniverseAreas)() = nullptr;
  int32_t (*HideUniverseAreas)() = nullptr;
  void (*SetUniverseOption)() = nullptr;
  void (*ResetUniverseOption)() = nullptr;
  void (*SetUniverseValue)(int32_t value) = nullptr;
  int32_t (*BuildUniverse)() = nullptr;
  // The explicit command: the first tracked entry of the object goes.
  int32_t (*RemoveDynamicObjectEntry)(object3d::ObjectRecord* record) = nullptr;
  int32_t (*CastUniverseRay)(float x1, float y1, float z1, float x2, float y2, float z2) = nullptr;
  int32_t (*SlideUniverseEllipsoid)(float x1, float y1, float z1, float x2, float y2, float z2,
                                    float heightFactor) = nullptr;
  void (*CollectUniverseMeshes)(std::vector<object3d::MeshRecord*>& out) = nullptr;
};

struct GridTerrainEntries : ModuleEntries {
  void (*Pass7000)() = nullptr;   // RenderGridTerrainPass(0)
  void (*Pass12000)() = nullptr;  // RenderGridTerrainPass(1)
};

struct ParticlesEntries : ModuleEntries {
  void (*RenderParticlesPass)() = nullptr;  // 9000
};

struct LightEntries : ModuleEntries {};

// The vector values the camera, light and effect modules read and write by number.
// The readers fill the destination with zeros (and record 7801) when the
// number holds no value of their kind, and return the destination.
struct VectorsEntries : ModuleEntries {
  int32_t (*VectorExists)(int32_t vector) = nullptr;  // 1 when the number holds any value
  float* (*GetVector3)(float* destination, int32_t vector) = nullptr;
  void (*SetVector3)(int32_t vector, float x, float y, float z) = nullptr;
  float* (*GetVector4)(float* destination, int32_t vector) = nullptr;
  float* (*GetMatrix)(float* destination, int32_t matrix) = nullptr;  // 16 floats row by row
};

}  // namespace engine::core
