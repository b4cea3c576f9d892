// The archive cache, member extraction, the archive lists and the folder-tree searches.
#include "engine/world/zip/zip_archive.h"

#include <fcntl.h>
#include <fnmatch.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <cctype>
#include <cstring>

#include "platform/data_error.h"
#include "platform/fs.h"

namespace engine::world::zip {
namespace {

// Reads zip archives from their last bytes forward and hands back checked member bytes.
// ArchiveCache::Get opens an archive and ReadDirectoryFrom turns its central directory into
// lower-cased entries, which stay cached. ExtractArchiveMember picks one of them, opens the file
// again and passes both to ExtractEntry, which checks the local header before InflateMember runs
// and the CRC-32 after it. Both parsers take their bytes through a reader callback, so the same
// checks serve files and memory. The cache and the three lists are shared by the whole process and
// take no lock, so callers must keep to one thread or lock around them.
constexpr uint32_t kEndSignature = 0x06054b50;
constexpr uint32_t kCentralSignature = 0x02014b50;
constexpr uint32_t kLocalSignature = 0x04034b50;
// The fixed parts of the three records; the name, extra field and comment that may follow a header
// come on top of these.
constexpr size_t kEndSize = 22, kCentralSize = 46, kLocalSize = 30;

// Zip numbers are little-endian and may start at an odd address, so they are put together byte by
// byte: 50 4b gives 0x4b50 on any host.
uint16_t Get16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }
uint32_t Get32(const uint8_t* p) {
  // The top byte is widened to unsigned before the shift, so a value of 0x80 or more never lands
  // in the sign bit of an int.
  return static_cast<uint32_t>(p[0] | p[1] << 8 | p[2] << 16) | static_cast<uint32_t>(p[3]) << 24;
}
void Put32(uint8_t* p, uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}

std::string Lower(std::string s) {
  // tolower is undefined for negative values other than EOF, and a char above 127 can be negative;
  // hence the cast to unsigned char.
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

// The length test spares the two lowered copies for most unequal names.
bool SameText(const std::string& a, const std::string& b) { return a.size() == b.size() && Lower(a) == Lower(b); }

void Refuse(const std::string& archive, const std::string& key, const std::string& text) {
  platform::ReportDataError(archive, 0, key, text);
}

// Names that would leave a folder or cannot be held: "..", a leading
// separator, a drive, a NUL, more than 255 characters.
const char* UnsafeName(const std::string& name) {
  // Each result completes the sentence "its name ..." in the report; null means the name may be
  // kept.
  if (name.size() > kMaxEntryName) return "longer than 255 characters";
  if (name.find('\0') != std::string::npos) return "holds a NUL";
  if (!name.empty() && (name[0] == '/' || name[0] == '\\')) return "begins with a separator";
  if (name.size() >= 2 && name[1] == ':') return "names a drive";
  size_t start = 0;
  while (start <= name.size()) {
    size_t end = name.find_first_of("/\\", start);
    if (end == std::string::npos) end = name.size();
    // Only a whole component counts: "a/../b" is refused, "a..b" passes. Both separators split,
    // since either may stand in a stored name.
    if (name.compare(start, end - start, "..") == 0 && end - start == 2) return "holds \"..\"";
    start = end + 1;
  }
  return nullptr;
}

// A file of the game's folders opened for reading; closed when it goes.
class OpenFile {
 public:
  // The type and size are taken from the open descriptor, not from the path, so they describe the
  // very file that Read will use. A folder or device counts as not opened.
  explicit OpenFile(const std::string& path) {
    auto host = platform::fs::ResolveForRead(path);
    if (host) fd_ = ::open(host->c_str(), O_RDONLY | O_CLOEXEC);
    struct stat st;
    if (fd_ >= 0 && (::fstat(fd_, &st) != 0 || !S_ISREG(st.st_mode))) Close();
    if (fd_ >= 0) size_ = static_cast<uint64_t>(st.st_size);
  }
  ~OpenFile() { Close(); }
  // A copy would close the same descriptor a second time.
  OpenFile(const OpenFile&) = delete;
  OpenFile& operator=(const OpenFile&) = delete;
  bool Good() const { return fd_ >= 0; }
  uint64_t Size() const { return size_; }
  bool Read(uint64_t offset, size_t length, uint8_t* to) const {
    // Testing the offset first keeps the subtraction from wrapping, and no sum is formed that
    // could overflow.
    if (offset > size_ || length > size_ - offset) return false;
    while (length > 0) {
      // pread may deliver less than asked, so the loop goes on from where it stopped. A result of
      // 0 here means the file has shrunk since it was opened.
      ssize_t got = ::pread(fd_, to, length, static_cast<off_t>(offset));
      if (got <= 0) return false;
      to += got;
      length -= static_cast<size_t>(got);
      offset += static_cast<uint64_t>(got);
    }
    return true;
  }

 private:
  void Close() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
  }
  int fd_ = -1;
  uint64_t size_ = 0;
};

using Reader = std::function<bool(uint64_t, size_t, uint8_t*)>;

// The end record and then the central directory, read through `read`.
std::optional<std::vector<ArchiveEntry>> ReadDirectoryFrom(uint64_t size, const Reader& read,
                                                           const std::string& archive) {
  uint8_t end[kEndSize];
  // The size test must come first, or the offset size - 22 would wrap for a shorter file.
  if (size < kEndSize || !read(size - kEndSize, kEndSize, end)) {
    Refuse(archive, "end record", "the file is too short for a zip archive");
    return std::nullopt;
  }
  // The end record must be the last 22 bytes: an archive comment is not read.
  if (Get32(end) != kEndSignature || Get16(end + 20) != 0) {
    Refuse(archive, "end record", "no end record at the end of the file (an archive comment is not supported)");
    return std::nullopt;
  }
  uint32_t count = Get16(end + 8);
  // Held in 64 bits so that the sum of two 32-bit fields in the next check cannot wrap.
  uint64_t directorySize = Get32(end + 12), directoryOffset = Get32(end + 16);
  if (directoryOffset + directorySize > size - kEndSize) {
    Refuse(archive, "end record", "the central directory lies outside the file");
    return std::nullopt;
  }
  // Bounds the count before memory is reserved for it: 3 entries need at least 138 bytes of
  // directory.
  if (static_cast<uint64_t>(count) * kCentralSize > directorySize) {
    Refuse(archive, "end record", "the entry count does not fit the central directory");
    return std::nullopt;
  }
  // The range check above limits this allocation to less than the file's own size.
  std::vector<uint8_t> directory(directorySize);
  if (directorySize && !read(directoryOffset, directorySize, directory.data())) {
    Refuse(archive, "central directory", "the central directory cannot be read");
    return std::nullopt;
  }
  std::vector<ArchiveEntry> entries;
  entries.reserve(count);
  size_t pos = 0;
  for (uint32_t i = 0; i < count; ++i) {
    // `pos` never passes the directory's end, because the three variable lengths are checked
    // before it moves; the subtraction therefore cannot wrap.
    if (directory.size() - pos < kCentralSize || Get32(&directory[pos]) != kCentralSignature) {
      Refuse(archive, "central directory", "entry " + std::to_string(i) + " has no central header");
      return std::nullopt;
    }
    const uint8_t* h = &directory[pos];
    size_t nameLength = Get16(h + 28), extra = Get16(h + 30), comment = Get16(h + 32);
    if (nameLength + extra + comment > directory.size() - pos - kCentralSize) {
      Refuse(archive, "central directory", "entry " + std::to_string(i) + " runs past the central directory");
      return std::nullopt;
    }
    std::string name(reinterpret_cast<const char*>(h + kCentralSize), nameLength);
    ArchiveEntry e;
    e.flags = Get16(h + 8);
    e.method = Get16(h + 10);
    e.crc = Get32(h + 16);
    e.compressedSize = Get32(h + 20);
    e.uncompressedSize = Get32(h + 24);
    e.nameLength = static_cast<uint16_t>(nameLength);
    e.localOffset = Get32(h + 42);
    // Moves on before the name is judged, so that a left-out entry still leads to the next header.
    pos += kCentralSize + nameLength + extra + comment;
    if (const char* why = UnsafeName(name)) {
      Refuse(archive, "central directory", "entry " + std::to_string(i) + " is left out: its name " + why);
      continue;
    }
    // Lowered once here, so that searches need to lower only the wanted text.
    e.name = Lower(name);
    entries.push_back(std::move(e));
  }
  return entries;
}

ArchiveList g_known, g_used, g_files;

// A path already listed gives true without opening the file. A new one is opened just to prove
// that it can be, and closed again on return.
bool AddFileTo(ArchiveList& list, const std::string& path) {
  for (const auto& e : list)
    if (SameText(e.path, path)) return true;
  OpenFile file(path);
  if (!file.Good()) return false;
  ArchiveListEntry e;
  SplitArchivePath(path, e.name, e.folder);
  e.path = path;
  list.push_back(std::move(e));
  return true;
}

// True when the game path resolves to a symbolic link; walks never enter one.
bool IsLink(const std::string& gamePath) {
  auto host = platform::fs::ResolveForRead(gamePath);
  struct stat st;
  // lstat describes the link itself, where stat would follow it. A path that does not resolve
  // counts as no link.
  return host && ::lstat(host->c_str(), &st) == 0 && S_ISLNK(st.st_mode);
}

// A start folder of a tree walk must lie inside the game's folders.
bool SafeFolder(const std::string& folder) {
  return folder.empty() || folder == "." || platform::fs::IsSafeRelativePath(folder);
}

std::string Join(const std::string& folder, const std::string& name) {
  // Names directly in the start folder get no prefix, so "" and "." both give "a.pk3" and not
  // "./a.pk3".
  return folder.empty() || folder == "." ? name : folder + "/" + name;
}

// Depth-first walk in listing order; `visit` gets each file and stops the walk by returning false.
bool Walk(const std::string& folder, int level, int maxLevel,
          const std::function<bool(const std::string& folder, const std::string& name)>& visit) {
  for (const auto& entry : platform::fs::ListDirectory(folder)) {
    std::string path = Join(folder, entry.name);
    // Skipping links also keeps a link to a parent folder from sending the walk round in circles.
    if (IsLink(path)) continue;
    if (entry.directory) {
      // The start folder is level 1, so with a limit of 100 the walk goes at most 99 folders below
      // it. A false from `visit` passes up through every level and ends the whole walk.
      if (level < maxLevel && !Walk(path, level + 1, maxLevel, visit)) return false;
    } else if (!visit(folder, entry.name)) {
      return false;
    }
  }
  return true;
}

}  // namespace

