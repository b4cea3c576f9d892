/*
 * Turns a shape and its face count into the bytes of a collision file, and such bytes back into a
 * shape. Saving builds the complete image in memory before the file system sees it, and loading
 * reads the complete file before parsing starts. The parser takes the header fields in order,
 * makes an empty shape of the stored type and lets it fill itself from the same cursor. The caller
 * receives the shape after the last check has passed. A refusal is reported first and returned as
 * a status second, so in error mode 2 the status arrives only if an exit handler returns.
 */
#include "engine/collision/collision_file.h"

#include "engine/collision/collision.h"
#include "engine/collision/tree.h"
#include "platform/fs.h"

namespace engine::collision {

namespace {
// 3 magic bytes, 1 version, 2 type, 2 low face count and 4 face count make 12, which is also the
// offset of the shape's block.
constexpr size_t kHeaderSize = 12;
}

// Type 3 has no shape and gives null like any other unlisted number. The leaf size matters to the
// tree alone.
std::unique_ptr<CollisionObject> MakeEmptyShape(int32_t type, int32_t facesPerLeaf) {
  switch (type) {
    case 0: return std::make_unique<CollisionPolygon>();
    case 1: return std::make_unique<CollisionSphere>();
    case 2: return std::make_unique<CollisionBox>();
    case 4: return std::make_unique<CollisionTree>(facesPerLeaf);
    default: return nullptr;
  }
}

std::vector<uint8_t> WriteCollisionFile(int32_t faceCount, const CollisionObject& shape) {
  ByteWriter file;
  file.Raw("QCD", 3);
  file.Byte(1);
  file.UInt16(static_cast<uint16_t>(shape.Type()));
  // A count of 70000 is stored here as 4464 (70000 - 65536) and in full in the next field, which
  // is the one the reader keeps.
  file.UInt16(static_cast<uint16_t>(static_cast<uint32_t>(faceCount) & 0xFFFF));
  file.Int32(faceCount);
  shape.WriteShape(file);
  return file.Bytes();
}

CollisionFileStatus ReadCollisionFile(std::span<const uint8_t> bytes, const std::string& fileName,
                                      CollisionFileContents& contents) {
  const char* name = fileName.c_str();
  // Cleared before the first check, so a refused file cannot leave the shape of an earlier load in
  // a reused object.
  contents.shape.reset();
  ByteReader file(bytes);
  // Braced initialisers run left to right, so the bytes arrive in file order. A file under 3 bytes
  // sets the failure flag and counts as not recognised rather than damaged.
  uint8_t magic[3] = {file.Byte(), file.Byte(), file.Byte()};
  if (file.Failed() || magic[0] != 'Q' || magic[1] != 'C' || magic[2] != 'D') {
    ReportCollisionErrorFormat("Error loading collision object: File is not recognised as a collision file \"%s\"",
                               name);
    return CollisionFileStatus::kNotCollisionFile;
  }
  uint8_t version = file.Byte();
  if (file.Failed()) {
    ReportCollisionErrorFormat("Error loading collision object: File is damaged or incomplete \"%s\"", name);
    return CollisionFileStatus::kDamaged;
  }
  if (version != 1) {
    ReportCollisionErrorFormat("Error loading collision object: Unrecognised file version (%d) in \"%s\"", version,
                               name);
    return CollisionFileStatus::kBadVersion;
  }
  uint16_t type = file.UInt16();
  file.UInt16();  // the low half of the face count again
  int32_t faceCount = file.Int32();
  // One test covers the three reads above, because the reader's failure flag stays set once a read
  // has failed.
  if (file.Failed()) {
    ReportCollisionErrorFormat("Error loading collision object: File is damaged or incomplete \"%s\"", name);
    return CollisionFileStatus::kDamaged;
  }
  contents.type = type;
  contents.faceCount = faceCount;
  std::unique_ptr<CollisionObject> shape = MakeEmptyShape(type);
  if (!shape) {
    ReportCollisionErrorFormat(
        "Error loading collision object: could not determine collision object type (Box, Sphere, Poly, Tree) \"%s\"",
        name);
    return CollisionFileStatus::kUnknownType;
  }
  // A block of another version would leave an empty shape that looks built.
  if (bytes.size() > kHeaderSize && bytes[kHeaderSize] != 1) {
    // The version byte was looked at in place without moving the cursor, so the shape's own reader
    // still starts on it.
    ReportCollisionErrorFormat("Error loading collision object: Unrecognised shape version (%d) in \"%s\"",
                               bytes[kHeaderSize], name);
    return CollisionFileStatus::kBadShape;
  }
  // The flag is tested besides the result, so a block that ran past the end is refused even if the
  // shape accepted it.
  if (!shape->ReadShape(file) || file.Failed()) {
    ReportCollisionErrorFormat("Error loading collision object: File is damaged or incomplete \"%s\"", name);
    return CollisionFileStatus::kDamaged;
  }
  contents.shape = std::move(shape);
  return CollisionFileStatus::kLoaded;
}

bool SaveCollisionFile(const std::string& fileName, int32_t objectNumber, int32_t faceCount,
                       const CollisionObject* shape) {
  if (!shape) {
    ReportCollisionErrorFormat("Error saving collision object %d: No collision shape to save", objectNumber);
    return false;
  }
  if (!platform::fs::ReplaceWriteBytes(fileName, WriteCollisionFile(faceCount, *shape))) {
    ReportCollisionErrorFormat("Error saving collision object %d: Could not create file \"%s\"", objectNumber,
                               fileName.c_str());
    return false;
  }
  return true;
}

CollisionFileStatus LoadCollisionFile(const std::string& fileName, int32_t objectNumber,
                                      CollisionFileContents& contents) {
  // A file that cannot be opened returns before the parser's own reset, so the old shape has to go
  // here.
  contents.shape.reset();
  std::vector<uint8_t> bytes;
  if (!platform::fs::ReadWholeFile(fileName, bytes)) {
    ReportCollisionErrorFormat("Error loading collision object %d: Could not open file \"%s\"", objectNumber,
                               fileName.c_str());
    return CollisionFileStatus::kCannotOpen;
  }
  return ReadCollisionFile(bytes, fileName, contents);
}

}  // namespace engine::collision
