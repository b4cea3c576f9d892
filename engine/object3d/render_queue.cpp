#include "engine/object3d/render_queue.h"
#include "engine/object3d/stencil.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <iterator>
#include <unordered_map>
#include <unordered_set>
#include <utility>

#include "engine/camera/camera_record.h"
#include "engine/core/core_data.h"
#include "engine/core/first_use.h"
#include "engine/object3d/frame.h"
#include "engine/object3d/library.h"
#include "platform/index_span.h"

namespace engine::object3d {

namespace pm = platform::math;

namespace {

// The vertex and index counts each place was given room for, so that an
// upload of a mesh that grew never writes into its neighbours' share.
struct Reserved {
  int32_t vertices = 0;
  int32_t indices = 0;
};
std::unordered_map<const BufferPlace*, Reserved>& ReservedRoom() {
  static std::unordered_map<const BufferPlace*, Reserved> room;
  return room;
}

// The meshes that hold a place in each pool node, so that releasing a node
// finds the meshes losing their place without walking every object. Never
// destroyed: meshes deleted at exit still take themselves out.
using MeshSet = std::unordered_set<MeshRecord*>;
std::unordered_map<const void*, MeshSet>& NodeMeshes() {
  static auto* index = new std::unordered_map<const void*, MeshSet>;
  return *index;
}

void IndexPlace(MeshRecord* mesh) {
  const BufferPlace* place = mesh->bufferPlace;
  for (const void* node : {place->vertexNode, place->indexNode}) {
    if (node) NodeMeshes()[node].insert(mesh);
  }
}

void UnindexPlace(MeshRecord* mesh) {
  const BufferPlace* place = mesh->bufferPlace;
  if (!place) return;
  for (const void* node : {place->vertexNode, place->indexNode}) {
    if (!node) continue;
    auto found = NodeMeshes().find(node);
    if (found == NodeMeshes().end()) continue;
    found->second.erase(mesh);
    if (found->second.empty()) NodeMeshes().erase(found);
  }
}

bool QueueHolds(const ObjectRecord* record) { return record && (record->rootFrame || record->IsInstance()); }

int32_t DeclarationCount(const VertexElement* declaration) {
  int32_t n = 0;
  while (n < kDeclarationElements && declaration[n].stream != kDeclarationEnd.stream) ++n;
  return n;
}

bool QueueIndexed(const MeshRecord* mesh) { return mesh->indexCount > 0 && !mesh->indices.empty(); }

// The mesh's arrays agree with its counts and every index names a vertex.
bool MeshDataSound(const MeshRecord* mesh) {
  if (mesh->vertexCount <= 0 || mesh->vertexSize <= 0 || mesh->vertexSize % 4 != 0) return false;
  uint64_t bytes = static_cast<uint64_t>(mesh->vertexCount) * static_cast<uint64_t>(mesh->vertexSize);
  if (bytes > mesh->vertices.size()) return false;
  if (mesh->indexCount < 0 || static_cast<size_t>(mesh->indexCount) > mesh->indices.size()) return false;
  if (mesh->indexCount > 0 &&
      platform::SpanOfIndices16(reinterpret_cast<const uint8_t*>(mesh->indices.data()),
                                static_cast<size_t>(mesh->indexCount))
              .largest >= static_cast<uint32_t>(mesh->vertexCount)) {
    return false;
  }
  // The draw counts stay inside the mesh's own share of a buffer.
  if (mesh->primitiveType < 1 || mesh->primitiveType > 6) return false;
  if (mesh->drawPrimitiveCount < 0 || mesh->drawVertexCount < 0 || mesh->drawVertexCount > mesh->vertexCount) {
    return false;
  }
  uint64_t used = platform::VerticesFor(static_cast<platform::PrimitiveType>(mesh->primitiveType),
                                        static_cast<uint32_t>(mesh->drawPrimitiveCount));
  return used <= static_cast<uint64_t>(mesh->indexCount > 0 ? mesh->indexCount : mesh->vertexCount);
}

// Every used object (instances have no limbs of their own).
template <class F>
void ForEachUsedObject(F&& visit) {
  for (ObjectRecord* record : UsedObjectRecords()) {
    if (QueueHolds(record)) visit(record);
  }
}

template <class F>
void ForEachObjectMesh(ObjectRecord* record, F&& visit) {
  for (FrameRecord* limb : record->limbs) {
    if (limb) ForEachLimbMesh(limb, visit);
  }
}

}  // namespace

ObjectManager& Queue() { return core::FirstUse<ObjectManager>::Get(); }

void ForgetMeshPlace(MeshRecord* mesh) {
  if (mesh) UnindexPlace(mesh);
}

platform::Device* QueueDevice() {
  core::ModuleLinkTable* links = Links();
  return links && links->display.GetDirect3DDevice ? links->display.GetDirect3DDevice() : nullptr;
}

int32_t PassCameraNumber() {
  core::CoreData* core = core::GetCoreData();
  if (!core) return 0;
  return core->LoopCamera >= 0 ? core->LoopCamera : core->CurrentCamera;
}

camera::CameraRecord* PassCameraRecord() {
  core::ModuleLinkTable* links = Links();
  if (!links || !links->camera.GetCameraRecordEntry) return nullptr;
  return links->camera.GetCameraRecordEntry(PassCameraNumber());
}

ObjectManager::ObjectManager() { Reset(); }

ObjectManager::~ObjectManager() {
  // Meshes may still hold places into the pools; they are not ours to touch
  // once the module is gone, so only the buffers go.
  vertexPool_.clear();
  indexPool_.clear();
  vertexWhere_.clear();
  indexWhere_.clear();
}

void ObjectManager::Reset() {
  cache = StateCache{};
  defaultCullMode = 3;
  cullModeInForce = 3;
  repool_ = false;
  stencilShadowsOn = 1;
  camera = nullptr;
  shadowColour = 0;
  shadowLayerCount = 1;
  shadowStrength = 64;
  reflectionColour = 0x40000000;
  fieldOfViewInForce = 0;
  flatColourMode = 0;
  flatColour = 0;
  instanceAlpha = 0;
  stageZeroTextureFactor = 0;
  listsDirty_ = true;
  repoolGeneration_ = ~uint64_t{0};
}

void ObjectManager::ReleaseAll() {
  // The screen quad's buffer and mesh go with the buffers they were made on.
  ReleaseStencilResources();
  std::unordered_set<const void*> nodes;
  for (auto& node : vertexPool_) nodes.insert(node.get());
  for (auto& node : indexPool_) nodes.insert(node.get());
  ForEachUsedObject([&](ObjectRecord* record) {
    ForEachObjectMesh(record, [&](MeshRecord* mesh) {
      BufferPlace* place = mesh->bufferPlace;
      if (place && (nodes.count(place->vertexNode) || nodes.count(place->indexNode))) {
        UnindexPlace(mesh);
        ReservedRoom().erase(place);
        delete place;
        mesh->bufferPlace = nullptr;
      }
    });
    record->repool = 1;
  });
  // Meshes that belong to no object (the static universe's) lose their places as well.
  for (auto& [node, meshes] : NodeMeshes()) {
    for (MeshRecord* mesh : meshes) {
      BufferPlace* place = mesh->bufferPlace;
      if (!place || !(nodes.count(place->vertexNode) || nodes.count(place->indexNode))) continue;
      ReservedRoom().erase(place);
      delete place;
      mesh->bufferPlace = nullptr;
    }
  }
  vertexPool_.clear();
  indexPool_.clear();
  vertexWhere_.clear();
  indexWhere_.clear();
  NodeMeshes().clear();
  ReservedRoom().clear();
  candidates_.clear();
  visible_.clear();
  first_.clear();
  transparent_.clear();
  overlay_.clear();
  normal_.clear();
  cache = StateCache{};
  camera = nullptr;
  bufferDevice = nullptr;
  listsDirty_ = true;
  repool_ = true;
}

// ---- Buffers ----

bool ObjectManager::WriteVertices(VertexPoolNode* node, int32_t byteOffset, const uint8_t* data, size_t bytes) {
  if (byteOffset < 0 || static_cast<uint64_t>(byteOffset) + bytes > node->buffer->Length()) return false;
  return node->buffer->Write(static_cast<uint32_t>(byteOffset), static_cast<uint32_t>(bytes), data) ==
         platform::Result::Ok;
}

bool ObjectManager::WriteIndices(IndexPoolNode* node, int32_t firstIndex, const MeshRecord* mesh) {
  size_t bytes = static_cast<size_t>(mesh->indexCount) * 2;
  uint64_t offset = static_cast<uint64_t>(firstIndex) * 2;
  if (bytes == 0) return true;
  if (offset + bytes > node->buffer->Length()) return false;
  void* p = nullptr;
  // A mesh whose vertices change every frame (a morph, a skin) keeps its
  // indices: those the buffer already holds are not sent again.
  if (node->buffer->Lock(static_cast<uint32_t>(offset), static_cast<uint32_t>(bytes), &p, platform::lock::kReadOnly) ==
          platform::Result::Ok &&
      p) {
    const bool same = std::memcmp(p, mesh->indices.data(), bytes) == 0;
    node->buffer->Unlock();
    if (same) return true;
  }
  if (node->buffer->Lock(static_cast<uint32_t>(offset), static_cast<uint32_t>(bytes), &p, 0) !=
          platform::Result::Ok ||
      !p) {
    return false;
  }
  std::memcpy(p, mesh->indices.data(), bytes);
  node->buffer->Unlock();
  return true;
}

VertexPoolNode* ObjectManager::FindOrMakeVertexNode(const MeshRecord* mesh, bool own, bool indexed,
                                                    platform::Device* device) {
  uint32_t fvf = static_cast<uint32_t>(mesh->vertexFormat);
  int32_t count = mesh->vertexCount;
  int32_t declarationCount = DeclarationCount(mesh->declaration);
  if (!own) {
    for (auto& node : vertexPool_) {
      if (node->fvf != fvf) continue;
      if (fvf == 0 && (node->declarationCount != declarationCount ||
                       std::memcmp(node->declaration, mesh->declaration,
                                   sizeof(VertexElement) * static_cast<size_t>(declarationCount)) != 0)) {
        continue;
      }
      if (node->verticesUsed + count >= node->capacity) continue;
      uint64_t end = static_cast<uint64_t>(node->spaceUsed) * 4 +
                     static_cast<uint64_t>(count) * static_cast<uint64_t>(mesh->vertexSize);
      if (end > node->buffer->Length()) continue;
      return node.get();
    }
  }
  const platform::Caps& caps = device->GetCaps();
  int64_t maxIndex = static_cast<int64_t>(caps.maxVertexIndex);
  int64_t capacity = count;
  if (!own) {
    capacity = std::min<int64_t>(maxIndex, kPoolVertexLimit);
    if (indexed) capacity = std::min<int64_t>(capacity, 65535);
    // An unindexed mesh larger than a pool gets a pool of its own size.
    if (capacity < count && !indexed) capacity = std::min<int64_t>(count, maxIndex);
  }
  uint32_t usage = platform::usage::kWriteOnly;
  std::unique_ptr<platform::VertexBuffer> buffer;
  while (capacity > 0) {
    uint64_t bytes = static_cast<uint64_t>(capacity) * static_cast<uint64_t>(mesh->vertexSize);
    if (bytes <= 0xFFFFFFFFu) {
      buffer = device->CreateVertexBuffer(static_cast<uint32_t>(bytes), usage, fvf, platform::Pool::Default);
      if (buffer) break;
    }
    capacity /= 2;
  }
  if (!buffer || capacity < count) return nullptr;
  auto node = std::make_unique<VertexPoolNode>();
  node->fvf = fvf;
  std::memcpy(node->declaration, mesh->declaration, sizeof node->declaration);
  node->declarationCount = declarationCount;
  node->capacity = static_cast<int32_t>(capacity);
  node->buffer = std::move(buffer);
  if (fvf == 0 && declarationCount > 0) {
    std::vector<platform::VertexElement> elements(static_cast<size_t>(declarationCount));
    static_assert(sizeof(platform::VertexElement) == sizeof(VertexElement));
    std::memcpy(elements.data(), mesh->declaration, sizeof(VertexElement) * elements.size());
    node->layout = device->CreateVertexDeclaration(elements.data(), static_cast<uint32_t>(elements.size()));
  }
  vertexPool_.push_back(std::move(node));
  vertexWhere_[vertexPool_.back().get()] = std::prev(vertexPool_.end());
  return vertexPool_.back().get();
}

IndexPoolNode* ObjectManager::FindOrMakeIndexNode(const MeshRecord* mesh, bool own, platform::Device* device) {
  int32_t count = mesh->indexCount;
  if (!own) {
    for (auto& node : indexPool_) {
      if (node->indicesUsed + count < node->capacity) return node.get();
    }
  }
  int64_t capacity = count;
  if (!own) {
    capacity = std::min<int64_t>(static_cast<int64_t>(device->GetCaps().maxVertexIndex), kPoolIndexLimit);
    if (capacity < count) capacity = count;
  }
  std::unique_ptr<platform::IndexBuffer> buffer;
  while (capacity > 0) {
    buffer = device->CreateIndexBuffer(static_cast<uint32_t>(capacity * 2), platform::usage::kWriteOnly,
                                       platform::Format::Index16, platform::Pool::Default);
    if (buffer) break;
    capacity /= 2;
  }
  if (!buffer || capacity < count) return nullptr;
  auto node = std::make_unique<IndexPoolNode>();
  node->capacity = static_cast<int32_t>(capacity);
  node->buffer = std::move(buffer);
  indexPool_.push_back(std::move(node));
  indexWhere_[indexPool_.back().get()] = std::prev(indexPool_.end());
  return indexPool_.back().get();
}

bool ObjectManager::AddMesh(MeshRecord* mesh, bool own) {
  platform::Device* device = QueueDevice();
  if (!mesh || !device) return false;
  if (bufferDevice != device) {
    // Buffers of another device are of no use here.
    ReleaseAll();
    bufferDevice = device;
  }
  if (!MeshDataSound(mesh)) return false;
  bool indexed = QueueIndexed(mesh);
  int64_t primitives = (indexed ? mesh->indexCount : mesh->vertexCount) / 3;
  if (primitives > static_cast<int64_t>(device->GetCaps().maxPrimitiveCount)) return false;

  VertexPoolNode* vnode = FindOrMakeVertexNode(mesh, own, indexed, device);
  if (!vnode) return false;
  IndexPoolNode* inode = nullptr;
  if (indexed) {
    inode = FindOrMakeIndexNode(mesh, own, device);
    if (!inode) return false;
  }

  uint8_t keepLook = mesh->bufferPlace ? mesh->bufferPlace->keepLook : 0;
  if (mesh->bufferPlace) {
    UnindexPlace(mesh);
    ReservedRoom().erase(mesh->bufferPlace);
    delete mesh->bufferPlace;
    mesh->bufferPlace = nullptr;
  }
  auto* place = new BufferPlace;
  place->vertexBuffer = vnode->buffer.get();
  place->indexBuffer = inode ? inode->buffer.get() : nullptr;
  place->primitiveType = mesh->primitiveType;
  place->firstVertex = vnode->spaceUsed * 4 / mesh->vertexSize;
  place->vertexCount = mesh->drawVertexCount;
  place->firstIndex = inode ? inode->indicesUsed : 0;
  place->primitiveCount = mesh->drawPrimitiveCount;
  place->vertexSize = mesh->vertexSize;
  place->baseVertex = 0;
  place->vertexNode = vnode;
  place->indexNode = inode;
  place->keepLook = keepLook;
  if (inode) {
    place->baseVertex = vnode->verticesUsed;
    place->firstVertex -= place->baseVertex;
    if (!WriteIndices(inode, place->firstIndex, mesh)) {
      delete place;
      return false;
    }
    inode->indicesUsed += mesh->indexCount;
  }
  size_t bytes = static_cast<size_t>(mesh->vertexCount) * static_cast<size_t>(mesh->vertexSize);
  if (!WriteVertices(vnode, vnode->spaceUsed * 4, std::as_const(mesh->vertices).data(), bytes)) {
    delete place;
    return false;
  }
  vnode->spaceUsed += mesh->vertexSize / 4 * mesh->vertexCount;
  vnode->placements += 1;
  if (inode) inode->placements += 1;
  vnode->verticesUsed += mesh->vertexCount;
  mesh->bufferPlace = place;
  IndexPlace(mesh);
  ReservedRoom()[place] = Reserved{mesh->vertexCount, inode ? mesh->indexCount : 0};
  return true;
}

void ObjectManager::ReleaseVertexNode(VertexPoolNode* node) {
  auto found = vertexWhere_.find(node);
  if (found == vertexWhere_.end()) return;
  vertexPool_.erase(found->second);
  vertexWhere_.erase(found);
}

void ObjectManager::ReleaseIndexNode(IndexPoolNode* node) {
  auto found = indexWhere_.find(node);
  if (found == indexWhere_.end()) return;
  indexPool_.erase(found->second);
  indexWhere_.erase(found);
}

void ObjectManager::RemoveMesh(MeshRecord* mesh, bool repoolOthers) {
  if (!mesh || !mesh->bufferPlace) return;
  std::unordered_set<const void*> released;
  std::vector<const void*> pending;
  auto* vnode = static_cast<VertexPoolNode*>(mesh->bufferPlace->vertexNode);
  auto* inode = static_cast<IndexPoolNode*>(mesh->bufferPlace->indexNode);
  bool shared = (vnode && vnode->placements > 1) || (inode && inode->placements > 1);
  auto drop = [&](MeshRecord* m) {
    BufferPlace* place = m->bufferPlace;
    UnindexPlace(m);
    for (const void* node : {place->vertexNode, place->indexNode}) {
      if (node && released.insert(node).second) pending.push_back(node);
    }
    ReservedRoom().erase(place);
    delete place;
    m->bufferPlace = nullptr;
  };
  drop(mesh);
  // Every other mesh with a place in a released buffer loses that place too
  // (and so the buffers it holds, and so on): a place into a released buffer
  // would be drawn from freed memory. They are marked so that
  // ReaddMarkedMeshes places them again. A buffer never shared holds no
  // other mesh, with or without re-pool others.
  bool readdPending = false;
  if (repoolOthers || shared) {
    while (!pending.empty()) {
      const void* node = pending.back();
      pending.pop_back();
      auto found = NodeMeshes().find(node);
      if (found == NodeMeshes().end()) continue;
      MeshSet others = std::move(found->second);
      NodeMeshes().erase(found);
      for (MeshRecord* other : others) {
        if (!other->bufferPlace) continue;
        other->readdMark = 1;
        drop(other);
        readdPending = true;
      }
    }
  }
  if (readdPending) repool_ = true;
  for (const void* node : released) {
    NodeMeshes().erase(node);
    ReleaseVertexNode(static_cast<VertexPoolNode*>(const_cast<void*>(node)));
    ReleaseIndexNode(static_cast<IndexPoolNode*>(const_cast<void*>(node)));
  }
}

bool ObjectManager::AddObjectMeshes(ObjectRecord* object) {
  if (!object) return false;
  bool ok = true;
  ForEachObjectMesh(object, [&](MeshRecord* mesh) {
    mesh->queueOwner = object->ownNumber;
    if (!AddMesh(mesh, object->ownBuffers != 0)) ok = false;
    mesh->readdMark = 0;
  });
  listsDirty_ = true;
  return ok;
}

void ObjectManager::RemoveObjectMeshes(ObjectRecord* object) {
  if (!object) return;
  ForEachObjectMesh(object, [&](MeshRecord* mesh) { RemoveMesh(mesh, object->ownBuffers == 0); });
}

void ObjectManager::RepoolObject(ObjectRecord* object) {
  RemoveObjectMeshes(object);
  ReaddMarkedMeshes();
  listsDirty_ = true;
}

void ObjectManager::ReaddMarkedMeshes() {
  ForEachUsedObject([&](ObjectRecord* record) {
    if (record->repool) return;
    ForEachObjectMesh(record, [&](MeshRecord* mesh) {
      if (!mesh->readdMark) return;
      mesh->queueOwner = record->ownNumber;
      AddMesh(mesh, record->ownBuffers != 0);
      mesh->readdMark = 0;
    });
  });
}

bool ObjectManager::RepoolChangedObjects() {
  platform::Device* device = QueueDevice();
  if (device && bufferDevice && device != bufferDevice) ReleaseAll();
  if (device) bufferDevice = device;
  // Every flag set since the last walk went through MarkObjectForRepool,
  // but for the new objects', whose arrival moved the used set's generation.
  const uint64_t generation = UsedObjectsGeneration();
  if (!repool_ && generation == repoolGeneration_) return true;
  repoolGeneration_ = generation;
  std::vector<ObjectRecord*> changed;
  ForEachUsedObject([&](ObjectRecord* record) {
    if (record->repool && !record->IsInstance()) changed.push_back(record);
  });
  if (!repool_ && changed.empty()) return true;
  for (ObjectRecord* record : changed) RemoveObjectMeshes(record);
  ReaddMarkedMeshes();
  for (ObjectRecord* record : changed) {
    AddObjectMeshes(record);
    record->repool = 0;
  }
  listsDirty_ = true;
  repool_ = false;
  return true;
}

void ObjectManager::CheckMeshChanges(ObjectRecord* object) {
  if (!object) return;
  for (MeshRecord* mesh : object->meshes) {
    if (mesh && mesh->meshRebuilt) {
      mesh->meshRebuilt = 0;
      object->repool = 1;
      repool_ = true;
      return;
    }
  }
}

void ObjectManager::MarkObjectForRepool(ObjectRecord* object) {
  if (object) object->repool = 1;
  repool_ = true;
}

bool ObjectManager::UpdateMeshVertexRange(MeshRecord* mesh, int32_t first, int32_t last) {
  BufferPlace* place = mesh ? mesh->bufferPlace : nullptr;
  if (!place || !place->vertexNode || mesh->vertexSize != place->vertexSize) return false;
  auto found = ReservedRoom().find(place);
  int32_t room = found == ReservedRoom().end() ? 0 : found->second.vertices;
  if (first < 0) first = 0;
  if (last > mesh->vertexCount) last = mesh->vertexCount;
  if (last > room) return false;  // the mesh grew: it needs a new place
  if (first >= last) return true;
  auto* node = static_cast<VertexPoolNode*>(place->vertexNode);
  size_t size = static_cast<size_t>(mesh->vertexSize);
  size_t start = static_cast<size_t>(place->baseVertex + place->firstVertex + first) * size;
  size_t bytes = static_cast<size_t>(last - first) * size;
  if (start + bytes > node->buffer->Length() ||
      static_cast<size_t>(last) * size > mesh->vertices.size()) {
    return false;
  }
  const uint8_t* from = std::as_const(mesh->vertices).data() + static_cast<size_t>(first) * size;
  // Only the mesh's own range goes to the device, in place, straight from
  // the mesh: the rest of a shared buffer and the buffer itself stay as they
  // are (an animated mesh sends its vertices every frame; a whole pool each
  // time would cost far more).
  return node->buffer->Write(static_cast<uint32_t>(start), static_cast<uint32_t>(bytes), from) ==
         platform::Result::Ok;
}

bool ObjectManager::UpdateMeshVertices(MeshRecord* mesh) {
  BufferPlace* place = mesh ? mesh->bufferPlace : nullptr;
  if (!place) return false;
  if (mesh->vertexSize != place->vertexSize || !MeshDataSound(mesh)) return false;
  // A mesh whose indices alone changed (a terrain patch drawn at another
  // detail) keeps the vertices its place holds.
  if (!mesh->verticesChanged.IndicesOnly() && !UpdateMeshVertexRange(mesh, 0, mesh->vertexCount)) return false;
  place->vertexCount = mesh->drawVertexCount;
  place->primitiveCount = mesh->drawPrimitiveCount;
  if (place->indexNode) {
    auto found = ReservedRoom().find(place);
    if (found == ReservedRoom().end() || mesh->indexCount > found->second.indices) return false;
    if (!WriteIndices(static_cast<IndexPoolNode*>(place->indexNode), place->firstIndex, mesh)) return false;
  }
  return true;
}

void ObjectManager::UploadObjectMeshes(ObjectRecord* record) {
  for (FrameRecord* limb : record->limbs) {
    if (!limb || limb->excluded) continue;
    ForEachLimbMesh(limb, [&](MeshRecord* mesh) {
      if (!mesh->verticesChanged) return;
      // A mesh that no longer fits its place is placed anew next pass.
      if (!UpdateMeshVertices(mesh) && mesh->bufferPlace) MarkObjectForRepool(record);
      mesh->verticesChanged = 0;
    });
  }
}

bool ObjectManager::UploadChangedMeshes() {
  // Only the objects that hold a marked mesh are walked, each as every used
  // object once was. A marked mesh the queue never placed with an object
  // sends the walk over every used object, and so does a mark that the last
  // walk left set (an excluded limb's, or one of a mesh that moved to another
  // object without being placed anew), as long as one is left.
  const std::vector<VertexChangeMark*>& pending = VertexChangeMark::Pending();
  if (pending.empty()) return true;
  bool everyObject = uploadMarksLeft_;
  uploadOwners_.clear();
  for (const VertexChangeMark* mark : pending) {
    if (everyObject) break;
    if (!*mark) continue;
    const int32_t owner = mark->Mesh()->queueOwner;
    if (owner <= 0) {
      everyObject = true;
      break;
    }
    uploadOwners_.push_back(owner);
  }
  if (everyObject) {
    ForEachUsedObject([&](ObjectRecord* record) { UploadObjectMeshes(record); });
  } else {
    std::sort(uploadOwners_.begin(), uploadOwners_.end());
    uploadOwners_.erase(std::unique(uploadOwners_.begin(), uploadOwners_.end()), uploadOwners_.end());
    for (int32_t owner : uploadOwners_) {
      ObjectRecord* record = ObjectSlotUsed(owner) ? ObjectInSlot(owner) : nullptr;
      if (QueueHolds(record)) UploadObjectMeshes(record);
    }
  }
  // Marks left set stay on the list.
  VertexChangeMark::Settle();
  uploadMarksLeft_ = !pending.empty();
  return true;
}

void ObjectManager::ClearTextureFromMeshes(platform::Texture* texture) {
  if (!texture) return;
  ForEachUsedObject([&](ObjectRecord* record) {
    for (FrameRecord* limb : record->limbs) {
      if (!limb || !limb->mesh) continue;
      for (TextureStageRecord& stage : limb->mesh->stages) {
        if (stage.texture == texture) {
          stage.texture = nullptr;
          stage.imageNumber = 0;
        }
      }
      for (MultiMaterialRecord& m : limb->mesh->multiMaterials) {
        if (m.texture == texture) m.texture = nullptr;
      }
    }
  });
}

void ObjectManager::ReleaseOrphanNodes() {
  // Sorted lists rather than hash sets: thousands of meshes share a few nodes.
  std::vector<const void*> live;
  std::vector<const BufferPlace*> places;
  places.reserve(ReservedRoom().size());
  ForEachUsedObject([&](ObjectRecord* record) {
    ForEachObjectMesh(record, [&](MeshRecord* mesh) {
      if (!mesh->bufferPlace) return;
      const void* vertexNode = mesh->bufferPlace->vertexNode;
      const void* indexNode = mesh->bufferPlace->indexNode;
      if (live.size() < 2 || live[live.size() - 2] != vertexNode || live.back() != indexNode) {
        live.push_back(vertexNode);
        live.push_back(indexNode);
      }
      places.push_back(mesh->bufferPlace);
    });
  });
  // Meshes of no object (the static universe's) keep their nodes too.
  for (const auto& [node, meshes] : NodeMeshes()) {
    for (MeshRecord* mesh : meshes) {
      if (!mesh->bufferPlace) continue;
      live.push_back(node);
      places.push_back(mesh->bufferPlace);
    }
  }
  auto settle = [](auto& list) {
    std::sort(list.begin(), list.end());
    list.erase(std::unique(list.begin(), list.end()), list.end());
  };
  settle(live);
  settle(places);
  auto orphan = [&](const void* node) {
    if (std::binary_search(live.begin(), live.end(), node)) return false;
    NodeMeshes().erase(node);
    vertexWhere_.erase(node);
    indexWhere_.erase(node);
    return true;
  };
  vertexPool_.remove_if([&](const std::unique_ptr<VertexPoolNode>& n) { return orphan(n.get()); });
  indexPool_.remove_if([&](const std::unique_ptr<IndexPoolNode>& n) { return orphan(n.get()); });
  for (auto it = ReservedRoom().begin(); it != ReservedRoom().end();) {
    it = std::binary_search(places.begin(), places.end(), it->first) ? std::next(it) : ReservedRoom().erase(it);
  }
}

// ---- Lists ----

namespace {

ObjectRecord* SourceOf(ObjectRecord* record) { return record->IsInstance() ? record->instanceSource : record; }

MeshRecord* FirstMesh(ObjectRecord* record) {
  ObjectRecord* source = SourceOf(record);
  if (!source || source->meshes.empty()) return nullptr;
  return source->meshes[0];
}

int32_t TextureKey(ObjectRecord* record) {
  MeshRecord* mesh = FirstMesh(record);
  if (!mesh || mesh->stages.empty()) return 0;
  return mesh->stages[0].imageNumber;
}

}  // namespace

bool ObjectManager::OutOfFrameWalk(const ObjectRecord* record) {
  if (record->excluded) return true;
  const ObjectTransform& t = record->transform;
  return !record->visible && !t.glued && t.glueObject == 0 && !t.hasDependants && record->dependantCount == 0;
}

void ObjectManager::SortByDistance(std::vector<ObjectRecord*>& list) {
  std::stable_sort(list.begin(), list.end(), [](const ObjectRecord* a, const ObjectRecord* b) {
    if (a->transform.cameraDistance != b->transform.cameraDistance) {
      return a->transform.cameraDistance > b->transform.cameraDistance;
    }
    return a->ownNumber < b->ownNumber;
  });
}

bool ObjectManager::CollectAndSort() {
  // The used set's generation moves with every number added or removed and
  // every record put into a slot, so an object deleted and another made in
  // its place still count as a change.
  const uint64_t generation = UsedObjectsGeneration();
  bool setChanged = generation != lastUsedGeneration_;
  if (!setChanged && !listsDirty_) return true;
  if (setChanged) ReleaseOrphanNodes();
  lastUsedGeneration_ = UsedObjectsGeneration();
  listsDirty_ = false;

  candidates_.clear();
  firstListWork_ = false;
  for (ObjectRecord* record : UsedObjectRecords()) {
    if (!QueueHolds(record)) continue;
    MeshRecord* mesh = FirstMesh(record);
    if (!mesh || mesh->stages.empty()) continue;
    if (sortMode == 3) {
      record->transform.cameraDistance = record->firstList ? kFirstListDistance : CameraDistance(record);
    }
    if (record->firstList) firstListWork_ = true;
    // An object left out, or hidden with nothing that follows it, is neither
    // culled, posed nor listed while it stays so: hiding, showing, leaving
    // out, taking back and gluing mark the lists for a new collection.
    if (OutOfFrameWalk(record)) continue;
    candidates_.push_back(record);
  }
  if (sortMode == 0) {
    std::stable_sort(candidates_.begin(), candidates_.end(), [](ObjectRecord* a, ObjectRecord* b) {
      int32_t ka = TextureKey(a), kb = TextureKey(b);
      if (ka != kb) return ka < kb;
      return a->ownNumber < b->ownNumber;
    });
  } else if (sortMode == 2) {
    std::stable_sort(candidates_.begin(), candidates_.end(),
                     [](ObjectRecord* a, ObjectRecord* b) { return a->ownNumber < b->ownNumber; });
  }
  return true;
}

namespace {

template <class T>
void PrefetchRecord(const T* record) {
  if (!record) return;
  const auto* bytes = reinterpret_cast<const char*>(record);
  for (size_t at = 0; at < sizeof(T); at += 64) __builtin_prefetch(bytes + at);
}

FrameRecord* FirstLimb(const ObjectRecord* object) {
  const ObjectRecord* source = object->IsInstance() ? object->instanceSource : object;
  return source && !source->limbs.empty() ? source->limbs[0] : nullptr;
}

// What the draw's look-ahead found of the objects it reached, by their
// place in the list (slot = place % kDrawAheadSlots): the later steps read the
// first limb, its mesh and the mesh's place here instead of walking again
// from the object's record, whose lines may have left the cache since.
struct DrawAhead {
  const ObjectRecord* object = nullptr;
  FrameRecord* limb = nullptr;
  const MeshRecord* mesh = nullptr;
  const BufferPlace* place = nullptr;
};
constexpr size_t kDrawAheadSlots = 16;
DrawAhead g_drawAhead[kDrawAheadSlots];

// The entry of the object at `index` (filled by the limb step when it is there).
DrawAhead& DrawAheadOf(const std::vector<ObjectRecord*>& list, size_t index) {
  DrawAhead& a = g_drawAhead[index % kDrawAheadSlots];
  if (a.object != list[index]) a = DrawAhead{list[index], FirstLimb(list[index])};
  return a;
}

}  // namespace

void ObjectManager::PrefetchForDraw(const std::vector<ObjectRecord*>& list, size_t at) {
  // Six steps, each some objects apart: the record, its limb list, the first
  // limb, its mesh, the mesh's settings, stages, bounds and place, and the
  // device's records of the place's buffers. A list is walked from its start:
  // what an earlier walk kept is dropped there (its objects may be gone).
  constexpr size_t kRecord = 16, kLimbList = 12, kLimb = 8, kMesh = 4, kMeshParts = 2, kBuffers = 1;
  static_assert(kDrawAheadSlots > kLimb, "a slot is reused only after its object was drawn");
  if (at == 0) std::fill(std::begin(g_drawAhead), std::end(g_drawAhead), DrawAhead{});
  const size_t size = list.size();
  if (at + kRecord < size) PrefetchRecord(list[at + kRecord]);
  if (at + kLimbList < size) {
    const ObjectRecord* object = list[at + kLimbList];
    if (object->IsInstance()) PrefetchRecord(object->instanceSource);
    else if (!object->limbs.empty()) __builtin_prefetch(object->limbs.data());
  }
  if (at + kLimb < size) {
    if (FrameRecord* limb = DrawAheadOf(list, at + kLimb).limb) PrefetchRecord(limb);
  }
  if (at + kMesh < size) {
    DrawAhead& a = DrawAheadOf(list, at + kMesh);
    a.mesh = a.limb ? a.limb->mesh : nullptr;
    if (a.mesh) PrefetchRecord(a.mesh);
  }
  if (at + kMeshParts < size) {
    DrawAhead& a = DrawAheadOf(list, at + kMeshParts);
    if (!a.mesh && a.limb) a.mesh = a.limb->mesh;
    if (const MeshRecord* mesh = a.mesh) {
      __builtin_prefetch(&mesh->render.Get());
      __builtin_prefetch(&mesh->bounds.Get());
      __builtin_prefetch(mesh->stages.data());
      __builtin_prefetch(mesh->bufferPlace);
      a.place = mesh->bufferPlace;
    }
  }
  if (at + kBuffers < size) {
    const DrawAhead& a = DrawAheadOf(list, at + kBuffers);
    if (const BufferPlace* place = a.place) {
      for (const void* buffer : {place->vertexBuffer, place->indexBuffer}) {
        if (!buffer) continue;
        __builtin_prefetch(buffer);
        __builtin_prefetch(static_cast<const char*>(buffer) + 64);
      }
    }
  }
}

void ObjectManager::PrefetchForCulling(size_t at) const {
  // Four steps, each some candidates apart: the parts of the record the
  // culling and the posing read; the root limb's pointer, for an object
  // whose culling reads its root limb (no kept pose without a user matrix);
  // that limb's bounds mode and user matrix; and the matrix's value.
  constexpr size_t kRecord = 12, kRootPointer = 7, kRoot = 4, kMatrix = 2;
  const size_t size = candidates_.size();
  if (at + kRecord < size) {
    const ObjectRecord* r = candidates_[at + kRecord];
    __builtin_prefetch(&r->bounds.cullingRadius);
    __builtin_prefetch(&r->transform.position);
    __builtin_prefetch(&r->transform.glued);
    __builtin_prefetch(&r->excluded);
    __builtin_prefetch(&r->frameCount);
    __builtin_prefetch(&r->instanceSource);
  }
  if (at + kRootPointer < size) {
    const ObjectRecord* r = candidates_[at + kRootPointer];
    if (!(r->keptPose & kPoseNoCullOffset)) __builtin_prefetch(&r->rootFrame);
  }
  auto root = [&](size_t ahead) -> const FrameRecord* {
    const ObjectRecord* r = candidates_[ahead];
    if (r->keptPose & kPoseNoCullOffset) return nullptr;  // the culling will not read it
    const ObjectRecord* source = r->IsInstance() ? r->instanceSource : r;
    return source ? source->rootFrame : nullptr;
  };
  if (at + kRoot < size) {
    if (const FrameRecord* limb = root(at + kRoot)) {
      __builtin_prefetch(&limb->boundsMode);
      __builtin_prefetch(&limb->userMatrix);
    }
  }
  if (at + kMatrix < size) {
    if (const FrameRecord* limb = root(at + kMatrix)) __builtin_prefetch(&limb->userMatrix.Get());
  }
}

void ObjectManager::ClearDrawLists() {
  visible_.clear();
  first_.clear();
  transparent_.clear();
  overlay_.clear();
  normal_.clear();
}

bool ObjectManager::BuildDrawLists(void (*visit)(ObjectRecord*)) {
  ClearDrawLists();
  core::CoreData* core = core::GetCoreData();
  core::ModuleLinkTable* links = Links();
  const size_t count = candidates_.size();
  for (size_t at = 0; at < count; ++at) {
    PrefetchForCulling(at);
    ObjectRecord* record = candidates_[at];
    if (record->excluded) continue;
    bool visible = false;
    if (record->locked && !record->transform.glued) {
      visible = true;
    } else if (record->transform.glued) {
      if (!ObjectSlotUsed(record->transform.glueObject)) {
        record->transform.glued = 0;
        record->transform.glueObject = 0;
      }
      visible = true;
    } else {
      ObjectRecord* source = SourceOf(record);
      float c = source->bounds.cullingRadius;
      if (c <= 0.0f) {
        visible = true;
      } else {
        if (links && links->world.RefreshObjectCollisionData) links->world.RefreshObjectCollisionData(record);
        Vec3 centre = pm::Vec3Add(record->transform.position, record->bounds.collisionCentreOffset);
        // A kept pose whose root has no user matrix adds nothing: its limb is not read.
        const bool noOffset = (record->keptPose & kPoseNoCullOffset) && !record->poseChanged;
        FrameRecord* root = noOffset ? nullptr : source->rootFrame;
        if (root && !(root->boundsMode & 1)) {
          centre = pm::Vec3Add(centre, Vec3{root->userMatrix.Get().m[3][0], root->userMatrix.Get().m[3][1],
                                            root->userMatrix.Get().m[3][2]});
        }
        visible = IsSphereInFrustum(centre.x, centre.y, centre.z, c);
        if (core && core->StencilMode == 2) visible = true;
      }
    }
    if (record->worldSpace) visible = true;
    if (!visible) continue;
    visible_.push_back(record);
    if (record->firstList) {
      first_.push_back(record);
    } else if (record->noDepth || record->locked) {
      overlay_.push_back(record);
    } else if (record->ghost || record->transparent) {
      transparent_.push_back(record);
    } else {
      normal_.push_back(record);
    }
    if (sortMode == 3) {
      record->transform.cameraDistance = record->firstList ? kFirstListDistance : CameraDistance(record);
    }
    if (visit) visit(record);
  }
  // Flags may change between sorts (appearance commands): the first list's work follows what is visible.
  firstListWork_ = firstListWork_ || !first_.empty();
  if (sortMode == 3) {
    SortByDistance(first_);
    SortByDistance(overlay_);
    SortByDistance(normal_);
  }
  return true;
}

float ObjectManager::CameraDistance(ObjectRecord* object) {
  if (!camera) camera = PassCameraRecord();
  Vec3 reference{0, 0, 0};
  if (camera && !object->locked) reference = camera->position;
  ObjectRecord* top = object;
  // Glue chains cannot loop (gluing refuses it); the bound only guards the walk.
  for (int32_t steps = 0; steps < 100000 && top->transform.glued; ++steps) {
    ObjectRecord* next = ObjectSlotUsed(top->transform.glueObject) ? ObjectInSlot(top->transform.glueObject) : nullptr;
    if (!next) {
      top->transform.glued = 0;
      top->transform.glueObject = 0;
      break;
    }
    top = next;
  }
  return pm::Vec3Length(pm::Vec3Subtract(top->transform.position, reference));
}

void ObjectManager::UpdateSpecialListFlag(ObjectRecord* object) {
  object->specialList = (object->ghost || object->transparent || object->noDepth || object->locked) ? 1 : 0;
}

void ObjectManager::SetObjectTransparencyMode(ObjectRecord* object, int32_t mode) {
  object->transparent = (mode == 2 || mode == 3 || mode == 5 || mode == 6) ? 1 : 0;
  if (mode == 5) {
    object->water = 1;
    object->firstList = 0;
  } else {
    object->water = 0;
    object->firstList = mode == 7 ? 1 : 0;
  }
  UpdateSpecialListFlag(object);
  listsDirty_ = true;
}

void ObjectManager::RemoveObjectShadowAndReflection(ObjectRecord* object) {
  core::CoreData* core = core::GetCoreData();
  bool reachedZero = false;
  if (object->shadowCaster) {
    for (FrameRecord* limb : object->limbs) {
      if (!limb || !limb->ShadowMesh()) continue;
      RemoveMesh(limb->ShadowMesh(), true);
      delete limb->ShadowMesh();
      limb->ShadowMeshSlot() = nullptr;
    }
    repool_ = true;
    object->shadowCaster = 0;
    if (core && --core->ShadowCasterCount <= 0) {
      core->ShadowCasterCount = 0;
      reachedZero = true;
    }
  }
  if (object->reflective) {
    object->reflective = 0;
    if (core && --core->ReflectorCount <= 0) {
      core->ReflectorCount = 0;
      reachedZero = true;
    }
  }
  if (reachedZero && core) {
    if (core->ReflectorCount > 0) {
      core->StencilMode = 2;
      core->PassCount = 2;
    } else {
      core->StencilMode = core->ShadowCasterCount > 0 ? 1 : 0;
      core->PassCount = 1;
    }
  }
}

}  // namespace engine::object3d
