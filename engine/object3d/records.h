#pragma once
// The records the whole 3D object engine shares: the object, its limb tree,
// the meshes on the limbs, texture stages, bones, multi-materials and the
// object's animation. Other engine modules (collision, static world, terrain)
// read and write these fields directly; everything here is plain layout plus
// constructors that set the defaults and destructors that free what a record
// owns. Records are not copyable: copies are made field by field where a
// command asks for one.
#include <algorithm>
#include <cstring>
#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <type_traits>
#include <utility>
#include <vector>

#include "platform/math/math.h"

namespace platform {
class Texture;
}

namespace engine::object3d {

using platform::math::Mat4;
using platform::math::Quat;
using platform::math::Vec3;

Mat4 IdentityMatrix();
Mat4 ZeroMatrix();

// The value a type starts with: T{} (a matrix starts as identity).
template <class T>
struct StartValue {
  static const T& Get() {
    static const T value{};
    return value;
  }
};
template <>
struct StartValue<Mat4> {
  static const Mat4& Get();
};

// A value that most records hold as it starts, or as the record they were
// copied from holds it (a clone's limbs and meshes): one copy is shared and
// never changed in place. A copy of the holder shares the value; Edit and Set
// give the record a value of its own first while another still holds it (copy
// on write), so a write never reaches another record. Until the first write
// nothing is held and Get reads the start value. A reference from Get stays
// good until this holder's next Edit, Set or Reset.
template <class T>
class SharedValue {
  static_assert(std::is_trivially_copyable_v<T>);

 public:
  SharedValue() = default;
  SharedValue(const SharedValue& other) noexcept : held_(other.held_) {
    if (held_) held_->holders.fetch_add(1, std::memory_order_relaxed);
  }
  SharedValue& operator=(const SharedValue& other) noexcept {
    if (held_ != other.held_) {
      if (other.held_) other.held_->holders.fetch_add(1, std::memory_order_relaxed);
      Release();
      held_ = other.held_;
    }
    return *this;
  }
  SharedValue(SharedValue&& other) noexcept : held_(other.held_) { other.held_ = nullptr; }
  SharedValue& operator=(SharedValue&& other) noexcept {
    if (this != &other) {
      Release();
      held_ = other.held_;
      other.held_ = nullptr;
    }
    return *this;
  }
  ~SharedValue() { Release(); }
  SharedValue& operator=(const T& value) {
    Set(value);
    return *this;
  }

  const T& Get() const { return held_ ? held_->value : StartValue<T>::Get(); }
  operator const T&() const { return Get(); }
  const T* operator->() const { return &Get(); }

  // The value to change: this holder's own.
  T& Edit() {
    if (!held_) {
      held_ = new Held(StartValue<T>::Get());
    } else if (held_->holders.load(std::memory_order_acquire) != 1) {
      Held* own = new Held(held_->value);
      Release();
      held_ = own;
    }
    return held_->value;
  }
  // Holds `value` (which may be this holder's own): nothing when it is the
  // start value byte for byte, and no new copy when it is the value held.
  void Set(const T& value) {
    if (std::memcmp(&value, &Get(), sizeof(T)) == 0) return;
    if (std::memcmp(&value, &StartValue<T>::Get(), sizeof(T)) == 0) {
      Release();
      return;
    }
    Edit() = value;
  }
  void Reset() { Release(); }
  // Holds `value`, as `other`'s very value when the two are the same byte for
  // byte, unless this holder has a value of its own (held by no other) to
  // write into: a value written again and again keeps its one copy.
  void SetSharing(const T& value, const SharedValue& other) {
    const bool ownAlone = held_ && held_ != other.held_ && held_->holders.load(std::memory_order_acquire) == 1;
    if (!ownAlone && std::memcmp(&value, &other.Get(), sizeof(T)) == 0) {
      *this = other;
      return;
    }
    Set(value);
  }
  // Holds `other`'s value instead of its own when the two are the same byte for byte.
  void ShareIfSame(const SharedValue& other) {
    if (held_ != other.held_ && std::memcmp(&Get(), &other.Get(), sizeof(T)) == 0) *this = other;
  }
  // False while nothing is held (the start value is read).
  bool Holds() const { return held_ != nullptr; }
  // True when both hold the very same value (not a copy).
  bool SharesWith(const SharedValue& other) const { return held_ && held_ == other.held_; }

 private:
  struct Held {
    explicit Held(const T& v) : value(v) {}
    std::atomic<int32_t> holders{1};
    T value;
  };
  void Release() {
    if (held_ && held_->holders.fetch_sub(1, std::memory_order_acq_rel) == 1) delete held_;
    held_ = nullptr;
  }
  Held* held_ = nullptr;
};

constexpr int32_t kNameLength = 256;
constexpr int32_t kMaxMeshIndices = 65535;
constexpr int32_t kDeclarationElements = 65;

// A name a record carries (a limb's name, a mesh's effect file, a texture
// stage's image file): at most kNameLength - 1 characters, as the fixed
// fields of the files hold them; longer text is cut. Copies share the text,
// which is never changed in place (setting a name gives the record text of
// its own), and an empty name holds nothing. It reads as a C string.
class RecordName {
 public:
  static constexpr size_t kMaxLength = kNameLength - 1;

  RecordName() = default;
  RecordName(const RecordName& other) noexcept;
  RecordName& operator=(const RecordName& other) noexcept;
  RecordName(RecordName&& other) noexcept : text_(other.text_) { other.text_ = nullptr; }
  RecordName& operator=(RecordName&& other) noexcept;
  ~RecordName() { Release(); }

  // Null and "" empty the name.
  RecordName& operator=(const char* text) {
    Assign(text);
    return *this;
  }
  void Assign(const char* text);
  // The first `length` characters of `text`, up to a NUL among them.
  void Assign(const char* text, size_t length);
  void clear() { Release(); }

  const char* c_str() const { return text_ ? TextChars(text_) : ""; }
  operator const char*() const { return c_str(); }
  size_t size() const;
  bool empty() const { return text_ == nullptr; }
  // True when both hold the very same text (not a copy).
  bool SharesWith(const RecordName& other) const { return text_ && text_ == other.text_; }
  // The name as a fixed field: `bytes` bytes, the text (cut to bytes - 1) then zeros.
  void CopyTo(char* field, size_t bytes) const;

