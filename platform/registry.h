#pragma once
#include <cstdint>
#include <optional>
#include <string>

// The machine-wide value store that stands in for the Windows registry:
// $XDG_CONFIG_HOME/valtoria/registry.ini, one section per key path, each value
// typed ("dword" or "sz"). Key paths and value names compare without regard
// to ASCII case. Every write takes the store's advisory lock, re-reads the
// file and replaces it through a replace-write, so that writers in several
// processes keep each other's values and a failed write leaves the old store intact.
namespace platform::registry {

bool WriteValue(const std::string& key, const std::string& name, uint32_t value);
bool WriteString(const std::string& key, const std::string& name, const std::string& text);
// Nothing when the key or value is missing or has the other type.
std::optional<uint32_t> ReadValue(const std::string& key, const std::string& name);
std::optional<std::string> ReadString(const std::string& key, const std::string& name);

// The store's file.
std::string StorePath();

}  // namespace platform::registry
