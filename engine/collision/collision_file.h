#pragma once
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "engine/collision/shapes.h"

// The collision object file ("QCD", version 1): a 12-byte header (magic,
// version, uint16 shape type, low half of the face count, int32 face count)
// and the shape's own block, all little-endian without padding.
namespace engine::collision {

enum class CollisionFileStatus {
  kLoaded,
  kCannotOpen,
  kNotCollisionFile,
  kBadVersion,
  kUnknownType,
  kBadShape,  // the shape's block has a version other than 1
  kDamaged,   // cut short, or counts or nesting that the file cannot hold
};

struct CollisionFileContents {
  int32_t type = 0;       // the shape type read (0 until the header is read)
  int32_t faceCount = 0;  // the record's face count as stored
  // Null unless the whole file was read: a refused file gives no shape, and
  // its record must not be handed to the queries.
  std::unique_ptr<CollisionObject> shape;
};

// An empty shape of a file type (0 polygons, 1 sphere, 2 box, 4 tree), or null.
std::unique_ptr<CollisionObject> MakeEmptyShape(int32_t type, int32_t facesPerLeaf = 2);

// The file's bytes for a record: its face count and its shape.
std::vector<uint8_t> WriteCollisionFile(int32_t faceCount, const CollisionObject& shape);
// Reads a whole file held in memory; every refusal is reported through the
// library's error report, with the file name in the message.
CollisionFileStatus ReadCollisionFile(std::span<const uint8_t> bytes, const std::string& fileName,
                                      CollisionFileContents& contents);

// Writes the file at a game path (through a temporary file, so a failed save
// leaves an older file whole). False, with the error reported, on failure or
// when there is no shape to save.
bool SaveCollisionFile(const std::string& fileName, int32_t objectNumber, int32_t faceCount,
                       const CollisionObject* shape);
CollisionFileStatus LoadCollisionFile(const std::string& fileName, int32_t objectNumber,
                                      CollisionFileContents& contents);

}  // namespace engine::collision
