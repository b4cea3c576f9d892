/*
 * Builds frame scripts as text, hands them to the program through environment variables, waits for
 * its end and compares the pictures it wrote with references. RunFrames stores the script in the
 * temporary folder and passes its path to RunProgramWith, which starts, polls and if need be kills
 * the process. Pictures go through ReadHalved before they are compared. WriteSettings changes the
 * working folder and the game's global settings, so it belongs before the run.
 */
#include "tests/app/program_runner.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <thread>
#include <utility>
#include <vector>

#include "game/data/globals.h"
#include "game/data/order_files.h"
#include "game/data/orders.h"
#include "game/data/running_game.h"
#include "game/data/tables.h"
#include "game/data/settings.h"
#include "platform/fs.h"
#include "tests/support/reference_picture.h"
#include "tests/support/test_helpers.h"
#include "valtoria_program.h"

extern char** environ;

namespace apptest {

namespace gd = game::data;

void WriteSettings(int32_t width, int32_t height) {
  platform::fs::ResetFolders();
  ASSERT_TRUE(platform::fs::SetWorkingFolder("files"));
  std::strcpy(gd::DataFolder, "Valtoria\\");
  const gd::DisplayModeValue mode{width, height, 32};
  gd::DisplayAccess access;
  // The settings are loaded against a display that offers just the wanted mode, so the size does
  // not depend on the screen of the machine running the test.
  access.listModes = [mode] { return std::vector<gd::DisplayModeValue>{mode}; };
  access.hasMode = [mode](const gd::DisplayModeValue& m) { return m == mode; };
  access.currentMode = [mode] { return mode; };
  access.switchMode = [](const gd::DisplayModeValue&) {};
  gd::SetDisplayAccess(access);
  gd::LoadSettings();
  // The engine's own display access is put back, so that later code does not go on seeing the
  // display with one mode.
  gd::SetDisplayAccess(gd::EngineDisplayAccess());
  ASSERT_EQ(gd::GameSettings.displayWidth, width);
  ASSERT_EQ(gd::GameSettings.displayHeight, height);
}

// An existing file of the same name is overwritten. The stream closes on return, so the text is
// complete on disk before a program is started on it.
std::string WriteTempFile(const std::string& name, const std::string& text) {
  const std::string path = testsupport::TempFolder() + "/" + name;
  std::ofstream out(path);
  out << text;
  return path;
}

ProgramResult RunProgramWith(const std::vector<std::string>& variables, int limitSeconds) {
  // Inherited values of these variables are dropped, so what is set in the shell that starts the
  // tests cannot change a run.
  static const char* const kOwn[] = {"VALTORIA_INPUT_SCRIPT=", "VALTORIA_SCREENSHOT=", "VALTORIA_SEED=",
                                     "VALTORIA_FRAME_SCRIPT=", "VALTORIA_SHOT_FOLDER=", "VALTORIA_DRAW_EVERY="};
  std::vector<std::string> env;
  for (char** e = environ; *e; ++e) {
    bool own = false;
    for (const char* name : kOwn) own = own || std::strncmp(*e, name, std::strlen(name)) == 0;
    if (!own) env.emplace_back(*e);
  }
  // The default seed is added only when the caller gives none, which avoids two VALTORIA_SEED
  // entries in one environment.
  const bool seeded = std::any_of(variables.begin(), variables.end(),
                                  [](const std::string& v) { return v.rfind("VALTORIA_SEED=", 0) == 0; });
  if (!seeded) env.push_back("VALTORIA_SEED=1939");
  env.insert(env.end(), variables.begin(), variables.end());
  std::vector<char*> envp;
  // The pointers lead into the strings of `env`, so it must be complete before they are taken.
  for (std::string& s : env) envp.push_back(s.data());
  envp.push_back(nullptr);
  std::string program = VALTORIA_PROGRAM;
  char* argv[] = {program.data(), nullptr};

  ProgramResult run;
  pid_t pid = 0;
  // A failed spawn returns the same result as a run over its limit: finished false and exit code
  // -1.
  if (posix_spawn(&pid, program.c_str(), nullptr, nullptr, argv, envp.data()) != 0) return run;
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(limitSeconds);
  int status = 0;
  for (;;) {
    // The process is asked before the clock, so a program that ended during the last sleep counts
    // as finished even if the limit has passed.
    const pid_t done = waitpid(pid, &status, WNOHANG);
    if (done == pid) {
      run.finished = true;
      // A program that died by a signal is also finished, but with exit code -1, so callers check
      // both values.
      run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
      return run;
    }
    if (std::chrono::steady_clock::now() > end) {
      kill(pid, SIGKILL);
      // The killed process is still waited for, or it would remain as a zombie.
      waitpid(pid, &status, 0);
      return run;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
}

ProgramResult RunFrames(const std::string& script, const std::string& shots, int limitSeconds,
                        const std::vector<std::string>& variables) {
  const std::string scriptPath = WriteTempFile("frame-script.txt", script);
  std::vector<std::string> all{"VALTORIA_FRAME_SCRIPT=" + scriptPath, "VALTORIA_SHOT_FOLDER=" + shots};
  all.insert(all.end(), variables.begin(), variables.end());
  return RunProgramWith(all, limitSeconds);
}

std::string FrameClick(int frame, int x, int y, const char* button) {
  // FrameClick(60, 400, 120) gives "60 move 400 120", "61 down left" and "63 up left".
  return std::to_string(frame) + " move " + std::to_string(x) + " " + std::to_string(y) + "\n" +
         std::to_string(frame + 1) + " down " + button + "\n" + std::to_string(frame + 3) + " up " + button + "\n";
}

std::string Shot(int frame, const std::string& name) { return std::to_string(frame) + " shot " + name + "\n"; }

void AnswerEveryBox(std::string& script, int from, int to) {
  const struct {
    int after, x, y;
  } answers[] = {{0, 400, 450}, {20, 50, 520}, {40, 400, 443}, {60, 398, 463}};
  // The clicks of a round lie 20 frames apart, so each button is up again before the next move.
  // From 400 to 450 they start at 400, 420 and 440. The limit applies to a click's first frame, so
  // its release may fall up to two frames past `to`.
  for (int f = from; f < to; f += 80)
    for (const auto& a : answers)
      if (f + a.after < to) script += FrameClick(f + a.after, a.x, a.y);
}

std::string EndScreenToQuit(int endShot, const std::string& endName, const std::string& menuName,
                            const std::string& afterName) {
  // With endShot 1000 the O.K. click starts at 1010, the menu picture is taken at 1150, the two
  // QUIT clicks start at 1200 and 1250, the last picture is due at 2000 and the forced quit at
  // 3000.
  return Shot(endShot, endName) + FrameClick(endShot + 10, 400, 548) + Shot(endShot + 150, menuName) +
         FrameClick(endShot + 200, 400, 480) + FrameClick(endShot + 250, 480, 540) + Shot(endShot + 1000, afterName) +
         std::to_string(endShot + 2000) + " quit\n";
}

std::string KeptShots(const std::string& variables, const std::string& prefix, int step, int to) {
  if (!std::getenv("VALTORIA_KEEP_SHOTS")) return "";
  auto setting = [&](const char* name) { return std::getenv((variables + "_KEEP_" + name).c_str()); };
  // A step that is zero, negative or not a number is ignored, because the loop below would never
  // reach `to` with it.
  if (const char* text = setting("STEP"); text && std::atoi(text) > 0) step = std::atoi(text);
  if (const char* text = setting("TO")) to = std::atoi(text);
  const char* from = setting("FROM");
  std::string lines;
  for (int f = from ? std::atoi(from) : step; f < to; f += step)
    lines += Shot(f, prefix + std::to_string(1000000 + f));
  return lines;
}

void KeepAllShots(const std::string& folder) {
  const char* keep = std::getenv("VALTORIA_KEEP_SHOTS");
  if (!keep) return;
  for (const auto& e : std::filesystem::directory_iterator(folder)) {
    std::error_code ignored;
    // The error code overload keeps a failed copy from throwing, so it does not fail the test.
    std::filesystem::copy_file(e.path(), std::string(keep) + "/" + e.path().filename().string(),
                               std::filesystem::copy_options::overwrite_existing, ignored);
  }
}

std::string NewGame() { return FrameClick(60, 400, 120) + FrameClick(80, 200, 198) + FrameClick(100, 200, 394); }

std::optional<platform::image::Picture> ReadHalved(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::optional<platform::image::Picture> full = platform::image::Decode(bytes.data(), bytes.size());
  if (!full) return std::nullopt;
  // An odd last column or row is dropped by the division: a width of 801 gives 400, and the
  // highest column read is 799.
  platform::image::Picture half{full->width / 2, full->height / 2, {}};
  half.pixels.resize(static_cast<size_t>(half.width) * half.height);
  for (uint32_t y = 0; y < half.height; ++y)
    for (uint32_t x = 0; x < half.width; ++x) {
      uint32_t sum[3] = {0, 0, 0};
      for (uint32_t dy = 0; dy < 2; ++dy)
        for (uint32_t dx = 0; dx < 2; ++dx) {
          const uint32_t c = full->At(2 * x + dx, 2 * y + dy);
          // The shifts are 16, 8 and 0 for k = 0, 1 and 2, so each colour channel is summed apart
          // and cannot carry into its neighbour.
          for (int k = 0; k < 3; ++k) sum[k] += (c >> (16 - 8 * k)) & 0xFFu;
        }
      // The average rounds down, so 10, 10, 11 and 11 give 42 / 4 = 10. The top byte is set to
      // 0xFF whatever the source held.
      half.pixels[static_cast<size_t>(y) * half.width + x] =
          0xFF000000u | ((sum[0] / 4) << 16) | ((sum[1] / 4) << 8) | (sum[2] / 4);
    }
  return half;
}

std::string SortedScript(const std::string& script) {
  std::vector<std::pair<long, std::string>> lines;
  size_t at = 0;
  while (at < script.size()) {
    const size_t nl = script.find('\n', at);
    // For a last line without a newline, nl - at is a huge count, which substr cuts to the rest of
    // the text.
    const std::string line = script.substr(at, nl - at);
    at = nl == std::string::npos ? script.size() : nl + 1;
    if (line.empty() || line[0] == '#') continue;
    // The leading number is the sort key; a line that does not start with one counts as frame 0.
    lines.emplace_back(std::atol(line.c_str()), line);
  }
  // The sort must be stable: lines of the same frame keep the order they were written in.
  std::stable_sort(lines.begin(), lines.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  std::string sorted;
  for (const auto& l : lines) sorted += l.second + "\n";
  return sorted;
}

void ComparePictures(const std::string& folder, const std::vector<std::string>& names, uint32_t width,
                     uint32_t height) {
  // A failed assertion leaves just the call for that picture, so the remaining names are still
  // compared.
  for (const std::string& name : names) ComparePicturePart(folder, name, name, width, height, 0, 0, width, height);
}

void ComparePicturePart(const std::string& folder, const std::string& shot, const std::string& name, uint32_t width,
                        uint32_t height, uint32_t x, uint32_t y, uint32_t w, uint32_t h) {
  const char* keep = std::getenv("VALTORIA_KEEP_SHOTS");
  // The copy is made before the checks, so the picture is kept even when the comparison fails.
  if (keep) {
    std::error_code ignored;
    std::filesystem::copy_file(folder + "/" + shot + ".png", std::string(keep) + "/" + shot + ".png",
                               std::filesystem::copy_options::overwrite_existing, ignored);
  }
  const std::optional<platform::image::Picture> picture = ReadHalved(folder + "/" + shot + ".png");
  ASSERT_TRUE(picture.has_value()) << shot;
  ASSERT_EQ(picture->width, width / 2);
  ASSERT_EQ(picture->height, height / 2);
  ASSERT_LE(x + w, width);
  ASSERT_LE(y + h, height);
  // The part is given in full-size pixels but cut from the halved picture: x = 100 and w = 60 take
  // columns 50 to 79.
  const uint32_t px = x / 2, py = y / 2, pw = w / 2, ph = h / 2;
  std::vector<uint32_t> part;
  part.reserve(static_cast<size_t>(pw) * ph);
  for (uint32_t row = 0; row < ph; ++row)
    for (uint32_t col = 0; col < pw; ++col) part.push_back(picture->pixels[(py + row) * picture->width + px + col]);
  testsupport::CompareWithReference(part, pw, ph, ("app_" + name).c_str(), 8, 100);
}

void ReadWestriasFirstOrderFile() {
  namespace gd = game::data;
  std::string file;
  for (const platform::fs::DirEntry& e : platform::fs::ListDirectory("saves\\orders"))
    if (e.name.size() == 11 && e.name.rfind("w33909", 0) == 0) file = e.name;
  ASSERT_FALSE(file.empty()) << "no order file of Westria for September 1939";
  gd::TurnYear = 1939;
  gd::TurnMonth = 9;
  // The seventh character of the name is taken as a digit, so '2' gives scenario index 2.
  // ReadOrderFile is passed only the nation, so the year, month and scenario are set as globals
  // before the call.
  gd::ScenarioIndex = file[6] - '0';
  gd::ResetAllOrders();
  ASSERT_TRUE(gd::ReadOrderFile(3));
}

}  // namespace apptest