std::optional<std::vector<ArchiveEntry>> ReadDirectory(std::span<const uint8_t> archive, const std::string& archiveName) {
  return ReadDirectoryFrom(
      archive.size(),
      [&](uint64_t offset, size_t length, uint8_t* to) {
        if (offset > archive.size() || length > archive.size() - offset) return false;
        std::memcpy(to, archive.data() + offset, length);
        return true;
      },
      archiveName);
}

// Sizes are judged first, then the local header alone, and only then is the whole record allocated
// and read. `out` is empty whenever this returns false.
bool ExtractEntry(const ArchiveEntry& entry, uint64_t archiveSize, const Reader& read, const std::string& archive,
                  std::vector<uint8_t>& out) {
  out.clear();
  const std::string key = "member " + entry.name;
  if (entry.compressedSize == 0 || entry.uncompressedSize == 0) {
    Refuse(archive, key, "the member is empty");
    return false;
  }
  if (entry.uncompressedSize > kMaxMemberSize) {
    Refuse(archive, key, "the member declares more than 256 MB");
    return false;
  }
  uint8_t h[kLocalSize];
  if (!read(entry.localOffset, kLocalSize, h) || Get32(h) != kLocalSignature) {
    Refuse(archive, key, "no local header at the member's offset");
    return false;
  }
  // Encryption and streaming are judged by the local header's flags; the directory's flags are not
  // compared with them.
  uint16_t flags = Get16(h + 6);
  if (flags & 1) {
    Refuse(archive, key, "the member is encrypted");
    return false;
  }
  // A member written by a streaming writer (flag bit 3) may leave its local
  // sizes 0: the real ones follow the data in a descriptor, and stand in the
  // directory, which is what is read here.
  const bool streamed = (flags & 8) != 0;
  // With a directory size of 500, a local 0 passes only when bit 3 is set; a local 400 fails
  // either way.
  auto sizeMatches = [&](uint32_t local, uint32_t central) { return local == central || (streamed && local == 0); };
  if (Get16(h + 8) != entry.method || !sizeMatches(Get32(h + 18), entry.compressedSize) ||
      !sizeMatches(Get32(h + 22), entry.uncompressedSize) || Get16(h + 26) != entry.nameLength) {
    Refuse(archive, key, "the local header does not match the central directory");
    return false;
  }
  // The extra field's length comes from the local header, since it may differ from the
  // directory's. A name of 8 bytes, no extra field and 100 compressed bytes make 138.
  uint64_t length = kLocalSize + uint64_t{Get16(h + 26)} + Get16(h + 28) + entry.compressedSize;
  // Must precede the allocation, which is thereby held to the archive's size.
  if (entry.localOffset + length > archiveSize) {
    Refuse(archive, key, "the member lies outside the file");
    return false;
  }
  std::vector<uint8_t> record(length);
  if (!read(entry.localOffset, length, record.data())) {
    Refuse(archive, key, "the member cannot be read");
    return false;
  }
  // InflateMember takes its sizes from the record alone, so the directory's replace any zeros at
  // offsets 18 and 22. The header's own CRC field can stay, as the check below uses the
  // directory's.
  if (streamed) {
    Put32(record.data() + 18, entry.compressedSize);
    Put32(record.data() + 22, entry.uncompressedSize);
  }
  if (!InflateMember(record, out)) {
    Refuse(archive, key, "the member does not decompress (method " + std::to_string(entry.method) + ")");
    return false;
  }
  // The size limit above keeps the length within zlib's 32-bit count.
  if (crc32(0, out.data(), static_cast<uInt>(out.size())) != entry.crc) {
    out.clear();
    Refuse(archive, key, "the member's CRC-32 does not match");
    return false;
  }
  return true;
}

