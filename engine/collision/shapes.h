#pragma once
#include <cstdint>
#include <vector>

#include "engine/collision/bounds.h"
#include "engine/collision/byte_io.h"
#include "engine/collision/collision_math.h"
#include "engine/collision/face.h"
#include "engine/collision/result_list.h"

// The collision shapes. Each works in its object's local space; the record
// that owns it moves queries in and hits out.
namespace engine::collision {

// A query's segment: the full vector from start to end and its length.
struct CollisionSegment {
  Vector3 vector;
  float length = 0.0f;
};

struct CollisionObjectPlacement;
struct CollisionLimbMesh;

// The 3D object engine's operations that the bounds display needs. The
// library fills them at its start; a null entry is skipped (answers 0).
struct CollisionEngineServices {
  void (*MakeObjectSphere)(int32_t object, float diameter) = nullptr;
  void (*MakeObjectBox)(int32_t object, float width, float height, float depth) = nullptr;
  void (*OffsetLimb)(int32_t object, int32_t limb, float x, float y, float z) = nullptr;
  int32_t (*ObjectExist)(int32_t object) = nullptr;
  int32_t (*MeshExist)(int32_t mesh) = nullptr;
  void (*MakeMeshFromObject)(int32_t mesh, int32_t object) = nullptr;
  void (*AddLimb)(int32_t object, int32_t limb, int32_t mesh) = nullptr;
  void (*DeleteMesh)(int32_t mesh) = nullptr;
  void (*DeleteObject)(int32_t object) = nullptr;
  // What set-up, update and the bounds display read and do.
  // 0 when the 3D object has no record; otherwise its placement.
  int32_t (*ObjectPlacement)(int32_t object, CollisionObjectPlacement* placement) = nullptr;
  // 0 when the 3D object has no record; otherwise rebuilds its world matrix and
  // lists the meshes of its limbs (an instance's source limbs), strips already
  // converted into triangle lists.
  int32_t (*ObjectLimbMeshes)(int32_t object, std::vector<CollisionLimbMesh>* meshes) = nullptr;
  void (*PositionObject)(int32_t object, float x, float y, float z) = nullptr;
  void (*RotateObject)(int32_t object, float x, float y, float z) = nullptr;
  void (*ScaleObject)(int32_t object, float x, float y, float z) = nullptr;  // percent
  void (*MakeObjectFromMesh)(int32_t object, int32_t mesh, int32_t image) = nullptr;
  void (*SetObjectWireframe)(int32_t object, int32_t on) = nullptr;
  void (*SetObjectCull)(int32_t object, int32_t mode) = nullptr;
};

// A 3D object's placement as a record copies it.
struct CollisionObjectPlacement {
  Vector3 position;
  Vector3 angles;      // degrees
  Vector3 scaledSize;  // size on each axis with the object's scale
};

// One limb's mesh as set-up reads it. The data stay the object engine's.
struct CollisionLimbMesh {
  const uint8_t* vertices = nullptr;
  size_t vertexBytes = 0;  // bytes readable at vertices
  int32_t vertexCount = 0;
  int32_t vertexSize = 0;
  const uint16_t* indices = nullptr;  // null: not indexed
  int32_t indexCount = 0;
  // The limb's own transform, row by row; a point is the row vector (x, y, z, 1)
  // times it, then divided by w.
  float transform[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
};
CollisionEngineServices& EngineServices();

// Shape kinds as the collision file numbers them.
enum class ShapeType : int32_t { kPolygons = 0, kSphere = 1, kBox = 2, kTree = 4 };

// The base of the four shapes.
class CollisionObject {
 public:
  virtual ~CollisionObject() = default;
  CollisionObject() = default;
  CollisionObject(const CollisionObject&) = delete;
  CollisionObject& operator=(const CollisionObject&) = delete;

  virtual ShapeType Type() const = 0;
  // Both builds own what they are given and release it (or keep it) as the shape's kind says.
  virtual void BuildFromFaces(FaceList faces) = 0;
  virtual void BuildFromVertices(std::vector<Vector3> vertices) = 0;
  // True on a hit, which goes to the results through AddHit. The flag is not used.
  virtual bool IntersectRay(const Vector3& start, const CollisionSegment& segment, const Vector3& direction,
                            const Vector3& inverseSegment, int32_t flag, CollisionResultList& results) = 0;
  // A sphere of the radius moving along the segment; scale is the object's
  // scale x, y, z or null.
  virtual bool IntersectSweptSphere(const Vector3& start, const CollisionSegment& segment, const Vector3& direction,
                                    const Vector3& inverseSegment, float radius, const Vector3* scale,
                                    CollisionResultList& results) = 0;
  virtual void ShowBounds(int32_t object) = 0;
  // The shape's block of the collision file.
  virtual bool WriteShape(ByteWriter& file) const = 0;
  // False when the block is cut short (the shape is then left empty) or, for
  // the box, when its version byte is not 1.
  virtual bool ReadShape(ByteReader& file) = 0;

