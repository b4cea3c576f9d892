#pragma once
// Stencil shadow volumes: the volume mesh built from a caster's triangles,
// the module-wide table naming each volume vertex's source vertex, and the
// per-light step that skins the volume with its caster's bones and pushes it
// away from the light.
//
// A volume gives every face its own three corners carrying the face normal;
// each edge shared by two faces gets a quad joining the two faces' copies of
// it (flat until the faces move apart). A caster that is open or has edges
// with more than two faces gets the back of every face as well, so that each
// edge is met as often in one direction as in the other: the volume is
// closed whatever the caster.
#include <cstdint>
#include <vector>

#include "engine/object3d/records.h"
#include "engine/object3d/vertex_format.h"

namespace engine::object3d {

// Results of GenerateShadowVolumeMesh, as the platform's mesh service gives them.
constexpr int32_t kShadowVolumeMade = 0;
constexpr int32_t kShadowVolumeInvalidCall = static_cast<int32_t>(0x8876086Cu);
constexpr int32_t kShadowVolumeOutOfMemory = static_cast<int32_t>(0x8007000Eu);
constexpr int32_t kShadowVolumeFailed = static_cast<int32_t>(0x80004005u);

// Builds a position-and-normal volume (format 0x012) from the platform mesh
// into *result; 32-bit indices only above 65,535 indices. Fills the table.
int32_t GenerateShadowVolumeMesh(const PlatformMesh* input, PlatformMeshPtr* result);
// For each vertex of the last volume built, the input vertex it came from.
const std::vector<int32_t>& ShadowVolumeTable();
// Frees the table (the next volume fills it anew).
void FreeShadowVolumeTable();

// The volume of a mesh as a new mesh (the caller owns it), with a kept copy of
// its vertices to extrude from; unindexed past 16-bit indices (the table then
// follows the unindexed vertices). Null when the mesh gives no volume.
MeshRecord* MakeShadowVolumeMesh(const MeshRecord* caster);

// Skins the volume from the caster's bones (or restores it from its kept copy
// when the caster has none), then moves each vertex along -l, l being the
// light position (taken into the caster's space by the inverse of matrix when
// given) normalised: by the distance (2000 for -1) when its normal faces the
// light (n . l > 0), by 0.2 otherwise. A volume vertex follows the bones of
// the first caster vertex at its kept position (a caster that repeats a
// position at a hard edge would otherwise weigh it twice); the pairs are
// found through a position index built once per caster and volume.
// Influences naming a vertex beyond the caster's vertices are skipped.
void SkinAndExtrudeShadowMesh(float lightX, float lightY, float lightZ, const MeshRecord* caster, float distance,
                              MeshRecord* volume, const Mat4* matrix);

// One request of the shadow pass.
struct ShadowMeshUpdate {
  float x = 0, y = 0, z = 0;
  const MeshRecord* caster = nullptr;
  float distance = -1;
  MeshRecord* volume = nullptr;
  const Mat4* matrix = nullptr;
};
// SkinAndExtrudeShadowMesh when both meshes are there.
void UpdateShadowMesh(const ShadowMeshUpdate& update);

// Off: the volume's vertices are matched to the caster's by comparing every
// pair, as a check on the index (the same pairs, far slower).
void SetShadowPositionIndex(bool on);

// The entry other modules take: (x, y, z, range, caster, volume, caster matrix or null, 0).
void BakeBonesIntoMeshIfAny(float x, float y, float z, float range, const MeshRecord* caster, MeshRecord* volume,
                            const Mat4* matrix, int32_t unused);

}  // namespace engine::object3d
