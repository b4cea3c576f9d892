#pragma once
// Comparing what a test drew with a committed reference picture.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "platform/image/image_file.h"
#include "tests/support/test_helpers.h"

namespace testsupport {

// Compares `pixels` (width x height, 0xAARRGGBB) with tests/reference/<name>.png.
// A pixel differs when any of its red, green or blue channels is more than
// `tolerance` away from the reference; at most one pixel in `oneIn` may differ
// (a few pixels along edges may round differently on another rasteriser).
// VALTORIA_UPDATE_REFERENCES=1 writes the picture instead of comparing.
inline void CompareWithReference(const std::vector<uint32_t>& pixels, uint32_t width, uint32_t height, const char* name,
                                 int tolerance, size_t oneIn = 200) {
  const std::string path = SourceFolder() + "/tests/reference/" + name + ".png";
  const char* update = std::getenv("VALTORIA_UPDATE_REFERENCES");
  if (update && std::string(update) == "1") {
    platform::image::Picture picture{width, height, pixels};
    std::vector<uint8_t> bytes = platform::image::Encode(platform::image::SaveFormat::Png, picture);
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    ASSERT_TRUE(out.good()) << path;
    return;
  }
  std::ifstream in(path, std::ios::binary);
  std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::optional<platform::image::Picture> reference = platform::image::Decode(bytes.data(), bytes.size());
  ASSERT_TRUE(reference.has_value()) << path;
  ASSERT_EQ(reference->width, width);
  ASSERT_EQ(reference->height, height);
  ASSERT_EQ(pixels.size(), reference->pixels.size()) << path;
  size_t off = 0;
  for (size_t i = 0; i < pixels.size(); ++i) {
    for (int shift : {16, 8, 0}) {
      const int got = static_cast<int>((pixels[i] >> shift) & 0xFFu);
      const int want = static_cast<int>((reference->pixels[i] >> shift) & 0xFFu);
      if (std::abs(got - want) > tolerance) {
        ++off;
        break;
      }
    }
  }
  EXPECT_LE(off, pixels.size() / oneIn) << off << " pixels differ from " << path;
}

}  // namespace testsupport
