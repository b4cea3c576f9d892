// The shipped scenario's units, cities and scenery on the world map.
#include "fixture.h"

namespace {
using namespace maptest;

const ::testing::Environment* const kShutdown = ::testing::AddGlobalTestEnvironment(new EngineShutdown);

}  // namespace