 private:
  struct Text;
  static const char* TextChars(const Text* text);
  void Release();
  Text* text_ = nullptr;
};

// One element of a vertex declaration, as Direct3D 9 lays it out (the native
// object file stores the 65 elements byte for byte).
struct VertexElement {
  uint16_t stream = 0;
  uint16_t offset = 0;
  uint8_t type = 0;
  uint8_t method = 0;
  uint8_t usage = 0;
  uint8_t usageIndex = 0;
};
static_assert(sizeof(VertexElement) == 8);
static_assert(sizeof(VertexElement) * kDeclarationElements == 520);

// The end marker of a declaration: stream 0xFF, type 17 (unused).
constexpr VertexElement kDeclarationEnd{0xFF, 0, 17, 0, 0, 0};
constexpr uint8_t kUsagePosition = 0;

// A mesh's vertex declaration: 65 elements, read like an array. Meshes that
// draw with a vertex-format code all read one default (end markers only), and
// a clone reads its source's elements, until a mesh is given its own: the
// elements change only through Assign and Set, which give the mesh a copy of
// its own first while another mesh still reads the same elements. A pointer
// read from it stays good until the mesh's next Assign, Set or Reset.
class MeshDeclaration {
 public:
  using Elements = std::array<VertexElement, kDeclarationElements>;
  static constexpr size_t kBytes = sizeof(Elements);

  const VertexElement* data() const { return elements_ ? elements_->data() : Default().data(); }
  const VertexElement& operator[](size_t i) const { return data()[i]; }
  operator const VertexElement*() const { return data(); }
  const VertexElement* begin() const { return data(); }
  const VertexElement* end() const { return data() + kDeclarationElements; }

  // All 65 elements become a copy of `elements` (which may be this mesh's own).
  void Assign(const VertexElement* elements);
  // One element changes; the others stay.
  void Set(size_t i, const VertexElement& element);
  // Back to the default.
  void Reset() { elements_.reset(); }
  // True when both read the very same elements (not a copy).
  bool SharesWith(const MeshDeclaration& other) const { return data() == other.data(); }

 private:
  static const Elements& Default();
  std::shared_ptr<Elements> elements_;
};

struct Colour4 {
  float r = 0, g = 0, b = 0, a = 0;
  bool operator==(const Colour4&) const = default;
};
// The Direct3D 9 material: diffuse, ambient, specular, emissive, power.
struct MaterialValues {
  Colour4 diffuse, ambient, specular, emissive;
  float power = 0;
  bool operator==(const MaterialValues&) const = default;
};
static_assert(sizeof(MaterialValues) == 68);

// Animation keys, as they lie in a track's arrays and in the native file.
struct VectorKey {
  uint32_t frame = 0;
  Vec3 value{0, 0, 0};
  Vec3 step{0, 0, 0};  // change per frame towards the next key
};
struct RotationKey {
  uint32_t frame = 0;
  Quat value{0, 0, 0, 1};
};
struct MatrixKey {
  uint32_t frame = 0;
  Mat4 value{};
  Mat4 step{};
};
static_assert(sizeof(VectorKey) == 28);
static_assert(sizeof(RotationKey) == 20);
static_assert(sizeof(MatrixKey) == 132);

struct MeshRecord;

// An effect attached to a mesh; the effect code derives its effects from it.
// Every mesh that holds it counts one use (clones and level-of-detail meshes
// share their source's effect); the last mesh to let go deletes it.
class MeshEffect {
 public:
  virtual ~MeshEffect() = default;
  int32_t useCount = 1;
  // The meshes that hold it now, so that deleting the effect can reach every one.
  std::vector<MeshRecord*> holders;
};

struct FrameRecord;

// The key frames of a morphing mesh: an array of limbs, each with the mesh of
// one key. Loaders fill a new array (assigned from new FrameRecord[n]);
// after that no command changes a key (the morph writes the mesh's own
// vertices), so a clone's mesh shares its source's array instead of copying
// every key, and the last mesh to let go frees it.
class KeyFrameArray {
 public:
  KeyFrameArray() = default;
  // Takes an array made with new FrameRecord[n] (null empties the handle).
  KeyFrameArray& operator=(FrameRecord* owned);
  FrameRecord& operator[](size_t i) const;
  explicit operator bool() const { return frames_ != nullptr; }
  FrameRecord* get() const { return frames_.get(); }
  // This handle now holds `other`'s array too.
  void Share(const KeyFrameArray& other) { frames_ = other.frames_; }

 private:
  std::shared_ptr<FrameRecord[]> frames_;
};

// A vertex-animated mesh's key frames kept packed, as the model files keep
// them: for each key frame the positions of the model's distinct points, as
// 16-bit components with a scale and an offset per key, and for every vertex
// of the mesh the point it takes. The key frames' records then carry no mesh of their
// own (their names and matrices stay); the animation blends these positions
// into the mesh, and a native file written from the mesh gets full key
// meshes again: the mesh's vertices with the key's positions and the
// normals the converter gave them (`normals`). Never changed after a load;
// shared by clones and copies.
// An allocator whose resize leaves new values of a plain type uninitialised
// (std::allocator zeroes them): for arrays that are written whole right
// after they are sized, so that a large one is not first cleared.
template <class T>
struct UninitialisedAllocator : std::allocator<T> {
  template <class U>
  struct rebind {
    using other = UninitialisedAllocator<U>;
  };
  UninitialisedAllocator() = default;
  template <class U>
  UninitialisedAllocator(const UninitialisedAllocator<U>&) noexcept {}
  template <class U>
  void construct(U* p) noexcept(std::is_nothrow_default_constructible_v<U>) {
    ::new (static_cast<void*>(p)) U;
  }
  template <class U, class... Args>
  void construct(U* p, Args&&... args) {
    ::new (static_cast<void*>(p)) U(std::forward<Args>(args)...);
  }
};

// Packed key-frame positions (see KeyFramePoints::components): sized, then written whole.
using PackedComponents = std::vector<int16_t, UninitialisedAllocator<int16_t>>;

struct KeyFramePoints {
  enum class Normals : int32_t {
    kFaceSums = 0,      // each vertex the normalised sum of its faces' normals (GenerateNormalsInPlace)
    kUnitPointSums = 1  // each point the normalised sum of its faces' unit normals, on all its vertices
  };
  int32_t points = 0;
  Normals normals = Normals::kFaceSums;
  std::vector<uint32_t> vertexPoint;  // per vertex of the mesh; empty: vertex v takes point v
  PackedComponents components;        // key count x points x (x, y, z), in the engine's axes
  std::vector<float> transforms;      // per key: scale x, y, z, then offset x, y, z

