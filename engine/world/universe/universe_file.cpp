// The universe's ".zdu" file, loading and saving a universe, and the merge of
// node meshes into a few large meshes per area.
#include "engine/world/universe/universe_file.h"

#include <algorithm>
#include <cstring>
#include <strings.h>

#include "engine/object3d/geometry_builders.h"
#include "engine/object3d/library.h"
#include "engine/object3d/mesh_settings.h"
#include "engine/object3d/object_file.h"
#include "engine/object3d/records.h"
#include "engine/object3d/render_queue.h"
#include "engine/object3d/vertex_format.h"
#include "platform/data_error.h"
#include "platform/fs.h"

namespace engine::world {
namespace {
namespace o3 = engine::object3d;
using o3::MeshRecord;

// Null until SetUniverseEffectLoader is called; LoadUniverse tests it and skips effect loading
// while it is null.
UniverseEffectLoader g_effectLoader = nullptr;
constexpr const char* kLightmapFolder = "levelbank\\testlevel\\lightmaps";

// A bounds-checked little-endian cursor.
class Reader {
 public:
  // Borrows the bytes without copying them, so the buffer must outlive the reader.
  Reader(const uint8_t* data, size_t size) : data_(data), size_(size) {}
  // U32 is the one place that moves at_, and it checks first, so at_ never passes size_ and this
  // unsigned subtraction cannot wrap.
  size_t Left() const { return size_ - at_; }
  // A failed read changes neither v nor the cursor. The bytes 10 27 00 00 (hex) give 0x2710, which
  // is 10000, whatever the byte order of the machine.
  bool U32(uint32_t& v) {
    if (Left() < 4) return false;
    v = static_cast<uint32_t>(data_[at_]) | static_cast<uint32_t>(data_[at_ + 1]) << 8 |
        static_cast<uint32_t>(data_[at_ + 2]) << 16 | static_cast<uint32_t>(data_[at_ + 3]) << 24;
    at_ += 4;
    return true;
  }
  bool I32(int32_t& v) {
    uint32_t u;
    if (!U32(u)) return false;
    v = static_cast<int32_t>(u);
    return true;
  }
  bool F32(float& v) {
    uint32_t u;
    if (!U32(u)) return false;
    // Copies the bit pattern instead of converting the number: 0x3F800000 becomes 1.0.
    std::memcpy(&v, &u, 4);
    return true;
  }
  // Stops at the first component that does not fit, so a failed read can leave v partly filled.
  bool Vec(UVec3& v) { return F32(v.x) && F32(v.y) && F32(v.z); }
  // A count whose records of `bytes` each fit in what is left (the product in 64 bits).
  bool Count(int32_t& n, uint64_t bytes) {
    // Callers resize a vector by this count, so it is tested against the remaining bytes before a
    // damaged file can ask for a huge allocation. With 100 bytes left, 2 records of 52 bytes need
    // 104 and are refused.
    if (!I32(n)) return false;
    // The sign test comes first because the cast would turn a negative count into a very large
    // one.
    return n >= 0 && static_cast<uint64_t>(n) * bytes <= Left();
  }

