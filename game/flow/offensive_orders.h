#pragma once
#include <cstdint>

// The targets of a nation's offensives (order phase 1) and of its air and
// sea attacks (phase 7), the target marker that shows them, and the undo of
// an offensive.
namespace game::flow {

// PP of offensive 0, 1 and 2.
constexpr int32_t kOffensiveCosts[3] = {50, 200, 400};
// The target marker stands this high above the ground (or the water).
constexpr float kTargetMarkerLift = 120.0f;

// Phase 1: places offensive OffensiveIndex of the acting nation
// (SelectionState.selectedNation) on the province; 1 when placed. A refusal
// shows its information box; an invalid province returns 0 silently.
int32_t CheckOffensiveOrder(int32_t province);
// Is the province held by a major at war with the acting major, both members of a side?
bool IsEnemyProvince(int32_t acting, int32_t province);
// Phase 7: chooses the province as the air and sea attack target; 1 when chosen.
int32_t CheckAttackTarget(int32_t province);
// 1 when a neighbour reached over land, sea-land or sea-port is held by the
// nation (for more than a month, or a sea zone) and holds a tank, infantry or
// artillery stack of the nation.
int32_t HasSupportingNeighbour(int32_t province, int32_t nation);
// Takes the current offensive back (phases 1-6; phase 1 also refunds it).
void UndoOffensiveOrder();
// x, the ground height of the map part's terrain at (x, z), and z into the
// SharedScratch position triple.
void ComputeGroundPosition(float x, float z, int32_t ignored, int32_t mapPart);

// A game loaded in order phase 1 shows its offensive again: when the
// player's offensive OffensiveIndex has a target, the target marker stands
// kLoadedMarkerLift above the ground at the province, the player's stacks in
// reach of it are marked and the map camera looks at it from above. Nothing
// in another phase or without a target.
constexpr float kLoadedMarkerLift = 100.0f;
void RestoreOffensiveMarker();

// The target marker (object 23): exists and shows; hides it.
bool TargetMarkerShown();
void HideTargetMarker();

}  // namespace game::flow
