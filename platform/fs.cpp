#include "platform/fs.h"

#include <dirent.h>
#include <fcntl.h>
#include <grp.h>
#include <limits.h>
#include <pwd.h>
#include <linux/openat2.h>
#include <sys/file.h>
#include <sys/syscall.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <limits>
#include <map>
#include <mutex>
#include <random>
#include <set>
#include <string_view>
#include <unordered_map>

#ifndef VALTORIA_DEFAULT_DATA_DIR
#define VALTORIA_DEFAULT_DATA_DIR "data"
#endif

namespace platform::fs {
namespace {

struct Folders {
  bool loaded = false;
  std::string data, overlay, config;
  // The game's own folders are used only while they are this user's and
  // nobody else may write to them (or while they do not exist yet).
  bool overlayUsable = false, configUsable = false;
  bool overlaySeen = false;  // the overlay was found (or made) private: no need to look again
  std::string working;  // relative to the start folder, '/' separated, no trailing slash
};
Folders& State() {
  static Folders folders;
  return folders;
}

std::function<std::string()>& HomeLookup() {
  static std::function<std::string()> lookup;
  return lookup;
}

// The user's home folder in the password database ("" when it has none).
std::string PasswordHome() {
  if (HomeLookup()) return HomeLookup()();
  long size = ::sysconf(_SC_GETPW_R_SIZE_MAX);
  std::vector<char> buffer(size > 0 ? static_cast<size_t>(size) : 16384);
  passwd entry{};
  passwd* found = nullptr;
  if (::getpwuid_r(::geteuid(), &entry, buffer.data(), buffer.size(), &found) != 0 || !found || !found->pw_dir)
    return "";
  return found->pw_dir;
}

// HOME, else the password database's home; "" when neither names an absolute folder.
std::string HomeFolder() {
  const char* home = std::getenv("HOME");
  if (home && home[0] == '/') return home;
  std::string fromDatabase = PasswordHome();
  return !fromDatabase.empty() && fromDatabase[0] == '/' ? fromDatabase : "";
}

// $XDG_...<variable>/valtoria, else <home><underHome>/valtoria; a relative
// value does not count (as the base-folder rules say); "" without either.
std::string GameFolder(const char* variable, const char* underHome, const std::string& home) {
  const char* value = std::getenv(variable);
  if (value && value[0] == '/') return std::string(value) + "/valtoria";
  return home.empty() ? "" : home + underHome + "/valtoria";
}

enum class Root { Missing, Private, Readable, Unsafe };

// The user's own group of the same name, which holds no one else: a folder
// that only it may write is the user's alone (umask 002 makes such folders).
bool OwnPrivateGroup(gid_t gid) {
  if (gid != ::getegid()) return false;
  long size = ::sysconf(_SC_GETGR_R_SIZE_MAX);
  std::vector<char> buffer(size > 0 ? static_cast<size_t>(size) : 16384);
  group entry{};
  group* found = nullptr;
  if (::getgrgid_r(gid, &entry, buffer.data(), buffer.size(), &found) != 0 || !found) return false;
  long userSize = ::sysconf(_SC_GETPW_R_SIZE_MAX);
  std::vector<char> userBuffer(userSize > 0 ? static_cast<size_t>(userSize) : 16384);
  passwd user{};
  passwd* me = nullptr;
  if (::getpwuid_r(::geteuid(), &user, userBuffer.data(), userBuffer.size(), &me) != 0 || !me) return false;
  if (std::strcmp(found->gr_name, me->pw_name) != 0) return false;
  for (char** member = found->gr_mem; member && *member; ++member)
    if (std::strcmp(*member, me->pw_name) != 0) return false;
  return true;
}

// Whether someone other than this user and the superuser may replace or
// rename what the folder holds. A shared folder with the sticky bit (/tmp)
// lets the others add and remove their own entries only.
bool OthersMayChange(const struct stat& st) {
  if (st.st_uid != ::geteuid() && st.st_uid != 0) return true;
  if (st.st_mode & S_ISVTX) return false;
  if (st.st_mode & 002) return true;
  return (st.st_mode & 020) && !OwnPrivateGroup(st.st_gid);
}

// The folders that hold a root of the game's folders, up to "/", as they lie
// on the disk: when another user may change one of them, they may put a link
// or a folder of their own in the root's place. Folders still missing (the
// game makes them private) are passed over. Empty when all is well.
std::string AncestorProblem(const std::string& path) {
  std::string parent = path.substr(0, path.rfind('/'));
  char real[PATH_MAX];
  while (::realpath(parent.empty() ? "/" : parent.c_str(), real) == nullptr) {
    if (errno != ENOENT || parent.empty()) return std::string("cannot be reached (") + std::strerror(errno) + ")";
    parent.resize(parent.rfind('/'));
  }
  for (std::string at = real;;) {
    struct stat st;
    if (::lstat(at.c_str(), &st) != 0) return std::string("cannot be reached (") + std::strerror(errno) + ")";
    if (OthersMayChange(st)) return "lies in " + at + ", which other users may change";
    if (at == "/") return "";
    const size_t slash = at.rfind('/');
    at.resize(slash == 0 ? 1 : slash);
  }
}

// Whether one of the game's own folders may be used; why not in `why`. The
// root itself is looked at, never what a link in its place names.
Root CheckRoot(const std::string& path, std::string* why) {
  struct stat st;
  if (path.empty()) {
    if (why) *why = "has no place: no home folder is known";
    return Root::Unsafe;
  }
  if (std::string problem = AncestorProblem(path); !problem.empty()) {
    if (why) *why = problem;
    return Root::Unsafe;
  }
  if (::lstat(path.c_str(), &st) != 0) {
    if (errno == ENOENT) return Root::Missing;
    if (why) *why = std::string("cannot be reached (") + std::strerror(errno) + ")";
    return Root::Unsafe;
  }
  if (S_ISLNK(st.st_mode)) {
    if (why) *why = "is a symbolic link";
    return Root::Unsafe;
  }
  if (!S_ISDIR(st.st_mode)) {
    if (why) *why = "is not a folder";
    return Root::Unsafe;
  }
  if (st.st_uid != ::geteuid()) {
    if (why) *why = "belongs to another user";
    return Root::Unsafe;
  }
  if (st.st_mode & 022) {
    if (why) *why = "may be written by other users";
    return Root::Unsafe;
  }
  return (st.st_mode & 077) ? Root::Readable : Root::Private;
}

std::string RootProblem(const std::string& path, const std::string& why) {
  return "The game's folder " + path + " " + why + ": the game does not use it.";
}

void Load() {
  Folders& f = State();
  if (f.loaded) return;
  const char* data = std::getenv("VALTORIA_DATA");
  f.data = data && *data ? data : VALTORIA_DEFAULT_DATA_DIR;
  const std::string home = HomeFolder();
  f.overlay = GameFolder("XDG_DATA_HOME", "/.local/share", home);
  f.config = GameFolder("XDG_CONFIG_HOME", "/.config", home);
  const Root overlay = CheckRoot(f.overlay, nullptr);
  f.overlayUsable = overlay != Root::Unsafe;
  f.overlaySeen = overlay == Root::Private || overlay == Root::Readable;
  f.configUsable = CheckRoot(f.config, nullptr) != Root::Unsafe;
  f.loaded = true;
}

// The overlay's root while it may be used, else null (reads then see the
// data folder alone, and writes fail). A root that was missing is looked at
// again until it is there: someone else may make it meanwhile.
const std::string* Overlay() {
  Folders& f = State();
  if (f.overlayUsable && !f.overlaySeen) {
    const Root root = CheckRoot(f.overlay, nullptr);
    f.overlayUsable = root != Root::Unsafe;
    f.overlaySeen = root == Root::Private || root == Root::Readable;
  }
  return f.overlayUsable ? &f.overlay : nullptr;
}

bool IsHostAbsolute(const std::string& p) { return !p.empty() && p[0] == '/'; }

bool HasDrive(const std::string& p) {
  return p.size() >= 2 && p[1] == ':' && std::isalpha(static_cast<unsigned char>(p[0]));
}

// Windows drops the spaces and dots that end a path component ("Tank.X "
// opens "Tank.X"), which editors there leave in paths unseen; "." and ".."
// keep their meaning. A component of spaces alone is dropped.
void TrimComponentEnd(std::string& part) {
  while (!part.empty() && part.back() == ' ') part.pop_back();
  if (part.find_first_not_of('.') == std::string::npos) return;
  while (!part.empty() && (part.back() == ' ' || part.back() == '.')) part.pop_back();
}

std::vector<std::string> SplitComponents(std::string_view path) {
  std::vector<std::string> parts;
  for (size_t at = 0; at <= path.size();) {
    size_t end = path.find_first_of("\\/", at);
    if (end == std::string_view::npos) end = path.size();
    if (end > at) {
      std::string part(path.substr(at, end - at));
      TrimComponentEnd(part);
      if (!part.empty()) parts.push_back(std::move(part));
    }
    at = end + 1;
  }
  return parts;
}

// The looks a living LookBatch keeps on this thread: by path, followed
// through links or not, what stat or lstat saw (or that nothing was there).
struct KeptLook {
  bool there;
  struct stat st;
};
struct LookMemo {
  int depth = 0;
  std::unordered_map<std::string, KeptLook> followed, unfollowed;
  // Case-blind searches of folders (see FindNoCaseKept), by its key.
  std::unordered_map<std::string, std::optional<std::string>> searches;
};
thread_local LookMemo g_looks;

// A stat (`follow`) or lstat of the host path, or its look kept in the batch.
bool LookAt(const std::string& host, struct stat& st, bool follow) {
  if (g_looks.depth == 0) return (follow ? ::stat(host.c_str(), &st) : ::lstat(host.c_str(), &st)) == 0;
  auto& kept = follow ? g_looks.followed : g_looks.unfollowed;
  auto at = kept.find(host);
  if (at == kept.end()) {
    KeptLook look{};
    look.there = (follow ? ::stat(host.c_str(), &look.st) : ::lstat(host.c_str(), &look.st)) == 0;
    at = kept.emplace(host, look).first;
  }
  if (at->second.there) st = at->second.st;
  return at->second.there;
}

// The game changes its folders: the batch's looks are taken afresh.
void ForgetLooks() {
  g_looks.followed.clear();
  g_looks.unfollowed.clear();
  g_looks.searches.clear();
}

// Around a change the game makes: no look taken before or during it stands after it.
struct LooksForgottenAround {
  LooksForgottenAround() { ForgetLooks(); }
  ~LooksForgottenAround() { ForgetLooks(); }
  LooksForgottenAround(const LooksForgottenAround&) = delete;
  LooksForgottenAround& operator=(const LooksForgottenAround&) = delete;
};

bool StatPath(const std::string& host, struct stat& st) { return LookAt(host, st, true); }

// An entry below the overlay's root, seen without following a link, that the
// game uses: the user's own folder that no one else may write, or the user's
// own regular file. Anything else there (another user's file or folder, a
// link, a FIFO, a device) was put there by someone else, or by hand.
uid_t EffectiveUser() {
  static const uid_t user = ::geteuid();  // asked for at every component of every path otherwise
  return user;
}

bool OwnEntry(const struct stat& st) {
  if (st.st_uid != EffectiveUser()) return false;
  if (S_ISDIR(st.st_mode)) return (st.st_mode & 022) == 0;
  return S_ISREG(st.st_mode);
}

// One line on standard error for an entry of the overlay that is passed over
// (once a run for each).
void NotePassedOver(const std::string& host, const struct stat& st) {
  static std::mutex lock;
  static std::set<std::string> noted;
  std::lock_guard<std::mutex> hold(lock);
  if (!noted.insert(host).second) return;
  const bool mine = st.st_uid == ::geteuid();
  const char* what = S_ISLNK(st.st_mode) ? "a symbolic link"
                     : S_ISDIR(st.st_mode) ? (mine ? "a folder that other users may write" : "another user's folder")
                     : S_ISREG(st.st_mode) ? "another user's file"
                                           : "neither a file nor a folder";
  std::fprintf(stderr, "valtoria: %s is %s: the game passes it over\n", host.c_str(), what);
}

// Whether the overlay's entry at `host`, seen as `st`, may be used (a line
// when it may not).
bool UsableEntry(const std::string& host, const struct stat& st) {
  if (OwnEntry(st)) return true;
  NotePassedOver(host, st);
  return false;
}
bool UsableEntry(const std::string& host, struct stat* out = nullptr) {
  struct stat st;
  if (!LookAt(host, st, false)) return false;
  if (out) *out = st;
  return UsableEntry(host, st);
}

// Letter case as the game ignores it: A-Z only (the C locale's tolower,
// without a call per byte).
char FoldCase(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + ('a' - 'A')) : c; }

bool EqualsNoCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (FoldCase(a[i]) != FoldCase(b[i])) return false;
  return true;
}

