// Feeds arbitrary mesh records to the vertex-layout and mesh-building
// operations: format code, vertex size, counts, primitive type, declaration
// elements, indices and vertex bytes all come from the input. Whatever they
// hold, every operation either refuses or leaves a mesh whose indices name
// only its own vertices and whose arrays hold what its counts say.
//
// Input: int32 format, int32 vertex size, uint16 vertex count (at most 1024
// used), uint16 index count, uint8 primitive type, uint8 declaration element
// count, then that many 8-byte elements, the 16-bit indices, and vertex bytes
// (missing bytes read as zero).
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "engine/core/error.h"
#include "engine/object3d/geometry_builders.h"
#include "engine/object3d/vertex_format.h"

using namespace engine::object3d;

namespace {

struct Reader {
  const uint8_t* data;
  size_t size;
  size_t at = 0;
  template <class T>
  T Take() {
    T value{};
    size_t n = std::min(sizeof(T), size - std::min(at, size));
    if (n > 0) std::memcpy(&value, data + at, n);
    at += sizeof(T);
    return value;
  }
};

void Check(const MeshRecord& mesh) {
  if (mesh.vertexCount < 0 || mesh.indexCount < 0) std::abort();
  if (mesh.vertices.size() < static_cast<size_t>(mesh.vertexCount) * static_cast<size_t>(mesh.vertexSize)) std::abort();
  if (!MeshIndicesValid(&mesh)) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  engine::core::SetCoreErrorHandler(engine::core::ErrorState());
  Reader in{data, size};
  auto mesh = std::make_unique<MeshRecord>();
  const int32_t format = in.Take<int32_t>();
  const int32_t vertexSize = in.Take<int32_t>();
  const int32_t vertexCount = in.Take<uint16_t>() % 1025;
  const int32_t indexCount = in.Take<uint16_t>();
  const int32_t primitiveType = in.Take<uint8_t>() % 8;
  const int32_t elements = in.Take<uint8_t>() % kDeclarationElements;
  VertexElement declaration[kDeclarationElements];
  for (int32_t i = 0; i < elements; ++i) declaration[i] = in.Take<VertexElement>();
  declaration[elements] = kDeclarationEnd;

  bool ready;
  if (format != 0) {
    ready = SetupMeshData(mesh.get(), format, vertexCount, indexCount);
  } else {
    ready = vertexSize >= 0 && vertexSize <= 1024 &&
            SetupMeshDeclaration(mesh.get(), declaration, vertexSize, vertexCount, indexCount);
  }
  if (!ready) return 0;
  for (uint16_t& index : mesh->indices) index = in.Take<uint16_t>();
  for (uint8_t& byte : mesh->vertices) byte = in.Take<uint8_t>();
  mesh->primitiveType = primitiveType;
  mesh->drawVertexCount = vertexCount;
  mesh->drawPrimitiveCount = (mesh->indexCount > 0 ? mesh->indexCount : vertexCount) / 3;

  FVFLayout layout;
  const bool laidOut = GetFVFLayout(mesh.get(), &layout);
  const bool drawable = MeshDrawable(mesh.get());
  if (drawable && !laidOut) std::abort();

  auto copy = std::make_unique<MeshRecord>();
  if (CopyMeshGeometry(copy.get(), mesh.get())) {
    if (ConvertStripToTriangleList(copy.get())) Check(*copy);
    if (ConvertMeshToUnindexed(copy.get())) Check(*copy);
  }
  if (PlatformMeshPtr platformMesh = CreateD3DXMeshFromMesh(mesh.get(), nullptr, 0)) {
    if (!drawable) std::abort();  // a mesh the drawing refuses never reaches the mesh service
    ComputePlatformMeshNormals(platformMesh.get());
    if (PlatformMeshPtr clone = ClonePlatformMesh(*platformMesh, kFvfPrimitiveColour, nullptr)) {
      auto back = std::make_unique<MeshRecord>();
      CopyD3DXMeshToMesh(back.get(), clone.get());
      Check(*back);
      SmoothMeshNormals(back.get(), 0.5f);
      DeleteMeshRange(back.get(), 0, back->vertexCount / 2, 0, back->indexCount / 2);
      Check(*back);
    }
  }
  if (drawable) {
    ConvertMeshFVF(mesh.get(), kFvfPrimitive);
    Check(*mesh);
    auto other = std::make_unique<MeshRecord>();
    if (MakeBoxMesh(true, other.get(), 0, 0, 0, 1, 1, 1, kFvfPrimitive, 0) && AppendMesh(other.get(), mesh.get())) {
      Check(*other);
    }
  }
  return 0;
}
