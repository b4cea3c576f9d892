#pragma once
// Effects on meshes: the effect classes (an effect file loaded for meshes,
// the built-in bump, cartoon and rainbow effects), the table of numbered
// effects, attaching effects to meshes and removing them, and the last
// effect error text. This code belongs to the 3D object module and is built
// into it; it reaches the effect framework for files, compiling and the pass
// protocol.
//
// An effect counts the meshes that hold it (the table holds one more use):
// it lives until the last holder lets go, and deleting a table effect
// detaches every mesh first, wherever that mesh lives.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/effects/effect.h"
#include "engine/effects/effect_constants.h"
#include "engine/object3d/records.h"
#include "engine/object3d/vertex_format.h"
#include "platform/device.h"

namespace engine::object3d {

constexpr int32_t kMaxEffectTextures = 8;
constexpr size_t kEffectNameLength = 256;

class cSpecialEffect : public MeshEffect {
 public:
  cSpecialEffect() = default;
  ~cSpecialEffect() override;
  cSpecialEffect(const cSpecialEffect&) = delete;
  cSpecialEffect& operator=(const cSpecialEffect&) = delete;

  // Finds and compiles the file, scans its parameters, picks its first valid technique.
  virtual bool Load(const char* file, bool loadXFile, bool loadTextures);
  // With an X-file mesh, the mesh's geometry becomes a copy of it; true.
  virtual bool CheckMesh(MeshRecord* mesh);
  // Adds what the effect's vertex shaders read to the mesh (modes 0 and 2).
  virtual void PrepareMesh(MeshRecord* mesh);
  // The pass count (0: nothing to draw); stage textures and constants set.
  virtual int32_t Begin(MeshRecord* mesh, const platform::DeviceMatrix& world);
  virtual void End();
  virtual const char* TypeName() const { return "cSpecialEffect"; }

  // RegisterEffectParameter: see SemanticSlots::Register.
  bool RegisterEffectParameter(const std::string& name, effects::Handle handle, bool clear);

  // The built-in effects share one compiled effect per file: every value a
  // mesh needs is set again at each Begin.
  std::shared_ptr<effects::Effect> effect;
  char fileName[kEffectNameLength] = {};
  effects::EffectDescription description;
  effects::SemanticSlots slots;  // with the transpose flag
  std::string xFileName;
  std::unique_ptr<MeshRecord> xFileMesh;
  int32_t normalsWanted = 0;
  int32_t readsNormal = 0, readsColour = 0, readsTangent = 0, readsBinormal = 0;
  int32_t bonePalette = 0;
  int32_t texturesLoaded = 0;
  int32_t textureCount = 0;  // texture parameters seen (those above 8 are not recorded)
  effects::Handle textureParameters[kMaxEffectTextures] = {};
  int32_t mode = 0;
  uint32_t textureFailures = 0;
  int32_t renderTarget = 0;
  uint32_t ownTextures = 0;
  int32_t cubeMapBits = 0;  // 2: the meshes carry a cube map on stage 1
  int32_t inTable = 0;      // the effect table holds a use of it
  int32_t loadAttempt = 0;  // which search step found the file (1 to 4; 5 the built-in text)
  // The states the last Begin/End set and put back.
  std::vector<effects::TouchedState> touched;
  // A pass drawing into one of the effect's render targets keeps the device's own here.
  platform::Surface* savedTarget = nullptr;
  platform::Viewport savedViewport;
  bool targetSet = false;
  // The folder the effect was found in (game path, ends with '/' or is empty):
  // its textures are searched there.
  std::string folder;

