#pragma once
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <random>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "engine/commands/ftp.h"
#include "engine/core/core_data.h"
#include "engine/net/ftp.h"
#include "platform/fs.h"
#include "platform/services.h"
#include "platform/spawn.h"
#include "tests/support/test_helpers.h"

// A local FTP server (tests/support/ftp_server.py on pyftpdlib) serving a fresh
// folder with a fresh user and password, handed over through the environment.
class FtpServer {
 public:
  // "stalling": downloads send 8 KB and then nothing; "no-mlsd": listings only by LIST;
  // "no-size": no size is told before a download;
  // the hostile modes of tests/support/ftp_server.py ("endless", "trickle", "echo", "holding").
  // A fresh random password of `passwordLength` letters, or the one given.
  explicit FtpServer(const std::string& folder, const std::string& mode = "", size_t passwordLength = 16,
                     const std::string& password = "")
      : folder_(folder) {
    root_ = folder + "/served";
    std::filesystem::create_directories(root_);
    user_ = RandomText(8);
    password_ = password.empty() ? RandomText(passwordLength) : password;
    std::string portFile = folder + "/port";
    std::filesystem::remove(portFile);
    stalledFile_ = portFile + ".stalled";
    std::filesystem::remove(stalledFile_);
    heldFile_ = portFile + ".held";
    std::filesystem::remove(heldFile_);
    setenv("VALTORIA_FTP_USER", user_.c_str(), 1);
    setenv("VALTORIA_FTP_PASSWORD", password_.c_str(), 1);
    std::string python = std::filesystem::exists("/usr/bin/python3") ? "/usr/bin/python3" : "python3";
    std::vector<std::string> arguments = {testsupport::SourceFolder() + "/tests/support/ftp_server.py", root_,
                                          portFile};
    if (!mode.empty()) arguments.push_back(mode);
    pid_ = platform::spawn::Start(python, arguments, "");
    unsetenv("VALTORIA_FTP_USER");
    unsetenv("VALTORIA_FTP_PASSWORD");
    // The port appears once the server listens; a server that ended, or
    // has not listened within two minutes, is not up.
    const auto limit = std::chrono::steady_clock::now() + std::chrono::minutes(2);
    while (pid_ > 0 && port_ == 0 && platform::spawn::Running(pid_) && std::chrono::steady_clock::now() < limit) {
      std::ifstream in(portFile);
      if (!(in >> port_)) port_ = 0;
      if (port_ == 0) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
  }
  ~FtpServer() { Stop(); }
  FtpServer(const FtpServer&) = delete;
  FtpServer& operator=(const FtpServer&) = delete;

  bool Up() const { return pid_ > 0 && port_ > 0; }
  std::string Host() const { return "127.0.0.1:" + std::to_string(port_); }
  const std::string& User() const { return user_; }
  const std::string& Password() const { return password_; }
  const std::string& Root() const { return root_; }

  // True once a stalling server has sent its 8 KB of a download and stopped
  // sending; false when that has not happened within two minutes.
  bool AwaitStall() const {
    const auto limit = std::chrono::steady_clock::now() + std::chrono::minutes(2);
    while (!std::filesystem::exists(stalledFile_)) {
      if (std::chrono::steady_clock::now() > limit) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
  }

  // True once a holding server has answered a download with 150 (and sends nothing).
  bool Held() const { return std::filesystem::exists(heldFile_); }

  // SIGTERM, then SIGKILL after 5 s.
  void Stop() {
    if (pid_ <= 0) return;
    platform::spawn::Stop(pid_);
    for (int i = 0; i < 500 && platform::spawn::Running(pid_); ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    if (platform::spawn::Running(pid_)) {
      kill(pid_, SIGKILL);
      for (int i = 0; i < 500 && platform::spawn::Running(pid_); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    pid_ = -1;
  }
  // Ends the server at once, as a crash would.
  void Kill() {
    if (pid_ > 0) kill(pid_, SIGKILL);
  }

 private:
  static std::string RandomText(size_t length) {
    static const char letters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    std::random_device device;
    std::string text;
    for (size_t i = 0; i < length; ++i) text += letters[device() % (sizeof letters - 1)];
    return text;
  }

  std::string folder_, root_, user_, password_, stalledFile_, heldFile_;
  int pid_ = -1;
  int port_ = 0;
};

// The FTP module in a fresh game folder, against a server of its own started
// by the test. Every case runs in a folder of its own; the module is made new
// for each and the limits read from the environment are cleared after it.
class FtpTest : public ::testing::Test {
 protected:
  void SetUp() override {
    static int run = 0;
    folder_ = testsupport::TempFolder() + "/ftp" + std::to_string(++run);
    std::filesystem::create_directories(folder_ + "/gamedata");
    setenv("VALTORIA_DATA", (folder_ + "/gamedata").c_str(), 1);
    setenv("XDG_DATA_HOME", (folder_ + "/user").c_str(), 1);
    platform::fs::ResetFolders();
    std::filesystem::create_directories(platform::fs::OverlayFolder());
    engine::net::ftp::PassCoreData(engine::core::GetCoreData());
    engine::net::ftp::Constructor();
  }
  void TearDown() override {
    engine::net::ftp::Destructor();
    server_.reset();
    platform::SetClock(nullptr);
    for (const char* name : {"VALTORIA_FTP_MAX_BYTES", "VALTORIA_FTP_TIME_LIMIT_MS", "VALTORIA_FTP_LOW_SPEED",
                             "VALTORIA_FTP_LOW_SPEED_MS", "VALTORIA_FTP_ECHO_LENGTH", "VALTORIA_FTP_ECHO_REPLY"})
      unsetenv(name);
  }

  void Start(const std::string& mode = "", size_t passwordLength = 16, const std::string& password = "") {
    server_ = std::make_unique<FtpServer>(folder_, mode, passwordLength, password);
    ASSERT_TRUE(server_->Up());
  }
  void Connect() {
    ASSERT_EQ(ConnectFtp(server_->Host().c_str(), server_->User().c_str(), server_->Password().c_str()), 1)
        << FtpErrorText();
  }
  // A file's place on the server's disk.
  std::string Served(const std::string& name) const { return server_->Root() + "/" + name; }
  // The game's files and folders in the overlay, each with its bytes.
  static std::vector<std::pair<std::string, std::vector<uint8_t>>> Overlay() {
    std::vector<std::pair<std::string, std::vector<uint8_t>>> files;
    for (const auto& item : std::filesystem::recursive_directory_iterator(platform::fs::OverlayFolder())) {
      std::vector<uint8_t> bytes;
      if (item.is_regular_file()) {
        std::ifstream in(item.path(), std::ios::binary);
        bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
      }
      files.emplace_back(item.path().filename().string(), bytes);
    }
    std::sort(files.begin(), files.end());
    return files;
  }

  std::string folder_;
  std::unique_ptr<FtpServer> server_;
};
