// The camera loop of the frame, render-to-image cameras and the depth
// surface they share.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <iterator>
#include <string>
#include <vector>

#include "engine/camera/camera.h"
#include "engine/camera/camera_internal.h"
#include "engine/core/error.h"
#include "engine/effects/composition_shaders.h"
#include "engine/effects/shader_asm.h"

namespace engine::camera {

namespace pm = platform::math;
using namespace detail;

namespace {

// The loop's progress lives in this one shared state between calls: passCamera, targetSwitched,
// appliedClipMode and pendingComposition are set by one step and read by a later one. A new early
// return has to leave them as the next step expects.
ModuleState& Cam = State();

constexpr uint32_t kUsageCopyImage = 21;  // the usage value mode-1 images are made with

// Depth-stencil formats in the order they are tried; the first the device makes wins.
constexpr uint32_t kDepthFormats[] = {75, 20, 21, 22, 23, 24, 25, 26, 27, 28, 29, 30, 40, 41, 50, 51,
                                      52, 60, 61, 62, 63, 64, 70, 71, 73, 80, 77, 79};

// The image module's entries, as the core hands them over.
void BindFrom(const core::ImageEntries& e, ImageServices& s) {
  // The wrappers below become plain function pointers and so cannot capture e; they reach it
  // through this static pointer. The entries must therefore outlive the services, and a later bind
  // also redirects wrappers that were handed out before.
  static const core::ImageEntries* image = nullptr;
  image = &e;
  // A null entry stays null instead of being wrapped, because callers such as SetCameraToImage
  // test the pointer before they call it.
  s.ImageLoaded = e.ImageLoaded ? +[](int32_t n) -> int32_t { return image->ImageLoaded(n) ? 1 : 0; } : nullptr;
  s.DeleteImage = e.DeleteImage;
  s.GetImageTexture = e.GetImageTexture;
  s.MakeRenderTargetImage =
      e.MakeRenderTargetImage
          ? +[](int32_t n, int32_t w, int32_t h, platform::Format format) -> platform::Texture* {
              return image->MakeRenderTargetImage(n, w, h, static_cast<uint32_t>(format));
            }
          : nullptr;
  s.MakeImageUsage = e.MakeImageUsage;
}

platform::Format BackBufferFormat(platform::Device* device) {
  // The core's back buffer is asked first and the device's own second; with neither, a fixed
  // format still gives the caller something to create a texture with.
  if (Cam.core && Cam.core->BackBuffer) return Cam.core->BackBuffer->Desc().format;
  if (device && device->GetBackBuffer()) return device->GetBackBuffer()->Desc().format;
  return platform::Format::X8R8G8B8;
}

// Makes sure the shared depth surface covers a target of that size. A new
// surface is as large as the old one and the new target in each dimension,
// so no target that used the old one is left with a smaller depth surface.
void EnsureDepthSurface(platform::Device* device, uint32_t width, uint32_t height) {
  if (Cam.depthSurface && Cam.depthWidth >= width && Cam.depthHeight >= height) return;
  // The surface grows in each dimension separately: one of 800 by 600 that must cover 512 by 1024
  // is replaced by one of 800 by 1024.
  uint32_t w = std::max(Cam.depthSurface ? Cam.depthWidth : 0u, width);
  uint32_t h = std::max(Cam.depthSurface ? Cam.depthHeight : 0u, height);
  // The device is moved to the core's depth surface, or to none, before the shared one is
  // destroyed, so that it is not left bound to a freed surface.
  if (Cam.depthSurface && device->GetDepthStencilSurface() == Cam.depthSurface.get()) {
    device->SetDepthStencilSurface(Cam.core ? Cam.core->DepthSurface : nullptr);
  }
  Cam.depthSurface.reset();
  // The size is zeroed together with the surface. If no format works both stay empty, and the next
  // call goes through the whole list again.
  Cam.depthWidth = Cam.depthHeight = 0;
  for (uint32_t code : kDepthFormats) {
    Cam.depthSurface = device->CreateDepthStencilSurface(w, h, static_cast<platform::Format>(code));
    if (Cam.depthSurface) {
      Cam.depthWidth = w;
      Cam.depthHeight = h;
      return;
    }
  }
  // No format qualifies: image cameras draw without depth testing.
}

// Mode 1: the picture the camera drew last frame goes into the image, opaque
// black made transparent.
void CopyWithBlackTransparent(platform::Device* device, CameraRecord& r) {
  if (!r.renderSurface || !r.copySurface) return;
  platform::SurfaceDesc from = r.renderSurface->Desc(), to = r.copySurface->Desc();
  // The rows are written as 32-bit values, so an image with any other pixel size is left
  // untouched.
  if (platform::FormatBytes(to.format) != 4) return;
  std::vector<uint32_t> pixels = device->ReadPixels(r.renderSurface);
  // The loop below reads from.width values per row out of this buffer; a shorter result ends the
  // copy before the image is locked.
  if (pixels.size() < static_cast<size_t>(from.width) * from.height) return;
  platform::LockedRect locked;
  if (r.copySurface->Lock(locked, nullptr, 0) != platform::Result::Ok) return;
  // Nothing is scaled: where the sizes differ, only the common top left part is copied.
  uint32_t w = std::min(from.width, to.width), h = std::min(from.height, to.height);
  for (uint32_t y = 0; y < h; ++y) {
    // The pitch counts bytes and can be larger than w * 4, so the start of a row is found in bytes
    // before the cast.
    auto* row = reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(locked.bits) + static_cast<size_t>(y) * locked.pitch);
    for (uint32_t x = 0; x < w; ++x) {
      uint32_t p = pixels[static_cast<size_t>(y) * from.width + x];
      // Only the exact value 0xFF000000 becomes 0. A nearly black 0xFF000001 is copied as it is,
      // alpha included.
      row[x] = p == 0xFF000000u ? 0u : p;
    }
  }
  r.copySurface->Unlock();
}

// Sets the camera's target; false when it has none to draw into.
bool ApplyTarget(platform::Device* device, int32_t camera, CameraSlot& slot, bool fromNext) {
  CameraRecord& r = slot.record;
  if (r.image <= 0) {
    // A camera without an image draws to the screen. An earlier camera of the loop may have left
    // an image bound, so NextCamera's call goes back to the core's surfaces; BeginCameraLoop
    // passes false, and camera 0 then keeps whatever target is current.
    if (fromNext && Cam.core && Cam.core->CurrentSurface) {
      device->SetRenderTarget(0, Cam.core->CurrentSurface);
      device->SetDepthStencilSurface(Cam.core->DepthSurface);
      Cam.targetSwitched = false;
    }
    return true;
  }
  platform::Surface* target = nullptr;
  platform::Texture* stored = nullptr;
  uint32_t level = 0;
  // A target reported by the image services is preferred to the record's own surface, and mode 1's
  // copy is made only in the fallback branch.
  if (Cam.images.GetImageTarget && Cam.images.GetImageTarget(r.image, &stored, &level) && stored) {
    target = stored->SurfaceLevel(level);
  } else {
    target = r.renderSurface;
    // This has to run before Prepare clears the target, while the surface still holds the picture
    // of the previous frame.
    if (slot.imageMode == 1) CopyWithBlackTransparent(device, r);
  }
  (void)camera;
  if (!target) return false;  // released with the device and not found again: stays on the current target
  device->SetRenderTarget(0, target);
  platform::SurfaceDesc desc = target->Desc();
  EnsureDepthSurface(device, desc.width, desc.height);
  device->SetDepthStencilSurface(Cam.depthSurface.get());
  Cam.targetSwitched = true;
  // There is room for one camera only: a later stereo camera in the same loop replaces an earlier
  // one, and EndLoop composes the last.
  if (r.stereoMode > 0) Cam.pendingComposition = &r;
  return true;
}

// The viewport limited to the surface (a view that would reach past the
// surface's edge is cut at the edge).
platform::Viewport Limited(platform::Viewport v, platform::Surface* surface) {
  if (!surface) return v;
  platform::SurfaceDesc d = surface->Desc();
  // A view that starts outside the surface is returned unchanged, because the unsigned subtraction
  // below would wrap around. Otherwise a view at x 600 with width 400 on an 800 wide surface is
  // cut to width 200.
  if (v.x >= d.width || v.y >= d.height) return v;
  v.width = std::min(v.width, d.width - v.x);
  v.height = std::min(v.height, d.height - v.y);
  return v;
}

// appliedClipMode tells whether a plane is switched on, so the render state is written only when
// there is something to switch off. Without a device the record of it is still reset.
void DisableClipPlanes(platform::Device* device) {
  if (Cam.appliedClipMode > 0) {
    if (device) device->SetRenderState(platform::RenderState::ClipPlaneEnable, 0u);
    Cam.appliedClipMode = 0;
  }
}

void ApplyClipPlane(platform::Device* device, const CameraRecord& r) {
  if (r.clipMode == 0) {
    DisableClipPlanes(device);
    return;
  }
  if (r.clipMode == Cam.appliedClipMode) return;
  // Modes 1 and 2 hand the plane over as it is stored; 3 and 4 convert this local copy, so the
  // camera's record keeps its own plane.
  pm::Plane p = r.clipPlane;
  if (r.clipMode == 3 || r.clipMode == 4) {
    // Into clip space: through the inverse-transposed view, then projection.
    p = pm::PlaneNormalize(p);
    pm::Vec4 v{p.a, p.b, p.c, p.d};
    pm::Mat4 inverse;
    // Points are row vectors multiplied by the matrix, so a plane has to be multiplied by the
    // inverse transpose to keep the same points on it. A matrix that has no inverse leaves out its
    // step.
    if (pm::MatrixInverse(r.view, nullptr, &inverse)) v = pm::Vec4Transform(v, pm::MatrixTranspose(inverse));
    if (pm::MatrixInverse(r.projection, nullptr, &inverse)) v = pm::Vec4Transform(v, pm::MatrixTranspose(inverse));
    p = {v.x, v.y, v.z, v.w};
  }
  const float plane[4] = {p.a, p.b, p.c, p.d};
  device->SetClipPlane(0, plane);
  // The state is a bit mask with one bit for each plane; 1 enables plane 0, the one set just
  // above.
  device->SetRenderState(platform::RenderState::ClipPlaneEnable, 1u);
  Cam.appliedClipMode = r.clipMode;
}

// Makes one camera current in a fixed order: target, view, viewport, clip plane, clear. The
// viewport is cut to the target bound before it, and the clip plane reads the matrices that
// RebuildView brings up to date.
void Prepare(int32_t camera, bool fromNext, bool clear) {
  CameraSlot* slot = FindSlot(camera);
  if (!slot) return;
  CameraRecord& r = slot->record;
  platform::Device* device = Device();
  if (!device) {
    // The matrices are kept current even without a device, since other code reads them from the
    // record.
    RebuildView(r);
    return;
  }
  bool hasTarget = ApplyTarget(device, camera, *slot, fromNext);
  RebuildView(r);
  // With no surface to draw into, the viewport, clip plane and clear are skipped, so the target
  // that stays bound is not wiped by this camera.
  if (!hasTarget) return;
  device->SetViewport(Limited(r.viewViewport, device->GetRenderTarget(0)));
  ApplyClipPlane(device, r);
  if (!clear) return;
  uint32_t flags = 0;
  // Depth is cleared whenever a depth surface is bound, even with the backdrop off. Such a camera
  // draws over the colours already there, but its meshes are tested against fresh depth.
  if (device->GetDepthStencilSurface()) flags |= platform::clear::kZBuffer | platform::clear::kStencil;
  if (r.backdropOn == 1) flags |= platform::clear::kTarget;
  if (flags) device->Clear(0, nullptr, flags, r.backdropColour, 1.0f, 0);
}

// Camera 0's backdrop image over its whole target.
void DrawBackdropImage(platform::Device* device, const CameraRecord& r) {
  // The corners are computed once, from the target bound at the first draw, and reused until the
  // flag is cleared, as ReleaseAllDeviceObjects does.
  if (!Cam.backdropQuadBuilt) {
    platform::Surface* target = device->GetRenderTarget(0);
    platform::SurfaceDesc d = target ? target->Desc() : platform::SurfaceDesc{};
    float w = static_cast<float>(d.width), h = static_cast<float>(d.height);
    // Each vertex is x, y, z, rhw, u, v, already in pixels. The half pixel shift lines up texel
    // centres with pixel centres in the Direct3D 9 convention: a 640 wide target gets x from -0.5
    // to 639.5.
    const float quad[4][6] = {{-0.5f, -0.5f, 0, 1, 0, 0},
                              {w - 0.5f, -0.5f, 0, 1, 1, 0},
                              {w - 0.5f, h - 0.5f, 0, 1, 1, 1},
                              {-0.5f, h - 0.5f, 0, 1, 0, 1}};
    std::memcpy(Cam.backdropQuad, quad, sizeof quad);
    Cam.backdropQuadBuilt = true;
  }
  using platform::RenderState;
  device->SetTexture(0, r.backdropTexture);
  device->SetSamplerState(0, platform::SamplerState::MinFilter, platform::TextureFilter::Linear);
  device->SetSamplerState(0, platform::SamplerState::MagFilter, platform::TextureFilter::Linear);
  device->SetRenderState(RenderState::AlphaBlendEnable, 0u);
  device->SetRenderState(RenderState::AlphaTestEnable, 0u);
  // The backdrop must not write depth, or it could hide meshes drawn after it. Depth writing is
  // the only state this function puts back; the texture, samplers, blending and alpha test stay as
  // set here.
  device->SetRenderState(RenderState::ZWriteEnable, 0u);
  device->SetFVF(platform::fvf::kXyzRhw | platform::fvf::Tex(1));
  device->DrawPrimitiveUP(platform::PrimitiveType::TriangleFan, 2, Cam.backdropQuad, sizeof Cam.backdropQuad[0]);
  device->SetRenderState(RenderState::ZWriteEnable, 1u);
}

// Camera 0's full viewport serves as the screen's viewport; without camera 0 the device keeps the
// one it has.
void ApplyFullViewport(platform::Device* device, platform::Surface* surface) {
  CameraSlot* zero = FindSlot(0);
  if (!zero || !surface) return;
  device->SetViewport(Limited(zero->record.fullViewport, surface));
}

// ---- Stereo composition ----

using engine::effects::CompositionOutput;

constexpr uint32_t kStereoClear = 0xFFFF0000u;  // what the stereo targets show where nothing is drawn
constexpr uint32_t kGreyClear = 0xFF0000FFu;    // mode 3's grey picture starts blue

// The output's pixel shader, assembled and linked on first use and kept;
// null when the device takes no such shader (it is not tried again until
// the device objects are released).
platform::ShaderProgram* CompositionShader(platform::Device* device, CompositionOutput output) {
  const auto index = static_cast<size_t>(output);
  if (index >= static_cast<size_t>(ModuleState::kCompositionShaders)) return nullptr;
  if (Cam.compositionShaders[index]) return Cam.compositionShaders[index].get();
  if (Cam.compositionFailed[index]) return nullptr;
  // Marked as failed before the attempt, so that each early return below leaves the mark in place.
  // Only the success at the end takes it back.
  Cam.compositionFailed[index] = true;
  engine::effects::AssembleOptions options;
  options.pixelConstants = device->GetCaps().maxPixelShaderConst;
  std::string error;
  auto assembled =
      engine::effects::AssembleShader(engine::effects::CompositionShaderText(output), "composition", 1, options, &error);
  if (!assembled || device->GetCaps().pixelShaderVersion < 0x0200) return nullptr;
  std::unique_ptr<platform::ShaderProgram> program = device->CreateShaderProgram(std::string(), assembled->glsl, &error);
  if (!program) return nullptr;
  // The shaders sample stage N through sampler sN.
  for (int32_t stage = 0; stage < 2; ++stage)
    if (assembled->samplers & (1u << stage)) program->SetInts(("s" + std::to_string(stage)).c_str(), &stage, 1);
  Cam.compositionFailed[index] = false;
  Cam.compositionShaders[index] = std::move(program);
  return Cam.compositionShaders[index].get();
}

// The device states the composition changes, put back when it ends, so
// that the render queue's view of the device stays true.
class SavedCompositionStates {
 public:
  // Takes the snapshot in the constructor and writes it back in the destructor, so each return
  // from ComposeStereo after this point restores the device. The pointers are borrowed and hold no
  // reference of their own.
  explicit SavedCompositionStates(platform::Device* device) : device_(device) {
    target_ = device->GetRenderTarget(0);
    depth_ = device->GetDepthStencilSurface();
    viewport_ = device->GetViewport();
    program_ = device->GetShaderProgram();
    fvf_ = device->GetFVF();
    declaration_ = device->GetVertexDeclaration();
    for (size_t i = 0; i < std::size(kStates); ++i) states_[i] = device->GetRenderState(kStates[i]);
    for (uint32_t stage = 0; stage < 2; ++stage) {
      textures_[stage] = device->GetTexture(stage);
      for (size_t i = 0; i < std::size(kSamplers); ++i) samplers_[stage][i] = device->GetSamplerState(stage, kSamplers[i]);
    }
  }
  ~SavedCompositionStates() {
    for (uint32_t stage = 0; stage < 2; ++stage) {
      device_->SetTexture(stage, textures_[stage]);
      for (size_t i = 0; i < std::size(kSamplers); ++i) device_->SetSamplerState(stage, kSamplers[i], samplers_[stage][i]);
    }
    for (size_t i = 0; i < std::size(kStates); ++i) device_->SetRenderState(kStates[i], states_[i]);
    // In Direct3D 9 the vertex format and the vertex declaration replace one another, so the
    // declaration comes second and wins if there was one.
    device_->SetFVF(fvf_);
    if (declaration_) device_->SetVertexDeclaration(declaration_);
    device_->SetShaderProgram(program_);
    if (target_) device_->SetRenderTarget(0, target_);
    device_->SetDepthStencilSurface(depth_);
    // The viewport comes after the target because binding a render target resets it in Direct3D 9.
    device_->SetViewport(viewport_);
  }
  // A copy would write the old states back a second time when it is destroyed, so copying is ruled
  // out.
  SavedCompositionStates(const SavedCompositionStates&) = delete;
  SavedCompositionStates& operator=(const SavedCompositionStates&) = delete;

