/*
 * Changes and reads the parts of a mesh that decide how it is drawn: render flags, materials,
 * texture stages, single vertices and shaders. Settings are written through MutableRender() and
 * read through render, because meshes may share one settings block until one of them changes it.
 * Image numbers become texture pointers through the module link table. Texture names from a model
 * go through one ordered candidate search, whose hits can be kept for the length of a load.
 * DescribeMeshStates turns the stored settings into device states without touching a device.
 * Vertex writes raise verticesChanged, and the stage vector and stageCount must stay in step.
 */
#include "engine/object3d/mesh_settings.h"

#include <algorithm>
#include <cctype>
#include <cstring>

#include "engine/core/module_link_table.h"
#include "engine/object3d/library.h"
#include "engine/object3d/object_file.h"
#include "engine/object3d/vertex_format.h"
#include "platform/device.h"
#include "platform/fs.h"

namespace engine::object3d {

namespace {

// Gives null both when the link table or its entry is not there and when the image module has no
// texture for the number, so callers need one test.
platform::Texture* ImageTexture(int32_t image) {
  core::ModuleLinkTable* links = Links();
  return links && links->image.GetImageTexture ? links->image.GetImageTexture(image) : nullptr;
}

platform::Device* Device() {
  core::ModuleLinkTable* links = Links();
  return links && links->display.GetDirect3DDevice ? links->display.GetDirect3DDevice() : nullptr;
}

// The pointer leads into the stages vector, so it must not be kept across a resize of it, such as
// EnsureMeshTextureStages can make.
TextureStageRecord* Stage(MeshRecord* mesh, int32_t stage) {
  if (!mesh || stage < 0 || static_cast<size_t>(stage) >= mesh->stages.size()) return nullptr;
  return &mesh->stages[static_cast<size_t>(stage)];
}

// stageCount repeats the size of the vector and has to be refreshed after each resize.
void SyncStageCount(MeshRecord* mesh) { mesh->stageCount = static_cast<int32_t>(mesh->stages.size()); }

// The number of multi-materials the mesh really holds.
size_t MultiCount(const MeshRecord* mesh) {
  // A negative count is raised to 0 before the cast, which would otherwise make it a huge size. A
  // count of 5 over an array of 3 gives 3.
  return std::min(mesh->multiMaterials.size(), static_cast<size_t>(std::max(0, mesh->multiMaterialCount)));
}

// Switches the material on, then hands `apply` the materials of the multi-materials when the mesh
// counts some, or else its own one. With multi-materials the mesh's own material stays as it was.
template <class F>
void ForEachMaterial(MeshRecord* mesh, F&& apply) {
  mesh->MutableRender().materialOn = 1;
  if (mesh->multiMaterialCount > 0) {
    for (size_t i = 0; i < MultiCount(mesh); ++i) apply(mesh->multiMaterials[i].material);
  } else {
    apply(mesh->MutableRender().material);
  }
}

// The stage owns its extra texture. Clearing the pointer lets a second release pass without
// effect.
void ReleaseExtra(TextureStageRecord& stage) {
  delete stage.extraTexture;
  stage.extraTexture = nullptr;
}

// Reads one float of a vertex, or 0 when the vertex is out of range or `present` says the format
// lacks the entry. A caller cannot tell such a 0 from a stored one.
float ReadFloat(const MeshRecord* mesh, int32_t vertex, int32_t entry, bool (*present)(const FVFLayout&)) {
  FVFLayout l;
  if (!mesh || vertex < 0 || vertex >= mesh->vertexCount || !GetFVFLayout(mesh, &l) || !present(l)) return 0;
  // vertexCount is only a claim about the array, so the bytes are checked too. The product is
  // taken in size_t to keep large meshes from overflowing 32 bits: 100 vertices of 32 bytes need
  // 3,200 bytes.
  if (mesh->vertices.size() < static_cast<size_t>(mesh->vertexCount) * static_cast<size_t>(mesh->vertexSize)) return 0;
  return *VertexFloat(mesh, l, vertex, entry);
}

bool HasPosition(const FVFLayout& l) { return LayoutHasPosition(l); }
bool HasNormal(const FVFLayout& l) { return LayoutHasNormal(l); }
bool HasSet0(const FVFLayout& l) { return LayoutHasTextureSet(l, 0); }

// The layout when the vertex lies inside the mesh's array.
bool VertexLayout(const MeshRecord* mesh, int32_t vertex, FVFLayout* l) {
  if (!mesh || vertex < 0 || vertex >= mesh->vertexCount || !GetFVFLayout(mesh, l)) return false;
  // This measures the whole array and not just the asked vertex, which is why ForEachVertex can
  // check vertex 0 once and then visit them all.
  return mesh->vertices.size() >= static_cast<size_t>(mesh->vertexCount) * static_cast<size_t>(mesh->vertexSize);
}

// Vertices-changed applies to every vertex of the mesh: f(layout, vertex).
template <class F>
void ForEachVertex(MeshRecord* mesh, F&& f) {
  // The layout is looked up once and passed to each call. A mesh without vertices or with too
  // short an array is left alone, and its changed mark is not raised.
  FVFLayout l;
  if (!mesh || mesh->vertexCount <= 0 || !VertexLayout(mesh, 0, &l)) return;
  for (int32_t v = 0; v < mesh->vertexCount; ++v) f(l, v);
  mesh->verticesChanged = 1;
}

// Counts bytes, so a longer path loses its end, extension included.
std::string Cut(std::string path) {
  if (path.size() > 259) path.resize(259);
  return path;
}

}  // namespace

// ---- Render settings ----

void SetMeshWireframe(MeshRecord* mesh, bool on) { if (mesh) mesh->MutableRender().wireframe = on; }
void SetMeshLight(MeshRecord* mesh, bool on) { if (mesh) mesh->MutableRender().lighting = on; }
void SetMeshCullFlag(MeshRecord* mesh, bool on) { if (mesh) mesh->MutableRender().culling = on; }
// Zero or a negative mode switches culling off but keeps the last cullMode. A positive one
// switches it on and is stored as given; DescribeMeshStates gives a meaning of its own to 2 and 3
// alone.
void SetMeshCull(MeshRecord* mesh, int32_t mode) {
  if (!mesh) return;
  if (mode <= 0) {
    mesh->MutableRender().culling = 0;
  } else {
    mesh->MutableRender().culling = 1;
    mesh->MutableRender().cullMode = mode;
  }
}
void SetMeshFog(MeshRecord* mesh, bool on) { if (mesh) mesh->MutableRender().fog = on; }
void SetMeshAmbient(MeshRecord* mesh, bool on) { if (mesh) mesh->MutableRender().ambient = on; }
void SetMeshTransparency(MeshRecord* mesh, bool on) { if (mesh) mesh->MutableRender().transparency = on; }
void SetMeshAlphaTest(MeshRecord* mesh, int32_t reference) {
  if (mesh) mesh->MutableRender().alphaTestReference = reference;
}
void SetMeshGhost(MeshRecord* mesh, bool on, int32_t mode) {
  if (!mesh) return;
  mesh->MutableRender().ghost = on;
  // -1 changes the switch and leaves the mode chosen earlier in place.
  if (mode != -1) mesh->MutableRender().ghostMode = mode;
}
void SetMeshDepthRead(MeshRecord* mesh, bool on) { if (mesh) mesh->MutableRender().depthRead = on; }
void SetMeshDepthWrite(MeshRecord* mesh, bool on) { if (mesh) mesh->MutableRender().depthWrite = on; }
void SetMeshDepthBias(MeshRecord* mesh, bool on, float slopeScale, float bias) {
  if (!mesh) return;
  mesh->MutableRender().depthBiasOn = on;
  mesh->MutableRender().slopeScaleDepthBias = slopeScale;
  mesh->MutableRender().depthBias = bias;
}
void HideMesh(MeshRecord* mesh) { if (mesh) mesh->visible = 0; }
void ShowMesh(MeshRecord* mesh) { if (mesh) mesh->visible = 1; }
// Both filters are stored one above the argument, so 0 becomes 1 and 1 becomes 2. The mip filter
// is set elsewhere, and a stage the mesh does not have is ignored.
void SetMeshStageFilter(MeshRecord* mesh, int32_t stage, int32_t filter) {
  if (TextureStageRecord* s = Stage(mesh, stage)) {
    s->magFilter = filter + 1;
    s->minFilter = filter + 1;
  }
}
void SetMeshFilter(MeshRecord* mesh, int32_t filter) { SetMeshStageFilter(mesh, 0, filter); }
void SetMeshStageTextureMode(MeshRecord* mesh, int32_t stage, int32_t addressMode, int32_t mipFilter) {
  if (TextureStageRecord* s = Stage(mesh, stage)) {
    s->addressU = addressMode;
    s->addressV = addressMode;
    s->mipFilter = mipFilter;
  }
}
void SetMeshTextureMode(MeshRecord* mesh, int32_t addressMode, int32_t mipFilter) {
  SetMeshStageTextureMode(mesh, 0, addressMode, mipFilter);
}
void SetMeshMipmapBias(MeshRecord* mesh, float bias) { if (mesh) mesh->MutableRender().mipMapBias = bias; }

// Takes over the settings block by sharing it, along with the counts and switches beside it.
// Texture stages are not part of this; CopyMeshTextureStages does those.
void CopyMeshRenderSettings(MeshRecord* to, const MeshRecord* from) {
  if (!to || !from || to == from) return;
  to->render = from->render;  // shared until one of them changes a setting
  to->multiMaterialCount = from->multiMaterialCount;
  to->vertexShaderOn = from->vertexShaderOn;
  to->pixelShaderOn = from->pixelShaderOn;
  to->effectShared = from->effectShared;
  to->keyCount = from->keyCount;
  to->staticWorldValues[0] = from->staticWorldValues[0];
  to->staticWorldValues[1] = from->staticWorldValues[1];
  to->staticWorldMark = from->staticWorldMark;
  to->universeRequestedKind = from->universeRequestedKind;
  to->universeSourceObject = from->universeSourceObject;
  // The count names as many multi-materials as the array must hold.
  const size_t wanted = static_cast<size_t>(std::max(0, to->multiMaterialCount));
  // The array only grows here, so entries past the new count stay but MultiCount leaves them out.
  // The call after it then writes the shared material over the material of each counted entry.
  if (to->multiMaterials.size() < wanted) to->multiMaterials.resize(wanted);
  CopyMeshMaterialToMultiMaterials(to);
}

// Works out the states in layers: transparency first sets blending and alpha test, then ghost may
// replace the blending. The order matters, since ghost has to win where both are on and leaves the
// alpha test as transparency set it.
MeshDeviceStates DescribeMeshStates(const MeshRecord& mesh, uint32_t defaultCullMode) {
  MeshDeviceStates s;
  s.fillMode = mesh.render->wireframe ? 2 : 3;
  s.lighting = mesh.render->lighting;
  // Culling off gives 1, whatever the mode. Stored modes 2 and 3 come out swapped, as 3 and 2, and
  // any other mode takes the caller's default.
  if (!mesh.render->culling) s.cullMode = 1;
  else if (mesh.render->cullMode == 2) s.cullMode = 3;
  else if (mesh.render->cullMode == 3) s.cullMode = 2;
  else s.cullMode = defaultCullMode;
  if (mesh.render->transparency) {
    s.alphaBlendEnable = 1;
    // In Direct3D's numbering this pair is source alpha and inverse source alpha, the usual mix of
    // a surface with what lies behind it.
    s.srcBlend = 5;
    s.destBlend = 6;
    s.blendPairSet = true;
    s.alphaTestEnable = 1;
    // The reference works as a switch: 0 picks one comparison against 0, and any other value picks
    // the second one, whose threshold is worked out below and not taken from the reference.
    if (mesh.render->alphaTestReference == 0) {
      s.alphaFunc = 5;
      s.alphaRef = 0;
    } else {
      s.alphaFunc = 7;
      const uint32_t factorAlpha = mesh.render->alphaFactor >> 24;
      // An active alpha factor below 208 lowers the threshold to itself. A factor of 50 percent is
      // stored as 127, so the test runs against 127 instead of 207; at 90 percent (229) it stays
      // 207.
      s.alphaRef = (mesh.render->alphaFactorOn && factorAlpha < 208) ? factorAlpha : 207;
    }
  } else {
    s.alphaBlendEnable = 0;
    s.alphaTestEnable = 0;
    s.alphaFunc = 8;
  }
  if (mesh.render->ghost) {
    static constexpr uint32_t kPairs[6][2] = {{2, 4}, {1, 3}, {3, 2}, {5, 5}, {3, 9}, {9, 3}};
    s.alphaBlendEnable = 1;
    // The range test guards the index into the six pairs. With a mode outside it the transparency
    // pair stays if there is one; otherwise blending is on and blendPairSet tells the reader that
    // no pair was chosen.
    if (mesh.render->ghostMode >= 0 && mesh.render->ghostMode <= 5) {
      s.srcBlend = kPairs[mesh.render->ghostMode][0];
      s.destBlend = kPairs[mesh.render->ghostMode][1];
      s.blendPairSet = true;
    } else if (!mesh.render->transparency) {
      s.blendPairSet = false;
    }
  }
  s.zEnable = mesh.render->depthRead;
  s.zWriteEnable = mesh.render->depthWrite;
  return s;
}

// ---- Material and colour ----

Colour4 ColourFromArgb(uint32_t argb) {
  // The word holds alpha in its top byte, then red, green and blue, while Colour4 takes red first
  // and alpha last. 0x80FF0000 gives 1, 0, 0 and an alpha of 128 / 255, about 0.5.
  return Colour4{static_cast<float>((argb >> 16) & 0xFF) / 255.0f, static_cast<float>((argb >> 8) & 0xFF) / 255.0f,
                 static_cast<float>(argb & 0xFF) / 255.0f, static_cast<float>((argb >> 24) & 0xFF) / 255.0f};
}

// Specular and emissive keep what MaterialValues starts with; just the values named here are set.
MaterialValues ResetMaterial() {
  MaterialValues m;
  m.diffuse = Colour4{1, 1, 1, 1};
  m.ambient = Colour4{1, 1, 1, 1};
  m.power = 10.0f;
  return m;
}

void SetMeshDiffuse(MeshRecord* mesh, uint32_t argb) {
  if (mesh) ForEachMaterial(mesh, [&](MaterialValues& m) { m.diffuse = ColourFromArgb(argb); });
}
void SetMeshAmbience(MeshRecord* mesh, uint32_t argb) {
  if (mesh) ForEachMaterial(mesh, [&](MaterialValues& m) { m.ambient = ColourFromArgb(argb); });
}
void SetMeshSpecular(MeshRecord* mesh, uint32_t argb) {
  if (mesh) ForEachMaterial(mesh, [&](MaterialValues& m) { m.specular = ColourFromArgb(argb); });
}
void SetMeshEmissive(MeshRecord* mesh, uint32_t argb) {
  if (mesh) ForEachMaterial(mesh, [&](MaterialValues& m) { m.emissive = ColourFromArgb(argb); });
}
void SetMeshSpecularPower(MeshRecord* mesh, float power) {
  if (mesh) ForEachMaterial(mesh, [&](MaterialValues& m) { m.power = power; });
}

void SetMeshVertexColour(MeshRecord* mesh, uint32_t argb) {
  if (!mesh) return;
  FVFLayout l;
  if (!GetFVFLayout(mesh, &l) || !LayoutHasDiffuse(l)) return;
  // The colour is a packed 32-bit word in a slot addressed as a float. Copying its bytes keeps the
  // bits; an assignment would convert the number.
  ForEachVertex(mesh, [&](const FVFLayout& lay, int32_t v) { std::memcpy(VertexFloat(mesh, lay, v, kLayoutDiffuse), &argb, 4); });
}

// With colours in its vertices, the mesh gets the level in all four bytes of each one, alpha too:
// 0.5 becomes 127 and the word 0x7F7F7F7F. Without them the level goes to the mesh's own material,
// where alpha stays 1.
void SetMeshDiffuseLevel(MeshRecord* mesh, float level) {
  if (!mesh) return;
  if (MeshHasDiffuse(mesh)) {
    const uint32_t byte = static_cast<uint32_t>(level * 255.0f) & 0xFF;
    SetMeshVertexColour(mesh, byte << 24 | byte << 16 | byte << 8 | byte);
    return;
  }
  mesh->MutableRender().materialOn = 1;
  mesh->MutableRender().material.diffuse = Colour4{level, level, level, 1};
  mesh->MutableRender().material.ambient = Colour4{level, level, level, 1};
  mesh->MutableRender().material.specular = Colour4{};
  mesh->MutableRender().material.emissive = Colour4{};
}

void SetMeshColour(MeshRecord* mesh, uint32_t argb) {
  if (!mesh) return;
  // ResetMeshTexturing makes sure that stage 0 exists, so it has to come before the reference to
  // stages[0] is taken.
  ResetMeshTexturing(mesh);
  TextureStageRecord& s = mesh->stages[0];
  s.imageNumber = 0;
  s.texture = nullptr;
  s.colourOperation = 2;
  mesh->MutableRender().materialOn = 1;
  // The whole material is reset first, so nothing of an earlier ambient, specular or power shows
  // through the new colour.
  mesh->MutableRender().material = ResetMaterial();
  mesh->MutableRender().material.diffuse = ColourFromArgb(argb);
}

// Stores the percentage as the top byte of alphaFactor: 50 gives 127 and the word 0x7F000000, and
// negative values count as 0. From 100 up the factor is switched off and its old value left
// standing.
void SetMeshAlphaFactor(MeshRecord* mesh, float percent) {
  if (!mesh) return;
  if (percent < 100.0f) {
    const float clamped = std::max(0.0f, percent);
    const uint32_t alpha = static_cast<uint32_t>(clamped / 100.0f * 255.0f) & 0xFF;
    mesh->MutableRender().alphaFactor = alpha << 24;
    mesh->MutableRender().alphaFactorOn = 1;
    CopyMeshMaterialToMultiMaterials(mesh);
  } else {
    mesh->MutableRender().alphaFactorOn = 0;
  }
}

// Overwrites the material of each multi-material the mesh really holds; their textures and names
// are untouched.
void CopyMeshMaterialToMultiMaterials(MeshRecord* mesh) {
  if (!mesh) return;
  for (size_t i = 0; i < MultiCount(mesh); ++i) mesh->multiMaterials[i].material = mesh->render->material;
}

// ---- Texture stages ----

bool EnsureMeshTextureStages(MeshRecord* mesh, int32_t stage) {
  if (!mesh || stage < 0) return false;
  // `stage` is an index, so stage 3 needs 4 entries. The vector is never shortened here, but
  // growing it may move the entries and make earlier pointers into it stale.
  if (mesh->stages.size() < static_cast<size_t>(stage) + 1) mesh->stages.resize(static_cast<size_t>(stage) + 1);
  SyncStageCount(mesh);
  return true;
}

// Copies stage by stage and does nothing when either mesh has no stages. Stages of the target
// beyond the source's count keep their values.
void CopyMeshTextureStages(MeshRecord* to, const MeshRecord* from) {
  if (!to || !from || to == from || to->stages.empty() || from->stages.empty()) return;
  if (to->stages.size() < from->stages.size()) to->stages.resize(from->stages.size());
  for (size_t i = 0; i < from->stages.size(); ++i) {
    const TextureStageRecord& s = from->stages[i];
    TextureStageRecord& d = to->stages[i];
    d.textureFileName = s.textureFileName;
    d.imageNumber = s.imageNumber;
    d.texture = s.texture;
    // The extra texture has one owner; the copy goes without it.
    d.stage = s.stage;
    // An extra texture the target stage already owned stays with it, as no line here releases or
    // replaces it.
    d.colourOperation = s.colourOperation;
    d.colourArgument1 = s.colourArgument1;
    d.colourArgument2 = s.colourArgument2;
    d.addressU = s.addressU;
    d.addressV = s.addressV;
    d.magFilter = s.magFilter;
    d.minFilter = s.minFilter;
    d.mipFilter = s.mipFilter;
    d.texCoordMode = s.texCoordMode;
    d.colourArgument0 = s.colourArgument0;
    d.resultArgument = s.resultArgument;
  }
  SyncStageCount(to);
}

// -1 stands for stage 0. The texture is looked up at once, and the colour operation and arguments
// follow from whether there was one, so an unknown image number leaves the stage set up as
// untextured while the number itself is still stored.
void SetMeshStageImage(MeshRecord* mesh, int32_t stage, int32_t image) {
  if (!mesh) return;
  if (stage == -1) stage = 0;
  TextureStageRecord* s = Stage(mesh, stage);
  if (!s) return;
  s->stage = stage;
  s->imageNumber = image;
  s->texture = ImageTexture(image);
  if (s->texture) {
    s->colourOperation = 4;
    s->colourArgument1 = 2;
    s->colourArgument2 = 0;
  } else {
    s->colourOperation = 2;
    s->colourArgument1 = 0;
  }
  s->texCoordMode = 0;
  // Switches the material off, so a caller that wants a material with this image has to set it
  // afterwards.
  mesh->MutableRender().materialOn = 0;
}

// -1 differs here from the plain stage 0: it first resets the texturing, which also drops the
// alpha factor and any effect.
void SetMeshTexture(MeshRecord* mesh, int32_t stage, int32_t image) {
  if (!mesh) return;
  if (stage == -1) {
    ResetMeshTexturing(mesh);
    stage = 0;
  }
  SetMeshStageImage(mesh, stage, image);
}

// Unlike SetMeshStageImage this takes the operation from the caller and keeps it even when the
// image has no texture. A cube texture held by the stage is deleted first.
void SetMeshStageTexture(MeshRecord* mesh, int32_t stage, int32_t operation, int32_t texCoordMode, int32_t image) {
  TextureStageRecord* s = Stage(mesh, stage);
  if (!s) return;
  ReleaseExtra(*s);
  s->stage = stage;
  s->imageNumber = image;
  s->texture = ImageTexture(image);
  s->colourOperation = operation;
  s->colourArgument1 = 2;
  s->colourArgument2 = 1;
  s->texCoordMode = texCoordMode;
}

// Takes ownership of `cube` in every case: a stage that does not exist means it is deleted at
// once, so the caller must not use or free it afterwards.
void SetMeshStageCubeTexture(MeshRecord* mesh, int32_t stage, platform::Texture* cube) {
  TextureStageRecord* s = Stage(mesh, stage);
  if (!s) {
    delete cube;
    return;
  }
  // Deletes the texture held so far, so `cube` must be another object than that one.
  ReleaseExtra(*s);
  s->extraTexture = cube;
  s->imageNumber = 0;
  s->texture = nullptr;
  s->colourOperation = 4;
  s->colourArgument1 = 2;
  s->colourArgument2 = 1;
  s->texCoordMode = 2;
}

// Brings stage 0 back to its untextured operation and removes the effect. The image number, the
// texture pointer and the other stages stay, which is why SetMeshColour clears the first two
// itself.
void ResetMeshTexturing(MeshRecord* mesh) {
  if (!mesh) return;
  EnsureMeshTextureStages(mesh, 0);
  mesh->MutableRender().alphaFactorOn = 0;
  TextureStageRecord& s = mesh->stages[0];
  ReleaseExtra(s);
  s.stage = 0;
  s.colourOperation = 2;
  s.colourArgument1 = 0;
  s.colourArgument2 = 0;
  s.texCoordMode = 0;
  RemoveMeshEffect(mesh);
}

// Leaves at once when there is no effect, so callers may use it without asking, and shaders set by
// hand are then kept.
void RemoveMeshEffect(MeshRecord* mesh) {
  if (!mesh || !mesh->effect) return;
  // A mesh the effect turned into a declaration goes back to its format.
  if (mesh->vertexFormat == 0 && mesh->savedVertexFormat != 0) RestoreMeshFVF(mesh);
  // Read before effectShared is cleared further down, as it decides whether the shader fields go
  // too.
  const bool owned = !mesh->effectShared;
  // Each holder lets go of one use; the last one frees the effect.
  ReleaseMeshEffect(mesh);
  // These fields are cleared when the effect was the mesh's own. With a shared effect they are
  // left as they are.
  if (owned) {
    mesh->vertexShader = nullptr;
    mesh->declarationObject = nullptr;
    mesh->vertexShaderOn = 0;
    mesh->pixelShaderOn = 0;
  }
  mesh->effectShared = 0;
  mesh->effectFileName.clear();
}

// Lets go of a texture that is about to vanish, so no stage keeps a pointer to it. The stages'
// image numbers remain.
void ClearMeshTextureReference(MeshRecord* mesh, const platform::Texture* texture) {
  if (!mesh || !texture) return;
  for (TextureStageRecord& s : mesh->stages) {
    if (s.texture == texture) s.texture = nullptr;
  }
}

namespace {

// Offers each name tried for a texture, in order, to `use(path, safe)` until
// it takes one (returns true); `safe` when the part of the name that came
// from the model (the name, or the bare name) stays inside the game's
// folders. The folder is the caller's: beside the model it was loaded from,
// wherever that is. Names are made only as they are offered: the first one
// that serves ends the search without looking up the others.
//
// A name with folders that stays inside the game's folders is tried whole
// first: it names its picture where it lies (a player's skin in another
// player's folder), and a picture of the same name beside the model must not
// take its place. Then the search goes on as for any name, beside the model
// first.
template <class Use>
bool ForEachTextureCandidate(const char* name, const char* folder, Use&& use) {
  const std::string n = name ? name : "";
  const std::string f = folder ? folder : "";
  // The bare name: everything after the last separator or control character.
  size_t start = 0;
  for (size_t i = 0; i < n.size(); ++i) {
    const unsigned char c = static_cast<unsigned char>(n[i]);
    // A control character counts as a separator as well. For `skins\a.tga` the start ends up at 6
    // and the bare name is `a.tga`.
    if (c == '/' || c == '\\' || c < 32) start = i + 1;
  }
  const std::string b = n.substr(start);
  // Replaces the last four characters, taken as a dot and three letters. The string must have at
  // least four; the length tests below see to that before each use.
  auto dds = [](const std::string& s) { return s.substr(0, s.size() - 4) + ".dds"; };
  // Below a folder of the host (a model loaded by its absolute path) the
  // name's folders are the host's: its backslashes become slashes.
  const bool hostFolder = !f.empty() && f[0] == '/';
  // Joins prefix and name, then passes on the path with the verdict on the name. The verdict
  // covers `part` alone, because the prefix is the caller's own folder.
  auto offer = [&](const std::string& prefix, const std::string& part) {
    const bool safe = platform::fs::IsSafeRelativePath(part);
    std::string path = prefix + part;
    if (hostFolder && !prefix.empty()) {
      // The folder is already spelt as the host needs it, so the replacement starts behind it.
      std::replace(path.begin() + static_cast<std::ptrdiff_t>(prefix.size()), path.end(), '\\', '/');
      // The file as it is spelt on disk, where only the case differs.
      if (safe) {
        std::string found = FileBesideModel(prefix, part);
        if (!found.empty()) path = std::move(found);
      }
    }
    return use(Cut(std::move(path)), safe);
  };
  // With folder `models\` and name `skins\a.tga` the order is `skins\a.tga`, `models\a.tga`,
  // `models\a.dds`, `a.tga`, `models\skins\a.tga`, `models\skins\a.dds`. The name alone is skipped
  // later on if it was offered here.
  const bool wholeFirst =
      b.size() > 4 && n.find_first_of("/\\") != std::string::npos && platform::fs::IsSafeRelativePath(n);
  if (wholeFirst && offer("", n)) return true;
  if (offer(f, b)) return true;
  // Four characters or fewer leave no room for a name before a three-letter extension, so the
  // search ends after the folder was tried.
  if (b.size() <= 4) return false;
  if (offer(f, dds(b))) return true;
  if (!wholeFirst && offer("", n)) return true;
  if (offer("", b) || offer(f, n)) return true;
  return n.size() > 4 && offer(f, dds(n));
}

}  // namespace

// Gives the path of an existing file, or an empty string when there is none or the name may lead
// out of the folder. A game folder is joined as it stands, so it must end with its separator.
std::string FileBesideModel(const std::string& folder, const std::string& name) {
  if (name.empty() || !platform::fs::IsSafeRelativePath(name)) return std::string();
  if (folder.empty() || folder[0] != '/') {
    // Game paths match their components without regard to case already.
    return platform::fs::IsFile(folder + name) ? folder + name : std::string();
  }
  // A folder of the host: searched as the data tree is, and kept as its searches are.
  return platform::fs::FindFileBelowHostFolder(folder, name).value_or(std::string());
}

// Runs the same search as the loader but refuses each name, which makes it go through to the end.
// The list is in search order and may hold a path twice: without folders in the name, the bare and
// the full name are equal.
std::vector<std::string> TextureSearchCandidates(const char* name, const char* folder) {
  std::vector<std::string> out;
  ForEachTextureCandidate(name, folder, [&out](std::string path, bool) {
    out.push_back(std::move(path));
    return false;
  });
  return out;
}

// Keeps a name that passes the path check whole, folders included. Otherwise it is cut to its last
// part, so `C:\art\wood.tga` would become `wood.tga`; if that part fails too, the result is empty.
std::string ModelTextureName(const std::string& written) {
  if (platform::fs::IsSafeRelativePath(written)) return written;
  // Only the last component, after either slash or a drive's colon, is kept.
  const size_t cut = written.find_last_of("/\\:");
  std::string last = cut == std::string::npos ? written : written.substr(cut + 1);
  // A lone dot or two dots name folders and not a file, so they are turned down whatever the path
  // check says.
  if (last == "." || last == ".." || !platform::fs::IsSafeRelativePath(last)) return std::string();
  return last;
}

namespace {
// The innermost live MeshTextureLookups of this thread, or null when none is alive and each load
// searches anew.
thread_local MeshTextureLookups* g_textureLookups = nullptr;

// Stops at the first candidate that yields an image and returns its number, or 0. The caller must
// have checked `links` and its LoadOrFindImageEx.
int32_t LoadMeshTextureFileOnce(core::ModuleLinkTable* links, const char* name, const char* folder, int32_t divisor) {
  int32_t image = 0;
  ForEachTextureCandidate(name, folder, [&](const std::string& path, bool safe) {
    // A name from a model file may not reach outside the game's folders.
    if (path.empty() || !safe) return false;
    // A converter's texture made in memory is handed over from there.
    if (const ConvertedTexture* made = FindConvertedTexture(path)) {
      // When the bytes give no image, or the module cannot load from bytes, the search moves on to
      // the next name and does not look for this path on disk.
      image = links->image.LoadOrFindImageFromBytes
                  ? links->image.LoadOrFindImageFromBytes(path.c_str(), made->bytes.data(), made->bytes.size(), divisor)
                  : 0;
      return image != 0;
    }
    image = links->image.LoadOrFindImageEx(path.c_str(), divisor);
    return image != 0;
  });
  return image;
}
}  // namespace

// Each object remembers the one active before it and puts it back when destroyed. Nested ones must
// therefore end in reverse order and on the thread that made them, as local variables do.
MeshTextureLookups::MeshTextureLookups() : outer_(g_textureLookups) { g_textureLookups = this; }
MeshTextureLookups::~MeshTextureLookups() { g_textureLookups = outer_; }

// 0 can stand for "not kept" because LoadMeshTextureFile stores nonzero images alone.
int32_t MeshTextureLookups::Found(const std::string& key) const {
  const auto at = found_.find(key);
  return at == found_.end() ? 0 : at->second;
}

void MeshTextureLookups::Keep(std::string key, int32_t image) { found_.emplace(std::move(key), image); }

int32_t LoadMeshTextureFile(const char* name, const char* folder, int32_t divisor) {
  core::ModuleLinkTable* links = Links();
  // A stage without a texture name asks for no file.
  if (!links || !links->image.LoadOrFindImageEx || !name || !name[0]) return 0;
  std::string key;
  if (g_textureLookups) {
    // The zero characters keep the parts apart: without them name `ab` with folder `c` and name
    // `a` with folder `bc` would share a key. The divisor belongs to the key since it is passed on
    // to the image loader.
    key = std::string(name) + '\0' + (folder ? folder : "") + '\0' + std::to_string(divisor);
    if (const int32_t image = g_textureLookups->Found(key)) return image;
  }
  const int32_t image = LoadMeshTextureFileOnce(links, name, folder, divisor);
  // Failures are not kept, so a missing file is searched again at the next request.
  if (image != 0 && g_textureLookups) g_textureLookups->Keep(std::move(key), image);
  return image;
}

// Loads the textures of the multi-materials or of the stages and adjusts the material as `mode`
// asks. Names without an image are added to `missing` if the caller passed a list, once per use,
// so a name may occur several times.
void LoadMeshTextures(MeshRecord* mesh, const char* folder, int32_t mode, int32_t divisor, const char* prefix,
                      std::vector<std::string>* missing) {
  if (!mesh) return;
  auto notFound = [&](const char* name) {
    if (missing && name[0]) missing->emplace_back(name);
  };
  const bool copyAmbient = mode != 2 && mode != 3 && mode != 5;
  if (mesh->render->multiMaterialMode) {
    bool first = true;
    for (size_t i = 0; i < MultiCount(mesh); ++i) {
      MultiMaterialRecord& m = mesh->multiMaterials[i];
      int32_t image = LoadMeshTextureFile(m.textureFileName, folder, divisor);
      if (image == 0) notFound(m.textureFileName);
      if (image != 0 && mode == 0) m.material.diffuse = Colour4{1, 1, 1, 1};
      m.texture = image != 0 ? ImageTexture(image) : nullptr;
      // Comes after the diffuse was whitened, so in mode 0 a material with an image ends with a
      // white ambient too.
      if (copyAmbient) m.material.ambient = m.material.diffuse;
      // The first image found replaces all stages by a single one that carries its number.
      // FreeMeshTextures later reads that number from stage 0.
      if (image != 0 && first) {
        first = false;
        mesh->stages.clear();
        mesh->stages.resize(1);
        mesh->stages[0].imageNumber = image;
        mesh->stages[0].colourOperation = 4;
        mesh->stages[0].colourArgument1 = 2;
        SyncStageCount(mesh);
      }
    }
    if (mode == 5) mesh->MutableRender().materialOn = 1;
    return;
  }
  const size_t prefixLength = prefix ? std::strlen(prefix) : 0;
  for (size_t i = 0; i < mesh->stages.size(); ++i) {
    TextureStageRecord& s = mesh->stages[i];
    // A stage whose file name begins with the prefix is loaded with divisor 0 in place of the
    // caller's.
    const bool prefixed = prefix && std::strncmp(s.textureFileName, prefix, prefixLength) == 0;
    int32_t image = LoadMeshTextureFile(s.textureFileName, folder, prefixed ? 0 : divisor);
    // The operation and arguments stay as the loader of the model left them; the image number and
    // texture are emptied.
    if (image == 0) {
      notFound(s.textureFileName);
      s.imageNumber = 0;
      s.texture = nullptr;
      continue;
    }
    s.imageNumber = image;
    s.texture = ImageTexture(image);
    if (mode == 4) {
      if (i == 0) {
        s.colourOperation = 4;
        s.colourArgument1 = 2;
        s.colourArgument2 = 0;
      }
    } else if (mode != 2) {
      // Mode 3 keeps the stage's own operation and the diffuse colour and sets just the first
      // argument. Mode 2 does not come here and takes no more than the image and texture.
      if (mode != 3) s.colourOperation = 4;
      s.colourArgument1 = 2;
      if (mode != 3) mesh->MutableRender().material.diffuse = Colour4{1, 1, 1, 1};
    }
  }
  // Has to follow the loop, which may have turned the diffuse white. Modes 2, 3 and 4 keep the
  // ambient they had.
  if (mode != 2 && mode != 3 && mode != 4) mesh->MutableRender().material.ambient = mesh->render->material.diffuse;
}

// With multi-materials one image is deleted, that of stage 0, if its number is not 0. Otherwise
// each stage is visited and those with a negative number are deleted, while positive numbers are
// left alone.
void FreeMeshTextures(MeshRecord* mesh) {
  core::ModuleLinkTable* links = Links();
  if (!mesh || !links || !links->image.DeleteImage) return;
  if (mesh->render->multiMaterialMode) {
    if (!mesh->stages.empty() && mesh->stages[0].imageNumber != 0) links->image.DeleteImage(mesh->stages[0].imageNumber);
    return;
  }
  for (TextureStageRecord& s : mesh->stages) {
    if (s.imageNumber < 0) links->image.DeleteImage(s.imageNumber);
  }
}

// ---- Vertex access ----

int32_t GetMeshVertexCount(const MeshRecord* mesh) { return mesh ? mesh->vertexCount : 0; }
int32_t GetMeshIndexCount(const MeshRecord* mesh) { return mesh ? mesh->indexCount : 0; }
float GetMeshVertexPositionX(const MeshRecord* m, int32_t v) { return ReadFloat(m, v, kLayoutX, HasPosition); }
float GetMeshVertexPositionY(const MeshRecord* m, int32_t v) { return ReadFloat(m, v, kLayoutY, HasPosition); }
float GetMeshVertexPositionZ(const MeshRecord* m, int32_t v) { return ReadFloat(m, v, kLayoutZ, HasPosition); }
float GetMeshVertexNormalX(const MeshRecord* m, int32_t v) { return ReadFloat(m, v, kLayoutNX, HasNormal); }
float GetMeshVertexNormalY(const MeshRecord* m, int32_t v) { return ReadFloat(m, v, kLayoutNY, HasNormal); }
float GetMeshVertexNormalZ(const MeshRecord* m, int32_t v) { return ReadFloat(m, v, kLayoutNZ, HasNormal); }
uint32_t GetMeshVertexDiffuse(const MeshRecord* m, int32_t v) {
  FVFLayout l;
  if (!VertexLayout(m, v, &l) || !LayoutHasDiffuse(l)) return 0;
  uint32_t word;
  // Copied as bytes for the same reason as in the writers: the slot holds a packed colour and not
  // a float.
  std::memcpy(&word, VertexFloat(m, l, v, kLayoutDiffuse), 4);
  return word;
}
float GetMeshVertexU(const MeshRecord* m, int32_t v) { return ReadFloat(m, v, kLayoutU, HasSet0); }
float GetMeshVertexV(const MeshRecord* m, int32_t v) { return ReadFloat(m, v, kLayoutV, HasSet0); }
float GetMeshVertexSetU(const MeshRecord* m, int32_t v, int32_t set) {
  FVFLayout l;
  if (!VertexLayout(m, v, &l) || !LayoutHasTextureSet(l, set)) return 0;
  // The U entries of the sets follow one another in the layout, and so do the V entries, so the
  // set number is simply added.
  return *VertexFloat(m, l, v, kLayoutU + set);
}
float GetMeshVertexSetV(const MeshRecord* m, int32_t v, int32_t set) {
  FVFLayout l;
  if (!VertexLayout(m, v, &l) || !LayoutHasTextureSet(l, set)) return 0;
  return *VertexFloat(m, l, v, kLayoutV + set);
}

// Writes nothing, and leaves the changed mark alone, when the vertex is out of range or the format
// has no position.
void SetMeshVertexPosition(MeshRecord* m, int32_t v, float x, float y, float z) {
  FVFLayout l;
  if (!VertexLayout(m, v, &l) || !LayoutHasPosition(l)) return;
  *VertexFloat(m, l, v, kLayoutX) = x;
  *VertexFloat(m, l, v, kLayoutY) = y;
  *VertexFloat(m, l, v, kLayoutZ) = z;
  m->verticesChanged = 1;
}
void SetMeshVertexNormal(MeshRecord* m, int32_t v, float nx, float ny, float nz) {
  FVFLayout l;
  if (!VertexLayout(m, v, &l) || !LayoutHasNormal(l)) return;
  *VertexFloat(m, l, v, kLayoutNX) = nx;
  *VertexFloat(m, l, v, kLayoutNY) = ny;
  *VertexFloat(m, l, v, kLayoutNZ) = nz;
  m->verticesChanged = 1;
}
void SetMeshVertexDiffuse(MeshRecord* m, int32_t v, uint32_t argb) {
  FVFLayout l;
  if (!VertexLayout(m, v, &l) || !LayoutHasDiffuse(l)) return;
  std::memcpy(VertexFloat(m, l, v, kLayoutDiffuse), &argb, 4);
  m->verticesChanged = 1;
}
// Reaches set 0 alone; ScrollMeshUV and ScaleMeshUV take a set number.
void SetMeshVertexUV(MeshRecord* m, int32_t v, float u, float vv) {
  FVFLayout l;
  if (!VertexLayout(m, v, &l) || !LayoutHasTextureSet(l, 0)) return;
  *VertexFloat(m, l, v, kLayoutU) = u;
  *VertexFloat(m, l, v, kLayoutV) = vv;
  m->verticesChanged = 1;
}

// ---- Texture coordinates ----

namespace {
// The set may be changed: the format has 1 to 3 sets and at least set + 1 of them.
bool UVSetAllowed(const MeshRecord* mesh, int32_t set) {
  // Counts the sets from 0 up to the first missing one. With two sets 0 and 1 are accepted and 2
  // is refused; with four sets even set 0 is refused.
  FVFLayout l;
  if (!mesh || set < 0 || set > 2 || !GetFVFLayout(mesh, &l)) return false;
  int32_t sets = 0;
  while (sets < kMaxTextureSets && LayoutHasTextureSet(l, sets)) ++sets;
  return sets >= 1 && sets <= 3 && set < sets;
}
}  // namespace

void ScrollMeshUV(MeshRecord* mesh, int32_t set, float du, float dv) {
  if (!UVSetAllowed(mesh, set)) return;
  ForEachVertex(mesh, [&](const FVFLayout& l, int32_t v) {
    *VertexFloat(mesh, l, v, kLayoutU + set) += du;
    *VertexFloat(mesh, l, v, kLayoutV + set) += dv;
  });
}

// Multiplies the stored coordinates, so the scaling is about 0, 0 and builds up: 2 applied twice
// gives 4.
void ScaleMeshUV(MeshRecord* mesh, int32_t set, float su, float sv) {
  if (!UVSetAllowed(mesh, set)) return;
  ForEachVertex(mesh, [&](const FVFLayout& l, int32_t v) {
    *VertexFloat(mesh, l, v, kLayoutU + set) *= su;
    *VertexFloat(mesh, l, v, kLayoutV + set) *= sv;
  });
}

// ---- Shaders and capabilities ----

bool DeviceHasVertexShaders() {
  platform::Device* device = Device();
  // The version has its major number in the high byte, so 0x0101 is 1.1 and a plain comparison
  // lets 0x0200 through. Without a device the answer is false.
  return device && device->GetCaps().vertexShaderVersion >= 0x0101;
}

bool DeviceHasPixelShaders() {
  platform::Device* device = Device();
  return device && device->GetCaps().pixelShaderVersion >= 0x0101;
}

// Gets the mesh ready to take a shader. The effect is gone afterwards even if the result is false
// for want of vertex shaders.
bool PrepareMeshForShader(MeshRecord* mesh, int32_t stageCount) {
  if (!mesh) return false;
  RemoveMeshEffect(mesh);
  if (!DeviceHasVertexShaders()) return false;
  if (stageCount > 0) EnsureMeshTextureStages(mesh, stageCount - 1);
  // Stored once, so a later call cannot replace the first format kept. The effect goes first
  // because its removal may bring the mesh's format back.
  if (mesh->savedVertexFormat == 0) mesh->savedVertexFormat = mesh->vertexFormat;
  return true;
}

// Resets the texturing, then stores the shader and sets up the stages it uses. Without vertex
// shader support the reset has still happened, but the shader fields are not written.
void SetMeshVertexShader(MeshRecord* mesh, void* shader, void* declarationObject, int32_t stageCount) {
  if (!mesh) return;
  ResetMeshTexturing(mesh);
  if (!PrepareMeshForShader(mesh, stageCount)) return;
  mesh->vertexShader = shader;
  mesh->declarationObject = declarationObject;
  mesh->vertexShaderOn = 1;
  for (int32_t i = 0; i < stageCount && static_cast<size_t>(i) < mesh->stages.size(); ++i) {
    TextureStageRecord& s = mesh->stages[static_cast<size_t>(i)];
    s.stage = i;
    s.colourOperation = 4;
    s.colourArgument1 = 2;
    // Stage 0 gets second argument 0, and each later one gets 1.
    s.colourArgument2 = i == 0 ? 0 : 1;
    s.texCoordMode = 0;
  }
}

void ClearMeshVertexShader(MeshRecord* mesh) {
  if (!mesh) return;
  // The shader code made these device objects and releases them; the mesh lets go.
  mesh->vertexShaderOn = 0;
  mesh->vertexShader = nullptr;
  mesh->declarationObject = nullptr;
}

// Keeps the pointer and switches it on without asking the device; DeviceHasPixelShaders is there
// for the caller to ask first.
void SetMeshPixelShader(MeshRecord* mesh, void* shader) {
  if (!mesh) return;
  mesh->pixelShader = shader;
  mesh->pixelShaderOn = 1;
}

void ClearMeshPixelShader(MeshRecord* mesh) {
  if (!mesh) return;
  mesh->pixelShader = nullptr;
  mesh->pixelShaderOn = 0;
}

}  // namespace engine::object3d
