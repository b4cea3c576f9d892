#include "engine/gridterrain/gridterrain.h"

namespace engine::gridterrain {
namespace {
struct State {
  core::ErrorHandlerState* error = nullptr;
  core::CoreData* core = nullptr;
  bool constructed = false;
};
State& S() {
  static State state;
  return state;
}
void Pass0() { RenderGridTerrainPass(0); }
void Pass1() { RenderGridTerrainPass(1); }
}  // namespace

int32_t Constructor() {
  S().constructed = true;
  return 1;
}
void Destructor() { S().constructed = false; }
void SetErrorHandler(core::ErrorHandlerState* state) { S().error = state; }
void PassCoreData(core::CoreData* core) { S().core = core; }

void MatrixRefreshD3D(int32_t mode) {
  if (mode == 0) {
    Destructor();
  } else if (mode == 1) {
    Constructor();
    PassCoreData(S().core);
  }
}

void RenderGridTerrainPass(int32_t) {
  // No grid exists until grids are made; nothing is drawn and no polygon counted.
}

void FillEntries(core::ModuleLinkTable& links) {
  auto& e = links.gridterrain;
  e.Constructor = &Constructor;
  e.Destructor = &Destructor;
  e.SetErrorHandler = &SetErrorHandler;
  e.PassCoreData = &PassCoreData;
  e.RefreshD3D = &MatrixRefreshD3D;
  e.Pass7000 = &Pass0;
  e.Pass12000 = &Pass1;
}

}  // namespace engine::gridterrain
