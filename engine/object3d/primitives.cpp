/*
 * Builds the ready-made objects, from spheres and boxes to cones, and makes objects out of a
 * stored mesh, another object's limb or an empty vertex layout. The makers share one path: an
 * empty object is created, the mesh of its root limb is filled, SetupNewObject takes the finished
 * geometry, and collision, culling and texture are set last. The order matters because the later
 * steps work on an object that is already set up, so a step that reports failure ends the maker
 * early. At the end, the makers and some mesh helpers are put in a table of function pointers for
 * other modules to call.
 */
#include "engine/object3d/primitives.h"

#include <cmath>
#include <cstring>

#include "engine/core/error.h"
#include "engine/object3d/appearance.h"
#include "engine/object3d/frame.h"
#include "engine/object3d/geometry_builders.h"
#include "engine/object3d/library.h"
#include "engine/object3d/mesh_settings.h"
#include "engine/object3d/object3d.h"
#include "engine/object3d/vertex_format.h"
#include "platform/math/math.h"

namespace engine::object3d {

namespace pm = platform::math;

namespace {

// Each of the four channels is 255, so the value is opaque white in any channel order.
constexpr uint32_t kWhite = 0xFFFFFFFFu;

// A new object with a root limb of that name and an empty mesh; null when the
// number is refused (its error recorded).
MeshRecord* BeginObject(int32_t object, const char* limbName) {
  if (!CreateEmptyObject(object, limbName)) return nullptr;
  // The root frame keeps the mesh; callers fill it in place through this pointer and do not free
  // it.
  return ObjectInSlot(object)->rootFrame->mesh;
}

void CollisionBoxes(int32_t object) {
  ObjectRecord* record = ObjectInSlot(object);
  if (!record) return;
  core::ModuleLinkTable* links = Links();
  // Both the link table and its entry can be null, so each is tested before the call; otherwise
  // the fields are written directly.
  if (links && links->world.SetObjectCollisionToBoxes) {
    links->world.SetObjectCollisionToBoxes(record);
  } else {
    record->bounds.collisionShape = 2;
    record->bounds.sphereFlag = 0;
  }
}

// The radius serves both as the mesh size and as the size given to SetupNewObject. Unlike the box
// and the plane, a sphere does not go through CollisionBoxes.
void MakeSphere(int32_t object, float diameter, int32_t rows, int32_t segments) {
  MeshRecord* mesh = BeginObject(object, "sphere");
  if (!mesh) return;
  const float radius = diameter / 2.0f;
  if (!MakeSphereMesh(true, mesh, 0, 0, 0, radius, rows, segments, kFvfPrimitive, kWhite)) return;
  if (!SetupNewObject(object, radius)) return;
  TextureObject(object, 0);
}

void MakeBox(int32_t object, float width, float height, float depth, float focus) {
  MeshRecord* mesh = BeginObject(object, "box");
  if (!mesh) return;
  // The box is centred on the object's origin: a width of 10 runs from -5 to 5.
  MakeBoxMesh(true, mesh, -width / 2, -height / 2, -depth / 2, width / 2, height / 2, depth / 2, kFvfPrimitive, kWhite);
  if (!SetupNewObject(object, focus)) return;
  CollisionBoxes(object);
  TextureObject(object, 0);
}

void MakePlane(int32_t object, float width, float height, float focus) {
  MeshRecord* mesh = BeginObject(object, "plane");
  if (!mesh) return;
  MakePlaneMesh(true, mesh, width / 2, height / 2);
  if (!SetupNewObject(object, focus)) return;
  YRotateObject(object, 180.0f);
  CollisionBoxes(object);
  SetObjectCull(object, 0);
  TextureObject(object, 0);
}

}  // namespace

void MakeObjectSphere(int32_t object, float diameter) { MakeSphere(object, diameter, 12, 12); }
void MakeObjectSphereEx(int32_t object, float diameter, int32_t rows, int32_t segments) {
  MakeSphere(object, diameter, rows, segments);
}

void MakeObjectBox(int32_t object, float width, float height, float depth) {
  // The focus size is the average of half the width and half the height; depth does not count. A
  // box 20 wide and 10 high gives (10 + 5) / 2 = 7.5.
  MakeBox(object, width, height, depth, (width / 2 + height / 2) / 2);
}
// With equal sides the box's average comes down to half the size, so it is passed directly.
void MakeObjectCube(int32_t object, float size) { MakeBox(object, size, size, size, size / 2); }

void MakeObjectPlane(int32_t object, float width, float height) {
  MakePlane(object, width, height, (width / 2 + height / 2) / 2);
}
void MakeObjectSquare(int32_t object, int32_t size) {
  // Converted before halving, so that a size of 5 gives 2.5 and not 2.
  const float s = static_cast<float>(size);
  MakePlane(object, s, s, s / 2);
}

void MakeObjectTriangle(int32_t object, float x1, float y1, float z1, float x2, float y2, float z2, float x3, float y3,
                        float z3) {
  MeshRecord* mesh = BeginObject(object, "triangle");
  if (!mesh) return;
  // With no indices, the three vertices are drawn in the order the caller gave the corners, which
  // therefore decides the winding.
  if (!SetupMeshData(mesh, kFvfPrimitive, 3, 0)) {
    core::RaiseRunTimeError(kErrorMeshSetUp);
    return;
  }
  SetVertexData(kFvfPrimitive, mesh->vertices.data(), 0, x1, y1, z1, 0, 0, -1, kWhite, 0, 0);
  SetVertexData(kFvfPrimitive, mesh->vertices.data(), 1, x2, y2, z2, 0, 0, -1, kWhite, 1, 0);
  SetVertexData(kFvfPrimitive, mesh->vertices.data(), 2, x3, y3, z3, 0, 0, -1, kWhite, 1, 1);
  mesh->primitiveType = kTriangleList;
  mesh->drawVertexCount = 3;
  mesh->drawPrimitiveCount = 1;
  if (!SetupNewObject(object, x2 - x1)) return;
  CollisionBoxes(object);
  SetObjectCull(object, 0);
  TextureObject(object, 0);
}

void MakeObjectPyramid(int32_t object, float size) {
  MeshRecord* mesh = BeginObject(object, "pyramid");
  if (!mesh) return;
  // The pyramid has its own vertex format, kFvfPrimitiveColour, where the other shapes here use
  // kFvfPrimitive.
  MakePyramidMesh(true, mesh, size / 2, kFvfPrimitiveColour, kWhite);
  if (!SetupNewObject(object, size / 2)) return;
  CollisionBoxes(object);
  TextureObject(object, 0);
}

void MakeObjectCylinder(int32_t object, float size) {
  MeshRecord* mesh = BeginObject(object, "cylinder");
  if (!mesh) return;
  // 31 columns of a top and a bottom vertex make 62. Only the side wall is built, with no end
  // caps.
  if (!SetupMeshData(mesh, kFvfPrimitive, 62, 0)) {
    core::RaiseRunTimeError(kErrorMeshSetUp);
    return;
  }
  const float r = size / 2;
  // The step is a thirtieth of a full turn, 12 degrees. Column 30 lands on column 0 again but has
  // u near 0 instead of 1, so the texture closes at the seam without running backwards across the
  // last side.
  for (int32_t i = 0; i <= 30; ++i) {
    const float angle = static_cast<float>(i) * 0.20943952f;
    const float x = pm::Sin(angle) * r, z = pm::Cos(angle) * r;
    const Vec3 n = pm::Vec3Normalize(Vec3{x, 0, z});
    const float u = 1.0f - static_cast<float>(i) * 0.033333335f;
    SetVertexData(kFvfPrimitive, mesh->vertices.data(), 2 * i, x, r, z, n.x, n.y, n.z, kWhite, u, 0);
    SetVertexData(kFvfPrimitive, mesh->vertices.data(), 2 * i + 1, x, -r, z, n.x, n.y, n.z, kWhite, u, 1);
  }
  mesh->primitiveType = kTriangleStrip;
  mesh->drawVertexCount = 62;
  // A strip draws two triangles fewer than it has vertices: 62 - 2 = 60.
  mesh->drawPrimitiveCount = 60;
  if (!SetupNewObject(object, size)) return;
  CollisionBoxes(object);
  TextureObject(object, 0);
}

void MakeObjectCone(int32_t object, float size) {
  MeshRecord* mesh = BeginObject(object, "cone");
  if (!mesh) return;
  // Eleven sides take an apex and a rim vertex each, plus one closing rim vertex: 23 vertices, and
  // 11 x 3 = 33 indices.
  if (!SetupMeshData(mesh, kFvfPrimitive, 23, 33)) {
    core::RaiseRunTimeError(kErrorMeshSetUp);
    return;
  }
  const float r = size / 2, h = size / 2;
  // The slope of the side in degrees. As r is half of size, the ratio is 2 for any nonzero size,
  // giving about 63.4 degrees and an ny of about 0.295.
  const float slope = std::atan(size / r) * 57.295776f;
  const float ny = (90.0f - slope) / 90.0f;
  int32_t v = 0;
  for (int32_t s = 0; s <= 11; ++s) {
    const float angle = static_cast<float>(s) * 0.5711987f;
    const float x = pm::Sin(angle) * r, z = pm::Cos(angle) * r;
    const Vec3 n = pm::Vec3Normalize(Vec3{x, ny, z});
    // The apex is repeated for each side, so that each copy carries its own normal and u. The
    // twelfth pass adds only the rim vertex that closes the circle, with u at 0.
    if (s <= 10) {
      const float u = 1.0f - static_cast<float>(s) * 0.09090909f;
      SetVertexData(kFvfPrimitive, mesh->vertices.data(), v++, 0, h, 0, n.x, n.y, n.z, kWhite, u, 0);
      SetVertexData(kFvfPrimitive, mesh->vertices.data(), v++, x, -h, z, n.x, n.y, n.z, kWhite, u, 1);
    } else {
      SetVertexData(kFvfPrimitive, mesh->vertices.data(), v++, x, -h, z, n.x, n.y, n.z, kWhite, 0, 1);
    }
  }
  for (int32_t s = 0; s <= 10; ++s) {
    // The third corner is the next side's rim vertex: side 0 uses 0, 1, 3. The last side has no
    // apex copy after it, so 2 * 10 + 3 would give 23, one past the end; its closing vertex is 22.
    const int32_t third = s < 10 ? 2 * s + 3 : 22;
    mesh->indices[static_cast<size_t>(3 * s)] = static_cast<uint16_t>(2 * s);
    mesh->indices[static_cast<size_t>(3 * s + 1)] = static_cast<uint16_t>(2 * s + 1);
    mesh->indices[static_cast<size_t>(3 * s + 2)] = static_cast<uint16_t>(third);
  }
  mesh->primitiveType = kTriangleList;
  mesh->drawVertexCount = 23;
  mesh->drawPrimitiveCount = 11;
  if (!SetupNewObject(object, size / 2)) return;
  TextureObject(object, 0);
}

void MakeObjectFromMesh(int32_t object, int32_t meshNumber, int32_t image) {
  // The mesh number is checked before the object is created, so a refused number leaves no empty
  // object behind.
  if (!ConfirmMesh(meshNumber)) return;
  const MeshRecord* source = FindMesh(meshNumber);
  MeshRecord* mesh = BeginObject(object, "mesh");
  if (!mesh) return;
  const Mat4 identity = IdentityMatrix();
  CopyMesh(1, mesh, source, &identity);
  if (!SetupNewObject(object, -1.0f)) return;
  TextureObject(object, image);
}

void MakeObjectFromLimb(int32_t newObject, int32_t object, int32_t limb) {
  ObjectRecord* source = LimbSourceObject(object, limb);
  if (!source) return;
  FrameRecord* frame = source->limbs[static_cast<size_t>(limb)];
  MeshRecord* limbMesh = frame->mesh;
  // A limb without a mesh of its own falls back on the object's first mesh; the error is raised
  // only when there is none either.
  if (!limbMesh && !source->meshes.empty()) limbMesh = source->meshes[0];
  if (!limbMesh) {
    core::RaiseRunTimeError(kErrorLimbMissing);
    return;
  }
  CalculateObjectWorldMatrix(source, nullptr);
  // Row-vector order: the limb's own matrix applies first, then the object's scale and rotation.
  // The object's position is left out, so a source standing far from the origin does not shift the
  // copied vertices by that distance.
  const Mat4 m = pm::MatrixMultiply(frame->modelMatrix, source->transform.ScaledRotationMatrix());
  MeshRecord* mesh = BeginObject(newObject, "limbmesh");
  if (!mesh) return;
  CopyMesh(1, mesh, limbMesh, &m);
  if (!SetupNewObject(newObject, -1.0f)) return;
  TextureObject(newObject, 0);
  // Comes after TextureObject, so that the limb's texture stages are what remains on the new mesh.
  CopyMeshTextureStages(mesh, limbMesh);
}

// Replaces the object's whole limb tree with a single root limb whose mesh has room for the given
// counts. The object keeps its number and the root limb its name.
void RebuildObjectRootLimb(int32_t object, int32_t format, int32_t vertexCount, int32_t indexCount) {
  if (!ConfirmObject(object)) return;
  ObjectRecord* record = ObjectInSlot(object);
  auto* root = new FrameRecord;
  root->mesh = new MeshRecord;
  // The name has to be copied while the old root still exists, as it is deleted below.
  if (record->rootFrame) root->name = record->rootFrame->name;
  // The arrays point into the old tree: emptied before it goes.
  record->meshes.clear();
  record->limbs.clear();
  delete record->rootFrame;
  record->rootFrame = root;
  MeshRecord* mesh = root->mesh;
  if (!SetupMeshData(mesh, format, vertexCount, indexCount)) {
    core::RaiseRunTimeError(kErrorMeshSetUp);
    return;
  }
  mesh->primitiveType = kTriangleList;
  mesh->drawVertexCount = vertexCount;
  // Three indices make a triangle, so 36 indices give 12.
  mesh->drawPrimitiveCount = indexCount / 3;
  if (!SetupNewObject(object, 100.0f)) return;
  CollisionBoxes(object);
  TextureObject(object, 0);
}

namespace {
int32_t GetFVFLayoutEntry(const MeshRecord* mesh, int32_t* layout48) {
  FVFLayout layout;
  const bool ok = GetFVFLayout(mesh, &layout);
  // The caller's buffer must hold a whole FVFLayout; a null pointer skips the copy and leaves just
  // the result.
  if (layout48) std::memcpy(layout48, layout.data(), sizeof layout);
  return ok ? 1 : 0;
}
int32_t SetupMeshDataEntry(MeshRecord* mesh, int32_t format, int32_t vertexCount, int32_t indexCount) {
  return SetupMeshData(mesh, format, vertexCount, indexCount) ? 1 : 0;
}
int32_t ConvertMeshToUnindexedEntry(MeshRecord* mesh) { return ConvertMeshToUnindexed(mesh) ? 1 : 0; }
}  // namespace

// The table holds plain function pointers, so each entry's signature must match its field exactly.
// The small wrappers turn bool results into 1 or 0; ConvertMeshFVF goes in directly.
void FillMeshEntries(core::Object3dEntries& e) {
  e.MakeObjectBoxEntry = &MakeObjectBoxEntry;
  e.MakeObjectSphereEntry = &MakeObjectSphereEntry;
  e.MakeObjectPlaneEntry = &MakeObjectPlaneEntry;
  e.MakeObjectFromMeshEntry = &MakeObjectFromMeshEntry;
  e.MakeObjectFromLimbEntry = &MakeObjectFromLimbEntry;
  e.GetFVFLayout = &GetFVFLayoutEntry;
  e.SetupMeshData = &SetupMeshDataEntry;
  e.ConvertMeshToUnindexed = &ConvertMeshToUnindexedEntry;
  e.ConvertMeshFVF = &ConvertMeshFVF;
}

// The entry takes no rows or segments, so callers through the table get the default 12 by 12
// sphere.
void MakeObjectSphereEntry(int32_t object, float diameter) { MakeObjectSphere(object, diameter); }
void MakeObjectBoxEntry(int32_t object, float width, float height, float depth) {
  MakeObjectBox(object, width, height, depth);
}
void MakeObjectPlaneEntry(int32_t object, float width, float height) { MakeObjectPlane(object, width, height); }
void MakeObjectFromMeshEntry(int32_t object, int32_t mesh, int32_t image) { MakeObjectFromMesh(object, mesh, image); }
void MakeObjectFromLimbEntry(int32_t newObject, int32_t object, int32_t limb) {
  MakeObjectFromLimb(newObject, object, limb);
}

}  // namespace engine::object3d
