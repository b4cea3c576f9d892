#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <string>

#include "platform/shm.h"

namespace {

namespace shm = platform::shm;

std::string Unique(const std::string& stem) { return stem + "-" + std::to_string(::getpid()); }

// Makes the block as another program would: its own mode, owner and size.
void PreMake(const std::string& name, mode_t mode, uid_t owner, off_t size) {
  std::string system = shm::SystemName(name);
  ::shm_unlink(system.c_str());
  int fd = ::shm_open(system.c_str(), O_RDWR | O_CREAT | O_EXCL, 0600);
  ASSERT_GE(fd, 0) << system;
  ASSERT_EQ(::ftruncate(fd, size), 0);
  ASSERT_EQ(::fchmod(fd, mode), 0);
  ASSERT_EQ(::fchown(fd, owner, static_cast<gid_t>(-1)), 0);
  ::close(fd);
}

TEST(SharedMemory, ABlockThatOthersCouldTouchIsRefused) {
  // Tests run as root, which passes every access check: what is checked here is
  // the block's owner and mode, never whether opening it fails.
  struct Case { const char* what; mode_t mode; uid_t owner; bool used; };
  const Case cases[] = {
      {"ours, user only", 0600, ::geteuid(), true},
      {"ours, readable by others", 0644, ::geteuid(), true},
      {"ours, writable by everyone", 0666, ::geteuid(), false},
      {"ours, writable by the group", 0620, ::geteuid(), false},
      {"another user's, user only", 0600, ::geteuid() + 1234, false},
      {"another user's, writable by everyone", 0666, ::geteuid() + 1234, false},
  };
  for (const Case& c : cases) {
    std::string name = Unique("premade");
    PreMake(name, c.mode, c.owner, 64);
    uint8_t* bytes = shm::OpenBlock(name, 64);
    EXPECT_EQ(bytes != nullptr, c.used) << c.what;
    EXPECT_EQ(shm::BlockSize(name), c.used ? 64u : 0u) << c.what;
    if (!c.used) { EXPECT_NE(shm::LastOpenError(), "") << c.what; }
    shm::RemoveBlock(name);
  }
}

TEST(SharedMemory, APlantedLinkIsNeverFollowed) {
  std::string name = Unique("linked");
  std::string target = "/dev/shm/" + Unique("valtoria-link-target");
  {
    int fd = ::open(target.c_str(), O_RDWR | O_CREAT | O_TRUNC, 0600);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::ftruncate(fd, 64), 0);
    ::close(fd);
  }
  std::string link = "/dev/shm" + shm::SystemName(name);
  ::unlink(link.c_str());
  ASSERT_EQ(::symlink(target.c_str(), link.c_str()), 0);
  EXPECT_EQ(shm::OpenBlock(name, 64), nullptr);
  ::unlink(link.c_str());
  ::unlink(target.c_str());
}

TEST(SharedMemory, ABlockThatCannotReachItsSizeIsRefusedBeforeMapping) {
  // A block of 16 bytes that may not grow (the file-size limit stops it): mapping
  // 64 KiB of it would kill the process on the first access past its end.
  std::string name = Unique("short");
  PreMake(name, 0600, ::geteuid(), 16);
  pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    ::signal(SIGXFSZ, SIG_IGN);
    struct rlimit limit{16, 16};
    ::setrlimit(RLIMIT_FSIZE, &limit);
    uint8_t* bytes = shm::OpenBlock(name, 65536);
    if (bytes) bytes[65535] = 1;  // would die with SIGBUS
    _exit(bytes == nullptr ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status)) << "signal " << (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
  EXPECT_EQ(WEXITSTATUS(status), 0);
  // Without the limit the same block is ours to grow.
  uint8_t* bytes = shm::OpenBlock(name, 65536);
  ASSERT_NE(bytes, nullptr);
  bytes[65535] = 7;
  shm::RemoveBlock(name);
}

TEST(SharedMemory, DifferentNamesNeverShareABlock) {
  std::string stem = Unique("n");
  std::string longA = stem + std::string(300, 'x') + "a";
  std::string longB = stem + std::string(300, 'x') + "b";
  struct Pair { std::string a, b; };
  const Pair pairs[] = {
      {stem + "a/b", stem + "a_b"},
      {stem + "a%2Fb", stem + "a/b"},
      {stem + "a b", stem + "a%20b"},
      {longA, longB},
      {stem + std::string(200, 'y'), stem + std::string(201, 'y')},
  };
  for (const Pair& p : pairs) {
    EXPECT_NE(shm::SystemName(p.a), shm::SystemName(p.b)) << p.a;
    uint8_t* a = shm::OpenBlock(p.a, 16);
    uint8_t* b = shm::OpenBlock(p.b, 16);
    ASSERT_NE(a, nullptr) << p.a;
    ASSERT_NE(b, nullptr) << p.b;
    std::memset(a, 0x5A, 16);
    EXPECT_EQ(b[0], 0) << p.a << " and " << p.b << " share a block";
    shm::RemoveBlock(p.a);
    shm::RemoveBlock(p.b);
  }
}

}  // namespace
