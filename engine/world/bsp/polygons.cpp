/*
 * Builds, splits and measures the polygons, faces and portals of the BSP, and gathers faces from a
 * tree into a mesh. Splitting is layered: SplitPolygon shares out the vertices, and the face and
 * portal versions call down to it, then copy their own fields to both parts. GenerateFromPlane
 * supplies a square wide enough to cover a box's cross-section. The mesh keeps its own copies of
 * the tree's faces and derives its bounds from them.
 */
#include "engine/world/bsp/polygons.h"

#include <cmath>
#include <new>

#include "engine/world/bsp/tree.h"

namespace engine::world::bsp {

cPolygon::~cPolygon() = default;
cMesh::~cMesh() = default;
cTexture::~cTexture() = default;

// Grows a copy and swaps it in, so a failed allocation leaves the polygon unchanged. The result is
// the index of the first new vertex: adding 4 to a polygon of 3 returns 3. References into
// vertices do not survive a successful call.
int32_t cPolygon::AddPolygonVertices(int32_t count) {
  if (count <= 0) return -1;
  const int32_t first = VertexCount();
  try {
    std::vector<cVertex> grown;
    grown.reserve(vertices.size() + static_cast<size_t>(count));
    grown = vertices;
    grown.resize(vertices.size() + static_cast<size_t>(count));
    vertices.swap(grown);
  } catch (const std::bad_alloc&) {
    return -1;
  }
  return first;
}

int32_t cPolygon::InsertPolygonVertex(int32_t index) {
  if (index < 0 || index > VertexCount()) return -1;
  try {
    vertices.insert(vertices.begin() + index, cVertex());
  } catch (const std::bad_alloc&) {
    return -1;
  }
  return index;
}

// Vertices are appended to front and back, so pass empty polygons to get just the halves; either
// may be null, and every path returns 0. Cutting the square (0,0), (4,0), (4,4), (0,4) at x = 1
// with the normal along +x gives front (1,0), (4,0), (4,4), (1,4) and back (0,0), (1,0), (1,4),
// (0,4), both in the original winding.
int32_t cPolygon::SplitPolygon(const cPlane& plane, cPolygon* front, cPolygon* back) const {
  if (!front && !back) return 0;
  const size_t count = vertices.size();
  std::vector<PlaneSide> sides(count);
  int32_t fronts = 0, backs = 0;
  for (size_t i = 0; i < count; ++i) {
    sides[i] = plane.ClassifyPoint(vertices[i].position);
    if (sides[i] == kPlaneFront) ++fronts;
    if (sides[i] == kPlaneBack) ++backs;
  }
  // With nothing to cut, the polygon is copied whole. If every vertex is on the plane both
  // conditions below hold, and both outputs receive it.
  if (fronts == 0 || backs == 0) {
    if (fronts == 0 && back) back->vertices.insert(back->vertices.end(), vertices.begin(), vertices.end());
    if (backs == 0 && front) front->vertices.insert(front->vertices.end(), vertices.begin(), vertices.end());
    return 0;
  }
  // A nearly degenerate polygon can cross the plane more than twice inside
  // the tolerance band, so each part may take up to twice the vertex count.
  std::vector<cVertex> frontPart, backPart;
  frontPart.reserve(2 * count);
  backPart.reserve(2 * count);
  for (size_t i = 0; i < count; ++i) {
    const cVertex& a = vertices[i];
    if (sides[i] == kPlaneOn) {
      frontPart.push_back(a);
      backPart.push_back(a);
      continue;
    }
    (sides[i] == kPlaneFront ? frontPart : backPart).push_back(a);
    const size_t n = (i + 1) % count;
    // An on-plane neighbour needs no crossing, because its own turn puts it into both parts.
    if (sides[n] == kPlaneOn || sides[n] == sides[i]) continue;
    const cVertex& b = vertices[n];
    cVertex crossing;
    float t = 0;
    // The vertices are passed as raw records, so position must stay the first member of cVertex.
    // With a unit normal, an edge from front to back covers more than 0.02 along it, clear of the
    // 0.01 parallel limit.
    if (!plane.IntersectSegmentPlane(&a, &b, &crossing.position, &t)) continue;
    crossing.u = a.u + (b.u - a.u) * t;
    crossing.v = a.v + (b.v - a.v) * t;
    crossing.normal = a.normal + (b.normal - a.normal) * t;
    crossing.normal.MakeUnitVector3();
    frontPart.push_back(crossing);
    backPart.push_back(crossing);
  }
  if (front) front->vertices.insert(front->vertices.end(), frontPart.begin(), frontPart.end());
  if (back) back->vertices.insert(back->vertices.end(), backPart.begin(), backPart.end());
  return 0;
}

// Appends a square centred on the box centre's projection onto the plane. Half its side equals
// half the box diagonal, so it covers any cross-section; plane.normal must have unit length. For a
// box from -1 to 1 on each axis and the plane z = 0, the corners lie at about 1.73 either way in x
// and y.
bool cPolygon::GenerateFromPlane(const cPlane& plane, const cBoundingBox& box) {
  const cVector3 c = box.Centre();
  const cVector3& n = plane.normal;
  const float offset = c.Dot(n) - plane.distance;
  const cVector3 p = c - n * offset;
  cVector3 axis;
  // Picks the axis along which the normal has its smallest component, which keeps the cross
  // product below well away from zero.
  if (std::fabs(n.z) < std::fabs(n.y)) {
    axis = std::fabs(n.x) <= std::fabs(n.z) ? cVector3(1, 0, 0) : cVector3(0, 0, 1);
  } else {
    axis = std::fabs(n.x) < std::fabs(n.y) ? cVector3(1, 0, 0) : cVector3(0, 1, 0);
  }
  const float extent = (box.max - c).Length();
  cVector3 s = axis.Cross(n);
  s.MakeUnitVector3();
  cVector3 t = s.Cross(n);
  t.MakeUnitVector3();
  s *= extent;
  t *= extent;
  const int32_t first = AddPolygonVertices(4);
  if (first < 0) return false;
  const cVector3 corners[4] = {(p + s) - t, (p + s) + t, (p - s) + t, (p - s) - t};
  for (int k = 0; k < 4; ++k) {
    cVertex& v = vertices[static_cast<size_t>(first + k)];
    v.position = corners[k];
    v.normal = n;
  }
  return true;
}

// Fans out from vertex 0 and uses the pair of edges closest to a right angle, since a thin
// triangle would magnify rounding. best starts above any possible value, so the first pair is
// taken.
cVector3 cPolygon::ComputePolygonNormal() const {
  const int32_t count = VertexCount();
  if (count < 3) return {0, 0, 0};
  float best = 99999.0f;
  cVector3 e1Best, e2Best;
  for (int32_t i = 0; i + 2 < count; ++i) {
    cVector3 e1 = vertices[static_cast<size_t>(i + 1)].position - vertices[0].position;
    cVector3 e2 = vertices[static_cast<size_t>(i + 2)].position - vertices[0].position;
    e1.MakeUnitVector3();
    e2.MakeUnitVector3();
    const float d = std::fabs(e1.Dot(e2));
    if (d < best) best = d, e1Best = e1, e2Best = e2;
  }
  cVector3 n = e1Best.Cross(e2Best);
  n.MakeUnitVector3();
  return n;
}

bool cPolygon::HasCollinearEdges() const {
  const int32_t count = VertexCount();
  if (count < 3) return false;
  auto edge = [&](int32_t i) {  // v[i] - v[i-1], cyclically
    const int32_t previous = (i + count - 1) % count;
    cVector3 e = vertices[static_cast<size_t>(i)].position - vertices[static_cast<size_t>(previous)].position;
    e.MakeUnitVector3();
    return e;
  };
  for (int32_t i = 0; i < count; ++i) {
    // The limit corresponds to about 0.08 degrees, and the absolute value also catches an edge
    // that doubles back on the one before.
    if (std::fabs(edge(i).Dot(edge((i + 1) % count))) > 0.999999f) return true;
  }
  return false;
}

bool cPolygon::IsPolygonConvex() const {
  const int32_t count = VertexCount();
  if (count < 3) return false;
  const cVector3 n = ComputePolygonNormal();
  bool negative = false, positive = false;
  for (int32_t i = 0; i < count; ++i) {
    const cVertex& a = vertices[static_cast<size_t>((i + count - 1) % count)];
    const cVertex& b = vertices[static_cast<size_t>(i)];
    const cVertex& c = vertices[static_cast<size_t>((i + 1) % count)];
    cVector3 e1 = b.position - a.position, e2 = c.position - b.position;
    e1.MakeUnitVector3();
    e2.MakeUnitVector3();
    // The sign tells which way the corner turns about n. Only a mix of signs makes the polygon
    // concave, so either winding passes, and nearly straight corners count for neither.
    const float turn = e1.Cross(e2).Dot(n);
    if (turn < -0.00001f) negative = true;
    if (turn > 0.00001f) positive = true;
    if (negative && positive) return false;
  }
  return true;
}

// Sums a triangle fan with signs, so the parts a concave outline covers twice cancel out.
// face.normal must have unit length. A 4 by 3 rectangle adds 12 twice and gives 24 / 2 = 12; fewer
// than three vertices give 0.
float GetPolygonArea(const cFace& face) {
  float sum = 0;
  const auto& v = face.vertices;
  for (size_t i = 1; i + 1 < v.size(); ++i) {
    sum += (v[i].position - v[0].position).Cross(v[i + 1].position - v[0].position).Dot(face.normal);
  }
  return std::fabs(sum) / 2.0f;
}

// ---- Faces ----

bool cFace::GenerateFromPlane(const cPlane& plane, const cBoundingBox& box) {
  if (!cPolygon::GenerateFromPlane(plane, box)) return false;
  normal = plane.normal;
  return true;
}

void cFace::CopyFaceValues(cFace* to) const {
  to->normal = normal;
  to->textureIndex = textureIndex;
  to->materialIndex = materialIndex;
  for (int k = 0; k < 3; ++k) to->attributes[k] = attributes[k];
}

int32_t cFace::SplitFace(const cPlane& plane, cFace* front, cFace* back) const {
  const int32_t result = SplitPolygon(plane, front, back);
  // The values are copied even to a part that received no vertices, so the vertex count is what
  // tells whether a side is empty.
  if (front) CopyFaceValues(front);
  if (back) CopyFaceValues(back);
  return result;
}

int32_t cBSPFace::SplitBSPFace(const cPlane& plane, cBSPFace* front, cBSPFace* back) const {
  const int32_t result = SplitFace(plane, front, back);
  for (cBSPFace* part : {front, back}) {
    if (!part) continue;
    part->used = used;
    part->inputIndex = inputIndex;
    part->planeIndex = planeIndex;
  }
  return result;
}

// Only the vertices and the cFace values come from source; the fields cBSPFace adds keep their
// defaults. Running out of memory gives null.
std::unique_ptr<cBSPFace> MakeBSPFace(const cFace* source) {
  try {
    auto face = std::make_unique<cBSPFace>();
    if (source) {
      face->vertices = source->vertices;
      source->CopyFaceValues(face.get());
    }
    return face;
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}

int32_t cBSPPortal::SplitPortal(const cPlane& plane, cBSPPortal* front, cBSPPortal* back) const {
  const int32_t result = SplitPolygon(plane, front, back);
  for (cBSPPortal* part : {front, back}) {
    if (!part) continue;
    part->leafCount = leafCount;
    part->ownerNode = ownerNode;
    part->leaves[0] = leaves[0];
    part->leaves[1] = leaves[1];
  }
  return result;
}

std::unique_ptr<cBSPPortal> MakeBSPPortal() {
  try {
    return std::make_unique<cBSPPortal>();
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}

// ---- cMesh ----

void cMesh::ClearMeshFaces() { std::vector<std::unique_ptr<cFace>>().swap(faces); }

int32_t cMesh::AddMeshFaces(int32_t count) {
  if (count <= 0) return -1;
  const int32_t first = FaceCount();
  try {
    std::vector<std::unique_ptr<cFace>> made;
    made.reserve(static_cast<size_t>(count));
    for (int32_t i = 0; i < count; ++i) made.push_back(std::make_unique<cFace>());
    // Once this succeeds the moves below cannot fail, so either all count faces are added or none.
    faces.reserve(faces.size() + made.size());
    for (auto& f : made) faces.push_back(std::move(f));
  } catch (const std::bad_alloc&) {
    return -1;
  }
  return first;
}

bool cMesh::CopyFacesFromTree(const cBSPTree* tree, bool clearFirst) {
  if (!tree) return false;
  if (clearFirst) ClearMeshFaces();
  try {
    for (int32_t i = 0; i < tree->FaceCount(); ++i) {
      const cBSPFace* source = tree->Face(i);
      // Skips deleted faces and those with fewer than three vertices, which enclose no area.
      if (!source || source->deleted || source->VertexCount() <= 2) continue;
      auto face = std::make_unique<cFace>();
      source->CopyFaceValues(face.get());
      face->vertices = source->vertices;
      faces.push_back(std::move(face));
    }
  } catch (const std::bad_alloc&) {
    return false;
  }
  UpdateMeshBounds();
  return true;
}

// Starts from the empty box and extends it face by face, so a mesh without vertices ends with min
// above max.
void cMesh::UpdateMeshBounds() {
  bounds.ResetBoundingBox();
  for (const auto& face : faces) {
    if (face && !face->vertices.empty())
      bounds.ExtendBoundingBox(face->vertices.data(), face->VertexCount(), sizeof(cVertex), false);
  }
}

// Releases the old buffer first, and a size of zero or less stops there and succeeds. dataSize is
// set only after the allocation, so it stays 0 on failure. The new bytes start as zero.
bool cTexture::AllocateTextureData(int16_t size) {
  data.reset();
  dataSize = 0;
  if (size <= 0) return true;
  try {
    data = std::make_unique<uint8_t[]>(static_cast<size_t>(size));
  } catch (const std::bad_alloc&) {
    return false;
  }
  dataSize = size;
  return true;
}

}  // namespace engine::world::bsp
