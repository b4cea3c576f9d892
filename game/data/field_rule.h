#pragma once
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "engine/commands/text.h"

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
// is found by one comparison of its length and two words, without hashing
// it. The guesses change as keys are asked (one reader at a time, as the XML
// reader is); what Find returns never depends on them.
class FieldIndex {
 public:
  explicit FieldIndex(std::vector<FieldRule> rules);
  FieldIndex(const FieldIndex&) = delete;
  FieldIndex& operator=(const FieldIndex&) = delete;

  // key holds length bytes and a terminating zero.
  const FieldRule* Find(const char* key, uint32_t length) const {
    const Entry* entry = FindEntry(key, length);
    return entry ? entry->rule : nullptr;
  }
  // The number (low) of the rule for key; none when there is no rule.
  int32_t FindNumber(const char* key, uint32_t length, int32_t none) const {
    const Entry* entry = FindEntry(key, length);
    return entry ? entry->number : none;
  }
  const FieldRule* Find(const char* key) const { return Find(key, static_cast<uint32_t>(std::strlen(key))); }

 private:
  // A text of length bytes as two words that hold all of it up to sixteen
  // bytes: eight-byte words at its start and its end (which overlap below
  // sixteen), four-byte ones below eight, and below four its first, middle
  // and last byte. Texts of one length are equal when their words are, up
  // to sixteen bytes.
  struct Words {
    uint64_t head = 0;
    uint64_t tail = 0;
  };
  static Words WordsOf(const char* text, uint32_t length) {
    Words w;
    if (length >= 8) {
      std::memcpy(&w.head, text, 8);
      std::memcpy(&w.tail, text + length - 8, 8);
    } else if (length >= 4) {
      uint32_t head, tail;
      std::memcpy(&head, text, 4);
      std::memcpy(&tail, text + length - 4, 4);
      w.head = head;
      w.tail = tail;
    } else if (length > 0) {
      const auto* b = reinterpret_cast<const unsigned char*>(text);
      w.head = b[0] | (b[length / 2] << 8) | (b[length - 1] << 16);
    }
    return w;
  }
  struct Entry {
    Words words;
    uint32_t length = 0;
    uint32_t hash = 0;
    const FieldRule* rule = nullptr;
    int32_t number = 0;           // the rule's low
    const Entry* next = nullptr;  // the entry found after this one last time
  };
  const Entry* FindEntry(const char* key, uint32_t length) const {
    const Entry* guess = expected_;
    if (guess && guess->length == length) {
      const Words words = WordsOf(key, length);
      if (words.head == guess->words.head && words.tail == guess->words.tail &&
          (length <= 16 || std::memcmp(key, guess->rule->key, length) == 0)) {
        Found(guess);
        return guess;
      }
    }
    return FindAndGuess(key, length);
  }
  void Found(const Entry* entry) const {
    last_ = entry;
    expected_ = entry->next;
  }
  // The hashed lookup, which also records its result as the guess after the last.
  const Entry* FindAndGuess(const char* key, uint32_t length) const;

  std::vector<FieldRule> rules_;
  // One entry per rule; next changes as keys are found.
  mutable std::vector<Entry> entries_;
  std::vector<uint32_t> slots_;  // entry number + 1 (0: empty); a power of two, at most half full
  mutable const Entry* last_ = nullptr;      // the entry found last
  mutable const Entry* expected_ = nullptr;  // the entry found after it last time
};

// A plain integer of one to seven digits, with or without a minus sign, is
// exact in a float: it reads here as StringToFloat and StringToFloatValue
// read it, without their call. False for any other text, and for a negative
// zero (which reads as -0.0f). text holds length bytes and a terminating zero.
inline bool ReadPlainInteger(const char* text, uint32_t length, int32_t& value) {
  if (length == 1) {  // the most common value of all
    const auto d = static_cast<uint32_t>(static_cast<unsigned char>(text[0]) - '0');
    value = static_cast<int32_t>(d);
    return d <= 9;
  }
  const bool negative = text[0] == '-';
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

// A number field's value, as StringToFloat and StringToFloatValue read the
// text of length bytes.
inline int32_t IntegerValue(const char* text, uint32_t length) {
  int32_t v;
  return ReadPlainInteger(text, length, v) ? v : StringToFloat(text);
}
inline float FloatValue(const char* text, uint32_t length) {
  int32_t v;
  return ReadPlainInteger(text, length, v) ? static_cast<float>(v) : StringToFloatValue(text);
}

// What ApplyField refuses or doubts, reported through ReportDataError.
void ReportOutsideRange(const FieldRule& rule, int32_t value, int32_t rowNumber);
void ReportBelowOne(const FieldRule& rule, int32_t value, int32_t rowNumber);

// Writes value (valueLength bytes before its terminating zero) into the
// field of record (a row of table rowNumber) as the rule says; reports what
// it refuses or doubts.
[[gnu::always_inline]] inline void ApplyField(const FieldRule& rule, void* record, const char* value,
                                              uint32_t valueLength, int32_t rowNumber) {
  char* field = static_cast<char*>(record) + rule.offset;
  switch (rule.kind) {
    case FieldKind::Int: {
      const int32_t v = IntegerValue(value, valueLength);
      std::memcpy(field, &v, sizeof v);
      break;
    }
    case FieldKind::Float: {
      const float v = FloatValue(value, valueLength);
      std::memcpy(field, &v, sizeof v);
      break;
    }
    case FieldKind::Text: {
      if (rule.size == 0) break;
      const uint32_t n = valueLength < rule.size ? valueLength : rule.size - 1;
      std::memcpy(field, value, n);
      field[n] = '\0';
      break;
    }
    case FieldKind::FlagOne:
      *reinterpret_cast<uint8_t*>(field) = IntegerValue(value, valueLength) == 1 ? 1 : 0;
      break;
    case FieldKind::FlagYes:
      *reinterpret_cast<uint8_t*>(field) = valueLength == 3 && std::memcmp(value, "yes", 3) == 0 ? 1 : 0;
      break;
    case FieldKind::Index: {
      const int32_t v = IntegerValue(value, valueLength);
      if (v < rule.low || v > rule.high) {
        ReportOutsideRange(rule, v, rowNumber);
        break;
      }
      std::memcpy(field, &v, sizeof v);
      break;
    }
    case FieldKind::Divisor: {
      const int32_t v = IntegerValue(value, valueLength);
      if (v < 1) ReportBelowOne(rule, v, rowNumber);
      std::memcpy(field, &v, sizeof v);
      break;
    }
    case FieldKind::Own:
      break;
  }
}
// The same for a value whose length is not known.
void ApplyField(const FieldRule& rule, void* record, const char* value, int32_t rowNumber);

// Appends rules with their offsets moved by base (for a struct nested in a record).
void AppendShifted(std::vector<FieldRule>& to, const std::vector<FieldRule>& from, size_t base);

}  // namespace game::data
