// Runs the media tools (pictures; models and skies; sounds; music) into a
// temporary folder; the counters give the total size of what each wrote and of
// the committed files of its kind (goals: each tool under 60 s, pictures under
// 6 MB, models, sounds and music each under 2 MB).
#include <benchmark/benchmark.h>
#include <spawn.h>
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "bench/temp_folder.h"

extern char** environ;
namespace fs = std::filesystem;

namespace {

bool Run(std::vector<std::string> args) {
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  pid_t pid;
  if (posix_spawnp(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0) return false;
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

uint64_t Bytes(const fs::path& root, const std::vector<std::string>& extensions) {
  uint64_t sum = 0;
  if (!fs::exists(root)) return 0;
  for (const auto& e : fs::recursive_directory_iterator(root)) {
    if (!e.is_regular_file()) continue;
    std::string ext = e.path().extension().string();
    for (auto& c : ext) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    for (const auto& wanted : extensions)
      if (ext == wanted) sum += e.file_size();
  }
  return sum;
}

// One tool run into a fresh folder; `extensions` are the kinds of file it makes.
void MakeMedia(benchmark::State& state, const char* program, std::vector<std::string> extensions) {
  static const fs::path scratch = benchsupport::MakeOwnTempFolder("pictures");
  fs::path out = scratch / program;
  const std::string tool = std::string(VALTORIA_SOURCE_DIR) + "/tools/media/" + program;
  for (auto _ : state) {
    fs::remove_all(out);
    if (!Run({"python3", tool, out.string()})) {
      state.SkipWithError(program);
      return;
    }
  }
  state.counters["written_bytes"] = static_cast<double>(Bytes(out, extensions));
  state.counters["committed_bytes"] = static_cast<double>(Bytes(fs::path(VALTORIA_SOURCE_DIR) / "data", extensions));
  fs::remove_all(out);
}

void BM_MakePictures(benchmark::State& state) { MakeMedia(state, "make_pictures.py", {".bmp", ".png", ".jpg", ".cur", ".pdf"}); }
void BM_MakeModels(benchmark::State& state) { MakeMedia(state, "make_models.py", {".x"}); }
void BM_MakeSounds(benchmark::State& state) { MakeMedia(state, "make_sounds.py", {".wav"}); }
void BM_MakeMusic(benchmark::State& state) { MakeMedia(state, "make_music.py", {".mp3"}); }
BENCHMARK(BM_MakePictures)->Unit(benchmark::kSecond)->Iterations(1);
BENCHMARK(BM_MakeModels)->Unit(benchmark::kSecond)->Iterations(1);
BENCHMARK(BM_MakeSounds)->Unit(benchmark::kSecond)->Iterations(1);
BENCHMARK(BM_MakeMusic)->Unit(benchmark::kSecond)->Iterations(1);

}  // namespace

BENCHMARK_MAIN();
