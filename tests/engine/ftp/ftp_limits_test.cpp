// The FTP module against hostile servers: files that never end, bytes that
// trickle, replies that repeat the password, and local names that would
// carry control characters onto the disk.
#include <gtest/gtest.h>

#include <cctype>

#include <fstream>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "engine/commands/ftp.h"
#include "platform/fs.h"
#include "platform/services.h"
#include "tests/engine/ftp/ftp_server_fixture.h"

namespace ftp_limits_test {

const std::vector<uint8_t> kOld = {'o', 'l', 'd'};

// Every server serves a file "big.bin" (the hostile modes answer with their own bytes).
class FtpLimitsTest : public FtpTest {
 protected:
  // The password is of capital letters: the echoing server's own words
  // ("550", "x", " and again ") have none, so where the end of a reply
  // matches the start of the password it is the password's, never a word of
  // the server's that happens to begin the same way.
  void Start(const std::string& mode, size_t passwordLength = 16) {
    std::random_device device;
    std::string password;
    for (size_t i = 0; i < passwordLength; ++i) password += static_cast<char>('A' + device() % 26);
    FtpTest::Start(mode, passwordLength, password);
    std::ofstream(Served("big.bin")) << "served";
  }
};

// A server whose file never ends: the download stops at the size limit, the
// earlier local file stays whole and no partial copy is left beside it.
TEST_F(FtpLimitsTest, AFileThatNeverEndsStopsAtTheSizeLimit) {
  setenv("VALTORIA_FTP_MAX_BYTES", "1048576", 1);
  Start("endless");
  Connect();
  ASSERT_TRUE(platform::fs::ReplaceWriteBytes("keep.bin", kOld));
  const auto before = Overlay();
  EXPECT_EQ(DownloadFtpFile("big.bin", "keep.bin"), 0);
  EXPECT_EQ(std::string(FtpErrorText()), "Stopped: the file is larger than 1048576 bytes");
  EXPECT_EQ(FtpFailed(), 1);
  EXPECT_EQ(Overlay(), before);

  // The stepped download stops at the same limit (a few calls past 1 MB at most).
  ASSERT_EQ(DownloadFtpFileInSteps("big.bin", "keep.bin", 1), 1) << FtpErrorText();
  for (int i = 0; i < 1000 && FtpDownloadProgress() != -1; ++i) ContinueFtpDownload(64 * 1024);
  EXPECT_EQ(FtpDownloadProgress(), -1);
  EXPECT_EQ(std::string(FtpErrorText()), "Stopped: the file is larger than 1048576 bytes");
  EXPECT_EQ(FtpFailed(), 1);
  EXPECT_EQ(Overlay(), before);
  // The connection goes on.
  EXPECT_EQ(ListFtpFirst(), 1) << FtpErrorText();
}

// A server that sends a byte every 200 ms, for ever. The platform's clock
// moves a second on every reading, so the limits trip after a fixed number
// of the module's polls whatever the machine's speed; a trickle is far
// below any limit in any span.
TEST_F(FtpLimitsTest, ATrickleStopsAtTheLowSpeedOrTheTimeLimit) {
  struct Case {
    const char* lowSpeed;
    const char* timeLimit;
    std::string text;
    uint32_t atLeast, below;  // the clock's span from the request's start to its stop
  } cases[] = {
      {nullptr, nullptr, "Stopped: the transfer moved fewer than 1024 bytes a second for 30 s", 30000, 33000},
      {"0", "20000", "Stopped: the transfer took longer than 20 s", 20000, 23000},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    if (c.lowSpeed) setenv("VALTORIA_FTP_LOW_SPEED", c.lowSpeed, 1);
    if (c.timeLimit) setenv("VALTORIA_FTP_TIME_LIMIT_MS", c.timeLimit, 1);
    Start("trickle");
    Connect();
    ASSERT_TRUE(platform::fs::ReplaceWriteBytes("keep.bin", kOld));
    const auto before = Overlay();
    platform::FakeClock clock(5000);
    clock.SetStepPerRead(1000);
    platform::SetClock(&clock);
    EXPECT_EQ(DownloadFtpFile("big.bin", "keep.bin"), 0);
    const uint32_t span = clock.Now() - 5000;
    platform::SetClock(nullptr);
    EXPECT_EQ(std::string(FtpErrorText()), c.text);
    EXPECT_EQ(FtpFailed(), 1);
    EXPECT_GE(span, c.atLeast);
    EXPECT_LT(span, c.below) << "it stops at the first reading past the limit";
    EXPECT_EQ(Overlay(), before);
    DisconnectFtp();
    server_.reset();
  }
}

// A file of exactly the size limit comes whole; one byte more is refused in
// the module's own words, whether the server tells the size before sending
// (then the transfer is refused at once) or the bytes tell it.
TEST_F(FtpLimitsTest, AFileOfTheLimitComesAndOneByteMoreIsRefused) {
  setenv("VALTORIA_FTP_MAX_BYTES", "6", 1);
  for (const char* mode : {"", "no-size"}) {
    Start(mode);
    Connect();
    std::ofstream(Served("six.bin")) << "sixsix";
    std::ofstream(Served("seven.bin")) << "sevense";
    // How a download ended: 1 for a whole file, and the text then shown
    // (read before the error flag, which reading clears).
    struct Outcome {
      int32_t whole;
      std::string text;
    };
    auto outcome = [](bool ended) {
      Outcome o{0, FtpErrorText()};
      o.whole = FtpFailed() == 0 && ended ? 1 : 0;
      return o;
    };
    struct Download {
      const char* what;
      std::function<Outcome(const char*, const char*)> start;
    } downloads[] = {
        {"at once",
         [&](const char* remote, const char* local) { return outcome(DownloadFtpFile(remote, local) == 1); }},
        {"in steps",
         [&](const char* remote, const char* local) {
           // A refusal may come at the start or in a later step.
           if (DownloadFtpFileInSteps(remote, local, 1) == 0) return outcome(false);
           for (int i = 0; i < 1000 && FtpDownloadProgress() != -1; ++i) ContinueFtpDownload(1024);
           return outcome(FtpDownloadProgress() == -1);
         }},
    };
    for (const Download& download : downloads) {
      SCOPED_TRACE(std::string(mode) + ", " + download.what);
      ASSERT_TRUE(platform::fs::ReplaceWriteBytes("got.bin", kOld));
      const Outcome six = download.start("six.bin", "got.bin");
      EXPECT_EQ(six.whole, 1) << six.text;
      std::vector<uint8_t> got;
      ASSERT_TRUE(platform::fs::ReadWholeFile("got.bin", got));
      EXPECT_EQ(std::string(got.begin(), got.end()), "sixsix");
      const auto before = Overlay();
      const Outcome seven = download.start("seven.bin", "got.bin");
      EXPECT_EQ(seven.whole, 0);
      EXPECT_EQ(seven.text, "Stopped: the file is larger than 6 bytes");
      EXPECT_EQ(Overlay(), before) << "the earlier file stays whole";
    }
    DisconnectFtp();
    server_.reset();
  }
}

// A stepped download from a server that drips its bytes (far fewer than the
// low speed asks) honours the request's total time and low-speed limits
// however often the caller asks for more. The limits are below the step's
// own stall time, and the test moves the platform's clock a second between
// two steps: the download ends after as many steps as the limit has
// seconds, whatever the machine's speed.
TEST_F(FtpLimitsTest, AStepByStepDownloadFromADrippingServerStopsAtItsLimits) {
  struct Case {
    const char* lowSpeedMs;
    const char* timeLimit;
    std::string text;
    uint32_t atLeast, atMost;  // seconds of the clock from the start to the stop
  } cases[] = {
      {"3000", "0", "Stopped: the transfer moved fewer than 1024 bytes a second for 3 s", 3, 4},
      {"0", "5000", "Stopped: the transfer took longer than 5 s", 5, 6},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    setenv("VALTORIA_FTP_LOW_SPEED_MS", c.lowSpeedMs, 1);
    if (std::string(c.lowSpeedMs) == "0") setenv("VALTORIA_FTP_LOW_SPEED", "0", 1);
    else unsetenv("VALTORIA_FTP_LOW_SPEED");
    setenv("VALTORIA_FTP_TIME_LIMIT_MS", c.timeLimit, 1);
    Start("trickle");
    Connect();
    ASSERT_TRUE(platform::fs::ReplaceWriteBytes("keep.bin", kOld));
    const auto before = Overlay();
    platform::FakeClock clock(5000);
    platform::SetClock(&clock);
    ASSERT_EQ(DownloadFtpFileInSteps("big.bin", "keep.bin", 1), 1) << FtpErrorText();
    uint32_t seconds = 0;
    for (; seconds < 100 && FtpDownloadProgress() != -1; ++seconds) {
      clock.Advance(1000);
      ContinueFtpDownload(1024);
    }
    platform::SetClock(nullptr);
    EXPECT_EQ(FtpDownloadProgress(), -1) << "still running after 100 s of the clock";
    EXPECT_EQ(std::string(FtpErrorText()), c.text);
    EXPECT_EQ(FtpFailed(), 1);
    EXPECT_GE(seconds, c.atLeast);
    EXPECT_LE(seconds, c.atMost);
    EXPECT_EQ(Overlay(), before);
    DisconnectFtp();
    server_.reset();
  }
}

// A folder of more entries than a listing keeps: the walk gives the first
// 65,536 and then says that the listing was cut.
TEST_F(FtpLimitsTest, AListingCutAtItsEntryLimitSaysSoAtItsEnd) {
  Start("crowded");
  Connect();
  ASSERT_EQ(ListFtpFirst(), 1) << FtpErrorText();
  size_t entries = 1;
  while (ListFtpNext() == 1 && entries <= 70000) ++entries;
  EXPECT_EQ(entries, 65536u);
  EXPECT_EQ(std::string(FtpErrorText()), "The listing was cut: the folder holds more than its 65536 entries listed");
  EXPECT_EQ(FtpFailed(), 1);
}

// Whether the character at `at` is a letter or a digit (outside the text: no).
bool InWord(const std::string& text, size_t at) {
  return at < text.size() && std::isalnum(static_cast<unsigned char>(text[at])) != 0;
}

// A server that repeats the password in its reply, whatever its length, also
// across the cut of the text buffer and with a start of it at the line's end.
TEST_F(FtpLimitsTest, ThePasswordNeverShowsInAText) {
  struct Case {
    size_t passwordLength;
    int before;  // characters of the reply before the first copy
  } cases[] = {{1, 0}, {2, 0}, {3, 0}, {4, 0}, {16, 0}, {16, 245}, {16, 300}, {255 - 1, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.passwordLength << " after " << c.before);
    setenv("VALTORIA_FTP_ECHO_LENGTH", std::to_string(c.before).c_str(), 1);
    Start("echo", c.passwordLength);
    Connect();
    const std::string password = server_->Password();
    EXPECT_EQ(ChangeFtpFolder("sub"), 0);
    const std::string texts[] = {FtpErrorText(), FtpFolderText()};
    for (const std::string& text : texts) {
      EXPECT_GE(text.size(), 4u);  // a reply (a short password may mask digits of its code)
      EXPECT_LE(text.size(), 255u);
      // No copy of it as a word of its own (the same letters inside other
      // words are no copy: a one-letter password leaves the reply's code).
      for (size_t at = text.find(password); at != std::string::npos; at = text.find(password, at + 1))
        EXPECT_TRUE(InWord(text, at - 1) || InWord(text, at + password.size())) << text;
      // No start of it at the end as a word's start (cut there by the server
      // or by the buffer).
      for (size_t part = 1; part < password.size() && part <= text.size(); ++part)
        if (!InWord(text, text.size() - part - 1))
          EXPECT_NE(text.substr(text.size() - part), password.substr(0, part)) << text;
      if (password.size() >= 4) {
        EXPECT_EQ(text.find(password.substr(0, 4)), std::string::npos) << text;
        EXPECT_EQ(text.find(password.substr(password.size() - 4)), std::string::npos) << text;
      }
    }
    if (4 + c.before < 255) { EXPECT_NE(texts[0].find("***"), std::string::npos) << texts[0]; }
    DisconnectFtp();
    server_.reset();
  }
}

// A server that repeats the password in another case, or glued to other
// letters: a password of four characters or more is masked wherever it
// stands, in any case; a shorter one only where it stands as a word of its
// own, in any case. A start of it at the reply's end (a line the server cut)
// likewise.
TEST_F(FtpLimitsTest, ThePasswordIsMaskedInAnyCaseAndInsideWordsWhenLong) {
  struct Case {
    const char* password;
    const char* reply;  // after "550 "; {password}, {upper}, {lower} as the server fills them in
    const char* shown;
  } cases[] = {
      {"secret", "{upper} no", "550 *** no"},
      {"secret", "{password}X no", "550 ***X no"},
      {"secret", "my{upper}file no", "550 my***file no"},
      {"SeCrEt", "{lower} and {upper} no", "550 *** and *** no"},
      {"secret", "cut at SECR", "550 cut at ***"},
      {"secret", "cut atSECR", "550 cut at***"},
      {"secret", "cut atSEC", "550 cut atSEC"},
      {"abc", "{upper} no", "550 *** no"},
      {"abc", "{password}x xABC no", "550 abcx xABC no"},
      {"abc", "cut at AB", "550 cut at ***"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.password) + ": " + c.reply);
    setenv("VALTORIA_FTP_ECHO_REPLY", c.reply, 1);
    FtpTest::Start("echo", 0, c.password);
    std::ofstream(Served("big.bin")) << "served";
    Connect();
    EXPECT_EQ(ChangeFtpFolder("sub"), 0);
    EXPECT_EQ(std::string(FtpErrorText()), c.shown);
    DisconnectFtp();
    server_.reset();
  }
}

TEST_F(FtpLimitsTest, LocalNamesWithControlCharactersAreRefused) {
  Start("");
  Connect();
  std::ofstream(Served("up.bin")) << "up";
  ASSERT_TRUE(platform::fs::ReplaceWriteBytes("saves\\up.bin", kOld));
  const auto before = Overlay();
  for (const char* name : {"x\ny.bin", "saves\\tab\t.bin", "esc\x1b[2J.bin", "del\x7f.bin", "cr\r.bin"}) {
    SCOPED_TRACE(name);
    EXPECT_EQ(DownloadFtpFile("up.bin", name), 0);
    EXPECT_EQ(FtpFailed(), 1);
    EXPECT_EQ(DownloadFtpFileInSteps("up.bin", name, 1), 0);
    EXPECT_EQ(FtpFailed(), 1);
    EXPECT_EQ(UploadFtpFile(name), 0);
    EXPECT_EQ(FtpFailed(), 1);
  }
  EXPECT_EQ(Overlay(), before);
  EXPECT_EQ(DownloadFtpFile("up.bin", "saves\\down.bin"), 1) << FtpErrorText();
}

}  // namespace ftp_limits_test
