#include "platform/data_error.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <mutex>

#include "platform/fs.h"

namespace platform {
namespace {

constexpr const char* kLogName = "log\\data.log";
constexpr const char* kOlderLogName = "log\\data.log.1";

std::function<void(const DataError&)>& Capture() {
  static std::function<void(const DataError&)> capture;
  return capture;
}

// One gate per thread: a gate set while the network reader walks a message
// sees that thread's lines only, and no other thread reads it while it changes.
std::function<bool(const DataError&)>& Gate() {
  thread_local std::function<bool(const DataError&)> gate;
  return gate;
}

// The open log: the descriptor, where it was opened and which file it is, so
// that a log moved, deleted or replaced by someone else is opened again
// instead of written to unseen.
struct DataLog {
  std::mutex lock;
  int fd = -1;
  std::string overlay;  // the overlay's root when it was opened
  std::string host;
  dev_t device = 0;
  ino_t inode = 0;
  off_t size = 0;
  size_t limit = kDataLogLimit;
};
DataLog& Log() {
  static DataLog log;
  return log;
}

void CloseLog(DataLog& log) {
  if (log.fd >= 0) ::close(log.fd);
  log.fd = -1;
  log.overlay.clear();
  log.host.clear();
}

// The open descriptor still is the file at the log's place, in the overlay
// that the game uses now.
bool StillTheLog(const DataLog& log) {
  struct stat there;
  return log.overlay == fs::OverlayFolder() && ::lstat(log.host.c_str(), &there) == 0 && S_ISREG(there.st_mode) &&
         there.st_dev == log.device && there.st_ino == log.inode;
}

void OpenLog(DataLog& log) {
  // The log is appended to itself: a link planted in its place is not followed.
  std::string host = fs::ResolveForWrite(kLogName);
  if (host.empty()) return;
  const int fd = ::open(host.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) return;
  struct stat st;
  // The user's alone, also when an earlier build made it readable by others.
  if (::fchmod(fd, 0600) != 0 || ::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    return;
  }
  log.fd = fd;
  log.overlay = fs::OverlayFolder();
  log.host = std::move(host);
  log.device = st.st_dev;
  log.inode = st.st_ino;
  log.size = st.st_size;
}

// The full log becomes the older one; a new log is begun. When it cannot be
// moved (a folder of someone else's making), the log is emptied instead: it
// never grows past its limit.
void RotateLog(DataLog& log) {
  CloseLog(log);
  (void)fs::DeleteFile(kOlderLogName);
  const bool moved = fs::MoveFile(kLogName, kOlderLogName);
  OpenLog(log);
  if (!moved && log.fd >= 0 && ::ftruncate(log.fd, 0) == 0) log.size = 0;
}

void AppendToLog(const std::string& line) {
  DataLog& log = Log();
  std::lock_guard<std::mutex> hold(log.lock);
  if (log.fd >= 0 && !StillTheLog(log)) CloseLog(log);
  if (log.fd < 0) OpenLog(log);
  if (log.fd < 0) return;
  if (log.size > 0 && static_cast<size_t>(log.size) + line.size() > log.limit) {
    RotateLog(log);
    if (log.fd < 0) return;
  }
  const ssize_t written = ::write(log.fd, line.data(), line.size());
  if (written > 0) log.size += written;
}

}  // namespace

void SetDataErrorCapture(std::function<void(const DataError&)> capture) { Capture() = std::move(capture); }

void SetDataErrorGate(std::function<bool(const DataError&)> gate) { Gate() = std::move(gate); }

void SetDataLogLimit(size_t bytes) {
  DataLog& log = Log();
  std::lock_guard<std::mutex> hold(log.lock);
  log.limit = bytes == 0 ? kDataLogLimit : bytes;
}

void ReportDataError(const std::string& file, int row, const std::string& key, const std::string& text) {
  if (Gate() || Capture()) {
    const DataError error{file, row, key, text};
    if (Gate() && !Gate()(error)) return;
    if (Capture()) {
      Capture()(error);
      return;
    }
  }
  std::string line = file + ": row " + std::to_string(row) + ", \"" + key + "\": " + text + "\n";
  std::fputs(line.c_str(), stderr);
  AppendToLog(line);
}

}  // namespace platform
