#pragma once
#include <cstdint>
#include <vector>

#include "game/battle3d/field/field_services.h"

// The battlefield's furniture: one capture-point object in each terrain
// module (two respawn points and a headquarters with its parts), and houses
// and trees scattered by the province's terrain items. Every object goes into
// the cell grid; the host tells the clients of each.
namespace game::battle3d {

constexpr int kHQParts = 10;
// Numbers of the headquarters parts placed (0 = none).
extern int32_t HQPartObjects[kHQParts];
int32_t HQPartObjectCount();

// Capture points, houses, two empty steps, trees, one more empty step; a host
// finally sends that the objects are done.
void PlaceBattleWorldObjects(int32_t province);
void PlaceCapturePointObjects();
void PlaceHQParts(int32_t headquartersModel, int32_t headquartersObject, int32_t slot);
void PlaceHouses(int32_t province);
void PlaceTrees(int32_t province);
// Placement steps for kinds the terrain does not name; they place nothing.
void PlaceVehicleWrecks(int32_t province);
void PlaceFences(int32_t province);
void PlaceRocks(int32_t province);
void ScatterSceneryKind(const char* name, int32_t weight);
// 1 when an object stands, 0 otherwise (y is taken from the ground).
int32_t PlaceSceneryObject(const char* name, float x, float y, float z);
// 1 when the building fits the ground (it is sunk to its lowest corner).
int32_t SettleBuildingOnGround(int32_t object);
// "House" and "HQ" (any case: the terrain's item is "house") take the
// building numbers, from the first scenery object up to two below the first
// free-range object; every other kind takes the running counter's.
int32_t FindFreeBattleObjectNumber(const char* name);
bool IsBuildingKind(const char* name);
// The building numbers handed out (or taken from the host) since the last
// forget: the battle's end deletes their objects.
const std::vector<int32_t>& BattleBuildingObjects();
void ForgetBattleBuildingObjects();
// The first available ModelTable row of that kind (first = 1) or a random one; -1 none.
int32_t PickModelByName(const char* name, int32_t first);

// The host's object control (1002), checked as data from a peer; false when refused.
bool ApplyObjectControl(const ObjectControl& control);
// True for a number in the span FindFreeBattleObjectNumber hands out that is no terrain object.
bool IsBattleObjectNumber(int32_t object);

// How many placements of a capture point are tried before the module goes without one.
constexpr int kCapturePointTries = 100;

}  // namespace game::battle3d
