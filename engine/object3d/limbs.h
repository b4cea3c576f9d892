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
