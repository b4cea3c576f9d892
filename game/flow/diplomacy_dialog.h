#pragma once
#include <cstdint>

// The diplomacy window of order phase 10 (WindowMode 1003): every nation's
// relation and leaning, influence and declarations of war; and the undo of
// one politics order (influence, war, unit or province transfer).
namespace game::flow {

constexpr int32_t kDiplomacyWindowMode = 1003;
// Words of MapSelection: province, side, slot or city, class button.
constexpr int kSelectionProvince = 0;
constexpr int kSelectionSlotOrCity = 2;
constexpr int kSelectionClassButton = 3;

// Costs shown in the window and what its drawing offers to the clicks.
extern int32_t InfluenceCost;
extern int32_t WarCost;
extern uint8_t InfluenceButtonsShown;
extern uint8_t WarButtonShown;

void OpenDiplomacyDialog(int32_t nation, int32_t province, int32_t side, int32_t city);
void DrawDiplomacyDialog(int32_t nation);
void HandleDiplomacyClick(int32_t nation, int32_t x, int32_t y);
void CloseDiplomacyDialog();
// Undoes politics record 0-49 of a major nation; anything else does nothing.
void UndoPoliticsOrder(int32_t nation, int32_t record);

}  // namespace game::flow
