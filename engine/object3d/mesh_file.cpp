// Single meshes read from and written to X files, and level-of-detail meshes
// taken from another object.
#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "engine/core/core_data.h"
#include "engine/core/error.h"
#include "engine/object3d/animation.h"
#include "engine/object3d/geometry_builders.h"
#include "engine/object3d/library.h"
#include "engine/object3d/mesh_file.h"
#include "engine/object3d/mesh_settings.h"
#include "engine/object3d/object_file.h"
#include "engine/object3d/vertex_format.h"
#include "platform/fs.h"
#include "platform/math/math.h"
#include "platform/xfile/xfile.h"

namespace engine::object3d {

namespace {

namespace xf = platform::xfile;
namespace pm = platform::math;

// Reads X files into one mesh, writes a numbered mesh as X text, and copies limb meshes of one
// object into the level-of-detail slots of another. A load walks the parsed file with
// MeshGatherer, packs the gathered floats into a PlatformMesh and converts that to a MeshRecord.
// Bad data deep in the walk throws Failed, which ReadXMesh catches and turns into false. A save
// goes the other way, through a platform mesh whose layout tells where position, normal and
// texture floats lie.
struct Failed {};

// Lets the recursive readers give up from any depth without passing a result back through each
// level.
void Check(bool ok) {
  if (!ok) throw Failed{};
}

// Gathers every mesh of an X file, each through its frames' matrices, into one
// list of position, normal and texture coordinates with a triangle list.
class MeshGatherer {
 public:
  explicit MeshGatherer(const xf::File& file) : file_(file) {}

  void Walk(const xf::DataObject& object, const Mat4& parent) {
    // References can lead back to an object still being walked, which would recurse for ever. The
    // same object reached again by a separate branch passes, since it has left the path by then.
    Check(std::find(walking_.begin(), walking_.end(), &object) == walking_.end());
    Check(walking_.size() < static_cast<size_t>(xf::kMaxNesting));
    walking_.push_back(&object);
    if (object.templateName == "Frame") {
      Mat4 local = IdentityMatrix();
      // The matrix is looked for in a pass of its own, as it may stand after the meshes it applies
      // to. With several matrices the last one counts; with none the frame keeps the identity.
      for (const xf::Child& child : object.children) {
        const xf::DataObject* o = Resolve(child);
        if (o && o->templateName == "FrameTransformMatrix") {
          xf::Cursor c(*o);
          float* f = &local.m[0][0];
          for (int i = 0; i < 16; ++i) f[i] = c.Float();
          Check(c.ok());
        }
      }
      // Local first, then parent: a vertex goes from its own frame outwards to the root.
      const Mat4 world = pm::MatrixMultiply(local, parent);
      for (const xf::Child& child : object.children) {
        const xf::DataObject* o = Resolve(child);
        if (o && o->templateName != "FrameTransformMatrix") Walk(*o, world);
      }
    } else if (object.templateName == "Mesh") {
      ReadMesh(object, parent);
    } else if (object.templateName != "AnimationSet" && object.templateName != "Animation") {
      for (const xf::Child& child : object.children) {
        const xf::DataObject* o = Resolve(child);
        if (o) Walk(*o, parent);
      }
    }
    // A throw skips this pop; ReadXMesh then drops the whole gatherer, so the leftover path is not
    // used again.
    walking_.pop_back();
  }

  // In the order x, y, z, normal x, y, z, u, v, the order ReadXMesh hands on as raw bytes.
  std::vector<float> vertices;  // 8 floats each
  std::vector<uint32_t> triangles;

 private:
  const xf::DataObject* Resolve(const xf::Child& child) const {
    return child.object ? child.object : file_.Resolve(child.reference);
  }

