#pragma once
#include <cstdint>

// The turn date and the calendar. A turn is one month; the day lies between
// 1 and 30.
namespace game::data {

extern int32_t TurnDay;
extern int32_t TurnMonth;
extern int32_t TurnYear;

// Scratch values through which operations hand back second results. Not game
// state; never saved.
struct SharedScratchRecord {
  int32_t date[3];  // day, month, year
  float position[3];
  float scale[3];
  int32_t words[16];
  float plate[4];  // a plate's lift above its base height, then its x, y and z sizes
};
extern SharedScratchRecord SharedScratch;

// The next turn's date: day + 28 days counted in 28-day months; a day above
// 21 becomes 30; a month past December becomes January of the next year
// (once, so months 13 and 14 both become January). The date goes into
// SharedScratch.date; returns the day.
int32_t ComputeNextTurnDate(int32_t day, int32_t month, int32_t year);

// The upper-case month name in the game's language (German when Language is
// 1), in one static buffer; any other month leaves the buffer as it was
// (empty before the first name).
const char* GetMonthName(int32_t month);

// The climate period of a month: the first row of ClimaTable that holds it
// (a period whose end lies before its start runs over the turn of the
// year); -1 when none does. The map shows this period's textures.
int32_t ClimaPeriodOfMonth(int32_t month);

// Season 0 spring, 1 summer, 2 autumn, 3 winter: every province on the map
// takes that season's weather; any other season changes nothing.
void ApplySeasonWeather(int32_t season);

}  // namespace game::data
