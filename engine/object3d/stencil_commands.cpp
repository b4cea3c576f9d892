// The shadow and reflection commands and the engine-wide stencil and screen
// quad commands.
#include <algorithm>
#include <cstdint>

#include "engine/core/core_data.h"
#include "engine/core/error.h"
#include "engine/object3d/animation.h"
#include "engine/object3d/library.h"
#include "engine/object3d/render_queue.h"
#include "engine/object3d/shadow_volume.h"
#include "engine/object3d/stencil.h"

namespace engine::object3d {

namespace {

// Takes the object's meshes out of the buffers and places them again; once
// more when placing fails.
void Repool(ObjectRecord* object) {
  ObjectManager& q = Queue();
  q.RemoveObjectMeshes(object);
  if (!q.AddObjectMeshes(object)) {
    q.RemoveObjectMeshes(object);
    q.AddObjectMeshes(object);
  }
  // Marked even when the second placing fails too, since the removals have already changed which
  // meshes the lists may draw.
  q.MarkListsDirty();
}

// The range of a processor-extruded volume's light for a limb's volume.
void UpdateProcessorVolumes(ObjectRecord* object) {
  const StencilSettings& s = Stencil();
  for (FrameRecord* limb : object->limbs) {
    // A culling radius of exactly -1 is the mark of a volume extruded on the processor. The float
    // comparison is exact because the mark is assigned as a literal and not computed. Volumes
    // extruded by their effect carry a real radius and are skipped.
    if (!limb || !limb->ShadowMesh() || limb->ShadowMesh()->bounds->cullingRadius != -1.0f) continue;
    UpdateLimbShadowVolume(limb, object->transform.worldMatrix, s.shadowLight, s.shadowLightPoint.x,
                           s.shadowLightPoint.y, s.shadowLightPoint.z);
  }
}

}  // namespace

// Mesh 0 builds a volume from each limb's own mesh, and mode 0 extrudes it on the processor.
void SetShadowShadingOn(int32_t object) { SetShadowShadingOnCore(object, 0, -1, 0); }

void SetShadowShadingOnCore(int32_t object, int32_t mesh, int32_t range, int32_t mode) {
  if (!ConfirmObjectInstance(object)) return;
  ObjectRecord* record = ObjectInSlot(object);
  core::CoreData* core = core::GetCoreData();
  // A hidden caster still owns its volumes, so showing it again only clears the flag: nothing is
  // rebuilt or counted again, and `mesh` is ignored. A range of -1 leaves the radii as they were.
  if (record->shadowHidden) {
    record->shadowHidden = 0;
    if (mode == 1 && range != -1) {
      for (FrameRecord* limb : record->limbs) {
        if (!limb || !limb->ShadowMesh()) continue;
        limb->ShadowMesh()->bounds.Edit().radius = static_cast<float>(range);
        limb->ShadowMesh()->bounds.Edit().cullingRadius = static_cast<float>(range);
        limb->ShadowMesh()->bounds.Edit().baseCullingRadius = static_cast<float>(range);
      }
    }
    return;
  }
  if (!StencilAvailable()) return;
  // The mesh of the table is checked before anything changes.
  MeshRecord* tableMesh = nullptr;
  if (mesh > 0) {
    if (!ConfirmMesh(mesh)) return;
    tableMesh = FindMesh(mesh);
  }
  Queue().RemoveObjectShadowAndReflection(record);
  if (!record->shadowCaster) {
    auto finish = [&](FrameRecord* limb) {
      MeshRecord* shadow = limb->ShadowMesh();
      if (!shadow) return;
      // A volume whose effect was refused is extruded on the processor.
      const bool effect = mode == 1 && shadow->bounds->cullingRadius != -1.0f && shadow->effect != nullptr;
      if (effect) {
        if (shadow->boneCount > 0) BindMeshBonesToLimbs(shadow, record->rootFrame);
        // A range of -1 stands for the default of 1000; a range of 250 gives 250 for all three
        // radii.
        const float r = range == -1 ? 1000.0f : static_cast<float>(range);
        shadow->bounds.Edit().radius = r;
        shadow->bounds.Edit().cullingRadius = r;
        shadow->bounds.Edit().baseCullingRadius = r;
      } else {
        // Here the radius serves as the light's range, not for culling, so the range is stored as
        // given, -1 included. The culling radius of -1 is what UpdateProcessorVolumes looks for.
        shadow->bounds.Edit().radius = static_cast<float>(range);
        shadow->bounds.Edit().cullingRadius = -1.0f;
      }
      if (!Queue().AddMesh(shadow, record->ownBuffers != 0)) {
        // No place for it: the slot stays empty.
        delete shadow;
        limb->ShadowMeshSlot() = nullptr;
      }
    };
    if (!tableMesh) {
      for (FrameRecord* limb : record->limbs) {
        if (!limb || !limb->mesh) continue;
        // A failed build may leave something in the slot, so it is freed and emptied; deleting
        // null does nothing. The other limbs still get their volumes.
        if (!MakeShadowMesh(limb->mesh, &limb->ShadowMeshSlot(), mode)) {
          delete limb->ShadowMesh();
          limb->ShadowMeshSlot() = nullptr;
          continue;
        }
        finish(limb);
      }
    } else if (FrameRecord* root = record->rootFrame) {
      // A mesh of the table makes one volume for the whole object, hung on the root frame. The
      // root's earlier volume must go first, or its pointer would be lost.
      delete root->ShadowMesh();
      root->ShadowMeshSlot() = nullptr;
      if (MakeShadowMesh(tableMesh, &root->ShadowMeshSlot(), mode)) {
        finish(root);
      } else {
        delete root->ShadowMesh();
        root->ShadowMeshSlot() = nullptr;
      }
    }
    // Set inside the test for a new caster, so repeated calls raise the caster count once per
    // object.
    record->shadowCaster = 1;
    record->shadowHidden = 0;
    // The volume reaches far past the object, so the object's own culling radius is widened: a
    // base of 50 becomes 3050. A radius of zero or less is left alone. ScaleObject uses the same
    // sum and must stay in step.
    if (record->bounds.cullingRadius > 0.0f) record->bounds.cullingRadius = record->bounds.baseCullingRadius + 3000.0f;
    if (core) core->ShadowCasterCount += 1;
  }
  if (core) {
    core->StencilMode = 1;
    core->PassCount = 1;
  }
  // Extrudes once right away, before Repool, so the volumes are placed again in their extruded
  // form.
  if (mode != 1 && record->shadowCaster && core && core->StencilMode == 1) UpdateProcessorVolumes(record);
  Repool(record);
}

void SetShadowShadingOff(int32_t object) {
  if (!ConfirmObject(object)) return;
  ObjectRecord* record = ObjectInSlot(object);
  // Only hides: the volumes, the caster count and the widened culling radius stay, which is what
  // lets SetShadowShadingOnCore show the shadow again cheaply. SetObjectStencilShadingOff is the
  // command that removes them.
  if (record->shadowCaster) record->shadowHidden = 1;
}

void SetReflectionShadingOn(int32_t object) {
  if (!ConfirmObject(object)) return;
  if (!StencilAvailable()) return;
  ObjectRecord* record = ObjectInSlot(object);
  core::CoreData* core = core::GetCoreData();
  Queue().RemoveObjectShadowAndReflection(record);
  // The mode is one engine-wide value, so the latest shadow or reflection command decides it,
  // whichever object it was given.
  if (core) {
    core->StencilMode = 2;
    core->PassCount = 2;
  }
  // The reflector is counted once, and whether the device offers a user clip plane is noted at
  // that moment. Without a device the flag is 0.
  if (!record->reflective) {
    record->reflective = 1;
    platform::Device* device = QueueDevice();
    record->reflectionClipPlane = device && device->GetCaps().maxUserClipPlanes > 0 ? 1 : 0;
    if (core) core->ReflectorCount += 1;
  }
  Queue().MarkListsDirty();
}

void SetObjectStencilShadingOff(int32_t object) {
  if (!ConfirmObject(object)) return;
  Queue().RemoveObjectShadowAndReflection(ObjectInSlot(object));
  Queue().MarkListsDirty();
}

void SetShadowLightSource(int32_t light, float x, float y, float z) {
  StencilSettings& s = Stencil();
  s.shadowLight = light;
  // A device light leaves the stored point untouched, so an earlier point survives until -1 is
  // passed again.
  if (light == -1) s.shadowLightPoint = Vec3{x, y, z};
}

void SetShadowDepthRange(int32_t mode, float nearZ, float farZ) {
  StencilSettings& s = Stencil();
  s.depthRangeMode = mode;
  s.depthRangeNear = nearZ;
  s.depthRangeFar = farZ;
}

void SetShadowColor(int32_t red, int32_t green, int32_t blue, int32_t alpha) {
  ObjectManager& q = Queue();
  // Keeps the low byte, so colour channels wrap: 300 becomes 44 and -1 becomes 255.
  const auto byte = [](int32_t v) { return static_cast<uint32_t>(v) & 0xFFu; };
  // The top byte stays zero because alpha is kept apart as the strength: 255, 128, 0 packs to
  // 0xFF8000.
  q.shadowColour = byte(red) << 16 | byte(green) << 8 | byte(blue);
  // The shade's alpha is one byte: a larger strength shades fully, not wrapped.
  q.shadowStrength = std::clamp(alpha, 0, 255);
}

// At least one layer always remains: 0 gives 1, and 100 gives 64.
void SetShadowShades(int32_t count) { Queue().shadowLayerCount = std::clamp(count, 1, 64); }

void SetReflectionColor(int32_t red, int32_t green, int32_t blue, int32_t alpha) {
  // Unsigned: an alpha of 128 or more fills the top byte without overflow.
  Queue().reflectionColour = static_cast<uint32_t>(alpha) * 16777216u + static_cast<uint32_t>(red) * 65536u +
                             static_cast<uint32_t>(green) * 256u + static_cast<uint32_t>(blue);
}

void SetObjectRenderMode(int32_t mode) {
  ObjectManager& q = Queue();
  // The mode packs two settings: an even number asks for own buffers, and the number halved is the
  // sort mode. Mode 5 gives no own buffers and sort mode 2. Outside 0 to 7 the sort mode keeps its
  // value, but the buffer setting still changes.
  q.ownBuffersDefault = (mode & 1) == 0 ? 1 : 0;
  if (mode >= 0 && mode <= 7) q.sortMode = mode / 2;
  q.MarkListsDirty();
}

void EnableStencilClear() { EnableStencilShadows(); }
void DisableStencilClear() { DisableStencilShadows(); }

void SetCameraQuadTexture(int32_t stage, int32_t image) {
  DrawCameraQuad(0);
  SetScreenQuadTexture(stage, image);
}

void SetCameraQuadEffect(int32_t effect) {
  DrawCameraQuad(0);
  SetScreenQuadEffect(effect);
}

}  // namespace engine::object3d
