#pragma once
#include <cstddef>
#include <functional>
#include <string>

namespace platform {

// The one channel for errors in the game's data files: a line on standard
// error and in "log\data.log" of the overlay. Tests capture it.
// The log stays open between lines and is kept below a size: when a line
// would take it past the limit, "log\data.log" becomes "log\data.log.1"
// (replacing the older one) and a new log is begun.
void ReportDataError(const std::string& file, int row, const std::string& key, const std::string& text);

struct DataError {
  std::string file;
  int row;
  std::string key;
  std::string text;
};
// Installs a capture (replaces the output while set); null restores it.
void SetDataErrorCapture(std::function<void(const DataError&)> capture);
// While a gate is set, every line that its thread reports is offered to it
// first: false holds the line back (neither captured nor written). The
// network reader counts the lines that a peer's message causes with it. Null
// removes it.
void SetDataErrorGate(std::function<bool(const DataError&)> gate);

// The size that one log file stays below (bytes).
constexpr size_t kDataLogLimit = size_t{1} << 20;
// For tests: another limit (0: kDataLogLimit).
void SetDataLogLimit(size_t bytes);

}  // namespace platform
