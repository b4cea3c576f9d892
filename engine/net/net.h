#pragma once
// The engine's multiplayer (network sessions and messages) and FTP modules.
#include <cstdint>

#include "engine/core/module_link_table.h"

namespace engine::net {

// Multiplayer module.
int32_t Constructor();
void Destructor();
void SetErrorHandler(core::ErrorHandlerState* state);
void PassCoreData(core::CoreData* core);
void MultiplayerRefreshD3D(int32_t mode);

// FTP module.
int32_t FtpConstructor();
void FtpDestructor();
void FtpSetErrorHandler(core::ErrorHandlerState* state);
void FtpPassCoreData(core::CoreData* core);

void FillEntries(core::ModuleLinkTable& links);

}  // namespace engine::net
