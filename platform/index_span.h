#pragma once
// The smallest and the largest of a run of 16-bit indices, eight at a step
// through the vector unit where there is one.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace platform {

// An empty run has its smallest above its largest.
struct IndexSpan {
  uint32_t smallest = UINT32_MAX;
  uint32_t largest = 0;
};

// `count` indices of two bytes each from `bytes` (any alignment).
inline IndexSpan SpanOfIndices16(const uint8_t* bytes, size_t count) {
  IndexSpan span;
  size_t i = 0;
#if defined(__SSE2__)
  if (count >= 8) {
    // The signed lanes' min and max on values moved down by 0x8000 order
    // them as the unsigned ones.
    const __m128i bias = _mm_set1_epi16(static_cast<int16_t>(-0x8000));
    __m128i low = _mm_xor_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes)), bias);
    __m128i high = low;
    for (i = 8; i + 8 <= count; i += 8) {
      const __m128i v = _mm_xor_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes + i * 2)), bias);
      low = _mm_min_epi16(low, v);
      high = _mm_max_epi16(high, v);
    }
    uint16_t lows[8], highs[8];
    _mm_storeu_si128(reinterpret_cast<__m128i*>(lows), _mm_xor_si128(low, bias));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(highs), _mm_xor_si128(high, bias));
    for (int k = 0; k < 8; ++k) {
      span.smallest = std::min<uint32_t>(span.smallest, lows[k]);
      span.largest = std::max<uint32_t>(span.largest, highs[k]);
    }
  }
#endif
  for (; i < count; ++i) {
    uint16_t v;
    std::memcpy(&v, bytes + i * 2, 2);
    span.smallest = std::min<uint32_t>(span.smallest, v);
    span.largest = std::max<uint32_t>(span.largest, v);
  }
  return span;
}

}  // namespace platform