  // The point vertex v takes.
  uint32_t PointOf(size_t v) const { return vertexPoint.empty() ? static_cast<uint32_t>(v) : vertexPoint[v]; }
  // Point p of key k: offset + scale x component on each axis (the float
  // operations the model readers use, so the same floats come out).
  void Position(size_t k, size_t p, float out[3]) const {
    const float* t = &transforms[k * 6];
    const int16_t* c = &components[(k * static_cast<size_t>(points) + p) * 3];
    for (int a = 0; a < 3; ++a) out[a] = t[3 + a] + t[a] * c[a];
  }
  // True when these keys' arrays fit a mesh of `vertexCount` vertices and
  // `keyCount` key frames (that every vertex names a point is checked where
  // the keys are read or made).
  bool Fits(int32_t vertexCount, int32_t keyCount) const;
};

class KeptVertices;

// A mesh's vertex bytes (vertexCount x vertexSize), read like a vector. The
// bytes are shared between a mesh, its clones and its kept rest pose until one
// of them writes: every non-const access first takes a copy of its own when
// another holder still shares them (copy on write), so a write never reaches
// another mesh. Reads through a const mesh (or std::as_const) never copy;
// a pointer taken from a non-const access is the mesh's own.
class MeshVertices {
 public:
  using value_type = uint8_t;
  using size_type = size_t;
  using const_iterator = const uint8_t*;
  using iterator = uint8_t*;

  MeshVertices() = default;
  // A copy shares the bytes until either side writes.
  MeshVertices(const MeshVertices&) = default;
  MeshVertices& operator=(const MeshVertices&) = default;
  MeshVertices(MeshVertices&&) noexcept = default;
  MeshVertices& operator=(MeshVertices&&) noexcept = default;
  MeshVertices& operator=(const std::vector<uint8_t>& bytes) { return Own(std::vector<uint8_t>(bytes)); }
  MeshVertices& operator=(std::vector<uint8_t>&& bytes) { return Own(std::move(bytes)); }
  // The kept rest pose's bytes, shared (a copy only when these bytes are the
  // mesh's own and of the same size, so that its array stays where it is).
  MeshVertices& operator=(const KeptVertices& kept);

  size_t size() const { return bytes_ ? bytes_->size() : 0; }
  bool empty() const { return size() == 0; }
  const uint8_t* data() const { return bytes_ ? bytes_->data() : nullptr; }
  uint8_t* data() { return Edit().data(); }
  const uint8_t& operator[](size_t i) const { return (*bytes_)[i]; }
  uint8_t& operator[](size_t i) { return Edit()[i]; }
  const uint8_t* begin() const { return data(); }
  const uint8_t* end() const { return data() + size(); }
  const uint8_t* cbegin() const { return begin(); }
  const uint8_t* cend() const { return end(); }
  uint8_t* begin() { return data(); }
  uint8_t* end() { return data() + size(); }

  void clear() { bytes_.reset(); }
  void shrink_to_fit() {}
  void reserve(size_t n) { Edit().reserve(n); }
  void resize(size_t n) { Edit().resize(n); }
  void resize(size_t n, uint8_t value) { Edit().resize(n, value); }
  void assign(size_t n, uint8_t value) { Own(std::vector<uint8_t>(n, value)); }
  template <class It>
  void assign(It first, It last) {
    Own(std::vector<uint8_t>(first, last));
  }

  // The bytes as a vector to read.
  operator const std::vector<uint8_t>&() const { return bytes_ ? *bytes_ : None(); }
  friend bool operator==(const MeshVertices& a, const std::vector<uint8_t>& b) {
    return static_cast<const std::vector<uint8_t>&>(a) == b;
  }
  friend bool operator==(const MeshVertices& a, const MeshVertices& b) {
    return static_cast<const std::vector<uint8_t>&>(a) == static_cast<const std::vector<uint8_t>&>(b);
  }
  // The mesh's own vector to change (copied first while shared).
  std::vector<uint8_t>& Edit();
  // True when both hold the very same bytes (not a copy).
  bool SharesWith(const MeshVertices& other) const { return bytes_ && bytes_ == other.bytes_; }

 private:
  friend class KeptVertices;
  static const std::vector<uint8_t>& None();
  MeshVertices& Own(std::vector<uint8_t>&& bytes);
  std::shared_ptr<std::vector<uint8_t>> bytes_;
};

// A mesh's rest pose: its vertex bytes as kept, read whole and replaced
// whole, never changed in place, so a clone shares its source's copy, and a
// mesh whose vertices are the rest pose shares it with them.
class KeptVertices {
 public:
  KeptVertices& operator=(const std::vector<uint8_t>& bytes) {
    bytes_ = std::make_shared<std::vector<uint8_t>>(bytes);
    return *this;
  }
  // Keeps the vertices as they are now (shared: their next write copies them).
  KeptVertices& operator=(const MeshVertices& vertices) {
    bytes_ = vertices.bytes_;
    return *this;
  }
  size_t size() const { return bytes_ ? bytes_->size() : 0; }
  bool empty() const { return size() == 0; }
  const uint8_t* data() const { return bytes_ ? bytes_->data() : nullptr; }
  void clear() { bytes_.reset(); }
  operator const std::vector<uint8_t>&() const { return bytes_ ? *bytes_ : MeshVertices::None(); }
  friend bool operator==(const KeptVertices& kept, const std::vector<uint8_t>& bytes) {
    return static_cast<const std::vector<uint8_t>&>(kept) == bytes;
  }
  friend bool operator==(const KeptVertices& kept, const MeshVertices& bytes) {
    return static_cast<const std::vector<uint8_t>&>(kept) == static_cast<const std::vector<uint8_t>&>(bytes);
  }
  // True when the vertices are these very bytes (not a copy).
  bool SharedBy(const MeshVertices& vertices) const { return bytes_ && bytes_ == vertices.bytes_; }

 private:
  friend class MeshVertices;
  std::shared_ptr<std::vector<uint8_t>> bytes_;
};

inline MeshVertices& MeshVertices::operator=(const KeptVertices& kept) {
  if (kept.bytes_ == bytes_) return *this;
  if (bytes_ && bytes_.use_count() == 1 && kept.bytes_ && bytes_->size() == kept.bytes_->size()) {
    std::copy(kept.bytes_->begin(), kept.bytes_->end(), bytes_->begin());
  } else {
    bytes_ = kept.bytes_;
  }
  return *this;
}

// Bounds, radii and collision settings; one in every object and every mesh.
// Clone and instance copy the whole block. The gaps between fields are named
// and zero, so that copies compare byte for byte (a mesh's bounds are a
// SharedValue, which keeps one copy for equal bytes).
struct CollisionBounds {
  Vec3 boxMin{0, 0, 0};
  Vec3 boxMax{0, 0, 0};
  Vec3 centre{0, 0, 0};
  float radius = 0;
  float scaledRadius = 0;      // radius x the object's largest scale: the collision radius
  float baseCullingRadius = 0;  // radius over the whole animation
  float cullingRadius = 0;     // 0 or less: never culled
  uint8_t collisionOn = 0;
  uint8_t moved = 0;
  uint8_t collisionCentreValid = 0;
  uint8_t unused1 = 0;
  Vec3 collisionCentreOffset{0, 0, 0};
  int32_t collisionShape = 0;  // 1 spheres, 2 boxes, 3 polygons
  uint8_t sphereFlag = 0;
  uint8_t ownBox = 0;
  uint8_t unused2[2] = {0, 0};
  int32_t partner = 0;
  int32_t automaticCollisionMode = 0;
  uint8_t collisionByte = 0;
  uint8_t unused3[3] = {0, 0, 0};

