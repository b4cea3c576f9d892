/*
 * Forwards the file, folder, search, program and filemap commands to engine::file, where open
 * files are known by number. The work of this layer is mainly in the text results: the library
 * returns strings by value or fills one, while callers get a plain character pointer. Each text
 * command therefore moves its result into a static string of its own through Hold. Results of
 * different commands can be used side by side, but a second call of the same command replaces its
 * earlier text.
 */
#include "engine/commands/file.h"

#include <string>

#include "engine/file/file.h"

namespace f = engine::file;

namespace {
// Each text command keeps its newest result in a holder of its own.
const char* Hold(std::string& holder, std::string value) {
  // Replacing the holder's contents ends the life of the pointer handed out before, so a caller
  // who needs the older text must copy it first.
  holder = std::move(value);
  return holder.c_str();
}
}  // namespace

void OpenToRead(int32_t file, const char* path) { f::OpenToRead(file, path); }
void OpenToWrite(int32_t file, const char* path) { f::OpenToWrite(file, path); }
void OpenToReplace(int32_t file, const char* path) { f::OpenToReplace(file, path); }
void CloseFile(int32_t file) { f::CloseFile(file); }
int32_t FileOpen(int32_t file) { return f::FileOpen(file); }
int32_t FileEnd(int32_t file) { return f::FileEnd(file); }

int32_t ReadByte(int32_t file) { return f::ReadByte(file); }
int32_t ReadWord(int32_t file) { return f::ReadWord(file); }
int32_t ReadLong(int32_t file) { return f::ReadLong(file); }
float ReadFloat(int32_t file) { return f::ReadFloat(file); }
// Gives the same result as ReadFloat.
float ReadFloatValue(int32_t file) { return f::ReadFloat(file); }
// The To forms store the value in out and also return it, so one read serves both; calling the
// plain form as well would read a second value.
int32_t ReadLongTo(int32_t file, int32_t& out) { return out = f::ReadLong(file); }
int32_t ReadByteTo(int32_t file, int32_t& out) { return out = f::ReadByte(file); }
int32_t ReadWordTo(int32_t file, int32_t& out) { return out = f::ReadWord(file); }
float ReadFloatTo(int32_t file, float& out) { return out = f::ReadFloat(file); }
// Returns null when the read fails, whereas an empty line that was read gives an empty string.
// Test for null before using the text.
const char* ReadString(int32_t file) {
  static std::string holder;
  std::string line;
  // Reading into a local first means a failed read leaves the holder alone, and the text from the
  // previous call stays valid.
  if (!f::ReadString(file, line)) return nullptr;
  return Hold(holder, std::move(line));
}
void WriteByte(int32_t file, int32_t value) { f::WriteByte(file, value); }
void WriteWord(int32_t file, int32_t value) { f::WriteWord(file, value); }
void WriteLong(int32_t file, int32_t value) { f::WriteLong(file, value); }
void WriteFloat(int32_t file, float value) { f::WriteFloat(file, value); }
void WriteString(int32_t file, const char* text) { f::WriteString(file, text); }
void SkipBytes(int32_t file, int32_t count) { f::SkipBytes(file, count); }

void WriteMemblock(int32_t file, int32_t block) { f::WriteMemblock(file, block); }
void WriteMemblockBytes(int32_t file, int32_t block) { f::WriteMemblockBytes(file, block); }
void ReadMemblock(int32_t file, int32_t block) { f::ReadMemblock(file, block); }
// The block comes first here, while the three memblock commands above take the file first. Both
// are int32_t, so exchanged arguments compile.
void MakeMemblockFromFile(int32_t block, int32_t file) { f::MakeMemblockFromFile(block, file); }

