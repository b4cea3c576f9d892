#pragma once
#include <cstdint>

// Province object detail by distance: only the provinces near the map camera
// are shown, and each shown stack shows its detailed model when near and in
// view, its simpler second model otherwise.
//
// The values this uses keep the names of game/data: a province's distance at
// the last update is ProvinceRecord::cameraDistance, the strategic frame's
// averaged frame rate is AverageFps; of a stack, the count is numbers, the
// plate markerObject, the model unitObject, the second model
// secondMarkerObject and the shown byte freshFlag.
namespace game::map {

// Range of the shown provinces: 2000 on the world map, 1320 elsewhere.
constexpr float kDetailRangeWorld = 2000.0f;
constexpr float kDetailRangeRegion = 1320.0f;
// Within this distance (and in view) a stack shows its detailed model.
constexpr float kDetailNear = 500.0f;
// Within this distance a province is shown even out of view.
constexpr float kDetailClose = 250.0f;
// The averaged frame rate value from which provinces behind the camera stay shown.
constexpr float kDetailKeepRate = 12.0f;

// 0 after a game start (the game start clears it), 1 after the first update.
extern uint8_t DetailInitialised;

// Shows or hides every province's objects by its distance from the map
// camera; touches only provinces whose state or near band changed. The
// moving stack of a running move stays shown.
void UpdateProvinceObjectDetail();

}  // namespace game::map