 private:
  // This list and kSamplers must name each state ComposeStereo changes. A state set there and
  // missing here would stay changed for the render queue.
  static constexpr platform::RenderState kStates[] = {
      platform::RenderState::AlphaBlendEnable, platform::RenderState::AlphaTestEnable,
      platform::RenderState::ZEnable,          platform::RenderState::ZWriteEnable,
      platform::RenderState::CullMode,         platform::RenderState::StencilEnable,
      platform::RenderState::FogEnable,        platform::RenderState::ClipPlaneEnable};
  static constexpr platform::SamplerState kSamplers[] = {
      platform::SamplerState::MinFilter, platform::SamplerState::MagFilter, platform::SamplerState::MipFilter,
      platform::SamplerState::AddressU, platform::SamplerState::AddressV};
  platform::Device* device_;
  platform::Surface* target_ = nullptr;
  platform::Surface* depth_ = nullptr;
  platform::Viewport viewport_;
  platform::ShaderProgram* program_ = nullptr;
  uint32_t fvf_ = 0;
  platform::VertexDeclaration* declaration_ = nullptr;
  uint32_t states_[std::size(kStates)] = {};
  platform::Texture* textures_[2] = {};
  uint32_t samplers_[2][std::size(kSamplers)] = {};
};

// Makes the surface the render target (with a depth surface that covers it)
// and clears it to the colour and depth 1.0.
void BeginCompositionTarget(platform::Device* device, platform::Surface* target, uint32_t colour) {
  const platform::SurfaceDesc d = target->Desc();
  device->SetRenderTarget(0, target);
  // The shared depth surface may be replaced by a larger one here, so it is read from Cam again
  // for the bind below.
  EnsureDepthSurface(device, d.width, d.height);
  device->SetDepthStencilSurface(Cam.depthSurface.get());
  device->SetViewport(platform::Viewport{0, 0, d.width, d.height, 0.0f, 1.0f});
  // Depth is cleared only if a depth surface could be made; without one the clear is limited to
  // colour.
  device->Clear(0, nullptr, platform::clear::kTarget | (Cam.depthSurface ? platform::clear::kZBuffer : 0u), colour, 1.0f,
                0);
}

// A screen-aligned quad over the columns left to right (pixels) of a target
// `height` high, showing the whole of each stage.
void DrawCompositionQuad(platform::Device* device, platform::ShaderProgram* shader, float left, float right,
                         float height) {
  const float quad[4][6] = {{left - 0.5f, -0.5f, 0, 1, 0, 0},
                            {right - 0.5f, -0.5f, 0, 1, 1, 0},
                            {right - 0.5f, height - 0.5f, 0, 1, 1, 1},
                            {left - 0.5f, height - 0.5f, 0, 1, 0, 1}};
  device->SetShaderProgram(shader);
  device->DrawPrimitiveUP(platform::PrimitiveType::TriangleFan, 2, quad, sizeof quad[0]);
}

// Composes the pending camera's picture (stage 1) with its partner's (stage
// 0) into the stereo targets the plug-in gave the camera. Each output is a
// shader of its own, so a device with one render target draws the outputs
// one after the other.
void ComposeStereo(platform::Device* device, const CameraRecord& r) {
  // The partner is taken only while it is one of the cameras (a plug-in may
  // still point at a camera that has been deleted).
  const CameraRecord* partner = nullptr;
  Cam.cameras.ForEach([&](int32_t, CameraSlot* slot) {
    // Only addresses are compared, so a stale partner pointer is not followed before it is found
    // among the living cameras.
    if (&slot->record == r.partner) partner = r.partner;
  });
  platform::Surface* const* targets = r.stereoTargets;
  if (!partner || !partner->renderTexture || (!targets[0] && !targets[1])) return;
  // Mode 3 uses nothing but the partner's picture; the other modes also need the camera's own.
  if (r.stereoMode != 3 && !r.renderTexture) return;
  CompositionOutput outputs[2];
  switch (r.stereoMode) {
    // Mode 1 names the same shader twice, so the check that both shaders exist works for all three
    // modes.
    case 1: outputs[0] = outputs[1] = CompositionOutput::RedAlphaLeftGreenBlueRight; break;
    case 2: outputs[0] = CompositionOutput::Average, outputs[1] = CompositionOutput::Share; break;
    case 3: outputs[0] = CompositionOutput::Copy, outputs[1] = CompositionOutput::AlphaAsGrey; break;
    default: return;
  }
  platform::ShaderProgram* shaders[2] = {CompositionShader(device, outputs[0]), CompositionShader(device, outputs[1])};
  // Both shaders are required even when only one target is set. Nothing on the device has been
  // changed yet, so giving up here needs no restoring.
  if (!shaders[0] || !shaders[1]) return;

  // Created after the last check that can give up; from here on its destructor restores the device
  // on either return.
  SavedCompositionStates saved(device);
  using platform::RenderState;
  device->SetRenderState(RenderState::ClipPlaneEnable, 0u);
  device->SetRenderState(RenderState::AlphaBlendEnable, 0u);
  device->SetRenderState(RenderState::AlphaTestEnable, 0u);
  device->SetRenderState(RenderState::StencilEnable, 0u);
  device->SetRenderState(RenderState::FogEnable, 0u);
  device->SetRenderState(RenderState::ZEnable, 0u);
  device->SetRenderState(RenderState::ZWriteEnable, 0u);
  device->SetRenderState(RenderState::CullMode, platform::Cull::None);
  for (uint32_t stage = 0; stage < 2; ++stage) {
    device->SetSamplerState(stage, platform::SamplerState::MinFilter, platform::TextureFilter::Linear);
    device->SetSamplerState(stage, platform::SamplerState::MagFilter, platform::TextureFilter::Linear);
    device->SetSamplerState(stage, platform::SamplerState::MipFilter, platform::TextureFilter::None);
    device->SetSamplerState(stage, platform::SamplerState::AddressU, platform::TextureAddress::Clamp);
    device->SetSamplerState(stage, platform::SamplerState::AddressV, platform::TextureAddress::Clamp);
  }
  device->SetTexture(0, partner->renderTexture);
  // Mode 3 samples only the partner, so stage 1 is emptied instead of keeping a texture from
  // earlier drawing.
  device->SetTexture(1, r.stereoMode == 3 ? nullptr : r.renderTexture);
  device->SetFVF(platform::fvf::kXyzRhw | platform::fvf::Tex(1));

  // The quad has the size of the first stereo target.
  const platform::SurfaceDesc first = (targets[0] ? targets[0] : targets[1])->Desc();
  // This size is used for both targets, so a larger second target shows its clear colour beyond
  // the quad.
  const auto width = static_cast<float>(first.width), height = static_cast<float>(first.height);
  if (r.stereoMode != 3) {
    for (int i = 0; i < 2; ++i) {
      if (!targets[i]) continue;
      BeginCompositionTarget(device, targets[i], kStereoClear);
      // Mode 1 has one output: its second target only shows the clear.
      if (r.stereoMode == 2 || i == 0) DrawCompositionQuad(device, shaders[i], 0.0f, width, height);
    }
    return;
  }
  // Mode 3: the grey picture of the partner's alpha in the second target,
  // and the partner's picture beside the grey one in the halves of the first.
  if (targets[1]) {
    BeginCompositionTarget(device, targets[1], kGreyClear);
    DrawCompositionQuad(device, shaders[1], 0.0f, width, height);
  }
  if (targets[0]) {
    BeginCompositionTarget(device, targets[0], kStereoClear);
    // Rounding down keeps the seam on a whole column: a width of 1025 gives 512 columns to the
    // picture on the left and 513 to the grey one on the right.
    const float half = std::floor(width / 2.0f);
    DrawCompositionQuad(device, shaders[0], 0.0f, half, height);
    DrawCompositionQuad(device, shaders[1], half, width, height);
  }
}

void ReleaseCompositionShaders() {
  platform::Device* device = Device();
  for (int i = 0; i < ModuleState::kCompositionShaders; ++i) {
    // The device lets go of a shader before it is destroyed.
    if (device && Cam.compositionShaders[i] && device->GetShaderProgram() == Cam.compositionShaders[i].get())
      device->SetShaderProgram(nullptr);
    Cam.compositionShaders[i].reset();
    // Clearing the mark gives the next device a new attempt at a shader this one refused.
    Cam.compositionFailed[i] = false;
  }
}

// Runs once NextCamera finds no further camera. The composition comes first: its saved states put
// the last camera's target back, and only then is the device returned to the screen.
void EndLoop() {
  platform::Device* device = Device();
  // Without a device there is nothing to restore, but the bookkeeping is reset so that the next
  // loop does not act on old values.
  if (!device) {
    Cam.pendingComposition = nullptr;
    Cam.targetSwitched = false;
    Cam.appliedClipMode = 0;
    return;
  }
  if (Cam.pendingComposition) {
    CameraRecord* pending = Cam.pendingComposition;
    // Taken out of the state before composing, so one loop's picture is composed once.
    Cam.pendingComposition = nullptr;
    ComposeStereo(device, *pending);
  }
  if (Cam.targetSwitched && Cam.core && Cam.core->CurrentSurface) {
    device->SetRenderTarget(0, Cam.core->CurrentSurface);
    device->SetDepthStencilSurface(Cam.core->DepthSurface);
  }
  Cam.targetSwitched = false;
  if (Cam.core) ApplyFullViewport(device, Cam.core->CurrentSurface);
  // Besides switching the plane off, this sets appliedClipMode to 0, so the next loop's first
  // clipping camera sets its plane again.
  DisableClipPlanes(device);
}

// Mirrors passCamera into the core; it must follow each change of passCamera, -1 included, or the
// core's readers see the wrong camera.
void SetLoopCamera() {
  if (Cam.core) Cam.core->LoopCamera = Cam.passCamera;
}

}  // namespace

