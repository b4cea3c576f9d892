/*
 * Reads the running scenario's row for date arithmetic and narrows doubles to int32 without
 * overflow.
 */
#include "game/ai/choices_common.h"

#include <cmath>
#include <limits>

#include "game/data/calendar.h"
#include "game/data/running_game.h"

namespace game::ai::rules {

// An index outside the table gives an all-zero row, so callers need no check of their own.
const ScenarioRecord& Scenario() {
  static const ScenarioRecord none{};
  return ScenarioIndex >= 0 && ScenarioIndex < kScenarioCount ? ScenarioTable[ScenarioIndex] : none;
}

// From month 9 of one year to month 2 of the next: 2 - 9 + 12 = 5.
int32_t MonthsSinceStart() {
  const ScenarioRecord& s = Scenario();
  return TurnMonth - s.turnMonth + 12 * (TurnYear - s.turnYear);
}

bool AtScenarioStartDate() {
  const ScenarioRecord& s = Scenario();
  return TurnMonth == s.turnMonth && TurnYear == s.turnYear;
}

// The limits are tested before the cast, since casting an out-of-range double is undefined. In
// range, the fraction is dropped.
int32_t SaturateToInt(double value) {
  if (std::isnan(value)) return 0;
  if (value >= static_cast<double>(std::numeric_limits<int32_t>::max())) return std::numeric_limits<int32_t>::max();
  if (value <= static_cast<double>(std::numeric_limits<int32_t>::min())) return std::numeric_limits<int32_t>::min();
  return static_cast<int32_t>(value);
}

}  // namespace game::ai::rules
