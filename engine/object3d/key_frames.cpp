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

// The normals of the first `faces` triangles of the list, on the mesh's own
// vertices, as FaceSumNormals computes them from the positions copied out.
// Every corner names a vertex of the mesh.
void ListNormals(MeshRecord* mesh, const FVFLayout& l, const uint16_t* indices, int32_t faces) {
  auto* base = reinterpret_cast<float*>(mesh->vertices.data());
  const auto stride = static_cast<size_t>(l[kLayoutStride]);
  const auto count = static_cast<size_t>(mesh->vertexCount);
  NormalCorners corners(count);
  for (size_t v = 0; v < count; ++v) {
    const float* p = base + v * stride + l[kLayoutX];
    corners[v] = NormalCorner{{p[0], p[1], p[2], 0.0f}, {}};
  }
  FaceSumNormals(corners.data(), count, indices, static_cast<size_t>(faces));
  // A vertex format's normal is three floats in a row.
  for (size_t v = 0; v < count; ++v) std::memcpy(base + v * stride + l[kLayoutNX], corners[v].sum, 12);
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

// Four floats in one register: x, y, z and a fourth lane that stays 0.
using Float4 = float __attribute__((vector_size(16)));

Float4 Load4(const float* p) {
  Float4 v;
  std::memcpy(&v, p, sizeof v);
  return v;
}

// A face's normal is taken with its lanes turned, (z, x, y): e1 * e2.yzx -
// e1.yzx * e2 needs two shuffles where the plain cross product needs four,
// and the sums stay turned until they are normalised. Lane by lane: e1x e2y -
// e1y e2x, e1y e2z - e1z e2y, e1z e2x - e1x e2z; the fourth lane stays 0.
inline Float4 TurnedCross(Float4 e1, Float4 e2) {
  return e1 * __builtin_shufflevector(e2, e2, 1, 2, 0, 3) - __builtin_shufflevector(e1, e1, 1, 2, 0, 3) * e2;
}

// The faces one after another: each adds its normal to its three corners.
void SumFaces(NormalCorner* corners, const uint16_t* indices, size_t faces) {
  for (size_t f = 0; f < faces; ++f) {
    const uint16_t* c = indices + f * 3;
    float* const a = corners[c[0]].point;
    float* const b = corners[c[1]].point;
    float* const d = corners[c[2]].point;
    const Float4 p = Load4(a);
    const Float4 n = TurnedCross(Load4(b) - p, Load4(d) - p);
    for (float* corner : {a, b, d}) {
      const Float4 sum = Load4(corner + 4) + n;
      std::memcpy(corner + 4, &sum, sizeof sum);
    }
  }
}

#if defined(__x86_64__)
// SumFaces two faces at a time where the processor has AVX: both faces'
// normals in one register (the same operations on each half), then added to
// their corners in face order. The faces left over go on one at a time.
__attribute__((target("avx"))) void SumFacesTwo(NormalCorner* corners, const uint16_t* indices, size_t faces) {
  const auto point = [corners](uint16_t v) { return _mm_load_ps(corners[v].point); };
  const auto add = [corners](uint16_t v, __m128 n) {
    float* sum = corners[v].sum;
    _mm_store_ps(sum, _mm_add_ps(_mm_load_ps(sum), n));
  };
  size_t f = 0;
  for (; f + 2 <= faces; f += 2) {
    // The six corners read before any sum is written (a store through a
    // vector may change any value, so they would be read again after each).
    const uint16_t* at = indices + f * 3;
    const uint16_t c[6] = {at[0], at[1], at[2], at[3], at[4], at[5]};
    const __m256 a = _mm256_insertf128_ps(_mm256_castps128_ps256(point(c[0])), point(c[3]), 1);
    const __m256 b = _mm256_insertf128_ps(_mm256_castps128_ps256(point(c[1])), point(c[4]), 1);
    const __m256 d = _mm256_insertf128_ps(_mm256_castps128_ps256(point(c[2])), point(c[5]), 1);
    const __m256 e1 = _mm256_sub_ps(b, a), e2 = _mm256_sub_ps(d, a);
    // As TurnedCross, lane by lane: each half's (y, z, x) turn is 0xC9.
    const __m256 n = _mm256_sub_ps(_mm256_mul_ps(e1, _mm256_permute_ps(e2, 0xC9)),
                                   _mm256_mul_ps(_mm256_permute_ps(e1, 0xC9), e2));
    const __m128 first = _mm256_castps256_ps128(n), second = _mm256_extractf128_ps(n, 1);
    add(c[0], first);
    add(c[1], first);
    add(c[2], first);
    add(c[3], second);
    add(c[4], second);
    add(c[5], second);
  }
  // The wide registers' upper halves cleared before plain SSE code runs on
  // (the compiler leaves them set on a tail call).
  _mm256_zeroupper();
  SumFaces(corners, indices + f * 3, faces - f);
}

// The normalisation below, sixteen corners at a time where the processor has
// AVX-512 (its square roots and quotients are rounded as the narrower ones
// are); the corners it did. The sums are gathered axis by axis, normalised,
// and written back as x, y, z, 0 beside the points, which stay as they are.
__attribute__((target("avx512f"))) size_t NormaliseSixteen(NormalCorner* corners, size_t count) {
  size_t v = 0;
  for (; v + 16 <= count; v += 16) {
    float* base = corners[v].point;
    // (The masked forms over every lane: the plain ones start from an undefined value.)
    // Each register two corners: point, sum, point, sum.
    __m512 pair[8];
    for (int k = 0; k < 8; ++k) pair[k] = _mm512_loadu_ps(base + 16 * k);
    // Four corners' sums per register, then axis by axis: lane 4j + i of z,
    // x and y holds corner 4i + j.
    __m512 sums[4];
    for (int k = 0; k < 4; ++k) sums[k] = _mm512_maskz_shuffle_f32x4(0xFFFF, pair[2 * k], pair[2 * k + 1], _MM_SHUFFLE(3, 1, 3, 1));
    const __m512d t0 = _mm512_castps_pd(_mm512_maskz_unpacklo_ps(0xFFFF, sums[0], sums[1]));
    const __m512d t1 = _mm512_castps_pd(_mm512_maskz_unpackhi_ps(0xFFFF, sums[0], sums[1]));
    const __m512d t2 = _mm512_castps_pd(_mm512_maskz_unpacklo_ps(0xFFFF, sums[2], sums[3]));
    const __m512d t3 = _mm512_castps_pd(_mm512_maskz_unpackhi_ps(0xFFFF, sums[2], sums[3]));
    const __m512 z = _mm512_castpd_ps(_mm512_maskz_unpacklo_pd(0xFF, t0, t2)), x = _mm512_castpd_ps(_mm512_maskz_unpackhi_pd(0xFF, t0, t2));
    const __m512 y = _mm512_castpd_ps(_mm512_maskz_unpacklo_pd(0xFF, t1, t3));
    const __m512 length =
        _mm512_maskz_sqrt_ps(0xFFFF, _mm512_add_ps(_mm512_add_ps(_mm512_mul_ps(x, x), _mm512_mul_ps(y, y)), _mm512_mul_ps(z, z)));
    // A zero length keeps a zero normal (nothing is divided there).
    const __mmask16 some = _mm512_cmp_ps_mask(length, _mm512_setzero_ps(), _CMP_NEQ_UQ);
    const __m512 nx = _mm512_maskz_div_ps(some, x, length), ny = _mm512_maskz_div_ps(some, y, length);
    const __m512 nz = _mm512_maskz_div_ps(some, z, length);
    // Back to x, y, z, 0 per corner: register k holds corners 4k to 4k + 3.
    const __m512d u0 = _mm512_castps_pd(_mm512_maskz_unpacklo_ps(0xFFFF, nx, ny)), u1 = _mm512_castps_pd(_mm512_maskz_unpackhi_ps(0xFFFF, nx, ny));
    const __m512d u2 = _mm512_castps_pd(_mm512_maskz_unpacklo_ps(0xFFFF, nz, _mm512_setzero_ps()));
    const __m512d u3 = _mm512_castps_pd(_mm512_maskz_unpackhi_ps(0xFFFF, nz, _mm512_setzero_ps()));
    const __m512 normals[4] = {_mm512_castpd_ps(_mm512_maskz_unpacklo_pd(0xFF, u0, u2)), _mm512_castpd_ps(_mm512_maskz_unpackhi_pd(0xFF, u0, u2)),
                               _mm512_castpd_ps(_mm512_maskz_unpacklo_pd(0xFF, u1, u3)), _mm512_castpd_ps(_mm512_maskz_unpackhi_pd(0xFF, u1, u3))};
    for (int k = 0; k < 4; ++k) {
      // Each normal over its corner's sum (lanes 4-7 and 12-15 of a pair).
      _mm512_storeu_ps(base + 32 * k, _mm512_mask_shuffle_f32x4(pair[2 * k], 0xF0F0, normals[k], normals[k],
                                                                _MM_SHUFFLE(1, 1, 0, 0)));
      _mm512_storeu_ps(base + 32 * k + 16, _mm512_mask_shuffle_f32x4(pair[2 * k + 1], 0xF0F0, normals[k], normals[k],
                                                                     _MM_SHUFFLE(3, 3, 2, 2)));
    }
  }
  return v;
}

// Eight at a time where the processor has AVX; the corners it did.
__attribute__((target("avx"))) size_t NormaliseEight(NormalCorner* corners, size_t count) {
  size_t v = 0;
  for (; v + 8 <= count; v += 8) {
    float* base = corners[v].point;
    // Two corners' sums per register (the upper halves of each corner).
    __m256 sums[4];
    for (int k = 0; k < 4; ++k)
      sums[k] = _mm256_permute2f128_ps(_mm256_load_ps(base + 16 * k), _mm256_load_ps(base + 16 * k + 8), 0x31);
    // Lane 4j + i of z, x and y holds corner 2i + j (i < 4: the low half, j of the two halves).
    const __m256d t0 = _mm256_castps_pd(_mm256_unpacklo_ps(sums[0], sums[1]));
    const __m256d t1 = _mm256_castps_pd(_mm256_unpackhi_ps(sums[0], sums[1]));
    const __m256d t2 = _mm256_castps_pd(_mm256_unpacklo_ps(sums[2], sums[3]));
    const __m256d t3 = _mm256_castps_pd(_mm256_unpackhi_ps(sums[2], sums[3]));
    const __m256 z = _mm256_castpd_ps(_mm256_unpacklo_pd(t0, t2)), x = _mm256_castpd_ps(_mm256_unpackhi_pd(t0, t2));
    const __m256 y = _mm256_castpd_ps(_mm256_unpacklo_pd(t1, t3));
    const __m256 length =
        _mm256_sqrt_ps(_mm256_add_ps(_mm256_add_ps(_mm256_mul_ps(x, x), _mm256_mul_ps(y, y)), _mm256_mul_ps(z, z)));
    const __m256 some = _mm256_cmp_ps(length, _mm256_setzero_ps(), _CMP_NEQ_UQ);  // a zero length keeps a zero normal
    const __m256 nx = _mm256_and_ps(_mm256_div_ps(x, length), some);
    const __m256 ny = _mm256_and_ps(_mm256_div_ps(y, length), some);
    const __m256 nz = _mm256_and_ps(_mm256_div_ps(z, length), some);
    const __m256d u0 = _mm256_castps_pd(_mm256_unpacklo_ps(nx, ny)), u1 = _mm256_castps_pd(_mm256_unpackhi_ps(nx, ny));
    const __m256d u2 = _mm256_castps_pd(_mm256_unpacklo_ps(nz, _mm256_setzero_ps()));
    const __m256d u3 = _mm256_castps_pd(_mm256_unpackhi_ps(nz, _mm256_setzero_ps()));
    // Register k: corners 2k (low half) and 2k + 1 (high half), as x, y, z, 0.
    const __m256 normals[4] = {_mm256_castpd_ps(_mm256_unpacklo_pd(u0, u2)), _mm256_castpd_ps(_mm256_unpackhi_pd(u0, u2)),
                               _mm256_castpd_ps(_mm256_unpacklo_pd(u1, u3)), _mm256_castpd_ps(_mm256_unpackhi_pd(u1, u3))};
    for (int k = 0; k < 4; ++k) {
      _mm_store_ps(corners[v + 2 * k].sum, _mm256_castps256_ps128(normals[k]));
      _mm_store_ps(corners[v + 2 * k + 1].sum, _mm256_extractf128_ps(normals[k], 1));
    }
  }
  return v;
}
#endif

}  // namespace

