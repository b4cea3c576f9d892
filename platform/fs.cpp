#include "platform/fs.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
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

// Finds the game's component `name` (Windows-1252) inside the host folder,
// whose names are UTF-8: the exact name first, else one that differs in case only.
std::optional<std::string> MatchComponent(const std::string& folder, const std::string& gameName) {
  struct stat st;
  std::string name = Cp1252ToUtf8(gameName);
  std::string exact = folder + "/" + name;
  if (StatPath(exact, st)) return name;
  DIR* dir = ::opendir(folder.c_str());
  if (!dir) return std::nullopt;
  std::optional<std::string> found;
  while (dirent* entry = ::readdir(dir)) {
    if (std::strcmp(entry->d_name, ".") == 0 || std::strcmp(entry->d_name, "..") == 0) continue;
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

// A normalised game path (relative to the start folder) in the overlay, then the data tree.
static std::optional<std::string> ResolveNormalised(const std::string& norm) {
  std::vector<std::string> parts = SplitComponents(norm);
  if (auto hit = ResolveUnder(State().overlay, parts)) return hit;
  if (auto hit = ResolveUnder(State().data, parts)) return hit;
  return std::nullopt;
}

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
  static const char* kDevices[] = {"con",  "prn",  "aux",  "nul",  "conin$", "conout$", "com1",
                                   "com2", "com3", "com4", "com5", "com6",   "com7",    "com8",
                                   "com9", "lpt1", "lpt2", "lpt3", "lpt4",   "lpt5",    "lpt6",
                                   "lpt7", "lpt8", "lpt9"};
  for (const std::string& part : SplitComponents(path)) {
    if (part == "..") return false;
    if (part.find(':') != std::string::npos) return false;
    if (part.find('\0') != std::string::npos) return false;
    std::string stem = part.substr(0, part.find('.'));
    for (const char* device : kDevices)
      if (EqualsNoCase(stem, device)) return false;
  }
  return true;
}

bool SetWorkingFolder(const std::string& gamePath) {
  Load();
  std::string norm = Normalise(gamePath);
  if (!norm.empty()) {
    auto host = ResolveNormalised(norm);
    struct stat st;
    if (!host || !StatPath(*host, st) || !S_ISDIR(st.st_mode)) return false;
  }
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
  return ResolveNormalised(Normalise(gamePath));
}

std::string ResolveForWrite(const std::string& gamePath) {
  Load();
  std::vector<std::string> parts = SplitComponents(Normalise(gamePath));
  std::string host = State().overlay;
  MakeDirs(host);
  // A name new to the overlay takes the case the data tree gives it, so that
  // both trees keep one spelling on disk.
  std::optional<std::string> data = State().data;
  for (size_t i = 0; i < parts.size(); ++i) {
    auto match = MatchComponent(host, parts[i]);
    auto dataMatch = data ? MatchComponent(*data, parts[i]) : std::nullopt;
    std::string name = match ? *match : dataMatch ? *dataMatch : Cp1252ToUtf8(parts[i]);
    host += "/" + name;
    if (dataMatch) {
      *data += "/" + *dataMatch;
    } else {
      data.reset();
    }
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

ReplaceFile::~ReplaceFile() { Abandon(); }

bool ReplaceFile::Open(const std::string& gamePath) {
  Abandon();
  failed_ = false;
  chunks_ = 0;
  target_ = ResolveForWrite(gamePath);
  std::string pattern = target_ + ".tmp-XXXXXX";
  std::vector<char> name(pattern.begin(), pattern.end());
  name.push_back('\0');
  fd_ = ::mkstemp(name.data());
  if (fd_ < 0) {
    failed_ = true;
    return false;
  }
  ::fchmod(fd_, 0644);
  temp_ = name.data();
  return true;
}

bool ReplaceFile::Write(const void* data, size_t size) {
  if (fd_ < 0 || failed_) return false;
  ++chunks_;
  if (g_failChunk > 0 && chunks_ == g_failChunk) {
    failed_ = true;
    return false;
  }
  const char* p = static_cast<const char*>(data);
  while (size > 0) {
    ssize_t n = ::write(fd_, p, size);
    if (n < 0) {
      if (errno == EINTR) continue;
      failed_ = true;
      return false;
    }
    p += n;
    size -= static_cast<size_t>(n);
  }
  return true;
}

bool ReplaceFile::Commit() {
  if (fd_ < 0) return false;
  bool ok = !failed_ && ::fsync(fd_) == 0;
  ok = (::close(fd_) == 0) && ok;
  fd_ = -1;
  if (ok && ::rename(temp_.c_str(), target_.c_str()) != 0) ok = false;
  if (!ok) {
    ::unlink(temp_.c_str());
    failed_ = true;
  }
  temp_.clear();
  return ok;
}

void ReplaceFile::Abandon() {
  if (fd_ >= 0) {
    ::close(fd_);
    fd_ = -1;
  }
  if (!temp_.empty()) ::unlink(temp_.c_str());
  temp_.clear();
}

bool ReplaceWrite(const std::string& gamePath, const std::function<bool(const ChunkWriter&)>& produce) {
  ReplaceFile file;
  if (!file.Open(gamePath)) return false;
  ChunkWriter write = [&](const void* data, size_t size) { return file.Write(data, size); };
  if (!produce(write)) return false;  // the destructor removes the temporary file
  return file.Commit();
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

std::optional<std::string> ResolveInOverlay(const std::string& gamePath) {
  Load();
  return ResolveUnder(State().overlay, SplitComponents(Normalise(gamePath)));
}

bool ExistsInOverlay(const std::string& gamePath) { return ResolveInOverlay(gamePath).has_value(); }

bool IsFile(const std::string& gamePath) {
  auto host = ResolveForRead(gamePath);
  struct stat st;
  return host && StatPath(*host, st) && S_ISREG(st.st_mode);
}

bool ParentExists(const std::string& gamePath) {
  Load();
  std::vector<std::string> parts = SplitComponents(Normalise(gamePath));
  if (parts.empty()) return false;
  parts.pop_back();
  for (const std::string& root : {State().overlay, State().data}) {
    if (parts.empty()) return true;
    auto host = ResolveUnder(root, parts);
    struct stat st;
    if (host && StatPath(*host, st) && S_ISDIR(st.st_mode)) return true;
  }
  return false;
}

std::optional<std::string> ResolveForCreate(const std::string& gamePath) {
  if (Normalise(gamePath).empty() || !ParentExists(gamePath)) return std::nullopt;
  return ResolveForWrite(gamePath);
}

bool DeleteDirectoryTree(const std::string& gamePath) {
  auto host = ResolveInOverlay(gamePath);
  struct stat st;
  if (!host || ::lstat(host->c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return false;
  std::error_code ec;
  std::filesystem::remove_all(*host, ec);
  return !ec;
}

bool CopyFile(const std::string& source, const std::string& destination) {
  auto from = ResolveForRead(source);
  struct stat st;
  if (!from || !StatPath(*from, st) || !S_ISREG(st.st_mode)) return false;
  if (ExistsInOverlay(destination)) return false;
  auto to = ResolveForCreate(destination);
  if (!to) return false;
  int in = ::open(from->c_str(), O_RDONLY | O_CLOEXEC);
  if (in < 0) return false;
  int out = ::open(to->c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
  if (out < 0) {
    ::close(in);
    return false;
  }
  bool ok = true;
  char buffer[65536];
  for (;;) {
    ssize_t got = ::read(in, buffer, sizeof buffer);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) { ok = false; break; }
    if (got == 0) break;
    for (ssize_t done = 0; done < got;) {
      ssize_t n = ::write(out, buffer + done, static_cast<size_t>(got - done));
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) { ok = false; break; }
      done += n;
    }
    if (!ok) break;
  }
  ::close(in);
  ok = (::close(out) == 0) && ok;
  if (!ok) ::unlink(to->c_str());
  return ok;
}

bool MoveFile(const std::string& source, const std::string& destination) {
  if (ExistsInOverlay(destination) || !Exists(source)) return false;
  if (auto from = ResolveInOverlay(source)) {
    auto to = ResolveForCreate(destination);
    return to && ::rename(from->c_str(), to->c_str()) == 0;
  }
  return IsFile(source) && CopyFile(source, destination);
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
      DirEntry e;
      e.name = Utf8ToCp1252(name);
      struct statx sx;
      if (::statx(AT_FDCWD, (*folder + "/" + name).c_str(), 0, STATX_BASIC_STATS | STATX_BTIME, &sx) == 0) {
        e.directory = S_ISDIR(sx.stx_mode);
        e.size = sx.stx_size;
        e.modified = sx.stx_mtime.tv_sec;
        e.created = (sx.stx_mask & STATX_BTIME) ? sx.stx_btime.tv_sec : e.modified;
      }
      std::string key = e.name;
      for (char& c : key) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
      merged[key] = e;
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
