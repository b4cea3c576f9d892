// The native object file: encoder, decoder and the whole-file helpers.
#include "engine/object3d/object_file.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <new>
#include <string>
#include <utility>

#if defined(__linux__)
#include <sys/mman.h>
#endif

#include "engine/object3d/key_frames.h"
#include "engine/object3d/vertex_format.h"
#include "platform/fs.h"

namespace engine::object3d {

// Turns an object record into nested blocks of code, size and payload, and back. Both directions
// walk the same shape: a header, the frame tree with its meshes and key frames, the animation set
// with its tracks, then the custom data. Encoding runs the same write functions twice, first to
// measure and then to fill a buffer reserved to that measure. Decoding links each record into its
// parent as soon as it is made, throws Refused on sizes or repeats it cannot accept, and checks
// each mesh of the tree before handing the object over. Numbers are copied as raw memory, which is
// why the byte order is asserted here.
static_assert(std::endian::native == std::endian::little, "the object file is little-endian");

namespace {

// The array has nine bytes with its terminator; the file carries the eight letters after a length
// of 8.
constexpr char kMagic[] = "MAGICZDO";
// Code 0 closes a list of blocks and is written with size 0, eight bytes in all. An absent mesh,
// frame list or track list is this end block alone, and the reader then leaves the pointer null.
constexpr int32_t kEnd = 0;

// ---- Writing ----

// Without a buffer every primitive only counts its bytes (the measuring pass);
// with one it appends them to memory reserved from the measure, so the block
// is written once and never cleared first. Small pieces gather in a staging
// run that is appended whole; large ones are appended directly.
class Writer {
 public:
  // The vertex callback and the packed setting decide which blocks are written, so the measuring
  // writer and the filling writer must be given the same ones; otherwise their sizes differ and
  // Encode fails.
  explicit Writer(std::vector<uint8_t>* out, const VertexWriter* vertices = nullptr, bool packedKeys = false)
      : out_(out), vertices_(vertices), packedKeys_(packedKeys) {}
  // Counts staged bytes too, so it runs ahead of the vector's size until Flush.
  size_t Size() const { return pos_; }
  // Packed key frames stay packed (block 170) in a converter's block; a file gets full key meshes.
  bool PacksKeys() const { return packedKeys_; }
  // Likewise a mesh holding the very bone records of the last mesh written
  // with bones names them (block 171) in a converter's block; a file gets each list whole.
  bool NamesSharedBones(const MeshRecord& mesh) const {
    // The reader resolves block 171 with its own record of the last bone list read, so both sides
    // must agree on which list was last. Both keep a list only when it holds at least one bone,
    // and both count the meshes of key frames.
    return packedKeys_ && lastBones_ && !mesh.Bones().empty() && mesh.SharesBonesWith(*lastBones_);
  }
  // Only the address is kept, so the mesh must outlive the writer's next bone question. The
  // temporary meshes expanded from packed keys are made only when packing is off, and then nothing
  // is kept here.
  void WroteBones(const MeshRecord& mesh) {
    if (packedKeys_ && !mesh.Bones().empty()) lastBones_ = &mesh;
  }
  bool failed() const { return failed_; }

  // Vertex bytes the caller writes straight into the block (see VertexWriter).
  bool WritesVertices(const MeshRecord& mesh) const {
    // True only for a mesh that holds no vertex bytes of its own although its count and size
    // announce some.
    return vertices_ && *vertices_ && mesh.vertices.empty() && mesh.vertexCount > 0 && mesh.vertexSize > 0;
  }
  // The measuring pass counts n without running the callback. The filling pass flushes first,
  // because the callback appends directly to the vector and staged bytes would otherwise land
  // behind its vertices. It must append exactly n bytes.
  void CallerVertices(const MeshRecord& mesh, size_t n) {
    if (out_) {
      Flush();
      const size_t before = out_->size();
      if (!(*vertices_)(mesh, *out_) || out_->size() != before + n) {
        failed_ = true;
        out_->resize(before);
        out_->insert(out_->end(), n, 0);  // keeps the sizes in step; the encode fails
      }
    }
    pos_ += n;
  }

  // Pieces over 1024 bytes, a quarter of the staging run, go straight to the vector after a flush
  // that keeps the order. With n at 0 the data pointer is not touched, so an empty vector's
  // pointer may be passed.
  void Bytes(const void* data, size_t n) {
    if (out_ && n) {
      if (n > sizeof staging_ / 4) {
        Flush();
        const auto* from = static_cast<const uint8_t*>(data);
        out_->insert(out_->end(), from, from + n);
      } else {
        // A piece that does not fit starts a new run instead of being split: with 4090 bytes
        // staged, a 4-byte number still fits, but an 8-byte one flushes first. Close relies on
        // this when it patches a size field.
        if (staged_ + n > sizeof staging_) Flush();
        std::memcpy(staging_ + staged_, data, n);
        staged_ += n;
      }
    }
    pos_ += n;
  }
  // Appends what is staged; the block is complete after the last flush.
  void Flush() {
    if (!out_ || staged_ == 0) return;
    out_->insert(out_->end(), staging_, staging_ + staged_);
    staged_ = 0;
  }
  void Int(int32_t v) { Bytes(&v, 4); }
  // A length, then the characters without a terminator: "Arm" takes 4 + 3 = 7 bytes. strnlen
  // bounds the scan for a name that fills its whole field. On reading, length 0 leaves the field
  // at its default.
  void Text(const char* text) {
    const size_t n = text[0] ? strnlen(text, kNameLength) : 0;
    Int(static_cast<int32_t>(n));
    Bytes(text, n);
  }
  // A block whose size is patched once its payload is complete.
  size_t Open(int32_t code) {
    // The returned position is that of the size field, not of the code, and counts from the start
    // of the block. Each Open needs a Close with this value, inner blocks before outer ones.
    Int(code);
    const size_t at = pos_;
    Int(0);
    return at;
  }
  // The 4 takes off the size field itself. A block opened at position 100 has its size field at
  // 104; after a 12-byte payload the position is 120, and 120 - 104 - 4 gives 12.
  void Close(size_t at) {
    if (!out_) return;
    const int32_t n = static_cast<int32_t>(pos_ - at - 4);
    const size_t appended = out_->size();
    // The staging run begins where the vector ends, so a position at or past the vector's size is
    // still staged, at the difference of the two. This holds because the vector starts empty and
    // the position counts every byte in both.
    if (at >= appended) {
      std::memcpy(staging_ + (at - appended), &n, 4);
    } else {
      std::memcpy(out_->data() + at, &n, 4);  // a size field never straddles: it is staged whole
    }
  }
  void End() {
    Int(kEnd);
    Int(0);
  }
  void IntBlock(int32_t code, int32_t v) {
    Int(code);
    Int(4);
    Int(v);
  }
  void FloatBlock(int32_t code, float v) {
    Int(code);
    Int(4);
    Bytes(&v, 4);
  }
  // One payload byte leaves the next block unaligned, which is why the reader copies numbers out
  // byte by byte. The value is written as it is; the reader turns anything but 0 into 1.
  void ByteBlock(int32_t code, uint8_t v) {
    Int(code);
    Int(1);
    Bytes(&v, 1);
  }
  // The size is cut to 32 bits, but a block too large for that also pushes the measured total over
  // the limit, and Encode gives up before it writes anything.
  void RawBlock(int32_t code, const void* data, size_t n) {
    Int(code);
    Int(static_cast<int32_t>(n));
    Bytes(data, n);
  }
  void TextBlock(int32_t code, const char* text) {
    const size_t at = Open(code);
    Text(text);
    Close(at);
  }
  void MatrixBlock(int32_t code, const Mat4& m) {
    const size_t at = Open(code);
    Bytes(&m, sizeof m);
    Close(at);
  }
  void VectorBlock(int32_t code, const Vec3& v) {
    const size_t at = Open(code);
    Bytes(&v, sizeof v);
    Close(at);
  }

