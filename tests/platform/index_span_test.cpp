// The bounds of a run of 16-bit indices: the vector steps and the rest taken
// one by one give the bounds a plain walk gives, over the whole unsigned range
// and from any byte.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "platform/index_span.h"

namespace {

// The reference result. With no values the span keeps its default bounds, so SpanOfIndices16 must
// return those same defaults for an empty run.
platform::IndexSpan PlainSpan(const std::vector<uint16_t>& values) {
  platform::IndexSpan span;
  for (uint16_t v : values) {
    span.smallest = std::min<uint32_t>(span.smallest, v);
    span.largest = std::max<uint32_t>(span.largest, v);
  }
  return span;
}

TEST(IndexSpan, BoundsAreThoseOfAPlainWalkFromAnyByte) {
  // A vector step takes eight values, so runs of 7, 8 and 9 cover the rest alone, one step alone,
  // and both together. Values around 0x8000 matter because a signed 16-bit comparison would put
  // 0x8000 below 0x7FFF.
  struct Case {
    const char* what;
    std::vector<uint16_t> values;
  } cases[] = {
      {"none", {}},
      {"one", {7}},
      {"fewer than a step", {5, 3, 9, 4, 1, 8, 2}},
      {"one step", {5, 3, 9, 4, 1, 8, 2, 6}},
      {"a step and one, the bounds in the rest", {5, 3, 9, 4, 3, 8, 4, 6, 0}},
      {"across the sign of the lanes", {0x7FFF, 0x8000, 0x8001, 0x7FFE, 0xFFFF, 0x0001, 0x8000, 0x7FFF, 0x9000}},
      {"the whole range", {0x0000, 0xFFFF, 0x1234, 0xFEDC, 0x8000, 0x7FFF, 0x0101, 0xF0F0, 0x00FF, 0xFF00,
                           0x4000, 0xC000, 0x2000, 0xE000, 0x6000, 0xA000, 0x3000}},
      {"all above the middle", {0x9000, 0xA000, 0x8001, 0xFFFE, 0xC000, 0x8002, 0x9999, 0xEEEE, 0x8003, 0xFFFD}},
  };
  for (const Case& c : cases) {
    const platform::IndexSpan expected = PlainSpan(c.values);
    for (size_t offset : {0u, 1u, 2u, 3u}) {
      SCOPED_TRACE(std::string(c.what) + ", from byte " + std::to_string(offset));
      // The extra byte keeps the buffer non-empty even for no values at offset 0, so the pointer
      // passed is never null.
      std::vector<uint8_t> bytes(offset + c.values.size() * 2 + 1, 0xAB);
      // An empty vector may give a null pointer, which memcpy does not allow even for zero bytes.
      if (!c.values.empty()) std::memcpy(bytes.data() + offset, c.values.data(), c.values.size() * 2);
      const platform::IndexSpan span = platform::SpanOfIndices16(bytes.data() + offset, c.values.size());
      EXPECT_EQ(span.smallest, expected.smallest);
      EXPECT_EQ(span.largest, expected.largest);
    }
  }
}

}  // namespace
