/*
 * Finds the rule for a field by its key through a hash table with linear probing, and reports
 * values that a rule objects to. The FieldIndex constructor fills the table; FindAndGuess searches
 * it and also links the entry found before to the one found now, so that the usual order of fields
 * is remembered.
 */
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
  // A key of 6 bytes puts bytes 0 to 3 in head and 2 to 5 in tail. A key under 4 bytes leaves the
  // rest of head at zero, so equal keys still hash alike.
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

FieldIndex::FieldIndex(std::vector<FieldRule> rules) : rules_(std::move(rules)), entries_(rules_.size()) {
  // The size is a power of two, so the mask can replace a modulo, and at least twice the rule
  // count, so probing always meets an empty slot: 5 rules give 16 slots.
  size_t size = 8;
  while (size < rules_.size() * 2) size *= 2;
  slots_.assign(size, 0);
  const size_t mask = size - 1;
  for (size_t r = 0; r < rules_.size(); ++r) {
    Entry& entry = entries_[r];
    // Entries point into rules_, which therefore must not grow or move its elements afterwards.
    entry.rule = &rules_[r];
    entry.number = entry.rule->low;
    entry.length = static_cast<uint32_t>(std::strlen(entry.rule->key));
    entry.words = WordsOf(entry.rule->key, entry.length);
    entry.hash = HashKey(entry.rule->key, entry.length);
    for (size_t i = entry.hash & mask;; i = (i + 1) & mask) {
      if (slots_[i] == 0) {
        // Slots hold the entry's index plus one, because 0 means empty.
        slots_[i] = static_cast<uint32_t>(r + 1);
        break;
      }
      const Entry& other = entries_[slots_[i] - 1];
      if (other.hash == entry.hash && other.length == entry.length &&
          std::memcmp(other.rule->key, entry.rule->key, entry.length) == 0)
        break;  // the first rule with this key keeps it
    }
  }
}

const FieldIndex::Entry* FieldIndex::FindAndGuess(const char* key, uint32_t length) const {
  const uint32_t hash = HashKey(key, length);
  const size_t mask = slots_.size() - 1;
  for (size_t i = hash & mask; slots_[i] != 0; i = (i + 1) & mask) {
    Entry& entry = entries_[slots_[i] - 1];
    if (entry.hash == hash && entry.length == length && std::memcmp(entry.rule->key, key, length) == 0) {
      if (last_) entries_[static_cast<size_t>(last_ - entries_.data())].next = &entry;
      Found(&entry);
      return &entry;
    }
  }
  return nullptr;
}

void AppendShifted(std::vector<FieldRule>& to, const std::vector<FieldRule>& from, size_t base) {
  // Each rule is copied, so the source list keeps its offsets: offset 8 with base 100 is appended
  // as 108.
  for (FieldRule rule : from) {
    rule.offset += static_cast<uint32_t>(base);
    to.push_back(rule);
  }
}

void ReportOutsideRange(const FieldRule& rule, int32_t value, int32_t rowNumber) {
  platform::ReportDataError(CurrentXmlFile(), rowNumber, rule.key,
                            "value " + std::to_string(value) + " outside " + std::to_string(rule.low) + " to " +
                                std::to_string(rule.high) + ", not stored");
}

void ReportBelowOne(const FieldRule& rule, int32_t value, int32_t rowNumber) {
  platform::ReportDataError(CurrentXmlFile(), rowNumber, rule.key, "value " + std::to_string(value) + " is below 1");
}

void ApplyField(const FieldRule& rule, void* record, const char* value, int32_t rowNumber) {
  ApplyField(rule, record, value, static_cast<uint32_t>(std::strlen(value)), rowNumber);
}

}  // namespace game::data