 private:
  const uint8_t* data_;
  size_t size_;
  size_t at_ = 0;
};

// The counterpart of Reader: values are appended in the same little-endian order and floats keep
// their bit pattern, so Reader gets back exactly what was written.
class Writer {
 public:
  void U32(uint32_t v) {
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
  }
  void I32(int32_t v) { U32(static_cast<uint32_t>(v)); }
  void F32(float f) {
    uint32_t u;
    std::memcpy(&u, &f, 4);
    U32(u);
  }
  void Vec(const UVec3& v) {
    F32(v.x);
    F32(v.y);
    F32(v.z);
  }
  std::vector<uint8_t> out;
};

// The header stores half sizes as whole numbers, so the fraction is lost: 12.75 is written as 12
// and loads as 12.0. The negated comparison also catches NaN, whose conversion to an integer would
// be undefined.
uint32_t HalfTruncated(float f) {
  // Truncated toward zero; values a uint32 cannot hold are written as 0.
  if (!(f >= 0.0f) || f >= 4294967296.0f) return 0;
  return static_cast<uint32_t>(f);
}

// The queue works with raw mesh pointers, so the mesh is taken out of it before the memory is
// freed. Null is accepted and ignored.
void DeleteMeshRecord(MeshRecord* mesh) {
  if (!mesh) return;
  o3::Queue().RemoveMesh(mesh, true);
  delete mesh;
}

// Reports the error itself, so callers just return false. An empty name is refused as well.
bool CanonicalName(const std::string& name, const char* what) {
  if (name.empty() || !platform::fs::IsSafeRelativePath(name)) {
    platform::ReportDataError(name, 0, what, "the universe file name leaves the game's folders");
    return false;
  }
  return true;
}

// Detaches and collects the meshes of a frame chain (the root frame, then its siblings).
void TakeFrameMeshes(o3::FrameRecord* frame, std::vector<MeshRecord*>& out) {
  // Follows siblings only, which matches the flat chain SaveUniverse writes. The order matters,
  // since the position of a mesh in out is the index the ".zdu" file uses for it.
  for (; frame; frame = frame->sibling) {
    if (frame->mesh) {
      out.push_back(frame->mesh);
      // Cleared so that the frame no longer refers to a mesh that now belongs to the holder of
      // out.
      frame->mesh = nullptr;
    }
  }
}

// The render settings a merged mesh takes over from its source.
void CopyMeshSettings(MeshRecord* to, const MeshRecord* from) {
  to->MutableRender().wireframe = from->render->wireframe;
  to->MutableRender().lighting = from->render->lighting;
  to->MutableRender().culling = from->render->culling;
  to->MutableRender().fog = from->render->fog;
  to->MutableRender().ambient = from->render->ambient;
  to->MutableRender().transparency = from->render->transparency;
  to->MutableRender().alphaTestReference = from->render->alphaTestReference;
  to->MutableRender().ghost = from->render->ghost;
  to->MutableRender().ghostMode = from->render->ghostMode;
  to->visible = from->visible;
  to->MutableRender().depthRead = from->render->depthRead;
  to->MutableRender().depthWrite = from->render->depthWrite;
  to->MutableRender().cullMode = from->render->cullMode;
  to->MutableRender().materialOn = from->render->materialOn;
  to->MutableRender().material = from->render->material;
  to->MutableRender().alphaFactorOn = from->render->alphaFactorOn;
  to->MutableRender().alphaFactor = from->render->alphaFactor;
  to->staticWorldValues[0] = from->staticWorldValues[0];
  to->staticWorldValues[1] = from->staticWorldValues[1];
  to->universeCoverKind = from->universeCoverKind;
  to->universeShadowMode = from->universeShadowMode;
  to->universeWorldSpace = from->universeWorldSpace;
  to->effectFileName = from->effectFileName;
}

// The stage list is resized to the source's before the stages are copied into it. A source without
// an effect leaves the destination's effect as it was.
void CopyStagesAndEffect(MeshRecord* to, const MeshRecord* from) {
  to->stages.clear();
  to->stages.resize(from->stages.size());
  to->stageCount = from->stageCount;
  o3::CopyMeshTextureStages(to, from);
  if (from->effect) o3::ShareMeshEffect(to, from->effect);
}

// Strict on all six sides: in an area running from x = 0 to 100, a mesh from 0 to 50 touches the
// wall and is not inside. MeshPlace then goes on to its boundary tests.
bool InsideBox(const MeshRecord* m, const UniverseArea* r) {
  const o3::CollisionBounds& b = m->bounds;
  return b.boxMin.x > r->boxMin.x && b.boxMax.x < r->boxMax.x && b.boxMin.y > r->boxMin.y &&
         b.boxMax.y < r->boxMax.y && b.boxMin.z > r->boxMin.z && b.boxMax.z < r->boxMax.z;
}

// The lower side is included and the upper side is not, so a centre on a common wall belongs to
// one area. With areas from 0 to 100 and 100 to 200, x = 100 falls in the second. Null when no
// area holds the centre.
UniverseArea* FindAreaOfMesh(UniverseRecord* u, const MeshRecord* m) {
  const UVec3& c = m->bounds->centre;
  for (auto& a : u->areas) {
    if (c.x >= a->boxMin.x && c.x < a->boxMax.x && c.y >= a->boxMin.y && c.y < a->boxMax.y && c.z >= a->boxMin.z &&
        c.z < a->boxMax.z)
      return a.get();
  }
  return nullptr;
}

std::shared_ptr<MeshSlot> FindAreaMeshWithTextures(const MeshSlotList& list, const MeshRecord* m) {
  for (const auto& slot : list) {
    if (slot && slot->mesh && HaveSameTextures(slot->mesh, m)) return slot;
  }
  return nullptr;
}

// 0 skipped, 1 inside, 2 boundary.
int MeshPlace(const UniverseArea* r, const UniverseNode* node, const MeshRecord* m) {
  if (InsideBox(m, r)) return 1;
  // If the mesh covers several faces of the node, the last one found is kept.
  int face = -1;
  for (int f = 0; f < 6; ++f) {
    if (node->faces[f].cover == m) face = f;
  }
  // Covers of faces 3 and 2 must also pass a height test against the area's top: face 3 counts
  // only with the mesh centre below boxMax.y, face 2 only with it above. A cover that fails is not
  // skipped yet, as the overlap test below still decides.
  if (face == 3 && !(r->boxMax.y > m->bounds->centre.y)) face = -1;
  if (face == 2 && !(r->boxMax.y < m->bounds->centre.y)) face = -1;
  if (face >= 0) return 2;
  // The node's box is shrunk by 0.1 on each side, so a mesh that barely reaches in does not count.
  // A node with centre 50 and half size 50 spans 0.1 to 99.9 here, and a mesh starting at 99.95 is
  // left out.
  const UVec3 lo{node->centre.x - node->halfSize.x + 0.1f, node->centre.y - node->halfSize.y + 0.1f,
                 node->centre.z - node->halfSize.z + 0.1f};
  const UVec3 hi{node->centre.x + node->halfSize.x - 0.1f, node->centre.y + node->halfSize.y - 0.1f,
                 node->centre.z + node->halfSize.z - 0.1f};
  const o3::CollisionBounds& b = m->bounds;
  const bool overlaps = b.boxMin.x < hi.x && b.boxMax.x > lo.x && b.boxMin.y < hi.y && b.boxMax.y > lo.y &&
                        b.boxMin.z < hi.z && b.boxMax.z > lo.z;
  return overlaps ? 2 : 0;
}

// Tells a universe still made of node meshes from a loaded one. SaveUniverse depends on this,
// because rebuilding without node meshes would delete the merged meshes and have nothing to
// replace them with.
bool HasNodeMeshes(const UniverseRecord* u) {
  for (const auto& a : u->areas) {
    for (const UniverseNode* n : a->nodes) {
      if (n && !n->meshes.empty()) return true;
    }
  }
  return false;
}

}  // namespace

void SetUniverseEffectLoader(UniverseEffectLoader loader) { g_effectLoader = loader; }

// ---- The ".zdu" file ----

bool DecodeZduFile(const uint8_t* data, size_t size, size_t meshCount, ZduUniverseFile& out, std::string& error) {
  // Cleared first, then filled while reading, so after a failure it can hold part of a file and
  // must be dropped, as both callers do.
  out = ZduUniverseFile{};
  Reader r(data, size);
  auto fail = [&error](const char* text) {
    error = text;
    return false;
  };
  if (!r.U32(out.halfSize[0]) || !r.U32(out.halfSize[1]) || !r.U32(out.halfSize[2]))
    return fail("the header is cut short");
  // The 52 bytes per area are nine floats (36) and four counts (16). Lists and portals come on top
  // and are checked by their own counts.
  int32_t areaCount = 0;
  // An area block holds at least its vectors and four counts.
  if (!r.Count(areaCount, 52)) return fail("the area count does not fit the file");
  out.areas.resize(static_cast<size_t>(areaCount));
  // With 5 meshes the indices 0 to 4 pass. With none the limit is still 1, so the 0 that
  // EncodeZduFile writes for a missing mesh is accepted, and ApplyZduFile turns it into null.
  const uint64_t meshLimit = std::max<uint64_t>(meshCount, 1);  // index 0 stands for none
  for (ZduUniverseFile::Area& area : out.areas) {
    if (!r.Vec(area.boxMin) || !r.Vec(area.boxMax) || !r.Vec(area.cornerSum)) return fail("an area is cut short");
    for (auto& list : area.lists) {
      int32_t n = 0;
      if (!r.Count(n, 4)) return fail("a mesh list count does not fit the file");
      list.resize(static_cast<size_t>(n));
      for (int32_t& index : list) {
        // The result needs no test, since Count has already made sure that n values of 4 bytes are
        // there.
        r.I32(index);
        if (index < 0 || static_cast<uint64_t>(index) >= meshLimit) return fail("a mesh index names no universe mesh");
      }
    }
    int32_t portals = 0;
    if (!r.Count(portals, kZduPortalBytes)) return fail("the portal count does not fit the file");
    area.portals.resize(static_cast<size_t>(portals));
    for (ZduUniverseFile::Portal& p : area.portals) {
      // These reads rely on the Count check above, so kZduPortalBytes must equal the bytes read
      // here. A field added without raising it could run past the end unnoticed.
      r.I32(p.target);
      r.I32(p.direction);
      r.I32(p.kind);
      r.Vec(p.boxMin);
      r.Vec(p.boxMax);
      r.Vec(p.centre);
      r.Vec(p.halfSize);
      for (UVec3& c : p.corners) r.Vec(c);
      // Compared with the full area count, because a portal may lead to an area that comes later
      // in the file.
      if (p.target < 0 || p.target >= areaCount) return fail("a portal leads to no area");
      if (p.direction < 0 || p.direction > 5) return fail("a portal direction is not 0 to 5");
    }
  }
  // A node takes at least 52 bytes: two vectors (24), six neighbours (24) and the triangle count
  // (4).
  int32_t nodeCount = 0;
  if (!r.Count(nodeCount, 52)) return fail("the node count does not fit the file");
  out.nodes.resize(static_cast<size_t>(nodeCount));
  for (ZduUniverseFile::Node& node : out.nodes) {
    if (!r.Vec(node.centre) || !r.Vec(node.halfSize)) return fail("a node is cut short");
    for (int32_t& n : node.neighbours) {
      if (!r.I32(n)) return fail("a node is cut short");
      // ApplyZduFile turns these indices into pointers without a further test, so a bad one has to
      // be stopped here.
      if (n < 0 || n >= nodeCount) return fail("a neighbour index names no node");
    }
    int32_t triangles = 0;
    if (!r.Count(triangles, kZduTriangleBytes)) return fail("the triangle count does not fit the file");
    node.triangles.resize(static_cast<size_t>(triangles));
    for (UniverseTriangle& t : node.triangles) {
      // As with portals, kZduTriangleBytes must cover the corners and the tag, since these reads
      // go untested.
      for (float& f : t.corners) r.F32(f);
      r.I32(t.tag);
    }
  }
  // Bytes left over after the last node are not treated as an error.
  error.clear();
  return true;
}

// The order of the fields must stay the same as in DecodeZduFile, because nothing in the file
// marks where a field begins.
std::vector<uint8_t> EncodeZduFile(const UniverseRecord& u) {
  Writer w;
  w.U32(HalfTruncated(u.nodeHalfSize.x));
  w.U32(HalfTruncated(u.nodeHalfSize.y));
  w.U32(HalfTruncated(u.nodeHalfSize.z));
  w.I32(static_cast<int32_t>(u.areas.size()));
  for (const auto& area : u.areas) {
    w.Vec(area->boxMin);
    w.Vec(area->boxMax);
    w.Vec(area->cornerSum);
    for (const MeshSlotList& list : area->meshLists) {
      w.I32(static_cast<int32_t>(list.size()));
      // An empty slot, or a mesh that is not among the universe meshes, is written as 0, since the
      // decoder refuses negative indices.
      for (const auto& slot : list) w.I32(slot ? GetUniverseMeshIndex(&u, slot->mesh) : 0);
    }
    // The portal count, then that many portals from the list.
    const size_t portals = std::min(area->portals.size(), static_cast<size_t>(std::max(area->portalCount, 0)));
    w.I32(static_cast<int32_t>(portals));
    for (size_t i = 0; i < portals; ++i) {
      const UniversePortal& p = *area->portals[i];
      w.I32(p.target);
      w.I32(p.direction);
      w.I32(p.kind);
      w.Vec(p.boxMin);
      w.Vec(p.boxMax);
      w.Vec(p.centre);
      w.Vec(p.halfSize);
      for (const UVec3& c : p.corners) w.Vec(c);
    }
  }
  const int32_t nodes = u.nodes ? std::max(u.nodeCount, 0) : 0;
  w.I32(nodes);
  for (int32_t i = 0; i < nodes; ++i) {
    const UniverseNode& n = u.nodes[static_cast<size_t>(i)];
    w.Vec(n.centre);
    w.Vec(n.halfSize);
    // A null neighbour is written as 0 and so comes back from a load as a link to the first node.
    for (const UniverseNode* nb : n.neighbours) w.I32(GetNodeIndex(&u, nb));
    w.I32(static_cast<int32_t>(n.triangles.size()));
    for (const UniverseTriangle& t : n.triangles) {
      for (float f : t.corners) w.F32(f);
      w.I32(t.tag);
    }
  }
  // The move is spelled out because a member of a local object is not moved implicitly on return;
  // without it the whole buffer would be copied.
  return std::move(w.out);
}

// The universe meshes must be in place before this runs, because the lists are filled with
// pointers looked up there. Areas are appended to the universe, while UniverseAreaCount takes the
// file's count alone.
void ApplyZduFile(UniverseRecord* u, const ZduUniverseFile& file) {
  if (!u) return;
  SetUniverseNodeSize(u, static_cast<float>(file.halfSize[0]), static_cast<float>(file.halfSize[1]),
                      static_cast<float>(file.halfSize[2]));
  UniverseAreaCount = static_cast<int32_t>(file.areas.size());
  auto meshAt = [u](int32_t index) -> MeshRecord* {
    return index >= 0 && static_cast<size_t>(index) < u->universeMeshes.size()
               ? u->universeMeshes[static_cast<size_t>(index)]
               : nullptr;
  };
  for (const ZduUniverseFile::Area& fa : file.areas) {
    auto area = std::make_unique<UniverseArea>();
    area->boxMin = fa.boxMin;
    area->boxMax = fa.boxMax;
    area->cornerSum = fa.cornerSum;
    for (int l = 0; l < 3; ++l) {
      for (int32_t index : fa.lists[l]) {
        // A fresh slot is made for each index, so after a load two lists that name one mesh share
        // the mesh but not the slot.
        auto slot = std::make_shared<MeshSlot>();
        slot->mesh = meshAt(index);
        area->meshLists[l].push_back(std::move(slot));
      }
    }
    area->portalCount = static_cast<int32_t>(fa.portals.size());
    for (const ZduUniverseFile::Portal& fp : fa.portals) {
      auto p = std::make_unique<UniversePortal>();
      p->target = fp.target;
      p->direction = fp.direction;
      p->kind = fp.kind;
      p->boxMin = fp.boxMin;
      p->boxMax = fp.boxMax;
      p->centre = fp.centre;
      p->halfSize = fp.halfSize;
      for (int c = 0; c < 4; ++c) p->corners[c] = fp.corners[c];
      area->portals.push_back(std::move(p));
    }
    u->areas.push_back(std::move(area));
  }
  const size_t n = file.nodes.size();
  u->nodeCount = static_cast<int32_t>(n);
  // The extra element keeps the array from being empty when the file has no nodes; nodeCount
  // leaves it out.
  u->nodes = std::make_unique<UniverseNode[]>(n + 1);
  for (size_t i = 0; i < n; ++i) {
    const ZduUniverseFile::Node& fn = file.nodes[i];
    UniverseNode& node = u->nodes[i];
    node.centre = fn.centre;
    node.halfSize = fn.halfSize;
    // The array was allocated in full above, so a link to a later node is already valid. It must
    // not be reallocated afterwards, as these are plain addresses into it.
    for (int f = 0; f < 6; ++f) node.neighbours[f] = &u->nodes[static_cast<size_t>(fn.neighbours[f])];
    node.triangles = fn.triangles;
  }
}

// The index is the pointer's distance from the start of the array. Null or a node outside the
// array gives 0, which is also the index of the first node, so the result cannot tell the two
// apart.
int32_t GetNodeIndex(const UniverseRecord* u, const UniverseNode* node) {
  if (!u || !node || !u->nodes || u->nodeCount <= 0) return 0;
  const UniverseNode* first = &u->nodes[0];
  const UniverseNode* end = first + u->nodeCount;
  if (node < first || node >= end) return 0;
  return static_cast<int32_t>(node - first);
}
int32_t GetNodeIndex(const UniverseNode* node) { return GetNodeIndex(CurrentUniverse(), node); }

// A linear search, where 0 means either the first mesh or not found.
int32_t GetUniverseMeshIndex(const UniverseRecord* u, const MeshRecord* mesh) {
  if (!u || !mesh) return 0;
  auto it = std::find(u->universeMeshes.begin(), u->universeMeshes.end(), mesh);
  return it == u->universeMeshes.end() ? 0 : static_cast<int32_t>(it - u->universeMeshes.begin());
}
int32_t GetUniverseMeshIndex(const MeshRecord* mesh) { return GetUniverseMeshIndex(CurrentUniverse(), mesh); }

// Replaces the last four characters whatever they are: "hall.abc" becomes "hall.zdu". A name of
// four characters or fewer gives an empty string, which callers treat as a refusal.
std::string ZduNameOf(const std::string& objectFile) {
  if (objectFile.size() <= 4) return "";
  return objectFile.substr(0, objectFile.size() - 4) + ".zdu";
}

// The current universe must have its meshes already, since the file's mesh indices are checked
// against their number. The file is decoded completely before it is applied, so a bad one changes
// nothing.
bool ReadZduFile(const std::string& name) {
  UniverseRecord* u = CurrentUniverse();
  if (!u || !CanonicalName(name, "zdu")) return false;
  std::vector<uint8_t> bytes;
  if (!platform::fs::ReadWholeFile(name, bytes)) return false;
  ZduUniverseFile file;
  std::string error;
  if (!DecodeZduFile(bytes.data(), bytes.size(), u->universeMeshes.size(), file, error)) {
    platform::ReportDataError(name, 0, "zdu", error);
    return false;
  }
  ApplyZduFile(u, file);
  return true;
}

bool WriteZduFile(const std::string& name) {
  UniverseRecord* u = CurrentUniverse();
  if (!u || !CanonicalName(name, "zdu")) return false;
  if (platform::fs::Exists(name)) {
    platform::ReportDataError(name, 0, "zdu", "a file of this name exists already; nothing written");
    return false;
  }
  return platform::fs::ReplaceWriteBytes(name, EncodeZduFile(*u));
}

// ---- Loading and saving ----

bool LoadUniverse(const std::string& objectFile, int32_t textureFlags) {
  const std::string zdu = ZduNameOf(objectFile);
  if (zdu.empty()) {
    platform::ReportDataError(objectFile, 0, "universe", "the object file name is too short for a universe");
    return false;
  }
  if (!CanonicalName(objectFile, "universe") || !CanonicalName(zdu, "universe")) return false;
  // Both files are read and checked before the running universe is touched.
  std::vector<uint8_t> objectBytes, zduBytes;
  std::unique_ptr<o3::ObjectRecord> object;
  if (!o3::ReadWholeFile(objectFile, objectBytes) ||
      !o3::DecodeObjectFile(objectBytes.data(), objectBytes.size(), object) || !object) {
    platform::ReportDataError(objectFile, 0, "universe", "the universe's object file cannot be read");
    return false;
  }
  std::vector<MeshRecord*> meshes;
  // From here on this function owns the meshes, so each early return has to delete them until the
  // universe takes them over.
  TakeFrameMeshes(object->rootFrame, meshes);
  object.reset();
  ZduUniverseFile file;
  std::string error;
  // A missing ".zdu" does not fail the load: the meshes are still taken over, but ApplyZduFile is
  // not called. One that is present but damaged refuses the whole load.
  const bool haveZdu = platform::fs::ReadWholeFile(zdu, zduBytes);
  if (haveZdu && !DecodeZduFile(zduBytes.data(), zduBytes.size(), meshes.size(), file, error)) {
    platform::ReportDataError(zdu, 0, "zdu", error);
    for (MeshRecord* m : meshes) delete m;
    return false;
  }
  // Checked: the new universe replaces the old one (and the static boxes go with it).
  o3::MakeUniverse(static_cast<float>(file.halfSize[0]), static_cast<float>(file.halfSize[1]),
                   static_cast<float>(file.halfSize[2]));
  // Fetched only now, because a pointer taken before MakeUniverse would refer to the replaced
  // universe.
  UniverseRecord* u = CurrentUniverse();
  if (!u) {
    for (MeshRecord* m : meshes) delete m;
    return false;
  }
  // Without a ".zdu" nothing else here sets the area count, so the values of the old universe
  // would remain.
  UniverseAreaCount = 0;
  CameraAreaNumber = 0;
  // Ownership passes to the universe. This has to come before ApplyZduFile, which looks its meshes
  // up in this list.
  u->universeMeshes = std::move(meshes);
  for (MeshRecord* m : u->universeMeshes) {
    o3::CalculateMeshBounds(m);
    o3::LoadMeshTextures(m, "", 2, textureFlags, kLightmapFolder);
    if (m->effectFileName[0] && g_effectLoader) g_effectLoader(m, false);
  }
  if (haveZdu) ApplyZduFile(u, file);
  ComputeNodeTriangleBounds();
  AddAreaMeshesToObjectManager();
  return true;
}

bool SaveUniverse(const std::string& objectFile) {
  UniverseRecord* u = CurrentUniverse();
  if (!u) return false;
  const std::string zdu = ZduNameOf(objectFile);
  if (zdu.empty()) {
    platform::ReportDataError(objectFile, 0, "universe", "the object file name is too short for a universe");
    return false;
  }
  if (!CanonicalName(objectFile, "universe") || !CanonicalName(zdu, "universe")) return false;
  // Checked before the area meshes are built, so a refused save leaves the universe as it was.
  if (platform::fs::Exists(objectFile) || platform::fs::Exists(zdu)) {
    platform::ReportDataError(objectFile, 0, "universe", "a universe file of this name exists already; nothing written");
    return false;
  }
  // A loaded universe has no node meshes: its lists and universe meshes stay as they are.
  if (HasNodeMeshes(u)) BuildUniverseAreaMeshes();
  for (MeshRecord* m : u->universeMeshes) o3::CalculateMeshBounds(m);

  // The object file: frame i holds universe mesh i; the frames only borrow the meshes.
  o3::ObjectRecord object;
  o3::FrameRecord* last = nullptr;
  for (MeshRecord* m : u->universeMeshes) {
    auto* frame = new o3::FrameRecord;
    frame->mesh = m;
    if (last) {
      last->sibling = frame;
      // Siblings take over the first frame's parent, which keeps the chain flat.
      frame->parent = last->parent;
    } else {
      object.rootFrame = frame;
    }
    last = frame;
  }
  object.meshes = u->universeMeshes;
  object.meshCount = static_cast<int32_t>(u->universeMeshes.size());
  std::vector<uint8_t> objectBytes;
  const bool encoded = o3::EncodeObjectFile(object, objectBytes);
  // The borrowed meshes are taken out before the result is tested, so on both paths the local
  // object is destroyed without them and the universe keeps them.
  for (o3::FrameRecord* f = object.rootFrame; f; f = f->sibling) f->mesh = nullptr;
  object.meshes.clear();
  object.meshCount = 0;
  if (!encoded) {
    platform::ReportDataError(objectFile, 0, "universe", "the universe's meshes cannot be encoded");
    return false;
  }
  const std::vector<uint8_t> zduBytes = EncodeZduFile(*u);

  // Both files complete before either is renamed into place.
  platform::fs::ReplaceFile objectOut, zduOut;
  // The .zdu goes as its header, then its areas and nodes.
  const size_t header = std::min<size_t>(16, zduBytes.size());
  // The chain stops at the first failure, so nothing is committed unless both files were opened
  // and fully written.
  bool ok = objectOut.Open(objectFile) && zduOut.Open(zdu) && objectOut.Write(objectBytes.data(), objectBytes.size()) &&
            zduOut.Write(zduBytes.data(), header) &&
            zduOut.Write(zduBytes.data() + header, zduBytes.size() - header);
  if (ok) {
    ok = objectOut.Commit();
    if (ok && !zduOut.Commit()) {
      // Two renames cannot happen as one step, so the object file is removed again if the second
      // fails. No older file is lost, since the name was found unused above.
      platform::fs::DeleteFile(objectFile);
      ok = false;
    }
  }
  if (!ok) {
    objectOut.Abandon();
    zduOut.Abandon();
    platform::ReportDataError(objectFile, 0, "universe", "the universe could not be written; nothing saved");
    return false;
  }
  return true;
}

// ---- Area meshes ----

bool HaveSameTextures(const MeshRecord* a, const MeshRecord* b) {
  // Stages are compared in order and by file name without regard to case, so "Wall.bmp" matches
  // "wall.BMP". Effects must be the same object. Two meshes with no stages match if their effects
  // do, and null matches nothing.
  if (!a || !b) return false;
  if (a->stages.size() != b->stages.size() || a->effect != b->effect) return false;
  for (size_t i = 0; i < a->stages.size(); ++i) {
    if (strcasecmp(a->stages[i].textureFileName, b->stages[i].textureFileName) != 0) return false;
  }
  return true;
}

// Copies m into a merged mesh and leaves m itself alone. The target is list 1 of the shared area
// if one is given, otherwise list 0 of area. The slot is returned so that another area can list it
// too: a later merge swaps slot->mesh, and each list holding that slot sees the new mesh.
std::shared_ptr<MeshSlot> MergeMeshIntoArea(UniverseArea* area, MeshRecord* m, UniverseArea* shared) {
  if (!area || !m) return nullptr;
  MeshSlotList& target = shared ? shared->meshLists[1] : area->meshLists[0];
  std::shared_ptr<MeshSlot> slot;
  for (const auto& candidate : target) {
    const MeshRecord* s = candidate ? candidate->mesh : nullptr;
    if (!s) continue;
    // The sums are made in 64 bits so they cannot overflow before the test. Limits are exclusive,
    // so a sum equal to one of them rules this candidate out.
    const int64_t vertices = int64_t{s->vertexCount} + m->vertexCount;
    const int64_t indices = int64_t{s->indexCount} + m->indexCount;
    if (vertices < kMergeVertexLimit && indices < kMergeIndexLimit && indices / 3 < kMergeTriangleLimit &&
        HaveSameTextures(s, m)) {
      slot = candidate;
      break;
    }
  }
  MeshRecord* p = new MeshRecord;
  if (slot) {
    MeshRecord* s = slot->mesh;
    const int32_t vertices = s->vertexCount + m->vertexCount;
    const int32_t indices = s->indexCount + m->indexCount;
    // The new mesh is made for the combined counts with s at the front. If s has 24 vertices and
    // 36 indices and m has 8 and 12, the result has 32 and 48.
    if (!o3::CopyMeshTransformed(1, p, s, nullptr, indices, vertices)) {
      delete p;
      return slot;
    }
    // Render settings come from m, so the mesh merged last decides them; the match above compared
    // only textures and effect.
    CopyMeshSettings(p, m);
    CopyStagesAndEffect(p, m);
    o3::CopyMeshIndices(p, m, s->indexCount, m->indexCount);
    // The indices of m count from its own first vertex, so they are raised by the vertices in
    // front of them. In the example its 12 indices sit at 36 to 47, and its index 0 becomes 24.
    o3::OffsetMeshIndices(p, s->indexCount, m->indexCount, s->vertexCount);
    o3::CopyMeshVertices(p, m, s->vertexCount, m->vertexCount);
    p->drawVertexCount = vertices;
    p->drawPrimitiveCount = indices / 3;
    o3::CalculateMeshBounds(p);
    // Only now, as the steps above still read from s.
    DeleteMeshRecord(s);
    slot->mesh = p;
  } else {
    // The limits are not applied here: a mesh that exceeds them alone is still copied whole into a
    // slot of its own.
    if (!o3::CopyMesh(1, p, m, nullptr)) {
      delete p;
      return nullptr;
    }
    CopyMeshSettings(p, m);
    CopyStagesAndEffect(p, m);
    slot = std::make_shared<MeshSlot>();
    slot->mesh = p;
    target.push_back(slot);
  }
  p->verticesChanged = 1;
  return slot;
}

void BuildUniverseAreaMeshes() {
  UniverseRecord* u = CurrentUniverse();
  if (!u) return;
  // Earlier merged meshes go: the lists are made afresh from the node meshes.
  std::vector<MeshRecord*> old = u->universeMeshes;
  for (auto& a : u->areas) {
    // List 2 is not collected, because its slots refer to meshes that list 1 of another area
    // holds.
    for (int l = 0; l < 2; ++l) {
      for (auto& slot : a->meshLists[l]) {
        if (slot && slot->mesh) old.push_back(slot->mesh);
      }
    }
    for (auto& list : a->meshLists) list.clear();
  }
  // A merged mesh is usually in both the universe meshes and an area list, so duplicates are
  // removed to delete each one once.
  std::sort(old.begin(), old.end());
  old.erase(std::unique(old.begin(), old.end()), old.end());
  for (MeshRecord* m : old) DeleteMeshRecord(m);
  u->universeMeshes.clear();

  // The build uses the frame stamp as its mark for "already merged", so it must start at 0. A mesh
  // can be met in several nodes, and the mark keeps it from being merged twice.
  for (auto& a : u->areas) {
    for (UniverseNode* n : a->nodes) {
      if (!n) continue;
      for (MeshRecord* m : n->meshes) {
        if (m) m->universeFrameStamp = 0;
      }
    }
  }
  // Pass 0 sends boundary meshes to the area holding their centre, pass 1 merges those inside, and
  // pass 2 the boundary meshes left over. With areas A from x = 0 to 100 and B from 100 to 200, a
  // mesh from 90 to 130 has its centre at 110: met in A, it goes into B's list 1, and A's list 2
  // gets the slot.
  for (int pass = 0; pass < 3; ++pass) {
    for (auto& area : u->areas) {
      UniverseArea* r = area.get();
      for (UniverseNode* node : r->nodes) {
        if (!node) continue;
        for (MeshRecord* m : node->meshes) {
          if (!m) continue;
          const int place = MeshPlace(r, node, m);
          const bool merged = m->universeFrameStamp != 0;
          if (pass == 0 && place == 2) {
            UniverseArea* f = FindAreaOfMesh(u, m);
            // A mesh centred in this area, or in none, waits for pass 2, which puts it in this
            // area's own list.
            if (!f || f == r) continue;
            std::shared_ptr<MeshSlot> slot;
            if (!merged) {
              slot = MergeMeshIntoArea(r, m, f);
              m->universeFrameStamp = 1;
            } else {
              // An earlier visit merged the mesh already, so this area only needs a reference to a
              // slot that f holds with the same textures.
              slot = FindAreaMeshWithTextures(f->meshLists[1], m);
              if (!slot) continue;
              if (std::find(r->meshLists[2].begin(), r->meshLists[2].end(), slot) != r->meshLists[2].end()) continue;
            }
            if (slot) r->meshLists[2].push_back(slot);
          } else if ((pass == 1 && place == 1 && !merged) || (pass == 2 && place == 2 && !merged)) {
            MergeMeshIntoArea(r, m, nullptr);
            m->universeFrameStamp = 1;
          }
        }
      }
    }
  }
  // The merged meshes become the universe meshes, area by area, list 0 then list 1.
  for (auto& a : u->areas) {
    // List 2 is left out, since its meshes come in through list 1 of another area and would appear
    // twice.
    for (int l = 0; l < 2; ++l) {
      for (auto& slot : a->meshLists[l]) {
        if (slot && slot->mesh) u->universeMeshes.push_back(slot->mesh);
      }
    }
  }
  // Drawing stamps start again with the next frame.
  for (MeshRecord* m : u->universeMeshes) m->universeFrameStamp = 0;
  for (auto& a : u->areas) {
    for (UniverseNode* n : a->nodes) {
      if (!n) continue;
      for (MeshRecord* m : n->meshes) {
        if (m) m->universeFrameStamp = 0;
      }
    }
  }
  ComputeNodeTriangleBounds();
  AddAreaMeshesToObjectManager();
}

// Queues lists 0 and 1 of the current universe. List 2 refers to meshes found in another area's
// list 1, so adding it would hand the same mesh to the queue again.
void AddAreaMeshesToObjectManager() {
  UniverseRecord* u = CurrentUniverse();
  if (!u) return;
  for (auto& a : u->areas) {
    for (int l = 0; l < 2; ++l) {
      for (auto& slot : a->meshLists[l]) {
        if (slot && slot->mesh) o3::Queue().AddMesh(slot->mesh, true);
      }
    }
  }
}

}  // namespace engine::world
