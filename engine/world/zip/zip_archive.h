#pragma once
// Zip archives (".pk3"): the reader that the BSP map world takes its maps,
// shader scripts and textures from.
//
// Keeps a cache of up to 1,024 archives with their central directories (the
// file itself is opened again for each extraction, so no descriptors stay
// open), the list of known archives (searched for shaders and textures) and
// the list of used archives (what a map took from where). Archive paths are
// game paths (see platform/fs); everything read from an archive is checked
// before use, and every refusal goes through ReportDataError with the
// archive's name.
#include <cstdint>
#include <cstdio>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace engine::world::zip {

// ---- Limits -------------------------------------------------------------
constexpr int kArchiveCacheSize = 1024;
constexpr size_t kMaxEntryName = 255;
constexpr uint64_t kMaxMemberSize = 256ull * 1024 * 1024;
constexpr int kArchiveTreeDepth = 248;  // folder levels FindArchivesInTree walks, the start folder included
constexpr int kFileTreeDepth = 100;     // the same for FindFileInTree

// ---- Records ------------------------------------------------------------
// One central-directory entry. The name is stored in lower case; the method,
// flags, CRC-32 and raw name length are kept to check the local header.
struct ArchiveEntry {
  std::string name;
  uint32_t localOffset = 0;
  uint32_t compressedSize = 0;
  uint32_t uncompressedSize = 0;
  uint16_t method = 0;
  uint16_t flags = 0;
  uint32_t crc = 0;
  uint16_t nameLength = 0;
};

// One entry of a file list: (name with extension, folder, full path) for a
// file; (member name, archive path, member name) in the used-archive list.
struct ArchiveListEntry {
  std::string name;
  std::string folder;
  std::string path;
};
using ArchiveList = std::vector<ArchiveListEntry>;

// The program's archives: each path (compared with regard to case) with its
// directory. When all places are taken, the last place is emptied and reused.
class ArchiveCache {
 public:
  struct Archive {
    std::string path;
    bool readable = false;  // false: the file did not open or its directory was refused
    std::vector<ArchiveEntry> directory;
  };
  // The cached archive for the path, reading its directory when it is new.
  const Archive& Get(const std::string& path);
  // The place the path holds, or -1.
  int PlaceOf(const std::string& path) const;
  size_t Size() const { return archives_.size(); }
  // Frees every name and directory (the program's end).
  void Clear() { archives_.clear(); }

 private:
  std::vector<Archive> archives_;
};
ArchiveCache& Archives();

// ---- Directory and member readers (over bytes, for the cache and the fuzzer) ----
// Reads a whole archive's central directory from its end record (which must be
// the file's last 22 bytes). Entries with unsafe names are left out and
// reported. Nothing when the end record or the directory is refused.
std::optional<std::vector<ArchiveEntry>> ReadDirectory(std::span<const uint8_t> archive, const std::string& archiveName);

// Decompresses one member's local record (the 30-byte local header, name,
// extra field and compressed bytes) into exactly the header's uncompressed
// size. False for an encrypted member, a method without a decoder, a size
// above 256 MB, a stream that fails or ends short.
bool InflateMember(std::span<const uint8_t> localRecord, std::vector<uint8_t>& out);

// Checks a member's local record against its directory entry (method, sizes,
// name length; a member whose sizes follow its data is read by the
// directory's), inflates it and compares the CRC-32.
// `read` fetches `length` bytes at `offset` of the archive (false past its end).
bool ExtractEntry(const ArchiveEntry& entry, uint64_t archiveSize,
                  const std::function<bool(uint64_t offset, size_t length, uint8_t* to)>& read,
                  const std::string& archiveName, std::vector<uint8_t>& out);

// ---- Commands -----------------------------------------------------------
// The bytes of the first directory entry whose name ends with the member name
// (without regard to case; "" takes the first entry). False and nothing
// returned when the archive or the member is refused.
bool ExtractArchiveMember(const std::string& archivePath, const std::string& memberName, std::vector<uint8_t>& data);
// Every file (not folder) matching the pattern ("*.pk3") in the folder and,
// depth first, below it, appended in the order found. Symbolic links are not
// followed; the folder must lie inside the game's folders. True when any was found.
bool FindArchivesInTree(const std::string& pattern, const std::string& folder, ArchiveList& result);
// Appends the archive to the known list unless its path is there (without
// regard to case); false when it is not listed and does not open.
bool AddKnownArchive(const std::string& path);
// Notes that a map took the member from the archive (once per member name).
bool AddUsedArchive(const std::string& memberName, const std::string& archivePath);
ArchiveList& KnownArchives();
// The known archives in the order they are searched for a name: by path in
// name order (without regard to case), the last first, so that a later
// archive (a patch archive) overrides the ones before it.
ArchiveList KnownArchivesLastFirst();
ArchiveList& UsedArchives();
// The module's release: empties the used-archive list.
void ReleaseUsedArchives();
// Reads the directory afresh from the file and lists every member whose
// lower-cased name holds the lower-cased text, as (file name, folder, member name).
bool ListArchiveMembers(const std::string& archivePath, const std::string& text, ArchiveList& result);
// The file name with extension, and the drive and folder without a trailing separator.
void SplitArchivePath(const std::string& path, std::string& name, std::string& folder);
bool ReadWholeFile(const std::string& path, std::vector<uint8_t>& data);

// ---- Functions the engine does not call itself ----------------------------
// The first file of that name (without regard to case) in the folder tree,
// depth first, as folder + "/" + name.
bool FindFileInTree(const std::string& name, const std::string& folder, std::string& path);
// The uncompressed size of the first member whose lower-cased name holds the text.
bool FindArchiveMemberSize(const std::string& archivePath, const std::string& text, uint32_t& size);
// The path without a leading base folder and its separator ("" when equal);
// false when the base is not a prefix.
bool RelativePath(const std::string& path, const std::string& base, std::string& result);
// A second file list that behaves like the known-archive list.
bool AddKnownFile(const std::string& path);
ArchiveList& KnownFiles();
// File sizes, by game path and of an open file; -1 when unknown.
int64_t FileSize(const std::string& path);
int64_t FileSize(std::FILE* file);

}  // namespace engine::world::zip
