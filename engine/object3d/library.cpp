#include "engine/object3d/library.h"

#include "engine/effects/mesh/effect_commands.h"
#include "engine/effects/mesh/special_effect.h"
#include "engine/object3d/geometry_builders.h"
#include "engine/object3d/render_queue.h"
#include "engine/object3d/stencil.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <unordered_map>
#include <vector>

#if defined(__SSE2__)
#include <xmmintrin.h>
#endif

#include "engine/core/core_data.h"
#include "engine/core/error.h"
#include "engine/core/first_use.h"
#include "engine/object3d/animation.h"
#include "engine/object3d/frame.h"
#include "engine/object3d/limbs.h"
#include "engine/object3d/object3d.h"
#include "engine/object3d/object_file.h"
#include "platform/device.h"
#include "platform/fs.h"

namespace engine::object3d {

namespace pm = platform::math;

namespace {

// A value by object number (the records for lookups, the places in the used
// list). Numbers below kDirect (those programs mostly use, counting up from
// 1) are read straight from an array indexed by number, grown to the largest
// one set: a walk over objects in number order reads it in order instead of
// a scattered entry each. Larger numbers: open addressing with linear
// probing in one array (a lookup touches one or two neighbouring entries
// instead of a chain of nodes), at most half full. Number 0 marks an empty
// entry; Value{} reads as none. Nothing is allocated for each number set.
template <class Value>
class NumberIndex {
 public:
  static constexpr int32_t kDirect = 1 << 16;  // an array of at most 512 KiB of records

  static bool IsDirect(int32_t number) { return number > 0 && number < kDirect; }
  // The record of a number for which IsDirect holds (null when none).
  Value FindDirect(int32_t number) const {
    const auto at = static_cast<size_t>(number);
    return at < direct_.size() ? direct_[at] : Value{};
  }
  Value Find(int32_t number) const {
    if (number > 0 && number < kDirect) {
      return static_cast<size_t>(number) < direct_.size() ? direct_[static_cast<size_t>(number)] : Value{};
    }
    if (number == 0) return zero_;
    if (entries_.empty()) return Value{};
    for (size_t i = Home(number);; i = (i + 1) & mask_) {
      const Entry& e = entries_[i];
      if (e.number == number) return e.record;
      if (e.number == 0) return Value{};
    }
  }
  void Set(int32_t number, Value record) {
    if (number > 0 && number < kDirect) {
      const auto at = static_cast<size_t>(number);
      if (at >= direct_.size()) direct_.resize(std::min(std::max(at + 1, direct_.size() * 2), size_t{kDirect}), Value{});
      direct_[at] = record;
      return;
    }
    if (number == 0) {
      zero_ = record;
      return;
    }
    if ((count_ + 1) * 2 > entries_.size()) Grow();
    size_t i = Home(number);
    while (entries_[i].number != 0 && entries_[i].number != number) i = (i + 1) & mask_;
    if (entries_[i].number == 0) ++count_;
    entries_[i] = {number, record};
  }
  void Erase(int32_t number) {
    if (number > 0 && number < kDirect) {
      if (static_cast<size_t>(number) < direct_.size()) direct_[static_cast<size_t>(number)] = Value{};
      return;
    }
    if (number == 0) zero_ = Value{};
    if (number == 0 || entries_.empty()) return;
    size_t i = Home(number);
    while (entries_[i].number != number) {
      if (entries_[i].number == 0) return;
      i = (i + 1) & mask_;
    }
    // Later entries of the run move back so that no probe stops early.
    for (size_t j = (i + 1) & mask_; entries_[j].number != 0; j = (j + 1) & mask_) {
      const size_t home = Home(entries_[j].number);
      const bool stays = i <= j ? (i < home && home <= j) : (i < home || home <= j);
      if (stays) continue;
      entries_[i] = entries_[j];
      i = j;
    }
    entries_[i] = {};
    --count_;
  }
  void Clear() {
    direct_.clear();
    direct_.shrink_to_fit();
    entries_.clear();
    entries_.shrink_to_fit();
    zero_ = Value{};
    count_ = 0;
    mask_ = 0;
  }
  size_t Capacity() const { return entries_.size() + direct_.size(); }
  // Each number that holds a value other than Value{}: visit(number, value).
  template <class Visit>
  void ForEach(Visit&& visit) const {
    if (zero_ != Value{}) visit(0, zero_);
    for (size_t n = 0; n < direct_.size(); ++n) {
      if (direct_[n] != Value{}) visit(static_cast<int32_t>(n), direct_[n]);
    }
    for (const Entry& e : entries_) {
      if (e.number != 0 && e.record != Value{}) visit(e.number, e.record);
    }
  }

 private:
  struct Entry {
    int32_t number = 0;
    Value record{};
  };
  size_t Home(int32_t number) const {
    return static_cast<size_t>((static_cast<uint64_t>(static_cast<uint32_t>(number)) * 0x9E3779B97F4A7C15ull) >> 32) &
           mask_;
  }
  void Grow() {
    std::vector<Entry> old = std::move(entries_);
    entries_.assign(old.empty() ? 64 : old.size() * 2, Entry{});
    mask_ = entries_.size() - 1;
    count_ = 0;
    for (const Entry& e : old)
      if (e.number != 0) Set(e.number, e.record);
  }
  std::vector<Value> direct_;  // by number below kDirect; Value{}: none
  std::vector<Entry> entries_;
  Value zero_{};  // number 0 never names an object; kept apart from the empty mark
  size_t count_ = 0;
  size_t mask_ = 0;
};

using RecordIndex = NumberIndex<ObjectRecord*>;

// The objects by number, owned: each record lies in its index entry alone,
// with no node of its own beside it.
class ObjectStore {
 public:
  ObjectStore() = default;
  ObjectStore(const ObjectStore&) = delete;
  ObjectStore& operator=(const ObjectStore&) = delete;
  ~ObjectStore() { Clear(); }

  const RecordIndex& Index() const { return index_; }
  // The number holds `record` (none for null); a record it held before is freed.
  void Store(int32_t number, std::unique_ptr<ObjectRecord> record) {
    ObjectRecord* old = index_.Find(number);
    if (old == record.get()) {
      record.release();
      return;
    }
    if (record) {
      if (!old) ++count_;
      index_.Set(number, record.release());
    } else {
      index_.Erase(number);
      --count_;
    }
    delete old;
  }
  // Frees the number's record, if any.
  void Erase(int32_t number) {
    ObjectRecord* record = index_.Find(number);
    if (!record) return;
    delete record;
    index_.Erase(number);
    --count_;
  }
  size_t Count() const { return count_; }
  template <class Visit>
  void ForEach(Visit&& visit) const {
    index_.ForEach(visit);
  }
  void Clear() {
    std::vector<ObjectRecord*> records;
    records.reserve(count_);
    index_.ForEach([&](int32_t, ObjectRecord* record) { records.push_back(record); });
    index_.Clear();
    count_ = 0;
    for (ObjectRecord* record : records) delete record;
  }

