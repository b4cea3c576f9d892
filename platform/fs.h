#pragma once
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

struct stat;

// The game's folders and its Windows-style paths.
//
// Game paths are Windows paths ("Menues\Main.png", "saves\games\x.sav"),
// relative to the logical working folder. One resolver maps them: backslash
// to slash, doubled separators collapsed, each component matched without
// regard to case. Reads look in the user overlay ($XDG_DATA_HOME/valtoria)
// first, then in the data folder; writes, deletes and new folders go to the
// overlay only. Nothing changes the process's current directory.
namespace platform::fs {

// The game's start folder as installed (VALTORIA_DATA overrides the build's path).
std::string DataFolder();
// The user overlay of the same tree: $XDG_DATA_HOME/valtoria (default
// ~/.local/share/valtoria). The home folder is HOME, else the password
// database's; "" when neither names one (then nothing is written anywhere).
std::string OverlayFolder();
// $XDG_CONFIG_HOME/valtoria (default ~/.config/valtoria), "" as above.
std::string ConfigFolder();

// The game's own folders (the overlay, the config folder and all below them)
// are private to the user: folders are made 0700 and files 0600 whatever the
// umask. One that exists but belongs to another user, or that others may
// write to, is not used at all: reads see the data folder alone, writes fail.
struct FolderReport {
  bool fatal = false;    // no home folder: the program does not start
  std::string message;   // for the player; empty when all is well
};
// At start-up: checks the folders (one of the user's own that others may
// read is made private), and removes what killed writers left in them.
FolderReport PrepareFolders();
// The config folder for the registry store: made when `create` and missing;
// nothing when it is missing or may not be used.
std::optional<std::string> PrivateConfigFolder(bool create);
// For tests: replaces the password database's home lookup (null: the real one).
void SetHomeLookup(std::function<std::string()> lookup);

// The logical working folder, a game path relative to the start folder ("" = the start folder).
std::string WorkingFolder();
// Moves the working folder; false (and no change) when the folder exists in neither tree.
bool SetWorkingFolder(const std::string& gamePath);
// For tests: back to the start folder and re-read the environment.
void ResetFolders();

// Normalises a game path: slashes, no doubled separators, "." removed, ".."
// folded where it stays inside; relative to the working folder unless absolute.
// The result is relative to the start folder, with '/' separators.
std::string Normalise(const std::string& gamePath);

// True when a path taken from a data file, a savegame or a peer stays inside
// the game's folders: no "..", no absolute path, no drive, no device name.
bool IsSafeRelativePath(const std::string& path);

// The host path of an existing file or folder: the overlay first, then the data folder.
// A name whose case differs from the data tree's is searched for once while
// its folder stays unchanged (the folder's times are looked at).
std::optional<std::string> ResolveForRead(const std::string& gamePath);
// A file below a folder of the host (a model's own folder, where the model
// was loaded by its absolute path): `relative` is a name as a model file
// writes it (either slash, doubled separators, "." allowed; ".." refused),
// each component matched without regard to case as the data tree's names
// are. The searches and the names found missing are kept while the folders
// searched stay unchanged, as the data tree's are: a model loaded again
// finds its textures with a look or two. Nothing when no regular file (or
// link to one) is there.
std::optional<std::string> FindFileBelowHostFolder(const std::string& hostFolder, const std::string& relative);
// The names (as the host spells them) of the regular files, or links to
// them, in a folder of the host, unsorted; kept while the folder is
// unchanged (one look at it then). Empty when it cannot be read.
std::vector<std::string> HostFolderFileNames(const std::string& hostFolder);
// While one lives on a thread, the looks that thread's lookups make at files
// and folders (whether a name is there, and what it is) are taken once and
// stand until it ends: one model's load asks after the same folders for each
// of its parts and for each texture name it tries. Whatever the game writes
// through this file layer meanwhile makes them be taken afresh; a change made
// by someone else is seen by the next batch, as one made just after it would be.
class LookBatch {
 public:
  LookBatch();
  ~LookBatch();
  LookBatch(const LookBatch&) = delete;
  LookBatch& operator=(const LookBatch&) = delete;
};
// For tests: the wall clock in seconds that tells whether a folder changed
// too recently for its search to be kept (null: the system's, to the
// nanosecond).
void SetDataSearchClock(std::function<int64_t()> seconds);
// The host path in the overlay where the game path is written (parent folders
// are created; existing components keep their case on disk). "" when the path
// would pass through a symbolic link below the overlay or holds a NUL byte.
std::string ResolveForWrite(const std::string& gamePath);

// The host path in the overlay where a new file is made, or nothing when its
// folder exists in neither tree (a folder that only the data tree has is
// mirrored into the overlay first).
std::optional<std::string> ResolveForCreate(const std::string& gamePath);
// The host path of an existing file or folder in the overlay only.
std::optional<std::string> ResolveInOverlay(const std::string& gamePath);

bool Exists(const std::string& gamePath);
bool IsDirectory(const std::string& gamePath);
// True for an existing regular file (either tree).
bool IsFile(const std::string& gamePath);
// True when the overlay holds the file or folder (what writes would replace).
bool ExistsInOverlay(const std::string& gamePath);
// True when the folder that would hold the game path exists in either tree.
bool ParentExists(const std::string& gamePath);
// The whole file, read in one call where it ends at the size it had when
// opened (a file that grows or shrinks meanwhile is read to where it ends).
bool ReadWholeFile(const std::string& gamePath, std::vector<uint8_t>& out);
// For tests: a call made between a whole-file read's taking of the file's
// size and its reading (null: none).
void InjectBetweenSizeAndRead(std::function<void()> call);

// A file of either tree open for reading at any offset, found and opened as
// ReadWholeFile opens it: for readers that take a large file a block at a
// time, never holding all of it.
class ReadOnlyFile {
 public:
  ReadOnlyFile() = default;
  ~ReadOnlyFile();
  ReadOnlyFile(const ReadOnlyFile&) = delete;
  ReadOnlyFile& operator=(const ReadOnlyFile&) = delete;

