#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

// Texts fitted to a width on the screen, as the boxes and windows draw
// them: `measure` gives a text's width in pixels in the font in use.
namespace game::data {

using TextMeasure = std::function<int32_t(const std::string& text)>;

// The text cut into lines no wider than `width`: at spaces where it can,
// inside a word only where the word alone is wider. An empty text gives no
// line.
std::vector<std::string> FitTextLines(const std::string& text, int32_t width, const TextMeasure& measure);

// The text itself where it fits `width`; else its longest head that fits
// with "..." after it (trailing spaces of the head dropped); "..." alone
// where not even one character fits beside it.
std::string ShortenText(const std::string& text, int32_t width, const TextMeasure& measure);

}  // namespace game::data