 private:
  RecordIndex index_;
  size_t count_ = 0;
};

// The used numbers in the order they were added. A removed number leaves a
// hole (0, which names no object) until holes make up half the array, which
// then closes up keeping the order; each number's place is kept in a
// NumberIndex. Adding and removing a number allocate nothing of their own:
// the arrays keep their size for the next objects.
class UsedList {
 public:
  bool Contains(int32_t number) const { return number != 0 && at_.Find(number) != 0; }
  // A number already on the list, or 0, is not added again.
  void Add(int32_t number) {
    if (number == 0 || Contains(number)) return;
    order_.push_back(number);
    at_.Set(number, static_cast<uint32_t>(order_.size()));
  }
  // False when the number is not on the list.
  bool Remove(int32_t number) {
    const uint32_t place = number != 0 ? at_.Find(number) : 0;
    if (place == 0) return false;
    at_.Erase(number);
    order_[place - 1] = 0;
    ++holes_;
    while (!order_.empty() && order_.back() == 0) {
      order_.pop_back();
      --holes_;
    }
    if (holes_ * 2 > order_.size()) CloseHoles();
    return true;
  }
  template <class Visit>
  void ForEach(Visit&& visit) const {
    for (int32_t number : order_) {
      if (number != 0) visit(number);
    }
  }
  size_t Count() const { return order_.size() - holes_; }
  void Clear() {
    order_.clear();
    order_.shrink_to_fit();
    at_.Clear();
    holes_ = 0;
  }
  size_t Capacity() const { return order_.capacity() + at_.Capacity(); }

