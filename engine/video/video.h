#pragma once
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "engine/core/core_data.h"
#include "engine/core/module_link_table.h"

// The video library: 32 numbered video slots ("animations", 1 to 32) played
// to the screen or into an image. This system opens no video files: the open
// step fails for every file (2002), so no slot is ever loaded and the
// commands that need a loaded slot raise 2004. Below the open step the
// library is complete: a slot that holds an open video plays, loops, pauses
// and shows it, and its texture renderer turns decoded frames into textures.
//
// Errors (stored, not shown): 2001 animation number outside 1 to 32; 2002
// the file did not open; 2004 the slot holds no video; 2007 play failed;
// 2008 stop or pause failed; 501 target image number outside 1 to
// 22,000,000. Queries return 0 on an error.
namespace engine::video {

// ---- Textures ----

// Texture formats by their device numbers.
enum class TextureFormat : uint32_t { kUnknown = 0, kA8R8G8B8 = 21, kX8R8G8B8 = 22, kR5G6B5 = 23, kA1R5G5B5 = 25 };

// Level 0 of a locked texture.
struct LockedLevel {
  uint8_t* bits = nullptr;
  int32_t pitch = 0;  // bytes from one row to the next
  int32_t width = 0, height = 0;
  TextureFormat format = TextureFormat::kUnknown;
};

// Copies a decoded frame into a locked texture level. The frame holds rows
// bottom-up (its last row is the top of the picture), 3 bytes per pixel in
// the order blue, green, red, rows sourcePitch bytes apart. A video larger
// than the level is sampled down to it; a smaller one fills its corner.
// A8R8G8B8 receives blue, green, red and alpha 255; A1R5G5B5 receives
// 0x8000 + red / 8 x 1024 + green / 8 x 32 + blue / 8. False (nothing
// written) for other formats or sizes that do not fit the frame.
bool CopyFrame(const uint8_t* frame, size_t frameBytes, int32_t videoWidth, int32_t videoHeight, int32_t sourcePitch,
               const LockedLevel& dest);

struct Rect {
  int32_t left = 0, top = 0, right = 0, bottom = 0;
};

// Scales a whole video texture (its video part, videoWidth x videoHeight)
// into a rectangle of an image texture. 4-byte targets take the source
// value; 2-byte targets take 0x8000 + r x 1024 + g x 32 + b with each 8-bit
// channel divided by 8.3, or the 16-bit source value. The rectangle is
// clipped to the target. False when a format has neither 2 nor 4 bytes.
bool CopyToImage(const LockedLevel& source, int32_t videoWidth, int32_t videoHeight, const LockedLevel& dest,
                 const Rect& rect);

// What the video library needs of the image and sprite libraries; a null
// member means the step that needs it does nothing. Tests may set their own.
struct TextureLink {
  // A texture of at least w x h, one level, A8R8G8B8 requested.
  void* (*CreateTexture)(int32_t width, int32_t height) = nullptr;
  void (*ReleaseTexture)(void* texture) = nullptr;
  bool (*LockLevel0)(void* texture, bool readOnly, LockedLevel* out) = nullptr;
  void (*UnlockLevel0)(void* texture) = nullptr;
  void* (*GetImageTexture)(int32_t image) = nullptr;
  int32_t (*ImageExists)(int32_t image) = nullptr;
  int32_t (*ImageWidth)(int32_t image) = nullptr;
  int32_t (*ImageHeight)(int32_t image) = nullptr;
  void (*MakeImage)(int32_t image, int32_t width, int32_t height) = nullptr;
  void (*DeleteImage)(int32_t image) = nullptr;
  // The sprite library's hook: draws part (u, v scales) of a texture at a screen rectangle.
  void (*DrawTextureRect)(void* texture, float uScale, float vScale, const Rect& rect) = nullptr;
};
void SetTextureLink(const TextureLink& link);
// The link through the image and sprite libraries' entries and the display's
// device (PassCoreData binds it).
void BindTextureLink();

// Receives decoded frames (on the playback thread) and keeps the newest; the
// main thread copies it into the renderer's texture.
class TextureRenderer {
 public:
  TextureRenderer() = default;
  ~TextureRenderer();
  TextureRenderer(const TextureRenderer&) = delete;
  TextureRenderer& operator=(const TextureRenderer&) = delete;