  // The defaults an object's bounds start with (a mesh's stay all zero).
  static CollisionBounds ForObject();
};
static_assert(sizeof(CollisionBounds) == 88, "no gaps left between the fields");

// Owns a T made on its first write; until then there is none and readers see
// T's defaults. A copy copies the T when there is one.
template <class T>
class OnFirstUse {
 public:
  OnFirstUse() = default;
  OnFirstUse(const OnFirstUse& other) : part_(other.part_ ? std::make_unique<T>(*other.part_) : nullptr) {}
  OnFirstUse& operator=(const OnFirstUse& other) {
    if (this != &other) part_ = other.part_ ? std::make_unique<T>(*other.part_) : nullptr;
    return *this;
  }
  OnFirstUse(OnFirstUse&&) noexcept = default;
  OnFirstUse& operator=(OnFirstUse&&) noexcept = default;

  const T* get() const { return part_.get(); }
  T* get() { return part_.get(); }
  // The part to write, made with its defaults when there is none yet.
  T& Make() {
    if (!part_) part_ = std::make_unique<T>();
    return *part_;
  }

 private:
  std::unique_ptr<T> part_;
};

// The matrices only an object in free flight or with a fixed pivot needs.
struct TransformExtras {
  Mat4 freeFlightMatrix = IdentityMatrix();
  // The free-flight matrix as the collision last kept it, to turn the object
  // back when a move is pushed back.
  Mat4 previousFreeFlightMatrix = IdentityMatrix();
  Mat4 pivotMatrix = ZeroMatrix();
  // Scale x pivot x rotation of the last build with the pivot fixed and no
  // free flight, kept with the bits of the angles, scale and rotation order it
  // was made from; setting the pivot forgets it.
  Mat4 pivotShape = IdentityMatrix();
  Vec3 pivotShapeAngles{0, 0, 0};
  Vec3 pivotShapeScale{0, 0, 0};
  int32_t pivotShapeOrder = 0;
  uint8_t pivotShapeKept = 0;
};

// Placement, orientation and matrices of an object. Clone copies the whole block.
// Only the world matrix is kept: the rotation is made from the angles (or is
// the free-flight matrix) where it is needed (ObjectRotation), and the scale x
// rotation part is read back from the world matrix (ScaledRotationMatrix). The
// free-flight and pivot matrices live in a part made on their first write.
struct ObjectTransform {
  Vec3 position{0, 0, 0};
  Vec3 angles{0, 0, 0};  // degrees about x, y, z
  Vec3 scale{1, 1, 1};   // 1 = 100 percent
  Vec3 look{0, 0, 1};
  Vec3 up{0, 1, 0};
  Vec3 right{1, 0, 0};
  Vec3 previousPosition{0, 0, 0};
  Vec3 previousAngles{0, 0, 0};
  uint8_t freeFlight = 0;
  uint8_t pivotFixed = 0;
  uint8_t glued = 0;
  uint8_t worldMatrixFixed = 0;
  int32_t glueObject = 0;
  int32_t glueLimb = 0;  // negative: follow that limb's position only
  int32_t rotationOrder = 0;  // 0: X, Y, Z; 1: Z, Y, X
  float cameraDistance = 0;
  uint8_t hasDependants = 0;
  // 1: the last build multiplied the glue target's matrix into the world matrix.
  uint8_t worldGlued = 0;
  // shapeKept 1: the upper three rows of the world matrix are scale x rotation
  // x translation made from shapeAngles and shapeScale in shapeOrder (no free
  // flight, pivot or glue; finite values) and a position whose signs were
  // shapeSigns (bit 0 x, 1 y, 2 z). Those rows depend on the position only
  // through its signs, so a build with the same values (bit for bit) and a
  // finite position of the same signs sets only the translation row and skips
  // the sines. Whoever writes the world matrix otherwise sets it to 0.
  uint8_t shapeKept = 0;
  uint8_t shapeOrder = 0;
  uint8_t shapeSigns = 0;
  // 1 while the kept free-flight matrix equals the free-flight matrix (both
  // defaults, or nothing written since KeepFreeFlightMatrix).
  uint8_t freeFlightKept = 1;
  Vec3 shapeAngles{0, 0, 0};
  Vec3 shapeScale{1, 1, 1};
  Mat4 worldMatrix = IdentityMatrix();

  // Scale x (pivot x) rotation of the last build: the world matrix without its
  // translation, or the whole world matrix when the glue target's was
  // multiplied in.
  Mat4 ScaledRotationMatrix() const {
    Mat4 m = worldMatrix;
    if (!worldGlued) {
      m.m[3][0] = m.m[3][1] = m.m[3][2] = 0.0f;
      m.m[3][3] = 1.0f;
    }
    return m;
  }

  // Free flight: the orientation while freeFlight is 1 (identity until first set).
  const Mat4& FreeFlightMatrix() const { return Extras().freeFlightMatrix; }
  // previous = current (nothing to keep while neither was ever set).
  // The collision keeps it at the end of every frame for every object: the
  // copy (and the read of the part) is made only after a write since the last.
  void KeepFreeFlightMatrix() {
    if (freeFlightKept) return;
    if (TransformExtras* e = extras.get()) e->previousFreeFlightMatrix = e->freeFlightMatrix;
    freeFlightKept = 1;
  }
  const Mat4& PreviousFreeFlightMatrix() const { return Extras().previousFreeFlightMatrix; }
  // The fixed pivot, applied before the rotation while pivotFixed is 1 (zero until first set).
  const Mat4& PivotMatrix() const { return Extras().pivotMatrix; }
  // The setters make the part only for a value other than its default.
  void SetFreeFlightMatrix(const Mat4& m) { Extra(&TransformExtras::freeFlightMatrix, m); }
  void SetPivotMatrix(const Mat4& m) { Extra(&TransformExtras::pivotMatrix, m); }

  OnFirstUse<TransformExtras> extras;

