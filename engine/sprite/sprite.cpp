/*
 * Keeps numbered 2D sprites and draws them as textured quads given directly in screen coordinates.
 * Commands find a sprite's record, change it and rework the affected part of its four stored
 * vertices at once (corners, texture coordinates or colours), so drawing has little left to do but
 * cull, sort and copy. DrawAllSprites and the paste functions all end in DrawRecords, which
 * batches the quads and sets the device states. The device and the image data are reached through
 * the link table in the core data; without a device nothing is drawn. Constructor has to run
 * before sprites are rotated, because it fills the sine and cosine tables that whole angles use.
 */
#include "engine/sprite/sprite.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <span>
#include <utility>
#include <vector>

#include "engine/core/error.h"
#include "engine/core/first_use.h"
#include "engine/core/id_list.h"
#include "platform/services.h"
#include "platform/skipped_frames.h"

namespace engine::sprite {

namespace {

// One limit for several things: sprite, image and frame numbers, column and row counts, and the
// longest animation delay.
constexpr int32_t kMaxNumber = 22000000;
// Vertices are already in screen space, so the device applies no transform to them. The format
// must describe the same layout as Vertex, because DrawRecords hands over raw Vertex data with
// that stride.
constexpr uint32_t kFvf = platform::fvf::kXyzRhw | platform::fvf::kDiffuse | platform::fvf::Tex(1);

// The whole state of one sprite. The defaults give a white, opaque, visible sprite at scale 1.
// Everything is held by value or as a borrowed pointer, so CloneSprite can copy the record as a
// whole and the copied quad still agrees with the copied settings.
struct SpriteRecord {
  float x = 0, y = 0;
  int32_t alpha = 255, red = 255, green = 255, blue = 255;
  int32_t offsetX = 0, offsetY = 0;
  int32_t width = 0, height = 0;
  // uScale and vScale are the texture coordinates of the image's right and bottom edges, for
  // images that fill only part of their texture. xScale and yScale are size factors, 1.0 for 100
  // percent.
  float uScale = 1.0f, vScale = 1.0f;
  float xScale = 1.0f, yScale = 1.0f;
  // The additive flag has an effect only while transparent is set.
  bool transparent = true, additive = false;
  // A nonzero fixedWidth switches both dimensions to this pair and leaves the scales unused;
  // fixedHeight is not tested by itself.
  int32_t fixedWidth = 0, fixedHeight = 0;
  float angle = 0;
  int32_t priority = 0;
  platform::Texture* texture = nullptr;  // as last taken; drawing looks the image up again
  // -1 marks a sprite made by SetSprite before it has an image. Drawing and collision skip numbers
  // of 0 or less.
  int32_t image = -1;
  bool visible = true, flipped = false, mirrored = false;
  // The result of the previous SpriteHit call, kept so that a lasting contact is reported once.
  int32_t lastHit = 0;
  bool animationStarted = false;
  // frameMode 1 means the image is a sheet of cells; 0 means a plain image, where a frame is an
  // image number. firstFrame and lastFrame count from 0, one less than the numbers given to
  // PlaySprite.
  int32_t frameMode = 0, firstFrame = 0, lastFrame = 0;
  uint32_t lastStepTime = 0, currentTime = 0;
  int32_t delay = 0;
  int32_t frameWidth = 0, frameHeight = 0, frameCount = 0, columns = 0, rows = 0;
  int32_t currentFrame = 0, previousFrame = 0;
  // Corner order is top-left, top-right, bottom-left, bottom-right, and everything that fills or
  // reads the quad depends on it.
  Vertex quad[4] = {};
  // What the quad's corners were last worked out from (PlaceQuad).
  struct Placement {
    // Every input of PlaceQuad has to be listed here. A new setting that moves the corners but is
    // missing from this list would leave the old corners in place.
    float x, y, angle, xScale, yScale;
    int32_t offsetX, offsetY, width, height, fixedWidth, fixedHeight;
    bool operator==(const Placement&) const = default;
  };
  Placement placed{};
  bool quadPlaced = false;
};

// One record of a draw (DrawRecords).
struct DrawItem {
  // Borrowed: the record must stay alive until DrawRecords returns.
  const SpriteRecord* record;
  int32_t image;             // looked up through the image module; 0: use `texture`
  platform::Texture* texture;
};

// The sprites in the order made, with their records also held in an array
// indexed by number for the low numbers every program uses (the HUD's
// sprites are looked up several times a frame): those lookups read one slot
// instead of a hash entry.
class SpriteTable {
 public:
  // The list owns the record and the array only repeats its address. The id must not be negative,
  // since just the upper limit is tested here; callers check it with InRange first.
  SpriteRecord* Add(int32_t id, std::unique_ptr<SpriteRecord> data) {
    SpriteRecord* record = list_.Add(id, std::move(data));
    if (id < kDirectNumbers) {
      // The array grows to the highest low number used: id 500 in an empty table makes 501 slots,
      // the unused ones null.
      if (static_cast<size_t>(id) >= direct_.size()) direct_.resize(static_cast<size_t>(id) + 1, nullptr);
      direct_[static_cast<size_t>(id)] = record;
    }
    return record;
  }
  void Remove(int32_t id) {
    list_.Remove(id);
    // Without this the direct lookup would go on returning a record that is no longer in the list.
    if (id >= 0 && static_cast<size_t>(id) < direct_.size()) direct_[static_cast<size_t>(id)] = nullptr;
  }
  void Clear() {
    list_.Clear();
    direct_.clear();
  }
  // Below 65,536 the array alone decides, so Add, Remove and Clear must keep it in step with the
  // list. A number past the array's end simply has no sprite.
  SpriteRecord* Find(int32_t id) const {
    if (id >= 0 && id < kDirectNumbers)
      return static_cast<size_t>(id) < direct_.size() ? direct_[static_cast<size_t>(id)] : nullptr;
    return list_.Find(id);
  }
  bool Contains(int32_t id) const { return Find(id) != nullptr; }
  bool Empty() const { return list_.Empty(); }
  template <class F>
  void ForEach(F&& visit) const {
    list_.ForEach(std::forward<F>(visit));
  }

