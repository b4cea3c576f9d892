/*
 * Carries out the commands that put effects, built-in shading and assembled shaders on objects.
 * Most object commands look up the record, change its meshes one by one and then requeue the
 * object so that its buffers are built again. Effects live in a table by number, and meshes that
 * share one are marked so. Shaders live in fixed slots whose addresses the meshes keep, so a
 * slot's users must let go before its shader or declaration is freed. At draw time
 * ApplyMeshShaderProgram links the mesh's slots into a cached program and sets it on the device.
 */
#include "engine/effects/mesh/effect_commands.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/checklist.h"
#include "engine/core/core_data.h"
#include "engine/core/error.h"
#include "engine/core/module_link_table.h"
#include "engine/effects/mesh/special_effect.h"
#include "engine/effects/shader_asm.h"
#include "engine/object3d/appearance.h"
#include "engine/object3d/device_services.h"
#include "engine/object3d/geometry_builders.h"
#include "engine/object3d/library.h"
#include "engine/object3d/mesh_settings.h"
#include "engine/object3d/primitives.h"
#include "engine/object3d/render_queue.h"
#include "engine/object3d/vertex_format.h"
#include "platform/fs.h"

namespace engine::object3d {

namespace fx = engine::effects;

namespace {

// Leaves a progress number in the core data, where there is one; SetObjectEffect uses it to mark
// how far it has come.
void TraceEffect(int32_t code) {
  if (core::CoreData* core = core::GetCoreData()) core->TraceCode = code;
}

// Null when ConfirmObject refuses the number. EachEffectMesh and RequeueObject both accept null,
// so callers that do nothing else with the record need no test of their own.
ObjectRecord* EffectObject(int32_t object) { return ConfirmObject(object) ? ObjectInSlot(object) : nullptr; }

// Instances are passed over, as are empty mesh entries, so f gets neither a null mesh nor one
// reached through an instance.
template <class F>
void EachEffectMesh(ObjectRecord* record, F&& f) {
  if (!record || record->IsInstance()) return;
  for (MeshRecord* mesh : record->meshes)
    if (mesh) f(mesh);
}

void RequeueObject(ObjectRecord* record) {
  if (!record) return;
  // The next pass takes the object out of its buffers and adds every mesh again.
  Queue().MarkObjectForRepool(record);
}

// Null when the number is refused or its table entry is empty; callers test the result before they
// change anything.
cExternalEffect* TableEffect(int32_t effect) {
  if (!ConfirmEffect(effect)) return nullptr;
  return FindTableEffect(effect);
}

// ---- Shader slots ----
struct VertexSlot {
  // Set by CreateVertexShaderDeclaration alone. A slot can be declared without a shader, and can
  // hold a shader without being declared.
  bool declared = false;
  int32_t count = 0;
  std::vector<VertexElement> elements;  // count + 1, the last the end marker
  // Filled last, after every step of loading has succeeded, so a non-null shader means that the
  // slot is ready for use.
  std::unique_ptr<fx::AssembledShader> shader;
  std::unique_ptr<platform::VertexDeclaration> declaration;
};
// Meshes and program keys hold the address of this struct, not of the shader in it. The address
// stays the same when another shader is loaded.
struct PixelSlot {
  std::unique_ptr<fx::AssembledShader> shader;
};
struct Slots {
  VertexSlot vertex[kShaderSlots];
  PixelSlot pixel[kShaderSlots];
  // One program per (vertex, pixel) pair, linked on first use.
  std::map<std::pair<const void*, const void*>, std::unique_ptr<platform::ShaderProgram>> programs;
};
Slots& EffectSlots() {
  static Slots slots;
  return slots;
}

// Slots run from 0 to kShaderSlots - 1; any other number raises the error here, so callers just
// return.
bool SlotOk(int32_t slot) {
  if (slot < 0 || slot >= kShaderSlots) {
    core::RaiseRunTimeError(kErrorShaderSlot);
    return false;
  }
  return true;
}

// Programs that name a shader about to go are dropped with it.
void ForgetPrograms(const void* shader) {
  // The pairs are keyed by slot address, so a program left here would be found again after a
  // reload and draw with the old GLSL.
  auto& programs = EffectSlots().programs;
  platform::Device* device = QueueDevice();
  for (auto it = programs.begin(); it != programs.end();) {
    if (it->first.first == shader || it->first.second == shader) {
      // Unbound before erase frees it, or the device would keep a pointer to a dead program.
      if (device && device->GetShaderProgram() == it->second.get()) device->SetShaderProgram(nullptr);
      it = programs.erase(it);
    } else {
      ++it;
    }
  }
}

// Meshes keep pointers to the slot's shader: they let go before it is freed.
void ForgetShaderInMeshes(const void* shader, bool pixel) {
  // Walks every used object, since a slot keeps no list of its users. The pointer compared is the
  // slot's address, as SetVertexShaderOn and SetPixelShaderOn hand it out.
  for (int32_t object : UsedObjects()) {
    ObjectRecord* record = ObjectInSlot(object);
    if (!record || record->IsInstance()) continue;
    for (MeshRecord* mesh : record->meshes) {
      if (!mesh) continue;
      if (!pixel && mesh->vertexShader == shader) ClearMeshVertexShader(mesh);
      if (pixel && mesh->pixelShader == shader) ClearMeshPixelShader(mesh);
    }
  }
}

// False for a null name, a missing or unreadable file, and one above the size limit; text is left
// as it was in those cases.
bool ReadShaderFile(const char* file, std::string& text) {
  std::vector<uint8_t> bytes;
  if (!file || !platform::fs::IsFile(file) || !platform::fs::ReadWholeFile(file, bytes)) return false;
  if (bytes.size() > fx::kMaxEffectFileSize) return false;
  text.assign(bytes.begin(), bytes.end());
  return true;
}

fx::AssembleOptions AssembleOptionsOf(platform::Device* device) {
  // Without a device the default limits stay, so a file can still be assembled and its errors
  // reported before the missing device is.
  fx::AssembleOptions o;
  if (device) {
    o.vertexConstants = device->GetCaps().maxVertexShaderConst;
    o.pixelConstants = device->GetCaps().maxPixelShaderConst;
    if (device->GetCaps().pixelShader1xMaxValue > 0) o.pixelShader1xMaxValue = device->GetCaps().pixelShader1xMaxValue;
  }
  return o;
}

int32_t TypeBytes(int32_t type) {
  // Types outside 0 to 16 count as no bytes, which keeps the cast below within the range that
  // SetVertexShaderStreamElement accepts.
  if (type < 0 || type > 16) return 0;
  return platform::DeclTypeSize(static_cast<platform::DeclType>(type));
}

}  // namespace

// ---- Effects on objects ----

void SetObjectEffect(int32_t object, int32_t effect) {
  TraceEffect(10001);
  ObjectRecord* record = EffectObject(object);
  if (!record) return;
  cExternalEffect* table = nullptr;
  // The table entry is found before any mesh is touched, so a bad number leaves the object as it
  // was. Zero skips the lookup and means removal.
  if (effect != 0) {
    table = TableEffect(effect);
    if (!table) return;
  }
  TraceEffect(10002);
  // The old effects are taken off first and the vertices restored after that, so the new effect
  // starts from the restored vertices.
  EachEffectMesh(record, [](MeshRecord* m) { SetMeshEffect(m, nullptr); });
  RestoreObjectVertices(record);
  if (effect <= 0) {
    TraceEffect(12001);
    int32_t i = 0;
    EachEffectMesh(record, [&](MeshRecord* m) {
      TraceEffect(12001 + i++);
      SetMeshEffect(m, nullptr);
    });
  } else {
    TraceEffect(11000);
    int32_t i = 0;
    EachEffectMesh(record, [&](MeshRecord* m) {
      // Each mesh has its own code: the third one leaves 11003.
      TraceEffect(11001 + i++);
      SetMeshEffect(m, table);
      // SetMeshEffect may leave the mesh without an effect, so the shared mark depends on what the
      // mesh now holds.
      if (m->effect) m->effectShared = 1;  // the table keeps ownership
    });
  }
  TraceEffect(13001);
  RequeueObject(record);
  TraceEffect(13002);
}

// Does for one limb's mesh what SetObjectEffect does for all of an object's meshes. ConfirmLimb
// has to pass before limb is used as an index, and a limb without a mesh is left alone.
void SetLimbEffect(int32_t object, int32_t limb, int32_t effect) {
  if (!ConfirmLimb(object, limb)) return;
  ObjectRecord* record = ObjectInSlot(object);
  MeshRecord* mesh = record->limbs[static_cast<size_t>(limb)]->mesh;
  if (!mesh) return;
  if (effect <= 0) {
    RestoreMeshVertices(mesh);
    SetMeshEffect(mesh, nullptr);
  } else {
    // Looked up before the vertices are restored, so an unknown effect changes nothing.
    cExternalEffect* table = TableEffect(effect);
    if (!table) return;
    RestoreMeshVertices(mesh);
    SetMeshEffect(mesh, table);
    if (mesh->effect) mesh->effectShared = 1;
  }
  RequeueObject(record);
}

void SetBumpMappingOn(int32_t object, int32_t image) {
  ObjectRecord* record = EffectObject(object);
  EachEffectMesh(record, [&](MeshRecord* m) { AttachBumpMapping(m, image, 1); });
  RequeueObject(record);
}

void SetCartoonShadingOn(int32_t object, int32_t image, int32_t edgeImage) {
  ObjectRecord* record = EffectObject(object);
  EachEffectMesh(record, [&](MeshRecord* m) { AttachCartoonShading(m, image, edgeImage); });
  RequeueObject(record);
}

void SetRainbowShadingOn(int32_t object, int32_t image) {
  ObjectRecord* record = EffectObject(object);
  EachEffectMesh(record, [&](MeshRecord* m) { AttachRainbowShading(m, image); });
  RequeueObject(record);
}

void SetCubeMappingOn(int32_t object, int32_t i1, int32_t i2, int32_t i3, int32_t i4, int32_t i5, int32_t i6) {
  ObjectRecord* record = EffectObject(object);
  if (!record) return;
  const int32_t images[6] = {i1, i2, i3, i4, i5, i6};
  // Each mesh's stage owns its cube, so every mesh gets one of its own.
  platform::Texture* first = nullptr;
  EachEffectMesh(record, [&](MeshRecord* m) {
    // When no cube can be made, this mesh keeps its textures and the loop goes on with the next.
    std::unique_ptr<platform::Texture> cube = MakeCubeTextureFromImages(images);
    if (!cube) return;
    // Stage 1 has to exist before the cube is handed to it.
    EnsureMeshTextureStages(m, 1);
    // From here the mesh's stage owns the cube, and made is only used for comparing and recording.
    platform::Texture* made = cube.release();
    SetMeshStageCubeTexture(m, 1, made);
    // Remembered only if the stage really holds this cube, so the images are not given the address
    // of a texture that was turned down.
    if (!first && m->stages.size() > 1 && m->stages[1].extraTexture == made) first = made;
    if (cSpecialEffect* e = MeshSpecialEffect(m)) e->cubeMapBits |= 2;
  });
  // Each image records the cube it went into (the first mesh's, which names
  // it; the image module never follows the word) and the face it is, 0 to 5.
  core::ModuleLinkTable* links = Links();
  // If no mesh took a cube, the images keep the user data they had.
  if (first && links && links->image.SetImageUserData) {
    for (int32_t face = 0; face < 6; ++face) {
      links->image.SetImageUserData(images[face], reinterpret_cast<std::intptr_t>(first), face);
    }
  }
  RequeueObject(record);
}

// ---- The effect table ----

void LoadEffect(const char* file, int32_t effect, int32_t value, int32_t flag) {
  if (!ConfirmNewEffect(effect)) return;
  // A number in use is refused, not replaced; DeleteEffect has to come first.
  if (FindTableEffect(effect)) {
    core::RaiseRunTimeError(kErrorEffectExists);
    return;
  }
  if (!file || !platform::fs::IsFile(file)) {
    core::RaiseRunTimeError(kErrorFileMissing);
    return;
  }
  auto* e = new cExternalEffect;
  // Set before Load, so the mode is already in place while the file is loaded.
  e->mode = value;
  // Loaded before it is stored, so that the table knows it by its name.
  e->Load(file, false, flag == 1);
  // Stored without a test of what Load achieved; the commands that need the loaded effect check
  // e->effect themselves.
  StoreTableEffect(effect, e);
}

void DeleteEffect(int32_t effect) {
  if (!ConfirmEffect(effect)) return;
  DeleteTableEffect(effect);
}

void SetObjectEffectFile(int32_t object, const char* file, int32_t flag) {
  bool temporary = false;
  // An unused object number gets a pyramid to carry the effect. The temporary mark decides the
  // end: such an object is deleted when the effect is refused and set up as new when it is taken.
  if (!ObjectSlotUsed(object)) {
    MakeObjectPyramid(object, 1);
    if (!ObjectSlotUsed(object)) return;
    temporary = true;
  }
  ObjectRecord* record = EffectObject(object);
  if (!record) return;
  auto* effect = new cExternalEffect;
  effect->Load(file, temporary, flag == 1);
  RestoreObjectVertices(record);
  bool refused = false;
  bool first = true;
  // The first mesh takes the new effect's use; the others share it.
  EachEffectMesh(record, [&](MeshRecord* m) {
    // After one refusal the remaining meshes are not tried.
    if (refused) return;
    if (!SetMeshEffect(m, effect)) refused = true;
    if (!first && m->effect) m->effectShared = 1;
    first = false;
  });
  // No holder means that no mesh took the effect, as with an object without meshes, so nobody else
  // would free it. This is tested before DeleteObjectRecord, which may free an effect together
  // with the mesh that holds it.
  if (effect->holders.empty()) delete effect;
  if (refused) {
    if (temporary) DeleteObjectRecord(object);
    core::RaiseRunTimeError(kErrorShaderCreate);
    return;
  }
  if (temporary) {
    SetupNewObject(object, -1.0f);
  } else {
    RequeueObject(record);
  }
}

// Numbers outside 1 to kMaxEffect raise an error, while an unused number within the range just
// gives 0.
int32_t EffectExist(int32_t effect) {
  if (effect < 1 || effect > kMaxEffect) {
    core::RaiseRunTimeError(kErrorEffectNumber);
    return 0;
  }
  return FindTableEffect(effect) ? 1 : 0;
}

void SetEffectTechnique(int32_t effect, const char* name) {
  cExternalEffect* e = TableEffect(effect);
  if (!e || !e->effect || !name) return;
  // An unknown name leaves the current technique in place.
  if (const fx::Handle t = e->effect->GetTechniqueByName(name)) e->effect->SetTechnique(t);
}

void SetEffectTranspose(int32_t effect, int32_t flag) {
  // Only 1 turns it on; any other value, 2 for example, turns it off.
  if (cExternalEffect* e = TableEffect(effect)) e->slots.transpose = flag == 1;
}

namespace {

// The parameter by name, taken out of the engine's automatic upload; 0 when none.
fx::Handle UserParameter(int32_t effect, const char* name, cExternalEffect** out) {
  // out is written only on success, so callers may use their effect pointer only when the handle
  // is not 0.
  cExternalEffect* e = TableEffect(effect);
  if (!e || !e->effect || !name) return 0;
  const fx::Handle h = e->effect->GetParameterByName(name);
  if (!h) return 0;
  e->RegisterEffectParameter(name, h, true);
  *out = e;
  return h;
}

// Takes the address of the table entry, so that an entry nobody filled in is noticed and not
// called. A null result means there is no such vector or matrix, and the callers then set nothing.
float* VectorsCall(float* (*const* entry)(float*, int32_t), float* out, int32_t number) {
  return entry && *entry ? (*entry)(out, number) : nullptr;
}

}  // namespace

void SetEffectConstantBoolean(int32_t effect, const char* name, int32_t value) {
  cExternalEffect* e = nullptr;
  if (const fx::Handle h = UserParameter(effect, name, &e)) e->effect->SetBool(h, value != 0);
}
void SetEffectConstantInteger(int32_t effect, const char* name, int32_t value) {
  cExternalEffect* e = nullptr;
  if (const fx::Handle h = UserParameter(effect, name, &e)) e->effect->SetInt(h, value);
}
void SetEffectConstantFloat(int32_t effect, const char* name, float value) {
  cExternalEffect* e = nullptr;
  if (const fx::Handle h = UserParameter(effect, name, &e)) e->effect->SetFloat(h, value);
}
void SetEffectConstantVector(int32_t effect, const char* name, int32_t vector) {
  cExternalEffect* e = nullptr;
  // The parameter is registered as the user's before the vector is fetched, so this holds even
  // when no value gets set below.
  const fx::Handle h = UserParameter(effect, name, &e);
  core::ModuleLinkTable* links = Links();
  if (!h || !links) return;
  float v[4] = {0, 0, 0, 0};
  if (VectorsCall(&links->vectors.GetVector4, v, vector)) e->effect->SetVector(h, v);
}
void SetEffectConstantMatrix(int32_t effect, const char* name, int32_t matrix) {
  cExternalEffect* e = nullptr;
  const fx::Handle h = UserParameter(effect, name, &e);
  core::ModuleLinkTable* links = Links();
  if (!h || !links) return;
  float m[16] = {};
  // Row count and layout are left to SetMatrix; sixteen floats go over just as the vectors module
  // filled them in.
  if (VectorsCall(&links->vectors.GetMatrix, m, matrix)) e->effect->SetMatrix(h, m);
}

void PerformChecklistForEffectValues(int32_t effect) {
  cExternalEffect* e = TableEffect(effect);
  if (!e || !e->effect) return;
  fx::Effect& fxe = *e->effect;
  const uint32_t count = fxe.GetDesc().parameters;
  core::StartChecklist();
  const fx::SemanticSlots& slots = e->slots;
  // The first pass only announces the length of each name, and the second fills in the rows. Both
  // have to form the name in the same way, or a row would get a size that does not fit it.
  for (uint32_t i = 0; i < count; ++i) {
    const fx::Parameter* p = fxe.Describe(fxe.GetParameter(i));
    const std::string name = p && !p->name.empty() ? p->name : "<noname>";
    core::SizeChecklist(static_cast<int32_t>(i), static_cast<int32_t>(name.size()));
  }
  for (uint32_t i = 0; i < count; ++i) {
    const fx::Handle h = fxe.GetParameter(i);
    const fx::Parameter* p = fxe.Describe(h);
    if (!p) continue;
    const std::string name = !p->name.empty() ? p->name : "<noname>";
    // 1 is Bool, 2 Int, 3 Float, 4 a vector and 5 a matrix; whatever fits none of these, such as a
    // texture, stays 0.
    int32_t kind = 0;
    if (p->klass == fx::ParameterClass::Scalar && p->type == fx::ParameterType::Bool) kind = 1;
    else if (p->klass == fx::ParameterClass::Scalar && p->type == fx::ParameterType::Int) kind = 2;
    else if (p->klass == fx::ParameterClass::Scalar && p->type == fx::ParameterType::Float) kind = 3;
    else if (p->klass == fx::ParameterClass::Vector) kind = 4;
    else if (p->klass == fx::ParameterClass::MatrixRows || p->klass == fx::ParameterClass::MatrixColumns) kind = 5;
    // Set by the engine: a recognised semantic, a light annotation with its
    // slot set, the "XFile" string, or any texture, sampler or shader.
    bool engineSet = false;
    if (!p->semantic.empty()) {
      std::string lower = p->semantic;
      for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
      engineSet = fx::SemanticOfName(p->semantic).has_value() || lower == "xfile";
    }
    // A light annotation counts only while the effect has the matching light slot set. A
    // "UIPosition" parameter in an effect without a LightPosition slot therefore stays the user's
    // to set.
    const bool directional = slots[fx::Semantic::LightDirection] != 0;
    const bool directionalInv = slots[fx::Semantic::LightDirectionInverse] != 0;
    const bool position = slots[fx::Semantic::LightPosition] != 0;
    for (const fx::Annotation& a : p->annotations) {
      if (a.name == "UIDirectional" && directional) engineSet = true;
      if (a.name == "UIDirectionalInv" && directionalInv) engineSet = true;
      if (a.name == "UIPosition" && position) engineSet = true;
      if (a.name == "UIObject" && a.value.kind == fx::EffectValue::Kind::String) {
        // These texts and the annotation names are matched exactly, letter case included, unlike
        // the "xfile" semantic above.
        if (a.value.text == "directionalight" && directional) engineSet = true;
        if ((a.value.text == "pointlight" || a.value.text == "spotlight") && position) engineSet = true;
      }
    }
    if (p->name == "XFile") engineSet = true;
    if (static_cast<uint32_t>(p->type) > 4) engineSet = true;
    core::SetChecklistRow(static_cast<int32_t>(i), name.c_str(), kind, engineSet ? 1 : 0,
                          static_cast<int32_t>(p->klass), static_cast<int32_t>(p->type));
  }
  core::FinishChecklist(true, true);
  // An effect without parameters gives a checklist that is marked not valid.
  if (core::CoreData* c = core::GetCoreData()) c->Checklist.valid = count > 0 ? 1 : 0;
}

namespace {

// The error text in lines: a CR stays at the end of its line, CR LF or LF
// ends it; each line keeps what follows two characters after its second
// ':' (its first when it has one; all of it when none), never reading past
// the line's end.
std::vector<std::string> ErrorRows(const std::string& text) {
  std::vector<std::string> rows;
  size_t i = 0;
  while (i < text.size()) {
    size_t end = i;
    while (end < text.size() && text[end] != '\r' && text[end] != '\n') ++end;
    // Example: "a.fx(3,2): error X3000: bad" has its second ':' after X3000, so the row is "bad".
    // "a.fx: cannot be read" has only one, and the row is "cannot be read".
    std::string line = text.substr(i, end - i);
    size_t next = end;
    if (next < text.size() && text[next] == '\r') {
      line += '\r';
      ++next;
    }
    if (next < text.size() && text[next] == '\n') ++next;
    const size_t first = line.find(':');
    size_t start = 0;
    if (first != std::string::npos) {
      const size_t second = line.find(':', first + 1);
      start = (second != std::string::npos ? second : first) + 2;
    }
    // A line that ends at its ':' puts start past the end, where substr would throw, so it becomes
    // an empty row.
    rows.push_back(start >= line.size() ? std::string() : line.substr(start));
    // Each round moves on: an empty line still uses up its CR or LF, so the loop ends.
    i = next;
  }
  return rows;
}

}  // namespace

// Shows the last effect error one row to a line, sizes first and then texts. An empty error text
// gives no rows.
void PerformChecklistForEffectErrors() {
  const std::vector<std::string> rows = ErrorRows(LastEffectError());
  core::StartChecklist();
  for (size_t i = 0; i < rows.size(); ++i) core::SizeChecklist(static_cast<int32_t>(i), static_cast<int32_t>(rows[i].size()));
  for (size_t i = 0; i < rows.size(); ++i) core::SetChecklistRow(static_cast<int32_t>(i), rows[i].c_str(), 0, 0, 0, 0);
  core::FinishChecklist(false, true);
}

// ---- Shader slots ----

void CreateVertexShaderDeclaration(int32_t slot, int32_t elementCount) {
  if (!SlotOk(slot)) return;
  if (elementCount <= 0 || elementCount > kMaxDeclarationElements) {
    core::RaiseRunTimeError(kErrorDeclarationCount);
    return;
  }
  VertexSlot& s = EffectSlots().vertex[slot];
  // Builds the whole list anew, so elements set earlier are gone. The device's own declaration is
  // made only when a shader file is loaded, so the order is declare, set the elements, load.
  s.elements.assign(static_cast<size_t>(elementCount) + 1, VertexElement{0, 0, 0, 0, 0, 0});
  s.elements.back() = kDeclarationEnd;
  s.count = elementCount;
  s.declared = true;
}

void SetVertexShaderStreamElement(int32_t slot, int32_t element, int32_t usage, int32_t type) {
  if (!SlotOk(slot)) return;
  VertexSlot& s = EffectSlots().vertex[slot];
  // Elements count from 1. An undeclared slot has a count of 0, so every number is refused there.
  if (element < 1 || element > s.count) {
    core::RaiseRunTimeError(kErrorDeclarationElement);
    return;
  }
  // An unknown type or use would make a declaration no device takes.
  if (usage < 0 || usage > 13 || type < 0 || type > 16) {
    core::RaiseRunTimeError(kErrorDeclarationValue);
    return;
  }
  // The offset is the sum of the sizes before it: after elements of 12 and 8 bytes the third
  // starts at 20. It uses the types as they are now, so elements must be set from the first
  // upward; changing an earlier one later does not move those behind it.
  int32_t offset = 0;
  for (int32_t i = 0; i < element - 1; ++i) offset += TypeBytes(s.elements[static_cast<size_t>(i)].type);
  s.elements[static_cast<size_t>(element - 1)] =
      VertexElement{0, static_cast<uint16_t>(offset), static_cast<uint8_t>(type), 0, static_cast<uint8_t>(usage), 0};
}

// Raises no error for a bad or undeclared slot, just null and a count of 0. The list belongs to
// the slot and lasts until it is declared again, deleted or cleared; the count leaves out the end
// marker.
const VertexElement* VertexShaderDeclaration(int32_t slot, int32_t* count) {
  if (slot < 0 || slot >= kShaderSlots || !EffectSlots().vertex[slot].declared) {
    if (count) *count = 0;
    return nullptr;
  }
  if (count) *count = EffectSlots().vertex[slot].count;
  return EffectSlots().vertex[slot].elements.data();
}

void CreateVertexShaderFromFile(int32_t slot, const char* file) {
  if (!SlotOk(slot)) return;
  VertexSlot& s = EffectSlots().vertex[slot];
  // Meshes also borrow the slot's declaration, so they let go before both are reset below. Since
  // the old shader goes first, a failed load leaves the slot without one.
  if (s.shader) {
    ForgetShaderInMeshes(&s, false);
    ForgetPrograms(&s);
  }
  s.shader.reset();
  s.declaration.reset();
  platform::Device* device = QueueDevice();
  std::string text, error;
  if (!ReadShaderFile(file, text)) {
    SetLastEffectError(std::string(file ? file : "") + ": cannot be read");
    core::RaiseRunTimeError(kErrorShaderAssemble);
    return;
  }
  auto assembled = fx::AssembleShader(text, file, 1, AssembleOptionsOf(device), &error);
  // A file that assembles properly but holds a pixel shader is refused too.
  if (!assembled || assembled->stage != fx::ShaderStage::Vertex) {
    SetLastEffectError(error);
    core::RaiseRunTimeError(kErrorShaderAssemble);
    return;
  }
  if (!device) {
    core::RaiseRunTimeError(kErrorShaderCreate);
    return;
  }
  // Only the declared elements are copied; the end marker is left out because the device gets a
  // count. Without a declaration the meshes are later given null.
  if (s.declared) {
    std::vector<platform::VertexElement> elements;
    for (int32_t i = 0; i < s.count; ++i) {
      const VertexElement& e = s.elements[static_cast<size_t>(i)];
      elements.push_back({e.stream, e.offset, static_cast<platform::DeclType>(e.type), e.method,
                          static_cast<platform::DeclUsage>(e.usage), e.usageIndex});
    }
    s.declaration = device->CreateVertexDeclaration(elements.data(), static_cast<uint32_t>(elements.size()));
    if (!s.declaration) {
      core::RaiseRunTimeError(kErrorShaderCreate);
      return;
    }
  }
  s.shader = std::make_unique<fx::AssembledShader>(std::move(*assembled));
}

void SetVertexShaderVector(int32_t slot, int32_t reg, int32_t vector) {
  if (!SlotOk(slot)) return;
  platform::Device* device = QueueDevice();
  core::ModuleLinkTable* links = Links();
  if (!device || !links) return;
  // The highest register allowed is one below the device's limit: with 256 constants, 255 passes
  // and 256 does not.
  if (reg < 0 || static_cast<uint32_t>(reg) + 1 > device->GetCaps().maxVertexShaderConst) {
    core::RaiseRunTimeError(kErrorShaderRegister);
    return;
  }
  float v[4] = {0, 0, 0, 0};
  // The value goes straight to the device and is not kept in the slot, so a later write to the
  // same register replaces it.
  if (VectorsCall(&links->vectors.GetVector4, v, vector)) device->SetVertexShaderConstantF(static_cast<uint32_t>(reg), v, 1);
}

void SetVertexShaderMatrix(int32_t slot, int32_t reg, int32_t matrix) {
  if (!SlotOk(slot)) return;
  platform::Device* device = QueueDevice();
  core::ModuleLinkTable* links = Links();
  if (!device || !links) return;
  // A matrix takes four registers from `reg` on.
  if (reg < 0 || static_cast<uint32_t>(reg) + 4 > device->GetCaps().maxVertexShaderConst) {
    core::RaiseRunTimeError(kErrorShaderRegister);
    return;
  }
  float m[16] = {};
  if (VectorsCall(&links->vectors.GetMatrix, m, matrix)) device->SetVertexShaderConstantF(static_cast<uint32_t>(reg), m, 4);
}

void DeleteVertexShader(int32_t slot) {
  if (!SlotOk(slot)) return;
  VertexSlot& s = EffectSlots().vertex[slot];
  ForgetShaderInMeshes(&s, false);
  ForgetPrograms(&s);
  // Clears the declared elements too, whereas loading another file keeps them.
  s = VertexSlot{};
}

int32_t VertexShaderExist(int32_t slot) {
  if (!SlotOk(slot)) return 0;
  return EffectSlots().vertex[slot].shader ? 1 : 0;
}

void SetVertexShaderOn(int32_t object, int32_t slot) {
  ObjectRecord* record = EffectObject(object);
  if (!record || !SlotOk(slot)) return;
  VertexSlot& s = EffectSlots().vertex[slot];
  // Unlike SetPixelShaderOn, an empty slot is an error here and the meshes stay as they were.
  if (!s.shader) {
    core::RaiseRunTimeError(kErrorShaderMissing);
    return;
  }
  EachEffectMesh(record, [&](MeshRecord* m) {
    // The mesh gets the slot's address and a borrowed declaration; both stay the slot's property.
    SetMeshVertexShader(m, &s, s.declaration.get(), static_cast<int32_t>(m->stages.size()));
  });
  RequeueObject(record);
}

void SetVertexShaderOff(int32_t object) {
  ObjectRecord* record = EffectObject(object);
  EachEffectMesh(record, [](MeshRecord* m) { ClearMeshVertexShader(m); });
  RequeueObject(record);
}

void ConvertObjectFVF(int32_t object, int32_t fvf) {
  ObjectRecord* record = EffectObject(object);
  if (!record) return;
  EachEffectMesh(record, [&](MeshRecord* m) { ConvertMeshFVFDroppingKept(m, fvf); });
  RequeueObject(record);
}

void CreatePixelShaderFromFile(int32_t slot, const char* file) {
  if (!SlotOk(slot)) return;
  PixelSlot& s = EffectSlots().pixel[slot];
  // Same order as for vertex shaders: users and linked programs let go first, and the new shader
  // is stored only after every check has passed.
  if (s.shader) {
    ForgetShaderInMeshes(&s, true);
    ForgetPrograms(&s);
  }
  s.shader.reset();
  platform::Device* device = QueueDevice();
  std::string text, error;
  if (!ReadShaderFile(file, text)) {
    core::RaiseRunTimeError(kErrorShaderAssemble);
    return;
  }
  auto assembled = fx::AssembleShader(text, file, 1, AssembleOptionsOf(device), &error);
  if (!assembled || assembled->stage != fx::ShaderStage::Pixel) {
    SetLastEffectError(error);
    core::RaiseRunTimeError(kErrorShaderAssemble);
    return;
  }
  if (!device) {
    core::RaiseRunTimeError(kErrorShaderCreate);
    return;
  }
  s.shader = std::make_unique<fx::AssembledShader>(std::move(*assembled));
}

void DeletePixelShader(int32_t slot) {
  if (!SlotOk(slot)) return;
  PixelSlot& s = EffectSlots().pixel[slot];
  // Meshes and programs are released while the shader still exists; the reset comes last.
  ForgetShaderInMeshes(&s, true);
  ForgetPrograms(&s);
  s.shader.reset();
}

int32_t PixelShaderExist(int32_t slot) {
  if (!SlotOk(slot)) return 0;
  return EffectSlots().pixel[slot].shader ? 1 : 0;
}

void SetPixelShaderOn(int32_t object, int32_t slot) {
  ObjectRecord* record = EffectObject(object);
  if (!record || !SlotOk(slot)) return;
  PixelSlot& s = EffectSlots().pixel[slot];
  // An empty slot is set too: the mesh then draws through its stages.
  EachEffectMesh(record, [&](MeshRecord* m) { SetMeshPixelShader(m, s.shader ? &s : nullptr); });
  RequeueObject(record);
}

void SetPixelShaderOff(int32_t object) {
  ObjectRecord* record = EffectObject(object);
  EachEffectMesh(record, [](MeshRecord* m) { ClearMeshPixelShader(m); });
  RequeueObject(record);
}

void ClearShaderSlots() {
  platform::Device* device = QueueDevice();
  // The device lets go of its program before the map frees it. Meshes may still hold slot
  // addresses after this, but ApplyMeshShaderProgram ignores a slot without a shader.
  if (device) device->SetShaderProgram(nullptr);
  EffectSlots().programs.clear();
  for (VertexSlot& s : EffectSlots().vertex) s = VertexSlot{};
  for (PixelSlot& s : EffectSlots().pixel) s.shader.reset();
}

// True only when a program was set. False covers a mesh with no usable shader as well as a failed
// link, and the device's program is then left as it was.
bool ApplyMeshShaderProgram(platform::Device* device, const MeshRecord* mesh) {
  if (!device || !mesh) return false;
  const auto* vs = mesh->vertexShaderOn ? static_cast<const VertexSlot*>(mesh->vertexShader) : nullptr;
  const auto* ps = mesh->pixelShaderOn ? static_cast<const PixelSlot*>(mesh->pixelShader) : nullptr;
  // Pointers that name no slot (an effect's meshes hold none) set nothing.
  auto inVertex = [&](const void* p) {
    for (const VertexSlot& s : EffectSlots().vertex)
      if (&s == p) return s.shader != nullptr;
    return false;
  };
  auto inPixel = [&](const void* p) {
    for (const PixelSlot& s : EffectSlots().pixel)
      if (&s == p) return s.shader != nullptr;
    return false;
  };
  if (vs && !inVertex(vs)) vs = nullptr;
  if (ps && !inPixel(ps)) ps = nullptr;
  if (!vs && !ps) return false;
  // Creates a null entry for a new pair. If linking fails the entry stays null, so the next draw
  // tries again.
  auto& slot = EffectSlots().programs[{vs, ps}];
  if (!slot) {
    std::string log;
    // A missing stage is passed as empty text, so a mesh can have just a vertex or just a pixel
    // shader.
    slot = device->CreateShaderProgram(vs ? vs->shader->glsl : std::string(), ps ? ps->shader->glsl : std::string(), &log);
    if (!slot) return false;
  }
  // Pixel shaders sample stage N through sampler sN.
  if (ps) {
    // samplers has one bit for each sampler used: a value of 5 sets s0 to unit 0 and s2 to unit 2
    // and skips the rest.
    for (int32_t stage = 0; stage < 16; ++stage)
      if (ps->shader->samplers & (1u << stage)) {
        const int32_t unit = stage;
        slot->SetInts(("s" + std::to_string(stage)).c_str(), &unit, 1);
      }
  }
  device->SetShaderProgram(slot.get());
  return true;
}

}  // namespace engine::object3d
