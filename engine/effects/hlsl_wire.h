#pragma once
// The records between the effect runtime and its HLSL compile program, and
// the cache entries that keep compiled results in the user's overlay. Every
// reader checks lengths against what remains and never trusts a count.
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "engine/effects/effect.h"

namespace engine::effects::wire {

constexpr size_t kMaxReply = 4u << 20;
constexpr size_t kMaxRequest = 2u << 20;

std::vector<uint8_t> EncodeRequest(const HlslRequest& request);
std::optional<HlslRequest> DecodeRequest(std::span<const uint8_t> bytes);

// A reply holds either the result or the compiler's message.
struct Reply {
  bool ok = false;
  std::string message;
  HlslResult result;
};
std::vector<uint8_t> EncodeReply(const Reply& reply);
// Empty for a reply that is cut, too long, or holds counts past its bytes.
std::optional<Reply> DecodeReply(std::span<const uint8_t> bytes);

// 64-bit FNV-1a.
uint64_t Hash(std::span<const uint8_t> bytes, uint64_t seed = 0xcbf29ce484222325ull);
// The cache key of a request under a compiler version.
uint64_t RequestKey(const HlslRequest& request, const std::string& compilerVersion);

// A cache entry: magic, key, the reply's length and hash, the reply.
std::vector<uint8_t> EncodeCacheEntry(uint64_t key, const Reply& reply);
// Empty when the magic, the key, the length or the hash do not hold.
std::optional<Reply> DecodeCacheEntry(std::span<const uint8_t> bytes, uint64_t key);

}  // namespace engine::effects::wire