 private:
  const TransformExtras& Extras() const { return extras.get() ? *extras.get() : Defaults(); }
  static const TransformExtras& Defaults();
  void Extra(Mat4 TransformExtras::*field, const Mat4& m);
};

struct TextureStageRecord {
  RecordName textureFileName;
  int32_t imageNumber = 0;
  platform::Texture* texture = nullptr;       // the image library's
  platform::Texture* extraTexture = nullptr;  // cube map or effect texture, released with the stage
  int32_t stage = 0;
  int32_t colourOperation = 2;
  int32_t colourArgument1 = 0;
  int32_t colourArgument2 = 0;
  int32_t addressU = 1;
  int32_t addressV = 1;
  int32_t magFilter = 2;
  int32_t minFilter = 2;
  int32_t mipFilter = 2;
  int32_t texCoordMode = 0;
  int32_t reserved[2] = {0, 0};
  int32_t colourArgument0 = 0;
  int32_t resultArgument = 1;

  TextureStageRecord() = default;
  ~TextureStageRecord();
  TextureStageRecord(const TextureStageRecord&) = delete;
  TextureStageRecord& operator=(const TextureStageRecord&) = delete;
  TextureStageRecord(TextureStageRecord&& other) noexcept;
  TextureStageRecord& operator=(TextureStageRecord&& other) noexcept;
};

struct BoneRecord {
  char name[kNameLength] = {};
  int32_t influenceCount = 0;
  std::vector<int32_t> vertexIndices;
  std::vector<float> weights;
  Mat4 offsetMatrix = IdentityMatrix();
};

// A mesh's bone records. The meshes of one model often carry the very same
// records (a skeletal model gives each of its strips a bone for every bone of
// the skeleton, none of them moving a vertex), so meshes can hold one list
// between them, which is never changed in place: Edit gives the holder a list
// of its own first while another still holds this one (copy on write), so a
// write never reaches another mesh. A copy of the holder shares the list. A
// reference from Get stays good until this holder's next Edit or Share.
class SharedBoneList {
 public:
  const std::vector<BoneRecord>& Get() const { return list_ ? *list_ : Empty(); }
  std::vector<BoneRecord>& Edit() {
    if (!list_) {
      list_ = std::make_shared<std::vector<BoneRecord>>();
    } else if (list_.use_count() != 1) {
      list_ = std::make_shared<std::vector<BoneRecord>>(*list_);
    } else {
      // Pairs with the release of the last other holder: what it read is
      // read before this holder writes.
      std::atomic_thread_fence(std::memory_order_acquire);
    }
    return *list_;
  }
  // Holds `other`'s very list (none when it holds none).
  void Share(const SharedBoneList& other) { list_ = other.list_; }
  // True when both hold the very same list (not a copy).
  bool SharesWith(const SharedBoneList& other) const { return list_ && list_ == other.list_; }

 private:
  static const std::vector<BoneRecord>& Empty();
  std::shared_ptr<std::vector<BoneRecord>> list_;
};

struct FrameRecord;

// A skinned mesh's bones, the limbs that move them and the matrices it reads
// (made on the first write: most meshes have no bones). The bone records
// may be shared with other meshes; the limbs and matrices are the mesh's own.
struct MeshBones {
  SharedBoneList bones;
  std::vector<FrameRecord*> boneLimbs;
  std::vector<Mat4*> boneMatrices;

  // The arrays as a mesh without bones reads them: empty.
  static const MeshBones& None();
};

struct MultiMaterialRecord {
  char textureFileName[kNameLength] = {};
  platform::Texture* texture = nullptr;
  MaterialValues material;
  int32_t firstIndex = 0;
  int32_t indexCount = 0;
  int32_t primitiveCount = 0;
};

// Where the render queue keeps a mesh; filled by the render queue.
// Made in slabs of their own, in the order the meshes are placed (as the
// mesh, limb and object records are): the draw reads the place of each mesh
// it draws, and places side by side are read in a stream.
struct BufferPlace {
  static void* operator new(size_t size);
  static void operator delete(void* p);

  void* vertexBuffer = nullptr;
  void* indexBuffer = nullptr;
  int32_t primitiveType = 0;
  int32_t firstVertex = 0;
  int32_t vertexCount = 0;
  int32_t firstIndex = 0;
  int32_t primitiveCount = 0;
  int32_t vertexSize = 0;
  int32_t baseVertex = 0;
  void* vertexNode = nullptr;
  void* indexNode = nullptr;
  uint8_t keepLook = 0;
};

// How a mesh is drawn: material, lighting, blending, depth and culling
// states. Clones and copies share their source's settings until one side
// changes one (MeshRecord::MutableRender).
struct MeshRenderSettings {
  MaterialValues material{{1, 1, 1, 1}, {1, 1, 1, 1}, {}, {}, 0};
  uint8_t materialOn = 0;
  uint8_t alphaFactorOn = 0;
  uint8_t multiMaterialMode = 0;
  uint8_t wireframe = 0, lighting = 1, culling = 1, fog = 1, ambient = 1, transparency = 0;
  uint8_t ghost = 0;
  uint8_t depthRead = 1, depthWrite = 1;
  uint8_t depthBiasOn = 0;
  uint8_t unused[3] = {0, 0, 0};  // the gap before the next field, named and zero so equal settings compare equal byte for byte
  uint32_t alphaFactor = 0;
  int32_t alphaTestReference = 0;
  int32_t ghostMode = 2;
  float slopeScaleDepthBias = 0, depthBias = 0;
  int32_t cullMode = 0;
  float mipMapBias = 0;

  bool operator==(const MeshRenderSettings&) const = default;
};
static_assert(sizeof(MeshRenderSettings) == 112, "no gaps left between the fields");

struct MeshRecord;

// A mesh's vertices-changed mark. A mark that is set puts its mesh on the
// module's list of pending marks, so that the per-pass upload looks only at
// the meshes that changed (and the objects that hold them) instead of every
// mesh of every object.
class VertexChangeMark {
 public:
  explicit VertexChangeMark(MeshRecord* mesh) : mesh_(mesh) {}
  ~VertexChangeMark();
  VertexChangeMark(const VertexChangeMark&) = delete;
  VertexChangeMark& operator=(int value) {
    on_ = value != 0 ? kVertices : 0;
    if (on_ && pending_ < 0) Enlist();
    return *this;
  }
  VertexChangeMark& operator=(const VertexChangeMark& other) { return *this = static_cast<int>(other.on_); }
  operator uint8_t() const { return on_ != 0 ? 1 : 0; }
  // Only the mesh's indices changed, its vertices are as last sent: the
  // upload sends the indices alone. A mark already set stays as it is, and a
  // vertex mark set afterwards covers it.
  void MarkIndicesOnly() {
    if (on_ != 0) return;
    on_ = kIndicesOnly;
    if (pending_ < 0) Enlist();
  }
  bool IndicesOnly() const { return on_ == kIndicesOnly; }
  MeshRecord* Mesh() const { return mesh_; }
  // The marks set since the last Settle (some may have been cleared since).
  static const std::vector<VertexChangeMark*>& Pending();
  // Takes the cleared marks off the pending list.
  static void Settle();

