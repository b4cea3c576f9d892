#pragma once
#include <cstdint>

// Handing a province to a new holder.
namespace game::units {

// Sets the holder (a major's province taken by its ally goes back to it),
// restarts the months held and shows the holder's flag; in a land province
// also renews the city buildings for the holder's research (majors only),
// gives the cities the holder's flag, cancels the attack orders aimed at the
// province by the old holder and its allies, and with events 1 runs the
// province's event scripts. A province or holder out of range changes nothing.
void ChangeProvinceOwner(int32_t province, int32_t newHolder, uint8_t events);

// The building type of production kind 1 that a major's research has reached
// with the highest research level; -1 when none, or when a type's research
// class is not among the nation's.
int32_t ReachedBuildingType(int32_t nation);

}  // namespace game::units
