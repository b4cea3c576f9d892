#pragma once
// The state keeping shared by both device backends: every Set call lands
// here, is compared with the stored value, and only a change reaches the
// backend's Apply hook (the state cache). Resources keep a CPU copy of their
// bytes; the backend moves them to and from the GPU.
#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <unordered_set>
#include <vector>

#include "platform/device.h"

namespace platform {

class DeviceCommon;
class TextureImpl;

enum class SurfaceKind { BackBuffer, RenderTarget, DepthStencil, Plain, TextureLevel };

class SurfaceImpl : public Surface {
 public:
  // `depth` > 1: the slices of a volume level, one after another.
  SurfaceImpl(DeviceCommon* device, SurfaceKind kind, const SurfaceDesc& desc, bool lockable, uint32_t depth = 1);
  ~SurfaceImpl() override;
  SurfaceImpl(const SurfaceImpl&) = delete;
  SurfaceImpl& operator=(const SurfaceImpl&) = delete;

  SurfaceDesc Desc() const override { return desc_; }
  Result Lock(LockedRect& out, const Rect* rect, uint32_t flags) override;
  Result Unlock() override;

  SurfaceKind Kind() const { return kind_; }
  bool IsColour() const { return kind_ != SurfaceKind::DepthStencil; }
  bool Locked() const { return locked_; }
  int32_t Pitch() const { return pitch_; }
  int32_t SlicePitch() const { return slicePitch_; }
  uint32_t Depth() const { return depth_; }
  // Volume levels: locks a box of slices (the whole level when null).
  Result LockBox(LockedBox& out, const Box* box, uint32_t flags);
  // The CPU copy, zeroed the first time it is reached unless a whole-surface
  // discard lock handed it to a caller who fills it.
  uint8_t* Bytes() { return Made(); }
  const uint8_t* Bytes() const { return Made(); }
  // Whether the CPU copy is still the zeroes the surface starts with, never
  // reached or locked (a backend may clear its own copy instead of sending them).
  bool Untouched() const { return !made_; }
  // Makes sure the CPU copy holds what the GPU has (reads back when stale).
  void SyncToCpu();
  // The GPU drew into the surface: the CPU copy is stale.
  void GpuChanged() { cpuValid_ = false; }
  void SetCpuValid(bool valid) { cpuValid_ = valid; }
  bool CpuValid() const { return cpuValid_; }

  DeviceCommon* device;
  TextureImpl* owner = nullptr;  // texture levels: the texture, and its level
  uint32_t level = 0;
  uint32_t face = 0;             // cube textures: the face
  uint32_t glName = 0;           // backend: texture (colour) or renderbuffer (depth)

 private:
  SurfaceKind kind_;
  SurfaceDesc desc_;
  bool lockable_;
  uint8_t* Made() const;

  // Allocated unset; `made_` once zeroed or filled whole by a discard lock.
  std::unique_ptr<uint8_t[]> cpu_;
  size_t cpuBytes_ = 0;
  mutable bool made_ = false;
  int32_t pitch_ = 0;
  int32_t slicePitch_ = 0;
  uint32_t depth_ = 1;
  bool cpuValid_ = true;
  bool locked_ = false;
  uint32_t lockFlags_ = 0;
  Rect lockRect_;
};

class TextureImpl : public Texture {
 public:
  TextureImpl(DeviceCommon* device, uint32_t width, uint32_t height, uint32_t levels, uint32_t usage,
              Format format, Pool pool, TextureKind kind = TextureKind::Flat, uint32_t depth = 1);
  ~TextureImpl() override;
  uint32_t LevelCount() const override { return levelCount_; }
  SurfaceDesc LevelDesc(uint32_t level) const override;
  Surface* SurfaceLevel(uint32_t level) override;
  Result LockRect(uint32_t level, LockedRect& out, const Rect* rect, uint32_t flags) override;
  Result UnlockRect(uint32_t level) override;
  TextureKind Kind() const override { return kind_; }
  Surface* CubeMapSurface(CubeFace face, uint32_t level) override;
  Result LockFace(CubeFace face, uint32_t level, LockedRect& out, const Rect* rect, uint32_t flags) override;
  Result UnlockFace(CubeFace face, uint32_t level) override;
  uint32_t LevelDepth(uint32_t level) const override;
  Result LockBox(uint32_t level, LockedBox& out, const Box* box, uint32_t flags) override;
  Result UnlockBox(uint32_t level) override;