 private:
  // Null in the measuring pass. When set, it is the caller's vector, appended to but not owned.
  std::vector<uint8_t>* out_;
  const VertexWriter* vertices_;
  bool packedKeys_;
  const MeshRecord* lastBones_ = nullptr;
  bool failed_ = false;
  // Equals the vector's size plus the staged count whenever there is a vector; Close depends on
  // that.
  size_t pos_ = 0;
  // Left uninitialised; only the first staged_ bytes mean anything.
  uint8_t staging_[4096];
  size_t staged_ = 0;
};

// Matrices and vectors are copied whole, so they must be exactly 16 and 3 floats with no padding,
// or the block layout would change.
static_assert(sizeof(Mat4) == 64 && sizeof(Vec3) == 12);

// Declared ahead because meshes and frame lists write each other: a mesh's key frames are frame
// lists, and each frame holds a mesh.
void WriteFrameList(Writer& w, const FrameRecord* frame, const MeshRecord* firstMesh = nullptr);

// A bone that moves no vertex, in one run: the same bytes as its name,
// count, matrix and end blocks written one by one (models give every mesh a
// bone for each of the skeleton's, most of them without influences).
void WriteBoneWithoutInfluences(Writer& w, const BoneRecord& bone) {
  // Room for the longest case: name header and length 12, name 256, count block 12, matrix header
  // 8, matrix 64, end 8, together 360 bytes. A change to the bone blocks in WriteBones has to be
  // made here as well.
  uint8_t run[12 + kNameLength + 12 + 8 + sizeof(Mat4) + 8];
  size_t at = 0;
  const auto put = [&](const void* data, size_t n) {
    std::memcpy(run + at, data, n);
    at += n;
  };
  const auto putInt = [&](int32_t v) { put(&v, 4); };
  const auto n = static_cast<int32_t>(bone.name[0] ? strnlen(bone.name, kNameLength) : 0);
  putInt(301);
  // The payload of a text block includes its own length field, so a five-letter name has size 9.
  putInt(4 + n);
  putInt(n);
  put(bone.name, static_cast<size_t>(n));
  putInt(302);
  putInt(4);
  putInt(0);
  putInt(305);
  putInt(static_cast<int32_t>(sizeof(Mat4)));
  put(&bone.offsetMatrix, sizeof(Mat4));
  putInt(kEnd);
  putInt(0);
  w.Bytes(run, at);
}

// A mesh's bone count and list, each bone in its blocks.
void WriteBones(Writer& w, const MeshRecord& mesh) {
  // The count has to come before the list: the reader sizes its array from it and refuses bones
  // beyond it.
  w.IntBlock(121, static_cast<int32_t>(mesh.Bones().size()));
  const size_t list = w.Open(122);
  for (const BoneRecord& bone : mesh.Bones()) {
    // The smallest of the three wins, so both arrays go out equally long: a count of 5 with 4
    // indices and 4 weights writes 4 of each, and a negative count writes none. The reader demands
    // that both arrays match the count block.
    const size_t c = std::min({static_cast<size_t>(std::max(0, bone.influenceCount)), bone.vertexIndices.size(),
                               bone.weights.size()});
    if (c == 0) {
      WriteBoneWithoutInfluences(w, bone);
      continue;
    }
    w.TextBlock(301, bone.name);
    w.IntBlock(302, static_cast<int32_t>(c));
    if (c) {
      w.RawBlock(303, bone.vertexIndices.data(), c * 4);
      w.RawBlock(304, bone.weights.data(), c * 4);
    }
    w.MatrixBlock(305, bone.offsetMatrix);
    w.End();
  }
  // This second end block follows the last bone's own end and closes the list. For a mesh without
  // bones it is the whole list.
  w.End();
  w.Close(list);
  w.WroteBones(mesh);
}

// The order is part of the format: vertex size and count come before the vertex bytes, the index
// count before the indices, and the key frame lists before the packed keys, because the reader
// checks each against what it has already read.
void WriteMesh(Writer& w, const MeshRecord* mesh) {
  if (!mesh) {
    w.End();
    return;
  }
  w.IntBlock(111, mesh->vertexFormat);
  w.IntBlock(112, mesh->vertexSize);
  w.IntBlock(113, mesh->vertexCount);
  w.IntBlock(114, mesh->indexCount);
  if (mesh->vertexFormat == 0) w.RawBlock(120, mesh->declaration.data(), MeshDeclaration::kBytes);
  // A key count without key frames, or a negative one, is written as 0.
  const int32_t keys = mesh->keyFrames ? std::max(0, mesh->keyCount) : 0;
  w.IntBlock(138, keys);
  // Packed points are used only while they fit the vertex count and the number of keys; otherwise
  // the key frames are written just as they stand.
  const KeyFramePoints* packed =
      keys > 0 && mesh->keyPoints && mesh->keyPoints->Fits(mesh->vertexCount, keys) ? mesh->keyPoints.get() : nullptr;
  for (int32_t k = 0; k < keys; ++k) {
    // A key frame that already holds its own mesh is written with that mesh; only one without is
    // expanded from the packed points.
    if (packed && !w.PacksKeys() && !mesh->keyFrames[k].mesh) {
      // One key mesh at a time, made for its frame list and dropped again.
      const std::unique_ptr<MeshRecord> full = ExpandKeyFrame(*mesh, k);
      WriteFrameList(w, &mesh->keyFrames[k], full.get());
    } else {
      WriteFrameList(w, &mesh->keyFrames[k]);
    }
  }
  if (packed && w.PacksKeys()) {
    const size_t corners = packed->vertexPoint.size() * 4, transforms = packed->transforms.size() * 4,
                 components = packed->components.size() * 2;
    w.Int(170);
    // Three 4-byte numbers, then the arrays. With 2 keys, 10 points and 24 corners: 12 + 24 x 4 +
    // 2 x 6 x 4 + 2 x 10 x 3 x 2 = 276 bytes. The clamp keeps the cast in range; the position
    // still counts the true length, so the total limit catches an oversized block.
    w.Int(static_cast<int32_t>(std::min<uint64_t>(12 + corners + transforms + components, INT32_MAX)));
    w.Int(packed->points);
    w.Int(static_cast<int32_t>(packed->normals));
    w.Int(static_cast<int32_t>(packed->vertexPoint.size()));
    w.Bytes(packed->vertexPoint.data(), corners);
    w.Bytes(packed->transforms.data(), transforms);
    w.Bytes(packed->components.data(), components);
  }
  if (w.WritesVertices(*mesh)) {
    // Widened before multiplying, since count times size can exceed 32 bits.
    const uint64_t n = static_cast<uint64_t>(mesh->vertexCount) * static_cast<uint64_t>(mesh->vertexSize);
    w.Int(115);
    w.Int(static_cast<int32_t>(std::min<uint64_t>(n, INT32_MAX)));
    w.CallerVertices(*mesh, static_cast<size_t>(n));
  } else {
    w.RawBlock(115, mesh->vertices.data(), mesh->vertices.size());
  }
  if (mesh->indexCount != 0) w.RawBlock(116, mesh->indices.data(), mesh->indices.size() * 2);
  w.IntBlock(117, mesh->primitiveType);
  w.IntBlock(118, mesh->drawVertexCount);
  w.IntBlock(119, mesh->drawPrimitiveCount);

  // Decided after the key frames are written, so the list named may belong to one of this mesh's
  // own key meshes. The block is empty; its code says it all.
  if (w.NamesSharedBones(*mesh)) {
    w.Int(171);
    w.Int(0);
  } else {
    WriteBones(w, *mesh);
  }

  w.ByteBlock(125, mesh->render->materialOn);
  w.RawBlock(126, &mesh->render->material, sizeof mesh->render->material);
  w.IntBlock(127, static_cast<int32_t>(mesh->stages.size()));
  size_t list = w.Open(128);
  for (const TextureStageRecord& s : mesh->stages) {
    w.TextBlock(141, s.textureFileName);
    // The place in this table gives the block code, 142 plus the index, so the address mode U at
    // index 4 is block 146. ReadStage holds the same table, and the two must keep the same order.
    const int32_t values[12] = {s.stage,     s.colourOperation, s.colourArgument1, s.colourArgument2,
                                s.addressU,  s.addressV,        s.magFilter,       s.minFilter,
                                s.mipFilter, s.texCoordMode,    s.reserved[0],     s.reserved[1]};
    for (int32_t i = 0; i < 12; ++i) w.IntBlock(142 + i, values[i]);
    w.End();
  }
  w.End();
  w.Close(list);

  w.ByteBlock(123, mesh->render->multiMaterialMode);
  w.IntBlock(124, static_cast<int32_t>(mesh->multiMaterials.size()));
  list = w.Open(139);
  for (const MultiMaterialRecord& m : mesh->multiMaterials) {
    w.TextBlock(161, m.textureFileName);
    w.RawBlock(162, &m.material, sizeof m.material);
    w.IntBlock(163, m.firstIndex);
    w.IntBlock(164, m.indexCount);
    w.IntBlock(165, m.primitiveCount);
    w.End();
  }
  w.End();
  w.Close(list);

  w.ByteBlock(129, mesh->render->wireframe);
  w.ByteBlock(130, mesh->render->lighting);
  w.ByteBlock(131, mesh->render->culling);
  w.ByteBlock(132, mesh->render->fog);
  w.ByteBlock(133, mesh->render->ambient);
  w.ByteBlock(134, mesh->render->transparency);
  w.ByteBlock(135, mesh->render->ghost);
  w.IntBlock(136, mesh->render->ghostMode);
  w.ByteBlock(140, mesh->visible);
  w.ByteBlock(137, mesh->drawnWithoutLimbMatrix);
  if (mesh->effectFileName[0] != '\0') w.TextBlock(154, mesh->effectFileName);
  // Only the first of these values is carried by the file.
  w.IntBlock(155, mesh->staticWorldValues[0]);
  w.ByteBlock(156, mesh->render->depthBiasOn);
  w.FloatBlock(157, mesh->render->slopeScaleDepthBias);
  w.FloatBlock(158, mesh->render->depthBias);
  w.ByteBlock(159, mesh->render->depthRead);
  w.ByteBlock(160, mesh->render->depthWrite);
  w.IntBlock(166, mesh->render->alphaTestReference);
  w.End();
}

// Each sibling sits inside block 105 of the one before it; the chain is
// written forwards up to the open 105 blocks, then closed backwards, so its
// length costs no stack.
// `firstMesh`, when given, is written as the first frame's mesh.
void WriteFrameList(Writer& w, const FrameRecord* frame, const MeshRecord* firstMesh) {
  if (!frame) {
    w.End();
    return;
  }
  // Frames whose block 105 is still open, each with the position of its size field.
  std::vector<std::pair<const FrameRecord*, size_t>> open;
  for (const FrameRecord* f = frame; f; f = f->sibling) {
    w.TextBlock(101, f->name);
    w.MatrixBlock(102, f->fileMatrix);
    size_t at = w.Open(103);
    WriteMesh(w, f == frame && firstMesh ? firstMesh : f->mesh);
    w.Close(at);
    at = w.Open(104);
    // Children do use the call stack, one level for each generation, unlike siblings.
    WriteFrameList(w, f->child);
    w.Close(at);
    open.emplace_back(f, w.Open(105));
    // The last sibling's block 105 holds just an end block, which the reader takes as no further
    // sibling.
    if (!f->sibling) w.End();
  }
  // For siblings A, B and C, C closes first, then B, then A. The limb vectors of A therefore stand
  // after everything B and C wrote, inside A's own part but behind its block 105.
  for (auto it = open.rbegin(); it != open.rend(); ++it) {
    w.Close(it->second);
    w.VectorBlock(106, it->first->limbOffset);
    w.VectorBlock(107, it->first->limbRotation);
    w.VectorBlock(108, it->first->limbScale);
    w.End();
  }
}

// The keys follow under the code after the count's, as 213 after 212. The count is cut to the keys
// really held, a negative one to 0, and with no keys the second block is left out.
template <class Key>
void WriteKeys(Writer& w, int32_t countCode, int32_t count, const std::vector<Key>& keys) {
  const size_t n = std::min(static_cast<size_t>(std::max(0, count)), keys.size());
  w.IntBlock(countCode, static_cast<int32_t>(n));
  if (n) w.RawBlock(countCode + 1, keys.data(), n * sizeof(Key));
}

void WriteTracks(Writer& w, const AnimationTrackRecord* track) {
  if (!track) {
    w.End();
    return;
  }
  std::vector<size_t> open;
  for (const AnimationTrackRecord* t = track; t; t = t->next) {
    w.TextBlock(211, t->name);
    WriteKeys(w, 212, t->positionKeyCount, t->positionKeys);
    WriteKeys(w, 214, t->rotationKeyCount, t->rotationKeys);
    WriteKeys(w, 216, t->scaleKeyCount, t->scaleKeys);
    WriteKeys(w, 218, t->matrixKeyCount, t->matrixKeys);
    w.IntBlock(400, t->keyedAnimation);
    // Baked matrices are written only when keyedAnimation is 0. The index count goes ahead of the
    // indices, and the frame and matrix counts ahead of the matrices, because the reader checks
    // the sizes of 401 and 405 against them.
    if (t->keyedAnimation == 0) {
      w.IntBlock(402, static_cast<int32_t>(t->vertexMatrixIndices.size()));
      w.RawBlock(401, t->vertexMatrixIndices.data(), t->vertexMatrixIndices.size() * 4);
      const size_t frames = t->vertexMatrices.size();
      // The first frame sets the width for all of them: with 3 matrices in the first, a frame of 5
      // loses its last two.
      const size_t perFrame = frames ? t->vertexMatrices[0].size() : 0;
      w.IntBlock(403, static_cast<int32_t>(frames));
      w.IntBlock(404, static_cast<int32_t>(perFrame));
      const size_t at = w.Open(405);
      for (const std::vector<Mat4>& matrices : t->vertexMatrices) {
        // Every frame holds the same number of matrices; a short one is padded with zeros.
        for (size_t i = 0; i < perFrame; ++i) {
          const Mat4 m = i < matrices.size() ? matrices[i] : Mat4{};
          w.Bytes(&m, sizeof m);
        }
      }
      w.Close(at);
    }
    // Each track lies inside block 220 of the one before. The last has no such block and ends at
    // once; the others get their end block below, after their 220 is closed, innermost first.
    if (t->next) {
      open.push_back(w.Open(220));
    } else {
      w.End();
    }
  }
  for (auto it = open.rbegin(); it != open.rend(); ++it) {
    w.Close(*it);
    w.End();
  }
}

// The header takes 24 bytes: the length 8, eight letters, the version and two zeros that the
// reader passes over. The parts after it have a fixed order, frames, then animation, then custom
// data, since the reader takes the first two by position.
void WriteObject(Writer& w, const ObjectRecord& object) {
  w.Int(8);
  w.Bytes(kMagic, 8);
  w.Int(kObjectFileVersion);
  w.Int(0);
  w.Int(0);
  size_t at = w.Open(1);
  WriteFrameList(w, object.rootFrame);
  w.Close(at);
  at = w.Open(2);
  if (const AnimationSetRecord* set = object.animation) {
    w.TextBlock(201, set->name);
    w.IntBlock(202, set->length);
    const size_t tracks = w.Open(203);
    WriteTracks(w, set->firstTrack);
    w.Close(tracks);
  }
  w.End();
  w.Close(at);
  at = w.Open(406);
  // The byte count stands inside the payload too, so n custom bytes make a block of size 4 + n.
  w.Int(static_cast<int32_t>(object.CustomData().size()));
  w.Bytes(object.CustomData().data(), object.CustomData().size());
  w.Close(at);
  w.End();
}

// ---- Reading ----

struct Refused {};

// A cursor over the caller's bytes. It copies nothing up front, so the bytes must outlive it, and
// each read checks what is left before it moves.
class Reader {
 public:
  Reader(const uint8_t* data, size_t size) : p_(data), end_(data + size) {}

