#pragma once
#include <cmath>
#include <cstdint>

// The collision library's own small vector and matrix algebra. It is kept
// apart from the engine's maths on purpose: its matrix is column-vector
// shaped (translation in the fourth column) and its degree constant is the
// single-precision value below. Every operation is plain float32 arithmetic
// evaluated left to right.
namespace engine::collision {

// Degrees to radians, taken at single precision.
inline constexpr float kCollisionDegree = 0.017453292f;

struct Vector3 {
  float x = 0.0f;
  float y = 0.0f;
  float z = 0.0f;
};

inline Vector3 MakeVector(float x, float y, float z) { return Vector3{x, y, z}; }
inline Vector3 operator+(const Vector3& a, const Vector3& b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
inline Vector3 operator-(const Vector3& a, const Vector3& b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
inline Vector3 operator*(const Vector3& a, float s) { return {a.x * s, a.y * s, a.z * s}; }
inline Vector3 operator-(const Vector3& a) { return {-a.x, -a.y, -a.z}; }
inline bool operator==(const Vector3& a, const Vector3& b) { return a.x == b.x && a.y == b.y && a.z == b.z; }

inline float Dot(const Vector3& a, const Vector3& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
inline float LengthSquared(const Vector3& a) { return Dot(a, a); }
inline float Length(const Vector3& a) { return std::sqrt(LengthSquared(a)); }
inline Vector3 Cross(const Vector3& a, const Vector3& b) {
  return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
// Component by component.
inline Vector3 MultiplyEach(const Vector3& a, const Vector3& b) { return {a.x * b.x, a.y * b.y, a.z * b.z}; }
inline Vector3 DivideEach(const Vector3& a, const Vector3& b) { return {a.x / b.x, a.y / b.y, a.z / b.z}; }
// Divides by the length; a vector of length 0 is left unchanged.
inline Vector3 Normalise(const Vector3& a) {
  float length = Length(a);
  if (length == 0.0f) return a;
  return {a.x / length, a.y / length, a.z / length};
}
inline float Component(const Vector3& a, int axis) { return axis == 0 ? a.x : (axis == 1 ? a.y : a.z); }
inline void SetComponent(Vector3& a, int axis, float value) {
  if (axis == 0) a.x = value;
  else if (axis == 1) a.y = value;
  else a.z = value;
}

// The part of v along the crease of two planes with normals a and b
// (c = a x b; v becomes c (c.v) / (c.c), or 0 when the planes are nearly parallel).
Vector3 CreaseProjection(const Vector3& a, const Vector3& b, const Vector3& v);

// A 4 x 4 matrix stored row by row (element (r, c) is value 4r + c). Points are
// column vectors (x, y, z, 1), so the translation sits in the fourth column.
struct CollisionMatrix {
  float m[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
};

// Row and column outside 0..3 read as 0 and are not written.
float GetCollisionMatrixElement(const CollisionMatrix& matrix, int row, int column);
void SetCollisionMatrixElement(CollisionMatrix& matrix, int row, int column, float value);
// Rotation by a about x, then b about y, then c about z (degrees).
void MakeCollisionRotation(CollisionMatrix& matrix, float a, float b, float c);
// The transpose of the rotation above, i.e. its inverse.
void MakeCollisionInverseRotation(CollisionMatrix& matrix, float a, float b, float c);
void MakeCollisionTranslation(CollisionMatrix& matrix, float x, float y, float z);
void MakeCollisionScale(CollisionMatrix& matrix, float x, float y, float z);
// Transforms a point, translation included.
Vector3 TransformCollisionPoint(const CollisionMatrix& matrix, const Vector3& point);
Vector3 TransformCollisionPoint(const CollisionMatrix& matrix, float x, float y, float z);
// The upper 3 x 3 block only (directions and normals).
Vector3 RotateCollisionVector(const CollisionMatrix& matrix, const Vector3& v);
// result = a x b: transforming by the result is transforming by b, then by a.
// The result may be one of the operands.
void MultiplyCollisionMatrix(const CollisionMatrix& a, const CollisionMatrix& b, CollisionMatrix& result);

}  // namespace engine::collision
