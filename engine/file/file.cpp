/*
 * Carries out the game's file commands: numbered files, memory blocks, whole files and folders,
 * directory searches, program starts and named shared memory. One global, g, holds the core
 * pointer, the open files by number and the running search. Commands on an open number get their
 * slot through OpenSlot or OpenSlotRaised, which report a bad or closed number and return null.
 * PassCoreData has to come first: without a core, media paths stay unresolved, the scramble hooks
 * are passed over and the memory-block commands do nothing. Most failures are reported as a code
 * through Raise or Drop, and the command then returns.
 */
#include "engine/file/file.h"

#include <unistd.h>

#include <array>
#include <cstring>
#include <ctime>
#include <limits>
#include <memory>
#include <optional>
#include <vector>

#include "engine/file/blocks.h"
#include "engine/file/buffered_file.h"
#include "engine/core/checklist.h"
#include "platform/data_error.h"
#include "platform/fs.h"
#include "platform/services.h"
#include "platform/shm.h"
#include "platform/spawn.h"

namespace engine::file {
namespace {

namespace fs = platform::fs;

enum Code : int32_t {
  kNoSuchFile = 105, kFileExists = 106,
  kSearchFailed = 8001, kNoMoreEntries = 8002, kBadFolder = 8003,
  kMakeFileFailed = 8021, kDeleteFailed = 8022,
  kMakeFolderFailed = 8101, kDeleteFolderFailed = 8102, kStartFailed = 8103,
  kOpenReadFailed = 8201, kCreateFailed = 8202, kAlreadyOpen = 8203, kNotOpen = 8204,
  kReadFailed = 8211, kWriteFailed = 8212, kBadNumber = 8213,
  kBlockNumber = 5101, kNoBlock = 5103, kNoBlockMade = 5104,
};

// The checks use this as the highest accepted block number.
constexpr int32_t kLastFileBlock = 255;  // the block commands refuse 256 and 257
constexpr size_t kFilemapSize = 1024;
constexpr size_t kFilemapTextLimit = 1000;

// A number is open exactly while `file` is set. Only OpenToRead sets keptName, so files opened for
// writing skip the closing hook.
struct Slot {
  std::unique_ptr<BufferedFile> file;
  int32_t endOfFile = 0;
  std::optional<std::string> keptName;  // files opened to read: the resolved name, for the closing hook
};

// The entries are a snapshot taken by FindFirst; later changes in the folder do not show until the
// next FindFirst.
struct Search {
  bool running = false;
  std::vector<fs::DirEntry> entries;
  size_t index = 0;
  int32_t result = -1;  // -1: no entry
};

struct State {
  core::CoreData* core = nullptr;
  core::ErrorHandlerState* errors = nullptr;
  std::array<Slot, kFileCount + 1> slots;  // slot 0 unused
  Search search;
};
State g;

void Raise(int32_t code) { core::RaiseRunTimeError(code); }
void Drop(int32_t code) { core::DropRunTimeError(code); }

// The slot of an open file number, else null after dropping 8213 or 8204.
Slot* OpenSlot(int32_t n) {
  if (n < 1 || n > kFileCount) {
    Drop(kBadNumber);
    return nullptr;
  }
  Slot& slot = g.slots[static_cast<size_t>(n)];
  if (!slot.file) {
    Drop(kNotOpen);
    return nullptr;
  }
  return &slot;
}

// The same with both codes raised (the memory-block commands).
Slot* OpenSlotRaised(int32_t n) {
  if (n < 1 || n > kFileCount) {
    Raise(kBadNumber);
    return nullptr;
  }
  Slot& slot = g.slots[static_cast<size_t>(n)];
  if (!slot.file) {
    Raise(kNotOpen);
    return nullptr;
  }
  return &slot;
}

// Reads up to `size` bytes of an open file (zeros stay where nothing came).
// A read that finds nothing sets the end-of-file flag; a failure drops 8211.
size_t ReadInto(int32_t n, void* data, size_t size) {
  Slot* slot = OpenSlot(n);
  if (!slot) return 0;
  size_t got = slot->file->Read(data, size);
  // The failure test comes first so that an error is not taken for the end. A partial read does
  // not set the flag: with 3 bytes left, ReadLong gets them with a zero top byte, and only the
  // following read reports the end.
  if (slot->file->Failed()) {
    Drop(kReadFailed);
  } else if (got == 0) {
    slot->endOfFile = 1;
  }
  return got;
}

void WriteOut(int32_t n, const void* data, size_t size) {
  Slot* slot = OpenSlot(n);
  // The write goes into the file's buffer, so a full disk may show up here on a later call or only
  // in CloseFile.
  if (slot && !slot->file->Write(data, size)) Drop(kWriteFailed);
}

uint32_t LoadU32(const uint8_t* b) {
  return static_cast<uint32_t>(b[0]) | static_cast<uint32_t>(b[1]) << 8 | static_cast<uint32_t>(b[2]) << 16 |
         static_cast<uint32_t>(b[3]) << 24;
}

// Lowest byte first on any host, the reverse of LoadU32: 513 is stored as 01 02 00 00.
void StoreU32(uint8_t* b, uint32_t value) {
  for (int i = 0; i < 4; ++i) b[i] = static_cast<uint8_t>(value >> (8 * i));
}

// A path handed to the core's media-path resolver (which works in a buffer of
// kMaxPath); a path too long for the buffer is taken as it is.
std::string MediaPath(const char* path) {
  size_t length = strnlen(path, core::kMaxPath);
  // A length below kMaxPath leaves at least one zero of the cleared buffer behind the text, so the
  // resolver gets a terminated string. `path` must not be null.
  if (length >= core::kMaxPath) return path;
  char buffer[core::kMaxPath] = {};
  std::memcpy(buffer, path, length);
  if (g.core && g.core->ResolveMediaPath) g.core->ResolveMediaPath(buffer);
  return buffer;
}

// Returns the table only when all four entries are set, so the callers use them without further
// tests. On null they return without reporting an error.
const core::MemblockEntries* Blocks() {
  if (!g.core || !g.core->Links) return nullptr;
  const core::MemblockEntries& e = g.core->Links->memblock;
  if (!e.MakeBlockBytes || !e.BlockBytes || !e.BlockSize || !e.ReleaseBlock) return nullptr;
  return &e;
}

// A game path below a folder ("" is the working folder itself).
std::string Join(const std::string& folder, const std::string& name) {
  return folder.empty() ? name : folder + "\\" + name;
}

bool Readable(const std::string& gamePath) {
  auto host = fs::ResolveForRead(gamePath);
  return host && fs::IsFile(gamePath) && ::access(host->c_str(), R_OK) == 0;
}

// The standard library's time text, cut to its first 24 characters.
std::string TimeText(int64_t seconds) {
  static const char* kDays[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
  static const char* kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                  "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  std::time_t t = static_cast<std::time_t>(seconds);
  std::tm tm{};
  if (!localtime_r(&t, &tm)) return "";
  char text[64];
  // The day and month names come from the tables above, so the text does not follow the locale.
  // With a four-digit year the width is 3 + 1 + 3 + 3 + 1 + 8 + 1 + 4 = 24, and the cut below
  // removes nothing.
  std::snprintf(text, sizeof text, "%.3s %.3s%3d %.2d:%.2d:%.2d %d", kDays[tm.tm_wday % 7], kMonths[tm.tm_mon % 12],
                tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec, 1900 + tm.tm_year);
  return std::string(text).substr(0, 24);
}

// The working folder's entries as a directory search sees them: "." and ".." first.
std::vector<fs::DirEntry> WorkingEntries() {
  std::vector<fs::DirEntry> entries;
  fs::DirEntry self;
  self.directory = true;
  // These two are added whatever the folder holds, so the result is never empty and a search
  // starts on ".".
  for (const char* name : {".", ".."}) {
    self.name = name;
    entries.push_back(self);
  }
  for (fs::DirEntry& e : fs::ListDirectory("")) entries.push_back(std::move(e));
  return entries;
}

void PrintLine(const std::string& text) {
  if (g.core && g.core->PrintText) g.core->PrintText(text.c_str(), 1);
}

// A file of the game's folders that the desktop or the system may be handed:
// relative, inside the folders, existing.
std::optional<std::string> GameFileForLaunch(const char* file) {
  // The path test comes before the file system is asked, so an absolute path or one that climbs
  // out is turned away by its text alone.
  if (!file || !*file || !fs::IsSafeRelativePath(file) || !fs::IsFile(file)) return std::nullopt;
  return fs::ResolveForRead(file);
}

bool IsWebLink(const std::string& text) {
  auto startsWith = [&](const char* prefix) { return text.compare(0, std::strlen(prefix), prefix) == 0; };
  return startsWith("http://") || startsWith("https://");
}

// The host folder a started program runs in: the given game folder, else the working folder.
std::optional<std::string> LaunchFolder(const char* folder) {
  // No value means that a folder was named but is not there, and the callers then refuse to start
  // the program. An unresolved working folder gives an empty string instead.
  if (folder && *folder) {
    if (!fs::IsDirectory(folder)) return std::nullopt;
    return fs::ResolveForRead(folder);
  }
  auto working = fs::ResolveForRead("");
  return working ? *working : std::string();
}

// The block holds a value in bytes 0 to 3, a text length in 4 to 7 and the text from byte 8. The
// longest text ends at 8 + 1000 + 1 = 1009, inside the 1024 bytes.
uint8_t* Filemap(const char* name) {
  if (!name) return nullptr;
  return platform::shm::OpenBlock(name, kFilemapSize);
}

// Lets CopyBytes and ReadFolderBlock write into a replace-write. It keeps only a reference, so the
// ReplaceFile has to outlive it.
class ReplaceSink : public ByteSink {
 public:
  explicit ReplaceSink(fs::ReplaceFile& file) : file_(file) {}
  bool Write(const void* data, size_t size) override { return file_.Write(data, size); }

 private:
  fs::ReplaceFile& file_;
};

// Writes the files of a folder block below `folder`; each file is a
// replace-write, so an entry cut short leaves nothing half written.
class UnpackToFolder : public FolderBlockSink {
 public:
  UnpackToFolder(std::string folder, std::string source) : folder_(std::move(folder)), source_(std::move(source)) {}
  // On null the unpacker drops this file's bytes and goes on with the next entry; EndFile copes
  // with the unset file_.
  ByteSink* BeginFile(const std::string& name, uint32_t) override {
    file_ = std::make_unique<fs::ReplaceFile>();
    if (!file_->Open(Join(folder_, name))) {
      file_.reset();
      return nullptr;
    }
    sink_ = std::make_unique<ReplaceSink>(*file_);
    return sink_.get();
  }
  void EndFile(bool complete) override {
    // Without Commit the target keeps its old contents. The sink is released before the file it
    // refers to.
    if (file_ && complete) file_->Commit();
    sink_.reset();
    file_.reset();
  }
  void Refused(const std::string& name, const char* reason) override {
    platform::ReportDataError(source_, 0, name, reason);
  }

 private:
  std::string folder_, source_;
  std::unique_ptr<fs::ReplaceFile> file_;
  std::unique_ptr<ReplaceSink> sink_;
};

// Every file below a game folder, sub-folders in listing order; names relative
// with "\" between folders.
void CollectFiles(const std::string& folder, const std::string& prefix, int depth,
                  std::vector<std::pair<std::string, std::string>>& files) {
  for (const fs::DirEntry& e : fs::ListDirectory(folder)) {
    std::string path = Join(folder, e.name);
    // `path` opens the file and `name` goes into the block. Below "data", a file b.txt in folder a
    // has the path "data\a\b.txt" and the name "a\b.txt".
    std::string name = prefix + e.name;
    if (e.directory) {
      // Stops endless descent: folders nested more than 32 levels below the start are left out.
      if (depth < 32) CollectFiles(path, name + "\\", depth + 1, files);
    } else if (name.size() < static_cast<size_t>(kMaxBlockName) && e.size <= std::numeric_limits<uint32_t>::max()) {
      files.emplace_back(name, path);
    }
  }
}

// Appends a file as a file block. The size is taken when the file opens and
// exactly that many bytes follow (zeros when the file shrank meanwhile).
bool AppendFileBlock(BufferedFile& out, const std::string& gamePath) {
  auto host = fs::ResolveForRead(gamePath);
  std::unique_ptr<BufferedFile> in = host ? BufferedFile::OpenRead(*host) : nullptr;
  // Returns false before writing a byte, so WriteDirBlock can still put an empty block in this
  // place. A false from a later write leaves `out` failed, and that substitute write then fails as
  // well.
  if (!in || in->Size() > std::numeric_limits<uint32_t>::max()) return false;
  uint8_t size[4];
  StoreU32(size, static_cast<uint32_t>(in->Size()));
  bool ok = out.Write(size, 4);
  uint64_t left = in->Size();
  std::vector<uint8_t> chunk(65536);
  while (ok && left > 0) {
    size_t want = static_cast<size_t>(std::min<uint64_t>(left, chunk.size()));
    size_t got = in->Read(chunk.data(), want);
    // The size is already in the stream, so a short read is padded to keep whatever follows at the
    // right offset.
    if (got < want) std::memset(chunk.data() + got, 0, want - got);
    ok = out.Write(chunk.data(), want);
    left -= want;
  }
  return ok;
}

}  // namespace

// ---- Module entries

int32_t Constructor() {
  // Replacing a slot destroys its BufferedFile, which flushes and closes it.
  for (Slot& slot : g.slots) slot = Slot{};
  g.search = Search{};
  return 1;
}

void Destructor() {
  g.search = Search{};
  for (Slot& slot : g.slots) slot = Slot{};  // closing flushes each file
  platform::shm::CloseCreatedBlocks();
}

void SetErrorHandler(core::ErrorHandlerState* state) { g.errors = state; }
void PassCoreData(core::CoreData* core) { g.core = core; }

void FillEntries(core::ModuleLinkTable& links) {
  core::FileEntries& e = links.file;
  e.Constructor = &Constructor;
  e.Destructor = &Destructor;
  e.SetErrorHandler = &SetErrorHandler;
  e.PassCoreData = &PassCoreData;
}

// ---- Opening and closing

void OpenToRead(int32_t n, const char* path) {
  if (n < 1 || n > kFileCount) return Raise(kBadNumber);
  Slot& slot = g.slots[static_cast<size_t>(n)];
  if (slot.file) return Raise(kAlreadyOpen);
  if (!FileExists(path)) return Raise(kNoSuchFile);
  if (slot.keptName) return Drop(kOpenReadFailed);
  std::string name = MediaPath(path);
  // The hook runs before the file is resolved and opened, so the handle sees its result. CloseFile
  // calls the counterpart with the same name, kept in keptName.
  if (g.core && g.core->UnscrambleMediaFile) g.core->UnscrambleMediaFile(name.c_str());
  auto host = fs::ResolveForRead(name);
  slot.file = host ? BufferedFile::OpenRead(*host) : nullptr;
  // Nothing has been stored in the slot at this point, so the number stays free for another try.
  if (!slot.file) return Drop(kOpenReadFailed);
  slot.keptName = name;
  slot.endOfFile = 0;
}

void OpenToWrite(int32_t n, const char* path) {
  if (n < 1 || n > kFileCount) return Raise(kBadNumber);
  Slot& slot = g.slots[static_cast<size_t>(n)];
  if (slot.file) return Drop(kAlreadyOpen);
  if (!path) return Drop(kCreateFailed);
  // Only the overlay counts: a file the data folder ships is shadowed by the new one.
  if (fs::ExistsInOverlay(path)) return Drop(kFileExists);
  // Create makes only new files, so a file that appears after the check above ends in
  // kCreateFailed.
  slot.file = BufferedFile::Create(path);
  if (!slot.file) return Drop(kCreateFailed);
  slot.endOfFile = 0;
}

void OpenToReplace(int32_t n, const char* path) {
  if (n < 1 || n > kFileCount) return Raise(kBadNumber);
  Slot& slot = g.slots[static_cast<size_t>(n)];
  if (slot.file) return Drop(kAlreadyOpen);
  // The parent folder must exist already; it is not made here. A path that names a folder is
  // refused before any temporary file is made.
  if (!path || !fs::ParentExists(path) || fs::IsDirectory(path)) return Drop(kCreateFailed);
  slot.file = BufferedFile::Replace(path);
  if (!slot.file) return Drop(kCreateFailed);
  slot.endOfFile = 0;
}

void CloseFile(int32_t n) {
  Slot* slot = OpenSlot(n);
  if (!slot) return;
  // Buffered write errors and a failed commit come to light here. The number is freed either way.
  if (!slot->file->Close()) Drop(kWriteFailed);
  slot->file.reset();
  slot->endOfFile = 0;
  // The hook runs only after the handle is gone, so it does not work on a file that is still open
  // here.
  if (slot->keptName) {
    if (g.core && g.core->ScrambleMediaFile) g.core->ScrambleMediaFile(slot->keptName->c_str());
    slot->keptName.reset();
  }
}

int32_t FileOpen(int32_t n) {
  if (n < 1 || n > kFileCount) {
    Drop(kBadNumber);
    return 0;
  }
  return g.slots[static_cast<size_t>(n)].file ? 1 : 0;
}

int32_t FileEnd(int32_t n) {
  if (n < 1 || n > kFileCount) {
    Drop(kBadNumber);
    return 0;
  }
  // This is a flag set by earlier reads, not a look ahead. Reading a 2-byte file with ReadByte, it
  // is still 0 after the second read and turns 1 on the third.
  return g.slots[static_cast<size_t>(n)].endOfFile == 1 ? 1 : 0;
}

// ---- Values

int32_t ReadByte(int32_t n) {
  uint8_t b = 0;
  ReadInto(n, &b, 1);
  return b;
}

int32_t ReadWord(int32_t n) {
  uint8_t b[2] = {};
  ReadInto(n, b, 2);
  // The result is unsigned, 0 to 65535: the bytes FF FF give 65535, while ReadLong turns four FF
  // bytes into -1.
  return b[0] | b[1] << 8;
}

int32_t ReadLong(int32_t n) {
  uint8_t b[4] = {};
  ReadInto(n, b, 4);
  return static_cast<int32_t>(LoadU32(b));
}

float ReadFloat(int32_t n) {
  uint8_t b[4] = {};
  ReadInto(n, b, 4);
  // The bits go through an integer, so the file's byte order is the same on any host; memcpy moves
  // them without a numeric conversion.
  uint32_t bits = LoadU32(b);
  float value;
  std::memcpy(&value, &bits, sizeof value);
  return value;
}

void WriteByte(int32_t n, int32_t value) {
  // Only the low 8 bits are kept: 256 writes 0 and -1 writes 255.
  uint8_t b = static_cast<uint8_t>(value);
  WriteOut(n, &b, 1);
}

void WriteWord(int32_t n, int32_t value) {
  uint8_t b[2] = {static_cast<uint8_t>(value), static_cast<uint8_t>(value >> 8)};
  WriteOut(n, b, 2);
}

void WriteLong(int32_t n, int32_t value) {
  uint8_t b[4];
  StoreU32(b, static_cast<uint32_t>(value));
  WriteOut(n, b, 4);
}

void WriteFloat(int32_t n, float value) {
  uint32_t bits;
  std::memcpy(&bits, &value, sizeof bits);
  uint8_t b[4];
  StoreU32(b, bits);
  WriteOut(n, b, 4);
}

void WriteString(int32_t n, const char* text) {
  Slot* slot = OpenSlot(n);
  if (!slot) return;
  // A null or empty text still writes its CR LF, so the line count in the file matches the number
  // of calls.
  bool ok = !text || !*text || slot->file->Write(text, std::strlen(text));
  ok = ok && slot->file->Write("\r\n", 2);
  if (!ok) Drop(kWriteFailed);
}

// Returns false only when the number is not open or reading fails. At the end of the file it
// returns true with what was gathered, perhaps nothing, so callers need FileEnd to know when to
// stop.
bool ReadString(int32_t n, std::string& line) {
  line.clear();
  Slot* slot = OpenSlot(n);
  if (!slot) return false;
  BufferedFile& file = *slot->file;
  // Text files saved as UTF-8 by Windows editors begin with a byte-order
  // mark; their lines are handed on in the game's single-byte code page.
  file.SkipUtf8Mark();
  // The conversion is done on the whole line, since a character may span several UTF-8 bytes.
  auto finish = [&] {
    if (file.HadUtf8Mark()) line = fs::Utf8ToCp1252(line);
    return true;
  };
  for (;;) {
    uint8_t c;
    if (file.Read(&c, 1) == 0) {
      if (file.Failed()) {
        Drop(kReadFailed);
        return false;
      }
      // A last line without a line ending is still returned: "ab" at the end of the file gives
      // "ab" and sets the flag in the same call.
      slot->endOfFile = 1;
      return finish();
    }
    // A tab is the one control byte that is kept as text.
    if (c >= 32 || c == 9) {
      line += static_cast<char>(c);
      continue;
    }
    // Any other control byte ends the line; after a CR one more byte (the LF) goes.
    if (c == 13) {
      // The byte after a CR is dropped whatever it is, so in a file with bare CR endings the first
      // character of the next line is lost. When the CR was the last byte, the flag is set here.
      uint8_t dropped;
      if (file.Read(&dropped, 1) == 0 && !file.Failed()) slot->endOfFile = 1;
    }
    if (file.Failed()) {
      Drop(kReadFailed);
      return false;
    }
    return finish();
  }
}

void SkipBytes(int32_t n, int32_t count) {
  Slot* slot = OpenSlot(n);
  if (!slot || count <= 0) return;
  // Here a partial skip does set the flag: with 10 bytes left, skipping 12 sets it and skipping
  // exactly 10 does not.
  if (slot->file->Skip(static_cast<uint64_t>(count)) < static_cast<uint64_t>(count)) slot->endOfFile = 1;
  if (slot->file->Failed()) Drop(kReadFailed);
}

// ---- Memory blocks

namespace {
// The checks shared by the memory-block commands, in their order.
Slot* BlockCommandSlot(int32_t n, int32_t block) {
  Slot* slot = OpenSlotRaised(n);
  if (!slot) return nullptr;
  if (block < 1 || block > kLastFileBlock) {
    Raise(kBlockNumber);
    return nullptr;
  }
  return slot;
}

// With `withSize` the stream gets what ReadMemblock expects: a 4-byte size, then the bytes.
// Without it nothing marks the block's length, and the reader has to know it.
void WriteBlock(int32_t n, int32_t block, bool withSize) {
  const core::MemblockEntries* blocks = Blocks();
  if (!blocks) return;
  Slot* slot = BlockCommandSlot(n, block);
  if (!slot) return;
  const uint8_t* bytes = blocks->BlockBytes(block);
  if (!bytes) return Raise(kNoBlock);
  int32_t size = blocks->BlockSize(block);
  uint8_t header[4];
  StoreU32(header, static_cast<uint32_t>(size));
  bool ok = !withSize || slot->file->Write(header, 4);
  ok = ok && slot->file->Write(bytes, static_cast<size_t>(size));
  if (!ok) Raise(kWriteFailed);
}
}  // namespace

void WriteMemblock(int32_t n, int32_t block) { WriteBlock(n, block, true); }
void WriteMemblockBytes(int32_t n, int32_t block) { WriteBlock(n, block, false); }

void ReadMemblock(int32_t n, int32_t block) {
  const core::MemblockEntries* blocks = Blocks();
  if (!blocks) return;
  Slot* slot = BlockCommandSlot(n, block);
  if (!slot) return;
  BufferedFile& file = *slot->file;
  uint8_t header[4];
  size_t got = file.Read(header, 4);
  // Only a clean end with no header byte sets the flag; 1 to 3 bytes count as a damaged block and
  // raise the read error alone.
  if (got == 0 && !file.Failed()) slot->endOfFile = 1;
  if (got < 4) return Raise(kReadFailed);
  // The stated size is checked against the file before any block is made.
  uint32_t size = LoadU32(header);
  if (size > file.Remaining() || size > static_cast<uint32_t>(std::numeric_limits<int32_t>::max()))
    return Raise(kReadFailed);
  // The header is consumed by now, so if no block can be made the file stays at the first byte of
  // the contents.
  uint8_t* bytes = blocks->MakeBlockBytes(block, static_cast<int32_t>(size));
  if (!bytes) return Raise(kNoBlockMade);
  if (file.Read(bytes, size) < size) Raise(kReadFailed);
}

void MakeMemblockFromFile(int32_t block, int32_t n) {
  const core::MemblockEntries* blocks = Blocks();
  if (!blocks) return;
  Slot* slot = BlockCommandSlot(n, block);
  if (!slot) return;
  BufferedFile& file = *slot->file;
  // The block is as large as the whole file, whatever was read before: for a 100-byte file with 40
  // bytes consumed, the first 60 bytes of a 100-byte block are filled.
  uint64_t size = file.Size();
  if (size == 0) return Raise(kReadFailed);
  if (size > static_cast<uint64_t>(std::numeric_limits<int32_t>::max())) return Raise(kNoBlockMade);
  uint8_t* bytes = blocks->MakeBlockBytes(block, static_cast<int32_t>(size));
  if (!bytes) return Raise(kNoBlockMade);
  // From the current position: what lies before it stays zero at the block's end.
  if (file.Read(bytes, static_cast<size_t>(size)) == 0) slot->endOfFile = 1;
  if (file.Failed()) Raise(kReadFailed);
}

// ---- Whole files and folders

int32_t FileExists(const char* path) {
  if (!path) return 0;
  return Readable(MediaPath(path)) ? 1 : 0;
}

int32_t FileSize(const char* path) {
  if (!path) return 0;
  std::string name = MediaPath(path);
  if (!Readable(name)) return 0;
  auto host = fs::ResolveForRead(name);
  std::unique_ptr<BufferedFile> file = host ? BufferedFile::OpenRead(*host) : nullptr;
  if (!file) return 0;
  // Sizes above 2147483647 are reported as that value rather than turning negative. A missing file
  // gives 0, just like an empty one.
  return static_cast<int32_t>(std::min<uint64_t>(file->Size(), std::numeric_limits<int32_t>::max()));
}

int32_t PathExists(const char* path) { return path && fs::Exists(path) ? 1 : 0; }

void MakeFile(const char* path) {
  if (!path || fs::IsDirectory(path)) return Drop(kMakeFileFailed);
  // Create refuses an existing file, so the old overlay file is deleted first and this command
  // empties a file that is already there.
  if (fs::ExistsInOverlay(path) && !fs::DeleteFile(path)) return Drop(kMakeFileFailed);
  std::unique_ptr<BufferedFile> file = BufferedFile::Create(path);
  if (!file || !file->Close()) Drop(kMakeFileFailed);
}

int32_t DeleteFile(const char* path) {
  if (!path || !FileExists(path)) {
    Drop(kDeleteFailed);
    return 0;
  }
  // Only the overlay is ever changed; a file that only the data folder has stays.
  if (!fs::ExistsInOverlay(path) || !fs::DeleteFile(path)) {
    Drop(kDeleteFailed);
    return 0;
  }
  return 1;
}

void CopyFile(const char* source, const char* destination) {
  if (!source || !destination) return Drop(kNoSuchFile);
  std::string name = MediaPath(source);
  if (g.core && g.core->UnscrambleMediaFile) g.core->UnscrambleMediaFile(name.c_str());
  // A failed copy is reported as kFileExists whatever the cause. The closing hook runs in each of
  // these cases, so the source does not stay as the first hook left it.
  if (!fs::IsFile(name)) {
    Drop(kNoSuchFile);
  } else if (!fs::CopyFile(name, destination)) {
    Drop(kFileExists);
  }
  if (g.core && g.core->ScrambleMediaFile) g.core->ScrambleMediaFile(name.c_str());
}

void RenameFile(const char* source, const char* destination) {
  // No error is reported, neither for a null name nor for a move that fails.
  if (source && destination) fs::MoveFile(source, destination);
}

void WriteByteToFile(const char* path, int32_t position, int32_t value) {
  std::vector<uint8_t> bytes;
  if (!path || !fs::ReadWholeFile(path, bytes)) return Drop(kNoSuchFile);
  // A position outside the file is ignored without an error, so this cannot lengthen a file: in a
  // 10-byte file the last usable position is 9.
  if (position < 0 || static_cast<size_t>(position) >= bytes.size()) return;
  bytes[static_cast<size_t>(position)] = static_cast<uint8_t>(value);
  // The whole file is read and written again for one byte, which makes many calls on a large file
  // slow.
  if (!fs::ReplaceWriteBytes(path, bytes)) Drop(kWriteFailed);
}

int32_t ReadByteFromFile(const char* path, int32_t position) {
  std::vector<uint8_t> bytes;
  if (!path || !fs::ReadWholeFile(path, bytes)) {
    Drop(kNoSuchFile);
    return 0;
  }
  if (position < 0 || static_cast<size_t>(position) >= bytes.size()) return 0;
  return bytes[static_cast<size_t>(position)];
}

void WriteFileBlock(int32_t n, const char* path) {
  Slot* slot = OpenSlot(n);
  if (!slot || !path) return;
  // When there is no such file, nothing goes into the stream and no error is reported; a reader
  // that expects a block here would take the next data for it.
  if (!fs::IsFile(path)) return;
  if (!AppendFileBlock(*slot->file, path)) Drop(kWriteFailed);
}

void ReadFileBlock(int32_t n, const char* path) {
  Slot* slot = OpenSlot(n);
  if (!slot || !path) return;
  BufferedFile& file = *slot->file;
  uint32_t size;
  // A stated size beyond the file writes nothing.
  if (!ReadCheckedBlockSize(file, size)) return Raise(kReadFailed);
  fs::ReplaceFile out;
  if (!out.Open(path)) {
    // The contents are passed over so that the next read starts after this block even though the
    // target could not be made.
    file.Skip(size);
    return Drop(kCreateFailed);
  }
  ReplaceSink sink(out);
  // Returning before Commit leaves the target file as it was.
  if (!CopyBytes(file, sink, size)) return Raise(kReadFailed);
  if (!out.Commit()) Drop(kWriteFailed);
}

void WriteDirBlock(int32_t n, const char* folder) {
  Slot* slot = OpenSlot(n);
  if (!slot || !folder) return;
  std::vector<std::pair<std::string, std::string>> files;
  // An empty name stands for the working folder. The list is gathered in full first because the
  // count has to precede the entries.
  if (fs::IsDirectory(folder) || !*folder) CollectFiles(folder, "", 0, files);
  BufferedFile& out = *slot->file;
  uint8_t word[4];
  StoreU32(word, static_cast<uint32_t>(files.size()));
  bool ok = out.Write(word, 4);
  for (const auto& [name, path] : files) {
    // The length counts the closing zero: "a.txt" is written as 6 followed by 6 bytes.
    StoreU32(word, static_cast<uint32_t>(name.size() + 1));
    ok = ok && out.Write(word, 4) && out.Write(name.c_str(), name.size() + 1);
    // A file that went away since the listing still takes its place, empty.
    if (ok && !AppendFileBlock(out, path)) {
      // Nothing was written for this file, so a size of 0 completes the entry and the count stays
      // true.
      StoreU32(word, 0);
      ok = out.Write(word, 4);
    }
  }
  if (!ok) Drop(kWriteFailed);
}

void ReadDirBlock(int32_t n, const char* folder) {
  Slot* slot = OpenSlot(n);
  if (!slot || !folder) return;
  if (*folder && !fs::MakeDirectory(folder)) return Drop(kMakeFolderFailed);
  // The name the file was opened under labels the reports of refused entries; a slot without one
  // gives an empty label.
  UnpackToFolder sink(folder, slot->keptName.value_or(""));
  BlockResult result = ReadFolderBlock(*slot->file, sink);
  // Files completed before the block broke off stay in the folder; only the entry cut short is
  // left uncommitted.
  if (result == BlockResult::kTruncated) Raise(kReadFailed);
  if (result == BlockResult::kWriteFailed) Drop(kWriteFailed);
}

void MakeDirectory(const char* path) {
  // Makes one level only, because the parent must exist already.
  if (!path || !fs::ParentExists(path) || fs::IsFile(path) || !fs::MakeDirectory(path)) Drop(kMakeFolderFailed);
}

int32_t DeleteDirectory(const char* path) {
  // A path that normalises to nothing names no folder of its own, so it is refused before the tree
  // is deleted.
  if (!path || !fs::IsDirectory(path) || fs::Normalise(path).empty()) {
    Drop(kDeleteFolderFailed);
    return 0;
  }
  fs::DeleteDirectoryTree(path);
  return 1;
}

void SetCurrentFolder(const char* path) {
  if (!path) return Raise(kBadFolder);
  if (!fs::SetWorkingFolder(path)) {
    platform::ShowMessageBox(std::string("Path:") + path, "Path Cannot Be Found");
    Raise(kBadFolder);
  }
}

std::string GetCurrentFolder() {
  // A game path from the start folder, which SetCurrentFolder takes back.
  std::string folder = "\\" + fs::WorkingFolder();
  for (char& c : folder)
    if (c == '/') c = '\\';
  return folder.substr(0, 1024);
}

std::string AppFileName() {
  char path[4096];
  // readlink adds no closing zero, so the string is built from the returned length.
  ssize_t length = ::readlink("/proc/self/exe", path, sizeof path - 1);
  if (length <= 0) return "";
  return fs::Utf8ToCp1252(std::string(path, static_cast<size_t>(length)));
}

std::string WindowsFolder() { return ""; }

// ---- Searching and listing

void FindFirst() {
  g.search = Search{};
  g.search.running = true;
  g.search.entries = WorkingEntries();
  g.search.result = g.search.entries.empty() ? -1 : 0;
  if (g.search.result < 0) Drop(kSearchFailed);
}

void FindNext() {
  // Stepping past the last entry ends the search: result becomes -1, and CurrentEntry then returns
  // null until FindFirst is called again.
  if (!g.search.running || g.search.result < 0 || g.search.index + 1 >= g.search.entries.size()) {
    g.search.result = -1;
    return Raise(kNoMoreEntries);
  }
  ++g.search.index;
}

namespace {
const fs::DirEntry* CurrentEntry() {
  if (!g.search.running || g.search.result < 0 || g.search.index >= g.search.entries.size()) return nullptr;
  return &g.search.entries[g.search.index];
}
}  // namespace

std::string FindFileName() {
  const fs::DirEntry* e = CurrentEntry();
  return e ? e->name : "";
}

int32_t FindFileType() {
  const fs::DirEntry* e = CurrentEntry();
  // 1 is a folder, 0 a file, and -1 says that the search has no current entry, which makes it the
  // test for ending a loop.
  return e ? (e->directory ? 1 : 0) : -1;
}

std::string FindFileModified() {
  const fs::DirEntry* e = CurrentEntry();
  return e ? TimeText(e->modified) : "";
}

std::string FindFileCreated() {
  const fs::DirEntry* e = CurrentEntry();
  return e ? TimeText(e->created) : "";
}

void ListFiles() {
  std::vector<fs::DirEntry> entries = WorkingEntries();
  core::StartChecklist();
  // Rows are numbered in search order, so "." and ".." take rows 0 and 1. The first value of a row
  // is 1 for a folder.
  for (size_t i = 0; i < entries.size(); ++i)
    core::SizeChecklist(static_cast<int32_t>(i), static_cast<int32_t>(entries[i].name.size()));
  for (size_t i = 0; i < entries.size(); ++i)
    core::SetChecklistRow(static_cast<int32_t>(i), entries[i].name.c_str(), entries[i].directory ? 1 : 0, 0, 0, 0);
  core::FinishChecklist(true, true);
}

void ListDrives() { core::StartChecklist(); }

void PrintFolder() {
  PrintLine(GetCurrentFolder() + ":");
  for (const fs::DirEntry& e : WorkingEntries()) PrintLine(e.directory ? "<dir>" + e.name : e.name);
}

void PrintDrives() {}

// ---- Programs

void ExecuteFile(const char* file, const char* arguments, const char* folder, int32_t wait) {
  if (!file) return Drop(kStartFailed);
  int pid = -1;
  if (IsWebLink(file)) {
    // Links skip the file checks and go straight to the desktop. A name that is neither a link nor
    // an accepted game file leaves pid at -1 and ends in kStartFailed.
    pid = platform::spawn::OpenWithDesktop(file);
  } else if (auto host = GameFileForLaunch(file)) {
    auto where = LaunchFolder(folder);
    if (!where) return Drop(kStartFailed);
    // A program is started itself; anything else goes to the desktop's opener.
    if (::access(host->c_str(), X_OK) == 0) {
      pid = platform::spawn::Start(*host, platform::spawn::SplitArguments(arguments ? arguments : ""), *where);
    } else {
      pid = platform::spawn::OpenWithDesktop(*host);
    }
  }
  if (pid <= 0) return Drop(kStartFailed);
  if (wait != 1) return;
  while (platform::spawn::Running(pid)) {
    // A PumpMessages result of 1 ends the wait early, and the started program runs on. The short
    // sleep keeps the loop from taking a whole processor.
    if (g.core && g.core->PumpMessages && g.core->PumpMessages() == 1) return;
    platform::SleepMilliseconds(10);
  }
}

void OpenDocument(const char* file, const char* arguments, const char* folder) {
  ExecuteFile(file, arguments, folder, 0);
}

// Returns the process id that StopProgram and ProgramRunning take, or 0 on failure, and does not
// wait for the program. The last parameter has no effect.
int32_t ExecuteProgram(const char* file, const char* arguments, const char* folder, int32_t) {
  // The raised priority is not asked for: it needs rights a game does not have.
  if (!file || !*file) {
    Drop(kStartFailed);
    return 0;
  }
  std::string program;
  if (auto host = fs::ResolveForRead(file); host && fs::IsFile(file)) {
    // A file found through the game's folders wins over a program of the same name on PATH. A name
    // with a slash that is not found leaves `program` empty, and nothing is started.
    program = *host;
  } else if (std::strpbrk(file, "/\\") == nullptr) {
    program = file;  // a bare name is looked up on PATH
  }
  auto where = LaunchFolder(folder);
  int pid = program.empty() || !where
                ? -1
                : platform::spawn::Start(program, platform::spawn::SplitArguments(arguments ? arguments : ""), *where);
  if (pid <= 0) {
    Drop(kStartFailed);
    return 0;
  }
  return pid;
}

void StopProgram(int32_t processId) { platform::spawn::Stop(processId); }

int32_t ProgramRunning(int32_t processId) { return platform::spawn::Running(processId) ? 1 : 0; }

// ---- Named shared memory

void WriteFilemapValue(const char* name, int32_t value) {
  if (uint8_t* map = Filemap(name)) StoreU32(map, static_cast<uint32_t>(value));
}

void WriteFilemapString(const char* name, const char* text) {
  if (!text) text = "";
  size_t length = std::strlen(text);
  // A text that is too long is ignored as a whole, not cut, and the block keeps its previous text.
  if (length > kFilemapTextLimit) return;
  uint8_t* map = Filemap(name);
  if (!map) return;
  StoreU32(map + 4, static_cast<uint32_t>(length));
  std::memcpy(map + 8, text, length + 1);
}

int32_t ReadFilemapValue(const char* name) {
  const uint8_t* map = Filemap(name);
  // 0 can also mean that the block could not be opened.
  return map ? static_cast<int32_t>(LoadU32(map)) : 0;
}

std::string ReadFilemapString(const char* name) {
  const uint8_t* map = Filemap(name);
  if (!map) return "";
  // Another process wrote this: the text ends at its zero or at the block's end.
  const char* text = reinterpret_cast<const char*>(map + 8);
  // The stored length is not used; the scan covers at most 1024 - 8 = 1016 bytes.
  return std::string(text, strnlen(text, kFilemapSize - 8));
}

}  // namespace engine::file