  // Cuts each face into a fan around its first corner: corners 0, 1, 2, 3 give (0,1,2) and
  // (0,2,3). A face of fewer than three corners adds nothing. Any corner at or beyond vertexCount
  // fails the whole read.
  static void Faces(xf::Cursor& c, uint32_t vertexCount, std::vector<uint32_t>& out) {
    const uint32_t faces = c.Count(c.left());
    for (uint32_t f = 0; f < faces && c.ok(); ++f) {
      const uint32_t n = c.Count(c.left());
      std::vector<uint32_t> corners(n);
      for (uint32_t& k : corners) {
        k = c.Count(UINT32_MAX);
        Check(k < vertexCount);
      }
      for (uint32_t k = 2; k < n; ++k) out.insert(out.end(), {corners[0], corners[k - 1], corners[k]});
    }
    Check(c.ok());
  }

  void ReadMesh(const xf::DataObject& object, const Mat4& matrix) {
    xf::Cursor c(object);
    // A vertex takes three numbers, so what is left in the object limits the count before memory
    // is taken for it.
    const uint32_t count = c.Count(c.left() / 3);
    const size_t base = vertices.size() / 8;
    // Keeps base plus any corner number within 32 bits for the shift at the end.
    Check(base + count <= UINT32_MAX);
    std::vector<float> local(static_cast<size_t>(count) * 8, 0.0f);
    for (uint32_t i = 0; i < count; ++i)
      for (int k = 0; k < 3; ++k) local[i * 8 + k] = c.Float();
    std::vector<uint32_t> faces;
    Faces(c, count, faces);
    for (const xf::Child& child : object.children) {
      const xf::DataObject* o = Resolve(child);
      if (!o) continue;
      xf::Cursor d(*o);
      if (o->templateName == "MeshNormals") {
        const uint32_t n = d.Count(d.left() / 3);
        std::vector<float> normals(static_cast<size_t>(n) * 3);
        for (float& v : normals) v = d.Float();
        std::vector<uint32_t> normalFaces;
        Faces(d, n, normalFaces);
        // Normals have a face list of their own, matched corner by corner: a corner with position
        // 5 and normal 2 copies normals[6..8] to local[43..45]. Where faces give one vertex
        // different normals, the last one stays. Lists of different length leave the normals at
        // zero.
        if (normalFaces.size() == faces.size()) {
          for (size_t k = 0; k < faces.size(); ++k)
            for (int i = 0; i < 3; ++i) local[faces[k] * 8 + 3 + i] = normals[normalFaces[k] * 3 + i];
        }
      } else if (o->templateName == "MeshTextureCoords") {
        const uint32_t n = d.Count(d.left() / 2);
        for (uint32_t i = 0; i < n; ++i) {
          const float u = d.Float(), v = d.Float();
          // Surplus coordinates are read but dropped, and a short list leaves the remaining
          // vertices at 0, 0.
          if (i < count) {
            local[i * 8 + 6] = u;
            local[i * 8 + 7] = v;
          }
        }
      }
      Check(d.ok());
    }
    for (uint32_t i = 0; i < count; ++i) {
      float* v = &local[i * 8];
      const Vec3 p = pm::Vec3TransformCoord({v[0], v[1], v[2]}, matrix);
      // Normals turn with the matrix but ignore its translation. A scaling frame changes their
      // length, hence the division below; a missing normal stays zero instead of dividing by zero.
      Vec3 n = pm::Vec3TransformNormal({v[3], v[4], v[5]}, matrix);
      const float length = std::sqrt(n.x * n.x + n.y * n.y + n.z * n.z);
      if (length > 0) n = {n.x / length, n.y / length, n.z / length};
      const float out[8] = {p.x, p.y, p.z, n.x, n.y, n.z, v[6], v[7]};
      vertices.insert(vertices.end(), out, out + 8);
    }
    // Corner numbers count from this mesh's first vertex: after 24 gathered vertices, corner 3
    // becomes 27.
    for (uint32_t k : faces) triangles.push_back(static_cast<uint32_t>(base) + k);
  }

