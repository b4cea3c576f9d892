#include "scene_fixture.h"

namespace {
// One engine for the whole test process.
[[maybe_unused]] ::testing::Environment* const g_engine =
    ::testing::AddGlobalTestEnvironment(new scenetest::EngineEnvironment);
}  // namespace
