#pragma once
// The network transport under the engine's multiplayer module: connections
// between endpoints, ordered messages over them, and raw datagrams on the same
// port for session searches. One interface, two backends: ENet over UDP (no
// thread of its own; whoever owns it polls it) and an in-process null network
// on which a test sees every send and injects messages and events.
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace platform::net {

// An IPv4 endpoint; host in network byte order (as the sockets keep it).
struct Address {
  uint32_t host = 0;
  uint16_t port = 0;
  bool operator==(const Address&) const = default;
};
constexpr uint32_t kAnyHost = 0;
constexpr uint32_t kBroadcastHost = 0xFFFFFFFFu;
uint32_t LoopbackHost();  // 127.0.0.1 in network byte order

// "host" or "host:port" (a name or a dotted address); the port when the text
// names none. False for an empty host, a bad port or a name that does not resolve.
bool ParseAddress(const std::string& text, uint16_t defaultPort, Address& out);
std::string FormatAddress(const Address& address);  // "a.b.c.d:port"

enum class EventKind { Connected, Disconnected, Received };
struct Event {
  EventKind kind = EventKind::Received;
  uint32_t peer = 0;           // the endpoint's own id of the connection (never 0)
  std::vector<uint8_t> data;   // Received only
  // Disconnected only: above 0 when this side ended the connection because the
  // peer began a message of this many bytes, over the endpoint's limit.
  size_t oversized = 0;
};

struct Options {
  size_t maxIncoming = 0;               // connections accepted; 0: none are accepted
  size_t maxMessage = 16u << 20;        // larger messages are refused on send; a peer that sends one is disconnected
  uint32_t timeoutMs = 5000;            // a silent connection is lost after this
  // Connections from one address, open or still being made, that are
  // accepted at once; further ones are not answered (0: no limit).
  size_t peersPerAddress = 16;
  // Connections still in their handshake (asked for, not yet confirmed by
  // the other side) that are kept, from one address and in all. A new one
  // over a limit, or one that comes when free slots run low, takes the place
  // of an unfinished one of the address that holds the most (the oldest of
  // it), so that handshakes left unanswered on purpose keep no one else out.
  size_t handshakesPerAddress = 4;
  size_t handshakes = 64;
};

// Datagrams on the endpoint's port that are not the transport's own traffic.
// Returns true when it took the datagram.
using DatagramHandler = std::function<bool(const Address& from, const uint8_t* data, size_t size)>;

class Transport {
 public:
  virtual ~Transport() = default;
  // Binds to `local` (port 0: a free port). False when the port is taken.
  virtual bool Open(const Address& local, const Options& options) = 0;
  virtual void Close() = 0;  // drops every connection at once
  virtual bool IsOpen() const = 0;
  virtual uint16_t LocalPort() const = 0;
  // Starts a connection; its id, answered later by Connected or Disconnected. 0 when it cannot start.
  virtual uint32_t Connect(const Address& remote) = 0;
  // Queues a message. Reliable ones arrive once and in order; the others may be
  // lost on the way (they are never sent again) but never overtake a reliable
  // one sent before them, and the sender itself never leaves one out. False
  // when the message is over the limit or the connection is unknown.
  virtual bool Send(uint32_t peer, const uint8_t* data, size_t size, bool reliable) = 0;
  // Ends a connection at once (the other side sees Disconnected; this side sees nothing more of it).
  virtual void Disconnect(uint32_t peer) = 0;
  virtual bool PeerAddress(uint32_t peer, Address& out) const = 0;
  // Services the transport (sends, receives, time-outs) without blocking and
  // hands out the next event; false when none waits.
  virtual bool Poll(Event& event) = 0;
  virtual void SetDatagramHandler(DatagramHandler handler) = 0;
  // Sends one raw datagram from the endpoint's port (host kBroadcastHost: the local networks).
  virtual bool SendDatagram(const Address& to, const uint8_t* data, size_t size) = 0;
};

std::unique_ptr<Transport> MakeEnetTransport();

// ---- The null network: endpoints in one process ----
class NullTransport;
class NullNetwork {
 public:
  struct Sent {
    uint16_t fromPort;
    uint32_t peer;
    std::vector<uint8_t> data;
    bool reliable;
  };
  std::unique_ptr<NullTransport> MakeEndpoint();
  const std::vector<Sent>& Sends() const { return sends_; }
  void ClearSends() { sends_.clear(); }

 private:
  friend class NullTransport;
  std::vector<Sent> sends_;
  std::map<uint16_t, NullTransport*> endpoints_;
  uint16_t nextPort_ = 40000;
};

class NullTransport : public Transport {
 public:
  explicit NullTransport(NullNetwork& network) : network_(network) {}
  ~NullTransport() override;
  bool Open(const Address& local, const Options& options) override;
  void Close() override;
  bool IsOpen() const override { return open_; }
  uint16_t LocalPort() const override { return port_; }
  uint32_t Connect(const Address& remote) override;
  bool Send(uint32_t peer, const uint8_t* data, size_t size, bool reliable) override;
  void Disconnect(uint32_t peer) override;
  bool PeerAddress(uint32_t peer, Address& out) const override;
  bool Poll(Event& event) override;
  void SetDatagramHandler(DatagramHandler handler) override { handler_ = std::move(handler); }
  bool SendDatagram(const Address& to, const uint8_t* data, size_t size) override;

  // For tests: an event as if it came from the network.
  void Inject(Event event) { inbox_.push_back(std::move(event)); }
  // A raw datagram as if it arrived from `from`; whether the handler took it.
  bool InjectDatagram(const Address& from, const uint8_t* data, size_t size);

 private:
  struct Link {
    NullTransport* other;
    uint32_t otherPeer;
  };
  NullNetwork& network_;
  bool open_ = false;
  uint16_t port_ = 0;
  uint32_t host_ = 0;  // the address others see this endpoint at
  Options options_;
  uint32_t nextPeer_ = 1;
  std::map<uint32_t, Link> links_;
  std::deque<Event> inbox_;
  DatagramHandler handler_;
};

}  // namespace platform::net
