#pragma once
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

// The values of the game's own binary files, as the engine's file library
// stores them: longs and floats of 4 bytes little-endian, a text as its
// characters followed by CR LF, a flag as a long 0 or 1.
namespace game::data {

// A long's 4 bytes, little-endian, at `to` / from `from`.
inline void StoreLong(uint8_t* to, int32_t value) {
  const uint32_t raw = static_cast<uint32_t>(value);
  to[0] = static_cast<uint8_t>(raw);
  to[1] = static_cast<uint8_t>(raw >> 8);
  to[2] = static_cast<uint8_t>(raw >> 16);
  to[3] = static_cast<uint8_t>(raw >> 24);
}
inline int32_t LoadLong(const uint8_t* from) {
  return static_cast<int32_t>(static_cast<uint32_t>(from[0]) | static_cast<uint32_t>(from[1]) << 8 |
                              static_cast<uint32_t>(from[2]) << 16 | static_cast<uint32_t>(from[3]) << 24);
}

class ByteWriter {
 public:
  void Long(int32_t value) {
    uint8_t bytes[4];
    StoreLong(bytes, value);
    bytes_.insert(bytes_.end(), bytes, bytes + 4);
  }
  void Float(float value);
  void Flag(uint8_t value) { Long(value); }
  void Text(const char* text);  // without its CR LF if it holds control bytes
  // Room for n more bytes at the end, to be filled by the caller (a block
  // of known size written in one go).
  uint8_t* Append(size_t n) {
    const size_t at = bytes_.size();
    bytes_.resize(at + n);
    return bytes_.data() + at;
  }
  const std::vector<uint8_t>& bytes() const { return bytes_; }
  std::vector<uint8_t>& bytes() { return bytes_; }

 private:
  std::vector<uint8_t> bytes_;
};

// A cursor over a file's bytes. Every read checks what remains first; a read
// past the end fails, leaves its target unchanged and makes the cursor fail
// for good, so a reader can read a whole section and test once.
class ByteReader {
 public:
  ByteReader(const uint8_t* data, size_t size) : data_(data), size_(size) {}
  explicit ByteReader(const std::vector<uint8_t>& bytes) : ByteReader(bytes.data(), bytes.size()) {}

  bool Long(int32_t& value) {
    if (!ok_ || size_ - pos_ < 4) {
      ok_ = false;
      return false;
    }
    value = LoadLong(data_ + pos_);
    pos_ += 4;
    return true;
  }
  bool Float(float& value);
  // A long equal to 1 gives 1, every other value 0.
  bool Flag(uint8_t& value);
  // A text runs to the first control byte other than tab; a CR takes the
  // byte after it along. Cut to width - 1 characters, the stream stays in step.
  bool Text(char* field, int width);
  template <int N>
  bool Text(char (&field)[N]) {
    return Text(field, N);
  }

  // Passes over n bytes; fails (for good) when fewer remain.
  bool Skip(size_t n);
  // The next n bytes, passed over (a block of known size read in one go);
  // null, failing for good, when fewer remain.
  const uint8_t* Take(size_t n) { return Skip(n) ? data_ + (pos_ - n) : nullptr; }

  bool ok() const { return ok_; }
  bool AtEnd() const { return pos_ >= size_; }
  size_t Remaining() const { return size_ - pos_; }
  size_t Position() const { return pos_; }

 private:
  const uint8_t* data_;
  size_t size_;
  size_t pos_ = 0;
  bool ok_ = true;
};

// 1 when the value is 1, else 0: how every saved flag is read back.
inline uint8_t ReadSavedFlag(int32_t value) { return value == 1 ? 1 : 0; }

// The values of a block of known size, written into room made for all of
// them (ByteWriter::Append) or read from bytes taken at once
// (ByteReader::Take): the end is checked, or the buffer grown, once a
// block instead of at every value.
class BlockWriter {
 public:
  explicit BlockWriter(uint8_t* at) : at_(at) {}
  void Long(int32_t value) {
    StoreLong(at_, value);
    at_ += 4;
  }
  void Flag(uint8_t value) { Long(value); }
  void Float(float value) {
    int32_t raw;
    std::memcpy(&raw, &value, sizeof raw);
    Long(raw);
  }

 private:
  uint8_t* at_;
};

class BlockReader {
 public:
  explicit BlockReader(const uint8_t* at) : at_(at) {}
  void Long(int32_t& value) {
    value = LoadLong(at_);
    at_ += 4;
  }
  void Flag(uint8_t& value) {
    int32_t raw;
    Long(raw);
    value = ReadSavedFlag(raw);
  }
  void Float(float& value) {
    int32_t raw;
    Long(raw);
    std::memcpy(&value, &raw, sizeof value);
  }

 private:
  const uint8_t* at_;
};

// The version that this program writes into savegames and order files.
constexpr int32_t kVersionMajor = 1, kVersionMinor = 4, kVersionPatch = 0, kVersionBuild = 38;

// Files from version 1.3.3 on are read; files with a build also need build 37 or later.
bool VersionAccepted(int32_t major, int32_t minor, int32_t patch);
bool BuildAccepted(int32_t build);

}  // namespace game::data
