#pragma once
#include <cstdint>

// Phase 58: the research orders of every nation, one order per call. An
// order buys a random number of months of progress in one research class;
// the newest unit or building type it reaches is shown in the research report
// box (WindowMode 11001), and a building type reached replaces the research
// buildings in the nation's cities.
namespace game::flow {

constexpr int32_t kResearchReportWindowMode = 11001;
constexpr int32_t kRemoteResearch = 120;
// Research dates count months from year 0; 1939 x 12 is the base of the relative dates.
constexpr int32_t kResearchBaseDate = 23268;
// The information box's picture when no item was reached, and its sound.
constexpr int32_t kInfoBoxPicture = 21;
constexpr int32_t kReportSound = 12;

// One research order, or the end of the phase (PhaseCode + 1).
void RunResearchPhase();
// The report box of the last research step.
void FormatResearchProgressText();
// A click on the research report box, passed on to the information box.
// The nation is the one the box was opened for; the box itself decides.
void ForwardInfoBoxClick(int32_t x, int32_t y, int32_t nation);

// How far a nation's research stands against the calendar: months since 1939
// of the calendar over the mean of its classes in use (1 when it has none or
// their mean is not above 0; never below 0).
float ResearchRatio(int32_t nation);
// The most months an order of the level may gain at that ratio (0 for an unknown level).
int32_t ResearchMonthsBound(int32_t level, float ratio);
// The least months of the level.
int32_t ResearchMonthsMinimum(int32_t level);
// The months an order of the level gains at that ratio: drawn evenly between
// the level's least and the bound, then one less in one draw of ten when
// above the least. Draws nothing when the bound is below 1 (0 months).
int32_t DrawResearchMonths(int32_t level, float ratio);

// The new building type in every city of the nation's provinces on the map.
void UpgradeNationBuildings(int32_t nation, int32_t buildingType);
void UpdateProvinceCityObjects(int32_t province, int32_t buildingType);
// The city's research building becomes the new type: its object is made again
// under the same number with the new type's model, on the city's badge.
void ReplaceCityBuilding(int32_t city, int32_t buildingType);

}  // namespace game::flow
