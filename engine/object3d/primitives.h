#pragma once
// Primitive objects: each make-object command makes a new numbered object
// whose root limb carries one generated mesh, finishes it like a loaded
// object (which aims the automatic camera at it with the command's focus
// size) and textures it with image 0. A bad or taken number records 7006 /
// 7007 and makes nothing; a mesh that cannot be set up records 7002 (the
// sphere 7029) and leaves the new object in the table.
#include <cstdint>

#include "engine/core/module_link_table.h"

namespace engine::object3d {

// Diameter; 12 rows and 12 segments.
void MakeObjectSphere(int32_t object, float diameter);
void MakeObjectSphereEx(int32_t object, float diameter, int32_t rows, int32_t segments);
// Centred at the origin; collision boxes.
void MakeObjectBox(int32_t object, float width, float height, float depth);
void MakeObjectCube(int32_t object, float size);
// In the x-y plane, turned 180 degrees about y, drawn without culling.
void MakeObjectPlane(int32_t object, float width, float height);
void MakeObjectSquare(int32_t object, int32_t size);
void MakeObjectTriangle(int32_t object, float x1, float y1, float z1, float x2, float y2, float z2, float x3, float y3,
                        float z3);
void MakeObjectPyramid(int32_t object, float size);
// The side wall only: a strip of 60 triangles.
void MakeObjectCylinder(int32_t object, float size);
// 11 side triangles, no base.
void MakeObjectCone(int32_t object, float size);
// A copy of a numbered mesh (7001 / 7003 when the mesh number fails), textured with the image.
void MakeObjectFromMesh(int32_t object, int32_t mesh, int32_t image);
// A copy of one limb's mesh with the source's scale and rotation (not its position).
void MakeObjectFromLimb(int32_t newObject, int32_t object, int32_t limb);
// The root limb replaced by one with an empty mesh of that format and counts.
void RebuildObjectRootLimb(int32_t object, int32_t format, int32_t vertexCount, int32_t indexCount);

// Entries other modules take (each behaves as its command).
void MakeObjectSphereEntry(int32_t object, float diameter);
void MakeObjectBoxEntry(int32_t object, float width, float height, float depth);
void MakeObjectPlaneEntry(int32_t object, float width, float height);
void MakeObjectFromMeshEntry(int32_t object, int32_t mesh, int32_t image);
void MakeObjectFromLimbEntry(int32_t newObject, int32_t object, int32_t limb);
// Stores the entries above and the mesh services in the module's entry table.
void FillMeshEntries(core::Object3dEntries& entries);

}  // namespace engine::object3d
