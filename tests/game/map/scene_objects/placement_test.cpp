// Plates and badges, convoys, model placement, facing and brightness.
#include "fixture.h"

namespace {
using namespace maptest;
}  // namespace
