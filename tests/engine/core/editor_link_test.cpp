#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <string>

#include "engine/core/core.h"
#include "platform/shm.h"

namespace {
using namespace engine::core;

constexpr char kArea[] = "CORVANEEDITORMESSAGE";

// The shared area as the editor sees it: the length, then that many bytes.
std::string AreaMessage() {
  uint8_t* area = platform::shm::OpenBlock(kArea, kEditorMessageCapacity + 4);
  if (!area) return "(no area)";
  int32_t length = 0;
  std::memcpy(&length, area, 4);
  if (length < 0 || length > kEditorMessageCapacity) return "(bad length)";
  return std::string(reinterpret_cast<const char*>(area + 4), static_cast<size_t>(length));
}

// The area's name is the system's own, so every test process of the machine
// (another build tree, another checkout) writes the same area: the test holds
// a lock of the machine while it uses it, and the others wait for it.
class MachineLock {
 public:
  explicit MachineLock(const char* path) : fd_(::open(path, O_RDWR | O_CREAT | O_CLOEXEC, 0600)) {
    if (fd_ >= 0) locked_ = ::flock(fd_, LOCK_EX) == 0;
  }
  ~MachineLock() {
    if (fd_ >= 0) ::close(fd_);
  }
  bool Locked() const { return locked_; }

 private:
  int fd_;
  bool locked_ = false;
};

TEST(EditorLink, MessagesAndTextsGoThroughTheSharedAreaAndNoWindowAnswers) {
  const MachineLock lock("/tmp/valtoria-editor-link-test.lock");
  ASSERT_TRUE(lock.Locked());
  platform::shm::RemoveBlock(kArea);
  struct Case { const char* what; int32_t length; std::string placed; };
  const std::string big(kEditorMessageCapacity, 'b');
  const std::string tooBig(kEditorMessageCapacity + 1, 't');
  const Case cases[] = {
      {"bytes", 5, std::string("a\0b\0c", 5)},
      {"nothing", 0, ""},
      {"as much as fits", kEditorMessageCapacity, big},
      {"one byte too many: nothing placed", kEditorMessageCapacity + 1, big},
      {"a length below zero: nothing placed", -1, big},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const char* bytes = c.length == 5 ? "a\0b\0c" : c.length == kEditorMessageCapacity ? big.data() : tooBig.data();
    EXPECT_EQ(SendEditorMessage(7, bytes, c.length), 0);
    EXPECT_EQ(AreaMessage(), c.placed);
  }
  struct stat st;
  ASSERT_EQ(::stat(("/dev/shm" + platform::shm::SystemName(kArea)).c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  platform::shm::RemoveBlock(kArea);

  // Texts go with their terminator and set the stop flag. This stays in the
  // same test, under the same lock.
  EXPECT_EQ(SendEditorText("level saved"), 0);  // no flag handed over: nothing else happens
  EXPECT_EQ(AreaMessage(), std::string("level saved\0", 12));
  int32_t stop = 0;
  SetEditorStopFlag(&stop);
  EXPECT_EQ(SendEditorText(""), 0);
  EXPECT_EQ(AreaMessage(), std::string("\0", 1));
  EXPECT_EQ(stop, 1);
  SetEditorStopFlag(nullptr);
  platform::shm::RemoveBlock(kArea);
}

}  // namespace
