#pragma once
// The whole engine started the way the program starts it (every module of
// app/), on the offscreen display or the null device, with a fake clock
// that moves one millisecond a read while the engine starts and stands
// still afterwards. For tests that link valtoria_app.
#include "app/modules.h"
#include "engine/core/core.h"
#include "platform/fs.h"
#include "platform/services.h"
#include "platform/window.h"

namespace testsupport {

inline bool StartGameEngine(platform::FakeClock& clock, bool real) {
  platform::fs::ResetFolders();
  platform::SetBackend(real ? platform::Backend::Real : platform::Backend::Null);
  clock.SetStepPerRead(1);
  platform::SetClock(&clock);
  engine::core::ModuleLinkTable links;
  app::FillModuleLinkTable(links);
  const bool started = engine::core::StartEngine(links);
  clock.SetStepPerRead(0);
  return started;
}

}  // namespace testsupport
