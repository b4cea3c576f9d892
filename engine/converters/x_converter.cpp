// The X converter: X files into objects of frames, meshes, materials, bones
// and animation, handed over in the native object format.
#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>
#include <unordered_set>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "engine/converters/converters.h"
#include "engine/converters/model_bytes.h"
#include "engine/object3d/mesh_settings.h"
#include "engine/object3d/object_file.h"
#include "engine/object3d/vertex_format.h"
#include "platform/fs.h"
#include "platform/xfile/xfile.h"

namespace engine::converters {

namespace o3 = engine::object3d;
using platform::xfile::Cursor;
using platform::xfile::DataObject;

namespace {

struct Failed {};

struct XMaterial {
  float face[4] = {0, 0, 0, 0};
  float power = 0;
  float specular[3] = {0, 0, 0};
  float emissive[3] = {0, 0, 0};
  std::string texture;
};

struct Skin {
  std::string bone;
  std::vector<int32_t> vertices;
  std::vector<float> weights;
  o3::Mat4 offset{};
};

// What the multi-material step needs of each mesh after both passes.
struct PendingMesh {
  o3::MeshRecord* mesh = nullptr;
  std::vector<o3::MaterialValues> materials;
  std::vector<uint32_t> triangleMaterial;
};

struct XState {
  std::unique_ptr<o3::ObjectRecord> object;
  std::unique_ptr<platform::xfile::File> file;
  std::vector<PendingMesh> meshes;
  std::vector<uint8_t> block;
  std::vector<const DataObject*> walking;  // the objects being walked (reference cycles)
  detail::XMeshGeometries geometries;      // meshes handed over with the tree
  // The names the file's references give: those of material lists (which
  // name only materials) and all others.
  std::unordered_set<std::string> referencedMaterials, referenced;
  int32_t frameCount = 0;
  uint32_t ticksPerSecond = 0;  // the file's AnimTicksPerSecond; 0 when it gives none
};

XState& X() {
  static XState state;
  return state;
}

void ClearState() {
  XState& s = X();
  s.object.reset();
  s.file.reset();
  s.meshes.clear();
  s.block.clear();
  s.block.shrink_to_fit();
  s.walking.clear();
  s.geometries.clear();
  s.referenced.clear();
  s.referencedMaterials.clear();
  s.frameCount = 0;
  s.ticksPerSecond = 0;
}

void Require(bool ok) {
  if (!ok) throw Failed{};
}

void SetName(char (&field)[o3::kNameLength], const std::string& name) {
  const size_t n = std::min<size_t>(name.size(), o3::kNameLength - 1);
  std::memcpy(field, name.data(), n);
  field[n] = '\0';
}
void SetName(o3::RecordName& field, const std::string& name) { field.Assign(name.data(), name.size()); }

const std::string& NameOf(const DataObject& object) {
  static const std::string kNoName = "$NoName$";
  return object.name.empty() ? kNoName : object.name;
}

// A child's object: its own, or the one a reference names (of template `kind`
// when one is given); null when unresolved.
const DataObject* ChildObject(const platform::xfile::Child& child, std::string_view kind = {}) {
  if (child.object) return child.object;
  return X().file->Resolve(child.reference, kind);
}

// Guards the walk against references that lead back into an object being walked.
class Enter {
 public:
  explicit Enter(const DataObject* object) {
    std::vector<const DataObject*>& w = X().walking;
    Require(std::find(w.begin(), w.end(), object) == w.end());
    Require(w.size() < static_cast<size_t>(platform::xfile::kMaxNesting));
    w.push_back(object);
  }
  ~Enter() { X().walking.pop_back(); }
};

o3::FrameRecord* NewChildFrame(o3::FrameRecord* parent, const std::string& name) {
  auto* frame = new o3::FrameRecord;
  SetName(frame->name, name);
  frame->parent = parent;
  frame->sibling = parent->child;
  parent->child = frame;
  X().frameCount += 1;
  return frame;
}

void ReadMatrix(Cursor& c, o3::Mat4& m) {
  float* f = &m.m[0][0];
  for (int i = 0; i < 16; ++i) f[i] = c.Float();
}

uint32_t PackColour(const float rgba[4]) {
  auto byte = [](float c) -> uint32_t {
    if (c >= 1.0f) return 255;
    if (c <= 0.0f) return 0;
    return static_cast<uint32_t>(c * 255.0f + 0.5f);
  };
  return (byte(rgba[3]) << 24) | (byte(rgba[0]) << 16) | (byte(rgba[1]) << 8) | byte(rgba[2]);
}

// ---- One mesh ----

struct MeshScratch {
  struct Vertex {
    float v[8] = {};  // position, normal, uv 0
  };
  std::vector<Vertex> vertices;
  // Vertices copied for a further normal: the mesh's vertices after those
  // above, each the vertex it copies with a normal of its own.
  struct Copy {
    uint32_t source;
    float normal[3];
  };
  std::vector<Copy, o3::UninitialisedAllocator<Copy>> copies;
  // u, v of the first and second extra set per file vertex; empty while the mesh has none.
  std::vector<std::array<float, 4>> extra;
  // Lists filled whole once sized, as the geometry handed over with a tree has them.
  template <class T>
  using List = detail::XMeshGeometry::List<T>;
  List<uint32_t> triangles;  // three corners each
  std::vector<uint32_t> triangleFace;
  List<float> normals;
  List<uint32_t> normalTriangles;
  bool cornerNormals = false;  // normal k for corner k, with no normal triangles
  struct Colour {
    uint32_t vertex;
    float rgba[4];
  };
  std::vector<Colour> colours;
  std::vector<uint32_t> faceMaterials;
  std::vector<XMaterial> materials;
  std::vector<Skin> skins;
  uint32_t boneCount = 0;
  int32_t extraSets = 0;
};

// Faces: count, then per face its index count and indices; each face of n >= 3 a fan.
void ReadFaces(Cursor& c, uint32_t vertexCount, MeshScratch::List<uint32_t>& triangles, std::vector<uint32_t>* faceOf) {
  const uint32_t faces = c.Count(c.left());
  // Sized for triangles, the faces most files hold (each face takes four values at least).
  const size_t expected = std::min<size_t>(faces, c.left() / 4);
  triangles.reserve(triangles.size() + expected * 3);
  if (faceOf) faceOf->reserve(faceOf->size() + expected);
  for (uint32_t f = 0; f < faces && c.ok(); ++f) {
    const uint32_t n = c.Count(c.left());
    // The fan needs only the first corner and the one before each new corner.
    uint32_t first = 0, previous = 0;
    for (uint32_t k = 0; k < n; ++k) {
      const uint32_t corner = c.Count(UINT32_MAX);
      Require(corner < vertexCount);  // an index past the vertices is refused
      if (k == 0) first = corner;
      if (k >= 2) {
        triangles.insert(triangles.end(), {first, previous, corner});
        if (faceOf) faceOf->push_back(f);
      }
      previous = corner;
    }
  }
  Require(c.ok());
}

void ReadMaterial(const DataObject& object, XMaterial& m) {
  Enter guard(&object);
  Cursor c(object);
  for (float& v : m.face) v = c.Float();
  m.power = c.Float();
  for (float& v : m.specular) v = c.Float();
  for (float& v : m.emissive) v = c.Float();
  Require(c.ok());
  for (const auto& child : object.children) {
    const DataObject* o = ChildObject(child);
    if (!o || o->templateName != "TextureFilename") continue;
    Cursor t(*o);
    // A name with folders outside the game's keeps only its file name.
    m.texture = o3::ModelTextureName(t.Text());
    Require(t.ok());
  }
}

// The 32-bit values one declaration element of a type takes (Direct3D 9's
// types: FLOAT1 to FLOAT4, D3DCOLOR, UBYTE4, SHORT2, SHORT4, UBYTE4N,
// SHORT2N, SHORT4N, USHORT2N, USHORT4N, UDEC3, DEC3N, FLOAT16_2, FLOAT16_4,
// UNUSED); -1 for a type there is none of.
int32_t DeclTypeValues(uint32_t type) {
  static constexpr int8_t kValues[18] = {1, 2, 3, 4, 1, 1, 1, 2, 1, 1, 2, 1, 2, 1, 1, 1, 2, 0};
  return type < 18 ? kValues[type] : -1;
}

// DeclData: a vertex declaration and each vertex's values, element after
// element, each taking the values its type needs. Positions and normals of
// three floats or more, the first texture set, and colours (D3DCOLOR bytes or
// four floats) are taken; the rest (tangents, binormals, further sets) only
// keep the run in step.
void ReadDeclData(Cursor& c, MeshScratch& s) {
  struct Element {
    uint32_t type, usage, index;
  };
  const uint32_t elements = c.Count(c.left() / 4);
  std::vector<Element> decl(elements);
  uint32_t stride = 0;
  for (Element& e : decl) {
    e.type = c.Count(UINT32_MAX);
    c.Number();
    e.usage = c.Count(UINT32_MAX);
    e.index = c.Count(UINT32_MAX);
    const int32_t values = DeclTypeValues(e.type);
    Require(c.ok() && values >= 0);  // a type Direct3D does not have: the run cannot be read
    stride += static_cast<uint32_t>(values);
  }
  const uint32_t n = c.Count(c.left());
  std::vector<uint32_t> data(n);
  for (uint32_t& d : data) d = c.Bits();
  Require(c.ok());
  if (stride == 0) return;
  const auto nv = static_cast<uint32_t>(s.vertices.size());
  auto f = [&](size_t at) { return std::bit_cast<float>(data[at]); };
  for (uint32_t i = 0; i < nv && static_cast<uint64_t>(i + 1) * stride <= n; ++i) {
    size_t at = static_cast<size_t>(i) * stride;
    for (const Element& e : decl) {
      const auto values = static_cast<uint32_t>(DeclTypeValues(e.type));
      const bool floats = e.type <= o3::kDeclFloat4;
      float* v = s.vertices[i].v;
      if (e.usage == o3::kUsagePositionDecl && e.index == 0 && floats && values >= 3) {
        for (int k = 0; k < 3; ++k) v[k] = f(at + k);
      } else if (e.usage == o3::kUsageNormal && e.index == 0 && floats && values >= 3) {
        for (int k = 0; k < 3; ++k) v[3 + k] = f(at + k);
      } else if (e.usage == o3::kUsageTexCoord && e.index == 0 && floats) {
        v[6] = f(at);
        v[7] = values >= 2 ? f(at + 1) : 0.0f;
      } else if (e.usage == o3::kUsageColor && e.index == 0 && e.type == o3::kDeclColor) {
        const uint32_t argb = data[at];
        auto channel = [argb](int shift) { return static_cast<float>((argb >> shift) & 0xFFu) / 255.0f; };
        s.colours.push_back({i, {channel(16), channel(8), channel(0), channel(24)}});
      } else if (e.usage == o3::kUsageColor && e.index == 0 && e.type == o3::kDeclFloat4) {
        s.colours.push_back({i, {f(at), f(at + 1), f(at + 2), f(at + 3)}});
      }
      at += values;
    }
  }
}

void ReadMeshChild(const DataObject& o, MeshScratch& s) {
  const uint32_t nv = static_cast<uint32_t>(s.vertices.size());
  Cursor c(o);
  const std::string& t = o.templateName;
  if (t == "MeshNormals") {
    const uint32_t n = c.Count(c.left() / 3);
    s.normals.resize(static_cast<size_t>(n) * 3);
    c.Floats(s.normals.data(), s.normals.size());
    s.normalTriangles.clear();
    s.cornerNormals = false;
    ReadFaces(c, n, s.normalTriangles, nullptr);
  } else if (t == "MeshTextureCoords") {
    const uint32_t n = c.Count(c.left() / 2);
    for (uint32_t i = 0; i < n; ++i) {
      float uv[2];
      c.Floats(uv, 2);
      if (i < nv) {
        s.vertices[i].v[6] = uv[0];
        s.vertices[i].v[7] = uv[1];
      }
    }
  } else if (t == "FVFData") {
    const uint32_t code = c.Bits();
    const uint32_t n = c.Count(c.left());
    const int32_t perVertex = code == 0x102 ? 2 : code == 0x302 ? 4 : 0;
    s.extraSets = code == 0x302 ? 2 : 1;
    if (perVertex > 0) {
      s.extra.resize(nv);
      for (uint32_t i = 0; i < n / static_cast<uint32_t>(perVertex) && i < nv; ++i) {
        for (int32_t k = 0; k < perVertex; ++k) s.extra[i][static_cast<size_t>(k)] = std::bit_cast<float>(c.Bits());
      }
    }
  } else if (t == "MeshVertexColors") {
    const uint32_t n = c.Count(c.left() / 5);
    for (uint32_t i = 0; i < n; ++i) {
      MeshScratch::Colour colour{c.Count(UINT32_MAX), {}};
      for (float& v : colour.rgba) v = c.Float();
      if (colour.vertex < nv) s.colours.push_back(colour);
    }
  } else if (t == "MeshMaterialList") {
    const uint32_t materials = c.Count(c.left() + o.children.size());
    const uint32_t n = c.Count(c.left());
    s.faceMaterials.resize(n);
    for (uint32_t& m : s.faceMaterials) m = c.Count(UINT32_MAX);
    Require(c.ok());
    s.materials.clear();
    // A reference names a material: a frame or mesh of the same name is not it.
    for (const auto& child : o.children) {
      const DataObject* m = ChildObject(child, "Material");
      if (!m) break;
      if (m->templateName != "Material") continue;
      s.materials.emplace_back();
      ReadMaterial(*m, s.materials.back());
    }
    (void)materials;
  } else if (t == "XSkinMeshHeader") {
    // Three WORDs, each in a value of its own, or packed two to a 32-bit value.
    if (o.ValueCount() == 2) {
      c.Bits();
      s.boneCount = c.Bits() & 0xFFFFu;
    } else {
      c.Number();
      c.Number();
      s.boneCount = c.Count(UINT32_MAX);
    }
  } else if (t == "SkinWeights") {
    Skin skin;
    skin.bone = c.Text();
    const uint32_t n = c.Count(c.left() / 2);
    skin.vertices.resize(n);
    skin.weights.resize(n);
    for (int32_t& v : skin.vertices) {
      v = static_cast<int32_t>(c.Count(UINT32_MAX));
      Require(static_cast<uint32_t>(v) < nv);
    }
    for (float& w : skin.weights) w = c.Float();
    ReadMatrix(c, skin.offset);
    Require(c.ok());
    s.skins.push_back(std::move(skin));
  } else if (t == "DeclData") {
    ReadDeclData(c, s);
  }
  Require(c.ok());
}

// Normals, when the normal faces match the faces triangle for triangle:
// each corner's vertex takes the normal its normal corner names. Exporters
// share one vertex among faces that meet at a hard edge and give its corners
// normals of different directions; such a vertex is copied for each further
// direction (with its texture coordinates, colour and skin weights), so that
// every corner is lit by the normal the file gives it. The copies follow the
// file's vertices in the order made; they are listed in `s.copies` and made
// with the mesh's vertex data.
void ApplyNormals(MeshScratch& s) {
  if (!s.cornerNormals && s.normalTriangles.size() != s.triangles.size()) return;
  const size_t original = s.vertices.size();
  constexpr uint32_t kNone = UINT32_MAX;
  // Normals are the same when their bits are.
  struct Bits {
    uint32_t x, y, z;
    bool operator==(const Bits& o) const { return ((x ^ o.x) | (y ^ o.y) | (z ^ o.z)) == 0; }
  };
  // Per vertex of the file: the normal its first corner uses (the vertex
  // itself keeps it), `seen` (bit 0 once a corner names the vertex, and a
  // bit for each copy's normal, picked by its bits: a normal whose bit is
  // clear is none of the copies', and they are not looked through) and the
  // last copy made of it. Each copy names the one made of the same vertex
  // before it (`earlier`). Most vertices have one normal, and the corners
  // of a flat mesh's vertex each bring a new one: flat arrays, no list per
  // vertex, and a new copy is an entry at the end.
  struct First {
    Bits normal;
    uint32_t seen = 0;
    uint32_t last = kNone;
  };
  auto bit = [](const Bits& n) { return 1u << ((n.x * 0x9E3779B1u ^ n.y * 0x85EBCA77u ^ n.z * 0xC2B2AE3Du) >> 27); };
  std::vector<First> first(original);
  // The copies and their links are written into room made at the first
  // copy, as much as the corners left may need (each corner makes one copy
  // at most), not cleared: each entry is written before it is read, and the
  // lists are cut to the copies made at the end.
  std::vector<uint32_t, o3::UninitialisedAllocator<uint32_t>> earlier;
  auto& copies = s.copies;
  copies.clear();
  MeshScratch::Copy* room = nullptr;
  uint32_t* links = nullptr;
  uint32_t count = 0;
  const float* normals = s.normals.data();
  const uint32_t* normalCorners = s.normalTriangles.data();
  uint32_t* corners = s.triangles.data();
  const size_t cornerCount = s.triangles.size();
  // The loop made twice: for normals one a corner it reads no normal triangles.
  const auto match = [&](auto cornerNormals) {
    for (size_t k = 0; k < cornerCount; ++k) {
      const uint32_t v = corners[k];
      // The bits read straight into integer registers, a coordinate at a time
      // (a copy through memory, or through the float registers, would be read
      // back a part at a time, each part waiting on the whole).
      const size_t normal = decltype(cornerNormals)::value ? k : normalCorners[k];
      const auto* from = reinterpret_cast<const uint8_t*>(normals + normal * 3);
      Bits n;
      std::memcpy(&n.x, from, 4);
      std::memcpy(&n.y, from + 4, 4);
      std::memcpy(&n.z, from + 8, 4);
      First& f = first[v];
      if (f.seen == 0) {
        f.normal = n;
        f.seen = 1;
        continue;
      }
      if (f.normal == n) continue;
      const uint32_t b = bit(n);
      uint32_t c = (f.seen & b) != 0 ? f.last : kNone;
      while (c != kNone && !(std::bit_cast<Bits>(room[c].normal) == n)) c = links[c];
      if (c == kNone) {
        if (!room) {
          copies.resize(cornerCount - k);
          earlier.resize(cornerCount - k);
          room = copies.data();
          links = earlier.data();
        }
        c = count++;
        room[c] = {v, {std::bit_cast<float>(n.x), std::bit_cast<float>(n.y), std::bit_cast<float>(n.z)}};
        links[c] = f.last;
        f.last = c;
        f.seen |= b;
      }
      corners[k] = static_cast<uint32_t>(original + c);
    }
  };
  if (s.cornerNormals) {
    match(std::true_type{});
  } else {
    match(std::false_type{});
  }
  copies.resize(count);
  earlier.resize(count);
  decltype(s.normals)().swap(s.normals);
  decltype(s.normalTriangles)().swap(s.normalTriangles);
  // Each vertex a corner names takes its first corner's normal (its corners
  // name normals of the same bits); each copy its own.
  for (size_t v = 0; v < original; ++v) {
    if (first[v].seen != 0) std::memcpy(&s.vertices[v].v[3], &first[v].normal, sizeof(Bits));
  }
  if (copies.empty() || (s.colours.empty() && s.skins.empty())) return;
  // The colours and skin weights of the vertices copied follow their
  // copies, in the order the copies were made.
  std::vector<uint32_t> made;
  auto copiesOf = [&](size_t vertex) -> const std::vector<uint32_t>& {
    made.clear();
    for (uint32_t c = vertex < original ? first[vertex].last : kNone; c != kNone; c = earlier[c]) made.push_back(c);
    std::reverse(made.begin(), made.end());
    return made;
  };
  const size_t colours = s.colours.size();
  for (size_t i = 0; i < colours; ++i) {
    MeshScratch::Colour colour = s.colours[i];
    for (uint32_t c : copiesOf(colour.vertex)) {
      colour.vertex = static_cast<uint32_t>(original + c);
      s.colours.push_back(colour);
    }
  }
  for (Skin& skin : s.skins) {
    const size_t influences = skin.vertices.size();
    for (size_t i = 0; i < influences; ++i) {
      const float weight = skin.weights[i];
      for (uint32_t c : copiesOf(static_cast<size_t>(skin.vertices[i]))) {
        skin.vertices.push_back(static_cast<int32_t>(original + c));
        skin.weights.push_back(weight);
      }
    }
  }
}

// True when every corner names one of `count` entries: four corners at a
// time where the processor has SSE2 (each compared with the sign bit
// flipped, so that the signed comparison orders them as unsigned).
bool CornersWithin(const MeshScratch::List<uint32_t>& corners, size_t count) {
  if (count > UINT32_MAX) return true;
  if (count == 0) return corners.empty();
  const auto last = static_cast<uint32_t>(count - 1);
  size_t i = 0;
  uint32_t outside = 0;
#if defined(__SSE2__)
  const __m128i flip = _mm_set1_epi32(static_cast<int32_t>(0x80000000u));
  const __m128i bound = _mm_xor_si128(_mm_set1_epi32(static_cast<int32_t>(last)), flip);
  __m128i beyond = _mm_setzero_si128();
  for (; i + 4 <= corners.size(); i += 4) {
    const __m128i c = _mm_loadu_si128(reinterpret_cast<const __m128i*>(corners.data() + i));
    beyond = _mm_or_si128(beyond, _mm_cmpgt_epi32(_mm_xor_si128(c, flip), bound));
  }
  outside = static_cast<uint32_t>(_mm_movemask_epi8(beyond));
#endif
  for (; i < corners.size(); ++i) outside |= static_cast<uint32_t>(corners[i] > last);
  return outside == 0;
}

// A mesh's geometry handed over with the tree, as reading its values and
// its normals and coordinates would give it; false when there is none.
bool TakeGeometry(const DataObject& object, MeshScratch& s) {
  detail::XMeshGeometries& all = X().geometries;
  const auto at = std::find_if(all.begin(), all.end(), [&object](const auto& g) { return g.first == &object; });
  if (at == all.end()) return false;
  detail::XMeshGeometry g = std::move(at->second);
  all.erase(at);
  const size_t nv = g.positions.size() / 3;
  s.vertices.resize(nv);
  for (size_t i = 0; i < nv; ++i) {
    float* v = s.vertices[i].v;
    std::memcpy(v, &g.positions[i * 3], 3 * sizeof(float));
    if (i * 2 + 1 < g.coordinates.size()) {
      v[6] = g.coordinates[i * 2];
      v[7] = g.coordinates[i * 2 + 1];
    }
  }
  Require(CornersWithin(g.triangles, nv));
  s.triangleFace.resize(g.triangles.size() / 3);
  for (size_t f = 0; f < s.triangleFace.size(); ++f) s.triangleFace[f] = static_cast<uint32_t>(f);
  s.triangles = std::move(g.triangles);
  if (g.cornerNormals) {
    Require(g.normals.size() == s.triangles.size() * 3);
  } else {
    Require(CornersWithin(g.normalTriangles, g.normals.size() / 3));
  }
  s.cornerNormals = g.cornerNormals;
  s.normals = std::move(g.normals);
  s.normalTriangles = std::move(g.normalTriangles);
  return true;
}

// Gives back the values of a mesh that has been read, with those of the
// objects inside it, so that the parsed file and the object built from it
// are not held at full size at once. An object whose name a reference names
// may be read again through it (a material list's references name only
// materials): it keeps its values and those inside it. A
// mesh is read once otherwise (the geometry pass reads it where it stands,
// and no pass walks into it).
void ForgetValues(const DataObject& object) {
  if (!object.name.empty() && (X().referenced.count(object.name) != 0 ||
                               (object.templateName == "Material" && X().referencedMaterials.count(object.name) != 0)))
    return;
  // The file is the converter's own; the walks hold its objects as const.
  auto& o = const_cast<DataObject&>(object);
  std::vector<uint32_t>().swap(o.words);
  std::vector<platform::xfile::ValueKind>().swap(o.kinds);
  std::vector<platform::xfile::Value>().swap(o.wide);
  std::vector<std::string>().swap(o.strings);
  for (const auto& child : o.children) {
    if (child.object) ForgetValues(*child.object);
  }
}

void ReadMesh(const DataObject& object, o3::FrameRecord* frame) {
  MeshScratch s;
  if (!TakeGeometry(object, s)) {
    Cursor c(object);
    const uint32_t fileVertices = c.Count(c.left() / 3);
    s.vertices.resize(fileVertices);
    for (auto& v : s.vertices) c.Floats(v.v, 3);
    ReadFaces(c, fileVertices, s.triangles, &s.triangleFace);
  }
  for (const auto& child : object.children) {
    const DataObject* o = ChildObject(child);
    if (!o) continue;
    Enter inner(o);
    ReadMeshChild(*o, s);
  }
  ForgetValues(object);
  const size_t triangleCount = s.triangles.size() / 3;
  ApplyNormals(s);
  const size_t original = s.vertices.size();
  const auto nv = static_cast<uint32_t>(original + s.copies.size());

  auto* mesh = new o3::MeshRecord;
  frame->mesh = mesh;
  int32_t format = s.extraSets == 2 ? 0x312 : s.extraSets == 1 ? 0x212 : 0x112;
  if (!s.colours.empty()) format |= o3::kFvfDiffuse;
  mesh->vertexFormat = format;
  mesh->vertexSize = o3::FormatVertexSize(format);
  mesh->vertexCount = static_cast<int32_t>(nv);
  const uint64_t indexCount = static_cast<uint64_t>(triangleCount) * 3;
  Require(indexCount <= INT32_MAX);
  mesh->indexCount = static_cast<int32_t>(indexCount);
  mesh->primitiveType = o3::kTriangleList;
  mesh->drawVertexCount = static_cast<int32_t>(nv);
  mesh->drawPrimitiveCount = static_cast<int32_t>(triangleCount);
  const bool wide = nv >= 65536;
  mesh->indices.assign(static_cast<size_t>(indexCount) * (wide ? 2 : 1), 0);

  // Materials and stages: one stage per material, a single one when there is none.
  PendingMesh pending;
  pending.mesh = mesh;
  const size_t stages = std::max<size_t>(1, s.materials.size());
  mesh->stages.resize(stages);
  for (size_t j = 0; j < s.materials.size(); ++j) {
    const XMaterial& m = s.materials[j];
    SetName(mesh->stages[j].textureFileName, m.texture);
    o3::MaterialValues values;
    values.diffuse = {m.face[0], m.face[1], m.face[2], m.face[3]};
    values.ambient = values.diffuse;
    values.specular = {m.specular[0], m.specular[1], m.specular[2], 1};
    values.emissive = {m.emissive[0], m.emissive[1], m.emissive[2], 1};
    values.power = m.power;
    pending.materials.push_back(values);
  }
  mesh->stageCount = static_cast<int32_t>(stages);
  mesh->MutableRender().material = pending.materials.empty() ? detail::DefaultModelMaterial() : pending.materials[0];
  mesh->MutableRender().materialOn = 1;
  // Each triangle takes its face's material; a face past the list takes the list's
  // last entry, and a material number past the materials the last material.
  pending.triangleMaterial.resize(triangleCount, 0);
  if (!s.faceMaterials.empty()) {
    const uint32_t last = s.materials.empty() ? 0 : static_cast<uint32_t>(s.materials.size() - 1);
    for (size_t k = 0; k < triangleCount; ++k) {
      const uint32_t face = s.triangleFace[k];
      const uint32_t m = s.faceMaterials[std::min<size_t>(face, s.faceMaterials.size() - 1)];
      pending.triangleMaterial[k] = std::min(m, last);
    }
  }

  // Vertex data through the layout.
  o3::FVFLayout layout;
  Require(o3::GetFVFLayout(mesh, &layout));
  const size_t stride = static_cast<size_t>(mesh->vertexSize);
  static constexpr float kNoExtra[4] = {0, 0, 0, 0};
  // Position, normal and one texture set lie as the scratch vertices hold them: one copy.
  bool asHeld = format == 0x112 && stride == sizeof(MeshScratch::Vertex);
  for (int k = 0; k < 8 && asHeld; ++k) {
    static constexpr int kFields[8] = {o3::kLayoutX,  o3::kLayoutY,  o3::kLayoutZ, o3::kLayoutNX,
                                       o3::kLayoutNY, o3::kLayoutNZ, o3::kLayoutU, o3::kLayoutV};
    asHeld = layout[kFields[k]] == k;
  }
  // A copy is its source vertex with its own normal. (Written where it
  // stays: read back at once, the normal's stores would stall the read.)
  auto copy = [&s](const MeshScratch::Copy& from, MeshScratch::Vertex& to) {
    to = s.vertices[from.source];
    std::memcpy(&to.v[3], from.normal, sizeof from.normal);
  };
  if (asHeld) {
    // Appended to reserved bytes, the copies a run at a time through a small
    // buffer: no zeroed array that is then written again.
    std::vector<uint8_t> bytes;
    bytes.reserve(static_cast<size_t>(nv) * stride);
    const auto* held = reinterpret_cast<const uint8_t*>(s.vertices.data());
    bytes.insert(bytes.end(), held, held + original * stride);
    constexpr size_t kRun = 128;
    MeshScratch::Vertex run[kRun];
    for (size_t c = 0; c < s.copies.size();) {
      const size_t n = std::min(kRun, s.copies.size() - c);
      for (size_t j = 0; j < n; ++j) copy(s.copies[c + j], run[j]);
      const auto* from = reinterpret_cast<const uint8_t*>(run);
      bytes.insert(bytes.end(), from, from + n * stride);
      c += n;
    }
    mesh->vertices = std::move(bytes);
  } else {
    mesh->vertices.assign(static_cast<size_t>(nv) * stride, 0);
  }
  uint8_t* const vertexBytes = mesh->vertices.data();
  for (uint32_t i = 0; i < nv && !asHeld; ++i) {
    float* out = reinterpret_cast<float*>(vertexBytes + i * stride);
    const bool copied = i >= original;
    MeshScratch::Vertex held;
    if (copied) copy(s.copies[i - original], held);
    const float* v = copied ? held.v : s.vertices[i].v;
    out[layout[o3::kLayoutX]] = v[0];
    out[layout[o3::kLayoutY]] = v[1];
    out[layout[o3::kLayoutZ]] = v[2];
    if (o3::LayoutHasNormal(layout)) {
      out[layout[o3::kLayoutNX]] = v[3];
      out[layout[o3::kLayoutNY]] = v[4];
      out[layout[o3::kLayoutNZ]] = v[5];
    }
    if (o3::LayoutHasTextureSet(layout, 0)) {
      out[layout[o3::kLayoutU]] = v[6];
      out[layout[o3::kLayoutV]] = v[7];
    }
    if (o3::LayoutHasDiffuse(layout)) {
      const uint32_t white = 0xFFFFFFFFu;
      std::memcpy(&out[layout[o3::kLayoutDiffuse]], &white, 4);
    }
    const float* e = s.extra.empty() ? kNoExtra : s.extra[copied ? s.copies[i - original].source : i].data();
    for (int32_t set = 1; set <= s.extraSets; ++set) {
      if (!o3::LayoutHasTextureSet(layout, set)) continue;
      out[layout[o3::kLayoutU + set]] = e[(set - 1) * 2];
      out[layout[o3::kLayoutV + set]] = e[(set - 1) * 2 + 1];
    }
  }
  for (const MeshScratch::Colour& colour : s.colours) {
    const uint32_t packed = PackColour(colour.rgba);
    std::memcpy(vertexBytes + colour.vertex * stride + layout[o3::kLayoutDiffuse] * 4, &packed, 4);
  }
  if (!s.colours.empty()) mesh->MutableRender().materialOn = 0;
  // What the vertex data was made of is given back before the indices and bones are made.
  std::vector<MeshScratch::Vertex>().swap(s.vertices);
  decltype(s.copies)().swap(s.copies);
  std::vector<std::array<float, 4>>().swap(s.extra);
  decltype(s.normals)().swap(s.normals);
  decltype(s.normalTriangles)().swap(s.normalTriangles);
  std::vector<MeshScratch::Colour>().swap(s.colours);

  if (wide) {
    std::memcpy(mesh->indices.data(), s.triangles.data(), s.triangles.size() * 4);
  } else {
    // Every corner is below 65536 here: eight at a time where the processor
    // has SSE2, each moved down by 32768 into the range a signed pack keeps
    // and back up again.
    size_t k = 0;
#if defined(__SSE2__)
    const __m128i half = _mm_set1_epi32(32768), back = _mm_set1_epi16(static_cast<int16_t>(0x8000));
    for (; k + 8 <= s.triangles.size(); k += 8) {
      const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s.triangles.data() + k));
      const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s.triangles.data() + k + 4));
      const __m128i packed = _mm_packs_epi32(_mm_sub_epi32(a, half), _mm_sub_epi32(b, half));
      _mm_storeu_si128(reinterpret_cast<__m128i*>(mesh->indices.data() + k), _mm_xor_si128(packed, back));
    }
