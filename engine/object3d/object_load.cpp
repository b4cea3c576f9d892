// Loading objects from model files and saving them as native files.
#include <cstring>
#include <set>
#include <string>

#include "engine/core/core_data.h"
#include "engine/core/error.h"
#include "engine/core/module_link_table.h"
#include "engine/effects/mesh/special_effect.h"
#include "engine/object3d/geometry_builders.h"
#include "engine/object3d/library.h"
#include "engine/object3d/mesh_settings.h"
#include "engine/object3d/object_file.h"
#include "platform/data_error.h"
#include "platform/fs.h"

namespace engine::object3d {

namespace {

ModelConverter g_converters[static_cast<int32_t>(ModelFormat::kCount)];
struct {
  std::string folder;
  std::vector<ConvertedTexture> textures;
} g_converted;

// Drops the converter's textures when the load ends, on every path.
struct ConvertedTexturesGuard {
  ~ConvertedTexturesGuard() { RemoveConvertedTextures(); }
};

bool EqualNoCase(const std::string& a, const char* b, size_t n) {
  if (a.size() < n || std::strlen(b) < n) return false;
  for (size_t i = 0; i < n; ++i) {
    char x = a[i], y = b[i];
    if (x >= 'A' && x <= 'Z') x = static_cast<char>(x - 'A' + 'a');
    if (y >= 'A' && y <= 'Z') y = static_cast<char>(y - 'A' + 'a');
    if (x != y) return false;
  }
  return true;
}

std::string Extension(const char* path) {
  const char* dot = std::strrchr(path, '.');
  return dot ? std::string(dot + 1) : std::string();
}

bool EndsWithNoCase(const char* text, const char* tail) {
  const size_t n = std::strlen(text), m = std::strlen(tail);
  return n >= m && EqualNoCase(std::string(text + n - m), tail, m);
}

// The file name in a path buffer of the engine's size: a longer name is
// refused (105) rather than cut, since a cut name could name another file.
bool CopyObjectPath(const char* file, char (&buffer)[core::kMaxPath]) {
  if (!file) return false;
  const size_t n = strnlen(file, core::kMaxPath);
  if (n >= static_cast<size_t>(core::kMaxPath)) {
    core::RaiseRunTimeError(kErrorFileMissing);
    return false;
  }
  std::memcpy(buffer, file, n);
  buffer[n] = '\0';
  return true;
}

core::CoreData* Core() { return core::GetCoreData(); }

// Textures the model names and the search did not find: the model is drawn
// without them, and each name is reported once for each model file.
void ReportMissingTextures(const char* path, const std::vector<std::string>& missing) {
  static std::set<std::string> reported;
  for (const std::string& name : missing) {
    if (!reported.insert(std::string(path) + '\n' + name).second) continue;
    platform::ReportDataError(path, 0, name, "texture not found beside the model or in the game's folders; drawn without it");
  }
}

}  // namespace

void SetConvertedTextures(const std::string& folder, std::vector<ConvertedTexture> textures) {
  g_converted.folder = folder;
  g_converted.textures = std::move(textures);
}

void RemoveConvertedTextures() {
  g_converted.folder.clear();
  g_converted.textures.clear();
  g_converted.textures.shrink_to_fit();
}

const ConvertedTexture* FindConvertedTexture(const std::string& path) {
  const std::string& folder = g_converted.folder;
  if (folder.empty() || !EqualNoCase(path, folder.c_str(), folder.size())) return nullptr;
  const std::string name = path.substr(folder.size());
  for (const ConvertedTexture& t : g_converted.textures) {
    if (t.fileName.size() == name.size() && EqualNoCase(name, t.fileName.c_str(), name.size())) return &t;
  }
  return nullptr;
}

void SetModelConverter(ModelFormat format, const ModelConverter& converter) {
  const auto i = static_cast<int32_t>(format);
  if (i >= 0 && i < static_cast<int32_t>(ModelFormat::kCount)) g_converters[i] = converter;
}

namespace {

// The converter the extension picks (see ConvertModelFile), or null.
const ModelConverter* ConverterFor(const char* extension) {
  if (!extension) return nullptr;
  const std::string ext = extension;
  ModelFormat format;
  if (EqualNoCase(ext, "x", 1)) {
    format = ModelFormat::kX;
  } else if (EqualNoCase(ext, "md2", 3)) {
    format = ModelFormat::kMD2;
  } else if (EqualNoCase(ext, "md3", 3)) {
    format = ModelFormat::kMD3;
  } else if (EqualNoCase(ext, "3ds", 3)) {
    format = ModelFormat::k3DS;
  } else if (EqualNoCase(ext, "mdl", 3)) {
    format = ModelFormat::kMDL;
  } else {
    return nullptr;
  }
  const ModelConverter& converter = g_converters[static_cast<int32_t>(format)];
  return converter.convert ? &converter : nullptr;
}

// The converted model: the converter's own record where it hands one over
// (held to the decoder's checks), else its block decoded where it lies.
bool ConvertModel(const char* path, const char* extension, std::unique_ptr<ObjectRecord>& out) {
  const ModelConverter* converter = ConverterFor(extension);
  if (!converter || !converter->convertRecord) {
    return ConvertModelFile(path, extension, [&out](const uint8_t* block, size_t size) {
      return DecodeObjectFile(block, size, out);
    });
  }
  RemoveConvertedTextures();
  if (converter->setCoreData) converter->setCoreData(Core());
  if (converter->convertRecord(path, out) && out && ObjectRecordAcceptable(*out)) return true;
  out.reset();
  return false;
}

}  // namespace

bool ConvertModelFile(const char* path, const char* extension,
                      const std::function<bool(const uint8_t* block, size_t size)>& use) {
  if (!path) return false;
  const ModelConverter* converter = ConverterFor(extension);
  if (!converter) return false;
  RemoveConvertedTextures();
  if (converter->setCoreData) converter->setCoreData(Core());
  const uint8_t* block = nullptr;
  int32_t size = 0;
  const bool converted = converter->convert(path, &block, &size) && block && size > 0;
  const bool ok = converted && use(block, static_cast<size_t>(size));
  if (converter->release) converter->release(converted ? block : nullptr);
  return ok;
}

bool MD3PartFiles(const char* path, std::string parts[3], std::string* textureFolder) {
  if (!path) return false;
  const std::string whole = path;
  const size_t separator = whole.find_last_of("/\\");
  const size_t dot = whole.rfind('.');
  // A '.' in a folder name is no extension.
  if (dot == std::string::npos || (separator != std::string::npos && dot < separator) || dot == 0) return false;
  const std::string base = whole.substr(0, dot);
  parts[0] = base + "/lower.md3";
  parts[1] = base + "/upper.md3";
  parts[2] = base + "/head.md3";
  if (textureFolder) *textureFolder = base + "/";
  return true;
}

bool LoadObjectFile(const char* path, std::unique_ptr<ObjectRecord>& out) {
  out.reset();
  if (!path) return false;
  const std::string ext = Extension(path);
  bool loaded;
  if (ext.size() == 3 && EqualNoCase(ext, "zdo", 3)) {
    std::vector<uint8_t> block;
    loaded = ReadWholeFile(path, block) && DecodeObjectFile(block.data(), block.size(), out);
  } else {
    // Decoded from the converter's own block, before its release, or the converter's record.
    loaded = ConvertModel(path, ext.c_str(), out);
  }
  if (loaded) return true;
  out.reset();
  // Only a load that failed looks whether its file is there (a load that
  // reads it needs no look before): a missing file is told from a refused one.
  bool missing = !ModelFileExists(path);
  if (ext.size() == 3 && EqualNoCase(ext, "md3", 3)) {
    // An MD3 path names a folder: missing when none of its part files is there.
    std::string parts[3];
    missing = !MD3PartFiles(path, parts, nullptr) ||
              (!ModelFileExists(parts[0].c_str()) && !ModelFileExists(parts[1].c_str()) &&
               !ModelFileExists(parts[2].c_str()));
  }
  core::RaiseRunTimeError(missing ? kErrorFileMissing : kErrorNoFrames);
  return false;
}

bool SaveObjectFile(const char* path, ObjectRecord* object) {
  if (!path || !object) return false;
  if (platform::fs::Exists(path)) {
    core::RaiseRunTimeError(kErrorFileExists);
    return false;
  }
  RestoreObjectVertices(object);
  std::vector<uint8_t> bytes;
  if (!EncodeObjectFile(*object, bytes)) return false;
  return WriteWholeFile(path, bytes.data(), bytes.size());
}

std::string ObjectTextureFolder(const char* path) {
  if (!path) return std::string();
  if (EndsWithNoCase(path, ".mdl")) return g_converted.folder.empty() ? MakeTempFolder() : g_converted.folder;
  // An MD3 model's textures lie in its own folder, beside its part files.
  std::string parts[3], md3Folder;
  if (EndsWithNoCase(path, ".md3") && MD3PartFiles(path, parts, &md3Folder)) return md3Folder;
  const char* back = std::strrchr(path, '\\');
  const char* slash = std::strrchr(path, '/');
  const char* last = back > slash ? back : slash;
  if (!last || last == path) return std::string();
  return std::string(path, static_cast<size_t>(last - path) + 1);
}

void LoadObjectCore(const char* path, int32_t object, int32_t materialMode, int32_t textureFlag) {
  if (!ConfirmNewObject(object)) return;
  // The model's parts and each name its textures may have ask after the
  // same few folders: each is looked at once for the whole load.
  platform::fs::LookBatch looks;
  ConvertedTexturesGuard removeTextures;
  ReleaseInstanceSlot(object);
  if (!GrowObjectTable(object)) return;
  std::unique_ptr<ObjectRecord> record;
  if (!LoadObjectFile(path, record)) return;
  ObjectRecord* loaded = record.get();
  ObjectInSlotStore(object, std::move(record));
  if (!SetupNewObject(object, -1.0f)) return;
  if (loaded->meshes.empty()) return;
  AddUsedObject(object);
  const std::string folder = ObjectTextureFolder(path);
  // Without an image library nothing can be found, and nothing is reported.
  core::CoreData* core = Core();
  const bool images = core && core->Links && core->Links->image.LoadOrFindImageEx;
  std::vector<std::string> missing;
  {
    MeshTextureLookups lookups;
    for (MeshRecord* mesh : loaded->meshes) {
      if (mesh) LoadMeshTextures(mesh, folder.c_str(), materialMode, textureFlag, nullptr, images ? &missing : nullptr);
    }
  }
  ReportMissingTextures(path, missing);
  // A mesh that names an effect gets it from the effect code (shared when the
  // effect table holds that file); a missing or refused file leaves the name.
  for (MeshRecord* mesh : loaded->meshes) {
    if (mesh && mesh->effectFileName[0] != 0) LoadMeshEffect(mesh, true);
  }
}

bool LoadObjectFileFromGamePath(const char* file, std::unique_ptr<ObjectRecord>& out) {
  char path[core::kMaxPath] = {};
  if (!CopyObjectPath(file, path)) return false;
  core::CoreData* core = Core();
  if (core && core->ResolveMediaPath) core->ResolveMediaPath(path);
  if (core && core->UnscrambleMediaFile) core->UnscrambleMediaFile(path);
  const bool loaded = LoadObjectFile(path, out);
  RemoveConvertedTextures();
  if (core && core->ScrambleMediaFile) core->ScrambleMediaFile(path);
  return loaded;
}

void LoadObjectEx2(const char* file, int32_t object, int32_t materialMode, int32_t textureFlag) {
  char path[core::kMaxPath] = {};
  if (!CopyObjectPath(file, path)) return;
  core::CoreData* core = Core();
  if (core && core->ResolveMediaPath) core->ResolveMediaPath(path);
  if (core && core->UnscrambleMediaFile) core->UnscrambleMediaFile(path);
  LoadObjectCore(path, object, materialMode, textureFlag);
  if (core && core->ScrambleMediaFile) core->ScrambleMediaFile(path);
}

void LoadObject(const char* file, int32_t object) { LoadObjectEx2(file, object, 0, 0); }
void LoadObjectEx(const char* file, int32_t object, int32_t materialMode) {
  LoadObjectEx2(file, object, materialMode, 0);
}

void SaveObject(const char* file, int32_t object) {
  if (!ConfirmObject(object)) return;
  if (!file) return;
  char path[core::kMaxPath] = {};
  if (!CopyObjectPath(file, path)) return;
  if (!EndsWithNoCase(path, ".zdo")) {
    core::RaiseRunTimeError(kErrorNotNativeName);
    return;
  }
  SaveObjectFile(path, FindObjectRecord(object));
}

}  // namespace engine::object3d