// Built on the first call and kept until the program ends.
ArchiveCache& Archives() {
  static ArchiveCache cache;
  return cache;
}

// A linear search with exact case, unlike the archive lists: "Maps/a.pk3" and "maps/a.pk3" take
// two places.
int ArchiveCache::PlaceOf(const std::string& path) const {
  for (size_t i = 0; i < archives_.size(); ++i)
    if (archives_[i].path == path) return static_cast<int>(i);
  return -1;
}

// The reference points into the vector, so a later Get for a new path, or Clear, may invalidate
// it. Use it before asking for another archive.
const ArchiveCache::Archive& ArchiveCache::Get(const std::string& path) {
  int place = PlaceOf(path);
  if (place >= 0) return archives_[place];
  Archive archive;
  archive.path = path;
  OpenFile file(path);
  if (!file.Good()) {
    // The failure is cached as well: later calls find the unreadable archive and neither open nor
    // report it again while it holds its place.
    Refuse(path, "archive", "the archive does not open");
  } else if (auto entries = ReadDirectoryFrom(
                 file.Size(), [&](uint64_t o, size_t n, uint8_t* to) { return file.Read(o, n, to); }, path)) {
    archive.readable = true;
    archive.directory = std::move(*entries);
  }
  if (archives_.size() < kArchiveCacheSize) {
    archives_.push_back(std::move(archive));
    return archives_.back();
  }
  // Only the last place changes hands once the cache is full; the earlier ones stay until Clear.
  archives_.back() = std::move(archive);
  return archives_.back();
}

