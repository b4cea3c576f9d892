// The matched network save as the game flow keeps it (apart, since the flow's
// values and the running game's cannot share a file).
#include "game/data/flow_values.h"

namespace game::map {

void SetMatchedSaveSlot(int32_t row) { game::data::MatchedSaveSlot = row; }

}  // namespace game::map
