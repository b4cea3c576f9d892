/*
 * Brings the core, the static world and the 3D object module up before each test and takes them
 * down after it, with helpers to build a box object, read the recorded error and compare matrices.
 * One link table serves both modules: it is filled before either is constructed, and each then
 * receives the core data that points to it. A derived fixture may set its device query in links_
 * before calling this SetUp. Tear-down goes in reverse, objects before the world.
 */
#pragma once
// A started 3D object module with the static world beside it, no device open.
#include <gtest/gtest.h>

#include <cstring>

#include "engine/core/core_data.h"
#include "engine/core/error.h"
#include "engine/core/module_link_table.h"
#include "engine/object3d/frame.h"
#include "engine/object3d/library.h"
#include "engine/object3d/object3d.h"
#include "engine/world/world.h"
#include "platform/device.h"

namespace objtest {

namespace o3 = engine::object3d;
using platform::math::Mat4;
using platform::math::Vec3;

class ObjectModule : public ::testing::Test {
 protected:
  void SetUp() override {
    engine::core::SetCoreErrorHandler(engine::core::ErrorState());
    core_ = engine::core::GetCoreData();
    core_->Links = &links_;
    core_->BaseFolder[0] = '\0';
    engine::world::FillEntries(links_);
    o3::FillEntries(links_);
    engine::world::Constructor();
    engine::world::PassCoreData(core_);
    o3::Constructor();
    o3::SetErrorHandler(engine::core::ErrorState());
    o3::PassCoreData(core_);
    // The error state outlives a test, so an old code is wiped before the test body looks at it.
    ClearError();
  }
  void TearDown() override {
    o3::Destructor();
    engine::world::Destructor();
    // links_ dies with the fixture, and the core data must not keep pointing at it.
    core_->Links = nullptr;
  }

  static void ClearError() { engine::core::ErrorState()->code = 0; }
  static int32_t Error() { return engine::core::ErrorState()->code; }

  // An object whose limbs form a chain (each the child of the one before),
  // the root mesh a box from (-1, -2, -3) to (1, 2, 3), finished as a loader would.
  static void MakeBoxObject(int32_t number, int32_t limbs = 1) {
    ASSERT_TRUE(o3::CreateObjectWithLimbs(number, "root", limbs));
    o3::MeshRecord* mesh = o3::ObjectInSlot(number)->rootFrame->mesh;
    mesh->vertexFormat = static_cast<int32_t>(platform::fvf::kXyz);
    // Three floats; it must be set before the arrays are allocated, as their size depends on it.
    mesh->vertexSize = 12;
    ASSERT_TRUE(o3::AllocateMeshArrays(mesh, 8, 0));
    for (int i = 0; i < 8; ++i) {
      // The bits of i choose the signs: 5 is binary 101 and gives (1, -2, 3).
      float v[3] = {(i & 1) ? 1.0f : -1.0f, (i & 2) ? 2.0f : -2.0f, (i & 4) ? 3.0f : -3.0f};
      std::memcpy(mesh->vertices.data() + i * 12, v, 12);
    }
    ASSERT_TRUE(o3::SetupNewObject(number, -1.0f));
  }

  static void ExpectMatrixNear(const Mat4& a, const Mat4& b) {
    for (int r = 0; r < 4; ++r) {
      for (int c = 0; c < 4; ++c) EXPECT_NEAR(a.m[r][c], b.m[r][c], 1e-5f) << "row " << r << " col " << c;
    }
  }

  engine::core::CoreData* core_ = nullptr;
  engine::core::ModuleLinkTable links_;
};

}  // namespace objtest
