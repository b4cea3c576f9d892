// The deep copy of an object record that clones and whole-limb objects start
// from. It holds exactly what the object's file would carry (a copy made by
// writing the object to a block and reading it back is the same record), but
// is made field by field, without the block: names cut where the file cuts
// them, flags read as 0 or 1, arrays trimmed to their counts, and everything
// the file does not carry left at the record's defaults. The meshes' key
// frames, vertex bytes, rest poses and bone records are shared with the
// source instead of copied (each is copied on its first write).
#include <algorithm>
#include <cstring>
#include <memory>
#include <new>
#include <utility>

#include "engine/object3d/object_file.h"

namespace engine::object3d {

namespace {

// What would make the object's file refuse to load.
struct CopyRefused {};

// A name as the file carries it: at most 255 characters and an end; an empty
// name leaves the field as it was.
void CopyName(char* to, const char* from) {
  const size_t n = from[0] ? strnlen(from, kNameLength) : 0;
  if (n == 0) return;
  const size_t kept = std::min<size_t>(n, kNameLength - 1);
  std::memcpy(to, from, kept);
  to[kept] = '\0';
}

void CopyName(RecordName& to, const RecordName& from) { to = from; }

uint8_t Flag(uint8_t value) { return value != 0 ? 1 : 0; }

template <class T>
std::vector<T> FirstOf(const std::vector<T>& items, int32_t count) {
  const size_t n = std::min(static_cast<size_t>(std::max(0, count)), items.size());
  return std::vector<T>(items.begin(), items.begin() + static_cast<std::ptrdiff_t>(n));
}

// True when the records are as the file carries them (names that end,
// arrays as long as their counts): their copy would equal them.
bool BonesAsTheFileCarries(const std::vector<BoneRecord>& bones) {
  return std::all_of(bones.begin(), bones.end(), [](const BoneRecord& b) {
    const auto n = static_cast<size_t>(std::max(0, b.influenceCount));
    return strnlen(b.name, kNameLength) < kNameLength && b.influenceCount >= 0 && b.vertexIndices.size() == n &&
           b.weights.size() == n;
  });
}

void CopyBones(const MeshRecord& from, MeshRecord& to) {
  if (from.Bones().empty()) return;  // no bone part for a mesh without bones
  if (BonesAsTheFileCarries(from.Bones())) {
    // The very records, shared until either side changes them (a model's
    // meshes often hold one list between them, and so do their copies).
    to.ShareBones(from.BoneList());
    to.boneCount = static_cast<int32_t>(to.Bones().size());
    return;
  }
  to.EditBones().resize(from.Bones().size());
  for (size_t i = 0; i < from.Bones().size(); ++i) {
    const BoneRecord& bone = from.Bones()[i];
    BoneRecord& copy = to.EditBones()[i];
    CopyName(copy.name, bone.name);
    const size_t influences = std::min({static_cast<size_t>(std::max(0, bone.influenceCount)),
                                        bone.vertexIndices.size(), bone.weights.size()});
    copy.influenceCount = static_cast<int32_t>(influences);
    copy.vertexIndices.assign(bone.vertexIndices.begin(),
                              bone.vertexIndices.begin() + static_cast<std::ptrdiff_t>(influences));
    copy.weights.assign(bone.weights.begin(), bone.weights.begin() + static_cast<std::ptrdiff_t>(influences));
    copy.offsetMatrix = bone.offsetMatrix;
  }
  to.boneCount = static_cast<int32_t>(to.Bones().size());
}

void CopyMaterials(const MeshRecord& from, MeshRecord& to) {
  to.stages.resize(from.stages.size());
  for (size_t i = 0; i < from.stages.size(); ++i) {
    const TextureStageRecord& s = from.stages[i];
    TextureStageRecord& c = to.stages[i];
    CopyName(c.textureFileName, s.textureFileName);
    CopyStageSettings(c, s);
  }
  to.stageCount = static_cast<int32_t>(to.stages.size());
  to.multiMaterials.resize(from.multiMaterials.size());
  for (size_t i = 0; i < from.multiMaterials.size(); ++i) {
    const MultiMaterialRecord& m = from.multiMaterials[i];
    MultiMaterialRecord& c = to.multiMaterials[i];
    CopyName(c.textureFileName, m.textureFileName);
    c.material = m.material;
    c.firstIndex = m.firstIndex;
    c.indexCount = m.indexCount;
    c.primitiveCount = m.primitiveCount;
  }
  to.multiMaterialCount = static_cast<int32_t>(to.multiMaterials.size());
}

// The settings as the file carries them: flags as 0 or 1; the alpha factor,
// cull mode and mipmap bias, which the file does not carry, at their start values.
MeshRenderSettings CarriedSettings(const MeshRenderSettings& from) {
  MeshRenderSettings to;
  to.materialOn = Flag(from.materialOn);
  to.material = from.material;
  to.multiMaterialMode = Flag(from.multiMaterialMode);
  to.wireframe = Flag(from.wireframe);
  to.lighting = Flag(from.lighting);
  to.culling = Flag(from.culling);
  to.fog = Flag(from.fog);
  to.ambient = Flag(from.ambient);
  to.transparency = Flag(from.transparency);
  to.ghost = Flag(from.ghost);
  to.ghostMode = from.ghostMode;
  to.depthBiasOn = Flag(from.depthBiasOn);
  to.slopeScaleDepthBias = from.slopeScaleDepthBias;
  to.depthBias = from.depthBias;
  to.depthRead = Flag(from.depthRead);
  to.depthWrite = Flag(from.depthWrite);
  to.alphaTestReference = from.alphaTestReference;
  return to;
}

void CopyRenderSettings(const MeshRecord& from, MeshRecord& to) {
  // Shared with the source while the file would give the same settings back.
  const MeshRenderSettings carried = CarriedSettings(from.render.Get());
  if (carried == from.render.Get()) {
    to.render = from.render;
  } else {
    to.MutableRender() = carried;
  }
  to.visible = Flag(from.visible);
  to.drawnWithoutLimbMatrix = Flag(from.drawnWithoutLimbMatrix);
  CopyName(to.effectFileName, from.effectFileName);
  to.staticWorldValues[0] = from.staticWorldValues[0];
}

// The vertex bytes, the rest pose where it holds them, and the key frames:
// the source's, shared.
void ShareGeometry(const MeshRecord& from, MeshRecord& to) {
  if (from.vertexCount < 0 || from.vertexSize < 0) throw CopyRefused{};
  const uint64_t bytes = static_cast<uint64_t>(from.vertexCount) * static_cast<uint64_t>(from.vertexSize);
  const MeshVertices& vertices = from.vertices;
  if (vertices.size() != bytes) throw CopyRefused{};
  const KeptVertices& kept = from.keptVertices;
  if (!kept.empty() && kept.size() == vertices.size() &&
      (kept.SharedBy(vertices) || std::memcmp(kept.data(), vertices.data(), vertices.size()) == 0)) {
    to.keptVertices = kept;
    to.vertices = kept;
  } else {
    to.vertices = vertices;
  }
  if (from.indexCount != 0) {
    if (from.indexCount < 0 || static_cast<size_t>(from.indexCount) != from.indices.size()) throw CopyRefused{};
    to.indices = from.indices;
  }
  // Each key's fit is checked with the rest of the mesh.
  if (!from.keyFrames || from.keyCount <= 0) return;
  to.keyFrames.Share(from.keyFrames);
  to.keyCount = from.keyCount;
  to.keyPoints = from.keyPoints;
}

MeshRecord* CopyMesh(const MeshRecord& from) {
  auto mesh = std::make_unique<MeshRecord>();
  mesh->vertexFormat = from.vertexFormat;
  mesh->vertexSize = from.vertexSize;
  mesh->vertexCount = from.vertexCount;
  mesh->indexCount = from.indexCount;
  if (from.vertexFormat == 0) {
    // Shared while it ends as the file would end it.
    mesh->declaration = from.declaration;
    if (std::memcmp(&from.declaration[kDeclarationElements - 1], &kDeclarationEnd, sizeof(VertexElement)) != 0) {
      mesh->declaration.Set(kDeclarationElements - 1, kDeclarationEnd);
    }
  }
  ShareGeometry(from, *mesh);
  mesh->primitiveType = from.primitiveType;
  mesh->drawVertexCount = from.drawVertexCount;
  mesh->drawPrimitiveCount = from.drawPrimitiveCount;
  CopyBones(from, *mesh);
  CopyMaterials(from, *mesh);
  CopyRenderSettings(from, *mesh);
  if (!ObjectMeshAcceptable(*mesh)) throw CopyRefused{};
  return mesh.release();
}

FrameRecord* CopyFrameFields(const FrameRecord& from, FrameRecord* parent) {
  auto frame = std::make_unique<FrameRecord>();
  CopyName(frame->name, from.name);
  frame->parent = parent;
  frame->fileMatrix = from.fileMatrix;
  frame->limbOffset = from.limbOffset;
  frame->limbRotation = from.limbRotation;
  frame->limbScale = from.limbScale;
  if (from.mesh) frame->mesh = CopyMesh(*from.mesh);
  return frame.release();
}

// A limb, its siblings and their children; each list is linked into `slot`
// as it is made, so a refusal frees what was made so far with the record.
void CopyFrameList(const FrameRecord* from, FrameRecord** slot, FrameRecord* parent, int32_t depth) {
  if (!from) return;
  if (depth > kMaxObjectFileDepth) throw CopyRefused{};
  for (const FrameRecord* f = from; f; f = f->sibling) {
    FrameRecord* copy = CopyFrameFields(*f, parent);
    *slot = copy;
    slot = &copy->sibling;
    CopyFrameList(f->child, &copy->child, copy, depth + 1);
  }
}

AnimationTrackRecord* CopyTrack(const AnimationTrackRecord& t) {
  auto copy = std::make_unique<AnimationTrackRecord>();
  CopyName(copy->name, t.name);
  copy->positionKeys = FirstOf(t.positionKeys, t.positionKeyCount);
  copy->positionKeyCount = static_cast<int32_t>(copy->positionKeys.size());
  copy->rotationKeys = FirstOf(t.rotationKeys, t.rotationKeyCount);
  copy->rotationKeyCount = static_cast<int32_t>(copy->rotationKeys.size());
  copy->scaleKeys = FirstOf(t.scaleKeys, t.scaleKeyCount);
  copy->scaleKeyCount = static_cast<int32_t>(copy->scaleKeys.size());
  copy->matrixKeys = FirstOf(t.matrixKeys, t.matrixKeyCount);
  copy->matrixKeyCount = static_cast<int32_t>(copy->matrixKeys.size());
  copy->keyedAnimation = t.keyedAnimation;
  if (t.keyedAnimation == 0) {
    copy->vertexMatrixIndices = t.vertexMatrixIndices;
    copy->vertexMatrixIndexCount = static_cast<int32_t>(t.vertexMatrixIndices.size());
    // Every frame holds as many matrices as the first; a short one is padded with zeros.
    const size_t perFrame = t.vertexMatrices.empty() ? 0 : t.vertexMatrices[0].size();
    copy->vertexMatrices.resize(t.vertexMatrices.size());
    for (size_t i = 0; i < t.vertexMatrices.size(); ++i) {
      const std::vector<Mat4>& matrices = t.vertexMatrices[i];
      std::vector<Mat4>& to = copy->vertexMatrices[i];
      to.assign(matrices.begin(), matrices.begin() + static_cast<std::ptrdiff_t>(std::min(perFrame, matrices.size())));
      to.resize(perFrame, Mat4{});
    }
    copy->vertexMatrixFrameCount = static_cast<int32_t>(copy->vertexMatrices.size());
    copy->matricesPerFrame = static_cast<int32_t>(perFrame);
    for (int32_t index : copy->vertexMatrixIndices) {
      if (index < 0 || index >= copy->matricesPerFrame) throw CopyRefused{};
    }
  }
  return copy.release();
}

// The first animation set (the file carries no other) with its tracks.
AnimationSetRecord* CopyAnimation(const AnimationSetRecord& set) {
  auto copy = std::make_unique<AnimationSetRecord>();
  CopyName(copy->name, set.name);
  copy->length = set.length;
  AnimationTrackRecord** slot = &copy->firstTrack;
  for (const AnimationTrackRecord* t = set.firstTrack; t; t = t->next) {
    *slot = CopyTrack(*t);
    slot = &(*slot)->next;
  }
  return copy.release();
}

}  // namespace

void CopyStageSettings(TextureStageRecord& to, const TextureStageRecord& from) {
  to.stage = from.stage;
  to.colourOperation = from.colourOperation;
  to.colourArgument1 = from.colourArgument1;
  to.colourArgument2 = from.colourArgument2;
  to.addressU = from.addressU;
  to.addressV = from.addressV;
  to.magFilter = from.magFilter;
  to.minFilter = from.minFilter;
  to.mipFilter = from.mipFilter;
  to.texCoordMode = from.texCoordMode;
  to.reserved[0] = from.reserved[0];
  to.reserved[1] = from.reserved[1];
}

std::unique_ptr<ObjectRecord> CopyObjectRecord(const ObjectRecord& from) {
  try {
    auto copy = std::make_unique<ObjectRecord>();
    CopyFrameList(from.rootFrame, &copy->rootFrame, nullptr, 0);
    if (from.animation) copy->animation = CopyAnimation(*from.animation);
    if (!from.CustomData().empty()) copy->EditCustomData() = from.CustomData();
    return copy;
  } catch (const CopyRefused&) {
    return nullptr;
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}

}  // namespace engine::object3d
