#include "platform/fs.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>

#ifndef VALTORIA_DEFAULT_DATA_DIR
#define VALTORIA_DEFAULT_DATA_DIR "data"
#endif

namespace platform::fs {
namespace {

struct Folders {
  bool loaded = false;
  std::string data, overlay, config;
  std::string working;  // relative to the start folder, '/' separated, no trailing slash
};
Folders& State() {
  static Folders folders;
  return folders;
}

std::string HomeFolder() {
  const char* home = std::getenv("HOME");
  return home && *home ? home : "/tmp";
}

void Load() {
  Folders& f = State();
  if (f.loaded) return;
  const char* data = std::getenv("VALTORIA_DATA");
  f.data = data && *data ? data : VALTORIA_DEFAULT_DATA_DIR;
  const char* xdgData = std::getenv("XDG_DATA_HOME");
  f.overlay = (xdgData && *xdgData ? std::string(xdgData) : HomeFolder() + "/.local/share") + "/valtoria";
  const char* xdgConfig = std::getenv("XDG_CONFIG_HOME");
  f.config = (xdgConfig && *xdgConfig ? std::string(xdgConfig) : HomeFolder() + "/.config") + "/valtoria";
  f.loaded = true;
}

bool IsHostAbsolute(const std::string& p) { return !p.empty() && p[0] == '/'; }

bool HasDrive(const std::string& p) {
  return p.size() >= 2 && p[1] == ':' && std::isalpha(static_cast<unsigned char>(p[0]));
}

std::vector<std::string> SplitComponents(const std::string& path) {
  std::vector<std::string> parts;
  std::string cur;
  for (char c : path) {
    if (c == '\\' || c == '/') {
      if (!cur.empty()) parts.push_back(cur);
      cur.clear();
    } else {
      cur += c;
    }
  }
  if (!cur.empty()) parts.push_back(cur);
  return parts;
}

bool StatPath(const std::string& host, struct stat& st) { return ::stat(host.c_str(), &st) == 0; }

bool EqualsNoCase(const std::string& a, const std::string& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i]))) return false;
  return true;
}

// Finds `name` inside the host folder: the exact name first, else one that differs in case only.
std::optional<std::string> MatchComponent(const std::string& folder, const std::string& name) {
  struct stat st;
  std::string exact = folder + "/" + name;
  if (StatPath(exact, st)) return name;
  DIR* dir = ::opendir(folder.c_str());
  if (!dir) return std::nullopt;
  std::optional<std::string> found;
  while (dirent* entry = ::readdir(dir)) {
    if (EqualsNoCase(entry->d_name, name)) {
      found = entry->d_name;
      break;
    }
  }
  ::closedir(dir);
  return found;
}

// Resolves relative components under a host root, matching case per component.
std::optional<std::string> ResolveUnder(const std::string& root, const std::vector<std::string>& parts) {
  std::string host = root;
  for (const std::string& part : parts) {
    auto match = MatchComponent(host, part);
    if (!match) return std::nullopt;
    host += "/" + *match;
  }
  return host;
}

bool MakeDirs(const std::string& host) {
  std::string cur;
  for (size_t i = 0; i <= host.size(); ++i) {
    if (i == host.size() || host[i] == '/') {
      if (!cur.empty()) {
        if (::mkdir(cur.c_str(), 0755) != 0 && errno != EEXIST) return false;
      }
    }
    if (i < host.size()) cur += host[i];
  }
  return true;
}

int g_failChunk = 0;

}  // namespace

std::string DataFolder() { Load(); return State().data; }
std::string OverlayFolder() { Load(); return State().overlay; }
std::string ConfigFolder() { Load(); return State().config; }
std::string WorkingFolder() { Load(); return State().working; }

void ResetFolders() {
  State() = Folders{};
  Load();
}

std::string Normalise(const std::string& gamePath) {
  Load();
  std::string path = gamePath;
  std::vector<std::string> out;
  if (HasDrive(path)) {
    path = path.substr(2);
  } else if (!(path.size() && (path[0] == '\\' || path[0] == '/'))) {
    out = SplitComponents(State().working);
  }
  for (const std::string& part : SplitComponents(path)) {
    if (part == ".") continue;
    if (part == "..") {
      if (!out.empty()) out.pop_back();
      continue;
    }
    out.push_back(part);
  }
  std::string result;
  for (const std::string& part : out) {
    if (!result.empty()) result += '/';
    result += part;
  }
  return result;
}

