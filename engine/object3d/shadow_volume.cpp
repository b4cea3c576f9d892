// Shadow volume meshes and their per-light skinning and extrusion.
#include "engine/object3d/shadow_volume.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <unordered_map>
#include <vector>

#include "engine/object3d/library.h"
#include "engine/object3d/limbs.h"
#include "platform/math/math.h"

namespace engine::object3d {

namespace pm = platform::math;

namespace {

constexpr int32_t kVolumeFormat = kFvfXyz | kFvfNormal;  // 24 bytes: position, normal
// Vertex stride counted in floats, since the volume code steps float pointers: the position sits
// at float 0 and the normal at float 3, and a byte size needs a further factor of 4.
constexpr size_t kVolumeFloats = 6;

// The caster vertex -> volume vertices pairs of one volume, found once.
struct MatchIndex {
  // The first four fields record what the lists were built from. Match compares them with the
  // meshes at hand and rebuilds on a difference; an empty start marks an entry that was never
  // built.
  const MeshRecord* caster = nullptr;
  int32_t casterVertices = 0;
  int32_t volumeVertices = 0;
  uint64_t fingerprint = 0;
  // Holds one entry more than the caster has vertices, so the followers of caster vertex c are
  // list[start[c]] up to, not including, list[start[c + 1]], and an equal pair means none.
  std::vector<uint32_t> start;  // per caster vertex, into list
  std::vector<uint32_t> list;   // volume vertices
};

// State shared by all volumes. The table belongs to the volume generated last and is overwritten
// by the next one; touched is scratch memory that each skinning call refills. Nothing here is
// locked.
struct ShadowState {
  std::vector<int32_t> table;
  std::unordered_map<const MeshRecord*, MatchIndex> matches;  // by volume
  bool positionIndex = true;
  bool hookAdded = false;
  std::vector<uint8_t> touched;
};

ShadowState& Shadows() {
  static ShadowState state;
  return state;
}

// A position's bits as a key; -0 counts as 0, as == does.
struct PositionKey {
  uint32_t bits[3];
  bool operator==(const PositionKey& o) const {
    return bits[0] == o.bits[0] && bits[1] == o.bits[1] && bits[2] == o.bits[2];
  }
};
struct PositionKeyHash {
  size_t operator()(const PositionKey& k) const {
    // Round floats end in many zero bits (1.0 is 0x3F800000) and the multiplications keep them
    // zero, so the last step folds high bits down; otherwise a table that picks buckets by low
    // bits would pile such positions together.
    uint64_t h = k.bits[0];
    h = h * 0x9E3779B97F4A7C15ull ^ k.bits[1];
    h = h * 0x9E3779B97F4A7C15ull ^ k.bits[2];
    return static_cast<size_t>(h ^ (h >> 29));
  }
};
// Returns false for a NaN coordinate, leaving the key partly written, so callers must not use it
// then. Since keys compare by bits, -0 (0x80000000) is rewritten as 0 to agree with the float
// comparison.
bool KeyOf(const float* p, PositionKey* key) {
  for (int i = 0; i < 3; ++i) {
    if (std::isnan(p[i])) return false;  // equal to nothing
    float v = p[i] == 0.0f ? 0.0f : p[i];
    std::memcpy(&key->bits[i], &v, 4);
  }
  return true;
}

Vec3 VolumeRead3(const float* p) { return Vec3{p[0], p[1], p[2]}; }
void VolumeWrite3(float* p, const Vec3& v) {
  p[0] = v.x;
  p[1] = v.y;
  p[2] = v.z;
}

// Runs as a mesh release hook. The map holds plain addresses, so entries must go whether the mesh
// was the volume (the key) or the caster (found by the walk).
void ForgetVolume(const MeshRecord* mesh) {
  ShadowState& s = Shadows();
  s.matches.erase(mesh);
  for (auto it = s.matches.begin(); it != s.matches.end();) {
    it = it->second.caster == mesh ? s.matches.erase(it) : std::next(it);
  }
}

// The kept data of a mesh (its current data when it keeps none).
const std::vector<uint8_t>& KeptBytes(const MeshRecord* mesh) {
  if (mesh->keptVertices.size() >= mesh->vertices.size()) return mesh->keptVertices;
  return mesh->vertices;
}

// A few kept positions of both meshes, so that a volume or caster replaced
// at the same address is noticed.
uint64_t Fingerprint(const MeshRecord* caster, const MeshRecord* volume) {
  uint64_t h = 1469598103934665603ull;
  for (const MeshRecord* m : {caster, volume}) {
    const std::vector<uint8_t>& bytes = KeptBytes(m);
    const size_t n = bytes.size();
    for (size_t k = 0; k < 16 && n > 0; ++k) {
      // Sixteen byte positions spread from the first to the last: for 2400 bytes, k = 1 gives 2399
      // / 15 = 159 and k = 15 gives 2399. The size is mixed in too, so a change of length counts
      // even where the samples agree.
      const size_t at = (n - 1) * k / 15;
      h = (h ^ bytes[at]) * 1099511628211ull;
    }
    h = (h ^ static_cast<uint64_t>(n)) * 1099511628211ull;
  }
  return h;
}

// Finds, or builds on first use, the volume vertices that lie at each caster vertex's position in
// the kept data. Kept data is needed because the current vertices of a volume have already been
// skinned and extruded and no longer coincide with the caster's.
const MatchIndex& Match(const MeshRecord* caster, const FVFLayout& cl, MeshRecord* volume, const FVFLayout& vl) {
  ShadowState& s = Shadows();
  if (!s.hookAdded) {
    AddMeshReleaseHook(&ForgetVolume);
    s.hookAdded = true;
  }
  const uint64_t fingerprint = Fingerprint(caster, volume);
  // Creates an empty entry for a new volume; its null caster fails the test below, which leads to
  // the build.
  MatchIndex& m = s.matches[volume];
  if (m.caster == caster && m.casterVertices == caster->vertexCount && m.volumeVertices == volume->vertexCount &&
      m.fingerprint == fingerprint && !m.start.empty()) {
    return m;
  }
  m = MatchIndex{};
  m.caster = caster;
  m.casterVertices = caster->vertexCount;
  m.volumeVertices = volume->vertexCount;
  m.fingerprint = fingerprint;
  const auto* ck = reinterpret_cast<const float*>(KeptBytes(caster).data());
  const auto* vk = reinterpret_cast<const float*>(KeptBytes(volume).data());
  // The strides and offsets of a layout are added to float pointers, so they count floats, not
  // bytes.
  const size_t cs = static_cast<size_t>(cl[kLayoutStride]), vs = static_cast<size_t>(vl[kLayoutStride]);
  // The first caster vertex at each position.
  std::unordered_map<PositionKey, uint32_t, PositionKeyHash> first;
  for (int32_t c = 0; c < caster->vertexCount; ++c) {
    PositionKey key;
    // try_emplace keeps the lowest vertex at a position. Caster vertices duplicated there, as
    // along texture seams, get no followers, so a volume vertex takes the bone weights of one
    // caster vertex instead of a sum over all duplicates.
    if (KeyOf(ck + static_cast<size_t>(c) * cs + cl[kLayoutX], &key)) first.try_emplace(key, static_cast<uint32_t>(c));
  }
  // Volume vertices grouped by the caster vertex they follow.
  std::vector<uint32_t> follows(static_cast<size_t>(volume->vertexCount), UINT32_MAX);
  m.start.assign(static_cast<size_t>(caster->vertexCount) + 1, 0);
  for (int32_t v = 0; v < volume->vertexCount; ++v) {
    PositionKey key;
    if (!KeyOf(vk + static_cast<size_t>(v) * vs + vl[kLayoutX], &key)) continue;
    auto found = first.find(key);
    if (found == first.end()) continue;
    follows[static_cast<size_t>(v)] = found->second;
    // Counted one place further on, so that the running sum turns counts into starts: followers 2,
    // 0, 1 give {0, 2, 0, 1} and then {0, 2, 2, 3}.
    m.start[found->second + 1] += 1;
  }
  for (size_t c = 1; c < m.start.size(); ++c) m.start[c] += m.start[c - 1];
  m.list.resize(m.start.back());
  // A write cursor for each caster vertex, advanced as its group fills; start itself must stay
  // unchanged for the readers.
  std::vector<uint32_t> fill(m.start.begin(), m.start.end() - 1);
  for (uint32_t v = 0; v < static_cast<uint32_t>(volume->vertexCount); ++v) {
    if (follows[v] != UINT32_MAX) m.list[fill[follows[v]]++] = v;
  }
  return m;
}

}  // namespace

const std::vector<int32_t>& ShadowVolumeTable() { return Shadows().table; }
// Chooses how skinning pairs caster and volume vertices: through the kept index, or by comparing
// positions on each call.
void SetShadowPositionIndex(bool on) { Shadows().positionIndex = on; }
// Swapping with an empty vector gives the memory back, where clear() would keep the capacity.
void FreeShadowVolumeTable() { std::vector<int32_t>().swap(Shadows().table); }

// Gives each face three vertices of its own with the flat face normal, then joins neighbouring
// faces with quads along their common edge. The quads have no area until extrusion moves two
// neighbours by different distances and stretches them into the volume's sides. A mesh that is not
// closed is doubled with reversed faces first. The result is set only on success, while the shared
// table is replaced once the size check has passed.
int32_t GenerateShadowVolumeMesh(const PlatformMesh* input, PlatformMeshPtr* result) {
  if (!input || !result) return kShadowVolumeInvalidCall;
  PlatformMeshPtr clone = ClonePlatformMesh(*input, kVolumeFormat, nullptr);
  if (!clone) return kShadowVolumeFailed;
  const int64_t faces = clone->faceCount;
  if (faces <= 0 || clone->indices.size() < static_cast<size_t>(faces) * 3) return kShadowVolumeFailed;
  // The indices address the vertex and representative arrays directly below, so one beyond the
  // vertex count must end the call here.
  for (size_t i = 0; i < static_cast<size_t>(faces) * 3; ++i) {
    if (clone->indices[i] >= static_cast<uint32_t>(clone->vertexCount)) return kShadowVolumeFailed;
  }
  const auto* in = reinterpret_cast<const float*>(clone->vertices.data());
  auto position = [&](uint32_t v) { return VolumeRead3(in + static_cast<size_t>(v) * kVolumeFloats); };
  // Point representatives: the first vertex at each position.
  std::vector<uint32_t> rep(static_cast<size_t>(clone->vertexCount));
  {
    std::unordered_map<PositionKey, uint32_t, PositionKeyHash> first;
    for (uint32_t v = 0; v < static_cast<uint32_t>(clone->vertexCount); ++v) {
      PositionKey key;
      // A vertex with a NaN coordinate stays its own representative and so meets other faces only
      // through a shared index.
      rep[v] = v;
      if (KeyOf(in + static_cast<size_t>(v) * kVolumeFloats, &key)) rep[v] = first.try_emplace(key, v).first->second;
    }
  }
  auto corner = [&](int64_t f, int k) { return clone->indices[static_cast<size_t>(f * 3 + k)]; };
  // Every use of an edge, by its two representatives.
  struct Use {
    int64_t face;  // faces at `faces` and above are backs
    int edge;      // from corner edge to corner edge + 1
  };
  struct Uses {
    std::vector<Use> forward, backward;  // from the lower representative, and towards it
  };
  std::unordered_map<uint64_t, Uses> edges;
  edges.reserve(static_cast<size_t>(faces) * 2);
  auto addUse = [&](int64_t face, int edge, uint32_t a, uint32_t b) {
    if (a == b) return;  // a collapsed edge meets nothing
    // Both directions of an edge share one key with the lower representative in the high half: 7
    // to 3 is stored under (3, 7) as a backward use, 3 to 7 under the same key as a forward one.
    const uint64_t key = a < b ? (static_cast<uint64_t>(a) << 32 | b) : (static_cast<uint64_t>(b) << 32 | a);
    Uses& u = edges[key];
    (a < b ? u.forward : u.backward).push_back({face, edge});
  };
  for (int64_t f = 0; f < faces; ++f) {
    for (int k = 0; k < 3; ++k) addUse(f, k, rep[corner(f, k)], rep[corner(f, (k + 1) % 3)]);
  }
  bool closed = true;
  // Closed means each edge is used exactly once each way, so two faces of matching winding meet
  // there. Borders, edges with three or more faces and neighbours wound against each other all
  // fail this.
  for (const auto& [key, u] : edges) closed = closed && u.forward.size() == 1 && u.backward.size() == 1;
  const int64_t allFaces = closed ? faces : faces * 2;
  // The corners of face f (backs run their front's corners the other way).
  auto faceCorner = [&](int64_t f, int k) {
    if (f < faces) return corner(f, k);
    // Swapping corners 1 and 2 reverses the winding, which also flips the normal computed from the
    // corners.
    static constexpr int kBack[3] = {0, 2, 1};
    return corner(f - faces, kBack[k]);
  };
  if (!closed) {
    for (int64_t f = faces; f < allFaces; ++f) {
      // A back uses each edge of its front in the opposite direction, so forward and backward uses
      // become equal in number and none is left unpaired. They are appended after the fronts,
      // which makes the pairing below take fronts first.
      for (int k = 0; k < 3; ++k) addUse(f, k, rep[faceCorner(f, k)], rep[faceCorner(f, (k + 1) % 3)]);
    }
  }
  auto out = std::make_unique<PlatformMesh>();
  out->vertexFormat = kVolumeFormat;
  out->vertexSize = static_cast<int32_t>(kVolumeFloats * 4);
  const int64_t vertexCount = allFaces * 3;
  int64_t quads = 0;
  for (const auto& [key, u] : edges) quads += static_cast<int64_t>(std::min(u.forward.size(), u.backward.size()));
  // Two triangles for each quad. A lone triangle is open, so it gives 2 faces, 6 vertices and 3
  // quads: 6 + 18 = 24 indices, or 8 faces. A closed tetrahedron gives 12 + 6 * 6 = 48.
  const int64_t indexCount = allFaces * 3 + quads * 6;
  // The counts are 64-bit so that this test cannot itself overflow. The limits keep the byte
  // sizes, at 24 bytes a vertex and 4 an index, within a signed 32-bit number.
  if (vertexCount > INT32_MAX / 32 || indexCount > INT32_MAX / 4) return kShadowVolumeOutOfMemory;
  out->vertexCount = static_cast<int32_t>(vertexCount);
  out->faceCount = static_cast<int32_t>(indexCount / 3);
  out->indices32 = indexCount > kMaxMeshIndices;
  out->vertices.assign(static_cast<size_t>(vertexCount) * kVolumeFloats * 4, 0);
  out->indices.reserve(static_cast<size_t>(indexCount));
  std::vector<int32_t>& table = Shadows().table;
  table.assign(static_cast<size_t>(vertexCount), 0);
  auto* o = reinterpret_cast<float*>(out->vertices.data());
  for (int64_t f = 0; f < allFaces; ++f) {
    const Vec3 p0 = position(faceCorner(f, 0)), p1 = position(faceCorner(f, 1)), p2 = position(faceCorner(f, 2));
    Vec3 n = pm::Vec3Cross(pm::Vec3Subtract(p1, p0), pm::Vec3Subtract(p2, p0));
    // A face without area keeps a zero normal, which extrusion treats as not facing the light.
    if (pm::Vec3LengthSq(n) > 0.0f) n = pm::Vec3Normalize(n);
    for (int k = 0; k < 3; ++k) {
      const size_t v = static_cast<size_t>(f * 3 + k);
      VolumeWrite3(o + v * kVolumeFloats, position(faceCorner(f, k)));
      VolumeWrite3(o + v * kVolumeFloats + 3, n);
      // Records which input vertex each volume vertex was copied from; for a back face that is the
      // vertex of its front.
      table[v] = static_cast<int32_t>(faceCorner(f, k));
      out->indices.push_back(static_cast<uint32_t>(v));
    }
  }
  // Each use one way pairs with a use the other way (fronts first): a quad
  // joins the two faces' copies of the edge.
  for (const auto& [key, u] : edges) {
    const size_t pairs = std::min(u.forward.size(), u.backward.size());
    for (size_t i = 0; i < pairs; ++i) {
      const Use& one = u.forward[i];
      const Use& two = u.backward[i];
      // The two uses run in opposite directions, so the start of one matches the end of the other:
      // a1 with a2, b1 with b2. For face 0, edge 0 and face 2, edge 1 that is a1 = 0, b1 = 1, b2 =
      // 7, a2 = 8, giving {1, 0, 8, 1, 8, 7}. The quad runs b1 to a1, against its first face,
      // which keeps the winding consistent.
      const auto a1 = static_cast<uint32_t>(one.face * 3 + one.edge);
      const auto b1 = static_cast<uint32_t>(one.face * 3 + (one.edge + 1) % 3);
      const auto b2 = static_cast<uint32_t>(two.face * 3 + two.edge);
      const auto a2 = static_cast<uint32_t>(two.face * 3 + (two.edge + 1) % 3);
      out->indices.insert(out->indices.end(), {b1, a1, a2, b1, a2, b2});
    }
  }
  *result = std::move(out);
  return kShadowVolumeMade;
}

// Builds the volume from a copy of the caster's geometry and returns a mesh the caller owns, or
// null when any step fails. The shared table then describes this volume until another is
// generated.
MeshRecord* MakeShadowVolumeMesh(const MeshRecord* caster) {
  if (!caster) return nullptr;
  MeshRecord copy;
  if (!CopyMeshGeometry(&copy, caster)) return nullptr;
  PlatformMeshPtr input = CreateD3DXMeshFromMesh(&copy, nullptr, 0);
  PlatformMeshPtr volume;
  if (!input || GenerateShadowVolumeMesh(input.get(), &volume) != kShadowVolumeMade) return nullptr;
  auto made = std::make_unique<MeshRecord>();
  CopyD3DXMeshToMesh(made.get(), volume.get());
  if (made->vertexFormat != kVolumeFormat) return nullptr;
  if (made->indexCount == 0) {
    // Unindexed: the table follows the corners.
    std::vector<int32_t>& table = Shadows().table;
    std::vector<int32_t> corners(static_cast<size_t>(made->vertexCount));
    // Each corner has become a vertex of its own, so the table is looked up through the old index:
    // a corner that used volume vertex 8 takes table[8].
    for (size_t i = 0; i < corners.size(); ++i) corners[i] = table[volume->indices[i]];
    table = std::move(corners);
  }
  // The unextruded pose, from which each later skinning call starts again.
  made->keptVertices = made->vertices;
  CalculateMeshBounds(made.get());
  return made.release();
}

// Rebuilds the volume's vertices for one light: restore the kept pose, apply the caster's bones,
// then push the vertices away from the light. Restoring first keeps repeated calls from adding one
// extrusion to the next. Unusable input returns before the vertices are touched.
void SkinAndExtrudeShadowMesh(float lightX, float lightY, float lightZ, const MeshRecord* caster, float distance,
                              MeshRecord* volume, const Mat4* matrix) {
  if (!caster || !volume) return;
  FVFLayout vl;
  if (!GetFVFLayout(volume, &vl) || !LayoutHasPosition(vl)) return;
  const size_t bytes = static_cast<size_t>(volume->vertexCount) * static_cast<size_t>(volume->vertexSize);
  if (volume->vertexCount <= 0 || volume->vertices.size() < bytes) return;
  if (volume->keptVertices.size() < bytes) volume->keptVertices = volume->vertices;
  // Start from the kept pose; skinned vertices are rebuilt from it.
  std::memcpy(volume->vertices.data(), volume->keptVertices.data(), bytes);
  const bool normals = LayoutHasNormal(vl);
  const size_t vs = static_cast<size_t>(vl[kLayoutStride]);
  auto* out = reinterpret_cast<float*>(volume->vertices.data());
  const auto* kept = reinterpret_cast<const float*>(volume->keptVertices.data());
  FVFLayout cl;
  // When any of these conditions fails, the volume stays in its kept pose but is still extruded
  // below.
  const bool skinned = caster->boneCount > 0 && !caster->Bones().empty() && GetFVFLayout(caster, &cl) &&
                       LayoutHasPosition(cl) &&
                       caster->vertices.size() >= static_cast<size_t>(caster->vertexCount) * caster->vertexSize;
  if (skinned) {
    std::vector<uint8_t>& touched = Shadows().touched;
    touched.assign(static_cast<size_t>(volume->vertexCount), 0);
    const MatchIndex* index = Shadows().positionIndex ? &Match(caster, cl, volume, vl) : nullptr;
    const auto* casterKept = reinterpret_cast<const float*>(KeptBytes(caster).data());
    const size_t cs = static_cast<size_t>(cl[kLayoutStride]);
    // Adds one bone's weighted share to a volume vertex. The first share clears the copied pose,
    // so a vertex that no bone reaches keeps it. Sources are read from the kept data, never from
    // the sums being built, and weights are used as given: 0.75 and 0.25 blend fully, while a sum
    // below 1 pulls the vertex towards the origin.
    auto contribute = [&](uint32_t v, const Mat4& m, float w) {
      float* o = out + v * vs;
      const float* k = kept + v * vs;
      if (!touched[v]) {
        touched[v] = 1;
        o[vl[kLayoutX]] = o[vl[kLayoutX] + 1] = o[vl[kLayoutX] + 2] = 0;
        if (normals) o[vl[kLayoutNX]] = o[vl[kLayoutNX] + 1] = o[vl[kLayoutNX] + 2] = 0;
      }
      const float* p = k + vl[kLayoutX];
      // Through the whole matrix without the divide.
      const float x = p[0] * m.m[0][0] + p[1] * m.m[1][0] + p[2] * m.m[2][0] + m.m[3][0];
      const float y = p[0] * m.m[0][1] + p[1] * m.m[1][1] + p[2] * m.m[2][1] + m.m[3][1];
      const float z = p[0] * m.m[0][2] + p[1] * m.m[1][2] + p[2] * m.m[2][2] + m.m[3][2];
      o[vl[kLayoutX]] += w * x;
      o[vl[kLayoutX] + 1] += w * y;
      o[vl[kLayoutX] + 2] += w * z;
      if (normals) {
        const Vec3 n = pm::Vec3TransformNormal(VolumeRead3(k + vl[kLayoutNX]), m);
        o[vl[kLayoutNX]] += w * n.x;
        o[vl[kLayoutNX] + 1] += w * n.y;
        o[vl[kLayoutNX] + 2] += w * n.z;
      }
    };
    const size_t bones = std::min(static_cast<size_t>(caster->boneCount), caster->Bones().size());
    for (size_t b = 0; b < bones; ++b) {
      const BoneRecord& bone = caster->Bones()[b];
      const FrameRecord* limb = b < caster->BoneLimbs().size() ? caster->BoneLimbs()[b] : nullptr;
      // Vectors are rows here, so the bone's offset applies first and the limb's model matrix
      // second. A bone without a limb uses its offset alone.
      const Mat4 m = limb ? pm::MatrixMultiply(bone.offsetMatrix, limb->modelMatrix) : bone.offsetMatrix;
      // A negative count is raised to 0 before the cast, which would otherwise turn it into a huge
      // number; the array sizes then bound the loop.
      const size_t influences = std::min({static_cast<size_t>(std::max(bone.influenceCount, 0)),
                                          bone.vertexIndices.size(), bone.weights.size()});
      for (size_t i = 0; i < influences; ++i) {
        const int32_t s = bone.vertexIndices[i];
        if (s < 0 || s >= caster->vertexCount) continue;
        const float w = bone.weights[i];
        if (index) {
          for (uint32_t k = index->start[static_cast<size_t>(s)]; k < index->start[static_cast<size_t>(s) + 1]; ++k) {
            contribute(index->list[k], m, w);
          }
        } else {
          // Every pair compared: s counts for the volume vertices at its
          // position when no lower caster vertex lies there too.
          const float* sp = casterKept + static_cast<size_t>(s) * cs + cl[kLayoutX];
          // Applies the same lowest-vertex rule as Match, at the cost of a scan of the earlier
          // caster vertices and of the whole volume for each influence.
          bool firstHere = true;
          for (int32_t e = 0; e < s && firstHere; ++e) {
            const float* ep = casterKept + static_cast<size_t>(e) * cs + cl[kLayoutX];
            firstHere = !(ep[0] == sp[0] && ep[1] == sp[1] && ep[2] == sp[2]);
          }
          if (!firstHere) continue;
          for (uint32_t v = 0; v < static_cast<uint32_t>(volume->vertexCount); ++v) {
            const float* vp = kept + v * vs + vl[kLayoutX];
            if (vp[0] == sp[0] && vp[1] == sp[1] && vp[2] == sp[2]) contribute(v, m, w);
          }
        }
      }
    }
  }
  Vec3 light{lightX, lightY, lightZ};
  if (matrix) {
    Mat4 inverse;
    // Takes the light as a point into the space the matrix maps from. With a matrix that has no
    // inverse, the light is used as given.
    if (pm::MatrixInverse(*matrix, nullptr, &inverse)) light = pm::Vec3TransformCoord(light, inverse);
  }
  // The direction from the origin towards the light serves for all vertices, so the light's
  // distance has no effect.
  const Vec3 l = pm::Vec3Normalize(light);
  // A distance of exactly -1 stands for the default of 2000.
  const float far = distance == -1.0f ? 2000.0f : distance;
  for (int32_t v = 0; v < volume->vertexCount; ++v) {
    float* o = out + static_cast<size_t>(v) * vs;
    Vec3 n{0, 0, 0};
    if (normals) n = pm::Vec3Normalize(VolumeRead3(o + vl[kLayoutNX]));
    // Vertices facing the light move the full distance, the others only 0.2, all away from the
    // light. With a light at (0, 10, 0) and distance 50, a vertex at y = 1 with an upward normal
    // goes to -49, and one at y = 0 with a downward normal to -0.2. Without normals n is zero, so
    // every vertex moves 0.2.
    const float move = pm::Vec3Dot(n, l) > 0.0f ? far : 0.2f;
    float* p = o + vl[kLayoutX];
    p[0] -= l.x * move;
    p[1] -= l.y * move;
    p[2] -= l.z * move;
  }
  // Only vertex contents were rewritten; the counts and indices still hold.
  volume->verticesChanged = 1;
  volume->meshRebuilt = 0;
}

// Does nothing when the caster or the volume is null, so an update for an object without a shadow
// volume can be passed as it is.
void UpdateShadowMesh(const ShadowMeshUpdate& update) {
  if (update.caster && update.volume) {
    SkinAndExtrudeShadowMesh(update.x, update.y, update.z, update.caster, update.distance, update.volume,
                             update.matrix);
  }
}

void BakeBonesIntoMeshIfAny(float x, float y, float z, float range, const MeshRecord* caster, MeshRecord* volume,
                            const Mat4* matrix, int32_t) {
  // The range becomes the update's distance, so -1 selects the default here as well.
  UpdateShadowMesh(ShadowMeshUpdate{x, y, z, caster, range, volume, matrix});
}

}  // namespace engine::object3d
