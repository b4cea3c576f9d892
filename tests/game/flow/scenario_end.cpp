/*
 * Shifts the end date in the scenario XML by editing the text in place: it reads the whole file,
 * hands the untouched bytes back through `before`, finds the date attributes, rewrites two of them
 * and replaces the file.
 */
#include "tests/game/flow/scenario_end.h"

#include <cstdlib>
#include <string>

#include "platform/fs.h"

namespace headless {

const char* const kScenarioFile = "Valtoria\\datas\\valtoria.xml";

bool MoveScenarioEnd(int32_t months, std::vector<uint8_t>& before) {
  const std::string file = kScenarioFile;
  std::vector<uint8_t> bytes;
  if (!platform::fs::ReadWholeFile(file, bytes)) return false;
  before = bytes;
  std::string text(bytes.begin(), bytes.end());
  // Gives the index of the value's first character, just past the opening quote. The search is
  // case-sensitive, so "turnMonth" does not match inside "endTurnMonth".
  auto attribute = [&](const std::string& key) -> size_t {
    const size_t at = text.find(key + "=\"");
    return at == std::string::npos ? at : at + key.size() + 2;
  };
  const size_t startMonth = attribute("turnMonth"), startYear = attribute("turnYear");
  const size_t endMonth = attribute("endTurnMonth"), endYear = attribute("endTurnYear");
  if (startMonth == std::string::npos || startYear == std::string::npos || endMonth == std::string::npos ||
      endYear == std::string::npos)
    return false;
  const int32_t month0 = std::atoi(text.c_str() + startMonth), year0 = std::atoi(text.c_str() + startYear);
  // Counts months from zero so that the year carries: month 9 of 1939 plus 4 gives 23280, which is
  // year 1940 and month 1.
  const int32_t total = (year0 * 12 + month0 - 1) + months;
  auto replace = [&](size_t at, int32_t value) {
    const size_t end = text.find('"', at);
    text.replace(at, end - at, std::to_string(value));
  };
  replace(endYear, total / 12);  // the later attribute first: the earlier positions stay
  replace(attribute("endTurnMonth"), total % 12 + 1);
  return platform::fs::ReplaceWriteBytes(file, std::vector<uint8_t>(text.begin(), text.end()));
}

}  // namespace headless
