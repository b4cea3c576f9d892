/*
 * Builds a whole MD2 model in memory as a byte vector. MakeMD2 first works out each section's
 * offset from the grid and frame counts, then appends the sections through one Writer in that same
 * order. Nothing is patched afterwards, so a changed section size or order must change the offset
 * sums too.
 */
#pragma once
// Model files written by deterministic generators, for the benchmarks that
// load or draw the same bytes through the engine and through its peers.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace modelbytes {

using Bytes = std::vector<uint8_t>;

struct Writer {
  Bytes b;
  // The type of the argument sets how many bytes are written, hence the explicit casts at the
  // calls.
  template <class T>
  void Put(T v) {
    const size_t at = b.size();
    b.resize(at + sizeof v);
    std::memcpy(b.data() + at, &v, sizeof v);
  }
  // Pads with zeros or cuts to exactly width bytes; text that fills the width gets no terminating
  // zero.
  void Text(const std::string& s, size_t width) {
    const size_t at = b.size();
    b.resize(at + width, 0);
    std::memcpy(b.data() + at, s.data(), std::min(width, s.size()));
  }
  // Overwrites in place without growing the buffer, so at + sizeof v must not exceed Size().
  template <class T>
  void At(size_t at, T v) {
    std::memcpy(b.data() + at, &v, sizeof v);
  }
  size_t Size() const { return b.size(); }
  void Align() {
    while (b.size() % 4) b.push_back(0);
  }
};

inline float Height(int x, int y) { return std::sin(x * 0.3f) * std::cos(y * 0.2f); }

// ---- MD2: a grid of 2 g^2 triangles over `frames` frames ----

inline Bytes MakeMD2(int g, int frames) {
  const int n = g + 1, vertices = n * n, triangles = 2 * g * g;
  Writer w;
  w.Put(uint32_t{0x32504449});
  const int frameSize = 40 + 4 * vertices;
  // With g = 1 and one frame: stAt 132, triAt 148, frameAt 172, glAt 228, end 232.
  const int skinAt = 68, stAt = skinAt + 64, triAt = stAt + 4 * vertices, frameAt = triAt + 12 * triangles;
  // The GL command list other readers expect: one terminating 0 after the frames.
  const int glAt = frameAt + frames * frameSize, end = glAt + 4;
  for (int v : {8, 256, 256, frameSize, 1, vertices, vertices, triangles, 1, frames, skinAt, stAt, triAt, frameAt,
                glAt, end})
    w.Put(int32_t{v});
  w.Text("models/grid/grid.pcx", 64);
  for (int y = 0; y < n; ++y)
    for (int x = 0; x < n; ++x) {
      w.Put(static_cast<int16_t>(x * 256 / n));
      w.Put(static_cast<int16_t>(y * 256 / n));
    }
  for (int y = 0; y < g; ++y)
    for (int x = 0; x < g; ++x) {
      // Indices are 16 bits wide, so n * n may not exceed 65536, which limits g to 255.
      const auto a = static_cast<uint16_t>(y * n + x), b = static_cast<uint16_t>(a + 1),
                 c = static_cast<uint16_t>(a + n), d = static_cast<uint16_t>(c + 1);
      // Each triangle's three vertex indices are repeated as its texture indices, since both
      // tables run in the same order.
      for (uint16_t v : {a, c, d, a, c, d, a, d, b, a, d, b}) w.Put(v);
    }
  for (int f = 0; f < frames; ++f) {
    for (float v : {0.1f, 0.1f, 0.1f, 0.f, 0.f, float(f)}) w.Put(v);
    w.Text("frame", 16);
    for (int y = 0; y < n; ++y)
      for (int x = 0; x < n; ++x) {
        w.Put(static_cast<uint8_t>(x * 255 / n));
        w.Put(static_cast<uint8_t>(y * 255 / n));
        // Height lies within -1 to 1, so the byte stays within 28 to 228; adding f shifts the wave
        // one column per frame.
        w.Put(static_cast<uint8_t>(128 + 100 * Height(x + f, y)));
        w.Put(uint8_t{0});
      }
  }
  w.Put(int32_t{0});
  return w.b;
}

}  // namespace modelbytes