  // Face 0's level (the only face of flat and volume textures).
  SurfaceImpl* Level(uint32_t level) { return FaceLevel(0, level); }
  SurfaceImpl* FaceLevel(uint32_t face, uint32_t level) {
    return level < levelCount_ && face < faces_ ? levels_[face * levelCount_ + level].get() : nullptr;
  }
  // Every level of every face.
  const std::vector<std::unique_ptr<SurfaceImpl>>& AllLevels() const { return levels_; }
  uint32_t Faces() const { return faces_; }
  Format TexFormat() const { return format_; }
  uint32_t Usage() const { return usage_; }

  DeviceCommon* device;
  uint32_t glName = 0;

 private:
  Format format_;
  uint32_t usage_;
  TextureKind kind_;
  uint32_t faces_ = 1;
  uint32_t levelCount_ = 0;
  std::vector<std::unique_ptr<SurfaceImpl>> levels_;  // face-major
};

class VertexDeclarationImpl : public VertexDeclaration {
 public:
  VertexDeclarationImpl(DeviceCommon* device, std::vector<VertexElement> elements);
  ~VertexDeclarationImpl() override;
  const std::vector<VertexElement>& Elements() const override { return elements_; }
  // The fixed-function view of the declaration (stride 0 when it has no
  // fixed-function form, e.g. a colour given as floats).
  const VertexLayout& Layout() const { return layout_; }
  // Bytes the elements span.
  int32_t Span() const { return span_; }

  DeviceCommon* device;

 private:
  std::vector<VertexElement> elements_;
  VertexLayout layout_;
  int32_t span_ = 0;
};

// Shader programs keep a CPU copy of nothing: the backend owns them.
class ShaderProgramImpl : public ShaderProgram {
 public:
  explicit ShaderProgramImpl(DeviceCommon* device) : device(device) {}
  ~ShaderProgramImpl() override;
  DeviceCommon* device;
};

// The lock of a buffer's CPU copy, shared by vertex and index buffers.
struct BufferLock {
  bool locked = false;
  uint32_t offset = 0, size = 0, flags = 0;
  // Checks the range and hands out a pointer into data; size 0 locks to the end.
  Result Lock(std::vector<uint8_t>& data, uint32_t offset, uint32_t size, void** out, uint32_t flags);
  // True when the unlocked range must reach the GPU copy (a write lock).
  Result Unlock(bool& upload);
};

class VertexBufferImpl final : public VertexBuffer {
 public:
  VertexBufferImpl(DeviceCommon* device, uint32_t length, uint32_t usage, uint32_t fvf);
  ~VertexBufferImpl() override;
  // Made side by side in slabs of their own kind, in the order they are
  // made (platform/object_slabs.h): a frame's draws walk through them in
  // about that order.
  static void* operator new(size_t bytes);
  static void operator delete(void* p, size_t bytes);
  // A live buffer of this kind (of any device) starts at p; p is not read.
  static bool Exists(const void* p);
  uint32_t Length() const override { return static_cast<uint32_t>(data.size()); }
  uint32_t Fvf() const override { return fvf_; }
  Result Lock(uint32_t offset, uint32_t size, void** out, uint32_t flags) override;
  Result Unlock() override;
  Result Write(uint32_t offset, uint32_t size, const void* bytes) override;
  // Brings back into data what Write sent to the GPU's copy alone; called
  // before anything reads data.
  void Refresh();

  DeviceCommon* device;
  std::vector<uint8_t> data;  // the CPU copy the GPU buffer follows
  uint32_t usage;
  uint32_t glName = 0;
  // Backend: where the buffer starts in glName; a small buffer that does
  // not change shares one GL buffer with others (glShared) until it is
  // written after a draw read it (glDrawn).
  uint32_t glOffset = 0;
  bool glShared = false, glDrawn = false;

