// Writing and reading a 10 MB file of 4-byte values through the file library,
// against std::ofstream / std::ifstream doing the same value by value.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "bench/temp_folder.h"
#include "engine/commands/file.h"
#include "engine/core/error.h"
#include "engine/file/file.h"
#include "platform/fs.h"

namespace {

// 10 MB is 10,485,760 bytes, hence 2,621,440 values.
constexpr int32_t kValues = 10 * 1024 * 1024 / 4;

// Sets up the folders and the file library once. Each benchmark calls it before touching a file,
// even where the returned path isn't needed.
std::string Folder() {
  static std::string folder = [] {
    std::string base = benchsupport::MakeOwnTempFolder("file");
    setenv("XDG_DATA_HOME", base.c_str(), 1);
    // Comes after setenv so that the folders are worked out again from the new XDG_DATA_HOME.
    platform::fs::ResetFolders();
    engine::core::SetCoreErrorHandler(engine::core::ErrorState());
    engine::file::PassCoreData(engine::core::GetCoreData());
    engine::file::Constructor();
    return platform::fs::OverlayFolder();
  }();
  return folder;
}

void WriteThroughLibrary() {
  // Each run starts without the previous run's file. Closing file number 1 at the end lets the
  // next open use it again.
  DeleteFile("bench.dat");
  OpenToWrite(1, "bench.dat");
  for (int32_t i = 0; i < kValues; ++i) WriteLong(1, i);
  CloseFile(1);
}

void BM_FileLibraryWrite(benchmark::State& state) {
  Folder();
  for (auto _ : state) WriteThroughLibrary();
  state.SetBytesProcessed(state.iterations() * int64_t{kValues} * 4);
}
BENCHMARK(BM_FileLibraryWrite)->Unit(benchmark::kMillisecond);

void BM_FileLibraryRead(benchmark::State& state) {
  Folder();
  // Writes its own input, untimed, so this benchmark also works when it is run alone.
  WriteThroughLibrary();
  for (auto _ : state) {
    OpenToRead(1, "bench.dat");
    // The values add up to 3,435,972,526,080, which needs 64 bits. Using the sum keeps the reads
    // from being optimised away.
    int64_t sum = 0;
    for (int32_t i = 0; i < kValues; ++i) sum += ReadLong(1);
    CloseFile(1);
    benchmark::DoNotOptimize(sum);
  }
  state.SetBytesProcessed(state.iterations() * int64_t{kValues} * 4);
}
BENCHMARK(BM_FileLibraryRead)->Unit(benchmark::kMillisecond);

void BM_StreamWrite(benchmark::State& state) {
  std::string path = Folder() + "/stream.dat";
  for (auto _ : state) {
    // Declared inside the loop, so flushing and closing the stream count towards each iteration.
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    for (int32_t i = 0; i < kValues; ++i) out.write(reinterpret_cast<const char*>(&i), 4);
  }
  state.SetBytesProcessed(state.iterations() * int64_t{kValues} * 4);
}
BENCHMARK(BM_StreamWrite)->Unit(benchmark::kMillisecond);

void BM_StreamRead(benchmark::State& state) {
  std::string path = Folder() + "/stream.dat";
  {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    for (int32_t i = 0; i < kValues; ++i) out.write(reinterpret_cast<const char*>(&i), 4);
  }
  for (auto _ : state) {
    // Opening the file anew starts every iteration at its first value.
    std::ifstream in(path, std::ios::binary);
    int64_t sum = 0;
    int32_t value = 0;
    for (int32_t i = 0; i < kValues; ++i) {
      in.read(reinterpret_cast<char*>(&value), 4);
      sum += value;
    }
    benchmark::DoNotOptimize(sum);
  }
  state.SetBytesProcessed(state.iterations() * int64_t{kValues} * 4);
}
BENCHMARK(BM_StreamRead)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
