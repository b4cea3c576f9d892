#include "game/data/text_fit.h"

#include <algorithm>

namespace game::data {

namespace {

// The length of the longest head of `text` no wider than `width` with
// `tail` after it (0 where none is).
size_t FittingHead(const std::string& text, const std::string& tail, int32_t width, const TextMeasure& measure) {
  size_t fits = 0;
  while (fits < text.size() && measure(text.substr(0, fits + 1) + tail) <= width) ++fits;
  return fits;
}

}  // namespace

std::vector<std::string> FitTextLines(const std::string& text, int32_t width, const TextMeasure& measure) {
  std::vector<std::string> lines;
  std::string rest = text;
  while (!rest.empty()) {
    if (measure(rest) <= width) {
      lines.push_back(rest);
      break;
    }
    // The longest head that fits: up to a space where there is one, else
    // as many characters as fit (at least one, so the loop ends).
    const size_t fits = std::max<size_t>(1, FittingHead(rest, "", width, measure));
    size_t cut = rest.rfind(' ', fits);
    if (cut == std::string::npos || cut == 0) cut = fits;
    std::string head = rest.substr(0, cut);
    while (!head.empty() && head.back() == ' ') head.pop_back();
    lines.push_back(head);
    size_t next = cut;
    while (next < rest.size() && rest[next] == ' ') ++next;
    rest = rest.substr(next);
  }
  return lines;
}

std::string ShortenText(const std::string& text, int32_t width, const TextMeasure& measure) {
  if (measure(text) <= width) return text;
  static const std::string kEllipsis = "...";
  std::string head = text.substr(0, FittingHead(text, kEllipsis, width, measure));
  while (!head.empty() && head.back() == ' ') head.pop_back();
  return head + kEllipsis;
}

}  // namespace game::data