 private:
  uint32_t fvf_;
  BufferLock lock_;
  // The range of data older than the GPU's copy (empty when from == to).
  uint32_t staleFrom_ = 0, staleTo_ = 0;
};

class IndexBufferImpl final : public IndexBuffer {
 public:
  IndexBufferImpl(DeviceCommon* device, uint32_t length, uint32_t usage, Format format);
  ~IndexBufferImpl() override;
  // Made side by side in slabs of their own kind, in the order they are
  // made (platform/object_slabs.h): a frame's draws walk through them in
  // about that order.
  static void* operator new(size_t bytes);
  static void operator delete(void* p, size_t bytes);
  // A live buffer of this kind (of any device) starts at p; p is not read.
  static bool Exists(const void* p);
  uint32_t Length() const override { return static_cast<uint32_t>(data.size()); }
  Format IndexFormat() const override { return format_; }
  Result Lock(uint32_t offset, uint32_t size, void** out, uint32_t flags) override;
  Result Unlock() override;
  // Bounds of every index the buffer holds: one walk of the whole buffer at
  // the first draw, then each write widens them by what its span holds, so
  // a draw after a write walks nothing. A write over indices already there
  // may have taken away the smallest or largest: the bounds then may be wider
  // than what is held (`exact` false) until ExactIndexRange walks the buffer
  // again. False while the buffer is locked.
  bool IndexRange(uint32_t& smallest, uint32_t& largest, bool& exact);
  bool ExactIndexRange(uint32_t& smallest, uint32_t& largest);

  DeviceCommon* device;
  std::vector<uint8_t> data;
  uint32_t usage;
  uint32_t glName = 0;
  uint32_t glOffset = 0;  // as a vertex buffer's
  bool glShared = false, glDrawn = false;

 private:
  // The bounds of the indices from `first` on, `count` of them.
  void SpanRange(size_t first, size_t count, uint32_t& smallest, uint32_t& largest) const;

  Format format_;
  BufferLock lock_;
  bool rangeKnown_ = false, rangeExact_ = false;
  uint32_t smallest_ = 0, largest_ = 0;
};

struct StreamSource {
  VertexBufferImpl* buffer = nullptr;
  uint32_t offset = 0, stride = 0;
};

constexpr uint32_t kMaxStages = 8;
constexpr uint32_t kMaxSamplers = 16;
constexpr uint32_t kMaxLights = 8;
constexpr uint32_t kMaxClipPlanes = 6;

class DeviceCommon : public Device {
 public:
  explicit DeviceCommon(const PresentParams& params);
  ~DeviceCommon() override;

  const Caps& GetCaps() const override { return caps_; }
  void SetCaps(const Caps& caps) override { caps_ = caps; }
  const PresentParams& Params() const override { return params_; }
  DeviceStats& Stats() override { return stats_; }

  Result TestCooperativeLevel() override;
  Result Reset(const PresentParams& params) override;
  void SimulateLost(bool readyToReset) override;

  Result BeginScene() override;
  Result EndScene() override;
  Result Present(const Rect* source, const Rect* dest) override;
  // Frames nobody looks at (a scripted run draws only some): while on,
  // draws and clears of the back buffer and presents are checked and counted
  // as usual but reach neither the back buffer nor the window. What is drawn
  // into any other render target (a picture composed off screen, kept for
  // later frames) is drawn as always, and so do states, resources and
  // surface locks work.
  void SetDrawingSkipped(bool skip) { drawingSkipped_ = skip; }
  bool DrawingSkipped() const { return drawingSkipped_; }
  bool TargetDrawingSkipped() const { return SkipsTargetDrawing(); }
  Result Clear(uint32_t rectCount, const Rect* rects, uint32_t flags, uint32_t colour, float z,
               uint32_t stencil) override;
  Result SetGammaRamp(const uint16_t* red, const uint16_t* green, const uint16_t* blue) override;

  Surface* GetBackBuffer() override { return backBuffer_.get(); }
  Surface* GetDepthStencilSurface() override { return depth_; }
  Surface* GetRenderTarget(uint32_t index) override { return index == 0 ? target_ : nullptr; }
  Result SetRenderTarget(uint32_t index, Surface* surface) override;
  Result SetDepthStencilSurface(Surface* surface) override;
  std::unique_ptr<Surface> CreateRenderTarget(uint32_t width, uint32_t height, Format format,
                                              bool lockable) override;
  std::unique_ptr<Surface> CreateDepthStencilSurface(uint32_t width, uint32_t height, Format format) override;
  std::unique_ptr<Surface> CreateOffscreenPlainSurface(uint32_t width, uint32_t height, Format format) override;
  Result GetRenderTargetData(Surface* target, Surface* dest) override;
  Result CopySurfaceColorKey(Surface* source, const Rect* sourceRect, Surface* dest, int32_t destX, int32_t destY,
                             uint32_t key) override;
  Result StretchRect(Surface* source, const Rect* sourceRect, Surface* dest, const Rect* destRect,
                     TextureFilter filter) override;
  std::vector<uint32_t> ReadPixels(Surface* surface) override;
  std::vector<uint32_t> ReadPixels(Surface* surface, const Rect& area) override;
  bool ReadPixelsInto(Surface* surface, const Rect& area, uint32_t* out, size_t rowPixels) override;

