#include "game/data/field_rule.h"

#include <cstring>

#include "engine/commands/text.h"
#include "game/data/tables.h"
#include "game/data/xml_reader.h"
#include "platform/data_error.h"

namespace game::data {

namespace {

// A hash of a key's length, its first and its last four bytes: the field
// names of one record differ there.
uint32_t HashKey(const char* key, uint32_t length) {
  uint32_t head = 0;
  uint32_t tail = 0;
  if (length >= 4) {
    std::memcpy(&head, key, 4);
    std::memcpy(&tail, key + length - 4, 4);
  } else {
    std::memcpy(&head, key, length);
  }
  uint32_t hash = (head * 0x9E3779B1u) ^ (tail * 0x85EBCA77u) ^ (length * 0xC2B2AE3Du);
  return hash ^ (hash >> 15);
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
  for (size_t r = 0; r < rules_.size(); ++r) {
    const FieldRule& rule = rules_[r];
    const uint32_t length = lengths_[r];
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

const FieldRule* FieldIndex::FindAndGuess(const char* key, uint32_t length) const {
  const FieldRule* rule = Lookup(key, length);
  if (rule) {
    const auto found = static_cast<uint32_t>(rule - rules_.data());
    if (last_ != kNoGuess) next_[last_] = found;
    last_ = found;
  }
  return rule;
}

const FieldRule* FieldIndex::Lookup(const char* key, uint32_t length) const {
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

int32_t IntegerValue(const char* text, uint32_t length) {
  int32_t v;
  return ReadPlainInteger(text, length, v) ? v : StringToFloat(text);
}

float FloatValue(const char* text, uint32_t length) {
  int32_t v;
  return ReadPlainInteger(text, length, v) ? static_cast<float>(v) : StringToFloatValue(text);
}

void ApplyField(const FieldRule& rule, void* record, const char* value, int32_t rowNumber) {
  ApplyField(rule, record, value, static_cast<uint32_t>(std::strlen(value)), rowNumber);
}

void ApplyField(const FieldRule& rule, void* record, const char* value, uint32_t valueLength, int32_t rowNumber) {
  char* field = static_cast<char*>(record) + rule.offset;
  switch (rule.kind) {
    case FieldKind::Int: {
      int32_t v = IntegerValue(value, valueLength);
      std::memcpy(field, &v, sizeof v);
      break;
    }
    case FieldKind::Float: {
      float v = FloatValue(value, valueLength);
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
      int32_t v = IntegerValue(value, valueLength);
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
      int32_t v = IntegerValue(value, valueLength);
      if (v < 1)
        platform::ReportDataError(CurrentXmlFile(), rowNumber, rule.key,
                                  "value " + std::to_string(v) + " is below 1");
      std::memcpy(field, &v, sizeof v);
      break;
    }
    case FieldKind::Own:
      break;
  }
}

}  // namespace game::data