namespace detail {

void BindImageServices() {
  // Services given through SetImageServices stay in force; a later bind does not overwrite them.
  if (Cam.imagesByHand) return;
  core::CoreData* core = Cam.core ? Cam.core : core::GetCoreData();
  // The entries are gathered in a new set and assigned as a whole, so none from an earlier bind
  // remains.
  ImageServices bound;
  if (core && core->Links) BindFrom(core->Links->image, bound);
  Cam.images = bound;
}

// Drops the camera's device objects but keeps its image number and mode. With renderTexture null,
// SetCameraToImage can build the target again.
void ReleaseCameraObjects(CameraSlot& slot) {
  CameraRecord& r = slot.record;
  platform::Device* device = Device();
  // The device must not keep drawing into a surface that is going away.
  if (device && slot.ownTexture && r.renderSurface && device->GetRenderTarget(0) == r.renderSurface && Cam.core &&
      Cam.core->CurrentSurface) {
    device->SetRenderTarget(0, Cam.core->CurrentSurface);
  }
  // The surfaces belong to their textures, so the record's pointers are cleared before the
  // camera's own texture is destroyed.
  r.renderSurface = nullptr;
  r.copySurface = nullptr;
  r.copyTexture = nullptr;
  r.renderTexture = nullptr;  // the image's texture goes with the image library's own release
  slot.ownTexture.reset();
  r.stereoTargets[0] = r.stereoTargets[1] = nullptr;
  // Otherwise EndLoop would compose a camera whose surfaces have just been dropped.
  if (Cam.pendingComposition == &r) Cam.pendingComposition = nullptr;
}

// The cameras let go first, then the depth surface they share. The quad is marked unbuilt because
// the next screen target can have another size.
void ReleaseAllDeviceObjects() {
  Cam.cameras.ForEach([](int32_t, CameraSlot* slot) { ReleaseCameraObjects(*slot); });
  platform::Device* device = Device();
  if (device && Cam.depthSurface && device->GetDepthStencilSurface() == Cam.depthSurface.get()) {
    device->SetDepthStencilSurface(Cam.core ? Cam.core->DepthSurface : nullptr);
  }
  Cam.depthSurface.reset();
  Cam.depthWidth = Cam.depthHeight = 0;
  Cam.backdropQuadBuilt = false;
  ReleaseCompositionShaders();
}

}  // namespace detail