  std::unique_ptr<Texture> CreateTexture(uint32_t width, uint32_t height, uint32_t levels, uint32_t usage,
                                         Format format, Pool pool) override;
  std::unique_ptr<VertexBuffer> CreateVertexBuffer(uint32_t length, uint32_t usage, uint32_t fvf,
                                                   Pool pool) override;
  std::unique_ptr<IndexBuffer> CreateIndexBuffer(uint32_t length, uint32_t usage, Format format,
                                                 Pool pool) override;

  Result SetViewport(const Viewport& viewport) override;
  Viewport GetViewport() const override { return viewport_; }
  Result SetTransform(TransformState state, const DeviceMatrix& matrix) override;
  DeviceMatrix GetTransform(TransformState state) const override;
  Result SetRenderState(RenderState state, uint32_t value) override;
  uint32_t GetRenderState(RenderState state) const override;
  Result SetTextureStageState(uint32_t stage, TextureStageState state, uint32_t value) override;
  uint32_t GetTextureStageState(uint32_t stage, TextureStageState state) const override;
  Result SetSamplerState(uint32_t sampler, SamplerState state, uint32_t value) override;
  uint64_t StageStateChanges() const override { return stageStateChanges_; }
  uint32_t GetSamplerState(uint32_t sampler, SamplerState state) const override;
  Result SetTexture(uint32_t stage, Texture* texture) override;
  Texture* GetTexture(uint32_t stage) const override;
  Result SetLight(uint32_t index, const Light& light) override;
  Result GetLight(uint32_t index, Light& light) const override;
  Result LightEnable(uint32_t index, bool enable) override;
  bool LightEnabled(uint32_t index) const override;
  Result SetMaterial(const Material& material) override;
  Material GetMaterial() const override { return material_; }
  Result SetClipPlane(uint32_t index, const float plane[4]) override;
  Result SetScissorRect(const Rect& rect) override;
  Result SetFVF(uint32_t fvf) override;
  uint32_t GetFVF() const override { return fvf_; }
  Result SetStreamSource(uint32_t stream, VertexBuffer* buffer, uint32_t offset, uint32_t stride) override;
  Result SetIndices(IndexBuffer* buffer) override;

  std::unique_ptr<Texture> CreateCubeTexture(uint32_t edge, uint32_t levels, uint32_t usage, Format format,
                                             Pool pool) override;
  std::unique_ptr<Texture> CreateVolumeTexture(uint32_t width, uint32_t height, uint32_t depth, uint32_t levels,
                                               uint32_t usage, Format format, Pool pool) override;
  std::unique_ptr<VertexDeclaration> CreateVertexDeclaration(const VertexElement* elements, uint32_t count) override;
  Result SetVertexDeclaration(VertexDeclaration* declaration) override;
  VertexDeclaration* GetVertexDeclaration() const override { return declaration_; }
  Result SetShaderProgram(ShaderProgram* program) override;
  ShaderProgram* GetShaderProgram() const override { return program_; }
  Result SetVertexShaderConstantF(uint32_t start, const float* values, uint32_t count) override;
  Result GetVertexShaderConstantF(uint32_t start, float* values, uint32_t count) const override;
  Result SetPixelShaderConstantF(uint32_t start, const float* values, uint32_t count) override;
  Result GetPixelShaderConstantF(uint32_t start, float* values, uint32_t count) const override;

  using Device::SetRenderState;
  using Device::SetSamplerState;
  using Device::SetTextureStageState;

  Result DrawPrimitive(PrimitiveType type, uint32_t startVertex, uint32_t count) override;
  Result DrawIndexedPrimitive(PrimitiveType type, int32_t baseVertex, uint32_t minIndex, uint32_t numVertices,
                              uint32_t startIndex, uint32_t count) override;
  Result DrawIndexedRuns(PrimitiveType type, const IndexedRun* runs, uint32_t runCount) override;
  Result DrawPrimitiveUP(PrimitiveType type, uint32_t count, const void* vertices, uint32_t stride) override;
  Result DrawIndexedPrimitiveUP(PrimitiveType type, uint32_t minIndex, uint32_t numVertices, uint32_t count,
                                const void* indices, Format indexFormat, const void* vertices,
                                uint32_t stride) override;

