/*
 * Draws on the current target in two ways: dots, circles, ellipses and pixel reads lock the
 * surface and touch its memory, while lines, boxes, clears and copies go through the device. All
 * of it shares the one state g. The pixel path runs Acquire, then Plot or Read through PixelAt,
 * then Release; a lock taken by LockPixels is reused on that path and outlives Release. While a
 * lock is active, lines, gradient boxes and copies do nothing. Around a device change,
 * RefreshD3D(0) drops the lock and the line buffer, and RefreshD3D(1) looks up the device and
 * makes the buffer again.
 */
#include "engine/draw2d/draw2d.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <utility>
#include <vector>

#include "platform/device.h"
#include "platform/skipped_frames.h"

namespace engine::draw2d {
namespace {

using namespace platform;

// Pre-transformed vertex with a colour (20 bytes).
struct Vertex {
  // Positions are already in target pixels: rhw is 1, so no perspective applies. Field order and
  // size must match kFvf, since the device reads these structs as raw bytes.
  float x, y, z, rhw;
  uint32_t colour;
};
constexpr uint32_t kFvf = fvf::kXyzRhw | fvf::kDiffuse;
constexpr uint32_t kLineBufferBytes = 120;
// Centres and radii beyond this reach no surface; refusing them keeps the
// figure's arithmetic inside 32 bits.
constexpr int32_t kMaxFigure = 1 << 24;

// The one lock this module may hold. left and top belong to the locked part while width and height
// belong to the whole surface, so PixelAt tests bounds in surface coordinates and subtracts the
// corner afterwards.
struct Lock {
  bool active = false;
  bool byUser = false;  // LockPixels holds it
  Surface* surface = nullptr;
  uint8_t* bits = nullptr;  // the locked rectangle's top-left pixel
  int32_t pitch = 0;
  int32_t left = 0, top = 0;  // where the locked rectangle starts
  int32_t width = 0, height = 0;  // of the whole surface
};

struct Draw2d {
  core::CoreData* core = nullptr;
  core::ErrorHandlerState* errors = nullptr;
  Device* device = nullptr;
  std::unique_ptr<VertexBuffer> line;
  int32_t bytesPerPixel = 4;
  Format format = Format::X8R8G8B8;
  Lock lock;
  std::vector<Vertex> boxVertices;  // the batch of DrawBoxesColour, kept between calls
};

Draw2d g;

// Falls back to core::GetCoreData() because Constructor may run before PassCoreData has set
// g.core. A gap at any link gives null, and callers then go without a device.
Device* TakeDevice() {
  core::CoreData* core = g.core ? g.core : core::GetCoreData();
  if (!core || !core->Links || !core->Links->display.GetDirect3DDevice) return nullptr;
  return core->Links->display.GetDirect3DDevice();
}

Surface* Target() {
  if (g.core && g.core->CurrentSurface) return g.core->CurrentSurface;
  return g.device ? g.device->GetRenderTarget(0) : nullptr;
}

void ReadFormat() {
  Surface* t = Target();
  if (!t) return;
  g.format = t->Desc().format;
  g.bytesPerPixel = FormatBits(g.format) == 16 ? 2 : 4;
}

// Frees the old buffer first, so a missing device leaves g.line empty and DrawLine then draws
// nothing. The dynamic usage goes with the discarding lock in DrawLine.
void MakeLineBuffer() {
  g.line.reset();
  if (g.device) g.line = g.device->CreateVertexBuffer(kLineBufferBytes, usage::kWriteOnly | usage::kDynamic, kFvf, Pool::Default);
}

// Locks the target (or the part of it that an operation touches). A lock
// held through LockPixels is used as it stands. False when no lock can be had.
bool Acquire(const Rect* part, bool readOnly) {
  // An active lock ignores part and readOnly, so a caller must not assume that g.lock starts at
  // its own rectangle.
  if (g.lock.active) return true;
  Surface* t = Target();
  if (!t) return false;
  auto d = t->Desc();
  Rect whole{0, 0, static_cast<int32_t>(d.width), static_cast<int32_t>(d.height)};
  Rect r = part ? *part : whole;
  r.left = std::max(r.left, 0);
  r.top = std::max(r.top, 0);
  r.right = std::min(r.right, whole.right);
  r.bottom = std::min(r.bottom, whole.bottom);
  if (r.left >= r.right || r.top >= r.bottom) return false;
  LockedRect lr;
  if (t->Lock(lr, &r, readOnly ? lock::kReadOnly : 0) != Result::Ok) return false;
  g.format = d.format;
  g.bytesPerPixel = FormatBits(d.format) == 16 ? 2 : 4;
  g.lock = Lock{true, false, t, static_cast<uint8_t*>(lr.bits), lr.pitch, r.left, r.top,
                static_cast<int32_t>(d.width), static_cast<int32_t>(d.height)};
  return true;
}

// Ends a lock that a single operation took. One held by LockPixels is left alone, so drawing
// commands can call this without pulling the memory from under the user's pointer.
void Release() {
  if (!g.lock.active || g.lock.byUser) return;
  g.lock.surface->Unlock();
  g.lock = Lock{};
}

// The pixel's address inside the lock, or null outside the surface, outside
// the locked part, or (on the screen) outside the display's size.
uint8_t* PixelAt(int32_t x, int32_t y) {
  if (x < 0 || y < 0 || x >= g.lock.width || y >= g.lock.height) return nullptr;
  if (g.core && g.core->CurrentBitmap == 0 && (x >= g.core->DisplayWidth || y >= g.core->DisplayHeight)) return nullptr;
  // With a lock at (100, 50), pixel (103, 52) gives lx 3 and ly 2: two rows of pitch plus 12 bytes
  // at 4 bytes a pixel.
  int32_t lx = x - g.lock.left, ly = y - g.lock.top;
  if (lx < 0 || ly < 0) return nullptr;
  // A partial lock starts at its rectangle's corner; rows keep the surface's pitch.
  return g.lock.bits + static_cast<ptrdiff_t>(ly) * g.lock.pitch + static_cast<ptrdiff_t>(lx) * g.bytesPerPixel;
}

// Writes one pixel, or nothing where PixelAt gives null, so figures may run over the surface's
// edge. At 16 bits the low bits are cut: 0xFF8040 becomes 31, 32 and 8, stored as 0xFC08. At 32
// bits the alpha byte is stored as given, without blending.
void Plot(int32_t x, int32_t y, uint32_t colour) {
  uint8_t* p = PixelAt(x, y);
  if (!p) return;
  if (g.bytesPerPixel == 2) {
    uint32_t r = (colour >> 16) & 255, gr = (colour >> 8) & 255, b = colour & 255;
    auto v = static_cast<uint16_t>((r >> 3) << 11 | (gr >> 2) << 5 | (b >> 3));
    std::memcpy(p, &v, 2);
  } else {
    std::memcpy(p, &colour, 4);
  }
}

uint32_t Read(int32_t x, int32_t y) {
  uint8_t* p = PixelAt(x, y);
  if (!p) return 0;
  if (g.bytesPerPixel == 2) {
    uint16_t v;
    std::memcpy(&v, p, 2);
    // Widens 5 or 6 bits to 8. The scales overshoot a little, so full intensity reaches 255
    // through the cap (31 * 8.3 is 257), while 16 gives 132. A colour written at 16 bits therefore
    // need not read back unchanged.
    auto channel = [](uint32_t bits, float scale) {
      return std::min<uint32_t>(255, static_cast<uint32_t>(static_cast<float>(bits) * scale));
    };
    return 0xFF000000u | channel(v >> 11, 8.3f) << 16 | channel((v >> 5) & 63, 4.1f) << 8 | channel(v & 31, 8.3f);
  }
  uint32_t c;
  std::memcpy(&c, p, 4);
  return c;
}

// The half-open rectangle that holds a figure: centre (10, 10) with radii 3 gives [7, 14) both
// ways. Negative radii count by their size. The figures lock just this part, so it must cover
// every pixel they plot.
Rect Around(int32_t cx, int32_t cy, int32_t rx, int32_t ry) {
  int64_t ax = std::abs(static_cast<int64_t>(rx)), ay = std::abs(static_cast<int64_t>(ry));
  auto clamp = [](int64_t v) { return static_cast<int32_t>(std::clamp<int64_t>(v, INT32_MIN / 2, INT32_MAX / 2)); };
  return Rect{clamp(cx - ax), clamp(cy - ay), clamp(cx + ax + 1), clamp(cy + ay + 1)};
}

}  // namespace

// ---------------------------------------------------------------------------
// Entries

int32_t Constructor() {
  g.lock = Lock{};
  g.device = TakeDevice();
  MakeLineBuffer();
  return 1;
}

void Destructor() {
  // Unlocks directly, since Release would leave a lock of LockPixels in place.
  if (g.lock.active) {
    g.lock.surface->Unlock();
    g.lock = Lock{};
  }
  g.line.reset();
  g.device = nullptr;
}

void SetErrorHandler(core::ErrorHandlerState* state) { g.errors = state; }

void PassCoreData(core::CoreData* core) {
  g.core = core;
  // Makes up for a Constructor that found no device. A device already held is kept here;
  // RefreshD3D is what replaces it.
  if (!g.device) {
    g.device = TakeDevice();
    if (g.device && !g.line) MakeLineBuffer();
  }
  ReadFormat();
}

// Mode 0 gives up what is tied to the device: a lock, even one from LockPixels, and the line
// buffer. Any other mode looks the device up first, because making the buffer and reading the
// format may both need it.
void RefreshD3D(int32_t mode) {
  if (mode == 0) {
    if (g.lock.active) {
      g.lock.surface->Unlock();
      g.lock = Lock{};
    }
    g.line.reset();
    return;
  }
  g.device = TakeDevice();
  MakeLineBuffer();
  ReadFormat();
}

static void DrawBoxEntry(int32_t x1, int32_t y1, int32_t x2, int32_t y2, uint32_t colour) {
  DrawBoxColour(x1, y1, x2, y2, colour);
}

static void CopyAreaEntry(int32_t dx, int32_t dy, int32_t sx1, int32_t sy1, int32_t sx2, int32_t sy2) {
  CopyArea(dx, dy, sx2 - sx1, sy2 - sy1, sx1, sy1);
}

void FillEntries(core::ModuleLinkTable& links) {
  auto& e = links.draw2d;
  e.Constructor = &Constructor;
  e.Destructor = &Destructor;
  e.SetErrorHandler = &SetErrorHandler;
  e.PassCoreData = &PassCoreData;
  e.RefreshD3D = &RefreshD3D;
  e.DrawBox = &DrawBoxEntry;
  e.CopyArea = &CopyAreaEntry;
}

// ---------------------------------------------------------------------------
// Commands

uint32_t Rgb(int32_t r, int32_t gr, int32_t b) {
  // Masking after the unsigned cast wraps values out of range: 300 becomes 44 and -1 becomes 255,
  // so Rgb(300, 0, -1) is 0xFF2C00FF.
  return 0xFF000000u + (static_cast<uint32_t>(r) & 255) * 65536u + (static_cast<uint32_t>(gr) & 255) * 256u +
         (static_cast<uint32_t>(b) & 255);
}
int32_t RgbR(uint32_t colour) { return static_cast<int32_t>((colour >> 16) & 255); }
int32_t RgbG(uint32_t colour) { return static_cast<int32_t>((colour >> 8) & 255); }
int32_t RgbB(uint32_t colour) { return static_cast<int32_t>(colour & 255); }

void SetInk(uint32_t foreground, uint32_t background) {
  core::CoreData* core = g.core ? g.core : core::GetCoreData();
  core->InkForeground = foreground;
  core->InkBackground = background;
}

void ClearScreen(uint32_t colour) {
  if (g.core) g.core->TextCursorX = g.core->TextCursorY = 0;
  if (!g.device) return;
  Release();
  g.device->Clear(0, nullptr, clear::kTarget, colour, 1.0f, 0);
}

void DrawDot(int32_t x, int32_t y) { DrawDotColour(x, y, g.core ? g.core->InkForeground : 0); }

void DrawDotColour(int32_t x, int32_t y, uint32_t colour) {
  // INT32_MAX is refused because x + 1 and y + 1 below would overflow.
  if (x < 0 || y < 0 || x == INT32_MAX || y == INT32_MAX) return;
  Rect r{x, y, x + 1, y + 1};
  if (!Acquire(&r, false)) return;
  Plot(x, y, colour);
  Release();
}

uint32_t Point(int32_t x, int32_t y) {
  if (x < 0 || y < 0 || x == INT32_MAX || y == INT32_MAX) return 0;
  Rect r{x, y, x + 1, y + 1};
  if (!Acquire(&r, true)) return 0;
  uint32_t c = Read(x, y);
  Release();
  return c;
}

void DrawLine(int32_t x1, int32_t y1, int32_t x2, int32_t y2) {
  if (!g.device || !g.line) return;
  if (g.lock.active) return;  // the target is locked for pixel access
  if (TargetDrawingSkipped(g.device)) return;  // a frame nobody looks at
  uint32_t ink = g.core ? g.core->InkForeground : 0xFFFFFFFFu;
  void* p = nullptr;
  if (g.line->Lock(0, 2 * sizeof(Vertex), &p, lock::kDiscard) != Result::Ok) return;
  Vertex v[2] = {{static_cast<float>(x1), static_cast<float>(y1), 0, 1.0f, ink},
                 {static_cast<float>(x2), static_cast<float>(y2), 0, 1.0f, ink}};
  std::memcpy(p, v, sizeof v);
  g.line->Unlock();
  Device& d = *g.device;
  // With no texture bound and fog, blending and alpha test off, the ink reaches the target as it
  // is. These settings stay in force after the call.
  d.SetTexture(0, nullptr);
  d.SetTexture(1, nullptr);
  d.SetFVF(kFvf);
  d.SetRenderState(RenderState::FogEnable, 0u);
  d.SetRenderState(RenderState::AlphaBlendEnable, 0u);
  d.SetRenderState(RenderState::AlphaTestEnable, 0u);
  d.SetStreamSource(0, g.line.get(), 0, sizeof(Vertex));
  d.DrawPrimitive(PrimitiveType::LineList, 0, 1);
}

void DrawBox(int32_t x1, int32_t y1, int32_t x2, int32_t y2) {
  DrawBoxColour(x1, y1, x2, y2, g.core ? g.core->InkForeground : 0);
}

// Fills by clearing one rectangle, so blending plays no part: the colour replaces what is there.
void DrawBoxColour(int32_t x1, int32_t y1, int32_t x2, int32_t y2, uint32_t colour) {
  if (!g.device) return;
  Release();
  Rect r{x1, y1, x2, y2};
  g.device->Clear(1, &r, clear::kTarget, colour, 1.0f, 0);
}

// Boxes keep their order, so a later one covers an earlier one where they overlap. A null list, a
// count of 0 or boxes wholly outside the bounds cause no draw and leave the device states
// untouched.
void DrawBoxesColour(const BoxColour* boxes, size_t count) {
  if (!g.device || !boxes || count == 0) return;
  Release();
  if (TargetDrawingSkipped(g.device)) return;
  Device& d = *g.device;
  // Each box fills what a cleared rectangle would: its pixels inside the
  // viewport, whatever the blending, depth, stencil, fog, texture, scissor or
  // write-mask states; those states are put back afterwards, as a clear leaves
  // them. All boxes go to the device as one list of triangles.
  const Viewport vp = d.GetViewport();
  Rect bounds{static_cast<int32_t>(vp.x), static_cast<int32_t>(vp.y), static_cast<int32_t>(vp.x + vp.width),
              static_cast<int32_t>(vp.y + vp.height)};
  if (Surface* target = d.GetRenderTarget(0)) {
    const SurfaceDesc desc = target->Desc();
    bounds.right = std::min<int32_t>(bounds.right, static_cast<int32_t>(desc.width));
    bounds.bottom = std::min<int32_t>(bounds.bottom, static_cast<int32_t>(desc.height));
  }
  std::vector<Vertex>& v = g.boxVertices;
  v.clear();
  for (size_t i = 0; i < count; ++i) {
    const BoxColour& b = boxes[i];
    // In a 640 x 480 viewport, a box from (-5, 10) to (20, 30) is cut to start at (0, 10) and adds
    // six vertices. Empty and reversed boxes add none.
    const int32_t l = std::max(b.x1, bounds.left), t = std::max(b.y1, bounds.top);
    const int32_t r = std::min(b.x2, bounds.right), bt = std::min(b.y2, bounds.bottom);
    if (l >= r || t >= bt) continue;
    const float fl = static_cast<float>(l), ft = static_cast<float>(t), fr = static_cast<float>(r),
                fb = static_cast<float>(bt);
    const uint32_t c = b.colour;
    v.insert(v.end(), {{fl, ft, 0.0f, 1.0f, c}, {fr, ft, 0.0f, 1.0f, c}, {fl, fb, 0.0f, 1.0f, c},
                       {fr, ft, 0.0f, 1.0f, c}, {fr, fb, 0.0f, 1.0f, c}, {fl, fb, 0.0f, 1.0f, c}});
  }
  if (v.empty()) return;
  // keptStates runs parallel to this table, so a state added here is saved, set and restored
  // without further code.
  static constexpr std::pair<RenderState, uint32_t> kStates[] = {
      {RenderState::CullMode, static_cast<uint32_t>(Cull::None)},
      {RenderState::FillMode, static_cast<uint32_t>(Fill::Solid)},
      {RenderState::AlphaBlendEnable, 0u},
      {RenderState::AlphaTestEnable, 0u},
      {RenderState::ZEnable, static_cast<uint32_t>(ZBuffer::False)},
      {RenderState::ZWriteEnable, 0u},
      {RenderState::StencilEnable, 0u},
      {RenderState::ScissorTestEnable, 0u},
      {RenderState::ClipPlaneEnable, 0u},
      {RenderState::ColorWriteEnable, 0xFu},
      {RenderState::DitherEnable, 0u},
      {RenderState::Lighting, 0u},
      {RenderState::SpecularEnable, 0u},
      {RenderState::FogEnable, 0u},
      {RenderState::ColorVertex, 1u},
      {RenderState::DiffuseMaterialSource, static_cast<uint32_t>(MaterialSource::Color1)},
      {RenderState::MultisampleAntialias, 0u},
  };
  static constexpr std::pair<TextureStageState, uint32_t> kStage0[] = {
      {TextureStageState::ColorOp, static_cast<uint32_t>(TextureOp::SelectArg1)},
      {TextureStageState::ColorArg1, ta::kDiffuse},
      {TextureStageState::AlphaOp, static_cast<uint32_t>(TextureOp::SelectArg1)},
      {TextureStageState::AlphaArg1, ta::kDiffuse},
  };
  uint32_t keptStates[std::size(kStates)];
  uint32_t keptStage0[std::size(kStage0)];
  const uint32_t keptStage1 = d.GetTextureStageState(1, TextureStageState::ColorOp);
  // The old value must be read before the new one is set, or the restore would write back this
  // function's own values.
  for (size_t i = 0; i < std::size(kStates); ++i) {
    keptStates[i] = d.GetRenderState(kStates[i].first);
    d.SetRenderState(kStates[i].first, kStates[i].second);
  }
  for (size_t i = 0; i < std::size(kStage0); ++i) {
    keptStage0[i] = d.GetTextureStageState(0, kStage0[i].first);
    d.SetTextureStageState(0, kStage0[i].first, kStage0[i].second);
  }
  d.SetTextureStageState(1, TextureStageState::ColorOp, TextureOp::Disable);
  d.SetTexture(0, nullptr);
  d.SetTexture(1, nullptr);
  d.SetFVF(kFvf);
  d.DrawPrimitiveUP(PrimitiveType::TriangleList, static_cast<uint32_t>(v.size() / 3), v.data(), sizeof(Vertex));
  for (size_t i = 0; i < std::size(kStates); ++i) d.SetRenderState(kStates[i].first, keptStates[i]);
  for (size_t i = 0; i < std::size(kStage0); ++i) d.SetTextureStageState(0, kStage0[i].first, keptStage0[i]);
  d.SetTextureStageState(1, TextureStageState::ColorOp, keptStage1);
}

// For x1 < x2 and y1 < y2 the colours sit at these corners: 1 bottom left, 2 top left, 3 bottom
// right, 4 top right. The fan around an averaged centre treats the corners alike, where two
// triangles would favour one diagonal.
void DrawGradientBox(int32_t x1, int32_t y1, int32_t x2, int32_t y2, uint32_t colour1, uint32_t colour2,
                     uint32_t colour3, uint32_t colour4) {
  if (!g.device || g.lock.active || TargetDrawingSkipped(g.device)) return;
  uint32_t centre = 0;
  for (int shift : {0, 8, 16, 24}) {
    // Averages one channel, alpha included, rounded to nearest: 255, 0, 0, 0 gives 257 / 4 = 64.
    uint32_t sum = ((colour1 >> shift) & 255) + ((colour2 >> shift) & 255) + ((colour3 >> shift) & 255) +
                   ((colour4 >> shift) & 255);
    centre |= ((sum + 2) / 4) << shift;
  }
  // Converting before adding keeps x1 + x2 from overflowing. In the fan, the last vertex repeats
  // the second one to close the ring.
  auto f = [](int32_t v) { return static_cast<float>(v); };
  // A fan of four triangles around the centre.
  Vertex v[6] = {{(f(x1) + f(x2)) / 2, (f(y1) + f(y2)) / 2, 10.0f, 1.0f, centre},
                 {f(x1), f(y2), 10.0f, 1.0f, colour1},
                 {f(x1), f(y1), 10.0f, 1.0f, colour2},
                 {f(x2), f(y1), 10.0f, 1.0f, colour4},
                 {f(x2), f(y2), 10.0f, 1.0f, colour3},
                 {f(x1), f(y2), 10.0f, 1.0f, colour1}};
  Device& d = *g.device;
  d.SetRenderState(RenderState::CullMode, Cull::None);
  d.SetRenderState(RenderState::FillMode, Fill::Solid);
  d.SetRenderState(RenderState::AlphaBlendEnable, 1u);
  d.SetRenderState(RenderState::SrcBlend, Blend::SrcAlpha);
  d.SetRenderState(RenderState::DestBlend, Blend::InvSrcAlpha);
  d.SetRenderState(RenderState::ZEnable, ZBuffer::False);
  d.SetRenderState(RenderState::ZWriteEnable, 0u);
  d.SetRenderState(RenderState::DitherEnable, 0u);
  d.SetRenderState(RenderState::Lighting, 0u);
  d.SetRenderState(RenderState::SpecularEnable, 0u);
  d.SetRenderState(RenderState::FogEnable, 0u);
  d.SetRenderState(RenderState::ColorVertex, 1u);
  d.SetRenderState(RenderState::DiffuseMaterialSource, MaterialSource::Color1);
  d.SetRenderState(RenderState::MultisampleAntialias, 0u);
  d.SetFVF(kFvf);
  d.DrawPrimitiveUP(PrimitiveType::TriangleFan, 4, v, sizeof(Vertex));
}

void DrawCircle(int32_t cx, int32_t cy, int32_t radius) {
  if (radius < 0 || radius > kMaxFigure || std::abs(static_cast<int64_t>(cx)) > kMaxFigure ||
      std::abs(static_cast<int64_t>(cy)) > kMaxFigure)
    return;
  bool own = !g.lock.active;
  Rect r = Around(cx, cy, radius, radius);
  if (!Acquire(&r, false)) return;
  uint32_t ink = g.core ? g.core->InkForeground : 0;
  // Walks an eighth of the circle and mirrors it eight ways; the sign of dd decides when rr steps
  // inwards. Radius 3 plots (0, 3), (1, 3), (2, 3) and (3, 2), where i has passed rr and the loop
  // ends. Radius 0 plots the centre, because the end is tested after plotting.
  int32_t i = 0, rr = radius, dd = 1 - radius;
  while (true) {
    Plot(cx + i, cy + rr, ink);
    Plot(cx - i, cy + rr, ink);
    Plot(cx + i, cy - rr, ink);
    Plot(cx - i, cy - rr, ink);
    Plot(cx + rr, cy + i, ink);
    Plot(cx - rr, cy + i, ink);
    Plot(cx + rr, cy - i, ink);
    Plot(cx - rr, cy - i, ink);
    if (i >= rr) break;
    if (dd < 0) {
      dd = dd + 2 * i;
    } else {
      dd = dd + 2 * i - 2 * rr;
      --rr;
    }
    ++i;
  }
  if (own) Release();
}

void DrawEllipse(int32_t cx, int32_t cy, int32_t radiusX, int32_t radiusY) {
  if (std::abs(static_cast<int64_t>(radiusX)) > kMaxFigure || std::abs(static_cast<int64_t>(radiusY)) > kMaxFigure ||
      std::abs(static_cast<int64_t>(cx)) > kMaxFigure || std::abs(static_cast<int64_t>(cy)) > kMaxFigure)
    return;
  bool own = !g.lock.active;
  Rect r = Around(cx, cy, radiusX, radiusY);
  if (!Acquire(&r, false)) return;
  uint32_t ink = g.core ? g.core->InkForeground : 0;
  int32_t px = 0, py = radiusY;
  // The current point walks one pixel at a time towards the curve's point.
  for (float angle = 0.0f; angle < 2.0f; angle += 0.001f) {
    auto tx = static_cast<int32_t>(std::sin(angle) * static_cast<float>(radiusX));
    auto ty = static_cast<int32_t>(std::cos(angle) * static_cast<float>(radiusY));
    if (px < tx) ++px;
    else if (px > tx) --px;
    if (py < ty) ++py;
    else if (py > ty) --py;
    Plot(cx + px, cy + py, ink);
    Plot(cx - px, cy + py, ink);
    Plot(cx + px, cy - py, ink);
    Plot(cx - px, cy - py, ink);
  }
  if (own) Release();
}

void LockPixels() {
  // Locks do not nest: a second call does nothing, and one UnlockPixels ends the lock. The whole
  // target is locked, so dots and figures drawn meanwhile can land anywhere on it.
  if (g.lock.active) return;
  if (!Acquire(nullptr, false)) return;
  g.lock.byUser = true;
}

void UnlockPixels() {
  if (!g.lock.active) return;
  // Must come before Release, which refuses a lock marked byUser.
  g.lock.byUser = false;
  Release();
}

std::intptr_t GetPixelsPointer() { return g.lock.active ? reinterpret_cast<std::intptr_t>(g.lock.bits) : 0; }
int32_t GetPixelsPitch() { return g.lock.active ? g.lock.pitch : 0; }

// Through a temporary copy of the whole target, so that overlapping source
// and destination (a scroll) read the picture as it was.
void CopyArea(int32_t dx, int32_t dy, int32_t width, int32_t height, int32_t sx, int32_t sy) {
  if (!g.device || g.lock.active) return;
  Surface* t = Target();
  if (!t) return;
  auto d = t->Desc();
  // The source is cut at the right and bottom edges: from sx 600 with width 100 on a 640-wide
  // target, 40 columns are copied. A source that starts at a negative position is refused whole.
  // The destination takes the cut size, so nothing is scaled.
  int64_t right = std::min<int64_t>(static_cast<int64_t>(sx) + width, d.width);
  int64_t bottom = std::min<int64_t>(static_cast<int64_t>(sy) + height, d.height);
  if (sx < 0 || sy < 0 || right <= sx || bottom <= sy) return;
  Rect source{sx, sy, static_cast<int32_t>(right), static_cast<int32_t>(bottom)};
  Rect dest{dx, dy, static_cast<int32_t>(dx + (right - sx)), static_cast<int32_t>(dy + (bottom - sy))};
  auto copy = g.device->CreateRenderTarget(d.width, d.height, d.format, true);
  if (!copy) return;
  if (g.device->StretchRect(t, nullptr, copy.get(), nullptr, TextureFilter::None) != Result::Ok) return;
  g.device->StretchRect(copy.get(), &source, t, &dest, TextureFilter::None);
}

}  // namespace engine::draw2d
