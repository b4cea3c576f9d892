/*
 * Turns floats, texts and flags into the bytes of the game's files and back, on top of the Long
 * calls. A failed read is remembered in ok_, so every later read of that ByteReader fails as well.
 * Two further tests compare a file's version and build with the oldest ones still read.
 */
#include "game/data/binary_io.h"

#include <cstring>

namespace game::data {

void ByteWriter::Float(float value) {
  uint32_t raw;
  std::memcpy(&raw, &value, sizeof raw);
  Long(static_cast<int32_t>(raw));
}

void ByteWriter::Text(const char* text) {
  // A control byte inside the text would end it early on reading and throw
  // every later value out of step: the text is written up to it.
  for (const char* p = text; *p; ++p) {
    uint8_t c = static_cast<uint8_t>(*p);
    if (c < 32 && c != 9) break;
    bytes_.push_back(c);
  }
  bytes_.push_back(13);
  bytes_.push_back(10);
}

bool ByteReader::Float(float& value) {
  int32_t raw;
  if (!Long(raw)) return false;
  std::memcpy(&value, &raw, sizeof value);
  return true;
}

bool ByteReader::Flag(uint8_t& value) {
  int32_t raw;
  if (!Long(raw)) return false;
  value = ReadSavedFlag(raw);
  return true;
}

bool ByteReader::Skip(size_t n) {
  // pos_ never passes size_, so this subtraction can't wrap, whereas pos_ + n could overflow for a
  // huge n.
  if (!ok_ || size_ - pos_ < n) {
    ok_ = false;
    return false;
  }
  pos_ += n;
  return true;
}

bool ByteReader::Text(char* field, int width) {
  if (!ok_ || pos_ >= size_) {
    ok_ = false;
    return false;
  }
  int length = 0;
  while (pos_ < size_) {
    uint8_t c = data_[pos_++];
    if (c >= 32 || c == 9) {
      // With width 5, four characters are kept and the last place is left for the terminator.
      if (length < width - 1) field[length++] = static_cast<char>(c);
      continue;
    }
    if (c == 13 && pos_ < size_) ++pos_;
    break;
  }
  if (width > 0) field[length] = '\0';
  return true;
}

bool VersionAccepted(int32_t major, int32_t minor, int32_t patch) {
  if (major < 1) return false;
  if (major == 1 && minor < 3) return false;
  // 1.3.2 is refused here, while 1.3.3, 1.4.0 and 2.0.0 pass.
  if (major == 1 && minor == 3 && patch < 3) return false;
  return true;
}

bool BuildAccepted(int32_t build) { return build >= 37; }

}  // namespace game::data