bool IsSafeRelativePath(const std::string& path) {
  if (path.empty()) return true;
  if (path[0] == '/' || path[0] == '\\' || HasDrive(path)) return false;
  static const char* kDevices[] = {"con", "prn", "aux", "nul", "com1", "com2", "com3", "com4",
                                   "lpt1", "lpt2", "lpt3"};
  for (const std::string& part : SplitComponents(path)) {
    if (part == "..") return false;
    if (part.find(':') != std::string::npos) return false;
    std::string stem = part.substr(0, part.find('.'));
    for (const char* device : kDevices)
      if (EqualsNoCase(stem, device)) return false;
  }
  return true;
}

bool SetWorkingFolder(const std::string& gamePath) {
  Load();
  std::string norm = Normalise(gamePath);
  if (!IsDirectory("/" + norm) && !norm.empty()) return false;
  // Keep the on-disk case of the folder where it exists.
  State().working = norm;
  return true;
}

std::optional<std::string> ResolveForRead(const std::string& gamePath) {
  Load();
  if (IsHostAbsolute(gamePath)) {
    struct stat st;
    if (StatPath(gamePath, st)) return gamePath;
    // A host path that does not exist may still be a game path from the root.
  }
  std::vector<std::string> parts = SplitComponents(Normalise(gamePath));
  if (auto hit = ResolveUnder(State().overlay, parts)) return hit;
  if (auto hit = ResolveUnder(State().data, parts)) return hit;
  return std::nullopt;
}

std::string ResolveForWrite(const std::string& gamePath) {
  Load();
  std::vector<std::string> parts = SplitComponents(Normalise(gamePath));
  std::string host = State().overlay;
  MakeDirs(host);
  for (size_t i = 0; i < parts.size(); ++i) {
    auto match = MatchComponent(host, parts[i]);
    host += "/" + (match ? *match : parts[i]);
    if (i + 1 < parts.size()) ::mkdir(host.c_str(), 0755);
  }
  return host;
}

bool Exists(const std::string& gamePath) { return ResolveForRead(gamePath).has_value(); }

bool IsDirectory(const std::string& gamePath) {
  auto host = ResolveForRead(gamePath);
  struct stat st;
  return host && StatPath(*host, st) && S_ISDIR(st.st_mode);
}

bool ReadWholeFile(const std::string& gamePath, std::vector<uint8_t>& out) {
  out.clear();
  auto host = ResolveForRead(gamePath);
  if (!host) return false;
  FILE* file = std::fopen(host->c_str(), "rb");
  if (!file) return false;
  uint8_t buffer[65536];
  size_t got;
  while ((got = std::fread(buffer, 1, sizeof buffer, file)) > 0) out.insert(out.end(), buffer, buffer + got);
  bool ok = !std::ferror(file);
  std::fclose(file);
  return ok;
}

void InjectReplaceWriteFailure(int chunkIndex) { g_failChunk = chunkIndex; }

bool ReplaceWrite(const std::string& gamePath, const std::function<bool(const ChunkWriter&)>& produce) {
  std::string target = ResolveForWrite(gamePath);
  std::string temp = target + ".tmp-XXXXXX";
  std::vector<char> name(temp.begin(), temp.end());
  name.push_back('\0');
  int fd = ::mkstemp(name.data());
  if (fd < 0) return false;
  ::fchmod(fd, 0644);
  int chunk = 0;
  bool failed = false;
  ChunkWriter write = [&](const void* data, size_t size) {
    if (failed) return false;
    ++chunk;
    if (g_failChunk > 0 && chunk == g_failChunk) {
      failed = true;
      return false;
    }
    const char* p = static_cast<const char*>(data);
    while (size > 0) {
      ssize_t n = ::write(fd, p, size);
      if (n < 0) {
        if (errno == EINTR) continue;
        failed = true;
        return false;
      }
      p += n;
      size -= static_cast<size_t>(n);
    }
    return true;
  };
  bool ok = produce(write) && !failed;
  ok = ok && ::fsync(fd) == 0;
  ok = (::close(fd) == 0) && ok;
  if (!ok) {
    ::unlink(name.data());
    return false;
  }
  if (::rename(name.data(), target.c_str()) != 0) {
    ::unlink(name.data());
    return false;
  }
  return true;
}

