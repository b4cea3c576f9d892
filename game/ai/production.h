#pragma once
#include <cstdint>

// The computer nations' production in the production phase: unit types drawn
// by the learned production values of the current weight set, each order
// placed in a city whose factory can take it, up to 100 production orders
// per computer major. Scenario rules of nations 0, 1 and 3 order troop
// transports and destroyers first and open special factory cities.
namespace game::ai {

// PP load and units already ordered or queued at a city this turn.
struct CityLoad {
  int32_t pp = 0;
  int32_t units = 0;
};
extern CityLoad CityProductionLoad[150];
// The price factor of each city's production building, kept from turn to turn.
extern float CityProductionFactor[150];
// Per major: foot units (class 0-9) and other units, in production and on the map.
struct ForceCount {
  int32_t foot = 0;
  int32_t other = 0;
};
extern ForceCount ForceCountTable[10];
// The city FindFactoryCity chose, its building slot and the unit cost there.
struct FactoryChoice {
  int32_t city = -1;
  int32_t slot = 0;
  int32_t unitCost = 0;
};
extern FactoryChoice FoundFactory;

// The orders of every computer major, then ComputerProductionDone = 1.
void RunComputerProduction();
void PlanProduction(int32_t nation);
// 1 when a city of the nation can build count units of the type (FoundFactory tells which).
uint8_t FindFactoryCity(int32_t nation, int32_t unitType, int32_t count, int32_t transportNeed);
// The transport capacity the nation still wants (scenario rules of nations 0, 1 and 3).
int32_t TransportNeed(int32_t nation);
int32_t LandWeightIn(int32_t province, int32_t nation);
int32_t TransportRoomIn(int32_t province, int32_t nation);
void CountForces();

}  // namespace game::ai
