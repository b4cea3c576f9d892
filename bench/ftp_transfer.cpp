// Uploads and downloads of a 50 MB file on loopback through the FTP module,
// beside a bare libcurl handle doing the same transfers; and the CPU time of
// one step of a stepped download.
#include <benchmark/benchmark.h>
#include <curl/curl.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "bench/temp_folder.h"
#include "engine/commands/ftp.h"
#include "engine/core/core_data.h"
#include "engine/net/ftp.h"
#include "platform/fs.h"
#include "tests/engine/ftp/ftp_server_fixture.h"

namespace {

// Times the same 50 MB loopback transfers through the engine's FTP commands and through a bare
// libcurl handle, so their rows can be compared directly. The benchmarks share one setup, built on
// first use: a server, a connected FTP module, and two files with the same bytes, big.bin in the
// server's root for downloads and up.bin in the overlay folder for uploads. The last benchmark
// instead times single steps of a download, restarting it whenever it has ended.
constexpr size_t kFileSize = 50u << 20;

struct Setup {
  std::string base;
  std::unique_ptr<FtpServer> server;
};

// The static local runs the lambda on the first call alone. Each benchmark calls this before its
// timed loop, which keeps writing the files and connecting out of the figures.
Setup& Shared() {
  static Setup setup = [] {
    Setup s;
    s.base = benchsupport::MakeOwnTempFolder("ftp");
    std::filesystem::create_directories(s.base + "/user");
    setenv("VALTORIA_SOURCE_DIR", VALTORIA_SOURCE_DIR, 1);
    setenv("XDG_DATA_HOME", (s.base + "/user").c_str(), 1);
    platform::fs::ResetFolders();
    // An ofstream creates no missing directories, so this folder must exist before up.bin is
    // written below.
    std::filesystem::create_directories(platform::fs::OverlayFolder());
    engine::net::ftp::PassCoreData(engine::core::GetCoreData());
    engine::net::ftp::Constructor();
    s.server = std::make_unique<FtpServer>(s.base);
    std::vector<char> bytes(kFileSize);
    // The multiplication comes before the shift, and the cast keeps the low byte of the result: i
    // = 1 gives 0x9E, i = 2 gives 0x3C.
    for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>(i * 2654435761u >> 24);
    std::ofstream(s.server->Root() + "/big.bin", std::ios::binary).write(bytes.data(), bytes.size());
    std::ofstream(platform::fs::OverlayFolder() + "/up.bin", std::ios::binary).write(bytes.data(), bytes.size());
    ConnectFtp(s.server->Host().c_str(), s.server->User().c_str(), s.server->Password().c_str());
    return s;
  }();
  return setup;
}

void BM_ModuleDownload(benchmark::State& state) {
  Shared();
  for (auto _ : state)
    if (!DownloadFtpFile("big.bin", "down.bin")) state.SkipWithError(FtpErrorText());
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kFileSize));
}
BENCHMARK(BM_ModuleDownload)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_ModuleUpload(benchmark::State& state) {
  Shared();
  for (auto _ : state)
    if (!UploadFtpFile("up.bin")) state.SkipWithError(FtpErrorText());
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kFileSize));
}
BENCHMARK(BM_ModuleUpload)->Unit(benchmark::kMillisecond)->UseRealTime();

// The same transfers on one bare libcurl handle (its connection kept too).
CURL* BareHandle(const std::string& url, FILE* file, bool upload) {
  static CURL* easy = curl_easy_init();
  Setup& s = Shared();
  // A reset clears the previous transfer's options, such as CURLOPT_UPLOAD, but keeps the open
  // connection, so every option has to be set again here.
  curl_easy_reset(easy);
  curl_easy_setopt(easy, CURLOPT_URL, url.c_str());
  curl_easy_setopt(easy, CURLOPT_USERNAME, s.server->User().c_str());
  curl_easy_setopt(easy, CURLOPT_PASSWORD, s.server->Password().c_str());
  if (upload) {
    curl_easy_setopt(easy, CURLOPT_UPLOAD, 1L);
    curl_easy_setopt(easy, CURLOPT_READDATA, file);
    // The announced size must match the file that is read; up.bin is written with exactly
    // kFileSize bytes.
    curl_easy_setopt(easy, CURLOPT_INFILESIZE_LARGE, static_cast<curl_off_t>(kFileSize));
  } else {
    curl_easy_setopt(easy, CURLOPT_WRITEDATA, file);
  }
  return easy;
}

void BM_BareCurlDownload(benchmark::State& state) {
  Setup& s = Shared();
  std::string url = "ftp://" + s.server->Host() + "/big.bin";
  std::string target = platform::fs::OverlayFolder() + "/bare.bin";
  for (auto _ : state) {
    FILE* out = std::fopen(target.c_str(), "wb");
    if (curl_easy_perform(BareHandle(url, out, false)) != CURLE_OK) state.SkipWithError("download failed");
    // Closing flushes what stdio still buffers, so the timing covers the complete write.
    std::fclose(out);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kFileSize));
}
BENCHMARK(BM_BareCurlDownload)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_BareCurlUpload(benchmark::State& state) {
  Setup& s = Shared();
  std::string url = "ftp://" + s.server->Host() + "/bare-up.bin";
  std::string source = platform::fs::OverlayFolder() + "/up.bin";
  for (auto _ : state) {
    FILE* in = std::fopen(source.c_str(), "rb");
    if (curl_easy_perform(BareHandle(url, in, true)) != CURLE_OK) state.SkipWithError("upload failed");
    std::fclose(in);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kFileSize));
}
BENCHMARK(BM_BareCurlUpload)->Unit(benchmark::kMillisecond)->UseRealTime();

// One step of 3,072 bytes (the CPU column is the figure to watch).
void BM_ContinueFtpDownload(benchmark::State& state) {
  Shared();
  for (auto _ : state) {
    // Progress of -1 means that no stepped download is running, so a new one is started with the
    // timer stopped.
    if (FtpDownloadProgress() == -1) {
      state.PauseTiming();
      if (!DownloadFtpFileInSteps("big.bin", "steps.bin", 1)) state.SkipWithError(FtpErrorText());
      state.ResumeTiming();
    }
    ContinueFtpDownload(static_cast<int32_t>(state.range(0)));
  }
  // The iterations can run out in the middle of the file, so the unfinished download is ended
  // here.
  AbortFtpDownload();
}
// With full steps the file lasts 17,067 steps of 3,072 bytes, or 800 of 65,536, between restarts.
BENCHMARK(BM_ContinueFtpDownload)->Arg(3072)->Arg(65536);

}  // namespace

BENCHMARK_MAIN();
