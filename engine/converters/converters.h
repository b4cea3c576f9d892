#pragma once
// The model converters: each reads a foreign model file, builds an object in
// its own working state and hands it over in the native object format. The
// object library picks the converter by the file's extension.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/core_data.h"

namespace engine::object3d {
struct ObjectRecord;
}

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
// The loader's route: the object ConvertXFile's block decodes into, built
// and handed over as it stands (no block is written and read back).
bool ConvertXRecord(const char* path, std::unique_ptr<object3d::ObjectRecord>& out);

// ---- 3DS files ----
// The 3DS file is translated into the X data objects its X text would be
// read into (without writing the text) and read by the X converter; the
// object it gives is handed out as a native block, the one the text gives.
bool Convert3DSFile(const char* path, const uint8_t** block, int32_t* size);
void Release3DSConversion(const uint8_t* block);
// The loader's route: the object Convert3DSFile's block decodes into, built
// and handed over as it stands (no block is written and read back).
bool Convert3DSRecord(const char* path, std::unique_ptr<object3d::ObjectRecord>& out);
void Set3DSCoreData(core::CoreData* core);
bool Convert3DSMemory(const uint8_t* data, size_t length, const uint8_t** block, int32_t* size);
// The X text of a 3DS file; false (and no text) when the file is refused.
bool Write3DSText(const uint8_t* data, size_t length, std::string& text);
// The longest X text a translation may write.
constexpr size_t kMax3DSText = 50000004;

// ---- MD2 files: one limb whose mesh morphs through the file's frames ----
bool ConvertMD2File(const char* path, const uint8_t** block, int32_t* size);
void ReleaseMD2Conversion(const uint8_t* block);
// `folder` is the model's: a skin whose picture lies there in another format
// than the name says is taken in that format.
bool ConvertMD2Memory(const uint8_t* data, size_t length, const uint8_t** block, int32_t* size,
                      const std::string& folder = std::string());
// The loader's route: the object ConvertMD2File's block decodes into, built
// and handed over as it stands (no block is written and read back).
bool ConvertMD2Record(const char* path, std::unique_ptr<object3d::ObjectRecord>& out);

// ---- MD3 models: the path names a folder of three part files ----
bool ConvertMD3File(const char* path, const uint8_t** block, int32_t* size);
void ReleaseMD3Conversion(const uint8_t* block);
// The bytes of "lower.md3", "upper.md3" and "head.md3" (null data: the part
// is missing) and the folder the stages' texture names start with (where a
// shader's picture is looked for in the formats the image reader knows). A
// shader or skin path whose picture lies where the whole path says, inside
// the game's folders, names that picture instead.
struct MD3Parts {
  const uint8_t* data[3] = {nullptr, nullptr, nullptr};
  size_t size[3] = {0, 0, 0};
  // The text of each part's skin file ("lower_default.skin", ...; empty: none):
  // lines "surface,path/picture.tga" that name each surface's picture in place
  // of its shader (tags stand there with an empty path).
  std::string skins[3];
};
bool ConvertMD3Memory(const MD3Parts& parts, const std::string& textureFolder, const uint8_t** block, int32_t* size);
// The loader's route: the object ConvertMD3File's block decodes into, built
// and handed over as it stands (no block is written and read back).
bool ConvertMD3Record(const char* path, std::unique_ptr<object3d::ObjectRecord>& out);

// ---- MDL files: a skeletal model, its textures and its first sequence baked ----
// Its textures go to the loader as bitmaps (SetConvertedTextures): none stay in MDLTextures().
bool ConvertMDLFile(const char* path, const uint8_t** block, int32_t* size);
void ReleaseMDLConversion(const uint8_t* block);
// The loader's route: the object ConvertMDLFile's block decodes into, built
// and handed over as it stands, its textures handed to the loader alike.
bool ConvertMDLRecord(const char* path, std::unique_ptr<object3d::ObjectRecord>& out);
void SetMDLCoreData(core::CoreData* core);
// The conversion without writing the textures: they stay in MDLTextures()
// until the release, each under the file name its stages use. A model
// without textures of its own takes them, and its skins, from the bytes of
// its texture file when given; without them (or when they cannot be read)
// it is untextured.
// Quake's alias models (identifier "IDPO") take the same route: one limb
// of key frames; their skins are coloured by `palette` (256 red, green, blue
// bytes; null: a grey ramp).
bool ConvertMDLMemory(const uint8_t* data, size_t length, const uint8_t** block, int32_t* size,
                      const uint8_t* textureData = nullptr, size_t textureLength = 0,
                      const uint8_t* palette = nullptr);
// The names a model's texture file may have: "<name>T.mdl", "<name>t.mdl"
// (the extension as the model's); none for a path without an extension.
std::vector<std::string> MDLTextureFileNames(const std::string& path);
struct MDLTexture {
  std::string fileName;  // named by the converter, never by the model file
  uint32_t width = 0, height = 0;
  std::vector<uint32_t> pixels;  // ARGB, top row first
  // Of a file conversion's pictures (in place of the pixels): the picture as
  // the bitmap file the loader hands to the image library.
  std::vector<uint8_t> bitmap;
};
const std::vector<MDLTexture>& MDLTextures();
// The folder a file conversion wrote its textures into ("" before one).
const std::string& MDLTextureFolder();

}  // namespace engine::converters
