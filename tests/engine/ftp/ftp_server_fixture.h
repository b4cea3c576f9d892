#pragma once
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <vector>
#include <string>
#include <thread>

#include "platform/spawn.h"
#include "tests/support/test_helpers.h"

// A local FTP server (tests/support/ftp_server.py on pyftpdlib) serving a fresh
// folder with a fresh user and password, handed over through the environment.
class FtpServer {
 public:
  // "stalling": downloads send 8 KB and then nothing; "no-mlsd": listings only by LIST;
  // the hostile modes of tests/support/ftp_server.py ("endless", "trickle", "echo").
  explicit FtpServer(const std::string& folder, const std::string& mode = "", size_t passwordLength = 16)
      : folder_(folder) {
    root_ = folder + "/served";
    std::filesystem::create_directories(root_);
    user_ = RandomText(8);
    password_ = RandomText(passwordLength);
    std::string portFile = folder + "/port";
    std::filesystem::remove(portFile);
    stalledFile_ = portFile + ".stalled";
    std::filesystem::remove(stalledFile_);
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

  std::string folder_, root_, user_, password_, stalledFile_;
  int pid_ = -1;
  int port_ = 0;
};
