#include <gtest/gtest.h>

#include <curl/curl.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "engine/commands/ftp.h"
#include "engine/core/core_data.h"
#include "engine/net/ftp.h"
#include "platform/fs.h"
#include "platform/services.h"
#include "tests/engine/ftp/ftp_server_fixture.h"
#include "tests/support/test_helpers.h"

namespace {

std::vector<uint8_t> Pattern(size_t size, uint8_t seed) {
  std::vector<uint8_t> bytes(size);
  uint32_t x = seed;
  for (auto& b : bytes) {
    x = x * 214013 + 2531011;
    b = static_cast<uint8_t>(x >> 16);
  }
  return bytes;
}

void WriteHost(const std::string& path, const std::vector<uint8_t>& bytes) {
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

std::vector<uint8_t> ReadHost(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

std::vector<uint8_t> ReadGame(const std::string& gamePath) {
  std::vector<uint8_t> bytes;
  platform::fs::ReadWholeFile(gamePath, bytes);
  return bytes;
}

const std::vector<uint8_t> kOld = {'o', 'l', 'd'};

// The clock stands still unless a test moves it: a stepped download is taken
// for stalled only when the test says so, never because a busy machine was slow.
class FtpModuleTest : public FtpTest {
 protected:
  void SetUp() override {
    platform::SetClock(&clock_);
    FtpTest::SetUp();
  }
  // Steps the download until `done`; false when it has not come within two
  // minutes (only a fault takes that long).
  static bool StepUntil(int32_t bytes, const std::function<bool()>& done) {
    const auto limit = std::chrono::steady_clock::now() + std::chrono::minutes(2);
    do {
      ContinueFtpDownload(bytes);
    } while (!done() && std::chrono::steady_clock::now() < limit);
    return done();
  }

  platform::FakeClock clock_{5000};
};

TEST_F(FtpModuleTest, ConnectsWithTheRightPassword) {
  Start();
  EXPECT_EQ(FtpConnected(), 0);
  Connect();
  EXPECT_EQ(FtpConnected(), 1);
  EXPECT_EQ(FtpFailed(), 0);
  DisconnectFtp();
  EXPECT_EQ(FtpConnected(), 0);
  EXPECT_EQ(ChangeFtpFolder("."), 0);  // nothing to talk to any more
}

TEST_F(FtpModuleTest, AWrongPasswordFailsWithTheServersLine) {
  Start();
  std::string wrong = server_->Password() + "Wrong";
  EXPECT_EQ(ConnectFtp(server_->Host().c_str(), server_->User().c_str(), wrong.c_str()), 0);
  EXPECT_EQ(FtpConnected(), 0);
  std::string text = FtpErrorText();
  EXPECT_EQ(text.substr(0, 4), "530 ") << text;
  EXPECT_EQ(text.find(wrong), std::string::npos);
  EXPECT_EQ(FtpFailed(), 1);
  EXPECT_EQ(FtpFailed(), 0);
  // A later connection with the right password works.
  Connect();
}

TEST_F(FtpModuleTest, ASecondConnectLeavesTheFirstConnectionWorking) {
  Start();
  Connect();
  EXPECT_EQ(ConnectFtp(server_->Host().c_str(), server_->User().c_str(), "other password"), 0);
  EXPECT_EQ(FtpConnected(), 1);
  WriteHost(Served("a.txt"), kOld);
  EXPECT_EQ(DownloadFtpFile("a.txt", "a.txt"), 1) << FtpErrorText();
  EXPECT_EQ(ReadGame("a.txt"), kOld);
}

TEST_F(FtpModuleTest, AMissingFolderFailsAndTheCurrentOneStays) {
  Start();
  std::filesystem::create_directories(Served("sub"));
  WriteHost(Served("sub/in.txt"), kOld);
  Connect();
  EXPECT_EQ(ChangeFtpFolder("not there"), 0);
  EXPECT_EQ(FtpFailed(), 1);
  EXPECT_EQ(FtpConnected(), 1);
  EXPECT_EQ(ChangeFtpFolder("."), 1);
  EXPECT_EQ(ChangeFtpFolder("sub"), 1) << FtpErrorText();
  EXPECT_EQ(DownloadFtpFile("in.txt", "in.txt"), 1) << FtpErrorText();
  EXPECT_EQ(ReadGame("in.txt"), kOld);
  EXPECT_EQ(ChangeFtpFolder(".."), 1);
  EXPECT_EQ(DownloadFtpFile("sub/in.txt", "again.txt"), 1) << FtpErrorText();
}

TEST_F(FtpModuleTest, UploadsAndDownloadsByteForByte) {
  Start();
  Connect();
  auto bytes = Pattern(70000, 3);
  ASSERT_TRUE(platform::fs::ReplaceWriteBytes("saves\\Up.bin", bytes));
  EXPECT_EQ(UploadFtpFile("SAVES\\up.bin"), 1) << FtpErrorText();
  EXPECT_EQ(ReadHost(Served("up.bin")), bytes);
  auto other = Pattern(12345, 9);
  WriteHost(Served("down.bin"), other);
  EXPECT_EQ(DownloadFtpFile("down.bin", "saves\\down.bin"), 1) << FtpErrorText();
  EXPECT_EQ(ReadGame("saves/down.bin"), other);
  // Local names stay inside the game's folders; remote files must exist.
  EXPECT_EQ(DownloadFtpFile("down.bin", "..\\outside.bin"), 0);
  EXPECT_EQ(UploadFtpFile("/etc/passwd"), 0);
  EXPECT_EQ(FtpFailed(), 1);
  ASSERT_TRUE(platform::fs::ReplaceWriteBytes("kept.bin", kOld));
  EXPECT_EQ(DownloadFtpFile("missing.bin", "kept.bin"), 0);
  EXPECT_EQ(std::string(FtpErrorText()).substr(0, 4), "550 ");
  EXPECT_EQ(FtpFailed(), 1);
  EXPECT_EQ(ReadGame("kept.bin"), kOld);
}

TEST_F(FtpModuleTest, DeletesAFile) {
  Start();
  WriteHost(Served("gone.txt"), kOld);
  Connect();
  EXPECT_EQ(DeleteFtpFile("gone.txt"), 1) << FtpErrorText();
  EXPECT_FALSE(std::filesystem::exists(Served("gone.txt")));
  EXPECT_EQ(DeleteFtpFile("gone.txt"), 0);
  EXPECT_EQ(FtpFailed(), 1);
}

TEST_F(FtpModuleTest, SteppedDownloadsRiseTo100ThenEnd) {
  struct Case {
    int32_t bytes;
    size_t maxCalls;
  };
  for (Case c : {Case{3072, 40}, Case{500, 200}, Case{0, 40}}) {
    SCOPED_TRACE(c.bytes);
    Start();
    auto bytes = Pattern(100000, 5);
    WriteHost(Served("big.bin"), bytes);
    Connect();
    ASSERT_EQ(DownloadFtpFileInSteps("big.bin", "big.bin", 1), 1) << FtpErrorText();
    EXPECT_EQ(FtpDownloadProgress(), 0);
    std::vector<int32_t> seen;
    EXPECT_TRUE(StepUntil(c.bytes, [&] {
      if (seen.empty() || seen.back() != FtpDownloadProgress()) seen.push_back(FtpDownloadProgress());
      return FtpDownloadProgress() == -1;
    }));
    ASSERT_GE(seen.size(), 3u);
    EXPECT_EQ(seen.back(), -1);
    EXPECT_EQ(seen[seen.size() - 2], 100);
    EXPECT_TRUE(std::is_sorted(seen.begin(), seen.end() - 1));
    EXPECT_GE(seen.size(), c.maxCalls / 4);  // progress moves in many steps
    EXPECT_EQ(ReadGame("big.bin"), bytes);
    EXPECT_EQ(FtpFailed(), 0);
    DisconnectFtp();
    server_.reset();
  }
}

TEST_F(FtpModuleTest, ProgressStaysWithin0To100) {
  // A name in a subfolder is not looked up in the listing: the chunk stands for the size.
  struct Case {
    int32_t chunk;
    int32_t progress;
  };
  Start();
  std::filesystem::create_directories(Served("sub"));
  WriteHost(Served("sub/big.bin"), Pattern(100000, 6));
  Connect();
  for (Case c : {Case{1000, 100}, Case{-5, 1}, Case{2147483647, 0}}) {
    SCOPED_TRACE(c.chunk);
    ASSERT_EQ(DownloadFtpFileInSteps("sub/big.bin", "big.bin", c.chunk), 1) << FtpErrorText();
    // At least the chunk's 1,000 bytes come, however many steps that takes.
    StepUntil(8192, [&] { return FtpDownloadProgress() >= c.progress; });
    EXPECT_EQ(FtpDownloadProgress(), c.progress);
    AbortFtpDownload();
  }
}

TEST_F(FtpModuleTest, AnAbortedDownloadKeepsTheEarlierFile) {
  Start();
  WriteHost(Served("big.bin"), Pattern(100000, 7));
  ASSERT_TRUE(platform::fs::ReplaceWriteBytes("keep.bin", kOld));
  const auto before = Overlay();
  Connect();
  ASSERT_EQ(DownloadFtpFileInSteps("big.bin", "keep.bin", 1), 1);
  EXPECT_TRUE(StepUntil(3072, [] { return FtpDownloadProgress() > 0; }));
  AbortFtpDownload();
  EXPECT_EQ(FtpDownloadProgress(), -1);
  EXPECT_EQ(ReadGame("keep.bin"), kOld);
  EXPECT_EQ(Overlay(), before);  // the unfinished copy is gone
  // The connection goes on.
  EXPECT_EQ(DownloadFtpFile("big.bin", "whole.bin"), 1) << FtpErrorText();
  EXPECT_EQ(ReadGame("whole.bin").size(), 100000u);
}

TEST_F(FtpModuleTest, AStalledDownloadIsAbortedAfterTenSeconds) {
  platform::FakeClock& clock = clock_;
  Start("stalling");
  WriteHost(Served("big.bin"), Pattern(100000, 8));
  ASSERT_TRUE(platform::fs::ReplaceWriteBytes("keep.bin", kOld));
  Connect();
  ASSERT_EQ(DownloadFtpFileInSteps("big.bin", "keep.bin", 1), 1) << FtpErrorText();
  // Takes the 8 KB the server sends.
  StepUntil(100000, [] { return FtpDownloadProgress() >= 8; });
  EXPECT_EQ(FtpDownloadProgress(), 8);
  clock.Advance(9000);
  ContinueFtpDownload(100000);
  EXPECT_EQ(FtpDownloadProgress(), 8);
  clock.Advance(1001);
  ContinueFtpDownload(100000);
  EXPECT_EQ(FtpDownloadProgress(), -1);
  EXPECT_EQ(FtpFailed(), 1);
  EXPECT_EQ(ReadGame("keep.bin"), kOld);
}

// A server that answers the download with 150 and then sends nothing: the
// download's first call returns before the server has been asked for the
// file (its listing and the file are asked for only while the caller steps),
// every later step returns while the server holds, and the stall ends it
// after ten seconds of the clock. Both the listed name and one in a folder
// (fetched without a listing) start so.
TEST_F(FtpModuleTest, ASteppedDownloadWaitsForTheServerOnlyBetweenSteps) {
  platform::FakeClock& clock = clock_;
  for (const char* remote : {"big.bin", "sub/big.bin"}) {
    SCOPED_TRACE(remote);
    Start("holding");
    WriteHost(Served("big.bin"), Pattern(100000, 9));
    std::filesystem::create_directories(Served("sub"));
    WriteHost(Served("sub/big.bin"), Pattern(100000, 9));
    ASSERT_TRUE(platform::fs::ReplaceWriteBytes("keep.bin", kOld));
    const auto before = Overlay();
    Connect();
    ASSERT_EQ(DownloadFtpFileInSteps(remote, "keep.bin", 1), 1) << FtpErrorText();
    EXPECT_FALSE(server_->Held()) << "the first call waited for the server's answer";
    EXPECT_EQ(FtpDownloadProgress(), 0);
    // Steps until the server holds the download, then a few more: each returns.
    EXPECT_TRUE(StepUntil(1024, [&] { return server_->Held(); }));
    for (int step = 0; step < 3; ++step) ContinueFtpDownload(1024);
    EXPECT_EQ(FtpDownloadProgress(), 0);
    EXPECT_EQ(FtpFailed(), 0);
    clock.Advance(10001);
    ContinueFtpDownload(1024);
    EXPECT_EQ(FtpDownloadProgress(), -1);
    EXPECT_STREQ(FtpErrorText(), "Download stalled");
    EXPECT_EQ(FtpFailed(), 1);
    EXPECT_EQ(Overlay(), before);
    DisconnectFtp();
    server_.reset();
  }
}

// A file the server refuses (not there) is refused in a step after the
// start, which itself only starts the request; the earlier file stays.
TEST_F(FtpModuleTest, AMissingFileEndsASteppedDownloadInALaterStep) {
  Start();
  WriteHost(Served("here.bin"), Pattern(100, 10));
  ASSERT_TRUE(platform::fs::ReplaceWriteBytes("keep.bin", kOld));
  const auto before = Overlay();
  Connect();
  ASSERT_EQ(DownloadFtpFileInSteps("none.bin", "keep.bin", 1), 1) << FtpErrorText();
  EXPECT_TRUE(StepUntil(1024, [] { return FtpDownloadProgress() == -1; }));
  EXPECT_EQ(FtpFailed(), 1);
  EXPECT_EQ(std::string(FtpErrorText()).substr(0, 3), "550");
  EXPECT_EQ(Overlay(), before);
  // The connection goes on.
  EXPECT_EQ(DownloadFtpFile("here.bin", "here.bin"), 1) << FtpErrorText();
  EXPECT_EQ(ReadGame("here.bin"), Pattern(100, 10));
}

class FtpListingTest : public FtpModuleTest, public ::testing::WithParamInterface<const char*> {};

TEST_P(FtpListingTest, ListsFilesAndFolders) {
  Start(GetParam());
  WriteHost(Served("a.txt"), Pattern(10, 1));
  WriteHost(Served("B.bin"), Pattern(2000, 2));
  std::filesystem::create_directories(Served("folder"));
  Connect();
  struct Entry {
    std::string name;
    int32_t kind, size;
    bool operator<(const Entry& o) const { return name < o.name; }
    bool operator==(const Entry& o) const { return name == o.name && kind == o.kind && size == o.size; }
  };
  std::vector<Entry> entries;
  ASSERT_EQ(ListFtpFirst(), 1) << FtpErrorText();
  do {
    entries.push_back({FtpEntryName(), FtpEntryKind(), FtpEntrySize()});
  } while (ListFtpNext() == 1);
  EXPECT_EQ(FtpEntryKind(), -1);
  EXPECT_EQ(ListFtpNext(), 0);
  EXPECT_EQ(FtpFailed(), 0) << "a whole listing ends without a failure";
  std::sort(entries.begin(), entries.end());
  std::vector<Entry> expected = {{"B.bin", 0, 2000}, {"a.txt", 0, 10}, {"folder", 1, 0}};
  EXPECT_EQ(entries, expected);
  // The stepped download learns the size from the listing, matching names without regard to case.
  ASSERT_EQ(DownloadFtpFileInSteps("b.BIN", "b.bin", 1), 1) << FtpErrorText();
  // The first step that reads anything reads one block of the 2,000 bytes.
  StepUntil(1024, [] { return FtpDownloadProgress() != 0; });
  EXPECT_EQ(FtpDownloadProgress(), 51);
  AbortFtpDownload();
}

// The server's machine-readable listing, and the usual one of a server without it.
INSTANTIATE_TEST_SUITE_P(Forms, FtpListingTest, ::testing::Values("", "no-mlsd"));

// The names of the current folder's listing as shown, sorted.
std::vector<std::string> SortedListing() {
  std::vector<std::string> names;
  if (ListFtpFirst() != 1) {
    ADD_FAILURE() << FtpErrorText();
    return names;
  }
  do {
    names.push_back(FtpEntryName());
  } while (ListFtpNext() == 1);
  std::sort(names.begin(), names.end());
  return names;
}

// Only a server's reply may end inside a copy of the password (a line cut by
// the server), so only there is such an end masked. Names and the module's own
// texts that end in the password's first letters are shown whole; a name
// holding the whole password still has it masked.
TEST_F(FtpModuleTest, NamesAndOwnTextsEndingInThePasswordsStartStayWhole) {
  Start("", 0, "e7Kq2pass");
  for (const char* name : {"game.save", "note", "ze7K", "my-e7Kq2pass.bin"}) WriteHost(Served(name), kOld);
  std::filesystem::create_directories(Served("archive"));
  Connect();
  const std::vector<std::string> names = SortedListing();
  EXPECT_EQ(names, (std::vector<std::string>{"archive", "game.save", "my-***.bin", "note", "ze7K"}));
  EXPECT_EQ(DeleteFtpFile(""), 0);
  EXPECT_STREQ(FtpErrorText(), "Refused name");
  EXPECT_EQ(FtpFailed(), 1);
  // The names as shown are the names to use.
  EXPECT_EQ(DownloadFtpFile("ze7K", "ze7K.bin"), 1) << FtpErrorText();
  EXPECT_EQ(ReadGame("ze7K.bin"), kOld);
}

// Only a copy of the password that stands as a word of its own is masked:
// the same letters inside other words stay, or a one-letter password would
// mask half of every name ("p***ssword").
TEST_F(FtpModuleTest, APasswordIsMaskedWhereItStandsAsAWord) {
  Start("", 0, "s");
  for (const char* name : {"password.sav", "s", "my-s.bin", "s_s"}) WriteHost(Served(name), kOld);
  Connect();
  const std::vector<std::string> names = SortedListing();
  EXPECT_EQ(names, (std::vector<std::string>{"***", "***_***", "my-***.bin", "password.sav"}));
}

TEST_F(FtpModuleTest, AnEmptyFolderListsNothing) {
  Start();
  Connect();
  EXPECT_EQ(ListFtpFirst(), 0);
  EXPECT_EQ(FtpFailed(), 1);
  EXPECT_EQ(FtpEntryKind(), -1);
}

TEST_F(FtpModuleTest, NamesWithControlCharactersAreRefused) {
  Start();
  WriteHost(Served("victim.txt"), kOld);
  Connect();
  for (const char* name : {"x\r\nDELE victim.txt", "x\nDELE victim.txt", "victim.txt\r"}) {
    EXPECT_EQ(DeleteFtpFile(name), 0);
    EXPECT_EQ(DownloadFtpFile(name, "x.txt"), 0);
    EXPECT_EQ(ChangeFtpFolder(name), 0);
    EXPECT_EQ(DownloadFtpFileInSteps(name, "x.txt", 1), 0);
    EXPECT_EQ(FtpFailed(), 1);
  }
  EXPECT_TRUE(std::filesystem::exists(Served("victim.txt")));
  EXPECT_EQ(ConnectFtp("127.0.0.1\r\n", "a", "b"), 0);
  // The connection still works.
  EXPECT_EQ(DownloadFtpFile("victim.txt", "v.txt"), 1) << FtpErrorText();
}

TEST_F(FtpModuleTest, FolderTextReturnsThePreviousText) {
  Start();
  WriteHost(Served("only.txt"), kOld);
  Connect();
  ASSERT_EQ(ListFtpFirst(), 1);
  EXPECT_STREQ(FtpEntryName(), "only.txt");
  EXPECT_STREQ(FtpFolderText(), "only.txt");
  EXPECT_EQ(ChangeFtpFolder("nowhere"), 0);
  std::string error = FtpErrorText();
  EXPECT_EQ(error.substr(0, 4), "550 ");
  EXPECT_EQ(FtpFolderText(), error);
  // The first failure's text stays until the flag is read.
  EXPECT_EQ(DeleteFtpFile("nothing.txt"), 0);
  EXPECT_EQ(std::string(FtpErrorText()), error);
  EXPECT_EQ(FtpFailed(), 1);
}

TEST_F(FtpModuleTest, AServerKilledDuringATransferEndsTheCommand) {
  Start("stalling");
  WriteHost(Served("big.bin"), Pattern(100000, 4));
  ASSERT_TRUE(platform::fs::ReplaceWriteBytes("keep.bin", kOld));
  Connect();
  // Killed once the download has begun and the server has stopped sending.
  bool stalled = false;
  std::thread killer([this, &stalled] {
    stalled = server_->AwaitStall();
    server_->Kill();
  });
  int32_t result = DownloadFtpFile("big.bin", "keep.bin");
  killer.join();
  ASSERT_TRUE(stalled) << "the download never began";
  EXPECT_EQ(result, 0);
  // Ended by the lost connection, not by the stall limit.
  EXPECT_STRNE(FtpErrorText(), curl_easy_strerror(CURLE_OPERATION_TIMEDOUT));
  EXPECT_EQ(FtpFailed(), 1);
  EXPECT_EQ(ReadGame("keep.bin"), kOld);
}

TEST_F(FtpModuleTest, NoServerFailsWithinTheConnectTimeOut) {
  // A port that nothing listens on (the server is gone).
  Start();
  std::string host = server_->Host();
  server_->Stop();
  EXPECT_EQ(ConnectFtp(host.c_str(), "user", "password"), 0);
  EXPECT_EQ(FtpFailed(), 1);
  EXPECT_EQ(ConnectFtp("127.0.0.1:99999", "user", "password", 0), 0);
}

}  // namespace
