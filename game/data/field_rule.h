#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// Table-driven reading of XML attributes into record fields (private to the
// data readers).
namespace game::data {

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
class FieldIndex {
 public:
  explicit FieldIndex(std::vector<FieldRule> rules);
  const FieldRule* Find(const char* key) const;

 private:
  struct Slot {
    uint32_t hash = 0;
    uint32_t length = 0;
    const FieldRule* rule = nullptr;  // null: empty slot
  };
  std::vector<FieldRule> rules_;
  std::vector<Slot> slots_;  // a power of two, at most half full
};

// Writes value into the field of record (a row of table rowNumber) as the
// rule says; reports through ReportDataError what it refuses or doubts.
void ApplyField(const FieldRule& rule, void* record, const char* value, int32_t rowNumber);

// Appends rules with their offsets moved by base (for a struct nested in a record).
void AppendShifted(std::vector<FieldRule>& to, const std::vector<FieldRule>& from, size_t base);

}  // namespace game::data