bool ExtractArchiveMember(const std::string& archivePath, const std::string& memberName, std::vector<uint8_t>& data) {
  data.clear();
  const auto& archive = Archives().Get(archivePath);
  // Silent, because Get has reported the cause when it first read the archive.
  if (!archive.readable) return false;
  const std::string wanted = Lower(memberName);
  const ArchiveEntry* entry = nullptr;
  for (const auto& e : archive.directory) {
    // The wanted text must end the stored name: "arena.bsp" finds "maps/arena.bsp". The length
    // test keeps the start position from wrapping.
    if (e.name.size() >= wanted.size() && e.name.compare(e.name.size() - wanted.size(), wanted.size(), wanted) == 0) {
      entry = &e;
      break;
    }
  }
  if (!entry) return false;
  OpenFile file(archivePath);
  if (!file.Good()) {
    Refuse(archivePath, "archive", "the archive does not open");
    return false;
  }
  // The entry comes from the cache but the size from the file as it is now, so an archive changed
  // in between is held against the old entry's sizes and CRC-32.
  return ExtractEntry(
      *entry, file.Size(), [&](uint64_t o, size_t n, uint8_t* to) { return file.Read(o, n, to); }, archivePath, data);
}

bool FindArchivesInTree(const std::string& pattern, const std::string& folder, ArchiveList& result) {
  // Walk tests only what it finds inside a folder, so the start folder needs its own link test.
  if (!SafeFolder(folder) || IsLink(folder)) {
    Refuse(folder, "folder", "the folder lies outside the game's folders or is a symbolic link");
    return false;
  }
  bool found = false;
  Walk(folder, 1, kArchiveTreeDepth, [&](const std::string& at, const std::string& name) {
    // The pattern sees the bare file name, never its folder. fnmatch returns 0 for a match, and
    // FNM_CASEFOLD is an extension that not every C library has.
    if (::fnmatch(pattern.c_str(), name.c_str(), FNM_CASEFOLD) == 0) {
      result.push_back({name, at, Join(at, name)});
      // `result` may hold entries from earlier calls, so its size cannot tell whether this search
      // found any.
      found = true;
    }
    return true;
  });
  return found;
}