int32_t FileExists(const char* path) { return f::FileExists(path); }
int32_t FileSize(const char* path) { return f::FileSize(path); }
int32_t PathExists(const char* path) { return f::PathExists(path); }
void MakeFile(const char* path) { f::MakeFile(path); }
// Returns the library's answer, as DeleteDirectory does; MakeFile, CopyFile and RenameFile return
// nothing, so their callers have to check the outcome another way, for instance with FileExists.
int32_t DeleteFile(const char* path) { return f::DeleteFile(path); }
void CopyFile(const char* source, const char* destination) { f::CopyFile(source, destination); }
void RenameFile(const char* source, const char* destination) { f::RenameFile(source, destination); }
// Moving is the same library call as renaming, so a change to one command's behaviour affects
// both.
void MoveFileTo(const char* source, const char* destination) { f::RenameFile(source, destination); }
// Works by path and position, with no file number, unlike WriteByte.
void WriteByteToFile(const char* path, int32_t position, int32_t value) { f::WriteByteToFile(path, position, value); }
int32_t ReadByteFromFile(const char* path, int32_t position) { return f::ReadByteFromFile(path, position); }
void WriteFileBlock(int32_t file, const char* path) { f::WriteFileBlock(file, path); }
void ReadFileBlock(int32_t file, const char* path) { f::ReadFileBlock(file, path); }
void WriteDirBlock(int32_t file, const char* folder) { f::WriteDirBlock(file, folder); }
void ReadDirBlock(int32_t file, const char* folder) { f::ReadDirBlock(file, folder); }
void MakeDirectory(const char* path) { f::MakeDirectory(path); }
int32_t DeleteDirectory(const char* path) { return f::DeleteDirectory(path); }
void SetCurrentFolder(const char* path) { f::SetCurrentFolder(path); }
// The library's string would be gone once this function returned, so the static holder keeps it
// alive for the caller.
const char* GetCurrentFolder() {
  static std::string holder;
  return Hold(holder, f::GetCurrentFolder());
}
const char* AppFileName() {
  static std::string holder;
  return Hold(holder, f::AppFileName());
}
const char* WindowsFolder() {
  static std::string holder;
  return Hold(holder, f::WindowsFolder());
}

// The search position is shared state in the library: the FindFile getters take no argument and so
// depend on the FindFirst and FindNext calls made before them. Copy the details of one entry
// before moving on.
void FindFirst() { f::FindFirst(); }
void FindNext() { f::FindNext(); }
const char* FindFileName() {
  static std::string holder;
  return Hold(holder, f::FindFileName());
}
int32_t FindFileType() { return f::FindFileType(); }
const char* FindFileModified() {
  static std::string holder;
  return Hold(holder, f::FindFileModified());
}
const char* FindFileCreated() {
  static std::string holder;
  return Hold(holder, f::FindFileCreated());
}
void ListFiles() { f::ListFiles(); }
void ListDrives() { f::ListDrives(); }
void PrintFolder() { f::PrintFolder(); }
void PrintDrives() { f::PrintDrives(); }

void ExecuteFile(const char* file, const char* arguments, const char* folder, int32_t wait) {
  f::ExecuteFile(file, arguments, folder, wait);
}
void OpenDocument(const char* file, const char* arguments, const char* folder) {
  f::OpenDocument(file, arguments, folder);
}
// The fourth argument is a priority flag, where ExecuteFile has its wait flag, and unlike
// ExecuteFile this command returns a value.
int32_t ExecuteProgram(const char* file, const char* arguments, const char* folder, int32_t highPriority) {
  return f::ExecuteProgram(file, arguments, folder, highPriority);
}
void StopProgram(int32_t processId) { f::StopProgram(processId); }
int32_t ProgramRunning(int32_t processId) { return f::ProgramRunning(processId); }

void WriteFilemapValue(const char* name, int32_t value) { f::WriteFilemapValue(name, value); }
void WriteFilemapString(const char* name, const char* text) { f::WriteFilemapString(name, text); }
int32_t ReadFilemapValue(const char* name) { return f::ReadFilemapValue(name); }
// One holder serves all names: reading a second name replaces the text returned for the first.
const char* ReadFilemapString(const char* name) {
  static std::string holder;
  return Hold(holder, f::ReadFilemapString(name));
}
