/*
 * Turns vertex format codes and element declarations into one table of float offsets, and builds
 * the mesh copying, conversion, normal and merge routines on that table. A nonzero format code
 * takes precedence, and a code of 0 means that the declaration and vertex size describe the
 * vertex. Format conversions go through an intermediate platform mesh: the record is exported,
 * cloned element by element into the new layout and copied back. Static state holds a cache of
 * computed layouts and the remap table of the latest unindexing, which the next successful
 * unindexing replaces.
 */
#include "engine/object3d/vertex_format.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <utility>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "engine/core/error.h"
#include "engine/object3d/frame.h"
#include "engine/object3d/library.h"
#include "platform/device.h"
#include "platform/math/math.h"

namespace engine::object3d {

namespace pm = platform::math;

namespace {

// Holds, for each old vertex, the place of a copy of it after the latest unindexing. It outlives
// the call so that UnindexRemapTable can hand it out.
struct FormatState {
  std::vector<int32_t> remap;
};
FormatState& Formats() {
  static FormatState state;
  return state;
}

// Bytes of a declaration element type (0 for unused and unknown types).
int32_t DeclTypeBytes(uint8_t type) {
  // An unknown type counts as 0 bytes, so the size test in GetFVFLayout then checks only where
  // such an element starts.
  switch (type) {
    case 0: return 4;
    case 1: return 8;
    case 2: return 12;
    case 3: return 16;
    case 4: case 5: case 6: case 8: case 9: case 11: case 13: case 14: case 15: return 4;
    case 7: case 10: case 12: case 16: return 8;
    default: return 0;
  }
}

// Texture-coordinate floats of a declaration type (1 to 4; 1 for other types).
int32_t DeclTypeFloats(uint8_t type) {
  // Types outside the three cases count as one float, so a texture coordinate of such a type gets
  // a U entry and no V.
  switch (type) {
    case kDeclFloat2: return 2;
    case kDeclFloat3: return 3;
    case kDeclFloat4: return 4;
    default: return 1;
  }
}

size_t VertexBytes(const MeshRecord* mesh) {
  // Needs counts that are not negative, since a negative one would turn into a huge size_t.
  // ArraysConsistent rules that out before calling it.
  return static_cast<size_t>(mesh->vertexCount) * static_cast<size_t>(mesh->vertexSize);
}

// The mesh's arrays hold what its counts say.
bool ArraysConsistent(const MeshRecord* mesh) {
  // Larger arrays than the counts need are accepted, so the copying code must go by the counts and
  // not by the array sizes.
  if (mesh->vertexCount < 0 || mesh->indexCount < 0 || mesh->vertexSize < 0) return false;
  if (mesh->vertices.size() < VertexBytes(mesh)) return false;
  return mesh->indices.size() >= static_cast<size_t>(mesh->indexCount);
}

bool SetupLike(MeshRecord* to, const MeshRecord* from, int32_t vertexCount, int32_t indexCount) {
  // Gives the target the source's way of describing vertices, code or declaration, with counts of
  // its own.
  if (from->vertexFormat != 0) return SetupMeshData(to, from->vertexFormat, vertexCount, indexCount);
  return SetupMeshDeclaration(to, from->declaration, from->vertexSize, vertexCount, indexCount);
}

bool PlatformLayout(const PlatformMesh& mesh, FVFLayout* layout) {
  // A temporary record carries the platform mesh's description, so that both kinds of mesh are
  // read by the same layout code. No vertices are needed for that.
  MeshRecord probe;
  probe.vertexFormat = mesh.vertexFormat;
  probe.vertexSize = mesh.vertexSize;
  probe.declaration.Assign(mesh.declaration);
  return GetFVFLayout(&probe, layout);
}

int32_t DeclarationVertexSize(const VertexElement* declaration) {
  // The size is the furthest end of an element in stream 0, whatever order the elements come in.
  // Elements of 12 bytes at offset 0 and 4 bytes at offset 12 give 16.
  int32_t size = 0;
  for (int32_t i = 0; i < kDeclarationElements && declaration[i].stream != kDeclarationEnd.stream; ++i) {
    if (declaration[i].stream != 0) continue;
    size = std::max(size, declaration[i].offset + DeclTypeBytes(declaration[i].type));
  }
  return size;
}

Vec3 ReadVec3(const float* p) { return Vec3{p[0], p[1], p[2]}; }
void WriteVec3(float* p, const Vec3& v) {
  p[0] = v.x;
  p[1] = v.y;
  p[2] = v.z;
}

}  // namespace

// ---- Layouts ----

namespace {

// Lays the elements out in the fixed order of a format code, counting in floats. Position, normal,
// diffuse and one two-float texture set give X 0, NX 3, diffuse 6, U 7 and V 8, so a stride of 9
// floats and a size of 36 bytes.
bool ComputeFVFLayout(int32_t format, FVFLayout* layout) {
  FVFLayout& l = *layout;
  // Zero stands for an absent entry, yet X is validly at 0. Presence of a position therefore has
  // to be read from Z, which is 2 when there is one.
  l.fill(0);
  int32_t n = 0;
  if (format & kFvfXyz) {
    l[kLayoutX] = 0;
    l[kLayoutY] = 1;
    l[kLayoutZ] = 2;
    n = 3;
  }
  if (format & kFvfXyzB1Bit) l[kLayoutW] = n++;
  if (format & kFvfNormal) {
    l[kLayoutNX] = n;
    l[kLayoutNY] = n + 1;
    l[kLayoutNZ] = n + 2;
    n += 3;
  }
  if (format & kFvfPointSize) l[kLayoutPointSize] = n++;
  if (format & kFvfDiffuse) l[kLayoutDiffuse] = n++;
  if (format & kFvfSpecular) l[kLayoutSpecular] = n++;
  int32_t sets = FvfTextureCount(format);
  if (sets > kMaxTextureSets) {
    l.fill(0);
    return false;
  }
  for (int32_t s = 0; s < sets; ++s) {
    // Each set has two bits from bit 16 upwards, and their values do not follow the float count: 3
    // means one float, 0 two, 1 three and 2 four. Set 1 is read from bits 18 and 19.
    switch ((format >> (16 + 2 * s)) & 3) {
      case 3: l[kLayoutU + s] = n; n += 1; break;
      case 0: l[kLayoutU + s] = n; l[kLayoutV + s] = n + 1; n += 2; break;
      case 1: l[kLayoutU + s] = n; l[kLayoutV + s] = n + 1; l[kLayoutT + s] = n + 2; n += 3; break;
      default:
        l[kLayoutU + s] = n; l[kLayoutV + s] = n + 1; l[kLayoutT + s] = n + 2; l[kLayoutQ + s] = n + 3;
        n += 4;
        break;
    }
  }
  l[kLayoutStride] = n;
  l[kLayoutSize] = 4 * n;
  // The platform's own size for the code must agree, otherwise the offsets would not match what it
  // draws. The table stays filled on a mismatch, so callers have to go by the result.
  return 4 * n == platform::VertexSize(static_cast<uint32_t>(format));
}

// The layouts of the codes met so far: a program uses a handful of codes and
// asks for their layouts at every vertex edit and colour change.
struct CachedLayout {
  int32_t format;
  bool ok;
  FVFLayout layout;
};
constexpr size_t kCachedLayouts = 32;

}  // namespace

namespace {

// The cached layout of a code (computed on the first request), or null when
// the cache is full and the code is not in it.
const CachedLayout* FindCachedLayout(int32_t format) {
  // Entries are added and not replaced, so a pointer handed out stays valid and keeps its contents
  // for the rest of the run.
  static std::array<CachedLayout, kCachedLayouts> cache;
  static size_t count = 0;
  static size_t last = 0;  // the entry found last: a run of edits asks for one code
  if (last < count && cache[last].format == format) return &cache[last];
  for (size_t i = 0; i < count; ++i)
    if (cache[i].format == format) {
      last = i;
      return &cache[i];
    }
  // Once 32 codes are stored, a new one is not cached. Callers must treat null as "compute it
  // yourself" and not as a bad format.
  if (count == kCachedLayouts) return nullptr;
  CachedLayout& c = cache[count];
  c.format = format;
  c.ok = ComputeFVFLayout(format, &c.layout);
  last = count++;
  return &c;
}

}  // namespace

bool GetFVFLayoutForFormat(int32_t format, FVFLayout* layout) {
  if (!layout) return false;
  if (const CachedLayout* c = FindCachedLayout(format)) {
    *layout = c->layout;
    // The table is copied out for a refused code too, and only this result tells whether it may be
    // used.
    return c->ok;
  }
  return ComputeFVFLayout(format, layout);
}

bool MeshHasDiffuse(const MeshRecord* mesh) {
  if (mesh && mesh->vertexFormat != 0) {
    // Reads the flag straight from the cached entry, which saves copying the whole table. The path
    // below serves declarations, a full cache and a null mesh.
    if (const CachedLayout* c = FindCachedLayout(mesh->vertexFormat)) return c->ok && LayoutHasDiffuse(c->layout);
  }
  FVFLayout l;
  return GetFVFLayout(mesh, &l) && LayoutHasDiffuse(l);
}

int32_t FormatVertexSize(int32_t format) {
  FVFLayout l;
  // A size of 0 means that the format cannot be laid out; ClonePlatformMesh relies on this to
  // refuse it.
  return GetFVFLayoutForFormat(format, &l) ? l[kLayoutSize] : 0;
}

bool GetFVFLayout(const MeshRecord* mesh, FVFLayout* layout) {
  if (!layout) return false;
  if (mesh && mesh->vertexFormat != 0) return GetFVFLayoutForFormat(mesh->vertexFormat, layout);  // fills it all
  layout->fill(0);
  if (!mesh) return false;
  FVFLayout& l = *layout;
  const int32_t size = mesh->vertexSize;
  // The offsets are counted in whole floats, so a vertex size that is not a multiple of 4 cannot
  // be expressed.
  if (size <= 0 || size % 4 != 0) return false;
  // Every slot written must lie inside the vertex.
  auto place = [&](int32_t entry, int32_t floatOffset) -> bool {
    if (floatOffset < 0 || floatOffset >= size / 4) return false;
    l[entry] = floatOffset;
    return true;
  };
  bool ok = true;
  // The loop is bounded by the array as well as by the end marker, so a declaration without a
  // marker does not run past it.
  for (int32_t i = 0; i < kDeclarationElements; ++i) {
    const VertexElement& e = mesh->declaration[i];
    if (e.stream == kDeclarationEnd.stream) break;
    // Elements of other streams live in other buffers, and their offsets say nothing about this
    // vertex array.
    if (e.stream != 0) continue;
    // The whole element must end inside the vertex. In a 32-byte vertex, a 12-byte element may
    // start at 20 but not at 24.
    if (e.offset + DeclTypeBytes(e.type) > size) {
      ok = false;
      break;
    }
    // Byte offsets become float offsets, so an element at byte 12 gets entry value 3.
    const int32_t b = e.offset / 4;
    switch (e.usage) {
      case kUsagePositionDecl:
        ok = place(kLayoutX, b) && place(kLayoutY, b + 1) && place(kLayoutZ, b + 2);
        break;
      case kUsagePositionT:
        ok = place(kLayoutX, b) && place(kLayoutY, b + 1) && place(kLayoutZ, b + 2) && place(kLayoutW, b + 3);
        break;
      case kUsageNormal:
        ok = place(kLayoutNX, b) && place(kLayoutNY, b + 1) && place(kLayoutNZ, b + 2);
        break;
      case kUsagePointSize: ok = place(kLayoutPointSize, b); break;
      case kUsageColor:
        // Colour 0 is the diffuse entry and colour 1 the specular one. A higher colour index gets
        // no entry and is not an error.
        if (e.usageIndex == 0) ok = place(kLayoutDiffuse, b);
        else if (e.usageIndex == 1) ok = place(kLayoutSpecular, b);
        break;
      case kUsageTexCoord: {
        // The set number is used as an offset into the table, so it must be refused before the
        // entries are computed from it.
        if (e.usageIndex >= kMaxTextureSets) {
          ok = false;
          break;
        }
        const int32_t k = e.usageIndex;
        const int32_t floats = DeclTypeFloats(e.type);
        ok = place(kLayoutU + k, b);
        if (ok && floats >= 2) ok = place(kLayoutV + k, b + 1);
        if (ok && floats >= 3) ok = place(kLayoutT + k, b + 2);
        if (ok && floats >= 4) ok = place(kLayoutQ + k, b + 3);
        break;
      }
      case kUsageTangent:
      case kUsageBinormal: {
        // Tangents and binormals have no entries of their own and use those of texture sets 1 and
        // 2. If a declaration also has that texture set, the later element overwrites the earlier
        // one's offsets.
        const int32_t k = e.usage == kUsageTangent ? 1 : 2;
        // As many components as the element's type holds (a FLOAT3 tangent may end the vertex).
        const int32_t floats = DeclTypeFloats(e.type);
        ok = place(kLayoutU + k, b) && place(kLayoutV + k, b + 1) && place(kLayoutT + k, b + 2);
        if (ok && floats >= 4) ok = place(kLayoutQ + k, b + 3);
        break;
      }
      default: break;  // blend weights and indices, fog, depth, sample
    }
    if (!ok) break;
  }
  // A partly filled table is wiped, so a caller that tests entries after a failure finds every
  // element absent.
  if (!ok) {
    l.fill(0);
    return false;
  }
  l[kLayoutSize] = size;
  l[kLayoutStride] = size / 4;
  return true;
}

float* VertexFloat(MeshRecord* mesh, const FVFLayout& layout, int32_t vertex, int32_t entry) {
  // The stride is in floats, so vertex 2 with a stride of 9 and entry 3 lands on float 21. Nothing
  // is checked here: the vertex number and the array size must have been tested before.
  return reinterpret_cast<float*>(mesh->vertices.data()) +
         static_cast<size_t>(vertex) * static_cast<size_t>(layout[kLayoutStride]) + layout[entry];
}
const float* VertexFloat(const MeshRecord* mesh, const FVFLayout& layout, int32_t vertex, int32_t entry) {
  return reinterpret_cast<const float*>(mesh->vertices.data()) +
         static_cast<size_t>(vertex) * static_cast<size_t>(layout[kLayoutStride]) + layout[entry];
}

// ---- Set-up and copies ----

bool SetupMeshData(MeshRecord* mesh, int32_t format, int32_t vertexCount, int32_t indexCount) {
  if (!mesh || indexCount > kMaxMeshIndices) return false;
  FVFLayout layout;
  if (format != 0) {
    if (!GetFVFLayoutForFormat(format, &layout)) return false;
    mesh->vertexFormat = format;
    mesh->vertexSize = layout[kLayoutSize];
  } else {
    // Format 0 relies on the declaration and vertex size already in the mesh, so they have to be
    // set before this call.
    mesh->vertexFormat = 0;
    if (!GetFVFLayout(mesh, &layout)) return false;
  }
  // The format fields are written before the arrays are allocated, so after a failure the mesh
  // must not be taken as unchanged.
  return AllocateMeshArrays(mesh, vertexCount, indexCount);
}

bool CopyMeshGeometry(MeshRecord* destination, const MeshRecord* source) {
  if (!source) return false;
  // The resized copy takes the index count before the vertex count, the reverse of the set-up
  // functions. Swapping them would still compile.
  return CopyMeshGeometryResized(destination, source, source->indexCount, source->vertexCount);
}

bool CopyMeshGeometryResized(MeshRecord* destination, const MeshRecord* source, int32_t indexCount,
                             int32_t vertexCount) {
  // Copying a mesh onto itself is refused, because setting up the destination would replace the
  // arrays that are still to be read.
  if (!destination || !source || destination == source || !ArraysConsistent(source)) return false;
  if (!SetupLike(destination, source, vertexCount, indexCount)) return false;
  // Copies no more than both sides hold: a smaller target cuts the tail off, and a larger one
  // keeps its extra vertices as the set-up left them.
  size_t vertexBytes = std::min(VertexBytes(source), destination->vertices.size());
  if (vertexBytes > 0) std::memcpy(destination->vertices.data(), source->vertices.data(), vertexBytes);
  if (destination->indexCount > 0) {
    size_t count = std::min<size_t>(static_cast<size_t>(source->indexCount), destination->indices.size());
    std::copy_n(source->indices.begin(), count, destination->indices.begin());
  }
  destination->primitiveType = source->primitiveType;
  // The draw counts come from the source, not from the requested sizes, so a caller that resizes
  // has to set them itself.
  destination->drawVertexCount = source->drawVertexCount;
  destination->drawPrimitiveCount =
      source->drawPrimitiveCount != 0 ? source->drawPrimitiveCount : source->drawVertexCount / 3;
  destination->verticesChanged = 1;
  destination->meshRebuilt = 1;
  return true;
}

bool MakeMeshFromVertexData(MeshRecord* mesh, int32_t format, int32_t vertexSize, const void* data,
                            int32_t vertexCount, int32_t primitiveType) {
  if (!mesh || !data || vertexCount < 0) return false;
  if (!SetupMeshData(mesh, format, vertexCount, 0)) return false;
  // The caller's stride must be the layout's; anything else would misread the data.
  if (vertexSize != mesh->vertexSize) return false;
  if (!mesh->vertices.empty()) std::memcpy(mesh->vertices.data(), data, VertexBytes(mesh));
  mesh->primitiveType = primitiveType;
  mesh->drawVertexCount = vertexCount;
  mesh->drawPrimitiveCount = vertexCount / 3;
  mesh->verticesChanged = 1;
  mesh->meshRebuilt = 1;
  return true;
}

bool CopyMeshIndices(MeshRecord* destination, const MeshRecord* source, int32_t indexPosition, int32_t count) {
  if (!destination || !source || indexPosition < 0 || count < 0) return false;
  // The indices are taken from the start of the source; indexPosition applies to the destination
  // alone.
  if (count > source->indexCount || static_cast<size_t>(count) > source->indices.size()) return false;
  // The sum is formed in 64 bits, since a large position plus a count could overflow an int32_t
  // and pass the test.
  if (static_cast<int64_t>(indexPosition) + count > static_cast<int64_t>(destination->indices.size())) return false;
  std::copy_n(source->indices.begin(), count, destination->indices.begin() + indexPosition);
  destination->meshRebuilt = 1;
  return true;
}

bool OffsetMeshIndices(MeshRecord* mesh, int32_t indexPosition, int32_t count, int32_t offset) {
  if (!mesh || indexPosition < 0 || count < 0) return false;
  if (static_cast<int64_t>(indexPosition) + count > static_cast<int64_t>(mesh->indices.size())) return false;
  for (int32_t i = 0; i < count; ++i) {
    uint16_t& index = mesh->indices[static_cast<size_t>(indexPosition + i)];
    // Rebases indices after their vertices have moved: with an offset of 24, index 3 becomes 27.
    // The result is cut to 16 bits, so a sum of 65,536 wraps to 0.
    index = static_cast<uint16_t>(index + offset);
  }
  mesh->meshRebuilt = 1;
  return true;
}

bool CopyMeshVertices(MeshRecord* destination, const MeshRecord* source, int32_t vertexPosition, int32_t count) {
  if (!destination || !source || vertexPosition < 0 || count < 0) return false;
  const int64_t bytes = static_cast<int64_t>(count) * source->vertexSize;
  // The source's vertex size measures the destination too, so both meshes must share one layout,
  // which is not checked here. With 32-byte vertices, position 10 is byte 320.
  const int64_t at = static_cast<int64_t>(vertexPosition) * source->vertexSize;
  if (count > source->vertexCount || bytes > static_cast<int64_t>(source->vertices.size())) return false;
  if (at + bytes > static_cast<int64_t>(destination->vertices.size())) return false;
  if (bytes > 0) std::memcpy(destination->vertices.data() + at, source->vertices.data(), static_cast<size_t>(bytes));
  destination->verticesChanged = 1;
  return true;
}

uint16_t LargestIndex(const uint16_t* indices, size_t count) {
  size_t i = 0;
  uint16_t largest = 0;
#if defined(__SSE2__)
  // The vector unit's word maximum is signed: the indices are compared with their top bit flipped.
  const __m128i flip = _mm_set1_epi16(static_cast<int16_t>(0x8000));
  // The starting value is the smallest signed word, which flips back to 0, so an empty list yields
  // 0.
  __m128i most = _mm_set1_epi16(static_cast<int16_t>(0x8000));
  // Thirty-two at a time into four maxima, so that no step waits for the one before.
  __m128i most1 = most, most2 = most, most3 = most;
  const auto* words = reinterpret_cast<const __m128i*>(indices);
  // Unaligned loads are used because the index pointer need not lie on a 16-byte boundary. For 45
  // indices this loop takes 32, the next one 8 and the scalar loop the last 5.
  for (; i + 32 <= count; i += 32, words += 4) {
    most = _mm_max_epi16(most, _mm_xor_si128(_mm_loadu_si128(words), flip));
    most1 = _mm_max_epi16(most1, _mm_xor_si128(_mm_loadu_si128(words + 1), flip));
    most2 = _mm_max_epi16(most2, _mm_xor_si128(_mm_loadu_si128(words + 2), flip));
    most3 = _mm_max_epi16(most3, _mm_xor_si128(_mm_loadu_si128(words + 3), flip));
  }
  most = _mm_max_epi16(_mm_max_epi16(most, most1), _mm_max_epi16(most2, most3));
  for (; i + 8 <= count; i += 8) {
    const __m128i eight = _mm_loadu_si128(reinterpret_cast<const __m128i*>(indices + i));
    most = _mm_max_epi16(most, _mm_xor_si128(eight, flip));
  }
  alignas(16) uint16_t lanes[8];
  _mm_store_si128(reinterpret_cast<__m128i*>(lanes), _mm_xor_si128(most, flip));
  for (uint16_t lane : lanes) largest = std::max(largest, lane);
#endif
  // Handles the remainder after the vector loops, or the whole list where SSE2 is not available.
  for (; i < count; ++i) largest = std::max(largest, indices[i]);
  return largest;
}

bool MeshIndicesValid(const MeshRecord* mesh) {
  if (!mesh || mesh->indexCount < 0 || mesh->indices.size() < static_cast<size_t>(mesh->indexCount)) return false;
  // An empty list must be accepted before the comparison, as LargestIndex gives 0 for it and that
  // would fail for a mesh without vertices.
  return mesh->indexCount == 0 ||
         LargestIndex(mesh->indices.data(), static_cast<size_t>(mesh->indexCount)) < mesh->vertexCount;
}

bool MeshDrawable(const MeshRecord* mesh) {
  if (!mesh || !ArraysConsistent(mesh) || !MeshIndicesValid(mesh)) return false;
  FVFLayout layout;
  // The layout's size must equal the stored vertex size, or the stride used for reading would
  // differ from the one the array was built with.
  if (!GetFVFLayout(mesh, &layout) || layout[kLayoutSize] != mesh->vertexSize) return false;
  if (mesh->render->multiMaterialMode) {
    if (mesh->multiMaterialCount < 0 || static_cast<size_t>(mesh->multiMaterialCount) > mesh->multiMaterials.size())
      return false;
    // Material ranges count indices in an indexed mesh and vertices in an unindexed one.
    const int64_t limit = mesh->indexCount > 0 ? mesh->indexCount : mesh->vertexCount;
    for (int32_t i = 0; i < mesh->multiMaterialCount; ++i) {
      const MultiMaterialRecord& m = mesh->multiMaterials[static_cast<size_t>(i)];
      if (m.firstIndex < 0 || m.indexCount < 0 || m.primitiveCount < 0) return false;
      if (static_cast<int64_t>(m.firstIndex) + m.indexCount > limit) return false;
      // Each triangle needs three entries within its own range, so a range of 12 allows at most 4
      // primitives. The product is taken in 64 bits to keep a huge count from overflowing.
      if (static_cast<int64_t>(m.primitiveCount) * 3 > m.indexCount) return false;
    }
  }
  return true;
}

// ---- Conversions ----

bool ConvertStripToTriangleList(MeshRecord* mesh) {
  if (!mesh || !ArraysConsistent(mesh)) return false;
  const bool indexed = mesh->indexCount > 0;
  const bool strip = mesh->primitiveType == kTriangleStrip;
  const bool fan = mesh->primitiveType == kTriangleFan;
  // A triangle list also gives false, so the result means "converted" and not "is now a list".
  // Callers that need a list test the primitive type afterwards.
  if (!strip && !fan) return false;
  if (indexed && !MeshIndicesValid(mesh)) return false;
  const int32_t n = indexed ? mesh->indexCount : mesh->vertexCount;
  // A strip or fan of n corners has n - 2 triangles, and fewer than three corners give an empty
  // list.
  const int32_t triangles = std::max(0, n - 2);
  if (static_cast<int64_t>(triangles) * 3 > kMaxMeshIndices) return false;
  if (!indexed && n > 65536) return false;  // corner numbers must fit in 16 bits
  auto at = [&](int32_t i) -> uint16_t {
    return indexed ? mesh->indices[static_cast<size_t>(i)] : static_cast<uint16_t>(i);
  };
  // Built apart from the mesh, because the lambda above still reads the old indices while the list
  // grows.
  std::vector<uint16_t> list;
  list.reserve(static_cast<size_t>(triangles) * 3);
  for (int32_t k = 0; k < triangles; ++k) {
    if (fan) {
      list.push_back(at(0));
      list.push_back(at(k + 1));
      list.push_back(at(k + 2));
    } else if (k % 2 == 0) {
      list.push_back(at(k));
      list.push_back(at(k + 1));
      list.push_back(at(k + 2));
    } else {
      // Every second triangle of a strip runs the other way round, so its first two corners are
      // swapped to keep all faces on one side. Corners 0 to 3 give 0, 1, 2 and then 2, 1, 3.
      list.push_back(at(k + 1));
      list.push_back(at(k));
      list.push_back(at(k + 2));
    }
  }
  mesh->indices = std::move(list);
  mesh->indexCount = triangles * 3;
  mesh->primitiveType = kTriangleList;
  mesh->meshRebuilt = 1;
  return true;
}

bool ConvertMeshToUnindexed(MeshRecord* mesh) {
  if (!mesh || !ArraysConsistent(mesh)) return false;
  const bool wide = mesh->vertexCount >= 65536;
  // The result is ignored on purpose of the next test: a mesh that was already a list returns
  // false here and must still go on.
  if (!wide) ConvertStripToTriangleList(mesh);
  if (mesh->primitiveType != kTriangleList || mesh->indexCount <= 0) return false;
  const int32_t count = mesh->indexCount;
  std::vector<uint32_t> corners(static_cast<size_t>(count));
  if (wide) {
    // From 65,536 vertices on, each index is 32 bits wide and fills two entries of the 16-bit
    // array. A mesh with 300 corners thus needs 600 entries.
    if (mesh->indices.size() < static_cast<size_t>(count) * 2) return false;
    std::memcpy(corners.data(), mesh->indices.data(), static_cast<size_t>(count) * 4);
  } else {
    std::copy_n(mesh->indices.begin(), count, corners.begin());
  }
  // All corners are checked before the mesh's vertices are touched, so a bad index leaves them as
  // they were. A strip may already have become a list by then.
  for (uint32_t c : corners) {
    if (c >= static_cast<uint32_t>(mesh->vertexCount)) return false;
  }
  const size_t stride = static_cast<size_t>(mesh->vertexSize);
  std::vector<uint8_t> vertices(static_cast<size_t>(count) * stride);
  Formats().remap.assign(static_cast<size_t>(mesh->vertexCount), 0);
  for (int32_t i = 0; i < count; ++i) {
    const uint32_t c = corners[static_cast<size_t>(i)];
    if (stride > 0) std::memcpy(vertices.data() + static_cast<size_t>(i) * stride, mesh->vertices.data() + c * stride, stride);
    // The last copy of a vertex wins. Corners 0, 1, 2, 2, 1, 3 leave the table as 0, 4, 3, 5. A
    // vertex that no corner uses keeps 0, which looks the same as a real place 0.
    Formats().remap[c] = i;
  }
  mesh->vertices = std::move(vertices);
  mesh->indices.clear();
  mesh->indexCount = 0;
  mesh->vertexCount = count;
  mesh->drawVertexCount = count;
  mesh->drawPrimitiveCount = count / 3;
  mesh->verticesChanged = 1;
  mesh->meshRebuilt = 1;
  return true;
}

// The reference is to the shared table, so its contents change with the next unindexing, including
// those done inside MergeObjectIntoMesh.
const std::vector<int32_t>& UnindexRemapTable() { return Formats().remap; }
void ClearUnindexRemapTable() {
  Formats().remap.clear();
  // Clearing alone would keep the memory, which can be large after a big mesh.
  Formats().remap.shrink_to_fit();
}

// ---- The CPU mesh service ----

namespace {
// The mesh's arrays hold what its counts and layout say.
bool PlatformMeshConsistent(const PlatformMesh& mesh, FVFLayout* layout) {
  if (mesh.vertexCount < 0 || mesh.faceCount < 0 || !PlatformLayout(mesh, layout)) return false;
  // Checks sizes but not the index values, so code that follows an index has to test its range
  // itself.
  if ((*layout)[kLayoutSize] != mesh.vertexSize) return false;
  return mesh.vertices.size() >= static_cast<size_t>(mesh.vertexCount) * static_cast<size_t>(mesh.vertexSize) &&
         mesh.indices.size() >= static_cast<size_t>(mesh.faceCount) * 3;
}
}  // namespace

PlatformMeshPtr ClonePlatformMesh(const PlatformMesh& mesh, int32_t format, const VertexElement* declaration) {
  FVFLayout from;
  if (!PlatformMeshConsistent(mesh, &from)) return nullptr;
  auto out = std::make_unique<PlatformMesh>();
  if (format != 0) {
    out->vertexFormat = format;
    out->vertexSize = FormatVertexSize(format);
    if (out->vertexSize == 0) return nullptr;
  } else if (declaration) {
    int32_t i = 0;
    // Stops one element short of the array, so that at least one place is left for the end marker
    // filled in below.
    for (; i < kDeclarationElements - 1 && declaration[i].stream != kDeclarationEnd.stream; ++i) {
      out->declaration[i] = declaration[i];
    }
    for (; i < kDeclarationElements; ++i) out->declaration[i] = kDeclarationEnd;
    out->vertexSize = DeclarationVertexSize(out->declaration);
  } else {
    return nullptr;
  }
  FVFLayout to;
  if (!PlatformLayout(*out, &to)) return nullptr;
  out->vertexCount = mesh.vertexCount;
  out->faceCount = mesh.faceCount;
  out->indices32 = mesh.indices32;
  out->indices = mesh.indices;
  // The vertices start zeroed, so an element that the source lacks, such as a newly added texture
  // set, reads as 0 in the clone.
  out->vertices.assign(static_cast<size_t>(out->vertexCount) * static_cast<size_t>(out->vertexSize), 0);
  // Entries 3 to 5 mark presence by position z; every other entry by being nonzero.
  auto present = [](const FVFLayout& l, int32_t entry) {
    return (entry >= kLayoutX && entry <= kLayoutZ) ? l[kLayoutZ] != 0 : l[entry] != 0;
  };
  // The (source, target) float offsets of the elements both layouts hold.
  std::vector<std::pair<int32_t, int32_t>> shared;
  // Pairs are worked out once per mesh and not per vertex. Entries 7 to 9 are left out, so their
  // values are not carried over.
  for (int32_t entry = kLayoutX; entry < 48; ++entry) {
    if (entry >= 7 && entry <= 9) continue;
    if (present(from, entry) && present(to, entry)) shared.emplace_back(from[entry], to[entry]);
  }
  const float* src = reinterpret_cast<const float*>(mesh.vertices.data());
  float* dst = reinterpret_cast<float*>(out->vertices.data());
  for (int32_t v = 0; v < mesh.vertexCount; ++v) {
    const float* s = src + static_cast<size_t>(v) * static_cast<size_t>(from[kLayoutStride]);
    float* d = dst + static_cast<size_t>(v) * static_cast<size_t>(to[kLayoutStride]);
    // Moves four raw bytes, so a packed colour keeps its exact bits and is not treated as a
    // number.
    for (const auto& [a, b] : shared) std::memcpy(d + b, s + a, 4);
  }
  return out;
}

bool ComputePlatformMeshNormals(PlatformMesh* mesh) {
  if (!mesh) return false;
  FVFLayout l;
  if (!PlatformMeshConsistent(*mesh, &l) || !LayoutHasPosition(l) || !LayoutHasNormal(l)) return false;
  float* base = reinterpret_cast<float*>(mesh->vertices.data());
  const size_t stride = static_cast<size_t>(l[kLayoutStride]);
  std::vector<Vec3> sums(static_cast<size_t>(mesh->vertexCount), Vec3{0, 0, 0});
  for (int32_t f = 0; f < mesh->faceCount; ++f) {
    uint32_t c[3];
    for (int k = 0; k < 3; ++k) {
      c[k] = mesh->indices[static_cast<size_t>(f) * 3 + static_cast<size_t>(k)];
      // A bad corner ends the work before any normal has been written, as writing starts only
      // after all faces are summed.
      if (c[k] >= static_cast<uint32_t>(mesh->vertexCount)) return false;
    }
    const Vec3 a = ReadVec3(base + c[0] * stride + l[kLayoutX]);
    const Vec3 b = ReadVec3(base + c[1] * stride + l[kLayoutX]);
    const Vec3 d = ReadVec3(base + c[2] * stride + l[kLayoutX]);
    // The cross product's length is twice the triangle's area, so larger faces weigh more in the
    // sum. Corners (0,0,0), (1,0,0) and (0,1,0) give (0,0,1).
    const Vec3 n = pm::Vec3Cross(pm::Vec3Subtract(b, a), pm::Vec3Subtract(d, a));
    for (uint32_t corner : c) sums[corner] = pm::Vec3Add(sums[corner], n);
  }
  for (int32_t v = 0; v < mesh->vertexCount; ++v) {
    // Summing goes by vertex number, so two vertices at the same place with different numbers keep
    // separate normals and the edge between them stays hard.
    WriteVec3(base + static_cast<size_t>(v) * stride + l[kLayoutNX], pm::Vec3Normalize(sums[static_cast<size_t>(v)]));
  }
  return true;
}

// Exports the record as a platform mesh in its own layout or, if asked, in a new one; a nonzero
// format wins over a declaration. The record itself may change on the way, since strips become
// lists and an unindexed mesh receives indices.
PlatformMeshPtr CreateD3DXMeshFromMesh(MeshRecord* mesh, const VertexElement* declaration, int32_t format) {
  if (!mesh) return nullptr;
  if (mesh->vertexCount > 65535) {
    core::RaiseRunTimeError(kErrorMeshTooLarge);
    return nullptr;
  }
  if (!ArraysConsistent(mesh)) return nullptr;
  FVFLayout layout;
  if (!GetFVFLayout(mesh, &layout) || layout[kLayoutSize] != mesh->vertexSize) return nullptr;
  // The faces exported follow the draw count and not the index count, so indices beyond the drawn
  // triangles are left out.
  const int64_t corners = static_cast<int64_t>(mesh->drawPrimitiveCount) * 3;
  if (corners < 0) return nullptr;
  ConvertStripToTriangleList(mesh);
  if (mesh->indexCount == 0) {
    // The identity list may only name vertices the mesh has.
    if (corners > mesh->vertexCount) return nullptr;
    mesh->indices.resize(static_cast<size_t>(corners));
    // An unindexed mesh gets the plain list 0, 1, 2 and so on; two triangles drawn from six
    // vertices give 0 to 5. The numbers fit in 16 bits because the vertex count was limited above.
    for (int64_t i = 0; i < corners; ++i) mesh->indices[static_cast<size_t>(i)] = static_cast<uint16_t>(i);
    mesh->indexCount = static_cast<int32_t>(corners);
  }
  // Tested after both the strip conversion and the identity list, so whichever route supplied the
  // indices is covered.
  if (corners > mesh->indexCount || !MeshIndicesValid(mesh)) return nullptr;
  auto out = std::make_unique<PlatformMesh>();
  out->vertexFormat = mesh->vertexFormat;
  std::memcpy(out->declaration, mesh->declaration, sizeof out->declaration);
  out->vertexSize = mesh->vertexSize;
  out->vertexCount = mesh->vertexCount;
  out->faceCount = static_cast<int32_t>(corners / 3);
  out->indices32 = corners >= 65536;
  out->vertices.assign(mesh->vertices.begin(), mesh->vertices.begin() + static_cast<std::ptrdiff_t>(VertexBytes(mesh)));
  // The 16-bit indices are widened here, as the platform mesh keeps 32-bit ones in either case.
  out->indices.assign(mesh->indices.begin(), mesh->indices.begin() + static_cast<std::ptrdiff_t>(out->faceCount) * 3);
  if (format != 0) return ClonePlatformMesh(*out, format, nullptr);
  if (declaration) return ClonePlatformMesh(*out, 0, declaration);
  return out;
}

void CopyD3DXMeshToMesh(MeshRecord* mesh, const PlatformMesh* source) {
  if (!mesh || !source) return;
  const int32_t faces = source->faceCount;
  // When the faces need more indices than a record may hold, each corner gets a vertex of its own
  // and the index list is dropped. The vertex count then becomes three times the face count.
  const bool unindexed = faces > 0 && static_cast<int64_t>(faces) * 3 > kMaxMeshIndices;
  const int32_t vertexCount = unindexed ? faces * 3 : source->vertexCount;
  const int32_t indexCount = unindexed ? 0 : faces * 3;
  if (faces < 0 || source->vertexCount < 0 || source->vertexSize < 0 ||
      source->indices.size() < static_cast<size_t>(faces) * 3 ||
      source->vertices.size() < static_cast<size_t>(source->vertexCount) * static_cast<size_t>(source->vertexSize)) {
    return;
  }
  // The whole source is checked before the record is set up again, so a bad platform mesh leaves
  // the record as it was.
  for (uint32_t c : source->indices) {
    if (c >= static_cast<uint32_t>(source->vertexCount)) return;
  }
  bool ok = source->vertexFormat != 0
                ? SetupMeshData(mesh, source->vertexFormat, vertexCount, indexCount)
                : SetupMeshDeclaration(mesh, source->declaration, source->vertexSize, vertexCount, indexCount);
  if (!ok) return;
  const size_t stride = static_cast<size_t>(source->vertexSize);
  if (unindexed) {
    for (int32_t i = 0; i < vertexCount; ++i) {
      const uint32_t c = source->indices[static_cast<size_t>(i)];
      std::memcpy(mesh->vertices.data() + static_cast<size_t>(i) * stride, source->vertices.data() + c * stride, stride);
    }
  } else {
    // The smaller of the two sizes is copied, as a source may hold more bytes than its vertex
    // count needs.
    const size_t bytes = std::min(mesh->vertices.size(), source->vertices.size());
    if (bytes > 0) std::memcpy(mesh->vertices.data(), source->vertices.data(), bytes);
    for (int32_t i = 0; i < indexCount; ++i) {
      mesh->indices[static_cast<size_t>(i)] = static_cast<uint16_t>(source->indices[static_cast<size_t>(i)]);
    }
  }
  mesh->primitiveType = kTriangleList;
  mesh->drawVertexCount = vertexCount;
  mesh->drawPrimitiveCount = faces;
  mesh->verticesChanged = 1;
  mesh->meshRebuilt = 1;
}

void ConvertMeshFVF(MeshRecord* mesh, int32_t format) {
  // Reports no result, so callers compare vertexFormat with the wanted format afterwards, as the
  // merge below does.
  if (!mesh || mesh->vertexFormat == format) return;
  PlatformMeshPtr converted = CreateD3DXMeshFromMesh(mesh, nullptr, format);
  // A failed export gives null, which the copy ignores, so the vertices keep their old format.
  CopyD3DXMeshToMesh(mesh, converted.get());
}

void RestoreMeshFVF(MeshRecord* mesh) {
  if (!mesh || mesh->savedVertexFormat == 0) return;
  PlatformMeshPtr converted = CreateD3DXMeshFromMesh(mesh, nullptr, mesh->savedVertexFormat);
  CopyD3DXMeshToMesh(mesh, converted.get());
  // The kept copy was taken in the format being left and could not be read with the restored
  // vertex size.
  mesh->keptVertices.clear();
}

void ComputeMeshNormals(MeshRecord* mesh) {
  // Format 0 without a declaration asks for a plain export in the mesh's own layout. The normals
  // are computed on that copy, so a failure leaves the record's vertices unchanged.
  PlatformMeshPtr platformMesh = CreateD3DXMeshFromMesh(mesh, nullptr, 0);
  if (!platformMesh || !ComputePlatformMeshNormals(platformMesh.get())) return;
  CopyD3DXMeshToMesh(mesh, platformMesh.get());
}

void GenerateMeshNormals(MeshRecord* mesh) {
  FVFLayout l;
  // Checked up front so that a mesh without room for normals is not exported, which could alter
  // its indices for nothing.
  if (GetFVFLayout(mesh, &l) && LayoutHasPosition(l) && LayoutHasNormal(l)) ComputeMeshNormals(mesh);
}

// ---- Vertex writers ----

namespace {
// The shared writer behind the setters below. The flags decide what is written, because an absent
// element has offset 0 and writing it would overwrite the position.
void WriteVertex(const FVFLayout& l, float* base, bool position, bool normal, bool diffuse, bool texture, float x,
                 float y, float z, float nx, float ny, float nz, uint32_t colour, float u, float v, bool pointSize) {
  if (position) {
    base[l[kLayoutX]] = x;
    base[l[kLayoutY]] = y;
    base[l[kLayoutZ]] = z;
  }
  if (normal) {
    base[l[kLayoutNX]] = nx;
    base[l[kLayoutNY]] = ny;
    base[l[kLayoutNZ]] = nz;
  }
  // The colour is copied as bits, as storing it through a float would convert its value.
  if (diffuse) std::memcpy(base + l[kLayoutDiffuse], &colour, 4);
  if (texture) {
    base[l[kLayoutU]] = u;
    base[l[kLayoutV]] = v;
  }
  if (pointSize) base[l[kLayoutPointSize]] = 1.0f;
}
}  // namespace

bool SetVertexPositionUV(int32_t format, void* vertexData, int32_t vertex, float x, float y, float z, float u,
                         float v) {
  FVFLayout l;
  // The buffer's length is unknown here, so the caller must make sure that it reaches past the
  // given vertex.
  if (!vertexData || vertex < 0 || !GetFVFLayoutForFormat(format, &l)) return false;
  float* base = static_cast<float*>(vertexData) + static_cast<size_t>(vertex) * static_cast<size_t>(l[kLayoutStride]);
  WriteVertex(l, base, (format & kFvfXyz) != 0, false, false, FvfTextureCount(format) > 0, x, y, z, 0, 0, 0, 0, u, v,
              false);
  return true;
}

bool SetVertexData(int32_t format, void* vertexData, int32_t vertex, float x, float y, float z, float nx, float ny,
                   float nz, uint32_t diffuse, float u, float v) {
  FVFLayout l;
  if (!vertexData || vertex < 0 || !GetFVFLayoutForFormat(format, &l)) return false;
  float* base = static_cast<float*>(vertexData) + static_cast<size_t>(vertex) * static_cast<size_t>(l[kLayoutStride]);
  WriteVertex(l, base, (format & kFvfXyz) != 0, (format & kFvfNormal) != 0, (format & kFvfDiffuse) != 0,
              FvfTextureCount(format) > 0, x, y, z, nx, ny, nz, diffuse, u, v, (format & kFvfPointSize) != 0);
  // Where the format has a point size, the writer sets it to 1, as there is no parameter for it.
  return true;
}

bool SetMeshVertexData(MeshRecord* mesh, int32_t vertex, float x, float y, float z, float nx, float ny, float nz,
                       uint32_t diffuse, float u, float v) {
  FVFLayout l;
  if (!mesh || mesh->vertices.empty() || !GetFVFLayout(mesh, &l)) return false;
  if (vertex < 0 || vertex >= mesh->vertexCount || mesh->vertices.size() < VertexBytes(mesh)) return false;
  // VertexFloat adds the entry's value to the vertex start, so taking the stride off again leaves
  // the start itself. For vertex 2 with a stride of 8 that is 16 + 8 - 8 = 16.
  float* base = VertexFloat(mesh, l, vertex, kLayoutStride) - l[kLayoutStride];
  // The flags come from the layout and not from format bits, so meshes described by a declaration
  // are written as well.
  WriteVertex(l, base, LayoutHasPosition(l), LayoutHasNormal(l), LayoutHasDiffuse(l), LayoutHasTextureSet(l, 0), x, y,
              z, nx, ny, nz, diffuse, u, v, LayoutHasPointSize(l));
  mesh->verticesChanged = 1;
  return true;
}

// ---- Merge ----

bool MergeObjectIntoMesh(MeshRecord** slot, ObjectRecord* record, int32_t mode) {
  if (!slot || !record) return false;
  // Both updates come first, because the limb matrices and the object's transform are read below
  // to place each part.
  UpdateObjectWorldMatrix(record);
  if (record->rootFrame) UpdateLimbModelMatrices(record->rootFrame, IdentityMatrix());
  // The old mesh is deleted and replaced before anything can fail, so after a false result the
  // slot holds an unfinished mesh that still belongs to the caller.
  delete *slot;
  auto* merged = new MeshRecord;
  *slot = merged;

  struct Part {
    std::unique_ptr<MeshRecord> copy;
    Mat4 matrix;
  };
  bool unindexAll = false;
  for (FrameRecord* limb : record->limbs) {
    const MeshRecord* m = limb ? limb->mesh : nullptr;
    // One index setting must serve the whole merged mesh, so a single unindexed or non-list limb
    // makes every part unindexed. Limbs that mode 1 leaves out count here too.
    if (m && (m->indexCount == 0 || m->primitiveType != kTriangleList)) unindexAll = true;
  }
  int32_t format = 0;
  std::vector<Part> parts;
  int64_t vertexSum = 0, indexSum = 0;
  // Gathers the converted copies and their totals, starting from nothing each time, so it can be
  // run again with unindexAll switched on.
  auto count = [&]() -> bool {
    parts.clear();
    vertexSum = indexSum = 0;
    format = 0;
    for (FrameRecord* limb : record->limbs) {
      MeshRecord* m = limb ? limb->mesh : nullptr;
      // Mode 1 leaves out limbs whose culling is off.
      if (!m || (mode == 1 && !m->render->culling)) continue;
      // The first limb taken decides the format for all of them. One described by a declaration
      // has no code to pass on, so the standard primitive format is used.
      if (format == 0) format = m->vertexFormat != 0 ? m->vertexFormat : kFvfPrimitive;
      Part part;
      part.copy = std::make_unique<MeshRecord>();
      // The work is done on a copy, so neither the format conversion nor the unindexing alters the
      // limb's own mesh.
      if (!CopyMeshGeometry(part.copy.get(), m)) return false;
      ConvertMeshFVF(part.copy.get(), format);
      if (part.copy->vertexFormat != format) return false;
      // Follows the format conversion, which may have given an unindexed copy an index list. A
      // copy without indices is refused and stays as it is.
      if (unindexAll) ConvertMeshToUnindexed(part.copy.get());
      vertexSum += part.copy->vertexCount;
      indexSum += part.copy->indexCount;
      // The limb's place within the object is applied first and the object's scaled rotation
      // second; matrix order matters here.
      part.matrix = pm::MatrixMultiply(limb->modelMatrix, record->transform.ScaledRotationMatrix());
      parts.push_back(std::move(part));
    }
    return true;
  };
  if (!count()) return false;
  if (indexSum > kMaxMeshIndices) {
    // Too many indices for one mesh: the second pass drops the lists, which brings indexSum to 0
    // and raises vertexSum to the number of corners.
    unindexAll = true;
    if (!count()) return false;
  }
  if (parts.empty()) return false;
  // Bounds the total before it is narrowed to int32_t for the set-up.
  if (vertexSum > INT32_MAX / 64) return false;
  if (!SetupMeshData(merged, format, static_cast<int32_t>(vertexSum), static_cast<int32_t>(indexSum))) return false;
  FVFLayout l;
  GetFVFLayout(merged, &l);
  int32_t vertexBase = 0, indexBase = 0;
  for (const Part& part : parts) {
    const MeshRecord* m = part.copy.get();
    if (LayoutHasPosition(l) && m->vertexCount > 0) {
      std::memcpy(merged->vertices.data() + static_cast<size_t>(vertexBase) * static_cast<size_t>(merged->vertexSize),
                  m->vertices.data(), VertexBytes(m));
    }
    for (int32_t i = 0; i < m->indexCount; ++i) {
      // Each part's indices count from its own first vertex. If the first part has 24 vertices,
      // index 3 of the second becomes 27.
      merged->indices[static_cast<size_t>(indexBase + i)] =
          static_cast<uint16_t>(m->indices[static_cast<size_t>(i)] + vertexBase);
    }
    for (int32_t v = 0; v < m->vertexCount && LayoutHasPosition(l); ++v) {
      float* p = VertexFloat(merged, l, vertexBase + v, kLayoutX);
      WriteVec3(p, pm::Vec3TransformCoord(ReadVec3(p), part.matrix));
      if (LayoutHasNormal(l)) {
        float* n = VertexFloat(merged, l, vertexBase + v, kLayoutNX);
        // Normals take the direction part of the matrix only and are brought back to length 1,
        // since scaling would change it.
        WriteVec3(n, pm::Vec3Normalize(pm::Vec3TransformNormal(ReadVec3(n), part.matrix)));
      }
    }
    // Advanced only after the part's indices and vertices are done, as both loops place their data
    // by these bases.
    vertexBase += m->vertexCount;
    indexBase += m->indexCount;
  }
  merged->primitiveType = kTriangleList;
  merged->drawVertexCount = static_cast<int32_t>(vertexSum);
  // Three entries make one triangle, counted in indices when there are some and in vertices
  // otherwise; 36 of either give 12.
  merged->drawPrimitiveCount = static_cast<int32_t>((indexSum > 0 ? indexSum : vertexSum) / 3);
  merged->verticesChanged = 1;
  merged->meshRebuilt = 1;
  return true;
}

}  // namespace engine::object3d