  size_t Left() const { return static_cast<size_t>(end_ - p_); }
  bool AtEnd() const { return p_ >= end_; }
  // Takes 64 bits so that a count times an element size can be passed without wrapping, and
  // compares with the bytes left instead of forming a pointer past the end.
  void Need(uint64_t n) const {
    if (n > Left()) throw Refused{};
  }
  void Bytes(void* to, size_t n) {
    Need(n);
    if (n) std::memcpy(to, p_, n);
    p_ += n;
  }
  void Skip(uint64_t n) {
    Need(n);
    p_ += n;
  }
  // The next n bytes where they lie, for a caller that copies them once.
  const uint8_t* Take(uint64_t n) {
    Need(n);
    const uint8_t* at = p_;
    p_ += n;
    return at;
  }
  // Goes through a byte copy because blocks of one byte and names of any length leave the numbers
  // unaligned.
  int32_t Int() {
    int32_t v;
    Bytes(&v, 4);
    return v;
  }
  // A count or size: never negative, and what it announces must fit the bytes left.
  int32_t Count(uint64_t bytesEach) {
    // Guards the resizes that follow: a count of 1000 at 4 bytes each is refused with 3999 bytes
    // left, before any memory is asked for. With 0 bytes each, only the sign is checked.
    const int32_t n = Int();
    if (n < 0) throw Refused{};
    Need(static_cast<uint64_t>(n) * bytesEach);
    return n;
  }
  float Float() {
    float v;
    Bytes(&v, 4);
    return v;
  }
  uint8_t Byte() {
    uint8_t v;
    Bytes(&v, 1);
    return v != 0 ? 1 : 0;
  }
  // The whole payload must fit the bytes left, even when the block is then skipped. Lists are not
  // ended by this size but by their end block.
  void Header(int32_t& code, int32_t& size) {
    code = Int();
    size = Int();
    if (size < 0) throw Refused{};  // a backwards skip would loop forever
    Need(static_cast<uint64_t>(size));
  }
  // A string into a 256-character field: at most 255 kept, all n skipped; 0 leaves the field.
  void Text(char* field) {
    const int32_t n = Count(1);
    if (n == 0) return;
    const size_t kept = std::min<size_t>(static_cast<size_t>(n), kNameLength - 1);
    std::memcpy(field, p_, kept);
    field[kept] = '\0';
    p_ += n;
  }
  void Text(RecordName& name) {
    const int32_t n = Count(1);
    if (n == 0) return;
    name.Assign(reinterpret_cast<const char*>(p_), static_cast<size_t>(n));
    p_ += n;
  }
  // Does not move the cursor. The difference of two such pointers tells how many bytes a list or
  // block has used.
  const uint8_t* Here() const { return p_; }