void FaceSumNormals(NormalCorner* corners, size_t count, const uint16_t* indices, size_t faces) {
#if defined(__x86_64__)
  static const bool avx = __builtin_cpu_supports("avx");
  static const bool avx512 = __builtin_cpu_supports("avx512f");
  if (avx) {
    SumFacesTwo(corners, indices, faces);
  } else {
    SumFaces(corners, indices, faces);
  }
#else
  SumFaces(corners, indices, faces);
#endif
  size_t v = 0;
#if defined(__x86_64__)
  if (avx512) v = NormaliseSixteen(corners, count);
  if (avx) v += NormaliseEight(corners + v, count - v);
#endif
#if defined(__SSE2__)
  // Four corners at a time: the vector unit's square roots and quotients
  // are rounded as the scalar ones below are.
  for (; v + 4 <= count; v += 4) {
    __m128 z = _mm_load_ps(corners[v].sum), x = _mm_load_ps(corners[v + 1].sum);
    __m128 y = _mm_load_ps(corners[v + 2].sum), w = _mm_load_ps(corners[v + 3].sum);
    _MM_TRANSPOSE4_PS(z, x, y, w);  // z, x, y now hold the four sums' axes
    const __m128 length = _mm_sqrt_ps(_mm_add_ps(_mm_add_ps(_mm_mul_ps(x, x), _mm_mul_ps(y, y)), _mm_mul_ps(z, z)));
    const __m128 some = _mm_cmpneq_ps(length, _mm_setzero_ps());  // a zero length keeps a zero normal
    __m128 nx = _mm_and_ps(_mm_div_ps(x, length), some), ny = _mm_and_ps(_mm_div_ps(y, length), some);
    __m128 nz = _mm_and_ps(_mm_div_ps(z, length), some), zero = _mm_setzero_ps();
    _MM_TRANSPOSE4_PS(nx, ny, nz, zero);  // each now one corner's x, y, z, 0
    _mm_store_ps(corners[v].sum, nx);
    _mm_store_ps(corners[v + 1].sum, ny);
    _mm_store_ps(corners[v + 2].sum, nz);
    _mm_store_ps(corners[v + 3].sum, zero);
  }
#endif
  for (; v < count; ++v) {
    float* sum = corners[v].sum;
    const float x = sum[1], y = sum[2], z = sum[0];
    const float length = std::sqrt(x * x + y * y + z * z);
    if (length == 0.0f) {
      sum[0] = sum[1] = sum[2] = 0.0f;
    } else {
      sum[0] = x / length;
      sum[1] = y / length;
      sum[2] = z / length;
    }
    sum[3] = 0.0f;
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
