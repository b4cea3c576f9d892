#include "platform/shm.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <map>

namespace platform::shm {
namespace {

struct Mapping {
  uint8_t* bytes = nullptr;
  size_t size = 0;
  bool created = false;
};

std::map<std::string, Mapping>& Mappings() {
  static std::map<std::string, Mapping> mappings;
  return mappings;
}

// The system's name for a block: one leading slash, no further slashes, a
// prefix of our own so that other programs' blocks are never touched.
std::string SystemName(const std::string& name) {
  std::string out = "/valtoria.";
  for (char c : name.substr(0, 200)) out += (c == '/' || c == '\0') ? '_' : c;
  return out;
}

}  // namespace

uint8_t* OpenBlock(const std::string& name, size_t size) {
  auto found = Mappings().find(name);
  if (found != Mappings().end()) return found->second.size >= size ? found->second.bytes : nullptr;
  if (size == 0) return nullptr;
  std::string system = SystemName(name);
  bool created = true;
  int fd = ::shm_open(system.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  if (fd < 0) {
    created = false;
    fd = ::shm_open(system.c_str(), O_RDWR | O_CLOEXEC, 0600);
  }
  if (fd < 0) return nullptr;
  struct stat st;
  if (::fstat(fd, &st) != 0 || (static_cast<size_t>(st.st_size) < size && ::ftruncate(fd, static_cast<off_t>(size)) != 0)) {
    ::close(fd);
    if (created) ::shm_unlink(system.c_str());
    return nullptr;
  }
  void* map = ::mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
  ::close(fd);
  if (map == MAP_FAILED) {
    if (created) ::shm_unlink(system.c_str());
    return nullptr;
  }
  Mappings()[name] = Mapping{static_cast<uint8_t*>(map), size, created};
  return static_cast<uint8_t*>(map);
}

size_t BlockSize(const std::string& name) {
  auto found = Mappings().find(name);
  return found == Mappings().end() ? 0 : found->second.size;
}

void CloseCreatedBlocks() {
  for (auto it = Mappings().begin(); it != Mappings().end();) {
    if (it->second.created) {
      ::munmap(it->second.bytes, it->second.size);
      ::shm_unlink(SystemName(it->first).c_str());
      it = Mappings().erase(it);
    } else {
      ++it;
    }
  }
}

void RemoveBlock(const std::string& name) {
  auto found = Mappings().find(name);
  if (found != Mappings().end()) {
    ::munmap(found->second.bytes, found->second.size);
    Mappings().erase(found);
  }
  ::shm_unlink(SystemName(name).c_str());
}

}  // namespace platform::shm