 private:
  const uint8_t* p_;
  const uint8_t* end_;
};

// Builds the object in one forward pass. New records are linked to their owner before their
// contents are read, so when Refused is thrown, what was made so far goes with the object. One
// decoder serves one block, as the cursor and the remembered bone list are its state.
class Decoder {
 public:
  Decoder(const uint8_t* data, size_t size) : r_(data, size) {}

  std::unique_ptr<ObjectRecord> Run() {
    char magic[kNameLength] = {};
    const int32_t n = r_.Int();
    // A wrong length or wrong letters return null, while a block that is too short throws; Decode
    // turns both into false.
    if (n != 8) return nullptr;
    r_.Need(8);
    std::memcpy(magic, r_.Here(), 8);
    r_.Skip(8);
    for (int i = 0; i < 8; ++i) {
      char c = magic[i];
      // Lower-case letters in the file are accepted: they are raised before the comparison.
      if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
      if (c != kMagic[i]) return nullptr;
    }
    // The version changes only how the custom data is read.
    const int32_t version = r_.Int();
    r_.Int();
    r_.Int();
    auto object = std::make_unique<ObjectRecord>();
    int32_t code, size;
    r_.Header(code, size);
    ReadFrameList(&object->rootFrame, nullptr, nullptr, 0);
    r_.Header(code, size);
    ReadAnimationSet(*object);
    // Custom data is optional: a block that stops right after the animation loads without any.
    if (!r_.AtEnd()) ReadCustomData(*object, version);
    return object;
  }

 private:
  void ReadCustomData(ObjectRecord& object, int32_t version) {
    int32_t code, size;
    r_.Header(code, size);
    // Clears only what exists, so an object without custom data does not get that part made for
    // it.
    if (object.rare.get()) object.EditCustomData().clear();
    // Up to version 1 the payload is the raw bytes, as long as the header says. Later versions put
    // a byte count in front and may have other blocks around it, which are skipped.
    if (version <= 1) {
      object.EditCustomData().resize(static_cast<size_t>(size));
      r_.Bytes(object.EditCustomData().data(), static_cast<size_t>(size));
      return;
    }
    while (code != kEnd) {
      if (code == 406) {
        const int32_t n = r_.Count(1);
        object.EditCustomData().assign(r_.Here(), r_.Here() + n);
        r_.Skip(static_cast<uint64_t>(n));
      } else {
        r_.Skip(static_cast<uint64_t>(size));
      }
      // Running out of bytes ends the part as well as an end block does.
      if (r_.AtEnd()) break;
      r_.Header(code, size);
    }
  }

