#pragma once
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/fs.h"

namespace engine::file {

// Where the block readers take their bytes from.
class ByteSource {
 public:
  virtual ~ByteSource() = default;
  // Reads up to `size` bytes; fewer at the end or after an error (see Failed).
  virtual size_t Read(void* data, size_t size) = 0;
  // The bytes left before the end (what a size read from the source is checked against).
  virtual uint64_t Remaining() const = 0;
  virtual bool Failed() const = 0;
};

// Where the block readers and writers put their bytes.
class ByteSink {
 public:
  virtual ~ByteSink() = default;
  virtual bool Write(const void* data, size_t size) = 0;
};

// A numbered file's handle: sequential reads or writes through a buffer, so
// that the game's four-byte values cost no system call each. A file is read
// or written, never both: the other direction fails.
class BufferedFile : public ByteSource, public ByteSink {
 public:
  // An existing host file for reading; null when it does not open.
  static std::unique_ptr<BufferedFile> OpenRead(const std::string& hostPath);
  // A new file in the overlay for writing (no link below the overlay is
  // entered); null when it exists or cannot be made.
  static std::unique_ptr<BufferedFile> Create(const std::string& gamePath);
  // A game path written through a replace-write: the old file stays whole
  // until Close succeeds. Null when the temporary file cannot be made.
  static std::unique_ptr<BufferedFile> Replace(const std::string& gamePath);

  ~BufferedFile() override;
  BufferedFile(const BufferedFile&) = delete;
  BufferedFile& operator=(const BufferedFile&) = delete;

  size_t Read(void* data, size_t size) override;
  uint64_t Remaining() const override;
  bool Failed() const override { return failed_; }
  bool Write(const void* data, size_t size) override;
  // Before the first read: drops a UTF-8 byte-order mark that starts the file
  // and says whether there was one. False (and nothing dropped) at any later point.
  bool SkipUtf8Mark();
  // A mark was dropped: the file's text is UTF-8.
  bool HadUtf8Mark() const { return utf8Mark_; }
  // Drops up to `size` bytes; the number dropped.
  uint64_t Skip(uint64_t size);
  // The file's size when it was opened (reading), or the bytes written so far.
  uint64_t Size() const { return writing_ ? written_ : size_; }
  // Flushes and closes (a replace-write is committed here); false when any
  // write failed, in which case a replace-write keeps the old file.
  bool Close();

 private:
  BufferedFile() = default;
  bool Flush();
  bool Fill();

  int fd_ = -1;
  bool writing_ = false;
  bool failed_ = false;
  bool utf8Mark_ = false;
  std::unique_ptr<platform::fs::ReplaceFile> replace_;
  std::vector<uint8_t> buffer_;
  size_t start_ = 0, end_ = 0;  // the unread (or unwritten) bytes of the buffer
  uint64_t size_ = 0, consumed_ = 0, written_ = 0;
};

// A byte span as a source (the fuzz targets and tests read blocks from memory).
class MemorySource : public ByteSource {
 public:
  MemorySource(const uint8_t* data, size_t size) : data_(data), size_(size) {}
  size_t Read(void* data, size_t size) override;
  uint64_t Remaining() const override { return size_ - position_; }
  bool Failed() const override { return false; }

 private:
  const uint8_t* data_;
  size_t size_;
  size_t position_ = 0;
};

}  // namespace engine::file
