/*
 * Turns requests, replies and cache entries into bytes and back. Writer appends little-endian
 * numbers and length-prefixed texts, and Reader takes them off in the same order, so an encoder
 * and its decoder must change together. A cache entry wraps an encoded reply in a header with its
 * key, length and hash. Decoders stop at the first field that fails and return empty, so a caller
 * gets a whole record or nothing.
 */
#include "engine/effects/hlsl_wire.h"

#include <cstring>

namespace engine::effects::wire {
namespace {

constexpr uint32_t kRequestMagic = 0x51584656;  // "VFXQ"
constexpr uint32_t kReplyMagic = 0x52584656;    // "VFXR"
constexpr uint32_t kCacheMagic = 0x43584656;    // "VFXC"
constexpr uint32_t kMaxItems = 4096;

class Writer {
 public:
  // Least significant byte first on every machine: 0x51584656 goes out as 56 46 58 51.
  void U32(uint32_t v) {
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
  }
  void U64(uint64_t v) {
    U32(static_cast<uint32_t>(v));
    U32(static_cast<uint32_t>(v >> 32));
  }
  void Text(const std::string& s) {
    U32(static_cast<uint32_t>(s.size()));
    out.insert(out.end(), s.begin(), s.end());
  }
  std::vector<uint8_t> out;
};

class Reader {
 public:
  explicit Reader(std::span<const uint8_t> b) : bytes(b) {}
  bool U32(uint32_t& v) {
    // pos never passes the size, so this subtraction cannot wrap.
    if (bytes.size() - pos < 4) return false;
    v = 0;
    for (int i = 0; i < 4; ++i) v |= static_cast<uint32_t>(bytes[pos + static_cast<size_t>(i)]) << (8 * i);
    pos += 4;
    return true;
  }
  bool U64(uint64_t& v) {
    uint32_t lo, hi;
    if (!U32(lo) || !U32(hi)) return false;
    v = lo | static_cast<uint64_t>(hi) << 32;
    return true;
  }
  bool Text(std::string& s, size_t limit) {
    uint32_t n;
    // The length is compared with what remains instead of being added to pos, so a huge value
    // cannot overflow. It is tested before assign, so no memory is taken for a text that is not
    // there.
    if (!U32(n) || n > limit || n > bytes.size() - pos) return false;
    s.assign(reinterpret_cast<const char*>(bytes.data() + pos), n);
    pos += n;
    return true;
  }
  bool Done() const { return pos == bytes.size(); }
  std::span<const uint8_t> bytes;
  size_t pos = 0;
};

}  // namespace

std::vector<uint8_t> EncodeRequest(const HlslRequest& r) {
  Writer w;
  w.U32(kRequestMagic);
  w.Text(r.source);
  w.Text(r.file);
  w.Text(r.entry);
  w.Text(r.profile);
  return std::move(w.out);
}

std::optional<HlslRequest> DecodeRequest(std::span<const uint8_t> bytes) {
  if (bytes.size() > kMaxRequest) return std::nullopt;
  Reader r(bytes);
  uint32_t magic;
  HlslRequest q;
  // The magic comes first, so other data is refused before any text is read; Done refuses extra
  // bytes after the profile.
  if (!r.U32(magic) || magic != kRequestMagic || !r.Text(q.source, kMaxRequest) || !r.Text(q.file, 4096) ||
      !r.Text(q.entry, 256) || !r.Text(q.profile, 16) || !r.Done())
    return std::nullopt;
  return q;
}

std::vector<uint8_t> EncodeReply(const Reply& reply) {
  Writer w;
  w.U32(kReplyMagic);
  w.U32(reply.ok ? 1 : 0);
  // A failed reply carries only its message; DecodeReply branches on the same flag.
  if (!reply.ok) {
    w.Text(reply.message);
    return std::move(w.out);
  }
  const HlslResult& r = reply.result;
  w.Text(r.glsl);
  w.U32(static_cast<uint32_t>(r.uniforms.size()));
  for (const auto& [global, uniform] : r.uniforms) {
    w.Text(global);
    w.Text(uniform);
  }
  w.U32(static_cast<uint32_t>(r.samplers.size()));
  for (const std::string& s : r.samplers) w.Text(s);
  w.U32(static_cast<uint32_t>(r.inputs.size()));
  // One word for each input: usage 5, index 1 and register 2 pack to 0x020105.
  for (const InputSemantic& s : r.inputs) w.U32(static_cast<uint32_t>(s.usage) | s.index << 8 | s.reg << 16);
  return std::move(w.out);
}

std::optional<Reply> DecodeReply(std::span<const uint8_t> bytes) {
  if (bytes.size() > kMaxReply) return std::nullopt;
  Reader r(bytes);
  uint32_t magic, ok;
  Reply reply;
  if (!r.U32(magic) || magic != kReplyMagic || !r.U32(ok) || ok > 1) return std::nullopt;
  reply.ok = ok == 1;
  if (!reply.ok) {
    if (!r.Text(reply.message, kMaxReply) || !r.Done()) return std::nullopt;
    return reply;
  }
  uint32_t n;
  if (!r.Text(reply.result.glsl, kMaxReply) || !r.U32(n) || n > kMaxItems) return std::nullopt;
  for (uint32_t i = 0; i < n; ++i) {
    std::string global, uniform;
    if (!r.Text(global, 256) || !r.Text(uniform, 512)) return std::nullopt;
    // A global that occurs twice keeps its last uniform.
    reply.result.uniforms[global] = uniform;
  }
  if (!r.U32(n) || n > kMaxItems) return std::nullopt;
  for (uint32_t i = 0; i < n; ++i) {
    std::string s;
    if (!r.Text(s, 256)) return std::nullopt;
    reply.result.samplers.push_back(s);
  }
  if (!r.U32(n) || n > 16) return std::nullopt;
  for (uint32_t i = 0; i < n; ++i) {
    uint32_t v;
    // Usage must be 0 to 13, index and register 0 to 15, and the top byte zero, so the narrowing
    // casts below lose nothing.
    if (!r.U32(v) || (v & 0xFF) > 13 || ((v >> 8) & 0xFF) > 15 || ((v >> 16) & 0xFF) > 15 || (v >> 24)) return std::nullopt;
    reply.result.inputs.push_back({static_cast<uint8_t>(v), static_cast<uint8_t>(v >> 8), static_cast<uint8_t>(v >> 16)});
  }
  // A reply marked ok but without GLSL counts as bad, as do bytes left over at the end.
  if (!r.Done() || reply.result.glsl.empty()) return std::nullopt;
  return reply;
}

// Passing an earlier result as h continues that hash over further bytes.
uint64_t Hash(std::span<const uint8_t> bytes, uint64_t h) {
  for (uint8_t b : bytes) {
    h ^= b;
    h *= 0x100000001b3ull;
  }
  return h;
}

uint64_t RequestKey(const HlslRequest& request, const std::string& compilerVersion) {
  Writer w;
  // The version goes in with its length, so its end cannot run into the request's bytes and give
  // two different pairs the same input.
  w.Text(compilerVersion);
  const std::vector<uint8_t> body = EncodeRequest(request);
  w.out.insert(w.out.end(), body.begin(), body.end());
  return Hash(w.out);
}

std::vector<uint8_t> EncodeCacheEntry(uint64_t key, const Reply& reply) {
  const std::vector<uint8_t> body = EncodeReply(reply);
  Writer w;
  w.U32(kCacheMagic);
  w.U64(key);
  w.U32(static_cast<uint32_t>(body.size()));
  w.U64(Hash(body));
  w.out.insert(w.out.end(), body.begin(), body.end());
  return std::move(w.out);
}

std::optional<Reply> DecodeCacheEntry(std::span<const uint8_t> bytes, uint64_t key) {
  Reader r(bytes);
  uint32_t magic, length;
  uint64_t storedKey, hash;
  // The stored key is compared as well, so an entry lying under another key's name is not used.
  if (!r.U32(magic) || magic != kCacheMagic || !r.U64(storedKey) || storedKey != key || !r.U32(length) ||
      !r.U64(hash))
    return std::nullopt;
  // The body must fill the rest of the file exactly, which catches both a cut file and one with
  // extra bytes.
  if (length != bytes.size() - r.pos) return std::nullopt;
  const std::span<const uint8_t> body = bytes.subspan(r.pos);
  if (Hash(body) != hash) return std::nullopt;
  auto reply = DecodeReply(body);
  // Failed replies are refused even when their hash holds, so a hit is always a usable result.
  if (!reply || !reply->ok) return std::nullopt;
  return reply;
}

}  // namespace engine::effects::wire