  // Reads a frame list: the first frame goes into `fixed` when given (a key
  // frame), else into a new record linked at `slot`. Siblings are kept on a
  // stack of open frames instead of nesting calls.
  void ReadFrameList(FrameRecord** slot, FrameRecord* fixed, FrameRecord* parent, int32_t depth) {
    int32_t code, size;
    r_.Header(code, size);
    if (code == kEnd) return;
    // Checked after the end test, so an empty list one level below the limit is still accepted.
    if (depth > kMaxObjectFileDepth) throw Refused{};
    FrameRecord* first = fixed;
    if (!first) {
      // Without `fixed` the caller must give a slot. Key frames pass a null slot, as their records
      // already lie in the mesh's array.
      first = new FrameRecord;
      *slot = first;
    }
    first->parent = parent;
    std::vector<FrameRecord*> open{first};
    // True when the header in code and size is still to be handled: at the start, and after a
    // block 105 whose first inner header has been read already.
    bool have = true;
    while (!open.empty()) {
      if (!have) r_.Header(code, size);
      have = false;
      FrameRecord* f = open.back();
      switch (code) {
        // Closes only the innermost open frame. The loop goes on with the sibling before it, whose
        // limb vectors come next.
        case kEnd: open.pop_back(); break;
        case 101: r_.Text(f->name); break;
        case 102: {
          Mat4 m;
          r_.Bytes(&m, sizeof(Mat4));
          f->fileMatrix = m;
          break;
        }
        case 103:
          // A second mesh, child list or sibling is refused, since storing it would overwrite the
          // pointer to the first and lose that record.
          if (f->mesh) throw Refused{};
          ReadMesh(&f->mesh, depth);
          break;
        case 104:
          if (f->child) throw Refused{};
          ReadFrameList(&f->child, nullptr, f, depth + 1);
          break;
        case 105: {
          if (f->sibling) throw Refused{};
          r_.Header(code, size);
          // An end block right inside 105 means there is no sibling; the current frame stays open.
          if (code == kEnd) break;
          auto* next = new FrameRecord;
          f->sibling = next;
          next->parent = parent;
          open.push_back(next);
          have = true;
          break;
        }
        case 106: r_.Bytes(&f->limbOffset, sizeof(Vec3)); break;
        case 107: r_.Bytes(&f->limbRotation, sizeof(Vec3)); break;
        case 108: r_.Bytes(&f->limbScale, sizeof(Vec3)); break;
        default: r_.Skip(static_cast<uint64_t>(size)); break;
      }
    }
  }

  // An array list (bones, stages, multi-materials): elements of blocks, each
  // ended by an end block, then one more end block. Elements beyond the
  // count read before are refused; an empty element ends the list.
  template <class T, class Fill>
  void ReadArray(std::vector<T>& items, int32_t count, Fill fill) {
    int32_t code, size;
    r_.Header(code, size);
    // An empty list is accepted whatever count was announced, and leaves the array empty.
    if (code == kEnd) return;
    if (!items.empty() || count <= 0) throw Refused{};
    // Each element needs at least an 8-byte header, and the first one has been read: a count of 3
    // must have 16 more bytes behind it before the array is sized.
    r_.Need(static_cast<uint64_t>(count - 1) * 8);
    items.resize(static_cast<size_t>(count));
    size_t i = 0;
    for (;;) {
      while (code != kEnd) {
        fill(items[i], code, size);
        r_.Header(code, size);
      }
      ++i;
      // After an element's end, the next header is either the first block of another element or
      // the end of the list.
      r_.Header(code, size);
      if (code == kEnd) break;
      if (i >= items.size()) throw Refused{};
    }
    // Cut to the elements really found: a count of 4 with 3 elements leaves 3.
    items.resize(i);
  }

  // The count block must come first: the payload has to be exactly that many keys, and a second
  // block for keys already read is refused.
  template <class Key>
  void ReadKeys(std::vector<Key>& keys, int32_t count, int32_t size) {
    if (!keys.empty() || static_cast<uint64_t>(size) != static_cast<uint64_t>(count) * sizeof(Key)) throw Refused{};
    keys.resize(static_cast<size_t>(count));
    r_.Bytes(keys.data(), static_cast<size_t>(size));
  }

  // Reads blocks in whatever order they come, but those that depend on a count use the value read
  // so far, so the count must stand before them. Unknown codes are skipped by their size.
  void ReadMesh(MeshRecord** slot, int32_t depth) {
    int32_t code, size;
    r_.Header(code, size);
    if (code == kEnd) return;
    auto* mesh = new MeshRecord;
    *slot = mesh;
    int32_t boneCount = 0, stageCount = 0, multiCount = 0;
    for (; code != kEnd; r_.Header(code, size)) {
      switch (code) {
        case 111: mesh->vertexFormat = r_.Int(); break;
        case 112: mesh->vertexSize = r_.Int(); break;
        case 113: mesh->vertexCount = r_.Int(); break;
        case 114: mesh->indexCount = r_.Int(); break;
        case 120: {
          MeshDeclaration::Elements elements;
          r_.Bytes(elements.data(), MeshDeclaration::kBytes);
          // The last element is set to the end mark whatever the file held, so a walk through the
          // declaration stops inside the array.
          elements.back() = kDeclarationEnd;
          mesh->declaration.Assign(elements.data());
          break;
        }
        case 138: {
          if (mesh->keyFrames) throw Refused{};
          // Each key frame list needs at least one 8-byte header, which bounds the array before it
          // is made.
          const int32_t k = r_.Count(8);
          if (k == 0) break;
          mesh->keyFrames = new FrameRecord[static_cast<size_t>(k)];
          mesh->keyCount = k;
          // Key frames have no parent, and they count as one level deeper, so meshes nested
          // through key frames meet the same depth limit as children.
          for (int32_t i = 0; i < k; ++i) ReadFrameList(nullptr, &mesh->keyFrames[i], nullptr, depth + 1);
          break;
        }
        case 170: ReadKeyPoints(*mesh, size); break;
        case 115: {
          if (mesh->vertexCount < 0 || mesh->vertexSize < 0) throw Refused{};
          const uint64_t bytes = static_cast<uint64_t>(mesh->vertexCount) * static_cast<uint64_t>(mesh->vertexSize);
          if (!mesh->vertices.empty()) throw Refused{};
          if (bytes != static_cast<uint64_t>(size)) throw Refused{};
          // Taken in place, so the vertex bytes are copied once, straight into the mesh.
          const uint8_t* from = r_.Take(bytes);
          mesh->vertices.assign(from, from + bytes);
          break;
        }
        case 116: {
          // With no indices announced, the payload is passed over instead of being compared.
          if (mesh->indexCount == 0) {
            r_.Skip(static_cast<uint64_t>(size));
            break;
          }
          if (mesh->indexCount < 0 || static_cast<uint64_t>(mesh->indexCount) * 2 != static_cast<uint64_t>(size) ||
              !mesh->indices.empty())
            throw Refused{};
          mesh->indices.resize(static_cast<size_t>(mesh->indexCount));
          r_.Bytes(mesh->indices.data(), static_cast<size_t>(size));
          break;
        }
        case 117: mesh->primitiveType = r_.Int(); break;
        case 118: mesh->drawVertexCount = r_.Int(); break;
        case 119: mesh->drawPrimitiveCount = r_.Int(); break;
        case 121: boneCount = r_.Count(8); break;
        case 122: ReadBones(*mesh, boneCount); break;
        case 171:
          // The bone records of the last mesh read with bones (a converter's block).
          if (size != 0 || !mesh->Bones().empty() || lastBones_.Get().empty()) throw Refused{};
          mesh->ShareBones(lastBones_);
          break;
        case 125: mesh->MutableRender().materialOn = r_.Byte(); break;
        case 126: r_.Bytes(&mesh->MutableRender().material, sizeof(MaterialValues)); break;
        case 127: stageCount = r_.Count(8); break;
        case 128:
          ReadArray(mesh->stages, stageCount,
                    [this](TextureStageRecord& stage, int32_t c, int32_t s) { ReadStage(stage, c, s); });
          break;
        case 123: mesh->MutableRender().multiMaterialMode = r_.Byte(); break;
        case 124: multiCount = r_.Count(8); break;
        case 139:
          ReadArray(mesh->multiMaterials, multiCount,
                    [this](MultiMaterialRecord& m, int32_t c, int32_t s) { ReadMultiMaterial(m, c, s); });
          break;
        case 129: mesh->MutableRender().wireframe = r_.Byte(); break;
        case 130: mesh->MutableRender().lighting = r_.Byte(); break;
        case 131: mesh->MutableRender().culling = r_.Byte(); break;
        case 132: mesh->MutableRender().fog = r_.Byte(); break;
        case 133: mesh->MutableRender().ambient = r_.Byte(); break;
        case 134: mesh->MutableRender().transparency = r_.Byte(); break;
        case 135: mesh->MutableRender().ghost = r_.Byte(); break;
        case 136: mesh->MutableRender().ghostMode = r_.Int(); break;
        case 140: mesh->visible = r_.Byte(); break;
        case 137: mesh->drawnWithoutLimbMatrix = r_.Byte(); break;
        case 154: r_.Text(mesh->effectFileName); break;
        case 155: mesh->staticWorldValues[0] = r_.Int(); break;
        case 156: mesh->MutableRender().depthBiasOn = r_.Byte(); break;
        case 157: mesh->MutableRender().slopeScaleDepthBias = r_.Float(); break;
        case 158: mesh->MutableRender().depthBias = r_.Float(); break;
        case 159: mesh->MutableRender().depthRead = r_.Byte(); break;
        case 160: mesh->MutableRender().depthWrite = r_.Byte(); break;
        case 166: mesh->MutableRender().alphaTestReference = r_.Int(); break;
        default: r_.Skip(static_cast<uint64_t>(size)); break;
      }
    }
    // The counts are taken from the arrays as read, not from the count blocks, which may have
    // announced more.
    mesh->boneCount = static_cast<int32_t>(mesh->Bones().size());
    mesh->stageCount = static_cast<int32_t>(mesh->stages.size());
    mesh->multiMaterialCount = static_cast<int32_t>(mesh->multiMaterials.size());
  }