 private:
  void CloseHoles() {
    size_t to = 0;
    for (int32_t number : order_) {
      if (number == 0) continue;
      order_[to++] = number;
      at_.Set(number, static_cast<uint32_t>(to));
    }
    order_.resize(to);
    holes_ = 0;
  }
  std::vector<int32_t> order_;  // 0: a hole
  NumberIndex<uint32_t> at_;    // place in order_ + 1
  size_t holes_ = 0;
};

// Objects by number. The capacity is the table's logical size (the numbers
// below it count as part of the table); the storage holds only the objects
// that exist, so one object at 21,999,999 costs one entry.
struct LibraryState {
  core::ErrorHandlerState* error = nullptr;
  core::CoreData* core = nullptr;
  ObjectStore objects;
  // The last number at or above the direct bound looked up and its record
  // (null when the slot was empty): commands look one number up several times
  // in a row. 0 when unknown; forgotten at every change of the table.
  int32_t lastNumber = 0;
  ObjectRecord* lastRecord = nullptr;
  int32_t capacity = 0;
  // Used numbers in the order of addition.
  UsedList used;
  // `used` as an array with each number's record, rebuilt on the first read
  // after a change: every frame walks it several times, and a set that did not
  // change is not copied or looked up again.
  std::vector<int32_t> usedArray;
  std::vector<ObjectRecord*> usedRecords;
  bool usedArrayValid = false;
  // Raised at every change of the used set or of a slot's record.
  uint64_t usedGeneration = 1;
  std::unordered_map<int32_t, std::unique_ptr<MeshRecord>> meshes;
  int32_t meshCapacity = 0;
  uint8_t instanceSwitch = 0;
  world::UniverseRecord* universe = nullptr;
  std::string tempFolder;
};

// Every command reaches the table through here, several times a call.
inline LibraryState& Library() { return core::FirstUse<LibraryState>::Get(); }

bool InRange(int32_t n) { return n >= 1 && n <= kMaxNumber; }

void ForgetLastLookup() {
  Library().lastNumber = 0;
  Library().lastRecord = nullptr;
  Library().usedArrayValid = false;
  ++Library().usedGeneration;
}

// The slot holds a whole object or an instance.
// The record in a slot, through the last lookup when it is the same number.
// A library not used yet holds no records: the lookup makes nothing.
inline ObjectRecord* LookUp(int32_t object) {
  LibraryState* state = core::FirstUse<LibraryState>::IfMade();
  if (!state) return nullptr;
  // A number below the direct bound is one read, cheaper than the kept last lookup.
  if (RecordIndex::IsDirect(object)) return state->objects.Index().FindDirect(object);
  if (object != 0 && object == state->lastNumber) return state->lastRecord;
  ObjectRecord* record = state->objects.Index().Find(object);
  state->lastNumber = object;
  state->lastRecord = record;
  return record;
}

bool Holds(const ObjectRecord* record) { return record && (record->rootFrame || record->IsInstance()); }

void RaiseMissing(int32_t object) {
  char text[64];
  std::snprintf(text, sizeof text, "Object Number Not Found: %d", object);
  core::RaiseRunTimeErrorText(kErrorObjectMissing, text);
}

// The errors of a number that names no object or instance: out of range, or
// an empty slot. Kept out of the checks' own code, which runs many times a frame.
[[gnu::cold, gnu::noinline]] ObjectRecord* RefuseObject(int32_t object) {
  if (!InRange(object)) {
    core::RaiseRunTimeError(kErrorObjectNumber);
  } else {
    RaiseMissing(object);
  }
  return nullptr;
}

platform::Device* LibraryDevice() {
  core::ModuleLinkTable* links = Links();
  return links && links->display.GetDirect3DDevice ? links->display.GetDirect3DDevice() : nullptr;
}

void RemoveUsed(int32_t object) {
  if (!Library().used.Remove(object)) return;
  ForgetLastLookup();
}

// Module set-up that needs the device: fog states and light 0.
void SetUpDeviceStates() {
  platform::Device* device = LibraryDevice();
  if (!device) return;
  using platform::RenderState;
  device->SetRenderState(RenderState::FogEnable, 0);
  device->SetRenderState(RenderState::FogColor, 0);
  device->SetRenderState(RenderState::FogVertexMode, static_cast<uint32_t>(platform::FogMode::Linear));
  float start = 0.0f, end = 50000.0f;
  uint32_t bits;
  std::memcpy(&bits, &start, 4);
  device->SetRenderState(RenderState::FogStart, bits);
  std::memcpy(&bits, &end, 4);
  device->SetRenderState(RenderState::FogEnd, bits);
  platform::Light light;
  light.type = platform::LightType::Directional;
  light.diffuse = {1, 1, 1, 0};
  light.direction = {0.1f, -0.7f, 0.2f};
  light.range = 5000.0f;
  light.attenuation0 = 1.0f;
  device->SetLight(0, light);
  device->LightEnable(0, true);
}

void MakeOwnUniverse() {
  core::ModuleLinkTable* links = Links();
  if (Library().universe || !links || !links->world.ConstructUniverse) return;
  Library().universe = links->world.ConstructUniverse();
  if (Library().universe && links->world.SetUniverseNodeSize) {
    links->world.SetUniverseNodeSize(Library().universe, 3000.0f, 3000.0f, 3000.0f);
  }
}

void Teardown() {
  // Every object through DeleteObject, so delete callbacks run; ascending numbers.
  std::vector<int32_t> numbers;
  numbers.reserve(Library().objects.Count());
  Library().objects.ForEach([&](int32_t number, ObjectRecord*) { numbers.push_back(number); });
  std::sort(numbers.begin(), numbers.end());
  for (int32_t number : numbers) DeleteObject(number);
  // The universe's meshes leave the pools before the pools go.
  core::ModuleLinkTable* links = Links();
  if (Library().universe && links && links->world.DestroyUniverse) links->world.DestroyUniverse(Library().universe);
  Library().universe = nullptr;
  Queue().ReleaseAll();
  Library().objects.Clear();
  ForgetLastLookup();
  Library().used.Clear();
  ForgetLastLookup();
  Library().capacity = 0;
  Library().meshes.clear();
  Library().meshCapacity = 0;
  // Effects and shader slots hold device objects: they go with the device's resources.
  ClearEffectTable();
  ClearShaderSlots();
}

}  // namespace

core::ModuleLinkTable* Links() {
  core::CoreData* core = Library().core ? Library().core : core::GetCoreData();
  return core ? core->Links : nullptr;
}

// ---- Module entries ----

int32_t Constructor() {
  SetUpDeviceStates();
  SetAnimationFileLoader(&LoadObjectFileFromGamePath);
  MakeOwnUniverse();
  // The stencil volumes and the screen quad take their effects from the effect code.
  SetStencilEffectHooks(&LoadMeshEffectFile, &ShareTableEffect);
  return 1;
}

void Destructor() { Teardown(); }

void SetErrorHandler(core::ErrorHandlerState* state) { Library().error = state; }

void PassCoreData(core::CoreData* core) {
  Library().core = core;
  if (core) {
    core->PassCount = 1;
    core->StencilMode = 0;
    core->ShadowCasterCount = 0;
    core->ReflectorCount = 0;
  }
  // The universe is made once the world's entries can be reached.
  MakeOwnUniverse();
}

void ObjectRefreshD3D(int32_t phase) {
  if (phase == 0) {
    Teardown();
  } else if (phase == 1) {
    Constructor();
    PassCoreData(Library().core);
  }
}

// ---- Number checks ----

bool ConfirmObjectInstance(int32_t object) { return ConfirmedObjectInstance(object) != nullptr; }

ObjectRecord* ConfirmedObjectInstance(int32_t object) {
  if (InRange(object)) {
    ObjectRecord* record = LookUp(object);
    if (Holds(record)) return record;
  }
  return RefuseObject(object);
}

bool ConfirmObject(int32_t object) {
  if (!InRange(object)) {
    core::RaiseRunTimeError(kErrorObjectNumber);
    return false;
  }
  ObjectRecord* record = LookUp(object);
  if (record && record->IsInstance()) return Library().instanceSwitch == 1;
  if (record && record->rootFrame) return true;
  RaiseMissing(object);
  return false;
}

bool ObjectSlotUsed(int32_t object) { return InRange(object) && Holds(LookUp(object)); }

// Here rather than with the other lifecycle commands: the game asks it for
// every unit and marker many times a frame, and the lookup inlines here.
int32_t ObjectExist(int32_t object) {
  if (InRange(object)) return Holds(LookUp(object)) ? 1 : 0;
  core::RaiseRunTimeError(kErrorObjectNumber);
  return 0;
}

bool ConfirmNewObject(int32_t object) {
  if (!InRange(object)) {
    core::RaiseRunTimeError(kErrorObjectNumber);
    return false;
  }
  ObjectRecord* record = ObjectInSlot(object);
  if (record && record->rootFrame) {
    core::RaiseRunTimeError(kErrorObjectExists);
    return false;
  }
  return true;
}

namespace {
bool ConfirmLimbWith(int32_t object, int32_t limb, bool instances) {
  if (!InRange(object)) {
    core::RaiseRunTimeError(kErrorObjectNumber);
    return false;
  }
  ObjectRecord* record = ObjectInSlot(object);
  if (!Holds(record)) {
    RaiseMissing(object);
    return false;
  }
  if (record->IsInstance() && !instances) return false;
  if (limb < 0 || limb > kMaxNumber) {
    core::RaiseRunTimeError(kErrorLimbNumber);
    return false;
  }
  if (record->IsInstance()) return true;
  if (limb >= record->limbCount || limb >= static_cast<int32_t>(record->limbs.size()) || !record->limbs[limb]) {
    core::RaiseRunTimeError(kErrorLimbMissing);
    return false;
  }
  return true;
}
}  // namespace

bool ConfirmLimb(int32_t object, int32_t limb) { return ConfirmLimbWith(object, limb, false); }
bool ConfirmLimbInstance(int32_t object, int32_t limb) { return ConfirmLimbWith(object, limb, true); }

ObjectRecord* LimbSourceObject(int32_t object, int32_t limb) {
  if (!ConfirmLimbInstance(object, limb)) return nullptr;
  ObjectRecord* source = ObjectInSlot(object);
  if (source->IsInstance()) source = source->instanceSource;
  if (limb < 0 || static_cast<size_t>(limb) >= source->limbs.size()) {
    core::RaiseRunTimeError(kErrorLimbMissing);
    return nullptr;
  }
  RestoreObjectVertices(source);
  return source;
}

bool ConfirmMesh(int32_t mesh) {
  if (!InRange(mesh)) {
    core::RaiseRunTimeError(kErrorMeshNumber);
    return false;
  }
  if (!FindMesh(mesh)) {
    core::RaiseRunTimeError(kErrorMeshMissing);
    return false;
  }
  return true;
}

bool ClearMeshNumber(int32_t mesh) {
  if (!InRange(mesh)) {
    core::RaiseRunTimeError(kErrorMeshNumber);
    return false;
  }
  auto found = Library().meshes.find(mesh);
  if (found == Library().meshes.end()) return true;
  // Whatever still names the mesh lets go before it is freed.
  ReleaseMeshReferences(found->second.get());
  Library().meshes.erase(mesh);
  return true;
}

bool ConfirmEffect(int32_t effect) {
  if (effect < 1 || effect > kMaxEffect) {
    core::RaiseRunTimeError(kErrorEffectNumber);
    return false;
  }
  if (FindTableEffect(effect)) return true;
  core::RaiseRunTimeError(kErrorEffectMissing);
  return false;
}

bool ConfirmNewEffect(int32_t effect) {
  if (effect < 1 || effect > kMaxEffect) {
    core::RaiseRunTimeError(kErrorEffectNumber);
    return false;
  }
  return true;
}

void SetInstanceSwitch(uint8_t on) { Library().instanceSwitch = on; }

// ---- Tables ----

ObjectRecord* ObjectInSlot(int32_t object) { return LookUp(object); }

void ObjectInSlotStore(int32_t object, std::unique_ptr<ObjectRecord> record) {
  Library().objects.Store(object, std::move(record));
  ForgetLastLookup();
}

ObjectRecord* FindObjectRecord(int32_t object) { return ConfirmObject(object) ? LookUp(object) : nullptr; }

bool GrowObjectTable(int32_t object) {
  if (!InRange(object)) return false;
  if (object >= Library().capacity) {
    // An empty table counts as one slot (slot 0, never used), so object 1 gives 51.
    int32_t grown = std::max(Library().capacity, 1) + 50;
    Library().capacity = object >= grown ? object + 5 : grown;
  }
  return true;
}

int32_t ObjectTableCapacity() { return Library().capacity; }

size_t ObjectTableStorage() {
  return Library().objects.Index().Capacity() + Library().used.Capacity();
}

int32_t ObjectCount() { return static_cast<int32_t>(Library().objects.Count()); }

namespace {
void RefreshUsedArray() {
  LibraryState& l = Library();
  if (l.usedArrayValid) return;
  l.usedArray.clear();
  l.usedArray.reserve(l.used.Count());
  l.used.ForEach([&](int32_t n) { l.usedArray.push_back(n); });
  l.usedRecords.clear();
  l.usedRecords.reserve(l.usedArray.size());
  for (int32_t n : l.usedArray) {
    l.usedRecords.push_back(l.objects.Index().Find(n));
  }
  l.usedArrayValid = true;
}
}  // namespace

const std::vector<int32_t>& UsedObjects() {
  RefreshUsedArray();
  return Library().usedArray;
}

const std::vector<ObjectRecord*>& UsedObjectRecords() {
  RefreshUsedArray();
  return Library().usedRecords;
}

uint64_t UsedObjectsGeneration() { return Library().usedGeneration; }

void ClearUniverse() {
  core::ModuleLinkTable* links = Links();
  if (Library().universe && links && links->world.DestroyUniverse) links->world.DestroyUniverse(Library().universe);
  Library().universe = nullptr;
  // The static collision boxes go with the universe they belong to.
  if (links && links->world.DeleteStaticCollisionBoxes) links->world.DeleteStaticCollisionBoxes();
}

bool HasUniverse() { return Library().universe != nullptr; }

void MakeUniverse(float x, float y, float z) {
  ClearUniverse();
  core::ModuleLinkTable* links = Links();
  if (Library().universe || !links || !links->world.ConstructUniverse) return;
  Library().universe = links->world.ConstructUniverse();
  if (Library().universe && links->world.SetUniverseNodeSize) links->world.SetUniverseNodeSize(Library().universe, x, y, z);
}

void AddUsedObject(int32_t object) {
  if (object == 0 || Library().used.Contains(object)) return;
  Library().used.Add(object);
  ForgetLastLookup();
}

MeshRecord* FindMesh(int32_t mesh) {
  auto found = Library().meshes.find(mesh);
  return found == Library().meshes.end() ? nullptr : found->second.get();
}

bool StoreMesh(int32_t mesh, MeshRecord* record) {
  if (!InRange(mesh)) {
    delete record;
    return false;
  }
  if (mesh >= Library().meshCapacity) Library().meshCapacity = mesh + 5;
  std::unique_ptr<MeshRecord>& slot = Library().meshes[mesh];
  if (slot && slot.get() != record) ReleaseMeshReferences(slot.get());
  slot.reset(record);
  return true;
}

int32_t MeshTableCapacity() { return Library().meshCapacity; }

// ---- Object records ----

void ReleaseInstanceSlot(int32_t object) {
  ObjectRecord* record = ObjectInSlot(object);
  if (record && record->IsInstance()) DeleteObjectCore(object);
}

bool CreateObjectRecord(int32_t object, const char* name) {
  auto record = std::make_unique<ObjectRecord>();
  record->rootFrame = new FrameRecord;
  record->rootFrame->mesh = new MeshRecord;
  if (name && std::strlen(name) < static_cast<size_t>(kNameLength)) {
    record->rootFrame->name = name;
  }
  Library().objects.Store(object, std::move(record));
  ForgetLastLookup();
  return true;
}

bool CreateEmptyObject(int32_t object, const char* name) {
  if (!ConfirmNewObject(object)) return false;
  ReleaseInstanceSlot(object);
  if (!GrowObjectTable(object)) return false;
  if (!CreateObjectRecord(object, name)) return false;
  AddUsedObject(object);
  return true;
}

bool CreateObjectWithLimbs(int32_t object, const char* name, int32_t limbCount) {
  if (!CreateEmptyObject(object, name)) return false;
  FrameRecord* last = ObjectInSlot(object)->rootFrame;
  for (int32_t i = 1; i < limbCount; ++i) {
    auto* limb = new FrameRecord;
    limb->mesh = new MeshRecord;
    LinkLimbAsChild(last, limb);
    last = limb;
  }
  return true;
}

bool SetupNewObject(int32_t object, float focusSize) {
  ObjectRecord* record = ObjectInSlot(object);
  if (!record) return false;
  record->ownNumber = object;
  if (record->rootFrame) SetupObjectMatrices(record);
  if (record->limbs.empty()) {
    core::RaiseRunTimeError(kErrorNoFrames);
    DeleteObjectRecord(object);
    return false;
  }
  BindObjectBones(record);
  // An animation set without tracks is dropped.
  if (record->animation && !record->animation->firstTrack) {
    AnimationSetRecord* next = record->animation->next;
    record->animation->next = nullptr;
    delete record->animation;
    record->animation = next;
  }
  ComputeAnimationLength(record);
  for (MeshRecord* mesh : record->meshes) {
    if (mesh && mesh->keptVertices.empty()) mesh->keptVertices = mesh->vertices;
  }
  for (FrameRecord* limb : record->limbs) limb->worldDataValid = 0;
  record->bounds.cullingRadius = 0.001f;
  record->poseChanged = 1;
  if (!CalculateObjectBounds(record, 0)) return false;
  PositionObject(object, 0, 0, 0);
  ScaleObject(object, 100, 100, 100);
  RotateObject(object, 0, 0, 0);
  core::ModuleLinkTable* links = Links();
  if (links && links->world.SetObjectCollisionToSpheres) {
    links->world.SetObjectCollisionToSpheres(record);
  } else {
    record->bounds.collisionShape = 1;
    record->bounds.sphereFlag = 1;
  }
  // The automatic camera looks at the new object (-1: at its own radius).
  if (links && links->camera.AutoCameraFocusEntry) {
    links->camera.AutoCameraFocusEntry(0, 0, 0, focusSize == -1.0f ? record->bounds.radius : focusSize);
  }
  record->repool = 1;
  // The render mode's buffer default (SetObjectRenderMode): own buffers or the shared pools.
  record->ownBuffers = Queue().ownBuffersDefault;
  return true;
}

bool DeleteObjectCore(int32_t object) {
  if (!ObjectSlotUsed(object)) return false;
  ObjectRecord* record = ObjectInSlot(object);
  if (record->sourceObject) {
    record->sourceObject->dependantCount -= 1;
    record->sourceObject = nullptr;
  }
  if (record->IsInstance()) {
    if (record->rare.get()) record->EditLimbVisibility().clear();
  } else if (record->dependantCount > 0) {
    // Instances and animation-sharing clones go first, in the used list's order;
    // the sweep of the whole table catches any that never joined the list.
    std::vector<int32_t> dependants;
    Library().used.ForEach([&](int32_t n) {
      ObjectRecord* other = ObjectInSlot(n);
      if (other && other->sourceObject == record) dependants.push_back(n);
    });
    Library().objects.ForEach([&](int32_t n, const ObjectRecord* other) {
      if (other->sourceObject == record && !Library().used.Contains(n)) dependants.push_back(n);
    });
    for (int32_t n : dependants) {
      ObjectRecord* other = ObjectInSlot(n);
      if (other && other->sourceObject == record) DeleteObjectCore(n);
    }
  }
  core::ModuleLinkTable* links = Links();
  if (links && links->world.RemoveDynamicObjectFromUniverse) links->world.RemoveDynamicObjectFromUniverse(record);
  // The render queue lets go of the object's buffers and lists before the record
  // goes; an instance's meshes are its source's, which keeps them.
  if (!record->IsInstance()) Queue().RemoveObjectMeshes(record);
  Queue().RemoveObjectShadowAndReflection(record);
  RemoveUsed(object);
  Library().objects.Erase(object);
  ForgetLastLookup();
  return true;
}

void DeleteObjectRecord(int32_t object) {
  ObjectRecord* record = ObjectInSlot(object);
  if (record && record->sourceObject) record->sourceObject->dependantCount -= 1;
  RemoveUsed(object);
  Library().objects.Erase(object);
  ForgetLastLookup();
}

bool AllocateObjectCustomData(ObjectRecord* record, int32_t size) {
  if (!record || size < 0) return false;
  record->EditCustomData().assign(static_cast<size_t>(size), 0);
  return true;
}

// ---- Bounds ----

namespace {
// Where a mesh's vertex holds its position, or -1 when it holds none that fits.
int32_t PositionOffset(const MeshRecord* mesh) {
  int32_t offset = -1;
  if (mesh->vertexFormat != 0) {
    offset = platform::LayoutOf(static_cast<uint32_t>(mesh->vertexFormat)).position;
  } else {
    for (const VertexElement& e : mesh->declaration) {
      if (e.stream == kDeclarationEnd.stream) break;
      if (e.usage == kUsagePosition && e.usageIndex == 0) {
        offset = e.offset;
        break;
      }
    }
  }
  return offset < 0 || offset + 12 > mesh->vertexSize ? -1 : offset;
}

// The vertices of the mesh whose position lies in its bytes: the first
// `count`, `stride` bytes apart from `first`.
struct MeshPositions {
  const uint8_t* first = nullptr;
  size_t stride = 0;
  size_t count = 0;
};
MeshPositions PositionsOf(const MeshRecord* mesh) {
  MeshPositions p;
  if (!mesh || mesh->vertexSize <= 0 || mesh->vertexCount <= 0) return p;
  const int32_t offset = PositionOffset(mesh);
  if (offset < 0) return p;
  const size_t size = mesh->vertices.size();
  const auto start = static_cast<size_t>(offset);
  if (start + 12 > size) return p;
  p.stride = static_cast<size_t>(mesh->vertexSize);
  p.first = mesh->vertices.data() + start;
  p.count = std::min(static_cast<size_t>(mesh->vertexCount), (size - start - 12) / p.stride + 1);
  return p;
}

}  // namespace

const float* MeshVertexPosition(const MeshRecord* mesh, int32_t i) {
  if (!mesh || i < 0 || i >= mesh->vertexCount || mesh->vertexSize <= 0) return nullptr;
  const int32_t offset = PositionOffset(mesh);
  if (offset < 0) return nullptr;
  size_t at = static_cast<size_t>(i) * static_cast<size_t>(mesh->vertexSize) + static_cast<size_t>(offset);
  if (at + 12 > mesh->vertices.size()) return nullptr;
  return reinterpret_cast<const float*>(mesh->vertices.data() + at);
}

namespace {
// The same comparisons as the maths library's minimize and maximize (a NaN
// coordinate is taken as it comes), without a call per vertex.
[[gnu::always_inline]] inline void Widen(Vec3& lo, Vec3& hi, const Vec3& v) {
  lo = Vec3{v.x > lo.x ? lo.x : v.x, v.y > lo.y ? lo.y : v.y, v.z > lo.z ? lo.z : v.z};
  hi = Vec3{v.x < hi.x ? hi.x : v.x, v.y < hi.y ? hi.y : v.y, v.z < hi.z ? hi.z : v.z};
}

float DistanceSq(const Vec3& v, const Vec3& centre) {
  const float x = v.x - centre.x, y = v.y - centre.y, z = v.z - centre.z;
  return x * x + y * y + z * z;
}

Vec3 BoxCentre(const Vec3& lo, const Vec3& hi) {
  return pm::Vec3Add(lo, pm::Vec3Scale(pm::Vec3Subtract(hi, lo), 0.5f));
}

float LargestScale(const ObjectRecord* record) {
  float s = record->transform.scale.x;
  if (record->transform.scale.y > s) s = record->transform.scale.y;
  if (record->transform.scale.z > s) s = record->transform.scale.z;
  return s;
}

// The maths library's Vec3TransformCoord, the same operations in the same
// order, without a call per vertex.
[[gnu::always_inline]] inline Vec3 TransformCoord(const Vec3& v, const Mat4& m) {
  const float x = v.x * m.m[0][0] + v.y * m.m[1][0] + v.z * m.m[2][0] + m.m[3][0];
  const float y = v.x * m.m[0][1] + v.y * m.m[1][1] + v.z * m.m[2][1] + m.m[3][1];
  const float z = v.x * m.m[0][2] + v.y * m.m[1][2] + v.z * m.m[2][2] + m.m[3][2];
  const float w = v.x * m.m[0][3] + v.y * m.m[1][3] + v.z * m.m[2][3] + m.m[3][3];
  // A limb's matrix mostly keeps w at 1, where the quotients are the
  // numerators themselves: the three divisions are left out.
  if (w == 1.0f) return {x, y, z};
  return {x / w, y / w, z / w};
}

// Every vertex of every limb mesh in object space, in the current pose.
void ObjectVertices(const ObjectRecord* record, std::vector<Vec3>& out) {
  out.clear();
  size_t total = 0;
  for (const FrameRecord* limb : record->limbs) {
    if (limb) total += PositionsOf(limb->mesh).count;
  }
  out.resize(total);
  Vec3* to = out.data();
  for (const FrameRecord* limb : record->limbs) {
    const MeshRecord* mesh = limb ? limb->mesh : nullptr;
    if (!mesh) continue;
    bool skinned = record->animation && mesh->boneCount > 0;
    const Mat4 m = skinned ? IdentityMatrix() : limb->modelMatrix;
    const MeshPositions p = PositionsOf(mesh);
    size_t i = 0;
#if defined(__SSE2__)
    // TransformCoord's sums, the four columns at once, each in its order;
    // a w of 1 leaves the numerators as they are. Each point is stored as
    // four floats, the fourth overwritten by the next point: the list's last
    // point is stored alone, past the loop.
    const size_t room = static_cast<size_t>(out.data() + out.size() - to);
    const size_t fourWide = room > p.count ? p.count : p.count > 0 ? p.count - 1 : 0;
    if (fourWide > 0) {
      const __m128 r0 = _mm_loadu_ps(m.m[0]), r1 = _mm_loadu_ps(m.m[1]);
      const __m128 r2 = _mm_loadu_ps(m.m[2]), r3 = _mm_loadu_ps(m.m[3]);
      for (; i < fourWide; ++i) {
        Vec3 v;
        std::memcpy(&v, p.first + i * p.stride, sizeof v);
        const __m128 sum = _mm_add_ps(
            _mm_add_ps(_mm_add_ps(_mm_mul_ps(_mm_set1_ps(v.x), r0), _mm_mul_ps(_mm_set1_ps(v.y), r1)),
                       _mm_mul_ps(_mm_set1_ps(v.z), r2)),
            r3);
        alignas(16) float c[4];
        _mm_store_ps(c, sum);
        if (c[3] == 1.0f) {
          _mm_storeu_ps(&to->x, sum);
          ++to;
        } else {
          *to++ = Vec3{c[0] / c[3], c[1] / c[3], c[2] / c[3]};
        }
      }
    }
#endif
    for (; i < p.count; ++i) {
      Vec3 v;
      std::memcpy(&v, p.first + i * p.stride, sizeof v);
      *to++ = TransformCoord(v, m);
    }
  }
}

// Points of three floats, `stride` bytes apart from `first`.
struct PointRun {
  const uint8_t* first = nullptr;
  size_t stride = 0;
  size_t count = 0;
  Vec3 operator[](size_t i) const {
    Vec3 v;
    std::memcpy(&v, first + i * stride, sizeof v);
    return v;
  }
};

#if defined(__SSE2__)
// Points 4k .. 4k + 3 of the run as x, y and z of four points each (a fourth
// float is read after each point: a run's last point is never read so).
[[gnu::always_inline]] inline void LoadFour(const PointRun& run, size_t k, __m128& x, __m128& y, __m128& z) {
  const uint8_t* at = run.first + k * 4 * run.stride;
  __m128 a = _mm_loadu_ps(reinterpret_cast<const float*>(at));
  __m128 b = _mm_loadu_ps(reinterpret_cast<const float*>(at + run.stride));
  __m128 c = _mm_loadu_ps(reinterpret_cast<const float*>(at + 2 * run.stride));
  __m128 d = _mm_loadu_ps(reinterpret_cast<const float*>(at + 3 * run.stride));
  _MM_TRANSPOSE4_PS(a, b, c, d);
  x = a;
  y = b;
  z = c;
}
#endif

// Widens lo and hi over the points as Widen does point by point. Four
// points at a time, each of the four widening a box of its own (the
// comparisons are Widen's: min and max take the point on a tie or a NaN),
// the boxes joined at the end: the same ends, where +0 and -0 both lie at
// an end either may stand there. A coordinate that is not finite (a NaN,
// which Widen takes as it comes and the next point replaces) sends the
// points through Widen one by one. True when every coordinate is finite.
bool WidenOverRun(const PointRun& run, Vec3& lo, Vec3& hi) {
  size_t i = 0;
#if defined(__SSE2__)
  // The last point is read alone, so that no fourth float past it is read.
  const size_t fours = run.count > 0 ? (run.count - 1) / 4 : 0;
  if (fours > 0) {
    __m128 lx = _mm_set1_ps(lo.x), ly = _mm_set1_ps(lo.y), lz = _mm_set1_ps(lo.z);
    __m128 hx = _mm_set1_ps(hi.x), hy = _mm_set1_ps(hi.y), hz = _mm_set1_ps(hi.z);
    // x - x is a NaN where x is not finite.
    __m128 odd = _mm_setzero_ps();
    for (size_t k = 0; k < fours; ++k) {
      __m128 x, y, z;
      LoadFour(run, k, x, y, z);
      odd = _mm_or_ps(odd, _mm_cmpunord_ps(_mm_sub_ps(x, x), _mm_add_ps(_mm_sub_ps(y, y), _mm_sub_ps(z, z))));
      lx = _mm_min_ps(lx, x);
      ly = _mm_min_ps(ly, y);
      lz = _mm_min_ps(lz, z);
      hx = _mm_max_ps(hx, x);
      hy = _mm_max_ps(hy, y);
      hz = _mm_max_ps(hz, z);
    }
    if (_mm_movemask_ps(odd) != 0) {
      Vec3 l = lo, h = hi;
      for (size_t j = 0; j < run.count; ++j) Widen(l, h, run[j]);
      lo = l;
      hi = h;
      return false;
    }
    alignas(16) float l[3][4], h[3][4];
    _mm_store_ps(l[0], lx);
    _mm_store_ps(l[1], ly);
    _mm_store_ps(l[2], lz);
    _mm_store_ps(h[0], hx);
    _mm_store_ps(h[1], hy);
    _mm_store_ps(h[2], hz);
    for (int k = 0; k < 4; ++k) {
      Widen(lo, hi, Vec3{l[0][k], l[1][k], l[2][k]});
      Widen(lo, hi, Vec3{h[0][k], h[1][k], h[2][k]});
    }
    i = fours * 4;
  }
#endif
  Vec3 l = lo, h = hi;
  bool finite = true;
  for (; i < run.count; ++i) {
    const Vec3 v = run[i];
    finite = finite && std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
    Widen(l, h, v);
  }
  lo = l;
  hi = h;
  return finite;
}

// The largest square distance of the points from a centre, 0 at least.
// Four running maxima, so that the comparisons do not wait on each other; a
// NaN is never taken and every square is at least 0, so the order does not
// change the answer.
float LargestSquareOf(const PointRun& run, const Vec3& centre) {
  size_t i = 0;
  float largest = 0;
#if defined(__SSE2__)
  const size_t fours = run.count > 0 ? (run.count - 1) / 4 : 0;
  if (fours > 0) {
    const __m128 cx = _mm_set1_ps(centre.x), cy = _mm_set1_ps(centre.y), cz = _mm_set1_ps(centre.z);
    __m128 most = _mm_setzero_ps();
    for (size_t k = 0; k < fours; ++k) {
      __m128 x, y, z;
      LoadFour(run, k, x, y, z);
      x = _mm_sub_ps(x, cx);
      y = _mm_sub_ps(y, cy);
      z = _mm_sub_ps(z, cz);
      // DistanceSq's sum, in its order; a NaN square leaves the maximum.
      const __m128 square = _mm_add_ps(_mm_add_ps(_mm_mul_ps(x, x), _mm_mul_ps(y, y)), _mm_mul_ps(z, z));
      most = _mm_max_ps(square, most);
    }
    alignas(16) float m[4];
    _mm_store_ps(m, most);
    largest = std::max(std::max(m[0], m[1]), std::max(m[2], m[3]));
    i = fours * 4;
  }
#endif
  for (; i < run.count; ++i) largest = std::max(largest, DistanceSq(run[i], centre));
  return largest;
}

PointRun RunOf(const std::vector<Vec3>& points) {
  return PointRun{reinterpret_cast<const uint8_t*>(points.data()), sizeof(Vec3), points.size()};
}

// The box about the points (lo and hi untouched when there are none).
void WidenOver(const std::vector<Vec3>& points, Vec3& lo, Vec3& hi) { WidenOverRun(RunOf(points), lo, hi); }

// The largest square distance of a list of points from a centre (its root is
// the largest distance: the root is monotonic and correctly rounded). The last
// answer is kept: the passes ask about the rest pose and the same centre
// again when a pose moved nothing.
class LargestSquare {
 public:
  explicit LargestSquare(const std::vector<Vec3>& points) : points_(points) {}
  float About(const Vec3& centre) {
    if (!known_ || std::memcmp(&centre, &centre_, sizeof centre) != 0) {
      largest_ = LargestSquareOf(RunOf(points_), centre);
      centre_ = centre;
      known_ = true;
    }
    return largest_;
  }

