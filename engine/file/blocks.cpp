/*
 * Unpacks length-prefixed blocks from a byte source into sinks. ReadFolderBlock takes each entry
 * in stream order (name length, name, size, bytes) and sends the bytes either to the sink's file
 * or to one that discards them. A refused name or a failed write does not stop the walk, because
 * the source must end up at the start of the next entry; a source that runs short does.
 */
#include "engine/file/blocks.h"

#include <cstring>
#include <vector>

#include "platform/fs.h"

namespace engine::file {
namespace {

// Assembles the value lowest byte first on any host: 01 02 00 00 is 513. On a short read `value`
// is left unset.
bool ReadU32(ByteSource& in, uint32_t& value) {
  uint8_t b[4];
  if (in.Read(b, 4) != 4) return false;
  value = static_cast<uint32_t>(b[0]) | static_cast<uint32_t>(b[1]) << 8 | static_cast<uint32_t>(b[2]) << 16 |
          static_cast<uint32_t>(b[3]) << 24;
  return true;
}

class NullSink : public ByteSink {
 public:
  bool Write(const void*, size_t) override { return true; }
};

// Passes bytes on until the target refuses one, then swallows the rest, so a
// failed file does not put the reader out of step.
class GuardSink : public ByteSink {
 public:
  explicit GuardSink(ByteSink* target) : target_(target) {}
  bool Write(const void* data, size_t size) override {
    if (target_ && !failed_ && !target_->Write(data, size)) failed_ = true;
    return true;
  }
  bool failed() const { return failed_; }

 private:
  ByteSink* target_;
  bool failed_ = false;
};

}  // namespace

bool ReadCheckedBlockSize(ByteSource& in, uint32_t& size) {
  return ReadU32(in, size) && size <= in.Remaining();
}

bool CopyBytes(ByteSource& in, ByteSink& out, uint64_t size) {
  uint8_t chunk[16384];
  while (size > 0) {
    size_t want = static_cast<size_t>(std::min<uint64_t>(size, sizeof chunk));
    if (in.Read(chunk, want) != want) return false;
    if (!out.Write(chunk, want)) return false;
    size -= want;
  }
  return true;
}

BlockResult ReadFolderBlock(ByteSource& in, FolderBlockSink& sink) {
  uint32_t rawCount;
  if (!ReadU32(in, rawCount)) return BlockResult::kTruncated;
  // The count is taken as signed, so a negative one runs no loop and gives kOk.
  int32_t count = static_cast<int32_t>(rawCount);
  NullSink drop;
  bool anyFailed = false;
  for (int32_t i = 0; i < count; ++i) {
    uint32_t rawLength;
    if (!ReadU32(in, rawLength)) return BlockResult::kTruncated;
    int32_t length = static_cast<int32_t>(rawLength);
    std::string name;
    const char* refusal = nullptr;
    if (length > 0) {
      if (static_cast<uint64_t>(length) > in.Remaining()) return BlockResult::kTruncated;
      if (length > kMaxBlockName) {
        if (!CopyBytes(in, drop, static_cast<uint64_t>(length))) return BlockResult::kTruncated;
        refusal = "name too long";
      } else {
        std::vector<char> raw(static_cast<size_t>(length));
        if (in.Read(raw.data(), raw.size()) != raw.size()) return BlockResult::kTruncated;
        // strnlen stops at the first zero, or at the stated length when the name carries none.
        name.assign(raw.data(), strnlen(raw.data(), raw.size()));
        if (name.empty()) {
          refusal = "empty name";
        } else if (!platform::fs::IsSafeRelativePath(name)) {
          refusal = "name leaves the folder";
        }
      }
    }
    uint32_t size;
    if (!ReadCheckedBlockSize(in, size)) return BlockResult::kTruncated;
    if (length <= 0 || refusal) {
      if (refusal) sink.Refused(name, refusal);
      if (!CopyBytes(in, drop, size)) return BlockResult::kTruncated;
      continue;
    }
    // BeginFile may return null; the guard then swallows the bytes without counting a failure, and
    // EndFile still gets true.
    GuardSink out(sink.BeginFile(name, size));
    if (!CopyBytes(in, out, size)) {
      sink.EndFile(false);
      return BlockResult::kTruncated;
    }
    sink.EndFile(!out.failed());
    anyFailed = anyFailed || out.failed();
  }
  return anyFailed ? BlockResult::kWriteFailed : BlockResult::kOk;
}

}  // namespace engine::file
