#pragma once
// The mesh boolean commands: every mesh of the first object against every
// visible mesh of the second, each with its limb's world matrix, through the
// static world's operations. The first object is then marked for re-pooling
// so that the render queue re-adds its changed meshes. A number that fails
// ConfirmObject records its error and calls nothing.
#include <cstdint>

#include "engine/core/module_link_table.h"

namespace engine::object3d {

// Operation 1 union, 2 difference with caps, 3 difference without, 4 the
// triangles inside the second's box; any other value runs nothing but still
// refreshes the matrices and marks the first object.
void PerformCSG(int32_t object, int32_t other, int32_t operation);
void PerformCSGMerge(int32_t object, int32_t other);
void PerformCSGClipBoth(int32_t object, int32_t other);
void PerformCSGClipFirst(int32_t object, int32_t other);
void PerformCSGRemoveInsideBox(int32_t object, int32_t other);

void PerformCSGEntry(int32_t object, int32_t other, int32_t operation);
void FillCsgEntries(core::Object3dEntries& entries);

}  // namespace engine::object3d
