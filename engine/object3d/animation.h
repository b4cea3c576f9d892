#pragma once
// Key-frame animation and skinning: fitting a loaded animation to its object
// (key order, bone and track binding, length), the per-frame advance of
// playing objects, posing limbs at a fractional frame or as a blend between
// two frames, the vertex updates of skinned, morphing and baked (vertex
// matrix) meshes, appending the keys of another model file, the bound wire
// meshes that follow a skinned mesh, and the object animation commands.
#include <cstdint>
#include <memory>

#include "engine/core/module_link_table.h"
#include "engine/object3d/records.h"

namespace engine::object3d {

// Error codes of the animation commands.
constexpr int32_t kErrorNoAnimation = 7602;
constexpr int32_t kErrorAppendFailed = 7605;
constexpr int32_t kErrorAppendFrame = 7606;

// The factor ObjectSpeed and ObjectInterpolation scale by (the float nearest 100.00001).
constexpr float kSpeedReadFactor = 100.00000762939453f;

// ---- Fitting an animation to its object ----
// Frame count and end frame from the morph keys, then from the animation; sorts
// and binds every track. False without an animation set or without tracks.
bool ComputeAnimationLength(ObjectRecord* record);
// Sorts all four kinds of key by frame (stable) and recomputes the position,
// scale and matrix steps; equal frames count as one frame apart.
void SortTrackKeys(AnimationTrackRecord* track);
// Bone-limb and bone-matrix arrays of the mesh's bone count, all empty.
void AllocateBoneBindings(MeshRecord* mesh);
// For every mesh with bones and every limb of the tree, the first bone named
// like the limb (letter case counts) gets the limb and its model matrix.
void AttachBonesToLimbs(MeshRecord* const* meshes, FrameRecord* root, int32_t meshCount);
void BindMeshBonesToLimbs(MeshRecord* mesh, FrameRecord* root);
// Bone arrays for every mesh of a keyed animation and the bones bound by name.
void BindObjectBones(ObjectRecord* record);
// After limbs came, went or moved: bones and tracks are bound again by name;
// bindings to limbs no longer in the tree are cleared.
void RebindObjectAnimation(ObjectRecord* record);

// ---- Tracks and limbs ----
// First track of the first set with that name (letter case ignored), or null.
AnimationTrackRecord* FindTrackByName(ObjectRecord* record, const char* name);
// When the first set has tracks: a new track named like the limb and bound to it.
void AddTrackForLimb(ObjectRecord* record, FrameRecord* limb);
// The first track of the first set bound to the limb is removed and freed.
void RemoveLimbTrack(ObjectRecord* record, FrameRecord* limb);
// RemoveLimbTrack for the limb, its siblings and, recursively, all their children.
void RemoveSubtreeTracks(ObjectRecord* record, FrameRecord* limb);

// ---- Per frame ----
// Moves the frame of every playing object and every running blend once.
// Only objects that play, blend or carry an animation set are gone through;
// they are gathered again when the used objects change or after
// AnimationsMayHaveStarted.
void AdvanceAnimations();
void AdvanceObjectAnimation(ObjectRecord* record);
// Called by whatever may set an object playing or blending.
void AnimationsMayHaveStarted();
// The module's update pass asks once per camera pass; true on the first
// camera of a frame (cameras run in ascending order, so a camera number at or
// below the last one seen starts a new frame).
bool FirstCameraOfFrame(int32_t camera, int32_t passIndex);
void ResetFrameCameraSequence();

// ---- Posing ----
void SetAnimationFrame(ObjectRecord* record, float frame);
void ApplyTrackAtFrame(AnimationTrackRecord* track, float frame);
void ApplyTrackBlend(AnimationTrackRecord* track, float from, float to, float factor);
// The interpolated values of a track (what ApplyTrackAtFrame multiplies).
Vec3 TrackPositionAt(const AnimationTrackRecord* track, float frame);
Vec3 TrackScaleAt(const AnimationTrackRecord* track, float frame);
Quat TrackRotationAt(const AnimationTrackRecord* track, float frame);
Mat4 TrackMatrixAt(const AnimationTrackRecord* track, float frame);

// ---- Vertices ----
void UpdateObjectMeshes(ObjectRecord* record);
void UpdateLimbMesh(bool update, ObjectRecord* record, FrameRecord* limb, MeshRecord* mesh);
void SkinMesh(ObjectRecord* record, FrameRecord* limb, MeshRecord* mesh);
void ApplyVertexMatrixAnimation(ObjectRecord* record);
// Poses the object at the frame, rebuilds its limb matrices and brings every
// skinned or baked mesh to that pose (what the bounds passes measure).
void PoseAndSkinObject(ObjectRecord* record, float frame);
// True when PoseAndSkinObject may write a limb mesh's vertices (baked vertex
// matrices, or a mesh skinned here rather than by its effect); otherwise a
// pose moves nothing but the limbs' matrices.
bool PoseWritesLimbVertices(const ObjectRecord* record);
// One animation step of a single object: pose, limb matrices, mesh updates.
void StepObjectAnimation(ObjectRecord* record);

// ---- Appending keys from another file ----
// Reads a model file into a fresh record; the model-file reader installs it.
using AnimationFileLoader = bool (*)(const char* path, std::unique_ptr<ObjectRecord>& out);
void SetAnimationFileLoader(AnimationFileLoader loader);
bool AppendAnimationFromFile(ObjectRecord* record, const char* path, int32_t offset);
// AppendAnimationFromFile; on success the end frame = the set's new length.
bool AppendObjectAnimationKeys(ObjectRecord* record, const char* path, int32_t offset);

// ---- Bound wire meshes (position only, colour 0) ----
void MakeLimbBoxMesh(FrameRecord* limb);
void UpdateLimbBoxMesh(FrameRecord* limb);
void MakeLimbSphereMesh(FrameRecord* limb);
void UpdateLimbSphereMesh(FrameRecord* limb);

// ---- Commands (each checks its object with ConfirmObject) ----
void PlayObject(int32_t object);
void PlayObjectFrom(int32_t object, int32_t start);
void PlayObjectRange(int32_t object, int32_t start, int32_t end);
void LoopObject(int32_t object);
void LoopObjectFrom(int32_t object, int32_t start);
void LoopObjectRange(int32_t object, int32_t start, int32_t end);
void StopObject(int32_t object);
void SetObjectSpeed(int32_t object, int32_t speed);
void SetObjectInterpolation(int32_t object, int32_t percent);
void SetObjectFrame(int32_t object, float frame);
void SetObjectFrameInteger(int32_t object, int32_t frame);
// Mode 1 fixes the bounds, 2 frees them, 3 frees them and stops the culling
// centre from following the root limb; 0 leaves them.
void SetObjectFrameEx(int32_t object, float frame, int32_t mode);
void AppendObjectAnimation(const char* file, int32_t object, int32_t frame);
float ObjectFrame(int32_t object);
int32_t TotalObjectFrames(int32_t object);
int32_t ObjectPlaying(int32_t object);
int32_t ObjectLooping(int32_t object);
float ObjectSpeed(int32_t object);
float ObjectInterpolation(int32_t object);

// The animation entries of the module's link table.
void FillAnimationEntries(core::Object3dEntries& entries);

}  // namespace engine::object3d