 private:
  void Enlist();
  static constexpr uint8_t kVertices = 1, kIndicesOnly = 2;
  MeshRecord* mesh_;
  int32_t pending_ = -1;  // place in the pending list, -1 when not on it
  uint8_t on_ = 0;        // 0, kVertices (vertices and indices) or kIndicesOnly
};

struct MeshRecord {
  static void* operator new(size_t size);  // in slabs of their own, as BufferPlace
  static void operator delete(void* p);
  // The fields are ordered so that no gaps lie between them (the flags
  // together at the end): a mesh of every clone is one of these.
  int32_t savedVertexFormat = 0;
  int32_t vertexFormat = 0;  // FVF code; 0: the declaration applies
  int32_t vertexSize = 0;
  int32_t drawMode = 0;
  KeptVertices keptVertices;          // rest pose; empty when none is kept
  MeshVertices vertices;               // vertexCount x vertexSize bytes, shared by clones until written
  std::vector<uint16_t> indices;      // empty: not indexed
  int32_t vertexCount = 0;
  int32_t indexCount = 0;
  int32_t primitiveType = 4;
  int32_t drawVertexCount = 0;
  int32_t drawPrimitiveCount = 0;
  int32_t boneCount = 0;
  BufferPlace* bufferPlace = nullptr;  // owning
  MeshDeclaration declaration;  // shared with clones and with every mesh on the default
  void* vertexShader = nullptr;       // device objects: made and released by the shader code
  void* declarationObject = nullptr;
  void* pixelShader = nullptr;
  MeshEffect* effect = nullptr;  // owning unless effectShared
  RecordName effectFileName;
  OnFirstUse<MeshBones> skin;  // read through Bones(), BoneLimbs(), BoneMatrices()
  int32_t stageCount = 0;
  int32_t multiMaterialCount = 0;
  std::vector<TextureStageRecord> stages;
  std::vector<MultiMaterialRecord> multiMaterials;
  SharedValue<MeshRenderSettings> render;  // read through render->, written through MutableRender()
  KeyFrameArray keyFrames;  // keyCount limbs, shared by clones
  int32_t keyCount = 0;
  int32_t currentKey = 0;
  std::shared_ptr<const KeyFramePoints> keyPoints;  // the key frames' positions when packed, else null
  // Read through bounds->, written through bounds.Edit(); a clone's mesh
  // holds its source's until one side measures or sets other bounds.
  SharedValue<CollisionBounds> bounds;
  // The object whose meshes the render queue last placed this one with (0: none).
  int32_t queueOwner = 0;
  int32_t staticWorldMark = 0;
  int32_t staticWorldValues[2] = {0, 0};
  // Static universe values. The collision tag is staticWorldValues[0] (kept by the object file).
  int32_t universeRequestedKind = 0;  // cover kind the caller asked for
  int32_t universeCoverKind = 0;      // 0 none, 1 partly, 2 a solid wall
  int32_t universeShadowMode = 0;
  int32_t universeSourceObject = 0;   // the object the mesh was taken from
  uint32_t universeFrameStamp = 0;    // the universe frame it was last drawn in
  uint8_t universeWorldSpace = 0;     // vertices already moved into world space
  uint8_t vertexShaderOn = 0;
  uint8_t pixelShaderOn = 0;
  uint8_t effectShared = 0;
  uint8_t readdMark = 0;
  VertexChangeMark verticesChanged{this};
  uint8_t meshRebuilt = 0;
  uint8_t skinnedByEffect = 0;
  uint8_t visible = 1;
  uint8_t showBounds = 0;
  uint8_t drawnWithoutLimbMatrix = 0;

  MeshRecord() = default;
  ~MeshRecord();
  // The settings to change: the mesh's own (copied first while a clone or copy shares them).
  MeshRenderSettings& MutableRender() { return render.Edit(); }
  // The bone arrays read empty on a mesh that was never given bones; the
  // Edit accessors make the part that holds them.
  const std::vector<BoneRecord>& Bones() const { return Skin().bones.Get(); }
  // The mesh's own bone records to change (copied first while another mesh shares them).
  std::vector<BoneRecord>& EditBones() { return skin.Make().bones.Edit(); }
  // The bone records as a list other meshes can share (BoneList of one
  // mesh handed to ShareBones of another); shared until one side edits it.
  const SharedBoneList& BoneList() const { return Skin().bones; }
  void ShareBones(const SharedBoneList& list) { skin.Make().bones.Share(list); }
  bool SharesBonesWith(const MeshRecord& other) const { return Skin().bones.SharesWith(other.Skin().bones); }
  const std::vector<FrameRecord*>& BoneLimbs() const { return Skin().boneLimbs; }
  std::vector<FrameRecord*>& EditBoneLimbs() { return skin.Make().boneLimbs; }
  const std::vector<Mat4*>& BoneMatrices() const { return Skin().boneMatrices; }
  std::vector<Mat4*>& EditBoneMatrices() { return skin.Make().boneMatrices; }
  MeshRecord(const MeshRecord&) = delete;
  MeshRecord& operator=(const MeshRecord&) = delete;

 private:
  const MeshBones& Skin() const { return skin.get() ? *skin.get() : MeshBones::None(); }
};

// The meshes few limbs carry: a shadow volume, the bound box and sphere
// shown around the limb, and three level-of-detail meshes. The limb owns them.
struct FrameExtraMeshes {
  MeshRecord* shadow = nullptr;
  MeshRecord* boundBox = nullptr;
  MeshRecord* boundSphere = nullptr;
  MeshRecord* level[3] = {nullptr, nullptr, nullptr};
};

// What a drawn frame keeps for the next on a limb of an object of many limbs
// (a terrain's patches; CombineKeptLimbMatrix, LimbOutsideView): the object
// world stamp (ObjectWorldStamp) the limb's world matrix is model x that
// world under, 0 when it is not known to be; whoever writes the model or
// world matrix otherwise sets it to 0. Each write of the world matrix gives
// it a new version (never 0). The cull's answer holds while the world
// matrix's version, the view volume's stamp and the mesh's bounding sphere
// (bits kept below) stay those it was worked out with. Made at the limb's
// first such draw: a limb of an object of few limbs, a clone's among them,
// carries none.
struct KeptLimbWork {
  uint64_t worldStamp = 0;
  uint64_t worldVersion = 0;
  uint64_t cullWorldVersion = 0;
  uint64_t cullFrustumStamp = 0;
  Vec3 cullBoundsCentre{0, 0, 0};
  float cullBoundsRadius = 0;
  // The bounding sphere in the world those gave (MeasureLimbSphere in the drawing).
  Vec3 cullCentre{0, 0, 0};
  float cullWide = 0;
  float cullRadius = 0;
  // 1: the mesh lay wholly outside the view volume when last culled.
  uint8_t cullOutside = 0;
};

struct FrameRecord {
  static void* operator new(size_t size);  // in slabs of their own, as BufferPlace
  static void operator delete(void* p);
  // The fields are ordered so that no gaps lie between them: a limb of every
  // clone is one of these.
  RecordName name;
  FrameRecord* parent = nullptr;
  FrameRecord* child = nullptr;    // owning
  FrameRecord* sibling = nullptr;  // owning
  SharedValue<Mat4> fileMatrix;  // shared with a clone's limb until one side sets its own
  // User x file matrix, or the pose the animation gives: a limb never posed
  // holds its file matrix's very value (ResetLimbLocalMatrix), so a clone's
  // limb costs nothing here until it is posed or animated.
  SharedValue<Mat4> animatedLocalMatrix;
  Mat4 modelMatrix = IdentityMatrix();
  Mat4 worldMatrix = IdentityMatrix();
  SharedValue<Mat4> userMatrix;  // likewise
  Vec3 limbOffset{0, 0, 0};
  Vec3 limbScale{1, 1, 1};
  Vec3 limbRotation{0, 0, 0};
  int32_t limbNumber = 0;
  // 1 while the world matrix is up to date; the limb's world position and
  // angles are read from it (LimbWorldPosition, LimbWorldAngles).
  uint8_t worldDataValid = 0;
  uint8_t excluded = 0;
  int32_t boundsMode = 0;
  MeshRecord* mesh = nullptr;  // owning, like the meshes of the part below
  std::unique_ptr<FrameExtraMeshes> extraMeshes;  // made with the first of them
  std::unique_ptr<KeptLimbWork> kept;  // made at the first draw that keeps work on it

