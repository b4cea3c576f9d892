#pragma once
// The BSP compiler's polygons: the 32-byte vertex, the convex polygon with
// its split by a plane, the face (a polygon with a normal and indices), the
// tree face with its build links and the portal piece; the face container
// cMesh and the texture record.
//
// Every polygon owns its vertex array. An allocation failure in an
// operation that reports one (-1, null or false) leaves the object as it was.
#include <cstdint>
#include <memory>
#include <vector>

#include "engine/world/bsp/geometry.h"

namespace engine::world::bsp {

// Position, normal, one texture-coordinate pair: the engine's vertex format 0x112.
struct cVertex {
  cVector3 position;
  cVector3 normal;
  float u = 0, v = 0;

  cVertex() = default;
  explicit cVertex(const cVector3& p) : position(p) {}
};
static_assert(sizeof(cVertex) == 32, "a compiler vertex is the engine's 32-byte vertex");
constexpr int32_t kVertexFormat = 0x112;

class cBSPTree;

class cPolygon {
 public:
  std::vector<cVertex> vertices;  // convex; the order is the winding

  cPolygon() = default;
  virtual ~cPolygon();
  cPolygon(const cPolygon&) = default;
  cPolygon& operator=(const cPolygon&) = default;

  // Splits by the plane into the parts given (either may be null); vertices
  // are appended after any the parts already hold. Always 0.
  virtual int32_t SplitPolygon(const cPlane& plane, cPolygon* front, cPolygon* back) const;
  // Appends a square on the plane covering the box. False when memory runs out.
  virtual bool GenerateFromPlane(const cPlane& plane, const cBoundingBox& box);

  int32_t VertexCount() const { return static_cast<int32_t>(vertices.size()); }
  void DestroyPolygon() { std::vector<cVertex>().swap(vertices); }
  // Appends count zero vertices; the index of the first, or -1 for a count
  // below 1 or no memory (the polygon unchanged).
  int32_t AddPolygonVertices(int32_t count);
  // Inserts one zero vertex at index; index or -1.
  int32_t InsertPolygonVertex(int32_t index);
  cVector3 ComputePolygonNormal() const;
  bool HasCollinearEdges() const;
  bool IsPolygonConvex() const;
};

class cFace : public cPolygon {
 public:
  cVector3 normal;
  int32_t textureIndex = -1;
  int32_t materialIndex = -1;
  int32_t attributes[3] = {0, 0, 0};

  bool GenerateFromPlane(const cPlane& plane, const cBoundingBox& box) override;
  // SplitPolygon, then the normal, indices and attributes go to each part given.
  virtual int32_t SplitFace(const cPlane& plane, cFace* front, cFace* back) const;
  void CopyFaceValues(cFace* to) const;
};

// |sum of the fan's cross products . normal| / 2.
float GetPolygonArea(const cFace& face);

class cBSPFace : public cFace {
 public:
  uint8_t used = 0;          // its plane has served as a splitter, or it lay on one
  int32_t inputIndex = -1;   // the index under which the tree knows the face
  uint8_t deleted = 0;
  int32_t frontPart = -1;    // face-array indices of the parts of a clip split
  int32_t backPart = -1;
  cBSPFace* next = nullptr;  // link of the build's face lists
  int32_t planeIndex = -1;
  int32_t reserved = 0;

  // SplitFace, then used, input index and plane index go to each part given.
  virtual int32_t SplitBSPFace(const cPlane& plane, cBSPFace* front, cBSPFace* back) const;
};

// A copy of the face's vertices, normal and face values with fresh tree
// fields; an empty face without a source; null when memory runs out.
std::unique_ptr<cBSPFace> MakeBSPFace(const cFace* source);

class cBSPPortal : public cPolygon {
 public:
  cBSPPortal* next = nullptr;  // chain of pieces during generation
  cBSPPortal* previous = nullptr;
  uint8_t leafCount = 0;
  int32_t ownerNode = -1;   // the node whose plane made the portal
  int32_t leaves[2] = {2, 2};  // [0] on the owner's front side, [1] on its back side

  // SplitPolygon, then leaf count, owner and leaves go to each part given.
  virtual int32_t SplitPortal(const cPlane& plane, cBSPPortal* front, cBSPPortal* back) const;
};

std::unique_ptr<cBSPPortal> MakeBSPPortal();

class cMesh {
 public:
  std::vector<uint8_t> extra;  // owned; nothing fills it
  std::vector<std::unique_ptr<cFace>> faces;
  cBoundingBox bounds;
  int32_t value = 0;

  cMesh() { bounds.InitBoundingBox(); }
  virtual ~cMesh();
  int32_t FaceCount() const { return static_cast<int32_t>(faces.size()); }
  void ClearMeshFaces();
  // Appends count empty faces; the index of the first, -1 for a count below 1
  // or no memory (the mesh unchanged).
  int32_t AddMeshFaces(int32_t count);
  // Appends a face for every face of the tree's array that is not deleted and
  // has more than two vertices. False without a tree or memory.
  bool CopyFacesFromTree(const cBSPTree* tree, bool clearFirst);
  void UpdateMeshBounds();
};

class cTexture {
 public:
  uint8_t flag = 0;
  std::vector<uint8_t> extra;
  uint8_t flag2 = 0;
  int16_t dataSize = 0;
  std::unique_ptr<uint8_t[]> data;

  cTexture() = default;
  explicit cTexture(int16_t size) { AllocateTextureData(size); }
  virtual ~cTexture();
  // False when memory runs out (the texture then holds no data).
  bool AllocateTextureData(int16_t size);
};

}  // namespace engine::world::bsp