#endif
    for (; k < s.triangles.size(); ++k) mesh->indices[k] = static_cast<uint16_t>(s.triangles[k]);
  }

  // Bones: the header's count, as far as SkinWeights objects follow.
  const size_t bones = std::min<size_t>(s.boneCount, s.skins.size());
  mesh->EditBones().resize(bones);
  for (size_t k = 0; k < bones; ++k) {
    o3::BoneRecord& b = mesh->EditBones()[k];
    SetName(b.name, s.skins[k].bone);
    b.influenceCount = static_cast<int32_t>(s.skins[k].vertices.size());
    b.vertexIndices = s.skins[k].vertices;
    b.weights = s.skins[k].weights;
    b.offsetMatrix = s.skins[k].offset;
  }
  mesh->boneCount = static_cast<int32_t>(bones);

  if (wide) {
    Require(o3::ConvertMeshToUnindexed(mesh));
    o3::ClearUnindexRemapTable();
    // Every copy of a vertex follows its bones: new vertex k is the copy of
    // corner k. The corners of vertex v are corners[first[v] .. first[v + 1]),
    // in order.
    std::vector<uint32_t> first(static_cast<size_t>(nv) + 1, 0);
    for (uint32_t v : s.triangles) ++first[v + 1];
    for (size_t v = 1; v < first.size(); ++v) first[v] += first[v - 1];
    std::vector<int32_t> corners(s.triangles.size());
    {
      std::vector<uint32_t> fill(first.begin(), first.end() - 1);
      for (size_t k = 0; k < s.triangles.size(); ++k) corners[fill[s.triangles[k]]++] = static_cast<int32_t>(k);
    }
    for (o3::BoneRecord& b : mesh->EditBones()) {
      size_t count = 0;
      for (int32_t v : b.vertexIndices) count += first[static_cast<size_t>(v) + 1] - first[static_cast<size_t>(v)];
      std::vector<int32_t> vertices;
      std::vector<float> weights;
      vertices.reserve(count);
      weights.reserve(count);
      for (size_t i = 0; i < b.vertexIndices.size(); ++i) {
        const auto v = static_cast<size_t>(b.vertexIndices[i]);
        for (uint32_t c = first[v]; c < first[v + 1]; ++c) {
          vertices.push_back(corners[c]);
          weights.push_back(b.weights[i]);
        }
      }
      b.vertexIndices = std::move(vertices);
      b.weights = std::move(weights);
      b.influenceCount = static_cast<int32_t>(b.vertexIndices.size());
    }
  }
  X().meshes.push_back(std::move(pending));
}

