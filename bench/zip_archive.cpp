// Zip member extraction against minizip on the same archive, directory reads
// and the throughput of the shrink, reduce and implode decoders.
#include <benchmark/benchmark.h>
#include <zlib.h>

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <unistd.h>
#include <vector>

#include "engine/world/zip/zip_archive.h"

#ifdef VALTORIA_BENCH_MINIZIP
#include <minizip/unzip.h>
#endif

namespace {

using namespace engine::world::zip;

// Zip fields are little-endian, low byte first: 0x04034b50 through Put32 becomes 50 4B 03 04.
// Put16 drops whatever lies above 16 bits.
void Put16(std::vector<uint8_t>& o, uint32_t v) { o.push_back(v & 0xFF), o.push_back((v >> 8) & 0xFF); }
void Put32(std::vector<uint8_t>& o, uint32_t v) { Put16(o, v & 0xFFFF), Put16(o, v >> 16); }

// An archive of `count` members of `size` bytes each, deflated (or stored).
std::vector<uint8_t> MakeArchive(int count, size_t size, bool deflated) {
  // The directory is collected apart, as it has to follow the last member.
  std::vector<uint8_t> out, central;
  // A fixed seed, so every run packs the same bytes and timings can be compared.
  uint32_t seed = 7;
  const char* words[] = {"brush ", "patch ", "shader ", "lightmap ", "{ map $lightmap }\n", "surfaceparm "};
  for (int i = 0; i < count; ++i) {
    std::string data;
    while (data.size() < size) {
      seed = seed * 214013 + 2531011;
      data += words[(seed >> 16) % 6];
      data += static_cast<char>('a' + (seed >> 20) % 26);
    }
    data.resize(size);
    std::vector<uint8_t> packed(data.begin(), data.end());
    if (deflated) {
      // The zeroed stream selects zlib's own allocators. The window bits of -15 ask for a raw
      // deflate stream without zlib header and checksum, which is what a zip member holds.
      z_stream z{};
      deflateInit2(&z, 6, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY);
      // With room for the worst case, the single deflate call with Z_FINISH can complete; the
      // buffer is cut to the real length afterwards.
      packed.resize(deflateBound(&z, size));
      z.next_in = reinterpret_cast<Bytef*>(data.data());
      z.avail_in = static_cast<uInt>(size);
      z.next_out = packed.data();
      z.avail_out = static_cast<uInt>(packed.size());
      deflate(&z, Z_FINISH);
      packed.resize(z.total_out);
      deflateEnd(&z);
    }
    uint32_t crc = crc32(0, reinterpret_cast<const Bytef*>(data.data()), static_cast<uInt>(size));
    std::string name = "members/m" + std::to_string(i) + ".bin";
    // Taken before the local header is written: the directory entry must point to that header's
    // first byte.
    uint32_t offset = static_cast<uint32_t>(out.size());
    // The local header and the directory entry share most of their fields, so one body writes
    // both. The directory entry alone adds the version that made it, the comment length, disk
    // number, attributes and the offset; the local one alone is followed by the data.
    for (auto* o : {&out, &central}) {
      bool local = o == &out;
      Put32(*o, local ? 0x04034b50 : 0x02014b50);
      if (!local) Put16(*o, 20);
      // Version 2.0 needed, no flags, method 8 (deflate) or 0 (stored), then time and date; 0x21
      // is 1 January 1980, the first date the format can hold.
      Put16(*o, 20), Put16(*o, 0), Put16(*o, deflated ? 8 : 0), Put16(*o, 0), Put16(*o, 0x21);
      Put32(*o, crc), Put32(*o, static_cast<uint32_t>(packed.size())), Put32(*o, static_cast<uint32_t>(size));
      Put16(*o, static_cast<uint32_t>(name.size())), Put16(*o, 0);
      if (!local) Put16(*o, 0), Put16(*o, 0), Put16(*o, 0), Put32(*o, 0), Put32(*o, offset);
      o->insert(o->end(), name.begin(), name.end());
      if (local) o->insert(o->end(), packed.begin(), packed.end());
    }
  }
  uint32_t start = static_cast<uint32_t>(out.size());
  out.insert(out.end(), central.begin(), central.end());
  // The end record holds the number of members twice, in 16 bits each, so count must stay below
  // 65,536.
  Put32(out, 0x06054b50), Put16(out, 0), Put16(out, 0), Put16(out, count), Put16(out, count);
  Put32(out, static_cast<uint32_t>(central.size())), Put32(out, start), Put16(out, 0);
  return out;
}

std::string WriteTemp(const std::string& name, const std::vector<uint8_t>& bytes) {
  // The process number keeps two runs at the same time from overwriting each other's archives.
  std::string path = "/tmp/valtoria_bench_" + std::to_string(::getpid()) + "_" + name;
  std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), bytes.size());
  return path;
}

