#pragma once
// The native object file (".zdo"): the engine's own persistent form of one
// object, and the interchange form every model converter hands to the loader.
//
// A file is a tree of blocks (int32 code, int32 payload size, payload), each
// list ended by the end block (code 0, size 0). The decoder works on the
// whole file in memory with one bounds-checked cursor: every size, count and
// array is checked against the bytes left before anything is allocated, and
// a refused file hands out nothing.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/core_data.h"
#include "engine/object3d/records.h"

namespace engine::object3d {

constexpr int32_t kObjectFileVersion = 1062;
// Child and key-frame lists nest at most this deep in a file we accept.
constexpr int32_t kMaxObjectFileDepth = 1000;

// Encodes the whole object into `out`, sized exactly (one measuring pass,
// one allocation, one writing pass). False only when a writer fails.
bool EncodeObjectFile(const ObjectRecord& object, std::vector<uint8_t>& out);
// Writes a mesh's vertex bytes straight into the block being encoded, for a
// converter whose meshes would otherwise each be built once only to be
// copied: called, in block order, for every mesh whose `vertices` are empty
// although its vertexCount and vertexSize are positive, it appends exactly
// vertexCount x vertexSize bytes to `block` (whose room is already reserved)
// and gives true. Anything else fails the encode.
using VertexWriter = std::function<bool(const MeshRecord& mesh, std::vector<uint8_t>& block)>;
// The same bytes as EncodeObjectFile gives for the meshes with those vertices in place.
bool EncodeObjectFile(const ObjectRecord& object, std::vector<uint8_t>& out, const VertexWriter& vertices);
// The form a converter hands to the loader: as EncodeObjectFile, but a mesh's
// packed key frames (KeyFramePoints) stay packed in a block of their own
// (code 170, after the key frame lists: int32 point count, int32 normal rule,
// int32 n, n uint32 vertex points, key count x 6 floats of scale and offset,
// key count x points x 3 int16 components), which
// DecodeObjectFile takes as it stands; and a mesh that holds the very bone
// records of the last mesh written with bones (MeshRecord::ShareBones) gets,
// in place of its bone count and list, an empty block (code 171) that the
// decoder reads as that list, shared again. A file written to the disk always
// gets full key meshes and whole bone lists (which the decoder shares again
// where a list repeats the one before it byte for byte).
bool EncodeObjectBlock(const ObjectRecord& object, std::vector<uint8_t>& out);
// Decodes into a new record built with its defaults; false (and `out` left
// empty) for a wrong magic or any block, count or array that does not fit
// the data, and for meshes the render queue would refuse.
bool DecodeObjectFile(const uint8_t* data, size_t size, std::unique_ptr<ObjectRecord>& out);

// The whole file (overlay first, then the data folder); false when it cannot be read.
bool ReadWholeFile(const std::string& path, std::vector<uint8_t>& out);
// Writes the bytes through the overlay's replace-write: a failed write leaves
// whatever was there before (and no partial file).
bool WriteWholeFile(const std::string& path, const uint8_t* data, size_t size);

// The checks every mesh of a decoded object passes (counts and arrays that
// fit, indices and bone vertices in range, safe file names, key frames that
// fit the mesh); a mesh that fails them refuses its whole object.
bool ObjectMeshAcceptable(const MeshRecord& mesh);
// True when every mesh of the object's limbs and key frames passes those
// checks: what the decoder asks of an object, asked of one a converter hands over.
bool ObjectRecordAcceptable(const ObjectRecord& object);

// The stage's sampling and blending settings as the object file carries them
// (the stage number through the reserved words): not its file name, its
// images, or its first colour argument and result argument.
void CopyStageSettings(TextureStageRecord& to, const TextureStageRecord& from);

// An independent deep copy of the object's limbs, meshes, animation and custom
// data: the same record as decoding the object's encoded file gives, made
// field by field. The meshes' key frames (which nothing changes after a
// load), vertex bytes, kept rest poses and bone records (where they are as
// the file carries them) are shared with the source's meshes, each copied on
// its first write. Null where decoding the file would
// refuse it.
std::unique_ptr<ObjectRecord> CopyObjectRecord(const ObjectRecord& from);

// ---- Model files ----
// One converter: makes a native-format block from a model file. The block
// stays the converter's until its release entry runs.
struct ModelConverter {
  bool (*convert)(const char* path, const uint8_t** block, int32_t* size) = nullptr;
  void (*release)(const uint8_t* block) = nullptr;
  void (*setCoreData)(core::CoreData* core) = nullptr;  // for the converters that need it, else null
  // For a converter that can also hand over the record itself: the object its
  // block decodes into, built without writing the block and reading it back
  // (null: the loader decodes the block). False and no record on failure.
  bool (*convertRecord)(const char* path, std::unique_ptr<ObjectRecord>& out) = nullptr;
};
enum class ModelFormat : int32_t { kX = 0, k3DS, kMD2, kMD3, kMDL, kCount };
// Installs (or, with a default record, removes) the converter of a format.
void SetModelConverter(ModelFormat format, const ModelConverter& converter);

// The extension picks the converter (letter case ignored: "x" by its first
// letter, "md2", "md3", "3ds" and "mdl" by their first three); the converter's
// block is handed to `use` where it lies (never copied: a converted model's
// block is many megabytes), then the converter's release entry runs. False
// when the conversion or `use` fails. (LoadObjectFile takes the record
// directly from a converter that hands one over.)
bool ConvertModelFile(const char* path, const char* extension,
                      const std::function<bool(const uint8_t* block, size_t size)>& use);
// The native file read directly, other formats through their converter;
// 105 for a missing file (except MD3, which names a folder), 7018 for a file
// that cannot be read, converted or decoded. `out` stays empty on failure.
bool LoadObjectFile(const char* path, std::unique_ptr<ObjectRecord>& out);
// LoadObjectFile for a game path, resolved and unscrambled as LoadObject does
// (the loader that appending animation keys from another file uses).
bool LoadObjectFileFromGamePath(const char* file, std::unique_ptr<ObjectRecord>& out);
// 106 and false when the file exists; restores the object's vertices, encodes
// it and writes it through replace-write.
bool SaveObjectFile(const char* path, ObjectRecord* object);

// An MD3 model's three part files ("<base>/lower.md3", "upper.md3",
// "head.md3") and its texture folder ("<base>/"), where the base is the path
// without the extension of its last component. False for a path whose last
// component has no extension (an empty base would name the file-system root).
bool MD3PartFiles(const char* path, std::string parts[3], std::string* textureFolder);

// Textures a converter made in memory (the MDL's paletted skins, as picture
// files' bytes), named as its meshes' stages name them inside a folder name
// of its own that exists nowhere. The loader hands them to the image library
// from memory and drops them when the load ends, whether it succeeds or not;
// naming new ones, or removing, drops those named before.
struct ConvertedTexture {
  std::string fileName;
  std::vector<uint8_t> bytes;
};
void SetConvertedTextures(const std::string& folder, std::vector<ConvertedTexture> textures);
void RemoveConvertedTextures();
// The converted texture of that path (the folder and a file name, letter case ignored), or null.
const ConvertedTexture* FindConvertedTexture(const std::string& path);

// The folder a loaded object's textures come from: for ".mdl" files the
// converter's texture folder (the temporary folder when none is named), for
// ".md3" models the model's folder ("<base>/", beside the part files), else
// the path up to its last separator ("" without one).
std::string ObjectTextureFolder(const char* path);

// ---- Commands ----
void LoadObject(const char* file, int32_t object);
void LoadObjectEx(const char* file, int32_t object, int32_t materialMode);
void LoadObjectEx2(const char* file, int32_t object, int32_t materialMode, int32_t textureFlag);
// The path has passed the file hooks already.
void LoadObjectCore(const char* path, int32_t object, int32_t materialMode, int32_t textureFlag);
// Only ".zdo" names (7030 otherwise); an existing file records 106.
void SaveObject(const char* file, int32_t object);

constexpr int32_t kErrorNotNativeName = 7030;

}  // namespace engine::object3d
