/*
 * Turns address text into an IPv4 host and port and back, with the host in network byte order
 * throughout. ParseAddress splits at the last colon, tries the host as a dotted address and asks
 * the resolver only when that fails.
 */
#include "platform/net/transport.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <sys/socket.h>

#include <cstdlib>
#include <cstring>

namespace platform::net {

uint32_t LoopbackHost() { return htonl(INADDR_LOOPBACK); }

bool ParseAddress(const std::string& text, uint16_t defaultPort, Address& out) {
  std::string host = text;
  uint16_t port = defaultPort;
  const size_t colon = text.rfind(':');
  if (colon != std::string::npos) {
    host = text.substr(0, colon);
    const std::string digits = text.substr(colon + 1);
    // Five digits at most keep strtol from overflowing; the range check then refuses 0 and 65536
    // to 99999. "host:" fails instead of taking the default port.
    if (digits.empty() || digits.size() > 5 || digits.find_first_not_of("0123456789") != std::string::npos) {
      return false;
    }
    const long value = std::strtol(digits.c_str(), nullptr, 10);
    if (value < 1 || value > 65535) return false;
    port = static_cast<uint16_t>(value);
  }
  if (host.empty()) return false;
  in_addr numeric{};
  if (inet_pton(AF_INET, host.c_str(), &numeric) == 1) {
    out = {numeric.s_addr, port};
    return true;
  }
  addrinfo hints{};
  hints.ai_family = AF_INET;
  hints.ai_socktype = SOCK_DGRAM;
  addrinfo* found = nullptr;
  // May block while the name is looked up. The first result is used.
  if (getaddrinfo(host.c_str(), nullptr, &hints, &found) != 0 || found == nullptr) return false;
  const auto* in = reinterpret_cast<const sockaddr_in*>(found->ai_addr);
  out = {in->sin_addr.s_addr, port};
  freeaddrinfo(found);
  return true;
}

std::string FormatAddress(const Address& address) {
  in_addr in{};
  in.s_addr = address.host;
  char text[INET_ADDRSTRLEN] = {};
  inet_ntop(AF_INET, &in, text, sizeof text);
  return std::string(text) + ":" + std::to_string(address.port);
}

}  // namespace platform::net
