// Reads a file block from arbitrary bytes: the stated size must be checked
// against what is there before a single byte is copied.
#include <cstddef>
#include <cstdint>

#include "engine/file/blocks.h"

namespace {
class CountingSink : public engine::file::ByteSink {
 public:
  bool Write(const void*, size_t size) override {
    written += size;
    return true;
  }
  uint64_t written = 0;
};
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  engine::file::MemorySource source(data, size);
  uint32_t stated = 0;
  if (!engine::file::ReadCheckedBlockSize(source, stated)) return 0;
  CountingSink sink;
  if (!engine::file::CopyBytes(source, sink, stated) || sink.written != stated) __builtin_trap();
  return 0;
}