  // False (and nothing open) when the file is missing or cannot be read.
  bool Open(const std::string& gamePath);
  void Close();
  bool IsOpen() const { return fd_ >= 0; }
  // The size the file had when opened.
  uint64_t Size() const { return size_; }
  // Reads `size` bytes at `offset`; false unless every one of them was read.
  bool ReadAt(uint64_t offset, void* to, size_t size) const;

 private:
  int fd_ = -1;
  uint64_t size_ = 0;
};

// Writes a file so that a failed write never destroys what was there: the
// bytes go to a temporary file in the same folder, which is renamed over the
// old one only when complete. The writer returns false to abandon the write.
// With kFlushed the bytes are on the disk before the rename, so that even a
// crash leaves the old file or the new one whole; kUnflushed leaves the
// flush to the system: after a crash the file may come back empty or short.
// That is for files whose loss costs the player nothing and whose reader
// copes with a short file (the computer players' learning files).
// ReplaceWriteBytes leaves a file that already holds exactly those bytes as
// it is (the user's own private regular file of one name; flushed first with
// kFlushed): nothing reads a file's time stamp.
using ChunkWriter = std::function<bool(const void* data, size_t size)>;
enum class WriteSafety { kFlushed, kUnflushed };
bool ReplaceWrite(const std::string& gamePath, const std::function<bool(const ChunkWriter&)>& produce);
bool ReplaceWriteBytes(const std::string& gamePath, const std::vector<uint8_t>& bytes,
                       WriteSafety safety = WriteSafety::kFlushed);
// For tests: make the n-th chunk write of later replace-writes fail (0: never).
void InjectReplaceWriteFailure(int chunkIndex);

// A replace-write kept open across calls (the file library's numbered files):
// Open makes the temporary file, Write appends, Commit renames it over the
// target. Any failed Write makes Commit fail and keep the old file whole; a
// file never committed is removed when the object goes.
class ReplaceFile {
 public:
  ReplaceFile() = default;
  ~ReplaceFile();
  ReplaceFile(const ReplaceFile&) = delete;
  ReplaceFile& operator=(const ReplaceFile&) = delete;