// ---- The two passes ----

void GeometryWalk(const DataObject& object, o3::FrameRecord* current);

void GeometryChildren(const DataObject& object, o3::FrameRecord* current) {
  for (const auto& child : object.children) {
    const DataObject* o = ChildObject(child);
    if (o) GeometryWalk(*o, current);
  }
}

void GeometryWalk(const DataObject& object, o3::FrameRecord* current) {
  Enter guard(&object);
  const std::string& t = object.templateName;
  if (t == "Frame") {
    GeometryChildren(object, NewChildFrame(current, NameOf(object)));
  } else if (t == "FrameTransformMatrix") {
    Cursor c(object);
    ReadMatrix(c, current->fileMatrix.Edit());
    Require(c.ok());
  } else if (t == "Mesh") {
    if (!current->mesh) {
      if (current->name[0] == '\0') SetName(current->name, NameOf(object));
      ReadMesh(object, current);
    } else {
      ReadMesh(object, NewChildFrame(current, NameOf(object)));
    }
  } else if (t == "AnimationSet" || t == "Animation" || t == "AnimationKey") {
    return;
  } else {
    GeometryChildren(object, current);
  }
}

template <class Key>
void Replace(std::vector<Key>& keys, int32_t& count, std::vector<Key>&& fresh) {
  keys = std::move(fresh);
  count = static_cast<int32_t>(keys.size());
}

