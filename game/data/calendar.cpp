/*
 * Works out the next turn's date, names months, and finds the climate row of a month and the
 * weather of a season. ComputeNextTurnDate leaves TurnDay, TurnMonth and TurnYear alone: its month
 * and year come back only through SharedScratch.date, so a caller must take them before the
 * scratch is used again.
 */
#include "game/data/calendar.h"

#include "game/data/globals.h"
#include "game/data/tables.h"

namespace game::data {

int32_t TurnDay = 0;
int32_t TurnMonth = 0;
int32_t TurnYear = 0;
SharedScratchRecord SharedScratch;

namespace {
struct CalendarState {
  char monthName[16] = "";
};
CalendarState calendar;

constexpr const char* kMonthsEnglish[12] = {"JANUARY", "FEBRUARY", "MARCH",     "APRIL",   "MAY",      "JUNE",
                                            "JULY",    "AUGUST",   "SEPTEMBER", "OCTOBER", "NOVEMBER", "DECEMBER"};
constexpr const char* kMonthsGerman[12] = {"JANUAR", "FEBRUAR", "MAERZ",     "APRIL",   "MAI",      "JUNI",
                                           "JULI",   "AUGUST",  "SEPTEMBER", "OKTOBER", "NOVEMBER", "DEZEMBER"};
}  // namespace

int32_t ComputeNextTurnDate(int32_t day, int32_t month, int32_t year) {
  int32_t d = day + 28;
  // Day 15 gives 43, takes one pass and is day 15 a month on. Day 22 ends as 22 and then becomes
  // 30. Day 30 gives 58, takes two passes and is day 2 two months on.
  while (d > 28) {
    d -= 28;
    ++month;
  }
  if (d > 21) d = 30;
  if (month > 12) {
    month = 1;
    ++year;
  }
  SharedScratch.date[0] = d;
  SharedScratch.date[1] = month;
  SharedScratch.date[2] = year;
  return d;
}

const char* GetMonthName(int32_t month) {
  if (month >= 1 && month <= 12)
    CopyField(calendar.monthName, Language == 1 ? kMonthsGerman[month - 1] : kMonthsEnglish[month - 1]);
  return calendar.monthName;
}

int32_t ClimaPeriodOfMonth(int32_t month) {
  for (int32_t p = 0; p < kClimaCount; ++p) {
    // A period from 11 to 2 uses the second test: month 12 passes as at least 11, month 1 as at
    // most 2.
    const ClimaRecord& period = ClimaTable[p];
    const bool holds = period.start <= period.end ? month >= period.start && month <= period.end
                                                  : month >= period.start || month <= period.end;
    if (holds) return p;
  }
  return -1;
}

void ApplySeasonWeather(int32_t season) {
  if (season < 0 || season > 3) return;
  for (ProvinceRecord& p : ProvinceTable) {
    if (p.markerObject <= 0) continue;
    const int32_t seasonal[4] = {p.Weather1Spring, p.Weather2Summer, p.Weather3Autumn, p.Weather4Winter};
    p.weather = seasonal[season];
  }
}

}  // namespace game::data
