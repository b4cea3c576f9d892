// The map world's commands: the slot check, dispatch by the world kind, the
// external kinds' entries and the load's errors.
#include "engine/commands/world.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/core/core_data.h"
#include "engine/core/error.h"
#include "engine/world/bspmap/bsp_world.h"
#include "engine/world/bspmap/shader_script.h"
#include "engine/world/bspworld/module.h"
#include "engine/world/bspworld/probes.h"
#include "engine/world/zip/zip_archive.h"
#include "platform/fs.h"

namespace {

namespace bw = engine::world::bspworld;
namespace bm = engine::world::bspmap;

// The commands work on global tables, so each test clears the probes and the external kinds'
// entries and collects raised error codes in `error_`.
class WorldCommands : public ::testing::Test {
 protected:
  void SetUp() override {
    platform::fs::ResetFolders();
    engine::core::SetCoreErrorHandler(&error_);
    bw::ResetProbesForTest();
    bw::OwnerEntries() = {};
    bm::ExternalLoaders() = {};
    *bw::ExternalEntries(1) = {};
    *bw::ExternalEntries(2) = {};
  }
  void TearDown() override {
    // The loaders must be emptied before the load below: one left in place that accepts everything
    // would set its own kind again instead of letting it fall back to 0.
    bm::ExternalLoaders() = {};
    *bw::ExternalEntries(1) = {};
    *bw::ExternalEntries(2) = {};
    bm::TryLoadWorld("", "");  // back to kind 0
    bm::ReleaseBSPWorld();
    bm::Shaders().Clear();
    // The handler points into this fixture, so it is detached before the fixture goes.
    engine::core::SetCoreErrorHandler(nullptr);
    bw::ResetProbesForTest();
  }
  engine::core::ErrorHandlerState error_;
};

TEST_F(WorldCommands, SlotsOutsideOneTo24Raise7154AndReadZero) {
  for (int32_t slot : {0, 25, -1}) {
    // The code is cleared before each command, so each one is shown to raise the error itself.
    error_.code = 0;
    EXPECT_EQ(WorldCollisionHit(slot), 0) << slot;
    EXPECT_EQ(error_.code, 7154) << slot;
    error_.code = 0;
    EXPECT_EQ(WorldCollisionPushY(slot), 0.0f) << slot;
    EXPECT_EQ(error_.code, 7154) << slot;
    error_.code = 0;
    SetCameraWorldCollision(slot, 1, 1.0f, 0);
    EXPECT_EQ(error_.code, 7154) << slot;
  }
  // The refused set-ups marked no slot as used, index 0 of the table included.
  for (int32_t s = 0; s < bw::kProbeSlots; ++s) EXPECT_FALSE(bw::ProbeSlots()[s].inUse) << s;
  error_.code = 0;
  // Slot 24 is the last valid one: it reads 0 because nothing has been hit, and raises no error.
  EXPECT_EQ(WorldCollisionHit(24), 0);
  EXPECT_EQ(error_.code, 0);
}

TEST_F(WorldCommands, BeforeAnyLoadOnlyTheSphereSetUpsAct) {
  ASSERT_EQ(bm::WorldKind(), 0);
  const int32_t camera = bw::WorldCamera();
  // Five more than the current number differs from it whatever it is, so an unchanged camera
  // proves that the command was ignored.
  SetWorldCamera(camera + 5);
  EXPECT_EQ(bw::WorldCamera(), camera);
  SetCameraWorldCollisionBox(2, 1, 1, 2, 1);
  SetObjectWorldCollisionBox(3, 1, 1, 2, 1);
  SetWorldCollisionThreshold(2, 0.5f);
  EXPECT_FALSE(bw::ProbeSlots()[2].inUse);
  EXPECT_FALSE(bw::ProbeSlots()[3].inUse);
  // The threshold of 0.5 was not stored either; the slot keeps its default.
  EXPECT_EQ(bw::ProbeSlots()[2].spare, bw::kSpareParameter);
  // The sphere set-ups fill their slot without a world: slot 2 for a camera (owner kind 1), slot 4
  // for object 6.
  SetCameraWorldCollision(2, 1, 0.5f, 1);
  SetObjectWorldCollision(4, 6, 0.5f, 0);
  EXPECT_TRUE(bw::ProbeSlots()[2].inUse);
  EXPECT_EQ(bw::ProbeSlots()[2].ownerKind, 1);
  EXPECT_TRUE(bw::ProbeSlots()[4].inUse);
  EXPECT_EQ(bw::ProbeSlots()[4].owner, 6);
  DeleteWorldCollision(2);
  EXPECT_TRUE(bw::ProbeSlots()[2].inUse) << "deleting waits for a world";
}

TEST_F(WorldCommands, ExternalKindsNeedTheirEntriesAndGetTheirCommands) {
  // This loader accepts any name, so the kind becomes 2 although neither file exists.
  bm::ExternalLoaders().kind2 = [](const std::string&, const std::string&) { return true; };
  error_.code = 0;
  LoadWorld("nowhere.pk3", "maps/none.bsp");
  // The kind stays set even though the load then raises its error.
  EXPECT_EQ(bm::WorldKind(), 2);
  EXPECT_EQ(error_.code, 7151) << "kind 2 without its start entry";

  std::vector<std::string> calls;
  bw::ExternalWorldEntries& e = *bw::ExternalEntries(2);
  // The load only needs this entry to be present. It does not call it, which is why "start" is
  // absent from the calls expected below.
  e.start = [&] { calls.push_back("start"); };
  e.setCamera = [&](int32_t c) { calls.push_back("camera " + std::to_string(c)); };
  e.hit = [&](int32_t s) { return s * 10; };
  e.pushX = [&](int32_t) { return 7.0f; };
  // Filled in so that a wrong dispatch would show up in the list; the same goes for pushX, whose 7
  // must not come back.
  e.updateCollision = [&](int32_t) { calls.push_back("update"); };
  e.backEnd1 = [&] { calls.push_back("back end 1"); };
  error_.code = 0;
  LoadWorld("nowhere.pk3", "maps/none.bsp");
  EXPECT_EQ(error_.code, 0);
  SetWorldCamera(3);
  EXPECT_EQ(WorldCollisionHit(2), 20);
  EXPECT_EQ(WorldCollisionPushX(2), 0.0f) << "pushes go to kind 1 only";
  UpdateWorldCollision(2);  // kind 1 only
  WorldBackEndCall1();
  WorldBackEndCall2();  // empty: skipped
  EXPECT_EQ(calls, (std::vector<std::string>{"camera 3", "back end 1"}));

  // Kind 1 needs start and release; it takes the pushes and the update, not the back-end calls.
  bm::ExternalLoaders().kind2 = nullptr;
  bm::ExternalLoaders().kind1 = [](const std::string&) { return true; };
  bw::ExternalWorldEntries& one = *bw::ExternalEntries(1);
  // Start alone is not enough for kind 1: the first load raises 7151, and the second passes once
  // release is set.
  one.start = [] {};
  error_.code = 0;
  LoadWorld("nowhere.pk3", "maps/none.bsp");
  EXPECT_EQ(bm::WorldKind(), 1);
  EXPECT_EQ(error_.code, 7151);
  one.release = [] {};
  one.pushZ = [](int32_t s) { return s + 0.5f; };
  one.updateCollision = [&](int32_t s) { calls.push_back("update " + std::to_string(s)); };
  // Set only to prove that the back-end call does not reach kind 1.
  one.backEnd1 = [&] { calls.push_back("kind 1 back end"); };
  error_.code = 0;
  LoadWorld("nowhere.pk3", "maps/none.bsp");
  EXPECT_EQ(error_.code, 0);
  calls.clear();
  EXPECT_EQ(WorldCollisionPushZ(4), 4.5f);
  EXPECT_EQ(WorldCollisionHit(4), 0) << "an empty entry reads 0";
  UpdateWorldCollision(4);
  WorldBackEndCall1();
  EXPECT_EQ(calls, (std::vector<std::string>{"update 4"}));
}

// With no external loader and no such archive, the kind stays 0 and the error is the one that a
// missing entry raises.
TEST_F(WorldCommands, ALoadThatFindsNothingRaises7151) {
  error_.code = 0;
  LoadWorld("nowhere.pk3", "maps/none.bsp");
  EXPECT_EQ(bm::WorldKind(), 0);
  EXPECT_EQ(error_.code, 7151);
}

TEST_F(WorldCommands, TheModuleEntriesStartAndReleaseTheWorld) {
  std::vector<std::string> calls;
  // No world is loaded in this test, so these two entries are called whatever the current kind.
  bw::ExternalEntries(1)->start = [&] { calls.push_back("start 1"); };
  bw::ExternalEntries(2)->release = [&] { calls.push_back("release 2"); };
  // Values unlike the defaults, so that the constructor's reset of the slots can be seen.
  bw::ProbeSlots()[3].spare = 9.0f;
  bw::ProbeSlots()[3].initialised = 1;
  bw::SetWorldCameraNumber(4);
  engine::core::CoreData core;
  bw::ModuleConstructor();
  EXPECT_EQ(bw::ProbeSlots()[3].spare, bw::kSpareParameter);
  EXPECT_EQ(bw::ProbeSlots()[3].initialised, 0);
  bw::ModulePassCoreData(&core);
  // Passing the core record also puts the world camera back from 4 to 0.
  EXPECT_EQ(bw::WorldCamera(), 0);
  EXPECT_EQ(bw::ModuleCoreData(), &core);
  EXPECT_EQ(calls, (std::vector<std::string>{"start 1"}));

  // The device refresh: 0 releases everything, 1 starts again with the stored core record.
  bm::ShaderRecord shader;
  shader.name = "textures/x";
  // A shader record stands for loaded world data that the release has to empty.
  bm::Shaders().Add(shader);
  calls.clear();
  bw::RefreshWorldDevice(0);
  EXPECT_TRUE(bm::Shaders().Records().empty());
  EXPECT_EQ(calls, (std::vector<std::string>{"release 2"}));
  bw::SetWorldCameraNumber(4);
  calls.clear();
  // No record is passed here, so the restart depends on the pointer kept from ModulePassCoreData,
  // which the release must leave alone.
  bw::RefreshWorldDevice(1);
  EXPECT_EQ(bw::WorldCamera(), 0);
  EXPECT_EQ(bw::ModuleCoreData(), &core);
  EXPECT_EQ(calls, (std::vector<std::string>{"start 1"}));
  // `core` is local to this test, so the module must let go of its address before the test
  // returns.
  bw::ModulePassCoreData(nullptr);
}

}  // namespace