  // Held by reference, so the parsed file must outlive the gatherer.
  const xf::File& file_;
  // The objects from the top level down to the current one, used to catch loops and too deep
  // nesting.
  std::vector<const xf::DataObject*> walking_;
};

bool ReadXMesh(const char* path, PlatformMesh& out) {
  std::vector<uint8_t> bytes;
  if (!platform::fs::ReadWholeFile(path, bytes)) return false;
  std::unique_ptr<xf::File> file = xf::Parse(bytes.data(), bytes.size());
  if (!file) return false;
  MeshGatherer gather(*file);
  try {
    for (const xf::DataObject* top : file->topLevel) gather.Walk(*top, IdentityMatrix());
  } catch (const Failed&) {
    return false;
  }
  if (gather.triangles.empty()) return false;
  out.vertexFormat = kFvfPrimitive;
  // Eight floats of four bytes, matching the gatherer's vertex.
  out.vertexSize = 32;
  out.vertexCount = static_cast<int32_t>(gather.vertices.size() / 8);
  out.faceCount = static_cast<int32_t>(gather.triangles.size() / 3);
  out.indices32 = out.vertexCount > 65535;
  out.vertices.resize(gather.vertices.size() * 4);
  std::memcpy(out.vertices.data(), gather.vertices.data(), out.vertices.size());
  // Moved last, because faceCount above still needs the triangle list's size.
  out.indices = std::move(gather.triangles);
  return true;
}

// A null name fails silently, while a name that leaves no room for the terminator raises an error
// first.
bool CopyPath(const char* file, char (&buffer)[core::kMaxPath]) {
  if (!file) return false;
  const size_t n = strnlen(file, core::kMaxPath);
  if (n >= static_cast<size_t>(core::kMaxPath)) {
    core::RaiseRunTimeError(kErrorFileMissing);
    return false;
  }
  std::memcpy(buffer, file, n);
  buffer[n] = '\0';
  return true;
}

// The last value gets its ';' too. The caller then adds the list separator, so vertices read
// "x;y;z;," in between and "x;y;z;;" at the end.
void AppendFloats(std::string& out, const float* v, int n) {
  for (int i = 0; i < n; ++i) {
    out += platform::xfile::FormatFloat(v[i]);
    out += i + 1 < n ? ";" : ";";
  }
}

void CopyStages(MeshRecord* to, const MeshRecord* from) {
  to->stages.clear();
  to->stages.resize(from->stages.size());
  for (size_t i = 0; i < from->stages.size(); ++i) {
    const TextureStageRecord& s = from->stages[i];
    TextureStageRecord& d = to->stages[i];
    d.textureFileName = s.textureFileName;
    d.imageNumber = s.imageNumber;
    d.texture = s.texture;
    CopyStageSettings(d, s);
    d.colourArgument0 = s.colourArgument0;
    d.resultArgument = s.resultArgument;
  }
  to->stageCount = static_cast<int32_t>(to->stages.size());
  to->effectFileName = from->effectFileName;
  if (from->effect) ShareMeshEffect(to, from->effect);
}

// Ignores case. The final comparison holds only when both names end together, so "arm" does not
// match "arms".
bool NamesMatch(const char* a, const char* b) {
  for (; *a && *b; ++a, ++b) {
    if (std::tolower(static_cast<unsigned char>(*a)) != std::tolower(static_cast<unsigned char>(*b))) return false;
  }
  return *a == *b;
}

}  // namespace

bool ReadXFileMesh(const char* path, MeshRecord* out) {
  if (!path || !out) return false;
  PlatformMesh platformMesh;
  // The file is read into a local mesh first, which keeps `out` untouched on failure.
  if (!ReadXMesh(path, platformMesh) || platformMesh.vertexCount <= 0) return false;
  CopyD3DXMeshToMesh(out, &platformMesh);
  out->primitiveType = kTriangleList;
  out->drawVertexCount = out->vertexCount;
  out->drawPrimitiveCount = out->indexCount > 0 ? out->indexCount / 3 : out->vertexCount / 3;
  return true;
}

void LoadMesh(const char* file, int32_t mesh) {
  char path[core::kMaxPath] = {};
  if (!CopyPath(file, path)) return;
  core::CoreData* core = core::GetCoreData();
  if (core && core->ResolveMediaPath) core->ResolveMediaPath(path);
  if (core && core->UnscrambleMediaFile) core->UnscrambleMediaFile(path);
  if (ClearMeshNumber(mesh)) {
    auto* record = new MeshRecord;
    // Until StoreMesh succeeds the record belongs to this function, so either failure deletes it.
    const bool ok = ReadXFileMesh(path, record) && StoreMesh(mesh, record);
    if (!ok) {
      delete record;
      char text[core::kMaxPath + 32];
      // Shows the name as the caller gave it, not the resolved path. The 32 extra bytes hold the
      // fixed text, the number and the terminator.
      std::snprintf(text, sizeof text, "LOAD MESH '%s',%d", file, mesh);
      core::RaiseRunTimeErrorText(kErrorMeshMissing, text);
    }
  }
  // Counterpart of UnscrambleMediaFile above. It runs after a failed load as well, so no early
  // return may come between the two.
  if (core && core->ScrambleMediaFile) core->ScrambleMediaFile(path);
}

void SaveMesh(const char* file, int32_t mesh) {
  if (!ConfirmMesh(mesh)) return;
  char path[core::kMaxPath] = {};
  if (!CopyPath(file, path)) return;
  MeshRecord* record = FindMesh(mesh);
  PlatformMeshPtr platformMesh =
      CreateD3DXMeshFromMesh(record, record->vertexFormat == 0 ? record->declaration.data() : nullptr, record->vertexFormat);
  if (!platformMesh) return;
  // Carries only the format fields of the platform mesh, which is what the layout lookup is asked
  // about.
  MeshRecord probe;
  probe.vertexFormat = platformMesh->vertexFormat;
  probe.declaration.Assign(platformMesh->declaration);
  probe.vertexSize = platformMesh->vertexSize;
  FVFLayout layout;
  if (!GetFVFLayout(&probe, &layout) || !LayoutHasPosition(layout)) return;
  const size_t stride = static_cast<size_t>(platformMesh->vertexSize);
  // Layout entries count floats, hence the factor 4. With a stride of 32 and an entry of 3, vertex
  // 2 is read at byte 76.
  auto at = [&](int32_t vertex, int32_t entry) {
    float v;
    std::memcpy(&v, platformMesh->vertices.data() + static_cast<size_t>(vertex) * stride + layout[entry] * 4, 4);
    return v;
  };
  const int32_t n = platformMesh->vertexCount;
  std::string out = platform::xfile::TextHeader();
  out += "Mesh {\n" + std::to_string(n) + ";\n";
  for (int32_t i = 0; i < n; ++i) {
    const float p[3] = {at(i, kLayoutX), at(i, kLayoutY), at(i, kLayoutZ)};
    AppendFloats(out, p, 3);
    out += i + 1 < n ? ",\n" : ";\n";
  }
  out += std::to_string(platformMesh->faceCount) + ";\n";
  for (int32_t f = 0; f < platformMesh->faceCount; ++f) {
    out += "3;" + std::to_string(platformMesh->indices[f * 3]) + "," + std::to_string(platformMesh->indices[f * 3 + 1]) +
           "," + std::to_string(platformMesh->indices[f * 3 + 2]);
    // Faces are written as "3;0,1,2;," with ";;" closing the list.
    out += f + 1 < platformMesh->faceCount ? ";,\n" : ";;\n";
  }
  if (LayoutHasNormal(layout)) {
    out += "MeshNormals {\n" + std::to_string(n) + ";\n";
    for (int32_t i = 0; i < n; ++i) {
      const float v[3] = {at(i, kLayoutNX), at(i, kLayoutNY), at(i, kLayoutNZ)};
      AppendFloats(out, v, 3);
      out += i + 1 < n ? ",\n" : ";\n";
    }
    // A vertex here has just one normal, so the normals repeat the mesh's own face list.
    out += std::to_string(platformMesh->faceCount) + ";\n";
    for (int32_t f = 0; f < platformMesh->faceCount; ++f) {
      out += "3;" + std::to_string(platformMesh->indices[f * 3]) + "," +
             std::to_string(platformMesh->indices[f * 3 + 1]) + "," + std::to_string(platformMesh->indices[f * 3 + 2]);
      out += f + 1 < platformMesh->faceCount ? ";,\n" : ";;\n";
    }
    out += "}\n";
  }
  if (LayoutHasTextureSet(layout, 0)) {
    out += "MeshTextureCoords {\n" + std::to_string(n) + ";\n";
    for (int32_t i = 0; i < n; ++i) {
      const float v[2] = {at(i, kLayoutU), at(i, kLayoutV)};
      AppendFloats(out, v, 2);
      out += i + 1 < n ? ",\n" : ";\n";
    }
    out += "}\n";
  }
  out += "}\n";
  WriteWholeFile(path, reinterpret_cast<const uint8_t*>(out.data()), out.size());
}

void AddLODToObject(int32_t object, int32_t lodObject, int32_t level, float distance) {
  if (!ConfirmObject(object) || !ConfirmObject(lodObject)) return;
  if (level < 0 || level > 2) return;  // a negative level would reach before the slots
  ObjectRecord* target = FindObjectRecord(object);
  ObjectRecord* source = FindObjectRecord(lodObject);
  RestoreObjectVertices(source);
  // Restarts the level selection; the block for level 2 below then overrides two of these values,
  // so it has to come after them.
  target->levelOfDetail = 0;
  target->levelOfDetailOn = 1;
  if (level == 0) target->lodDistance1 = distance;
  if (level == 1) target->lodDistance2 = distance;
  if (level == 2) target->lodDistance3 = distance;
  target->previousLevel = -1;
  target->crossFade = 0;
  if (level == 2) {
    target->levelOfDetail = 3;
    target->previousLevel = 3;
  }
  // Distances and switches are already set at this point, so a source without meshes still changes
  // them.
  if (source->meshes.empty()) return;
  const Mat4 identity = IdentityMatrix();
  for (FrameRecord* from : source->limbs) {
    if (!from || !from->mesh) continue;
    for (FrameRecord* to : target->limbs) {
      if (!to || !to->mesh) continue;
      MeshRecord** slot =
          level == 0 ? &to->Level1MeshSlot() : level == 1 ? &to->Level2MeshSlot() : &to->Level3MeshSlot();
      // The first fitting source limb wins, and a filled slot stays as it is. A second call for
      // the same level changes the distance but not those meshes.
      if (*slot) continue;
      if (level != 2 && !NamesMatch(to->name, from->name)) continue;
      auto* copy = new MeshRecord;
      if (!CopyMesh(0, copy, from->mesh, &identity)) {
        delete copy;
        continue;
      }
      copy->keptVertices = from->mesh->keptVertices;
      CopyMeshRenderSettings(copy, from->mesh);
      // Cleared ahead of CopyStages, which may attach an effect to the copy.
      copy->effectShared = 0;
      if (!from->mesh->Bones().empty()) copy->EditBones() = from->mesh->Bones();  // each bone with its own arrays
      copy->boneCount = from->mesh->boneCount;
      // The bones came from the source object's mesh, so they are tied to the target's limbs here.
      BindMeshBonesToLimbs(copy, target->rootFrame);
      // Levels 0 and 1 wear the textures of the limb they replace, while level 2 brings the
      // source's own.
      CopyStages(copy, level == 2 ? from->mesh : to->mesh);
      *slot = copy;
    }
  }
}

}  // namespace engine::object3d
