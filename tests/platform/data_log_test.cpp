// The data log on disk: kept open between lines, below its size with one
// older file beside it, and opened again when someone else moved, deleted or
// replaced it.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "platform/data_error.h"
#include "platform/fs.h"

namespace {

namespace fs = platform::fs;

std::string HostText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> out;
  size_t at = 0;
  for (size_t end; (end = text.find('\n', at)) != std::string::npos; at = end + 1) out.push_back(text.substr(at, end - at));
  return out;
}

std::string Line(int row) { return "a.xml: row " + std::to_string(row) + ", \"key\": refused value"; }

class DataLog : public ::testing::Test {
 protected:
  void SetUp() override {
    platform::SetDataErrorCapture(nullptr);
    log_ = fs::OverlayFolder() + "/log/data.log";
    older_ = log_ + ".1";
  }
  void TearDown() override { platform::SetDataLogLimit(0); }
  static void Report(int row) { platform::ReportDataError("a.xml", row, "key", "refused value"); }
  std::string log_, older_;
};

TEST_F(DataLog, StaysBelowItsLimitWithTheOlderLinesInOneFileBeside) {
  const size_t limit = 1000;
  platform::SetDataLogLimit(limit);
  const int lines = 500;  // some 17 kB: many times the limit
  for (int row = 1; row <= lines; ++row) Report(row);
  const std::string now = HostText(log_), before = HostText(older_);
  EXPECT_LE(now.size(), limit);
  EXPECT_LE(before.size(), limit);
  EXPECT_GT(before.size(), limit / 2) << "the older file was full when it was moved aside";
  EXPECT_FALSE(std::filesystem::exists(older_ + ".1"));
  // The newest lines, in order, without a gap between the two files.
  std::vector<std::string> kept = Lines(before);
  for (const std::string& line : Lines(now)) kept.push_back(line);
  ASSERT_FALSE(kept.empty());
  const int first = lines - static_cast<int>(kept.size()) + 1;
  for (size_t i = 0; i < kept.size(); ++i) EXPECT_EQ(kept[i], Line(first + static_cast<int>(i)));
  for (const std::string& file : {log_, older_}) {
    struct stat st;
    ASSERT_EQ(::stat(file.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u) << file;
  }
}

// Whatever a log tool or the player did to the open log, the next line lands
// in a file at the log's place, and never behind a link.
TEST_F(DataLog, ALogMovedDeletedOrReplacedIsOpenedAgain) {
  const std::string outside = fs::OverlayFolder() + "/../outside.txt";
  const struct {
    const char* what;
    std::function<void(const std::string& log)> change;
    std::string expected;  // the log after the second line
  } cases[] = {
      {"deleted", [](const std::string& log) { std::filesystem::remove(log); }, Line(2) + "\n"},
      {"moved aside", [](const std::string& log) { std::filesystem::rename(log, log + ".old"); }, Line(2) + "\n"},
      {"replaced by another file",
       [](const std::string& log) {
         std::filesystem::remove(log);
         std::ofstream(log) << "new\n";
       },
       "new\n" + Line(2) + "\n"},
      {"replaced by a link",
       [&outside](const std::string& log) {
         std::filesystem::remove(log);
         std::ofstream(outside) << "precious\n";
         std::filesystem::create_symlink(outside, log);
       },
       "precious\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::filesystem::remove_all(fs::OverlayFolder() + "/log");
    Report(1);
    ASSERT_EQ(HostText(log_), Line(1) + "\n");
    c.change(log_);
    Report(2);
    EXPECT_EQ(HostText(log_), c.expected);
    if (std::filesystem::exists(log_ + ".old")) EXPECT_EQ(HostText(log_ + ".old"), Line(1) + "\n");
  }
  EXPECT_EQ(HostText(outside), "precious\n");
}

// The game's overlay is set up again elsewhere (another player's folders):
// the next line lands in the log there, the old log keeps what it had.
TEST_F(DataLog, FollowsTheOverlayToItsNewFolder) {
  Report(1);
  const std::string moved = fs::OverlayFolder() + "/../elsewhere";
  const char* before = std::getenv("XDG_DATA_HOME");
  const std::string saved = before ? before : "";
  setenv("XDG_DATA_HOME", moved.c_str(), 1);
  fs::ResetFolders();
  Report(2);
  const std::string there = fs::OverlayFolder() + "/log/data.log";
  setenv("XDG_DATA_HOME", saved.c_str(), 1);
  fs::ResetFolders();
  EXPECT_EQ(HostText(log_), Line(1) + "\n");
  EXPECT_EQ(HostText(there), Line(2) + "\n");
}

}  // namespace
