#pragma once
// The map world's own texture store: textures that map faces and shader
// stages name (found in the known archives as ".tga" or ".jpg"), the loaded
// map's lightmaps, the names looked for and found nowhere, and a colour-key
// table. Indices count from 0 in order of creation; -1 is "no texture".
// Textures are made on the device set with SetTextureDevice (the engine's
// shared device); without one every creation fails and gives -1.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/device.h"

namespace engine::world::bspmap {

constexpr size_t kMaxColourKeys = 1024;

struct StoredTexture {
  std::string name;
  uint32_t colourKey = 0;  // ARGB, 0 for none
  std::unique_ptr<platform::Texture> texture;
  int32_t width = 0, height = 0;  // of the source image
};

struct LightmapTexture {
  std::string name;
  std::unique_ptr<platform::Texture> texture;
  int32_t width = 0, height = 0;
};

struct ColourKeyEntry {
  std::string name;
  uint32_t key = 0;
};

struct TextureStore {
  std::vector<StoredTexture> textures;
  std::vector<LightmapTexture> lightmaps;
  std::vector<std::string> missing;
  std::vector<ColourKeyEntry> colourKeys;
  bool colourKeysRead = false;
  struct FolderFile {
    std::string name, second, path;
  };
  std::vector<FolderFile> folderFiles;  // what LoadFolderTexture consults; nothing fills it yet
};
TextureStore& Store();

void SetTextureDevice(platform::Device* device);
platform::Device* TextureDevice();

// A texture index for the name (stored, or read from the first known archive
// that has it as ".tga" or ".jpg"), or -1. A name found nowhere is searched once.
int32_t LoadMapTexture(const std::string& name);
// Stores a lightmap as "$Q1/2lightmap<index>"; its index, or -1.
int32_t CreateLightmapTexture(const uint8_t* pixels, int32_t width, int32_t height, int32_t bits);
// A one-level texture of the pixels: 8 bits L8, 16 R5G6B5, 24 X8R8G8B8 (the
// device has no 24-bit format), 32 A8R8G8B8; null for other depths.
std::unique_ptr<platform::Texture> CreateTextureFromPixels(const uint8_t* pixels, int32_t width, int32_t height,
                                                           int32_t bits);
// Names by index; "" when out of range.
std::string TextureName(int32_t index);
std::string LightmapName(int32_t index);
// Frees every texture and empties every list (the module's release).
void ReleaseTextureStore();

// ---- Functions the engine does not call itself ----------------------------
// A texture from the folder "Textures" of the game's folders, else from the archives.
int32_t LoadFolderTexture(const std::string& name, bool skipMissing);
// A texture from an image file in memory, with an optional colour key (ARGB).
int32_t CreateTextureFromMemory(const uint8_t* data, size_t length, const std::string& name, uint32_t colourKey,
                                bool skipMissing);
// A lightmap from a file of that name below the working folder.
int32_t LoadLightmapFile(const std::string& name);
// Reads "Textures\options.ini": lines "\"name\"    ColorKey" give opaque magenta.
void ReadColourKeyTable();
// Appends the entries of the table's text (lines cut at 1,023 characters,
// entries past 1,024 dropped and reported against `file`).
void ParseColourKeys(const std::string& text, const std::string& file);
uint32_t LookUpColourKey(const std::string& name);

}  // namespace engine::world::bspmap
