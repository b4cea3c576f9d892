#pragma once
#include <cstdint>
#include <string>

#include "engine/core/core_data.h"
#include "engine/core/module_link_table.h"

// The file library: numbered files 1 to 64 read or written value by value,
// whole-file and folder operations on the game's folders (reads look in the
// user overlay, then the data folder; writes and deletes touch the overlay
// only), searches and listings, starting programs and named shared memory.
//
// On disk, with nothing between values: byte 1, word 2, long and float 4
// bytes little-endian; a string is its bytes and CR LF; memory and file
// blocks a 32-bit size and the bytes. Codes marked "dropped" below leave no
// trace; the others are raised as run-time errors.
namespace engine::file {

constexpr int32_t kFileCount = 64;

// ---- Module entries
int32_t Constructor();
void Destructor();
void SetErrorHandler(core::ErrorHandlerState* state);
void PassCoreData(core::CoreData* core);
void FillEntries(core::ModuleLinkTable& links);

// ---- Opening and closing (n is a file number 1 to 64)
void OpenToRead(int32_t n, const char* path);   // raises 8213, 8203, 105
void OpenToWrite(int32_t n, const char* path);  // raises 8213; an existing file is left alone (106 dropped)
// Like OpenToWrite, but an existing file is replaced when CloseFile completes
// the write; a failed write keeps the old file whole. Raises 8213.
void OpenToReplace(int32_t n, const char* path);
void CloseFile(int32_t n);
int32_t FileOpen(int32_t n);
int32_t FileEnd(int32_t n);

// ---- Values (bad or closed numbers: nothing, result 0)
int32_t ReadByte(int32_t n);
int32_t ReadWord(int32_t n);
int32_t ReadLong(int32_t n);
float ReadFloat(int32_t n);
void WriteByte(int32_t n, int32_t value);
void WriteWord(int32_t n, int32_t value);
void WriteLong(int32_t n, int32_t value);
void WriteFloat(int32_t n, float value);
void WriteString(int32_t n, const char* text);
// The next line; false (a null result) when n is bad or closed or a read fails.
// In a file that begins with a UTF-8 byte-order mark (read first by this
// call) the mark is dropped and every line comes narrowed to Windows-1252.
bool ReadString(int32_t n, std::string& line);
void SkipBytes(int32_t n, int32_t count);

// ---- Memory blocks (blocks 1 to 255; codes raised)
void WriteMemblock(int32_t n, int32_t block);
void WriteMemblockBytes(int32_t n, int32_t block);
void ReadMemblock(int32_t n, int32_t block);
void MakeMemblockFromFile(int32_t block, int32_t n);

// ---- Whole files and folders
int32_t FileExists(const char* path);
int32_t FileSize(const char* path);
int32_t PathExists(const char* path);
void MakeFile(const char* path);
int32_t DeleteFile(const char* path);
void CopyFile(const char* source, const char* destination);
void RenameFile(const char* source, const char* destination);
void WriteByteToFile(const char* path, int32_t position, int32_t value);
int32_t ReadByteFromFile(const char* path, int32_t position);
void WriteFileBlock(int32_t n, const char* path);
void ReadFileBlock(int32_t n, const char* path);
void WriteDirBlock(int32_t n, const char* folder);
void ReadDirBlock(int32_t n, const char* folder);
void MakeDirectory(const char* path);
int32_t DeleteDirectory(const char* path);
void SetCurrentFolder(const char* path);
std::string GetCurrentFolder();
std::string AppFileName();
std::string WindowsFolder();

// ---- Searching and listing the working folder
void FindFirst();
void FindNext();
std::string FindFileName();
int32_t FindFileType();
std::string FindFileModified();
std::string FindFileCreated();
void ListFiles();
void ListDrives();
void PrintFolder();
void PrintDrives();

// ---- Programs
void ExecuteFile(const char* file, const char* arguments, const char* folder, int32_t wait);
void OpenDocument(const char* file, const char* arguments, const char* folder);
int32_t ExecuteProgram(const char* file, const char* arguments, const char* folder, int32_t highPriority);
void StopProgram(int32_t processId);
int32_t ProgramRunning(int32_t processId);

// ---- Named shared memory (1,024 bytes: value at 0, length at 4, text from 8)
void WriteFilemapValue(const char* name, int32_t value);
void WriteFilemapString(const char* name, const char* text);
int32_t ReadFilemapValue(const char* name);
std::string ReadFilemapString(const char* name);

}  // namespace engine::file