// The flag set here makes BindImageServices leave these services alone.
void SetImageServices(const ImageServices& services) {
  Cam.images = services;
  Cam.imagesByHand = true;
}

void SharedDepthSize(uint32_t* width, uint32_t* height) {
  *width = Cam.depthSurface ? Cam.depthWidth : 0;
  *height = Cam.depthSurface ? Cam.depthHeight : 0;
}

void SetCameraToImage(int32_t camera, int32_t image, int32_t width, int32_t height, int32_t mode, int32_t format) {
  // Cleared first, so a refused camera number leaves no camera addressed. An image number out of
  // range is refused later, when the camera is already addressed.
  Cam.addressed = nullptr;
  // The unsigned cast covers both ends with one comparison: -1 becomes 4294967295 and is refused,
  // while 0 passes.
  if (static_cast<uint32_t>(camera) > static_cast<uint32_t>(kMaxCamera)) {
    core::RaiseRunTimeError(kErrorRange);
    return;
  }
  CameraSlot* slot = FindSlot(camera);
  if (!slot) {
    core::RaiseRunTimeError(kErrorMissing);
    return;
  }
  Cam.addressed = &slot->record;
  if (image < 1 || image > kMaxCamera) {
    core::RaiseRunTimeError(kErrorImageRange);
    return;
  }
  CameraRecord& r = slot->record;
  // A camera that already has its texture ignores the call; size and mode can change only after
  // ReleaseCameraObjects has cleared the pointer.
  if (r.renderTexture) return;
  platform::Device* device = Device();
  // An image already stored under this number is deleted, because the camera's target takes its
  // place.
  if (Cam.images.ImageLoaded && Cam.images.ImageLoaded(image) && Cam.images.DeleteImage) Cam.images.DeleteImage(image);
  r.image = image;
  slot->imageMode = mode;
  // Without a device, or with an empty size, only the image number and mode are recorded.
  if (!device || width <= 0 || height <= 0) return;

  platform::Format backBuffer = BackBufferFormat(device);
  auto w = static_cast<uint32_t>(width), h = static_cast<uint32_t>(height);
  if (mode == 1) {
    // In mode 1 the camera draws into a texture of its own, and the image is a separate one that
    // ApplyTarget fills by copying.
    slot->ownTexture = device->CreateTexture(w, h, 1, platform::usage::kRenderTarget, backBuffer,
                                             platform::Pool::Default);
    r.renderTexture = slot->ownTexture.get();
    r.copyTexture = Cam.images.MakeImageUsage ? Cam.images.MakeImageUsage(image, width, height, kUsageCopyImage) : nullptr;
    r.copySurface = r.copyTexture ? r.copyTexture->SurfaceLevel(0) : nullptr;
  } else {
    // Mode 2 asks for an alpha channel, mode 3 takes the caller's format unchecked, and the
    // remaining modes match the back buffer.
    platform::Format chosen = mode == 2   ? platform::Format::A8R8G8B8
                              : mode == 3 ? static_cast<platform::Format>(format)
                                          : backBuffer;
    r.renderTexture = Cam.images.MakeRenderTargetImage ? Cam.images.MakeRenderTargetImage(image, width, height, chosen)
                                                     : nullptr;
  }
  r.renderSurface = r.renderTexture ? r.renderTexture->SurfaceLevel(0) : nullptr;
  if (r.renderSurface) {
    // The depth surface is sized from the surface actually made, not from the requested numbers.
    platform::SurfaceDesc d = r.renderSurface->Desc();
    EnsureDepthSurface(device, d.width, d.height);
  }
  SetCameraView(camera, 0, 0, width, height);
}

