#include "engine/object3d/records.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <mutex>
#include <new>
#include <utility>
#include <vector>

#include "engine/object3d/render_queue.h"
#include "platform/device.h"
#include "platform/object_slabs.h"

namespace engine::object3d {

const std::vector<uint8_t>& MeshVertices::None() {
  static const std::vector<uint8_t> kNone;
  return kNone;
}

std::vector<uint8_t>& MeshVertices::Edit() {
  if (!bytes_) {
    bytes_ = std::make_shared<std::vector<uint8_t>>();
  } else if (bytes_.use_count() > 1) {
    bytes_ = std::make_shared<std::vector<uint8_t>>(*bytes_);
  }
  return *bytes_;
}

MeshVertices& MeshVertices::Own(std::vector<uint8_t>&& bytes) {
  bytes_ = std::make_shared<std::vector<uint8_t>>(std::move(bytes));
  return *this;
}

Mat4 IdentityMatrix() { return platform::math::MatrixIdentity(); }
Mat4 ZeroMatrix() { return Mat4{}; }

// One allocation: the count of names that hold it and the length, then the
// characters and their NUL.
struct RecordName::Text {
  std::atomic<int32_t> holders{1};
  uint32_t length = 0;
  char* Chars() { return reinterpret_cast<char*>(this + 1); }
};

const char* RecordName::TextChars(const Text* text) { return reinterpret_cast<const char*>(text + 1); }

RecordName::RecordName(const RecordName& other) noexcept : text_(other.text_) {
  if (text_) text_->holders.fetch_add(1, std::memory_order_relaxed);
}

RecordName& RecordName::operator=(const RecordName& other) noexcept {
  if (text_ != other.text_) {
    if (other.text_) other.text_->holders.fetch_add(1, std::memory_order_relaxed);
    Release();
    text_ = other.text_;
  }
  return *this;
}

RecordName& RecordName::operator=(RecordName&& other) noexcept {
  if (this != &other) {
    Release();
    text_ = other.text_;
    other.text_ = nullptr;
  }
  return *this;
}

void RecordName::Release() {
  if (text_ && text_->holders.fetch_sub(1, std::memory_order_acq_rel) == 1) {
    text_->~Text();
    ::operator delete(text_);
  }
  text_ = nullptr;
}

size_t RecordName::size() const { return text_ ? text_->length : 0; }

void RecordName::Assign(const char* text) { Assign(text, text ? kMaxLength : 0); }

void RecordName::Assign(const char* text, size_t length) {
  length = text ? strnlen(text, std::min(length, kMaxLength)) : 0;
  if (length == 0) {
    Release();
    return;
  }
  // Made before the old text goes: `text` may be this name's own.
  void* memory = ::operator new(sizeof(Text) + length + 1);
  Text* made = new (memory) Text;
  made->length = static_cast<uint32_t>(length);
  std::memcpy(made->Chars(), text, length);
  made->Chars()[length] = '\0';
  Release();
  text_ = made;
}

void RecordName::CopyTo(char* field, size_t bytes) const {
  if (bytes == 0) return;
  const size_t n = std::min(size(), bytes - 1);
  std::memcpy(field, c_str(), n);
  std::memset(field + n, 0, bytes - n);
}

const TransformExtras& ObjectTransform::Defaults() {
  static const TransformExtras defaults;
  return defaults;
}

void ObjectTransform::Extra(Mat4 TransformExtras::*field, const Mat4& m) {
  if (!extras.get() && std::memcmp(&m, &(Defaults().*field), sizeof m) == 0) return;
  TransformExtras& e = extras.Make();
  e.*field = m;
  if (field == &TransformExtras::freeFlightMatrix) freeFlightKept = 0;
  if (field == &TransformExtras::pivotMatrix) e.pivotShapeKept = 0;
}

const std::vector<BoneRecord>& SharedBoneList::Empty() {
  static const std::vector<BoneRecord> none;
  return none;
}

const MeshBones& MeshBones::None() {
  static const MeshBones none;
  return none;
}

const ObjectRareParts& ObjectRareParts::None() {
  static const ObjectRareParts none;
  return none;
}

CollisionBounds CollisionBounds::ForObject() {
  CollisionBounds bounds;
  bounds.collisionOn = 1;
  bounds.collisionShape = 2;
  bounds.collisionByte = 1;
  return bounds;
}

TextureStageRecord::~TextureStageRecord() { delete extraTexture; }

TextureStageRecord::TextureStageRecord(TextureStageRecord&& other) noexcept { *this = std::move(other); }

TextureStageRecord& TextureStageRecord::operator=(TextureStageRecord&& other) noexcept {
  if (this == &other) return *this;
  delete extraTexture;
  textureFileName = other.textureFileName;
  imageNumber = other.imageNumber;
  texture = other.texture;
  extraTexture = std::exchange(other.extraTexture, nullptr);
  stage = other.stage;
  colourOperation = other.colourOperation;
  colourArgument1 = other.colourArgument1;
  colourArgument2 = other.colourArgument2;
  addressU = other.addressU;
  addressV = other.addressV;
  magFilter = other.magFilter;
  minFilter = other.minFilter;
  mipFilter = other.mipFilter;
  texCoordMode = other.texCoordMode;
  reserved[0] = other.reserved[0];
  reserved[1] = other.reserved[1];
  colourArgument0 = other.colourArgument0;
  resultArgument = other.resultArgument;
  return *this;
}

const MeshDeclaration::Elements& MeshDeclaration::Default() {
  static const Elements none = [] {
    Elements e;
    e.fill(kDeclarationEnd);
    return e;
  }();
  return none;
}

void MeshDeclaration::Assign(const VertexElement* elements) {
  // Copied before the old elements may go (they can be the very ones given).
  auto own = std::make_shared<Elements>();
  std::copy(elements, elements + kDeclarationElements, own->begin());
  elements_ = std::move(own);
}

void MeshDeclaration::Set(size_t i, const VertexElement& element) {
  if (!elements_ || elements_.use_count() > 1) Assign(data());
  (*elements_)[i] = element;
}

const Mat4& StartValue<Mat4>::Get() {
  static const Mat4 identity = IdentityMatrix();
  return identity;
}

void ShareMeshEffect(MeshRecord* mesh, MeshEffect* effect) {
  if (!mesh) return;
  if (mesh->effect == effect) {
    if (effect) mesh->effectShared = 1;
    return;
  }
  ReleaseMeshEffect(mesh);
  if (!effect) return;
  effect->useCount += 1;
  effect->holders.push_back(mesh);
  mesh->effect = effect;
  mesh->effectShared = 1;
}

void GiveMeshEffect(MeshRecord* mesh, MeshEffect* effect) {
  if (!mesh || mesh->effect == effect) return;
  ReleaseMeshEffect(mesh);
  if (!effect) return;
  effect->holders.push_back(mesh);
  mesh->effect = effect;
  mesh->effectShared = 0;
}

void ReleaseMeshEffect(MeshRecord* mesh) {
  if (!mesh || !mesh->effect) return;
  MeshEffect* effect = mesh->effect;
  mesh->effect = nullptr;
  mesh->effectShared = 0;
  auto& holders = effect->holders;
  for (size_t i = holders.size(); i-- > 0;) {
    if (holders[i] == mesh) {
      holders[i] = holders.back();
      holders.pop_back();
      break;
    }
  }
  if (--effect->useCount <= 0) delete effect;
}

void DetachEffectHolders(MeshEffect* effect) {
  if (!effect) return;
  // One use is the caller's, so the effect outlives the walk.
  effect->useCount += 1;
  while (!effect->holders.empty()) ReleaseMeshEffect(effect->holders.back());
  if (--effect->useCount <= 0) delete effect;
}

namespace {
// The records a frame's draws walk through, each kind in slabs of its own,
// side by side in the order they are made: a scene draws its objects in
// about that order, so the walk reads them in a stream instead of a cache
// miss each between the heap's other blocks. Records may be made and
// dropped on loading threads too: the slabs are locked. Each kind's slabs
// are kept for the life of the process, so a record destroyed at exit after
// this file's statics still gives its memory back. The first slabs are
// small and each new one as large as all before it: a program that holds
// one small model keeps a few records, not slabs made for thousands. They
// stop growing at 8 records (0.6 to 4.4 kB, a run the walk streams through
// as well as a longer one): a slab made for the next record holds at most 7
// spare ones, where slabs doubling up to 64 or 128 left as many as the
// records in use before them (a hundred clones of a model paid for 27 more,
// and with 16 to a slab still for 8).
class RecordSlabs {
 public:
  static constexpr size_t kFirstSlab = 4;
  RecordSlabs(size_t size, size_t perSlab) : size_(size), slabs_(size, perSlab, kFirstSlab) {}
  void* Allocate(size_t size) {
    if (size != size_) return ::operator new(size);  // a larger record derived from the kind
    std::lock_guard<std::mutex> hold(lock_);
    return slabs_.Allocate();
  }
  void Free(void* p) {
    if (!p) return;
    {
      std::lock_guard<std::mutex> hold(lock_);
      if (slabs_.Holds(p)) {
        slabs_.Free(p);
        return;
      }
    }
    ::operator delete(p);
  }