 private:
  const std::vector<Vec3>& points_;
  bool known_ = false;
  Vec3 centre_{0, 0, 0};
  float largest_ = 0;
};

// The limbs' model matrices, to tell whether a pose moved any.
void LimbMatrices(const ObjectRecord* record, std::vector<Mat4>& out) {
  out.clear();
  for (const FrameRecord* limb : record->limbs) out.push_back(limb ? limb->modelMatrix : IdentityMatrix());
}

}  // namespace

namespace {
// The mesh's bounds (CalculateMeshBounds); true when every position is
// finite, with the largest square distance from the centre in `largestOut`.
bool MeasureMesh(MeshRecord* mesh, float* largestOut) {
  // Measured into a copy and set whole, so that bounds equal to the ones a
  // clone shares with its source stay shared.
  CollisionBounds b = mesh->bounds;
  // Measured in locals: the vertex bytes may alias anything, so the fields
  // would be written back at every vertex.
  Vec3 lo{1000000.0f, 1000000.0f, 1000000.0f};
  Vec3 hi{-1000000.0f, -1000000.0f, -1000000.0f};
  Vec3 centre{0, 0, 0};
  float largestSq = 0;
  bool finite = true;
  const MeshPositions p = PositionsOf(mesh);
  if (p.count != 0) {
    const PointRun run{p.first, p.stride, p.count};
    finite = WidenOverRun(run, lo, hi);
    centre = BoxCentre(lo, hi);
    largestSq = LargestSquareOf(run, centre);
  }
  b.boxMin = lo;
  b.boxMax = hi;
  b.centre = centre;
  b.radius = pm::Sqrt(largestSq);
  mesh->bounds.Set(b);
  *largestOut = largestSq;
  return finite;
}

// The one mesh of an object whose points are its own: the only limb with a
// mesh stands at the identity (or the mesh is skinned, measured unposed),
// and the object is not animated. Null for any other object.
const MeshRecord* MeshStandingAlone(const ObjectRecord* record) {
  if (record->animation && record->animation->length > 0) return nullptr;
  const MeshRecord* alone = nullptr;
  const Mat4 identity = IdentityMatrix();
  for (const FrameRecord* limb : record->limbs) {
    if (!limb || !limb->mesh) continue;
    if (alone) return nullptr;
    const bool skinned = record->animation && limb->mesh->boneCount > 0;
    if (!skinned && std::memcmp(&limb->modelMatrix, &identity, sizeof identity) != 0) return nullptr;
    alone = limb->mesh;
  }
  return alone;
}
}  // namespace

void CalculateMeshBounds(MeshRecord* mesh) {
  float largestSq = 0;
  MeasureMesh(mesh, &largestSq);
}

bool CalculateObjectBounds(ObjectRecord* record, int32_t mode) {
  (void)mode;
  if (!record) return false;
  CollisionBounds& b = record->bounds;
  float s = LargestScale(record);
  b.boxMin = Vec3{1000000.0f, 1000000.0f, 1000000.0f};
  b.boxMax = Vec3{-1000000.0f, -1000000.0f, -1000000.0f};
  b.centre = Vec3{0, 0, 0};
  b.radius = 0;
  AnimationSetRecord* set = record->animation;
  int32_t length = set ? set->length : 0;
  if (length > 0) {
    set->frameBoxMin.assign(static_cast<size_t>(length), Vec3{1000000.0f, 1000000.0f, 1000000.0f});
    set->frameBoxMax.assign(static_cast<size_t>(length), Vec3{-1000000.0f, -1000000.0f, -1000000.0f});
    set->frameCentre.assign(static_cast<size_t>(length), Vec3{0, 0, 0});
    set->frameRadius.assign(static_cast<size_t>(length), 0.0f);
  }
  const float keptFrame = record->frame;
  const uint8_t keptPlaying = record->playing;
  // Skinned meshes are measured in the pose of frame 0. The vertices of a
  // pose are transformed once and measured from that list.
  if (length > 0) PoseAndSkinObject(record, 0.0f);
  std::vector<Vec3> restPose, pose;
  // An object whose points are its one mesh's own takes that mesh's box and
  // distances (the same numbers: a point placed by the identity is the
  // point, where its coordinates are finite).
  const MeshRecord* alone = length == 0 ? MeshStandingAlone(record) : nullptr;
  if (!alone) ObjectVertices(record, restPose);
  // A pose that writes no vertices and leaves every limb's matrix as frame 0
  // left it has frame 0's points (an object morphed by key frames, whose
  // morph the bounds do not follow, has the same points at every frame).
  const bool posesVertices = PoseWritesLimbVertices(record);
  std::vector<Mat4> restMatrices, matrices;
  if (length > 1 && !posesVertices) LimbMatrices(record, restMatrices);
  // Pass 0: the mesh bounds and the object box in the current pose.
  bool aloneMeasured = false;
  float aloneLargestSq = 0;
  for (FrameRecord* limb : record->limbs) {
    if (!limb || !limb->mesh) continue;
    float largestSq = 0;
    const bool finite = MeasureMesh(limb->mesh, &largestSq);
    if (limb->mesh == alone && finite) {
      aloneMeasured = true;
      aloneLargestSq = largestSq;
    }
  }
  if (alone && !aloneMeasured) ObjectVertices(record, restPose);
  if (aloneMeasured) {
    b.boxMin = alone->bounds->boxMin;
    b.boxMax = alone->bounds->boxMax;
  } else {
    WidenOver(restPose, b.boxMin, b.boxMax);
  }
  b.centre = BoxCentre(b.boxMin, b.boxMax);
  // The rest pose's box (from the same start as every frame's) and distances.
  const Vec3 restMin = b.boxMin, restMax = b.boxMax;
  LargestSquare rest(restPose);
  // Pass 1: the culling radius about the centre; an animation is measured at
  // its first and last frame, each frame keeping its own box and radius.
  float largestSq = 0;
  if (length > 0) {
    const int32_t step = length < 2 ? 1 : length - 1;
    for (int32_t f = 0; f < length; f += step) {
      // Frame 0 is the pose already measured.
      bool moved = false;
      if (f != 0) {
        PoseAndSkinObject(record, static_cast<float>(f));
        if (!posesVertices) LimbMatrices(record, matrices);
        moved = posesVertices || matrices.size() != restMatrices.size() ||
                std::memcmp(matrices.data(), restMatrices.data(), matrices.size() * sizeof(Mat4)) != 0;
        if (moved) ObjectVertices(record, pose);
      }
      Vec3& lo = set->frameBoxMin[static_cast<size_t>(f)];
      Vec3& hi = set->frameBoxMax[static_cast<size_t>(f)];
      LargestSquare posed(pose);
      LargestSquare& points = moved ? posed : rest;
      if (moved) {
        WidenOver(pose, lo, hi);
      } else {
        lo = restMin;
        hi = restMax;
      }
      largestSq = std::max(largestSq, points.About(b.centre));
      if (lo.x > hi.x) continue;  // nothing measured
      const Vec3 centre = BoxCentre(lo, hi);
      set->frameCentre[static_cast<size_t>(f)] = centre;
      set->frameRadius[static_cast<size_t>(f)] = pm::Sqrt(points.About(centre));
      if (f == 0) {
        b.boxMin = lo;
        b.boxMax = hi;
        b.centre = centre;
      }
    }
    // Back to the pose of frame 0; the next pass poses the object at its own frame.
    if (length > 1) PoseAndSkinObject(record, 0.0f);
    record->frame = keptFrame;
    record->playing = keptPlaying;
    record->poseChanged = 1;
  } else {
    largestSq = aloneMeasured ? aloneLargestSq : rest.About(b.centre);
  }
  b.baseCullingRadius = pm::Sqrt(largestSq);
  if (b.cullingRadius > 0.0f) b.cullingRadius = b.baseCullingRadius * s;
  if (record->shadowCaster && b.cullingRadius > 0.0f) b.cullingRadius = b.baseCullingRadius + 3000.0f;
  // Pass 2: the radius (in the pose of frame 0) and the scaled (collision) radius.
  b.radius = pm::Sqrt(aloneMeasured ? aloneLargestSq : rest.About(b.centre));
  b.scaledRadius = b.radius * s;
  // Frames the animation passes did not measure take the object's values.
  for (int32_t f = 0; f < length; ++f) {
    if (set->frameRadius[f] == 0.0f) {
      set->frameBoxMin[f] = b.boxMin;
      set->frameBoxMax[f] = b.boxMax;
      set->frameCentre[f] = b.centre;
      set->frameRadius[f] = b.radius;
    }
  }
  if (length > 0 && !record->fixedBounds) {
    for (int32_t f = 0; f < length; ++f) {
      const Vec3 lo = set->frameBoxMin[f], hi = set->frameBoxMax[f];
      const Vec3 centre = BoxCentre(lo, hi);
      set->frameCentre[f] = centre;
      set->frameRadius[f] = std::max(pm::Vec3Length(pm::Vec3Subtract(lo, centre)),
                                     pm::Vec3Length(pm::Vec3Subtract(hi, centre)));
    }
    float current = std::floor(record->frame);
    int32_t at = 0;
    if (current >= static_cast<float>(length - 1)) at = length - 1;
    else if (current > 0.0f) at = static_cast<int32_t>(current);
    b.boxMin = set->frameBoxMin[at];
    b.boxMax = set->frameBoxMax[at];
    b.centre = set->frameCentre[at];
    b.radius = set->frameRadius[at];
    if (!record->meshes.empty() && record->meshes[0]) {
      CollisionBounds m = record->meshes[0]->bounds;
      m.boxMin = b.boxMin;
      m.boxMax = b.boxMax;
      m.centre = b.centre;
      m.radius = b.radius;
      record->meshes[0]->bounds.Set(m);
    }
  }
  return true;
}

// ---- Services ----

const std::string& MakeTempFolder() {
  core::CoreData* core = Library().core ? Library().core : core::GetCoreData();
  size_t length = core ? strnlen(core->BaseFolder, core::kMaxPath) : 0;
  if (length > 0 && length < core::kMaxPath) {
    Library().tempFolder.assign(core->BaseFolder, length);
    if (Library().tempFolder.back() != '\\') Library().tempFolder += '\\';
  } else {
    // No base folder: a folder of our own in the game's user data, never the drive's root.
    platform::fs::MakeDirectory("cvndata");
    Library().tempFolder = "cvndata\\";
  }
  return Library().tempFolder;
}

const std::string& TempFolder() { return Library().tempFolder; }

bool ModelFileExists(const char* path) { return path && platform::fs::IsFile(path); }

uint32_t PackNormalColour(const Vec3& normal, float w) {
  auto byte = [](float v) { return static_cast<uint32_t>(static_cast<int32_t>(v)) & 0xFFu; };
  return (byte(w * 255.0f) << 24) | (byte(normal.x * 127.0f + 128.0f) << 16) |
         (byte(normal.y * 127.0f + 128.0f) << 8) | byte(normal.z * 127.0f + 128.0f);
}

bool StencilAvailable() {
  platform::Device* device = LibraryDevice();
  if (!device) return false;
  platform::Format depth = device->Params().depthStencilFormat;
  return device->Params().autoDepthStencil &&
         (depth == platform::Format::D15S1 || depth == platform::Format::D24S8 ||
          depth == platform::Format::D24X4S4);
}

bool ClipPlanesAvailable() {
  platform::Device* device = LibraryDevice();
  return device && device->GetCaps().maxUserClipPlanes > 0;
}

int32_t FormatBits(int32_t format) {
  switch (static_cast<platform::Format>(format)) {
    case platform::Format::R8G8B8: return 24;
    case platform::Format::A8R8G8B8: case platform::Format::X8R8G8B8: case platform::Format::A2B10G10R10:
    case platform::Format::G16R16: return 32;
    case platform::Format::R5G6B5: case platform::Format::X1R5G5B5: case platform::Format::A1R5G5B5:
    case platform::Format::A4R4G4B4: case platform::Format::A8R3G3B2: case platform::Format::X4R4G4B4:
    case platform::Format::A8L8: return 16;
    case platform::Format::R3G3B2: case platform::Format::A8: case platform::Format::A8P8:
    case platform::Format::P8: case platform::Format::L8: case platform::Format::A4L4: return 8;
    default: return 0;
  }
}

void PositionObjectByCollisionCentre(ObjectRecord* record, float x, float y, float z) {
  record->bounds.moved = 1;
  record->transform.position = pm::Vec3Subtract(Vec3{x, y, z}, record->bounds.collisionCentreOffset);
  record->NotePlacementWritten();
}

float ObjectCollisionCentreX(int32_t object) {
  ObjectRecord* r = FindObjectRecord(object);
  return r ? r->transform.position.x + r->bounds.collisionCentreOffset.x : 0.0f;
}
float ObjectCollisionCentreY(int32_t object) {
  ObjectRecord* r = FindObjectRecord(object);
  return r ? r->transform.position.y + r->bounds.collisionCentreOffset.y : 0.0f;
}
float ObjectCollisionCentreZ(int32_t object) {
  ObjectRecord* r = FindObjectRecord(object);
  return r ? r->transform.position.z + r->bounds.collisionCentreOffset.z : 0.0f;
}

}  // namespace engine::object3d