  // A mesh's bone list. Models give many meshes the same bones: a list of
  // the same count whose bytes are those of the last list read gives the
  // same records, so the mesh shares that list instead of holding a copy.
  void ReadBones(MeshRecord& mesh, int32_t count) {
    const uint8_t* start = r_.Here();
    const size_t n = lastBonesBytes_;
    // The remembered bytes include the list's closing end block, so equal bytes mean the whole
    // list is equal and skipping them lands right behind it. The count must match too, because it
    // decides whether a list is accepted.
    if (count > 0 && count == lastBoneCount_ && mesh.Bones().empty() && n > 0 && r_.Left() >= n &&
        std::memcmp(start, lastBonesAt_, n) == 0) {
      mesh.ShareBones(lastBones_);
      r_.Skip(n);
      return;
    }
    // Without a count the block holds nothing (or is refused): the mesh makes no bone part.
    std::vector<BoneRecord> none;
    ReadArray(count > 0 ? mesh.EditBones() : none, count,
              [this](BoneRecord& bone, int32_t c, int32_t s) { ReadBone(bone, c, s); });
    // An empty list is not remembered, so the one before it stays available to later meshes and to
    // block 171.
    if (mesh.Bones().empty()) return;
    lastBones_ = mesh.BoneList();
    lastBonesAt_ = start;
    lastBonesBytes_ = static_cast<size_t>(r_.Here() - start);
    lastBoneCount_ = count;
  }

  // Packed key frames (a converter's block): after the key frame lists, whose
  // frames then hold no mesh, and the vertex count.
  void ReadKeyPoints(MeshRecord& mesh, int32_t size) {
    if (mesh.keyPoints || !mesh.keyFrames || mesh.keyCount <= 0 || mesh.vertexCount <= 0) throw Refused{};
    for (int32_t k = 0; k < mesh.keyCount; ++k) {
      if (mesh.keyFrames[k].mesh) throw Refused{};
    }
    const uint8_t* start = r_.Here();
    auto keys = std::make_shared<KeyFramePoints>();
    // A point takes three 2-byte components in each key, 6 bytes: 10 points with 2 keys need 120
    // bytes left.
    keys->points = r_.Count(static_cast<uint64_t>(mesh.keyCount) * 6);
    const int32_t rule = r_.Int();
    if (rule != static_cast<int32_t>(KeyFramePoints::Normals::kFaceSums) &&
        rule != static_cast<int32_t>(KeyFramePoints::Normals::kUnitPointSums))
      throw Refused{};
    keys->normals = static_cast<KeyFramePoints::Normals>(rule);
    const int32_t corners = r_.Count(4);
    keys->vertexPoint.resize(static_cast<size_t>(corners));
    r_.Bytes(keys->vertexPoint.data(), static_cast<size_t>(corners) * 4);
    const uint64_t transforms = static_cast<uint64_t>(mesh.keyCount) * 6;
    r_.Need(transforms * 4);
    keys->transforms.resize(static_cast<size_t>(transforms));
    r_.Bytes(keys->transforms.data(), static_cast<size_t>(transforms) * 4);
    const uint64_t components = static_cast<uint64_t>(mesh.keyCount) * static_cast<uint64_t>(keys->points) * 3;
    r_.Need(components * 2);
    keys->components.resize(static_cast<size_t>(components));
    r_.Bytes(keys->components.data(), static_cast<size_t>(components) * 2);
    // The parts must use up exactly the size in the header, and the arrays must fit the mesh's
    // vertices and keys.
    if (static_cast<uint64_t>(r_.Here() - start) != static_cast<uint64_t>(size) ||
        !keys->Fits(mesh.vertexCount, mesh.keyCount))
      throw Refused{};
    // Each entry picks a point, so it must lie below the number of points.
    for (uint32_t p : keys->vertexPoint) {
      if (p >= static_cast<uint32_t>(keys->points)) throw Refused{};
    }
    mesh.keyPoints = std::move(keys);
  }

  void ReadBone(BoneRecord& bone, int32_t code, int32_t size) {
    switch (code) {
      case 301: r_.Text(bone.name); break;
      // An influence takes a 4-byte index and a 4-byte weight, hence 8. Both arrays below are
      // compared with this count; whether the indices name real vertices is checked later, in
      // ObjectMeshAcceptable.
      case 302: bone.influenceCount = r_.Count(8); break;
      case 303:
        if (!bone.vertexIndices.empty() ||
            static_cast<uint64_t>(size) != static_cast<uint64_t>(bone.influenceCount) * 4)
          throw Refused{};
        bone.vertexIndices.resize(static_cast<size_t>(bone.influenceCount));
        r_.Bytes(bone.vertexIndices.data(), static_cast<size_t>(size));
        break;
      case 304:
        if (!bone.weights.empty() || static_cast<uint64_t>(size) != static_cast<uint64_t>(bone.influenceCount) * 4)
          throw Refused{};
        bone.weights.resize(static_cast<size_t>(bone.influenceCount));
        r_.Bytes(bone.weights.data(), static_cast<size_t>(size));
        break;
      case 305: r_.Bytes(&bone.offsetMatrix, sizeof(Mat4)); break;
      default: r_.Skip(static_cast<uint64_t>(size)); break;
    }
  }

