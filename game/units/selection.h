#pragma once
#include <cstdint>

// The stack the player picks on the strategic map: which provinces it can
// reach (ProvinceRecord::reachMark, 0 not reachable, else the truncated cost,
// at least 1), the carrier rule for units going into a sea zone, the reach
// lines drawn each frame in the movement order phase, and the order marks of a
// province.
namespace game::units {

// Reach groups: 1 land, 2 air, 3 sea.
enum ReachGroup : int32_t { kReachLand = 1, kReachAir = 2, kReachSea = 3 };

// Selects the stack and computes every province's reach mark. Outside the
// battle phases 51-53 only an active stack of PlayerNation with units able to
// move can be selected; otherwise, and for a place or unit type out of range,
// every reach mark is cleared.
void SelectUnitSlot(int32_t province, int32_t side, int32_t slot);

// The reach marks of any stack, as SelectUnitSlot computes them, without its
// test of the player's stack and without selecting it.
void MarkStackReach(int32_t province, int32_t side, int32_t slot);

// 1 when `count` units of the stack find room on a carrier in `target`:
// SharedScratch words 0-2 then hold the granted range, the carrier side and the
// carrier slot. carrierSide and carrierSlot name a designated carrier (-1 none).
// A place, target or unit type out of range gives 0.
uint8_t FindCarrierForStack(int32_t province, int32_t side, int32_t slot, int32_t count, int32_t target,
                            int32_t carrierSide, int32_t carrierSlot);

// Marks the province when its cost in the group's field is reached and at most
// `range`; a sea zone held by an enemy at exactly the range stays unmarked.
void MarkReachIfAffordable(int32_t province, int32_t range, int32_t group, int32_t unitType, int32_t nation);
void SetReachMark(int32_t province, int32_t value);

// Marks again from the scratch fields of the last search, for the selected stack.
void RefreshReachMarks();

void SetProvinceOrderMarks(int32_t province);
// Clears the province's reach and order marks and those of its cities and stacks.
void ClearProvinceOrderMarks(int32_t province);

// Draws the reach lines from the province over its armed links to every
// reachable province whose link type carries the shown stack's movement class,
// recursively; each armed link is drawn once. The class argument is not used.
void MarkReachableProvinces(int32_t province, int32_t movementClass);

// One reach line between the anchors of two provinces, in the current ink.
void DrawReachLine(int32_t provinceA, int32_t provinceB, int32_t movementClass);

// Whether a link type carries a movement class.
bool LinkCarriesClass(int32_t linkType, int32_t movementClass);

}  // namespace game::units
