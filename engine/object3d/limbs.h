#pragma once
// Editing an object's limb tree: adding, removing and re-linking limbs and
// exchanging the mesh on a limb. Tracks and bone bindings follow each change.
#include <cstdint>

namespace engine::object3d {

// Adds a last limb named "new limb" holding a copy of the table mesh. A limb
// number that is 0 or more and not the limb count records 7026; the limb is
// added all the same. A failed addition records 7028.
void AddLimb(int32_t object, int32_t limb, int32_t mesh);
// Removes the limb with its children; limb 0 records 7021.
void RemoveLimb(int32_t object, int32_t limb);
// Makes child a child of parent. Child 0, a child equal to its parent and a
// parent inside the child's own subtree (which would make a loop) record 7021.
void LinkLimb(int32_t object, int32_t parent, int32_t child);
// Puts a copy of the table mesh on the limb, keeping the old mesh's texture
// stages and render settings. A limb without a mesh changes nothing.
void ChangeLimbMesh(int32_t object, int32_t limb, int32_t mesh);

void AddLimbEntry(int32_t object, int32_t limb, int32_t mesh);
void RemoveLimbEntry(int32_t object, int32_t limb);
void LinkLimbEntry(int32_t object, int32_t parent, int32_t child);
void ChangeLimbMeshEntry(int32_t object, int32_t limb, int32_t mesh);

}  // namespace engine::object3d

namespace engine::object3d {

// ---- Limb appearance: each acts on the limb's mesh, nothing without one ----
// An object's limb mesh is hidden / shown; an instance hides / shows the limb in itself alone.
void HideLimb(int32_t object, int32_t limb);
void ShowLimb(int32_t object, int32_t limb);
// The limb's excluded flag, when the limb number is 0 or more and below the
// limb count; the object is looked up without recording an error.
void ExcludeLimbOn(int32_t object, int32_t limb);
void ExcludeLimbOff(int32_t object, int32_t limb);
// Every stage reset, the image on stage 0.
void TextureLimb(int32_t object, int32_t limb, int32_t image);
void TextureLimbStage(int32_t object, int32_t limb, int32_t stage, int32_t image);
void ColorLimb(int32_t object, int32_t limb, uint32_t colour);
void ScrollLimbTexture(int32_t object, int32_t limb, float u, float v);
void ScrollLimbTextureStage(int32_t object, int32_t limb, int32_t stage, float u, float v);
void ScaleLimbTexture(int32_t object, int32_t limb, float u, float v);
void ScaleLimbTextureStage(int32_t object, int32_t limb, int32_t stage, float u, float v);
// Percent, clamped to 0..100.
void SetLimbSmoothing(int32_t object, int32_t limb, int32_t percent);
void SetLimbNormals(int32_t object, int32_t limb);

// ---- Limb queries ----
int32_t ObjectLimbCount(int32_t object);
// A limb number below 0 or above 22,000,000 records 7021; an instance answers for its source's limbs.
int32_t LimbExist(int32_t object, int32_t limb);
int32_t LimbCheck(int32_t object, int32_t limb);
int32_t LimbVisible(int32_t object, int32_t limb);
// Image number on stage 0 of the limb's mesh; 0 without a mesh or a stage.
int32_t LimbTexture(int32_t object, int32_t limb);
// Texts from the command's own holder, valid until its next call; empty on failure.
const char* LimbName(int32_t object, int32_t limb);
// The first multi-material's texture file when the mesh has multi-materials, else stage 0's.
const char* LimbTextureName(int32_t object, int32_t limb);
// Fills the checklist: per limb its name and (number, parent, next sibling, first child), -1 for none.
void ListObjectLimbs(int32_t object);
// 1 when the table holds a mesh under the number; never records an error.
int32_t MeshExist(int32_t mesh);

void HideLimbEntry(int32_t object, int32_t limb);
void ShowLimbEntry(int32_t object, int32_t limb);
void ExcludeLimbOnEntry(int32_t object, int32_t limb);
void ExcludeLimbOffEntry(int32_t object, int32_t limb);
void TextureLimbEntry(int32_t object, int32_t limb, int32_t image);
void TextureLimbStageEntry(int32_t object, int32_t limb, int32_t stage, int32_t image);
void ColorLimbEntry(int32_t object, int32_t limb, uint32_t colour);
void ScrollLimbTextureEntry(int32_t object, int32_t limb, float u, float v);
void ScrollLimbTextureStageEntry(int32_t object, int32_t limb, int32_t stage, float u, float v);
void ScaleLimbTextureEntry(int32_t object, int32_t limb, float u, float v);
void ScaleLimbTextureStageEntry(int32_t object, int32_t limb, int32_t stage, float u, float v);
void SetLimbSmoothingEntry(int32_t object, int32_t limb, int32_t percent);
void SetLimbNormalsEntry(int32_t object, int32_t limb);
int32_t ObjectLimbCountEntry(int32_t object);
int32_t LimbExistEntry(int32_t object, int32_t limb);
int32_t LimbCheckEntry(int32_t object, int32_t limb);
int32_t LimbVisibleEntry(int32_t object, int32_t limb);
int32_t LimbTextureEntry(int32_t object, int32_t limb);
const char* LimbNameEntry(int32_t object, int32_t limb);
const char* LimbTextureNameEntry(int32_t object, int32_t limb);
void ListObjectLimbsEntry(int32_t object);
int32_t MeshExistEntry(int32_t mesh);

}  // namespace engine::object3d

