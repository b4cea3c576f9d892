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

// What the window offers nation a for the target nation e: the influence
// buttons for a target of another side than a's while the two are not at war
// with each other; the war button for a target of another leaning, or a
// minor nation.
bool InfluenceOffered(int32_t a, int32_t e);
bool WarOffered(int32_t a, int32_t e);
// The window's war button does nothing for a target of a's own side.
bool WarClickTaken(int32_t a, int32_t e);

void OpenDiplomacyDialog(int32_t nation, int32_t province, int32_t side, int32_t city);
void DrawDiplomacyDialog(int32_t nation);
void HandleDiplomacyClick(int32_t nation, int32_t x, int32_t y);
void CloseDiplomacyDialog();
// Undoes politics record 0-49 of a major nation; anything else does nothing.
void UndoPoliticsOrder(int32_t nation, int32_t record);

}  // namespace game::flow
