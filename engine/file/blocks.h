#pragma once
#include <cstdint>
#include <string>

#include "engine/file/buffered_file.h"

// File blocks (a 32-bit size, then the bytes) and folder blocks (a 32-bit
// file count, then per file a 32-bit name length counting the zero, the name
// with its zero, and the file as a file block). Every size read is checked
// against the bytes left in the source before anything is made or written.
namespace engine::file {

// The longest name a folder block may carry, its zero included.
constexpr int32_t kMaxBlockName = 260;

enum class BlockResult {
  kOk,
  kTruncated,    // a size runs past the end of the source (nothing of that entry written)
  kWriteFailed,  // the sink refused bytes
};

// Reads a 32-bit file-block size and checks it against what the source has left.
bool ReadCheckedBlockSize(ByteSource& in, uint32_t& size);
// Copies exactly `size` bytes; false on a short read or a refused write.
bool CopyBytes(ByteSource& in, ByteSink& out, uint64_t size);

// Receives the files of a folder block as it is unpacked.
class FolderBlockSink {
 public:
  virtual ~FolderBlockSink() = default;
  // A file named `name` (relative, "\" between folders, already checked to
  // stay inside the folder) of `size` bytes; the sink for its bytes, or null
  // to drop them.
  virtual ByteSink* BeginFile(const std::string& name, uint32_t size) = 0;
  // The file's bytes are all there (`complete`) or the block ended early.
  virtual void EndFile(bool complete) = 0;
  // An entry whose name was refused ("..", absolute, a device, too long); its bytes are dropped.
  virtual void Refused(const std::string& name, const char* reason) = 0;
};

// Unpacks a folder block. Entries with a name length of 0 or less, or a
// refused name, are passed over with their bytes, so the stream stays in step.
BlockResult ReadFolderBlock(ByteSource& in, FolderBlockSink& sink);

}  // namespace engine::file
