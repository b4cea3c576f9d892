#pragma once
// The render tests' recording device, shared by several test folders.
#include "tests/support/recording_device.h"

namespace objtest {
namespace recording = testsupport::recording;
using testsupport::RecordingDevice;
}  // namespace objtest
