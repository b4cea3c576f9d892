/*
 * Lists the installed font families in the core's checklist, one row per family. All names are
 * converted first, then one pass gives each row its length and a second writes its text, between
 * the start and finish calls.
 */
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "engine/core/checklist.h"
#include "engine/text/text.h"
#include "engine/text/text_module.h"
#include "platform/font.h"
#include "platform/fs.h"

namespace engine::text {

void ListFonts() {
  engine::core::StartChecklist();
  std::vector<std::string> families = platform::font::ListFamilies();
  // Family names reach the game as Windows-1252 like every other text.
  std::vector<std::string> names;
  for (const std::string& family : families) names.push_back(platform::fs::Utf8ToCp1252(family));
  // The length leaves out the terminating zero: "Arial" gives 5.
  for (size_t i = 0; i < names.size(); ++i)
    engine::core::SizeChecklist(static_cast<int32_t>(i), static_cast<int32_t>(names[i].size()));
  for (size_t i = 0; i < names.size(); ++i)
    engine::core::SetChecklistRow(static_cast<int32_t>(i), names[i].c_str(), 0, 0, 0, 0);
  engine::core::FinishChecklist(false, true);
}

}  // namespace engine::text