 private:
  void ScanEffectParameters(bool loadXFile, bool loadTextures);
  bool CompileText(const std::string& text, const std::string& name, std::string* error);
  std::vector<std::unique_ptr<platform::Texture>> createdTextures_;
  bool begun_ = false;
};

class cExternalEffect : public cSpecialEffect {
 public:
  const char* TypeName() const override { return "cExternalEffect"; }
};
class cBumpMapping : public cSpecialEffect {
 public:
  const char* TypeName() const override { return "cBumpMapping"; }
};
class cCartoonMapping : public cSpecialEffect {
 public:
  const char* TypeName() const override { return "cCartoonMapping"; }
};
class cRainbowMapping : public cSpecialEffect {
 public:
  const char* TypeName() const override { return "cRainbowMapping"; }
};

// A pass whose "RenderColorTarget" annotation names a render-target texture
// the effect made draws into it (cleared first); the end puts the device's
// target and viewport back.
void BeginRenderTargetPass(cSpecialEffect& effect, int32_t pass);
void EndRenderTargetPass(cSpecialEffect& effect);

// ---- The effect table (1 to 65,535) ----
constexpr int32_t kMaxEffectNumber = 65535;
cExternalEffect* FindTableEffect(int32_t number);  // null when empty or out of range
// Stores a new effect (the table holds its first use) under its file name as it is
// now; false when taken or out of range.
bool StoreTableEffect(int32_t number, cExternalEffect* effect);
// Detaches every mesh from the effect and lets the table's use go.
void DeleteTableEffect(int32_t number);
void ClearEffectTable();
// The lowest number whose effect's file name equals `name` (case ignored); 0 when none.
int32_t FindTableEffectByName(const char* name);

// ---- Meshes ----
bool SetMeshEffect(MeshRecord* mesh, cSpecialEffect* effect);
bool AttachMeshEffect(MeshRecord* mesh, cSpecialEffect* effect, bool prepare);
// `owned`: the mesh takes the effect's first use (a new effect); else it shares it.
bool AttachEffectToMesh(MeshRecord* mesh, int32_t stageCount, cSpecialEffect* effect, bool owned = true);
bool LoadMeshEffect(MeshRecord* mesh, bool flag);
void CopyMeshEffect(MeshRecord* destination, MeshRecord* source);
void ShareMeshEffectFrom(MeshRecord* destination, MeshRecord* source);
// The static world's entry: the destination shares the source mesh's effect
// (both then hold a counted use, so the last one frees it).
inline void ShareMeshEffect(MeshRecord* destination, MeshRecord* source) { ShareMeshEffectFrom(destination, source); }
// The stencil code's effects: a file loaded as a new effect of one mesh, and
// a mesh sharing an effect of the table (false, nothing kept, when refused).
bool LoadMeshEffectFile(MeshRecord* mesh, const char* file);
bool ShareTableEffect(MeshRecord* mesh, int32_t effect);
// Makes a technique of a table effect current by name; false when either is missing.
bool SetTableEffectTechnique(int32_t effect, const char* technique);
bool AttachBumpMapping(MeshRecord* mesh, int32_t image, int32_t flag);
bool AttachCartoonShading(MeshRecord* mesh, int32_t image, int32_t edgeImage);
bool AttachRainbowShading(MeshRecord* mesh, int32_t image);
// Extends the mesh's declaration with what is asked and absent, and computes it.
bool PrepareEffectMesh(MeshRecord* mesh, bool normals, bool tangents, bool binormals, bool colour, bool blend,
                       int32_t mode);
// The tangent-space generator over a platform mesh; the input back unchanged on failure.
PlatformMeshPtr GenerateMeshTangents(PlatformMeshPtr mesh, int32_t a, int32_t b, int32_t c);
// Four bone weights and four bone indices into every vertex.
void WriteBlendIndicesAndWeights(const MeshRecord* mesh, PlatformMesh* platformMesh, int32_t weightsOffset,
                                 int32_t indicesOffset, int32_t vertexSize);

// The compiler output of the last effect that failed to load.
const std::string& LastEffectError();
void SetLastEffectError(const std::string& text);

// The folder the built-in effect files are found in (game path); tests may point it elsewhere.
void SetBuiltinEffectFolder(const std::string& gamePath);
// The effect of a mesh as the effect code's class (null when none).
cSpecialEffect* MeshSpecialEffect(const MeshRecord* mesh);

}  // namespace engine::object3d
