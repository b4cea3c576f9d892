/*
 * Implements the transport interface by owning a second transport and passing calls, arguments and
 * results through unchanged. Open state, ports and peer ids live in the wrapped object alone. A
 * derived class overrides the call it alters and goes on through Inner().
 */
#pragma once
// A transport that hands every call to another one: tests derive from it to
// change one call (where a datagram goes) and keep the rest.
#include <memory>
#include <utility>

#include "platform/net/transport.h"

namespace nettest {

class ForwardingTransport : public platform::net::Transport {
 public:
  // Takes ownership. inner must not be null, because the calls dereference it without a check.
  explicit ForwardingTransport(std::unique_ptr<platform::net::Transport> inner) : inner_(std::move(inner)) {}
  bool Open(const platform::net::Address& local, const platform::net::Options& options) override {
    return inner_->Open(local, options);
  }
  void Close() override { inner_->Close(); }
  bool IsOpen() const override { return inner_->IsOpen(); }
  uint16_t LocalPort() const override { return inner_->LocalPort(); }
  uint32_t Connect(const platform::net::Address& remote) override { return inner_->Connect(remote); }
  bool Send(uint32_t peer, const uint8_t* data, size_t size, bool reliable) override {
    return inner_->Send(peer, data, size, reliable);
  }
  void Disconnect(uint32_t peer) override { inner_->Disconnect(peer); }
  bool PeerAddress(uint32_t peer, platform::net::Address& out) const override { return inner_->PeerAddress(peer, out); }
  bool Poll(platform::net::Event& event) override { return inner_->Poll(event); }
  // The handler is moved on and not kept here, so a derived class that wants to see incoming
  // datagrams has to wrap it at this point.
  void SetDatagramHandler(platform::net::DatagramHandler handler) override {
    inner_->SetDatagramHandler(std::move(handler));
  }
  bool SendDatagram(const platform::net::Address& to, const uint8_t* data, size_t size) override {
    return inner_->SendDatagram(to, data, size);
  }

 protected:
  platform::net::Transport& Inner() { return *inner_; }

 private:
  std::unique_ptr<platform::net::Transport> inner_;
};

}  // namespace nettest
