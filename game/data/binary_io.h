#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// The values of the game's own binary files, as the engine's file library
// stores them: longs and floats of 4 bytes little-endian, a text as its
// characters followed by CR LF, a flag as a long 0 or 1.
namespace game::data {

class ByteWriter {
 public:
  void Long(int32_t value) {
    const uint32_t raw = static_cast<uint32_t>(value);
    const uint8_t bytes[4] = {static_cast<uint8_t>(raw), static_cast<uint8_t>(raw >> 8),
                              static_cast<uint8_t>(raw >> 16), static_cast<uint8_t>(raw >> 24)};
    bytes_.insert(bytes_.end(), bytes, bytes + 4);
  }
  void Float(float value);
  void Flag(uint8_t value) { Long(value); }
  void Text(const char* text);  // without its CR LF if it holds control bytes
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
    const uint8_t* p = data_ + pos_;
    value = static_cast<int32_t>(static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
                                 static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[3]) << 24);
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
uint8_t ReadSavedFlag(int32_t value);

// The version that this program writes into savegames and order files.
constexpr int32_t kVersionMajor = 1, kVersionMinor = 4, kVersionPatch = 0, kVersionBuild = 38;

// Files from version 1.3.3 on are read; files with a build also need build 37 or later.
bool VersionAccepted(int32_t major, int32_t minor, int32_t patch);
bool BuildAccepted(int32_t build);

}  // namespace game::data
