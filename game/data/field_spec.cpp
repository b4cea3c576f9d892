/*
 * Maps XML attribute names to record fields and stores attribute text in them. FieldIndex builds
 * the lookup once; Find yields the spec for a key, and ApplyField converts the text by that spec's
 * kind and writes it at its offset in the record.
 */
#include "game/data/field_spec.h"

#include <cstring>

#include "engine/commands/text.h"
#include "game/data/tables.h"
#include "game/data/xml_reader.h"
#include "platform/data_error.h"

namespace game::data {

FieldIndex::FieldIndex(std::vector<FieldSpec> specs) : specs_(std::move(specs)) {
  // byKey_ points into specs_, so specs_ must not grow or move its elements after this loop.
  // Emplacing leaves a key already present alone, so the first of two equal keys wins.
  byKey_.reserve(specs_.size());
  for (const FieldSpec& spec : specs_) byKey_.emplace(spec.key, &spec);
}

const FieldSpec* FieldIndex::Find(const char* key) const {
  auto it = byKey_.find(key);
  return it == byKey_.end() ? nullptr : it->second;
}

void AppendShifted(std::vector<FieldSpec>& to, const std::vector<FieldSpec>& from, size_t base) {
  // Each spec is copied, so the source keeps its own offsets: offset 8 with base 100 is appended
  // as 108. The two lists must be different ones, since push_back may move the elements being
  // looped over.
  for (FieldSpec spec : from) {
    spec.offset += static_cast<uint32_t>(base);
    to.push_back(spec);
  }
}

void ApplyField(const FieldSpec& spec, void* record, const char* value, int32_t rowNumber) {
  char* field = static_cast<char*>(record) + spec.offset;
  switch (spec.kind) {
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
      CopyField(field, static_cast<int>(spec.size), value);
      break;
    case FieldKind::FlagOne:
      *reinterpret_cast<uint8_t*>(field) = StringToFloat(value) == 1 ? 1 : 0;
      break;
    case FieldKind::FlagYes:
      *reinterpret_cast<uint8_t*>(field) = std::strcmp(value, "yes") == 0 ? 1 : 0;
      break;
    case FieldKind::Index: {
      int32_t v = StringToFloat(value);
      // Both limits are allowed: with 0 to 9, a 9 is stored, while a 10 is reported and the field
      // keeps what it held.
      if (v < spec.low || v > spec.high) {
        platform::ReportDataError(CurrentXmlFile(), rowNumber, spec.key,
                                  "value " + std::to_string(v) + " outside " + std::to_string(spec.low) +
                                      " to " + std::to_string(spec.high) + ", not stored");
        break;
      }
      std::memcpy(field, &v, sizeof v);
      break;
    }
    case FieldKind::Divisor: {
      int32_t v = StringToFloat(value);
      // Unlike Index, this only reports: a 0 is still stored.
      if (v < 1)
        platform::ReportDataError(CurrentXmlFile(), rowNumber, spec.key,
                                  "value " + std::to_string(v) + " is below 1");
      std::memcpy(field, &v, sizeof v);
      break;
    }
  }
}

}  // namespace game::data
