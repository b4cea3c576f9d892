// The program as it starts and ends: its usage, a machine without a display,
// a termination signal in the main menu, and its window on an X server
// without a window manager (Xvfb), where it must stand in the middle of the
// screen and end cleanly when the server goes away. The X server tests skip
// where Xvfb is not installed.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "tests/app/program_process.h"
#include "tests/app/program_runner.h"
#include "platform/window_sdl.h"
#include "tests/support/test_helpers.h"
#include "valtoria_program.h"

// Xlib defines None, Always and such as macros: it comes after our headers.
#include <X11/Xlib.h>

namespace {

// Generous limits that only a fault reaches (a busy machine runs the
// program several times slower than an idle one).
constexpr int kQuickLimit = 60;
constexpr int kMenuLimit = 300;
constexpr int kGameLimit = 900;

const std::string kProgram = VALTORIA_PROGRAM;

bool Contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// Runs the program to its end with the arguments and extra environment.
std::unique_ptr<apptest::ChildProcess> RunToEnd(const std::vector<std::string>& arguments,
                                                const std::vector<std::string>& environment, int limitSeconds) {
  auto child = std::make_unique<apptest::ChildProcess>();
  EXPECT_TRUE(child->Start(kProgram, arguments, apptest::ProgramEnvironment(environment), testsupport::TempFolder()));
  EXPECT_TRUE(child->WaitForExit(limitSeconds)) << "still running after " << limitSeconds << " s";
  return child;
}

// A frame script that stays in the main menu and marks a frame there.
std::string MenuScript(const std::string& shot) { return "50 shot " + shot + "\n"; }

// SINGLE PLAYER, the first nation, START: the world map with the turn-start
// box (frame 400), then a marked frame.
std::string GameScript(const std::string& shot) {
  static constexpr int kClicks[][3] = {{60, 400, 120}, {80, 200, 198}, {100, 200, 394}};
  std::string s;
  for (const auto& [frame, x, y] : kClicks)
    s += std::to_string(frame) + " move " + std::to_string(x) + " " + std::to_string(y) + "\n" +
         std::to_string(frame + 1) + " down left\n" + std::to_string(frame + 3) + " up left\n";
  return s + "420 shot " + shot + "\n";
}

// Files a replace-write leaves when it never finished.
std::vector<std::string> HalfWrittenFiles(const std::string& folder) {
  std::vector<std::string> found;
  std::error_code ec;
  for (auto it = std::filesystem::recursive_directory_iterator(folder, ec);
       !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec))
    if (Contains(it->path().filename().string(), ".vtmp-")) found.push_back(it->path().string());
  return found;
}

TEST(ProgramWindow, HelpPrintsTheUsageAndEnds) {
  for (const char* option : {"--help", "-h"}) {
    const auto run = RunToEnd({option}, {}, kQuickLimit);
    ASSERT_TRUE(run->Exited()) << option;
    EXPECT_EQ(run->ExitCode(), 0) << option;
    const std::string usage = run->Output();
    EXPECT_TRUE(Contains(usage, "Usage:")) << usage;
    // The variables the README names for the player and for headless runs.
    for (const char* name : {"VALTORIA_DATA", "XDG_DATA_HOME", "XDG_CONFIG_HOME", "SDL_VIDEODRIVER",
                             "VALTORIA_INPUT_SCRIPT", "VALTORIA_FRAME_SCRIPT", "VALTORIA_SHOT_FOLDER",
                             "VALTORIA_SCREENSHOT", "VALTORIA_SEED", "ALSOFT_DRIVERS"})
      EXPECT_TRUE(Contains(usage, name)) << option << " lacks " << name;
    EXPECT_EQ(run->Errors(), "") << option;
  }
  // An option the program does not know is an error, not a start of the game.
  const auto wrong = RunToEnd({"--fullscreen"}, {}, kQuickLimit);
  ASSERT_TRUE(wrong->Exited());
  EXPECT_EQ(wrong->ExitCode(), 2);
  EXPECT_TRUE(Contains(wrong->Errors(), "unknown option --fullscreen")) << wrong->Errors();
  EXPECT_TRUE(Contains(wrong->Errors(), "Usage:"));
}

TEST(ProgramWindow, NoDisplaySaysSoAndFails) {
  // As a user starts it: no video driver asked for, so SDL would otherwise
  // fall back to its driver that shows nothing and the game would run unseen.
  const std::vector<std::vector<std::string>> environments = {
      {"DISPLAY", "WAYLAND_DISPLAY", "SDL_VIDEODRIVER"},
      {"DISPLAY=:9876", "WAYLAND_DISPLAY", "SDL_VIDEODRIVER"},  // a display that no server serves
      {"DISPLAY", "WAYLAND_DISPLAY", "SDL_VIDEODRIVER=x11"},
  };
  for (const auto& environment : environments) {
    const std::string name = environment[0] + " " + environment[2];
    const auto run = RunToEnd({}, environment, kQuickLimit);
    ASSERT_TRUE(run->Exited()) << name << ": signal " << run->TermSignal() << "\n" << run->Errors();
    EXPECT_EQ(run->ExitCode(), 1) << name;
    EXPECT_TRUE(Contains(run->Errors(), "no display could be opened")) << name << ": " << run->Errors();
  }
}

