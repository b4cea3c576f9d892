// Feeds arbitrary bytes to the sound decoder that reads files and peers' data.
#include <cstddef>
#include <cstdint>

#include "platform/audio/pcm.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  auto sound = platform::audio::DecodeSound(data, size);
  if (sound) {
    // What comes out must be whole frames of the stated format.
    if (sound->format.channels < 1 || sound->format.channels > platform::audio::kMaxChannels) __builtin_trap();
    if (sound->data.size() % sound->format.BlockAlign() != 0) __builtin_trap();
  }
  return 0;
}
