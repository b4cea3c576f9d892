/*
 * Defines the map selection and information panel globals, all starting at zero.
 */
#include "game/data/selection.h"

namespace game::data {

SelectionStateRecord SelectionState = {};
int32_t PanelClass = 0;
int32_t PanelProvince = 0;
int32_t PanelSide = 0;
int32_t PanelItem = 0;

}  // namespace game::data