  // The meshes few limbs carry read null until the part is made; the Slot
  // accessors make it and give the pointer to set.
  MeshRecord* ShadowMesh() const { return extraMeshes ? extraMeshes->shadow : nullptr; }
  MeshRecord* BoundBoxMesh() const { return extraMeshes ? extraMeshes->boundBox : nullptr; }
  MeshRecord* BoundSphereMesh() const { return extraMeshes ? extraMeshes->boundSphere : nullptr; }
  MeshRecord* Level1Mesh() const { return extraMeshes ? extraMeshes->level[0] : nullptr; }
  MeshRecord* Level2Mesh() const { return extraMeshes ? extraMeshes->level[1] : nullptr; }
  MeshRecord* Level3Mesh() const { return extraMeshes ? extraMeshes->level[2] : nullptr; }
  MeshRecord*& ShadowMeshSlot() { return ExtraMeshes().shadow; }
  MeshRecord*& BoundBoxMeshSlot() { return ExtraMeshes().boundBox; }
  MeshRecord*& BoundSphereMeshSlot() { return ExtraMeshes().boundSphere; }
  MeshRecord*& Level1MeshSlot() { return ExtraMeshes().level[0]; }
  MeshRecord*& Level2MeshSlot() { return ExtraMeshes().level[1]; }
  MeshRecord*& Level3MeshSlot() { return ExtraMeshes().level[2]; }

  FrameRecord() = default;
  // Frees the meshes, then the child subtree and the sibling chain (without recursion
  // along the sibling chain, so long chains do not exhaust the stack).
  ~FrameRecord();
  FrameRecord(const FrameRecord&) = delete;
  FrameRecord& operator=(const FrameRecord&) = delete;

 private:
  FrameExtraMeshes& ExtraMeshes() {
    if (!extraMeshes) extraMeshes = std::make_unique<FrameExtraMeshes>();
    return *extraMeshes;
  }
};

inline FrameRecord& KeyFrameArray::operator[](size_t i) const { return frames_.get()[i]; }

struct AnimationTrackRecord {
  char name[kNameLength] = {};
  FrameRecord* limb = nullptr;
  int32_t interpolation = 1;
  int32_t positionKeyCount = 0, rotationKeyCount = 0, scaleKeyCount = 0, matrixKeyCount = 0;
  std::vector<VectorKey> positionKeys;
  std::vector<RotationKey> rotationKeys;
  std::vector<VectorKey> scaleKeys;
  std::vector<MatrixKey> matrixKeys;
  int32_t keyedAnimation = 1;  // 0: vertex-matrix animation
  std::vector<int32_t> vertexMatrixIndices;
  int32_t vertexMatrixIndexCount = 0;
  std::vector<std::vector<Mat4>> vertexMatrices;  // one array per frame
  int32_t vertexMatrixFrameCount = 0;
  int32_t matricesPerFrame = 0;
  AnimationTrackRecord* matrixSource = nullptr;  // not owning
  AnimationTrackRecord* next = nullptr;          // owning

  AnimationTrackRecord() = default;
  ~AnimationTrackRecord();
  AnimationTrackRecord(const AnimationTrackRecord&) = delete;
  AnimationTrackRecord& operator=(const AnimationTrackRecord&) = delete;
};

struct AnimationSetRecord {
  char name[kNameLength] = {};
  AnimationTrackRecord* firstTrack = nullptr;  // owning
  int32_t length = 0;                          // frames
  AnimationSetRecord* next = nullptr;          // owning
  std::vector<Vec3> frameBoxMin, frameBoxMax, frameCentre;
  std::vector<float> frameRadius;

  AnimationSetRecord() = default;
  ~AnimationSetRecord();
  AnimationSetRecord(const AnimationSetRecord&) = delete;
  AnimationSetRecord& operator=(const AnimationSetRecord&) = delete;
};

using DeleteCallback = void (*)(int32_t object, int32_t userValue);
struct DeleteCallbackEntry {
  DeleteCallback callback = nullptr;
  int32_t userValue = -1;
};
constexpr int32_t kDeleteCallbackCapacity = 25;

// The arrays few objects use; an object makes this part on the first write to one.
struct ObjectRareParts {
  std::vector<float> limbFrames;           // each limb's own animation frame
  std::vector<uint8_t> limbVisibility;     // instances only, one byte per limb
  std::vector<DeleteCallbackEntry> deleteCallbacks;  // capacity 25 once the first is added
  std::vector<uint8_t> customData;