  void ReadStage(TextureStageRecord& s, int32_t code, int32_t size) {
    // Same order as the table in WriteMesh; code 146 lands on index 4, the address mode U.
    int32_t* values[12] = {&s.stage,     &s.colourOperation, &s.colourArgument1, &s.colourArgument2,
                           &s.addressU,  &s.addressV,        &s.magFilter,       &s.minFilter,
                           &s.mipFilter, &s.texCoordMode,    &s.reserved[0],     &s.reserved[1]};
    if (code == 141) {
      r_.Text(s.textureFileName);
    } else if (code >= 142 && code <= 153) {
      *values[code - 142] = r_.Int();
    } else {
      r_.Skip(static_cast<uint64_t>(size));
    }
  }

  void ReadMultiMaterial(MultiMaterialRecord& m, int32_t code, int32_t size) {
    switch (code) {
      case 161: r_.Text(m.textureFileName); break;
      case 162: r_.Bytes(&m.material, sizeof m.material); break;
      case 163: m.firstIndex = r_.Int(); break;
      case 164: m.indexCount = r_.Int(); break;
      case 165: m.primitiveCount = r_.Int(); break;
      default: r_.Skip(static_cast<uint64_t>(size)); break;
    }
  }

  void ReadAnimationSet(ObjectRecord& object) {
    int32_t code, size;
    r_.Header(code, size);
    if (code == kEnd) return;
    auto* set = new AnimationSetRecord;
    object.animation = set;
    for (; code != kEnd; r_.Header(code, size)) {
      switch (code) {
        case 201: r_.Text(set->name); break;
        case 202: set->length = r_.Int(); break;
        case 203:
          if (set->firstTrack) throw Refused{};
          ReadTracks(&set->firstTrack);
          break;
        default: r_.Skip(static_cast<uint64_t>(size)); break;
      }
    }
  }

  // The next track nests in block 220 of the one before; kept on a stack as the siblings are.
  void ReadTracks(AnimationTrackRecord** slot) {
    int32_t code, size;
    r_.Header(code, size);
    if (code == kEnd) return;
    auto* first = new AnimationTrackRecord;
    *slot = first;
    std::vector<AnimationTrackRecord*> open{first};
    bool have = true;
    // Counts for the baked blocks of the track being read. They are kept outside the record and
    // set back to 0 for each new track, so one track's counts do not carry into the next.
    int32_t frames = 0, perFrame = 0, indexCount = 0;
    while (!open.empty()) {
      if (!have) r_.Header(code, size);
      have = false;
      AnimationTrackRecord* t = open.back();
      switch (code) {
        case kEnd:
          // Only at the track's end are all its counts and keys known. This is where a count
          // without its key block is refused.
          CheckTrack(*t);
          open.pop_back();
          break;
        case 211: r_.Text(t->name); break;
        case 212: t->positionKeyCount = r_.Count(sizeof(VectorKey)); break;
        case 213: ReadKeys(t->positionKeys, t->positionKeyCount, size); break;
        case 214: t->rotationKeyCount = r_.Count(sizeof(RotationKey)); break;
        case 215: ReadKeys(t->rotationKeys, t->rotationKeyCount, size); break;
        case 216: t->scaleKeyCount = r_.Count(sizeof(VectorKey)); break;
        case 217: ReadKeys(t->scaleKeys, t->scaleKeyCount, size); break;
        case 218: t->matrixKeyCount = r_.Count(sizeof(MatrixKey)); break;
        case 219: ReadKeys(t->matrixKeys, t->matrixKeyCount, size); break;
        case 400: t->keyedAnimation = r_.Int(); break;
        case 402: indexCount = r_.Count(4); break;
        case 401:
          if (!t->vertexMatrixIndices.empty() || static_cast<uint64_t>(size) != static_cast<uint64_t>(indexCount) * 4)
            throw Refused{};
          t->vertexMatrixIndices.resize(static_cast<size_t>(indexCount));
          r_.Bytes(t->vertexMatrixIndices.data(), static_cast<size_t>(size));
          t->vertexMatrixIndexCount = indexCount;
          break;
        case 403: frames = r_.Count(0); break;
        case 404: perFrame = r_.Count(0); break;
        case 405: {
          const uint64_t bytes = static_cast<uint64_t>(frames) * static_cast<uint64_t>(perFrame) * sizeof(Mat4);
          if (!t->vertexMatrices.empty() || bytes != static_cast<uint64_t>(size)) throw Refused{};
          t->vertexMatrices.resize(static_cast<size_t>(frames));
          for (std::vector<Mat4>& matrices : t->vertexMatrices) {
            matrices.resize(static_cast<size_t>(perFrame));
            r_.Bytes(matrices.data(), static_cast<size_t>(perFrame) * sizeof(Mat4));
          }
          t->vertexMatrixFrameCount = frames;
          t->matricesPerFrame = perFrame;
          break;
        }
        case 220: {
          if (t->next) throw Refused{};
          r_.Header(code, size);
          if (code == kEnd) break;
          auto* next = new AnimationTrackRecord;
          // Linked before anything of it is read, so a later refusal frees it with the track
          // before it.
          t->next = next;
          open.push_back(next);
          frames = perFrame = indexCount = 0;
          have = true;
          break;
        }
        default: r_.Skip(static_cast<uint64_t>(size)); break;
      }
    }
  }

  // Key counts name the keys that follow; baked matrix indices name matrices of a frame.
  static void CheckTrack(const AnimationTrackRecord& t) {
    if (static_cast<size_t>(t.positionKeyCount) != t.positionKeys.size() ||
        static_cast<size_t>(t.rotationKeyCount) != t.rotationKeys.size() ||
        static_cast<size_t>(t.scaleKeyCount) != t.scaleKeys.size() ||
        static_cast<size_t>(t.matrixKeyCount) != t.matrixKeys.size())
      throw Refused{};
    for (int32_t index : t.vertexMatrixIndices) {
      if (index < 0 || index >= t.matricesPerFrame) throw Refused{};
    }
  }