 private:
  size_t size_;
  std::mutex lock_;
  platform::ObjectSlabs slabs_;
};

constexpr size_t kRecordsPerSlab = 8;

template <class Record>
RecordSlabs& SlabsOf() {
  static auto* slabs = new RecordSlabs(sizeof(Record), kRecordsPerSlab);
  return *slabs;
}
}  // namespace

void* ObjectRecord::operator new(size_t size) { return SlabsOf<ObjectRecord>().Allocate(size); }
void ObjectRecord::operator delete(void* p) { SlabsOf<ObjectRecord>().Free(p); }
void* FrameRecord::operator new(size_t size) { return SlabsOf<FrameRecord>().Allocate(size); }
void FrameRecord::operator delete(void* p) { SlabsOf<FrameRecord>().Free(p); }
void* MeshRecord::operator new(size_t size) { return SlabsOf<MeshRecord>().Allocate(size); }
void MeshRecord::operator delete(void* p) { SlabsOf<MeshRecord>().Free(p); }
void* BufferPlace::operator new(size_t size) { return SlabsOf<BufferPlace>().Allocate(size); }
void BufferPlace::operator delete(void* p) { SlabsOf<BufferPlace>().Free(p); }

namespace {
struct ReleaseWatch {
  const MeshRecord* mesh = nullptr;
  void (*released)() = nullptr;
};
ReleaseWatch& Watch() {
  static ReleaseWatch watch;
  return watch;
}
}  // namespace

void WatchMeshRelease(const MeshRecord* mesh, void (*released)()) {
  Watch().mesh = mesh;
  Watch().released = mesh ? released : nullptr;
}

namespace {
// Never destroyed: meshes deleted at exit still take their marks off it.
std::vector<VertexChangeMark*>& PendingVertexMarks() {
  static auto* marks = new std::vector<VertexChangeMark*>;
  return *marks;
}
}  // namespace

void VertexChangeMark::Enlist() {
  std::vector<VertexChangeMark*>& marks = PendingVertexMarks();
  pending_ = static_cast<int32_t>(marks.size());
  marks.push_back(this);
}

VertexChangeMark::~VertexChangeMark() {
  if (pending_ < 0) return;
  std::vector<VertexChangeMark*>& marks = PendingVertexMarks();
  VertexChangeMark* last = marks.back();
  marks[static_cast<size_t>(pending_)] = last;
  last->pending_ = pending_;
  marks.pop_back();
}

const std::vector<VertexChangeMark*>& VertexChangeMark::Pending() { return PendingVertexMarks(); }

void VertexChangeMark::Settle() {
  std::vector<VertexChangeMark*>& marks = PendingVertexMarks();
  size_t kept = 0;
  for (VertexChangeMark* mark : marks) {
    if (!mark->on_) {
      mark->pending_ = -1;
      continue;
    }
    mark->pending_ = static_cast<int32_t>(kept);
    marks[kept++] = mark;
  }
  marks.resize(kept);
}

MeshRecord::~MeshRecord() {
  if (Watch().mesh == this) {
    void (*released)() = Watch().released;
    WatchMeshRelease(nullptr, nullptr);
    if (released) released();
  }
  ReleaseMeshEffect(this);
  ForgetMeshPlace(this);
  delete bufferPlace;
}

KeyFrameArray& KeyFrameArray::operator=(FrameRecord* owned) {
  frames_.reset(owned, std::default_delete<FrameRecord[]>());
  return *this;
}

bool KeyFramePoints::Fits(int32_t vertexCount, int32_t keyCount) const {
  if (points <= 0 || vertexCount <= 0 || keyCount <= 0) return false;
  if (components.size() != static_cast<size_t>(keyCount) * static_cast<size_t>(points) * 3 ||
      transforms.size() != static_cast<size_t>(keyCount) * 6)
    return false;
  return vertexPoint.empty() ? points == vertexCount : vertexPoint.size() == static_cast<size_t>(vertexCount);
}

FrameRecord::~FrameRecord() {
  delete mesh;
  if (extraMeshes) {
    delete extraMeshes->shadow;
    delete extraMeshes->boundBox;
    delete extraMeshes->boundSphere;
    for (MeshRecord* level : extraMeshes->level) delete level;
  }
  delete child;
  // The sibling chain is unlinked one by one so that its length costs no stack.
  FrameRecord* next = sibling;
  sibling = nullptr;
  while (next) {
    FrameRecord* after = next->sibling;
    next->sibling = nullptr;
    delete next;
    next = after;
  }
}

AnimationTrackRecord::~AnimationTrackRecord() {
  AnimationTrackRecord* track = next;
  next = nullptr;
  while (track) {
    AnimationTrackRecord* after = track->next;
    track->next = nullptr;
    delete track;
    track = after;
  }
}

AnimationSetRecord::~AnimationSetRecord() {
  delete firstTrack;
  AnimationSetRecord* set = next;
  next = nullptr;
  while (set) {
    AnimationSetRecord* after = set->next;
    set->next = nullptr;
    delete set;
    set = after;
  }
}

namespace {
// True when some limb of the tree holds the mesh in one of its slots.
bool TreeHoldsMesh(const FrameRecord* frame, const MeshRecord* mesh) {
  for (; frame; frame = frame->sibling) {
    if (frame->mesh == mesh || frame->ShadowMesh() == mesh || frame->BoundBoxMesh() == mesh ||
        frame->BoundSphereMesh() == mesh || frame->Level1Mesh() == mesh || frame->Level2Mesh() == mesh ||
        frame->Level3Mesh() == mesh) {
      return true;
    }
    if (TreeHoldsMesh(frame->child, mesh)) return true;
  }
  return false;
}
}  // namespace

namespace {
// Kept for the life of the process: a record freed at exit after this file's
// statics still leaves it.
std::vector<ObjectRecord*>& PlacementList() {
  static auto* list = new std::vector<ObjectRecord*>;
  return *list;
}
}  // namespace

void ObjectRecord::NotePlacementWritten() {
  if (placementNoted) return;
  std::vector<ObjectRecord*>& list = PlacementList();
  placementNoted = 1;
  placementIndex = static_cast<uint32_t>(list.size());
  list.push_back(this);
}

const std::vector<ObjectRecord*>& ObjectRecord::WrittenPlacements() { return PlacementList(); }

void ObjectRecord::ForgetWrittenPlacements() {
  for (ObjectRecord* record : PlacementList()) record->placementNoted = 0;
  PlacementList().clear();
}

ObjectRecord::~ObjectRecord() {
  if (placementNoted) {
    // The last entry takes this one's place.
    std::vector<ObjectRecord*>& list = PlacementList();
    ObjectRecord* last = list.back();
    list[placementIndex] = last;
    last->placementIndex = placementIndex;
    list.pop_back();
  }
  // Entries the limbs also hold are cleared first, so each mesh is freed once.
  for (MeshRecord*& mesh : meshes) {
    if (mesh && TreeHoldsMesh(rootFrame, mesh)) mesh = nullptr;
  }
  delete rootFrame;
  delete animation;
  limbs.clear();
  for (MeshRecord* mesh : meshes) delete mesh;
  meshes.clear();
}

bool AllocateMeshArrays(MeshRecord* mesh, int32_t vertexCount, int32_t indexCount) {
  if (!mesh || vertexCount < 0 || indexCount < 0 || indexCount > kMaxMeshIndices) return false;
  int64_t bytes = static_cast<int64_t>(vertexCount) * mesh->vertexSize;
  if (mesh->vertexSize < 0 || bytes > INT32_MAX) return false;
  mesh->vertices.clear();
  mesh->vertices.shrink_to_fit();
  mesh->indices.clear();
  mesh->indices.shrink_to_fit();
  mesh->vertexCount = vertexCount;
  mesh->vertices.resize(static_cast<size_t>(bytes));
  mesh->indexCount = indexCount;
  mesh->indices.resize(static_cast<size_t>(indexCount));
  return true;
}

bool SetupMeshDeclaration(MeshRecord* mesh, const VertexElement* declaration, int32_t vertexSize,
                          int32_t vertexCount, int32_t indexCount) {
  if (!mesh || !declaration) return false;
  mesh->vertexFormat = 0;
  mesh->vertexSize = vertexSize;
  MeshDeclaration::Elements elements;
  size_t i = 0;
  for (; i < elements.size() - 1 && declaration[i].stream != kDeclarationEnd.stream; ++i) {
    elements[i] = declaration[i];
  }
  for (; i < elements.size(); ++i) elements[i] = kDeclarationEnd;
  mesh->declaration.Assign(elements.data());
  mesh->declarationObject = nullptr;
  return AllocateMeshArrays(mesh, vertexCount, indexCount);
}

}  // namespace engine::object3d
