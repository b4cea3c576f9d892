// Helpers shared by the binary model converters.
#include "engine/converters/model_bytes.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "engine/object3d/mesh_settings.h"
#include "engine/object3d/object_file.h"
#include "engine/object3d/vertex_format.h"
#include "platform/fs.h"

namespace engine::converters::detail {

namespace o3 = engine::object3d;

namespace {

// True when the mesh's layout and arrays are what the general path accepts
// for generating normals on its copy: a vertex format with position and
// normal, at most 65,535 vertices, the vertex array whole.
bool NormalLayout(const o3::MeshRecord* mesh, o3::FVFLayout& l) {
  return mesh->vertexFormat != 0 && mesh->vertexCount <= 65535 && o3::GetFVFLayout(mesh, &l) &&
         o3::LayoutHasPosition(l) && o3::LayoutHasNormal(l) && l[o3::kLayoutSize] == mesh->vertexSize &&
         mesh->vertices.size() == static_cast<size_t>(mesh->vertexCount) * static_cast<size_t>(mesh->vertexSize);
}

// The normals of the first `faces` triangles of the list: each vertex takes
// the normalised sum of the (unnormalised) normals of the faces that use it,
// summed in face order, as the general path computes them on its copy, but
// without the copy. Every corner names a vertex of the mesh.
void ListNormals(o3::MeshRecord* mesh, const o3::FVFLayout& l, const uint16_t* indices, int32_t faces) {
  auto* base = reinterpret_cast<float*>(mesh->vertices.data());
  const auto stride = static_cast<size_t>(l[o3::kLayoutStride]);
  const float* position = base + l[o3::kLayoutX];
  std::vector<float> sums(static_cast<size_t>(mesh->vertexCount) * 3, 0.0f);
  for (int32_t f = 0; f < faces; ++f) {
    const uint16_t* c = indices + static_cast<size_t>(f) * 3;
    const float* a = position + c[0] * stride;
    const float* b = position + c[1] * stride;
    const float* d = position + c[2] * stride;
    const float e1x = b[0] - a[0], e1y = b[1] - a[1], e1z = b[2] - a[2];
    const float e2x = d[0] - a[0], e2y = d[1] - a[1], e2z = d[2] - a[2];
    const float nx = e1y * e2z - e1z * e2y, ny = e1z * e2x - e1x * e2z, nz = e1x * e2y - e1y * e2x;
    for (int k = 0; k < 3; ++k) {
      float* sum = &sums[static_cast<size_t>(c[k]) * 3];
      sum[0] = sum[0] + nx;
      sum[1] = sum[1] + ny;
      sum[2] = sum[2] + nz;
    }
  }
  for (int32_t v = 0; v < mesh->vertexCount; ++v) {
    const float* sum = &sums[static_cast<size_t>(v) * 3];
    const float length = std::sqrt(sum[0] * sum[0] + sum[1] * sum[1] + sum[2] * sum[2]);
    float* out = base + static_cast<size_t>(v) * stride;
    if (length == 0.0f) {
      out[l[o3::kLayoutNX]] = out[l[o3::kLayoutNY]] = out[l[o3::kLayoutNZ]] = 0.0f;
    } else {
      out[l[o3::kLayoutNX]] = sum[0] / length;
      out[l[o3::kLayoutNY]] = sum[1] / length;
      out[l[o3::kLayoutNZ]] = sum[2] / length;
    }
  }
}

// An indexed triangle list whose arrays the general path accepts as they stand.
bool IndexedNormalsInPlace(o3::MeshRecord* mesh) {
  o3::FVFLayout l;
  if (mesh->primitiveType != o3::kTriangleList || mesh->drawPrimitiveCount <= 0 || mesh->indexCount <= 0 ||
      mesh->indices.size() < static_cast<size_t>(mesh->indexCount) ||
      static_cast<int64_t>(mesh->drawPrimitiveCount) * 3 > mesh->indexCount || !NormalLayout(mesh, l))
    return false;
  // Every index names a vertex (the largest, found in one pass the compiler can widen).
  const uint16_t* indices = mesh->indices.data();
  uint16_t largest = 0;
  for (int32_t i = 0; i < mesh->indexCount; ++i) largest = std::max(largest, indices[i]);
  if (largest >= mesh->vertexCount) return false;
  ListNormals(mesh, l, indices, mesh->drawPrimitiveCount);
  return true;
}

// An unindexed strip or fan: the general path turns it into the triangle list
// below (a strip's odd triangles with their first two corners swapped) and
// takes its first drawn triangles.
bool StripNormalsInPlace(o3::MeshRecord* mesh) {
  o3::FVFLayout l;
  const bool strip = mesh->primitiveType == o3::kTriangleStrip, fan = mesh->primitiveType == o3::kTriangleFan;
  if ((!strip && !fan) || mesh->indexCount != 0 || !mesh->indices.empty() || mesh->drawPrimitiveCount <= 0 ||
      mesh->drawPrimitiveCount > mesh->vertexCount - 2 || !NormalLayout(mesh, l))
    return false;
  std::vector<uint16_t> list(static_cast<size_t>(mesh->drawPrimitiveCount) * 3);
  for (int32_t k = 0; k < mesh->drawPrimitiveCount; ++k) {
    uint16_t* t = &list[static_cast<size_t>(k) * 3];
    const auto i = static_cast<uint16_t>(k);
    if (fan) {
      t[0] = 0, t[1] = static_cast<uint16_t>(i + 1), t[2] = static_cast<uint16_t>(i + 2);
    } else if (k % 2 == 0) {
      t[0] = i, t[1] = static_cast<uint16_t>(i + 1), t[2] = static_cast<uint16_t>(i + 2);
    } else {
      t[0] = static_cast<uint16_t>(i + 1), t[1] = i, t[2] = static_cast<uint16_t>(i + 2);
    }
  }
  ListNormals(mesh, l, list.data(), mesh->drawPrimitiveCount);
  return true;
}

}  // namespace

void GenerateNormalsInPlace(o3::MeshRecord* mesh) {
  if (!mesh || mesh->vertexCount <= 0) return;
  o3::FVFLayout l;
  if (mesh->primitiveType == o3::kTriangleList && mesh->indexCount == 0 && mesh->indices.empty() &&
      static_cast<int64_t>(mesh->drawPrimitiveCount) * 3 == mesh->vertexCount && o3::GetFVFLayout(mesh, &l) &&
      o3::LayoutHasNormal(l) && mesh->vertices.size() == static_cast<size_t>(mesh->vertexCount) * mesh->vertexSize) {
    // Every corner a vertex of its own: each vertex takes its face's normal, as the general path gives it.
    const size_t stride = static_cast<size_t>(mesh->vertexSize);
    uint8_t* base = mesh->vertices.data();
    for (int32_t f = 0; f < mesh->drawPrimitiveCount; ++f) {
      float* v[3];
      float p[3][3];
      for (int k = 0; k < 3; ++k) {
        v[k] = reinterpret_cast<float*>(base + (static_cast<size_t>(f) * 3 + k) * stride);
        p[k][0] = v[k][l[o3::kLayoutX]];
        p[k][1] = v[k][l[o3::kLayoutY]];
        p[k][2] = v[k][l[o3::kLayoutZ]];
      }
      float n[3];
      FaceNormal(p[0], p[1], p[2], n);
      for (float* q : v) {
        q[l[o3::kLayoutNX]] = n[0];
        q[l[o3::kLayoutNY]] = n[1];
        q[l[o3::kLayoutNZ]] = n[2];
      }
    }
    return;
  }
  if (IndexedNormalsInPlace(mesh) || StripNormalsInPlace(mesh)) return;
  o3::MeshRecord copy;
  if (!o3::CopyMeshGeometry(&copy, mesh)) return;
  o3::GenerateMeshNormals(&copy);
  o3::FVFLayout from, to;
  if (copy.vertexCount != mesh->vertexCount || !o3::GetFVFLayout(&copy, &from) || !o3::GetFVFLayout(mesh, &to) ||
      !o3::LayoutHasNormal(from) || !o3::LayoutHasNormal(to))
    return;
  for (int32_t i = 0; i < mesh->vertexCount; ++i) {
    const auto* in = reinterpret_cast<const float*>(copy.vertices.data() + static_cast<size_t>(i) * copy.vertexSize);
    auto* out = reinterpret_cast<float*>(mesh->vertices.data() + static_cast<size_t>(i) * mesh->vertexSize);
    out[to[o3::kLayoutNX]] = in[from[o3::kLayoutNX]];
    out[to[o3::kLayoutNY]] = in[from[o3::kLayoutNY]];
    out[to[o3::kLayoutNZ]] = in[from[o3::kLayoutNZ]];
  }
}

std::string PictureBeside(const std::string& folder, const std::string& name) {
  if (name.empty() || !platform::fs::IsSafeRelativePath(name)) return name;
  const size_t separator = name.find_last_of("/\\");
  const size_t dot = name.rfind('.');
  const bool hasExtension = dot != std::string::npos && (separator == std::string::npos || dot > separator);
  if (hasExtension && !o3::FileBesideModel(folder, name).empty()) return name;
  const std::string stem = hasExtension ? name.substr(0, dot) : name;
  if (stem.empty() || stem.back() == '/' || stem.back() == '\\') return name;
  for (const char* extension : {".tga", ".jpg", ".jpeg", ".png", ".bmp", ".dds", ".pcx"}) {
    const std::string candidate = stem + extension;
    if (candidate != name && !o3::FileBesideModel(folder, candidate).empty()) return candidate;
  }
  return name;
}

bool EncodeInto(const o3::ObjectRecord& object, std::vector<uint8_t>& block) {
  return EncodeInto(object, block, o3::VertexWriter());
}

bool EncodeInto(const o3::ObjectRecord& object, std::vector<uint8_t>& block, const o3::VertexWriter& vertices) {
  block.clear();
  if (o3::EncodeObjectFile(object, block, vertices) && !block.empty()) return true;
  block.clear();
  return false;
}

}  // namespace engine::converters::detail