bool ReplaceWriteBytes(const std::string& gamePath, const std::vector<uint8_t>& bytes) {
  return ReplaceWrite(gamePath, [&](const ChunkWriter& write) {
    return bytes.empty() || write(bytes.data(), bytes.size());
  });
}

bool DeleteFile(const std::string& gamePath) {
  Load();
  auto host = ResolveUnder(State().overlay, SplitComponents(Normalise(gamePath)));
  if (!host) return false;
  return ::unlink(host->c_str()) == 0;
}

bool MakeDirectory(const std::string& gamePath) {
  std::string host = ResolveForWrite(gamePath);
  return ::mkdir(host.c_str(), 0755) == 0 || errno == EEXIST;
}

std::vector<DirEntry> ListDirectory(const std::string& gamePath) {
  Load();
  std::vector<std::string> parts = SplitComponents(Normalise(gamePath));
  std::map<std::string, DirEntry> merged;
  for (const std::string& root : {State().data, State().overlay}) {
    auto folder = ResolveUnder(root, parts);
    if (!folder) continue;
    DIR* dir = ::opendir(folder->c_str());
    if (!dir) continue;
    while (dirent* entry = ::readdir(dir)) {
      std::string name = entry->d_name;
      if (name == "." || name == "..") continue;
      struct stat st;
      DirEntry e;
      e.name = name;
      if (StatPath(*folder + "/" + name, st)) {
        e.directory = S_ISDIR(st.st_mode);
        e.size = static_cast<uint64_t>(st.st_size);
      }
      merged[name] = e;
    }
    ::closedir(dir);
  }
  std::vector<DirEntry> out;
  for (auto& [name, entry] : merged) out.push_back(entry);
  return out;
}

// Windows-1252's 0x80-0x9F block; 0 marks the five unmapped bytes.
static const uint16_t kCp1252High[32] = {
    0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0,      0x017D, 0,      0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178};

uint32_t Cp1252ToCodePoint(uint8_t byte) {
  if (byte >= 0x80 && byte < 0xA0 && kCp1252High[byte - 0x80]) return kCp1252High[byte - 0x80];
  return byte;
}

uint8_t CodePointToCp1252(uint32_t cp) {
  if (cp < 0x80 || (cp >= 0xA0 && cp <= 0xFF)) return static_cast<uint8_t>(cp);
  for (int i = 0; i < 32; ++i)
    if (kCp1252High[i] == cp) return static_cast<uint8_t>(0x80 + i);
  return static_cast<uint8_t>(cp & 0xFF);
}

std::string Cp1252ToUtf8(const std::string& text) {
  std::string out;
  for (unsigned char c : text) {
    uint32_t cp = Cp1252ToCodePoint(c);
    if (cp < 0x80) {
      out += static_cast<char>(cp);
    } else if (cp < 0x800) {
      out += static_cast<char>(0xC0 | (cp >> 6));
      out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
      out += static_cast<char>(0xE0 | (cp >> 12));
      out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (cp & 0x3F));
    }
  }
  return out;
}

std::string Utf8ToCp1252(const std::string& text) {
  std::string out;
  size_t i = 0;
  while (i < text.size()) {
    unsigned char c = static_cast<unsigned char>(text[i]);
    uint32_t cp;
    int extra;
    if (c < 0x80) { cp = c; extra = 0; }
    else if ((c & 0xE0) == 0xC0) { cp = c & 0x1F; extra = 1; }
    else if ((c & 0xF0) == 0xE0) { cp = c & 0x0F; extra = 2; }
    else if ((c & 0xF8) == 0xF0) { cp = c & 0x07; extra = 3; }
    else { out += '?'; ++i; continue; }
    bool bad = false;
    for (int k = 1; k <= extra; ++k) {
      if (i + k >= text.size() || (static_cast<unsigned char>(text[i + k]) & 0xC0) != 0x80) { bad = true; break; }
      cp = (cp << 6) | (static_cast<unsigned char>(text[i + k]) & 0x3F);
    }
    if (bad) { out += '?'; ++i; continue; }
    out += static_cast<char>(CodePointToCp1252(cp));
    i += static_cast<size_t>(extra) + 1;
  }
  return out;
}

}  // namespace platform::fs
