// Runs the picture tools into a temporary folder; the counters give the
// total size of what they wrote and of the committed pictures.
#include <benchmark/benchmark.h>
#include <spawn.h>
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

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

uint64_t Bytes(const fs::path& root) {
  uint64_t sum = 0;
  for (const auto& e : fs::recursive_directory_iterator(root)) {
    if (!e.is_regular_file()) continue;
    std::string ext = e.path().extension().string();
    for (auto& c : ext) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (ext == ".bmp" || ext == ".png" || ext == ".jpg" || ext == ".cur" || ext == ".pdf") sum += e.file_size();
  }
  return sum;
}

void BM_MakePictures(benchmark::State& state) {
  fs::path out = fs::temp_directory_path() / "valtoria-bench-pictures";
  const std::string tool = std::string(VALTORIA_SOURCE_DIR) + "/tools/media/make_pictures.py";
  for (auto _ : state) {
    fs::remove_all(out);
    if (!Run({"python3", tool, out.string()})) {
      state.SkipWithError("make_pictures.py failed");
      return;
    }
  }
  state.counters["written_bytes"] = static_cast<double>(Bytes(out));
  state.counters["data_picture_bytes"] = static_cast<double>(Bytes(fs::path(VALTORIA_SOURCE_DIR) / "data"));
  fs::remove_all(out);
}
BENCHMARK(BM_MakePictures)->Unit(benchmark::kSecond)->Iterations(1);

}  // namespace

BENCHMARK_MAIN();