namespace engine::object3d {

// ---- Custom data through memory blocks ----
// The object's custom data becomes the code 406, the block's bytes and a 0
// (the block's size + 8 bytes); nothing without the memory-block module or the block.
void MakeObjectDataFromMemblock(int32_t memblock, int32_t object);
// Custom data that starts with 406 and holds bytes after its 8 bytes of
// framing goes into a new memory block of that number (an old one is deleted first).
void MakeMemblockFromObjectData(int32_t memblock, int32_t object);
void DeleteObjectData(int32_t object);

void MakeObjectDataFromMemblockEntry(int32_t memblock, int32_t object);
void MakeMemblockFromObjectDataEntry(int32_t memblock, int32_t object);
void DeleteObjectDataEntry(int32_t object);

}  // namespace engine::object3d

namespace engine::object3d {

// ---- Mesh-table commands ----
// One mesh of all the object's limb meshes (an instance's source's), each
// through its limb matrix, into the mesh number (what it held is freed).
// Flag 1 takes only meshes drawn with culling. Strips come out as lists.
void MakeMeshFromObject(int32_t mesh, int32_t object);
void MakeMeshFromObjectEx(int32_t mesh, int32_t object, int32_t flag);
// A reduced copy of mesh with about targetVertices vertices and a skirt down
// to y = -1 into newMesh. The source is reduced before newMesh is cleared, so
// newMesh may be the source itself.
void MakeReducedMesh(int32_t mesh, int32_t targetVertices, int32_t newMesh);
// Rebuilds the mesh as merged boxes over a grid of nx x ny x nz cells (a and b are not used).
void MakeMeshVoxelGrid(int32_t mesh, float a, float b, int32_t nx, int32_t ny, int32_t nz);

void MakeMeshFromObjectEntry(int32_t mesh, int32_t object);
void MakeMeshFromObjectExEntry(int32_t mesh, int32_t object, int32_t flag);
void MakeReducedMeshEntry(int32_t mesh, int32_t targetVertices, int32_t newMesh);
void MakeMeshVoxelGridEntry(int32_t mesh, float a, float b, int32_t nx, int32_t ny, int32_t nz);

// ---- Letting go of a mesh ----
// Called with every mesh a limb edit or the mesh table is about to free, so
// that whatever names it (a vertex-data lock, a shadow record) lets go first.
using MeshReleaseHook = void (*)(const MeshRecord* mesh);
void AddMeshReleaseHook(MeshReleaseHook hook);
void RemoveMeshReleaseHook(MeshReleaseHook hook);
// Takes the mesh out of the render queue's buffers and draw lists and runs the hooks.
void ReleaseMeshReferences(MeshRecord* mesh);

// ---- Limb-tree copies ----
// Copies frame and each of its following siblings with their subtrees; the
// copies hold no meshes (shadow, bound and level-of-detail meshes included)
// and hang under parent. Returns the first copy (null for a null frame).
FrameRecord* CopyFrameTree(const FrameRecord* frame, FrameRecord* parent);
// The whole-limb form of MakeObjectFromLimb: the new object's tree is a copy
// of the limb and its subtree with copies of their meshes; bones and tracks
// are kept when their names match a limb of the copy. Without a mesh on the
// limb, the root takes a copy of the source's largest mesh outside the subtree.
void MakeObjectFromWholeLimb(int32_t newObject, int32_t object, int32_t limb);
// Every glued object is left where its glue put it (position and limb 0's
// world angles) and unglued.
void UnglueAllObjects();

FrameRecord* CopyFrameTreeEntry(const FrameRecord* frame, FrameRecord* parent);
void MakeObjectFromWholeLimbEntry(int32_t newObject, int32_t object, int32_t limb);
void UnglueAllObjectsEntry();

}  // namespace engine::object3d