// Animation frames per second of a file that counts its key times in ticks:
// the rate the game sets for its animated scenes, at which an animation
// advancing one frame per engine frame plays in the seconds its author gave.
constexpr uint32_t kAnimationFramesPerSecond = 32;

// A key time as the engine's animation frame. With AnimTicksPerSecond the time
// is in ticks and becomes the nearest frame at the rate above; without it the
// time is already a frame number, as the game's own files and older exporters
// write it.
uint32_t KeyFrame(uint32_t time) {
  const uint64_t perSecond = X().ticksPerSecond;
  if (perSecond == 0) return time;
  const uint64_t frame = (static_cast<uint64_t>(time) * kAnimationFramesPerSecond + perSecond / 2) / perSecond;
  return static_cast<uint32_t>(std::min<uint64_t>(frame, UINT32_MAX));
}

// The ticks per second of a top-level AnimTicksPerSecond; 0 (key times are
// frames) without one or when it gives 0.
uint32_t FileTicksPerSecond(const platform::xfile::File& file) {
  for (const DataObject* top : file.topLevel) {
    if (top->templateName != "AnimTicksPerSecond") continue;
    Cursor c(*top);
    const uint32_t ticks = c.Count(UINT32_MAX);
    Require(c.ok());
    return ticks;
  }
  return 0;
}