TEST(ProgramWindow, TerminationSignalInTheMainMenuEndsTheProgram) {
  // Without a display too: SDL_VIDEODRIVER=offscreen asks for the run without a window.
  apptest::WriteSettings(800, 600);
  const std::string folder = testsupport::TempFolder();
  apptest::ChildProcess program;
  ASSERT_TRUE(program.Start(kProgram, {},
                            apptest::ProgramEnvironment(
                                {"VALTORIA_FRAME_SCRIPT=" + apptest::WriteTempFile("menu.txt", MenuScript("menu")),
                                 "VALTORIA_SHOT_FOLDER=" + folder, "DISPLAY", "WAYLAND_DISPLAY",
                                 "SDL_VIDEODRIVER=offscreen"}),
                            folder));
  ASSERT_TRUE(apptest::WaitForFile(folder + "/menu.png", kMenuLimit, &program)) << program.Errors();
  program.Signal(SIGTERM);
  ASSERT_TRUE(program.WaitForExit(kQuickLimit)) << "SIGTERM ignored";
  EXPECT_TRUE(program.Exited()) << "signal " << program.TermSignal();
  EXPECT_EQ(program.ExitCode(), 0) << program.Errors();
}

// ---- On an X server without a window manager -------------------------------------

// A virtual X server of its own for one test, on a display number it picks.
class XServer {
 public:
  bool Start(int width, int height) {
    int fds[2];
    if (::pipe(fds) != 0) return false;
    const std::string screen = std::to_string(width) + "x" + std::to_string(height) + "x24";
    const bool started = server_.Start("Xvfb", {"-displayfd", "3", "-screen", "0", screen, "-nolisten", "tcp"},
                                       apptest::ProgramEnvironment({}), testsupport::TempFolder(), fds[1]);
    ::close(fds[1]);
    std::string number;
    char c = 0;
    // The server writes its display number when it takes connections.
    while (started && ::read(fds[0], &c, 1) == 1 && c != '\n') number += c;
    ::close(fds[0]);
    if (number.empty()) return false;
    name_ = ":" + number;
    return true;
  }
  void Stop() {
    server_.Signal(SIGTERM);
    server_.WaitForExit(kQuickLimit);
  }
  const std::string& Name() const { return name_; }

 private:
  apptest::ChildProcess server_;
  std::string name_;
};

bool XvfbInstalled() {
  for (const char* folder : {"/usr/bin/", "/usr/local/bin/", "/bin/"})
    if (::access((std::string(folder) + "Xvfb").c_str(), X_OK) == 0) return true;
  return false;
}

struct Placement {
  int x = -1, y = -1, width = 0, height = 0;
  bool operator==(const Placement& o) const { return x == o.x && y == o.y && width == o.width && height == o.height; }
};
std::ostream& operator<<(std::ostream& os, const Placement& p) {
  return os << p.width << "x" << p.height << "+" << p.x << "+" << p.y;
}

// The program's window: the one shown top-level window on the server.
Placement ShownWindow(const std::string& display) {
  Placement found;
  Display* x = XOpenDisplay(display.c_str());
  if (!x) return found;
  Window root = 0, parent = 0, *children = nullptr;
  unsigned int count = 0;
  if (XQueryTree(x, DefaultRootWindow(x), &root, &parent, &children, &count)) {
    for (unsigned int i = 0; i < count; ++i) {
      XWindowAttributes a;
      if (XGetWindowAttributes(x, children[i], &a) && a.map_state == IsViewable)
        found = Placement{a.x, a.y, a.width, a.height};
    }
    XFree(children);
  }
  XCloseDisplay(x);
  return found;
}

std::vector<std::string> OnServer(const XServer& server, const std::vector<std::string>& more) {
  std::vector<std::string> env{"DISPLAY=" + server.Name(), "SDL_VIDEODRIVER=x11", "WAYLAND_DISPLAY"};
  env.insert(env.end(), more.begin(), more.end());
  return env;
}

TEST(ProgramWindow, WindowStandsInTheMiddleOfAScreenWithoutWindowManager) {
  if (!XvfbInstalled()) GTEST_SKIP() << "Xvfb is not installed";
  struct Case {
    int width, height;  // the display mode of the settings
    Placement expected;  // on a 1024 x 768 screen
  };
  const Case cases[] = {{800, 600, {112, 84, 800, 600}}, {1024, 768, {0, 0, 1024, 768}}};
  for (const Case& c : cases) {
    XServer server;
    ASSERT_TRUE(server.Start(1024, 768));
    apptest::WriteSettings(c.width, c.height);
    const std::string folder = testsupport::TempFolder();
    const std::string shot = "menu" + std::to_string(c.width);
    apptest::ChildProcess program;
    ASSERT_TRUE(program.Start(kProgram, {},
                              apptest::ProgramEnvironment(OnServer(
                                  server, {"VALTORIA_FRAME_SCRIPT=" + apptest::WriteTempFile(shot + ".txt",
                                                                                              MenuScript(shot)),
                                           "VALTORIA_SHOT_FOLDER=" + folder})),
                              folder));
    ASSERT_TRUE(apptest::WaitForFile(folder + "/" + shot + ".png", kMenuLimit, &program)) << program.Errors();
    EXPECT_EQ(ShownWindow(server.Name()), c.expected) << c.width << " x " << c.height;
    program.Signal(SIGTERM);
    ASSERT_TRUE(program.WaitForExit(kQuickLimit));
    EXPECT_EQ(program.ExitCode(), 0);
    server.Stop();
  }
}

