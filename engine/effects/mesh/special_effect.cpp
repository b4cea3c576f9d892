/*
 * Loads shader effects, binds them to meshes and drives them at draw time. Load compiles the
 * source and scans its parameters, creating textures and noting which vertex inputs the passes
 * read; attaching then links the effect to a mesh and rebuilds the mesh's vertices to supply those
 * inputs. For drawing, Begin uploads textures and constants and End closes the effect, while a
 * pass that draws into one of the effect's own textures is bracketed by BeginRenderTargetPass and
 * EndRenderTargetPass. Numbered effects live in a process-wide table and are use-counted, so the
 * meshes and the table can hold the same one. The last error text and the built-in effect folder
 * are shared state too.
 */
#include "engine/effects/mesh/special_effect.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <map>
#include <unordered_map>

#include "engine/core/core_data.h"
#include "engine/core/module_link_table.h"
#include "engine/effects/effect_file.h"
#include "engine/effects/hlsl_compiler.h"
#include "engine/effects/mesh/effect_textures.h"
#include "engine/effects/tangent_space.h"
#include "engine/object3d/geometry_builders.h"
#include "engine/object3d/library.h"
#include "engine/object3d/mesh_file.h"
#include "engine/object3d/mesh_settings.h"
#include "engine/object3d/render_queue.h"
#include "engine/object3d/vertex_format.h"
#include "platform/fs.h"
#include "platform/services.h"

#if __has_include("valtoria_builtin_effects.h")
#include "valtoria_builtin_effects.h"
#define VALTORIA_HAVE_BUILTIN_EFFECTS 1
#endif

