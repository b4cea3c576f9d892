/*
 * Gives sequential reads or writes through one 64 KiB buffer. When reading, start_ to end_ is what
 * has been fetched but not handed out; when writing, 0 to end_ is what has not reached the file. A
 * written file sits either on a descriptor or on a replace-write object, and Flush picks between
 * them. An I/O failure sets failed_, which is not cleared again, and the result of a write is
 * known only after Close.
 */
#include "engine/file/buffered_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace engine::file {
namespace {
constexpr size_t kBufferSize = 64 * 1024;
}

std::unique_ptr<BufferedFile> BufferedFile::OpenRead(const std::string& hostPath) {
  int fd = ::open(hostPath.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return nullptr;
  struct stat st;
  // The open descriptor is examined, not the path, so type and size belong to the very file that
  // will be read. Anything but a regular file is refused.
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    return nullptr;
  }
  std::unique_ptr<BufferedFile> file(new BufferedFile);
  file->fd_ = fd;
  file->size_ = static_cast<uint64_t>(st.st_size);
  file->buffer_.resize(kBufferSize);
  return file;
}

std::unique_ptr<BufferedFile> BufferedFile::Create(const std::string& gamePath) {
  int fd = platform::fs::CreateNewFile(gamePath);
  if (fd < 0) return nullptr;
  std::unique_ptr<BufferedFile> file(new BufferedFile);
  file->fd_ = fd;
  file->writing_ = true;
  file->buffer_.resize(kBufferSize);
  return file;
}

std::unique_ptr<BufferedFile> BufferedFile::Replace(const std::string& gamePath) {
  auto replace = std::make_unique<platform::fs::ReplaceFile>();
  if (!replace->Open(gamePath)) return nullptr;
  std::unique_ptr<BufferedFile> file(new BufferedFile);
  // fd_ stays -1 on this route, which is why Write accepts either a descriptor or replace_.
  file->replace_ = std::move(replace);
  file->writing_ = true;
  file->buffer_.resize(kBufferSize);
  return file;
}

BufferedFile::~BufferedFile() { Close(); }

// Call only with the buffer used up, since it discards the contents. False means end of file or an
// error; failed_ tells them apart.
bool BufferedFile::Fill() {
  start_ = end_ = 0;
  for (;;) {
    ssize_t got = ::read(fd_, buffer_.data(), buffer_.size());
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) {
      failed_ = true;
      return false;
    }
    end_ = static_cast<size_t>(got);
    return got > 0;
  }
}

size_t BufferedFile::Read(void* data, size_t size) {
  if (writing_ || fd_ < 0) {
    failed_ = true;
    return 0;
  }
  uint8_t* out = static_cast<uint8_t*>(data);
  size_t done = 0;
  while (done < size) {
    if (start_ == end_ && !Fill()) break;
    size_t take = std::min(size - done, end_ - start_);
    std::memcpy(out + done, buffer_.data() + start_, take);
    start_ += take;
    done += take;
  }
  // Counts bytes handed out, not bytes fetched, so Remaining stays right while data waits in the
  // buffer.
  consumed_ += done;
  return done;
}

bool BufferedFile::SkipUtf8Mark() {
  if (writing_ || fd_ < 0 || consumed_ != 0) return false;
  if (start_ == end_ && !Fill()) return false;
  static const uint8_t kMark[3] = {0xEF, 0xBB, 0xBF};
  // With no mark, the bytes just fetched stay in the buffer for the next Read.
  if (end_ - start_ < 3 || std::memcmp(buffer_.data() + start_, kMark, 3) != 0) return false;
  start_ += 3;
  consumed_ += 3;
  utf8Mark_ = true;
  return true;
}

uint64_t BufferedFile::Skip(uint64_t size) {
  uint8_t scratch[4096];
  uint64_t done = 0;
  while (done < size) {
    size_t want = static_cast<size_t>(std::min<uint64_t>(size - done, sizeof scratch));
    size_t got = Read(scratch, want);
    done += got;
    if (got < want) break;
  }
  return done;
}

uint64_t BufferedFile::Remaining() const {
  if (writing_) return 0;
  return consumed_ < size_ ? size_ - consumed_ : 0;
}

// write may take fewer bytes than asked, so the loop goes on until all are out. The buffer is
// emptied even on failure, and that data is lost.
bool BufferedFile::Flush() {
  if (end_ == 0) return !failed_;
  bool ok = !failed_;
  if (ok && replace_) {
    ok = replace_->Write(buffer_.data(), end_);
  } else if (ok) {
    const uint8_t* p = buffer_.data();
    size_t left = end_;
    while (left > 0) {
      ssize_t n = ::write(fd_, p, left);
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) {
        ok = false;
        break;
      }
      p += n;
      left -= static_cast<size_t>(n);
    }
  }
  end_ = 0;
  if (!ok) failed_ = true;
  return ok;
}

bool BufferedFile::Write(const void* data, size_t size) {
  if (!writing_ || failed_ || (fd_ < 0 && !replace_)) {
    failed_ = true;
    return false;
  }
  const uint8_t* in = static_cast<const uint8_t*>(data);
  while (size > 0) {
    if (end_ == buffer_.size() && !Flush()) return false;
    size_t take = std::min(size, buffer_.size() - end_);
    std::memcpy(buffer_.data() + end_, in, take);
    end_ += take;
    in += take;
    size -= take;
    written_ += take;
  }
  return true;
}

// A second call, such as the destructor's, finds nothing left to flush, close or commit. The
// destructor drops the result, so a caller that needs it must call Close itself.
bool BufferedFile::Close() {
  bool ok = true;
  if (writing_) ok = Flush();
  if (fd_ >= 0) {
    ok = (::close(fd_) == 0) && ok;
    fd_ = -1;
  }
  if (replace_) {
    ok = ok && replace_->Commit();
    replace_->Abandon();
    replace_.reset();
  }
  return ok && !failed_;
}

size_t MemorySource::Read(void* data, size_t size) {
  size_t take = std::min(size, size_ - position_);
  if (take) std::memcpy(data, data_ + position_, take);
  position_ += take;
  return take;
}

}  // namespace engine::file
