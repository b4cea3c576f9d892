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
  const FieldRule* Find(const char* key) const {
    if (last_ != kNoGuess) {
      const uint32_t guess = next_[last_];
      if (guess != kNoGuess && IsGuessedKey(key, rules_[guess].key, lengths_[guess])) {
        last_ = guess;
        return &rules_[guess];
      }
    }
    return FindAndGuess(key);
  }

 private:
  struct Slot {
    uint32_t hash = 0;
    uint32_t length = 0;
    const FieldRule* rule = nullptr;  // null: empty slot
  };
  // Whether key is the text of guess (length bytes): byte by byte, so that a
  // shorter key is never read past its end; a different key mostly differs
  // in its first byte.
  static bool IsGuessedKey(const char* key, const char* guess, uint32_t length) {
    for (uint32_t i = 0; i < length; ++i) {
      if (key[i] != guess[i]) return false;
    }
    return key[length] == '\0';
  }
  // The hashed lookup, which also records its result as the guess after the last.
  const FieldRule* FindAndGuess(const char* key) const;
  const FieldRule* Lookup(const char* key) const;

  std::vector<FieldRule> rules_;
  std::vector<uint32_t> lengths_;  // of each rule's key
  std::vector<Slot> slots_;        // a power of two, at most half full
  // Per rule, the rule found after it last time (kNoGuess: none yet); and
  // the rule found last.
  static constexpr uint32_t kNoGuess = UINT32_MAX;
  mutable std::vector<uint32_t> next_;
  mutable uint32_t last_ = kNoGuess;
};

// Writes value into the field of record (a row of table rowNumber) as the
// rule says; reports through ReportDataError what it refuses or doubts.
void ApplyField(const FieldRule& rule, void* record, const char* value, int32_t rowNumber);

// Appends rules with their offsets moved by base (for a struct nested in a record).
void AppendShifted(std::vector<FieldRule>& to, const std::vector<FieldRule>& from, size_t base);

}  // namespace game::data
