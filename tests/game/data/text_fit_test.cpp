// Texts fitted to a width: lines cut at spaces, and shortened with "...".
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "game/data/text_fit.h"

namespace {

using game::data::FitTextLines;
using game::data::ShortenText;

// A font of 6 pixels a character, with "W" twice as wide.
int32_t Measure(const std::string& text) {
  int32_t width = 0;
  for (char c : text) width += c == 'W' ? 12 : 6;
  return width;
}

TEST(TextFit, LinesAreCutAtSpacesAndInsideOnlyTooLongWords) {
  struct Case {
    const char* text;
    int32_t width;
    std::vector<std::string> lines;
  };
  const Case cases[] = {
      {"", 60, {}},
      {"fits", 24, {"fits"}},
      {"Units - free capacity", 60, {"Units -", "free", "capacity"}},
      {"two  spaces here", 60, {"two", "spaces", "here"}},
      {"Eidgenossenschaft", 60, {"Eidgenosse", "nschaft"}},
      {"WWW a", 18, {"W", "W", "W", "a"}},
      {"WWW", 6, {"W", "W", "W"}},  // narrower than one character: one a line
  };
  for (const Case& c : cases) EXPECT_EQ(FitTextLines(c.text, c.width, Measure), c.lines) << c.text << " " << c.width;
}

TEST(TextFit, ALongTextEndsInAnEllipsisInsideTheWidth) {
  struct Case {
    const char* text;
    int32_t width;
    const char* shown;
  };
  const Case cases[] = {
      {"Medium Tank", 66, "Medium Tank"},
      {"Medium Tank", 60, "Medium..."},  // the head's trailing space dropped
      {"Mechanised Infantry", 60, "Mechani..."},
      {"WWWW", 36, "W..."},
      {"WWWW", 20, "..."},
      {"", 0, ""},
  };
  for (const Case& c : cases) {
    const std::string shown = ShortenText(c.text, c.width, Measure);
    EXPECT_EQ(shown, c.shown) << c.text << " " << c.width;
    if (shown != "...") { EXPECT_LE(Measure(shown), c.width) << c.text; }
  }
}

}  // namespace
