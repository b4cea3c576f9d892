// Limb appearance, limb queries and the limb list.
#include <algorithm>
#include <cstring>
#include <string>

#include "engine/core/checklist.h"
#include "engine/core/error.h"
#include "engine/object3d/geometry_builders.h"
#include "engine/object3d/library.h"
#include "engine/object3d/limbs.h"
#include "engine/object3d/mesh_settings.h"
#include "engine/object3d/vertex_format.h"

namespace engine::object3d {

namespace {

// The mesh of an object's limb (null when the check fails or the limb has none).
MeshRecord* LimbMesh(int32_t object, int32_t limb) {
  // The indexing below has no range check of its own and relies on this test.
  if (!ConfirmLimb(object, limb)) return nullptr;
  return ObjectInSlot(object)->limbs[limb]->mesh;
}

// An instance keeps its own visibility entry for a limb, so the change stays within that instance.
// An ordinary object shows or hides the limb's mesh instead, and a limb without a mesh is left
// alone.
void SetLimbVisible(int32_t object, int32_t limb, bool visible) {
  if (!ConfirmLimbInstance(object, limb)) return;
  ObjectRecord* r = ObjectInSlot(object);
  if (r->IsInstance()) {
    const ObjectRecord* source = r->instanceSource;
    // The limb must exist in the source and also have an entry in the instance's visibility list.
    // A number past either end changes nothing.
    if (limb < source->limbCount && limb < static_cast<int32_t>(r->LimbVisibility().size())) {
      r->EditLimbVisibility()[limb] = visible ? 1 : 0;
    }
    return;
  }
  MeshRecord* mesh = r->limbs[limb]->mesh;
  if (!mesh) return;
  if (visible) {
    ShowMesh(mesh);
  } else {
    HideMesh(mesh);
  }
}

// Negative numbers do nothing: only limbs that exist are flagged.
void SetLimbExcluded(int32_t object, int32_t limb, uint8_t on) {
  if (!ObjectSlotUsed(object)) return;
  ObjectRecord* r = ObjectInSlot(object);
  // The number is held against both the count and the array's real size before it is used as an
  // index, because no Confirm check has run on it.
  if (r->IsInstance() || limb < 0 || limb >= r->limbCount || limb >= static_cast<int32_t>(r->limbs.size())) return;
  r->limbs[limb]->excluded = on;
}

// LimbName and LimbTextureName have separate holders, so a name fetched by one survives a call to
// the other. A second call to the same command overwrites the text that the first one returned.
std::string& NameResult() {
  static std::string holder;
  return holder;
}
std::string& TextureNameResult() {
  static std::string holder;
  return holder;
}

// Gives ListObjectLimbs a number for a link that may be null, such as the parent of the root or
// the sibling of a last child.
int32_t LimbIndex(const FrameRecord* limb) { return limb ? limb->limbNumber : -1; }

}  // namespace

void HideLimb(int32_t object, int32_t limb) { SetLimbVisible(object, limb, false); }
void ShowLimb(int32_t object, int32_t limb) { SetLimbVisible(object, limb, true); }
void ExcludeLimbOn(int32_t object, int32_t limb) { SetLimbExcluded(object, limb, 1); }
void ExcludeLimbOff(int32_t object, int32_t limb) { SetLimbExcluded(object, limb, 0); }

void TextureLimb(int32_t object, int32_t limb, int32_t image) {
  // The -1 stands where ScrollLimbTexture and its like pass a stage number; it asks for the whole
  // mesh to be retextured.
  if (MeshRecord* mesh = LimbMesh(object, limb)) SetMeshTexture(mesh, -1, image);
}
void TextureLimbStage(int32_t object, int32_t limb, int32_t stage, int32_t image) {
  if (MeshRecord* mesh = LimbMesh(object, limb)) SetMeshStageImage(mesh, stage, image);
}
void ColorLimb(int32_t object, int32_t limb, uint32_t colour) {
  if (MeshRecord* mesh = LimbMesh(object, limb)) SetMeshColour(mesh, colour);
}
void ScrollLimbTexture(int32_t object, int32_t limb, float u, float v) {
  if (MeshRecord* mesh = LimbMesh(object, limb)) ScrollMeshUV(mesh, 0, u, v);
}
void ScrollLimbTextureStage(int32_t object, int32_t limb, int32_t stage, float u, float v) {
  if (MeshRecord* mesh = LimbMesh(object, limb)) ScrollMeshUV(mesh, stage, u, v);
}
void ScaleLimbTexture(int32_t object, int32_t limb, float u, float v) {
  if (MeshRecord* mesh = LimbMesh(object, limb)) ScaleMeshUV(mesh, 0, u, v);
}
void ScaleLimbTextureStage(int32_t object, int32_t limb, int32_t stage, float u, float v) {
  if (MeshRecord* mesh = LimbMesh(object, limb)) ScaleMeshUV(mesh, stage, u, v);
}
void SetLimbSmoothing(int32_t object, int32_t limb, int32_t percent) {
  MeshRecord* mesh = LimbMesh(object, limb);
  if (!mesh) return;
  // Clamping before the division keeps the factor within 0 to 1: 25 gives 0.25, 150 gives 1.0 and
  // -5 gives 0.
  percent = std::clamp(percent, 0, 100);
  SmoothMeshNormals(mesh, static_cast<float>(percent) / 100.0f);
}
void SetLimbNormals(int32_t object, int32_t limb) {
  if (MeshRecord* mesh = LimbMesh(object, limb)) GenerateMeshNormals(mesh);
}

int32_t ObjectLimbCount(int32_t object) {
  if (!ConfirmObject(object)) return 0;
  const ObjectRecord* r = ObjectInSlot(object);
  // An instance answers with its source's count, as LimbExist does.
  return r->IsInstance() ? r->instanceSource->limbCount : r->limbCount;
}

int32_t LimbExist(int32_t object, int32_t limb) {
  if (!ConfirmObjectInstance(object)) return 0;
  // A number outside the range is an error, but one inside it that names no limb is a plain no.
  // With 4 limbs, 3 gives 1, 4 gives 0 quietly, and -1 gives 0 and records the error.
  if (limb < 0 || limb > kMaxNumber) {
    core::RaiseRunTimeError(kErrorLimbNumber);
    return 0;
  }
  const ObjectRecord* r = ObjectInSlot(object);
  if (r->IsInstance()) r = r->instanceSource;
  return limb < r->limbCount ? 1 : 0;
}

// Where LimbExist applies its own range test and follows an instance to its source, this answer is
// ConfirmLimb's verdict alone.
int32_t LimbCheck(int32_t object, int32_t limb) { return ConfirmLimb(object, limb) ? 1 : 0; }

int32_t LimbVisible(int32_t object, int32_t limb) {
  if (!ConfirmLimbInstance(object, limb)) return 0;
  const ObjectRecord* r = ObjectInSlot(object);
  if (r->IsInstance()) {
    // The same two limits as in SetLimbVisible: a limb without an entry in the visibility list is
    // reported as hidden, since no entry can be read for it.
    return limb < r->instanceSource->limbCount && limb < static_cast<int32_t>(r->LimbVisibility().size()) &&
                   r->LimbVisibility()[limb] != 0
               ? 1
               : 0;
  }
  const MeshRecord* mesh = r->limbs[limb]->mesh;
  // A limb that carries no mesh is reported as not visible.
  return mesh && mesh->visible ? 1 : 0;
}

int32_t LimbTexture(int32_t object, int32_t limb) {
  const MeshRecord* mesh = LimbMesh(object, limb);
  // An empty stage list has to be caught before element 0 is read.
  if (!mesh || mesh->stages.empty()) return 0;
  return mesh->stages[0].imageNumber;
}

const char* LimbName(int32_t object, int32_t limb) {
  std::string& out = NameResult();
  // Clearing comes before the check, so a failed call gives an empty text and not the name left by
  // the last successful one.
  out.clear();
  if (ConfirmLimb(object, limb)) out = ObjectInSlot(object)->limbs[limb]->name;
  return out.c_str();
}

const char* LimbTextureName(int32_t object, int32_t limb) {
  std::string& out = TextureNameResult();
  out.clear();
  const MeshRecord* mesh = LimbMesh(object, limb);
  if (!mesh) return out.c_str();
  // The count and the list are both tested, because a positive count alone does not prove that
  // element 0 is there.
  if (mesh->multiMaterialCount > 0 && !mesh->multiMaterials.empty()) {
    out = mesh->multiMaterials[0].textureFileName;
  } else if (!mesh->stages.empty()) {
    out = mesh->stages[0].textureFileName;
  }
  return out.c_str();
}

void ListObjectLimbs(int32_t object) {
  if (!ConfirmObject(object)) return;
  const ObjectRecord* r = ObjectInSlot(object);
  // Leaving before StartChecklist means that an instance does not touch the checklist.
  if (r->IsInstance()) return;
  core::StartChecklist();
  int32_t longest = 0;
  for (const FrameRecord* limb : r->limbs) {
    // strnlen stops at kNameLength, so a name that fills its array without a closing zero is not
    // read past its end.
    longest = std::max(longest, static_cast<int32_t>(strnlen(limb->name, kNameLength)));
  }
  // The rows are sized for the longest name in a pass of their own, before the second pass writes
  // the first row.
  for (int32_t j = 0; j < r->limbCount; ++j) core::SizeChecklist(j, longest);
  for (int32_t j = 0; j < r->limbCount; ++j) {
    const FrameRecord* limb = r->limbs[j];
    // For a root limb 0 whose first child is limb 1, the numbers are 0, -1, -1, 1.
    core::SetChecklistRow(j, limb->name, j, LimbIndex(limb->parent), LimbIndex(limb->sibling),
                          LimbIndex(limb->child));
  }
  core::FinishChecklist(true, true);
}

// The range test comes first, so FindMesh is not asked about a number outside 1 to kMaxNumber.
int32_t MeshExist(int32_t mesh) { return mesh >= 1 && mesh <= kMaxNumber && FindMesh(mesh) ? 1 : 0; }

// The Entry functions forward to the function of the same name without the suffix, and add no
// checks or state of their own.
void HideLimbEntry(int32_t object, int32_t limb) { HideLimb(object, limb); }
void ShowLimbEntry(int32_t object, int32_t limb) { ShowLimb(object, limb); }
void ExcludeLimbOnEntry(int32_t object, int32_t limb) { ExcludeLimbOn(object, limb); }
void ExcludeLimbOffEntry(int32_t object, int32_t limb) { ExcludeLimbOff(object, limb); }
void TextureLimbEntry(int32_t object, int32_t limb, int32_t image) { TextureLimb(object, limb, image); }
void TextureLimbStageEntry(int32_t object, int32_t limb, int32_t stage, int32_t image) { TextureLimbStage(object, limb, stage, image); }
void ColorLimbEntry(int32_t object, int32_t limb, uint32_t colour) { ColorLimb(object, limb, colour); }
void ScrollLimbTextureEntry(int32_t object, int32_t limb, float u, float v) { ScrollLimbTexture(object, limb, u, v); }
void ScrollLimbTextureStageEntry(int32_t object, int32_t limb, int32_t stage, float u, float v) { ScrollLimbTextureStage(object, limb, stage, u, v); }
void ScaleLimbTextureEntry(int32_t object, int32_t limb, float u, float v) { ScaleLimbTexture(object, limb, u, v); }
void ScaleLimbTextureStageEntry(int32_t object, int32_t limb, int32_t stage, float u, float v) { ScaleLimbTextureStage(object, limb, stage, u, v); }
void SetLimbSmoothingEntry(int32_t object, int32_t limb, int32_t percent) { SetLimbSmoothing(object, limb, percent); }
void SetLimbNormalsEntry(int32_t object, int32_t limb) { SetLimbNormals(object, limb); }
int32_t ObjectLimbCountEntry(int32_t object) { return ObjectLimbCount(object); }
int32_t LimbExistEntry(int32_t object, int32_t limb) { return LimbExist(object, limb); }
int32_t LimbCheckEntry(int32_t object, int32_t limb) { return LimbCheck(object, limb); }
int32_t LimbVisibleEntry(int32_t object, int32_t limb) { return LimbVisible(object, limb); }
int32_t LimbTextureEntry(int32_t object, int32_t limb) { return LimbTexture(object, limb); }
const char* LimbNameEntry(int32_t object, int32_t limb) { return LimbName(object, limb); }
const char* LimbTextureNameEntry(int32_t object, int32_t limb) { return LimbTextureName(object, limb); }
void ListObjectLimbsEntry(int32_t object) { ListObjectLimbs(object); }
int32_t MeshExistEntry(int32_t mesh) { return MeshExist(mesh); }

}  // namespace engine::object3d
