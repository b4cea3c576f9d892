#pragma once
// Per-mesh appearance: render settings, material and vertex colours, texture
// stages and the texture-file search, single-vertex access, texture
// coordinates, shader slots and the device's shader queries. The object
// commands run these on every mesh of an object. Every operation takes a
// null mesh as "nothing to do"; stage setters ignore a stage the mesh does
// not have; vertex getters give 0 for an absent element or vertex.
#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#include "engine/object3d/records.h"

namespace engine::object3d {

// ---- Render settings ----
void SetMeshWireframe(MeshRecord* mesh, bool on);
void SetMeshLight(MeshRecord* mesh, bool on);
void SetMeshCullFlag(MeshRecord* mesh, bool on);
// 0 or less: culling off (the cull mode stays); else culling on with that mode.
void SetMeshCull(MeshRecord* mesh, int32_t mode);
void SetMeshFog(MeshRecord* mesh, bool on);
void SetMeshAmbient(MeshRecord* mesh, bool on);
void SetMeshTransparency(MeshRecord* mesh, bool on);
void SetMeshAlphaTest(MeshRecord* mesh, int32_t reference);
// The ghost flag; the ghost mode too unless it is -1.
void SetMeshGhost(MeshRecord* mesh, bool on, int32_t mode);
void SetMeshDepthRead(MeshRecord* mesh, bool on);
void SetMeshDepthWrite(MeshRecord* mesh, bool on);
void SetMeshDepthBias(MeshRecord* mesh, bool on, float slopeScale, float bias);
void HideMesh(MeshRecord* mesh);
void ShowMesh(MeshRecord* mesh);
// Magnification and minification filter of the stage = filter + 1.
void SetMeshStageFilter(MeshRecord* mesh, int32_t stage, int32_t filter);
void SetMeshFilter(MeshRecord* mesh, int32_t filter);
void SetMeshStageTextureMode(MeshRecord* mesh, int32_t stage, int32_t addressMode, int32_t mipFilter);
void SetMeshTextureMode(MeshRecord* mesh, int32_t addressMode, int32_t mipFilter);
void SetMeshMipmapBias(MeshRecord* mesh, float bias);
// Every setting but visibility, filters and stages, plus the material (also
// into every multi-material), shader flags, the effect-shared flag, the key
// count and the static world's values.
void CopyMeshRenderSettings(MeshRecord* destination, const MeshRecord* source);

// The device states a mesh's settings give (Direct3D values). The mesh
// drawing compares each with what it set last.
struct MeshDeviceStates {
  uint32_t fillMode = 3;
  uint32_t lighting = 1;
  uint32_t cullMode = 1;
  uint32_t alphaBlendEnable = 0;
  uint32_t srcBlend = 5;
  uint32_t destBlend = 6;
  bool blendPairSet = false;  // false: the blend factors are left as they were
  uint32_t alphaTestEnable = 0;
  uint32_t alphaFunc = 8;
  uint32_t alphaRef = 0;
  uint32_t zEnable = 1;
  uint32_t zWriteEnable = 1;
};
MeshDeviceStates DescribeMeshStates(const MeshRecord& mesh, uint32_t defaultCullMode);

// ---- Material and colour ----
// Material on; the colour (bytes / 255) into the material, or into every
// multi-material's when the mesh has them.
void SetMeshDiffuse(MeshRecord* mesh, uint32_t argb);
void SetMeshAmbience(MeshRecord* mesh, uint32_t argb);
void SetMeshSpecular(MeshRecord* mesh, uint32_t argb);
void SetMeshEmissive(MeshRecord* mesh, uint32_t argb);
void SetMeshSpecularPower(MeshRecord* mesh, float power);
void SetMeshVertexColour(MeshRecord* mesh, uint32_t argb);
// Level 0 to 1: grey vertex colours (each byte level x 255, truncated) when
// the format has a diffuse colour, else a grey material.
void SetMeshDiffuseLevel(MeshRecord* mesh, float level);
// Untextured, material reset, diffuse = the colour.
void SetMeshColour(MeshRecord* mesh, uint32_t argb);
// Below 100: the alpha byte = percent / 100 x 255 (truncated), factor on; 100 or more: off.
void SetMeshAlphaFactor(MeshRecord* mesh, float percent);
void CopyMeshMaterialToMultiMaterials(MeshRecord* mesh);
// Diffuse and ambient 1, specular and emissive 0, power 10.
MaterialValues ResetMaterial();
Colour4 ColourFromArgb(uint32_t argb);

// ---- Texture stages ----
bool EnsureMeshTextureStages(MeshRecord* mesh, int32_t stage);
void CopyMeshTextureStages(MeshRecord* destination, const MeshRecord* source);
// Stage -1 means 0. With a texture: modulate texture by diffuse; without:
// select the diffuse colour. Material off.
void SetMeshStageImage(MeshRecord* mesh, int32_t stage, int32_t image);
// Stage -1: ResetMeshTexturing, then stage 0; then SetMeshStageImage.
void SetMeshTexture(MeshRecord* mesh, int32_t stage, int32_t image);
void SetMeshStageTexture(MeshRecord* mesh, int32_t stage, int32_t operation, int32_t texCoordMode, int32_t image);
// The mesh's stage takes ownership of the cube texture.
void SetMeshStageCubeTexture(MeshRecord* mesh, int32_t stage, platform::Texture* cube);
void ResetMeshTexturing(MeshRecord* mesh);
void ClearMeshTextureReference(MeshRecord* mesh, const platform::Texture* texture);
// The names tried for a texture file, in order (before the path check).
std::vector<std::string> TextureSearchCandidates(const char* name, const char* folder);
// The image number of the first candidate that the image library loads or
// finds, among those whose part taken from the name stays inside the game's
// folders (the folder is the caller's: the model's own, wherever it lies);
// 0 when none does.
int32_t LoadMeshTextureFile(const char* name, const char* folder, int32_t divisor);
// While one lives, LoadMeshTextureFile keeps the image it found for a name,
// a folder and a divisor and answers the same ask with it again: the meshes
// of one model that name the same picture look it up once. (A name found
// nothing is looked up again.) Images must not be deleted while it lives.
class MeshTextureLookups {
 public:
  MeshTextureLookups();
  ~MeshTextureLookups();
  MeshTextureLookups(const MeshTextureLookups&) = delete;
  MeshTextureLookups& operator=(const MeshTextureLookups&) = delete;
  int32_t Found(const std::string& key) const;
  void Keep(std::string key, int32_t image);

