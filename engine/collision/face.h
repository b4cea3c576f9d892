#pragma once
#include <cstdint>

#include "engine/collision/bounds.h"
#include "engine/collision/collision_math.h"
#include "engine/collision/result_list.h"

// Collision triangles and the triangle-level tests. Every tolerance is
// 0.00001 unless stated otherwise; all points are in the shape's local space.
namespace engine::collision {

// The corners and plane of a face: what the ray tests read.
struct FaceGeometry {
  Vector3 first, second, third;
  Vector3 normal;            // unit: (second - first) x (third - first) normalised
  float planeConstant = 0;   // normal . p + planeConstant = 0 on the plane
};

struct Face : FaceGeometry {
  Face() = default;
  virtual ~Face() = default;
  Face(const Face&) = delete;
  Face& operator=(const Face&) = delete;

  virtual Face* NextFace() const { return next; }

  uint8_t active = 0;        // a face with 0 is never hit
  int32_t faceNumber = 0;
  Face* next = nullptr;
};

// The face kind that tree leaves hold.
struct TreeFace : Face {
  Face* NextFace() const override { return next; }
};

// An owned singly linked list of faces, freed without recursion.
class FaceList {
 public:
  FaceList() = default;
  explicit FaceList(Face* head) : head_(head) {}
  ~FaceList() { Clear(); }
  FaceList(FaceList&& other) noexcept : head_(other.Release()) {}
  FaceList& operator=(FaceList&& other) noexcept {
    if (this != &other) {
      Clear();
      head_ = other.Release();
    }
    return *this;
  }
  FaceList(const FaceList&) = delete;
  FaceList& operator=(const FaceList&) = delete;

  Face* Head() const { return head_; }
  bool Empty() const { return head_ == nullptr; }
  // Puts an owned face at the head of the list.
  void PushFront(Face* face) {
    face->next = head_;
    head_ = face;
  }
  // Hands the chain over to the caller.
  Face* Release() {
    Face* head = head_;
    head_ = nullptr;
    return head;
  }
  void Clear() { FreeFaces(head_); head_ = nullptr; }
  int32_t Count() const;

  // Frees every face of a chain.
  static void FreeFaces(Face* head);

 private:
  Face* head_ = nullptr;
};

// Fills the face; 0 (the caller drops the face) when the corners are
// collinear or two of them coincide.
uint8_t SetFace(Face& face, int32_t faceNumber, const Vector3& first, const Vector3& second, const Vector3& third);
// Sets a face from vertex data as the shapes' vertex builds do: a degenerate
// triangle keeps normal (0, 1, 0) and a clear active flag.
void SetFaceFromVertices(Face& face, int32_t faceNumber, const Vector3& p0, const Vector3& p1, const Vector3& p2);
// Inside or on the edges (0.00001 / edge length of slack).
uint8_t PointInFace(const Face& face, const Vector3& point);

// PointInFace on bare geometry.
inline bool PointInTriangle(const FaceGeometry& face, const Vector3& point) {
  constexpr float kTolerance = 0.00001f;
  const Vector3* corners[3] = {&face.first, &face.second, &face.third};
  for (int i = 0; i < 3; ++i) {
    const Vector3& s = *corners[i];
    Vector3 e = *corners[(i + 1) % 3] - s;
    if (Dot(Cross(face.normal, e), point - s) < -kTolerance) return false;
  }
  return true;
}

// The segment test of IntersectFaceRay on an active face's geometry: true
// with the distance along the direction and the point when the segment
// crosses from the front side to the back side inside the face and
// wanted(distance) holds (asked before the point is tested against the edges).
template <typename Wanted>
inline bool RayCrossesTriangle(const FaceGeometry& face, const Vector3& start, const Vector3& segment,
                               const Vector3& direction, Wanted&& wanted, float& distance, Vector3& point) {
  constexpr float kTolerance = 0.00001f;
  const Vector3& n = face.normal;
  float s = Dot(n, start) + face.planeConstant;
  float e = Dot(n, start + segment) + face.planeConstant;
  if (s < -kTolerance || e > kTolerance || e >= s) return false;
  float den = -Dot(n, direction);
  float t = (den < -kTolerance || den > kTolerance) ? s / den : 0.0f;
  if (!wanted(t)) return false;
  Vector3 k = start + direction * t;
  if (!PointInTriangle(face, k)) return false;
  distance = t;
  point = k;
  return true;
}
// A segment crossing the face from its front side to its back side.
uint8_t IntersectFaceRay(const Face& face, const Vector3& start, const Vector3& segment, const Vector3& direction,
                         CollisionResultList& results);
// A sphere of the radius whose centre moves from start along the segment;
// ratios (or null) stretch the face on each axis.
uint8_t SweepSphereFace(const Face& face, const Vector3& start, const Vector3& segment, const Vector3& direction,
                        float radius, const Vector3* ratios, CollisionResultList& results);
uint8_t SphereTouchesFace(const Face& face, const Vector3& centre, float radius, const Vector3& ratios);
// Another triangle, given in this face's space.
uint8_t IntersectFaceTriangle(const Face& face, const Vector3& a, const Vector3& b, const Vector3& c);
uint8_t SegmentInFace(const Face& face, const Vector3& p, const Vector3& q);

struct Point2 {
  float u = 0.0f;
  float v = 0.0f;
};
// The segment start + l movement, l in 0..1, against a 2D triangle of either winding.
uint8_t ClipSegmentTriangle2D(const Point2& a, const Point2& b, const Point2& c, const Point2& start,
                              const Point2& movement);

}  // namespace engine::collision
