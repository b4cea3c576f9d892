#pragma once
// A UDP port on 127.0.0.1 for a test's network session that no other test of
// the machine is handed at the same time. A port the system picks (bind to
// port 0, then give it back) can be taken in between by any client socket of
// another test, which the system gives a port of the same ephemeral range;
// these ports come from below that range instead, in turn, under a lock of
// the machine, each one checked free before it is handed out.
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace testsupport {

inline bool UdpPortFree(uint16_t port) {
  const int s = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  if (s < 0) return false;
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(port);
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  const bool free = ::bind(s, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
  ::close(s);
  return free;
}

// The next free port of 20000-29999 (0 when none is free).
inline uint16_t SessionPort() {
  constexpr uint32_t kFirst = 20000, kCount = 10000;
  const int fd = ::open("/tmp/valtoria-test-session-ports", O_RDWR | O_CREAT | O_CLOEXEC, 0666);
  if (fd < 0) return 0;
  ::flock(fd, LOCK_EX);
  char text[16] = {};
  const ssize_t got = ::pread(fd, text, sizeof text - 1, 0);
  uint32_t next = got > 0 ? static_cast<uint32_t>(std::strtoul(text, nullptr, 10)) % kCount : 0;
  uint16_t port = 0;
  for (uint32_t i = 0; i < kCount && port == 0; ++i, next = (next + 1) % kCount)
    if (UdpPortFree(static_cast<uint16_t>(kFirst + next))) port = static_cast<uint16_t>(kFirst + next);
  const std::string written = std::to_string(next) + "\n";
  if (::ftruncate(fd, 0) == 0) (void)!::pwrite(fd, written.data(), written.size(), 0);
  ::close(fd);  // lets the lock go
  return port;
}

}  // namespace testsupport