  // Called by resources.
  void Forget(SurfaceImpl* surface);
  void Forget(TextureImpl* texture);
  void Forget(VertexBufferImpl* buffer);
  void Forget(IndexBufferImpl* buffer);
  void Forget(VertexDeclarationImpl* declaration);
  void Forget(ShaderProgramImpl* program);

  // Backend hooks for resources (the null backend keeps everything on the CPU).
  virtual void BackendCreateSurface(SurfaceImpl&) {}
  virtual void BackendDestroySurface(SurfaceImpl&) {}
  virtual void BackendReadSurface(SurfaceImpl&) {}  // GPU -> CPU copy
  virtual void BackendWriteSurface(SurfaceImpl&, const Rect&) {}  // CPU rect -> GPU
  virtual void BackendCreateTexture(TextureImpl&) {}
  virtual void BackendDestroyTexture(TextureImpl&) {}
  virtual void BackendCreateBuffer(VertexBufferImpl&) {}
  virtual void BackendDestroyBuffer(VertexBufferImpl&) {}
  virtual void BackendWriteBuffer(VertexBufferImpl&, uint32_t, uint32_t, bool) {}
  // Bytes straight into the GPU's copy (true), leaving the CPU copy as it
  // was; false where the backend has no copy of its own.
  virtual bool BackendWriteBufferFrom(VertexBufferImpl&, uint32_t, uint32_t, const void*) { return false; }
  // The GPU's copy of the range back into the CPU copy.
  virtual void BackendReadBuffer(VertexBufferImpl&, uint32_t, uint32_t) {}
  // Every vertex buffer's CPU copy made whole, for a backend about to lose
  // its own copies (buffers may outlive the device).
  void KeepBufferCopies() {
    for (auto* b : vertexBuffers_) b->Refresh();
  }
  virtual void BackendCreateBuffer(IndexBufferImpl&) {}
  virtual void BackendDestroyBuffer(IndexBufferImpl&) {}
  virtual void BackendWriteBuffer(IndexBufferImpl&, uint32_t, uint32_t, bool) {}
  virtual void BackendDestroyProgram(ShaderProgramImpl&) {}

 protected:
  // Called once the derived backend is ready: creates the back and depth
  // buffers and sends every default state to the backend.
  void Initialise();
  void MakeDefaultBuffers();
  void ResetStatesToDefault();
  void ApplyAllStates();

  // State hooks: called only when a value changed (or by ApplyAllStates).
  virtual void ApplyRenderState(RenderState, uint32_t) {}
  virtual void ApplyTextureStageState(uint32_t, TextureStageState, uint32_t) {}
  virtual void ApplySamplerState(uint32_t, SamplerState, uint32_t) {}
  virtual void ApplyTexture(uint32_t, TextureImpl*) {}
  virtual void ApplyTransform(TransformState) {}
  virtual void ApplyViewport() {}
  virtual void ApplyLight(uint32_t) {}
  virtual void ApplyMaterial() {}
  virtual void ApplyClipPlane(uint32_t) {}
  virtual void ApplyScissor() {}
  virtual void ApplyRenderTargets() {}
  virtual void ApplyGamma() {}
  virtual void ApplyShaderProgram() {}
  // Registers [first, first + count) of a register file changed.
  virtual void ApplyShaderConstants(bool /*pixel*/, uint32_t /*first*/, uint32_t /*count*/) {}
  // Clears one rectangle of the current target (already limited to it).
  virtual void BackendClear(const Rect& rect, uint32_t flags, uint32_t colour, float z, uint32_t stencil) = 0;
  virtual Result BackendPresent(const Rect* source, const Rect* dest) = 0;
  virtual void BackendBlit(SurfaceImpl& source, const Rect& sourceRect, SurfaceImpl& dest,
                           const Rect& destRect, bool linear) = 0;
  // One draw. `vertices` is client memory (UP draws, or a converted copy) or
  // null with `buffer` set; `indices` likewise.
  struct DrawCall {
    PrimitiveType type{};
    uint32_t primitiveCount = 0;
    uint32_t vertexCount = 0;  // vertices read (unindexed) or index count (indexed)
    VertexLayout layout;
    const uint8_t* vertices = nullptr;
    VertexBufferImpl* buffer = nullptr;
    uint32_t bufferOffset = 0;
    uint32_t stride = 0;
    bool indexed = false;
    const void* indices = nullptr;
    IndexBufferImpl* indexBuffer = nullptr;
    uint32_t indexOffset = 0;  // bytes
    Format indexFormat = Format::Index16;
    int32_t baseVertex = 0;
    uint32_t minIndex = 0, numVertices = 0;
    // Indexed from a buffer: every index the draw reads lies in
    // smallestIndex..largestIndex (before the base vertex is added).
    uint32_t smallestIndex = 0, largestIndex = 0;
    const VertexDeclarationImpl* declaration = nullptr;  // set: elements instead of the code
    // Set: several indexed draws of these streams (byte offset into the
    // indices, index count, base vertex each) instead of the one above.
    struct Run {
      uint32_t indexOffset = 0;
      uint32_t indexCount = 0;
      int32_t baseVertex = 0;
    };
    const std::vector<Run>* runs = nullptr;
  };
  virtual Result BackendDraw(const DrawCall& call) = 0;
  // Whether BackendDraw takes a call with runs; otherwise each run is a draw of its own.
  virtual bool BackendDrawsRuns() const { return false; }
  // The checks and the call of one indexed draw of the current streams.
  Result PrepareIndexed(DrawCall& call, PrimitiveType type, int32_t baseVertex, uint32_t minIndex,
                        uint32_t numVertices, uint32_t startIndex, uint32_t count) const;

