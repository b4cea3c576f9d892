#pragma once
#include <functional>
#include <string>

namespace platform {

// The one channel for errors in the game's data files: a line on standard
// error and in "log\data.log" of the overlay. Tests capture it.
void ReportDataError(const std::string& file, int row, const std::string& key, const std::string& text);

struct DataError {
  std::string file;
  int row;
  std::string key;
  std::string text;
};
// Installs a capture (replaces the output while set); null restores it.
void SetDataErrorCapture(std::function<void(const DataError&)> capture);

}  // namespace platform
