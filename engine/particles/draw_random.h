#pragma once
#include <cstdint>

// The drawing generator: the same 15-bit linear congruential generator as the
// program's one generator, but a separate instance per emitter, seeded from
// the one generator when the emitter is made. Particles draw from it at frame
// rate, so the rules' sequence never depends on how often or through how many
// cameras a frame is drawn.
namespace engine::particles {

class DrawRandom {
 public:
  void Seed(uint32_t seed) {
    state_ = seed;
    draws_ = 0;
  }
  int32_t Next() {
    state_ = state_ * 214013u + 2531011u;
    ++draws_;
    return static_cast<int32_t>((state_ >> 16) & 0x7FFF);
  }
  uint32_t State() const { return state_; }
  uint64_t Draws() const { return draws_; }  // since the last seed

 private:
  uint32_t state_ = 1;
  uint64_t draws_ = 0;
};

}  // namespace engine::particles
