#pragma once
#include <cstdint>

namespace engine::draw2d {

// One filled box of a batch: [x1, x2) x [y1, y2) in a 32-bit ARGB colour.
struct BoxColour {
  int32_t x1 = 0, y1 = 0, x2 = 0, y2 = 0;
  uint32_t colour = 0;
};

}  // namespace engine::draw2d