// An open descriptor that closes itself.
class Fd {
 public:
  Fd() = default;
  explicit Fd(int fd) : fd_(fd) {}
  ~Fd() { Reset(); }
  Fd(Fd&& other) noexcept : fd_(other.Release()) {}
  Fd& operator=(Fd&& other) noexcept {
    if (this != &other) {
      Reset();
      fd_ = other.Release();
    }
    return *this;
  }
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  int Get() const { return fd_; }
  bool Valid() const { return fd_ >= 0; }
  int Release() {
    int fd = fd_;
    fd_ = -1;
    return fd;
  }
  void Reset() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
  }

 private:
  int fd_ = -1;
};

// Calls each(name, type) for the entries of the open folder `fd` (its "."
// and ".." left out; `type` is the dirent kind, DT_UNKNOWN where the file
// system does not say) until `each` returns false. The entries are read
// into a buffer on the stack: a directory stream of the C library takes
// 32 kB of heap and a look at the folder of its own.
bool g_unknownKinds = false;

template <class Each>
void ForEachEntry(int fd, Each each) {
  alignas(8) char buffer[8192];
  for (;;) {
    const ssize_t got = ::getdents64(fd, buffer, sizeof buffer);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) return;
    for (ssize_t at = 0; at < got;) {
      const auto* entry = reinterpret_cast<const struct dirent64*>(buffer + at);
      at += entry->d_reclen;
      const char* name = entry->d_name;
      if (name[0] == '.' && (name[1] == '\0' || (name[1] == '.' && name[2] == '\0'))) continue;
      if (!each(name, g_unknownKinds ? static_cast<unsigned char>(DT_UNKNOWN) : entry->d_type)) return;
    }
  }
}

// The entry of the open folder whose name equals `name`
// (UTF-8) without regard to case, if any.
std::optional<std::string> FindNoCase(int folder, const std::string& name) {
  std::optional<std::string> found;
  ForEachEntry(folder, [&](const char* entry, unsigned char) {
    if (!EqualsNoCase(entry, name)) return true;
    found = entry;
    return false;
  });
  return found;
}

// Case-blind searches, kept for each folder and name while the folder is as
// it was when searched (the same folder, rights and times): a path whose case
// differs from the disk's, or a name one tree lacks (every picture of the data
// tree is first looked for in the overlay), would search its folder at every
// use. A folder changed less than two seconds before its search is not kept
// (see Settled): a change within the same tick of the file system's clock
// would leave its times as they were. `follow`: the folder is looked at
// through a link (the data tree); in the overlay a link in the folder's place
// is another folder.
struct KeptMatch {
  dev_t device;
  ino_t inode;
  mode_t mode;
  timespec modified, changed;
  std::optional<std::string> found;
};

// The tests' clock in seconds (null: the system's wall clock).
std::function<int64_t()>& SearchClock() {
  static std::function<int64_t()> clock;
  return clock;
}

int64_t Nanoseconds(const timespec& t) { return static_cast<int64_t>(t.tv_sec) * 1000000000 + t.tv_nsec; }

int64_t NowNanoseconds() {
  if (SearchClock()) {
    // A clock far ahead (as the tests set it) reads as the latest time that fits.
    constexpr int64_t kLimit = std::numeric_limits<int64_t>::max() / 1000000000;
    return std::clamp(SearchClock()(), -kLimit, kLimit) * 1000000000;
  }
  timespec now;
  ::clock_gettime(CLOCK_REALTIME, &now);
  return Nanoseconds(now);
}

// Whether what is known of the folder seen as `st` may be kept while its
// times stay: a change after this look would give it other times. So it is
// two seconds after its last change (the coarsest clock a file system keeps
// times by); on a file system whose times are finer than a millisecond (taken
// from the system's clock, which moves by a few milliseconds at most between
// ticks), a tenth of a second after: a folder made or changed by the game a
// moment before is kept too.
bool Settled(const struct stat& st) {
  const int64_t latest = std::max(Nanoseconds(st.st_mtim), Nanoseconds(st.st_ctim));
  const int64_t age = NowNanoseconds() - latest;
  if (age >= 2000000000) return true;
  const bool fine = st.st_mtim.tv_nsec % 1000000 != 0 && st.st_ctim.tv_nsec % 1000000 != 0;
  return fine && age >= 100000000;
}

bool SameTime(const timespec& a, const timespec& b) { return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec; }

bool StillAsKept(const struct stat& st, const KeptMatch& kept) {
  return st.st_dev == kept.device && st.st_ino == kept.inode && st.st_mode == kept.mode &&
         SameTime(st.st_mtim, kept.modified) && SameTime(st.st_ctim, kept.changed);
}

std::mutex g_keptLock;
std::map<std::string, KeptMatch>& KeptSearches() {
  static std::map<std::string, KeptMatch> kept;
  return kept;
}

// `folderSeen`: what the caller's own look at the folder (stat, or lstat
// where not `follow`) saw a moment before, used instead of another.
// `folderOut`, when given, receives the folder's look that was used (left
// as it was when the folder could not be looked at).
std::optional<std::string> FindNoCaseKept(const std::string& folder, const std::string& name, bool follow,
                                          const struct stat* folderSeen = nullptr,
                                          struct stat* folderOut = nullptr) {
  const std::string key = std::string(follow ? "d" : "o") + folder + '\0' + name;
  struct stat st;
  if (folderSeen) st = *folderSeen;
  else if (!LookAt(folder, st, follow)) return std::nullopt;
  if (folderOut) *folderOut = st;
  {
    std::lock_guard<std::mutex> hold(g_keptLock);
    auto at = KeptSearches().find(key);
    if (at != KeptSearches().end() && StillAsKept(st, at->second)) return at->second.found;
  }
  // A folder changed too lately to be kept is still searched once in a batch.
  if (g_looks.depth > 0) {
    auto at = g_looks.searches.find(key);
    if (at != g_looks.searches.end()) return at->second;
  }
  Fd dir(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC | (follow ? 0 : O_NOFOLLOW)));
  struct stat opened;
  if (!dir.Valid() || ::fstat(dir.Get(), &opened) != 0) return std::nullopt;
  std::optional<std::string> found = FindNoCase(dir.Get(), name);
  if (g_looks.depth > 0) g_looks.searches[key] = found;
  if (Settled(opened)) {
    std::lock_guard<std::mutex> hold(g_keptLock);
    if (KeptSearches().size() >= 4096) KeptSearches().clear();
    KeptSearches()[key] = KeptMatch{opened.st_dev, opened.st_ino, opened.st_mode, opened.st_mtim, opened.st_ctim, found};
  }
  return found;
}

// Finds the game's component `name` (Windows-1252) inside the host folder,
// whose names are UTF-8: the exact name first, else one that differs in case
// only. `follow` (the data tree): an exact name counts when what a link
// there names exists, and the search is kept while the folder is unchanged.
// `exactStat`, when given, receives what the exact name's stat saw and
// `*exactSeen` whether the match is that exact name. `folderSeen`: the
// caller's look at the folder, as FindNoCaseKept takes it.
// `folderOut`: where a name that is not there as spelled was searched for,
// the look at the folder that the search took (`*folderLooked` tells).
std::optional<std::string> MatchComponent(const std::string& folder, const std::string& gameName,
                                          bool follow = true, struct stat* exactStat = nullptr,
                                          bool* exactSeen = nullptr, const struct stat* folderSeen = nullptr,
                                          struct stat* folderOut = nullptr, bool* folderLooked = nullptr) {
  struct stat st;
  std::string name = Cp1252ToUtf8(gameName);
  std::string exact = folder + "/" + name;
  if (exactSeen) *exactSeen = false;
  if (folderLooked) *folderLooked = false;
  if (LookAt(exact, st, follow)) {
    if (exactStat) *exactStat = st;
    if (exactSeen) *exactSeen = true;
    return name;
  }
  struct stat looked;
  looked.st_mode = 0;
  auto found = FindNoCaseKept(folder, name, follow, folderSeen, &looked);
  if (folderOut && looked.st_mode != 0) {
    *folderOut = looked;
    if (folderLooked) *folderLooked = true;
  }
  return found;
}

// The host path of the components under a root, each taken as spelled.
std::string SpelledUnder(const std::string& root, const std::vector<std::string>& parts) {
  std::string host = root;
  for (const std::string& part : parts) host += "/" + Cp1252ToUtf8(part);
  return host;
}

