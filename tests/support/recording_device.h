/*
 * Wraps a real or null device so that a test can run drawing code through it and afterwards read
 * what was asked of it. Calls land in the wrapper, which notes those of interest in public vectors
 * and hands them to the inner device; the settings in force at a draw are read back from that
 * inner device. Vertex buffers made while lock recording is on are wrapped too, and report to the
 * same vectors through a pointer to the device. A test sets the switches first, runs the code,
 * reads the vectors, and clears them between phases.
 */
#pragma once
// A device that passes every call to another one and records what the render
// tests look at: texture binds, render states, streams and draws (with the
// stream, view and the states in force at the time) and, when asked, the
// vertex-buffer locks with the bytes written under them. It can refuse draws
// above a primitive count and refuse locks.
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "platform/device.h"

namespace testsupport {
namespace recording {
// The generated forwards name the device's types unqualified.
using namespace platform;

// One lock as the caller asked for it, noted even when it is then refused. The entries are filled
// by position, so the order offset, size, flags must stay.
struct LockCall {
  uint32_t offset, size, flags;
};

// Declared ahead because each class uses the other: the buffer keeps a pointer to the device, and
// the device creates buffers. The buffer methods that touch the device's members are therefore
// defined after both classes.
class RecordingDevice;

// A vertex buffer that notes its locks and keeps a copy of what was written.
class RecordingBuffer : public platform::VertexBuffer {
 public:
  RecordingBuffer(std::unique_ptr<VertexBuffer> inner, RecordingDevice* owner) : inner_(std::move(inner)), owner_(owner) {}
  uint32_t Length() const override { return inner_->Length(); }
  uint32_t Fvf() const override { return inner_->Fvf(); }
  Result Lock(uint32_t offset, uint32_t size, void** data, uint32_t flags) override;
  Result Unlock() override;
  // Noted as the lock, copy and unlock it stands for.
  Result Write(uint32_t offset, uint32_t size, const void* bytes) override;
  // The wrapped buffer, which the device binds in place of this wrapper so that the inner device
  // gets back the object it created itself.
  VertexBuffer* Inner() { return inner_.get(); }

 private:
  std::unique_ptr<VertexBuffer> inner_;
  // Not owned. Lock, Unlock and Write go through it unchecked, so the device must still exist when
  // any of them is called.
  RecordingDevice* owner_;
  // Start of the memory handed out by the open lock; null when there is none, which tells Unlock
  // that there is nothing to copy.
  uint8_t* locked_ = nullptr;
  // Size asked for in the last lock passed on, and so the number of bytes Unlock copies. It means
  // something only while locked_ is set.
  uint32_t lockedSize_ = 0;
};

class RecordingDevice : public platform::Device {
 public:
  // A snapshot filled by At() just before the draw is passed on. Its pointers own nothing: they
  // serve to tell which buffer or texture was in use, and may outlive it.
  struct Draw {
    PrimitiveType type = PrimitiveType::TriangleList;
    platform::VertexBuffer* stream = nullptr;  // as the caller bound it
    uint32_t start = 0;
    uint32_t count = 0;
    bool indexed = false;
    bool fromMemory = false;
    uint32_t stride = 0;  // of a draw from memory
    platform::DeviceMatrix view;
    // States in force at the draw.
    uint32_t zEnable = 0, fogEnable = 0, alphaBlend = 0, srcBlend = 0, destBlend = 0, textureFactor = 0;
    uint32_t colorOp = 0, alphaOp = 0, alphaArg1 = 0;
    Texture* texture = nullptr;
    // For example, 2 means that locks[0] and locks[1] came before this draw and locks[2], if there
    // is one, after it. The count starts again at Forget().
    size_t locksBefore = 0;  // the vertex-buffer locks made before the draw
    uint32_t call = 0;       // draws of one DrawIndexedRuns call share its number; other draws 0
  };
  struct State {
    platform::RenderState state;
    uint32_t value;
  };

  // Takes ownership of the inner device, which must not be null: the forwards use it without a
  // check.
  explicit RecordingDevice(std::unique_ptr<platform::Device> inner) : inner_(std::move(inner)) {}