  Result CommonDraw(DrawCall& call);
  void CurrentLayout(DrawCall& call) const;
  virtual bool ProgramHasVertexShader(const ShaderProgramImpl&) const { return false; }
  SurfaceImpl* Target() { return target_; }
  SurfaceImpl* Depth() { return depth_; }

  Caps caps_;
  PresentParams params_;
  DeviceStats stats_;
  std::array<uint32_t, kRenderStateCount> renderStates_{};
  std::array<std::array<uint32_t, kTextureStageStateCount>, kMaxStages> stageStates_{};
  std::array<std::array<uint32_t, kSamplerStateCount>, kMaxSamplers> samplerStates_{};
  uint64_t stageStateChanges_ = 0;
  std::array<TextureImpl*, kMaxSamplers> textures_{};
  DeviceMatrix view_, projection_;
  std::array<DeviceMatrix, 4> world_;
  std::array<DeviceMatrix, kMaxStages> textureMatrices_;
  std::array<Light, kMaxLights> lights_;
  std::array<bool, kMaxLights> lightSet_{};
  std::array<bool, kMaxLights> lightOn_{};
  Material material_;
  std::array<std::array<float, 4>, kMaxClipPlanes> clipPlanes_{};
  Viewport viewport_;
  Rect scissor_;
  uint32_t fvf_ = 0;
  VertexLayout fvfLayout_ = LayoutOf(0);  // the layout of fvf_
  VertexDeclarationImpl* declaration_ = nullptr;
  ShaderProgramImpl* program_ = nullptr;
  static constexpr uint32_t kVertexRegisters = 256, kPixelRegisters = 224;
  std::vector<float> vertexConstants_ = std::vector<float>(kVertexRegisters * 4, 0.0f);
  std::vector<float> pixelConstants_ = std::vector<float>(kPixelRegisters * 4, 0.0f);
  std::unordered_set<VertexDeclarationImpl*> declarations_;
  std::unordered_set<ShaderProgramImpl*> programs_;
  StreamSource stream_;
  IndexBufferImpl* indices_ = nullptr;
  std::array<uint16_t, 256 * 3> gamma_{};
  std::unique_ptr<SurfaceImpl> backBuffer_;
  std::unique_ptr<SurfaceImpl> autoDepth_;
  SurfaceImpl* target_ = nullptr;
  SurfaceImpl* depth_ = nullptr;
  bool inScene_ = false;
  bool drawingSkipped_ = false;
  // A draw or clear now is left out: a skipped frame's, into the back buffer.
  bool SkipsTargetDrawing() const { return drawingSkipped_ && target_ == backBuffer_.get(); }
  std::vector<DrawCall::Run> runScratch_;
  int lost_ = 0;  // 0 fine, 1 lost, 2 lost and ready to reset
  std::unordered_set<SurfaceImpl*> surfaces_;
  std::unordered_set<TextureImpl*> textureSet_;
  std::unordered_set<VertexBufferImpl*> vertexBuffers_;
  std::unordered_set<IndexBufferImpl*> indexBuffers_;
};

// Pixel conversions between a surface format and 32-bit ARGB.
uint32_t DecodePixel(Format format, const uint8_t* p);
void EncodePixel(Format format, uint32_t argb, uint8_t* p);

}  // namespace platform
