#pragma once
#include "engine/core/entries/module.h"

namespace engine::core {

struct SystemEntries : ModuleEntries {};
struct FileEntries : ModuleEntries {};
struct FtpEntries : ModuleEntries {};
struct MemblockEntries : ModuleEntries {};
struct BitmapEntries : ModuleEntries {};
struct MultiplayerEntries : ModuleEntries {};

}  // namespace engine::core
