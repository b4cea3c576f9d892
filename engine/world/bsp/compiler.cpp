/*
 * Turns engine triangle meshes into a BSP tree and the tree back into triangles. ImportMesh
 * appends one mesh of faces to the shared mesh list, and CompileMeshes then runs the enabled steps
 * over everything the list holds. The hidden-surface step replaces the list with one merged mesh;
 * the tree step consumes the list and leaves its result in the tree member. ClipAgainstTree and
 * ExportTriangles work on that tree, so they need a completed tree step first. Consumed slots are
 * emptied, not erased, which is why loops over the list test for null.
 */
#include "engine/world/bsp/compiler.h"

#include <cmath>
#include <cstring>
#include <new>

#include "engine/object3d/records.h"
#include "engine/object3d/vertex_format.h"

namespace engine::world::bsp {

namespace o3 = engine::object3d;

cCompiler::~cCompiler() = default;

namespace {
// Copies sizeof(T) raw bytes, so the caller's buffer must have exactly the layout of the block,
// padding included. Null leaves the block as it was.
template <typename T>
void CopyIn(T* block, const void* data) {
  if (data) std::memcpy(static_cast<void*>(block), data, sizeof(T));
}
template <typename T>
void CopyOut(const T& block, void* out) {
  if (out) std::memcpy(out, static_cast<const void*>(&block), sizeof(T));
}
bool Finite(const cVector3& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }
}  // namespace

void cCompiler::SetCompilerOptions(int32_t block, const void* data) {
  switch (block) {
    case 0: CopyIn(&options0, data); break;
    case 1: CopyIn(&options1, data); break;
    case 2: CopyIn(&options2, data); break;
    case 3: CopyIn(&options3, data); break;
    case 4: CopyIn(&options4, data); break;
    case 5: CopyIn(&options5, data); break;
    default: break;
  }
}

void cCompiler::GetCompilerOptions(int32_t block, void* out) const {
  switch (block) {
    case 0: CopyOut(options0, out); break;
    case 1: CopyOut(options1, out); break;
    case 2: CopyOut(options2, out); break;
    case 3: CopyOut(options3, out); break;
    case 4: CopyOut(options4, out); break;
    case 5: CopyOut(options5, out); break;
    default: break;
  }
}

// Blocks 0 and 2 are cleared and refilled when their step runs, so they describe the latest run; a
// disabled step leaves its old numbers.
void cCompiler::GetCompilerStatistics(int32_t block, void* out) const {
  switch (block) {
    case -1: CopyOut(statisticsMeshes, out); break;
    case 0: CopyOut(statistics0, out); break;
    case 1: CopyOut(statistics1, out); break;
    case 2: CopyOut(statistics2, out); break;
    case 3: CopyOut(statistics3, out); break;
    case 4: CopyOut(statistics4, out); break;
    case 5: CopyOut(statistics5, out); break;
    default: break;
  }
}

bool cCompiler::ImportMesh(o3::MeshRecord* mesh) {
  if (!mesh) return false;
  if (mesh->vertexFormat != kVertexFormat) o3::ConvertMeshFVF(mesh, kVertexFormat);
  if (mesh->primitiveType != o3::kTriangleList) o3::ConvertStripToTriangleList(mesh);
  // The converters' results are judged by the record itself: the copies below reinterpret its
  // bytes as cVertex, so format, vertex size and list type must all match.
  if (mesh->vertexFormat != kVertexFormat || mesh->vertexSize != static_cast<int32_t>(sizeof(cVertex)) ||
      mesh->primitiveType != o3::kTriangleList) {
    return false;
  }
  // The stated count is capped by the bytes present, so a record that claims 10 vertices but
  // stores 6 is read as 6.
  const int64_t vertexCount =
      std::min<int64_t>(mesh->vertexCount, static_cast<int64_t>(mesh->vertices.size() / sizeof(cVertex)));
  const bool indexed = mesh->indexCount > 0;
  const int64_t corners =
      indexed ? std::min<int64_t>(mesh->indexCount, static_cast<int64_t>(mesh->indices.size())) : vertexCount;
  auto imported = std::make_unique<cMesh>();
  // Steps over whole triples only: with 7 corners it takes those at 0 and 3 and drops the last
  // one.
  for (int64_t t = 0; t + 2 < corners; t += 3) {
    cVertex corner[3];
    bool usable = true;
    for (int k = 0; k < 3 && usable; ++k) {
      const int64_t v = indexed ? mesh->indices[static_cast<size_t>(t + k)] : t + k;
      if (v >= vertexCount) {
        usable = false;
        break;
      }
      std::memcpy(&corner[k], mesh->vertices.data() + static_cast<size_t>(v) * sizeof(cVertex), sizeof(cVertex));
      usable = Finite(corner[k].position) && Finite(corner[k].normal);
    }
    if (!usable) continue;
    const cVector3 e1 = corner[1].position - corner[0].position;
    const cVector3 e2 = corner[2].position - corner[0].position;
    // The corner order decides which way the face points: (0,0,0), (2,0,0), (0,2,0) give the cross
    // product (0,0,4) and the normal (0,0,1).
    const cVector3 cross = e1.Cross(e2);
    const platform::math::Vec3 n = platform::math::Vec3Normalize({cross.x, cross.y, cross.z});
    const cVector3 normal(n.x, n.y, n.z);
    if (!Finite(normal) || normal.IsZero()) continue;  // a zero-area face has no plane
    auto face = std::make_unique<cFace>();
    face->vertices.assign(corner, corner + 3);
    face->normal = normal;
    imported->faces.push_back(std::move(face));
  }
  imported->UpdateMeshBounds();
  // A mesh whose faces were all skipped is still added and counts as imported.
  meshes.push_back(std::move(imported));
  return true;
}

bool cCompiler::CompileMeshes(o3::MeshRecord* first, const platform::math::Mat4*, o3::MeshRecord* second,
                              const platform::math::Mat4*) {
  // Tested before any import, because ImportMesh would convert a strip and append to the list.
  if (!first || first->primitiveType != o3::kTriangleList) return false;
  ImportMesh(first);
  if (second) ImportMesh(second);
  statisticsMeshes.meshes = 0;
  statisticsMeshes.faces = 0;
  // Counts before the hidden-surface step, and includes meshes left from earlier calls.
  for (const auto& m : meshes) {
    if (!m) continue;
    ++statisticsMeshes.meshes;
    statisticsMeshes.faces += m->FaceCount();
  }
  busy = 1;
  // The comma puts both the step number and the call under the condition. After the return,
  // currentStep still holds the last enabled step.
  if (options0.hsrOn) currentStep = 1, RunHSRStep();
  if (options1.on) currentStep = 2;
  if (options2.enabled) currentStep = 3, RunBSPStep();
  if (options3.on) currentStep = 4;
  if (options4.on) currentStep = 5;
  if (options5.on) currentStep = 6;
  busy = 0;
  return true;
}

void cCompiler::RunHSRStep() {
  statistics0 = HsrStatistics();
  cProcessHSR hsr;
  hsr.SetOption(options0.hsrOn);
  hsr.SetOwner(this);
  hsr.SetStatistics(&statistics0);
  int32_t present = 0;
  for (const auto& m : meshes)
    if (m) ++present;
  // Surfaces are hidden between meshes, so fewer than two leave nothing to compare; the statistics
  // are already zeroed by then.
  if (present < 2) return;
  for (const auto& m : meshes)
    if (m && !hsr.AddHSRMesh(m.get())) return;
  hsr.RemoveHiddenSurfaces();
  std::unique_ptr<cMesh> result = hsr.TakeResultMesh();
  if (!result) return;
  // The step was given raw pointers to these meshes, so they are released only once the result has
  // been taken. The early returns above leave the list intact.
  for (auto& m : meshes) m.reset();
  meshes.front() = std::move(result);
}

void cCompiler::RunBSPStep() {
  // Frees the old tree before building the new one, so a failed allocation leaves no tree at all.
  tree.reset();
  try {
    tree = std::make_unique<cBSPTree>();
  } catch (const std::bad_alloc&) {
    return;  // no tree: the meshes stay for a later step
  }
  statistics2 = TreeStatistics();
  // Options, owner and statistics are set before the first face is added.
  tree->SetOptions(options2);
  tree->SetOwner(this);
  tree->SetStatistics(&statistics2);
  for (const auto& m : meshes) {
    if (!m) continue;
    std::vector<const cFace*> faces;
    faces.reserve(m->faces.size());
    for (const auto& f : m->faces) faces.push_back(f.get());
    tree->AddFacesToTree(faces.data(), static_cast<int32_t>(faces.size()), true);
  }
  if (options2.enclosingBox) tree->AddEnclosingBoxFaces(true);
  tree->BuildTree();
  // The tree received pointers to these faces, so the meshes are kept until the build has ended.
  for (auto& m : meshes) m.reset();
}

// Without a tree here nothing is clipped and the result is still true, so it doesn't tell whether
// any face changed.
bool cCompiler::ClipAgainstTree(cBSPTree* other, bool removeInside) {
  if (tree) tree->ClipTreeFaces(other, removeInside, removeInside);
  return true;
}

const std::vector<cVertex>* cCompiler::ExportTriangles(bool fromLeaves) {
  if (!tree) return nullptr;
  std::vector<const cBSPFace*> faces;
  if (fromLeaves) {
    for (int32_t l = 0; l < tree->LeafCount(); ++l) {
      const cBSPLeaf* leaf = tree->Leaf(l);
      if (!leaf) continue;
      for (int32_t index : leaf->faces)
        if (const cBSPFace* face = tree->Face(index)) faces.push_back(face);
    }
  } else {
    for (int32_t i = 0; i < tree->FaceCount(); ++i) {
      const cBSPFace* face = tree->Face(i);
      if (face && !face->deleted) faces.push_back(face);
    }
  }
  // Counted first, so the array is exactly as large as the result.
  size_t total = 0;
  // Testing for three vertices first keeps the unsigned subtraction from wrapping on a face with
  // fewer. A five-sided face adds (5 - 2) x 3 = 9 vertices.
  for (const cBSPFace* face : faces)
    if (face->vertices.size() >= 3) total += (face->vertices.size() - 2) * 3;
  std::vector<cVertex> out;
  out.reserve(total);
  for (const cBSPFace* face : faces) {
    const auto& v = face->vertices;
    // Each triangle shares vertex 0, so five vertices give 0-1-2, 0-2-3 and 0-3-4. This covers the
    // face correctly only if it is convex.
    for (size_t k = 0; k + 2 < v.size(); ++k) {
      out.push_back(v[0]);
      out.push_back(v[k + 1]);
      out.push_back(v[k + 2]);
    }
  }
  // The returned pointer refers to this member, so the next successful export replaces what the
  // caller sees through it.
  exported.swap(out);
  return &exported;
}

}  // namespace engine::world::bsp