  std::vector<platform::Texture*> textureBinds;  // non-null binds only
  // Holds the calls in order, including those that set a value already in force, and whatever the
  // inner device answers.
  std::vector<State> states;
  std::vector<Draw> draws;
  // The limit itself still passes: with 10, a draw of 10 goes on and one of 11 is refused. The
  // default is the largest uint32_t, which no count exceeds, so nothing is refused.
  uint32_t refuseDrawsAbove = 0xFFFFFFFFu;  // a draw call of more primitives is refused
  uint32_t runCalls = 0;                     // DrawIndexedRuns calls passed on
  // The buffer of the latest SetStreamSource call, whatever its stream index; copied into each
  // draw that is not from memory.
  platform::VertexBuffer* stream = nullptr;
  // Draws from memory are recorded only when asked.
  bool recordMemoryDraws = false;
  // Vertex buffers made while this is set note their locks and written bytes.
  bool recordLocks = false;
  std::vector<LockCall> locks;
  // Runs together with no marks between locks. A refused or failed lock has an entry in locks but
  // no bytes here, so the sizes in locks give the positions only when every lock succeeded and was
  // unlocked in turn.
  std::vector<uint8_t> written;  // the bytes of every unlocked lock, in order
  // Also refuses Write on a recording buffer. It is read at each call, so it can be switched on
  // after the buffer was made.
  bool refuseLocks = false;

  // Clears the records but keeps the switches and the limit. The stream stays as well, because the
  // inner device still has it bound and the next draw may use it without binding again.
  void Forget() {
    textureBinds.clear();
    states.clear();
    draws.clear();
    runCalls = 0;
    locks.clear();
    written.clear();
  }
  // The values the state was set to, in order.
  std::vector<uint32_t> Values(platform::RenderState state) const {
    // Setting ZEnable to 1, FogEnable to 0 and then ZEnable to 0 gives {1, 0} for ZEnable. Repeats
    // are kept, and a state not set since the last Forget() gives an empty vector.
    std::vector<uint32_t> v;
    for (const State& s : states) {
      if (s.state == state) v.push_back(s.value);
    }
    return v;
  }
  // Calls made directly on it leave no entry here, though a state set that way still shows in the
  // next recorded draw, which reads its states from the inner device.
  platform::Device& Inner() { return *inner_; }

  platform::Result SetTexture(uint32_t stage, platform::Texture* texture) override {
    // A null texture unbinds the stage; that is passed on but left out of the list. The stage
    // number is not kept.
    if (texture) textureBinds.push_back(texture);
    return inner_->SetTexture(stage, texture);
  }
  platform::Result SetRenderState(platform::RenderState state, uint32_t value) override {
    states.push_back({state, value});
    return inner_->SetRenderState(state, value);
  }
  using platform::Device::SetRenderState;
  using platform::Device::SetTextureStageState;
  using platform::Device::SetSamplerState;
  platform::Result SetStreamSource(uint32_t index, platform::VertexBuffer* buffer, uint32_t offset,
                                   uint32_t stride) override {
    stream = buffer;
    // The cast gives null for a null buffer and for one made while recordLocks was off; both go on
    // as they are. The wrapper itself must not reach the inner device, which did not make it.
    auto* mine = dynamic_cast<RecordingBuffer*>(buffer);
    return inner_->SetStreamSource(index, mine ? mine->Inner() : buffer, offset, stride);
  }
  std::unique_ptr<VertexBuffer> CreateVertexBuffer(uint32_t length, uint32_t usage, uint32_t fvf, Pool pool) override {
    std::unique_ptr<VertexBuffer> inner = inner_->CreateVertexBuffer(length, usage, fvf, pool);
    // The switch counts at creation: a buffer made before it was set stays unwrapped and its locks
    // go unseen. A failed creation is returned as null and not wrapped.
    if (!inner || !recordLocks) return inner;
    return std::make_unique<RecordingBuffer>(std::move(inner), this);
  }
  platform::Result DrawPrimitive(platform::PrimitiveType type, uint32_t startVertex, uint32_t count) override {
    // A refused draw leaves no entry and does not reach the inner device, so draws holds only what
    // was passed on.
    if (count > refuseDrawsAbove) return platform::Result::InvalidCall;
    draws.push_back(At(type, startVertex, count, false, false, 0));
    return inner_->DrawPrimitive(type, startVertex, count);
  }
  platform::Result DrawIndexedPrimitive(platform::PrimitiveType type, int32_t baseVertex, uint32_t minIndex,
                                       uint32_t numVertices, uint32_t startIndex, uint32_t count) override {
    if (count > refuseDrawsAbove) return platform::Result::InvalidCall;
    // For an indexed draw, start is the first index, not a vertex. The base vertex and the vertex
    // range are not kept.
    draws.push_back(At(type, startIndex, count, true, false, 0));
    return inner_->DrawIndexedPrimitive(type, baseVertex, minIndex, numVertices, startIndex, count);
  }
  // Each run is recorded as a draw; the call goes on whole, so that the
  // device under test draws it as the program's would.
  platform::Result DrawIndexedRuns(platform::PrimitiveType type, const platform::IndexedRun* runs,
                                   uint32_t runCount) override {
    // One run over the limit is enough to keep the whole call from the inner device's
    // DrawIndexedRuns: with a limit of 4, runs of 2 and 5 go to the base class's version instead.
    // This check comes before anything is noted, so runCalls stays as it was.
    for (uint32_t i = 0; runs && i < runCount; ++i)
      if (runs[i].count > refuseDrawsAbove) return platform::Device::DrawIndexedRuns(type, runs, runCount);
    // Raised before the runs are noted, so the numbers start at 1 and 0 stays free for other
    // draws. A first call with three runs gives three draws with call 1; the next call gives 2.
    ++runCalls;
    for (uint32_t i = 0; runs && i < runCount; ++i) {
      draws.push_back(At(type, runs[i].startIndex, runs[i].count, true, false, 0));
      draws.back().call = runCalls;
    }
    return inner_->DrawIndexedRuns(type, runs, runCount);
  }
  Result DrawPrimitiveUP(PrimitiveType type, uint32_t count, const void* vertices, uint32_t stride) override {
    // Must run before the forward, as in the other draws, so that the snapshot shows the state the
    // draw starts from. The primitive limit is not applied here.
    if (recordMemoryDraws) draws.push_back(At(type, 0, count, false, true, stride));
    return inner_->DrawPrimitiveUP(type, count, vertices, stride);
  }