void ReadAnimationKey(const DataObject& object, o3::AnimationTrackRecord* track, o3::AnimationSetRecord* set) {
  Cursor c(object);
  const uint32_t type = c.Count(UINT32_MAX);
  const uint32_t keys = c.Count(c.left() / 2);
  const uint32_t needed = type == 0 ? 4 : type == 1 || type == 2 ? 3 : type == 4 ? 16 : 0;
  std::vector<o3::RotationKey> rotations;
  std::vector<o3::VectorKey> vectors;
  std::vector<o3::MatrixKey> matrices;
  if (type == 0) rotations.reserve(keys);
  if (type == 1 || type == 2) vectors.reserve(keys);
  for (uint32_t k = 0; k < keys; ++k) {
    const uint32_t frame = KeyFrame(c.Count(UINT32_MAX));
    const uint32_t n = c.Count(c.left());
    Require(c.ok() && n >= needed);
    float v[16] = {};
    for (uint32_t i = 0; i < n; ++i) {
      const float value = c.Float();
      if (i < 16) v[i] = value;
    }
    set->length = std::max<int32_t>(set->length, static_cast<int32_t>(std::min<uint32_t>(frame, INT32_MAX)));
    if (type == 0) {
      rotations.push_back({frame, {-v[1], -v[2], -v[3], v[0]}});
    } else if (type == 1 || type == 2) {
      vectors.push_back({frame, {v[0], v[1], v[2]}, {0, 0, 0}});
    } else if (type == 4) {
      o3::MatrixKey key;
      key.frame = frame;
      std::memcpy(&key.value, v, 64);
      matrices.push_back(key);
    }
  }
  Require(c.ok());
  if (type == 0) Replace(track->rotationKeys, track->rotationKeyCount, std::move(rotations));
  if (type == 1) Replace(track->scaleKeys, track->scaleKeyCount, std::move(vectors));
  if (type == 2) Replace(track->positionKeys, track->positionKeyCount, std::move(vectors));
  if (type == 4) {
    for (size_t k = 0; k + 1 < matrices.size(); ++k) {
      const int64_t frames = static_cast<int64_t>(matrices[k + 1].frame) - matrices[k].frame;
      const float span = frames == 0 ? 1.0f : static_cast<float>(frames);
      const float* a = &matrices[k].value.m[0][0];
      const float* b = &matrices[k + 1].value.m[0][0];
      float* step = &matrices[k].step.m[0][0];
      for (int i = 0; i < 16; ++i) step[i] = (b[i] - a[i]) / span;
    }
    Replace(track->matrixKeys, track->matrixKeyCount, std::move(matrices));
  }
}

