/*
 * Keeps a table of numbered vectors and matrices and carries out the commands that make, change,
 * compare and read them. A command names its operands by number; Resolve checks them all and hands
 * back pointers to their floats, the arithmetic mostly goes to platform::math on copies, and the
 * result is written back into the table. When an operand is missing or of the wrong kind, the
 * command changes no value and returns zero if it returns anything. Every command works on the one
 * shared state object, which has no locking. PassCoreData supplies the core data and camera getter
 * and turns on the reporting of missing values, while Constructor fetches the device.
 */
#include "engine/vectors/vectors.h"

#include <cstring>
#include <initializer_list>
#include <memory>
#include <new>

#include "engine/core/core_data.h"
#include "engine/core/error.h"
#include "engine/core/id_list.h"
#include "platform/device.h"

namespace engine::vectors {

namespace pm = platform::math;

namespace {

constexpr int32_t kErrorVector = 7801;
constexpr int32_t kErrorMatrix = 7802;

// One numbered value. Every kind uses the front of the same 16 floats.
struct Value {
  // The floats carry no type of their own, so this tag is what stops a command from reading a
  // vector as a matrix. It is set in Make, and a number changes kind by being made again.
  VectorKind kind;
  // A vector uses the first 2, 3 or 4 floats. A matrix uses all 16 row by row, with its position
  // in elements 12, 13 and 14.
  float data[16];
};

struct ModuleState {
  // Owns the values. The other pointers in this struct are borrowed: nothing here frees the core
  // data, the device or the error state.
  core::IdList<Value> values;
  core::CoreData* core = nullptr;
  platform::Device* (*deviceGetter)() = nullptr;
  platform::Device* device = nullptr;
  CameraRecordGetter cameraGetter = nullptr;
  // Tells a getter found in the link table from one set by SetCameraRecordGetter. PassCoreData may
  // clear the first kind but must leave the second in place.
  bool cameraGetterFromLinks = false;
  bool report = false;  // set by PassCoreData: missing values raise their code from then on
  core::ErrorHandlerState* errors = nullptr;
};

ModuleState state;

// ---- The checking protocol ----

struct Operand {
  int32_t number;
  VectorKind kind;
  const char* role;  // the argument's role in the command's failure text
  // Used when the number holds nothing at all. A number that holds the wrong kind raises
  // kErrorVector instead, even for a matrix operand.
  int32_t missingCode;
};

Operand V2(int32_t n, const char* role) { return {n, VectorKind::Vector2, role, kErrorVector}; }
Operand V3(int32_t n, const char* role) { return {n, VectorKind::Vector3, role, kErrorVector}; }
Operand V4(int32_t n, const char* role) { return {n, VectorKind::Vector4, role, kErrorVector}; }
// A matrix of a matrix command: missing raises 7802.
Operand M4(int32_t n, const char* role) { return {n, VectorKind::Matrix4, role, kErrorMatrix}; }
// A matrix of a vector command or of a matrix read: missing raises 7801.
Operand M4v(int32_t n, const char* role) { return {n, VectorKind::Matrix4, role, kErrorVector}; }

// The failure text ("<command> - <role> does not exist") goes to the error
// state's getter, which keeps no text; only the code is ever visible.
void ReportMissing(int32_t code, const char* command, const char* role) {
  // Before PassCoreData has run, a missing value raises nothing, yet Resolve still returns false
  // and the command is abandoned.
  if (state.report) core::RaiseRunTimeError(code);
  (void)command;
  (void)role;
  core::GetRunTimeErrorState();
}

// Kind checks for every operand, then lookups in the order given. On success
// data[i] points at operand i's floats; on failure the error is raised and
// nothing is written.
bool Resolve(const char* command, std::initializer_list<Operand> operands, float** data) {
  // Kinds are checked in a pass of their own, so a wrong kind anywhere wins over a missing number
  // earlier in the list. MultiplyMatrix with a missing result and a vector as b raises 7801, not
  // 7802. Missing numbers are passed over here, and the kind error does not depend on
  // state.report.
  for (const Operand& op : operands) {
    const Value* value = state.values.Find(op.number);
    if (value && value->kind != op.kind) {
      core::RaiseRunTimeError(kErrorVector);
      return false;
    }
  }
  size_t i = 0;
  for (const Operand& op : operands) {
    // The list order decides which operand is reported when several are missing, since the first
    // one ends the command.
    Value* value = state.values.Find(op.number);
    if (!value) {
      ReportMissing(op.missingCode, command, op.role);
      return false;
    }
    // The pointer leads straight into the stored value, so it must be used before that number is
    // removed or made again. The caller's array needs a slot for each operand, and two slots are
    // equal when the same number is given twice.
    data[i++] = value->data;
  }
  return true;
}

// Copies the front of the stored floats into a math type. Because the operation then works on
// copies, a result number may also be one of its inputs.
template <class T>
T Load(const float* data) {
  T value;
  std::memcpy(&value, data, sizeof(T));
  return value;
}

// Writes sizeof(T) bytes and leaves the rest of the 16 floats alone. T has to be plain data no
// larger than a matrix.
template <class T>
void Store(float* data, const T& value) {
  std::memcpy(data, &value, sizeof(T));
}

int32_t Make(int32_t number, VectorKind kind) {
  // Whatever held the number goes first, of any kind, because vectors and matrices share one
  // numbering: MakeMatrix4(3) after MakeVector2(3) leaves just the matrix. If the allocation below
  // fails, the number stays empty.
  state.values.Remove(number);
  // The nothrow form returns null instead of throwing, which is what lets the failure branch run.
  // The empty braces set all 16 floats to zero, so a new matrix is all zeros and not the identity.
  std::unique_ptr<Value> value(new (std::nothrow) Value{kind, {}});
  if (!value) {
    bool matrix = kind == VectorKind::Matrix4;
    if (state.report) core::RaiseRunTimeError(matrix ? kErrorMatrix : kErrorVector);
    core::GetRunTimeErrorState();  // "Failed to create vector" / "Failed to create matrix"
    return 0;
  }
  state.values.Add(number, std::move(value));
  return 1;
}

// ---- Families shared by the 2-, 3- and 4-component kinds ----

template <class T>
struct Kind;
// Each specialisation ties a math type to its component count and to the operand check for its
// kind, so a template such as Lerp cannot pair one with the wrong other. The general template has
// no body, so any other type fails to compile.
template <>
struct Kind<pm::Vec2> {
  static constexpr int kSize = 2;
  static Operand Of(int32_t n, const char* role) { return V2(n, role); }
};
template <>
struct Kind<pm::Vec3> {
  static constexpr int kSize = 3;
  static Operand Of(int32_t n, const char* role) { return V3(n, role); }
};
template <>
struct Kind<pm::Vec4> {
  static constexpr int kSize = 4;
  static Operand Of(int32_t n, const char* role) { return V4(n, role); }
};

// The index must lie below the component count of T, as nothing checks it here. A result of 0 can
// mean a failed lookup as well as a stored zero.
template <class T>
float GetComponent(const char* command, int32_t vector, int index, const char* role) {
  float* d[1];
  if (!Resolve(command, {Kind<T>::Of(vector, role)}, d)) return 0.0f;
  return d[0][index];
}

// The output must have room for sizeof(T) bytes and is filled in either case: with zeros on
// failure, so that the caller does not go on with stale numbers.
template <class T>
float* GetWhole(const char* command, float* output, int32_t vector) {
  float* d[1];
  if (!Resolve(command, {Kind<T>::Of(vector, "vector")}, d)) {
    std::memset(output, 0, sizeof(T));
    return output;
  }
  std::memcpy(output, d[0], sizeof(T));
  return output;
}

template <class T>
void Copy(const char* command, int32_t destination, int32_t source) {
  float* d[2];
  // The source is listed first, so it is the one reported when both are missing. That also puts
  // the destination in d[1], the reverse of the result-first commands.
  if (!Resolve(command,
               {Kind<T>::Of(source, "source vector"), Kind<T>::Of(destination, "destination vector")},
               d)) {
    return;
  }
  // Source and destination may be the same number, and memmove allows the overlap where memcpy
  // does not.
  std::memmove(d[1], d[0], sizeof(T));
}

// result = op(a, b) for the three-number commands.
template <class T, class Op>
void Binary(const char* command, int32_t result, int32_t a, int32_t b, Op op) {
  float* d[3];
  if (!Resolve(command,
               {Kind<T>::Of(result, "result vector"), Kind<T>::Of(a, "vector a"), Kind<T>::Of(b, "vector b")},
               d)) {
    return;
  }
  // Both inputs are loaded and the operation is finished before anything is stored, so
  // AddVector3(1, 1, 2) adds vector 2 onto vector 1.
  Store(d[0], op(Load<T>(d[1]), Load<T>(d[2])));
}

// Every component times a float, in place.
template <class T>
void MultiplyInPlace(const char* command, int32_t vector, float factor) {
  float* d[1];
  if (!Resolve(command, {Kind<T>::Of(vector, "vector")}, d)) return;
  for (int i = 0; i < Kind<T>::kSize; ++i) d[0][i] = d[0][i] * factor;
}

template <class T>
void ScaleInto(const char* command, int32_t result, int32_t source, float factor) {
  float* d[2];
  if (!Resolve(command, {Kind<T>::Of(result, "result vector"), Kind<T>::Of(source, "source vector")}, d)) {
    return;
  }
  // Each component is read before the same one is written, so the result may be the source itself.
  for (int i = 0; i < Kind<T>::kSize; ++i) d[0][i] = d[1][i] * factor;
}

// 1 when every component compares equal as floats; 0 on failure.
template <class T>
int32_t Equal(const char* command, int32_t a, int32_t b, bool wantEqual) {
  float* d[2];
  if (!Resolve(command, {Kind<T>::Of(a, "vector a"), Kind<T>::Of(b, "vector b")}, d)) return 0;
  bool equal = true;
  // There is no tolerance: 0.1f + 0.2f style rounding counts as a difference. Float rules apply,
  // so 0 equals -0, and a vector with a NaN component is unequal even to itself.
  for (int i = 0; i < Kind<T>::kSize; ++i) equal = equal && d[0][i] == d[1][i];
  // Both the equal and the not-equal commands return 0 on a failed lookup, so a 0 from either does
  // not prove the opposite.
  return equal == wantEqual ? 1 : 0;
}

template <class T, class Op>
float Scalar2(const char* command, int32_t a, int32_t b, Op op) {
  float* d[2];
  if (!Resolve(command, {Kind<T>::Of(a, "vector a"), Kind<T>::Of(b, "vector b")}, d)) return 0.0f;
  return op(Load<T>(d[0]), Load<T>(d[1]));
}

template <class T, class Op>
float Scalar1(const char* command, int32_t vector, Op op) {
  float* d[1];
  if (!Resolve(command, {Kind<T>::Of(vector, "vector")}, d)) return 0.0f;
  return op(Load<T>(d[0]));
}

template <class T>
void Lerp(const char* command, int32_t result, int32_t a, int32_t b, float s) {
  float* d[3];
  if (!Resolve(command,
               {Kind<T>::Of(result, "result vector"), Kind<T>::Of(a, "vector a"), Kind<T>::Of(b, "vector b")},
               d)) {
    return;
  }
  // s is not limited to 0..1: from 2 to 6, s = 0.25 gives 3 and s = 1.5 runs on to 8. Both inputs
  // are read before the write, so the result may be a or b.
  for (int i = 0; i < Kind<T>::kSize; ++i) d[0][i] = d[1][i] + (d[2][i] - d[1][i]) * s;
}

template <class T, class Op>
void Unary(const char* command, int32_t result, int32_t source, Op op) {
  float* d[2];
  if (!Resolve(command, {Kind<T>::Of(result, "result vector"), Kind<T>::Of(source, "source vector")}, d)) {
    return;
  }
  Store(d[0], op(Load<T>(d[1])));
}

template <class T, class Op>
void Bary(const char* command, int32_t result, int32_t a, int32_t b, int32_t c, float f, float g, Op op) {
  float* d[4];
  if (!Resolve(command,
               {Kind<T>::Of(result, "result vector"), Kind<T>::Of(a, "vector a"), Kind<T>::Of(b, "vector b"),
                Kind<T>::Of(c, "vector c")},
               d)) {
    return;
  }
  // f and g are passed on in the order given, after the three vectors, so any op used here must
  // take its arguments in that order.
  Store(d[0], op(Load<T>(d[1]), Load<T>(d[2]), Load<T>(d[3]), f, g));
}

template <class T, class Op>
void Spline(const char* command, int32_t result, int32_t a, int32_t b, int32_t c, int32_t dd, float s,
            Op op) {
  // The last vector's number is called dd because d is the pointer array. Catmull-Rom and Hermite
  // share this shape, and the op decides what the four vectors mean.
  float* d[5];
  if (!Resolve(command,
               {Kind<T>::Of(result, "result vector"), Kind<T>::Of(a, "vector a"), Kind<T>::Of(b, "vector b"),
                Kind<T>::Of(c, "vector c"), Kind<T>::Of(dd, "vector d")},
               d)) {
    return;
  }
  Store(d[0], op(Load<T>(d[1]), Load<T>(d[2]), Load<T>(d[3]), Load<T>(d[4]), s));
}

template <class T, class Op>
void Transform(const char* command, int32_t result, int32_t source, int32_t matrix, Op op) {
  float* d[3];
  // M4v makes a missing matrix raise the vector code here, since these are vector commands.
  if (!Resolve(command,
               {Kind<T>::Of(result, "result vector"), Kind<T>::Of(source, "source vector"),
                M4v(matrix, "matrix")},
               d)) {
    return;
  }
  Store(d[0], op(Load<T>(d[1]), Load<pm::Mat4>(d[2])));
}

// ---- Matrix helpers ----

// Overwrites one matrix with a freshly built value.
void Overwrite(const char* command, int32_t matrix, const pm::Mat4& value) {
  // The caller has built the value before this check runs, so a missing matrix costs the
  // calculation but stays untouched. What the matrix held before is replaced, not combined with
  // the new value.
  float* d[1];
  if (!Resolve(command, {M4(matrix, "matrix")}, d)) return;
  Store(d[0], value);
}

template <class Op>
void MatrixBinary(const char* command, int32_t result, int32_t a, int32_t b, Op op) {
  float* d[3];
  if (!Resolve(command, {M4(result, "result matrix"), M4(a, "matrix a"), M4(b, "matrix b")}, d)) return;
  Store(d[0], op(Load<pm::Mat4>(d[1]), Load<pm::Mat4>(d[2])));
}

void ScaleMatrixElements(const char* command, int32_t matrix, float factor) {
  float* d[1];
  if (!Resolve(command, {M4(matrix, "matrix")}, d)) return;
  // Covers all 16 elements, position and last column included, so this is plain arithmetic and not
  // a geometric scaling: doubling the identity puts 2 in the bottom corner too.
  for (int i = 0; i < 16; ++i) d[0][i] = d[0][i] * factor;
}

int32_t SameBytes(const char* command, int32_t a, int32_t b, bool wantEqual) {
  float* d[2];
  if (!Resolve(command, {M4(a, "matrix a"), M4(b, "matrix b")}, d)) return 0;
  // Compares bits, unlike the vector commands: 0 and -0 count as different, while two NaNs with
  // the same bits count as equal.
  bool equal = std::memcmp(d[0], d[1], sizeof(pm::Mat4)) == 0;
  return equal == wantEqual ? 1 : 0;
}

void LookAt(const char* command, int32_t result, int32_t eye, int32_t at, int32_t up, bool leftHanded) {
  float* d[4];
  // The codes differ within one command: a missing result raises 7802 and a missing eye, at or up
  // vector raises 7801.
  if (!Resolve(command,
               {M4(result, "result matrix"), V3(eye, "eye vector"), V3(at, "at vector"), V3(up, "up vector")},
               d)) {
    return;
  }
  pm::Vec3 e = Load<pm::Vec3>(d[1]), a = Load<pm::Vec3>(d[2]), u = Load<pm::Vec3>(d[3]);
  Store(d[0], leftHanded ? pm::MatrixLookAtLH(e, a, u) : pm::MatrixLookAtRH(e, a, u));
}

// Copies one of the current camera's matrices (0 projection, 1 view).
void CameraMatrix(const char* command, int32_t matrix, int which) {
  float* d[1];
  if (!Resolve(command, {M4v(matrix, "matrix")}, d)) return;
  // With no core data, no getter or no record for the current camera, the matrix keeps its
  // contents and no error is raised. The caller cannot tell this from a successful copy.
  if (!state.core || !state.cameraGetter) return;
  const float* record = state.cameraGetter(state.core->CurrentCamera);
  if (!record) return;
  // The two matrices lie one after the other: projection in floats 0-15 and view in 16-31. A
  // getter must therefore return at least 32 floats.
  std::memcpy(d[0], record + 16 * which, sizeof(pm::Mat4));
}

pm::Viewport CurrentViewport() {
  if (state.device) {
    platform::Viewport v = state.device->GetViewport();
    // The platform's viewport and the math library's are separate types, so the fields are carried
    // over one by one.
    return {v.x, v.y, v.width, v.height, v.minZ, v.maxZ};
  }
  // No device yet: the whole display, as a freshly made device's viewport.
  pm::Viewport whole{0, 0, 0, 0, 0.0f, 1.0f};
  if (state.core) {
    // A negative size has to become 0 before the cast, as -1 would turn into 4294967295 when made
    // unsigned.
    whole.Width = static_cast<uint32_t>(state.core->DisplayWidth > 0 ? state.core->DisplayWidth : 0);
    whole.Height = static_cast<uint32_t>(state.core->DisplayHeight > 0 ? state.core->DisplayHeight : 0);
  }
  return whole;
}

// The camera module's record entry, when its entry table offers one. Detected
// at compile time so that this module builds with or without that entry.
template <class Camera>
CameraRecordGetter CameraGetterFrom(const Camera& camera) {
  // The test depends on the template parameter, so when the entry is absent the first branch is
  // dropped instead of failing to compile. This would not work in an ordinary function.
  if constexpr (requires { camera.GetCameraRecordEntry(int32_t{}); }) {
    // The getter must be a plain function pointer, which a lambda can become as long as it
    // captures nothing. It can still reach a static, so the entry is kept here. A later call
    // rebinds it for getters already handed out as well.
    static decltype(camera.GetCameraRecordEntry) bound = nullptr;
    bound = camera.GetCameraRecordEntry;
    if (!bound) return nullptr;
    return [](int32_t number) -> const float* { return reinterpret_cast<const float*>(bound(number)); };
  } else {
    return nullptr;
  }
}

}  // namespace

// ---- Module entries ----

int32_t Constructor() {
  core::CoreData* core = core::GetCoreData();
  // Core data, link table and entry may each be absent. The device then ends up null, which
  // CurrentViewport allows for, and the return value is 1 all the same.
  state.deviceGetter = core && core->Links ? core->Links->display.GetDirect3DDevice : nullptr;
  state.device = state.deviceGetter ? state.deviceGetter() : nullptr;
  return 1;
}

// Leaves the table as it is: values live on until they are deleted, made again or the module's
// static state is torn down.
void Destructor() {}

void SetErrorHandler(core::ErrorHandlerState* errors) { state.errors = errors; }

void PassCoreData(core::CoreData* core) {
  state.core = core;
  // Set even when core is null, so missing values are reported from the first call on.
  state.report = true;
  if (core && core->Links) {
    CameraRecordGetter fromLinks = CameraGetterFrom(core->Links->camera);
    // A getter from the links replaces whichever was there. When the links offer none, the old one
    // is cleared if it too came from the links, while one set by SetCameraRecordGetter survives.
    if (fromLinks || state.cameraGetterFromLinks) {
      state.cameraGetter = fromLinks;
      state.cameraGetterFromLinks = true;
    }
  }
}

void VectorsRefreshD3D(int32_t mode) {
  // Other modes are ignored. Mode 1 fetches the device again first, then runs PassCoreData with
  // the core data already held, so that the camera getter is looked up afresh. The stored values
  // are not touched.
  if (mode != 1) return;
  Constructor();
  PassCoreData(state.core);
}

void SetCameraRecordGetter(CameraRecordGetter getter) {
  state.cameraGetter = getter;
  // Marks the getter as set by hand, which keeps PassCoreData from clearing it when the links have
  // no camera entry.
  state.cameraGetterFromLinks = false;
}

// Publishes the module's life-cycle entries and a few of its reads and writes as function pointers
// for other modules to call. A command left out here is not reachable through the link table. The
// table must outlive this call's reference only, as no pointer to it is kept.
void FillEntries(core::ModuleLinkTable& links) {
  auto& e = links.vectors;
  e.Constructor = &Constructor;
  e.Destructor = &Destructor;
  e.SetErrorHandler = &SetErrorHandler;
  e.PassCoreData = &PassCoreData;
  e.RefreshD3D = &VectorsRefreshD3D;
  e.VectorExists = &VectorExists;
  e.GetVector3 = &GetVector3;
  e.SetVector3 = &SetVector3;
  e.GetVector4 = &GetVector4;
  e.GetMatrix = &GetMatrix;
}

// ---- Making, deleting, testing ----

int32_t MakeVector2(int32_t vector) { return Make(vector, VectorKind::Vector2); }
int32_t MakeVector3(int32_t vector) { return Make(vector, VectorKind::Vector3); }
int32_t MakeVector4(int32_t vector) { return Make(vector, VectorKind::Vector4); }
int32_t MakeMatrix4(int32_t matrix) { return Make(matrix, VectorKind::Matrix4); }

// The kind is not checked, so this also removes a matrix or a larger vector under that number.
// That is why the other delete commands can simply call it. The result is 1 whether or not
// anything was there.
int32_t DeleteVector2(int32_t vector) {
  state.values.Remove(vector);
  return 1;
}
int32_t DeleteVector3(int32_t vector) { return DeleteVector2(vector); }
int32_t DeleteVector4(int32_t vector) { return DeleteVector2(vector); }
int32_t DeleteMatrix4(int32_t matrix) { return DeleteVector2(matrix); }

// Answers for any kind: a matrix number gives 1 as well. A caller that needs a vector still has to
// rely on the kind check of the command it calls next.
int32_t VectorExists(int32_t vector) { return state.values.Contains(vector) ? 1 : 0; }

// ---- Vector2 ----

void SetVector2(int32_t vector, float x, float y) {
  float* d[1];
  if (!Resolve("SetVector2", {V2(vector, nullptr)}, d)) return;
  d[0][0] = x;
  d[0][1] = y;
}
float GetXVector2(int32_t vector) { return GetComponent<pm::Vec2>("GetXVector2", vector, 0, "vector"); }
float GetYVector2(int32_t vector) { return GetComponent<pm::Vec2>("GetYVector2", vector, 1, "vector"); }
float* GetVector2(float* output, int32_t vector) { return GetWhole<pm::Vec2>("GetVector2", output, vector); }
void CopyVector2(int32_t destination, int32_t source) {
  Copy<pm::Vec2>("CopyVector2", destination, source);
}
void AddVector2(int32_t result, int32_t a, int32_t b) {
  Binary<pm::Vec2>("AddVector2", result, a, b, pm::Vec2Add);
}
void SubtractVector2(int32_t result, int32_t a, int32_t b) {
  Binary<pm::Vec2>("SubtractVector2", result, a, b, pm::Vec2Subtract);
}
void MultiplyVector2(int32_t vector, float factor) {
  MultiplyInPlace<pm::Vec2>("MultiplyVector2", vector, factor);
}
void DivideVector2(int32_t vector, float divisor) {
  // Multiplies by the reciprocal, so the last digit can differ from a true division. A divisor of
  // 0 raises no error: the factor is infinite, and a component that was 0 becomes NaN.
  MultiplyInPlace<pm::Vec2>("DivideVector2", vector, 1.0f / divisor);
}
void ScaleVector2(int32_t result, int32_t source, float factor) {
  ScaleInto<pm::Vec2>("ScaleVector2", result, source, factor);
}
int32_t IsEqualVector2(int32_t a, int32_t b) { return Equal<pm::Vec2>("IsEqualVector2", a, b, true); }
int32_t IsNotEqualVector2(int32_t a, int32_t b) {
  return Equal<pm::Vec2>("IsNotEqualVector2", a, b, false);
}
float DotProductVector2(int32_t a, int32_t b) {
  return Scalar2<pm::Vec2>("DotProductVector2", a, b, pm::Vec2Dot);
}
float GetCCWVector2(int32_t a, int32_t b) { return Scalar2<pm::Vec2>("GetCCWVector2", a, b, pm::Vec2CCW); }
float GetLengthVector2(int32_t vector) {
  return Scalar1<pm::Vec2>("GetLengthVector2", vector, pm::Vec2Length);
}
float GetLengthSquaredVector2(int32_t vector) {
  return Scalar1<pm::Vec2>("GetLengthSquaredVector2", vector, pm::Vec2LengthSq);
}
void LinearInterpolationVector2(int32_t result, int32_t a, int32_t b, float s) {
  Lerp<pm::Vec2>("LinearInterpolationVector2", result, a, b, s);
}
void MaximizeVector2(int32_t result, int32_t a, int32_t b) {
  Binary<pm::Vec2>("MaximizeVector2", result, a, b, pm::Vec2Maximize);
}
void MinimizeVector2(int32_t result, int32_t a, int32_t b) {
  Binary<pm::Vec2>("MinimizeVector2", result, a, b, pm::Vec2Minimize);
}
void NormalizeVector2(int32_t result, int32_t source) {
  Unary<pm::Vec2>("NormalizeVector2", result, source, pm::Vec2Normalize);
}
void GetBaryCentricCoordinatesVector2(int32_t result, int32_t a, int32_t b, int32_t c, float f, float g) {
  Bary<pm::Vec2>("GetBaryCentricCoordinatesVector2", result, a, b, c, f, g, pm::Vec2BaryCentric);
}
void CatmullRomVector2(int32_t result, int32_t a, int32_t b, int32_t c, int32_t d, float s) {
  Spline<pm::Vec2>("CatmullRomVector2", result, a, b, c, d, s, pm::Vec2CatmullRom);
}
void HermiteVector2(int32_t result, int32_t a, int32_t b, int32_t c, int32_t d, float s) {
  Spline<pm::Vec2>("HermiteVector2", result, a, b, c, d, s, pm::Vec2Hermite);
}
void TransformVectorCoordinates2(int32_t result, int32_t source, int32_t matrix) {
  Transform<pm::Vec2>("TransformVectorCoordinates2", result, source, matrix, pm::Vec2TransformCoord);
}

// ---- Vector3 ----

void SetVector3(int32_t vector, float x, float y, float z) {
  float* d[1];
  if (!Resolve("SetVector3", {V3(vector, "matrix")}, d)) return;
  d[0][0] = x;
  d[0][1] = y;
  d[0][2] = z;
}
float GetXVector3(int32_t vector) { return GetComponent<pm::Vec3>("GetXVector3", vector, 0, "vector"); }
float GetYVector3(int32_t vector) { return GetComponent<pm::Vec3>("GetYVector3", vector, 1, "vector"); }
float GetZVector3(int32_t vector) { return GetComponent<pm::Vec3>("GetZVector3", vector, 2, "vector"); }
float* GetVector3(float* output, int32_t vector) { return GetWhole<pm::Vec3>("GetVector3", output, vector); }
void CopyVector3(int32_t destination, int32_t source) {
  Copy<pm::Vec3>("CopyVector3", destination, source);
}
void AddVector3(int32_t result, int32_t a, int32_t b) {
  Binary<pm::Vec3>("AddVector3", result, a, b, pm::Vec3Add);
}
void SubtractVector3(int32_t result, int32_t a, int32_t b) {
  Binary<pm::Vec3>("SubtractVector3", result, a, b, pm::Vec3Subtract);
}
void MultiplyVector3(int32_t vector, float factor) {
  MultiplyInPlace<pm::Vec3>("MultiplyVector3", vector, factor);
}
void DivideVector3(int32_t vector, float divisor) {
  MultiplyInPlace<pm::Vec3>("DivideVector3", vector, 1.0f / divisor);
}
void ScaleVector3(int32_t result, int32_t source, float factor) {
  ScaleInto<pm::Vec3>("ScaleVector3", result, source, factor);
}
int32_t IsEqualVector3(int32_t a, int32_t b) { return Equal<pm::Vec3>("IsEqualVector3", a, b, true); }
int32_t IsNotEqualVector3(int32_t a, int32_t b) {
  return Equal<pm::Vec3>("IsNotEqualVector3", a, b, false);
}
float DotProductVector3(int32_t a, int32_t b) {
  return Scalar2<pm::Vec3>("DotProductVector3", a, b, pm::Vec3Dot);
}
void CrossProductVector3(int32_t result, int32_t a, int32_t b) {
  // Order matters: swapping a and b negates the result. The result may be a or b, since Binary
  // works on copies.
  Binary<pm::Vec3>("CrossProductVector3", result, a, b, pm::Vec3Cross);
}
float GetLengthVector3(int32_t vector) {
  return Scalar1<pm::Vec3>("GetLengthVector3", vector, pm::Vec3Length);
}
float GetLengthSquaredVector3(int32_t vector) {
  return Scalar1<pm::Vec3>("GetLengthSquaredVector3", vector, pm::Vec3LengthSq);
}
void LinearInterpolationVector3(int32_t result, int32_t a, int32_t b, float s) {
  Lerp<pm::Vec3>("LinearInterpolationVector3", result, a, b, s);
}
void MaximizeVector3(int32_t result, int32_t a, int32_t b) {
  Binary<pm::Vec3>("MaximizeVector3", result, a, b, pm::Vec3Maximize);
}
void MinimizeVector3(int32_t result, int32_t a, int32_t b) {
  Binary<pm::Vec3>("MinimizeVector3", result, a, b, pm::Vec3Minimize);
}
void NormalizeVector3(int32_t result, int32_t source) {
  Unary<pm::Vec3>("NormalizeVector3", result, source, pm::Vec3Normalize);
}
void GetBaryCentricCoordinatesVector3(int32_t result, int32_t a, int32_t b, int32_t c, float f, float g) {
  Bary<pm::Vec3>("GetBaryCentricCoordinatesVector3", result, a, b, c, f, g, pm::Vec3BaryCentric);
}
void CatmullRomVector3(int32_t result, int32_t a, int32_t b, int32_t c, int32_t d, float s) {
  Spline<pm::Vec3>("CatmullRomVector3", result, a, b, c, d, s, pm::Vec3CatmullRom);
}
void HermiteVector3(int32_t result, int32_t a, int32_t b, int32_t c, int32_t d, float s) {
  Spline<pm::Vec3>("HermiteVector3", result, a, b, c, d, s, pm::Vec3Hermite);
}
void TransformVectorCoordinates3(int32_t result, int32_t source, int32_t matrix) {
  Transform<pm::Vec3>("TransformVectorCoordinates3", result, source, matrix, pm::Vec3TransformCoord);
}
void TransformVectorNormalCoordinates3(int32_t result, int32_t source, int32_t matrix) {
  // The operation passed in is the one difference from TransformVectorCoordinates3; operand checks
  // and error codes are the same.
  Transform<pm::Vec3>("TransformVectorNormalCoordinates3", result, source, matrix, pm::Vec3TransformNormal);
}
void ProjectVector3(int32_t result, int32_t source, int32_t projection, int32_t view, int32_t world) {
  float* d[5];
  // All five numbers must resolve before the viewport is looked up, so a failure leaves the result
  // vector as it was. The matrices count as operands of a vector command and raise 7801 when
  // missing.
  if (!Resolve("ProjectVector3",
               {V3(result, "result vector"), V3(source, "source vector"), M4v(projection, "projection matrix"),
                M4v(view, "view matrix"), M4v(world, "world matrix")},
               d)) {
    return;
  }
  // The projected position depends on the device's viewport at the moment of the call, so the same
  // inputs can give another result after the viewport changes.
  Store(d[0], pm::Vec3Project(Load<pm::Vec3>(d[1]), CurrentViewport(), Load<pm::Mat4>(d[2]),
                              Load<pm::Mat4>(d[3]), Load<pm::Mat4>(d[4])));
}

// ---- Vector4 ----

void SetVector4(int32_t vector, float x, float y, float z, float w) {
  float* d[1];
  if (!Resolve("SetVector4", {V4(vector, nullptr)}, d)) return;
  d[0][0] = x;
  d[0][1] = y;
  d[0][2] = z;
  d[0][3] = w;
}
float GetXVector4(int32_t vector) { return GetComponent<pm::Vec4>("GetXVector4", vector, 0, "vector"); }
float GetYVector4(int32_t vector) { return GetComponent<pm::Vec4>("GetYVector4", vector, 1, "vector"); }
float GetZVector4(int32_t vector) { return GetComponent<pm::Vec4>("GetZVector4", vector, 2, nullptr); }
float GetWVector4(int32_t vector) { return GetComponent<pm::Vec4>("GetWVector4", vector, 3, nullptr); }
float* GetVector4(float* output, int32_t vector) { return GetWhole<pm::Vec4>("GetVector4", output, vector); }
void CopyVector4(int32_t destination, int32_t source) {
  Copy<pm::Vec4>("CopyVector4", destination, source);
}
void AddVector4(int32_t result, int32_t a, int32_t b) {
  Binary<pm::Vec4>("AddVector4", result, a, b, pm::Vec4Add);
}
void SubtractVector4(int32_t result, int32_t a, int32_t b) {
  Binary<pm::Vec4>("SubtractVector4", result, a, b, pm::Vec4Subtract);
}
void MultiplyVector4(int32_t vector, float factor) {
  MultiplyInPlace<pm::Vec4>("MultiplyVector4", vector, factor);
}
void DivideVector4(int32_t vector, float divisor) {
  MultiplyInPlace<pm::Vec4>("DivideVector4", vector, 1.0f / divisor);
}
void ScaleVector4(int32_t result, int32_t source, float factor) {
  ScaleInto<pm::Vec4>("ScaleVector4", result, source, factor);
}
int32_t IsEqualVector4(int32_t a, int32_t b) { return Equal<pm::Vec4>("IsEqualVector4", a, b, true); }
int32_t IsNotEqualVector4(int32_t a, int32_t b) {
  return Equal<pm::Vec4>("IsNotEqualVector4", a, b, false);
}
float GetLengthVector4(int32_t vector) {
  return Scalar1<pm::Vec4>("GetLengthVector4", vector, pm::Vec4Length);
}
float GetLengthSquaredVector4(int32_t vector) {
  return Scalar1<pm::Vec4>("GetLengthSquaredVector4", vector, pm::Vec4LengthSq);
}
void LinearInterpolationVector4(int32_t result, int32_t a, int32_t b, float s) {
  Lerp<pm::Vec4>("LinearInterpolationVector4", result, a, b, s);
}
void MaximizeVector4(int32_t result, int32_t a, int32_t b) {
  Binary<pm::Vec4>("MaximizeVector4", result, a, b, pm::Vec4Maximize);
}
void MinimizeVector4(int32_t result, int32_t a, int32_t b) {
  Binary<pm::Vec4>("MinimizeVector4", result, a, b, pm::Vec4Minimize);
}
void NormalizeVector4(int32_t result, int32_t source) {
  Unary<pm::Vec4>("NormalizeVector4", result, source, pm::Vec4Normalize);
}
void GetBaryCentricCoordinatesVector4(int32_t result, int32_t a, int32_t b, int32_t c, float f, float g) {
  Bary<pm::Vec4>("GetBaryCentricCoordinatesVector4", result, a, b, c, f, g, pm::Vec4BaryCentric);
}
void CatmullRomVector4(int32_t result, int32_t a, int32_t b, int32_t c, int32_t d, float s) {
  Spline<pm::Vec4>("CatmullRomVector4", result, a, b, c, d, s, pm::Vec4CatmullRom);
}
void HermiteVector4(int32_t result, int32_t a, int32_t b, int32_t c, int32_t d, float s) {
  Spline<pm::Vec4>("HermiteVector4", result, a, b, c, d, s, pm::Vec4Hermite);
}
void TransformVectorCoordinates4(int32_t result, int32_t source, int32_t matrix) {
  // Uses the full four-component transform where the 2- and 3-component commands use the
  // coordinate one, as this vector brings its own w.
  Transform<pm::Vec4>("TransformVectorCoordinates4", result, source, matrix, pm::Vec4Transform);
}

// ---- Matrix4 ----

void CopyMatrix(int32_t source, int32_t destination) {
  // The source comes first here, while CopyVector2, CopyVector3 and CopyVector4 take the
  // destination first. Swapping the arguments by habit overwrites the wrong matrix without an
  // error.
  float* d[2];
  if (!Resolve("CopyMatrix", {M4(source, "source matrix"), M4(destination, "destination matrix")}, d)) return;
  std::memmove(d[1], d[0], sizeof(pm::Mat4));
}

void AddMatrix(int32_t result, int32_t a, int32_t b) {
  MatrixBinary("AddMatrix", result, a, b, [](const pm::Mat4& x, const pm::Mat4& y) {
    pm::Mat4 r;
    // Adds every element, the last column included, so the sum of two ordinary transforms has 2 in
    // its bottom corner instead of 1.
    for (int i = 0; i < 16; ++i) r.Data()[i] = x.Data()[i] + y.Data()[i];
    return r;
  });
}

void SubtractMatrix(int32_t result, int32_t a, int32_t b) {
  MatrixBinary("SubtractMatrix", result, a, b, [](const pm::Mat4& x, const pm::Mat4& y) {
    pm::Mat4 r;
    for (int i = 0; i < 16; ++i) r.Data()[i] = x.Data()[i] - y.Data()[i];
    return r;
  });
}

void MultiplyMatrix(int32_t result, int32_t a, int32_t b) {
  // With row vectors the left matrix acts first: a is applied, then b. Swapping them generally
  // gives another transform.
  MatrixBinary("MultiplyMatrix", result, a, b, pm::MatrixMultiply);
}

// Chosen by its arguments: a matrix number and a factor land here, three numbers go to the matrix
// product above.
void MultiplyMatrix(int32_t matrix, float factor) { ScaleMatrixElements("MultiplyMatrix", matrix, factor); }

void DivideMatrix(int32_t matrix, float divisor) {
  // A zero divisor behaves as in the vector commands: elements become infinite, or NaN where they
  // were 0.
  ScaleMatrixElements("DivideMatrix", matrix, 1.0f / divisor);
}

int32_t IsEqualMatrix(int32_t a, int32_t b) { return SameBytes("IsEqualMatrix", a, b, true); }
int32_t IsNotEqualMatrix(int32_t a, int32_t b) { return SameBytes("IsNotEqualMatrix", a, b, false); }

void SetIdentityMatrix(int32_t matrix) { Overwrite("SetIdentityMatrix", matrix, pm::MatrixIdentity()); }

int32_t IsIdentityMatrix(int32_t matrix) {
  float* d[1];
  // A missing matrix gives 0, the same answer as a matrix that is not the identity.
  if (!Resolve("IsIdentityMatrix", {M4(matrix, "matrix")}, d)) return 0;
  return pm::MatrixIsIdentity(Load<pm::Mat4>(d[0])) ? 1 : 0;
}

void InverseMatrix(int32_t result, int32_t source) {
  float* d[2];
  if (!Resolve("InverseMatrix", {M4(result, "result matrix"), M4(source, "source matrix")}, d)) return;
  pm::Mat4 inverse;
  // A matrix without an inverse leaves the result as it was and raises nothing, so a caller that
  // needs to know must compare or prepare the result beforehand. The separate local keeps a failed
  // attempt out of the stored value.
  if (pm::MatrixInverse(Load<pm::Mat4>(d[1]), nullptr, &inverse)) Store(d[0], inverse);
}

void TransposeMatrix(int32_t result, int32_t source) {
  float* d[2];
  if (!Resolve("TransposeMatrix", {M4(result, "result matrix"), M4(source, "source matrix")}, d)) return;
  // The source is copied by Load first, so a matrix can be transposed onto itself.
  Store(d[0], pm::MatrixTranspose(Load<pm::Mat4>(d[1])));
}

void BuildLookAtRHMatrix(int32_t result, int32_t eye, int32_t at, int32_t up) {
  LookAt("BuildLookAtRHMatrix", result, eye, at, up, false);
}
void BuildLookAtLHMatrix(int32_t result, int32_t eye, int32_t at, int32_t up) {
  LookAt("BuildLookAtLHMatrix", result, eye, at, up, true);
}
void BuildOrthoRHMatrix(int32_t matrix, float width, float height, float zn, float zf) {
  Overwrite("BuildOrthoRHMatrix", matrix, pm::MatrixOrthoRH(width, height, zn, zf));
}
void BuildOrthoLHMatrix(int32_t matrix, float width, float height, float zn, float zf) {
  Overwrite("BuildOrthoLHMatrix", matrix, pm::MatrixOrthoLH(width, height, zn, zf));
}
void BuildPerspectiveRHMatrix(int32_t matrix, float width, float height, float zn, float zf) {
  Overwrite("BuildPerspectiveRHMatrix", matrix, pm::MatrixPerspectiveRH(width, height, zn, zf));
}
void BuildPerspectiveLHMatrix(int32_t matrix, float width, float height, float zn, float zf) {
  Overwrite("BuildPerspectiveLHMatrix", matrix, pm::MatrixPerspectiveLH(width, height, zn, zf));
}
void BuildPerspectiveFovRHMatrix(int32_t matrix, float fovY, float aspect, float zn, float zf) {
  Overwrite("BuildPerspectiveFovRHMatrix", matrix, pm::MatrixPerspectiveFovRH(fovY, aspect, zn, zf));
}
void BuildPerspectiveFovLHMatrix(int32_t matrix, float fovY, float aspect, float zn, float zf) {
  Overwrite("BuildPerspectiveFovLHMatrix", matrix, pm::MatrixPerspectiveFovLH(fovY, aspect, zn, zf));
}
void BuildReflectionMatrix(int32_t matrix, float a, float b, float c, float d) {
  Overwrite("BuildReflectionMatrix", matrix, pm::MatrixReflect({a, b, c, d}));
}

void BuildRotationAxisMatrix(int32_t result, int32_t axis, float angle) {
  float* d[2];
  if (!Resolve("BuildRotationAxisMatrix", {M4(result, "result matrix"), V3(axis, "rotation axis vector")}, d)) {
    return;
  }
  // The angle goes to the math library unconverted and is therefore in radians, while rotation.cpp
  // converts its degrees before calling the same function.
  Store(d[0], pm::MatrixRotationAxis(Load<pm::Vec3>(d[1]), angle));
}

// Replaces the matrix with a pure rotation and does not turn what it held. The angle is in radians
// here and in the Y, Z and yaw-pitch-roll commands below: a quarter turn is 1.5708, not 90.
void RotateXMatrix(int32_t matrix, float angle) {
  Overwrite("RotateXMatrix", matrix, pm::MatrixRotationX(angle));
}
void RotateYMatrix(int32_t matrix, float angle) {
  Overwrite("RotateYMatrix", matrix, pm::MatrixRotationY(angle));
}
void RotateZMatrix(int32_t matrix, float angle) {
  Overwrite("RotateZMatrix", matrix, pm::MatrixRotationZ(angle));
}
void RotateYawPitchRollMatrix(int32_t matrix, float yaw, float pitch, float roll) {
  Overwrite("RotateYawPitchRollMatrix", matrix, pm::MatrixRotationYawPitchRoll(yaw, pitch, roll));
}
// Builds a scaling matrix in place of the old contents. To multiply the existing elements by a
// number, use MultiplyMatrix with a factor.
void ScaleMatrix(int32_t matrix, float x, float y, float z) {
  Overwrite("ScaleMatrix", matrix, pm::MatrixScaling(x, y, z));
}
// Also starts afresh: any rotation in the matrix is lost, so a combined transform needs a second
// matrix and MultiplyMatrix.
void TranslateMatrix(int32_t matrix, float x, float y, float z) {
  Overwrite("TranslateMatrix", matrix, pm::MatrixTranslation(x, y, z));
}

void GetWorldMatrix(int32_t matrix) {
  float* d[1];
  if (!Resolve("GetWorldMatrix", {M4v(matrix, "matrix")}, d)) return;
  // No world transform is kept in this module, so the answer is the identity each time.
  Store(d[0], pm::MatrixIdentity());
}

void GetViewMatrix(int32_t matrix) { CameraMatrix("GetViewMatrix", matrix, 1); }
void GetProjectionMatrix(int32_t matrix) { CameraMatrix("GetProjectionMatrix", matrix, 0); }

// The output must hold 16 floats. On failure it is filled with zeros, which GetMatrixElement
// relies on for its own result.
float* GetMatrix(float* output, int32_t matrix) {
  float* d[1];
  if (!Resolve("GetMatrix", {M4v(matrix, nullptr)}, d)) {
    std::memset(output, 0, sizeof(pm::Mat4));
    return output;
  }
  std::memcpy(output, d[0], sizeof(pm::Mat4));
  return output;
}

float GetMatrixElement(int32_t matrix, int32_t index) {
  const Value* value = state.values.Find(matrix);
  // Checked here before GetMatrix so that a vector number raises the matrix code; Resolve would
  // have raised the vector code for it. A missing number passes this test and is reported by
  // GetMatrix.
  if (value && value->kind != VectorKind::Matrix4) {
    core::RaiseRunTimeError(kErrorMatrix);
    return 0.0f;
  }
  float elements[16];
  GetMatrix(elements, matrix);
  // Tested after the read, so a missing matrix is reported even when the index is bad as well. A
  // bad index alone gives 0 without an error. Elements count along the rows: index 12 is row 3,
  // column 0, the x position.
  if (index < 0 || index > 15) return 0.0f;
  return elements[index];
}

}  // namespace engine::vectors