 private:
  MeshTextureLookups* outer_;
  std::unordered_map<std::string, int32_t> found_;
};
// A texture name as a model file writes it, made fit for the texture search:
// a name inside the game's folders stays as written; an absolute name, one
// with "..", a drive or a device keeps only its last component (after either
// slash), so that it is looked up beside the model and in the game's folders
// and never where it points; "" when no usable name is left.
std::string ModelTextureName(const std::string& written);
// The file `name` (a relative name, '/' or '\\' separated) in a model's
// folder as it lies there, or "" when there is none. Below a folder of the
// host (a model loaded by its absolute path) each component of the name
// matches a file whose name differs from it in case only, as the components
// of game paths do: files written on Windows name their textures in any case.
std::string FileBesideModel(const std::string& folder, const std::string& name);
// The names of the textures that were not found are added to `missing` when given.
void LoadMeshTextures(MeshRecord* mesh, const char* folder, int32_t mode, int32_t divisor, const char* prefix,
                      std::vector<std::string>* missing = nullptr);
void FreeMeshTextures(MeshRecord* mesh);
// Drops the mesh's effect (an owned one is freed).
void RemoveMeshEffect(MeshRecord* mesh);

// ---- Vertex access ----
int32_t GetMeshVertexCount(const MeshRecord* mesh);
int32_t GetMeshIndexCount(const MeshRecord* mesh);
float GetMeshVertexPositionX(const MeshRecord* mesh, int32_t vertex);
float GetMeshVertexPositionY(const MeshRecord* mesh, int32_t vertex);
float GetMeshVertexPositionZ(const MeshRecord* mesh, int32_t vertex);
float GetMeshVertexNormalX(const MeshRecord* mesh, int32_t vertex);
float GetMeshVertexNormalY(const MeshRecord* mesh, int32_t vertex);
float GetMeshVertexNormalZ(const MeshRecord* mesh, int32_t vertex);
uint32_t GetMeshVertexDiffuse(const MeshRecord* mesh, int32_t vertex);
float GetMeshVertexU(const MeshRecord* mesh, int32_t vertex);
float GetMeshVertexV(const MeshRecord* mesh, int32_t vertex);
float GetMeshVertexSetU(const MeshRecord* mesh, int32_t vertex, int32_t set);
float GetMeshVertexSetV(const MeshRecord* mesh, int32_t vertex, int32_t set);
void SetMeshVertexPosition(MeshRecord* mesh, int32_t vertex, float x, float y, float z);
void SetMeshVertexNormal(MeshRecord* mesh, int32_t vertex, float nx, float ny, float nz);
void SetMeshVertexDiffuse(MeshRecord* mesh, int32_t vertex, uint32_t argb);
void SetMeshVertexUV(MeshRecord* mesh, int32_t vertex, float u, float v);

// ---- Texture coordinates (set 0 to 2, only where the format has 1 to 3 sets) ----
void ScrollMeshUV(MeshRecord* mesh, int32_t set, float du, float dv);
void ScaleMeshUV(MeshRecord* mesh, int32_t set, float su, float sv);

// ---- Shaders and capabilities ----
bool DeviceHasVertexShaders();
bool DeviceHasPixelShaders();
bool PrepareMeshForShader(MeshRecord* mesh, int32_t stageCount);
void SetMeshVertexShader(MeshRecord* mesh, void* shader, void* declarationObject, int32_t stageCount);
void ClearMeshVertexShader(MeshRecord* mesh);
void SetMeshPixelShader(MeshRecord* mesh, void* shader);
void ClearMeshPixelShader(MeshRecord* mesh);

}  // namespace engine::object3d