// ---- Camera loop ----

void BeginCameraLoop(int32_t noClear) {
  Cam.passCamera = 0;
  CameraSlot* zero = FindSlot(0);
  if (!zero) {
    // With -1 the first call of NextCamera goes straight to EndLoop and returns 1.
    Cam.passCamera = -1;
    SetLoopCamera();
    return;
  }
  Prepare(0, false, noClear == 0);
  platform::Device* device = Device();
  // Drawn after Prepare, which binds the target and would otherwise clear the picture away.
  if (device && zero->record.backdropImageOn) DrawBackdropImage(device, zero->record);
  SetLoopCamera();
}

// Returns 0 while there is a camera to draw and 1 when the loop is over. With cameras 0, 2 and 5
// the calls give 2, then 5, then the end; camera 0 belongs to BeginCameraLoop.
int32_t NextCamera(int32_t prepare) {
  Cam.passCamera = Cam.passCamera < 0 ? -1 : Cam.cameras.NextIdAbove(Cam.passCamera, -1);
  SetLoopCamera();
  if (Cam.passCamera >= 0) {
    // With any other value the loop moves on to the camera without touching the device.
    if (prepare == 1) Prepare(Cam.passCamera, true, true);
    return 0;
  }
  EndLoop();
  return 1;
}

int32_t GetPassCamera() { return Cam.passCamera; }

// Mode 0 goes back to the screen and mode 1 to camera 0's image; other values do nothing.
// targetSwitched is left alone, so EndLoop still does its own return to the screen.
void RestoreCameraTarget(int32_t mode) {
  platform::Device* device = Device();
  if (!device || !Cam.core) return;
  CameraSlot* zero = FindSlot(0);
  if (mode == 0) {
    if (!Cam.core->CurrentSurface) return;
    device->SetRenderTarget(0, Cam.core->CurrentSurface);
    device->SetDepthStencilSurface(Cam.core->DepthSurface);
    ApplyFullViewport(device, Cam.core->CurrentSurface);
  } else if (mode == 1) {
    if (!zero || !zero->record.renderSurface) return;
    device->SetRenderTarget(0, zero->record.renderSurface);
    device->SetDepthStencilSurface(Cam.core->DepthSurface);
    ApplyFullViewport(device, zero->record.renderSurface);
  }
}

}  // namespace engine::camera
