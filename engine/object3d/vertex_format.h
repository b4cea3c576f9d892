#pragma once
// Vertex layouts and mesh building: where each vertex element lies in a
// mesh's interleaved vertex array (from a vertex-format code or from the
// mesh's declaration), setting up and copying mesh arrays, strip and fan to
// list, unindexing, format conversion, normals and the merge of an object's
// limbs into one mesh.
//
// Every operation that changes vertex values sets the mesh's verticesChanged
// mark; every one that changes counts or the format sets meshRebuilt.
//
// Bad input is refused before anything is written: format codes with more
// than eight texture sets, declarations whose texture-coordinate usage index
// is above 7 or whose elements lie outside the vertex, and index values at or
// above the vertex count. A refused operation returns false (or null) and
// leaves the mesh as it was.
#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include "engine/object3d/records.h"

namespace engine::object3d {

// ---- Layout table ----
// 48 integers; entries are offsets in floats from the start of a vertex,
// 0 meaning absent for everything but the position entries.
using FVFLayout = std::array<int32_t, 48>;
enum FVFEntry : int32_t {
  kLayoutStride = 0,      // vertex size / 4
  kLayoutSize = 1,        // vertex size in bytes
  kLayoutX = 3, kLayoutY = 4, kLayoutZ = 5,
  kLayoutW = 6,           // XYZB1's blend weight, or w of a transformed position
  kLayoutNX = 10, kLayoutNY = 11, kLayoutNZ = 12,
  kLayoutPointSize = 13,
  kLayoutDiffuse = 14,
  kLayoutSpecular = 15,
  kLayoutU = 16,          // + texture set (0 to 7)
  kLayoutV = 24,
  kLayoutT = 32,
  kLayoutQ = 40,
};
constexpr int32_t kMaxTextureSets = 8;

// Vertex-format bits the engine reads.
constexpr int32_t kFvfXyz = 0x002;
constexpr int32_t kFvfXyzB1Bit = 0x004;
constexpr int32_t kFvfNormal = 0x010;
constexpr int32_t kFvfPointSize = 0x020;
constexpr int32_t kFvfDiffuse = 0x040;
constexpr int32_t kFvfSpecular = 0x080;
constexpr int32_t kFvfTex1 = 0x100;
constexpr int32_t kFvfPrimitive = 0x112;      // position, normal, one texture set
constexpr int32_t kFvfPrimitiveColour = 0x152;  // and a diffuse colour
inline int32_t FvfTextureCount(int32_t format) { return (format >> 8) & 0xF; }

// Declaration usages and types (Direct3D 9 values).
enum DeclUsage : uint8_t {
  kUsagePositionDecl = 0, kUsageBlendWeight = 1, kUsageBlendIndices = 2, kUsageNormal = 3,
  kUsagePointSize = 4, kUsageTexCoord = 5, kUsageTangent = 6, kUsageBinormal = 7,
  kUsageTessFactor = 8, kUsagePositionT = 9, kUsageColor = 10, kUsageFog = 11,
  kUsageDepth = 12, kUsageSample = 13,
};
enum DeclType : uint8_t {
  kDeclFloat1 = 0, kDeclFloat2 = 1, kDeclFloat3 = 2, kDeclFloat4 = 3, kDeclColor = 4,
  kDeclUnused = 17,
};

// Primitive types of a mesh.
constexpr int32_t kTriangleList = 4;
constexpr int32_t kTriangleStrip = 5;
constexpr int32_t kTriangleFan = 6;

// Run-time error of a mesh too large for the mesh services (and of the sphere builder).
constexpr int32_t kErrorMeshTooLarge = 7029;
constexpr int32_t kErrorMeshSetUp = 7002;

inline bool LayoutHasPosition(const FVFLayout& l) { return l[kLayoutZ] != 0; }
inline bool LayoutHasNormal(const FVFLayout& l) { return l[kLayoutNZ] != 0; }
inline bool LayoutHasDiffuse(const FVFLayout& l) { return l[kLayoutDiffuse] != 0; }
inline bool LayoutHasPointSize(const FVFLayout& l) { return l[kLayoutPointSize] != 0; }
inline bool LayoutHasTextureSet(const FVFLayout& l, int32_t set) {
  return set >= 0 && set < kMaxTextureSets && l[kLayoutV + set] != 0;
}

// Fills the layout from a format code. False for a null layout, more than
// eight texture sets, or a code whose computed size is not the device's
// vertex size for it (XYZRHW, XYZB2 to XYZB5, XYZW).
bool GetFVFLayoutForFormat(int32_t format, FVFLayout* layout);
// From the mesh's code when nonzero, else from its declaration (stride and
// size from the mesh's vertex size). False for a null mesh or layout, a
// texture-coordinate usage index above 7 or an element outside the vertex.
bool GetFVFLayout(const MeshRecord* mesh, FVFLayout* layout);
// GetFVFLayout succeeds and the layout has a diffuse colour (without copying
// the layout: asked for at every brightness change).
bool MeshHasDiffuse(const MeshRecord* mesh);
// Vertex size in bytes of a format code; 0 when the code is refused.
int32_t FormatVertexSize(int32_t format);

// ---- Set-up and copies ----
// Format code (0: keep the declaration and vertex size already in the mesh),
// vertex size from the layout, fresh zeroed arrays (the old contents are lost).
// False when the layout is refused or the index count is above 65,535.
bool SetupMeshData(MeshRecord* mesh, int32_t format, int32_t vertexCount, int32_t indexCount);
bool CopyMeshGeometry(MeshRecord* destination, const MeshRecord* source);
// The source's format (code or declaration) with the given counts; copies as
// many vertices and indices as both hold, the primitive type and the draw counts.
bool CopyMeshGeometryResized(MeshRecord* destination, const MeshRecord* source, int32_t indexCount,
                             int32_t vertexCount);
bool MakeMeshFromVertexData(MeshRecord* mesh, int32_t format, int32_t vertexSize, const void* data,
                            int32_t vertexCount, int32_t primitiveType);
// Range copies; false (nothing copied) when a range lies outside either mesh.
bool CopyMeshIndices(MeshRecord* destination, const MeshRecord* source, int32_t indexPosition, int32_t count);
bool OffsetMeshIndices(MeshRecord* mesh, int32_t indexPosition, int32_t count, int32_t offset);
bool CopyMeshVertices(MeshRecord* destination, const MeshRecord* source, int32_t vertexPosition, int32_t count);

// The largest of `count` 16-bit indices (0 for none), eight at a time.
uint16_t LargestIndex(const uint16_t* indices, size_t count);
// True when every index names a vertex of the mesh (a mesh without indices passes).
bool MeshIndicesValid(const MeshRecord* mesh);
// True when the mesh's arrays hold what its counts say, its indices are valid
// and each multi-material's index range lies inside the index array (or the
// vertex array when unindexed). The render queue checks this before an upload.
bool MeshDrawable(const MeshRecord* mesh);

// ---- Conversions ----
// A strip (indexed or not) or an unindexed fan becomes an indexed triangle
// list; false for a list (left alone) or refused indices.
bool ConvertStripToTriangleList(MeshRecord* mesh);
// An indexed triangle list becomes unindexed; the remap table below then
// holds, for each old vertex, the new position of its last copy. With 65,536
// vertices or more the index array is read as 32-bit values (two 16-bit
// entries each). False when nothing was done.
bool ConvertMeshToUnindexed(MeshRecord* mesh);
const std::vector<int32_t>& UnindexRemapTable();
void ClearUnindexRemapTable();

// The CPU mesh that stands in for the platform mesh service: a vertex
// layout (code, or declaration when the code is 0), the vertices and a
// triangle list of indices (held widened; 32-bit meshes may name vertices
// above 65,535).
struct PlatformMesh {
  int32_t vertexFormat = 0;
  VertexElement declaration[kDeclarationElements] = {kDeclarationEnd};
  int32_t vertexSize = 0;
  int32_t vertexCount = 0;
  int32_t faceCount = 0;
  bool indices32 = false;
  std::vector<uint8_t> vertices;
  std::vector<uint32_t> indices;
};
using PlatformMeshPtr = std::unique_ptr<PlatformMesh>;

// Clones into another layout: elements present in both are copied, new
// elements start at zero. Null when the target layout is refused.
PlatformMeshPtr ClonePlatformMesh(const PlatformMesh& mesh, int32_t format, const VertexElement* declaration);
// Per-vertex normals: the normalised sum of the adjacent faces' normals
// (clockwise front faces). False without positions and normals.
bool ComputePlatformMeshNormals(PlatformMesh* mesh);

// A platform mesh of the mesh's vertices and indices, cloned to the format
// (first choice) or declaration when given. The mesh becomes an indexed list
// on the way (an unindexed mesh keeps the identity index array it is given).
// Raises 7029 above 65,535 vertices; null (no code) when the mesh is refused.
PlatformMeshPtr CreateD3DXMeshFromMesh(MeshRecord* mesh, const VertexElement* declaration, int32_t format);
// Replaces the mesh's format, vertices and indices by the platform mesh's
// (unindexed when it has more than 65,535 indices); marks it rebuilt.
void CopyD3DXMeshToMesh(MeshRecord* mesh, const PlatformMesh* platformMesh);
void ConvertMeshFVF(MeshRecord* mesh, int32_t format);
void RestoreMeshFVF(MeshRecord* mesh);
void ComputeMeshNormals(MeshRecord* mesh);
void GenerateMeshNormals(MeshRecord* mesh);

// ---- Vertex writers (false for null data or a refused format) ----
bool SetVertexPositionUV(int32_t format, void* vertexData, int32_t vertex, float x, float y, float z, float u,
                         float v);
bool SetVertexData(int32_t format, void* vertexData, int32_t vertex, float x, float y, float z, float nx, float ny,
                   float nz, uint32_t diffuse, float u, float v);
// As SetVertexData with the mesh's own layout, into the mesh's vertices
// (declaration meshes too); false when the vertex is outside the mesh.
bool SetMeshVertexData(MeshRecord* mesh, int32_t vertex, float x, float y, float z, float nx, float ny, float nz,
                       uint32_t diffuse, float u, float v);

// One new mesh (stored in *slot, which takes ownership of the result) from the
// meshes of the object's limbs, each through its limb's model matrix times the
// object's scaled rotation. Mode 1 takes only meshes whose culling flag is on.
bool MergeObjectIntoMesh(MeshRecord** slot, ObjectRecord* record, int32_t mode);

// Float and word access by layout entry (callers check presence first).
float* VertexFloat(MeshRecord* mesh, const FVFLayout& layout, int32_t vertex, int32_t entry);
const float* VertexFloat(const MeshRecord* mesh, const FVFLayout& layout, int32_t vertex, int32_t entry);

}  // namespace engine::object3d
