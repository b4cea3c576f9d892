// Writes JPEG files for the picture tools: reads binary PPM (P6) pictures and
// encodes them through stb_image_write at one fixed quality, so that the same
// pixels always give the same bytes.
//
//   jpeg_encode <in.ppm> <out.jpg> [<in.ppm> <out.jpg> ...]
#define STB_IMAGE_WRITE_IMPLEMENTATION
#include <stb_image_write.h>

#include <cstdio>
#include <cstdlib>
#include <vector>

namespace {

constexpr int kQuality = 90;

bool ReadNumber(std::FILE* f, int& value) {
  int c = std::fgetc(f);
  while (c == ' ' || c == '\n' || c == '\r' || c == '\t') c = std::fgetc(f);
  if (c < '0' || c > '9') return false;
  value = 0;
  while (c >= '0' && c <= '9') {
    value = value * 10 + (c - '0');
    if (value > 65535) return false;
    c = std::fgetc(f);
  }
  return true;  // the one whitespace after the number is consumed
}

bool Convert(const char* in, const char* out) {
  std::FILE* f = std::fopen(in, "rb");
  if (!f) return false;
  int w = 0, h = 0, max = 0;
  bool ok = std::fgetc(f) == 'P' && std::fgetc(f) == '6' && ReadNumber(f, w) && ReadNumber(f, h) &&
            ReadNumber(f, max) && max == 255 && w > 0 && h > 0;
  std::vector<unsigned char> pixels;
  if (ok) {
    pixels.resize(static_cast<size_t>(w) * h * 3);
    ok = std::fread(pixels.data(), 1, pixels.size(), f) == pixels.size();
  }
  std::fclose(f);
  return ok && stbi_write_jpg(out, w, h, 3, pixels.data(), kQuality) != 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3 || argc % 2 == 0) {
    std::fprintf(stderr, "usage: %s <in.ppm> <out.jpg> ...\n", argv[0]);
    return 2;
  }
  for (int i = 1; i + 1 < argc; i += 2) {
    if (!Convert(argv[i], argv[i + 1])) {
      std::fprintf(stderr, "jpeg_encode: cannot convert %s\n", argv[i]);
      return 1;
    }
  }
  return 0;
}
