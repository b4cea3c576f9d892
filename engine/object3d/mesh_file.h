#pragma once
// Numbered meshes read from and written to X files, and level-of-detail
// meshes taken from another object.
#include <cstdint>

namespace engine::object3d {

struct MeshRecord;

// Every mesh of the X file, each through its frames' matrices, into one mesh
// (position, normal, one texture set). Out of range: 7001; a failed read:
// 7003 with "LOAD MESH '<file>',<mesh>", and the slot stays empty.
void LoadMesh(const char* file, int32_t mesh);
// The same reading of an X file (a game path) into `out`, for callers that keep
// the mesh themselves: false, with `out` untouched, when the file cannot be read
// or holds no triangles.
bool ReadXFileMesh(const char* path, MeshRecord* out);
// The mesh's positions, faces, normals and texture coordinates as an X text file.
void SaveMesh(const char* file, int32_t mesh);
// Level 0 fills the level-1 meshes, 1 the level-2, 2 the level-3 (billboard)
// ones, from the limbs of lodObject of the same name (any name for level 2).
// Levels outside 0 to 2 do nothing.
void AddLODToObject(int32_t object, int32_t lodObject, int32_t level, float distance);

}  // namespace engine::object3d
