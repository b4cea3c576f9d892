#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "engine/commands/file.h"
#include "platform/services.h"
#include "platform/shm.h"
#include "platform/spawn.h"
#include "tests/engine/file/file_fixture.h"

namespace {

// A script in the overlay that records its arguments, one per line, in "args.txt" of its folder.
void WriteRecorder(const std::string& path) {
  std::filesystem::create_directories(std::filesystem::path(path).parent_path());
  std::ofstream out(path);
  out << "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\" >> args.txt; done\n";
  out.close();
  ::chmod(path.c_str(), 0755);
}

TEST_F(FileLibraryTest, ProgramsGetTheirArgumentsWithoutAShell) {
  WriteRecorder(overlay_ + "/tools/record.sh");
  ExecuteFile("tools\\record.sh", "one \"two words\" $(touch pwned) ;rm", "tools", 1);
  std::vector<std::string> expected{"one", "two words", "$(touch", "pwned)", ";rm"};
  std::vector<std::string> lines;
  std::ifstream in(overlay_ + "/tools/args.txt");
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  EXPECT_EQ(lines, expected);
  EXPECT_FALSE(HostExists(overlay_ + "/tools/pwned"));
}

TEST_F(FileLibraryTest, OnlyFilesInsideTheGameFoldersAreStarted) {
  WriteRecorder(overlay_ + "/tools/record.sh");
  for (const char* file : {"..\\tools\\record.sh", "/bin/true", "tools\\missing.sh", "file:///etc/passwd"}) {
    ExecuteFile(file, "x", "tools", 1);
    EXPECT_FALSE(HostExists(overlay_ + "/tools/args.txt")) << file;
  }
  EXPECT_EQ(Error(), 0);
}

// Polls until the library sees the program end; false when it has not
// within two minutes (the programs the tests start run for ten).
bool EndsSoon(int32_t pid) {
  for (int i = 0; i < 12000; ++i) {
    if (!ProgramRunning(pid)) return true;
    usleep(10000);
  }
  return false;
}

TEST_F(FileLibraryTest, AStartedProgramRunsUntilStopped) {
  int32_t pid = ExecuteProgram("sleep", "600", "", 0);
  ASSERT_GT(pid, 0);
  EXPECT_EQ(ProgramRunning(pid), 1);
  StopProgram(pid);
  // Reaping needs the child to end; poll without asserting on how long it takes.
  EXPECT_TRUE(EndsSoon(pid));
  EXPECT_EQ(ExecuteProgram("no-such-program-here", "", "", 0), 0);
  EXPECT_EQ(ExecuteProgram("sleep", "1", "no such folder", 0), 0);
  EXPECT_FALSE(platform::spawn::Stop(0));
  EXPECT_FALSE(platform::spawn::Stop(-1));
}

TEST_F(FileLibraryTest, OnlyProgramsTheLibraryStartedCanBeStopped) {
  // A child of this process that the file library did not start. It holds
  // back the signal a stop sends, so that it stays pending: a stop that
  // reached it shows whatever the machine's speed.
  int ready[2], go[2];
  ASSERT_EQ(::pipe(ready), 0);
  ASSERT_EQ(::pipe(go), 0);
  pid_t stranger = fork();
  ASSERT_GE(stranger, 0);
  if (stranger == 0) {
    sigset_t held;
    sigemptyset(&held);
    sigaddset(&held, SIGTERM);
    sigaddset(&held, SIGINT);
    sigaddset(&held, SIGHUP);
    sigprocmask(SIG_BLOCK, &held, nullptr);
    char c = 1;
    (void)!::write(ready[1], &c, 1);
    (void)!::read(go[0], &c, 1);
    sigset_t pending;
    sigemptyset(&pending);
    sigpending(&pending);
    const bool reached = sigismember(&pending, SIGTERM) || sigismember(&pending, SIGINT) || sigismember(&pending, SIGHUP);
    _exit(reached ? 1 : 0);
  }
  char c = 0;
  ASSERT_EQ(::read(ready[0], &c, 1), 1);
  StopProgram(stranger);
  ASSERT_EQ(::write(go[1], &c, 1), 1);
  int status = 0;
  ASSERT_EQ(waitpid(stranger, &status, 0), stranger);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "an unrelated process was stopped";
  for (int fd : {ready[0], ready[1], go[0], go[1]}) ::close(fd);

  int32_t own = ExecuteProgram("sleep", "600", "", 0);
  ASSERT_GT(own, 0);
  StopProgram(own);
  EXPECT_TRUE(EndsSoon(own));
  // Once seen to end, the id is no longer the library's: it may name anyone now.
  EXPECT_FALSE(platform::spawn::Stop(own));
}

TEST(ArgumentSplitting, FollowsTheWindowsCommandLineRules) {
  struct Case { const char* text; std::vector<std::string> args; };
  const Case cases[] = {
      {"", {}},
      {"  a  b ", {"a", "b"}},
      {"\"a b\" c", {"a b", "c"}},
      {"say \\\"hi\\\"", {"say", "\"hi\""}},
      {"\"\"", {""}},
  };
  for (const Case& c : cases) EXPECT_EQ(platform::spawn::SplitArguments(c.text), c.args) << c.text;
}

TEST_F(FileLibraryTest, SharedMemoryCarriesAValueToAnotherProcess) {
  std::string name = "filemap-test-" + std::to_string(getpid());
  pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    WriteFilemapValue(name.c_str(), 4711);
    WriteFilemapString(name.c_str(), "hello there");
    _exit(0);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  EXPECT_EQ(ReadFilemapValue(name.c_str()), 4711);
  EXPECT_STREQ(ReadFilemapString(name.c_str()), "hello there");
  // Texts over 1,000 characters are not written.
  std::string longText(1001, 'x');
  WriteFilemapString(name.c_str(), longText.c_str());
  EXPECT_STREQ(ReadFilemapString(name.c_str()), "hello there");
  struct stat st;
  EXPECT_EQ(stat(("/dev/shm/valtoria." + name).c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  platform::shm::RemoveBlock(name);
}

}  // namespace
