#pragma once
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

// Table-driven reading of XML attributes into record fields (private to the
// data readers).
namespace game::data {

// A name compared with a key. The names a reader meets mostly differ from
// its keys in the first or second byte: those are compared in line.
inline bool IsKey(const char* name, const char* key) {
  if (name[0] != key[0]) return false;
  if (name[0] == '\0') return true;
  return name[1] == key[1] && std::strcmp(name + 1, key + 1) == 0;
}

enum class FieldKind : uint8_t {
  Int,       // decimal text read as float, truncated toward zero
  Float,     //
  Text,      // copied, cut to the field's width minus one
  FlagOne,   // byte 1 when the number is 1, else 0
  FlagYes,   // byte 1 when the text is "yes", else 0
  Index,     // integer that must lie in [low, high]; otherwise reported and not stored
  Divisor,   // integer that others divide by: stored, reported when below 1
  Own,       // read by the reader itself, which numbered the key in low; ApplyField ignores it
};

struct FieldRule {
  const char* key;
  FieldKind kind;
  uint32_t offset;
  uint32_t size;
  int32_t low = 0;
  int32_t high = 0;
};

#define VALTORIA_FIELD(Record, kind, field) \
  ::game::data::FieldRule { #field, kind, offsetof(Record, field), sizeof(Record::field) }
#define VALTORIA_KEYED(Record, key, kind, field) \
  ::game::data::FieldRule { key, kind, offsetof(Record, field), sizeof(Record::field) }
#define VALTORIA_OWN(key, number) \
  ::game::data::FieldRule { key, ::game::data::FieldKind::Own, 0, 0, number }
#define VALTORIA_INDEX(Record, field, low, high)                                                             \
  ::game::data::FieldRule {                                                                                 \
    #field, ::game::data::FieldKind::Index, offsetof(Record, field), sizeof(Record::field), low, high \
  }

// Key -> field lookup of one record kind: an open-addressed table, since a
// data file asks it once for every attribute it holds. Of rules with the same
// key the first is found.
//
// The rows of a table repeat their keys in the same order, so each rule also
// remembers the rule found after it last time: a key that matches that guess
// is found by one comparison, without measuring or hashing it. The guesses
// change as keys are asked (one reader at a time, as the XML reader is);
// what Find returns never depends on them.
class FieldIndex {
 public:
  explicit FieldIndex(std::vector<FieldRule> rules);
  // key holds length bytes and a terminating zero.
  const FieldRule* Find(const char* key, uint32_t length) const {
    if (last_ != kNoGuess) {
      const uint32_t guess = next_[last_];
      if (guess != kNoGuess && lengths_[guess] == length && SameKey(key, rules_[guess].key, length)) {
        last_ = guess;
        return &rules_[guess];
      }
    }
    return FindAndGuess(key, length);
  }
  const FieldRule* Find(const char* key) const { return Find(key, static_cast<uint32_t>(std::strlen(key))); }

  // Whether a and b, both at least n bytes long, have the same first n
  // bytes: keys of up to sixteen bytes as two overlapping words.
  static bool SameKey(const char* a, const char* b, size_t n) {
    if (n >= 8 && n <= 16) return SameEnds<uint64_t>(a, b, n);
    if (n >= 4 && n < 8) return SameEnds<uint32_t>(a, b, n);
    if (n < 4) {
      for (size_t i = 0; i < n; ++i) {
        if (a[i] != b[i]) return false;
      }
      return true;
    }
    return std::memcmp(a, b, n) == 0;
  }

 private:
  struct Slot {
    uint32_t hash = 0;
    uint32_t length = 0;
    const FieldRule* rule = nullptr;  // null: empty slot
  };
  template <typename Word>
  static bool SameEnds(const char* a, const char* b, size_t n) {
    Word a0, a1, b0, b1;
    std::memcpy(&a0, a, sizeof(Word));
    std::memcpy(&b0, b, sizeof(Word));
    std::memcpy(&a1, a + n - sizeof(Word), sizeof(Word));
    std::memcpy(&b1, b + n - sizeof(Word), sizeof(Word));
    return ((a0 ^ b0) | (a1 ^ b1)) == 0;
  }
  // The hashed lookup, which also records its result as the guess after the last.
  const FieldRule* FindAndGuess(const char* key, uint32_t length) const;
  const FieldRule* Lookup(const char* key, uint32_t length) const;

  std::vector<FieldRule> rules_;
  std::vector<uint32_t> lengths_;  // of each rule's key
  std::vector<Slot> slots_;        // a power of two, at most half full
  // Per rule, the rule found after it last time (kNoGuess: none yet); and
  // the rule found last.
  static constexpr uint32_t kNoGuess = UINT32_MAX;
  mutable std::vector<uint32_t> next_;
  mutable uint32_t last_ = kNoGuess;
};

// A plain integer of one to seven digits, with or without a minus sign, is
// exact in a float: it reads here as StringToFloat and StringToFloatValue
// read it, without their call. False for any other text, and for a negative
// zero (which reads as -0.0f). text holds length bytes and a terminating zero.
inline bool ReadPlainInteger(const char* text, uint32_t length, int32_t& value) {
  const bool negative = length > 1 && text[0] == '-';
  const uint32_t digits = length - (negative ? 1 : 0);
  if (digits < 1 || digits > 7) return false;
  int32_t n = 0;
  for (uint32_t i = length - digits; i < length; ++i) {
    const auto d = static_cast<uint32_t>(static_cast<unsigned char>(text[i]) - '0');
    if (d > 9) return false;
    n = n * 10 + static_cast<int32_t>(d);
  }
  if (negative && n == 0) return false;
  value = negative ? -n : n;
  return true;
}

// Writes value into the field of record (a row of table rowNumber) as the
// rule says; reports through ReportDataError what it refuses or doubts.
void ApplyField(const FieldRule& rule, void* record, const char* value, int32_t rowNumber);
// The same for a value of valueLength bytes before its terminating zero.
void ApplyField(const FieldRule& rule, void* record, const char* value, uint32_t valueLength, int32_t rowNumber);

// A number field's value, as StringToFloat and StringToFloatValue read the
// text of length bytes.
int32_t IntegerValue(const char* text, uint32_t length);
float FloatValue(const char* text, uint32_t length);

// Appends rules with their offsets moved by base (for a struct nested in a record).
void AppendShifted(std::vector<FieldRule>& to, const std::vector<FieldRule>& from, size_t base);

}  // namespace game::data