  // Takes the video's size (a negative height counts as positive) and makes
  // the texture. False when no texture is made or its format is neither
  // A8R8G8B8 nor A1R5G5B5.
  bool SetMediaType(int32_t width, int32_t height);
  // Keeps a frame: source pitch x height bytes (a shorter sample is refused).
  bool RenderSample(const uint8_t* data, size_t size);
  // Copies the newest frame into the texture; false when the texture would
  // not lock (nothing happens before the first frame).
  bool CopyToTexture();

  void* Texture() const { return texture_; }
  int32_t VideoWidth() const { return width_; }
  int32_t VideoHeight() const { return height_; }
  float UScale() const { return uScale_; }
  float VScale() const { return vScale_; }

 private:
  int32_t width_ = 0, height_ = 0, pitch_ = 0;
  void* texture_ = nullptr;
  float uScale_ = 1.0f, vScale_ = 1.0f;
  std::mutex frameMutex_;  // the playback thread writes the frame the main thread reads
  std::vector<uint8_t> frame_;
};

// ---- The open step ----

// The playback controls of an open video.
class Playback {
 public:
  virtual ~Playback() = default;
  virtual bool Run() = 0;
  virtual bool Stop() = 0;
  virtual bool Pause() = 0;
  virtual void SetPosition(double seconds) = 0;
  virtual void SetRate(double rate) = 0;
  virtual void SetVolume(int32_t level) = 0;  // hundredths of a decibel, -10,000 to 0
  // One pending event, without waiting: true when it is the end of the video.
  virtual bool TakeCompletionEvent() = 0;
  virtual int64_t CurrentPosition() { return 0; }  // media time (100 ns)
  virtual int64_t StopPosition() { return 0; }
  virtual int32_t DvdChapterCount(int32_t) { return -1; }  // -1: no DVD
  virtual void PlayDvdChapter(int32_t, int32_t) {}
};

struct OpenedVideo {
  std::unique_ptr<Playback> playback;
  std::unique_ptr<TextureRenderer> renderer;
  int32_t width = 0, height = 0;
};
// Opens a file (a host path) into playback; false when it cannot. The
// library's own step opens nothing.
using OpenStep = bool (*)(const char* hostPath, OpenedVideo* out);
void SetOpenStep(OpenStep step);  // null: the library's own

// ---- Module entries ----
int32_t Constructor();
void Destructor();
void SetErrorHandler(engine::core::ErrorHandlerState* state);
void PassCoreData(engine::core::CoreData* core);
void RefreshD3D(int32_t mode);  // 0 closes every slot; 1 clears the tables
void Update();                  // per frame: frames, end of video, showing
void Freeze();                  // stops the frame copies
void FillEntries(engine::core::ModuleLinkTable& links);

// ---- Commands ----
void LoadAnimation(const char* file, int32_t animation);
void ReloadAnimation(int32_t animation);
void DeleteAnimation(int32_t animation);
void PlayAnimation(int32_t animation, int32_t unused, int32_t left, int32_t top, int32_t right, int32_t bottom);
void PlayAnimationAt(int32_t animation, int32_t left, int32_t top);
void PlayAnimationRect(int32_t animation, int32_t left, int32_t top, int32_t right, int32_t bottom);
void PlayAnimationToImage(int32_t animation, int32_t image, int32_t left, int32_t top, int32_t right, int32_t bottom);
void ReplayAnimation(int32_t animation);
void LoopAnimation(int32_t animation);
void LoopAnimationRect(int32_t animation, int32_t unused, int32_t left, int32_t top, int32_t right, int32_t bottom);
void PlaceAnimation(int32_t animation, int32_t left, int32_t top, int32_t right, int32_t bottom);
void StopAnimation(int32_t animation);
void PauseAnimation(int32_t animation);
void ResumeAnimation(int32_t animation);
void SetAnimationVolume(int32_t animation, int32_t volume);
void SetAnimationSpeed(int32_t animation, int32_t speed);
void PlayDVDChapter(int32_t animation, int32_t title, int32_t chapter);
int32_t DVDChapterCount(int32_t animation, int32_t title);

// ---- Queries ----
int32_t AnimationExists(int32_t animation);
int32_t AnimationPlaying(int32_t animation);
int32_t AnimationPaused(int32_t animation);
int32_t AnimationLooping(int32_t animation);
int32_t AnimationVolume(int32_t animation);
int32_t AnimationSpeed(int32_t animation);
int32_t AnimationPositionX(int32_t animation);
int32_t AnimationPositionY(int32_t animation);
int32_t AnimationWidth(int32_t animation);
int32_t AnimationHeight(int32_t animation);
int64_t AnimationCurrentPosition(int32_t animation);
int64_t AnimationStopPosition(int32_t animation);

}  // namespace engine::video
