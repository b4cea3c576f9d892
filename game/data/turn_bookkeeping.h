#pragma once
#include <cstdint>

// Rules that the turn cycle applies to the game tables at the start of a
// game, at the start of the execution and at the end of a month. Engine
// objects are reached through the current MapScene.
namespace game::data {

// The reset at the start of a turn: PlayerNation falls back to 0 in a
// computer-only game or when the scenario does not offer it; the phase, the
// order window, the map selection, the order counter, the offensive and the
// order dialogs' selections are cleared; the player's stacks get their
// per-turn state, the unit counts are redone, stale stacks removed, the unit
// slots on the map marked active; the map scene shows the turn's start.
// With `showHud` false the HUD's sprites stay as they are, even for a human
// player: a caller that resets the turn under its loading screen shows them
// itself once the screen is gone.
void ResetTurnState(int32_t mainCityObject, bool showHud = true);

// Every sea province on the map takes as holder the nation of its first
// side-0 naval stack on the map (categories 5-12), or -1 when none; a changed
// holder re-textures the marker with its flag (image 49 for none).
void UpdateSeaProvinceHolders();

// Loads rebuilt from the carried stacks (a carrier without room drops its
// stack); then every land stack at sea that is not carried boards the first
// allied carrier of its side with room, or is lost with its objects.
void RebuildCarrierLoads();

// Frees the 3D models that no stack on the map or city building uses.
void UnloadUnusedModels();

// The per-turn state of a nation's stacks on the map: ready for orders,
// active, all units free, unmarked, undamaged.
void ResetStackTurnState(int32_t nation);
// The same for every major nation. The execution starts from it; every
// machine of a network game ends its month with it once the host's state is
// in, since each machine's turn reset clears its own nation only and the
// month's savegames must agree.
void ResetMajorStacksTurnState();

// In provinces on the map held by a major, clears every slot whose count and
// badge disagree (one above 0, the other not), deleting its objects.
void RemoveStaleStacks();

// Victory points of the placed cities of a province (0 outside 0-159), and
// of the land provinces on the map that a nation holds.
int32_t SumProvinceCityValue(int32_t province);
int32_t SumNationCityValue(int32_t nation);

// Non-human nations without a land province on the map leave the game
// (playerControl -1), the others are computer nations (0); provinces without
// a nationality take their holder's; cities take their province's holder.
void UpdateNationPresence();

// nationCount of every unit type: the units of each major on the map.
void CountUnitsPerType();

}  // namespace game::data
