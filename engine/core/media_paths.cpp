#include <cstdio>
#include <cstring>
#include <strings.h>
#include <vector>

#include "engine/core/core.h"
#include "platform/fs.h"

namespace engine::core {
namespace {
// The scrambler's constants: the key's low bits give the step count; files
// are visited every length / kDivisor bytes (at least every byte).
constexpr int32_t kStepMask = 0x7;
constexpr size_t kDivisor = 64;
}  // namespace

bool FileReadable(const char* path) {
  if (!path || !*path) return false;
  auto host = platform::fs::ResolveForRead(path);
  if (!host) return false;
  FILE* file = std::fopen(host->c_str(), "rb");
  if (!file) return false;
  std::fclose(file);
  return !platform::fs::IsDirectory(path);
}

void ResolveMediaPath(char* path) {
  if (!path) return;
  CoreData* core = GetCoreData();
  size_t folder = strnlen(core->BaseFolder, kMaxPath);
  // With no base folder there is no media folder to redirect to: nothing outside
  // the game's folders is probed and the name stays as it is.
  if (folder == 0) return;
  std::string candidate = std::string(core->BaseFolder, folder) + "\\media\\" + path;
  if (candidate.size() >= static_cast<size_t>(kMaxPath)) return;
  if (FileReadable(candidate.c_str())) std::memcpy(path, candidate.c_str(), candidate.size() + 1);
}

bool ScrambleBytes(uint8_t* bytes, size_t length, int32_t key, int32_t direction) {
  if (key == 0 || !bytes) return true;
  int32_t steps = key & kStepMask;
  size_t stride = length / kDivisor;
  if (stride == 0) stride = 1;
  for (size_t i = 0; i < length; i += stride) {
    for (int32_t n = 0; n < steps; ++n) bytes[i] = direction ? static_cast<uint8_t>(bytes[i] + 1)
                                                             : static_cast<uint8_t>(bytes[i] - 1);
  }
  return true;
}

namespace {
void Scramble(const char* path, int32_t direction) {
  CoreData* core = GetCoreData();
  if (core->ScrambleKey == 0 || !path) return;
  size_t folder = strnlen(core->BaseFolder, kMaxPath);
  if (strncasecmp(path, core->BaseFolder, folder) != 0) return;
  if (!FileReadable(path)) return;
  std::vector<uint8_t> bytes;
  if (!platform::fs::ReadWholeFile(path, bytes)) return;
  ScrambleBytes(bytes.data(), bytes.size(), core->ScrambleKey, direction);
  platform::fs::ReplaceWriteBytes(path, bytes);
}
}  // namespace

void UnscrambleMediaFile(const char* path) { Scramble(path, 0); }
void ScrambleMediaFile(const char* path) { Scramble(path, 1); }

}  // namespace engine::core