const std::string& BigArchive() {
  static std::string path = WriteTemp("big.zip", MakeArchive(2000, 25 * 1024, true));
  return path;
}

void BM_ExtractEveryMember(benchmark::State& state) {
  // Fetched before the loop, so that packing the 2,000 members is not timed. The names below must
  // match those MakeArchive gives.
  const std::string& path = BigArchive();
  std::vector<std::string> names;
  for (int i = 0; i < 2000; ++i) names.push_back("members/m" + std::to_string(i) + ".bin");
  size_t bytes = 0;
  for (auto _ : state) {
    for (const auto& name : names) {
      std::vector<uint8_t> data;
      if (!ExtractArchiveMember(path, name, data)) state.SkipWithError("extraction failed");
      bytes += data.size();
    }
  }
  state.SetBytesProcessed(static_cast<int64_t>(bytes));
}
BENCHMARK(BM_ExtractEveryMember)->Unit(benchmark::kMillisecond);

#ifdef VALTORIA_BENCH_MINIZIP
void BM_MinizipEveryMember(benchmark::State& state) {
  const std::string& path = BigArchive();
  // As large as a member, so one read gets all of it.
  std::vector<uint8_t> buffer(25 * 1024);
  size_t bytes = 0;
  for (auto _ : state) {
    // Opened anew in each iteration, so reading the directory counts towards the time. Members are
    // then taken in directory order, without a search by name.
    unzFile zip = unzOpen64(path.c_str());
    for (int more = unzGoToFirstFile(zip); more == UNZ_OK; more = unzGoToNextFile(zip)) {
      unzOpenCurrentFile(zip);
      int got = unzReadCurrentFile(zip, buffer.data(), static_cast<unsigned>(buffer.size()));
      unzCloseCurrentFile(zip);
      bytes += got > 0 ? static_cast<size_t>(got) : 0;
    }
    unzClose(zip);
  }
  state.SetBytesProcessed(static_cast<int64_t>(bytes));
}
BENCHMARK(BM_MinizipEveryMember)->Unit(benchmark::kMillisecond);
#endif

void BM_ReadDirectoryOf10000(benchmark::State& state) {
  // Eight stored bytes a member leave little but headers: for m9999 a directory entry of 63 bytes
  // (46 and a name of 17).
  static std::string path = WriteTemp("dir.zip", MakeArchive(10000, 8, false));
  for (auto _ : state) {
    // Drops the archives held so far; otherwise later iterations could be answered from memory
    // without reading the directory.
    Archives().Clear();
    const auto& archive = Archives().Get(path);
    benchmark::DoNotOptimize(archive.directory.data());
  }
}
BENCHMARK(BM_ReadDirectoryOf10000)->Unit(benchmark::kMillisecond);

// The older methods, from the test archive that our own encoders wrote.
void Decoder(benchmark::State& state, const char* member) {
  static std::string path = std::string(VALTORIA_SOURCE_DIR) + "/tests/fixtures/zip/methods.zip";
  size_t bytes = 0;
  for (auto _ : state) {
    std::vector<uint8_t> data;
    if (!ExtractArchiveMember(path, member, data)) state.SkipWithError("extraction failed");
    // Counts unpacked bytes, so the methods are compared by their output, however well each one
    // packed.
    bytes += data.size();
  }
  state.SetBytesProcessed(static_cast<int64_t>(bytes));
}
void BM_Unshrink(benchmark::State& state) { Decoder(state, "shrunk.bin"); }
void BM_Unreduce(benchmark::State& state) { Decoder(state, "reduced4.bin"); }
void BM_Explode(benchmark::State& state) { Decoder(state, "imploded8k_literals.bin"); }
void BM_Inflate(benchmark::State& state) { Decoder(state, "deflated9.bin"); }
BENCHMARK(BM_Unshrink);
BENCHMARK(BM_Unreduce);
BENCHMARK(BM_Explode);
BENCHMARK(BM_Inflate);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  // Deleted only after the last benchmark has run, since BigArchive writes the file once and its
  // users share it.
  std::remove(BigArchive().c_str());
  return 0;
}