  const Caps& GetCaps() const override { return inner_->GetCaps(); }
  void SetCaps(const Caps& caps) override { inner_->SetCaps(caps); }
  const PresentParams& Params() const override { return inner_->Params(); }
  bool IsNull() const override { return inner_->IsNull(); }
  DeviceStats& Stats() override { return inner_->Stats(); }
  Result TestCooperativeLevel() override { return inner_->TestCooperativeLevel(); }
  // Leaves the records and the noted stream alone; a test that wants a clean start after a reset
  // calls Forget() itself.
  Result Reset(const PresentParams& params) override { return inner_->Reset(params); }
  void SimulateLost(bool readyToReset) override { inner_->SimulateLost(readyToReset); }
  Result BeginScene() override { return inner_->BeginScene(); }
  Result EndScene() override { return inner_->EndScene(); }
  Result Present(const Rect* source, const Rect* dest) override { return inner_->Present(source, dest); }
  Result Clear(uint32_t rectCount, const Rect* rects, uint32_t flags, uint32_t colour, float z, uint32_t stencil) override { return inner_->Clear(rectCount, rects, flags, colour, z, stencil); }
  Result SetGammaRamp(const uint16_t* red, const uint16_t* green, const uint16_t* blue) override { return inner_->SetGammaRamp(red, green, blue); }
  Surface* GetBackBuffer() override { return inner_->GetBackBuffer(); }
  Surface* GetDepthStencilSurface() override { return inner_->GetDepthStencilSurface(); }
  Surface* GetRenderTarget(uint32_t index) override { return inner_->GetRenderTarget(index); }
  Result SetRenderTarget(uint32_t index, Surface* surface) override { return inner_->SetRenderTarget(index, surface); }
  Result SetDepthStencilSurface(Surface* surface) override { return inner_->SetDepthStencilSurface(surface); }
  std::unique_ptr<Surface> CreateRenderTarget(uint32_t width, uint32_t height, Format format, bool lockable) override { return inner_->CreateRenderTarget(width, height, format, lockable); }
  std::unique_ptr<Surface> CreateDepthStencilSurface(uint32_t width, uint32_t height, Format format) override { return inner_->CreateDepthStencilSurface(width, height, format); }
  std::unique_ptr<Surface> CreateOffscreenPlainSurface(uint32_t width, uint32_t height, Format format) override { return inner_->CreateOffscreenPlainSurface(width, height, format); }
  Result GetRenderTargetData(Surface* target, Surface* dest) override { return inner_->GetRenderTargetData(target, dest); }
  Result StretchRect(Surface* source, const Rect* sourceRect, Surface* dest, const Rect* destRect, TextureFilter filter) override { return inner_->StretchRect(source, sourceRect, dest, destRect, filter); }
  std::vector<uint32_t> ReadPixels(Surface* surface) override { return inner_->ReadPixels(surface); }
  std::unique_ptr<Texture> CreateTexture(uint32_t width, uint32_t height, uint32_t levels, uint32_t usage, Format format, Pool pool) override { return inner_->CreateTexture(width, height, levels, usage, format, pool); }
  // Index buffers are handed out unwrapped, so their locks are not noted and SetIndices can pass
  // the pointer straight on.
  std::unique_ptr<IndexBuffer> CreateIndexBuffer(uint32_t length, uint32_t usage, Format format, Pool pool) override { return inner_->CreateIndexBuffer(length, usage, format, pool); }
  Result SetViewport(const Viewport& viewport) override { return inner_->SetViewport(viewport); }
  Viewport GetViewport() const override { return inner_->GetViewport(); }
  // Not noted as a call; the view matrix is read back from the inner device at each recorded draw.
  Result SetTransform(TransformState state, const DeviceMatrix& matrix) override { return inner_->SetTransform(state, matrix); }
  DeviceMatrix GetTransform(TransformState state) const override { return inner_->GetTransform(state); }
  uint32_t GetRenderState(RenderState state) const override { return inner_->GetRenderState(state); }
  // Not noted as a call either. Of these values, a recorded draw shows the colour operation, alpha
  // operation and first alpha argument of stage 0.
  Result SetTextureStageState(uint32_t stage, TextureStageState state, uint32_t value) override { return inner_->SetTextureStageState(stage, state, value); }
  uint32_t GetTextureStageState(uint32_t stage, TextureStageState state) const override { return inner_->GetTextureStageState(stage, state); }
  Result SetSamplerState(uint32_t sampler, SamplerState state, uint32_t value) override { return inner_->SetSamplerState(sampler, state, value); }
  uint64_t StageStateChanges() const override { return inner_->StageStateChanges(); }
  uint32_t GetSamplerState(uint32_t sampler, SamplerState state) const override { return inner_->GetSamplerState(sampler, state); }
  Texture* GetTexture(uint32_t stage) const override { return inner_->GetTexture(stage); }
  Result SetLight(uint32_t index, const Light& light) override { return inner_->SetLight(index, light); }
  Result GetLight(uint32_t index, Light& light) const override { return inner_->GetLight(index, light); }
  Result LightEnable(uint32_t index, bool enable) override { return inner_->LightEnable(index, enable); }
  bool LightEnabled(uint32_t index) const override { return inner_->LightEnabled(index); }
  Result SetMaterial(const Material& material) override { return inner_->SetMaterial(material); }
  Material GetMaterial() const override { return inner_->GetMaterial(); }
  Result SetClipPlane(uint32_t index, const float plane[4]) override { return inner_->SetClipPlane(index, plane); }
  Result SetScissorRect(const Rect& rect) override { return inner_->SetScissorRect(rect); }
  Result SetFVF(uint32_t fvf) override { return inner_->SetFVF(fvf); }
  uint32_t GetFVF() const override { return inner_->GetFVF(); }
  Result SetIndices(IndexBuffer* buffer) override { return inner_->SetIndices(buffer); }
  // Indexed draws from memory are passed on without a record, even with recordMemoryDraws set, and
  // without the primitive limit.
  Result DrawIndexedPrimitiveUP(PrimitiveType type, uint32_t minIndex, uint32_t numVertices, uint32_t count, const void* indices, Format indexFormat, const void* vertices, uint32_t stride) override { return inner_->DrawIndexedPrimitiveUP(type, minIndex, numVertices, count, indices, indexFormat, vertices, stride); }

