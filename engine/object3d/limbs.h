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
