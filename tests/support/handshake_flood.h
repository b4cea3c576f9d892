#pragma once
// Connection requests that never finish their handshake: ENet's connect
// command, as an ENet 1.3 client sends it to a host it has no connection with
// yet, sent from several source ports on each of many addresses of
// 127.0.0.0/8 (127.0.0.2 and up), each request with a new id, never
// answering the host. A flood sends only when asked, and at most a fixed
// number of requests in all.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <vector>

namespace testsupport {

// All fields big-endian.
inline std::vector<uint8_t> EnetConnectDatagram(uint32_t connectId, uint16_t ownSlot) {
  std::vector<uint8_t> d;
  auto put16 = [&d](uint16_t v) { d.insert(d.end(), {uint8_t(v >> 8), uint8_t(v)}); };
  auto put32 = [&d](uint32_t v) { d.insert(d.end(), {uint8_t(v >> 24), uint8_t(v >> 16), uint8_t(v >> 8), uint8_t(v)}); };
  put16(0x8FFF);      // header: no peer yet (0xFFF), a sent time follows (0x8000)
  put16(0x0001);      // the sent time
  d.push_back(0x82);  // command 2 (connect), to be acknowledged (0x80)
  d.push_back(0xFF);  // channel: none
  put16(1);           // reliable sequence number
  put16(ownSlot);     // the sender's own peer slot
  d.push_back(0xFF);  // incoming session
  d.push_back(0xFF);  // outgoing session
  put32(1392);        // MTU
  put32(65536);       // window size
  put32(1);           // channels
  put32(0);           // incoming bandwidth (unlimited)
  put32(0);           // outgoing bandwidth
  put32(5000);        // packet throttle interval
  put32(2);           // throttle acceleration
  put32(2);           // throttle deceleration
  put32(connectId);   // the connection's id, new for each request
  put32(0);           // user data
  return d;
}

class HandshakeFlood {
 public:
  // `port` of 127.0.0.1 (host byte order); false when a socket cannot be made.
  bool Start(uint16_t port, int addresses, int portsPerAddress, size_t mostRequests) {
    to_.sin_family = AF_INET;
    to_.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    to_.sin_port = htons(port);
    most_ = mostRequests;
    for (int a = 0; a < addresses; ++a) {
      for (int p = 0; p < portsPerAddress; ++p) {
        const int s = ::socket(AF_INET, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
        if (s < 0) return false;
        sockets_.push_back(s);
        sockaddr_in from{};
        from.sin_family = AF_INET;
        from.sin_addr.s_addr = htonl(0x7F000002u + static_cast<uint32_t>(a));
        if (::bind(s, reinterpret_cast<sockaddr*>(&from), sizeof from) != 0) return false;
      }
    }
    return !sockets_.empty();
  }
  ~HandshakeFlood() {
    for (int s : sockets_) ::close(s);
  }

  // Sends up to `count` new requests, the sockets in turn, and reads away
  // what the host answered.
  void Step(int count = 16) {
    for (int i = 0; i < count && sent_ < most_; ++i, ++sent_) {
      const auto datagram = EnetConnectDatagram(nextId_++, static_cast<uint16_t>(sent_ % 4));
      ::sendto(sockets_[sent_ % sockets_.size()], datagram.data(), datagram.size(), 0,
               reinterpret_cast<const sockaddr*>(&to_), sizeof to_);
    }
    uint8_t buffer[1500];
    for (int s : sockets_)
      while (::recv(s, buffer, sizeof buffer, 0) > 0) ++answers_;
  }

  size_t Sent() const { return sent_; }
  size_t Answers() const { return answers_; }  // datagrams the host sent back
  bool Spent() const { return sent_ >= most_; }

 private:
  std::vector<int> sockets_;
  sockaddr_in to_{};
  size_t sent_ = 0, answers_ = 0, most_ = 0;
  uint32_t nextId_ = 0x10000;
};

}  // namespace testsupport
