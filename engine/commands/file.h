#pragma once
#include <cstdint>

// File commands (file numbers 1 to 64). Text results stay valid until the
// same command runs again; the game never frees them.

// ---- Opening and closing
void OpenToRead(int32_t file, const char* path);
void OpenToWrite(int32_t file, const char* path);    // refuses an existing file
void OpenToReplace(int32_t file, const char* path);  // replaces the old file only when CloseFile completes
void CloseFile(int32_t file);
int32_t FileOpen(int32_t file);
int32_t FileEnd(int32_t file);

// ---- Values
int32_t ReadByte(int32_t file);
int32_t ReadWord(int32_t file);
int32_t ReadLong(int32_t file);
float ReadFloat(int32_t file);
float ReadFloatValue(int32_t file);
int32_t ReadLongTo(int32_t file, int32_t& out);
int32_t ReadByteTo(int32_t file, int32_t& out);
int32_t ReadWordTo(int32_t file, int32_t& out);
float ReadFloatTo(int32_t file, float& out);
const char* ReadString(int32_t file);  // null when the file is not open or a read fails
void WriteByte(int32_t file, int32_t value);
void WriteWord(int32_t file, int32_t value);
void WriteLong(int32_t file, int32_t value);
void WriteFloat(int32_t file, float value);
void WriteString(int32_t file, const char* text);
void SkipBytes(int32_t file, int32_t count);

// ---- Memory blocks
void WriteMemblock(int32_t file, int32_t block);
void WriteMemblockBytes(int32_t file, int32_t block);
void ReadMemblock(int32_t file, int32_t block);
void MakeMemblockFromFile(int32_t block, int32_t file);

// ---- Whole files and folders
int32_t FileExists(const char* path);
int32_t FileSize(const char* path);
int32_t PathExists(const char* path);
void MakeFile(const char* path);
int32_t DeleteFile(const char* path);
void CopyFile(const char* source, const char* destination);
void RenameFile(const char* source, const char* destination);
void MoveFileTo(const char* source, const char* destination);
void WriteByteToFile(const char* path, int32_t position, int32_t value);
int32_t ReadByteFromFile(const char* path, int32_t position);
void WriteFileBlock(int32_t file, const char* path);
void ReadFileBlock(int32_t file, const char* path);
void WriteDirBlock(int32_t file, const char* folder);
void ReadDirBlock(int32_t file, const char* folder);
void MakeDirectory(const char* path);
int32_t DeleteDirectory(const char* path);
void SetCurrentFolder(const char* path);
const char* GetCurrentFolder();
const char* AppFileName();
const char* WindowsFolder();

// ---- Searching and listing
void FindFirst();
void FindNext();
const char* FindFileName();
int32_t FindFileType();
const char* FindFileModified();
const char* FindFileCreated();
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

// ---- Named shared memory
void WriteFilemapValue(const char* name, int32_t value);
void WriteFilemapString(const char* name, const char* text);
int32_t ReadFilemapValue(const char* name);
const char* ReadFilemapString(const char* name);
