/*
 * Plays videos under the numbers 1 to 32 and shows them on the screen or inside an image.
 * LoadAnimation has the bound open step produce a playback and, where offered, a texture renderer,
 * and keeps both in a slot. RenderSample stores the newest frame; Update then copies it to the
 * slot's texture once per frame and draws that texture or copies it on into the target image. All
 * state sits in one module record, and textures are reached only through the link that
 * PassCoreData binds, so PassCoreData has to run before videos with a picture are loaded.
 */
#include "engine/video/video.h"

#include <algorithm>
#include <cstring>
#include <optional>
#include <string>

#include "platform/fs.h"

namespace engine::video {
namespace {

constexpr int32_t kSlotCount = 33;  // numbers 1 to 32; entry 0 is stepped but never loaded
// Highest image number PlayAnimationToImage accepts; anything outside 1 to this raises 501.
constexpr int32_t kMaxImage = 22000000;

// What the query commands report. loaded is set to 1 only by LoadAnimation, and only together with
// a playback in the slot of the same number.
struct AnimationStatus {
  uint8_t loaded = 0, playing = 0, paused = 0, looping = 0;
  int32_t volume = 0, speed = 0;
};

// The working side of an animation. remembered holds the rectangle as the caller gave it, while
// current is the one being shown, with zero edges already replaced by the video's size.
// videoTexture is owned by renderer and targetTexture by the image library, so the slot releases
// neither itself.
struct AnimationSlot {
  std::string fileName;
  std::unique_ptr<Playback> playback;  // null: no media control
  std::unique_ptr<TextureRenderer> renderer;
  void* videoTexture = nullptr;
  float uScale = 1.0f, vScale = 1.0f;
  Rect current;
  int32_t videoWidth = 0, videoHeight = 0;
  bool eventsOn = false;
  bool slotLooping = false;
  Rect remembered;
  int32_t targetImage = 0;
  void* targetTexture = nullptr;
};

struct VideoModule {
  engine::core::ErrorHandlerState* errors = nullptr;
  engine::core::CoreData* core = nullptr;
  TextureLink link;
  OpenStep open = nullptr;
  // Set by Freeze and cleared only by Constructor. While set, the textures keep their last picture
  // but Update goes on drawing them.
  bool frozen = false;
  AnimationStatus status[kSlotCount];
  AnimationSlot slots[kSlotCount];
  // No slot above this number has held a playback since the tables were
  // cleared (the frame's update looks no further).
  int32_t highestOpened = 0;
};

// Built on first use, so the entries can be called in any order without relying on static
// initialisation.
VideoModule& M() {
  static VideoModule module;
  return module;
}

// Only stores the code; the caller must still return by itself. Before SetErrorHandler has been
// given a state, errors are dropped silently.
void Raise(int32_t code) {
  if (M().errors) M().errors->code = code;
}

// 0 marks a format the copies can't handle; LevelUsable turns that into a refusal.
int BytesPerPixel(TextureFormat format) {
  switch (format) {
    case TextureFormat::kA8R8G8B8:
    case TextureFormat::kX8R8G8B8: return 4;
    case TextureFormat::kR5G6B5:
    case TextureFormat::kA1R5G5B5: return 2;
    default: return 0;
  }
}

// Guards the pixel loops. The pitch test is done in 64 bits and also rejects a negative pitch: a
// level 512 wide with 4 bytes per pixel needs at least 2048.
bool LevelUsable(const LockedLevel& level) {
  int bpp = BytesPerPixel(level.format);
  return level.bits && bpp && level.width > 0 && level.height > 0 &&
         static_cast<int64_t>(level.pitch) >= static_cast<int64_t>(level.width) * bpp;
}

bool InRange(int32_t a) { return a >= 1 && a <= 32; }

// The slot of a loaded animation; raises 2001 or 2004 and returns null otherwise.
AnimationSlot* FindLoaded(int32_t a) {
  if (!InRange(a)) {
    Raise(2001);
    return nullptr;
  }
  if (!M().status[a].loaded) {
    Raise(2004);
    return nullptr;
  }
  return &M().slots[a];
}

// Resets the slot but not its status, so callers must clear loaded themselves. The playback is
// stopped and destroyed before the renderer, so one that still delivers samples never outlives
// their receiver.
void CloseSlot(int32_t a) {
  VideoModule& m = M();
  AnimationSlot& s = m.slots[a];
  if (s.playback) s.playback->Stop();
  s.playback.reset();
  s.renderer.reset();
  s = AnimationSlot{};
}

// Dropping the slots destroys their playbacks and renderers without a Stop call; use CloseSlot
// first where a playback may still be running.
void ClearTables() {
  VideoModule& m = M();
  for (int32_t a = 0; a < kSlotCount; ++a) {
    m.status[a] = AnimationStatus{};
    m.slots[a] = AnimationSlot{};
  }
  m.highestOpened = 0;
}

// Stands in until SetOpenStep binds a real one; each load then ends in error 2002.
bool DefaultOpen(const char*, OpenedVideo*) { return false; }

// Every play operation. Without a rectangle the remembered one is used.
bool Play(int32_t a, const Rect* rect, bool loop, bool report) {
  AnimationSlot* s = FindLoaded(a);
  if (!s) return false;
  // Stored before the playback test, so a later replay or loop uses this rectangle even if the
  // play fails here.
  if (rect) s->remembered = *rect;
  Rect r = s->remembered;
  if (!s->playback) {
    if (report) Raise(2007);
    return false;
  }
  // Right and bottom both 0 ask for the video's own size: 10, 20, 0, 0 with a 320 x 240 video
  // becomes 10, 20, 330, 260. Only the local copy changes; remembered keeps its zeros.
  if (r.right == 0 && r.bottom == 0) {
    r.right = r.left + s->videoWidth;
    r.bottom = r.top + s->videoHeight;
  }
  // targetImage is left alone, so a replay of a video sent to an image goes on filling that image.
  s->current = r;
  s->eventsOn = true;
  s->playback->SetPosition(0.0);
  s->playback->Run();
  AnimationStatus& st = M().status[a];
  st.playing = 1;
  st.paused = 0;
  st.looping = loop ? 1 : 0;
  s->slotLooping = loop;
  return true;
}

// Copies the newest frame into the target image's rectangle.
void CopyIntoTarget(AnimationSlot& s) {
  const TextureLink& link = M().link;
  if (!link.LockLevel0 || !link.UnlockLevel0 || !link.ImageWidth || !link.ImageHeight) return;
  // targetTexture is null while PlayAnimationToImage has found no image, and the copy is then
  // skipped.
  if (!s.videoTexture || !s.targetTexture) return;
  // An image can be smaller than the texture holding it, so the edges are scaled by texture size
  // over image size: in an image 300 wide on a texture 512 wide, left 150 becomes 256. The
  // products are 64-bit to avoid overflow.
  int32_t imageW = link.ImageWidth(s.targetImage), imageH = link.ImageHeight(s.targetImage);
  if (imageW <= 0 || imageH <= 0) return;
  LockedLevel source, dest;
  if (!link.LockLevel0(s.videoTexture, true, &source)) return;
  if (!link.LockLevel0(s.targetTexture, false, &dest)) {
    // The source is already locked here and has to be released on this path as well.
    link.UnlockLevel0(s.videoTexture);
    return;
  }
  // The rectangle in image pixels lands on the picture's part of the texture.
  Rect r{static_cast<int32_t>(static_cast<int64_t>(s.current.left) * dest.width / imageW),
         static_cast<int32_t>(static_cast<int64_t>(s.current.top) * dest.height / imageH),
         static_cast<int32_t>(static_cast<int64_t>(s.current.right) * dest.width / imageW),
         static_cast<int32_t>(static_cast<int64_t>(s.current.bottom) * dest.height / imageH)};
  CopyToImage(source, s.videoWidth, s.videoHeight, dest, r);
  link.UnlockLevel0(s.targetTexture);
  link.UnlockLevel0(s.videoTexture);
}

}  // namespace

// ---- Frame copies ----

bool CopyFrame(const uint8_t* frame, size_t frameBytes, int32_t videoWidth, int32_t videoHeight, int32_t sourcePitch,
               const LockedLevel& dest) {
  // All refusals come before the first write, so a false return leaves the destination as it was.
  if (!frame || videoWidth <= 0 || videoHeight <= 0 || !LevelUsable(dest)) return false;
  if (dest.format != TextureFormat::kA8R8G8B8 && dest.format != TextureFormat::kA1R5G5B5) return false;
  // A row needs 3 bytes per pixel and the buffer must hold every row at the given pitch; the loops
  // below rely on both.
  if (static_cast<int64_t>(sourcePitch) < static_cast<int64_t>(videoWidth) * 3 ||
      static_cast<uint64_t>(sourcePitch) * static_cast<uint64_t>(videoHeight) > frameBytes) {
    return false;
  }
  // A picture larger than the texture is shrunk by skipping pixels, a smaller one is copied one to
  // one and never enlarged. With 640 columns into 512, column 511 reads source column 511 * 640 /
  // 512 = 638.
  const int32_t copyW = std::min(videoWidth, dest.width);
  const int32_t copyH = std::min(videoHeight, dest.height);
  for (int32_t y = 0; y < copyH; ++y) {
    const int64_t sy = static_cast<int64_t>(y) * videoHeight / copyH;
    // The frame is stored bottom row first, so the row is counted from the end: with 480 rows, y 0
    // reads row 479.
    const uint8_t* srcRow = frame + static_cast<size_t>(videoHeight - 1 - sy) * static_cast<size_t>(sourcePitch);
    uint8_t* dstRow = dest.bits + static_cast<size_t>(y) * static_cast<size_t>(dest.pitch);
    for (int32_t x = 0; x < copyW; ++x) {
      const uint8_t* p = srcRow + static_cast<size_t>(static_cast<int64_t>(x) * videoWidth / copyW) * 3;
      const uint8_t b = p[0], g = p[1], r = p[2];
      if (dest.format == TextureFormat::kA8R8G8B8) {
        uint8_t* d = dstRow + static_cast<size_t>(x) * 4;
        d[0] = b;
        d[1] = g;
        d[2] = r;
        d[3] = 255;
      } else {
        // Five bits per colour below a set top bit, which is the alpha: white gives 0x8000 + 31 *
        // 1024 + 31 * 32 + 31 = 0xFFFF.
        uint16_t v = static_cast<uint16_t>(0x8000 + (r / 8) * 1024 + (g / 8) * 32 + b / 8);
        std::memcpy(dstRow + static_cast<size_t>(x) * 2, &v, 2);
      }
    }
  }
  return true;
}

bool CopyToImage(const LockedLevel& source, int32_t videoWidth, int32_t videoHeight, const LockedLevel& dest,
                 const Rect& rect) {
  if (!LevelUsable(source) || !LevelUsable(dest)) return false;
  const int srcBpp = BytesPerPixel(source.format), dstBpp = BytesPerPixel(dest.format);
  // The picture fills at most the whole texture, since CopyFrame shrinks larger ones to fit; a 640
  // wide video on a 512 wide texture is read as 512 columns.
  videoWidth = std::min(videoWidth, source.width);
  videoHeight = std::min(videoHeight, source.height);
  const int32_t rectW = rect.right - rect.left, rectH = rect.bottom - rect.top;
  // Nothing to copy counts as success, unlike an unusable level.
  if (videoWidth <= 0 || videoHeight <= 0 || rectW <= 0 || rectH <= 0) return true;
  // Clips against the destination without changing the scale. With top -10 the loop starts at y
  // 10, which lands on row 0 while the source row is still worked out from y 10.
  for (int32_t y = std::max(0, -rect.top); y < rectH && rect.top + y < dest.height; ++y) {
    const int64_t sy = static_cast<int64_t>(y) * videoHeight / rectH;
    const uint8_t* srcRow = source.bits + static_cast<size_t>(sy) * static_cast<size_t>(source.pitch);
    uint8_t* dstRow = dest.bits + static_cast<size_t>(rect.top + y) * static_cast<size_t>(dest.pitch);
    for (int32_t x = std::max(0, -rect.left); x < rectW && rect.left + x < dest.width; ++x) {
      const uint8_t* s = srcRow + static_cast<size_t>(static_cast<int64_t>(x) * videoWidth / rectW) * srcBpp;
      uint8_t* d = dstRow + static_cast<size_t>(rect.left + x) * dstBpp;
      // Source and destination hold the same four bytes per pixel here, so alpha is carried over
      // too.
      if (dstBpp == 4 && srcBpp == 4) {
        std::memcpy(d, s, 4);
      } else if (dstBpp == 2 && srcBpp == 4) {
        auto five = [](uint8_t c) { return std::min(31, static_cast<int>(c / 8.3)); };
        uint16_t v = static_cast<uint16_t>(0x8000 + five(s[2]) * 1024 + five(s[1]) * 32 + five(s[0]));
        std::memcpy(d, &v, 2);
      } else if (dstBpp == 2 && srcBpp == 2) {
        std::memcpy(d, s, 2);
      }
    }
  }
  return true;
}

// Replaces the whole link, so entries left null in the new one switch the matching feature off.
void SetTextureLink(const TextureLink& link) { M().link = link; }

// ---- Texture renderer ----

TextureRenderer::~TextureRenderer() {
  if (texture_ && M().link.ReleaseTexture) M().link.ReleaseTexture(texture_);
}

bool TextureRenderer::SetMediaType(int32_t width, int32_t height) {
  const TextureLink& link = M().link;
  // A negative height gives only the row order, so its size is what counts.
  height = height < 0 ? -height : height;
  if (width <= 0 || height <= 0 || width > 16384 || height > 16384) return false;
  if (!link.CreateTexture || !link.LockLevel0 || !link.UnlockLevel0) return false;
  // The old texture goes first, so that a renderer given a new size never holds two.
  if (texture_ && link.ReleaseTexture) link.ReleaseTexture(texture_);
  width_ = width;
  height_ = height;
  // Rows of 3 bytes per pixel are padded to a multiple of 4: width 5 gives 15 bytes and a pitch of
  // 16, width 640 exactly 1920.
  pitch_ = (width * 3 + 3) & ~3;
  texture_ = link.CreateTexture(width, height);
  if (!texture_) return false;
  LockedLevel level;
  // Locked only to learn the real size and format, which may differ from what was requested.
  if (!link.LockLevel0(texture_, true, &level)) return false;
  link.UnlockLevel0(texture_);
  if (level.format != TextureFormat::kA8R8G8B8 && level.format != TextureFormat::kA1R5G5B5) return false;
  if (level.width <= 0 || level.height <= 0) return false;
  // The share of the texture the picture covers: 640 on a texture 1024 wide gives 0.625. A video
  // larger than its texture is shrunk to fill it, hence the limit of 1.
  uScale_ = std::min(1.0f, static_cast<float>(width) / static_cast<float>(level.width));
  vScale_ = std::min(1.0f, static_cast<float>(height) / static_cast<float>(level.height));
  return true;
}

// Takes a private copy, so the caller's buffer may be reused after the return. Samples shorter
// than a full picture are refused, and bytes beyond it are ignored.
bool TextureRenderer::RenderSample(const uint8_t* data, size_t size) {
  const size_t length = static_cast<size_t>(pitch_) * static_cast<size_t>(height_);
  if (!data || length == 0 || size < length) return false;
  // Shared with CopyToTexture, which must not read a frame that is half replaced.
  std::lock_guard<std::mutex> lock(frameMutex_);
  frame_.assign(data, data + length);
  return true;
}

// False only when the texture can't be locked. Being frozen, having no texture or having no frame
// yet all count as success, so Update goes on to draw what is there.
bool TextureRenderer::CopyToTexture() {
  const TextureLink& link = M().link;
  if (M().frozen || !texture_) return true;
  std::lock_guard<std::mutex> lock(frameMutex_);
  if (frame_.empty()) return true;
  LockedLevel level;
  if (!link.LockLevel0 || !link.LockLevel0(texture_, false, &level)) return false;
  CopyFrame(frame_.data(), frame_.size(), width_, height_, pitch_, level);
  link.UnlockLevel0(texture_);
  return true;
}

// ---- Module entries ----

int32_t Constructor() {
  ClearTables();
  M().frozen = false;
  return 1;
}

// CloseSlot stops each playback first; ClearTables then resets the status entries that CloseSlot
// leaves alone.
void Destructor() {
  for (int32_t a = 0; a < kSlotCount; ++a) CloseSlot(a);
  ClearTables();
}

void SetErrorHandler(engine::core::ErrorHandlerState* state) { M().errors = state; }
void PassCoreData(engine::core::CoreData* core) {
  M().core = core;
  BindTextureLink();
}

// Mode 0 stops and drops every video, mode 1 empties the tables and binds the texture link again.
// Neither reloads anything, so videos must be loaded anew afterwards.
void RefreshD3D(int32_t mode) {
  if (mode == 0) {
    for (int32_t a = 0; a < kSlotCount; ++a) CloseSlot(a);
    ClearTables();
  } else if (mode == 1) {
    ClearTables();
    PassCoreData(M().core);
  }
}

void Update() {
  VideoModule& m = M();
  for (int32_t a = 0; a <= m.highestOpened; ++a) {
    AnimationSlot& s = m.slots[a];
    if (!s.playback) continue;
    // A failed copy skips the slot for this frame, its completion test and drawing included.
    if (s.renderer && !s.renderer->CopyToTexture()) continue;
    // At the end a looping video is only set back to 0.0, with no new Run. Any other is marked as
    // not playing but keeps its slot, so its last picture is still drawn.
    if (s.eventsOn && s.playback->TakeCompletionEvent()) {
      if (m.status[a].looping) s.playback->SetPosition(0.0);
      else m.status[a].playing = 0;
    }
    if (s.targetImage == 0) {
      if (m.link.DrawTextureRect && s.videoTexture) m.link.DrawTextureRect(s.videoTexture, s.uScale, s.vScale, s.current);
    } else {
      CopyIntoTarget(s);
    }
  }
}

void Freeze() { M().frozen = true; }

void FillEntries(engine::core::ModuleLinkTable& links) {
  engine::core::VideoEntries& e = links.video;
  e.Constructor = &Constructor;
  e.Destructor = &Destructor;
  e.SetErrorHandler = &SetErrorHandler;
  e.PassCoreData = &PassCoreData;
  e.RefreshD3D = &RefreshD3D;
  e.Update = &Update;
  e.Freeze = &Freeze;
}

// Passing null brings back DefaultOpen.
void SetOpenStep(OpenStep step) { M().open = step; }

// ---- Commands ----

void LoadAnimation(const char* file, int32_t a) {
  VideoModule& m = M();
  if (!InRange(a)) return Raise(2001);
  // The old video is closed before the new file is looked at, so a failed load leaves the number
  // empty rather than keeping the former video.
  if (m.status[a].loaded) {
    CloseSlot(a);
    m.status[a].loaded = 0;
  }
  // A local buffer, because the core's path and media steps are handed a writable path. A name
  // must leave room for its closing zero or it raises 2002.
  char path[engine::core::kMaxPath] = {};
  if (!file || std::strlen(file) >= sizeof(path)) return Raise(2002);
  std::strcpy(path, file);
  engine::core::CoreData* core = m.core;
  if (core && core->ResolveMediaPath) core->ResolveMediaPath(path);
  if (core && core->UnscrambleMediaFile) core->UnscrambleMediaFile(path);
  OpenedVideo opened;
  std::optional<std::string> host = platform::fs::ResolveForRead(path);
  OpenStep open = m.open ? m.open : &DefaultOpen;
  bool ok = host && open(host->c_str(), &opened) && opened.playback;
  // Runs whether or not opening worked, so that an unscrambled file is not left behind after a
  // failure.
  if (core && core->ScrambleMediaFile) core->ScrambleMediaFile(path);
  if (!ok) return Raise(2002);

  AnimationSlot& s = m.slots[a];
  s = AnimationSlot{};
  // The name as the caller gave it, not the resolved path, so ReloadAnimation goes through the
  // same resolving again.
  s.fileName = file;
  s.playback = std::move(opened.playback);
  // Update stops at this number, so without this step a newly opened slot could be passed over.
  m.highestOpened = std::max(m.highestOpened, a);
  s.renderer = std::move(opened.renderer);
  s.videoWidth = opened.width;
  s.videoHeight = opened.height;
  if (s.renderer) {
    s.videoTexture = s.renderer->Texture();
    s.uScale = s.renderer->UScale();
    s.vScale = s.renderer->VScale();
  }
  // Loaded but not yet playing, with volume and speed reported as 100.
  m.status[a] = AnimationStatus{1, 0, 0, 0, 100, 100};
}

void ReloadAnimation(int32_t a) {
  AnimationSlot* s = FindLoaded(a);
  if (!s) return;
  // The copy is needed: LoadAnimation closes the slot, which clears fileName while the name is
  // still in use.
  std::string name = s->fileName;
  LoadAnimation(name.c_str(), a);
}

void DeleteAnimation(int32_t a) {
  if (!FindLoaded(a)) return;
  CloseSlot(a);
  M().status[a] = AnimationStatus{};
}

void PlayAnimation(int32_t a, int32_t, int32_t left, int32_t top, int32_t right, int32_t bottom) {
  Rect r{left, top, right, bottom};
  Play(a, &r, false, true);
}

// Zero right and bottom edges make Play use the video's own size. Unlike PlayAnimation, a missing
// playback is not reported.
void PlayAnimationAt(int32_t a, int32_t left, int32_t top) {
  Rect r{left, top, 0, 0};
  Play(a, &r, false, false);
}

void PlayAnimationRect(int32_t a, int32_t left, int32_t top, int32_t right, int32_t bottom) {
  Rect r{left, top, right, bottom};
  Play(a, &r, false, false);
}

void PlayAnimationToImage(int32_t a, int32_t image, int32_t left, int32_t top, int32_t right, int32_t bottom) {
  // Checked before the image number, so a bad animation raises 2001 or 2004 rather than 501.
  if (!FindLoaded(a)) return;
  if (image < 1 || image > kMaxImage) return Raise(501);
  Rect r{left, top, right, bottom};
  if (!Play(a, &r, false, true)) return;
  AnimationSlot& s = M().slots[a];
  const TextureLink& link = M().link;
  s.targetImage = image;
  s.targetTexture = nullptr;
  if (!link.ImageExists || !link.GetImageTexture) return;
  // An image too small for the right or bottom edge is deleted and made again below: a 100 x 100
  // image with right 200 and bottom 150 becomes 200 x 150. A larger one is kept with its contents.
  if (link.ImageExists(image) && link.ImageWidth && link.ImageHeight && link.DeleteImage &&
      (link.ImageWidth(image) < right || link.ImageHeight(image) < bottom)) {
    link.DeleteImage(image);
  }
  if (!link.ImageExists(image) && link.MakeImage) link.MakeImage(image, right, bottom);
  // Fetched last, since the deletion above would leave an earlier pointer without its image.
  s.targetTexture = link.GetImageTexture(image);
}

void ReplayAnimation(int32_t a) { Play(a, nullptr, false, true); }
void LoopAnimation(int32_t a) { Play(a, nullptr, true, false); }

void LoopAnimationRect(int32_t a, int32_t, int32_t left, int32_t top, int32_t right, int32_t bottom) {
  Rect r{left, top, right, bottom};
  Play(a, &r, true, false);
}

// Moves the picture without touching playback. Zero edges are not replaced by the video's size
// here, as Play would do.
void PlaceAnimation(int32_t a, int32_t left, int32_t top, int32_t right, int32_t bottom) {
  AnimationSlot* s = FindLoaded(a);
  if (!s) return;
  s->current = s->remembered = Rect{left, top, right, bottom};
}

void StopAnimation(int32_t a) {
  AnimationSlot* s = FindLoaded(a);
  if (!s) return;
  if (!s->playback) return Raise(2008);
  // Completion handling goes off before the stop, so Update won't react to an end reported
  // afterwards.
  s->eventsOn = false;
  s->playback->Stop();
  M().status[a].playing = 0;
  M().status[a].looping = 0;
}

void PauseAnimation(int32_t a) {
  AnimationSlot* s = FindLoaded(a);
  if (!s) return;
  if (!s->playback) return Raise(2008);
  s->playback->Pause();
  M().status[a].paused = 1;
}

// Runs on from the present position, whereas Play goes back to 0.0 first.
void ResumeAnimation(int32_t a) {
  AnimationSlot* s = FindLoaded(a);
  if (!s) return;
  if (s->playback) s->playback->Run();
  M().status[a].paused = 0;
}

// The status keeps the number as given and only the playback gets the limited one: 250 is reported
// as 250 but played as 100. The scale sent runs from -10000 for 0 through -5000 for 50 to 0 for
// 100.
void SetAnimationVolume(int32_t a, int32_t volume) {
  AnimationSlot* s = FindLoaded(a);
  if (!s) return;
  M().status[a].volume = volume;
  if (s->playback) s->playback->SetVolume(std::clamp(volume, 0, 100) * 100 - 10000);
}

void SetAnimationSpeed(int32_t a, int32_t speed) {
  AnimationSlot* s = FindLoaded(a);
  if (!s) return;
  M().status[a].speed = speed;
  // Percent to a factor: 50 gives 0.5, and values above 100 are held at 1.0.
  if (s->playback) s->playback->SetRate(std::clamp(speed, 0, 100) / 100.0);
}

void PlayDVDChapter(int32_t a, int32_t title, int32_t chapter) {
  AnimationSlot* s = FindLoaded(a);
  if (!s || !s->playback) return;
  // Titles 1 to 99 and chapters 1 to 999; others are ignored without an error.
  if (title < 1 || title > 99 || chapter < 1 || chapter > 999) return;
  for (int i = 0; i < 2; ++i) {
    s->playback->Stop();
    s->playback->PlayDvdChapter(title, chapter);
  }
}

// -1 means no usable animation, 0 a title outside 1 to 99. An empty number doesn't raise 2004
// here, only one out of range raises 2001.
int32_t DVDChapterCount(int32_t a, int32_t title) {
  if (!InRange(a)) {
    Raise(2001);
    return -1;
  }
  AnimationSlot& s = M().slots[a];
  if (!M().status[a].loaded || !s.playback) return -1;
  if (title < 1 || title > 99) return 0;
  return s.playback->DvdChapterCount(title);
}

// ---- Queries ----

int32_t AnimationExists(int32_t a) {
  if (!InRange(a)) {
    Raise(2001);
    return 0;
  }
  return M().status[a].loaded;
}

// Each query returns 0 after FindLoaded has raised its error, so 0 alone doesn't tell a failure
// from a real zero. The cast to void keeps the position and size queries, which don't use st, free
// of unused-variable warnings.
#define ANIMATION_QUERY(name, expr)            \
  int32_t name(int32_t a) {                    \
    AnimationSlot* s = FindLoaded(a);          \
    if (!s) return 0;                          \
    const AnimationStatus& st = M().status[a]; \
    (void)st;                                  \
    return (expr);                             \
  }
ANIMATION_QUERY(AnimationPlaying, st.playing)
ANIMATION_QUERY(AnimationPaused, st.paused)
ANIMATION_QUERY(AnimationLooping, st.looping)
ANIMATION_QUERY(AnimationVolume, st.volume)
ANIMATION_QUERY(AnimationSpeed, st.speed)
// With a right edge below 1 the video sits at 0, 0 in its own size.
ANIMATION_QUERY(AnimationPositionX, s->current.right < 1 ? 0 : s->current.left)
ANIMATION_QUERY(AnimationPositionY, s->current.right < 1 ? 0 : s->current.top)
ANIMATION_QUERY(AnimationWidth, s->current.right < 1 ? s->videoWidth : s->current.right - s->current.left)
ANIMATION_QUERY(AnimationHeight, s->current.right < 1 ? s->videoHeight : s->current.bottom - s->current.top)
#undef ANIMATION_QUERY

int64_t AnimationCurrentPosition(int32_t a) {
  AnimationSlot* s = FindLoaded(a);
  // 0 also stands for a number that failed the check, with the error already raised.
  return s && s->playback ? s->playback->CurrentPosition() : 0;
}

int64_t AnimationStopPosition(int32_t a) {
  AnimationSlot* s = FindLoaded(a);
  return s && s->playback ? s->playback->StopPosition() : 0;
}

}  // namespace engine::video
