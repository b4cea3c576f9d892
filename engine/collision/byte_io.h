#pragma once
#include <cstdint>
#include <cstring>
#include <span>
#include <vector>

#include "engine/collision/collision_math.h"

// Little-endian byte streams for the collision file. The reader is a cursor
// over a span: every read checks what remains first, and a failed read sets
// the failure flag, returns zero and leaves the cursor where it was.
namespace engine::collision {

class ByteWriter {
 public:
  void Byte(uint8_t value) { bytes_.push_back(value); }
  void UInt16(uint16_t value) {
    bytes_.push_back(static_cast<uint8_t>(value & 0xFF));
    bytes_.push_back(static_cast<uint8_t>(value >> 8));
  }
  void Int32(int32_t value) {
    uint32_t u = static_cast<uint32_t>(value);
    for (int i = 0; i < 4; ++i) bytes_.push_back(static_cast<uint8_t>((u >> (8 * i)) & 0xFF));
  }
  void Float(float value) {
    uint32_t u = 0;
    std::memcpy(&u, &value, 4);
    Int32(static_cast<int32_t>(u));
  }
  void Vector(const Vector3& v) {
    Float(v.x);
    Float(v.y);
    Float(v.z);
  }
  void Raw(const char* text, size_t size) {
    for (size_t i = 0; i < size; ++i) bytes_.push_back(static_cast<uint8_t>(text[i]));
  }
  const std::vector<uint8_t>& Bytes() const { return bytes_; }

 private:
  std::vector<uint8_t> bytes_;
};

class ByteReader {
 public:
  explicit ByteReader(std::span<const uint8_t> bytes) : bytes_(bytes) {}

  size_t Remaining() const { return bytes_.size() - position_; }
  bool Failed() const { return failed_; }
  bool AtEnd() const { return position_ == bytes_.size(); }

  uint8_t Byte() {
    if (!Have(1)) return 0;
    return bytes_[position_++];
  }
  uint16_t UInt16() {
    if (!Have(2)) return 0;
    uint16_t value = static_cast<uint16_t>(bytes_[position_] | (bytes_[position_ + 1] << 8));
    position_ += 2;
    return value;
  }
  int32_t Int32() {
    if (!Have(4)) return 0;
    uint32_t u = 0;
    for (int i = 0; i < 4; ++i) u |= static_cast<uint32_t>(bytes_[position_ + i]) << (8 * i);
    position_ += 4;
    return static_cast<int32_t>(u);
  }
  float Float() {
    if (!Have(4)) return 0.0f;
    uint32_t u = static_cast<uint32_t>(Int32());
    float value = 0.0f;
    std::memcpy(&value, &u, 4);
    return value;
  }
  Vector3 Vector() {
    if (!Have(12)) return Vector3{};
    float x = Float();
    float y = Float();
    float z = Float();
    return Vector3{x, y, z};
  }
  // True when count records of the size still fit (counted in 64 bits).
  bool Fits(int64_t count, int64_t size) const {
    return count >= 0 && size >= 0 && count * size <= static_cast<int64_t>(Remaining());
  }
  void Fail() { failed_ = true; }

 private:
  bool Have(size_t n) {
    if (failed_ || Remaining() < n) {
      failed_ = true;
      return false;
    }
    return true;
  }

  std::span<const uint8_t> bytes_;
  size_t position_ = 0;
  bool failed_ = false;
};

}  // namespace engine::collision
