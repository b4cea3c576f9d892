#include "game/data/field_rule.h"

#include <cstring>

#include "engine/commands/text.h"
#include "game/data/tables.h"
#include "game/data/xml_reader.h"
#include "platform/data_error.h"

namespace game::data {

FieldIndex::FieldIndex(std::vector<FieldRule> rules) : rules_(std::move(rules)) {
  byKey_.reserve(rules_.size());
  for (const FieldRule& rule : rules_) byKey_.emplace(rule.key, &rule);
}

const FieldRule* FieldIndex::Find(const char* key) const {
  auto it = byKey_.find(key);
  return it == byKey_.end() ? nullptr : it->second;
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