void AnimationWalk(const DataObject& object, o3::AnimationSetRecord* set, o3::AnimationTrackRecord* track) {
  Enter guard(&object);
  const std::string& t = object.templateName;
  if (t == "Mesh") return;
  if (t == "AnimationSet") {
    auto* fresh = new o3::AnimationSetRecord;
    SetName(fresh->name, NameOf(object));
    fresh->next = X().object->animation;
    X().object->animation = fresh;
    set = fresh;
    track = nullptr;
  } else if (t == "Animation" && set) {
    auto* fresh = new o3::AnimationTrackRecord;
    SetName(fresh->name, NameOf(object));
    fresh->next = set->firstTrack;
    set->firstTrack = fresh;
    track = fresh;
  } else if (t == "Frame" && track) {
    SetName(track->name, NameOf(object));
    return;
  } else if (t == "AnimationOptions" && track) {
    Cursor c(object);
    c.Number();
    track->interpolation = c.Number() == 1.0 ? 1 : 0;
    Require(c.ok());
    return;
  } else if (t == "AnimationKey" && track) {
    ReadAnimationKey(object, track, set);
    return;
  }
  for (const auto& child : object.children) {
    // An animation's reference names the frame it moves, even where a
    // material or mesh of that name stands elsewhere in the file.
    const DataObject* o = t == "Animation" ? ChildObject(child, "Frame") : nullptr;
    if (!o) o = ChildObject(child);
    if (o) AnimationWalk(*o, set, track);
  }
}

