#pragma once
#include <gtest/gtest.h>

#include <array>
#include <vector>

#include "engine/collision/collision.h"
#include "engine/collision/face.h"
#include "platform/services.h"

namespace collision_test {

using engine::collision::Vector3;

inline void ExpectVector(const Vector3& actual, const Vector3& expected, float tolerance = 1e-5f) {
  EXPECT_NEAR(actual.x, expected.x, tolerance);
  EXPECT_NEAR(actual.y, expected.y, tolerance);
  EXPECT_NEAR(actual.z, expected.z, tolerance);
}

// A fresh closest-only (or collect-all) list as a query would prepare it.
inline engine::collision::CollisionResultList FreshList(uint8_t collectAll = 0, int32_t capacity = 50) {
  engine::collision::CollisionResultList list;
  list.Resize(capacity);
  engine::collision::ResetResultList(list, collectAll);
  return list;
}

// Records the library's boxes and exits instead of showing and ending.
class ErrorCapture {
 public:
  explicit ErrorCapture(int32_t mode = 1) {
    platform::SetMessageBoxService(&boxes);
    engine::collision::SetErrorMode(mode);
    exitCode() = -1;
    engine::collision::SetCollisionExitHandler([](int code) { exitCode() = code; });
  }
  ~ErrorCapture() {
    platform::SetMessageBoxService(nullptr);
    engine::collision::SetCollisionExitHandler(nullptr);
    engine::collision::SetErrorMode(2);
  }
  static int& exitCode() {
    static int code = -1;
    return code;
  }
  platform::RecordingMessageBox boxes;
};

// A face list from triangles, in the order given (the first triangle at the head).
inline engine::collision::FaceList MakeFaces(const std::vector<std::array<Vector3, 3>>& triangles) {
  engine::collision::FaceList list;
  for (size_t i = triangles.size(); i-- > 0;) {
    auto* face = new engine::collision::TreeFace();
    engine::collision::SetFaceFromVertices(*face, static_cast<int32_t>(i), triangles[i][0], triangles[i][1],
                                           triangles[i][2]);
    list.PushFront(face);
  }
  return list;
}

}  // namespace collision_test
