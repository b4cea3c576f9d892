#include "game/data/field_rule.h"

#include <cstring>

#include "engine/commands/text.h"
#include "game/data/tables.h"
#include "game/data/xml_reader.h"
#include "platform/data_error.h"

namespace game::data {

namespace {

// The key's length and a hash of it, its first and its last four bytes: the
// field names of one record differ there. Keys are short: a plain loop
// measures them faster than a call.
uint32_t HashKey(const char* key, uint32_t& length) {
  size_t n = 0;
  while (key[n]) ++n;
  length = static_cast<uint32_t>(n);
  uint32_t head = 0;
  uint32_t tail = 0;
  if (n >= 4) {
    std::memcpy(&head, key, 4);
    std::memcpy(&tail, key + n - 4, 4);
  } else {
    std::memcpy(&head, key, n);
  }
  uint32_t hash = (head * 0x9E3779B1u) ^ (tail * 0x85EBCA77u) ^ (length * 0xC2B2AE3Du);
  return hash ^ (hash >> 15);
}

// Equal first and last words: the whole of a key from one to two words long.
template <typename Word>
bool SameEnds(const char* a, const char* b, size_t n) {
  Word a0, a1, b0, b1;
  std::memcpy(&a0, a, sizeof(Word));
  std::memcpy(&b0, b, sizeof(Word));
  std::memcpy(&a1, a + n - sizeof(Word), sizeof(Word));
  std::memcpy(&b1, b + n - sizeof(Word), sizeof(Word));
  return a0 == b0 && a1 == b1;
}

// Equal bytes over the length.
bool SameKey(const char* a, const char* b, size_t n) {
  if (n >= 8 && n <= 16) return SameEnds<uint64_t>(a, b, n);
  if (n >= 4 && n < 8) return SameEnds<uint32_t>(a, b, n);
  return std::memcmp(a, b, n) == 0;
}

}  // namespace

FieldIndex::FieldIndex(std::vector<FieldRule> rules)
    : rules_(std::move(rules)), next_(rules_.size(), kNoGuess) {
  lengths_.reserve(rules_.size());
  for (const FieldRule& rule : rules_) lengths_.push_back(static_cast<uint32_t>(std::strlen(rule.key)));
  size_t size = 8;
  while (size < rules_.size() * 2) size *= 2;
  slots_.resize(size);
  const size_t mask = size - 1;
  for (const FieldRule& rule : rules_) {
    uint32_t length = 0;
    const uint32_t hash = HashKey(rule.key, length);
    for (size_t i = hash & mask;; i = (i + 1) & mask) {
      Slot& slot = slots_[i];
      if (!slot.rule) {
        slot = Slot{hash, length, &rule};
        break;
      }
      if (slot.hash == hash && slot.length == length && SameKey(slot.rule->key, rule.key, length)) break;
    }
  }
}

const FieldRule* FieldIndex::FindAndGuess(const char* key) const {
  const FieldRule* rule = Lookup(key);
  if (rule) {
    const auto found = static_cast<uint32_t>(rule - rules_.data());
    if (last_ != kNoGuess) next_[last_] = found;
    last_ = found;
  }
  return rule;
}

const FieldRule* FieldIndex::Lookup(const char* key) const {
  uint32_t length = 0;
  const uint32_t hash = HashKey(key, length);
  const size_t mask = slots_.size() - 1;
  for (size_t i = hash & mask;; i = (i + 1) & mask) {
    const Slot& slot = slots_[i];
    if (!slot.rule) return nullptr;
    if (slot.hash == hash && slot.length == length && SameKey(slot.rule->key, key, length)) {
      return slot.rule;
    }
  }
}

void AppendShifted(std::vector<FieldRule>& to, const std::vector<FieldRule>& from, size_t base) {
  for (FieldRule rule : from) {
    rule.offset += static_cast<uint32_t>(base);
    to.push_back(rule);
  }
}

void ApplyField(const FieldRule& rule, void* record, const char* value, int32_t rowNumber) {
  char* field = static_cast<char*>(record) + rule.offset;
  switch (rule.kind) {
    case FieldKind::Int: {
      int32_t v = StringToFloat(value);
      std::memcpy(field, &v, sizeof v);
      break;
    }
    case FieldKind::Float: {
      float v = StringToFloatValue(value);
      std::memcpy(field, &v, sizeof v);
      break;
    }
    case FieldKind::Text:
      CopyField(field, static_cast<int>(rule.size), value);
      break;
    case FieldKind::FlagOne:
      *reinterpret_cast<uint8_t*>(field) = StringToFloat(value) == 1 ? 1 : 0;
      break;
    case FieldKind::FlagYes:
      *reinterpret_cast<uint8_t*>(field) = std::strcmp(value, "yes") == 0 ? 1 : 0;
      break;
    case FieldKind::Index: {
      int32_t v = StringToFloat(value);
      if (v < rule.low || v > rule.high) {
        platform::ReportDataError(CurrentXmlFile(), rowNumber, rule.key,
                                  "value " + std::to_string(v) + " outside " + std::to_string(rule.low) +
                                      " to " + std::to_string(rule.high) + ", not stored");
        break;
      }
      std::memcpy(field, &v, sizeof v);
      break;
    }
    case FieldKind::Divisor: {
      int32_t v = StringToFloat(value);
      if (v < 1)
        platform::ReportDataError(CurrentXmlFile(), rowNumber, rule.key,
                                  "value " + std::to_string(v) + " is below 1");
      std::memcpy(field, &v, sizeof v);
      break;
    }
  }
}

}  // namespace game::data
