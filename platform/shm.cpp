#include "platform/shm.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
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

std::string& LastError() {
  static std::string text;
  return text;
}

uint8_t* Fail(const std::string& name, const std::string& why) {
  LastError() = "shared memory \"" + name + "\": " + why;
  std::fprintf(stderr, "%s\n", LastError().c_str());
  return nullptr;
}

// Bytes kept as they stand in a system name; every other byte is written as
// %XX, so that two different names never give the same system name.
bool Plain(unsigned char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_' ||
         c == '.';
}

// 64-bit FNV-1a over the whole name: the tail of a name too long to spell out.
uint64_t NameHash(const std::string& name) {
  uint64_t h = 0xcbf29ce484222325ull;
  for (unsigned char c : name) h = (h ^ c) * 0x100000001b3ull;
  return h;
}

constexpr size_t kSpelledOut = 200;

}  // namespace

std::string SystemName(const std::string& name) {
  std::string spelled;
  for (unsigned char c : name) {
    if (Plain(c)) {
      spelled += static_cast<char>(c);
    } else {
      char buf[4];
      std::snprintf(buf, sizeof buf, "%%%02X", c);
      spelled += buf;
    }
  }
  // A long name keeps its first characters for the reader and ends in a hash
  // of the whole name; "#" never occurs in a spelled-out name.
  if (spelled.size() > kSpelledOut) {
    char tail[24];
    std::snprintf(tail, sizeof tail, "#%016llx", static_cast<unsigned long long>(NameHash(name)));
    spelled = spelled.substr(0, kSpelledOut) + tail;
  }
  return "/valtoria." + spelled;
}

const std::string& LastOpenError() { return LastError(); }

uint8_t* OpenBlock(const std::string& name, size_t size) {
  auto found = Mappings().find(name);
  if (found != Mappings().end()) return found->second.size >= size ? found->second.bytes : nullptr;
  if (size == 0) return nullptr;
  std::string system = SystemName(name);
  bool created = true;
  int fd = ::shm_open(system.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  if (fd < 0) {
    created = false;
    fd = ::shm_open(system.c_str(), O_RDWR | O_NOFOLLOW | O_CLOEXEC, 0600);
  }
  if (fd < 0) return Fail(name, "cannot be opened");
  struct stat st;
  if (::fstat(fd, &st) != 0) {
    ::close(fd);
    if (created) ::shm_unlink(system.c_str());
    return Fail(name, "cannot be examined");
  }
  if (!created) {
    // A block that someone else made, or that others may write, could be read
    // or shrunk under us (a shrunk block kills the process on access).
    const char* why = nullptr;
    if (!S_ISREG(st.st_mode)) why = "is not a memory block";
    else if (st.st_uid != ::geteuid()) why = "belongs to another user";
    else if (st.st_mode & (S_IWGRP | S_IWOTH)) why = "is writable by other users";
    if (why) {
      ::close(fd);
      return Fail(name, why);
    }
  }
  // The block is grown to the size asked for; a size that cannot be reached is
  // refused before anything is mapped.
  if (static_cast<size_t>(st.st_size) < size && ::ftruncate(fd, static_cast<off_t>(size)) != 0) {
    ::close(fd);
    if (created) ::shm_unlink(system.c_str());
    return Fail(name, "cannot be grown");
  }
  if (::fstat(fd, &st) != 0 || static_cast<size_t>(st.st_size) < size) {
    ::close(fd);
    if (created) ::shm_unlink(system.c_str());
    return Fail(name, "is shorter than asked for");
  }
  void* map = ::mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
  ::close(fd);
  if (map == MAP_FAILED) {
    if (created) ::shm_unlink(system.c_str());
    return Fail(name, "cannot be mapped");
  }
  LastError().clear();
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
