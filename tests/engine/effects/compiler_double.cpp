// A stand-in for the HLSL compile program: it reads the request and then
// misbehaves as its first argument says (abort, hang, garbage, flood).
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <cstring>

int main(int argc, char** argv) {
  char buffer[4096];
  while (read(0, buffer, sizeof buffer) > 0) {
  }
  const char* mode = argc > 1 ? argv[1] : "";
  if (std::strcmp(mode, "abort") == 0) std::abort();
  if (std::strcmp(mode, "hang") == 0)
    for (;;) pause();
  if (std::strcmp(mode, "garbage") == 0) {
    const char junk[] = "VFXR\x01\x00\x00\x00\xff\xff\xff\x7f";
    (void)!write(1, junk, sizeof junk - 1);
    return 0;
  }
  if (std::strcmp(mode, "flood") == 0) {
    std::memset(buffer, 'x', sizeof buffer);
    for (;;)
      if (write(1, buffer, sizeof buffer) <= 0) return 0;
  }
  return 3;
}