  bool Open(const std::string& gamePath);
  // The same for a host file outside the game's trees (the registry store).
  bool OpenHost(const std::string& hostPath);
  bool Write(const void* data, size_t size);
  bool Commit(WriteSafety safety = WriteSafety::kFlushed);
  void Abandon();
  bool Failed() const { return failed_; }

 private:
  friend bool ReplaceWriteBytes(const std::string& gamePath, const std::vector<uint8_t>& bytes,
                                WriteSafety safety);
  // Open, for the target `name` inside the open folder `folder`, which the
  // object takes over (-1: no place, which fails).
  // `folderSeen`: a look at the folder a moment before (null: none);
  // `targetFolder`: whether the target is a folder (-1: not known).
  bool OpenIn(int folder, const std::string& name, const struct ::stat* folderSeen = nullptr,
              int targetFolder = -1);

  int fd_ = -1;
  int folder_ = -1;  // the folder that holds both the temporary file and the target
  int chunks_ = 0;
  bool failed_ = false;
  std::string temp_, target_;
};

// Replace-writes a host file outside the game's trees (the registry store).
bool ReplaceWriteHostFile(const std::string& hostPath, const std::string& bytes);

// Below the overlay no write, delete, rename or new folder ever enters a
// symbolic link: a link is an entry of its own, and deleting or moving it
// deletes or moves the link. Names holding a NUL byte are refused everywhere.
// Files are made 0600 and folders 0700, whatever the umask.
// Temporary files of replace-writes (".valtoria-tmp-<pid>-<random>", a name
// the game itself may not write) that were never finished (the writer was
// killed) are removed at start-up and when a file is next made or
// replace-written in their folder; listings never show them.

// Makes a new file in the overlay for writing (its folder must exist in either
// tree); the open descriptor, or -1 when the file exists or cannot be made.
int CreateNewFile(const std::string& gamePath);
// A new file with the bytes, not flushed to the disk: for temporary files that
// nobody keeps past the run (files the player keeps go through ReplaceWrite).
// False when the file exists or a write fails (a partial file is removed).
bool WriteNewFile(const std::string& gamePath, const void* data, size_t size);
// Deletes in the overlay only (files in the data folder are never touched).
bool DeleteFile(const std::string& gamePath);
// Makes the folder and every missing parent in the overlay.
bool MakeDirectory(const std::string& gamePath);
// Deletes a folder with everything under it, in the overlay only; symbolic
// links are removed, never followed. False when the overlay has no such folder.
bool DeleteDirectoryTree(const std::string& gamePath);
// Copies a file (either tree) to a new file in the overlay; false when the
// source is missing, the destination exists in the overlay, or a write fails
// (a partial copy is removed).
bool CopyFile(const std::string& source, const std::string& destination);
// Moves a file or folder to a name the overlay does not hold yet. A source
// that only the data tree has is copied (the data tree is never changed).
bool MoveFile(const std::string& source, const std::string& destination);

struct DirEntry {
  std::string name;  // Windows-1252, as the game sees it
  bool directory = false;
  uint64_t size = 0;
  int64_t modified = 0;  // seconds since 1970
  int64_t created = 0;   // birth time where the file system keeps one, else `modified`
};
// Both trees merged (the overlay's entry wins on a name met twice, compared
// without regard to case), sorted by name without regard to case.
std::vector<DirEntry> ListDirectory(const std::string& gamePath);
// The same entries with their names and whether each is a folder only (size
// and times 0): no look at an entry the folder's own listing names the kind of.
// Kept while the folder found in each tree stays the same and unchanged (a
// model's folder is listed at every load of the model): a few looks then.
std::vector<DirEntry> ListDirectoryNames(const std::string& gamePath);
// For tests: folder entries read as if the file system gave no kinds, as
// some do (false: as given).
void InjectUnknownEntryKinds(bool unknown);

// Windows-1252 <-> UTF-8 at the edges (file names on disk, text input, fonts).
std::string Cp1252ToUtf8(const std::string& text);
std::string Utf8ToCp1252(const std::string& text);
// One code point to Windows-1252: the mapped byte, else the code point's low byte.
uint8_t CodePointToCp1252(uint32_t codePoint);
uint32_t Cp1252ToCodePoint(uint8_t byte);

}  // namespace platform::fs
