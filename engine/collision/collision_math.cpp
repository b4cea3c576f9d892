/*
 * Builds 4 x 4 matrices, multiplies them and applies them to points and directions. The builders
 * overwrite all 16 elements, so a combined transform is made by building its parts separately and
 * multiplying them, with the part to be applied first on the right. The point and direction
 * functions use the upper three rows and do no perspective division.
 */
#include "engine/collision/collision_math.h"

namespace engine::collision {

// Dividing by c.c cancels the length of c, so the normals need not be unit length for the
// projection itself. With a = (1,0,0), b = (0,1,0) and v = (3,4,5), c is (0,0,1) and the result
// (0,0,5).
Vector3 CreaseProjection(const Vector3& a, const Vector3& b, const Vector3& v) {
  Vector3 c = Cross(a, b);
  float cc = Dot(c, c);
  // For unit normals c.c is the squared sine of the angle between them, so planes within about
  // 0.18 degrees of parallel give zero instead of a division by almost nothing.
  if (cc > 0.00001f) return c * (Dot(c, v) / cc);
  return Vector3{};
}

float GetCollisionMatrixElement(const CollisionMatrix& matrix, int row, int column) {
  if (row < 0 || row > 3 || column < 0 || column > 3) return 0.0f;
  return matrix.m[row * 4 + column];
}

void SetCollisionMatrixElement(CollisionMatrix& matrix, int row, int column, float value) {
  if (row < 0 || row > 3 || column < 0 || column > 3) return;
  matrix.m[row * 4 + column] = value;
}

namespace {

struct Angles {
  float sa, ca, sb, cb, sc, cc;
};

Angles SinesAndCosines(float a, float b, float c) {
  float ra = a * kCollisionDegree;
  float rb = b * kCollisionDegree;
  float rc = c * kCollisionDegree;
  return Angles{std::sin(ra), std::cos(ra), std::sin(rb), std::cos(rb), std::sin(rc), std::cos(rc)};
}

// Resets the fourth row and column too, so a translation already in the matrix is lost.
void SetRows(CollisionMatrix& matrix, const float (&rows)[9]) {
  float* m = matrix.m;
  m[0] = rows[0]; m[1] = rows[1]; m[2] = rows[2]; m[3] = 0.0f;
  m[4] = rows[3]; m[5] = rows[4]; m[6] = rows[5]; m[7] = 0.0f;
  m[8] = rows[6]; m[9] = rows[7]; m[10] = rows[8]; m[11] = 0.0f;
  m[12] = 0.0f; m[13] = 0.0f; m[14] = 0.0f; m[15] = 1.0f;
}

}  // namespace

// The rows are the product Rz Ry Rx written out. With c = 90 and the other angles 0, (1,0,0) turns
// to (0,1,0), apart from rounding.
void MakeCollisionRotation(CollisionMatrix& matrix, float a, float b, float c) {
  Angles s = SinesAndCosines(a, b, c);
  float rows[9] = {
      s.cb * s.cc, s.sa * s.sb * s.cc - s.ca * s.sc, s.ca * s.sb * s.cc + s.sa * s.sc,
      s.cb * s.sc, s.ca * s.cc + s.sa * s.sb * s.sc, s.ca * s.sb * s.sc - s.sa * s.cc,
      -s.sb,       s.sa * s.cb,                      s.ca * s.cb};
  SetRows(matrix, rows);
}

// Takes the same angles as the forward rotation, not negated ones; its rows are the forward
// matrix's columns.
void MakeCollisionInverseRotation(CollisionMatrix& matrix, float a, float b, float c) {
  Angles s = SinesAndCosines(a, b, c);
  float rows[9] = {
      s.cb * s.cc,                      s.cb * s.sc,                      -s.sb,
      s.sa * s.sb * s.cc - s.ca * s.sc, s.ca * s.cc + s.sa * s.sb * s.sc, s.sa * s.cb,
      s.ca * s.sb * s.cc + s.sa * s.sc, s.ca * s.sb * s.sc - s.sa * s.cc, s.ca * s.cb};
  SetRows(matrix, rows);
}

void MakeCollisionTranslation(CollisionMatrix& matrix, float x, float y, float z) {
  matrix = CollisionMatrix{};
  matrix.m[3] = x;
  matrix.m[7] = y;
  matrix.m[11] = z;
}

void MakeCollisionScale(CollisionMatrix& matrix, float x, float y, float z) {
  matrix = CollisionMatrix{};
  matrix.m[0] = x;
  matrix.m[5] = y;
  matrix.m[10] = z;
}

Vector3 TransformCollisionPoint(const CollisionMatrix& matrix, float x, float y, float z) {
  const float* m = matrix.m;
  return Vector3{m[0] * x + m[1] * y + m[2] * z + m[3],
                 m[4] * x + m[5] * y + m[6] * z + m[7],
                 m[8] * x + m[9] * y + m[10] * z + m[11]};
}

Vector3 TransformCollisionPoint(const CollisionMatrix& matrix, const Vector3& point) {
  return TransformCollisionPoint(matrix, point.x, point.y, point.z);
}

Vector3 RotateCollisionVector(const CollisionMatrix& matrix, const Vector3& v) {
  const float* m = matrix.m;
  return Vector3{m[0] * v.x + m[1] * v.y + m[2] * v.z,
                 m[4] * v.x + m[5] * v.y + m[6] * v.z,
                 m[8] * v.x + m[9] * v.y + m[10] * v.z};
}

void MultiplyCollisionMatrix(const CollisionMatrix& a, const CollisionMatrix& b, CollisionMatrix& result) {
  // Built aside because the result may be an operand, and writing in place would change elements
  // that later sums still read. Order matters: with a moving x by 10 and b scaling by 2, x = 1
  // becomes 12, but 22 with the operands swapped.
  CollisionMatrix product;
  for (int i = 0; i < 4; ++i) {
    for (int j = 0; j < 4; ++j) {
      float sum = 0.0f;
      for (int k = 0; k < 4; ++k) sum += a.m[i * 4 + k] * b.m[k * 4 + j];
      product.m[i * 4 + j] = sum;
    }
  }
  result = product;
}

}  // namespace engine::collision