  float originRadius = 0.0f;  // largest distance of a vertex from the local origin
};

class CollisionSphere : public CollisionObject {
 public:
  ShapeType Type() const override { return ShapeType::kSphere; }
  void BuildFromFaces(FaceList faces) override;
  void BuildFromVertices(std::vector<Vector3> vertices) override;
  bool IntersectRay(const Vector3& start, const CollisionSegment& segment, const Vector3& direction,
                    const Vector3& inverseSegment, int32_t flag, CollisionResultList& results) override;
  bool IntersectSweptSphere(const Vector3& start, const CollisionSegment& segment, const Vector3& direction,
                            const Vector3& inverseSegment, float radius, const Vector3* scale,
                            CollisionResultList& results) override;
  void ShowBounds(int32_t object) override;
  bool WriteShape(ByteWriter& file) const override;
  bool ReadShape(ByteReader& file) override;

  // transform maps the other object's local points into this one's local frame.
  bool CheckSphereSphere(const CollisionSphere& other, float otherScale, float thisScale,
                         const CollisionMatrix& transform) const;
  // transform maps the other object's points into this object's rotated frame at world size.
  // Faces whose plane is clearly out of reach are passed over first (see
  // SetSphereFacePlaneCull); the answer is the same with or without that.
  bool CheckSphereFaces(const Face* faces, const Vector3& scale, float largestScale,
                        const CollisionMatrix& transform) const;

  float radius = 0.0f;
  Vector3 centre;

 private:
  void Measure(const std::vector<Vector3>& vertices);
};

// Switches the sphere-against-faces test's first look at each face's plane
// (on by default); off, every active face is tested in full.
void SetSphereFacePlaneCull(bool on);

class CollisionBox : public CollisionObject {
 public:
  ShapeType Type() const override { return ShapeType::kBox; }
  void BuildFromFaces(FaceList faces) override;
  void BuildFromVertices(std::vector<Vector3> vertices) override;
  bool IntersectRay(const Vector3& start, const CollisionSegment& segment, const Vector3& direction,
                    const Vector3& inverseSegment, int32_t flag, CollisionResultList& results) override;
  bool IntersectSweptSphere(const Vector3& start, const CollisionSegment& segment, const Vector3& direction,
                            const Vector3& inverseSegment, float radius, const Vector3* scale,
                            CollisionResultList& results) override;
  void ShowBounds(int32_t object) override;
  bool WriteShape(ByteWriter& file) const override;
  bool ReadShape(ByteReader& file) override;

  bool CheckBoxBox(const CollisionBounds& other, const Vector3& thisScale, const Vector3& otherScale,
                   const CollisionMatrix& otherToThis, const CollisionMatrix& thisToOther) const;
  bool CheckBoxSphere(const CollisionSphere& sphere, const Vector3& thisScale, float sphereLargestScale,
                      const CollisionMatrix& transform) const;
  // transform maps the other object's points into this box's unscaled local frame.
  bool CheckBoxFaces(const Face* faces, const CollisionMatrix& transform) const;

  CollisionBounds bounds;  // empty until built

 private:
  void Measure(const std::vector<Vector3>& vertices);
};

class CollisionPolygon : public CollisionObject {
 public:
  ShapeType Type() const override { return ShapeType::kPolygons; }
  void BuildFromFaces(FaceList faces) override;
  void BuildFromVertices(std::vector<Vector3> vertices) override;
  bool IntersectRay(const Vector3& start, const CollisionSegment& segment, const Vector3& direction,
                    const Vector3& inverseSegment, int32_t flag, CollisionResultList& results) override;
  bool IntersectSweptSphere(const Vector3& start, const CollisionSegment& segment, const Vector3& direction,
                            const Vector3& inverseSegment, float radius, const Vector3* scale,
                            CollisionResultList& results) override;
  void ShowBounds(int32_t object) override;
  bool WriteShape(ByteWriter& file) const override;
  bool ReadShape(ByteReader& file) override;

  // transform maps the other object's points into this polygon's unscaled local frame.
  bool CheckPolygonFaces(const Face* faces, const CollisionMatrix& transform) const;

  const Face* Faces() const { return faces.Head(); }

  FaceList faces;
  CollisionBounds bounds;  // around every vertex, widened by 0.0001
};

// Helpers the shapes share.
// Largest distance of any vertex from the local origin (0 with none).
float OriginRadius(const std::vector<Vector3>& vertices);
float OriginRadiusOfFaces(const Face* faces);
// The box around the vertices, widened by 0.0001 (stays empty with none).
CollisionBounds BoundsWithMargin(const std::vector<Vector3>& vertices);
// Every face's three corners, in list order.
std::vector<Vector3> CornersOf(const Face* faces);
// One face per three vertices, each put at the head (so the list runs from
// the last triangle to the first); leftover vertices make no face.
template <typename FaceKind>
FaceList FacesFromVertices(const std::vector<Vector3>& vertices) {
  FaceList list;
  const size_t triangles = vertices.size() / 3;
  for (size_t i = 0; i < triangles; ++i) {
    Face* face = new FaceKind();
    SetFaceFromVertices(*face, static_cast<int32_t>(i), vertices[3 * i], vertices[3 * i + 1], vertices[3 * i + 2]);
    list.PushFront(face);
  }
  return list;
}
void WriteFace(ByteWriter& file, const Face& face);
// Reads one face record; false when it is cut short.
bool ReadFace(ByteReader& file, Face& face);
inline constexpr int64_t kFaceRecordSize = 57;

}  // namespace engine::collision
