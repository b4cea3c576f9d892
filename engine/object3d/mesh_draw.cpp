/*
 * Draws meshes on the platform device while sending as few state changes as possible. DrawMesh
 * brings render states, buffers, and the shader or vertex layout into line with the mesh, then
 * draws it through its effect, as a flat colour, or with its texture stages. The cache member and
 * a separate material cache hold what was last sent, so they must agree with the device or a
 * needed change is skipped. The pass functions set that common ground: ResetRenderStates and
 * BeginPassStates establish known values, and EndPassStates puts back what the meshes altered.
 * MeshesDrawAlike tells which meshes can follow another in one draw call.
 */
#include "engine/object3d/mesh_draw.h"

#include <algorithm>
#include <cstring>
#include <iterator>

#include "engine/camera/camera_record.h"
#include "engine/core/core_data.h"
#include "engine/effects/mesh/effect_commands.h"
#include "engine/effects/mesh/special_effect.h"
#include "engine/object3d/library.h"
#include "engine/object3d/render_queue.h"

namespace engine::object3d {

namespace pm = platform::math;
using platform::RenderState;
using platform::Result;
using platform::SamplerState;
using platform::TextureStageState;
using TSS = platform::TextureStageState;

// Stage numbers are checked against this limit before they reach the device; a stage record
// outside 0 to 7 is skipped.
constexpr uint32_t kDeviceStages = 8;

// ---- Effect hooks ----

bool MeshEffectRunnable(const MeshRecord* mesh) {
  // An effect that is not loaded or has no current technique does not count, and DrawMesh then
  // draws the mesh with its ordinary texture stages.
  const cSpecialEffect* effect = MeshSpecialEffect(mesh);
  return effect && effect->effect && effect->effect->GetCurrentTechnique() != 0;
}
int32_t BeginMeshEffect(MeshRecord* mesh, const platform::DeviceMatrix& world) {
  cSpecialEffect* effect = MeshSpecialEffect(mesh);
  // The result is the number of passes. Without an effect it is 0, which makes the pass loop in
  // DrawMesh run no times.
  return effect ? effect->Begin(mesh, world) : 0;
}
bool BeginMeshEffectPass(MeshRecord* mesh, int32_t pass) {
  cSpecialEffect* effect = MeshSpecialEffect(mesh);
  if (!effect || !effect->effect) return false;
  // A pass that names a render target draws into the effect's texture.
  BeginRenderTargetPass(*effect, pass);
  // The render target is put in place before the pass opens; EndMeshEffectPass undoes the two in
  // the reverse order.
  return effect->effect->BeginPass(static_cast<uint32_t>(pass));
}
void EndMeshEffectPass(MeshRecord* mesh) {
  cSpecialEffect* effect = MeshSpecialEffect(mesh);
  if (!effect || !effect->effect) return;
  // The pass is closed while its render target is still in place, and the target is ended
  // afterwards.
  effect->effect->EndPass();
  EndRenderTargetPass(*effect);
}
void EndMeshEffect(MeshRecord* mesh) {
  if (cSpecialEffect* effect = MeshSpecialEffect(mesh)) effect->End();
}

// Turns a vertex declaration into the equivalent vertex format code, or returns 0 when no code
// describes it. The first loop collects the flags and refuses elements that a code cannot express.
// The second compares the offsets, because a code also fixes the order in which the parts are
// stored.
uint32_t DeclarationFvf(const VertexElement* declaration) {
  // Usages: 0 position, 3 normal, 4 point size, 5 texture coordinate, 9 transformed position, 10 colour.
  // Types: 0..3 one to four floats, 4 a D3DCOLOR.
  uint32_t fvf = 0;
  int32_t texSets = 0;
  uint32_t texSizes = 0;
  for (int32_t i = 0; i < kDeclarationElements && declaration[i].stream != kDeclarationEnd.stream; ++i) {
    const VertexElement& e = declaration[i];
    // A format code describes one stream of plain elements, so a second stream or a tessellation
    // method rules it out.
    if (e.stream != 0 || e.method != 0) return 0;
    switch (e.usage) {
      case 0:
        // Type 2 is three floats, the one form a plain position can take in a code; the
        // transformed position below needs four.
        if (e.usageIndex != 0 || e.type != 2) return 0;
        fvf |= platform::fvf::kXyz;
        break;
      case 9:
        if (e.usageIndex != 0 || e.type != 3) return 0;
        fvf |= platform::fvf::kXyzRhw;
        break;
      case 3:
        if (e.usageIndex != 0 || e.type != 2) return 0;
        fvf |= platform::fvf::kNormal;
        break;
      case 4:
        if (e.type != 0) return 0;
        fvf |= platform::fvf::kPSize;
        break;
      case 10:
        // Colour 0 is the diffuse colour and colour 1 the specular; a code has no place for a
        // third.
        if (e.type != 4 || e.usageIndex > 1) return 0;
        fvf |= e.usageIndex == 0 ? platform::fvf::kDiffuse : platform::fvf::kSpecular;
        break;
      case 5: {
        // Texture sets must be numbered 0, 1, 2 in the order they appear, since the code stores
        // just how many there are. A declaration that starts with set 1 is refused, as texSets is
        // still 0.
        if (e.usageIndex != texSets || e.usageIndex >= 8 || e.type > 3) return 0;
        static constexpr uint32_t kSizeCode[4] = {3, 0, 1, 2};  // 1..4 floats
        // Each set has two bits from bit 16 upwards, and two floats are coded as 0. For set 1 with
        // three floats, type 2 gives code 1, shifted by 18, which adds 0x40000.
        texSizes |= kSizeCode[e.type] << (16 + 2 * e.usageIndex);
        ++texSets;
        break;
      }
      default: return 0;
    }
  }
  fvf |= platform::fvf::Tex(static_cast<uint32_t>(texSets)) | texSizes;
  // The offsets must be those the code implies.
  platform::VertexLayout layout = platform::LayoutOf(fvf);
  // With position, normal and one texture set, the code implies offsets 0, 12 and 24. A
  // declaration that stores the texture coordinates at 12 and the normal at 20 has the same flags
  // but fails here, because its normal is not at 12.
  for (int32_t i = 0; i < kDeclarationElements && declaration[i].stream != kDeclarationEnd.stream; ++i) {
    const VertexElement& e = declaration[i];
    // The first loop has already refused usages other than those below, so the switch sets this
    // for the elements that get here.
    int32_t want = -1;
    switch (e.usage) {
      case 0: case 9: want = layout.position; break;
      case 3: want = layout.normal; break;
      case 4: want = layout.pointSize; break;
      case 10: want = e.usageIndex == 0 ? layout.diffuse : layout.specular; break;
      case 5: want = layout.tex[e.usageIndex]; break;
    }
    if (want != e.offset) return 0;
  }
  return fvf;
}

namespace {

// MeshesDrawAlike compares materials in this form too, so two materials count as equal when the
// device would receive the same values.
platform::Material DeviceMaterial(const MaterialValues& m) {
  platform::Material d;
  d.diffuse = {m.diffuse.r, m.diffuse.g, m.diffuse.b, m.diffuse.a};
  d.ambient = {m.ambient.r, m.ambient.g, m.ambient.b, m.ambient.a};
  d.specular = {m.specular.r, m.specular.g, m.specular.b, m.specular.a};
  d.emissive = {m.emissive.r, m.emissive.g, m.emissive.b, m.emissive.a};
  d.power = m.power;
  return d;
}

// Used for a mesh that brings no material of its own, and by ResetRenderStates as the starting
// material.
platform::Material DefaultMaterial() {
  platform::Material d;
  d.diffuse = {1, 1, 1, 1};
  d.ambient = {1, 1, 1, 1};
  d.power = 10.0f;
  return d;
}

// The last material sent (materials go only when they change).
struct MaterialCache {
  // While this is false the held material means nothing, and the next mesh sends both its material
  // and the colour source states.
  bool valid = false;
  // Whether the last mesh brought its own material. It is kept apart from the values because the
  // colour source states depend on it: a mesh material equal to the default one still needs them
  // switched.
  bool on = false;
  platform::Material material;
  // The mip bias has its own flag, so that a reset can hold a known material while the bias is
  // still unknown.
  bool mipBiasValid = false;
  float mipBias = 0;
};
// One cache for the whole program, so it assumes that the draws go to a single device.
MaterialCache& Materials() {
  static MaterialCache cache;
  return cache;
}

// The blend pair of a ghost mode; false for modes without one.
bool GhostBlend(int32_t mode, platform::Blend* source, platform::Blend* dest) {
  using B = platform::Blend;
  // In mode 2 the result is source times source plus what is on the screen; in mode 0 it is the
  // source plus the screen dimmed by the source's colour. For an unknown mode the two outputs are
  // not written, so callers must test the result.
  switch (mode) {
    case 0: *source = B::One; *dest = B::InvSrcColor; return true;
    case 1: *source = B::Zero; *dest = B::SrcColor; return true;
    case 2: *source = B::SrcColor; *dest = B::One; return true;
    case 3: *source = B::SrcAlpha; *dest = B::SrcAlpha; return true;
    case 4: *source = B::SrcColor; *dest = B::DestColor; return true;
    case 5: *source = B::DestColor; *dest = B::SrcColor; return true;
    default: return false;
  }
}

// Both the count and the array are needed; a mesh failing either is drawn from its vertices alone.
bool Indexed(const MeshRecord* mesh) { return mesh->indexCount > 0 && !mesh->indices.empty(); }

// Multi-material ranges lie inside the mesh's index array.
bool MultiMaterialsSound(const MeshRecord* mesh) {
  if (mesh->multiMaterialCount < 0 || static_cast<size_t>(mesh->multiMaterialCount) > mesh->multiMaterials.size()) {
    return false;
  }
  for (int32_t i = 0; i < mesh->multiMaterialCount; ++i) {
    const MultiMaterialRecord& m = mesh->multiMaterials[static_cast<size_t>(i)];
    // The sum is made in 64 bits so that large counts cannot wrap round and pass the test. A range
    // of 10 triangles from index 30 ends at 60, which fits a mesh of 60 indices but not one of 59.
    int64_t end = static_cast<int64_t>(m.firstIndex) + static_cast<int64_t>(m.primitiveCount) * 3;
    if (m.firstIndex < 0 || m.primitiveCount < 0 || end > mesh->indexCount) return false;
  }
  return true;
}

// One stage's fields of the key; false for a stage whose states depend on
// more than the key holds (coordinates made from the camera's view).
bool StageKeyFields(const TextureStageRecord& rec, int32_t* fields) {
  if (rec.texCoordMode == 1 || rec.texCoordMode == 2) return false;
  const int32_t values[kKeyedStageFields] = {rec.stage,           rec.colourOperation, rec.colourArgument0,
                                             rec.colourArgument1, rec.colourArgument2, rec.resultArgument,
                                             rec.addressU,        rec.addressV,        rec.magFilter,
                                             rec.minFilter,       rec.mipFilter,       rec.texCoordMode};
  // The order of these values is the layout of the key. KeyStageStates stores it and
  // StageStatesAre compares it byte for byte, so a new state belongs in this one list. Textures
  // are left out because DrawMesh sends them separately.
  std::copy(std::begin(values), std::end(values), fields);
  return true;
}

// The key of the mesh's stage states; false when they depend on more than
// the key holds.
bool KeyStageStates(const MeshRecord* mesh, uint8_t instanceAlpha, uint8_t stageZeroTextureFactor,
                    StageStatesKey* key) {
  const size_t count = mesh->stages.size();
  // An alpha factor also sets the texture factor and an argument on stage 0, neither of which has
  // a field in the key, so such a mesh cannot be recognised by it.
  if (count > static_cast<size_t>(kKeyedStages) || mesh->render->alphaFactorOn) return false;
  key->count = static_cast<int32_t>(count);
  key->pixelShaderOn = mesh->pixelShaderOn ? 1 : 0;
  key->instanceAlpha = instanceAlpha;
  key->stageZeroTextureFactor = stageZeroTextureFactor;
  // A refusal part way leaves the key half filled, so its content counts only when the result is
  // true.
  for (size_t i = 0; i < count; ++i)
    if (!StageKeyFields(mesh->stages[i], key->fields[i])) return false;
  return true;
}

// Whether the mesh's stage states are those of `held` (a key KeyStageStates
// made): the same answer as making the mesh's whole key and comparing the
// two, stage by stage without making the key.
bool StageStatesAre(const MeshRecord* mesh, uint8_t instanceAlpha, uint8_t stageZeroTextureFactor,
                    const StageStatesKey& held) {
  // The counts must agree before the held fields are looked at; a held key with a negative count
  // matches no mesh.
  const size_t count = mesh->stages.size();
  if (held.count < 0 || count != static_cast<size_t>(held.count) || count > static_cast<size_t>(kKeyedStages)) {
    return false;
  }
  if (held.pixelShaderOn != (mesh->pixelShaderOn ? 1 : 0) || held.instanceAlpha != instanceAlpha ||
      held.stageZeroTextureFactor != stageZeroTextureFactor || mesh->render->alphaFactorOn) {
    return false;
  }
  for (size_t i = 0; i < count; ++i) {
    int32_t fields[kKeyedStageFields];
    // The fields are plain 32-bit integers without gaps between them, which is what makes a byte
    // comparison exact.
    if (!StageKeyFields(mesh->stages[i], fields) || std::memcmp(fields, held.fields[i], sizeof fields) != 0) return false;
  }
  return true;
}

// How many vertices to move on after a number of primitives. After 100 primitives a triangle list
// goes on at vertex 300, a line list at 200 and a point list at 100; in a strip each further
// primitive begins one vertex later.
uint32_t StartAfter(platform::PrimitiveType type, uint32_t primitives) {
  switch (type) {
    case platform::PrimitiveType::TriangleList: return primitives * 3;
    case platform::PrimitiveType::LineList: return primitives * 2;
    default: return primitives;
  }
}

}  // namespace

// ---- Mesh drawing ----

inline platform::Device* ObjectManager::MeshDevice() const { return drawDevice_ ? drawDevice_ : QueueDevice(); }

// A visible mesh that has a place in the buffers is drawn for any camera. A hidden one depends on
// its drawMode: 0 keeps it out everywhere, 1 leaves it out for camera 0 alone, and other values
// draw it regardless.
bool MeshDrawn(const MeshRecord* mesh, int32_t cameraNumber) {
  if (!mesh || !mesh->bufferPlace) return false;
  if (!mesh->visible) {
    if (mesh->drawMode == 0) return false;
    if (mesh->drawMode == 1 && cameraNumber == 0) return false;
  }
  return true;
}

namespace {

// A mesh that can share its draw with others: indexed triangles of a vertex
// format code, with nothing but its own settings to set up.
bool PlainIndexed(const MeshRecord* m) {
  // Effects, shaders and multi-materials set up more than MeshesDrawAlike compares. A vertex
  // format of 0 stands for a separate declaration, which is not compared either, so such meshes
  // are drawn alone.
  const BufferPlace* place = m->bufferPlace;
  return place && place->indexBuffer && Indexed(m) && !m->effect && !m->render->multiMaterialMode &&
         !m->vertexShaderOn && !m->pixelShaderOn && m->vertexFormat != 0 &&
         static_cast<platform::PrimitiveType>(place->primitiveType) == platform::PrimitiveType::TriangleList;
}

// Wider than the stage key: the image and both textures count here too, because a follower is
// drawn with the textures already bound for the first mesh.
bool SameStage(const TextureStageRecord& a, const TextureStageRecord& b) {
  return a.imageNumber == b.imageNumber && a.texture == b.texture && a.extraTexture == b.extraTexture &&
         a.stage == b.stage && a.colourOperation == b.colourOperation && a.colourArgument0 == b.colourArgument0 &&
         a.colourArgument1 == b.colourArgument1 && a.colourArgument2 == b.colourArgument2 &&
         a.resultArgument == b.resultArgument && a.addressU == b.addressU && a.addressV == b.addressV &&
         a.magFilter == b.magFilter && a.minFilter == b.minFilter && a.mipFilter == b.mipFilter &&
         a.texCoordMode == b.texCoordMode;
}

}  // namespace

// Two meshes are alike when drawing the second needs no change of state after the first: the same
// buffers, vertex size and format, equal render settings and equal stages. Their positions within
// the buffers may differ, since those go along with the draw call.
bool MeshesDrawAlike(const MeshRecord* a, const MeshRecord* b) {
  if (!a || !b || !PlainIndexed(a) || !PlainIndexed(b)) return false;
  const BufferPlace& pa = *a->bufferPlace;
  const BufferPlace& pb = *b->bufferPlace;
  if (pa.vertexBuffer != pb.vertexBuffer || pa.indexBuffer != pb.indexBuffer || pa.vertexSize != pb.vertexSize ||
      pa.keepLook != pb.keepLook || a->vertexFormat != b->vertexFormat)
    return false;
  const MeshRenderSettings& ra = a->render.Get();
  const MeshRenderSettings& rb = b->render.Get();
  // Settings held in common are equal by nature, so the long comparison is skipped for them.
  if (!a->render.SharesWith(b->render)) {
    if (ra.wireframe != rb.wireframe || ra.lighting != rb.lighting || ra.culling != rb.culling ||
        ra.cullMode != rb.cullMode || ra.fog != rb.fog || ra.ambient != rb.ambient ||
        ra.transparency != rb.transparency || ra.alphaTestReference != rb.alphaTestReference ||
        ra.alphaFactorOn != rb.alphaFactorOn || ra.alphaFactor != rb.alphaFactor || ra.ghost != rb.ghost ||
        ra.ghostMode != rb.ghostMode || ra.depthRead != rb.depthRead || ra.depthWrite != rb.depthWrite ||
        ra.depthBiasOn != rb.depthBiasOn || ra.depthBias != rb.depthBias ||
        ra.slopeScaleDepthBias != rb.slopeScaleDepthBias || ra.materialOn != rb.materialOn ||
        ra.mipMapBias != rb.mipMapBias)
      return false;
    // Materials matter only when they are on, and the comparison above has already shown that both
    // meshes agree on that.
    if (ra.materialOn && !(DeviceMaterial(ra.material) == DeviceMaterial(rb.material))) return false;
  }
  if (a->stages.size() != b->stages.size()) return false;
  // Stages are compared by position, so the same stages listed in another order do not match.
  for (size_t i = 0; i < a->stages.size(); ++i)
    if (!SameStage(a->stages[i], b->stages[i])) return false;
  return true;
}

// Followers are drawn with this mesh's states and are not checked here, so they must be meshes
// that MeshesDrawAlike accepts together with it. True also covers a mesh with nothing to draw and
// a draw the device refused; false means that the device or core data is missing, or that a state
// step failed.
bool ObjectManager::DrawMesh(MeshRecord* mesh, const std::vector<MeshRecord*>* followers) {
  BufferPlace* place = mesh ? mesh->bufferPlace : nullptr;
  if (!place) return true;
  platform::Device* device = QueueDevice();
  core::CoreData* core = core::GetCoreData();
  if (!device || !core) return false;
  // The camera matters only to a mesh that is not visible.
  if (!mesh->visible && !MeshDrawn(mesh, PassCameraNumber())) return true;
  // The state steps below take the device and the core's data from here
  // rather than asking the other modules for them at each step.
  struct DrawDevice {
    // The earlier device and core pointers are captured before the two assignments below, and the
    // destructor puts them back on each way out, the early returns included.
    ObjectManager& q;
    platform::Device* before;
    core::CoreData* coreBefore;
    ~DrawDevice() {
      q.drawDevice_ = before;
      q.drawCore_ = coreBefore;
    }
  } drawDevice{*this, drawDevice_, drawCore_};
  drawDevice_ = device;
  drawCore_ = core;
  // An empty list is treated as no list, so the later tests need just the pointer.
  if (followers && followers->empty()) followers = nullptr;
  if (mesh->render->multiMaterialMode && !MultiMaterialsSound(mesh)) [[unlikely]] return true;  // refused: nothing drawn
  // False in a flat colour pass, except for a mesh marked keepLook. It governs more than effects:
  // multi-material drawing and the choice of the flat colour set-up hang on it as well.
  bool useEffects = !(flatColourMode && !place->keepLook);
  // The steps stop at the first failure, and then nothing is drawn.
  if (!SetMeshRenderStates(mesh) || !SetMeshStreams(mesh) || !SetMeshShaderState(mesh)) return false;

  auto type = static_cast<platform::PrimitiveType>(place->primitiveType);
  if (type == platform::PrimitiveType::PointList) [[unlikely]] {
    // Points are sized from the mesh's bounds, with 50 standing in for a radius of 0. A radius of
    // 50 gives a size of 0.5 and an upper limit of 50. With scale factors A and B at 0 and C at 2,
    // the size on screen shrinks in proportion to the distance.
    float radius = mesh->bounds->radius == 0.0f ? 50.0f : mesh->bounds->radius;
    device->SetRenderState(RenderState::PointSpriteEnable, 1u);
    device->SetRenderState(RenderState::PointSize, platform::FloatBits(radius / 100.0f));
    device->SetRenderState(RenderState::PointSizeMin, platform::FloatBits(0.0f));
    device->SetRenderState(RenderState::PointSizeMax, platform::FloatBits(radius));
    device->SetRenderState(RenderState::PointScaleA, platform::FloatBits(0.0f));
    device->SetRenderState(RenderState::PointScaleB, platform::FloatBits(0.0f));
    device->SetRenderState(RenderState::PointScaleC, platform::FloatBits(2.0f));
    device->SetRenderState(RenderState::PointScaleEnable, 1u);
  }

  bool effect = mesh->effect && useEffects && MeshEffectRunnable(mesh);
  int32_t passes = 1;
  // The effect receives the world matrix that is on the device now, so the caller must have set it
  // before the draw.
  if (effect) passes = BeginMeshEffect(mesh, device->GetTransform(platform::TransformState::World));

  for (int32_t pass = 0; pass < passes; ++pass) {
    if (flatColourMode && !useEffects) [[unlikely]] {
      // The textures come off and stage 0 passes on just the texture factor, so the mesh comes out
      // in flatColour whatever its own look is.
      for (uint32_t s = 0; s < kDeviceStages; ++s) device->SetTexture(s, nullptr);
      device->SetTextureStageState(0, TSS::ColorOp, platform::TextureOp::SelectArg1);
      device->SetTextureStageState(0, TSS::ColorArg1, platform::ta::kTFactor);
      device->SetTextureStageState(0, TSS::AlphaOp, platform::TextureOp::Disable);
      for (uint32_t s = 1; s < kDeviceStages; ++s) {
        device->SetTextureStageState(s, TSS::ColorOp, platform::TextureOp::Disable);
      }
      device->SetRenderState(RenderState::TextureFactor, flatColour);
      device->SetRenderState(RenderState::FogColor, savedFogColour);
      cache.lastTextureKey = kNoTextureKey;
      // Claiming that eight stages are in use makes the next mesh with fewer stages switch the
      // rest off. A mesh with one stage then disables stages 1 to 7.
      cache.stagesInUse = static_cast<int32_t>(kDeviceStages);
    } else if (effect) [[unlikely]] {
      // Fog is switched off on the device without telling the cache; the line after the pass loop
      // relies on cache.fog still holding the mesh's own setting.
      device->SetRenderState(RenderState::FogEnable, 0u);
      BeginMeshEffectPass(mesh, pass);
    } else {
      SetMeshTextureStages(mesh);
      if (mesh->stages.empty()) [[unlikely]] {
        // Without stages, the texture of the last mesh would stay bound and show on this one.
        device->SetTexture(0, nullptr);
        cache.lastTextureKey = 0;
      } else {
        cache.textureKey = mesh->stages[0].imageNumber;
        // The key is the image on stage 0 and says nothing about the other stages, so a mesh with
        // several stages sends its textures each time.
        if (cache.textureKey != cache.lastTextureKey || mesh->stages.size() > 1) [[unlikely]] {
          for (const TextureStageRecord& stage : mesh->stages) {
            // A stage's own texture comes before extraTexture. If both are null, the stage is
            // cleared.
            platform::Texture* texture = stage.texture ? stage.texture : stage.extraTexture;
            if (stage.stage < 0 || stage.stage >= static_cast<int32_t>(kDeviceStages)) continue;
            if (device->SetTexture(static_cast<uint32_t>(stage.stage), texture) != Result::Ok) break;
          }
          cache.lastTextureKey = cache.textureKey;
        }
      }
    }

    bool refused = false;
    if (!Indexed(mesh)) [[unlikely]] {
      // A negative count would turn into a huge one in the conversion, so it is raised to 0 first.
      auto count = static_cast<uint32_t>(std::max(place->primitiveCount, 0));
      // A draw without indices has no separate base vertex argument, so the two offsets are added
      // here.
      auto start = static_cast<uint32_t>(place->baseVertex + place->firstVertex);
      if (count > 0 && device->DrawPrimitive(type, start, count) != Result::Ok) {
        for (uint32_t done = 0; done < count;) {
          // When the device refuses the whole draw, it is tried again in pieces of at most
          // kPrimitivePiece primitives, with the last piece taking what is left. A piece that is
          // refused ends the attempt.
          uint32_t piece = std::min(kPrimitivePiece, count - done);
          if (device->DrawPrimitive(type, start + StartAfter(type, done), piece) != Result::Ok) break;
          done += piece;
        }
      }
      core->FramePolygonCount += static_cast<int32_t>(count);
      core->FrameDrawCount += 1;
    } else if (mesh->render->multiMaterialMode && useEffects) [[unlikely]] {
      for (int32_t i = 0; i < mesh->multiMaterialCount && !refused; ++i) {
        MultiMaterialRecord& m = mesh->multiMaterials[static_cast<size_t>(i)];
        // Each range brings its own texture and material in place of the mesh's. Its first index
        // counts from the start of the mesh, so the place's offset is added: 600 for the mesh and
        // 30 for the range start the draw at 630.
        device->SetTexture(0, m.texture);
        SetMeshMaterial(mesh, &m.material);
        if (m.primitiveCount != 0 &&
            device->DrawIndexedPrimitive(type, place->baseVertex, static_cast<uint32_t>(place->firstVertex),
                                         static_cast<uint32_t>(place->vertexCount),
                                         static_cast<uint32_t>(place->firstIndex + m.firstIndex),
                                         static_cast<uint32_t>(m.primitiveCount)) != Result::Ok) {
          refused = true;
          break;
        }
        core->FramePolygonCount += m.primitiveCount;
        core->FrameDrawCount += 1;
      }
      // Stage 0 now holds the texture of the last range, which the key does not describe, so the
      // next mesh must bind its own.
      cache.lastTextureKey = kNoTextureKey;
    } else if (followers && !effect && !flatColourMode) [[unlikely]] {
      // The mesh and its followers in one call; a run the device refuses is
      // left out, as its own draw would be.
      runs.clear();
      // Each run carries its own base vertex and index range, which is how meshes at different
      // places in the same buffers fit in one call.
      auto add = [&](const BufferPlace* p) {
        runs.push_back(platform::IndexedRun{p->baseVertex, static_cast<uint32_t>(p->firstVertex),
                                            static_cast<uint32_t>(p->vertexCount), static_cast<uint32_t>(p->firstIndex),
                                            static_cast<uint32_t>(std::max(p->primitiveCount, 0))});
      };
      add(place);
      for (const MeshRecord* next : *followers) add(next->bufferPlace);
      if (device->DrawIndexedRuns(type, runs.data(), static_cast<uint32_t>(runs.size())) != Result::Ok) {
        refused = true;
      } else {
        for (const platform::IndexedRun& r : runs) core->FramePolygonCount += static_cast<int32_t>(r.count);
        // One call is made, but each run counts as a draw, so the counter agrees with drawing the
        // meshes one by one.
        core->FrameDrawCount += static_cast<int32_t>(runs.size());
      }
    } else {
      if (device->DrawIndexedPrimitive(type, place->baseVertex, static_cast<uint32_t>(place->firstVertex),
                                       static_cast<uint32_t>(place->vertexCount),
                                       static_cast<uint32_t>(place->firstIndex),
                                       static_cast<uint32_t>(std::max(place->primitiveCount, 0))) != Result::Ok) {
        refused = true;
      } else {
        core->FramePolygonCount += place->primitiveCount;
        core->FrameDrawCount += 1;
      }
      // Followers of a mesh drawn another way (an effect's passes, the flat
      // colour pass) are drawn one by one with its states.
      if (followers && !refused) {
        // This stands inside the pass loop, so each effect pass covers the mesh and its followers
        // before the next pass opens. A follower the device refuses is passed over and does not
        // stop the rest.
        for (const MeshRecord* next : *followers) {
          const BufferPlace* p = next->bufferPlace;
          if (device->DrawIndexedPrimitive(type, p->baseVertex, static_cast<uint32_t>(p->firstVertex),
                                           static_cast<uint32_t>(p->vertexCount), static_cast<uint32_t>(p->firstIndex),
                                           static_cast<uint32_t>(std::max(p->primitiveCount, 0))) == Result::Ok) {
            core->FramePolygonCount += p->primitiveCount;
            core->FrameDrawCount += 1;
          }
        }
      }
    }
    // The pass is closed before the refused test, so a failed draw does not leave it open.
    if (effect) EndMeshEffectPass(mesh);
    if (refused) break;
  }

  // The effect passes ran with fog off while the cache still says on; this brings the device back
  // into line with it.
  if (effect && cache.fog == 1) device->SetRenderState(RenderState::FogEnable, 1u);
  if (mesh->effect && effect) {
    EndMeshEffect(mesh);
    // The effect put back every state it set; the stage textures are sent again all the same.
    cache.lastTextureKey = kNoTextureKey;
    // An effect may bind its own vertex layout, so the next mesh sends its own even when the
    // format code is the same.
    cache.forceShader = true;
  }
  // The point sizes can stay as they are, because the next point mesh sets them again.
  if (type == platform::PrimitiveType::PointList) device->SetRenderState(RenderState::PointSpriteEnable, 0u);
  return true;
}

// Compares the mesh's settings with the cache and sends the differences. A setting changed on the
// device elsewhere must be changed in the cache too, or the comparison here goes wrong.
bool ObjectManager::SetMeshRenderStates(MeshRecord* mesh) {
  platform::Device* device = MeshDevice();
  core::CoreData* core = drawCore_ ? drawCore_ : core::GetCoreData();
  if (!device) return false;
  // Each state goes only when it changed: the sends are out of the way of
  // the usual draw, whose states are all in force.
  const MeshRenderSettings& r = mesh->render.Get();
  if (r.wireframe != cache.wireframe) [[unlikely]] {
    device->SetRenderState(RenderState::FillMode,
                           r.wireframe ? platform::Fill::Wireframe : platform::Fill::Solid);
    cache.wireframe = r.wireframe;
  }
  if (r.lighting != cache.lighting) [[unlikely]] {
    device->SetRenderState(RenderState::Lighting, r.lighting ? 1u : 0u);
    cache.lighting = r.lighting;
  }
  if (r.culling != cache.culling || r.cullMode != cache.cullMode) [[unlikely]] {
    // A mesh that culls without naming a side gets the mode that ResetCullMode put in force. Modes
    // 2 and 3 choose a side themselves, and a mesh without culling overrides both.
    uint32_t value = static_cast<uint32_t>(cullModeInForce);
    if (!r.culling) {
      value = static_cast<uint32_t>(platform::Cull::None);
    } else if (r.cullMode == 2) {
      value = static_cast<uint32_t>(platform::Cull::CCW);
    } else if (r.cullMode == 3) {
      value = static_cast<uint32_t>(platform::Cull::CW);
    }
    device->SetRenderState(RenderState::CullMode, value);
    cache.culling = r.culling;
    cache.cullMode = r.cullMode;
  }
  if (core && core->FogFlag) {
    if (r.fog != cache.fog) [[unlikely]] {
      device->SetRenderState(RenderState::FogEnable, r.fog ? 1u : 0u);
      cache.fog = r.fog;
    }
    if (r.fog && r.ghost) {
      // Fog pulls a ghost's colour towards the fog colour before it is blended. In an additive
      // mode such as 2, a coloured fog would brighten the screen behind the mesh, while black adds
      // nothing and lets the ghost fade out.
      if (!cache.fogColourBlack) device->SetRenderState(RenderState::FogColor, 0u);
      cache.fogColourBlack = true;
    } else if (cache.fogColourBlack) {
      // The first mesh that is not a fogged ghost puts the real fog colour back.
      device->SetRenderState(RenderState::FogColor, savedFogColour);
      cache.fogColourBlack = false;
    }
  }
  int32_t ambient = 0;
  // A mesh that takes the scene's ambient light has state 0. One that does not is lit fully white
  // when stage 0 has an image (1), and gets no ambient light when it has none (2).
  if (!r.ambient) ambient = (!mesh->stages.empty() && mesh->stages[0].imageNumber != 0) ? 1 : 2;
  if (ambient != cache.ambientState) [[unlikely]] {
    uint32_t colour = ambient == 0 ? savedAmbientColour : ambient == 1 ? 0xFFFFFFFFu : 0u;
    device->SetRenderState(RenderState::Ambient, colour);
    cache.ambientState = ambient;
  }

  int32_t reference = 0;
  // The setting works as a switch here, and its own value does not reach the device. The threshold
  // is normally 207, which a mesh faded by its alpha factor could not reach, so a lower factor
  // replaces it: a factor of 0x80FFFFFF gives 128, while one with alpha 0xFF stays at 207.
  if (r.alphaTestReference != 0) {
    uint32_t factorAlpha = r.alphaFactor >> 24;
    reference = (r.alphaFactorOn && factorAlpha < 208) ? static_cast<int32_t>(factorAlpha) : 207;
  }
  bool transparencyBlock = false;
  if (r.transparency != cache.transparency ||
      (r.transparency && reference != cache.alphaReference) ||
      (r.transparency && cache.ghost == 1)) [[unlikely]] {
    // Besides a change of its own settings, a transparent mesh sends its states again after a
    // ghost, since the ghost may have left another blend pair in force.
    transparencyBlock = true;
    if (r.transparency) {
      device->SetRenderState(RenderState::AlphaBlendEnable, 1u);
      device->SetRenderState(RenderState::SrcBlend, platform::Blend::SrcAlpha);
      device->SetRenderState(RenderState::DestBlend, platform::Blend::InvSrcAlpha);
      device->SetRenderState(RenderState::AlphaTestEnable, 1u);
      device->SetRenderState(RenderState::AlphaFunc, r.alphaTestReference == 0
                                                         ? platform::Cmp::Greater
                                                         : platform::Cmp::GreaterEqual);
      device->SetRenderState(RenderState::AlphaRef, static_cast<uint32_t>(reference));
      // Remembered just where it is sent. An opaque mesh leaves the device's reference alone, so
      // the cached value stays true.
      cache.alphaReference = reference;
    } else {
      device->SetRenderState(RenderState::AlphaBlendEnable, 0u);
      device->SetRenderState(RenderState::AlphaTestEnable, 0u);
      device->SetRenderState(RenderState::AlphaFunc, platform::Cmp::Always);
    }
    cache.transparency = r.transparency;
  }
  // The block above may have overwritten the blend pair, so transparencyBlock makes a ghost send
  // its own again even if its mode is unchanged. This step must therefore stay after the
  // transparency step.
  if (transparencyBlock || r.ghost != cache.ghost || r.ghostMode != cache.ghostMode) [[unlikely]] {
    if (r.ghost) {
      device->SetRenderState(RenderState::AlphaBlendEnable, 1u);
      platform::Blend source, dest;
      // The two factors have no value unless GhostBlend returns true. For a mode without a pair,
      // blending is on with the factors already in force.
      if (GhostBlend(r.ghostMode, &source, &dest)) {
        device->SetRenderState(RenderState::SrcBlend, source);
        device->SetRenderState(RenderState::DestBlend, dest);
      }
    } else if (!r.transparency) {
      device->SetRenderState(RenderState::AlphaBlendEnable, 0u);
    }
    cache.ghost = r.ghost;
    cache.ghostMode = r.ghostMode;
  }
  if (r.depthWrite != cache.depthWrite) [[unlikely]] {
    device->SetRenderState(RenderState::ZWriteEnable, r.depthWrite ? 1u : 0u);
    cache.depthWrite = r.depthWrite;
  }
  if (r.depthBiasOn) [[unlikely]] {
    // Biased meshes send their values each time, so the cache needs to remember only that a bias
    // is in force and must be cleared for the next mesh without one.
    device->SetRenderState(RenderState::DepthBias, platform::FloatBits(r.depthBias));
    device->SetRenderState(RenderState::SlopeScaleDepthBias, platform::FloatBits(r.slopeScaleDepthBias));
    cache.depthBias = 1;
  } else if (cache.depthBias != 0) [[unlikely]] {
    device->SetRenderState(RenderState::DepthBias, 0u);
    device->SetRenderState(RenderState::SlopeScaleDepthBias, 0u);
    cache.depthBias = 0;
  }
  if (r.depthRead != cache.depthRead) [[unlikely]] {
    device->SetRenderState(RenderState::ZEnable, r.depthRead ? 1u : 0u);
    cache.depthRead = r.depthRead;
  }
  // A null material asks SetMeshMaterial for the default one with vertex colours.
  SetMeshMaterial(mesh, r.materialOn ? &r.material : nullptr);
  MaterialCache& materials = Materials();
  if (!materials.mipBiasValid || materials.mipBias != r.mipMapBias) [[unlikely]] {
    // The mip bias is kept in the material cache and is sent for sampler 0 alone.
    device->SetSamplerState(0, SamplerState::MipMapLodBias, platform::FloatBits(r.mipMapBias));
    materials.mipBiasValid = true;
    materials.mipBias = r.mipMapBias;
  }
  return true;
}

bool ObjectManager::SetMeshMaterial(MeshRecord*, const MaterialValues* material) {
  platform::Device* device = MeshDevice();
  if (!device) return false;
  MaterialCache& materials = Materials();
  platform::Material wanted = material ? DeviceMaterial(*material) : DefaultMaterial();
  bool on = material != nullptr;
  if (!materials.valid || materials.on != on) [[unlikely]] {
    // With a material the diffuse colour comes from it and vertex colours are off; without one it
    // comes from the vertices' own diffuse colour. The pair changes only when a mesh with a
    // material follows one without, or the reverse.
    device->SetRenderState(RenderState::ColorVertex, on ? 0u : 1u);
    device->SetRenderState(RenderState::DiffuseMaterialSource,
                           on ? platform::MaterialSource::Material : platform::MaterialSource::Color1);
  }
  if (!materials.valid || materials.on != on || !(materials.material == wanted)) [[unlikely]] {
    if (device->SetMaterial(wanted) != Result::Ok) {
      // After a refusal it is unknown what the device holds, so the next mesh sends everything
      // again.
      materials.valid = false;
      return false;
    }
  }
  materials.valid = true;
  materials.on = on;
  materials.material = wanted;
  return true;
}

// Must run before the draw with instanceAlpha and stageZeroTextureFactor already set, since both
// decide which states are sent and are part of the key.
bool ObjectManager::SetMeshTextureStages(MeshRecord* mesh) {
  platform::Device* device = MeshDevice();
  if (!device) return false;
  // The states the last mesh left, untouched since (the device's count of
  // stage-state changes has not moved), are this mesh's when their key is.
  if (cache.stagesDevice == device && cache.stagesSetAt != platform::Device::kUntrackedStageStates &&
      cache.stagesSetAt == device->StageStateChanges() &&
      cache.stagesInUse == static_cast<int32_t>(mesh->stages.size()) &&
      StageStatesAre(mesh, instanceAlpha, stageZeroTextureFactor, cache.stagesKey)) {
    return true;
  }
  // Once the key differs, the mesh's whole set is sent without comparing single states.
  SendMeshTextureStages(device, mesh);
  return true;
}

// Out of the way of the draws that find their stage states in place.
void ObjectManager::SendMeshTextureStages(platform::Device* device, MeshRecord* mesh) {
  auto count = static_cast<int32_t>(mesh->stages.size());
  StageStatesKey key;
  const bool keyed = KeyStageStates(mesh, instanceAlpha, stageZeroTextureFactor, &key);
  // Stages that the last mesh used beyond this mesh's count would still add to the result. After a
  // mesh with 3 stages, one with a single stage disables stages 1 and 2.
  for (int32_t s = count; s < cache.stagesInUse && s < static_cast<int32_t>(kDeviceStages); ++s) {
    device->SetTextureStageState(static_cast<uint32_t>(s), TSS::ColorOp, platform::TextureOp::Disable);
  }
  for (int32_t i = 0; i < count; ++i) {
    const TextureStageRecord& rec = mesh->stages[static_cast<size_t>(i)];
    if (rec.stage < 0 || rec.stage >= static_cast<int32_t>(kDeviceStages)) continue;
    auto st = static_cast<uint32_t>(rec.stage);
    device->SetSamplerState(st, SamplerState::AddressU, static_cast<uint32_t>(rec.addressU));
    device->SetSamplerState(st, SamplerState::AddressV, static_cast<uint32_t>(rec.addressV));
    device->SetSamplerState(st, SamplerState::MagFilter, static_cast<uint32_t>(rec.magFilter));
    device->SetSamplerState(st, SamplerState::MinFilter, static_cast<uint32_t>(rec.minFilter));
    device->SetSamplerState(st, SamplerState::MipFilter, static_cast<uint32_t>(rec.mipFilter));
    // Pixel shaders come with the shader code; a mesh with one keeps the stage as it is.
    if (!mesh->pixelShaderOn) {
      // With stageZeroTextureFactor set, the second argument on stage 0 is the texture factor in
      // place of the record's own; the other stages keep theirs.
      uint32_t arg2 = (st == 0 && stageZeroTextureFactor) ? platform::ta::kTFactor
                                                           : static_cast<uint32_t>(rec.colourArgument2);
      device->SetTextureStageState(st, TSS::ColorOp, static_cast<uint32_t>(rec.colourOperation));
      device->SetTextureStageState(st, TSS::ColorArg1, static_cast<uint32_t>(rec.colourArgument1));
      device->SetTextureStageState(st, TSS::ColorArg2, arg2);
      device->SetTextureStageState(st, TSS::ColorArg0, static_cast<uint32_t>(rec.colourArgument0));
      device->SetTextureStageState(st, TSS::AlphaArg0, static_cast<uint32_t>(rec.colourArgument0));
      device->SetTextureStageState(st, TSS::ResultArg, static_cast<uint32_t>(rec.resultArgument));
      // With instanceAlpha set, the alpha operation and its arguments are left as they are on the
      // device, so whoever sets the flag decides them.
      if (!instanceAlpha) {
        if (!mesh->render->alphaFactorOn) {
          device->SetTextureStageState(st, TSS::AlphaOp, static_cast<uint32_t>(rec.colourOperation));
          device->SetTextureStageState(st, TSS::AlphaArg1, static_cast<uint32_t>(rec.colourArgument1));
          device->SetTextureStageState(st, TSS::AlphaArg2, arg2);
        } else if (i == count - 1) {
          device->SetTextureStageState(st, TSS::AlphaOp, static_cast<uint32_t>(rec.colourOperation));
          device->SetTextureStageState(st, TSS::AlphaArg2, static_cast<uint32_t>(rec.colourArgument1));
          device->SetTextureStageState(0, TSS::AlphaArg1, platform::ta::kTFactor);
          device->SetRenderState(RenderState::TextureFactor, mesh->render->alphaFactor);
        }
      }
    }
    // Mode 0 gives the stage the coordinate set of its own number, 3 gives it set 0, and 10 to 17
    // choose sets 0 to 7. Modes 1 and 2 make coordinates from the normal or the reflection, which
    // needs a texture matrix.
    switch (rec.texCoordMode) {
      case 0:
        device->SetTextureStageState(st, TSS::TexCoordIndex, st);
        device->SetTextureStageState(st, TSS::TextureTransformFlags, platform::TextureTransformFlags::Disable);
        break;
      case 1: {
        device->SetTextureStageState(st, TSS::TexCoordIndex, platform::tci::kCameraSpaceNormal);
        device->SetTextureStageState(st, TSS::TextureTransformFlags, platform::TextureTransformFlags::Count2);
        platform::DeviceMatrix m;
        // A normal's x and y run from -1 to 1 and texture coordinates from 0 to 1, so both are
        // halved and moved by 0.5, with y turned over. A normal with x of -1 reads at u = 0, and
        // one with y of 1 reads at v = 0, the top of the image.
        m.m[0][0] = 0.5f;
        m.m[1][1] = -0.5f;
        m.m[3][0] = 0.5f;
        m.m[3][1] = 0.5f;
        uint32_t target = st <= 2 ? st : 1;
        device->SetTransform(static_cast<platform::TransformState>(16 + target), m);
        break;
      }
      case 2: {
        device->SetTextureStageState(st, TSS::TexCoordIndex, platform::tci::kCameraSpaceReflectionVector);
        device->SetTextureStageState(st, TSS::TextureTransformFlags, platform::TextureTransformFlags::Count3);
        platform::DeviceMatrix view = device->GetTransform(platform::TransformState::View);
        // Reflections are directions, so the camera's position is dropped. The turned-back
        // rotation then carries them from camera space to world space, and the reflected
        // surroundings stay put when the camera turns.
        view.m[3][0] = view.m[3][1] = view.m[3][2] = 0;
        // The inverse of a rotation is its transpose.
        platform::DeviceMatrix inverse;
        for (int r = 0; r < 3; ++r) {
          for (int c = 0; c < 3; ++c) inverse.m[r][c] = view.m[c][r];
        }
        uint32_t target = st <= 2 ? st : 0;
        device->SetTransform(static_cast<platform::TransformState>(16 + target), inverse);
        break;
      }
      case 3:
        device->SetTextureStageState(st, TSS::TexCoordIndex, 0u);
        device->SetTextureStageState(st, TSS::TextureTransformFlags, platform::TextureTransformFlags::Disable);
        break;
      default:
        if (rec.texCoordMode >= 10 && rec.texCoordMode <= 17) {
          // For example, mode 12 reads coordinate set 2, whichever stage the record is on.
          device->SetTextureStageState(st, TSS::TexCoordIndex, static_cast<uint32_t>(rec.texCoordMode - 10));
          device->SetTextureStageState(st, TSS::TextureTransformFlags, platform::TextureTransformFlags::Disable);
        }
        break;
    }
  }
  cache.stagesInUse = count;
  cache.stagesKey = key;
  cache.stagesDevice = device;
  // The counter is read after the sends, so it includes the changes made above; a later change by
  // other code moves it and ends the shortcut in SetMeshTextureStages. Without a full key the
  // untracked mark is stored, so the half-filled key is not used for a match.
  cache.stagesSetAt = keyed ? device->StageStateChanges() : platform::Device::kUntrackedStageStates;
}

bool ObjectManager::SetMeshStreams(MeshRecord* mesh) {
  platform::Device* device = MeshDevice();
  BufferPlace* place = mesh->bufferPlace;
  if (!device || !place) return false;
  auto* vb = static_cast<platform::VertexBuffer*>(place->vertexBuffer);
  // The vertex size goes out only together with a buffer, so meshes that share a vertex buffer
  // must also share their vertex size.
  if (vb != cache.vertexBuffer || cache.forceStreams) {
    if (device->SetStreamSource(0, vb, 0, static_cast<uint32_t>(place->vertexSize)) != Result::Ok) return false;
    cache.vertexBuffer = vb;
  }
  auto* ib = static_cast<platform::IndexBuffer*>(place->indexBuffer);
  // A mesh without an index buffer leaves the bound one in place, and the cache goes on naming it.
  if (ib && (ib != cache.indexBuffer || cache.forceStreams)) {
    if (device->SetIndices(ib) != Result::Ok) return false;
    cache.indexBuffer = ib;
  }
  // Cleared after both buffers are accepted; a refusal above returns earlier and leaves the force
  // on for the next mesh.
  cache.forceStreams = false;
  return true;
}

bool ObjectManager::SetMeshShaderState(MeshRecord* mesh) {
  platform::Device* device = MeshDevice();
  if (!device) return false;
  // The force counts for one mesh, so it is taken and cleared at once.
  bool force = cache.forceShader;
  cache.forceShader = false;
  // Vertex shaders come with the shader code: the layout below is all the device takes now.
  void* shader = mesh->vertexShaderOn ? mesh->vertexShader : nullptr;
  cache.vertexShader = shader;
  // Shader slots: the program of the mesh's pair; the next mesh without one drops it.
  static bool slotProgramSet = false;
  // The static flag remembers between meshes that a program is set, so dropping it costs a single
  // call at the first mesh without one.
  if (ApplyMeshShaderProgram(device, mesh)) {
    slotProgramSet = true;
  } else if (slotProgramSet) {
    device->SetShaderProgram(nullptr);
    slotProgramSet = false;
  }
  // A format of 0 is shared by meshes whose declarations may differ, so an equal code proves
  // nothing there and the layout is sent each time.
  if (mesh->vertexFormat != cache.vertexFormat || mesh->vertexFormat == 0 || force || !cache.layoutSet) [[unlikely]] {
    auto fvf = static_cast<uint32_t>(mesh->vertexFormat);
    platform::VertexDeclaration* layout = nullptr;
    if (fvf == 0) {
      // The shader code's layout object when it made one, else the one made with the mesh's buffer.
      layout = static_cast<platform::VertexDeclaration*>(mesh->declarationObject);
      auto* node = mesh->bufferPlace ? static_cast<VertexPoolNode*>(mesh->bufferPlace->vertexNode) : nullptr;
      // A ready layout object is preferred. When neither source has one, the declaration is turned
      // into a format code, which can describe only the simpler layouts.
      if (!layout && node) layout = node->layout.get();
      if (!layout) fvf = DeclarationFvf(mesh->declaration);
    }
    Result result = layout ? device->SetVertexDeclaration(layout) : device->SetFVF(fvf);
    if (result != Result::Ok) return false;
    cache.vertexFormat = mesh->vertexFormat;
    cache.layoutSet = true;
  }
  return true;
}

bool ObjectManager::ResetRenderStates() {
  platform::Device* device = QueueDevice();
  if (!device) return false;
  // Read before the pass changes anything: these are the scene's own ambient and fog colours,
  // which SetMeshRenderStates returns to after meshes that override them.
  savedAmbientColour = device->GetRenderState(RenderState::Ambient);
  savedFogColour = device->GetRenderState(RenderState::FogColor);
  // The values sent here and the cache values near the end of this function describe the same
  // state; changing one without the other makes a mesh skip a send it needs.
  device->SetRenderState(RenderState::FillMode, platform::Fill::Solid);
  device->SetRenderState(RenderState::Lighting, 1u);
  device->SetRenderState(RenderState::FogEnable, 0u);
  device->SetRenderState(RenderState::Ambient, savedAmbientColour);
  device->SetRenderState(RenderState::AlphaTestEnable, 0u);
  device->SetRenderState(RenderState::AlphaFunc, platform::Cmp::Always);
  device->SetRenderState(RenderState::DepthBias, 0u);
  device->SetRenderState(RenderState::ZEnable, 1u);
  device->SetRenderState(RenderState::ZWriteEnable, 1u);
  device->SetRenderState(RenderState::AlphaBlendEnable, 0u);
  device->SetRenderState(RenderState::SlopeScaleDepthBias, 0u);
  device->SetRenderState(RenderState::ColorVertex, 1u);
  device->SetRenderState(RenderState::DiffuseMaterialSource, platform::MaterialSource::Color1);
  device->SetRenderState(RenderState::SpecularMaterialSource, platform::MaterialSource::Material);
  device->SetRenderState(RenderState::AmbientMaterialSource, platform::MaterialSource::Material);
  device->SetRenderState(RenderState::EmissiveMaterialSource, platform::MaterialSource::Material);
  device->SetRenderState(RenderState::SpecularEnable, 1u);
  if (device->SetMaterial(DefaultMaterial()) != Result::Ok) {
    Materials().valid = false;
    return false;
  }
  // The default material is now known to be in force with vertex colours on, but the mip bias is
  // marked unknown, so the first mesh sends its own.
  Materials() = MaterialCache{true, false, DefaultMaterial(), false, 0};
  for (uint32_t s = 0; s < kDeviceStages; ++s) {
    device->SetSamplerState(s, SamplerState::AddressU, platform::TextureAddress::Wrap);
    device->SetSamplerState(s, SamplerState::AddressV, platform::TextureAddress::Wrap);
    device->SetSamplerState(s, SamplerState::MagFilter, platform::TextureFilter::Linear);
    device->SetSamplerState(s, SamplerState::MinFilter, platform::TextureFilter::Linear);
    device->SetSamplerState(s, SamplerState::MipFilter, platform::TextureFilter::Linear);
    device->SetTextureStageState(s, TSS::TexCoordIndex, s);
    device->SetTextureStageState(s, TSS::TextureTransformFlags, platform::TextureTransformFlags::Disable);
  }
  // The usual starting point is stage 0 multiplying the texture by the diffuse colour, with the
  // later stages off.
  device->SetTextureStageState(0, TSS::ColorOp, platform::TextureOp::Modulate);
  device->SetTextureStageState(0, TSS::ColorArg1, platform::ta::kTexture);
  device->SetTextureStageState(0, TSS::ColorArg2, platform::ta::kDiffuse);
  for (uint32_t s = 1; s < kDeviceStages; ++s) {
    device->SetTextureStageState(s, TSS::ColorOp, platform::TextureOp::Disable);
  }
  camera::CameraRecord* record = PassCameraRecord();
  cameraFieldOfView = record ? record->fov : 0.0f;
  // Zero means that the field of view has not been changed in this pass, so EndPassStates leaves
  // the camera alone.
  fieldOfViewInForce = 0;
  cache.wireframe = 0;
  cache.lighting = 1;
  cache.fog = 0;
  cache.fogColourBlack = false;
  cache.ambientState = 0;
  cache.transparency = 0;
  cache.alphaReference = 0;
  cache.ghost = 0;
  // No ghost mode in GhostBlend has this number, so a first mesh with one of its six modes goes
  // through the ghost step.
  cache.ghostMode = -1;
  cache.depthBias = 0;
  cache.depthRead = 1;
  cache.depthWrite = 1;
  return true;
}

bool ObjectManager::EndPassStates() {
  platform::Device* device = QueueDevice();
  core::CoreData* core = core::GetCoreData();
  if (!device) return false;
  for (uint32_t s = 0; s < 7; ++s) {
    device->SetSamplerState(s, SamplerState::MagFilter, platform::TextureFilter::Linear);
    device->SetSamplerState(s, SamplerState::MinFilter, platform::TextureFilter::Linear);
    device->SetSamplerState(s, SamplerState::MipFilter, platform::TextureFilter::Linear);
    device->SetTextureStageState(s, TSS::TexCoordIndex, s);
  }
  device->SetTextureStageState(0, TSS::ColorOp, platform::TextureOp::Modulate);
  device->SetTextureStageState(0, TSS::ColorArg1, platform::ta::kTexture);
  device->SetTextureStageState(0, TSS::ColorArg2, platform::ta::kDiffuse);
  for (uint32_t s = 1; s < 7; ++s) device->SetTextureStageState(s, TSS::ColorOp, platform::TextureOp::Disable);
  // ResetRenderStates reads the ambient colour back from the device, so the white or black that a
  // mesh may have left must not remain there, or it would be taken for the scene's own.
  device->SetRenderState(RenderState::Ambient, savedAmbientColour);
  // The camera's field of view is put back only if the pass changed it, and through the module
  // link, which may be absent.
  if (fieldOfViewInForce != 0.0f) {
    core::ModuleLinkTable* links = Links();
    if (links && links->camera.SetCameraFOV) links->camera.SetCameraFOV(cameraFieldOfView);
    fieldOfViewInForce = 0;
  }
  if (core && core->FogFlag) {
    device->SetRenderState(RenderState::FogEnable, 1u);
    // Fogged ghosts may have left the fog colour black; it is put back for the same reason as the
    // ambient colour.
    device->SetRenderState(RenderState::FogColor, savedFogColour);
  }
  // The stage states were changed behind the cache's back.
  cache.stagesInUse = 7;
  return true;
}

bool ObjectManager::ResetCullMode() {
  platform::Device* device = QueueDevice();
  if (!device) return false;
  // Meshes that cull without naming a side use this mode in SetMeshRenderStates, so it must be set
  // before the first draw of a pass.
  cullModeInForce = defaultCullMode;
  if (device->SetRenderState(RenderState::CullMode, static_cast<uint32_t>(cullModeInForce)) != Result::Ok) {
    return false;
  }
  // Written only after the device accepted the mode, in the form of a mesh that culls in mode 0;
  // such a mesh then sends nothing.
  cache.culling = 1;
  cache.cullMode = 0;
  return true;
}

bool ObjectManager::BeginPassStates() {
  platform::Device* device = QueueDevice();
  if (!device) return false;
  // What earlier work left bound is unknown here, so the cache forgets it. The values are ones a
  // real mesh does not match, and the two force flags make the first mesh send its buffers and
  // layout even if a pointer or code should agree.
  cache.textureKey = kNoTextureKey;
  cache.lastTextureKey = kNoTextureKey;
  cache.stagesInUse = 0;
  cache.vertexBuffer = nullptr;
  cache.indexBuffer = nullptr;
  cache.vertexShader = nullptr;
  cache.vertexFormat = -1;
  cache.layoutSet = false;
  cache.forceShader = true;
  cache.forceStreams = true;
  ResetCullMode();
  camera::CameraRecord* record = PassCameraRecord();
  flatColour = record ? record->flatColour : 0;
  // A flat colour of 0 means that the camera has none, so a pass cannot be drawn flat in that
  // value.
  flatColourMode = flatColour != 0 ? 1 : 0;
  return true;
}

}  // namespace engine::object3d
