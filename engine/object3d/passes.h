#pragma once
// The 3D object module's share of every camera pass: the update at 1000
// (lists, animation, uploads, the first list), the scene at 8000 (normal
// list, mirrors, shadow volumes), the transparent list at 10000 and the
// overlay list at 13000; and the drawing of one object with its limbs,
// levels of detail, billboards and instances. The stencil passes at 2000 and
// 11000 and the mirror and shadow-volume lists live in stencil.cpp; the
// animation step lives in animation.cpp.
#include <cstdint>

#include "engine/object3d/records.h"
#include "platform/device.h"

namespace engine::object3d {

// Draw-list kinds.
constexpr int32_t kListFirst = -1;
constexpr int32_t kListNormal = 0;
constexpr int32_t kListReflective = 1;
constexpr int32_t kListShadowVolumes = 2;
constexpr int32_t kListTransparent = 3;
constexpr int32_t kListOverlay = 4;

// Field of view of a locked (screen-fixed) object, degrees.
constexpr float kLockedFieldOfView = 61.962135f;
// Height from which the lowest water surface is searched.
constexpr float kNoWaterHeight = 99999.99f;

bool ObjectUpdatePass();      // 1000
bool ReflectionStencilPass(); // 2000
bool DrawScenePass();         // 8000
bool TransparentPass();       // 10000
bool ShadowQuadPass();        // 11000
bool OverlayPass();           // 13000

// ResetRenderStates, DrawPass, EndPassStates; true when the visible list is empty.
bool DrawList(int32_t kind);
// False when an object's drawing fails (the rest of the list is not drawn).
bool DrawPass(int32_t kind);
// False when the mesh drawing fails. With cullLimbs, a limb whose mesh lies
// wholly outside the pass camera's view volume is not drawn (where the view
// volume is the one the object was culled against).
bool DrawObject(ObjectRecord* object, bool cullLimbs = false);
// The square of the most a matrix's 3 x 3 part can lengthen a vector, or a
// little more (never less): what a limb's bounding sphere grows by under it.
float LargestStretchSquared(const platform::math::Mat4& m);
// Picks the level for the camera distance and starts a cross-fade on a change.
void SelectLevelOfDetail(ObjectRecord* object);

// Poses and updates the meshes of a visible object, or picks an instance's
// level of detail (the culling walk does it for each object it finds
// visible, while the object's record is at hand).
void AnimateVisibleObject(ObjectRecord* object);

// True while the pass states of the current camera pass are set up.
bool PassBegun();

// The engine's row-vector matrix as the device takes it, and back.
platform::DeviceMatrix ToDeviceMatrix(const platform::math::Mat4& m);
platform::math::Mat4 FromDeviceMatrix(const platform::DeviceMatrix& d);
// Whether the pass's camera draws the object (its camera mask; cameras 32
// and above draw every object).
bool PassCameraSees(const ObjectRecord* object);
// The same for the camera numbered `camera` (the pass's, as PassCameraNumber gives it).
bool CameraSees(const ObjectRecord* object, int32_t camera);

}  // namespace engine::object3d
