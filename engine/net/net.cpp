#include "engine/net/net.h"

#include "engine/net/ftp.h"

#include <vector>

namespace engine::net {
namespace {
struct State {
  core::ErrorHandlerState* error = nullptr;
  core::CoreData* core = nullptr;
  void* session = nullptr;        // the network-game object, none while no session runs
  std::vector<uint8_t> receive;   // receive buffer
  core::ErrorHandlerState* ftpError = nullptr;
  core::CoreData* ftpCore = nullptr;
};
State& S() {
  static State state;
  return state;
}
}  // namespace

int32_t Constructor() {
  S().session = nullptr;
  return 1;
}
void Destructor() {
  S().receive.clear();
  S().receive.shrink_to_fit();
  S().session = nullptr;
}
void SetErrorHandler(core::ErrorHandlerState* state) { S().error = state; }
void PassCoreData(core::CoreData* core) { S().core = core; }
void MultiplayerRefreshD3D(int32_t) {}

int32_t FtpConstructor() { return ftp::Constructor(); }
void FtpDestructor() { ftp::Destructor(); }
void FtpSetErrorHandler(core::ErrorHandlerState* state) { ftp::SetErrorHandler(state); }
void FtpPassCoreData(core::CoreData* core) { ftp::PassCoreData(core); }

void FillEntries(core::ModuleLinkTable& links) {
  auto& m = links.multiplayer;
  m.Constructor = &Constructor;
  m.Destructor = &Destructor;
  m.SetErrorHandler = &SetErrorHandler;
  m.PassCoreData = &PassCoreData;
  m.RefreshD3D = &MultiplayerRefreshD3D;
  auto& f = links.ftp;
  f.Constructor = &FtpConstructor;
  f.Destructor = &FtpDestructor;
  f.SetErrorHandler = &FtpSetErrorHandler;
  f.PassCoreData = &FtpPassCoreData;
}

}  // namespace engine::net
