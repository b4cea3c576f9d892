// How the settings reach the display: the engine's display commands.
#include "engine/commands/display.h"
#include "engine/commands/system.h"
#include "game/data/settings.h"

namespace game::data {

// Ties the display callbacks of the settings to the engine's commands. listModes must call
// ListDisplayModes first, since that fills the checklist which is then counted and read, with
// entries numbered from 1. switchMode restores the window, sets the mode and then maximizes, in
// that order.
DisplayAccess EngineDisplayAccess() {
  DisplayAccess access;
  access.listModes = [] {
    std::vector<DisplayModeValue> modes;
    ListDisplayModes();
    int32_t count = ChecklistQuantity();
    for (int32_t i = 1; i <= count; ++i) modes.push_back({ChecklistValueA(i), ChecklistValueB(i), ChecklistValueC(i)});
    return modes;
  };
  access.hasMode = [](const DisplayModeValue& mode) {
    return CheckDisplayMode(mode.width, mode.height, mode.depth) == 1;
  };
  access.currentMode = [] { return DisplayModeValue{ScreenWidth(), ScreenHeight(), ScreenDepth()}; };
  access.switchMode = [](const DisplayModeValue& mode) {
    RestoreWindow();
    SetDisplayMode(mode.width, mode.height, mode.depth);
    MaximizeWindow();
  };
  return access;
}

}  // namespace game::data