namespace engine::object3d {

namespace fx = engine::effects;

namespace {

// The text stays until the next failure replaces it; a successful Load does not clear it, so it
// means something only after a call has failed.
std::string& ErrorText() {
  static std::string text;
  return text;
}

// The device the shared built-in effects were made on.
platform::Device*& builtinDevice() {
  // Kept for comparison: Load reuses a shared built-in effect only while the current device equals
  // this pointer.
  static platform::Device* device = nullptr;
  return device;
}

// Load joins this directly to a bare file name, so it must end in a separator. While it is empty,
// the step that looks for a built-in effect on disk is skipped.
std::string& BuiltinFolder() {
  static std::string folder;
  return folder;
}

std::string Lower(std::string s) {
  // The cast to unsigned char is needed because std::tolower is undefined for negative values,
  // which a plain char can hold for letters outside ASCII.
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

// A null pointer compares as an empty string, so two nulls count as equal.
bool SameName(const char* a, const char* b) { return Lower(a ? a : "") == Lower(b ? b : ""); }

platform::Device* EffectDevice() { return QueueDevice(); }

// Gives null when the link table or its image entry is not there, so callers have to test the
// result before using it.
platform::Texture* ImageTextureOf(int32_t image) {
  core::ModuleLinkTable* links = Links();
  return links && links->image.GetImageTexture ? links->image.GetImageTexture(image) : nullptr;
}

// The built-in effect text of a bare name, when it is one of ours.
const char* BuiltinText(const std::string& bare) {
#ifdef VALTORIA_HAVE_BUILTIN_EFFECTS
  // The match ignores case but needs the bare name; Load cuts off the folder before it asks.
  const std::string b = Lower(bare);
  if (b == "bump.fx") return kBuiltinBumpEffect;
  if (b == "cartoon.fx") return kBuiltinCartoonEffect;
  if (b == "rainbow.fx") return kBuiltinRainbowEffect;
#else
  (void)bare;
#endif
  // Reached for names outside the list, and for every name when the program was built without the
  // built-in effects header.
  return nullptr;
}

// Returns the first match, as a pointer into the parameter's own list, so it must not be kept
// beyond the parameter.
const fx::Annotation* FindAnnotation(const fx::Parameter& p, const char* name) {
  for (const fx::Annotation& a : p.annotations)
    if (SameName(a.name.c_str(), name)) return &a;
  return nullptr;
}

// The order of the names is their precedence. An annotation that exists but is not a string is
// passed over and the next name is tried; an empty result means that none fitted.
std::string AnnotationText(const fx::Parameter& p, std::initializer_list<const char*> names) {
  for (const char* n : names)
    if (const fx::Annotation* a = FindAnnotation(p, n))
      if (a->value.kind == fx::EffectValue::Kind::String) return a->value.text;
  return {};
}

// Returns -1 when the annotation is missing or not numeric, so a written -1 reads the same as no
// annotation. Fractions are cut off: 128.9 gives 128.
int32_t AnnotationInt(const fx::Parameter& p, const char* name) {
  const fx::Annotation* a = FindAnnotation(p, name);
  if (!a || a->value.kind != fx::EffectValue::Kind::Numbers || a->value.numbers.empty()) return -1;
  return static_cast<int32_t>(a->value.numbers[0]);
}

// ---- The effect table ----
struct Table {
  std::map<int32_t, cExternalEffect*> slots;  // each holds one use of its effect
  // Numbers by case-folded file name, so that a mesh's name is found at once.
  std::map<std::string, std::map<int32_t, bool>> byName;
};
// StoreTableEffect and DeleteTableEffect change both maps together. The byName key is built from
// the effect's fileName on both occasions, so that name must not change while the effect is in the
// table, or its entry would not be found on removal.
Table& T() {
  static Table table;
  return table;
}

}  // namespace

// ---- Last error ----

const std::string& LastEffectError() { return ErrorText(); }
void SetLastEffectError(const std::string& text) { ErrorText() = text; }
void SetBuiltinEffectFolder(const std::string& gamePath) { BuiltinFolder() = gamePath; }

// The cast also gives null when the mesh holds no effect or one of another type, so callers need
// just the one test.
cSpecialEffect* MeshSpecialEffect(const MeshRecord* mesh) {
  return mesh ? dynamic_cast<cSpecialEffect*>(mesh->effect) : nullptr;
}

// ---- cSpecialEffect ----

cSpecialEffect::~cSpecialEffect() {
  // The render-target textures the effect made, then the effect itself.
  if (effect) {
    // The compiled effect can outlive this object, because built-in effects are shared between
    // meshes. Each parameter that still points at a texture made here is therefore cleared before
    // the texture is freed.
    for (uint32_t i = 0; i < effect->GetDesc().parameters; ++i) {
      const fx::Handle h = effect->GetParameter(i);
      for (const auto& t : createdTextures_)
        if (effect->GetTexture(h) == t.get()) effect->SetTexture(h, nullptr);
    }
  }
  // Let go before the textures are freed, so an effect that ends here goes while they still exist.
  effect.reset();
  createdTextures_.clear();
}

bool cSpecialEffect::RegisterEffectParameter(const std::string& name, fx::Handle handle, bool clear) {
  return slots.Register(name, handle, clear);
}

// Builds into a local and assigns the member only on success, so a failure leaves the current
// effect as it was. The error pointer is written without a test and must not be null.
bool cSpecialEffect::CompileText(const std::string& text, const std::string& name, std::string* error) {
  platform::Device* device = EffectDevice();
  if (!device) {
    *error = "no device";
    return false;
  }
  auto file = fx::ReadEffectText(text, name, nullptr, error);
  if (!file) return false;
  fx::EffectOptions options;
  options.compiler = fx::ProcessCompiler();
  auto made = fx::Effect::Create(*device, std::move(*file), options, error);
  if (!made) return false;
  // A file whose every technique failed to build did not compile.
  if (made->FindNextValidTechnique(0) == 0) {
    *error = made->Messages().empty() ? name + ": no valid technique" : made->Messages();
    return false;
  }
  effect = std::move(made);
  return true;
}

// Returns true only when an effect compiled and has a technique to draw with. loadAttempt tells
// which source served: 1 to 4 for the file attempts in order, 5 for a built-in effect, 0 for none.
bool cSpecialEffect::Load(const char* file, bool loadXFile, bool loadTextures) {
  loadAttempt = 0;
  if (!file) return false;
  const size_t length = std::strlen(file);
  // A name the field cannot hold is refused, never cut.
  if (length >= kEffectNameLength) {
    SetLastEffectError(std::string("effect name longer than 255 characters"));
    return false;
  }
  // The length was checked above, so the terminating zero fits as well. The name is stored before
  // anything is read and therefore stays even when loading fails.
  std::memcpy(fileName, file, length + 1);
  const std::string n = file;
  // The folder part keeps its separator, so it can be joined to a texture name directly:
  // "fx\glow.fx" splits into "fx\" and "glow.fx". A name without a separator gives an empty
  // folder.
  const size_t cut = n.find_last_of("\\/");
  const std::string folderPart = cut == std::string::npos ? "" : n.substr(0, cut + 1);
  const std::string bare = cut == std::string::npos ? n : n.substr(cut + 1);
  std::string work = TempFolder();
  std::string workEffects = work;
  // A work folder ending in "plugins\", which is 8 characters, is swapped for its sibling:
  // "c:\work\Plugins\" becomes "c:\work\effects\". Any other work folder is used unchanged.
  if (workEffects.size() >= 8 && Lower(workEffects.substr(workEffects.size() - 8)) == "plugins\\") {
    workEffects = workEffects.substr(0, workEffects.size() - 8) + "effects\\";
  }
  std::string error, firstError;
  // The old effect is dropped before the first attempt, so a failed load leaves none instead of
  // the previous one.
  effect.reset();
  // Tries one path and sets the member folder only when that path compiled, since the parameter
  // scan resolves texture names against it. A missing or unreadable file fails without an error
  // text and the search simply moves on.
  auto attempt = [&](const std::string& path, const std::string& textureFolder) {
    if (path.empty() || !platform::fs::IsFile(path)) return false;
    std::vector<uint8_t> bytes;
    if (!platform::fs::ReadWholeFile(path, bytes)) return false;
    if (bytes.size() > fx::kMaxEffectFileSize) {
      error = path + ": effect file too large";
      return false;
    }
    if (CompileText(std::string(bytes.begin(), bytes.end()), path, &error)) {
      folder = textureFolder;
      return true;
    }
    if (firstError.empty()) firstError = error;
    return false;
  };
  bool ok = false;
  // 1. The name as given (its textures from its own folder); 2. the work
  // folder; 3. the work folder's media folder; 4. the patched text.
  if (attempt(n, folderPart)) ok = true, loadAttempt = 1;
  if (!ok && attempt(workEffects + bare, workEffects)) ok = true, loadAttempt = 2;
  if (!ok && attempt(work + "media\\" + n, work + "media\\" + folderPart)) ok = true, loadAttempt = 3;
  // The last file attempt uses the name as given only, and the texture folder is then the same as
  // in the first attempt.
  if (!ok && platform::fs::IsFile(n)) {
    std::vector<uint8_t> bytes;
    if (platform::fs::ReadWholeFile(n, bytes) && bytes.size() <= fx::kMaxEffectFileSize) {
      // Compiled from memory: no file is written, so none can be left behind.
      const std::string patched = fx::PatchShaderText(std::string(bytes.begin(), bytes.end()));
      if (CompileText(patched, n, &error)) ok = true, loadAttempt = 4, folder = folderPart;
    }
  }
  if (!ok) {
    // The engine's own effects are built in, so that they are always found.
    if (const char* text = BuiltinText(bare)) {
      // A file in the built-in folder goes before the text compiled into the program, but only for
      // names that BuiltinText knows.
      if (!BuiltinFolder().empty() && attempt(BuiltinFolder() + bare, BuiltinFolder())) {
        ok = true;
      } else {
        // One compiled copy of each built-in text for every mesh that uses it.
        static std::map<std::string, std::weak_ptr<fx::Effect>> shared;
        // A weak pointer, so the cache does not keep an effect alive: once the last user has gone,
        // lock gives null and the text is compiled again.
        std::weak_ptr<fx::Effect>& slot = shared[Lower(bare)];
        std::shared_ptr<fx::Effect> existing = slot.lock();
        // A copy made on a different device cannot be used on this one, so it is compiled anew
        // after a device change.
        if (existing && EffectDevice() == builtinDevice()) {
          effect = existing;
          ok = true;
        } else if (CompileText(text, bare, &error)) {
          slot = effect;
          builtinDevice() = EffectDevice();
          ok = true;
        }
        // Text compiled from memory has no folder, so texture names are looked up without a
        // prefix.
        if (ok) folder.clear();
      }
      if (ok) loadAttempt = 5;
    }
  }
  if (!ok) {
    const std::string& message = !error.empty() ? error : firstError;
    if (!message.empty()) SetLastEffectError(message);
    return false;
  }
  // Needs both the effect and the folder set, which is why it runs after all the attempts.
  ScanEffectParameters(loadXFile, loadTextures);
  texturesLoaded = loadTextures ? 1 : 0;
  const fx::Handle technique = effect->FindNextValidTechnique(0);
  if (technique == 0) return false;
  effect->SetTechnique(technique);
  return true;
}

void cSpecialEffect::ScanEffectParameters(bool loadXFile, bool loadTextures) {
  textureCount = 0;
  textureFailures = 0;
  ownTextures = 0;
  renderTarget = 0;
  std::fill(std::begin(textureParameters), std::end(textureParameters), 0u);
  description = effect->GetDesc();
  // The semantic slots are rebuilt from nothing, but transpose is a setting and not a result of
  // the scan, so it is carried across the reset.
  const bool transpose = slots.transpose;
  slots = fx::SemanticSlots{};
  slots.transpose = transpose;
  fx::ScanSemantics(*effect, slots);
  platform::Device* device = EffectDevice();
  for (uint32_t i = 0; i < description.parameters; ++i) {
    const fx::Handle h = effect->GetParameter(i);
    const fx::Parameter* p = effect->Describe(h);
    if (!p) continue;
    // One bit stands for one parameter index in ownTextures and textureFailures. Parameters from
    // index 32 on get no bit, so neither their failure nor their ownership is recorded, and
    // BeginRenderTargetPass will not draw into them.
    const uint32_t bit = i < 32 ? (1u << i) : 0u;
    const std::string textureFile = AnnotationText(*p, {"resourcename", "name", "file"});
    // This test comes before the semantic is looked at, so a render target also needs one of the
    // three annotations to be given a texture.
    if (textureFile.empty()) continue;
    const std::string type = Lower(AnnotationText(*p, {"resourcetype", "type", "texturetype"}));
    const int32_t width = AnnotationInt(*p, "width"), height = AnnotationInt(*p, "height");
    if (!SameName(p->semantic.c_str(), "RENDERCOLORTARGET")) {
      // Without loading, the handle is just noted, and Begin later fills it from the mesh's
      // texture stage of the same position. textureCount goes on counting past the array's end,
      // which lets AttachMeshEffect notice an effect with too many textures.
      if (!loadTextures) {
        if (textureCount < kMaxEffectTextures) textureParameters[textureCount] = h;
        ++textureCount;
        continue;
      }
      // Names from an effect file stay inside the game's folders.
      platform::Texture* texture = nullptr;
      // A missing type counts as 2D. These textures come from the image library and are not put
      // into createdTextures_, so the destructor leaves them alone.
      if ((type.empty() || type == "2d") && platform::fs::IsSafeRelativePath(textureFile)) {
        const int32_t image = LoadMeshTextureFile(textureFile.c_str(), folder.c_str(), 0);
        if (image != 0) texture = ImageTextureOf(image);
      }
      if ((type == "cube" || type == "volume") && platform::fs::IsSafeRelativePath(textureFile)) {
        // Read beside the effect, then as named; the effect owns what it makes.
        std::vector<uint8_t> bytes;
        const std::string besideEffect = folder + textureFile;
        const bool read = (!folder.empty() && platform::fs::IsFile(besideEffect) &&
                           platform::fs::ReadWholeFile(besideEffect, bytes)) ||
                          (platform::fs::IsFile(textureFile) && platform::fs::ReadWholeFile(textureFile, bytes));
        std::unique_ptr<platform::Texture> made;
        if (read && type == "cube") made = MakeEffectCubeTexture(device, bytes, width);
        if (read && type == "volume") {
          made = MakeEffectVolumeTexture(device, bytes, width, height, AnnotationInt(*p, "depth"));
        }
        if (made) {
          // The raw pointer is taken before the move, because made is null afterwards; the texture
          // itself stays at the same address.
          texture = made.get();
          createdTextures_.push_back(std::move(made));
          ownTextures |= bit;
        }
      }
      if (texture) {
        effect->SetTexture(h, texture);
      } else {
        // Also reached for a type not handled above or a path that was refused, so the bit means
        // that the parameter got no texture, whatever the cause.
        textureFailures |= bit;
      }
      continue;
    }
    // A render target of the annotated size; -1 takes the current target's.
    uint32_t w = 256, h2 = 256;
    if (device) {
      if (platform::Surface* target = device->GetRenderTarget(0)) {
        w = target->Desc().width;
        h2 = target->Desc().height;
      }
    }
    const uint32_t maxW = device ? device->GetCaps().maxTextureWidth : 4096;
    const uint32_t maxH = device ? device->GetCaps().maxTextureHeight : 4096;
    bool sizeOk = true;
    if (width != -1) {
      // A size of zero, below -1 or above the device's limit is refused, not clamped, and the
      // parameter ends up in textureFailures.
      if (width < 1 || static_cast<uint32_t>(width) > maxW) sizeOk = false;
      else w = static_cast<uint32_t>(width);
    }
    if (height != -1) {
      if (height < 1 || static_cast<uint32_t>(height) > maxH) sizeOk = false;
      else h2 = static_cast<uint32_t>(height);
    }
    std::unique_ptr<platform::Texture> made;
    if (sizeOk && device) {
      made = device->CreateTexture(w, h2, 1, platform::usage::kRenderTarget, platform::Format::A8R8G8B8,
                                   platform::Pool::Default);
    }
    if (!made) {
      textureFailures |= bit;
      continue;
    }
    effect->SetTexture(h, made.get());
    createdTextures_.push_back(std::move(made));
    renderTarget = 1;
    ownTextures |= bit;
    // Render targets take a position in this list like any other texture, so they count when Begin
    // matches the list to the mesh's stages.
    if (textureCount < kMaxEffectTextures) textureParameters[textureCount] = h;
    ++textureCount;
  }
  // The "XFile" string names a model whose geometry the meshes take (CheckMesh).
  // It is looked for beside the effect, then as named; a name that leaves the
  // game's folders is neither kept nor read.
  xFileName.clear();
  // Cleared ahead of the lookup, so loading another effect into this object does not leave the
  // earlier model behind.
  xFileMesh.reset();
  if (const fx::Handle x = effect->GetParameterByName("XFile")) {
    std::string name;
    if (effect->GetString(x, name) && platform::fs::IsSafeRelativePath(name)) xFileName = name;
  }
  if (loadXFile && !xFileName.empty()) {
    auto model = std::make_unique<MeshRecord>();
    const std::string besideEffect = folder + xFileName;
    if ((!folder.empty() && platform::fs::IsFile(besideEffect) && ReadXFileMesh(besideEffect.c_str(), model.get())) ||
        ReadXFileMesh(xFileName.c_str(), model.get())) {
      // The model is kept only when a read succeeded. CheckMesh takes a null pointer to mean that
      // the mesh keeps its own geometry.
      xFileMesh = std::move(model);
    }
  }
  bonePalette = slots[fx::Semantic::BonePalette] != 0 ? 1 : 0;
  readsNormal = readsColour = readsTangent = readsBinormal = 0;
  // The passes of every technique are looked at, not just those of the chosen one, so the flags
  // also cover a technique that SetTableEffectTechnique picks later.
  for (uint32_t t = 0; t < description.techniques; ++t) {
    const fx::Handle technique = effect->GetTechnique(t);
    for (uint32_t pass = 0;; ++pass) {
      const fx::Handle ph = effect->GetPass(technique, pass);
      if (!ph) break;
      for (const fx::InputSemantic& in : effect->PassInputs(ph)) {
        if (in.usage == kUsageNormal) readsNormal = 1;
        if (in.usage == kUsageColor) readsColour = 1;
        if (in.usage == kUsageTangent) readsTangent = 1;
        if (in.usage == kUsageBinormal) readsBinormal = 1;
      }
    }
  }
}

bool cSpecialEffect::CheckMesh(MeshRecord* mesh) {
  if (xFileMesh && mesh) CopyMeshGeometry(mesh, xFileMesh.get());
  return true;
}

// Modes 0 and 2 rebuild the vertex layout from the flags of the scan; other modes leave it alone.
// The result of the rebuild is not passed on: when it fails, the mesh goes on with the vertices it
// had.
void cSpecialEffect::PrepareMesh(MeshRecord* mesh) {
  if (!mesh) return;
  if (mode == 0 || mode == 2) {
    PrepareEffectMesh(mesh, normalsWanted != 0 || readsNormal != 0, readsTangent != 0, readsBinormal != 0,
                      readsColour != 0, bonePalette != 0, mode);
  }
  // Vertices kept from before have the old layout, so they are dropped before KeepMeshVertices
  // runs on the new ones.
  mesh->keptVertices.clear();
  KeepMeshVertices(mesh);
}

// Returns the number of passes to draw, or 0 when the effect could not start. The matrix argument
// is unused: world, view and projection are read from the device, so they must be set there before
// the call. A second Begin without an End in between is refused.
int32_t cSpecialEffect::Begin(MeshRecord* mesh, const platform::DeviceMatrix&) {
  if (!effect || !mesh || begun_) return 0;
  platform::Device* device = EffectDevice();
  if (!device) return 0;
  // textureCount can exceed the array, so it is limited here, and the loop also stops at the
  // mesh's last stage. Parameters whose textures Load read from files were not put in this list
  // and keep what they have.
  const int32_t recorded = std::min(textureCount, kMaxEffectTextures);
  for (int32_t i = 0; i < recorded && static_cast<size_t>(i) < mesh->stages.size(); ++i) {
    const TextureStageRecord& s = mesh->stages[static_cast<size_t>(i)];
    if (ownTextures && textureParameters[i] && effect->GetTexture(textureParameters[i]) &&
        !(s.texture || s.extraTexture)) {
      continue;  // a render target the effect made keeps its texture
    }
    // The stage's own texture goes before its extra one. When both are null the parameter is set
    // to null, so no texture from a previously drawn mesh shows through.
    effect->SetTexture(textureParameters[i], s.texture ? s.texture : s.extraTexture);
  }
  fx::ConstantInputs in;
  in.world = device->GetTransform(platform::TransformState::World);
  in.view = device->GetTransform(platform::TransformState::View);
  in.projection = device->GetTransform(platform::TransformState::Projection);
  in.haveLight = device->GetLight(0, in.light0) == platform::Result::Ok;
  in.timeMilliseconds = platform::Milliseconds();
  in.meshRadius = mesh->bounds->baseCullingRadius;
  in.alphaFactorOn = mesh->render->alphaFactorOn != 0;
  in.alphaFactor = mesh->render->alphaFactor;
  if (slots[fx::Semantic::BonePalette]) {
    // At most as many matrices as the mesh has bones, the palette holds and the array gives.
    const fx::Parameter* p = effect->Describe(slots[fx::Semantic::BonePalette]);
    // A palette parameter that is not an array, or cannot be described, counts as room for one
    // matrix.
    const size_t arrayLength = p && p->elements > 0 ? p->elements : 1;
    const size_t count = std::min({static_cast<size_t>(std::max(mesh->boneCount, 0)), mesh->Bones().size(),
                                   mesh->BoneMatrices().size(), static_cast<size_t>(256), arrayLength});
    for (size_t b = 0; b < count; ++b) {
      const Mat4* frame = mesh->BoneMatrices()[b];
      // Matrix products depend on their order: the bone's offset comes first and its frame second.
      // A bone without a frame contributes its offset alone.
      const Mat4 m = frame ? platform::math::MatrixMultiply(mesh->Bones()[b].offsetMatrix, *frame)
                           : mesh->Bones()[b].offsetMatrix;
      platform::DeviceMatrix d;
      std::memcpy(d.m, &m, sizeof d.m);
      in.bones.push_back(d);
    }
  }
  fx::UploadEffectConstants(*effect, slots, in);
  uint32_t passes = 0;
  if (!effect->Begin(&passes)) return 0;
  // Set only once the effect has really started, so an End after a failed Begin does nothing.
  begun_ = true;
  return static_cast<int32_t>(passes);
}

void cSpecialEffect::End() {
  if (!effect || !begun_) return;
  effect->End(&touched);
  begun_ = false;
}

// ---- Render-target passes ----

void BeginRenderTargetPass(cSpecialEffect& e, int32_t pass) {
  // Reset before the early returns below, so that EndRenderTargetPass restores nothing when this
  // pass did not switch targets.
  e.savedTarget = nullptr;
  e.targetSet = false;
  if (!e.effect || !e.renderTarget) return;
  platform::Device* device = EffectDevice();
  if (!device) return;
  // Passes are looked up in the current technique, so the same pass number can name another target
  // after a change of technique.
  const fx::Handle ph = e.effect->GetPass(e.effect->GetCurrentTechnique(), static_cast<uint32_t>(pass));
  const fx::Annotation* a = e.effect->GetAnnotationByName(ph, "RenderColorTarget");
  if (!a) a = e.effect->GetAnnotationByName(ph, "RenderColorTarget0");
  if (!a || a->value.kind != fx::EffectValue::Kind::String) return;
  const fx::Handle target = e.effect->GetParameterByName(a->value.text);
  platform::Texture* texture = target ? e.effect->GetTexture(target) : nullptr;
  // Only a render target the effect made itself is drawn into.
  bool own = false;
  // Turns the handle back into its parameter index, because ownership is stored as one bit per
  // index.
  for (uint32_t i = 0; i < e.description.parameters && i < 32; ++i)
    if (e.effect->GetParameter(i) == target && (e.ownTextures & (1u << i))) own = true;
  if (!own || !texture || !texture->SurfaceLevel(0)) return;
  // Target and viewport are read before the switch, as they could not be recovered from the device
  // afterwards.
  e.savedTarget = device->GetRenderTarget(0);
  e.savedViewport = device->GetViewport();
  if (device->SetRenderTarget(0, texture->SurfaceLevel(0)) != platform::Result::Ok) return;
  e.targetSet = true;
  const platform::SurfaceDesc d = texture->LevelDesc(0);
  // Starting from the saved viewport keeps its other settings; just the origin and size change, to
  // cover the whole texture.
  platform::Viewport v = e.savedViewport;
  v.x = v.y = 0;
  v.width = d.width;
  v.height = d.height;
  device->SetViewport(v);
  // Clears the colour to zero, alpha included. Only the target flag is given, so the depth buffer
  // is left as it was.
  device->Clear(0, nullptr, platform::clear::kTarget, 0u, 1.0f, 0);
}

void EndRenderTargetPass(cSpecialEffect& e) {
  if (!e.targetSet) return;
  if (platform::Device* device = EffectDevice()) {
    // The target goes back before the viewport. On devices where setting a target resets the
    // viewport, as in Direct3D 9, the other order would lose the saved one.
    device->SetRenderTarget(0, e.savedTarget);
    device->SetViewport(e.savedViewport);
  }
  e.targetSet = false;
  e.savedTarget = nullptr;
}

// ---- The effect table ----

cExternalEffect* FindTableEffect(int32_t number) {
  auto found = T().slots.find(number);
  return found == T().slots.end() ? nullptr : found->second;
}

// On success the table takes over the caller's use without raising useCount, and DeleteTableEffect
// gives it back. On refusal the caller still owns the effect. Numbers start at 1 because
// FindTableEffectByName returns 0 for not found.
bool StoreTableEffect(int32_t number, cExternalEffect* effect) {
  if (number < 1 || number > kMaxEffectNumber || !effect || FindTableEffect(number)) return false;
  T().slots[number] = effect;
  // The inner map serves as an ordered set of numbers; the stored true is not read.
  T().byName[Lower(effect->fileName)][number] = true;
  effect->inTable = 1;
  return true;
}

void DeleteTableEffect(int32_t number) {
  auto found = T().slots.find(number);
  if (found == T().slots.end()) return;
  cExternalEffect* effect = found->second;
  T().slots.erase(found);
  // The name entry is removed while the effect still exists, since the key comes from its
  // fileName. A name without numbers is erased altogether.
  auto named = T().byName.find(Lower(effect->fileName));
  if (named != T().byName.end()) {
    named->second.erase(number);
    if (named->second.empty()) T().byName.erase(named);
  }
  effect->inTable = 0;
  // Every holder lets go (objects, limbs, clones, the camera quad, the static
  // world), then the table's own use. A mesh left without the effect draws
  // through its stages again.
  const std::vector<MeshRecord*> holders = effect->holders;
  // The list was copied beforehand because the meshes are still needed for the loop below, after
  // they have let go of the effect.
  DetachEffectHolders(effect);
  for (MeshRecord* mesh : holders) {
    // The flag is cleared only where the mesh has no shader of its own; one that does keeps
    // drawing with it.
    if (!mesh->vertexShader) mesh->vertexShaderOn = 0;
    if (!mesh->pixelShader) mesh->pixelShaderOn = 0;
  }
  // Deleted only when the table's use was the last one; otherwise whoever holds the remaining use
  // keeps the effect alive.
  if (--effect->useCount <= 0) delete effect;
}

void ClearEffectTable() {
  while (!T().slots.empty()) DeleteTableEffect(T().slots.begin()->first);
}

// Returns 0 when no effect has that name. With numbers 3 and 7 stored for the same file the answer
// is 3, and once 3 is deleted it is 7.
int32_t FindTableEffectByName(const char* name) {
  auto found = T().byName.find(Lower(name ? name : ""));
  // Each name's numbers are kept in ascending order: the first is the lowest.
  return found == T().byName.end() || found->second.empty() ? 0 : found->second.begin()->first;
}

// ---- Meshes ----

bool AttachEffectToMesh(MeshRecord* mesh, int32_t stageCount, cSpecialEffect* effect, bool owned) {
  if (!mesh) return false;
  if (!PrepareMeshForShader(mesh, stageCount)) return false;
  mesh->vertexShaderOn = 1;
  if (!effect) return false;
  // An owned effect passes its existing use to the mesh, while a shared one is held in addition to
  // its other users.
  if (owned) {
    GiveMeshEffect(mesh, effect);
  } else {
    ShareMeshEffect(mesh, effect);
  }
  // The effect brings its own pixel shader, so the mesh's pointer is emptied while the flag stays
  // on. DeleteTableEffect relies on this pairing to turn the flag off again.
  mesh->pixelShader = nullptr;
  mesh->pixelShaderOn = 1;
  RestoreMeshVertices(mesh);
  return true;
}

bool AttachMeshEffect(MeshRecord* mesh, cSpecialEffect* effect, bool prepare) {
  if (!mesh) return false;
  if (!effect) {
    RemoveMeshEffect(mesh);
    return true;
  }
  // A mesh attaching the effect it holds keeps that use.
  const bool owned = !effect->inTable && effect->holders.empty() && effect->useCount == 1;
  // A newly created effect is outside the table with no holders and a count of 1, so it is owned
  // and its creator's use passes to the mesh. A table effect is attached as shared. The stage
  // count passed is the mesh's present one, so no stages are asked for beyond those.
  if (!AttachEffectToMesh(mesh, static_cast<int32_t>(mesh->stages.size()), effect, owned)) return false;
  // Mode 0 asks for normals even when no pass reads them, which PrepareMesh takes into account
  // further down.
  if (effect->mode == 0) effect->normalsWanted = 1;
  mesh->keptVertices.clear();
  // A false result therefore does not prove that the mesh let go. Callers compare mesh->effect
  // with their pointer before deleting, or they would free an effect still in use.
  if (effect->textureCount > kMaxEffectTextures) return false;  // the mesh keeps the effect
  if (!effect->CheckMesh(mesh)) {
    ReleaseMeshEffect(mesh);
    return false;
  }
  if (prepare) effect->PrepareMesh(mesh);
  // Stored so that LoadMeshEffect can find or load the effect again by name.
  mesh->effectFileName = effect->fileName;
  mesh->meshRebuilt = 1;
  return true;
}

bool SetMeshEffect(MeshRecord* mesh, cSpecialEffect* effect) { return AttachMeshEffect(mesh, effect, true); }

// Uses an effect already in the table under the mesh's stored name and loads the file only when
// there is none. The flag decides whether the vertices are prepared for a table effect, and
// whether textures are loaded for a new one.
bool LoadMeshEffect(MeshRecord* mesh, bool flag) {
  if (!mesh || mesh->effectFileName[0] == 0) return false;
  const std::string name = mesh->effectFileName.c_str();
  if (const int32_t number = FindTableEffectByName(name.c_str())) {
    cExternalEffect* effect = FindTableEffect(number);
    if (!AttachMeshEffect(mesh, effect, flag)) return false;
    mesh->effectShared = 1;
    return true;
  }
  auto* effect = new cExternalEffect;
  if (!effect->Load(name.c_str(), false, flag)) {
    delete effect;
    return false;
  }
  if (!SetMeshEffect(mesh, effect)) {
    // The mesh may hold it still (refused for its texture count); else nobody does.
    if (mesh->effect != effect) delete effect;
    return false;
  }
  return true;
}

// Unlike LoadMeshEffect, this does not search the table, always loads textures, and takes a
// refused effect off the mesh again.
bool LoadMeshEffectFile(MeshRecord* mesh, const char* file) {
  if (!mesh || !file || !*file) return false;
  auto* effect = new cExternalEffect;
  if (!effect->Load(file, false, true)) {
    delete effect;
    return false;
  }
  if (!SetMeshEffect(mesh, effect)) {
    // When the mesh holds the effect, removal gives up that use, and deleting here as well would
    // free it twice. Only an effect that the mesh did not take is deleted directly.
    if (mesh->effect == effect)
      RemoveMeshEffect(mesh);
    else
      delete effect;
    return false;
  }
  return true;
}

bool ShareTableEffect(MeshRecord* mesh, int32_t number) {
  cExternalEffect* effect = FindTableEffect(number);
  if (!mesh || !effect) return false;
  if (!AttachMeshEffect(mesh, effect, true)) {
    // A table effect refused for its texture count is still attached at this point, so it is taken
    // off; the table keeps its own use.
    if (mesh->effect == effect) RemoveMeshEffect(mesh);
    return false;
  }
  mesh->effectShared = 1;  // the table keeps its use
  return true;
}

// The technique is set on the compiled effect itself, so every mesh that uses this number changes
// with it.
bool SetTableEffectTechnique(int32_t number, const char* technique) {
  cExternalEffect* e = FindTableEffect(number);
  if (!e || !e->effect || !technique) return false;
  const fx::Handle t = e->effect->GetTechniqueByName(technique);
  if (!t) return false;
  e->effect->SetTechnique(t);
  return true;
}

void CopyMeshEffect(MeshRecord* destination, MeshRecord* source) {
  if (!destination || !source) return;
  destination->vertexShaderOn = source->vertexShaderOn;
  destination->pixelShaderOn = source->pixelShaderOn;
  destination->vertexShader = source->vertexShader;
  destination->declarationObject = source->declarationObject;
  destination->pixelShader = source->pixelShader;
  // The clone holds one use of the source's effect, so deleting the source
  // leaves it alive for the clone.
  ShareMeshEffect(destination, source->effect);
  destination->skinnedByEffect = source->skinnedByEffect;
  destination->effectFileName = source->effectFileName;
  // Marks just the destination as sharing; ShareMeshEffectFrom marks the source too.
  if (destination->effect) destination->effectShared = 1;
}

void ShareMeshEffectFrom(MeshRecord* destination, MeshRecord* source) {
  CopyMeshEffect(destination, source);
  // Both hold a counted use, so the effect is owned by the last of them.
  if (source && source->effect) source->effectShared = 1;
}

namespace {

// Shared path for the built-in effects. The effect is attached first and loaded afterwards, so a
// failed load still leaves it on the mesh. A nonzero format fills both stages and converts the
// vertices to it; format 0 keeps the vertices and touches only stage 1, so image0 then has no
// effect.
template <class Effect>
bool AttachBuiltin(MeshRecord* mesh, const char* file, int32_t image0, int32_t image1, int32_t format,
                   bool normals) {
  if (!mesh) return false;
  auto* effect = new Effect;
  if (!AttachEffectToMesh(mesh, 2, effect, true)) {
    // The mesh may have taken the effect even though attaching failed, so it is deleted only when
    // the mesh does not hold it.
    if (mesh->effect != effect) delete effect;
    return false;
  }
  if (normals) effect->normalsWanted = 1;
  auto setStage = [&](int32_t stage, int32_t image) {
    // Image number 0 means leave this stage as it is.
    if (static_cast<size_t>(stage) >= mesh->stages.size() || image == 0) return;
    TextureStageRecord& s = mesh->stages[static_cast<size_t>(stage)];
    s.imageNumber = image;
    s.texture = ImageTextureOf(image);
  };
  if (format != 0) {
    setStage(0, image0);
    setStage(1, image1);
    // Dropped before the conversion, because the kept vertices are in the layout that is about to
    // be replaced.
    mesh->keptVertices.clear();
    ConvertMeshFVF(mesh, format);
  } else {
    setStage(1, image1);
  }
  // Textures are not loaded from the effect's annotations here; their parameters are only listed,
  // and Begin fills them from the stages set above.
  if (!effect->Load(file, false, false)) {
    // The mesh keeps the effect; it draws nothing until one loads.
  }
  effect->CheckMesh(mesh);
  effect->PrepareMesh(mesh);
  mesh->effectFileName = file;
  mesh->meshRebuilt = 1;
  return true;
}

}  // namespace

// Leaves the first stage and the vertex format alone and puts the image on the second stage.
// Normals are requested only for a flag of exactly 1.
bool AttachBumpMapping(MeshRecord* mesh, int32_t image, int32_t flag) {
  return AttachBuiltin<cBumpMapping>(mesh, "bump.fx", 0, image, 0, flag == 1);
}
bool AttachCartoonShading(MeshRecord* mesh, int32_t image, int32_t edgeImage) {
  return AttachBuiltin<cCartoonMapping>(mesh, "cartoon.fx", image, edgeImage, 0x052, true);
}
// The same image goes to both stages.
bool AttachRainbowShading(MeshRecord* mesh, int32_t image) {
  return AttachBuiltin<cRainbowMapping>(mesh, "rainbow.fx", image, image, 0x012, false);
}

// ---- Mesh preparation ----

namespace {

// Size in bytes of each declaration type. PrepareEffectMesh adds these up to place the elements,
// and a type that is not listed adds nothing.
int32_t TypeSize(uint8_t type) {
  switch (type) {
    case 0: case 4: case 5: case 6: case 9: case 10: case 12: case 13: case 14: case 16: return 4;
    case 1: case 7: case 11: case 15: return 8;
    case 2: return 12;
    case 3: return 16;
    case 8: return 8;
    default: return 0;
  }
}

// The limit stops the count at the array's end should the end marker be missing.
int32_t ElementCount(const VertexElement* d) {
  int32_t n = 0;
  while (n < kDeclarationElements && d[n].stream != kDeclarationEnd.stream) ++n;
  return n;
}

// The declaration of a vertex-format code (position, normal, colours, texture sets).
std::vector<VertexElement> DeclarationOfFormat(int32_t format) {
  std::vector<VertexElement> out;
  FVFLayout l;
  // A format that cannot be laid out gives an empty list, which PrepareEffectMesh treats as a
  // failure.
  if (!GetFVFLayoutForFormat(format, &l)) return out;
  auto add = [&](int32_t floatOffset, uint8_t type, uint8_t usage, uint8_t index) {
    // Layout offsets count floats and declarations count bytes: float offset 3 becomes byte 12.
    out.push_back({0, static_cast<uint16_t>(floatOffset * 4), type, 0, usage, index});
  };
  if (format & kFvfXyz) add(l[kLayoutX], kDeclFloat3, kUsagePositionDecl, 0);
  if (LayoutHasNormal(l)) add(l[kLayoutNX], kDeclFloat3, kUsageNormal, 0);
  if (LayoutHasPointSize(l)) add(l[kLayoutPointSize], kDeclFloat1, kUsagePointSize, 0);
  if (LayoutHasDiffuse(l)) add(l[kLayoutDiffuse], kDeclColor, kUsageColor, 0);
  if (l[kLayoutSpecular] != 0) add(l[kLayoutSpecular], kDeclColor, kUsageColor, 1);
  for (int32_t t = 0; t < FvfTextureCount(format) && t < kMaxTextureSets; ++t) {
    // Each texture set has two bits, starting at bit 16. For set 1 the shift is 18, so a format
    // with just bit 18 set among them gives 1, meaning three floats.
    const int32_t size = (format >> (16 + 2 * t)) & 3;  // 0: two floats, 1: three, 2: four, 3: one
    static constexpr uint8_t kType[4] = {kDeclFloat2, kDeclFloat3, kDeclFloat4, kDeclFloat1};
    add(l[kLayoutU + t], kType[size], kUsageTexCoord, static_cast<uint8_t>(t));
  }
  // Sorted into memory order, because PrepareEffectMesh later hands out new offsets in the order
  // of this list.
  std::sort(out.begin(), out.end(), [](const VertexElement& a, const VertexElement& b) { return a.offset < b.offset; });
  return out;
}

// A nonzero format code takes precedence over the stored declaration. The end marker is not part
// of the result.
std::vector<VertexElement> DeclarationOf(const PlatformMesh& m) {
  if (m.vertexFormat != 0) return DeclarationOfFormat(m.vertexFormat);
  return std::vector<VertexElement>(m.declaration, m.declaration + ElementCount(m.declaration));
}

// Returns -1 for an element that is not there. The type is written only on a match, so callers
// give it a starting value.
int32_t OffsetOf(const std::vector<VertexElement>& d, uint8_t usage, uint8_t index, uint8_t* type = nullptr) {
  for (const VertexElement& e : d)
    if (e.usage == usage && e.usageIndex == index) {
      if (type) *type = e.type;
      return e.offset;
    }
  return -1;
}

// The product is formed in size_t, so a large mesh does not overflow 32 bits. Nothing is checked
// here: vertex and offset must lie inside the buffer.
float* At(std::vector<uint8_t>& bytes, int32_t vertexSize, int32_t vertex, int32_t offset) {
  return reinterpret_cast<float*>(bytes.data() + static_cast<size_t>(vertex) * static_cast<size_t>(vertexSize) +
                                  static_cast<size_t>(offset));
}

}  // namespace

// Takes the mesh over and gives back either a new one with the generated channels or, when
// generation is impossible or fails, the same mesh unchanged. The vertex count can differ
// afterwards, since the generator may split vertices. Callers must use the returned pointer.
PlatformMeshPtr GenerateMeshTangents(PlatformMeshPtr mesh, int32_t a, int32_t b, int32_t c) {
  if (!mesh) return mesh;
  const std::vector<VertexElement> decl = DeclarationOf(*mesh);
  const int32_t pos = OffsetOf(decl, kUsagePositionDecl, 0);
  uint8_t texType = 0;
  const int32_t nrm = OffsetOf(decl, kUsageNormal, 0), tex = OffsetOf(decl, kUsageTexCoord, 0, &texType);
  if (pos < 0 || mesh->vertexSize <= 0) return mesh;
  const int32_t n = mesh->vertexCount;
  fx::MeshChannelSet input(4), output(6);
  input[0].name = "position";
  input[1].name = "indices";
  input[2].name = "tex0";
  input[3].name = "normal";
  const char* outNames[6] = {"position", "indices", "tex0", "normal", "tangent", "binormal"};
  for (int i = 0; i < 6; ++i) output[static_cast<size_t>(i)].name = outNames[i];
  for (int32_t v = 0; v < n; ++v) {
    const float* p = At(mesh->vertices, mesh->vertexSize, v, pos);
    input[0].floats.insert(input[0].floats.end(), {p[0], p[1], p[2]});
    if (tex >= 0) {
      const float* t = At(mesh->vertices, mesh->vertexSize, v, tex);
      // The channel holds three numbers per vertex, so shorter coordinates are padded with zeros.
      // For a one-float set the second value must not be read, as it would belong to the next
      // element.
      input[2].floats.insert(input[2].floats.end(), {t[0], texType == kDeclFloat1 ? 0.0f : t[1], 0.0f});
    }
    if (nrm >= 0) {
      const float* q = At(mesh->vertices, mesh->vertexSize, v, nrm);
      input[3].floats.insert(input[3].floats.end(), {q[0], q[1], q[2]});
    }
  }
  // A normal channel of zeros (one just added) is made by the generator.
  bool normalsZero = true;
  // Every component has to be exactly zero, so a single real normal keeps the mesh's own normals
  // as input. A channel without values also counts as zero.
  for (float f : input[3].floats) normalsZero = normalsZero && f == 0.0f;
  if (nrm < 0 || normalsZero) input.pop_back();
  if (tex < 0) input.erase(input.begin() + 2);
  // The index channel is still at position 1, because both removals above happen behind it.
  for (uint32_t i : mesh->indices) input[1].integers.push_back(static_cast<int32_t>(i));
  std::vector<std::string> errors;
  if (!fx::GenerateTangentSpace(input, output, 1.0471976f, nullptr, a == 0 ? 1 : 0, b == 0 ? 3 : 2, c ? 4 : 5,
                                errors)) {
    return mesh;
  }
  // Three floats make one position, so 300 floats mean 100 vertices.
  const size_t newCount = fx::FindChannel(output, "position")->floats.size() / 3;
  // Results beyond what 16-bit indices can name give the input back unchanged.
  if (newCount > 65535) return mesh;
  // Copying the whole mesh carries over the layout and whatever else is not replaced below.
  auto out = std::make_unique<PlatformMesh>(*mesh);
  out->vertexCount = static_cast<int32_t>(newCount);
  out->vertices.assign(newCount * static_cast<size_t>(mesh->vertexSize), 0);
  const std::vector<int32_t>& idx = fx::FindChannel(output, "indices")->integers;
  out->indices.assign(idx.begin(), idx.end());
  out->faceCount = static_cast<int32_t>(idx.size() / 3);
  out->indices32 = false;
  const auto remap = [&](int32_t v) -> int32_t { return v < n ? v : 0; };
  const int32_t tan = OffsetOf(decl, kUsageTangent, 0), bin = OffsetOf(decl, kUsageBinormal, 0);
  uint8_t colourType = 0;
  const int32_t col = OffsetOf(decl, kUsageColor, 0, &colourType);
  const fx::MeshChannel* channels[6];
  for (int i = 0; i < 6; ++i) channels[i] = fx::FindChannel(output, outNames[i]);
  for (size_t v = 0; v < newCount; ++v) {
    const auto vi = static_cast<int32_t>(v);
    // Elements the generator does not make come from the vertex it was split from.
    if (vi < n) {
      std::memcpy(out->vertices.data() + v * static_cast<size_t>(mesh->vertexSize),
                  mesh->vertices.data() + static_cast<size_t>(remap(vi)) * static_cast<size_t>(mesh->vertexSize),
                  static_cast<size_t>(mesh->vertexSize));
    }
    auto put = [&](int32_t offset, const fx::MeshChannel* ch, int count) {
      // Skips an element the layout lacks, a channel that was not made and one that is too short:
      // vertex 9 needs 30 floats. The stride is 3 for texture coordinates too, although fewer are
      // written.
      if (offset < 0 || !ch || ch->floats.size() < (v + 1) * 3) return;
      float* dst = At(out->vertices, mesh->vertexSize, vi, offset);
      for (int k = 0; k < count; ++k) dst[k] = ch->floats[v * 3 + static_cast<size_t>(k)];
    };
    put(pos, channels[0], 3);
    put(tex, channels[2], texType == kDeclFloat1 ? 1 : 2);
    put(nrm, channels[3], 3);
    put(tan, channels[4], 3);
    put(bin, channels[5], 3);
    // Applies only to a colour stored as one float, the form PrepareEffectMesh adds; a packed
    // colour keeps its value.
    if (col >= 0 && colourType == kDeclFloat1) *At(out->vertices, mesh->vertexSize, vi, col) = 255.0f;
  }
  return out;
}

// Turns the per-bone lists of vertices into four bone numbers and weights per vertex. The numbers
// are positions in mesh->Bones(), the same order in which Begin fills the matrix palette, so the
// two have to stay in step.
void WriteBlendIndicesAndWeights(const MeshRecord* mesh, PlatformMesh* platformMesh, int32_t weightsOffset,
                                 int32_t indicesOffset, int32_t vertexSize) {
  if (!mesh || !platformMesh || mesh->Bones().empty() || vertexSize <= 0) return;
  const int32_t n = platformMesh->vertexCount;
  // The four largest weights of each vertex, without a vertices x bones table.
  struct Pick {
    float weight = 0;
    int32_t bone = -1;
  };
  std::vector<std::array<Pick, 4>> picks(static_cast<size_t>(std::max(n, 0)));
  const size_t bones = std::min(mesh->Bones().size(), static_cast<size_t>(std::max(mesh->boneCount, 0)));
  for (size_t b = 0; b < bones; ++b) {
    const BoneRecord& bone = mesh->Bones()[b];
    const size_t count = std::min({static_cast<size_t>(std::max(bone.influenceCount, 0)), bone.vertexIndices.size(),
                                   bone.weights.size()});
    for (size_t k = 0; k < count; ++k) {
      const int32_t v = bone.vertexIndices[k];
      const float w = bone.weights[k];
      // Written as a negated comparison so that a weight that is not a number is skipped along
      // with zero and negative ones.
      if (v < 0 || v >= n || !(w > 0.0f)) continue;
      std::array<Pick, 4>& p = picks[static_cast<size_t>(v)];
      // Strictly larger moves ahead, so among equal weights the lower bone comes first.
      for (size_t slot = 0; slot < 4; ++slot) {
        // With 0.2 for bone 0, 0.5 for bone 1 and 0.2 for bone 2, bone 1 pushes bone 0 to the
        // second slot, and bone 2 takes the third because it is not larger than bone 0. The order
        // ends as 1, 0, 2.
        if (p[slot].bone < 0 || w > p[slot].weight) {
          // Moves from the back so nothing is overwritten early; a fourth entry, if there is one,
          // falls out.
          for (size_t m = 3; m > slot; --m) p[m] = p[m - 1];
          p[slot] = {w, static_cast<int32_t>(b)};
          break;
        }
      }
    }
  }
  const int64_t size = vertexSize;
  // Each element is four floats, or 16 bytes, and must fit inside the vertex. A missing element
  // arrives as -1, and then nothing is written.
  if (weightsOffset < 0 || indicesOffset < 0 || weightsOffset + 16 > size || indicesOffset + 16 > size) return;
  for (int32_t v = 0; v < n; ++v) {
    float* w = At(platformMesh->vertices, vertexSize, v, weightsOffset);
    float* i = At(platformMesh->vertices, vertexSize, v, indicesOffset);
    // Unused slots keep bone number 0 with weight 0, so they add nothing to the blend.
    std::fill(w, w + 4, 0.0f);
    std::fill(i, i + 4, 0.0f);
    int32_t slot = 0;
    for (const Pick& p : picks[static_cast<size_t>(v)]) {
      if (p.bone < 0) break;
      i[slot] = static_cast<float>(p.bone);
      w[slot] = p.weight;
      ++slot;
    }
  }
}

// Works on a separate platform mesh and copies it back as the last step, so each early return
// leaves the mesh's vertices as they were. The flags name the elements the effect needs; those
// already there are not added twice.
bool PrepareEffectMesh(MeshRecord* mesh, bool normals, bool tangents, bool binormals, bool colour, bool blend,
                       int32_t mode) {
  if (!mesh) return false;
  PlatformMeshPtr platformMesh = CreateD3DXMeshFromMesh(mesh, nullptr, 0);
  if (!platformMesh) return false;
  std::vector<VertexElement> decl = DeclarationOf(*platformMesh);
  if (decl.empty()) return false;
  bool hasNormal = OffsetOf(decl, kUsageNormal, 0) >= 0, hasColour = OffsetOf(decl, kUsageColor, 0) >= 0;
  bool hasTangent = OffsetOf(decl, kUsageTangent, 0) >= 0, hasBinormal = OffsetOf(decl, kUsageBinormal, 0) >= 0;
  // Mode 2 keeps only the first texture set.
  if (mode == 2) {
    decl.erase(std::remove_if(decl.begin(), decl.end(),
                              [](const VertexElement& e) { return e.usage == kUsageTexCoord && e.usageIndex > 0; }),
               decl.end());
  }
  // Packed again in order, new elements at the end.
  const bool addBlend = blend && !mesh->Bones().empty();
  // The zero offsets here are placeholders; the loop below assigns the real ones.
  if (normals && !hasNormal) decl.push_back({0, 0, kDeclFloat3, 0, kUsageNormal, 0});
  if (colour && !hasColour) decl.push_back({0, 0, kDeclFloat1, 0, kUsageColor, 0});
  if (tangents && !hasTangent) decl.push_back({0, 0, kDeclFloat3, 0, kUsageTangent, 0});
  if (binormals && !hasBinormal) decl.push_back({0, 0, kDeclFloat3, 0, kUsageBinormal, 0});
  if (addBlend) {
    // Blend weights and bone numbers travel as texture sets 1 and 2, four floats each.
    decl.push_back({0, 0, kDeclFloat4, 0, kUsageTexCoord, 1});
    decl.push_back({0, 0, kDeclFloat4, 0, kUsageTexCoord, 2});
  }
  // One place is reserved for the end marker.
  if (decl.size() + 1 > static_cast<size_t>(kDeclarationElements)) return false;
  int32_t offset = 0;
  // With a position of 12 bytes, a normal of 12 and a texture set of 8, the offsets are 0, 12 and
  // 24, and an added tangent starts at 32. This also closes the gaps left by removed sets.
  for (VertexElement& e : decl) {
    e.offset = static_cast<uint16_t>(offset);
    offset += TypeSize(e.type);
  }
  VertexElement full[kDeclarationElements];
  // Filling the array with end markers first terminates the list whatever its length.
  for (VertexElement& e : full) e = kDeclarationEnd;
  std::copy(decl.begin(), decl.end(), full);
  PlatformMeshPtr cloned = ClonePlatformMesh(*platformMesh, 0, full);
  if (!cloned) return false;
  // Runs only when one of these elements is new, since cloning adds the room but not the values.
  if ((normals && !hasNormal) || (tangents && !hasTangent) || (binormals && !hasBinormal)) {
    cloned = GenerateMeshTangents(std::move(cloned), 0, 0, 1);
  }
  if (addBlend) {
    // Runs after the tangents, which may have replaced the mesh and its vertex array. The offsets
    // from decl still hold, because the clone was made with them.
    WriteBlendIndicesAndWeights(mesh, cloned.get(), OffsetOf(decl, kUsageTexCoord, 1),
                                OffsetOf(decl, kUsageTexCoord, 2), cloned->vertexSize);
    mesh->skinnedByEffect = 1;
  }
  CopyD3DXMeshToMesh(mesh, cloned.get());
  return true;
}

}  // namespace engine::object3d
