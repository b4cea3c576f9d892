#pragma once
// Connection requests that never finish their handshake: ENet's connect
// command, as an ENet 1.3 client sends it to a host it has no connection with
// yet, sent from several source ports on each of many addresses of
// 127.0.0.0/8 (127.0.0.2 and up), each request with a new id, never
// answering the host. A flood sends only when asked, and at most a fixed
// number of requests in all.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <sys/types.h>

#include <algorithm>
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

// The acknowledgement of the host's verify command in a datagram it sent
// (header: the peer word, a sent time when flagged; then commands: an
// acknowledgement of 8 bytes, the verify command of 44); false when the
// datagram holds none.
inline bool EnetAcknowledgeVerify(const uint8_t* data, size_t size, std::vector<uint8_t>& ack) {
  if (size < 2) return false;
  const uint16_t word = static_cast<uint16_t>(data[0] << 8 | data[1]);
  size_t at = 2;
  uint16_t sentTime = 0;
  if ((word & 0x8000) != 0) {
    if (size < 4) return false;
    sentTime = static_cast<uint16_t>(data[2] << 8 | data[3]);
    at = 4;
  }
  while (at + 4 <= size) {
    const uint8_t command = data[at] & 0x0F;
    const size_t commandSize = command == 1 ? 8 : command == 3 ? 44 : 0;
    if (commandSize == 0 || at + commandSize > size) return false;
    if (command == 3) {
      const uint8_t channel = data[at + 1];
      const uint16_t sequence = static_cast<uint16_t>(data[at + 2] << 8 | data[at + 3]);
      const uint16_t peerId = static_cast<uint16_t>(data[at + 4] << 8 | data[at + 5]);
      const uint8_t session = data[at + 7];  // the session the host expects from us
      const uint16_t header = static_cast<uint16_t>((peerId & 0x0FFF) | (session & 0x3) << 12);
      ack = {uint8_t(header >> 8), uint8_t(header), 0x01, channel, uint8_t(sequence >> 8), uint8_t(sequence),
             uint8_t(sequence >> 8), uint8_t(sequence), uint8_t(sentTime >> 8), uint8_t(sentTime)};
      return true;
    }
    at += commandSize;
  }
  return false;
}

class HandshakeFlood {
 public:
  // `port` of 127.0.0.1 (host byte order); false when a socket cannot be made.
  bool Start(uint16_t port, int addresses, int portsPerAddress, size_t mostRequests) {
    to_.sin_family = AF_INET;
    to_.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    to_.sin_port = htons(port);
    most_ = mostRequests;
    // A socket for each port of each address, beside what the process holds:
    // the soft limit of open files is raised towards the hard one as needed.
    const rlim_t wanted = static_cast<rlim_t>(addresses) * static_cast<rlim_t>(portsPerAddress) + 1024;
    rlimit files{};
    if (::getrlimit(RLIMIT_NOFILE, &files) == 0 && files.rlim_cur != RLIM_INFINITY && files.rlim_cur < wanted) {
      files.rlim_cur = files.rlim_max == RLIM_INFINITY ? wanted : std::min(wanted, files.rlim_max);
      ::setrlimit(RLIMIT_NOFILE, &files);
    }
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
  // what the host answered on the sockets it sent from (answers to a socket's
  // earlier requests wait for its next turn).
  void Step(int count = 16) {
    uint8_t buffer[1500];
    for (int i = 0; i < count && sent_ < most_; ++i, ++sent_) {
      const int s = sockets_[sent_ % sockets_.size()];
      while (::recv(s, buffer, sizeof buffer, 0) > 0) ++answers_;
      const auto datagram = EnetConnectDatagram(nextId_++, static_cast<uint16_t>(sent_ % 4));
      ::sendto(s, datagram.data(), datagram.size(), 0, reinterpret_cast<const sockaddr*>(&to_), sizeof to_);
    }
  }

  // Reads every socket's answers and acknowledges each handshake the host
  // confirmed (its verify command), as a client finishing the handshake
  // would; returns how many it acknowledged. A handshake the host has given
  // up meanwhile stays unfinished: the host ignores the acknowledgement.
  size_t CompleteHandshakes() {
    size_t acknowledged = 0;
    uint8_t buffer[1500];
    for (int s : sockets_) {
      for (ssize_t size; (size = ::recv(s, buffer, sizeof buffer, 0)) > 0;) {
        ++answers_;
        std::vector<uint8_t> ack;
        if (!EnetAcknowledgeVerify(buffer, static_cast<size_t>(size), ack)) continue;
        ::sendto(s, ack.data(), ack.size(), 0, reinterpret_cast<const sockaddr*>(&to_), sizeof to_);
        ++acknowledged;
      }
    }
    return acknowledged;
  }

  // Sends raw bytes from the flood's socket `index` (after what it sent before).
  void SendFrom(size_t index, const std::vector<uint8_t>& data) {
    ::sendto(sockets_[index % sockets_.size()], data.data(), data.size(), 0, reinterpret_cast<const sockaddr*>(&to_),
             sizeof to_);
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
