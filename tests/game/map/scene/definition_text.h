#pragma once
// Map definition texts for the tests: the sample's 34 label and value pairs,
// with chosen values replaced.
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace scenetest {

// Pair index -> value; the labels are the sample's.
inline std::vector<std::pair<std::string, std::string>> SamplePairs() {
  return {{"Map", "Valtoria"},
          {"Version", "1"},
          {"Base texture", "base-summer.png"},
          {"Detail texture", "detail.png"},
          {"Spare file", "-"},
          {"Water texture", "water.png"},
          {"Spare file", "-"},
          {"Height map", "heightmap.png"},
          {"Spare file", "-"},
          {"Cells x", "256"},
          {"Cells z", "256"},
          {"Water factor", "0.12532552"},
          {"Second factor", "0.5"},
          {"Cell size x", "1"},
          {"Height scale", "0.08"},
          {"Cell size z", "1"},
          {"Spare value", "0"},
          {"Patch size", "16"},
          {"Detail tiling", "32"},
          {"Origin x", "0"},
          {"Base height", "0"},
          {"Origin z", "0"},
          {"Map x divisor", "1"},
          {"Map z divisor", "1"},
          {"Map x offset", "0"},
          {"Map z offset", "15"},
          {"Ambient light", "60"},
          {"Light direction x", "-0.5"},
          {"Light direction y", "-1.0"},
          {"Light direction z", "0.4"},
          {"Light red", "1.0"},
          {"Light green", "0.96"},
          {"Light blue", "0.88"},
          {"Light intensity", "0.9"}};
}

// The text with the given pairs replaced, lines ended by `end`; `pairs`
// limits the number of pairs written (a short file).
inline std::string DefinitionText(const std::map<int, std::string>& values = {}, const std::string& end = "\r\n",
                                  int pairs = 34) {
  std::string text;
  auto sample = SamplePairs();
  for (int i = 0; i < pairs && i < static_cast<int>(sample.size()); ++i) {
    auto it = values.find(i);
    text += sample[i].first + end + (it != values.end() ? it->second : sample[i].second) + end;
  }
  return text;
}

}  // namespace scenetest