// A refused folder gives a plain false without a report, and `path` is left as it was when nothing
// is found.
bool FindFileInTree(const std::string& name, const std::string& folder, std::string& path) {
  if (!SafeFolder(folder) || IsLink(folder)) return false;
  bool found = false;
  Walk(folder, 1, kFileTreeDepth, [&](const std::string& at, const std::string& file) {
    if (!SameText(file, name)) return true;
    // Both "" and "." give "./name" here, unlike the paths that Join builds.
    path = (at.empty() ? std::string(".") : at) + "/" + file;
    found = true;
    // False ends the walk at the first hit.
    return false;
  });
  return found;
}

bool AddKnownArchive(const std::string& path) { return AddFileTo(g_known, path); }
bool AddKnownFile(const std::string& path) { return AddFileTo(g_files, path); }
ArchiveList& KnownArchives() { return g_known; }
// Sorts a copy, so the known list keeps the order in which archives were added. With "pak0.pk3"
// and "pak1.pk3" known, "pak1.pk3" comes first.
ArchiveList KnownArchivesLastFirst() {
  ArchiveList order = g_known;
  std::stable_sort(order.begin(), order.end(),
                   [](const ArchiveListEntry& a, const ArchiveListEntry& b) { return Lower(a.path) > Lower(b.path); });
  return order;
}
ArchiveList& KnownFiles() { return g_files; }
ArchiveList& UsedArchives() { return g_used; }
void ReleaseUsedArchives() { g_used.clear(); }

// The first archive noted for a member stays; a second one for the same name is dropped and gives
// false.
bool AddUsedArchive(const std::string& memberName, const std::string& archivePath) {
  for (const auto& e : g_used)
    if (SameText(e.name, memberName)) return false;
  g_used.push_back({memberName, archivePath, memberName});
  return true;
}

