#include "game/data/selection.h"

namespace game::data {

SelectionStateRecord SelectionState = {};

}  // namespace game::data