  std::unique_ptr<Texture> CreateCubeTexture(uint32_t size, uint32_t levels, uint32_t usage, Format format,
                                             Pool pool) override {
    return inner_->CreateCubeTexture(size, levels, usage, format, pool);
  }
  std::unique_ptr<Texture> CreateVolumeTexture(uint32_t width, uint32_t height, uint32_t depth, uint32_t levels,
                                               uint32_t usage, Format format, Pool pool) override {
    return inner_->CreateVolumeTexture(width, height, depth, levels, usage, format, pool);
  }
  std::unique_ptr<VertexDeclaration> CreateVertexDeclaration(const VertexElement* elements, uint32_t count) override {
    return inner_->CreateVertexDeclaration(elements, count);
  }
  Result SetVertexDeclaration(VertexDeclaration* declaration) override {
    return inner_->SetVertexDeclaration(declaration);
  }
  VertexDeclaration* GetVertexDeclaration() const override { return inner_->GetVertexDeclaration(); }
  std::unique_ptr<ShaderProgram> CreateShaderProgram(const std::string& vertex, const std::string& pixel,
                                                     std::string* log = nullptr) override {
    return inner_->CreateShaderProgram(vertex, pixel, log);
  }
  Result SetShaderProgram(ShaderProgram* program) override { return inner_->SetShaderProgram(program); }
  ShaderProgram* GetShaderProgram() const override { return inner_->GetShaderProgram(); }
  Result SetVertexShaderConstantF(uint32_t start, const float* values, uint32_t count) override {
    return inner_->SetVertexShaderConstantF(start, values, count);
  }
  Result GetVertexShaderConstantF(uint32_t start, float* values, uint32_t count) const override {
    return inner_->GetVertexShaderConstantF(start, values, count);
  }
  Result SetPixelShaderConstantF(uint32_t start, const float* values, uint32_t count) override {
    return inner_->SetPixelShaderConstantF(start, values, count);
  }
  Result GetPixelShaderConstantF(uint32_t start, float* values, uint32_t count) const override {
    return inner_->GetPixelShaderConstantF(start, values, count);
  }