bool ListArchiveMembers(const std::string& archivePath, const std::string& text, ArchiveList& result) {
  OpenFile file(archivePath);
  if (!file.Good()) {
    Refuse(archivePath, "archive", "the archive does not open");
    return false;
  }
  auto entries = ReadDirectoryFrom(
      file.Size(), [&](uint64_t o, size_t n, uint8_t* to) { return file.Read(o, n, to); }, archivePath);
  if (!entries) return false;
  const std::string wanted = Lower(text);
  for (const auto& e : *entries) {
    // An empty text is found in every name and so lists the whole archive.
    if (e.name.find(wanted) == std::string::npos) continue;
    ArchiveListEntry item;
    SplitArchivePath(e.name, item.name, item.folder);
    item.path = e.name;
    result.push_back(std::move(item));
  }
  return true;
}

// "maps/a.pk3" gives "a.pk3" and "maps". Neither output may be the same string as `path`, which is
// read again after the first one is written.
void SplitArchivePath(const std::string& path, std::string& name, std::string& folder) {
  size_t cut = path.find_last_of("/\\");
  if (cut == std::string::npos) {
    name = path;
    // A drive alone ("c:x.pk3") keeps its drive as the folder.
    if (path.size() >= 2 && path[1] == ':') {
      folder = path.substr(0, 2);
      name = path.substr(2);
    } else {
      folder.clear();
    }
    return;
  }
  name = path.substr(cut + 1);
  folder = path.substr(0, cut);
}

bool ReadWholeFile(const std::string& path, std::vector<uint8_t>& data) {
  if (!platform::fs::ReadWholeFile(path, data)) {
    Refuse(path, "file", "the file cannot be read");
    return false;
  }
  return true;
}

bool FindArchiveMemberSize(const std::string& archivePath, const std::string& text, uint32_t& size) {
  // An archive that could not be read has an empty directory, so the loop finds nothing and `size`
  // stays untouched.
  const auto& archive = Archives().Get(archivePath);
  const std::string wanted = Lower(text);
  for (const auto& e : archive.directory) {
    // Matches anywhere in the name, while ExtractArchiveMember matches only at its end, so the
    // same text can pick different members.
    if (e.name.find(wanted) != std::string::npos) {
      size = e.uncompressedSize;
      return true;
    }
  }
  return false;
}

bool RelativePath(const std::string& path, const std::string& base, std::string& result) {
  auto same = [](char a, char b) {
    if ((a == '/' || a == '\\') && (b == '/' || b == '\\')) return true;
    return std::tolower(static_cast<unsigned char>(a)) == std::tolower(static_cast<unsigned char>(b));
  };
  std::string trimmed = base;
  while (!trimmed.empty() && (trimmed.back() == '/' || trimmed.back() == '\\')) trimmed.pop_back();
  // The length test must come first: std::equal runs over the whole base and would read past a
  // shorter path.
  if (path.size() < trimmed.size() || !std::equal(trimmed.begin(), trimmed.end(), path.begin(), same)) return false;
  if (path.size() == trimmed.size()) {
    result.clear();
    return true;
  }
  // The base must end at a separator of the path ("maps" is no prefix of "mapsx/y").
  char next = path[trimmed.size()];
  if (!trimmed.empty() && next != '/' && next != '\\') return false;
  // "Maps\a.bsp" with the base "maps/" gives "a.bsp". An empty base has no separator to skip and
  // returns the path whole.
  result = path.substr(trimmed.size() + (trimmed.empty() ? 0 : 1));
  return true;
}

int64_t FileSize(const std::string& path) {
  auto host = platform::fs::ResolveForRead(path);
  struct stat st;
  // stat follows links, and anything but a regular file gives -1. An empty file gives 0, so
  // callers must test for a negative value.
  if (!host || ::stat(host->c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return -1;
  return static_cast<int64_t>(st.st_size);
}

int64_t FileSize(std::FILE* file) {
  struct stat st;
  // Asks the descriptor beneath the stream, so bytes written but still in the stdio buffer are not
  // counted.
  if (!file || ::fstat(::fileno(file), &st) != 0) return -1;
  return static_cast<int64_t>(st.st_size);
}

}  // namespace engine::world::zip
