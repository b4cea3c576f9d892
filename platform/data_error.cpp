#include "platform/data_error.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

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
  // The log is appended to itself: a link planted in its place is not followed.
  std::string host = fs::ResolveForWrite("log\\data.log");
  int fd = host.empty() ? -1 : ::open(host.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd >= 0) {
    // The user's alone, also when an earlier build made it readable by others.
    if (::fchmod(fd, 0600) == 0) (void)!::write(fd, line.data(), line.size());
    ::close(fd);
  }
}

}  // namespace platform
