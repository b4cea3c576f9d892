#pragma once
#include <cstdint>

// The research window of order phase 12 (WindowMode 1001): the next item of
// each of a nation's eight research classes, the months to it and the four
// investment levels; the undo of a research order and the monthly base cost
// of every class.
namespace game::flow {

constexpr int32_t kResearchWindowMode = 1001;

// Per class the picture of its next item and its x, y on the screen.
extern int32_t ClassPictures[8];
extern int32_t ClassPicturePos[8][2];
extern int32_t BlinkCounter;

int32_t SelectResearchCentre(int32_t object, int32_t province);
// The research centre of the city as the nation's click on its building in
// the city's province selects it: the city's building 0 is a research centre
// and every city before it in the province is the nation's.
bool ResearchCentreSelectable(int32_t nation, int32_t city);
// True when the building row (a city's, 0-149) is a research centre: a built
// building (size above 0) whose kind has prodType 1. The order entry offers
// these, the computer researches in one, and the research phase carries out
// only orders on one.
bool IsResearchCentre(int32_t buildingRow);
void OpenResearchDialog(int32_t nation);
// The item the nation's class reaches next: the unit type (0-249) or 250 + the
// building type with the smallest distance in months above 0, written to
// months; -1 when the class has nothing left to reach (no order is possible).
int32_t NextResearchItem(int32_t nation, int32_t researchClass, int32_t& months);
// A level of that cost is offered with that stock: below half of it.
bool ResearchLevelOffered(int32_t cost, int32_t stock);
// Base cost of a research step of the class, by how far it is ahead of or
// behind the calendar.
int32_t ComputeResearchCost(int32_t nation, int32_t researchClass);
// The four level costs small, medium, good, great, each above the one before.
void SetResearchCostLevels(int32_t nation, int32_t researchClass, int32_t base);
// The four level costs (small, medium, good, great) of a base cost, each at least one PP above the one before.
void ResearchLevelCosts(int32_t base, int32_t costs[4]);
void DrawResearchDialog(int32_t nation);
void HandleResearchClick(int32_t x, int32_t y, int32_t nation);
void UndoResearchOrder(int32_t nation, int32_t record);
void ComputeResearchCostFactors();

}  // namespace game::flow
