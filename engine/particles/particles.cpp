#include "engine/particles/particles.h"

namespace engine::particles {
namespace {
struct State {
  core::ErrorHandlerState* error = nullptr;
  core::CoreData* core = nullptr;
};
State& S() {
  static State state;
  return state;
}
}  // namespace

int32_t Constructor() { return 1; }
void Destructor() {}
void SetErrorHandler(core::ErrorHandlerState* state) { S().error = state; }
void PassCoreData(core::CoreData* core) { S().core = core; }

void ParticlesRefreshD3D(int32_t mode) {
  if (mode == 0) {
    Destructor();
  } else if (mode == 1) {
    Constructor();
    PassCoreData(S().core);
  }
}

void RenderParticlesPass() {
  // No emitter exists until emitters are made; the pass draws nothing.
}

void FillEntries(core::ModuleLinkTable& links) {
  auto& e = links.particles;
  e.Constructor = &Constructor;
  e.Destructor = &Destructor;
  e.SetErrorHandler = &SetErrorHandler;
  e.PassCoreData = &PassCoreData;
  e.RefreshD3D = &ParticlesRefreshD3D;
  e.RenderParticlesPass = &RenderParticlesPass;
}

}  // namespace engine::particles
