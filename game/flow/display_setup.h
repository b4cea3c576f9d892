#pragma once

namespace game::flow {
// 800 x 600 x 16, a plain pop-up window, maximised.
void SetUpGameDisplay();
}  // namespace game::flow
