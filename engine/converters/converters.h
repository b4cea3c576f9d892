#pragma once
// The model converters: each reads a foreign model file, builds an object in
// its own working state and hands it over in the native object format. The
// object library picks the converter by the file's extension.
#include <cstddef>
#include <cstdint>

#include "engine/core/core_data.h"

namespace engine::converters {

// Installs every converter into the object library.
void InstallConverters();

// ---- X files (text, binary, compressed) ----
// On success the block holds the object in the native format and stays ours
// until ReleaseXConversion; on failure nothing is handed out and the working
// state is already released.
bool ConvertXFile(const char* path, const uint8_t** block, int32_t* size);
// The same from bytes in memory (the 3DS route writes an X file and reads it back).
bool ConvertXMemory(const uint8_t* data, size_t length, const uint8_t** block, int32_t* size);
void ReleaseXConversion(const uint8_t* block);

// ---- The other four formats: they fail until their readers exist ----
bool Convert3DSFile(const char* path, const uint8_t** block, int32_t* size);
void Release3DSConversion(const uint8_t* block);
void Set3DSCoreData(core::CoreData* core);
bool ConvertMD2File(const char* path, const uint8_t** block, int32_t* size);
void ReleaseMD2Conversion(const uint8_t* block);
bool ConvertMD3File(const char* path, const uint8_t** block, int32_t* size);
void ReleaseMD3Conversion(const uint8_t* block);
bool ConvertMDLFile(const char* path, const uint8_t** block, int32_t* size);
void ReleaseMDLConversion(const uint8_t* block);
void SetMDLCoreData(core::CoreData* core);

}  // namespace engine::converters