// Paths a tree lacks, kept by their first missing component with the
// deepest folder of theirs that the tree has, while that folder is as it was
// (every file of the data tree is first looked for in the overlay, which
// holds few of them; a folder the overlay holds alone is listed in the data
// tree too): the folder holds no entry of the missing name in any case while
// its times stay, so no path through that name is there, and whatever
// happens above it either leaves the path missing or moves the folder the
// path names. One look at that folder answers for every path below the
// missing name, the first time each is asked for too. Kept only for a folder
// settled when it was looked at (see Settled), as the case-blind searches
// are, and only for a folder reached by names taken as
// spelled: a name of another case above it could later be made as spelled,
// which would lead elsewhere without touching the folder. In the data tree
// the folder is looked at through links.
struct KeptMiss {
  std::string folder;
  KeptMatch seen;
};
std::unordered_map<std::string, KeptMiss>& KeptMisses() {
  static std::unordered_map<std::string, KeptMiss> kept;
  return kept;
}
// Bit n set: some kept path has n + 1 components (the last bit: that many or
// more), so that a lookup asks only for the lengths that are kept.
uint64_t g_keptMissLengths = 0;

uint64_t LengthBit(size_t components) { return uint64_t{1} << std::min<size_t>(components - 1, 63); }

// The key of the first `count` components under the root; `follow`: the
// data tree's walk, else the overlay's.
std::string MissKey(const std::string& root, const std::vector<std::string>& parts, size_t count, bool follow) {
  std::string key(1, follow ? 'd' : 'o');
  key += root;
  for (size_t i = 0; i < count; ++i) (key += '\0') += parts[i];
  return key;
}

// Whether the first `count` components (all of them by default) are known to
// be missing from the tree under `root`: a path through a name kept as
// missing (one look at its folder, through links where `follow`; none when
// nothing is kept for it).
bool KnownMissing(const std::string& root, const std::vector<std::string>& parts, bool follow,
                  size_t count = SIZE_MAX) {
  count = std::min(count, parts.size());
  std::string key, folder;
  KeptMatch seen;
  {
    std::lock_guard<std::mutex> hold(g_keptLock);
    const uint64_t lengths = g_keptMissLengths;
    if (lengths == 0 || count == 0) return false;
    std::string prefix(1, follow ? 'd' : 'o');
    prefix += root;
    bool found = false;
    for (size_t i = 0; i < count && !found; ++i) {
      (prefix += '\0') += parts[i];
      if (!(lengths & LengthBit(i + 1))) continue;
      auto at = KeptMisses().find(prefix);
      if (at == KeptMisses().end()) continue;
      key = prefix;
      folder = at->second.folder;
      seen = at->second.seen;
      found = true;
    }
    if (!found) return false;
  }
  struct stat st;
  if (LookAt(folder, st, follow) && StillAsKept(st, seen)) return true;
  // The folder changed: the path is looked for again (and kept again if still missing).
  std::lock_guard<std::mutex> hold(g_keptLock);
  KeptMisses().erase(key);
  return false;
}

// Keeps the first `count` components as missing: the last of them is not in
// `folder` (seen as `st`) in any case.
void KeepMissing(const std::string& root, const std::vector<std::string>& parts, size_t count, bool follow,
                 const std::string& folder, const struct stat& st) {
  if (count == 0 || !Settled(st)) return;
  std::string key = MissKey(root, parts, count, follow);
  std::lock_guard<std::mutex> hold(g_keptLock);
  if (KeptMisses().size() >= 4096) {
    KeptMisses().clear();
    g_keptMissLengths = 0;
  }
  KeptMisses()[std::move(key)] =
      KeptMiss{folder, KeptMatch{st.st_dev, st.st_ino, st.st_mode, st.st_mtim, st.st_ctim, {}}};
  g_keptMissLengths |= LengthBit(count);
}

// Resolves relative components under a host root, matching case per
// component (the walk a path not there as spelled takes). `last`, when
// given, receives what a stat of the result sees. A path found missing is
// kept as the data tree's (see KnownMissing).
std::optional<std::string> ResolveUnderByComponent(const std::string& root, const std::vector<std::string>& parts,
                                                   struct stat* last = nullptr) {
  if (KnownMissing(root, parts, true)) return std::nullopt;
  std::string host = root;
  struct stat st;
  bool seen = false;     // `st` is the stat of `host`
  bool spelled = true;   // every name so far taken as spelled
  for (size_t i = 0; i < parts.size(); ++i) {
    bool exact = false, looked = false;
    struct stat folder;
    auto match = MatchComponent(host, parts[i], true, &st, &exact, seen ? &st : nullptr, &folder, &looked);
    if (!match) {
      if (looked) st = folder;
      if (spelled && (seen || looked || StatPath(host, st)) && S_ISDIR(st.st_mode))
        KeepMissing(root, parts, i + 1, true, host, st);
      return std::nullopt;
    }
    host += "/" + *match;
    seen = exact;
    spelled = spelled && exact;
  }
  if (last && !seen && !StatPath(host, *last)) return std::nullopt;
  if (last && seen) *last = st;
  return host;
}

// Resolves relative components under a host root, matching case per component.
// A path that is there as spelled is found with one look: each of its
// components would be taken as spelled; one kept as missing with one look
// at its folder. `last` as above.
std::optional<std::string> ResolveUnder(const std::string& root, const std::vector<std::string>& parts,
                                        struct stat* last = nullptr) {
  if (KnownMissing(root, parts, true)) return std::nullopt;
  std::string host = SpelledUnder(root, parts);
  struct stat st;
  if (StatPath(host, st)) {
    if (last) *last = st;
    return host;
  }
  return ResolveUnderByComponent(root, parts, last);
}

// Resolves relative components under the overlay's root: no link is
// entered or taken, and every entry on the way must be one the game uses.
// `last`, when given, receives what a stat of the result sees (the entry is
// no link: what its lstat saw). `spelledOut`, when given, tells whether
// every name was taken as spelled.
std::optional<std::string> ResolveUnderOverlay(const std::string& root, const std::vector<std::string>& parts,
                                               struct stat* last = nullptr, bool* spelledOut = nullptr) {
  if (parts.size() > 1 && KnownMissing(root, parts, false)) return std::nullopt;
  std::string host = root;
  struct stat st;
  bool spelled = true;  // every name so far taken as spelled
  for (size_t i = 0; i < parts.size(); ++i) {
    bool exact = false;
    // From the second component on, `st` holds the lstat of the folder searched.
    auto match = MatchComponent(host, parts[i], false, &st, &exact, i > 0 ? &st : nullptr);
    if (!match) {
      if (i > 0 && spelled) KeepMissing(root, parts, i + 1, false, host, st);
      return std::nullopt;
    }
    host += "/" + *match;
    spelled = spelled && exact;
    // An exact name was seen without following a link already.
    const bool usable = exact ? UsableEntry(host, st) : UsableEntry(host, &st);
    if (!usable || (i + 1 < parts.size() && !S_ISDIR(st.st_mode))) return std::nullopt;
  }
  if (spelledOut) *spelledOut = spelled;
  if (last) {
    if (parts.empty()) return StatPath(host, *last) ? std::optional<std::string>(host) : std::nullopt;
    *last = st;
  }
  return host;
}

// Makes the folder and its missing parents, each one made here private to
// the user (0700 whatever the umask).
bool MakeDirs(const std::string& host) {
  LooksForgottenAround changing;
  std::string cur;
  for (size_t i = 0; i <= host.size(); ++i) {
    if (i == host.size() || host[i] == '/') {
      if (!cur.empty()) {
        if (::mkdir(cur.c_str(), 0700) == 0) {
          if (::chmod(cur.c_str(), 0700) != 0) return false;
        } else if (errno != EEXIST) {
          return false;
        }
      }
    }
    if (i < host.size()) cur += host[i];
  }
  return true;
}

// The open root of one of the game's folders is still this user's and
// closed to the others' writes (it may have been made by someone else
// after the check at start-up).
// `seen`, when given, receives the look at it.
bool RootStillPrivate(int folder, struct stat* seen = nullptr) {
  struct stat st;
  if (::fstat(folder, &st) != 0) return false;
  if (seen) *seen = st;
  return S_ISDIR(st.st_mode) && st.st_uid == EffectiveUser() && (st.st_mode & 022) == 0;
}

int g_failChunk = 0;


// Opens a resolved file to read: a regular file only (never waiting on a
// FIFO), and in the overlay never through a link. `openFailure`, when
// given, receives the open's errno when the file could not be opened (0
// when it was, whatever it then turned out to be).
Fd OpenRegularFile(const std::string& host, struct stat* seen = nullptr, int* openFailure = nullptr) {
  const std::string& overlay = State().overlay;
  const bool inOverlay = !overlay.empty() && host.compare(0, overlay.size() + 1, overlay + "/") == 0;
  Fd fd(::open(host.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | (inOverlay ? O_NOFOLLOW : 0)));
  if (openFailure) *openFailure = fd.Valid() ? 0 : errno;
  struct stat st;
  if (!fd.Valid() || ::fstat(fd.Get(), &st) != 0 || !S_ISREG(st.st_mode) ||
      (inOverlay && st.st_uid != EffectiveUser()))
    return Fd();
  if (seen) *seen = st;
  return fd;
}

std::function<void()>& BetweenSizeAndRead() {
  static std::function<void()> call;
  return call;
}

// Reads an open file to its end into `out`; `known` is the size its stat
// gave. The bytes land straight in memory of that size (no copy, no
// growing), and the same call asks for a chunk more: a regular file that
// gives exactly its size to a longer request is at its end, so the common
// read is one call and none past the end. A file that grew since goes on in
// chunks to its end; one that shrank, one whose size says 0 (the system's
// /proc files) or one that gives less than its size is read until a read
// gives nothing.
bool ReadToEnd(int fd, size_t known, std::vector<uint8_t>& out) {
  if (BetweenSizeAndRead()) BetweenSizeAndRead()();
  out.resize(known);
  uint8_t chunk[65536];
  size_t filled = 0;
  for (;;) {
    iovec to[2];
    int count = 0;
    if (filled < out.size()) to[count++] = {out.data() + filled, out.size() - filled};
    to[count++] = {chunk, sizeof chunk};
    const size_t asked = (filled < out.size() ? out.size() - filled : 0) + sizeof chunk;
    const ssize_t got = ::readv(fd, to, count);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) {
      out.resize(filled);
      return got == 0;
    }
    const size_t n = static_cast<size_t>(got);
    const size_t inPlace = std::min(n, out.size() - filled);
    if (n > inPlace) out.insert(out.end(), chunk, chunk + (n - inPlace));
    filled += n;
    if (known > 0 && filled == known && n < asked) return true;
  }
}

// The components of a game path normalised as Normalise normalises it.
std::vector<std::string> NormalisedParts(const std::string& gamePath) {
  Load();
  std::string_view path = gamePath;
  std::vector<std::string> out;
  if (HasDrive(gamePath)) {
    path.remove_prefix(2);
  } else if (!(path.size() && (path[0] == '\\' || path[0] == '/'))) {
    out = SplitComponents(State().working);
  }
  for (std::string& part : SplitComponents(path)) {
    if (part == ".") continue;
    if (part == "..") {
      if (!out.empty()) out.pop_back();
      continue;
    }
    out.push_back(std::move(part));
  }
  return out;
}

