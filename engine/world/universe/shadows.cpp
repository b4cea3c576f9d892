// Universe shadow lights and the effect technique switch.
#include "engine/world/universe/shadows.h"


#include "engine/object3d/records.h"
#include "engine/object3d/render_queue.h"
#include "engine/object3d/shadow_volume.h"
#include "engine/object3d/stencil.h"
#include "engine/world/universe/universe.h"
#include "platform/device.h"

namespace engine::world {
namespace {
namespace o3 = engine::object3d;
// Gives each shadow light its own volume meshes made from the universe's shadow casters, bakes
// them again for the light's position on every SetUniverseShadowLight call, and draws them all in
// RenderUniverseShadows. The lights live in the current universe record, so DestroyUniverse frees
// their volumes. Apart from that, SetUniverseTechnique switches mesh effects through g_effects,
// which does nothing until SetUniverseEffectTable has filled it.
UniverseEffectTable g_effects;
}  // namespace

void SetUniverseEffectTable(const UniverseEffectTable& table) { g_effects = table; }

bool SetUniverseShadowLight(int32_t n, float x, float y, float z, float range, int32_t build) {
  UniverseRecord* u = CurrentUniverse();
  if (!u || n < 1 || n > kMaxUniverseShadowLights) return false;
  // The light number is the index itself, so light 3 needs four entries, 0 to 3.
  if (u->shadowLights.size() <= static_cast<size_t>(n)) u->shadowLights.resize(static_cast<size_t>(n) + 1);
  UniverseShadowLight& light = u->shadowLights[static_cast<size_t>(n)];
  light.position = UVec3{x, y, z};
  light.range = range;
  // Casters added after the volumes exist get none in this light; if no volume could be made, the
  // next call with build 1 tries again.
  if (build == 1 && light.shadowMeshes.empty()) {
    light.casters.clear();
    for (size_t i = 0; i < u->shadowCasters.size(); ++i) {
      o3::MeshRecord* volume = nullptr;
      if (!o3::MakeShadowMesh(u->shadowCasters[i].mesh, &volume, 0) || !volume) continue;
      o3::Queue().AddMesh(volume, false);
      // Pushed together with the volume, and only on success, so casters[i] names the caster of
      // shadowMeshes[i].
      light.casters.push_back(i);
      light.shadowMeshes.push_back(volume);
    }
  }
  for (size_t i = 0; i < light.shadowMeshes.size(); ++i) {
    UniverseShadowCaster& caster = u->shadowCasters[light.casters[i]];
    const o3::Vec3 c = caster.mesh->bounds->centre;
    caster.matrix.m[3][0] = c.x;
    caster.matrix.m[3][1] = c.y;
    caster.matrix.m[3][2] = c.z;
    o3::BakeBonesIntoMeshIfAny(x, y, z, range, caster.mesh, light.shadowMeshes[i], &caster.matrix, 0);
    o3::Queue().UpdateMeshVertices(light.shadowMeshes[i]);
  }
  return true;
}

void RenderUniverseShadows() {
  UniverseRecord* u = CurrentUniverse();
  platform::Device* device = o3::QueueDevice();
  if (!u || !device) return;
  device->SetTransform(platform::TransformState::World, platform::DeviceMatrix::Identity());
  o3::Queue().BeginShadowStates();
  for (const UniverseShadowLight& light : u->shadowLights) {
    for (o3::MeshRecord* volume : light.shadowMeshes) o3::Queue().DrawShadowVolumes(0, nullptr, volume);
  }
  o3::EndShadowStates();
}

void SetUniverseTechnique(const char* name) {
  UniverseRecord* u = CurrentUniverse();
  if (!u || !name || !g_effects.findEffect || !g_effects.setTechnique) return;
  for (o3::MeshRecord* mesh : u->universeMeshes) {
    if (!mesh || !mesh->effectFileName[0]) continue;
    // Every effect found switches, effect 1 too.
    const int32_t effect = g_effects.findEffect(mesh->effectFileName);
    if (effect >= 1) g_effects.setTechnique(effect, name);
  }
}

}  // namespace engine::world
