#pragma once
// A two-bone arm built in code: the limb "upper" at the root holding a bar
// from x = 0 to x = 8 (square section of side 1, four segments, each side its
// own quad), the limb "lower" at x = 4 below it. The bar is skinned: vertices
// at x <= 2 follow "upper", at x = 4 both bones half each, at x >= 6 "lower".
// The lower limb's track holds its place (4, 0, 0) at frames 0 and 10 and
// turns from no rotation to 90 degrees about z, so the tip sweeps from (8, 0)
// up to (4, 4).
#include <cmath>
#include <cstring>
#include <vector>

#include "engine/object3d/library.h"
#include "engine/object3d/records.h"
#include "platform/math/math.h"

namespace objtest {

struct ArmOptions {
  int32_t format = 0x112;  // position, normal, one texture set; 0x102 leaves the normal out
  bool lowerTrack = true;
};

inline platform::math::Quat QuarterTurnZ() {
  return platform::math::QuaternionRotationAxis(platform::math::Vec3{0, 0, 1}, 1.5707964f);
}

// Fills the arm into an object made with two limbs and finishes it (faces wound
// clockwise seen from outside); false on any failure.
inline bool BuildArm(int32_t object, const ArmOptions& options = {}) {
  namespace o3 = engine::object3d;
  namespace pm = platform::math;
  if (!o3::CreateObjectWithLimbs(object, "upper", 2)) return false;
  o3::ObjectRecord* r = o3::ObjectInSlot(object);
  o3::FrameRecord* upper = r->rootFrame;
  o3::FrameRecord* lower = upper->child;
  lower->name = "lower";
  lower->fileMatrix = pm::MatrixTranslation(4, 0, 0);

  const bool normals = (options.format & 0x010) != 0;
  const int32_t floats = normals ? 8 : 5;
  std::vector<float> data;
  std::vector<uint16_t> indices;
  std::vector<float> x;  // the x of every vertex, for the weights
  struct Side {
    float n[3];
    float a[2], b[2];  // (y, z) of the two long edges
  } sides[4] = {{{0, 1, 0}, {0.5f, -0.5f}, {0.5f, 0.5f}},
                {{0, -1, 0}, {-0.5f, 0.5f}, {-0.5f, -0.5f}},
                {{0, 0, -1}, {-0.5f, -0.5f}, {0.5f, -0.5f}},
                {{0, 0, 1}, {0.5f, 0.5f}, {-0.5f, 0.5f}}};
  for (int seg = 0; seg < 4; ++seg) {
    const float x0 = 2.0f * static_cast<float>(seg), x1 = x0 + 2.0f;
    for (const Side& s : sides) {
      const uint16_t base = static_cast<uint16_t>(x.size());
      const float corners[4][3] = {{x0, s.a[0], s.a[1]}, {x1, s.a[0], s.a[1]}, {x1, s.b[0], s.b[1]}, {x0, s.b[0], s.b[1]}};
      for (int c = 0; c < 4; ++c) {
        data.insert(data.end(), corners[c], corners[c] + 3);
        if (normals) data.insert(data.end(), s.n, s.n + 3);
        data.push_back(static_cast<float>(c == 1 || c == 2));  // u
        data.push_back(static_cast<float>(c >= 2));            // v
        x.push_back(corners[c][0]);
      }
      for (uint16_t i : {0, 2, 1, 0, 3, 2}) indices.push_back(static_cast<uint16_t>(base + i));
    }
  }
  o3::MeshRecord* mesh = upper->mesh;
  mesh->vertexFormat = options.format;
  mesh->vertexSize = floats * 4;
  if (!o3::AllocateMeshArrays(mesh, static_cast<int32_t>(x.size()), static_cast<int32_t>(indices.size()))) {
    return false;
  }
  std::memcpy(mesh->vertices.data(), data.data(), data.size() * 4);
  std::memcpy(mesh->indices.data(), indices.data(), indices.size() * 2);
  mesh->primitiveType = 4;
  mesh->drawVertexCount = static_cast<int32_t>(x.size());
  mesh->drawPrimitiveCount = static_cast<int32_t>(indices.size() / 3);
  mesh->stages.clear();
  mesh->stages.emplace_back();  // one untextured stage: the render queue draws meshes with stages
  mesh->stageCount = 1;

  mesh->boneCount = 2;
  mesh->EditBones().resize(2);
  std::strcpy(mesh->EditBones()[0].name, "upper");
  std::strcpy(mesh->EditBones()[1].name, "lower");
  mesh->EditBones()[1].offsetMatrix = pm::MatrixTranslation(-4, 0, 0);
  for (int32_t v = 0; v < static_cast<int32_t>(x.size()); ++v) {
    const float w = x[static_cast<size_t>(v)] < 3.0f ? 0.0f : x[static_cast<size_t>(v)] < 5.0f ? 0.5f : 1.0f;
    if (w < 1.0f) {
      mesh->EditBones()[0].vertexIndices.push_back(v);
      mesh->EditBones()[0].weights.push_back(1.0f - w);
    }
    if (w > 0.0f) {
      mesh->EditBones()[1].vertexIndices.push_back(v);
      mesh->EditBones()[1].weights.push_back(w);
    }
  }
  for (o3::BoneRecord& b : mesh->EditBones()) b.influenceCount = static_cast<int32_t>(b.vertexIndices.size());

  r->animation = new o3::AnimationSetRecord;
  r->animation->length = 10;
  auto* track = new o3::AnimationTrackRecord;
  std::strcpy(track->name, options.lowerTrack ? "lower" : "nothing");
  track->positionKeys = {o3::VectorKey{0, {4, 0, 0}, {}}, o3::VectorKey{10, {4, 0, 0}, {}}};
  track->rotationKeys = {o3::RotationKey{0, {0, 0, 0, 1}}, o3::RotationKey{10, QuarterTurnZ()}};
  track->positionKeyCount = 2;
  track->rotationKeyCount = 2;
  r->animation->firstTrack = track;
  return o3::SetupNewObject(object, -1.0f);
}

}  // namespace objtest
