/*
 * Carries out the commands that change how an object looks: render settings, colours, textures,
 * visibility and the display of bounds. A command turns the object number into a record, through
 * Whole for whole objects only or through Any where instances count too, then runs a mesh setter
 * over its meshes with EachMesh and sets the object's own flags. RecomputeSpecialList derives
 * specialList from four of those flags, so it has to run after they change. New texture images end
 * in RefreshObject, moved or scaled texture coordinates in RenewObjectKeptVertices, and changes of
 * visibility or exclusion mark the render queue's lists dirty.
 */
#include "engine/object3d/appearance.h"

#include <algorithm>
#include <cstring>

#include "engine/core/core_data.h"
#include "engine/object3d/animation.h"
#include "engine/object3d/geometry_builders.h"
#include "engine/object3d/library.h"
#include "engine/object3d/mesh_settings.h"
#include "engine/object3d/object3d.h"
#include "engine/object3d/render_queue.h"
#include "engine/object3d/vertex_format.h"

namespace engine::object3d {

namespace {

struct State {
  ObjectRefreshHook refresh = nullptr;
};
// The state is built on first use, so the hook can be set at any point of start-up, even from
// another file's static initialisation.
State& S() {
  static State state;
  return state;
}

void Trace(int32_t code) {
  if (core::CoreData* core = core::GetCoreData()) core->TraceCode = code;
}

// The object's record when ConfirmObject passes (a whole object), else null.
ObjectRecord* Whole(int32_t object) { return ConfirmObject(object) ? ObjectInSlot(object) : nullptr; }
// The record when ConfirmObjectInstance passes (an object or an instance), else null.
ObjectRecord* Any(int32_t object) { return ConfirmedObjectInstance(object); }

template <class F>
void EachMesh(ObjectRecord* record, F&& f) {
  // The null test lets callers pass the result of Whole straight in. An instance is passed over,
  // so a command that takes its record from Any changes no mesh for one.
  if (!record || record->IsInstance()) return;
  for (MeshRecord* mesh : record->meshes) {
    if (mesh) f(mesh);
  }
}

template <class F>
void OnMeshes(int32_t object, F&& f) {
  EachMesh(Whole(object), f);
}

// Step 2 of the transparency modes: the object's lists.
void ApplyTransparencyLists(ObjectRecord* record, int32_t mode) {
  // Each call replaces what the last mode left: 2, 3, 5 and 6 set transparent, 5 alone also sets
  // water and 7 alone sets firstList. Modes 1 and 4 clear all three flags, although the callers
  // still turn blending on in the meshes for them.
  record->transparent = (mode == 2 || mode == 3 || mode == 5 || mode == 6) ? 1 : 0;
  if (mode == 5) {
    record->water = 1;
    record->firstList = 0;
  } else {
    record->water = 0;
    record->firstList = mode == 7 ? 1 : 0;
  }
  // Has to follow the assignment of transparent, which is one of its inputs.
  RecomputeSpecialList(record);
}

void RenderFlags(int32_t object, int32_t solid, int32_t transparency, int32_t cull, bool ambientForm,
                 const int32_t* filter, const int32_t* light, const int32_t* fog, const int32_t* ambient) {
  ObjectRecord* record = Whole(object);
  if (!record) return;
  // Mode 7 blends the meshes in the shorter forms but not in the ambient form;
  // SetObjectTransparency leaves it unblended too.
  const bool blend = ambientForm ? (transparency != 0 && transparency != 7) : transparency != 0;
  EachMesh(record, [&](MeshRecord* m) {
    // Wireframe is the reverse of solid, and only a solid of 0 gives it. Cull, light, fog and
    // ambient are on for exactly 1 and off for other values.
    SetMeshWireframe(m, solid == 0);
    SetMeshTransparency(m, blend);
    SetMeshCullFlag(m, cull == 1);
    // A null pointer means the calling form has no such argument, so the mesh keeps its present
    // setting.
    if (filter) SetMeshFilter(m, *filter);
    if (light) SetMeshLight(m, *light == 1);
    if (fog) SetMeshFog(m, *fog == 1);
    if (ambient) SetMeshAmbient(m, *ambient == 1);
  });
  ApplyTransparencyLists(record, transparency);
}

// A box over the mesh's bounds and a sphere around them, unlit and wire-framed.
void MakeBoundMeshes(FrameRecord* limb, bool sphere) {
  // Wire meshes that exist already are kept, so repeated calls do not build them again.
  if (!limb->BoundBoxMesh()) MakeLimbBoxMesh(limb);
  if (sphere && !limb->BoundSphereMesh()) MakeLimbSphereMesh(limb);
}

}  // namespace

void SetObjectRefreshHook(ObjectRefreshHook hook) { S().refresh = hook; }

void RefreshObject(ObjectRecord* record) {
  if (!record) return;
  // An installed hook takes the place of the repool mark and is not added to it; setting a null
  // hook brings the mark back.
  if (S().refresh) S().refresh(record);
  else Queue().MarkObjectForRepool(record);
}

void RecomputeSpecialList(ObjectRecord* record) {
  // One of the four flags is enough. Unlocking an object that is still a ghost therefore leaves
  // specialList at 1, which is why the flag is derived anew and not simply cleared.
  if (record) record->specialList = (record->ghost || record->transparent || record->noDepth || record->locked) ? 1 : 0;
}

// ---- Render flags ----

void SetObjectRenderFlags(int32_t o, int32_t solid, int32_t transparency, int32_t cull) {
  RenderFlags(o, solid, transparency, cull, false, nullptr, nullptr, nullptr, nullptr);
}
void SetObjectRenderFlagsFilter(int32_t o, int32_t solid, int32_t transparency, int32_t cull, int32_t filter) {
  RenderFlags(o, solid, transparency, cull, false, &filter, nullptr, nullptr, nullptr);
}
void SetObjectRenderFlagsLight(int32_t o, int32_t solid, int32_t transparency, int32_t cull, int32_t filter,
                               int32_t light) {
  RenderFlags(o, solid, transparency, cull, false, &filter, &light, nullptr, nullptr);
}
void SetObjectRenderFlagsFog(int32_t o, int32_t solid, int32_t transparency, int32_t cull, int32_t filter,
                             int32_t light, int32_t fog) {
  RenderFlags(o, solid, transparency, cull, false, &filter, &light, &fog, nullptr);
}
void SetObjectRenderFlagsAmbient(int32_t o, int32_t solid, int32_t transparency, int32_t cull, int32_t filter,
                                 int32_t light, int32_t fog, int32_t ambient) {
  RenderFlags(o, solid, transparency, cull, true, &filter, &light, &fog, &ambient);
}
// Only exactly 1 turns the setting on; 2 or -1 turns it off, as in the light, fog and ambient
// commands.
void SetObjectWireframe(int32_t o, int32_t on) { OnMeshes(o, [&](MeshRecord* m) { SetMeshWireframe(m, on == 1); }); }
void SetObjectCull(int32_t o, int32_t mode) { OnMeshes(o, [&](MeshRecord* m) { SetMeshCull(m, mode); }); }
void SetObjectFilter(int32_t o, int32_t filter) { OnMeshes(o, [&](MeshRecord* m) { SetMeshFilter(m, filter); }); }
void SetObjectFilterStage(int32_t o, int32_t stage, int32_t filter) {
  OnMeshes(o, [&](MeshRecord* m) { SetMeshStageFilter(m, stage, filter); });
}
void SetObjectLight(int32_t o, int32_t on) { OnMeshes(o, [&](MeshRecord* m) { SetMeshLight(m, on == 1); }); }
void SetObjectFog(int32_t o, int32_t on) { OnMeshes(o, [&](MeshRecord* m) { SetMeshFog(m, on == 1); }); }
void SetObjectAmbient(int32_t o, int32_t on) { OnMeshes(o, [&](MeshRecord* m) { SetMeshAmbient(m, on == 1); }); }
void DisableObjectZRead(int32_t o) { OnMeshes(o, [](MeshRecord* m) { SetMeshDepthRead(m, false); }); }
void EnableObjectZRead(int32_t o) { OnMeshes(o, [](MeshRecord* m) { SetMeshDepthRead(m, true); }); }
void DisableObjectZWrite(int32_t o) { OnMeshes(o, [](MeshRecord* m) { SetMeshDepthWrite(m, false); }); }
void EnableObjectZWrite(int32_t o) { OnMeshes(o, [](MeshRecord* m) { SetMeshDepthWrite(m, true); }); }
void DisableObjectZBias(int32_t o) { OnMeshes(o, [](MeshRecord* m) { SetMeshDepthBias(m, false, 0, 0); }); }
void EnableObjectZBias(int32_t o, float slopeScale, float bias) {
  OnMeshes(o, [&](MeshRecord* m) { SetMeshDepthBias(m, true, slopeScale, bias); });
}
void SetObjectMipmapBias(int32_t o, float bias) { OnMeshes(o, [&](MeshRecord* m) { SetMeshMipmapBias(m, bias); }); }
void SetObjectMipmapBiasLimb(int32_t o, int32_t meshIndex, float bias) {
  ObjectRecord* record = Whole(o);
  if (!record) return;
  // An index of -1 means every mesh; another index outside the list changes nothing.
  if (meshIndex == -1) {
    EachMesh(record, [&](MeshRecord* m) { SetMeshMipmapBias(m, bias); });
  } else if (meshIndex >= 0 && static_cast<size_t>(meshIndex) < record->meshes.size()) {
    SetMeshMipmapBias(record->meshes[static_cast<size_t>(meshIndex)], bias);
  }
}
void SetObjectSmoothing(int32_t o, int32_t percent) {
  // The percentage is held to 0 to 100 before scaling, so 150 gives a tolerance of 1.0 and -5
  // gives 0.
  const float tolerance = static_cast<float>(std::clamp(percent, 0, 100)) / 100.0f;
  OnMeshes(o, [&](MeshRecord* m) { SmoothMeshNormals(m, tolerance); });
}
void SetObjectNormals(int32_t o) {
  ObjectRecord* record = Whole(o);
  EachMesh(record, [](MeshRecord* m) { GenerateMeshNormals(m); });
  // Runs after the loop, so that it finds the new normals on all the meshes.
  RenewObjectKeptVertices(record);
}

// ---- Object flags ----

// A hidden object leaves the frame's walk (ObjectManager::OutOfFrameWalk).
void HideObject(int32_t o) {
  if (ObjectRecord* r = Any(o)) {
    // The lists are marked only when the flag really changes, so the old value must be read before
    // it is overwritten.
    if (r->visible) Queue().MarkListsDirty();
    r->visible = 0;
  }
}
void ShowObject(int32_t o) {
  if (ObjectRecord* r = Any(o)) {
    if (!r->visible) Queue().MarkListsDirty();
    r->visible = 1;
  }
}
void LockObjectOn(int32_t o) {
  if (ObjectRecord* r = Any(o)) {
    r->locked = 1;
    RecomputeSpecialList(r);
  }
}
void LockObjectOff(int32_t o) {
  if (ObjectRecord* r = Any(o)) {
    r->locked = 0;
    RecomputeSpecialList(r);
  }
}
void DisableObjectZDepth(int32_t o) {
  if (ObjectRecord* r = Any(o)) {
    r->noDepth = 1;
    RecomputeSpecialList(r);
  }
}
void EnableObjectZDepth(int32_t o) {
  if (ObjectRecord* r = Any(o)) {
    r->noDepth = 0;
    RecomputeSpecialList(r);
  }
}
void GhostObjectOnMode(int32_t o, int32_t mode) {
  ObjectRecord* r = Any(o);
  if (!r) return;
  // For an instance this loop does nothing; only its ghost flag and specialList change.
  EachMesh(r, [&](MeshRecord* m) { SetMeshGhost(m, true, mode); });
  r->ghost = 1;
  RecomputeSpecialList(r);
}
void GhostObjectOn(int32_t o) { GhostObjectOnMode(o, -1); }
void GhostObjectOff(int32_t o) {
  ObjectRecord* r = Whole(o);
  if (!r) return;
  EachMesh(r, [](MeshRecord* m) { SetMeshGhost(m, false, -1); });
  r->ghost = 0;
  RecomputeSpecialList(r);
}
void SetObjectMask(int32_t o, int32_t mask) {
  if (ObjectRecord* r = Any(o)) r->cameraMask = mask;
}
// The two unnamed arguments are ignored. The value is cut to 8 bits, and a mesh without a
// bufferPlace is passed over because it has nowhere to store it.
void SetObjectMaskEx(int32_t o, int32_t mask, int32_t, int32_t, int32_t value) {
  ObjectRecord* r = Any(o);
  if (!r) return;
  r->cameraMask = mask;
  EachMesh(r, [&](MeshRecord* m) {
    if (m->bufferPlace) m->bufferPlace->keepLook = static_cast<uint8_t>(value);
  });
}
void SetObjectFOV(int32_t o, float fov) {
  if (ObjectRecord* r = Whole(o)) r->fieldOfView = fov;
}
void SetObjectWorldSpace(int32_t o, int32_t flag) {
  if (ObjectRecord* r = Whole(o)) r->worldSpace = static_cast<uint8_t>(flag);
}
namespace {
// An instance hands the flag on to its source object, so excluding the instance also excludes the
// source. Both old values are compared before either is written; afterwards no difference would be
// left to see and the lists would not be marked.
void Exclude(int32_t o, uint8_t on) {
  if (!ObjectSlotUsed(o)) return;
  ObjectRecord* r = ObjectInSlot(o);
  if (r->excluded != on || (r->instanceSource && r->instanceSource->excluded != on)) Queue().MarkListsDirty();
  r->excluded = on;
  if (r->instanceSource) r->instanceSource->excluded = on;
}
}  // namespace
void ExcludeObjectOn(int32_t o) { Exclude(o, 1); }
void ExcludeObjectOff(int32_t o) { Exclude(o, 0); }

// ---- Colour, material and transparency ----

void ColorObject(int32_t o, uint32_t colour) {
  ObjectRecord* r = Any(o);
  if (!r) return;
  if (r->IsInstance()) {
    // An instance has no meshes of its own to colour, so the colour goes into the first four bytes
    // of its custom data. Data shorter than that is allocated at 4 bytes before the copy, which
    // would otherwise write past its end. If the source has no meshes, nothing is stored.
    if (r->instanceSource->meshes.empty()) return;
    if (r->CustomData().size() < 4) AllocateObjectCustomData(r, 4);
    std::memcpy(r->EditCustomData().data(), &colour, 4);
    return;
  }
  EachMesh(r, [&](MeshRecord* m) { SetMeshDiffuse(m, colour); });
}
void SetObjectColorMaterial(int32_t o, uint32_t colour) {
  ObjectRecord* r = Whole(o);
  if (!r) return;
  EachMesh(r, [&](MeshRecord* m) {
    // The same level as 100 percent in SetObjectDiffuseLevel, so a level set there earlier is
    // replaced.
    SetMeshDiffuseLevel(m, 1.0f);
    SetMeshColour(m, colour);
  });
  RefreshObject(r);
}
void SetObjectDiffuseLevel(int32_t o, int32_t percent) {
  const float level = static_cast<float>(percent) / 100.0f;
  OnMeshes(o, [&](MeshRecord* m) { SetMeshDiffuseLevel(m, level); });
}
void SetObjectDiffuseLevelIfExists(int32_t o, int32_t percent) {
  // Numbers of 0 and below end the call quietly, while those above kMaxNumber still go to
  // ObjectExist. The range is settled before the number is used to look up a slot.
  if (o <= 0) return;
  if (o > kMaxNumber) {
    ObjectExist(o);  // its error for a number out of range
    return;
  }
  // An empty slot is passed over; an instance has no meshes of its own.
  ObjectRecord* record = ObjectInSlot(o);
  // A record without a root limb is passed over like an empty slot.
  if (!record || !record->rootFrame) return;
  const float level = static_cast<float>(percent) / 100.0f;
  EachMesh(record, [&](MeshRecord* m) { SetMeshDiffuseLevel(m, level); });
}
void SetObjectAmbience(int32_t o, uint32_t c) { OnMeshes(o, [&](MeshRecord* m) { SetMeshAmbience(m, c); }); }
void SetObjectSpecular(int32_t o, uint32_t c) { OnMeshes(o, [&](MeshRecord* m) { SetMeshSpecular(m, c); }); }
void SetObjectSpecularPower(int32_t o, float p) { OnMeshes(o, [&](MeshRecord* m) { SetMeshSpecularPower(m, p); }); }
void SetObjectSpecularEx(int32_t o, uint32_t c, float p) {
  OnMeshes(o, [&](MeshRecord* m) {
    SetMeshSpecular(m, c);
    SetMeshSpecularPower(m, p);
  });
}
void SetObjectEmissive(int32_t o, uint32_t c) { OnMeshes(o, [&](MeshRecord* m) { SetMeshEmissive(m, c); }); }

void SetObjectAlpha(int32_t o, int32_t percent) {
  ObjectRecord* r = Any(o);
  if (!r) return;
  const float p = static_cast<float>(percent);
  if (r->IsInstance()) {
    // A negative percentage counts as 0 and the fraction is cut off: 50 gives 127.5, so 127. The
    // shift puts that into the top byte and leaves the other three at 0, which replaces whatever
    // instanceColour held before.
    const uint32_t alpha = static_cast<uint32_t>(std::max(0.0f, p) / 100.0f * 255.0f) & 0xFF;
    r->instanceColour = alpha << 24;
    r->instanceColourOn = 1;
    r->transparent = 1;
    return;
  }
  // For a whole object only mesh settings change here; its transparent flag and lists stay as they
  // are, and SetObjectTransparency is what sets those.
  EachMesh(r, [&](MeshRecord* m) {
    SetMeshAlphaFactor(m, p);
    SetMeshTransparency(m, true);
  });
}

void SetObjectTransparency(int32_t o, int32_t mode) {
  ObjectRecord* r = Any(o);
  if (!r) return;
  EachMesh(r, [&](MeshRecord* m) {
    // Modes 0 and 7 leave the meshes unblended. Modes 4 and 6 set the alpha test to 207 and the
    // others put it back to 0, so a test from an earlier mode does not linger. An instance skips
    // this loop and gets only the object flags below.
    SetMeshTransparency(m, mode != 0 && mode != 7);
    SetMeshAlphaTest(m, (mode == 4 || mode == 6) ? 207 : 0);
  });
  ApplyTransparencyLists(r, mode);
}

// ---- Textures ----

void TextureObject(int32_t o, int32_t image) {
  // Written before the object is looked up, so this code stays in place when the call ends early;
  // 12002 shows that it ran to the end.
  Trace(12001);
  ObjectRecord* r = Whole(o);
  if (!r) return;
  EachMesh(r, [&](MeshRecord* m) { SetMeshTexture(m, -1, image); });
  RefreshObject(r);
  Trace(12002);
}

void TextureObjectStage(int32_t o, int32_t stage, int32_t image) {
  Trace(11001);
  ObjectRecord* r = Whole(o);
  if (!r) return;
  Trace(11011);
  // The codes around this loop tell the stages apart: if 11011 is the last one recorded the call
  // was still in the meshes, and if it is 11022 it was in the refresh.
  EachMesh(r, [&](MeshRecord* m) { SetMeshStageImage(m, stage, image); });
  Trace(11022);
  RefreshObject(r);
  Trace(11023);
}

void ScrollObjectTextureStage(int32_t o, int32_t stage, float u, float v) {
  ObjectRecord* r = Whole(o);
  EachMesh(r, [&](MeshRecord* m) { ScrollMeshUV(m, stage, u, v); });
  // Comes after the loop so that it finds the moved texture coordinates on all the meshes;
  // ScaleObjectTextureStage keeps the same order.
  RenewObjectKeptVertices(r);
}
void ScrollObjectTexture(int32_t o, float u, float v) { ScrollObjectTextureStage(o, 0, u, v); }
void ScaleObjectTextureStage(int32_t o, int32_t stage, float u, float v) {
  ObjectRecord* r = Whole(o);
  EachMesh(r, [&](MeshRecord* m) { ScaleMeshUV(m, stage, u, v); });
  RenewObjectKeptVertices(r);
}
void ScaleObjectTexture(int32_t o, float u, float v) { ScaleObjectTextureStage(o, 0, u, v); }
void SetObjectTextureMode(int32_t o, int32_t addressMode, int32_t mipMode) {
  OnMeshes(o, [&](MeshRecord* m) { SetMeshStageTextureMode(m, 0, addressMode, mipMode); });
}
void SetObjectTextureModeStage(int32_t o, int32_t stage, int32_t addressMode, int32_t mipMode) {
  OnMeshes(o, [&](MeshRecord* m) { SetMeshStageTextureMode(m, stage, addressMode, mipMode); });
}

namespace {
// The mapping commands below differ only in the numbers they pass here. Light and sphere mapping
// share stage 1 and operation 4 but use coordinate modes 3 and 1; detail mapping uses operation 7
// with mode 3.
void StageTexture(int32_t o, int32_t stage, int32_t operation, int32_t texCoordMode, int32_t image) {
  ObjectRecord* r = Whole(o);
  if (!r) return;
  EachMesh(r, [&](MeshRecord* m) { SetMeshStageTexture(m, stage, operation, texCoordMode, image); });
  RefreshObject(r);
}
}  // namespace

void SetLightMappingOn(int32_t o, int32_t image) { StageTexture(o, 1, 4, 3, image); }
void SetLightMappingOnEx(int32_t o, int32_t image, int32_t keepImages) {
  // With any other value the image argument is not used: the stages keep their images, and only
  // the colour operations and arguments of stages 0 and 1 are rewritten.
  if (keepImages == 0) {
    SetLightMappingOn(o, image);
    return;
  }
  ObjectRecord* r = Whole(o);
  if (!r) return;
  EachMesh(r, [](MeshRecord* m) {
    // The two stages are set as a pair, so a mesh with fewer than two is left wholly unchanged;
    // writing stage 1 there would run past the end of the list.
    if (m->stages.size() <= 1) return;
    m->stages[0].colourOperation = 7;
    m->stages[0].colourArgument1 = 2;
    m->stages[0].colourArgument2 = 0;
    m->stages[1].colourOperation = 4;
    m->stages[1].colourArgument1 = 2;
    m->stages[1].colourArgument2 = 1;
  });
  RefreshObject(r);
}
void SetSphereMappingOn(int32_t o, int32_t image) { StageTexture(o, 1, 4, 1, image); }
void SetDetailMappingOn(int32_t o, int32_t image) { StageTexture(o, 1, 7, 3, image); }
void SetPixelShaderTexture(int32_t o, int32_t stage, int32_t image) { StageTexture(o, stage, 4, 0, image); }

void SetBlendMappingOnLimb(int32_t o, int32_t limb, int32_t stage, int32_t image, int32_t texCoordMode,
                           int32_t operation, int32_t arg1, int32_t arg2, int32_t arg3, int32_t arg4) {
  ObjectRecord* r = Whole(o);
  if (!r) return;
  // A limb of -1 means every mesh. Another number must pass ConfirmLimb before anything changes,
  // because it is used as an index into the limbs below without a further test.
  if (limb != -1 && !ConfirmLimb(o, limb)) return;
  auto apply = [&](MeshRecord* m) {
    SetMeshStageTexture(m, stage, operation, texCoordMode, image);
    // The arguments are written after SetMeshStageTexture so that they have the last word over
    // what it put into the stage. A stage outside the mesh's list gets none of them.
    if (stage < 0 || static_cast<size_t>(stage) >= m->stages.size()) return;
    TextureStageRecord& s = m->stages[static_cast<size_t>(stage)];
    // A value of -1 leaves the argument as it stands, which the shorter forms rely on by passing
    // -1 for all four. Note that arg3 goes into colourArgument0.
    if (arg1 != -1) s.colourArgument1 = arg1;
    if (arg2 != -1) s.colourArgument2 = arg2;
    if (arg3 != -1) s.colourArgument0 = arg3;
    if (arg4 != -1) s.resultArgument = arg4;
  };
  if (limb == -1) {
    // A limb without a mesh changes nothing, though the refresh below still runs.
    EachMesh(r, apply);
  } else if (MeshRecord* m = r->limbs[static_cast<size_t>(limb)]->mesh) {
    apply(m);
  }
  RefreshObject(r);
}
void SetBlendMappingOnEx(int32_t o, int32_t stage, int32_t image, int32_t texCoordMode, int32_t operation,
                         int32_t arg1, int32_t arg2, int32_t arg3, int32_t arg4) {
  SetBlendMappingOnLimb(o, -1, stage, image, texCoordMode, operation, arg1, arg2, arg3, arg4);
}
void SetBlendMappingOn(int32_t o, int32_t stage, int32_t image, int32_t texCoordMode, int32_t operation) {
  SetBlendMappingOnLimb(o, -1, stage, image, texCoordMode, operation, -1, -1, -1, -1);
}
void SetBlendMappingOnSimple(int32_t o, int32_t image, int32_t operation) {
  SetBlendMappingOnLimb(o, -1, 1, image, 3, operation, -1, -1, -1, -1);
}

// ---- What the camera and light modules read ----

bool GetObjectOrientation(int32_t o, Vec3* look, Vec3* up, Vec3* right, Vec3* angles, uint8_t* freeFlight,
                          Mat4* freeFlightMatrix, int32_t* rotationOrder) {
  // On false nothing is written, so the caller's variables keep their values. Each output pointer
  // may be null, and the caller then gets just the others.
  if (!ObjectSlotUsed(o)) return false;
  const ObjectTransform& t = ObjectInSlot(o)->transform;
  if (look) *look = t.look;
  if (up) *up = t.up;
  if (right) *right = t.right;
  if (angles) *angles = t.angles;
  if (freeFlight) *freeFlight = t.freeFlight;
  if (freeFlightMatrix) *freeFlightMatrix = t.FreeFlightMatrix();
  if (rotationOrder) *rotationOrder = t.rotationOrder;
  return true;
}

bool GetObjectPlacement(int32_t o, Vec3* position, Vec3* look) {
  if (!ObjectSlotUsed(o)) return false;
  const ObjectTransform& t = ObjectInSlot(o)->transform;
  if (position) *position = t.position;
  if (look) *look = t.look;
  return true;
}

// ---- Bounds display ----

void ShowObjectBounds(int32_t o) {
  ObjectRecord* r = Whole(o);
  if (!r) return;
  for (FrameRecord* limb : r->limbs) {
    // Limbs without a mesh are skipped here, and the wire meshes exist before the queue is told to
    // pool the object again.
    if (limb && limb->mesh) MakeBoundMeshes(limb, true);
  }
  r->showBounds = 1;
  Queue().MarkObjectForRepool(r);
}

void ShowLimbBounds(int32_t o, int32_t limbNumber) {
  ObjectRecord* r = Whole(o);
  if (!r) return;
  for (FrameRecord* limb : r->limbs) {
    if (!limb || !limb->mesh) continue;
    MakeBoundMeshes(limb, false);
    // Only the box is wanted here, so a sphere left by ShowObjectBounds is removed. Its slot must
    // be cleared as well, or it would point to freed memory that MakeBoundMeshes takes for an
    // existing sphere. Deleting null does nothing, so limbs without a sphere need no test.
    delete limb->BoundSphereMesh();
    limb->BoundSphereMeshSlot() = nullptr;
  }
  r->showBounds = 1;
  // A limb number in range moves the display from the object to that limb's mesh; one outside
  // leaves it on the whole object. With 5 limbs, number 2 flags one mesh, while -1 or 5 flags the
  // object. Mesh flags set by earlier calls stay on until HideObjectBounds clears them.
  if (limbNumber >= 0 && static_cast<size_t>(limbNumber) < r->limbs.size()) {
    if (MeshRecord* m = r->limbs[static_cast<size_t>(limbNumber)]->mesh) m->showBounds = 1;
    r->showBounds = 0;
  }
  Queue().MarkObjectForRepool(r);
}

void HideObjectBounds(int32_t o) {
  ObjectRecord* r = Whole(o);
  if (!r) return;
  // Only the flags are cleared, on the object and on the meshes that ShowLimbBounds may have
  // flagged. The wire meshes stay with their limbs, where MakeBoundMeshes finds them the next
  // time.
  r->showBounds = 0;
  for (FrameRecord* limb : r->limbs) {
    if (limb && limb->mesh) limb->mesh->showBounds = 0;
  }
}

void DropTextureFromObjects(platform::Texture* texture) { Queue().ClearTextureFromMeshes(texture); }

}  // namespace engine::object3d