 private:
  static constexpr int32_t kDirectNumbers = 65536;
  core::IdList<SpriteRecord> list_;
  std::vector<SpriteRecord*> direct_;
};

// The state shared by all sprite functions, reached through M().
struct SpriteModule {
  SpriteTable sprites;
  // 0 leaves the screen alone, 1 copies the saved picture back, 2 clears to the backdrop colour;
  // see RestoreBackdrop.
  int32_t backdropMode = 0;
  // True until a sprite is made or SetSprite chooses a mode. The first sprite made while it is
  // true selects backdrop mode 2.
  bool firstSprite = true;
  std::unique_ptr<platform::Surface> savedBackdrop;
  core::CoreData* core = nullptr;
  core::ErrorHandlerState* errors = nullptr;
  // One entry per whole degree, 0 to 359.
  float cosTable[360] = {}, sinTable[360] = {};
  // Set only around PlaySprite's call of ShowFrame, which then takes the frame number as it is
  // instead of subtracting 1.
  bool zeroBasedFrames = false;
  std::vector<int32_t> lastDrawOrder;
  // The vertices of a draw, kept between draws so that a paste allocates nothing.
  std::vector<Vertex> batch;
  // DrawAllSprites' lists, kept between frames for the same reason.
  struct Entry {
    int32_t number;
    const SpriteRecord* record;
  };
  std::vector<Entry> shown;
  std::vector<DrawItem> items;
};

// Every sprite command and query reaches the table through here.
inline SpriteModule& M() { return core::FirstUse<SpriteModule>::Get(); }

void Raise(int32_t code) { core::RaiseRunTimeError(code); }
bool InRange(int32_t n) { return n >= 1 && n <= kMaxNumber; }

// The core data passed in wins over the global one, which serves until PassCoreData has been
// called with a non-null pointer.
core::ModuleLinkTable* Links() {
  core::CoreData* core = M().core ? M().core : core::GetCoreData();
  return core ? core->Links : nullptr;
}
// Asked for anew at each use and not kept, so callers follow a change of device. Null is an
// ordinary answer and callers return quietly on it.
platform::Device* Device() {
  core::ModuleLinkTable* links = Links();
  return links && links->display.GetDirect3DDevice ? links->display.GetDirect3DDevice() : nullptr;
}
const core::ImageEntries* Images() {
  core::ModuleLinkTable* links = Links();
  return links ? &links->image : nullptr;
}
// A null texture is how the rest of the code recognises an image that does not exist.
platform::Texture* ImageTexture(int32_t image) {
  const core::ImageEntries* e = Images();
  return e && e->GetImageTexture ? e->GetImageTexture(image) : nullptr;
}
int32_t ImageWidth(int32_t image) {
  const core::ImageEntries* e = Images();
  return e && e->GetImageWidth ? e->GetImageWidth(image) : -1;
}
int32_t ImageHeight(int32_t image) {
  const core::ImageEntries* e = Images();
  return e && e->GetImageHeight ? e->GetImageHeight(image) : -1;
}
float ImageUScale(int32_t image) {
  const core::ImageEntries* e = Images();
  return e && e->GetImageUScale ? e->GetImageUScale(image) : 1.0f;
}
float ImageVScale(int32_t image) {
  const core::ImageEntries* e = Images();
  return e && e->GetImageVScale ? e->GetImageVScale(image) : 1.0f;
}

// Packs alpha, red, green and blue from the high byte down: 255, 255, 128, 0 gives 0xFFFF8000.
// Nothing is masked, so each part must already be 0 to 255, which the setters enforce.
uint32_t Colour(const SpriteRecord& s) {
  return static_cast<uint32_t>(s.alpha) << 24 | static_cast<uint32_t>(s.red) << 16 |
         static_cast<uint32_t>(s.green) << 8 | static_cast<uint32_t>(s.blue);
}
// Has to follow each change of alpha or colour, because drawing reads the vertices and not the
// separate fields.
void SetColours(SpriteRecord& s) {
  for (Vertex& v : s.quad) v.colour = Colour(s);
}

// For a sheet, picks the current cell. With 4 columns, 2 rows, both scales 1 and currentFrame 5,
// the cell is column 1, row 1, so u runs from 0.25 to 0.5 and v from 0.5 to 1. Any coordinates set
// by SetSpriteTextureCoordinates are overwritten.
void SetTextureCoordinates(SpriteRecord& s) {
  float left, right, top, bottom;
  if (s.frameMode == 1 && s.columns > 0 && s.rows > 0) {
    float cw = s.uScale / static_cast<float>(s.columns), ch = s.vScale / static_cast<float>(s.rows);
    int32_t column = s.currentFrame % s.columns, row = s.currentFrame / s.columns;
    left = static_cast<float>(column) * cw;
    right = left + cw;
    // Measured back from the bottom edge, so the last row ends exactly at vScale without rounding
    // error.
    bottom = s.vScale - static_cast<float>(s.rows - row - 1) * ch;
    top = bottom - ch;
  } else {
    left = 0;
    right = s.uScale;
    top = 0;
    bottom = s.vScale;
  }
  // Mirroring and flipping swap texture coordinates and leave the corners alone, so position,
  // bounds and collision do not change.
  if (s.mirrored) std::swap(left, right);
  if (s.flipped) std::swap(top, bottom);
  s.quad[0].u = left, s.quad[0].v = top;
  s.quad[1].u = right, s.quad[1].v = top;
  s.quad[2].u = left, s.quad[2].v = bottom;
  s.quad[3].u = right, s.quad[3].v = bottom;
}

// Places the quad with its anchor at the integer parts of x, y.
// A sprite placed again where it stands, as it stands (the HUD's needle and
// digits every frame) keeps its corners.
void PlaceQuad(SpriteRecord& s, float x, float y) {
  // The position is compared before its fraction is cut off, so a move from 10.2 to 10.7 is worked
  // out again even though the corners come out the same.
  const SpriteRecord::Placement placement{x,         y,         s.angle, s.xScale,     s.yScale,     s.offsetX,
                                          s.offsetY, s.width,   s.height, s.fixedWidth, s.fixedHeight};
  if (s.quadPlaced && placement == s.placed) return;
  s.placed = placement;
  s.quadPlaced = true;
  float ax = std::trunc(x), ay = std::trunc(y);
  bool rotated = s.angle != 0.0f;
  // A rotated quad is built around the origin, turned there and then moved to the anchor, which
  // makes the anchor, offset included, the centre of rotation.
  float ox = rotated ? 0.0f : ax, oy = rotated ? 0.0f : ay;
  float left, top, right, bottom;
  if (s.fixedWidth != 0) {
    // With a fixed size the offset counts in plain pixels and is not scaled. The half pixel lines
    // texels up with pixels under Direct3D 9's screen coordinate rule.
    left = ox - static_cast<float>(s.offsetX) - 0.5f;
    right = left + static_cast<float>(s.fixedWidth);
    top = oy - static_cast<float>(s.offsetY) - 0.5f;
    bottom = top + static_cast<float>(s.fixedHeight);
  } else {
    // Offset and size are scaled and cut to whole pixels separately. At x 100 with offset 10,
    // width 33 and scale 1.5, left is 100 - 15 - 0.5 = 84.5 and right is 84.5 + 49 = 133.5.
    left = ox - std::trunc(static_cast<float>(s.offsetX) * s.xScale) - 0.5f;
    right = left + std::trunc(s.xScale * static_cast<float>(s.width));
    top = oy - std::trunc(static_cast<float>(s.offsetY) * s.yScale) - 0.5f;
    bottom = top + std::trunc(s.yScale * static_cast<float>(s.height));
  }
  const float corners[4][2] = {{left, top}, {right, top}, {left, bottom}, {right, bottom}};
  float c = 1, sn = 0;
  if (rotated) {
    float whole = std::trunc(s.angle);
    // Whole angles from 0 to 359 come from the tables, and the range test keeps the index inside
    // them. Others, such as -90, 360 or 45.5, are calculated.
    if (whole == s.angle && whole >= 0 && whole < 360) {
      c = M().cosTable[static_cast<int>(whole)];
      sn = M().sinTable[static_cast<int>(whole)];
    } else {
      c = std::cos(s.angle * 0.017453292f);
      sn = std::sin(s.angle * 0.017453292f);
    }
  }
  for (int i = 0; i < 4; ++i) {
    float px = corners[i][0], py = corners[i][1];
    if (rotated) {
      // As y grows downwards, a positive angle turns clockwise on screen: at 90 degrees a corner
      // 10 to the right of the anchor ends up 10 below it.
      s.quad[i].x = px * c - py * sn + ax;
      s.quad[i].y = px * sn + py * c + ay;
    } else {
      s.quad[i].x = px;
      s.quad[i].y = py;
    }
    // The depth value has no effect while BeginScreenSpace keeps depth testing off; rhw 1 means no
    // perspective correction of the texture.
    s.quad[i].z = 0.5f;
    s.quad[i].rhw = 1.0f;
  }
}

void Rebuild(SpriteRecord& s) {
  PlaceQuad(s, s.x, s.y);
  SetTextureCoordinates(s);
}

struct Bounds {
  float left, top, right, bottom;
};
// The upright box around the four corners. For a rotated sprite it is larger than the sprite
// itself, so culling and collision work with that larger box.
Bounds QuadBounds(const SpriteRecord& s) {
  Bounds b{s.quad[0].x, s.quad[0].y, s.quad[0].x, s.quad[0].y};
  for (const Vertex& v : s.quad) {
    b.left = std::min(b.left, v.x);
    b.right = std::max(b.right, v.x);
    b.top = std::min(b.top, v.y);
    b.bottom = std::max(b.bottom, v.y);
  }
  return b;
}
// Edges that merely touch count as overlapping: 0 to 10 and 10 to 20 do.
bool Overlap(const Bounds& a, const Bounds& b) {
  return a.left <= b.right && b.left <= a.right && a.top <= b.bottom && b.top <= a.bottom;
}

// A new record as PlaceSprite makes it; null (501 raised) for an image without texture.
std::unique_ptr<SpriteRecord> NewRecord(float x, float y, int32_t image) {
  auto s = std::make_unique<SpriteRecord>();
  // -1 asks for a sprite without an image; its width and height stay 0.
  if (image != -1) {
    s->texture = ImageTexture(image);
    if (!s->texture) {
      Raise(501);
      return nullptr;
    }
    s->width = ImageWidth(image);
    s->height = ImageHeight(image);
    s->uScale = ImageUScale(image);
    s->vScale = ImageVScale(image);
  }
  s->x = x;
  s->y = y;
  s->image = image;
  SetColours(*s);
  SetTextureCoordinates(*s);
  PlaceQuad(*s, x, y);
  return s;
}

// Returns null, with the table and backdrop mode unchanged, when the image has no texture.
// SetSprite overwrites the mode chosen here with its own right afterwards.
SpriteRecord* MakeSprite(int32_t sprite, float x, float y, int32_t image) {
  std::unique_ptr<SpriteRecord> s = NewRecord(x, y, image);
  if (!s) return nullptr;
  if (M().firstSprite) {
    M().backdropMode = 2;
    M().firstSprite = false;
  }
  return M().sprites.Add(sprite, std::move(s));
}

// The errors of a number that names no sprite, kept out of Find's own code.
[[gnu::cold, gnu::noinline]] SpriteRecord* RefuseSprite(int32_t sprite) {
  Raise(InRange(sprite) ? 302 : 301);
  return nullptr;
}

// Every command's lookup: 301 out of range, 302 missing. A module not used
// yet holds no sprites, so the lookup makes nothing.
SpriteRecord* Find(int32_t sprite) {
  if (InRange(sprite)) {
    if (SpriteModule* m = core::FirstUse<SpriteModule>::IfMade()) {
      if (SpriteRecord* s = m->sprites.Find(sprite)) return s;
    }
  }
  return RefuseSprite(sprite);
}

// ---- Drawing ----

struct SavedStates {
  bool multisample = false;
};

// Puts the device into a known state for flat, textured quads. The blend settings made here must
// agree with the starting values of the trackers in DrawRecords.
SavedStates BeginScreenSpace(platform::Device& d) {
  using RS = platform::RenderState;
  SavedStates saved;
  saved.multisample = d.GetRenderState(RS::MultisampleAntialias) != 0;
  d.SetFVF(kFvf);
  d.SetRenderState(RS::AlphaTestEnable, 0u);
  d.SetRenderState(RS::DitherEnable, 0u);
  d.SetRenderState(RS::Lighting, 0u);
  d.SetRenderState(RS::FogEnable, 0u);
  d.SetRenderState(RS::SpecularEnable, 0u);
  // With depth testing and writing off, the order of drawing alone decides which sprite is on top.
  d.SetRenderState(RS::ZEnable, 0u);
  d.SetRenderState(RS::ZWriteEnable, 0u);
  d.SetRenderState(RS::FillMode, platform::Fill::Solid);
  d.SetRenderState(RS::CullMode, platform::Cull::None);
  d.SetRenderState(RS::ColorVertex, 1u);
  d.SetRenderState(RS::DiffuseMaterialSource, platform::MaterialSource::Color1);
  d.SetRenderState(RS::SpecularMaterialSource, platform::MaterialSource::Material);
  d.SetRenderState(RS::AmbientMaterialSource, platform::MaterialSource::Material);
  d.SetRenderState(RS::EmissiveMaterialSource, platform::MaterialSource::Material);
  if (saved.multisample) d.SetRenderState(RS::MultisampleAntialias, 0u);
  d.SetRenderState(RS::AlphaBlendEnable, 1u);
  d.SetRenderState(RS::SrcBlend, platform::Blend::SrcAlpha);
  d.SetRenderState(RS::DestBlend, platform::Blend::InvSrcAlpha);
  using SS = platform::SamplerState;
  // Point sampling keeps an unscaled sprite's pixels sharp instead of mixing neighbours.
  d.SetSamplerState(0, SS::MagFilter, platform::TextureFilter::Point);
  d.SetSamplerState(0, SS::MinFilter, platform::TextureFilter::Point);
  d.SetSamplerState(0, SS::MipFilter, platform::TextureFilter::None);
  d.SetSamplerState(0, SS::AddressU, platform::TextureAddress::Wrap);
  d.SetSamplerState(0, SS::AddressV, platform::TextureAddress::Wrap);
  using TS = platform::TextureStageState;
  // Texture colour and alpha are multiplied by the vertex colour, which is how SetSpriteDiffuse
  // and SetSpriteAlpha take effect.
  d.SetTextureStageState(0, TS::ColorOp, platform::TextureOp::Modulate);
  d.SetTextureStageState(0, TS::ColorArg1, platform::ta::kTexture);
  d.SetTextureStageState(0, TS::ColorArg2, platform::ta::kDiffuse);
  d.SetTextureStageState(0, TS::AlphaOp, platform::TextureOp::Modulate);
  d.SetTextureStageState(0, TS::AlphaArg1, platform::ta::kTexture);
  d.SetTextureStageState(0, TS::AlphaArg2, platform::ta::kDiffuse);
  return saved;
}

// Blending off and depth testing on are fixed values here, not ones read beforehand; multisampling
// alone is put back from what was saved.
void EndScreenSpace(platform::Device& d, const SavedStates& saved) {
  d.SetRenderState(platform::RenderState::AlphaBlendEnable, 0u);
  d.SetRenderState(platform::RenderState::ZEnable, 1u);
  if (saved.multisample) d.SetRenderState(platform::RenderState::MultisampleAntialias, 1u);
}

// Draws records in the given order. Runs of records that share the texture
// and the blend state go to the device as one triangle list; the texture
// and blend states change only where they differ from the previous record.
void DrawRecords(platform::Device& d, const DrawItem* items, size_t count) {
  // Leaves before any device state is touched.
  if (count == 0) return;
  SavedStates saved = BeginScreenSpace(d);
  std::vector<Vertex>& batch = M().batch;
  batch.clear();
  // Six vertices per record, two triangles, so the batch does not grow during the loop.
  batch.reserve(count * 6);
  // These mirror the blend state BeginScreenSpace has just set: blending on, ordinary alpha
  // factors.
  bool blending = true;
  bool additive = false;
  platform::Texture* current = nullptr;
  int32_t previousImage = 0;
  bool first = true;
  // Must run before a texture or blend change, since the collected vertices belong to the state
  // still in force. It does nothing on an empty batch, so the call for the first record is
  // harmless.
  auto flush = [&]() {
    if (batch.empty()) return;
    d.DrawPrimitiveUP(platform::PrimitiveType::TriangleList, static_cast<uint32_t>(batch.size() / 3), batch.data(),
                      sizeof(Vertex));
    batch.clear();
  };
  for (const DrawItem& item : std::span(items, count)) {
    const SpriteRecord& s = *item.record;
    platform::Texture* texture = current;
    // Image 0 means the item brings its own texture. Otherwise the image module is asked only when
    // the number differs from the previous record's; for a run of equal numbers the current
    // texture is kept.
    if (item.image == 0) texture = item.texture;
    else if (first || item.image != previousImage) texture = ImageTexture(item.image);
    bool blendChange = s.transparent != blending;
    // Opaque records do not touch the blend factors, so the tracker still describes the device
    // after them. In a run additive, opaque, additive, blending goes off and on again but the
    // factors are not sent twice.
    bool additiveChange = s.transparent && (first || s.additive != additive);
    if (first || texture != current || blendChange || additiveChange) flush();
    if (first || texture != current) {
      d.SetTexture(0, texture);
      current = texture;
    }
    if (blendChange) {
      d.SetRenderState(platform::RenderState::AlphaBlendEnable, s.transparent ? 1u : 0u);
      blending = s.transparent;
    }
    if (additiveChange) {
      // Additive drawing multiplies the source by itself and adds it to what is on screen, so
      // black adds nothing and bright parts glow.
      d.SetRenderState(platform::RenderState::SrcBlend, s.additive ? platform::Blend::SrcColor : platform::Blend::SrcAlpha);
      d.SetRenderState(platform::RenderState::DestBlend, s.additive ? platform::Blend::One : platform::Blend::InvSrcAlpha);
      additive = s.additive;
    }
    previousImage = item.image;
    first = false;
    // Two triangles of the strip order top-left, top-right, bottom-left, bottom-right.
    for (int corner : {0, 1, 2, 2, 1, 3}) batch.push_back(s.quad[corner]);
  }
  flush();
  // Unbinds the last texture so that it does not stay attached to the device after the draw.
  d.SetTexture(0, nullptr);
  EndScreenSpace(d, saved);
}

}  // namespace

// ---------------------------------------------------------------------------
// Module entries

int32_t Constructor() {
  // Also run by RefreshD3D for nonzero modes. It resets the backdrop choice and refills the
  // tables, but leaves existing sprites in place.
  SpriteModule& m = M();
  m.backdropMode = 0;
  m.firstSprite = true;
  for (int i = 0; i < 360; ++i) {
    m.cosTable[i] = static_cast<float>(std::cos(i * 3.1415927 / 180.0));
    m.sinTable[i] = static_cast<float>(std::sin(i * 3.1415927 / 180.0));
  }
  return 1;
}

// Drops the sprites and the saved surface; the core data and the other settings stay.
void Destructor() {
  M().sprites.Clear();
  M().savedBackdrop.reset();
}

void SetErrorHandler(core::ErrorHandlerState* state) { M().errors = state; }

void PassCoreData(core::CoreData* core) {
  M().core = core;
  // The starting colour is an opaque dark blue. It is set again after a device refresh, which
  // replaces a colour chosen in between.
  if (core) core->BackdropColour = 0xFF000080u;
}

// Mode 0 releases everything held, the sprites included; any other mode sets the defaults up
// again.
void RefreshD3D(int32_t mode) {
  if (mode == 0) {
    Destructor();
    return;
  }
  Constructor();
  if (M().core) M().core->BackdropColour = 0xFF000080u;
}

void SaveBackdrop() {
  SpriteModule& m = M();
  platform::Device* d = Device();
  if (!d) return;
  platform::Surface* back = d->GetBackBuffer();
  if (!back) return;
  // The surface is made once, with the back buffer's size and format, which GetRenderTargetData
  // needs to match. It is made in any mode, but filled only in mode 1.
  if (!m.savedBackdrop) {
    platform::SurfaceDesc desc = back->Desc();
    m.savedBackdrop = d->CreateOffscreenPlainSurface(desc.width, desc.height, desc.format);
  }
  if (m.backdropMode == 1 && m.savedBackdrop) d->GetRenderTargetData(back, m.savedBackdrop.get());
}

void RestoreBackdrop() {
  SpriteModule& m = M();
  platform::Device* d = Device();
  if (!d) return;
  if (m.backdropMode == 1 && m.savedBackdrop) {
    d->StretchRect(m.savedBackdrop.get(), nullptr, d->GetBackBuffer(), nullptr, platform::TextureFilter::None);
  } else if (m.backdropMode == 2 && !m.sprites.Empty()) {
    uint32_t colour = m.core ? m.core->BackdropColour : 0xFF000080u;
    d->Clear(0, nullptr, platform::clear::kTarget, colour, 1.0f, 0);
  }
}

void DrawAllSprites() {
  SpriteModule& m = M();
  // Emptied before the early returns, so a frame that draws nothing reports an empty order.
  m.lastDrawOrder.clear();
  platform::Device* d = Device();
  if (!d) return;
  // A frame nobody looks at: the sprites' places and looks stay in their
  // records for the next frame that is drawn.
  if (platform::TargetDrawingSkipped(d)) return;
  platform::Viewport vp = d->GetViewport();
  Bounds screen{static_cast<float>(vp.x), static_cast<float>(vp.y), static_cast<float>(vp.x + vp.width),
                static_cast<float>(vp.y + vp.height)};
  using Entry = SpriteModule::Entry;
  std::vector<Entry>& list = m.shown;
  list.clear();
  m.sprites.ForEach([&](int32_t id, SpriteRecord* s) {
    // The records are borrowed from the table, which does not change before the draw below.
    if (s->image > 0 && s->visible && Overlap(QuadBounds(*s), screen)) list.push_back({id, s});
  });
  if (list.empty()) return;
  // Priority decides first, higher on top. Within a priority, sprites are grouped by image and
  // then opaque before transparent, which gives DrawRecords longer runs. The sprite number settles
  // ties, so the order is the same each time: at equal priority, image 3 is drawn before image 7
  // whatever the sprite numbers are.
  std::sort(list.begin(), list.end(), [](const Entry& a, const Entry& b) {
    if (a.record->priority != b.record->priority) return a.record->priority < b.record->priority;
    if (a.record->image != b.record->image) return a.record->image < b.record->image;
    if (a.record->transparent != b.record->transparent) return !a.record->transparent;
    return a.number < b.number;
  });
  std::vector<DrawItem>& items = m.items;
  items.clear();
  for (const Entry& e : list) {
    items.push_back({e.record, e.record->image, nullptr});
    m.lastDrawOrder.push_back(e.number);
  }
  DrawRecords(*d, items.data(), items.size());
}

// Draws an image through a temporary record that never enters the table, so it needs no sprite
// number and raises no sprite errors.
void PasteImageHook(int32_t image, int32_t x, int32_t y, float uScale, float vScale, int32_t transparent) {
  platform::Device* d = Device();
  if (!d || platform::TargetDrawingSkipped(d)) return;
  SpriteRecord s;
  s.texture = ImageTexture(image);
  s.width = ImageWidth(image);
  s.height = ImageHeight(image);
  s.uScale = uScale;
  s.vScale = vScale;
  s.image = image;
  s.transparent = transparent > 0;
  SetColours(s);
  SetTextureCoordinates(s);
  PlaceQuad(s, static_cast<float>(x), static_cast<float>(y));
  // Image 0 makes DrawRecords use the texture already fetched above.
  const DrawItem item{&s, 0, s.texture};
  DrawRecords(*d, &item, 1);
}

// Fills a pixel rectangle with a texture, without blending. The corners are written directly
// because the size comes from the rectangle and not from an image.
void DrawTextureRect(platform::Texture* texture, float uScale, float vScale, int32_t left, int32_t top, int32_t right,
                     int32_t bottom) {
  platform::Device* d = Device();
  if (!d || platform::TargetDrawingSkipped(d)) return;
  SpriteRecord s;
  s.transparent = false;
  s.image = 0;
  SetColours(s);
  float l = static_cast<float>(left) - 0.5f, t = static_cast<float>(top) - 0.5f;
  float r = static_cast<float>(right) - 0.5f, b = static_cast<float>(bottom) - 0.5f;
  // A negative vScale turns the picture upside down, with v running from 1 at the top to 0 at the
  // bottom; its size is not used.
  float vTop = vScale < 0 ? 1.0f : 0.0f, vBottom = vScale < 0 ? 0.0f : vScale;
  const float corners[4][4] = {{l, t, 0, vTop}, {r, t, uScale, vTop}, {l, b, 0, vBottom}, {r, b, uScale, vBottom}};
  for (int i = 0; i < 4; ++i) {
    s.quad[i].x = corners[i][0];
    s.quad[i].y = corners[i][1];
    s.quad[i].z = 0.5f;
    s.quad[i].rhw = 1.0f;
    s.quad[i].u = corners[i][2];
    s.quad[i].v = corners[i][3];
  }
  const DrawItem item{&s, 0, texture};
  DrawRecords(*d, &item, 1);
}

// Takes sizes, scales and textures from the image module again. The corners and texture
// coordinates are rebuilt, while position, scale, fixed size and current frame are kept.
void ImagesChanged() {
  M().sprites.ForEach([](int32_t, SpriteRecord* s) {
    if (s->image <= 0) return;
    s->width = ImageWidth(s->image);
    s->height = ImageHeight(s->image);
    s->uScale = ImageUScale(s->image);
    s->vScale = ImageVScale(s->image);
    s->texture = ImageTexture(s->image);
    if (s->frameMode == 1 && s->columns > 0 && s->rows > 0) {
      // Width and height still hold the whole image here, so the division has to come before they
      // are replaced. A 256 by 128 sheet of 4 columns and 2 rows gives cells of 64 by 64.
      s->frameWidth = s->width / s->columns;
      s->frameHeight = s->height / s->rows;
      s->width = s->frameWidth;
      s->height = s->frameHeight;
    }
    Rebuild(*s);
  });
}

// ---------------------------------------------------------------------------
// Commands

void PlaceSprite(int32_t sprite, float x, float y, int32_t image) {
  if (!InRange(sprite)) return Raise(301);
  if (!InRange(image)) return Raise(501);
  // Looks in the table directly because a missing sprite is no error here: it is created.
  SpriteRecord* s = M().sprites.Find(sprite);
  if (!s) {
    MakeSprite(sprite, x, y, image);
    return;
  }
  // A sheet sprite keeps its image whatever number is passed. For a plain one the texture is
  // checked before anything is changed, so error 501 leaves the sprite as it was.
  if (s->frameMode == 0 && image != s->image) {
    platform::Texture* texture = ImageTexture(image);
    if (!texture) return Raise(501);
    s->image = image;
    s->texture = texture;
    s->width = ImageWidth(image);
    s->height = ImageHeight(image);
    s->uScale = ImageUScale(image);
    s->vScale = ImageVScale(image);
  }
  s->x = x;
  s->y = y;
  Rebuild(*s);
}

void PositionSprite(int32_t sprite, int32_t x, int32_t y) {
  SpriteRecord* s = Find(sprite);
  if (!s) return;
  s->x = static_cast<float>(x);
  s->y = static_cast<float>(y);
  PlaceQuad(*s, s->x, s->y);
}

void SetSprite(int32_t sprite, int32_t backdrop, int32_t transparency) {
  if (!InRange(sprite)) return Raise(301);
  // The unsigned comparison rejects negative values along with those above 2.
  if (static_cast<uint32_t>(backdrop) > 2) return Raise(303);
  if (static_cast<uint32_t>(transparency) > 2) return Raise(304);
  SpriteRecord* s = M().sprites.Find(sprite);
  // Makes a sprite without an image, so settings can be given before PlaceSprite supplies the
  // picture.
  if (!s) s = MakeSprite(sprite, 0, 0, -1);
  if (!s) return;
  // The backdrop mode belongs to the whole module, so the last call wins, whichever sprite it
  // named.
  M().backdropMode = backdrop;
  M().firstSprite = false;
  s->transparent = transparency != 0;
  if (transparency == 2) s->additive = true;
}

void SetSpriteTransparency(int32_t sprite, int32_t, int32_t transparency) { SetSprite(sprite, 0, transparency); }

void DeleteSprite(int32_t sprite) {
  if (!Find(sprite)) return;
  M().sprites.Remove(sprite);
  // With the last sprite gone, the backdrop is neither restored nor cleared.
  if (M().sprites.Empty()) M().backdropMode = 0;
}

// A missing sprite is a normal answer here; only a number out of range raises an error.
int32_t SpriteExists(int32_t sprite) {
  if (!InRange(sprite)) {
    Raise(301);
    return 0;
  }
  return M().sprites.Contains(sprite) ? 1 : 0;
}

void ShowSprite(int32_t sprite) {
  if (SpriteRecord* s = Find(sprite)) s->visible = true;
}
void HideSprite(int32_t sprite) {
  if (SpriteRecord* s = Find(sprite)) s->visible = false;
}
void ShowAllSprites() {
  M().sprites.ForEach([](int32_t, SpriteRecord* s) { s->visible = true; });
}
void HideAllSprites() {
  M().sprites.ForEach([](int32_t, SpriteRecord* s) { s->visible = false; });
}

void RotateSprite(int32_t sprite, float angle) {
  SpriteRecord* s = Find(sprite);
  if (!s) return;
  // Stored as given, not wrapped to 0 to 359, so SpriteAngle returns the same value.
  s->angle = angle;
  PlaceQuad(*s, s->x, s->y);
}

// Draws the sprite once at another place. The visible flag is not consulted, so a hidden sprite
// can be pasted.
void PasteSprite(int32_t sprite, int32_t x, int32_t y) {
  SpriteRecord* s = Find(sprite);
  platform::Device* d = Device();
  if (!s || !d) return;
  if (!platform::TargetDrawingSkipped(d)) {
    PlaceQuad(*s, static_cast<float>(x), static_cast<float>(y));
    const DrawItem item{s, s->image, nullptr};
    DrawRecords(*d, &item, 1);
  }
  // Puts the corners back at the sprite's own position, which DrawAllSprites and collision rely
  // on. When drawing was skipped the placement is unchanged and this returns at once.
  PlaceQuad(*s, s->x, s->y);
}

void SetSpriteAlpha(int32_t sprite, int32_t alpha) {
  SpriteRecord* s = Find(sprite);
  if (!s) return;
  if (static_cast<uint32_t>(alpha) > 255) return Raise(314);
  s->alpha = alpha;
  SetColours(*s);
}

void SetSpriteDiffuse(int32_t sprite, int32_t red, int32_t green, int32_t blue) {
  SpriteRecord* s = Find(sprite);
  if (!s) return;
  if (static_cast<uint32_t>(red) > 255 || static_cast<uint32_t>(green) > 255 || static_cast<uint32_t>(blue) > 255)
    return Raise(315);
  s->red = red;
  s->green = green;
  s->blue = blue;
  SetColours(*s);
}

int32_t SpriteWidth(int32_t sprite) {
  SpriteRecord* s = Find(sprite);
  if (!s) return -1;
  // Cuts off the fraction as PlaceQuad does: width 33 at scale 1.5 reports 49.
  return s->fixedWidth != 0 ? s->fixedWidth : static_cast<int32_t>(static_cast<float>(s->width) * s->xScale);
}

int32_t SpriteHeight(int32_t sprite) {
  SpriteRecord* s = Find(sprite);
  if (!s) return -1;
  // Tests fixedWidth on purpose, the same switch PlaceQuad uses for both dimensions.
  return s->fixedWidth != 0 ? s->fixedHeight : static_cast<int32_t>(static_cast<float>(s->height) * s->yScale);
}

void SizeSprite(int32_t sprite, int32_t width, int32_t height) {
  SpriteRecord* s = Find(sprite);
  if (!s) return;
  if (width < 0 || height < 0) return Raise(312);
  s->fixedWidth = width;
  s->fixedHeight = height;
  s->width = width;
  s->height = height;
  // The scales become the size divided by 100, so SpriteScaleX reports 50 for a sprite sized 50
  // wide. They do not affect drawing while the fixed width is nonzero.
  s->xScale = static_cast<float>(width) / 100.0f;
  s->yScale = static_cast<float>(height) / 100.0f;
  PlaceQuad(*s, s->x, s->y);
}

void ScaleSprite(int32_t sprite, float percent) {
  SpriteRecord* s = Find(sprite);
  if (!s) return;
  // Written as a negated range so that NaN, which fails every comparison, is rejected too.
  if (!(percent >= 0 && percent <= 250000)) return Raise(311);
  s->fixedWidth = s->fixedHeight = 0;
  // SizeSprite overwrites width and height, so the image's own size is fetched again before
  // scaling. Sheet sprites are left out, since the image's size is that of all cells together.
  if (s->frameMode == 0 && s->image > 0) {
    s->width = ImageWidth(s->image);
    s->height = ImageHeight(s->image);
  }
  s->xScale = s->yScale = percent / 100.0f;
  PlaceQuad(*s, s->x, s->y);
}

void StretchSprite(int32_t sprite, int32_t xPercent, int32_t yPercent) {
  SpriteRecord* s = Find(sprite);
  if (!s) return;
  if (xPercent < 0 || xPercent > 250000 || yPercent < 0 || yPercent > 250000) return Raise(311);
  // Unlike ScaleSprite, this keeps the current width and height as the base: a sprite sized 200
  // wide and then stretched to 50 percent becomes 100 wide.
  s->fixedWidth = s->fixedHeight = 0;
  s->xScale = static_cast<float>(xPercent) / 100.0f;
  s->yScale = static_cast<float>(yPercent) / 100.0f;
  PlaceQuad(*s, s->x, s->y);
}

void SetSpritePriority(int32_t sprite, int32_t priority) {
  if (SpriteRecord* s = Find(sprite)) s->priority = priority;
}

void SetSpriteImage(int32_t sprite, int32_t image) {
  SpriteRecord* s = Find(sprite);
  if (!s) return;
  platform::Texture* texture = InRange(image) ? ImageTexture(image) : nullptr;
  // Nothing has been changed yet, so a refused image leaves the old one showing.
  if (!texture) return Raise(501);
  s->image = image;
  s->texture = texture;
  s->uScale = ImageUScale(image);
  s->vScale = ImageVScale(image);
  // The sprite keeps its width and height, and the new image is stretched into them. PlaceSprite,
  // in contrast, takes over the new image's size.
  SetTextureCoordinates(*s);
}

int32_t SpriteX(int32_t sprite) {
  SpriteRecord* s = Find(sprite);
  // The fraction is cut off. As -1 can also be a real position, only the raised error tells a
  // missing sprite apart.
  return s ? static_cast<int32_t>(s->x) : -1;
}
int32_t SpriteY(int32_t sprite) {
  SpriteRecord* s = Find(sprite);
  return s ? static_cast<int32_t>(s->y) : -1;
}
int32_t SpriteScaleX(int32_t sprite) {
  SpriteRecord* s = Find(sprite);
  return s ? static_cast<int32_t>(s->xScale * 100.0f) : -1;
}
int32_t SpriteScaleY(int32_t sprite) {
  SpriteRecord* s = Find(sprite);
  return s ? static_cast<int32_t>(s->yScale * 100.0f) : -1;
}
int32_t SpriteAlpha(int32_t sprite) {
  SpriteRecord* s = Find(sprite);
  return s ? s->alpha : -1;
}
int32_t SpriteVisible(int32_t sprite) {
  SpriteRecord* s = Find(sprite);
  return s ? (s->visible ? 1 : 0) : -1;
}

void OffsetSprite(int32_t sprite, int32_t x, int32_t y) {
  SpriteRecord* s = Find(sprite);
  if (!s) return;
  // The offset is subtracted from the position, so a positive one moves the picture left and up
  // and names the point inside it that sits on x, y.
  s->offsetX = x;
  s->offsetY = y;
  PlaceQuad(*s, s->x, s->y);
}

void CloneSprite(int32_t sprite, int32_t target) {
  SpriteRecord* s = Find(sprite);
  if (!s) return;
  if (!InRange(target)) return Raise(301);
  if (M().sprites.Contains(target)) return Raise(321);
  // Copies everything, including corners, animation progress and the last hit. The two sprites are
  // independent afterwards.
  M().sprites.Add(target, std::make_unique<SpriteRecord>(*s));
}

void MirrorSprite(int32_t sprite) {
  SpriteRecord* s = Find(sprite);
  if (!s) return;
  s->mirrored = !s->mirrored;
  Rebuild(*s);
}

void FlipSprite(int32_t sprite) {
  SpriteRecord* s = Find(sprite);
  if (!s) return;
  s->flipped = !s->flipped;
  Rebuild(*s);
}

void MoveSprite(int32_t sprite, float distance) {
  SpriteRecord* s = Find(sprite);
  if (!s) return;
  float radians = s->angle * 0.017453292f;
  // Angle 0 moves up the screen and 90 moves right. The position keeps its fraction although the
  // corners are cut to whole pixels, so two moves of 0.5 add up to one pixel.
  s->x += std::sin(radians) * distance;
  s->y -= std::cos(radians) * distance;
  PlaceQuad(*s, s->x, s->y);
}

namespace {
// Shows one frame for SetSpriteFrame and PlaySprite: a cell of the sheet, or for plain sprites
// another image.
void ShowFrame(SpriteRecord& s, int32_t frame) {
  if (frame > kMaxNumber) return Raise(501);
  // Callers count from 1, cells from 0. Frame 0 is left alone, so 0 and 1 both show the first
  // cell.
  if (!M().zeroBasedFrames && frame > 0) frame -= 1;
  if (s.frameMode == 1) {
    if (frame > s.frameCount || frame < 0) return;
    s.previousFrame = s.currentFrame;
    s.currentFrame = frame;
    s.width = s.frameWidth;
    s.height = s.frameHeight;
    // Only the texture coordinates are redone here; the corners follow at the next placement.
    SetTextureCoordinates(s);
    return;
  }
  // A plain sprite shows the image of that number when it exists.
  int32_t image = frame + (M().zeroBasedFrames ? 0 : 1);
  // The image number undoes the subtraction above, so frame 5 shows image 5. If that image is
  // missing, the sprite keeps its present one and no error is raised.
  if (platform::Texture* texture = ImageTexture(image)) {
    s.image = image;
    s.texture = texture;
  }
}
}  // namespace

void SetSpriteFrame(int32_t sprite, int32_t frame) {
  SpriteRecord* s = Find(sprite);
  if (!s) return;
  // Stops a running animation, so the next PlaySprite call begins again at its first frame.
  s->animationStarted = false;
  ShowFrame(*s, frame);
}

void SetSpriteTextureCoordinates(int32_t sprite, int32_t vertex, float u, float v) {
  SpriteRecord* s = Find(sprite);
  if (!s) return;
  if (static_cast<uint32_t>(vertex) > 3) return Raise(317);
  // Lasts until the coordinates are worked out again, for example by PlaceSprite, MirrorSprite,
  // SetSpriteImage or a frame change.
  s->quad[vertex].u = u;
  s->quad[vertex].v = v;
}

// Meant to be called repeatedly: each call moves the animation on by at most one frame, once the
// delay has passed. The first call only sets the starting frame, and showing begins with a later
// call.
void PlaySprite(int32_t sprite, int32_t first, int32_t last, int32_t delay) {
  SpriteRecord* s = Find(sprite);
  if (!s) return;
  if (!InRange(first) || !InRange(last)) return Raise(501);
  if (static_cast<uint32_t>(delay) > static_cast<uint32_t>(kMaxNumber)) return Raise(316);
  s->firstFrame = first - 1;
  s->lastFrame = last - 1;
  s->delay = delay;
  if (!s->animationStarted) {
    s->currentFrame = s->firstFrame;
    s->animationStarted = true;
    return;
  }
  if (s->currentFrame > s->frameCount && s->frameMode == 1) return Raise(501);
  s->currentTime = platform::Milliseconds();
  // The unsigned difference stays right when the millisecond counter wraps round to 0. More than
  // the delay must have passed: with a delay of 100, the step comes at 101.
  if (s->currentTime - s->lastStepTime <= static_cast<uint32_t>(s->delay)) return;
  int32_t showing = s->currentFrame;
  // The frame held here already counts from 0, so ShowFrame must not subtract 1. A plain sprite
  // needs an image number, hence the + 1 in the call.
  M().zeroBasedFrames = true;
  ShowFrame(*s, s->frameMode == 1 ? showing : showing + 1);
  M().zeroBasedFrames = false;
  if (s->frameMode == 1) {
    s->width = s->frameWidth;
    s->height = s->frameHeight;
  }
  // Replaces what ShowFrame stored: previousFrame is now the frame on screen and currentFrame the
  // one to show next. For frames 1 to 4, currentFrame runs 0, 1, 2, 3 and then returns to 0.
  s->previousFrame = showing;
  s->currentFrame = showing >= s->lastFrame ? s->firstFrame : showing + 1;
  s->lastStepTime = s->currentTime;
}

void CreateAnimatedSprite(int32_t sprite, const char* file, int32_t columns, int32_t rows, int32_t image) {
  if (!InRange(sprite)) return Raise(301);
  if (M().sprites.Contains(sprite)) return Raise(321);
  if (!InRange(columns)) return Raise(318);
  if (!InRange(rows)) return Raise(319);
  if (!InRange(image)) return Raise(320);
  const core::ImageEntries* images = Images();
  if (!images || !images->LoadImageEntry) return Raise(300);
  // Frees the image number first, so that the sheet replaces whatever it held.
  if (images->DeleteImage) images->DeleteImage(image);
  images->LoadImageEntry(file, image, 1, 0);
  // Success of the load is judged by whether the image now has a texture.
  if (!ImageTexture(image)) return Raise(300);
  // Far off screen, so the sprite is culled until the program positions it.
  PlaceSprite(sprite, -1000000.0f, -1000000.0f, image);
  SpriteRecord* s = M().sprites.Find(sprite);
  if (!s) return Raise(300);
  s->frameMode = 1;
  // Whole-number division: a sheet 130 wide with 4 columns gives cells of 32, and the 2 pixels
  // left over are not counted.
  s->frameWidth = ImageWidth(image) / columns;
  s->frameHeight = ImageHeight(image) / rows;
  s->uScale = ImageUScale(image);
  s->vScale = ImageVScale(image);
  s->frameCount = columns * rows;
  s->currentFrame = s->previousFrame = 0;
  s->columns = columns;
  s->rows = rows;
  // Needs the frame fields set above. It selects the first cell, and SizeSprite then fixes the
  // size to one cell and places the corners.
  SetSpriteFrame(sprite, 1);
  SizeSprite(sprite, s->frameWidth, s->frameHeight);
}

int32_t SpriteImage(int32_t sprite) {
  SpriteRecord* s = Find(sprite);
  return s ? s->image : -1;
}
int32_t SpriteMirrored(int32_t sprite) {
  SpriteRecord* s = Find(sprite);
  return s && s->mirrored ? 1 : 0;
}
int32_t SpriteFlipped(int32_t sprite) {
  SpriteRecord* s = Find(sprite);
  return s && s->flipped ? 1 : 0;
}
int32_t SpriteOffsetX(int32_t sprite) {
  SpriteRecord* s = Find(sprite);
  return s ? s->offsetX : -1;
}
int32_t SpriteOffsetY(int32_t sprite) {
  SpriteRecord* s = Find(sprite);
  return s ? s->offsetY : -1;
}

// Compares bounding boxes, not pixels, and ignores the visible flag, so hidden sprites collide
// too. With a positive other it answers 1 or 0, and a missing other gives 0 without an error.
// Otherwise it returns the number of a touching sprite, or 0.
int32_t SpriteCollision(int32_t sprite, int32_t other) {
  SpriteRecord* s = Find(sprite);
  if (!s) return 0;
  if (s->image <= 0) return 0;
  Bounds mine = QuadBounds(*s);
  if (other > 0) {
    SpriteRecord* o = M().sprites.Find(other);
    return o && o->image > 0 && Overlap(mine, QuadBounds(*o)) ? 1 : 0;
  }
  int32_t found = 0;
  M().sprites.ForEach([&](int32_t id, SpriteRecord* o) {
    // ForEach visits all sprites, so the test of found keeps the first match and skips the work
    // for the rest.
    if (!found && id != sprite && o->image > 0 && Overlap(mine, QuadBounds(*o))) found = id;
  });
  return found;
}

int32_t SpriteHit(int32_t sprite, int32_t other) {
  SpriteRecord* s = Find(sprite);
  if (!s) return 0;
  int32_t result = SpriteCollision(sprite, other);
  // Reports only the start of a contact: collision results 0, 7, 7, 0, 7 come back as 0, 7, 0, 0,
  // 7. There is one memory per sprite, shared by calls with different values of other.
  int32_t reported = s->lastHit == 0 && result > 0 ? result : 0;
  s->lastHit = result;
  return reported;
}

float SpriteAngle(int32_t sprite) {
  SpriteRecord* s = Find(sprite);
  if (s) return s->angle;
  // A missing sprite yields the float whose bits are those of the integer -1. That is a NaN, so
  // comparing it with -1 or with itself is false.
  float bits;
  int32_t minusOne = -1;
  std::memcpy(&bits, &minusOne, sizeof bits);
  return bits;
}

int32_t SpriteRed(int32_t sprite) {
  SpriteRecord* s = Find(sprite);
  return s ? s->red : -1;
}
int32_t SpriteGreen(int32_t sprite) {
  SpriteRecord* s = Find(sprite);
  return s ? s->green : -1;
}
int32_t SpriteBlue(int32_t sprite) {
  SpriteRecord* s = Find(sprite);
  return s ? s->blue : -1;
}

int32_t SpriteFrame(int32_t sprite) {
  SpriteRecord* s = Find(sprite);
  if (!s) return -1;
  // While PlaySprite runs, currentFrame is already the next frame, so previousFrame is the one
  // showing. Adding 1 returns to counting from 1.
  if (s->frameMode == 1) return (s->animationStarted ? s->previousFrame : s->currentFrame) + 1;
  return s->image;
}

// Copies the corners as they stand and raises no error for a missing sprite; out is then left
// untouched.
bool SpriteQuad(int32_t sprite, Vertex out[4]) {
  SpriteRecord* s = M().sprites.Find(sprite);
  if (!s) return false;
  std::copy(s->quad, s->quad + 4, out);
  return true;
}

int32_t BackdropMode() { return M().backdropMode; }
// Refers to the live list, which the next DrawAllSprites call overwrites.
const std::vector<int32_t>& LastDrawOrder() { return M().lastDrawOrder; }

// Fills the sprite part of the link table, through which other modules call in here without
// linking to these functions directly.
void FillEntries(core::ModuleLinkTable& links) {
  core::SpriteEntries& e = links.sprite;
  e.Constructor = &Constructor;
  e.Destructor = &Destructor;
  e.SetErrorHandler = &SetErrorHandler;
  e.PassCoreData = &PassCoreData;
  e.RefreshD3D = &RefreshD3D;
  e.SaveBackdrop = &SaveBackdrop;
  e.DrawAllSprites = &DrawAllSprites;
  e.RestoreBackdrop = &RestoreBackdrop;
  e.PasteImage = &PasteImageHook;
  e.ImagesChanged = &ImagesChanged;
  e.DrawTextureRect = &DrawTextureRect;
}

}  // namespace engine::sprite
