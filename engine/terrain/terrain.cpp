/*
 * Keeps a table of terrains by number, turns a record's settings into a 3D object with one limb
 * and mesh per heightmap patch, and then culls, coarsens and answers height queries for it. The
 * state sits in one module instance, whose operations HookUpTerrainModule must bind before a
 * terrain can be built. The setters store values in a record, and BuildTerrain makes the meshes
 * from them. While the terrain is drawn, UpdateTerrain sets mesh visibility from the view planes
 * and TerrainDetailPass rewrites triangle lists by distance from the camera. Failures go to
 * TerrainError, which asks the program to quit but still returns to its caller. A terrain can also
 * be restored from an object whose custom data block holds the heights.
 */
#include "engine/terrain/terrain.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <unordered_map>
#include <vector>

#include "engine/core/id_list.h"
#include "engine/core/module_link_table.h"
#include "engine/core/update_registry.h"
#include "engine/object3d/records.h"
#include "platform/device.h"
#include "platform/events.h"
#include "platform/services.h"
#include "platform/skipped_frames.h"

namespace engine::terrain {

namespace {

// The 3D object, image and display operations the module works through.
struct BoundOperations {
  int32_t (*CreateObjectWithLimbs)(int32_t, const char*, int32_t) = nullptr;
  int32_t (*SetupMeshData)(object3d::MeshRecord*, int32_t, int32_t, int32_t) = nullptr;
  int32_t (*SetupNewObject)(int32_t, float) = nullptr;
  void (*TextureObject)(int32_t, int32_t) = nullptr;
  void (*SetDetailMappingOn)(int32_t, int32_t) = nullptr;
  platform::Device* (*GetDirect3DDevice)() = nullptr;
  void (*CalculateMeshBounds)(object3d::MeshRecord*) = nullptr;
  object3d::PlatformMesh* (*CreateD3DXMeshFromMesh)(object3d::MeshRecord*, const object3d::VertexElement*,
                                                    int32_t) = nullptr;
  void (*CopyD3DXMeshToMesh)(object3d::MeshRecord*, const object3d::PlatformMesh*) = nullptr;
  void (*AddObjectDeleteCallback)(int32_t, void (*)(int32_t, int32_t), int32_t) = nullptr;
  const char* (*GetImageFileName)(int32_t) = nullptr;
  int32_t (*AllocateObjectCustomData)(object3d::ObjectRecord*, int32_t) = nullptr;
  void (*LoadObject)(const char*, int32_t) = nullptr;
  void (*DeleteObject)(int32_t) = nullptr;
  // Not one of the bound set, but called directly.
  object3d::ObjectRecord* (*GetObjectRecord)(int32_t) = nullptr;
  // ObjectOf skips the existence check when this one is not bound and asks for the record
  // directly.
  int32_t (*ObjectExist)(int32_t) = nullptr;
  int32_t (*ScreenFps)() = nullptr;
  // The camera of the pass being drawn and its position, for the patches' detail.
  int32_t (*GetPassCamera)() = nullptr;
  float (*CameraPositionX)(int32_t) = nullptr;
  float (*CameraPositionY)(int32_t) = nullptr;
  float (*CameraPositionZ)(int32_t) = nullptr;
};

struct TerrainModule {
  core::IdList<TerrainRecord> table;  // creation order, with a hash index
  // The record found last, which Lookup tries before the hash. It points into the table, so
  // whatever removes records must set it to null first.
  TerrainRecord* current = nullptr;
  core::CoreData* core = nullptr;
  platform::Device* device = nullptr;
  BoundOperations ops;
  std::intptr_t (*objectHook)(std::intptr_t, int32_t) = nullptr;
  // Six rows of (normal, offset) with the normals pointing out of the view: a point p is outside a
  // plane when normal . p + offset is above 0. All zero until the first UpdateTerrain with a
  // device, and then no box counts as outside.
  float planes[6][4] = {};
  // Kept between detail passes so that a pass allocates nothing.
  std::vector<object3d::MeshRecord*> detailMeshes;
  std::vector<int32_t> detailStrides;
  std::vector<uint16_t> detailList;
  // The triangle lists made so far, by patch size and detail: a camera that
  // moves about gives the same few details over and over.
  std::unordered_map<uint64_t, std::vector<uint16_t>> detailLists;
};

// The instance is made on the first call, so it does not depend on the order in which the
// program's static objects are constructed.
TerrainModule& M() {
  static TerrainModule module;
  return module;
}

// Direct3D's signed add gives texture + current - 0.5, so a mid-grey detail texel leaves the base
// colour as it was (0.6 + 0.5 - 0.5 = 0.6), and darker or lighter texels lower or raise it.
constexpr int32_t kColourOperationSignedAdd = 8;
constexpr int32_t kArgumentTexture = 2;
constexpr int32_t kArgumentCurrent = 1;

// The detail stage: the texture added, signed, to what stage 0 gave, on the stage's own coordinates.
void SetDetailStage(object3d::TextureStageRecord& stage) {
  stage.stage = 1;
  stage.colourOperation = kColourOperationSignedAdd;
  stage.colourArgument1 = kArgumentTexture;
  stage.colourArgument2 = kArgumentCurrent;
  stage.texCoordMode = 0;
}

// Fetches the object by number on each call instead of trusting a kept pointer, so an object that
// was deleted elsewhere shows up as null. Callers must handle null, which also means that the
// operations are not bound.
object3d::ObjectRecord* ObjectOf(int32_t number) {
  const BoundOperations& ops = M().ops;
  if (!ops.GetObjectRecord) return nullptr;
  if (ops.ObjectExist && !ops.ObjectExist(number)) return nullptr;
  return ops.GetObjectRecord(number);
}

// The current record when it already holds the number; a hash lookup otherwise.
TerrainRecord* Lookup(int32_t number) {
  TerrainModule& m = M();
  if (m.current && m.current->objectNumber == number) return m.current;
  // A miss leaves current at null, so a later CurrentTerrainRecord gives null too and not the
  // record used before.
  m.current = m.table.Find(number);
  return m.current;
}

TerrainRecord* RecordOrError(int32_t number) {
  TerrainRecord* record = Lookup(number);
  if (!record) TerrainError(3);
  return record;
}

void CopyName(object3d::RecordName& field, const char* name) { field = name; }

// The limbs' meshes in chain order, one per patch; a limb without a child repeats its mesh.
void PatchMeshes(object3d::ObjectRecord* object, int32_t count, std::vector<object3d::MeshRecord*>& meshes) {
  meshes.clear();
  meshes.reserve(static_cast<size_t>(std::max(count, 0)));
  // Limb k belongs to patch k, starting with the root limb for patch 0. The result has exactly
  // count entries whatever the chain looks like; without an object they are all null, so callers
  // test each mesh.
  object3d::FrameRecord* limb = object ? object->rootFrame : nullptr;
  for (int32_t k = 0; k < count; ++k) {
    meshes.push_back(limb ? limb->mesh : nullptr);
    if (limb && limb->child) limb = limb->child;
  }
}

// Runs just before the objects' update pass, so that what changed is sent with it.
constexpr int32_t kDetailPassPriority = 990;

// On each axis at most one of the two differences is positive, and both are negative between the
// faces, so the 0 wins there. For a box from 0 to 10 on x, p.x = 13 gives max(-13, 0, 3) = 3. With
// 4 on y and 0 on z the distance is 5; inside the box it is 0.
float DistanceToBox(const platform::math::Vec3& p, const platform::math::Vec3& lo, const platform::math::Vec3& hi) {
  const float dx = std::max({lo.x - p.x, 0.0f, p.x - hi.x});
  const float dy = std::max({lo.y - p.y, 0.0f, p.y - hi.y});
  const float dz = std::max({lo.z - p.z, 0.0f, p.z - hi.z});
  return std::sqrt(dx * dx + dy * dy + dz * dz);
}

// The largest power of 2 that fits the patch's longer side.
int32_t LargestStride(const TerrainPatch& patch) {
  // For 20 x 16 cells the stride goes 1, 2, 4, 8, 16 and stops because 32 is above 20. A patch of
  // a single cell stays at 1.
  int32_t stride = 1;
  while (stride * 2 <= std::max(patch.cellsX, patch.cellsZ)) stride *= 2;
  return stride;
}

bool SameVec3(const platform::math::Vec3& a, const platform::math::Vec3& b) {
  return a.x == b.x && a.y == b.y && a.z == b.z;
}

// True when the pass would see what the last one saw (and so give the same strides).
bool SameAsLastPass(const TerrainRecord::DetailSeen& last, const TerrainRecord::DetailSeen& now) {
  // The comparison is exact, with no tolerance: the smallest move of the camera or the terrain
  // runs the pass again. A NaN coordinate equals nothing, so it does too.
  return last.valid && now.valid && last.object == now.object && last.distance == now.distance &&
         SameVec3(last.eye, now.eye) && SameVec3(last.at, now.at);
}

// The key of a patch size and detail among the kept triangle lists, a byte
// each; 0 when a value does not fit its byte (the list is then made each time).
uint64_t DetailListKey(int32_t cellsX, int32_t cellsZ, const PatchDetail& d) {
  const int32_t values[7] = {cellsX, cellsZ, d.stride, d.edges[0], d.edges[1], d.edges[2], d.edges[3]};
  // The leading 1 moves up to the top byte as the seven values are shifted in, which fills the 64
  // bits exactly. An eighth value would push it out. For 16 x 16 cells at full detail the key is
  // 0x0110100101010101.
  uint64_t key = 1;  // never 0
  for (const int32_t v : values) {
    if (v < 0 || v > 255) return 0;
    key = key << 8 | static_cast<uint64_t>(v);
  }
  return key;
}

// The triangle list of a patch size at a detail, made once and kept (a bound
// on the kept lists keeps a strange map from gathering them without end).
const std::vector<uint16_t>& DetailList(int32_t cellsX, int32_t cellsZ, const PatchDetail& detail) {
  // The reference returned is good only until the next call: a size without a key reuses the one
  // scratch list, and a full map is emptied before it takes a new entry. UpdateRecordDetail copies
  // the list out before it asks for another.
  constexpr size_t kKeptLists = 512;
  TerrainModule& m = M();
  const uint64_t key = DetailListKey(cellsX, cellsZ, detail);
  if (key == 0) {
    BuildDetailIndices(cellsX, cellsZ, detail, m.detailList);
    return m.detailList;
  }
  auto found = m.detailLists.find(key);
  if (found != m.detailLists.end()) return found->second;
  if (m.detailLists.size() >= kKeptLists) m.detailLists.clear();
  std::vector<uint16_t>& list = m.detailLists[key];
  BuildDetailIndices(cellsX, cellsZ, detail, list);
  return list;
}

// The detail of every patch of one terrain seen from `eye`, and the meshes whose detail changed rewritten.
void UpdateRecordDetail(TerrainRecord& r, object3d::ObjectRecord& object, const platform::math::Vec3& eye) {
  HeightMap& hm = *r.heightmap;
  const int32_t countX = hm.patchCountX, countZ = hm.patchCountZ;
  const int32_t count = countX * countZ;
  // Without patches there is nothing to coarsen. The size test protects the indexing of hm.patches
  // by patch number below.
  if (count <= 0 || hm.patches.size() != static_cast<size_t>(count)) return;
  const platform::math::Vec3 at = object.transform.position;
  const TerrainRecord::DetailSeen seen{true, eye, at, r.detailDistance, &object};
  // The drawn details must also match the patch count: with the same view but no such list, the
  // pass still has to run.
  if (SameAsLastPass(r.detailSeen, seen) && r.drawnDetail.size() == static_cast<size_t>(count)) return;
  r.detailSeen = seen;
  TerrainModule& m = M();
  std::vector<object3d::MeshRecord*>& meshes = m.detailMeshes;
  PatchMeshes(&object, count, meshes);
  std::vector<int32_t>& strides = m.detailStrides;
  // A patch without a mesh keeps stride 1, so it does not coarsen the borders of its neighbours.
  strides.assign(static_cast<size_t>(count), 1);
  r.patchReach.resize(static_cast<size_t>(count));
  for (int32_t k = 0; k < count; ++k) {
    const object3d::MeshRecord* mesh = meshes[static_cast<size_t>(k)];
    if (!mesh) continue;
    TerrainRecord::PatchReach& reach = r.patchReach[static_cast<size_t>(k)];
    // The box and the largest stride are taken once per mesh and kept as long as the slot sees the
    // same mesh pointer. Bounds that change on the same mesh are not picked up here.
    if (reach.mesh != mesh) {
      reach.mesh = mesh;
      reach.lo = mesh->bounds->boxMin;
      reach.hi = mesh->bounds->boxMax;
      reach.largestStride = LargestStride(*hm.patches[static_cast<size_t>(k)]);
    }
    // The kept box is relative to the object, so the position is added on every pass. Only the
    // position counts: a rotation or scale of the object does not enter the distance.
    const platform::math::Vec3 lo{reach.lo.x + at.x, reach.lo.y + at.y, reach.lo.z + at.z};
    const platform::math::Vec3 hi{reach.hi.x + at.x, reach.hi.y + at.y, reach.hi.z + at.z};
    strides[static_cast<size_t>(k)] = DetailStride(DistanceToBox(eye, lo, hi), r.detailDistance, reach.largestStride);
  }
  r.drawnDetail.resize(static_cast<size_t>(count));
  for (int32_t pz = 0; pz < countZ; ++pz) {
    for (int32_t px = 0; px < countX; ++px) {
      const size_t k = static_cast<size_t>(px + pz * countX);
      // All strides are worked out before this loop because each border needs the neighbour's
      // stride, including that of neighbours later in the grid.
      const int32_t own = strides[k];
      // A border shared with a neighbour is drawn as coarse as the coarser of the two.
      auto border = [&](int32_t nx, int32_t nz) {
        // The rim of the terrain has no neighbour to match and uses the patch's own stride.
        if (nx < 0 || nz < 0 || nx >= countX || nz >= countZ) return own;
        return std::max(own, strides[static_cast<size_t>(nx + nz * countX)]);
      };
      // Both sides come to the same border value by themselves. If this patch has stride 2 and the
      // one at high x has 4, edges[1] here is max(2, 4) = 4 and edges[3] over there is max(4, 2) =
      // 4.
      PatchDetail detail;
      detail.stride = own;
      detail.edges[0] = border(px, pz - 1);
      detail.edges[1] = border(px + 1, pz);
      detail.edges[2] = border(px, pz + 1);
      detail.edges[3] = border(px - 1, pz);
      object3d::MeshRecord* mesh = meshes[k];
      // A patch can need a new list although its own stride stayed the same, because a neighbour's
      // change alters an edge. Comparing the whole detail catches that.
      if (!mesh || detail == r.drawnDetail[k]) continue;
      const TerrainPatch& patch = *hm.patches[k];
      const std::vector<uint16_t>& list = DetailList(patch.cellsX, patch.cellsZ, detail);
      // The mesh keeps the room of its full list: the rest of it is folded
      // flat (never drawn), so the buffer place it was given still fits.
      if (list.size() > mesh->indices.size() || mesh->indexCount > static_cast<int32_t>(mesh->indices.size())) continue;
      std::copy(list.begin(), list.end(), mesh->indices.begin());
      // Index 0 three times is a triangle without area. Clearing the tail also removes what a
      // longer, finer list left there before.
      std::fill(mesh->indices.begin() + static_cast<std::ptrdiff_t>(list.size()),
                mesh->indices.begin() + mesh->indexCount, uint16_t{0});
      mesh->drawPrimitiveCount = static_cast<int32_t>(list.size() / 3);
      mesh->verticesChanged.MarkIndicesOnly();
      // Noted only after the mesh has been rewritten, so drawnDetail describes what the index
      // array holds. A patch skipped above keeps its old entry.
      r.drawnDetail[k] = detail;
    }
  }
}

}  // namespace

// ---- Exports ----

int32_t GetAssociatedDLLs() { return 1; }

void ReceiveCoreDataPtr(core::CoreData* core) {
  // Stored even when null, in which case HookUpTerrainModule falls back to the core's own
  // GetCoreData if it is called later.
  M().core = core;
  if (!core) {
    TerrainError(1);
    return;
  }
  HookUpTerrainModule();
}

// ---- Frame ----

bool HookUpTerrainModule() {
  TerrainModule& m = M();
  core::CoreData* core = m.core ? m.core : core::GetCoreData();
  core::ModuleLinkTable* links = core ? core->Links : nullptr;
  // Filled as a local set and stored whole, so a new hook-up leaves no pointer from an earlier
  // one: without a link table every operation becomes null.
  BoundOperations ops;
  if (links) {
    const core::Object3dEntries& o = links->object3d;
    ops.CreateObjectWithLimbs = o.CreateObjectWithLimbs;
    ops.SetupMeshData = o.SetupMeshData;
    ops.SetupNewObject = o.SetupNewObject;
    ops.TextureObject = o.TextureObjectEntry;
    ops.SetDetailMappingOn = o.SetDetailMappingOnEntry;
    ops.GetDirect3DDevice = links->display.GetDirect3DDevice;
    ops.CalculateMeshBounds = o.CalculateMeshBounds;
    ops.CreateD3DXMeshFromMesh = o.CreateD3DXMeshFromMesh;
    ops.CopyD3DXMeshToMesh = o.CopyD3DXMeshToMesh;
    ops.AddObjectDeleteCallback = o.AddObjectDeleteCallback;
    ops.GetImageFileName = links->image.GetImageFileName;
    ops.AllocateObjectCustomData = o.AllocateObjectCustomData;
    ops.LoadObject = o.LoadObjectEntry;
    ops.DeleteObject = o.DeleteObjectEntry;
    ops.GetObjectRecord = o.GetObjectRecordEntry;
    ops.ObjectExist = o.ObjectExistEntry;
    ops.ScreenFps = links->display.ScreenFps;
    ops.GetPassCamera = links->camera.GetPassCamera;
    ops.CameraPositionX = links->camera.CameraPositionXEntry;
    ops.CameraPositionY = links->camera.CameraPositionYEntry;
    ops.CameraPositionZ = links->camera.CameraPositionZEntry;
  }
  m.ops = ops;
  // Without a device the call reports error 6 and returns false, but the operations stay bound.
  // BuildTerrain asks for the device again, so one created later is still found.
  m.device = ops.GetDirect3DDevice ? ops.GetDirect3DDevice() : nullptr;
  if (!m.device) {
    TerrainError(6);
    return false;
  }
  return true;
}

// Unlike Lookup this goes to the table every time. It makes the record current, or sets current to
// null when the number is unknown.
bool FindTerrainRecord(int32_t number) {
  TerrainModule& m = M();
  m.current = m.table.Find(number);
  return m.current != nullptr;
}

TerrainRecord* CurrentTerrainRecord() { return M().current; }

bool AddTerrainRecord(int32_t number) {
  // When the number is taken, the existing record is left untouched but becomes the current one.
  // After a success the new record is current, which LoadTerrainObject relies on.
  if (FindTerrainRecord(number)) {
    TerrainError(4);
    return false;
  }
  auto record = std::make_unique<TerrainRecord>();
  record->objectNumber = number;
  M().current = M().table.Add(number, std::move(record));
  return true;
}

// Shows the bare code in a message box and then queues a quit event. It does not throw or exit, so
// the caller goes on running and has to return before it uses what was missing.
void TerrainError(int32_t code) {
  platform::ShowMessageBox(std::to_string(code), "Error");
  platform::Event quit;
  quit.type = platform::EventType::Quit;
  platform::PushEvent(quit);
}

bool CheckTerrainRange(int32_t value, int32_t limit) {
  if (value < 1 || value >= limit) TerrainError(2);
  return true;
}

// Drops the record and leaves the 3D object alone; DeleteTerrain removes both. An unknown number
// changes nothing in the table. The result is the number of terrains left.
int32_t ReleaseTerrainRecord(int32_t number) {
  TerrainModule& m = M();
  if (FindTerrainRecord(number)) {
    // Cleared before the removal, since Lookup would otherwise read the number out of a freed
    // record.
    m.current = nullptr;
    m.table.Remove(number);  // frees the heightmap with the record
  }
  return m.table.Count();
}

int32_t DeleteTerrain(int32_t number) {
  TerrainModule& m = M();
  // Taken before the release, after which the record can no longer be found. The object is deleted
  // only if the number was a terrain, so an ordinary object under that number survives.
  const bool found = FindTerrainRecord(number);
  const int32_t left = ReleaseTerrainRecord(number);
  if (found && m.ops.DeleteObject) m.ops.DeleteObject(number);
  return left;
}

void ClearTerrains() {
  TerrainModule& m = M();
  // The objects in the 3D module stay; only the records and their heightmaps go.
  m.current = nullptr;
  m.table.Clear();
}

int32_t TerrainCount() { return M().table.Count(); }

// Gives 0 when the number has no object or no hook is set, which a caller cannot tell from a hook
// that returned 0.
std::intptr_t CallTerrainObjectHook(std::intptr_t a, int32_t number) {
  TerrainModule& m = M();
  if (!ObjectOf(number) || !m.objectHook) return 0;
  return m.objectHook(a, number);
}

void SetTerrainObjectHook(std::intptr_t (*hook)(std::intptr_t, int32_t)) { M().objectHook = hook; }

int32_t TerrainScreenFps() { return M().ops.ScreenFps ? M().ops.ScreenFps() : 0; }

// ---- Settings ----

void SetTerrainHeightMap(int32_t number, const char* file) {
  TerrainRecord* r = RecordOrError(number);
  if (!r) return;
  const char* name = file ? file : "";
  // A cut name would load another file.
  if (std::strlen(name) >= static_cast<size_t>(kFileNameField)) {
    TerrainError(6);
    return;
  }
  // The copy below takes the characters without their terminator, so the zeros written here end
  // the string.
  std::memset(r->heightmapFile, 0, sizeof r->heightmapFile);
  std::memcpy(r->heightmapFile, name, std::strlen(name));
}

void SetTerrainScale(int32_t number, float x, float y, float z) {
  if (TerrainRecord* r = RecordOrError(number)) {
    r->scaleX = x;
    r->scaleY = y;
    r->scaleZ = z;
  }
}

void SetTerrainSplit(int32_t number, int32_t split) {
  if (TerrainRecord* r = RecordOrError(number)) r->split = split;
}

void SetTerrainTiling(int32_t number, int32_t tiling) {
  if (TerrainRecord* r = RecordOrError(number)) r->tiling = tiling;
}

// The light goes into the vertex colours during the build, so a change after BuildTerrain does not
// relight the meshes.
void SetTerrainLight(int32_t number, float x, float y, float z, float red, float green, float blue, float intensity) {
  if (TerrainRecord* r = RecordOrError(number)) {
    r->light.directionX = x;
    r->light.directionY = y;
    r->light.directionZ = z;
    r->light.red = red;
    r->light.green = green;
    r->light.blue = blue;
    r->light.intensity = intensity;
  }
}

void SetTerrainTexture(int32_t number, int32_t baseImage, int32_t detailImage) {
  if (TerrainRecord* r = RecordOrError(number)) {
    r->baseImage = baseImage;
    r->detailImage = detailImage;
  }
}

void SetTerrainDetailDistance(int32_t number, float distance) {
  // NaN, infinity and anything not above 0 become 0, which stands for full detail throughout.
  // BuildTerrain also reads this value to decide whether to register the detail pass.
  if (TerrainRecord* r = RecordOrError(number)) r->detailDistance = std::isfinite(distance) && distance > 0 ? distance : 0;
}

// ---- Build ----

void BuildTerrain(int32_t number) {
  TerrainModule& m = M();
  const BoundOperations& ops = m.ops;
  if (ops.GetDirect3DDevice) m.device = ops.GetDirect3DDevice();
  TerrainRecord* r = RecordOrError(number);
  if (!r) return;
  // A terrain is built once per record. The heightmap is tested as well as the object because a
  // failed build leaves it behind.
  if (r->object || r->heightmap) {
    TerrainError(6);
    return;
  }
  // A split that cannot cut the grid is refused before anything is made.
  if (r->split <= 0) {
    // Nothing has been made yet, so the split can be corrected and the build called again, unlike
    // after the failures below.
    TerrainError(6);
    return;
  }
  r->heightmap = std::make_unique<HeightMap>();
  HeightMap& hm = *r->heightmap;
  hm.SetDevice(m.device);
  if (!hm.BuildHeightMap(r->heightmapFile, r->scaleX, r->scaleY, r->scaleZ, r->split, r->tiling, r->light, false)) {
    TerrainError(hm.failure == 5 ? 5 : 6);  // the heightmap stays: a second build is refused
    return;
  }
  const int32_t count = hm.patchCountX * hm.patchCountZ;
  if (!ops.CreateObjectWithLimbs || !ops.GetObjectRecord || !ops.SetupMeshData ||
      !ops.CreateObjectWithLimbs(number, "terrain", count)) {
    TerrainError(6);
    return;
  }
  object3d::ObjectRecord* object = ops.GetObjectRecord(number);
  if (!object) {
    TerrainError(6);
    return;
  }
  r->object = object;
  // A later failure takes the half-made object away again (the heightmap stays, so a new build is refused).
  auto fail = [&](int32_t code) {
    if (ops.DeleteObject) ops.DeleteObject(number);
    r->object = nullptr;
    TerrainError(code);
  };

  // LoadTerrainObject later reads width, depth, scale and heights back from this block. If the
  // space cannot be had, the build goes on without it, and the terrain still draws.
  std::vector<uint8_t> block = hm.CustomData();
  if (ops.AllocateObjectCustomData && ops.AllocateObjectCustomData(object, static_cast<int32_t>(block.size())) &&
      object->CustomData().size() == block.size()) {
    std::memcpy(object->EditCustomData().data(), block.data(), block.size());
  }

  std::vector<object3d::MeshRecord*> meshes;
  PatchMeshes(object, count, meshes);

  for (int32_t k = 0; k < count; ++k) {
    TerrainPatch& patch = *hm.patches[static_cast<size_t>(k)];
    object3d::MeshRecord* mesh = meshes[static_cast<size_t>(k)];
    const int32_t vertexCount = patch.verticesX * patch.verticesZ;
    // Two triangles of three indices per cell. A patch of 103 x 103 cells needs 63,654 and passes;
    // 104 x 104 needs 64,896 and fails with code 5.
    const int32_t indexCount = patch.cellsX * patch.cellsZ * 6;
    if (indexCount > kMaxPatchIndices) {
      fail(5);
      return;
    }
    // SetupMeshData makes the arrays, and their sizes are checked before the copies below write
    // into them. The mesh holds its vertices as bytes, hence the factor sizeof(TerrainVertex).
    if (!mesh || !ops.SetupMeshData(mesh, static_cast<int32_t>(kTerrainVertexFormat), vertexCount, indexCount) ||
        mesh->vertices.size() < patch.vertices.size() * sizeof(TerrainVertex) ||
        mesh->indices.size() < patch.indices.size()) {
      fail(6);
      return;
    }
    std::memcpy(mesh->vertices.data(), patch.vertices.data(), patch.vertices.size() * sizeof(TerrainVertex));
    std::copy(patch.indices.begin(), patch.indices.end(), mesh->indices.begin());
    mesh->MutableRender().lighting = 0;  // the colours carry the light
    mesh->primitiveType = 4;
    mesh->drawVertexCount = vertexCount;
    mesh->drawPrimitiveCount = patch.triangleCount;
    mesh->MutableRender().cullMode = 1;
    // Must come after the vertices are in place. UpdateTerrain and the detail pass both work from
    // the resulting box.
    if (ops.CalculateMeshBounds) ops.CalculateMeshBounds(mesh);
    // Nothing reads the patch's arrays again.
    patch.ReleaseArrays();
  }

  // Every patch starts in full; the detail pass coarsens the far ones.
  r->drawnDetail.assign(static_cast<size_t>(count), PatchDetail{});
  if (r->detailDistance > 0) core::RegisterUpdate(TerrainDetailPass, kDetailPassPriority);
  if (ops.SetupNewObject) ops.SetupNewObject(number, 0);
  // The patches share pooled buffers, so that the visible ones of a frame
  // draw in one call instead of one call each.
  if (object3d::ObjectRecord* made = ObjectOf(number)) made->ownBuffers = 0;
  if (ops.TextureObject) ops.TextureObject(number, 0);
  if (r->baseImage > 0) {
    if (ops.TextureObject) ops.TextureObject(number, r->baseImage);
    // The meshes carry two coordinate sets: give each the stage the detail image goes into.
    if (object3d::ObjectRecord* textured = ObjectOf(number)) {
      for (object3d::MeshRecord* mesh : textured->meshes) {
        // Only meshes with a single stage are widened, and this happens before the detail image is
        // set so that the second stage is there for it.
        if (mesh && mesh->stages.size() == 1) {
          mesh->stages.resize(2);
          mesh->stageCount = 2;
        }
      }
    }
    if (ops.SetDetailMappingOn) ops.SetDetailMappingOn(number, r->detailImage);
    const char* base = ops.GetImageFileName ? ops.GetImageFileName(r->baseImage) : nullptr;
    // Copied before the next GetImageFileName call, so the name does not depend on how long the
    // returned pointer stays good.
    std::string baseName = base ? base : "";
    const char* detail = ops.GetImageFileName ? ops.GetImageFileName(r->detailImage) : nullptr;
    std::string detailName = detail ? detail : "";
    object = ObjectOf(number);
    if (object) {
      for (object3d::MeshRecord* mesh : object->meshes) {
        if (!mesh) continue;
        // The names are written as a pair: if either image has no name, both stages keep what they
        // have.
        if (base && detail && mesh->stages.size() >= 2) {
          CopyName(mesh->stages[0].textureFileName, baseName.c_str());
          CopyName(mesh->stages[1].textureFileName, detailName.c_str());
        }
        // Done after SetDetailMappingOn so that these settings are the ones that stand, whatever
        // that call put into the stage.
        if (mesh->stages.size() >= 2) SetDetailStage(mesh->stages[1]);
      }
    }
  }
}

// ---- Culling ----

void UpdateTerrain(int32_t allVisible) {
  TerrainModule& m = M();
  if (m.device) {
    const platform::DeviceMatrix view = m.device->GetTransform(platform::TransformState::View);
    const platform::DeviceMatrix projection = m.device->GetTransform(platform::TransformState::Projection);
    const platform::DeviceMatrix v = platform::Multiply(view, projection);
    // Direct3D multiplies row vectors from the left, so a clip coordinate is the dot product of
    // (x, y, z, 1) with one column of view x projection. Columns 0 to 3 give clip x, y, z and w.
    auto column = [&](int c, float out[4]) {
      for (int row = 0; row < 4; ++row) out[row] = v.m[row][c];
    };
    float c1[4], c2[4], c3[4], c4[4];
    column(0, c1);
    column(1, c2);
    column(2, c3);
    column(3, c4);
    for (int i = 0; i < 4; ++i) {
      // A point is in view when -w <= x <= w, -w <= y <= w and 0 <= z <= w. Each condition is
      // negated so that a positive value means outside: x >= -w becomes -(w + x) <= 0. Depth
      // starts at 0 and not at -w, so the near plane uses column 2 alone.
      m.planes[0][i] = -(c4[i] + c1[i]);
      m.planes[1][i] = -(c4[i] - c1[i]);
      m.planes[2][i] = -(c4[i] - c2[i]);
      m.planes[3][i] = -(c4[i] + c2[i]);
      m.planes[4][i] = -c3[i];
      m.planes[5][i] = -(c4[i] - c3[i]);
    }
    for (float* p : m.planes) {
      // Scaling by a positive length keeps the sign, so culling gives the same answer; it makes
      // the value a distance in world units. A plane without a normal is left as it is, which
      // avoids a division by 0.
      const float length = std::sqrt(p[0] * p[0] + p[1] * p[1] + p[2] * p[2]);
      if (length > 0) {
        for (int i = 0; i < 4; ++i) p[i] /= length;
      }
    }
  }
  m.table.ForEach([&](int32_t number, TerrainRecord*) {
    object3d::ObjectRecord* object = ObjectOf(number);
    if (!object) return;
    const platform::math::Vec3 at = object->transform.position;
    for (object3d::MeshRecord* mesh : object->meshes) {
      if (!mesh) continue;
      if (allVisible == 1) {
        mesh->visible = 1;
        continue;
      }
      const float lo[3] = {mesh->bounds->boxMin.x + at.x, mesh->bounds->boxMin.y + at.y, mesh->bounds->boxMin.z + at.z};
      const float hi[3] = {mesh->bounds->boxMax.x + at.x, mesh->bounds->boxMax.y + at.y, mesh->bounds->boxMax.z + at.z};
      bool outside = false;
      for (const float* p : m.planes) {
        float sum = p[3];
        // Takes the box corner with the smallest plane value; if even that is positive, the whole
        // box is outside. For normal (1, 0, 0) and offset -10, a box from x = 12 to 20 gives 2 and
        // is culled, while one from 8 to 20 gives -2 and stays. A box that no single plane rejects
        // stays visible even if it misses the view, so the test errs towards drawing.
        for (int i = 0; i < 3; ++i) sum += p[i] * (p[i] > 0 ? lo[i] : hi[i]);
        if (sum > 0) {
          outside = true;
          break;
        }
      }
      mesh->visible = outside ? 0 : 1;
    }
  });
}

// Points at the module's own array, which the next UpdateTerrain with a device overwrites.
const float (*TerrainViewPlanes())[4] { return M().planes; }

// ---- Detail ----

void UpdateTerrainDetail(float x, float y, float z) {
  const platform::math::Vec3 eye{x, y, z};
  M().table.ForEach([&](int32_t number, TerrainRecord* r) {
    // Written as not above 0 so that a NaN distance is skipped as well.
    if (!r || !(r->detailDistance > 0) || !r->heightmap) return;
    if (object3d::ObjectRecord* object = ObjectOf(number)) UpdateRecordDetail(*r, *object, eye);
  });
}

void TerrainDetailPass() {
  TerrainModule& m = M();
  // Nobody sees this pass: the drawn pass that follows sets the detail for its own camera.
  if (m.device && platform::TargetDrawingSkipped(m.device)) return;
  const BoundOperations& ops = m.ops;
  // Unless the pass camera and all three coordinates can be read, the meshes keep the detail they
  // have.
  if (!ops.GetPassCamera || !ops.CameraPositionX || !ops.CameraPositionY || !ops.CameraPositionZ) return;
  const int32_t camera = ops.GetPassCamera();
  UpdateTerrainDetail(ops.CameraPositionX(camera), ops.CameraPositionY(camera), ops.CameraPositionZ(camera));
}

// ---- Loading ----

void LoadTerrainObject(const char* file, int32_t number) {
  TerrainModule& m = M();
  // The object file loader fills the bound LoadObject; until it is there the
  // object must already exist under the number.
  if (m.ops.LoadObject) m.ops.LoadObject(file, number);
  object3d::ObjectRecord* object = ObjectOf(number);
  if (!object) {
    TerrainError(6);
    return;
  }
  // The block comes from a file: it is checked before any record is made.
  auto heightmap = std::make_unique<HeightMap>();
  // Checked before AddTerrainRecord, so a bad block leaves no record that would hold the number.
  if (!heightmap->ReadCustomData(object->CustomData().data(), object->CustomData().size())) {
    TerrainError(6);
    return;
  }
  // If the number already has a terrain, the error comes from AddTerrainRecord and the heightmap
  // just read is freed on return.
  if (!AddTerrainRecord(number)) return;
  TerrainRecord* r = M().current;
  // With the object and the heightmap set, BuildTerrain refuses this record: its meshes came with
  // the object.
  r->object = object;
  r->heightmap = std::move(heightmap);
  for (object3d::MeshRecord* mesh : object->meshes) {
    if (mesh && mesh->stages.size() > 1) SetDetailStage(mesh->stages[1]);
  }
}

// ---- Queries ----

float GetTerrainGroundHeight(int32_t number, float x, float z) {
  // The queries use Lookup and not RecordOrError, so an unknown number gives 0 without an error or
  // a quit event.
  TerrainRecord* r = Lookup(number);
  if (!r || !r->heightmap) return 0;
  object3d::ObjectRecord* object = ObjectOf(number);
  if (!object) return 0;
  const platform::math::Vec3 p = object->transform.position;
  // The query is moved into the terrain's own space and the result back out. With the object at
  // (100, 5, 0), x = 110 samples at 10 and 5 is added to the height. Outside the grid the sample
  // is 0, so the answer is the object's own y.
  return r->heightmap->SampleHeight(x - p.x, z - p.z, 1) + p.y;
}

// Counted in height samples: neither the x scale nor the object enters it. The object only has to
// exist, otherwise the size is 0.
float GetTerrainXSize(int32_t number) {
  TerrainRecord* r = Lookup(number);
  if (!r || !r->heightmap || !ObjectOf(number)) return 0;
  return static_cast<float>(r->heightmap->width);
}

float GetTerrainZSize(int32_t number) {
  TerrainRecord* r = Lookup(number);
  if (!r || !r->heightmap || !ObjectOf(number)) return 0;
  return static_cast<float>(r->heightmap->depth);
}

// ---- Entries ----

void InitTerrainEntry() { HookUpTerrainModule(); }
// The result is dropped here; a number already in use is reported by AddTerrainRecord itself.
void SetupTerrainEntry(int32_t number) { AddTerrainRecord(number); }
void SetTerrainHeightMapEntry(int32_t number, const char* file) { SetTerrainHeightMap(number, file); }
void SetTerrainHeightMapEntry2(int32_t number, const char* file) { SetTerrainHeightMap(number, file); }
void SetTerrainScaleEntry(int32_t number, float x, float y, float z) { SetTerrainScale(number, x, y, z); }
void SetTerrainSplitEntry(int32_t number, int32_t split) { SetTerrainSplit(number, split); }
void SetTerrainTilingEntry(int32_t number, int32_t tiling) { SetTerrainTiling(number, tiling); }
void SetTerrainLightEntry(int32_t number, float x, float y, float z, float red, float green, float blue,
                          float intensity) {
  SetTerrainLight(number, x, y, z, red, green, blue, intensity);
}
void SetTerrainTextureEntry(int32_t number, int32_t baseImage, int32_t detailImage) {
  SetTerrainTexture(number, baseImage, detailImage);
}
void BuildTerrainEntry(int32_t number) { BuildTerrain(number); }
float GetTerrainGroundHeightEntry(int32_t number, float x, float z) { return GetTerrainGroundHeight(number, x, z); }
float GetTerrainXSizeEntry(int32_t number) { return GetTerrainXSize(number); }
float GetTerrainZSizeEntry(int32_t number) { return GetTerrainZSize(number); }
void LoadTerrainEntry(const char* file, int32_t number) { LoadTerrainObject(file, number); }
// Passes 0 so that the meshes are tested against the view; a 1 would make every one of them
// visible.
void UpdateTerrainEntry() { UpdateTerrain(0); }
int32_t DeleteTerrainEntry(int32_t number) { return DeleteTerrain(number); }
int32_t ReleaseTerrainRecordEntry(int32_t number) { return ReleaseTerrainRecord(number); }
std::intptr_t CallTerrainObjectHookEntry(std::intptr_t a, int32_t number) { return CallTerrainObjectHook(a, number); }
int32_t ScreenFpsEntry() { return TerrainScreenFps(); }

}  // namespace engine::terrain