TEST(ProgramWindow, LostDisplayEndsTheProgramWithAMessage) {
  if (!XvfbInstalled()) GTEST_SKIP() << "Xvfb is not installed";
  struct Case {
    const char* where;
    std::string script;
    int limit;
  };
  std::vector<Case> cases{{"main menu", MenuScript("lost"), kMenuLimit}};
  // The sanitizer tree's program takes too long to reach the map.
  if (!apptest::kSanitizedBuild) cases.push_back({"world map", GameScript("lost"), kGameLimit});
  for (const Case& c : cases) {
    XServer server;
    ASSERT_TRUE(server.Start(1024, 768));
    apptest::WriteSettings(800, 600);
    const std::string folder = testsupport::TempFolder() + "/" + std::to_string(&c - cases.data());
    std::filesystem::create_directories(folder);
    apptest::ChildProcess program;
    ASSERT_TRUE(program.Start(kProgram, {},
                              apptest::ProgramEnvironment(OnServer(
                                  server, {"VALTORIA_FRAME_SCRIPT=" + apptest::WriteTempFile("lost.txt", c.script),
                                           "VALTORIA_SHOT_FOLDER=" + folder})),
                              folder));
    ASSERT_TRUE(apptest::WaitForFile(folder + "/lost.png", c.limit, &program)) << c.where << "\n" << program.Errors();
    server.Stop();
    ASSERT_TRUE(program.WaitForExit(kQuickLimit)) << c.where << ": still running after the X server ended";
    EXPECT_TRUE(program.Exited()) << c.where << ": signal " << program.TermSignal() << "\n" << program.Errors();
    EXPECT_EQ(program.ExitCode(), 1) << c.where;
    EXPECT_TRUE(Contains(program.Errors(), "connection to the display was lost")) << c.where << "\n"
                                                                                   << program.Errors();
    EXPECT_EQ(HalfWrittenFiles(std::getenv("XDG_DATA_HOME")), std::vector<std::string>{}) << c.where;
  }
}

// The server can go while the program is writing to it rather than reading
// from it: the write must lead to the same message and status, not end the
// process through SIGPIPE's default. A child connects, the server ends,
// and the child's next contact with it is a write.
TEST(ProgramWindow, AWriteToALostDisplayEndsWithTheMessageToo) {
  if (!XvfbInstalled()) GTEST_SKIP() << "Xvfb is not installed";
  XServer server;
  ASSERT_TRUE(server.Start(1024, 768));
  int ready[2], go[2], errors[2];
  ASSERT_EQ(::pipe(ready), 0);
  ASSERT_EQ(::pipe(go), 0);
  ASSERT_EQ(::pipe(errors), 0);
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    ::dup2(errors[1], STDERR_FILENO);
    Display* display = XOpenDisplay(server.Name().c_str());
    const char state = display && platform::WatchX11Connection() ? 'y' : 'n';
    (void)!::write(ready[1], &state, 1);
    char c = 0;
    (void)!::read(go[0], &c, 1);  // the server has ended
    // Xlib looks for a hang-up before it writes; a server that ends
    // between that look and the write is met by the write itself, as here.
    const unsigned char noOperation[4] = {127, 0, 1, 0};
    (void)!::write(ConnectionNumber(display), noOperation, sizeof noOperation);
    XNoOp(display);
    XSync(display, False);
    ::_exit(99);  // never reached: the handler ends the process
  }
  ::close(errors[1]);
  char state = 0;
  ASSERT_EQ(::read(ready[0], &state, 1), 1);
  EXPECT_EQ(state, 'y');
  server.Stop();
  (void)!::write(go[1], "x", 1);
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  std::string said;
  char buffer[512];
  for (ssize_t n; (n = ::read(errors[0], buffer, sizeof buffer)) > 0;) said.append(buffer, static_cast<size_t>(n));
  for (int fd : {ready[0], ready[1], go[0], go[1], errors[0]}) ::close(fd);
  ASSERT_TRUE(WIFEXITED(status)) << "signal " << (WIFSIGNALED(status) ? WTERMSIG(status) : 0) << "\n" << said;
  EXPECT_EQ(WEXITSTATUS(status), platform::kDisplayLostExitCode);
  EXPECT_TRUE(Contains(said, "connection to the display was lost")) << said;
}

}  // namespace
