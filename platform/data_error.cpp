#include "platform/data_error.h"

#include <cstdio>

#include "platform/fs.h"

namespace platform {
namespace {
std::function<void(const DataError&)>& Capture() {
  static std::function<void(const DataError&)> capture;
  return capture;
}
}  // namespace

void SetDataErrorCapture(std::function<void(const DataError&)> capture) { Capture() = std::move(capture); }

void ReportDataError(const std::string& file, int row, const std::string& key, const std::string& text) {
  if (Capture()) {
    Capture()(DataError{file, row, key, text});
    return;
  }
  std::string line = file + ": row " + std::to_string(row) + ", \"" + key + "\": " + text + "\n";
  std::fputs(line.c_str(), stderr);
  std::string host = fs::ResolveForWrite("log\\data.log");
  if (FILE* log = std::fopen(host.c_str(), "ab")) {
    std::fputs(line.c_str(), log);
    std::fclose(log);
  }
}

}  // namespace platform
