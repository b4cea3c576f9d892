// Loading IBSP maps: checks, conversion, lightmaps, shaders and textures, patches, draw groups.
#include "engine/world/bspmap/bsp_world.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstring>

#include "engine/core/core.h"
#include "engine/core/core_data.h"
#include "engine/core/error.h"
#include "engine/world/bspmap/shader_script.h"
#include "engine/world/bspmap/texture_store.h"
#include "engine/world/zip/zip_archive.h"
#include "platform/data_error.h"

namespace engine::world::bspmap {
namespace {

// Which loader supplied the current world: 3 for LoadWorldFromArchive, 2 or 1 for the external
// loaders, 0 when every attempt failed. TryLoadWorld is the one place in this file that writes it,
// so releasing or parsing a world directly leaves it as it was.
int32_t g_kind = 0;

// Indexed by lump number, so the order has to match the lump constants; CheckMap and ParseBSPWorld
// hand these names to the error reports.
const char* const kLumpNames[kLumpCount] = {
    "entities", "textures", "planes", "nodes", "leaves", "leaf faces", "leaf brushes", "models", "brushes",
    "brush sides", "vertices", "mesh vertices", "effects", "faces", "lightmaps", "light volumes", "visibility"};

// Copies instead of casting the pointer, because a record inside the map data may start at an
// unaligned address. The caller guarantees that four bytes can be read at p.
int32_t Get32(const uint8_t* p) {
  int32_t v;
  std::memcpy(&v, p, 4);
  return v;
}

// The fields of a 104-byte face record that loading needs, still unchecked until CheckMap has
// passed them.
struct RawFace {
  int32_t texture, effect, type, firstVertex, vertexCount, firstMeshVertex, meshVertexCount, lightmap;
  int32_t width, height;
};

// Bytes 32 to 95 of the record are skipped: width and height sit at its very end. The index is not
// checked, so i must be below the lump's count.
RawFace FaceAt(const Lump& faces, int64_t i) {
  const uint8_t* p = faces.data.data() + i * 104;
  RawFace f;
  f.texture = Get32(p), f.effect = Get32(p + 4), f.type = Get32(p + 8), f.firstVertex = Get32(p + 12);
  f.vertexCount = Get32(p + 16), f.firstMeshVertex = Get32(p + 20), f.meshVertexCount = Get32(p + 24);
  f.lightmap = Get32(p + 28), f.width = Get32(p + 96), f.height = Get32(p + 100);
  return f;
}

// Compares count with size - first instead of adding first and count, so no sum can overflow. With
// size 10, first 8 and count 2 pass, while count 3 fails because only 2 remain. An empty range
// starting exactly at size is accepted.
bool InRange(int64_t first, int64_t count, int64_t size) { return first >= 0 && count >= 0 && first <= size && count <= size - first; }

// The name field is 64 bytes of a 72-byte record and may fill it without a terminator, hence the
// bounded length.
std::string TextureName(const Lump& textures, int64_t i) {
  const char* name = reinterpret_cast<const char*>(textures.data.data() + i * 72);
  return std::string(name, strnlen(name, 64));
}

bool EndsWithPk3(const std::string& path) {
  if (path.size() < 4) return false;
  std::string end = path.substr(path.size() - 4);
  for (char& c : end) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return end == ".pk3";
}

// Every check on the map's values, before anything is built from them.
// The name of the lump that failed, or null.
const char* CheckMap(const BSPWorld& w, std::string& why) {
  const auto& L = w.lumps;
  const int64_t vertices = L[kVertices].count, meshVertices = L[kMeshVertices].count, faces = L[kFaces].count;
  for (int64_t i = 0; i < faces; ++i) {
    RawFace f = FaceAt(L[kFaces], i);
    // Set before the checks as the prefix of a possible message, so why holds text even when the
    // map passes; only a non-null return gives it meaning. The returns below use the comma
    // operator to append the reason and then yield the lump name.
    why = "face " + std::to_string(i);
    if (f.texture < 0 || f.texture >= L[kTextures].count) return why += ": texture index out of range", kLumpNames[kFaces];
    if (f.type == kPolygon || f.type == kMesh || f.type == kPatch) {
      if (!InRange(f.firstVertex, f.vertexCount, vertices)) return why += ": vertices out of range", kLumpNames[kFaces];
    }
    // A polygon without mesh vertices is accepted whatever its first index says. A negative count
    // is not zero, so it still reaches the range check and fails there.
    if (f.type == kMesh || (f.type == kPolygon && f.meshVertexCount != 0)) {
      if (!InRange(f.firstMeshVertex, f.meshVertexCount, meshVertices))
        return why += ": indices out of range", kLumpNames[kFaces];
      for (int64_t k = 0; k < f.meshVertexCount; ++k) {
        int32_t index = Get32(L[kMeshVertices].data.data() + (f.firstMeshVertex + k) * 4);
        // Indices count from the face's own first vertex, so the limit is the face's vertex count
        // and not the size of the vertex lump.
        if (index < 0 || index >= f.vertexCount) return why += ": an index past its vertices", kLumpNames[kMeshVertices];
      }
    }
    // The product is taken in 64 bits: a grid of 65536 by 65536 would overflow 32 bits and could
    // slip through the range check.
    if (f.type == kPatch && f.width > 0 && f.height > 0 &&
        !InRange(f.firstVertex, int64_t{f.width} * f.height, vertices))
      return why += ": the patch grid lies outside the vertices", kLumpNames[kFaces];
  }
  const int64_t leafFaces = L[kLeafFaces].count, leaves = L[kLeaves].count, nodes = L[kNodes].count;
  for (int64_t i = 0; i < leafFaces; ++i) {
    int32_t face = Get32(L[kLeafFaces].data.data() + i * 4);
    if (face < 0 || face >= faces) return why = "leaf face " + std::to_string(i) + " out of range", kLumpNames[kLeafFaces];
  }
  int32_t vectors = 0, vectorBytes = 0;
  if (w.visibilityPresent) {
    const auto& vis = L[kVisibility].data;
    vectors = Get32(vis.data()), vectorBytes = Get32(vis.data() + 4);
    // The vectors follow two 32-bit counts, which are the 8 bytes added here. For 100 vectors of
    // 13 bytes the lump must hold at least 1308 bytes. The signs are tested first so that two
    // negative values cannot multiply into a plausible size.
    if (vectors < 0 || vectorBytes < 0 || 8 + int64_t{vectors} * vectorBytes > static_cast<int64_t>(vis.size()))
      return why = "the visibility vectors run past the lump", kLumpNames[kVisibility];
  }
  for (int64_t i = 0; i < leaves; ++i) {
    const uint8_t* p = L[kLeaves].data.data() + i * 48;
    int32_t cluster = Get32(p), first = Get32(p + 32), count = Get32(p + 36);
    why = "leaf " + std::to_string(i);
    if (!InRange(first, count, leafFaces)) return why += ": leaf faces out of range", kLumpNames[kLeaves];
    // Cluster -1 is accepted as a leaf without a cluster. The upper limit comes from the
    // visibility lump, so without that lump any cluster from 0 up passes.
    if (cluster < -1 || (cluster >= 0 && w.visibilityPresent && cluster >= vectors))
      return why += ": cluster out of range", kLumpNames[kLeaves];
  }
  for (int64_t i = 0; i < nodes; ++i) {
    const uint8_t* p = L[kNodes].data.data() + i * 36;
    int32_t plane = Get32(p);
    why = "node " + std::to_string(i);
    if (plane < 0 || plane >= L[kPlanes].count) return why += ": plane out of range", kLumpNames[kNodes];
    for (int side = 0; side < 2; ++side) {
      int64_t child = Get32(p + 4 + side * 4);
      // A child of 0 or more is a node; a negative one is leaf -(child + 1), so -1 is leaf 0 and
      // -5 is leaf 4, which needs at least 5 leaves. Child is 64 bits wide so that negating the
      // lowest 32-bit value cannot overflow.
      if (child >= 0 ? child >= nodes : -(child + 1) >= leaves) return why += ": child out of range", kLumpNames[kNodes];
    }
  }
  // Walks that follow the children from node 0 must end: every node and leaf is reached at most once.
  if (nodes > 0) {
    // The walk indexes these arrays and the node lump without checks, so it has to come after the
    // loop that verified every child. Marking each entry on its first visit makes a cycle or a
    // shared child show up as a second visit. Nodes that cannot be reached from node 0 are not
    // examined here.
    std::vector<uint8_t> seenNode(nodes, 0), seenLeaf(leaves, 0);
    std::vector<int32_t> stack = {0};
    while (!stack.empty()) {
      int32_t child = stack.back();
      stack.pop_back();
      if (child < 0) {
        if (seenLeaf[-(int64_t{child} + 1)]++) return why = "a leaf is reached twice", kLumpNames[kNodes];
        continue;
      }
      if (seenNode[child]++) return why = "node " + std::to_string(child) + " is reached twice", kLumpNames[kNodes];
      const uint8_t* p = L[kNodes].data.data() + int64_t{child} * 36;
      stack.push_back(Get32(p + 4));
      stack.push_back(Get32(p + 8));
    }
  }
  return nullptr;
}

// Resolves a face's shader or texture; loads the shader's stage textures once per map.
void ResolveSurface(BSPFaceRecord& face, const std::string& textureName) {
  int s = Shaders().Find(textureName);
  if (s < 0) {
    face.shader = -1;
    face.drawKey = LoadMapTexture(textureName);
    return;
  }
  face.shader = s;
  // Shader keys start at -2: shader 0 gets -2 and shader 3 gets -5. This keeps them apart from -1
  // and from texture numbers of 0 and up, so one integer tells BuildDrawGroups what a face is
  // drawn with.
  face.drawKey = -(s + 2);
  ShaderRecord& shader = Shaders().Records()[s];
  // Many faces can share a shader; the first one to get here loads its stages, and the rest leave
  // with just their key set.
  if (shader.texturesLoaded) return;
  zip::AddUsedArchive(shader.scriptName, shader.archivePath);
  for (auto& stage : shader.stages)
    for (int m = 0; m < stage.mapCount; ++m) {
      const std::string& name = stage.mapNames[m];
      std::string lower = name;
      for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
      // The two reserved names are matched in any letter case and name no image to load. A slot
      // that is not -1 already has its texture and is kept.
      if (lower == "$lightmap" || lower == "$whiteimage" || stage.textures[m] != -1) continue;
      stage.textures[m] = LoadMapTexture(name);
    }
  shader.texturesLoaded = 1;
}

}  // namespace

// The object itself lives as long as the program, but a load or release assigns over its contents,
// so do not keep pointers or iterators into its vectors across one.
BSPWorld& World() {
  static BSPWorld world;
  return world;
}

int32_t WorldKind() { return g_kind; }

// Either loader may be left empty; TryLoadWorld tests each before calling it.
ExternalWorldLoaders& ExternalLoaders() {
  static ExternalWorldLoaders loaders;
  return loaders;
}

// Works in place on pixels x 3 bytes. Scaling all three channels by the same factor keeps the hue
// where plain clamping would shift it: brightened values of 2.0, 1.0 and 0.5 become 255, 127 and
// 63, the fractions being cut off.
void BrightenLightmap(uint8_t* rgb, size_t pixels) {
  for (size_t i = 0; i < pixels; ++i) {
    uint8_t* p = rgb + i * 3;
    float v[3];
    for (int c = 0; c < 3; ++c) v[c] = p[c] * kLightmapBrightness / 255.0f;
    // An over-bright pixel is scaled by 1 / its brightest value, written as a
    // division so that the brightest channel ends at exactly 255.
    float brightest = std::max({v[0], v[1], v[2]});
    for (int c = 0; c < 3; ++c) {
      float value = brightest > 1.0f ? v[c] / brightest * 255.0f : v[c] * 255.0f;
      p[c] = static_cast<uint8_t>(std::min(255.0f, value));
    }
  }
}

// Sorts face indices, not faces, so the numbers in the groups still index the face array. Keys 7,
// -2, 7 give group -2 with face 1, then group 7 with faces 0 and 2: shader groups come before
// non-negative texture keys, and the stable sort keeps map order within a group.
std::vector<BSPDrawGroup> BuildDrawGroups(const std::vector<BSPFaceRecord>& faces) {
  std::vector<int32_t> order(faces.size());
  for (size_t i = 0; i < order.size(); ++i) order[i] = static_cast<int32_t>(i);
  std::stable_sort(order.begin(), order.end(), [&](int32_t a, int32_t b) { return faces[a].drawKey < faces[b].drawKey; });
  std::vector<BSPDrawGroup> groups;
  for (int32_t face : order) {
    // Equal keys are adjacent after the sort, so comparing with the last group is enough.
    if (groups.empty() || groups.back().key != faces[face].drawKey) groups.push_back({faces[face].drawKey, {}});
    groups.back().faces.push_back(face);
  }
  return groups;
}

void ReleaseBSPWorld() { World() = BSPWorld{}; }

// Builds everything in a local world and moves it into World() at the end. A refused map is
// reported and returns 0 before the current world is touched; once CheckMap has passed, the old
// one is released and the result is 1. The loaded flag is left to LoadWorldFromArchive.
int32_t ParseBSPWorld(std::span<const uint8_t> data, const std::string& name) {
  if (data.size() < kHeaderSize || std::memcmp(data.data(), "IBSP", 4) != 0) {
    platform::ReportDataError(name, 0, "header", "not an IBSP map");
    return 0;
  }
  const int32_t version = Get32(data.data() + 4);
  if (version != 46 && version != 47) {
    platform::ReportDataError(name, 0, "header", "IBSP version " + std::to_string(version) + " is not read");
    return 0;
  }
  BSPWorld w;
  std::memcpy(w.header.data(), data.data(), kHeaderSize);
  for (int l = 0; l < kLumpCount; ++l) {
    // A lump with element size 0 is one the loader does not use: it stays empty and its directory
    // entry is not even checked.
    if (kLumpElementSize[l] == 0) continue;
    // Directory entries of 8 bytes start at byte 8, so lump 3 has its offset at byte 32 and its
    // length at 36.
    int64_t offset = Get32(data.data() + 8 + l * 8), length = Get32(data.data() + 12 + l * 8);
    if (!InRange(offset, length, static_cast<int64_t>(data.size()))) {
      platform::ReportDataError(name, 0, kLumpNames[l], "the lump lies outside the map");
      return 0;
    }
    w.lumps[l].data.assign(data.begin() + offset, data.begin() + offset + length);
    // Rounds down, so a partial element at the end is not counted: 100 bytes of 36-byte elements
    // make 2.
    w.lumps[l].count = length / kLumpElementSize[l];
  }
  // Has to be set before CheckMap, which reads it to decide whether clusters have an upper limit.
  w.visibilityPresent = w.lumps[kVisibility].count > 0;
  std::string why;
  if (const char* lump = CheckMap(w, why)) {
    platform::ReportDataError(name, 0, lump, why);
    return 0;
  }

  // A second map replaces the first.
  ReleaseBSPWorld();
  Shaders().ResetTextures();

  const Lump& lightmaps = w.lumps[kLightmaps];
  w.lightmapTable.assign(lightmaps.count, -1);
  std::vector<uint8_t> pixels(static_cast<size_t>(kLightmapSide) * kLightmapSide * 3);
  for (int64_t i = 0; i < lightmaps.count; ++i) {
    // Brightening overwrites its input, so it runs on a scratch copy and the lump keeps the map's
    // own values.
    std::memcpy(pixels.data(), lightmaps.data.data() + i * pixels.size(), pixels.size());
    BrightenLightmap(pixels.data(), static_cast<size_t>(kLightmapSide) * kLightmapSide);
    w.lightmapTable[i] = CreateLightmapTexture(pixels.data(), kLightmapSide, kLightmapSide, 24);
  }

  std::span<const MapVertex> raw(reinterpret_cast<const MapVertex*>(w.lumps[kVertices].data.data()),
                                 static_cast<size_t>(w.lumps[kVertices].count));
  std::vector<MapVertex> aligned(raw.begin(), raw.end());  // the lump's bytes need not be aligned for floats
  w.faces.resize(w.lumps[kFaces].count);
  for (int64_t i = 0; i < w.lumps[kFaces].count; ++i) {
    RawFace f = FaceAt(w.lumps[kFaces], i);
    BSPFaceRecord& face = w.faces[i];
    face.type = f.type;
    // A lightmap number outside the table is not an error, unlike a bad texture index; the face
    // simply gets -1.
    face.lightmap = f.lightmap >= 0 && f.lightmap < lightmaps.count ? w.lightmapTable[f.lightmap] : -1;
    if (f.type == kPolygon || f.type == kMesh) face.firstVertex = f.firstVertex, face.vertexCount = f.vertexCount;
    if (f.type == kMesh || f.type == kPolygon) face.firstIndex = f.firstMeshVertex, face.indexCount = f.meshVertexCount;
    if (f.type == kPatch) {
      std::string refused;
      // Takes the vertices as the map stores them; the conversion by ToWorldVertex happens only
      // after this loop.
      face.patch = BuildPatchMesh(aligned, f.firstVertex, f.width, f.height, w.patches, &refused);
      // The map is taken without the patch: neither drawn nor solid.
      if (!refused.empty()) platform::ReportDataError(name, 0, kLumpNames[kFaces], "face " + std::to_string(i) + ": " + refused);
    }
    ResolveSurface(face, TextureName(w.lumps[kTextures], f.texture));
  }

  w.vertices.reserve(aligned.size());
  // One output for each input in the same order, so the first-vertex numbers stored in the faces
  // stay valid. The index array below keeps the lump's order for the same reason.
  for (const MapVertex& v : aligned) w.vertices.push_back(ToWorldVertex(v));
  w.indices.reserve(w.lumps[kMeshVertices].count);
  for (int64_t i = 0; i < w.lumps[kMeshVertices].count; ++i)
    w.indices.push_back(static_cast<uint16_t>(Get32(w.lumps[kMeshVertices].data.data() + i * 4)));
  // Needs the draw keys that ResolveSurface set in the face loop.
  w.groups = BuildDrawGroups(w.faces);
  w.visibleFaces.assign(w.faces.size(), 0);
  // Counts successful parses from 1 and is not reset by a release, so even loading the same map
  // again gives a new serial.
  static uint64_t serials = 0;
  w.serial = ++serials;
  World() = std::move(w);
  return 1;
}

// Returns 1 as soon as the member could be extracted, even if it then proves to be no valid map; 0
// means a path not ending in .pk3 or a failed extraction. The order matters: archives are
// registered first, their shaders are loaded next, and only then is the map parsed, because
// ResolveSurface looks up shaders by name.
int32_t LoadWorldFromArchive(const std::string& archivePath, const std::string& mapName) {
  if (!EndsWithPk3(archivePath)) return 0;
  std::vector<uint8_t> data;
  if (!zip::ExtractArchiveMember(archivePath, mapName, data)) return 0;
  zip::AddUsedArchive(mapName, archivePath);
  std::string file, folder;
  zip::SplitArchivePath(archivePath, file, folder);
  zip::ArchiveList found;
  zip::FindArchivesInTree("*.pk3", folder, found);
  for (const auto& archive : found) zip::AddKnownArchive(archive.path);
  // Every known archive's scripts, the last archive in name order first: the
  // first definition of a name wins, so a patch archive overrides the ones
  // before it, as it does for textures, scripts included.
  Shaders().Clear();
  LoadKnownArchiveShaders();
  // A member that is no valid map leaves no map at all (not the one before it).
  if (ParseBSPWorld(data, archivePath) == 1) World().loaded = true;
  else ReleaseBSPWorld();
  return 1;
}

int32_t LoadWorldArchive(const std::string& archivePath) { return LoadWorldFromArchive(archivePath, ""); }

bool TryLoadWorld(const std::string& archivePath, const std::string& mapName) {
  size_t cut = archivePath.find_last_of("\\/");
  for (int attempt = 0; attempt < 2; ++attempt) {
    std::string archive = archivePath, map = mapName;
    if (attempt == 1 && cut != std::string::npos) {
      archive.clear();
      map = archivePath.substr(0, cut + 1) + mapName;
    }
    // LoadWorldFromArchive replaces the shaders only after a successful extraction, so when it
    // returns 0 the external loaders run with the set loaded here.
    ReloadShaders();
    if (LoadWorldFromArchive(archive, map)) {
      g_kind = 3;
      return true;
    }
    auto& external = ExternalLoaders();
    if (external.kind2 && external.kind2(archive, map)) {
      g_kind = 2;
      return true;
    }
    if (external.kind1 && external.kind1(map)) {
      g_kind = 1;
      return true;
    }
  }
  g_kind = 0;
  return false;
}

void LoadWorld(const std::string& archivePath, const std::string& mapName) {
  // A fixed, zero-filled buffer for the media calls; copying at most one byte less than its size
  // keeps the terminator, and a longer path is cut.
  char path[core::kMaxPath] = {};
  std::strncpy(path, archivePath.c_str(), sizeof path - 1);
  core::ResolveMediaPath(path);
  core::UnscrambleMediaFile(path);
  bool ok = TryLoadWorld(path, mapName);
  // Runs whether or not the load succeeded, and before the error is raised, so the call that
  // opened the file for reading is matched on both outcomes.
  core::ScrambleMediaFile(path);
  if (!ok) core::RaiseRunTimeError(7151);
}

}  // namespace engine::world::bspmap
