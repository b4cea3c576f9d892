#include "engine/object3d/passes.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "engine/camera/camera_record.h"
#include "engine/core/core_data.h"
#include "engine/object3d/animation.h"
#include "engine/object3d/frame.h"
#include "engine/object3d/library.h"
#include "engine/object3d/mesh_draw.h"
#include "engine/object3d/render_queue.h"
#include "engine/object3d/stencil.h"
#include "platform/skipped_frames.h"

namespace engine::object3d {

namespace pm = platform::math;

namespace {

uint8_t g_passBegun = 0;

platform::DeviceMatrix ToDevice(const Mat4& m) { return ToDeviceMatrix(m); }
Mat4 FromDevice(const platform::DeviceMatrix& d) { return FromDeviceMatrix(d); }
bool CameraBitSet(const ObjectRecord* object) { return PassCameraSees(object); }

void SetCameraFieldOfView(float degrees) {
  core::ModuleLinkTable* links = Links();
  if (links && links->camera.SetCameraFOV) links->camera.SetCameraFOV(degrees);
}

float CameraFarPlane() {
  camera::CameraRecord* camera = Queue().camera;
  return camera ? camera->farPlane : 3000.0f;
}

MeshRecord* LevelMesh(FrameRecord* limb, int32_t level) {
  switch (level) {
    case 1: return limb->Level1Mesh();
    case 2: return limb->Level2Mesh();
    case 3: return limb->Level3Mesh();
    default: return nullptr;
  }
}

// The alpha and depth settings a draw leaves on a mesh, written only where
// they differ: a mesh that shares its settings with clones keeps sharing them
// while every draw leaves the same.
void SetDrawnAlpha(MeshRecord* mesh, uint32_t alphaFactor, uint8_t alphaFactorOn, uint8_t depthWrite,
                   uint8_t depthBiasOn) {
  const MeshRenderSettings& now = mesh->render.Get();
  if (now.alphaFactor == alphaFactor && now.alphaFactorOn == alphaFactorOn && now.depthWrite == depthWrite &&
      now.depthBiasOn == depthBiasOn)
    return;
  MeshRenderSettings& own = mesh->MutableRender();
  own.alphaFactor = alphaFactor;
  own.alphaFactorOn = alphaFactorOn;
  own.depthWrite = depthWrite;
  own.depthBiasOn = depthBiasOn;
}

void MakeOpaque(MeshRecord* mesh) {
  if (mesh) SetDrawnAlpha(mesh, 0xFF000000u, 0, 1, 0);
}

uint32_t AlphaByte(float fade) { return static_cast<uint32_t>(static_cast<int32_t>(fade * 255.0f)) << 24; }

// The cross-fade's state for this draw of the object.
struct Fade {
  bool running = false;
  float value = 0;
  int32_t previous = -1;
};

Fade StepCrossFade(ObjectRecord* object) {
  Fade fade;
  if (object->previousLevel == -1) return fade;
  fade.previous = object->previousLevel;
  float step = 0.03f;
  if (object->previousLevel == 3 && object->crossFade > 1.0f) step -= 0.01f;
  object->crossFade += step;
  fade.value = object->crossFade;
  fade.running = true;
  return fade;
}

}  // namespace

platform::DeviceMatrix ToDeviceMatrix(const Mat4& m) {
  platform::DeviceMatrix d;
  std::memcpy(d.m, m.m, sizeof d.m);
  return d;
}

Mat4 FromDeviceMatrix(const platform::DeviceMatrix& d) {
  Mat4 m;
  std::memcpy(m.m, d.m, sizeof m.m);
  return m;
}

bool PassCameraSees(const ObjectRecord* object) { return CameraSees(object, PassCameraNumber()); }

bool CameraSees(const ObjectRecord* object, int32_t camera) {
  if (camera < 0) return false;
  if (camera >= 32) return true;
  return ((static_cast<uint32_t>(object->cameraMask) >> camera) & 1u) != 0;
}

bool PassBegun() { return g_passBegun != 0; }

// ---- Passes ----

bool ObjectUpdatePass() {
  platform::Device* device = QueueDevice();
  if (!device) return false;
  ObjectManager& q = Queue();
  // A frame nobody looks at: the animations advance, but nothing is placed
  // in the device buffers, collected, culled, posed for drawing or uploaded.
  // New and changed objects keep their marks, and the used set its change,
  // for the next frame that is drawn.
  const bool skipped = platform::DrawingSkipped(device);
  if (!skipped && (!q.RepoolChangedObjects() || !q.CollectAndSort())) return false;
  q.camera = PassCameraRecord();
  if (q.camera) {
    device->SetTransform(platform::TransformState::Projection, ToDevice(q.camera->projection));
    Mat4 view = q.camera->view;
    if (q.camera->clipMode == 2 || q.camera->clipMode == 4) {
      view = pm::MatrixMultiply(pm::MatrixReflect(q.camera->clipPlane), view);
    }
    device->SetTransform(platform::TransformState::View, ToDevice(view));
  }
  // Animations advance once per frame, on its first camera: a second camera or
  // a reflected pass must not speed them up.
  core::CoreData* frameCore = core::GetCoreData();
  if (FirstCameraOfFrame(PassCameraNumber(), frameCore ? frameCore->PassIndex : 0)) AdvanceAnimations();
  if (!UpdateCameraFrustum(0, skipped)) return false;
  if (skipped) {
    q.ClearDrawLists();
    g_passBegun = 0;
    return true;
  }
  // One walk culls the objects and poses each visible one while its record
  // is at hand.
  if (!q.BuildDrawLists(&AnimateVisibleObject) || !q.UploadChangedMeshes()) return false;
  g_passBegun = 0;
  if (q.FirstListHasWork()) {
    q.BeginPassStates();
    if (q.ResetCullMode()) {
      DrawList(kListFirst);
      g_passBegun = 1;
    }
  }
  return true;
}

bool DrawScenePass() {
  ObjectManager& q = Queue();
  core::CoreData* core = core::GetCoreData();
  if (!g_passBegun) {
    q.BeginPassStates();
    if (!q.ResetCullMode()) return false;
    g_passBegun = 1;
  }
  // The universe draws the rooms seen through its portals and hides tracked objects in
  // unseen ones; objects taken into it are skipped by the normal list.
  core::ModuleLinkTable* links = Links();
  if (links && links->world.UpdateUniverseObjects) links->world.UpdateUniverseObjects();
  DrawList(kListNormal);
  if (core && core->StencilMode == 2 && core->PassIndex == 0) DrawList(kListReflective);
  if (core && q.stencilShadowsOn && core->StencilMode == 1 && core->PassIndex == 0) DrawList(kListShadowVolumes);
  if (core && core->StencilMode == 1 && core->PassIndex == 0 && links && links->world.RenderUniverseShadows)
    links->world.RenderUniverseShadows();
  return true;
}

bool TransparentPass() {
  Queue().BeginPassStates();
  DrawList(kListTransparent);
  return true;
}

bool OverlayPass() {
  Queue().BeginPassStates();
  DrawList(kListOverlay);
  return true;
}

bool DrawList(int32_t kind) {
  ObjectManager& q = Queue();
  if (q.VisibleObjectCount() == 0) return true;
  // A frame nobody looks at: the lists are built and the animations
  // advanced as always, but nothing of them goes to the device.
  if (platform::DrawingSkipped(QueueDevice())) return true;
  if (!q.ResetRenderStates()) return false;
  bool result = DrawPass(kind);
  if (!q.EndPassStates()) return false;
  return result;
}

bool DrawPass(int32_t kind) {
  ObjectManager& q = Queue();
  core::CoreData* core = core::GetCoreData();
  switch (kind) {
    case kListFirst:
    case kListNormal: {
      const std::vector<ObjectRecord*>& list = kind == kListFirst ? q.FirstList() : q.NormalList();
      // The pass's camera does not change while a list is drawn.
      const int32_t camera = PassCameraNumber();
      for (size_t at = 0; at < list.size(); ++at) {
        ObjectManager::PrefetchForDraw(list, at);
        ObjectRecord* object = list[at];
        if (!CameraSees(object, camera)) continue;
        if (kind == kListNormal && (object->drawnByStaticWorld || object->reflective)) continue;
        if (object->levelOfDetailOn && q.sortMode != 3) object->transform.cameraDistance = q.CameraDistance(object);
        if (!DrawObject(object, true)) return false;
        if (q.stencilShadowsOn && object->shadowCaster && object->visible && core && core->StencilMode == 1) {
          ObjectRecord* source = object->IsInstance() ? object->instanceSource : object;
          const StencilSettings& s = Stencil();
          for (FrameRecord* limb : source->limbs) {
            if (limb && !limb->excluded) {
              UpdateLimbShadowVolume(limb, object->transform.worldMatrix, s.shadowLight, s.shadowLightPoint.x,
                                     s.shadowLightPoint.y, s.shadowLightPoint.z);
            }
          }
        }
      }
      return true;
    }
    case kListReflective: return DrawReflectiveList();
    case kListShadowVolumes: return DrawShadowVolumeList();
    case kListTransparent: {
      std::vector<ObjectRecord*>& list = q.TransparentList();
      float lowestWater = kNoWaterHeight;
      bool water = false;
      float farPlane = CameraFarPlane();
      for (ObjectRecord* object : list) {
        if (!CameraBitSet(object)) continue;
        if (object->water) {
          lowestWater = std::min(lowestWater, object->transform.position.y);
          object->transform.cameraDistance = farPlane;
          water = true;
        } else if (q.sortMode != 3) {
          object->transform.cameraDistance = q.CameraDistance(object);
        }
      }
      if (water) {
        for (ObjectRecord* object : list) {
          if (!CameraBitSet(object) || object->water) continue;
          const CollisionBounds& b = object->bounds;
          float bottom = object->transform.position.y - (b.boxMax.y - b.boxMin.y) * object->transform.scale.y;
          // Below the water: drawn before the surface whatever its distance.
          if (bottom < lowestWater) object->transform.cameraDistance += farPlane;
        }
      }
      std::stable_sort(list.begin(), list.end(), [](const ObjectRecord* a, const ObjectRecord* b) {
        if (a->transform.cameraDistance != b->transform.cameraDistance) {
          return a->transform.cameraDistance > b->transform.cameraDistance;
        }
        return a->ownNumber < b->ownNumber;
      });
      for (ObjectRecord* object : list) {
        if (CameraBitSet(object) && !DrawObject(object, true)) return false;
      }
      return true;
    }
    case kListOverlay: {
      platform::Device* device = QueueDevice();
      if (!device) return false;
      bool depthCleared = false;
      bool lockedOn = false;
      platform::DeviceMatrix savedView;
      float savedFieldOfView = 0;
      auto endLocked = [&] {
        device->SetTransform(platform::TransformState::View, savedView);
        SetCameraFieldOfView(savedFieldOfView);
        lockedOn = false;
      };
      const std::vector<ObjectRecord*>& list = q.OverlayList();
      for (int sweep = 0; sweep < 2; ++sweep) {
        for (ObjectRecord* object : list) {
          if (!CameraBitSet(object)) continue;
          if ((sweep == 0) == (object->noDepth != 0)) continue;
          if (sweep == 1 && !depthCleared) {
            device->Clear(0, nullptr, platform::clear::kZBuffer, 0, 1.0f, 0);
            depthCleared = true;
          }
          if (object->locked && !lockedOn) {
            savedView = device->GetTransform(platform::TransformState::View);
            savedFieldOfView = q.camera ? q.camera->fov : kLockedFieldOfView;
            SetCameraFieldOfView(kLockedFieldOfView);
            device->SetTransform(platform::TransformState::View, platform::DeviceMatrix::Identity());
            device->Clear(0, nullptr, platform::clear::kZBuffer, 0, 1.0f, 0);
            lockedOn = true;
          } else if (!object->locked && lockedOn) {
            endLocked();
          }
          if (!DrawObject(object)) {
            if (lockedOn) endLocked();
            return false;
          }
        }
        if (lockedOn) endLocked();
      }
      return true;
    }
    default: return true;
  }
}

void SelectLevelOfDetail(ObjectRecord* object) {
  if (object->previousLevel != -1) return;
  float d = object->transform.cameraDistance;
  int32_t level = 0;
  if (object->lodDistance1 != 0.0f && d >= object->lodDistance1) {
    level = 1;
    if (object->lodDistance2 != 0.0f && d >= object->lodDistance2) {
      level = 2;
      if (object->lodDistance3 != 0.0f && d >= object->lodDistance3) level = 3;
    }
  }
  if (level != object->levelOfDetail) {
    object->previousLevel = object->levelOfDetail;
    object->levelOfDetail = level;
    object->crossFade = 0;
  }
}

namespace {

// Whether the limbs of an object may be culled one by one: its meshes keep
// the shape their bounds were measured in (no skinning or morphing), and it
// is drawn with the pass camera's own view and projection, against which the
// view volume was taken (not locked to the screen, no field of view of its
// own, not in the reflection's stencil mode, which draws what the camera
// does not see).
bool LimbsCullable(const ObjectRecord* object, const ObjectRecord* source) {
  if (object->locked || object->worldSpace || object->fieldOfView != 0.0f || object->IsInstance()) return false;
  if (source->animation || source->sourceObject) return false;
  const core::CoreData* core = core::GetCoreData();
  return !(core && core->StencilMode == 2);
}

}  // namespace

float LargestStretchSquared(const Mat4& m) {
  // The square of the largest stretch is the largest eigenvalue of M * M^T,
  // and of M^T * M, for the 3 x 3 part M. Bounds that never fall below it:
  // the sum of the squares of M (the trace of either), and the largest row of
  // either by Gershgorin (its diagonal entry plus the other entries'
  // magnitudes), which is exact when the rows (or the columns) of M are at
  // right angles, as under rotations with scalings along the axes.
  // Both are symmetric: each pair off the diagonal is worked out once.
  float rows[3][3], columns[3][3];
  for (int a = 0; a < 3; ++a) {
    for (int b = a; b < 3; ++b) {
      rows[a][b] = rows[b][a] = m.m[a][0] * m.m[b][0] + m.m[a][1] * m.m[b][1] + m.m[a][2] * m.m[b][2];
      columns[a][b] = columns[b][a] = m.m[0][a] * m.m[0][b] + m.m[1][a] * m.m[1][b] + m.m[2][a] * m.m[2][b];
    }
  }
  auto gershgorin = [](const float (&g)[3][3]) {
    float most = 0;
    for (int a = 0; a < 3; ++a) {
      float row = g[a][a];
      for (int b = 0; b < 3; ++b)
        if (b != a) row += std::fabs(g[a][b]);
      most = std::max(most, row);
    }
    return most;
  };
  const float trace = rows[0][0] + rows[1][1] + rows[2][2];
  // Rounding may leave a bound a hair below the true value: a margin of one
  // part in ten thousand keeps it on the safe side.
  return std::min({trace, gershgorin(rows), gershgorin(columns)}) * 1.0001f;
}

namespace {

// A limb's bounding sphere in the world: its centre taken through the limb's
// world matrix, its radius grown by the matrix's largest stretch, and the
// larger radius the sum of the matrix's squares gives (never below the other).
void MeasureLimbRadii(KeptLimbWork& kept, const Mat4& m, const CollisionBounds& bounds) {
  float sum = 0;
  for (int a = 0; a < 3; ++a) sum += m.m[a][0] * m.m[a][0] + m.m[a][1] * m.m[a][1] + m.m[a][2] * m.m[a][2];
  kept.cullWide = bounds.radius * std::sqrt(sum * 1.0001f);
  kept.cullRadius = bounds.radius * std::sqrt(LargestStretchSquared(m));
}
void MeasureLimbSphere(KeptLimbWork& kept, const Mat4& m, const CollisionBounds& bounds) {
  kept.cullCentre = pm::Vec3TransformCoord(bounds.centre, m);
  MeasureLimbRadii(kept, m, bounds);
}

// The least plane value of a sphere's centre against the view volume; not
// below zero (the sphere is in view whatever its radius) for a centre inside
// it or one that is not finite.
float CentrePlaneValue(const Vec3& centre) {
  if (!std::isfinite(centre.x) || !std::isfinite(centre.y) || !std::isfinite(centre.z)) return 0.0f;
  return FrustumLeastPlaneValue(centre.x, centre.y, centre.z);
}

// A sphere whose centre lies `least` outside the view volume (below zero),
// of the radii MeasureLimbRadii gave, wholly outside it.
bool RadiiOutsideView(float least, const KeptLimbWork& limb) {
  // Most limbs outside are far outside: the wider radius tells them.
  if (std::isfinite(limb.cullWide) && least < -(1.25f * limb.cullWide)) return true;
  if (!std::isfinite(limb.cullRadius)) return false;
  return least < -(1.25f * limb.cullRadius);
}

// The limb's sphere (MeasureLimbSphere) wholly outside the view volume.
bool LimbSphereOutsideView(const KeptLimbWork& limb) {
  // One pass over the planes serves every radius.
  const float least = CentrePlaneValue(limb.cullCentre);
  return least < 0.0f && RadiiOutsideView(least, limb);
}

// A limb's mesh wholly outside the view volume, by its bounding sphere in the
// world. The sphere is kept with what it was measured from (the limb's world
// matrix version, the mesh's bounding sphere's bits), and the answer with the
// view volume's stamp besides: a limb that did not move, such as a terrain's
// patch, is measured once, and not culled again under a camera that did not
// move. A limb that keeps no work is measured at every cull.
bool LimbOutsideView(FrameRecord* limb, const MeshRecord* mesh, uint64_t frustumStamp) {
  // A vertex program may move the vertices anywhere.
  if (mesh->boneCount > 0 || mesh->drawnWithoutLimbMatrix || mesh->effect || mesh->vertexShaderOn) return false;
  const CollisionBounds& bounds = mesh->bounds.Get();
  if (!(bounds.radius > 0.0f)) return false;
  KeptLimbWork* kept = limb->kept.get();
  if (!kept) {
    // A centre inside the view volume answers without the radii (most
    // limbs drawn): they are measured only for a centre outside it.
    const float least = CentrePlaneValue(pm::Vec3TransformCoord(bounds.centre, limb->worldMatrix));
    if (!(least < 0.0f)) return false;
    KeptLimbWork now;
    MeasureLimbRadii(now, limb->worldMatrix, bounds);
    return RadiiOutsideView(least, now);
  }
  const bool sameSphere = kept->worldVersion != 0 && kept->cullWorldVersion == kept->worldVersion &&
                          std::memcmp(&kept->cullBoundsCentre, &bounds.centre, sizeof bounds.centre) == 0 &&
                          std::memcmp(&kept->cullBoundsRadius, &bounds.radius, sizeof bounds.radius) == 0;
  if (sameSphere && kept->cullFrustumStamp == frustumStamp) return kept->cullOutside != 0;
  if (!sameSphere) {
    MeasureLimbSphere(*kept, limb->worldMatrix, bounds);
    kept->cullWorldVersion = kept->worldVersion;
    kept->cullBoundsCentre = bounds.centre;
    kept->cullBoundsRadius = bounds.radius;
  }
  const bool outside = LimbSphereOutsideView(*kept);
  kept->cullOutside = outside ? 1 : 0;
  kept->cullFrustumStamp = frustumStamp;
  return outside;
}

// Objects of this many limbs or more keep each limb's combined world matrix
// and cull from one drawn frame to the next (a terrain's patches); an object
// of fewer works them out at each draw, as cheap as looking them up, and
// carries nothing more.
constexpr size_t kKeepLimbWorkFrom = 8;

// The limb's kept record, made at its first draw in an object that keeps them.
inline void KeepLimbWork(FrameRecord* limb) {
  if (!limb->kept) limb->kept = std::make_unique<KeptLimbWork>();
}

// The cull of a long run of limbs (a terrain's patches) waits on their
// records' memory: three steps, each some limbs apart: the limb record, its
// mesh's record, and the mesh's bounds.
inline void PrefetchLimbForCull(const std::vector<FrameRecord*>& limbs, size_t at) {
  constexpr size_t kLimb = 30, kMesh = 20, kBounds = 10;
  const size_t size = limbs.size();
  if (at + kLimb < size) {
    if (const FrameRecord* limb = limbs[at + kLimb]) {
      __builtin_prefetch(&limb->mesh);
      __builtin_prefetch(&limb->kept);
    }
  }
  if (at + kMesh < size) {
    const FrameRecord* limb = limbs[at + kMesh];
    if (const MeshRecord* mesh = limb ? limb->mesh : nullptr) {
      __builtin_prefetch(&mesh->boneCount);
      __builtin_prefetch(&mesh->bounds);
    }
    if (const KeptLimbWork* kept = limb ? limb->kept.get() : nullptr) __builtin_prefetch(kept);
  }
  if (at + kBounds < size) {
    const FrameRecord* limb = limbs[at + kBounds];
    if (const MeshRecord* mesh = limb ? limb->mesh : nullptr) __builtin_prefetch(&mesh->bounds.Get());
  }
}

// The one limb's world matrix of an object drawn the short way may be kept
// while its pose is kept (no posing, playing or limb change), no instance
// shares its limbs (an instance's draw combines them with its own matrix),
// its world matrix is built, not fixed by hand, and a mesh without bones
// takes the limb's matrix.
inline bool LimbWorldKeepable(const ObjectRecord* object, const MeshRecord* mesh) {
  return (object->keptPose & kPoseKept) && !object->poseChanged && !object->animation && !object->playing &&
         !(object->frameCount > 0.0f) && !object->transform.worldMatrixFixed && !object->transform.hasDependants &&
         object->dependantCount == 0 && mesh->boneCount == 0;
}

// The limb's world matrix is the one the last combination left, from the
// object's world matrix as it still is (BuildWorldMatrix clears the mark for
// any other bits).
inline bool LimbWorldStillKept(const ObjectRecord* object, const MeshRecord* mesh) {
  return (object->keptPose & kPoseLimbWorldKept) && LimbWorldKeepable(object, mesh);
}

}  // namespace

bool DrawObject(ObjectRecord* object, bool cullLimbs) {
  if (!object) return true;
  if (object->ownNumber != 0 && !ObjectSlotUsed(object->ownNumber)) return true;
  platform::Device* device = QueueDevice();
  if (!device) return false;
  ObjectManager& q = Queue();
  UpdateObjectWorldMatrix(object);
  if (!object->visible || object->noMeshes || !object->areaVisible) return true;
  // The usual object, of one limb drawn as it is (no instance, level of
  // detail, cross-fade or bounds shown), takes a short way below.
  MeshRecord* plainMesh = nullptr;
  if (!object->IsInstance() && object->previousLevel == -1 && object->levelOfDetail == 0 &&
      !object->instanceColourOn && !object->showBounds && object->limbs.size() == 1) {
    const FrameRecord* limb = object->limbs[0];
    MeshRecord* mesh = limb && !limb->excluded ? limb->mesh : nullptr;
    if (mesh && !mesh->drawnWithoutLimbMatrix && !mesh->showBounds) plainMesh = mesh;
  }
  platform::DeviceMatrix world =
      object->worldSpace ? platform::DeviceMatrix::Identity() : ToDevice(object->transform.worldMatrix);
  // The short way sets the limb's matrix alone when the limb is drawn.
  if (!plainMesh || object->worldSpace) device->SetTransform(platform::TransformState::World, world);
  if (!object->locked && object->fieldOfView != q.fieldOfViewInForce) {
    SetCameraFieldOfView(object->fieldOfView != 0.0f ? object->fieldOfView : q.cameraFieldOfView);
    q.fieldOfViewInForce = object->fieldOfView;
  }

  if (plainMesh) {
    FrameRecord* limb = object->limbs[0];
    bool ok = true;
    if (!LimbWorldStillKept(object, plainMesh)) {
      CombineKeptLimbMatrix(object, limb, plainMesh, 0);
      if (LimbWorldKeepable(object, plainMesh)) object->keptPose |= kPoseLimbWorldKept;
    }
    // The view volume's stamp is read only by a limb that keeps its cull.
    if (cullLimbs && LimbsCullable(object, object) &&
        LimbOutsideView(limb, plainMesh, limb->kept ? CameraFrustumStamp() : 0)) {
      if (!object->worldSpace) device->SetTransform(platform::TransformState::World, world);
    } else {
      if (!object->worldSpace) device->SetTransform(platform::TransformState::World, ToDevice(limb->worldMatrix));
      ok = q.DrawMesh(plainMesh);
    }
    q.instanceAlpha = 0;
    q.stageZeroTextureFactor = 0;
    return ok;
  }

  ObjectRecord* source = object->IsInstance() ? object->instanceSource : object;
  if (!source) return true;
  bool instance = object->IsInstance();
  MeshRecord* firstMesh = source->meshes.empty() ? nullptr : source->meshes[0];
  if (object->instanceColourOn && firstMesh && !firstMesh->stages.empty()) {
    const TextureStageRecord& stage = firstMesh->stages[0];
    device->SetTextureStageState(0, platform::TextureStageState::AlphaOp, static_cast<uint32_t>(stage.colourOperation));
    device->SetTextureStageState(0, platform::TextureStageState::AlphaArg1, platform::ta::kTFactor);
    device->SetTextureStageState(0, platform::TextureStageState::AlphaArg2, static_cast<uint32_t>(stage.colourArgument1));
    device->SetRenderState(platform::RenderState::TextureFactor, object->instanceColour);
    q.instanceAlpha = 1;
  }

  Fade fade = StepCrossFade(object);
  bool fadeEnded = fade.running && fade.value >= 2.0f;
  if (fadeEnded) {
    object->previousLevel = -1;
    object->crossFade = 0;
    if (instance) object->instanceColour = 0xFF000000u;
  }
  int32_t level = object->levelOfDetail;
  // A cross-fade or a billboard draws other meshes than the limb's own.
  cullLimbs = cullLimbs && !fade.running && level == 0 && LimbsCullable(object, source);
  // The far level's billboard turns to the camera.
  const bool billboardUsed = level == 3 || fade.previous == 3;
  float billboardAngle = 0;
  if (billboardUsed) {
    const Vec3 eye = q.camera ? q.camera->position : Vec3{0, 0, 0};
    billboardAngle = std::atan2(object->transform.position.x - eye.x, object->transform.position.z - eye.z);
  }

  // The limbs' world matrices and culls kept from the last frame hold while
  // the object's world matrix and the view volume keep their bits.
  const bool keepLimbWork = source->limbs.size() >= kKeepLimbWorkFrom;
  const uint64_t worldStamp = keepLimbWork ? ObjectWorldStamp(object) : 0;
  const uint64_t frustumStamp = cullLimbs ? CameraFrustumStamp() : 0;
  bool ok = true;
  std::vector<MeshRecord*> followers;  // allocated only when limbs draw alike
  for (size_t i = 0; i < source->limbs.size() && ok; ++i) {
    if (cullLimbs) PrefetchLimbForCull(source->limbs, i);
    FrameRecord* limb = source->limbs[i];
    if (!limb || limb->excluded || !limb->mesh) continue;
    if (instance && i < object->LimbVisibility().size() && object->LimbVisibility()[i] == 0) continue;
    if (keepLimbWork) KeepLimbWork(limb);
    CombineKeptLimbMatrix(object, limb, limb->mesh, worldStamp);
    if (cullLimbs && LimbOutsideView(limb, limb->mesh, frustumStamp)) continue;
    bool limbMatrix = !(limb->mesh->drawnWithoutLimbMatrix || object->worldSpace);
    platform::DeviceMatrix limbWorld = limbMatrix ? ToDevice(limb->worldMatrix) : world;
    if (limbMatrix) device->SetTransform(platform::TransformState::World, limbWorld);

    platform::DeviceMatrix billboard;
    if (billboardUsed) {
      Mat4 m = pm::MatrixRotationY(billboardAngle);
      m.m[3][0] = limb->worldMatrix.m[3][0];
      m.m[3][1] = limb->worldMatrix.m[3][1];
      m.m[3][2] = limb->worldMatrix.m[3][2];
      billboard = ToDevice(m);
    }
    MeshRecord* mesh = LevelMesh(limb, level);
    if (!mesh) mesh = limb->mesh;
    if (fade.running) {
      MeshRecord* old = fade.previous == 0 ? limb->mesh : LevelMesh(limb, fade.previous);
      if (fadeEnded) {
        MakeOpaque(mesh);
        MakeOpaque(old);
      } else if (old) {
        float f = fade.value;
        if (f <= 1.0f) {
          mesh->MutableRender().alphaFactor = AlphaByte(f);
          mesh->MutableRender().alphaFactorOn = 1;
          mesh->MutableRender().transparency = 1;
          if (level == 3) {
            mesh->MutableRender().depthWrite = 0;
            mesh->MutableRender().depthBiasOn = 1;
            mesh->MutableRender().depthBias = -0.0005f;
          } else {
            mesh->MutableRender().depthWrite = f >= 0.5f ? 1 : 0;
          }
          MakeOpaque(old);
        } else {
          MakeOpaque(mesh);
          old->MutableRender().alphaFactor = AlphaByte(2.0f - f);
          old->MutableRender().alphaFactorOn = 1;
          old->MutableRender().transparency = 1;
          if (fade.previous == 3) {
            old->MutableRender().depthWrite = 0;
            old->MutableRender().depthBiasOn = 0;
          } else {
            old->MutableRender().depthWrite = f <= 1.5f ? 1 : 0;
            old->MutableRender().depthBiasOn = 1;
            old->MutableRender().depthBias = (f - 1.0f) * 0.0005f;
          }
        }
        if (fade.previous == 3) device->SetTransform(platform::TransformState::World, billboard);
        if (!q.DrawMesh(old)) ok = false;
        if (fade.previous == 3) device->SetTransform(platform::TransformState::World, limbWorld);
      }
    } else if (instance) {
      SetDrawnAlpha(mesh, object->instanceColour, 0, 1, 0);
    }
    if (!ok) break;
    if (level == 3) device->SetTransform(platform::TransformState::World, billboard);
    // The limbs after this one that draw alike under the same matrix (the
    // patches of a terrain, the parts of a building) follow it in one draw.
    // Limbs between them that draw nothing are passed over.
    followers.clear();
    size_t last = i;
    if (!fade.running && level == 0 && !instance && !object->showBounds && !mesh->showBounds &&
        !limb->mesh->drawnWithoutLimbMatrix && MeshDrawn(mesh, PassCameraNumber())) {
      for (size_t j = i + 1; j < source->limbs.size(); ++j) {
        if (cullLimbs) PrefetchLimbForCull(source->limbs, j);
        FrameRecord* next = source->limbs[j];
        if (!next || next->excluded || !next->mesh) {
          last = j;
          continue;
        }
        MeshRecord* nextMesh = next->mesh;
        if (nextMesh->drawnWithoutLimbMatrix || nextMesh->showBounds) break;
        if (keepLimbWork) KeepLimbWork(next);
        CombineKeptLimbMatrix(object, next, nextMesh, worldStamp);
        if ((cullLimbs && LimbOutsideView(next, nextMesh, frustumStamp)) || !MeshDrawn(nextMesh, PassCameraNumber())) {
          last = j;
          continue;
        }
        const platform::DeviceMatrix nextWorld = object->worldSpace ? world : ToDevice(next->worldMatrix);
        if (!(nextWorld == limbWorld) || !MeshesDrawAlike(mesh, nextMesh)) break;
        followers.push_back(nextMesh);
        last = j;
      }
    }
    if (!q.DrawMesh(mesh, &followers)) {
      ok = false;
      break;
    }
    i = last;
    if (object->showBounds || mesh->showBounds) {
      if (limb->BoundBoxMesh()) q.DrawMesh(limb->BoundBoxMesh());
      if (limb->BoundSphereMesh()) q.DrawMesh(limb->BoundSphereMesh());
    }
    if (limb->mesh->drawnWithoutLimbMatrix) {
      world = ToDevice(pm::MatrixMultiply(limb->fileMatrix, FromDevice(device->GetTransform(platform::TransformState::World))));
      device->SetTransform(platform::TransformState::World, world);
    }
  }
  q.instanceAlpha = 0;
  q.stageZeroTextureFactor = 0;
  return ok;
}

}  // namespace engine::object3d
