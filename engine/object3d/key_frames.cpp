// Vertex-animated meshes: normals, packed key frames and their expansion.
#include "engine/object3d/key_frames.h"

#include <algorithm>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__x86_64__)
#include <immintrin.h>
#endif

#include "engine/object3d/vertex_format.h"

namespace engine::object3d {

namespace {

// True when the mesh's layout and arrays are what the general path accepts
// for generating normals on its copy: a vertex format with position and
// normal, at most 65,535 vertices, the vertex array whole.
bool NormalLayout(const MeshRecord* mesh, FVFLayout& l) {
  return mesh->vertexFormat != 0 && mesh->vertexCount <= 65535 && GetFVFLayout(mesh, &l) &&
         LayoutHasPosition(l) && LayoutHasNormal(l) && l[kLayoutSize] == mesh->vertexSize &&
         mesh->vertices.size() == static_cast<size_t>(mesh->vertexCount) * static_cast<size_t>(mesh->vertexSize);
}

// Four floats in one register: x, y, z and a fourth lane that stays 0.
using Float4 = float __attribute__((vector_size(16)));

// The normals of the first `faces` triangles of the list, on the mesh's own
// vertices, as IndexedFaceSumNormals computes them from the positions copied
// out four floats apiece. Every corner names a vertex of the mesh.
void ListNormals(MeshRecord* mesh, const FVFLayout& l, const uint16_t* indices, int32_t faces) {
  auto* base = reinterpret_cast<float*>(mesh->vertices.data());
  const auto stride = static_cast<size_t>(l[kLayoutStride]);
  const auto count = static_cast<size_t>(mesh->vertexCount);
  std::vector<Float4> points(count);
  for (size_t v = 0; v < count; ++v) {
    const float* p = base + v * stride + l[kLayoutX];
    points[v] = Float4{p[0], p[1], p[2], 0.0f};
  }
  // A vertex format's normal is three floats in a row.
  IndexedFaceSumNormals(reinterpret_cast<const float*>(points.data()), count, indices, static_cast<size_t>(faces),
                        base + l[kLayoutNX], stride);
}

// An indexed triangle list whose arrays the general path accepts as they stand.
bool IndexedNormalsInPlace(MeshRecord* mesh) {
  FVFLayout l;
  if (mesh->primitiveType != kTriangleList || mesh->drawPrimitiveCount <= 0 || mesh->indexCount <= 0 ||
      mesh->indices.size() < static_cast<size_t>(mesh->indexCount) ||
      static_cast<int64_t>(mesh->drawPrimitiveCount) * 3 > mesh->indexCount || !NormalLayout(mesh, l))
    return false;
  // Every index names a vertex.
  const uint16_t* indices = mesh->indices.data();
  if (LargestIndex(indices, static_cast<size_t>(mesh->indexCount)) >= mesh->vertexCount) return false;
  ListNormals(mesh, l, indices, mesh->drawPrimitiveCount);
  return true;
}

// An unindexed strip or fan: the general path turns it into the triangle list
// below (a strip's odd triangles with their first two corners swapped) and
// takes its first drawn triangles.
bool StripNormalsInPlace(MeshRecord* mesh) {
  FVFLayout l;
  const bool strip = mesh->primitiveType == kTriangleStrip, fan = mesh->primitiveType == kTriangleFan;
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

#if defined(__x86_64__)
// The normalisation below, eight vertices at a time where the processor has
// AVX (its square roots and quotients are rounded as the narrower ones are);
// the vertices it did.
__attribute__((target("avx"))) size_t NormaliseEight(const Float4* sums, size_t count, float* out, size_t outStride) {
  size_t v = 0;
  for (; v + 8 <= count; v += 8) {
    // Each register two sums; the interleaves leave vertices v, v + 2, v + 4,
    // v + 6 in the low half of z, x and y and v + 1, v + 3, ... in the high.
    const auto* s = reinterpret_cast<const float*>(sums + v);
    const __m256 s0 = _mm256_loadu_ps(s), s1 = _mm256_loadu_ps(s + 8);
    const __m256 s2 = _mm256_loadu_ps(s + 16), s3 = _mm256_loadu_ps(s + 24);
    const __m256d t0 = _mm256_castps_pd(_mm256_unpacklo_ps(s0, s1)), t1 = _mm256_castps_pd(_mm256_unpackhi_ps(s0, s1));
    const __m256d t2 = _mm256_castps_pd(_mm256_unpacklo_ps(s2, s3)), t3 = _mm256_castps_pd(_mm256_unpackhi_ps(s2, s3));
    const __m256 z = _mm256_castpd_ps(_mm256_unpacklo_pd(t0, t2)), x = _mm256_castpd_ps(_mm256_unpackhi_pd(t0, t2));
    const __m256 y = _mm256_castpd_ps(_mm256_unpacklo_pd(t1, t3));
    const __m256 length =
        _mm256_sqrt_ps(_mm256_add_ps(_mm256_add_ps(_mm256_mul_ps(x, x), _mm256_mul_ps(y, y)), _mm256_mul_ps(z, z)));
    const __m256 some = _mm256_cmp_ps(length, _mm256_setzero_ps(), _CMP_NEQ_UQ);  // a zero length keeps a zero normal
    alignas(32) float n[3][8];
    _mm256_store_ps(n[0], _mm256_and_ps(_mm256_div_ps(x, length), some));
    _mm256_store_ps(n[1], _mm256_and_ps(_mm256_div_ps(y, length), some));
    _mm256_store_ps(n[2], _mm256_and_ps(_mm256_div_ps(z, length), some));
    for (size_t k = 0; k < 8; ++k) {
      float* o = out + (v + (k & 3) * 2 + (k >> 2)) * outStride;
      o[0] = n[0][k];
      o[1] = n[1][k];
      o[2] = n[2][k];
    }
  }
  return v;
}
#endif

}  // namespace

// Each lane does the float operations the general path does on its axis, in
// the same order, so the same floats come out. A face's normal is taken with
// its lanes turned, (z, x, y): e1 * e2.yzx - e1.yzx * e2 needs two shuffles
// where the plain cross product needs four, and the sums stay turned until
// they are normalised. Faces are summed in order, so each vertex adds its
// faces' normals in face order.
void IndexedFaceSumNormals(const float* points, size_t count, const uint16_t* indices, size_t faces, float* out,
                           size_t outStride) {
  std::vector<Float4> sums(count, Float4{});
  const auto point = [points](uint16_t v) {
    Float4 p;
    std::memcpy(&p, points + static_cast<size_t>(v) * 4, sizeof p);
    return p;
  };
  for (size_t f = 0; f < faces; ++f) {
    const uint16_t* c = indices + f * 3;
    const uint16_t i0 = c[0], i1 = c[1], i2 = c[2];
    const Float4 a = point(i0);
    const Float4 e1 = point(i1) - a, e2 = point(i2) - a;
    // Lane by lane: e1x e2y - e1y e2x, e1y e2z - e1z e2y, e1z e2x - e1x e2z.
    const Float4 n = e1 * __builtin_shufflevector(e2, e2, 1, 2, 0, 3) - __builtin_shufflevector(e1, e1, 1, 2, 0, 3) * e2;
    sums[i0] += n;
    sums[i1] += n;
    sums[i2] += n;
  }
  size_t v = 0;
#if defined(__x86_64__)
  static const bool avx = __builtin_cpu_supports("avx");
  if (avx) v = NormaliseEight(sums.data(), count, out, outStride);
#endif
#if defined(__SSE2__)
  // Four vertices at a time: the vector unit's square roots and quotients
  // are rounded as the scalar ones below are.
  for (; v + 4 <= count; v += 4) {
    __m128 z = sums[v], x = sums[v + 1], y = sums[v + 2], w = sums[v + 3];
    _MM_TRANSPOSE4_PS(z, x, y, w);  // z, x, y now hold the four sums' axes
    const __m128 length = _mm_sqrt_ps(_mm_add_ps(_mm_add_ps(_mm_mul_ps(x, x), _mm_mul_ps(y, y)), _mm_mul_ps(z, z)));
    const __m128 some = _mm_cmpneq_ps(length, _mm_setzero_ps());  // a zero length keeps a zero normal
    alignas(16) float n[3][4];
    _mm_store_ps(n[0], _mm_and_ps(_mm_div_ps(x, length), some));
    _mm_store_ps(n[1], _mm_and_ps(_mm_div_ps(y, length), some));
    _mm_store_ps(n[2], _mm_and_ps(_mm_div_ps(z, length), some));
    for (size_t k = 0; k < 4; ++k) {
      float* o = out + (v + k) * outStride;
      o[0] = n[0][k];
      o[1] = n[1][k];
      o[2] = n[2][k];
    }
  }
#endif
  for (; v < count; ++v) {
    const Float4 sum = sums[v];
    const float x = sum[1], y = sum[2], z = sum[0];
    const float length = std::sqrt(x * x + y * y + z * z);
    float* o = out + v * outStride;
    if (length == 0.0f) {
      o[0] = o[1] = o[2] = 0.0f;
    } else {
      o[0] = x / length;
      o[1] = y / length;
      o[2] = z / length;
    }
  }
}

void GenerateNormalsInPlace(MeshRecord* mesh) {
  if (!mesh || mesh->vertexCount <= 0) return;
  FVFLayout l;
  if (mesh->primitiveType == kTriangleList && mesh->indexCount == 0 && mesh->indices.empty() &&
      static_cast<int64_t>(mesh->drawPrimitiveCount) * 3 == mesh->vertexCount && GetFVFLayout(mesh, &l) &&
      LayoutHasNormal(l) && mesh->vertices.size() == static_cast<size_t>(mesh->vertexCount) * mesh->vertexSize) {
    // Every corner a vertex of its own: each vertex takes its face's normal, as the general path gives it.
    const size_t stride = static_cast<size_t>(mesh->vertexSize);
    uint8_t* base = mesh->vertices.data();
    for (int32_t f = 0; f < mesh->drawPrimitiveCount; ++f) {
      float* v[3];
      float p[3][3];
      for (int k = 0; k < 3; ++k) {
        v[k] = reinterpret_cast<float*>(base + (static_cast<size_t>(f) * 3 + k) * stride);
        p[k][0] = v[k][l[kLayoutX]];
        p[k][1] = v[k][l[kLayoutY]];
        p[k][2] = v[k][l[kLayoutZ]];
      }
      float n[3];
      FaceNormal(p[0], p[1], p[2], n);
      for (float* q : v) {
        q[l[kLayoutNX]] = n[0];
        q[l[kLayoutNY]] = n[1];
        q[l[kLayoutNZ]] = n[2];
      }
    }
    return;
  }
  if (IndexedNormalsInPlace(mesh) || StripNormalsInPlace(mesh)) return;
  MeshRecord copy;
  if (!CopyMeshGeometry(&copy, mesh)) return;
  GenerateMeshNormals(&copy);
  FVFLayout from, to;
  if (copy.vertexCount != mesh->vertexCount || !GetFVFLayout(&copy, &from) || !GetFVFLayout(mesh, &to) ||
      !LayoutHasNormal(from) || !LayoutHasNormal(to))
    return;
  for (int32_t i = 0; i < mesh->vertexCount; ++i) {
    const auto* in = reinterpret_cast<const float*>(copy.vertices.data() + static_cast<size_t>(i) * copy.vertexSize);
    auto* out = reinterpret_cast<float*>(mesh->vertices.data() + static_cast<size_t>(i) * mesh->vertexSize);
    out[to[kLayoutNX]] = in[from[kLayoutNX]];
    out[to[kLayoutNY]] = in[from[kLayoutNY]];
    out[to[kLayoutNZ]] = in[from[kLayoutNZ]];
  }
}

void PointNormals(const uint32_t* corners, size_t triangles, const float* positions, size_t points,
                  std::vector<float>& normals) {
  normals.assign(points * 3, 0.0f);
  for (size_t t = 0; t < triangles; ++t) {
    const uint32_t* c = corners + t * 3;
    float n[3];
    FaceNormal(positions + static_cast<size_t>(c[0]) * 3, positions + static_cast<size_t>(c[1]) * 3,
               positions + static_cast<size_t>(c[2]) * 3, n);
    for (int k = 0; k < 3; ++k) {
      float* sum = &normals[static_cast<size_t>(c[k]) * 3];
      sum[0] += n[0];
      sum[1] += n[1];
      sum[2] += n[2];
    }
  }
  for (size_t v = 0; v < normals.size(); v += 3) {
    const float x = normals[v], y = normals[v + 1], z = normals[v + 2];
    const float length = std::sqrt(x * x + y * y + z * z);
    if (length == 0.0f) continue;
    normals[v] /= length;
    normals[v + 1] /= length;
    normals[v + 2] /= length;
  }
}

std::unique_ptr<MeshRecord> ExpandKeyFrame(const MeshRecord& mesh, int32_t k) {
  const KeyFramePoints* keys = mesh.keyPoints.get();
  FVFLayout l;
  if (!keys || k < 0 || k >= mesh.keyCount || !keys->Fits(mesh.vertexCount, mesh.keyCount) ||
      mesh.vertices.size() != static_cast<size_t>(mesh.vertexCount) * static_cast<size_t>(mesh.vertexSize) ||
      !GetFVFLayout(&mesh, &l) || !LayoutHasPosition(l) || l[kLayoutStride] * 4 != mesh.vertexSize)
    return nullptr;
  auto key = std::make_unique<MeshRecord>();
  key->vertexFormat = mesh.vertexFormat;
  key->vertexSize = mesh.vertexSize;
  key->vertexCount = mesh.vertexCount;
  key->indexCount = mesh.indexCount;
  if (mesh.vertexFormat == 0) key->declaration = mesh.declaration;
  key->indices = mesh.indices;
  key->primitiveType = mesh.primitiveType;
  key->drawVertexCount = mesh.drawVertexCount;
  key->drawPrimitiveCount = mesh.drawPrimitiveCount;
  std::vector<uint8_t> bytes(mesh.vertices.begin(), mesh.vertices.end());
  auto* base = reinterpret_cast<float*>(bytes.data());
  const auto stride = static_cast<size_t>(l[kLayoutStride]);
  const auto points = static_cast<size_t>(keys->points);
  std::vector<float> positions(points * 3);
  for (size_t p = 0; p < points; ++p) keys->Position(static_cast<size_t>(k), p, &positions[p * 3]);
  const auto count = static_cast<size_t>(mesh.vertexCount);
  for (size_t v = 0; v < count; ++v) {
    const float* p = &positions[static_cast<size_t>(keys->PointOf(v)) * 3];
    float* out = base + v * stride;
    out[l[kLayoutX]] = p[0];
    out[l[kLayoutY]] = p[1];
    out[l[kLayoutZ]] = p[2];
  }
  key->vertices = std::move(bytes);
  if (keys->normals == KeyFramePoints::Normals::kUnitPointSums && LayoutHasNormal(l) &&
      mesh.primitiveType == kTriangleList && mesh.indexCount == 0 && count % 3 == 0) {
    std::vector<uint32_t> corners(keys->vertexPoint);
    if (corners.empty()) {
      corners.resize(count);
      for (size_t v = 0; v < count; ++v) corners[v] = static_cast<uint32_t>(v);
    }
    std::vector<float> normals;
    PointNormals(corners.data(), count / 3, positions.data(), points, normals);
    float* out = reinterpret_cast<float*>(key->vertices.data());
    for (size_t v = 0; v < count; ++v) {
      const float* n = &normals[static_cast<size_t>(corners[v]) * 3];
      float* q = out + v * stride;
      q[l[kLayoutNX]] = n[0];
      q[l[kLayoutNY]] = n[1];
      q[l[kLayoutNZ]] = n[2];
    }
  } else if (keys->normals == KeyFramePoints::Normals::kFaceSums && LayoutHasNormal(l)) {
    // Generated on zeroed normals, as on the converter's fresh mesh.
    float* out = reinterpret_cast<float*>(key->vertices.data());
    for (size_t v = 0; v < count; ++v) {
      float* q = out + v * stride;
      q[l[kLayoutNX]] = q[l[kLayoutNY]] = q[l[kLayoutNZ]] = 0.0f;
    }
    GenerateNormalsInPlace(key.get());
  }
  return key;
}

void BlendKeyFramePoints(const KeyFramePoints& keys, int32_t key, float f, size_t vertexCount, float* out,
                         size_t outStride) {
  const auto from = static_cast<size_t>(key), to = from + 1;
  for (size_t v = 0; v < vertexCount; ++v) {
    const size_t p = keys.PointOf(v);
    float a[3], b[3];
    keys.Position(from, p, a);
    keys.Position(to, p, b);
    float* o = out + v * outStride;
    for (int k = 0; k < 3; ++k) o[k] = a[k] + (b[k] - a[k]) * f;
  }
}

}  // namespace engine::object3d