  // The part as an object without one reads it: all empty.
  static const ObjectRareParts& None();
};

// ObjectRecord::keptPose: the posing may be skipped; the root limb adds
// nothing to the culling centre (it has no user matrix).
constexpr uint8_t kPoseKept = 1;
constexpr uint8_t kPoseNoCullOffset = 2;
// With kPoseKept: the world matrix of the object's one limb was combined from
// the kept pose and the object's world matrix as it still is (DrawObject's
// short way sets it; a world matrix built to other bits, or fixed by hand,
// clears it, and so does every write of keptPose).
constexpr uint8_t kPoseLimbWorldKept = 4;

struct ObjectRecord {
  static void* operator new(size_t size);  // in slabs of their own, as BufferPlace
  static void operator delete(void* p);
  int32_t meshCount = 0;  // negative: a loader supplied the array (finishing makes it positive)
  int32_t limbCount = 0;  // likewise
  std::vector<MeshRecord*> meshes;  // depth-first; the limbs own these
  std::vector<FrameRecord*> limbs;  // depth-first; index = limb number
  FrameRecord* rootFrame = nullptr;   // owning
  AnimationSetRecord* animation = nullptr;  // owning
  CollisionBounds bounds = CollisionBounds::ForObject();
  ObjectTransform transform;
  uint8_t visible = 1;
  uint8_t areaVisible = 1;
  uint8_t noMeshes = 0;
  uint8_t boundsChanged = 0;
  uint8_t fixedBounds = 1;
  uint8_t specialList = 0;
  uint8_t ghost = 0;
  uint8_t transparent = 0;
  uint8_t water = 0;
  uint8_t noDepth = 0;
  uint8_t locked = 0;
  uint8_t reflective = 0;
  uint8_t reflectionClipPlane = 0;
  uint8_t levelOfDetailOn = 0;
  uint8_t showBounds = 0;
  uint8_t drawnByStaticWorld = 0;
  uint8_t ownBuffers = 1;
  uint8_t repool = 0;
  uint8_t shadowCaster = 0;
  uint8_t shadowHidden = 0;
  uint8_t excluded = 0;
  uint8_t worldSpace = 0;
  // The flags below are kept here with the others so that no gaps lie
  // between the fields: every clone is one of these records.
  uint8_t firstList = 0;
  uint8_t playing = 0;
  uint8_t looping = 0;
  uint8_t poseChanged = 0;
  uint8_t blending = 0;
  uint8_t instanceColourOn = 0;
  // 1 while the record is on the list of written placements, at placementIndex.
  uint8_t placementNoted = 0;
  // What the last posing of an object without animation left that still
  // holds (kPoseKept, kPoseNoCullOffset below): its limbs' local and model
  // matrices are those a posing would give now. Whoever changes the limb
  // tree or poses the object otherwise sets it to 0 (BuildObjectArrays,
  // SetAnimationFrame); a limb's user matrix changes with poseChanged set.
  uint8_t keptPose = 0;
  float fieldOfView = 0;
  int32_t area = -1;
  float lodDistance1 = 0;
  float lodDistance2 = 0;
  int32_t levelOfDetail = 0;
  int32_t ownNumber = 0;
  int32_t cameraMask = -1;  // all bits
  int32_t previousLevel = -1;
  float crossFade = 0;
  float lodDistance3 = 0;
  float frame = 0;
  float previousFrame = 0;
  float speed = 1;
  float startFrame = 0;
  float endFrame = 0;
  float frameCount = 0;
  float blendFrom = 0;
  float blendTo = 0;
  float previousBlend = 0;
  float blendFactor = 0;
  float blendSpeed = 1;
  uint32_t instanceColour = 0;
  int32_t deleteCallbackCount = 0;
  int32_t dependantCount = 0;
  uint32_t placementIndex = 0;
  ObjectRecord* instanceSource = nullptr;  // set only in instances; not owning
  ObjectRecord* sourceObject = nullptr;  // clone or instance: made from; not owning
  OnFirstUse<ObjectRareParts> rare;  // read through the accessors below

  // Whoever writes the position, the angles or the free-flight matrix of an
  // object (or gives it a transform copied from another) notes it here. The
  // collision's end-of-frame step keeps the previous values of just the
  // objects on this list: every other object's already equal its current
  // ones. A record leaves the list when it is freed.
  void NotePlacementWritten();
  // The records noted since the list was last emptied, each once, in no
  // particular order.
  static const std::vector<ObjectRecord*>& WrittenPlacements();
  // Empties the list (its records may be noted again).
  static void ForgetWrittenPlacements();

  // The rarely used arrays read empty until their first write; the Edit
  // accessors make the part that holds them.
  const std::vector<float>& LimbFrames() const { return Rare().limbFrames; }
  std::vector<float>& EditLimbFrames() { return rare.Make().limbFrames; }
  const std::vector<uint8_t>& LimbVisibility() const { return Rare().limbVisibility; }
  std::vector<uint8_t>& EditLimbVisibility() { return rare.Make().limbVisibility; }
  const std::vector<DeleteCallbackEntry>& DeleteCallbacks() const { return Rare().deleteCallbacks; }
  std::vector<DeleteCallbackEntry>& EditDeleteCallbacks() { return rare.Make().deleteCallbacks; }
  const std::vector<uint8_t>& CustomData() const { return Rare().customData; }
  std::vector<uint8_t>& EditCustomData() { return rare.Make().customData; }

  ObjectRecord() = default;
  // Frees the limb tree, the animation and the meshes that no limb holds
  // (a mesh held by both the array and a limb is freed once).
  ~ObjectRecord();
  ObjectRecord(const ObjectRecord&) = delete;
  ObjectRecord& operator=(const ObjectRecord&) = delete;

  bool IsInstance() const { return instanceSource != nullptr; }

 private:
  const ObjectRareParts& Rare() const { return rare.get() ? *rare.get() : ObjectRareParts::None(); }
};

// Lets the mesh hold another mesh's effect (one more use of it).
void ShareMeshEffect(MeshRecord* mesh, MeshEffect* effect);
// The mesh takes the use its creator held (a new effect that the mesh owns).
void GiveMeshEffect(MeshRecord* mesh, MeshEffect* effect);
// Every mesh that holds the effect lets go of it (each one use).
void DetachEffectHolders(MeshEffect* effect);
// The mesh lets go of its effect, which is deleted with its last use.
void ReleaseMeshEffect(MeshRecord* mesh);

// Frees the vertex and index arrays, then allocates vertexCount x vertexSize
// bytes of vertices and indexCount indices (none for 0). False for a null mesh,
// a negative count, an index count above 65,535 or a size that overflows.
bool AllocateMeshArrays(MeshRecord* mesh, int32_t vertexCount, int32_t indexCount);
// Vertex format 0 with the given declaration (copied up to its end marker, at
// most 65 elements), then AllocateMeshArrays. The device object for the
// declaration is made by the shader code when the mesh is drawn.
bool SetupMeshDeclaration(MeshRecord* mesh, const VertexElement* declaration, int32_t vertexSize,
                          int32_t vertexCount, int32_t indexCount);

// One mesh whose end is reported: the callback runs from that mesh's destructor
// (the vertex-data lock lets go of a mesh that is freed under it). A null mesh
// watches nothing.
void WatchMeshRelease(const MeshRecord* mesh, void (*released)());

}  // namespace engine::object3d
