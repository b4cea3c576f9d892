#pragma once
// Questions about objects: visibility, sizes, screen positions, whether an
// object lies in the camera's view, which object lies under a screen point
// and where a line meets an object. Only derived matrices change. The pick
// results (object, distance, vector) stay until the next successful pick or
// CalculatePickVector. Every query that fails its number check records the
// check's code and returns 0.
#include <cstdint>

#include "engine/core/core_data.h"
#include "engine/core/module_link_table.h"
#include "engine/object3d/records.h"

namespace platform {
class Device;
}

namespace engine::object3d {

// ---- Queries ----
// 1 when the object (or instance) exists and its visible flag is 1.
int32_t ObjectVisible(int32_t object);
// The radius times the mean of the three scales (scaled 1) or alone (0).
float ObjectSize(int32_t object);
float ObjectSizeEx(int32_t object, int32_t scaled);
// The box extent on one axis (0 x, 1 y, 2 z), through the fixed pivot when
// there is one; scaled 1 multiplies by the scale on that axis (an instance's
// by its source's and its own).
float ObjectAxisSize(int32_t object, int32_t scaled, int32_t axis);
float ObjectSizeX(int32_t object);
float ObjectSizeY(int32_t object);
float ObjectSizeZ(int32_t object);
float ObjectSizeXEx(int32_t object, int32_t scaled);
float ObjectSizeYEx(int32_t object, int32_t scaled);
float ObjectSizeZEx(int32_t object, int32_t scaled);
// The object's position in screen pixels through the current camera. A point
// on the camera plane or a display without a size gives 0; a point behind the
// camera gives the mirrored point.
int32_t ObjectScreenX(int32_t object);
int32_t ObjectScreenY(int32_t object);
// 1 when the bounding sphere (the box centre unrotated and unscaled, the
// scaled radius) lies in the current camera's view frustum.
int32_t ObjectInScreen(int32_t object);
// The nearest visible, unlocked object numbered first to last under the
// screen point, 0 when none (the pick results then keep their values). A view
// under 2 pixels wide or high picks nothing.
int32_t PickObject(int32_t screenX, int32_t screenY, int32_t first, int32_t last);
// The pick results for a point without testing objects (pick object 0).
void CalculatePickVector(int32_t screenX, int32_t screenY, float distance);
int32_t GetPickObject();
float GetPickDistance();
float GetPickVectorX();
float GetPickVectorY();
float GetPickVectorZ();
// The distance from point 1 to the nearest hit on the object, 0 when there is
// none within the segment.
float IntersectObject(int32_t object, float x1, float y1, float z1, float x2, float y2, float z2);
// 1 when any mesh of the object contains the box (the mesh-box test set below).
int32_t ObjectMeshContainsBox(int32_t object, float x1, float y1, float z1, float x2, float y2, float z2);
// The record of an object or instance that exists, else null (records the check's code).
ObjectRecord* GetObjectRecord(int32_t object);
// Kinds: 1 polygons and 5 draw calls of this frame, 2 a usable stencil buffer,
// 3 and 4 the level loader's counters, 6 to 9 the universe's (8 and 9 reset
// on reading); 0 for any other kind.
int32_t GetObjectEngineStatistic(int32_t kind);

// ---- Services for other modules ----
// The root limb mesh's vertex bytes, its vertex count and its primitive type;
// false (outputs untouched) when the object or its root mesh is missing.
bool GetObjectRootMeshData(int32_t object, uint8_t** vertices, int32_t* vertexCount, int32_t* primitiveType);
void SetObjectRootMeshChanged(int32_t object);
core::CoreData* GetEngineCoreData();
// The display's device the engine draws through (null before a display exists).
platform::Device* SharedD3DDevice();

// The test whether a mesh holds a box: the mesh editing code's coverage test
// unless a test installs another (null puts the coverage test back).
using MeshBoxTest = bool (*)(MeshRecord* mesh, float x1, float y1, float z1, float x2, float y2, float z2);
void SetMeshContainsBoxTest(MeshBoxTest test);

// ---- Entries ----
int32_t ObjectVisibleEntry(int32_t object);
float ObjectSizeEntry(int32_t object);
float ObjectSizeExEntry(int32_t object, int32_t scaled);
float ObjectSizeXEntry(int32_t object);
float ObjectSizeYEntry(int32_t object);
float ObjectSizeZEntry(int32_t object);
float ObjectSizeXExEntry(int32_t object, int32_t scaled);
float ObjectSizeYExEntry(int32_t object, int32_t scaled);
float ObjectSizeZExEntry(int32_t object, int32_t scaled);
int32_t ObjectScreenXEntry(int32_t object);
int32_t ObjectScreenYEntry(int32_t object);
int32_t ObjectInScreenEntry(int32_t object);
int32_t PickObjectEntry(int32_t screenX, int32_t screenY, int32_t first, int32_t last);
void CalculatePickVectorEntry(int32_t screenX, int32_t screenY, float distance);
float GetPickDistanceEntry();
float GetPickVectorXEntry();
float GetPickVectorYEntry();
float GetPickVectorZEntry();
float IntersectObjectEntry(int32_t object, float x1, float y1, float z1, float x2, float y2, float z2);
int32_t ObjectMeshContainsBoxEntry(int32_t object, float x1, float y1, float z1, float x2, float y2, float z2);
int32_t GetObjectEngineStatisticEntry(int32_t kind);

// Puts the query entries into the module's entry table.
void FillQueryEntries(core::Object3dEntries& entries);

}  // namespace engine::object3d