// ---- Multi-materials ----

void MultiMaterialStep(PendingMesh& p) {
  o3::MeshRecord* mesh = p.mesh;
  if (mesh->stages.size() <= 1) return;
  bool differ = false, allEmpty = true;
  for (const o3::TextureStageRecord& s : mesh->stages) {
    if (std::strcmp(s.textureFileName, mesh->stages[0].textureFileName) != 0) differ = true;
    if (s.textureFileName[0] != '\0') allEmpty = false;
  }
  if (!differ && !allEmpty) {
    mesh->stages.resize(1);
    mesh->stageCount = 1;
    return;
  }
  if (mesh->indexCount <= 0 || mesh->indices.empty()) return;
  std::vector<uint16_t> indices;
  indices.reserve(mesh->indices.size());
  mesh->multiMaterials.resize(p.materials.size());
  for (size_t j = 0; j < p.materials.size(); ++j) {
    o3::MultiMaterialRecord& m = mesh->multiMaterials[j];
    mesh->stages[j].textureFileName.CopyTo(m.textureFileName, sizeof m.textureFileName);
    m.material = p.materials[j];
    m.firstIndex = static_cast<int32_t>(indices.size());
    int32_t triangles = 0;
    for (size_t k = 0; k < p.triangleMaterial.size(); ++k) {
      if (p.triangleMaterial[k] != j) continue;
      indices.insert(indices.end(), mesh->indices.begin() + static_cast<long>(k * 3),
                     mesh->indices.begin() + static_cast<long>(k * 3 + 3));
      ++triangles;
    }
    m.indexCount = triangles * 3;
    m.primitiveCount = triangles;
  }
  mesh->MutableRender().multiMaterialMode = 1;
  mesh->multiMaterialCount = static_cast<int32_t>(p.materials.size());
  mesh->indices = std::move(indices);
}