// A game path's components (normalised, relative to the start folder), or
// nothing for a name with a NUL byte: the system would cut it there, and
// "..\0x" would become "..".
std::optional<std::vector<std::string>> Parts(const std::string& gamePath) {
  if (gamePath.find('\0') != std::string::npos) return std::nullopt;
  return NormalisedParts(gamePath);
}

Fd OpenFolderAt(int folder, const std::string& name) {
  return Fd(::openat(folder, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
}

// Makes a folder inside an open one, private to the user; false when it
// cannot be made (an existing one is left as it is).
bool MakeFolderAt(int folder, const std::string& name, bool* made = nullptr) {
  if (made) *made = false;
  if (::mkdirat(folder, name.c_str(), 0700) != 0) return errno == EEXIST;
  Fd fd = OpenFolderAt(folder, name);
  if (made) *made = true;
  return fd.Valid() && ::fchmod(fd.Get(), 0700) == 0;
}

// Finds the game's component inside an open folder without following a link:
// the exact name first, else one that differs in case only.
// `exact`, when given, receives the look at the exact name where it is there
// (`*exactSeen` tells).
std::optional<std::string> MatchAt(int folder, const std::string& gameName, struct stat* exact = nullptr,
                                   bool* exactSeen = nullptr) {
  std::string name = Cp1252ToUtf8(gameName);
  struct stat st;
  if (exactSeen) *exactSeen = false;
  if (::fstatat(folder, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0) {
    if (exact) *exact = st;
    if (exactSeen) *exactSeen = true;
    return name;
  }
  Fd copy(::openat(folder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  return copy.Valid() ? FindNoCase(copy.Get(), name) : std::nullopt;
}

// Temporary files of replace-writes: ".valtoria-tmp-<process id>-<12 random
// letters and digits>" in the target's folder, held under an exclusive flock
// while they are written. One that nobody holds any more is left over from a
// write that never finished. Nothing else is ever taken for one: the game
// writes no such name, and a user's own file would have to copy the form.
constexpr char kTempPrefix[] = ".valtoria-tmp-";
constexpr size_t kTempRandom = 12;

bool IsTemporaryName(const std::string& name) {
  constexpr size_t prefix = sizeof kTempPrefix - 1;
  if (name.compare(0, prefix, kTempPrefix) != 0) return false;
  size_t at = prefix, digits = 0;
  while (at < name.size() && std::isdigit(static_cast<unsigned char>(name[at]))) ++at, ++digits;
  if (digits == 0 || digits > 10 || at >= name.size() || name[at] != '-') return false;
  ++at;
  if (name.size() - at != kTempRandom) return false;
  for (; at < name.size(); ++at)
    if (!std::isalnum(static_cast<unsigned char>(name[at]))) return false;
  return true;
}

// Where a write lands: the open folder that holds the entry, reached from the
// overlay's root without entering a symbolic link, and the entry's name on disk.
struct Place {
  Fd folder;
  std::string folderHost;  // the folder's host path
  std::string name;        // may not exist yet
  struct stat folderSeen;  // the look at the open folder when it was entered
  // What the walk saw of the entry: nothing in any case, its own look (the
  // exact name, not followed), or not known (a name of another case).
  enum class Entry { kUnknown, kMissing, kSeen } entry = Entry::kUnknown;
  struct stat entrySeen;
  std::string Host() const { return folderHost + "/" + name; }
  // Whether the entry is a folder: 1, 0, or -1 where the walk did not see.
  int TargetFolder() const {
    if (entry == Entry::kUnknown) return -1;
    return entry == Entry::kSeen && S_ISDIR(entrySeen.st_mode) ? 1 : 0;
  }
};

// The folders that hold the last of `parts` inside the open root `root` (its
// host path `rootHost`), all there as spelled, opened with one call that
// enters no link and leaves no folder below the root; each is then checked
// as the walk checks it when it enters it (a folder of this user's that no
// one else may write: whatever was changed between the open and the looks
// was changed through a folder that the looks refuse). Nothing (and no
// note) where the one call cannot open them: a name of another case, a
// link, a file or a system without the call; then the walk says why.
// `refused`: one of them may not be used (noted as the walk notes it).
struct SpelledFolders {
  Fd fd;
  std::string host;
  struct stat seen;
};
std::optional<SpelledFolders> OpenFoldersAsSpelled(int root, const std::string& rootHost,
                                                   const std::vector<std::string>& parts, bool& refused) {
  static std::atomic<bool> unsupported{false};
  refused = false;
  if (unsupported.load(std::memory_order_relaxed)) return std::nullopt;
  std::string relative;
  std::vector<size_t> ends;  // where each folder's path ends in `relative`
  for (size_t i = 0; i + 1 < parts.size(); ++i) {
    if (i) relative += '/';
    relative += Cp1252ToUtf8(parts[i]);
    ends.push_back(relative.size());
  }
  open_how how{};
  how.flags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;
  how.resolve = RESOLVE_NO_SYMLINKS | RESOLVE_BENEATH | RESOLVE_NO_MAGICLINKS;
  Fd fd(static_cast<int>(::syscall(SYS_openat2, root, relative.c_str(), &how, sizeof how)));
  if (!fd.Valid()) {
    // A system without the call, or a sandbox that refuses it: the walk from now on.
    if (errno == ENOSYS || errno == EPERM || errno == EINVAL || errno == E2BIG)
      unsupported.store(true, std::memory_order_relaxed);
    return std::nullopt;
  }
  SpelledFolders out;
  for (size_t k = 0; k < ends.size(); ++k) {
    struct stat st;
    const std::string path = relative.substr(0, ends[k]);
    const bool last = k + 1 == ends.size();
    // One that is gone or no folder any more: the walk finds what is there now.
    if ((last ? ::fstat(fd.Get(), &st) : ::fstatat(root, path.c_str(), &st, AT_SYMLINK_NOFOLLOW)) != 0 ||
        !S_ISDIR(st.st_mode))
      return std::nullopt;
    if (!OwnEntry(st)) {
      NotePassedOver(rootHost + "/" + path, st);
      refused = true;
      return std::nullopt;
    }
    if (last) out.seen = st;
  }
  out.fd = std::move(fd);
  out.host = rootHost + "/" + relative;
  return out;
}

// Walks every component but the last below the overlay. A component that is a
// link (or anything but a folder) ends the walk: nothing behind a link is ever
// touched. With `makeFolders` missing folders are made (a name new to the
// overlay takes the spelling the data tree gives it), else a missing folder
// ends the walk too. Nothing for an empty path.
std::optional<Place> PlaceInOverlay(const std::vector<std::string>& parts, bool makeFolders) {
  LooksForgottenAround changing;
  // A name of the replace-writes' temporary files is never the game's own.
  if (parts.empty() || !Overlay() || IsTemporaryName(Cp1252ToUtf8(parts.back()))) return std::nullopt;
  const std::string& overlay = *Overlay();
  Place place;
  place.folder = Fd(::open(overlay.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  if (!place.folder.Valid() && makeFolders && MakeDirs(overlay))
    place.folder = Fd(::open(overlay.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  if (!place.folder.Valid()) return std::nullopt;
  if (!RootStillPrivate(place.folder.Get(), &place.folderSeen)) {
    std::fprintf(stderr, "%s\n", RootProblem(overlay, "is not private to this user").c_str());
    State().overlayUsable = false;
    return std::nullopt;
  }
  State().overlaySeen = true;
  place.folderHost = overlay;
  // The data tree's spelling is wanted only for names the overlay lacks: the
  // walk through it starts at the first such name.
  // A path the data tree is known to lack is not walked there, and one found
  // missing is kept (as the reads' walk keeps it).
  const std::string& dataRoot = State().data;
  std::optional<std::string> data;
  bool dataFollowed = false;
  struct stat dataSeen;     // the look at `*data` where `dataLooked`
  bool dataLooked = false;
  bool dataSpelled = true;  // every name of the data tree's walk taken as spelled
  auto followData = [&](size_t i) {
    if (!data) return std::optional<std::string>();
    bool exact = false, looked = false;
    struct stat entry, folder;
    auto dataMatch =
        MatchComponent(*data, parts[i], true, &entry, &exact, dataLooked ? &dataSeen : nullptr, &folder, &looked);
    if (!dataMatch) {
      if (looked) dataSeen = folder;
      if (dataSpelled && (dataLooked || looked) && S_ISDIR(dataSeen.st_mode))
        KeepMissing(dataRoot, parts, i + 1, true, *data, dataSeen);
      data.reset();
      return dataMatch;
    }
    *data += "/" + *dataMatch;
    dataLooked = exact;
    if (exact) dataSeen = entry;
    dataSpelled = dataSpelled && exact;
    return dataMatch;
  };
  auto enter = [&place](Fd next, const std::string& name) {
    struct stat st;
    if (::fstat(next.Get(), &st) != 0) return false;
    if (!OwnEntry(st)) {
      NotePassedOver(place.folderHost + "/" + name, st);
      return false;
    }
    place.folder = std::move(next);
    place.folderHost += "/" + name;
    place.folderSeen = st;
    return true;
  };
  size_t start = 0;
  if (parts.size() > 2) {
    bool refused = false;
    if (auto folder = OpenFoldersAsSpelled(place.folder.Get(), overlay, parts, refused)) {
      place.folder = std::move(folder->fd);
      place.folderHost = std::move(folder->host);
      place.folderSeen = folder->seen;
      start = parts.size() - 1;
    } else if (refused) {
      return std::nullopt;
    }
  }
  for (size_t i = start; i < parts.size(); ++i) {
    // A folder spelled as the game names it is opened at once; only a name
    // that is not there as spelled is looked for in other cases.
    if (i + 1 < parts.size() && !dataFollowed) {
      const std::string exact = Cp1252ToUtf8(parts[i]);
      Fd next = OpenFolderAt(place.folder.Get(), exact);
      if (next.Valid()) {
        if (!enter(std::move(next), exact)) return std::nullopt;
        continue;
      }
      if (errno != ENOENT) return std::nullopt;  // a link, a file, or no way in
    }
    bool exactSeen = false;
    auto match = MatchAt(place.folder.Get(), parts[i], &place.entrySeen, &exactSeen);
    if (!match && !dataFollowed) {
      if (!KnownMissing(dataRoot, parts, true, i + 1)) data = dataRoot;
      for (size_t j = 0; j < i && data; ++j) followData(j);
      dataFollowed = true;
    }
    auto dataMatch = dataFollowed ? followData(i) : std::nullopt;
    std::string name = match ? *match : dataMatch ? *dataMatch : Cp1252ToUtf8(parts[i]);
    if (i + 1 == parts.size()) {
      place.name = name;
      place.entry = exactSeen ? Place::Entry::kSeen : match ? Place::Entry::kUnknown : Place::Entry::kMissing;
      return place;
    }
    if (!match) {
      if (!makeFolders || !MakeFolderAt(place.folder.Get(), name)) return std::nullopt;
    }
    Fd next = OpenFolderAt(place.folder.Get(), name);
    if (!next.Valid() || !enter(std::move(next), name)) return std::nullopt;  // a link, a file, or gone
  }
  return std::nullopt;
}

bool IsFolderAt(int folder, const std::string& name) {
  struct stat st;
  return ::fstatat(folder, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISDIR(st.st_mode);
}

// Makes a new temporary file inside the open folder, readable and writable
// by the user alone, opened for writing and locked; its name in `temp`. -1
// when none can be made.
int MakeTemporaryAt(int folder, std::string& temp) {
  static const char kChars[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
  static std::mutex lock;
  static std::mt19937_64 pick{std::random_device{}()};
  std::lock_guard<std::mutex> hold(lock);
  const std::string stem = kTempPrefix + std::to_string(::getpid()) + "-";
  for (int attempt = 0; attempt < 100; ++attempt) {
    std::string name = stem;
    for (size_t i = 0; i < kTempRandom; ++i) name += kChars[pick() % (sizeof kChars - 1)];
    int fd = ::openat(folder, name.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) {
      if (errno == EEXIST) continue;
      return -1;
    }
    // A sweep in another process may have taken the new file for a stale one
    // before the lock was held: then the name is gone, and another is tried.
    struct stat mine, named;
    if (::flock(fd, LOCK_EX) != 0 || ::fstat(fd, &mine) != 0 ||
        ::fstatat(folder, name.c_str(), &named, AT_SYMLINK_NOFOLLOW) != 0 || mine.st_ino != named.st_ino ||
        mine.st_dev != named.st_dev) {
      ::close(fd);
      continue;
    }
    // The umask may have taken the user's own rights away.
    if ((mine.st_mode & 07777) != 0600 && ::fchmod(fd, 0600) != 0) {
      ::unlinkat(folder, name.c_str(), 0);
      ::close(fd);
      return -1;
    }
    temp = name;
    return fd;
  }
  return -1;
}

// Removes the temporary files in the open folder that no writer holds;
// true when it removed one.
bool RemoveStaleTemporaries(int folder) {
  Fd copy(::openat(folder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!copy.Valid()) return false;
  std::vector<std::string> stale;
  ForEachEntry(copy.Get(), [&](const char* name, unsigned char) {
    if (!IsTemporaryName(name)) return true;
    Fd fd(::openat(folder, name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    struct stat st;
    if (!fd.Valid() || ::fstat(fd.Get(), &st) != 0 || !S_ISREG(st.st_mode)) return true;
    if (::flock(fd.Get(), LOCK_EX | LOCK_NB) == 0) stale.push_back(name);
    return true;
  });
  bool removed = false;
  for (const std::string& name : stale) removed = ::unlinkat(folder, name.c_str(), 0) == 0 || removed;
  return removed;
}

// The folders (device and inode) known to hold no temporary file of a
// killed writer, with the times they had then: the folder of a target holds
// its temporary file too, and a look through a folder of a hundred files at
// every write of one of them costs more than the write. A folder is looked
// through again once it changed other than by this process's own writes
// (another writer may have been killed meanwhile).
struct CleanFolder {
  timespec modified, changed;
};
std::mutex g_cleanLock;
std::map<std::pair<dev_t, ino_t>, CleanFolder>& CleanFolders() {
  static std::map<std::pair<dev_t, ino_t>, CleanFolder> clean;
  return clean;
}

// `seen`: the caller's look at the folder a moment before, used instead of
// another; `looked`, when given, receives the look that was used.
bool StillClean(int folder, const struct stat* seen = nullptr, struct stat* looked = nullptr) {
  struct stat st;
  if (seen) st = *seen;
  else if (::fstat(folder, &st) != 0) return false;
  if (looked) *looked = st;
  std::lock_guard<std::mutex> hold(g_cleanLock);
  auto at = CleanFolders().find({st.st_dev, st.st_ino});
  return at != CleanFolders().end() && SameTime(at->second.modified, st.st_mtim) &&
         SameTime(at->second.changed, st.st_ctim);
}

// The folder as it is now holds no leftover: it was looked through, or it
// was clean before this process's own change.
// `seen`: a look at it that is still current.
void MarkClean(int folder, const struct stat* seen = nullptr) {
  struct stat st;
  if (seen) st = *seen;
  else if (::fstat(folder, &st) != 0) return;
  std::lock_guard<std::mutex> hold(g_cleanLock);
  if (CleanFolders().size() >= 4096) CleanFolders().clear();
  CleanFolders()[{st.st_dev, st.st_ino}] = CleanFolder{st.st_mtim, st.st_ctim};
}

// Removes the temporary files that killed writers left in the open folder,
// unless it is known to hold none.
// `seen` as StillClean takes it. A folder looked through without a removal
// is as that look saw it (a file added since changed its times).
void SweepUnlessClean(int folder, const struct stat* seen = nullptr) {
  struct stat looked;
  looked.st_mode = 0;
  if (StillClean(folder, seen, &looked)) return;
  const bool removed = RemoveStaleTemporaries(folder);
  MarkClean(folder, removed || looked.st_mode == 0 ? nullptr : &looked);
}

// Removes a folder and everything under it; links inside are removed, never entered.
bool RemoveTreeAt(int parent, const std::string& name) {
  Fd folder = OpenFolderAt(parent, name);
  if (!folder.Valid()) return false;
  int copy = ::dup(folder.Get());
  DIR* dir = copy >= 0 ? ::fdopendir(copy) : nullptr;
  if (!dir) {
    if (copy >= 0) ::close(copy);
    return false;
  }
  std::vector<std::pair<std::string, bool>> entries;
  while (dirent* entry = ::readdir(dir)) {
    if (std::strcmp(entry->d_name, ".") == 0 || std::strcmp(entry->d_name, "..") == 0) continue;
    entries.emplace_back(entry->d_name, IsFolderAt(folder.Get(), entry->d_name));
  }
  ::closedir(dir);
  bool ok = true;
  for (const auto& [child, isFolder] : entries)
    ok = (isFolder ? RemoveTreeAt(folder.Get(), child) : ::unlinkat(folder.Get(), child.c_str(), 0) == 0) && ok;
  return ::unlinkat(parent, name.c_str(), AT_REMOVEDIR) == 0 && ok;
}

// Renames the temporary file over the target, or removes it.
bool FinishTemporary(int folder, int fd, const std::string& temp, const std::string& target, bool ok,
                     WriteSafety safety) {
  if (safety == WriteSafety::kFlushed) ok = ok && ::fsync(fd) == 0;
  ok = (::close(fd) == 0) && ok;
  const bool clean = ok && StillClean(folder);
  if (ok && ::renameat(folder, temp.c_str(), folder, target.c_str()) != 0) ok = false;
  if (!ok) ::unlinkat(folder, temp.c_str(), 0);
  if (ok && clean) MarkClean(folder);
  return ok;
}

bool WriteAll(int fd, const void* data, size_t size) {
  const char* p = static_cast<const char*>(data);
  while (size > 0) {
    ssize_t n = ::write(fd, p, size);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    p += n;
    size -= static_cast<size_t>(n);
  }
  return true;
}

// Removes the stale temporary files in the open folder and in the folders
// below it, `depth` levels deep at most, and makes each of the user's own
// folders below it private, as the root is (an older install left them open
// to others). Links and other users' folders are never entered.
void SweepTree(int folder, const std::string& host, int depth) {
  RemoveStaleTemporaries(folder);
  if (depth <= 0) return;
  int copy = ::openat(folder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  DIR* dir = copy >= 0 ? ::fdopendir(copy) : nullptr;
  if (!dir) {
    if (copy >= 0) ::close(copy);
    return;
  }
  std::vector<std::string> folders;
  while (dirent* entry = ::readdir(dir)) {
    if (std::strcmp(entry->d_name, ".") == 0 || std::strcmp(entry->d_name, "..") == 0) continue;
    if (IsFolderAt(folder, entry->d_name)) folders.push_back(entry->d_name);
  }
  ::closedir(dir);
  for (const std::string& name : folders) {
    Fd child = OpenFolderAt(folder, name);
    struct stat st;
    if (!child.Valid() || ::fstat(child.Get(), &st) != 0) continue;
    const std::string childHost = host + "/" + name;
    if (st.st_uid != ::geteuid()) {
      NotePassedOver(childHost, st);
      continue;
    }
    if ((st.st_mode & 077) != 0) {
      if (::fchmod(child.Get(), 0700) != 0) continue;
      std::fprintf(stderr, "valtoria: %s was open to other users: made private\n", childHost.c_str());
    }
    SweepTree(child.Get(), childHost, depth - 1);
  }
}

}  // namespace

// A normalised game path's components (relative to the start folder) in the overlay, then
// the data tree. `last`, when given, receives what a stat of the result sees.
static std::optional<std::string> ResolveParts(const std::vector<std::string>& parts, struct stat* last = nullptr) {
  if (Overlay()) {
    if (auto hit = ResolveUnderOverlay(*Overlay(), parts, last)) return hit;
  }
  if (auto hit = ResolveUnder(State().data, parts, last)) return hit;
  return std::nullopt;
}

// ResolveForRead, with what a stat of the result sees in `last`.
static std::optional<std::string> ResolveForReadSeen(const std::string& gamePath, struct stat& last) {
  Load();
  if (gamePath.find('\0') != std::string::npos) return std::nullopt;
  if (IsHostAbsolute(gamePath)) {
    if (StatPath(gamePath, last)) return gamePath;
    // A host path that does not exist may still be a game path from the root.
  }
  return ResolveParts(NormalisedParts(gamePath), &last);
}

// A file of the overlay found as ResolveUnderOverlay finds it and opened as
// OpenRegularFile opens it, its stat in `seen`; `found` tells whether the
// overlay holds an entry the game uses there (else the data tree is read).
// The folders on the way are looked at as the walk looks at them; the file
// itself, where it is there as spelled, is opened at once without following
// a link, and what the walk would check on it (its owner, its kind) is
// checked on the open descriptor.
static Fd OpenInOverlay(const std::string& root, const std::vector<std::string>& parts, struct stat& seen,
                        bool& found) {
  found = false;
  if (parts.size() < 2) {
    auto hit = ResolveUnderOverlay(root, parts);
    found = hit.has_value();
    return hit ? OpenRegularFile(*hit, &seen) : Fd();
  }
  if (KnownMissing(root, parts, false)) return Fd();
  struct stat folder;
  bool spelled = false;
  auto above =
      ResolveUnderOverlay(root, std::vector<std::string>(parts.begin(), parts.end() - 1), &folder, &spelled);
  if (!above || !S_ISDIR(folder.st_mode)) return Fd();
  const std::string name = Cp1252ToUtf8(parts.back());
  std::string host = *above + "/" + name;
  // O_NOCTTY: what is there may be a device put there by hand, and it is only looked at.
  Fd fd(::open(host.c_str(), O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC));
  if (!fd.Valid()) {
    if (errno != ENOENT) {
      // A link, or what may not be opened: the walk's look says what it is.
      struct stat st;
      if (!UsableEntry(host, &st)) return Fd();
      found = true;
      return OpenRegularFile(host, &seen);
    }
    // Not there as spelled: a name of another case, or none.
    auto match = FindNoCaseKept(*above, name, false, &folder);
    if (!match) {
      if (spelled) KeepMissing(root, parts, parts.size(), false, *above, folder);
      return Fd();
    }
    host = *above + "/" + *match;
    struct stat st;
    if (!UsableEntry(host, &st)) return Fd();
    found = true;
    return OpenRegularFile(host, &seen);
  }
  struct stat st;
  if (::fstat(fd.Get(), &st) != 0) return Fd();
  if (!UsableEntry(host, st)) return Fd();
  found = true;
  if (!S_ISREG(st.st_mode)) return Fd();
  seen = st;
  return fd;
}

// A file of either tree found as ResolveForRead finds it and opened as
// OpenRegularFile opens it, its stat in `seen`. A file of the data tree
// whose path is there as spelled is opened at once, without a look before;
// so is one of the overlay, after the looks at its folders.
static Fd OpenForRead(const std::string& gamePath, struct stat& seen) {
  Load();
  if (gamePath.find('\0') != std::string::npos) return Fd();
  if (!IsHostAbsolute(gamePath)) {
    const std::vector<std::string> parts = NormalisedParts(gamePath);
    if (Overlay()) {
      bool found = false;
      Fd fd = OpenInOverlay(*Overlay(), parts, seen, found);
      if (found) return fd;
    }
    // A path the data tree is known to lack: one look (none in a batch) instead of an open.
    if (KnownMissing(State().data, parts, true)) return Fd();
    const std::string spelled = SpelledUnder(State().data, parts);
    int failure = 0;
    Fd fd = OpenRegularFile(spelled, &seen, &failure);
    // Opened, or found and refused (not a regular file): as the look before would have.
    if (fd.Valid() || failure == 0) return fd;
    // Not there as spelled: the walk that matches case per component.
    auto hit = failure == ENOENT || failure == ENOTDIR ? ResolveUnderByComponent(State().data, parts)
                                                       : ResolveUnder(State().data, parts);
    return hit ? OpenRegularFile(*hit, &seen) : Fd();
  }
  // A host path is opened as it is spelled, with no look before; only one
  // that does not open so is resolved (and may be a game path from the root).
  int failure = 0;
  Fd fd = OpenRegularFile(gamePath, &seen, &failure);
  if (fd.Valid() || failure == 0) return fd;
  auto host = ResolveForRead(gamePath);
  return host ? OpenRegularFile(*host, &seen) : Fd();
}

std::string DataFolder() { Load(); return State().data; }
std::string OverlayFolder() { Load(); return State().overlay; }
std::string ConfigFolder() { Load(); return State().config; }
std::string WorkingFolder() { Load(); return State().working; }

void ResetFolders() {
  State() = Folders{};
  {
    std::lock_guard<std::mutex> hold(g_cleanLock);
    CleanFolders().clear();
  }
  Load();
}

void SetHomeLookup(std::function<std::string()> lookup) { HomeLookup() = std::move(lookup); }

FolderReport PrepareFolders() {
  LooksForgottenAround changing;
  Load();
  Folders& f = State();
  FolderReport report;
  if (f.overlay.empty() || f.config.empty()) {
    report.fatal = true;
    report.message =
        "Valtoria cannot start: it finds no home folder to keep its saves and settings in (HOME is not set and "
        "the password database names none for this user). Set HOME, or XDG_DATA_HOME and XDG_CONFIG_HOME.";
    return report;
  }
  struct Root_ {
    const std::string& path;
    bool& usable;
  } roots[] = {{f.overlay, f.overlayUsable}, {f.config, f.configUsable}};
  for (Root_& root : roots) {
    std::string why;
    const Root state = CheckRoot(root.path, &why);
    if (state == Root::Unsafe) {
      root.usable = false;
      if (!report.message.empty()) report.message += "\n";
      report.message += RootProblem(root.path, why) + " Saves and settings are not kept until it is mended.";
      continue;
    }
    if (state == Root::Missing) continue;
    // The user's own folder that others may read: closed to them from now on.
    if (state == Root::Readable && ::chmod(root.path.c_str(), 0700) == 0)
      std::fprintf(stderr, "valtoria: %s was readable by other users: made private\n", root.path.c_str());
    Fd folder(::open(root.path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (folder.Valid() && RootStillPrivate(folder.Get())) SweepTree(folder.Get(), root.path, 16);
  }
  if (!report.message.empty()) std::fprintf(stderr, "valtoria: %s\n", report.message.c_str());
  return report;
}

std::optional<std::string> PrivateConfigFolder(bool create) {
  Load();
  Folders& f = State();
  if (!f.configUsable || (create && !MakeDirs(f.config))) return std::nullopt;
  Fd folder(::open(f.config.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  if (!folder.Valid()) return std::nullopt;
  if (!RootStillPrivate(folder.Get())) {
    std::fprintf(stderr, "%s\n", RootProblem(f.config, "is not private to this user").c_str());
    f.configUsable = false;
    return std::nullopt;
  }
  return f.config;
}

std::string Normalise(const std::string& gamePath) {
  std::string result;
  for (const std::string& part : NormalisedParts(gamePath)) {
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
  if (gamePath.find('\0') != std::string::npos) return false;
  std::string norm = Normalise(gamePath);
  if (!norm.empty()) {
    struct stat st;
    if (!ResolveParts(SplitComponents(norm), &st) || !S_ISDIR(st.st_mode)) return false;
  }
  State().working = norm;
  return true;
}

std::optional<std::string> ResolveForRead(const std::string& gamePath) {
  Load();
  if (gamePath.find('\0') != std::string::npos) return std::nullopt;
  if (IsHostAbsolute(gamePath)) {
    struct stat st;
    if (StatPath(gamePath, st)) return gamePath;
    // A host path that does not exist may still be a game path from the root.
  }
  return ResolveParts(NormalisedParts(gamePath));
}

std::string ResolveForWrite(const std::string& gamePath) {
  LooksForgottenAround changing;
  Load();
  auto parts = Parts(gamePath);
  if (!parts) return "";
  if (parts->empty()) {
    if (!Overlay() || !MakeDirs(*Overlay())) return "";
    return *Overlay();
  }
  auto place = PlaceInOverlay(*parts, true);
  return place ? place->Host() : "";
}

bool Exists(const std::string& gamePath) { return ResolveForRead(gamePath).has_value(); }

bool IsDirectory(const std::string& gamePath) {
  struct stat st;
  return ResolveForReadSeen(gamePath, st) && S_ISDIR(st.st_mode);
}

bool ReadWholeFile(const std::string& gamePath, std::vector<uint8_t>& out) {
  out.clear();
  struct stat st;
  Fd file = OpenForRead(gamePath, st);
  if (!file.Valid()) return false;
  return ReadToEnd(file.Get(), static_cast<size_t>(std::max<off_t>(st.st_size, 0)), out);
}

ReadOnlyFile::~ReadOnlyFile() { Close(); }

bool ReadOnlyFile::Open(const std::string& gamePath) {
  Close();
  struct stat st;
  Fd file = OpenForRead(gamePath, st);
  if (!file.Valid()) return false;
  size_ = static_cast<uint64_t>(st.st_size);
  fd_ = file.Release();
  return true;
}

void ReadOnlyFile::Close() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
  size_ = 0;
}

bool ReadOnlyFile::ReadAt(uint64_t offset, void* to, size_t size) const {
  auto* out = static_cast<uint8_t*>(to);
  while (size > 0) {
    if (fd_ < 0 || offset > static_cast<uint64_t>(INT64_MAX)) return false;
    const ssize_t got = ::pread(fd_, out, size, static_cast<off_t>(offset));
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) return false;
    out += got;
    offset += static_cast<uint64_t>(got);
    size -= static_cast<size_t>(got);
  }
  return true;
}

void InjectReplaceWriteFailure(int chunkIndex) { g_failChunk = chunkIndex; }

void InjectBetweenSizeAndRead(std::function<void()> call) { BetweenSizeAndRead() = std::move(call); }

ReplaceFile::~ReplaceFile() { Abandon(); }

bool ReplaceFile::Open(const std::string& gamePath) {
  LooksForgottenAround changing;
  Load();
  auto parts = Parts(gamePath);
  auto place = parts ? PlaceInOverlay(*parts, true) : std::nullopt;
  if (!place) return OpenIn(-1, "");
  return OpenIn(place->folder.Release(), place->name, &place->folderSeen, place->TargetFolder());
}

bool ReplaceFile::OpenIn(int folder, const std::string& name, const struct stat* folderSeen, int targetFolder) {
  Abandon();
  failed_ = false;
  chunks_ = 0;
  Fd dir(folder);
  // The target itself may be a link: the rename replaces the link, never what it names.
  if (dir.Valid() && !(targetFolder < 0 ? IsFolderAt(dir.Get(), name) : targetFolder == 1)) {
    SweepUnlessClean(dir.Get(), folderSeen);
    fd_ = MakeTemporaryAt(dir.Get(), temp_);
    if (fd_ >= 0) MarkClean(dir.Get());  // the new file is this writer's own
  }
  if (fd_ < 0) {
    failed_ = true;
    return false;
  }
  folder_ = dir.Release();
  target_ = name;
  return true;
}

bool ReplaceFile::OpenHost(const std::string& hostPath) {
  LooksForgottenAround changing;
  Abandon();
  failed_ = false;
  chunks_ = 0;
  size_t slash = hostPath.rfind('/');
  std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : hostPath.substr(0, slash);
  std::string name = slash == std::string::npos ? hostPath : hostPath.substr(slash + 1);
  Fd dir(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (hostPath.find('\0') == std::string::npos && dir.Valid() && !name.empty() && !IsFolderAt(dir.Get(), name)) {
    SweepUnlessClean(dir.Get());
    fd_ = MakeTemporaryAt(dir.Get(), temp_);
  }
  if (fd_ < 0) {
    failed_ = true;
    return false;
  }
  folder_ = dir.Release();
  target_ = name;
  return true;
}

bool ReplaceFile::Write(const void* data, size_t size) {
  if (fd_ < 0 || failed_) return false;
  ++chunks_;
  if ((g_failChunk > 0 && chunks_ == g_failChunk) || !WriteAll(fd_, data, size)) {
    failed_ = true;
    return false;
  }
  return true;
}

bool ReplaceFile::Commit(WriteSafety safety) {
  LooksForgottenAround changing;
  if (fd_ < 0) return false;
  bool ok = FinishTemporary(folder_, fd_, temp_, target_, !failed_, safety);
  fd_ = -1;
  ::close(folder_);
  folder_ = -1;
  temp_.clear();
  if (!ok) failed_ = true;
  return ok;
}

void ReplaceFile::Abandon() {
  LooksForgottenAround changing;
  if (fd_ >= 0) {
    ::close(fd_);
    fd_ = -1;
  }
  if (folder_ >= 0) {
    if (!temp_.empty()) ::unlinkat(folder_, temp_.c_str(), 0);
    ::close(folder_);
    folder_ = -1;
  }
  temp_.clear();
}

bool ReplaceWrite(const std::string& gamePath, const std::function<bool(const ChunkWriter&)>& produce) {
  ReplaceFile file;
  if (!file.Open(gamePath)) return false;
  ChunkWriter write = [&](const void* data, size_t size) { return file.Write(data, size); };
  if (!produce(write)) return false;  // the destructor removes the temporary file
  return file.Commit();
}

namespace {

// Whether the open folder's entry already is the user's own file that holds
// exactly `bytes`, as a replace-write would leave it (on the disk, with
// kFlushed). Its size is looked at before its bytes are read.
// The walk's look at the entry, where it has one, stands for another.
bool AlreadyHolds(const Place& place, const std::vector<uint8_t>& bytes, WriteSafety safety) {
  const int folder = place.folder.Get();
  const std::string& name = place.name;
  struct stat st;
  if (place.entry == Place::Entry::kMissing) return false;
  if (place.entry == Place::Entry::kSeen) st = place.entrySeen;
  else if (::fstatat(folder, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) return false;
  if (!S_ISREG(st.st_mode) ||
      st.st_uid != EffectiveUser() || (st.st_mode & 07777) != 0600 || st.st_nlink != 1 ||
      static_cast<uint64_t>(st.st_size) != bytes.size())
    return false;
  Fd fd(::openat(folder, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
  struct stat opened;
  if (!fd.Valid() || ::fstat(fd.Get(), &opened) != 0 || opened.st_ino != st.st_ino || opened.st_dev != st.st_dev)
    return false;
  uint8_t chunk[16384];
  for (size_t at = 0;;) {
    const ssize_t got = ::read(fd.Get(), chunk, sizeof chunk);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return false;
    if (got == 0) {
      if (at != bytes.size()) return false;
      break;
    }
    const size_t n = static_cast<size_t>(got);
    if (n > bytes.size() - at || std::memcmp(chunk, bytes.data() + at, n) != 0) return false;
    at += n;
  }
  return safety != WriteSafety::kFlushed || ::fsync(fd.Get()) == 0;
}

}  // namespace

bool ReplaceWriteBytes(const std::string& gamePath, const std::vector<uint8_t>& bytes, WriteSafety safety) {
  LooksForgottenAround changing;
  Load();
  auto parts = Parts(gamePath);
  auto place = parts ? PlaceInOverlay(*parts, true) : std::nullopt;
  // A file that already holds these bytes is left as it is: nothing reads
  // its time stamp, and a rewrite costs a new file on the disk.
  if (place && AlreadyHolds(*place, bytes, safety)) return true;
  ReplaceFile file;
  if (!place || !file.OpenIn(place->folder.Release(), place->name, &place->folderSeen, place->TargetFolder()))
    return false;
  if (!bytes.empty() && !file.Write(bytes.data(), bytes.size())) return false;
  return file.Commit(safety);
}

bool DeleteFile(const std::string& gamePath) {
  LooksForgottenAround changing;
  Load();
  auto parts = Parts(gamePath);
  auto place = parts ? PlaceInOverlay(*parts, false) : std::nullopt;
  if (!place || !MatchAt(place->folder.Get(), parts->back())) return false;
  // A link is removed itself; what it names stays.
  return ::unlinkat(place->folder.Get(), place->name.c_str(), 0) == 0;
}

bool MakeDirectory(const std::string& gamePath) {
  LooksForgottenAround changing;
  Load();
  auto parts = Parts(gamePath);
  if (!parts) return false;
  if (parts->empty()) return Overlay() && MakeDirs(*Overlay());
  auto place = PlaceInOverlay(*parts, true);
  if (!place) return false;
  bool made = false;
  if (!MakeFolderAt(place->folder.Get(), place->name, &made)) return false;
  return made || IsFolderAt(place->folder.Get(), place->name);
}

int CreateNewFile(const std::string& gamePath) {
  LooksForgottenAround changing;
  Load();
  auto parts = Parts(gamePath);
  if (!parts || parts->empty() || !ParentExists(gamePath)) return -1;
  auto place = PlaceInOverlay(*parts, true);
  if (!place) return -1;
  SweepUnlessClean(place->folder.Get(), &place->folderSeen);
  int fd = ::openat(place->folder.Get(), place->name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                    0600);
  if (fd >= 0 && ::fchmod(fd, 0600) != 0) {
    ::close(fd);
    ::unlinkat(place->folder.Get(), place->name.c_str(), 0);
    return -1;
  }
  return fd;
}

bool WriteNewFile(const std::string& gamePath, const void* data, size_t size) {
  const int fd = CreateNewFile(gamePath);
  if (fd < 0) return false;
  const auto* p = static_cast<const uint8_t*>(data);
  size_t done = 0;
  while (done < size) {
    const ssize_t n = ::write(fd, p + done, size - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    done += static_cast<size_t>(n);
  }
  const bool ok = ::close(fd) == 0 && done == size;
  if (!ok) DeleteFile(gamePath);
  return ok;
}

bool ReplaceWriteHostFile(const std::string& hostPath, const std::string& bytes) {
  ReplaceFile file;
  return file.OpenHost(hostPath) && file.Write(bytes.data(), bytes.size()) && file.Commit();
}

std::optional<std::string> ResolveInOverlay(const std::string& gamePath) {
  Load();
  auto parts = Parts(gamePath);
  if (!parts || !Overlay()) return std::nullopt;
  return ResolveUnderOverlay(*Overlay(), *parts);
}

bool ExistsInOverlay(const std::string& gamePath) { return ResolveInOverlay(gamePath).has_value(); }

bool IsFile(const std::string& gamePath) {
  struct stat st;
  return ResolveForReadSeen(gamePath, st) && S_ISREG(st.st_mode);
}

bool ParentExists(const std::string& gamePath) {
  Load();
  auto found = Parts(gamePath);
  if (!found || found->empty()) return false;
  std::vector<std::string> parts = std::move(*found);
  parts.pop_back();
  if (parts.empty()) return true;
  const std::string* data = &State().data;
  const std::string* overlay = Overlay();
  for (const std::string* root : {overlay, data}) {
    if (!root) continue;
    struct stat st;
    auto host = root == overlay ? ResolveUnderOverlay(*root, parts, &st) : ResolveUnder(*root, parts, &st);
    if (host && S_ISDIR(st.st_mode)) return true;
  }
  return false;
}

std::optional<std::string> ResolveForCreate(const std::string& gamePath) {
  if (gamePath.find('\0') != std::string::npos || Normalise(gamePath).empty() || !ParentExists(gamePath))
    return std::nullopt;
  std::string host = ResolveForWrite(gamePath);
  if (host.empty()) return std::nullopt;
  return host;
}

bool DeleteDirectoryTree(const std::string& gamePath) {
  LooksForgottenAround changing;
  Load();
  auto parts = Parts(gamePath);
  auto place = parts ? PlaceInOverlay(*parts, false) : std::nullopt;
  if (!place || !MatchAt(place->folder.Get(), parts->back())) return false;
  struct stat st;
  if (::fstatat(place->folder.Get(), place->name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) return false;
  // A link to a folder is removed itself; the tree behind it stays.
  if (S_ISLNK(st.st_mode)) return ::unlinkat(place->folder.Get(), place->name.c_str(), 0) == 0;
  return S_ISDIR(st.st_mode) && RemoveTreeAt(place->folder.Get(), place->name);
}

bool CopyFile(const std::string& source, const std::string& destination) {
  LooksForgottenAround changing;
  auto from = ResolveForRead(source);
  struct stat st;
  if (!from || !StatPath(*from, st) || !S_ISREG(st.st_mode)) return false;
  if (ExistsInOverlay(destination)) return false;
  Fd input = OpenRegularFile(*from);
  if (!input.Valid()) return false;
  const int in = input.Get();
  int out = CreateNewFile(destination);
  if (out < 0) return false;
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
  ok = (::close(out) == 0) && ok;
  if (!ok) DeleteFile(destination);
  return ok;
}

bool MoveFile(const std::string& source, const std::string& destination) {
  LooksForgottenAround changing;
  Load();
  auto sourceParts = Parts(source);
  auto destinationParts = Parts(destination);
  if (!sourceParts || !destinationParts || sourceParts->empty() || ExistsInOverlay(destination)) return false;
  // Both ends are reached without entering a link; an entry of the overlay
  // that the game does not read (a link) still moves as itself.
  auto from = PlaceInOverlay(*sourceParts, false);
  if (from && MatchAt(from->folder.Get(), sourceParts->back())) {
    if (destinationParts->empty() || !ParentExists(destination)) return false;
    auto to = PlaceInOverlay(*destinationParts, true);
    if (!to) return false;
    if (::renameat2(from->folder.Get(), from->name.c_str(), to->folder.Get(), to->name.c_str(), RENAME_NOREPLACE) == 0)
      return true;
    // A file system without the no-replace rename: the check above has to do.
    return errno == EINVAL && !MatchAt(to->folder.Get(), destinationParts->back()) &&
           ::renameat(from->folder.Get(), from->name.c_str(), to->folder.Get(), to->name.c_str()) == 0;
  }
  return IsFile(source) && CopyFile(source, destination);
}

namespace {

// A folder open to be listed, and where it lies on the host.
struct ListedFolder {
  Fd fd;
  std::string host;
};

// The folder of a game path in one tree, found as ResolveUnderOverlay and
// ResolveUnder find it. The exact name is tried first with one open: in the
// overlay the last component is opened without following a link and its
// owner is checked on the open descriptor; in the data tree the whole path
// is opened at once, unless it is known to be missing there (a folder the
// overlay holds alone). Any other case takes the walk that matches each
// component without regard to case.
ListedFolder OpenListedFolder(const std::string& root, const std::vector<std::string>& parts, bool inOverlay) {
  ListedFolder out;
  int failure = 0;  // what the open of the path as spelled met
  if (!parts.empty()) {
    std::string host;
    if (inOverlay) {
      auto above = ResolveUnderOverlay(root, std::vector<std::string>(parts.begin(), parts.end() - 1));
      if (!above) return out;
      host = *above + "/" + Cp1252ToUtf8(parts.back());
    } else {
      // A folder the data tree is known to lack (one the overlay holds alone): one look.
      if (KnownMissing(root, parts, true)) return out;
      host = SpelledUnder(root, parts);
    }
    Fd fd(::open(host.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC | (inOverlay ? O_NOFOLLOW : 0)));
    failure = fd.Valid() ? 0 : errno;
    if (!inOverlay && failure == ENOENT && parts.size() == 1) {
      // A top folder of the data tree whose exact name is missing: only
      // another case of it can be there.
      auto match = FindNoCaseKept(root, Cp1252ToUtf8(parts[0]), true);
      if (!match) return out;
      out.host = root + "/" + *match;
      out.fd = Fd(::open(out.host.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
      return out;
    }
    if (fd.Valid()) {
      struct stat st;
      if (inOverlay && (::fstat(fd.Get(), &st) != 0 || !UsableEntry(host, st))) return out;
      out.fd = std::move(fd);
      out.host = std::move(host);
      return out;
    }
  }
  // Not there as spelled: the data tree's walk that matches case per
  // component (a stat of the whole path would only repeat what the open saw).
  auto folder = inOverlay              ? ResolveUnderOverlay(root, parts)
                : failure == ENOENT ? ResolveUnderByComponent(root, parts)
                                    : ResolveUnder(root, parts);
  if (!folder) return out;
  out.fd = Fd(::open(folder->c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  out.host = std::move(*folder);
  return out;
}

// Listings of names kept for each game path (see ListDirectoryNames): the
// folder each tree held for the path (data tree first, then the overlay; an
// empty host where the tree had none) as it was looked at when listed, and
// the merged entries. Kept only when each folder listed was settled (see
// Settled): its times then change with any entry added, removed or renamed.
// An entry whose own kind or owner changes without its folder's times is
// seen at the folder's next change; what reads it checks it anyway.
struct KeptListing {
  std::string host[2];
  KeptMatch seen[2];
  std::vector<DirEntry> entries;
};
std::mutex g_listingLock;
std::unordered_map<std::string, KeptListing>& KeptListings() {
  static std::unordered_map<std::string, KeptListing> kept;
  return kept;
}

KeptMatch MatchOf(const struct stat& st) {
  return KeptMatch{st.st_dev, st.st_ino, st.st_mode, st.st_mtim, st.st_ctim, {}};
}

// The key of a listing: both roots (a reset of the folders moves them) and the components.
std::string ListingKey(const std::string& data, const std::string* overlay, const std::vector<std::string>& parts) {
  std::string key = data;
  (key += '\0') += overlay ? *overlay : std::string();
  for (const std::string& part : parts) (key += '\0') += part;
  return key;
}

// Whether the kept listing still stands: each tree finds the same folder,
// unchanged, or still none (the walks' looks only, no listing).
bool ListingStillStands(const KeptListing& kept, const std::string& data, const std::string* overlay,
                        const std::vector<std::string>& parts) {
  const std::string* roots[2] = {&data, overlay};
  for (int tree = 0; tree < 2; ++tree) {
    std::optional<std::string> host;
    struct stat st;
    if (roots[tree]) {
      host = tree == 1 ? ResolveUnderOverlay(*roots[tree], parts, &st) : ResolveUnder(*roots[tree], parts, &st);
    }
    if (host && !S_ISDIR(st.st_mode)) host.reset();
    if (!host) {
      if (!kept.host[tree].empty()) return false;
      continue;
    }
    if (*host != kept.host[tree] || !StillAsKept(st, kept.seen[tree])) return false;
  }
  return true;
}

// Both trees' entries of the folder, merged as ListDirectory merges them;
// with `stats` each entry's size and times too, else only its name and
// whether it is a folder (looked at only where the listing does not say),
// kept while it stands (see KeptListing).
std::vector<DirEntry> ListTrees(const std::string& gamePath, bool stats) {
  Load();
  auto found = Parts(gamePath);
  if (!found) return {};
  std::vector<std::string> parts = std::move(*found);
  const std::string* data = &State().data;
  const std::string* overlay = Overlay();
  std::string key;
  if (!stats) {
    key = ListingKey(*data, overlay, parts);
    KeptListing kept;
    bool have = false;
    {
      std::lock_guard<std::mutex> hold(g_listingLock);
      auto at = KeptListings().find(key);
      if (at != KeptListings().end()) {
        kept = at->second;
        have = true;
      }
    }
    if (have && ListingStillStands(kept, *data, overlay, parts)) return std::move(kept.entries);
  }
  KeptListing listed;
  bool settled = true;
  std::map<std::string, DirEntry> merged;
  for (const std::string* root : {data, overlay}) {
    if (!root) continue;
    const bool inOverlay = root == overlay;
    ListedFolder folder = OpenListedFolder(*root, parts, inOverlay);
    if (!folder.fd.Valid()) continue;
    struct stat st;
    if (::fstat(folder.fd.Get(), &st) == 0 && S_ISDIR(st.st_mode) && Settled(st)) {
      listed.host[inOverlay ? 1 : 0] = folder.host;
      listed.seen[inOverlay ? 1 : 0] = MatchOf(st);
    } else {
      settled = false;
    }
    ForEachEntry(folder.fd.Get(), [&](const char* hostName, unsigned char type) {
      const std::string name = hostName;
      if (IsTemporaryName(name)) return true;
      DirEntry e;
      e.name = Utf8ToCp1252(name);
      // The overlay's entries need their owner, full listings their size
      // and times: one look at each, relative to the open folder. The kind
      // alone comes from the listing where it names one.
      if (inOverlay || stats || (type != DT_DIR && type != DT_REG)) {
        struct statx sx;
        const bool seen = ::statx(folder.fd.Get(), hostName, inOverlay ? AT_SYMLINK_NOFOLLOW : 0,
                                  STATX_BASIC_STATS | STATX_BTIME, &sx) == 0;
        // What the overlay holds but the game does not use is not listed.
        if (inOverlay) {
          if (!seen) return true;
          struct stat st{};
          st.st_mode = sx.stx_mode;
          st.st_uid = sx.stx_uid;
          if (!UsableEntry(folder.host + "/" + name, st)) return true;
        }
        if (seen) {
          e.directory = S_ISDIR(sx.stx_mode);
          if (stats) {
            e.size = sx.stx_size;
            e.modified = sx.stx_mtime.tv_sec;
            e.created = (sx.stx_mask & STATX_BTIME) ? sx.stx_btime.tv_sec : e.modified;
          }
        }
      } else {
        e.directory = type == DT_DIR;
      }
      std::string key = e.name;
      for (char& c : key) c = FoldCase(c);
      merged[key] = e;
      return true;
    });
  }
  std::vector<DirEntry> out;
  out.reserve(merged.size());
  for (auto& [name, entry] : merged) out.push_back(entry);
  if (!stats && settled) {
    listed.entries = out;
    std::lock_guard<std::mutex> hold(g_listingLock);
    if (KeptListings().size() >= 512) KeptListings().clear();
    KeptListings()[key] = std::move(listed);
  }
  return out;
}

// Host folders' names of regular files (see HostFolderFileNames), kept
// while the folder is as it was when listed.
struct KeptHostListing {
  KeptMatch seen;
  std::vector<std::string> files;
};
std::unordered_map<std::string, KeptHostListing>& KeptHostListings() {
  static std::unordered_map<std::string, KeptHostListing> kept;
  return kept;
}

}  // namespace

void InjectUnknownEntryKinds(bool unknown) { g_unknownKinds = unknown; }

void SetDataSearchClock(std::function<int64_t()> seconds) {
  SearchClock() = std::move(seconds);
}

std::optional<std::string> FindFileBelowHostFolder(const std::string& hostFolder, const std::string& relative) {
  if (!IsHostAbsolute(hostFolder) || hostFolder.find('\0') != std::string::npos ||
      relative.find('\0') != std::string::npos)
    return std::nullopt;
  std::string root = hostFolder;
  while (root.size() > 1 && root.back() == '/') root.pop_back();
  if (root == "/") root.clear();  // the components follow a slash each
  std::vector<std::string> parts;
  for (std::string& part : SplitComponents(relative)) {
    if (part == "..") return std::nullopt;
    if (part != ".") parts.push_back(std::move(part));
  }
  if (parts.empty()) return std::nullopt;
  struct stat st;
  auto host = ResolveUnder(root, parts, &st);
  if (!host || !S_ISREG(st.st_mode)) return std::nullopt;
  return host;
}

std::vector<std::string> HostFolderFileNames(const std::string& hostFolder) {
  if (!IsHostAbsolute(hostFolder) || hostFolder.find('\0') != std::string::npos) return {};
  std::string host = hostFolder;
  while (host.size() > 1 && host.back() == '/') host.pop_back();
  struct stat st;
  if (!StatPath(host, st) || !S_ISDIR(st.st_mode)) return {};
  {
    std::lock_guard<std::mutex> hold(g_listingLock);
    auto at = KeptHostListings().find(host);
    if (at != KeptHostListings().end() && StillAsKept(st, at->second.seen)) return at->second.files;
  }
  Fd dir(::open(host.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  struct stat opened;
  if (!dir.Valid() || ::fstat(dir.Get(), &opened) != 0) return {};
  std::vector<std::string> files;
  ForEachEntry(dir.Get(), [&](const char* name, unsigned char type) {
    bool regular = type == DT_REG;
    if (type == DT_LNK || type == DT_UNKNOWN) {
      struct stat entry;
      regular = ::fstatat(dir.Get(), name, &entry, 0) == 0 && S_ISREG(entry.st_mode);
    }
    if (regular) files.emplace_back(name);
    return true;
  });
  if (Settled(opened)) {
    std::lock_guard<std::mutex> hold(g_listingLock);
    if (KeptHostListings().size() >= 512) KeptHostListings().clear();
    KeptHostListings()[host] = KeptHostListing{MatchOf(opened), files};
  }
  return files;
}

LookBatch::LookBatch() { ++g_looks.depth; }
LookBatch::~LookBatch() {
  if (--g_looks.depth == 0) ForgetLooks();
}

std::vector<DirEntry> ListDirectory(const std::string& gamePath) { return ListTrees(gamePath, true); }
std::vector<DirEntry> ListDirectoryNames(const std::string& gamePath) { return ListTrees(gamePath, false); }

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
