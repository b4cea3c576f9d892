// Unpacks a folder block from arbitrary bytes into a sink that only checks:
// every name handed out must stay inside the target folder.
#include <cstddef>
#include <cstdint>

#include "engine/file/blocks.h"
#include "platform/fs.h"

namespace {
class CheckingSink : public engine::file::FolderBlockSink, public engine::file::ByteSink {
 public:
  engine::file::ByteSink* BeginFile(const std::string& name, uint32_t) override {
    if (name.empty() || !platform::fs::IsSafeRelativePath(name)) __builtin_trap();
    return this;
  }
  void EndFile(bool) override {}
  void Refused(const std::string&, const char*) override {}
  bool Write(const void*, size_t) override { return true; }
};
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  engine::file::MemorySource source(data, size);
  CheckingSink sink;
  engine::file::ReadFolderBlock(source, sink);
  return 0;
}