// The object of a parsed file (null: the parse refused it) built into the
// working state; throws Failed when the file gives no object.
void BuildObject(std::unique_ptr<platform::xfile::File> file) {
  XState& s = X();
  s.file = std::move(file);
  Require(s.file != nullptr);
  s.object = std::make_unique<o3::ObjectRecord>();
  s.object->rootFrame = new o3::FrameRecord;
  s.ticksPerSecond = FileTicksPerSecond(*s.file);
  for (const auto& object : s.file->objects) {
    const bool materials = object->templateName == "MeshMaterialList";
    for (const auto& child : object->children) {
      if (!child.object) (materials ? s.referencedMaterials : s.referenced).insert(child.reference);
    }
  }
  for (const DataObject* top : s.file->topLevel) GeometryWalk(*top, s.object->rootFrame);
  for (const DataObject* top : s.file->topLevel) AnimationWalk(*top, nullptr, nullptr);
  for (PendingMesh& p : s.meshes) MultiMaterialStep(p);
  Require(!s.meshes.empty());
  // The parsed file is dropped as soon as it has served, so that it and
  // what is made of the object are never held at once.
  s.file.reset();
  s.walking.clear();
  s.meshes.clear();
}

// The object of a parsed file (null: the parse refused it) encoded into the block.
bool ConvertTree(std::unique_ptr<platform::xfile::File> file, const uint8_t** block, int32_t* size) {
  XState& s = X();
  try {
    Require(block && size);
    BuildObject(std::move(file));
    Require(o3::EncodeObjectFile(*s.object, s.block));
    s.object.reset();
  } catch (const Failed&) {
    ClearState();
    return false;
  } catch (const std::bad_alloc&) {
    ClearState();
    return false;
  }
  s.file.reset();
  *block = s.block.data();
  *size = static_cast<int32_t>(s.block.size());
  return true;
}

// The object of a parsed file (null: the parse refused it) handed over as
// built: the one ConvertTree's block decodes into.
bool TreeRecord(std::unique_ptr<platform::xfile::File> file, std::unique_ptr<o3::ObjectRecord>& out) {
  out.reset();
  try {
    BuildObject(std::move(file));
    out = std::move(X().object);
  } catch (const Failed&) {
    out.reset();
  } catch (const std::bad_alloc&) {
    out.reset();
  }
  ClearState();
  return out != nullptr;
}

// `parsed`, when given, runs once the file's bytes are parsed (and no longer read).
bool Convert(const uint8_t* data, size_t length, const uint8_t** block, int32_t* size,
             const std::function<void()>& parsed = nullptr) {
  ClearState();
  std::unique_ptr<platform::xfile::File> file;
  try {
    file = platform::xfile::Parse(data, length);
  } catch (const std::bad_alloc&) {
  }
  if (parsed) parsed();
  return ConvertTree(std::move(file), block, size);
}

}  // namespace

bool ConvertXMemory(const uint8_t* data, size_t length, const uint8_t** block, int32_t* size) {
  return Convert(data, length, block, size);
}

bool ConvertXFile(const char* path, const uint8_t** block, int32_t* size) {
  std::vector<uint8_t> bytes;
  if (!path || !platform::fs::ReadWholeFile(path, bytes)) {
    ClearState();
    return false;
  }
  return Convert(bytes.data(), bytes.size(), block, size, [&bytes] { std::vector<uint8_t>().swap(bytes); });
}

bool detail::ConvertXTree(std::unique_ptr<platform::xfile::File> file, XMeshGeometries geometries,
                          const uint8_t** block, int32_t* size) {
  ClearState();
  X().geometries = std::move(geometries);
  return ConvertTree(std::move(file), block, size);
}

bool detail::ConvertXTreeRecord(std::unique_ptr<platform::xfile::File> file, XMeshGeometries geometries,
                                std::unique_ptr<o3::ObjectRecord>& out) {
  ClearState();
  X().geometries = std::move(geometries);
  return TreeRecord(std::move(file), out);
}

bool ConvertXRecord(const char* path, std::unique_ptr<o3::ObjectRecord>& out) {
  out.reset();
  ClearState();
  std::unique_ptr<platform::xfile::File> file;
  {
    std::vector<uint8_t> bytes;
    if (!path || !platform::fs::ReadWholeFile(path, bytes)) return false;
    try {
      file = platform::xfile::Parse(bytes.data(), bytes.size());
    } catch (const std::bad_alloc&) {
    }
  }  // the bytes are dropped once parsed
  return TreeRecord(std::move(file), out);
}

void ReleaseXConversion(const uint8_t*) { ClearState(); }

void detail::TakeXBlock(std::vector<uint8_t>& into) { into = std::move(X().block); X().block.clear(); }

void InstallConverters() {
  o3::SetModelConverter(o3::ModelFormat::kX, {&ConvertXFile, &ReleaseXConversion, nullptr, &ConvertXRecord});
  o3::SetModelConverter(o3::ModelFormat::k3DS,
                        {&Convert3DSFile, &Release3DSConversion, &Set3DSCoreData, &Convert3DSRecord});
  o3::SetModelConverter(o3::ModelFormat::kMD2, {&ConvertMD2File, &ReleaseMD2Conversion, nullptr, &ConvertMD2Record});
  o3::SetModelConverter(o3::ModelFormat::kMD3, {&ConvertMD3File, &ReleaseMD3Conversion, nullptr, &ConvertMD3Record});
  o3::SetModelConverter(o3::ModelFormat::kMDL,
                        {&ConvertMDLFile, &ReleaseMDLConversion, &SetMDLCoreData, &ConvertMDLRecord});
}

}  // namespace engine::converters