  // The cursor comes first; the fields below remember the last whole bone list. Its address points
  // into the input, so it is valid only while those bytes are.
  Reader r_;
  // The last bone list read: its records, where its bytes lie and its count.
  SharedBoneList lastBones_;
  const uint8_t* lastBonesAt_ = nullptr;
  size_t lastBonesBytes_ = 0;
  int32_t lastBoneCount_ = 0;
};

// The meshes of a model mostly name the same picture: the last name found
// safe is kept, and the same name again is taken without looking it through.
bool SafeName(const char* name) {
  // An empty name means no file and passes. Only accepted names are remembered, one for each
  // thread, so a refused name is looked through again each time.
  if (name[0] == '\0') return true;
  thread_local std::string lastSafe;
  if (lastSafe == name) return true;
  if (!platform::fs::IsSafeRelativePath(name)) return false;
  lastSafe = name;
  return true;
}

}  // namespace

// Shared by the decoder and the record copy, so a mesh is held to the same rules whichever way it
// was made. With format 0 the vertex size is not compared with a format.
bool ObjectMeshAcceptable(const MeshRecord& mesh) {
  if (mesh.vertexFormat != 0) {
    const int32_t size = FormatVertexSize(mesh.vertexFormat);
    if (size <= 0 || size != mesh.vertexSize) return false;
  }
  // A mesh with no vertices and no indices at all is allowed, although it cannot be drawn.
  const bool empty = mesh.vertexCount == 0 && mesh.indexCount == 0 && mesh.vertices.empty() && mesh.indices.empty();
  if (!empty && !MeshDrawable(&mesh)) return false;
  if (mesh.drawVertexCount < 0 || mesh.drawPrimitiveCount < 0 || mesh.drawVertexCount > mesh.vertexCount) return false;
  for (const BoneRecord& bone : mesh.Bones()) {
    // A negative influence count becomes a huge number in this cast and so matches no array.
    if (bone.vertexIndices.size() != static_cast<size_t>(bone.influenceCount) ||
        bone.weights.size() != static_cast<size_t>(bone.influenceCount))
      return false;
    for (int32_t v : bone.vertexIndices) {
      if (v < 0 || v >= mesh.vertexCount) return false;
    }
  }
  for (const TextureStageRecord& s : mesh.stages) {
    if (!SafeName(s.textureFileName)) return false;
  }
  for (const MultiMaterialRecord& m : mesh.multiMaterials) {
    if (!SafeName(m.textureFileName)) return false;
  }
  if (!SafeName(mesh.effectFileName)) return false;
  // Key meshes stand in for the same vertices, so their count and vertex size must equal the
  // mesh's own.
  for (int32_t k = 0; k < mesh.keyCount; ++k) {
    const MeshRecord* key = mesh.keyFrames[k].mesh;
    if (key && (key->vertexCount != mesh.vertexCount || key->vertexSize != mesh.vertexSize)) return false;
  }
  return !mesh.keyPoints || mesh.keyPoints->Fits(mesh.vertexCount, mesh.keyCount);
}

namespace {

// Every mesh of the tree, key frames included, without recursion.
bool TreeAcceptable(const FrameRecord* root) {
  // Holds the frames still to look at. Their order does not matter, as one refused mesh refuses
  // the tree.
  std::vector<const FrameRecord*> pending;
  if (root) pending.push_back(root);
  while (!pending.empty()) {
    const FrameRecord* f = pending.back();
    pending.pop_back();
    if (f->sibling) pending.push_back(f->sibling);
    if (f->child) pending.push_back(f->child);
    if (const MeshRecord* mesh = f->mesh) {
      if (!ObjectMeshAcceptable(*mesh)) return false;
      // Key frames are frames themselves, so their meshes, siblings and children pass through the
      // same checks.
      for (int32_t k = 0; k < mesh->keyCount; ++k) pending.push_back(&mesh->keyFrames[k]);
    }
  }
  return true;
}

// A large block is asked to sit on huge pages where the system grants them:
// its bytes are written once from front to back, and on a virtual machine
// each first touch of a small page costs tens of microseconds, so a block of
// tens of megabytes would otherwise spend most of its time in page faults.
// Only the whole huge pages inside the block are advised; a refusal changes nothing.
void AdviseHugePages(uint8_t* data, size_t size) {
#if defined(__linux__) && defined(MADV_HUGEPAGE)
  constexpr size_t kHuge = size_t{2} << 20;
  // Below 8 MiB no advice is given.
  if (size < 4 * kHuge) return;
  // The start is rounded up and the end down to 2 MiB. A block at 3 MiB with 10 MiB of room gives
  // 4 to 12 MiB, so nothing outside it is advised.
  const auto from = (reinterpret_cast<uintptr_t>(data) + kHuge - 1) & ~(uintptr_t{kHuge} - 1);
  const auto to = (reinterpret_cast<uintptr_t>(data) + size) & ~(uintptr_t{kHuge} - 1);
  if (to > from) madvise(reinterpret_cast<void*>(from), to - from, MADV_HUGEPAGE);
#else
  (void)data;
  (void)size;
#endif
}

}  // namespace

bool ObjectRecordAcceptable(const ObjectRecord& object) { return TreeAcceptable(object.rootFrame); }

namespace {

// Writes the object twice through the same functions. A result over the size limit returns false
// with the caller's vector unchanged; a failure in the second pass leaves it empty.
bool Encode(const ObjectRecord& object, std::vector<uint8_t>& out, const VertexWriter& vertices,
            bool packedKeys = false) {
  Writer measure(nullptr, &vertices, packedKeys);
  WriteObject(measure, object);
  // Sizes in the format are signed 32-bit numbers, so no block may be longer than they can hold.
  if (measure.Size() > static_cast<size_t>(INT32_MAX)) return false;
  out.clear();
  out.reserve(measure.Size());
  // Has to stand between the reserve and the first write, as the advice is meant for pages not yet
  // touched.
  AdviseHugePages(out.data(), out.capacity());
  Writer write(&out, &vertices, packedKeys);
  WriteObject(write, object);
  write.Flush();
  // All three sizes must agree: what was counted, what reached the vector and what was measured. A
  // callback that appended the wrong amount shows up in failed().
  if (write.failed() || write.Size() != out.size() || out.size() != measure.Size()) {
    out.clear();
    return false;
  }
  return true;
}

}  // namespace

bool EncodeObjectFile(const ObjectRecord& object, std::vector<uint8_t>& out) {
  return EncodeObjectFile(object, out, VertexWriter());
}

bool EncodeObjectFile(const ObjectRecord& object, std::vector<uint8_t>& out, const VertexWriter& vertices) {
  return Encode(object, out, vertices);
}

// The block form keeps packed key frames packed and names shared bone lists. The same decoder
// reads it, through blocks 170 and 171.
bool EncodeObjectBlock(const ObjectRecord& object, std::vector<uint8_t>& out) {
  return Encode(object, out, VertexWriter(), true);
}

namespace {
bool Decode(const uint8_t* data, size_t size, std::unique_ptr<ObjectRecord>& out) {
  // Emptied first and filled only at the end, so after any failure the caller holds null and not a
  // half-read object.
  out.reset();
  if (!data && size) return false;
  try {
    Decoder decoder(data, size);
    std::unique_ptr<ObjectRecord> object = decoder.Run();
    // The blocks may be well formed and the meshes still not fit together, so the finished tree is
    // checked as a whole before it is handed over.
    if (!object || !TreeAcceptable(object->rootFrame)) return false;
    out = std::move(object);
    return true;
  } catch (const Refused&) {
    return false;
  } catch (const std::bad_alloc&) {
    return false;
  }
}
}  // namespace

bool DecodeObjectFile(const uint8_t* data, size_t size, std::unique_ptr<ObjectRecord>& out) {
  return Decode(data, size, out);
}

bool ReadWholeFile(const std::string& path, std::vector<uint8_t>& out) { return platform::fs::ReadWholeFile(path, out); }

// The data goes to the writer as a single chunk, and that write's result is passed back to
// ReplaceWrite.
bool WriteWholeFile(const std::string& path, const uint8_t* data, size_t size) {
  return platform::fs::ReplaceWrite(path, [&](const platform::fs::ChunkWriter& write) { return write(data, size); });
}

}  // namespace engine::object3d
