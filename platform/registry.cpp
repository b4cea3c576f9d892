/*
 * Keeps numbers and texts under key paths in one INI-like file. Nothing is cached: a read parses
 * the file anew, and a write takes the lock, loads the store, changes one entry and saves it all
 * back. Lookups use folded names, while the stored spelling is what gets written out. Reading a
 * missing value, or one of the other type, gives nullopt.
 */
#include "platform/registry.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>
#include <vector>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/fs.h"

namespace platform::registry {
namespace {

// isText tells which of number and text counts; the other keeps its default.
struct Value {
  bool isText = false;
  uint32_t number = 0;
  std::string text;
};

// Keys and names are kept lower-cased (ASCII) for lookup; the spelling of
// the first write is what the file shows.
struct Entry {
  std::string name;
  Value value;
};
struct Key {
  std::string path;
  std::map<std::string, Entry> values;
};
using Store = std::map<std::string, Key>;

// Only A to Z change, whatever the locale, so names that differ in the case of an accented letter
// stay distinct.
std::string Fold(const std::string& s) {
  std::string out = s;
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return out;
}

// Bytes that would break a line, a section header or a name=value pair, and
// ';' (which starts a comment line), are written as %XX; everything else as it
// stands (the text is Windows-1252).
std::string Escape(const std::string& s) {
  std::string out;
  // Unsigned, because as a signed char a byte above 127 would be negative, pass the c < 32 test
  // and be escaped.
  for (unsigned char c : s) {
    if (c < 32 || c == '%' || c == '=' || c == '[' || c == ']' || c == ';' || c == 127) {
      char buf[4];
      std::snprintf(buf, sizeof buf, "%%%02X", c);
      out += buf;
    } else {
      out += static_cast<char>(c);
    }
  }
  return out;
}

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

std::string Unescape(const std::string& s) {
  std::string out;
  for (size_t i = 0; i < s.size(); ++i) {
    // "%3D" becomes 3 * 16 + 13 = 61, which is '='. A '%' without two hex digits after it stays as
    // it is, so "100%" reads back unchanged.
    if (s[i] == '%' && i + 2 < s.size() && HexDigit(s[i + 1]) >= 0 && HexDigit(s[i + 2]) >= 0) {
      out += static_cast<char>(HexDigit(s[i + 1]) * 16 + HexDigit(s[i + 2]));
      i += 2;
    } else {
      out += s[i];
    }
  }
  return out;
}

// Lines that do not parse are skipped; the rest of the store stays usable.
Store Load() {
  Store store;
  // A folder of another user's, or one others may write to, is never read.
  if (!platform::fs::PrivateConfigFolder(false)) return store;
  std::ifstream in(StorePath(), std::ios::binary);
  if (!in) return store;
  std::string line;
  // Stays valid while keys are added, since a std::map does not move its elements.
  Key* current = nullptr;
  while (std::getline(in, line)) {
    // The file is read in binary, so CRLF endings leave a '\r' that would spoil the ']' test and
    // the number check.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.empty() || line[0] == ';') continue;
    if (line[0] == '[') {
      if (line.back() != ']') {
        // Without this, the values after a broken header would land in the key before it.
        current = nullptr;
        continue;
      }
      std::string path = Unescape(line.substr(1, line.size() - 2));
      // A section that appears twice is merged into one key, and the later of two equal names
      // wins.
      Key& key = store[Fold(path)];
      if (key.path.empty()) key.path = path;
      current = &key;
      continue;
    }
    // Escape writes '=' in a name as %3D, so the first one on the line is the separator.
    size_t eq = line.find('=');
    if (!current || eq == std::string::npos) continue;
    std::string name = Unescape(line.substr(0, eq));
    std::string rest = line.substr(eq + 1);
    Value value;
    if (rest.rfind("dword:", 0) == 0) {
      char* end = nullptr;
      unsigned long n = std::strtoul(rest.c_str() + 6, &end, 10);
      // Refuses "dword:" without digits, with text after them, or with a number that does not fit
      // 32 bits.
      if (end == rest.c_str() + 6 || *end != '\0' || n > 0xFFFFFFFFul) continue;
      value.number = static_cast<uint32_t>(n);
    } else if (rest.rfind("sz:", 0) == 0) {
      value.isText = true;
      value.text = Unescape(rest.substr(3));
    } else {
      continue;
    }
    current->values[Fold(name)] = Entry{name, value};
  }
  return store;
}

// Rewrites the file from the store in order of the folded names, so comment lines and lines Load
// skipped do not survive a write.
bool Save(const Store& store) {
  std::ostringstream out;
  for (const auto& [folded, key] : store) {
    out << '[' << Escape(key.path) << "]\n";
    for (const auto& [foldedName, entry] : key.values) {
      out << Escape(entry.name) << '=';
      if (entry.value.isText) out << "sz:" << Escape(entry.value.text) << '\n';
      else out << "dword:" << entry.value.number << '\n';
    }
  }
  return platform::fs::ReplaceWriteHostFile(StorePath(), out.str());
}

// Holds the store's advisory lock ("registry.lock" beside it) for one
// read-modify-write, so that processes writing at once keep every value.
class StoreLock {
 public:
  StoreLock() {
    const auto folder = platform::fs::PrivateConfigFolder(true);
    if (!folder) return;
    // O_NOFOLLOW refuses a symbolic link in the lock's place. O_CLOEXEC keeps the descriptor, and
    // the lock with it, from passing to a program started meanwhile.
    fd_ = ::open((*folder + "/registry.lock").c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
    // The mode given to open counts only when the file is created, so an existing one is set here.
    if (fd_ >= 0 && ::fchmod(fd_, 0600) != 0) {
      ::close(fd_);
      fd_ = -1;
    }
    if (fd_ >= 0) {
      // A signal can interrupt the wait for another process; the wait is then taken up again.
      while (::flock(fd_, LOCK_EX) != 0 && errno == EINTR) {
      }
    }
  }
  ~StoreLock() {
    // Closing releases the lock. The file stays, so that later processes lock the same one.
    if (fd_ >= 0) ::close(fd_);
  }
  StoreLock(const StoreLock&) = delete;
  StoreLock& operator=(const StoreLock&) = delete;
  bool Held() const { return fd_ >= 0; }

 private:
  int fd_ = -1;
};

bool Write(const std::string& keyPath, const std::string& name, const Value& value) {
  StoreLock lock;
  if (!lock.Held()) return false;
  // Must come after the lock: two writers that loaded the same old store would each save it, and
  // the second would drop the first one's value.
  Store store = Load();
  Key& key = store[Fold(keyPath)];
  if (key.path.empty()) key.path = keyPath;
  Entry& entry = key.values[Fold(name)];
  // Writing "Volume" and later "volume" changes one entry, which keeps the name "Volume".
  if (entry.name.empty()) entry.name = name;
  entry.value = value;
  return Save(store);
}

// The result points into `store` and is valid only as long as it, so callers keep the store in a
// local while they use it.
const Value* Find(const Store& store, const std::string& key, const std::string& name) {
  auto k = store.find(Fold(key));
  if (k == store.end()) return nullptr;
  auto v = k->second.values.find(Fold(name));
  return v == k->second.values.end() ? nullptr : &v->second.value;
}

}  // namespace

std::string StorePath() { return platform::fs::ConfigFolder() + "/registry.ini"; }

bool WriteValue(const std::string& key, const std::string& name, uint32_t value) {
  Value v;
  v.number = value;
  return Write(key, name, v);
}

bool WriteString(const std::string& key, const std::string& name, const std::string& text) {
  Value v;
  v.isText = true;
  v.text = text;
  return Write(key, name, v);
}

std::optional<uint32_t> ReadValue(const std::string& key, const std::string& name) {
  Store store = Load();
  const Value* v = Find(store, key, name);
  if (!v || v->isText) return std::nullopt;
  return v->number;
}

std::optional<std::string> ReadString(const std::string& key, const std::string& name) {
  Store store = Load();
  const Value* v = Find(store, key, name);
  if (!v || !v->isText) return std::nullopt;
  return v->text;
}

}  // namespace platform::registry