 private:
  // A draw as recorded, with the stream, view and states in force.
  Draw At(PrimitiveType type, uint32_t start, uint32_t count, bool indexed, bool fromMemory, uint32_t stride) const {
    Draw d;
    d.type = type;
    // A draw from memory takes its vertices from the caller's pointer, so the stream bound earlier
    // has no part in it.
    d.stream = fromMemory ? nullptr : stream;
    d.start = start;
    d.count = count;
    d.indexed = indexed;
    d.fromMemory = fromMemory;
    d.stride = stride;
    d.view = inner_->GetTransform(TransformState::View);
    d.locksBefore = locks.size();
    // Read from the inner device rather than from the states list, so values set before the last
    // Forget(), or left at the device's defaults, are right as well.
    d.zEnable = inner_->GetRenderState(RenderState::ZEnable);
    d.fogEnable = inner_->GetRenderState(RenderState::FogEnable);
    d.alphaBlend = inner_->GetRenderState(RenderState::AlphaBlendEnable);
    d.srcBlend = inner_->GetRenderState(RenderState::SrcBlend);
    d.destBlend = inner_->GetRenderState(RenderState::DestBlend);
    d.textureFactor = inner_->GetRenderState(RenderState::TextureFactor);
    // Only stage 0 is looked at, here and for the texture below; what other stages hold does not
    // appear in the record.
    d.colorOp = inner_->GetTextureStageState(0, TextureStageState::ColorOp);
    d.alphaOp = inner_->GetTextureStageState(0, TextureStageState::AlphaOp);
    d.alphaArg1 = inner_->GetTextureStageState(0, TextureStageState::AlphaArg1);
    d.texture = inner_->GetTexture(0);
    return d;
  }

  std::unique_ptr<platform::Device> inner_;
};

inline Result RecordingBuffer::Lock(uint32_t offset, uint32_t size, void** data, uint32_t flags) {
  // Noted before the refusal check, so a test can see that the code tried to lock. On refusal the
  // caller's pointer is left untouched, and the caller must go by the result.
  owner_->locks.push_back({offset, size, flags});
  if (owner_->refuseLocks) return Result::InvalidCall;
  Result r = inner_->Lock(offset, size, data, flags);
  // The pointer is read only after a successful lock; after a failed one it may hold anything, and
  // null keeps Unlock from copying.
  locked_ = r == Result::Ok ? static_cast<uint8_t*>(*data) : nullptr;
  lockedSize_ = size;
  return r;
}

inline Result RecordingBuffer::Unlock() {
  // The copy has to come before the inner Unlock, after which the memory may no longer be read. It
  // takes the whole locked range, including bytes the caller did not write.
  if (locked_) owner_->written.insert(owner_->written.end(), locked_, locked_ + lockedSize_);
  // Cleared so that a second Unlock without a new lock does not add the same bytes again.
  locked_ = nullptr;
  return inner_->Unlock();
}

inline Result RecordingBuffer::Write(uint32_t offset, uint32_t size, const void* bytes) {
  // Write takes no flags, so 0 is noted. The entry is made here because the inner buffer's Write
  // does not come back through this class's Lock.
  owner_->locks.push_back({offset, size, 0});
  if (owner_->refuseLocks) return Result::InvalidCall;
  Result r = inner_->Write(offset, size, bytes);
  // The bytes are taken from the caller's memory, with no need to read the buffer back, and only
  // once the inner buffer has accepted them.
  if (r == Result::Ok) {
    const auto* b = static_cast<const uint8_t*>(bytes);
    owner_->written.insert(owner_->written.end(), b, b + size);
  }
  return r;
}

}  // namespace recording
using recording::LockCall;
using recording::RecordingDevice;
}  // namespace testsupport
